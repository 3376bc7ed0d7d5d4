#include "synthgame/game_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "synthgame/archive_writer.h"
#include "synthgame/exe_builder.h"
#include "synthgame/fm_builder.h"
#include "synthgame/font_writer.h"
#include "synthgame/missions.h"
#include "synthgame/model_builder.h"
#include "synthgame/pic_writer.h"
#include "synthgame/sound_data.h"

std::vector<uint8_t> synth_palette() {
  std::vector<uint8_t> pal(768);
  // 0..15: the PC's sixteen text colours, so that the 1990 game's fixed
  // indices (0 black, 4 and 8 for panel edges, 15 white) look familiar.
  static const uint8_t base[16][3] = {
      {0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
      {170, 85, 0},    {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  for (int c = 0; c < 16; c++)
    for (int k = 0; k < 3; k++) pal[size_t(c * 3 + k)] = base[c][k];
  // 16..255: fifteen ramps of sixteen shades (grey, then hues).
  // The 1990 game's daylight ground (90) falls on the green ramp and its sky
  // (115) on ramp 6, made a light blue below, so that scenes read as land and sky.
  static const uint8_t hue[15][3] = {{1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                     {0, 0, 1}, {1, 1, 2}, {2, 1, 0}, {0, 2, 1}, {1, 0, 2},
                                     {2, 2, 1}, {1, 2, 2}, {2, 1, 2}, {2, 1, 1}, {1, 0, 1}};
  for (int ramp = 0; ramp < 15; ramp++) {
    for (int s = 0; s < 16; s++) {
      int c = 16 + ramp * 16 + s;
      int level = 12 + s * 15;  // 12..237
      for (int k = 0; k < 3; k++) {
        int h = hue[ramp][k];
        int v = h == 0 ? level / 6 : h == 1 ? level : level * 2 / 3;
        pal[size_t(c * 3 + k)] = uint8_t(v);
      }
      if (ramp == 6) {
        pal[size_t(c * 3)] = uint8_t(90 + s * 8);
        pal[size_t(c * 3 + 1)] = uint8_t(140 + s * 7);
        pal[size_t(c * 3 + 2)] = uint8_t(200 + s * 3);
      }
    }
  }
  // Every index its own colour: nudge any repeat until it is unique.
  for (int c = 1; c < 256; c++) {
    for (bool clash = true; clash;) {
      clash = false;
      for (int d = 0; d < c; d++) {
        if (std::memcmp(&pal[size_t(c * 3)], &pal[size_t(d * 3)], 3) == 0) {
          pal[size_t(c * 3 + 2)] = uint8_t(pal[size_t(c * 3 + 2)] ^ 1);
          if (std::memcmp(&pal[size_t(c * 3)], &pal[size_t(d * 3)], 3) == 0) pal[size_t(c * 3 + 1)]++;
          clash = true;
          break;
        }
      }
    }
  }
  return pal;
}

int synth_palette_index(uint8_t r, uint8_t g, uint8_t b) {
  static const std::vector<uint8_t> pal = synth_palette();
  for (int c = 0; c < 256; c++)
    if (pal[size_t(c * 3)] == r && pal[size_t(c * 3 + 1)] == g && pal[size_t(c * 3 + 2)] == b) return c;
  return -1;
}

std::vector<std::string> synth_strings() {
  // The strings the game's texts refer to by number; the rest are fillers.
  struct Fixed {
    int n;
    const char* text;
  };
  static const Fixed fixed[] = {
      {0, "ZR-44 HALVRETH"},
      {23, "A fine landing."},
      {35, "1991"},
      {36, "Mission score %d, career total %d."},
      {37, "dawn"},
      {38, "morning"},
      {39, "noon"},
      {40, "dusk"},
      {41, "night"},
      {65, "Report to the squadron leader."},
      {66, "Career score %d."},
      {67, "No score yet."},
      {85, "Damage: %d points."},
      {86, "Damage: %d,%03d points."},
      {88, "Good luck."},
      {89, "You take off at "},
      {91, "Flight report: "},
      {92, "The wing commander speaks. "},
      {97, "."},
      {108, "You are put up for promotion to %s."},
      {109, "You remain %s."},
      {134, "You are awarded the %s"},
  };
  std::vector<std::string> s(140);
  for (size_t n = 0; n < s.size(); n++) s[n] = "TEXT " + std::to_string(n);
  for (const Fixed& f : fixed) s[size_t(f.n)].assign(f.text);
  for (int k = 0; k < 5; k++) s[size_t(18 + k)] = "A rough landing, number " + std::to_string(k + 1) + ".";
  static const char* const ranks[] = {"Pilot Officer", "Flying Officer", "Flight Lieutenant",
                                      "Squadron Leader", "Wing Commander", "Group Captain",
                                      "Air Commodore"};
  for (int k = 0; k < 7; k++) s[size_t(110 + k)].assign(ranks[k]);
  static const char* const medals[] = {"Bronze Wing", "Silver Wing", "Gold Wing", "Star of Valour",
                                       "Cross of Merit"};
  for (int k = 0; k < 5; k++) s[size_t(135 + k)].assign(medals[k]);
  return s;
}

std::vector<uint8_t> synth_strings_bin() {
  std::vector<uint8_t> out;
  for (const std::string& t : synth_strings()) {
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
  }
  return out;
}

// LOAD2.PIC: a sky ramp over a ground ramp with a runway in perspective.
SynthImage synth_load2_image() {
  SynthImage img;
  img.width = 320;
  img.height = 200;
  img.pixels.assign(320 * 200, 0);
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      uint8_t c;
      if (y < 110) {
        c = uint8_t(16 + 5 * 16 + 15 - y * 12 / 110);  // blue ramp, light at the horizon
      } else {
        c = uint8_t(16 + 4 * 16 + 3 + (y - 110) * 10 / 90);  // green ramp
        int half = 4 + (y - 110) * 60 / 90;
        if (x >= 160 - half && x <= 160 + half) c = uint8_t(16 + 4 + (y - 110) / 12);  // grey runway
        if (x == 160 && (y / 6) % 2 == 0) c = 15;
      }
      img.pixels[size_t(y * 320 + x)] = c;
    }
  }
  return img;
}

// A small picture of every colour its depth can hold, in bands.
SynthImage synth_band_image(int width, int height, int colours) {
  SynthImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(size_t(width * height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) img.pixels[size_t(y * width + x)] = uint8_t((x * colours / width + y) % colours);
  return img;
}

namespace {

bool make_dir(const std::string& dir) { return mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST; }

// The campaign: the three worlds, the missions and scenario.bin.
void add_mission_entries(std::vector<SynthArchiveEntry>& archive) {
  for (SynthArchiveEntry& e : synth_mission_entries()) archive.push_back(std::move(e));
}

}  // namespace

bool synth_write_game_folder(const std::string& dir) {
  if (!make_dir(dir)) {
    std::fprintf(stderr, "zr44-synth: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
    return false;
  }
  std::vector<SynthArchiveEntry> zr0;
  zr0.push_back({"palette.2", synth_palette(), false});
  zr0.push_back({"strings.bin", synth_strings_bin(), true});
  zr0.push_back({"LOAD2.PIC", synth_pic_build(synth_load2_image(), 256), false});
  zr0.push_back({"test4.pic", synth_pic_build(synth_band_image(61, 23, 16), 16), false});
  zr0.push_back({"prop.fnt", synth_font_build(SynthFontKind::Prop), true});
  zr0.push_back({"4x6.fnt", synth_font_build(SynthFontKind::Small4x6), false});
  zr0.push_back({"cyr4x6.fnt", synth_font_build(SynthFontKind::Cyr4x6), true});
  zr0.push_back({"test2.pic", synth_pic_build(synth_band_image(37, 11, 4), 4), false});
  for (SynthArchiveEntry& e : synth_sound_entries()) zr0.push_back(std::move(e));
  add_mission_entries(zr0);
  for (SynthArchiveEntry& e : synth_fm_archive_entries()) zr0.push_back(std::move(e));
  std::string path = dir + "/ZR44.0";
  if (!synth_write_file(path, synth_archive_build(zr0))) {
    std::fprintf(stderr, "zr44-synth: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  path = dir + "/ZR44.EXE";
  if (!synth_write_file(path, synth_exe_default())) {
    std::fprintf(stderr, "zr44-synth: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }

  // 3D models: their .pnt files in ZR44.7 (model_builder.h).
  if (!synth_models_write_archive(dir)) return false;
  return true;
}

#include "synthgame/game_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "synthgame/archive_writer.h"
#include "synthgame/cockpit_data.h"
#include "synthgame/custom_data.h"
#include "synthgame/exe_builder.h"
#include "synthgame/title_tables.h"
#include "synthgame/fm_builder.h"
#include "synthgame/front_pictures.h"
#include "synthgame/font_writer.h"
#include "synthgame/missions.h"
#include "synthgame/model_builder.h"
#include "synthgame/pic_writer.h"
#include "synthgame/sound_data.h"

std::vector<uint8_t> synth_palette() {
  std::vector<uint8_t> pal(768);
  // 0..15: the PC's sixteen text colours, so that the 1990 game's fixed
  // indices (0 black, 1 the setup cursor, 12 the menu bar, 15 white) look
  // familiar; a few are shaded so that every text the screens draw in them
  // reads on its background: 4 (titles, the daylight HUD) is a dark red
  // that stands on paper and on the day's sky and ground, 7 (fog, grey text
  // on black, the altimeter's digits) is the grey that black, 8 and 14 all
  // stand out from, 8 (the altimeter's counter, the newspaper's key bar) is
  // all but black, and 14 (the HUD from morning on) a yellow all but white.
  // 4 is as dark and 14 as light as they are so that both read about
  // equally well on the mid-toned runway, ground tile and crater floor.
  static const uint8_t base[16][3] = {
      {0, 0, 0},       {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {80, 0, 0},      {170, 0, 170},
      {170, 85, 0},    {116, 117, 119}, {4, 0, 6},      {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},   {255, 85, 255},  {255, 255, 245}, {255, 255, 255}};
  for (int c = 0; c < 16; c++)
    for (int k = 0; k < 3; k++) pal[size_t(c * 3 + k)] = base[c][k];
  // 16..255: fifteen ramps of sixteen shades (grey, then hues); ramp 6 is a
  // light blue and ramp 10 a beige (paper, skin).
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
      if (ramp == 10) {
        pal[size_t(c * 3)] = uint8_t(30 + s * 14);
        pal[size_t(c * 3 + 1)] = uint8_t(24 + s * 12 + s / 2);
        pal[size_t(c * 3 + 2)] = uint8_t(16 + s * 9);
      }
    }
  }
  // The indices the 1990 game fills behind its texts and its 3D view. The
  // World's horizon by time of day 0..4: sky 115, 225, 0, 106, 7 over ground
  // 90, 84, 8, 82, 7, under a HUD in 4 by day and 14 otherwise: a clear
  // light-blue day over green fields, the dim, hazy lilac of first light
  // over dark fields, a black night (its ground, 8, is all but black too),
  // the blue ramp's own deep blue at dusk, and grey fog. 97 is the night's
  // veil (model_builder.h), a blue all but black, laid over dawn and night
  // at full detail. The text boxes' backgrounds (18 newspaper, 48 briefing,
  // 174 roster and debrief) are paper under black text; 218, the roster's
  // help panel, is a dark slate under white.
  static const struct {
    int index;
    uint8_t rgb[3];
  } fixed[] = {
      {115, {120, 175, 230}}, {225, {112, 108, 150}}, {90, {120, 180, 90}}, {84, {30, 72, 28}},
      {82, {80, 85, 40}},     {97, {10, 12, 34}},     {18, {228, 224, 212}}, {48, {226, 226, 204}},
      {174, {232, 222, 196}}, {218, {40, 56, 88}},
  };
  for (const auto& f : fixed) std::memcpy(&pal[size_t(f.index * 3)], f.rgb, 3);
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
  // Every string the front end's texts read, by number; the rest are fillers.
  // A few hold control bytes of their own ("good luck" 15 in 65) for the
  // expansion to work through. 36 and 37 are read twice by the 1990 game, as
  // year names and as the score format and the first time of day; no
  // synthetic text asks for a year name (control byte 10), so they read as
  // the score format and the time of day.
  //
  // The debrief's pieces are chosen by the flight's end, and one debrief may
  // put any of them side by side, so each says only what its slot means:
  // 18 .. 22 a flight that did not end with the aircraft standing at an
  // airfield (airborne, rolling, ejected, down in a field: landing quality 0),
  // 23 one that ended at an airfield other than the home zone (quality 2,
  // which a mission without a score gives every flight),
  // each with a space for the wound (63, 64) that may follow it,
  // 59 .. 62 and 126 the fates of a dead pilot, whose name and rank are
  // already cleared when the debrief is written (so they read on their own),
  // 68 an ejection (survived or not, in the air or on an airfield's
  // ground), 69 .. 72 no hits from the enemy (a crash may follow), 73 .. 84
  // the hits, 92 the wing commander's word, which a mission's debrief puts
  // after the flight report and a custom mission's before it, 109 no
  // promotion pending (also after a promotion was just taken, and for the
  // dead).
  struct Fixed {
    int n;
    const char* text;
  };
  static const Fixed fixed[] = {
      {0, "ZR-44 HALVRETH"},
      {18, "The aircraft did not stop at an airfield. "},
      {19, "The flight ended without a stop at an airfield. "},
      {20, "No airfield has the aircraft on its apron. "},
      {21, "No ground crew saw the aircraft taxi in. "},
      {22, "The aircraft is not parked at an airfield. "},
      {23, "The flight ended at a friendly airfield. "},
      {35, "1991"},
      {36, "Mission score %d, career %d."},
      // The times of day, which the briefing reads after 89 ("You take off
      // at ") and the newspaper as its weather.
      {37, "midday, under a clear sky"},
      {38, "first light, with low haze"},
      {39, "night, without a moon"},
      {40, "dusk, with a light wind"},
      {41, "dawn, in thick fog"},
      // The news pieces fit the newspaper's boxes as the text box wraps them
      // in the small font, 4 pixels a character: any of them 7 lines of 17
      // characters (the narrowest box), and 49 .. 51, which may also open
      // the page in a box 7 characters wide for 5 lines, words of at most 7
      // letters there.
      {43, "Harvest records broken in the eastern districts. Tractor works exceed the plan."},
      {44, "Border guards report a quiet week. Leave for all ranks is extended."},
      {45, "The ferry at Karn Ford runs again after the spring floods."},
      {46, "New homes for air base families are finished ahead of time."},
      {47, "Chess: the Halvreth champion keeps her title in twelve moves."},
      {48, "Weather service warns of fog along the coast at dawn."},
      {49, "Enemy columns gather in the hills. Our pilots stand ready, and the people give thanks."},
      {50, "A new radar post guards the north. Its crews say they will not sleep while the enemy flies."},
      {51, "The defence chief visits the front. He praises our young pilots and promises new aircraft."},
      {55, "MISSIONS"},
      {59, "The aircraft was lost over enemy ground, and its pilot with it."},
      {60, "The aircraft crashed and its pilot was killed."},
      {61, "The pilot did not come back from the mission."},
      {62, "The pilot is posted missing."},
      {63, "You were wounded."},
      {64, "You were wounded twice and are sent to hospital."},
      {65, "Report to the squadron office. \x0f"},
      {66, "Career score %d.  "},
      {67, "No score yet."},
      {68, "The pilot ejected."},
      {69, "No enemy hits. "},
      // 70 .. 72 may follow 69 after any flight without hits, also one that
      // nothing fired at or one that crashed: none presumes fire or an
      // aircraft that came back.
      {70, "None of the aircraft's systems was hit."},
      {71, "The engineers have no hits to log."},
      {72, "The airframe chart stays free of marks."},
      {73, "A few hits on the aircraft."},
      {74, "Shrapnel in the tail. "},
      {75, "Holes along the fuselage. "},
      {76, "The engineers log every hit."},
      {77, "Each hit is marked on the airframe chart."},
      {78, "The aircraft is a sieve. "},
      {79, "Half the panels are gone. "},
      {80, "One engine is burnt out. "},
      {81, "The hydraulics are shot. "},
      {82, "The radar is smashed. "},
      {83, "It will not fly this month."},
      {84, "The engineers write it off."},
      {85, "Battle damage: %d points."},
      {86, "Battle damage: %d,%03d points."},
      {87, "BRIEFING"},
      {88, "Good luck."},
      {89, "You take off at "},
      {90, "DEBRIEFING"},
      {91, "Flight report: "},
      {92, "The wing commander has reviewed the sortie. "},
      {97, "."},
      {101, "1991: THE FIRST WINTER. The people's air regiment holds the line over the Halvreth "
            "valley. Every morning the pilots take off into the cold, and every evening the "
            "factories of Morlund send more fuel, more shells and more bread to the front. "},
      {102, "Our correspondent spent a week with the regiment. He found young pilots who sleep "
            "beside their aircraft and mechanics who work by lamp light. Their commander says the "
            "enemy will not cross the river while one aircraft can still fly. Readers are asked "
            "to collect scrap metal for the new hangars at Halvreth Field."},
      {103, "1992: THE RIVER WAR. Enemy armour has reached the Orsk valley. Our pilots strike at "
            "the bridges and the fords by day and by night, and the columns must wait in the "
            "forests for the darkness. "},
      {104, "At Morlund Air Base the new aircraft arrive by rail, still in their crates. The ground "
            "crews build them in two days. The regiment asks for volunteers who can drive a "
            "tractor or mend a radio; every pair of hands helps the pilots in the air."},
      {105, "1993: THE LAST PUSH. The forward base at Vessa is open. From there our pilots reach "
            "the enemy's supply roads in minutes, and the convoys burn. "},
      {106, "The enemy's radio speaks of peace talks. Our leaders answer that peace will come when "
            "the last enemy tank has left the valley. Until then the regiment flies, and the "
            "people of Halvreth work for the victory."},
      {108, "You are put up for promotion to %s."},
      {109, "No further promotion is pending."},
      {126, "The aircraft vanished in the clouds and was never found."},
      {134, "Awarded: the %s"},
  };
  std::vector<std::string> s(140);
  for (size_t n = 0; n < s.size(); n++) s[n] = "TEXT " + std::to_string(n);
  for (const Fixed& f : fixed) s[size_t(f.n)].assign(f.text);
  static const char* const ranks[] = {"Cadet Lieutenant", "Lieutenant",       "Senior Lieutenant", "Captain",
                                      "Major",            "Lieutenant Colonel", "Colonel"};
  for (int k = 0; k < 7; k++) s[size_t(110 + k)].assign(ranks[k]);
  static const char* const medals[] = {"Wound Badge", "Star of the Valley", "Wings of Merit", "Air Combat Cross",
                                       "Order of Halvreth"};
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

// LOAD2.PIC: a sky ramp over a ground ramp with a runway in perspective,
// above a dark strip for the loadout screen's help line, and a dark plate
// round the box where the screen writes the selected weapon's stock.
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
      if (y >= 183) c = 16;  // the help line's dark strip along the bottom
      if (x >= 140 && x < 196 && y >= 156) c = 16;  // the stock box's plate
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
  for (SynthArchiveEntry& e : synth_front_picture_entries()) zr0.push_back(std::move(e));
  for (SynthArchiveEntry& e : synth_fm_archive_entries()) zr0.push_back(std::move(e));
  for (SynthArchiveEntry& e : synth_cockpit_entries()) zr0.push_back(std::move(e));
  for (SynthArchiveEntry& e : synth_title_pnt_entries()) zr0.push_back(std::move(e));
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

  // A custom mission that uses every feature of the format.
  const std::string custom = dir + "/custom";
  path = custom + "/convoy.json";
  const std::string convoy = synth_custom_convoy_json();
  if (!make_dir(custom) || !synth_write_file(path, std::vector<uint8_t>(convoy.begin(), convoy.end()))) {
    std::fprintf(stderr, "zr44-synth: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

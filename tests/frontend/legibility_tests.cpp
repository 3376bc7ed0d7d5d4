// What a player of the synthetic game sees: every text the screens draw
// stands out from the pixels around it with a contrast of at least 4.5:1
// (the WCAG formula; the HUD over the runway, the ground tile and a crater
// 3.7:1), measured on the frames the screens themselves draw, and so do
// the end pictures' captions; night looks dark and dawn dim;
// every font has a glyph for every character the screens draw; the
// newspaper's pieces fit their boxes without words cut in two; the title's
// texts stay on screen long enough to be read; and a text whose pilot
// codes expand to nothing leaves no stray punctuation.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/bind.h"
#include "core/font.h"
#include "core/mods.h"
#include "core/pic.h"
#include "core/settings.h"
#include "core/strings.h"
#include "core/text.h"
#include "core/textbox.h"
#include "frontend/career.h"
#include "frontend/debrief.h"
#include "frontend/enroll.h"
#include "frontend/map.h"
#include "frontend/missions.h"
#include "frontend/pages.h"
#include "frontend/pravda.h"
#include "frontend/setup.h"
#include "frontend/title.h"
#include "frontend/weapons.h"
#include "tests/flight/flight_fixture.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

class SyntheticGame : public FrontendTest {};
using SyntheticGameDeathTest = SyntheticGame;

// WCAG 2 relative luminance of an sRGB colour and the contrast of two.
double luminance(const uint8_t* rgb) {
  double sum = 0;
  const double weight[3] = {0.2126, 0.7152, 0.0722};
  for (int k = 0; k < 3; k++) {
    const double c = rgb[k] / 255.0;
    sum += weight[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

double contrast(const uint8_t* a, const uint8_t* b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A drawn frame as its PPM gives it: 320 x 200 colours, rows from the top.
using Frame = std::vector<uint8_t>;

Frame ppm_colours(const std::string& path) {
  Frame f = ppm_pixels(read_bytes(path));
  f.resize(SCREEN_W * SCREEN_H * 3);
  return f;
}

// Every glyph of the three fonts blank, their widths kept, while the object
// lives: a screen drawn then lays out as usual and leaves out only its
// texts' ink.
class BlankGlyphs {
 public:
  BlankGlyphs() {
    for (Font* f : fonts_) {
      saved_.push_back(f->bitmap);
      std::fill(f->bitmap.begin(), f->bitmap.end(), uint8_t(0));
    }
  }
  ~BlankGlyphs() {
    for (size_t k = 0; k < saved_.size(); k++) fonts_[k]->bitmap = saved_[k];
  }
  BlankGlyphs(const BlankGlyphs&) = delete;
  BlankGlyphs& operator=(const BlankGlyphs&) = delete;

 private:
  Font* fonts_[3] = {&font_prop, &font_4x6, &font_cyr4x6};
  std::vector<std::vector<uint8_t>> saved_;
};

// A screen's frame with its texts, and the same frame drawn with blank
// glyphs: where the two differ lies the texts' ink.
struct Drawn {
  Frame text, blank;
};

struct Rect {
  int x, y, w, h;
};

// The text's pixels inside the rectangles, each against its neighbours
// that are no text's (the eight around it, in the frame with the texts):
// the lowest contrast found, and how many text pixels there were.
struct Legibility {
  int pixels = 0;
  double worst = 1e9;
  int x = -1, y = -1;
  std::string ink, background;
};

std::string colour_text(const uint8_t* c) {
  return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")";
}

Legibility measure(const Drawn& d, const std::vector<Rect>& where) {
  Legibility l;
  auto at = [](int x, int y) { return size_t(y * SCREEN_W + x) * 3; };
  auto is_text = [&](int x, int y) { return std::memcmp(&d.text[at(x, y)], &d.blank[at(x, y)], 3) != 0; };
  for (const Rect& r : where)
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, SCREEN_H); y++)
      for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, SCREEN_W); x++) {
        if (!is_text(x, y)) continue;
        l.pixels++;
        const uint8_t* ink = &d.text[at(x, y)];
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= SCREEN_W || ny >= SCREEN_H || is_text(nx, ny)) continue;
            const uint8_t* around = &d.text[at(nx, ny)];
            const double c = contrast(ink, around);
            if (c < l.worst) l = {l.pixels, c, x, y, colour_text(ink), colour_text(around)};
          }
      }
  return l;
}

// The text inside the rectangles is there and stands out from what is
// around it by at least `least`.
void expect_legible(const std::string& where, const Drawn& d, const std::vector<Rect>& rects, double least) {
  const Legibility l = measure(d, rects);
  EXPECT_GT(l.pixels, 0) << where << ": no text drawn there";
  EXPECT_GE(l.worst, least) << where << ": " << l.ink << " next to " << l.background << " at " << l.x << "," << l.y;
}

// The settings file and command-line mods of the setup screen's frames.
void setup_settings(const std::string& path, std::vector<std::string> args) {
  write_text(path, "[mods]\n");
  settings_load(path.c_str(), false);
  mods_reset();
  args.insert(args.begin(), "zembrel");
  std::vector<char*> p;
  for (std::string& a : args) p.push_back(a.data());
  for (int i = 1; i < int(p.size()); i++) mods_option(int(p.size()), p.data(), &i);
}

}  // namespace

// The front end's screens, each drawn by the program's own screen code from
// a key script; the frame is the one on screen when the script runs out (or
// when the screen ends before that). A script that runs out inside a screen
// ends the process, so each screen runs in a child of its own.
TEST_F(SyntheticGameDeathTest, EveryTextStandsOutFromWhatIsAroundIt) {
  struct Screenful {
    const char* name;
    const char* keys;
    std::function<void(SyntheticGame*)> setup;
    std::function<void()> run;
  };
  const std::string settings = config_.file("settings.ini");
  const std::string unsavable = config_.file(unsavable_name());
  auto with_pilot = [](SyntheticGame* t) { t->pilot("Anna Petrova", 4, 1234, 0x05); };
  auto no_setup = [](SyntheticGame*) {};
  const Screenful screens[] = {
      {"roster", "", with_pilot, [] { frontend_roster(); }},
      {"roster, a name typed", "Down,Enter,\"Lev\"", with_pilot, [] { frontend_roster(); }},
      {"roster, the delete prompt", "D", with_pilot, [] { frontend_roster(); }},
      {"newspaper", "", with_pilot, [] { frontend_pravda(); }},
      {"title, the exit prompt", "Esc", no_setup, [this] { title_run(&screen_); }},
      // The cursor on Play: on a switch's row the bar (1) would take that
      // row's OFF and "locked" in 7, the grey between black (0) and the
      // HUD's 14 in fog, which no bar colour but black stands out from.
      {"setup", "", [settings](SyntheticGame*) { setup_settings(settings, {"--mod", "warp"}); },
       [this] { setup_screen(&screen_); }},
      // A settings file whose every save fails, so the message shows.
      {"setup, a failed save", "Down,Right,Home,Enter",
       [unsavable](SyntheticGame*) { setup_settings(unsavable, {"--mod", "warp"}); },
       [this] { setup_screen(&screen_); }},
      {"missions", "Down", with_pilot, [] { frontend_missions(); }},
      {"missions, please wait", "Enter", with_pilot, [] { frontend_missions(); }},
      {"briefing", "", with_pilot, [] { frontend_briefing(); }},
      {"debrief", "Enter",
       [](SyntheticGame* t) {
         t->pilot("Anna Petrova", 4, 1234, 0x05);
         frontend_mission_prepare();
         career.fate = 1;
       },
       [] { frontend_debrief(); }},
      {"map", "", with_pilot, [] { frontend_map(1); }},
      {"loadout", "", with_pilot, [] { frontend_weapons(); }},
  };
  // The game's palette, as the start-up code puts it into the screen.
  const std::optional<Bytes> palette = archive_load("palette.2");
  ASSERT_TRUE(palette && palette->size() >= sizeof(Palette));
  std::memcpy(&screen_.palette, palette->data(), sizeof(Palette));
  std::map<std::string, Drawn> drawn;
  for (const Screenful& s : screens) {
    for (bool blank : {false, true}) {
      TempDir dir;
      const std::string shot = dir.file("s.ppm");
      EXPECT_EXIT(
          {
            // The run's end leaves at once, past the destructors that would
            // remove the test binary's game folder.
            std::atexit([] { std::_Exit(0); });
            s.setup(this);
            std::unique_ptr<BlankGlyphs> glyphs;
            if (blank) glyphs = std::make_unique<BlankGlyphs>();
            keys_script_init(&screen_, false, s.keys, shot.c_str());
            s.run();
            std::_Exit(keys_write_shot() == 0 ? 0 : 1);
          },
          testing::ExitedWithCode(0), "")
          << s.name;
      ASSERT_EQ(read_bytes(shot).size(), 192015u) << s.name;
      (blank ? drawn[s.name].blank : drawn[s.name].text) = ppm_colours(shot);
    }
  }
  // The title's scroller, by its own shot at a clock where its texts fill
  // the screen.
  for (bool blank : {false, true}) {
    TempDir dir;
    std::unique_ptr<BlankGlyphs> glyphs;
    if (blank) glyphs = std::make_unique<BlankGlyphs>();
    title_set_shot(dir.file("t.ppm").c_str());
    title_set_capture_at(18 * 256);
    EXPECT_TRUE(title_run(&screen_));
    title_set_shot(nullptr);
    title_set_capture_at(-1);
    (blank ? drawn["title"].blank : drawn["title"].text) = ppm_colours(dir.file("t.ppm"));
  }

  // Where each text stands on its screen.
  struct Case {
    const char* where;
    const char* screen;
    std::vector<Rect> rects;
  };
  const Case cases[] = {
      {"roster: pilot page", "roster", {{8, 30, 144, 100}}},
      {"roster: name field", "roster, a name typed", {{48, 30, 100, 10}}},
      {"roster: help panel", "roster", {{168, 100, 152, 100}}},
      {"roster: More", "roster", {{50, 156, 80, 11}}},
      {"roster: delete prompt", "roster, the delete prompt", {{0, 67, 320, 26}}},
      {"newspaper: pieces, date, weather, article", "newspaper", {{0, 0, 320, 186}}},
      {"newspaper: key bar", "newspaper", {{0, 186, 320, 14}}},
      {"title: scroller over the horizon", "title", {{0, 0, 320, 200}}},
      {"title: exit prompt", "title, the exit prompt", {{0, 67, 320, 26}}},
      {"setup: heading", "setup", {{0, 0, 320, 20}}},
      {"setup: rows", "setup", {{16, 24, 200, 130}}},
      {"setup: locked rows, OFF, scroll marks, help", "setup", {{230, 24, 90, 130}, {0, 186, 320, 14}}},
      {"setup: ON", "setup", {{270, 24, 40, 130}}},
      {"setup: description", "setup", {{0, 156, 320, 30}}},
      {"setup: message", "setup, a failed save", {{0, 156, 320, 30}}},
      {"setup: cursor row", "setup", {{16, 24, 288, 10}}},
      {"missions: title", "missions", {{24, 36, 208, 12}}},
      {"missions: rows", "missions", {{24, 58, 208, 124}}},
      {"missions: cursor row", "missions", {{24, 69, 208, 10}}},
      {"missions: help", "missions", {{0, 182, 320, 12}}},
      {"missions: please wait", "missions, please wait", {{34, 85, 188, 30}}},
      {"briefing: text", "briefing", {{40, 47, 176, 136}}},
      {"briefing: title", "briefing", {{40, 35, 176, 10}}},
      {"briefing: help", "briefing", {{0, 183, 320, 12}}},
      {"debrief: text", "debrief", {{8, 32, 144, 124}}},
      {"debrief: title", "debrief", {{8, 20, 144, 10}}},
      {"debrief: More", "debrief", {{50, 156, 80, 11}}},
      {"map: legend", "map", {{230, 70, 90, 130}}},
      {"loadout: help", "loadout", {{0, 185, 320, 15}}},
      {"loadout: mounted and in stock", "loadout", {{144, 160, 48, 24}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(drawn.count(c.screen), 1u) << c.where;
    expect_legible(c.where, drawn[c.screen], c.rects, 4.5);
  }
}

// The flight's texts, in frames of a scripted flight by time of day: the
// cockpit with the HUD over the 3D view and the altimeter's counter on the
// panel, the HUD over the whole view (the panel off), the key help and the
// menu bar.
TEST_F(SyntheticGame, EveryFlightTextStandsOutFromWhatIsAroundIt) {
  struct Case {
    const char* where;
    int time_of_day;
    const char* shot;
    std::vector<Rect> rects;
  };
  const Case cases[] = {
      {"HUD, time of day 0: sky", 0, "hud", {{0, 0, 320, 30}}},
      {"HUD, time of day 1: sky", 1, "hud", {{0, 0, 320, 30}}},
      {"HUD, time of day 2: sky", 2, "hud", {{0, 0, 320, 30}}},
      {"HUD, time of day 3: sky", 3, "hud", {{0, 0, 320, 30}}},
      {"HUD, time of day 4: fog", 4, "hud", {{0, 0, 320, 30}}},
      {"cockpit: altimeter digits", 0, "cockpit", {{112, 188, 48, 6}}},
      {"key help: headings and hint", 0, "help", {{2, 2, 316, 11}, {168, 100, 150, 12}, {168, 180, 150, 10}}},
      {"key help: keys", 0, "help", {{8, 13, 44, 160}, {168, 13, 40, 90}, {168, 111, 40, 30}}},
      {"key help: descriptions", 0, "help", {{52, 13, 116, 160}, {208, 13, 110, 90}, {208, 111, 110, 30}}},
      {"menu bar: titles and items", 0, "menu", {{0, 0, 320, 9}, {8, 9, 48, 36}}},
      {"menu bar: the highlighted title and item", 0, "menu", {{0, 0, 32, 9}, {8, 9, 48, 10}}},
  };
  // The key help is a mod's: the mods and the bindings as a run without a
  // settings file has them.
  settings_load_text("");
  mods_reset();
  bind_reset();
  mods_init();
  bind_load();
  std::map<std::string, Drawn> drawn;  // by time of day and shot
  TempDir dir;
  for (int tod = 0; tod < 5; tod++) {
    for (bool blank : {false, true}) {
      std::unique_ptr<BlankGlyphs> glyphs;
      if (blank) glyphs = std::make_unique<BlankGlyphs>();
      FlightSetup setup;
      setup.time_of_day = tod;
      setup.script = "2 shot " + dir.file("cockpit.ppm") + "\n3 key BS\n4 place 0 -3000 720\n6 shot " + dir.file("hud.ppm") +
                     "\n7 key F12\n7 shot " + dir.file("help.ppm") + "\n8 key a\n9 key Esc\n9 shot " +
                     dir.file("menu.ppm") + "\n10 key Esc\n12 end\n";
      fly(setup);
      for (const char* shot : {"cockpit", "hud", "help", "menu"}) {
        const std::string key = std::to_string(tod) + " " + shot;
        (blank ? drawn[key].blank : drawn[key].text) = ppm_colours(dir.file(std::string(shot) + ".ppm"));
      }
    }
  }
  mods_reset();
  bind_reset();
  for (const Case& c : cases) {
    expect_legible(c.where, drawn[std::to_string(c.time_of_day) + " " + c.shot], c.rects, 4.5);
  }
}

// The HUD over what lies on the ground: the runway at a start (the panel
// off), the ground tile's two patches off the runway, and a crater's floor
// after a crash (the trainer's dive at 48 ticks a frame, wrecked by frame
// 200), at every time of day and detail: the ground tile is shown from
// detail 1 on and the night's veil at dawn and night at detail 2; at detail 0
// the horizon's ground lies where the tile would. The scenery keeps its
// colours at every time of day while the HUD is dark red by day and pale
// yellow otherwise, so runway, tile and crater are mid-tones for both, and
// 3.7:1 is what the palette's ramps give both there (4.5:1 would take a HUD
// colour next to black or white). The horizon's ground follows the time of
// day and keeps 4.5:1.
TEST_F(SyntheticGame, TheHudStandsOutFromTheGroundItIsDrawnOver) {
  constexpr double MID_TONE = 3.7;
  // The weapon line at the foot of the view; on the crater also the tapes'
  // labels (the climb mark, which touches its scale, left out).
  const std::vector<Rect> foot = {{0, 170, 320, 30}};
  struct Surface {
    const char* what;
    const char* shot;
    int first_detail, last_detail;
    std::vector<Rect> rects;
    double least;
  };
  const Surface surfaces[] = {
      {"horizon's ground", "olive", 0, 0, foot, 4.5},
      {"runway", "runway", 0, 2, foot, MID_TONE},
      {"ground tile, olive", "olive", 1, 2, foot, MID_TONE},
      {"ground tile, green", "green", 1, 2, foot, MID_TONE},
      {"crater", "crater", 0, 2, {{20, 100, 300, 100}, {0, 170, 20, 30}}, MID_TONE},
  };
  std::map<std::string, Drawn> drawn;  // by time of day, detail and shot
  auto key = [](int tod, int detail, const char* shot) {
    return std::to_string(tod) + " " + std::to_string(detail) + " " + shot;
  };
  TempDir dir;
  for (int tod = 0; tod < 5; tod++)
    for (int detail = 0; detail <= 2; detail++)
      for (bool blank : {false, true}) {
        std::unique_ptr<BlankGlyphs> glyphs;
        if (blank) glyphs = std::make_unique<BlankGlyphs>();
        FlightSetup setup;
        setup.time_of_day = tod;
        setup.detail = uint8_t(detail);
        setup.script = "2 key BS\n3 shot " + dir.file("runway.ppm") + "\n4 place 0 -3000 720\n6 shot " +
                       dir.file("olive.ppm") + "\n7 place 0 -2600 720\n9 shot " + dir.file("green.ppm") +
                       "\n10 end\n";
        // The same draws in both runs: a crater turns by chance at detail 2.
        rng_seed(1);
        fly(setup);
        setup.ticks = 48;
        setup.script =
            "0 key 5\n1 key BS\n50 stick 0 60\n112 stick 0 -110\n194 shot " + dir.file("crater.ppm") + "\n195 end\n";
        rng_seed(1);
        fly(setup);
        for (const char* shot : {"runway", "olive", "green", "crater"}) {
          const std::string path = dir.file(std::string(shot) + ".ppm");
          (blank ? drawn[key(tod, detail, shot)].blank : drawn[key(tod, detail, shot)].text) = ppm_colours(path);
          std::remove(path.c_str());
        }
      }
  for (const Surface& s : surfaces)
    for (int tod = 0; tod < 5; tod++)
      for (int detail = s.first_detail; detail <= s.last_detail; detail++) {
        const std::string where =
            std::string(s.what) + ", time of day " + std::to_string(tod) + ", detail " + std::to_string(detail);
        expect_legible(where, drawn[key(tod, detail, s.shot)], s.rects, s.least);
      }
}

// Dawn and night at full detail by the light of the frames (the mean
// relative luminance of the sky above the horizon and of the ground below
// it, on the runway and off it) against the day's: the night's sky all but
// black, the dawn's dim but keeping some of the day's light; below the
// horizon both dark, the scenery's daylight colours showing in a few pixels
// only.
TEST_F(SyntheticGame, NightIsDarkAndDawnDim) {
  auto mean_light = [](const Frame& f, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < SCREEN_W; x++) sum += luminance(&f[size_t(y * SCREEN_W + x) * 3]);
    return sum / ((y1 - y0) * SCREEN_W);
  };
  struct Light {
    double sky, ground;
  };
  std::map<std::string, Light> light;  // by time of day and shot
  TempDir dir;
  for (int tod = 0; tod <= 2; tod++) {
    FlightSetup setup;
    setup.time_of_day = tod;
    setup.script = "2 key BS\n3 shot " + dir.file("runway.ppm") + "\n4 place 0 -3000 720\n6 shot " +
                   dir.file("olive.ppm") + "\n7 end\n";
    rng_seed(1);
    fly(setup);
    for (const char* shot : {"runway", "olive"}) {
      // The horizon lies at row 102 in both; the HUD's tapes and weapon line
      // stay outside the rows measured, but for a few pixels.
      const Frame f = ppm_colours(dir.file(std::string(shot) + ".ppm"));
      light[std::to_string(tod) + " " + shot] = {mean_light(f, 30, 95), mean_light(f, 110, 165)};
    }
  }
  for (const char* shot : {"runway", "olive"}) {
    const Light day = light[std::string("0 ") + shot], dawn = light[std::string("1 ") + shot],
                night = light[std::string("2 ") + shot];
    EXPECT_LT(night.sky, day.sky / 20) << shot;
    EXPECT_GT(dawn.sky, day.sky / 4) << shot << ": the dawn is dim, not dark";
    EXPECT_LT(dawn.sky, day.sky / 2) << shot;
    EXPECT_LT(dawn.ground, day.ground / 3) << shot;
    EXPECT_LT(night.ground, day.ground / 3) << shot;
  }
}

// The end pictures' captions, white words drawn into the pictures
// themselves above their shapes: there, and standing out from the picture
// round them. The failure's picture is shown to a pilot who lived.
TEST_F(SyntheticGame, TheEndPicturesCaptionsStandOut) {
  const std::optional<Bytes> palette = archive_load("palette.2");
  ASSERT_TRUE(palette && palette->size() >= sizeof(Palette));
  constexpr uint8_t INK = 15;
  for (const char* name : {"funeral", "solitud"}) {
    Picture pic;
    ASSERT_TRUE(pic_load_named(name, &pic)) << name;
    ASSERT_EQ(pic.width, SCREEN_W) << name;
    ASSERT_EQ(pic.height, SCREEN_H) << name;
    auto at = [&](int x, int y) { return pic.pixels[size_t(y * pic.width + x)]; };
    auto rgb = [&](uint8_t c) { return &(*palette)[size_t(c) * 3]; };
    // The caption's band, inside the picture's white frame.
    int ink = 0;
    double worst = 1e9;
    for (int y = 30; y < 90; y++)
      for (int x = 2; x < SCREEN_W - 2; x++) {
        if (at(x, y) != INK) continue;
        ink++;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++)
            if (at(x + dx, y + dy) != INK) worst = std::min(worst, contrast(rgb(INK), rgb(at(x + dx, y + dy))));
      }
    EXPECT_GT(ink, 200) << name << ": no caption";
    EXPECT_GE(worst, 4.5) << name;
    pic_free(&pic);
  }
}

TEST_F(SyntheticGame, FontsHaveEveryGlyphTheScreensDraw) {
  // Every printable character, in every font; and the bytes the screens draw
  // beyond them: the help lines' arrow and key symbols in the main font, the
  // menus' check mark (29) in the small ones. Byte 19, which a roster page
  // keeps for a pilot without a score, is blank like a space.
  struct FontCase {
    const char* name;
    const Font* font;
    std::string extra;
  };
  const FontCase fonts[] = {
      {"prop.fnt", &font_prop, "\x13\x15\x16\x19\x1a\x1b\x1c\x1d\x1e\x1f"},
      {"4x6.fnt", &font_4x6, "\x1d"},
      {"cyr4x6.fnt", &font_cyr4x6, "\x1d"},
  };
  auto inked = [](const Font* f, unsigned char c) {
    for (int row = 0; row < f->height; row++)
      for (int bit = f->offsets[c]; bit < f->offsets[c + 1]; bit++)
        if (bit / 8 < f->bytes_per_row && (f->bitmap[size_t(row * f->bytes_per_row + bit / 8)] & (0x80 >> (bit % 8))))
          return true;
    return false;
  };
  for (const FontCase& f : fonts) {
    std::string chars = f.extra;
    for (int c = 32; c <= 126; c++) chars.push_back(char(c));
    for (unsigned char c : chars) {
      EXPECT_GT(font_glyph_width(f.font, c), 0) << f.name << ": character " << int(c);
      EXPECT_EQ(inked(f.font, c), c != ' ' && c != 19) << f.name << ": character " << int(c);
    }
  }
}

TEST_F(SyntheticGame, NewspaperPiecesFitTheirBoxes) {
  // The page's boxes in the small font: the first piece (one of 49 .. 51)
  // opens in a box 28 px wide and goes on in one 66 px wide; the other two
  // pieces (any of 43 .. 51) fill boxes of 70 and 80 px on their own. Each
  // piece must end inside its boxes, and no word may be wider than the box
  // it lands in (the text box would cut it in two).
  font_select(&font_4x6);
  char buffer[TEXTBOX_BUFFER_SIZE];
  struct Box {
    int x, y, w, h;
  };
  auto words_fit = [](const char* from, const char* to, int w) {
    std::string word;
    for (const char* p = from;; p++) {
      if (p == to || *p == 0 || *p == ' ') {
        if (font_text_width(word.c_str()) > w) return false;
        word.clear();
        if (p == to || *p == 0) return true;
      } else {
        word.push_back(*p);
      }
    }
  };
  auto shown_in = [&](int n, const Box& first, const Box* then) {
    std::memset(buffer, 0, sizeof buffer);
    std::strncpy(buffer, strings_get(n), sizeof buffer - 1);
    textbox_setup(first.x, first.y, first.w, first.h, 0, 0, buffer);
    textbox_set_text(buffer);
    textbox_draw(18, nullptr, first.x, first.y, first.w, first.h);
    const char* next = textbox.pages[1];
    EXPECT_TRUE(words_fit(buffer, next, first.w)) << "piece " << n << ": a word wider than " << first.w;
    if (then && textbox_next_page()) {
      textbox_draw(18, nullptr, then->x, then->y, then->w, then->h);
      EXPECT_TRUE(words_fit(next, nullptr, then->w)) << "piece " << n;
    }
    EXPECT_FALSE(textbox_has_next()) << "piece " << n << " is cut in a box " << first.w << " wide";
  };
  const Box opening = {16, 76, 28, 38}, opening_rest = {16, 112, 66, 78};
  const Box others[2] = {{92, 72, 70, 50}, {88, 126, 80, 64}};
  for (int n = 43; n <= 51; n++) {
    if (n >= 49) shown_in(n, opening, &opening_rest);
    for (const Box& b : others) shown_in(n, b, nullptr);
  }
  font_select(&font_prop);
}

TEST_F(SyntheticGame, TheTitlesTextsStayLongEnoughToRead) {
  // One pass in scripted frames of 6 ticks: the scroller draws each intro
  // text while its row (the scroller's row, then 8 rows a text) lies in
  // 0 .. 189; every text stays there for 15 s or more.
  static TitleScene s;
  title_scene_init(&s, 2);
  title_scene_pass(&s);
  std::vector<int32_t> shown(s.texts.size(), 0);
  for (bool over = false; !over;) {
    over = title_scene_advance(&s);
    for (size_t i = 0; i < s.texts.size(); i++) {
      const int row = (s.scroll >> 8) + 8 * int(i);
      if ((s.bits & TITLE_SCROLLER) && row >= 0 && row <= 189) shown[i] += 6;
    }
    s.dt = 6;
    s.elapsed += 6;
  }
  ASSERT_FALSE(s.texts.empty());
  for (size_t i = 0; i < s.texts.size(); i++) {
    if (s.texts[i].width > 0) {
      EXPECT_GE(shown[i], 15 * 256) << "text " << i;
    }
  }
  title_scene_free(&s);
}

TEST_F(SyntheticGame, EmptyPilotCodesLeaveNoStrayMarks) {
  // The briefing of every mission with a pilot and without one, and the
  // debrief of a pilot the escort lost (whose name and rank are cleared
  // before the debrief is written), expanded as the pages expand them: no
  // line starts with a punctuation mark, and none stands after a space.
  auto stray = [](const char* text) -> std::string {
    bool line_start = true;
    for (const char* p = text; *p; p++) {
      const unsigned char c = static_cast<unsigned char>(*p);
      const bool mark = std::strchr(".,:;!?", c) != nullptr;
      if (mark && (line_start || p[-1] == ' ')) return std::string(std::max(text, p - 20), p + 1);
      if (c < 32) line_start = true;
      else if (c != ' ') line_start = false;
    }
    return "";
  };
  static char page[TEXTBOX_BUFFER_SIZE];
  auto expanded = [](const char* text) {
    std::memset(page, 0, sizeof page);
    std::memcpy(page, text, MISSION_TEXT_SIZE);
    textbox_setup(40, 35, 176, 148, 0, 0, page);
    text_expand();
    return page;
  };
  for (int mission = 0; mission < 4; mission++) {
    for (bool with_pilot : {true, false}) {
      if (with_pilot) pilot("Anna Petrova", 4);
      else roster_pilot_clear();
      frontend_reset();
      frontend_set_start_mission(mission, -1);
      ASSERT_TRUE(frontend_mission_prepare()) << mission;
      EXPECT_EQ(stray(expanded(mission_state.briefing)), "") << "mission " << mission << (with_pilot ? "" : " without a pilot");
    }
  }
  pilot("Anna Petrova", 4);
  frontend_reset();
  frontend_set_start_mission(2, 0);
  ASSERT_TRUE(frontend_mission_prepare());
  ASSERT_NE(mission_state.debrief, 0) << "the escort debriefs the dead";
  career.fate = 4;
  FlightEndRecord end{};
  career_landing_evaluate(&end);
  static char debrief[MISSION_TEXT_SIZE];
  DebriefVerdict verdict{};
  career_debrief_evaluate(&verdict, debrief);
  EXPECT_EQ(stray(expanded(debrief)), "");
}

// The ends of a flight as the debrief test screen makes them, and Ctrl+Q
// in the air at the start; a landing quality of 0 leaves the aircraft not
// parked at an airfield.
struct FlightEnd {
  const char* end;
  bool airborne;
  uint8_t quality;
};
const FlightEnd FLIGHT_ENDS[] = {
    {"home", false, LANDING_HOME},        {"eject", false, LANDING_AIRFIELD}, {"chute", false, LANDING_ELSEWHERE},
    {"ctrlq", false, LANDING_AIRFIELD},   {"ctrlq", true, LANDING_ELSEWHERE}, {"crash", false, LANDING_ELSEWHERE},
};

struct Debriefed {
  std::string text;
  DebriefVerdict verdict;
};

// Mission `mission` (variant `variant`) after the hooks and the end.
Debriefed debrief_after(SyntheticGame* t, int mission, int variant, const char* hooks, const FlightEnd& e) {
  t->pilot("Anna Petrova", 4, 0, 0, 1);
  frontend_reset();
  frontend_set_start_mission(mission, variant);
  Debriefed d{};
  EXPECT_TRUE(frontend_mission_prepare()) << mission;
  EXPECT_TRUE(debrief_run_hooks(hooks)) << hooks;
  FlightEndRecord record;
  EXPECT_TRUE(debrief_end_record(e.end, &record));
  if (e.airborne) record.status = FM_STATUS_AIRBORNE;
  career_landing_evaluate(&record);
  if (career.fate < 3) {
    EXPECT_EQ(career.landing_quality, e.quality) << e.end;
  }
  static char debrief[MISSION_TEXT_SIZE];
  std::memset(debrief, 0, sizeof debrief);
  career_debrief_evaluate(&d.verdict, debrief);
  d.text.assign(debrief, strnlen(debrief, sizeof debrief));
  return d;
}

TEST_F(SyntheticGame, TheReconDebriefSpeaksOfFilmsOnlyWhenThereAreAny) {
  // In every end: the words on the films come only after photographs were
  // taken and the aircraft was not parked at an airfield (they were not
  // handed in), none taken is said as such, not as a count of nought, and
  // the text says the mission failed exactly when the verdict is a failure
  // (enough photographs whose films were not handed in fail too). The
  // pilot who crashed has no page.
  struct Case {
    const char* hooks;
    int photos;
  };
  const Case cases[] = {{"", 0}, {"e69*3", 3}, {"e69*8", 8}, {"e69*12", 12}, {"e69*8,k0", 8}};
  for (const FlightEnd& e : FLIGHT_ENDS) {
    for (const Case& c : cases) {
      const Debriefed d = debrief_after(this, 0, 0, c.hooks, e);
      const std::string at = std::string(e.end) + (e.airborne ? " in the air, " : ", ") + c.hooks + ": " + d.text;
      if (!d.verdict.show_page) {
        EXPECT_EQ(d.text, "") << at;
        continue;
      }
      EXPECT_EQ(d.text.find("Only 0"), std::string::npos) << at;
      const bool unsent = c.photos > 0 && e.quality == LANDING_ELSEWHERE;
      EXPECT_EQ(d.text.find("films") != std::string::npos, unsent) << at;
      EXPECT_EQ(d.text.find("mission failed") != std::string::npos, !d.verdict.success) << at;
    }
  }
}

TEST_F(SyntheticGame, EveryMissionsDebriefSaysWhenItFailed) {
  // Whatever the end, a mission's text says that the mission failed
  // exactly when the verdict (a raw score below 1000) is a failure. At home
  // the recon's photographs, the column stopped, the transport landed and
  // the SAM site destroyed each win (the lead tank alone is worth 500).
  struct Case {
    int mission, variant;
    const char* hooks;
    bool wins_at_home;
  };
  const Case cases[] = {
      {0, 0, "", false},     {0, 1, "e69*9", true},  {0, 2, "e69*8,k0", false},
      {1, 0, "", false},     {1, 0, "k1", false},    {1, 0, "k0,k1", true},       {1, 1, "k0,k1,k4", true},
      {2, 0, "", false},     {2, 0, "e0", true},     {2, 0, "e0,k0", false},
      {3, 0, "", false},     {3, 0, "k0", true},
  };
  for (const Case& c : cases) {
    for (const FlightEnd& e : FLIGHT_ENDS) {
      const Debriefed d = debrief_after(this, c.mission, c.variant, c.hooks, e);
      const std::string at = "mission " + std::to_string(c.mission) + "." + std::to_string(c.variant) + " " +
                             c.hooks + ", " + e.end + (e.airborne ? " in the air: " : ": ") + d.text;
      if (!d.verdict.show_page) {
        EXPECT_EQ(d.text, "") << at;
        continue;
      }
      EXPECT_EQ(d.text.find("mission failed") != std::string::npos, !d.verdict.success) << at;
      if (std::strcmp(e.end, "home") == 0) {
        EXPECT_EQ(d.verdict.success != 0, c.wins_at_home) << at;
      }
    }
  }
}

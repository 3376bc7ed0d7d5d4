// The key help overlay: the default overlay as a golden frame, rows that a
// rebound action rewrites, the one mod row, the gamepad column that a rebound
// button switches to the generated list (without the take-off block past 18
// rows), and the frame put back when it closes.
#include "flight/keyhelp.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/bind.h"
#include "core/mods.h"
#include "core/platform.h"
#include "core/settings.h"
#include "flight/game_input.h"
#include "tests/flight/flight_fixture.h"

namespace {

// Settings that rebind one keyboard action, and one pad button.
const char* const KEYBOARD_FIXTURE = "[keyboard]\ngear = k\n";
const char* const PAD_FIXTURE = "[gamepad]\nfire = lt\n";

class KeyHelp : public testing::Test {
 protected:
  // The settings text, the named mods on beside the defaults, the bindings
  // built afresh.
  void bindings(const std::string& settings, std::initializer_list<const char*> mods = {},
                bool absolute_throttle = false) {
    settings_load_text(settings.c_str());
    mods_reset();
    for (const char* m : mods) mods_imply(m, true);
    bind_reset();
    bind_set_absolute_throttle(absolute_throttle);
    testing::internal::CaptureStderr();
    mods_init();
    bind_load();
    testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    settings_load_text("");
    mods_reset();
    bind_reset();
  }
};

// The text drawn with its top left at (x, y), "<none>" when none is.
std::string at(const std::vector<KeyHelpText>& layout, int x, int y) {
  for (const KeyHelpText& t : layout)
    if (t.x == x && t.y == y) return t.text;
  return "<none>";
}

int colour_at(const std::vector<KeyHelpText>& layout, int x, int y) {
  for (const KeyHelpText& t : layout)
    if (t.x == x && t.y == y) return t.colour;
  return -1;
}

// A frame to dim: bands of colours with a diagonal across them.
void scene(Screen* s) {
  for (int y = 0; y < SCREEN_H; y++)
    for (int x = 0; x < SCREEN_W; x++) s->pixels[y][x] = uint8_t(x == y + 60 ? 15 : 32 + y / 10);
}

}  // namespace

TEST_F(KeyHelp, TheDefaultOverlay) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  bindings("");
  const std::vector<KeyHelpText> l = keyhelp_layout();
  EXPECT_EQ(at(l, 8, 6), "KEYBOARD");
  EXPECT_EQ(at(l, 8, 13), "Arrows");
  EXPECT_EQ(at(l, 52, 13), "stick (Down = nose up)");
  EXPECT_EQ(at(l, 8, 34), "6  `");
  EXPECT_EQ(at(l, 8, 62), "Enter A  S");
  EXPECT_EQ(at(l, 52, 104), "side, chase, track (+shift)");
  EXPECT_EQ(at(l, 8, 167), "sh-C  ^C");
  EXPECT_EQ(at(l, 8, 174), "<none>");  // the help is the only mod action
  EXPECT_EQ(at(l, 168, 6), "GAMEPAD");
  EXPECT_EQ(at(l, 168, 13), "L stick");
  EXPECT_EQ(at(l, 208, 90), "flare");  // L click, the twelfth row
  EXPECT_EQ(at(l, 168, 97), "<none>");  // the empty line
  EXPECT_EQ(at(l, 168, 104), "TAKE-OFF");
  EXPECT_EQ(at(l, 168, 111), "5");
  EXPECT_EQ(at(l, 208, 132), "level the stick");
  EXPECT_EQ(at(l, 168, 181), "F12 or any key: close");
  EXPECT_EQ(colour_at(l, 168, 181), 12);
  EXPECT_EQ(colour_at(l, 8, 13), 14);
  EXPECT_EQ(colour_at(l, 52, 13), 15);

  BareSession s;
  scene(&s.screen);
  std::memcpy(&s.screen.palette, archive_load("palette.2")->data(), sizeof(Palette));
  keyhelp_draw(s.ctx.get());
  TempDir dir;
  ASSERT_EQ(platform_write_ppm(&s.screen, dir.file("help.ppm").c_str()), 0);
  expect_golden_at("tests/flight/golden/keyhelp.ppm.gz", read_bytes(dir.file("help.ppm")));
}

TEST_F(KeyHelp, ReboundActionsRewriteTheirRows) {
  const struct {
    const char* settings;
    int row;  // keyboard row (y = 13 + 7 row)
    const char* keys;
    const char* takeoff;  // the take-off row of the same action, or null
  } cases[] = {
      {KEYBOARD_FIXTURE, 4, "K B V", "K"},
      {"[keyboard]\nthrottle_up =\n", 3, "- `", nullptr},
      {"[keyboard]\nstick_centre = Kp5\n", 1, "Kp5", "Kp5"},
      {"[keyboard]\nthrottle_100 = 0, 5\n", 2, "1 2 3 4 0", "0"},
      {"[keyboard]\neject = Shift+x\n", 22, "sh-X ^C", nullptr},
      {"[keyboard]\nrearm = Ctrl+t\n", 22, "sh-C  ^C", nullptr},  // a rebound action in no row
      {"[keyboard]\nview_orbit = Ctrl+F6\n", 13, "F4 F5 F6 sh", nullptr},  // the first 10 characters
  };
  for (const auto& c : cases) {
    bindings(c.settings);
    const std::vector<KeyHelpText> l = keyhelp_layout();
    EXPECT_EQ(at(l, 8, 13 + 7 * c.row), std::string(c.keys).substr(0, 10)) << c.settings;
    char full[64];
    keyhelp_binding_text(&keyhelp_keyboard[c.row], full, sizeof full);
    EXPECT_EQ(std::string(full).substr(0, 10), std::string(c.keys).substr(0, 10)) << c.settings;
    if (c.takeoff) {
      bool found = false;
      for (int k = 0; k < 4; k++) found = found || at(l, 168, 111 + 7 * k) == c.takeoff;
      EXPECT_TRUE(found) << c.settings;
    }
  }
  // The buffer's size bounds the text.
  bindings("[keyboard]\nview_orbit = Ctrl+F6\n");
  char small[8];
  EXPECT_STREQ(keyhelp_binding_text(&keyhelp_keyboard[13], small, sizeof small), "F4 F5 F");
}

TEST_F(KeyHelp, OneModRowNeverTheHelpAction) {
  const struct {
    const char* name;
    const char* settings;
    std::initializer_list<const char*> mods;
    const char* keys;  // at (8, 174), colour 14
    const char* description;  // at (52, 174), or alone at (8, 174) in colour 12
  } cases[] = {
      {"cinematic and warp: the first only", "", {"cinematic", "warp"}, "sh-F7", "cinematic fly-by"},
      {"warp, after the help", "", {"warp"}, "J", "warp: autopilot to 1 km short"},
      {"a mod action without a key", "[keyboard]\nwarp =\n", {"warp"}, nullptr, "warp: autopilot to 1 km short"},
      {"the help bound to two keys", "[keyboard]\nhelp = F12, Shift+F1\n", {}, "<none>", nullptr},
  };
  for (const auto& c : cases) {
    bindings(c.settings, c.mods);
    const std::vector<KeyHelpText> l = keyhelp_layout();
    int left_items = 0;
    for (const KeyHelpText& t : l) left_items += t.y == 174 && t.x < 168;
    if (!c.keys) {
      EXPECT_EQ(at(l, 8, 174), c.description) << c.name;
      EXPECT_EQ(colour_at(l, 8, 174), 12) << c.name;
      EXPECT_EQ(left_items, 1) << c.name;
    } else if (!c.description) {
      EXPECT_EQ(left_items, 0) << c.name;
    } else {
      EXPECT_EQ(at(l, 8, 174), c.keys) << c.name;
      EXPECT_EQ(at(l, 52, 174), c.description) << c.name;
      EXPECT_EQ(left_items, 2) << c.name;
    }
  }
  // The close hint names the help's keys.
  EXPECT_EQ(at(keyhelp_layout(), 168, 181), "F12 sh-F1 or any key: close");
}

TEST_F(KeyHelp, GamepadColumn) {
  struct Case {
    const char* name;
    std::string settings;
    std::vector<std::pair<int, std::string>> rows;  // row: key text | description
    int takeoff_row;  // of "TAKE-OFF", -1 none
    bool absolute_throttle = false;
  };
  const Case cases[] = {
      {"a rebound button: the generated list", PAD_FIXTURE,
       {{0, "LX/LY|stick"},
        {1, "RX/RY|look"},
        {2, "RT  LT|throttle up / down"},
        {3, "R click|centre the view"},
        {4, "X|landing gear"},
        {7, "LT|fire the selected weapon"},
        {16, "Start|pause"}},
       18},
      {"no look axes, no throttle", "[gamepad]\nlook_x = none\nlook_y = none\nthrottle = off\n",
       {{0, "LX/LY|stick"}, {1, "R click|centre the view"}, {2, "X|landing gear"}, {14, "Start|pause"}}, 16},
      {"an inverted absolute throttle", "[gamepad]\nthrottle = absolute\nthrottle_invert = true\n",
       {{1, "RX/RY|look"}, {2, "RT-LT|throttle (inverted)"}}, 18, true},
      {"19 rows: no take-off", std::string(PAD_FIXTURE) + "chaff = misc1\ntime_x2 = paddle1\n",
       {{18, "Start|pause"}}, -1},
      {"at most 24 rows",
       std::string(PAD_FIXTURE) +
           "chaff = misc1\ntime_x2 = paddle1\njammer_e = paddle2\njammer_r = paddle3\nmap = paddle4\n"
           "view_side = touchpad\nview_track = guide\nend_mission = rt\n",
       {{23, "Start|pause"}}, -1},
  };
  for (const Case& c : cases) {
    bindings(c.settings, {}, c.absolute_throttle);
    const std::vector<KeyHelpText> l = keyhelp_layout();
    EXPECT_EQ(at(l, 168, 6), "GAMEPAD") << c.name;
    for (const auto& [row, text] : c.rows) {
      const int y = 13 + 7 * row;
      EXPECT_EQ(at(l, 168, y) + "|" + at(l, 208, y), text) << c.name << " row " << row;
    }
    int below = 0;
    for (const KeyHelpText& t : l) below += t.x >= 168 && t.y > 13 + 7 * 23 && t.y < 181;
    EXPECT_EQ(below, 0) << c.name;
    if (c.takeoff_row < 0) {
      for (const KeyHelpText& t : l) EXPECT_NE(t.text, "TAKE-OFF") << c.name;
    } else {
      EXPECT_EQ(at(l, 168, 13 + 7 * c.takeoff_row), "TAKE-OFF") << c.name;
      EXPECT_EQ(at(l, 168, 13 + 7 * (c.takeoff_row - 1)), "<none>") << c.name;
    }
  }
}

TEST_F(KeyHelp, ClosingPutsTheFrameBack) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  bindings("");
  BareSession s;
  GameContext* ctx = s.ctx.get();
  scene(&s.screen);
  const Screen before = s.screen;
  ctx->ticks = 5000;
  EXPECT_FALSE(keyhelp_show(ctx, 0x8500));  // F11
  EXPECT_FALSE(keyhelp_show(ctx, 'h'));
  game_key_push('a');  // the key that closes it
  game_key_push('b');
  EXPECT_TRUE(keyhelp_show(ctx, 0x8600));
  EXPECT_EQ(std::memcmp(&before, &s.screen, sizeof before), 0);
  EXPECT_EQ(game_keys.count, 1);  // 'a' was taken, 'b' waits
  EXPECT_EQ(ctx->ticks, 5000u);
  EXPECT_EQ(ctx->paused, 0);
  // Through the mods' key dispatch: key_help is on by default.
  game_key_push('a');
  EXPECT_TRUE(mods_key(ctx, 0x8600));
  EXPECT_EQ(std::memcmp(&before, &s.screen, sizeof before), 0);
}

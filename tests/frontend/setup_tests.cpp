// The setup screen by key script: moving, toggling, the shortcuts, locked
// mods, what Play writes into settings.ini, and a file that cannot be written;
// in a live window, a pointer resting over the list.
#include "frontend/setup.h"

#include <SDL.h>
#include <sys/stat.h>

#include "core/font.h"
#include "core/mods.h"
#include "core/platform.h"
#include "core/settings.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

class Setup : public FrontendTest {
 protected:
  void TearDown() override {
    mods_reset();
    settings_load_text("");
    FrontendTest::TearDown();
  }
  // A fresh run with this settings file and options; the screen's result.
  bool go(const std::string& ini, const std::vector<std::string>& args, const char* keys) {
    write_text(settings_path_, ini);
    settings_load(settings_path_.c_str(), false);
    mods_reset();
    std::vector<std::string> argv = {"zembrel"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> p;
    for (std::string& a : argv) p.push_back(a.data());
    for (int i = 1; i < int(p.size()); i++) mods_option(int(p.size()), p.data(), &i);
    return run(keys, [this] { return setup_screen(&screen_); });
  }
  std::string settings_path_ = config_.file("settings.ini");
};

constexpr const char* INI = "; mine\r\n[mods]\r\nwarp = on   ; keep\r\n\r\n[setup]\r\n";

TEST_F(Setup, WhatPlayWrites) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* keys;
    bool play;
    const char* after;  // null: the file as it was
  };
  // Rows: 0 Play, 1 .. 9 the mods (key_help, cinematic, save_text, ...,
  // warp), 10 show at startup, 11 original game, 12 default mods.
  const Case cases[] = {
      {"Play at once", {}, "Enter", true, nullptr},
      {"Esc quits", {}, "Down,Right,Esc", false, nullptr},
      {"Ctrl+C quits", {}, "Down,Right,\x03", false, nullptr},
      {"toggled twice", {}, "Down,Right,Left,Home,Enter", true, nullptr},
      {"Space turns cinematic on", {}, "Down,Down,Space,Home,Space", true,
       "; mine\r\n[mods]\r\nwarp = on   ; keep\r\ncinematic = on\r\n\r\n[setup]\r\n"},
      {"Up from Play is Default mods: warp off", {}, "Up,Enter,Home,Enter", true,
       "; mine\r\n[mods]\r\nwarp = off   ; keep\r\n\r\n[setup]\r\n"},
      {"Down from Default mods is Play", {}, "End,Down,Enter", true, nullptr},
      {"Original game: every mod off", {}, "Up,Up,Enter,Home,Enter", true,
       "; mine\r\n[mods]\r\nwarp = off   ; keep\r\nkey_help = off\r\n\r\n[setup]\r\n"},
      {"show at startup", {}, "Up,Up,Up,Right,Home,Enter", true,
       "; mine\r\n[mods]\r\nwarp = on   ; keep\r\n\r\n[setup]\r\nshow_at_startup = on\r\n"},
      {"Left and Right do not choose Play or the shortcuts", {}, "Left,Up,Right,Up,Left,Home,Enter", true, nullptr},
      {"a locked mod is not toggled", {"--no-mod", "warp"}, "Up,Up,Up,Up,Right,Enter,Home,Enter", true, nullptr},
      {"the shortcuts leave locked mods alone", {"--mod", "key_help", "--no-mod", "warp"}, "Up,Up,Enter,Home,Enter",
       true, nullptr},
      {"Original game, then the defaults again", {}, "Up,Up,Enter,Down,Enter,Home,Enter", true,
       "; mine\r\n[mods]\r\nwarp = off   ; keep\r\n\r\n[setup]\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(go(INI, c.args, c.keys), c.play) << c.name;
    EXPECT_EQ(read_text(settings_path_), c.after ? c.after : INI) << c.name;
  }
}

TEST_F(Setup, ASettingsFileThatCannotBeWritten) {
  // The replace goes through a temporary file beside the settings file: one
  // whose name leaves no room for it cannot be written.
  settings_path_ = config_.file(unsavable_name());
  testing::internal::CaptureStderr();
  // Play fails once and says so (the frame before the last key shows it);
  // a second Play plays.
  EXPECT_TRUE(go(INI, {}, "Down,Right,Home,Enter,Enter"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("settings: cannot write"), std::string::npos) << err;
  auto message_shown = [this] {
    for (int y = 159; y < 186; y++)
      for (int x = 16; x < 304; x++)
        if (pixel_row(y)[x] == 12) return true;
    return false;
  };
  EXPECT_TRUE(message_shown());
  // Any key clears the message; the failure stays reported.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(go(INI, {}, "Down,Right,Home,Enter,Up,Down,Enter"));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(message_shown());
  EXPECT_EQ(read_text(settings_path_), INI);
}

TEST_F(Setup, APointerRestingOverTheListLeavesTheKeysInCharge) {
  // A live run in a window of the dummy video driver: pushed events stand
  // for the player's mouse and keys. The pointer goes onto a row (and the
  // key after it lets the screen see it there), then rests while the keys
  // are pressed. A trailing Esc ends the screen (as a quit) when the keys
  // failed to reach Play.
  ASSERT_EQ(platform_init("test", 1, false), 0);
  auto push_key = [](SDL_Keycode sym) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = sym;
    SDL_PushEvent(&ev);
  };
  auto push_pointer = [](int row, bool click) {
    // Row i of the list stands at frame y 25 + 10 i; logical y = frame y x 6 / 5.
    SDL_Event ev{};
    ev.type = click ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEMOTION;
    const int x = 100, y = (28 + 10 * row) * 6 / 5;
    if (click) {
      ev.button.button = SDL_BUTTON_LEFT;
      ev.button.state = SDL_PRESSED;
      ev.button.x = x, ev.button.y = y;
    } else {
      ev.motion.x = x, ev.motion.y = y;
    }
    SDL_PushEvent(&ev);
  };
  struct Case {
    const char* name;
    int row;  // where the pointer goes
    bool click;
    std::vector<SDL_Keycode> keys;
    const char* after;  // null: the file as it was
  };
  const Case cases[] = {
      {"Up, Home, Enter", 5, false, {'x', SDLK_UP, SDLK_HOME, SDLK_RETURN}, nullptr},
      {"Up from the row under the pointer to Play", 1, false, {'x', SDLK_UP, SDLK_RETURN}, nullptr},
      {"Down from Default mods wraps to Play", 12, false, {'x', SDLK_DOWN, SDLK_RETURN}, nullptr},
      {"a click chooses its row (cinematic on)", 2, true, {'x', SDLK_HOME, SDLK_RETURN},
       "; mine\r\n[mods]\r\nwarp = on   ; keep\r\ncinematic = on\r\n\r\n[setup]\r\n"},
  };
  for (const Case& c : cases) {
    write_text(settings_path_, INI);
    settings_load(settings_path_.c_str(), false);
    mods_reset();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    push_pointer(c.row, c.click);
    for (SDL_Keycode k : c.keys) push_key(k);
    push_key(SDLK_ESCAPE);
    keys_script_init(&screen_, true, nullptr, nullptr);
    EXPECT_TRUE(setup_screen(&screen_)) << c.name;
    EXPECT_EQ(read_text(settings_path_), c.after ? c.after : INI) << c.name;
  }
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  keys_script_init(&screen_, false, nullptr, nullptr);
  platform_shutdown();
}

TEST_F(Setup, DescriptionsWrapAfterWholeWords) {
  font_select(&font_prop);
  const std::string long_word(120, 'm');
  struct Case {
    std::string text;
    int width;
    size_t chars;
    std::vector<std::string> lines;
  };
  const int w = font_text_width("aaa bbb");
  const Case cases[] = {
      {"aaa bbb ccc", w, 94, {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", w - 1, 94, {"aaa", "bbb", "ccc"}},
      {"aaa bbb ccc ddd eee", w - 1, 94, {"aaa", "bbb", "ccc"}},  // three lines at most
      {"aaa bbb ccc", 1000, 5, {"aaa", "bbb", "ccc"}},               // and 5 characters
      {"  aaa   bbb  ", w, 94, {"aaa bbb"}},
      {"", w, 94, {}},
      {"x " + long_word, 1000, 94, {"x", long_word.substr(0, 94), long_word.substr(94)}},
  };
  for (const Case& c : cases) EXPECT_EQ(setup_wrap(c.text.c_str(), c.width, c.chars, 3), c.lines) << c.text;
}

}  // namespace

/*
 * Tests the mod registry: nine fixed records, each switched on or off by settings, command-line
 * options and implications, the strongest source winning. The helpers load settings, reset mods
 * and bindings, feed options the way a command line does and capture what mods_init prints.
 * TestHooks swaps recording hooks into every record so that the order and stopping rules of the
 * dispatchers show up in g_calls, and puts the real hooks back when it goes out of scope. Other
 * tests check the bindings of mods that are on, the mission providers custom_missions installs,
 * the written [mods] section and the two display mods.
 */
#include "core/mods.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bind.h"
#include "core/settings.h"
#include "gameimage/mission.h"
#include "render/display.h"

namespace {

// Indexes of the nine records in table order; TheNineRecords checks them against the names
// mods_get returns.
enum Mod { KEY_HELP, CINEMATIC, SAVE_TEXT, ROSTER_FIRST, ABSOLUTE_THROTTLE, COUCH, MODERN, CUSTOM, WARP };

// Feeds options to mods_option as the command line would; returns stderr.
std::string options(std::vector<std::string> args) {
  // A program name goes first so the loop starts at index 1, as with a real argv.
  args.insert(args.begin(), "zembrel");
  std::vector<char*> argv;
  // data() of each string gives the mutable char* that argv needs; args is a copy, so the strings
  // outlive the loop.
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  // mods_option takes the index by pointer and leaves it on the last argument it used, so i++ then
  // moves past an option's value; every argument here must be accepted.
  for (int i = 1; i < int(argv.size()); i++) EXPECT_TRUE(mods_option(int(argv.size()), argv.data(), &i)) << argv[i];
  return testing::internal::GetCapturedStderr();
}

// A fresh run: settings text, then the options; returns mods_init's messages.
std::string start(const char* settings, std::vector<std::string> args = {}) {
  settings_load_text(settings);
  mods_reset();
  bind_reset();
  // Option parsing must print nothing; any message a test expects comes from mods_init, captured
  // on its own.
  EXPECT_EQ(options(args), "");
  testing::internal::CaptureStderr();
  mods_init();
  return testing::internal::GetCapturedStderr();
}

// Runs a writer against an in-memory FILE and returns its text; fclose flushes the stream and
// settles buf and len, which are read only after it, and the buffer is then freed as
// open_memstream requires.
std::string memstream_text(void (*write)(FILE*)) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  write(f);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

// Hooks that record the order they ran in.
std::string g_calls;
// The answer key_hook gives for each record; TestHooks clears them all.
bool g_consume[MODS_COUNT];

// N is the record index, so each entry in g_calls shows which record's hook ran and with which key
// code.
template <int N>
bool key_hook(GameContext*, KeyCode key) {
  g_calls += std::to_string(N) + ":" + std::to_string(key) + " ";
  return g_consume[N];
}
template <int N>
void start_hook() {
  g_calls += "start" + std::to_string(N) + " ";
}
template <int N>
void overlay_hook(GameContext*) {
  g_calls += "overlay" + std::to_string(N) + " ";
}
template <int N>
bool hold_hook(int id) {
  g_calls += "hold" + std::to_string(N) + " ";
  // True only when asked about its own index, which shows where mods_hold_fire stops asking.
  return id == N;
}
template <int N>
const char* title_hook() {
  // Warp's title hook gives null, which keeps warp out of the menu entries.
  return N == WARP ? nullptr : "page";
}
int page_hook(MissionChoice*) { return 7; }
bool stream_hook(const char* name, Bytes* out) {
  *out = Bytes{1, 2, 3};
  return std::string(name) == "*CM1";
}
// Any non-null address serves here, since the tests only compare the result with null.
const MissionLogicOps* logic_hook(const char*) { return reinterpret_cast<const MissionLogicOps*>(&g_calls); }

// Swaps test hooks into every record for the life of the object.
struct TestHooks {
  // The records' own hooks, put back by the destructor.
  ModHooks saved[MODS_COUNT];
  TestHooks() {
    g_calls.clear();
    for (bool& c : g_consume) c = false;
    // Records left zeroed get no hooks at all, so only the mods set below can appear in g_calls.
    ModHooks h[MODS_COUNT] = {};
    // Positional fields: start, key, two left null, title, page, stream, logic, overlay, hold, as
    // the hooks placed in them show.
    h[KEY_HELP] = {start_hook<0>, key_hook<0>, nullptr, nullptr, title_hook<0>, page_hook, nullptr, nullptr,
                   overlay_hook<0>, hold_hook<0>};
    h[CINEMATIC].on_key = key_hook<1>;
    h[SAVE_TEXT].on_start = start_hook<2>;
    h[ROSTER_FIRST].on_start = start_hook<3>;
    h[MODERN] = {start_hook<6>, key_hook<6>, nullptr, nullptr, nullptr, nullptr, stream_hook, logic_hook, nullptr,
                 nullptr};
    h[CUSTOM] = {nullptr,       key_hook<7>, nullptr,     nullptr,         title_hook<7>,
                 page_hook,     stream_hook, logic_hook,  overlay_hook<7>, hold_hook<7>};
    h[WARP] = {nullptr, key_hook<8>, nullptr, nullptr, title_hook<8>, nullptr, nullptr, nullptr, overlay_hook<8>,
               hold_hook<8>};
    // mods_swap_hooks returns the hooks it replaced, which are kept for the destructor.
    for (int i = 0; i < MODS_COUNT; i++) saved[i] = mods_swap_hooks(i, h[i]);
  }
  ~TestHooks() {
    for (int i = 0; i < MODS_COUNT; i++) mods_swap_hooks(i, saved[i]);
    // Reset after the hooks are back, so the next test starts from default states with the real
    // hooks.
    mods_reset();
    bind_reset();
  }
};

TEST(Mods, TheNineRecords) {
  EXPECT_EQ(mods_count(), 9);
  const char* names[] = {"key_help",         "cinematic",        "save_text",      "roster_first", "absolute_throttle",
                         "couch_fullscreen", "modern_display", "custom_missions", "warp"};
  for (int i = 0; i < 9; i++) {
    ASSERT_NE(mods_get(i), nullptr);
    EXPECT_STREQ(mods_get(i)->name, names[i]);
    EXPECT_EQ(mods_find(names[i]), i);
  }
  EXPECT_EQ(mods_get(9), nullptr);
  EXPECT_EQ(mods_get(-1), nullptr);
  // mods_find matches a whole name in any case, so "WARP" is found while "war" and null give -1.
  EXPECT_EQ(mods_find("WARP"), WARP);
  EXPECT_EQ(mods_find("war"), -1);
  EXPECT_EQ(mods_find(nullptr), -1);
  mods_reset();
  // mods_imply returns the index it switched, or -1 for an unknown name, and marks that mod
  // locked; warp, never implied, is not.
  EXPECT_EQ(mods_imply("nonesuch", true), -1);
  EXPECT_EQ(mods_imply("Custom_Missions", true), CUSTOM);
  EXPECT_TRUE(mods_locked(CUSTOM));
  EXPECT_FALSE(mods_locked(WARP));
  mods_reset();
}

TEST(Mods, ResolvesStrongestFirst) {
  struct Case {
    const char* settings;
    std::vector<std::string> args;
    const char* implied;  // a mod implied on by another option, or null
    int mod;
    bool on;
  };
  // From weakest: the record's default, the old [save] text_copy, a [mods] value, then --original,
  // which turns every mod off, then --mod and --no-mod in the order given. A value that is no
  // boolean leaves the default. An implied mod is on even under --original, but --no-mod beats it.
  const Case cases[] = {
      {"", {}, nullptr, KEY_HELP, true},
      {"", {}, nullptr, WARP, false},
      {"[mods]\nkey_help = off\n", {}, nullptr, KEY_HELP, false},
      {"[mods]\nkey_help = maybe\n", {}, nullptr, KEY_HELP, true},
      {"[mods]\nwarp = maybe\n", {}, nullptr, WARP, false},
      {"[mods]\nWARP = yes\n", {}, nullptr, WARP, true},
      {"", {"--original", "--mod", "warp"}, nullptr, WARP, true},
      {"", {"--original", "--mod", "warp"}, nullptr, KEY_HELP, false},
      {"[mods]\nwarp = on\n", {"--original"}, nullptr, WARP, false},
      {"[mods]\nwarp = on\n", {"--no-mod", "warp"}, nullptr, WARP, false},
      {"[mods]\nwarp = off\n", {"--no-mod", "warp", "--mod", "warp"}, nullptr, WARP, true},
      {"", {"--original"}, "custom_missions", CUSTOM, true},
      {"", {"--no-mod", "custom_missions"}, "custom_missions", CUSTOM, false},
      {"[save]\ntext_copy = true\n", {}, nullptr, SAVE_TEXT, true},
      {"[save]\ntext_copy = true\n[mods]\nsave_text = off\n", {}, nullptr, SAVE_TEXT, false},
      {"[save]\ntext_copy = junk\n", {}, nullptr, SAVE_TEXT, false},
      {"[save]\ntext_copy = true\n", {"--original"}, nullptr, SAVE_TEXT, false},
  };
  for (const Case& c : cases) {
    settings_load_text(c.settings);
    mods_reset();
    options(c.args);
    if (c.implied) mods_imply(c.implied, true);
    EXPECT_EQ(mods_state(c.mod), c.on) << c.settings << " mod " << c.mod;
  }
  // --no-roster wins over the settings.
  settings_load_text("[mods]\nroster_first = on\n");
  mods_reset();
  // An implication of off turns the mod off over the [mods] value and marks it locked.
  mods_imply("roster_first", false);
  EXPECT_FALSE(mods_state(ROSTER_FIRST));
  EXPECT_TRUE(mods_locked(ROSTER_FIRST));
  mods_reset();
}

TEST(Mods, InitReportsOldAndUnknownSettings) {
  // The old setting still switches the mod on, with a message naming the new one; with save_text
  // given in [mods] nothing is printed.
  EXPECT_EQ(start("[save]\ntext_copy = true\n"),
            "settings: [save] text_copy = true is now the save_text mod: switched on (use [mods] save_text = on)\n");
  EXPECT_TRUE(mods_is_on(mods_get(SAVE_TEXT)));
  EXPECT_EQ(start("[save]\ntext_copy = true\n[mods]\nsave_text = off\n"), "");
  EXPECT_FALSE(mods_is_on(mods_get(SAVE_TEXT)));
  // Unknown names are reported in file order, one line each, while known names in any case still
  // apply.
  EXPECT_EQ(start("[mods]\nturbo = on\nwarp = on\nKEY_HELP = off\nnitro = 1\n"),
            "settings: [mods] unknown mod 'turbo' (--list-mods lists them)\n"
            "settings: [mods] unknown mod 'nitro' (--list-mods lists them)\n");
  EXPECT_TRUE(mods_is_on(mods_get(WARP)));
  EXPECT_FALSE(mods_is_on(mods_get(KEY_HELP)));
  // A record not from the table counts as off, and so does null.
  static const ModRecord stranger = {};
  EXPECT_FALSE(mods_is_on(&stranger));
  EXPECT_FALSE(mods_is_on(nullptr));
  mods_reset();
}

TEST(Mods, OptionMessagesDoNotStopTheRun) {
  mods_reset();
  // --mod without a value and --no-mod with an unknown name each print a message, yet the options
  // after them are still read, as the later Warp shows.
  EXPECT_EQ(options({"--mod"}), "--mod: which mod? (--list-mods)\n");
  EXPECT_EQ(options({"--no-mod", "turbo", "--mod", "Warp"}), "--no-mod turbo: no such mod (--list-mods lists them)\n");
  EXPECT_TRUE(mods_state(WARP));

  std::string a0 = "zembrel", a1 = "--mods", a2 = "--mod", a3 = "warp";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
  int i = 1;
  // An option mods_option doesn't know returns false and leaves the index where it was.
  EXPECT_FALSE(mods_option(4, argv, &i));
  EXPECT_EQ(i, 1);
  i = 2;
  EXPECT_TRUE(mods_option(4, argv, &i));
  EXPECT_EQ(i, 3) << "the index stands on the consumed value";
  mods_reset();
}

TEST(Mods, InitRegistersTheActionsOfTheModsThatAreOn) {
  start("[mods]\nwarp = on\ncinematic = on\n[keyboard]\nwarp = Shift+j\n");
  // 66 actions, the last three from mods in table order: key_help's help, on by default, then
  // cinematic's and warp's.
  ASSERT_EQ(bind_action_count(), 66);
  EXPECT_STREQ(bind_action_name(63), "help");
  EXPECT_STREQ(bind_action_name(64), "view_cinematic");
  EXPECT_STREQ(bind_action_name(65), "warp");
  EXPECT_EQ(bind_translate_key(0x141, 1, 0x4102), 0x4102);
  EXPECT_EQ(bind_translate_key('j', 1, 'J'), 'j') << "rebound: the action's first code";
  EXPECT_EQ(bind_translate_key('j', 0, 'j'), 0);
  mods_reset();
  bind_reset();
}

TEST(Mods, StartHooksRunInTableOrderForModsThatAreOn) {
  TestHooks hooks;
  start("[mods]\nroster_first = on\nsave_text = on\nmodern_display = on\n");
  // Hooks for key_help (on by default), save_text, roster_first and modern_display run in record
  // order, not the order the settings name them.
  EXPECT_EQ(g_calls, "start0 start2 start3 start6 ");
  g_calls.clear();
  // --original turns key_help off too, so only roster_first's hook runs.
  start("", {"--original", "--mod", "roster_first"});
  EXPECT_EQ(g_calls, "start3 ");
}

TEST(Mods, KeyDispatchStopsAtTheFirstModThatTakesTheKey) {
  TestHooks hooks;
  start("[mods]\ncinematic = on\nmodern_display = on\nwarp = on\n");
  g_calls.clear();
  // No hook takes 'x' (code 120), so each mod that is on sees it in turn and mods_key returns
  // false.
  EXPECT_FALSE(mods_key(nullptr, 'x'));
  EXPECT_EQ(g_calls, "0:120 1:120 6:120 8:120 ") << "custom_missions is off";
  g_calls.clear();
  g_consume[MODERN] = true;
  g_consume[WARP] = true;
  // Once modern_display takes the key, warp's hook is never called, though it would also take it.
  EXPECT_TRUE(mods_key(nullptr, 0x8500));
  EXPECT_EQ(g_calls, "0:34048 1:34048 6:34048 ");
}

TEST(Mods, OverlayHoldFireAndMenuPages) {
  TestHooks hooks;
  start("[mods]\ncustom_missions = on\nwarp = on\n");
  g_calls.clear();
  mods_frame_overlay(nullptr);
  // Overlay hooks run for key_help, custom_missions and warp, the mods that are on and have one,
  // in record order.
  EXPECT_EQ(g_calls, "overlay0 overlay7 overlay8 ");
  g_calls.clear();
  // key_help's hook is asked first and declines; custom_missions' hook accepts its own index and
  // the asking stops, so warp's is never asked.
  EXPECT_TRUE(mods_hold_fire(CUSTOM));
  EXPECT_EQ(g_calls, "hold0 hold7 ");
  EXPECT_FALSE(mods_hold_fire(99));

  const char* titles[4];
  const ModRecord* records[4];
  // Only mods that are on and whose title hook gives a title are listed, in record order, and the
  // limit cuts the list.
  EXPECT_EQ(mods_menu_entries(titles, records, 4), 2) << "warp's title hook gives none";
  EXPECT_EQ(records[0], mods_get(KEY_HELP));
  EXPECT_EQ(records[1], mods_get(CUSTOM));
  EXPECT_STREQ(titles[1], "page");
  EXPECT_EQ(mods_menu_entries(titles, records, 1), 1);
  // The record's page hook supplies the result, 7 here; a record without one, or null, gives 0.
  EXPECT_EQ(mods_menu_page(records[0], nullptr), 7);
  EXPECT_EQ(mods_menu_page(mods_get(WARP), nullptr), 0);
  EXPECT_EQ(mods_menu_page(nullptr, nullptr), 0);
}

TEST(Mods, MissionProvidersAskOnlyCustomMissions) {
  TestHooks hooks;
  Bytes out;
  start("[mods]\nmodern_display = on\n");
  // Only custom_missions' providers are asked, so modern_display's stream hook, though set, does
  // not answer.
  EXPECT_FALSE(mods_mission_stream("*CM1", &out)) << "modern_display's hook is never asked";
  EXPECT_EQ(mods_mission_hooks("*CM1"), nullptr);
  start("[mods]\ncustom_missions = on\n");
  EXPECT_TRUE(mods_mission_stream("*CM1", &out));
  EXPECT_EQ(out, (Bytes{1, 2, 3}));
  // The stream hook answers true only for "*CM1".
  EXPECT_FALSE(mods_mission_stream("m1", &out));
  EXPECT_NE(mods_mission_hooks("*CM1"), nullptr);
}

TEST(Mods, CustomMissionsInstallTheLoadersProviders) {
  mission_stream_provider = nullptr;
  mission_logic_provider = nullptr;
  // The loader's provider pointers are global; they are set only when custom_missions is on, and
  // cleared by hand around the test.
  start("[mods]\nwarp = on\n");
  EXPECT_EQ(mission_stream_provider, nullptr);
  EXPECT_EQ(mission_logic_provider, nullptr);
  start("[mods]\ncustom_missions = on\n");
  EXPECT_EQ(mission_stream_provider, &mods_mission_stream);
  EXPECT_EQ(mission_logic_provider, &mods_mission_hooks);
  mission_stream_provider = nullptr;
  mission_logic_provider = nullptr;
  mods_reset();
}

TEST(Mods, WritesTheModsSection) {
  std::string text = memstream_text(mods_write_settings);
  const char* head =
      "[mods]\n"
      "; changes the original game doesn't have, each one on or off. With all\n"
      "; of them off the game is the 1990 original. A mod's keys go in [keyboard] / [gamepad] /\n"
      "; [joystick] like any other action while it is on.\n"
      "; F12 key help (interface): F12 in flight: the keys and buttons, with their current bindings, over the "
      "paused game\n"
      ";   action help = F12 (this key help)\n"
      "key_help = on\n"
      "; Cinematic fly-by view (view): Shift+F7: a camera on landmarks ahead follows the plane as it flies past\n"
      ";   action view_cinematic = Shift+F7 (cinematic fly-by)\n"
      "cinematic = off\n"
      "; Readable save copy (interface): every save also writes zr44.cfg.txt, the pilot roster as text, next to "
      "zr44.cfg\n"
      "save_text = off\n";
  // The section begins with the header, its comment lines, and then each record's description,
  // action lines and default state.
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  const char* tail =
      "; Warp to waypoint (gameplay): J: autopilot to 1 km short of the current waypoint, the world running for the "
      "time it takes (threats stop it)\n"
      ";   action warp = J (warp: autopilot to 1 km short of the current waypoint)\n"
      "warp = off\n";
  ASSERT_GT(text.size(), std::strlen(tail));
  EXPECT_EQ(text.substr(text.size() - std::strlen(tail)), tail);
  // Written by the defaults, not the current states.
  start("[mods]\nwarp = on\n");
  EXPECT_EQ(memstream_text(mods_write_settings), text);
  mods_reset();
}

// The small mods of the display: modern_display enables it and takes F11 in
// flight; couch_fullscreen makes full screen the default on couch systems.
TEST(Mods, ModernDisplayStartsTheDisplayAndTakesF11) {
  // Each pass resets the display, so one state cannot carry into the other.
  for (bool on : {true, false}) {
    display_reset();
    start(on ? "[mods]\nmodern_display = on\n" : "[mods]\nmodern_display = off\n");
    display_settings_finish();
    EXPECT_EQ(display_active(), on);
    EXPECT_FALSE(mods_key(nullptr, 'x'));
    // F11 switches the display and is taken only while the mod is on; with the mod off the display
    // never started, so both reads of display_active give false.
    EXPECT_EQ(mods_key(nullptr, 0x8500), on) << "F11 reaches the other handlers while the mod is off";
    EXPECT_FALSE(display_active()) << "switched to the classic display";
    EXPECT_EQ(mods_key(nullptr, 0x8500), on);
    EXPECT_EQ(display_active(), on);
  }
  // Settings that change nothing: F11 is still taken, and nothing switches.
  display_reset();
  // display_option is driven by hand over one argv, advancing the index past each value it takes;
  // argv[0] stays null because the loop starts at 1.
  std::string no_interp = "--no-interp", res = "--res", one = "1", view = "--view-dist", dist = "1";
  char* argv[] = {nullptr, no_interp.data(), res.data(), one.data(), view.data(), dist.data()};
  for (int i = 1; i < 6; i++) display_option(6, argv, &i);
  start("[mods]\nmodern_display = on\n");
  display_settings_finish();
  EXPECT_TRUE(mods_key(nullptr, 0x8500));
  EXPECT_FALSE(display_active());
  display_reset();
  mods_reset();
}

TEST(Mods, CouchFullScreenFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* value;
    bool fullscreen;
  };
  const char* const VARS[] = {"LANTHORP_MODE", "SteamGamepadUI", "GAMESCOPE_WAYLAND_DISPLAY"};
  // Full screen follows only an exact value: bigpicture for the first variable, 1 and not "1 " or
  // 0 for the second, or the mere presence of the third even when empty, and only while the mod is
  // on.
  const Case cases[] = {{nullptr, nullptr, false},          {"LANTHORP_MODE", "bigpicture", true},
                        {"LANTHORP_MODE", "desktop", false}, {"SteamGamepadUI", "1", true},
                        {"SteamGamepadUI", "0", false},      {"SteamGamepadUI", "1 ", false},
                        {"GAMESCOPE_WAYLAND_DISPLAY", "", true}};
  for (bool on : {true, false}) {
    for (const Case& c : cases) {
      // Every variable is cleared before each case, so one case's setting cannot reach the next.
      for (const char* v : VARS) unsetenv(v);
      if (c.name) setenv(c.name, c.value, 1);
      display_reset();
      start(on ? "[mods]\ncouch_fullscreen = on\n" : "");
      display_settings_finish();
      EXPECT_EQ(display_fullscreen(), on && c.fullscreen) << (c.name ? c.name : "none") << "=" << (c.value ? c.value : "")
                                                          << (on ? " on" : " off");
    }
  }
  // Cleared at the end, so the environment is left as the tests found it.
  for (const char* v : VARS) unsetenv(v);
  display_reset();
  mods_reset();
}

}  // namespace

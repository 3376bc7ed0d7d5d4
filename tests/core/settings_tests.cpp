/*
 * Tests the settings store and its file on disk: the exact defaults text, and loading, which
 * writes the defaults when the file is missing and refuses paths it cannot read. It also covers
 * where a run looks for the file, and settings_save_value, which edits one value while keeping
 * every other byte of the file. Load, save and the extra writer share global state, so tests reset
 * what they rely on. A save writes only to the path the last load recorded. The helpers capture
 * stderr around settings_load and chain write, load and save on one temporary file.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The defaults file without the [mods] hook; update it on purpose when the
// defaults change.
const char* const DEFAULTS_GOLDEN =
    "; Zembrel settings (port addition; the original game has none of these).\n"
    "; Lines starting with ';' or '#' are comments. A missing key means its default, so you\n"
    "; can delete anything you do not change. Delete the file to get these defaults back.\n"
    "\n"
    "[video]\n"
    "; display options (renderer). Nothing here yet.\n"
    "\n"
    "[keyboard]\n"
    "; In-flight keys: action = key, key, ... (an empty value unbinds the action). The menus,\n"
    "; the front end, pause and prompts keep their own keys. Key names: a single character\n"
    "; (letters a-z, digits, ` ' / and so on: the unshifted key), Space Enter Esc Backspace Tab\n"
    "; Comma Period Slash Minus Equals Backquote Apostrophe Semicolon, F1..F12, Up Down Left\n"
    "; Right Home End PgUp PgDn Ins Del Kp5 KpMinus KpPlus (Kp1..Kp9, Kp0, KpPeriod are the\n"
    "; same keys as the cursor block, as on the PC), with Shift+ and/or Ctrl+ in front (Ctrl+Up). A key that no binding\n"
    "; names keeps its plain meaning unless that action has been rebound.\n"
    "stick_forward        = Up                             ; stick forward (nose down); with a pad/stick: look up\n"
    "stick_back           = Down                           ; stick back (nose up); with a pad/stick: look down\n"
    "stick_left           = Left                           ; stick left (roll left)\n"
    "stick_right          = Right                          ; stick right (roll right)\n"
    "stick_forward_left   = Home                           ; stick forward + left\n"
    "stick_forward_right  = PgUp                           ; stick forward + right\n"
    "stick_back_left      = End                            ; stick back + left\n"
    "stick_back_right     = PgDn                           ; stick back + right\n"
    "stick_centre         = Kp5, Slash                     ; centre the stick (with a pad/stick: centre the view)\n"
    "look_up              = Ctrl+Up                        ; look up\n"
    "look_down            = Ctrl+Down                      ; look down\n"
    "look_left            = Ctrl+Left                      ; look left\n"
    "look_right           = Ctrl+Right                     ; look right\n"
    "look_centre          = Ctrl+Kp5                       ; centre the view\n"
    "throttle_0           = 1                              ; throttle 0 %\n"
    "throttle_15          = 2                              ; throttle 15 %\n"
    "throttle_30          = 3                              ; throttle 30 %\n"
    "throttle_45          = 4                              ; throttle 45 %\n"
    "throttle_100         = 5                              ; throttle 100 %\n"
    "throttle_up          = 6                              ; throttle +5 %\n"
    "throttle_down        = `                              ; throttle -5 %\n"
    "gear                 = g, Shift+g                     ; landing gear\n"
    "brakes               = b, Shift+b                     ; wheel brakes\n"
    "airbrake             = v, Shift+v                     ; airbrake\n"
    "fire                 = Space                          ; fire the selected weapon\n"
    "weapon_prev          = q, Shift+q                     ; previous weapon\n"
    "weapon_next          = w, Shift+w                     ; next weapon\n"
    "target_next          = Enter, a                       ; next target\n"
    "target_prev          = s, '                           ; previous target\n"
    "flare                = d, Shift+d                     ; drop a flare\n"
    "chaff                = f, Shift+f                     ; drop chaff\n"
    "jammer_e             = e, Shift+e                     ; jammer (E)\n"
    "jammer_r             = r, Shift+r                     ; jammer (R)\n"
    "waypoint_next        = z                              ; next waypoint\n"
    "waypoint_prev        = Shift+z                        ; previous waypoint\n"
    "time_x2              = t, Shift+t                     ; time x2 on/off\n"
    "view_cockpit         = F1                             ; cockpit view\n"
    "view_reverse         = F2                             ; reverse view\n"
    "map                  = F3                             ; campaign map\n"
    "view_side            = F4                             ; side view\n"
    "view_side2           = Shift+F4                       ; other side view\n"
    "view_chase           = F5                             ; chase view\n"
    "view_front           = Shift+F5                       ; front view\n"
    "view_track           = F6                             ; tracking view\n"
    "view_orbit           = Shift+F6                       ; orbit view\n"
    "view_to_target       = F7                             ; player to target view\n"
    "view_from_target     = F8                             ; target to player view\n"
    "view_overhead        = F9                             ; overhead view\n"
    "view_overhead_lower  = Shift+F9                       ; overhead view, lower\n"
    "view_target          = F10                            ; target cockpit view\n"
    "zoom_in              = Equals, Shift+Equals, KpPlus   ; zoom in\n"
    "zoom_out             = Minus, Shift+Minus, KpMinus    ; zoom out\n"
    "panel                = Backspace                      ; instrument panel on/off\n"
    "hud_colour_next      = h                              ; next HUD colour\n"
    "hud_colour_prev      = Shift+h                        ; previous HUD colour\n"
    "rwr_range_up         = Comma                          ; RWR scope range +\n"
    "rwr_range_down       = Period                         ; RWR scope range -\n"
    "menu                 = Esc                            ; menu bar\n"
    "pause                = Ctrl+p                         ; pause\n"
    "end_mission          = Ctrl+q                         ; end the mission\n"
    "eject                = Shift+c                        ; eject\n"
    "rearm                = Ctrl+r                         ; rearm (the mission scores nothing)\n"
    "quit                 = Ctrl+c                         ; quit to DOS (asks first)\n"
    "\n"
    "[gamepad]\n"
    "; In-flight buttons (the menus always use d-pad/stick = arrows, A/Start = Enter, B/Back = Esc,\n"
    "; LB/RB = PgUp/PgDn, Y/X = y/n). Buttons (Xbox names, by position): a b x y lb rb back start\n"
    "; guide ls rs (stick clicks) dpup dpdown dpleft dpright misc1 paddle1..4 touchpad, and lt rt\n"
    "; (a trigger pressed past half way). Actions not listed here have no button.\n"
    "look_centre          = rs\n"
    "gear                 = x\n"
    "brakes               = y\n"
    "airbrake             = dpleft\n"
    "fire                 = a\n"
    "weapon_prev          = lb\n"
    "weapon_next          = rb\n"
    "target_next          = b\n"
    "flare                = ls\n"
    "waypoint_next        = dpright\n"
    "view_cockpit         = dpup\n"
    "view_chase           = dpdown\n"
    "menu                 = back\n"
    "pause                = start\n"
    "; Axes: leftx lefty rightx righty lt rt, triggers (RT minus LT), none.\n"
    "stick_x = leftx\n"
    "stick_y = lefty\n"
    "invert_x = false\n"
    "invert_y = false              ; false: pull back (stick down) = nose up\n"
    "deadzone = 6000               ; radial dead zone, of 32767\n"
    "curve = 1.0                   ; response exponent: 1 linear, 2 = finer near the centre\n"
    "sensitivity = 1.0             ; output scale (above 1 reaches full stick before full travel)\n"
    "look_x = rightx               ; view panning (none: off)\n"
    "look_y = righty\n"
    "invert_look_x = false\n"
    "invert_look_y = false\n"
    "look_deadzone = 8000\n"
    "; throttle: step = held triggers step it like the 6 and ` keys (RT up, LT down);\n"
    ";   absolute = throttle_axis sets it (0..100 % in the 5 % steps the keys make), applied when\n"
    ";   the axis moves, so the keys still work (needs the absolute_throttle mod, [mods]; without\n"
    ";   it absolute means step); off = no throttle on the pad.\n"
    ";   throttle_axis for absolute: rt (released 0 %), lt, triggers (RT-LT: both released = 50 %),\n"
    ";   or a stick axis (pushed forward = 100 %); throttle_invert flips it.\n"
    "throttle = step\n"
    "throttle_axis = triggers\n"
    "throttle_invert = false\n"
    "throttle_step_ms = 100        ; step mode: one 5 % step per this many ms\n"
    "trigger_threshold = 8000      ; step mode: trigger travel (of 32767) that counts as held\n"
    "\n"
    "[joystick]\n"
    "; A plain joystick / flight stick (used when no gamepad is connected). Buttons joy0, joy1, ...\n"
    "gear                 = joy2\n"
    "brakes               = joy3\n"
    "airbrake             = joy6\n"
    "fire                 = joy0\n"
    "weapon_prev          = joy4\n"
    "weapon_next          = joy5\n"
    "target_next          = joy1\n"
    "waypoint_next        = joy7\n"
    "stick_x = 0                   ; axis numbers\n"
    "stick_y = 1\n"
    "invert_x = false\n"
    "invert_y = false\n"
    "deadzone = 1500\n"
    "curve = 1.0\n"
    "sensitivity = 1.0\n"
    "; throttle lever: step = the throttle steps 5 % at a time towards the lever; absolute = the\n"
    "; lever sets it at once (in the keys' 5 % steps, when the lever moves; needs the\n"
    "; absolute_throttle mod, [mods]); off = no lever.\n"
    "; throttle_axis: auto (axis 2, or 3 with 4+ axes, i.e. after a twist rudder) or a number;\n"
    "; lever forward = 100 % unless throttle_invert.\n"
    "throttle = step\n"
    "throttle_axis = auto\n"
    "throttle_invert = false\n"
    "throttle_step_ms = 100\n"
    "; The original has no rudder: there is no rudder/yaw axis to bind.\n"
    "\n"
    "[mouse]\n"
    "; flying with the mouse (Esc menu, CONTROL: Mouse or Hi Res Mouse, as in the original).\n"
    "; sensitivity: below 1 for a fast modern mouse\n"
    "sensitivity = 1.0\n"
    "\n"
    "[sound]\n"
    "; classic Windows build (Windows 98 / XP) only: real sound hardware for the AdLib and PC speaker\n"
    "; choices of the game. auto = Windows 98 / ME: a real OPL2 / OPL3 at port 0x388 when one answers,\n"
    "; the PC speaker emulated; on = also the real PC speaker, and on Windows 2000 / XP both through\n"
    "; inpout32.dll next to the program; off = always the emulation\n"
    "hardware = auto\n"
    "\n"
    "[setup]\n"
    "; on: the setup screen (choose the mods) at every start; off: only with --setup\n"
    "show_at_startup = off\n";

// open_memstream gives a FILE that grows a malloc'd buffer. buf and len are final only after
// fclose, and the buffer must then be released with free.
std::string defaults_via_file() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  settings_write_defaults(f);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

// Loads a settings file and returns what settings_load printed.
std::string load(const std::string& path, bool windowed = false) {
  // settings_load reports on stderr, so capturing it lets tests compare the exact messages. An
  // empty path becomes nullptr, meaning no file was named.
  testing::internal::CaptureStderr();
  settings_load(path.empty() ? nullptr : path.c_str(), windowed);
  return testing::internal::GetCapturedStderr();
}

// Writes text as the settings file, loads it, saves one value and returns the
// file afterwards; `ok` gets the save's result.
std::string save_into(const TempDir& dir, const std::string& text, const char* section,
                      const char* key, const char* value, bool* ok = nullptr) {
  // Every call uses settings.ini in the given folder, so cases that share a TempDir overwrite each
  // other's file.
  std::string path = dir.file("settings.ini");
  write_text(path, text);
  load(path);
  // The save goes to the path recorded by the load just before it.
  bool r = settings_save_value(section, key, value);
  if (ok) *ok = r;
  return read_text(path);
}

TEST(Settings, DefaultsTextIsExact) {
  // The extra writer is global and another test may have set one, so it is cleared before
  // comparing.
  settings_set_extra_writer(nullptr);
  EXPECT_EQ(defaults_via_file(), DEFAULTS_GOLDEN);
}

TEST(Settings, DefaultsEndWithTheExtraSection) {
  settings_set_extra_writer([](FILE* f) { std::fputs("[mods]\nx = on\n", f); });
  // The hook's output follows the defaults after one blank line.
  EXPECT_EQ(defaults_via_file(), std::string(DEFAULTS_GOLDEN) + "\n[mods]\nx = on\n");
  // Cleared again so later tests get the plain defaults.
  settings_set_extra_writer(nullptr);
}

TEST(Settings, MissingFileGetsTheDefaults) {
  settings_set_extra_writer(nullptr);
  TempDir dir;
  // Neither folder exists yet, so the load must create both before writing the defaults.
  std::string path = dir.file("new/folder/settings.ini");
  std::string err = load(path);  // also in a headless run when the file is named
  EXPECT_EQ(err, "settings: wrote the defaults to " + path + "\n");
  EXPECT_EQ(read_text(path), DEFAULTS_GOLDEN);
  EXPECT_TRUE(no_temp_file_beside(path));
  EXPECT_EQ(settings_path(), path);
  // The fallbacks 0 and true differ from the defaults, so these results prove the store was filled
  // from the file just written.
  EXPECT_DOUBLE_EQ(settings_double("mouse", "sensitivity", 0), 1.0);
  EXPECT_FALSE(settings_bool("setup", "show_at_startup", true));
  EXPECT_STREQ(settings_string("sound", "hardware", ""), "auto");
}

TEST(Settings, ExistingFileIsReadAndLeftAlone) {
  TempDir dir;
  std::string path = dir.file("settings.ini");
  // Section names match whatever their case, and the second fire line overrides the first.
  write_text(path, "[mouse]\nsensitivity = 0.25\n[Keyboard]\nfire = a\nfire = b\n");
  // An existing file gives no message and is not rewritten.
  EXPECT_EQ(load(path), "");
  EXPECT_EQ(read_text(path), "[mouse]\nsensitivity = 0.25\n[Keyboard]\nfire = a\nfire = b\n");
  EXPECT_DOUBLE_EQ(settings_double("mouse", "sensitivity", 1.0), 0.25);
  EXPECT_STREQ(settings_string("keyboard", "fire", ""), "b");
  EXPECT_EQ(settings_int("mouse", "absent", 7), 7);
}

TEST(Settings, UnreadableFileIsNeverOverwritten) {
  TempDir dir;
  // A folder where the file should be, and a path through a plain file.
  fs::create_directory(dir.file("settings.ini"));
  write_text(dir.file("plain"), "x");
  for (const std::string& path : {dir.file("settings.ini"), dir.file("plain/settings.ini")}) {
    // Fills the store with one entry first, so the empty store after the failed load shows that
    // the load cleared it.
    settings_load_text("[setup]\nshow_at_startup = on\n");
    std::string err = load(path);
    // rfind at position 0 is a prefix test. The rest of the message is the system's error text,
    // which differs between the two paths.
    EXPECT_EQ(err.rfind("settings: cannot read " + path + ": ", 0), 0u) << err;
    EXPECT_EQ(settings_store()->entries.size(), 0u);  // an empty store
  }
  EXPECT_TRUE(no_temp_file_beside(dir.file("settings.ini")));
  EXPECT_TRUE(fs::is_directory(dir.file("settings.ini")));
  // The folder stays empty and the plain file keeps its one byte: neither is written over.
  EXPECT_TRUE(fs::is_empty(dir.file("settings.ini")));
  EXPECT_EQ(read_text(dir.file("plain")), "x");
}

TEST(Settings, DefaultsThatCannotBeWritten) {
  TempDir dir;
  std::string path = dir.file(unsavable_name());
  std::string err = load(path);
  // The load reports the name the system rejects, leaves the store empty and creates nothing.
  EXPECT_EQ(err, "settings: cannot write " + path + ": File name too long\n");
  EXPECT_EQ(settings_store()->entries.size(), 0u);
  EXPECT_FALSE(file_exists(path));
}

TEST(Settings, WhereTheRunLooks) {
  TempDir dir;
  // The variable is saved here and restored at the end. config_dir_forget runs after each change,
  // so the configuration folder is the temporary folder only within this test.
  const char* old = std::getenv("LANTHORP_DATA");
  std::string saved = old ? old : "";
  setenv("LANTHORP_DATA", dir.path().c_str(), 1);
  config_dir_forget();

  // Headless without --settings: no file at all.
  settings_load_text("[a]\nk = v\n");
  EXPECT_EQ(load(""), "");
  EXPECT_STREQ(settings_path(), "");
  EXPECT_EQ(settings_store()->entries.size(), 0u);
  EXPECT_FALSE(file_exists(dir.file("settings.ini")));
  // With no file, the save returns false, but the value still reaches the store, as the next check
  // shows.
  EXPECT_FALSE(settings_save_value("setup", "show_at_startup", "on"));  // only in memory
  EXPECT_TRUE(settings_bool("setup", "show_at_startup", false));

  // Windowed: settings.ini right in the configuration folder.
  EXPECT_EQ(load("", true), "settings: wrote the defaults to " + dir.file("settings.ini") + "\n");
  EXPECT_EQ(settings_path(), dir.file("settings.ini"));
  // Other configuration files resolve into the same folder.
  EXPECT_EQ(settings_config_path("zr44.cfg"), dir.file("zr44.cfg"));

  // Loading from text forgets the file path, so later saves have no file to write to.
  settings_load_text("[s]\nk = 1\n");
  EXPECT_STREQ(settings_path(), "");
  EXPECT_EQ(settings_int("s", "k", 0), 1);
  // A nullptr replacement leaves the store empty.
  settings_replace(nullptr);
  EXPECT_EQ(settings_store()->entries.size(), 0u);

  if (old)
    setenv("LANTHORP_DATA", saved.c_str(), 1);
  else
    unsetenv("LANTHORP_DATA");
  config_dir_forget();
}

// One save case: the file text before, the section, key and value passed to the save, and the
// expected file text after.
struct SaveCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

TEST(Settings, SaveValueKeepsEveryOtherByte) {
  // Rules the cases pin down: line endings, the spacing around the value and a trailing comment
  // are kept. '#' starts a comment only after whitespace, so k=old# tail is one value, replaced
  // whole, with a space added after '='. Section and key match whatever their case, while the file
  // keeps its own spelling. Of duplicate keys only the last changes. A quoted value is replaced up
  // to its closing quote, escaped quotes included.
  const SaveCase cases[] = {
      {"crlf with comment",
       "; top\r\n[video]\r\n\r\n[setup]\r\nshow_at_startup = off   ; shown\r\nx=1\r\n",
       "setup", "show_at_startup", "on",
       "; top\r\n[video]\r\n\r\n[setup]\r\nshow_at_startup = on   ; shown\r\nx=1\r\n"},
      {"inline comment, tight", "[s]\nk=old# not a comment\nk2 = v\t# note\n", "s", "k2", "new",
       "[s]\nk=old# not a comment\nk2 = new\t# note\n"},
      {"value without spaces", "[s]\nk=old# tail\n", "S", "K", "v", "[s]\nk= v\n"},
      {"empty old value", "[s]\nk =\nj = ; c\n", "s", "j", "v", "[s]\nk =\nj = v ; c\n"},
      {"last of two wins", "[s]\nk = 1\nk = 2\n", "s", "k", "3", "[s]\nk = 1\nk = 3\n"},
      {"case of the file kept", "[SETUP]\nShow_At_Startup = off\n", "setup", "show_at_startup",
       "on", "[SETUP]\nShow_At_Startup = on\n"},
      {"quoted value with escaped quote", "[s]\nk = \"a \\\" ; b\" ; note\n", "s", "k", "x",
       "[s]\nk = x ; note\n"},
      {"key missing: after the last key", "[a]\nx = 1\n; comment\n\n[b]\ny = 2\n", "a", "new", "v",
       "[a]\nx = 1\nnew = v\n; comment\n\n[b]\ny = 2\n"},
      {"key missing: right after the header", "[a]\n\n[b]\n", "a", "k", "v", "[a]\nk = v\n\n[b]\n"},
      {"key missing: crlf", "[a]\r\nx = 1\r\n", "a", "k", "v", "[a]\r\nx = 1\r\nk = v\r\n"},
      {"key missing: no final newline", "[a]\nx = 1", "a", "k", "v", "[a]\nx = 1\nk = v\n"},
      {"key missing: broken header stays inside", "[a]\n[oops\nx = 1\n", "a", "k", "v",
       "[a]\n[oops\nx = 1\nk = v\n"},
      {"entries before any header never match", "k = 1\n[s]\n", "s", "k", "2",
       "k = 1\n[s]\nk = 2\n"},
      {"section missing: no final newline", "[a]\nx = 1", "setup", "k", "v",
       "[a]\nx = 1\n\n[setup]\nk = v\n"},
      {"section missing: final newline", "[a]\nx = 1\n", "setup", "k", "v",
       "[a]\nx = 1\n\n[setup]\nk = v\n"},
      {"section missing: crlf", "[a]\r\nx = 1\r\n", "b", "k", "v",
       "[a]\r\nx = 1\r\n\r\n[b]\r\nk = v\r\n"},
      {"section missing: empty file", "", "b", "k", "v", "[b]\nk = v\n"},
  };
  // A missing key goes right after the section's last key line, before trailing comments and blank
  // lines, or right after the header if the section has no keys. A line like [oops does not end
  // the section, and entries above the first header belong to no section. A missing section is
  // appended after a blank line, with no blank line in an empty file. New lines use the file's
  // CRLF or LF and always end in one, even when the file did not.
  TempDir dir;
  for (const SaveCase& c : cases) {
    bool ok = false;
    EXPECT_EQ(save_into(dir, c.before, c.section, c.key, c.value, &ok), c.after) << c.name;
    EXPECT_TRUE(ok) << c.name;
    // The running program and a fresh parse of the file agree on the value.
    EXPECT_STREQ(settings_string(c.section, c.key, ""), c.value) << c.name;
    // A fresh parse of the expected text must yield the saved value, so the file on disk and the
    // store agree.
    auto back = ini_parse(c.after);
    EXPECT_STREQ(ini_get(back.get(), c.section, c.key), c.value) << c.name;
  }
}

TEST(Settings, SaveIntoMissingFileCreatesIt) {
  TempDir dir;
  std::string path = dir.file("settings.ini");
  write_text(path, "");
  // Loading an empty file records the path. After the file is deleted, the save creates a file
  // that holds only the one section and key, not the defaults.
  load(path);
  fs::remove(path);
  ASSERT_TRUE(settings_save_value("setup", "show_at_startup", "on"));
  EXPECT_EQ(read_text(path), "[setup]\nshow_at_startup = on\n");
}

TEST(Settings, SaveReplacesTheFileAtomically) {
  TempDir dir;
  std::string path = dir.file("settings.ini");
  write_text(path, "[s]\nk = 1\n");
  // A mode of 0600 lets the check below show that the save gives the replacement the old file's
  // mode rather than a new file's default.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  load(path);
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(settings_save_value("s", "k", "2"));
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // renamed over, not rewritten in place
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  // The temporary file written for the replacement is gone after the rename.
  EXPECT_TRUE(no_temp_file_beside(path));
  EXPECT_EQ(read_text(path), "[s]\nk = 2\n");
}

TEST(Settings, SaveRefusesLineBreaks) {
  TempDir dir;
  const char* text = "[setup]\nshow_at_startup = off\n";
  // A CR or LF in the section, key or value would add lines of its own to the file, so each case
  // returns false and the file keeps its bytes.
  const struct {
    const char *section, *key, *value;
  } cases[] = {
      {"setup", "show_at_startup", "on\n[mods]\nevil = on"},
      {"setup", "show_at_startup", "on\r"},
      {"setup", "show_at_startup\nx", "on"},
      {"setup", "k\r", "on"},
      {"setup]\n[x", "k", "on"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    EXPECT_EQ(save_into(dir, text, c.section, c.key, c.value, &ok), text);
    EXPECT_FALSE(ok);
    EXPECT_EQ(settings_store()->entries.size(), 1u);  // nothing changed in memory either
    EXPECT_STREQ(settings_string("setup", "show_at_startup", ""), "off");
  }
}

TEST(Settings, SaveDoesNotWriteOverWhatItCannotRead) {
  TempDir dir;
  // A NUL byte: not a text file this program wrote.
  std::string path = dir.file("settings.ini");
  // The explicit length 36 keeps the NUL and the bytes after it. Building the string from the
  // literal alone would stop at the NUL.
  std::string binary("[setup]\nshow_at_startup = off\n\0junk", 36);
  write_text(path, binary);
  load(path);
  // Because of the NUL the save refuses to write, though the new value still reaches the store.
  EXPECT_FALSE(settings_save_value("setup", "show_at_startup", "on"));
  EXPECT_EQ(read_text(path), binary);
  EXPECT_STREQ(settings_string("setup", "show_at_startup", ""), "on");  // in memory all the same

  // The file became a folder since the start.
  write_text(path, "[s]\nk = 1\n");
  load(path);
  fs::remove(path);
  // The path was replaced by a folder after the load: the save fails and puts nothing inside.
  fs::create_directory(path);
  EXPECT_FALSE(settings_save_value("s", "k", "2"));
  EXPECT_TRUE(fs::is_empty(path));
  // The file became a FIFO: refused at once, never waited on.
  fs::remove(path);
  // Opening a FIFO for reading blocks until a writer appears, so a save that opened it would hang
  // the test.
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  EXPECT_FALSE(settings_save_value("s", "k", "3"));
  EXPECT_TRUE(fs::is_fifo(path));
  EXPECT_TRUE(no_temp_file_beside(path));
}

TEST(Settings, SaveWriteFailures) {
  TempDir dir;
  std::string path = dir.file(unsavable_name());
  write_text(path, "[s]\nk = 1\n");
  // The load finds the file, so only the save fails. It prints the message below, and the file
  // keeps its old bytes.
  load(path);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(settings_save_value("s", "k", "2"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "settings: cannot write " + path + ": File name too long\n");
  EXPECT_EQ(read_text(path), "[s]\nk = 1\n");
  EXPECT_EQ(settings_int("s", "k", 0), 2);  // the running program has the new value

  // A folder that is gone: no message, as for a file never meant to be.
  std::string gone = dir.file("gone/settings.ini");
  fs::create_directory(dir.file("gone"));
  // The load records a path inside gone. Deleting the whole folder afterwards is what makes the
  // save fail.
  write_text(gone, "");
  load(gone);
  fs::remove_all(dir.file("gone"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(settings_save_value("s", "k", "3"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Settings, MakeDirsMakesTheParentFolders) {
  TempDir dir;
  // Only the parent folders are made. The last component is taken as the file name and is not
  // created.
  EXPECT_EQ(settings_make_dirs(dir.file("a/b/settings.ini").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir.file("a/b")));
  EXPECT_FALSE(fs::exists(dir.file("a/b/settings.ini")));
  write_text(dir.file("plain"), "x");
  // A plain file standing where a parent folder should be gives -1.
  EXPECT_EQ(settings_make_dirs(dir.file("plain/sub/settings.ini").c_str()), -1);
}

}  // namespace

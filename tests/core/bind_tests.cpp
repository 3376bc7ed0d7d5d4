/*
 * Tests the input bindings. Settings text is installed, bind_reset clears the tables, and the next
 * bind_load or query builds them again, printing each problem to stderr. The built tables
 * translate keys, gamepad buttons and joystick buttons into game key codes, give the short texts
 * the key help shows, and hold the gamepad and joystick axis settings. The bindings and mods are
 * process-wide state, so every test loads its own settings, and tests that add mod rows reset
 * afterwards. The load helper captures stderr, so messages can be compared word for word.
 */
#include "core/bind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/mods.h"
#include "core/settings.h"

namespace {

// Installs settings text, builds the bindings afresh and returns what they printed.
std::string load(const std::string& text) {
  // Settings go in before the reset and the load, so the build reads this text and not what the
  // previous case left.
  settings_load_text(text.c_str());
  bind_reset();
  testing::internal::CaptureStderr();
  bind_load();
  return testing::internal::GetCapturedStderr();
}

std::string text_of(const char* action, int device, bool all = false) {
  char buf[64];
  // A 64-byte buffer is enough for every text the cases expect.
  return bind_action_text(action, device, all, buf, sizeof buf);
}

std::string defaults_text() {
  char* buf = nullptr;
  size_t len = 0;
  // open_memstream collects the writer's output; buf and len become valid only after fclose, and
  // buf must be freed.
  FILE* f = open_memstream(&buf, &len);
  settings_write_defaults(f);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

TEST(Bind, DefaultsFileRoundTripsWithoutMessages) {
  // The extra writer adds the [mods] section, so the defaults text also turns on the mods that are
  // on by default; it is removed again before loading so later writes stay plain.
  settings_set_extra_writer(mods_write_settings);
  std::string text = defaults_text();
  settings_set_extra_writer(nullptr);
  settings_load_text(text.c_str());
  bind_reset();
  mods_reset();
  testing::internal::CaptureStderr();
  mods_init();
  bind_load();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // 63 built-in rows plus help from the key_help mod; the mods_reset at the end removes that row,
  // which is why later tests expect name 63 to be empty or an m row.
  EXPECT_EQ(bind_action_count(), 64);  // key_help is on by default
  EXPECT_STREQ(bind_action_name(63), "help");
  for (int n = 0; n < bind_action_count(); n++)
    for (int d = 0; d < 3; d++) EXPECT_TRUE(bind_action_is_default(bind_action_name(n), d)) << bind_action_name(n);

  const AxisConfig* pad = bind_pad_axes();
  EXPECT_EQ(pad->stick_x, 0);
  EXPECT_EQ(pad->stick_y, 1);
  EXPECT_EQ(pad->look_x, 2);
  EXPECT_EQ(pad->look_y, 3);
  EXPECT_EQ(pad->deadzone, 6000);
  EXPECT_EQ(pad->look_deadzone, 8000);
  EXPECT_EQ(pad->throttle_mode, THROTTLE_STEP);
  EXPECT_EQ(pad->throttle_axis, PAD_AXIS_TRIGGERS);
  EXPECT_EQ(pad->throttle_step_ms, 100);
  EXPECT_EQ(pad->trigger_threshold, 8000);
  EXPECT_EQ(pad->curve, 1.0);
  const AxisConfig* joy = bind_joy_axes();
  EXPECT_EQ(joy->deadzone, 1500);
  EXPECT_EQ(joy->look_x, -1);
  EXPECT_EQ(joy->throttle_axis, JOY_THROTTLE_AUTO);
  EXPECT_EQ(joy->trigger_threshold, 0);
  mods_reset();
}

TEST(Bind, WritesTheDefaultSections) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  bind_write_defaults(f);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  // The name is padded to a column, the inputs to another, and the description follows the
  // semicolon.
  EXPECT_EQ(text.rfind("[keyboard]\n; In-flight keys: action = key, key, ...", 0), 0u);
  EXPECT_NE(text.find("\nstick_forward        = Up                             ; stick forward (nose down); "
                      "with a pad/stick: look up\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nzoom_in              = Equals, Shift+Equals, KpPlus   ; zoom in\n"), std::string::npos);
  EXPECT_NE(text.find("\nthrottle_down        = `                              ; throttle -5 %\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n\n[gamepad]\n"), std::string::npos);
  EXPECT_NE(text.find("\nlook_centre          = rs\n"), std::string::npos);
  EXPECT_NE(text.find("\nfire                 = joy0\n"), std::string::npos);
  // Only built-in actions are written here; help belongs to the mods writer.
  EXPECT_EQ(text.find("help"), std::string::npos) << "mod actions are described in [mods]";
  const std::string tail =
      "throttle_step_ms = 100\n; The original has no rudder: there is no rudder/yaw axis to bind.\n";
  // The file must end with the joystick's last axis item and the rudder note.
  EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
}

TEST(Bind, TranslatesKeysThroughTheBindings) {
  struct Case {
    const char* settings;
    InputCode base;
    int mods;
    KeyCode plain;
    KeyCode expect;
  };
  // base is the input code, mods its modifier bits (1 for Shift, 2 for Ctrl, as the p to 16 row
  // shows), plain the code the key gives unbound, and expect the code after the bindings.
  const Case cases[] = {
      // defaults: a bound key keeps its plain meaning when it is one of the action's
      {"", 'g', 0, 'g', 'g'},
      {"", 'g', 1, 'G', 'G'},
      {"", 0x148, 2, 0x4801, 0x4801},
      {"", 0x14C, 0, 0x4C00, 0x4C00},
      {"", 13, 0, 13, 13},
      {"", 'p', 2, 16, 16},
      {"", '=', 1, '+', '+'},
      // keys that no binding names keep their meaning
      {"", 'a', 1, 'A', 'A'},
      {"", 'c', 0, 'c', 'c'},
      {"", 'x', 0, 0, 0},
      // gear moved to j
      {"[keyboard]\ngear = j\n", 'j', 0, 'j', 'g'},
      {"[keyboard]\ngear = j\n", 'g', 0, 'g', 0},
      {"[keyboard]\ngear = j\n", 'g', 1, 'G', 0},
      // fire unbound
      {"[keyboard]\nfire =\n", ' ', 0, ' ', 0},
      // a rebound action gives its own code whatever the key's plain code
      {"[keyboard]\nfire = Ctrl+Shift+f\n", 'f', 3, 6, 32},
      {"[keyboard]\nmap = Shift+F3\n", 0x13D, 1, 0x3D02, 0x3D00},
      {"[keyboard]\nmap = Shift+F3\n", 0x13D, 0, 0x3D00, 0},
  };
  for (const Case& c : cases) {
    load(c.settings);
    EXPECT_EQ(bind_translate_key(c.base, c.mods, c.plain), c.expect)
        << c.settings << " base " << c.base << " mods " << c.mods;
  }
}

TEST(Bind, RepeatingTheDefaultIsNotARebind) {
  // The same inputs written in a different case count as the default and print nothing.
  EXPECT_EQ(load("[keyboard]\nlook_up = Ctrl+Up\ngear = G, shift+G\n"), "");
  EXPECT_TRUE(bind_action_is_default("look_up", BIND_KEYBOARD));
  EXPECT_TRUE(bind_action_is_default("gear", BIND_KEYBOARD));
  load("[keyboard]\ngear = Shift+g, g\n[joystick]\nfire = joy9\n");
  EXPECT_FALSE(bind_action_is_default("gear", BIND_KEYBOARD)) << "the order of the inputs counts";
  EXPECT_TRUE(bind_action_is_default("fire", BIND_KEYBOARD));
  EXPECT_FALSE(bind_action_is_default("fire", BIND_JOYSTICK));
  // Names that are not actions, or differ only in case, report default.
  EXPECT_TRUE(bind_action_is_default("nonesuch", BIND_KEYBOARD));
  EXPECT_TRUE(bind_action_is_default("Fire", BIND_JOYSTICK)) << "exact names only";
}

TEST(Bind, SharedInputsAreReportedAndTheReboundActionWins) {
  // b is also target_next's default on the gamepad; the rebound fire wins, so both buttons give
  // fire's code 32.
  EXPECT_EQ(load("[gamepad]\nfire = a, b\n"), "settings: [gamepad] fire and target_next share an input\n");
  EXPECT_EQ(bind_pad_button(1), 32);
  EXPECT_EQ(bind_pad_button(0), 32);
  EXPECT_EQ(bind_pad_button(2), 'g');
  EXPECT_EQ(bind_pad_button(BIND_LT), 0);

  // One message per shared input; the earlier action is named first.
  EXPECT_EQ(load("[keyboard]\nquit = h, Shift+h\n"),
            "settings: [keyboard] hud_colour_next and quit share an input\n"
            "settings: [keyboard] hud_colour_prev and quit share an input\n");
  // joy0 is also fire's default, so each of the three pairs is reported in table order.
  EXPECT_EQ(load("[joystick]\ngear = joy0\nbrakes = joy0\n"),
            "settings: [joystick] gear and brakes share an input\n"
            "settings: [joystick] gear and fire share an input\n"
            "settings: [joystick] brakes and fire share an input\n");
  // gear is the first rebound action in table order, so it gets joy0.
  EXPECT_EQ(bind_joy_button(0), 'g') << "rebound actions first, in table order";
  EXPECT_EQ(bind_joy_button(1), 13);
  EXPECT_EQ(bind_joy_button(3), 0) << "brakes left joy3";
}

TEST(Bind, UnknownItemsAndNamesAreReported) {
  struct Case {
    const char* settings;
    const char* messages;
  };
  // Each bad item is reported on its own while the good items in the list are kept; F10 is
  // accepted here and collides with view_target.
  const Case cases[] = {
      {"[keyboard]\nzoom_in = F13\n", "settings: [keyboard] zoom_in: unknown key 'F13'\n"},
      {"[keyboard]\nzoom_in = F10, f11, F0, Shift+, Ctrl+Alt+x\n",
       "settings: [keyboard] zoom_in: unknown key 'F0'\n"
       "settings: [keyboard] zoom_in: unknown key 'Shift+'\n"
       "settings: [keyboard] zoom_in: unknown key 'Ctrl+Alt+x'\n"
       "settings: [keyboard] view_target and zoom_in share an input\n"},
      {"[gamepad]\nfire = a, trigger, joy1\n",
       "settings: [gamepad] fire: unknown button 'trigger'\n"
       "settings: [gamepad] fire: unknown button 'joy1'\n"},
      {"[joystick]\nfire = joy64, joy, JOY63, joyx, b\n",
       "settings: [joystick] fire: unknown button 'joy64'\n"
       "settings: [joystick] fire: unknown button 'joy'\n"
       "settings: [joystick] fire: unknown button 'joyx'\n"
       "settings: [joystick] fire: unknown button 'b'\n"},
      {"[keyboard]\nFIRE = Space\nnonesuch = x\ndeadzone = 5\nhelp = F12\n",
       "settings: [keyboard] unknown action 'nonesuch' (or its mod is off)\n"
       "settings: [keyboard] unknown action 'deadzone' (or its mod is off)\n"
       "settings: [keyboard] unknown action 'help' (or its mod is off)\n"},
      {"[gamepad]\ndeadzone = 5\nTrigger_Threshold = 9000\nwarp = a\n",
       "settings: [gamepad] unknown action 'warp' (or its mod is off)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.settings), c.messages) << c.settings;
}

TEST(Bind, ParsesListsWithPrefixesLimitsAndCase) {
  InputBinding b;
  testing::internal::CaptureStderr();
  // Modifiers may come in any order and case and sit in bits 16 and up (Ctrl+Shift gives 0x30000);
  // empty items are skipped.
  bind_parse_list(&b, BIND_KEYBOARD, " Ctrl+Shift+Up ,shift+ctrl+G,, G, kp8, KPPERIOD, F10, Backslash ", "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(b.count, 7);
  EXPECT_EQ(b.inputs[0], 0x30148);
  EXPECT_EQ(b.inputs[1], 0x30067);
  EXPECT_EQ(b.inputs[2], 'g');
  EXPECT_EQ(b.inputs[3], 0x148);
  EXPECT_EQ(b.inputs[4], 0x153);
  EXPECT_EQ(b.inputs[5], 0x144);
  EXPECT_EQ(b.inputs[6], '\\');

  // Eight inputs at most; an item longer than 63 characters is skipped silently.
  std::string long_item(64, 'k');
  testing::internal::CaptureStderr();
  // Items 1 to 8 fill the eight slots and 9 is dropped; the 64-character item is skipped before it
  // takes a slot.
  bind_parse_list(&b, BIND_KEYBOARD, ("1,2,3," + long_item + ",4,5,6,7,8,9").c_str(), "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(b.count, 8);
  EXPECT_EQ(b.inputs[7], '8');

  bind_parse_list(&b, BIND_GAMEPAD, "LT, rt, Touchpad, paddle4", "x");
  ASSERT_EQ(b.count, 4);
  EXPECT_EQ(b.inputs[0], BIND_LT);
  EXPECT_EQ(b.inputs[1], BIND_RT);
  EXPECT_EQ(b.inputs[2], 20);
  EXPECT_EQ(b.inputs[3], 19);

  // A null list empties the binding.
  bind_parse_list(&b, BIND_KEYBOARD, nullptr, "x");
  EXPECT_EQ(b.count, 0);
}

TEST(Bind, ActionTextsForTheKeyHelp) {
  // Texts use ^ for Ctrl and sh- for Shift; with all set every input is joined by a space,
  // otherwise only the first input is shown.
  load("[keyboard]\nfire = Ctrl+Shift+F3, Ctrl+Backspace, Shift+'\n[gamepad]\nmap = lt, paddle1\n");
  struct Case {
    const char* action;
    int device;
    bool all;
    const char* expect;
  };
  const Case cases[] = {
      {"stick_centre", BIND_KEYBOARD, false, "Kp5"},
      {"stick_centre", BIND_KEYBOARD, true, "Kp5 /"},
      {"gear", BIND_KEYBOARD, true, "G sh-G"},
      {"look_up", BIND_KEYBOARD, false, "^Up"},
      {"fire", BIND_KEYBOARD, true, "^sh-F3 ^Bksp sh-'"},
      {"throttle_down", BIND_KEYBOARD, false, "`"},
      {"zoom_in", BIND_KEYBOARD, true, "= sh-= Kp+"},
      {"fire", BIND_GAMEPAD, false, "A"},
      {"map", BIND_GAMEPAD, true, "LT P1"},
      {"look_centre", BIND_GAMEPAD, true, "R click"},
      {"gear", BIND_JOYSTICK, false, "J2"},
      {"chaff", BIND_GAMEPAD, true, ""},
      {"nonesuch", BIND_KEYBOARD, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.action, c.device, c.all), c.expect) << c.action;
  char small[5];
  // The five-byte buffer holds four characters and the NUL, so the text is cut to "= sh".
  EXPECT_STREQ(bind_action_text("zoom_in", BIND_KEYBOARD, true, small, sizeof small), "= sh");
  EXPECT_STREQ(bind_axis_display_name(100), "RT-LT");
  EXPECT_STREQ(bind_axis_display_name(-1), "none");
  EXPECT_STREQ(bind_axis_display_name(6), "?");
  // With no mod rows loaded, index 63 is past the end.
  EXPECT_STREQ(bind_action_name(63), nullptr);
  EXPECT_STREQ(bind_action_description(0), "stick forward (nose down); with a pad/stick: look up");
}

TEST(Bind, AxisSettings) {
  // RightX becomes axis 2; an unknown axis, an unknown mode, and absolute throttle without the mod
  // each keep the previous value or fall back to step. curve 0 and sensitivity -2 fall back to 1.0
  // without any message.
  EXPECT_EQ(load("[gamepad]\nstick_x = RightX\nstick_y = sideways\nlook_x = none\ncurve = 0\nsensitivity = -2\n"
                 "throttle_axis = bogus\nthrottle = fast\ninvert_y = yes\n"
                 "[joystick]\nthrottle_axis = none\nthrottle = absolute\ncurve = 2.5\nstick_x = 3\n"),
            "settings: unknown gamepad axis 'sideways'\n"
            "settings: unknown gamepad axis 'bogus'\n"
            "settings: [gamepad] throttle: unknown mode 'fast' (step, absolute or off)\n"
            "settings: [joystick] throttle = absolute needs the absolute_throttle mod ([mods] absolute_throttle "
            "= on); using step\n");
  const AxisConfig* pad = bind_pad_axes();
  EXPECT_EQ(pad->stick_x, 2);
  EXPECT_EQ(pad->stick_y, 1);
  EXPECT_EQ(pad->look_x, -1);
  EXPECT_EQ(pad->curve, 1.0);
  EXPECT_EQ(pad->sensitivity, 1.0);
  EXPECT_EQ(pad->throttle_axis, PAD_AXIS_TRIGGERS);
  EXPECT_EQ(pad->throttle_mode, THROTTLE_STEP);
  EXPECT_EQ(pad->invert_y, 1);
  const AxisConfig* joy = bind_joy_axes();
  EXPECT_EQ(joy->throttle_axis, JOY_THROTTLE_NONE);
  EXPECT_EQ(joy->throttle_mode, THROTTLE_STEP);
  EXPECT_EQ(joy->curve, 2.5);
  EXPECT_EQ(joy->stick_x, 3);

  settings_load_text(
      "[gamepad]\nthrottle = ABSOLUTE\nthrottle_axis = rt\n[joystick]\nthrottle = off\nthrottle_axis = 4\n");
  bind_reset();
  // bind_reset leaves the tables unbuilt and the first query builds them, so hooks such as this
  // one must run between the reset and that query; with the mod on, absolute throttle gives no
  // message.
  bind_set_absolute_throttle(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(bind_pad_axes()->throttle_mode, THROTTLE_ABSOLUTE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // rt names axis 5, and the joystick takes the raw number 4.
  EXPECT_EQ(bind_pad_axes()->throttle_axis, 5);
  EXPECT_EQ(bind_joy_axes()->throttle_mode, THROTTLE_OFF);
  EXPECT_EQ(bind_joy_axes()->throttle_axis, 4);
  bind_reset();
}

TEST(Bind, ModRowsFollowTheBuiltInOnesUpToThirtyTwo) {
  static InputAction rows[40];
  static char names[40][8];
  for (int i = 0; i < 40; i++) {
    std::snprintf(names[i], sizeof names[i], "m%d", i);
    // Each row's first default input is 0x100 + i, which is also the code the test expects from
    // m3.
    rows[i] = {names[i], {0x100 + i, 0, 0, 0}, "", "", "", "mod row"};
  }
  settings_load_text("[keyboard]\nm3 = F5\n");
  bind_reset();
  // 40 rows are offered across two calls, but only 32 follow the 63 built-in rows, giving 95 and
  // m31 as the last.
  bind_add_actions(rows, 30);
  bind_add_actions(rows + 30, 10);
  testing::internal::CaptureStderr();
  EXPECT_EQ(bind_action_count(), 95);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "settings: [keyboard] view_chase and m3 share an input\n");
  EXPECT_EQ(bind_builtin_action_count(), 63);
  EXPECT_STREQ(bind_action_name(63), "m0");
  EXPECT_STREQ(bind_action_name(94), "m31");
  // F5 (0x13F) is view_chase's default as well as m3's new key; the rebound m3 is searched first,
  // so the result is 0x103.
  EXPECT_EQ(bind_translate_key(0x13F, 0, 0x3F00), 0x103) << "the rebound mod action is found first";
  bind_add_actions(rows, 1);  // too late: the table is built
  EXPECT_EQ(bind_action_count(), 95);
  bind_reset();
}

}  // namespace

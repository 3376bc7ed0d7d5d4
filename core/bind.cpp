/*
 * Maps device inputs to in-flight actions, and through those actions to the KeyCodes the flight
 * code expects. A single static BindState holds everything. Mod rows are collected by
 * bind_add_actions before the first query. bind_load then runs once, lazily through ensure_loaded:
 * it copies the built-in and mod rows into one action list, parses each device's default and
 * settings list into bindings, and marks the ones that differ. It also warns about unknown keys
 * and shared inputs and reads both devices' axis settings. The queries translate keys and buttons,
 * hand out the axis configs and render bindings as short text for the key help.
 */
#include "core/bind.h"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "core/ini.h"
#include "core/settings.h"

namespace {

// The 1990 game's flight keys as named actions, in the order the key help
// and the settings file list them.
constexpr InputAction BUILTIN_ACTIONS[BIND_BUILTIN_ACTIONS] = {
    {"stick_forward", {0x4800, 0, 0, 0}, "Up", "", "", "stick forward (nose down); with a pad/stick: look up"},
    {"stick_back", {0x5000, 0, 0, 0}, "Down", "", "", "stick back (nose up); with a pad/stick: look down"},
    {"stick_left", {0x4B00, 0, 0, 0}, "Left", "", "", "stick left (roll left)"},
    {"stick_right", {0x4D00, 0, 0, 0}, "Right", "", "", "stick right (roll right)"},
    {"stick_forward_left", {0x4700, 0, 0, 0}, "Home", "", "", "stick forward + left"},
    {"stick_forward_right", {0x4900, 0, 0, 0}, "PgUp", "", "", "stick forward + right"},
    {"stick_back_left", {0x4F00, 0, 0, 0}, "End", "", "", "stick back + left"},
    {"stick_back_right", {0x5100, 0, 0, 0}, "PgDn", "", "", "stick back + right"},
    {"stick_centre", {0x4C00, '/', 0, 0}, "Kp5, Slash", "", "", "centre the stick (with a pad/stick: centre the view)"},
    {"look_up", {0x4801, 0, 0, 0}, "Ctrl+Up", "", "", "look up"},
    {"look_down", {0x5001, 0, 0, 0}, "Ctrl+Down", "", "", "look down"},
    {"look_left", {0x4B01, 0, 0, 0}, "Ctrl+Left", "", "", "look left"},
    {"look_right", {0x4D01, 0, 0, 0}, "Ctrl+Right", "", "", "look right"},
    {"look_centre", {0x4C01, 0, 0, 0}, "Ctrl+Kp5", "rs", "", "centre the view"},
    {"throttle_0", {'1', 0, 0, 0}, "1", "", "", "throttle 0 %"},
    {"throttle_15", {'2', 0, 0, 0}, "2", "", "", "throttle 15 %"},
    {"throttle_30", {'3', 0, 0, 0}, "3", "", "", "throttle 30 %"},
    {"throttle_45", {'4', 0, 0, 0}, "4", "", "", "throttle 45 %"},
    {"throttle_100", {'5', 0, 0, 0}, "5", "", "", "throttle 100 %"},
    {"throttle_up", {'6', 0, 0, 0}, "6", "", "", "throttle +5 %"},
    {"throttle_down", {'`', 0, 0, 0}, "`", "", "", "throttle -5 %"},
    {"gear", {'g', 'G', 0, 0}, "g, Shift+g", "x", "joy2", "landing gear"},
    {"brakes", {'b', 'B', 0, 0}, "b, Shift+b", "y", "joy3", "wheel brakes"},
    {"airbrake", {'v', 'V', 0, 0}, "v, Shift+v", "dpleft", "joy6", "airbrake"},
    {"fire", {32, 0, 0, 0}, "Space", "a", "joy0", "fire the selected weapon"},
    {"weapon_prev", {'q', 'Q', 0, 0}, "q, Shift+q", "lb", "joy4", "previous weapon"},
    {"weapon_next", {'w', 'W', 0, 0}, "w, Shift+w", "rb", "joy5", "next weapon"},
    {"target_next", {13, 'a', 0, 0}, "Enter, a", "b", "joy1", "next target"},
    {"target_prev", {'s', '\'', 0, 0}, "s, '", "", "", "previous target"},
    {"flare", {'d', 'D', 0, 0}, "d, Shift+d", "ls", "", "drop a flare"},
    {"chaff", {'f', 'F', 0, 0}, "f, Shift+f", "", "", "drop chaff"},
    {"jammer_e", {'e', 'E', 0, 0}, "e, Shift+e", "", "", "jammer (E)"},
    {"jammer_r", {'r', 'R', 0, 0}, "r, Shift+r", "", "", "jammer (R)"},
    {"waypoint_next", {'z', 0, 0, 0}, "z", "dpright", "joy7", "next waypoint"},
    {"waypoint_prev", {'Z', 0, 0, 0}, "Shift+z", "", "", "previous waypoint"},
    {"time_x2", {'t', 'T', 0, 0}, "t, Shift+t", "", "", "time x2 on/off"},
    {"view_cockpit", {0x3B00, 0, 0, 0}, "F1", "dpup", "", "cockpit view"},
    {"view_reverse", {0x3C00, 0, 0, 0}, "F2", "", "", "reverse view"},
    {"map", {0x3D00, 0, 0, 0}, "F3", "", "", "campaign map"},
    {"view_side", {0x3E00, 0, 0, 0}, "F4", "", "", "side view"},
    {"view_side2", {0x3E02, 0, 0, 0}, "Shift+F4", "", "", "other side view"},
    {"view_chase", {0x3F00, 0, 0, 0}, "F5", "dpdown", "", "chase view"},
    {"view_front", {0x3F02, 0, 0, 0}, "Shift+F5", "", "", "front view"},
    {"view_track", {0x4000, 0, 0, 0}, "F6", "", "", "tracking view"},
    {"view_orbit", {0x4002, 0, 0, 0}, "Shift+F6", "", "", "orbit view"},
    {"view_to_target", {0x4100, 0, 0, 0}, "F7", "", "", "player to target view"},
    {"view_from_target", {0x4200, 0, 0, 0}, "F8", "", "", "target to player view"},
    {"view_overhead", {0x4300, 0, 0, 0}, "F9", "", "", "overhead view"},
    {"view_overhead_lower", {0x4302, 0, 0, 0}, "Shift+F9", "", "", "overhead view, lower"},
    {"view_target", {0x4400, 0, 0, 0}, "F10", "", "", "target cockpit view"},
    {"zoom_in", {'+', '=', 0x4E00, 0}, "Equals, Shift+Equals, KpPlus", "", "", "zoom in"},
    {"zoom_out", {'-', '_', 0x4A00, 0}, "Minus, Shift+Minus, KpMinus", "", "", "zoom out"},
    {"panel", {8, 0, 0, 0}, "Backspace", "", "", "instrument panel on/off"},
    {"hud_colour_next", {'h', 0, 0, 0}, "h", "", "", "next HUD colour"},
    {"hud_colour_prev", {'H', 0, 0, 0}, "Shift+h", "", "", "previous HUD colour"},
    {"rwr_range_up", {',', 0, 0, 0}, "Comma", "", "", "RWR scope range +"},
    {"rwr_range_down", {'.', 0, 0, 0}, "Period", "", "", "RWR scope range -"},
    {"menu", {27, 0, 0, 0}, "Esc", "back", "", "menu bar"},
    {"pause", {16, 0, 0, 0}, "Ctrl+p", "start", "", "pause"},
    {"end_mission", {17, 0, 0, 0}, "Ctrl+q", "", "", "end the mission"},
    {"eject", {'C', 0, 0, 0}, "Shift+c", "", "", "eject"},
    {"rearm", {18, 0, 0, 0}, "Ctrl+r", "", "", "rearm (the mission scores nothing)"},
    {"quit", {3, 0, 0, 0}, "Ctrl+c", "", "", "quit to DOS (asks first)"},
};

struct KeyName {
  const char* name;
  const char* shown;  // null for an alias
  // Keyboard InputCode without modifier bits; several names may share one, and input_text shows
  // the first row that has a display text.
  InputCode code;
};

// Searched in order by keyboard_key (name to code) and input_text (code to text). Letters, digits
// and F1..F10 are absent here because keyboard_key handles them after this table, so a name listed
// here wins over those rules.
constexpr KeyName KEY_NAMES[] = {
    {"Enter", "Enter", 0xD},      {"Return", nullptr, 0xD},       {"Esc", "Esc", 0x1B},
    {"Escape", nullptr, 0x1B},    {"Backspace", "Bksp", 0x8},     {"BS", nullptr, 0x8},
    {"Tab", "Tab", 0x9},          {"Space", "Space", 0x20},       {"Comma", ",", 0x2C},
    {"Period", ".", 0x2E},        {"Slash", "/", 0x2F},           {"Backslash", "\\", 0x5C},
    {"Minus", "-", 0x2D},         {"Equals", "=", 0x3D},          {"Backquote", "`", 0x60},
    {"Apostrophe", "'", 0x27},    {"Semicolon", ";", 0x3B},       {"LeftBracket", "[", 0x5B},
    {"RightBracket", "]", 0x5D},  {"Hash", "#", 0x23},            {"Up", "Up", 0x148},
    {"Down", "Down", 0x150},      {"Left", "Left", 0x14B},        {"Right", "Right", 0x14D},
    {"Home", "Home", 0x147},      {"End", "End", 0x14F},          {"PgUp", "PgUp", 0x149},
    {"PgDn", "PgDn", 0x151},      {"Ins", "Ins", 0x152},          {"Del", "Del", 0x153},
    {"Kp5", "Kp5", 0x14C},        {"KpMinus", "Kp-", 0x14A},      {"KpPlus", "Kp+", 0x14E},
    {"F11", "F11", 0x185},        {"F12", "F12", 0x186},          {"Kp8", nullptr, 0x148},
    {"Kp2", nullptr, 0x150},      {"Kp4", nullptr, 0x14B},        {"Kp6", nullptr, 0x14D},
    {"Kp7", nullptr, 0x147},      {"Kp1", nullptr, 0x14F},        {"Kp9", nullptr, 0x149},
    {"Kp3", nullptr, 0x151},      {"Kp0", nullptr, 0x152},        {"KpPeriod", nullptr, 0x153},
};

// One name-to-number row shared by pad buttons and pad axes: name is what settings accept, shown
// is the short text for the key help.
struct ButtonName {
  const char* name;
  const char* shown;
  int number;
};

// SDL's gamepad button numbers.
constexpr ButtonName PAD_BUTTONS[] = {
    {"a", "A", 0},           {"b", "B", 1},           {"x", "X", 2},          {"y", "Y", 3},
    {"back", "Back", 4},     {"guide", "Guide", 5},   {"start", "Start", 6},  {"ls", "L click", 7},
    {"rs", "R click", 8},    {"lb", "LB", 9},         {"rb", "RB", 10},       {"dpup", "Pad up", 11},
    {"dpdown", "Pad dn", 12}, {"dpleft", "Pad l", 13}, {"dpright", "Pad r", 14}, {"misc1", "Misc", 15},
    {"paddle1", "P1", 16},   {"paddle2", "P2", 17},   {"paddle3", "P3", 18},  {"paddle4", "P4", 19},
    {"touchpad", "Touch", 20}, {"lt", "LT", BIND_LT},  {"rt", "RT", BIND_RT},
};

// Axis names for the axis settings; lt and rt are axis numbers 4 and 5 here, unlike the buttons lt
// and rt, which are BIND_LT and BIND_RT, and none maps to -1.
constexpr ButtonName PAD_AXES[] = {
    {"leftx", "LX", 0}, {"lefty", "LY", 1}, {"rightx", "RX", 2}, {"righty", "RY", 3},
    {"lt", "LT", 4},    {"rt", "RT", 5},    {"triggers", "RT-LT", PAD_AXIS_TRIGGERS}, {"none", "none", -1},
};

// Indexed by BindDevice; used both for settings lookups and in every warning.
constexpr const char* SECTIONS[3] = {"keyboard", "gamepad", "joystick"};

// Non-action keys allowed in [gamepad] and [joystick]; bind_load skips them when warning about
// unknown actions, but not under [keyboard].
constexpr const char* AXIS_KEYS[] = {
    "stick_x",       "stick_y",       "invert_x",      "invert_y", "deadzone", "curve",
    "sensitivity",   "look_x",        "look_y",        "invert_look_x", "invert_look_y",
    "look_deadzone", "throttle",      "throttle_axis", "throttle_invert", "throttle_step_ms",
    "trigger_threshold",
};

// Written by bind_write_defaults ahead of the keyboard rows; it describes the names keyboard_key
// and parse_item accept.
constexpr const char* KEYBOARD_HEAD =
    "[keyboard]\n"
    "; In-flight keys: action = key, key, ... (an empty value unbinds the action). The menus,\n"
    "; the front end, pause and prompts keep their own keys. Key names: a single character\n"
    "; (letters a-z, digits, ` ' / and so on: the unshifted key), Space Enter Esc Backspace Tab\n"
    "; Comma Period Slash Minus Equals Backquote Apostrophe Semicolon, F1..F12, Up Down Left\n"
    "; Right Home End PgUp PgDn Ins Del Kp5 KpMinus KpPlus (Kp1..Kp9, Kp0, KpPeriod are the\n"
    "; same keys as the cursor block, as on the PC), with Shift+ and/or Ctrl+ in front (Ctrl+Up). A key that no "
    "binding\n"
    "; names keeps its plain meaning unless that action has been rebound.\n";

// Heads the [gamepad] section; the button rows follow, then GAMEPAD_AXES_TEXT.
constexpr const char* GAMEPAD_HEAD =
    "\n"
    "[gamepad]\n"
    "; In-flight buttons (the menus always use d-pad/stick = arrows, A/Start = Enter, B/Back = Esc,\n"
    "; LB/RB = PgUp/PgDn, Y/X = y/n). Buttons (Xbox names, by position): a b x y lb rb back start\n"
    "; guide ls rs (stick clicks) dpup dpdown dpleft dpright misc1 paddle1..4 touchpad, and lt rt\n"
    "; (a trigger pressed past half way). Actions not listed here have no button.\n";

// Each value written here equals the default bind_load_axes uses when the key is absent, so a
// fresh file and an emptied section read the same.
constexpr const char* GAMEPAD_AXES_TEXT =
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
    "trigger_threshold = 8000      ; step mode: trigger travel (of 32767) that counts as held\n";

constexpr const char* JOYSTICK_HEAD =
    "\n"
    "[joystick]\n"
    "; A plain joystick / flight stick (used when no gamepad is connected). Buttons joy0, joy1, ...\n";

// The joystick's stick axes are numbers, not names, because bind_load_axes reads them with
// setting_int.
constexpr const char* JOYSTICK_AXES_TEXT =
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
    "; The original has no rudder: there is no rudder/yaw axis to bind.\n";

// The whole binding state. bindings and rebound are indexed [device][action index], where the
// action index is the position in actions, built-ins first.
struct BindState {
  // Set at the start of bind_load; once set, bind_add_actions refuses rows and bind_load returns
  // at once.
  bool loaded = false;
  // Read by bind_load_axes, so it must be set before the first query or absolute throttle falls
  // back to step.
  bool absolute_throttle = false;
  // Held here until bind_load appends them after the built-in rows.
  InputAction mod_rows[BIND_MAX_MOD_ACTIONS] = {};
  int mod_count = 0;
  // Built-in rows then mod rows; the mod cap keeps the total within BIND_MAX_ACTIONS.
  InputAction actions[BIND_MAX_ACTIONS] = {};
  int count = 0;
  InputBinding bindings[3][BIND_MAX_ACTIONS];
  // True when a device's parsed settings list differs from its parsed default, order included.
  bool rebound[3][BIND_MAX_ACTIONS] = {};
  AxisConfig pad_axes = {};
  AxisConfig joy_axes = {};
};

// The one instance; bind_reset replaces it whole.
BindState bs;

// Compares only the first prefix.size() characters, using the same name comparison as the settings
// file.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ini_names_equal(s.substr(0, prefix.size()), prefix);
}

// Strips spaces and tabs at the front, and also CR and LF at the back, so a list item keeps no
// line ending.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Digits only, as a small number; -1 when the text is not that.
int small_number(std::string_view s) {
  // At most four digits keeps the value below 10000, so it cannot overflow; the empty string is
  // not a number.
  if (s.empty() || s.size() > 4) return -1;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A keyboard item without its prefixes: -1 when unknown.
InputCode keyboard_key(std::string_view rest) {
  // Order of rules: table names first, then F1..F10, then a single printable character.
  for (const KeyName& k : KEY_NAMES)
    if (ini_names_equal(rest, k.name)) return k.code;
  // F followed by digits with no leading zero: F1 gives 0x100 | 0x3B = 0x13B and F10 gives 0x144,
  // the range input_text turns back into F1..F10. F0, F01 and F13 fail, while a lone F falls
  // through to the letter f below.
  if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f') && rest[1] != '0') {
    int n = small_number(rest.substr(1));
    if (n >= 1 && n <= 10) return 0x100 | (0x3A + n);
  }
  // Any printable character except space stands for its key; upper-case letters fold to lower
  // case, so G and g are the same key and Shift+ must be written.
  if (rest.size() == 1 && rest[0] >= 33 && rest[0] <= 126) {
    char c = rest[0];
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  }
  return -1;
}

// Turns one trimmed item into an InputCode for the device, or -1. Keyboard items may carry any
// number of Shift+ and Ctrl+ prefixes in any order: Shift+Ctrl+g gives 0x67 | BIND_SHIFT |
// BIND_CTRL = 0x30067.
InputCode parse_item(int device, std::string_view item) {
  if (device == BIND_KEYBOARD) {
    InputCode mods = 0;
    for (;;) {
      if (starts_with_ci(item, "Shift+")) {
        mods |= BIND_SHIFT;
        item.remove_prefix(6);
      } else if (starts_with_ci(item, "Ctrl+")) {
        mods |= BIND_CTRL;
        item.remove_prefix(5);
      } else {
        break;
      }
    }
    InputCode key = keyboard_key(item);
    return key < 0 ? -1 : key | mods;
  }
  // Pad buttons are accepted by name only; lt and rt give BIND_LT and BIND_RT.
  if (device == BIND_GAMEPAD) {
    for (const ButtonName& b : PAD_BUTTONS)
      if (ini_names_equal(item, b.name)) return b.number;
    return -1;
  }
  // Every other device takes joyN with N from 0 to 63; joy alone or joyx fail.
  if (starts_with_ci(item, "joy") && item.size() > 3) {
    int n = small_number(item.substr(3));
    if (n >= 0 && n < 64) return n;
  }
  return -1;
}

bool binding_has(const InputBinding& b, InputCode code) {
  for (int i = 0; i < b.count; i++)
    if (b.inputs[i] == code) return true;
  return false;
}

// Order-sensitive: "g, Shift+g" and "Shift+g, g" differ, so reordering a default list counts as a
// rebinding.
bool bindings_equal(const InputBinding& a, const InputBinding& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; i++)
    if (a.inputs[i] != b.inputs[i]) return false;
  return true;
}

// Zero slots are unused and never match, so a plain KeyCode of 0 matches no action.
bool action_has_code(const InputAction& a, KeyCode code) {
  for (KeyCode c : a.codes)
    if (c != 0 && c == code) return true;
  return false;
}

// Every query passes through here, so the tables are built on first use.
void ensure_loaded() {
  if (!bs.loaded) bind_load();
}

// Names match exactly with strcmp, unlike settings keys, which go through ini_names_equal; null
// gives -1.
int find_action(const char* name) {
  ensure_loaded();
  if (!name) return -1;
  for (int i = 0; i < bs.count; i++)
    if (std::strcmp(bs.actions[i].name, name) == 0) return i;
  return -1;
}

// The first action bound to an input, rebound actions first; -1 when none.
int find_bound(int device, InputCode code) {
  // Pass 0 takes only rebound actions and pass 1 the rest, so an input a player moved to a new
  // action beats an action that still holds it by default.
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < bs.count; i++)
      if (bs.rebound[device][i] == (pass == 0) && binding_has(bs.bindings[device][i], code)) return i;
  return -1;
}

// Shared by the pad and joystick queries: the first KeyCode of the button's action, or 0 when no
// action holds the button.
KeyCode button_key(int device, int button) {
  ensure_loaded();
  int a = find_bound(device, button);
  return a < 0 ? 0 : bs.actions[a].codes[0];
}

// Reads bs.count without ensure_loaded; bind_load calls it only after filling the actions.
bool is_action_name(const char* key) {
  for (int i = 0; i < bs.count; i++)
    if (ini_names_equal(key, bs.actions[i].name)) return true;
  return false;
}

bool is_axis_key(const char* key) {
  for (const char* k : AXIS_KEYS)
    if (ini_names_equal(key, k)) return true;
  return false;
}

// settings_int returns long; where long is wider, values are clamped rather than wrapped, so
// 5000000000 gives INT32_MAX.
int32_t setting_int(const char* section, const char* key, int32_t def) {
  long v = settings_int(section, key, def);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

// Zero, negative or missing values give 1.0, so curve and sensitivity stay positive.
double setting_positive(const char* section, const char* key) {
  double v = settings_double(section, key, 1.0);
  return v > 0 ? v : 1.0;
}

// Appends text to a bounded buffer, always NUL-terminated.
struct TextOut {
  char* buf;
  size_t size;
  size_t len = 0;
  // Copies while room remains for the terminator and cuts the rest; size 0 writes nothing. With
  // size 4, put("Ctrl") leaves "Ctr", and later puts add nothing.
  void put(const char* s) {
    for (; *s && len + 1 < size; s++) buf[len++] = *s;
    if (size) buf[len] = 0;
  }
};

// Appends one input's short text. Ctrl gives ^, Shift gives sh- and both give ^sh-, so
// Ctrl+Shift+Up reads ^sh-Up.
void input_text(int device, InputCode code, TextOut* out) {
  char tmp[16];
  if (device == BIND_KEYBOARD) {
    bool shift = (code & BIND_SHIFT) != 0, ctrl = (code & BIND_CTRL) != 0;
    out->put(ctrl && shift ? "^sh-" : ctrl ? "^" : shift ? "sh-" : "");
    // Drops the modifier bits; only table rows with a shown text count, so the alias Kp8 reads as
    // Up.
    InputCode key = code & 0xFFFF;
    for (const KeyName& k : KEY_NAMES) {
      if (k.code == key && k.shown) {
        out->put(k.shown);
        return;
      }
    }
    // F1..F10 are not in the table: 0x13B..0x144 print as F1..F10 (0x13B - 0x13A = 1).
    if (key >= 0x13B && key <= 0x144) {
      std::snprintf(tmp, sizeof tmp, "F%d", key - 0x13A);
    } else {
      // Any other code is shown as its character in upper case, so g reads G and Shift+g reads
      // sh-G.
      char c = char(key & 0x7F);
      tmp[0] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
      tmp[1] = 0;
    }
    out->put(tmp);
    return;
  }
  if (device == BIND_GAMEPAD) {
    for (const ButtonName& b : PAD_BUTTONS) {
      if (b.number == code) {
        out->put(b.shown);
        return;
      }
    }
    out->put("?");
    return;
  }
  // Joystick buttons read J plus the number, e.g. J3.
  std::snprintf(tmp, sizeof tmp, "J%d", int(code));
  out->put(tmp);
}

}  // namespace

void bind_set_absolute_throttle(bool on) { bs.absolute_throttle = on; }
bool bind_absolute_throttle() { return bs.absolute_throttle; }

// Row structs are copied but their strings are not, so those must outlive the tables. Rows past
// BIND_MAX_MOD_ACTIONS are dropped silently, and null rows or calls after loading add nothing.
void bind_add_actions(const InputAction* rows, size_t count) {
  if (bs.loaded || !rows) return;  // the table is fixed once built
  for (size_t i = 0; i < count && bs.mod_count < BIND_MAX_MOD_ACTIONS; i++) bs.mod_rows[bs.mod_count++] = rows[i];
}

// Also clears the mod rows and the absolute throttle flag; both must be supplied again before the
// next query.
void bind_reset() { bs = BindState{}; }

// Splits at commas, trims each item and parses it for the device. Empty items are skipped, so ""
// or " , " yield no inputs, and items over 63 characters are dropped without a word. Unknown items
// are reported with section and action, and inputs past BIND_MAX_INPUTS are dropped. A null text
// or bad device leaves out empty.
void bind_parse_list(InputBinding* out, int device, const char* text, const char* action) {
  *out = InputBinding{};
  if (!text || device < 0 || device > 2) return;
  std::string_view rest(text);
  while (true) {
    size_t comma = rest.find(',');
    std::string_view item = trim(rest.substr(0, comma));
    if (!item.empty() && item.size() <= 63) {
      InputCode code = parse_item(device, item);
      if (code < 0) {
        std::fprintf(stderr, "settings: [%s] %s: unknown %s '%.*s'\n", SECTIONS[device], action ? action : "",
                     device == BIND_KEYBOARD ? "key" : "button", int(item.size()), item.data());
      } else if (out->count < BIND_MAX_INPUTS) {
        out->inputs[out->count++] = code;
      }
    }
    // npos ends the loop after the last item, so a trailing comma only adds an empty item.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

// Null gives def silently; an unknown name is reported and also gives def.
int bind_parse_pad_axis(const char* name, int def) {
  if (!name) return def;
  for (const ButtonName& a : PAD_AXES)
    if (ini_names_equal(name, a.name)) return a.number;
  std::fprintf(stderr, "settings: unknown gamepad axis '%s'\n", name);
  return def;
}

// Reverse lookup on PAD_AXES: 4 reads LT, 100 reads RT-LT, -1 reads none, and any other number
// reads ?.
const char* bind_axis_display_name(int axis) {
  for (const ButtonName& a : PAD_AXES)
    if (a.number == axis) return a.shown;
  return "?";
}

// Fills c from one section with defaults matching the written text. The gamepad names its axes,
// while the joystick numbers them and has no look axes (-1).
void bind_load_axes(AxisConfig* c, const char* section, bool is_gamepad) {
  *c = AxisConfig{};
  if (is_gamepad) {
    c->stick_x = bind_parse_pad_axis(settings_string(section, "stick_x", "leftx"), 0);
    c->stick_y = bind_parse_pad_axis(settings_string(section, "stick_y", "lefty"), 1);
    c->look_x = bind_parse_pad_axis(settings_string(section, "look_x", "rightx"), 2);
    c->look_y = bind_parse_pad_axis(settings_string(section, "look_y", "righty"), 3);
    c->invert_look_x = settings_bool(section, "invert_look_x", false);
    c->invert_look_y = settings_bool(section, "invert_look_y", false);
    c->look_deadzone = setting_int(section, "look_deadzone", 8000);
    c->deadzone = setting_int(section, "deadzone", 6000);
    c->throttle_axis = bind_parse_pad_axis(settings_string(section, "throttle_axis", "triggers"), PAD_AXIS_TRIGGERS);
    c->trigger_threshold = setting_int(section, "trigger_threshold", 8000);
  } else {
    c->stick_x = setting_int(section, "stick_x", 0);
    c->stick_y = setting_int(section, "stick_y", 1);
    c->look_x = -1;
    c->look_y = -1;
    c->deadzone = setting_int(section, "deadzone", 1500);
    // The joystick throttle axis takes the words auto and none, or else a number read again with
    // setting_int, defaulting to JOY_THROTTLE_AUTO.
    const char* axis = settings_string(section, "throttle_axis", "auto");
    if (ini_names_equal(axis, "auto"))
      c->throttle_axis = JOY_THROTTLE_AUTO;
    else if (ini_names_equal(axis, "none"))
      c->throttle_axis = JOY_THROTTLE_NONE;
    else
      c->throttle_axis = setting_int(section, "throttle_axis", JOY_THROTTLE_AUTO);
  }
  c->invert_x = settings_bool(section, "invert_x", false);
  c->invert_y = settings_bool(section, "invert_y", false);
  c->curve = setting_positive(section, "curve");
  c->sensitivity = setting_positive(section, "sensitivity");
  // Any mode other than absolute or off becomes step, with a warning unless it was step.
  const char* mode = settings_string(section, "throttle", "step");
  if (ini_names_equal(mode, "absolute")) {
    c->throttle_mode = THROTTLE_ABSOLUTE;
  } else if (ini_names_equal(mode, "off")) {
    c->throttle_mode = THROTTLE_OFF;
  } else {
    c->throttle_mode = THROTTLE_STEP;
    if (!ini_names_equal(mode, "step"))
      std::fprintf(stderr, "settings: [%s] throttle: unknown mode '%s' (step, absolute or off)\n", section, mode);
  }
  // Absolute needs bs.absolute_throttle, so bind_set_absolute_throttle must run before loading;
  // otherwise the mode drops to step with a warning.
  if (c->throttle_mode == THROTTLE_ABSOLUTE && !bs.absolute_throttle) {
    c->throttle_mode = THROTTLE_STEP;
    std::fprintf(stderr,
                 "settings: [%s] throttle = absolute needs the absolute_throttle mod ([mods] absolute_throttle = "
                 "on); using step\n",
                 section);
  }
  c->throttle_invert = settings_bool(section, "throttle_invert", false);
  c->throttle_step_ms = setting_int(section, "throttle_step_ms", 100);
}

void bind_load() {
  if (bs.loaded) return;
  // Set before building, which also closes bind_add_actions from here on.
  bs.loaded = true;
  bs.count = 0;
  // Built-in rows keep indices 0..62, so the key help can tell them from mod rows by index through
  // bind_builtin_action_count.
  for (const InputAction& a : BUILTIN_ACTIONS) bs.actions[bs.count++] = a;
  for (int i = 0; i < bs.mod_count; i++) bs.actions[bs.count++] = bs.mod_rows[i];

  // The default list is parsed for every device and action, so a bad default is reported too. When
  // settings_string gives any text for the action, even an empty one, that list replaces the
  // default.
  for (int d = 0; d < 3; d++) {
    for (int i = 0; i < bs.count; i++) {
      const InputAction& a = bs.actions[i];
      const char* def = d == BIND_KEYBOARD ? a.keyboard : d == BIND_GAMEPAD ? a.gamepad : a.joystick;
      InputBinding parsed_default;
      bind_parse_list(&parsed_default, d, def, a.name);
      const char* text = settings_string(SECTIONS[d], a.name, nullptr);
      if (text) {
        bind_parse_list(&bs.bindings[d][i], d, text, a.name);
        // Rebound only when the parsed lists differ, so writing the default in the file keeps the
        // action default.
        bs.rebound[d][i] = !bindings_equal(bs.bindings[d][i], parsed_default);
      } else {
        bs.bindings[d][i] = parsed_default;
        bs.rebound[d][i] = false;
      }
    }
  }

  // One pass per section: a lookup by index per key would be quadratic.
  const IniStore* store = settings_store();
  for (int d = 0; d < 3; d++) {
    for (const IniEntry& e : store->entries) {
      if (!ini_names_equal(e.section, SECTIONS[d])) continue;
      const char* key = e.key.c_str();
      // Action names count in every section, axis keys only outside [keyboard]. A key of a mod
      // that is off is not among the actions, hence the message.
      if (is_action_name(key) || (d != BIND_KEYBOARD && is_axis_key(key))) continue;
      std::fprintf(stderr, "settings: [%s] unknown action '%s' (or its mod is off)\n", SECTIONS[d], key);
    }
  }

  // Each pair of actions per device is checked, with one warning per shared input, so two actions
  // sharing two inputs are reported twice. The bindings stay as parsed, and find_bound settles
  // clashes.
  for (int d = 0; d < 3; d++) {
    for (int i = 0; i < bs.count; i++) {
      for (int j = i + 1; j < bs.count; j++) {
        const InputBinding& first = bs.bindings[d][i];
        for (int k = 0; k < first.count; k++)
          if (binding_has(bs.bindings[d][j], first.inputs[k]))
            std::fprintf(stderr, "settings: [%s] %s and %s share an input\n", SECTIONS[d], bs.actions[i].name,
                         bs.actions[j].name);
      }
    }
  }

  bind_load_axes(&bs.pad_axes, "gamepad", true);
  bind_load_axes(&bs.joy_axes, "joystick", false);
}

// base carries no modifiers; modifiers bits 1 and 2 shift to 0x10000 and 0x20000, which are
// BIND_SHIFT and BIND_CTRL, so Ctrl (2) on Up 0x148 looks up 0x20148.
KeyCode bind_translate_key(InputCode base, int modifiers, KeyCode plain) {
  ensure_loaded();
  InputCode code = base | ((modifiers & 3) << 16);
  int a = find_bound(BIND_KEYBOARD, code);
  if (a >= 0) {
    const InputAction& act = bs.actions[a];
    // An action still on its defaults passes plain through when plain is one of its codes, so
    // Shift+g with plain G stays G rather than codes[0] g. A rebound action always gives codes[0].
    if (!bs.rebound[BIND_KEYBOARD][a] && plain != 0 && action_has_code(act, plain)) return plain;
    return act.codes[0];
  }
  // An unbound key with plain 0 yields 0. Otherwise the first action listing plain decides: 0 when
  // that action was rebound on the keyboard, plain when it was not.
  if (plain == 0) return 0;
  // A key that no binding names keeps its plain meaning, unless the action
  // that the meaning belongs to was moved to another key.
  for (int i = 0; i < bs.count; i++)
    if (action_has_code(bs.actions[i], plain)) return bs.rebound[BIND_KEYBOARD][i] ? 0 : plain;
  return plain;
}

// Triggers arrive as BIND_LT or BIND_RT, the numbers parse_item gives lt and rt.
KeyCode bind_pad_button(int button) { return button_key(BIND_GAMEPAD, button); }
KeyCode bind_joy_button(int button) { return button_key(BIND_JOYSTICK, button); }

// Points into bs, so the config changes only on bind_reset followed by a new load.
const AxisConfig* bind_pad_axes() {
  ensure_loaded();
  return &bs.pad_axes;
}

const AxisConfig* bind_joy_axes() {
  ensure_loaded();
  return &bs.joy_axes;
}

// Built-in plus mod actions.
int bind_action_count() {
  ensure_loaded();
  return bs.count;
}

int bind_builtin_action_count() { return BIND_BUILTIN_ACTIONS; }

const char* bind_action_name(int n) {
  ensure_loaded();
  return n >= 0 && n < bs.count ? bs.actions[n].name : nullptr;
}

const char* bind_action_description(int n) {
  ensure_loaded();
  return n >= 0 && n < bs.count ? bs.actions[n].description : nullptr;
}

// An unknown name or bad device counts as default.
bool bind_action_is_default(const char* name, int device) {
  int a = find_action(name);
  if (a < 0 || device < 0 || device > 2) return true;
  return !bs.rebound[device][a];
}

// Writes a terminated string first, so an unknown action or device returns empty text when size is
// above 0. With all false only the first input is shown; otherwise inputs are joined by spaces, so
// "g, Shift+g" gives "G sh-G".
const char* bind_action_text(const char* name, int device, bool all, char* buffer, size_t size) {
  TextOut out{buffer, size};
  out.put("");
  int a = find_action(name);
  if (a < 0 || device < 0 || device > 2) return buffer;
  const InputBinding& b = bs.bindings[device][a];
  for (int i = 0; i < b.count && (all || i == 0); i++) {
    if (i > 0) out.put(" ");
    input_text(device, b.inputs[i], &out);
  }
  return buffer;
}

// Writes only the built-in rows. Every keyboard row appears, even with an empty list, while
// gamepad and joystick rows appear only when they have a default; names are padded to 20 columns.
void bind_write_defaults(FILE* file) {
  std::fputs(KEYBOARD_HEAD, file);
  for (const InputAction& a : BUILTIN_ACTIONS)
    std::fprintf(file, "%-20s = %-30s ; %s\n", a.name, a.keyboard, a.description);
  std::fputs(GAMEPAD_HEAD, file);
  for (const InputAction& a : BUILTIN_ACTIONS)
    if (a.gamepad[0]) std::fprintf(file, "%-20s = %s\n", a.name, a.gamepad);
  std::fputs(GAMEPAD_AXES_TEXT, file);
  std::fputs(JOYSTICK_HEAD, file);
  for (const InputAction& a : BUILTIN_ACTIONS)
    if (a.joystick[0]) std::fprintf(file, "%-20s = %s\n", a.name, a.joystick);
  std::fputs(JOYSTICK_AXES_TEXT, file);
}

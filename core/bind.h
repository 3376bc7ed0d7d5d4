// In-flight input bindings: named actions between the devices and the 1990
// game's fixed flight keys, bound in settings.ini's [keyboard], [gamepad] and
// [joystick], plus the pads' axis settings and readable texts of the bindings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/keycode.h"

// One in-flight action. codes[0] is the KeyCode it produces; unused codes are
// 0. The defaults are lists in the settings syntax ("" = none).
struct InputAction {
  const char* name;
  KeyCode codes[4];
  const char* keyboard;
  const char* gamepad;
  const char* joystick;
  const char* description;
};

// Keyboard: lower-case ASCII or 0x100 | scan code, plus BIND_SHIFT / BIND_CTRL;
// gamepad: button 0..20, BIND_LT / BIND_RT; joystick: button 0..63.
using InputCode = int32_t;
constexpr InputCode BIND_SHIFT = 0x10000;
constexpr InputCode BIND_CTRL = 0x20000;
constexpr InputCode BIND_LT = 100;
constexpr InputCode BIND_RT = 101;

constexpr int BIND_MAX_INPUTS = 8;
constexpr int BIND_BUILTIN_ACTIONS = 63;
constexpr int BIND_MAX_MOD_ACTIONS = 32;
constexpr int BIND_MAX_ACTIONS = BIND_BUILTIN_ACTIONS + BIND_MAX_MOD_ACTIONS;

struct InputBinding {
  int32_t count = 0;
  InputCode inputs[BIND_MAX_INPUTS] = {};
};

enum BindDevice { BIND_KEYBOARD = 0, BIND_GAMEPAD = 1, BIND_JOYSTICK = 2 };

constexpr int THROTTLE_OFF = 0;
constexpr int THROTTLE_STEP = 1;
constexpr int THROTTLE_ABSOLUTE = 2;
constexpr int PAD_AXIS_TRIGGERS = 100;  // right trigger minus left trigger
constexpr int JOY_THROTTLE_AUTO = -1;
constexpr int JOY_THROTTLE_NONE = -2;

// One device's axis settings.
struct AxisConfig {
  int32_t stick_x, stick_y;
  uint8_t invert_x, invert_y;
  int32_t deadzone;  // of 32767
  double curve, sensitivity;
  int32_t look_x, look_y;  // -1: none
  uint8_t invert_look_x, invert_look_y;
  int32_t look_deadzone;
  int32_t throttle_mode;  // THROTTLE_*
  int32_t throttle_axis;
  uint8_t throttle_invert;
  int32_t throttle_step_ms;
  int32_t trigger_threshold;
};

// --- set-up (before the first use) --------------------------------------------

void bind_set_absolute_throttle(bool on);
bool bind_absolute_throttle();
// Appends the rows of a mod that is on; at most 32 mod rows in all.
void bind_add_actions(const InputAction* rows, size_t count);
// Builds the tables from the settings store; runs once, on the first query.
void bind_load();
// Forgets the tables and the mod rows, so that the next query builds afresh (tests).
void bind_reset();

// --- parsing ------------------------------------------------------------------

void bind_parse_list(InputBinding* out, int device, const char* text, const char* action);
void bind_load_axes(AxisConfig* out, const char* section, bool is_gamepad);
int bind_parse_pad_axis(const char* name, int def);
const char* bind_axis_display_name(int axis);

// --- the flight's queries -----------------------------------------------------

// The KeyCode to deliver for a key: base InputCode, modifier bits (1 Shift,
// 2 Ctrl) and the key's plain KeyCode.
KeyCode bind_translate_key(InputCode base, int modifiers, KeyCode plain);
KeyCode bind_pad_button(int button);  // BIND_LT / BIND_RT for the triggers
KeyCode bind_joy_button(int button);
const AxisConfig* bind_pad_axes();
const AxisConfig* bind_joy_axes();

// --- the key help -------------------------------------------------------------

int bind_action_count();
int bind_builtin_action_count();
const char* bind_action_name(int n);  // n from 0; null out of range
const char* bind_action_description(int n);
bool bind_action_is_default(const char* name, int device);
// The readable inputs of an action: the first, or with `all` every one.
const char* bind_action_text(const char* name, int device, bool all, char* buffer, size_t size);

// The [keyboard], [gamepad] and [joystick] sections of a new settings file.
void bind_write_defaults(FILE* file);

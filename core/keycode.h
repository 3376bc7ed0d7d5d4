// The program's key codes: ASCII as typed on a US layout (1..126, Ctrl+letter
// 1..26), special keys as the BIOS scan code shifted left by 8, whose low byte
// the flight's event pump sets to 1 with Ctrl and else 2 with Shift.
#pragma once

using KeyCode = int;

constexpr KeyCode KEY_NONE = 0;
constexpr KeyCode KEY_IDLE = -1;  // a frame without a key in a key script
constexpr KeyCode KEY_CTRL_C = 3;
constexpr KeyCode KEY_BS = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_SPACE = 32;
constexpr KeyCode KEY_F1 = 0x3B00;  // F1..F10 = 0x3B00..0x4400
constexpr KeyCode KEY_F10 = 0x4400;
constexpr KeyCode KEY_F11 = 0x8500;
constexpr KeyCode KEY_F12 = 0x8600;
constexpr KeyCode KEY_HOME = 0x4700;
constexpr KeyCode KEY_UP = 0x4800;
constexpr KeyCode KEY_PGUP = 0x4900;
constexpr KeyCode KEY_KP_MINUS = 0x4A00;
constexpr KeyCode KEY_LEFT = 0x4B00;
constexpr KeyCode KEY_KP5 = 0x4C00;
constexpr KeyCode KEY_RIGHT = 0x4D00;
constexpr KeyCode KEY_KP_PLUS = 0x4E00;
constexpr KeyCode KEY_END = 0x4F00;
constexpr KeyCode KEY_DOWN = 0x5000;
constexpr KeyCode KEY_PGDN = 0x5100;
constexpr KeyCode KEY_INSERT = 0x5200;
constexpr KeyCode KEY_DELETE = 0x5300;

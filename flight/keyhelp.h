// The key_help mod's overlay: on F12 in flight one screen of the in-flight
// keys as currently bound (a KEYBOARD column, a GAMEPAD column with the
// default pad layout or the user's pad bindings, a short TAKE-OFF recipe and
// a close hint) over the dimmed, paused game; any key closes it and puts the
// frame back as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/keycode.h"

struct GameContext;

constexpr int KEYHELP_ACTIONS = 6;

// One row of the overlay: its default key text, its description and the
// actions whose keys it shows (null = none).
struct KeyHelpRow {
  const char* keys;
  const char* description;
  const char* actions[KEYHELP_ACTIONS];
};
static_assert(sizeof(void*) != 8 || sizeof(KeyHelpRow) == 64);

constexpr int KEYHELP_KEYBOARD_ROWS = 23;
constexpr int KEYHELP_TAKEOFF_ROWS = 4;
extern const KeyHelpRow keyhelp_keyboard[KEYHELP_KEYBOARD_ROWS];
extern const KeyHelpRow keyhelp_takeoff[KEYHELP_TAKEOFF_ROWS];

// The on_key hook: F12 shows the overlay and returns true once it closed.
bool keyhelp_show(GameContext* ctx, KeyCode key);
// The key text of a row: its default text while every action of it keeps
// its default key, else the current first keys of its actions.
const char* keyhelp_binding_text(const KeyHelpRow* row, char* buffer, size_t size);
// One text of the overlay in font_4x6: its top left corner and colour.
struct KeyHelpText {
  int16_t x, y;
  uint8_t colour;
  std::string text;
};
// Every text of the overlay from the current bindings, in drawing order.
std::vector<KeyHelpText> keyhelp_layout();
// The overlay drawn over the screen (keyhelp_show without the wait).
void keyhelp_draw(GameContext* ctx);

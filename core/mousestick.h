// The mouse stick of the 1990 game's "Mouse" and "Hi Res Mouse" controls: a
// virtual control stick that relative mouse motion moves and that stays where
// it is left; the mouse buttons fire and cycle targets.
#pragma once

#include <cstdint>

#include "core/keycode.h"

constexpr int32_t MOUSE_STICK_CENTRE = 110;
constexpr int32_t MOUSE_STICK_MAX = 221;

struct MouseStick {
  int32_t x, y;  // 0..221, centre 110
  int32_t x_remainder, y_remainder;  // motion not yet turned into whole steps
  int32_t hi_res;  // 1 for "Hi Res Mouse"
  uint8_t left_pending, right_pending;
};

void mouse_stick_reset(MouseStick* stick, bool hi_res);
void mouse_stick_set(MouseStick* stick, int x, int y);  // -110..110 each
int32_t mouse_stick_move(MouseStick* stick, int dx, int dy, int acceleration);  // the new y
void mouse_stick_add_buttons(MouseStick* stick, int left_presses, int right_presses);
KeyCode mouse_stick_button_key(MouseStick* stick);  // Space, Enter or 0
int32_t mouse_stick_x(const MouseStick* stick);
int32_t mouse_stick_y(const MouseStick* stick);

/*
 * Turns relative mouse motion into a virtual stick position clamped to 0..221 and queues mouse
 * button presses as keys. mouse_stick_move carries the leftover motion between calls, so small
 * movements add up to whole steps. Each call to mouse_stick_button_key drains one press, left
 * before right.
 */
#include "core/mousestick.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Maps an offset from centre to a stored position: -110 gives 0 and 110 gives 220, while anything
// above 110 snaps to 221.
int32_t stick_position(int v) {
  if (v < -MOUSE_STICK_CENTRE) return 0;
  if (v > MOUSE_STICK_CENTRE) return MOUSE_STICK_MAX;
  return v + MOUSE_STICK_CENTRE;
}

// The pending counts are bytes, as in the 1990 game's record; they stop at 255.
uint8_t add_presses(uint8_t pending, int presses) {
  if (presses <= 0) return pending;
  return uint8_t(std::min(255, int(pending) + std::min(presses, 255)));
}

}  // namespace

void mouse_stick_reset(MouseStick* s, bool hi_res) {
  *s = MouseStick{};
  s->x = MOUSE_STICK_CENTRE;
  s->y = MOUSE_STICK_CENTRE;
  s->hi_res = hi_res ? 1 : 0;
}

void mouse_stick_set(MouseStick* s, int x, int y) {
  s->x = stick_position(x);
  s->y = stick_position(y);
  s->x_remainder = 0;  // the y remainder is kept, as the 1990 game does
}

int32_t mouse_stick_move(MouseStick* s, int dx, int dy, int acceleration) {
  dx = std::clamp(dx, -10000, 10000);
  dy = std::clamp(dy, -10000, 10000);
  int32_t lines = s->hi_res ? 24 : 12;
  int32_t dots = s->hi_res ? 16 : 8;
  // Doubles the motion when the larger delta is big enough: with acceleration 200 at low
  // resolution, 200*12*8 = 19200 < 20*1000, so a 20-pixel move doubles.
  if (acceleration > 0 && int64_t(acceleration) * lines * 8 < int64_t(std::max(std::abs(dx), std::abs(dy))) * 1000) {
    dx *= 2;
    dy *= 2;
  }
  // One stick step per 8/dots pixels: hi-res dx=3 gives t=24, a step of 1 and a remainder of 8
  // kept for the next call.
  int32_t t = 8 * dx + s->x_remainder;
  s->x_remainder = t % dots;
  s->x = std::clamp(s->x + t / dots, 0, MOUSE_STICK_MAX);
  t = 8 * dy + s->y_remainder;
  s->y_remainder = t % lines;
  s->y = std::clamp(s->y + t / lines, 0, MOUSE_STICK_MAX);
  return s->y;
}

void mouse_stick_add_buttons(MouseStick* s, int left_presses, int right_presses) {
  s->left_pending = add_presses(s->left_pending, left_presses);
  s->right_pending = add_presses(s->right_pending, right_presses);
}

KeyCode mouse_stick_button_key(MouseStick* s) {
  if (s->left_pending) {
    s->left_pending--;
    return KEY_SPACE;
  }
  if (s->right_pending) {
    s->right_pending--;
    return KEY_ENTER;
  }
  return 0;
}

int32_t mouse_stick_x(const MouseStick* s) { return s->x - MOUSE_STICK_CENTRE; }
int32_t mouse_stick_y(const MouseStick* s) { return s->y - MOUSE_STICK_CENTRE; }

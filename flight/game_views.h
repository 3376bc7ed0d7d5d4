// Three per-frame duties of the flight on the World: the camera of the
// current view mode (with the chase view's lagged roll), up to five ground
// shadows under nearby flying objects, and the ejection seat and canopy.
#pragma once

#include <cstdint>

struct GameContext;

// View modes.
constexpr int VIEW_CHASE = 0, VIEW_COCKPIT = 1, VIEW_OBSERVER = 2, VIEW_OVER = 3, VIEW_ORBIT = 5,
              VIEW_TARGET = 6, VIEW_FROM_TARGET = 7, VIEW_RIDE = 8, VIEW_SIDE_RIGHT = 11, VIEW_SIDE_LEFT = 12,
              VIEW_FRONT = 14, VIEW_REAR = 15, VIEW_MOD = 16;

// Flight start: lagged roll, observer and ejection state cleared.
void game_views_start(GameContext* ctx);
// The view-change reset of every view key.
void game_view_reset(GameContext* ctx);
// Places the fixed observer of view 2 from the view target.
void game_observer_place(GameContext* ctx);
// The over view's F9 steps up and down from alt feet.
int32_t game_over_step_up(int32_t alt);
int32_t game_over_step_down(int32_t alt);
// ctx->camera for the view mode (position and angles before the look
// offsets) and ctx->zoom_offset.
void game_camera_place(GameContext* ctx);

void game_shadows_frame(GameContext* ctx);

struct GameEjectAxis {
  int16_t speed, target, rate;
};
struct GameEjectState {
  uint8_t active;
  uint8_t chute_allowed;
  uint8_t phase;  // 0..4
  uint16_t phase_time;  // game second
  int16_t seat_target_pitch;
  GameEjectAxis seat[3], canopy[3];  // x, y, z
};
extern GameEjectState game_eject_state;
void game_eject(GameContext* ctx);
void game_eject_step(GameContext* ctx);

// The enemy's air defence as a whole: the alert that the player's threat
// warnings and kills switch on, the alert level that makes every object more
// likely to notice the player, the battle box, and the interceptors sent to
// the player or launched from the airfield nearest to the alert.
#pragma once

#include <cstdint>

// Every 2 game seconds, after ai_tick.
void ai_air_defence_tick();
// The weapons' kill alert: a scoring object was destroyed at position.
void ai_alert_on_kill(const int32_t position[3]);
void ai_interceptor_dispatch();
// The interceptors closing on the player turn to the alert point.
void ai_interceptors_retask(bool interceptors_only, bool clamp);
// One of the mission's first 7 airfields by runway-box distance, -1 when it
// has none; with avoid_player one the player is at least 4000 ft from.
int ai_nearest_airfield(const int32_t position[3], bool avoid_player);
// The class of a launched interceptor (a DS offset), 0 when its row names none.
uint16_t ai_interceptor_pick_type();
// A mission object's world position, zeros without one.
void ai_object_position(int id, int32_t out[3]);

// The battle box (x min, x max, z min, z max of the mission), by the top 16
// bits; a coordinate clamped into it takes the bound's full value.
bool ai_box_contains(int32_t x, int32_t z);
int32_t ai_box_clamp_x(int32_t x);
int32_t ai_box_clamp_z(int32_t z);
bool ai_player_in_box();  // at the last air-defence tick

// The alert's state, cleared by ai_init.
struct AiAlert {
  int32_t point[3];
  uint8_t level;  // also the chance that an object notices the player
  uint16_t next_tick_second, next_dispatch_second;
  uint8_t player_in_box, on, dispatch_armed;
};
extern AiAlert ai_alert;
void ai_airdef_reset();
// Raised by 20, to 255 at most.
void ai_alert_raise();

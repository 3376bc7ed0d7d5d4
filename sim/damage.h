// Player damage: hits that add to an accumulated damage and knock out damage
// systems picked by a weighted roll, the systems' effects over time, the two
// cockpit warning lights, and the fates a flight ends with.
#pragma once

#include <cstdint>

struct GameContext;

constexpr int DAMAGE_SYSTEMS = 30;

// FlightFate: the career block's fate byte.
constexpr uint8_t FATE_NORMAL = 0;
constexpr uint8_t FATE_CREW_HIT = 1;
constexpr uint8_t FATE_CREW_HIT_TWICE = 2;
constexpr uint8_t FATE_SHOT_DOWN = 3;
constexpr uint8_t FATE_CRASHED = 4;
constexpr uint8_t FATE_TIME_EXPIRED = 5;  // also an ejection that lands without an open chute

struct DamageState {
  int16_t hits;                 // a heavy system hit counts 2
  uint16_t damage_points;
  int16_t accumulated;          // capped per tier
  uint16_t engine_failure_second;  // 0x7FF0 none
  uint16_t next_jitter_second;
  uint16_t time_limit_second;      // 0x7FF0 none
  uint8_t time_warning_shown;
  uint8_t engine_failure_armed;    // 100 after reset
  uint8_t stick_authority;         // percent
  uint16_t last_second;
  uint8_t system_hits[DAMAGE_SYSTEMS];
};
extern DamageState damage_state;

void damage_reset(GameContext* ctx);
void damage_player_hit(GameContext* ctx, int strength);
void damage_frame(GameContext* ctx);
// light 0 or 1 blinks for at least ticks more.
void damage_warning_light(GameContext* ctx, int light, int ticks);
void damage_show_text(const char* text, int seconds);
// Hits, damage points and crew hits into the career block's mission results.
void damage_debrief_copy();

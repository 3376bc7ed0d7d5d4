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

// DamageSystem: 0..4 stations 6..10, 12..17 stations 0..5; the others below.
constexpr int DAMAGE_HUD = 5;
constexpr int DAMAGE_INSTRUMENTS = 6;
constexpr int DAMAGE_ENGINE_LEFT = 18;
constexpr int DAMAGE_ENGINE_RIGHT = 19;
constexpr int DAMAGE_ENGINE_FAILURE = 20;
constexpr int DAMAGE_CONTROLS_A = 21;
constexpr int DAMAGE_CONTROLS_B = 22;
constexpr int DAMAGE_STICK_JITTER = 23;
constexpr int DAMAGE_THREAT_RECEIVER = 24;
constexpr int DAMAGE_JAMMERS = 25;
constexpr int DAMAGE_FLARES = 27;
constexpr int DAMAGE_CHAFF = 28;
constexpr int DAMAGE_CREW = 29;

// Game-image tables.
constexpr uint32_t DAMAGE_CAP_AT = 217354;        // image word + 2 x tier
constexpr uint32_t DAMAGE_SYSTEMS_AT = 217308;    // image word: DS offset of {weight, flags} x 30
constexpr uint32_t DAMAGE_COST_SCALE_AT = 217246;  // image word
constexpr uint16_t DAMAGE_DS_COSTS = 13072;       // u8 per system
constexpr uint16_t DAMAGE_DS_STATION_TEXTS = 13166;  // far pointer (offset, segment) per station
constexpr uint8_t DAMAGE_MAX_HITS = 0x03;
constexpr uint8_t DAMAGE_LIGHT = 0x40;  // not rolled for strengths above 50
constexpr uint8_t DAMAGE_HEAVY = 0x80;  // not rolled below 40; counts 2 hits
constexpr uint16_t DAMAGE_TEXT_SEGMENT = 11208;  // the flight messages' segment
constexpr uint16_t DAMAGE_NONE = 0x7FF0;         // no engine failure or time limit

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

// What damage_get reads out.
struct DamageTotals {
  int16_t hits;
  uint16_t damage_points;
  int16_t accumulated;
  uint16_t jitter_second;
  uint16_t time_limit_second;
};

void damage_reset(GameContext* ctx);
void damage_player_hit(GameContext* ctx, int strength);
// A station's system was hit: from its second hit the station is empty.
void damage_station_lost(int system, int station);
// The game text at a real-mode far pointer into the image, on the HUD for 4 s.
void damage_message(uint16_t segment, uint16_t offset);
void damage_frame(GameContext* ctx);
// light 0 or 1 blinks for at least ticks more.
void damage_warning_light(GameContext* ctx, int light, int ticks);
void damage_show_text(const char* text, int seconds);
// Hits, damage points and crew hits into the career block's mission results.
void damage_debrief_copy();
// Sets the accumulated damage, the next jitter second and the time limit
// (hits and damage points cleared), and reads the state out.
void damage_set(int accumulated, uint16_t jitter_second, uint16_t time_limit_second);
void damage_get(DamageTotals* out);
// The image offset of a far pointer's text, -1 when it lies outside the image.
int64_t damage_text_offset(uint16_t segment, uint16_t offset);

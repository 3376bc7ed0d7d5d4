// The AI of every mission object that can act: records, the wake schedule,
// the copy-in and copy-out of the object being processed, events, the hooks
// through which the player's aircraft is handed over when it goes down, the
// air defence and the interceptors.
#pragma once

#include <cstdint>
#include <cstdio>

struct World;
struct WorldObject;

// AiEvent codes.
constexpr int AI_EVENT_TIMER = 0;
constexpr int AI_EVENT_ARRIVED = 1;
constexpr int AI_EVENT_ABORT = 2;
constexpr int AI_EVENT_TACTICS = 3;
constexpr int AI_EVENT_HIT = 4;
constexpr int AI_EVENT_DESTROYED = 5;
constexpr int AI_EVENT_GO_HOME = 6;

// Record flags.
constexpr uint8_t AI_FLAG_ABORT_ENDS = 0x01;
constexpr uint8_t AI_FLAG_HIT_ENDS = 0x02;
constexpr uint8_t AI_FLAG_ARRIVED = 0x04;
constexpr uint8_t AI_FLAG_SHADOWED = 0x08;  // a ground shadow of the flight follows it
constexpr uint8_t AI_FLAG_ARMED = 0x10;
constexpr uint8_t AI_FLAG_SHORT = 0x20;
constexpr uint8_t AI_FLAG_PROTECTED = 0x40;

// One object's record in the 1990 game's byte layout (the renderer's object
// state hook reads its words by offset).
#pragma pack(push, 1)
struct AiRecord {
  uint16_t cls;
  uint16_t index;
  uint8_t hit_points;
  uint8_t flags;
  uint16_t next;
  uint16_t last_run;       // game ticks, low 16 bits
  uint16_t wake;           // game second
  uint8_t movement_state;  // 0..22
  uint8_t engagement_state;  // 0..3
  uint16_t resume;         // 0xFFFE on arrival, 0xFFFF never
  uint8_t weapon_slot;     // 0, 1, 255 none
  uint8_t rounds;
  uint16_t engagement_second;
  uint16_t target;         // mission id, 0 none
  uint16_t script_number;  // 1-based, 0 none
  uint16_t script_position;  // 0xFFFF ended
  int32_t speed;           // 1/256 ft per second
  int8_t pitch_offset;
  uint8_t height_hold;
  uint8_t params[10];
  uint8_t octant;
};
#pragma pack(pop)
static_assert(sizeof(AiRecord) == 43);
constexpr int AI_SHORT_RECORD = 22;

// What the flight loop hands the AI before every tick.
struct AiInputs {
  int32_t time;       // game ticks
  uint16_t second;
  uint16_t step;      // ticks of this frame
  int32_t view_mode;
  uint16_t designated_target, view_target;
  int32_t camera_x, camera_z;
  uint8_t jammer_a, jammer_b;
  uint16_t decoy_a_time, decoy_b_time;
  int32_t player_airspeed;  // 1/256 ft per second
  int32_t detail;
  int32_t time_of_day;
};
static_assert(sizeof(AiInputs) == 44);
extern AiInputs ai_inputs;

struct AiHooks {
  void (*object_changed)(int id);
  // The first line-of-sight obstacle between two points, 0 when clear.
  int (*line_of_sight)(const int32_t from[3], const int32_t to[3], int self);
};
extern AiHooks ai_hooks;

void ai_init(WorldObject** objects, int count, World* scene);
void ai_free();
void ai_tick();
void ai_event(int id, int event, int delay_seconds);
void ai_wake_now(int id);
// RenderHooks on_listed: wakes the owner of a drawn object.
void ai_on_node_drawn(WorldObject* object, int phase_count);
AiRecord* ai_record_get(int id);  // null for 0, beyond the count or inactive
void ai_player_speed(int32_t speed);
void ai_player_crash(int timed, int32_t speed);
void ai_player_step();
void ai_trace(FILE* stream, uint32_t frame);
// The empty per-frame hook of the flight loop and the warp run.
void ai_frame_hook();

// The air defence and the interceptors.
void ai_air_defence_tick();
void ai_alert_on_kill(const int32_t position[3]);
void ai_interceptor_dispatch();
bool ai_player_in_box();  // the player is inside the mission's battle box

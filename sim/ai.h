// The AI of every mission object that can act: records, the wake schedule,
// the copy-in and copy-out of the object being processed, events, and the
// hooks through which the player's aircraft is handed over when it goes down.
#pragma once

#include <cstddef>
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
constexpr uint8_t AI_FLAG_ABORT_ENDS = 0x01;  // event 2 ends the script; engages while it runs
constexpr uint8_t AI_FLAG_HIT_ENDS = 0x02;
constexpr uint8_t AI_FLAG_ARRIVED = 0x04;
constexpr uint8_t AI_FLAG_SHADOWED = 0x08;  // a ground shadow of the flight follows it
constexpr uint8_t AI_FLAG_ARMED = 0x10;
constexpr uint8_t AI_FLAG_SHORT = 0x20;
constexpr uint8_t AI_FLAG_PROTECTED = 0x40;

constexpr uint16_t AI_RESUME_ON_ARRIVAL = 0xFFFE;
constexpr uint16_t AI_RESUME_NEVER = 0xFFFF;
constexpr uint16_t AI_SCRIPT_ENDED = 0xFFFF;
constexpr uint8_t AI_NO_SLOT = 255;
constexpr uint16_t AI_LAST_SECOND = 0x7FF0;  // no wake or resume second lies later

// World flags the AI reads and sets beside the store's own.
constexpr uint16_t AI_WOBJ_SIMULATED = 0x0800;
constexpr uint16_t AI_WOBJ_EVERY_TICK = 0x4000;  // with a class of kind 0 or 1

// One object's record in the 1990 game's byte layout (the renderer's object
// state hook reads its words by offset).
#pragma pack(push, 1)
struct AiRecord {
  uint16_t cls;
  uint16_t index;
  uint8_t hit_points;
  uint8_t flags;
  uint16_t next;             // the wake list; 0 ends it
  uint16_t last_run;         // game ticks, low 16 bits
  uint16_t wake;             // game second
  uint8_t movement_state;    // 0..22
  uint8_t engagement_state;  // 0..3
  uint16_t resume;           // game second; AI_RESUME_ON_ARRIVAL, AI_RESUME_NEVER
  uint8_t weapon_slot;       // 0, 1, AI_NO_SLOT
  uint8_t rounds;
  uint16_t engagement_second;
  uint16_t target;           // mission id, 0 none
  uint16_t script_number;    // 1-based, 0 none
  uint16_t script_position;  // AI_SCRIPT_ENDED
  int32_t speed;             // 1/256 ft per second
  int8_t pitch_offset;       // a helicopter's nose-down attitude
  uint8_t height_hold;       // in units of 16 ft
  uint8_t params[10];        // by movement state
  uint8_t octant;            // toward the destination when it was set
};
#pragma pack(pop)
static_assert(sizeof(AiRecord) == 43);
static_assert(offsetof(AiRecord, next) == 6 && offsetof(AiRecord, movement_state) == 12 &&
              offsetof(AiRecord, weapon_slot) == 16 && offsetof(AiRecord, target) == 20 &&
              offsetof(AiRecord, script_number) == 22 && offsetof(AiRecord, speed) == 26 &&
              offsetof(AiRecord, pitch_offset) == 30 && offsetof(AiRecord, params) == 32 &&
              offsetof(AiRecord, octant) == 42);
constexpr int AI_SHORT_RECORD = 22;  // a short record stores back its bytes up to the target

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
  // After the AI wrote an object back.
  void (*object_changed)(int id);
  // The first line-of-sight obstacle between two points, 0 when clear.
  int (*line_of_sight)(const int32_t from[3], const int32_t to[3], int self);
};
extern AiHooks ai_hooks;

// Flight start and end. objects holds count + 1 entries (the world object of
// each mission id, index 0 unused); scene is the flight's world.
void ai_init(WorldObject** objects, int count, World* scene);
void ai_free();

// One object of a class alone in the world, flying its script from the
// flight's start as the schedule steps it in frames of frame_ticks: never
// drawn nor watched, nothing to engage, nothing it does reaching the rest of
// the game.
struct AiScriptRun {
  uint16_t cls, desc;
  int32_t position[3];  // where the loader puts it, 1/256 ft
  int heading;          // 2880 a turn
  const uint8_t* script;  // relocated, as the loader leaves it
  int length;
  int event;  // the mission event waited for
  int frame_ticks;
  int last_second;
};
// The fastest (ft/s) the class's movement flies or drives it.
uint16_t ai_class_top_speed(uint16_t cls);
// The game second in which its script sends the event, or -1 when it has
// not by last_second. The flight's AI is left as it was (no flight may run
// meanwhile).
int ai_script_event_second(const AiScriptRun& run);
// Runs every object whose wake second has come.
void ai_tick();
void ai_event(int id, int event, int delay_seconds);
void ai_wake_now(int id);
// RenderHooks on_listed: wakes the owner of a drawn object.
void ai_on_node_drawn(WorldObject* object, int phase_count);
AiRecord* ai_record_get(int id);  // null for 0, beyond the count or inactive
int ai_target_of(int id);         // -1 without a record
int ai_wake_list_head();
// Takes an object out of the schedule: hidden, its target and tracking dropped.
void ai_deactivate(int id);
// An object destroyed by any road (a weapon, a collision, a script's destroy
// step, a fall): its tracking of the player leaves the threat warnings'
// tracking count, and it takes no further part. A wreck leaves the AI where
// it lies; an aircraft falling in movement state 7 keeps only its fall. No
// event reaches either again.
void ai_object_destroyed(int id);
bool ai_destroyed(int id);
// The object's place in the 1990 game's memory (records of 67 bytes from 16).
uint16_t ai_object_record_address(int id);
extern uint16_t (*ai_record_address)(int id);

// The player's aircraft: its speed every frame, the crash that hands it to
// the falling behaviour, and one step of that behaviour.
void ai_player_speed(int32_t speed);
void ai_player_crash(int timed, int32_t speed);
void ai_player_step();

// The ZR_AI_TRACE lines of every active object.
void ai_trace(FILE* stream, uint32_t frame);
// The empty per-frame hook of the flight loop and the warp run.
void ai_frame_hook();

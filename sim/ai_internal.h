// What the AI's modules share: the object being processed, the records and
// their schedule, the scripts, the tables read from the game image and the
// class and weapon fields they read.
#pragma once

#include <cstdint>

#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "sim/ai.h"

struct World;
struct WorldObject;

// Game image tables (DS offsets, image offsets where said).
constexpr uint16_t AI_DS_STATE_FLAGS = 0x0E38;  // u8 per movement state
constexpr uint8_t AI_STATE_ENGAGES = 0x01;
constexpr uint8_t AI_STATE_LEADS = 0x04;        // followers fly in formation on it
constexpr uint16_t AI_DS_AGGRESSION = 0x0E50;   // u8 per tier
constexpr uint16_t AI_DS_HOLD_FIRE = 0x0E56;    // u8 per tier
constexpr uint16_t AI_DS_KILL_ALERT = 0x1DD8;   // u8 per tier
constexpr uint16_t AI_DS_DISPATCH_EVERY = 0x1DDE;
constexpr uint16_t AI_DS_DISPATCH_LIMIT = 0x1DE4;  // + tier + 5 x year
constexpr uint16_t AI_DS_ALERT_LEVEL = 0x1E12;
constexpr uint16_t AI_DS_DEFAULT_WEAPON = 0x114A;
constexpr uint16_t AI_DS_NO_CLASS = 0x0000;  // read as the class of an object without a record
constexpr uint32_t AI_SKILL_BYTES = 0x2BB20;    // image offset
constexpr uint32_t AI_INTERCEPTOR_TYPES = 0x2B8B3;  // image offset, 32 rows of 8
constexpr int AI_INTERCEPTOR_ROWS = 32;
constexpr uint32_t AI_INTERCEPTOR_FALLBACK = 0x2B9B6;
constexpr uint16_t AI_PLAYER_CLASS = 0x1D06;

// ObjectClass fields (beside the game image's own EXE_CLASS_*).
constexpr uint16_t AI_CLASS_FLAGS = 2;         // u16, world and collision flags
constexpr uint16_t AI_CLASS_VULNERABILITY = 6;  // u8 per weapon kind or band
constexpr uint16_t AI_CLASS_HIT_POINTS = 11;
constexpr uint16_t AI_CLASS_WEAPONS = 12;      // u16 per slot
constexpr uint16_t AI_CLASS_ROUNDS = 16;       // u8 per slot
constexpr uint16_t AI_CLASS_PERFORMANCE = 19;  // u16 DS offset of the performance words
// Bit 1 of the AI flags has three uses: a scoring enemy to the loader and
// the weapons, dormant while the mission's switch is off, an interceptor to
// the tactics and the dispatch.
constexpr uint8_t AI_CLASS_BIT1 = EXE_CLASS_AI_ENEMY;
constexpr uint8_t AI_CLASS_DRIVEN = EXE_CLASS_AI_BRAINS;
constexpr uint8_t AI_CLASS_AIMS_IN_PITCH = 0x08;

// Class kinds.
constexpr uint8_t AI_KIND_AIRCRAFT = 0;
constexpr uint8_t AI_KIND_HELICOPTER = 1;
constexpr uint8_t AI_KIND_VEHICLE = 2;
constexpr uint8_t AI_KIND_SITE = 4;

// ObjectDesc fields (beside EXE_DESC_HEIGHT, the rest height).
constexpr uint16_t AI_DESC_FLAGS = 42;  // u16 flag template

// WeaponDef fields.
constexpr uint16_t AI_DEF_KIND = 0;
constexpr uint16_t AI_DEF_STRENGTH = 1;
constexpr uint16_t AI_DEF_DISTANCE = 2;  // u16; its high byte is the range at +3
constexpr uint16_t AI_DEF_RANGE = 3;
constexpr uint16_t AI_DEF_ELEVATION = 4;
constexpr uint16_t AI_DEF_WAIT = 5;
constexpr uint16_t AI_DEF_BAND = 6;
constexpr uint16_t AI_DEF_FIRE_STRENGTH = 7;
constexpr uint16_t AI_DEF_FIRE_RANGE = 9;  // u16, ft
constexpr uint16_t AI_DEF_FIRE_ELEVATION = 11;
constexpr uint16_t AI_DEF_TO_TRACKING = 16;
constexpr uint16_t AI_DEF_TO_FIRST_TEST = 17;
constexpr uint16_t AI_DEF_BETWEEN_TESTS = 18;
constexpr uint16_t AI_DEF_AFTER_FIRING = 19;
constexpr uint16_t AI_DEF_AIM_ERROR = 20;  // u16
constexpr uint16_t AI_DEF_SPEED = 28;      // u16, ft/s
constexpr uint16_t AI_DEF_GUIDED = 33;
constexpr uint16_t AI_DEF_FIRING_RANGE = 34;  // u16, ft
constexpr uint16_t AI_DEF_FLAGS = 42;
constexpr uint8_t AI_DEF_LEADS = 0x08;
constexpr uint8_t AI_DEF_SLOW = 0x40;

// Performance words.
constexpr int AI_PERF_TURN = 0;
constexpr int AI_PERF_MAX = 1;
constexpr int AI_PERF_CRUISE = 2;
constexpr int AI_PERF_MIN = 3;
constexpr int AI_PERF_ACCEL = 4;
constexpr int AI_PERF_MIN_ALT = 5;

// The object being processed: copies of its record, of its world object
// (flags without the renderer's bit 3) and of its class's performance words.
struct AiCurrent {
  int id;
  AiRecord rec;
  uint16_t desc;
  uint16_t flags;
  int32_t pos[3];  // x, y, z
  int heading, pitch, roll;
  uint16_t perf[6];
  uint8_t kind, ai_flags;
  uint16_t sleep;      // the behaviour's sleep request, seconds
  int32_t elapsed;     // ticks since its last step
};
extern AiCurrent ai_cur;

// Records and world objects by mission id.
int ai_count();
AiRecord* ai_rec(int id);  // active or not; null outside 1..n
bool ai_active(int id);
WorldObject* ai_world(int id);
void ai_load(int id);
void ai_store();
void ai_record_init(int id, uint16_t cls, uint8_t first_second);
// The world object table, the scene map of ai_on_node_drawn and the obstacle grid.
void ai_scene_map_build(WorldObject** objects, int count, const World* scene);
// The direction of (dx, dz) in eighths: 0 toward +z, 2 toward +x, 4 toward -z, 6 toward -x.
int ai_octant_of(int32_t dx, int32_t dz);
// The current object's destination (x >> 16, y >> 12, z >> 16) and octant.
void ai_set_destination(int32_t x, int32_t y, int32_t z);
void ai_stop_tracking(const AiRecord* r);
// The wake list.
void ai_wake_remove(int id);
void ai_wake_reinsert(int id);  // unlinked and inserted again by its wake second
// The scripts: number 1.. of the pool; null and 0 outside it.
const uint8_t* ai_script_bytes(int number, int* length);
constexpr int AI_BUILTIN_SCRIPTS = 7;
int ai_builtin_first();
uint8_t ai_skill(int n);       // 0..5
// The player's side: the player and every object the mission marks as a
// friend, the side the AI's target choice chooses among.
bool ai_players_side(int id);
// The global objects of the mission with world objects, from the last.
int ai_interceptor_count();
int ai_interceptor_at(int k);

// Mission values.
inline int ai_tier() { return mission_state.tier; }
inline int ai_year() { return mission_state.year; }

// Class and weapon fields.
inline uint8_t ai_class_kind(uint16_t cls) { return exe_ds_byte(uint32_t(cls) + EXE_CLASS_KIND); }
inline uint8_t ai_class_ai(uint16_t cls) { return exe_ds_byte(uint32_t(cls) + EXE_CLASS_AI_FLAGS); }
// The slot's weapon: slot 255 reads the class's word at +522, kept as it was.
inline uint16_t ai_class_weapon(uint16_t cls, int slot) {
  return exe_ds_word(uint32_t(cls) + AI_CLASS_WEAPONS + 2u * uint32_t(slot));
}
inline uint8_t ai_class_rounds(uint16_t cls, int slot) {
  return exe_ds_byte(uint32_t(cls) + AI_CLASS_ROUNDS + uint32_t(slot));
}
inline uint8_t ai_def_byte(uint16_t def, uint16_t field) { return exe_ds_byte(uint32_t(def) + field); }
inline uint16_t ai_def_word(uint16_t def, uint16_t field) { return exe_ds_word(uint32_t(def) + field); }
// A DS byte of the game image that the image holds (false past its end).
bool ai_ds_inside(uint32_t ds);
// The parameter bytes as little-endian numbers.
inline uint16_t ai_param16(const AiRecord& r, int at) { return uint16_t(r.params[at] | (r.params[at + 1] << 8)); }
inline void ai_set_param16(AiRecord& r, int at, uint16_t v) {
  r.params[at] = uint8_t(v);
  r.params[at + 1] = uint8_t(v >> 8);
}
inline int32_t ai_param32(const AiRecord& r, int at) {
  return int32_t(uint32_t(ai_param16(r, at)) | uint32_t(ai_param16(r, at + 2)) << 16);
}
inline void ai_set_param32(AiRecord& r, int at, int32_t v) {
  ai_set_param16(r, at, uint16_t(uint32_t(v)));
  ai_set_param16(r, at + 2, uint16_t(uint32_t(v) >> 16));
}
// min(second + seconds, AI_LAST_SECOND), summed wide.
inline uint16_t ai_second_plus(uint32_t seconds) {
  const uint32_t s = uint32_t(ai_inputs.second) + seconds;
  return uint16_t(s < AI_LAST_SECOND ? s : AI_LAST_SECOND);
}

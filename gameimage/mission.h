// The one loaded mission: its state and its objects (1-based ids), loading a
// year's world and a mission with their logic (the mission's 8086 code or a
// provider's native table), and the reports and lookups of flight and career.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "gameimage/overlay.h"
#include "gameimage/stream.h"

constexpr int MISSION_SLOTS = 5;
constexpr int MISSION_WAYPOINTS = 4;
constexpr int MISSION_MARKERS = 5;
constexpr int MISSION_AIRFIELDS = 7;
constexpr int MISSION_AIRFIELD_POINTS = 8;
constexpr int MISSION_FRIENDS = 5;
constexpr int MISSION_MAX_OBJECTS = 0xFFFF;  // ids are u16
constexpr uint16_t MISSION_PLAYER_CLASS = 0x1D06;
constexpr uint16_t MISSION_PLAYER_DESC = 0x9EA0;
constexpr uint16_t MISSION_SPECIAL_DESC = 0xA4A2;  // object 2
constexpr uint8_t MISSION_TYPE_PLAYER = 61;
constexpr uint8_t MISSION_TYPE_SPECIAL = 254;
constexpr uint8_t MISSION_TYPE_SCATTERED = 255;
constexpr uint8_t MISSION_NO_SLOT = 255;

struct MissionObject {
  uint8_t type;   // the element's command byte; 255 scattered, 254 object 2, 61 the player
  uint16_t cls;   // ObjectClass DS offset, 0 for scenery
  uint16_t desc;  // ObjectDesc DS offset
  int32_t x, y, z;
  int16_t heading;  // 2880 per turn
  uint8_t global;
  uint8_t brains;     // 1: has an AI record
  uint8_t objective;  // 1: a mission target
  uint8_t flags;      // bits 0 and 1 from attributes 138 and 139
  uint8_t is_friend;
  uint8_t slot;  // 0..4, 255 none
  int16_t group;  // -1 none
  uint8_t random1, random2;  // 0..3 each
  int16_t script_length;
  uint8_t* script;  // into the script pool, null when none
};

// A mission's native logic (custom missions), in the 1990 code's entry order.
struct MissionLogicOps {
  bool (*briefing_text)(char* text, int variant, int year, const MissionLogicOps* ops);
  void (*object_destroyed)(int id, int slot);  // slot 0..4, or -1
  void (*event)(int number);  // 69 a photograph taken, 70 the pilot died in a debrief mission
  bool (*debrief)(char* text, int landing_quality, int year, int16_t* score_out);
  uint8_t counts_for_career;
};

struct MissionXZ {
  int32_t x, z;
};

struct MissionAirfield {
  uint16_t id;
  int32_t x, y, z;
  char name[32];
};

struct MissionState {
  char name[16];  // "" for a world-only load
  int32_t year;   // 0..2 for 1991..1993
  int32_t tier;   // 0..4
  MissionLocation* locations;
  int32_t location_count;
  int32_t location_first[MISSION_LOCATION_TYPES];
  int32_t location_count_by_type[MISSION_LOCATION_TYPES];
  const char** place_names;  // into the world stream
  int32_t place_name_count;
  MissionXZ airfield_points[MISSION_AIRFIELD_POINTS];
  int32_t airfield_point_count;
  char title[48];
  int32_t variant_count, variant, variant3, variant3_count;
  int32_t target_area[4];
  uint8_t e35f, no_score, debrief;
  MissionPoint previous_point;
  MissionPoint start_point;
  uint16_t start_heading;
  MissionPoint landing_point;
  uint16_t slot_ids[MISSION_SLOTS];
  uint8_t slot_names[MISSION_SLOTS];
  MissionPoint slot_points[MISSION_SLOTS];
  int32_t waypoint_count;
  MissionPoint waypoints[MISSION_WAYPOINTS];
  char waypoint_names[MISSION_WAYPOINTS][16];
  int32_t selected_waypoint;
  int32_t marker_count;  // as read; MISSION_MARKERS stored
  MissionPoint markers[MISSION_MARKERS];
  char marker_names[MISSION_MARKERS][32];
  int32_t airfield_count;  // as read; MISSION_AIRFIELDS stored
  MissionAirfield airfields[MISSION_AIRFIELDS];
  uint16_t friends[MISSION_FRIENDS];
  int32_t friend_count;
  MissionObject* objects;
  int32_t object_count, object_capacity;
  int32_t group_count;
  uint8_t* script_pool;
  int32_t script_used, script_capacity;
  uint8_t* code_blob;
  int32_t code_blob_size;
  OverlayRunner* runner;
  const MissionLogicOps* logic;  // not owned
  char briefing[MISSION_TEXT_SIZE + 1];
  const char* slot_place_names[MISSION_SLOTS];  // "" when none
};

extern MissionState mission_state;

// The loader's providers (custom missions); null by default. The stream
// provider is asked first for every stream; on true *out is the stream.
using MissionStreamProvider = bool (*)(const char* name, Bytes* out);
using MissionLogicProvider = const MissionLogicOps* (*)(const char* name);
extern MissionStreamProvider mission_stream_provider;
extern MissionLogicProvider mission_logic_provider;

// Prepares a mission for play: unload, reseed (seed ^ 16 random bits), the
// time-of-day roll, load. A null name loads the year's world alone.
bool mission_init(const char* name, int year, int tier, uint32_t seed);
bool mission_load(const char* name, int year, int tier);
// mission_unload, then mission_load, without reseeding.
bool mission_reload(const char* name, int year, int tier);
void mission_unload();
// A year as the game's worlds are named, exactly "1991", "1992" or "1993":
// its index 0..2, else -1. MISSION_YEAR_WANTED says what a refused one should be.
int mission_year_index(const char* text);
constexpr const char* MISSION_YEAR_WANTED = "a year, 1991, 1992 or 1993";

MissionObject* mission_object(int id);  // null for 0 or past the count (id taken as u16)
const char* mission_place_name(int index);  // "" outside the table or for an empty entry

// The briefing into mission_state.briefing; one 16-bit draw in every case.
bool mission_briefing_text();
void mission_object_destroyed(int id);
void mission_event(int number);

// The debrief test screen's operations.
bool mission_slot_killed(int n);
uint16_t mission_target_id(int n);  // the n-th objective object, 0 when none
bool mission_target_destroyed(int n);
bool mission_event_checked(int number);

// The 1990 game's world and mission stream format (1991.w .. 1993.w and the
// mission files): the parser that fills the mission state from a stream,
// draws the mission's random choices, relocates AI scripts and keeps the code.
#pragma once

#include <cstddef>
#include <cstdint>

struct MissionPoint {
  int32_t x, y, z;  // world units, 1/256 ft
};

// One world location: a place where the mission may put something.
struct MissionLocation {
  uint8_t type;  // 0..8
  uint8_t name;  // place-name index, 255 none
  uint16_t used;
  int32_t x, z;
};
static_assert(sizeof(MissionLocation) == 12);

constexpr int MISSION_LOCATION_TYPES = 9;
constexpr uint8_t MISSION_LOCATION_AIRBASE = 6;  // the type of the air bases
constexpr uint16_t MISSION_NO_PLACE = 0xFFFF;  // an element without a place-name index

// The run of records that a pick of each type draws from: the last run of
// consecutive records of that type (a later run replaces an earlier one);
// first and length 0 for a type without records. Types are 0..8.
template <class Location>
void mission_location_runs(const Location* locations, int32_t count, int32_t first[MISSION_LOCATION_TYPES],
                           int32_t length[MISSION_LOCATION_TYPES]) {
  for (int t = 0; t < MISSION_LOCATION_TYPES; t++) first[t] = length[t] = 0;
  int32_t run_start = 0;
  for (int32_t i = 1; i <= count; i++) {
    if (i == count || locations[i].type != locations[run_start].type) {
      const uint8_t t = locations[run_start].type;
      first[t] = run_start;
      length[t] = i - run_start;
      run_start = i;
    }
  }
}

// Stream bytes (after the command byte).
constexpr uint8_t MISSION_CMD_POINT = 2;
constexpr uint8_t MISSION_CMD_AIRFIELD = 15;
constexpr uint8_t MISSION_CMD_MARKER = 40;
constexpr uint8_t MISSION_CMD_WAYPOINT = 67;
constexpr uint8_t MISSION_CMD_IGNORED = 74;
constexpr uint8_t MISSION_CMD_PATH = 128;
constexpr uint8_t MISSION_CMD_VARIANT3 = 131;
constexpr uint8_t MISSION_CMD_VARIANT = 132;
constexpr uint8_t MISSION_CMD_SCATTER = 133;
constexpr uint8_t MISSION_CMD_TITLE = 135;
constexpr uint8_t MISSION_CMD_TARGET_AREA = 136;
constexpr uint8_t MISSION_CMD_E35F = 137;
constexpr uint8_t MISSION_CMD_NO_SCORE = 138;
constexpr uint8_t MISSION_CMD_DEBRIEF = 139;
constexpr uint8_t MISSION_END = 0xFF;

constexpr uint8_t MISSION_ATTR_HEADING = 128;
constexpr uint8_t MISSION_ATTR_TIER1 = 130;
constexpr uint8_t MISSION_ATTR_TIER3 = 131;
constexpr uint8_t MISSION_ATTR_VARIANT = 132;
constexpr uint8_t MISSION_ATTR_OBJECTIVE = 133;
constexpr uint8_t MISSION_ATTR_SLOT = 134;
constexpr uint8_t MISSION_ATTR_FRIEND = 135;
constexpr uint8_t MISSION_ATTR_PLACE = 136;
constexpr uint8_t MISSION_ATTR_SCRIPT = 137;
constexpr uint8_t MISSION_ATTR_FLAG0 = 138;
constexpr uint8_t MISSION_ATTR_FLAG1 = 139;

constexpr uint8_t MISSION_POS_ABSOLUTE = 0;
constexpr uint8_t MISSION_POS_GROUND = 1;
constexpr uint8_t MISSION_POS_LOCATION = 2;
constexpr uint8_t MISSION_POS_PER_YEAR = 3;
constexpr uint8_t MISSION_POS_PREVIOUS = 4;
constexpr uint8_t MISSION_POS_START = 5;
constexpr uint8_t MISSION_POS_SLOT = 6;

// Tables of the game image the parser reads (DS offsets).
constexpr uint16_t MISSION_YEAR_HEADINGS = 0x0EA0;    // u16 per year & 3: the heading of scattered objects
constexpr uint16_t MISSION_GROUP_TEMPLATES = 0x100E;  // u16 DS offsets of the group templates
constexpr uint16_t MISSION_SCATTER_TABLES = 0x1024;   // far pointer per location type
constexpr uint16_t MISSION_AIRFIELD_DESC = 0x941C;

// A stream being read. Past the end every byte reads 0xFF and the stream is
// marked truncated; the position never passes the end.
struct MissionStream {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool truncated;
};

uint8_t mission_read_u8(MissionStream* stream);
uint16_t mission_read_u16(MissionStream* stream);
// One 3-byte coordinate in feet as a world coordinate (b0 << 8 | b1 << 16 | b2 << 24).
int32_t mission_read_coord(MissionStream* stream);

// Parses a stream into the mission state: the world file with keep_blob
// false, is_world true and buffer slot 0; a mission file with keep_blob
// true, is_world false and slot 1. false after one "mission: " message.
bool mission_parse_stream(bool keep_blob, bool is_world, const char* name, int buffer_slot);
// Rewrites a freshly copied AI script in place, as the parser does with each
// object's: slot indices become the slots' object ids, and a slot-form step
// becomes a step to its slot's point (slot_points[0..4]) or to the point
// before the object, in absolute coordinates.
void mission_relocate_script(uint8_t* script, size_t length, const MissionPoint* slot_points,
                             const uint16_t* slot_ids, const MissionPoint& previous_point);
// Frees every block the parser made (stream blocks, locations, place names,
// objects, script pool, code blob); the caller zeroes the state.
void mission_stream_release();

// The variant that command 132 sets in place of its draw; -1 for none.
void mission_set_forced_variant(int variant);
// A forced variant (-1 none) of a mission with count variants (command
// 132's byte, 0 without it) is one of them: true, else false after
// "mission: NAME: no variant V: the mission has ...". The parser refuses
// such a mission; a reader that knows the count first asks here too.
bool mission_forced_variant_fits(const char* name, int variant, int count);

// A random unused location of the type, marked used: its index, or -1 after
// a message naming the stream and the element's offset.
int mission_pick_location(int type, const char* stream_name, size_t offset);

// The spawners of the scatter command: false when the object table is full.
bool mission_spawn_group(uint16_t group_template, int32_t x, int32_t z);
bool mission_spawn_object(uint16_t cls, int32_t x, int32_t z, int16_t group);
// Whether a placed object of class cls is global: on the global lists of the
// world and of the collision world, seen and hit from everywhere, never in
// their grids. So is one whose class has brains and a kind below 4.
uint8_t mission_class_global(uint16_t cls);
// Appends an object; its 1-based id, or 0 when 65535 objects exist already.
// mission_add_object takes the descriptor from the class and applies its
// brains rule (random draws); the raw form takes what it is given.
uint16_t mission_add_object(uint8_t type, uint16_t cls, MissionPoint point, int16_t heading, uint8_t global,
                            bool extra_random);
uint16_t mission_add_object_raw(uint8_t type, uint16_t cls, uint16_t desc, MissionPoint point, int16_t heading,
                                uint8_t global);

// "mission: %s: %s at %#zx"
void mission_report_error(const char* stream_name, const char* message, size_t offset);

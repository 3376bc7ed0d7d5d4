// Custom mission files: the JSON format mission authors and the editor write,
// read into a fixed-size CustomMission record and checked for its form, with
// the first error only as a message for the author ("line %d: ..."). The checks
// against the game's own data come afterwards, elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int CUSTOM_MAX_OBJECTS = 256;
constexpr int CUSTOM_MAX_WAYPOINTS = 16;
constexpr int CUSTOM_MAX_OBJECTIVES = 16;
constexpr int CUSTOM_MAX_TEXTS = 8;    // briefing texts, and debriefing sets
constexpr int CUSTOM_TEXT_MAX = 1200;  // characters of a briefing or debriefing text
constexpr size_t CUSTOM_FILE_CAP = 4194304;  // the reader's buffer never grows past 4 MB
// The coordinates a file may give, and where a point may come to once its
// place or its chain of near-offsets is added: the stream holds 24 bits.
constexpr int32_t CUSTOM_FEET_MAX = 4194303;

// CustomLocation kinds.
constexpr int CUSTOM_AT_XZ = 0;
constexpr int CUSTOM_AT_PLACE = 1;
constexpr int CUSTOM_NEAR_START = 2;
constexpr int CUSTOM_NEAR_OBJECT = 3;
constexpr int CUSTOM_RANDOM_BASE = 4;
constexpr int CUSTOM_NAMED_BASE = 5;

// CustomObjective types.
constexpr int CUSTOM_DESTROY = 0;
constexpr int CUSTOM_PHOTOGRAPH = 1;
constexpr int CUSTOM_PROTECT = 2;
constexpr int CUSTOM_LAND = 3;

struct CustomLocation {
  int32_t kind;
  int32_t x;    // feet: the x coordinate for CUSTOM_AT_XZ, else the offset dx
  int32_t z;    // feet: the z coordinate for CUSTOM_AT_XZ, else the offset dz
  int32_t alt;  // feet
  char name[40];  // place, object id or air base; the waypoint of a landing at one
  int32_t line;   // of the JSON object that gave it; 0 when absent
  int32_t near_object;  // near an object: the index of the object named, found once by the parse
};

struct CustomWaypoint {
  char name[16];
  CustomLocation position;
  int32_t variant_mask;  // bit v = in variant v; 0 = in every variant
  int32_t line;
};

struct CustomObject {
  char id[40];  // may be empty
  char type_name[40];  // as written
  int32_t type_number;  // the type's command byte once checked against the game; -1 before / unknown
  CustomLocation position;
  int32_t heading;  // 2880ths of a turn
  uint8_t target;
  uint8_t friendly;
  char group[40];
  int32_t min_tier;  // 0, 1 or 3
  int32_t slot;      // 0..4, -1 none
  int32_t variant_mask;
  int32_t line;
  int32_t pickup_objective;  // the objective whose helicopter this is, -1 none
};

struct CustomObjective {
  int32_t type;
  // destroy: the targets; photograph: the target; protect: the objects;
  // land: the waypoint (empty = none).
  char target[40];
  int32_t count;    // destroy: how many (0 = all of them)
  int32_t partial;  // destroy: how many give a partial result
  int32_t photos;   // photograph
  uint8_t intact;   // photograph
  uint8_t required;
  uint8_t has_pickup;  // protect
  char pickup_by[40];  // the helicopter's object id
  char pickup_at[16];  // the pickup zone's waypoint
  int32_t wait;        // seconds
  char approach[96];
  char leave[96];
  char home[96];
  int32_t line;
  int32_t target_line;  // of the target's value; the objective's line for a default
};

struct CustomDebriefing {
  char* success;
  char* partial;  // null when the set has none: the failure text stands in
  char* failure;
};

// One mission. The texts are heap blocks owned by the record.
struct CustomMission {
  std::string path;  // kept when the record is cleared for parsing
  char title[48]{};
  char menu_name[45]{};
  int32_t year_index = 0;  // 0..2 for 1991..1993; -1 after a parse that stopped before the year
  int32_t variants = 0;    // 0, or 2..8
  CustomLocation start{};
  int32_t start_field_line = 0;  // of the start's "airbase" value; 0 when the file leaves the start out
  CustomLocation landing{};
  uint8_t landing_at_waypoint = 0;
  // The field that names the landing ("landing.airbase", "landing.waypoint"
  // or a land objective's "objectives[i].waypoint") and its value's line;
  // empty when the file leaves the landing out.
  char landing_field[32]{};
  int32_t landing_field_line = 0;
  uint8_t populate = 0;
  CustomObject objects[CUSTOM_MAX_OBJECTS]{};
  int32_t object_count = 0;
  CustomWaypoint waypoints[CUSTOM_MAX_WAYPOINTS]{};
  int32_t waypoint_count = 0;
  CustomObjective objectives[CUSTOM_MAX_OBJECTIVES]{};
  int32_t objective_count = 0;
  char* briefings[CUSTOM_MAX_TEXTS]{};
  int32_t briefing_count = 0;
  CustomDebriefing debriefings[CUSTOM_MAX_TEXTS]{};
  int32_t debriefing_count = 0;

  CustomMission() = default;
  ~CustomMission();
  CustomMission(const CustomMission&) = delete;
  CustomMission& operator=(const CustomMission&) = delete;
};

// Reads the file (at most 4190208 bytes) and parses it; the record's path
// becomes path. False with the first error in the buffer.
bool custom_mission_read(const char* path, CustomMission* mission, char* error, size_t capacity);
// Clears the record (keeping its path, freeing texts it still holds) and
// fills it from the text; false with the first error in the buffer.
bool custom_mission_parse(const char* text, size_t length, CustomMission* mission, char* error,
                          size_t capacity);
// Frees the briefing and debriefing texts and clears their pointers; the
// counts stay until the next parse.
void custom_mission_free(CustomMission* mission);

// The pseudo-mission of explore mode for year index 0..2: random air bases,
// the usual scattered objects, empty texts, nothing else. False when out of
// memory.
bool explore_mission_make(CustomMission* mission, int year_index);

int custom_object_find(const CustomMission* mission, const char* id);        // exact, non-empty id; -1
// Whether an objective's target text names the object: "all" the objects
// marked as targets, any other text a non-empty id or group, exact case.
bool custom_target_matches(const CustomObjective* objective, const CustomObject* object);
// The variants a mission is flown as: 1 when it gives none.
int custom_variant_count(const CustomMission* mission);
// Whether a variants mask holds variant v (0..7): a mask of 0 is in every
// variant.
bool custom_in_variant(int32_t mask, int v);
// Whether the object is in the flight of variant v at this tier: in that
// variant and behind no difficulty gate above the tier.
bool custom_object_in_flight(const CustomObject* object, int v, int tier);
// How many of its objects a destroy must destroy when `in_flight` of them
// are in the flight: its count, all of them when 0 or more than there are.
int custom_destroy_needed(const CustomObjective* objective, int in_flight);
int custom_waypoint_find(const CustomMission* mission, const char* name);    // any letter case; -1
char* custom_strdup(const char* text);  // a heap copy (free it); null when out of memory

// A buffer of this size holds every refusal of the read and of the checks
// whole, a part that may not fit beside the rest fitted to it: the size
// every caller gives.
constexpr size_t CUSTOM_MESSAGE_SIZE = 256;

// The first-error rule of the mission checks: only the first message is kept,
// "line %d: " before it when line > 0, cut to the buffer's capacity.
struct CustomErrorState {
  char* buffer;
  size_t capacity;
  bool failed;
};
__attribute__((format(printf, 3, 4))) void custom_error(CustomErrorState* state, int line,
                                                        const char* format, ...);
// A refusal with one part that may not fit the buffer beside the rest (a
// name of any length, a list): text(part) makes the message around the part,
// fit(room) the part in at most room bytes as the message shows them, so that
// the message keeps its reason whole. A buffer too small even for the rest
// and the part's shortest form holds the start of that, cut as
// custom_error cuts.
void custom_error_fit(CustomErrorState* state, int line, const std::function<std::string(const char* part)>& text,
                      const std::function<std::string(size_t room)>& fit);
// A message, or a part of one, as text.
__attribute__((format(printf, 1, 2))) std::string custom_message(const char* format, ...);
// How many bytes a text takes in a message (a byte the message cannot show
// as it is takes four, \xNN).
size_t custom_shown_length(const std::string& text);
// A name in at most room bytes as shown: whole, or its start and "...".
std::string custom_fit_name(const char* name, size_t room);
// Entries joined by ", " (" and " before the last when and_last) in at most
// room bytes as shown: all of them, or the first few and " and N more"; the
// first is always named.
std::string custom_fit_list(const std::vector<std::string>& entries, size_t room, bool and_last);
// The refusal of a landing whose home zone would hold the start point, at the
// mission's field that names the landing.
void custom_error_landing_at_start(CustomErrorState* state, const CustomMission* mission);

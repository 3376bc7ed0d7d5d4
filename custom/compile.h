// The custom mission compiler: the active mission written as a stream of the
// 1990 game's mission format for its own loader (start, take-off, pickup
// points, landing, waypoints per variant, objects with their attributes and
// the pickup helicopter's script, no code blob), and the binding of the
// objects the loader made back to the mission's objects, with the target area
// that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "custom/mission_file.h"
#include "gameimage/mission.h"

struct CustomWorld;
struct MissionLogicOps;

// The custom_missions mod's loader hooks: for a name starting with "*CM"
// while a mission is active, its stream (also written to the file that
// ZR_MISSION_STREAM names) and, once loaded, its native logic.
bool custom_mission_stream(const char* name, Bytes* out);
const MissionLogicOps* custom_mission_hooks(const char* name);

// The stream of the mission (exploring: it gives no score).
Bytes custom_mission_compile(const CustomMission* mission, bool exploring);
// The script of the helicopter of objective i's pickup: its flight to the
// pickup zone (slot a), the wait, and home to its own point (slot b), with
// the objective's events and messages.
Bytes custom_pickup_script(const CustomObjective& objective, int i, int a, int b);

// The "near" references one position follows in a row: the next is not
// followed, and the offsets of the object that makes it count as map
// coordinates.
constexpr int CUSTOM_NEAR_FOLLOWED = 8;

// A position as the stream writes it.
struct CustomResolved {
  int32_t mode;  // 1 absolute, 2 a random air base, 5 relative to the start
  int32_t x, z;  // feet
  int32_t alt;   // feet
  int32_t location;  // index into the compile world, -1 none
  // The object named by the reference the chain did not follow (more than
  // CUSTOM_NEAR_FOLLOWED in a row); -1 when every one was followed.
  int32_t unfollowed = -1;
  // The object whose own position a followed chain of near references ends
  // at; -1 when the point is not near an object or the chain was cut.
  int32_t root = -1;
};
// Places and air bases are found in the world given, by default the compile
// world (the loaded world's locations, built by the compiler).
CustomResolved custom_resolve_location(const CustomMission* mission, const CustomLocation* location, int depth,
                                       const CustomWorld* world = nullptr);
void custom_put_location(Bytes* stream, const CustomResolved& resolved);
void custom_put24(Bytes* stream, int32_t value);  // the low 24 bits, little-endian
// Where the loader puts (1/256 ft) the start point of a start written at
// (x, z) feet, and a resolved position other than a random air base in a
// mission whose start was written there.
MissionXZ custom_loaded_start(int32_t x, int32_t z);
MissionXZ custom_loaded_point(const CustomResolved& resolved, int32_t start_x, int32_t start_z);

// The waypoint the mission lands at (written as its landing), or -1.
int custom_landing_waypoint(const CustomMission* mission);
// Whether the stream makes the object a friend of the player's side: marked
// friendly, or the helicopter of a pickup.
bool custom_object_friend(const CustomObject& object);

// Where the game puts a point of the mission before the flight: whole feet
// of the position the loader stores, or why it cannot be told.
struct CustomPlaced {
  bool placed = false;
  int32_t x = 0, z = 0;
  std::string name;    // the place or air base it is at; "" none
  std::string reason;  // when not placed
};
struct CustomPlacement {
  CustomPlaced start;   // where the aircraft stands
  CustomPlaced origin;  // where a point near the start without offsets stands
  CustomPlaced landing;
  int landing_waypoint = -1;
  std::vector<CustomPlaced> objects, waypoints;
};
// Every point of a parsed mission, resolved in the year's world as the
// check reads it, as the compiler writes it and the loader places it. The
// mission is only read.
void custom_mission_placement(const CustomMission* mission, CustomPlacement* out);

// The number of mission objects before the stream's own.
void custom_set_object_base(int count);
// Binds the loaded objects to the mission's (scoring state cleared), gives
// the loaded mission its target area and returns the logic table.
const MissionLogicOps* custom_bind_objects(CustomMission* mission);

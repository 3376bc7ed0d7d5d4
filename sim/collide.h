// The collision world of the loaded mission: one entry per mission object and
// group, a coarse 5 x 5 grid, two quadtrees (line-of-sight obstacles and
// objects that can be hit) and the exact 16-bit test of a segment against an
// object's box and heightfield; with the flight model's probe, runway and
// home callbacks.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/fm.h"

// CollisionFlags. The build sets these; the other bits come from the class
// record and the descriptor's flag template.
constexpr uint16_t COLLIDE_ENABLED = 0x0001;    // every query requires it
constexpr uint16_t COLLIDE_FIXED = 0x0002;      // the box is tested in world axes
constexpr uint16_t COLLIDE_KIND5 = 0x0010;      // kept only when the class kind is 5
constexpr uint16_t COLLIDE_GROUP = 0x0020;      // a group entry
constexpr uint16_t COLLIDE_HITTABLE = 0x0100;   // weapons and the aircraft can hit it (tree 0x100)
constexpr uint16_t COLLIDE_OBJECTIVE = 0x0400;  // the objective byte << 10
constexpr uint16_t COLLIDE_HAS_CLASS = 0x0800;
constexpr uint16_t COLLIDE_SIGHT = 0x1000;      // blocks lines of sight (tree 0x1000)
constexpr uint16_t COLLIDE_LANDABLE = FM_HIT_LANDABLE;

// Fields the collision world reads from the game image.
constexpr uint16_t COLLIDE_DESC_RADIUS = 8;         // i32
constexpr uint16_t COLLIDE_DESC_SCALE = 12;         // i8
constexpr uint16_t COLLIDE_DESC_TEMPLATE = 42;      // u16 flag template
constexpr uint16_t COLLIDE_DESC_BOX = 44;           // 6 x i32: x_min, x_max, y_min, y_max, z_min, z_max
constexpr uint16_t COLLIDE_DESC_HEIGHTFIELD = 68;   // u16 DS offset of the heightfield record, 0 none
constexpr uint16_t COLLIDE_CLASS_FLAGS = 2;         // u16
constexpr uint16_t COLLIDE_CLASS_KIND = 18;         // u8
constexpr uint16_t COLLIDE_CLASS_AI = 22;           // u8
constexpr uint8_t COLLIDE_AI_DRIVEN = 0x04;
constexpr uint8_t COLLIDE_AI_TURNS = 0x20;          // the box turns with any yaw
// The runway object type: its radius (the home radius) and its box, also the
// runway box around every airfield point.
constexpr uint16_t COLLIDE_RUNWAY_TYPE = 0x941C;
constexpr uint16_t COLLIDE_RUNWAY_RADIUS = 0x9424;
constexpr uint16_t COLLIDE_RUNWAY_X_MIN = 0x9448, COLLIDE_RUNWAY_X_MAX = 0x944C;
constexpr uint16_t COLLIDE_RUNWAY_Z_MIN = 0x9458, COLLIDE_RUNWAY_Z_MAX = 0x945C;

constexpr int COLLIDE_GRID_CELLS = 5;       // along x and along z
// The grid's cells, and the trees built over them, span 65536 ft each from
// x 0 and z 0. An object outside the global list is put in a tree only when
// its box overlaps that span, and a point is sought in a tree by its 16-bit
// unsigned cell, which takes a negative x or z past the far side.
constexpr int32_t COLLIDE_CELL_FT = 65536;
constexpr int32_t COLLIDE_TREE_SPAN_FT = COLLIDE_GRID_CELLS * COLLIDE_CELL_FT;
constexpr int COLLIDE_TREE_BYTES = 10000;
constexpr int COLLIDE_MAX_ENTRIES = 0xFFFF;  // entry indices are u16

// A heightfield record, as read from the game image.
struct CollisionHeightfield {
  uint16_t offset, paragraph;  // the height bytes: image offset paragraph x 16 + offset
  uint16_t columns, rows;
  uint16_t origin;      // column and row of the object's centre
  uint8_t cell_shift;   // feet to cells
  uint8_t height_shift; // height byte to feet
};

// The geometry a test reads: from the object's ObjectDesc, or the group's
// CollisionGroup for a group entry.
struct CollisionShape {
  int32_t radius;
  int32_t box[6];  // x_min, x_max, y_min, y_max, z_min, z_max, relative, 1/256 ft
  bool has_heightfield;
  CollisionHeightfield heightfield;
};

struct CollisionEntry {
  uint16_t desc;   // ObjectDesc, 0 for a group entry
  uint16_t flags;  // CollisionFlags
  uint16_t next;   // next entry of its list (grid cell, global list or member chain); 0 ends it
  uint16_t first_member;  // a group entry's member chain
  uint16_t cls;    // ObjectClass, 0 when none
  int32_t x, y, z;  // 1/256 ft
  uint16_t yaw;     // 0..2879
  int16_t group;    // -1 for an object entry, else the group's index
  // Read from the image when the entry is built or reshaped.
  uint8_t class_ai;  // the class's AI flags (of DS:cls)
  CollisionShape shape;
  // (position -+ radius) >> 16 per axis, kept with the position and shape.
  int16_t coarse_lo[3], coarse_hi[3];
};

struct CollisionGroup {
  int32_t radius;
  int8_t scale_shift;
  int32_t box[6];  // relative to the group entry's position
};

// Nodes of packed little-endian records, the root at offset 0. A leaf: byte
// 1, the u16 entry indices, u16 0. An inner node (13 bytes): byte 0, u16
// split x, u16 split z (units of 256 ft), four u16 child offsets in the order
// (x < split, z < split), (x >= split, z < split), (x < split, z >= split),
// (x >= split, z >= split).
struct CollisionTree {
  std::vector<uint8_t> nodes;  // COLLIDE_TREE_BYTES
  int32_t used;
};

struct CollisionWorld {
  uint8_t enabled;  // 1 after a build that fitted; every query answers nothing otherwise
  std::vector<CollisionEntry> entries;  // index 1 .. entry_count; [0] unused
  int32_t entry_count;                  // mission objects + groups
  std::vector<CollisionGroup> groups;
  int32_t group_count;
  int32_t grid_x, grid_z;
  uint16_t grid[COLLIDE_GRID_CELLS * COLLIDE_GRID_CELLS];  // cell (cx, cz) at cx + 5 cz
  uint16_t global;  // objects outside the grid
  CollisionTree sight;     // class 0x1000
  CollisionTree hittable;  // class 0x100
  uint8_t grid_full;
};

// What a caller asks of collide_segment. A flag counts only when it is 1.
struct CollisionQuery {
  int16_t self;   // entry index to skip
  uint16_t mask;  // COLLIDE_SIGHT or COLLIDE_HITTABLE; COLLIDE_ENABLED is added
  uint8_t include_ai;    // test AI-driven objects too
  uint8_t ground;        // test the y = 0 plane
  uint8_t global;        // test the global list
  uint8_t player_group;  // test the player's group (the mission's friends)
};

// The probe's answer: the object hit, its box and the hit point.
using CollisionHit = FmHit;

// Built for the loaded mission (freeing any previous world); the enabled flag.
uint8_t collide_build();
void collide_free();
const CollisionWorld* collide_world();

// Setters ignore id 0 and ids beyond the entry count; the getter answers 0 there.
void collide_set_disabled(int id, bool disabled);
void collide_set_flags(int id, uint16_t flags);
uint16_t collide_get_flags(int id);
void collide_set_shape(int id, uint16_t desc);  // object entries only (a wreck)
void collide_set_extra(int id, uint16_t cls);   // object entries only
// An object entry made again from its mission object as the build makes it
// (an object sent up as another class); its place in the lists stays.
void collide_set_object(int id);
void collide_set_position(int id, int32_t x, int32_t y, int32_t z, int yaw);

// The first entry a segment touches (1..), -1 for the ground, 0 for nothing.
// radius (1/256 ft) widens the coarse test and the boxes; hit (x, y, z, or
// null) receives the hit point.
int32_t collide_segment(const int32_t from[3], const int32_t to[3], int32_t radius, int32_t* hit,
                        const CollisionQuery* query);
// The exact test of one entry alone, without the list filters.
bool collide_test_object(int id, const int32_t from[3], const int32_t to[3], int32_t radius, int32_t* hit);

// The Q14 sine of an angle of 2880 per turn, from the game image's sine
// table, and the rotation of (x, z) by an angle in 16 bits.
int16_t collide_sin(int angle);
void collide_rotate(int angle, int16_t* x, int16_t* z);

// L1 distance (1/256 ft) from (x, z) to the runway box placed at (rx, rz);
// 0 inside it.
int32_t collide_runway_box_dist(int32_t rx, int32_t rz, int32_t x, int32_t z);
// The runway, airfield and home tests at a position.
int32_t collide_runway_dist_at(int32_t x, int32_t z);    // INT32_MAX without runway points
int32_t collide_airfield_dist_at(int32_t x, int32_t z);  // INT32_MAX without airfields
bool collide_at_home_at(int32_t x, int32_t z);
// Whether (x, z) lies in the home zone around a landing point at (home_x,
// home_z); collide_at_home_at is this test around the mission's landing point.
bool collide_home_zone_holds(int32_t home_x, int32_t home_z, int32_t x, int32_t z);
// Whether some point of the runway box placed at (rx, rz) lies in that home
// zone: where an aircraft can touch down and then stand still at home.
bool collide_home_zone_meets_runway(int32_t home_x, int32_t home_z, int32_t rx, int32_t rz);

// FmCallbacks of the player's flight model (user data: the FlightModel).
int32_t collide_fm_probe(void* user, const int32_t position[3], int32_t radius, FmHit* hit);
int32_t collide_fm_runway_dist(void* user);
int32_t collide_fm_airfield_dist(void* user);
bool collide_fm_at_home(void* user);
// Stores the flight model as user data and the four callbacks above; the
// message and event slots are left alone.
void collide_bind_flight_model(FlightModel* fm);

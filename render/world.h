// The world object store: a pool of 4096 objects on a grid of up to 8x8 cells
// with neighbour lists, a global list, last frame's persistent objects and the
// forced-draw slots; the per-type far and LOD distances with the detail level;
// groups and their descriptors; the two camera-following objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/render.h"

constexpr int WORLD_POOL = 4096;
constexpr int WORLD_MAX_CELLS = 8;
constexpr int WORLD_PERSISTENT = 50;
constexpr int WORLD_FORCED = 5;

// WorldObject flags.
constexpr uint16_t WOBJ_SHOWN = 0x0001;
constexpr uint16_t WOBJ_NO_ROTATION = 0x0002;
constexpr uint16_t WOBJ_GROUND = 0x0004;
constexpr uint16_t WOBJ_LISTED = 0x0008;
constexpr uint16_t WOBJ_STATIC = 0x0010;
constexpr uint16_t WOBJ_GROUP = 0x0020;
constexpr uint16_t WOBJ_REST = 0x0040;
constexpr uint16_t WOBJ_CLIPPED = 0x0080;
constexpr uint16_t WOBJ_PLAIN = 0x0200;
constexpr uint16_t WOBJ_STATE = 0x4000;
constexpr uint16_t WOBJ_GLOBAL = 0x8000;

// Special types the store knows by descriptor.
constexpr uint16_t WORLD_TYPE_GROUND_TILE = 39548;
constexpr uint16_t WORLD_TYPE_OVERLAY = 40534;
constexpr uint16_t WORLD_GROUP_SLOT_FIRST = 61296;
constexpr uint16_t WORLD_GROUP_SLOT_STEP = 96;

struct WorldObject {
  uint16_t desc;
  uint16_t flags;
  WorldObject* next;
  int32_t x, y, z;  // 24.8, y the altitude
  int16_t heading, pitch, roll;
  WorldObject* first_child;
  WorldObject* parent;
  uint8_t group_clip;   // 0 inside, 1..15 clip code, 255 culled
  int32_t group_stamp;  // frame counter + 1 when group_clip was computed
};
static_assert(sizeof(void*) != 8 || sizeof(WorldObject) == 64);

struct Camera {
  int32_t x, y, z;
  int32_t heading, pitch, roll;
  int32_t view_x, view_y, view_w, view_h;
  int32_t zoom;  // focal length 2^zoom pixels
};
static_assert(sizeof(Camera) == 44);

struct World {
  uint8_t ground_colour, sky_colour;
  int32_t cells_x, cells_z;
  WorldObject* cells[WORLD_MAX_CELLS * WORLD_MAX_CELLS];
  std::vector<int16_t> neighbours[WORLD_MAX_CELLS * WORLD_MAX_CELLS];  // cell indices and -1; empty = none
  WorldObject* global;
  std::vector<WorldObject> pool;
  int32_t used, capacity;
  int32_t frame;
  uint8_t render_mode;
  uint8_t cache_on;
  int32_t cache_max_age, cache_max_turn;
  int32_t stride, saved_stride;
  int32_t persist_max, persist_count;
  WorldObject* persist[WORLD_PERSISTENT];
  WorldObject* persist_parent[WORLD_PERSISTENT];
  std::unique_ptr<Vertex2DCache> persist_cache[WORLD_PERSISTENT];
  WorldObject* forced[WORLD_FORCED];
  uint8_t forced_count[WORLD_FORCED];
};

void world_init(World* w, int32_t size_x, int32_t size_z);
void world_params(World* w, int mode, int stride, int persist_max, int cache_on, int max_age, int max_turn);
WorldObject* world_push(World* w, uint16_t desc, int32_t x, int32_t y, int32_t z, int heading, bool global);
WorldObject* world_group_begin(World* w);
WorldObject* world_group_add(World* w, WorldObject* group, uint16_t desc, int32_t x, int32_t y, int32_t z,
                             int heading);
void world_group_finish(WorldObject* group);
void world_link(World* w);
void world_free(World* w);
void world_clear_visible(World* w);
int world_force_draw(World* w, WorldObject* object);
// fn on every object of the list and, after each group, on its members.
void world_for_each(WorldObject* list, void (*fn)(WorldObject* object, void* user), void* user);
// The cell index (row-major) holding a position.
int world_cell_of(const World* w, int32_t x, int32_t z);

// Per-type distances, in units of 256 feet.
void world_type_ranges_load(int detail);
void world_type_ranges_reset();  // forget the tables (another game image)
void world_set_detail(World* w, int level);
void world_detail_lod_switch(int on);
uint16_t world_type_far(uint16_t desc);
// The far distance of a type at full detail (the detail level the flight's
// menu may set at any time), from the game image alone.
uint16_t world_type_far_full(uint16_t desc);
uint16_t world_type_lod(uint16_t desc);

void world_camera_objects_add(World* w, int time_of_day, int detail, WorldObject** out_overlay,
                              WorldObject** out_tile);
void world_camera_objects_show(WorldObject* overlay, WorldObject* tile, int time_of_day, int detail);
void world_camera_objects_follow(WorldObject* overlay, WorldObject* tile, const Camera* camera);

/*
 * Builds the world the renderers walk: a fixed pool of objects, each linked either into one global
 * list or into the list of its grid cell, with groups chaining their members from a parent object.
 * Objects are pushed and groups finished first; world_link then builds the lists and each cell's
 * neighbour set. Per-type far and LOD distances are read lazily from descriptor fields in the
 * image's data segment, keyed by desc / 2, and scaled by a detail factor. world_group_finish
 * writes a descriptor for each group into a rotating data-segment slot and records its ranges in
 * the same tables.
 */
#include "render/world.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gameimage/exe.h"

namespace {

constexpr uint32_t LOD_SWITCH_TYPES = 180210;  // image offset of 38 u16 descriptors
constexpr int LOD_SWITCH_COUNT = 38;
constexpr uint16_t DS_LOD_SWITCH_STATE = 13518;
constexpr uint16_t DS_DETAIL_FACTOR = 1775;
constexpr uint16_t GROUP_SLOT_LAST = 65462;

// Program-wide type distances, indexed by desc / 2.
struct TypeRanges {
  // Each table covers every even 16-bit descriptor offset; the base_ tables hold the unscaled
  // distances that rescale starts from.
  uint16_t far[32768], lod[32768], base_far[32768], base_lod[32768];
  bool loaded;
  int detail;
  uint8_t factor;
  int lod_switch;  // -1 disables switching
  uint16_t saved_lod[LOD_SWITCH_COUNT];
};
TypeRanges g_ranges;
// The next data-segment slot for a group descriptor; it advances by WORLD_GROUP_SLOT_STEP and
// wraps after GROUP_SLOT_LAST.
uint16_t g_group_cursor = WORLD_GROUP_SLOT_FIRST;

// The far distance below which the detail factor does not shrink a type:
// max(8, radius >> 13), but not above the base far distance.
uint32_t radius_floor(uint16_t desc) {
  // Reads the 24-bit value at desc + 9..11; shifting it by 5 more gives radius >> 13. Example:
  // 0x4000 gives 512. The cap by the base far distance is applied by the callers.
  const uint32_t r8 = exe_ds_byte(desc + 9u) | (uint32_t(exe_ds_byte(desc + 10u)) << 8) |
                      (uint32_t(exe_ds_byte(desc + 11u)) << 16);  // radius >> 8
  return std::max<uint32_t>(r8 >> 5, 8);
}

// Sets far = max(base_far·factor/255, min(base_far, floor)), then lod = base_lod capped at far.
// Example: base_far 1000 at factor 127 gives 498, and at factor 255 gives 1000.
void rescale(uint16_t desc) {
  const int t = desc / 2;
  const uint32_t base_far = g_ranges.base_far[t];
  const uint32_t scaled = base_far * g_ranges.factor / 255;
  const uint32_t floor = std::min(base_far, radius_floor(desc));
  g_ranges.far[t] = uint16_t(std::max(scaled, floor));
  g_ranges.lod[t] = g_ranges.base_lod[t];
  if (g_ranges.far[t] < g_ranges.lod[t]) g_ranges.lod[t] = g_ranges.far[t];
}

uint32_t radius_of(uint16_t desc) {
  return exe_ds_word(desc + 8u) | (uint32_t(exe_ds_word(desc + 10u)) << 16);
}

// Offsets wrap to 16 bits inside the data segment, and writes past the end of the image are
// dropped.
void ds_put8(uint32_t ds, uint8_t v) {
  const uint64_t at = uint64_t(EXE_DS_BASE) + (ds & 0xFFFF);
  if (at < exe_image.size) exe_image.data[at] = v;
}
void ds_put16(uint32_t ds, uint16_t v) {
  ds_put8(ds, uint8_t(v));
  ds_put8(ds + 1, uint8_t(v >> 8));
}
void ds_put32(uint32_t ds, uint32_t v) {
  ds_put16(ds, uint16_t(v));
  ds_put16(ds + 2, uint16_t(v >> 16));
}

// The cell is the coordinate shifted right by 24. Negative coordinates go to cell 0 and large ones
// to the last cell; example: 0x03000000 is cell 3.
int cell_index(int32_t v, int cells) {
  const int c = v < 0 ? 0 : int(v >> 24);
  return std::min(c, cells - 1);
}

// Objects are handed out in pool order and reset to defaults; nothing is reused until world_free
// or world_init. It returns null when the pool is full.
WorldObject* take(World* w) {
  if (w->used >= w->capacity) return nullptr;
  WorldObject* o = &w->pool[size_t(w->used++)];
  *o = WorldObject{};
  return o;
}

void fill(WorldObject* o, uint16_t desc, int32_t x, int32_t y, int32_t z, int heading) {
  o->desc = desc;
  o->x = x;
  o->y = y;
  o->z = z;
  o->heading = int16_t(heading);
  // The flags are the descriptor's defaults at +42 plus shown, plus no-rotation when the heading
  // is 0.
  o->flags = uint16_t(exe_ds_word(desc + 42u) | WOBJ_SHOWN | (heading == 0 ? WOBJ_NO_ROTATION : 0));
}

int g_detail_level = 0;

// Shows the six listed types when the detail level is nonzero and hides them when it is 0.
void show_callback(WorldObject* o, void*) {
  static const uint16_t TYPES[] = {20860, 36680, 37782, 40292, 42662, 42932};
  for (uint16_t t : TYPES) {
    if (o->desc != t) continue;
    o->flags = uint16_t(g_detail_level != 0 ? o->flags | WOBJ_SHOWN : o->flags & ~WOBJ_SHOWN);
  }
}

void range_callback(WorldObject* o, void*) { rescale(o->desc); }

void for_every_object(World* w, void (*fn)(WorldObject*, void*)) {
  world_for_each(w->global, fn, nullptr);
  for (int c = 0; c < w->cells_x * w->cells_z; c++) world_for_each(w->cells[c], fn, nullptr);
}

}  // namespace

// Each axis gets ceil(size/65536) cells, clamped to 1..WORLD_MAX_CELLS; a size that is not
// positive or is too large gives 1. Example: 0x28000 gives 3 cells.
void world_init(World* w, int32_t size_x, int32_t size_z) {
  world_free(w);
  auto cells = [](int32_t size) {
    if (size <= 0 || size > 0x7FFF0000) return 1;
    return std::clamp(int((int64_t(size) + 0xFFFF) >> 16), 1, WORLD_MAX_CELLS);
  };
  w->cells_x = cells(size_x);
  w->cells_z = cells(size_z);
  w->pool.assign(WORLD_POOL, WorldObject{});
  w->capacity = WORLD_POOL;
  w->render_mode = 1;
  w->stride = 1;
  w->cache_max_age = 25;
  w->cache_max_turn = 16;
  g_group_cursor = WORLD_GROUP_SLOT_FIRST;
}

void world_params(World* w, int mode, int stride, int persist_max, int cache_on, int max_age, int max_turn) {
  w->render_mode = uint8_t(mode);
  // The phase is taken as frame & (stride - 1): only powers of two make sense.
  w->stride = stride >= 1 ? stride : 1;
  // The persistent list's limit is kept within its array.
  w->persist_max = std::clamp(persist_max, 0, WORLD_PERSISTENT);
  w->cache_on = uint8_t(cache_on);
  w->cache_max_age = max_age;
  w->cache_max_turn = max_turn;
}

// Returns null when the pool is full. The global flag tells world_link to put the object on the
// global list.
WorldObject* world_push(World* w, uint16_t desc, int32_t x, int32_t y, int32_t z, int heading, bool global) {
  WorldObject* o = take(w);
  if (!o) return nullptr;
  fill(o, desc, x, y, z, heading);
  if (global) o->flags |= WOBJ_GLOBAL;
  return o;
}

WorldObject* world_group_begin(World* w) {
  WorldObject* g = take(w);
  if (g) g->flags = WOBJ_GROUP | WOBJ_SHOWN;
  return g;
}

// Members are appended at the end of the group's chain, so the walk keeps insertion order. Because
// parent is set, world_link skips them; they are reached only through the group.
WorldObject* world_group_add(World* w, WorldObject* group, uint16_t desc, int32_t x, int32_t y, int32_t z,
                             int heading) {
  if (!group) return nullptr;
  WorldObject* o = take(w);
  if (!o) return nullptr;
  fill(o, desc, x, y, z, heading);
  o->parent = group;
  WorldObject** link = &group->first_child;
  while (*link) link = &(*link)->next;
  *link = o;
  return o;
}

// Must run after a group's last member is added. The group takes the next slot, whose 74 bytes are
// zeroed only when the slot fits inside the image.
void world_group_finish(WorldObject* group) {
  const uint16_t slot = g_group_cursor;
  g_group_cursor = uint16_t(g_group_cursor + WORLD_GROUP_SLOT_STEP);
  if (g_group_cursor > GROUP_SLOT_LAST) g_group_cursor = WORLD_GROUP_SLOT_FIRST;
  const bool fits = uint64_t(EXE_DS_BASE) + slot + WORLD_GROUP_SLOT_STEP <= exe_image.size;
  if (fits)
    for (int k = 0; k < 74; k++) ds_put8(slot + uint32_t(k), 0);

  int64_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  int shift = 0;
  uint16_t far = 0;
  uint16_t flags = 0;
  bool any = false;
  // The bounds form a box around each member's sphere, position ± radius. The shift is the largest
  // member shift, far is the largest member far, and the flags OR together the members' 0x3900
  // bits.
  for (WorldObject* m = group->first_child; m; m = m->next) {
    const int64_t r = radius_of(m->desc);
    const int64_t p[3] = {m->x, m->y, m->z};
    for (int a = 0; a < 3; a++) {
      lo[a] = any ? std::min(lo[a], p[a] - r) : p[a] - r;
      hi[a] = any ? std::max(hi[a], p[a] + r) : p[a] + r;
    }
    any = true;
    shift = std::max(shift, int(int8_t(exe_ds_byte(m->desc + 12u))));
    far = std::max(far, world_type_far(m->desc));
    flags = uint16_t(flags | (m->flags & 0x3900));
  }
  int64_t width = 0;
  for (int a = 0; a < 3; a++) width = std::max(width, hi[a] - lo[a]);
  const int32_t w32 = int32_t(uint32_t(uint64_t(width)));
  // Shifting a 32-bit value by 32 or more is undefined, hence the separate branch. Example: width
  // 0x100000 with shift 2 gives size 0x400.
  const int32_t size = shift >= 32 ? (w32 >> 8) >> 31 : (w32 >> 8) >> shift;
  int32_t centre[3];
  for (int a = 0; a < 3; a++) centre[a] = int32_t((lo[a] + hi[a]) >> 1);

  if (fits) {
    ds_put8(slot + 1, 1);
    ds_put16(slot + 2, uint16_t(size));
    ds_put8(slot + 8, 0);
    ds_put16(slot + 9, uint16_t(size));
    ds_put8(slot + 11, uint8_t(uint32_t(size) >> 24));
    ds_put8(slot + 12, uint8_t(shift));
    ds_put16(slot + 14, far);
    int size_class = 0;
    // The size class is the smallest k >= 1 with 256 << k >= far·65536. Example: far 1 gives 8 and
    // far 16384 gives 22; above 16384 it is 32.
    if (far > 16384) {
      size_class = 32;
    } else if (far != 0) {
      size_class = 1;
      while ((int64_t(256) << size_class) < int64_t(far) * 65536) size_class++;
    }
    ds_put16(slot + 22, uint16_t(size_class));
    for (int a = 0; a < 3; a++) {
      ds_put32(slot + 44 + 8 * uint32_t(a), uint32_t(int32_t(lo[a] - centre[a])));
      ds_put32(slot + 48 + 8 * uint32_t(a), uint32_t(int32_t(hi[a] - centre[a])));
    }
    // Copies the far and LOD words at +14..17 to +70..73, the base fields read by
    // world_type_ranges_load.
    for (int k = 0; k < 4; k++) ds_put8(slot + 70 + uint32_t(k), exe_ds_byte(slot + 14u + uint32_t(k)));
  }
  group->desc = slot;
  group->flags = uint16_t(flags | WOBJ_GROUP | WOBJ_SHOWN);
  group->x = centre[0];
  group->y = centre[1];
  group->z = centre[2];
  group->heading = 0;
  // The tables are set directly because a later lazy load would not run again.
  g_ranges.far[slot / 2] = g_ranges.base_far[slot / 2] = far;
  g_ranges.lod[slot / 2] = g_ranges.base_lod[slot / 2] = 0;
}

int world_cell_of(const World* w, int32_t x, int32_t z) {
  return cell_index(x, w->cells_x) + cell_index(z, w->cells_z) * w->cells_x;
}

// Globals have their flag cleared once listed. Other objects are pushed onto their cell's head, so
// every list runs in reverse pool order.
void world_link(World* w) {
  for (int k = 0; k < w->used; k++) {
    WorldObject* o = &w->pool[size_t(k)];
    if (o->parent) continue;
    if (o->flags & WOBJ_GLOBAL) {
      o->flags = uint16_t(o->flags & ~WOBJ_GLOBAL);
      o->next = w->global;
      w->global = o;
    } else {
      WorldObject** head = &w->cells[world_cell_of(w, o->x, o->z)];
      o->next = *head;
      *head = o;
    }
  }
  // Cell c lists cell i when an object of i can be seen from somewhere in c.
  uint64_t sets[WORLD_MAX_CELLS * WORLD_MAX_CELLS] = {};
  const int ncells = w->cells_x * w->cells_z;
  for (int i = 0; i < ncells; i++) {
    for (WorldObject* o = w->cells[i]; o; o = o->next) {
      // Far is read as signed 16-bit and reach = far·65536 in coordinate units; a negative far
      // fails the check below and adds nothing. A cell gets bit i when the Manhattan distance from
      // the object to the cell's rectangle, shifted right by 16, is at most far. Example: x =
      // 0x01800000 with far 128 reaches cell 2 at distance exactly 128.
      const int64_t f = int16_t(world_type_far(o->desc));
      const int64_t reach = f * 65536;
      const int64_t x = o->x, z = o->z;
      auto span = [](int64_t v, int cells) {
        return v < 0 ? 0 : int(std::min<int64_t>(v >> 24, cells - 1));
      };
      const int cx0 = span(x - reach, w->cells_x), cx1 = span(x + reach, w->cells_x);
      const int cz0 = span(z - reach, w->cells_z), cz1 = span(z + reach, w->cells_z);
      if (x - reach > x + reach) continue;
      for (int cz = cz0; cz <= cz1; cz++) {
        for (int cx = cx0; cx <= cx1; cx++) {
          const int c = cx + cz * w->cells_x;
          if (c == i) continue;
          const int64_t sx0 = int64_t(cx) << 24, sx1 = (int64_t(cx + 1) << 24) - 1;
          const int64_t sz0 = int64_t(cz) << 24, sz1 = (int64_t(cz + 1) << 24) - 1;
          const int64_t dx = x < sx0 ? sx0 - x : x > sx1 ? x - sx1 : 0;
          const int64_t dz = z < sz0 ? sz0 - z : z > sz1 ? z - sz1 : 0;
          if (((dx + dz) >> 16) <= f) sets[c] |= uint64_t(1) << i;
        }
      }
    }
  }
  // Each neighbour list holds cell indices in ascending order ending in -1; a cell seeing no other
  // cell keeps an empty list.
  for (int c = 0; c < ncells; c++) {
    w->neighbours[c].clear();
    if (!sets[c]) continue;
    for (int i = 0; i < ncells; i++)
      if (sets[c] & (uint64_t(1) << i)) w->neighbours[c].push_back(int16_t(i));
    w->neighbours[c].push_back(-1);
  }
}

void world_free(World* w) {
  for (auto& c : w->persist_cache) c.reset();
  for (auto& n : w->neighbours) n.clear();
  w->pool.clear();
  w->pool.shrink_to_fit();
  w->ground_colour = w->sky_colour = 0;
  w->cells_x = w->cells_z = 0;
  std::fill(std::begin(w->cells), std::end(w->cells), nullptr);
  w->global = nullptr;
  w->used = w->capacity = 0;
  w->frame = 0;
  w->render_mode = 0;
  w->cache_on = 0;
  w->cache_max_age = w->cache_max_turn = 0;
  w->stride = w->saved_stride = 0;
  w->persist_max = w->persist_count = 0;
  std::fill(std::begin(w->persist), std::end(w->persist), nullptr);
  std::fill(std::begin(w->persist_parent), std::end(w->persist_parent), nullptr);
  std::fill(std::begin(w->forced), std::end(w->forced), nullptr);
  std::fill(std::begin(w->forced_count), std::end(w->forced_count), 0);
}

// Drops every persisted entry and its cache. The stride is saved and forced to 1 only when none is
// saved yet, so repeated calls keep the first saved value.
void world_clear_visible(World* w) {
  for (int k = 0; k < w->persist_count; k++) {
    if (w->persist[k]) w->persist[k]->flags = uint16_t(w->persist[k]->flags & ~WOBJ_LISTED);
    w->persist[k] = nullptr;
    w->persist_parent[k] = nullptr;
    w->persist_cache[k].reset();
  }
  w->persist_count = 0;
  if (w->saved_stride == 0) {
    w->saved_stride = w->stride;
    w->stride = 1;
  }
}

// Takes the first empty slot, or slot 0 when every slot is taken, and sets its count to 8.
int world_force_draw(World* w, WorldObject* object) {
  int slot = 0;
  for (int k = 0; k < WORLD_FORCED; k++) {
    if (!w->forced[k]) {
      slot = k;
      break;
    }
  }
  w->forced[slot] = object;
  w->forced_count[slot] = 8;
  return slot;
}

// Each group is visited before its members, recursively.
void world_for_each(WorldObject* list, void (*fn)(WorldObject*, void*), void* user) {
  for (WorldObject* o = list; o; o = o->next) {
    fn(o, user);
    if (o->flags & WOBJ_GROUP) world_for_each(o->first_child, fn, user);
  }
}

// Runs once until world_type_ranges_reset. It reads far (+14), lod (+16) and their bases (+70,
// +72) for every even descriptor. The zero-terminated type list, of at most 256 entries, then
// takes its current far and lod as bases and gets far scaled by the factor above the radius floor.
void world_type_ranges_load(int detail) {
  if (g_ranges.loaded) return;
  for (uint32_t desc = 0; desc < 65536; desc += 2) {
    const int t = int(desc / 2);
    g_ranges.far[t] = exe_ds_word(desc + 14);
    g_ranges.lod[t] = exe_ds_word(desc + 16);
    g_ranges.base_far[t] = exe_ds_word(desc + 70);
    g_ranges.base_lod[t] = exe_ds_word(desc + 72);
  }
  // 0xFFFF in the image is the "never switch" value.
  g_ranges.lod_switch = int16_t(exe_ds_word(DS_LOD_SWITCH_STATE));
  g_ranges.factor = exe_ds_byte(DS_DETAIL_FACTOR);
  world_detail_lod_switch(detail > 1);
  for (int k = 0; k < 256; k++) {
    const uint16_t desc = exe_word(EXE_TYPE_LIST + 2 * uint32_t(k));
    if (desc == 0) break;
    const int t = desc / 2;
    g_ranges.base_far[t] = g_ranges.far[t];
    g_ranges.base_lod[t] = g_ranges.lod[t];
    const uint32_t base_far = g_ranges.base_far[t];
    const uint32_t m = std::min(radius_floor(desc), base_far);
    const uint32_t scaled = g_ranges.factor * base_far / 255;
    g_ranges.far[t] = uint16_t(scaled > m ? scaled : m);
    if (g_ranges.far[t] < g_ranges.lod[t]) g_ranges.lod[t] = g_ranges.far[t];
  }
  g_ranges.loaded = true;
}

// Zeroing also clears loaded, so the next query reloads from the image.
void world_type_ranges_reset() { std::memset(&g_ranges, 0, sizeof g_ranges); }

// The factor is 127 below level 2 and 255 otherwise. With a world, the listed types' visibility is
// set first, then every object's type is rescaled with the new factor.
void world_set_detail(World* w, int level) {
  world_type_ranges_load(level);
  g_ranges.detail = level;
  world_detail_lod_switch(level > 1);
  if (!w) {
    g_ranges.factor = level < 2 ? 127 : 255;
    return;
  }
  g_detail_level = level;
  for_every_object(w, show_callback);
  g_ranges.factor = level < 2 ? 127 : 255;
  for_every_object(w, range_callback);
}

// Switching off saves the 38 types' base LODs and zeroes them; switching on restores them.
// Returning early in the current state keeps the saved values from being overwritten, and -1
// blocks both.
void world_detail_lod_switch(int on) {
  if (g_ranges.lod_switch == on || g_ranges.lod_switch == -1) return;
  for (int k = 0; k < LOD_SWITCH_COUNT; k++) {
    const uint16_t desc = exe_word(LOD_SWITCH_TYPES + 2 * uint32_t(k));
    const int t = desc / 2;
    if (on) {
      g_ranges.base_lod[t] = g_ranges.saved_lod[k];
    } else {
      g_ranges.saved_lod[k] = g_ranges.base_lod[t];
      g_ranges.base_lod[t] = 0;
    }
    rescale(desc);
  }
  g_ranges.lod_switch = on;
}

// Loads the ranges at detail 2 if nothing is loaded yet.
uint16_t world_type_far(uint16_t desc) {
  world_type_ranges_load(2);
  return g_ranges.far[desc / 2];
}

uint16_t world_type_far_full(uint16_t desc) {
  // The base far distance, which full detail keeps: the types of the model
  // list take their far distance as it, the others their own field.
  for (int k = 0; k < 256; k++) {
    const uint16_t listed = exe_word(EXE_TYPE_LIST + 2 * uint32_t(k));
    if (listed == 0) break;
    if (listed == desc) return exe_ds_word(desc + 14u);
  }
  return exe_ds_word(desc + 70u);
}

uint16_t world_type_lod(uint16_t desc) {
  world_type_ranges_load(2);
  return g_ranges.lod[desc / 2];
}

// The overlay is shown only above detail 1 at time of day 1 or 2. The ground tile is plain, global
// and unrotated, and shown only above detail 0. The tile type's far is forced to 9.
void world_camera_objects_add(World* w, int time_of_day, int detail, WorldObject** out_overlay,
                              WorldObject** out_tile) {
  world_type_ranges_load(detail);
  const bool dusk = time_of_day == 1 || time_of_day == 2;
  WorldObject* overlay = world_push(w, WORLD_TYPE_OVERLAY, 0, 0, 0, 0, false);
  if (overlay) overlay->flags = uint16_t(0x8200 | (detail > 1 && dusk ? WOBJ_SHOWN : 0));
  WorldObject* tile = world_push(w, WORLD_TYPE_GROUND_TILE, 0, 0, 0, 0, false);
  if (tile) {
    uint16_t f = exe_ds_word(WORLD_TYPE_GROUND_TILE + 42u);
    if (detail > 0) {
      f = uint16_t(f | WOBJ_PLAIN | WOBJ_GLOBAL | WOBJ_NO_ROTATION | WOBJ_SHOWN);
    } else {
      f = uint16_t((f & ~(WOBJ_SHOWN | WOBJ_PLAIN)) | WOBJ_PLAIN | WOBJ_GLOBAL | WOBJ_NO_ROTATION);
    }
    tile->flags = f;
  }
  g_ranges.far[WORLD_TYPE_GROUND_TILE / 2] = 9;
  if (out_overlay) *out_overlay = overlay;
  if (out_tile) *out_tile = tile;
}

void world_camera_objects_show(WorldObject* overlay, WorldObject* tile, int time_of_day, int detail) {
  const bool dusk = time_of_day == 1 || time_of_day == 2;
  if (overlay)
    overlay->flags = uint16_t(detail > 1 && dusk ? overlay->flags | WOBJ_SHOWN : overlay->flags & ~WOBJ_SHOWN);
  if (tile) tile->flags = uint16_t(detail > 0 ? tile->flags | WOBJ_SHOWN : tile->flags & ~WOBJ_SHOWN);
}

void world_camera_objects_follow(WorldObject* overlay, WorldObject* tile, const Camera* camera) {
  if (tile) {
    // The tile is snapped to a multiple of 0x40000 after adding 2^s. With a type shift of 0, s =
    // 17 rounds to the nearest multiple; example: camera x 0x50000 puts the tile at 0x40000. The
    // overlay follows the camera exactly.
    const int s = std::clamp(17 + int(int8_t(exe_ds_byte(WORLD_TYPE_GROUND_TILE + 12u))), 0, 30);
    const int64_t h = int64_t(1) << s;
    tile->x = int32_t(uint32_t(uint64_t(camera->x + h)) & ~0x3FFFFu);
    tile->y = 0;
    tile->z = int32_t(uint32_t(uint64_t(camera->z + h)) & ~0x3FFFFu);
  }
  if (overlay) {
    overlay->x = camera->x;
    overlay->y = camera->y;
    overlay->z = camera->z;
  }
}

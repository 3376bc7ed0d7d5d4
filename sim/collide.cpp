/*
 * Builds and queries the collision world of a mission, kept in one file-global CollisionWorld.
 * collide_build makes an entry per mission object and group (indexed from 1, groups after
 * objects), chains group members, bounds each group and buckets top-level entries into a grid; it
 * then packs two quadtrees, for the sight and hittable masks, into byte buffers, and an overflow
 * leaves collisions off. collide_segment finds the leaves holding a segment's two ends and walks
 * their entries, then on request the global list, the player's friends and the ground; it returns
 * the first hit's id, -1 for ground or 0. The exact test works in 16-bit feet around the object:
 * it turns the segment into the object's frame, clips it against the radius-widened box and
 * samples any heightfield. Setters edit entries in place without rebuilding the trees, and runway,
 * home-zone and flight-model callbacks sit alongside.
 */
#include "sim/collide.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/bytes.h"
#include "core/fixed.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"

namespace {

CollisionWorld g_world;

constexpr int TREE_UNITS = COLLIDE_TREE_SPAN_FT / 256;  // the root spans the grid, in units of 256 ft
// A splittable node becomes an inner node when its tenth entry arrives.
constexpr int LEAF_BUDGET = 10;
// Inner node bytes: tag 0, split x and split z (2 bytes each), then four child offsets (2 bytes
// each).
constexpr int INNER_NODE = 13;
// Each box is widened by this margin when placed, so an entry close to a split line lands on both
// sides.
constexpr int32_t TREE_MARGIN = 200;  // raw units around a box in the tree
// The most clipping steps that move the segment's start onto a face.
constexpr int CLIP_STEPS = 14;
constexpr uint16_t GROUP_BITS = 0x3900;  // member flags a group carries

// Entries run 1..entry_count; id 0 ends every chain, list and leaf.
bool valid_id(int id) { return id >= 1 && id <= g_world.entry_count; }

int16_t w16(int64_t v) { return fixed_wrap16(v); }
int32_t w32(int64_t v) { return fixed_wrap32(v); }
// The 16 bits of v >> 16 (units of 256 ft), v taken as 32 bits.
int16_t tree_unit(int64_t v) { return w16(w32(v) >> 16); }

void wr16(std::vector<uint8_t>& b, size_t at, uint16_t v) { wr_u16le(&b[at], v); }

// Reads the radius and six box bounds (x low, x high, y low, y high, z low, z high, as outcode
// reads them) from the descriptor. A nonzero heightfield word points at its header, whose shifts
// are kept to 0..31.
CollisionShape desc_shape(uint16_t desc) {
  CollisionShape s{};
  s.radius = exe_ds_i32(desc + uint32_t(COLLIDE_DESC_RADIUS));
  for (int k = 0; k < 6; k++) s.box[k] = exe_ds_i32(desc + uint32_t(COLLIDE_DESC_BOX) + 4 * uint32_t(k));
  const uint16_t field = exe_ds_word(desc + uint32_t(COLLIDE_DESC_HEIGHTFIELD));
  if (field) {
    CollisionHeightfield& h = s.heightfield;
    s.has_heightfield = true;
    h.offset = exe_ds_word(field);
    h.paragraph = exe_ds_word(field + 2u);
    h.columns = exe_ds_word(field + 4u);
    h.rows = exe_ds_word(field + 6u);
    h.origin = exe_ds_word(field + 8u);
    h.cell_shift = uint8_t(exe_ds_byte(field + 12u) & 31);
    h.height_shift = uint8_t(exe_ds_byte(field + 14u) & 31);
  }
  return s;
}

// The entry's coarse bounds, for the first rejection of the exact test.
void refresh_coarse(CollisionEntry& e) {
  const int32_t p[3] = {e.x, e.y, e.z};
  for (int a = 0; a < 3; a++) {
    e.coarse_lo[a] = tree_unit(int64_t(p[a]) - e.shape.radius);
    e.coarse_hi[a] = tree_unit(int64_t(p[a]) + e.shape.radius);
  }
}

// Every test reads the group's record for a group entry and the descriptor
// for any other.
void refresh_shape(CollisionEntry& e) {
  // Every change to desc, cls or a group's box must pass through here so that shape, class byte
  // and coarse bounds agree.
  if (e.group >= 0 && e.group < g_world.group_count) {
    const CollisionGroup& g = g_world.groups[size_t(e.group)];
    e.shape = CollisionShape{};
    e.shape.radius = g.radius;
    std::copy(std::begin(g.box), std::end(g.box), std::begin(e.shape.box));
  } else {
    e.shape = desc_shape(e.desc);
  }
  e.class_ai = exe_ds_byte(e.cls + uint32_t(COLLIDE_CLASS_AI));
  refresh_coarse(e);
}

void grid_full() {
  // Latches: later calls neither print nor change anything, and every build step stops on the
  // flag.
  if (g_world.grid_full) return;
  std::fprintf(stderr, "collide: %s (the original stops here)\n", "collision grid full");
  g_world.grid_full = 1;
}

// --- Build ---------------------------------------------------------------

uint16_t object_flags(const MissionObject& o) {
  // Class objects get the class's flags plus has-class and enabled. The kind5 bit is cleared
  // unless the class kind is 5, and the fixed bit is set when the object is not AI-driven and is
  // unturned. Classless objects are enabled, and fixed when unturned; both kinds then gain the
  // descriptor's template bits and objective << 10.
  uint16_t f;
  if (o.cls) {
    f = uint16_t(exe_ds_word(o.cls + uint32_t(COLLIDE_CLASS_FLAGS)) | COLLIDE_HAS_CLASS | COLLIDE_ENABLED);
    if (exe_ds_byte(o.cls + uint32_t(COLLIDE_CLASS_KIND)) != 5) f = uint16_t(f & ~COLLIDE_KIND5);
    if (!(exe_ds_byte(o.cls + uint32_t(COLLIDE_CLASS_AI)) & COLLIDE_AI_DRIVEN) && o.heading == 0)
      f = uint16_t(f | COLLIDE_FIXED);
  } else {
    f = o.heading == 0 ? uint16_t(COLLIDE_ENABLED | COLLIDE_FIXED) : COLLIDE_ENABLED;
  }
  f = uint16_t(f | exe_ds_word(o.desc + uint32_t(COLLIDE_DESC_TEMPLATE)));
  return uint16_t(f | (uint32_t(o.objective) << 10));
}

// An object's entry as its mission object makes it; its lists are left alone.
void object_entry(CollisionEntry& e, const MissionObject& o) {
  e.desc = o.desc;
  e.cls = o.cls;
  e.x = o.x;
  e.y = o.y;
  e.z = o.z;
  e.yaw = uint16_t(o.heading);
  e.flags = object_flags(o);
  refresh_shape(e);
}

// A group's box from its members' cubes, its position the box's centre.
void bound_group(int k, uint16_t id) {
  CollisionWorld& w = g_world;
  CollisionEntry& ge = w.entries[id];
  CollisionGroup& g = w.groups[size_t(k)];
  // A group with no members keeps lo = hi = 0 and shift 0, so its box and radius are 0, centred at
  // the origin.
  int32_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  int shift = -1000;
  uint16_t bits = 0;
  bool any = false;
  for (uint16_t m = ge.first_member; m; m = w.entries[m].next) {
    const CollisionEntry& me = w.entries[m];
    const int32_t e = me.shape.radius;
    const int32_t p[3] = {me.x, me.y, me.z};
    for (int a = 0; a < 3; a++) {
      // Each member counts as a cube of its radius around its position.
      const int32_t l = w32(int64_t(p[a]) - e), h = w32(int64_t(p[a]) + e);
      lo[a] = any ? std::min(lo[a], l) : l;
      hi[a] = any ? std::max(hi[a], h) : h;
    }
    any = true;
    const int member_shift = me.group >= 0 ? w.groups[size_t(me.group)].scale_shift
                                           : int8_t(exe_ds_byte(me.desc + uint32_t(COLLIDE_DESC_SCALE)));
    shift = std::max(shift, member_shift);
    bits = uint16_t(bits | (me.flags & GROUP_BITS));
  }
  ge.flags = uint16_t(COLLIDE_GROUP | COLLIDE_ENABLED | bits);
  ge.yaw = 0;
  int32_t extent = 0;
  int32_t centre[3] = {0, 0, 0};
  for (int a = 0; a < 3; a++) {
    centre[a] = int32_t((int64_t(lo[a]) + hi[a]) / 2);
    g.box[2 * a] = w32(int64_t(lo[a]) - centre[a]);
    g.box[2 * a + 1] = w32(int64_t(hi[a]) - centre[a]);
    extent = std::max(extent, w32(int64_t(hi[a]) - lo[a]));
  }
  ge.x = centre[0];
  ge.y = centre[1];
  ge.z = centre[2];
  shift = std::max(shift, 0);
  // The radius is the extent in feet shifted by the largest member scale, back in raw units: an
  // extent of 0x20000 (512 ft) at shift 1 gives 256 ft, that is 65536. Shifts of 32 or more are
  // not applied.
  g.radius = shift >= 32 ? (extent < 0 ? -256 : 0) : int32_t(w16((extent >> 8) >> shift)) * 256;
  g.scale_shift = int8_t(shift);
}

int grid_cell(int32_t v) {
  // Converts feet to a grid cell and clamps it onto the grid, so every entry lands in some cell.
  const int32_t c = (v >> 8) / COLLIDE_CELL_FT;
  return std::clamp(c, 0, COLLIDE_GRID_CELLS - 1);
}

// Packs the node for [x0, x1) x [z0, z1), in 256 ft units, at t.used, depth first. It writes a
// leaf (tag, then entry ids), but a splittable node reaching LEAF_BUDGET is rewritten in place as
// an inner node, with its four quadrants built after it, so children always follow their parent.
// An entry overlapping several leaves is listed in each one.
void build_node(CollisionTree& t, uint16_t mask, int x0, int z0, int x1, int z1) {
  CollisionWorld& w = g_world;
  if (w.grid_full) return;
  // Room for an inner node must remain, or the tree counts as full.
  if (t.used > COLLIDE_TREE_BYTES - 14) {
    grid_full();
    return;
  }
  const int node = t.used;
  const bool splittable = x1 - x0 + 1 >= 9 && z1 - z0 + 1 >= 9;
  int pos = node + 1;
  int count = 0;
  // The grid cells scanned are the node's bounds >> 8, widened by one cell on each side and
  // clamped.
  const int cx0 = std::max((x0 >> 8) - 1, 0), cx1 = std::min((x1 >> 8) + 1, COLLIDE_GRID_CELLS - 1);
  const int cz0 = std::max((z0 >> 8) - 1, 0), cz1 = std::min((z1 >> 8) + 1, COLLIDE_GRID_CELLS - 1);
  for (int cx = cx0; cx <= cx1; cx++) {
    for (int cz = cz0; cz <= cz1; cz++) {
      for (uint16_t id = w.grid[cx + COLLIDE_GRID_CELLS * cz]; id; id = w.entries[id].next) {
        const CollisionEntry& e = w.entries[id];
        if (!(e.flags & mask)) continue;
        const int32_t* b = e.shape.box;
        // Skips entries whose margin-widened box lies wholly outside the node on x or on z.
        if (tree_unit(int64_t(e.x) + b[1] + TREE_MARGIN) < x0 || tree_unit(int64_t(e.x) + b[0] - TREE_MARGIN) >= x1 ||
            tree_unit(int64_t(e.z) + b[5] + TREE_MARGIN) < z0 || tree_unit(int64_t(e.z) + b[4] - TREE_MARGIN) >= z1)
          continue;
        if (pos + 2 > COLLIDE_TREE_BYTES) {
          grid_full();
          return;
        }
        wr16(t.nodes, size_t(pos), id);
        pos += 2;
        if (!splittable || ++count < LEAF_BUDGET) continue;
        // Ten in a node that may split: it becomes an inner node.
        const uint16_t sx = uint16_t(x0 + uint16_t(x1 - x0 + 1) / 2);
        const uint16_t sz = uint16_t(z0 + uint16_t(z1 - z0 + 1) / 2);
        // The ids written so far are overwritten by this header and by the children.
        t.nodes[size_t(node)] = 0;
        wr16(t.nodes, size_t(node) + 1, sx);
        wr16(t.nodes, size_t(node) + 3, sz);
        t.used = node + INNER_NODE;
        const int child[4][4] = {{x0, z0, sx, sz}, {sx, z0, x1, sz}, {x0, sz, sx, z1}, {sx, sz, x1, z1}};
        for (int k = 0; k < 4; k++) {
          wr16(t.nodes, size_t(node) + 5 + 2 * size_t(k), uint16_t(t.used));
          build_node(t, mask, child[k][0], child[k][1], child[k][2], child[k][3]);
          if (w.grid_full) return;
        }
        return;
      }
    }
  }
  if (pos > COLLIDE_TREE_BYTES - 2) {
    grid_full();
    return;
  }
  // A leaf ends with id 0, which walk_leaf stops on.
  wr16(t.nodes, size_t(pos), 0);
  t.used = pos + 2;
  t.nodes[size_t(node)] = 1;
}

void build_tree(CollisionTree& t, uint16_t mask) {
  // Zeroed so that the unused tail reads as empty.
  t.nodes.assign(COLLIDE_TREE_BYTES, 0);
  t.used = 0;
  build_node(t, mask, 0, 0, TREE_UNITS, TREE_UNITS);
}

// --- Queries -------------------------------------------------------------

// One query's segment: its ends in feet and, per axis, the lower of the
// two ends' low coarse bounds and the higher of their high ones.
struct Segment {
  int32_t f[3], t[3];  // feet
  int16_t lo[3], hi[3];
  int32_t radius;
  int32_t* hit;
};

Segment make_segment(const int32_t from[3], const int32_t to[3], int32_t radius, int32_t* hit) {
  Segment s{};
  for (int a = 0; a < 3; a++) {
    s.f[a] = from[a] >> 8;
    s.t[a] = to[a] >> 8;
    s.lo[a] = std::min(tree_unit(int64_t(from[a]) - radius), tree_unit(int64_t(to[a]) - radius));
    s.hi[a] = std::max(tree_unit(int64_t(from[a]) + radius), tree_unit(int64_t(to[a]) + radius));
  }
  s.radius = radius;
  s.hit = hit;
  return s;
}

enum Turn { TURN_NONE, TURN_QUARTER, TURN_HALF, TURN_THREE_QUARTERS, TURN_ROTATE };

// Exact quarter turns swap and negate; a quarter turn maps (10, 3) to (3, -10). back undoes the
// turn: quarter and three-quarter trade roles, a half turn is its own inverse, and rotation uses
// +yaw instead of -yaw.
void turn(Turn how, int yaw, int16_t* x, int16_t* z, bool back) {
  const int16_t px = *x, pz = *z;
  Turn q = how;
  if (back && how == TURN_QUARTER) q = TURN_THREE_QUARTERS;
  else if (back && how == TURN_THREE_QUARTERS) q = TURN_QUARTER;
  switch (q) {
    case TURN_QUARTER: *x = pz; *z = w16(-int32_t(px)); break;
    case TURN_HALF: *x = w16(-int32_t(px)); *z = w16(-int32_t(pz)); break;
    case TURN_THREE_QUARTERS: *x = w16(-int32_t(pz)); *z = px; break;
    case TURN_ROTATE: collide_rotate(back ? yaw : -yaw, x, z); break;
    case TURN_NONE: break;
  }
}

// Outcode of a point against the widened box: 4 / 8 x below / above, 1 / 2
// y above / below, 0x10 / 0x20 z below / above.
int outcode(const int16_t p[3], const int16_t b[6]) {
  int c = 0;
  if (p[0] < b[0]) c |= 4;
  if (p[0] > b[1]) c |= 8;
  if (p[1] > b[3]) c |= 1;
  if (p[1] < b[2]) c |= 2;
  if (p[2] < b[4]) c |= 0x10;
  if (p[2] > b[5]) c |= 0x20;
  return c;
}

// The terrain under a point: its height in feet when it is at or above the
// point's y.
bool meets_terrain(const CollisionHeightfield& h, const int16_t p[3], int16_t* height) {
  // Column and row come from x and z shifted by cell_shift, plus origin; points off the field meet
  // nothing.
  const int col = w16((int32_t(p[0]) >> h.cell_shift) + h.origin);
  const int row = w16((int32_t(p[2]) >> h.cell_shift) + h.origin);
  if (col < 0 || col >= h.columns || row < 0 || row >= h.rows) return false;
  // The height byte's index is taken in 16 bits within the field's paragraph segment, then scaled
  // up by height_shift.
  const uint16_t at = uint16_t(uint32_t(h.offset) + uint32_t(row) * h.columns + uint32_t(col));
  const int16_t top = w16(fixed_shl32(exe_byte(uint32_t(h.paragraph) * 16 + at), h.height_shift));
  if (top < p[1]) return false;
  *height = top;
  return true;
}

// The exact test of one entry: 16-bit feet relative to the object.
bool exact_test(const CollisionEntry& e, const Segment& s) {
  const CollisionShape& sh = e.shape;
  const int32_t p[3] = {e.x, e.y, e.z};
  // Coarse: beyond both ends' bounds on some axis.
  for (int a = 0; a < 3; a++)
    if (e.coarse_lo[a] > s.hi[a] || e.coarse_hi[a] < s.lo[a]) return false;
  int32_t o[3];
  int16_t f[3], t[3];
  for (int a = 0; a < 3; a++) {
    o[a] = p[a] >> 8;
    const int64_t fa = int64_t(s.f[a]) - o[a], ta = int64_t(s.t[a]) - o[a];
    // A segment end more than 32767 ft from the object on any axis is a miss.
    if (!fixed_fits16(fa) || !fixed_fits16(ta)) return false;
    f[a] = int16_t(fa);
    t[a] = int16_t(ta);
  }
  Turn how = TURN_NONE;
  // Fixed entries are tested unturned. Others turn by their yaw: exact quarters always, any other
  // yaw only for classes with COLLIDE_AI_TURNS, and otherwise not at all.
  if (!(e.flags & COLLIDE_FIXED)) {
    switch (e.yaw) {
      case 0: break;
      case 720: how = TURN_QUARTER; break;
      case 1440: how = TURN_HALF; break;
      case 2160: how = TURN_THREE_QUARTERS; break;
      default:
        // Only classes whose box turns with the object are turned to any yaw.
        if ((e.flags & COLLIDE_HAS_CLASS) && (e.class_ai & COLLIDE_AI_TURNS)) how = TURN_ROTATE;
        break;
    }
  }
  turn(how, e.yaw, &f[0], &f[2], false);
  turn(how, e.yaw, &t[0], &t[2], false);

  int16_t b[6];
  for (int k = 0; k < 6; k++) {
    // The box grows by the query radius on every side before dropping to feet.
    const int64_t widened = (k & 1) ? int64_t(sh.box[k]) + s.radius : int64_t(sh.box[k]) - s.radius;
    b[k] = w16(widened >> 8);
  }
  int cf = outcode(f, b);
  const int ct = outcode(t, b);
  // From inside the box the segment hits at from (the clipping loop would
  // spend its steps on to's unchanged code).
  for (int step = 0; step < CLIP_STEPS && cf != 0; step++) {
    // When both ends lie beyond one face, the segment misses.
    if (cf & ct) return false;
    // The first face from lies beyond, in the order 4, 8, 1, 2, 0x10, 0x20.
    static const struct {
      int bit, axis, face;
    } FACES[6] = {{4, 0, 0}, {8, 0, 1}, {1, 1, 3}, {2, 1, 2}, {0x10, 2, 4}, {0x20, 2, 5}};
    for (const auto& face : FACES) {
      if (!(cf & face.bit)) continue;
      const int ax = face.axis;
      const int16_t d_axis = w16(int32_t(t[ax]) - f[ax]);
      const int16_t delta = w16(int32_t(b[face.face]) - f[ax]);
      for (int other = 0; other < 3; other++) {
        if (other == ax) continue;
        const int16_t d = w16(int32_t(t[other]) - f[other]);
        // The other axes move in proportion; d_axis is nonzero because t is not beyond this face.
        // From (-20, 0, 0) to (20, 10, 0) against an x low of -10: delta 10 and d_axis 40, so y
        // grows by 2 and f becomes (-10, 2, 0).
        f[other] = w16(int32_t(f[other]) + fixed_idiv(int32_t(d) * delta, d_axis));
      }
      f[ax] = b[face.face];
      break;
    }
    cf = outcode(f, b);
  }

  int16_t point[3] = {f[0], f[1], f[2]};
  // With a heightfield, the first of from, midpoint and to that lies at or under the terrain gives
  // the hit, at the terrain height; if none does, the test misses.
  if (sh.has_heightfield) {
    // 16-bit like the rest of the test: the sum wraps before the halving.
    const int16_t mid[3] = {int16_t(w16(int32_t(f[0]) + t[0]) >> 1), int16_t(w16(int32_t(f[1]) + t[1]) >> 1),
                            int16_t(w16(int32_t(f[2]) + t[2]) >> 1)};
    const int16_t* tries[3] = {f, mid, t};
    bool met = false;
    for (const int16_t* q : tries) {
      int16_t height;
      if (meets_terrain(sh.heightfield, q, &height)) {
        point[0] = q[0];
        point[1] = height;
        point[2] = q[2];
        met = true;
        break;
      }
    }
    if (!met) return false;
  }
  // The hit point is turned back to world orientation, then the object's feet origin is added and
  // the result is returned in raw units.
  turn(how, e.yaw, &point[0], &point[2], true);
  if (s.hit)
    for (int a = 0; a < 3; a++) s.hit[a] = fixed_shl32(int64_t(point[a]) + o[a], 8);
  return true;
}

// A query: its segment, the entry to skip, the flags an entry must all carry, and whether
// AI-driven objects count.
struct Query {
  Segment seg;
  int16_t self;
  uint16_t mask;
  bool include_ai;
};

int32_t walk_chain(uint16_t head, const Query& q);

// One entry of a leaf or chain: its filters, its exact test, and for a group
// its members.
int32_t consider(uint16_t id, const Query& q) {
  const CollisionEntry& e = g_world.entries[id];
  // Every mask bit must be set. The mask always holds COLLIDE_ENABLED, so disabled entries drop
  // out here.
  if (q.mask & ~e.flags) return 0;
  if (id == q.self) return 0;
  // Without include_ai, non-group class objects whose class is AI-driven are skipped.
  if (!q.include_ai && (e.flags & (COLLIDE_HAS_CLASS | COLLIDE_GROUP)) == COLLIDE_HAS_CLASS &&
      (e.class_ai & COLLIDE_AI_DRIVEN))
    return 0;
  if (!exact_test(e, q.seg)) return 0;
  // A group's own box only gates its members: the first member that passes is returned, never the
  // group itself.
  if (e.group >= 0) return walk_chain(e.first_member, q);
  return id;
}

int32_t walk_chain(uint16_t head, const Query& q) {
  for (uint16_t id = head; id; id = g_world.entries[id].next)
    if (const int32_t r = consider(id, q)) return r;
  return 0;
}

// A leaf's entries end with 0; the build ends every leaf inside the buffer.
int32_t walk_leaf(const CollisionTree& t, int node, const Query& q) {
  for (const uint8_t* at = t.nodes.data() + node + 1;; at += 2) {
    const uint16_t id = rd_u16le(at);
    if (id == 0) return 0;
    if (const int32_t r = consider(id, q)) return r;
  }
}

// The leaves holding the two ends, found side by side. Children lie after
// their parent, which bounds the descent; -1 for a damaged tree.
struct Descent {
  int node;
  uint16_t px, pz;
  // Descends one inner node: bit 0 of k picks the upper x half and bit 1 the upper z half. It
  // returns false at a leaf, leaving node there, or when a child offset does not lie after its
  // parent or within the buffer, leaving -1.
  bool step(const uint8_t* n) {
    if (n[node] != 0) return false;
    if (node + INNER_NODE > COLLIDE_TREE_BYTES) {
      node = -1;
      return false;
    }
    const uint8_t* inner = n + node;
    const int k = (px >= rd_u16le(inner + 1) ? 1 : 0) + (pz >= rd_u16le(inner + 3) ? 2 : 0);
    const int next = rd_u16le(inner + 5 + 2 * k);
    node = next <= node || next >= COLLIDE_TREE_BYTES ? -1 : next;
    return node >= 0;
  }
};

void leaves_of(const CollisionTree& t, const int32_t from[3], const int32_t to[3], int* a, int* b) {
  const uint8_t* n = t.nodes.data();
  // Positions in 256 ft units, as tree_unit computes them.
  Descent da{0, uint16_t(uint32_t(from[0]) >> 16), uint16_t(uint32_t(from[2]) >> 16)};
  Descent db{0, uint16_t(uint32_t(to[0]) >> 16), uint16_t(uint32_t(to[2]) >> 16)};
  if (da.px == db.px && da.pz == db.pz) {  // one point, as the probe asks
    while (da.step(n)) {
    }
    *a = *b = da.node;
    return;
  }
  bool more_a = true, more_b = true;
  // The two descents advance together, each stopping at its own leaf.
  while (more_a || more_b) {
    if (more_a) more_a = da.step(n);
    if (more_b) more_b = db.step(n);
  }
  *a = da.node;
  *b = db.node;
}

// Ground is y = 0 in feet. When to is at or above it, only a start below counts, with the hit at
// from. Otherwise the hit is where the line meets y = 0, with offsets kept from the smaller x and
// z to stay in 16 bits: (0, 10, 0) to (40, -10, 0) gives dy -20 and ox 20, so the hit is at x = 20
// ft.
int32_t ground_test(const Segment& s) {
  const int32_t fx = s.f[0], fy = s.f[1], fz = s.f[2], tx = s.t[0], ty = s.t[1], tz = s.t[2];
  if (ty >= 0) {
    if (fy >= 0) return 0;
    if (s.hit)
      for (int a = 0; a < 3; a++) s.hit[a] = fixed_shl32(s.f[a], 8);
    return -1;
  }
  const int32_t mx = std::min(fx, tx), mz = std::min(fz, tz);
  const int16_t dy = w16(int64_t(ty) - fy);
  int32_t ox = w32(int64_t(fx) - mx), oz = w32(int64_t(fz) - mz);
  if (dy != 0) {
    const int32_t below = w16(fy);
    ox = w32(int64_t(ox) - fixed_idiv(int32_t(w16(int64_t(tx) - fx)) * below, dy));
    oz = w32(int64_t(oz) - fixed_idiv(int32_t(w16(int64_t(tz) - fz)) * below, dy));
  }
  if (s.hit) {
    s.hit[0] = fixed_shl32(int64_t(w16(ox)) + mx, 8);
    s.hit[1] = 0;
    s.hit[2] = fixed_shl32(int64_t(w16(oz)) + mz, 8);
  }
  return -1;
}

}  // namespace

uint8_t collide_build() {
  // Starts from an empty world; with too many entries it returns 0 and collisions stay off.
  collide_free();
  CollisionWorld& w = g_world;
  const MissionState& m = mission_state;
  const int n = m.objects ? std::max(m.object_count, 0) : 0;
  const int g = std::max(m.group_count, 0);
  if (int64_t(n) + g > COLLIDE_MAX_ENTRIES) {
    std::fprintf(stderr, "collide: too many objects and groups (%lld), collisions are off\n", static_cast<long long>(n) + g);
    return 0;
  }
  // Entries are indexed from 1: one slot more than there are entries.
  w.entries.assign(size_t(n) + size_t(g) + 1, CollisionEntry{});
  w.entry_count = n + g;
  w.groups.assign(size_t(std::max(g, 1)), CollisionGroup{});
  w.group_count = g;
  w.grid_x = w.grid_z = COLLIDE_GRID_CELLS;
  // -1 marks entries that are not groups; a group entry gets its index when its first member is
  // met.
  for (CollisionEntry& e : w.entries) e.group = -1;

  for (int i = 1; i <= n; i++) object_entry(w.entries[size_t(i)], m.objects[i - 1]);

  // The top-level chain (objects outside groups and the groups, in mission
  // order), the global list and the groups' member chains.
  uint16_t top = 0, top_tail = 0;
  // Top-level entries keep mission order, while global entries are pushed at the front, so the
  // global list runs backwards.
  auto append_top = [&](uint16_t id) {
    w.entries[id].next = 0;
    if (top_tail) w.entries[top_tail].next = id;
    else top = id;
    top_tail = id;
  };
  auto push_global = [&](uint16_t id) {
    w.entries[id].next = w.global;
    w.global = id;
  };
  std::vector<uint16_t> member_tail(size_t(std::max(g, 1)), 0);
  for (int i = 1; i <= n; i++) {
    const MissionObject& o = m.objects[i - 1];
    const uint16_t id = uint16_t(i);
    // Ungrouped objects go to the global list when global is 1 and to the top chain for any other
    // value.
    if (o.group < 0 || o.group >= g) {
      if (o.global == 1) push_global(id);
      else append_top(id);
      continue;
    }
    // Group k's entry is n + 1 + k; it joins the top chain in the place of its first member.
    const uint16_t gid = uint16_t(n + 1 + o.group);
    CollisionEntry& ge = w.entries[gid];
    if (ge.group < 0) {
      ge.group = o.group;
      append_top(gid);
    }
    // A grouped object with any nonzero global goes to the global list instead of its group's
    // chain.
    if (o.global != 0) {
      push_global(id);
    } else {
      w.entries[id].next = 0;
      uint16_t& tail = member_tail[size_t(o.group)];
      if (tail) w.entries[tail].next = id;
      else ge.first_member = id;
      tail = id;
    }
  }
  for (int k = 0; k < g; k++) {
    const uint16_t gid = uint16_t(n + 1 + k);
    // The group is bounded from its members first; refresh_shape then copies the group's box and
    // radius into the entry.
    bound_group(k, gid);
    refresh_shape(w.entries[gid]);
  }

  for (uint16_t id = top; id;) {
    CollisionEntry& e = w.entries[id];
    const uint16_t after = e.next;
    // The top chain is taken apart into grid buckets. Each entry is pushed at its cell's head, so
    // from here on next links cell chains.
    uint16_t& head = w.grid[grid_cell(e.x) + COLLIDE_GRID_CELLS * grid_cell(e.z)];
    e.next = head;
    head = id;
    id = after;
  }

  build_tree(w.sight, COLLIDE_SIGHT);
  build_tree(w.hittable, COLLIDE_HITTABLE);
  // Collisions stay off if either tree overflowed.
  w.enabled = w.grid_full ? 0 : 1;
  return w.enabled;
}

void collide_free() { g_world = CollisionWorld{}; }

const CollisionWorld* collide_world() { return &g_world; }

void collide_set_disabled(int id, bool disabled) {
  if (!valid_id(id)) return;
  CollisionEntry& e = g_world.entries[size_t(id)];
  // Only the flag changes: the trees still list the entry, and consider drops it through the mask.
  e.flags = uint16_t(disabled ? e.flags & ~COLLIDE_ENABLED : e.flags | COLLIDE_ENABLED);
}

void collide_set_flags(int id, uint16_t flags) {
  // Replaces every flag, COLLIDE_ENABLED included.
  if (valid_id(id)) g_world.entries[size_t(id)].flags = flags;
}

uint16_t collide_get_flags(int id) { return valid_id(id) ? g_world.entries[size_t(id)].flags : 0; }

void collide_set_shape(int id, uint16_t desc) {
  // Group entries keep their computed box.
  if (!valid_id(id) || g_world.entries[size_t(id)].group >= 0) return;
  CollisionEntry& e = g_world.entries[size_t(id)];
  e.desc = desc;
  refresh_shape(e);
}

void collide_set_extra(int id, uint16_t cls) {
  if (!valid_id(id) || g_world.entries[size_t(id)].group >= 0) return;
  CollisionEntry& e = g_world.entries[size_t(id)];
  e.cls = cls;
  refresh_shape(e);
}

void collide_set_object(int id) {
  const MissionObject* o = mission_object(id);
  // Reloads the entry from its mission object; its chains and tree leaves are untouched.
  if (!valid_id(id) || !o || g_world.entries[size_t(id)].group >= 0) return;
  object_entry(g_world.entries[size_t(id)], *o);
}

void collide_set_position(int id, int32_t x, int32_t y, int32_t z, int yaw) {
  if (!valid_id(id)) return;
  CollisionEntry& e = g_world.entries[size_t(id)];
  e.x = x;
  e.y = y;
  e.z = z;
  e.yaw = uint16_t(yaw);
  // Only the coarse bounds follow the move; the grid and the trees keep the leaves chosen at build
  // time.
  refresh_coarse(e);
}

int32_t collide_segment(const int32_t from[3], const int32_t to[3], int32_t radius, int32_t* hit,
                        const CollisionQuery* query) {
  const CollisionWorld& w = g_world;
  if (w.enabled != 1) return 0;
  // COLLIDE_ENABLED is always added to the mask.
  Query q{make_segment(from, to, radius, hit), query->self, uint16_t(query->mask | COLLIDE_ENABLED),
          query->include_ai == 1};
  // Only a mask exactly equal to sight or hittable selects a tree. Any other mask returns 0 before
  // the global, friend and ground tests.
  const CollisionTree* tree = q.mask == (COLLIDE_SIGHT | COLLIDE_ENABLED)      ? &w.sight
                              : q.mask == (COLLIDE_HITTABLE | COLLIDE_ENABLED) ? &w.hittable
                                                                               : nullptr;
  if (!tree) return 0;
  // A root leaf (tag 1) is walked directly; otherwise only the leaves holding the two ends are
  // walked, each once.
  if (tree->nodes[0] == 1) {
    if (const int32_t r = walk_leaf(*tree, 0, q)) return r;
  } else {
    int a, b;
    leaves_of(*tree, from, to, &a, &b);
    if (a >= 0)
      if (const int32_t r = walk_leaf(*tree, a, q)) return r;
    if (b >= 0 && b != a)
      if (const int32_t r = walk_leaf(*tree, b, q)) return r;
  }
  if (query->global == 1)
    if (const int32_t r = walk_chain(w.global, q)) return r;
  if (query->player_group == 1) {
    const MissionState& m = mission_state;
    // Friends are tried from last to first with the exact test alone, without the mask, self or AI
    // filters.
    for (int k = std::min(m.friend_count, MISSION_FRIENDS); k >= 1; k--) {
      const int id = m.friends[k - 1];
      if (id != 0 && valid_id(id) && exact_test(w.entries[size_t(id)], q.seg)) return id;
    }
  }
  // The ground is tested last and returns -1. Overall the result is an entry id, -1 for ground, or
  // 0 for nothing.
  if (query->ground == 1) return ground_test(q.seg);
  return 0;
}

bool collide_test_object(int id, const int32_t from[3], const int32_t to[3], int32_t radius, int32_t* hit) {
  // One entry's exact test, with none of the query filters.
  if (!valid_id(id)) return false;
  return exact_test(g_world.entries[size_t(id)], make_segment(from, to, radius, hit));
}

int16_t collide_sin(int angle) {
  // One turn is added or taken off; angle_norm handles anything further out.
  int a = angle < 0 ? angle + ANGLE_UNITS_PER_TURN : angle >= ANGLE_UNITS_PER_TURN ? angle - ANGLE_UNITS_PER_TURN : angle;
  // The game's angles lie within a turn of the range; anything further is
  // reduced rather than read outside the table.
  if (a < 0 || a >= ANGLE_UNITS_PER_TURN) a = angle_norm(a);
  // The table covers a quarter turn and the rest follows by symmetry: sin 1000 reads entry 440,
  // and sin 2000 is the negated entry 560.
  auto entry = [](int i) { return int32_t(exe_word(ANGLE_TABLE_AT + 2 * uint32_t(i))); };
  if (a < 720) return w16(entry(a));
  if (a < 1440) return w16(entry(1440 - a));
  if (a < 2160) return w16(-entry(a - 1440));
  return w16(-entry(2880 - a));
}

void collide_rotate(int angle, int16_t* x, int16_t* z) {
  int a = angle < 0 ? angle + ANGLE_UNITS_PER_TURN : angle >= ANGLE_UNITS_PER_TURN ? angle - ANGLE_UNITS_PER_TURN : angle;
  if (a < 0 || a >= ANGLE_UNITS_PER_TURN) a = angle_norm(a);
  const int32_t s = w16(2 * int32_t(collide_sin(a)));
  // The cosine comes from the quarter-turn shift. Then x' = c x - s z and z' = s x + c z, each
  // product rounded by 32768.
  const int32_t c = w16(2 * int32_t(collide_sin(a < 2160 ? a + 720 : a - 2160)));
  // round(p / 32768), half up.
  auto rnd = [](int32_t p) { return (p >> 15) + ((p >> 14) & 1); };
  const int32_t px = *x, pz = *z;
  *x = w16(int64_t(rnd(c * px)) - rnd(s * pz));
  *z = w16(int64_t(rnd(s * px)) + rnd(c * pz));
}

int32_t collide_runway_box_dist(int32_t rx, int32_t rz, int32_t x, int32_t z) {
  // Per axis, the distance outside [lo, hi], or 0 inside it: d 150 against hi 100 gives 50. The
  // sum is an L1 distance to the box.
  auto outside = [](int64_t d, int32_t lo, int32_t hi) -> int64_t {
    if (d < lo) return lo - d;
    if (d > hi) return d - hi;
    return 0;
  };
  const int64_t sum = outside(int64_t(x) - rx, exe_ds_i32(COLLIDE_RUNWAY_X_MIN), exe_ds_i32(COLLIDE_RUNWAY_X_MAX)) +
                      outside(int64_t(z) - rz, exe_ds_i32(COLLIDE_RUNWAY_Z_MIN), exe_ds_i32(COLLIDE_RUNWAY_Z_MAX));
  // A distance past 32 bits stays far instead of wrapping onto a runway.
  return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

namespace {

// The nearest runway box placed at the first n points.
template <typename Point>
int32_t nearest_runway(const Point* points, int n, int32_t x, int32_t z) {
  // With no points the result stays INT32_MAX.
  int32_t best = INT32_MAX;
  for (int k = 0; k < n; k++) best = std::min(best, collide_runway_box_dist(points[k].x, points[k].z, x, z));
  return best;
}

}  // namespace

int32_t collide_runway_dist_at(int32_t x, int32_t z) {
  const MissionState& m = mission_state;
  // The counts are clamped to the array sizes.
  return nearest_runway(m.airfield_points, std::clamp(m.airfield_point_count, 0, MISSION_AIRFIELD_POINTS), x, z);
}

int32_t collide_airfield_dist_at(int32_t x, int32_t z) {
  const MissionState& m = mission_state;
  return nearest_runway(m.airfields, std::clamp(m.airfield_count, 0, MISSION_AIRFIELDS), x, z);
}

namespace {

// Whether an L1 distance (1/256 ft) from the landing point lies in the home zone.
bool within_home_zone(int64_t d) {
  // The zone radius is the runway radius >> 15, in steps of 65536 raw units: 0x100000 gives 32, so
  // d up to 33 * 65536 - 1 passes.
  return (d >> 16) <= int64_t((uint32_t(exe_ds_i32(COLLIDE_RUNWAY_RADIUS)) >> 15) & 0xFFFF);
}

}  // namespace

bool collide_home_zone_holds(int32_t home_x, int32_t home_z, int32_t x, int32_t z) {
  // The L1 distance from home.
  return within_home_zone(std::llabs(int64_t(x) - home_x) + std::llabs(int64_t(z) - home_z));
}

bool collide_home_zone_meets_runway(int32_t home_x, int32_t home_z, int32_t rx, int32_t rz) {
  // The runway box's L1 distance from home.
  return within_home_zone(collide_runway_box_dist(rx, rz, home_x, home_z));
}

bool collide_at_home_at(int32_t x, int32_t z) {
  const MissionPoint& home = mission_state.landing_point;
  return collide_home_zone_holds(home.x, home.z, x, z);
}

// A point query (from equals to) on hittable entries plus the global list, skipping entry 1.
// Friends and ground are not tested, so the result is an entry id or 0.
int32_t collide_fm_probe(void*, const int32_t position[3], int32_t radius, FmHit* hit) {
  CollisionQuery q{};
  q.self = 1;
  q.mask = COLLIDE_HITTABLE;
  q.global = 1;
  int32_t point[3];
  const int32_t id = collide_segment(position, position, radius, point, &q);
  if (id <= 0) return 0;
  const CollisionEntry& e = g_world.entries[size_t(id)];
  hit->index = uint16_t(id);
  hit->flags = e.flags;
  hit->x = e.x;
  hit->y = e.y;
  hit->z = e.z;
  hit->x_min = e.shape.box[0];
  hit->x_max = e.shape.box[1];
  // The box's low y bound is not passed on.
  hit->top = e.shape.box[3];
  hit->z_min = e.shape.box[4];
  hit->z_max = e.shape.box[5];
  hit->hit_x = point[0];
  hit->hit_y = point[1];
  hit->hit_z = point[2];
  return id;
}

int32_t collide_fm_runway_dist(void* user) {
  const FlightModel* fm = static_cast<const FlightModel*>(user);
  return collide_runway_dist_at(fm->x, fm->z);
}

int32_t collide_fm_airfield_dist(void* user) {
  const FlightModel* fm = static_cast<const FlightModel*>(user);
  return collide_airfield_dist_at(fm->x, fm->z);
}

bool collide_fm_at_home(void* user) {
  const FlightModel* fm = static_cast<const FlightModel*>(user);
  return collide_at_home_at(fm->x, fm->z);
}

void collide_bind_flight_model(FlightModel* fm) {
  // Each callback reads x and z from the flight model, which is passed back to it as user_data.
  fm->cb.user_data = fm;
  fm->cb.probe = collide_fm_probe;
  fm->cb.runway_dist_a = collide_fm_runway_dist;
  fm->cb.runway_dist_b = collide_fm_airfield_dist;
  fm->cb.at_home = collide_fm_at_home;
}

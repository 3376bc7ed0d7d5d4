// Frame set-up, object collection under the work budget, and the frame.
#include "render/render.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fixed.h"
#include "render/angle.h"
#include "render/render_internal.h"
#include "render/world.h"

// Shared by every function here through the alias g; render_frame repoints its world and surface
// each frame.
RenderState g_render;
RenderHooks render_hooks = {};
// When set at the end of a frame, the finished 320x200 bytes are copied to it and it is cleared
// again, so each request yields one snapshot.
uint8_t* render_snapshot_target = nullptr;

namespace {

RenderState& g = g_render;
RenderRecord g_spare;  // tested into when all 144 records are taken; never accepted

// accept subtracts RECORD_COST from the frame budget and adds PHASE_STEP to the phase count. If a
// phase already holds 10 records (count 20), the next accept sets exhausted once 20 + BUDGET_SLACK
// reaches the remaining budget, i.e. when 46 or less is left.
constexpr int RECORD_COST = 22;
constexpr int PHASE_STEP = 2;
constexpr int BUDGET_SLACK = 26;

// The 16.16 quotient of two non-negative values, divisor and dividend halved
// until the divisor fits 16 bits; 0x7FFF0000 when it does not fit.
int32_t div_q16(uint64_t a, uint64_t b) {
  while (b > 0xFFFF) {
    a >>= 1;
    b >>= 1;
  }
  if (b == 0) return 0x7FFF0000;
  const uint64_t q = (a << 16) / b;
  return q > 0x7FFFFFFF ? 0x7FFF0000 : int32_t(q);
}

// Turns the half extent, in Q16 and divided by 2^zoom, into a power-of-two scale. With up set,
// count is how many doublings keep it at or below 1.0; otherwise count is how many halvings bring
// it down to 1.0. For half 160 and zoom 8, u = 40960 and doubling passes 65536, so count 0, up.
// For zoom 5, u = 327680 and three halvings give 40960, so count 3, not up.
ClipScale clip_scale(int32_t half, int zoom) {
  const int64_t u = (int64_t(half) << 16) >> zoom;
  ClipScale c{0, true};
  if (u < 65536) {
    if (u <= 0) {
      c.count = 16;
    } else {
      while (c.count < 16 && (u << (c.count + 1)) <= 65536) c.count++;
    }
  } else {
    c.up = false;
    for (int64_t v = u; v > 65536; v >>= 1) c.count++;
  }
  return c;
}

void frame_setup(uint8_t* pixels, const Camera* cam) {
  // The buffer is always taken as 320 bytes wide and 320x200, whatever the camera's view
  // rectangle.
  raster_init(&g.surface, pixels, 320, 320, 200);
  raster_set_view(&g.surface, cam->view_x, cam->view_y, cam->view_w, cam->view_h);
  g.centre_x = g.surface.centre_x;
  g.centre_y = g.surface.centre_y;
  g.cam_x = cam->x;
  g.cam_y = cam->y;
  g.cam_z = cam->z;
  g.heading = angle_norm(cam->heading);
  g.pitch = angle_norm(cam->pitch);
  g.roll = angle_norm(cam->roll);
  // Focal lengths past 2^15 pixels leave every 32-bit step of the 1990 code.
  g.zoom = std::clamp(cam->zoom, 0, 15);
  const int s = g.zoom;

  mat_camera(g.heading, g.pitch, g.roll, &g.full, &g.noyaw);
  // full_t is the transpose of full, taken before the view-row scaling below.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) g.full_t.m[3 * r + c] = g.full.m[3 * c + r];
  // The corner-ray pass further down uses this copy taken before scaling.
  const Mat3 unscaled = g.full;
  mat_scale_view_row(&g.full);
  mat_scale_view_row(&g.noyaw);

  // Frustum planes.
  auto planes = [&](int32_t size, int32_t* cosine, int32_t* sine) {
    // For half extent d and focal length 2^s, l is the Q16 hypotenuse. Cosine is 2^s / l and sine
    // is d / l, each shifted to Q14. For s = 8 and a width of 320, l is about 301.9, so cosine is
    // about 0.85 and sine about 0.53. A negative half extent gives sine 0.
    const int32_t d = int16_t(size) >> 1;
    const uint32_t l = render_isqrt(uint32_t((uint64_t(1) << (2 * s)) + uint64_t(int64_t(d) * d)));
    *cosine = div_q16(uint64_t(1) << (16 + s), l) >> 2;
    *sine = div_q16(uint64_t(d < 0 ? 0 : d) << 16, l) >> 2;
  };
  planes(cam->view_w, &g.side_cos, &g.side_sin);
  planes(cam->view_h, &g.vert_cos, &g.vert_sin);

  // Corner rays, the all-sky test and the size-class bounds.
  const int64_t w = int16_t(cam->view_w), h = int16_t(cam->view_h);
  // b and c are the corner offsets of a ray at depth 1024: half the view extent over the focal
  // length, times 1024. The vertical offset is also scaled by 75366 / 65536.
  const int64_t b = s < 10 ? w << (9 - s) : w >> (s - 9);
  const int64_t c = (s < 10 ? h << (9 - s) : h >> (s - 9)) * 75366 / 65536;
  const int16_t* m = unscaled.m;
  bool all_sky = true;
  int32_t xlo = 0, xhi = 0, zlo = 0, zhi = 0;
  for (int k = 0; k < 4; k++) {
    const int64_t rx = (k & 1) ? -b : b, ry = (k & 2) ? -c : c, rz = 1024;
    const int16_t wy = fixed_wrap16(fixed_wrap32(m[1] * rx + m[4] * ry + m[7] * rz) >> 14);
    // all_sky stays true only if all four corner rays have a world-y component above 10.
    if (wy <= 10) all_sky = false;
    // The low 16 bits are dropped, so the x and z spreads keep only their whole part. Both start
    // at 0, so each range always includes the camera.
    const int32_t wx = int32_t(uint32_t(fixed_shl32(m[0] * rx + m[3] * ry + m[6] * rz, 2)) & 0xFFFF0000u);
    const int32_t wz = int32_t(uint32_t(fixed_shl32(m[2] * rx + m[5] * ry + m[8] * rz, 2)) & 0xFFFF0000u);
    xlo = std::min(xlo, wx);
    xhi = std::max(xhi, wx);
    zlo = std::min(zlo, wz);
    zhi = std::max(zhi, wz);
  }
  g.all_sky = all_sky;
  // bounds[k] widens with k: for k = 0 the spread is taken >> 8, for k = 8 unchanged, and for k =
  // 9 doubled. render_test_object picks the row from an object's size class.
  auto scaled = [](int32_t v, int k) { return k <= 8 ? v >> (8 - k) : int32_t(uint32_t(v) << 1); };
  for (int k = 0; k < 10; k++) {
    g.bounds[k] = fixed_wrap32(int64_t(g.cam_x) + scaled(xlo, k));
    g.bounds[10 + k] = fixed_wrap32(int64_t(g.cam_x) + scaled(xhi, k));
    g.bounds[20 + k] = fixed_wrap32(int64_t(g.cam_z) + scaled(zlo, k));
    g.bounds[30 + k] = fixed_wrap32(int64_t(g.cam_z) + scaled(zhi, k));
  }
  g.clip_w = clip_scale(int16_t(cam->view_w) / 2, s);
  g.clip_h = clip_scale(int16_t(cam->view_h) / 2, s);
}

void dump_object_line(const WorldObject* o) {
  // Positions are printed in whole units, shifted right by 8.
  std::fprintf(stderr, "%04x %04x %d %d\n", o->desc, o->flags, o->x >> 8, o->z >> 8);
}

void dump_world(const World* w) {
  std::fprintf(stderr, "world gw %d gh %d\nglobal\n", w->cells_x, w->cells_z);
  for (const WorldObject* o = w->global; o; o = o->next) dump_object_line(o);
  for (int c = 0; c < w->cells_x * w->cells_z; c++) {
    std::fprintf(stderr, "cell %d nbr [", c);
    const char* sep = "";
    // A neighbour list ends at its first negative entry.
    for (int16_t n : w->neighbours[c]) {
      if (n < 0) break;
      std::fprintf(stderr, "%s%d", sep, n);
      sep = ", ";
    }
    std::fprintf(stderr, "]\n");
    for (const WorldObject* o = w->cells[c]; o; o = o->next) dump_object_line(o);
  }
}

void clear_record(RenderRecord* r) {
  r->lod = nullptr;
  r->next = nullptr;
  r->clip_code = 0;
  r->lod_shift = 0;
  r->view_x = r->view_y = r->view_z = 0;
  r->distance = 0;
  // Reset so that a slot reused from the previous frame holds no stale 2D cache.
  r->cache.reset();
  r->parent = nullptr;
  r->object = nullptr;
  r->model = nullptr;
}

RenderRecord* take_record() {
  // used is not advanced here; only accept does that. So a record whose test fails is handed out
  // again by the next call.
  RenderRecord* r = g.used < RENDER_RECORDS ? &g.records[g.used] : &g_spare;
  clear_record(r);
  return r;
}

// Adds the record to the phase; false when no record was free for it.
bool accept(RenderRecord* r) {
  // g_spare means all RENDER_RECORDS slots are taken. The object is then dropped, but the budget
  // is left as it is.
  if (r == &g_spare) return false;
  g.phase[g.phase_n++] = r;
  g.used++;
  g.budget -= RECORD_COST;
  const int before = g.phase_count;
  g.phase_count += PHASE_STEP;
  if (before + BUDGET_SLACK >= g.budget) g.exhausted = true;
  return true;
}

void begin_phase() {
  g.phase_n = 0;
  g.phase_count = 0;
}

// check 1 makes render_sort_merge test the phase for order and sort it if needed before linking it
// into head.
void merge(int check) { render_sort_merge(g.phase, g.phase_n, &g.head, check); }

// The frame's objects are gathered in phases: the camera cell, neighbour cells, the global list,
// last frame's persistent records, then forced objects. Each phase is merged into the sorted list
// at head, and the later phases stop taking objects once the budget is exhausted.
void collect(World* w) {
  g.used = 0;
  g.head = nullptr;
  g.budget = RENDER_FRAME_BUDGET;
  g.exhausted = false;
  g.persistent_phase = false;
  begin_phase();
  if (w->render_mode == 1)
    for (int k = 0; k < w->persist_count; k++) w->persist[k]->flags |= WOBJ_LISTED;

  const int stride = w->stride >= 1 ? w->stride : 1;
  // With stride 4 and frame 6, phase is 2. The camera cell then yields its objects 2, 6, 10, and
  // so on, and the neighbour loop starts at entry 2.
  const int phase = w->frame & (stride - 1);
  const int cell = world_cell_of(w, g.cam_x, g.cam_z);
  render_collect(nullptr, w->cells[cell], stride, phase);
  merge(1);

  const std::vector<int16_t>& nb = w->neighbours[cell];
  // The last entry of a neighbour list is never visited. A negative or out-of-range index also
  // ends the loop.
  const size_t entries = nb.empty() ? 0 : nb.size() - 1;
  for (size_t k = size_t(phase); k < entries && !g.exhausted; k += size_t(stride)) {
    if (nb[k] < 0 || nb[k] >= WORLD_MAX_CELLS * WORLD_MAX_CELLS) break;
    begin_phase();
    render_collect(nullptr, w->cells[nb[k]], 1, 0);
    merge(1);
  }
  if (!g.exhausted) {
    begin_phase();
    render_collect(nullptr, w->global, stride, phase);
    merge(1);
  }

  begin_phase();
  // persistent_phase turns off the size-class box culling in render_test_object for these objects.
  g.persistent_phase = true;
  for (int k = 0; k < w->persist_count; k++) {
    WorldObject* o = w->persist[k];
    if (!g.exhausted) {
      RenderRecord* r = take_record();
      r->object = o;
      r->parent = w->persist_parent[k];
      if (render_test_object(o, r) && !(o->flags & WOBJ_GROUP)) {
        // The world's cache moves into the record and is moved back by keep_persistent. A rejected
        // object loses its cache and its listed mark.
        r->cache = std::move(w->persist_cache[k]);
        if (accept(r)) continue;
      }
    }
    o->flags = uint16_t(o->flags & ~WOBJ_LISTED);
    w->persist_cache[k].reset();
  }
  // The order check, and any sort, runs only on odd frames.
  merge(w->frame & 1);
  g.persistent_phase = false;

  begin_phase();
  for (int s = 0; s < WORLD_FORCED; s++) {
    WorldObject* o = w->forced[s];
    if (!o) continue;
    // A forced slot is emptied once its object is hidden, already listed or out of frames.
    // Otherwise it costs one frame from forced_count each time it is tried.
    if ((o->flags & (WOBJ_SHOWN | WOBJ_LISTED)) != WOBJ_SHOWN || w->forced_count[s] == 0) {
      w->forced[s] = nullptr;
      continue;
    }
    w->forced_count[s]--;
    RenderRecord* r = take_record();
    r->object = o;
    r->parent = o->parent;
    if (render_test_object(o, r) && !(o->flags & WOBJ_GROUP) && accept(r)) {
      o->flags |= WOBJ_LISTED;
      if (render_hooks.on_listed) render_hooks.on_listed(o, g.phase_count);
    }
  }
  merge(1);
}

void draw_horizon(const World* w) {
  HorizonParams hp{};
  hp.colour_a = w->sky_colour;
  hp.colour_b = w->ground_colour;
  hp.pitch = uint16_t(g.pitch);
  hp.roll = g.roll;
  hp.mode = 0;
  hp.aspect = 56987;
  hp.inv_aspect = 75366;
  // Projects the point (a, 30000) through the second and third columns of the no-yaw rows and
  // divides by depth. Screen y is flipped, and a coordinate that does not fit 16 bits is passed as
  // RENDER_SATURATED.
  const int64_t a = 30000 >> g.zoom;
  const int16_t* m = g.noyaw.m;
  const int32_t z = fixed_shl32(a * m[7] + int64_t(m[8]) * 30000, 2);
  const int32_t x = fixed_shl32(a * m[1] + int64_t(m[2]) * 30000, 2);
  const int32_t y = fixed_shl32(a * m[4] + int64_t(m[5]) * 30000, 2);
  const int32_t hx = g.centre_x + render_div_sat(x, z, g.zoom);
  const int32_t hy = g.centre_y - render_div_sat(y, z, g.zoom);
  hp.horizon_x = fixed_fits16(hx) ? int16_t(hx) : RENDER_SATURATED;
  hp.horizon_y = fixed_fits16(hy) ? hy : RENDER_SATURATED;
  raster_horizon(&g.surface, &hp);
}

void debug_camera() {
  const int16_t* f = g.full.m;
  const int16_t* n = g.noyaw.m;
  std::fprintf(stderr,
               "cam %d %d %d hpr %d %d %d zoom %d\nmat full [%d, %d, %d, %d, %d, %d, %d, %d, %d] noyaw [%d, %d, "
               "%d, %d, %d, %d, %d, %d, %d]\n",
               g.cam_x, g.cam_y, g.cam_z, g.heading, g.pitch, g.roll, g.zoom, f[0], f[1], f[2], f[3], f[4], f[5],
               f[6], f[7], f[8], n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
}

void debug_object(const RenderRecord* r) {
  const WorldObject* o = r->object;
  // Objects flagged WOBJ_NO_ROTATION print heading 0. The lod column is 1 when the model's second
  // level was chosen.
  const int heading = (o->flags & WOBJ_NO_ROTATION) ? 0 : o->heading;
  std::fprintf(stderr, "obj %-8s rel %7d %6d %7d yaw %4d lod %d view %6d %6d %6d n%2d clip %x e %d f %d desc %04x\n",
               r->model ? r->model->name : "", fixed_wrap32(int64_t(o->x) - g.cam_x) >> 8,
               fixed_wrap32(int64_t(o->y) - g.cam_y) >> 8, fixed_wrap32(int64_t(o->z) - g.cam_z) >> 8, heading,
               r->model && r->lod == &r->model->lod[1] ? 1 : 0, r->view_x, r->view_y, r->view_z, r->lod_shift,
               r->clip_code, world_type_far(o->desc), world_type_lod(o->desc), o->desc);
}

// The first persist_max records stay for the next frame with their parents
// and 2D caches; the others are unlisted.
void keep_persistent(World* w) {
  int n = 0;
  // head is already in draw order, so the first persist_max records in that order are the ones
  // kept.
  for (RenderRecord* r = g.head; r; r = r->next) {
    if (n < w->persist_max) {
      w->persist[n] = r->object;
      w->persist_parent[n] = r->parent;
      w->persist_cache[n] = std::move(r->cache);
      n++;
    } else {
      r->object->flags = uint16_t(r->object->flags & ~WOBJ_LISTED);
      r->cache.reset();
    }
  }
  for (int k = n; k < WORLD_PERSISTENT; k++) {
    w->persist[k] = nullptr;
    w->persist_parent[k] = nullptr;
    w->persist_cache[k].reset();
  }
  w->persist_count = n;
  // In mode 1 even kept objects lose the mark here; collect sets it again at the start of the next
  // frame.
  if (w->render_mode == 1)
    for (int k = 0; k < n; k++) w->persist[k]->flags = uint16_t(w->persist[k]->flags & ~WOBJ_LISTED);
}

}  // namespace

// Returns the square root in Q16. For x = 4: v = 16384, the bit search gives r = 128, and 128 <<
// 16 >> 6 = 131072, which is 2.0. Each divide by 4 above the 2^18 range adds one to i and doubles
// the result.
uint32_t render_isqrt(uint32_t x) {
  int i = 0;
  while (x >= (1u << 18)) {
    x /= 4;
    i++;
  }
  const uint32_t v = x << 12;
  uint32_t r = 0;
  for (uint32_t bit = 0x4000; bit != 0; bit >>= 1) {
    const uint32_t t = r | bit;
    const uint32_t sq = t * t;
    // For the six lowest bits a square equal to v is not accepted.
    if (bit >= 0x40 ? sq <= v : sq < v) r = t;
  }
  const uint32_t root = r << 16;
  return i <= 6 ? root >> (6 - i) : root << (i - 6);
}

bool render_clip_code(uint16_t desc, RenderRecord* r) {
  // b is the object's radius from its type, in the same units as view coordinates at shift 0.
  const int32_t b = int16_t(rds16(desc + 2u));
  const int k = r->lod_shift;
  auto prod = [k](int32_t coord, int32_t comp) {
    int64_t p = int64_t(coord) * comp;
    // prod scales a view coordinate by a Q14 plane factor and undoes the LOD shift: a left shift
    // by 2 - k for k up to 2, a right shift for larger k.
    p = k <= 2 ? p * (int64_t(1) << (2 - k)) : p >> (k - 2);
    return int32_t(p >> 16);
  };
  const int32_t x = r->view_x, y = r->view_y, z = r->view_z;
  // A sphere wholly behind the camera is rejected.
  if ((z >> k) + b < 0) return false;
  const int32_t v = int32_t((int64_t(b) * 56987) >> 16);
  const int32_t rz = prod(z, g.vert_sin), qy = prod(y, g.vert_cos);
  const int32_t top = rz - qy, bottom = rz + qy;
  // Rejected when outside any plane by more than the radius; the vertical planes use the radius
  // scaled by 56987 / 65536.
  if (top < -v || bottom < -v) return false;
  const int32_t e = prod(z, g.side_sin), gx = prod(x, g.side_cos);
  const int32_t left = e + gx, right = e - gx;
  if (left < -b || right < -b) return false;
  // A bit is set for each plane the sphere touches or crosses. Code 0 means wholly inside, and 15
  // means all four planes.
  r->clip_code = uint8_t((top <= v ? 1 : 0) | (bottom <= v ? 2 : 0) | (left <= b ? 4 : 0) | (right <= b ? 8 : 0));
  return true;
}

bool render_test_object(WorldObject* o, RenderRecord* r) {
  World* w = g.world;
  if (!(o->flags & WOBJ_SHOWN)) return false;
  // A rest mark skips exactly one test and is cleared. In mode 0 a culled object is marked again,
  // so it is tested only every other time.
  if (o->flags & WOBJ_REST) {
    o->flags = uint16_t(o->flags & ~WOBJ_REST);
    return false;
  }
  if ((o->flags & WOBJ_GROUND) && g.all_sky) return false;
  const uint16_t desc = o->desc;
  const int32_t dx = fixed_wrap32(int64_t(o->x) - g.cam_x);
  const int32_t dy = fixed_wrap32(int64_t(o->y) - g.cam_y);
  const int32_t dz = fixed_wrap32(int64_t(o->z) - g.cam_z);
  auto mag = [](int32_t v) { return v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v); };
  // The distance is Manhattan, and d is its whole part. The far and lod limits of the object's
  // type compare against d, and lod_index 1 means nearer than the lod limit.
  r->distance = mag(dx) + mag(dy) + mag(dz);
  const uint32_t d = r->distance >> 16;
  bool culled = d >= world_type_far(desc);
  const int lod_index = d < world_type_lod(desc) ? 1 : 0;
  if (!culled && !g.persistent_phase) {
    const int cls = int16_t(rds16(desc + 22u));
    // Size classes below 20 are box-tested against bounds row max(cls, 10) - 10, with the object's
    // radius as margin. Classes 20 and up skip the test.
    if (cls < 20) {
      const int k = std::max(cls, 10) - 10;
      const int64_t rad = rds32(desc + 8u);
      culled = o->x + rad < g.bounds[k] || g.bounds[10 + k] < o->x - rad || o->z + rad < g.bounds[20 + k] ||
               g.bounds[30 + k] < o->z - rad;
    }
  }
  if (culled) {
    if (w && w->render_mode == 0) o->flags |= WOBJ_REST;
    return false;
  }

  // LOD shift: as fine a step as the object's size and distance allow.
  const int scale = std::clamp(int(int8_t(rds8(desc + 12u))), -31, 31);
  auto by_scale = [scale](int32_t v) { return scale >= 0 ? v >> scale : fixed_shl32(v, -scale); };
  const int32_t ex = by_scale(dx), ey = by_scale(dy), ez = by_scale(dz);
  auto mag16 = [&mag](int32_t v) { return uint16_t(mag(v >> 8)); };
  // hsize is the OR of the offset magnitudes >> 8, plus the radius and 1. This bounds the largest
  // coordinate, so k gives 16-bit room: for hsize 300, k = 5.
  const int16_t hsize = fixed_wrap16(int32_t(mag16(ex) | mag16(ey) | mag16(ez)) + int16_t(rds16(desc + 2u)) + 1);
  int k;
  if (hsize >= 128) {
    k = hsize >= 8192 ? 0 : hsize >= 4096 ? 1 : hsize >= 2048 ? 2 : hsize >= 1024 ? 3 : hsize >= 512 ? 4
        : hsize >= 256 ? 5 : 6;
  } else {
    const int8_t low = int8_t(hsize & 0xFF);
    k = low >= 64 ? 7 : low >= 32 ? 8 : low >= 16 ? 9 : low >= 8 ? 10 : low >= 4 ? 11 : low >= 2 ? 12 : 13;
  }
  r->lod_shift = uint8_t(k);
  // high keeps bits 16..31 of v << (8 + k), i.e. v >> (8 - k) wrapped to int16; for k = 5 that is
  // v >> 3.
  auto high = [k](int32_t v) { return int32_t(int16_t((uint32_t(v) << 8 << k) >> 16)); };
  const int32_t hx = high(ex), hy = high(ey), hz = high(ez);
  const int16_t* f = g.full.m;
  r->view_x = fixed_wrap16((f[0] * hx + f[1] * hy + f[2] * hz) >> 14);
  r->view_y = fixed_wrap16((f[3] * hx + f[4] * hy + f[5] * hz) >> 14);
  r->view_z = fixed_wrap16((f[6] * hx + f[7] * hy + f[8] * hz) >> 14);

  bool tested = false;
  if (r->parent) {
    // 255 from the parent culls the child. 0 means the parent is wholly inside, so the child takes
    // code 0 without its own plane test.
    const int pv = render_parent_visible(r->parent);
    if (pv == 255) return false;
    if (pv == 0) {
      r->clip_code = 0;
      tested = true;
    }
  }
  if (!tested) {
    // In mode 0, an object that crossed a plane last time skips the plane test once and is drawn
    // with every plane bit set. The next test clears the mark and recomputes the code.
    if (o->flags & WOBJ_CLIPPED) {
      o->flags = uint16_t(o->flags & ~WOBJ_CLIPPED);
      r->clip_code = 15;
    } else {
      if (!render_clip_code(desc, r)) return false;
      if (w && w->render_mode == 0 && r->clip_code) o->flags |= WOBJ_CLIPPED;
    }
  }
  // Groups need no model; their clip code is all that is used.
  if (o->flags & WOBJ_GROUP) return true;
  Model* m = model_get(desc);
  if (!m || !m->lod[lod_index].present) return false;
  r->model = m;
  r->lod = &m->lod[lod_index];
  return true;
}

int render_parent_visible(WorldObject* group) {
  // The stamp frame + 1 matches what render_collect writes, so a group collected this frame
  // answers from its stored clip.
  const int32_t stamp = g.world ? g.world->frame + 1 : 1;
  if (group->group_stamp == stamp) return group->group_clip;
  // Marked culled while it is worked out, so that a cycle of parents ends.
  group->group_stamp = stamp;
  group->group_clip = 255;
  int value = 0;
  // If the parent is wholly inside, the group stays 0 and is not tested. Otherwise it is tested
  // with a scratch record, so that no record slot is used.
  if (!group->parent || render_parent_visible(group->parent) != 0) {
    RenderRecord scratch{};
    scratch.object = group;
    scratch.parent = group->parent;
    value = render_test_object(group, &scratch) ? scratch.clip_code : 255;
  }
  group->group_clip = uint8_t(value);
  group->group_stamp = stamp;
  return value;
}

void render_collect(WorldObject* parent, WorldObject* list, int stride, int phase) {
  if (stride < 1) stride = 1;
  WorldObject* o = list;
  // Starts at the phase-th object and then visits every stride-th one. Children of a visible group
  // are all visited.
  for (int k = 0; k < phase && o; k++) o = o->next;
  while (o && !g.exhausted) {
    if (!(o->flags & WOBJ_LISTED)) {
      RenderRecord* r = take_record();
      r->object = o;
      r->parent = parent;
      const bool visible = render_test_object(o, r);
      if (o->flags & WOBJ_GROUP) {
        // The stamp lets children's parent checks reuse this result without testing the group
        // again.
        o->group_stamp = g.world->frame + 1;
        o->group_clip = visible ? r->clip_code : 255;
        if (visible) render_collect(o, o->first_child, 1, 0);
      } else if (visible && accept(r)) {
        o->flags |= WOBJ_LISTED;
        // The object that exhausts the budget stays listed, but on_listed is not called for it.
        if (g.exhausted) break;
        if (render_hooks.on_listed) render_hooks.on_listed(o, g.phase_count);
      }
    }
    for (int k = 0; k < stride && o; k++) o = o->next;
  }
}

RenderRecord* render_current_record() { return g.current; }
Surface* render_surface() { return &g.surface; }

void render_frame(uint8_t* pixels, World* world, const Camera* camera, RenderCounts* out_counts) {
  g.world = world;
  g.objects_drawn = 0;
  g.prims_drawn = 0;
  g.current = nullptr;
  // The debug switches are read from the environment every frame. RDUMPW is checked only on frame
  // 0.
  g.rdebug = std::getenv("RDEBUG") != nullptr;
  g.vdump = std::getenv("VDUMP") != nullptr;
  frame_setup(pixels, camera);
  if (world->frame == 0 && std::getenv("RDUMPW")) dump_world(world);

  collect(world);

  draw_horizon(world);
  if (g.rdebug) debug_camera();
  for (RenderRecord* r = g.head; r; r = r->next) {
    g.current = r;
    if (g.rdebug) debug_object(r);
    model_state_colours(r);
    if (render_hooks.before_draw) render_hooks.before_draw(r->object);
    render_draw_object(r);
    g.objects_drawn++;
  }
  // Copied after every object is drawn and before the after_collect hook.
  if (render_snapshot_target) {
    std::memcpy(render_snapshot_target, pixels, 320 * 200);
    render_snapshot_target = nullptr;
  }
  if (render_hooks.after_collect) render_hooks.after_collect(g.head);
  // Runs after after_collect, so the hook sees the whole list before its records are kept or
  // released.
  keep_persistent(world);

  world->frame++;
  // The stride restore takes effect from the next frame's collection.
  if (world->saved_stride) {
    world->stride = world->saved_stride;
    world->saved_stride = 0;
  }
  if (out_counts) *out_counts = {g.objects_drawn, g.prims_drawn};
}

void render_sort_merge(RenderRecord** records, int n, RenderRecord** head, int check) {
  // Lower priority comes earlier in the list. Among equal priorities with bit 0x80 set, the
  // farther record comes first.
  auto priority = [](const RenderRecord* r) { return rds8(r->object->desc); };
  if (n >= 2 && check == 1) {
    for (int k = 0; k + 1 < n; k++) {
      const int pa = priority(records[k]), pb = priority(records[k + 1]);
      // The quicksort runs only when some adjacent pair is out of order.
      if (pa > pb || (pa == pb && (pa & 0x80) && records[k]->distance < records[k + 1]->distance)) {
        render_sort_qsort(records, 0, n - 1);
        break;
      }
    }
  }
  RenderRecord** link = head;
  for (int k = 0; k < n; k++) {
    RenderRecord* r = records[k];
    const int p = priority(r);
    while (*link) {
      const int q = priority(*link);
      // link never moves back, so a sorted phase merges in one walk. A new record goes in front of
      // list entries of equal priority, or, with 0x80 set, in front of equal ones no farther away.
      // With priorities [1, 3] in the list, a new 2 lands between them.
      const bool before = (p & 0x80) ? (q > p || (q == p && (*link)->distance <= r->distance)) : q >= p;
      if (before) break;
      link = &(*link)->next;
    }
    r->next = *link;
    *link = r;
    link = &r->next;
  }
}

// Partitions around a[first], then recurses into the smaller side and loops over the larger one,
// which bounds the recursion depth.
void render_sort_qsort(RenderRecord** a, int first, int last) {
  auto priority = [](const RenderRecord* r) { return rds8(r->object->desc); };
  // after: belongs behind the pivot; before: belongs in front of it.
  auto after = [&](const RenderRecord* e, int pp, uint32_t pd) {
    const int q = priority(e);
    return q > pp || (q == pp && (pp & 0x80) && e->distance < pd);
  };
  auto before = [&](const RenderRecord* e, int pp, uint32_t pd) {
    const int q = priority(e);
    return q < pp || (q == pp && (pp & 0x80) && e->distance > pd);
  };
  while (first < last) {
    const int pp = priority(a[first]);
    const uint32_t pd = a[first]->distance;
    int l = first + 1, r = last;
    for (;;) {
      while (l < last && !after(a[l], pp, pd)) l++;
      while (r > first && !before(a[r], pp, pd)) r--;
      if (l >= r) break;
      std::swap(a[l], a[r]);
    }
    std::swap(a[first], a[r]);
    if (r - first < last - r) {
      render_sort_qsort(a, first, r - 1);
      first = r + 1;
    } else {
      render_sort_qsort(a, r + 1, last);
      last = r - 1;
    }
  }
}

// Capture and glide smoothing, the hi-res frame set-up, sky and ground, the
// collection of every captured object in range, the ground ring, the save and
// restore of the game state the hooks write, and the object transform.
#include "render/rhd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gameimage/exe.h"
#include "render/grow.h"
#include "render/model.h"
#include "render/raster.h"
#include "render/render_internal.h"
#include "render/rhd_internal.h"
#include "render/world.h"

// Shared state of the hi-res pass. rhd_capture fills the captures and glides, rhd_render sets the
// view, matrices and record lists, and rhd_collect and rhd_add read both.
RhdState g_rhd;
// Set only while records are drawn, between save_state and restore_state in rhd_render.
bool rhd_pass_active = false;

namespace {

RhdState& g = g_rhd;

constexpr double UNITS_PER_TURN = 2880;
constexpr double RADIANS_PER_UNIT = 0.002181661564992912;  // 2 pi / 2880
constexpr double Y_SCALE = 0.869537353515625;               // 28493 / 32768
constexpr double WORLD_FOOT = 256;
constexpr double JUMP = 512000;       // world units (2000 ft): no interpolation across it
constexpr uint32_t GLIDE_MIN = 24;    // ticks: moved more often than this is not smoothed
constexpr uint32_t GLIDE_MAX = 2048;  // ticks: standing still longer ends smoothing
constexpr uint16_t SMOKE_TYPE = 39422;
constexpr uint16_t FLARE_TYPE = 20754;
// Bounds rhd_collect's recursion into groups; children deeper than this are dropped.
constexpr int MAX_GROUP_DEPTH = 16;
// Bytes of the data segment copied before the pass and compared after it.
constexpr uint64_t DS_SIZE = 65536;

// The shortest way from a to b of an angle, 2880 a turn, at fraction t.
double angle_lerp(double a, double b, double t) {
  // fmod keeps the sign of b - a, so d lies in (-2880, 2880); folding it into [-1440, 1440) picks
  // the shorter way round. Example: a 2800, b 40 gives d -2760, then +120.
  double d = std::fmod(b - a, UNITS_PER_TURN);
  if (d >= UNITS_PER_TURN / 2) {
    d -= UNITS_PER_TURN;
  } else if (d < -UNITS_PER_TURN / 2) {
    d += UNITS_PER_TURN;
  }
  // For t in [0, 1] one correction brings v back into [0, 2880). Example: a 2800, d 120, t 1 gives
  // 2920, then 40.
  double v = a + d * t;
  if (v < 0) {
    v += UNITS_PER_TURN;
  } else if (v >= UNITS_PER_TURN) {
    v -= UNITS_PER_TURN;
  }
  return v;
}

// Pose layout: x, y, z move in a straight line; heading, pitch and roll take the shorter way
// round.
void pose_lerp(const double* a, const double* b, double t, double* out) {
  for (int k = 0; k < 3; k++) out[k] = a[k] + (b[k] - a[k]) * t;
  for (int k = 3; k < 6; k++) out[k] = angle_lerp(a[k], b[k], t);
}

// Position only; angles play no part in the jump test.
double l1(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

void snapshot_pose(const RhdSnapshot& s, double* out) {
  out[0] = s.x, out[1] = s.y, out[2] = s.z;
  out[3] = s.heading, out[4] = s.pitch, out[5] = s.roll;
}

void set_snapshot_pose(RhdSnapshot& s, const double* p) {
  s.x = p[0], s.y = p[1], s.z = p[2];
  s.heading = p[3], s.pitch = p[4], s.roll = p[5];
}

// Clears every glide field, so gliding is 0 and the raw pose shows; first marks that no move has
// yet been timed.
void glide_init(RhdGlide& gl, const WorldObject& o, uint32_t tick, const double* raw) {
  gl = RhdGlide{};
  gl.last_tick = tick;
  gl.desc = o.desc;
  gl.valid = 1;
  gl.first = 1;
  std::copy(raw, raw + 6, gl.last_raw);
}

// Replaces the snapshot's pose by the smoothed one where a glide runs.
void glide_step(RhdGlide& gl, const WorldObject& o, uint32_t tick, RhdSnapshot& snap) {
  // Angles are read as unsigned 16-bit values mod 2880, so they match the [0, 2880) range that
  // angle_lerp returns.
  const double raw[6] = {double(o.x),
                         double(o.y),
                         double(o.z),
                         double(uint16_t(o.heading) % 2880),
                         double(uint16_t(o.pitch) % 2880),
                         double(uint16_t(o.roll) % 2880)};
  // Restart from the raw pose when the slot is unset, now holds another desc, the object is
  // hidden, or the tick went backwards.
  if (!gl.valid || gl.desc != o.desc || !(o.flags & WOBJ_SHOWN) || tick < gl.last_tick) {
    glide_init(gl, o, tick, raw);
    return;
  }
  double shown[6];
  // Evaluated before the movement test, so a new glide can start from where a running one is now.
  rhd_glide_eval(&gl, tick, shown);
  // No move since the last capture: a running glide keeps playing; otherwise the snapshot keeps
  // its raw pose.
  if (std::equal(raw, raw + 6, gl.last_raw)) {
    if (gl.gliding) set_snapshot_pose(snap, shown);
    return;
  }
  const uint32_t dt = tick - gl.last_tick;
  // The interval to glide over. On the first move after init, a gap of 24 to 511 ticks counts as
  // 512; example: first move after 100 ticks gives m 512, and later moves use dt as is.
  const uint32_t m = gl.first && dt >= GLIDE_MIN && dt < 512 ? 512 : dt;
  gl.first = 0;
  // Snap without smoothing on a jump (512000 units L1 or m over 2048), or on a fast move when no
  // glide is running.
  const bool jump = l1(raw, gl.last_raw) >= JUMP || m > GLIDE_MAX;
  if (jump || (m < GLIDE_MIN && !gl.gliding)) {
    gl.gliding = 0;
    std::copy(raw, raw + 6, gl.last_raw);
    gl.last_tick = tick;
    return;
  }
  // Mid-glide the new glide starts from the pose now shown, so the object does not step.
  if (gl.gliding) {
    std::copy(shown, shown + 6, gl.glide_from);
  } else {
    std::copy(gl.last_raw, gl.last_raw + 6, gl.glide_from);
  }
  std::copy(raw, raw + 6, gl.glide_to);
  gl.glide_start = tick;
  // A fast move during a glide is spread over 64 ticks.
  gl.glide_ticks = m < GLIDE_MIN ? 64 : m;
  gl.gliding = 1;
  std::copy(raw, raw + 6, gl.last_raw);
  gl.last_tick = tick;
  // A fast move that lands within 1024 units of what is shown ends the glide, and the raw pose
  // shows.
  if (m < GLIDE_MIN && l1(shown, raw) < 1024) {
    gl.gliding = 0;
    return;
  }
  double start[6];
  // At tick == glide_start t is 0, so this is glide_from.
  rhd_glide_eval(&gl, tick, start);
  set_snapshot_pose(snap, start);
}

// Signed byte at desc + 12, clamped to ±31 so the ldexp results stay bounded.
int scale_shift(uint16_t desc) { return std::clamp(int(int8_t(rds8(desc + 12u))), -31, 31); }

// The camera matrix of (heading, pitch, roll) in radians: R(-roll) P(-pitch)
// H(-heading), row 1 not yet scaled.
void camera_matrix(double heading, double pitch, double roll, double* m) {
  // Rows: 0 gives view x, 1 view y (scaled by Y_SCALE later in rhd_render), and 2 depth, as
  // rhd_add uses them.
  const double ch = std::cos(heading), sh = -std::sin(heading);
  const double cp = std::cos(pitch), sp = -std::sin(pitch);
  const double cr = std::cos(roll), sr = -std::sin(roll);
  const double u = sp * sr, e = sp * cr;
  m[0] = sh * u + ch * cr;
  m[1] = cp * sr;
  m[2] = ch * u - sh * cr;
  m[3] = sh * e - ch * sr;
  m[4] = cp * cr;
  m[5] = ch * e + sh * sr;
  m[6] = sh * cp;
  m[7] = -sp;
  m[8] = ch * cp;
}

// H(heading) P(pitch) R(roll), the orientation of an object.
void object_matrix(double heading, double pitch, double roll, double* o) {
  const double ch = std::cos(heading), sh = std::sin(heading);
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  const double cr = std::cos(roll), sr = std::sin(roll);
  // Starts from roll; pitch then mixes rows 1 and 2, and heading mixes rows 0 and 2, building H P
  // R by left multiplication.
  double r[9] = {cr, sr, 0, -sr, cr, 0, 0, 0, 1};
  for (int k = 0; k < 3; k++) {
    const double r1 = r[3 + k], r2 = r[6 + k];
    r[3 + k] = cp * r1 + sp * r2;
    r[6 + k] = cp * r2 - sp * r1;
  }
  for (int k = 0; k < 3; k++) {
    const double r0 = r[k], r2 = r[6 + k];
    r[k] = ch * r0 - sh * r2;
    r[6 + k] = sh * r0 + ch * r2;
  }
  std::copy(r, r + 9, o);
}

// Inclusive columns; an empty range (from > to) writes nothing. Callers keep within the view
// rectangle.
void fill_row(int y, int from, int to, uint8_t colour) {
  if (from > to) return;
  std::memset(g.buffer + size_t(y) * size_t(g.pitch) + size_t(from), colour, size_t(to - from + 1));
}

void sky_and_ground(const World* w, double pitch, double roll, int zoom) {
  const uint8_t c0 = w->ground_colour, c1 = w->sky_colour;
  // One colour: no horizon to find.
  if (c0 == c1) {
    for (int y = g.y0; y <= g.y1; y++) fill_row(y, g.x0, g.x1, c0);
    return;
  }
  const double cp = std::cos(-pitch), sp = std::sin(-pitch);
  const double cr = std::cos(-roll), sr = std::sin(-roll);
  const double e = std::ldexp(1.0, -zoom);
  // Per row, the sign of ka * (x + 0.5 - cx) + u tells sky (positive) from ground, so the horizon
  // column is cx - u / ka - 0.5.
  const double ka = (cp * sr - sp * sr * e) / g.f;
  const double kb = -(cp * cr - sp * cr * e);
  const double kc = -sp - cp * e;
  for (int y = g.y0; y <= g.y1; y++) {
    const double u = (y + 0.5 - g.cy) * kb / (Y_SCALE * g.f) + kc;
    // No tilt across the row: the sign of u alone picks the colour, matching the split rule.
    if (std::fabs(ka) < 1e-12) {
      fill_row(y, g.x0, g.x1, u > 0 ? c1 : c0);
      continue;
    }
    // Clamping to just outside the rectangle keeps the int conversion in range. NaN goes to the
    // far left, giving the whole row the right-hand colour.
    const double split = std::clamp(g.cx - u / ka - 0.5, double(g.x0 - 2), double(g.x1 + 2));
    const int x = int(std::floor(std::isnan(split) ? g.x0 - 2 : split));
    fill_row(y, g.x0, std::min(x, g.x1), ka > 0 ? c0 : c1);
    fill_row(y, std::max(x + 1, g.x0), g.x1, ka > 0 ? c1 : c0);
  }
}

void frustum(const double* unscaled) {
  // Edge offsets from the centre in pixels. Each normal (x, y, depth) gives a signed distance that
  // is positive inside, once divided by plane_len.
  const double l = g.x0 - g.cx, r = g.x1 + 1 - g.cx, t = g.cy - g.y0, b = g.cy - (g.y1 + 1);
  const double n[4][3] = {{g.f, 0, -l}, {-g.f, 0, r}, {0, -g.f, t}, {0, g.f, -b}};
  for (int k = 0; k < 4; k++) {
    std::copy(n[k], n[k] + 3, g.planes[k]);
    g.plane_len[k] = std::sqrt(n[k][0] * n[k][0] + n[k][1] * n[k][1] + n[k][2] * n[k][2]);
  }
  // Every corner's ray pointing up: objects on the ground cannot show.
  bool above = true;
  // Corners (x0,y0), (x1+1,y0), (x0,y1+1), (x1+1,y1+1). Column 1 of the unscaled matrix takes a
  // view ray (x, y, 1) to its world-up part, which must exceed 10/1024 at every corner.
  for (int k = 0; k < 4; k++) {
    const double col = (k & 1) ? g.x1 + 1 : g.x0, row = (k & 2) ? g.y1 + 1 : g.y0;
    const double x = (col - g.cx) / g.f, y = (g.cy - row) / (Y_SCALE * g.f);
    const double up = unscaled[1] * x + unscaled[4] * y + unscaled[7];
    if (!(up * 1024 > 10)) above = false;
  }
  g.all_above = above;
}

// The list of one cell (or the global list), collected and merged.
void collect_list(World* w, WorldObject* list) {
  // Records appended by this list, from start on, are handed to render_sort_merge together with
  // the running head.
  const int start = g.record_count;
  // The guard caps the walk at pool size + 1 links, so a next chain that loops still ends.
  size_t guard = w->pool.size() + 1;
  for (WorldObject* o = list; o && guard > 0; o = o->next, guard--) rhd_collect(w, o, 0);
  render_sort_merge(g.list.data() + start, g.record_count - start, &g.head, 1);
}

bool lists_ready(const World* w) {
  // Objects in use plus 128 spare entries, for ring tiles among others; rhd_add drops records
  // beyond the grown size.
  const size_t n = size_t(std::max(w->used, 0)) + 128;
  if (!render_grow(g.records, n)) return false;
  return render_grow(g.list, n);
}

// The vertices of the record through camera and object matrices, g = 2^(s-1)
// feet per model unit (model units are half a scale unit, as the classic
// transform has them), then its primitives.
void draw_record(RhdRecord* r, const float* fv) {
  ModelLod* lod = r->lod;
  // Example: scale 3 gives 2^2 = 4 feet per model unit.
  const double gscale = std::ldexp(1.0, g.scale - 1);
  double mo[9];
  const bool plain = (r->flags & WOBJ_NO_ROTATION) || (r->pose[3] == 0 && r->pose[4] == 0 && r->pose[5] == 0);
  if (plain) {
    std::copy(g.m, g.m + 9, mo);
  } else {
    double o[9];
    object_matrix(r->pose[3] * RADIANS_PER_UNIT, r->pose[4] * RADIANS_PER_UNIT, r->pose[5] * RADIANS_PER_UNIT, o);
    // mo = camera * object, taking model axes to view axes; after scaling, view[c] adds the
    // object's view-space position in feet.
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        mo[3 * i + j] = g.m[3 * i] * o[j] + g.m[3 * i + 1] * o[3 + j] + g.m[3 * i + 2] * o[6 + j];
  }
  for (double& c : mo) c *= gscale;
  // At most 256 vertices are transformed, whatever vert_count says.
  const int n = std::clamp(lod->vert_count, 0, 256);
  for (int j = 0; j < n; j++) {
    const double x = fv[3 * j], y = fv[3 * j + 1], z = fv[3 * j + 2];
    for (int c = 0; c < 3; c++) g.verts[j][c] = mo[3 * c] * x + mo[3 * c + 1] * y + mo[3 * c + 2] * z + r->view[c];
  }
  // Facing flags start cleared for each record.
  std::memset(g.facing, 0, sizeof g.facing);
  // Disc-only LODs draw each disc primitive in order; the others walk the BSP from its root, with
  // the node and draw counters reset.
  if (lod->flags & MODEL_LOD_DISCS_ONLY) {
    const int prims = std::min(lod->prim_count, MODEL_MAX_PRIMS);
    for (int i = 0; i < prims; i++)
      if ((rimg8(uint32_t(lod->prim_offsets[i])) & 7) == MODEL_DISC) rhd_draw_prim(i);
  } else {
    g.bsp_nodes = 0;
    g.bsp_draws = 0;
    rhd_bsp(uint16_t(lod->bsp_root), 0);
  }
}

// What the hooks may write while the pass runs, kept to be put back.
struct SavedState {
  bool ds = false;
  uint8_t colours[2][2][MODEL_MAX_PRIMS];
  Model* models[2] = {nullptr, nullptr};
  Surface surface;
  int16_t centre_x, centre_y;
  int32_t zoom;
  RenderRecord* current;
  bool precise;
};

void save_state(SavedState* s) {
  // Saved only when the image holds the whole segment; otherwise ds stays false and restore skips
  // it.
  if (exe_image.size >= EXE_DS_BASE + DS_SIZE) {
    std::memcpy(g.ds_save.data(), exe_image.data + EXE_DS_BASE, DS_SIZE);
    s->ds = true;
  }
  // The two model types whose primitive colours are kept for both LODs.
  const uint16_t types[2] = {SMOKE_TYPE, FLARE_TYPE};
  for (int k = 0; k < 2; k++) {
    s->models[k] = model_get(types[k]);
    if (!s->models[k]) continue;
    for (int l = 0; l < 2; l++) std::memcpy(s->colours[k][l], s->models[k]->lod[l].prim_colours, MODEL_MAX_PRIMS);
  }
  // The render globals that rhd_render's set-up overwrites.
  s->surface = g_render.surface;
  s->centre_x = g_render.centre_x;
  s->centre_y = g_render.centre_y;
  s->zoom = g_render.zoom;
  s->current = g_render.current;
  s->precise = g_render.precise;
}

void restore_state(const SavedState& s) {
  g_render.surface = s.surface;
  g_render.centre_x = s.centre_x;
  g_render.centre_y = s.centre_y;
  g_render.zoom = s.zoom;
  g_render.current = s.current;
  g_render.precise = s.precise;
  // Changed bytes go back through the patch, so that the models' colour
  // caches that follow the data segment return with them.
  if (s.ds) {
    const uint8_t* now = exe_image.data + EXE_DS_BASE;
    const uint8_t* was = g.ds_save.data();
    // Each 64-byte block is first compared whole, so unchanged blocks cost one memcmp; only
    // differing bytes are patched, one by one.
    constexpr uint32_t BLOCK = 64;
    for (uint32_t at = 0; at < DS_SIZE; at += BLOCK) {
      if (std::memcmp(now + at, was + at, BLOCK) == 0) continue;
      for (uint32_t k = at; k < at + BLOCK; k++)
        if (now[k] != was[k]) model_patch_ds_byte(k, was[k]);
    }
  }
  // Colours are copied after the byte patches, so these two models end with exactly their saved
  // colours.
  for (int k = 0; k < 2; k++) {
    if (!s.models[k]) continue;
    for (int l = 0; l < 2; l++) std::memcpy(s.models[k]->lod[l].prim_colours, s.colours[k][l], MODEL_MAX_PRIMS);
  }
}

void glide_trace(const World* w, uint32_t tick) {
  // -1 means the environment has not yet been read; it is read once.
  if (g.glide_trace < 0) g.glide_trace = std::getenv("RHD_GLIDE_TRACE") ? 1 : 0;
  if (!g.glide_trace || tick == 0) return;
  for (int i = 0; i < g.current_count; i++) {
    const WorldObject& o = w->pool[size_t(i)];
    // Only shown objects above 25600 units (100 feet) are printed.
    if (!(o.flags & WOBJ_SHOWN) || o.y <= 25600) continue;
    std::fprintf(stderr, "glide: %u %d %ld %ld %.0f %.0f\n", tick, i, long(o.x), long(o.z), g.current[size_t(i)].x,
                 g.current[size_t(i)].z);
  }
}

}  // namespace

// Takes effect at the next capture: the previous capture is not used for interpolation, and glides
// are cleared.
void rhd_reset() { g.reset = true; }

void rhd_glide_eval(const RhdGlide* gl, uint32_t tick, double out[6]) {
  // Zero glide_ticks (a cleared glide) gives t 1, the target; t stops at 1, so a finished glide
  // holds glide_to.
  double t = gl->glide_ticks ? (double(tick) - double(gl->glide_start)) / gl->glide_ticks : 1;
  t = std::min(t, 1.0);
  pose_lerp(gl->glide_from, gl->glide_to, t, out);
}

void rhd_capture(World* w, const Camera* camera, uint32_t tick) {
  // used is clamped to the pool; buffers are sized to the larger of used and capacity.
  const int used = std::clamp(w->used, 0, int(w->pool.size()));
  const size_t size = size_t(std::max(used, w->capacity));
  // If any buffer cannot grow, the capture is skipped and the earlier one stays in place.
  if (!render_grow(g.current, size) || !render_grow(g.previous, size) || !render_grow(g.glides, size)) return;

  // The last capture becomes previous; the buffer that becomes current is rewritten below for each
  // index under used.
  std::swap(g.current, g.previous);
  g.previous_count = g.current_count;
  g.previous_camera = g.camera;
  g.previous_valid = w == g.world && g.camera_captured && !g.reset;
  // Glides are cleared once; glides_clear stops repeat clears across tick-0 captures until a
  // nonzero tick runs.
  if ((w != g.world || g.reset || tick == 0) && !g.glides_clear) {
    std::fill(g.glides.begin(), g.glides.end(), RhdGlide{});
    g.glides_clear = true;
  }
  g.reset = false;
  g.world = w;

  for (int i = 0; i < used; i++) {
    const WorldObject& o = w->pool[size_t(i)];
    RhdSnapshot& s = g.current[size_t(i)];
    // The raw signed angles go into the snapshot; glide_step may replace the pose with a smoothed
    // one in [0, 2880).
    s = {double(o.x), double(o.y), double(o.z), double(o.heading), double(o.pitch), double(o.roll), o.flags, o.desc};
    if (tick != 0) glide_step(g.glides[size_t(i)], o, tick, s);
  }
  if (tick != 0) g.glides_clear = false;
  g.current_count = used;
  g.camera = *camera;
  g.camera_captured = true;
  glide_trace(w, tick);
}

void rhd_collect(World* w, WorldObject* o, int depth) {
  // o must point into the pool on an element boundary, and at an index the capture covers;
  // otherwise it is ignored.
  if (depth > MAX_GROUP_DEPTH || w->pool.empty()) return;
  const uintptr_t base = reinterpret_cast<uintptr_t>(w->pool.data());
  const uintptr_t at = reinterpret_cast<uintptr_t>(o);
  if (at < base || (at - base) % sizeof(WorldObject) != 0) return;
  const size_t i = (at - base) / sizeof(WorldObject);
  if (i >= size_t(g.current_count)) return;

  const RhdSnapshot& s = g.current[i];
  double pose[6];
  snapshot_pose(s, pose);
  // Ground tiles sit on a 262144-unit grid around the camera, at y 0. Example: k 0 gives d 131072,
  // and camera x 300000 gives floor(431072 / 262144) = 1, so x 262144, the nearest grid point.
  if (s.desc == WORLD_TYPE_GROUND_TILE) {
    // The scale byte is read only when the image holds desc + 12.
    const int k = exe_image.size >= EXE_DS_BASE + WORLD_TYPE_GROUND_TILE + 13u ? scale_shift(s.desc) : 0;
    const double d = std::ldexp(1.0, 17 + k), grid = 262144;
    pose[0] = std::floor((g.cam[0] + d) / grid) * grid;
    pose[1] = 0;
    pose[2] = std::floor((g.cam[2] + d) / grid) * grid;
  } else if (s.desc == WORLD_TYPE_OVERLAY) {
    // Overlays sit at the camera.
    std::copy(g.cam, g.cam + 3, pose);
  } else if (g.alpha < 1 && g.previous_valid && i < size_t(g.previous_count)) {
    const RhdSnapshot& p = g.previous[i];
    double from[6];
    snapshot_pose(p, from);
    if (p.desc == s.desc && (p.flags & WOBJ_SHOWN) && l1(from, pose) <= JUMP)
      pose_lerp(from, pose, std::max(g.alpha, 0.0), pose);
  }

  // Hidden objects, and the children of hidden groups, are skipped. Groups add no record; each
  // child uses its own snapshot.
  if (!(s.flags & WOBJ_SHOWN)) return;
  if (s.flags & WOBJ_GROUP) {
    size_t guard = w->pool.size() + 1;
    for (WorldObject* c = o->first_child; c && guard > 0; c = c->next, guard--) rhd_collect(w, c, depth + 1);
    return;
  }
  // Ground objects are skipped when every corner ray points up.
  if ((s.flags & WOBJ_GROUND) && g.all_above) return;

  // dist counts steps of 65536 units. Example: far 8, lod 4, view 1: dist 2 gives 1 - 0 = 1; dist
  // 5 gives 1 - 1 = 0; dist 9 gives -1 and is dropped.
  const double dist = std::floor((std::fabs(pose[0] - g.cam[0]) + std::fabs(pose[1] - g.cam[1]) +
                                  std::fabs(pose[2] - g.cam[2])) / 65536);
  const double far = world_type_far(s.desc), lodd = world_type_lod(s.desc);
  const int lod_index = int(dist + 1 <= far * g.view_dist) - int(dist + 1 > lodd * g.view_dist);
  if (lod_index < 0) return;
  rhd_add(o, pose, lod_index);
  // A ground tile also adds its eight neighbours at the same LOD.
  if (s.desc == WORLD_TYPE_GROUND_TILE) rhd_add_ground(o, pose, lod_index);
}

void rhd_add(WorldObject* o, const double pose[6], int lod_index) {
  // Once the records are full, further objects are silently dropped.
  if (g.record_count >= int(g.records.size())) return;
  const size_t i = size_t(o - g.world->pool.data());
  const RhdSnapshot& s = g.current[i];
  Model* model = model_get(s.desc);
  if (!model || !model->lod[lod_index].present) return;

  const int shift = scale_shift(s.desc);
  // Bounding radius: the 16-bit value at desc + 2, scaled by 2^shift, compared against view
  // coordinates in feet.
  const double r = std::fabs(std::ldexp(double(rds16(s.desc + 2u)), shift));
  double p[3];
  for (int k = 0; k < 3; k++) p[k] = (pose[k] - g.cam[k]) / WORLD_FOOT;
  const double depth = g.m[6] * p[0] + g.m[7] * p[1] + g.m[8] * p[2];
  // Wholly behind the eye.
  if (depth + r <= 0) return;
  const double vx = g.m[0] * p[0] + g.m[1] * p[1] + g.m[2] * p[2];
  const double vy = g.m[3] * p[0] + g.m[4] * p[1] + g.m[5] * p[2];
  // Clipped if it reaches closer than RHD_NEAR or straddles a side plane; rejected if it lies
  // wholly outside one (a NaN distance rejects too).
  bool clip = depth - r < RHD_NEAR;
  for (int k = 0; k < 4; k++) {
    const double d = (g.planes[k][0] * vx + g.planes[k][1] * vy + g.planes[k][2] * depth) / g.plane_len[k];
    if (!(d >= -r)) return;
    if (d < r) clip = true;
  }

  RhdRecord& rec = g.records[size_t(g.record_count)];
  rec.lod = &model->lod[lod_index];
  rec.next = nullptr;
  rec.clip_code = clip ? 15 : 0;
  rec.lod_shift = 0;
  // View coordinates are stored as int16 in units of 2^shift feet, clamped, with z at least 1.
  // Example: shift 2, vx 100 gives 25.
  const double unit = std::ldexp(1.0, -shift);
  auto i16 = [](double v, double lo) { return int16_t(std::clamp(v, lo, 32767.0)); };
  rec.view_x = i16(vx * unit, -32767);
  rec.view_y = i16(vy * unit, -32767);
  rec.view_z = i16(depth * unit, 1);
  // L1 distance in world units, capped at the int32 maximum.
  const double distance = std::fabs(pose[0] - g.cam[0]) + std::fabs(pose[1] - g.cam[1]) + std::fabs(pose[2] - g.cam[2]);
  rec.distance = uint32_t(std::min(distance, 2147483647.0));
  rec.cache.reset();
  rec.parent = nullptr;
  rec.object = o;
  rec.model = model;
  std::copy(pose, pose + 6, rec.pose);
  rec.flags = s.flags;
  rec.desc = s.desc;
  rec.view[0] = vx;
  rec.view[1] = vy;
  rec.view[2] = depth;
  rec.needs_clip = clip ? 1 : 0;
  // records and list share record_count: entry i of list points at record i.
  g.list[size_t(g.record_count++)] = &rec;
}

void rhd_add_ground(WorldObject* o, const double pose[6], int lod_index) {
  // The ring is added only when view_dist rounds up to 2 or more.
  if (std::ceil(g.view_dist) < 2) return;
  const size_t i = size_t(o - g.world->pool.data());
  Model* model = model_get(g.current[i].desc);
  if (!model || !model->lod[lod_index].present) return;
  ModelLod* lod = &model->lod[lod_index];
  const float* v = rhd_float_verts(lod);
  if (!v || lod->vert_count < 2) return;
  // The x extent of up to 256 vertices sets the tile width.
  float lo = v[0], hi = v[0];
  for (int j = 1; j < std::min(lod->vert_count, 256); j++) {
    lo = std::min(lo, v[3 * j]);
    hi = std::max(hi, v[3 * j]);
  }
  // Tiles of the ring are their own width and an eighth apart.
  const double step = std::ldexp(1.0, scale_shift(g.current[i].desc) - 1) * (hi - lo) * 9 / 8 * WORLD_FOOT;
  // The eight neighbours; the centre tile was already added by rhd_collect.
  static const int RING[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (const auto& d : RING) {
    double p[6];
    std::copy(pose, pose + 6, p);
    p[0] += d[0] * step;
    p[2] += d[1] * step;
    rhd_add(o, p, lod_index);
  }
}

int rhd_render(const RhdTarget* t, World* w, double alpha) {
  // Returns 0 if nothing is captured or the target is unusable, -1 if buffers cannot grow, else
  // the number of records walked.
  if (!g.camera_captured || !t || !t->buffer || t->res < 1 || t->columns < RHD_MIN_COLUMNS) return 0;
  // NaN alpha draws the current capture as is.
  if (!(alpha == alpha)) alpha = 1;
  const int res = std::min(t->res, RHD_MAX_RES);
  const int columns = std::min(t->columns, RHD_MAX_COLUMNS);
  g.buffer = t->buffer;
  g.res = res;
  // res hi-res pixels per classic pixel: width res * columns, height res * 200, and rows are width
  // apart.
  g.pitch = g.width = res * columns;
  g.height = res * 200;
  g.view_dist = t->view_dist > 0 && std::isfinite(t->view_dist) ? t->view_dist : 1.0;
  g.alpha = alpha;
  g.world = w;

  // The view rectangle and its centre, in hi-res pixels.
  const Camera& cam = g.camera;
  // Centres the 320-wide classic view in wider columns; example: 400 columns gives 40.
  const int64_t margin = (columns - 320) / 2;
  int64_t x0, x1;
  // A full-width classic view spans the whole buffer, margins included.
  if (cam.view_x == 0 && cam.view_w == 320) {
    x0 = 0;
    x1 = g.width - 1;
  } else {
    x0 = res * (margin + cam.view_x);
    x1 = res * (margin + int64_t(cam.view_x) + cam.view_w) - 1;
  }
  int64_t y0 = res * int64_t(cam.view_y), y1 = res * (int64_t(cam.view_y) + cam.view_h) - 1;
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, g.width - 1);
  y1 = std::min<int64_t>(y1, g.height - 1);
  if (x1 < x0 || y1 < y0) return 0;
  g.x0 = int(x0), g.x1 = int(x1), g.y0 = int(y0), g.y1 = int(y1);
  // The clip rectangle extends a few pixels past the view on each side.
  g.clip_x0 = g.x0 - 2, g.clip_x1 = g.x1 + 3, g.clip_y0 = g.y0 - 2, g.clip_y1 = g.y1 + 3;
  // The classic centre: 16-bit sums halved unsigned.
  auto centre = [](int32_t at, int32_t size) {
    // Example: at 0, size 320 gives 319 >> 1 = 159; with margin 0 and res 2, cx is 319.
    return int((uint16_t(uint64_t(2 * int64_t(at) + size - 1)) >> 1) & 0x7FFF);
  };
  g.cx = (double(margin) + centre(cam.view_x, cam.view_w) + 0.5) * res;
  g.cy = (centre(cam.view_y, cam.view_h) + 0.5) * res;
  const int zoom = std::clamp(cam.zoom, 0, 15);
  // Focal length in hi-res pixels, res * 2^zoom, with zoom clamped to 0..15.
  g.f = std::ldexp(double(res), zoom);

  // The camera pose between the last two captures.
  double pose[6] = {double(cam.x), double(cam.y), double(cam.z), double(cam.heading), double(cam.pitch),
                    double(cam.roll)};
  const Camera& prev = g.previous_camera;
  const double from[6] = {double(prev.x), double(prev.y), double(prev.z), double(prev.heading), double(prev.pitch),
                          double(prev.roll)};
  // The camera is interpolated only when the previous capture is valid, zoom and view size match,
  // and it did not jump.
  if (alpha < 1 && g.previous_valid && prev.zoom == cam.zoom && prev.view_w == cam.view_w &&
      prev.view_h == cam.view_h && l1(from, pose) <= JUMP)
    pose_lerp(from, pose, std::max(alpha, 0.0), pose);
  std::copy(pose, pose + 3, g.cam);

  double unscaled[9];
  camera_matrix(pose[3] * RADIANS_PER_UNIT, pose[4] * RADIANS_PER_UNIT, pose[5] * RADIANS_PER_UNIT, unscaled);
  std::copy(unscaled, unscaled + 9, g.m);
  // Only the rows that give view y are squashed; frustum and sky apply Y_SCALE themselves to the
  // unscaled matrix.
  for (int k = 3; k < 6; k++) g.m[k] *= Y_SCALE;
  frustum(unscaled);
  // Sky and ground go straight into the buffer before any object.
  sky_and_ground(w, pose[4] * RADIANS_PER_UNIT, pose[5] * RADIANS_PER_UNIT, zoom);

  // Collection: the camera's cell, the other cells, the global list.
  if (!lists_ready(w) || !render_grow(g.ds_save, DS_SIZE)) return -1;
  g.record_count = 0;
  g.head = nullptr;
  const int cells = w->cells_x * w->cells_z;
  if (cells > 0) {
    // Cells are 16777216 units wide; a camera outside the grid uses the edge cell, whose list is
    // collected first.
    auto cell_of = [](double v, int n) {
      return int(std::clamp(std::floor(v / 16777216.0), 0.0, double(n - 1)));
    };
    const int camera_cell = cell_of(g.cam[2], w->cells_z) * w->cells_x + cell_of(g.cam[0], w->cells_x);
    collect_list(w, w->cells[camera_cell]);
    for (int c = 0; c < cells; c++)
      if (c != camera_cell) collect_list(w, w->cells[c]);
  }
  collect_list(w, w->global);

  // Saved after collection and before raster set-up or hooks write; put back after the draw loop.
  SavedState saved;
  save_state(&saved);
  raster_init(&g_render.surface, g.buffer, g.pitch, g.width, g.height);
  raster_set_view(&g_render.surface, g.x0, g.y0, g.x1 - g.x0 + 1, g.y1 - g.y0 + 1);
  // The rounded centre goes into both the render globals and the surface.
  g_render.centre_x = g_render.surface.centre_x = int16_t(std::lround(g.cx));
  g_render.centre_y = g_render.surface.centre_y = int16_t(std::lround(g.cy));
  g_render.zoom = zoom;
  rhd_pass_active = true;
  g.faces = 0;

  int objects = 0;
  // Walks the merged list from head; records without float vertices are still counted.
  for (RenderRecord* link = g.head; link; link = link->next) {
    RhdRecord* r = static_cast<RhdRecord*>(link);
    objects++;
    g.record = r;
    g_render.current = r;
    model_state_colours(r);
    // The hook may write state that save_state kept.
    if (render_hooks.before_draw) render_hooks.before_draw(r->object);
    const float* fv = rhd_float_verts(r->lod);
    if (!fv) continue;
    g.lod = r->lod;
    g.scale = scale_shift(r->desc);
    draw_record(r, fv);
  }

  rhd_pass_active = false;
  g.record = nullptr;
  g.lod = nullptr;
  restore_state(saved);

  // Prints a summary per pass when RHD_DEBUG is set.
  if (std::getenv("RHD_DEBUG"))
    std::fprintf(stderr, "rhd: %dx%d view %.2f alpha %.2f: %d objects, %d faces\n", g.width, g.height, g.view_dist,
                 alpha, objects, g.faces);
  return objects;
}

// Drawing one collected object: the basis table, the additions-only vertex
// transform, the 2D vertex cache, and the projections of the classic path.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/fixed.h"
#include "render/angle.h"
#include "render/render.h"
#include "render/render_internal.h"
#include "render/rhd.h"
#include "render/world.h"
#include "sim/fmmath.h"

namespace {

RenderState& g = g_render;

// Any value outside int16, negative ones included, comes back as the positive RENDER_SATURATED.
int16_t fit_or_saturate(int32_t v) { return fixed_fits16(v) ? int16_t(v) : RENDER_SATURATED; }

// Fills g.basis from the camera matrix and the object's orientation. For each model axis a, row
// 16a+j (j 1..14) holds the axis's camera-space vector v shifted right by 15-j with its fraction
// cleared, row 16a+15 holds v whole, and row 16a plus rows 48..79 stay zero from the memset. Row
// 16a+j therefore weighs bit j of a coordinate: with shift 0, a coordinate of 5 adds row 16a
// (zero) and row 16a+2 (v >> 13).
void build_basis(const WorldObject* o) {
  Mat3 orient;
  if ((o->flags & WOBJ_NO_ROTATION) || (o->heading == 0 && o->pitch == 0 && o->roll == 0)) {
    orient = Mat3{{Q14_ONE, 0, 0, 0, Q14_ONE, 0, 0, 0, Q14_ONE}};
  } else {
    mat_from_hpr(&orient, angle_norm(o->heading), angle_norm(o->pitch), angle_norm(o->roll));
  }
  std::memset(g.basis, 0, sizeof g.basis);
  const int16_t* f = g.full.m;
  const int16_t* m = orient.m;
  for (int a = 0; a < 3; a++) {
    int32_t v[3];
    for (int r = 0; r < 3; r++)
      v[r] = fixed_shl32(int64_t(f[3 * r]) * m[a] + int64_t(f[3 * r + 1]) * m[3 + a] + int64_t(f[3 * r + 2]) * m[6 + a],
                         2);
    for (int k = 0; k <= 13; k++)
      for (int c = 0; c < 3; c++) g.basis[16 * a + 1 + k][c] = int32_t(uint32_t(v[c] >> (14 - k)) & 0xFFFF0000u);
    for (int c = 0; c < 3; c++) g.basis[16 * a + 15][c] = v[c];
  }
}

int32_t add32(int32_t a, int64_t b) { return fixed_wrap32(int64_t(a) + b); }

// Fills g.verts (at most 256) in 16.16 camera space using only additions of basis rows onto the
// object's view position. lod_shift moves every bit that many rows up, so a larger shift reads
// larger multiples of each axis. Each vertex is left marked unprojected, and primitives project it
// on first use.
void transform_vertices(const RenderRecord* r) {
  const ModelLod* lod = r->lod;
  const int n = std::min(lod->vert_count, 256);
  const int shift = r->lod_shift;
  const int32_t base[3] = {int32_t(uint32_t(uint16_t(r->view_x)) << 16), int32_t(uint32_t(uint16_t(r->view_y)) << 16),
                           int32_t(uint32_t(uint16_t(r->view_z)) << 16)};
  // Each digit-encoded vertex starts from its parent when the parent index is below its own,
  // because that vertex is already computed in this pass; otherwise it starts from the view
  // position. It then adds each nonzero signed digit p times row p+shift of the flat table,
  // clamped to 79. When the digit table is shorter than n entries, every vertex stays at its
  // starting point.
  if (lod->flags & MODEL_LOD_DIGITS) {
    const bool exact = lod->step_precise != 0;
    const bool have_digits = lod->digits.size() >= size_t(n) * MODEL_DIGITS;
    for (int j = 0; j < n; j++) {
      const int parent = lod->parents[size_t(j)];
      int32_t acc[3];
      if (parent < j) {
        acc[0] = g.verts[parent].x;
        acc[1] = g.verts[parent].y;
        acc[2] = g.verts[parent].z;
      } else {
        std::copy(base, base + 3, acc);
      }
      if (have_digits) {
        const int8_t* d = &lod->digits[size_t(j) * MODEL_DIGITS];
        for (int p = 0; p < MODEL_DIGITS; p++) {
          if (d[p] == 0) continue;
          const int32_t* e = g.basis[std::min(p + shift, 79)];
          for (int c = 0; c < 3; c++) {
            // step_precise keeps the fraction bits of rows 16a+15; otherwise both the row and the
            // running sum are cut to whole units after each digit.
            if (exact) {
              acc[c] = add32(acc[c], int64_t(d[p]) * e[c]);
            } else {
              acc[c] = int32_t(uint32_t(add32(acc[c], int64_t(d[p]) * int32_t(uint32_t(e[c]) & 0xFFFF0000u))) &
                               0xFFFF0000u);
            }
          }
        }
      }
      g.verts[j] = {acc[0], acc[1], acc[2], RENDER_UNPROJECTED, 0};
    }
    return;
  }
  // Byte LODs use the sign-extended low byte and 7 magnitude bits, others 15. Each set bit of |c|
  // adds its row with the fraction cleared, and the axis part is negated for a negative c. For
  // example, c = -3 subtracts rows 16a+shift and 16a+1+shift.
  const bool bytes = lod->flags & MODEL_LOD_BYTE_COORDS;
  const int bits = bytes ? 7 : 15;
  for (int j = 0; j < n; j++) {
    const ModelVertex& mv = lod->verts[size_t(j)];
    const int16_t coord[3] = {mv.x, mv.y, mv.z};
    int32_t sum[3] = {base[0], base[1], base[2]};
    for (int a = 0; a < 3; a++) {
      const int c = bytes ? int8_t(coord[a] & 0xFF) : coord[a];
      const uint32_t mag = uint32_t(c < 0 ? -c : c);
      int32_t part[3] = {0, 0, 0};
      for (int i = 0; i < bits; i++) {
        if (!(mag & (1u << i))) continue;
        const int32_t* e = g.basis[std::min(16 * a + i + shift, 79)];
        for (int k = 0; k < 3; k++) part[k] = add32(part[k], int32_t(uint32_t(e[k]) & 0xFFFF0000u));
      }
      for (int k = 0; k < 3; k++) sum[k] = add32(sum[k], c < 0 ? -int64_t(part[k]) : int64_t(part[k]));
    }
    g.verts[j] = {sum[0], sum[1], sum[2], RENDER_UNPROJECTED, 0};
  }
}

void view_point(const RenderRecord* r, int32_t* x, int32_t* y, int32_t* z) {
  *x = int32_t(uint32_t(uint16_t(r->view_x)) << 16);
  *y = int32_t(uint32_t(uint16_t(r->view_y)) << 16);
  *z = int32_t(uint32_t(uint16_t(r->view_z)) << 16);
}

// Angle difference wrapped to 16 bits, so 0x7FF0 minus -0x7FF0 gives -32 rather than nearly a full
// turn.
int16_t turn16(int32_t a, int32_t b) { return fixed_wrap16(int64_t(a) - b); }

}  // namespace

// Centre plus x·2^zoom/z across, minus y·2^zoom/z down. Precise mode divides the full values with
// render_div_sat64. Plain mode forms x·2^zoom in whole units (truncating to whole units first when
// zoom is 5 or less) and divides by z's integer part. For x = 100 and z = 200 units at zoom 8,
// both give 128 pixels right of centre.
void render_project_mode(int64_t x, int64_t y, int32_t z, bool precise, int16_t* sx, int16_t* sy) {
  const int s = g.zoom;
  const int32_t cx = g.centre_x, cy = g.centre_y;
  if (precise) {
    *sx = fit_or_saturate(cx + render_div_sat64(x, z, s));
    *sy = fit_or_saturate(cy - render_div_sat64(y, z, s));
    return;
  }
  // Depth with integer part 0 cannot divide, so each coordinate goes to ±OFFSCREEN_SENTINEL by the
  // sign of its integer part, or to the centre when that part is 0.
  if ((z >> 16) == 0) {
    auto side = [](int64_t v, int32_t centre) -> int16_t {
      const int64_t h = v >> 16;
      return h > 0 ? int16_t(OFFSCREEN_SENTINEL) : h == 0 ? int16_t(centre) : int16_t(-OFFSCREEN_SENTINEL);
    };
    *sx = side(x, cx);
    *sy = side(y, cy);
    return;
  }
  const int64_t zi = z >> 16;
  auto quotient = [&](int64_t v) -> int64_t {
    int64_t num;
    if (s <= 5) {
      num = (v >> 16) * (int64_t(1) << s);
    } else if (s < 8) {
      num = (v >> 8) >> (8 - s);
    } else {
      num = (v >> 8) * (int64_t(1) << (s - 8));
    }
    const int64_t q = num / zi;
    if (!fixed_fits16(q)) return ((v < 0) != (z < 0)) ? -RENDER_SATURATED : RENDER_SATURATED;
    return q;
  };
  *sx = fit_or_saturate(int32_t(cx + quotient(x)));
  *sy = fit_or_saturate(int32_t(cy - quotient(y)));
}

void render_project_view(RenderVertex* v) { render_project_mode(v->x, v->y, v->z, g.precise, &v->sx, &v->sy); }

void render_project_point(int32_t x, int32_t y, int32_t z, int32_t* sx, int32_t* sy) {
  if (rhd_pass_active) {
    rhd_project_point(x, y, z, sx, sy);
    return;
  }
  RenderVertex v{x, y, z, RENDER_UNPROJECTED, 0};
  render_project_view(&v);
  *sx = v.sx;
  *sy = v.sy;
}

void render_project_point_plain(int32_t x, int32_t y, int32_t z, int32_t* sx, int32_t* sy) {
  const bool saved = g.precise;
  g.precise = false;
  render_project_point(x, y, z, sx, sy);
  g.precise = saved;
}

int16_t render_div_sat(int32_t a, int32_t b, int shift) { return render_div_sat64(a, b, shift); }

// Returns the magnitude of a·2^shift/b, capped at RENDER_SATURATED, with the sign of a/b; b = 0
// saturates by the sign of a. The first loop halves c or doubles d until the quotient fits 16
// bits, counting steps in n. The second loop doubles both until c reaches bit 46 or d passes 2^30,
// then divides the top parts. The last loop doubles the result back n times. Example: a = 100<<16,
// b = 200<<16, shift 8 gives n = 0, seven doublings, then 3276800 / 25600 = 128.
int16_t render_div_sat64(int64_t a, int32_t b, int shift) {
  if (b == 0) return a > 0 ? RENDER_SATURATED : a < 0 ? int16_t(-RENDER_SATURATED) : 0;
  shift = std::clamp(shift, 0, 15);
  // A 32-bit a keeps c below 2^46, so its high 32 bits always fit 16; a wider
  // one (a disc's radius point) is compared whole.
  const uint64_t mag = a < 0 ? uint64_t(0) - uint64_t(a) : uint64_t(a);
  uint64_t c = std::min<uint64_t>(mag, uint64_t(1) << 47) << shift;
  uint64_t d = uint64_t(b < 0 ? -int64_t(b) : int64_t(b));
  int n = 0;
  while (n < 64 && int64_t(c >> 32) >= int64_t(int16_t(uint16_t(d >> 16)))) {
    if ((d >> 16) > 0x3FFF) {
      c >>= 1;
    } else {
      d <<= 1;
    }
    n++;
  }
  int32_t q = 0;
  for (int guard = 0; guard < 128; guard++) {
    if (((c >> 46) & 3) == 1 || d > 0x3FFFFFFF) {
      const uint64_t dh = d >> 16;
      const uint64_t qq = dh ? (c >> 16) / dh : 0x8000;
      q = qq >= 0x8000 ? RENDER_SATURATED : int32_t(qq);
      break;
    }
    if (d == 0) {
      q = RENDER_SATURATED;
      break;
    }
    c <<= 1;
    d <<= 1;
  }
  for (int k = 0; k < n && q != RENDER_SATURATED; k++) q = q * 2 > 32767 ? RENDER_SATURATED : q * 2;
  return int16_t((a < 0) != (b < 0) ? -q : q);
}

void render_draw_object(RenderRecord* r) {
  if (!r->lod || !r->object) return;
  g.current = r;
  WorldObject* o = r->object;
  const ModelLod* lod = r->lod;
  World* w = g.world;
  const uint16_t desc = o->desc;
  const uint32_t radius = rds32(desc + 8u);
  // Precise projection applies when the radius read at desc+8 is at least 0x80000 and not below
  // the L1 distance, unless WOBJ_PLAIN is set.
  g.precise = radius >= 0x80000 && radius >= r->distance && !(o->flags & WOBJ_PLAIN);

  const uint32_t dist_hi = r->distance >> 16, dist_lo = r->distance & 0xFFFF;
  const uint32_t rad_hi = radius >> 16, rad_lo = radius & 0xFFFF;
  Vertex2DCache* c = r->cache.get();
  // Reuse needs an unclipped object and a cache at most cache_max_age frames old. Each camera
  // angle must have turned less than cache_max_turn since recording, and the
  // distance-versus-radius test on their 16-bit halves must pass. desc, LOD and zoom must also
  // match.
  if (c && r->clip_code == 0 && w) {
    const int32_t age = w->frame - c->frame;
    const bool still = std::abs(int(turn16(g.heading, c->heading))) < w->cache_max_turn &&
                       std::abs(int(turn16(g.pitch, c->pitch))) < w->cache_max_turn &&
                       std::abs(int(turn16(g.roll, c->roll))) < w->cache_max_turn;
    const bool far = dist_hi > rad_hi || (dist_hi == rad_hi && dist_lo < rad_lo);
    if (age >= 0 && age <= w->cache_max_age && still && far && c->desc == int16_t(desc) && c->lod == lod &&
        c->zoom == g.zoom) {
      render_draw_cached(c);
      return;
    }
  }
  bool keep = false;
  // Only unclipped static objects whose distance high word exceeds four times the radius high word
  // plus 19 record a cache; a radius high word of 2 needs above 27. A mismatched cache is
  // replaced, a failed allocation just draws without one, and any other object loses its cache.
  if (w && w->cache_on && (o->flags & WOBJ_STATIC) && r->clip_code == 0 && dist_hi > 4 * rad_hi + 19) {
    if (!(c && c->lod == lod && c->desc == int16_t(desc))) r->cache.reset(new (std::nothrow) Vertex2DCache());
    keep = r->cache != nullptr;
  } else {
    r->cache.reset();
  }
  g.recording = keep ? r->cache.get() : nullptr;
  if (g.recording) g.recording->prim_count = 0;

  // render_face_front treats 0 as untested, so facing is cleared for each object. The basis must
  // exist before the transform reads it.
  std::memset(g.facing, 0, sizeof g.facing);
  g.vdump_done = false;
  build_basis(o);
  transform_vertices(r);

  const int prims = std::min(lod->prim_count, MODEL_MAX_PRIMS);
  // Disc-only LODs skip the tree and draw their discs in data order. Otherwise the BSP node and
  // draw budgets restart for this tree.
  if (lod->flags & MODEL_LOD_DISCS_ONLY) {
    for (int i = 0; i < prims; i++)
      if ((rimg8(uint32_t(lod->prim_offsets[i])) & 7) == MODEL_DISC) render_draw_prim(i);
  } else {
    g.bsp_nodes = 0;
    g.bsp_draws = 0;
    render_bsp(uint16_t(lod->bsp_root), 0);
  }

  // g.recording is only set when w is non-null. The cache stores the camera angles and zoom for
  // the reuse test, and each vertex's screen offset from the projected view position.
  if (g.recording) {
    Vertex2DCache* k = g.recording;
    k->frame = w->frame;
    k->heading = int16_t(g.heading);
    k->pitch = int16_t(g.pitch);
    k->roll = int16_t(g.roll);
    k->zoom = int16_t(g.zoom);
    k->desc = int16_t(desc);
    k->lod = lod;
    k->lod_shift = r->lod_shift;
    k->vert_count = std::min(lod->vert_count, 256);
    int32_t x, y, z;
    view_point(r, &x, &y, &z);
    int16_t bx, by;
    render_project_mode(x, y, z, g.precise, &bx, &by);
    for (int j = 0; j < k->vert_count; j++) {
      k->offset_x[j] = fixed_wrap16(int32_t(g.verts[j].sx) - bx);
      k->offset_y[j] = fixed_wrap16(int32_t(g.verts[j].sy) - by);
    }
    g.recording = nullptr;
  }
}

// Replays a cache for g.current. It reprojects the view position in the current mode and rebuilds
// each vertex's screen point as that centre plus its stored offset. It then draws the recorded
// primitives in order, with no BSP walk or facing tests. lod_shift is restored because draw_disc
// scales its radius by it.
void render_draw_cached(const Vertex2DCache* c) {
  RenderRecord* r = g.current;
  r->lod_shift = uint8_t(c->lod_shift);
  int32_t x, y, z;
  view_point(r, &x, &y, &z);
  int16_t bx, by;
  render_project_mode(x, y, z, g.precise, &bx, &by);
  // The cache keeps screen points only; every vertex takes the object's
  // centre for what the primitives still read in camera space (the depth
  // of points and discs).
  const int n = std::min(c->vert_count, 256);
  for (int j = 0; j < n; j++)
    g.verts[j] = {x, y, z, fixed_wrap16(bx + c->offset_x[j]), fixed_wrap16(by + c->offset_y[j])};
  // Cleared so the replayed primitives are not appended to any cache.
  g.recording = nullptr;
  const int prims = std::min(c->prim_count, 256);
  for (int k = 0; k < prims; k++) render_draw_prim(c->prims[k]);
}

// Turns the renderer's camera to heading and pitch with no roll, rebuilds full, noyaw and full_t
// (the transpose taken before the view-row scaling), and carries the point 30000 units along z
// through full. A depth of zero or less means behind.
void render_dir_to_screen(int heading, int pitch, int32_t* x, int32_t* y) {
  if (heading == 0 && pitch == 0) {
    *x = g.centre_x;
    *y = g.centre_y;
    return;
  }
  g.heading = angle_norm(heading);
  g.pitch = angle_norm(pitch);
  g.roll = 0;
  mat_camera(g.heading, g.pitch, 0, &g.full, &g.noyaw);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) g.full_t.m[3 * r + c] = g.full.m[3 * c + r];
  mat_scale_view_row(&g.full);
  mat_scale_view_row(&g.noyaw);
  int32_t v[3] = {0, 0, 30000 << 16};
  math_mat_apply(&g.full, v);
  if (v[2] <= 0) {
    *x = OFFSCREEN_SENTINEL;
    *y = OFFSCREEN_SENTINEL;
    return;
  }
  render_project_point_plain(v[0], v[1], v[2], x, y);
}

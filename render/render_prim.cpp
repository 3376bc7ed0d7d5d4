// The primitives of the game's model data, the back-to-front BSP walk with its
// facing rules, and the clipping of polygons and lines against the frustum.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/fixed.h"
#include "render/render.h"
#include "render/render_internal.h"

namespace {

RenderState& g = g_render;

// g_clip holds the polygon being clipped. Each plane writes into g_clip_out and copies back, so no
// plane leaves more than RENDER_CLIP_POINTS points.
ClipPoint g_clip[RENDER_CLIP_POINTS];
ClipPoint g_clip_out[RENDER_CLIP_POINTS];

// Only x and y are clip axes, since after scaling every frustum plane is z = ±x or z = ±y.
constexpr int AXIS_X = 0, AXIS_Y = 1;

int32_t coord(const ClipPoint& p, int axis) { return axis == AXIS_X ? p.x : p.y; }

// Side of the plane z = sign x coordinate: >= 0 inside.
int64_t plane_dist(const ClipPoint& p, int axis, int sign) { return int64_t(p.z) - int64_t(sign) * coord(p, axis); }

int16_t high_bits(int32_t v, int from) { return int16_t(v >> from); }

ModelLod* current_lod() { return g.current ? g.current->lod : nullptr; }

// Shifts of 32 or more give 0 instead of shifting past the register width.
int32_t shift_up(int32_t v, int n) { return n >= 32 ? 0 : fixed_shl32(v, n); }

// Scales a point for one pair of planes (or undoes the scaling).
void scale_point(ClipPoint* p, const ClipScale& s, bool back) {
  const int n = s.count;
  // up shifts z right by count to bring the pair's slope to 1; back shifts left again, so any bits
  // shifted out are lost.
  if (s.up) {
    p->z = back ? shift_up(p->z, n) : p->z >> std::min(n, 31);
  } else {
    p->x = back ? shift_up(p->x, n) : p->x >> std::min(n, 31);
    p->y = back ? shift_up(p->y, n) : p->y >> std::min(n, 31);
  }
}

// Puts back a clipped polygon's original vertex exactly, instead of shifting a scaled copy back
// and losing its low bits.
void restore_model_point(ClipPoint* p) {
  const RenderVertex& v = g.verts[p->vertex];
  p->x = v.x;
  p->y = v.y;
  p->z = v.z;
}

// Camera-space value of a vertex under a clip scale: z >= |y| test.
bool inside_vertical(const RenderVertex& v) {
  // True when the vertex lies between both vertical planes, that is z ≥ |y| once scaled.
  ClipPoint p{v.x, v.y, v.z, 0, 0};
  scale_point(&p, g.clip_h, false);
  return int64_t(p.z) >= std::abs(int64_t(p.y));
}

// transform_vertices marks every vertex RENDER_UNPROJECTED, so a vertex shared by several
// primitives is projected once per object.
void project_vertex(int index) {
  RenderVertex& v = g.verts[index];
  if (v.sx == RENDER_UNPROJECTED) render_project_view(&v);
}

void debug_verts(const int* idx, int n) {
  std::fprintf(stderr, "  verts");
  for (int k = 0; k < n; k++) {
    const RenderVertex& v = g.verts[idx[k]];
    std::fprintf(stderr, " %d,%d,%d", v.x, v.y, v.z);
  }
  std::fprintf(stderr, "\n");
}

void debug_poly(int cw, const int32_t* pts, int n) {
  std::fprintf(stderr, "  poly %04x", cw & 0xFFFF);
  for (int k = 0; k < n; k++) std::fprintf(stderr, " %d,%d", pts[2 * k], pts[2 * k + 1]);
  std::fprintf(stderr, "\n");
}

// The clipped polygon in the clip buffer; its point count, 0 when nothing is left.
int clip_polygon(const int* idx, int n, uint8_t code) {
  // Each copy keeps its vertex index so render_poly_rescale can restore it exactly.
  for (int k = 0; k < n; k++) {
    const RenderVertex& v = g.verts[idx[k]];
    g_clip[k] = {v.x, v.y, v.z, int16_t(idx[k]), 0};
  }
  render_poly_rescale(n, g.clip_h, false);
  int count = n;
  // Bit 0 (top) clips against z = y, keeping y ≤ z; bit 1 (bottom) clips against z = -y, keeping y
  // ≥ -z.
  const int vertical = code & 3;
  if (vertical == 1) {
    count = render_clip_plane(count, AXIS_Y, +1);
  } else if (vertical == 2) {
    count = render_clip_plane(count, AXIS_Y, -1);
  } else if (vertical == 3) {
    // The 1990 game picks the order from the first two points.
    if (g_clip[0].y < 0 || g_clip[1].x < 0) {
      count = render_clip_plane(count, AXIS_Y, -1);
      if (count >= 1) count = render_clip_plane(count, AXIS_Y, +1);
    } else {
      count = render_clip_plane(count, AXIS_Y, +1);
      if (count >= 1) count = render_clip_plane(count, AXIS_Y, -1);
    }
  }
  // A plane can leave nothing, and a buffer overflow also returns 0; either way the polygon is not
  // drawn.
  if (count < 1) return 0;
  render_poly_rescale(count, g.clip_h, true);

  // Side planes are skipped when every point is either at least 256 units deep, or in front with
  // its whole z at least |x| >> 24 and |y| >> 24, about a 256th of x and y in units. For example,
  // z = 10 with x = 2000 units passes, since 10 ≥ 7.
  bool skip_sides = true;
  for (int k = 0; k < count && skip_sides; k++) {
    const ClipPoint& p = g_clip[k];
    const int32_t zi = p.z >> 16;
    const bool deep = p.z >= (256 << 16);
    const bool wide_ok = p.z > 0 && zi >= (std::abs(int64_t(p.x)) >> 24) && zi >= (std::abs(int64_t(p.y)) >> 24);
    skip_sides = deep || wide_ok;
  }
  // Bit 2 (left) clips against z = -x and bit 3 (right) against z = x. As with the vertical pair,
  // points are scaled first and restored afterwards.
  if (!skip_sides && (code & 12)) {
    render_poly_rescale(count, g.clip_w, false);
    if (code & 4) count = render_clip_plane(count, AXIS_X, -1);
    if (count >= 1 && (code & 8)) count = render_clip_plane(count, AXIS_X, +1);
    if (count < 1) return 0;
    render_poly_rescale(count, g.clip_w, true);
  }
  return count;
}

// Polygon data holds a vertex count at at+6 (1 to 30) and one index byte per vertex from at+7. Any
// index past the LOD's vertices drops the whole polygon.
void draw_polygon(int prim, uint32_t at, int cw) {
  const ModelLod* lod = current_lod();
  const int n = rimg8(at + 6);
  if (n < 1 || n > 30) return;
  int idx[30];
  for (int k = 0; k < n; k++) {
    idx[k] = rimg8(at + 7 + uint32_t(k));
    if (idx[k] >= lod->vert_count) return;
  }
  const uint8_t code = g.current->clip_code;
  // A clipped object's polygon is still drawn unclipped when every vertex lies between the
  // vertical planes; the side planes are not tested on this path.
  bool as_is = code == 0;
  if (!as_is) {
    as_is = true;
    for (int k = 0; k < n && as_is; k++) as_is = inside_vertical(g.verts[idx[k]]);
  }
  // vdump prints the first polygon's camera-space vertices once per object; render_draw_object
  // clears vdump_done.
  if (g.rdebug && g.vdump && !g.vdump_done) {
    debug_verts(idx, n);
    g.vdump_done = true;
  }
  // Sized for the clip buffer, since clipping can add points beyond the 30 inputs.
  int32_t pts[2 * RENDER_CLIP_POINTS];
  int count = 0;
  if (as_is) {
    for (int k = 0; k < n; k++) {
      project_vertex(idx[k]);
      pts[2 * k] = g.verts[idx[k]].sx;
      pts[2 * k + 1] = g.verts[idx[k]].sy;
    }
    count = n;
  } else {
    count = clip_polygon(idx, n, code);
    if (count < 1) return;
    for (int k = 0; k < count; k++) {
      ClipPoint& p = g_clip[k];
      // Intersection points have no vertex record, so they are projected on the spot; kept
      // vertices go through the lazy projection.
      if (p.computed) {
        int16_t sx, sy;
        render_project_mode(p.x, p.y, p.z, g.precise, &sx, &sy);
        pts[2 * k] = sx;
        pts[2 * k + 1] = sy;
      } else {
        project_vertex(p.vertex);
        pts[2 * k] = g.verts[p.vertex].sx;
        pts[2 * k + 1] = g.verts[p.vertex].sy;
      }
    }
  }
  (void)prim;
  if (g.rdebug) debug_poly(cw, pts, count);
  raster_poly(&g.surface, pts, count, cw);
  g.prims_drawn++;
}

// A line end for clipping: 16.16 or rounded integers, scaled.
struct LineEnd {
  int32_t x, y, z;
  bool moved;
};

// Bit 0 when the end is above z = y, bit 1 when it is below z = -y. Lines are clipped only against
// this vertical pair.
int line_code(const LineEnd& e) { return (e.y > e.z ? 1 : 0) | (int64_t(e.y) < -int64_t(e.z) ? 2 : 0); }

// Precise mode: bisection onto the planes in 16.16.
bool clip_line_precise(LineEnd* e) {
  // Scales both ends for the vertical pair. Then, for up to 8 rounds, it bisects the outside end
  // (end 0 first) onto the plane its code names. A code bit shared by both ends, before or after
  // any move, means the line lies beyond one plane and is dropped. Both ends are scaled back at
  // the end.
  for (int k = 0; k < 2; k++) {
    ClipPoint p{e[k].x, e[k].y, e[k].z, 0, 0};
    scale_point(&p, g.clip_h, false);
    e[k].x = p.x;
    e[k].y = p.y;
    e[k].z = p.z;
  }
  if (line_code(e[0]) & line_code(e[1])) return false;
  for (int round = 0; round < 8; round++) {
    const int c0 = line_code(e[0]), c1 = line_code(e[1]);
    if (!c0 && !c1) break;
    const int m = c0 ? 0 : 1;
    const int cm = m == 0 ? c0 : c1;
    const int sign = (cm & 1) ? +1 : -1;
    const ClipPoint a{e[m].x, e[m].y, e[m].z, 0, 0};
    const ClipPoint b{e[1 - m].x, e[1 - m].y, e[1 - m].z, 0, 0};
    ClipPoint out{};
    render_clip_segment(a, b, &out, AXIS_Y, sign);
    e[m] = {out.x, out.y, out.z, true};
    if (line_code(e[0]) & line_code(e[1])) return false;
  }
  for (int k = 0; k < 2; k++) {
    ClipPoint p{e[k].x, e[k].y, e[k].z, 0, 0};
    scale_point(&p, g.clip_h, true);
    e[k].x = p.x;
    e[k].y = p.y;
    e[k].z = p.z;
  }
  return true;
}

// Plain mode: integer interpolation in Q12.
bool clip_line_plain(LineEnd* e) {
  // Works on ends rounded to whole units and scaled, with the shift count capped at 15.
  const int n = std::min(g.clip_h.count, 15);
  for (int k = 0; k < 2; k++) {
    auto round16 = [](int32_t v) { return (v >> 16) + ((v >> 15) & 1); };
    int32_t x = round16(e[k].x), y = round16(e[k].y), z = round16(e[k].z);
    if (g.clip_h.up) {
      z >>= n;
    } else {
      x >>= n;
      y >>= n;
    }
    e[k].x = x;
    e[k].y = y;
    e[k].z = z;
  }
  for (int round = 0; round < 8; round++) {
    const int c0 = line_code(e[0]), c1 = line_code(e[1]);
    if (c0 & c1) return false;
    if (!c0 && !c1) break;
    const int m = c0 ? 0 : 1;
    const int cm = m == 0 ? c0 : c1;
    const int s = (cm & 1) ? +1 : -1;
    LineEnd& a = e[m];
    const LineEnd& b = e[1 - m];
    // d is a's signed distance from the plane, and t = d / (d - d_b) in Q12 is where the line
    // meets it. The end moves there with rounding, and z is set to s·y so it lies exactly on the
    // plane. Example: a (y 30, z 10), b (y 0, z 10), s = +1 gives d = -20, div = -30, t = 2730,
    // and new y = 30 - 20 = 10 = z.
    const int64_t d = int64_t(a.z) - s * int64_t(a.y);
    int64_t div = d - (int64_t(b.z) - s * int64_t(b.y));
    int64_t num = d * 4096;
    // Halving both keeps div within ±2^14 while t stays about the same. A div of 0 means the line
    // runs parallel to the plane, and it is dropped.
    while (div >= 0x4000 || div < -0x4000) {
      div >>= 1;
      num >>= 1;
    }
    if (div == 0) return false;
    int64_t t = num / div;
    for (int guard = 0; guard < 64 && !fixed_fits16(t); guard++) {
      num >>= 1;
      t = num / div;
    }
    auto step = [t](int64_t from, int64_t to) {
      const int64_t p = (to - from) * t;
      return from + (p >> 12) + ((p >> 11) & 1);
    };
    const int64_t nx = step(a.x, b.x), ny = step(a.y, b.y);
    a.x = fixed_wrap32(nx);
    a.y = fixed_wrap32(ny);
    a.z = fixed_wrap32(s * ny);
    a.moved = true;
  }
  if (line_code(e[0]) & line_code(e[1])) return false;
  // Only moved ends go back to 16.16, because draw_line reloads unmoved ends from their vertex
  // records. Past the cap of 15, the scaled coordinate is cleared first.
  for (int k = 0; k < 2; k++) {
    if (!e[k].moved) continue;
    if (g.clip_h.count > 15) {
      if (g.clip_h.up) {
        e[k].z = 0;
      } else {
        e[k].x = e[k].y = 0;
      }
    }
    int32_t x = e[k].x, y = e[k].y, z = e[k].z;
    if (g.clip_h.up) {
      z = shift_up(z, n);
    } else {
      x = shift_up(x, n);
      y = shift_up(y, n);
    }
    e[k].x = shift_up(x, 16);
    e[k].y = shift_up(y, 16);
    e[k].z = shift_up(z, 16);
  }
  return true;
}

// Line data holds the end vertex indices at at+5 and at+6.
void draw_line(int prim, uint32_t at, int cw) {
  const ModelLod* lod = current_lod();
  const int i0 = rimg8(at + 5), i1 = rimg8(at + 6);
  if (i0 >= lod->vert_count || i1 >= lod->vert_count) return;
  const RenderVertex& v0 = g.verts[i0];
  const RenderVertex& v1 = g.verts[i1];
  int32_t s[4];
  LineEnd e[2] = {{v0.x, v0.y, v0.z, false}, {v1.x, v1.y, v1.z, false}};
  // Lines are clipped only for objects with a clip code, and only against top and bottom.
  if (g.current->clip_code != 0) {
    const bool kept = g.precise ? clip_line_precise(e) : clip_line_plain(e);
    if (!kept) return;
  }
  for (int k = 0; k < 2; k++) {
    const int vi = k == 0 ? i0 : i1;
    // Both clip routines rescale e in place, so unmoved ends are reloaded from their vertex
    // record. Moved ends are projected directly.
    if (!e[k].moved) {
      // Unmoved ends keep their vertex record (the plain clip scaled its copy).
      e[k].x = g.verts[vi].x;
      e[k].y = g.verts[vi].y;
      e[k].z = g.verts[vi].z;
    }
    if (e[k].moved) {
      int16_t sx, sy;
      render_project_mode(e[k].x, e[k].y, e[k].z, g.precise, &sx, &sy);
      s[2 * k] = sx;
      s[2 * k + 1] = sy;
    } else {
      project_vertex(vi);
      s[2 * k] = g.verts[vi].sx;
      s[2 * k + 1] = g.verts[vi].sy;
    }
  }
  if (g.rdebug) {
    std::fprintf(stderr, "  line %d: (%d,%d,%d)->(%d,%d) (%d,%d,%d)->(%d,%d) cw %04x\n", prim, e[0].x >> 16,
                 e[0].y >> 16, e[0].z >> 16, s[0], s[1], e[1].x >> 16, e[1].y >> 16, e[1].z >> 16, s[2], s[3],
                 cw & 0xFFFF);
  }
  raster_line(&g.surface, s[0], s[1], s[2], s[3], cw);
  g.prims_drawn++;
}

// The point's vertex index is at at+5. Points with negative z, or with z from 0x8000 to 0xFFFF,
// are skipped.
void draw_point(uint32_t at, int cw) {
  const int i = rimg8(at + 5);
  if (i >= current_lod()->vert_count) return;
  const RenderVertex& v = g.verts[i];
  if (v.z < 0 || (v.z >= 0x8000 && v.z <= 0xFFFF)) return;
  project_vertex(i);
  raster_pixel(&g.surface, g.verts[i].sx, g.verts[i].sy, cw);
  g.prims_drawn++;
}

// The disc radius is at at+5, scaled up by lod_shift, and the centre vertex is at at+7. The radius
// is projected as an x offset at the centre's depth: radius 10, lod_shift 2, z 400 units at plain
// zoom 8 gives 10240 / 400 = 25 pixels. A radius over 1000, saturated projections included, skips
// the disc.
void draw_disc(uint32_t at, int cw) {
  const int i = rimg8(at + 7);
  if (i >= current_lod()->vert_count) return;
  const RenderVertex& v = g.verts[i];
  if (v.z < 1) return;
  // The radius in whole view units, in 64 bits: a near disc's overflows 16.16.
  const int64_t radius = int64_t(rimg16(at + 5)) << (g.current->lod_shift + 16);
  int16_t rx, ry;
  render_project_mode(radius, 0, v.z, g.precise, &rx, &ry);
  const int32_t r = int32_t(rx) - g.centre_x;
  if (r > 1000) return;
  project_vertex(i);
  const RenderVertex& p = g.verts[i];
  if (g.rdebug) {
    std::fprintf(stderr, "  sphere %d %d r %d cw %04x v %d %d %d\n", p.sx, p.sy, r, cw & 0xFFFF, p.x, p.y, p.z);
  }
  raster_disc(&g.surface, p.sx, p.sy, r, cw);
  g.prims_drawn++;
}

// A marker draws nothing itself. The hook gets the object, the id at at+3 and the screen point of
// the vertex at at+7, and the marker still counts as a drawn primitive.
void draw_marker(uint32_t at) {
  if (!render_hooks.marker) return;
  const int i = rimg8(at + 7);
  if (i >= current_lod()->vert_count) return;
  if (g.verts[i].z < 1) return;
  project_vertex(i);
  render_hooks.marker(g.current->object, rimg16(at + 3), g.verts[i].sx, g.verts[i].sy);
  g.prims_drawn++;
}

}  // namespace

// Dispatches one primitive of g.current's LOD on the low 3 bits of its first byte. cw puts the
// byte at at+4 above the LOD's colour for the primitive. While a cache records, the first 256
// primitives drawn are noted in order.
void render_draw_prim(int prim) {
  ModelLod* lod = current_lod();
  if (!lod || prim < 0 || prim >= std::min(lod->prim_count, MODEL_MAX_PRIMS)) return;
  if (g.recording && g.recording->prim_count < 256) g.recording->prims[g.recording->prim_count++] = int16_t(prim);
  const uint32_t at = uint32_t(lod->prim_offsets[prim]);
  const int cw = (rimg8(at + 4) << 8) | lod->prim_colours[prim];
  switch (rimg8(at) & 7) {
    case MODEL_POLYGON: draw_polygon(prim, at, cw); break;
    case MODEL_LINE: draw_line(prim, at, cw); break;
    case MODEL_POINT: draw_point(at, cw); break;
    case MODEL_DISC: draw_disc(at, cw); break;
    case MODEL_MARKER: draw_marker(at); break;
    default: break;
  }
}

// Rule bits 0x18 of the byte at at (a BSP node or a primitive) pick always, never, front or back.
// For front or back, the face at at+1 is tested once per object and its side kept in g.facing. The
// normal is (P-Q)×(R-Q) from the polygon's first three vertices, in whole units, or >>17 when a
// difference overflows 16 bits. A negative dot with Q's position marks the face back-facing. Faces
// that cannot be tested count as front.
bool render_face_front(uint32_t at) {
  const int rule = rimg8(at) & 0x18;
  if (rule == MODEL_FACE_ALWAYS) return true;
  if (rule == MODEL_FACE_NEVER) return false;
  const ModelLod* lod = current_lod();
  if (!lod) return true;
  const int face = model_face_index(lod, rimg16(at + 1));
  if (face < 0) return true;
  uint8_t& side = g.facing[face];
  if (side == 0) {
    side = MODEL_FACE_FRONT;
    const uint32_t f = uint32_t(lod->prim_offsets[face]);
    if ((rimg8(f) & 7) == MODEL_POLYGON && rimg8(f + 6) >= 3) {
      const int ip = rimg8(f + 7), iq = rimg8(f + 8), ir = rimg8(f + 9);
      if (ip < lod->vert_count && iq < lod->vert_count && ir < lod->vert_count) {
        const RenderVertex& P = g.verts[ip];
        const RenderVertex& Q = g.verts[iq];
        const RenderVertex& R = g.verts[ir];
        auto diffs = [&](int from, int64_t* a, int64_t* b, int64_t* q) {
          const int64_t p3[3] = {high_bits(P.x, from), high_bits(P.y, from), high_bits(P.z, from)};
          const int64_t q3[3] = {high_bits(Q.x, from), high_bits(Q.y, from), high_bits(Q.z, from)};
          const int64_t r3[3] = {high_bits(R.x, from), high_bits(R.y, from), high_bits(R.z, from)};
          bool fits = true;
          for (int c = 0; c < 3; c++) {
            a[c] = p3[c] - q3[c];
            b[c] = r3[c] - q3[c];
            q[c] = q3[c];
            fits = fits && fixed_fits16(a[c]) && fixed_fits16(b[c]);
          }
          return fits;
        };
        int64_t a[3], b[3], q[3];
        if (!diffs(16, a, b, q)) diffs(17, a, b, q);
        int64_t n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        // The normal is shifted 4 bits at a time, and 2 more in the dot, to keep the products
        // within 64 bits; only the sign is used.
        while (std::abs(n[0]) > 65536 || std::abs(n[1]) > 65536 || std::abs(n[2]) > 65536)
          for (int64_t& c : n) c >>= 4;
        const int64_t dot = q[0] * (n[0] >> 2) + q[1] * (n[1] >> 2) + q[2] * (n[2] >> 2);
        if (dot < 0) side = MODEL_FACE_BACK;
      }
    }
  }
  // Passes when the rule names the side that was found.
  return rule == side;
}

// The node and draw counters live in g so render_draw_object can reset them for each tree.
void render_bsp(uint16_t node, int depth) {
  const ModelLod* lod = current_lod();
  if (lod) render_bsp_walk<render_face_front, render_draw_prim>(lod, node, depth, g.bsp_nodes, g.bsp_draws);
}

// Clips the g_clip polygon against one plane. For each edge prev→cur, an intersection is emitted
// when the edge crosses the plane, and cur is kept when inside. Overflowing the buffer returns 0.
int render_clip_plane(int count, int axis, int sign) {
  if (count < 1) return 0;
  int out = 0;
  for (int k = 0; k < count; k++) {
    const ClipPoint& prev = g_clip[(k + count - 1) % count];
    const ClipPoint& cur = g_clip[k];
    const bool prev_in = plane_dist(prev, axis, sign) >= 0;
    const bool cur_in = plane_dist(cur, axis, sign) >= 0;
    if (prev_in != cur_in) {
      if (out >= RENDER_CLIP_POINTS) return 0;
      render_clip_edge(prev, cur, &g_clip_out[out++], axis, sign);
    }
    if (cur_in) {
      if (out >= RENDER_CLIP_POINTS) return 0;
      g_clip_out[out++] = cur;
    }
  }
  std::copy(g_clip_out, g_clip_out + out, g_clip);
  return out;
}

// Precise mode bisects for side planes and for edges whose ends straddle z = 0; other edges use
// fixed-point interpolation. The result is always marked computed with no vertex, so it is
// projected directly and never restored.
void render_clip_edge(const ClipPoint& prev, const ClipPoint& cur, ClipPoint* out, int axis, int sign) {
  const bool vertical = axis == AXIS_Y;
  const bool straddles_eye = (prev.z < 0) != (cur.z < 0);
  if (g.precise && (!vertical || straddles_eye)) {
    render_clip_segment(prev, cur, out, axis, sign);
  } else {
    render_clip_edge_fx(prev, cur, out, axis, sign);
  }
  out->computed = 1;
  out->vertex = -1;
  if (vertical && g.precise) {
    // Both ends on the other plane of the pair: the edge meets this one at the apex.
    const bool on_other = int64_t(prev.z) == -int64_t(sign) * prev.y && int64_t(cur.z) == -int64_t(sign) * cur.y;
    if (on_other) out->y = out->z = 0;
  }
}

// Bisects up to 32 times, keeping a on a's side of the plane, and stops early on an exact hit. The
// clipped coordinate is then set to sign·z so the point sits on the plane.
void render_clip_segment(const ClipPoint& a0, const ClipPoint& b0, ClipPoint* out, int axis, int sign) {
  ClipPoint a = a0, b = b0;
  const bool a_in = plane_dist(a, axis, sign) >= 0;
  auto mid = [](int32_t u, int32_t v) { return int32_t((int64_t(u) + v) >> 1); };
  ClipPoint m = a;
  for (int k = 0; k < 32; k++) {
    m.x = mid(a.x, b.x);
    m.y = mid(a.y, b.y);
    m.z = mid(a.z, b.z);
    const int64_t d = plane_dist(m, axis, sign);
    if (d == 0) break;
    if ((d > 0) == a_in) {
      a = m;
    } else {
      b = m;
    }
  }
  if (axis == AXIS_X) {
    m.x = fixed_wrap32(int64_t(sign) * m.z);
  } else {
    m.y = fixed_wrap32(int64_t(sign) * m.z);
  }
  *out = m;
}

// Uses the same Q12 interpolation as clip_line_plain, with div kept within ±2^15 and the point
// rebuilt in 16.16 (Q12·16 = Q16). For prev (y 30, z 10) and cur (y 0, z 10) on z = y, t = 2730
// and y = 1966080 - 1310400 = 655680, about 10 units. A parallel edge returns prev.
void render_clip_edge_fx(const ClipPoint& prev, const ClipPoint& cur, ClipPoint* out, int axis, int sign) {
  auto round16 = [](int32_t v) { return int64_t((v >> 16) + ((v >> 15) & 1)); };
  const int64_t px = round16(prev.x), py = round16(prev.y), pz = round16(prev.z);
  const int64_t cx = round16(cur.x), cy = round16(cur.y), cz = round16(cur.z);
  const int64_t pc = axis == AXIS_X ? px : py, cc = axis == AXIS_X ? cx : cy;
  const int64_t d = pz - sign * pc;
  int64_t div = d - (cz - sign * cc);
  if (div == 0) {
    *out = prev;
    return;
  }
  int64_t num = d * 4096;
  while (div >= 0x8000 || div <= -0x8000) {
    div >>= 1;
    num >>= 1;
  }
  if (div == 0) {
    *out = prev;
    return;
  }
  int64_t t = num / div;
  for (int guard = 0; guard < 64 && !fixed_fits16(t); guard++) {
    num >>= 1;
    t = num / div;
  }
  auto lerp = [t](int64_t from, int64_t to) { return fixed_wrap32(from * 65536 + t * (to - from) * 16); };
  ClipPoint p{};
  if (axis == AXIS_Y) {
    p.x = lerp(px, cx);
    p.y = lerp(py, cy);
    p.z = fixed_wrap32(int64_t(sign) * p.y);
  } else {
    p.y = lerp(py, cy);
    p.z = lerp(pz, cz);
    p.x = fixed_wrap32(int64_t(sign) * p.z);
  }
  *out = p;
}

// With back set, original vertices are restored exactly and only intersection points are shifted
// back.
void render_poly_rescale(int count, const ClipScale& scale, bool back) {
  for (int k = 0; k < count; k++) {
    ClipPoint& p = g_clip[k];
    if (back && !p.computed) {
      restore_model_point(&p);
    } else {
      scale_point(&p, scale, back);
    }
  }
}

// The hi-res renderer's drawing half: float vertices of a level of detail, the
// BSP walk with its facing rules, the five primitives of the game's model data
// at pixel centres with widths and dots scaled by res, clipping against the
// near plane and the clip window, and dithered spans.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/model.h"
#include "render/render_internal.h"
#include "render/rhd_internal.h"

namespace {

RhdState& g = g_rhd;

// Clamps the LOD's vertex count to 0..256, the size of g.verts; with no LOD it is 0, so every
// index check below fails and nothing is drawn.
int vertex_count() { return g.lod ? std::clamp(g.lod->vert_count, 0, 256) : 0; }

// Perspective divide about the view centre cx, cy with focal length f; view y points up and screen
// rows grow down, hence the minus. Example: x = 2, z = 4, f = 100, cx = 160 gives screen x 210.
RhdScreenPoint project(double x, double y, double z) { return {g.cx + x * g.f / z, g.cy - y * g.f / z}; }

// A value clamped into lo..hi, NaN taken as lo.
double clampd(double v, double lo, double hi) { return std::fmin(std::fmax(v, lo), hi); }

// The clip planes' values at a point: inside when >= 0.
double plane_value(int plane, const RhdPoint& p) {
  // Plane 0 is the near plane; planes 1 to 4 are the left, right, top and bottom edges of the clip
  // window, each multiplied through by z so no divide is needed. Plane 1 is cx + x·f/z >= clip_x0
  // rewritten for z > 0.
  switch (plane) {
    case 0: return p.z - RHD_NEAR;
    case 1: return p.x * g.f - (g.clip_x0 - g.cx) * p.z;
    case 2: return (g.clip_x1 - g.cx) * p.z - p.x * g.f;
    case 3: return (g.cy - g.clip_y0) * p.z - p.y * g.f;
    default: return p.y * g.f - (g.cy - g.clip_y1) * p.z;
  }
}

RhdPoint vertex(int index) { return {g.verts[index][0], g.verts[index][1], g.verts[index][2]}; }

// The byte at +6 holds the vertex count and the bytes from +7 hold the indices. A count outside
// 1..30 or any index past the vertex count drops the whole polygon. Clipping runs only when the
// record's sphere crosses a side or a vertex lies in front of the near plane.
void draw_polygon(uint32_t at, int cw) {
  const int n = rimg8(at + 6);
  if (n < 1 || n > 30) return;
  const int nv = vertex_count();
  RhdPoint poly[RHD_POLY_MAX], scratch[RHD_POLY_MAX];
  bool near = false;
  for (int k = 0; k < n; k++) {
    const int i = rimg8(at + 7 + uint32_t(k));
    if (i >= nv) return;
    poly[k] = vertex(i);
    near = near || poly[k].z < RHD_NEAR;
  }
  int count = n;
  if (g.record->needs_clip || near) count = rhd_clip_poly(poly, n, scratch);
  if (count < 1) return;
  RhdScreenPoint pts[RHD_POLY_MAX];
  // After clipping, every point lies on or beyond the near plane, so the divide in project stays
  // finite.
  for (int k = 0; k < count; k++) pts[k] = project(poly[k].x, poly[k].y, poly[k].z);
  rhd_fill_poly(pts, count, cw);
  // g.faces counts primitives handed to the fill, whether or not any pixel lands in the view.
  g.faces++;
}

// The endpoint indices are at +5 and +6. The segment is clipped parametrically: t0 and t1 narrow
// with each plane the segment crosses. Example: da = -1, db = 3 gives t0 = 0.25, the point where z
// reaches RHD_NEAR.
void draw_line(uint32_t at, int cw) {
  const int nv = vertex_count();
  const int i0 = rimg8(at + 5), i1 = rimg8(at + 6);
  if (i0 >= nv || i1 >= nv) return;
  const RhdPoint a = vertex(i0), b = vertex(i1);
  const double da = a.z - RHD_NEAR, db = b.z - RHD_NEAR;
  if (da < 0 && db < 0) return;
  double t0 = 0, t1 = 1;
  if (da < 0) {
    t0 = da / (da - db);
  } else if (db < 0) {
    t1 = da / (da - db);
  }
  for (int plane = 1; plane <= 4; plane++) {
    const double pa = plane_value(plane, a), pb = plane_value(plane, b);
    // Both ends outside one plane means no part of the segment is visible.
    if (pa < 0 && pb < 0) return;
    if (pa < 0 && pb >= 0) {
      t0 = std::max(t0, pa / (pa - pb));
    } else if (pa >= 0 && pb < 0) {
      t1 = std::min(t1, pa / (pa - pb));
    }
  }
  // The negated test also rejects NaN parameters.
  if (!(t0 <= t1)) return;
  auto at_t = [&](double t) {
    return project(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  };
  const RhdScreenPoint p = at_t(t0), q = at_t(t1);
  rhd_thick_line(p.x, p.y, q.x, q.y, cw);
  g.faces++;
}

// The index is at +5. A point is a zero-length thick line, so it becomes a res-by-res square
// centred on the projected vertex.
void draw_point(uint32_t at, int cw) {
  const int i = rimg8(at + 5);
  if (i >= vertex_count() || g.verts[i][2] < RHD_NEAR) return;
  const RhdScreenPoint p = project(g.verts[i][0], g.verts[i][1], g.verts[i][2]);
  rhd_thick_line(p.x, p.y, p.x, p.y, cw);
  g.faces++;
}

// The centre index is at +7 and the 16-bit radius at +5. Example: radius 3, scale 2, f = 200, z =
// 40 gives 3·4·200/40 = 60 pixels. Discs wider than 1000·res pixels are skipped, and the radius
// never drops below half a block of res pixels.
void draw_disc(uint32_t at, int cw) {
  const int i = rimg8(at + 7);
  if (i >= vertex_count()) return;
  const double z = g.verts[i][2];
  if (z < RHD_NEAR) return;
  // The radius is in whole scale units, not the model's half units.
  double r = std::ldexp(double(rimg16(at + 5)), g.scale) * g.f / z;
  if (r > 1000.0 * g.res) return;
  r = std::max(r, g.res / 2.0);
  const RhdScreenPoint c = project(g.verts[i][0], g.verts[i][1], z);
  // Rows whose centres j + 0.5 lie inside c.y ± r. Example: c.y = 10.2, r = 1 gives rows 9 and 10.
  // When no centre falls inside, the row holding c.y is used instead.
  double first = std::ceil(c.y - r - 0.5), last = std::ceil(c.y + r - 0.5) - 1;
  if (first > last) first = last = std::floor(c.y);
  first = std::max(first, double(g.y0));
  last = std::min(last, double(g.y1));
  if (first <= last) {
    for (int j = int(first); j <= int(last); j++) {
      const double dy = j + 0.5 - c.y;
      // The half width comes from the circle equation at the row's centre.
      const double h = std::sqrt(std::max(0.0, r * r - dy * dy));
      rhd_span(c.x - h, c.x + h, j, cw);
    }
  }
  g.faces++;
}

// A marker draws no pixels. It passes the projected vertex (index at +7) and the word at +3 to the
// marker hook with the record's object. The ±30000 clamp keeps lround and the int conversion in
// range.
void draw_marker(uint32_t at) {
  if (!render_hooks.marker) return;
  const int i = rimg8(at + 7);
  if (i >= vertex_count() || g.verts[i][2] <= RHD_NEAR) return;
  const RhdScreenPoint p = project(g.verts[i][0], g.verts[i][1], g.verts[i][2]);
  const long sx = std::lround(clampd(p.x, -30000, 30000)), sy = std::lround(clampd(p.y, -30000, 30000));
  render_hooks.marker(g.record->object, rimg16(at + 3), int(sx), int(sy));
  g.faces++;
}

}  // namespace

// The floats are built once and cached in lod->float_verts; nullptr is returned when allocation
// fails. At least three floats are allocated, so even a vertex-free LOD hits the cache on later
// calls.
const float* rhd_float_verts(ModelLod* lod) {
  if (!lod->float_verts.empty()) return lod->float_verts.data();
  const int n = std::clamp(lod->vert_count, 0, 256);
  try {
    lod->float_verts.assign(3 * size_t(std::max(n, 1)), 0.0f);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  float* out = lod->float_verts.data();
  // In digit form, each axis is the parent's coordinate plus the sum of 16 signed digits d[k]·2^k,
  // read at offset 16·a of the vertex's block. Example: digits 1, -1, then zeros give -1. Only a
  // parent with a lower index counts, so it is already computed; 255 means no parent.
  if (lod->flags & MODEL_LOD_DIGITS) {
    const bool have_digits = lod->digits.size() >= size_t(n) * MODEL_DIGITS;
    for (int j = 0; j < n; j++) {
      const int parent = size_t(j) < lod->parents.size() ? lod->parents[size_t(j)] : 255;
      for (int a = 0; a < 3; a++) {
        double v = parent != 255 && parent < j ? double(out[3 * parent + a]) : 0.0;
        if (have_digits) {
          const int8_t* d = &lod->digits[size_t(j) * MODEL_DIGITS + size_t(16 * a)];
          for (int k = 0; k < 16; k++) v += std::ldexp(double(d[k]), k);
        }
        out[3 * j + a] = float(v);
      }
    }
    return out;
  }
  // Byte coordinates use only the low byte, taken as signed: 0x00F0 becomes -16. Vertices past
  // verts.size() keep the zeros from assign.
  const bool bytes = lod->flags & MODEL_LOD_BYTE_COORDS;
  for (int j = 0; j < n && size_t(j) < lod->verts.size(); j++) {
    const ModelVertex& v = lod->verts[size_t(j)];
    const int16_t c[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; a++) out[3 * j + a] = float(bytes ? int8_t(c[a] & 0xFF) : c[a]);
  }
  return out;
}

// Delegates to the shared BSP walk with this renderer's facing test and drawer; the node and draw
// counters accumulate in g.
void rhd_bsp(uint16_t node, int depth) {
  const ModelLod* lod = g.lod;
  if (lod) render_bsp_walk<rhd_face_front, rhd_draw_prim>(lod, node, depth, g.bsp_nodes, g.bsp_draws);
}

// Bits 0x18 of the first byte choose always, never, or one side. A side mode is true only when it
// equals the face's computed side. A face's side is worked out once and cached in g.facing.
// Anything out of range counts as front.
bool rhd_face_front(uint32_t at) {
  if (at >= exe_image.size) return true;
  const int mode = rimg8(at) & 0x18;
  if (mode == MODEL_FACE_ALWAYS) return true;
  if (mode == MODEL_FACE_NEVER) return false;
  const ModelLod* lod = g.lod;
  if (!lod) return true;
  const int i = model_face_index(lod, rimg16(at + 1));
  if (i < 0) return true;
  uint8_t& side = g.facing[i];
  if (side == RHD_FACE_UNKNOWN) {
    side = RHD_FACE_FRONT;
    const uint32_t f = uint32_t(lod->prim_offsets[i]);
    const int nv = vertex_count();
    // The side comes from the face polygon's first three vertices: n = (u - v) × (w - v). With the
    // eye at the origin, v·n < 0 marks the face as back. A face that is not a polygon, has fewer
    // than three vertices or has a bad index stays front; the +9 bound covers the bytes read.
    if (uint64_t(f) + 9 < exe_image.size && (rimg8(f) & 7) == MODEL_POLYGON && rimg8(f + 6) >= 3) {
      const int iu = rimg8(f + 7), iv = rimg8(f + 8), iw = rimg8(f + 9);
      if (iu < nv && iv < nv && iw < nv) {
        const double* u = g.verts[iu];
        const double* v = g.verts[iv];
        const double* w = g.verts[iw];
        const double a[3] = {u[0] - v[0], u[1] - v[1], u[2] - v[2]};
        const double b[3] = {w[0] - v[0], w[1] - v[1], w[2] - v[2]};
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (v[0] * n[0] + v[1] * n[1] + v[2] * n[2] < 0) side = RHD_FACE_BACK;
      }
    }
  }
  return mode == side;
}

void rhd_draw_prim(int face) {
  const ModelLod* lod = g.lod;
  if (!lod || !g.record || face < 0 || face >= std::min(lod->prim_count, MODEL_MAX_PRIMS)) return;
  const uint32_t at = uint32_t(lod->prim_offsets[face]);
  // The colour word carries the dither key from byte +4 in its high byte and the LOD's colour for
  // this face in its low byte.
  const int cw = (rimg8(at + 4) << 8) | lod->prim_colours[face];
  switch (rimg8(at) & 7) {
    case MODEL_POLYGON: draw_polygon(at, cw); break;
    case MODEL_LINE: draw_line(at, cw); break;
    case MODEL_POINT: draw_point(at, cw); break;
    case MODEL_DISC: draw_disc(at, cw); break;
    case MODEL_MARKER: draw_marker(at); break;
    default: break;
  }
}

// Polygons are clipped plane by plane in the order near, left, right, top, bottom, and a plane
// with every point inside leaves the polygon untouched. For each edge, the crossing point comes at
// t = dp/(dp - dc), then the vertex itself if inside; dp = 2, dc = -2 gives the midpoint. At most
// two points are added per step and the check is below 47, so output never passes RHD_POLY_MAX.
int rhd_clip_poly(RhdPoint* poly, int count, RhdPoint* scratch) {
  double value[RHD_POLY_MAX];
  for (int plane = 0; plane < 5 && count >= 1; plane++) {
    bool all_inside = true;
    for (int k = 0; k < count; k++) {
      value[k] = plane_value(plane, poly[k]);
      all_inside = all_inside && value[k] >= 0;
    }
    if (all_inside) continue;
    int out = 0;
    for (int k = 0; k < count && out < RHD_POLY_MAX - 1; k++) {
      const int prev = k == 0 ? count - 1 : k - 1;
      const double dp = value[prev], dc = value[k];
      if ((dp >= 0) != (dc >= 0)) {
        const double t = dp / (dp - dc);
        const RhdPoint& a = poly[prev];
        const RhdPoint& b = poly[k];
        scratch[out++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
      }
      if (dc >= 0) scratch[out++] = poly[k];
    }
    std::copy(scratch, scratch + out, poly);
    count = out;
  }
  return count;
}

// On each row the fill runs from the leftmost to the rightmost edge crossing, taken over all
// edges. A polygon whose bounding box misses the view by more than a pixel is dropped, and rows
// are clamped to 4 beyond the view so later int conversions stay in range.
void rhd_fill_poly(const RhdScreenPoint* p, int n, int cw) {
  if (n < 1) return;
  double minx = p[0].x, maxx = p[0].x, miny = p[0].y, maxy = p[0].y;
  for (int k = 1; k < n; k++) {
    minx = std::fmin(minx, p[k].x);
    maxx = std::fmax(maxx, p[k].x);
    miny = std::fmin(miny, p[k].y);
    maxy = std::fmax(maxy, p[k].y);
  }
  if (!(maxy >= g.y0 - 1 && miny <= g.y1 + 1 && maxx >= g.x0 - 1 && minx <= g.x1 + 1)) return;
  // Rows are those whose centres lie in miny..maxy. Example: miny = 3.2, maxy = 5.9 give ya = 3
  // and yb = 6, so rows 3 to 5 are filled.
  const double ya = std::ceil(clampd(miny, g.y0 - 4, g.y1 + 4) - 0.5);
  const double yb = std::ceil(clampd(maxy, g.y0 - 4, g.y1 + 4) - 0.5);
  if (ya >= yb) {
    // No pixel-centre row inside: the middle row still gets its pixels.
    rhd_span(minx, maxx, int(std::floor(clampd((miny + maxy) / 2, g.y0 - 1, g.y1 + 1))), cw);
    return;
  }
  const int first = std::max(int(ya), g.y0), last = std::min(int(yb) - 1, g.y1);
  for (int j = first; j <= last; j++) {
    const double yc = j + 0.5;
    double left = HUGE_VAL, right = -HUGE_VAL;
    for (int k = 0; k < n; k++) {
      const RhdScreenPoint& a = p[k];
      const RhdScreenPoint& b = p[k + 1 < n ? k + 1 : 0];
      if (yc < std::fmin(a.y, b.y) || yc > std::fmax(a.y, b.y)) continue;
      // A horizontal edge on the row contributes both of its ends.
      if (a.y == b.y) {
        left = std::fmin(left, std::fmin(a.x, b.x));
        right = std::fmax(right, std::fmax(a.x, b.x));
      } else {
        const double x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
        left = std::fmin(left, x);
        right = std::fmax(right, x);
      }
    }
    if (left <= right) rhd_span(left, right, j, cw);
  }
}

// Pixels are filled whose centres lie in a..b, from ceil(a - 0.5) to ceil(b - 0.5) - 1. Example: a
// = 2.3, b = 5.1 fill pixels 2 to 4. With no centre inside, the one pixel under the midpoint is
// filled, so thin shapes still show. The 4-pixel clamp keeps the int conversions in range.
void rhd_span(double a, double b, int row, int cw) {
  if (row < g.y0 || row > g.y1) return;
  const double lo = g.x0 - 4, hi = g.x1 + 4;
  a = clampd(a, lo, hi);
  b = clampd(b, lo, hi);
  const double xa = std::ceil(a - 0.5), xb = std::ceil(b - 0.5);
  int from, to;
  if (xa < xb) {
    from = int(xa);
    to = int(xb) - 1;
  } else {
    from = to = int(std::floor((a + b) / 2));
  }
  from = std::max(from, g.x0);
  to = std::min(to, g.x1);
  if (from > to) return;
  uint8_t* line = g.buffer + size_t(row) * size_t(g.pitch);
  const uint8_t colour = uint8_t(cw);
  const int key = (cw >> 8) & 0xFF;
  // Key 0xFF writes solidly. Otherwise, even rows use the low nibble and odd rows the high nibble,
  // and a pixel is written when bit x & 3 is set. Example: key 0x5A writes x & 3 = 1, 3 on even
  // rows and 0, 2 on odd rows.
  if (key == 0xFF) {
    std::memset(line + from, colour, size_t(to - from + 1));
    return;
  }
  const int nibble = (row & 1) ? key >> 4 : key & 15;
  for (int x = from; x <= to; x++)
    if ((nibble >> (x & 3)) & 1) line[x] = colour;
}

// The line becomes a quad of half width h = res/2, extended by h past each end. Example: res = 2
// and the segment (0,0) to (10,0) give corners (-1,1), (11,1), (11,-1), (-1,-1). A length under
// 1e-9, or NaN, gives a square of side res.
void rhd_thick_line(double x0, double y0, double x1, double y1, int cw) {
  const double h = g.res / 2.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double len = std::sqrt(dx * dx + dy * dy);
  RhdScreenPoint q[4];
  if (!(len >= 1e-9)) {
    q[0] = {x0 - h, y0 - h};
    q[1] = {x0 + h, y0 - h};
    q[2] = {x0 + h, y0 + h};
    q[3] = {x0 - h, y0 + h};
  } else {
    const double mx = h * dx / len, my = h * dy / len;
    const double nx = -my, ny = mx;
    q[0] = {x0 - mx + nx, y0 - my + ny};
    q[1] = {x1 + mx + nx, y1 + my + ny};
    q[2] = {x1 + mx - nx, y1 + my - ny};
    q[3] = {x0 - mx - nx, y0 - my - ny};
  }
  rhd_fill_poly(q, 4, cw);
}

// Only the ratios x/z and y/z matter, so 16.16 scaling cancels out. The offsets are clamped to
// ±30000 and added to the classic renderer's centre, not g.cx.
void rhd_project_point(int32_t x, int32_t y, int32_t z, int32_t* sx, int32_t* sy) {
  if (z <= 0) {
    *sx = OFFSCREEN_SENTINEL;
    *sy = OFFSCREEN_SENTINEL;
    return;
  }
  const double px = clampd(double(x) * g.f / z, -30000, 30000);
  const double py = clampd(double(y) * g.f / z, -30000, 30000);
  *sx = g_render.centre_x + int32_t(std::lround(px));
  *sy = g_render.centre_y - int32_t(std::lround(py));
}

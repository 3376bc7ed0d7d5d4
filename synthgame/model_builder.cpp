#include "synthgame/model_builder.h"

#include "synthgame/collision_tables.h"
#include "synthgame/custom_data.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "synthgame/weapon_tables.h"

namespace {

constexpr uint16_t DESC_PRIORITY = 0;
constexpr uint16_t DESC_BOUND = 2;
constexpr uint16_t DESC_RADIUS = 8;
constexpr uint16_t DESC_SCALE = 12;
constexpr uint16_t DESC_FAR = 14;
constexpr uint16_t DESC_LOD = 16;
constexpr uint16_t DESC_MODEL = 18;  // +18 coarse, +20 detailed
constexpr uint16_t DESC_SIZE_CLASS = 22;
constexpr uint16_t DESC_NAME = 0x1E;
constexpr uint16_t DESC_PARAGRAPH = 0x22;
constexpr uint16_t DESC_HEIGHT = 0x28;
constexpr uint16_t DESC_TEMPLATE = 42;
constexpr uint16_t DESC_BOX = 44;
constexpr uint16_t DESC_BASE_FAR = 70;
constexpr uint16_t DESC_BASE_LOD = 72;
constexpr uint16_t DS_DETAIL_FACTOR = 1775;

void put32(SynthExe& exe, uint32_t at, uint32_t v) {
  synth_exe_u16(exe, at, uint16_t(v));
  synth_exe_u16(exe, at + 2, uint16_t(v >> 16));
}

uint32_t prim_size(const SynthPrim& p) {
  switch (p.kind) {
    case SYNTH_PRIM_POLYGON: return 7 + uint32_t(p.verts.size());
    case SYNTH_PRIM_LINE: return 7;
    case SYNTH_PRIM_POINT: return 6;
    default: return 8;
  }
}

uint32_t node_size(const SynthNode& n) { return n.leaf ? 2 + 2 * uint32_t(n.faces.size()) : 7; }

int vert(const SynthPrim& p, size_t k) { return k < p.verts.size() ? p.verts[k] : 0; }

// Writes one LOD at base + at; returns its size.
uint32_t write_lod(SynthExe& exe, uint32_t base, uint16_t at, const SynthLod& lod) {
  std::vector<SynthNode> nodes = lod.nodes;
  if (nodes.empty()) {
    SynthNode all;
    for (size_t k = 0; k < lod.prims.size(); k++) all.faces.push_back(int(k));
    nodes.push_back(all);
  }
  std::vector<uint16_t> prim_at, node_at;
  uint32_t off = uint32_t(at) + 14;
  for (const SynthPrim& p : lod.prims) {
    prim_at.push_back(uint16_t(off));
    off += prim_size(p);
  }
  for (const SynthNode& n : nodes) {
    node_at.push_back(uint16_t(off));
    off += node_size(n);
  }
  const uint32_t h = base + at;
  synth_exe_u8(exe, h + 0, uint8_t(lod.prims.size()));
  synth_exe_u8(exe, h + 1, uint8_t(lod.image_verts >= 0 ? lod.image_verts : int(lod.verts.size())));
  synth_exe_u16(exe, h + 2, lod.model_id);
  synth_exe_u8(exe, h + 4, lod.signature[0]);
  synth_exe_u8(exe, h + 5, lod.signature[1]);
  synth_exe_u16(exe, h + 10, node_at[0]);
  synth_exe_u8(exe, h + 12, 0);
  synth_exe_u8(exe, h + 13, lod.flags);
  auto ref = [&](int prim) {
    return prim >= 0 && size_t(prim) < prim_at.size() ? prim_at[size_t(prim)] : uint16_t(0xFFFF);
  };
  for (size_t k = 0; k < lod.prims.size(); k++) {
    const SynthPrim& p = lod.prims[k];
    const uint32_t q = base + prim_at[k];
    synth_exe_u8(exe, q, uint8_t((p.kind & 7) | (p.rule & 0x18)));
    const int plane = p.plane >= 0 ? p.plane : (p.kind == SYNTH_PRIM_POLYGON ? int(k) : -1);
    synth_exe_u16(exe, q + 1, ref(plane));
    if (p.kind == SYNTH_PRIM_MARKER) {
      synth_exe_u16(exe, q + 3, p.marker);
    } else {
      synth_exe_u8(exe, q + 3, p.colour);
      synth_exe_u8(exe, q + 4, p.key);
    }
    switch (p.kind) {
      case SYNTH_PRIM_POLYGON:
        synth_exe_u8(exe, q + 6, uint8_t(p.verts.size()));
        for (size_t v = 0; v < p.verts.size(); v++) synth_exe_u8(exe, q + 7 + uint32_t(v), uint8_t(p.verts[v]));
        break;
      case SYNTH_PRIM_LINE:
        synth_exe_u8(exe, q + 5, uint8_t(vert(p, 0)));
        synth_exe_u8(exe, q + 6, uint8_t(vert(p, 1)));
        break;
      case SYNTH_PRIM_POINT: synth_exe_u8(exe, q + 5, uint8_t(vert(p, 0))); break;
      case SYNTH_PRIM_DISC:
        synth_exe_u16(exe, q + 5, p.radius);
        synth_exe_u8(exe, q + 7, uint8_t(vert(p, 0)));
        break;
      default: synth_exe_u8(exe, q + 7, uint8_t(vert(p, 0))); break;
    }
  }
  for (size_t k = 0; k < nodes.size(); k++) {
    const SynthNode& n = nodes[k];
    const uint32_t q = base + node_at[k];
    auto child = [&](int i) { return i >= 0 && size_t(i) < node_at.size() ? node_at[size_t(i)] : uint16_t(0); };
    if (n.leaf) {
      synth_exe_u8(exe, q, uint8_t(n.faces.empty() ? 1 : 3));
      synth_exe_u8(exe, q + 1, uint8_t(n.faces.size()));
      for (size_t f = 0; f < n.faces.size(); f++) synth_exe_u16(exe, q + 2 + 2 * uint32_t(f), ref(n.faces[f]));
    } else {
      synth_exe_u8(exe, q, uint8_t(n.rule & 0x18));
      synth_exe_u16(exe, q + 1, ref(n.plane));
      synth_exe_u16(exe, q + 3, child(n.first));
      synth_exe_u16(exe, q + 5, child(n.second));
    }
  }
  return off - at;
}

// The largest distance of a vertex from the model's origin, in model units.
double model_extent(const SynthModel& m) {
  double most = 1;
  for (const auto& lod : m.lod) {
    if (!lod) continue;
    for (const SynthVertex& v : lod->verts)
      most = std::max(most, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
  }
  return most;
}

// The lowest and the highest of the model's vertices, in model units.
void model_heights(const SynthModel& m, int* low, int* high) {
  *low = *high = 0;
  bool any = false;
  for (const auto& lod : m.lod) {
    if (!lod) continue;
    for (const SynthVertex& v : lod->verts) {
      *low = any ? std::min(*low, int(v.y)) : int(v.y);
      *high = any ? std::max(*high, int(v.y)) : int(v.y);
      any = true;
    }
  }
}

}  // namespace

void synth_wind_toward(SynthPrim& poly, const std::vector<SynthVertex>& verts, int nx, int ny, int nz) {
  if (poly.kind != SYNTH_PRIM_POLYGON || poly.verts.size() < 3) return;
  const SynthVertex& p = verts[size_t(poly.verts[0])];
  const SynthVertex& q = verts[size_t(poly.verts[1])];
  const SynthVertex& r = verts[size_t(poly.verts[2])];
  const int64_t a[3] = {p.x - q.x, p.y - q.y, p.z - q.z};
  const int64_t b[3] = {r.x - q.x, r.y - q.y, r.z - q.z};
  const int64_t n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  // The renderer draws a face whose (P - Q) x (R - Q) points away from the
  // viewer, into the object.
  if (n[0] * nx + n[1] * ny + n[2] * nz > 0) std::reverse(poly.verts.begin(), poly.verts.end());
}

void synth_wind_outward(SynthLod& lod) {
  if (lod.verts.empty()) return;
  double c[3] = {0, 0, 0};
  for (const SynthVertex& v : lod.verts) {
    c[0] += v.x;
    c[1] += v.y;
    c[2] += v.z;
  }
  for (double& k : c) k /= double(lod.verts.size());
  for (SynthPrim& p : lod.prims) {
    if (p.kind != SYNTH_PRIM_POLYGON || p.verts.size() < 3) continue;
    double f[3] = {0, 0, 0};
    for (int i : p.verts) {
      f[0] += lod.verts[size_t(i)].x;
      f[1] += lod.verts[size_t(i)].y;
      f[2] += lod.verts[size_t(i)].z;
    }
    const double n = double(p.verts.size());
    synth_wind_toward(p, lod.verts, int(std::lround(f[0] / n - c[0])), int(std::lround(f[1] / n - c[1])),
                      int(std::lround(f[2] / n - c[2])));
  }
}

void synth_model_place(SynthExe& exe, const SynthModel& m, uint16_t paragraph, uint16_t* cursor) {
  const uint32_t base = paragraph ? uint32_t(paragraph) * 16 : SYNTH_EXE_DS;
  const uint16_t name_at = m.name_at >= 0 ? uint16_t(m.name_at) : *cursor;
  synth_exe_bytes(exe, base + name_at, m.name.c_str(), m.name.size() + 1);
  if (m.name_at < 0) *cursor = uint16_t((name_at + m.name.size() + 2) & ~size_t(1));
  uint16_t pointer[2] = {0, 0};
  for (int i = 0; i < 2; i++) {
    if (!m.lod[i]) continue;
    if (m.lod_at[i] >= 0) {
      pointer[i] = uint16_t(m.lod_at[i]);
      write_lod(exe, base, pointer[i], *m.lod[i]);
      continue;
    }
    pointer[i] = *cursor;
    *cursor = uint16_t(*cursor + write_lod(exe, base, *cursor, *m.lod[i]));
  }

  // Sizes: the bound in feet / 2^scale, the radius in 1/256 ft.
  const double extent = model_extent(m);
  const int16_t bound = int16_t(std::ceil(extent / 2) + 1);
  const uint32_t radius =
      m.radius >= 0 ? uint32_t(m.radius) : uint32_t(std::ceil(extent * std::ldexp(1.0, m.scale_shift - 1) * 256));
  int16_t size_class = m.size_class;
  if (size_class < 0) {
    size_class = m.far > 16384 ? 32 : 1;
    while (m.far <= 16384 && (int64_t(256) << size_class) < int64_t(m.far) * 65536) size_class++;
  }
  const uint16_t d = m.desc;
  synth_exe_ds_u8(exe, uint16_t(d + DESC_PRIORITY), m.priority);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_BOUND), uint16_t(bound));
  put32(exe, SYNTH_EXE_DS + uint16_t(d + DESC_RADIUS), radius);
  synth_exe_ds_u8(exe, uint16_t(d + DESC_SCALE), uint8_t(m.scale_shift));
  synth_exe_ds_u16(exe, uint16_t(d + DESC_FAR), m.far);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_LOD), m.lod_distance);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_MODEL), pointer[0]);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_MODEL + 2), pointer[1]);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_SIZE_CLASS), uint16_t(size_class));
  synth_exe_ds_u16(exe, uint16_t(d + DESC_NAME), name_at);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_PARAGRAPH), paragraph);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_HEIGHT), m.height);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_TEMPLATE), m.flag_template);
  // Without a box of its own, a type spans its radius across and its own
  // vertices' heights: the AI holds height over the top of a box above 250 ft
  // as over a tower, and a runway or a field is flat.
  int low = 0, high = 0;
  model_heights(m, &low, &high);
  const double unit = std::ldexp(1.0, m.scale_shift - 1) * 256;
  for (int a = 0; a < 3; a++) {
    int32_t lo = -int32_t(radius), hi = int32_t(radius);
    if (m.has_box) {
      lo = m.box_ft[2 * a] * 256;
      hi = m.box_ft[2 * a + 1] * 256;
    } else if (a == 1) {
      lo = int32_t(std::floor(low * unit));
      hi = int32_t(std::ceil(high * unit));
    }
    put32(exe, SYNTH_EXE_DS + uint16_t(d + DESC_BOX + 8 * a), uint32_t(lo));
    put32(exe, SYNTH_EXE_DS + uint16_t(d + DESC_BOX + 8 * a + 4), uint32_t(hi));
  }
  synth_exe_ds_u16(exe, uint16_t(d + DESC_BASE_FAR), m.far);
  synth_exe_ds_u16(exe, uint16_t(d + DESC_BASE_LOD), m.lod_distance);
}

std::vector<uint8_t> synth_model_pnt(const SynthModel& m) {
  std::vector<uint8_t> out(18, 0);
  auto put16 = [&out](size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  uint16_t flags = 0;
  for (int i = 0; i < 2; i++) {
    if (!m.lod[i]) continue;
    const SynthLod& lod = *m.lod[i];
    if (lod.step_precise) flags = uint16_t(flags | (1u << (3 + 8 * i)));
    put16(2 + 2 * size_t(i), uint16_t(out.size()));
    for (const SynthVertex& v : lod.verts) {
      for (int16_t c : {v.x, v.y, v.z}) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(uint16_t(c) >> 8));
      }
    }
    put16(6 + 2 * size_t(i), uint16_t(out.size()));
    for (const SynthVertex& v : lod.verts) out.push_back(v.parent);
    if (!lod.pnt_colours.empty()) {
      put16(10 + 2 * size_t(i), uint16_t(out.size()));
      out.insert(out.end(), lod.pnt_colours.begin(), lod.pnt_colours.end());
    }
  }
  put16(0, flags);
  return out;
}

namespace {

// Palette indices of the synthetic palette: ramp r (0 grey, 1 red, 2 yellow,
// 3 green, 4 cyan, 5 blue, 6 magenta, 7 orange), shade 0..15.
uint8_t shade(int ramp, int level) { return uint8_t(16 + ramp * 16 + level); }

SynthPrim polygon(std::vector<int> verts, uint8_t colour, int rule = SYNTH_FACE_FRONT) {
  SynthPrim p;
  p.kind = SYNTH_PRIM_POLYGON;
  p.rule = rule;
  p.colour = colour;
  p.verts = std::move(verts);
  return p;
}

SynthModel cube() {
  SynthModel m;
  m.name = "cube";
  m.desc = SYNTH_DESC_CUBE;
  m.priority = 1;
  m.far = 64;
  m.lod_distance = 8;
  SynthLod lod;
  for (int i = 0; i < 8; i++)
    lod.verts.push_back({int16_t(i & 1 ? 64 : -64), int16_t(i & 2 ? 64 : -64), int16_t(i & 4 ? 64 : -64)});
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  const uint8_t colours[6] = {shade(1, 10), shade(3, 10), shade(5, 8), shade(2, 10), shade(4, 10), shade(6, 10)};
  for (int f = 0; f < 6; f++)
    lod.prims.push_back(polygon({faces[f][0], faces[f][1], faces[f][2], faces[f][3]}, colours[f]));
  synth_wind_outward(lod);
  // The coarse level: bit-encoded, its colours from the .pnt.
  SynthLod coarse = lod;
  coarse.pnt_colours = {shade(0, 6), shade(0, 8), shade(0, 10), shade(0, 12), shade(0, 14), shade(0, 4)};
  // The detailed level: digit-encoded, each vertex placed from the one before.
  lod.flags = SYNTH_LOD_DIGITS;
  for (size_t j = 1; j < lod.verts.size(); j++) lod.verts[j].parent = uint8_t(j - 1);
  m.lod[0] = coarse;
  m.lod[1] = lod;
  return m;
}

SynthModel prims() {
  SynthModel m;
  m.name = "prims";
  m.desc = SYNTH_DESC_PRIMS;
  m.priority = 1;
  m.scale_shift = 1;
  m.far = 64;
  m.lod_distance = 64;
  SynthLod lod;
  lod.verts = {{-96, -16, 0}, {-32, -16, 0}, {-64, 48, 0},  // triangle
               {16, -32, 0},  {80, 48, 0},                 // line
               {112, 0, 0},                                // point
               {0, -80, 0},                                // disc centre
               {48, 96, 0}};                               // marker
  lod.prims.push_back(polygon({0, 1, 2}, shade(7, 10), SYNTH_FACE_ALWAYS));
  lod.prims.back().key = 0x5A;
  SynthPrim line;
  line.kind = SYNTH_PRIM_LINE;
  line.colour = 15;
  line.verts = {3, 4};
  lod.prims.push_back(line);
  SynthPrim point;
  point.kind = SYNTH_PRIM_POINT;
  point.colour = 14;
  point.verts = {5};
  lod.prims.push_back(point);
  SynthPrim disc;
  disc.kind = SYNTH_PRIM_DISC;
  disc.colour = 12;
  disc.radius = 12;
  disc.verts = {6};
  lod.prims.push_back(disc);
  SynthPrim marker;
  marker.kind = SYNTH_PRIM_MARKER;
  marker.marker = 7;
  marker.verts = {7};
  lod.prims.push_back(marker);
  SynthPrim nothing;
  nothing.kind = SYNTH_PRIM_NOTHING;
  nothing.verts = {0};
  lod.prims.push_back(nothing);
  m.lod[1] = lod;  // detailed only
  return m;
}

SynthModel bsppair() {
  SynthModel m;
  m.name = "bsppair";
  m.desc = SYNTH_DESC_BSPPAIR;
  m.priority = 1;
  m.far = 64;
  m.lod_distance = 64;
  SynthLod lod;
  lod.verts = {{-64, -64, 32}, {64, -64, 32},  {64, 64, 32},  {-64, 64, 32},
               {-32, -96, -32}, {96, -96, -32}, {96, 32, -32}, {-32, 32, -32}};
  lod.prims.push_back(polygon({0, 1, 2, 3}, shade(5, 6), SYNTH_FACE_ALWAYS));
  lod.prims.push_back(polygon({4, 5, 6, 7}, shade(1, 12), SYNTH_FACE_ALWAYS));
  synth_wind_toward(lod.prims[0], lod.verts, 0, 0, 1);
  synth_wind_toward(lod.prims[1], lod.verts, 0, 0, 1);
  // Seen from +z, quad 0 faces the viewer: the far side (quad 1) first.
  SynthNode root;
  root.leaf = false;
  root.rule = SYNTH_FACE_FRONT;
  root.plane = 0;
  root.first = 1;
  root.second = 2;
  SynthNode front, back;
  front.faces = {0};
  back.faces = {1};
  lod.nodes = {root, front, back};
  m.lod[1] = lod;
  return m;
}

SynthModel pad() {
  SynthModel m;
  m.name = "pad";
  m.desc = SYNTH_DESC_PAD;
  m.priority = 0;  // under everything standing on it
  m.scale_shift = 2;
  m.far = 128;
  m.lod_distance = 24;
  m.flag_template = 0x0004 | 0x0010;  // ground object, static
  SynthLod lod;
  lod.verts = {{-256, 0, -256}, {256, 0, -256}, {256, 0, 256}, {-256, 0, 256},
               {-32, 0, -240},  {32, 0, -240},  {32, 0, 240},  {-32, 0, 240}};
  lod.prims.push_back(polygon({0, 1, 2, 3}, shade(0, 5)));
  lod.prims.push_back(polygon({4, 5, 6, 7}, 15));
  for (SynthPrim& p : lod.prims) synth_wind_toward(p, lod.verts, 0, 1, 0);
  lod.prims[1].plane = 0;  // the stripe lies on the pad
  // The coarse level shows only four corner lights.
  SynthLod coarse = lod;
  coarse.flags = SYNTH_LOD_DISCS_ONLY;
  for (int k = 0; k < 4; k++) {
    SynthPrim light;
    light.kind = SYNTH_PRIM_DISC;
    light.colour = 14;
    light.radius = 6;
    light.verts = {k};
    coarse.prims.push_back(light);
  }
  m.lod[0] = coarse;
  m.lod[1] = lod;
  return m;
}

// --- the object types of the synthetic game ------------------------------------

// Priorities: flat ground first, then the apron, then the shadow, then
// everything standing, far to near (bit 7 sorts by distance), and the night's
// veil over all of it.
constexpr uint8_t PRIORITY_GROUND = 0;
constexpr uint8_t PRIORITY_APRON = 1;   // on the ground tile and the runway
constexpr uint8_t PRIORITY_SHADOW = 2;  // on the apron too
constexpr uint8_t PRIORITY_STANDING = 0x80;
constexpr uint8_t PRIORITY_LAST = 0xFF;
constexpr uint16_t TEMPLATE_GROUND = 0x0004 | 0x0010;  // ground object, static

int clamp_level(int level) { return level < 0 ? 0 : level > 15 ? 15 : level; }

// A level of detail built face by face; a model unit is 2^(scale - 1) ft.
struct Shape {
  SynthLod lod;
  // Vertices are shared: a primitive names at most 256 of them.
  int vert(int x, int y, int z) {
    for (size_t k = 0; k < lod.verts.size(); k++) {
      const SynthVertex& v = lod.verts[k];
      if (v.x == x && v.y == y && v.z == z) return int(k);
    }
    lod.verts.push_back({int16_t(x), int16_t(y), int16_t(z)});
    return int(lod.verts.size()) - 1;
  }
  // A polygon seen from the side the normal points to; its index.
  int face(std::vector<int> v, uint8_t colour, int nx, int ny, int nz, int rule = SYNTH_FACE_FRONT) {
    SynthPrim p = polygon(std::move(v), colour, rule);
    synth_wind_toward(p, lod.verts, nx, ny, nz);
    lod.prims.push_back(p);
    return int(lod.prims.size()) - 1;
  }
  // A polygon lying on face `on`, drawn when that face is.
  int mark(int on, std::vector<int> v, uint8_t colour) {
    const SynthPrim& base = lod.prims[size_t(on)];
    const SynthVertex& p = lod.verts[size_t(base.verts[0])];
    const SynthVertex& q = lod.verts[size_t(base.verts[1])];
    const SynthVertex& r = lod.verts[size_t(base.verts[2])];
    // The base is wound so that (P - Q) x (R - Q) points into the object.
    const int64_t a[3] = {p.x - q.x, p.y - q.y, p.z - q.z}, b[3] = {r.x - q.x, r.y - q.y, r.z - q.z};
    const int64_t n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    auto sign = [](int64_t c) { return c > 0 ? -1 : c < 0 ? 1 : 0; };
    const int k = face(std::move(v), colour, sign(n[0]), sign(n[1]), sign(n[2]));
    lod.prims[size_t(k)].plane = on;
    return k;
  }
  // A quad lying flat at height y, seen from above.
  int flat(int x0, int x1, int z0, int z1, int y, uint8_t colour, int rule = SYNTH_FACE_FRONT) {
    return face({vert(x0, y, z0), vert(x1, y, z0), vert(x1, y, z1), vert(x0, y, z1)}, colour, 0, 1, 0, rule);
  }
  void line(int a, int b, uint8_t colour) {
    SynthPrim p;
    p.kind = SYNTH_PRIM_LINE;
    p.colour = colour;
    p.verts = {a, b};
    lod.prims.push_back(p);
  }
  // A box shaded from its ramp: the top lightest, the ends darkest. Its
  // first primitive's index; faces in the order top, bottom, -x, +x, -z, +z.
  int box(int x0, int x1, int y0, int y1, int z0, int z1, int ramp, int level, bool bottom = false) {
    const int first = int(lod.prims.size());
    int v[8];
    for (int i = 0; i < 8; i++) v[i] = vert(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    face({v[2], v[3], v[7], v[6]}, shade(ramp, clamp_level(level + 2)), 0, 1, 0);
    if (bottom) face({v[0], v[1], v[5], v[4]}, shade(ramp, clamp_level(level - 3)), 0, -1, 0);
    face({v[0], v[2], v[6], v[4]}, shade(ramp, clamp_level(level)), -1, 0, 0);
    face({v[1], v[3], v[7], v[5]}, shade(ramp, clamp_level(level)), 1, 0, 0);
    face({v[0], v[1], v[3], v[2]}, shade(ramp, clamp_level(level - 1)), 0, 0, -1);
    face({v[4], v[5], v[7], v[6]}, shade(ramp, clamp_level(level - 1)), 0, 0, 1);
    return first;
  }
  // A prism of a pentagonal gable along z: walls to y_eave, ridge at y_ridge
  // on x = 0, ends at z0 and z1. Returns the +z end wall.
  int gable_z(int half_x, int y_eave, int y_ridge, int z0, int z1, uint8_t wall, uint8_t end, uint8_t roof) {
    int a[5], b[5];
    const int pts[5][2] = {{-half_x, 0}, {half_x, 0}, {half_x, y_eave}, {0, y_ridge}, {-half_x, y_eave}};
    for (int k = 0; k < 5; k++) {
      a[k] = vert(pts[k][0], pts[k][1], z0);
      b[k] = vert(pts[k][0], pts[k][1], z1);
    }
    face({a[1], b[1], b[2], a[2]}, wall, 1, 0, 0);
    face({a[0], b[0], b[4], a[4]}, wall, -1, 0, 0);
    face({a[2], b[2], b[3], a[3]}, roof, y_ridge - y_eave, half_x, 0);
    face({a[4], b[4], b[3], a[3]}, uint8_t(roof > 0 ? roof - 1 : roof), y_eave - y_ridge, half_x, 0);
    face({a[0], a[1], a[2], a[3], a[4]}, end, 0, 0, -1);
    return face({b[0], b[1], b[2], b[3], b[4]}, end, 0, 0, 1);
  }
};

SynthModel type_model(const char* name, uint16_t desc, int8_t scale, uint16_t far, uint8_t priority,
                      uint16_t height, Shape& shape) {
  SynthModel m;
  m.name = name;
  m.desc = desc;
  m.scale_shift = scale;
  m.far = far;
  m.lod_distance = far;  // one level of detail at every distance
  m.priority = priority;
  m.height = height;
  if (priority == PRIORITY_GROUND) m.flag_template = TEMPLATE_GROUND;
  m.lod[1] = shape.lod;
  return m;
}

// A type the collision world knows: its classes (0x1000 blocks lines of
// sight, 0x0100 can be hit) in the flag template and its box in feet around
// its origin, from its model's extent.
SynthModel solid(SynthModel m, uint16_t classes, std::initializer_list<int32_t> box_ft) {
  m.flag_template = uint16_t(m.flag_template | classes);
  m.has_box = true;
  std::copy(box_ft.begin(), box_ft.end(), m.box_ft);
  return m;
}
constexpr uint16_t SIGHT_AND_HIT = 0x1100;
constexpr uint16_t HIT = 0x0100;

// The player's jet, 48 ft long, 30 ft span; units of half a foot, the rest
// height 3 ft above the ground. Wings first, the fin last.
SynthModel zr44() {
  Shape s;
  const uint8_t wing = shade(0, 8);
  for (int side : {-1, 1})
    s.face({s.vert(4 * side, 0, 10), s.vert(30 * side, 0, -28), s.vert(30 * side, 0, -36), s.vert(4 * side, 0, -36)},
           wing, 0, 1, 0, SYNTH_FACE_ALWAYS);
  const int nose = s.vert(0, 0, 48);
  int front[4], rear[4];
  const int ring[4][2] = {{0, 4}, {4, 0}, {0, -4}, {-4, 0}};
  for (int k = 0; k < 4; k++) {
    front[k] = s.vert(ring[k][0], ring[k][1], 20);
    rear[k] = s.vert(ring[k][0], ring[k][1], -44);
  }
  int top_faces[4];
  for (int k = 0; k < 4; k++) {
    const int j = (k + 1) % 4;
    const int nx = ring[k][0] + ring[j][0], ny = ring[k][1] + ring[j][1];
    const uint8_t c = ny > 0 ? shade(0, 12) : shade(0, 9);
    s.face({nose, front[k], front[j]}, c, nx, ny, 4);
    top_faces[k] = s.face({front[k], front[j], rear[j], rear[k]}, c, nx, ny, 0);
  }
  s.face({rear[0], rear[1], rear[2], rear[3]}, shade(0, 3), 0, 0, -1);
  // The canopy on both upper faces.
  s.mark(top_faces[0], {s.vert(0, 4, 18), s.vert(2, 2, 14), s.vert(2, 2, 4), s.vert(0, 4, 2)}, shade(8, 4));
  s.mark(top_faces[3], {s.vert(0, 4, 18), s.vert(-2, 2, 14), s.vert(-2, 2, 4), s.vert(0, 4, 2)}, shade(8, 4));
  s.face({s.vert(0, 4, -22), s.vert(0, 18, -38), s.vert(0, 18, -44), s.vert(0, 4, -44)}, shade(0, 10), 1, 0, 0,
         SYNTH_FACE_ALWAYS);
  return solid(type_model("zr44", SYNTH_DESC_ZR44, 0, 64, PRIORITY_STANDING, 0x0300, s), HIT,
               {-15, 15, 0, 9, -22, 24});
}

// Its shadow: the outline on the ground (in the grey ramp's darkest but one:
// the one above it is the newspaper's paper), cast by a sun ahead of the
// aircraft, so that it reaches from under the cockpit to behind the tail.
// The flight lays the shadow on the ground right under the cockpit's eye,
// which stands 3 ft up on a runway: any of it ahead of that point would fill
// the forward view from under the nose to the horizon. Its nose lies 2 ft
// behind the eye.
SynthModel zr44_shadow() {
  Shape s;
  const uint8_t dark = shade(0, 1);
  constexpr int BACK = 52;  // 26 ft
  s.face({s.vert(0, 0, 48 - BACK), s.vert(4, 0, 20 - BACK), s.vert(4, 0, -44 - BACK), s.vert(-4, 0, -44 - BACK),
          s.vert(-4, 0, 20 - BACK)},
         dark, 0, 1, 0);
  for (int side : {-1, 1})
    s.face({s.vert(4 * side, 0, 10 - BACK), s.vert(30 * side, 0, -28 - BACK), s.vert(30 * side, 0, -36 - BACK),
            s.vert(4 * side, 0, -36 - BACK)},
           dark, 0, 1, 0);
  return type_model("zr44sh", SYNTH_DESC_ZR44_SHADOW, 0, 16, PRIORITY_SHADOW, 0, s);
}

// 6000 x 160 ft along z in units of 4 ft, in segments of 500 ft so that the
// facing test keeps its precision for an eye a few feet above them: the centre
// line and the threshold bars, each on its segment. Its origin is the
// take-off line, 40 ft left (-x) of the centre line, where the starts put the
// aircraft: the vertices of an object this large are placed to a few feet
// only, which smears a mark right under a low eye across the view. The
// concrete is a mid grey and the marks a yellow as light: the scenery keeps
// its colours at every time of day, and the HUD over it is a dark red by day
// and a pale yellow at all other times, which only a mid-tone serves both.
SynthModel runway() {
  Shape s;
  constexpr int SEGMENT = 125;
  constexpr int LEFT = SYNTH_RUNWAY_X_MIN_FT / 4, RIGHT = SYNTH_RUNWAY_X_MAX_FT / 4, CENTRE = (LEFT + RIGHT) / 2;
  std::vector<int> segments;
  for (int z = -750; z < 750; z += SEGMENT) segments.push_back(s.flat(LEFT, RIGHT, z, z + SEGMENT, 0, shade(0, 8)));
  auto on = [&](int z) { return segments[size_t(std::min(z + 750, 1499) / SEGMENT)]; };
  auto paint = [&](int x0, int x1, int z0, int z1) {
    for (int z = z0; z < z1;) {
      const int end = std::min(z1, (z + 750) / SEGMENT * SEGMENT - 750 + SEGMENT);
      s.mark(on(z), {s.vert(x0, 0, z), s.vert(x1, 0, z), s.vert(x1, 0, end), s.vert(x0, 0, end)}, shade(2, 8));
      z = end;
    }
  };
  for (int z = -690; z <= 630; z += 60) paint(CENTRE - 1, CENTRE + 1, z, z + 30);
  for (int end : {-1, 1})
    for (int x : {4, 12}) {
      paint(CENTRE - x - 4, CENTRE - x, end > 0 ? 700 : -740, end > 0 ? 740 : -700);
      paint(CENTRE + x, CENTRE + x + 4, end > 0 ? 700 : -740, end > 0 ? 740 : -700);
    }
  return type_model("runway", SYNTH_DESC_RUNWAY, 3, 255, PRIORITY_GROUND, 0, s);
}

// 1600 x 1200 ft of four crops in units of 8 ft, each crop in strips of
// 400 x 300 ft for the facing test's sake.
SynthModel field() {
  Shape s;
  const uint8_t crops[4] = {shade(3, 5), shade(2, 8), shade(3, 8), shade(11, 5)};
  for (int x = -100; x < 100; x += 50)
    for (int z = -75; z < 75; z += 75 / 2 + 1) {
      const int z1 = std::min(z + 75 / 2 + 1, 75);
      s.flat(x, x + 50, z, z1, 0, crops[(x >= 0 ? 1 : 0) + (z >= 0 ? 2 : 0)]);
    }
  return type_model("field", SYNTH_DESC_FIELD, 4, 160, PRIORITY_GROUND, 0, s);
}

// 120 ft wide, 100 deep, 45 high, its door at +z; units of 1 ft.
SynthModel hangar() {
  Shape s;
  const int front = s.gable_z(60, 30, 45, -50, 50, shade(0, 9), shade(0, 10), shade(12, 6));
  s.mark(front, {s.vert(-40, 0, 50), s.vert(40, 0, 50), s.vert(40, 26, 50), s.vert(-40, 26, 50)}, shade(0, 3));
  return solid(type_model("hangar", SYNTH_DESC_HANGAR, 1, 96, PRIORITY_STANDING, 0, s), SIGHT_AND_HIT,
               {-60, 60, 0, 45, -50, 50});
}

// A control tower 62 ft high with its glass cab; units of half a foot.
SynthModel tower() {
  Shape s;
  s.box(-16, 16, 0, 100, -16, 16, 14, 10);
  s.lod.prims.erase(s.lod.prims.begin());  // the shaft's top lies inside the cab
  s.box(-24, 24, 100, 124, -24, 24, 8, 6, true);
  s.lod.prims[s.lod.prims.size() - 6].colour = shade(0, 12);  // the cab's roof
  return solid(type_model("tower", SYNTH_DESC_TOWER, 0, 96, PRIORITY_STANDING, 0, s), SIGHT_AND_HIT,
               {-12, 12, 0, 62, -12, 12});
}

// A house 30 x 24 ft with a red roof, its ridge along z; units of half a foot.
SynthModel house() {
  Shape s;
  const int front = s.gable_z(24, 24, 40, -30, 30, shade(14, 11), shade(14, 12), shade(11, 7));
  s.mark(front, {s.vert(-4, 0, 30), s.vert(4, 0, 30), s.vert(4, 16, 30), s.vert(-4, 16, 30)}, shade(11, 3));
  return solid(type_model("house", SYNTH_DESC_HOUSE, 0, 48, PRIORITY_STANDING, 0, s), SIGHT_AND_HIT,
               {-12, 12, 0, 20, -15, 15});
}

// A lorry 22 ft long: the cab at +z, the load behind it, split by the load's
// front wall so that either is drawn first; units of half a foot.
SynthModel truck() {
  Shape s;
  s.box(-8, 8, 2, 16, 13, 22, 1, 9);
  const int cargo = s.box(-8, 8, 2, 18, -22, 10, 2, 5);
  SynthNode root, cab, load;
  root.leaf = false;
  root.plane = cargo + 4;  // the load's front wall, facing +z
  root.first = 1;
  root.second = 2;
  for (int k = 0; k < cargo; k++) cab.faces.push_back(k);
  for (int k = cargo; k < int(s.lod.prims.size()); k++) load.faces.push_back(k);
  s.lod.nodes = {root, cab, load};
  return solid(type_model("truck", SYNTH_DESC_TRUCK, 0, 40, PRIORITY_STANDING, 0, s), HIT, {-4, 4, 1, 9, -11, 11});
}

// A tank 22 ft long, hull, turret and gun; units of half a foot, resting 1 ft
// up.
SynthModel tank() {
  Shape s;
  s.box(-11, 11, -2, 8, -22, 22, 2, 4);
  s.box(-7, 7, 8, 14, -8, 6, 2, 6);
  s.line(s.vert(0, 11, 6), s.vert(0, 11, 34), 8);
  return solid(type_model("tank", SYNTH_DESC_TANK, 0, 40, PRIORITY_STANDING, 0x0100, s), HIT,
               {-6, 6, -1, 7, -11, 17});
}

// A launcher on its pad with two missiles; units of half a foot.
SynthModel sam_site() {
  Shape s;
  s.box(-16, 16, -1, 3, -16, 16, 0, 7);
  s.box(-4, 4, 3, 9, -4, 4, 3, 4);
  for (int side : {-1, 1}) s.line(s.vert(3 * side, 9, -8), s.vert(3 * side, 20, 14), 15);
  return solid(type_model("sam site", SYNTH_DESC_SAM, 0, 48, PRIORITY_STANDING, 0x0080, s), HIT,
               {-8, 8, 0, 10, -8, 8});
}

// A road bridge 400 ft long on three pillars; units of 2 ft. The deck's
// underside decides whether the pillars or the deck come first.
SynthModel bridge() {
  Shape s;
  for (int z : {-60, 0, 60}) s.box(-4, 4, -2, 8, z - 3, z + 3, 0, 5);
  const int pillars = int(s.lod.prims.size());
  s.box(-10, 10, 8, 11, -100, 100, 0, 8, true);
  for (int x : {-10, 10}) s.line(s.vert(x, 13, -100), s.vert(x, 13, 100), shade(0, 12));
  SynthNode root, under, deck;
  root.leaf = false;
  root.plane = pillars + 1;  // the underside, facing down
  root.first = 1;
  root.second = 2;
  for (int k = 0; k < pillars; k++) under.faces.push_back(k);
  for (int k = pillars; k < int(s.lod.prims.size()); k++) deck.faces.push_back(k);
  s.lod.nodes = {root, under, deck};
  return solid(type_model("bridge", SYNTH_DESC_BRIDGE, 2, 96, PRIORITY_STANDING, 0x0400, s), SIGHT_AND_HIT,
               {-20, 20, -4, 26, -200, 200});
}

// A fir 25 ft high; units of half a foot.
SynthModel tree() {
  Shape s;
  const int apex = s.vert(0, 50, 0);
  int base[4];
  const int corners[4][2] = {{-12, -12}, {12, -12}, {12, 12}, {-12, 12}};
  for (int k = 0; k < 4; k++) base[k] = s.vert(corners[k][0], 8, corners[k][1]);
  for (int k = 0; k < 4; k++) {
    const int j = (k + 1) % 4;
    s.face({apex, base[k], base[j]}, shade(3, 4 + k % 2 * 2), corners[k][0] + corners[j][0], 8,
           corners[k][1] + corners[j][1]);
  }
  s.face({base[0], base[1], base[2], base[3]}, shade(3, 2), 0, -1, 0);
  s.line(s.vert(0, 0, 0), s.vert(0, 8, 0), shade(11, 3));
  return solid(type_model("tree", SYNTH_DESC_TREE, 0, 40, PRIORITY_STANDING, 0, s), SIGHT_AND_HIT,
               {-6, 6, 0, 25, -6, 6});
}

// A transport aircraft 100 ft long, 110 ft span; units of 1 ft.
SynthModel transport() {
  Shape s;
  for (int side : {-1, 1}) {
    s.face({s.vert(6 * side, 0, 12), s.vert(55 * side, 0, 4), s.vert(55 * side, 0, -6), s.vert(6 * side, 0, -10)},
           shade(14, 7), 0, 1, 0, SYNTH_FACE_ALWAYS);
    s.face({s.vert(0, 4, -34), s.vert(18 * side, 4, -40), s.vert(18 * side, 4, -45), s.vert(0, 4, -45)}, shade(14, 7),
           0, 1, 0, SYNTH_FACE_ALWAYS);
  }
  const int nose = s.vert(0, 0, 50);
  int front[4], rear[4];
  const int ring[4][2] = {{0, 8}, {8, 0}, {0, -8}, {-8, 0}};
  for (int k = 0; k < 4; k++) {
    front[k] = s.vert(ring[k][0], ring[k][1], 35);
    rear[k] = s.vert(ring[k][0] / 2, ring[k][1] / 2, -45);
  }
  for (int k = 0; k < 4; k++) {
    const int j = (k + 1) % 4;
    const int nx = ring[k][0] + ring[j][0], ny = ring[k][1] + ring[j][1];
    const uint8_t c = ny > 0 ? shade(14, 10) : shade(14, 8);
    s.face({nose, front[k], front[j]}, c, nx, ny, 8);
    s.face({front[k], front[j], rear[j], rear[k]}, c, nx, ny, 0);
  }
  s.face({rear[0], rear[1], rear[2], rear[3]}, shade(14, 4), 0, 0, -1);
  s.face({s.vert(0, 6, -30), s.vert(0, 26, -42), s.vert(0, 26, -48), s.vert(0, 4, -45)}, shade(14, 9), 1, 0, 0,
         SYNTH_FACE_ALWAYS);
  return solid(type_model("transport", SYNTH_DESC_TRANSPORT, 1, 96, PRIORITY_STANDING, 0x0200, s), HIT,
               {-55, 55, -8, 26, -45, 50});
}

// The ground tile that follows the camera on a 1024 ft grid: 912 ft square
// of patches of green and olive, mid-tones like the runway's for the HUD's
// dark red by day and pale yellow otherwise; units of half a foot, drawn
// whatever the side it is seen from.
SynthModel ground_tile() {
  Shape s;
  constexpr int HALF = 304;
  for (int row = -1; row <= 1; row++)
    for (int col = -1; col <= 1; col++) {
      const int x = col * 2 * HALF, z = row * 2 * HALF;
      s.flat(x - HALF, x + HALF, z - HALF, z + HALF, 0, (row + col) & 1 ? shade(2, 8) : shade(4, 9),
             SYNTH_FACE_ALWAYS);
    }
  SynthModel m = type_model("ground", SYNTH_DESC_GROUND_TILE, 0, 9, PRIORITY_GROUND, 0, s);
  m.flag_template = 0x0004;  // a ground object, not static: it moves with the camera
  return m;
}

// A two-storey house 30 x 24 ft with a grey roof, its ridge along z; units of
// half a foot.
SynthModel house2() {
  Shape s;
  const int front = s.gable_z(24, 44, 60, -30, 30, shade(12, 11), shade(12, 12), shade(0, 6));
  s.mark(front, {s.vert(-4, 0, 30), s.vert(4, 0, 30), s.vert(4, 16, 30), s.vert(-4, 16, 30)}, shade(11, 3));
  s.mark(front, {s.vert(-12, 26, 30), s.vert(-4, 26, 30), s.vert(-4, 36, 30), s.vert(-12, 36, 30)}, shade(8, 4));
  return solid(type_model("house2", SYNTH_DESC_HOUSE2, 0, 48, PRIORITY_STANDING, 0, s), SIGHT_AND_HIT,
               {-12, 12, 0, 30, -15, 15});
}

// The blackened shell of a concrete bunker, 40 x 30 ft and 8 ft high; units
// of half a foot.
SynthModel bunker_wreck() {
  Shape s;
  s.box(-40, 40, 0, 16, -30, 30, 0, 4);
  s.box(-12, 12, 16, 20, -8, 8, 0, 1);
  return solid(type_model("bunkerd", SYNTH_DESC_BUNKER_WRECK, 0, 48, PRIORITY_STANDING, 0, s), HIT,
               {-20, 20, 0, 10, -15, 15});
}

// The airfield at an air base's point: the concrete apron west of the
// runway, where the hangars, the tower and the trucks stand, in slabs of
// 180 ft, with the yellow line that leads to the runway; units of half a
// foot. It keeps the runway type's radius (the home zone), box and classes
// (collision_tables.cpp), so the apron stays inside that radius.
SynthModel airfield() {
  Shape s;
  constexpr int X0 = -400, X1 = SYNTH_RUNWAY_X_MIN_FT, Z0 = -1020, Z1 = -480, SLAB = 180;
  for (int x = X0; x < X1; x += SLAB)
    for (int z = Z0; z < Z1; z += SLAB)
      s.flat(2 * x, 2 * std::min(x + SLAB, X1), 2 * z, 2 * std::min(z + SLAB, Z1), 0,
             shade(0, ((x - X0) / SLAB + (z - Z0) / SLAB) % 2 ? 12 : 13), SYNTH_FACE_ALWAYS);
  s.flat(2 * (X0 + 20), 2 * X1, 2 * (Z1 - 30) - 2, 2 * (Z1 - 30) + 2, 0, shade(2, 13), SYNTH_FACE_ALWAYS);
  SynthModel m = type_model("airfield", SYNTH_DESC_AIRFIELD, 0, 128, PRIORITY_APRON, 0, s);
  m.radius = SYNTH_HOME_RADIUS;
  m.flag_template = SYNTH_RUNWAY_TEMPLATE;
  m.has_box = true;
  const int32_t box[6] = {SYNTH_RUNWAY_X_MIN_FT,
                          SYNTH_RUNWAY_X_MAX_FT,
                          -SYNTH_RUNWAY_DEPTH / 256,
                          0,
                          -SYNTH_RUNWAY_HALF_LENGTH / 256,
                          SYNTH_RUNWAY_HALF_LENGTH / 256};
  std::copy(box, box + 6, m.box_ft);
  return m;
}

// The night over the camera, which the world store shows at dawn and at
// night at full detail and moves with the camera: a cube 2000 ft across
// around the eye whose faces, drawn after everything else, lay a dark blue
// veil over the view, and a few stars high in the sky, drawn over the veil;
// units of half a foot. Above the eye's level the veil is thin, so that the
// sky keeps the time of day's own colour (a black night, a dim dawn); below
// it the veil is dense and leaves only a few pixels of the ground, the
// runways and the buildings, which keep their daylight colours.
SynthModel night() {
  Shape s;
  constexpr int H = 2000, E = 2100;  // the faces reach past the edges: no seam
  constexpr int SEAM = 8;            // the two halves overlap at the horizon: no gap
  // The square at p[axis] = side * H, its other two coordinates over -E .. E,
  // y cut to y0 .. y1.
  auto face = [&](int axis, int side, int y0, int y1, uint8_t key) {
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    auto lo = [&](int k) { return k == 1 ? y0 : -E; };
    auto hi = [&](int k) { return k == 1 ? y1 : E; };
    auto corner = [&](int u, int v) {
      int p[3];
      p[axis] = side * H;
      p[a] = u;
      p[b] = v;
      return s.vert(p[0], p[1], p[2]);
    };
    SynthPrim f = polygon({corner(lo(a), lo(b)), corner(hi(a), lo(b)), corner(hi(a), hi(b)), corner(lo(a), hi(b))},
                          SYNTH_NIGHT_COLOUR, SYNTH_FACE_ALWAYS);
    f.key = key;
    s.lod.prims.push_back(f);
  };
  face(1, 1, 0, 0, SYNTH_NIGHT_SKY_KEY);
  face(1, -1, 0, 0, SYNTH_NIGHT_GROUND_KEY);
  for (int axis : {0, 2})
    for (int side : {-1, 1}) {
      face(axis, side, -SEAM, E, SYNTH_NIGHT_SKY_KEY);
      face(axis, side, -E, SEAM, SYNTH_NIGHT_GROUND_KEY);
    }
  // Stars 20 to 80 degrees above the horizon, all round.
  const int stars[][3] = {{700, 900, 1300},    {-1100, 1200, 600},  {300, 1600, -700},  {-400, 1000, -1400},
                          {1500, 1100, -300},  {-1500, 800, -700},  {100, 1800, 400},   {900, 1300, -1000},
                          {-800, 1500, 900},   {1200, 700, 1100},   {-200, 900, 1600},  {-1300, 1400, -200},
                          {600, 1900, 200},    {1600, 1000, 500},   {-900, 700, -1300}, {200, 1200, -1500}};
  for (size_t k = 0; k < sizeof stars / sizeof stars[0]; k++) {
    SynthPrim star;
    star.kind = SYNTH_PRIM_POINT;
    star.colour = k % 3 ? 7 : 15;
    star.verts = {s.vert(stars[k][0], stars[k][1], stars[k][2])};
    s.lod.prims.push_back(star);
  }
  SynthModel m = type_model("night", SYNTH_DESC_NIGHT, 0, 1, PRIORITY_LAST, 0, s);
  m.size_class = 20;  // never culled by the view's bounds
  return m;
}

}  // namespace

std::vector<SynthModel> synth_models() { return {cube(), prims(), bsppair(), pad()}; }

std::vector<SynthModel> synth_type_models() {
  return {zr44(),  zr44_shadow(), runway(), hangar(), tank(),        sam_site(), bridge(),       tree(),   transport(),
          tower(), house(),       truck(),  field(),  ground_tile(), house2(),   bunker_wreck(), night(), airfield()};
}

void synth_models_place(SynthExe& exe) {
  uint16_t cursor = 0;
  int index = SYNTH_MODEL_TYPE_INDEX;
  for (const SynthModel& m : synth_models()) {
    synth_model_place(exe, m, SYNTH_MODEL_PARAGRAPH, &cursor);
    synth_exe_type(exe, index++, m.desc);
  }
  // The default types keep their type list entries (exe_builder.cpp); the
  // scenery types follow the transport's.
  index = SYNTH_SCENERY_TYPE_INDEX;
  for (const SynthModel& m : synth_type_models()) {
    synth_model_place(exe, m, SYNTH_MODEL_PARAGRAPH, &cursor);
    if (m.desc >= SYNTH_DESC_TOWER || m.desc == SYNTH_DESC_GROUND_TILE || m.desc == SYNTH_DESC_NIGHT)
      synth_exe_type(exe, index++, m.desc);
  }
  // The weapons' pooled effects; the smoke's and the flare's data lie in the
  // data segment at fixed offsets.
  index = SYNTH_WEAPON_TYPE_INDEX;
  for (const SynthModel& m : synth_weapon_models()) {
    uint16_t unused = 0;
    if (m.lod_at[1] >= 0) {
      synth_model_place(exe, m, 0, &unused);
    } else {
      synth_model_place(exe, m, SYNTH_MODEL_PARAGRAPH, &cursor);
    }
    synth_exe_type(exe, index++, m.desc);
  }
  index = SYNTH_CUSTOM_TYPE_INDEX;
  for (const SynthModel& m : synth_custom_models()) {
    synth_model_place(exe, m, SYNTH_MODEL_PARAGRAPH, &cursor);
    synth_exe_type(exe, index++, m.desc);
  }
  // The 1990 game starts at full detail.
  synth_exe_ds_u8(exe, DS_DETAIL_FACTOR, 255);
}

std::vector<SynthArchiveEntry> synth_model_pnt_entries() {
  std::vector<SynthArchiveEntry> entries;
  bool packed = false;
  std::vector<SynthModel> all = synth_models();
  for (SynthModel& m : synth_type_models()) all.push_back(std::move(m));
  for (SynthModel& m : synth_weapon_models()) all.push_back(std::move(m));
  for (SynthModel& m : synth_custom_models()) all.push_back(std::move(m));
  for (const SynthModel& m : all) {
    entries.push_back({m.name + ".pnt", synth_model_pnt(m), packed});
    packed = !packed;
  }
  return entries;
}

bool synth_models_write_archive(const std::string& dir) {
  const std::string path = dir + "/ZR44.7";
  if (!synth_write_file(path, synth_archive_build(synth_model_pnt_entries()))) {
    std::fprintf(stderr, "zr44-synth: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

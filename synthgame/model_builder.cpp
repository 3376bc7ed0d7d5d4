#include "synthgame/model_builder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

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
  const uint16_t name_at = *cursor;
  synth_exe_bytes(exe, base + name_at, m.name.c_str(), m.name.size() + 1);
  *cursor = uint16_t((name_at + m.name.size() + 2) & ~size_t(1));
  uint16_t pointer[2] = {0, 0};
  for (int i = 0; i < 2; i++) {
    if (!m.lod[i]) continue;
    pointer[i] = *cursor;
    *cursor = uint16_t(*cursor + write_lod(exe, base, *cursor, *m.lod[i]));
  }

  // Sizes: the bound in feet / 2^scale, the radius in 1/256 ft.
  const double extent = model_extent(m);
  const int16_t bound = int16_t(std::ceil(extent / 2) + 1);
  const uint32_t radius = uint32_t(std::ceil(extent * std::ldexp(1.0, m.scale_shift - 1) * 256));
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
  for (int a = 0; a < 3; a++) {
    put32(exe, SYNTH_EXE_DS + uint16_t(d + DESC_BOX + 8 * a), uint32_t(-int32_t(radius)));
    put32(exe, SYNTH_EXE_DS + uint16_t(d + DESC_BOX + 8 * a + 4), radius);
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

}  // namespace

std::vector<SynthModel> synth_models() { return {cube(), prims(), bsppair(), pad()}; }

void synth_models_place(SynthExe& exe) {
  uint16_t cursor = 0;
  int index = SYNTH_MODEL_TYPE_INDEX;
  for (const SynthModel& m : synth_models()) {
    synth_model_place(exe, m, SYNTH_MODEL_PARAGRAPH, &cursor);
    synth_exe_type(exe, index++, m.desc);
  }
  // The 1990 game starts at full detail.
  synth_exe_ds_u8(exe, DS_DETAIL_FACTOR, 255);
}

std::vector<SynthArchiveEntry> synth_model_pnt_entries() {
  std::vector<SynthArchiveEntry> entries;
  bool packed = false;
  for (const SynthModel& m : synth_models()) {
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

/*
 * Builds and caches a Model for each type in the game image's type list, found through a
 * desc-to-position map that is rebuilt whenever exe_image changes. model_get refreshes that map,
 * then returns the cached slot or calls build, which loads the type's .pnt file. For each of the
 * two LODs, build joins the file's vertex and parent tables with the primitive records read from
 * the image, and recodes each vertex delta into signed digits. The image offset of every built
 * primitive's colour byte goes into a multimap, so model_patch_ds_byte can write the image and the
 * cached colour together. model_anim_frame and model_state_colours drive those writes each frame,
 * and model_cache_free drops every Model and forces the map to be rebuilt.
 */
#include "render/model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/archive.h"
#include "core/bytes.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/render.h"
#include "render/world.h"

namespace {

// A slot is empty (null), holds a built Model, or one that failed (built 0).
std::unique_ptr<Model> g_slots[MODEL_SLOTS];

// Type list position of every desc, rebuilt when another image is installed.
int8_t g_slot_of[65536];
// These two values identify the image the map was built from; a changed pointer or size makes
// slot_map_refresh rebuild it.
const uint8_t* g_slot_image = nullptr;
uint64_t g_slot_size = 0;
bool g_slot_ready = false;

// Where the colour byte (+3) of each built primitive lies, for the patches.
struct ColourUse {
  // Points into a Model owned by g_slots, so drop_models clears these entries whenever it resets
  // the slots.
  ModelLod* lod;
  int prim;
};
// Keyed by the image offset of the colour byte; a multimap because several built LODs may use the
// same offset.
std::unordered_multimap<uint32_t, ColourUse> g_colour_uses;

// model_anim_frame's counters.
int g_blink = 0;
int g_chase = 0;
int g_rotor = 0;

void drop_models() {
  for (auto& s : g_slots) s.reset();
  g_colour_uses.clear();
}

void slot_map_refresh() {
  if (g_slot_ready && g_slot_image == exe_image.data && g_slot_size == exe_image.size) return;
  // Models of another image hold offsets into it: they go with it.
  drop_models();
  std::fill(std::begin(g_slot_of), std::end(g_slot_of), int8_t(-1));
  // The loop runs downward, so a desc listed twice keeps its lower position: at positions 7 and 3,
  // 7 is written first and 3 then overwrites it.
  for (int k = MODEL_SLOTS - 1; k >= 0; k--) {
    const uint16_t desc = exe_word(EXE_TYPE_LIST + 2 * uint32_t(k));
    g_slot_of[desc] = int8_t(k);  // the first listed position wins
  }
  g_slot_image = exe_image.data;
  g_slot_size = exe_image.size;
  g_slot_ready = true;
}

// Size of the primitive record at an image offset, by its kind.
uint32_t prim_size(uint32_t at) {
  switch (exe_byte(at) & 7) {
    // A polygon's record is 7 bytes plus the count byte at +6; kinds other than polygon, line and
    // point take 8 bytes.
    case MODEL_POLYGON: return 7 + uint32_t(exe_byte(at + 6));
    case MODEL_LINE: return 7;
    case MODEL_POINT: return 6;
    default: return 8;
  }
}

// Returns the index of the highest set bit of the largest absolute coordinate, capped at 14, or -1
// when every coordinate is zero. For a largest value of 300, 300 >> 8 is 1 and 300 >> 9 is 0, so w
// is 8.
int step_width_of(const std::vector<ModelVertex>& v, int count) {
  int32_t most = 0;
  for (int j = 0; j < count; j++) {
    most = std::max({most, std::abs(int32_t(v[size_t(j)].x)), std::abs(int32_t(v[size_t(j)].y)),
                     std::abs(int32_t(v[size_t(j)].z))});
  }
  if (most == 0) return -1;
  int w = 0;
  while (w < 14 && (most >> (w + 1)) != 0) w++;
  return w;
}

// One level of detail; false leaves it absent.
bool build_lod(Model* m, int i, const Bytes& pnt) {
  ModelLod& lod = m->lod[i];
  const uint16_t desc = m->desc;
  const uint16_t paragraph = exe_ds_word(desc + 34u);
  const uint16_t pointer = exe_ds_word(desc + 18u + 2u * uint32_t(i));
  const uint16_t vert_off = rd_u16le(&pnt[2 + 2 * size_t(i)]);
  // The LOD is absent when the .pnt has no vertex table for it or the desc gives neither a
  // paragraph nor a pointer.
  if (vert_off == 0 || (paragraph == 0 && pointer == 0)) return false;
  const uint16_t parent_off = rd_u16le(&pnt[6 + 2 * size_t(i)]);
  const uint16_t colour_off = rd_u16le(&pnt[10 + 2 * size_t(i)]);

  // A nonzero paragraph counts in 16-byte units (0x1234 gives 0x12340); otherwise references count
  // from EXE_DS_BASE.
  lod.base = int32_t(paragraph ? uint32_t(paragraph) * 16 : EXE_DS_BASE);
  lod.data_start = lod.base + pointer;
  const uint32_t ds = uint32_t(lod.data_start);
  lod.prim_count = exe_byte(ds);
  const int image_verts = exe_byte(ds + 1);
  lod.bsp_root = int16_t(exe_word(ds + 10));
  lod.header12 = exe_byte(ds + 12);
  lod.flags = exe_byte(ds + 13);

  // The vertex table runs up to the parent table at 6 bytes per vertex: vert_off 20 and parent_off
  // 80 give 10 vertices.
  const int n = (int(parent_off) - int(vert_off)) / 6;
  if (n <= 0) {
    std::fprintf(stderr, "model %s/%d: PNT gives no vertices\n", m->name, i);
    return false;
  }
  if (n != image_verts)
    std::fprintf(stderr, "model %s/%d: PNT has %d verts, EXE %d\n", m->name, i, n, image_verts);
  // When the .pnt and the image disagree, only the smaller count is used.
  const int count = std::min(n, image_verts);
  // Both tables must lie inside the file for the vertices used.
  if (size_t(parent_off) + size_t(count) > pnt.size()) {
    std::fprintf(stderr, "model %s/%d: PNT tables lie outside the file\n", m->name, i);
    return false;
  }
  lod.vert_count = count;
  // Both vectors keep at least one element, so index 0 is valid even when count is 0; parent 255
  // marks a vertex with no parent.
  lod.verts.assign(size_t(std::max(count, 1)), ModelVertex{0, 0, 0});
  lod.parents.assign(size_t(std::max(count, 1)), 255);
  for (int j = 0; j < count; j++) {
    const uint8_t* p = &pnt[size_t(vert_off) + 6 * size_t(j)];
    lod.verts[size_t(j)] = {rd_i16le(p), rd_i16le(p + 2), rd_i16le(p + 4)};
    lod.parents[size_t(j)] = pnt[size_t(parent_off) + size_t(j)];
  }

  const int prims = std::min(lod.prim_count, MODEL_MAX_PRIMS);
  // Primitive records follow the 14-byte header back to back, so prim_offsets strictly increase,
  // as model_face_index's binary search needs.
  uint32_t at = ds + 14;
  for (int k = 0; k < prims; k++) {
    lod.prim_offsets[k] = int32_t(at);
    uint8_t colour = exe_byte(at + 3);
    // The .pnt colour table overrides the image's byte, except for markers and entries past the
    // end of the file.
    if (colour_off != 0 && (exe_byte(at) & 7) != MODEL_MARKER && size_t(colour_off) + size_t(k) < pnt.size())
      colour = pnt[size_t(colour_off) + size_t(k)];
    lod.prim_colours[k] = colour;
    at += prim_size(at);
  }
  // This runs as a second pass because model_face_index searches prim_offsets, which must be
  // complete first.
  for (int k = 0; k < prims; k++)
    lod.plane_refs[k] = int16_t(model_face_index(&lod, exe_word(uint32_t(lod.prim_offsets[k]) + 1)));

  // Bit 3 of the file's first word is used for LOD 0, and bit 11 for LOD 1.
  lod.step_precise = uint8_t((rd_u16le(&pnt[0]) >> (3 + 8 * i)) & 1);
  lod.step_width = step_width_of(lod.verts, count);
  if (count > 0 && lod.step_width >= 0) {
    lod.digits.assign(size_t(count) * MODEL_DIGITS, 0);
    for (int j = 0; j < count; j++) {
      const ModelVertex& v = lod.verts[size_t(j)];
      // Relative to the parent only when it comes earlier: the decoders
      // build vertices in order and take anything else from the origin.
      const int parent = lod.parents[size_t(j)];
      // A parent of 255, or any parent at or after j, makes the delta absolute.
      const bool relative = parent < j;
      const ModelVertex& p = lod.verts[size_t(relative ? parent : 0)];
      const int32_t d[3] = {v.x - (relative ? p.x : 0), v.y - (relative ? p.y : 0), v.z - (relative ? p.z : 0)};
      int8_t* out = &lod.digits[size_t(j) * MODEL_DIGITS];
      for (int a = 0; a < 3; a++) model_digits(d[a], lod.step_width, out + 16 * a);
    }
  }
  lod.present = 1;
  return true;
}

void register_colours(ModelLod* lod) {
  const int prims = std::min(lod->prim_count, MODEL_MAX_PRIMS);
  for (int k = 0; k < prims; k++)
    g_colour_uses.emplace(uint32_t(lod->prim_offsets[k]) + 3, ColourUse{lod, k});
}

Model* build(int slot, uint16_t desc) {
  // The slot is filled before any check, so a failed build leaves a Model with built 0 there, and
  // model_get never retries it.
  g_slots[slot] = std::make_unique<Model>();
  Model* m = g_slots[slot].get();
  m->desc = desc;
  m->priority = exe_ds_byte(desc);
  m->scale_shift = int8_t(exe_ds_byte(desc + 12u));
  exe_object_type_name(desc, m->name);

  char file[24];
  std::snprintf(file, sizeof file, "%s.pnt", m->name);
  std::optional<Bytes> pnt = archive_load(file);
  // Files of 17 bytes or fewer are treated as missing.
  if (!pnt || pnt->size() <= 17) {
    std::fprintf(stderr, "model %s: no PNT\n", file);
    return nullptr;
  }
  bool any = false;
  for (int i = 0; i < 2; i++) {
    if (build_lod(m, i, *pnt)) {
      any = true;
    } else {
      // A failed LOD is reset so that no partial tables and no present flag remain.
      m->lod[i] = ModelLod{};
    }
  }
  if (!any) return nullptr;
  // Colours are registered only for present LODs, after both LODs are settled.
  for (ModelLod& lod : m->lod)
    if (lod.present) register_colours(&lod);
  m->built = 1;
  return m;
}

}  // namespace

Model* model_get(uint16_t desc) {
  if (desc == 0) return nullptr;  // an unlisted slot or an unfinished group
  slot_map_refresh();
  const int slot = g_slot_of[desc];
  if (slot < 0) return nullptr;
  // A cached failure returns null without rebuilding.
  if (g_slots[slot]) return g_slots[slot]->built ? g_slots[slot].get() : nullptr;
  return build(slot, desc);
}

int model_face_index(const ModelLod* lod, uint16_t reference) {
  const int prims = std::min(lod->prim_count, MODEL_MAX_PRIMS);
  if (prims <= 0) return -1;
  // Offsets are stored absolute, so the reference is rebased before the search; a reference that
  // does not fall exactly on a record start gives -1.
  const int32_t want = lod->base + int32_t(reference);
  const int32_t* first = lod->prim_offsets;
  const int32_t* last = lod->prim_offsets + prims;
  const int32_t* it = std::lower_bound(first, last, want);
  return it != last && *it == want ? int(it - first) : -1;
}

void model_cache_free() {
  drop_models();
  // Clearing the flag forces the map to be rebuilt on the next model_get, even when the image is
  // unchanged.
  g_slot_ready = false;
}

void model_digits(int32_t delta, int w, int8_t out[16]) {
  std::fill(out, out + 16, int8_t(0));
  if (w < 0) return;
  const int s = delta < 0 ? -1 : 1;
  const uint32_t mag = delta < 0 ? uint32_t(-int64_t(delta)) : uint32_t(delta);
  for (int k = 0; k <= w; k++)
    if (mag & (1u << k)) out[k] = int8_t(s);
  // Bit w+1 is folded into out[w] as 2, because 2 * 2^w equals 2^(w+1); higher bits are dropped.
  // For example, 14 at w 4 gives digits 0,1,1,1,0, and the run of three becomes 0,-1,0,0,1, that
  // is -2 + 16. For 15 at w 3, the run reaching the top becomes -1,0,0,2, that is -1 + 16.
  if (mag & (1u << (w + 1))) out[w] = int8_t(out[w] + 2 * s);
  // Runs of one sign become a digit at each end: three or more digits below
  // the top, four or more when the run reaches it.
  int a = 0;
  while (a <= w) {
    if (out[a] == 0) {
      a++;
      continue;
    }
    const int sign = out[a] < 0 ? -1 : 1;
    int b = a + 1;
    while (b <= w && out[b] != 0 && (out[b] < 0 ? -1 : 1) == sign) b++;
    bool rewrite = false;
    int top = b;
    if (b <= w) {
      rewrite = b - a >= 3;
    } else {
      rewrite = w + 1 - a >= 4;
      top = w;
    }
    if (!rewrite) {
      a++;
      continue;
    }
    out[a] = int8_t(out[a] - 2 * sign);
    for (int k = a + 1; k < top; k++) out[k] = 0;
    out[top] = int8_t(out[top] + sign);
  }
}

uint32_t model_node_at(const ModelLod* lod, uint16_t node) { return uint32_t(lod->base) + node; }

void model_patch_ds_byte(uint32_t ds_offset, uint8_t value) {
  // Only the low 16 bits of the offset count; a write past the end of the image is dropped, and no
  // cached colour changes.
  const uint64_t at = uint64_t(EXE_DS_BASE) + (ds_offset & 0xFFFF);
  if (at >= exe_image.size) return;
  exe_image.data[at] = value;
  // The keys are prim_offsets + 3, so only a write to a primitive's colour byte reaches the cached
  // colours.
  auto range = g_colour_uses.equal_range(uint32_t(at));
  for (auto it = range.first; it != range.second; ++it) it->second.lod->prim_colours[it->second.prim] = value;
}

namespace {

void patch_all(const uint16_t* offsets, int n, uint8_t value) {
  for (int k = 0; k < n; k++) model_patch_ds_byte(offsets[k], value);
}

}  // namespace

void model_anim_frame(uint32_t clock, int detail) {
  // Switched faces: 8 hides a face, 0 shows it whatever its plane.
  static const uint16_t SWITCHED[] = {33609, 33588, 33578, 33568, 33558, 33548};
  // All six switched faces are hidden first, then the phase shows some of them.
  patch_all(SWITCHED, 6, 8);
  // For clock 2112, t is 33, phase is 2, e is 0 and f is 1, so the faces at 33588 and 33609 are
  // shown.
  const uint32_t t = clock / 64;
  const int phase = int((t >> 4) & 3);
  const bool e = (t >> 3) & 1;
  const bool f = t & 1;
  if (phase == 2) {
    model_patch_ds_byte(33588, 0);
    if (e) {
      model_patch_ds_byte(f ? 33578 : 33568, 0);
    } else {
      model_patch_ds_byte(33609, 0);
    }
  } else if (phase == 0) {
    model_patch_ds_byte(33609, 0);
    if (e) {
      model_patch_ds_byte(f ? 33548 : 33558, 0);
    } else {
      model_patch_ds_byte(33588, 0);
    }
  } else if (e) {
    model_patch_ds_byte(f ? 33578 : 33568, 0);
    model_patch_ds_byte(f ? 33548 : 33558, 0);
  } else {
    model_patch_ds_byte(33609, 0);
    model_patch_ds_byte(33588, 0);
  }

  // The blinker toggles on each call, and the chase steps 0, 1, 2 and around.
  g_blink = g_blink == 0 ? 1 : 0;
  g_chase = (g_chase + 1) % 3;

  // The rotor advances 120 per call only at detail 2 and is written low byte first; any other
  // detail resets it to 0.
  g_rotor = detail == 2 ? angle_norm(g_rotor + 120) : 0;
  model_patch_ds_byte(37618, uint8_t(g_rotor));
  model_patch_ds_byte(37619, uint8_t(uint32_t(g_rotor) >> 8));

  static const uint16_t CHASE[3][6] = {{27725, 27687, 30624, 30662, 18129, 16326},
                                       {27733, 27695, 30616, 30654, 18119, 16336},
                                       {27741, 27703, 30608, 30646, 18109, 16353}};
  // Every chase byte is set to 1, then the current row is set to 3.
  for (const auto& row : CHASE) patch_all(row, 6, 1);
  patch_all(CHASE[g_chase], 6, 3);

  static const uint16_t BLINK_A[] = {24993, 17875, 16506};
  static const uint16_t BLINK_B[] = {24987, 17869, 16500};
  patch_all(BLINK_A, 3, g_blink ? 1 : 3);
  patch_all(BLINK_B, 3, g_blink ? 3 : 1);
}

void model_state_colours(const RenderRecord* record) {
  const ModelLod* lod = record->lod;
  if (!lod || !record->object) return;
  const uint32_t ds = uint32_t(lod->data_start);
  // Only LOD headers with these two bytes at +4 and +5 get state colours.
  if (exe_byte(ds + 4) != 191 || exe_byte(ds + 5) != 40) return;
  WorldObject* obj = record->object;
  const int state = render_hooks.object_state ? render_hooks.object_state(obj, 24) : 0;
  // Compared only after checking ds >= EXE_DS_BASE, because this unsigned difference would
  // otherwise wrap.
  const uint32_t here = ds - EXE_DS_BASE;
  switch (exe_word(ds + 2)) {
    case 624: {
      static const uint16_t BYTES[] = {31988, 31280, 31923, 31912};
      patch_all(BYTES, 4, state == 6992 ? 3 : 1);
      break;
    }
    case 678: {
      static const uint16_t BYTES[] = {19672, 19278};
      patch_all(BYTES, 2, state == 6606 ? 3 : 1);
      break;
    }
    case 728:
      if (ds >= EXE_DS_BASE && here == 26226) {
        const bool lit_field = render_hooks.object_state ? (render_hooks.object_state(obj, 36) & 0xFF) != 7 : true;
        // With no hook the field counts as lit, so only the object's height decides the colour.
        model_patch_ds_byte(27527, obj->y < 25600 && lit_field ? 3 : 1);
      }
      break;
    case 754:
      if (ds >= EXE_DS_BASE && here == 40967) model_patch_ds_byte(42119, (obj->flags & 0x4000) ? 3 : 1);
      break;
    default: break;
  }
}

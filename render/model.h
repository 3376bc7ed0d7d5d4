// Object models: the vertices of a type's .pnt file joined with the primitives,
// colours and BSP tree of its model data in the game image, for both levels of
// detail, built on first use and cached for the run; and the per-frame patches
// the 1990 game makes to its model data (animation and state colours).
#pragma once

#include <cstdint>
#include <vector>

struct RenderRecord;

constexpr int MODEL_SLOTS = 106;      // one per entry of the game image's type list
constexpr int MODEL_MAX_PRIMS = 256;
constexpr int MODEL_DIGITS = 48;      // signed power-of-two digits per vertex, 16 per axis

// Primitive kinds (type byte & 7) and facing rules (type byte & 0x18).
constexpr int MODEL_POLYGON = 0, MODEL_LINE = 1, MODEL_POINT = 2, MODEL_DISC = 3, MODEL_MARKER = 4;
constexpr int MODEL_FACE_ALWAYS = 0x00, MODEL_FACE_NEVER = 0x08, MODEL_FACE_FRONT = 0x10,
              MODEL_FACE_BACK = 0x18;
// LOD flags (header +13).
constexpr uint8_t MODEL_LOD_DISCS_ONLY = 0x01;
constexpr uint8_t MODEL_LOD_DIGITS = 0x02;
constexpr uint8_t MODEL_LOD_BYTE_COORDS = 0x04;

struct ModelVertex {
  int16_t x, y, z;
};

struct ModelLod {
  int32_t present;
  int32_t base;        // image offset all references count from
  int32_t data_start;  // image offset of the LOD header
  int32_t prim_count, vert_count;
  uint8_t flags;
  int16_t bsp_root;
  std::vector<ModelVertex> verts;  // at least one element once built
  std::vector<uint8_t> parents;
  int32_t prim_offsets[MODEL_MAX_PRIMS];  // image offsets, increasing
  uint8_t prim_colours[MODEL_MAX_PRIMS];
  int16_t plane_refs[MODEL_MAX_PRIMS];    // primitive whose plane decides facing, -1 none
  uint8_t header12;
  uint8_t step_precise;
  int32_t step_width;                     // -1..14
  std::vector<int8_t> digits;             // MODEL_DIGITS per vertex
  std::vector<float> float_verts;         // filled by the hi-res renderer
};

struct Model {
  uint16_t desc;
  char name[16];
  uint8_t priority;
  int8_t scale_shift;
  ModelLod lod[2];  // 0 coarse, 1 detailed
  uint8_t built;
};

// The Model of type desc, built on first use; null when desc is not a listed
// type or its Model failed to build (the failure is kept for the run).
Model* model_get(uint16_t desc);
// Index of the primitive at base + reference, -1 when none.
int model_face_index(const ModelLod* lod, uint16_t reference);
// Frees every cached Model and forgets the type list (a new image may follow).
void model_cache_free();

// The signed power-of-two digits of delta at step width w (w >= 0), recoded
// so that long runs of ones cost two additions: out[k] for k = 0..15.
void model_digits(int32_t delta, int w, int8_t out[16]);

// BSP node addressing and the never rule, kept in one place for both
// renderers. A node offset (the root and both children alike) counts from
// the LOD's base, as face references do.
uint32_t model_node_at(const ModelLod* lod, uint16_t node);
// An inner node whose rule is "never" hides its whole subtree; the other
// rules only choose which child is walked first.
inline bool model_node_hides_subtree(uint8_t node_flags) { return (node_flags & 0x18) == MODEL_FACE_NEVER; }

// Writes one byte of the data segment (only where the image holds it). When
// it is the colour byte of a primitive of a built Model, that LOD's colour
// follows the write, so patched light colours show even where the .pnt gave
// the primitive its colour.
void model_patch_ds_byte(uint32_t ds_offset, uint8_t value);

// Per-frame animation of the game's model data: switched faces, chase lights,
// blinkers and the rotor angle.
void model_anim_frame(uint32_t clock, int detail);
// State colours of the four special models, before the record is drawn.
void model_state_colours(const RenderRecord* record);

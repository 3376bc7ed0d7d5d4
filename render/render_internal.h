// The classic renderer's program-wide state, shared by its three sources:
// render.cpp (frame set-up, collection, the frame), render_object.cpp (vertex
// transform, projection, 2D caches) and render_prim.cpp (primitives, BSP walk,
// clipping).
#pragma once

#include <cstdint>

#include "gameimage/exe.h"
#include "render/mat.h"
#include "render/model.h"
#include "render/raster.h"
#include "render/render.h"

struct World;

// A model vertex in camera space (16.16, y scaled by VIEW_Y_SCALE) and its
// screen point once projected.
struct RenderVertex {
  int32_t x, y, z;
  int16_t sx, sy;
};

constexpr int RENDER_CLIP_POINTS = 128;

struct ClipPoint {
  int32_t x, y, z;
  int16_t vertex;    // the model vertex it came from
  uint8_t computed;  // 1 for an intersection point
};

// How a pair of frustum planes is brought to slope 1: shift z right (up) or
// x and y right (down) by count.
struct ClipScale {
  int count;
  bool up;
};

// Bounds on the work malformed model data can cause in one object.
constexpr int RENDER_BSP_MAX_DEPTH = 64;
constexpr int RENDER_BSP_MAX_NODES = 1024;
constexpr int RENDER_BSP_MAX_DRAWS = 1024;

struct RenderState {
  Surface surface;
  int32_t cam_x, cam_y, cam_z;
  int32_t heading, pitch, roll, zoom;
  int16_t centre_x, centre_y;
  Mat3 full, noyaw;  // row 1 scaled by VIEW_Y_SCALE
  Mat3 full_t;       // transpose of full before the scaling
  int32_t side_cos, side_sin, vert_cos, vert_sin;  // Q14
  int32_t bounds[40];  // x min, x max, z min, z max, each for size classes 10..19
  bool all_sky;
  ClipScale clip_w, clip_h;

  RenderRecord records[RENDER_RECORDS];
  RenderRecord* phase[RENDER_RECORDS];
  int phase_n;
  RenderRecord* head;
  int budget, phase_count, used;
  bool exhausted, persistent_phase;
  World* world;
  int32_t objects_drawn, prims_drawn;

  // The object being drawn.
  RenderRecord* current;
  RenderVertex verts[256];
  int32_t basis[80][3];
  uint8_t facing[256];
  bool precise;
  Vertex2DCache* recording;  // the 2D cache that notes the primitives drawn
  int bsp_nodes, bsp_draws;
  bool rdebug, vdump, vdump_done;
};
extern RenderState g_render;

// Bounds-checked image reads for the hot paths.
inline uint8_t rimg8(uint32_t at) { return at < exe_image.size ? exe_image.data[at] : 0; }
inline uint16_t rimg16(uint32_t at) {
  if (uint64_t(at) + 1 < exe_image.size) return uint16_t(exe_image.data[at] | (exe_image.data[at + 1] << 8));
  return uint16_t(rimg8(at) | (rimg8(at + 1) << 8));
}
inline uint8_t rds8(uint32_t ds) { return rimg8(EXE_DS_BASE + (ds & 0xFFFF)); }
inline uint16_t rds16(uint32_t ds) { return rimg16(EXE_DS_BASE + (ds & 0xFFFF)); }
inline uint32_t rds32(uint32_t ds) { return rds16(ds) | (uint32_t(rds16(ds + 2)) << 16); }

// The model tree walk both renderers share: the far side of each splitting
// face first, then the near one; a leaf's faces that FRONT accepts go to DRAW.
// Malformed data cannot make a frame hang: nodes and draws count against the
// tree's budget (both reset for each tree).
template <bool (*FRONT)(uint32_t), void (*DRAW)(int)>
void render_bsp_walk(const ModelLod* lod, uint16_t node, int depth, int& nodes, int& draws) {
  while (depth <= RENDER_BSP_MAX_DEPTH) {
    if (++nodes > RENDER_BSP_MAX_NODES) return;
    const uint32_t at = model_node_at(lod, node);
    const uint8_t flags = rimg8(at);
    if (flags & 1) {
      if (!(flags & 2)) return;
      const int faces = rimg8(at + 1);
      for (int k = 0; k < faces; k++) {
        if (draws >= RENDER_BSP_MAX_DRAWS) return;
        const int i = model_face_index(lod, rimg16(at + 2 + 2 * uint32_t(k)));
        if (i >= 0 && FRONT(uint32_t(lod->prim_offsets[i]))) {
          draws++;
          DRAW(i);
        }
      }
      return;
    }
    if (model_node_hides_subtree(flags)) return;
    depth++;
    const uint16_t first = rimg16(at + 3), second = rimg16(at + 5);
    if (FRONT(at)) {
      render_bsp_walk<FRONT, DRAW>(lod, second, depth, nodes, draws);
      node = first;
    } else {
      render_bsp_walk<FRONT, DRAW>(lod, first, depth, nodes, draws);
      node = second;
    }
  }
}

// Projects a vertex record with the current mode (hi-res while its pass runs).
void render_project_view(RenderVertex* v);
// The plain-mode projection of a 16.16 point, the precise one, and either by flag.
// x and y may exceed 32 bits (a disc's radius point).
void render_project_mode(int64_t x, int64_t y, int32_t z, bool precise, int16_t* sx, int16_t* sy);
int16_t render_div_sat64(int64_t a, int32_t b, int shift);

// Clipping helpers (render_prim.cpp).
int render_clip_plane(int count, int axis, int sign);
void render_clip_edge(const ClipPoint& prev, const ClipPoint& cur, ClipPoint* out, int axis, int sign);
void render_clip_edge_fx(const ClipPoint& prev, const ClipPoint& cur, ClipPoint* out, int axis, int sign);
void render_clip_segment(const ClipPoint& a, const ClipPoint& b, ClipPoint* out, int axis, int sign);
void render_poly_rescale(int count, const ClipScale& scale, bool back);

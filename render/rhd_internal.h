// The hi-res renderer's program-wide state, shared by its two sources:
// rhd.cpp (capture, glide, frame set-up, collection, the frame) and
// rhd_prim.cpp (float vertices, BSP walk, primitives, clipping, spans).
#pragma once

#include <cstdint>
#include <vector>

#include "render/rhd.h"
#include "render/world.h"

struct ModelLod;

// A view-space point of the polygon clipper: x right, y up (scaled), z depth.
struct RhdPoint {
  double x, y, z;
};
// A projected point.
struct RhdScreenPoint {
  double x, y;
};

constexpr int RHD_POLY_MAX = 48;  // a clipped polygon's room; a plane stops taking edges at 47
constexpr int RHD_FACE_UNKNOWN = 0, RHD_FACE_FRONT = 16, RHD_FACE_BACK = 24;

struct RhdState {
  // Capture side.
  std::vector<RhdSnapshot> current, previous;
  int current_count = 0, previous_count = 0;
  std::vector<RhdGlide> glides;
  bool glides_clear = true;
  Camera camera{}, previous_camera{};
  bool camera_captured = false;
  bool previous_valid = false;
  bool reset = false;
  const World* world = nullptr;  // of the last capture
  int glide_trace = -1;          // -1 not looked up yet

  // Render side.
  uint8_t* buffer = nullptr;
  int pitch = 0, width = 0, height = 0, res = 1;
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // the view rectangle, inclusive
  double cx = 0, cy = 0, f = 1;
  double clip_x0 = 0, clip_x1 = 0, clip_y0 = 0, clip_y1 = 0;  // x0 - 2, x1 + 3, y0 - 2, y1 + 3
  double m[9] = {};      // camera matrix, row 1 scaled
  double cam[3] = {};    // interpolated camera position, world units
  double view_dist = 1, alpha = 1;
  bool all_above = false;
  double planes[4][3] = {};  // left, right, top, bottom: inside when n . p >= 0
  double plane_len[4] = {};
  std::vector<RhdRecord> records;
  std::vector<RenderRecord*> list;
  int record_count = 0;
  RenderRecord* head = nullptr;

  // The record being drawn.
  RhdRecord* record = nullptr;
  ModelLod* lod = nullptr;
  int scale = 0;  // its type's scale shift
  double verts[256][3] = {};
  uint8_t facing[256] = {};
  int faces = 0;
  int bsp_nodes = 0, bsp_draws = 0;

  std::vector<uint8_t> ds_save;  // the data segment while the pass runs
};
extern RhdState g_rhd;

// Collection (rhd.cpp).
void rhd_collect(World* world, WorldObject* object, int depth);
void rhd_add(WorldObject* object, const double pose[6], int lod_index);
void rhd_add_ground(WorldObject* object, const double pose[6], int lod_index);

// Drawing (rhd_prim.cpp), on g_rhd's record and LOD.
const float* rhd_float_verts(ModelLod* lod);
void rhd_bsp(uint16_t node, int depth);
bool rhd_face_front(uint32_t image_offset);
void rhd_draw_prim(int face);
// Clips poly (count points) in place against the near plane and the clip
// window; scratch holds RHD_POLY_MAX points. The new count.
int rhd_clip_poly(RhdPoint* poly, int count, RhdPoint* scratch);
void rhd_fill_poly(const RhdScreenPoint* points, int count, int colour_word);
void rhd_span(double a, double b, int row, int colour_word);
void rhd_thick_line(double x0, double y0, double x1, double y1, int colour_word);

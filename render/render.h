// The classic renderer: one 320x200 view of a World from a Camera the way the
// 1990 game drew it (collection under a work budget, painter's order, horizon,
// additions-only vertex transform, BSP walk, clipping), its hooks, and the
// projections every classic 3D-to-screen conversion uses.
#pragma once

#include <cstdint>
#include <memory>

struct Camera;
struct Model;
struct ModelLod;
struct Surface;
struct World;
struct WorldObject;

constexpr int32_t OFFSCREEN_SENTINEL = 10000;
constexpr int16_t RENDER_SATURATED = 0x7F00;   // a quotient or screen point that did not fit
constexpr int16_t RENDER_UNPROJECTED = 32766;  // screen x of a vertex not projected yet
constexpr int RENDER_RECORDS = 144;
constexpr int RENDER_FRAME_BUDGET = 2978;

// Last frame's screen picture of a distant static object, moved with its
// projected centre while the camera barely turns.
struct Vertex2DCache {
  int32_t frame;
  int16_t heading, pitch, roll, zoom;
  int16_t desc;
  const ModelLod* lod;
  int16_t lod_shift;
  int32_t vert_count;
  int32_t prim_count;
  int16_t offset_x[256], offset_y[256];
  int16_t prims[256];
};

// One collected object. The hi-res renderer's records begin with these fields.
struct RenderRecord {
  ModelLod* lod;
  RenderRecord* next;  // draw list
  uint8_t clip_code;   // bit 0 top, 1 bottom, 2 left, 3 right
  uint8_t lod_shift;   // 0..13
  int16_t view_x, view_y, view_z;
  uint32_t distance;   // L1, raw units
  std::unique_ptr<Vertex2DCache> cache;
  WorldObject* parent;
  WorldObject* object;
  Model* model;
};

// Slots other subsystems plug into the renderer, in the 1990 game's order.
struct RenderHooks {
  void (*on_listed)(WorldObject* object, int phase_count);
  void (*before_draw)(WorldObject* object);
  void (*marker)(WorldObject* object, int marker_id, int screen_x, int screen_y);
  void (*after_collect)(RenderRecord* draw_list);
  int16_t (*object_state)(WorldObject* object, int field);
};
extern RenderHooks render_hooks;

// Set by the modern display before a frame: the finished 3D picture (64000
// bytes) is copied there and the pointer cleared.
extern uint8_t* render_snapshot_target;

struct RenderCounts {
  int32_t objects;
  int32_t primitives;
};

// Draws world from camera into a 320x200 frame of palette indices (pitch 320).
void render_frame(uint8_t* pixels, World* world, const Camera* camera, RenderCounts* out_counts);

// Collection.
bool render_test_object(WorldObject* object, RenderRecord* record);
void render_collect(WorldObject* parent, WorldObject* list, int stride, int phase);
int render_parent_visible(WorldObject* group);  // 0 inside, 1..15 clip code, 255 culled
bool render_clip_code(uint16_t desc, RenderRecord* record);
uint32_t render_isqrt(uint32_t x);  // 16.16 root of an integer
RenderRecord* render_current_record();
// The surface the current pass draws the 3D view on (the hi-res one while
// its pass runs); the render hooks draw there.
Surface* render_surface();

// The painter's order shared with the hi-res renderer: records (pointers, n of
// them) are merged into the list at *head; check 1 sorts them first when they
// are out of order.
void render_sort_merge(RenderRecord** records, int n, RenderRecord** head, int check);
void render_sort_qsort(RenderRecord** records, int first, int last);

// Drawing.
void render_draw_object(RenderRecord* record);
void render_draw_cached(const Vertex2DCache* cache);
void render_draw_prim(int prim);
void render_bsp(uint16_t node, int depth);
bool render_face_front(uint32_t image_offset);

// Projection of a 16.16 camera-space point with the current mode, and with the
// precise mode off; the saturating quotient a x 2^shift / b.
void render_project_point(int32_t x, int32_t y, int32_t z, int32_t* sx, int32_t* sy);
void render_project_point_plain(int32_t x, int32_t y, int32_t z, int32_t* sx, int32_t* sy);
int16_t render_div_sat(int32_t a, int32_t b, int shift);

// The screen point of a direction (heading, pitch) relative to the camera,
// through the current centre and zoom; (OFFSCREEN_SENTINEL, OFFSCREEN_SENTINEL)
// when it lies behind. Overwrites the renderer's camera: call it only after
// the frame is drawn.
void render_dir_to_screen(int heading, int pitch, int32_t* x, int32_t* y);

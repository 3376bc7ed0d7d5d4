// The hi-res renderer: its pictures against the classic renderer's, capture,
// interpolation and glide smoothing, the ground ring, the game state it must
// leave as it found it, and the rasterisation of its primitives.
#include "render/rhd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/rng.h"
#include "render/raster.h"
#include "render/render_internal.h"
#include "render/rhd_internal.h"
#include "tests/render/alloc_fail.h"
#include "tests/render/render_fixture.h"

// Allocations fail while a test asks for it (alloc_fail.h). Every form of
// operator new and delete is replaced, so that each pair meets.
namespace {
bool g_alloc_fail = false;
void* allocate(std::size_t n) { return g_alloc_fail ? nullptr : std::malloc(n ? n : 1); }
}  // namespace
void alloc_fail_set(bool on) { g_alloc_fail = on; }
void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr uint16_t DESC_TEST = 0xE600;
constexpr uint16_t DESC_TEST2 = 0xE680;
constexpr uint16_t DESC_SMOKE = 39422;
constexpr uint16_t DESC_FLARE = 20754;

SynthModel find(const std::vector<SynthModel>& list, uint16_t desc) {
  for (const SynthModel& m : list)
    if (m.desc == desc) return m;
  return {};
}

std::vector<SynthModel> every_model() {
  std::vector<SynthModel> all = synth_models();
  for (SynthModel& m : synth_type_models()) all.push_back(m);
  return all;
}

SynthModel single(const std::string& name, uint16_t desc, const SynthLod& lod) {
  SynthModel m;
  m.name = name;
  m.desc = desc;
  m.far = 64;
  m.lod_distance = 64;
  m.lod[1] = lod;
  return m;
}

SynthPrim quad(std::vector<int> verts, uint8_t colour, int rule) {
  SynthPrim p;
  p.rule = rule;
  p.colour = colour;
  p.verts = std::move(verts);
  return p;
}

// A capture of the scene's world (after its classic frame) and one hi-res
// frame of it at res x columns.
struct HiRes {
  std::vector<uint8_t> px;
  int objects = 0;
  int width = 0;
};
HiRes hires_frame(World* world, const Camera& cam, int res, int columns = 320, double view = 1.0,
                  double alpha = 1.0, bool capture = true) {
  if (capture) rhd_capture(world, &cam, 0);
  HiRes h;
  h.width = res * columns;
  h.px.assign(size_t(h.width) * size_t(res) * 200, 0);
  const RhdTarget target{h.px.data(), res, columns, view};
  h.objects = rhd_render(&target, world, alpha);
  return h;
}

bool object_pixel(uint8_t c) { return c != SKY && c != GROUND; }

// Overlap of the classic frame's objects with the hi-res frame's, each res x res
// block counted as an object where most of it is.
double silhouette_iou(const std::vector<uint8_t>& classic, const HiRes& h, int res) {
  int both = 0, either = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      int n = 0;
      for (int j = 0; j < res; j++)
        for (int i = 0; i < res; i++) n += object_pixel(h.px[size_t((y * res + j) * h.width + x * res + i)]);
      const bool a = object_pixel(classic[size_t(y * 320 + x)]), b = 2 * n > res * res;
      both += a && b;
      either += a || b;
    }
  return either ? double(both) / either : 1.0;
}

// Of the pixels that are sky or ground in both frames, the share that agree.
double horizon_agreement(const std::vector<uint8_t>& classic, const HiRes& h, int res) {
  int same = 0, total = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      const uint8_t a = classic[size_t(y * 320 + x)];
      const uint8_t b = h.px[size_t((y * res + res / 2) * h.width + x * res + res / 2)];
      if (object_pixel(a) || object_pixel(b)) continue;
      total++;
      same += a == b;
    }
  return total ? double(same) / total : 1.0;
}

// Points g_rhd at a plain buffer for the primitive tests: w x h pixels, the
// centre in the middle, focal length 256 x res.
struct RasterTarget {
  std::vector<uint8_t> px;
  int w, h;
  RasterTarget(int res, int width, int height, uint8_t fill = 0) : px(size_t(width) * height, fill), w(width), h(height) {
    g_rhd.buffer = px.data();
    g_rhd.pitch = g_rhd.width = width;
    g_rhd.height = height;
    g_rhd.res = res;
    g_rhd.x0 = 0, g_rhd.x1 = width - 1, g_rhd.y0 = 0, g_rhd.y1 = height - 1;
    g_rhd.clip_x0 = -2, g_rhd.clip_x1 = width + 2, g_rhd.clip_y0 = -2, g_rhd.clip_y1 = height + 2;
    g_rhd.cx = width / 2.0, g_rhd.cy = height / 2.0, g_rhd.f = 256.0 * res;
  }
  std::vector<std::pair<int, int>> painted(uint8_t c) const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (px[size_t(y * w + x)] == c) out.push_back({x, y});
    return out;
  }
};

}  // namespace

TEST(HiRes, MatchesTheClassicPictureAtResOneAndFour) {
  ModelsScope models(every_model());
  Scene scene;
  // Objects all around the eye at 120..400 ft, turned every way (solid ones: a
  // dither is res times finer in the hi-res frame).
  const uint16_t types[] = {SYNTH_DESC_CUBE,  SYNTH_DESC_BSPPAIR, SYNTH_DESC_SAM, SYNTH_DESC_HOUSE, SYNTH_DESC_TOWER,
                            SYNTH_DESC_TRUCK, SYNTH_DESC_TANK,    SYNTH_DESC_TREE,  SYNTH_DESC_HANGAR, SYNTH_DESC_ZR44,
                            SYNTH_DESC_TRANSPORT};
  for (int k = 0; k < 33; k++) {
    const double a = k * 2 * 3.14159265358979323846 / 33, r = 120 + (k * 37) % 280;
    WorldObject* o = scene.put(types[k % 11], int32_t(r * std::sin(a)), (k * 13) % 40 - 10, int32_t(r * std::cos(a)),
                               (k * 611) % 2880);
    o->pitch = int16_t((k * 97) % 400 - 200);
    o->roll = int16_t((k * 53) % 600);
    o->flags = uint16_t(o->flags & ~WOBJ_NO_ROTATION);
  }
  world_link(&scene.world);
  struct Case {
    int heading, pitch, roll, zoom;
  };
  const Case cases[] = {{0, 0, 0, 8},       {300, 2840, 100, 8}, {1500, 40, 2600, 7},
                        {2500, 2860, 0, 9}, {700, 0, 600, 8},    {2000, 2860, 2000, 8}};
  for (const Case& c : cases) {
    const Camera cam = camera_at(0, 30, 0, c.heading, c.pitch, c.roll);
    Camera zoomed = cam;
    zoomed.zoom = c.zoom;
    const std::vector<uint8_t> classic = scene.frame(zoomed);
    ASSERT_GT(std::count_if(classic.begin(), classic.end(), object_pixel), 3000) << c.heading;
    for (int res : {1, 4}) {
      const HiRes h = hires_frame(&scene.world, zoomed, res);
      EXPECT_GT(h.objects, 0);
      EXPECT_GE(silhouette_iou(classic, h, res), 0.9) << c.heading << " " << c.pitch << " " << c.roll << " res " << res;
      EXPECT_GE(horizon_agreement(classic, h, res), 0.98) << c.heading << " " << c.pitch << " " << c.roll << " res "
                                                          << res;
    }
  }
}

TEST(HiRes, FloatVerticesOfDigitAndBitEncodingsAgree) {
  SynthModel digits = find(synth_models(), SYNTH_DESC_CUBE);
  digits.lod[1]->verts[3] = {64, 72, -64, 2};  // placed from vertex 2, three bits in y
  SynthModel bits = digits;
  bits.name = "cubebits";
  bits.desc = DESC_TEST;
  bits.lod[1]->flags = 0;
  SynthModel bytes = bits;
  bytes.name = "cubebytes";
  bytes.desc = DESC_TEST2;
  bytes.lod[1]->flags = SYNTH_LOD_BYTE_COORDS;
  for (SynthVertex& v : bytes.lod[1]->verts) v.x = int16_t((v.x & 0xFF) | 0x3300);  // the high byte does not count
  ModelsScope models({digits, bits, bytes});
  const float* f[3];
  for (int k = 0; k < 3; k++) {
    ModelLod* lod = &model_get(uint16_t(k == 0 ? SYNTH_DESC_CUBE : k == 1 ? DESC_TEST : DESC_TEST2))->lod[1];
    f[k] = rhd_float_verts(lod);
    ASSERT_NE(f[k], nullptr);
    EXPECT_EQ(rhd_float_verts(lod), f[k]) << "built once";
  }
  for (int v = 0; v < 8; v++)
    for (int a = 0; a < 3; a++) {
      EXPECT_EQ(f[0][3 * v + a], f[1][3 * v + a]) << v << " " << a;
      EXPECT_EQ(f[1][3 * v + a], f[2][3 * v + a]) << v << " " << a;
    }
  EXPECT_EQ(f[0][3 * 3 + 1], 72.0f);
}

TEST(HiRes, InterpolatesCameraAndObjectsBetweenTheLastTwoCaptures) {
  enum { PREVIOUS, MIDWAY, CURRENT };
  struct Case {
    const char* what;
    double alpha;
    int32_t cam_back_ft, obj_dz_ft;  // between the captures
    int zoom_change, viewport_change;
    bool reset;  // a new sequence starts at the second capture
    int camera, object;  // the pose each must show
  };
  const Case cases[] = {
      {"alpha 1", 1.0, 100, 40, 0, 0, false, CURRENT, CURRENT},
      {"alpha over 1", 1.5, 100, 40, 0, 0, false, CURRENT, CURRENT},
      {"halfway", 0.5, 100, 40, 0, 0, false, MIDWAY, MIDWAY},
      {"alpha below 0", -1.0, 100, 40, 0, 0, false, PREVIOUS, PREVIOUS},
      {"no previous capture", 0.5, 100, 40, 0, 0, true, CURRENT, CURRENT},
      {"camera jump", 0.5, 2400, 40, 0, 0, false, CURRENT, MIDWAY},
      {"zoom changed", 0.5, 100, 40, 1, 0, false, CURRENT, MIDWAY},
      {"viewport changed", 0.5, 100, 40, 0, 1, false, CURRENT, MIDWAY},
      {"object jump", 0.5, 100, 2400, 0, 0, false, MIDWAY, CURRENT},
  };
  ModelsScope models;
  auto pick = [](int which, int32_t a, int32_t b) { return which == PREVIOUS ? a : which == CURRENT ? b : (a + b) / 2; };
  for (const Case& c : cases) {
    // The camera backs away along -z and turns across heading 0 (the short
    // way: 2870 to 30 passes 10); the cube moves away and turns.
    const Camera cam0 = camera_at(0, 20, 0, 2870, 10, 20);
    Camera cam1 = cam0;
    cam1.z -= c.cam_back_ft * FOOT;
    cam1.heading = 30;
    cam1.zoom += c.zoom_change;
    cam1.view_h -= 20 * c.viewport_change;
    const int32_t z0 = 600 * FOOT, z1 = (600 + c.obj_dz_ft) * FOOT;
    HiRes got;
    {
      Scene scene;
      WorldObject* cube = scene.put(SYNTH_DESC_CUBE, 0, 0, 0, 100);
      cube->z = z0;
      world_link(&scene.world);
      rhd_reset();
      rhd_capture(&scene.world, &cam0, 0);
      cube->z = z1;
      cube->heading = 300;
      if (c.reset) rhd_reset();
      got = hires_frame(&scene.world, cam1, 2, 320, 1.0, c.alpha);
    }
    Camera want = cam1;
    want.z = pick(c.camera, cam0.z, cam1.z);
    want.heading = c.camera == PREVIOUS ? cam0.heading : c.camera == CURRENT ? cam1.heading : 10;
    Scene scene;
    WorldObject* cube = scene.put(SYNTH_DESC_CUBE, 0, 0, 0, pick(c.object, 100, 300));
    cube->z = pick(c.object, z0, z1);
    world_link(&scene.world);
    rhd_reset();
    const HiRes expect = hires_frame(&scene.world, want, 2);
    EXPECT_EQ(got.objects, 1) << c.what;
    EXPECT_TRUE(got.px == expect.px) << c.what;
  }
}

TEST(HiRes, GlideSmoothsObjectsTheSimulationMovesInCoarseSteps) {
  struct Step {
    uint32_t tick;
    int32_t x_ft;  // where the simulation puts the object
    double shown;  // where the capture shows it
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"moved every frame: not smoothed", {{256, 0, 0}, {262, 1, 1}, {268, 2, 2}, {274, 3, 3}}},
      // The first move after standing still glides over 512 ticks, the next
      // over the time since the one before, from where the picture is.
      {"moved every second: glides", {{256, 0, 0}, {512, 100, 0}, {640, 100, 25}, {768, 200, 50}, {896, 200, 125},
                                      {1024, 200, 200}, {1100, 200, 200}}},
      {"a 2000 ft jump is shown at once", {{256, 0, 0}, {512, 2000, 2000}}},
      {"a move after 2048 ticks standing is shown at once", {{256, 0, 0}, {2560, 100, 100}}},
      {"a move after 1792 ticks glides", {{256, 0, 0}, {2048, 100, 0}, {2944, 100, 50}}},
      // Game clock 0 (the viewer) clears the glides: the next capture starts afresh.
      {"tick 0 clears the glides", {{256, 0, 0}, {512, 100, 0}, {0, 100, 100}, {768, 100, 100}, {900, 200, 100}}},
  };
  ModelsScope models;
  for (const Case& c : cases) {
    Scene scene;
    WorldObject* cube = scene.put(SYNTH_DESC_CUBE, 0, 50, 1000);
    scene.put(SYNTH_DESC_CUBE, 500, 50, 1000);  // not moving: never smoothed
    world_link(&scene.world);
    rhd_reset();
    const Camera cam = camera_at(0, 0, 0);
    for (const Step& s : c.steps) {
      cube->x = s.x_ft * FOOT;
      rhd_capture(&scene.world, &cam, s.tick);
      EXPECT_DOUBLE_EQ(g_rhd.current[0].x, s.shown * FOOT) << c.what << " at " << s.tick;
      EXPECT_DOUBLE_EQ(g_rhd.current[1].x, 500.0 * FOOT) << c.what << " at " << s.tick;
    }
  }
  // The evaluation goes the short way round the turn.
  RhdGlide g{};
  g.glide_from[3] = 2800;
  g.glide_to[3] = 40;
  g.glide_ticks = 100;
  g.glide_start = 1000;
  double pose[6];
  rhd_glide_eval(&g, 1050, pose);
  EXPECT_DOUBLE_EQ(pose[3], 2860);
  rhd_glide_eval(&g, 1090, pose);
  EXPECT_DOUBLE_EQ(pose[3], 28);
  rhd_glide_eval(&g, 5000, pose);
  EXPECT_DOUBLE_EQ(pose[3], 40);
}

TEST(HiRes, GroundTileFollowsTheCameraWithOneRingBeyondViewDistanceOne) {
  ModelsScope models({find(synth_type_models(), SYNTH_DESC_GROUND_TILE)});
  Scene scene;
  world_push(&scene.world, SYNTH_DESC_GROUND_TILE, 0, 0, 0, 0, true);
  world_link(&scene.world);
  struct Case {
    double view;
    int objects;
  };
  const uint8_t patch = 16 + 4 * 16 + 9;  // the tile's centre patch and every other one
  int single = 0;
  for (const Case& c : {Case{1.0, 1}, Case{0.0, 1}, Case{1.5, 9}, Case{2.0, 9}, Case{8.0, 9}}) {
    // 1500 ft up, looking straight down, 200 ft off the tile's grid point.
    Camera cam = camera_at(200, 1500, -100, 0, 2160);
    cam.zoom = 7;
    setenv("RHD_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    const HiRes h = hires_frame(&scene.world, cam, 1, 320, c.view);
    const std::string debug = testing::internal::GetCapturedStderr();
    unsetenv("RHD_DEBUG");
    EXPECT_EQ(h.objects, c.objects) << c.view;
    char line[80];
    std::snprintf(line, sizeof line, "rhd: 320x200 view %.2f alpha 1.00: %d objects, %d faces\n",
                  c.view > 0 ? c.view : 1.0, c.objects, g_rhd.faces);
    EXPECT_EQ(debug, line);
    const int n = int(std::count(h.px.begin(), h.px.end(), patch));
    if (c.objects == 1) {
      single = n;
    } else {
      EXPECT_GT(n, single * 3 / 2) << c.view << ": the ring shows beside the tile";
    }
  }
  EXPECT_GT(single, 0);
}

TEST(HiRes, SkyAndGroundOfOneColourFillTheView) {
  ModelsScope models;
  Scene scene;
  scene.world.sky_colour = scene.world.ground_colour = 77;
  world_link(&scene.world);
  Camera cam = camera_at(0, 100, 0, 100, 200, 300);
  cam.view_y = 10;
  cam.view_h = 100;
  const HiRes h = hires_frame(&scene.world, cam, 2);
  EXPECT_EQ(h.objects, 0);
  for (int y = 0; y < 400; y++)
    for (int x = 0; x < 640; x++)
      ASSERT_EQ(h.px[size_t(y * 640 + x)], y >= 20 && y < 220 ? 77 : 0) << x << "," << y;
}

namespace {

std::vector<uint8_t> g_ds_before;
uint32_t g_smoke_colour_at = 0;  // data-segment offset of the smoke model's first colour byte
int g_markers = 0;
int32_t g_marker_xy[2];
int32_t g_projected[2];

// What the weapons' hooks do to the game state: data-segment words, colour
// bytes through the patch and straight into the effect models' caches.
void scribble(WorldObject*) {
  for (uint32_t k = 0; k < 64; k++) exe_image.data[EXE_DS_BASE + 0x6000 + k] = uint8_t(k * 7 + 1);
  model_patch_ds_byte(g_smoke_colour_at, 0x42);
  for (uint16_t desc : {DESC_SMOKE, DESC_FLARE})
    if (Model* m = model_get(desc)) m->lod[1].prim_colours[0] = 0x99;
}

void marker(WorldObject*, int, int x, int y) {
  g_markers++;
  g_marker_xy[0] = x;
  g_marker_xy[1] = y;
  raster_fill_rect(&g_render.surface, x - 1, y - 1, 3, 3, 0xFF00 | 201);
  render_project_point(0, 0, 100 << 16, &g_projected[0], &g_projected[1]);
}

int16_t state_of(WorldObject*, int) { return 6992; }

}  // namespace

TEST(HiRes, LeavesTheGameStateAsItFoundIt) {
  std::vector<SynthModel> list = synth_models();
  // A model with the state colours of the 1990 game's special models.
  SynthModel special = find(list, SYNTH_DESC_CUBE);
  special.name = "special";
  special.desc = DESC_TEST;
  special.lod[1]->signature[0] = 191;
  special.lod[1]->signature[1] = 40;
  special.lod[1]->model_id = 624;
  special.lod[0].reset();
  list.push_back(special);
  SynthExe exe = image_with_models(list);
  // The smoke and flare models, their data in the data segment.
  uint16_t cursor = 0x2000;
  int index = int(list.size());
  for (uint16_t desc : {DESC_SMOKE, DESC_FLARE}) {
    SynthModel m = find(synth_models(), SYNTH_DESC_CUBE);
    m.name = desc == DESC_SMOKE ? "smoke" : "flare";
    m.desc = desc;
    m.lod[0].reset();
    synth_model_place(exe, m, 0, &cursor);
    synth_exe_type(exe, index++, desc);
    list.push_back(m);
  }
  ImageScope image(std::move(exe));
  ArchiveScope archive(pnt_entries(list));
  Scene scene;
  for (uint16_t desc : {SYNTH_DESC_CUBE, SYNTH_DESC_PRIMS, DESC_TEST, DESC_SMOKE, DESC_FLARE})
    scene.put(desc, int32_t(desc % 7) * 40 - 120, 0, 400);
  world_link(&scene.world);
  const Camera cam = camera_at(0, 0, 0);
  scene.frame(cam);
  rhd_capture(&scene.world, &cam, 0);

  render_hooks.before_draw = scribble;
  render_hooks.marker = marker;
  render_hooks.object_state = state_of;
  for (uint32_t at : {31988u, 31280u, 31923u, 31912u}) model_patch_ds_byte(at, 0x77);
  g_ds_before.assign(exe_image.data + EXE_DS_BASE, exe_image.data + EXE_DS_BASE + 65536);
  uint8_t colours[2][256];
  for (int k = 0; k < 2; k++)
    std::memcpy(colours[k], model_get(k ? DESC_FLARE : DESC_SMOKE)->lod[1].prim_colours, 256);
  const Surface surface = g_render.surface;
  const RenderRecord* current = render_current_record();
  const uint32_t calls = rng_calls();
  g_markers = 0;
  g_smoke_colour_at = uint32_t(model_get(DESC_SMOKE)->lod[1].prim_offsets[0]) + 3 - EXE_DS_BASE;

  const HiRes h = hires_frame(&scene.world, cam, 3, 426, 1.0, 1.0, false);

  EXPECT_EQ(h.objects, 5);
  EXPECT_FALSE(rhd_pass_active);
  EXPECT_EQ(render_current_record(), current);
  EXPECT_EQ(g_render.surface.pixels, surface.pixels);
  EXPECT_EQ(rng_calls(), calls);
  EXPECT_TRUE(std::equal(g_ds_before.begin(), g_ds_before.end(), exe_image.data + EXE_DS_BASE));
  for (int k = 0; k < 2; k++)
    EXPECT_EQ(std::memcmp(colours[k], model_get(k ? DESC_FLARE : DESC_SMOKE)->lod[1].prim_colours, 256), 0) << k;
  // The marker drew into the hi-res frame where the hi-res projection puts it.
  EXPECT_EQ(g_markers, 1);
  ASSERT_GE(g_marker_xy[0], 1);
  ASSERT_LT(g_marker_xy[0], h.width - 1);
  EXPECT_EQ(h.px[size_t(g_marker_xy[1] * h.width + g_marker_xy[0])], 201);
  // A point straight ahead: the view centre, (53 + 159.5) x 3 and 99.5 x 3 rounded.
  EXPECT_EQ(g_projected[0], 638);
  EXPECT_EQ(g_projected[1], 299);
  render_hooks = {};
}

TEST(HiRes, DrawsNothingWithoutACaptureOrATarget) {
  ModelsScope models;
  Scene scene;
  scene.put(SYNTH_DESC_CUBE, 0, 0, 300);
  world_link(&scene.world);
  g_rhd = RhdState{};
  std::vector<uint8_t> px(640 * 400, 0xAB);
  RhdTarget t{px.data(), 2, 320, 1.0};
  EXPECT_EQ(rhd_render(&t, &scene.world, 1.0), 0) << "before any capture";
  const Camera cam = camera_at(0, 0, 0);
  rhd_capture(&scene.world, &cam, 0);
  for (RhdTarget bad : {RhdTarget{nullptr, 2, 320, 1.0}, RhdTarget{px.data(), 0, 320, 1.0},
                        RhdTarget{px.data(), 2, 318, 1.0}})
    EXPECT_EQ(rhd_render(&bad, &scene.world, 1.0), 0);
  // A viewport that lies off the frame.
  Camera off = cam;
  off.view_y = 300;
  rhd_capture(&scene.world, &off, 0);
  EXPECT_EQ(rhd_render(&t, &scene.world, 1.0), 0);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0xAB), 640 * 400);
  // Out of memory for the draw list is not "nothing drawn".
  rhd_capture(&scene.world, &cam, 0);
  std::vector<RhdRecord>().swap(g_rhd.records);
  g_rhd.list = {};
  int result;
  {
    AllocFailScope fail;
    result = rhd_render(&t, &scene.world, 1.0);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(rhd_render(&t, &scene.world, 1.0), 1);
}

// --- rasterisation ---------------------------------------------------------------

TEST(HiResRaster, PolygonsPaintThePixelsWhoseCentresTheyCover) {
  using Pixels = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    std::vector<RhdScreenPoint> points;
    Pixels expect;
  };
  const Case cases[] = {
      {"a triangle inside one pixel", {{10.2, 10.2}, {10.4, 10.3}, {10.3, 10.45}}, {{10, 10}}},
      {"one point", {{7.9, 3.1}}, {{7, 3}}},
      {"a sliver between row centres", {{10.2, 20.1}, {13.8, 20.1}, {13.8, 20.3}, {10.2, 20.3}},
       {{10, 20}, {11, 20}, {12, 20}, {13, 20}}},
      {"a sliver between column centres", {{5.1, 2}, {5.3, 2}, {5.3, 6}, {5.1, 6}}, {{5, 2}, {5, 3}, {5, 4}, {5, 5}}},
      {"a square on the pixel edges", {{3, 3}, {5, 3}, {5, 5}, {3, 5}}, {{3, 3}, {4, 3}, {3, 4}, {4, 4}}},
      {"a triangle", {{0, 0}, {4, 0}, {0, 4}}, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}, {0, 3}}},
  };
  for (const Case& c : cases) {
    RasterTarget t(1, 32, 32);
    rhd_fill_poly(c.points.data(), int(c.points.size()), 0xFF00 | 9);
    EXPECT_EQ(t.painted(9), c.expect) << c.what;
  }
}

TEST(HiResRaster, LinesArePixelsWideTimesRes) {
  struct Case {
    int res;
    double x0, y0, x1, y1;
    int x_from, x_to, y_from, y_to;  // the painted rectangle
  };
  const Case cases[] = {
      {4, 20.5, 20.5, 20.5, 20.5, 18, 21, 18, 21},  // a zero-length line: a res x res square
      {4, 20, 20, 20, 20, 18, 21, 18, 21},
      {2, 10, 10, 20, 10, 9, 20, 9, 10},  // extended by res / 2 past both ends
      {1, 3.5, 2.5, 3.5, 9.5, 3, 3, 2, 9},
  };
  for (const Case& c : cases) {
    RasterTarget t(c.res, 40, 40);
    rhd_thick_line(c.x0, c.y0, c.x1, c.y1, 0xFF00 | 5);
    std::vector<std::pair<int, int>> expect;
    for (int y = c.y_from; y <= c.y_to; y++)
      for (int x = c.x_from; x <= c.x_to; x++) expect.push_back({x, y});
    EXPECT_EQ(t.painted(5), expect) << c.res << " " << c.x0 << "," << c.y0;
  }
}

TEST(HiResRaster, DitherAtResOneIsTheClassicSpans) {
  for (int key : {0x5A, 0xA5, 0x0F, 0x31}) {
    RasterTarget t(1, 64, 8);
    std::vector<uint8_t> classic(64 * 8, 0);
    Surface s;
    raster_init(&s, classic.data(), 64, 64, 8);
    raster_set_view(&s, 0, 0, 64, 8);
    for (int y = 0; y < 8; y++) {
      rhd_span(y + 0.5, 40 + y + 0.5, y, (key << 8) | 12);
      raster_hspan_cw(&s, y, 39 + y, y, (key << 8) | 12);
    }
    EXPECT_TRUE(t.px == classic) << std::hex << key;
  }
  // At res 2 the same nibbles on hi-res rows and columns.
  RasterTarget t(2, 16, 2);
  rhd_span(0, 16, 0, 0x5A00 | 3);
  rhd_span(0, 16, 1, 0x5A00 | 3);
  for (int x = 0; x < 16; x++) {
    EXPECT_EQ(t.px[size_t(x)] == 3, ((0xA >> (x & 3)) & 1) == 1) << x;
    EXPECT_EQ(t.px[size_t(16 + x)] == 3, ((0x5 >> (x & 3)) & 1) == 1) << x;
  }
}

TEST(HiResRaster, ClippingKeepsWhatLiesBeforeTheNearPlaneAndInTheWindow) {
  struct Case {
    const char* what;
    std::vector<RhdPoint> poly;
    int count;
  };
  const Case cases[] = {
      {"inside", {{-1, -1, 10}, {1, -1, 10}, {0, 1, 10}}, 3},
      {"one corner behind the eye", {{-0.001, -0.001, 10}, {0.001, -0.001, 10}, {0, 0.001, -10}}, 4},
      {"wholly behind", {{-1, -1, -1}, {1, -1, -1}, {0, 1, -1}}, 0},
      {"wholly beside the window", {{100, 0, 1}, {120, 0, 1}, {110, 5, 1}}, 0},
      {"crossing the left edge", {{-1, 0, 1}, {0.01, 0, 1}, {0, 0.01, 1}}, 4},
  };
  for (const Case& c : cases) {
    RasterTarget t(1, 64, 64);
    RhdPoint poly[RHD_POLY_MAX], scratch[RHD_POLY_MAX];
    std::copy(c.poly.begin(), c.poly.end(), poly);
    const int n = rhd_clip_poly(poly, int(c.poly.size()), scratch);
    EXPECT_EQ(n, c.count) << c.what;
    for (int k = 0; k < n; k++) {
      EXPECT_GE(poly[k].z, RHD_NEAR - 1e-12) << c.what;
      const double sx = t.w / 2.0 + poly[k].x * 256 / poly[k].z;
      EXPECT_GE(sx, -2 - 1e-9) << c.what;
      EXPECT_LE(sx, t.w + 2 + 1e-9) << c.what;
    }
  }
  // A polygon of many vertices crossing every plane stays within its room.
  RasterTarget t(1, 16, 16);
  RhdPoint poly[RHD_POLY_MAX], scratch[RHD_POLY_MAX];
  for (int k = 0; k < 30; k++) {
    const double a = k * 2 * 3.14159265358979323846 / 30;
    poly[k] = {std::cos(a) * 50, std::sin(a) * 50, 1 + std::cos(3 * a)};
  }
  EXPECT_LE(rhd_clip_poly(poly, 30, scratch), RHD_POLY_MAX);
}

// Scenes through rhd_render: facing, discs, the BSP's bounds, the near plane.
TEST(HiResRaster, FacingRulesAndDiscLimits) {
  struct Face {
    int rule;
    int toward;  // +1 wound toward the camera
    bool drawn;
  };
  for (const Face& c : {Face{SYNTH_FACE_BACK, -1, true}, Face{SYNTH_FACE_BACK, +1, false},
                        Face{SYNTH_FACE_NEVER, +1, false}, Face{SYNTH_FACE_FRONT, +1, true},
                        Face{SYNTH_FACE_FRONT, -1, false}, Face{SYNTH_FACE_ALWAYS, -1, true}}) {
    SynthLod lod;
    lod.verts = {{-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}};
    lod.prims = {quad({0, 1, 2, 3}, 40, c.rule)};
    synth_wind_toward(lod.prims[0], lod.verts, 0, 0, -c.toward);
    ModelsScope models({single("quad", DESC_TEST, lod)});
    Scene scene;
    scene.put(DESC_TEST, 0, 0, 500);
    world_link(&scene.world);
    const HiRes h = hires_frame(&scene.world, camera_at(0, 0, 0), 2);
    EXPECT_EQ(std::count(h.px.begin(), h.px.end(), 40) > 0, c.drawn) << c.rule << " " << c.toward;
    EXPECT_EQ(g_rhd.faces, c.drawn ? 1 : 0) << c.rule << " " << c.toward;
  }
  // A disc of 12 ft at res 2: over 2000 pixels near, at least one pixel far.
  SynthLod discs;
  discs.flags = SYNTH_LOD_DISCS_ONLY;
  discs.verts = {{0, 0, 0}};
  SynthPrim disc;
  disc.kind = SYNTH_PRIM_DISC;
  disc.colour = 14;
  disc.radius = 12;
  disc.verts = {0};
  discs.prims = {disc};
  SynthModel ball = single("ball", DESC_TEST, discs);
  ball.far = 4000;
  ball.lod_distance = 4000;
  ModelsScope models({ball});
  struct Disc {
    int32_t z_ft;
    bool drawn;
    int min_pixels, max_pixels;
  };
  for (const Disc& c : {Disc{2, false, 0, 0}, Disc{4, true, 20000, 640 * 400}, Disc{900000, true, 1, 4}}) {
    Scene scene;
    scene.put(DESC_TEST, 0, 0, c.z_ft);
    world_link(&scene.world);
    const HiRes h = hires_frame(&scene.world, camera_at(0, 0, 0), 2);
    const int n = int(std::count(h.px.begin(), h.px.end(), 14));
    EXPECT_EQ(g_rhd.faces, c.drawn ? 1 : 0) << c.z_ft;
    EXPECT_GE(n, c.min_pixels) << c.z_ft;
    EXPECT_LE(n, c.max_pixels) << c.z_ft;
  }
}

TEST(HiResRaster, BspWalkIsCutAtDepth64AndBoundedInNodes) {
  // A chain of 70 inner nodes, each with one face's leaf on one side: the
  // classic walk and this one both stop at the same depth.
  SynthLod chain;
  for (int k = 0; k < 70; k++) {
    const int16_t x = int16_t(k * 4 - 140);
    const int v = int(chain.verts.size());
    chain.verts.push_back({x, -8, 0});
    chain.verts.push_back({int16_t(x + 3), -8, 0});
    chain.verts.push_back({int16_t(x + 3), 8, 0});
    chain.prims.push_back(quad({v, v + 1, v + 2}, 50, SYNTH_FACE_ALWAYS));
    synth_wind_toward(chain.prims.back(), chain.verts, 0, 0, -1);
  }
  for (int k = 0; k < 70; k++) {
    SynthNode inner;
    inner.leaf = false;
    inner.rule = SYNTH_FACE_ALWAYS;
    inner.plane = k;
    inner.first = 70 + k;                    // the leaf, after the walk down
    inner.second = k + 1 < 70 ? k + 1 : 70;  // deeper
    chain.nodes.push_back(inner);
  }
  for (int k = 0; k < 70; k++) {
    SynthNode leaf;
    leaf.faces = {k};
    chain.nodes.push_back(leaf);
  }
  // Both children the node itself: without a bound 2^64 visits.
  SynthLod cycle = chain;
  cycle.nodes[0].first = cycle.nodes[0].second = 0;
  ModelsScope models({single("chain", DESC_TEST, chain), single("cycle", DESC_TEST2, cycle)});
  for (uint16_t desc : {DESC_TEST, DESC_TEST2}) {
    Scene scene;
    scene.put(desc, 0, 0, 300);
    world_link(&scene.world);
    RenderCounts counts{};
    scene.frame(camera_at(0, 0, 0), &counts);
    EXPECT_LT(g_render.bsp_nodes, 2 * RENDER_BSP_MAX_NODES) << desc;
    const HiRes h = hires_frame(&scene.world, camera_at(0, 0, 0), 1);
    EXPECT_LT(g_rhd.bsp_nodes, 2 * RENDER_BSP_MAX_NODES) << desc;
    EXPECT_EQ(h.objects, 1);
    EXPECT_EQ(g_rhd.faces, desc == DESC_TEST ? 64 : 0);
    EXPECT_EQ(g_rhd.faces, counts.primitives);
  }
}

TEST(HiResRaster, PrimitivesCrossingTheNearPlane) {
  // A pad under the eye reaching behind it, a line through the eye's plane.
  SynthLod lod;
  lod.verts = {{-200, -10, -200}, {200, -10, -200}, {200, -10, 200}, {-200, -10, 200}, {0, 4, -100}, {0, 4, 100}};
  lod.prims = {quad({0, 1, 2, 3}, 60, SYNTH_FACE_ALWAYS)};
  SynthPrim line;
  line.kind = SYNTH_PRIM_LINE;
  line.colour = 61;
  line.verts = {4, 5};
  lod.prims.push_back(line);
  ModelsScope models({single("under", DESC_TEST, lod)});
  Scene scene;
  scene.put(DESC_TEST, 0, 0, 0);
  world_link(&scene.world);
  const HiRes h = hires_frame(&scene.world, camera_at(0, 0, 0), 2);
  EXPECT_EQ(g_rhd.faces, 2);
  // The pad fills the frame below the horizon; the line runs from the top down.
  EXPECT_EQ(h.px[size_t(399 * 640 + 10)], 60);
  EXPECT_EQ(h.px[size_t(399 * 640 + 630)], 60);
  EXPECT_EQ(h.px[size_t(2 * 640 + 10)], SKY);
  EXPECT_GT(std::count(h.px.begin(), h.px.end(), 61), 100);
}

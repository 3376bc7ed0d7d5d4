/*
 * Tests the frame renderer on the synthetic models that ModelsScope installs: how objects are
 * collected under a budget and stride, forced and persistent objects, culling, level of detail,
 * clip codes, the projection helpers and the fixed-point arithmetic. Two hooks record each object
 * announced by the collection and the render record current before each draw. The tests inspect
 * these after render_frame returns. HookScope must be declared after ModelsScope, because
 * ImageScope's constructor resets render_hooks and would wipe hooks installed earlier.
 */
#include "render/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "tests/render/render_fixture.h"

namespace {

// Every object passed to the on_listed hook, in call order. The int argument is ignored.
std::vector<WorldObject*> g_listed;
void note_listed(WorldObject* o, int) { g_listed.push_back(o); }

// The record current at each before_draw call, in drawing order. The tests dereference these
// pointers after the frame has finished.
std::vector<const RenderRecord*> g_drawn;
void note_drawn(WorldObject*) { g_drawn.push_back(render_current_record()); }

// Clears both logs and installs the two hooks. The destructor empties every hook, including an
// after_collect set by a test body.
struct HookScope {
  HookScope() {
    g_listed.clear();
    g_drawn.clear();
    render_hooks.on_listed = note_listed;
    render_hooks.before_draw = note_drawn;
  }
  ~HookScope() { render_hooks = {}; }
};

// Linear search of the draw log for a record of the object.
bool drawn(const WorldObject* o) {
  for (const RenderRecord* r : g_drawn)
    if (r->object == o) return true;
  return false;
}

// Sets an environment variable for one scope.
struct EnvScope {
  std::string name;
  // setenv with overwrite 1 replaces any existing value. The destructor removes the variable.
  EnvScope(const char* n, const char* v) : name(n) { setenv(n, v, 1); }
  ~EnvScope() { unsetenv(name.c_str()); }
};

}  // namespace

TEST(Render, EmptyWorldDrawsOnlyTheHorizon) {
  ModelsScope models;
  Scene scene;
  world_link(&scene.world);
  // Both counts start at -1, so the checks prove that render_frame writes both fields even when
  // there are no objects.
  RenderCounts counts{-1, -1};
  std::vector<uint8_t> px = scene.frame(camera_at(0, 500, 0, 0, 0, 100), &counts);
  EXPECT_EQ(counts.objects, 0);
  EXPECT_EQ(counts.primitives, 0);
  const int sky = count_colour(px, SKY), ground = count_colour(px, GROUND);
  EXPECT_EQ(sky + ground, 320 * 200);
  // With a roll of 100 the horizon crosses the frame, so each colour needs more than 20000 of the
  // 64000 pixels.
  EXPECT_GT(sky, 20000);
  EXPECT_GT(ground, 20000);
  // Looking straight up: all sky.
  px = scene.frame(camera_at(0, 500, 0, 0, 720));
  EXPECT_EQ(count_colour(px, SKY), 320 * 200);
}

// The cubes form a grid of 20 by 10 spanning x 400..1540 ft and z 6000..6720 ft. The frame must
// stop at 124 counted objects, so the global-list cube is never reached.
TEST(Render, BudgetStopsTheCollectionAtThe124thObject) {
  ModelsScope models;
  HookScope hooks;
  Scene scene;
  // 200 cubes ahead of the camera in its own cell, and one more in the global list.
  for (int k = 0; k < 200; k++) scene.put(SYNTH_DESC_CUBE, 1000 + (k % 20) * 60 - 600, 0, 6000 + (k / 20) * 80);
  // world_push takes raw world units, so feet are multiplied by FOOT by hand here. The final true
  // puts the cube in the global list.
  WorldObject* global = world_push(&scene.world, SYNTH_DESC_CUBE, 1000 * FOOT, 0, 5000 * FOOT, 0, true);
  world_link(&scene.world);
  RenderCounts counts{};
  scene.frame(camera_at(1000, 50, 1000), &counts);
  EXPECT_EQ(counts.objects, 124);
  EXPECT_EQ(g_listed.size(), 123u);  // not for the object that exhausts the budget
  EXPECT_FALSE(drawn(global));
  // Every object drawn is unlisted again after the frame (no persistent list).
  for (const WorldObject& o : scene.world.pool) EXPECT_EQ(o.flags & WOBJ_LISTED, 0);
}

// With stride 4 and frame 5 the phase is 5 % 4 = 1. In the cell's own list this picks entries 1
// and 5. In the neighbour list it picks positions 1 and 5, which are cells 2 and 6 and so
// others[1] and others[5].
TEST(Render, StridePhaseOfTheCellAndNeighbourWalks) {
  ModelsScope models;
  HookScope hooks;
  Scene scene;
  std::vector<WorldObject*> own, others;
  for (int k = 0; k < 9; k++) own.push_back(scene.put(SYNTH_DESC_CUBE, 1000 + 60 * (k - 4), 0, 3000));
  for (int k = 0; k < 8; k++) others.push_back(scene.put(SYNTH_DESC_CUBE, 1000 + 60 * (k - 4), 100, 3600));
  // Lists made by hand: the camera's cell 0 holds own[] in order; cells 1..8
  // hold one of others[] each and are cell 0's neighbours.
  World& w = scene.world;
  // world_link is never called, so the next chain and the cell heads set here are the only lists
  // the walk sees.
  for (int k = 0; k < 9; k++) own[size_t(k)]->next = k + 1 < 9 ? own[size_t(k + 1)] : nullptr;
  w.cells[0] = own[0];
  for (int k = 0; k < 8; k++) w.cells[k + 1] = others[size_t(k)];
  // The -1 ends cell 0's neighbour list.
  w.neighbours[0] = {1, 2, 3, 4, 5, 6, 7, 8, -1};
  world_params(&w, 1, 4, 0, 0, 25, 16);
  w.frame = 5;
  scene.frame(camera_at(1000, 50, 1000));
  const std::set<WorldObject*> listed(g_listed.begin(), g_listed.end());
  EXPECT_EQ(listed, (std::set<WorldObject*>{own[1], own[5], others[1], others[5]}));
}

// The cube is in no cell list, so only the forced slot can bring it into a frame. world_force_draw
// returns 0 on success.
TEST(Render, ForcedObjectIsTriedOnEightFrames) {
  ModelsScope models;
  HookScope hooks;
  Scene scene;
  world_link(&scene.world);
  WorldObject* o = scene.put(SYNTH_DESC_CUBE, 0, 0, 800);  // pushed after linking: in no list
  EXPECT_EQ(world_force_draw(&scene.world, o), 0);
  for (int frame = 1; frame <= 9; frame++) {
    RenderCounts counts{};
    scene.frame(camera_at(0, 0, 0), &counts);
    EXPECT_EQ(counts.objects, frame <= 8 ? 1 : 0) << frame;
  }
  // After eight tries the slot is emptied, and the cube was announced once per frame.
  EXPECT_EQ(scene.world.forced[0], nullptr);
  EXPECT_EQ(g_listed.size(), 8u);
}

// The third world_params argument is 1 here. Both cubes are listed on the first frame, but only
// one of them ends up in persist. The test accepts either one.
TEST(Render, PersistentObjectsComeBackWithoutAWalk) {
  ModelsScope models;
  HookScope hooks;
  Scene scene;
  WorldObject* near = scene.put(SYNTH_DESC_CUBE, 0, 0, 800);
  WorldObject* far = scene.put(SYNTH_DESC_CUBE, 0, 0, 1600);
  world_link(&scene.world);
  world_params(&scene.world, 1, 1, 1, 0, 25, 16);
  scene.frame(camera_at(0, 0, 0));
  EXPECT_EQ(g_listed.size(), 2u);
  ASSERT_EQ(scene.world.persist_count, 1);
  const WorldObject* kept = scene.world.persist[0];
  EXPECT_TRUE(kept == near || kept == far);
  EXPECT_EQ(kept->flags & WOBJ_LISTED, 0);  // render mode 1 unmarks it after the frame
  g_listed.clear();
  g_drawn.clear();
  RenderCounts counts{};
  scene.frame(camera_at(0, 0, 0), &counts);
  // Both cubes are counted again, yet only the one that is not persistent goes through on_listed.
  EXPECT_EQ(counts.objects, 2);
  ASSERT_EQ(g_listed.size(), 1u);  // the persistent one is not announced again
  EXPECT_NE(g_listed[0], kept);
}

// With stride 4, eight cubes give 2 per frame. After world_clear_visible one frame walks all 8,
// then the stride is 4 again and the count returns to 2.
TEST(Render, ClearVisibleWalksOneFrameWithStrideOne) {
  ModelsScope models;
  HookScope hooks;
  Scene scene;
  for (int k = 0; k < 8; k++) scene.put(SYNTH_DESC_CUBE, 60 * (k - 4), 0, 2000);
  world_link(&scene.world);
  world_params(&scene.world, 1, 4, 0, 0, 25, 16);
  RenderCounts counts{};
  scene.frame(camera_at(0, 0, 0), &counts);
  EXPECT_EQ(counts.objects, 2);
  world_clear_visible(&scene.world);
  scene.frame(camera_at(0, 0, 0), &counts);
  EXPECT_EQ(counts.objects, 8);
  EXPECT_EQ(scene.world.stride, 4);
  scene.frame(camera_at(0, 0, 0), &counts);
  EXPECT_EQ(counts.objects, 2);
}

// The pad is skipped and the cube drawn when the camera pitches to 700. Only g_drawn is cleared
// between the two frames; g_listed keeps growing.
TEST(Render, GroundObjectsAreSkippedWhenTheViewIsAllSky) {
  ModelsScope models;
  HookScope hooks;
  Scene scene;
  WorldObject* pad = scene.put(SYNTH_DESC_PAD, 0, 3000, 0);
  WorldObject* cube = scene.put(SYNTH_DESC_CUBE, 100, 3000, 0);
  world_link(&scene.world);
  scene.frame(camera_at(0, 0, 0, 0, 700));
  EXPECT_FALSE(drawn(pad));
  EXPECT_TRUE(drawn(cube));
  g_drawn.clear();
  scene.frame(camera_at(0, 0, -6000, 0, 100));  // the same objects, seen with the horizon in view
  EXPECT_TRUE(drawn(pad));
}

// detailed at 1500 ft is inside the LOD distance and gets lod[1]. coarse at 5000 ft gets lod[0].
// too_far at 17000 ft is past 16384, behind has negative z, aside at x 3000 and z 1000 lies
// outside the view, and hidden lacks WOBJ_SHOWN. The void casts only silence unused-variable
// warnings.
TEST(Render, CullingAndLevelOfDetail) {
  ModelsScope models;
  HookScope hooks;
  Scene scene;
  // Cube: LOD distance 8 (2048 ft), far 64 (16384 ft).
  WorldObject* detailed = scene.put(SYNTH_DESC_CUBE, 0, 0, 1500);
  WorldObject* coarse = scene.put(SYNTH_DESC_CUBE, 200, 0, 5000);
  WorldObject* too_far = scene.put(SYNTH_DESC_CUBE, 0, 0, 17000);
  WorldObject* behind = scene.put(SYNTH_DESC_CUBE, 0, 0, -1000);
  WorldObject* aside = scene.put(SYNTH_DESC_CUBE, 3000, 0, 1000);
  WorldObject* hidden = scene.put(SYNTH_DESC_CUBE, 0, 0, 1200);
  hidden->flags = uint16_t(hidden->flags & ~WOBJ_SHOWN);
  world_link(&scene.world);
  scene.frame(camera_at(0, 0, 0));
  ASSERT_EQ(g_drawn.size(), 2u);
  for (const RenderRecord* r : g_drawn) {
    if (r->object == detailed) {
      EXPECT_EQ(r->lod, &r->model->lod[1]);
    } else {
      EXPECT_EQ(r->object, coarse);
      EXPECT_EQ(r->lod, &r->model->lod[0]);
    }
    EXPECT_EQ(r->clip_code, 0);
  }
  (void)too_far;
  (void)behind;
  (void)aside;
}

// left sits on the left edge and must have code exactly 4. top is above the +-136 ft limit, and
// only its bit 1 is checked. The centred cube must have code 0.
TEST(Render, ClipCodesOfPartlyVisibleObjects) {
  ModelsScope models;
  HookScope hooks;
  Scene scene;
  // At 400 ft the view is +-250 ft wide and +-136 ft high (f = 256, the y scale).
  WorldObject* left = scene.put(SYNTH_DESC_CUBE, -250, 0, 400);
  WorldObject* top = scene.put(SYNTH_DESC_CUBE, 0, 150, 400);
  scene.put(SYNTH_DESC_CUBE, 0, 0, 400);  // wholly inside: code 0
  world_link(&scene.world);
  scene.frame(camera_at(0, 0, 0));
  for (const RenderRecord* r : g_drawn) {
    const int want = r->object == left ? 4 : r->object == top ? 1 : 0;
    EXPECT_EQ(r->object == top ? r->clip_code & 1 : r->clip_code, want);
  }
  EXPECT_EQ(g_drawn.size(), 3u);
}

// Render mode 0 with a cube at 20000 ft, beyond the cube's far distance, so the cube is culled.
TEST(Render, RenderModeZeroRestsCulledObjects) {
  ModelsScope models;
  Scene scene;
  WorldObject* far = scene.put(SYNTH_DESC_CUBE, 0, 0, 20000);
  world_link(&scene.world);
  world_params(&scene.world, 0, 1, 0, 0, 25, 16);
  scene.frame(camera_at(0, 0, 0));
  EXPECT_EQ(far->flags & WOBJ_REST, WOBJ_REST);
  scene.frame(camera_at(0, 0, 0));
  EXPECT_EQ(far->flags & WOBJ_REST, 0);  // the next test only clears it
}

// The dump must begin at offset 0 of stderr. Searching again from offset 1 proves the second frame
// prints no second dump.
TEST(Render, DumpsTheGridOnTheFirstFrameOnly) {
  ModelsScope models;
  Scene scene;
  scene.put(SYNTH_DESC_CUBE, 10, 0, 20);
  world_link(&scene.world);
  EnvScope env("RDUMPW", "1");
  testing::internal::CaptureStderr();
  scene.frame(camera_at(0, 0, 0));
  scene.frame(camera_at(0, 0, 0));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("world gw 5 gh 5\nglobal\ncell 0 nbr []\ne400 0003 10 20\ncell 1 nbr []\n"), 0u) << err;
  EXPECT_EQ(err.find("world gw", 1), std::string::npos);
}

// The result is the square root in 16.16 fixed point: 65536 gives 256 << 16. For each input it may
// fall short of the exact root by up to want/256 + 1024, but never exceed it.
TEST(Render, IntegerSquareRoot) {
  EXPECT_EQ(render_isqrt(65536), 256u << 16);
  EXPECT_EQ(render_isqrt(0), 0u);
  for (uint32_t x : {1u, 2u, 3u, 100u, 65535u, 262143u, 262144u, 1000000u, 91136u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const double want = std::sqrt(double(x)) * 65536.0;
    EXPECT_NEAR(double(render_isqrt(x)), want, want / 256 + 1024) << x;
    EXPECT_LE(double(render_isqrt(x)), want) << x;
  }
}

// The result is a * 2^shift / b, truncated toward zero and clamped to +-0x7F00. For example, (3 <<
// 16) * 256 / (10 << 16) = 76.8, which comes out as 76, or -76 when either sign is negative. A
// zero divisor gives the clamp with the dividend's sign, or 0 for a zero dividend.
TEST(Render, SaturatingDivision) {
  EXPECT_EQ(render_div_sat(5, 0, 7), 0x7F00);
  EXPECT_EQ(render_div_sat(-5, 0, 7), -0x7F00);
  EXPECT_EQ(render_div_sat(0, 0, 7), 0);
  EXPECT_EQ(render_div_sat(3 << 16, 10 << 16, 8), 76);
  EXPECT_EQ(render_div_sat(-(3 << 16), 10 << 16, 8), -76);
  EXPECT_EQ(render_div_sat(3 << 16, -(10 << 16), 8), -76);
  EXPECT_EQ(render_div_sat(1000 << 16, 1 << 16, 8), 0x7F00);  // 256000 does not fit
  EXPECT_EQ(render_div_sat(0, 7, 8), 0);
  EXPECT_EQ(render_div_sat(INT32_MIN, INT32_MIN, 15), 0);
  // Camera-space values of a unit and more (16.16) come out to within a
  // rounding step; smaller ones lose their low bits as the 1990 code did.
  EXPECT_EQ(render_div_sat(1, 3, 8), 0);
  // Only pairs whose exact quotient stays below 30000, and so within the clamp, are checked, to a
  // tolerance of q/128 + 1.
  for (int32_t a : {1 << 16, 77 << 16, 5000 << 16, 123456 << 8, 1 << 28}) {
    for (int32_t b : {3 << 16, 1000 << 16, 65536 << 4, 1 << 28}) {
      const double q = double(a) * 256 / b;
      if (q < 30000) {
        EXPECT_NEAR(render_div_sat(a, b, 8), q, q / 128 + 1) << a << " " << b;
      }
    }
  }
}

// The projection uses the centre and zoom left by the preceding frame. The point (10, 5, 100)
// lands 25 pixels right and 12 up. Points with |x| or |y| large against z become +-10000 on that
// axis only.
TEST(Render, PlainProjectionSentinels) {
  ModelsScope models;
  Scene scene;
  world_link(&scene.world);
  scene.frame(camera_at(0, 0, 0));  // centre (159, 99), zoom 8
  int32_t x, y;
  render_project_point_plain(3 << 16, 1 << 16, 1 << 15, &x, &y);
  EXPECT_EQ(x, 10000);
  EXPECT_EQ(y, 10000);
  render_project_point_plain(0, 0, 1 << 15, &x, &y);
  EXPECT_EQ(x, 159);
  EXPECT_EQ(y, 99);
  render_project_point_plain(-(3 << 16), 0, 1 << 15, &x, &y);
  EXPECT_EQ(x, -10000);
  EXPECT_EQ(y, 99);
  render_project_point_plain(10 << 16, 5 << 16, 100 << 16, &x, &y);
  EXPECT_EQ(x, 159 + 25);
  EXPECT_EQ(y, 99 - 12);
  render_project_point_plain(10 << 16, 0, -(100 << 16), &x, &y);  // behind: mirrored
  EXPECT_EQ(x, 159 - 25);
}

// Moving the view to x 40 with width 240 keeps the centre at (159, 99). An offset of 1440 sets
// both coordinates to OFFSCREEN_SENTINEL.
TEST(Render, DirectionToScreen) {
  ModelsScope models;
  Scene scene;
  world_link(&scene.world);
  Camera cam = camera_at(0, 0, 0, 300, 100, 0);
  cam.view_x = 40;
  cam.view_w = 240;
  scene.frame(cam);
  int32_t x, y;
  render_dir_to_screen(0, 0, &x, &y);
  EXPECT_EQ(x, 159);
  EXPECT_EQ(y, 99);
  // Where the forward direction shows from a camera turned by (heading,
  // pitch): 10 degrees of heading move it 45 pixels, 5 degrees of pitch 22
  // pixels times the vertical scale.
  render_dir_to_screen(80, 0, &x, &y);
  EXPECT_NEAR(x, 159 + 45, 1);
  EXPECT_EQ(y, 99);
  render_dir_to_screen(0, 40, &x, &y);
  EXPECT_EQ(x, 159);
  EXPECT_NEAR(y, 99 + 19, 1);
  render_dir_to_screen(1440, 0, &x, &y);
  EXPECT_EQ(x, OFFSCREEN_SENTINEL);
  EXPECT_EQ(y, OFFSCREEN_SENTINEL);
}

TEST(Render, AfterCollectAndTheSnapshot) {
  ModelsScope models;
  HookScope hooks;
  static int listed_in_order = 0;
  listed_in_order = 0;
  // The lambda captures nothing, so it converts to a plain function pointer. Its count lives in a
  // static variable. It counts draw-list positions whose record matches the before_draw log.
  render_hooks.after_collect = [](RenderRecord* head) {
    int n = 0;
    for (RenderRecord* r = head; r; r = r->next, n++) {
      if (n < int(g_drawn.size()) && g_drawn[size_t(n)] == r) listed_in_order++;
    }
  };
  Scene scene;
  scene.put(SYNTH_DESC_PAD, 0, 0, 900);
  scene.put(SYNTH_DESC_CUBE, 0, 40, 800);
  scene.put(SYNTH_DESC_PRIMS, 50, 60, 700);
  world_link(&scene.world);
  std::vector<uint8_t> snapshot(320 * 200, 0);
  render_snapshot_target = snapshot.data();
  const std::vector<uint8_t> px = scene.frame(camera_at(0, 100, 0, 0, 2860));
  // The frame is copied into the snapshot buffer, and the target pointer is reset afterwards.
  EXPECT_EQ(render_snapshot_target, nullptr);
  EXPECT_TRUE(snapshot == px);
  EXPECT_EQ(g_drawn.size(), 3u);
  EXPECT_EQ(listed_in_order, 3);  // the draw list, in drawing order
  EXPECT_EQ(g_drawn[0]->object->desc, SYNTH_DESC_PAD);  // priority 0 first
}

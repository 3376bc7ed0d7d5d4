// Object drawing: faces, BSP order, primitives, clipping, the 2D cache, the
// debug dumps and golden frames of synthetic scenes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "render/render_internal.h"
#include "tests/render/render_fixture.h"

namespace {

constexpr uint16_t DESC_TEST = 0xE600;  // test models go after the standard ones
constexpr uint16_t DESC_TEST2 = 0xE680;

SynthModel standard(uint16_t desc) {
  for (const SynthModel& m : synth_models())
    if (m.desc == desc) return m;
  return {};
}

// One detailed level only, always chosen.
SynthModel single(const std::string& name, uint16_t desc, const SynthLod& lod) {
  SynthModel m;
  m.name = name;
  m.desc = desc;
  m.far = 64;
  m.lod_distance = 64;
  m.lod[1] = lod;
  return m;
}

SynthLod quad_lod(int rule, int nz) {
  SynthLod lod;
  lod.verts = {{-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}};
  SynthPrim p;
  p.rule = rule;
  p.colour = 40;
  p.verts = {0, 1, 2, 3};
  synth_wind_toward(p, lod.verts, 0, 0, nz);
  lod.prims = {p};
  return lod;
}

struct EnvScope {
  std::string name;
  EnvScope(const char* n, const char* v) : name(n) { setenv(n, v, 1); }
  ~EnvScope() { unsetenv(name.c_str()); }
};

int count_lines(const std::string& text, const std::string& start) {
  int n = 0;
  size_t at = 0;
  while ((at = text.find("\n" + start, at)) != std::string::npos) {
    n++;
    at++;
  }
  return n + (text.compare(0, start.size(), start) == 0 ? 1 : 0);
}

}  // namespace

TEST(Draw, CubeShowsAtMostThreeFaces) {
  ModelsScope models;
  const std::set<uint8_t> faces = {16 + 16 + 10, 16 + 48 + 10, 16 + 80 + 8, 16 + 32 + 10, 16 + 64 + 10, 16 + 96 + 10};
  for (int h = 0; h < 2880; h += 170) {
    for (int p : {0, 150, 400, 2700, 2500}) {
      Scene scene;
      scene.put(SYNTH_DESC_CUBE, 0, 0, 0, (h * 7) % 2880);
      world_link(&scene.world);
      // The camera looks at the cube from 400 ft along heading h and pitch p.
      Camera cam = camera_at(0, 0, 0, h, p);
      const double a = h * 3.14159265358979 / 1440, e = p * 3.14159265358979 / 1440;
      cam.x = int32_t(400 * FOOT * std::sin(a) * std::cos(e));
      cam.y = int32_t(-400 * FOOT * std::sin(e));
      cam.z = int32_t(-400 * FOOT * std::cos(a) * std::cos(e));
      RenderCounts counts{};
      std::vector<uint8_t> px = scene.frame(cam, &counts);
      std::set<uint8_t> seen;
      for (uint8_t c : px)
        if (faces.count(c)) seen.insert(c);
      EXPECT_EQ(counts.objects, 1) << h << " " << p;
      EXPECT_LE(counts.primitives, 3) << h << " " << p;
      EXPECT_GE(counts.primitives, 1) << h << " " << p;
      EXPECT_LE(seen.size(), 3u) << h << " " << p;

      EXPECT_GE(seen.size(), 1u) << h << " " << p;
    }
  }
}

TEST(Draw, BspNodeOrdersTheQuadPair) {
  ModelsScope models;
  const uint8_t a = 16 + 80 + 6, b = 16 + 16 + 12;
  Scene scene;
  scene.put(SYNTH_DESC_BSPPAIR, 0, 0, 600);
  world_link(&scene.world);
  // From -z the quad at -32 is nearer: the node draws it last.
  std::vector<uint8_t> px = scene.frame(camera_at(10, 10, 0));
  EXPECT_GT(count_colour(px, b), count_colour(px, a));
  // From +z the quad at +32 faces the camera: drawn last.
  px = scene.frame(camera_at(10, 10, 1200, 1440));
  EXPECT_GT(count_colour(px, a), count_colour(px, b));
}

TEST(Draw, NeverRuleOnANodeHidesItsSubtree) {
  SynthModel pair = standard(SYNTH_DESC_BSPPAIR);
  pair.desc = DESC_TEST;
  pair.name = "hidden";
  pair.lod[1]->nodes[0].rule = SYNTH_FACE_NEVER;
  ModelsScope models({pair});
  Scene scene;
  scene.put(DESC_TEST, 0, 0, 600);
  world_link(&scene.world);
  RenderCounts counts{};
  scene.frame(camera_at(0, 0, 0), &counts);
  EXPECT_EQ(counts.objects, 1);
  EXPECT_EQ(counts.primitives, 0);
}

// Malformed trees: children that lead back to the root. Without a bound on
// the nodes visited, two such children make the walk exponential in depth.
TEST(Draw, BspWalkIsBoundedInNodesVisited) {
  SynthLod lod = quad_lod(SYNTH_FACE_ALWAYS, -1);
  SynthNode root;
  root.leaf = false;
  root.rule = SYNTH_FACE_ALWAYS;
  root.plane = 0;
  root.first = 1;  // the quad's leaf on one side, the root again on the other
  root.second = 0;
  SynthNode loop = root;
  loop.first = 2;
  loop.second = 2;
  SynthNode leaf;
  leaf.faces = {0};
  lod.nodes = {root, leaf, loop};
  SynthModel once = single("once", DESC_TEST, lod);
  lod.nodes[0].first = 2;  // only loops: never reaches a leaf
  SynthModel spin = single("spin", DESC_TEST2, lod);
  ModelsScope models({once, spin});
  for (uint16_t desc : {DESC_TEST, DESC_TEST2}) {
    Scene scene;
    scene.put(desc, 0, 0, 500);
    world_link(&scene.world);
    RenderCounts counts{};
    scene.frame(camera_at(0, 0, 0), &counts);
    EXPECT_LT(g_render.bsp_nodes, 2 * RENDER_BSP_MAX_NODES) << desc;
    EXPECT_EQ(counts.objects, 1);
    if (desc == DESC_TEST) {
      EXPECT_GE(counts.primitives, 1);  // the quad, once per level of the loop
      EXPECT_LE(counts.primitives, 65);
    } else {
      EXPECT_EQ(counts.primitives, 0);
    }
  }
}

TEST(Draw, FacingRulesOfFaces) {
  struct Case {
    int rule;
    int facing;  // +1: wound toward the camera, -1: away
    int drawn;
  };
  const Case cases[] = {{SYNTH_FACE_ALWAYS, -1, 1}, {SYNTH_FACE_NEVER, +1, 0}, {SYNTH_FACE_FRONT, +1, 1},
                        {SYNTH_FACE_FRONT, -1, 0},  {SYNTH_FACE_BACK, -1, 1},  {SYNTH_FACE_BACK, +1, 0}};
  for (const Case& c : cases) {
    // The camera looks along +z: a face toward it points along -z.
    ModelsScope models({single("quad", DESC_TEST, quad_lod(c.rule, -c.facing))});
    Scene scene;
    scene.put(DESC_TEST, 0, 0, 500);
    world_link(&scene.world);
    RenderCounts counts{};
    std::vector<uint8_t> px = scene.frame(camera_at(0, 0, 0), &counts);
    EXPECT_EQ(counts.primitives, c.drawn) << c.rule << " " << c.facing;
    EXPECT_EQ(count_colour(px, 40) > 0, c.drawn == 1) << c.rule << " " << c.facing;
  }
}

TEST(Draw, MalformedPrimitivesDrawNothing) {
  SynthLod lod;
  for (int k = 0; k < 31; k++) lod.verts.push_back({int16_t(k - 15), int16_t((k * 7) % 31 - 15), 0});
  SynthPrim big;  // 31 vertices: more than a polygon may have
  big.rule = SYNTH_FACE_ALWAYS;
  for (int k = 0; k < 31; k++) big.verts.push_back(k);
  SynthPrim past;  // a vertex index equal to the vertex count
  past.rule = SYNTH_FACE_ALWAYS;
  past.verts = {0, 1, 31};
  SynthPrim line;
  line.kind = SYNTH_PRIM_LINE;
  line.verts = {3, 200};
  SynthPrim disc;
  disc.kind = SYNTH_PRIM_DISC;
  disc.radius = 2;
  disc.verts = {40};
  lod.prims = {big, past, line, disc};
  ModelsScope models({single("bad", DESC_TEST, lod)});
  Scene scene;
  scene.put(DESC_TEST, 0, 0, 300);
  world_link(&scene.world);
  RenderCounts counts{};
  scene.frame(camera_at(0, 0, 0), &counts);
  EXPECT_EQ(counts.objects, 1);
  EXPECT_EQ(counts.primitives, 0);
}

TEST(Draw, DiscWiderThanAThousandPixelsIsNotDrawn) {
  SynthLod lod;
  lod.verts = {{0, 0, 0}};
  SynthPrim disc;
  disc.kind = SYNTH_PRIM_DISC;
  disc.colour = 12;
  disc.radius = 60;  // 60 ft
  disc.verts = {0};
  lod.prims = {disc};
  ModelsScope models({single("ball", DESC_TEST, lod)});
  for (auto [z, drawn] : {std::pair{2000, 1}, {100, 1}, {10, 0}}) {
    Scene scene;
    scene.put(DESC_TEST, 0, 0, z);
    world_link(&scene.world);
    RenderCounts counts{};
    std::vector<uint8_t> px = scene.frame(camera_at(0, 0, 0), &counts);
    EXPECT_EQ(counts.primitives, drawn) << z;
    if (z == 2000) {
      // r = 60 x 256 / 2000 = 7 pixels.
      const int n = count_colour(px, 12);
      EXPECT_GT(n, 120);
      EXPECT_LT(n, 200);
    }
  }
}

TEST(Draw, MarkerHookGetsTheScreenPoint) {
  ModelsScope models;
  static std::vector<std::array<int, 3>> marks;
  marks.clear();
  render_hooks.marker = [](WorldObject*, int id, int x, int y) { marks.push_back({id, x, y}); };
  Scene scene;
  scene.put(SYNTH_DESC_PRIMS, 0, 0, 600);
  world_link(&scene.world);
  RenderCounts counts{};
  std::vector<uint8_t> px = scene.frame(camera_at(0, 0, 0), &counts);
  ASSERT_EQ(marks.size(), 1u);
  // Marker vertex (48, 96) model units at scale 1: (48, 96) ft at 600 ft.
  EXPECT_EQ(marks[0][0], 7);
  EXPECT_NEAR(marks[0][1], 159 + 48 * 256 / 600, 2);
  EXPECT_NEAR(marks[0][2], 99 - 96 * 256 * 87 / 100 / 600, 2);
  EXPECT_EQ(counts.primitives, 5);  // polygon, line, point, disc, marker; kind 5 draws nothing
  EXPECT_GT(count_colour(px, 15), 20);  // the line
  EXPECT_EQ(count_colour(px, 14), 1);   // the point
  render_hooks = {};
  scene.frame(camera_at(0, 0, 0), &counts);
  EXPECT_EQ(counts.primitives, 4);  // no hook: markers are not counted
}

// The same vertices given as absolute digits and as bits come to the same
// camera-space points, so the frames are identical.
TEST(Draw, DigitAndBitEncodedTwinsGiveIdenticalPixels) {
  SynthModel digits = standard(SYNTH_DESC_CUBE);
  for (SynthVertex& v : digits.lod[1]->verts) v.parent = 255;
  digits.lod[1]->verts[3] = {64, 72, -64};  // a coordinate with three bits
  SynthModel bits = digits;
  bits.name = "cubebits";
  bits.desc = DESC_TEST;
  bits.lod[1]->flags = 0;
  ModelsScope models({digits, bits});
  for (int heading : {0, 333, 1000, 2222}) {
    std::vector<uint8_t> frames[2];
    for (int k = 0; k < 2; k++) {
      Scene scene;
      scene.put(k == 0 ? SYNTH_DESC_CUBE : DESC_TEST, 20, 30, 500, heading);
      world_link(&scene.world);
      frames[k] = scene.frame(camera_at(0, 0, 0, 30, 2850, 40));
    }
    EXPECT_TRUE(frames[0] == frames[1]) << heading;
    EXPECT_LT(count_colour(frames[0], SKY) + count_colour(frames[0], GROUND), 320 * 200);
  }
}

TEST(Draw, ClippedPolygonsStayInTheViewport) {
  // A pad large enough (over 2048 ft) for the precise projection near it.
  SynthModel huge = standard(SYNTH_DESC_PAD);
  huge.name = "huge";
  huge.desc = DESC_TEST;
  huge.scale_shift = 5;
  std::vector<SynthModel> all = synth_models();
  all.push_back(huge);
  ModelsScope models(all);
  for (int pose = 0; pose < 12; pose++) {
    Scene scene;
    for (int k = 0; k < 9; k++)
      scene.put(SYNTH_DESC_CUBE, (k % 3 - 1) * 110, (k / 3 - 1) * 70, 150 + 10 * pose, 100 * k);
    scene.put(SYNTH_DESC_BSPPAIR, 0, 0, 60);
    scene.put(DESC_TEST, 0, -40, 200);
    scene.put(SYNTH_DESC_PRIMS, -30, 20, 90);
    world_link(&scene.world);
    Camera cam = camera_at(0, 0, 0, (pose * 97) % 200 - 100, (pose * 53) % 160 - 80 + 2880, pose * 240);
    cam.heading = angle_norm(cam.heading);
    cam.pitch = angle_norm(cam.pitch);
    cam.view_x = 40;
    cam.view_y = 30;
    cam.view_w = 240;
    cam.view_h = 140;
    std::vector<uint8_t> px(320 * 200, 0xEE);
    RenderCounts counts{};
    render_frame(px.data(), &scene.world, &cam, &counts);
    EXPECT_GT(counts.primitives, 0) << pose;
    int outside = 0;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++)
        outside += (x < 40 || x >= 280 || y < 30 || y >= 170) && px[size_t(y * 320 + x)] != 0xEE;
    EXPECT_EQ(outside, 0) << pose;
  }
}

TEST(Draw, DistantStaticObjectIsRedrawnFromItsCache) {
  ModelsScope models;
  Scene scene;
  scene.put(SYNTH_DESC_PAD, 0, 0, 15000);
  world_link(&scene.world);
  world_params(&scene.world, 1, 1, 5, 1, 25, 16);
  auto cache_frame = [&]() { return scene.world.persist_cache[0] ? scene.world.persist_cache[0]->frame : -1; };
  scene.frame(camera_at(0, 300, 0, 0, 2870));
  EXPECT_EQ(cache_frame(), 0);
  scene.frame(camera_at(0, 300, 0, 10, 2870));  // turned by less than 16: the cache
  EXPECT_EQ(cache_frame(), 0);
  scene.frame(camera_at(0, 300, 0, 16, 2870));  // 16: drawn again, and cached afresh
  EXPECT_EQ(cache_frame(), 2);
  for (int frame = 3; frame <= 27; frame++) {
    scene.frame(camera_at(0, 300, 0, 16, 2870));
    EXPECT_EQ(cache_frame(), 2) << frame;
  }
  scene.frame(camera_at(0, 300, 0, 16, 2870));  // older than 25 frames
  EXPECT_EQ(cache_frame(), 28);
  // A cached frame shows the same picture as a fresh one when nothing moved.
  std::vector<uint8_t> cached = scene.frame(camera_at(0, 300, 0, 16, 2870));
  Scene fresh;
  fresh.put(SYNTH_DESC_PAD, 0, 0, 15000);
  world_link(&fresh.world);
  EXPECT_TRUE(cached == fresh.frame(camera_at(0, 300, 0, 16, 2870)));
}

TEST(Draw, DebugDumpsPrintTheVertexLineOncePerObject) {
  ModelsScope models;
  Scene scene;
  scene.put(SYNTH_DESC_CUBE, 0, -40, 300, 200);
  world_link(&scene.world);
  EnvScope rdebug("RDEBUG", "1");
  EnvScope vdump("VDUMP", "1");
  testing::internal::CaptureStderr();
  RenderCounts counts{};
  scene.frame(camera_at(0, 0, 0), &counts);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(counts.primitives, 3);
  EXPECT_EQ(count_lines(err, "  verts "), 1) << err;
  EXPECT_EQ(count_lines(err, "  poly "), 3) << err;
  EXPECT_EQ(count_lines(err, "cam 0 0 0 hpr 0 0 0 zoom 8\nmat full ["), 1) << err;
  EXPECT_EQ(count_lines(err, "obj cube     rel       0    -40     300 yaw  200 lod 1 view "), 1) << err;
}

TEST(Draw, GoldenFrames) {
  ModelsScope models;
  {
    Scene scene;
    scene.put(SYNTH_DESC_PAD, 1000, 0, 1700);
    scene.put(SYNTH_DESC_CUBE, 1000, 100, 1600, 200);
    scene.put(SYNTH_DESC_CUBE, 1300, 40, 2600, 700);
    scene.put(SYNTH_DESC_PRIMS, 1100, 60, 1500);
    scene.put(SYNTH_DESC_BSPPAIR, 880, 80, 1500, 100);
    world_link(&scene.world);
    expect_golden_frame("models", scene.frame(camera_at(1000, 140, 1200, 0, 2860)));
  }
  {
    Scene scene;
    for (int k = 0; k < 30; k++) scene.put(SYNTH_DESC_CUBE, (k % 6) * 200 - 500, 32, 800 + (k / 6) * 300, k * 150);
    scene.put(SYNTH_DESC_PAD, 0, 0, 1400);
    scene.put(SYNTH_DESC_PAD, 0, 0, 9000);
    world_link(&scene.world);
    Camera cam = camera_at(-300, 400, 0, 60, 2780, 200);
    cam.view_y = 20;
    cam.view_h = 160;
    expect_golden_frame("village", scene.frame(cam));
  }
  {
    Scene scene;
    scene.put(SYNTH_DESC_PAD, 0, 0, 0);
    scene.put(SYNTH_DESC_CUBE, 40, 30, 90, 300);
    scene.put(SYNTH_DESC_BSPPAIR, -50, 40, 70, 2600);
    scene.put(SYNTH_DESC_PRIMS, 10, 60, 50);
    world_link(&scene.world);
    expect_golden_frame("closeup", scene.frame(camera_at(0, 30, 0, 2840, 60, 2800)));
  }
}

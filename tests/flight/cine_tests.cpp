// The cinematic camera: landmark priorities by name and type, the scores and
// limits of a landmark ahead, the last four never chosen again, spots in
// high and low flight, cuts, the zoom steps' hysteresis and the Shift+F7 key.
#include "flight/cine.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "core/mods.h"
#include "flight/game_views.h"
#include "synthgame/exe_builder.h"
#include "synthgame/model_builder.h"
#include "tests/flight/flight_fixture.h"

namespace {

constexpr int32_t FT = 256;

// A session whose followed object is the player at (x, y, z) feet, heading h,
// and the objects pushed into its world.
struct CineScene {
  GameDataScope data;
  BareSession session;
  GameContext* ctx = session.ctx.get();
  CineScene(int32_t x, int32_t y, int32_t z, int heading) {
    cine_cache_clear();
    WorldObject* p = ctx->player;
    p->x = x * FT;
    p->y = y * FT;
    p->z = z * FT;
    p->heading = int16_t(heading);
  }
  WorldObject* add(uint16_t desc, int32_t x, int32_t z) {
    return world_push(&ctx->world, desc, x * FT, 0, z * FT, 0, true);
  }
  WorldObject* player() { return ctx->player; }
};

}  // namespace

TEST(Cine, NamePriorities) {
  const struct {
    const char* name;
    int priority;
  } cases[] = {
      {"tower", 10}, {"radar", 9},   {"hangar", 8},  {"bridge", 7},  {"bunker", 6}, {"dump", 5},  {"btr70", 4},
      {"forest", 2}, {"house1", 5},  {"house9", 5},  {"house0", 0},  {"house", 0},  {"house12", 0}, {"houseX", 0},
      {"Tower", 0},  {"towers", 0},  {"tree", 0},    {"", 0},
      // A name that matches nothing is tried once more without a final "d".
      {"bunkerd", 6}, {"towerd", 10}, {"house2d", 5}, {"oild", 7}, {"dd", 0}, {"d", 0}, {"towerdd", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cine_name_priority(c.name), c.priority) << c.name;
}

TEST(Cine, TypePrioritiesAndTops) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  cine_cache_clear();
  const struct {
    const char* name;
    uint16_t desc;
    int priority;
    int32_t top;  // the largest |y| of the detailed model, shifted by its scale
  } cases[] = {
      {"tower", SYNTH_DESC_TOWER, 10, 124},       {"hangar (scale 1)", SYNTH_DESC_HANGAR, 8, 90},
      {"bridge (scale 2)", SYNTH_DESC_BRIDGE, 7, 52}, {"house2", SYNTH_DESC_HOUSE2, 5, 60},
      {"bunkerd", SYNTH_DESC_BUNKER_WRECK, 6, 20}, {"truck", SYNTH_DESC_TRUCK, 4, 18},
      {"house", SYNTH_DESC_HOUSE, 0, 40},         {"tree", SYNTH_DESC_TREE, 0, 50},
      {"no model", 0x1234, 0, 10},
  };
  for (int pass = 0; pass < 2; pass++) {  // the second from the cache
    for (const auto& c : cases) {
      int32_t top = -1;
      EXPECT_EQ(cine_type_priority(c.desc, &top), c.priority) << c.name << " pass " << pass;
      EXPECT_EQ(top, c.top) << c.name << " pass " << pass;
    }
  }
  // A scale shift from the user's game image far past 16 bits either way:
  // the top saturates, or is 0.
  for (const auto& [shift, top] : {std::pair<int8_t, int32_t>{100, 32767}, {-100, 0}, {8, 31744}}) {
    exe_image.data[EXE_DS_BASE + SYNTH_DESC_TOWER + 12] = uint8_t(shift);
    model_cache_free();
    cine_cache_clear();
    int32_t t = -1;
    EXPECT_EQ(cine_type_priority(SYNTH_DESC_TOWER, &t), 10) << int(shift);
    EXPECT_EQ(t, top) << int(shift);
  }
}

TEST(Cine, LandmarkScoresAndLimits) {
  GameDataScope data;
  const struct {
    const char* name;
    int heading;
    int32_t dx, dz;  // feet from the followed object
    bool qualifies;
    int64_t score;  // priority 10
  } cases[] = {
      {"2000 ft straight ahead", 0, 0, 2000, true, 20000 - 1500},
      {"5000 ft ahead", 0, 0, 5000, true, 20000},
      {"1999 ft: too near", 0, 0, 1999, false, 0},
      {"12000 ft: the farthest", 0, 0, 12000, true, 20000 - 3500},
      {"12001 ft: too far", 0, 0, 12001, false, 0},
      {"behind", 0, 0, -5000, false, 0},
      {"at the lateral limit 5000 / 4 + 300", 0, 1550, 5000, true, 20000 - 3100},
      {"on the other side", 0, -1550, 5000, true, 20000 - 3100},
      {"one foot beyond it", 0, 1551, 5000, false, 0},
      {"heading 720 looks along -x", 720, -5000, 0, true, 20000},
      {"heading 1440 looks along -z", 1440, 0, -4000, true, 20000 - 500},
      // 4294967 ft x 1000 wraps a 32-bit sum to -296: a lateral of 0.
      {"far beside the path in a large world", 0, 4294967, 5000, false, 0},
  };
  for (const auto& c : cases) {
    WorldObject p{}, o{};
    p.x = 1000 * FT;
    p.z = 1000 * FT;
    p.heading = int16_t(c.heading);
    o.x = p.x + c.dx * FT;
    o.z = p.z + c.dz * FT;
    int64_t fx, fz, score = -1;
    cine_heading_vector(&p, &fx, &fz);
    EXPECT_EQ(cine_landmark_score(&p, &o, 10, fx, fz, &score), c.qualifies) << c.name;
    if (c.qualifies) {
      EXPECT_EQ(score, c.score) << c.name;
    }
  }
  // The camera test: distances rounded to the nearest foot, ahead along the heading.
  const struct {
    int32_t dx, dy, dz;
    int64_t distance, ahead;
  } tests[] = {{3, 0, 4, 5, 4}, {1, 1, 0, 1, 0}, {1, 1, 1, 2, 1}, {0, 0, -1600, 1600, -1600}, {-2, 0, 0, 2, 0}};
  for (const auto& t : tests) {
    WorldObject p{};
    p.x = p.y = p.z = 100 * FT;
    const int32_t c[3] = {p.x + t.dx * FT, p.y + t.dy * FT, p.z + t.dz * FT};
    int64_t ahead = 99;
    EXPECT_EQ(cine_landmark_test(&p, c, &ahead), t.distance) << t.dx << "," << t.dy << "," << t.dz;
    EXPECT_EQ(ahead, t.ahead) << t.dx << "," << t.dy << "," << t.dz;
  }
}

TEST(Cine, TheBestLandmarkAndNeverTheLastFourAgain) {
  CineScene s(20000, 500, 20000, 0);
  ASSERT_TRUE(s.data.ok());
  // Six towers ahead, best score first; a house and a hangar that lose to them.
  std::vector<WorldObject*> towers;
  for (int32_t ahead : {5000, 4000, 6500, 3000, 8000, 10000}) towers.push_back(s.add(SYNTH_DESC_TOWER, 20000, 20000 + ahead));
  s.add(SYNTH_DESC_HOUSE2, 20000, 25000);
  s.add(SYNTH_DESC_HANGAR, 20300, 25000);
  setenv("ZR_CINE_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  cine_enter(s.ctx);
  const std::string first = testing::internal::GetCapturedStderr();
  unsetenv("ZR_CINE_TRACE");
  EXPECT_EQ(first, "cine: tower at 20000,25000 (top 124)\n");
  EXPECT_EQ(cine_state()->landmark, towers[0]);
  EXPECT_EQ(cine_state()->zoom_step, -1);
  const int expected[] = {1, 2, 3, 4, 5, 0, 1};
  for (int k : expected) {
    cine_pick_landmark(&s.ctx->world, s.player());
    EXPECT_EQ(cine_state()->landmark, towers[size_t(k)]) << "tower " << k;
  }
  const CineState* st = cine_state();
  EXPECT_EQ(st->recent[0], towers[0]);
  EXPECT_EQ(st->recent[3], towers[3]);
  // Above 2500 ft nothing is a landmark.
  s.player()->y = 2500 * FT;
  cine_pick_landmark(&s.ctx->world, s.player());
  EXPECT_EQ(cine_state()->landmark, nullptr);
}

TEST(Cine, Spots) {
  struct Case {
    const char* name;
    int32_t y;  // feet
    int heading;
    int32_t dx[3], dz[3];  // the spots of three picks, feet from the followed object
    int32_t spot_y;
  };
  const Case cases[] = {
      {"low flight: 2500 ft ahead, 100 to the side, at 15 ft", 800, 0, {100, 100, 100}, {2500, 2500, 2500}, 15},
      {"low flight heading 720", 800, 720, {-2500, -2500, -2500}, {100, 100, 100}, 15},
      {"high flight: 4000 ft ahead, sides in turn", 3000, 0, {-300, 300, -300}, {4000, 4000, 4000}, 2960},
      {"high flight heading 2160", 3000, 2160, {4000, 4000, 4000}, {300, -300, 300}, 2960},
  };
  for (const Case& c : cases) {
    CineScene s(30000, c.y, 30000, c.heading);
    ASSERT_TRUE(s.data.ok());
    setenv("ZR_CINE_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    cine_enter(s.ctx);
    const std::string line = testing::internal::GetCapturedStderr();
    unsetenv("ZR_CINE_TRACE");
    char want[80];
    std::snprintf(want, sizeof want, "cine: no landmark, a spot at %d,%d,%d\n", cine_state()->spot[0] >> 8,
                  cine_state()->spot[1] >> 8, cine_state()->spot[2] >> 8);
    EXPECT_EQ(line, want) << c.name;
    for (int k = 0; k < 3; k++) {
      if (k > 0) cine_pick_landmark(&s.ctx->world, s.player());
      const CineState* st = cine_state();
      EXPECT_EQ(st->landmark, nullptr) << c.name;
      EXPECT_NEAR(st->spot[0] / FT - 30000, c.dx[k], 1) << c.name << " pick " << k;
      EXPECT_NEAR(st->spot[2] / FT - 30000, c.dz[k], 1) << c.name << " pick " << k;
      EXPECT_EQ(st->spot[1] / FT, c.spot_y) << c.name;
    }
  }
  // High flight with a known movement: the spot lies 4000 ft along it.
  CineScene s(30000, 3000, 30000, 0);
  cine_enter(s.ctx);
  int32_t pos[3], heading, pitch, roll, zoom;
  cine_frame(s.ctx, pos, &heading, &pitch, &roll, &zoom);
  s.player()->x += 500 * FT;  // moving along +x, though heading 0 is +z
  cine_frame(s.ctx, pos, &heading, &pitch, &roll, &zoom);
  ASSERT_TRUE(cine_state()->movement_known);
  EXPECT_EQ(cine_state()->movement[0], 500 * FT);
  cine_pick_landmark(&s.ctx->world, s.player());
  EXPECT_EQ(cine_state()->spot[0], s.player()->x + 4000 * FT + 300 * FT);
  EXPECT_EQ(cine_state()->spot[2], s.player()->z);
}

TEST(Cine, CutsAndZoomSteps) {
  // The followed object level with the camera on one tower; it moves along
  // z so that the camera is d ft ahead of it.
  CineScene s(40000, 128, 0, 0);
  ASSERT_TRUE(s.data.ok());
  WorldObject* tower = s.add(SYNTH_DESC_TOWER, 40000, 50000);
  WorldObject* house = s.add(SYNTH_DESC_HOUSE2, 40000, 60000);
  WorldObject* p = s.player();
  auto at = [&](int32_t d) { p->z = 50000 * FT - d * FT; };
  at(3000);
  cine_enter(s.ctx);
  ASSERT_EQ(cine_state()->landmark, tower);
  const struct {
    int32_t d;
    int step;
    bool cut_or_zoom;
  } frames[] = {
      {3000, 2, true},   // set from the distance
      {4500, 2, false},  // step 3 wants more than 4000 x 1.15
      {4600, 2, false},
      {4601, 3, true},
      {3500, 3, false},  // down needs less than 4000 x 0.87
      {3480, 3, false},
      {3479, 2, true},
      {9300, 3, true},  // one step a frame
      {9300, 4, true},
      {16000, 4, false},
      {1740, 3, true},   // 4 -> 3: under 8000 x 0.87
      {1740, 2, true},   // 3 -> 2: under 4000 x 0.87
      {1740, 2, false},  // 2 -> 1 needs under 1740
      {1739, 1, true},
  };
  for (const auto& f : frames) {
    at(f.d);
    int32_t pos[3], heading = -1, pitch = -1, roll = -1, zoom = -1;
    EXPECT_EQ(cine_frame(s.ctx, pos, &heading, &pitch, &roll, &zoom), f.cut_or_zoom) << f.d;
    EXPECT_EQ(zoom, f.step) << f.d;
    EXPECT_EQ(cine_state()->landmark, tower) << f.d;
    EXPECT_EQ(pos[0], tower->x);
    EXPECT_EQ(pos[1], tower->y + 124 * FT + 1024);
    EXPECT_NEAR(heading, 1440, 1) << f.d;  // looking back along -z at the aircraft
    EXPECT_EQ(roll, 0);
  }
  // Past the tower by more than 1500 ft: a cut to the next landmark ahead.
  setenv("ZR_CINE_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  at(-1600);
  int32_t pos[3], heading, pitch, roll, zoom;
  EXPECT_TRUE(cine_frame(s.ctx, pos, &heading, &pitch, &roll, &zoom));
  const std::string cut = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cut, "cine: cut, ahead -1600 dist 1600\ncine: house2 at 40000,60000 (top 60)\n");
  EXPECT_EQ(cine_state()->landmark, house);
  EXPECT_EQ(zoom, 4);  // 8400 ft: set afresh from the distance
  EXPECT_EQ(cine_state()->recent[0], tower);
  // Farther than 16000 ft: a cut; nothing qualifies, a spot.
  p->z = 60000 * FT - 16001 * FT;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(cine_frame(s.ctx, pos, &heading, &pitch, &roll, &zoom));
  unsetenv("ZR_CINE_TRACE");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cine: no landmark, a spot at"), std::string::npos);
  EXPECT_EQ(cine_state()->landmark, nullptr);
}

TEST(Cine, ShiftF7StartsTheModCamera) {
  CineScene s(40000, 128, 0, 0);
  ASSERT_TRUE(s.data.ok());
  s.add(SYNTH_DESC_TOWER, 40000, 5000);
  EXPECT_FALSE(cine_key(s.ctx, 0x4100));  // F7
  EXPECT_EQ(s.ctx->view_mode, VIEW_COCKPIT);
  EXPECT_TRUE(cine_key(s.ctx, 0x4102));
  EXPECT_EQ(s.ctx->view_mode, VIEW_MOD);
  EXPECT_EQ(s.ctx->forward_view, 0);
  EXPECT_EQ(s.ctx->mod_camera, mods_get(mods_find("cinematic")));
  EXPECT_NE(cine_state()->landmark, nullptr);
  // The flight's camera of view 16 runs the hook.
  game_camera_place(s.ctx);
  EXPECT_EQ(s.ctx->camera.z, 5000 * FT);
  EXPECT_EQ(s.ctx->zoom_offset, 3);  // 5000 ft
}

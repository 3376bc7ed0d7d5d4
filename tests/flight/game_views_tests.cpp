// Flight views, object shadows and ejection: the camera of every view mode
// for one pose, the mod camera's zoom limit, the slots of the ground shadows
// and the ejection seat's fates.
#include "flight/game_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/mods.h"
#include "flight/game.h"
#include "flight/game_input.h"
#include "flight/game_session.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "sim/ai.h"
#include "sim/damage.h"
#include "synthgame/custom_data.h"
#include "synthgame/exe_builder.h"
#include "tests/flight/flight_fixture.h"

namespace {

constexpr int32_t FT = 256;

struct Pose {
  int32_t x, y, z;  // feet
};

// Feet of a camera coordinate, and a pose offset from the target.
double feet(int32_t raw) { return raw / double(FT); }

}  // namespace

TEST(GameViews, CamerasOfEveryViewForOnePose) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  // The target at (10000, 2000, 30000) ft heading 480 (60 degrees: forward
  // is (-sin, cos) = (-0.866, 0.5)), pitch 40, roll 100.
  const double h = 480 * M_PI / 1440, s = std::sin(h), c = std::cos(h);
  const double o = 40 * M_PI / 1440;  // the orbit's first step
  struct Case {
    int mode;
    double dx, dy, dz;  // the camera relative to the target, feet
    int32_t heading, pitch, roll, zoom_offset;
  };
  const Case cases[] = {
      {VIEW_CHASE, 150 * s, 0, -150 * c, 480, 0, 0, 1},  // behind; the lagged roll starts level
      {VIEW_COCKPIT, 0, 0, 0, 480, 40, 100, 0},
      {VIEW_OVER, 0, 100, 0, 480, 2160, 0, 0},  // 100 ft above: higher than the over altitude of 1000 ft
      {VIEW_ORBIT, 150 * std::sin(o), 0, -150 * std::cos(o), 40, 0, 0, 1},
      {VIEW_SIDE_RIGHT, 150 * c, -5, 150 * s, 1200, 0, 0, 1},
      {VIEW_SIDE_LEFT, -150 * c, -5, -150 * s, 2640, 0, 0, 1},
      {VIEW_FRONT, -150 * s, -5, 150 * c, 1920, 0, 0, 1},
      {VIEW_TARGET, 0, 0, 0, 480, 0, 0, 0},  // no weapon camera: the target's position and heading
  };
  for (const Case& k : cases) {
    BareSession ses;
    GameContext* ctx = ses.ctx.get();
    WorldObject* t = ctx->view_target;
    t->x = 10000 * FT, t->y = 2000 * FT, t->z = 30000 * FT;
    t->heading = 480, t->pitch = 40, t->roll = 100;
    ctx->view_mode = k.mode;
    ctx->over_altitude = 1000;
    game_camera_place(ctx);
    const Camera& cam = ctx->camera;
    EXPECT_NEAR(feet(cam.x) - 10000, k.dx, 1.0) << k.mode;
    EXPECT_NEAR(feet(cam.y) - 2000, k.dy, 1.0) << k.mode;
    EXPECT_NEAR(feet(cam.z) - 30000, k.dz, 1.0) << k.mode;
    EXPECT_EQ(cam.heading, k.heading) << k.mode;
    EXPECT_EQ(cam.pitch, k.pitch) << k.mode;
    EXPECT_EQ(cam.roll, k.roll) << k.mode;
    EXPECT_EQ(ctx->zoom_offset, k.zoom_offset) << k.mode;
  }

  // The rear view looks back out of a point turned with the attitude: level,
  // 10 ft up and 3 ft back.
  BareSession ses;
  GameContext* ctx = ses.ctx.get();
  WorldObject* t = ctx->view_target;
  t->x = 10000 * FT, t->y = 2000 * FT, t->z = 30000 * FT, t->heading = 480;
  ctx->view_mode = VIEW_REAR;
  game_camera_place(ctx);
  EXPECT_NEAR(feet(ctx->camera.x) - 10000, 3 * s, 1.0);
  EXPECT_NEAR(feet(ctx->camera.y) - 2000, 10, 1.0);
  EXPECT_NEAR(feet(ctx->camera.z) - 30000, -3 * c, 1.0);
  EXPECT_EQ(ctx->camera.heading, 1920);

  // The fixed observer: placed ahead of the target when chosen, 15 ft up,
  // looking at the target from there on.
  view_set(ctx, VIEW_OBSERVER);
  t->x += 500 * FT;
  game_camera_place(ctx);
  EXPECT_NEAR(feet(ctx->camera.x) - 10000, 100 * c - 2500 * s, 1.0);
  EXPECT_EQ(ctx->camera.y, 3840);
  EXPECT_NEAR(feet(ctx->camera.z) - 30000, 100 * s + 2500 * c, 1.0);
  EXPECT_EQ(ctx->zoom_offset, 2);
  // The target 2615 ft along x and 1337 ft back along z, 1985 ft higher.
  EXPECT_NEAR(ctx->camera.heading, 1943, 3);
  EXPECT_NEAR(ctx->camera.pitch, 272, 3);
}

namespace {

bool g_cut = true;
int32_t g_hook_offset = 3;
bool mod_camera(GameContext*, int32_t* position, int32_t* heading, int32_t* pitch, int32_t* roll,
                int32_t* zoom_offset) {
  position[0] = 1, position[1] = 2, position[2] = 3;
  *heading = 100, *pitch = 200, *roll = 300;
  *zoom_offset = g_hook_offset;
  return g_cut;
}

}  // namespace

TEST(GameViews, ModCameraKeepsTheZoomWithinThirteen) {
  ModRecord mod{};
  mod.hooks.camera_frame = mod_camera;
  struct Case {
    int zoom;
    int32_t hook_offset, offset;
  };
  const Case cases[] = {{12, 3, 1}, {7, 3, 3}, {10, 5, 3}, {6, -2, -2}};
  for (const Case& c : cases) {
    BareSession s;
    GameContext* ctx = s.ctx.get();
    ctx->zoom = c.zoom;
    g_hook_offset = c.hook_offset;
    game_mod_camera_start(ctx, &mod);
    EXPECT_EQ(ctx->view_mode, VIEW_MOD);
    EXPECT_EQ(ctx->forward_view, 0);
    game_camera_place(ctx);
    EXPECT_EQ(ctx->zoom_offset, c.offset) << c.zoom << " " << c.hook_offset;
    EXPECT_EQ(ctx->camera.x, 1);
    EXPECT_EQ(ctx->camera.heading, 100);
  }
  // A mod without a camera hook takes no view.
  BareSession s;
  ModRecord none{};
  game_mod_camera_start(s.ctx.get(), &none);
  game_mod_camera_start(s.ctx.get(), nullptr);
  EXPECT_EQ(s.ctx->view_mode, VIEW_COCKPIT);
}

TEST(GameViews, TargetViewsNeedATarget) {
  BareSession s;
  GameContext* ctx = s.ctx.get();
  ctx->view_mode = VIEW_CHASE;
  ctx->look_pitch = 80;
  view_set(ctx, VIEW_FROM_TARGET);
  EXPECT_EQ(ctx->view_mode, VIEW_CHASE);  // kept, but the view reset still ran
  EXPECT_EQ(ctx->look_pitch, 0);
  ctx->view_target_id = 7;
  view_set(ctx, VIEW_FROM_TARGET);
  EXPECT_EQ(ctx->view_mode, VIEW_FROM_TARGET);
  ctx->view_target_id = 0;
  ctx->forward_view = 1;
  EXPECT_EQ(game_key(ctx, 0x4100), GAME_GO_ON);  // F7 without a target: only the flag
  EXPECT_EQ(ctx->view_mode, VIEW_FROM_TARGET);
  EXPECT_EQ(ctx->forward_view, 0);
  struct Zoom {
    int from, direction, to;
  };
  for (const Zoom& z : {Zoom{11, 1, 12}, Zoom{12, 1, 12}, Zoom{7, -1, 6}, Zoom{6, -1, 6}}) {
    ctx->zoom = z.from;
    EXPECT_EQ(view_zoom_step(ctx, z.direction), z.to);
  }
}

namespace {

AiRecord g_records[16];
AiRecord* fixture_record(int id) { return id >= 3 && id < 16 && g_records[id].cls ? &g_records[id] : nullptr; }

}  // namespace

TEST(GameViews, ShadowsFollowUpToFiveFlyingObjects) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  // Seven flying objects of the helicopter's class (AI-driven, kind 1) near the
  // camera, one far away and one that is a wreck.
  MissionState& m = mission_state;
  static MissionObject objects[12];
  for (MissionObject& o : objects) o = MissionObject{};
  m.objects = objects;
  m.object_count = 11;
  BareSession s;
  GameContext* ctx = s.ctx.get();
  WorldObject* world_objects[12] = {};
  ctx->objects = world_objects;
  ctx->object_count = 12;
  for (int k = 0; k < GAME_SHADOWS; k++) {
    ctx->shadow_objects[k] = world_push(&ctx->world, GAME_DESC_SHADOW, 0, 0, 0, 0, true);
    ctx->shadow_objects[k]->flags = 0x8004;
  }
  const uint16_t heli = exe_object_type_by_name("heli");
  for (int id = 3; id <= 11; id++) {
    const bool far = id == 10, wreck = id == 11;
    WorldObject* o = world_push(&ctx->world, wreck ? GAME_DESC_WRECK : heli, (far ? 9000 : 100 * id) * FT,
                                3000 * FT, 0, 720, true);
    o->flags |= 0x0801;
    world_objects[id] = o;
    objects[id - 1].cls = SYNTH_CLASS_HELICOPTER;
    objects[id - 1].desc = o->desc;
    g_records[id] = AiRecord{};
    g_records[id].cls = SYNTH_CLASS_HELICOPTER;
  }
  world_link(&ctx->world);
  game_index_objects(ctx);
  AiRecord* (*const saved)(int) = game_ai_record;
  game_ai_record = fixture_record;
  ctx->shadow_second = -1;
  ctx->shadow_detail = 255;
  career.options.detail = 2;
  game_shadows_frame(ctx);

  // The global list holds the last pushed first: slots 4 down to 0 take five
  // of the six near ones; the far one and the wreck never get one.
  int held = 0;
  for (int slot = 0; slot < GAME_SHADOWS; slot++) {
    const int id = ctx->shadow_ids[slot];
    ASSERT_GE(id, 3) << slot;
    ASSERT_LE(id, 9) << slot;
    held++;
    EXPECT_TRUE(g_records[id].flags & AI_FLAG_SHADOWED);
    const WorldObject* sh = ctx->shadow_objects[slot];
    EXPECT_TRUE(sh->flags & WOBJ_SHOWN);
    EXPECT_EQ(sh->desc, SYNTH_DESC_ZR44_SHADOW);  // the default pair
    EXPECT_EQ(sh->x, world_objects[id]->x);
    EXPECT_EQ(sh->y, 0);
    EXPECT_EQ(sh->heading, 720);
  }
  EXPECT_EQ(held, 5);
  int without = 0;
  for (int id = 3; id <= 9; id++) without += (g_records[id].flags & AI_FLAG_SHADOWED) ? 0 : 1;
  EXPECT_EQ(without, 2);

  // A shadowed object that lands as a wreck loses its slot at the next review.
  const int first = ctx->shadow_ids[4];
  world_objects[first]->desc = GAME_DESC_WRECK;
  ctx->seconds = 1;
  game_shadows_frame(ctx);
  EXPECT_FALSE(g_records[first].flags & AI_FLAG_SHADOWED);
  for (int slot = 0; slot < GAME_SHADOWS; slot++) EXPECT_NE(ctx->shadow_ids[slot], first);

  // Detail 1 frees every slot and takes none.
  career.options.detail = 1;
  ctx->seconds = 2;
  game_shadows_frame(ctx);
  for (int slot = 0; slot < GAME_SHADOWS; slot++) {
    EXPECT_EQ(ctx->shadow_ids[slot], 0);
    EXPECT_FALSE(ctx->shadow_objects[slot]->flags & WOBJ_SHOWN);
  }
  game_ai_record = saved;
  mission_state = MissionState{};
}

namespace {

struct Ejection {
  uint8_t fate;
  uint16_t end_second;
  int phase;
  uint16_t seat_desc;
  bool seat_shown;
  uint32_t frames;
};

// Ejects at altitude feet with the fate given, then steps until the flight's
// end is set or 6000 frames (140 s) have gone.
Ejection eject_at(int32_t altitude, int roll, uint8_t fate) {
  BareSession s;
  GameContext* ctx = s.ctx.get();
  ctx->eject_seat = world_push(&ctx->world, GAME_DESC_SEAT, 0, 0, 0, 0, true);
  ctx->canopy = world_push(&ctx->world, GAME_DESC_CANOPY, 0, 0, 0, 0, true);
  ctx->player->y = altitude * FT;
  ctx->player->heading = 720;
  ctx->player->roll = int16_t(roll);
  career.fate = fate;
  ctx->ticks = 10 * 256;
  ctx->seconds = 10;
  game_eject(ctx);
  EXPECT_EQ(ctx->ejected, 1);
  EXPECT_EQ(ctx->view_target, ctx->eject_seat);
  EXPECT_EQ(ctx->view_target_id, 1);
  EXPECT_EQ(ctx->panel_on, 0);
  // 20 ft up the aircraft's axis rounded down to whole feet: 19 up, or 20
  // down, as the table's 90 degrees is 16383.
  EXPECT_EQ(ctx->eject_seat->y, ctx->player->y + (roll == 1440 ? -20 : 19) * FT);
  Ejection e{};
  for (e.frames = 0; e.frames < 6000 && ctx->end_second == GAME_NO_END; e.frames++) {
    ctx->dt = 6;
    ctx->ticks += 6;
    ctx->seconds = uint16_t(ctx->ticks >> 8);
    game_eject_step(ctx);
  }
  e.fate = career.fate;
  e.end_second = ctx->end_second;
  e.phase = game_eject_state.phase;
  e.seat_desc = ctx->eject_seat->desc;
  e.seat_shown = ctx->eject_seat->flags & WOBJ_SHOWN;
  // Four seconds after landing under the chute.
  if (e.phase == 4) {
    EXPECT_EQ(ctx->end_second, ctx->seconds + 4);
  }
  return e;
}

}  // namespace

TEST(GameEject, TheChuteDecidesTheFate) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  // Inverted near the ground, the seat goes down before any chute.
  const Ejection low = eject_at(25, 1440, FATE_NORMAL);
  EXPECT_EQ(low.fate, FATE_TIME_EXPIRED);
  EXPECT_EQ(low.end_second, 0);  // at once
  EXPECT_LT(low.phase, 2);
  EXPECT_FALSE(low.seat_shown);

  const Ejection high = eject_at(200, 0, FATE_NORMAL);
  EXPECT_EQ(high.fate, FATE_NORMAL);
  EXPECT_EQ(high.phase, 4);
  EXPECT_EQ(high.seat_desc, GAME_DESC_CHUTE_OPEN);
  EXPECT_TRUE(high.seat_shown);
  EXPECT_NE(high.end_second, GAME_NO_END);

  const Ejection doomed = eject_at(200, 0, FATE_TIME_EXPIRED);
  EXPECT_EQ(doomed.phase, 0);  // the chute never opens
  EXPECT_EQ(doomed.end_second, 0);
  EXPECT_EQ(doomed.seat_desc, GAME_DESC_SEAT);
}

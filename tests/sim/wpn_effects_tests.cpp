// The weapons' effects: explosion, smoke and crater slots with their reuse,
// burning emitters, the puffs' ageing, the decoys' flight, the render hooks
// (the smoke and flare patches, the explosion's sparks and the flare's
// flicker drawn once and replayed by the hi-res pass), and the cameras of
// the weapon views.
#include "sim/wpn_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/angle.h"
#include "render/model.h"
#include "render/raster.h"
#include "render/render_internal.h"
#include "render/rhd.h"
#include "render/rhd_internal.h"
#include "tests/sim/wpn_fixture.h"

using namespace wpn_test;

namespace {

const WorldObject* pooled(const WpnWorld& w, int32_t index) { return w.ctx->world.pool.data() + (index - 1); }
bool shown(const WpnWorld& w, int32_t index) { return pooled(w, index)->flags & WOBJ_SHOWN; }

void explode_at(int32_t x_ft, bool burning) {
  int32_t pos[3];
  WpnWorld::at(pos, x_ft, 0, 1000);
  wpn_explosion(pos, burning, false);
}

}  // namespace

TEST(WeaponEffects, ATenthExplosionReusesTheOldestSlot) {
  struct Case {
    const char* name;
    int tick_step;   // between the nine explosions
    bool burning;    // the nine
    int want_slot;
    bool emitter;
  };
  const Case cases[] = {
      {"the first is the oldest", 10, false, 8, false},
      {"a burning one leaves an emitter where it was", 10, true, 8, true},
      {"all of one tick: slot 0 wins the tie", 0, false, 0, false},
  };
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    w.start();
    for (int k = 0; k < WPN_EXPLOSIONS; k++) {
      w.ctx->ticks = uint32_t(100 + c.tick_step * k);
      explode_at(100 * k, c.burning);
    }
    const WpnEffects& e = wpn_effects();
    for (int k = 0; k < WPN_EXPLOSIONS; k++) EXPECT_EQ(e.explosions[k].serial, WPN_EXPLOSIONS - k) << c.name << k;
    explode_at(5000, false);
    EXPECT_EQ(e.explosions[c.want_slot].serial, 10) << c.name;
    EXPECT_EQ(pooled(w, e.explosions[c.want_slot].object)->x, 5000 * FT) << c.name;
    EXPECT_EQ(e.emitters[0].active, c.emitter) << c.name;
    if (c.emitter) {
      EXPECT_EQ(e.emitters[0].x, 0) << c.name;  // the first explosion's place
      EXPECT_EQ(e.emitters[0].y, 2560) << c.name;
      EXPECT_EQ(e.active_smokes, 1) << c.name;  // and its first puff
    }
    // Forced into the world's draw: the first free of the five slots, then slot 0 again.
    EXPECT_EQ(w.ctx->world.forced[1], pooled(w, e.explosions[7].object)) << c.name;
    EXPECT_EQ(w.ctx->world.forced[0], pooled(w, e.explosions[c.want_slot].object)) << c.name;
  }
}

TEST(WeaponEffects, BurningExplosionsEndInEmittersThatPuff) {
  WpnWorld w;
  w.add_player(1000, 500, 1000);
  w.start();
  const WpnEffects& e = wpn_effects();
  // Two burning explosions end in the two emitters; a third replaces the
  // older one, emitter 2 on a tie.
  explode_at(100, true);
  explode_at(200, true);
  w.frames(43);  // 258 ticks: both past their 256
  EXPECT_FALSE(shown(w, e.explosions[8].object));
  ASSERT_TRUE(e.emitters[0].active && e.emitters[1].active);
  EXPECT_EQ(e.emitters[0].x, 100 * FT);
  EXPECT_EQ(e.emitters[1].x, 200 * FT);
  explode_at(300, true);
  w.frames(43);
  EXPECT_EQ(e.emitters[1].x, 300 * FT);
  EXPECT_EQ(e.emitters[0].x, 100 * FT);
  // An emitter puffs a rising puff every 3 s and goes out after 45 s.
  const int32_t before = e.active_smokes;
  w.frames(128);  // 3 s
  EXPECT_EQ(e.active_smokes, before + 2);
  w.frames(43 * 45);
  EXPECT_FALSE(e.emitters[0].active);
  EXPECT_FALSE(e.emitters[1].active);
}

TEST(WeaponEffects, PuffsAgeByTheirKind) {
  struct Case {
    int kind;
    int32_t y;          // ft
    int seconds;  // flown, in frames of 8 ticks
    bool shown;
  };
  // A still puff lasts 45 s, a rising one 25 s, a sinking one until it is under 1/256 ft.
  const Case cases[] = {{0, 100, 45, true}, {0, 100, 46, false}, {1, 100, 25, true},
                        {1, 100, 26, false}, {2, 100, 2, true},   {2, 20, 2, false}};
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    w.start();
    int32_t pos[3];
    WpnWorld::at(pos, 1000, c.y, 1000);
    wpn_smoke(pos, c.kind);
    const WpnEffects& e = wpn_effects();
    const SmokeSlot& s = e.smokes[WPN_SMOKES - 1];
    EXPECT_EQ(s.end_second, c.kind == 0 ? 45 : c.kind == 1 ? 25 : 0xFFFF);
    w.frames(c.seconds * 256 / 8, 8);
    const WorldObject* o = pooled(w, s.object);
    EXPECT_EQ(shown(w, s.object), c.shown) << c.kind << " " << c.seconds;
    EXPECT_EQ(e.active_smokes, c.shown ? 1 : 0) << c.kind << " " << c.seconds;
    if (!c.shown) continue;
    const int frames = c.seconds * 256 / 8;
    EXPECT_EQ(o->heading, (80 * frames) % 2880) << c.kind;
    if (c.kind == 0) {
      EXPECT_EQ(o->x, pos[0]);
      EXPECT_EQ(o->y, pos[1]);
    } else {
      const int32_t rise = 14 * 8 * frames;
      EXPECT_EQ(o->y, c.kind == 1 ? pos[1] + rise : pos[1] - rise) << c.kind;
      // The drift: 8 more each frame up to 2560, x += drift x 8 >> 8 after each frame's step.
      int64_t x = pos[0];
      int drift = 0;
      for (int f = 0; f < frames; f++) {
        x += (int64_t(drift) * 8) >> 8;
        drift = std::min(drift + 8, 2560);
      }
      EXPECT_EQ(o->x, x) << c.kind;
    }
  }
}

TEST(WeaponEffects, CratersTurnByChanceOnlyAtHighDetail) {
  for (uint8_t detail : {0, 1, 2}) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    w.start();
    career.options.detail = detail;
    rng_set_picks("1234");
    const uint32_t before = rng_calls();
    wpn_crater(700 * FT, 800 * FT);
    const CraterSlot& c = wpn_effects().craters[WPN_CRATERS - 1];
    const WorldObject* o = pooled(w, c.object);
    EXPECT_EQ(rng_calls() - before, detail >= 2 ? 1u : 0u) << int(detail);
    EXPECT_EQ(o->heading, detail >= 2 ? 1234 : 0) << int(detail);
    EXPECT_EQ(o->x, 700 * FT);
    EXPECT_EQ(o->y, 0);
    EXPECT_TRUE(o->flags & WOBJ_SHOWN);
  }
}

TEST(WeaponEffects, DecoysFlySidewaysSlowAndFall) {
  struct Case {
    const char* name;
    int type;
    uint8_t detail;
    int32_t y_ft;
  };
  for (const Case& c : {Case{"a flare at high detail", WPN_DECOY_FLARE, 2, 3000},
                        Case{"chaff at low detail", WPN_DECOY_CHAFF, 1, 3000},
                        Case{"a flare that reaches the ground", WPN_DECOY_FLARE, 1, 20}}) {
    WpnWorld w;
    w.add_player(1000, c.y_ft, 1000, 720);  // heading 720: along -x
    w.start();
    career.options.detail = c.detail;
    const int decoy = wpn_decoy_spawn(c.type == WPN_DECOY_FLARE ? 720 : -720, c.type);
    ASSERT_NE(decoy, 0) << c.name;
    const DecoyRecord& d = wpn_effects().decoys[1];
    EXPECT_EQ(d.object, decoy) << c.name;
    // 300 ft/s sideways: heading 1440 (-z) for the flare, 0 (+z) for the chaff.
    EXPECT_NEAR(d.vx, 0, 8) << c.name;
    EXPECT_NEAR(d.vz, c.type == WPN_DECOY_FLARE ? -76800 : 76800, 8) << c.name;
    EXPECT_EQ(pooled(w, decoy)->desc, c.type == WPN_DECOY_FLARE ? WPN_DESC_FLARE : WPN_DESC_CHAFF) << c.name;
    int32_t last_y = pooled(w, decoy)->y;
    uint32_t draws = 0;
    int frames = 0;
    while (shown(w, decoy) && frames < 400) {
      const uint32_t before = rng_calls();
      w.frame(8);
      draws += rng_calls() - before;
      frames++;
      if (!shown(w, decoy)) break;
      const int32_t y = pooled(w, decoy)->y;
      EXPECT_GE(y - last_y, -(5120 * 8 >> 8)) << c.name;  // at most 20 ft a second
      last_y = y;
      EXPECT_GE(d.vy, -5120) << c.name;
    }
    // 1280 ticks, unless it lands.
    if (c.y_ft > 1000) {
      EXPECT_EQ(frames, 161) << c.name;
    } else {
      EXPECT_LT(frames, 161) << c.name;
    }
    EXPECT_EQ(draws, c.detail > 1 ? 3u * uint32_t(frames - 1) : 0u) << c.name;
    // Dragged from 256 ticks on: slower than it started.
    EXPECT_LT(std::abs(d.vz), 76800) << c.name;
  }
}

TEST(WeaponEffects, TheSmokeHookPatchesTheSharedModels) {
  struct Case {
    int kind;
    int age;  // seconds
    uint16_t colours[3];
    uint16_t radii[3];
  };
  // Radii 18 + 36e/25, 20 + 40e/25, 16 + 32e/25 with e = 0, the age, or 4 x the age.
  const Case cases[] = {{0, 10, {0x280C, 0x1404, 0x4108}, {18, 20, 16}},
                        {1, 10, {0x2807, 0x1408, 0x4107}, {32, 36, 28}},
                        {2, 10, {0x280E, 0x140A, 0x4102}, {75, 84, 67}}};
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    w.start();
    int32_t pos[3];
    WpnWorld::at(pos, 1000, 100, 1000);
    wpn_smoke(pos, c.kind);
    w.ctx->seconds = uint16_t(c.age);
    WorldObject* puff = w.ctx->world.pool.data() + (wpn_effects().smokes[WPN_SMOKES - 1].object - 1);
    wpn_hook_smoke(puff);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(exe_ds_word(WPN_SMOKE_COLOURS[k]), c.colours[k]) << c.kind << k;
      EXPECT_EQ(exe_ds_word(WPN_SMOKE_RADII[k]), c.radii[k]) << c.kind << k;
    }
  }
  // Anything else is left alone.
  WpnWorld w;
  w.add_player(1000, 500, 1000);
  w.start();
  const uint16_t before = exe_ds_word(WPN_SMOKE_COLOURS[0]);
  const uint32_t draws = rng_calls();
  wpn_hook_smoke(w.object(1));
  EXPECT_EQ(exe_ds_word(WPN_SMOKE_COLOURS[0]), before);
  EXPECT_EQ(rng_calls(), draws);
}

namespace {

// A draw target for the explosion hook: the classic renderer's surface and a
// record 100 units ahead, and the hi-res pass's projection.
class HookScene {
 public:
  HookScene() : pixels_(320 * 200, 0) {
    saved_ = {g_render.surface, g_render.current, g_render.centre_x, g_render.centre_y, g_render.zoom};
    raster_init(&g_render.surface, pixels_.data(), 320, 320, 200);
    raster_set_view(&g_render.surface, 0, 0, 320, 200);
    g_render.centre_x = g_render.surface.centre_x = 160;
    g_render.centre_y = g_render.surface.centre_y = 100;
    g_render.zoom = 7;
    record_.view_z = 100;
    record_.lod_shift = 2;
    g_render.current = &record_;
    g_rhd.f = 128;
  }
  ~HookScene() {
    rhd_pass_active = false;
    g_render.surface = saved_.surface;
    g_render.current = saved_.current;
    g_render.centre_x = saved_.centre_x;
    g_render.centre_y = saved_.centre_y;
    g_render.zoom = saved_.zoom;
  }
  HookScene(const HookScene&) = delete;
  HookScene& operator=(const HookScene&) = delete;

  // One draw of the marker at the screen centre: the picture and the draws.
  std::vector<uint8_t> draw(WorldObject* o, bool hires, uint32_t* draws) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    rhd_pass_active = hires;
    const uint32_t before = rng_calls();
    wpn_hook_explosion(o, WPN_MARKER_EXPLOSION, 160, 100);
    *draws = rng_calls() - before;
    rhd_pass_active = false;
    return pixels_;
  }

 private:
  struct Saved {
    Surface surface;
    RenderRecord* current;
    int16_t centre_x, centre_y;
    int32_t zoom;
  } saved_;
  std::vector<uint8_t> pixels_;
  RenderRecord record_{};
};

}  // namespace

TEST(WeaponEffects, TheHiResPassReplaysTheSparksWithoutDrawing) {
  struct Case {
    const char* name;
    bool flash;
    uint8_t detail;
    uint32_t draws;
  };
  for (const Case& c : {Case{"a flash: 16 sparks", true, 2, 16}, Case{"plain: 8 sparks", false, 2, 8},
                        Case{"plain at low detail: no sparks", false, 0, 0}}) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    w.start();
    career.options.detail = c.detail;
    HookScene scene;
    w.ctx->ticks = 1000;
    int32_t pos[3];
    WpnWorld::at(pos, 1000, 100, 1200);
    wpn_explosion(pos, false, c.flash);
    w.ctx->ticks = 1128;  // half its life
    WorldObject* o = w.ctx->world.pool.data() + (wpn_effects().explosions[8].object - 1);
    uint32_t draws = 0;
    // Two classic passes with other draws, each replayed by the hi-res pass.
    rng_set_picks("0,1,2,3,0,1,2,3,0,1,2,3,0,1,2,3");
    const std::vector<uint8_t> classic_a = scene.draw(o, false, &draws);
    EXPECT_EQ(draws, c.draws) << c.name;
    const std::vector<uint8_t> hires_a = scene.draw(o, true, &draws);
    EXPECT_EQ(draws, 0u) << c.name;
    EXPECT_EQ(scene.draw(o, true, &draws), hires_a) << c.name;
    EXPECT_EQ(wpn_effects().pick_count[8], c.draws) << c.name;
    for (uint32_t k = 0; k < c.draws; k++) EXPECT_EQ(wpn_effects().picks[8][k], k & 3) << c.name << k;
    rng_set_picks("3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3");
    const std::vector<uint8_t> classic_b = scene.draw(o, false, &draws);
    const std::vector<uint8_t> hires_b = scene.draw(o, true, &draws);
    EXPECT_EQ(classic_a == classic_b, c.draws == 0) << c.name;
    EXPECT_EQ(hires_a == hires_b, c.draws == 0) << c.name;
    EXPECT_NE(std::count(hires_a.begin(), hires_a.end(), 0), 320 * 200) << c.name;
  }
}

TEST(WeaponEffects, TheFlaresFlickerIsDrawnOnceAndReplayed) {
  WpnWorld w;
  w.add_player(1000, 3000, 1000);
  w.start();
  const int decoy = wpn_decoy_spawn(720, WPN_DECOY_FLARE);
  WorldObject* o = w.ctx->world.pool.data() + (decoy - 1);
  struct Case {
    uint32_t ticks;   // since the release
    const char* picks;
    uint16_t colour;  // the word at DS 4414 + 2 x pick
    uint16_t radius;
    uint32_t draws;
  };
  // Past 256 ticks the radius grows: K = t - 256, 10 until then.
  const Case cases[] = {{100, "2", 0x3333, 10, 1}, {356, "1,4", 0x2222, uint16_t(4 + 100 * 120 / 1024), 2}};
  for (int k = 0; k < 4; k++) {
    exe_image.data[EXE_DS_BASE + WPN_DECOY_COLOURS + 2 * k] = uint8_t(0x11 * (k + 1));
    exe_image.data[EXE_DS_BASE + WPN_DECOY_COLOURS + 2 * k + 1] = uint8_t(0x11 * (k + 1));
  }
  for (const Case& c : cases) {
    w.ctx->ticks = c.ticks;
    rng_set_picks(c.picks);
    uint32_t before = rng_calls();
    wpn_hook_smoke(o);
    EXPECT_EQ(rng_calls() - before, c.draws) << c.ticks;
    EXPECT_EQ(exe_ds_word(WPN_FLARE_COLOUR), c.colour) << c.ticks;
    EXPECT_EQ(exe_ds_word(WPN_FLARE_RADIUS), c.radius) << c.ticks;
    // The hi-res pass writes the same without a draw, however often it runs.
    exe_image.data[EXE_DS_BASE + WPN_FLARE_COLOUR] = 0;
    exe_image.data[EXE_DS_BASE + WPN_FLARE_RADIUS] = 0;
    rng_set_picks("");
    rhd_pass_active = true;
    before = rng_calls();
    for (int k = 0; k < 3; k++) wpn_hook_smoke(o);
    rhd_pass_active = false;
    EXPECT_EQ(rng_calls(), before) << c.ticks;
    EXPECT_EQ(exe_ds_word(WPN_FLARE_COLOUR), c.colour) << c.ticks;
    EXPECT_EQ(exe_ds_word(WPN_FLARE_RADIUS), c.radius) << c.ticks;
  }
}

TEST(WeaponEffects, TheWeaponViewsCameras) {
  struct Case {
    const char* name;
    int mode;
    bool no_rotation;
    int applies;
    int32_t pos[3];  // ft
    int32_t heading, pitch, roll, free_flag;
  };
  // The player at (1000, 1000, 1000) heading 0, the target 1000 ft ahead (+z) on the ground.
  const Case cases[] = {
      // 200 ft back from 25 ft above A along the line from B to 20 ft above A, at least 5 ft up.
      {"6: behind the player, looking at the target", 6, false, 1, {1000, 1168, 860}, 0, 2515, 0, 1},
      {"7: behind the target, looking at the player", 7, false, 1, {1000, 5, 2143}, 1440, 355, 0, 1},
      {"8: riding the target", 8, false, 1, {1000, 5, 2000}, 300, 40, 20, 0},
      {"8: a target that does not turn", 8, true, 1, {1000, 5, 2000}, 0, 0, 0, 0},
      {"another view", 2, false, 0, {0, 0, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 1000, 1000);
    const int target = w.add(TARGET, ENEMY, 1000, 0, 2000, 300);
    w.start();
    WorldObject* t = w.object(target);
    t->pitch = 40;
    t->roll = 20;
    if (c.no_rotation) t->flags |= WOBJ_NO_ROTATION;
    w.ctx->view_mode = c.mode;
    w.ctx->view_target_id = uint16_t(target);
    int32_t pos[3] = {0, 0, 0}, heading = 0, pitch = 0, roll = 0, free_flag = 0;
    EXPECT_EQ(wpn_camera(w.ctx.get(), pos, &heading, &pitch, &roll, &free_flag), c.applies) << c.name;
    EXPECT_EQ(wpn_camera_object(w.ctx.get()), c.mode == 8 ? t : nullptr) << c.name;
    if (!c.applies) continue;
    for (int a = 0; a < 3; a++) EXPECT_NEAR(pos[a] / 256.0, c.pos[a], 2.0) << c.name << a;
    EXPECT_NEAR(heading, c.heading, 2) << c.name;
    EXPECT_NEAR(pitch, c.pitch, 3) << c.name;
    EXPECT_EQ(roll, c.roll) << c.name;
    EXPECT_EQ(free_flag, c.free_flag) << c.name;
  }
  // No target, no camera.
  WpnWorld w;
  w.add_player(1000, 1000, 1000);
  w.start();
  w.ctx->view_mode = 6;
  int32_t pos[3], h, p, r, f;
  EXPECT_EQ(wpn_camera(w.ctx.get(), pos, &h, &p, &r, &f), 0);
}

// The synthetic game's pooled types: the smoke's discs and the flare's disc
// lie where the weapons patch them, and a patch reaches the models' cached
// colours at once; the explosion carries the marker the hook draws at.
TEST(WeaponEffects, TheSyntheticGamesEffectModelsTakeThePatches) {
  ImageScope image(synth_exe_default_image());
  ArchiveScope archive(synth_model_pnt_entries());
  ASSERT_TRUE(archive.opened());
  Model* smoke = model_get(WPN_DESC_SMOKE);
  Model* flare = model_get(WPN_DESC_FLARE);
  Model* blast = model_get(WPN_DESC_EXPLOSION);
  ASSERT_TRUE(smoke && flare && blast);
  for (int k = 0; k < 3; k++) EXPECT_EQ(smoke->lod[1].prim_offsets[k], int32_t(EXE_DS_BASE + WPN_SMOKE_COLOURS[k] - 3));
  EXPECT_EQ(flare->lod[1].prim_offsets[0], int32_t(EXE_DS_BASE + WPN_FLARE_COLOUR - 3));
  wpn_smoke_colour(WPN_SMOKE_COLOURS[1], 0x1477);
  wpn_smoke_colour(WPN_FLARE_COLOUR, 0x5A2E);
  EXPECT_EQ(smoke->lod[1].prim_colours[1], 0x77);
  EXPECT_EQ(flare->lod[1].prim_colours[0], 0x2E);
  EXPECT_EQ(exe_ds_word(WPN_SMOKE_COLOURS[1]), 0x1477);
  EXPECT_EQ(exe_ds_word(WPN_FLARE_COLOUR), 0x5A2E);
  EXPECT_EQ(exe_byte(uint32_t(blast->lod[1].prim_offsets[0])) & 7, MODEL_MARKER);
  EXPECT_EQ(exe_word(uint32_t(blast->lod[1].prim_offsets[0]) + 3), WPN_MARKER_EXPLOSION);
  for (uint16_t desc : {WPN_DESC_WEAPON, WPN_DESC_CHAFF, exe_word(WPN_CRATER_DESC_AT)}) EXPECT_NE(model_get(desc), nullptr);
}

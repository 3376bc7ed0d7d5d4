// The weapons' hot paths over the crowded 500-object mission: "frames" is
// wpn_frame calls per second with ten homing weapons in flight and every
// effect busy (nine explosions, fourteen puffs, both emitters, both decoys);
// "calls" is wpn_hook_designator calls per second over a draw list of 30
// candidates, each with its sight query.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/mission_scene.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "frontend/roster.h"
#include "render/raster.h"
#include "render/render_internal.h"
#include "render/world.h"
#include "sim/collide.h"
#include "sim/wpn.h"
#include "sim/wpn_effects.h"
#include "sim/wpn_threat.h"
#include "synthgame/weapon_tables.h"

namespace {

constexpr int32_t FT = SCENE_FT;
constexpr int RELAUNCH = 256;  // frames between fresh launches: about 9000 ft of flight

void quiet_message(const char*, int) {}
void quiet_int(int) {}
void quiet() {}
void quiet_mark(int* x, int* y) { *x = 160, *y = 100; }
void quiet_sight(int, int, int, int) {}
void quiet_radar(WorldObject*) {}
void quiet_code(uint16_t) {}
void quiet_near(int, bool, bool) {}

// The mission in a World of its own, its collision world and the weapons'
// pools, the player in the middle at 3000 ft.
struct Flight : CrowdedMission {
  std::vector<WorldObject*> ids;
  GameContext* ctx = &game_context;
  Flight() {
    wpn_outputs = {quiet_message, quiet_int,   quiet_int,   quiet,      quiet_mark, quiet_sight,
                   quiet_radar,   quiet_int,   quiet,       quiet_code, quiet_near};
    roster_defaults();
    career.options.detail = 2;
    *ctx = GameContext{};
    world_init(&ctx->world, 274560, 274560);
    ids.assign(objects.size() + 1, nullptr);
    ctx->objects = ids.data();
    ctx->object_count = int32_t(ids.size());
    objects[0].y = 3000 * FT;
    wpn_pools_create(ctx);
    for (size_t id = 1; id <= objects.size(); id++) {
      const MissionObject& o = objects[id - 1];
      ids[id] = world_push(&ctx->world, o.desc, o.x, o.y, o.z, o.heading, o.global != 0);
    }
    world_link(&ctx->world);
    ctx->player = ids[1];
    ctx->view_target = ctx->player;
    ctx->forward_view = 1;
    ctx->dt = 6;
    ctx->ticks = 1000;
    ctx->seconds = 3;
    collide_build();
    wpn_reset(ctx);
  }
  ~Flight() {
    collide_free();
    world_free(&ctx->world);
    wpn_outputs_default();
  }

  // Ten SAM missiles from around the player at objects some 15000 ft away,
  // and every effect slot taken; the clock stands, so nothing ages out.
  void busy() {
    for (int n = 1; n <= WPN_SLOTS; n++) wpn_release(n);
    const int32_t px = objects[0].x, pz = objects[0].z;
    for (int k = 0; k < WPN_SLOTS; k++) {
      const int target = 10 + 37 * k;
      const int32_t pos[3] = {px + (k - 5) * 200 * FT, 2000 * FT, pz - 300 * FT * k};
      wpn_launch(SYNTH_DEF_SAM_MISSILE, 0, 0, pos, 0, 0, wpn_world_index(ctx, ids[size_t(target)]));
    }
    for (int k = 0; k < WPN_EXPLOSIONS; k++) {
      const int32_t pos[3] = {px + k * 500 * FT, 500 * FT, pz};
      wpn_explosion(pos, k & 1, k & 2);
    }
    for (int k = 0; k < WPN_SMOKES; k++) {
      const int32_t pos[3] = {px, 1000 * FT, pz + k * 300 * FT};
      wpn_smoke(pos, 1 + (k & 1));
    }
    wpn_decoy_spawn(720, WPN_DECOY_FLARE);
    wpn_decoy_spawn(-720, WPN_DECOY_CHAFF);
  }
};

void BM_WeaponsFrame(benchmark::State& state) {
  Flight f;
  f.busy();
  int frame = 0;
  int64_t in_flight = 0;
  for (auto _ : state) {
    if (++frame == RELAUNCH) {
      frame = 0;
      f.busy();
    }
    wpn_frame(f.ctx);
    in_flight += wpn_threat.weapons_in_flight;
  }
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["in_flight"] = double(in_flight) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_WeaponsFrame);

// The classic renderer's state as a frame leaves it: the 3D view 320 x 131,
// zoom 7; the records of 30 enemy objects ahead of the player, in view.
void BM_Designator(benchmark::State& state) {
  Flight f;
  std::vector<uint8_t> pixels(320 * 200, 0);
  raster_init(&g_render.surface, pixels.data(), 320, 320, 200);
  raster_set_view(&g_render.surface, 0, 0, 320, 131);
  g_render.centre_x = g_render.surface.centre_x = 160;
  g_render.centre_y = g_render.surface.centre_y = 100;
  g_render.zoom = 7;
  f.ctx->camera.x = f.ids[1]->x;
  f.ctx->camera.y = f.ids[1]->y;
  f.ctx->camera.z = f.ids[1]->z;
  std::vector<RenderRecord> records(30);
  int taken = 0;
  for (size_t id = 4; id < f.ids.size() && taken < 30; id++) {
    if (!f.objects[id - 1].cls) continue;
    RenderRecord& r = records[size_t(taken)];
    r.object = f.ids[id];
    r.view_x = int16_t(-140 + 9 * taken);
    r.view_y = int16_t(-20 + (taken % 5) * 8);
    r.view_z = 512;
    r.next = taken + 1 < 30 ? &records[size_t(taken + 1)] : nullptr;
    taken++;
  }
  weapon_stations = WeaponStations{};
  weapon_stations.def[0] = SYNTH_DEF_SAM_MISSILE;
  weapon_stations.rounds[0] = 2;
  weapon_stations.selected_def = SYNTH_DEF_SAM_MISSILE;
  int64_t locked = 0;
  uint32_t k = 0;
  for (auto _ : state) {
    // Cycle the target through the list, as Enter does.
    f.ctx->designate_request = (k++ & 7) == 0;
    wpn_hook_designator(&records[0]);
    locked += wpn_lock_target() >= 0;
  }
  state.counters["calls"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["locked"] = double(locked) / double(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_Designator);

}  // namespace

// A scripted flight of the first synthetic mission, headless, without shots:
// the take-off, a climb and 2000 frames of flight loop (input, the aircraft's
// step, the simulation's hooks, camera, 3D frame) per iteration. "frames"
// is frames per second. The fly-by camera's landmark pick over a full pool
// of 4096 objects ("picks" per second), and a 30-minute warp from the tank
// column mission's take-off (its 28,800 steps timed alone; "steps" per
// second), alone and with 100, 200 or 400 AI objects of the synthetic
// classes flying, driving and watching out of reach of the warp's track.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/rng.h"
#include "core/screen.h"
#include "core/startup.h"
#include "core/mods.h"
#include "flight/cine.h"
#include "flight/game.h"
#include "flight/game_session.h"
#include "flight/warp.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/model.h"
#include "render/world.h"
#include "sim/fm.h"
#include "synthgame/ai_scripts.h"
#include "synthgame/ai_tables.h"
#include "synthgame/exe_builder.h"
#include "synthgame/game_folder.h"
#include "synthgame/model_builder.h"

namespace {

constexpr int32_t FRAMES = 2000;

struct FlightData {
  bool ready = false;
  std::string dir;
  std::string script;
  Screen screen{};
  FlightData() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zr_game_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    const std::string game = dir + "/zr44";
    if (!synth_write_game_folder(game) || archive_open(game.c_str()) != 0 || exe_image_load(game.c_str()) != 0 ||
        angle_table_load() != 0)
      return;
    const std::optional<Bytes> palette = archive_load("palette.2");
    if (palette && palette->size() >= sizeof(Palette)) std::memcpy(&screen.palette, palette->data(), sizeof(Palette));
    script = dir + "/flight.fly";
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return;
    std::fputs("1 key 5\n400 stick 0 60\n900 stick 0 0\n", f);
    std::fclose(f);
    ready = true;
  }
  ~FlightData() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

FlightData& flight_data() {
  static FlightData d;
  return d;
}

void BM_ScriptedFlight(benchmark::State& state) {
  FlightData& d = flight_data();
  if (!d.ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  flight_run_options = FlightRunOptions{};
  flight_run_options.flight_script = d.script.c_str();
  flight_run_options.max_frames = FRAMES;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    roster_defaults();
    career.options.sound_device = 0;
    career.pilot.active = 1;
    mission_init("recon.s", 0, 0, 0);
    state.ResumeTiming();
    game_fly(&d.screen);
    frames += game_context.frame;
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptedFlight)->Unit(benchmark::kMillisecond);

// A world pool filled to its 4096 objects: landmarks of every kind and
// scenery of none, strewn over 20000 ft around the followed object, which
// flies low. Each pick walks the whole pool.
void BM_CinePickLandmark(benchmark::State& state) {
  FlightData& d = flight_data();
  if (!d.ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  cine_cache_clear();
  World world{};
  world_init(&world, 274560, 274560);
  const uint16_t types[] = {SYNTH_DESC_TOWER, SYNTH_DESC_HANGAR, SYNTH_DESC_BRIDGE, SYNTH_DESC_HOUSE2,
                            SYNTH_DESC_BUNKER_WRECK, SYNTH_DESC_TRUCK, SYNTH_DESC_TREE, SYNTH_DESC_HOUSE};
  WorldObject* followed = world_push(&world, SYNTH_DESC_ZR44, 100000 << 8, 500 << 8, 100000 << 8, 0, true);
  uint32_t r = 12345;
  while (world.used < world.capacity) {
    r = r * 1103515245u + 12345u;
    const int32_t x = 100000 + int32_t((r >> 8) % 20000) - 10000;
    r = r * 1103515245u + 12345u;
    const int32_t z = 100000 + int32_t((r >> 8) % 20000) - 5000;
    if (!world_push(&world, types[(r >> 20) % 8], x << 8, 0, z << 8, 0, true)) break;
  }
  GameContext* ctx = &game_context;
  *ctx = GameContext{};
  ctx->view_target = followed;
  ctx->world = std::move(world);
  cine_enter(ctx);
  int64_t picks = 0;
  for (auto _ : state) {
    cine_pick_landmark(&ctx->world, followed);
    benchmark::DoNotOptimize(cine_state()->landmark);
    picks++;
  }
  state.counters["picks"] = benchmark::Counter(double(picks), benchmark::Counter::kIsRate);
  state.counters["pool"] = double(ctx->world.used);
  world_free(&ctx->world);
  *ctx = GameContext{};
}
BENCHMARK(BM_CinePickLandmark)->Unit(benchmark::kMicrosecond);

// The warp of the flight below, timed alone: with fuel for the whole half
// hour, to a waypoint past the world's edge, so that it runs its 28,800
// steps to the time limit. Nothing armed of the enemy's can reach the
// aircraft on its way (below), so that no threat stops it early whatever
// the enemy's weapons do.
struct WarpTiming {
  double seconds = 0;
  uint32_t elapsed = 0;
  int result = -1;
};
WarpTiming g_warp;

int timed_warp(GameContext* ctx, int32_t x, int32_t z, int32_t radius, uint32_t* elapsed) {
  fm_put32(&ctx->fm, FMD_FUEL, 100000000);
  const auto start = std::chrono::steady_clock::now();
  g_warp.result = warp_to(ctx, x, z, radius, elapsed);
  g_warp.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_warp.elapsed = *elapsed;
  return g_warp.result;
}

// AI objects added to the loaded mission: fighters on patrol legs,
// helicopters hopping, vehicles driving, the enemy's SAM sites and AA guns,
// their scripts and records kept here for the run. They keep to z 100,000
// ft and more, and the warp's track from the air base to the world's east
// edge to z below 55,000 ft: 45,000 ft apart, four times as far as the
// farthest of their weapons looks for a target (the SAM's 10,240 ft).
struct AiForces {
  std::vector<MissionObject> objects;
  std::vector<std::unique_ptr<SynthBytes>> scripts;
  MissionObject* saved_objects = nullptr;
  int32_t saved_count = 0;

  void add_to_mission(int count) {
    MissionState& m = mission_state;
    saved_objects = m.objects;
    saved_count = m.object_count;
    objects.assign(m.objects, m.objects + m.object_count);
    scripts.clear();
    static const uint16_t classes[] = {SYNTH_CLASS_FIGHTER, SYNTH_CLASS_AI_HELICOPTER, SYNTH_CLASS_VEHICLE,
                                       SYNTH_CLASS_SAM_SITE, SYNTH_CLASS_AA_GUN};
    for (int k = 0; k < count; k++) {
      const uint16_t cls = classes[k % 5];
      const int32_t x = 10000 + (k * 7919) % 200000, z = 100000 + (k * 104729) % 100000;
      const bool flies = cls == SYNTH_CLASS_FIGHTER;
      auto script = std::make_unique<SynthBytes>();
      if (flies) {
        synth_ai_route(*script, SYNTH_AI_FOR_EVER, {x, 3000, z}, {x + 6000, 3000, z + 6000});
      } else if (cls == SYNTH_CLASS_VEHICLE) {
        synth_ai_fly_to(*script, SYNTH_AI_UNTIL_ARRIVAL, {x + 3000, 0, z + 4000});
        synth_ai_stop(*script, 20);
        synth_ai_fly_to(*script, SYNTH_AI_UNTIL_ARRIVAL, {x, 0, z});
      } else if (cls == SYNTH_CLASS_AI_HELICOPTER) {
        synth_ai_take_off(*script, SYNTH_AI_UNTIL_ARRIVAL);
        synth_ai_fly_slowly(*script, SYNTH_AI_UNTIL_ARRIVAL, {x + 8000, 500, z});
        synth_ai_land(*script, SYNTH_AI_UNTIL_ARRIVAL, x + 9000, z + 2000);
      }
      MissionObject o{};
      o.type = 1;
      o.cls = cls;
      o.desc = exe_ds_word(cls);
      o.x = x * 256;
      o.y = (flies ? 3000 : 0) * 256;
      o.z = z * 256;
      o.heading = int16_t((k * 331) % 2880);
      o.brains = 1;
      o.slot = 255;
      o.group = -1;
      o.random1 = uint8_t(k % 4);
      o.random2 = uint8_t((k / 4) % 4);
      o.script = script->empty() ? nullptr : script->data();
      o.script_length = int16_t(script->size());
      objects.push_back(o);
      scripts.push_back(std::move(script));
    }
    m.objects = objects.data();
    m.object_count = int32_t(objects.size());
  }
  // The mission's own objects back before it is loaded again or freed.
  void restore() {
    if (!saved_objects) return;
    mission_state.objects = saved_objects;
    mission_state.object_count = saved_count;
    saved_objects = nullptr;
  }
};

// The mission's own enemies (the tank column, the SAM sites the loader
// scatters) stand as scenery without an AI: they lie by the track.
void mission_enemies_without_ai() {
  for (int k = 0; k < mission_state.object_count; k++) {
    MissionObject& o = mission_state.objects[k];
    if (o.cls && (exe_ds_byte(uint32_t(o.cls) + EXE_CLASS_AI_FLAGS) & EXE_CLASS_AI_ENEMY)) o.brains = 0;
  }
}

void warp_half_hour(benchmark::State& state, int ai_objects) {
  FlightData& d = flight_data();
  if (!d.ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  const std::string script = d.dir + "/warp.fly";
  FILE* f = std::fopen(script.c_str(), "w");
  if (!f) return;
  std::fputs("1 key 5\n400 stick 0 60\n900 stick 0 0\n1000 key j\n1001 end\n", f);
  std::fclose(f);
  flight_run_options = FlightRunOptions{};
  flight_run_options.flight_script = script.c_str();
  mods_reset();
  mods_imply("warp", true);
  mods_init();
  const WarpOutputs saved = warp_outputs;
  warp_outputs.run = timed_warp;
  AiForces forces;
  int64_t steps = 0;
  for (auto _ : state) {
    roster_defaults();
    career.options.sound_device = 0;
    career.pilot.active = 1;
    forces.restore();
    rng_seed(1);  // every iteration the same flight
    mission_init("tanks.s", 0, 0, 0);
    mission_enemies_without_ai();
    mission_state.waypoints[1].x = 2000000000;  // far past the world's edge
    if (ai_objects) forces.add_to_mission(ai_objects);
    g_warp = WarpTiming{};
    game_fly(&d.screen);
    if (g_warp.result != WARP_TIME_LIMIT) {
      state.SkipWithError("the warp did not run its half hour");
      break;
    }
    state.SetIterationTime(g_warp.seconds);
    steps += g_warp.elapsed / 16;
  }
  forces.restore();
  warp_outputs = saved;
  mods_reset();
  state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

void BM_Warp30Minutes(benchmark::State& state) { warp_half_hour(state, 0); }
BENCHMARK(BM_Warp30Minutes)->UseManualTime()->Unit(benchmark::kMillisecond);

// The argument is the number of AI objects.
void BM_Warp30MinutesAi(benchmark::State& state) { warp_half_hour(state, int(state.range(0))); }
BENCHMARK(BM_Warp30MinutesAi)->Arg(100)->Arg(200)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

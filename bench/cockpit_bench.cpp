// The HUD and the cockpit over a frame of the cockpit view: the steady state
// (hud_draw, cockpit_begin_frame, cockpit_draw with the panel already
// shown, the clock running on), the first frame after the cockpit appears
// (backdrop, every element), and the radar scope redrawn with 20 contacts.
// "frames" and "redraws" are per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/archive.h"
#include "core/font.h"
#include "core/screen.h"
#include "flight/cockpit.h"
#include "flight/game.h"
#include "flight/hud.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/world.h"
#include "sim/fm.h"
#include "synthgame/game_folder.h"

namespace {

// Built once; ready is set only after every step below succeeds, and each benchmark skips
// otherwise.
struct PanelData {
  bool ready = false;
  std::string dir;
  Screen screen{};
  std::unique_ptr<GameContext> ctx = std::make_unique<GameContext>();
  PanelData() {
    // mkdtemp fills in the XXXXXX of the buffer in place.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zr_cockpit_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    const std::string game = dir + "/zr44";
    // The checks stop at the first failure, leaving ready false. dir is already set, so the
    // destructor still removes the folder.
    if (!synth_write_game_folder(game) || archive_open(game.c_str()) != 0 || exe_image_load(game.c_str()) != 0 ||
        angle_table_load() != 0 || !font_load_all())
      return;
    roster_defaults();
    GameContext& c = *ctx;
    c.screen = &screen;
    world_init(&c.world, 274560, 274560);
    // The player sits at (30,000, 5,000, 30,000) ft, scaled by 256 through << 8.
    c.player = world_push(&c.world, 0, 30000 << 8, 5000 << 8, 30000 << 8, 300, true);
    c.player->flags = WOBJ_SHOWN | WOBJ_GLOBAL;
    // Twenty launched weapons around the aircraft, all on the scope.
    for (int k = 0; k < 20; k++) {
      // Example: k = 0 is at x 26,000 ft, z 31,000 ft; k = 19 at x 33,600 ft, z 36,700 ft.
      WorldObject* o = world_push(&c.world, 0, (30000 + 400 * (k - 10)) << 8, 5000 << 8, (31000 + 300 * k) << 8, 0, false);
      o->flags = 0x2001;
    }
    // Must come before the loop at 334, which walks the objects linked into cells[0].
    world_link(&c.world);
    c.view_target = c.player;
    c.view_mode = 1;
    c.forward_view = 1;
    c.panel_on = 1;
    c.cockpit_shown = 1;
    c.zoom = 7;
    c.scope_range = 9;
    c.end_second = GAME_NO_END;
    c.view_rect[2] = 320;
    c.view_rect[3] = 131;
    c.fm.speed_out = 300 << 8;
    c.fm.heading = 300;
    c.fm.y = 2000 << 8;
    // hud_init and the radar contacts follow only a successful cockpit_load.
    if (!cockpit_load(&c)) return;
    hud_init(&c);
    for (WorldObject* o = c.world.cells[0]; o; o = o->next) cockpit_radar_add(o);
    ready = true;
  }
  // Runs whether or not set-up finished.
  ~PanelData() {
    cockpit_free();
    hud_free();
    world_free(&ctx->world);
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

// A function-local static, so all three benchmarks share one set-up, made on first use and
// destroyed at exit.
PanelData& panel_data() {
  static PanelData d;
  return d;
}

// One frame of the cockpit view after the 3D picture; the clock on by 6 ticks.
void cockpit_frame(GameContext* c, bool first) {
  c->ticks += 6;
  c->seconds = uint16_t(c->ticks >> 8);
  // 0 makes cockpit_draw treat this as the first frame with the cockpit shown; 1 gives the steady
  // state.
  c->cockpit_was_shown = first ? 0 : 1;
  cockpit_begin_frame(c);
  hud_draw(c);
  cockpit_draw(c);
}

void BM_HudAndCockpitSteady(benchmark::State& state) {
  PanelData& d = panel_data();
  if (!d.ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  // One first frame before timing, so the loop measures only steady frames.
  cockpit_frame(d.ctx.get(), true);
  for (auto _ : state) {
    cockpit_frame(d.ctx.get(), false);
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HudAndCockpitSteady);

void BM_CockpitFirstFrame(benchmark::State& state) {
  PanelData& d = panel_data();
  if (!d.ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  for (auto _ : state) {
    cockpit_frame(d.ctx.get(), true);
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CockpitFirstFrame);

void BM_ScopeWithTwentyContacts(benchmark::State& state) {
  PanelData& d = panel_data();
  if (!d.ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  CockpitState* st = cockpit_state();
  CockpitInstrument* scope = &st->instruments[COCKPIT_SCOPE];
  int kept = 0;
  for (auto _ : state) {
    // Reset before every draw, so each iteration starts from the same schedule state.
    scope->next_tick = 0;
    cockpit_instrument_draw(scope);
    benchmark::ClobberMemory();
  }
  // Every contact slot must still hold an object after the loop. Otherwise the run is marked as an
  // error, and bench_main exits with status 1.
  for (const RadarContact& c : st->contacts) kept += c.object != nullptr;
  if (kept != COCKPIT_CONTACTS) state.SkipWithError("the contacts left the scope");
  state.counters["redraws"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScopeWithTwentyContacts);

}  // namespace

// Flight-model step speed: the "steps" counter is fm_tick calls per second,
// for the trainer turning and climbing in the air and rolling on the runway.
#include <benchmark/benchmark.h>

#include <vector>

#include "gameimage/exe.h"
#include "render/angle.h"
#include "sim/fm.h"
#include "sim/fmstep.h"
#include "synthgame/fm_builder.h"
#include "synthgame/maths_tables.h"

namespace {

constexpr int REST = 768;

struct Trainer {
  std::vector<uint8_t> image = std::vector<uint8_t>(EXE_IMAGE_SIZE, 0);
  FlightModel fm{};
  Trainer() {
    synth_maths_tables_place(image);
    exe_image = {image.data(), image.size()};
    angle_table_load();
    const SynthFlightModel m = synth_fm_trainer();
    const std::vector<uint8_t> fmd = synth_fmd_bytes(m.fmd), fme = synth_fme_bytes(m.fme);
    fm.cb.runway_dist_a = [](void*) { return -1; };
    fm_set_position(&fm, 0, REST, 0, 0);
    fm_load(&fm, fmd.data(), fmd.size(), fme.data(), fme.size(), REST, 0);
    fm_key(&fm, '5');
  }
  ~Trainer() { exe_image = {nullptr, 0}; }
};

void report(benchmark::State& state) {
  state.counters["steps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// In the air at 400 ft/s with stick in both axes: every control rule, the
// turn and the envelope check run each step. The state is put back every
// 4096 steps so that the flight stays in the same regime.
void BM_TickAirborne(benchmark::State& state) {
  Trainer t;
  fm_warp_reset(&t.fm, 5000 * 256, 0);
  fm_put16(&t.fm, FMD_STATUS, FM_STATUS_AIRBORNE);
  fm_put32(&t.fm, FMD_SPEED + FMC_VALUE, 400 * 256);
  fm_put8(&t.fm, FMD_GEAR_DOWN, 0);
  fm_set_stick(&t.fm, 20, 8);
  const FlightModel start = t.fm;
  int n = 0;
  for (auto _ : state) {
    if ((++n & 4095) == 0) t.fm = start;
    t.fm.tick_total += 6;
    benchmark::DoNotOptimize(fm_tick(&t.fm));
  }
  report(state);
}
BENCHMARK(BM_TickAirborne);

// Rolling on the runway at 60 ft/s with steering, brakes off.
void BM_TickGround(benchmark::State& state) {
  Trainer t;
  fm_put32(&t.fm, FMD_SPEED + FMC_VALUE, 60 * 256);
  fm_set_stick(&t.fm, 30, 0);
  const FlightModel start = t.fm;
  int n = 0;
  for (auto _ : state) {
    if ((++n & 255) == 0) t.fm = start;
    t.fm.tick_total += 6;
    benchmark::DoNotOptimize(fm_tick(&t.fm));
  }
  report(state);
}
BENCHMARK(BM_TickGround);

}  // namespace

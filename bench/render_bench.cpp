// A full classic frame (collection, horizon, every object drawn) of a world of
// the synthetic models, from a camera flying a circle over them: "frames" is
// frames per second, "drawn" the objects drawn per frame on average (all of
// them up to the budget of 124).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/render_scene.h"
#include "render/render.h"

namespace {

void BM_ClassicFrame(benchmark::State& state) {
  if (!game().ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  Scene scene(int(state.range(0)));
  std::vector<uint8_t> pixels(320 * 200);
  int step = 0;
  int64_t drawn = 0;
  for (auto _ : state) {
    RenderCounts counts{};
    render_frame(pixels.data(), &scene.world, &scene.path[size_t(step)], &counts);
    drawn += counts.objects;
    step = (step + 1) % PATH_STEPS;
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["drawn"] = double(drawn) / double(state.iterations());
}
BENCHMARK(BM_ClassicFrame)->Arg(50)->Arg(124)->Arg(300)->ArgName("objects");

}  // namespace

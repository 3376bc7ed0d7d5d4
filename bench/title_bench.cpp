// One frame of the title sequence in its emblem phase on the synthetic game
// folder: the five objects, the emblem and (switched on for the measure) the
// text scroller, against render_frame of the same five objects alone.
// "frames" is frames per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/font.h"
#include "frontend/title.h"
#include "gameimage/exe.h"
#include "render/render.h"
#include "synthgame/game_folder.h"

namespace {

// The synthetic game folder opened, and the scene run to the middle of the
// emblem phase.
struct TitleBench {
  bool ready = false;
  TitleScene scene{};
  TitleBench() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zr_title_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    const std::string dir = pattern + "/zr44";
    if (!synth_write_game_folder(dir) || archive_open(dir.c_str()) != 0 || exe_image_load(dir.c_str()) != 0 ||
        !font_load_all())
      return;
    std::filesystem::remove_all(pattern);
    title_scene_init(&scene, 2);
    title_scene_pass(&scene);
    while (scene.elapsed < 1100) {
      title_scene_advance(&scene);
      scene.dt = 6;
      scene.elapsed += 6;
    }
    scene.bits |= TITLE_SCROLLER;
    scene.scroll = 0;  // every text on the screen
    ready = (scene.bits & TITLE_EMBLEM) != 0;
  }
};

TitleBench& bench() {
  static TitleBench b;
  return b;
}

void BM_TitleFrame(benchmark::State& state) {
  if (!bench().ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  std::vector<uint8_t> pixels(320 * 200);
  for (auto _ : state) {
    title_scene_draw(&bench().scene, pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TitleFrame);

void BM_TitleObjectsAlone(benchmark::State& state) {
  if (!bench().ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  std::vector<uint8_t> pixels(320 * 200);
  TitleScene& s = bench().scene;
  for (auto _ : state) {
    render_frame(pixels.data(), &s.world, &s.camera, nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TitleObjectsAlone);

}  // namespace
namespace {

// The layers one at a time over the same objects: 0 the objects alone through
// title_scene_draw, 0x10 with the emblem, 0x40 with the scroller.
void BM_TitleLayers(benchmark::State& state) {
  if (!bench().ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  std::vector<uint8_t> pixels(320 * 200);
  TitleScene& s = bench().scene;
  const uint32_t saved = s.bits;
  s.bits = uint32_t(state.range(0));
  for (auto _ : state) {
    title_scene_draw(&s, pixels.data());
    benchmark::ClobberMemory();
  }
  s.bits = saved;
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TitleLayers)->Arg(0)->Arg(TITLE_EMBLEM)->Arg(TITLE_SCROLLER)->ArgName("bits");

}  // namespace

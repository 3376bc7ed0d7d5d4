// The hi-res renderer and the modern display on the render benchmark's world
// and camera path. "frames" is frames per second of one hi-res frame (the
// capture of the step, the buffer cleared, rhd_render), "drawn" the objects
// drawn per frame; the capture of 4096 gliding objects and the composition
// with the XRGB conversion report their time per call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/render_scene.h"
#include "core/platform.h"
#include "core/screen.h"
#include "render/display.h"
#include "render/rhd.h"

namespace {

// Args: res, logical columns, objects, alpha in percent.
void BM_HiResFrame(benchmark::State& state) {
  if (!game().ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  const int res = int(state.range(0)), columns = int(state.range(1));
  const double alpha = double(state.range(3)) / 100;
  Scene scene(int(state.range(2)));
  std::vector<uint8_t> pixels(size_t(res * columns) * size_t(res * 200));
  const RhdTarget target{pixels.data(), res, columns, 1.0};
  rhd_reset();
  rhd_capture(&scene.world, &scene.path[0], 0);
  int step = 1;
  int64_t drawn = 0;
  for (auto _ : state) {
    rhd_capture(&scene.world, &scene.path[size_t(step)], 0);
    std::memset(pixels.data(), 0, pixels.size());
    drawn += rhd_render(&target, &scene.world, alpha);
    step = (step + 1) % PATH_STEPS;
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["drawn"] = double(drawn) / double(state.iterations());
}
BENCHMARK(BM_HiResFrame)
    ->ArgNames({"res", "W", "objects", "alpha%"})
    ->Args({3, 426, 124, 100})
    ->Args({4, 426, 124, 100})
    ->Args({4, 426, 124, 50})
    ->Args({6, 426, 124, 100})
    ->Args({4, 426, 500, 100})
    ->Args({1, 320, 124, 100});

// Every object moved by the simulation each second, captured each frame.
void BM_CaptureGliding(benchmark::State& state) {
  if (!game().ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  Scene scene(WORLD_POOL);
  const Camera& cam = scene.path[0];
  rhd_reset();
  uint32_t tick = 256;
  for (auto _ : state) {
    tick += 6;
    if (tick % 256 < 6)
      for (int k = 0; k < scene.world.used; k++) scene.world.pool[size_t(k)].x += 40 * FOOT;
    rhd_capture(&scene.world, &cam, tick);
    benchmark::ClobberMemory();
  }
  state.counters["objects"] = scene.world.used;
}
BENCHMARK(BM_CaptureGliding)->Unit(benchmark::kMillisecond);

// The display's platform: no window, nothing shown.
const DisplayPlatform QUIET = {[] { return uint64_t(0); },
                               [] { return 60; },
                               [](int* w, int* h) { *w = *h = 0; },
                               [] { return true; },
                               [](uint32_t) {},
                               [](const uint8_t*, int, int, const uint8_t*) { return true; },
                               [](const uint8_t*, int, int, const uint8_t*, const char*) { return 0; }};

// Composition of the classic frame with a hi-res one, and the conversion the
// present makes into the texture. Args: res, logical columns.
void BM_ComposeAndConvert(benchmark::State& state) {
  if (!game().ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  const std::string res = std::to_string(state.range(0));
  const std::string aspect = std::to_string(state.range(1)) + ":240";
  std::string a0 = "zembrel", a1 = "--res", a3 = "--aspect", a2 = res, a4 = aspect;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data()};
  display_reset();
  display_set_platform(&QUIET);
  for (int i = 1; i < 5; i++) display_option(5, argv, &i);
  display_enable();
  display_settings_finish();
  Scene scene(124);
  static Screen screen;
  display_frame_begin();
  render_frame(&screen.pixels[0][0], &scene.world, &scene.path[0], nullptr);
  display_capture(&scene.world, &scene.path[0], 0);
  // A HUD over the 3D view: a frame of lines and a panel at the bottom.
  for (int x = 0; x < SCREEN_W; x++) {
    screen.pixels[100][x] = 15;
    for (int y = 150; y < SCREEN_H; y++) screen.pixels[y][x] = uint8_t(8 + (x + y) % 3);
  }
  const DisplayBuffers b = display_buffers();
  const int width = b.res * b.columns, height = b.res * SCREEN_H;
  std::vector<uint32_t> texture(size_t(width) * size_t(height));
  for (auto _ : state) {
    display_compose(&screen, 0, 0);
    platform_palette_to_xrgb(display_buffers().output, width, height, &screen.palette.rgb[0][0], texture.data(),
                             width * 4);
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = double(width) * height;
  display_reset();
  display_set_platform(nullptr);
}
BENCHMARK(BM_ComposeAndConvert)->ArgNames({"res", "W"})->Args({4, 426})->Args({6, 426})->Unit(benchmark::kMillisecond);

}  // namespace

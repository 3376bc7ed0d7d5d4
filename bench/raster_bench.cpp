// Raster primitive speed on the classic 320x200 surface: the "pixels" counter
// is pixels covered per second (1M/s = 1 Mpixel per second; a dithered span
// covers all of its pixels and draws half of them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/raster.h"

namespace {

struct Target {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200, 0);
  Surface s;
  Target() { raster_init(&s, pixels.data(), 320, 320, 200); }
  // Pixels a drawing covers, counted once on a cleared buffer with a solid colour.
  template <typename Draw>
  int64_t covered(Draw draw) {
    std::fill(pixels.begin(), pixels.end(), 0);
    draw(0xFF01);
    int64_t n = 0;
    for (uint8_t p : pixels) n += p != 0;
    return n;
  }
};

void report(benchmark::State& state, int64_t pixels_per_iteration) {
  state.counters["pixels"] = benchmark::Counter(double(pixels_per_iteration) * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Spans of length range(0) on every row, solid (range(1) = 0) or with key 0x5A.
void BM_Span(benchmark::State& state) {
  Target t;
  const int len = int(state.range(0));
  const int cw = state.range(1) ? 0x5A07 : 0xFF07;
  raster_set_colour_word(&t.s, cw);
  for (auto _ : state) {
    for (int y = 0; y < 200; y++) raster_hspan(&t.s, y & 7, (y & 7) + len - 1, y);
    benchmark::ClobberMemory();
  }
  report(state, int64_t(len) * 200);
}
BENCHMARK(BM_Span)->ArgsProduct({{8, 64, 312}, {0, 1}})->ArgNames({"len", "dither"});

// Convex polygons of range(0) vertices, radius range(1), around the screen.
void BM_Poly(benchmark::State& state) {
  Target t;
  const int n = int(state.range(0));
  const double radius = double(state.range(1));
  std::mt19937 gen(5);
  std::vector<std::vector<int32_t>> polys(64);
  for (auto& v : polys) {
    const double cx = 40 + gen() % 240, cy = 30 + gen() % 140, phase = (gen() % 1000) / 100.0;
    for (int k = 0; k < n; k++) {
      const double a = phase + k * 2 * M_PI / n;
      v.push_back(int32_t(std::lround(cx + radius * std::cos(a))));
      v.push_back(int32_t(std::lround(cy + radius * 0.8 * std::sin(a))));
    }
  }
  int64_t pixels = 0;
  for (auto& v : polys) pixels += t.covered([&](int cw) { raster_poly(&t.s, v.data(), n, cw); });
  for (auto _ : state) {
    for (auto& v : polys) raster_poly(&t.s, v.data(), n, 0xFF07);
    benchmark::ClobberMemory();
  }
  report(state, pixels);
}
BENCHMARK(BM_Poly)->ArgsProduct({{3, 4, 8, 16, 30}, {10, 60}})->ArgNames({"n", "radius"});

// Lines between random points, some leaving the screen (clipped).
void BM_Line(benchmark::State& state) {
  Target t;
  std::mt19937 gen(9);
  std::vector<int> ends;
  for (int i = 0; i < 256; i++) {
    ends.push_back(int(gen() % 400) - 40);
    ends.push_back(int(gen() % 280) - 40);
  }
  auto draw = [&](int cw) {
    for (size_t i = 0; i + 3 < ends.size(); i += 4) raster_line(&t.s, ends[i], ends[i + 1], ends[i + 2], ends[i + 3], cw);
  };
  // Crossing lines overlap, so the pixels are counted line by line.
  int64_t pixels = 0;
  for (size_t i = 0; i + 3 < ends.size(); i += 4)
    pixels += t.covered([&](int cw) { raster_line(&t.s, ends[i], ends[i + 1], ends[i + 2], ends[i + 3], cw); });
  for (auto _ : state) {
    draw(0xFF07);
    benchmark::ClobberMemory();
  }
  report(state, pixels);
}
BENCHMARK(BM_Line);

// Discs of radius range(0), solid or dithered.
void BM_Disc(benchmark::State& state) {
  Target t;
  const int r = int(state.range(0));
  const int cw = state.range(1) ? 0x5A07 : 0xFF07;
  const int64_t pixels = t.covered([&](int c) { raster_disc(&t.s, 160, 100, r, c); });
  for (auto _ : state) {
    raster_disc(&t.s, 160, 100, r, cw);
    benchmark::ClobberMemory();
  }
  report(state, pixels);
}
BENCHMARK(BM_Disc)->ArgsProduct({{4, 30, 95}, {0, 1}})->ArgNames({"r", "dither"});

// The sky and ground fill of the whole screen, rolled.
void BM_Horizon(benchmark::State& state) {
  Target t;
  HorizonParams hp{3, 4, 30, 200, 1, 720, 200, 0, 0, 56987, 75366};
  for (auto _ : state) {
    raster_horizon(&t.s, &hp);
    benchmark::ClobberMemory();
  }
  report(state, 320 * 200);
}
BENCHMARK(BM_Horizon);

}  // namespace

// The palette-to-XRGB conversion of a presented frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/platform.h"

namespace {

void BM_PaletteToXrgb(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint8_t> pixels(size_t(w) * size_t(h));
  // The i / 1920 term shifts the 7-step pattern every 1920 pixels, so the palette indices vary
  // across the image.
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 + i / 1920);
  uint8_t palette[768];
  // The palette has 256 entries of three bytes each, and i * 3 wraps modulo 256.
  for (int i = 0; i < 768; i++) palette[i] = uint8_t(i * 3);
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  for (auto _ : state) {
    // The stride is w * 4 bytes, one 32-bit value per pixel with rows packed.
    platform_palette_to_xrgb(pixels.data(), w, h, palette, out.data(), w * 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}
BENCHMARK(BM_PaletteToXrgb)->Args({320, 200})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

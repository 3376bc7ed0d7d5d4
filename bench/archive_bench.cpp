// LZSS decoding speed on a 1 MB stream with many references.
#include <benchmark/benchmark.h>

#include <random>

#include "core/archive.h"
#include "synthgame/lzss.h"

namespace {

// Text-like data: words drawn from a small vocabulary, so most of the stream
// is references.
Bytes sample_data() {
  static const char* const words[] = {"runway ", "target ", "bridge ", "the ", "radar ", "fuel ",
                                      "altitude ", "heading ", "squadron ", "depot ", "\n"};
  std::mt19937 gen(42);
  Bytes data;
  while (data.size() < (1u << 20)) {
    const char* w = words[gen() % 11];
    while (*w) data.push_back(uint8_t(*w++));
  }
  data.resize(1u << 20);
  return data;
}

void BM_LzssUnpack(benchmark::State& state) {
  Bytes data = sample_data();
  Bytes packed = synth_lzss_encode(data);
  Bytes out(data.size());
  for (auto _ : state) {
    size_t n = archive_lzss_unpack(packed.data(), packed.size(), out.data(), out.size());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["packed_ratio"] = double(packed.size()) / double(data.size());
}
BENCHMARK(BM_LzssUnpack);

}  // namespace

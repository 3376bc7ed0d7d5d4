// Interpreter speed on a fixed instruction mix (ALU, ModR/M memory operands,
// calls and returns, string moves, conditional jumps), with no hooks and with
// the runner's memory check and the opcode histogram on. Both must give the
// same results; items_per_second is instructions per second.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gameimage/cpu.h"
#include "gameimage/overlay.h"
#include "synthgame/blobs.h"

namespace {

constexpr uint16_t CODE = 0x1000;
constexpr uint16_t SCRATCH = 0x3000;  // DS and ES: writable under the runner's guard
constexpr uint16_t STACK = 0x4000;
constexpr uint16_t ITERATIONS = 10000;  // about 400,000 instructions a call

struct MixResult {
  int32_t ax;
  uint64_t instructions;
  uint32_t checksum;  // of the scratch segment
  bool operator==(const MixResult&) const = default;
};

void mix_setup(CpuState& s, bool hooked, uint32_t* counts) {
  std::memcpy(s.memory.get() + (uint32_t(CODE) << 4), cpu_bench_mix_bin, cpu_bench_mix_bin_size);
  if (hooked) {
    s.mem_access = overlay_mem_guard;
    s.opcode_counts = counts;
  }
}

int32_t mix_call(CpuState& s) {
  for (uint16_t& r : s.regs) r = 0;
  s.flags = 2;
  s.sregs[CPU_DS] = SCRATCH;
  s.sregs[CPU_ES] = SCRATCH;
  s.sregs[CPU_SS] = STACK;
  s.regs[CPU_SP] = 0xFFF0;
  const uint16_t words[1] = {ITERATIONS};
  return cpu_call_far(&s, CODE, 0, words, 1, 100000000);
}

// One call from a fresh state.
MixResult mix_once(bool hooked) {
  CpuState s;
  uint32_t counts[256] = {};
  if (!cpu_init(&s)) return {-2, 0, 0};
  mix_setup(s, hooked, counts);
  MixResult r{mix_call(s), s.instructions, 0};
  const uint8_t* seg = s.memory.get() + (uint32_t(SCRATCH) << 4);
  for (uint32_t k = 0; k < 0x10000; k++) r.checksum = r.checksum * 31 + seg[k];
  cpu_free(&s);
  return r;
}

void run_mix(benchmark::State& state, bool hooked) {
  const MixResult plain = mix_once(false);
  const MixResult checked = mix_once(true);
  if (plain.ax < 0 || !(plain == checked)) {
    state.SkipWithError("the two paths give different results");
    return;
  }
  CpuState s;
  uint32_t counts[256] = {};
  if (!cpu_init(&s)) {
    state.SkipWithError("out of memory");
    return;
  }
  mix_setup(s, hooked, counts);
  for (auto _ : state) {
    int32_t ax = mix_call(s);
    if (ax < 0) {
      state.SkipWithError("the mix failed");
      break;
    }
    benchmark::DoNotOptimize(ax);
  }
  state.SetItemsProcessed(int64_t(s.instructions));
  state.counters["instructions_per_call"] = double(plain.instructions);
  cpu_free(&s);
}

void BM_CpuMixNoHooks(benchmark::State& state) { run_mix(state, false); }
void BM_CpuMixMemoryCheckAndHistogram(benchmark::State& state) { run_mix(state, true); }

BENCHMARK(BM_CpuMixNoHooks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuMixMemoryCheckAndHistogram)->Unit(benchmark::kMillisecond);

}  // namespace

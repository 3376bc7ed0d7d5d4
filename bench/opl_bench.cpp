// The OPL3 emulator's native frames per second with all 18 channels keyed.
#include <benchmark/benchmark.h>

#include <memory>

#include "sound/opl.h"

namespace {

// Every channel sounding: mixed instruments (feedback, vibrato, tremolo,
// waveforms, both connections), OPL3 mode on, four outputs enabled.
void key_all(OplChip* chip, bool new_mode, bool held = true) {
  // These are operator offsets within a bank; operator 1 of a channel sits 3 above operator 0.
  static const uint8_t off[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  if (new_mode) opl_write(chip, 0x105, 1);
  opl_write(chip, 0xBD, 0xC0);
  for (int ch = 0; ch < 18; ch++) {
    // Channels 9 to 17 use the second bank at 0x100; channel 10 is bank 1, k 1, so its operator 1
    // has r = 0x104.
    int bank = ch / 9, k = ch % 9;
    for (int op = 0; op < 2; op++) {
      uint16_t r = uint16_t(bank << 8 | (off[k] + 3 * op));
      // held sets 0x20 in this value; passing held as false leaves it clear for the
      // moving-envelope benchmark.
      opl_write(chip, uint16_t(0x20 + r), uint8_t((held ? 0x21 : 0x01) | (ch & 1) << 6 | (ch & 2) << 6 | op));
      opl_write(chip, uint16_t(0x40 + r), uint8_t(op ? 0x00 : 0x18 + ch));
      opl_write(chip, uint16_t(0x60 + r), 0xF3);
      opl_write(chip, uint16_t(0x80 + r), 0x45);
      opl_write(chip, uint16_t(0xE0 + r), uint8_t((ch + op) & 7));
    }
    uint16_t c = uint16_t(bank << 8 | k);
    opl_write(chip, uint16_t(0xC0 + c), uint8_t(0xF0 | (ch % 8) << 1 | (ch & 1)));
    // Each channel gets its own pitch: channel 17 has fnum 0x2DE, low byte 0xDE in the next write
    // and high bits 2 in the one after, which also sets 0x20 and block 2 + ch % 5.
    int fnum = 0x157 + ch * 23;
    opl_write(chip, uint16_t(0xA0 + c), uint8_t(fnum & 0xFF));
    opl_write(chip, uint16_t(0xB0 + c), uint8_t(0x20 | (2 + ch % 5) << 2 | fnum >> 8));
  }
}

void BM_OplNativeFrames(benchmark::State& state) {
  auto chip = std::make_unique<OplChip>();
  opl_reset(chip.get(), 44100);
  // range(0) selects whether key_all writes 0x105 first.
  key_all(chip.get(), state.range(0) != 0);
  int16_t out[4];
  int32_t sum = 0;
  for (auto _ : state) {
    // Each round generates 1024 frames, and the counter scales iterations by the same 1024.
    for (int i = 0; i < 1024; i++) {
      opl_generate(chip.get(), out);
      sum += out[0];
    }
  }
  // Summing the output keeps the generated samples from being optimized away.
  benchmark::DoNotOptimize(sum);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * 1024, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OplNativeFrames)->Arg(0)->Arg(1)->ArgName("opl3");

// The same notes without sustain: every envelope keeps moving (decay, then
// release), and every channel is keyed again each 1024 frames.
void BM_OplNativeFramesMovingEnvelopes(benchmark::State& state) {
  auto chip = std::make_unique<OplChip>();
  opl_reset(chip.get(), 44100);
  key_all(chip.get(), false, false);
  int16_t out[4];
  int32_t sum = 0;
  for (auto _ : state) {
    for (int ch = 0; ch < 18; ch++) {
      uint16_t b = uint16_t((ch / 9) << 8 | (0xB0 + ch % 9));
      // Writing the value without 0x20 and then with it re-keys the channel; both writes replace
      // the block and high pitch bits that key_all set, using the same value for every channel.
      opl_write(chip.get(), b, 0x0A);
      opl_write(chip.get(), b, 0x2A);
    }
    for (int i = 0; i < 1024; i++) {
      opl_generate(chip.get(), out);
      sum += out[0];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * 1024, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OplNativeFramesMovingEnvelopes);

void BM_OplResampled(benchmark::State& state) {
  auto chip = std::make_unique<OplChip>();
  opl_reset(chip.get(), 44100);
  key_all(chip.get(), false);
  // The resampled call fills two values, not four.
  int16_t out[2];
  int32_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1024; i++) {
      opl_generate_resampled(chip.get(), out);
      sum += out[0];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * 1024, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OplResampled);

}  // namespace

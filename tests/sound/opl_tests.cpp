// The OPL3 emulator: its tables, envelope and phase rules, waveforms, 4-op
// and rhythm channels, the resampler, and a sample-for-sample match with the
// plain model of the chip in opl_reference.cpp.
#include "sound/opl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "tests/sound/opl_reference.h"

namespace {

std::unique_ptr<OplChip> new_chip() {
  auto chip = std::make_unique<OplChip>();
  opl_reset(chip.get(), 44100);
  return chip;
}

// Register offset of a channel's first slot (bank 0 or 1 by channel number).
uint16_t slot_reg(int channel, int op) {
  static const uint8_t off[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  return uint16_t((channel / 9) << 8 | (off[channel % 9] + 3 * op));
}
uint16_t ch_reg(int channel) { return uint16_t((channel / 9) << 8 | (channel % 9)); }

// Register writes go to a chip or, in the comparison below, to two.
using Write = std::function<void(uint16_t, uint8_t)>;
Write to(OplChip* chip) {
  return [chip](uint16_t r, uint8_t v) { opl_write(chip, r, v); };
}

// A plain sustained voice: both slots AR 15, DR 0, SL 0, TL 0, MULT 1.
void voice(const Write& w, int ch, int wave, int con, int fb = 0) {
  for (int op = 0; op < 2; op++) {
    uint16_t r = slot_reg(ch, op);
    w(uint16_t(0x20 + r), 0x21);
    w(uint16_t(0x40 + r), 0x00);
    w(uint16_t(0x60 + r), 0xF0);
    w(uint16_t(0x80 + r), 0x0F);
    w(uint16_t(0xE0 + r), uint8_t(wave));
  }
  w(uint16_t(0xC0 + ch_reg(ch)), uint8_t(0x30 | fb << 1 | con));
}
void voice(OplChip* chip, int ch, int wave, int con, int fb = 0) { voice(to(chip), ch, wave, con, fb); }

void key_on(const Write& w, int ch, int fnum, int block, bool on = true) {
  w(uint16_t(0xA0 + ch_reg(ch)), uint8_t(fnum & 0xFF));
  w(uint16_t(0xB0 + ch_reg(ch)), uint8_t((on ? 0x20 : 0) | block << 2 | fnum >> 8));
}
void key_on(OplChip* chip, int ch, int fnum, int block) { key_on(to(chip), ch, fnum, block); }

TEST(Opl, TablesFollowTheirRules) {
  const uint16_t* ls = opl_logsin_table();
  const uint16_t* ex = opl_exp_table();
  EXPECT_EQ(ls[0], 2137);
  EXPECT_EQ(ls[255], 0);
  EXPECT_EQ(ex[0], 2042);
  EXPECT_EQ(ex[255], 1024);
  for (int i = 1; i < 256; i++) {
    EXPECT_LE(ls[i], ls[i - 1]);
    EXPECT_LE(ex[i], ex[i - 1]);
    EXPECT_NEAR(ls[i], -std::log2(std::sin((i + 0.5) * M_PI / 512)) * 256, 0.5);
    EXPECT_NEAR(ex[i], 1024 * std::pow(2.0, (255 - i) / 256.0), 0.5);
  }
}

TEST(Opl, ResetState) {
  auto chip = new_chip();
  EXPECT_EQ(chip->rate_ratio, 908);
  EXPECT_EQ(chip->noise, 1u);
  EXPECT_EQ(chip->trem_shift, 4);
  EXPECT_EQ(chip->vib_shift, 1);
  for (const OplSlot& s : chip->slots) {
    EXPECT_EQ(s.eg_level, 511);
    EXPECT_EQ(s.eg_state, OPL_EG_RELEASE);
  }
  EXPECT_EQ(chip->channels[2].pair, &chip->channels[5]);
  EXPECT_EQ(chip->channels[13].pair, &chip->channels[10]);
  EXPECT_EQ(chip->channels[9].slots[1], &chip->slots[21]);
  int16_t out[4];
  for (int i = 0; i < 100; i++) {
    opl_generate(chip.get(), out);
    for (int16_t v : out) EXPECT_EQ(v, 0);
  }
}

TEST(Opl, EnvelopeEdges) {
  auto chip = new_chip();
  // Keyed with attack rate 15: level 0 in the first frame.
  voice(chip.get(), 0, 0, 0);
  key_on(chip.get(), 0, 0x200, 4);
  int16_t out[4];
  opl_generate(chip.get(), out);
  EXPECT_EQ(chip->slots[0].eg_level, 0);
  EXPECT_EQ(chip->slots[0].eg_state, OPL_EG_ATTACK);
  opl_generate(chip.get(), out);
  EXPECT_EQ(chip->slots[0].eg_state, OPL_EG_DECAY);

  // Keyed off in release with release rate 0: the level stays.
  auto held = new_chip();
  opl_write(held.get(), 0x60, 0x4F);  // slow attack
  opl_write(held.get(), 0x80, 0x00);  // release rate 0
  key_on(held.get(), 0, 0x200, 4);
  for (int i = 0; i < 3000; i++) opl_generate(held.get(), out);
  uint16_t level = held->slots[0].eg_level;
  EXPECT_LT(level, 511);
  EXPECT_GT(level, 0);
  opl_write(held.get(), 0xB0, 0x11);  // key off
  for (int i = 0; i < 5000; i++) opl_generate(held.get(), out);
  EXPECT_EQ(held->slots[0].eg_state, OPL_EG_RELEASE);
  EXPECT_EQ(held->slots[0].eg_level, level);

  // A release rate drives a released slot to silence.
  opl_write(held.get(), 0x80, 0x0F);
  for (int i = 0; i < 5000; i++) opl_generate(held.get(), out);
  EXPECT_EQ(held->slots[0].eg_level, 511);
}

TEST(Opl, WaveformSelectNeedsNewMode) {
  auto chip = new_chip();
  opl_write(chip.get(), 0xE0, 0x07);
  EXPECT_EQ(chip->slots[0].wf, 3);
  opl_write(chip.get(), 0x105, 0x01);
  EXPECT_EQ(chip->slots[0].wf, 3) << "kept after new mode comes on";
  opl_write(chip.get(), 0xE0, 0x07);
  EXPECT_EQ(chip->slots[0].wf, 7);
}

TEST(Opl, FourOpSecondChannelFnumWaitsForUnpairing) {
  auto chip = new_chip();
  opl_write(chip.get(), 0x105, 1);
  opl_write(chip.get(), 0x104, 0x01);  // channels 0 and 3 paired
  key_on(chip.get(), 0, 0x155, 3);
  EXPECT_EQ(chip->channels[3].fnum, 0x155);
  opl_write(chip.get(), 0xA3, 0x40);
  opl_write(chip.get(), 0xB3, 0x06);  // block 1, F-number 0x240
  EXPECT_EQ(chip->channels[3].fnum, 0x155);
  EXPECT_EQ(chip->channels[3].block, 3);
  opl_write(chip.get(), 0x104, 0x00);
  EXPECT_EQ(chip->channels[3].fnum, 0x240);
  EXPECT_EQ(chip->channels[3].block, 1);
  EXPECT_EQ(chip->channels[0].fnum, 0x155);
}

TEST(Opl, OutputsClamp) {
  auto chip = new_chip();
  int16_t out[4];
  chip->mix[1] = 40000;
  chip->mix[3] = -40000;
  opl_generate(chip.get(), out);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[3], -32768);
  // Five full-scale square channels (both slots sounding) overflow A too.
  auto loud = new_chip();
  opl_write(loud.get(), 0x105, 1);
  for (int ch = 0; ch < 5; ch++) {
    voice(loud.get(), ch, 6, 1);
    key_on(loud.get(), ch, 0, 0);
  }
  for (int i = 0; i < 10; i++) opl_generate(loud.get(), out);
  EXPECT_EQ(loud->slots[0].out, 4084);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], 32767);
}

// One period of a slot's output at a low pitch, by waveform.
std::vector<int16_t> one_period(int wave) {
  auto chip = new_chip();
  opl_write(chip.get(), 0x105, 1);
  voice(chip.get(), 0, wave, 1);
  // F-number 64, block 0: 2^19 / 32 = 16384 frames per period.
  key_on(chip.get(), 0, 64, 0);
  int16_t out[4];
  for (int i = 0; i < 4; i++) opl_generate(chip.get(), out);
  while (chip->slots[0].phase_acc != 0) opl_generate(chip.get(), out);
  std::vector<int16_t> period;
  for (int i = 0; i < 16384; i++) {
    opl_generate(chip.get(), out);
    period.push_back(chip->slots[0].out);
  }
  return period;
}

TEST(Opl, WaveformShapes) {
  // Extremes of each quarter period; the sine's smallest step is 12, the
  // silent parts give 0, and a negative level is its bitwise complement.
  struct Range {
    int lo, hi;
  };
  const Range shapes[8][4] = {
      {{12, 4084}, {12, 4084}, {-4085, -13}, {-4085, -13}},        // sine
      {{12, 4084}, {12, 4084}, {0, 0}, {0, 0}},                    // half sine
      {{12, 4084}, {12, 4084}, {12, 4084}, {12, 4084}},            // absolute sine
      {{12, 4084}, {0, 0}, {12, 4084}, {0, 0}},                    // quarter sine
      {{12, 4084}, {-4085, -13}, {0, 0}, {0, 0}},                  // alternating sine
      {{12, 4084}, {12, 4084}, {0, 0}, {0, 0}},                    // alternating absolute sine
      {{4084, 4084}, {4084, 4084}, {-4085, -4085}, {-4085, -4085}},  // square
      {{16, 4084}, {0, 15}, {-16, -1}, {-4085, -17}},              // derived square
  };
  for (int w = 0; w < 8; w++) {
    std::vector<int16_t> p = one_period(w);
    for (int q = 0; q < 4; q++) {
      auto [lo, hi] = std::minmax_element(p.begin() + q * 4096, p.begin() + (q + 1) * 4096);
      EXPECT_EQ(*lo, shapes[w][q].lo) << "waveform " << w << " quarter " << q;
      EXPECT_EQ(*hi, shapes[w][q].hi) << "waveform " << w << " quarter " << q;
    }
  }
  // The sine rises through its first quarter.
  std::vector<int16_t> sine = one_period(0);
  EXPECT_TRUE(std::is_sorted(sine.begin(), sine.begin() + 4096));
}

// Frequency of the resampled output A from its rising zero crossings.
double measured_hz(OplChip* chip, int frames) {
  int16_t out[2], prev = 0;
  int first = -1, last = -1, count = 0;
  for (int i = 0; i < frames; i++) {
    opl_generate_resampled(chip, out);
    if (prev < 0 && out[0] >= 0 && i > 100) {
      if (first < 0)
        first = i;
      else
        count++;
      last = i;
    }
    prev = out[0];
  }
  return count * 44100.0 / (last - first);
}

TEST(Opl, PitchFollowsFnumAndBlock) {
  struct Case {
    int fnum, block;
  };
  for (Case c : {Case{577, 4}, Case{0x16B, 5}, Case{0x287, 2}, Case{0x200, 6}}) {
    auto chip = new_chip();
    voice(chip.get(), 0, 0, 0);
    opl_write(chip.get(), 0x40, 0x3F);  // modulator silent: a pure sine
    key_on(chip.get(), 0, c.fnum, c.block);
    double want = c.fnum * std::pow(2.0, c.block) * 49716 / 1048576;
    // The resampler steps 1024 / 908 native frames per output frame.
    want *= 44100.0 * 1024 / 908 / 49716;
    EXPECT_NEAR(measured_hz(chip.get(), 44100), want, want * 0.002) << c.fnum << " " << c.block;
  }
}

TEST(Opl, ResamplerRatio) {
  auto chip = new_chip();
  int16_t out[2];
  for (int i = 0; i < 44100; i++) opl_generate_resampled(chip.get(), out);
  // Each output advances 1024 units, each native frame takes 908; the
  // first output needs none.
  EXPECT_EQ(chip->frame_counter, uint64_t(44100 - 1) * 1024 / 908);
  auto other = std::make_unique<OplChip>();
  opl_reset(other.get(), 22050);
  EXPECT_EQ(other->rate_ratio, 454);
}

// Four voices at different pitches, one on each output (new mode pans).
std::unique_ptr<OplChip> four_voices() {
  auto chip = new_chip();
  opl_write(chip.get(), 0x105, 0x01);
  const int fnums[4] = {577, 0x16B, 0x287, 0x200};
  for (int ch = 0; ch < 4; ch++) {
    voice(chip.get(), ch, 0, 1);
    opl_write(chip.get(), uint16_t(0xC0 + ch), uint8_t(0x10 << ch | 1));
    key_on(chip.get(), ch, fnums[ch], 4);
  }
  return chip;
}

TEST(Opl, PackedAndStreamedFormsGiveTheFramesOfThePlainOnes) {
  constexpr uint32_t N = 3000;
  using Samples = std::vector<int16_t>;
  // Outputs A and B of one native frame, A in the low half.
  auto a = four_voices(), b = four_voices();
  Samples packed, plain;
  for (uint32_t i = 0; i < N; i++) {
    const uint32_t word = opl_generate_first(a.get());
    packed.push_back(int16_t(word & 0xFFFF));
    packed.push_back(int16_t(word >> 16));
    int16_t out[4];
    opl_generate(b.get(), out);
    plain.push_back(out[0]);
    plain.push_back(out[1]);
  }
  EXPECT_EQ(packed, plain);
  EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [](int16_t v) { return v != 0; })) << "the voices sound";

  // n resampled frames at once: A, B pairs (and C, D pairs in a buffer of their own).
  a = four_voices(), b = four_voices();
  Samples stream(2 * N);
  opl_generate_stream(a.get(), stream.data(), N);
  Samples one_by_one;
  for (uint32_t i = 0; i < N; i++) {
    int16_t out[2];
    opl_generate_resampled(b.get(), out);
    one_by_one.insert(one_by_one.end(), out, out + 2);
  }
  EXPECT_EQ(stream, one_by_one);

  a = four_voices(), b = four_voices();
  Samples ab(2 * N), cd(2 * N), want_ab, want_cd;
  opl_generate_stream4(a.get(), ab.data(), cd.data(), N);
  for (uint32_t i = 0; i < N; i++) {
    int16_t out[4];
    opl_generate_resampled4(b.get(), out);
    want_ab.insert(want_ab.end(), out, out + 2);
    want_cd.insert(want_cd.end(), out + 2, out + 4);
  }
  EXPECT_EQ(ab, want_ab);
  EXPECT_EQ(cd, want_cd);
  // Each output its own voice, so a swap of any two would show.
  bool differ[2] = {false, false};
  for (size_t i = 0; i < 2 * N; i += 2) {
    differ[0] |= want_ab[i] != want_ab[i + 1];
    differ[1] |= want_cd[i] != want_cd[i + 1] || want_ab[i] != want_cd[i];
  }
  EXPECT_TRUE(differ[0] && differ[1]);
}

TEST(Opl, BufferedWritesKeepTwoFramesApart) {
  auto chip = new_chip();
  opl_write_buffered(chip.get(), 0xA0, 0x11);
  opl_write_buffered(chip.get(), 0xA1, 0x22);
  opl_write_buffered(chip.get(), 0xA2, 0x33);
  int16_t out[4];
  opl_generate(chip.get(), out);
  EXPECT_EQ(chip->channels[0].raw_fnum, 0);
  opl_generate(chip.get(), out);
  opl_generate(chip.get(), out);
  EXPECT_EQ(chip->channels[0].raw_fnum, 0x11);
  EXPECT_EQ(chip->channels[1].raw_fnum, 0);
  opl_generate(chip.get(), out);
  opl_generate(chip.get(), out);
  EXPECT_EQ(chip->channels[1].raw_fnum, 0x22);
  opl_generate(chip.get(), out);
  opl_generate(chip.get(), out);
  EXPECT_EQ(chip->channels[2].raw_fnum, 0x33);
}

// --- sample-for-sample match with the plain model --------------------------------

struct Chips {
  std::unique_ptr<OplChip> fast = new_chip();
  RefOplPtr ref = ref_opl_new();
  void write(uint16_t reg, uint8_t v) {
    opl_write(fast.get(), reg, v);
    ref_opl_write(ref.get(), reg, v);
  }
  Write writer() {
    return [this](uint16_t r, uint8_t v) { write(r, v); };
  }
  // Runs both; false (with a failure) at the first differing output.
  bool run(int frames, const char* what) {
    for (int i = 0; i < frames; i++) {
      int16_t a[4], b[4];
      opl_generate(fast.get(), a);
      ref_opl_generate(ref.get(), b);
      for (int k = 0; k < 4; k++)
        if (a[k] != b[k]) {
          ADD_FAILURE() << what << ": frame " << i << " output " << k << ": " << a[k] << " vs " << b[k];
          return false;
        }
    }
    return true;
  }
};

struct Lcg {
  uint32_t state;
  uint32_t next() {
    state = state * 1103515245 + 12345;
    return state >> 8;
  }
};

void instrument(const Write& w, int ch, Lcg& rng) {
  for (int op = 0; op < 2; op++) {
    uint16_t r = slot_reg(ch, op);
    w(uint16_t(0x20 + r), uint8_t(rng.next()));
    w(uint16_t(0x40 + r), uint8_t(rng.next() & 0x9F));
    w(uint16_t(0x60 + r), uint8_t(rng.next() | 0x40));
    w(uint16_t(0x80 + r), uint8_t(rng.next()));
    w(uint16_t(0xE0 + r), uint8_t(rng.next()));
  }
  w(uint16_t(0xC0 + ch_reg(ch)), uint8_t(rng.next()));
}

// Plays notes on the given channels for rounds x frames frames.
bool play(Chips& c, const std::vector<int>& channels, int rounds, int frames, Lcg& rng, const char* what) {
  Write w = c.writer();
  for (int round = 0; round < rounds; round++) {
    for (int ch : channels) {
      uint32_t r = rng.next();
      key_on(w, ch, int(r & 0x3FF), int((r >> 10) & 7), (r >> 13) % 3 != 0);
    }
    if (!c.run(frames, what)) return false;
  }
  return true;
}

TEST(Opl, MatchesThePlainModel) {
  std::vector<int> melody9 = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<int> all18;
  for (int ch = 0; ch < 18; ch++) all18.push_back(ch);
  {
    Chips c;  // OPL2 melody: feedback, vibrato, tremolo, key scaling, key cycles
    Lcg rng{1};
    c.write(0xBD, 0xC0);
    c.write(0x08, 0x40);
    for (int ch : melody9) instrument(c.writer(), ch, rng);
    play(c, melody9, 12, 2500, rng, "melody");
    c.write(0xBD, 0x00);
    play(c, melody9, 4, 2500, rng, "shallow depths");
  }
  {
    Chips c;  // rhythm mode: the drums keyed and released over melody
    Lcg rng{2};
    for (int ch : melody9) instrument(c.writer(), ch, rng);
    for (int round = 0; round < 24; round++) {
      c.write(0xBD, uint8_t(0x20 | (rng.next() & 0xDF)));
      key_on(c.writer(), int(rng.next() % 9), int(rng.next() & 0x3FF), int(rng.next() & 7));
      if (!c.run(1500, "rhythm")) break;
    }
    c.write(0xBD, 0x00);
    play(c, melody9, 3, 2000, rng, "after rhythm");
  }
  {
    Chips c;  // OPL3: new mode, 4-op pairs of all four kinds, outputs C and D
    Lcg rng{3};
    c.write(0x105, 0x01);
    for (int ch : all18) instrument(c.writer(), ch, rng);
    c.write(0x104, 0x3F);
    for (int round = 0; round < 8; round++) {
      for (int ch : all18) c.write(uint16_t(0xC0 + ch_reg(ch)), uint8_t(rng.next()));
      play(c, all18, 1, 2000, rng, "4-op");
    }
    c.write(0x104, 0x15);
    play(c, all18, 4, 2000, rng, "some pairs");
  }
  {
    Chips c;  // any register, any value
    Lcg rng{4};
    for (int step = 0; step < 400; step++) {
      int writes = int(rng.next() % 24);
      for (int k = 0; k < writes; k++) {
        uint32_t r = rng.next();
        c.write(uint16_t(r & 0x1FF), uint8_t(r >> 9));
      }
      if (!c.run(int(rng.next() % 200), "fuzz")) break;
    }
  }
}

}  // namespace

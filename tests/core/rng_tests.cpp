#include "core/rng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void reset(uint32_t seed) {
  rng_set_picks(nullptr);
  rng_seed(seed);
}

// The recorded results still waiting, read raw through rng_bits (32); the
// first draw that steps the register ends the list.
std::vector<uint32_t> remaining_picks() {
  std::vector<uint32_t> out;
  rng_seed(1);
  for (;;) {
    uint16_t before = rng_state();
    uint32_t v = rng_bits(32);
    if (rng_state() != before) break;
    out.push_back(v);
  }
  return out;
}

TEST(Rng, RecordedDrawsFromStateOne) {
  reset(1);
  EXPECT_EQ(rng_bits(1), 1u);
  EXPECT_EQ(rng_state(), 0xB400);
  EXPECT_EQ(rng_bits(4), 0u);
  EXPECT_EQ(rng_state(), 0x0B40);
}

TEST(Rng, SeedKeepsLow16BitsAndNeverZero) {
  const struct {
    uint32_t seed;
    uint16_t state;
  } cases[] = {{0, 1}, {1, 1}, {0x10001, 1}, {0x10000, 1}, {0x1234, 0x1234}, {0xFFFFFFFF, 0xFFFF}};
  for (const auto& c : cases) {
    EXPECT_EQ(rng_seed(c.seed), c.state) << c.seed;
    EXPECT_EQ(rng_state(), c.state) << c.seed;
  }
}

TEST(Rng, FullPeriodOf65535) {
  reset(1);
  std::vector<bool> seen(65536, false);
  seen[1] = true;
  for (int step = 1; step < 65535; step++) {
    rng_bits(1);
    uint16_t s = rng_state();
    ASSERT_NE(s, 0) << step;
    ASSERT_FALSE(seen[s]) << "state repeats after " << step << " steps";
    seen[s] = true;
  }
  rng_bits(1);
  EXPECT_EQ(rng_state(), 1);
}

TEST(Rng, BitsComeMostSignificantFirst) {
  // Two single-bit draws give the same register bits as one two-bit draw.
  for (uint32_t seed : {1u, 0xACE1u, 0x8000u}) {
    reset(seed);
    uint32_t hi = rng_bits(1), lo = rng_bits(1);
    uint16_t after = rng_state();
    reset(seed);
    EXPECT_EQ(rng_bits(2), hi * 2 + lo);
    EXPECT_EQ(rng_state(), after);
  }
  reset(0xACE1);
  EXPECT_EQ(rng_bits(0), 0u);
  EXPECT_EQ(rng_bits(-3), 0u);
  EXPECT_EQ(rng_state(), 0xACE1);  // no step
}

TEST(Rng, PicksStandInForTheNextDraws) {
  reset(1);
  uint32_t calls = rng_calls();
  rng_set_picks("5,300");
  EXPECT_EQ(rng_bits(2), 1u);  // 5 masked to two bits
  EXPECT_EQ(rng_below(7), 6u);  // 300 mod 7
  EXPECT_EQ(rng_state(), 1);  // picks do not step the register
  EXPECT_EQ(rng_bits(1), 1u);  // from the register again
  EXPECT_EQ(rng_state(), 0xB400);
  EXPECT_EQ(rng_calls(), calls + 3);

  rng_set_picks("-1,-1,9,9");
  EXPECT_EQ(rng_bits(32), 0xFFFFFFFFu);
  EXPECT_EQ(rng_below(0xFFFFFFFE), 1u);  // taken as unsigned
  EXPECT_EQ(rng_below(0), 0u);  // consumed all the same
  EXPECT_EQ(rng_bits(0), 0u);
  EXPECT_EQ(remaining_picks(), std::vector<uint32_t>{});
}

TEST(Rng, PickListParsing) {
  const struct {
    const char* text;
    std::vector<uint32_t> picks;
  } cases[] = {
      {"3,0x10,,7", {3, 16, 0, 7}},
      {"010, 0X1f ,2", {8, 31}},  // octal; the blank before ',' stops the list
      {"1, -2", {1, 0xFFFFFFFE}},
      {"1,2,", {1, 2}},
      {",", {0}},
      {"4;5", {4}},
      {"x", {0}},
      {"", {}},
  };
  for (const auto& c : cases) {
    rng_set_picks(c.text);
    EXPECT_EQ(remaining_picks(), c.picks) << c.text;
  }
  rng_set_picks(nullptr);
  EXPECT_EQ(remaining_picks(), std::vector<uint32_t>{});

  std::string many;
  for (int i = 0; i < 300; i++) many += std::to_string(i) + ",";
  rng_set_picks(many.c_str());
  std::vector<uint32_t> got = remaining_picks();
  ASSERT_EQ(got.size(), size_t(RNG_MAX_PICKS));
  EXPECT_EQ(got.back(), uint32_t(RNG_MAX_PICKS - 1));

  // A new list starts over.
  rng_set_picks("1,2");
  rng_bits(8);
  rng_set_picks("9");
  EXPECT_EQ(remaining_picks(), std::vector<uint32_t>{9});
}

TEST(Rng, BelowRejectsDrawsOfTheSmallestCoveringWidth) {
  const uint32_t ns[] = {1, 2, 3, 5, 7, 8, 9, 100, 65535, 65536, 0x80000001u, 0xFFFFFFFFu};
  for (uint32_t n : ns) {
    int k = 1;
    while ((uint64_t(1) << k) < n) k++;
    for (uint32_t seed : {1u, 0x1D2Bu, 0xFFFFu}) {
      reset(seed);
      uint32_t calls = rng_calls();
      uint32_t v = rng_below(n);
      uint16_t after = rng_state();
      EXPECT_EQ(rng_calls(), calls + 1);
      EXPECT_LT(v, n);
      // The same value and state from whole k-bit draws until one is below n.
      reset(seed);
      uint32_t w;
      do w = rng_bits(k);
      while (w >= n);
      EXPECT_EQ(v, w) << n << " " << seed;
      EXPECT_EQ(after, rng_state()) << n << " " << seed;
    }
  }
  // From state 1 the first bit is 1, so below (1) needs a second draw.
  reset(1);
  EXPECT_EQ(rng_below(1), 0u);
  reset(1);
  rng_bits(2);
  uint16_t two_steps = rng_state();
  reset(1);
  rng_below(1);
  EXPECT_EQ(rng_state(), two_steps);

  reset(0xACE1);
  EXPECT_EQ(rng_below(0), 0u);
  EXPECT_EQ(rng_state(), 0xACE1);
}

}  // namespace

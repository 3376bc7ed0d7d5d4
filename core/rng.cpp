/*
 * A single file-level generator: a 16-bit shift register stepped one bit at a time, a count of
 * draw calls, and a queue of recorded picks. rng_bits and rng_below both count the call first,
 * then hand out the next pick while any remain. They step the register only once the queue is
 * spent, so each pick replaces one draw.
 */
#include "core/rng.h"

#include <cstdlib>

namespace {

struct GameRng {
  uint16_t state = 1;  // never 0
  uint32_t calls = 0;  // rng_bits and rng_below calls, picks included
  int32_t picks[RNG_MAX_PICKS] = {};
  int pick_count = 0;
  int next_pick = 0;
};

GameRng g_rng;

// One step of the Galois register: the bit shifted out.
uint32_t rng_step() {
  uint32_t out = g_rng.state & 1u;
  g_rng.state = uint16_t(g_rng.state >> 1);
  if (out) g_rng.state ^= 0xB400;
  return out;
}

// n register bits, the first drawn most significant.
uint32_t draw_bits(int n) {
  uint32_t result = 0;
  for (int i = 0; i < n; i++) result = result * 2 + rng_step();
  return result;
}

bool take_pick(uint32_t* value) {
  if (g_rng.next_pick >= g_rng.pick_count) return false;
  *value = uint32_t(g_rng.picks[g_rng.next_pick++]);
  return true;
}

}  // namespace

uint16_t rng_seed(uint32_t seed) {
  // Only the low 16 bits count. A seed whose low half is zero, such as 0x10000, becomes 1, because
  // a zero register would shift out zeros forever.
  g_rng.state = uint16_t(seed & 0xFFFF);
  if (g_rng.state == 0) g_rng.state = 1;
  return g_rng.state;
}

uint16_t rng_state() { return g_rng.state; }

uint32_t rng_calls() { return g_rng.calls; }

void rng_set_picks(const char* text) {
  g_rng.next_pick = 0;
  g_rng.pick_count = 0;
  if (!text || !*text) return;
  const char* p = text;
  for (;;) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 0);  // an item without digits gives 0
    g_rng.picks[g_rng.pick_count++] = int32_t(v);
    bool comma = *end == ',';
    p = comma ? end + 1 : end;
    if (!comma || !*p || g_rng.pick_count >= RNG_MAX_PICKS) break;
  }
}

uint32_t rng_bits(int n) {
  g_rng.calls++;
  uint32_t pick;
  if (take_pick(&pick)) {
    if (n <= 0) return 0;
    return n >= 32 ? pick : pick & ((uint32_t(1) << n) - 1);
  }
  if (n <= 0) return 0;
  return draw_bits(n);
}

uint32_t rng_below(uint32_t n) {
  g_rng.calls++;
  uint32_t pick;
  if (take_pick(&pick)) return n == 0 ? 0 : pick % n;
  if (n == 0) return 0;
  // k becomes the width that covers n - 1. For n = 5, k reaches 3, and draws of 5 to 7 are thrown
  // away and drawn again.
  int k = 1;
  while ((uint64_t(1) << k) < n) k++;
  uint32_t v;
  do v = draw_bits(k);
  while (v >= n);
  return v;
}

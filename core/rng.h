// The 1990 game's random generator: a 16-bit Galois shift register drawn bit by
// bit, with recorded results (--picks) that stand in for the next draws. Every
// draw of the game goes through it in a fixed order.
#pragma once

#include <cstdint>

constexpr int RNG_MAX_PICKS = 256;

uint16_t rng_seed(uint32_t seed);
uint16_t rng_state();
uint32_t rng_calls();
void rng_set_picks(const char* text);
uint32_t rng_bits(int n);
uint32_t rng_below(uint32_t n);

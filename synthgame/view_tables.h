// The world bounds tables of the synthetic game image: per year the largest x
// and z the player's aircraft may reach (the smallest are 0), as the flight and
// the flight-model harness read them.
#pragma once

#include <cstdint>

#include "synthgame/exe_builder.h"

constexpr uint16_t SYNTH_BOUNDS_X_MAX = 0x1DFA;  // i32 raw units, entry (year + 1) & 3
constexpr uint16_t SYNTH_BOUNDS_Z_MAX = 0x1E06;
// Feet, for 1991, 1992 and 1993: the campaign map's 262144 ft square.
constexpr int32_t SYNTH_WORLD_X_MAX_FT[3] = {262144, 262144, 262144};
constexpr int32_t SYNTH_WORLD_Z_MAX_FT[3] = {262144, 262144, 262144};

void synth_view_tables_place(SynthExe& exe);

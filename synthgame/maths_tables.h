// The trigonometric tables of ZR44.EXE for the synthetic game image: the
// quarter-wave sine table (the 1990 game's values, whose words 1 and 720 are
// the release's layout words) and the arctangent table just before it.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t SYNTH_SINE_TABLE_AT = 0x2AF95;  // 721 u16, entry i = sin(i/8 degree) in Q14
constexpr uint32_t SYNTH_ATAN_TABLE_AT = 0x2AB93;  // 513 u16, entry i = arctan(i/512) in 1/8 degree

// The 1442 bytes of the sine table, little-endian.
std::vector<uint8_t> synth_sine_table();
// The 1026 bytes of the arctangent table, little-endian.
std::vector<uint8_t> synth_atan_table();
// Writes both tables into a load image at their offsets (the image grows when
// it is shorter).
void synth_maths_tables_place(std::vector<uint8_t>& image);

// A complete synthetic game folder: the archives ZR44.0.. with palette.2,
// pictures, fonts, strings.bin and whatever later formats add.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "synthgame/pic_writer.h"

// palette.2: every index its own colour, so that screenshots map back to
// indices (see synth_palette_index).
std::vector<uint8_t> synth_palette();
// The index whose colour synth_palette gives to r, g, b; -1 when none.
int synth_palette_index(uint8_t r, uint8_t g, uint8_t b);

// The texts of strings.bin, string 0 first.
std::vector<std::string> synth_strings();
std::vector<uint8_t> synth_strings_bin();

// The pictures the folder holds: LOAD2.PIC, and the band pictures test4.pic
// (61x23, 16 colours) and test2.pic (37x11, 4 colours).
SynthImage synth_load2_image();
SynthImage synth_band_image(int width, int height, int colours);

// Writes the folder (created when missing); false after a message on failure.
bool synth_write_game_folder(const std::string& dir);

// Writes PIC pictures ("PXPK") at 8, 4 or 2 bits per pixel.
#pragma once

#include <cstdint>
#include <vector>

struct SynthImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height indices
};

// depth 256 = 8 bpp, 16 = 4 bpp, 4 = 2 bpp. Pixel values must fit the depth.
std::vector<uint8_t> synth_pic_build(const SynthImage& image, int depth);

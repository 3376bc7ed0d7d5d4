// The classic 320x200 frame of palette indices that every screen draws into,
// and its palette (the first 768 bytes of the archive file "palette.2").
#pragma once

#include <cstdint>

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 200;

struct Palette {
  uint8_t rgb[256][3];  // 8-bit intensities, used as stored
};
static_assert(sizeof(Palette) == 768);

struct Screen {
  uint8_t pixels[SCREEN_H][SCREEN_W];  // row 0 at the top
  Palette palette;
};
static_assert(sizeof(Screen) == SCREEN_W * SCREEN_H + 768);

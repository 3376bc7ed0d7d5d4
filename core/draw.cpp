#include "core/draw.h"

#include <algorithm>

#include "core/pic.h"
#include "core/screen.h"

namespace {

constexpr uint8_t SOLID = 0xFF;
constexpr uint8_t SHADOW_PATTERN = 0x5A;  // a checkerboard
constexpr uint8_t PANEL_DARK = 8;
constexpr uint8_t PANEL_LIGHT = 4;

uint8_t* g_target = nullptr;
ClipRect g_clip = {0, 0, SCREEN_W - 1, SCREEN_H - 1};

// Coordinates are widened to 64 bits so that no argument, however large,
// overflows; loops run over the part of a span inside the clip only, which
// draws the same pixels as testing each one.
int64_t clip_x0() { return std::max<int64_t>(g_clip.x0, 0); }
int64_t clip_x1() { return std::min<int64_t>(g_clip.x1, SCREEN_W - 1); }
int64_t clip_y0() { return std::max<int64_t>(g_clip.y0, 0); }
int64_t clip_y1() { return std::min<int64_t>(g_clip.y1, SCREEN_H - 1); }

bool pattern_hits(uint8_t pattern, int64_t x, int64_t y) {
  if (pattern == SOLID) return true;
  unsigned mask = (y & 1) ? pattern >> 4 : pattern & 0x0F;
  return (mask >> (x & 3)) & 1;
}

// Row y from column a to b inclusive (a <= b), through the pattern.
void span(int64_t y, int64_t a, int64_t b, uint8_t colour, uint8_t pattern) {
  if (!g_target || y < clip_y0() || y > clip_y1()) return;
  int64_t lo = std::max(a, clip_x0());
  int64_t hi = std::min(b, clip_x1());
  uint8_t* row = g_target + y * SCREEN_W;
  for (int64_t x = lo; x <= hi; x++)
    if (pattern_hits(pattern, x, y)) row[x] = colour;
}

void column(int64_t x, int64_t a, int64_t b, uint8_t colour) {
  if (!g_target || x < clip_x0() || x > clip_x1()) return;
  int64_t lo = std::max(a, clip_y0());
  int64_t hi = std::min(b, clip_y1());
  for (int64_t y = lo; y <= hi; y++) g_target[y * SCREEN_W + x] = colour;
}

void fill(int64_t x, int64_t y, int64_t w, int64_t h, uint8_t colour, uint8_t pattern) {
  if (w <= 0 || h <= 0) return;
  int64_t lo = std::max(y, clip_y0());
  int64_t hi = std::min(y + h - 1, clip_y1());
  for (int64_t row = lo; row <= hi; row++) span(row, x, x + w - 1, colour, pattern);
}

void hline(int64_t x0, int64_t x1, int64_t y, uint8_t colour) {
  span(y, std::min(x0, x1), std::max(x0, x1), colour, SOLID);
}

void vline(int64_t x, int64_t y0, int64_t y1, uint8_t colour) {
  column(x, std::min(y0, y1), std::max(y0, y1), colour);
}

void pic_part(const Picture* pic, int src_x, int src_y, int w, int h, int dst_x, int dst_y,
              bool transparent) {
  if (!g_target || !pic || pic->width <= 0 || pic->height <= 0 || w <= 0 || h <= 0) return;
  if (pic->pixels.size() < size_t(pic->width) * size_t(pic->height)) return;
  // The rows i and columns k of the part whose source lies inside the picture
  // and whose target lies inside the clip.
  int64_t i0 = std::max({int64_t(0), -int64_t(src_y), clip_y0() - dst_y});
  int64_t i1 = std::min({int64_t(h) - 1, int64_t(pic->height) - 1 - src_y, clip_y1() - dst_y});
  int64_t k0 = std::max({int64_t(0), -int64_t(src_x), clip_x0() - dst_x});
  int64_t k1 = std::min({int64_t(w) - 1, int64_t(pic->width) - 1 - src_x, clip_x1() - dst_x});
  for (int64_t i = i0; i <= i1; i++) {
    int64_t src = (src_y + i) * pic->width + src_x;
    int64_t dst = (dst_y + i) * SCREEN_W + dst_x;
    for (int64_t k = k0; k <= k1; k++) {
      uint8_t c = pic->pixels[size_t(src + k)];
      if (transparent && c == 0) continue;
      g_target[dst + k] = c;
    }
  }
}

}  // namespace

void draw_set_target(uint8_t* buffer) { g_target = buffer; }

uint8_t* draw_target() { return g_target; }

void draw_set_clip(int x, int y, int w, int h) {
  int64_t right = int64_t(x) + w;
  int64_t bottom = int64_t(y) + h;
  g_clip.x0 = std::max(x, 0);
  g_clip.y0 = std::max(y, 0);
  // Far left or above the frame the rectangle is empty whatever the edge, so
  // an edge below the int range is kept at its end.
  g_clip.x1 = int32_t(right < SCREEN_W ? std::max<int64_t>(right - 1, INT32_MIN) : SCREEN_W - 1);
  g_clip.y1 = int32_t(bottom < SCREEN_H ? std::max<int64_t>(bottom - 1, INT32_MIN) : SCREEN_H - 1);
}

void draw_reset_clip() { g_clip = {0, 0, SCREEN_W - 1, SCREEN_H - 1}; }

ClipRect draw_clip() { return g_clip; }

void draw_fill(int x, int y, int w, int h, int colour, int pattern) {
  fill(x, y, w, h, uint8_t(colour), uint8_t(pattern));
}

void draw_hline(int x0, int x1, int y, int colour) { hline(x0, x1, y, uint8_t(colour)); }

void draw_vline(int x, int y0, int y1, int colour) { vline(x, y0, y1, uint8_t(colour)); }

void draw_rect_outline(int x, int y, int w, int h, int colour) {
  int64_t right = int64_t(x) + w - 1;
  int64_t bottom = int64_t(y) + h - 1;
  hline(x, right, y, uint8_t(colour));
  vline(right, y, bottom, uint8_t(colour));
  hline(x, right, bottom, uint8_t(colour));
  vline(x, y, bottom, uint8_t(colour));
}

void draw_panel(int x, int y, int w, int h, int colour_pattern, bool shadow) {
  uint8_t colour = uint8_t(colour_pattern);
  uint8_t pattern = uint8_t(colour_pattern >> 8);
  int64_t right = int64_t(x) + w - 1;
  int64_t bottom = int64_t(y) + h - 1;
  fill(x, y, w, h, colour, pattern);
  hline(x, right, bottom, PANEL_DARK);
  vline(right, y, bottom, PANEL_DARK);
  // Drawn last, the light edges own the top-right and bottom-left corners.
  hline(x, right, y, PANEL_LIGHT);
  vline(x, y, bottom, PANEL_LIGHT);
  if (!shadow) return;
  if (h > 0) fill(right + 1, int64_t(y) + 4, 4, h, 0, SHADOW_PATTERN);
  if (w >= 5) fill(int64_t(x) + 4, bottom + 1, int64_t(w) - 4, 4, 0, SHADOW_PATTERN);
}

void draw_pic_part(const Picture* pic, int src_x, int src_y, int w, int h, int dst_x, int dst_y) {
  pic_part(pic, src_x, src_y, w, h, dst_x, dst_y, true);
}

void draw_pic_part_opaque(const Picture* pic, int src_x, int src_y, int w, int h, int dst_x,
                          int dst_y) {
  pic_part(pic, src_x, src_y, w, h, dst_x, dst_y, false);
}

// The 8-bit raster layer under the renderers, the HUD, the cockpit and the
// title: a Surface (buffer, clip, viewport, colour state) and the primitives
// of the 1990 game drawn through it, pixel for pixel. Coordinates are int16.
#pragma once

#include <cstdint>

// Colour word: low byte the palette index, high byte the pattern key. Key
// 0xFF is solid; otherwise the low nibble is the pattern of even rows, the
// high nibble that of odd rows, bit (x & 3) set = pixel x drawn.
constexpr int RASTER_SOLID = 0xFF00;
constexpr int RASTER_ROW_TABLE = 4096;  // rows the disc and horizon tables hold

struct Surface {
  uint8_t* pixels;
  int32_t pitch;  // bytes from one row to the next
  int32_t width, height;
  int16_t clip_x0, clip_y0, clip_x1, clip_y1;  // inclusive
  int16_t view_w, view_h;
  int16_t centre_x, centre_y;
  int16_t row_fill_x, row_fill_w;  // where whole-row fills start, and how wide
  uint8_t colour;                  // palette index of the current colour word
  uint8_t key;                     // its pattern key
  uint8_t row_pattern[2];          // even rows, odd rows; pattern n stored as n x 17
  uint8_t key_patterned;           // key != 0xFF
  uint8_t patterned;               // what spans, rectangles and polygons consult
  uint8_t overflow;                // a slope or quotient did not fit 16 bits
};
// The line and polygon walkers keep their state in the drawing functions; a
// polygon's previous-span pair starts at -32768 / 32767 each time.

// Sky and ground fill parameters, from the classic renderer and the cockpit's
// attitude instrument.
struct HorizonParams {
  uint8_t colour_a, colour_b;
  uint16_t pitch;  // 0..2879
  int32_t roll;
  uint8_t mode;  // 1: the horizon point follows from the pitch
  int32_t pitch_range;
  int16_t pixel_height;
  int16_t horizon_x;
  int32_t horizon_y;
  uint32_t aspect;      // Q16; the renderer passes 56987
  uint32_t inv_aspect;  // Q16; the renderer passes 75366
};

// Clears s: the 320x200 viewport, solid key, not patterned.
void raster_init(Surface* s, uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
// Clip rectangle, viewport, centre and row fill from x, y, w, h (not clamped
// to the buffer).
void raster_set_view(Surface* s, int x, int y, int w, int h);
// Stores the key and its row patterns; returns the key's high nibble.
int raster_set_pattern(Surface* s, int key);
void raster_set_colour_word(Surface* s, int colour_word);

void raster_hspan(Surface* s, int x0, int x1, int y);  // current colour word
void raster_hspan_cw(Surface* s, int x0, int x1, int y, int colour_word);
void raster_vline(Surface* s, int x, int y0, int y1, int colour_word);
void raster_line(Surface* s, int x0, int y0, int x1, int y1, int colour_word);
// Rows y .. y + n - 1 from the row-fill x, no pattern.
void raster_fill_rows(Surface* s, int y, int n, int index);
// Rows y0..y1 split at xs[y - y0]: colour_l left of the split, colour_r from it.
void raster_fill_split_rows(Surface* s, const int16_t* xs, int y0, int y1, int colour_l, int colour_r);
void raster_pixel(Surface* s, int x, int y, int colour_word);
void raster_fill_rect(Surface* s, int x, int y, int w, int h, int colour_word);
void raster_rect(Surface* s, int x, int y, int w, int h, int colour_word);
void raster_disc(Surface* s, int cx, int cy, int r, int colour_word);
// Convex polygon of n vertices, v = x0, y0, x1, y1, ...
void raster_poly(Surface* s, const int32_t* v, int n, int colour_word);
void raster_horizon(Surface* s, const HorizonParams* hp);

// The 2D drawing kit of every screen: a draw target of 320-byte rows and 200
// rows, a clip rectangle, dithered fills, lines, outlines, the bevelled panel
// of menus and dialogs, and picture parts. Nothing is drawn outside the clip.
#pragma once

#include <cstdint>

struct Picture;

struct ClipRect {
  int32_t x0, y0, x1, y1;  // inclusive
};

void draw_set_target(uint8_t* buffer);
uint8_t* draw_target();
void draw_set_clip(int x, int y, int w, int h);
void draw_reset_clip();
ClipRect draw_clip();

// pattern 255 fills solidly; otherwise the low nibble masks even rows and the
// high nibble odd rows, bit (x and 3) set = pixel drawn.
void draw_fill(int x, int y, int w, int h, int colour, int pattern);
void draw_hline(int x0, int x1, int y, int colour);
void draw_vline(int x, int y0, int y1, int colour);
void draw_rect_outline(int x, int y, int w, int h, int colour);
// colour_pattern: low byte the fill colour, high byte its pattern (0xFF solid).
void draw_panel(int x, int y, int w, int h, int colour_pattern, bool shadow);
void draw_pic_part(const Picture* pic, int src_x, int src_y, int w, int h, int dst_x, int dst_y);
void draw_pic_part_opaque(const Picture* pic, int src_x, int src_y, int w, int h, int dst_x,
                          int dst_y);

// The 1990 game's bitmap fonts ("[VellumFont]" files): prop.fnt for menus and
// texts, 4x6.fnt and cyr4x6.fnt for small texts; measuring and drawing text
// into the draw target in the current text colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Font {
  uint16_t header_a = 0;  // file offset 32, kept
  int32_t bytes_per_row = 0;
  int32_t height = 0;
  uint16_t header_b = 0;  // file offset 38, kept
  uint16_t offsets[257] = {};  // bit offset of each glyph in the bitmap rows
  std::vector<uint8_t> bitmap;  // height rows of bytes_per_row bytes
};

extern Font font_prop;
extern Font font_4x6;
extern Font font_cyr4x6;
// The text colour: a palette index that screens assign before drawing.
extern uint8_t draw_text_colour;

int font_load(const char* name, Font* font);  // 0 ok, -1 failure
// prop.fnt, 4x6.fnt and cyr4x6.fnt; false (and "fonts missing") at the first
// failure; prop.fnt becomes the current font when the three are loaded. Fonts
// stay for the run: once all three are there a call returns true at once, and
// a call after a failure tries only the missing ones.
bool font_load_all();
// Reads a font file's bytes; the same checks as font_load.
int font_parse(const uint8_t* data, size_t size, Font* font);

void font_select(const Font* font);
const Font* font_current();
int font_glyph_width(const Font* font, unsigned char c);
int font_char_width(unsigned char c);
int font_text_width(const char* text);
int font_text_width_in(const Font* font, const char* text);

// Draws with the top row at y; returns the x after the last glyph.
int draw_text(int x, int y, const char* text);
// The same for the first length bytes of text (a line of a longer text).
int draw_text_n(int x, int y, const char* text, size_t length);
int draw_text_centred(const char* text, int left, int right, int y);
// Up to max_cols columns and max_rows rows of glyph c with its top-left at x,
// y, in colour, into a 320 x 200 frame (not the draw target), clipped to the
// frame alone.
void font_draw_glyph(const Font* font, uint8_t* frame, int x, int y, unsigned char c, int max_cols, int max_rows,
                     uint8_t colour);
// cyr4x6.fnt at a fixed advance of 4 pixels; returns the x after the text.
int draw_text_small(int x, int y, const char* text);

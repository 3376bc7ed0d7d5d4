#include "core/font.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/archive.h"
#include "core/bytes.h"
#include "core/draw.h"
#include "core/screen.h"

Font font_prop;
Font font_4x6;
Font font_cyr4x6;
uint8_t draw_text_colour = 0;

namespace {

constexpr size_t FONT_HEADER = 556;
constexpr int SMALL_ADVANCE = 4;

const Font* g_current = nullptr;
bool g_prop_loaded = false;
bool g_4x6_loaded = false;
bool g_cyr4x6_loaded = false;

int saturate(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

bool font_bit(const Font& font, int row, unsigned bit) {
  if (bit >= 8 * unsigned(font.bytes_per_row)) return false;  // beyond the bitmap: unset
  size_t at = size_t(row) * size_t(font.bytes_per_row) + bit / 8;
  if (at >= font.bitmap.size()) return false;
  return (font.bitmap[at] >> (7 - bit % 8)) & 1;
}

// Draws up to max_cols columns and max_rows rows of glyph c with its top-left
// at x, y into a frame of 320-byte rows, inside the clip and the frame.
void glyph_into(const Font& font, uint8_t* target, const ClipRect& clip, unsigned char c, int64_t x, int64_t y,
                int64_t max_cols, int64_t max_rows, uint8_t colour) {
  int64_t w = std::min<int64_t>(font_glyph_width(&font, c), max_cols);
  int64_t h = std::min<int64_t>(font.height, max_rows);
  if (!target || h <= 0 || w <= 0) return;
  int64_t r0 = std::max<int64_t>({0, clip.y0 - y, -y});
  int64_t r1 = std::min<int64_t>({h - 1, clip.y1 - y, SCREEN_H - 1 - y});
  int64_t k0 = std::max<int64_t>({0, clip.x0 - x, -x});
  int64_t k1 = std::min<int64_t>({w - 1, clip.x1 - x, SCREEN_W - 1 - x});
  for (int64_t i = r0; i <= r1; i++)
    for (int64_t k = k0; k <= k1; k++)
      if (font_bit(font, int(i), unsigned(font.offsets[c] + k))) target[(y + i) * SCREEN_W + x + k] = colour;
}

// Draws up to max_cols columns of glyph c with its top-left at x, y, in the
// text colour, inside the clip rectangle and the frame.
void draw_glyph(const Font& font, unsigned char c, int64_t x, int64_t y, int64_t max_cols) {
  glyph_into(font, draw_target(), draw_clip(), c, x, y, max_cols, font.height, draw_text_colour);
}

int load_once(const char* name, Font* font, bool* loaded) {
  if (*loaded) return 0;
  if (font_load(name, font) != 0) return -1;
  *loaded = true;
  return 0;
}

}  // namespace

int font_parse(const uint8_t* data, size_t size, Font* font) {
  if (!data || !font || size < FONT_HEADER || std::memcmp(data, "[VellumFont]", 12) != 0 ||
      data[13] != 2)
    return -1;
  Font out;
  out.header_a = rd_u16le(data + 32);
  out.bytes_per_row = rd_u16le(data + 34);
  out.height = rd_u16le(data + 36);
  out.header_b = rd_u16le(data + 38);
  for (int c = 0; c < 257; c++) out.offsets[c] = rd_u16le(data + 42 + 2 * c);
  uint64_t bitmap_size = uint64_t(out.bytes_per_row) * uint64_t(out.height);
  if (size - FONT_HEADER < bitmap_size) return -1;
  out.bitmap.assign(data + FONT_HEADER, data + FONT_HEADER + bitmap_size);
  *font = std::move(out);
  return 0;
}

int font_load(const char* name, Font* font) {
  if (!name || !font) return -1;
  std::optional<Bytes> file = archive_load(name);
  if (!file) return -1;
  return font_parse(file->data(), file->size(), font);
}

bool font_load_all() {
  // Fonts stay loaded for the run. Once all three are there a call returns at
  // once and leaves the current font alone; after a failure only the missing
  // ones are tried again, so that no call reports fonts it does not have.
  if (g_prop_loaded && g_4x6_loaded && g_cyr4x6_loaded) return true;
  if (load_once("prop.fnt", &font_prop, &g_prop_loaded) != 0 ||
      load_once("4x6.fnt", &font_4x6, &g_4x6_loaded) != 0 ||
      load_once("cyr4x6.fnt", &font_cyr4x6, &g_cyr4x6_loaded) != 0) {
    std::fprintf(stderr, "fonts missing\n");
    return false;
  }
  g_current = &font_prop;
  return true;
}

void font_select(const Font* font) { g_current = font; }

const Font* font_current() { return g_current; }

int font_glyph_width(const Font* font, unsigned char c) {
  if (!font) return 0;
  int w = int(font->offsets[c + 1]) - int(font->offsets[c]);
  return w > 0 ? w : 0;
}

int font_char_width(unsigned char c) { return font_glyph_width(g_current, c); }

int font_text_width_in(const Font* font, const char* text) {
  if (!text) return 0;
  int64_t width = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
    width += font_glyph_width(font, *p);
  return saturate(width);
}

int font_text_width(const char* text) { return font_text_width_in(g_current, text); }

int draw_text(int x, int y, const char* text) {
  if (!text) return x;
  return draw_text_n(x, y, text, std::strlen(text));
}

int draw_text_n(int x, int y, const char* text, size_t length) {
  int64_t at = x;
  if (!text) return x;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length; i++) {
    int w = font_glyph_width(g_current, p[i]);
    if (g_current) draw_glyph(*g_current, p[i], at, y, w);
    at += w;
  }
  return saturate(at);
}

int draw_text_centred(const char* text, int left, int right, int y) {
  // Arithmetic shifts, as the 1990 game centres.
  int64_t x = ((int64_t(left) + right) >> 1) - (font_text_width(text) >> 1);
  return draw_text(saturate(x), y, text);
}

void font_draw_glyph(const Font* font, uint8_t* frame, int x, int y, unsigned char c, int max_cols, int max_rows,
                     uint8_t colour) {
  if (font) glyph_into(*font, frame, ClipRect{0, 0, SCREEN_W - 1, SCREEN_H - 1}, c, x, y, max_cols, max_rows, colour);
}

int draw_text_small(int x, int y, const char* text) {
  int64_t at = x;
  if (!text) return x;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p >= 22 && *p < 128) draw_glyph(font_cyr4x6, *p, at, y, SMALL_ADVANCE);
    at += SMALL_ADVANCE;
  }
  return saturate(at);
}

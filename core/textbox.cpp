/*
 * Draws word-wrapped text in a rectangle one page at a time. textbox holds the box geometry, the
 * buffer that text_expand works on, and up to TEXTBOX_PAGES page starts; textbox_draw lays out the
 * current page with line_end, measuring glyphs of the current font, and records where the
 * following page begins. A next page therefore exists only once the current one has been drawn;
 * the paging calls just move the index.
 */
#include "core/textbox.h"

#include <cstring>

#include "core/draw.h"
#include "core/font.h"

TextBox textbox;

namespace {

constexpr int TITLE_COLOUR = 4;
constexpr uint8_t TEXT_COLOUR = 0;
constexpr int SOLID = 0xFF;

// Bytes 1..31 except 19 end a line and stay with it. After a break bytes 2..32 are skipped but 1
// is not, so "a\x01\x01b" shows an empty line between a and b.
bool ends_line(unsigned char c) { return c >= 1 && c <= 31 && c != 19; }
bool may_break_after(unsigned char c) { return c >= 1 && c <= 32; }
bool skipped_at_line_start(unsigned char c) { return c >= 2 && c <= 32; }

// The end of the line that starts at p, in a box w pixels wide.
const unsigned char* line_end(const unsigned char* p, int w) {
  const Font* font = font_current();
  int64_t sum = 0;
  const unsigned char* q = p;
  for (; *q; q++) {
    sum += font_glyph_width(font, *q);
    if (sum > w) {
      // Out of room at q: break after the last space or control byte up to
      // and including q, else inside the word (at least one character).
      for (const unsigned char* b = q; b >= p; b--)
        if (may_break_after(*b)) return b + 1;
      // A first character too wide on its own still takes the line, so drawing always advances.
      return q > p ? q : p + 1;
    }
    if (ends_line(*q)) return q + 1;
  }
  return q;
}

}  // namespace

void textbox_setup(int x, int y, int w, int h, int margin_x, int margin_y, char* buffer) {
  textbox.x = x;
  textbox.y = y;
  textbox.w = w;
  textbox.h = h;
  textbox.inner_x = x + margin_x;
  textbox.inner_y = y + margin_y;
  textbox.inner_w = w - 2 * margin_x;
  textbox.inner_h = h - 2 * margin_y;
  textbox.buffer = buffer;
  // Clearing the page starts means nothing is drawn until textbox_set_text supplies page 0.
  std::memset(textbox.pages, 0, sizeof textbox.pages);
  textbox.page = 0;
}

void textbox_set_text(const char* text) {
  std::memset(textbox.pages, 0, sizeof textbox.pages);
  textbox.pages[0] = text;
  textbox.page = 0;
}

void textbox_draw(int colour, const char* title, int x, int y, int w, int h) {
  const char* start = textbox.pages[textbox.page];
  if (!start) return;
  const Font* font = font_current();
  int height = font ? font->height : 0;
  // A negative colour draws on whatever lies beneath.
  if (colour >= 0) draw_fill(x, y, w, h, colour, SOLID);
  int top = y;
  if (title) {
    draw_text_colour = TITLE_COLOUR;
    draw_text(x + w / 2 - font_text_width(title) / 2, y, title);
    draw_hline(x, x + w - 1, y + height + 1, TITLE_COLOUR);
    // The title, its rule and a gap push the text to height + 4 below y.
    top = y + height + 4;
  }
  draw_text_colour = TEXT_COLOUR;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(start);
  // A line is drawn only while its bottom stays inside the box; 64-bit sums keep large coordinates
  // from overflowing.
  while (*p && int64_t(top) + height < int64_t(y) + h) {
    const unsigned char* end = line_end(p, w);
    draw_text_n(x, top, reinterpret_cast<const char*>(p), size_t(end - p));
    top += height + 1;
    p = end;
    while (skipped_at_line_start(*p)) p++;
  }
  // The last page records no further one, so a text has at most 24 pages.
  if (textbox.page + 1 < TEXTBOX_PAGES) textbox.pages[textbox.page + 1] = *p ? reinterpret_cast<const char*>(p) : nullptr;
}

bool textbox_has_next() { return textbox.page + 1 < TEXTBOX_PAGES && textbox.pages[textbox.page + 1]; }

int textbox_page() { return textbox.page; }

bool textbox_next_page() {
  if (!textbox_has_next()) return false;
  textbox.page++;
  return true;
}

bool textbox_prev_page() {
  if (textbox.page == 0) return false;
  textbox.page--;
  return true;
}

// True only when the page changed.
bool textbox_page_key(KeyCode key) {
  if (key == KEY_PGUP) return textbox_prev_page();
  if (key == KEY_PGDN) return textbox_next_page();
  return false;
}

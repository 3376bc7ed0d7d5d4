// The paged, word-wrapped text box of the briefing, debrief, roster and
// newspaper texts: one box at a time, over a 1400-byte text buffer that the
// text expansion rewrites, drawn page by page in the current font.
#pragma once

#include "core/keycode.h"

constexpr int TEXTBOX_BUFFER_SIZE = 1400;
constexpr int TEXTBOX_PAGES = 24;

struct TextBox {
  int x, y, w, h;
  // x + margin x, y + margin y, w - 2 margin x, h - 2 margin y: the screens' layout.
  int inner_x, inner_y, inner_w, inner_h;
  char* buffer;  // TEXTBOX_BUFFER_SIZE bytes, the last always NUL
  const char* pages[TEXTBOX_PAGES];  // page starts; null = no such page
  int page;  // the current page, 0 .. 23
};

extern TextBox textbox;

void textbox_setup(int x, int y, int w, int h, int margin_x, int margin_y, char* buffer);
// Forgets every page start; page 0 = the text, the current page 0.
void textbox_set_text(const char* text);
// Draws the current page (colour >= 0 fills the box first; a title is drawn
// centred and underlined above the text) and records where the next begins.
void textbox_draw(int colour, const char* title, int x, int y, int w, int h);
bool textbox_has_next();
int textbox_page();
bool textbox_next_page();  // true when moved
bool textbox_prev_page();
// PgUp the previous page, PgDn the next; true when the page changed.
bool textbox_page_key(KeyCode key);

/*
 * Draws the newspaper for the pilot's campaign year and lets the player step through the years
 * before accepting. frontend_pravda loads the face sheet, draws the page through
 * frontend_pravda_page, then reads keys. Plus and minus change career.pilot.year and redraw the
 * whole page with a fresh random face, date and pieces; Page Up and Page Down page the article;
 * Enter or Esc end the screen. All boxes share the one textbox, so each box_text replaces the
 * previous one, and the article is set up last so that the paging keys act on it.
 */
#include "frontend/pravda.h"

#include <cstring>

#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/rng.h"
#include "core/strings.h"
#include "core/text.h"
#include "core/textbox.h"
#include "frontend/roster.h"
#include "frontend/widgets.h"

namespace {

constexpr int BOX_COLOUR = 18;
constexpr int SOLID = 0xFF;
constexpr int S_WEATHER = 37;
constexpr int S_PIECES = 43;  // 43 .. 51; the first piece is one of 49 .. 51
constexpr int S_ARTICLES = 101;
constexpr size_t ARTICLE_SIZE = 4000;

const char* const MONTHS[5] = {"November", "December", "January", "February", "March"};

Picture g_faces;
char g_box[TEXTBOX_BUFFER_SIZE];
char g_article[ARTICLE_SIZE];

struct Box {
  int x, y, w, h;
};

// A text in a box of its own, from its first page.
void box_text(const char* text, const Box& b) {
  std::memset(g_box, 0, sizeof g_box);
  // The zeroed buffer and the size - 1 limit keep the copy terminated; a longer text is cut off.
  std::strncpy(g_box, text, sizeof g_box - 1);
  textbox_setup(b.x, b.y, b.w, b.h, 0, 0, g_box);
  textbox_set_text(g_box);
  textbox_draw(BOX_COLOUR, nullptr, b.x, b.y, b.w, b.h);
}

constexpr Box ARTICLE_BOX = {172, 72, 132, 120};

void draw_article() { textbox_draw(BOX_COLOUR, nullptr, ARTICLE_BOX.x, ARTICLE_BOX.y, ARTICLE_BOX.w, ARTICLE_BOX.h); }

}  // namespace

void frontend_pravda_page() {
  roster_roll_time_of_day();
  int col = int(rng_below(3));
  int row = int(rng_below(3));
  draw_fill(46, 77, 32, 32, 0, SOLID);
  // The face is one cell of a three-by-three grid of 32-pixel squares. For example, col 2 and row
  // 1 copy x 64..95 and y 32..63.
  draw_pic_part(&g_faces, 32 * col, 32 * row, 32, 32, 46, 77);

  font_select(&font_4x6);
  int day = int(rng_below(28)) + 1;
  int month = int(rng_below(5));
  char date[64];
  // The format turns campaign year 0 into 1991, and the day runs 1..28.
  TextArg args[3] = {text_string(MONTHS[month]), text_number(day), text_number(career.pilot.year + 1)};
  text_format(date, sizeof date, "%s %d, 199%d", args, 3);
  draw_fill(91, 57, 90, 8, BOX_COLOUR, SOLID);
  draw_text_colour = 0;
  draw_text(94, 58, date);

  box_text(strings_get(S_WEATHER + career.time_of_day), {232, 7, 68, 56});

  bool used[9] = {};
  int first;
  // used is still empty at this point, so this picks from 6..8 in a single pass.
  do first = 6 + int(rng_below(3));
  while (used[first]);
  used[first] = true;
  box_text(strings_get(S_PIECES + first), {16, 76, 28, 38});
  // A first piece longer than its box continues in a second, taller box below it.
  if (textbox_next_page()) textbox_draw(BOX_COLOUR, nullptr, 16, 112, 66, 78);
  const Box others[2] = {{92, 72, 70, 50}, {88, 126, 80, 64}};
  for (const Box& b : others) {
    int k;
    // This retries until an unused index comes up. At most two of the nine are taken, so a free
    // one always remains.
    do k = int(rng_below(9));
    while (used[k]);
    used[k] = true;
    box_text(strings_get(S_PIECES + k), b);
  }

  font_select(&font_prop);
  draw_fill(2, 188, 166, 10, 8, SOLID);
  draw_text_colour = 15;
  draw_text(4, 189, "\x15\x16 Year  \x1a\x19 More  \x1d Accept");
  draw_text_colour = 0;
  int year = career.pilot.year % 3;
  strings_join(g_article, sizeof g_article, 2, S_ARTICLES + 2 * year);
  textbox_setup(ARTICLE_BOX.x, ARTICLE_BOX.y, ARTICLE_BOX.w, ARTICLE_BOX.h, 0, 0, g_box);
  textbox_set_text(g_article);
  draw_article();
}

bool frontend_pravda() {
  frontend_reset_drawing();
  pic_show_named("pravda");
  pic_free(&g_faces);
  pic_load_named("faces", &g_faces);
  frontend_pravda_page();
  CareerPilot& p = career.pilot;
  // The campaign year chosen here is the pilot's; years before the pilot's
  // are closed once the pilot has a score or a medal.
  int lowest = (p.total_score != 0 || p.medals != 0) ? p.year : 0;
  bool accepted = false;
  for (;;) {
    KeyCode key = keys_wait();
    if (key == '+' || key == '=' || key == KEY_KP_PLUS) {
      // The years wrap within lowest..2. With lowest 1, plus from 2 goes to 1, and minus from 1
      // goes to 2.
      p.year = uint8_t(p.year >= 2 ? lowest : p.year + 1);
      frontend_pravda_page();
    } else if (key == '-' || key == '_' || key == KEY_KP_MINUS) {
      p.year = uint8_t(p.year <= lowest ? 2 : p.year - 1);
      frontend_pravda_page();
    } else if (key == KEY_PGUP || key == KEY_PGDN) {
      if (textbox_page_key(key)) draw_article();
    } else if (key == KEY_ENTER) {
      accepted = true;
      break;
    } else if (key == KEY_ESC) {
      break;
    }
  }
  pic_free(&g_faces);
  p.pravda_ok = accepted ? 1 : 0;
  frontend_reset_drawing();
  return accepted;
}

// What a player of the synthetic game sees: every text the screens draw
// stands on its background with a contrast of at least 4.5:1 (the WCAG
// formula), every font has a glyph for every character the screens draw,
// and the newspaper's pieces fit their boxes without words cut in two.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/draw.h"
#include "core/font.h"
#include "core/pic.h"
#include "core/strings.h"
#include "core/textbox.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

class SyntheticGame : public FrontendTest {};

// WCAG 2 relative luminance of an sRGB colour and the contrast of two.
double luminance(const uint8_t* rgb) {
  double sum = 0;
  const double weight[3] = {0.2126, 0.7152, 0.0722};
  for (int k = 0; k < 3; k++) {
    const double c = rgb[k] / 255.0;
    sum += weight[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

double contrast(const uint8_t* a, const uint8_t* b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST_F(SyntheticGame, EveryTextStandsOnItsBackground) {
  const std::optional<Bytes> palette = archive_load("palette.2");
  ASSERT_TRUE(palette && palette->size() >= 768);
  const uint8_t* pal = palette->data();

  // Where the screens write, on what, in which colour. A background is a
  // colour the screen fills behind the text, or the picture the screen
  // shows, read over the text's rectangle. The 3D view under the HUD is
  // the World's horizon fill: by time of day 0 .. 4 sky 115, 225, 0, 106,
  // 7 over ground 90, 84, 8, 82, 7, the HUD in 4 by day and 14 otherwise;
  // the title's World has both horizon colours 4.
  struct Case {
    const char* where;
    int fill;             // -1: the picture below
    const char* picture;  // its name, as the screen shows it
    int x, y, w, h;       // the text's rectangle on the picture
    int ink;
  };
  const Case cases[] = {
      {"roster: pilot page", 174, nullptr, 0, 0, 0, 0, 0},
      {"roster: name field", 15, nullptr, 0, 0, 0, 0, 0},
      {"roster: help panel", 218, nullptr, 0, 0, 0, 0, 15},
      {"roster: More", -1, "enroll", 56, 158, 48, 8, 0},
      {"roster: delete prompt", 12, nullptr, 0, 0, 0, 0, 0},
      {"newspaper: pieces, date, weather, article", 18, nullptr, 0, 0, 0, 0, 0},
      {"newspaper: key bar", 8, nullptr, 0, 0, 0, 0, 15},
      {"title: scroller over the horizon", 4, nullptr, 0, 0, 0, 0, 15},
      {"title: exit prompt", 12, nullptr, 0, 0, 0, 0, 0},
      {"setup: heading", 0, nullptr, 0, 0, 0, 0, 12},
      {"setup: rows", 0, nullptr, 0, 0, 0, 0, 15},
      {"setup: locked rows, OFF, scroll marks, help", 0, nullptr, 0, 0, 0, 0, 7},
      {"setup: ON", 0, nullptr, 0, 0, 0, 0, 10},
      {"setup: description", 0, nullptr, 0, 0, 0, 0, 11},
      {"setup: message", 0, nullptr, 0, 0, 0, 0, 12},
      {"setup: cursor row", 1, nullptr, 0, 0, 0, 0, 14},
      {"missions: title", -1, "clipB", 24, 39, 208, 8, 0},
      {"missions: rows", -1, "clipB", 32, 60, 200, 132, 0},
      {"missions: cursor row", -1, "clipB", 32, 60, 200, 132, 4},
      {"missions: help", -1, "clipB", 64, 184, 150, 8, 4},
      {"missions: please wait", 12, nullptr, 0, 0, 0, 0, 0},
      {"briefing: text", 48, nullptr, 0, 0, 0, 0, 0},
      {"briefing: title", 48, nullptr, 0, 0, 0, 0, 4},
      {"briefing: help", -1, "clipB", 44, 184, 160, 8, 4},
      {"debrief: text", 174, nullptr, 0, 0, 0, 0, 0},
      {"debrief: title", 174, nullptr, 0, 0, 0, 0, 4},
      {"debrief: More", -1, "enroll", 56, 158, 48, 8, 4},
      {"map: legend", 11, nullptr, 0, 0, 0, 0, 0},
      {"loadout: help", -1, "load", 4, 187, 312, 8, 12},
      {"loadout: mounted and in stock", 0, nullptr, 0, 0, 0, 0, 15},
      {"HUD, time of day 0: sky", 115, nullptr, 0, 0, 0, 0, 4},
      {"HUD, time of day 0: ground", 90, nullptr, 0, 0, 0, 0, 4},
      {"HUD, time of day 1: sky", 225, nullptr, 0, 0, 0, 0, 14},
      {"HUD, time of day 1: ground", 84, nullptr, 0, 0, 0, 0, 14},
      {"HUD, time of day 2: sky", 0, nullptr, 0, 0, 0, 0, 14},
      {"HUD, time of day 2: ground", 8, nullptr, 0, 0, 0, 0, 14},
      {"HUD, time of day 3: sky", 106, nullptr, 0, 0, 0, 0, 14},
      {"HUD, time of day 3: ground", 82, nullptr, 0, 0, 0, 0, 14},
      {"HUD, time of day 4: fog", 7, nullptr, 0, 0, 0, 0, 14},
      // By day, what fills the view of an aircraft on the ground: the
      // runway's concrete, the ground tile's lighter patch, a crater's floor.
      {"HUD, time of day 0: runway", 27, nullptr, 0, 0, 0, 0, 4},
      {"HUD, time of day 0: ground tile", 140, nullptr, 0, 0, 0, 0, 4},
      {"HUD, time of day 0: crater", 188, nullptr, 0, 0, 0, 0, 4},
      {"key help: headings and hint", 0, nullptr, 0, 0, 0, 0, 12},
      {"key help: keys", 0, nullptr, 0, 0, 0, 0, 14},
      {"key help: descriptions", 0, nullptr, 0, 0, 0, 0, 15},
      {"menu bar: titles and items", 12, nullptr, 0, 0, 0, 0, 0},
      {"menu bar: the highlighted title and item", 0, nullptr, 0, 0, 0, 0, 15},
  };
  for (const Case& c : cases) {
    std::vector<int> backgrounds;
    if (c.fill >= 0) {
      backgrounds.push_back(c.fill);
    } else {
      Picture pic;
      ASSERT_TRUE(pic_load_named(c.picture, &pic)) << c.where;
      bool seen[256] = {};
      for (int y = c.y; y < c.y + c.h; y++)
        for (int x = c.x; x < c.x + c.w; x++) {
          ASSERT_TRUE(x < pic.width && y < pic.height) << c.where;
          seen[pic.pixels[size_t(y * pic.width + x)]] = true;
        }
      for (int i = 0; i < 256; i++)
        if (seen[i]) backgrounds.push_back(i);
    }
    for (int bg : backgrounds) {
      const double ratio = contrast(pal + 3 * c.ink, pal + 3 * bg);
      EXPECT_GE(ratio, 4.5) << c.where << ": colour " << c.ink << " on " << bg;
    }
  }
}

TEST_F(SyntheticGame, FontsHaveEveryGlyphTheScreensDraw) {
  // Every printable character, in every font; and the bytes the screens draw
  // beyond them: the help lines' arrow and key symbols and byte 19 in the
  // main font, the menus' check mark (29) in the small ones.
  struct FontCase {
    const char* name;
    const Font* font;
    std::string extra;
  };
  const FontCase fonts[] = {
      {"prop.fnt", &font_prop, "\x13\x15\x16\x19\x1a\x1b\x1c\x1d\x1e\x1f"},
      {"4x6.fnt", &font_4x6, "\x1d"},
      {"cyr4x6.fnt", &font_cyr4x6, "\x1d"},
  };
  auto inked = [](const Font* f, unsigned char c) {
    for (int row = 0; row < f->height; row++)
      for (int bit = f->offsets[c]; bit < f->offsets[c + 1]; bit++)
        if (bit / 8 < f->bytes_per_row && (f->bitmap[size_t(row * f->bytes_per_row + bit / 8)] & (0x80 >> (bit % 8))))
          return true;
    return false;
  };
  for (const FontCase& f : fonts) {
    std::string chars = f.extra;
    for (int c = 32; c <= 126; c++) chars.push_back(char(c));
    for (unsigned char c : chars) {
      EXPECT_GT(font_glyph_width(f.font, c), 0) << f.name << ": character " << int(c);
      if (c != ' ') {
        EXPECT_TRUE(inked(f.font, c)) << f.name << ": character " << int(c) << " has no ink";
      }
    }
  }
}

TEST_F(SyntheticGame, NewspaperPiecesFitTheirBoxes) {
  // The page's boxes in the small font: the first piece (one of 49 .. 51)
  // opens in a box 28 px wide and goes on in one 66 px wide; the other two
  // pieces (any of 43 .. 51) fill boxes of 70 and 80 px on their own. Each
  // piece must end inside its boxes, and no word may be wider than the box
  // it lands in (the text box would cut it in two).
  font_select(&font_4x6);
  char buffer[TEXTBOX_BUFFER_SIZE];
  struct Box {
    int x, y, w, h;
  };
  auto words_fit = [](const char* from, const char* to, int w) {
    std::string word;
    for (const char* p = from;; p++) {
      if (p == to || *p == 0 || *p == ' ') {
        if (font_text_width(word.c_str()) > w) return false;
        word.clear();
        if (p == to || *p == 0) return true;
      } else {
        word.push_back(*p);
      }
    }
  };
  auto shown_in = [&](int n, const Box& first, const Box* then) {
    std::memset(buffer, 0, sizeof buffer);
    std::strncpy(buffer, strings_get(n), sizeof buffer - 1);
    textbox_setup(first.x, first.y, first.w, first.h, 0, 0, buffer);
    textbox_set_text(buffer);
    textbox_draw(18, nullptr, first.x, first.y, first.w, first.h);
    const char* next = textbox.pages[1];
    EXPECT_TRUE(words_fit(buffer, next, first.w)) << "piece " << n << ": a word wider than " << first.w;
    if (then && textbox_next_page()) {
      textbox_draw(18, nullptr, then->x, then->y, then->w, then->h);
      EXPECT_TRUE(words_fit(next, nullptr, then->w)) << "piece " << n;
    }
    EXPECT_FALSE(textbox_has_next()) << "piece " << n << " is cut in a box " << first.w << " wide";
  };
  const Box opening = {16, 76, 28, 38}, opening_rest = {16, 112, 66, 78};
  const Box others[2] = {{92, 72, 70, 50}, {88, 126, 80, 64}};
  for (int n = 43; n <= 51; n++) {
    if (n >= 49) shown_in(n, opening, &opening_rest);
    for (const Box& b : others) shown_in(n, b, nullptr);
  }
  font_select(&font_prop);
}

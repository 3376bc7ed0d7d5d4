#include "core/textbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/draw.h"
#include "core/font.h"
#include "core/screen.h"

namespace {

constexpr uint8_t BLANK = 0xEE;

// A font one row high in which every printable character is one pixel wide
// and inked, a space blank, byte 19 a one-pixel glyph and every other
// control byte without a glyph: a drawn line reads back as '#' and '.'.
Font line_font() {
  Font f;
  f.height = 1;
  f.bytes_per_row = 32;
  f.bitmap.assign(32, 0);
  int bit = 0;
  for (int c = 0; c < 256; c++) {
    f.offsets[c] = uint16_t(bit);
    bool glyph = (c >= 32 && c < 127) || c == 19;
    if (glyph) {
      if (c != ' ') f.bitmap[size_t(bit / 8)] |= uint8_t(0x80 >> (bit % 8));
      bit++;
    }
  }
  f.offsets[256] = uint16_t(bit);
  return f;
}

class Box : public testing::Test {
 protected:
  void SetUp() override {
    font_ = line_font();
    font_select(&font_);
    pixels_.assign(SCREEN_W * SCREEN_H, BLANK);
    draw_set_target(pixels_.data());
    draw_reset_clip();
    std::memset(buffer_, 0, sizeof buffer_);
  }
  void TearDown() override {
    draw_set_target(nullptr);
    font_select(nullptr);
  }
  // The text's current page drawn at (0, 0) in a w x h box: one string per
  // drawn row (rows 0, 2, 4 ...), '#' ink, '.' no ink, up to the last ink.
  std::vector<std::string> draw(const std::string& text, int w, int h) {
    std::memcpy(buffer_, text.data(), text.size());
    buffer_[text.size()] = 0;
    textbox_setup(0, 0, w, h, 0, 0, buffer_);
    textbox_set_text(buffer_);
    return redraw(w, h);
  }
  std::vector<std::string> redraw(int w, int h) {
    pixels_.assign(SCREEN_W * SCREEN_H, BLANK);
    textbox_draw(-1, nullptr, 0, 0, w, h);
    std::vector<std::string> rows;
    for (int y = 0; y < h; y += 2) {
      std::string row;
      for (int x = 0; x < SCREEN_W; x++) row += pixels_[size_t(y * SCREEN_W + x)] == BLANK ? '.' : '#';
      row.erase(row.find_last_not_of('.') + 1);
      rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  Font font_;
  std::vector<uint8_t> pixels_;
  char buffer_[TEXTBOX_BUFFER_SIZE];
};

using Rows = std::vector<std::string>;

TEST_F(Box, WrapsAtSpacesAndControlBytes) {
  struct Case {
    const char* label;
    std::string text;
    int width;
    Rows rows;
  };
  const Case cases[] = {
      {"two words fit, the third goes down", "aa bb cc", 6, {"##.##", "##"}},
      {"a space at the very edge stays on the line", "aa bb cc", 5, {"##.##", "##"}},
      {"a word wider than the box is cut", "abcdefg", 3, {"###", "###", "#"}},
      {"byte 1 ends the line after it", "ab\x01" "cd", 20, {"##", "##"}},
      {"two bytes 1 leave an empty line", "ab\x01\x01" "cd", 20, {"##", "", "##"}},
      {"spaces and control bytes other than 1 are skipped at a line start", "ab\x02\x02   cd", 20, {"##", "##"}},
      {"byte 19 is a glyph and never ends a line", "a\x13" "b", 20, {"###"}},
      {"byte 19 is a place to wrap", "aaa\x13" "bbb", 5, {"####", "###"}},
      {"a zero width still advances", "abc", 0, {"#", "#", "#"}},
  };
  for (const Case& c : cases) EXPECT_EQ(draw(c.text, c.width, 20), c.rows) << c.label;
}

TEST_F(Box, PagesEndWhereTheRoomEnds) {
  // Lines are H + 1 = 2 rows apart and drawn while their bottom stays above
  // the box's: a box 6 high holds the lines at rows 0, 2 and 4, one 5 high
  // only those at 0 and 2.
  EXPECT_EQ(draw("a\x01" "b\x01" "c\x01" "d", 20, 6), (Rows{"#", "#", "#"}));
  EXPECT_EQ(draw("a\x01" "b\x01" "c\x01" "d", 20, 5), (Rows{"#", "#"}));
  EXPECT_EQ(draw("a\x01" "b\x01" "c\x01" "d", 20, 4), (Rows{"#", "#"}));
  EXPECT_TRUE(textbox_has_next());
  EXPECT_TRUE(textbox_page_key(KEY_PGDN));
  EXPECT_EQ(redraw(20, 4), (Rows{"#", "#"}));
  EXPECT_FALSE(textbox_has_next()) << "the text ended on this page";
  EXPECT_FALSE(textbox_page_key(KEY_PGDN));
  EXPECT_TRUE(textbox_page_key(KEY_PGUP));
  EXPECT_FALSE(textbox_page_key(KEY_PGUP));
  EXPECT_FALSE(textbox_page_key(KEY_HOME));
  EXPECT_EQ(textbox_page(), 0);

  // One line per page: 30 lines give 24 pages, the last with no further one.
  std::string lines;
  for (int i = 0; i < 30; i++) lines += "a\x01";
  draw(lines, 20, 2);
  int pages = 1;
  while (textbox_next_page()) {
    redraw(20, 2);
    pages++;
  }
  EXPECT_EQ(pages, TEXTBOX_PAGES);
  EXPECT_EQ(textbox_page(), TEXTBOX_PAGES - 1);

  // No page start, nothing drawn; a title moves the text below its underline.
  textbox_set_text(nullptr);
  EXPECT_TRUE(redraw(20, 20).empty());
  std::memcpy(buffer_, "ab", 3);
  textbox_set_text(buffer_);
  pixels_.assign(SCREEN_W * SCREEN_H, BLANK);
  textbox_draw(9, "t", 10, 10, 40, 20);
  EXPECT_EQ(pixels_[10 * SCREEN_W + 10], 9) << "the box is filled";
  EXPECT_EQ(pixels_[10 * SCREEN_W + 30], 4) << "the title at x + w / 2 - width / 2 in colour 4";
  EXPECT_EQ(pixels_[12 * SCREEN_W + 49], 4) << "underlined at y + H + 1 to x + w - 1";
  EXPECT_EQ(pixels_[12 * SCREEN_W + 50], BLANK);
  EXPECT_EQ(pixels_[15 * SCREEN_W + 10], 0) << "the text at y + H + 4 in colour 0";
}

}  // namespace

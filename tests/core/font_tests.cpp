#include "core/font.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/draw.h"
#include "core/screen.h"
#include "synthgame/archive_writer.h"
#include "synthgame/font_writer.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint8_t BLANK = 0xEE;
constexpr uint8_t INK = 7;

std::vector<uint8_t> font_file(int height, int bytes_per_row, const uint16_t (&offsets)[257],
                               const std::vector<uint8_t>& bitmap) {
  std::vector<uint8_t> out(556, 0);
  std::memcpy(out.data(), "[VellumFont]", 12);
  out[13] = 2;
  auto put16 = [&](size_t at, unsigned v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  put16(32, 0x1234);
  put16(34, unsigned(bytes_per_row));
  put16(36, unsigned(height));
  put16(38, 0xBEEF);
  for (int c = 0; c < 257; c++) put16(42 + 2 * size_t(c), offsets[c]);
  out.insert(out.end(), bitmap.begin(), bitmap.end());
  return out;
}

// Two rows of two bytes: A = bits 0-2, B = 3-4, C = 5-6, w = 7-8, x runs
// backwards (width 0), 254 = 7-13, 255 = 14-19 (bits 16-19 lie beyond the row).
// Row 0: A "#.#", B "##", C ".#", w "#.", 255 "##"; row 1: bits 0-7 set.
std::vector<uint8_t> hand_font_file() {
  uint16_t offsets[257];
  for (int c = 0; c < 257; c++) offsets[c] = c <= 'A' ? 0 : 7;
  offsets['B'] = 3;
  offsets['C'] = 5;
  offsets['x'] = 9;
  offsets[255] = 14;
  offsets[256] = 20;
  return font_file(2, 2, offsets, {0xBB, 0x03, 0xFF, 0x00});
}

Font hand_font() {
  std::vector<uint8_t> file = hand_font_file();
  Font font;
  EXPECT_EQ(font_parse(file.data(), file.size(), &font), 0);
  return font;
}

class Frame {
 public:
  Frame() : pixels_(SCREEN_W * SCREEN_H, BLANK) {
    draw_set_target(pixels_.data());
    draw_reset_clip();
    draw_text_colour = INK;
  }
  ~Frame() {
    draw_set_target(nullptr);
    draw_reset_clip();
  }
  uint8_t at(int x, int y) const { return pixels_[size_t(y * SCREEN_W + x)]; }
  std::vector<std::string> drawn() const {
    std::vector<std::string> out;
    for (int y = 0; y < SCREEN_H; y++)
      for (int x = 0; x < SCREEN_W; x++)
        if (at(x, y) != BLANK) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }
  std::vector<uint8_t>& pixels() { return pixels_; }

 private:
  std::vector<uint8_t> pixels_;
};

// The ink of glyph c as rows of '#' and '.'.
std::vector<std::string> glyph_art(const Font& font, unsigned char c) {
  std::vector<std::string> rows;
  int w = font_glyph_width(&font, c);
  for (int r = 0; r < font.height; r++) {
    std::string row;
    for (int k = 0; k < w; k++) {
      unsigned bit = font.offsets[c] + unsigned(k);
      bool set = (font.bitmap[size_t(r * font.bytes_per_row) + bit / 8] >> (7 - bit % 8)) & 1;
      row += set ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

const std::string LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const std::string DIGITS = "0123456789";
const std::string SIGNS = ".,:;!?'\"-+*/()%&#=<>_@$[\\]^`{|}~";
// The key and arrow symbols of the front end's help lines (prop.fnt only);
// the minus and plus keys (0x15, 0x16) are drawn as keycaps, wider than
// letters, and PgUp and PgDn (0x1a, 0x19) as wider keycaps still, with "Pg"
// on them. Byte 19 (0x13), which a roster page may keep, is a blank.
const std::string KEY_GLYPHS = "\x13\x15\x16\x19\x1a\x1b\x1c\x1d\x1e\x1f";
const std::string KEYCAPS = "\x15\x16";
const std::string PAGE_KEYCAPS = "\x19\x1a";
const std::string BLANKS = std::string(" ") + '\x13';
// The small fonts' menu check mark.
const std::string SMALL_GLYPHS = "\x1d";

}  // namespace

TEST(Font, ParseRefusesMalformedFilesAndKeepsTheFontOnFailure) {
  std::vector<uint8_t> good = hand_font_file();
  std::vector<uint8_t> bad_magic = good;
  bad_magic[1] = 'X';
  std::vector<uint8_t> bad_format = good;
  bad_format[13] = 1;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 555)},
      {"wrong magic", bad_magic},
      {"format byte not 2", bad_format},
      {"bitmap one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    Font font;
    font.height = 99;
    EXPECT_EQ(font_parse(c.file.data(), c.file.size(), &font), -1) << c.what;
    EXPECT_EQ(font.height, 99) << c.what;
    EXPECT_TRUE(font.bitmap.empty()) << c.what;
  }
  Font font;
  ASSERT_EQ(font_parse(good.data(), good.size(), &font), 0);
  EXPECT_EQ(font.header_a, 0x1234);
  EXPECT_EQ(font.header_b, 0xBEEF);
  EXPECT_EQ(font.bytes_per_row, 2);
  EXPECT_EQ(font.height, 2);
  EXPECT_EQ(font.offsets[256], 20);
  EXPECT_EQ(font.bitmap, (std::vector<uint8_t>{0xBB, 0x03, 0xFF, 0x00}));
}

TEST(Font, WidthsComeFromTheOffsetsAndBackwardsRunsAreEmpty) {
  Font font = hand_font();
  EXPECT_EQ(font_glyph_width(&font, 'A'), 3);
  EXPECT_EQ(font_glyph_width(&font, 'B'), 2);
  EXPECT_EQ(font_glyph_width(&font, 'x'), 0);
  EXPECT_EQ(font_glyph_width(&font, 'z'), 0);
  EXPECT_EQ(font_glyph_width(&font, 255), 6);
  EXPECT_EQ(font_glyph_width(nullptr, 'A'), 0);
  font_select(&font);
  EXPECT_EQ(font_current(), &font);
  EXPECT_EQ(font_char_width('A'), 3);
  EXPECT_EQ(font_text_width("AxB\xff"), 11);
  EXPECT_EQ(font_text_width_in(&font, "BB"), 4);
  EXPECT_EQ(font_text_width(""), 0);
  font_select(nullptr);
  EXPECT_EQ(font_text_width("AB"), 0);
}

TEST(Font, DrawTextSetsInkOnlyAndAdvancesByTheGlyphWidths) {
  Font font = hand_font();
  font_select(&font);
  Frame f;
  EXPECT_EQ(draw_text(10, 20, "AxB"), 15);
  // A at 10..12, x takes no room, B at 13..14.
  EXPECT_EQ(f.drawn(), (std::vector<std::string>{"10,20", "12,20", "13,20", "14,20", "10,21", "11,21",
                                                 "12,21", "13,21", "14,21"}));
  EXPECT_EQ(f.at(10, 20), INK);
  EXPECT_EQ(f.at(11, 20), BLANK);  // unset bits leave the target alone

  // Glyph 255 reaches past its row's bytes: those bits are unset, not the next row's.
  Frame g;
  EXPECT_EQ(draw_text(0, 0, "\xff"), 6);
  EXPECT_EQ(g.drawn(), (std::vector<std::string>{"0,0", "1,0"}));
  font_select(nullptr);
}

TEST(Font, TextIsCutAtTheClipPixelByPixel) {
  Font font = hand_font();
  font_select(&font);
  Frame f;
  draw_set_clip(0, 0, 11, 200);
  EXPECT_EQ(draw_text(9, 0, "AB"), 14);
  EXPECT_EQ(f.drawn(), (std::vector<std::string>{"9,0", "9,1", "10,1"}));

  Frame g;
  draw_set_clip(0, 1, 320, 1);
  EXPECT_EQ(draw_text(0, 0, "A"), 3);
  EXPECT_EQ(g.drawn(), (std::vector<std::string>{"0,1", "1,1", "2,1"}));

  // Far outside the frame, in every direction.
  Frame h;
  draw_reset_clip();
  EXPECT_EQ(draw_text(-3, 0, "A"), 0);
  EXPECT_EQ(draw_text(318, 199, "AB"), 323);
  EXPECT_EQ(draw_text(INT_MAX - 1, 5, "AB"), INT_MAX);
  draw_text(INT_MIN, INT_MIN, "AB");
  draw_text(0, INT_MAX, "AB");
  EXPECT_EQ(h.drawn(), (std::vector<std::string>{"318,199"}));
  font_select(nullptr);
}

TEST(Font, CentredTextStartsAtTheMidpointLessHalfItsWidth) {
  Font font = hand_font();
  font_select(&font);
  Frame f;
  // 5 x A + 8 x B = 31 pixels: x = 160 - 15.
  const char* text = "AAAAABBBBBBBB";
  ASSERT_EQ(font_text_width(text), 31);
  EXPECT_EQ(draw_text_centred(text, 0, 320, 50), 176);
  EXPECT_EQ(f.at(145, 50), INK);
  EXPECT_EQ(f.at(144, 51), BLANK);
  EXPECT_EQ(f.at(145, 51), INK);
  // Arithmetic shifts: (-3 + 0) >> 1 = -2, 3 >> 1 = 1.
  EXPECT_EQ(draw_text_centred("A", -3, 0, 0), -3 + 3);
  font_select(nullptr);
}

TEST(Font, SmallTextAdvancesFourAndDrawsFourColumnsAtMost) {
  // cyr4x6.fnt stand-in, all ink on one row: 'a' 3 columns, 'b' 6, codes 21
  // and 22 three each, code 200 nine.
  uint16_t offsets[257];
  for (int c = 0; c < 257; c++) offsets[c] = c <= 'a' ? 0 : 9;
  offsets['b'] = 3;
  offsets[22] = 3;
  offsets[23] = 6;
  offsets[200] = 0;
  std::vector<uint8_t> file = font_file(1, 2, offsets, {0xFF, 0x80});
  Font saved = font_cyr4x6;
  ASSERT_EQ(font_parse(file.data(), file.size(), &font_cyr4x6), 0);
  ASSERT_EQ(font_glyph_width(&font_cyr4x6, 21), 3);
  ASSERT_EQ(font_glyph_width(&font_cyr4x6, 22), 3);
  ASSERT_EQ(font_glyph_width(&font_cyr4x6, 200), 9);
  Frame f;
  EXPECT_EQ(draw_text_small(0, 0, "a\tb"), 12);
  EXPECT_EQ(f.drawn(), (std::vector<std::string>{"0,0", "1,0", "2,0", "8,0", "9,0", "10,0", "11,0"}));

  // Codes below 22 and above 127 keep their cell but draw nothing.
  Frame g;
  EXPECT_EQ(draw_text_small(0, 0, "\x15\xc8\x16"), 12);
  EXPECT_EQ(g.drawn(), (std::vector<std::string>{"8,0", "9,0", "10,0"}));
  font_cyr4x6 = saved;
}

TEST(Font, LoadAllReadsTheThreeFontsAndSelectsTheProportionalOne) {
  TempDir dir;
  ASSERT_TRUE(synth_write_file(dir.file("ZR44.0"),
                               synth_archive_build({{"PROP.FNT", synth_font_build(SynthFontKind::Prop), true},
                                                    {"4x6.fnt", synth_font_build(SynthFontKind::Small4x6), false},
                                                    {"cyr4x6.fnt", synth_font_build(SynthFontKind::Cyr4x6), true}})));
  ASSERT_EQ(archive_open(dir.path().c_str()), 0);
  font_select(nullptr);
  EXPECT_TRUE(font_load_all());
  EXPECT_EQ(font_current(), &font_prop);
  EXPECT_EQ(font_prop.height, 8);
  EXPECT_EQ(font_4x6.height, 6);
  EXPECT_EQ(font_cyr4x6.height, 6);
  archive_close();
  // Loaded once for the run: the archives are not needed again, and the
  // current font is left as a screen chose it.
  font_select(&font_4x6);
  EXPECT_TRUE(font_load_all());
  EXPECT_EQ(font_current(), &font_4x6);
  font_select(nullptr);
}

TEST(Font, LoadAllReportsMissingFontsEveryTime) {
  // A fresh process, so that no font is loaded yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  ASSERT_TRUE(synth_write_file(dir.file("ZR44.0"),
                               synth_archive_build({{"prop.fnt", synth_font_build(SynthFontKind::Prop), false},
                                                    {"cyr4x6.fnt", synth_font_build(SynthFontKind::Cyr4x6), false}})));
  ASSERT_EQ(archive_open(dir.path().c_str()), 0);
  EXPECT_EXIT(
      {
        bool first = font_load_all();
        bool second = font_load_all();
        std::filesystem::remove_all(dir.path());  // this process's own folder
        std::exit(first || second ? 1 : 0);
      },
      testing::ExitedWithCode(0), "fonts missing");
  archive_close();
}

TEST(Font, SyntheticFontsAreLegibleBitmapFonts) {
  struct Case {
    SynthFontKind kind;
    const char* name;
    int height;
    bool fixed;  // every glyph 4 pixels wide
  };
  const Case cases[] = {{SynthFontKind::Prop, "prop", 8, false},
                        {SynthFontKind::Small4x6, "4x6", 6, true},
                        {SynthFontKind::Cyr4x6, "cyr4x6", 6, true}};
  for (const Case& c : cases) {
    const std::string wanted = LETTERS + DIGITS + SIGNS + " " + (c.fixed ? SMALL_GLYPHS : KEY_GLYPHS);
    std::vector<uint8_t> file = synth_font_build(c.kind);
    Font font;
    ASSERT_EQ(font_parse(file.data(), file.size(), &font), 0) << c.name;
    EXPECT_EQ(font.height, c.height) << c.name;
    std::set<std::vector<std::string>> seen;
    for (int code = 0; code < 256; code++) {
      unsigned char ch = static_cast<unsigned char>(code);
      int w = font_glyph_width(&font, ch);
      if (wanted.find(char(ch)) == std::string::npos) {
        EXPECT_EQ(w, 0) << c.name << " " << code;
        continue;
      }
      if (c.fixed) {
        EXPECT_EQ(w, 4) << c.name << " '" << char(ch) << "'";
      } else {
        const bool page_key = PAGE_KEYCAPS.find(char(ch)) != std::string::npos;
        const int widest = page_key ? 18 : KEYCAPS.find(char(ch)) != std::string::npos ? 8 : 6;
        EXPECT_TRUE(w >= 2 && w <= widest) << c.name << " '" << char(ch) << "' " << w;
      }
      std::vector<std::string> art = glyph_art(font, ch);
      std::string ink;
      for (const std::string& row : art) ink += row;
      const bool blank = BLANKS.find(char(ch)) != std::string::npos;
      EXPECT_EQ(ink.find('#') == std::string::npos, blank) << c.name << " '" << char(ch) << "'";
      // The last column is the gap to the next glyph.
      for (const std::string& row : art) EXPECT_EQ(row.back(), '.') << c.name << " '" << char(ch) << "'";
      // Capitals and digits stand on the baseline: the descender row stays clear.
      if (std::isupper(ch) || std::isdigit(ch)) {
        EXPECT_EQ(art.back().find('#'), std::string::npos) << c.name << " '" << char(ch) << "'";
      }
      // Every inked glyph is its own (the blanks may look alike).
      if (!blank) {
        EXPECT_TRUE(seen.insert(art).second) << c.name << " '" << char(ch) << "' repeats another glyph";
      }
    }
    // Descenders are used where letters have them.
    for (char ch : std::string("gjpqy"))
      EXPECT_NE(glyph_art(font, static_cast<unsigned char>(ch)).back().find('#'), std::string::npos)
          << c.name << " '" << ch << "'";
  }
}

TEST(Font, SyntheticFontsRenderASampleText) {
  const char* sample = "Halvreth 1991: Strike at dawn, 42% (fuel) - OK?";
  std::vector<uint8_t> prop_file = synth_font_build(SynthFontKind::Prop);
  std::vector<uint8_t> small_file = synth_font_build(SynthFontKind::Small4x6);
  Font prop, small;
  ASSERT_EQ(font_parse(prop_file.data(), prop_file.size(), &prop), 0);
  ASSERT_EQ(font_parse(small_file.data(), small_file.size(), &small), 0);
  Font saved = font_cyr4x6;
  std::vector<uint8_t> cyr_file = synth_font_build(SynthFontKind::Cyr4x6);
  ASSERT_EQ(font_parse(cyr_file.data(), cyr_file.size(), &font_cyr4x6), 0);

  Frame f;
  font_select(&prop);
  int end = draw_text(2, 10, sample);
  EXPECT_EQ(end, 2 + font_text_width(sample));
  EXPECT_LT(end, SCREEN_W);
  font_select(&small);
  EXPECT_EQ(draw_text(2, 30, sample), 2 + 4 * int(std::strlen(sample)));
  EXPECT_EQ(draw_text_small(2, 40, sample), 2 + 4 * int(std::strlen(sample)));
  font_select(nullptr);

  // Ink only in the rows of the three lines, and plenty of it in each.
  int per_line[3] = {0, 0, 0};
  for (int y = 0; y < SCREEN_H; y++)
    for (int x = 0; x < SCREEN_W; x++) {
      if (f.at(x, y) == BLANK) continue;
      ASSERT_EQ(f.at(x, y), INK);
      if (y >= 10 && y < 18) per_line[0]++;
      else if (y >= 30 && y < 36) per_line[1]++;
      else if (y >= 40 && y < 46) per_line[2]++;
      else ADD_FAILURE() << "ink at " << x << "," << y;
    }
  EXPECT_GT(per_line[0], 200);
  EXPECT_GT(per_line[1], 150);
  EXPECT_EQ(per_line[1], per_line[2]);  // the same glyphs in both small fonts
  // Every character cell of the small line but the spaces holds ink.
  for (size_t i = 0; sample[i]; i++) {
    int ink = 0;
    for (int y = 30; y < 36; y++)
      for (int x = 0; x < 4; x++) ink += f.at(2 + 4 * int(i) + x, y) == INK;
    EXPECT_EQ(ink == 0, sample[i] == ' ') << i;
  }
  font_cyr4x6 = saved;
}

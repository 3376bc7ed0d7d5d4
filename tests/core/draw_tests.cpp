/*
 * Tests the software drawing routines against a Frame fixture: a 320x200 byte buffer between two
 * guard bands, all filled with BLANK, installed as the draw target with the clip reset to the
 * whole frame. Each test draws into a Frame and reads the result back with at() or drawn(), and
 * drawn() gives the coordinates of every pixel that changed. The target and clip are shared state
 * that outlives one Frame. So each Frame installs itself on construction and clears the target on
 * destruction, and a test that narrows the clip resets it before it ends.
 */
#include "core/draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/pic.h"
#include "core/screen.h"

namespace {

// Marks an untouched byte; it differs from every colour these tests draw with, so any change to a
// pixel shows.
constexpr uint8_t BLANK = 0xEE;
// A stray write up to this many bytes before or after the frame lands in a band that
// guards_intact() checks.
constexpr size_t GUARD = 4096;

// A 320x200 draw target between two guard bands that must stay untouched.
class Frame {
 public:
  // Resetting the clip here keeps a narrower clip left by an earlier test from cutting this one's
  // drawing.
  Frame() : bytes_(GUARD + SCREEN_W * SCREEN_H + GUARD, BLANK) {
    draw_set_target(pixels());
    draw_reset_clip();
  }
  // Cleared so that no later draw call writes into this vector after it is freed.
  ~Frame() { draw_set_target(nullptr); }
  uint8_t* pixels() { return bytes_.data() + GUARD; }
  // No bounds check; callers pass coordinates inside the frame.
  uint8_t at(int x, int y) { return pixels()[y * SCREEN_W + x]; }
  bool guards_intact() const {
    for (size_t i = 0; i < GUARD; i++)
      if (bytes_[i] != BLANK || bytes_[bytes_.size() - 1 - i] != BLANK) return false;
    return true;
  }
  // The coordinates of every pixel that differs from BLANK, as "x,y" lines.
  std::vector<std::string> drawn() {
    // Row-major order (y, then x), so expected lists are written that way: "4,2" comes before
    // "1,6".
    std::vector<std::string> out;
    for (int y = 0; y < SCREEN_H; y++)
      for (int x = 0; x < SCREEN_W; x++)
        if (at(x, y) != BLANK) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Pixels are row-major, width * height of them; the caller keeps the count matching.
Picture picture(int width, int height, std::vector<uint8_t> pixels) {
  Picture pic;
  pic.width = width;
  pic.height = height;
  pic.pixels = std::move(pixels);
  return pic;
}

}  // namespace

TEST(Draw, SetClipKeepsTheRectangleInsideTheFrame) {
  struct Case {
    int x, y, w, h;
    ClipRect want;
  };
  // The far corner is x + w - 1 clamped to 319 (or y + h - 1 clamped to 199), and the near one is
  // clamped up to 0. For example, 300 + 50 - 1 = 349 becomes 319, and -10 + 30 - 1 = 19 stays.
  // Extreme inputs leave an empty rectangle (x1 < x0) instead of overflowing, as with -5 + 3 - 1 =
  // -3.
  const Case cases[] = {
      {300, 190, 50, 50, {300, 190, 319, 199}},
      {-10, -10, 30, 30, {0, 0, 19, 19}},
      {10, 20, 100, 50, {10, 20, 109, 69}},
      {0, 0, 320, 200, {0, 0, 319, 199}},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, {INT_MAX, INT_MAX, 319, 199}},
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN, {0, 0, INT_MIN, INT_MIN}},
      {-5, -5, 3, 3, {0, 0, -3, -3}},
  };
  for (const Case& c : cases) {
    draw_set_clip(c.x, c.y, c.w, c.h);
    ClipRect got = draw_clip();
    EXPECT_EQ(got.x0, c.want.x0) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(got.y0, c.want.y0) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(got.x1, c.want.x1) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(got.y1, c.want.y1) << c.x << "," << c.y << "," << c.w << "," << c.h;
  }
  draw_reset_clip();
  ClipRect full = draw_clip();
  EXPECT_EQ(full.x0, 0);
  EXPECT_EQ(full.y0, 0);
  EXPECT_EQ(full.x1, 319);
  EXPECT_EQ(full.y1, 199);
}

TEST(Draw, FillDithersByRowParityAndColumn) {
  Frame f;
  // In 0x5A, even rows use the low nibble 0xA and odd rows the high nibble 0x5, and bit x & 3 of
  // that nibble decides each pixel.
  draw_fill(0, 0, 8, 2, 3, 0x5A);
  // Row 0 takes the low nibble 0xA (x mod 4 = 1, 3), row 1 the high nibble 0x5 (0, 2).
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(f.at(x, 0), x % 4 == 1 || x % 4 == 3 ? 3 : BLANK) << x;
    EXPECT_EQ(f.at(x, 1), x % 4 == 0 || x % 4 == 2 ? 3 : BLANK) << x;
  }
  // Pattern 255 is solid: 3 x 2 = 6 pixels here, after the 4 + 4 of the first fill.
  draw_fill(10, 10, 3, 2, 7, 255);
  EXPECT_EQ(f.drawn().size(), 8u + 6u);
  EXPECT_EQ(f.at(12, 11), 7);
  // The pattern follows the frame's coordinates, not the rectangle's.
  draw_fill(21, 4, 4, 1, 9, 0x01);
  EXPECT_EQ(f.at(24, 4), 9);
  EXPECT_EQ(f.at(21, 4), BLANK);
  size_t before = f.drawn().size();
  draw_fill(50, 50, 0, 10, 1, 255);
  draw_fill(50, 50, 10, -1, 1, 255);
  EXPECT_EQ(f.drawn().size(), before);
}

TEST(Draw, LinesAndOutlineCoverTheirEndsInEitherOrder) {
  Frame f;
  // The ends arrive reversed (7 then 4, 9 then 6), yet both lines still cover the full span.
  draw_hline(7, 4, 2, 1);
  draw_vline(1, 9, 6, 2);
  EXPECT_EQ(f.drawn(), (std::vector<std::string>{"4,2", "5,2", "6,2", "7,2", "1,6", "1,7", "1,8", "1,9"}));

  Frame g;
  draw_rect_outline(10, 20, 4, 3, 5);
  EXPECT_EQ(g.drawn(), (std::vector<std::string>{"10,20", "11,20", "12,20", "13,20", "10,21", "13,21",
                                                 "10,22", "11,22", "12,22", "13,22"}));
}

TEST(Draw, PanelBevelsAndCastsAShadow) {
  Frame f;
  // The low byte 7 is the fill colour and the high byte 0xFF a solid pattern. The top and left
  // edges take 4, the bottom and right 8.
  draw_panel(10, 10, 6, 5, 0xFF07, false);
  for (int y = 10; y < 15; y++)
    for (int x = 10; x < 16; x++) {
      uint8_t want = 7;
      if (y == 14 || x == 15) want = 8;
      if (y == 10 || x == 10) want = 4;  // the light edges own both far corners
      EXPECT_EQ(f.at(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(f.drawn().size(), 30u);

  // Shadow strips: right of the panel from row y + 4, below it from column x + 4.
  Frame g;
  // The shadow is colour 0 under the same checker pattern. At x = 10, w = 6, the right strip
  // covers columns 16..19 and rows 14..18, and the lower strip covers rows 15..18 and columns
  // 14..15.
  draw_panel(10, 10, 6, 5, 0xFF07, true);
  for (int y = 10; y < 20; y++)
    for (int x = 10; x < 21; x++) {
      bool inside = x < 16 && y < 15;
      bool right = x >= 16 && x <= 19 && y >= 14 && y <= 18;
      bool below = y >= 15 && y <= 18 && x >= 14 && x <= 15;
      bool checker = ((y & 1) ? 0x5 : 0xA) >> (x & 3) & 1;
      if (inside) continue;
      EXPECT_EQ(g.at(x, y), (right || below) && checker ? 0 : BLANK) << x << "," << y;
    }

  // Narrower than 5: the right strip only.
  Frame h;
  // The lower strip would start at column x + 4 = 14, past the panel's last column 13, so none of
  // it is drawn.
  draw_panel(10, 10, 4, 4, 0xFF07, true);
  int right = 0, below = 0;
  for (const std::string& p : h.drawn()) {
    int x = std::stoi(p), y = std::stoi(p.substr(p.find(',') + 1));
    if (x >= 14) right++;
    else if (y >= 14) below++;
  }
  EXPECT_GT(right, 0);
  EXPECT_EQ(below, 0);

  // A dithered panel fill: the pattern in the high byte (0x0F: even rows only).
  Frame k;
  // Pattern 0x0F: even rows use the low nibble 0xF (every column) and odd rows the high nibble 0
  // (none). So interior row 1 stays blank.
  draw_panel(0, 0, 8, 4, 0x0F02, false);
  EXPECT_EQ(k.at(1, 1), BLANK);
  EXPECT_EQ(k.at(2, 2), 2);
  EXPECT_EQ(k.at(5, 2), 2);
}

TEST(Draw, PicPartsCopyOnlyWhatLiesInsideThePictureAndTheClip) {
  // Row-major 3x3: the corners (0,0) = 1 and (2,2) = 9, the centre 0.
  Picture pic = picture(3, 3, {1, 2, 3, 4, 0, 6, 7, 8, 9});
  Frame f;
  draw_pic_part(&pic, 0, 0, 3, 3, 5, 5);
  EXPECT_EQ(f.at(5, 5), 1);
  EXPECT_EQ(f.at(6, 6), BLANK);  // index 0 is transparent
  EXPECT_EQ(f.at(7, 7), 9);
  draw_pic_part_opaque(&pic, 0, 0, 3, 3, 5, 5);
  EXPECT_EQ(f.at(6, 6), 0);

  // A part reaching past the picture copies its overlap only.
  Frame g;
  // Only source columns 1..2 and rows 0..2 exist. Skipping row -1 moves row 0 to y = 21, and
  // column 1 lands at x = 20, so (20,21) takes pixel (1,0) = 2.
  draw_pic_part_opaque(&pic, 1, -1, 5, 5, 20, 20);
  EXPECT_EQ(g.drawn(), (std::vector<std::string>{"20,21", "21,21", "20,22", "21,22", "20,23", "21,23"}));
  EXPECT_EQ(g.at(20, 21), 2);
  EXPECT_EQ(g.at(21, 23), 9);

  // The clip cuts the target.
  Frame h;
  // The clip keeps only column 31, rows 30..31.
  draw_set_clip(31, 30, 1, 2);
  draw_pic_part_opaque(&pic, 0, 0, 3, 3, 30, 30);
  EXPECT_EQ(h.drawn(), (std::vector<std::string>{"31,30", "31,31"}));
  EXPECT_EQ(h.at(31, 31), 0);
  draw_reset_clip();

  Frame k;
  Picture empty;
  draw_pic_part(&empty, 0, 0, 3, 3, 0, 0);
  draw_pic_part(nullptr, 0, 0, 3, 3, 0, 0);
  draw_pic_part(&pic, 0, 0, 0, 3, 0, 0);
  EXPECT_TRUE(k.drawn().empty());
}

// Every pairing of extreme values, including sums that overflow int, must leave the guard bands
// and every pixel outside the clip untouched.
TEST(Draw, NothingLandsOutsideTheClipWhateverTheArguments) {
  const int values[] = {INT_MIN, INT_MIN + 1, -100000, -5, -1, 0, 3, 199, 200, 319, 320, 100000,
                        INT_MAX - 1, INT_MAX};
  Picture pic = picture(4, 4, std::vector<uint8_t>(16, 1));
  for (bool full : {false, true}) {
    Frame f;
    if (!full) draw_set_clip(50, 40, 100, 60);
    ClipRect clip = draw_clip();
    for (int a : values)
      for (int b : values) {
        draw_fill(a, b, b, a, 1, 255);
        draw_fill(b, a, INT_MAX, INT_MAX, 1, 0x5A);
        draw_hline(a, b, a, 2);
        draw_vline(b, a, b, 2);
        draw_rect_outline(a, b, a, b, 3);
        draw_rect_outline(a, a, b, b, 3);
        draw_panel(a, b, b, a, 0xFF04, true);
        draw_panel(a, a, b, b, 0x5A04, true);
        draw_pic_part(&pic, a, b, b, a, b, a);
        draw_pic_part_opaque(&pic, 0, 0, INT_MAX, INT_MAX, a, b);
      }
    ASSERT_TRUE(f.guards_intact());
    for (int y = 0; y < SCREEN_H; y++)
      for (int x = 0; x < SCREEN_W; x++)
        if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1) {
          ASSERT_EQ(f.at(x, y), BLANK) << x << "," << y;
        }
    EXPECT_FALSE(f.drawn().empty());
    draw_reset_clip();
  }
}

// Each call must return without writing, since no buffer is installed.
TEST(Draw, WithoutATargetNothingIsDrawn) {
  draw_set_target(nullptr);
  EXPECT_EQ(draw_target(), nullptr);
  Picture pic = picture(1, 1, {1});
  draw_fill(0, 0, 10, 10, 1, 255);
  draw_hline(0, 10, 0, 1);
  draw_vline(0, 0, 10, 1);
  draw_rect_outline(0, 0, 5, 5, 1);
  draw_panel(0, 0, 10, 10, 0xFF01, true);
  draw_pic_part(&pic, 0, 0, 1, 1, 0, 0);
  draw_pic_part_opaque(&pic, 0, 0, 1, 1, 0, 0);
}

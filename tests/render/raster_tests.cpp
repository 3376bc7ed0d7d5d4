#include "render/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t BLANK = 0xEE;
constexpr uint8_t INK = 7;

// A pixel buffer inside a guard band, with pitch - width padding bytes at the
// end of each row; a Surface on it with the default 320x200 viewport.
class Canvas {
 public:
  Canvas(int width = 320, int height = 200, int pad = 0, int guard = 4096)
      : width_(width), height_(height), pitch_(width + pad), guard_(guard),
        bytes_(size_t(guard) * 2 + size_t(pitch_) * height, BLANK) {
    raster_init(&s, pixels(), pitch_, width, height);
  }
  Surface s;
  uint8_t* pixels() { return bytes_.data() + guard_; }
  uint8_t at(int x, int y) { return pixels()[y * pitch_ + x]; }
  void clear() { std::fill(bytes_.begin(), bytes_.end(), BLANK); }
  bool guards_intact() const {
    for (int i = 0; i < guard_; i++)
      if (bytes_[size_t(i)] != BLANK || bytes_[bytes_.size() - 1 - size_t(i)] != BLANK) return false;
    for (int y = 0; y < height_; y++)
      for (int x = width_; x < pitch_; x++)
        if (bytes_[size_t(guard_ + y * pitch_ + x)] != BLANK) return false;
    return true;
  }
  std::set<std::pair<int, int>> drawn() {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < height_; y++)
      for (int x = 0; x < width_; x++)
        if (at(x, y) != BLANK) out.insert({x, y});
    return out;
  }
  // The drawn columns of row y, as "x0-x1 x2-x3" runs.
  std::string row(int y) {
    std::string out;
    for (int x = 0; x < width_;) {
      if (at(x, y) == BLANK) {
        x++;
        continue;
      }
      int e = x;
      while (e + 1 < width_ && at(e + 1, y) != BLANK) e++;
      if (!out.empty()) out += " ";
      out += std::to_string(x) + "-" + std::to_string(e);
      x = e + 1;
    }
    return out;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, pitch_, guard_;
  std::vector<uint8_t> bytes_;
};

using Pixels = std::set<std::pair<int, int>>;

}  // namespace

TEST(Raster, InitAndSetView) {
  Canvas c;
  EXPECT_EQ(c.s.clip_x1, 319);
  EXPECT_EQ(c.s.clip_y1, 199);
  EXPECT_EQ(c.s.centre_x, 159);
  EXPECT_EQ(c.s.centre_y, 99);
  EXPECT_EQ(c.s.key, 0xFF);
  EXPECT_EQ(c.s.row_pattern[0], 0xFF);
  EXPECT_EQ(c.s.patterned, 0);
  raster_set_view(&c.s, 8, 10, 100, 51);
  EXPECT_EQ(c.s.clip_x0, 8);
  EXPECT_EQ(c.s.clip_y0, 10);
  EXPECT_EQ(c.s.clip_x1, 107);
  EXPECT_EQ(c.s.clip_y1, 60);
  EXPECT_EQ(c.s.centre_x, 57);  // (16 + 99) / 2
  EXPECT_EQ(c.s.centre_y, 35);  // (20 + 50) / 2
  EXPECT_EQ(c.s.row_fill_x, 8);
  EXPECT_EQ(c.s.row_fill_w, 100);
  raster_set_view(&c.s, -10, 0, 5, 1);
  EXPECT_EQ(c.s.centre_x, 32760);  // a negative 16-bit sum halved unsigned
  EXPECT_EQ(raster_set_pattern(&c.s, 0x5A), 5);
  EXPECT_EQ(c.s.row_pattern[0], 0xAA);
  EXPECT_EQ(c.s.row_pattern[1], 0x55);
  EXPECT_EQ(c.s.key_patterned, 1);
  EXPECT_EQ(c.s.patterned, 0);  // untouched
  raster_set_colour_word(&c.s, 0xFF09);
  EXPECT_EQ(c.s.colour, 9);
  EXPECT_EQ(c.s.key_patterned, 0);
  EXPECT_EQ(c.s.patterned, 0);
}

TEST(Raster, DitherKeyOnSpansAndPixels) {
  Canvas c;
  raster_hspan_cw(&c.s, 0, 7, 0, 0x5A07);
  raster_hspan_cw(&c.s, 0, 7, 1, 0x5A07);
  EXPECT_EQ(c.row(0), "1-1 3-3 5-5 7-7");
  EXPECT_EQ(c.row(1), "0-0 2-2 4-4 6-6");
  for (int x = 0; x < 8; x++) raster_pixel(&c.s, x, 2, 0x5A07);
  for (int x = 0; x < 8; x++) raster_pixel(&c.s, x, 3, 0x5A07);
  EXPECT_EQ(c.row(2), "0-0 2-2 4-4 6-6");  // pixels take the other row's pattern
  EXPECT_EQ(c.row(3), "1-1 3-3 5-5 7-7");
  // raster_pixel takes its key but leaves the colour index and the span's
  // patterned flag alone: the next span still fills plainly.
  raster_set_colour_word(&c.s, 0xFF03);
  raster_pixel(&c.s, 20, 5, 0x0F09);  // odd row: the even-row nibble F
  raster_pixel(&c.s, 21, 4, 0x0F09);  // even row: the odd-row nibble 0
  EXPECT_EQ(c.s.colour, 3);
  EXPECT_EQ(c.s.key, 0x0F);
  EXPECT_EQ(c.row(5), "20-20");
  EXPECT_EQ(c.row(4), "");
  raster_hspan(&c.s, 30, 33, 7);
  EXPECT_EQ(c.row(7), "30-33");
  raster_set_colour_word(&c.s, 0x0F03);
  raster_hspan(&c.s, 30, 33, 8);
  raster_hspan(&c.s, 30, 33, 9);
  EXPECT_EQ(c.row(8), "30-33");
  EXPECT_EQ(c.row(9), "");
  EXPECT_TRUE(c.guards_intact());
}

TEST(Raster, SpanClipping) {
  Canvas c;
  raster_set_view(&c.s, 10, 10, 100, 100);  // clip 10..109
  raster_set_colour_word(&c.s, 0xFF00 | INK);
  raster_hspan(&c.s, 50, 40, 20);    // x0 > x1
  raster_hspan(&c.s, 110, 200, 21);  // wholly right
  raster_hspan(&c.s, -50, 9, 22);    // wholly left
  raster_hspan(&c.s, 0, 300, 9);     // above the clip
  EXPECT_TRUE(c.drawn().empty());
  raster_hspan(&c.s, 0, 300, 23);
  raster_hspan(&c.s, -32768, 32767, 24);
  raster_hspan(&c.s, 65536 + 12, 65536 + 14, 25);  // coordinates taken as int16
  EXPECT_EQ(c.row(23), "10-109");
  EXPECT_EQ(c.row(24), "10-109");
  EXPECT_EQ(c.row(25), "12-14");
  // A clip larger than the buffer still stops at the buffer.
  raster_set_view(&c.s, -100, -100, 1000, 1000);
  raster_hspan(&c.s, -5, 400, 199);
  raster_hspan(&c.s, -5, 400, 200);
  raster_hspan(&c.s, -5, 400, -1);
  EXPECT_EQ(c.row(199), "0-319");
  EXPECT_TRUE(c.guards_intact());
}

TEST(Raster, LineEndsExactlyAndIsTheSameBothWays) {
  Canvas c;
  raster_line(&c.s, 0, 0, 10, 5, 0xFF00 | INK);
  const Pixels want = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2},
                       {6, 3}, {7, 4}, {8, 4}, {9, 5}, {10, 5}};
  EXPECT_EQ(c.drawn(), want);
  c.clear();
  raster_line(&c.s, 10, 5, 0, 0, 0xFF00 | INK);
  EXPECT_EQ(c.drawn(), want);
  EXPECT_EQ(c.at(0, 0), INK);
  // Steep and diagonal lines: one pixel per row, both ends included.
  for (auto [x1, y1] : std::vector<std::pair<int, int>>{{5, 5}, {-3, 40}, {60, 61}, {0, -30}}) {
    c.clear();
    raster_line(&c.s, 100, 100, 100 + x1, 100 + y1, 0xFF00 | INK);
    const Pixels got = c.drawn();
    EXPECT_EQ(got.size(), size_t(std::abs(y1) + 1)) << x1 << "," << y1;
    EXPECT_TRUE(got.count({100, 100}));
    EXPECT_TRUE(got.count({100 + x1, 100 + y1})) << x1 << "," << y1;
  }
}

TEST(Raster, SinglePointLineUsesTheSpanParity) {
  Canvas c;
  // Odd row 5 with key 0x5A: the span pattern 5 draws x & 3 = 0 and 2.
  raster_line(&c.s, 4, 5, 4, 5, 0x5A00 | INK);
  raster_line(&c.s, 5, 5, 5, 5, 0x5A00 | INK);
  EXPECT_EQ(c.drawn(), (Pixels{{4, 5}}));
  raster_pixel(&c.s, 8, 5, 0x5A00 | INK);  // the other pattern: nothing at x & 3 = 0
  raster_pixel(&c.s, 9, 5, 0x5A00 | INK);
  EXPECT_EQ(c.drawn(), (Pixels{{4, 5}, {9, 5}}));
  raster_set_view(&c.s, 0, 0, 4, 4);
  raster_line(&c.s, 4, 5, 4, 5, 0xFF00 | INK);  // outside the clip
  raster_pixel(&c.s, 4, 1, 0xFF00 | INK);
  EXPECT_EQ(c.drawn().size(), 2u);
}

TEST(Raster, LineClipsToTheRectangle) {
  Canvas c;
  raster_set_view(&c.s, 50, 40, 100, 60);  // 50..149 x 40..99
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {{0, 0, 300, 150},      {300, 20, -100, 120}, {100, -500, 110, 500},
                        {-30000, 70, 30000, 71}, {0, 100, 200, 39},   {10, 10, 40, 30},
                        {-32768, -32768, 32767, 32767}};
  for (const Case& k : cases) {
    c.clear();
    raster_line(&c.s, k.x0, k.y0, k.x1, k.y1, 0xFF00 | INK);
    for (auto [x, y] : c.drawn()) {
      EXPECT_GE(x, 50);
      EXPECT_LE(x, 149);
      EXPECT_GE(y, 40);
      EXPECT_LE(y, 99);
    }
  }
  // A clipped line keeps close to the unclipped one (the moved ends round
  // down and the slope is recomputed).
  Canvas full;
  raster_line(&full.s, 0, 0, 300, 150, 0xFF00 | INK);
  c.clear();
  raster_line(&c.s, 0, 0, 300, 150, 0xFF00 | INK);
  const Pixels clipped = c.drawn();
  EXPECT_NEAR(double(clipped.size()), 70, 2);  // one per column from y = 40 (x = 80) to x = 149
  for (auto [x, y] : clipped) {
    bool near = false;
    for (int d = -2; d <= 2; d++) near = near || full.at(x, y + d) == INK;
    EXPECT_TRUE(near) << x << "," << y;
  }
}

TEST(Raster, Discs) {
  Canvas c;
  raster_disc(&c.s, 50, 50, -1, 0xFF00 | INK);
  EXPECT_TRUE(c.drawn().empty());
  raster_disc(&c.s, 50, 50, 1, 0xFF00 | INK);
  EXPECT_EQ(c.drawn(), (Pixels{{50, 49}, {49, 50}, {50, 50}, {51, 50}, {50, 51}}));
  c.clear();
  // Radius 0 is a single pixel under the other row's pattern.
  raster_disc(&c.s, 8, 5, 0, 0x5A00 | INK);
  raster_disc(&c.s, 9, 5, 0, 0x5A00 | INK);
  EXPECT_EQ(c.drawn(), (Pixels{{9, 5}}));
  c.clear();
  raster_disc(&c.s, 100, 100, 2, 0xFF00 | INK);
  EXPECT_EQ(c.row(98), "99-101");
  EXPECT_EQ(c.row(99), "98-102");
  EXPECT_EQ(c.row(100), "98-102");
  EXPECT_EQ(c.row(101), "98-102");
  EXPECT_EQ(c.row(102), "99-101");
  EXPECT_EQ(c.drawn().size(), 21u);
  c.clear();
  raster_disc(&c.s, 160, 100, 40, 0xFF00 | INK);
  for (int d = 0; d <= 40; d++) EXPECT_EQ(c.row(100 - d), c.row(100 + d)) << d;  // symmetric rows
  EXPECT_EQ(c.row(100), "120-200");
  EXPECT_EQ(c.row(59), "");
  EXPECT_FALSE(c.row(60).empty());
}

TEST(Raster, DiscsAndHorizonWithANegativeTopRow) {
  // A viewport above the buffer's top: no table is read before its start
  // (AddressSanitizer watches the tables) and the visible part is drawn.
  Canvas c;
  raster_set_view(&c.s, 0, -300, 320, 500);
  raster_disc(&c.s, 160, -20, 40, 0xFF00 | INK);
  EXPECT_EQ(c.row(0), "125-195");
  EXPECT_EQ(c.row(20), "154-166");  // the flat run at the bottom of a midpoint disc
  EXPECT_TRUE(c.row(21).empty());
  c.clear();
  HorizonParams hp{1, 2, 0, 720, 0, 0, 0, 0, -100, 56987, 75366};
  raster_horizon(&c.s, &hp);
  EXPECT_TRUE(c.guards_intact());
  EXPECT_EQ(c.drawn().size(), size_t(320 * 200));
}

TEST(Raster, RectanglesAndRowFills) {
  Canvas c;
  raster_rect(&c.s, 10, 10, 1, 1, 0xFF00 | INK);
  EXPECT_EQ(c.drawn(), (Pixels{{10, 10}}));
  c.clear();
  raster_rect(&c.s, 10, 10, 5, 4, 0xFF00 | INK);
  EXPECT_EQ(c.row(10), "10-14");
  EXPECT_EQ(c.row(11), "10-10 14-14");
  EXPECT_EQ(c.row(13), "10-14");
  c.clear();
  raster_set_view(&c.s, 0, 20, 320, 10);
  raster_fill_rect(&c.s, 5, 15, 3, 100, 0xFF00 | INK);
  raster_fill_rect(&c.s, 50, 22, 0, 3, 0xFF00 | INK);
  raster_fill_rect(&c.s, 50, 22, 3, -1, 0xFF00 | INK);
  EXPECT_EQ(c.drawn().size(), 30u);  // rows 20..29 only
  EXPECT_EQ(c.row(20), "5-7");
  c.clear();
  // Whole-row fills: from the row-fill x, the width's lowest bit cleared.
  raster_set_view(&c.s, 10, 5, 20, 10);
  raster_fill_rows(&c.s, 0, 8, INK);
  EXPECT_EQ(c.row(4), "");
  EXPECT_EQ(c.row(5), "10-29");
  EXPECT_EQ(c.row(7), "10-29");
  EXPECT_EQ(c.row(8), "");
  c.clear();
  // An odd width: 20 pixels a row, each row one pixel further left (the 1990
  // game's row step).
  raster_set_view(&c.s, 10, 5, 21, 10);
  raster_fill_rows(&c.s, 5, 3, INK);
  EXPECT_EQ(c.row(5), "10-29");
  EXPECT_EQ(c.row(6), "9-28");
  EXPECT_EQ(c.row(7), "8-27");
  c.clear();
  raster_set_view(&c.s, 0, 0, 1, 10);
  raster_fill_rows(&c.s, 0, 10, INK);  // width 1 fills nothing
  EXPECT_TRUE(c.drawn().empty());
  // Split rows: left colour up to the table entry, right colour from it.
  raster_set_view(&c.s, 10, 0, 20, 10);
  const int16_t xs[4] = {5, 15, 29, 40};
  raster_fill_split_rows(&c.s, xs, 2, 5, 1, 2);
  EXPECT_EQ(c.row(2), "10-29");
  EXPECT_EQ(c.at(10, 2), 2);  // left of the clip: all right colour
  EXPECT_EQ(c.at(14, 3), 1);
  EXPECT_EQ(c.at(15, 3), 2);
  EXPECT_EQ(c.at(29, 3), 2);
  EXPECT_EQ(c.at(29, 4), 1);  // at clip x1: all left colour
  EXPECT_EQ(c.at(29, 5), 1);
  EXPECT_TRUE(c.guards_intact());
}

TEST(Raster, PolygonRowsAndEdges) {
  Canvas c;
  const int32_t square[] = {10, 10, 20, 10, 20, 20, 10, 20};
  raster_poly(&c.s, square, 4, 0xFF00 | INK);
  for (int y = 10; y <= 20; y++) EXPECT_EQ(c.row(y), "10-20") << y;
  EXPECT_EQ(c.drawn().size(), 121u);
  // The same square in the other winding draws the same pixels.
  c.clear();
  const int32_t square_ccw[] = {10, 10, 10, 20, 20, 20, 20, 10};
  raster_poly(&c.s, square_ccw, 4, 0xFF00 | INK);
  EXPECT_EQ(c.drawn().size(), 121u);
  c.clear();
  const int32_t tri[] = {50, 0, 100, 10, 0, 10};
  raster_poly(&c.s, tri, 3, 0xFF00 | INK);
  EXPECT_EQ(c.row(0), "45-55");  // flat edges reach the end of their run on the first row
  EXPECT_EQ(c.row(10), "0-100");
  for (int y = 1; y < 10; y++) EXPECT_FALSE(c.row(y).find(' ') != std::string::npos);
  c.clear();
  // One row: one span from the smallest to the largest x.
  const int32_t flat[] = {30, 40, 10, 40, 60, 40};
  raster_poly(&c.s, flat, 3, 0xFF00 | INK);
  EXPECT_EQ(c.drawn().size(), 51u);
  EXPECT_EQ(c.row(40), "10-60");
  c.clear();
  const int32_t point[] = {7, 7};
  raster_poly(&c.s, point, 1, 0xFF00 | INK);
  raster_poly(&c.s, point, 0, 0xFF00 | INK);
  EXPECT_EQ(c.drawn(), (Pixels{{7, 7}}));
  c.clear();
  // A polygon whose bottom is not below clip y0 draws nothing.
  raster_set_view(&c.s, 0, 40, 320, 100);
  raster_poly(&c.s, flat, 3, 0xFF00 | INK);
  EXPECT_TRUE(c.drawn().empty());
}

TEST(Raster, PolygonTopNeighbourByEdgeDirection) {
  // The top vertex's neighbour with the smaller x is (0, 100), yet the left
  // edge leads to (10, 5); both must be filled.
  Canvas c;
  const int32_t tri[] = {50, 0, 10, 5, 0, 100};
  raster_poly(&c.s, tri, 3, 0xFF00 | INK);
  for (int y = 0; y <= 100; y++) ASSERT_FALSE(c.row(y).empty()) << y;
  EXPECT_EQ(c.at(30, 3), INK);
  EXPECT_EQ(c.at(20, 50), INK);
}

TEST(Raster, PolygonSliverStaysConnected) {
  Canvas c;
  // Rows 40 px apart horizontally and one row high each: spans bridge to the
  // previous row's.
  const int32_t sliver[] = {0, 0, 300, 8, 301, 8};
  raster_poly(&c.s, sliver, 3, 0xFF00 | INK);
  int prev_lo = -1, prev_hi = -1;
  for (int y = 0; y <= 8; y++) {
    const std::string r = c.row(y);
    ASSERT_FALSE(r.empty()) << y;
    ASSERT_EQ(r.find(' '), std::string::npos) << y;
    const int lo = std::stoi(r), hi = std::stoi(r.substr(r.find('-') + 1));
    if (y > 0) {
      EXPECT_TRUE(lo <= prev_hi + 1 && hi >= prev_lo - 1) << y << ": " << r;
    }
    prev_lo = lo;
    prev_hi = hi;
  }
  EXPECT_TRUE(c.at(0, 0) == INK);
  EXPECT_TRUE(c.at(301, 8) == INK);
}

TEST(Raster, PolygonAboveTheClipAndWithManyVertices) {
  const int32_t tri[] = {160, -300, 300, 150, 20, 150};
  Canvas full(320, 200);
  raster_set_view(&full.s, 0, -400, 320, 600);
  raster_poly(&full.s, tri, 3, 0xFF00 | INK);
  Canvas c;
  raster_set_view(&c.s, 0, 10, 320, 190);  // the top is bisected down to row 10
  raster_poly(&c.s, tri, 3, 0xFF00 | INK);
  EXPECT_TRUE(c.row(9).empty());
  for (int y = 10; y <= 150; y++) {
    const std::string a = c.row(y), b = full.row(y);
    ASSERT_FALSE(a.empty()) << y;
    const int alo = std::stoi(a), blo = std::stoi(b);
    const int ahi = std::stoi(a.substr(a.find('-') + 1)), bhi = std::stoi(b.substr(b.find('-') + 1));
    EXPECT_LE(std::abs(alo - blo), 1) << y;
    EXPECT_LE(std::abs(ahi - bhi), 1) << y;
  }
  // A 100-gon (heap vertex array) fills like a disc.
  std::vector<int32_t> ring;
  for (int k = 0; k < 100; k++) {
    const double t = k * 2 * M_PI / 100;
    ring.push_back(int32_t(std::lround(160 + 60 * std::cos(t))));
    ring.push_back(int32_t(std::lround(100 + 60 * std::sin(t))));
  }
  Canvas d;
  raster_poly(&d.s, ring.data(), 100, 0xFF00 | INK);
  const double area = M_PI * 60 * 60;
  EXPECT_NEAR(double(d.drawn().size()), area, area * 0.04);
  for (int y = 41; y <= 159; y++) EXPECT_EQ(d.row(y).find(' '), std::string::npos) << y;
}

TEST(Raster, HorizonFills) {
  Canvas c;
  HorizonParams hp{3, 4, 0, 0, 1, 720, 200, 0, 0, 56987, 75366};
  // Equal colours fill the whole viewport.
  HorizonParams same = hp;
  same.colour_b = 3;
  raster_horizon(&c.s, &same);
  EXPECT_EQ(c.drawn().size(), size_t(320 * 200));
  EXPECT_EQ(c.at(319, 199), 3);
  // Off screen: colour A below pitch 1440, colour B from there.
  HorizonParams off = hp;
  off.pitch_range = 50;
  off.pitch = 100;
  raster_horizon(&c.s, &off);
  EXPECT_EQ(c.at(0, 0), 3);
  EXPECT_EQ(c.at(319, 199), 3);
  off.pitch = 2000;
  raster_horizon(&c.s, &off);
  EXPECT_EQ(c.at(0, 0), 4);
  EXPECT_EQ(c.at(160, 100), 4);
  // Level: A above the centre row, B on it and below.
  c.clear();
  raster_horizon(&c.s, &hp);
  EXPECT_EQ(c.drawn().size(), size_t(320 * 200));
  EXPECT_EQ(c.at(0, 98), 3);
  EXPECT_EQ(c.at(319, 98), 3);
  EXPECT_EQ(c.at(0, 99), 4);
  EXPECT_EQ(c.at(319, 199), 4);
  // Nose up 10 units: the horizon drops by 10 x 100 / 720 = 1 row.
  hp.pitch = 10;
  raster_horizon(&c.s, &hp);
  EXPECT_EQ(c.at(0, 99), 3);
  EXPECT_EQ(c.at(0, 100), 4);
  // Rolled 90 degrees: the horizon stands upright, A on the left.
  hp.pitch = 0;
  hp.roll = 720;
  c.clear();
  raster_horizon(&c.s, &hp);
  EXPECT_EQ(c.drawn().size(), size_t(320 * 200));
  for (int y : {0, 50, 99, 150, 199}) {
    EXPECT_EQ(c.at(0, y), 3) << y;
    EXPECT_EQ(c.at(150, y), 3) << y;
    EXPECT_EQ(c.at(170, y), 4) << y;
    EXPECT_EQ(c.at(319, y), 4) << y;
  }
  // Rolled the other way: B on the left.
  hp.roll = 2160;
  raster_horizon(&c.s, &hp);
  EXPECT_EQ(c.at(0, 100), 4);
  EXPECT_EQ(c.at(319, 100), 3);
  // Inverted (pitch 1440): ground above, sky below.
  hp.roll = 0;
  hp.pitch = 1440;
  raster_horizon(&c.s, &hp);
  EXPECT_EQ(c.at(0, 0), 4);
  EXPECT_EQ(c.at(0, 199), 3);
  EXPECT_TRUE(c.guards_intact());
}

// Random primitives with random viewports never write outside the buffer,
// nor outside the clip rectangle (odd row-fill widths step their rows left of
// it by design, so whole-row fills are only held to the buffer there).
TEST(Raster, RandomPrimitivesStayInsideClipAndBuffer) {
  Canvas c(200, 120, 8);
  std::mt19937 gen(1990);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  auto coord = [&]() {
    switch (pick(0, 9)) {
      case 0: return pick(-32768, 32767);
      case 1: return pick(-3000, 3000);
      default: return pick(-60, 260);
    }
  };
  const int keys[] = {0xFF, 0x5A, 0x0F, 0xF0, 0x00, 0x33};
  for (int iter = 0; iter < 6000; iter++) {
    c.clear();
    int vx = pick(-80, 220), vy = pick(-80, 140), vw = pick(-5, 300), vh = pick(-5, 200);
    if (pick(0, 20) == 0) {
      vx = pick(-32768, 32767);
      vw = pick(0, 65535);
    }
    raster_set_view(&c.s, vx, vy, vw, vh);
    const int cw = (keys[pick(0, 5)] << 8) | INK;
    const int kind = pick(0, 9);
    bool row_fill = false;
    switch (kind) {
      case 0: raster_hspan_cw(&c.s, coord(), coord(), coord(), cw); break;
      case 1: raster_line(&c.s, coord(), coord(), coord(), coord(), cw); break;
      case 2: raster_pixel(&c.s, coord(), coord(), cw); break;
      case 3: raster_fill_rect(&c.s, coord(), coord(), coord(), coord(), cw); break;
      case 4: raster_rect(&c.s, coord(), coord(), pick(-10, 300), pick(-10, 200), cw); break;
      case 5: raster_disc(&c.s, coord(), coord(), pick(0, 3) ? pick(-2, 150) : coord(), cw); break;
      case 6: {
        const int n = pick(1, 80);
        std::vector<int32_t> v;
        for (int k = 0; k < 2 * n; k++) v.push_back(pick(0, 30) ? coord() : int32_t(gen()));
        raster_poly(&c.s, v.data(), n, cw);
        break;
      }
      case 7: {
        // A convex polygon: points on an ellipse, in order.
        const int n = pick(3, 30), cx = coord(), cy = coord(), rx = pick(0, 400), ry = pick(0, 400);
        const double phase = pick(0, 1000) / 100.0, dir = pick(0, 1) ? 1 : -1;
        std::vector<int32_t> v;
        for (int k = 0; k < n; k++) {
          const double t = phase + dir * k * 2 * M_PI / n;
          v.push_back(int32_t(cx + std::lround(rx * std::cos(t))));
          v.push_back(int32_t(cy + std::lround(ry * std::sin(t))));
        }
        raster_poly(&c.s, v.data(), n, cw);
        break;
      }
      case 8: raster_fill_rows(&c.s, coord(), coord(), INK); row_fill = true; break;
      default: {
        HorizonParams hp{uint8_t(pick(1, 3)), uint8_t(pick(1, 3)), uint16_t(pick(0, 2879)),
                         pick(-5000, 5000), uint8_t(pick(0, 1)), pick(-10, 1500), int16_t(pick(-300, 300)),
                         int16_t(coord()), coord(), uint32_t(pick(0, 100000)), uint32_t(pick(0, 100000))};
        if (pick(0, 3) == 0) c.s.overflow = 1;
        raster_horizon(&c.s, &hp);
        row_fill = true;
        break;
      }
    }
    ASSERT_TRUE(c.guards_intact()) << "iteration " << iter << " kind " << kind;
    if (row_fill && (c.s.row_fill_w & 1)) continue;
    for (auto [x, y] : c.drawn()) {
      ASSERT_TRUE(x >= c.s.clip_x0 && x <= c.s.clip_x1 && y >= c.s.clip_y0 && y <= c.s.clip_y1)
          << "iteration " << iter << " kind " << kind << " pixel " << x << "," << y << " clip "
          << c.s.clip_x0 << "," << c.s.clip_y0 << ".." << c.s.clip_x1 << "," << c.s.clip_y1;
    }
  }
}

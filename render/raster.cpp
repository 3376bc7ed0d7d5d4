#include "render/raster.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/fixed.h"
#include "render/angle.h"

namespace {

// Half-width limits of the disc and crossing x of the horizon, per row.
// Rows outside 0..RASTER_ROW_TABLE-1 are never written nor read.
int32_t g_disc_rows[RASTER_ROW_TABLE];
int16_t g_horizon_rows[RASTER_ROW_TABLE];

int16_t w16(int64_t v) { return fixed_wrap16(v); }

struct Vertex {
  int32_t x, y;  // int16 values
};

void update_key(Surface* s, int key) {
  if (key == s->key) return;
  s->key = uint8_t(key);
  s->row_pattern[0] = uint8_t((key & 15) * 17);
  s->row_pattern[1] = uint8_t((key >> 4) * 17);
  s->key_patterned = key != 0xFF;
}

bool in_buffer(const Surface* s, int32_t x, int32_t y) {
  return x >= 0 && x < s->width && y >= 0 && y < s->height;
}

uint8_t* row_at(const Surface* s, int32_t y) { return s->pixels + int64_t(y) * s->pitch; }

// Pixels a..b of row y (both inside the buffer, a <= b), every pixel or, with
// a pattern, those whose bit (x & 3) is set.
void put_run(const Surface* s, int32_t a, int32_t b, int32_t y, uint8_t colour, bool patterned, uint8_t pattern) {
  uint8_t* row = row_at(s, y);
  if (!patterned) {
    std::memset(row + a, colour, size_t(b - a + 1));
    return;
  }
  pattern &= 0x0F;
  if (pattern == 0) return;
  if (pattern == 0x0F) {
    std::memset(row + a, colour, size_t(b - a + 1));
    return;
  }
  // Pixel x is written when bit (x & 3) of the pattern is set. The middle of
  // the run goes 8 pixels at a time under a byte mask, x a multiple of 8 at
  // each step, so byte j of the mask stands for phase j & 3.
  int32_t x = a;
  for (; x <= b && (x & 7); x++)
    if ((pattern >> (x & 3)) & 1) row[x] = colour;
  if (x + 7 <= b) {
    uint8_t mask_bytes[8], ink_bytes[8];
    for (int j = 0; j < 8; j++) {
      const bool on = (pattern >> (j & 3)) & 1;
      mask_bytes[j] = on ? 0xFF : 0;
      ink_bytes[j] = on ? colour : 0;
    }
    uint64_t mask, ink;
    std::memcpy(&mask, mask_bytes, 8);
    std::memcpy(&ink, ink_bytes, 8);
    for (; x + 7 <= b; x += 8) {
      uint64_t v;
      std::memcpy(&v, row + x, 8);
      v = (v & ~mask) | ink;
      std::memcpy(row + x, &v, 8);
    }
  }
  for (; x <= b; x++)
    if ((pattern >> (x & 3)) & 1) row[x] = colour;
}

// The span rule on 32-bit coordinates: clip rectangle, then the buffer.
void span(Surface* s, int32_t x0, int32_t x1, int32_t y) {
  if (y < s->clip_y0 || y > s->clip_y1 || x0 > x1 || y < 0 || y >= s->height) return;
  if (x0 > s->clip_x1 || x1 < s->clip_x0) return;
  const int32_t a = std::max({x0, int32_t(s->clip_x0), int32_t(0)});
  const int32_t b = std::min({x1, int32_t(s->clip_x1), s->width - 1});
  if (a > b) return;
  put_run(s, a, b, y, s->colour, s->patterned, s->row_pattern[y & 1]);
}

// count pixels of row y from x on, those inside the buffer, no pattern.
void fill_run(const Surface* s, int32_t x, int64_t count, int32_t y, uint8_t colour) {
  if (count <= 0 || y < 0 || y >= s->height) return;
  const int64_t a = std::max<int64_t>(x, 0);
  const int64_t b = std::min<int64_t>(int64_t(x) + count - 1, s->width - 1);
  if (a <= b) std::memset(row_at(s, y) + a, colour, size_t(b - a + 1));
}

// The whole-row rule for rows first..last (already within the clip rows).
void fill_rows_range(Surface* s, int32_t first, int32_t last, uint8_t colour) {
  const int32_t w = s->row_fill_w & ~1;
  if (first > last || w <= 0) return;
  // The 1990 game steps each row by pitch - (width & 1): with an odd
  // row-fill width every row starts one pixel further left. Kept.
  const int32_t drift = s->row_fill_w & 1;
  const int32_t lo = std::max(first, int32_t(0)), hi = std::min(last, s->height - 1);
  for (int32_t y = lo; y <= hi; y++) fill_run(s, s->row_fill_x - (y - first) * drift, w, y, colour);
}

void fill_rows_clipped(Surface* s, int32_t first, int32_t last, uint8_t colour) {
  fill_rows_range(s, std::max(first, int32_t(s->clip_y0)), std::min(last, int32_t(s->clip_y1)), colour);
}

// One pixel under row pattern `parity` (0 even, 1 odd), inside the buffer.
void plot(const Surface* s, int32_t x, int32_t y, int parity, uint8_t colour) {
  if (!in_buffer(s, x, y) || !((s->row_pattern[parity] >> (x & 3)) & 1)) return;
  row_at(s, y)[x] = colour;
}

bool in_clip(const Surface* s, int32_t x, int32_t y) {
  return x >= s->clip_x0 && x <= s->clip_x1 && y >= s->clip_y0 && y <= s->clip_y1;
}

// ---- lines

// Differences of two int16 ends; from the halved ends when one does not fit.
void line_diff(int32_t a0, int32_t a1, int32_t b0, int32_t b1, int32_t* da, int32_t* db) {
  *da = a1 - a0;
  *db = b1 - b0;
  if (!fixed_fits16(*da) || !fixed_fits16(*db)) {
    *da = (a1 >> 1) - (a0 >> 1);
    *db = (b1 >> 1) - (b0 >> 1);
  }
}

// Q14 slope of the minor over the major axis for ends ordered along the major
// axis.
int32_t line_slope(Surface* s, bool x_major, int32_t maj0, int32_t min0, int32_t maj1, int32_t min1) {
  int32_t M, m;
  line_diff(maj0, maj1, min0, min1, &M, &m);
  if (x_major) m = m > 0 ? m + 1 : m < 0 ? m - 1 : 0;
  if (std::abs(m) >= 16384 || std::abs(M) >= 16384) {
    m >>= 1;
    M >>= 1;
  }
  if (M <= 0) {  // cannot happen for ordered ends; no division by zero regardless
    s->overflow = 1;
    return 0;
  }
  const int32_t num = m * 32768 + M;
  const int32_t q = num / (2 * M);
  if (!fixed_fits16(q)) {
    s->overflow = 1;
    return w16(num);
  }
  return q;
}

// The major-axis move that takes an end `delta` minor units along the line:
// ((delta << 16) / slope) >> 2; 0 with the overflow flag when it does not fit.
int32_t line_cross(Surface* s, int32_t delta, int32_t slope) {
  if (slope == 0) {
    s->overflow = 1;
    return 0;
  }
  const int64_t q = (int64_t(delta) * 65536) / slope;
  if (!fixed_fits16(q)) {
    s->overflow = 1;
    return 0;
  }
  return int32_t(q) >> 2;
}

int32_t line_minor_move(int32_t slope, int32_t delta) { return int32_t((int64_t(slope) * delta) >> 14); }

}  // namespace

void raster_init(Surface* s, uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
  *s = Surface{};
  s->pixels = pixels;
  s->pitch = pitch;
  s->width = width;
  s->height = height;
  s->clip_x0 = 0;
  s->clip_y0 = 0;
  s->clip_x1 = 319;
  s->clip_y1 = 199;
  s->view_w = 320;
  s->view_h = 200;
  s->centre_x = 159;
  s->centre_y = 99;
  s->row_fill_x = 0;
  s->row_fill_w = 320;
  s->key = 0xFF;
  s->row_pattern[0] = s->row_pattern[1] = 0xFF;
}

void raster_set_view(Surface* s, int x, int y, int w, int h) {
  const int16_t x16 = w16(x), y16 = w16(y), w16_ = w16(w), h16 = w16(h);
  s->clip_x0 = x16;
  s->clip_y0 = y16;
  s->clip_x1 = w16(x16 + w16_ - 1);
  s->clip_y1 = w16(y16 + h16 - 1);
  s->view_w = w16_;
  s->view_h = h16;
  // 16-bit sums halved unsigned, as the 1990 game does.
  s->centre_x = int16_t(uint16_t(2 * x16 + w16_ - 1) >> 1);
  s->centre_y = int16_t(uint16_t(2 * y16 + h16 - 1) >> 1);
  s->row_fill_x = x16;
  s->row_fill_w = w16_;
}

int raster_set_pattern(Surface* s, int key) {
  key &= 0xFF;
  s->key = uint8_t(key);
  s->row_pattern[0] = uint8_t((key & 15) * 17);
  s->row_pattern[1] = uint8_t((key >> 4) * 17);
  s->key_patterned = key != 0xFF;
  return key >> 4;
}

void raster_set_colour_word(Surface* s, int colour_word) {
  s->colour = uint8_t(colour_word);
  update_key(s, (colour_word >> 8) & 0xFF);
  s->patterned = s->key_patterned;
}

void raster_hspan(Surface* s, int x0, int x1, int y) { span(s, w16(x0), w16(x1), w16(y)); }

void raster_hspan_cw(Surface* s, int x0, int x1, int y, int colour_word) {
  raster_set_colour_word(s, colour_word);
  raster_hspan(s, x0, x1, y);
}

void raster_vline(Surface* s, int x, int y0, int y1, int colour_word) {
  raster_line(s, x, y0, x, y1, colour_word);
}

void raster_line(Surface* s, int ax, int ay, int bx, int by, int colour_word) {
  update_key(s, (colour_word >> 8) & 0xFF);
  const uint8_t colour = uint8_t(colour_word);
  int32_t x0 = w16(ax), y0 = w16(ay), x1 = w16(bx), y1 = w16(by);
  const int32_t cx0 = s->clip_x0, cy0 = s->clip_y0, cx1 = s->clip_x1, cy1 = s->clip_y1;
  // Each pass moves at most one end onto the clip rectangle.
  for (int pass = 0; pass < 256; pass++) {
    int32_t dx, dy;
    line_diff(x0, x1, y0, y1, &dx, &dy);
    if (dx == 0 && dy == 0) {
      if (in_clip(s, x1, y1)) plot(s, x1, y1, y1 & 1, colour);
      return;
    }
    if (std::abs(dy) < std::abs(dx)) {
      if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
      }
      if (x1 < cx0 || x0 > cx1) return;
      const int32_t slope = line_slope(s, true, x0, y0, x1, y1);
      if (x0 < cx0) {
        y0 = w16(y0 + line_minor_move(slope, cx0 - x0));
        x0 = cx0;
        continue;
      }
      if (x1 > cx1) {
        y1 = w16(y1 + line_minor_move(slope, cx1 - x1));
        x1 = cx1;
        continue;
      }
      if (slope >= 0) {
        if (y1 < cy0 || y0 > cy1) return;
        if (y0 < cy0) {
          x0 = w16(x0 + line_cross(s, cy0 - y0, slope));
          y0 = cy0;
          continue;
        }
        if (y1 > cy1) {
          x1 = w16(x1 + line_cross(s, cy1 - y1, slope));
          y1 = cy1;
          continue;
        }
      } else {
        if (y0 < cy0 || y1 > cy1) return;
        if (y0 > cy1) {
          x0 = w16(x0 + line_cross(s, cy1 - y0, slope));
          y0 = cy1;
          continue;
        }
        if (y1 < cy0) {
          x1 = w16(x1 + line_cross(s, cy0 - y1, slope));
          y1 = cy0;
          continue;
        }
      }
      // x-major: the accumulator's top two bits carry the minor position.
      uint16_t acc = uint16_t(((y0 & 2) ? 0x8000 : 0) + (slope < 0 ? 0x3FFF : 0));
      const int32_t ystep = slope < 0 ? -1 : 1;
      int32_t y = y0;
      for (int32_t x = x0;; x++) {
        plot(s, x, y, y & 1, colour);
        if (x == x1) break;
        const uint16_t next = uint16_t(acc + slope);
        if (((acc ^ next) & 0xC000) && x + 1 != x1) y += ystep;
        acc = next;
      }
      return;
    }
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    if (y1 < cy0 || y0 > cy1) return;
    const int32_t slope = line_slope(s, false, y0, x0, y1, x1);
    if (y0 < cy0) {
      x0 = w16(x0 + line_minor_move(slope, cy0 - y0));
      y0 = cy0;
      continue;
    }
    if (y1 > cy1) {
      x1 = w16(x1 + line_minor_move(slope, cy1 - y1));
      y1 = cy1;
      continue;
    }
    if (slope >= 0) {
      if (x1 < cx0 || x0 > cx1) return;
      if (x0 < cx0) {
        y0 = w16(y0 + line_cross(s, cx0 - x0, slope));
        x0 = cx0;
        continue;
      }
      if (x1 > cx1) {
        y1 = w16(y1 + line_cross(s, cx1 - x1, slope));
        x1 = cx1;
        continue;
      }
    } else {
      if (x0 < cx0 || x1 > cx1) return;
      if (x0 > cx1) {
        y0 = w16(y0 + line_cross(s, cx1 - x0, slope));
        x0 = cx1;
        continue;
      }
      if (x1 < cx0) {
        y1 = w16(y1 + line_cross(s, cx0 - x1, slope));
        x1 = cx0;
        continue;
      }
    }
    uint16_t acc = uint16_t((x0 & 3) * 16384 + 8191);
    const int32_t xstep = slope < 0 ? -1 : 1;
    int32_t x = x0;
    for (int32_t y = y0;; y++) {
      plot(s, x, y, y & 1, colour);
      if (y == y1) break;
      const uint16_t next = uint16_t(acc + slope);
      if ((acc ^ next) & 0xC000) x += xstep;
      acc = next;
    }
    return;
  }
}

void raster_fill_rows(Surface* s, int y, int n, int index) {
  const int32_t y16 = w16(y), n16 = w16(n);
  fill_rows_clipped(s, y16, y16 + n16 - 1, uint8_t(index));
}

void raster_fill_split_rows(Surface* s, const int16_t* xs, int y0, int y1, int colour_l, int colour_r) {
  const int32_t first = w16(y0), last = w16(y1);
  const uint8_t cl = uint8_t(colour_l), cr = uint8_t(colour_r);
  for (int32_t y = first; y <= last; y++) {
    const int32_t t = xs[y - first];
    if (t < s->clip_x0) {
      fill_rows_clipped(s, y, y, cr);
    } else if (t >= s->clip_x1) {
      fill_rows_clipped(s, y, y, cl);
    } else {
      fill_run(s, s->row_fill_x, int64_t(t) - s->row_fill_x, y, cl);
      fill_run(s, t, int64_t(s->clip_x1) - t + 1, y, cr);
    }
  }
}

void raster_pixel(Surface* s, int x, int y, int colour_word) {
  update_key(s, (colour_word >> 8) & 0xFF);
  const int32_t x16 = w16(x), y16 = w16(y);
  // The single-pixel rule takes the other row's pattern.
  if (in_clip(s, x16, y16)) plot(s, x16, y16, (y16 & 1) ^ 1, uint8_t(colour_word));
}

void raster_fill_rect(Surface* s, int x, int y, int w, int h, int colour_word) {
  const int32_t x16 = w16(x), y16 = w16(y), w_ = w16(w), h_ = w16(h);
  if (h_ <= 0 || w_ <= 0) return;
  raster_set_colour_word(s, colour_word);
  // Rows past 32767 would wrap to negative rows, which are never drawn.
  const int32_t first = std::max(y16, int32_t(s->clip_y0));
  const int32_t last = std::min({y16 + h_ - 1, int32_t(s->clip_y1), int32_t(32767)});
  for (int32_t row = first; row <= last; row++) span(s, x16, x16 + w_ - 1, row);
}

void raster_rect(Surface* s, int x, int y, int w, int h, int colour_word) {
  const int32_t x0 = w16(x), y0 = w16(y);
  const int32_t x1 = w16(x0 + w16(w) - 1), y1 = w16(y0 + w16(h) - 1);
  raster_set_colour_word(s, colour_word);
  span(s, x0, x1, y0);
  raster_line(s, x1, y0, x1, y1, colour_word);
  raster_set_colour_word(s, colour_word);
  span(s, x0, x1, y1);
  raster_line(s, x0, y0, x0, y1, colour_word);
}

void raster_disc(Surface* s, int cx, int cy, int r, int colour_word) {
  const int32_t x = w16(cx), y = w16(cy), rad = w16(r);
  if (rad < 0) return;
  if (rad == 0) {
    raster_pixel(s, x, y, colour_word);
    return;
  }
  raster_set_colour_word(s, colour_word);
  if (rad == 1) {
    span(s, x, x, y - 1);
    span(s, x - 1, x + 1, y);
    span(s, x, x, y + 1);
    return;
  }
  const int32_t first = std::max(y - rad, int32_t(s->clip_y0));
  const int32_t last = std::min(y + rad, int32_t(s->clip_y1));
  if (first > last || x + rad < s->clip_x0 || x - rad > s->clip_x1) return;
  // Only rows 0..4095 of the range have table entries; rows above 0 are
  // outside every buffer, so nothing is lost by leaving them out.
  const int32_t lo = std::max(first, int32_t(0)), hi = std::min(last, int32_t(RASTER_ROW_TABLE - 1));
  for (int32_t row = lo; row <= hi; row++) g_disc_rows[row] = x;
  auto set = [&](int32_t row, int32_t value) {
    if (row >= lo && row <= hi) g_disc_rows[row] = value;
  };
  // Midpoint walk of one octant, mirrored into the half-width limits.
  int32_t wx = 0, wy = rad, d = 3 - 2 * rad;
  while (wx < wy) {
    set(y + wy, x - wx);
    set(y - wy, x - wx);
    set(y + wx, x - wy);
    set(y - wx, x - wy);
    if (d < 0) {
      d += 4 * wx + 5;
    } else {
      d += 4 * (wx - wy) + 10;
      wy--;
    }
    wx++;
  }
  if (wx == wy) {
    set(y + wx, x - wx);
    set(y - wx, x - wx);
  }
  for (int32_t row = lo; row <= hi; row++) {
    const int32_t t = g_disc_rows[row];
    span(s, t, 2 * x - t, row);
  }
}

namespace {

// ---- convex polygons

struct Walker {
  bool left;
  int dir;       // +1 or -1 through the vertex list
  int from, to;  // vertex indices
  int32_t x, err;
  int32_t target_y;
  int32_t step, alt_step, inc, alt_inc;
};

struct Poly {
  const Vertex* v;
  int n;
  int budget;
  int wrap(int i) const { return ((i % n) + n) % n; }
};

// Takes the walker's next target vertex, skipping those on `row`; false when
// the vertex budget has run out.
bool walker_next(Poly& p, Walker& w, int32_t row) {
  for (;;) {
    if (--p.budget < 0) return false;
    w.from = w.to;
    w.to = p.wrap(w.to + w.dir);
    if (p.v[w.to].y != row) return true;
  }
}

void walker_step(Walker& w) {
  if (w.err >= 0) {
    w.x += w.alt_step;
    w.err += w.alt_inc;
  } else {
    w.x += w.step;
    w.err += w.inc;
  }
}

// The edge from (w.x, row) to the target vertex: a quotient step and an error
// term on the remainder.
void walker_setup(Surface* s, const Poly& p, Walker& w, int32_t row) {
  w.target_y = p.v[w.to].y;
  int32_t dx = p.v[w.to].x - w.x, dy = w.target_y - row;
  for (int k = 0; k < 31 && std::abs(dy) >= 16383; k++) {
    dx >>= 1;
    dy >>= 1;
  }
  // A flat edge divides by dy + 1 (its run per row includes both ends), and
  // the error term counts in that divisor too, so the walker lands on the
  // target's x on its row.
  const bool x_major = std::abs(dx) >= std::abs(dy);
  if (x_major) dy += 1;
  int32_t step = dx, q = 0;
  if (dy == 0) {
    s->overflow = 1;
  } else {
    step = dx / dy;
    q = dx % dy;
    if (!fixed_fits16(step)) {
      s->overflow = 1;
      step = dx;
      q = 0;
    }
  }
  w.step = step;
  if (dx >= 0) {
    w.inc = 2 * q;
    w.alt_inc = 2 * q - 2 * dy;
    w.err = 2 * q - dy;
    w.alt_step = step + 1;
  } else {
    w.inc = -2 * q;
    w.alt_inc = -2 * q - 2 * dy;
    w.err = -dy - 1 - 2 * q;
    w.alt_step = step - 1;
  }
  // On the outward side of a flat edge the first row already reaches the far
  // end of the edge's run on that row.
  if (x_major && ((w.left && step < 0) || (!w.left && step > 0))) walker_step(w);
}

// Which way through the list the left walker leaves top vertex t: toward the
// neighbour whose edge heads further left.
int left_direction(const Poly& p, int t) {
  const Vertex& c = p.v[t];
  const Vertex& a = p.v[p.wrap(t + 1)];
  const Vertex& b = p.v[p.wrap(t - 1)];
  const int64_t cross = int64_t(a.x - c.x) * (b.y - c.y) - int64_t(b.x - c.x) * (a.y - c.y);
  if (cross != 0) return cross < 0 ? 1 : -1;
  return a.x < b.x ? 1 : -1;
}

// Brings a walker that starts above clip y0 down to that row.
bool walker_start_clipped(Surface* s, Poly& p, Walker& w, int32_t clip_y0) {
  // Edges that end above the row (or on it) are skipped.
  while (p.v[w.to].y <= clip_y0) {
    w.x = p.v[w.to].x;
    if (!walker_next(p, w, p.v[w.to].y)) return false;
  }
  if (p.v[w.from].y < clip_y0) {
    // Bisection of the crossing edge, at most 64 halvings.
    int32_t ax = p.v[w.from].x, ay = p.v[w.from].y, bx = p.v[w.to].x, by = p.v[w.to].y;
    int32_t mx = ax;
    for (int k = 0; k < 64; k++) {
      mx = (ax >> 1) + bx - (bx >> 1);
      const int32_t my = (ay >> 1) + by - (by >> 1);
      if (my == clip_y0) break;
      if (my < clip_y0) {
        ax = mx;
        ay = my;
      } else {
        bx = mx;
        by = my;
      }
    }
    w.x = mx;
  }
  walker_setup(s, p, w, clip_y0);
  return true;
}

}  // namespace

void raster_poly(Surface* s, const int32_t* v, int n, int colour_word) {
  raster_set_colour_word(s, colour_word);
  if (n < 1) return;
  Vertex local[64];
  std::unique_ptr<Vertex[]> heap;
  Vertex* pv = local;
  if (n > 64) {
    heap.reset(new (std::nothrow) Vertex[size_t(n)]);
    if (!heap) return;
    pv = heap.get();
  }
  for (int i = 0; i < n; i++) pv[i] = {w16(v[2 * i]), w16(v[2 * i + 1])};
  Poly p{pv, n, n};

  int32_t top = pv[0].y, bottom = pv[0].y;
  int lv = 0, rv = 0;
  for (int i = 1; i < n; i++) {
    top = std::min(top, pv[i].y);
    bottom = std::max(bottom, pv[i].y);
  }
  if (bottom <= s->clip_y0) return;
  int32_t min_x = 32767, max_x = -32768;
  lv = rv = -1;
  for (int i = 0; i < n; i++) {
    min_x = std::min(min_x, pv[i].x);
    max_x = std::max(max_x, pv[i].x);
    if (pv[i].y != top) continue;
    if (lv < 0 || pv[i].x < pv[lv].x) lv = i;
    if (rv < 0 || pv[i].x > pv[rv].x) rv = i;
  }
  if (top == bottom) {
    if (top <= s->clip_y1) span(s, min_x, max_x, top);
    return;
  }

  int dir_l;
  const bool next_on_top = pv[p.wrap(lv + 1)].y == top, prev_on_top = pv[p.wrap(lv - 1)].y == top;
  if (lv != rv && next_on_top != prev_on_top)
    dir_l = next_on_top ? -1 : 1;  // away from the other vertices of the top row
  else
    dir_l = left_direction(p, lv);
  Walker L{}, R{};
  L.left = true;
  L.dir = dir_l;
  L.to = lv;
  L.x = pv[lv].x;
  R.left = false;
  R.dir = -dir_l;
  R.to = rv;
  R.x = pv[rv].x;

  bool stop = false;
  const int32_t cy0 = s->clip_y0;
  for (Walker* w : {&L, &R}) {
    if (!walker_next(p, *w, top)) {
      stop = true;
    } else if (top < cy0) {
      if (!walker_start_clipped(s, p, *w, cy0)) stop = true;
    } else {
      walker_setup(s, p, *w, top);
    }
  }

  const int32_t first = std::max(top, cy0), last = std::min(bottom, int32_t(s->clip_y1));
  int32_t prev_l = -32768, prev_r = 32767;
  int rows = 0;
  for (int32_t row = first; row <= last && rows < 100000; row++, rows++) {
    if (row == last) {
      span(s, std::min(L.x, R.x), std::max(L.x, R.x), row);
      break;
    }
    // Each span reaches the previous row's, so thin slivers stay connected.
    if (R.x >= L.x) span(s, std::min(L.x, prev_r), std::max(R.x, prev_l), row);
    prev_l = L.x;
    prev_r = R.x;
    if (stop) break;
    walker_step(L);
    walker_step(R);
    const int32_t next_row = row + 1;
    if (next_row >= bottom) continue;
    for (Walker* w : {&L, &R}) {
      if (next_row != w->target_y) continue;
      if (walker_next(p, *w, next_row))
        walker_setup(s, p, *w, next_row);
      else
        stop = true;
    }
  }
}

namespace {

// ---- horizon

int32_t scale_q16(int32_t v, uint32_t factor) { return int32_t((int64_t(v) * factor) >> 16); }

// round(num / den) for den > 0, halves away from zero.
int64_t round_div(int64_t num, int64_t den) {
  return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

// Fills the horizon table from (a, b) toward (c, d) and mirrored through
// (a, b); returns the first and last rows covered.
void horizon_edges(Surface* s, int32_t a, int32_t b, int32_t c, int32_t d, int32_t* lo, int32_t* hi) {
  if (d < b) {
    c = 2 * a - c;
    d = 2 * b - d;
  }
  const int32_t n = d - b;
  const int64_t diff = int64_t(c) - a;
  int64_t step = 0;
  if (n == 1)
    step = diff * 256;
  else if (n > 1)
    step = round_div(diff * 256, n);
  if (!fixed_fits16(step) || s->overflow) step = diff >= 0 ? 0x7FFF : -0x7FFF;
  s->overflow = 0;
  *lo = b - n;
  *hi = d;
  const int32_t cy0 = std::max(int32_t(s->clip_y0), int32_t(0));
  const int32_t cy1 = std::min(int32_t(s->clip_y1), int32_t(RASTER_ROW_TABLE - 1));
  if (cy0 > cy1) return;
  auto put = [&](int32_t row, int64_t value) {
    if (row < cy0 || row > cy1) return;
    g_horizon_rows[row] = int16_t(std::clamp<int64_t>(value, -32768, 32767));
  };
  // Only the k whose rows b + k or b - k can lie in the table's rows.
  const int64_t k_lo = std::max<int64_t>(0, std::min<int64_t>(int64_t(cy0) - b, int64_t(b) - cy1));
  const int64_t k_hi = std::min<int64_t>(n, std::max<int64_t>(int64_t(cy1) - b, int64_t(b) - cy0));
  for (int64_t k = k_lo; k <= k_hi; k++) {
    const int64_t x = (int64_t(a) * 256 + 127 + k * step) >> 8;
    put(int32_t(b + k), x);
    put(int32_t(b - k), 2 * int64_t(a) - x);
  }
}

}  // namespace

void raster_horizon(Surface* s, const HorizonParams* hp) {
  const uint8_t A = hp->colour_a, B = hp->colour_b;
  const int32_t cy0 = s->clip_y0, cy1 = s->clip_y1;
  auto fill_view = [&](uint8_t colour) {
    if (s->row_fill_w < 2) return;
    fill_rows_range(s, cy0, std::min(cy0 + s->view_h - 1, cy1), colour);
  };
  auto off_screen = [&]() { fill_view(hp->pitch < 1440 ? A : B); };
  if (A == B) {
    fill_view(A);
    return;
  }
  const int32_t cx = s->centre_x, cy = s->centre_y;
  const int16_t turn = w16(-int64_t(hp->roll));
  int32_t hx, hy;
  if (hp->mode == 1) {
    const int32_t pitch = hp->pitch;
    bool flip = pitch >= 720 && pitch <= 1440;
    int32_t e = flip ? 1440 - pitch : pitch;
    if (e >= 1440 && e <= 2160) {
      e = 1440 - e;
      flip = !flip;
    } else if (e >= 2160) {
      e -= 2880;
    }
    const int64_t range = hp->pitch_range;
    if (e < -range || e > range) {
      off_screen();
      return;
    }
    const int64_t product = int64_t(e) * (hp->pixel_height / 2);
    int64_t h = range != 0 ? product / range : 0;
    if (!fixed_fits16(h)) {
      s->overflow = 1;
      h = w16(product);
    }
    int32_t px = cx, py = w16(flip ? cy - h : cy + h);
    angle_rotate_point(turn, cx, cy, &px, &py);
    hx = cx + scale_q16(px - cx, hp->inv_aspect);
    hy = py;
  } else {
    hx = hp->horizon_x;
    hy = hp->horizon_y;
  }
  if (std::abs(int64_t(hx)) > 15000 || std::abs(int64_t(hy)) > 15000) {
    off_screen();
    return;
  }
  const int32_t half = int32_t(std::max((int64_t(s->view_w) * hp->aspect) >> 16,
                                        (int64_t(s->view_h) * hp->inv_aspect) >> 16));
  int32_t lx = hx - half, ly = hy, rx = hx + half, ry = hy;
  angle_rotate_point(turn, hx, hy, &lx, &ly);
  angle_rotate_point(turn, hx, hy, &rx, &ry);
  lx = hx + scale_q16(lx - hx, hp->inv_aspect);
  rx = hx + scale_q16(rx - hx, hp->inv_aspect);
  int32_t lo, hi;
  horizon_edges(s, hx, hy, rx, ry, &lo, &hi);
  if (hi < cy0 || lo > cy1) {
    off_screen();
    return;
  }
  const int32_t top = std::max(lo, cy0), bottom = std::min(hi, cy1);
  const bool inverted = hp->pitch > 720 && hp->pitch < 2160;
  const bool swapped = rx < lx;
  const bool descending = ly < ry;
  const uint8_t above = inverted == swapped ? A : B;
  fill_rows_range(s, cy0, top - 1, above);
  fill_rows_range(s, bottom + 1, cy1, above == A ? B : A);
  if (top < bottom) {
    if (bottom > RASTER_ROW_TABLE - 1) return;
    const uint8_t left = inverted == descending ? A : B;
    // Rows above 0 have no table entries and lie outside every buffer.
    const int32_t from = std::max(top, int32_t(0));
    if (from <= bottom)
      raster_fill_split_rows(s, &g_horizon_rows[from], from, bottom, left, left == A ? B : A);
  } else {
    fill_rows_range(s, top, top, B);
  }
}

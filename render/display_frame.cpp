// The modern display's frames: the 3D snapshot and the HUD mask around each
// classic frame, the capture, the hi-res render at the presentation alpha,
// the composition of hi-res 3D and classic 2D, presentation, pacing at the
// display's refresh rate and screenshots.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/platform.h"
#include "core/screen.h"
#include "render/display.h"
#include "render/display_internal.h"
#include "render/grow.h"
#include "render/render.h"
#include "render/rhd.h"
#include "render/world.h"

namespace {

// Pixel count of one classic 320×200 frame, the size of both the snapshot and the mask.
constexpr int CLASSIC_PIXELS = SCREEN_W * SCREEN_H;

// The default until display_set_platform installs another.
const DisplayPlatform REAL_PLATFORM = {platform_ticks_ns, platform_refresh_rate,    platform_window_pixels,
                                       platform_headless, platform_delay_ms,        platform_present_indexed,
                                       platform_write_ppm_indexed};

// One instance, g. The renderer fills snapshot through render_snapshot_target; mask is filled by
// display_hud_mark. The vectors only grow, until display_frames_reset frees them.
struct Frames {
  const DisplayPlatform* platform = &REAL_PLATFORM;
  uint8_t snapshot[CLASSIC_PIXELS] = {};
  uint8_t mask[CLASSIC_PIXELS] = {};
  World* world = nullptr;
  int32_t vx = 0, vy = 0, vw = 0, vh = 0;  // the captured camera's viewport
  // The two capture times give the interpolation interval; last_present drives the pacing.
  uint64_t last_capture = 0, previous_capture = 0, last_present = 0;
  // Capped at 2: two captures are enough to trust both timestamps.
  int captures = 0;
  std::vector<uint8_t> hires, output, expanded;
  // The size of the buffers as last rendered; composition uses these, not the current settings.
  int res = 1, columns = 320;
  bool refused = false;  // the platform could not show frames this large
};
Frames g;

bool headless() { return g.platform->headless(); }
bool interpolating() { return display_settings()->interp && !headless(); }

// Fraction of the last capture interval elapsed since the latest capture, capped at 1: captures 20
// ms apart with the clock 5 ms past the latest give 0.25. Fewer than two captures, timestamps that
// do not increase, or no interpolation all give 1.
double presentation_alpha() {
  if (!interpolating() || g.captures < 2 || g.previous_capture >= g.last_capture) return 1.0;
  const uint64_t now = g.platform->ticks_ns();
  const double since = now > g.last_capture ? double(now - g.last_capture) : 0.0;
  return std::min(1.0, since / double(g.last_capture - g.previous_capture));
}

// Logical columns for the display's aspect.
int columns_for_aspect() {
  const DisplaySettings* s = display_settings();
  double ratio = 4.0 / 3.0;
  if (s->aspect_mode == 2) {
    int w = 0, h = 0;
    g.platform->window_pixels(&w, &h);
    ratio = w < 1 || h < 1 ? 16.0 / 9.0 : double(w) / double(h);
  } else if (s->aspect_mode == 1) {
    ratio = s->ratio;
  }
  const double half = std::clamp(ratio * 240 * 0.5, 0.0, double(RHD_MAX_COLUMNS));
  const int columns = 2 * int(std::lround(half));
  return std::clamp(columns, RHD_MIN_COLUMNS, RHD_MAX_COLUMNS);
}

// The side bars' colour: the commonest non-zero colour of the classic border
// columns outside the 3D rows vy..ve-1 (the lowest index of equals), else 0.
uint8_t side_bar_colour(const Screen* screen, int vy, int ve) {
  int counts[256] = {};
  for (int y = 0; y < SCREEN_H; y++) {
    if (y >= vy && y < ve) continue;
    for (int x = 0; x < 8; x++) {
      counts[screen->pixels[y][x]]++;
      counts[screen->pixels[y][SCREEN_W - 1 - x]]++;
    }
  }
  int best = 0, most = 0;
  for (int c = 1; c < 256; c++) {
    if (counts[c] > most) {
      best = c;
      most = counts[c];
    }
  }
  return uint8_t(best);
}

// Where the widened picture in a margin stops: at the bottom of the view, or
// where a cockpit panel's outline reaches that screen edge.
int edge_limit(const Screen* screen, int column, int vy, int ve) {
  const int lowest = std::max(ve - 32, vy);
  if (lowest >= ve) return ve;
  auto same = [&](int row) { return screen->pixels[row][column] == g.snapshot[row * SCREEN_W + column]; };
  if (same(ve - 1)) return ve;
  for (int r = ve - 2; r >= lowest; r--)
    if (same(r)) return r + 1;
  return lowest;
}

// Moves the picture left by dx×res columns and up by dy×res rows, filling the vacated pixels with
// 0. Rows are read from below the row being written, so going downward never reads a row already
// overwritten.
void shake(int width, int height, int dx, int dy) {
  const size_t w = size_t(width);
  const size_t shift = std::min(size_t(dx) * size_t(g.res), w);
  const int down = dy * g.res;
  for (int y = 0; y < height; y++) {
    uint8_t* row = g.output.data() + size_t(y) * w;
    const int from = y + down;
    if (from >= height) {
      std::memset(row, 0, w);
      continue;
    }
    std::memmove(row, g.output.data() + size_t(from) * w + shift, w - shift);
    std::memset(row + (w - shift), 0, shift);
  }
}

}  // namespace

// Swapping with empty vectors releases their memory; clear() would keep the capacity. Nulling the
// target stops the renderer writing into the snapshot.
void display_frames_reset() {
  g.world = nullptr;
  g.vx = g.vy = g.vw = g.vh = 0;
  g.last_capture = g.previous_capture = g.last_present = 0;
  g.captures = 0;
  g.refused = false;
  std::vector<uint8_t>().swap(g.hires);
  std::vector<uint8_t>().swap(g.output);
  std::vector<uint8_t>().swap(g.expanded);
  g.res = 1;
  g.columns = SCREEN_W;
  render_snapshot_target = nullptr;
}

void display_set_platform(const DisplayPlatform* platform) { g.platform = platform ? platform : &REAL_PLATFORM; }

// The pointers are null until the first successful display_render.
DisplayBuffers display_buffers() {
  return {g.snapshot, g.mask, g.hires.empty() ? nullptr : g.hires.data(),
          g.output.empty() ? nullptr : g.output.data(), g.res, g.columns};
}

// The mask is cleared every frame, active or not.
void display_frame_begin() {
  if (display_active()) render_snapshot_target = g.snapshot;
  std::memset(g.mask, 0, sizeof g.mask);
}

// The unsigned casts reject negatives and values that are too large in a single comparison.
void display_hud_mark(int x, int y) {
  if (unsigned(x) < unsigned(SCREEN_W) && unsigned(y) < unsigned(SCREEN_H)) g.mask[y * SCREEN_W + x] = 1;
}

// The target is dropped first so the HUD drawn later cannot reach the snapshot. With interpolation
// the render waits for presentation; otherwise it renders now at alpha 1, and ready records
// whether that succeeded.
void display_capture(World* world, const Camera* camera, uint32_t tick) {
  render_snapshot_target = nullptr;
  if (!display_active()) {
    display_flags.ready = 0;
    return;
  }
  rhd_capture(world, camera, tick);
  g.world = world;
  g.vx = camera->view_x;
  g.vy = camera->view_y;
  g.vw = camera->view_w;
  g.vh = camera->view_h;
  g.previous_capture = g.last_capture;
  g.last_capture = g.platform->ticks_ns();
  g.captures = std::min(g.captures + 1, 2);
  display_flags.ready = interpolating() ? 1 : display_render(1.0);
}

// g.res and g.columns change only after every buffer has grown, so a failure leaves composition
// consistent with the old buffers. hires holds res×columns by res×200 pixels; expanded holds one
// hi-res row of filler.
bool display_render(double alpha) {
  if (!g.world) return false;
  const int columns = columns_for_aspect();
  const int res = std::clamp(display_settings()->res, 1, RHD_MAX_RES);
  const size_t size = size_t(res) * size_t(res) * size_t(columns) * SCREEN_H;
  if (!render_grow(g.hires, size) || !render_grow(g.output, size) ||
      !render_grow(g.expanded, size_t(res) * size_t(columns)))
    return false;
  g.res = res;
  g.columns = columns;
  std::memset(g.hires.data(), 0, size);
  const RhdTarget target{g.hires.data(), res, columns, display_settings()->view_dist};
  return rhd_render(&target, g.world, alpha) >= 0;
}

// margin is the widened columns on each side: 426 columns give 53.
int display_compose(const Screen* screen, int dx, int dy) {
  const int res = g.res, columns = g.columns, margin = (columns - SCREEN_W) / 2;
  const int width = res * columns, height = res * SCREEN_H;
  // The viewport kept inside the screen.
  const int vy = std::clamp(g.vy, 0, SCREEN_H);
  // The sums are formed in 64 bits so extreme viewport values cannot overflow.
  const int ve = int(std::clamp<int64_t>(int64_t(g.vy) + g.vh, vy, SCREEN_H));
  const int vx = std::clamp(g.vx, 0, SCREEN_W);
  const int vxe = int(std::clamp<int64_t>(int64_t(g.vx) + g.vw, vx, SCREEN_W));
  const uint8_t bar = side_bar_colour(screen, vy, ve);
  const bool full = g.vx == 0 && g.vw == SCREEN_W;
  int left = ve, right = ve;
  if (full && ve < SCREEN_H) {
    left = edge_limit(screen, 0, vy, ve);
    right = edge_limit(screen, SCREEN_W - 1, vy, ve);
  }

  uint8_t* expanded = g.expanded.data();
  for (int y = 0; y < SCREEN_H; y++) {
    const bool view_row = y >= vy && y < ve;
    const uint8_t* classic = screen->pixels[y];
    const uint8_t* snap = g.snapshot + y * SCREEN_W;
    const uint8_t* mask = g.mask + y * SCREEN_W;
    // Per logical column: hi-res, or the colour it is filled with.
    bool hi[RHD_MAX_COLUMNS];
    for (int k = 0; k < columns; k++) {
      const int v = k - margin;
      uint8_t colour;
      if (v < 0 || v >= SCREEN_W) {
        // A margin column shows 3D only for a full-width view, on view rows above that side's edge
        // limit; otherwise it gets the bar colour.
        hi[k] = full && view_row && y < (v < 0 ? left : right);
        colour = bar;
      } else {
        // An inner column shows hi-res 3D only inside the viewport, where the classic pixel still
        // equals the snapshot and is not marked as HUD.
        hi[k] = view_row && v >= vx && v < vxe && classic[v] == snap[v] && mask[v] == 0;
        colour = classic[v];
      }
      // Only filler columns are written to expanded; the bytes for hi-res columns are stale but
      // never copied.
      if (!hi[k]) std::memset(expanded + size_t(k) * size_t(res), colour, size_t(res));
    }
    for (int sub = 0; sub < res; sub++) {
      const size_t row = size_t(y * res + sub) * size_t(width);
      uint8_t* out = g.output.data() + row;
      const uint8_t* src = g.hires.data() + row;
      // Each run of equal kinds is copied with one memcpy per sub-row.
      for (int k = 0; k < columns;) {
        int e = k + 1;
        while (e < columns && hi[e] == hi[k]) e++;
        const size_t at = size_t(k) * size_t(res), n = size_t(e - k) * size_t(res);
        std::memcpy(out + at, hi[k] ? src + at : expanded + at, n);
        k = e;
      }
    }
  }
  if (dx > 0 || dy > 0) shake(width, height, std::max(dx, 0), std::max(dy, 0));
  return width;
}

// refused stays set until display_frames_reset, so after one failure the classic display presents
// every later frame.
bool display_present(const Screen* screen, int dx, int dy) {
  if (!display_active() || !display_flags.ready || !g.world || g.refused) return false;
  if (interpolating() && !display_render(presentation_alpha())) return false;
  const int width = display_compose(screen, dx, dy);
  if (!g.platform->present_indexed(g.output.data(), width, g.res * SCREEN_H, &screen->palette.rgb[0][0])) {
    // Every later frame would fail alike: one word, then the classic frames.
    std::fprintf(stderr, "display: cannot show %dx%d frames here; the classic display takes over\n", width,
                 g.res * SCREEN_H);
    g.refused = true;
    return false;
  }
  // Only a successful present restarts the pacing period.
  g.last_present = g.platform->ticks_ns();
  return true;
}

// A given --interp-alpha renders that fixed alpha, so the shot does not depend on timing.
bool display_screenshot(const Screen* screen, int dx, int dy, const char* path, int* error) {
  if (error) *error = 0;
  if (!display_active() || !display_flags.ready || !g.world) return false;
  const double fixed = display_options()->interp_alpha;
  if (fixed >= 0) {
    if (!display_render(fixed)) return false;
  } else if (interpolating() && !display_render(presentation_alpha())) {
    return false;
  }
  const int width = display_compose(screen, dx, dy);
  errno = 0;
  const bool written =
      g.platform->write_ppm_indexed(g.output.data(), width, g.res * SCREEN_H, &screen->palette.rgb[0][0], path) == 0;
  // errno is read straight after the write, before the re-render below can change it; EIO stands
  // in when the writer set none.
  const int why = errno ? errno : EIO;
  // The next present shows the current pose again.
  if (fixed >= 0) display_render(1.0);
  if (!written && error) *error = why;
  return written;
}

// The period is 10^9 / rate ns, which is 16,666,666 ns at the 60 Hz fallback. Between presents it
// sleeps 1 ms and still returns true, so the caller does not wait itself. The time argument is
// ignored in favour of the platform clock.
bool display_pace(const Screen* screen, int dx, int dy, int64_t) {
  if (!display_active() || !display_settings()->interp || !display_flags.ready || headless() || g.refused) return false;
  int rate = g.platform->refresh_rate();
  if (rate <= 0) rate = 60;
  const uint64_t period = 1000000000ull / uint64_t(rate);
  if (g.platform->ticks_ns() - g.last_present >= period) {
    display_present(screen, dx, dy);
  } else {
    g.platform->delay_ms(1);
  }
  return true;
}

// Drops the render state so the next frame does not glide across a camera cut.
void display_reset_interp() { rhd_reset(); }

void display_clear_ready() { display_flags.ready = 0; }

#include "flight/cockpit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/archive.h"
#include "core/screen.h"
#include "flight/cockpit_internal.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "render/display.h"

CockpitState g_cockpit;

namespace {

constexpr int FRAME_BYTES = SCREEN_W * SCREEN_H;
constexpr int MASK_NAME_MAX = 63;

CockpitState& S = g_cockpit;

// The name at a DS offset, at most MASK_NAME_MAX characters.
std::string ds_name(uint16_t ds) {
  char name[MASK_NAME_MAX + 1];
  exe_text(int64_t(EXE_DS_BASE) + ds, MASK_NAME_MAX, name);
  return name;
}

// The part (ox, oy, w, h) of the full_w x full_h mask of a .msk file.
std::vector<uint8_t> mask_part(const char* name, int64_t full_w, int ox, int oy, int w, int h) {
  std::vector<uint8_t> mask(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
  const std::optional<Bytes> file = archive_load(name);
  if (!file) {
    std::fprintf(stderr, "cockpit: cannot load %s\n", name);
    return mask;
  }
  const int64_t stride = (full_w + 7) / 8;
  for (int r = 0; r < h; r++) {
    for (int k = 0; k < w; k++) {
      const int64_t col = int64_t(k) + ox;
      const uint64_t at = uint64_t((int64_t(r) + oy) * stride + col / 8);
      if (at < file->size() && (((*file)[size_t(at)] >> (7 - col % 8)) & 1)) mask[size_t(r) * size_t(w) + size_t(k)] = 255;
    }
  }
  return mask;
}

// The whole backdrop picture into the screen, from its top-left corner.
void paint_backdrop() {
  const Picture& p = S.backdrop;
  const int rows = std::min(p.height, SCREEN_H), cols = std::min(p.width, SCREEN_W);
  for (int r = 0; r < rows; r++)
    std::memcpy(S.screen + r * SCREEN_W, p.pixels.data() + size_t(r) * size_t(p.width), size_t(cols));
}

// Panel records as the image has them, clipped to the frame.
void load_panels() {
  for (int k = COCKPIT_PANELS - 1; k >= 0; k--) {
    CockpitPanel& p = S.panels[k];
    const uint32_t at = COCKPIT_PANEL_TABLE + uint32_t(k) * COCKPIT_PANEL_RECORD;
    const int64_t x = int16_t(exe_ds_word(at)), y = int16_t(exe_ds_word(at + 2));
    const int64_t w = exe_ds_word(at + 4), h = exe_ds_word(at + 6);
    p.flags = exe_ds_byte(at + 20);
    p.mask_name = exe_ds_word(at + 21);
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(x + w, SCREEN_W), y1 = std::min<int64_t>(y + h, SCREEN_H);
    p.mask.clear();
    if (x1 <= x0 || y1 <= y0) {
      p.x = p.y = p.w = p.h = 0;
      p.save.clear();
      continue;
    }
    p.x = int16_t(x0), p.y = int16_t(y0), p.w = int16_t(x1 - x0), p.h = int16_t(y1 - y0);
    cockpit_save_rect(&p.save, S.screen, p.x, p.y, p.w, p.h);
    if (p.flags & COCKPIT_PANEL_FLAG_MASK)
      p.mask = mask_part(ds_name(p.mask_name).c_str(), w, int(x0 - x), int(y0 - y), p.w, p.h);
  }
}

// The panels' saves back into a frame; the pixels they cover are marked for
// the modern display's compositor when it is on (the mask serves nothing else).
void restore_into(uint8_t* frame, bool mark) {
  mark = mark && display_active();
  for (int k = COCKPIT_PANELS - 1; k >= 0; k--) {
    const CockpitPanel& p = S.panels[k];
    if (p.w <= 0 || p.h <= 0) continue;
    const std::vector<uint8_t>* mask = p.mask.empty() ? nullptr : &p.mask;
    if (mark)
      for (int r = 0; r < p.h; r++)
        for (int c = 0; c < p.w; c++)
          if (!mask || (*mask)[size_t(r) * size_t(p.w) + size_t(c)]) display_hud_mark(p.x + c, p.y + r);
    cockpit_put_rect(frame, p.save, mask, p.x, p.y, p.w, p.h);
  }
}

void bind(GameContext* ctx) {
  S.ctx = ctx;
  S.screen = &ctx->screen->pixels[0][0];
  S.screen_surface.pixels = S.screen;
  S.off_surface.pixels = S.off.data();
}

}  // namespace

Surface* cockpit_surface() { return S.to_screen ? &S.screen_surface : &S.off_surface; }
uint8_t* cockpit_target() { return S.to_screen ? S.screen : S.off.data(); }

void cockpit_set_clip(int x, int y, int w, int h) {
  S.clip[0] = int16_t(x), S.clip[1] = int16_t(y), S.clip[2] = int16_t(w), S.clip[3] = int16_t(h);
  raster_set_view(&S.screen_surface, x, y, w, h);
  raster_set_view(&S.off_surface, x, y, w, h);
}
void cockpit_reset_clip() { cockpit_set_clip(0, 0, SCREEN_W, SCREEN_H); }

int64_t cockpit_clock() { return S.ctx ? int64_t(S.ctx->ticks) : 0; }

void cockpit_copy_rect(uint8_t* dst, const uint8_t* src, int x, int y, int w, int h) {
  const int x0 = std::max(x, 0), x1 = std::min(x + w, SCREEN_W);
  if (x1 <= x0) return;
  for (int r = std::max(y, 0); r < std::min(y + h, SCREEN_H); r++)
    std::memcpy(dst + r * SCREEN_W + x0, src + r * SCREEN_W + x0, size_t(x1 - x0));
}

void cockpit_save_rect(std::vector<uint8_t>* save, const uint8_t* frame, int x, int y, int w, int h) {
  save->resize(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
  for (int r = 0; r < h; r++) {
    if (y + r < 0 || y + r >= SCREEN_H) continue;
    for (int c = 0; c < w; c++)
      if (x + c >= 0 && x + c < SCREEN_W) (*save)[size_t(r) * size_t(w) + size_t(c)] = frame[(y + r) * SCREEN_W + x + c];
  }
}

void cockpit_put_rect(uint8_t* frame, const std::vector<uint8_t>& save, const std::vector<uint8_t>* mask, int x,
                      int y, int w, int h) {
  if (save.size() < size_t(std::max(w, 0)) * size_t(std::max(h, 0))) return;
  for (int r = 0; r < h; r++) {
    if (y + r < 0 || y + r >= SCREEN_H) continue;
    const size_t row = size_t(r) * size_t(w);
    for (int c = 0; c < w; c++) {
      if (x + c < 0 || x + c >= SCREEN_W) continue;
      if (mask && (mask->size() <= row + size_t(c) || !(*mask)[row + size_t(c)])) continue;
      frame[(y + r) * SCREEN_W + x + c] = save[row + size_t(c)];
    }
  }
}

void cockpit_sprite(int sx, int sy, int w, int h, int dx, int dy) {
  const Picture& p = S.misc;
  Surface* s = cockpit_surface();
  uint8_t* frame = cockpit_target();
  for (int r = 0; r < h; r++) {
    const int py = sy + r, y = dy + r;
    if (py < 0 || py >= p.height || y < s->clip_y0 || y > s->clip_y1 || y < 0 || y >= SCREEN_H) continue;
    for (int c = 0; c < w; c++) {
      const int px = sx + c, x = dx + c;
      if (px < 0 || px >= p.width || x < s->clip_x0 || x > s->clip_x1 || x < 0 || x >= SCREEN_W) continue;
      const uint8_t v = p.pixels[size_t(py) * size_t(p.width) + size_t(px)];
      if (v) frame[y * SCREEN_W + x] = v;
    }
  }
}

void cockpit_fill(int x, int y, int w, int h, int colour) {
  raster_fill_rect(cockpit_surface(), x, y, w, h, RASTER_SOLID | (colour & 0xFF));
}

std::vector<uint8_t> cockpit_load_mask(const char* name, int w, int h) {
  return mask_part(name ? name : "", w, 0, 0, w, h);
}

bool cockpit_load(GameContext* ctx) {
  // 1. The context, both surfaces on the whole frame, drawing to the screen.
  S.off.assign(FRAME_BYTES, 0);
  raster_init(&S.screen_surface, &ctx->screen->pixels[0][0], SCREEN_W, SCREEN_W, SCREEN_H);
  raster_init(&S.off_surface, S.off.data(), SCREEN_W, SCREEN_W, SCREEN_H);
  bind(ctx);
  S.to_screen = 1;
  cockpit_reset_clip();
  // 2. The backdrop, once per run.
  if (!S.backdrop_loaded) {
    if (!pic_load_named("cp_frg", &S.backdrop)) return false;
    S.backdrop_loaded = 1;
  }
  paint_backdrop();
  // 3. Panels; 4. the sprite sheet, once per run.
  load_panels();
  if (!S.misc_loaded) {
    if (!pic_load_named("misc", &S.misc)) return false;
    S.misc_loaded = 1;
  }
  // 5. Instruments and contacts; 6. lamps and gauges.
  cockpit_instruments_init();
  cockpit_gauges_init();
  // 7.
  if (std::getenv("CKDEBUG")) {
    std::fprintf(stderr, "cockpit: hardpoints");
    for (int k = 0; k < HARDPOINTS; k++) std::fprintf(stderr, " %d", career.pilot.loadout[k]);
    std::fprintf(stderr, ", station %d\n", weapon_stations.selected);
  }
  S.loaded = 1;
  return true;
}

void cockpit_free() {
  if (!S.loaded) return;
  for (CockpitInstrument& i : S.instruments) {
    i.background = {};
    i.mask = {};
  }
  for (CockpitGauge& g : S.gauges) g.background = {};
  for (CockpitPanel& p : S.panels) {
    p.save = {};
    p.mask = {};
  }
  S.loaded = 0;
}

void cockpit_invalidate(GameContext* ctx) {
  if (!S.loaded) return;
  bind(ctx);
  cockpit_gauges_invalidate();
  cockpit_instruments_invalidate();
}

void cockpit_begin_frame(GameContext* ctx) {
  if (!S.loaded) return;
  bind(ctx);
  S.to_screen = 1;
  if (ctx->cockpit_was_shown) return;
  // Shown again: the backdrop repainted, everything redrawn, the panels
  // that follow the picture taken from it.
  paint_backdrop();
  cockpit_invalidate(ctx);
  S.capture = 1;
  cockpit_capture_panels();
  S.capture = 0;
}

void cockpit_capture_panels() {
  cockpit_reset_clip();
  const uint8_t* source = S.capture && S.to_screen ? S.screen : S.off.data();
  for (int k = COCKPIT_PANELS - 1; k >= 0; k--) {
    CockpitPanel& p = S.panels[k];
    if ((p.flags & COCKPIT_PANEL_FLAG_CAPTURE) && p.w > 0 && p.h > 0)
      cockpit_save_rect(&p.save, source, p.x, p.y, p.w, p.h);
  }
}

void cockpit_restore_panels() {
  cockpit_reset_clip();
  restore_into(cockpit_target(), true);
}

void cockpit_draw(GameContext* ctx) {
  if (!S.loaded) return;
  bind(ctx);
  // 1. The first frame of showing: the panels over the fresh backdrop, and
  // the whole picture becomes the off-screen copy.
  if (!ctx->cockpit_was_shown) {
    S.to_screen = 1;
    cockpit_restore_panels();
    std::memcpy(S.off.data(), S.screen, FRAME_BYTES);
  }
  // 2. The instruments draw on the screen and copy themselves across.
  S.to_screen = 1;
  cockpit_instruments_draw();
  // 3. Gauges, lamps and indicators into the off-screen copy.
  S.to_screen = 0;
  cockpit_gauges_frame();
  // 4. Panels that follow what is drawn under them, then every panel back.
  // Panels reach into the 3D view, whose rectangle the next step copies from
  // the screen: they go back into the screen as well as into the copy.
  cockpit_capture_panels();
  restore_into(S.off.data(), false);
  S.to_screen = 1;
  cockpit_restore_panels();
  // 5. The frame's 3D view into the copy, and the copy onto the screen.
  const int16_t* v = ctx->view_rect;
  cockpit_copy_rect(S.off.data(), S.screen, v[0], v[1], v[2], v[3]);
  std::memcpy(S.screen, S.off.data(), FRAME_BYTES);
}

CockpitState* cockpit_state() { return &g_cockpit; }

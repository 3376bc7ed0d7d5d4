/*
 * Draws the head-up display straight into the flight's screen pixels, clipped to the 3D view
 * rectangle. All state lives in one file-wide HudState. hud_init sets the colours, clears damage,
 * holes and message, and loads the bullet-hole picture and mask once; hud_free releases them and
 * drops the context pointer. Each frame hud_draw prepares the surface and layout again and draws
 * the bullet holes. Then, unless the HUD is out, it draws the message, the stick box and the
 * indicators in a fixed order. Between frames, other callers add messages, holes, damage and
 * colour changes, and hud_sight_draw draws the gun sight on its own.
 */
#include "flight/hud.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/archive.h"
#include "core/fixed.h"
#include "core/font.h"
#include "core/rng.h"
#include "core/screen.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/render.h"
#include "sim/fm.h"
#include "sim/fmmath.h"

namespace {

constexpr int CELL = 4;  // text advance
constexpr int GLYPH_ROWS = 6;
constexpr int BULLET_H = 37, BULLET_HALF = 48;  // a hole picture is twice BULLET_HALF wide
// One mask row is 96 bits, covering both 48-column halves of the picture.
constexpr int BULLET_MASK_ROW = 12;       // bytes
constexpr size_t BULLET_MASK_MIN = 456;   // shorter files are not kept
constexpr int MESSAGE_Y = 21;
constexpr int CLASS_NAME_MAX = 31, WEAPON_NAME_MAX = 23;
constexpr int WEAPON_NAME_ENTRIES = 16384;  // the whole data segment
constexpr uint16_t CLASS_NAME = 4;          // ObjectClass word: DS offset of its name

// L0..L11 of the two layouts.
constexpr int16_t LAYOUT_FULL[HUD_LAYOUT_SIZE] = {4, 1, 316, 1, 4, 198, 316, 198, 1, 198, 4, 316};
// Only L4..L7 and L9 differ: with the cockpit shown, the lower items sit at y 100 instead of 198,
// and the weapon line starts at x 16 instead of 4.
constexpr int16_t LAYOUT_COCKPIT[HUD_LAYOUT_SIZE] = {4, 1, 316, 1, 16, 100, 304, 100, 1, 100, 4, 316};
// Indexed by time of day clamped to 0..4: only 0 gets palette index 4, the rest 14.
constexpr int16_t TOD_COLOUR[5] = {4, 14, 14, 14, 14};

HudState g{};
// Set by hud_init and hud_draw, cleared by hud_free; while it is null, context() falls back to
// game_context, so hud_message and hud_text still have a context.
GameContext* g_ctx = nullptr;

GameContext* context() { return g_ctx ? g_ctx : &game_context; }
// Null when the context has no screen; every direct pixel writer checks for this.
uint8_t* screen_pixels() {
  GameContext* ctx = context();
  return ctx->screen ? &ctx->screen->pixels[0][0] : nullptr;
}
int cx() { return g.surface.centre_x; }
int cy() { return g.surface.centre_y; }
int L(int k) { return g.layout[k]; }
int line() { return g.line_colour; }

// The surface on the flight's screen, clipped to the 3D view.
void prepare(GameContext* ctx) {
  uint8_t* pixels = ctx->screen ? &ctx->screen->pixels[0][0] : nullptr;
  // The surface is initialised once; its pixel pointer, clip and layout are refreshed on every
  // call so they follow the current screen, view rectangle and cockpit state.
  if (!g.surface_made) {
    raster_init(&g.surface, pixels, SCREEN_W, SCREEN_W, SCREEN_H);
    g.surface_made = 1;
  }
  g.surface.pixels = pixels;
  raster_set_view(&g.surface, ctx->view_rect[0], ctx->view_rect[1], ctx->view_rect[2], ctx->view_rect[3]);
  g.layout = ctx->cockpit_shown ? LAYOUT_COCKPIT : LAYOUT_FULL;
}

void hspan(int x0, int x1, int y) { raster_hspan_cw(&g.surface, x0, x1, y, line()); }
void vline(int x, int y0, int y1) { raster_vline(&g.surface, x, y0, y1, line()); }

void load_bullet() {
  // Loads once until hud_free clears the flag. A missing or short mask stays empty, and a failed
  // picture is freed, so draw_holes then draws nothing.
  if (g.bullet_loaded) return;
  g.bullet_loaded = 1;
  const std::optional<Bytes> mask = archive_load("bulletm.msk");
  if (mask && mask->size() >= BULLET_MASK_MIN) g.bullet_mask = *mask;
  if (pic_load("bullet.pic", &g.bullet) != 0) pic_free(&g.bullet);
}

bool mask_bit(int row, int col) {
  // Bits run most significant first: row 2, column 13 is byte 2*12+1 = 25 shifted right by 7-5 =
  // 2. Bytes past the mask's end read as clear.
  const size_t at = size_t(row) * BULLET_MASK_ROW + size_t(col) / 8;
  return at < g.bullet_mask.size() && ((g.bullet_mask[at] >> (7 - col % 8)) & 1);
}

// Picture columns from..from+47 with the top-left at x, y, where the mask is set.
void bullet_half(int from, int x, int y) {
  uint8_t* frame = screen_pixels();
  const Picture& p = g.bullet;
  // Rows stop at the picture's height if it is under 37; pixels off the screen or past the
  // picture's width are skipped one by one.
  const int rows = std::min(BULLET_H, p.height);
  for (int r = 0; r < rows; r++) {
    const int sy = y + r;
    if (sy < 0 || sy >= SCREEN_H) continue;
    for (int k = 0; k < BULLET_HALF; k++) {
      const int col = from + k, sx = x + k;
      if (sx < 0 || sx >= SCREEN_W || col >= p.width || !mask_bit(r, col)) continue;
      frame[sy * SCREEN_W + sx] = p.pixels[size_t(r) * size_t(p.width) + size_t(col)];
    }
  }
}

void draw_holes(const GameContext* ctx) {
  if (ctx->forward_view != 1 || g.bullet_holes <= 0) return;
  if (g.bullet_mask.empty() || g.bullet.pixels.empty() || !screen_pixels()) return;
  // Newest hole first; each entry draws picture columns 0..47 at the left point and, if the right
  // x is nonzero, columns 48..95 at the right point.
  for (int k = std::min(g.bullet_holes, HUD_HOLES) - 1; k >= 0; k--) {
    bullet_half(0, g.left_holes[k].x, g.left_holes[k].y);
    if (g.right_holes[k].x != 0) bullet_half(BULLET_HALF, g.right_holes[k].x, g.right_holes[k].y);
  }
}

void draw_mark(const GameContext* ctx) {
  const int z = ctx->zoom - 7;
  // The lower bar sits w px under the mark: zoom 7 gives 14, zoom 8 gives 24, and zooms outside
  // 7..22 give 4.
  const int w = z >= 0 && z <= 15 ? (10 << z) + 4 : 4;
  // Placed only when flagged (init, hud_redraw, a view change): at the screen centre, or at the
  // look direction projected to the screen, wrapped to 16 bits.
  if (g.mark_refresh) {
    int32_t x = cx(), y = cy();
    if (ctx->look_heading != 0 || ctx->look_pitch != 0) render_dir_to_screen(ctx->look_heading, ctx->look_pitch, &x, &y);
    g.mark_x = fixed_wrap16(x);
    g.mark_y = fixed_wrap16(y);
    g.mark_refresh = 0;
  }
  const int mx = g.mark_x, my = g.mark_y;
  hspan(mx - 8, mx - 4, my);
  hspan(mx + 4, mx + 8, my);
  raster_line(&g.surface, mx - 4, my, mx, my + 4, line());
  raster_line(&g.surface, mx + 4, my, mx, my + 4, line());
  hspan(mx - 6, mx - 3, my + w);
  hspan(mx + 3, mx + 6, my + w);
  vline(mx, my + w - 5, my + w - 3);
  vline(mx, my + w + 5, my + w + 3);
}

void draw_g(const GameContext* ctx) {
  // The 25600 adds one whole unit of 256 before the split: fm_g 64 gives v 32000, integer
  // (32000/100)>>8 = 1, fraction (32000>>8)%100 = 25, so "G:1.25".
  const int32_t v = fixed_wrap32(int64_t(fm_g(&ctx->fm)) * 100 + 25600);
  char text[32];
  std::snprintf(text, sizeof text, "G:%d.%d", (v / 100) >> 8, std::abs(int(int16_t(v >> 8))) % 100);
  hud_text(text, L(0) + 48, L(1));
}

// The player's altitude in feet with the type descriptor's correction.
int altitude_feet(const GameContext* ctx) {
  // fm.y's bits above the low byte are read as unsigned 16 bits and capped at 30000 before the
  // descriptor word is added; a sum of 0 or less shows 0.
  const uint16_t raw = uint16_t(ctx->fm.y >> 8);
  const uint32_t word = ctx->player ? uint32_t(ctx->player->desc) + HUD_DESC_ALTITUDE : HUD_NO_PLAYER_ALTITUDE;
  const int a = std::min<int>(30000, raw) + exe_ds_word(word);
  return a > 0 ? a : 0;
}

void draw_altitude(const GameContext* ctx) {
  const int a = altitude_feet(ctx);
  int top, bottom;
  // The tape value is feet times 0.3048: 10000 ft reads 3048. Labels use all digits, with no x
  // offset.
  hud_tape(L(0) + 48, int((int64_t(a & 0xFFFF) * 3048) / 10000), 0, -1, &top, &bottom);
  hspan(L(0) + 21, L(0) + 23, cy());
  vline(L(0) + 24, top, bottom);
}

void draw_speed(const GameContext* ctx) {
  const int32_t out = ctx->fm.speed_out;
  // With bit 23 set the speed reads 0; otherwise the 15 bits above the low byte are scaled by
  // 3600/3281, so 1000 shows 1097.
  const int s = (out & 0x800000) ? 0 : ((out >> 8) & 0x7FFF) * 3600 / 3281;
  int top, bottom;
  hud_tape(L(11) + 1, s, -20, 4, &top, &bottom);
  hspan(L(11) - 20, L(11) - 18, cy());
  vline(L(11) - 21, top, bottom);
}

void draw_climb(const GameContext* ctx) {
  const int q = int16_t(fm_climb(&ctx->fm) >> 8);
  int u = q * 3048 / 10000;
  // A quarter pixel per scaled unit, rounded toward zero both ways: q 100 gives u 30 and a 7 px
  // rise, q -100 a 7 px drop; capped at 25 px each way, the scale's half height.
  u = q < -3 ? std::max(-((-u) >> 2), -25) : u >> 2;
  u = std::min(u, 25);
  hud_text("<", 16, cy() - u - 2);
  vline(15, cy() - 25, cy() + 25);
  for (int y = cy() - 25; y <= cy() + 25; y += 5) hspan(12, 14, y);
  hspan(12, 16, cy());
}

void draw_thrust(const GameContext* ctx) {
  // Half the thrust value lifts the caret from cy + 23: 0 sits near the scale's foot, 50 at cy -
  // 27.
  const int h = int16_t(fm_thrust(&ctx->fm) >> 8) / 2;
  hud_text(">", 300, cy() - h + 23);
  vline(305, cy() - 25, cy() + 25);
  for (int y = cy() - 25; y <= cy() + 25; y += 5) hspan(306, 308, y);
}

void draw_heading(const GameContext* ctx) {
  const int y0 = L(8);
  const int H = 360 - (fm_heading(&ctx->fm) >> 3);
  // r is H's distance above the multiple of 5 below it, kept in 0..4 even for negative H.
  const int r = ((H % 5) + 5) % 5;
  // The first tick steps back 10 px and 5 degrees at a time while a step
  // counter one step ahead of it, from 171 - 2r, stays above 140: the tape
  // starts at x 121 .. 129.
  int x = 161 - 2 * r, K = H - r;
  for (int step = 171 - 2 * r; step > 140; step -= 10) {
    x -= 10;
    K = K < 5 ? K + 355 : K - 5;
  }
  // Ticks go right every 10 px and 5 units, wrapping 355 to 0, until one lands at x 192 or beyond.
  // Multiples of 10 get a longer tick and a label, multiples of 90 a letter from "nesw" instead of
  // digits.
  for (;;) {
    const bool ten = K % 10 == 0;
    vline(x, y0 + (ten ? 12 : 13), y0 + 14);
    if (ten) {
      if (K % 90 == 0 && K >= 0 && K < 360) {
        const Font* f = &font_cyr4x6;
        if (uint8_t* frame = screen_pixels(); frame && f->height > 0)
          font_draw_glyph(f, frame, x - 3, y0 + 6, "nesw"[K / 90], CELL, GLYPH_ROWS, uint8_t(g.text_colour));
      } else {
        char label[16];
        std::snprintf(label, sizeof label, "%02d", K / 10);
        hud_text(label, x - 3, y0 + 6);
      }
    }
    if (x >= 192) break;
    x += 10;
    K = K >= 355 ? K - 355 : K + 5;
  }
}

void draw_steering(const GameContext* ctx) {
  const MissionState& m = mission_state;
  const int n = m.selected_waypoint;
  const char* cue = "<|>";
  if (n >= 0 && n < MISSION_WAYPOINTS && n < m.waypoint_count) {
    // The waypoint is taken at the player's own y, so only the horizontal bearing counts.
    const WorldPoint target = {m.waypoints[n].x, ctx->fm.y, m.waypoints[n].z};
    const WorldPoint from = {ctx->fm.x, ctx->fm.y, ctx->fm.z};
    int32_t bearing = 0, elevation = 0;
    math_bearing(&target, &from, &bearing, &elevation);
    const int rel = angle_norm(bearing - fm_heading(&ctx->fm));
    // Relative bearing 25..1439 picks "<|", 1440..2848 " |>", any other value keeps "<|>".
    if (rel >= 25 && rel <= 1439) cue = "<|";
    else if (rel >= 1440 && rel <= 2848) cue = " |>";
  }
  const int y0 = L(8);
  hud_text(cue, 156, y0);
  hspan(116, 205, y0 + 15);
  vline(115, y0 + 10, y0 + 15);
  vline(206, y0 + 10, y0 + 15);
}

// At most max characters of the data segment's text at ds.
void ds_text(uint16_t ds, int max, char* out) { exe_text(int64_t(EXE_DS_BASE) + ds, max, out); }

void draw_target(const GameContext* ctx) {
  const MissionObject* o = ctx->designated_target ? mission_object(ctx->designated_target) : nullptr;
  if (!o || !o->cls) return;
  char name[CLASS_NAME_MAX + 1];
  // The class word at offset 4 gives the name's data-segment offset, read up to 31 characters.
  ds_text(exe_ds_word(uint32_t(o->cls) + CLASS_NAME), CLASS_NAME_MAX, name);
  // Centred and aligned down to the 4 px cell: cx 160 and 6 characters give (160 - 12 + 1) & ~3 =
  // 148.
  hud_text(name, (cx() - 2 * int(std::strlen(name)) + 1) & ~3, L(9) - 5);
  if (o->objective == 1) hud_text_centred("<< OBJECTIVE >>", L(9) - 17);
}

void draw_weapon() {
  const WeaponStations& st = weapon_stations;
  char name[WEAPON_NAME_MAX + 1] = "";
  // An unlisted def leaves the name empty, so only ":rounds" shows.
  if (st.selected_def == 0) {
    std::snprintf(name, sizeof name, "* DAMAGED *");
  } else {
    for (int k = 0; k < WEAPON_NAME_ENTRIES; k++) {
      const uint32_t at = HUD_WEAPON_NAMES + 4u * uint32_t(k);
      const uint16_t def = exe_ds_word(at);
      if (def == 0) break;
      if (def == st.selected_def) {
        ds_text(exe_ds_word(at + 2), WEAPON_NAME_MAX, name);
        break;
      }
    }
  }
  // An out-of-range selected station shows 0 rounds.
  const int rounds = st.selected >= 0 && st.selected < HARDPOINTS ? st.rounds[st.selected] : 0;
  char text[48];
  std::snprintf(text, sizeof text, "%s:%d", name, rounds);
  hud_text(text, L(4), L(5) - 5);
}

void draw_zoom(const GameContext* ctx) {
  const int e = ctx->zoom - 6;
  char text[16];
  // Zoom 6 shows X1, zoom 9 X8; zooms outside 6..21 show X0.
  std::snprintf(text, sizeof text, "X%d", e >= 0 && e <= 15 ? 1 << e : 0);
  hud_text(text, L(0), L(1));
}

}  // namespace

void hud_init(GameContext* ctx) {
  g_ctx = ctx;
  g.text_colour = TOD_COLOUR[std::clamp(ctx->time_of_day, 0, 4)];
  // Index minus 256 as a word: 14 becomes 0xFF0E, the same form hud_colour_set builds.
  g.line_colour = uint16_t(g.text_colour - 256);
  g.unused = -1;
  g.damage_level = 0;
  g.bullet_holes = 0;
  std::memset(g.left_holes, 0, sizeof g.left_holes);
  std::memset(g.right_holes, 0, sizeof g.right_holes);
  g.mark_refresh = 1;
  g.last_view_mode = ctx->view_mode;
  g.message[0] = 0;
  load_bullet();
}

void hud_free() {
  g.bullet_mask.clear();
  g.bullet_mask.shrink_to_fit();
  pic_free(&g.bullet);
  g.bullet_loaded = 0;
  // The flight's context ends with the flight: a message after it (a warp
  // run, a later flight's set-up) must not reach through a stale pointer.
  g_ctx = nullptr;
}

void hud_message(const char* text, int seconds) {
  std::snprintf(g.message, sizeof g.message, "%s", text ? text : "");
  g.message_x = int16_t(160 - 2 * int(std::strlen(g.message)));
  // Expires (seconds & 0xFF) × 256 ticks ahead: 3 seconds gives 768 ticks.
  g.message_expiry = int32_t(context()->ticks + ((uint32_t(seconds & 0xFF) * 256) % 65536));
}

void hud_message_clear() { g.message[0] = 0; }

void hud_colour_set(int index) {
  g.text_colour = int16_t(index);
  g.line_colour = uint16_t(index | 0xFF00);
}
void hud_colour_next() { hud_colour_set(g.text_colour + 1 > 15 ? 0 : g.text_colour + 1); }
void hud_colour_prev() { hud_colour_set(g.text_colour - 1 < 0 ? 15 : g.text_colour - 1); }
uint16_t hud_colour_get() { return g.line_colour; }

void hud_set_damage(int level) { g.damage_level = uint8_t(level); }
void hud_redraw() { g.mark_refresh = 1; }
void hud_marker_pos(int* x, int* y) {
  *x = g.mark_x;
  *y = g.mark_y;
}

void hud_bullet_hole_add() {
  if (g.bullet_holes >= HUD_HOLES) return;
  const int n = g.bullet_holes;
  // x is 24..247 rounded down to a multiple of 16, so 16..240, never the 0 that marks no right
  // hole; y is 11..51.
  g.left_holes[n].x = int16_t((rng_below(224) + 24) & 0xFFF0);
  g.left_holes[n].y = int16_t(rng_below(41) + 11);
  // Half the time a right hole comes with the left one.
  if (rng_bits(1) == 1) {
    g.right_holes[n].x = int16_t((rng_below(224) + 24) & 0xFFF0);
    g.right_holes[n].y = int16_t(rng_below(41) + 11);
  } else {
    g.right_holes[n].x = 0;
  }
  g.bullet_holes = n + 1;
}

// An octagon: flat sides of half-length a at distance b from the centre, joined by diagonals; a 3,
// b 9 gives the 18 px inner ring.
void hud_sight_ring(int x, int y, int a, int b, int c) {
  Surface* s = &g.surface;
  raster_line(s, x + a, y - b, x - a, y - b, c);
  raster_line(s, x - a - 1, y - b + 1, x - b + 1, y - a - 1, c);
  raster_line(s, x - b, y - a, x - b, y + a, c);
  raster_line(s, x - b + 1, y + a + 1, x - a - 1, y + b - 1, c);
  raster_line(s, x - a, y + b, x + a, y + b, c);
  raster_line(s, x + a + 1, y + b - 1, x + b - 1, y + a + 1, c);
  raster_line(s, x + b, y + a, x + b, y - a, c);
  raster_line(s, x + b - 1, y - a - 1, x + a + 1, y - b + 1, c);
}

void hud_sight_draw(int x, int y, int lethality, int lock) {
  GameContext* ctx = context();
  if (ctx->ejected) return;
  prepare(ctx);
  // With a lock, an outer ring shrinks as lethality rises: lethality 128 gives p 50, (53 × 43691)
  // >> 19 = 4 and >> 18 = 8, so a 7, b 18; p 0 gives a 11, b 27; the cap p 100 gives a 3, b 10.
  if (lock & 0xFF) {
    const int p = std::min(100, int(fixed_wrap16(int64_t(lethality) * 25)) >> 6);
    const uint32_t h = uint32_t(uint16_t(103 - p)) * 43691u;
    hud_sight_ring(x, y, int(h >> 19) + 3, int(h >> 18) + 10, line());
  }
  hud_sight_ring(x, y, 3, 9, line());
}

void hud_text(const char* text, int x, int y) {
  uint8_t* frame = screen_pixels();
  if (!frame || !text) return;
  // Glyphs starting up to 3 px left of the frame are still handed to the glyph drawer.
  int64_t at = x;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++, at += CELL)
    if (*p >= 22 && at > -CELL && at < SCREEN_W)
      font_draw_glyph(&font_cyr4x6, frame, int(at), y, *p, CELL, GLYPH_ROWS, uint8_t(g.text_colour));
}

void hud_text_centred(const char* text, int y) {
  hud_text(text, (cx() - 2 * int(std::strlen(text)) + 1) & ~3, y);
}

void hud_tape(int x, int value, int dx, int width, int* top, int* bottom) {
  // Ticks are 5 px apart and step by 10 below 200, by 50 from 200 up; the tick below the value
  // sits r/S of 5 px under the centre line. Value 1234: r 34, tick 1200 at cy + 3; stepping up
  // ends with tick 1500 at cy - 27 as the top.
  const int16_t v16 = fixed_wrap16(value);
  const int S = v16 < 200 ? 10 : 50;
  const int r = int(uint16_t(v16) % unsigned(S));
  int y = cy() + (r * 5 % 256) / S;
  int v = v16 - r;
  while (y >= cy() - 22) {
    y -= 5;
    v += v < 200 ? 10 : 50;
  }
  *top = y;
  bool ran_to_end = true;
  // Drawn down to cy + 27, every other tick longer and labelled (multiples of 20 below 200, 100
  // above); a positive width right-aligns the label and keeps only its first width digits.
  if (y <= cy() + 27) {
    bool labelled = uint16_t(v) % (v < 200 ? 20u : 100u) == 0;
    while (y <= cy() + 27) {
      raster_line(&g.surface, x - 24, y, x - 23 + (labelled ? 1 : 0), y, line());
      if (labelled) {
        char digits[16], label[24];
        std::snprintf(digits, sizeof digits, "%d", v);
        if (width > 0) {
          const int n = int(std::strlen(digits));
          std::snprintf(label, sizeof label, "%*.*s", width, n > width ? width : n, digits);
        } else {
          std::snprintf(label, sizeof label, "%s", digits);
        }
        hud_text(label, x + dx - 20, y - 2);
      }
      v -= v > 200 ? 50 : 10;
      if (v < 0) {  // the scale's end: the line stops at this tick
        ran_to_end = false;
        break;
      }
      labelled = !labelled;
      y += 5;
    }
  }
  *bottom = ran_to_end && v >= 5 ? *top + 50 : std::max(cy(), y);
}

void hud_draw(GameContext* ctx) {
  g_ctx = ctx;
  // 1. The surface, the reference mark's refresh on a view change, the layout.
  prepare(ctx);
  if (ctx->view_mode != g.last_view_mode) {
    g.mark_refresh = 1;
    g.last_view_mode = ctx->view_mode;
  }
  // 2. Bullet holes; 3. nothing more when the HUD is out.
  draw_holes(ctx);
  // Holes stay with the HUD out: from damage level 2, after ejecting, or outside the forward view
  // when the career option hides it there.
  if (g.damage_level >= 2 || ctx->ejected || (!ctx->forward_view && career.options.hud_outside_views == 0)) return;
  // 4. The message line.
  if (g.message[0] && int64_t(ctx->ticks) >= g.message_expiry) g.message[0] = 0;
  if (g.message[0]) hud_text(g.message, g.message_x, MESSAGE_Y);
  // 5. The stick box.
  if (ctx->control_type != GAME_CONTROL_STICK)
    raster_rect(&g.surface, cx() + ((ctx->stick_x * 6 / 5) / 3) - 1, cy() + ctx->stick_y / 3 - 1, 3, 3, line());
  // 6 .. 18.
  draw_mark(ctx);
  draw_g(ctx);
  draw_altitude(ctx);
  draw_speed(ctx);
  draw_climb(ctx);
  draw_thrust(ctx);
  draw_heading(ctx);
  draw_steering(ctx);
  draw_target(ctx);
  draw_weapon();
  draw_zoom(ctx);
  if (ctx->speedup) hud_text("T", L(6), L(1));
  // Starts at cx - 9 rounded down to a multiple of 4, 20 px below the heading tape's top.
  if (fm_status(&ctx->fm) == FM_STATUS_STALLED) hud_text("STALL", ((cx() - 9) >> 2) * 4, L(8) + 20);
}

const HudState* hud_state() { return &g; }

/*
 * Handles the warp mod's J key and draws its after-effect. warp_key checks the selected waypoint,
 * calls the run through warp_outputs, shows the HUD message and logs the outcome to stderr. When
 * the run moved the game clock, it rebuilds the streaks from the carried seed and starts the
 * countdown. warp_overlay then spends that countdown one frame at a time, flashing the view once
 * and drawing fewer, shorter streaks as it runs down.
 */
#include "flight/warp.h"

#include <cmath>
#include <iterator>
#include <cstdio>

#include "core/console.h"
#include "core/draw.h"
#include "core/screen.h"
#include "flight/game.h"
#include "flight/game_session.h"
#include "flight/hud.h"
#include "gameimage/mission.h"

// These defaults reach the real HUD and warp run; tests swap in recorders.
WarpOutputs warp_outputs = {hud_message, warp_to};

namespace {

constexpr int KEY_J = 74;  // j or J: the code with bit 0x20 cleared
constexpr int MESSAGE_SECONDS = 4;
constexpr uint8_t FLASH_COLOUR = 15, INNER_COLOUR = 9;
constexpr double PI = 3.14159265358979323846;

// By stop reason. Kept as the mod shows them: a changed launch warning (4)
// reads HIT and the half-hour limit (7) TOO SLOW.
constexpr const char* MESSAGES[] = {
    "WARP: 1 KM TO WAYPOINT", "WARP: ALREADY THERE", "WARP: AIRBORNE ONLY", "WARP STOPPED: MISSILE",
    "WARP STOPPED: HIT",      "WARP STOPPED",        "WARP STOPPED: FUEL",  "WARP STOPPED: TOO SLOW",
};
// Index of the plain "WARP STOPPED" text, shown for any result outside the table.
constexpr int INTERRUPTED = 5;

WarpEffect g = {WARP_STREAK_SEED, {}, 0};

// One linear congruential step, wrapping modulo 2^32.
uint32_t next(uint32_t s) { return s * 1103515245u + 12345u; }

// New streaks from the carried seed: two generator steps each.
void make_streaks() {
  uint32_t s = g.seed;
  for (WarpStreak& k : g.streaks) {
    const uint32_t s1 = next(s);
    const double angle = double((s1 >> 8) & 0xFFFF) * 2 * PI / 65536;
    k.cos = std::cos(angle);
    k.sin = std::sin(angle);
    const uint32_t s2 = next(s1);
    s = s2;
    // (s2 >> 8) % 60 + 4 gives lengths 4 .. 63; the colour is 15 for two of the three residues of
    // (s2 >> 20) % 3, else 11.
    k.length = double((s2 >> 8) % 60 + 4);
    k.colour = (s2 >> 20) % 3 != 0 ? FLASH_COLOUR : 11;
  }
  g.seed = s;
}

}  // namespace

const WarpEffect* warp_effect() { return &g; }

void warp_effect_reset() { g = WarpEffect{WARP_STREAK_SEED, {}, 0}; }

const char* warp_message(int result) {
  return result >= 0 && result < int(std::size(MESSAGES)) ? MESSAGES[result] : MESSAGES[INTERRUPTED];
}

bool warp_key(GameContext* ctx, KeyCode key) {
  if ((key & ~0x20) != KEY_J) return false;
  const MissionState& m = mission_state;
  const int i = m.selected_waypoint;
  // A waypoint outside 0..3 or past the count still consumes the key, with no warp and no message.
  if (i < 0 || i > 3 || i >= m.waypoint_count) return true;
  const MissionPoint& to = m.waypoints[i];
  uint32_t elapsed = 0;
  const int result = warp_outputs.run(ctx, to.x, to.z, WARP_RADIUS, &elapsed);
  const char* message = warp_message(result);
  warp_outputs.hud_message(message, MESSAGE_SECONDS);
  // Zero elapsed time means the clock never moved, so no effect starts.
  if (elapsed != 0) {
    make_streaks();
    g.countdown = WARP_EFFECT_FRAMES;
  }
  const int32_t px = ctx->player ? ctx->player->x : fm_x(&ctx->fm);
  const int32_t pz = ctx->player ? ctx->player->z : fm_z(&ctx->fm);
  // Dividing by 256 gives feet; elapsed is likewise 1/256 seconds, so 640 prints as 2.50s.
  const double dx = (double(to.x) - px) / 256, dz = (double(to.z) - pz) / 256;
  std::fprintf(stderr, "warp: to waypoint %d '%s': %s after %u.%02us of game time, %.0f ft to go\n", i,
               console_printable(m.waypoint_names[i], sizeof m.waypoint_names[i]).c_str(), message,
               unsigned(elapsed >> 8), unsigned(((elapsed & 255) * 100) >> 8), std::sqrt(dx * dx + dz * dz));
  return true;
}

void warp_overlay(GameContext* ctx) {
  if (g.countdown <= 0 || !ctx->screen) return;
  // Read before the decrement, so c runs 40 down to 1 and the flash fires on the first call.
  const int c = g.countdown--;
  const int vx = ctx->view_rect[0], vy = ctx->view_rect[1], vw = ctx->view_rect[2], vh = ctx->view_rect[3];
  // With the cockpit shown, rows below 130 belong to the panel and are left alone.
  const int bottom = ctx->cockpit_shown && vy + vh > 131 ? 130 : vy + vh - 1;
  if (c == WARP_EFFECT_FRAMES) {
    // The first frame after the warp flashes the whole view.
    uint8_t* const target = draw_target();
    draw_set_target(&ctx->screen->pixels[0][0]);
    draw_set_clip(vx, vy, vw, bottom - vy + 1);
    draw_fill(vx, vy, vw, bottom - vy + 1, FLASH_COLOUR, 255);
    draw_reset_clip();
    draw_set_target(target);
  }
  const double f = double(WARP_EFFECT_FRAMES - c) / WARP_EFFECT_FRAMES;
  // At c = 40 all 72 streaks draw; at c = 1, f is 0.975 and n falls to 22.
  const int n = int((1 - 0.7 * f) * WARP_STREAKS);
  if (n <= 0) return;
  const double cx = vx + 0.5 * vw, cy = vy + 0.5 * vh;
  const double inner = 1 + 1.5 * f;               // where the streaks start, by their length
  // Reach is 131 pixels at first and about 1.08 on the last frame.
  const double reach = 1 + 130 * (1 - f) * (1 - f);  // how far they run outward
  const double split = 0.6 * reach;                  // the inner 60 % in colour 9
  for (int k = 0; k < n && k < WARP_STREAKS; k++) {
    const WarpStreak& s = g.streaks[k];
    double w = 0;
    // The do-while plots at least one point per streak, stepping 0.7 pixels outward.
    do {
      const double radius = s.length * inner + w;
      const int px = int(std::trunc(radius * s.cos + cx));
      // The 0.83 factor flattens the circle vertically.
      const int py = int(std::trunc(radius * s.sin * 0.83 + cy));
      if (px >= vx && px < vx + vw && py >= vy && py <= bottom && px >= 0 && px < SCREEN_W && py >= 0 &&
          py < SCREEN_H)
        ctx->screen->pixels[py][px] = w >= split ? s.colour : INNER_COLOUR;
      w += 0.7;
    } while (w <= reach);
  }
}

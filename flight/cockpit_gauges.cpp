// The cockpit's needle gauges (airspeed, altimeter with its counter,
// vertical speed) and the lamps and indicator sprites of the aircraft's and
// the weapons' state, each drawn only when what it shows changes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/screen.h"
#include "flight/cockpit.h"
#include "flight/cockpit_internal.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/world.h"
#include "sim/fm.h"
#include "sim/wpn_threat.h"

namespace {

// Every function here works on the one shared cockpit state through this alias, and lamps() is its
// cache of what each lamp, gauge counter and sprite last showed, so each is painted only when its
// value differs from the cached one.
CockpitState& S = g_cockpit;
CockpitLamps& lamps() { return S.lamps; }

// Program-wide: they start off with the program and are never reset, so the
// first cockpit frame of a run shows the on phase.
uint8_t g_blink[2] = {0, 0};

// The needle-end sentinel; no computed end equals it, so the first cockpit_needle_end after a
// reset always reports a change and the needle is drawn.
constexpr int16_t NO_END = 10000;
constexpr int GAUGE_INTERVAL = 64;
constexpr int NEEDLE_LENGTH = 9;
constexpr uint8_t NEEDLE_COLOUR = 14;
constexpr int16_t NO_THRESHOLD = 0;
constexpr int DARK = 8;
constexpr int32_t LOW_ALTITUDE = 25601;  // just above 100 ft

struct GaugePlace {
  int16_t x, y, w, h, pivot_x, pivot_y, threshold;
  int16_t mins[3], maxs[3], offsets[3];
};
// Rows follow COCKPIT_AIRSPEED, COCKPIT_ALTIMETER and COCKPIT_CLIMB; each row holds the dial
// rectangle, the needle pivot, a threshold and three scale sets (min, max, angle offset) that
// set_scale chooses among.
constexpr GaugePlace PLACES[COCKPIT_GAUGES] = {
    {160, 154, 48, 35, 182, 170, 100, {0, 0, 0}, {210, 2133, 0}, {0, 1360, 0}},
    {112, 160, 48, 34, 129, 176, NO_THRESHOLD, {0, 0, 0}, {100, 100, 100}, {0, 0, 0}},
    {48, 165, 48, 35, 76, 182, 25, {-55, -350, -350}, {55, 350, 350}, {720, 1360, 80}},
};

// Indicator sprites: the sheet's on and off columns (rows 17..31) and where they go.
struct Indicator {
  int16_t on, off, x, y;
};
// Entries follow the order of the state array in indicators(): jammer[1], jammer[0], brake, then
// the flight model's v flag.
constexpr Indicator INDICATORS[4] = {{0, 8, 127, 111}, {16, 24, 127, 129}, {32, 40, 152, 111}, {48, 56, 152, 129}};
constexpr int INDICATOR_ROW = 17, INDICATOR_W = 8, INDICATOR_H = 15;
constexpr int WAYPOINT_ROW = 39, WAYPOINT_W = 16, WAYPOINT_H = 13, WAYPOINT_X = 188, WAYPOINT_Y = 128;
constexpr int LAMP = 8, FUEL_X = 167, NEAR_X = 199, NEAR_Y = 112;
constexpr int DAMAGE_ROW = 32, DAMAGE_W = 8, DAMAGE_H = 7;

// Reads the k-th 16-bit word of a table at a DS offset in the game image.
uint16_t table(uint16_t at, int k) { return exe_ds_word(uint32_t(at) + 2u * uint32_t(k)); }
int16_t tablei(uint16_t at, int k) { return int16_t(table(at, k)); }

// Divides by 65536 and rounds halves upward using bit 15: 0x18000 gives 2, 0x17FFF gives 1.
int64_t round_q16(int64_t product) { return (product >> 16) + ((product >> 15) & 1); }

// Damage level 0 gives colour 10, level 1 gives 14, and any higher level gives 12.
int level_colour(int level) { return level == 0 ? 10 : level == 1 ? 14 : 12; }

// Forces a redraw at the next cockpit_gauge_draw: the sentinel end makes the needle count as
// changed, and the due tick becomes the current clock.
void gauge_reset(CockpitGauge* g) {
  g->end_x = g->end_y = NO_END;
  g->drawn = 0;
  g->next_tick = int32_t(cockpit_clock());
}

// Only a real change of set resets the gauge; dirty is left alone so the next draw still erases
// the needle drawn on the old scale.
void set_scale(CockpitGauge* g, int set) {
  if (set == g->scale_set) return;
  g->scale_set = int16_t(set);
  g->min = g->mins[set], g->max = g->maxs[set], g->offset = g->offsets[set];
  gauge_reset(g);
}

// The dial under a rectangle of the gauge, back into the drawing target.
void dial_restore(const CockpitGauge* g, int x, int y, int w, int h) {
  // Both loops are clipped to the gauge rectangle and to the screen, and the dial is indexed
  // relative to the gauge origin.
  uint8_t* frame = cockpit_target();
  for (int r = std::max(y, int(g->y)); r < std::min(y + h, g->y + g->h); r++) {
    if (r < 0 || r >= SCREEN_H) continue;
    for (int c = std::max(x, int(g->x)); c < std::min(x + w, g->x + g->w); c++)
      if (c >= 0 && c < SCREEN_W) frame[r * SCREEN_W + c] = g->background[size_t(r - g->y) * size_t(g->w) + size_t(c - g->x)];
  }
}

// A rectangle of the drawing target into the gauge's dial.
void dial_take(CockpitGauge* g, int x, int y, int w, int h) {
  // The reverse of dial_restore; it folds freshly drawn pixels, such as the altimeter counter,
  // into the saved dial so later needle erasures keep them.
  const uint8_t* frame = cockpit_target();
  for (int r = std::max(y, int(g->y)); r < std::min(y + h, g->y + g->h); r++) {
    if (r < 0 || r >= SCREEN_H) continue;
    for (int c = std::max(x, int(g->x)); c < std::min(x + w, g->x + g->w); c++)
      if (c >= 0 && c < SCREEN_W) g->background[size_t(r - g->y) * size_t(g->w) + size_t(c - g->x)] = frame[r * SCREEN_W + c];
  }
}

// The dirty box is the needle's bounding box, so the next draw restores exactly it: pivot
// (182,170) with end (175,165) gives 175,165,8,6.
void needle(CockpitGauge* g) {
  g->dirty[0] = std::min(g->pivot_x, g->end_x);
  g->dirty[1] = std::min(g->pivot_y, g->end_y);
  g->dirty[2] = int16_t(std::abs(g->end_x - g->pivot_x) + 1);
  g->dirty[3] = int16_t(std::abs(g->end_y - g->pivot_y) + 1);
  raster_line(cockpit_surface(), g->pivot_x, g->pivot_y, g->end_x, g->end_y, RASTER_SOLID | g->colour);
}

// Multiplying by 3600/3281 turns feet per second into km/h: 328 becomes 359.
int player_speed_kmh() { return int(int16_t(fm_speed(&S.ctx->fm) >> 8)) * 3600 / 3281; }
int player_climb_fts() { return int16_t(fm_climb(&S.ctx->fm) >> 8); }

void draw_gauges() {
  CockpitGauge* air = &S.gauges[COCKPIT_AIRSPEED];
  int v = player_speed_kmh();
  // Within ±100 set 0 shows the raw value; above it set 1 shows v-100, below it set 2 shows v+100;
  // e.g. 250 km/h uses set 1 with needle value 150.
  const int air_set = std::abs(v) > 100 ? (v > 0 ? 1 : 2) : 0;
  set_scale(air, air_set);
  cockpit_gauge_draw(air, air_set == 0 ? v : air_set == 1 ? v - 100 : v + 100);

  // The altimeter: metres modulo 100 on the needle, hundreds on the counter.
  CockpitGauge* alt_gauge = &S.gauges[COCKPIT_ALTIMETER];
  const WorldObject* p = S.ctx->player;
  int64_t alt = 0;
  if (p) {
    // Feet: a word from the object's descriptor plus the height y>>8, which is capped at 30000
    // once the masked y reaches 7680000 (7680000>>8 is 30000).
    alt = exe_ds_word(uint32_t(p->desc) + 53);
    alt += (p->y & 0xFFF000) < 7680000 ? (p->y >> 8) : 30000;
  }
  alt = std::max<int64_t>(alt, 0);
  // alt×0.3048; e.g. 1500 ft gives 457 m, hundreds 4 and a needle at 57.
  const int metres = int(alt * 3048 / 10000);
  const int16_t hundreds = int16_t(alt * 3048 / 1000000);
  // The counter is drawn only on the draw after the hundreds change; clearing custom otherwise
  // keeps later draws needle-only.
  if (hundreds != lamps().hundreds) {
    lamps().hundreds = hundreds;
    gauge_reset(alt_gauge);
    alt_gauge->custom = cockpit_altimeter_counter;
  } else {
    alt_gauge->custom = nullptr;
  }
  cockpit_gauge_draw(alt_gauge, metres % 100);

  CockpitGauge* climb = &S.gauges[COCKPIT_CLIMB];
  const int q = player_climb_fts();
  v = q * 3048 / 10000;
  // Descending counts only below -3 ft/s; above 25 m/s set 1 (climb) or set 2 (descent) shows the
  // excess, e.g. q = -200 gives v = -60, set 2, value -35.
  const bool descending = q < -3;
  const int a = descending ? std::abs(v) : v;
  const int climb_set = a > 25 ? (descending ? 2 : 1) : 0;
  set_scale(climb, climb_set);
  cockpit_gauge_draw(climb, climb_set == 0 ? v : climb_set == 1 ? a - 25 : -(a - 25));
}

// Out-of-range indices, COCKPIT_NO_LAMP among them, are ignored; lamps 0..7 are 3×3 and 8..9 are
// 2×2 at positions from the pair table.
void threat_lamp_paint(int k, int colour) {
  if (k < 0 || k >= COCKPIT_THREAT_LAMPS) return;
  const int size = k < 8 ? 3 : 2;
  cockpit_fill(tablei(COCKPIT_THREAT_LAMP_XY, 2 * k), tablei(COCKPIT_THREAT_LAMP_XY, 2 * k + 1), size, size, colour);
}

void status_lamps() {
  const ThreatState& t = wpn_threat;
  // Two rows for threat bands 0 and 2, lit in 12 and 6; each row holds launch, tracking and
  // inbound lamps, and inbound blinks with g_blink[0]; the cache index is b*3+j.
  const int bands[2] = {0, 2}, rows[2] = {152, 160}, lit[2] = {12, 6};
  for (int b = 0; b < 2; b++) {
    const int band = bands[b];
    const bool on[3] = {t.launch[band] != 0, t.tracking[band] != 0, t.inbound[band] != 0 && g_blink[0]};
    for (int j = 0; j < 3; j++) {
      const int16_t colour = int16_t(on[j] ? lit[b] : DARK);
      int16_t& cache = lamps().status[b * 3 + j];
      if (cache == colour) continue;
      cache = colour;
      cockpit_fill(282 + 11 * j, rows[b], 6, 3, colour);
    }
  }
}

// Steps 4 to 6 of the panel's order; true when anything was drawn.
bool indicators() {
  GameContext* ctx = S.ctx;
  const FlightModel* fm = &ctx->fm;
  bool drawn = false;
  const bool state[4] = {ctx->jammer[1] != 0, ctx->jammer[0] != 0, fm_brake_on(fm) != 0, fm_v_flag(fm) != 0};
  // Each sprite flips between its on and off sheet columns only when its state changes.
  for (int k = 0; k < 4; k++) {
    const Indicator& i = INDICATORS[k];
    const int16_t column = state[k] ? i.on : i.off;
    if (lamps().indicators[k] == column) continue;
    lamps().indicators[k] = column;
    cockpit_sprite(column, INDICATOR_ROW, INDICATOR_W, INDICATOR_H, i.x, i.y);
    drawn = true;
  }
  const int n = mission_state.selected_waypoint;
  // A waypoint outside 0..5 is cached but draws nothing.
  if (lamps().indicators[4] != n) {
    lamps().indicators[4] = int16_t(n);
    if (n >= 0 && n < COCKPIT_WAYPOINT_SPRITES) {
      cockpit_sprite(tablei(COCKPIT_WAYPOINT_SPRITE_X, n), WAYPOINT_ROW, WAYPOINT_W, WAYPOINT_H, WAYPOINT_X, WAYPOINT_Y);
      drawn = true;
    }
  }
  // Blanks the 8×8 cell to colour 0 and then draws sprite pair `pair`; pair 3 is the look of every
  // unlit lamp.
  auto lamp_sprite = [](int pair, int x, int y) {
    cockpit_fill(x, y, LAMP, LAMP, 0);
    cockpit_sprite(tablei(COCKPIT_LAMP_SPRITES, 2 * pair), tablei(COCKPIT_LAMP_SPRITES, 2 * pair + 1), LAMP, LAMP, x, y);
  };
  const int fuel = int16_t(fm_fuel(fm) >> 8);
  // State 2 for an empty tank, 1 under 250, 0 otherwise; only the lamp matching the state gets its
  // own pair, e.g. fuel 100 lights lamp 1 and gives lamps 0 and 2 pair 3.
  const int16_t fuel_state = fuel == 0 ? 2 : fuel < 250 ? 1 : 0;
  if (lamps().fuel != fuel_state) {
    lamps().fuel = fuel_state;
    for (int i = 0; i < 3; i++) lamp_sprite(i == fuel_state ? i : 3, FUEL_X, tablei(COCKPIT_FUEL_LAMP_Y, i));
    drawn = true;
  }
  const int16_t near = ctx->near_waypoint ? 1 : 0;
  if (lamps().waypoint != near) {
    lamps().waypoint = near;
    lamp_sprite(near ? 0 : 3, NEAR_X, NEAR_Y);
    drawn = true;
  }
  return drawn;
}

// Eight system sprites (columns 16, 8 and 0 for damage levels 0, 1 and higher) in two rows of
// four, so j=5 goes to (16,157); then two plus-shaped engine marks, then the 1×2 hardpoint lamps.
void damage_lamps() {
  for (int j = 0; j < 8; j++) {
    const int level = cockpit_damage(table(COCKPIT_DAMAGE_LAMP_SYSTEMS, j));
    const int16_t column = int16_t(level == 0 ? 16 : level == 1 ? 8 : 0);
    if (lamps().damage[j] == column) continue;
    lamps().damage[j] = column;
    cockpit_sprite(column, DAMAGE_ROW, DAMAGE_W, DAMAGE_H, 7 + 9 * (j % 4), 149 + 8 * (j / 4));
  }
  for (int m = 0; m < 2; m++) {
    const int16_t colour = int16_t(level_colour(cockpit_damage(DAMAGE_ENGINE_LEFT + m)));
    if (lamps().marks[m] == colour) continue;
    lamps().marks[m] = colour;
    cockpit_fill(20 + 8 * m, 181, 2, 4, colour);
    cockpit_fill(19 + 8 * m, 182, 4, 2, colour);
  }
  for (int k = 0; k < HARDPOINTS; k++) {
    const int16_t colour = int16_t(level_colour(cockpit_damage(table(COCKPIT_HARDPOINT_SYSTEMS, k))));
    if (lamps().hardpoint_damage[k] == colour) continue;
    lamps().hardpoint_damage[k] = colour;
    cockpit_fill(tablei(COCKPIT_HARDPOINT_LAMP_X, k), tablei(COCKPIT_HARDPOINT_LAMP_Y, k), 1, 2, colour);
  }
}

void gear_lamps() {
  const WorldObject* p = S.ctx->player;
  const bool low = p && p->y < LOW_ALTITUDE;
  // Gear down and low is 10, down and high 14, up and low 12, up and high 7; all three lamps share
  // the colour.
  const int16_t colour = int16_t(fm_gear_down(&S.ctx->fm) ? (low ? 10 : 14) : (low ? 12 : 7));
  if (lamps().gear == colour) return;
  lamps().gear = colour;
  for (int k = 0; k < 3; k++) cockpit_fill(tablei(COCKPIT_GEAR_LAMP_X, k), tablei(COCKPIT_GEAR_LAMP_Y, k), 2, 3, colour);
}

void dot(int x, int y, int colour) { raster_pixel(cockpit_surface(), x, y, RASTER_SOLID | colour); }
void bar(int x0, int x1, int colour) { raster_line(cockpit_surface(), x0, 176, x1, 176, RASTER_SOLID | colour); }

// Decoy dispenser A (flares) on 11..18 and B (chaff) mirrored on 31..38:
// the colour-12 part grows as the stock of 255 is used.
void decoy_bars() {
  const WeaponStations& st = weapon_stations;
  const int a = st.decoys_a, b = st.decoys_b;
  if (lamps().decoys[0] != a) {
    lamps().decoys[0] = int16_t(a);
    bar(11, 18, 10);
    for (int x = 12; x <= 18; x += 2) dot(x, 175, 10);
    if (a != 255) {
      // The bar and dots are first reset to colour 10, then the used part is painted in 12: a=200
      // gives a bar over 16..18 and a dot at 18; B mirrors this from x=31.
      bar(a < 48 ? 11 : 18 - ((271 - a) >> 5), 18, 12);
      const int first = a <= 62 ? 12 : a <= 126 ? 14 : a <= 190 ? 16 : a <= 238 ? 18 : 20;
      for (int x = first; x <= 18; x += 2) dot(x, 175, 12);
    }
  }
  if (lamps().decoys[1] != b) {
    lamps().decoys[1] = int16_t(b);
    bar(31, 38, 10);
    for (int x = 31; x <= 37; x += 2) dot(x, 175, 10);
    if (b != 255) {
      bar(31, 31 + (b > 47 ? (271 - b) >> 5 : 7), 12);
      const int last = b <= 62 ? 37 : b <= 126 ? 35 : b <= 190 ? 33 : b <= 238 ? 31 : 29;
      for (int x = 31; x <= last; x += 2) dot(x, 175, 12);
    }
  }
}

void load_lamps() {
  const WeaponStations& st = weapon_stations;
  for (int k = 0; k < HARDPOINTS; k++) {
    // No weapon on the station is 12, no rounds left is 0, the selected station is 10, and any
    // other is 15; these lamps sit 3 rows below the station's damage lamp.
    const int16_t colour = int16_t(st.def[k] == 0 ? 12 : st.rounds[k] == 0 ? 0 : k == st.selected ? 10 : 15);
    if (lamps().loads[k] == colour) continue;
    lamps().loads[k] = colour;
    cockpit_fill(tablei(COCKPIT_HARDPOINT_LAMP_X, k), tablei(COCKPIT_HARDPOINT_LAMP_Y, k) + 3, 1, 2, colour);
  }
}

// COCKPIT_UNSET matches no real value, so every cached item is repainted on the next frame;
// repaint_threats darkens all ten threat lamps first.
void lamps_reset() {
  CockpitLamps& l = lamps();
  l.hundreds = COCKPIT_UNSET;
  std::fill(std::begin(l.status), std::end(l.status), COCKPIT_UNSET);
  std::fill(std::begin(l.indicators), std::end(l.indicators), COCKPIT_UNSET);
  l.fuel = l.waypoint = l.gear = COCKPIT_UNSET;
  std::fill(std::begin(l.damage), std::end(l.damage), COCKPIT_UNSET);
  std::fill(std::begin(l.marks), std::end(l.marks), COCKPIT_UNSET);
  std::fill(std::begin(l.hardpoint_damage), std::end(l.hardpoint_damage), COCKPIT_UNSET);
  std::fill(std::begin(l.decoys), std::end(l.decoys), COCKPIT_UNSET);
  std::fill(std::begin(l.loads), std::end(l.loads), COCKPIT_UNSET);
  l.threat_lamp[0] = l.threat_lamp[1] = COCKPIT_NO_LAMP;
  l.threat_colour[0] = l.threat_colour[1] = 0;
  l.repaint_threats = 1;
}

// The threat-direction lamp of a scope position: 0..3 ahead on the left from
// abeam to dead ahead, 4..7 the same on the right, 8 and 9 behind.
int direction_lamp(const RadarContact& c) {
  // Relative to the scope centre (241,176), below the centre means behind; ahead, a=|dx| is
  // compared with f=-dy: dx=-10, dy=-40 gives 3, and dx=20, dy=-10 gives 1+4=5; on the centre row
  // the result is 0 or 4.
  const int dx = c.scope_x - 241, dy = c.scope_y - 176;
  if (dy > 0) return dx <= 0 ? 9 : 8;
  const int a = std::abs(dx), f = -dy;
  return (3 * a < f ? 3 : a < f ? 2 : a < 3 * f ? 1 : 0) + (dx > 0 ? 4 : 0);
}

}  // namespace

// Saves each dial from S.screen, so it must run while the panel art is on the screen; every gauge
// starts on scale set 0.
void cockpit_gauges_init() {
  lamps_reset();
  for (int k = 0; k < COCKPIT_GAUGES; k++) {
    const GaugePlace& s = PLACES[k];
    CockpitGauge& g = S.gauges[k];
    g = CockpitGauge{};
    g.x = s.x, g.y = s.y, g.w = s.w, g.h = s.h;
    g.pivot_x = s.pivot_x, g.pivot_y = s.pivot_y;
    g.colour = NEEDLE_COLOUR;
    g.length = NEEDLE_LENGTH;
    g.interval = GAUGE_INTERVAL;
    g.threshold = s.threshold;
    std::copy(std::begin(s.mins), std::end(s.mins), g.mins);
    std::copy(std::begin(s.maxs), std::end(s.maxs), g.maxs);
    std::copy(std::begin(s.offsets), std::end(s.offsets), g.offsets);
    g.scale_set = 0;
    g.min = g.mins[0], g.max = g.maxs[0], g.offset = g.offsets[0];
    cockpit_save_rect(&g.background, S.screen, g.x, g.y, g.w, g.h);
    gauge_reset(&g);
  }
}

// dirty is kept, so each gauge's next draw still erases its last needle.
void cockpit_gauges_invalidate() {
  for (CockpitGauge& g : S.gauges) gauge_reset(&g);
  lamps_reset();
}

// The value is clamped to [min,max] and mapped over 2880 steps per turn from the offset, wrapped
// into 0..2879: airspeed set 1 at 150 gives 150*2880/2134 = 202, plus 1360 is 1562; x is scaled by
// an extra 75364/65536 (about 1.15) over y.
bool cockpit_needle_end(CockpitGauge* g, int v) {
  const int64_t u = v < g->min ? 0 : std::min<int64_t>(v, g->max) - g->min;
  const int64_t span = int64_t(g->max) - g->min + 1;
  int n = int16_t(uint16_t((span != 0 ? u * 2880 / span : 0) + g->offset));
  n = ((n % 2880) + 2880) % 2880;
  const int64_t sn = angle_sin_builtin(n), cs = angle_cos_builtin(n);
  const int16_t x = int16_t(g->pivot_x + round_q16(((sn * g->length) >> 14) * 75364));
  const int16_t y = int16_t(g->pivot_y + round_q16(-cs * g->length * 4));
  const bool changed = x != g->end_x || y != g->end_y;
  g->end_x = x, g->end_y = y;
  return changed;
}

void cockpit_gauge_draw(CockpitGauge* g, int v) {
  const int64_t now = cockpit_clock();
  if (now < g->next_tick) return;
  const int step = cockpit_timer_step(g->interval);
  // Advances past the current clock in whole steps, so missed intervals are skipped: next 100,
  // step 64 and now 300 give 356.
  g->next_tick = int32_t(g->next_tick + ((now - g->next_tick) / step + 1) * step);
  const bool changed = cockpit_needle_end(g, v);
  if (!changed && !g->custom) return;
  if (!g->custom) {
    if (g->dirty[2] > 0) dial_restore(g, g->dirty[0], g->dirty[1], g->dirty[2], g->dirty[3]);
    needle(g);
    g->drawn = 1;
    return;
  }
  // The counter becomes part of the dial, then the needle over both.
  g->drawn = 1;
  // The whole dial is restored, which also erases the old needle, so dirty is not needed on this
  // path.
  dial_restore(g, g->x, g->y, g->w, g->h);
  int16_t rect[4] = {0, 0, 0, 0};
  g->custom(g, rect);
  dial_take(g, rect[0], rect[1], rect[2], rect[3]);
  needle(g);
  if (S.to_screen) {
    const int x0 = std::min(g->dirty[0], rect[0]), y0 = std::min(g->dirty[1], rect[1]);
    const int x1 = std::max(g->dirty[0] + g->dirty[2], rect[0] + rect[2]);
    const int y1 = std::max(g->dirty[1] + g->dirty[3], rect[1] + rect[3]);
    // Copies the union of the needle box and the counter box from the off-screen panel to the
    // screen.
    cockpit_copy_rect(S.off.data(), S.screen, x0, y0, x1 - x0, y1 - y0);
  }
}

void cockpit_altimeter_counter(CockpitGauge* g, int16_t rect[4]) {
  S.glyph_colour = 7;
  S.glyph_background = 8;
  S.glyph_background_on = 1;
  char text[16];
  // Negative hundreds show as 000.
  std::snprintf(text, sizeof text, "%03d", std::max<int>(lamps().hundreds, 0));
  const int y = g->y + g->h - 6;
  // Three 4-pixel glyphs start at the pivot's x rounded down to a multiple of 4, minus 4: pivot
  // 129 gives x 124, 128 and 132 on row 188.
  int x = (g->pivot_x & ~3) - 4;
  for (const char* c = text; *c; c++, x += 4) scope_glyph(x, y, *c);
  S.glyph_background_on = 0;
  rect[0] = g->x, rect[1] = int16_t(y), rect[2] = g->w, rect[3] = 6;
}

void cockpit_threat_lamps(uint8_t* colour_cache, uint8_t* lamp_cache, int colour, int lamp) {
  // Nothing is done when the lamp is unchanged and either no lamp is lit or its colour is the
  // same; colour 255 leaves the new lamp dark yet still cached.
  if (lamp == *lamp_cache && (lamp == COCKPIT_NO_LAMP || colour == *colour_cache)) return;
  if (*lamp_cache != COCKPIT_NO_LAMP) threat_lamp_paint(*lamp_cache, DARK);
  if (lamp != COCKPIT_NO_LAMP && colour != 255) threat_lamp_paint(lamp, colour);
  *lamp_cache = uint8_t(lamp);
  *colour_cache = uint8_t(colour);
}

void cockpit_threat_direction() {
  // The nearest contact to the scope's centre of kind 2 (A) and of kind 0 (B).
  const RadarContact* nearest[2] = {nullptr, nullptr};
  int64_t best[2] = {0, 0};
  for (const RadarContact& c : S.contacts) {
    if (!c.object || (c.kind != 2 && c.kind != 0)) continue;
    const int which = c.kind == 2 ? 0 : 1;
    const int64_t dx = c.scope_x - 241, dy = c.scope_y - 176, d = dx * dx + dy * dy;
    // On equal distances the earlier slot is kept.
    if (!nearest[which] || d < best[which]) nearest[which] = &c, best[which] = d;
  }
  const int a = nearest[0] ? direction_lamp(*nearest[0]) : COCKPIT_NO_LAMP;
  const int b = nearest[1] ? direction_lamp(*nearest[1]) : COCKPIT_NO_LAMP;
  CockpitLamps& l = lamps();
  // When both pick the same lamp (or neither picks one) a single lamp shows 12; otherwise the
  // primary shows B in 12 and the secondary shows A in 6.
  if (a == b) {
    cockpit_threat_lamps(&l.threat_colour[0], &l.threat_lamp[0], 12, a);
    cockpit_threat_lamps(&l.threat_colour[1], &l.threat_lamp[1], 12, COCKPIT_NO_LAMP);
  } else {
    cockpit_threat_lamps(&l.threat_colour[0], &l.threat_lamp[0], 12, b);
    cockpit_threat_lamps(&l.threat_colour[1], &l.threat_lamp[1], 6, a);
  }
}

void cockpit_gauges_frame() {
  // Instruments at damage level 2 or more freeze the gauges, threat lamps and status lamps, while
  // the blink phases still toggle every frame.
  const bool panel_ok = cockpit_damage(DAMAGE_INSTRUMENTS) < 2;
  // 1. Gauges and the threat lamps.
  if (panel_ok) {
    draw_gauges();
    if (lamps().repaint_threats) {
      for (int k = 0; k < COCKPIT_THREAT_LAMPS; k++) threat_lamp_paint(k, DARK);
      lamps().repaint_threats = 0;
    }
    cockpit_threat_direction();
  }
  // 2. The blink phases; 3. the status lamps.
  g_blink[0] ^= 1;
  g_blink[1] ^= 1;
  if (panel_ok) status_lamps();
  // 4 .. 7. Indicators, fuel and waypoint lamps on panel 0, which then takes
  // its new look as its background.
  if (indicators()) {
    CockpitPanel& p = S.panels[0];
    // Panel 0's saved copy is restored every frame, so it is re-saved after the indicators change
    // to keep their new sprites.
    if (p.w > 0 && p.h > 0) cockpit_save_rect(&p.save, cockpit_target(), p.x, p.y, p.w, p.h);
  }
  // 8 .. 14.
  damage_lamps();
  gear_lamps();
  decoy_bars();
  load_lamps();
}

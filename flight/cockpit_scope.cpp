// The cockpit's three timed instruments: the radar scope with its contact
// list and its sweep of the world's cells, the compass tape and the
// artificial horizon.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/font.h"
#include "core/screen.h"
#include "flight/cockpit.h"
#include "flight/cockpit_internal.h"
#include "flight/game.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/world.h"
#include "sim/wpn.h"
#include "sim/wpn_threat.h"

namespace {

CockpitState& S = g_cockpit;

// The scope's centre pixel: radar_project maps the player's own position here, new contacts start
// here, and draw_scope marks it with colour 15.
constexpr int SCOPE_CX = 241, SCOPE_CY = 176;
// Byte offsets into a class record in the image's data segment. The word at offset 2 is ORed into
// an object's flags, and the byte at offset 18 is the contact kind.
constexpr uint16_t CLASS_FLAGS = 2;  // ObjectClass u16, ORed into the object's flags
constexpr uint16_t CLASS_KIND = 18;  // ObjectClass u8
constexpr uint16_t DESC_INTERVAL = 18;
// A contact counts as visible only when both bits are set; either one alone fails the test in
// sweep_list and draw_scope.
constexpr uint16_t RADAR_VISIBLE = 0x2001;  // shown and seen by radar
constexpr uint16_t RADAR_HIDDEN = 0x4000;
// Set only by cockpit_radar_insert in a contact's own flags, to mark that the object has a
// non-zero class.
constexpr uint16_t HAS_CLASS = 0x0800;
constexpr int GLYPH_W = 4, GLYPH_H = 6;
constexpr int MAX_GROUP_DEPTH = 8;
// A world coordinate shifted right by 24 gives its cell index, so each cell spans 2^24 units on
// each axis.
constexpr int64_t CELL_SHIFT = 24;

// One row per instrument: entry k sets up S.instruments[k]. Only the scope uses its centre, so the
// compass and horizon leave it at 0.
struct InstrumentPlace {
  uint16_t desc;
  int16_t x, y, w, h, centre_x, centre_y;
  const char* mask;
};
constexpr InstrumentPlace PLACES[3] = {
    {COCKPIT_DESC_COMPASS, 272, 175, 48, 17, 0, 0, "cmp_frg.msk"},
    {COCKPIT_DESC_SCOPE, 208, 158, 64, 38, SCOPE_CX, SCOPE_CY, "rwr_frg.msk"},
    {COCKPIT_DESC_HORIZON, 64, 126, 32, 26, 0, 0, "hz_frg.msk"},
};

CockpitInstrument& scope() { return S.instruments[COCKPIT_SCOPE]; }
const WorldObject* player() { return S.ctx ? S.ctx->player : nullptr; }

// A class of 0 means no class record, so the object's own flags pass through unchanged.
uint16_t merged_flags(const WorldObject* o, uint16_t cls) {
  return uint16_t(o->flags | (cls ? exe_ds_word(uint32_t(cls) + CLASS_FLAGS) : 0));
}

// Clamped to 0..15 because it is used as a right shift for scope offsets and as a left shift for
// the sweep range.
int scope_shift() { return S.ctx ? std::clamp(S.ctx->scope_range, 0, 15) : 0; }

// The base is (w + h) * 256. For the 64 x 38 scope that is 102 * 256 = 26112. At range 9 it is
// shifted left by 8, giving 6684672; ranges 0 and 1 both keep the base.
int64_t sweep_range() {
  const CockpitInstrument& i = scope();
  const int64_t base = int64_t(i.w + i.h) * 256;
  const int r = scope_shift();
  return r >= 2 ? base << (r - 1) : base;
}

// Linear scan over every slot. It keeps the sweep from listing an object twice, because
// cockpit_radar_insert does not check this itself.
bool in_slot(const WorldObject* o) {
  for (const RadarContact& c : S.contacts)
    if (c.object == o) return true;
  return false;
}

// Clamps to 0..cells-1; a world with 0 cells yields 0.
int32_t cell_clamp(int64_t v, int32_t cells) { return int32_t(std::clamp<int64_t>(v, 0, std::max(cells - 1, 0))); }

// Walks a sibling list and descends into groups up to MAX_GROUP_DEPTH. The guard stops after
// WORLD_POOL objects even if the list loops. A group is entered only when its own flags pass and
// it lies within range. The range is a Manhattan distance, |dx| + |dz|. An object is listed only
// if radar_project places it inside the current clip rectangle.
void sweep_list(WorldObject* first, int depth) {
  const WorldObject* p = player();
  if (!p || depth > MAX_GROUP_DEPTH) return;
  const int64_t range = S.sweep.range;
  int guard = WORLD_POOL;
  for (WorldObject* o = first; o && guard-- > 0; o = o->next) {
    const uint16_t f = merged_flags(o, cockpit_object_index(o));
    if ((f & RADAR_VISIBLE) != RADAR_VISIBLE || (f & RADAR_HIDDEN) || in_slot(o)) continue;
    if (std::llabs(int64_t(o->x) - p->x) + std::llabs(int64_t(o->z) - p->z) > range) continue;
    if (f & WOBJ_GROUP) {
      sweep_list(o->first_child, depth + 1);
      continue;
    }
    int sx, sy;
    if (radar_project(o->x, o->z, &sx, &sy)) cockpit_radar_insert(o);
  }
}

void draw_scope(CockpitInstrument* in) {
  GameContext* ctx = S.ctx;
  const WorldObject* p = player();
  World& w = ctx->world;
  RadarSweep& sw = S.sweep;
  // 1. The cell box the range covers; a new box starts the cursor over.
  sw.range = sweep_range();
  if (p) {
    // Example: with the player at x = 0x05800000 and range 6684672 (0x660000), both edges shift to
    // cell 5, so the box is one column wide.
    const int32_t left = cell_clamp((int64_t(p->x) - sw.range) >> CELL_SHIFT, w.cells_x);
    const int32_t right = cell_clamp((int64_t(p->x) + sw.range) >> CELL_SHIFT, w.cells_x);
    const int32_t top = cell_clamp((int64_t(p->z) - sw.range) >> CELL_SHIFT, w.cells_z);
    const int32_t bottom = cell_clamp((int64_t(p->z) + sw.range) >> CELL_SHIFT, w.cells_z);
    // A changed box moves the cursor to its top-left cell, so the cursor never continues outside
    // the new box. The -1 edges set by cockpit_instruments_init force this on the first draw.
    if (left != sw.left || right != sw.right || top != sw.top || bottom != sw.bottom) {
      sw.left = left, sw.right = right, sw.top = top, sw.bottom = bottom;
      sw.column = left, sw.row = top;
    }
    // 2. The player's cell.
    const int32_t pc = cell_clamp(p->x >> CELL_SHIFT, w.cells_x), pr = cell_clamp(p->z >> CELL_SHIFT, w.cells_z);
    // Row-major index with cells_x as the row stride, matching the cursor index below.
    const int32_t own = pr * w.cells_x + pc;
    const int32_t second = ctx->seconds;
    // 3. Every 4 seconds the global list and the player's cell.
    if (second >= sw.next_4s) {
      sw.next_4s = second + 4;
      cockpit_radar_sweep(w.global);
      if (own >= 0 && own < WORLD_MAX_CELLS * WORLD_MAX_CELLS) cockpit_radar_sweep(w.cells[own]);
    }
    // 4. Every second one more cell of the box.
    if (second >= sw.next_1s) {
      sw.next_1s = second + 1;
      const int32_t cell = sw.row * w.cells_x + sw.column;
      // The own cell is skipped because the 4-second sweep already covers it. Indices outside the
      // cell array are ignored but still advance the cursor.
      if (cell >= 0 && cell < WORLD_MAX_CELLS * WORLD_MAX_CELLS && cell != own) cockpit_radar_sweep(w.cells[cell]);
      // The cursor advances by column, then by row, and wraps to the top-left, so a 3 x 3 box is
      // fully swept every 9 seconds.
      if (++sw.column > sw.right) {
        sw.column = sw.left;
        if (++sw.row > sw.bottom) sw.row = sw.top;
      }
    }
  }
  // 5. The screen; 6. the contacts, from the last slot; 7. the centre.
  cockpit_fill(in->x, in->y, in->w, in->h, 0);
  // A contact that is no longer visible, or that projects outside the clip, is cleared. This frees
  // its slot for cockpit_radar_insert, which takes the highest free slot.
  for (int k = COCKPIT_CONTACTS - 1; k >= 0; k--) {
    RadarContact& c = S.contacts[k];
    if (!c.object) continue;
    int sx, sy;
    const uint16_t f = merged_flags(c.object, c.cls);
    if ((f & RADAR_VISIBLE) != RADAR_VISIBLE || !radar_project(c.object->x, c.object->z, &sx, &sy)) {
      c = RadarContact{};
      continue;
    }
    c.scope_x = int16_t(sx), c.scope_y = int16_t(sy);
    int colour = c.colour;
    // Contacts without a class show 12. They show 14 only in frames where the homing state is 1;
    // the stored 14 is then drawn as 12 whenever that state changes.
    if (c.colour == 12 || c.colour == 14) {
      colour = 12;
      if (wpn_homing_state(c.object) == 1) colour = c.colour = 14;
    } else if (c.colour == 131) {
      // Class contacts of colour 131 are drawn 3 when below the player and 11 when level with or
      // above it.
      colour = p && c.object->y < p->y ? 3 : 11;
    }
    raster_pixel(cockpit_surface(), sx, sy, RASTER_SOLID | colour);
  }
  raster_pixel(cockpit_surface(), in->centre_x, in->centre_y, RASTER_SOLID | 15);
}

void draw_compass(CockpitInstrument* in) {
  const int x = in->x, y = in->y, w = in->w;
  // 1. The tape's background: the sheet's top-left corner, opaque.
  const Picture& m = S.misc;
  uint8_t* frame = cockpit_target();
  for (int r = 0; r < in->h; r++)
    for (int c = 0; c < w; c++)
      if (r < m.height && c < m.width && x + c >= 0 && x + c < SCREEN_W && y + r >= 0 && y + r < SCREEN_H)
        frame[(y + r) * SCREEN_W + x + c] = m.pixels[size_t(r) * size_t(m.width) + size_t(c)];
  // 2. The first tick left of the middle.
  const WorldObject* p = player();
  // Example for heading 0: K = 360 and K % 5 = 0, so t starts at x + 22 with a = 360. One step
  // back gives t = x + 12 and a = 355. That tick is short; the next, at x + 22, has a = 0 and
  // draws 'n' at the tape's middle.
  const int K = uint16_t(360 - (p ? p->heading : 0) / 8);
  int t = x + w / 2 - 2 * (K % 5) - 2;
  int a = K - K % 5;
  // For the 48-pixel tape, t starts between x + 14 and x + 22, so this loop runs exactly once.
  while (t >= x + 14) {
    t -= 10;
    a = a < 5 ? a + 355 : a - 5;
  }
  // 3, 4. Ticks every 10 pixels, labels on the long ones.
  bool long_tick = a % 10 == 0;
  // Ten pixels per 5 units of a means two pixels per unit. Long ticks fall on multiples of 10 and
  // alternate with short ones.
  int label = -1;  // a / 10 at the first long tick, then one more at each
  S.glyph_colour = 15;
  S.glyph_background_on = 0;
  for (; t <= x + w - 8; t += 10) {
    raster_vline(cockpit_surface(), t, y + (long_tick ? 10 : 11), y + 12, RASTER_SOLID | 15);
    if (long_tick) {
      if (label < 0) label = (a / 10) % 36;
      if (a % 90 == 0) {
        // Multiples of 90 get a compass letter in place of the two-digit label. The label still
        // advances so the ticks after it keep counting.
        scope_glyph(t - 1, y + 4, "nesw"[(a / 90) % 4]);
      } else {
        scope_glyph(t - 3, y + 4, '0' + label / 10);
        scope_glyph(t + 1, y + 4, '0' + label % 10);
      }
      label = (label + 1) % 36;
    }
    long_tick = !long_tick;
    a = a >= 355 ? a - 355 : a + 5;
  }
}

void draw_horizon(CockpitInstrument* in) {
  const WorldObject* p = player();
  HorizonParams hp{};
  hp.colour_a = 9;
  hp.colour_b = 6;
  hp.pitch = uint16_t(angle_norm(p ? p->pitch : 0));
  hp.roll = p ? p->roll : 0;
  hp.mode = 1;
  hp.pitch_range = 480;
  hp.pixel_height = in->h;
  hp.horizon_x = 0;
  hp.horizon_y = 0;
  hp.aspect = 56987;
  hp.inv_aspect = 75366;
  raster_horizon(cockpit_surface(), &hp);
}

}  // namespace

// kind is the descriptor's first byte and interval its word at offset 18. The screen under the
// instrument is saved as the bezel, to be put back through the mask after each draw. next_tick is
// set to now so the first draw call draws.
void cockpit_instrument_init(CockpitInstrument* in, uint16_t desc, int x, int y, int w, int h, int centre_x,
                             int centre_y, const char* mask) {
  in->kind = exe_ds_byte(desc);
  in->x = int16_t(x), in->y = int16_t(y), in->w = int16_t(w), in->h = int16_t(h);
  in->centre_x = int16_t(centre_x), in->centre_y = int16_t(centre_y);
  in->flags = 0;
  in->interval = exe_ds_word(uint32_t(desc) + DESC_INTERVAL);
  cockpit_save_rect(&in->background, S.screen, x, y, w, h);
  in->mask = cockpit_load_mask(mask, w, h);
  in->next_tick = int32_t(cockpit_clock());
}

void cockpit_instruments_init() {
  for (int k = 0; k < 3; k++) {
    const InstrumentPlace& s = PLACES[k];
    cockpit_instrument_init(&S.instruments[k], s.desc, s.x, s.y, s.w, s.h, s.centre_x, s.centre_y, s.mask);
  }
  // A null indexed_pool makes the next cockpit_object_index rebuild the pool-to-id table.
  for (RadarContact& c : S.contacts) c = RadarContact{};
  S.sweep = RadarSweep{-1, -1, -1, -1, 0, 0, 0, 0, 0};
  S.indexed_pool = nullptr;
  S.indexed_size = 0;
}

void cockpit_instruments_invalidate() {
  for (CockpitInstrument& in : S.instruments) in.next_tick = int32_t(cockpit_clock());
}

void cockpit_instruments_draw() {
  cockpit_instrument_draw(&S.instruments[COCKPIT_SCOPE]);
  // The scope always runs. The compass and horizon stop updating once instrument damage reaches 2
  // hits.
  if (cockpit_damage(DAMAGE_INSTRUMENTS) < 2) {
    cockpit_instrument_draw(&S.instruments[COCKPIT_COMPASS]);
    cockpit_instrument_draw(&S.instruments[COCKPIT_HORIZON]);
  }
}

// Does nothing until next_tick is reached. Kind 2 is the compass, 1 the horizon, and anything else
// the scope. Bit 0 of flags is set on each draw and cleared only by init.
void cockpit_instrument_draw(CockpitInstrument* in) {
  if (!S.loaded || !S.ctx) return;
  const int64_t now = cockpit_clock();
  if (now < in->next_tick) return;
  in->flags |= 1;
  cockpit_set_clip(in->x, in->y, in->w, in->h);
  if (in->kind == 2) draw_compass(in);
  else if (in->kind == 1) draw_horizon(in);
  else draw_scope(in);
  // The bezel in front, and the instrument into the off-screen copy.
  cockpit_put_rect(cockpit_target(), in->background, &in->mask, in->x, in->y, in->w, in->h);
  if (S.to_screen) cockpit_copy_rect(S.off.data(), S.screen, in->x, in->y, in->w, in->h);
  const int step = cockpit_timer_step(in->interval);
  // Always true here, since earlier due times returned. The tick advances by whole steps past now:
  // next 100, now 137 and step 16 give (37 / 16 + 1) * 16 = 48, so the next tick is 148.
  if (in->next_tick <= now) in->next_tick = int32_t(in->next_tick + ((now - in->next_tick) / step + 1) * step);
  // While weapons fly the scope follows them from now on.
  if (in->kind != 1 && in->kind != 2 && wpn_threat.weapons_in_flight > 0) in->next_tick = int32_t(now + step);
  cockpit_reset_clip();
}

// The interval is halved once per speed level. Example: interval 64 at speed 2 gives 16. Speeds of
// 16 and above, and results of 0, become 1.
int cockpit_timer_step(int interval) {
  const unsigned speed = career.options.cockpit_speed;
  const int step = speed < 16 ? int(uint16_t(interval) >> speed) : 0;
  return std::max(step, 1);
}

// The public entry point, which ignores null objects and a cockpit that is not loaded. Duplicates
// are not rejected here.
void cockpit_radar_add(WorldObject* object) {
  if (S.loaded && object) cockpit_radar_insert(object);
}

// Takes the highest free slot, so sweep results fill the list from its end; a full list drops the
// object.
void cockpit_radar_insert(WorldObject* object) {
  int slot = -1;
  for (int k = COCKPIT_CONTACTS - 1; k >= 0 && slot < 0; k--)
    if (!S.contacts[k].object) slot = k;
  if (slot < 0) return;  // a full list drops it
  RadarContact& c = S.contacts[slot];
  c = RadarContact{};
  c.object = object;
  c.cls = cockpit_object_index(object);
  c.flags = object->flags;
  if (c.cls) c.flags = uint16_t(c.flags | exe_ds_word(uint32_t(c.cls) + CLASS_FLAGS) | HAS_CLASS);
  c.scope_x = SCOPE_CX, c.scope_y = SCOPE_CY;
  if (c.flags & HAS_CLASS) {
    c.kind = exe_ds_byte(uint32_t(c.cls) + CLASS_KIND);
    // Class kinds below 2 (as signed bytes) get 131, the height-coloured dot in draw_scope. All
    // others get 6.
    c.colour = int8_t(c.kind) < 2 ? 131 : 6;
  } else {
    c.kind = COCKPIT_NO_LAMP;
    // Classless contacts keep their flags as shade, at least 1, and start in the homing colour 12.
    c.shade = std::max<uint16_t>(c.flags, 1);
    c.colour = 12;
  }
}

void cockpit_radar_sweep(WorldObject* first) { sweep_list(first, 0); }

// Offsets are divided by 256 and wrapped to 16 bits, then rotated by the negated heading. After
// that they are shifted by the scope range, with x to the right and z upward. A rotated dz of 2560
// at range 9 puts the dot 5 pixels above the centre.
bool radar_project(int32_t x, int32_t z, int* sx, int* sy) {
  const WorldObject* p = player();
  if (!p) return false;
  int32_t dx = int16_t(uint16_t((int64_t(x) - p->x) >> 8)), dz = int16_t(uint16_t((int64_t(z) - p->z) >> 8));
  angle_rotate_point(angle_norm(-int32_t(p->heading)), 0, 0, &dx, &dz);
  const int r = scope_shift();
  *sx = int16_t(uint16_t((dx >> r) + SCOPE_CX));
  *sy = int16_t(uint16_t(SCOPE_CY - (dz >> r)));
  // Accepts a point only inside the clip rectangle, which S.clip stores as x, y, w, h.
  return *sx >= S.clip[0] && *sx < S.clip[0] + S.clip[2] && *sy >= S.clip[1] && *sy < S.clip[1] + S.clip[3];
}

uint16_t cockpit_object_index(const WorldObject* object) {
  GameContext* ctx = S.ctx;
  if (!ctx || !object) return 0;
  // The pool-to-mission-id table follows the World.
  if (S.indexed_pool != ctx->world.pool.data() || S.indexed_size != ctx->world.pool.size()) {
    game_index_objects(ctx);
    S.indexed_pool = ctx->world.pool.data();
    S.indexed_size = ctx->world.pool.size();
  }
  const MissionObject* m = mission_object(game_object_id(ctx, object));
  // Returns 0 for objects without a mission record, which callers treat as having no class.
  return m ? m->cls : 0;
}

void scope_glyph(int x, int y, int ch) {
  uint8_t* frame = cockpit_target();
  if (!frame) return;
  if (S.glyph_background_on)
    raster_fill_rect(cockpit_surface(), x, y, GLYPH_W, GLYPH_H, RASTER_SOLID | S.glyph_background);
  const int8_t c = int8_t(ch);
  if (c < 22) return;  // control codes and 128..255
  font_draw_glyph(&font_cyr4x6, frame, x, y, uint8_t(c), GLYPH_W, GLYPH_H, S.glyph_colour);
}

/*
 * Drives the weapons' pooled visual effects: explosions, smoke, craters, burning emitters and
 * decoys, plus the render hooks that draw them and the camera of the weapon views. Each spawn
 * picks a slot with choose() and moves that slot's pooled world object into place, so a new effect
 * can steal a live one. A burning explosion starts an emitter when it ends or is displaced, and
 * the emitter puffs smoke until it expires. wpn_effects_age and wpn_effects_frame advance effects
 * by ticks and seconds. The render hooks patch colour and radius words in the data segment before
 * each draw; random picks made in the classic pass are recorded and replayed in the hi-res pass so
 * both passes match.
 */
#include "sim/wpn_effects.h"

#include <algorithm>

#include "core/fixed.h"
#include "core/rng.h"
#include "flight/game.h"
#include "flight/game_views.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/mat.h"
#include "render/model.h"
#include "render/raster.h"
#include "render/render.h"
#include "render/rhd.h"
#include "render/world.h"
#include "sim/fmmath.h"
#include "sim/wpn_internal.h"
#include "sim/wpn_threat.h"

WpnEffects g_effects;

namespace {

WpnEffects& e = g_effects;

// An explosion lives 256 ticks; draw_explosion scales its growth and colour quarter by its age
// over this span.
constexpr int32_t EXPLOSION_TICKS = 256;
constexpr int32_t EMITTER_Y = 2560;  // 10 ft
constexpr uint16_t EMITTER_SECONDS = 45;
// Cap of a smoke puff's sideways drift, which grows by dt each aging step.
constexpr int16_t DRIFT_MAX = 2560;
// Most negative fall speed of a decoy; gravity stops adding below it.
constexpr int32_t DECOY_FALL_MAX = -5120;
constexpr uint32_t FLASH_X = 207704, FLASH_Y = 207716;  // six words each
constexpr uint32_t FLASH_ANGLES = 207738;                // sixteen words
constexpr uint32_t PLAIN_ANGLES = 207688;                // eight words
constexpr uint16_t FLASH_COLOURS = 3584, PLAIN_COLOURS = 3534;  // pattern keys by age quarter
constexpr uint16_t SMOKE_ROWS[3][3] = {{0x280C, 0x1404, 0x4108}, {0x2807, 0x1408, 0x4107}, {0x280E, 0x140A, 0x4102}};

// With no context, both clocks read 0.
uint16_t now() { return g_wpn.ctx ? g_wpn.ctx->seconds : 0; }
int32_t ticks() { return g_wpn.ctx ? int32_t(g_wpn.ctx->ticks) : 0; }
int detail() { return career.options.detail; }

// False for an index without a pooled object.
bool shown(int32_t index) {
  const WorldObject* o = wpn_object(index);
  return o && (o->flags & WOBJ_SHOWN);
}

void hide(int32_t index) {
  if (WorldObject* o = wpn_object(index)) o->flags = uint16_t(o->flags & ~WOBJ_SHOWN);
}

// The slot an effect takes: the highest whose object is not shown, else the
// oldest by start (the highest against slot 0 first, slot 0 winning a tie,
// then the others from the second-highest down, each only when strictly
// older). Slots without a pooled object are never taken; -1 when none is left.
template <typename Start>
int choose(int n, const int32_t* objects, Start start) {
  // First choice is a free slot, searched from the top down.
  for (int k = n - 1; k >= 0; k--)
    if (wpn_object(objects[k]) && !shown(objects[k])) return k;
  int best = -1;
  auto consider = [&](int k, bool tie_wins) {
    if (!wpn_object(objects[k])) return;
    if (best < 0 || start(k) < start(best) || (tie_wins && start(k) == start(best))) best = k;
  };
  // Example with starts {3, 7, 7, 3} and n = 4: slot 3 is taken first, then slot 0 ties it and
  // wins, and slots 2 and 1 are not older, so 0 is returned.
  consider(n - 1, false);
  consider(0, true);
  for (int k = n - 2; k >= 1; k--) consider(k, false);
  return best;
}

void place(int32_t index, const int32_t pos[3]) {
  WorldObject* o = wpn_object(index);
  if (!o) return;
  o->x = pos[0];
  o->y = pos[1];
  o->z = pos[2];
  o->flags |= WOBJ_SHOWN;
}

void force_draw(int32_t index) {
  if (WorldObject* o = wpn_object(index)) world_force_draw(&g_wpn.ctx->world, o);
}

void start_emitter(int32_t x, int32_t z) {
  // An inactive emitter is preferred; otherwise the one that started earlier is reused, with
  // emitter 1 taken on a tie.
  int k = !e.emitters[0].active ? 0 : !e.emitters[1].active ? 1 : -1;
  if (k < 0) k = e.emitters[0].start_second < e.emitters[1].start_second ? 0 : 1;
  BurningEmitter& m = e.emitters[k];
  const uint16_t t = now();
  // The brace list follows BurningEmitter's field order. The next puff is due at once, and the
  // emitter ends 45 s later.
  m = {1, x, EMITTER_Y, z, t, uint16_t(t + EMITTER_SECONDS), t};
  const int32_t pos[3] = {m.x, m.y, m.z};
  // Each emitter starts with one long (kind 0, 45 s) smoke at its spot.
  wpn_smoke(pos, 0);
}

int smoke_index(int32_t index) {
  for (int k = 0; k < WPN_SMOKES; k++)
    if (e.smokes[k].object == index) return k;
  return -1;
}

int decoy_index(int32_t index) {
  for (int k = 0; k < WPN_DECOYS; k++)
    if (e.decoys[k].object == index) return k;
  return -1;
}

// A screen offset at depth z of a point (dx, dy) feet across the view,
// in the units of the record being drawn.
void project_offset(int32_t dx, int32_t dy, int32_t z, int shift, int32_t* ox, int32_t* oy) {
  auto camera_units = [shift](int64_t feet) {
    // Feet become camera units scaled by 2^(16+shift), clamped to int32. For example, 1 ft at
    // shift 0 becomes 65536.
    return int32_t(std::clamp<int64_t>(feet * (int64_t(1) << (16 + shift)), INT32_MIN, INT32_MAX));
  };
  const Surface* s = render_surface();
  int32_t sx, sy;
  render_project_point(camera_units(dx), camera_units(dy), z, &sx, &sy);
  *ox = sx - s->centre_x;
  *oy = sy - s->centre_y;
}

// The next random pick of the explosion slot being drawn: drawn and recorded
// in the classic pass, replayed in the hi-res pass.
int pick(int slot, int k) {
  // Past the recorded picks the replay falls back to (slot - k) & 3, so the hi-res pass always
  // gets a value.
  if (rhd_pass_active) return k < e.pick_count[slot] ? e.picks[slot][k] : (slot - k) & 3;
  const int v = int(rng_bits(2));
  if (e.pick_count[slot] < WPN_PICKS) e.picks[slot][e.pick_count[slot]++] = uint8_t(v);
  return v;
}

// A spark: a small triangle at (x, y) pointing one of four ways.
void spark(Surface* s, int32_t x, int32_t y, int32_t side, int way, int colour) {
  // The tip lies h along the chosen way, and the base corners lie h/2 behind it and h/2 to each
  // side. For example, way 0 with h = 4 gives (x, y-4), (x+2, y+2) and (x-2, y+2).
  const int32_t h = std::max(side, int32_t(1));
  static const int DIRS[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const int dx = DIRS[way & 3][0], dy = DIRS[way & 3][1];
  const int32_t v[6] = {x + dx * h, y + dy * h, x - dy * h / 2 - dx * h / 2, y + dx * h / 2 - dy * h / 2,
                        x + dy * h / 2 - dx * h / 2, y - dx * h / 2 - dy * h / 2};
  raster_poly(s, v, 3, colour);
}

void draw_explosion(int slot, int screen_x, int screen_y) {
  const ExplosionSlot& x = e.explosions[slot];
  const RenderRecord* r = render_current_record();
  Surface* s = render_surface();
  if (!r || !s) return;
  // Age in ticks since the explosion started; it normally runs 0..256.
  const int32_t a = ticks() - x.start_tick;
  // Only the low 16 bits of view_z are used, placed in the high word.
  const int32_t z = int32_t(uint32_t(uint16_t(r->view_z)) << 16);
  const int shift = r->lod_shift;
  // Colour quarter is 4a/256; for example, a = 130 gives 2. It is clamped to 0..255, so a late
  // frame only reads further along the colour table.
  const int quarter = int(std::clamp<int64_t>(4 * int64_t(a) / 256, 0, 255));
  int32_t ox, oy;
  int index = 0;
  if (x.flash) {
    // Flash radius is the projected width of 32 + 60a/256 ft; at a = 128 that is 62 ft.
    project_offset(32 + 60 * a / 256, 0, z, shift, &ox, &oy);
    const int32_t radius = ox;
    const int key = exe_ds_byte(uint32_t(FLASH_COLOURS + 2 * quarter));
    // Six discs spread from the centre by table offsets scaled by age. Their colour's low byte
    // alternates between 8 and 7 by parity.
    for (int k = 0; k < 6; k++) {
      const int32_t dx = int16_t(exe_word(FLASH_X + 2 * uint32_t(k))) * a / 256;
      const int32_t dy = int16_t(exe_word(FLASH_Y + 2 * uint32_t(k))) * a / 256;
      project_offset(dx, dy, z, shift, &ox, &oy);
      raster_disc(s, screen_x + ox, screen_y + oy, radius, key * 256 + 8 - (k & 1));
    }
    // Sixteen sparks on rays 16·i·a/256 ft long. The ray angles are rotated by the explosion's
    // serial, so each new explosion is turned.
    for (int i = 0; i < 16; i++) {
      int16_t px = int16_t(16 * i * a / 256), pz = 0;
      math_rotate2d(int16_t(exe_word(FLASH_ANGLES + 2 * uint32_t((i + x.serial) & 15))), &px, &pz);
      project_offset(px, pz, z, shift, &ox, &oy);
      spark(s, screen_x + ox, screen_y + oy, radius / 8, pick(slot, index++), 0xFF0C);
    }
    return;
  }
  // A plain explosion is a single disc growing from 8 to 28 ft. Its eight sparks appear only at a
  // detail above 0.
  project_offset(8 + 20 * a / 256, 0, z, shift, &ox, &oy);
  const int32_t radius = ox;
  raster_disc(s, screen_x, screen_y, radius, exe_ds_byte(uint32_t(PLAIN_COLOURS + 2 * quarter)) * 256 + 7);
  if (detail() == 0) return;
  for (int i = 0; i < 8; i++) {
    int16_t px = int16_t(12 * i * a / 256), pz = 0;
    math_rotate2d(int16_t(exe_word(PLAIN_ANGLES + 2 * uint32_t((i + x.serial) & 7))), &px, &pz);
    project_offset(px, pz, z, shift, &ox, &oy);
    spark(s, screen_x + ox, screen_y + oy, radius / 8, pick(slot, index++), 0xFF0F);
  }
}

// A decoy's flicker draw: drawn and recorded in the classic pass, replayed
// (0 beyond the recorded ones) in the hi-res pass.
uint16_t decoy_draw(int decoy, int k, uint32_t (*draw)(uint32_t), uint32_t n) {
  // At most two decoy draws are recorded; any later index replays as 0.
  if (rhd_pass_active) return k < e.decoy_pick_count[decoy] ? e.decoy_picks[decoy][k] : 0;
  const uint16_t v = uint16_t(draw(n));
  if (e.decoy_pick_count[decoy] < 2) e.decoy_picks[decoy][e.decoy_pick_count[decoy]++] = v;
  return v;
}

void write_word(uint16_t ds, uint16_t value) {
  // Writes nothing when the word would reach past the image. Otherwise it writes the low byte,
  // then the high byte.
  if (uint64_t(EXE_DS_BASE) + ds + 1 >= exe_image.size) return;
  model_patch_ds_byte(ds, uint8_t(value));
  model_patch_ds_byte(uint32_t(ds) + 1, uint8_t(value >> 8));
}

// Adapts rng_bits to the uint32_t(uint32_t) signature that decoy_draw takes.
uint32_t bits(uint32_t n) { return rng_bits(int(n)); }

}  // namespace

const WpnEffects& wpn_effects() { return e; }

void wpn_effects_clear() {
  e = WpnEffects{};
  // -1: no explosion slot being drawn.
  e.drawing = -1;
}

void wpn_explosion(const int32_t position[3], bool burning, bool flash) {
  if (!g_wpn.ctx) return;
  const int k = choose(WPN_EXPLOSIONS, g_wpn.explosion_objects, [](int j) { return e.explosions[j].start_tick; });
  if (k < 0) return;
  ExplosionSlot& x = e.explosions[k];
  x.object = g_wpn.explosion_objects[k];
  // When the reused slot is still showing, it is hidden first. If it was burning, its fire is kept
  // by starting an emitter where it stood.
  if (shown(x.object)) {
    hide(x.object);
    if (x.burning) {
      const WorldObject* o = wpn_object(x.object);
      start_emitter(o->x, o->z);
    }
  }
  place(x.object, position);
  x.start_tick = ticks();
  x.end_tick = fixed_wrap32(int64_t(x.start_tick) + EXPLOSION_TICKS);
  // The serial wraps at 16 bits and also rotates the spark pattern.
  x.serial = e.serial = fixed_wrap16(int32_t(e.serial) + 1);
  x.flash = flash;
  x.burning = burning;
  force_draw(x.object);
}

void wpn_explode_player(GameContext* ctx) {
  g_wpn.ctx = ctx;
  if (!ctx->player) return;
  int32_t pos[3];
  wpn_position(ctx->player, pos);
  wpn_explosion(pos, false, true);
}

void wpn_smoke(const int32_t position[3], int kind) {
  if (!g_wpn.ctx) return;
  const int k = choose(WPN_SMOKES, g_wpn.smoke_objects, [](int j) { return int32_t(e.smokes[j].start_second); });
  if (k < 0) return;
  SmokeSlot& s = e.smokes[k];
  s.object = g_wpn.smoke_objects[k];
  // active_smokes counts the shown smokes. A displaced one is taken off before the new one is
  // added, so the count stays right.
  if (shown(s.object)) {
    hide(s.object);
    e.active_smokes--;
  }
  place(s.object, position);
  const uint16_t t = now();
  s.drift = 0;
  s.start_second = t;
  // Kind 1 lasts 25 s and kind 0 lasts 45 s. Any other kind never expires by time; kind 2 instead
  // ends when it sinks below y 1.
  s.end_second = kind == 1 ? uint16_t(t + 25) : kind == 0 ? uint16_t(t + 45) : 0xFFFF;
  e.active_smokes++;
  s.kind = uint8_t(kind);
  force_draw(s.object);
}

void wpn_crater(int32_t x, int32_t z) {
  if (!g_wpn.ctx) return;
  const int k = choose(WPN_CRATERS, g_wpn.crater_objects, [](int j) { return e.craters[j].placed_tick; });
  if (k < 0) return;
  CraterSlot& c = e.craters[k];
  c.object = g_wpn.crater_objects[k];
  // Unlike explosions and smoke, a reused crater is hidden with no further effect.
  hide(c.object);
  WorldObject* o = wpn_object(c.object);
  // The heading is a random value below 2880 only at detail 2 or more; otherwise it is 0.
  o->heading = int16_t(detail() >= 2 ? rng_below(2880) : 0);
  const int32_t pos[3] = {x, 0, z};
  place(c.object, pos);
  c.placed_tick = ticks();
  force_draw(c.object);
}

void wpn_crater_player(GameContext* ctx) {
  g_wpn.ctx = ctx;
  if (ctx->player) wpn_crater(ctx->player->x, ctx->player->z);
}

void wpn_effects_age(GameContext* ctx) {
  const int32_t t = int32_t(ctx->ticks);
  for (int k = WPN_EXPLOSIONS - 1; k >= 0; k--) {
    ExplosionSlot& x = e.explosions[k];
    // An explosion ends once its end tick is not after the current tick.
    if (!shown(x.object) || x.end_tick > t) continue;
    hide(x.object);
    if (x.burning) {
      const WorldObject* o = wpn_object(x.object);
      start_emitter(o->x, o->z);
    }
  }
  // With no shown smoke, the whole smoke loop is skipped.
  if (e.active_smokes == 0) return;
  const uint16_t s_now = ctx->seconds;
  const int dt = ctx->dt;
  for (int k = WPN_SMOKES - 1; k >= 0; k--) {
    SmokeSlot& s = e.smokes[k];
    WorldObject* o = wpn_object(s.object);
    if (!o || !(o->flags & WOBJ_SHOWN)) continue;
    if (s.end_second != 0xFFFF && s_now > s.end_second) {
      hide(s.object);
      e.active_smokes--;
      continue;
    }
    // Kinds 1 and 2 drift along x by drift·dt/256. Kind 1 rises and kind 2 sinks 14 units per dt.
    if (s.kind == 1 || s.kind == 2) {
      o->x = fixed_wrap32(int64_t(o->x) + ((int64_t(s.drift) * dt) >> 8));
      if (s.kind == 1) {
        o->y = fixed_wrap32(int64_t(o->y) + 14 * dt);
      } else {
        o->y = fixed_wrap32(int64_t(o->y) - 14 * dt);
        if (o->y < 1) {
          hide(s.object);
          e.active_smokes--;
          continue;
        }
      }
      s.drift = int16_t(std::min(int32_t(s.drift) + dt, int32_t(DRIFT_MAX)));
    }
    // Every shown smoke spins 80 angle units on each axis per call, whatever its kind.
    o->heading = int16_t(math_angle_norm(o->heading + 80));
    o->pitch = int16_t(math_angle_norm(o->pitch + 80));
    o->roll = int16_t(math_angle_norm(o->roll + 80));
  }
}

void wpn_effects_frame(GameContext* ctx) {
  g_wpn.ctx = ctx;
  const uint16_t t = ctx->seconds;
  for (BurningEmitter& m : e.emitters) {
    if (!m.active) continue;
    // Once end_second is reached, the emitter stops without a last puff. Until then it adds a
    // kind-1 smoke every 3 s.
    if (t >= m.end_second) {
      m.active = 0;
    } else if (t >= m.next_puff_second) {
      const int32_t pos[3] = {m.x, m.y, m.z};
      wpn_smoke(pos, 1);
      m.next_puff_second = uint16_t(t + 3);
    }
  }
  const int32_t now_ticks = int32_t(ctx->ticks);
  const int dt = ctx->dt;
  for (int k = WPN_DECOYS - 1; k >= 0; k--) {
    DecoyRecord& d = e.decoys[k];
    WorldObject* o = wpn_object(d.object);
    if (!o || !(o->flags & WOBJ_SHOWN)) continue;
    // A decoy is hidden once past its end tick or at or below the ground.
    if (now_ticks > d.end_tick || o->y <= 0) {
      hide(d.object);
      continue;
    }
    if (detail() > 1) {
      o->heading = int16_t(rng_below(2880));
      o->pitch = int16_t(rng_below(2880));
      o->roll = int16_t(rng_below(2880));
    } else {
      o->heading = o->pitch = o->roll = 0;
    }
    o->x = fixed_wrap32(int64_t(o->x) + ((int64_t(dt) * d.vx) >> 8));
    o->y = fixed_wrap32(int64_t(o->y) + ((int64_t(dt) * d.vy) >> 8));
    o->z = fixed_wrap32(int64_t(o->z) + ((int64_t(dt) * d.vz) >> 8));
    // Horizontal drag applies from drag_tick on. For chaff, f = 256 - dt·196/256; for example, dt
    // = 64 gives 207, about 0.81 of the speed kept.
    if (now_ticks >= d.drag_tick) {
      int32_t f;
      if (d.type == WPN_DECOY_CHAFF) {
        f = 256 - ((dt * 196) >> 8);
      } else {
        // For flares, dt = 64 gives f = 176. From dt 205 on the guard makes f 0, since 205·320/256
        // = 256, so f never goes negative and horizontal motion simply stops.
        f = 256 - (dt < 205 ? (dt * 320) >> 8 : 256);
      }
      d.vx = int32_t(int64_t(d.vx) * f / 256);
      d.vz = int32_t(int64_t(d.vz) * f / 256);
    }
    // Gravity removes 20·dt from vy each frame, down to DECOY_FALL_MAX.
    d.vy = std::max(fixed_wrap32(int64_t(d.vy) - 20 * dt), DECOY_FALL_MAX);
  }
}

void wpn_install_hooks(GameContext* ctx, bool with_designator) {
  g_wpn.ctx = ctx;
  render_hooks.before_draw = wpn_hook_smoke;
  render_hooks.marker = wpn_hook_explosion;
  // The designator hook is installed only on request and can be removed alone with
  // wpn_remove_designator.
  render_hooks.after_collect = with_designator ? wpn_hook_designator : nullptr;
}

void wpn_remove_designator() { render_hooks.after_collect = nullptr; }

void wpn_hook_smoke(WorldObject* object) {
  if (!g_wpn.ctx) return;
  const int index = wpn_world_index(g_wpn.ctx, object);
  if (!index) return;
  const int s = smoke_index(index);
  if (s >= 0) {
    const SmokeSlot& p = e.smokes[s];
    // Kinds above 2 use the last colour row.
    const uint16_t* row = SMOKE_ROWS[std::min<int>(p.kind, 2)];
    for (int k = 0; k < 3; k++) wpn_smoke_colour(WPN_SMOKE_COLOURS[k], row[k]);
    const int16_t age = fixed_wrap16(int32_t(now()) - p.start_second);
    // Radius growth: kind 0 keeps the base sizes, kind 1 grows with age in seconds, and kind 2
    // grows four times as fast. For example, kind 1 at 25 s makes the first radius 18 + 36 = 54.
    const int16_t a = p.kind == 0 ? 0 : p.kind == 1 ? age : fixed_wrap16(4 * int32_t(age));
    write_word(WPN_SMOKE_RADII[0], uint16_t(18 + math_muldiv(36, a, 25)));
    write_word(WPN_SMOKE_RADII[1], uint16_t(20 + math_muldiv(40, a, 25)));
    write_word(WPN_SMOKE_RADII[2], uint16_t(16 + math_muldiv(32, a, 25)));
    return;
  }
  const int d = decoy_index(index);
  if (d < 0) return;
  // Picks are reset only in the classic pass, so the hi-res pass replays the same ones.
  if (!rhd_pass_active) e.decoy_pick_count[d] = 0;
  const uint16_t colour_pick = decoy_draw(d, 0, bits, 2);
  wpn_smoke_colour(WPN_FLARE_COLOUR, exe_ds_word(uint32_t(WPN_DECOY_COLOURS) + 2 * colour_pick));
  // Ticks past the decoy's first 256. Until then its radius stays 10.
  const int16_t k = fixed_wrap16(int64_t(ticks()) - e.decoys[d].start_tick - 256);
  uint16_t radius = 10;
  // After that, the radius grows by 120 per 1024 ticks, plus a recorded random pick. For example,
  // k = 512 gives 60 plus the pick.
  if (k > 0) radius = uint16_t(decoy_draw(d, 1, rng_below, 5) + math_muldiv(k, 120, 1024));
  write_word(WPN_FLARE_RADIUS, radius);
}

void wpn_hook_explosion(WorldObject* object, int marker_id, int screen_x, int screen_y) {
  if (marker_id != WPN_MARKER_EXPLOSION || !g_wpn.ctx) return;
  const int index = wpn_world_index(g_wpn.ctx, object);
  if (!index) return;
  for (int k = WPN_EXPLOSIONS - 1; k >= 0; k--) {
    if (e.explosions[k].object != index) continue;
    // Records which slot is being drawn. In the classic pass the slot's picks restart, so each
    // frame draws and records afresh.
    e.drawing = k;
    if (!rhd_pass_active) e.pick_count[k] = 0;
    draw_explosion(k, screen_x, screen_y);
    return;
  }
}

void wpn_smoke_colour(uint16_t ds_offset, uint16_t colour) { write_word(ds_offset, colour); }

int wpn_camera(GameContext* ctx, int32_t position[3], int32_t* heading, int32_t* pitch, int32_t* roll,
               int32_t* free_flag) {
  g_wpn.ctx = ctx;
  const WorldObject* target = wpn_object_of_id(ctx->view_target_id);
  if (!target) return 0;
  // Both chase views look between the player's view target and the object of view_target_id; the
  // mode only swaps which one is a and which is b. The eye is 5120 above a, and the camera starts
  // 6400 above a and is moved 51200 along the bearing.
  if (ctx->view_mode == VIEW_TARGET || ctx->view_mode == VIEW_FROM_TARGET) {
    const WorldObject* a = ctx->view_mode == VIEW_TARGET ? ctx->view_target : target;
    const WorldObject* b = ctx->view_mode == VIEW_TARGET ? target : ctx->view_target;
    if (!a || !b) return 0;
    const WorldPoint eye = {a->x, fixed_wrap32(int64_t(a->y) + 5120), a->z};
    const WorldPoint seen = {b->x, b->y, b->z};
    int32_t h, el;
    math_bearing(&seen, &eye, &h, &el);
    WorldPoint cam = {a->x, fixed_wrap32(int64_t(a->y) + 6400), a->z};
    math_move_along(&cam, 51200, math_angle_norm(el + 1440), h);
    position[0] = cam.x;
    // The camera is kept at a height of 1280 or more.
    position[1] = std::max(cam.y, int32_t(1280));
    position[2] = cam.z;
    *heading = h;
    *pitch = el;
    *roll = 0;
    *free_flag = 1;
    return 1;
  }
  if (ctx->view_mode == VIEW_RIDE) {
    Mat3 m;
    mat_from_hpr(&m, angle_norm(target->heading), angle_norm(target->pitch), angle_norm(target->roll));
    // A point 5 units up in the object's own frame is rotated and scaled down by 256, so the
    // camera rides above the object along its orientation. Its height is kept at 256 or more.
    int32_t up[3] = {0, 5 << 16, 0};
    math_mat_apply(&m, up);
    position[0] = fixed_wrap32(int64_t(target->x) + (up[0] >> 8));
    position[1] = std::max(fixed_wrap32(int64_t(target->y) + (up[1] >> 8)), int32_t(256));
    position[2] = fixed_wrap32(int64_t(target->z) + (up[2] >> 8));
    // Objects flagged WOBJ_NO_ROTATION give the ride camera zero angles.
    const bool fixed = target->flags & WOBJ_NO_ROTATION;
    *heading = fixed ? 0 : target->heading;
    *pitch = fixed ? 0 : target->pitch;
    *roll = fixed ? 0 : target->roll;
    *free_flag = 0;
    return 1;
  }
  // 0 for any other view mode, and also when there is no view target. free_flag is 1 for the chase
  // views and 0 for the ride view.
  return 0;
}

WorldObject* wpn_camera_object(GameContext* ctx) {
  g_wpn.ctx = ctx;
  // Only the ride view has a camera object.
  return ctx->view_mode == VIEW_RIDE ? wpn_object_of_id(ctx->view_target_id) : nullptr;
}

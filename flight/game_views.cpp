/*
 * Places the camera for each view mode relative to the view target. It also keeps a fixed set of
 * shadow slots following nearby AI-flown aircraft, and flies the ejection seat and canopy through
 * the parachute stages. game_views_start clears the file's state (roll lag, observer point and
 * ejection state) at the start of a flight, and game_view_reset clears the roll lag and look
 * angles whenever the view changes. Each frame, game_camera_place writes ctx->camera and
 * game_shadows_frame moves the shadows. game_eject starts the ejection once, and game_eject_step
 * then advances it every frame until the seat lands.
 */
#include "flight/game_views.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/mods.h"
#include "flight/game.h"
#include "flight/hud.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/display.h"
#include "render/mat.h"
#include "sim/ai.h"
#include "sim/damage.h"
#include "sim/fmmath.h"
#include "sim/wpn_effects.h"
#include "sound/sound.h"

GameEjectState game_eject_state;

namespace {

// 256 position units make one foot; the traces below shift right by 8 to print feet.
constexpr int32_t FOOT = 256;
// Sixteen samples taken 8 ticks apart span 128 ticks, which gives the half-second lag.
constexpr int ROLL_SAMPLES = 16;
constexpr int32_t OVER_ALTITUDE_MAX = INT32_MAX / FOOT;  // feet that still fit a position
// Start of a table in the data segment made of 4-byte entries: a descriptor word followed by its
// shadow descriptor word.
constexpr uint16_t DS_SHADOW_PAIRS = 0x1D8E;
constexpr int32_t SHADOW_REACH = 1280000;  // 5000 ft, |dx| + |dz|
constexpr int32_t SEAT_HIGH = 0xEFFFF;     // the seat noses down above this

// The chase view's roll, following the target's about half a second late.
struct LaggedRoll {
  int16_t samples[ROLL_SAMPLES];  // [0] the oldest
  uint32_t last_sample;           // ticks
  int16_t smoothed;
  uint16_t last_frame;  // ticks, low 16 bits
};
// Shared by every chase-view frame; it is reset by game_views_start and game_view_reset.
LaggedRoll g_roll;
int32_t g_observer[3];  // view 2's camera position

// The sum is done in 64 bits and saturates at the int32 limits instead of wrapping.
int32_t add_clamped(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); }

// An offset of (x, z) feet turned by angle, added to a position.
void place_turned(const WorldObject* t, int angle, int16_t x_ft, int16_t z_ft, int32_t pos[3]) {
  // Only the horizontal offset is turned; the height is copied from the target.
  math_rotate2d(angle, &x_ft, &z_ft);
  pos[0] = add_clamped(t->x, int64_t(x_ft) * FOOT);
  pos[1] = t->y;
  pos[2] = add_clamped(t->z, int64_t(z_ft) * FOOT);
}

int16_t lagged_roll(const GameContext* ctx, int target_roll) {
  LaggedRoll& r = g_roll;
  // One sample is pushed for every 8 ticks that have passed. For example, 20 ticks give 2 shifts,
  // last_sample moves on by 16, and the remaining 4 ticks count toward the next call. A clock that
  // went backwards pushes nothing.
  const uint32_t due = ctx->ticks >= r.last_sample ? (ctx->ticks - r.last_sample) / 8 : 0;
  // Beyond 16 shifts, every sample would already be the current roll, so the loop stops there.
  const uint32_t shifts = std::min<uint32_t>(due, ROLL_SAMPLES);
  for (uint32_t k = 0; k < shifts; k++) {
    std::copy(r.samples + 1, r.samples + ROLL_SAMPLES, r.samples);
    r.samples[ROLL_SAMPLES - 1] = int16_t(target_roll);
  }
  r.last_sample += due * 8;
  const int16_t elapsed = int16_t(uint16_t(ctx->ticks) - r.last_frame);
  r.last_frame = uint16_t(ctx->ticks);
  // The turn rate is 240/256 of the elapsed ticks per call, so a 16-tick frame turns by 15 angle
  // units toward the oldest sample. The 16-bit elapsed value survives tick wrap-around.
  const int step = int16_t((elapsed * 240) >> 8);
  r.smoothed = int16_t(math_turn_toward(step, r.samples[0], r.smoothed));
  return r.smoothed;
}

// --- shadows -------------------------------------------------------------------

bool flying_object(const WorldObject* o) { return (o->flags & 0x0801) == 0x0801; }

// Taxicab distance in x and z, worked in 64 bits and capped at INT32_MAX; it matches the |dx| +
// |dz| meaning of SHADOW_REACH.
int32_t camera_distance(const GameContext* ctx, const WorldObject* o) {
  const int64_t d = std::abs(int64_t(o->x) - ctx->camera.x) + std::abs(int64_t(o->z) - ctx->camera.z);
  return int32_t(std::min<int64_t>(d, INT32_MAX));
}

uint16_t shadow_descriptor(uint16_t desc) {
  // The first entry that matches the descriptor, or the first zero entry, supplies the shadow
  // descriptor; 0 is returned if the scan runs off the end of the segment.
  for (uint32_t at = DS_SHADOW_PAIRS; at + 3 < 0x10000; at += 4) {
    const uint16_t d = exe_ds_word(at);
    if (d == desc || d == 0) return exe_ds_word(at + 2);
  }
  return 0;
}

void free_slot(GameContext* ctx, int slot) {
  const int id = ctx->shadow_ids[slot];
  // Clearing AI_FLAG_SHADOWED lets the object be offered again later; the slot's shadow object is
  // hidden and the slot emptied.
  if (AiRecord* r = game_ai_record(id)) r->flags = uint8_t(r->flags & ~AI_FLAG_SHADOWED);
  if (WorldObject* s = ctx->shadow_objects[slot]) s->flags = uint16_t(s->flags & ~WOBJ_SHOWN);
  ctx->shadow_ids[slot] = 0;
}

WorldObject* shadowed(const GameContext* ctx, int slot) {
  const int id = ctx->shadow_ids[slot];
  // Only ids from 1 to below object_count resolve; any other id reads as an empty object and its
  // slot is freed on review.
  return id > 0 && id < ctx->object_count ? ctx->objects[id] : nullptr;
}

void review_slots(GameContext* ctx) {
  for (int slot = GAME_SHADOWS - 1; slot >= 0; slot--) {
    if (!ctx->shadow_ids[slot]) continue;
    const WorldObject* o = shadowed(ctx, slot);
    // A slot is freed when its object is gone, hidden, wrecked or beyond reach.
    if (!o || !(o->flags & WOBJ_SHOWN) || o->desc == GAME_DESC_WRECK || camera_distance(ctx, o) > SHADOW_REACH)
      free_slot(ctx, slot);
  }
}

void offer(GameContext* ctx, WorldObject* o) {
  if (!flying_object(o) || o == ctx->player || o->desc == GAME_DESC_WRECK) return;
  const int id = game_object_id(ctx, o);
  AiRecord* r = game_ai_record(id);
  const MissionObject* m = mission_object(id);
  // Only AI-driven mission objects of a class with the brains flag and a kind of at most 1 get a
  // shadow. AI_FLAG_SHADOWED prevents one object from taking two slots.
  if (!r || !m || id > mission_state.object_count) return;
  if (!(exe_ds_byte(uint32_t(m->cls) + EXE_CLASS_AI_FLAGS) & EXE_CLASS_AI_BRAINS)) return;
  if (exe_ds_byte(uint32_t(m->cls) + EXE_CLASS_KIND) > 1) return;
  if (camera_distance(ctx, o) > SHADOW_REACH || (r->flags & AI_FLAG_SHADOWED)) return;
  // Slots fill from the highest index downward; if none is free, the object is skipped until the
  // next review.
  for (int slot = GAME_SHADOWS - 1; slot >= 0; slot--) {
    if (ctx->shadow_ids[slot]) continue;
    ctx->shadow_ids[slot] = uint16_t(id);
    r->flags = uint8_t(r->flags | AI_FLAG_SHADOWED);
    ai_wake_now(id);
    if (WorldObject* s = ctx->shadow_objects[slot]) {
      s->flags = uint16_t(s->flags | WOBJ_SHOWN);
      s->desc = shadow_descriptor(o->desc);
    }
    return;
  }
}

bool shadow_trace() {
  // The environment is read once, on the first call.
  static const bool on = std::getenv("ZR_SHADOW_TRACE") != nullptr;
  return on;
}

// --- ejection ------------------------------------------------------------------

// The seat or canopy speeds: (0, up, forward) turned by the attitude matrix.
void launch_axes(const Mat3& m, int32_t up, int32_t forward, GameEjectAxis axes[3]) {
  for (int r = 0; r < 3; r++)
    axes[r].speed = int16_t((int64_t(m.m[3 * r + 1]) * up + int64_t(m.m[3 * r + 2]) * forward) >> 14);
}

int16_t approach(int16_t value, int16_t target, int16_t rate, int dt) {
  // The step is rate*dt/256 and at least 1, and the value snaps to the target once within a step.
  // For example, rate 1600 with dt 16 moves by 100 per call.
  const int step = std::max(1, rate * dt / 256);
  const int d = target - value;
  if (std::abs(d) < step) return target;
  return int16_t(value + (d > 0 ? step : -step));
}

// Moves an object by its speeds over dt ticks; z moves 16 times faster than
// the other axes, as the 1990 game has it.
void fly(WorldObject* o, GameEjectAxis axes[3], int dt) {
  // Speeds are eased first, so the move uses this call's new speed; each move is truncated to 16
  // bits before it is added.
  for (int a = 0; a < 3; a++) axes[a].speed = approach(axes[a].speed, axes[a].target, axes[a].rate, dt);
  o->x = int32_t(uint32_t(o->x) + uint32_t(int32_t(int16_t(axes[0].speed * dt / 256))));
  o->y = int32_t(uint32_t(o->y) + uint32_t(int32_t(int16_t(axes[1].speed * dt / 256))));
  o->z = int32_t(uint32_t(o->z) + uint32_t(int32_t(int16_t(axes[2].speed * dt / 16))));
}

// Puts the arguments into the order that math_turn_toward takes.
int16_t turn_to(int current, int target, int step) { return int16_t(math_turn_toward(step, target, current)); }

void hide(WorldObject* o) {
  if (o) o->flags = uint16_t(o->flags & ~WOBJ_SHOWN);
}

void explode_at(const WorldObject* o) {
  const int32_t pos[3] = {o->x, o->y, o->z};
  wpn_explosion(pos, false, false);
}

}  // namespace

void game_views_start(GameContext* ctx) {
  g_roll = LaggedRoll{};
  // Starting the sample clock at the current tick stops the first chase frame from pushing a burst
  // of stale samples.
  g_roll.last_sample = ctx->ticks;
  g_roll.last_frame = uint16_t(ctx->ticks);
  std::fill(std::begin(g_observer), std::end(g_observer), 0);
  game_eject_state = GameEjectState{};
}

void game_view_reset(GameContext* ctx) {
  g_roll.last_sample = ctx->ticks;
  g_roll.smoothed = 0;
  // The chase roll history starts level after every view change; the look angles, the HUD, the
  // visible set and the interpolation are reset along with it.
  std::fill(std::begin(g_roll.samples), std::end(g_roll.samples), int16_t(0));
  ctx->look_heading = ctx->look_pitch = 0;
  hud_redraw();
  world_clear_visible(&ctx->world);
  display_reset_interp();
}

void game_observer_place(GameContext* ctx) {
  const WorldObject* t = ctx->view_target;
  if (!t) return;
  // The offset of 100 and 2500 ft, turned by the target's heading, is fixed at the moment of
  // selection. The camera then stays put while the target moves. Its height is 3840 units, which
  // is 15 ft.
  place_turned(t, angle_norm(t->heading), 100, 2500, g_observer);
  g_observer[1] = 3840;
}

int32_t game_over_step_up(int32_t alt) {
  // Steps are 250 below 1000 ft, 1000 below 10000, 2500 below 50000 and 5000 above that; a step
  // that would pass OVER_ALTITUDE_MAX is refused.
  const int32_t step = alt < 1000 ? 250 : alt < 10000 ? 1000 : alt < 50000 ? 2500 : 5000;
  return alt <= OVER_ALTITUDE_MAX - step ? alt + step : alt;
}

int32_t game_over_step_down(int32_t alt) {
  // Using <= here makes the step down undo the step up. For example, 1000 goes up to 2000 and 2000
  // comes back down to 1000; the floor is 50 ft.
  const int32_t step = alt <= 1000 ? 250 : alt <= 10000 ? 1000 : alt <= 50000 ? 2500 : 5000;
  return std::max(alt - step, 50);
}

void game_camera_place(GameContext* ctx) {
  const WorldObject* t = ctx->view_target;
  Camera& c = ctx->camera;
  if (!t) return;
  const int th = angle_norm(t->heading), tp = angle_norm(t->pitch), tr = angle_norm(t->roll);
  int32_t pos[3] = {t->x, t->y, t->z};
  int32_t heading = th, pitch = tp, roll = tr, zoom_offset = 0;
  switch (ctx->view_mode) {
    case VIEW_CHASE:
      // 150 ft behind the target, with level pitch and the lagged roll.
      place_turned(t, th, 0, -150, pos);
      pitch = 0;
      roll = angle_norm(lagged_roll(ctx, tr));
      zoom_offset = 1;
      break;
    case VIEW_COCKPIT: break;
    case VIEW_OBSERVER: {
      // The observer point chosen in game_observer_place, aimed at the target.
      std::copy(std::begin(g_observer), std::end(g_observer), pos);
      const WorldPoint target = {t->x, t->y, t->z}, from = {pos[0], pos[1], pos[2]};
      math_bearing(&target, &from, &heading, &pitch);
      roll = 0;
      zoom_offset = 2;
      break;
    }
    case VIEW_OVER:
      // At least 100 ft above the target, otherwise at the chosen overhead altitude.
      pos[1] = int32_t(std::max<int64_t>(int64_t(t->y) + 100 * FOOT, int64_t(ctx->over_altitude) * FOOT));
      pitch = 2160;  // straight down
      roll = 0;
      break;
    case VIEW_ORBIT:
      // The camera circles by 40 units per frame and wraps at 2880, so one full orbit takes 72
      // frames.
      ctx->orbit_angle = int16_t(ctx->orbit_angle + 40 >= 2880 ? 0 : ctx->orbit_angle + 40);
      place_turned(t, ctx->orbit_angle, 0, -150, pos);
      heading = ctx->orbit_angle;
      pitch = roll = 0;
      zoom_offset = 1;
      break;
    case VIEW_SIDE_RIGHT:
    case VIEW_SIDE_LEFT:
    case VIEW_FRONT: {
      // The camera is 150 ft out along the target's heading plus 0, 1440 or 720, 5 ft (1280 units)
      // below it, and faces a quarter turn on from that angle.
      const int a = angle_norm(th + (ctx->view_mode == VIEW_SIDE_RIGHT ? 0 : ctx->view_mode == VIEW_SIDE_LEFT ? 1440 : 720));
      place_turned(t, a, 150, 0, pos);
      pos[1] = add_clamped(t->y, -1280);
      heading = angle_norm(a + 720);
      pitch = roll = 0;
      zoom_offset = 1;
      break;
    }
    case VIEW_REAR: {
      Mat3 m;
      mat_from_hpr(&m, th, tp, tr);
      // An offset in the target's own frame is turned by its attitude and scaled down by 8 bits.
      // The view faces backwards, so pitch and roll are mirrored.
      int32_t offset[3] = {0, 10 << 16, -(3 << 16)};
      math_mat_apply(&m, offset);
      for (int a = 0; a < 3; a++) pos[a] = add_clamped(pos[a], offset[a] >> 8);
      heading = angle_norm(th + 1440);
      pitch = angle_norm(-tp);
      roll = angle_norm(-tr);
      break;
    }
    case VIEW_MOD: {
      const ModRecord* mod = ctx->mod_camera;
      if (!mod || !mod->hooks.camera_frame) break;
      // A true return from the hook is a cut: the visible set and the interpolation are cleared.
      // The zoom offset is then capped so that zoom plus offset stays at most 13.
      if (mod->hooks.camera_frame(ctx, pos, &heading, &pitch, &roll, &zoom_offset)) {
        world_clear_visible(&ctx->world);
        display_reset_interp();
      }
      zoom_offset = std::min(zoom_offset, 13 - ctx->zoom);
      break;
    }
    default:
      // Other modes ask the weapon camera; if it declines, the camera sits at the target, level
      // and without zoom offset.
      if (!wpn_camera(ctx, pos, &heading, &pitch, &roll, &zoom_offset)) {
        pitch = roll = 0;
        zoom_offset = 0;
      }
      break;
  }
  c.x = pos[0];
  c.y = pos[1];
  c.z = pos[2];
  c.heading = angle_norm(heading);
  c.pitch = angle_norm(pitch);
  c.roll = angle_norm(roll);
  ctx->zoom_offset = zoom_offset;
}

void game_shadows_frame(GameContext* ctx) {
  const int detail = career.options.detail;
  // At detail 1 or below, shadows are off: every slot is freed once, when the detail level
  // changes, and nothing more is done.
  if (detail <= 1) {
    if (detail != ctx->shadow_detail) {
      ctx->shadow_detail = uint8_t(detail);
      for (int slot = GAME_SHADOWS - 1; slot >= 0; slot--)
        if (ctx->shadow_ids[slot]) free_slot(ctx, slot);
    }
    return;
  }
  // Slots are reviewed and new aircraft offered once per game second. At times of day 1 and 4, no
  // new shadows are offered, but existing ones are kept.
  if (ctx->seconds != uint16_t(ctx->shadow_second)) {
    ctx->shadow_second = int16_t(ctx->seconds);
    review_slots(ctx);
    if (ctx->time_of_day != 1 && ctx->time_of_day != 4)
      for (WorldObject* o = ctx->world.global; o; o = o->next) offer(ctx, o);
  }
  const bool trace = shadow_trace() && ctx->frame % 100 == 0;
  for (int slot = 0; slot < GAME_SHADOWS; slot++) {
    const WorldObject* o = shadowed(ctx, slot);
    WorldObject* s = ctx->shadow_objects[slot];
    if (!o || !s) continue;
    // Every frame, each shadow copies its aircraft's ground position, heading and pitch, sitting
    // at height 0; roll is not copied.
    s->x = o->x;
    s->z = o->z;
    s->y = 0;
    s->heading = o->heading;
    s->pitch = o->pitch;
    if (trace)
      std::fprintf(stderr, "shadow: f %u slot %d obj %u desc %x -> %x at %d,%d (y %d)\n", ctx->frame, slot,
                   unsigned(ctx->shadow_ids[slot]), unsigned(o->desc), unsigned(s->desc), o->x >> 8, o->z >> 8,
                   o->y >> 8);
  }
}

void game_eject(GameContext* ctx) {
  GameEjectState& e = game_eject_state;
  WorldObject* p = ctx->player;
  WorldObject* seat = ctx->eject_seat;
  ctx->ejected = 1;
  // The aircraft's forward speed carries into the launch only if it was still flying.
  const int32_t u = ctx->aircraft_state == GAME_FLYING ? fm_speed(&ctx->fm) >> 4 : 0;
  e.active = 1;
  // The chute opens only if the flight did not end on time expiry.
  e.chute_allowed = career.fate != FATE_TIME_EXPIRED;
  if (seat) ctx->view_target = seat;
  Mat3 m;
  mat_from_hpr(&m, angle_norm(p->heading), angle_norm(p->pitch), angle_norm(p->roll));
  int32_t offset[3];
  // The matrix's up column times 80, shifted down by 8 (16384*80/256 = 5120), gives 20 ft; the
  // mask rounds it to whole feet.
  for (int r = 0; r < 3; r++) offset[r] = ((m.m[3 * r + 1] * 80) >> 8) & ~0xFF;  // 20 ft up, whole feet
  for (WorldObject* o : {seat, ctx->canopy}) {
    if (!o) continue;
    // Seat and canopy start at the aircraft's attitude, shown, with rotation enabled and forced
    // into the draw list.
    o->flags = uint16_t((o->flags | WOBJ_SHOWN) & ~WOBJ_NO_ROTATION);
    o->x = add_clamped(p->x, offset[0]);
    o->y = add_clamped(p->y, offset[1]);
    o->z = add_clamped(p->z, offset[2]);
    o->heading = p->heading;
    o->pitch = p->pitch;
    o->roll = p->roll;
    world_force_draw(&ctx->world, o);
  }
  launch_axes(m, 3200, u, e.seat);
  // The seat falls toward -4000, while its side and forward speeds fade at one eighth of their
  // start value per 256 ticks.
  e.seat[0].target = 0, e.seat[1].target = -4000, e.seat[2].target = 0;
  e.seat[0].rate = int16_t(std::abs(e.seat[0].speed) >> 3);
  e.seat[1].rate = 1600;
  e.seat[2].rate = int16_t(std::abs(e.seat[2].speed) >> 3);
  // The canopy leaves more slowly upward and 3200 slower forward, so it drops behind. It falls
  // toward -16000, and its horizontal speeds fade at one sixteenth.
  launch_axes(m, 800, u - 3200, e.canopy);
  e.canopy[0].target = 0, e.canopy[1].target = -16000, e.canopy[2].target = 0;
  e.canopy[0].rate = int16_t(std::abs(e.canopy[0].speed) >> 4);
  e.canopy[1].rate = 2000;
  e.canopy[2].rate = int16_t(std::abs(e.canopy[2].speed) >> 4);
  e.phase = 0;
  // Phase 0 lasts two seconds before the chute may start.
  e.phase_time = uint16_t(ctx->seconds + 2);
  e.seat_target_pitch = 0;
  if (seat) seat->desc = GAME_DESC_SEAT;
  sound_effect(9);
  ctx->panel_on = 0;
  ctx->designated_target = 0;
  // A nonzero view_target_id keeps the target views selectable in view_set while the seat is the
  // view target.
  ctx->view_target_id = 1;
}

void game_eject_step(GameContext* ctx) {
  GameEjectState& e = game_eject_state;
  WorldObject* seat = ctx->eject_seat;
  if (!e.active || !seat) return;
  const int dt = ctx->dt;
  switch (e.phase) {
    case 0:
      // Phase 0 waits out the launch; without a chute, it stays here until the seat lands.
      if (ctx->seconds >= e.phase_time && e.chute_allowed) e.phase = 1;
      break;
    case 1:
      e.seat_target_pitch = int16_t(seat->y > SEAT_HIGH ? 1920 : 0);
      // The chute starts opening only once the seat is falling; phases 2 and 3 each last one
      // second before it is fully open.
      if (e.seat[1].speed < 0) {
        seat->pitch = seat->roll = 0;
        e.phase = 2;
        e.phase_time = uint16_t(ctx->seconds + 1);
        seat->desc = GAME_DESC_CHUTE_OPENING;
      }
      break;
    case 2:
      if (ctx->seconds >= e.phase_time) {
        e.phase = 3;
        e.phase_time = uint16_t(e.phase_time + 1);
        seat->desc = GAME_DESC_CHUTE_HALF;
      }
      break;
    case 3:
      if (ctx->seconds >= e.phase_time) {
        e.phase = 4;
        // Once fully open, the descent eases toward the slower -800.
        e.seat[1].target = -800;
        e.seat[1].rate = 800;
        seat->desc = GAME_DESC_CHUTE_OPEN;
      }
      break;
    default: break;
  }
  const uint32_t floor_at = uint32_t(seat->desc) + 52;
  // The lowest height the seat may take: the negated 32-bit value read from the current seat
  // descriptor plus 52, so it changes with the chute stage.
  const int32_t floor = -int32_t(uint32_t(exe_ds_word(floor_at)) | uint32_t(exe_ds_word(floor_at + 2)) << 16);
  static const bool trace = std::getenv("ZR_EJECT_TRACE") != nullptr;
  if (trace)
    std::fprintf(stderr, "eject: t %u ph %d y %d vy %d floor %d\n", unsigned(ctx->seconds), e.phase, seat->y >> 8,
                 e.seat[1].speed, floor >> 8);
  if (seat->y > floor) {
    fly(seat, e.seat, dt);
    // A 16-tick frame gives k = 45 angle units. The seat spins by k/2 while the chute deploys and
    // by k/4 afterwards, and its pitch and roll turn by k toward their targets.
    const int k = (dt * 720) >> 8;
    if (e.phase >= 1) {
      seat->heading = int16_t(angle_norm(seat->heading + (e.phase == 1 ? k >> 1 : k >> 2)));
      seat->pitch = turn_to(seat->pitch, e.seat_target_pitch, k);
    }
    seat->roll = turn_to(seat->roll, 0, k);
    WorldObject* canopy = ctx->canopy;
    if (canopy && (canopy->flags & WOBJ_SHOWN)) {
      fly(canopy, e.canopy, dt);
      // The canopy tumbles by 40 units per frame on every axis; it explodes and vanishes once
      // below height 0.
      canopy->heading = int16_t(angle_norm(canopy->heading + 40));
      canopy->pitch = int16_t(angle_norm(canopy->pitch + 40));
      canopy->roll = int16_t(angle_norm(canopy->roll + 40));
      if (canopy->y < 0) {
        hide(canopy);
        explode_at(canopy);
      }
    }
  }
  if (seat->y <= floor) {
    seat->y = floor;
    // Landing before the chute is open kills the pilot: the seat explodes, the fate becomes time
    // expiry and the flight ends at once.
    if (e.phase < 4) {
      // No open chute.
      explode_at(seat);
      career.fate = FATE_TIME_EXPIRED;
      ctx->end_second = 0;
      e.active = 0;
      hide(seat);
      hide(ctx->canopy);
    } else if (ctx->end_second == GAME_NO_END) {
      // With an open chute, the flight ends four seconds after landing; the GAME_NO_END check
      // keeps this from being pushed back on later frames.
      ctx->end_second = uint16_t(ctx->seconds + 4);
    }
  }
}

/*
 * Decides whether weapons find and hurt their targets, keeps the threat warning counters, and runs
 * the player's defences and the target designator. Lethality and detection share one pattern: the
 * x/z Manhattan distance against the definition's range, scaled by the target class's
 * vulnerability in the weapon's band, the definition's power and a visibility factor set. The
 * state lives in g_wpn (context, slots, factor sets, decoy times, lock display), g_effects.decoys
 * and wpn_threat. wpn_threat_reset must run before lethality or detection so the factor sets match
 * the mission's year and time of day. The decoy and jammer entry points store ctx in g_wpn before
 * anything reads it, and the designator hook relies on a context stored earlier.
 */
#include "sim/wpn_threat.h"

#include <algorithm>
#include <cstdlib>

#include "core/fixed.h"
#include "core/rng.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/raster.h"
#include "render/render.h"
#include "render/world.h"
#include "sim/collide.h"
#include "sim/damage.h"
#include "sim/fmmath.h"
#include "sim/wpn_internal.h"

// Every warning change goes through wpn_threat_damage_rule, so a hit receiver leaves this cleared
// apart from weapons_in_flight.
ThreatState wpn_threat = {};

namespace {

WpnState& g = g_wpn;

// Offsets of the factor tables; a year and time of day select 15 * year + 3 * time_of_day bytes
// in, e.g. year 1, time 2 gives 21.
constexpr uint32_t FACTORS_A = 179021, FACTORS_B = 178976;  // signed bytes, 15 a year, 3 a time of day
constexpr int32_t DECOY_SPEED = 19200;  // 75 ft/s before the x 4
// Decoy lifetime and the tick from which drag applies, both counted from the release tick.
constexpr int DECOY_TICKS = 1280, DECOY_DRAG_TICKS = 256;
constexpr uint16_t DECOY_SECONDS = 10;
// Collision mask for the designator's line-of-sight test.
constexpr uint16_t SIGHT_MASK = 4096;

// Without a context the clock reads 0 and the player index is 0, which no world index matches.
uint16_t now() { return g.ctx ? g.ctx->seconds : 0; }
int player_index() { return g.ctx ? wpn_world_index(g.ctx, g.ctx->player) : 0; }
int tier() { return mission_state.tier; }
bool jammer(int k) { return g.ctx && g.ctx->jammer[k]; }

// Turns a signed percentage adjustment into a factor with 128 = 1.0: 128 * (100 + b) / 100, e.g. b
// = -25 gives 96 and b = 0 gives 128.
uint8_t factor(uint32_t at) {
  const int b = int8_t(exe_byte(at));
  return uint8_t((b * 128 + 12800) / 100);
}

// Saturates at INT32_MAX; differences of two int32 values always fit in int64.
int32_t absd(int64_t v) { return int32_t(std::min<int64_t>(v < 0 ? -v : v, INT32_MAX)); }

// The player's jammer that works against band byte u: 0 against 0, 1 against 2.
bool jammed(int u, bool jammer0, bool jammer1) { return (u == 2 && jammer1) || (u == 0 && jammer0); }

// A designator candidate: its draw record, projected screen point and mission id.
struct Candidate {
  RenderRecord* record;
  int32_t x, y;
  int id;
};

// Moves each 16-bit view coordinate into the upper half of a 32-bit value before projecting it to
// the screen.
void record_point(const RenderRecord* r, int32_t* x, int32_t* y) {
  render_project_point(int32_t(uint32_t(uint16_t(r->view_x)) << 16), int32_t(uint32_t(uint16_t(r->view_y)) << 16),
                       int32_t(uint32_t(uint16_t(r->view_z)) << 16), x, y);
}

// Screen order: left to right, then top to bottom for equal x.
bool before(const Candidate& a, const Candidate& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Returns id 0 when there are no candidates.
int leftmost(const Candidate* c, int n) {
  int best = -1;
  for (int k = 0; k < n; k++)
    if (best < 0 || before(c[k], c[best])) best = k;
  return best < 0 ? 0 : c[best].id;
}

// The next candidate to the right of the current target in screen order, the
// leftmost when none is.
int next_right(const Candidate* c, int n, int current) {
  const Candidate* cur = nullptr;
  for (int k = 0; k < n; k++)
    if (c[k].id == current) cur = &c[k];
  // Only candidates at or after the current one in screen order qualify; the smallest of them
  // wins.
  int best = -1;
  if (cur) {
    for (int k = 0; k < n; k++) {
      if (c[k].id == current || before(c[k], *cur)) continue;
      if (best < 0 || !before(c[best], c[k])) best = k;  // of equal points the later one
    }
  }
  // With candidates at x 50, 120 and 200 and the current one at 200, nothing lies to the right, so
  // the cycle wraps to the one at 50; a current target that is no longer a candidate also gives
  // the leftmost.
  return best >= 0 ? c[best].id : leftmost(c, n);
}

int nearest_mark(const Candidate* c, int n) {
  // n is at most WPN_DESIGNATOR_CANDIDATES, as the designator hook stops collecting there.
  RenderRecord* records[WPN_DESIGNATOR_CANDIDATES];
  for (int k = 0; k < n; k++) records[k] = c[k].record;
  return wpn_pick_center(records, n);
}

}  // namespace

// Runs after every warning change so a hit receiver never shows one; the in-flight count survives
// because it counts slots, not warnings.
void wpn_threat_damage_rule() {
  if (damage_state.system_hits[DAMAGE_THREAT_RECEIVER] < 1) return;
  const int16_t in_flight = wpn_threat.weapons_in_flight;
  wpn_threat = ThreatState{};
  wpn_threat.weapons_in_flight = in_flight;
}

void wpn_threat_count(uint16_t def, int delta) {
  int16_t& t = wpn_threat.tracking[wpn_band(def)];
  // Clamped to 0..32767, so a decrement at 0 stays 0.
  t = int16_t(std::clamp(int32_t(t) + delta, 0, 32767));
  wpn_threat_damage_rule();
}

void wpn_threat_light(uint16_t def) {
  // The launch lamp uses the kind byte's low 2 bits, not wpn_band, and stays on for 3 game
  // seconds.
  const int b = wpn_b(def, WPN_DEF_KIND) & 3;
  wpn_threat.launch[b] = 1;
  wpn_threat.launch_expiry[b] = int16_t(now() + 3);
  wpn_threat_damage_rule();
}

void wpn_threat_inbound_drop(uint16_t def) {
  int16_t& n = wpn_threat.inbound[wpn_band(def)];
  if (n > 0) n--;
  wpn_threat_damage_rule();
}

void wpn_threat_expire(uint16_t t) {
  bool changed = false;
  for (int b = 0; b < THREAT_BANDS; b++) {
    // Expiry is compared as an unsigned 16-bit second.
    if (wpn_threat.launch[b] && int32_t(t) >= int32_t(uint16_t(wpn_threat.launch_expiry[b]))) {
      wpn_threat.launch[b] = 0;
      changed = true;
    }
  }
  if (changed) wpn_threat_damage_rule();
}

void wpn_visibility_factors(int year, int time_of_day, uint8_t set_a[THREAT_BANDS], uint8_t set_b[THREAT_BANDS]) {
  const uint32_t i = uint32_t(15 * year + 3 * time_of_day);
  const uint32_t a = FACTORS_A + i, b = FACTORS_B + i;
  // Bands 1 and 3 share the table's first byte, while band 0 reads the second and band 2 the
  // third.
  const uint8_t fa[4] = {factor(a + 1), factor(a), factor(a + 2), factor(a)};
  const uint8_t fb[4] = {factor(b + 1), factor(b), factor(b + 2), factor(b)};
  std::copy(fa, fa + 4, set_a);
  std::copy(fb, fb + 4, set_b);
}

// ctx must be non-null; the factors default to 128 until this runs.
void wpn_threat_reset(GameContext* ctx) {
  wpn_threat = ThreatState{};
  wpn_visibility_factors(ctx->year, ctx->time_of_day, g.factors_a, g.factors_b);
}

int wpn_lethality(const int32_t launcher[3], const int32_t target[3], uint16_t cls, uint16_t def,
                  bool launcher_is_player, int tier_now, bool jammer0, bool jammer1, const uint8_t set_a[THREAT_BANDS],
                  const uint8_t set_b[THREAT_BANDS]) {
  const int u = wpn_b(def, WPN_DEF_BAND);
  // Manhattan distance in x and z only; height plays no part in lethality.
  const int32_t d = fixed_wrap32(int64_t(absd(int64_t(target[0]) - launcher[0])) + absd(int64_t(target[2]) - launcher[2]));
  const int32_t range = wpn_w(def, WPN_DEF_RANGE);
  if ((d >> 8) >= range) return 0;
  const int32_t w = wpn_b(cls, uint16_t(WPN_CLASS_VULNERABILITY + u));
  const int32_t b = (w * wpn_b(def, WPN_DEF_POWER)) >> 6;
  // Example: vulnerability 64 and power 128 give b = 128; at 500 ft inside a 1000 ft range, gain =
  // 128 * 500 * 4 = 256000.
  const int32_t gain = b * fixed_wrap16(range - (d >> 8)) * 4;
  const uint8_t* factors = launcher_is_player ? set_a : set_b;
  // The player's weapons get a flat 100; others get a difficulty byte indexed by tier.
  const int32_t base = launcher_is_player ? 100 : exe_ds_byte(uint32_t(WPN_DS_LETHALITY_BONUS) + uint32_t(tier_now));
  // Positions far enough apart wrap the 32-bit distance negative and past the
  // range test, as in the 1990 game; its 32-bit arithmetic then wraps too (a
  // range of 0 gives 0 where the 8086 would trap).
  const int32_t e = fixed_wrap32(int64_t(fixed_idiv(gain, range) + base) * factors[u & 3]);
  // Only non-player launchers are weakened by the player's jammers. Continuing the example: (256 +
  // 100) * 128 >> 7 = 356 for the player, and an AI launcher so jammed gets min(192, 356 * 3 / 4)
  // = 192.
  if (!launcher_is_player && jammed(u, jammer0, jammer1)) return std::min(192, (e >> 7) * 3 / 4);
  return fixed_wrap16(e >> 7);
}

int wpn_detect(bool strict, const int32_t seeker[3], const int32_t target[3], uint16_t cls, uint16_t def,
               bool seeker_is_player, bool target_is_player, int tier_now, bool jammer0, bool jammer1,
               const uint8_t set_a[THREAT_BANDS], const uint8_t set_b[THREAT_BANDS]) {
  const int h = wpn_b(def, WPN_DEF_BAND);
  const int32_t l = wpn_b(cls, uint16_t(WPN_CLASS_VULNERABILITY + h));
  const int32_t rx = absd(int64_t(target[0]) - seeker[0]);
  const int32_t rz = absd(int64_t(target[2]) - seeker[2]);
  const int32_t sum = fixed_wrap32(int64_t(rx) + rz);
  int32_t v = sum >> 8;
  // Against the player, tiers above 2 shrink the apparent distance to 3/4 (sum / 1024 + sum /
  // 512), and a matching jammer doubles it: 1024 ft becomes 768, then 1536 when jammed.
  if (target_is_player) {
    if (tier_now > 2) v = (sum >> 10) + (sum >> 9);
    if (jammed(h, jammer0, jammer1)) v = fixed_wrap32(int64_t(v) * 2);
  }
  const int32_t range = wpn_w(def, WPN_DEF_RANGE);
  if (v >= range) return 0;
  const int32_t gain = (l * wpn_b(def, WPN_DEF_POWER)) >> 6;
  // As in the lethality: 32-bit arithmetic once a wrapped distance passes.
  const int32_t d = fixed_idiv(fixed_wrap32(int64_t(gain) * (range - v) * 4), range);
  const uint8_t* factors = seeker_is_player ? set_a : set_b;
  // d * factor << 9 below 0x400000 means d * factor < 8192; with factor 128 any strength under 64
  // is too weak.
  const bool weak = fixed_shl32(int64_t(fixed_wrap16(d)) * factors[h & 3], 9) < 0x400000;
  // Non-strict asks only for strength; strict additionally needs the geometry test below.
  if (!strict || weak) return weak ? 0 : 1;
  const int s = wpn_b(def, WPN_DEF_LOOK_SHIFT);
  // Look shift 255 means the seeker sees in every direction.
  if (s == 255) return 1;
  const int32_t dy = absd(int64_t(target[1]) - seeker[1]);
  // The height gap must exceed both horizontal distances shifted right by s: with s = 2, rx = 400
  // and rz = 200, dy must exceed 100.
  return (rz >> (s & 0x1F)) < dy && (rx >> (s & 0x1F)) < dy ? 1 : 0;
}

// Set B is never read here because the seeker counts as the player.
int32_t wpn_detect_reach(uint16_t def, uint16_t cls, const uint8_t set_a[THREAT_BANDS]) {
  const uint8_t unused[THREAT_BANDS] = {};
  auto finds = [&](int32_t feet) {
    const int32_t seeker[3] = {0, 0, 0}, target[3] = {feet * 256, 0, 0};
    return (wpn_detect(false, seeker, target, cls, def, true, false, 0, false, false, set_a, unused) & 0xFF) == 1;
  };
  // A seeker that finds a target finds it nearer too: the farthest by halving.
  int32_t found = -1, beyond = wpn_w(def, WPN_DEF_RANGE);
  while (beyond - found > 1) {
    const int32_t at = found + (beyond - found) / 2;
    if (finds(at)) found = at;
    else beyond = at;
  }
  return found;
}

// World indices, not mission ids; a missing object on either side gives 0.
int wpn_lethality_objs(int target, int launcher, uint16_t def) {
  const WorldObject* t = wpn_object(target);
  const WorldObject* l = wpn_object(launcher);
  if (!t || !l) return 0;
  int32_t tp[3], lp[3];
  wpn_position(t, tp);
  wpn_position(l, lp);
  // The player as launcher selects factor set A and the flat base of 100.
  const bool player = launcher == player_index();
  return wpn_lethality(lp, tp, wpn_class_of(target), def, player, tier(), jammer(0), jammer(1), g.factors_a,
                       g.factors_b);
}

int wpn_lethality_ids(int target_id, int launcher_id, uint16_t def) {
  // An unknown id maps to index 0, which wpn_object rejects, giving 0.
  return wpn_lethality_objs(wpn_index_of_id(target_id), wpn_index_of_id(launcher_id), def);
}

int wpn_detect_objs(bool strict, int target, int seeker, uint16_t def) {
  const WorldObject* t = wpn_object(target);
  const WorldObject* s = wpn_object(seeker);
  // A hidden target is never detected.
  if (!t || !(t->flags & WOBJ_SHOWN) || !s) return 0;
  int32_t tp[3], sp[3];
  wpn_position(t, tp);
  wpn_position(s, sp);
  const int p = player_index();
  return wpn_detect(strict, sp, tp, wpn_class_of(target), def, seeker == p, target == p, tier(), jammer(0), jammer(1),
                    g.factors_a, g.factors_b);
}

int wpn_detect_ids(bool strict, int target_id, int seeker_id, uint16_t def) {
  return wpn_detect_objs(strict, wpn_index_of_id(target_id), wpn_index_of_id(seeker_id), def);
}

namespace {

// g.ctx is set first because wpn_decoy_spawn reads it. Stock drops only once a decoy has actually
// been placed; the pull, the 10-second decoy time and sound 21 follow.
void release_decoy(GameContext* ctx, uint8_t* stock, int angle, int type, int band_byte, uint16_t* time) {
  g.ctx = ctx;
  if (*stock == 0) return;
  const int decoy = wpn_decoy_spawn(angle, type);
  if (!decoy) return;
  (*stock)--;
  wpn_decoy_pull(decoy, band_byte);
  *time = uint16_t(now() + DECOY_SECONDS);
  wpn_outputs.sound_effect(21);
}

}  // namespace

void wpn_decoy_a(GameContext* ctx) {
  // The flare lures band byte 2 weapons.
  release_decoy(ctx, &weapon_stations.decoys_a, 720, WPN_DECOY_FLARE, 2, &g.decoy_a_time);
}

void wpn_decoy_b(GameContext* ctx) {
  // -720 as the 1990 game passes it: heading + 2160, opposite the flare.
  release_decoy(ctx, &weapon_stations.decoys_b, -720, WPN_DECOY_CHAFF, 0, &g.decoy_b_time);
}

int wpn_decoy_spawn(int angle, int type) {
  GameContext* ctx = g.ctx;
  if (!ctx || !ctx->player) return 0;
  int k = -1;
  // Scans from the last pooled decoy down, taking the first whose object exists and is not shown;
  // a shown object means that decoy is still airborne.
  for (int j = WPN_DECOYS - 1; j >= 0 && k < 0; j--) {
    const WorldObject* o = wpn_object(g_effects.decoys[j].object);
    if (o && !(o->flags & WOBJ_SHOWN)) k = j;
  }
  if (k < 0) return 0;
  DecoyRecord& d = g_effects.decoys[k];
  WorldObject* o = wpn_object(d.object);
  const WorldObject* p = ctx->player;
  o->x = p->x;
  o->y = p->y;
  o->z = p->z;
  o->flags |= WOBJ_SHOWN;
  d.type = uint8_t(type);
  o->desc = type == WPN_DECOY_CHAFF ? WPN_DESC_CHAFF : WPN_DESC_FLARE;
  d.start_tick = int32_t(ctx->ticks);
  d.end_tick = fixed_wrap32(int64_t(d.start_tick) + DECOY_TICKS);
  d.drag_tick = fixed_wrap32(int64_t(d.start_tick) + DECOY_DRAG_TICKS);
  // A forward velocity of 19200 rotated by heading plus angle, then multiplied by 4; height
  // velocity starts at 0.
  int16_t vx = 0, vz = int16_t(DECOY_SPEED);
  math_rotate2d(angle_norm(p->heading + fixed_wrap16(angle)), &vx, &vz);
  d.vx = 4 * int32_t(vx);
  d.vy = 0;
  d.vz = 4 * int32_t(vz);
  world_force_draw(&ctx->world, o);
  return d.object;
}

void wpn_decoy_pull(int decoy, int band_byte) {
  const int player = player_index();
  const WorldObject* p = wpn_object(player);
  for (int n = WPN_SLOTS; n >= 1; n--) {
    WeaponSlot& s = g.slots[n];
    // Only weapons assigned to the player whose band byte matches the decoy's are considered.
    if (!s.def || !player || s.assigned_target != player || wpn_b(s.def, WPN_DEF_BAND) != band_byte) continue;
    const int p4 = wpn_b(s.def, WPN_DEF_DECOY) * 4;
    const WorldObject* owner = wpn_object(s.owner);
    int32_t t = 0;
    if (owner && p) {
      const WorldPoint a = {owner->x, owner->y, owner->z}, b = {p->x, p->y, p->z};
      t = math_manhattan(&a, &b) >> 16;
    }
    const int32_t q = wpn_w(s.def, WPN_DEF_RANGE) >> 8;
    int threshold = p4;
    // Farther launchers lure more easily. Example: q = 1000 and t = 600 exceeds q / 2, so with a
    // decoy byte of 20 the threshold is 80 + 100 = 180.
    if (t > (q * 3) >> 2) {
      threshold = p4 + 128;
    } else if (t > q >> 1) {
      threshold = p4 + 100;
    } else if (t > q >> 2) {
      threshold = p4 + 64;
    } else if (t > q >> 3) {
      threshold = p4 + 25;
    }
    // A pick above the threshold leaves the weapon on its course.
    if (int(rng_bits(8)) > threshold) continue;
    // The inbound count drops only if the weapon was actually homing on the player, so it is not
    // decremented for a weapon that never counted.
    if (s.target == player) wpn_threat_inbound_drop(s.def);
    s.target = decoy;
    s.roll = WPN_ROLL_MADE;
    // A lured weapon ends within 3 seconds, never later than it already would.
    s.end_second = std::min<uint16_t>(s.end_second, uint16_t(now() + 3));
  }
}

uint16_t wpn_decoy_a_time() { return g.decoy_a_time; }
uint16_t wpn_decoy_b_time() { return g.decoy_b_time; }

void wpn_jammer_toggle(GameContext* ctx, int which) {
  g.ctx = ctx;
  if (which < 0 || which > 1) return;
  // Switching off is always allowed; switching on is refused while the jammers are damaged.
  if (ctx->jammer[which]) {
    ctx->jammer[which] = 0;
    return;
  }
  if (damage_state.system_hits[DAMAGE_JAMMERS]) return;
  ctx->jammer[which] = 1;
  const int player = player_index();
  for (int n = WPN_SLOTS; n >= 1; n--) {
    WeaponSlot& s = g.slots[n];
    if (!s.def || !player || s.target != player) continue;
    // Detection reruns with the new jammer state, since jammer() reads ctx; weapons that now lose
    // the player drop their target and their inbound count.
    if ((wpn_detect_objs(false, player, s.owner, s.def) & 0xFF) != 0) continue;
    wpn_threat_inbound_drop(s.def);
    s.target = 0;
  }
}

bool wpn_designator_candidate(RenderRecord* r) {
  GameContext* ctx = g.ctx;
  if (!ctx || !r || !r->object) return false;
  const int index = wpn_world_index(ctx, r->object);
  const uint16_t need = COLLIDE_ENABLED | COLLIDE_HITTABLE | COLLIDE_HAS_CLASS;
  // A candidate must carry all three collision flags and lie in front of the camera (view_z > 0).
  if (!index || (wpn_object_flags(index) & need) != need || r->view_z <= 0) return false;
  int32_t x, y;
  record_point(r, &x, &y);
  const Surface* s = render_surface();
  if (x < s->clip_x0 || x > s->clip_x1 || y < s->clip_y0 || y > s->clip_y1) return false;
  CollisionQuery q{};
  q.self = int16_t(wpn_id_of(index));
  q.mask = SIGHT_MASK;
  const int32_t from[3] = {ctx->camera.x, ctx->camera.y, ctx->camera.z};
  const int32_t to[3] = {r->object->x, r->object->y, r->object->z};
  // The segment test ignores the candidate itself; a zero result counts as a clear line of sight
  // from the camera.
  return collide_segment(from, to, 0, nullptr, &q) == 0;
}

int wpn_pick_center(RenderRecord* const* records, int n) {
  // The screen centre unless the HUD supplies its own mark.
  int cx = 160, cy = 100;
  wpn_outputs.hud_marker_pos(&cx, &cy);
  int best = -1;
  uint16_t best_d = 0;
  int best_id = 0;
  for (int k = 0; k < n; k++) {
    int32_t x, y;
    record_point(records[k], &x, &y);
    const uint16_t d = uint16_t(std::abs(x - cx) + std::abs(y - cy));
    // A best record with id 0 is always replaced, so a record without a mission id only wins when
    // no later one qualifies; with no records the result is 0.
    if (best < 0 || best_id == 0 || d < best_d) {
      best = k;
      best_d = d;
      best_id = wpn_id_of(wpn_world_index(g.ctx, records[k]->object));
    }
  }
  return best_id;
}

void wpn_hook_designator(RenderRecord* draw_list) {
  GameContext* ctx = g.ctx;
  // Cleared every frame, so the lock display only shows for a target found this frame.
  g.lock_display = -1;
  if (!ctx) return;
  Candidate c[WPN_DESIGNATOR_CANDIDATES];
  int n = 0;
  for (RenderRecord* r = draw_list; r && n < WPN_DESIGNATOR_CANDIDATES; r = r->next) {
    if (!wpn_designator_candidate(r)) continue;
    c[n].record = r;
    record_point(r, &c[n].x, &c[n].y);
    c[n].id = wpn_id_of(wpn_world_index(ctx, r->object));
    n++;
  }
  auto candidate_id = [&](int id) {
    for (int k = 0; k < n; k++)
      if (c[k].id == id) return true;
    return false;
  };
  int found = 0;
  if (ctx->designated_target) {
    const WorldObject* o = wpn_object_of_id(ctx->designated_target);
    // A designated target that vanished or was hidden is dropped without drawing a sight.
    if (!o || !(o->flags & WOBJ_SHOWN)) {
      ctx->designated_target = 0;
      return;
    }
    // Request 1 means the player pressed designate: alt picks the record nearest the mark,
    // otherwise the cycle moves right. Without a request a target is kept only while it is still a
    // candidate.
    if (ctx->designate_request != 1) {
      found = candidate_id(ctx->designated_target) ? ctx->designated_target : 0;
    } else if (ctx->designate_alt) {
      found = nearest_mark(c, n);
    } else {
      found = next_right(c, n, ctx->designated_target);
    }
  } else if (ctx->designate_request != 1) {
    const WorldObject* v = wpn_object_of_id(ctx->view_target_id);
    // With nothing designated and no request, the view target is adopted if it is listed and
    // visible as a candidate.
    if (v && (v->flags & WOBJ_LISTED) && candidate_id(ctx->view_target_id)) found = ctx->view_target_id;
  } else {
    found = ctx->designate_alt ? nearest_mark(c, n) : leftmost(c, n);
  }
  ctx->designated_target = uint16_t(found);
  if (!found) return;
  ctx->view_target_id = uint16_t(found);
  // After ejecting the designation is kept but no sight is drawn.
  if (ctx->ejected) return;
  const Candidate* t = nullptr;
  for (int k = 0; k < n; k++)
    if (c[k].id == found) t = &c[k];
  if (!t) return;
  const WeaponStations& ws = weapon_stations;
  const int target = wpn_index_of_id(found), player = player_index();
  const int l = ws.selected_def ? wpn_lethality_objs(target, player, ws.selected_def) : 0;
  // Lethality scaled to a percentage: l = 128 gives 3200 >> 6 = 50, and l = 256 reaches the cap of
  // 100.
  g.lock_display = int16_t(std::min(100, fixed_wrap16(int32_t(l) * 25) >> 6));
  int lock = 0;
  // An invalid station or an empty one hides the percentage but still draws the sight; lock is
  // tested only for guided definitions.
  if (ws.selected > 10 || ws.selected < 0) {
    g.lock_display = -1;
  } else if (!ws.rounds[ws.selected]) {
    g.lock_display = -1;
  } else if (ws.selected_def && wpn_b(ws.selected_def, WPN_DEF_GUIDED)) {
    lock = wpn_detect_objs(false, target, player, ws.selected_def) & 0xFF;
  }
  wpn_outputs.hud_sight_draw(t->x, t->y, l, lock);
}

// The value left by the most recent designator pass.
int wpn_lock_target() { return g.lock_display; }

/*
 * Flies each launched weapon through the world, rolls its hit, applies damage, score and wrecks,
 * and fires the player's selected station. wpn_pools_create pushes the weapon and effect objects
 * once, and wpn_pools_bind, run again by wpn_reset at each flight start, maps world indices to
 * mission ids and ties every slot and effect to its pooled object. wpn_launch fills a free slot,
 * and each wpn_frame flies every slot: fly guides and moves it and asks collision for a hit,
 * wpn_proximity rolls the hit, and wpn_detonate damages, scores and wrecks before wpn_release
 * frees the slot. All of it shares g_wpn, whose context pointer each entry point sets again.
 */
#include "sim/wpn.h"

#include <algorithm>
#include <cstdlib>

#include "core/fixed.h"
#include "core/rng.h"
#include "core/startup.h"
#include "flight/cockpit.h"
#include "flight/game.h"
#include "flight/hud.h"
#include "frontend/career.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/mat.h"
#include "render/world.h"
#include "sim/ai.h"
#include "sim/collide.h"
#include "sim/damage.h"
#include "sim/fmmath.h"
#include "sim/wpn_internal.h"
#include "sound/game_sound.h"
#include "sound/sound.h"

// Slots are numbered 1 to WPN_SLOTS; slot 0 is never searched, flown or released.
WpnState g_wpn;
WpnHooks wpn_hooks = {};

namespace {
// The real output table, kept constant so wpn_outputs_default can put it back after wpn_outputs
// has been replaced.
const WpnOutputs REAL_OUTPUTS = {hud_message,      hud_colour_set,      hud_set_damage,      hud_bullet_hole_add,
                                 hud_marker_pos,   hud_sight_draw,      cockpit_radar_add,   sound_effect,
                                 sound_gun_effect, sound_weapon_launch, sound_explosion_near};
}  // namespace
WpnOutputs wpn_outputs = REAL_OUTPUTS;

namespace {

WpnState& g = g_wpn;

constexpr int32_t NEAR_TARGET = 0x8FFFF;  // about 2304 ft: the hit roll is made inside it
constexpr uint16_t MODEL_ROCKET = 0x6052;  // a partial hit on it sounds of its own
constexpr uint32_t HARDPOINT_OFFSETS = 207618;  // three signed bytes x, z, y (ft) per station
constexpr int LIST_NAME_MAX = 31;

// The game second, 16 bits wide; 0 until a context is set.
uint16_t now() { return g.ctx ? g.ctx->seconds : 0; }

struct Pool {
  uint16_t desc;
  int32_t* objects;
  int count;
};

int player_index() { return g.ctx ? wpn_world_index(g.ctx, g.ctx->player) : 0; }
// Index 0 stands for no object, so it is never the player, even when player_index also answers 0.
bool is_player(int index) { return index != 0 && index == player_index(); }

// The angle between two headings, folded into 0..1440.
int folded(int a, int b) {
  const int d = angle_norm(a - b);
  // Headings use 2880 units a turn, so the wider way round is folded back: d = 2700 becomes 180.
  return d > 1440 ? 2880 - d : d;
}

WorldPoint point_of(const WorldObject* o) { return {o->x, o->y, o->z}; }

// Undoes the inbound count wpn_launch adds when the player is the target, keeping the threat count
// balanced; without a target a weapon that is not sure-hit is no longer guided.
void drop_target(WeaponSlot& s) {
  if (is_player(s.target)) wpn_threat_inbound_drop(s.def);
  s.target = 0;
}

// The target stays while the seeker keeps it in sight: a guided weapon whose
// owner still sees the target within 60 degrees of its nose (a launcher-borne
// seeker) or a weapon that is its own seeker.
bool keeps_target(const WeaponSlot& s) {
  if (!wpn_b(s.def, WPN_DEF_GUIDED)) return false;
  const WorldObject* owner = wpn_object(s.owner);
  const WorldObject* target = wpn_object(s.target);
  if (!owner || !target || !(owner->flags & WOBJ_SHOWN) || !(target->flags & WOBJ_SHOWN)) return false;
  // A weapon that is not its own owner, the launcher-borne case, keeps the target while both
  // objects are shown; only a self-tracking weapon must still see it within 480 units (60 degrees)
  // of its own heading and pitch.
  if (s.object != s.owner) return true;
  const WorldPoint t = point_of(target), o = point_of(owner);
  int32_t h, e;
  math_bearing(&t, &o, &h, &e);
  return folded(h, owner->heading) <= 480 && folded(e, owner->pitch) < 481;
}

void trace_launch(const WeaponSlot& s, const int32_t position[3], int heading, int pitch) {
  FILE* t = wpn_trace();
  if (!t) return;
  std::fprintf(t, "wpn: t %u launch def %04x from %u at %d,%d,%d hdg %d pitch %d speed %d target %u\n",
               unsigned(now()), s.def, unsigned(wpn_id_of(s.launcher)), position[0] >> 8, position[1] >> 8,
               position[2] >> 8, heading, pitch, s.speed, unsigned(wpn_id_of(s.target)));
}

// The weapon's step through one frame; false when it ended (detonated).
bool fly(int n, bool new_second) {
  WeaponSlot& s = g.slots[n];
  GameContext* ctx = g.ctx;
  WorldObject* self = wpn_object(s.object);
  if (!self) {
    wpn_release(n);
    return false;
  }
  const uint16_t t = now();
  const uint8_t flags = wpn_b(s.def, WPN_DEF_FLAGS);
  // The seeker is checked once a game second, not every frame; next_check_second moves to the
  // following second.
  if (t >= s.next_check_second && s.target) {
    if (!keeps_target(s)) drop_target(s);
    s.next_check_second = uint16_t(t + 1);
  }
  // Guidance runs for a weapon with a target, and for a sure-hit weapon even without one, which
  // then aims at the point 0, 0, 0.
  if (s.target || (flags & WPN_SURE_HIT)) {
    if (!(flags & WPN_SURE_HIT) && new_second && s.target) {
      // The 1990 game's test of a target behind the missile compares these
      // two unlike values; kept, recorded flights depend on it.
      const WorldObject* o = wpn_object(s.target);
      if (o) {
        const int q = 16 * (o->x >= self->x) + (o->z >= self->z);
        if (q == int(self->heading >= 720)) drop_target(s);
      }
    }
    const WorldObject* target = wpn_object(s.target);
    const int32_t aim[3] = {target ? target->x : 0, target ? target->y : 0, target ? target->z : 0};
    const int32_t pos[3] = {self->x, self->y, self->z};
    int32_t heading = self->heading, pitch = self->pitch;
    wpn_guide(ctx->dt, s.def, pos, &heading, &pitch, aim);
    self->heading = int16_t(heading);
    self->pitch = int16_t(pitch);
    // The hit roll is made once, when the weapon first comes within NEAR_TARGET of its target; a
    // failed roll drops the target, so the weapon flies on along its current heading and pitch.
    if (!(s.roll & WPN_ROLL_MADE) && target) {
      const WorldPoint a = point_of(target), b = point_of(self);
      if (math_manhattan(&a, &b) <= NEAR_TARGET) {
        wpn_proximity(s.target, n);
        if (!(s.roll & WPN_ROLL_HIT)) drop_target(s);
      }
    }
  }
  // The top speed is kept at 256 times its stored value; acceleration is added per tick and the
  // sum held within 0..top, e.g. speed 4096, accel 100, dt 3 gives 4396.
  const int32_t top = int32_t(wpn_w(s.def, WPN_DEF_MAX_SPEED)) << 8;
  const int32_t accel = wpn_w(s.def, WPN_DEF_ACCEL);
  if (s.speed < top && accel != 0) s.speed = int32_t(std::clamp<int64_t>(int64_t(s.speed) + accel * ctx->dt, 0, top));

  const int32_t from[3] = {self->x, self->y, self->z};
  WorldPoint p = point_of(self);
  math_move_along(&p, fixed_wrap32((int64_t(s.speed) * ctx->dt) >> 8), self->pitch, self->heading);
  // A falling weapon gains 32 of downward speed per tick and moves by ticks times fall speed over
  // 256: from rest with dt 4, fall_speed becomes -128 and y drops by 2.
  if (flags & WPN_FALLS) {
    s.fall_speed = fixed_wrap32(int64_t(s.fall_speed) - 32 * ctx->dt);
    p.y = fixed_wrap32(int64_t(p.y) + ((int64_t(ctx->dt) * s.fall_speed) >> 8));
  }
  self->x = p.x;
  self->y = p.y;
  self->z = p.z;

  // The launcher is not its own weapon's obstacle (a sure-hit weapon's only
  // until 5 s after arming).
  const int launcher_id = wpn_id_of(s.launcher);
  const uint16_t launcher_flags = collide_get_flags(launcher_id);
  // With arming at second 10, a sure-hit weapon leaves its launcher out of the test up to second
  // 14 and can meet it from second 15.
  const bool lift = !(flags & WPN_SURE_HIT) || t < uint32_t(s.arming_second) + 5;
  // The launcher loses its hittable flag for this one query only; it is restored below before any
  // return.
  if (launcher_id && lift) collide_set_flags(launcher_id, uint16_t(launcher_flags & ~COLLIDE_HITTABLE));
  CollisionQuery q{};
  q.self = 0;
  q.mask = COLLIDE_HITTABLE;
  q.include_ai = 1;
  q.ground = 1;
  q.global = 1;
  q.player_group = 0;
  // Before arming the radius is 0, so only a true contact counts; afterwards the fuze value in
  // feet, times 256, widens it.
  const int32_t radius = t < s.arming_second ? 0 : int32_t(wpn_w(s.def, WPN_DEF_FUZE)) << 8;
  const int32_t to[3] = {p.x, p.y, p.z};
  int32_t hit_point[3] = {p.x, p.y, p.z};
  // 0 means no contact; a positive result is an object id, and any other becomes object -1, which
  // wpn_detonate turns into a crater when the weapon burns and detail is on.
  const int32_t hit = collide_segment(from, to, radius, hit_point, &q);
  if (launcher_id && lift) collide_set_flags(launcher_id, launcher_flags);
  if (hit == 0) return true;
  const int index = hit > 0 ? wpn_index_of_id(hit) : -1;
  // Only the player or classed objects take the hit roll; a lost roll drops that object as target,
  // and a class with the pass flag is flown through.
  if (index > 0 && wpn_counts(index)) {
    if (!(s.roll & WPN_ROLL_MADE)) wpn_proximity(index, n);
    if (s.roll & WPN_ROLL_HIT) {
      wpn_detonate(true, hit_point, index, n);
      return false;
    }
    if (s.target == index) drop_target(s);
    if (wpn_b(wpn_class_of(index), WPN_CLASS_FLAGS) & WPN_CLASS_PASS) return true;
  }
  // The ground, a classless object or a lost roll on a solid class ends the weapon without direct
  // damage.
  wpn_detonate(false, hit_point, index, n);
  return false;
}

// The hit points of the object's class (0 without one).
void fill_hp(int id) {
  const MissionObject* m = mission_object(id);
  if (size_t(id) < g.hp.size()) g.hp[size_t(id)] = m && m->cls ? wpn_b(m->cls, WPN_CLASS_HIT_POINTS) : 0;
}

// Lists to stderr the mission slots, the weapon stations and each classed object near the player;
// the range text is read in feet and scaled by 256 to world units.
void list_objects(GameContext* ctx, const char* text) {
  const int64_t range = int64_t(main_number(text)) * 256;
  for (int k = 0; k < MISSION_SLOTS; k++) {
    const uint16_t id = mission_state.slot_ids[k];
    const MissionObject* m = mission_object(id);
    const WorldObject* o = id ? wpn_object_of_id(id) : nullptr;
    // The world index, not the address: two runs list alike.
    std::fprintf(stderr, "slot %d id %u cls %04x desc %04x robj %d at %d,%d,%d flags %04x/%04x\n", k, unsigned(id),
                 m ? m->cls : 0, m ? m->desc : 0, wpn_world_index(ctx, o), o ? o->x >> 8 : 0, o ? o->y >> 8 : 0,
                 o ? o->z >> 8 : 0, o ? o->flags : 0, collide_get_flags(id));
  }
  const WeaponStations& ws = weapon_stations;
  for (int k = 0; k < std::clamp(ws.count, 0, HARDPOINTS); k++)
    std::fprintf(stderr, "station %d def %04x rounds %d kind %d\n", k, ws.def[k], ws.rounds[k], ws.rounds_per_shot[k]);
  const WorldObject* p = ctx->player;
  if (!p) return;
  // Ids 0 and 1 are skipped, and the range is the x plus z distance, height not counted.
  for (int id = 2; id < ctx->object_count; id++) {
    const MissionObject* m = mission_object(id);
    const WorldObject* o = ctx->objects[id];
    if (!m || !m->cls || !o) continue;
    const int64_t dx = int64_t(o->x) - p->x, dy = int64_t(o->y) - p->y, dz = int64_t(o->z) - p->z;
    if (std::abs(dx) + std::abs(dz) > range) continue;
    // The class name, read within the image.
    char name[LIST_NAME_MAX + 1];
    const uint16_t at = wpn_w(m->cls, WPN_CLASS_NAME);
    int n = 0;
    // Reads at most 31 bytes of the name, stopping early at a zero byte.
    for (; n < LIST_NAME_MAX; n++) {
      const uint8_t c = exe_ds_byte(uint32_t(at) + uint32_t(n));
      if (!c) break;
      name[n] = char(c);
    }
    name[n] = 0;
    std::fprintf(stderr, "obj %d cls %04x '%s' hp %d flags %04x rel %d,%d,%d\n", id, m->cls, name, wpn_object_hp(id),
                 collide_get_flags(id), int(dx >> 8), int(dy >> 8), int(dz >> 8));
  }
}

}  // namespace

void wpn_outputs_default() { wpn_outputs = REAL_OUTPUTS; }

// World indices are 1-based: index n is pool element n-1, and 0, negatives and indices past the
// used part give null.
WorldObject* wpn_object(int index) {
  GameContext* ctx = g.ctx;
  if (!ctx || index < 1 || index > ctx->world.used || size_t(index) > ctx->world.pool.size()) return nullptr;
  return &ctx->world.pool[size_t(index - 1)];
}

int wpn_world_index(const GameContext* ctx, const WorldObject* o) {
  if (!ctx || !o || ctx->world.pool.empty()) return 0;
  const WorldObject* first = ctx->world.pool.data();
  if (o < first || o >= first + std::min<size_t>(size_t(std::max(ctx->world.used, 0)), ctx->world.pool.size()))
    return 0;
  return int(o - first) + 1;
}

WorldObject* wpn_object_of_id(int id) {
  GameContext* ctx = g.ctx;
  if (!ctx || !ctx->objects || id < 1 || id >= ctx->object_count) return nullptr;
  return ctx->objects[id];
}

int wpn_index_of_id(int id) { return wpn_world_index(g.ctx, wpn_object_of_id(id)); }

int wpn_id_of(int index) { return index > 0 && size_t(index) < g.id_map.size() ? g.id_map[size_t(index)] : 0; }

uint16_t wpn_object_flags(int index) {
  const WorldObject* o = wpn_object(index);
  if (!o) return 0;
  const int id = wpn_id_of(index);
  if (!id) return o->flags;
  // A mission object's flags come from collision, except the shown bit, taken from the world
  // object; id 1 always counts as classed.
  uint16_t f = uint16_t((collide_get_flags(id) & ~WOBJ_SHOWN) | (o->flags & WOBJ_SHOWN));
  if (id == 1) f |= COLLIDE_HAS_CLASS;
  return f;
}

// The player always counts; any other index counts only when its flags carry the class bit.
bool wpn_counts(int index) { return is_player(index) || (index > 0 && (wpn_object_flags(index) & COLLIDE_HAS_CLASS)); }

uint16_t wpn_class_of(int index) {
  const MissionObject* m = mission_object(wpn_id_of(index));
  return m ? m->cls : 0;
}

int wpn_band(uint16_t def) { return wpn_b(def, WPN_DEF_BAND) & 3; }

FILE* wpn_trace() {
  // -1 means unread: the environment is read once and the answer kept until wpn_reset sets -1
  // again.
  if (g.trace < 0) g.trace = std::getenv("ZR_WPN_TRACE") ? 1 : 0;
  return g.trace ? stderr : nullptr;
}

void wpn_position(const WorldObject* o, int32_t out[3]) {
  out[0] = o->x;
  out[1] = o->y;
  out[2] = o->z;
}

// Pushes every pooled object once, each flagged global; a failed push stores index 0, which
// wpn_object rejects, so wpn_launch never picks that slot.
void wpn_pools_create(GameContext* ctx) {
  g.ctx = ctx;
  World* w = &ctx->world;
  const Pool pools[] = {{WPN_DESC_WEAPON, g.weapon_objects, WPN_SLOTS},
                        {WPN_DESC_EXPLOSION, g.explosion_objects, WPN_EXPLOSIONS},
                        {WPN_DESC_FLARE, g.decoy_objects, WPN_DECOYS},
                        {WPN_DESC_SMOKE, g.smoke_objects, WPN_SMOKES},
                        {exe_word(WPN_CRATER_DESC_AT), g.crater_objects, WPN_CRATERS}};
  for (const Pool& p : pools) {
    for (int k = 0; k < p.count; k++) {
      WorldObject* o = world_push(w, p.desc, 0, 0, 0, 0, true);
      if (o) o->flags = WOBJ_GLOBAL;
      p.objects[k] = wpn_world_index(ctx, o);
    }
  }
}

// Rebuilds the index-to-id map, sized used + 1 so the highest index fits, ties each slot and
// effect to its pooled object and returns the world index of the second decoy object.
int wpn_pools_bind(GameContext* ctx) {
  g.ctx = ctx;
  g.id_map.assign(size_t(std::max(ctx->world.used, 0)) + 1, 0);
  for (int id = 1; ctx->objects && id < ctx->object_count; id++) {
    const int index = wpn_world_index(ctx, ctx->objects[id]);
    if (index) g.id_map[size_t(index)] = uint16_t(id);
  }
  for (int n = 1; n <= WPN_SLOTS; n++) g.slots[n].object = g.weapon_objects[n - 1];
  for (int k = 0; k < WPN_EXPLOSIONS; k++) g_effects.explosions[k].object = g.explosion_objects[k];
  for (int k = 0; k < WPN_SMOKES; k++) g_effects.smokes[k].object = g.smoke_objects[k];
  for (int k = 0; k < WPN_CRATERS; k++) g_effects.craters[k].object = g.crater_objects[k];
  for (int k = 0; k < WPN_DECOYS; k++) g_effects.decoys[k].object = g.decoy_objects[k];
  return g.decoy_objects[1];
}

// Starts a flight: slots and effects are cleared before bind reattaches their objects, then hit
// points are filled from each class and the threat and damage states reset.
void wpn_reset(GameContext* ctx) {
  g.ctx = ctx;
  g.trace = -1;  // ZR_WPN_TRACE is read again by each flight's first trace
  for (WeaponSlot& s : g.slots) s = WeaponSlot{};
  wpn_effects_clear();
  wpn_pools_bind(ctx);
  g.last_player_slot = 0;
  g.lock_display = -1;
  g.last_second = 0;
  g.decoy_a_time = g.decoy_b_time = 0;
  g.designated_lost = g.view_target_lost = false;
  g.hp.assign(size_t(std::max(ctx->object_count, 1)), 0);
  for (int id = 1; id < ctx->object_count; id++) fill_hp(id);
  ctx->designated_target = 0;
  ctx->view_target_id = 0;
  ctx->jammer[0] = ctx->jammer[1] = 0;
  wpn_threat_reset(ctx);
  damage_reset(ctx);
  if (const char* list = std::getenv("ZR_WPN_LIST")) list_objects(ctx, list);
}

void wpn_object_renew(int id) {
  fill_hp(id);
  collide_set_object(id);
}

int wpn_object_hp(int id) { return id > 0 && size_t(id) < g.hp.size() ? g.hp[size_t(id)] : 0; }

int32_t wpn_flight_reach(uint16_t def) {
  // The weapon ends once the game second reaches its launch second plus
  // its lifetime: a launch late in a second leaves it a second less.
  const double t = std::max(int(wpn_b(def, WPN_DEF_LIFETIME)) - 1, 0);
  const double v0 = wpn_w(def, WPN_DEF_MIN_SPEED), top = wpn_w(def, WPN_DEF_MAX_SPEED);
  const double a = wpn_w(def, WPN_DEF_ACCEL);
  double way = v0 * t;
  if (v0 < top && a != 0) {
    const double rising = std::min(t, (top - v0) / a);
    // Lifetime 5, minimum 100, top 300 and accel 50 give t = 4 and rising = 4: way = 400 + 400 =
    // 800, and 800 * 63 / 64 = 787.
    way = v0 * rising + a * rising * rising / 2 + top * (t - rising);
  }
  // A frame's move of more than 64 ft is made in whole feet, which loses
  // less than 1/64 of it.
  return int32_t(way * 63 / 64);
}

// Takes the highest free slot with a usable object and returns 1, or 0 without a context or a free
// slot.
int wpn_launch(uint16_t def, int launcher, int32_t speed, const int32_t position[3], int heading, int pitch,
               int target) {
  if (!g.ctx) return 0;
  int n = WPN_SLOTS;
  // A slot whose pooled object could not be made is never used.
  while (n >= 1 && (g.slots[n].def || !wpn_object(g.slots[n].object))) n--;
  if (n < 1) return 0;
  WeaponSlot& s = g.slots[n];
  const uint16_t t = now();
  const uint8_t flags = wpn_b(def, WPN_DEF_FLAGS);
  s.def = def;
  // A self-tracking weapon is its own owner, which keeps_target tests against its own nose.
  s.owner = (flags & WPN_SELF_TRACKING) ? s.object : launcher;
  s.launcher = launcher;
  // Never slower than the minimum speed, scaled by 256 as the top speed is in fly.
  s.speed = std::max(speed, int32_t(wpn_w(def, WPN_DEF_MIN_SPEED)) << 8);
  s.fall_speed = 0;
  // A fuze below 50 arms at once; any other arms two seconds after launch.
  s.arming_second = wpn_w(def, WPN_DEF_FUZE) < 50 ? 0 : uint16_t(t + 2);
  s.end_second = uint16_t(t + wpn_b(def, WPN_DEF_LIFETIME));
  // Unguided weapons get no target; assigned_target remembers the launch target for
  // wpn_homing_state.
  s.target = s.assigned_target = wpn_b(def, WPN_DEF_GUIDED) ? target : 0;
  s.next_check_second = uint16_t(t + 1);
  // Only the roll-made bit is cleared; the next roll sets or clears the hit bit before it is read.
  s.roll = uint8_t(s.roll & ~WPN_ROLL_MADE);
  // The player as target adds one inbound weapon in the def's band, undone by drop_target or
  // wpn_release.
  if (is_player(s.target)) {
    wpn_threat.inbound[wpn_band(def)]++;
    wpn_threat_damage_rule();
  }
  if (is_player(launcher)) g.last_player_slot = n;
  WorldObject* o = wpn_object(s.object);
  o->desc = wpn_w(def, WPN_DEF_MODEL);
  o->x = position[0];
  o->y = position[1];
  o->z = position[2];
  o->heading = int16_t(heading);
  o->pitch = int16_t(pitch);
  o->roll = 0;
  o->flags = WOBJ_SHOWN;
  // A radar-shown weapon takes a fixed flag set, is forced drawn and is added to the cockpit
  // radar.
  if (flags & WPN_SHOWN_ON_RADAR) {
    o->flags = 0x2001;
    world_force_draw(&g.ctx->world, o);
    wpn_outputs.cockpit_radar_add(o);
  }
  trace_launch(s, position, heading, pitch);
  return 1;
}

int wpn_launch_ids(uint16_t def, int launcher_id, int32_t speed, const int32_t position[3], int heading, int pitch,
                   int target_id) {
  return wpn_launch(def, wpn_index_of_id(launcher_id), speed, position, heading, pitch, wpn_index_of_id(target_id));
}

void wpn_guide(int dt, uint16_t def, const int32_t position[3], int32_t* heading, int32_t* pitch,
               const int32_t target[3]) {
  WorldPoint aim = {target[0], target[1], target[2]};
  const WorldPoint pos = {position[0], position[1], position[2]};
  // With an aim altitude set, a target below it and farther than the switch distance is aimed at
  // that height instead, until the weapon comes within the switch distance.
  const int32_t h = wpn_w(def, WPN_DEF_AIM_ALT);
  if (h > 0 && aim.y < (h << 8) && math_manhattan(&aim, &pos) > int32_t(wpn_w(def, WPN_DEF_AIM_SWITCH)) << 8)
    aim.y = h << 8;
  int32_t b, e;
  math_bearing(&aim, &pos, &b, &e);
  const int32_t turn = dt * int32_t(wpn_w(def, WPN_DEF_TURN_RATE));
  // The step is ticks times turn rate over 256, at least 1: rate 50 with dt 3 gives 150, so 1;
  // rate 200 gives 600, so 2.
  const int m = turn / 256 + ((turn >> 8) == 0 ? 1 : 0);
  *heading = math_turn_toward(m, b, *heading);
  *pitch = math_turn_toward(m, e, *pitch);
}

void wpn_frame(GameContext* ctx) {
  g.ctx = ctx;
  // The player's collision entry, id 1, is moved first so this frame's weapons meet the player
  // where the player now is.
  if (const WorldObject* p = ctx->player) collide_set_position(1, p->x, p->y, p->z, angle_norm(p->heading));
  const uint16_t t = now();
  wpn_threat_expire(t);
  const bool new_second = t != g.last_second;
  int active = 0;
  for (int n = WPN_SLOTS; n >= 1; n--) {
    WeaponSlot& s = g.slots[n];
    if (!s.def) continue;
    // A weapon whose lifetime has run out is freed; a guided one first bursts where it is, with no
    // wreck.
    if (t < s.end_second) {
      if (fly(n, new_second)) active++;
    } else {
      const WorldObject* o = wpn_object(s.object);
      if (o && wpn_b(s.def, WPN_DEF_GUIDED)) {
        const int32_t pos[3] = {o->x, o->y, o->z};
        wpn_explosion(pos, false, true);
      }
      wpn_release(n);
    }
  }
  wpn_threat.weapons_in_flight = int16_t(active);
  g.last_second = t;
  wpn_effects_age(ctx);
  // Targets that went out of the world are lost to the designator and the views.
  auto gone = [&](int id) {
    if (id < 2) return false;
    const WorldObject* o = wpn_object_of_id(id);
    return !o || !(o->flags & WOBJ_SHOWN);
  };
  if (gone(ctx->designated_target)) g.designated_lost = true;
  if (gone(ctx->view_target_id)) g.view_target_lost = true;
}

void wpn_tick_hook(GameContext*) {}

// Marks the roll made; a counted target of a weapon that is not sure-hit is hit when its lethality
// reaches a random 0..255, e.g. lethality 100 against 150 misses. Every other case hits.
void wpn_proximity(int target, int n) {
  if (n < 1 || n > WPN_SLOTS) return;
  WeaponSlot& s = g.slots[n];
  s.roll |= WPN_ROLL_MADE;
  if (wpn_counts(target) && !(wpn_b(s.def, WPN_DEF_FLAGS) & WPN_SURE_HIT)) {
    const int l = wpn_lethality_objs(target, s.launcher, s.def);
    const int r = int(rng_bits(8));
    if (l < r) {
      s.roll = uint8_t(s.roll & ~WPN_ROLL_HIT);
      return;
    }
  }
  s.roll |= WPN_ROLL_HIT;
}

void wpn_detonate(bool direct, const int32_t position[3], int object, int n) {
  GameContext* ctx = g.ctx;
  if (!ctx) return;
  // A slot number out of range is treated as no slot: no def, burning, and a base damage of 5000
  // on counted objects.
  if (n < 0 || n > WPN_SLOTS) n = 0;
  const WeaponSlot* s = n ? &g.slots[n] : nullptr;
  const uint16_t def = s ? s->def : 0;
  bool fire = s ? (wpn_b(def, WPN_DEF_FLAGS) & WPN_BURNING) != 0 : true;
  const int id = object > 0 ? wpn_id_of(object) : 0;
  const uint16_t cls = object > 0 ? wpn_class_of(object) : 0;
  if (FILE* t = wpn_trace())
    std::fprintf(t, "wpn: t %u detonate def %04x direct %d obj %d (id %u cls %04x hp %u) at %d,%d,%d\n",
                 unsigned(now()), def, direct ? 1 : 0, object, unsigned(id), cls, unsigned(wpn_object_hp(id)),
                 position[0] >> 8, position[1] >> 8, position[2] >> 8);
  bool wreck = false;
  bool near_sound = true;
  if (object == -1 && fire && career.options.detail != 0) {
    wpn_crater(position[0], position[2]);
  } else if (object > 0 && wpn_counts(object)) {
    // The damage byte is picked by the target class's armour offset from the def's damage entries.
    const int v = s ? wpn_b(def, uint16_t(WPN_DEF_DAMAGE + wpn_b(cls, WPN_CLASS_ARMOUR))) : 5000;
    // Damage is the base times 224..287 over 256, at least 1: base 40 gives 35 to 44.
    int d = fixed_wrap16(((int32_t(rng_bits(6)) + 224) * v) >> 8);
    d = std::max(d, 1);
    WorldObject* o = wpn_object(object);
    if (is_player(object)) {
      // The player takes only direct hits, none when the mission keeps no score; 50 or more sounds
      // and lights warning 0, 5 or more warning 1, and smaller hits keep the near-explosion sound.
      if (direct && !mission_state.no_score) {
        if (FILE* t = wpn_trace()) std::fprintf(t, "wpn: player hit %d\n", d);
        damage_player_hit(ctx, d);
        if (d >= 50) {
          wpn_outputs.sound_effect(9);
          damage_warning_light(ctx, 0, 128);
          near_sound = false;
        } else if (d >= 5) {
          wpn_outputs.sound_effect(15 + (fire ? 1 : 0));
          damage_warning_light(ctx, 1, 128);
          near_sound = false;
        }
      }
    } else {
      const uint8_t cf = wpn_b(cls, WPN_CLASS_FLAGS);
      if ((cf & WPN_CLASS_ACTS) && wpn_hooks.object_event) wpn_hooks.object_event(id, AI_EVENT_HIT);
      // This class always takes 1 and never loses hit points, so only an object at 1 hit point
      // falls to it.
      if (cls == WPN_CLASS_ONE_DAMAGE) d = 1;
      // Damage needs a direct hit and either no slot, an acting class or the player's own weapon.
      const bool damages = direct && (!s || (cf & WPN_CLASS_ACTS) || is_player(s->launcher));
      const int hp = wpn_object_hp(id);
      if (damages && hp > 0) {
        if (hp > d) {
          if (cls != WPN_CLASS_ONE_DAMAGE) g.hp[size_t(id)] = uint8_t(hp - d);
          if (wpn_w(def, WPN_DEF_MODEL) == MODEL_ROCKET) {
            wpn_outputs.sound_effect(16);
            near_sound = false;
          }
        } else {
          wpn_outputs.sound_effect(9);
          fire = true;
          const bool players = !s || is_player(s->launcher);
          if (players) {
            // The player's kill of a scoring class earns its points when the class acts or the
            // object lies in the target area; any other kill costs four times them, e.g. 10 points
            // become +10 or -40.
            const int points = wpn_b(cls, WPN_CLASS_POINTS);
            if ((cf & WPN_CLASS_SCORES) && ((cf & WPN_CLASS_ACTS) || wpn_in_target_area(object)))
              career.mission_score += points;
            else
              career.mission_score -= 4 * points;
          }
          mission_object_destroyed(id);
          if ((cf & WPN_CLASS_SCORES) && wpn_hooks.kill_alert) wpn_hooks.kill_alert(position);
          // Resting: under 256 ft up and no higher than its model's stored height.
          const bool resting = o && o->y < 65536 && o->y <= int32_t(exe_ds_word(uint32_t(o->desc) + EXE_DESC_HEIGHT));
          // Non-acting classes, kinds above 1 and resting objects become wrecks now; otherwise the
          // AI hook is told of the destruction, and only without a hook is the object wrecked
          // here.
          if (!(cf & WPN_CLASS_ACTS) || wpn_b(cls, WPN_CLASS_KIND) > 1 || resting) {
            wpn_wreck(object);
            wreck = true;
          } else {
            if (wpn_hooks.object_event) {
              wpn_hooks.object_event(id, AI_EVENT_DESTROYED);
            } else {
              wpn_wreck(object);
              wreck = true;
            }
            // Only an enemy the player's weapon brings down counts a kill, as only they score.
            if (players && (cf & WPN_CLASS_SCORES)) career.kills[wpn_b(cls, WPN_CLASS_KIND) ? 1 : 0]++;
          }
          if (cls != WPN_CLASS_ONE_DAMAGE) g.hp[size_t(id)] = 0;
        }
      }
    }
  }
  if (n) wpn_release(n);
  wpn_explosion(position, wreck, fire);
  if (near_sound) {
    const WorldPoint cam = {ctx->camera.x, ctx->camera.y, ctx->camera.z};
    const WorldPoint at = {position[0], position[1], position[2]};
    // The distance is the Manhattan distance from the camera shifted right by 16.
    wpn_outputs.sound_explosion_near(math_manhattan(&cam, &at) >> 16, ctx->forward_view != 0, fire);
  }
}

// Frees a slot: the inbound count is undone, the def cleared, the object hidden and the player's
// last-slot mark dropped if it named this slot.
void wpn_release(int n) {
  if (n < 1 || n > WPN_SLOTS) return;
  WeaponSlot& s = g.slots[n];
  if (!s.def) return;
  if (is_player(s.target)) wpn_threat_inbound_drop(s.def);
  s.def = 0;
  if (WorldObject* o = wpn_object(s.object)) o->flags = uint16_t(o->flags & ~WOBJ_SHOWN);
  if (g.last_player_slot == n) g.last_player_slot = 0;
}

void wpn_wreck(int index) {
  const int id = wpn_id_of(index);
  MissionObject* m = mission_object(id);
  WorldObject* o = wpn_object(index);
  // Objects without an id, a mission or a world object, or already destroyed, are left alone, so
  // no object is wrecked twice.
  if (!id || !m || !o || m->cls == WPN_CLASS_DESTROYED) return;
  o->y = fixed_wrap32(int64_t(o->y) - exe_ds_word(uint32_t(o->desc) + EXE_DESC_HEIGHT));
  uint16_t wreck = 0;
  // The table holds word pairs, model then wreck, ended by a zero model; the scan stops before
  // address 0x10000.
  for (uint32_t at = WPN_WRECK_TABLE; at + 3 < 0x10000; at += 4) {
    const uint16_t d = exe_ds_word(at);
    if (!d) break;
    if (d == o->desc) {
      wreck = exe_ds_word(at + 2);
      break;
    }
  }
  // No entry, or the default wreck, gives the default wreck laid level, unless the object's
  // no-rotation flag is set.
  if (!wreck || wreck == WPN_DESC_WRECK) {
    wreck = WPN_DESC_WRECK;
    if (!(o->flags & WOBJ_NO_ROTATION)) o->pitch = o->roll = 0;
  }
  o->desc = wreck;
  o->y = fixed_wrap32(int64_t(o->y) + exe_ds_word(uint32_t(wreck) + EXE_DESC_HEIGHT));
  collide_set_shape(id, wreck);
  collide_set_position(id, o->x, o->y, o->z, angle_norm(o->heading));
  const uint16_t cf = collide_get_flags(id);
  uint16_t f = uint16_t((cf & ~WOBJ_SHOWN) | (o->flags & WOBJ_SHOWN));
  if (id == 1) f |= COLLIDE_HAS_CLASS;
  f &= 0x4AFF;
  o->flags = f;
  collide_set_flags(id, f);
  // The mission object follows its world object, as the flight keeps it.
  m->cls = WPN_CLASS_DESTROYED;
  m->desc = wreck;
  m->y = o->y;
  if (cf & 0x8000) collide_set_extra(id, WPN_CLASS_DESTROYED);
  // Every road to a wreck passes here: the AI lets the object go.
  ai_object_destroyed(id);
}

void wpn_wreck_id(int id) { wpn_wreck(wpn_index_of_id(id)); }

bool wpn_in_target_area(int index) {
  const WorldObject* o = wpn_object(index);
  if (!o) return false;
  const int32_t* a = mission_state.target_area;  // x min, x max, z min, z max
  const int32_t x = o->x >> 16, z = o->z >> 16;
  // Compares in units of 65536 world units (256 ft), bounds included, so the area widens to whole
  // such units.
  return x >= (a[0] >> 16) && x <= (a[1] >> 16) && z >= (a[2] >> 16) && z <= (a[3] >> 16);
}

// -1 when the object carries no flying weapon; 1 while the weapon still tracks the target it was
// launched at, else 0.
int wpn_homing_state(const WorldObject* object) {
  const int index = wpn_world_index(g.ctx, object);
  if (!index) return -1;
  for (int n = 1; n <= WPN_SLOTS; n++) {
    const WeaponSlot& s = g.slots[n];
    if (s.def && s.object == index) return s.target && s.target == s.assigned_target ? 1 : 0;
  }
  return -1;
}

void wpn_fire(GameContext* ctx) {
  g.ctx = ctx;
  WeaponStations& ws = weapon_stations;
  const int k = ws.selected;
  if (k < 0 || k > 10 || !ws.selected_def || !ws.rounds[k]) return;
  int target = 0;
  // A target is taken only in the forward view or below tier 2; otherwise the designation is
  // cleared.
  if (ctx->forward_view || mission_state.tier < 2) {
    target = wpn_index_of_id(ctx->designated_target);
  } else {
    ctx->designated_target = 0;
  }
  const uint16_t def = ws.selected_def;
  // The gun launches nothing: it sounds, reports mission event 69 on an objective target and
  // spends one round.
  if (def == WPN_DEF_GUN) {
    wpn_outputs.sound_gun_effect();
    if (target && (wpn_object_flags(target) & COLLIDE_OBJECTIVE)) mission_event(69);
    ws.rounds[k]--;
    return;
  }
  const WorldObject* p = ctx->player;
  if (!p) return;
  Mat3 m;
  mat_from_hpr(&m, angle_norm(p->heading), angle_norm(p->pitch), angle_norm(p->roll));
  // The offsets are read x, z, y, rotated by the player's attitude and scaled from feet to world
  // units.
  const uint32_t at = HARDPOINT_OFFSETS + 3 * uint32_t(k);
  int32_t offset[3] = {fixed_shl32(int8_t(exe_byte(at)), 16), fixed_shl32(int8_t(exe_byte(at + 2)), 16),
                       fixed_shl32(int8_t(exe_byte(at + 1)), 16)};
  math_mat_apply(&m, offset);
  const int32_t launch[3] = {fixed_wrap32(int64_t(p->x) + (offset[0] >> 8)),
                             fixed_wrap32(int64_t(p->y) + (offset[1] >> 8)),
                             fixed_wrap32(int64_t(p->z) + (offset[2] >> 8))};
  int32_t heading = angle_norm(p->heading), pitch = angle_norm(p->pitch - 40);
  if (wpn_b(def, WPN_DEF_GUIDED)) {
    // A guided weapon keeps its target only when detection's low byte is exactly 1.
    if (target && (wpn_detect_objs(false, target, wpn_world_index(ctx, p), def) & 0xFF) != 1) target = 0;
  } else {
    // An unguided weapon is aimed at the point 34 ft along z and -3 ft along y in the player's
    // frame.
    int32_t ahead[3] = {0, -(3 << 16), 34 << 16};
    math_mat_apply(&m, ahead);
    const WorldPoint from = {launch[0], launch[1], launch[2]};
    const WorldPoint to = {fixed_wrap32(int64_t(launch[0]) + (ahead[0] >> 8)),
                           fixed_wrap32(int64_t(launch[1]) + (ahead[1] >> 8)),
                           fixed_wrap32(int64_t(launch[2]) + (ahead[2] >> 8))};
    math_bearing(&to, &from, &heading, &pitch);
  }
  if (!wpn_launch(def, wpn_world_index(ctx, p), fm_speed(&ctx->fm), launch, heading, pitch, target)) return;
  const uint16_t per_shot = ws.rounds_per_shot[k];
  // Rounds go only after a launch, by the per-shot count, never below 0.
  ws.rounds[k] = ws.rounds[k] > per_shot ? uint16_t(ws.rounds[k] - per_shot) : 0;
  wpn_outputs.sound_weapon_launch(wpn_w(def, WPN_DEF_MODEL));
}

void wpn_next_station(int step) {
  WeaponStations& ws = weapon_stations;
  const int count = std::clamp(ws.count, 0, HARDPOINTS);
  if (count <= 0) return;
  const int start = ws.selected;
  int n = start;
  // A selection outside the stations never comes back to the start: one round.
  for (int k = 0; k < count; k++) {
    // Steps wrap either way: with 4 stations, 0 stepped by -1 gives ((-1 % 4) + 4) % 4 = 3.
    n = ((n + step) % count + count) % count;
    if ((ws.def[n] && ws.rounds[n]) || n == start) break;
  }
  ws.selected = n;
  ws.selected_def = ws.def[n];
}

// Reads and clears, so each loss is reported once.
bool wpn_take_designated_lost() {
  const bool lost = g.designated_lost;
  g.designated_lost = false;
  return lost;
}

bool wpn_take_view_target_lost() {
  const bool lost = g.view_target_lost;
  g.view_target_lost = false;
  return lost;
}

const WeaponSlot* wpn_slot(int n) { return n >= 1 && n <= WPN_SLOTS ? &g.slots[n] : nullptr; }
int wpn_last_player_slot() { return g.last_player_slot; }

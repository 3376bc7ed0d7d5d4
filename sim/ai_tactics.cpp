/*
 * Picks the current object's next movement state once its script has ended, using ai_cur,
 * ai_inputs and the game's random generator. ai_tactics sorts by kind and takes off stopped
 * aircraft. Without a target an aircraft climbs out or patrols; with one it heads for the battle
 * box, closes to an offset from the target (attack, state 4) or takes a manoeuvre state. The
 * chances are weighted by the tier's aggression byte, by distance and by aspect. Each ending sets
 * a resume time, and some also set the pitch target through ai_altitude_band; the random draws
 * follow a fixed order, so reordering them changes the choices a given seed yields.
 */
#include "sim/ai_tactics.h"

#include "core/fixed.h"
#include "core/rng.h"
#include "render/world.h"
#include "sim/ai_airdef.h"
#include "sim/ai_internal.h"
#include "sim/ai_math.h"

namespace {

constexpr int32_t TAKE_OFF_CIRCLE = 38400;  // 150 ft
constexpr int32_t PATROL_LEG = 2560000;     // 10000 ft either way
// 7000 ft on each axis for the diagonal legs.
constexpr int32_t PATROL_DIAGONAL = 1792000;
constexpr uint8_t PATROL_HEIGHT = 86;       // 1376 ft in units of 16 ft
constexpr int32_t CLIMB_OUT_BELOW = 0x4FFFF;
constexpr uint16_t DS_TARGET_ADDRESSES = 0x118;  // read as the two targets' record addresses

void set_resume(int seconds) { ai_cur.rec.resume = ai_second_plus(uint32_t(seconds)); }

void clear_arrived() { ai_cur.rec.flags = uint8_t(ai_cur.rec.flags & ~AI_FLAG_ARRIVED); }

// The byte at DS at, where DS 0x118..0x11B hold the record addresses of the
// designated target and of the views' target, low byte first.
uint8_t ds_byte_with_targets(uint16_t at) {
  if (at >= DS_TARGET_ADDRESSES && at < DS_TARGET_ADDRESSES + 4) {
    const int id = at < DS_TARGET_ADDRESSES + 2 ? ai_inputs.designated_target : ai_inputs.view_target;
    // Id 0 (no target) reads as address 0.
    const uint16_t address = id ? ai_record_address(id) : 0;
    return uint8_t((at & 1) ? address >> 8 : address);
  }
  return exe_ds_byte(at);
}

void ending_short() {
  clear_arrived();
  set_resume(6);
}

void ending_common() {
  ending_short();
  ai_altitude_band();
}

// Resumes in 8 s, flips the low bit of param 2, stores the second plus 3 as param 3 and refreshes
// the pitch target.
void ending_weave() {
  AiRecord& r = ai_cur.rec;
  clear_arrived();
  set_resume(8);
  r.params[2] ^= 1;
  ai_set_param16(r, 3, uint16_t(ai_inputs.second + 3));
  ai_altitude_band();
}

// The state's own ending: 13, 14 and 17 common, 12 the weave, the others short.
void take_state(int state) {
  ai_cur.rec.movement_state = uint8_t(state);
  if (state == 13 || state == 14 || state == 17)
    ending_common();
  else if (state == 12)
    ending_weave();
  else
    ending_short();
}

// The offset from the target: three 16-bit values in params 2, 4 and 6.
void close_on_target(int16_t x, int16_t y, int16_t z) {
  AiRecord& r = ai_cur.rec;
  ai_set_param16(r, 2, uint16_t(x));
  ai_set_param16(r, 4, uint16_t(y));
  ai_set_param16(r, 6, uint16_t(z));
}

void attack(int seconds, int aggression) {
  AiRecord& r = ai_cur.rec;
  r.movement_state = 4;
  ai_set_param16(r, 0, r.target);
  clear_arrived();
  set_resume(seconds);
  int x, y, z;
  // A wide offset, with resume reset to 10 s, is picked when a random byte is below (300 -
  // aggression) >> 3; aggression 100 gives 25 in 256.
  if (rng_bits(8) < uint32_t((300 - aggression) >> 3)) {
    set_resume(10);
    x = 1000 + int(rng_below(2000));
    y = 100 + int(rng_below(400));
    z = 1000 + int(rng_below(2000));
  } else {
    const uint16_t def = ai_class_weapon(r.cls, r.weapon_slot);
    // Read through ds_byte_with_targets so that an address in the target window yields live record
    // bytes. Guided weapons get offsets of 5..84, others 5..24.
    const uint32_t s = ds_byte_with_targets(uint16_t(def + AI_DEF_GUIDED)) ? 80 : 20;
    x = 5 + int(rng_below(s));
    y = 5 + int(rng_below(s));
    z = 5 + int(rng_below(s));
  }
  // x and z change sign at even odds, y only for bytes 0..49, that is 50 in 256.
  if (rng_bits(1) == 1) x = -x;
  if (rng_bits(8) <= 49) y = -y;
  if (rng_bits(1) == 1) z = -z;
  close_on_target(int16_t(x), int16_t(y), int16_t(z));
}

void patrol() {
  AiRecord& r = ai_cur.rec;
  r.movement_state = 6;
  r.resume = AI_RESUME_NEVER;
  const int64_t x = ai_cur.pos[0], z = ai_cur.pos[2];
  int64_t a[2], b[2];
  // A leg along z, along x or along one of the two diagonals, 10000 ft either side of the object
  // (7000 ft per axis on diagonals); both ends are clamped to the battle box.
  switch (rng_bits(2)) {
    case 0: a[0] = x, a[1] = z - PATROL_LEG, b[0] = x, b[1] = z + PATROL_LEG; break;
    case 1: a[0] = x - PATROL_LEG, a[1] = z, b[0] = x + PATROL_LEG, b[1] = z; break;
    case 2:
      a[0] = x - PATROL_DIAGONAL, a[1] = z + PATROL_DIAGONAL, b[0] = x + PATROL_DIAGONAL, b[1] = z - PATROL_DIAGONAL;
      break;
    default:
      a[0] = x + PATROL_DIAGONAL, a[1] = z + PATROL_DIAGONAL, b[0] = x - PATROL_DIAGONAL, b[1] = z - PATROL_DIAGONAL;
      break;
  }
  const int32_t bx = ai_box_clamp_x(fixed_wrap32(b[0])), bz = ai_box_clamp_z(fixed_wrap32(b[1]));
  // The first end becomes the destination at 1376 ft. The second end is stored in params 5..9 in
  // the same layout a script route step uses.
  ai_set_destination(ai_box_clamp_x(fixed_wrap32(a[0])), int32_t(PATROL_HEIGHT) << 12, ai_box_clamp_z(fixed_wrap32(a[1])));
  ai_set_param16(r, 5, uint16_t(uint32_t(bx) >> 16));
  r.params[7] = PATROL_HEIGHT;
  ai_set_param16(r, 8, uint16_t(uint32_t(bz) >> 16));
}

}  // namespace

void ai_tactics() {
  AiRecord& r = ai_cur.rec;
  // Sites go to state 1 and kinds past helicopter to state 0, never resuming.
  if (ai_cur.kind == AI_KIND_SITE || ai_cur.kind > AI_KIND_HELICOPTER) {
    r.movement_state = ai_cur.kind == AI_KIND_SITE ? 1 : 0;
    clear_arrived();
    r.resume = AI_RESUME_NEVER;
    return;
  }
  // A stopped aircraft takes off: state 10 on arrival, with the same params as the script's
  // take-off step.
  if (r.movement_state == 0) {
    r.movement_state = 10;
    r.resume = AI_RESUME_ON_ARRIVAL;
    ai_set_param16(r, 0, uint16_t(ai_inputs.second + 10));
    ai_set_param32(r, 2, ai_cur.pos[0]);
    ai_set_param32(r, 6, fixed_wrap32(int64_t(ai_cur.pos[2]) + TAKE_OFF_CIRCLE));
    return;
  }
  // The aggression byte for the current tier.
  const int a = exe_ds_byte(uint32_t(AI_DS_AGGRESSION) + uint32_t(ai_tier()));
  const int32_t x = ai_cur.pos[0], y = ai_cur.pos[1], z = ai_cur.pos[2];
  if (r.target == 0) {
    // Without a target the object climbs out (state 8) when it is low and below the performance
    // table's minimum altitude (feet, hence * 256); otherwise it patrols.
    if (y <= CLIMB_OUT_BELOW && int64_t(y) < int64_t(ai_cur.perf[AI_PERF_MIN_ALT]) * 256) {
      r.movement_state = 8;
      r.resume = AI_RESUME_ON_ARRIVAL;
    } else {
      patrol();
    }
    return;
  }
  int32_t t[3];
  ai_object_position(r.target, t);
  // Objects with class bit 1 do not follow a target out of the box; they fly to the nearest box
  // point instead (state 2).
  if ((ai_cur.ai_flags & AI_CLASS_BIT1) && !ai_box_contains(t[0], t[2])) {
    r.movement_state = 2;
    r.resume = AI_RESUME_ON_ARRIVAL;
    ai_set_destination(ai_box_clamp_x(t[0]), t[1], ai_box_clamp_z(t[2]));
    return;
  }
  const int64_t dx = int64_t(t[0]) - x, dz = int64_t(t[2]) - z;
  // o is the L1 distance in feet; 3001 ft or more always means a 12 s attack.
  const int32_t o = int32_t(((dz < 0 ? -dz : dz) >> 8) + ((dx < 0 ? -dx : dx) >> 8));
  if (o >= 3001) {
    attack(12, a);
    return;
  }
  const int h = ai_heading_to(x, z, t[0], t[2]);
  // ahead: the target lies within a quarter turn of this object's heading.
  const bool ahead = ai_angle_fold(h - ai_cur.heading) <= 720;
  const WorldObject* tw = ai_world(r.target);
  const int target_heading = tw ? tw->heading : 0;
  const uint32_t n = rng_bits(8);
  // The offensive branch is taken for bytes up to a + 50; aggression 100 gives 151 in 256.
  if (uint32_t(a + 50) >= n) {
    // go: the target is beyond 2000 ft, or its heading lies within a quarter turn of the bearing
    // from this object to it.
    const bool go = o > 2000 || ai_angle_fold(target_heading - h) < 720;
    if (ahead) {
      if (go) {
        attack(o < 2000 ? 6 : 12, a);
        return;
      }
      // With the target ahead, 13 values in 16 attack; values 0, 1 and 2 give states 14, 13 and
      // 17.
      const uint32_t v = rng_bits(4);
      if (v >= 3) {
        attack(o < 2000 ? 6 : 12, a);
        return;
      }
      take_state(v == 0 ? 14 : v == 1 ? 13 : 17);
      return;
    }
    if (go) {
      attack(o < 2000 ? 6 : 12, a);
      return;
    }
    // Otherwise 9 values in 16 attack and the rest pick from BEHIND. Value 0 becomes state 16
    // under 500 ft, and value 1 becomes state 18 at 256000 raw (1000 ft) or higher.
    const uint32_t v = rng_bits(4);
    if (v >= 7) {
      attack(o < 2000 ? 6 : 12, a);
      return;
    }
    static const int BEHIND[7] = {15, 15, 13, 14, 12, 17, 17};
    int state = BEHIND[v];
    if (v == 0 && o < 500) state = 16;
    if (v == 1 && y >= 256000) state = 18;
    take_state(state);
    return;
  }
  // Defensive branch: values 9..31 (23 in 32) close in or take state 17, and values 0..8 pick from
  // STATES.
  const uint32_t p = rng_bits(5);
  if (p > 8) {
    if (ahead || rng_bits(1) == 1) {
      r.movement_state = 4;
      ai_set_param16(r, 0, r.target);
      set_resume(12);
      clear_arrived();
      int oy = 25 + int(rng_below(25));
      if (rng_bits(8) <= 74) oy = -oy;
      // The offset lies 1000 units out, 40..159 angle units either side of object 1's heading, and
      // 25..49 units above the target, or below it for bytes 0..74.
      const int m = int(rng_below(120));
      const int angle = rng_bits(1) == 1 ? -m - 40 : m + 40;
      const WorldObject* player = ai_world(1);
      int16_t ox = 0, oz = 1000;
      ai_rotate2d(ai_angle_norm(angle + (player ? player->heading : 0)), &ox, &oz);
      close_on_target(ox, int16_t(oy), oz);
      return;
    }
    take_state(17);
    return;
  }
  static const int STATES[9] = {8, 12, 13, 13, 14, 14, 19, 20, 17};
  take_state(STATES[p]);
}

void ai_altitude_band() {
  AiRecord& r = ai_cur.rec;
  // f is the object's own altitude in feet; m below is the higher of the minimum altitude and the
  // target's altitude.
  const int16_t f = fixed_wrap16(ai_cur.pos[1] >> 8);
  const int16_t min_alt = int16_t(ai_cur.perf[AI_PERF_MIN_ALT]);
  int32_t t[3] = {0, 0, 0};
  if (r.target) ai_object_position(r.target, t);
  const int16_t target_alt = r.target ? fixed_wrap16(t[1] >> 8) : 0;
  const int16_t m = min_alt > target_alt ? min_alt : target_alt;
  auto band = [&](int d) { return fixed_wrap16(int32_t(m) + d); };
  uint16_t pitch;
  // Being above 0x7FFEFF raw, or having a target above it, overrides the bands.
  if (ai_cur.pos[1] > 0x7FFEFF) {
    pitch = 2640;
  } else if (r.target && t[1] > 0x7FFEFF) {
    pitch = 240;
  } else if (f < band(-500)) {
    pitch = 240;
  } else if (f < band(-250)) {
    pitch = uint16_t(40 + rng_below(80));
  } else if (f < band(-50)) {
    pitch = uint16_t(40 + rng_below(40));
  } else if (f < band(50)) {
    pitch = 0;
  } else if (f < band(250)) {
    const uint32_t l = rng_below(80);
    // l above 40 gives 2801..2839. Otherwise the result is 2800 when less than 100 ft above the
    // minimum altitude, else 2760..2800.
    pitch = uint16_t(l > 40 ? 2760 + l : f < fixed_wrap16(int32_t(min_alt) + 100) ? 2800 : 2760 + l);
  } else {
    pitch = 2640;
  }
  ai_set_param16(r, 0, pitch);
}

/*
 * Moves the object loaded in ai_cur for one run and decides what its script hears next. ai_behave
 * measures the ticks since the record's last run, runs the behaviour of its movement state (state
 * 21 follows a leader through formation), and keeps it above height 0. It then calls ai_engage and
 * turns the change it made, or the resume rule, into at most one script event, stamps the run, and
 * picks the next wake second from the sleep the behaviour set. The behaviours share the speed,
 * pitch, roll and steering helpers, which scale their rates by the elapsed ticks so that a late
 * run catches up in one step. Angles use 2880 units a turn, positions 1/256 ft, and sleep is in
 * game seconds.
 */
#include "sim/ai_behave.h"

#include <algorithm>

#include "core/fixed.h"
#include "render/world.h"
#include "sim/ai_airdef.h"
#include "sim/ai_bridge.h"
#include "sim/ai_engage.h"
#include "sim/ai_internal.h"
#include "sim/ai_math.h"
#include "sim/ai_script.h"

namespace {

constexpr int CLIMB = 240;   // 30 degrees up
constexpr int DIVE = 2640;   // 30 degrees down
constexpr int PITCH_RATE = 280;
constexpr int ROLL_RATE = 200;
constexpr int FAST_ROLL_RATE = 360;
constexpr int32_t NEAR_POINT = 0x1F0000;       // 7936 ft
constexpr int32_t LOW_LEVEL = 0x50000;         // 1280 ft
constexpr int32_t TAKE_OFF_CIRCLE = 38400;     // 150 ft
constexpr int32_t TAKE_OFF_RUN = 256000;       // 1000 ft
constexpr int32_t TAXI_SPEED = 1280;           // 5 ft/s
constexpr int32_t AIRBORNE = 63999;            // 250 ft
constexpr int32_t TRAIL_EVERY = 128;           // ticks
constexpr int SOUND_IMPACT = 9;
constexpr int TRAIL_FALLING = 1;
constexpr int TRAIL_LAID = 2;

AiRecord& rec() { return ai_cur.rec; }
// A rate per 256 ticks, scaled to the ticks elapsed. For example, rate 280 over 128 ticks turns
// 140 units.
int rate_step(int rate) { return int(int64_t(rate) * ai_cur.elapsed / 256); }
int turn_rate() { return ai_cur.perf[AI_PERF_TURN]; }
int32_t min_altitude() { return int32_t(ai_cur.perf[AI_PERF_MIN_ALT]) * 256; }
bool helicopter() { return ai_cur.kind == AI_KIND_HELICOPTER; }
bool script_ended() { return rec().script_position == AI_SCRIPT_ENDED; }
bool watched() {
  return ai_inputs.view_target == ai_cur.id && (ai_inputs.view_mode == 7 || ai_inputs.view_mode == 8);
}
void arrive() { rec().flags |= AI_FLAG_ARRIVED; }
int16_t param_i16(int at) { return int16_t(ai_param16(rec(), at)); }

// Moves the speed by the acceleration times the elapsed ticks without passing the target, then
// refreshes a helicopter's nose-down trim.
void speed_toward_raw(int64_t target) {
  AiRecord& r = rec();
  // The step is kept to 24 bits, signed.
  const int32_t step = fixed_shl32(int64_t(ai_cur.perf[AI_PERF_ACCEL]) * ai_cur.elapsed, 8) >> 8;
  int64_t s = r.speed;
  if (s < target)
    s = std::min(s + step, target);
  else if (s > target)
    s = std::max(s - step, target);
  r.speed = fixed_wrap32(s);
  ai_trim_from_speed();
}

void heading_toward(int target) { ai_cur.heading = ai_turn_toward(ai_cur.heading, target, rate_step(turn_rate())); }

void heading_by(int delta) { ai_cur.heading = ai_angle_norm(ai_cur.heading + delta); }

// Height hold over obstacles and the minimum altitude, after the script.
void hold_height(int* pitch_target) {
  AiRecord& r = rec();
  if (!script_ended()) {
    r.height_hold = 0;
    return;
  }
  const int32_t y = ai_cur.pos[1];
  if (y >= (int32_t(65536) << 8)) return;
  const int32_t alt = y >> 8;
  const int32_t hold = r.height_hold * 16;
  if (hold > 0 && alt <= hold) {
    *pitch_target = CLIMB;
    return;
  }
  const int32_t min_ft = ai_cur.perf[AI_PERF_MIN_ALT];
  if (alt >= 1280 && alt > min_ft) {
    r.height_hold = 0;
    return;
  }
  const int32_t a = ai_obstacle_height_at(ai_cur.pos[0], ai_cur.pos[2]);
  if (alt < a) {
    r.height_hold = uint8_t((a + 200) / 16);
    *pitch_target = CLIMB;
  } else if (alt < min_ft) {
    r.height_hold = uint8_t(min_ft / 16);
    *pitch_target = CLIMB;
  } else {
    r.height_hold = 0;
  }
}

// Toward a pitch target over the height hold, then the move.
void pitch_and_move(int pitch_target) {
  hold_height(&pitch_target);
  ai_pitch_toward(PITCH_RATE, pitch_target);
  ai_move();
  // Behaviours ending here wake again after 2 seconds.
  ai_cur.sleep = 2;
}

// A destination takes 5 param bytes: x and z as the top 16 bits of a coordinate, and y as one byte
// of 16 ft steps (50 << 12 = 800 ft). Params 0..4 and 5..9 can hold two destinations.
void destination(int at, int32_t out[3]) {
  const AiRecord& r = rec();
  out[0] = int32_t(uint32_t(ai_param16(r, at)) << 16);
  out[1] = int32_t(uint32_t(r.params[at + 2]) << 12);
  out[2] = int32_t(uint32_t(ai_param16(r, at + 3)) << 16);
}

// Arrived once the destination is seen from behind: its direction now is the
// recorded octant or one or two after it.
bool passed(const int32_t d[3]) {
  const int32_t dx = fixed_wrap32(int64_t(d[0]) - ai_cur.pos[0]);
  const int32_t dz = fixed_wrap32(int64_t(d[2]) - ai_cur.pos[2]);
  // For example, with octant 6 recorded, a direction now in octant 0 gives (0 - 6) & 7 = 2 and
  // counts as passed; octant 5 gives 7 and does not.
  return ((ai_octant_of(dx, dz) - rec().octant) & 7) <= 2;
}

void fly_to(bool slowly) {
  int32_t d[3];
  destination(0, d);
  const uint32_t l1 = uint32_t(ai_manhattan(ai_cur.pos[0], ai_cur.pos[2], d[0], d[2]));
  // Beyond 4000 ft the object flies at full speed and within it at cruise. The first test keeps l1
  // >> 8 inside 16 bits; for example, 3000 ft is 768000 and cruises.
  if (slowly)
    ai_speed_toward_min();
  else if (l1 < 0x1000000 && uint16_t(l1 >> 8) < 4001)
    ai_speed_toward_cruise();
  else
    ai_speed_toward(ai_cur.perf[AI_PERF_MAX]);
  ai_steer_to_point(d[0], d[1], d[2]);
  if (passed(d)) arrive();
}

int32_t feet_l1(const int32_t a[3], const int32_t b[3]) {
  const int64_t dx = int64_t(a[0]) - b[0], dz = int64_t(a[2]) - b[2];
  return int32_t(((dx < 0 ? -dx : dx) >> 8) + ((dz < 0 ? -dz : dz) >> 8));
}

// Aims at the target plus the offsets in params 2, 4 and 6, in feet. It closes at full speed from
// 1500 ft, matches the target's speed down to 500 ft, then flies slowly. Arrival is judged on the
// target's own position, within 1999 ft, not on the aim point.
void close_on(int id) {
  int32_t t[3];
  ai_object_position(id, t);
  const int32_t aim[3] = {fixed_wrap32(int64_t(t[0]) + param_i16(2) * 256), fixed_wrap32(int64_t(t[1]) + param_i16(4) * 256),
                          fixed_wrap32(int64_t(t[2]) + param_i16(6) * 256)};
  const int32_t p = feet_l1(aim, ai_cur.pos);
  if (p >= 1500)
    ai_speed_toward(ai_cur.perf[AI_PERF_MAX]);
  else if (p > 499)
    ai_match_target_speed(id);
  else
    ai_speed_toward_min();
  ai_steer_to_point(aim[0], aim[1], aim[2]);
  if (feet_l1(t, ai_cur.pos) <= 1999) arrive();
}

void patrol() {
  int32_t a[3];
  destination(0, a);
  ai_speed_toward_cruise();
  ai_steer_to_point(a[0], a[1], a[2]);
  if (!passed(a)) return;
  AiRecord& r = rec();
  // Swapping the two 5-byte destinations turns the patrol between them. Setting the new one again
  // takes the record's octant afresh, so passed() starts over.
  for (int k = 0; k < 5; k++) std::swap(r.params[k], r.params[5 + k]);
  destination(0, a);
  ai_set_destination(a[0], a[1], a[2]);
}

void fall() {
  AiRecord& r = rec();
  // An aircraft noses toward 2240 (80 degrees down) while rolling 960 units per 256 ticks. A
  // helicopter spins its heading instead and bends its path in param 6 toward straight down,
  // moving along that path on the heading held in param 4. Other kinds only lay trails and check
  // the ground.
  if (ai_cur.kind == AI_KIND_AIRCRAFT) {
    ai_cur.pitch = ai_turn_toward(ai_cur.pitch, 2240, rate_step(80));
    ai_cur.roll = ai_angle_norm(ai_cur.roll + ai_cur.elapsed * 960 / 256);
    ai_speed_toward(ai_cur.perf[AI_PERF_MAX]);
    ai_move();
  } else if (helicopter()) {
    heading_by(-(ai_cur.elapsed * 960 / 256));
    const int path = ai_turn_toward(param_i16(6), 2160, rate_step(480));
    ai_set_param16(r, 6, uint16_t(path));
    ai_speed_toward(ai_cur.perf[AI_PERF_MAX]);
    const int32_t distance = fixed_wrap32((int64_t(ai_cur.elapsed) * r.speed) >> 8);
    ai_move_along(ai_cur.pos, distance, path, param_i16(4));
  }
  // Param 32 at 0 holds the tick of the next falling trail, one every 128 ticks.
  if (ai_inputs.time >= ai_param32(r, 0)) {
    ai_spawn_trail(ai_cur.pos, TRAIL_FALLING);
    ai_set_param32(r, 0, fixed_wrap32(int64_t(ai_param32(r, 0)) + TRAIL_EVERY));
  }
  // At the class's ground height the object is hidden, and the impact effect is placed at height
  // 0.
  if (ai_cur.pos[1] <= exe_ds_word(uint32_t(ai_cur.desc) + EXE_DESC_HEIGHT)) {
    ai_cur.flags = uint16_t(ai_cur.flags & ~WOBJ_SHOWN);
    if (ai_inputs.detail >= 1) ai_spawn_ground_effect(ai_cur.pos[0], ai_cur.pos[2]);
    const int32_t at[3] = {ai_cur.pos[0], 0, ai_cur.pos[2]};
    ai_spawn_effect(at, 1, 1, ai_cur.id);
    if (watched()) ai_sound(SOUND_IMPACT);
  }
  ai_cur.sleep = 2;
}

void wait_for_player() {
  const int32_t cx = ai_inputs.camera_x, cz = ai_inputs.camera_z;
  // Within about 1000 ft of the camera, the object faces it.
  if (uint32_t(ai_manhattan(ai_cur.pos[0], ai_cur.pos[2], cx, cz)) <= 255999)
    ai_cur.heading = ai_heading_to(ai_cur.pos[0], ai_cur.pos[2], cx, cz);
  if (const WorldObject* p = ai_world(1)) {
    const AiRecord* r1 = ai_record_get(1);
    const bool low = int64_t(p->y) - exe_ds_word(uint32_t(p->desc) + EXE_DESC_HEIGHT) <= 6400;
    const bool near = uint32_t(ai_manhattan(p->x, p->z, ai_cur.pos[0], ai_cur.pos[2])) <= 15359;
    // Arrives when the player is within 25 ft of its ground height and 60 ft of this object, at 20
    // ft/s or less, or has no record.
    if (low && near && (!r1 || r1->speed <= 5119)) arrive();
  }
  ai_cur.sleep = 2;
}

void take_off() {
  AiRecord& r = rec();
  // A helicopter lifts straight up, 20/256 ft per tick at taxi speed, with a fixed trim of -600 /
  // top speed.
  if (helicopter()) {
    r.speed = TAXI_SPEED;
    const int32_t max = ai_cur.perf[AI_PERF_MAX];
    r.pitch_offset = max ? int8_t(fixed_wrap16(-153600 / (int64_t(max) * 256))) : 0;
    ai_cur.pos[1] = fixed_wrap32(int64_t(ai_cur.pos[1]) + 20 * int64_t(ai_cur.elapsed));
  } else {
    // Param 16 at 0 is the second the taxi ends (0xFFFF once on the runway), and params 32 at 2
    // and 6 are the taxi circle's centre. The taxi begins 2560 ticks (10 seconds) before that
    // second.
    const uint16_t second = ai_param16(r, 0);
    const int32_t cx = ai_param32(r, 2), cz = ai_param32(r, 6);
    if (second != 0xFFFF && ai_inputs.second < second) {
      // Taxi a quarter circle of 150 ft to the runway's start.
      r.speed = TAXI_SPEED;
      ai_trim_from_speed();
      // The angle grows from 0 to 720 over the 2560 ticks. Halfway through, 1280 ticks give 360,
      // an eighth of a turn. The offset (0, -2400) times 16 is the 150 ft radius.
      const int a = fixed_wrap16(int64_t(ai_inputs.time) - (int64_t(second) * 256 - 2560)) * 720 / 2560;
      int16_t x = 0, z = -2400;
      ai_rotate2d(-a, &x, &z);
      ai_cur.pos[0] = fixed_wrap32(int64_t(cx) + 16 * x);
      ai_cur.pos[2] = fixed_wrap32(int64_t(cz) + 16 * z);
      ai_cur.heading = ai_angle_norm(720 - a);
    } else if (second != 0xFFFF) {
      ai_set_param16(r, 0, 0xFFFF);
      ai_cur.pos[0] = fixed_wrap32(int64_t(cx) - TAKE_OFF_CIRCLE);
      ai_cur.pos[2] = cz;
      ai_cur.heading = 0;
      ai_set_param32(r, 6, fixed_wrap32(int64_t(cz) + TAKE_OFF_RUN));
    }
    if (ai_param16(r, 0) == 0xFFFF) {
      ai_speed_toward_cruise();
      // The aircraft rotates only at minimum flying speed and past that point. Above 250 ft it has
      // arrived.
      if (int64_t(r.speed) >= int64_t(ai_cur.perf[AI_PERF_MIN]) * 256 && ai_cur.pos[2] > ai_param32(r, 6))
        ai_pitch_toward(120, CLIMB);
      ai_move();
    }
  }
  if (ai_cur.pos[1] > AIRBORNE) arrive();
  ai_cur.sleep = 2;
}

void land() {
  AiRecord& r = rec();
  // Params 32 at 0 and 4 are the touchdown x and z. Short of z it approaches at most 150 ft/s,
  // level below 200 ft and otherwise 10 degrees nose down. Past z it slows to the minimum while
  // airborne and to a stop on the ground.
  const int32_t lx = ai_param32(r, 0), lz = ai_param32(r, 4);
  const int32_t ground = exe_ds_word(uint32_t(ai_cur.desc) + EXE_DESC_HEIGHT);
  const bool airborne = ai_cur.pos[1] > ground;
  int pitch;
  if (ai_cur.pos[2] < lz) {
    ai_speed_toward(std::min<int32_t>(ai_cur.perf[AI_PERF_CRUISE], 150));
    pitch = ai_cur.pos[1] < 51201 ? 0 : 2800;
  } else if (airborne) {
    ai_speed_toward_min();
    pitch = 2800;
  } else {
    ai_speed_toward_zero();
    pitch = 0;
  }
  ai_pitch_toward(PITCH_RATE, pitch);
  heading_toward(0);
  ai_roll_toward(ROLL_RATE, 0);
  ai_move();
  if (ai_cur.pos[1] < ground) {
    ai_cur.pos[1] = ground;
    if (airborne && watched()) ai_sound(ai_cur.kind == AI_KIND_AIRCRAFT ? 1 : 0);
  }
  // Drifts sideways toward the touchdown x by 50/256 ft per tick, rounded down to whole feet,
  // without passing it.
  const int32_t step = int32_t((int64_t(ai_cur.elapsed) * 50) & ~int64_t(0xFF));
  const int64_t dx = int64_t(lx) - ai_cur.pos[0];
  ai_cur.pos[0] = fixed_wrap32(ai_cur.pos[0] + std::clamp<int64_t>(dx, -step, step));
  if (r.speed == 0) arrive();
  ai_cur.sleep = 2;
}

void weave() {
  AiRecord& r = rec();
  ai_speed_toward_cruise();
  // Every 3 seconds params[2] flips the bank between 360 and 2520. The heading turns against the
  // roll's side, and param 16 at 0 holds the pitch.
  if (ai_inputs.second >= ai_param16(r, 3)) {
    r.params[2] ^= 1;
    ai_set_param16(r, 3, uint16_t(ai_inputs.second + 3));
  }
  ai_roll_toward(FAST_ROLL_RATE, r.params[2] ? 2520 : 360);
  const int d = rate_step(turn_rate());
  heading_by(ai_cur.roll >= 1 && ai_cur.roll <= 719 ? -d : d);
  pitch_and_move(ai_param16(r, 0));
}

// Formation on the leader; false when the formation has ended.
bool formation() {
  const int leader = ai_param16(rec(), 0);
  const WorldObject* w = ai_world(leader);
  const AiRecord* l = ai_record_get(leader);
  // The formation ends when the leader has no world object or record, is hidden, or its movement
  // state lacks AI_STATE_LEADS in the state table.
  if (!w || !l || !(w->flags & WOBJ_SHOWN) ||
      !(exe_ds_byte(uint32_t(AI_DS_STATE_FLAGS) + l->movement_state) & AI_STATE_LEADS))
    return false;
  ai_cur.pos[0] = fixed_wrap32(int64_t(w->x) + param_i16(2) * 256);
  ai_cur.pos[1] = fixed_wrap32(int64_t(w->y) + param_i16(4) * 256);
  ai_cur.pos[2] = fixed_wrap32(int64_t(w->z) + param_i16(6) * 256);
  ai_cur.heading = w->heading;
  ai_cur.pitch = w->pitch;
  ai_cur.roll = w->roll;
  rec().speed = l->speed;
  ai_trim_from_speed();
  // A wingman sleeps no longer than the leader's wake, at most 2 seconds. It therefore never holds
  // a stale copy of the leader's place.
  ai_cur.sleep = uint16_t(std::clamp(int(l->wake) - int(ai_inputs.second), 0, 2));
  return true;
}

void lay_trail() {
  AiRecord& r = rec();
  // Param 16 at 0 is the second of the next trail, one every 2 seconds, on a heading of 720.
  if (ai_inputs.second >= ai_param16(r, 0)) {
    ai_spawn_trail(ai_cur.pos, TRAIL_LAID);
    ai_set_param16(r, 0, uint16_t(ai_inputs.second + 2));
  }
  ai_speed_toward_cruise();
  heading_toward(720);
  ai_roll_toward(ROLL_RATE, 0);
  pitch_and_move(0);
}

// The states whose helicopter pitch holds the nose-down offset.
bool offset_state(int s) { return (s >= 2 && s <= 8) || (s >= 11 && s <= 20) || s == 22; }

void move_in_state(int state) {
  AiRecord& r = rec();
  const bool trimmed = helicopter() && offset_state(state);
  // A helicopter's behaviour works on its pitch without the nose-down trim. The trim is added back
  // afterwards, after any change the behaviour made to it.
  if (trimmed) ai_cur.pitch = ai_angle_norm(ai_cur.pitch - r.pitch_offset);
  switch (state) {
    case 0: {
      // Sleeps until the resume second, or wakes at once when that second has passed.
      const int left = int(r.resume) - int(ai_inputs.second);
      ai_cur.sleep = uint16_t(left > 0 ? left : 0);
      break;
    }
    case 1:
      if (r.target) {
        int32_t t[3];
        ai_object_position(r.target, t);
        heading_toward(ai_heading_to(ai_cur.pos[0], ai_cur.pos[2], t[0], t[2]));
      }
      ai_cur.sleep = 0xFFFF;
      break;
    case 2: fly_to(false); break;
    case 3: fly_to(true); break;
    case 4: close_on(ai_param16(r, 0)); break;
    case 5: close_on(0); break;
    case 6: patrol(); break;
    case 7: fall(); break;
    case 8:
      ai_pitch_toward(PITCH_RATE, CLIMB);
      ai_roll_toward(ROLL_RATE, 0);
      ai_speed_toward_cruise();
      ai_move();
      // Arrives at 1280 ft or higher (top 16 bits above 4) and at or above the class's minimum.
      if ((ai_cur.pos[1] >> 16) > 4 && int64_t(ai_cur.pos[1]) >= min_altitude()) arrive();
      ai_cur.sleep = 2;
      break;
    case 9: wait_for_player(); break;
    case 10: take_off(); break;
    case 11: land(); break;
    case 12: weave(); break;
    case 13: case 14:
      ai_speed_toward_cruise();
      // States 13 and 14 turn at half rate with the bank on opposite sides. States 19 and 20 turn
      // at full rate while climbing.
      heading_by(state == 13 ? rate_step(turn_rate()) / 2 : -(rate_step(turn_rate()) / 2));
      ai_roll_toward(ROLL_RATE, state == 13 ? 2400 : 480);
      pitch_and_move(ai_param16(r, 0));
      break;
    case 15: case 16:
      if (state == 15)
        ai_speed_toward_cruise();
      else
        ai_speed_toward_min();
      ai_pitch_toward(PITCH_RATE, CLIMB);
      ai_roll_toward(ROLL_RATE, 0);
      ai_move();
      ai_cur.sleep = 2;
      break;
    case 17: case 18:
      ai_speed_toward_cruise();
      ai_roll_toward(ROLL_RATE, 0);
      pitch_and_move(state == 17 ? ai_param16(r, 0) : DIVE);
      break;
    case 19: case 20:
      ai_speed_toward_cruise();
      heading_by(state == 19 ? rate_step(turn_rate()) : -rate_step(turn_rate()));
      ai_pitch_toward(PITCH_RATE, CLIMB);
      ai_roll_toward(FAST_ROLL_RATE, state == 19 ? 2400 : 480);
      ai_move();
      ai_cur.sleep = 2;
      break;
    case 21: break;  // formation() in ai_behave
    case 22: lay_trail(); break;
    default: break;
  }
  if (trimmed) ai_cur.pitch = ai_angle_norm(ai_cur.pitch + r.pitch_offset);
}

}  // namespace

void ai_speed_toward(int32_t feet_per_second) { speed_toward_raw(int64_t(feet_per_second) * 256); }
void ai_speed_toward_cruise() { ai_speed_toward(ai_cur.perf[AI_PERF_CRUISE]); }
void ai_speed_toward_min() { ai_speed_toward(ai_cur.perf[AI_PERF_MIN]); }

void ai_speed_toward_zero() {
  AiRecord& r = rec();
  // The same step as speed_toward_raw, stopping at 0 from either side.
  const int64_t step = fixed_shl32(int64_t(ai_cur.perf[AI_PERF_ACCEL]) * ai_cur.elapsed, 8) >> 8;
  if (r.speed > 0)
    r.speed = int32_t(std::max<int64_t>(r.speed - step, 0));
  else if (r.speed < 0)
    r.speed = int32_t(std::min<int64_t>(r.speed + step, 0));
  ai_trim_from_speed();
}

void ai_match_target_speed(int id) {
  if (const AiRecord* t = ai_record_get(id))
    speed_toward_raw(t->speed);
  else
    ai_speed_toward_min();
}

void ai_pitch_toward(int rate, int target) {
  int p = ai_turn_toward(ai_cur.pitch, target, rate_step(rate));
  // Pitch stays inside 30 degrees of level. For example, a step from 200 reaching 260 is held at
  // 240. Pitches from 721 to 2159 pass unchanged.
  if (p >= 241 && p <= 720) p = 240;
  if (p >= 2160 && p <= 2639) p = 2640;
  ai_cur.pitch = p;
}

void ai_roll_toward(int rate, int target) { ai_cur.roll = ai_turn_toward(ai_cur.roll, target, rate_step(rate)); }

void ai_move() {
  // The elapsed ticks times the speed over 256. For example, 400 ft/s (102400) over 256 ticks
  // moves 102400, which is 400 ft.
  const int32_t distance = fixed_wrap32((int64_t(ai_cur.elapsed) * ai_cur.rec.speed) >> 8);
  ai_move_along(ai_cur.pos, distance, ai_cur.pitch, ai_cur.heading);
}

void ai_trim_from_speed() {
  if (!helicopter()) return;
  const int64_t max = int64_t(ai_cur.perf[AI_PERF_MAX]) * 256;
  // A maximum speed of 0 has no offset (the 1990 game divided by zero).
  rec().pitch_offset = max ? int8_t(fixed_wrap16(int64_t(rec().speed) * -120 / max)) : 0;
}

void ai_steer_to_point(int32_t x, int32_t y, int32_t z) {
  const int h = ai_heading_to(ai_cur.pos[0], ai_cur.pos[2], x, z);
  // The heading error is wrapped into -1440..1440. The full turn step applies only while the error
  // exceeds half the turn rate; otherwise the step is halved.
  int e = h - ai_cur.heading;
  if (e > 1440) e -= 2880;
  if (e < -1440) e += 2880;
  const int s = rate_step(turn_rate());
  ai_cur.heading = ai_turn_toward(ai_cur.heading, h, e > turn_rate() / 2 ? s : s / 2);
  // A vehicle only turns and moves, and wakes after 4 seconds.
  if (ai_cur.kind == AI_KIND_VEHICLE) {
    ai_move();
    ai_cur.sleep = 4;
    return;
  }
  ai_roll_toward(ROLL_RATE, ai_angle_norm(-e / 2));
  int pitch;
  const uint32_t l1 = uint32_t(ai_manhattan(ai_cur.pos[0], ai_cur.pos[2], x, z));
  // Within 7936 ft of the point, the object pitches toward the point's height, raised to the class
  // minimum, once the gap is 10 ft or more. Farther away it climbs only when at or below 1280 ft
  // or under the minimum. The height hold then has the last word.
  if (l1 < uint32_t(NEAR_POINT)) {
    const int32_t alt = std::max(y, min_altitude());
    const int64_t dy = int64_t(alt) - ai_cur.pos[1];
    const int32_t to[3] = {x, alt, z};
    pitch = (dy >= 2560 || dy <= -2560) ? ai_elevation_to(ai_cur.pos, to) : 0;
    ai_cur.sleep = 2;
  } else {
    pitch = ai_cur.pos[1] <= LOW_LEVEL || ai_cur.pos[1] < min_altitude() ? CLIMB : 0;
    ai_cur.sleep = 4;
  }
  hold_height(&pitch);
  ai_pitch_toward(PITCH_RATE, pitch);
  ai_move();
}

void ai_behave() {
  AiRecord& r = rec();
  // Elapsed ticks come from the low 16 bits of the time, so a gap up to 65535 ticks is measured
  // correctly across a wrap.
  ai_cur.elapsed = uint16_t(uint32_t(ai_inputs.time) - r.last_run);
  ai_cur.sleep = 0;
  const uint8_t slot_before = r.weapon_slot;
  if (r.movement_state == 21) {
    // When the leader is lost, the script is marked ended and stepped with a timer event. If that
    // leaves state 21, the new state moves this same run.
    if (!formation()) {
      r.script_position = AI_SCRIPT_ENDED;
      ai_script_step(AI_EVENT_TIMER);
      if (r.movement_state != 21) move_in_state(r.movement_state);
    }
  } else if (r.movement_state < AI_MOVEMENT_STATES) {
    move_in_state(r.movement_state);
  }
  if (ai_cur.pos[1] < 0) ai_cur.pos[1] = 0;
  const uint8_t engaged_before = r.engagement_state;
  ai_engage();
  int event = -1;
  // Only the first change in this order becomes the event. The reserved resume values 0xFFFE and
  // 0xFFFF lie above every second, so they never fire the timer.
  if (slot_before != AI_NO_SLOT && r.weapon_slot == AI_NO_SLOT)
    event = AI_EVENT_GO_HOME;
  else if (engaged_before == 0 && r.engagement_state != 0)
    event = AI_EVENT_ABORT;
  else if (engaged_before != 0 && r.engagement_state == 0)
    event = AI_EVENT_TACTICS;
  else if (r.resume <= ai_inputs.second)
    event = AI_EVENT_TIMER;
  else if (r.resume == AI_RESUME_ON_ARRIVAL && (r.flags & AI_FLAG_ARRIVED))
    event = AI_EVENT_ARRIVED;
  if (event >= 0) ai_script_step(event);
  r.last_run = uint16_t(uint32_t(ai_inputs.time));
  const bool every_tick = (ai_cur.flags & AI_WOBJ_EVERY_TICK) && ai_cur.kind <= AI_KIND_HELICOPTER;
  // Objects flagged to run every tick, and the object being viewed, wake again this second. The
  // others wake after the sleep their behaviour chose.
  r.wake = every_tick || ai_inputs.view_target == ai_cur.id ? ai_inputs.second : ai_second_plus(ai_cur.sleep);
}

/*
 * Advances the flight model by one step: fm_tick reads and limits the stick, measures the ticks
 * elapsed, spools thrust toward the throttle, burns fuel, and runs the control response for the
 * current status (ground, stalled or airborne). It then turns body speeds into world velocity and
 * angle rates, adds gusts, moves the aircraft, and judges contact and touchdown. All state lives
 * in the FlightModel's data block, read and written through get/put at FMD_ offsets. Each channel
 * keeps its value, target, rate, decay and upper/lower limits at FMC_ offsets. Callbacks in fm->cb
 * are optional, and each one is tested for null before it is called.
 */
#include "sim/fmstep.h"

#include "core/fixed.h"
#include "core/rng.h"
#include "render/angle.h"
#include "sim/fmmath.h"

namespace {

// The stick deflection taken as full: scale uses v whole at or beyond ±110, and clamp_scaled
// scales a limit only strictly inside that.
constexpr int STICK_FULL = 110;
// Internal angles are 1/256 degree: -60 x 256 = -15360.
constexpr int32_t WRECK_NOSE_DOWN = -15360;  // -60 degrees
// Stored in scratch_a when there is no roll input or the aircraft is stalled; fm_turn_step reads
// scratch_a as a sine angle when the speed is 0 or below.
constexpr int16_t SCRATCH_A_IDLE = 9947;

// Sums are formed in int64 and narrowed through these two, so the width each result keeps is
// chosen at one place.
int32_t w32(int64_t v) { return fixed_wrap32(v); }
int16_t w16(int64_t v) { return fixed_wrap16(v); }
int64_t mag(int64_t v) { return v < 0 ? -v : v; }

// 32-bit fields of the data block at byte offsets; put narrows through w32, so callers may hand it
// int64 sums.
int32_t get(const FlightModel* fm, int off) { return fm_i32(fm, off); }
void put(FlightModel* fm, int off, int64_t v) { fm_put32(fm, off, w32(v)); }

// r applied over the step's dt ticks.
int32_t step_of(const FlightModel* fm, int32_t r) { return fixed_mul(r, int32_t(fm->dt) * 256); }

// v x s / 110 in the 16.16 forms; v whole at full stick.
int32_t scale(int32_t v, int32_t s) {
  // Example: s = 55 gives v x 55/110, half of v; s = -110 or below gives -v.
  if (s >= STICK_FULL) return v;
  if (s <= -STICK_FULL) return w32(-int64_t(v));
  return fixed_mul(v, fixed_div(s, STICK_FULL));
}

// x moved toward t by |r|, reaching it when closer.
int32_t approach(int32_t x, int32_t t, int32_t r) {
  // The step is |r| whatever the sign of r, so a negative rate still closes in. Differences are
  // taken in int64 so far-apart int32 values cannot overflow. Example: x 100, t 130, r -50 gives
  // 130; x 100, t 300, r 50 gives 150.
  const int64_t m = mag(r);
  if (x < t) return int64_t(t) - x <= m ? t : int32_t(x + m);
  if (x > t) return int64_t(x) - t <= m ? t : int32_t(x - m);
  return x;
}

// Clamps v to [lower, upper], the limit on the stick's side scaled by the
// stick below full deflection; upper tested first.
int32_t clamp_scaled(int32_t v, int32_t upper, int32_t lower, int s) {
  // Only the limit on the stick's side shrinks: s = 55 halves upper and leaves lower; s = -55
  // halves lower (scaled by +55, keeping its sign).
  if (s >= 1 && s < STICK_FULL) upper = scale(upper, s);
  if (s <= -1 && s > -STICK_FULL) lower = scale(lower, -s);
  // Upper is tested first, so when the scaled upper falls below lower, a large v returns upper.
  if (v > upper) return upper;
  if (v < lower) return lower;
  return v;
}

// The sine table is Q14 over the 2880-step circle (1/8 degree).
int sinq(int a) { return fm_sin(a); }
int cosq(int a) {
  a += 720;
  if (a >= 2880) a -= 2880;
  return fm_sin(a);
}

// An internal angle (1/256 degree) to 1/8 degree, rounded to the nearest.
int rounded_angle(int32_t angle) { return angle_norm(w32(int64_t(angle) * 2048 + 0x8000) >> 16); }

// Control authority fades out below 90 ft/s: about x x sin(speed in ft/s
// taken as degrees).
int32_t ramp(const FlightModel* fm, int32_t x) {
  // 23040 is 90 ft/s x 256. speed >> 5 turns ft/s into eighths of a degree, so 45 ft/s (11520)
  // reads sin 45 degrees and scales x by about 0.707.
  const int32_t speed = get(fm, FMD_SPEED + FMC_VALUE);
  if (speed >= 23040) return x;
  return fixed_mul(sinq(angle_norm(speed >> 5)) * 4, fixed_shl32(x, 8)) >> 8;
}

// The rest height above the surface that contact stored on the previous step; gear_level adds the
// gear height, which is the height below which fm_touchdown acts.
int32_t resting_altitude(const FlightModel* fm) {
  return w32(int64_t(get(fm, FMD_REST_HEIGHT)) + get(fm, FMD_SURFACE_HEIGHT));
}
int32_t gear_level(const FlightModel* fm) {
  return w32(int64_t(resting_altitude(fm)) + get(fm, FMD_GEAR_HEIGHT));
}

// Status and step result are 16-bit fields, so an object id put into the result goes through w16.
int16_t status_of(const FlightModel* fm) { return fm_i16(fm, FMD_STATUS); }
void set_status_field(FlightModel* fm, int status) { fm_put16(fm, FMD_STATUS, status); }
void set_result(FlightModel* fm, int32_t result) { fm_put16(fm, FMD_STEP_RESULT, w16(result)); }

// A channel's value decays toward 0 at its decay rate; its target is cleared.
void decay_channel(FlightModel* fm, int channel) {
  // Clearing the target makes the next stick input build a new target from 0 rather than from the
  // old one.
  put(fm, channel + FMC_TARGET, 0);
  put(fm, channel + FMC_VALUE,
      approach(get(fm, channel + FMC_VALUE), 0, step_of(fm, get(fm, channel + FMC_DECAY))));
}

// The zr44.fme tables, read safely: an entry past the 576-byte block reads 0.
int fme_i8(const FlightModel* fm, int table, int off) { return int8_t(fm->fme[table * FME_TABLE_SIZE + off]); }
// The two-byte read is bounds-checked: an offset outside 0..FME_SIZE-2 reads 0.
int fme_i16(const FlightModel* fm, int table, int off) {
  const int at = table * FME_TABLE_SIZE + off;
  if (at < 0 || at + 1 >= FME_SIZE) return 0;
  return rd_i16le(fm->fme + at);
}
// Byte 0 is the table's key and bytes 1..3 are the indices h, d and e; 4-byte pairs follow from
// offset 4. Example: k = 2 reads a at 12 and b at 14.
int env_a(const FlightModel* fm, int table, int k) { return fme_i16(fm, table, 4 + 4 * k); }
int env_b(const FlightModel* fm, int table, int k) { return fme_i16(fm, table, 6 + 4 * k); }

// The first table whose key matches, -1 when none does.
int find_table(const FlightModel* fm, int key) {
  // The first match wins, so a later table with a duplicate key is never found.
  for (int t = 0; t < FME_TABLES; t++)
    if (fme_i8(fm, t, 0) == key) return t;
  return -1;
}
// The key is FMD_G_INT + 1; for example, an integer g field of 0 looks up key 1.
int table_for_g(const FlightModel* fm) { return find_table(fm, fm_i16(fm, FMD_G_INT) + 1); }

// p0 + (p1 - p0) x (x - x0) / (x1 - x0), each part a 16-bit signed value;
// the term is 0 when its divisor is.
int interpolate(int p0, int p1, int x, int x0, int x1) {
  // Each difference is wrapped to 16 bits and the division truncates toward zero. Example: p0 100,
  // p1 200, x 15, x0 10, x1 20 gives 100 + 100 x 5 / 10 = 150.
  const int16_t den = w16(x1 - x0);
  if (den == 0) return p0;
  return w16(p0 + w16(int32_t(w16(p1 - p0)) * w16(x - x0) / den));
}

// The stall limit at altitude a8 (8-ft units) for speed f on the table's
// low-speed curve.
int stall_limit(const FlightModel* fm, int table, int f, int a8) {
  // Scans from pair d down to pair 1 for the first a that f reaches; if none does, k stays 0. The
  // limit is then interpolated between pairs k and k+1 on altitude against their b values, so it
  // reads up to pair d+1.
  const int d = fme_i8(fm, table, 2);
  int k = 0;
  for (int i = d; i >= 1; i--)
    if (f >= env_a(fm, table, i)) {
      k = i;
      break;
    }
  return interpolate(env_a(fm, table, k), env_a(fm, table, k + 1), a8, env_b(fm, table, k), env_b(fm, table, k + 1));
}

// Whole degrees of an internal angle.
int32_t degrees(int32_t angle) { return angle >> 8; }

bool within_landing_limits(const FlightModel* fm) {
  // All five tests must pass, each strictly: roll and pitch in whole degrees against byte limits,
  // and the three speeds in whole ft/s (>> 8) against 16-bit limits.
  return fm_u8(fm, FMD_GEAR_DOWN) && mag(degrees(get(fm, FMD_ROLL_ANGLE))) < fm_i8(fm, FMD_LAND_ROLL) &&
         mag(degrees(get(fm, FMD_PITCH_ANGLE))) < fm_i8(fm, FMD_LAND_PITCH) &&
         mag(get(fm, FMD_SPEED + FMC_VALUE) >> 8) < fm_i16(fm, FMD_LAND_SPEED) &&
         mag(get(fm, FMD_SIDE + FMC_VALUE) >> 8) < fm_i16(fm, FMD_LAND_SIDE) &&
         mag(get(fm, FMD_VERTICAL + FMC_VALUE) >> 8) < fm_i16(fm, FMD_LAND_VERTICAL);
}

// The wreck comes to rest at the resting altitude.
void ground_crash_settle(FlightModel* fm, int32_t resting) {
  // A wreck below the resting altitude is lifted to it.
  if (fm->y < resting) fm->y = resting;
  const int32_t roll = get(fm, FMD_ROLL_ANGLE);
  // A roll past ±90 degrees (±23040) settles on its back at ±180 degrees (±46080); otherwise the
  // wreck settles level.
  put(fm, FMD_WRECK_ROLL, roll > 23040 ? 46080 : roll < -23040 ? -46080 : 0);
  put(fm, FMD_WRECK_PITCH, 0);
  put(fm, FMD_SIDE + FMC_TARGET, 0);
  put(fm, FMD_SPEED + FMC_TARGET, 0);
  put(fm, FMD_VERTICAL + FMC_TARGET, 5120);
  // The body rates are zeroed outright, not decayed.
  for (int channel : {FMD_YAW_RATE, FMD_PITCH_RATE, FMD_ROLL_RATE}) put(fm, channel + FMC_VALUE, 0);
  put(fm, FMD_TURN_RATE, 0);
}

void trim_rule(FlightModel* fm) {
  // The trim moves at most 4 per call toward its copy. Example: trim 0, copy 10 gives 4, then 8,
  // then 10.
  const int trim = fm_i8(fm, FMD_TRIM_PITCH), copy = fm_i8(fm, FMD_TRIM_COPY);
  if (trim == copy) return;
  const int moved = trim < copy ? (trim + 4 < copy ? trim + 4 : copy) : (trim - 4 > copy ? trim - 4 : copy);
  fm_put8(fm, FMD_TRIM_PITCH, moved);
  fm_put16(fm, FMD_TRIM_COUNTER, 0);  // the 1990 code counts it up and clears it at once
}

// The pitch target follows the stick within its limits and the pitch rate
// follows the target; without stick both return to 0.
void pitch_follow(FlightModel* fm) {
  // The target gains the pitch rate scaled by the stick with its sign flipped (-sy) on every tick
  // the stick is held, within the clamped limits. The value then approaches that target by at most
  // |rate| per tick.
  const int sy = fm->sy;
  const int32_t rate = get(fm, FMD_PITCH_RATE + FMC_RATE);
  if (sy != 0) {
    int32_t target = w32(int64_t(get(fm, FMD_PITCH_RATE + FMC_TARGET)) + step_of(fm, scale(rate, -sy)));
    target = clamp_scaled(target, get(fm, FMD_PITCH_RATE + FMC_UPPER), get(fm, FMD_PITCH_RATE + FMC_LOWER), sy);
    put(fm, FMD_PITCH_RATE + FMC_TARGET, target);
    put(fm, FMD_PITCH_RATE + FMC_VALUE,
        approach(get(fm, FMD_PITCH_RATE + FMC_VALUE), target, step_of(fm, w32(mag(rate)))));
  } else {
    // With no stick, the target is cleared and the value decays.
    decay_channel(fm, FMD_PITCH_RATE);
  }
}

// Clears the g command and eases g back to 0 at its own decay rate.
void g_decay(FlightModel* fm) {
  put(fm, FMD_G_COMMAND, 0);
  put(fm, FMD_G, approach(get(fm, FMD_G), 0, step_of(fm, get(fm, FMD_G_DECAY))));
}

// The message callback is optional.
void send_message(FlightModel* fm, int id, int seconds) {
  if (fm->cb.message) fm->cb.message(fm->cb.user_data, id, seconds);
}

// On the ground the pitch angle and roll rate are held at 0 every tick; the stick steers only
// above 4 ft/s.
void ground_response(FlightModel* fm) {
  put(fm, FMD_PITCH_ANGLE, 0);
  put(fm, FMD_ROLL_RATE + FMC_VALUE, 0);
  const int32_t speed_fts = get(fm, FMD_SPEED + FMC_VALUE) >> 8;
  int steering;
  if (speed_fts > 4 && fm->sy != 0) {
    // The pitch rate value is changed directly, with no target, and fm_approach then pulls it back
    // inside its limits.
    put(fm, FMD_PITCH_RATE + FMC_VALUE, int64_t(get(fm, FMD_PITCH_RATE + FMC_VALUE)) +
                                            step_of(fm, scale(get(fm, FMD_PITCH_RATE + FMC_RATE), -fm->sy)));
    fm_approach(fm, FMD_PITCH_RATE);
    steering = fm->sx;
  } else {
    // At 4 ft/s or less, sy is zeroed, and in the else branch below sx is too, for the rest of
    // this tick.
    if (speed_fts <= 4) fm->sy = 0;
    decay_channel(fm, FMD_PITCH_RATE);
    if (speed_fts > 4) {
      steering = fm->sx;
    } else {
      steering = 0;
      fm->sx = 0;
    }
  }
  if (steering != 0) {
    put(fm, FMD_YAW_RATE + FMC_VALUE, int64_t(get(fm, FMD_YAW_RATE + FMC_VALUE)) +
                                          step_of(fm, scale(get(fm, FMD_YAW_RATE + FMC_RATE), steering)));
    fm_approach(fm, FMD_YAW_RATE);
  } else {
    decay_channel(fm, FMD_YAW_RATE);
  }
  put(fm, FMD_TURN_RATE, 0);
  g_decay(fm);
  decay_channel(fm, FMD_AOA);
  fm_speed_step(fm);
  // With the brakes on, the aircraft cannot roll backward: a negative speed is held at 0.
  if ((fm_u8(fm, FMD_FLAGS) & FM_FLAG_BRAKES) && get(fm, FMD_SPEED + FMC_VALUE) < 0)
    put(fm, FMD_SPEED + FMC_VALUE, 0);
  // end_second is set once (-1 marks it unset), 4 seconds after the aircraft stops where at_home
  // reports true.
  if (get(fm, FMD_SPEED + FMC_VALUE) == 0 && fm->end_second == -1 && fm->cb.at_home &&
      fm->cb.at_home(fm->cb.user_data))
    fm->end_second = w16(int64_t(fm->seconds) + 4);
  put(fm, FMD_SIDE + FMC_VALUE, 0);
  const int32_t w = get(fm, FMD_VERTICAL + FMC_VALUE);
  // The whole part (w >> 16) decides: zero or above clears the vertical speed while at or below
  // the resting altitude; below zero ends the ground status once the altitude reaches gear level.
  if ((w >> 16) >= 0) {
    if (resting_altitude(fm) >= fm->y) put(fm, FMD_VERTICAL + FMC_VALUE, 0);
  } else if (fm->y >= gear_level(fm)) {
    set_status_field(fm, FM_STATUS_AIRBORNE);  // lift-off
  }
}

void stalled_response(FlightModel* fm) {
  // The push on the stick grows with how far the speed falls short of the stall limit.
  trim_rule(fm);
  int push = 0;
  const int table = table_for_g(fm);
  if (table >= 0) {
    // Speed in whole ft/s; the airbrake raises it by half for this test, so 100 ft/s counts as
    // 150.
    int f = w16(get(fm, FMD_SPEED + FMC_VALUE) >> 8);
    if (fm_u8(fm, FMD_AIRBRAKE)) f = w16(f + f / 2);
    // y >> 11 is altitude in 8-ft units: 256 per foot x 8 = 2048.
    const int limit = stall_limit(fm, table, f, w16(fm->y >> 11));
    // Example: limit 110, f 100 gives short_by 40 and push 80; a shortfall of 50 or more gives 90,
    // and none gives 40.
    const int16_t short_by = w16((limit - f) * 4);
    push = short_by <= 0 ? 40 : short_by >= 50 ? 90 : short_by + 40;
  }
  // The nose is pushed toward the ground, upright or inverted.
  const int32_t roll_deg = degrees(get(fm, FMD_ROLL_ANGLE));
  // Past ±90 degrees of roll the push is added to sy, otherwise subtracted.
  fm->sy = w16(fm->sy + ((roll_deg < -90 || roll_deg > 90) ? push : -push));
  pitch_follow(fm);
  // Roll input is cut to an eighth; the arithmetic shift rounds toward minus infinity, so -1 stays
  // -1.
  fm->sx = int16_t(fm->sx >> 3);
  fm_rotation_step(fm);
  decay_channel(fm, FMD_AOA);
  g_decay(fm);
  // The scratch angles are what fm_turn_step reads when the speed is 0 or below.
  fm->scratch_a = SCRATCH_A_IDLE;
  fm->scratch_b = w16(step_of(fm, get(fm, FMD_G_DECAY)));
  fm_turn_step(fm);
  fm_speed_step(fm);
  // The timer counts down by dt and is stored no lower than 0. Recovery to airborne needs the
  // timer expired and the envelope no longer reporting a stall (1).
  const int16_t timer = w16(fm_i16(fm, FMD_STALL_TIMER) - fm->dt);
  fm_put16(fm, FMD_STALL_TIMER, timer < 0 ? 0 : timer);
  if (timer <= 0 && fm_envelope_check(fm) != 1) set_status_field(fm, FM_STATUS_AIRBORNE);
}

void airborne_response(FlightModel* fm) {
  trim_rule(fm);
  const int sy = fm->sy;
  // The g command follows the stick the way the pitch target does, and g approaches the command at
  // |rate| per tick.
  if (sy != 0) {
    const int32_t rate = get(fm, FMD_G_RATE);
    int32_t command = w32(int64_t(get(fm, FMD_G_COMMAND)) + step_of(fm, scale(rate, -sy)));
    command = clamp_scaled(command, get(fm, FMD_G_MAX), get(fm, FMD_G_MIN), sy);
    put(fm, FMD_G_COMMAND, command);
    put(fm, FMD_G, approach(get(fm, FMD_G), command, step_of(fm, w32(mag(rate)))));
    pitch_follow(fm);
    // The pitch rate is faded by ramp only while the stick is held.
    put(fm, FMD_PITCH_RATE + FMC_VALUE, ramp(fm, get(fm, FMD_PITCH_RATE + FMC_VALUE)));
  } else {
    g_decay(fm);
    pitch_follow(fm);
  }
  const int32_t g = get(fm, FMD_G);
  if (g == 0) {
    decay_channel(fm, FMD_AOA);
  } else {
    // h is g as a share of its limit on that side, times 110. Example: g at half of G_MAX gives h
    // 55. For negative g, the -110 over a negative G_MIN keeps h positive.
    const int32_t limit = g > 0 ? get(fm, FMD_G_MAX) : get(fm, FMD_G_MIN);
    const int32_t h = fixed_idiv(w32(int64_t(g) * (g > 0 ? 110 : -110)), limit);
    const int32_t rate = w32(-int64_t(get(fm, FMD_AOA + FMC_RATE)));
    // The angle of attack moves at the negated AOA rate scaled by h, then is held inside its
    // limits.
    put(fm, FMD_AOA + FMC_VALUE, int64_t(get(fm, FMD_AOA + FMC_VALUE)) + step_of(fm, scale(rate, h)));
    fm_approach(fm, FMD_AOA);
  }
  fm_rotation_step(fm);
  fm_turn_step(fm);
  fm_speed_step(fm);

  // Envelope results: 0 inside, 1 stall, 2 ceiling, 3 over-speed.
  const int r = fm_envelope_check(fm);
  if (r == 2) {
    send_message(fm, FM_MESSAGE_CEILING, 1);
    // At the ceiling the engine is switched off, its value saved only when it is nonzero.
    if (fm_i16(fm, FMD_ENGINE_ON) != 0) {
      fm_put16(fm, FMD_SAVED_ENGINE_ON, fm_i16(fm, FMD_ENGINE_ON));
      fm_put16(fm, FMD_ENGINE_ON, 0);
    }
  } else if (r == 3) {
    // Over-speed doubles the drag once; a saved drag of 0 marks that none is saved.
    if (get(fm, FMD_SAVED_DRAG) == 0) {
      put(fm, FMD_SAVED_DRAG, get(fm, FMD_DRAG_FACTOR));
      put(fm, FMD_DRAG_FACTOR, int64_t(get(fm, FMD_DRAG_FACTOR)) * 2);
    }
  } else if (r == 1) {
    fm_set_status(fm, fm->y, FM_STATUS_STALLED);
  }
  // Only one restoration runs per tick: while the engine field is 0 outside the ceiling, the saved
  // drag waits for a later tick.
  if (r != 2 && fm_i16(fm, FMD_ENGINE_ON) == 0) {
    fm_put16(fm, FMD_ENGINE_ON, fm_i16(fm, FMD_SAVED_ENGINE_ON));
  } else if (get(fm, FMD_SAVED_DRAG) != 0 && r != 3) {
    put(fm, FMD_DRAG_FACTOR, get(fm, FMD_SAVED_DRAG));
    put(fm, FMD_SAVED_DRAG, 0);
  }
}

// (int16)(X >> 14) of a sum of Q14 products.
int64_t q14_term(int64_t x) { return w16(w32(x) >> 14); }

// Rotates the body speeds u (forward), v (side) and w (vertical) through roll rho, pitch theta and
// heading psi into world z, x and down. A product of two Q14 sines times 4, shifted 16, stays Q14.
void world_velocity(FlightModel* fm, int rho, int theta, int psi) {
  const int64_t cR = cosq(rho), sR = sinq(rho), cP = cosq(theta), sP = sinq(theta);
  const int64_t cH = cosq(psi), sH = sinq(psi);
  // u and v are in whole ft/s; w is the vertical speed's whole part with its sign flipped.
  const int64_t u = w16(get(fm, FMD_SPEED + FMC_VALUE) >> 8);
  const int64_t v = w16(get(fm, FMD_SIDE + FMC_VALUE) >> 8);
  const int64_t w = w16(w32(int64_t(get(fm, FMD_VERTICAL + FMC_VALUE)) * -256) >> 16);
  const int64_t a = w32(sR * 4 * sP) >> 16;
  const int64_t b = w32(-sP * cR * 4) >> 16;
  const int64_t vz = ((w32(cP * 4 * cH) >> 16) * u + q14_term(a * cH + cR * sH) * v + q14_term(b * cH + sH * sR) * w);
  const int64_t vx =
      ((w32(-sH * cP * 4) >> 16) * u + q14_term(a * -sH + cH * cR) * v + q14_term(b * -sH + cH * sR) * w);
  const int64_t vd = (sP * u + (w32(-sR * 4 * cP) >> 16) * v + (w32(cR * 4 * cP) >> 16) * w);
  // Example: level, heading 0, cos 0 = 16384, u 100: 16384 x 4 x 16384 >> 16 = 16384; x 100 x 4 >>
  // 8 = 25600, which is 100 ft/s x 256.
  put(fm, FMD_WORLD_VZ, w32(int64_t(w32(vz)) * 4) >> 8);
  put(fm, FMD_WORLD_VX, w32(int64_t(w32(vx)) * 4) >> 8);
  // The down component is stored negated.
  put(fm, FMD_WORLD_VDOWN, -int64_t(w32(int64_t(w32(vd)) * 4) >> 8));
}

void euler_rates(FlightModel* fm, int rho, int theta) {
  // Near the vertical the division by cos(pitch) is held at 75 degrees.
  if (theta > 600 && theta < 2160) theta = 600;
  else if (theta >= 2160 && theta < 2280) theta = 2280;
  // Heading rate is (yaw cos roll + pitch sin roll) / cos pitch, added to the coordinated turn
  // rate. Roll rate gains that term times sin pitch, and pitch rate is pitch cos roll minus yaw
  // sin roll.
  const int32_t cR4 = cosq(rho) * 4, sR4 = sinq(rho) * 4;
  const int32_t cT4 = cosq(theta) * 4, sT4 = sinq(theta) * 4;
  const int32_t yaw = get(fm, FMD_YAW_RATE + FMC_VALUE), pitch = get(fm, FMD_PITCH_RATE + FMC_VALUE);
  const int32_t turning = fixed_div(w32(int64_t(fixed_mul(yaw, cR4)) + fixed_mul(pitch, sR4)), cT4);
  put(fm, FMD_EULER_HEADING_RATE, int64_t(get(fm, FMD_TURN_RATE)) + turning);
  put(fm, FMD_EULER_ROLL_RATE, int64_t(get(fm, FMD_ROLL_RATE + FMC_VALUE)) + fixed_mul(turning, sT4));
  put(fm, FMD_EULER_PITCH_RATE, int64_t(fixed_mul(pitch, cR4)) - fixed_mul(yaw, sR4));
}

void gusts(FlightModel* fm) {
  const int32_t resting = resting_altitude(fm);
  // Gusts act only while above the resting altitude or with a status above FM_STATUS_CRASHED.
  if (!(status_of(fm) > FM_STATUS_CRASHED || fm->y > resting)) return;
  // Before the window, nothing; inside it, the accumulator loses dt x gust per tick with the low 8
  // bits cleared; after it, a new window and gust are drawn.
  if (fm->tick_total < get(fm, FMD_GUST_START)) return;
  if (fm->tick_total < get(fm, FMD_GUST_END)) {
    const int32_t push = w32(int64_t(fm->dt) * fm_i16(fm, FMD_GUST)) & ~0xFF;
    put(fm, FMD_GUST_ACCUMULATOR, int64_t(get(fm, FMD_GUST_ACCUMULATOR)) - push);
    return;
  }
  // The next window starts rng_below(512) ticks ahead and lasts rng_below(256) ticks.
  const int32_t start = w32(int64_t(fm->tick_total) + rng_below(512));
  put(fm, FMD_GUST_START, start);
  put(fm, FMD_GUST_END, int64_t(start) + rng_below(256));
  // m is the larger of |speed| and |side| in ft/s, capped at 150.
  int64_t m = mag(get(fm, FMD_SPEED + FMC_VALUE) >> 8);
  const int64_t side = mag(get(fm, FMD_SIDE + FMC_VALUE) >> 8);
  if (side > m) m = side;
  if (m > 150) m = 150;
  const int32_t gust_height = get(fm, FMD_GUST_HEIGHT);
  const int strength = fm_i16(fm, FMD_GUST_STRENGTH);
  const int32_t band_top = w32(int64_t(resting) + gust_height);
  int16_t intensity, height;
  // Example inside the band: band top 200 ft, y 150 ft gives intensity 50; m 150, strength 40
  // gives height 40; spread 50 x 40 / 100 = 20, so the gust is drawn from rng_below(20) - 10.
  if (fm->y > band_top) {
    intensity = w16(m * (strength >> 2) / 150);
    height = w16(gust_height >> 8);
  } else {
    // Gusts grow with nearness to the ground.
    intensity = w16(int64_t(band_top >> 8) - (fm->y >> 8));
    height = w16(m * strength / 150);
  }
  // The bound goes to the generator as an unsigned 16-bit value: a negative
  // product would otherwise become a bound of nearly 2^32.
  const uint16_t spread = uint16_t(w16(int32_t(intensity) * height / 100));
  // A spread of 0 gives no gust; subtracting half the spread centres the gust on zero.
  fm_put16(fm, FMD_GUST, spread ? w16(int64_t(rng_below(spread)) - (spread >> 1)) : 0);
}

// A single correction by one span, so a value more than a span out stays out. Example: upper 100,
// lower -100, v 130 gives -70.
void wrap_into(FlightModel* fm, int field, int upper_field, int lower_field) {
  const int64_t upper = get(fm, upper_field), lower = get(fm, lower_field);
  int64_t v = get(fm, field);
  if (v >= upper) v -= upper - lower;
  else if (v < lower) v += upper - lower;
  put(fm, field, v);
}

int32_t clamp64(int64_t v, int32_t lo, int32_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return int32_t(v);
}

// a x b, held at the int64 limits when the product does not fit.
int64_t mul_sat64(int64_t a, int64_t b) {
  // Uses the GCC/Clang overflow builtin; on overflow, the operands' signs pick the limit.
  int64_t p;
  if (!__builtin_mul_overflow(a, b, &p)) return p;
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

void move(FlightModel* fm) {
  // The displacements are stored as well as applied.
  const int32_t dz = step_of(fm, get(fm, FMD_WORLD_VZ));
  const int32_t dx = step_of(fm, get(fm, FMD_WORLD_VX));
  const int32_t dd = step_of(fm, get(fm, FMD_WORLD_VDOWN));
  put(fm, FMD_DISPLACE_Z, dz);
  put(fm, FMD_DISPLACE_X, dx);
  put(fm, FMD_DISPLACE_DOWN, dd);

  put(fm, FMD_ROLL_ANGLE, int64_t(get(fm, FMD_ROLL_ANGLE)) + step_of(fm, get(fm, FMD_EULER_ROLL_RATE)));
  wrap_into(fm, FMD_ROLL_ANGLE, FMD_ROLL_WRAP_UPPER, FMD_ROLL_WRAP_LOWER);

  // Passing the vertical reflects the pitch and turns roll and heading by
  // half a turn (a loop over the top).
  const int64_t pitch = int64_t(get(fm, FMD_PITCH_ANGLE)) + step_of(fm, get(fm, FMD_EULER_PITCH_RATE));
  const int64_t upper = get(fm, FMD_PITCH_UPPER), lower = get(fm, FMD_PITCH_LOWER);
  put(fm, FMD_PITCH_ANGLE, pitch);
  // Example: upper 90, lower -90, pitch 95 becomes 180 - 95 = 85. Roll and heading each gain their
  // wrap's lower bound, then wrap again.
  if (w32(pitch) >= upper || w32(pitch) < lower) {
    put(fm, FMD_PITCH_ANGLE, (w32(pitch) >= upper ? upper - lower : lower - upper) - w32(pitch));
    put(fm, FMD_ROLL_ANGLE, int64_t(get(fm, FMD_ROLL_ANGLE)) + get(fm, FMD_ROLL_WRAP_LOWER));
    wrap_into(fm, FMD_ROLL_ANGLE, FMD_ROLL_WRAP_UPPER, FMD_ROLL_WRAP_LOWER);
    put(fm, FMD_NEG_HEADING, int64_t(get(fm, FMD_NEG_HEADING)) + get(fm, FMD_HEADING_WRAP_LOWER));
    wrap_into(fm, FMD_NEG_HEADING, FMD_HEADING_WRAP_UPPER, FMD_HEADING_WRAP_LOWER);
  }

  // The heading is kept negated, so a positive heading rate lowers the displayed heading.
  put(fm, FMD_NEG_HEADING, int64_t(get(fm, FMD_NEG_HEADING)) + step_of(fm, get(fm, FMD_EULER_HEADING_RATE)));
  wrap_into(fm, FMD_NEG_HEADING, FMD_HEADING_WRAP_UPPER, FMD_HEADING_WRAP_LOWER);

  // y falls by the down displacement and is held at the resting altitude; x and z are summed in
  // int64 and clamped to the bounds.
  const int64_t y = int64_t(fm->y) - dd;
  const int32_t resting = resting_altitude(fm);
  fm->y = y < resting ? resting : clamp64(y, INT32_MIN, INT32_MAX);
  fm->x = clamp64(int64_t(fm->x) + dx, fm->bound_x_min, fm->bound_x_max);
  fm->z = clamp64(int64_t(fm->z) + dz, fm->bound_z_min, fm->bound_z_max);

  // >> 5 turns 1/256 degree into 1/8 degree. In pitch, trim << 19 >> 16 is trim x 8, so trim 2
  // adds 16 eighths, which is 2 degrees.
  fm->roll = int16_t(angle_norm(get(fm, FMD_ROLL_ANGLE) >> 5));
  fm->pitch = int16_t(angle_norm(
      w32(int64_t(fixed_shl32(fm_i8(fm, FMD_TRIM_PITCH), 19)) + int64_t(get(fm, FMD_PITCH_ANGLE)) * 2048) >> 16));
  fm->heading = int16_t(angle_norm(w32(int64_t(get(fm, FMD_NEG_HEADING)) * -2048) >> 16));
}

// What lies under the aircraft: a landable surface raises the resting
// altitude; a touchdown on it is judged; anything else is a hit.
void contact(FlightModel* fm) {
  // The result is cleared on each call, and the surface is 0 unless the probe finds an object.
  set_result(fm, 0);
  int32_t surface = 0;
  // The probe runs only at y >= 0 and when a probe callback is set; a return of 0 or -1 means no
  // object.
  if (fm->y >= 0 && fm->cb.probe) {
    FmHit hit{};
    const int32_t position[3] = {fm->x, fm->y, fm->z};
    const int32_t rest = get(fm, FMD_REST_HEIGHT);
    const int32_t object = fm->cb.probe(fm->cb.user_data, position, rest, &hit);
    if (object != 0 && object != -1) {
      surface = w32(int64_t(hit.y) + hit.top);
      const bool landable = (hit.flags & FM_HIT_LANDABLE) != 0;
      const int32_t gear_height = get(fm, FMD_GEAR_HEIGHT);
      // A landable surface counts once the aircraft is within rest plus gear height above its top.
      if (landable && int64_t(surface) + rest + gear_height >= fm->y) {
        // The position must lie at least 2560 (10 ft) inside each edge of the object's footprint.
        const auto inside = [](int32_t p, int32_t base, int32_t lo, int32_t hi) {
          return int64_t(p) >= int64_t(base) + lo + 2560 && int64_t(p) <= int64_t(base) + hi - 2560;
        };
        // landing_checks_off skips the attitude and speed limits, but not the footprint.
        const bool valid = (fm->landing_checks_off || within_landing_limits(fm)) &&
                           inside(fm->x, hit.x, hit.x_min, hit.x_max) && inside(fm->z, hit.z, hit.z_min, hit.z_max);
        if (valid) {
          const int64_t on_top = int64_t(surface) + rest;
          if (fm->y < on_top) fm->y = w32(on_top);
          // fm_set_status zeroes the rates and angles only on the first step on the surface.
          if (status_of(fm) != FM_STATUS_GROUND) fm_set_status(fm, fm->y, FM_STATUS_GROUND);
        } else {
          // Judged against the surface stored by the previous step.
          const int32_t old_resting = resting_altitude(fm);
          // Held at the rest height alone, not at surface plus rest.
          if (fm->y < rest) fm->y = rest;
          set_status_field(fm, FM_STATUS_CRASHED);
          put(fm, FMD_THROTTLE, 0);
          // High above the old resting altitude plus the gear height gives a nose-down wreck;
          // otherwise the wreck settles.
          if (int64_t(fm->y) > int64_t(old_resting) + gear_height)
            put(fm, FMD_WRECK_PITCH, WRECK_NOSE_DOWN);
          else
            ground_crash_settle(fm, old_resting);
          set_result(fm, object);
          // With no surface, the resting altitude falls back to the rest height alone.
          surface = 0;
        }
      } else if (!landable || int64_t(hit.hit_y) < int64_t(surface) - 256) {
        set_result(fm, object);
        surface = 0;
      }
    }
  }
  // Stored on every call; resting_altitude and gear_level read it on the next use.
  put(fm, FMD_SURFACE_HEIGHT, surface);
}

}  // namespace

// Acts only outside the limits, pulling the value back by |rate| x dt without overshooting; a
// value inside the limits is untouched.
void fm_approach(FlightModel* fm, int channel) {
  const int32_t v = get(fm, channel + FMC_VALUE);
  const int32_t upper = get(fm, channel + FMC_UPPER), lower = get(fm, channel + FMC_LOWER);
  const int32_t r = step_of(fm, w32(mag(get(fm, channel + FMC_RATE))));
  if (v > upper) put(fm, channel + FMC_VALUE, approach(v, upper, r));
  else if (v < lower) put(fm, channel + FMC_VALUE, approach(v, lower, r));
}

// Roll follows the stick like pitch_follow, with the value faded by ramp. Yaw is pushed by the
// stick with its sign flipped, then held inside its limits.
void fm_rotation_step(FlightModel* fm) {
  const int sx = fm->sx;
  if (sx != 0) {
    const int32_t rate = get(fm, FMD_ROLL_RATE + FMC_RATE);
    int32_t target = w32(int64_t(get(fm, FMD_ROLL_RATE + FMC_TARGET)) + step_of(fm, scale(rate, sx)));
    target = clamp_scaled(target, get(fm, FMD_ROLL_RATE + FMC_UPPER), get(fm, FMD_ROLL_RATE + FMC_LOWER), sx);
    put(fm, FMD_ROLL_RATE + FMC_TARGET, target);
    const int32_t roll = approach(get(fm, FMD_ROLL_RATE + FMC_VALUE), target, step_of(fm, w32(mag(rate))));
    put(fm, FMD_ROLL_RATE + FMC_VALUE, ramp(fm, roll));
    put(fm, FMD_YAW_RATE + FMC_VALUE, int64_t(get(fm, FMD_YAW_RATE + FMC_VALUE)) +
                                          step_of(fm, scale(get(fm, FMD_YAW_RATE + FMC_RATE), -sx)));
    // scratch_a takes the whole part of the yaw target for fm_turn_step.
    fm->scratch_a = int16_t(get(fm, FMD_YAW_RATE + FMC_TARGET) >> 16);
    fm->scratch_b = fm->scratch_b_source;
    fm_approach(fm, FMD_YAW_RATE);
  } else {
    // Without roll input, roll and yaw both decay, and the scratch angles are set for
    // fm_turn_step.
    decay_channel(fm, FMD_ROLL_RATE);
    fm->scratch_a = SCRATCH_A_IDLE;
    fm->scratch_b = w16(step_of(fm, get(fm, FMD_YAW_RATE + FMC_DECAY)));
    decay_channel(fm, FMD_YAW_RATE);
  }
}

void fm_turn_step(FlightModel* fm) {
  const int32_t speed = get(fm, FMD_SPEED + FMC_VALUE);
  int a, b;
  // At zero or reverse speed there is no turn; the yaw comes from the scratch angles, with 720
  // added to b so its sine reads a cosine.
  if (speed <= 0) {
    put(fm, FMD_TURN_RATE, 0);
    a = fm->scratch_a;
    b = w16(fm->scratch_b + 720);
    if (b >= 2880) b -= 2880;
  } else {
    const int rho = rounded_angle(get(fm, FMD_ROLL_ANGLE));
    const int theta = rounded_angle(get(fm, FMD_PITCH_ANGLE));
    // The coordinated turn rate from bank: about g tan(bank) / speed.
    const int32_t m = fixed_mul(cosq(rho) * 4, w32(int64_t(speed) * 256)) >> 8;
    int32_t r = w32(int64_t(get(fm, FMD_TURN_MAX) >> 1) * sinq(rho) * 4);
    // At a bank where m is 0, r stays undivided and is left to the clamp.
    if (m != 0) r = fixed_idiv(r, m);
    // Angles 721..2159 are bank beyond 90 degrees.
    if (rho >= 721 && rho <= 2159) r = w32(-int64_t(r));  // inverted
    const int32_t most = get(fm, FMD_TURN_MAX), least = get(fm, FMD_TURN_MIN);
    if (r > most) r = most;
    else if (r < least) r = least;
    put(fm, FMD_TURN_RATE, ramp(fm, w32((int64_t(r) * cosq(theta) * 4 + 0x8000) >> 16)));
    a = rho;
    b = theta + 720;
    if (b >= 2880) b -= 2880;
  }
  // Bank-to-yaw; an angle below 0 (from the scratch angles) reads the image
  // words before the sine table, as the 1990 game does.
  const int64_t yaw = w32((int64_t(sinq(angle_norm(a))) * get(fm, FMD_YAW_RATE + FMC_UPPER) * 4 + 0x8000) >> 16);
  // The yaw rate is sin(a) x the yaw upper limit x sin(b), which in flight is sin(bank) x
  // cos(pitch).
  put(fm, FMD_YAW_RATE + FMC_VALUE, w32((int64_t(sinq(b)) * yaw * 4 + 0x8000) >> 16));
}

// Sums forces along the body axes u, v and w, then turns each into an acceleration for the speed,
// side and vertical channels.
void fm_speed_step(FlightModel* fm) {
  const int32_t force = get(fm, FMD_ENGINE_FORCE);
  const int32_t speed = get(fm, FMD_SPEED + FMC_VALUE);
  const int32_t side = get(fm, FMD_SIDE + FMC_VALUE);
  const int32_t vmax = get(fm, FMD_SPEED + FMC_UPPER);
  const int32_t vmax_fts = vmax >> 8;
  const int32_t throttle_max = get(fm, FMD_THROTTLE_MAX) >> 8;
  const int64_t engine_on = fm_i16(fm, FMD_ENGINE_ON);
  const int64_t thrust_factor = fm_i16(fm, FMD_THRUST_FACTOR);
  const int32_t thrust = get(fm, FMD_THRUST);
  const int32_t least_drag = force >> 3;

  // 1. Thrust, falling off with speed.
  int32_t t = 0;
  // Thrust needs fuel and a positive spooled thrust; the power-limit flag scales it by the power
  // limit over throttle_max.
  if (get(fm, FMD_FUEL) > 0 && thrust > 0) {
    int32_t t0;
    if (fm_u8(fm, FMD_FLAGS) & FM_FLAG_POWER_LIMIT) {
      const int32_t limited = fixed_idiv(w32(int64_t(get(fm, FMD_POWER_LIMIT) >> 8) * thrust), throttle_max);
      t0 = fixed_idiv(w32(int64_t(limited >> 8) * (force >> 8)), throttle_max);
    } else {
      t0 = fixed_idiv(w32(int64_t(thrust >> 8) * (force >> 8)), throttle_max);
    }
    // An engine field of 0 gives no thrust.
    t = w32(engine_on * (w32(thrust_factor * t0) >> 8));
  }
  // Thrust is reduced in proportion to speed over vmax.
  t = w32(int64_t(t) - (fixed_div(fixed_mul(speed, w32(int64_t(t) * 128) & ~0xFF), vmax) >> 8));

  // 2. Drag, at least an eighth of the engine force when moving forward.
  int32_t drag = 0;
  // Drag is proportional to speed over vmax and is skipped when vmax is 0.
  if (vmax_fts != 0) {
    const int32_t n = w32(thrust_factor * (force >> 16) * 256) >> 9;
    drag = fixed_idiv(w32(int64_t(n) * (speed >> 8)), vmax_fts);
    drag = int32_t(uint32_t(drag) << 8) >> 8;  // kept to 24 bits
    drag = w32(int64_t(drag) * get(fm, FMD_DRAG_FACTOR));
  }
  int64_t fu, fv = 0, fw = 0;
  // Moving forward, drag is at least force/8, and induced drag from the angle of attack and g is
  // subtracted as a magnitude.
  if (speed > 0) {
    fu = int64_t(t) - (drag > least_drag ? drag : least_drag);
    const int32_t aoa = get(fm, FMD_AOA + FMC_VALUE);
    if (aoa != 0) {
      const int32_t k606 = fm_i16(fm, FMD_INDUCED_A), k608 = fm_i16(fm, FMD_INDUCED_B);
      const int32_t per = fixed_idiv(force, k606);
      const int32_t c = w32(int64_t(w32(int64_t(per) * k608)) * k608) >> 8;
      const int32_t s = w32(int64_t(sinq(angle_norm(aoa >> 5))) * c);
      const int32_t induced = w32(int64_t(fm_i32(fm, FMD_G) >> 8) * (w32(int64_t(s) * 4) >> 8));
      fu -= w32(mag(induced));
    }
  } else {
    // At zero or reverse speed the drag is used unclamped; a negative speed gives a negative drag,
    // which pushes forward.
    fu = int64_t(t) - drag;
  }
  fu = w32(fu);

  // 3. Gear, airbrake and wheel brakes.
  const int32_t q = vmax_fts ? fixed_shl32(fixed_idiv(w32(int64_t(force >> 8) * (speed >> 8)), vmax_fts), 8) : 0;
  if (fm_u8(fm, FMD_GEAR_DOWN)) fu = w32(fu - (q >> 3));
  if (fm_u8(fm, FMD_AIRBRAKE)) fu = w32(fu - (q >> 1));
  if (fm_u8(fm, FMD_FLAGS) & FM_FLAG_BRAKES) {
    fu = w32(fu - int64_t(q >> 8) * fm_i16(fm, FMD_BRAKE_FACTOR));
    if (status_of(fm) == FM_STATUS_GROUND) fu = w32(fu - q);
  }

  // 4. Side force.
  if (speed != 0) {
    const int32_t limit = get(fm, FMD_SIDE + FMC_UPPER) >> 8;
    int32_t s = limit ? fixed_shl32(fixed_idiv(w32(int64_t(side >> 8) * (w32(int64_t(force) * 2) >> 8)), limit), 8)
                      : 0;
    if (side > 0 && s < least_drag) s = least_drag;
    if (side < 0 && s > (w32(-int64_t(force)) >> 3)) s = w32(-int64_t(force)) >> 3;
    fv = w32(fv - s);
  }

  // 5. Lift above the 1-g stall speed, and the damping of the vertical speed.
  const int t1 = find_table(fm, 1);
  const int stall = t1 >= 0 ? env_a(fm, t1, 0) : 160;
  // Lift applies only at or above table 1's first speed (160 ft/s when that table is absent), or
  // when that speed is 0.
  if (stall == 0 || stall <= w16(speed >> 8))
    fw = w32(fw - int64_t(w32(engine_on * (force >> 16)) >> 8) * get(fm, FMD_LIFT_FACTOR) * 256);
  // The vertical speed is damped in proportion to the vertical lower limit.
  fw = w32(fw + (fixed_div(fixed_mul(get(fm, FMD_VERTICAL + FMC_VALUE), w32(int64_t(force) * 256)),
                           get(fm, FMD_VERTICAL + FMC_LOWER)) >>
                 8));

  // 6. Gravity.
  const int64_t mass = fm_i16(fm, FMD_MASS);
  const int64_t gravity = get(fm, FMD_GRAVITY) >> 8;
  const int rho = rounded_angle(get(fm, FMD_ROLL_ANGLE));
  const int theta = rounded_angle(get(fm, FMD_PITCH_ANGLE));
  // Gravity takes mass x g x sin(pitch) from u, and gives v and w mass x g x cos(pitch) times sin
  // or cos of the roll.
  fu = w32(fu - mass * (w32(sinq(theta) * gravity * 4) >> 8));
  const int64_t e = w32(gravity * cosq(theta)) >> 14;
  fv = w32(fv + mass * (w32(e * sinq(rho) * 4) >> 8));
  fw = w32(fw + mass * (w32(e * cosq(rho) * 4) >> 8));
  fm->force_u = int32_t(fu), fm->force_v = int32_t(fv), fm->force_w = int32_t(fw);

  // 7. Accelerations within the channels' limits.
  const auto accelerate = [&](int channel, int32_t f, int32_t* out) {
    // Acceleration is force over mass, held between minus decay and the rate, applied over dt,
    // then the channel's limits are enforced.
    int32_t a = fixed_idiv(f, int32_t(mass));
    const int32_t up = get(fm, channel + FMC_RATE), down = w32(-int64_t(get(fm, channel + FMC_DECAY)));
    if (a > up) a = up;
    else if (a < down) a = down;
    *out = a;
    put(fm, channel + FMC_VALUE, int64_t(get(fm, channel + FMC_VALUE)) + step_of(fm, a));
    fm_approach(fm, channel);
  };
  accelerate(FMD_SPEED, int32_t(fu), &fm->accel_u);
  accelerate(FMD_SIDE, int32_t(fv), &fm->accel_v);
  accelerate(FMD_VERTICAL, int32_t(fw), &fm->accel_w);
}

// Judges the speed and altitude against the table for the current g; there is no result when no
// table matches.
int fm_envelope_check(const FlightModel* fm) {
  const int t = table_for_g(fm);
  if (t < 0) return 0;
  const int f = w16(get(fm, FMD_SPEED + FMC_VALUE) >> 8);
  const int a8 = w16(fm->y >> 11);
  // The header bytes h, d and e index the a/b pairs that bound each region.
  const int h = fme_i8(fm, t, 1), d = fme_i8(fm, t, 2), e = fme_i8(fm, t, 3);
  const auto a = [&](int k) { return env_a(fm, t, k); };
  const auto b = [&](int k) { return env_b(fm, t, k); };
  if (f < a(d)) {
    // Stall region; close to the ground only a very slow aircraft stalls.
    if ((fm->y >> 8) > fm_i16(fm, FMD_INDUCED_B)) {
      if (f < a(0)) return 1;
    } else if (f > a(0) / 2) {
      return 0;
    }
    int limit = stall_limit(fm, t, f, a8);
    // The airbrake halves the stall limit.
    if (fm_u8(fm, FMD_AIRBRAKE)) limit = w16(limit) >> 1;
    return f < limit ? 1 : 0;
  }
  if (a8 < b(e)) {
    // Over-speed region.
    if (a(h - 1) >= f) return 0;
    if (f > a(e)) return 3;
    int k = h - 1;
    for (int i = e; i <= h - 2; i++)
      if (a(i) <= f) {
        k = i;
        break;
      }
    return f > interpolate(a(k), a(k - 1), a8, b(k), b(k - 1)) ? 3 : 0;
  }
  // Ceiling region.
  if (a8 > b(d)) return 2;
  int k = e;
  for (int i = d; i <= e - 1; i++)
    if (b(i) <= a8) {
      k = i;
      break;
    }
  return a8 > interpolate(b(k - 1), b(k), f, a(k - 1), a(k)) ? 2 : 0;
}

void fm_set_status(FlightModel* fm, int32_t altitude, int status) {
  // Any other status leaves the model untouched.
  switch (status) {
    case FM_STATUS_STALLED:
      set_status_field(fm, FM_STATUS_STALLED);
      // The stall pitch is kept in whole degrees; << 8 makes it an internal angle.
      put(fm, FMD_WRECK_PITCH, fixed_shl32(fm_i16(fm, FMD_STALL_PITCH), 8));
      fm_put16(fm, FMD_STALL_TIMER, fm_i16(fm, FMD_STALL_TIME));
      break;
    case FM_STATUS_CRASHED:
      set_status_field(fm, FM_STATUS_CRASHED);
      put(fm, FMD_THROTTLE, 0);
      // Above gear level the wreck is nose-down; otherwise it settles at the resting altitude.
      if (fm->y > gear_level(fm))
        put(fm, FMD_WRECK_PITCH, WRECK_NOSE_DOWN);
      else
        ground_crash_settle(fm, resting_altitude(fm));
      break;
    case FM_STATUS_GROUND:
      // Landing zeroes the vertical speed, the body and turn rates, the landing-cleared field and
      // both angles.
      fm->y = altitude;
      set_status_field(fm, FM_STATUS_GROUND);
      for (int field : {FMD_VERTICAL + FMC_VALUE, FMD_PITCH_RATE + FMC_VALUE, FMD_ROLL_RATE + FMC_VALUE, FMD_TURN_RATE,
                        FMD_YAW_RATE + FMC_VALUE, FMD_LANDING_CLEARED, FMD_PITCH_ANGLE, FMD_ROLL_ANGLE})
        put(fm, field, 0);
      fm->pitch = 0;
      fm->roll = 0;
      break;
    default:
      break;
  }
}

void fm_touchdown(FlightModel* fm) {
  // Acts only below gear level.
  if (fm->y >= gear_level(fm)) return;
  const int16_t status = status_of(fm);
  const int32_t resting = resting_altitude(fm);
  if (status == FM_STATUS_AIRBORNE || status == FM_STATUS_STALLED) {
    if (get(fm, FMD_SPEED + FMC_VALUE) < 0) put(fm, FMD_SPEED + FMC_VALUE, 0);
    bool lands = false;
    // A landing also needs a runway distance of 0 or less; a missing distance callback counts as
    // INT32_MAX, so it never lands.
    if (fm->landing_checks_off || within_landing_limits(fm)) {
      const int32_t a = fm->cb.runway_dist_a ? fm->cb.runway_dist_a(fm->cb.user_data) : INT32_MAX;
      const int32_t b = fm->cb.runway_dist_b ? fm->cb.runway_dist_b(fm->cb.user_data) : INT32_MAX;
      lands = (a < b ? a : b) <= 0;
    }
    if (lands) {
      put(fm, FMD_ROLL_ANGLE, 0);
      fm_put8(fm, FMD_TRIM_PITCH, fm_i8(fm, FMD_TRIM_COPY));
      set_status_field(fm, FM_STATUS_GROUND);
      if (fm->cb.event) fm->cb.event(fm->cb.user_data, FM_EVENT_LANDED);
    } else {
      fm->y = resting;
      fm_set_status(fm, fm->y, FM_STATUS_CRASHED);
      // A crash sets the result to -1.
      set_result(fm, -1);
    }
    put(fm, FMD_TURN_RATE, 0);
    put(fm, FMD_YAW_RATE + FMC_VALUE, 0);
  } else if (status == FM_STATUS_GROUND || status == FM_STATUS_CRASHED) {
    // While below gear level, the result is -1 on every call on the ground or in a wreck.
    if (fm->y < resting) fm->y = resting;
    set_result(fm, -1);
    if (status == FM_STATUS_CRASHED) {
      put(fm, FMD_THROTTLE, 0);
      ground_crash_settle(fm, resting);
    }
  }
}

int fm_tick(FlightModel* fm) {
  // 1. Inputs.
  const int16_t raw_x = fm->stick_off ? 0 : fm->stick_x;
  const int16_t raw_y = fm->stick_off ? 0 : fm->stick_y;
  const auto limited = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  fm->sx = w16(limited(raw_x, fm->stick_x_min, fm->stick_x_max) + fm->stick_offset_x);
  fm->sy = w16(limited(raw_y, fm->stick_y_min, fm->stick_y_max) + fm->stick_offset_y);
  fm->stick_x = fm->sx;
  fm->stick_y = fm->sy;
  fm->input_flag_copy = fm->input_flag;
  // dt is the 16-bit count of ticks since the last call, at least 1, so a repeated total still
  // advances one tick.
  int16_t dt = w16(int64_t(fm->tick_total) - get(fm, FMD_LAST_TICK_TOTAL));
  fm->dt = dt < 1 ? 1 : dt;
  put(fm, FMD_LAST_TICK_TOTAL, fm->tick_total);

  // 2. Engine spool.
  const int32_t throttle = get(fm, FMD_THROTTLE);
  int32_t thrust = get(fm, FMD_THRUST);
  // The spool timer counts up by dt; once past the delay, thrust approaches the throttle at the up
  // or down rate.
  if (thrust != throttle && status_of(fm) != FM_STATUS_NO_SPOOL) {
    const int32_t timer = w32(int64_t(get(fm, FMD_SPOOL_TIMER)) + fm->dt);
    put(fm, FMD_SPOOL_TIMER, timer);
    if (timer >= get(fm, FMD_SPOOL_DELAY)) {
      const int32_t rate = thrust >= throttle ? get(fm, FMD_SPOOL_DOWN) : get(fm, FMD_SPOOL_UP);
      thrust = approach(thrust, throttle, step_of(fm, rate));
      put(fm, FMD_THRUST, thrust);
    }
  }

  // 3. Fuel.
  if (throttle > 0) {
    const int32_t timer = w32(int64_t(get(fm, FMD_BURN_TIMER)) + fm->dt);
    put(fm, FMD_BURN_TIMER, timer);
    // Every 256 ticks (one second, as fm_advance counts them) the fuel falls by thrust x burn rate
    // / 100.
    if (timer >= 256) {
      const int32_t before = get(fm, FMD_FUEL);
      // Worked in 64 bits rather than the 1990 game's 32, the burn is exact
      // until its product passes int64 and is held there beyond: the fuel is
      // kept to 0..INT32_MAX, so such a burn empties or fills it all the same.
      const int64_t per = int64_t(get(fm, FMD_BURN_RATE) >> 8) * timer / 256;
      int64_t fuel = int64_t(before) - mul_sat64(thrust, per) / 100;
      if (fuel < 0) fuel = 0;
      put(fm, FMD_FUEL, clamp64(fuel, 0, INT32_MAX));
      put(fm, FMD_BURN_TIMER, 0);
      // The fuel-out message and the throttle cut happen only on the tick the fuel first reaches
      // 0.
      if (before != 0 && get(fm, FMD_FUEL) == 0) {
        send_message(fm, FM_MESSAGE_FUEL_OUT, 4);
        put(fm, FMD_THROTTLE, 0);
      }
    }
  }

  // 4. Control response.
  switch (status_of(fm)) {
    // Any other status has no control response.
    case FM_STATUS_GROUND: ground_response(fm); break;
    case FM_STATUS_STALLED: stalled_response(fm); break;
    case FM_STATUS_AIRBORNE: airborne_response(fm); break;
    default: break;
  }

  // 5. Motion.
  if (status_of(fm) != 0) {
    // Motion runs for any nonzero status. The velocities use this tick's angles before move
    // integrates them. fm_touchdown runs again on what fm_refresh_ground leaves.
    const int rho = angle_norm(get(fm, FMD_ROLL_ANGLE) >> 5);
    const int theta = angle_norm(get(fm, FMD_PITCH_ANGLE) >> 5);
    const int psi = angle_norm(w32(int64_t(get(fm, FMD_NEG_HEADING)) * -2048) >> 16);
    world_velocity(fm, rho, theta, psi);
    euler_rates(fm, rho, theta);
    gusts(fm);
    move(fm);
    contact(fm);
    fm_touchdown(fm);
    fm_refresh_ground(fm);
    fm_touchdown(fm);
  }

  // 6. Status bookkeeping.
  const int16_t status = status_of(fm);
  // The changed flag and byte are set only on the tick the status changes; PREV2 keeps the status
  // before the previous one.
  if (status != fm_i16(fm, FMD_PREV_STATUS)) {
    fm_put16(fm, FMD_PREV2_STATUS, fm_i16(fm, FMD_PREV_STATUS));
    fm_put16(fm, FMD_PREV_STATUS, status);
    fm_put8(fm, FMD_FLAGS, fm_u8(fm, FMD_FLAGS) | FM_FLAG_CHANGED);
    fm_put8(fm, FMD_STATUS_CHANGED, 1);
  } else {
    fm_put8(fm, FMD_FLAGS, fm_u8(fm, FMD_FLAGS) & ~FM_FLAG_CHANGED);
    fm_put8(fm, FMD_STATUS_CHANGED, 0);
  }
  fm->speed_out = get(fm, FMD_SPEED + FMC_VALUE);
  // Climb is the world down velocity negated.
  fm->climb_out = w32(-int64_t(get(fm, FMD_WORLD_VDOWN)));
  fm->stick_x = raw_x;
  fm->stick_y = raw_y;
  // 0, an object id from contact, or -1 from touchdown.
  return fm_i16(fm, FMD_STEP_RESULT);
}

int fm_advance(FlightModel* fm, int ticks) {
  fm->tick_total = w32(int64_t(fm->tick_total) + ticks);
  // 256 ticks a second: a tick total of 1024 gives 4.
  fm->seconds = fm->tick_total >> 8;
  return fm_tick(fm);
}

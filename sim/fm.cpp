/*
 * Handles the player's flight model apart from the per-tick step: loading the fmd and fme images
 * into a fresh record, placing, warping and turning the aircraft, the keyboard commands, damage
 * and the read accessors. Nearly all state lives in the fmd byte image at FMD_ offsets, read and
 * written through fm_i32, fm_put32 and friends, beside the pose and stick fields of FlightModel.
 * fm_load has to run first, since it clears the record and derives the ground start state through
 * fm_refresh_ground. The keys and fm_apply_damage share the FMD_DAMAGE bits: engine damage
 * switches the throttle cap, and gear and airbrake damage lock their keys.
 */
#include "sim/fm.h"

#include <cstring>

#include "core/fixed.h"
#include "render/angle.h"

namespace {

constexpr int STICK_FULL = 110;

// Rest height plus the surface height below. fm_refresh_ground uses it as the floor for y, and the
// gear key treats y at or below it as standing on the ground.
int32_t resting_altitude(const FlightModel* fm) {
  return fixed_wrap32(int64_t(fm_i32(fm, FMD_REST_HEIGHT)) + fm_i32(fm, FMD_SURFACE_HEIGHT));
}

// The throttle cap of the '1'..'6' keys: under engine damage the given field,
// else the throttle maximum.
int32_t throttle_cap(const FlightModel* fm, int damaged_field) {
  if (fm_u16(fm, FMD_DAMAGE) & FM_DAMAGE_ENGINE) return fm_i32(fm, damaged_field);
  return fm_i32(fm, FMD_THROTTLE_MAX);
}

void send_event(FlightModel* fm, int id) {
  if (fm->cb.event) fm->cb.event(fm->cb.user_data, id);
}

// percent of |field| with the low 16 bits of the product dropped, as the
// 1990 game's damage code forms it.
int32_t damage_delta(int32_t field, int percent) {
  // The sign is dropped, and callers add or subtract the result. Example: field 65536 and percent
  // 10 give 655360 >> 16 = 10, then 10 x 65536 / 100 = 6553. A field under 65536 / percent yields
  // 0, so small fields are never weakened.
  const int64_t magnitude = field < 0 ? -int64_t(field) : int64_t(field);
  return fixed_wrap32(((magnitude * percent) >> 16) * 65536 / 100);
}

}  // namespace

int fm_load(FlightModel* fm, const uint8_t* fmd, size_t fmd_len, const uint8_t* fme, size_t fme_len,
            int rest_height, int extra_fuel) {
  // The reset below zeroes the whole record, so these are copied out first and put back after it,
  // even when loading fails.
  const FmCallbacks cb = fm->cb;
  const int32_t x = fm->x, y = fm->y, z = fm->z;
  const int16_t heading = fm->heading, pitch = fm->pitch, roll = fm->roll;
  uint8_t spare[2];
  std::memcpy(spare, fm->fmd_spare, sizeof spare);
  *fm = FlightModel{};
  fm->cb = cb;
  fm->x = x, fm->y = y, fm->z = z;
  fm->heading = heading, fm->pitch = pitch, fm->roll = roll;
  std::memcpy(fm->fmd_spare, spare, sizeof spare);
  if (!fmd || fmd_len < size_t(FMD_SIZE)) return -1;

  std::memcpy(fm->fmd, fmd, FMD_SIZE);
  if (fme) std::memcpy(fm->fme, fme, fme_len < size_t(FME_SIZE) ? fme_len : size_t(FME_SIZE));
  fm->stick_x_min = -STICK_FULL, fm->stick_x_max = STICK_FULL;
  fm->stick_y_min = -STICK_FULL, fm->stick_y_max = STICK_FULL;
  fm->end_second = -1;
  fm->bound_x_min = INT32_MIN, fm->bound_x_max = INT32_MAX;
  fm->bound_z_min = INT32_MIN, fm->bound_z_max = INT32_MAX;
  // Truncated to 16 bits and zero-extended, so a rest_height of -1 is stored as 65535.
  fm_put32(fm, FMD_REST_HEIGHT, int32_t(uint16_t(rest_height)));
  fm_put32(fm, FMD_FUEL, fixed_wrap32(int64_t(fm_i32(fm, FMD_FUEL_CAPACITY)) + int64_t(extra_fuel) * 256));
  fm_put32(fm, FMD_SAVED_DRAG, 0);
  fm_put32(fm, FMD_WORLD_VDOWN, 0);
  const int8_t trim = fm_i8(fm, FMD_TRIM_PITCH);
  fm_put8(fm, FMD_TRIM_COPY, trim);
  fm_put8(fm, FMD_TRIM_COPY2, trim);
  const int8_t gear_pitch = fm_i8(fm, FMD_GEAR_PITCH);
  // Gear pitch becomes relative to trim, but only when both are nonzero: gear 5 and trim 2 store
  // 3. The image is copied afresh on each load, so this happens once per load.
  if (gear_pitch != 0 && trim != 0) fm_put8(fm, FMD_GEAR_PITCH, gear_pitch - trim);
  // Ground status must be set before fm_refresh_ground, which returns at once for any other
  // status.
  fm_put16(fm, FMD_STATUS, FM_STATUS_GROUND);
  fm_refresh_ground(fm);
  return 0;
}

void fm_set_position(FlightModel* fm, int32_t x, int32_t y, int32_t z, int heading) {
  fm->x = x, fm->y = y, fm->z = z;
  fm->heading = fixed_wrap16(heading);
}

void fm_refresh_ground(FlightModel* fm) {
  if (fm_i16(fm, FMD_STATUS) != FM_STATUS_GROUND) return;
  const int32_t resting = resting_altitude(fm);
  if (fm->y < resting) fm->y = resting;
  const int32_t gear_height = fm_i32(fm, FMD_GEAR_HEIGHT);
  const int32_t band_top = fixed_wrap32(int64_t(resting) + gear_height);
  int32_t p = 0;
  // With the gear down and y inside the band from the resting altitude up to gear_height above it,
  // p is the gear pitch scaled by how far y lies below the band top. It is 0 at the top and grows
  // as the gear compresses. A gear height under 256 is skipped, which keeps the divisor above
  // zero.
  if (fm_u8(fm, FMD_GEAR_DOWN) && band_top >= fm->y && (gear_height >> 8) != 0) {
    const int32_t q = fixed_wrap32(int64_t(band_top) - fm->y);
    p = fixed_div(fixed_mul(q, int32_t(fm_i8(fm, FMD_GEAR_PITCH)) * 256), gear_height >> 8) >> 8;
  }
  int32_t pitch = fm_i32(fm, FMD_PITCH_ANGLE);
  // The nose stays up while the pilot holds the stick and the wheels are
  // coming off the ground.
  if (fm->stick_y != 0 && fm->y != resting && pitch > p) return;
  if (p < pitch) pitch = p;
  fm_put32(fm, FMD_PITCH_ANGLE, pitch);
  // Trim degrees x 2^19 and pitch x 2048, shifted down 16, give 1/8 degree. Example: trim 2 and
  // pitch 256 (1 degree) give (1048576 + 524288) >> 16 = 24, which is 3 degrees.
  fm->pitch = int16_t(angle_norm(
      fixed_wrap32(int64_t(fixed_shl32(fm_i8(fm, FMD_TRIM_PITCH), 19)) + int64_t(pitch) * 2048) >> 16));
}

void fm_warp_reset(FlightModel* fm, int32_t altitude, int heading) {
  for (int channel : {FMD_ROLL_RATE, FMD_PITCH_RATE, FMD_YAW_RATE}) fm_put32(fm, channel + FMC_VALUE, 0);
  for (int field : {FMD_ROLL_ANGLE, FMD_PITCH_ANGLE, FMD_SIDE + FMC_VALUE, FMD_VERTICAL + FMC_VALUE,
                    FMD_EULER_ROLL_RATE, FMD_EULER_PITCH_RATE, FMD_EULER_HEADING_RATE, FMD_TURN_RATE})
    fm_put32(fm, field, 0);
  fm_set_heading(fm, heading);
  fm->y = altitude;
  fm->roll = 0;
  fm->pitch = int16_t(angle_norm(fm_i8(fm, FMD_TRIM_PITCH) * 8));
}

void fm_set_heading(FlightModel* fm, int heading) {
  const int h = angle_norm(heading);
  // The negated heading in 1/256 degree (32 x 1/8), kept within half a turn of 0 by adding 92160 =
  // 32 x 2880 from 1440 up. Example: h 100 stores -3200, and h 2000 stores 28160.
  fm_put32(fm, FMD_NEG_HEADING, h < 1440 ? -32 * h : -(32 * h - 92160));
  fm->heading = int16_t(h);
}

void fm_key(FlightModel* fm, int key) {
  const bool fuel = fm_i32(fm, FMD_FUEL) > 0;
  const uint16_t damage = fm_u16(fm, FMD_DAMAGE);
  const int32_t throttle = fm_i32(fm, FMD_THROTTLE);
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  if (key >= '1' && key <= '5') {
    if (!fuel) return;
    fm_put32(fm, FMD_SPOOL_TIMER, 0);
    // Each of the five presets is an i16 percent, shifted to percent x 256, so key '3' reads the
    // third one at offset +4. Under engine damage the cap is the lowered power limit.
    const int32_t preset = fixed_shl32(fm_i16(fm, FMD_THROTTLE_PRESETS + 2 * (key - '1')), 8);
    const int32_t cap = throttle_cap(fm, FMD_POWER_LIMIT);
    fm_put32(fm, FMD_THROTTLE, preset < cap ? preset : cap);
  } else if (key == '6' || key == 0x16) {
    if (!fuel) return;
    fm_put32(fm, FMD_SPOOL_TIMER, 0);
    // 1280 is 5 percent in percent x 256 units. Raising stops at the cap, lowering stops at idle,
    // and lowering works without fuel.
    const int64_t up = int64_t(throttle) + 1280;
    const int32_t cap = throttle_cap(fm, FMD_DAMAGED_THROTTLE_CAP);
    fm_put32(fm, FMD_THROTTLE, up < cap ? int32_t(up) : cap);
  } else if (key == 0x40 || key == 0x60) {
    fm_put32(fm, FMD_SPOOL_TIMER, 0);
    const int64_t down = int64_t(throttle) - 1280;
    const int32_t idle = fm_i32(fm, FMD_THROTTLE_IDLE);
    fm_put32(fm, FMD_THROTTLE, down > idle ? int32_t(down) : idle);
  } else if (key == 'B') {
    fm_put8(fm, FMD_FLAGS, fm_u8(fm, FMD_FLAGS) ^ FM_FLAG_BRAKES);
    send_event(fm, FM_EVENT_BRAKES);
  } else if (key == 'G') {
    if (resting_altitude(fm) >= fm->y || (damage & FM_DAMAGE_GEAR)) return;
    fm_put8(fm, FMD_GEAR_DOWN, !fm_u8(fm, FMD_GEAR_DOWN));
    send_event(fm, FM_EVENT_GEAR);
  } else if (key == 'V') {
    if (damage & FM_DAMAGE_AIRBRAKE) return;
    fm_put8(fm, FMD_AIRBRAKE, !fm_u8(fm, FMD_AIRBRAKE));
    send_event(fm, FM_EVENT_AIRBRAKE);
  }
}

void fm_set_stick(FlightModel* fm, int x, int y) {
  fm->stick_x = fixed_wrap16(x);
  fm->stick_y = fixed_wrap16(y);
}

int fm_apply_damage(FlightModel* fm, uint16_t bits, int percent) {
  if (percent < 1 || percent > 100) return 0;
  fm_put16(fm, FMD_DAMAGE, fm_u16(fm, FMD_DAMAGE) | bits);
  // The switch matches the whole bits value, so a combination of bits is recorded but changes
  // nothing else.
  switch (bits) {
    case FM_DAMAGE_ENGINE: {
      // percent counts throttle points: a limit of 25600 (100 percent) hit for 30 drops to 17920,
      // floored at 0, and a throttle above the new limit is pulled down to it.
      int64_t lowered = int64_t(fm_i32(fm, FMD_POWER_LIMIT)) - percent * 256;
      const int32_t limit = lowered < 0 ? 0 : int32_t(lowered);
      fm_put32(fm, FMD_POWER_LIMIT, limit);
      if (fm_i32(fm, FMD_THROTTLE) > limit) fm_put32(fm, FMD_THROTTLE, limit);
      break;
    }
    case FM_DAMAGE_DRAG: {
      const int32_t drag = fm_i32(fm, FMD_DRAG_FACTOR);
      fm_put32(fm, FMD_DRAG_FACTOR, fixed_wrap32(int64_t(drag) + damage_delta(drag, percent)));
      break;
    }
    case FM_DAMAGE_LIFT: {
      const int32_t lift = fm_i32(fm, FMD_LIFT_FACTOR);
      fm_put32(fm, FMD_LIFT_FACTOR, fixed_wrap32(int64_t(lift) - damage_delta(lift, percent)));
      break;
    }
    case FM_DAMAGE_ROLL: {
      const int32_t upper = fm_i32(fm, FMD_ROLL_RATE + FMC_UPPER);
      int64_t lowered = int64_t(upper) - damage_delta(upper, percent);
      // The roll limit never drops below 2560. The lower limit is set to its negative so the range
      // stays symmetric.
      if (lowered < 2560) lowered = 2560;
      fm_put32(fm, FMD_ROLL_RATE + FMC_UPPER, int32_t(lowered));
      fm_put32(fm, FMD_ROLL_RATE + FMC_LOWER, -int32_t(lowered));
      break;
    }
    default:
      break;  // gear and airbrake damage only lock their keys; several bits are only recorded
  }
  return 1;
}

int32_t fm_x(const FlightModel* fm) { return fm->x; }
int32_t fm_y(const FlightModel* fm) { return fm->y; }
int32_t fm_z(const FlightModel* fm) { return fm->z; }
int16_t fm_heading(const FlightModel* fm) { return fm->heading; }
int16_t fm_pitch(const FlightModel* fm) { return fm->pitch; }
int16_t fm_roll(const FlightModel* fm) { return fm->roll; }
int16_t fm_status(const FlightModel* fm) { return fm_i16(fm, FMD_STATUS); }
int32_t fm_speed(const FlightModel* fm) { return fm_i32(fm, FMD_SPEED + FMC_VALUE); }
// Speed >> 8 is whole ft/s, wrapped to 16 bits, then multiplied by 3281 / 3600: 400 ft/s gives
// 364.
int fm_kts(const FlightModel* fm) { return int(fixed_wrap16(fm_speed(fm) >> 8)) * 3281 / 3600; }
int32_t fm_climb(const FlightModel* fm) { return fm->climb_out; }
int fm_gear_down(const FlightModel* fm) { return fm_u8(fm, FMD_GEAR_DOWN) ? 1 : 0; }
int fm_v_flag(const FlightModel* fm) { return fm_u8(fm, FMD_AIRBRAKE) ? 1 : 0; }
int fm_brake_on(const FlightModel* fm) { return (fm_u8(fm, FMD_FLAGS) & FM_FLAG_BRAKES) ? 1 : 0; }
int32_t fm_fuel(const FlightModel* fm) { return fm_i32(fm, FMD_FUEL); }
int32_t fm_thrust(const FlightModel* fm) { return fm_i32(fm, FMD_THRUST); }
int32_t fm_throttle(const FlightModel* fm) { return fm_i32(fm, FMD_THROTTLE); }
int32_t fm_g(const FlightModel* fm) { return fm_i32(fm, FMD_G); }
int32_t fm_aoa(const FlightModel* fm) { return fm_i32(fm, FMD_AOA + FMC_VALUE); }
int32_t fm_clearance(const FlightModel* fm) { return fm_i32(fm, FMD_SURFACE_HEIGHT) >> 8; }

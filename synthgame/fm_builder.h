// Writes the flight-model files zr44.fmd (the 698-byte block of constants and
// starting state) and zr44.fme (envelope tables), field by field, with two
// presets: a jet trainer that flies, and an all-zero aircraft.
#pragma once

#include <cstdint>
#include <vector>

#include "synthgame/archive_writer.h"

// A rate channel: six int32 (value, target, upper and lower limit, stick
// rate, decay rate).
struct SynthFmChannel {
  int32_t value = 0, target = 0, upper = 0, lower = 0, rate = 0, decay = 0;
};

// Every field of zr44.fmd the flight model reads, by its meaning (angles in
// 1/256 degree, speeds in 1/256 ft/s, throttle and thrust in percent x 256).
struct SynthFmd {
  SynthFmChannel roll_rate, pitch_rate, yaw_rate;  // offsets 0, 32, 64
  int32_t euler_roll_rate = 0, euler_pitch_rate = 0, euler_heading_rate = 0, turn_rate = 0;
  int32_t turn_max = 0, turn_min = 0;  // turn_max is also the turn constant
  int32_t roll_angle = 0, wreck_roll = 0, roll_wrap_upper = 0, roll_wrap_lower = 0;
  int32_t pitch_angle = 0, wreck_pitch = 0, pitch_upper = 0, pitch_lower = 0;
  int32_t neg_heading = 0, heading_wrap_upper = 0, heading_wrap_lower = 0;
  SynthFmChannel speed, side, vertical;  // offsets 236, 268, 300
  int32_t world_vz = 0, world_vx = 0, world_vdown = 0;
  int32_t gust_accumulator = 0, landing_cleared = 0, gravity = 0;
  int32_t displace_z = 0, displace_x = 0, displace_down = 0;
  int32_t gust_height = 0;
  int16_t gust_strength = 0, gust = 0;
  int32_t gust_start = 0, gust_end = 0;
  int16_t land_speed = 0, land_side = 0, land_vertical = 0;  // ft/s
  int8_t land_pitch = 0, land_roll = 0;                      // degrees
  int8_t gear_pitch = 0, trim_pitch = 0;
  int32_t gear_height = 0;
  uint8_t gear_down = 0, airbrake = 0;
  int32_t thrust = 0, throttle = 0, throttle_max = 0, throttle_idle = 0;
  int32_t spool_up = 0, spool_down = 0, power_limit = 0, damaged_throttle_cap = 0;
  int16_t throttle_presets[5] = {};  // percent
  int32_t spool_timer = 0, spool_delay = 0;
  int32_t engine_force = 0;  // its high half is the integer part the drag term reads
  int32_t fuel = 0, burn_timer = 0, fuel_capacity = 0, burn_rate = 0;
  int16_t thrust_factor = 0, mass = 0;
  SynthFmChannel aoa;  // offset 542
  int32_t g = 0, g_command = 0, g_max = 0, g_min = 0, g_rate = 0, g_decay = 0;
  int16_t induced_a = 0, induced_b = 0;  // induced_b is also the envelope's ceiling in ft
  int32_t lift_factor = 0, drag_factor = 0;
  int16_t engine_on = 0;
  int32_t saved_drag = 0;
  int16_t saved_engine_on = 0;
  int16_t stall_pitch = 0, stall_time = 0, stall_timer = 0, brake_factor = 0;
  int32_t surface_height = 0, rest_height = 0, last_tick_total = 0;
  int16_t step_result = 0, status = 0, prev_status = 0, prev2_status = 0;
  uint8_t status_changed = 0;
  uint16_t damage = 0;
  uint8_t flags = 0;
  int8_t trim_copy = 0, trim_copy2 = 0;
  uint16_t trim_counter = 0;
};

// One envelope table of zr44.fme: a speed (ft/s) and an altitude (8-ft
// units) per entry.
struct SynthFmePoint {
  int16_t speed = 0, altitude = 0;
};
struct SynthFmeTable {
  int8_t key = 0;  // g load (integer part) + 1
  int8_t h = 0;    // one past the over-speed curve's last entry
  int8_t d = 0;    // last entry of the stall curve, first of the ceiling curve
  int8_t e = 0;    // last entry of the ceiling curve, first of the over-speed curve
  SynthFmePoint points[8];
};

struct SynthFlightModel {
  SynthFmd fmd;
  std::vector<SynthFmeTable> fme;  // at most 16 are written
};

// The 698 bytes of zr44.fmd.
std::vector<uint8_t> synth_fmd_bytes(const SynthFmd& fmd);
// zr44.fme: 36 bytes per table.
std::vector<uint8_t> synth_fme_bytes(const std::vector<SynthFmeTable>& tables);

// A jet trainer of 1990 that takes off at about 120 knots, climbs, turns,
// stalls near 105 knots and lands (see fm_builder.cpp for its figures).
SynthFlightModel synth_fm_trainer();
// Every field and table zero: each divisor the step takes from the files is 0.
SynthFlightModel synth_fm_zero();

// zr44.fmd and zr44.fme of the trainer facing heading 0 (+z), for the archives.
std::vector<SynthArchiveEntry> synth_fm_archive_entries();

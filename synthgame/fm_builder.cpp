#include "synthgame/fm_builder.h"

namespace {

constexpr size_t FMD_BYTES = 698;
constexpr size_t FME_TABLE_BYTES = 36;
constexpr size_t FME_MAX_TABLES = 16;

void w8(std::vector<uint8_t>& b, size_t at, int v) { b[at] = uint8_t(v); }
void w16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(unsigned(v) >> 8);
}
void w32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int k = 0; k < 4; k++) b[at + k] = uint8_t(uint32_t(v) >> (8 * k));
}
void channel(std::vector<uint8_t>& b, size_t at, const SynthFmChannel& c) {
  w32(b, at, c.value);
  w32(b, at + 4, c.target);
  w32(b, at + 8, c.upper);
  w32(b, at + 12, c.lower);
  w32(b, at + 16, c.rate);
  w32(b, at + 20, c.decay);
}

constexpr int32_t DEG = 256;  // internal angles and rates: 1/256 degree
constexpr int32_t FT = 256;   // positions and speeds: 1/256 ft
constexpr int32_t PERCENT = 256;

}  // namespace

std::vector<uint8_t> synth_fmd_bytes(const SynthFmd& f) {
  std::vector<uint8_t> b(FMD_BYTES, 0);
  channel(b, 0, f.roll_rate);
  channel(b, 32, f.pitch_rate);
  channel(b, 64, f.yaw_rate);
  w32(b, 96, f.euler_roll_rate);
  w32(b, 100, f.euler_pitch_rate);
  w32(b, 104, f.euler_heading_rate);
  w32(b, 108, f.turn_rate);
  w32(b, 116, f.turn_max);
  w32(b, 120, f.turn_min);
  w32(b, 140, f.roll_angle);
  w32(b, 144, f.wreck_roll);
  w32(b, 148, f.roll_wrap_upper);
  w32(b, 152, f.roll_wrap_lower);
  w32(b, 172, f.pitch_angle);
  w32(b, 176, f.wreck_pitch);
  w32(b, 180, f.pitch_upper);
  w32(b, 184, f.pitch_lower);
  w32(b, 204, f.neg_heading);
  w32(b, 212, f.heading_wrap_upper);
  w32(b, 216, f.heading_wrap_lower);
  channel(b, 236, f.speed);
  channel(b, 268, f.side);
  channel(b, 300, f.vertical);
  w32(b, 332, f.world_vz);
  w32(b, 336, f.world_vx);
  w32(b, 340, f.world_vdown);
  w32(b, 344, f.gust_accumulator);
  w32(b, 348, f.landing_cleared);
  w32(b, 364, f.gravity);
  w32(b, 376, f.displace_z);
  w32(b, 380, f.displace_x);
  w32(b, 384, f.displace_down);
  w32(b, 388, f.gust_height);
  w16(b, 392, f.gust_strength);
  w16(b, 394, f.gust);
  w32(b, 396, f.gust_start);
  w32(b, 400, f.gust_end);
  w16(b, 408, f.land_speed);
  w16(b, 410, f.land_side);
  w16(b, 412, f.land_vertical);
  w8(b, 414, f.land_pitch);
  w8(b, 415, f.land_roll);
  w8(b, 416, f.gear_pitch);
  w8(b, 417, f.trim_pitch);
  w32(b, 418, f.gear_height);
  w8(b, 422, f.gear_down);
  w8(b, 423, f.airbrake);
  w32(b, 424, f.thrust);
  w32(b, 428, f.throttle);
  w32(b, 432, f.throttle_max);
  w32(b, 436, f.throttle_idle);
  w32(b, 440, f.spool_up);
  w32(b, 444, f.spool_down);
  w32(b, 448, f.power_limit);
  w32(b, 452, f.damaged_throttle_cap);
  for (int k = 0; k < 5; k++) w16(b, 456 + 2 * k, f.throttle_presets[k]);
  w32(b, 466, f.spool_timer);
  w32(b, 470, f.spool_delay);
  w32(b, 482, f.engine_force);
  w32(b, 506, f.fuel);
  w32(b, 510, f.burn_timer);
  w32(b, 514, f.fuel_capacity);
  w32(b, 522, f.burn_rate);
  w16(b, 538, f.thrust_factor);
  w16(b, 540, f.mass);
  channel(b, 542, f.aoa);
  w32(b, 574, f.g);
  w32(b, 578, f.g_command);
  w32(b, 582, f.g_max);
  w32(b, 586, f.g_min);
  w32(b, 590, f.g_rate);
  w32(b, 594, f.g_decay);
  w16(b, 606, f.induced_a);
  w16(b, 608, f.induced_b);
  w32(b, 610, f.lift_factor);
  w32(b, 614, f.drag_factor);
  w16(b, 618, f.engine_on);
  w32(b, 620, f.saved_drag);
  w16(b, 624, f.saved_engine_on);
  w16(b, 626, f.stall_pitch);
  w16(b, 630, f.stall_time);
  w16(b, 632, f.stall_timer);
  w16(b, 634, f.brake_factor);
  w32(b, 636, f.surface_height);
  w32(b, 644, f.rest_height);
  w32(b, 664, f.last_tick_total);
  w16(b, 672, f.step_result);
  w16(b, 678, f.status);
  w16(b, 680, f.prev_status);
  w16(b, 682, f.prev2_status);
  w8(b, 688, f.status_changed);
  w16(b, 690, f.damage);
  w8(b, 692, f.flags);
  w8(b, 694, f.trim_copy);
  w8(b, 695, f.trim_copy2);
  w16(b, 696, f.trim_counter);
  return b;
}

std::vector<uint8_t> synth_fme_bytes(const std::vector<SynthFmeTable>& tables) {
  const size_t n = tables.size() < FME_MAX_TABLES ? tables.size() : FME_MAX_TABLES;
  std::vector<uint8_t> b(n * FME_TABLE_BYTES, 0);
  for (size_t t = 0; t < n; t++) {
    const SynthFmeTable& table = tables[t];
    const size_t at = t * FME_TABLE_BYTES;
    w8(b, at, table.key);
    w8(b, at + 1, table.h);
    w8(b, at + 2, table.d);
    w8(b, at + 3, table.e);
    for (int k = 0; k < 8; k++) {
      w16(b, at + 4 + 4 * k, table.points[k].speed);
      w16(b, at + 6 + 4 * k, table.points[k].altitude);
    }
  }
  return b;
}

// The trainer, a two-seat jet of the late 1980s. Its figures in the
// flight model's terms:
// - engine force F = 64.0 (its integer part 64); thrust factor 96, mass 256:
//   full thrust at rest accelerates at 16 ft/s^2, the least drag (F / 8)
//   decelerates at 8 ft/s^2; level speed tops out near 715 ft/s (420 kts),
//   below the over-speed curve (780 ft/s at sea level).
// - lift (above the 1-g stall speed of 170 ft/s, 100 kts) slightly exceeds
//   gravity: the wheels leave the 3-ft gear band by themselves at about
//   120 kts after some 1700 ft of runway, and a landing above the stall
//   speed floats off again, so the wheels go down at the stall.
// - pitch rate up to 10 deg/s, roll rate up to 120 deg/s, turn rate from bank
//   up to 14 deg/s; a climb of about 5000 ft/min at 10 degrees.
// - the g load is the stick's pull above the 1 g of level flight (the HUD
//   adds that 1 g): 2.25 g to -1 g at full stick. Two steps of the keyboard's
//   stick, the key help's rotation, ask 6.5 deg/s and 1.8 g, which the wing
//   gives just after lift-off; a pull of 2 g or more there stalls, since the
//   envelope table of a load's whole g has the stall speed of that load.
// - envelope tables for g loads -1 to 7: stall speeds scale with the square
//   root of the load; ceiling 40000 ft, engine cut above 35000 ft at speed.
SynthFlightModel synth_fm_trainer() {
  SynthFlightModel m;
  SynthFmd& f = m.fmd;
  // Positive stick x rolls right; positive stick y (stick back) pitches up,
  // hence the negative pitch and g stick rates.
  f.roll_rate = {0, 0, 120 * DEG, -120 * DEG, 360 * DEG, 360 * DEG};
  f.pitch_rate = {0, 0, 10 * DEG, -10 * DEG, -30 * DEG, 30 * DEG};
  f.yaw_rate = {0, 0, 3 * DEG, -3 * DEG, 10 * DEG, 20 * DEG};
  f.turn_max = 3687;  // 14.4 deg/s; as the turn constant, g tan(bank) / speed
  f.turn_min = -3687;
  f.roll_wrap_upper = 180 * DEG;
  f.roll_wrap_lower = -180 * DEG;
  f.pitch_upper = 90 * DEG;
  f.pitch_lower = -90 * DEG;
  f.heading_wrap_upper = 180 * DEG;
  f.heading_wrap_lower = -180 * DEG;
  f.speed = {0, 0, 900 * FT, 0, 64 * FT, 96 * FT};
  f.side = {0, 0, 20 * FT, -20 * FT, 32 * FT, 32 * FT};
  f.vertical = {0, 0, 32 * FT, -32 * FT, 64 * FT, 64 * FT};
  f.gravity = 8235;  // 32.17 ft/s^2
  f.gust_height = 300 * FT;
  f.gust_strength = 20;
  f.land_speed = 230;
  f.land_side = 20;
  f.land_vertical = 15;
  f.land_pitch = 15;
  f.land_roll = 10;
  f.gear_pitch = 0;
  f.trim_pitch = 2;
  f.gear_height = 3 * FT;
  f.gear_down = 1;
  f.throttle_max = 100 * PERCENT;
  f.throttle_idle = 0;
  f.spool_up = 50 * PERCENT;
  f.spool_down = 100 * PERCENT;
  f.power_limit = 100 * PERCENT;
  f.damaged_throttle_cap = 60 * PERCENT;
  const int16_t presets[5] = {0, 15, 30, 45, 100};
  for (int k = 0; k < 5; k++) f.throttle_presets[k] = presets[k];
  f.spool_delay = 64;
  f.engine_force = 64 << 16;
  f.fuel_capacity = 3000 * 256;
  f.burn_rate = 2 * 256;  // 2 lb/s at full thrust
  f.thrust_factor = 96;
  f.mass = 256;
  f.aoa = {0, 0, 12 * DEG, -6 * DEG, -8 * DEG, 8 * DEG};
  f.g_max = 5 * 256 / 4;
  f.g_min = -2 * 256;
  f.g_rate = -4 * 256;
  f.g_decay = 4 * 256;
  f.induced_a = 32767;
  f.induced_b = 100;  // below 100 ft only a very slow aircraft stalls
  f.lift_factor = 140;
  f.drag_factor = 384;
  f.engine_on = 256;
  f.saved_engine_on = 256;
  f.stall_pitch = -15;
  f.stall_time = 384;  // 1.5 s
  f.brake_factor = 8;
  f.status = 1;
  f.prev_status = 1;

  // Stall curve entries 0..3 (sea level to the 40000 ft corner), ceiling
  // curve 3..4, over-speed curve 4..5 (30000 ft down to sea level).
  static const struct {
    int8_t key;
    int stall_per_mille;  // stall speeds relative to 1 g
  } loads[] = {{-1, 1000}, {0, 707}, {1, 1000}, {2, 1414}, {3, 1732}, {4, 2000}, {5, 2236}, {6, 2449}, {7, 2646}};
  for (const auto& load : loads) {
    SynthFmeTable t;
    t.key = load.key;
    t.d = 3;
    t.e = 4;
    t.h = 6;
    const int16_t stall[4] = {170, 200, 260, 330};
    const int16_t altitude[4] = {0, 1250, 3125, 5000};
    for (int k = 0; k < 4; k++) {
      int s = stall[k] * load.stall_per_mille / 1000;
      if (s > 880) s = 880;
      t.points[k] = {int16_t(s), altitude[k]};
    }
    t.points[4] = {900, 3750};
    t.points[5] = {780, 0};
    m.fme.push_back(t);
  }
  return m;
}

SynthFlightModel synth_fm_zero() {
  SynthFlightModel m;
  m.fme.resize(FME_MAX_TABLES);
  return m;
}

std::vector<SynthArchiveEntry> synth_fm_archive_entries() {
  // The flight model keeps the file's heading, not the mission's: the game's
  // trainer faces along the synthetic airfields' runways (heading 0, +z), the
  // way the missions' starts and the AI's take-offs and landings run.
  const SynthFlightModel trainer = synth_fm_trainer();
  return {{"zr44.fmd", synth_fmd_bytes(trainer.fmd), false}, {"zr44.fme", synth_fme_bytes(trainer.fme), false}};
}

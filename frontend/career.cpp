#include "frontend/career.h"

#include <algorithm>
#include <cstdlib>

#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "sim/fm.h"

WeaponStations weapon_stations;

namespace {

// How far a coordinate lies outside [low, high] around a point.
int64_t beyond(int64_t d, int32_t low, int32_t high) {
  return d < 0 ? std::max<int64_t>(0, low - d) : std::max<int64_t>(0, d - high);
}

}  // namespace

int16_t career_airfield_distance(int32_t x, int32_t z) {
  const MissionState& m = mission_state;
  const int n = std::clamp(m.airfield_point_count, 0, MISSION_AIRFIELD_POINTS);
  if (n == 0) return 0x7FFF;
  const int32_t x_low = exe_ds_i32(CAREER_RUNWAY_X_LOW), x_high = exe_ds_i32(CAREER_RUNWAY_X_HIGH);
  const int32_t z_low = exe_ds_i32(CAREER_RUNWAY_Z_LOW), z_high = exe_ds_i32(CAREER_RUNWAY_Z_HIGH);
  int64_t best = INT64_MAX;
  for (int k = n - 1; k >= 0; k--) {
    const MissionXZ& p = m.airfield_points[k];
    const int64_t d = beyond(int64_t(x) - p.x, x_low, x_high) + beyond(int64_t(z) - p.z, z_low, z_high);
    best = std::min(best, d);
  }
  // Far beyond any airfield is as far as the answer can say.
  return int16_t(std::min<int64_t>(best >> 16, 0x7FFF));
}

void career_landing_evaluate(const FlightEndRecord* record) {
  if (mission_state.no_score) {
    career.fate = 0;
    career.landing_quality = LANDING_AIRFIELD;
    career.mission_score = 0;
    return;
  }
  if (career.fate >= 3) {  // shot down, crashed or lost
    roster_pilot_clear();
    return;
  }
  const int32_t x = record->end_x, z = record->end_z;
  const bool on_ground = record->status == FM_STATUS_GROUND;
  const uint32_t zone = uint32_t(exe_ds_byte(CAREER_HOME_ZONE)) | (uint32_t(exe_ds_byte(CAREER_HOME_ZONE + 1)) << 8) |
                        (uint32_t(exe_ds_byte(CAREER_HOME_ZONE + 2)) << 16);
  const MissionPoint& home = mission_state.landing_point;
  const int64_t from_home = std::llabs(int64_t(x) - home.x) + std::llabs(int64_t(z) - home.z);
  if ((from_home >> 16) <= int64_t((zone >> 7) & 0xFFFF) && on_ground) {
    career.landing_quality = LANDING_HOME;
    return;
  }
  // The 1990 game draws two unused random bits here when the record's
  // in-battle-box flag is set and the airfield lies beyond its distance
  // limit; the flight's limits (0x7FFF) never get there, so no draw is made.
  if (career_airfield_distance(x, z) <= 1 && on_ground) {
    career.landing_quality = LANDING_AIRFIELD;
    return;
  }
  career.landing_quality = LANDING_ELSEWHERE;
}

void career_loadout_to_stations(const uint8_t* loadout, bool reset) {
  WeaponStations& s = weapon_stations;
  const uint8_t n = exe_ds_byte(CAREER_HARDPOINT_COUNT);
  s.count = n > 10 ? HARDPOINTS : n;
  for (int i = 0; i < s.count; i++) {
    const uint16_t table = exe_ds_word(uint16_t(CAREER_HARDPOINT_TABLES + 2 * i));
    const uint16_t entry = uint16_t(table + loadout[i] * CAREER_HARDPOINT_ENTRY);
    s.def[i] = exe_ds_word(entry);
    s.rounds[i] = exe_ds_word(uint16_t(entry + 2));
    s.rounds_per_shot[i] = exe_ds_byte(uint16_t(entry + 4));
  }
  if (reset) {
    s.selected = 0;
    s.selected_def = s.def[0];
    s.decoys_a = 255;
    s.decoys_b = 255;
  }
}

#include "frontend/career.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "sim/fm.h"

WeaponStations weapon_stations;

namespace {

int32_t g_raw_override = -1;

uint32_t home_zone_radius() {
  return uint32_t(exe_ds_byte(CAREER_HOME_ZONE)) | (uint32_t(exe_ds_byte(CAREER_HOME_ZONE + 1)) << 8) |
         (uint32_t(exe_ds_byte(CAREER_HOME_ZONE + 2)) << 16);
}

// The mission score before the tier and year factors, by landing quality.
int64_t landed_score(int64_t s, uint8_t quality) {
  switch (quality) {
    case LANDING_HOME: return s;
    case LANDING_AIRFIELD: return s >> 1;
    case 1: return s * 35 / 100;
    default: return s >> 2;
  }
}

// The medals of a mission, each rule as the 1990 game tests it: the
// superior-performance medal on its own, then the first of the others that
// holds.
uint8_t mission_medals(bool success, int64_t g) {
  const int tier = career.tier;
  const int crew_hits = career.crew_hits;
  const int kind0_kills = career.kills[0];
  const int all_kills = int(career.kills[0]) + career.kills[1];
  uint8_t medals = crew_hits > 0 ? MEDAL_SUPERIOR : 0;
  if (tier >= 4 && success && crew_hits > 0 && g >= 4000) {
    medals |= MEDAL_HONOR;
  } else if (success && tier >= 3 && g >= 3000) {
    medals |= MEDAL_SOVIET_HERO;
  } else if (tier >= 2 && success && kind0_kills >= 6) {
    medals |= MEDAL_AIR_COMBAT;
  } else if (tier >= 1 && success && all_kills >= 6) {
    medals |= MEDAL_AVIATION;
  }
  return medals;
}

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

bool career_in_landing_zone(int32_t x, int32_t z) {
  const MissionPoint& home = mission_state.landing_point;
  const int64_t from_home = std::llabs(int64_t(x) - home.x) + std::llabs(int64_t(z) - home.z);
  return (from_home >> 16) <= int64_t((home_zone_radius() >> 7) & 0xFFFF);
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
  if (career_in_landing_zone(x, z) && on_ground) {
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

namespace {

// The hardpoint table's entry of a station with a weapon kind on it.
uint16_t station_entry(int station, int kind) {
  const uint16_t table = exe_ds_word(uint16_t(CAREER_HARDPOINT_TABLES + 2 * station));
  return uint16_t(table + kind * CAREER_HARDPOINT_ENTRY);
}

}  // namespace

int career_station_count() {
  const uint8_t n = exe_ds_byte(CAREER_HARDPOINT_COUNT);
  return n > 10 ? HARDPOINTS : n;
}

uint16_t career_station_def(int station, int kind) { return exe_ds_word(station_entry(station, kind)); }

void career_loadout_to_stations(const uint8_t* loadout, bool reset) {
  WeaponStations& s = weapon_stations;
  s.count = career_station_count();
  for (int i = 0; i < s.count; i++) {
    const uint16_t entry = station_entry(i, loadout[i]);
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

void career_set_raw_score(int32_t raw) { g_raw_override = raw; }

bool career_score_mission(int32_t raw) {
  CareerPilot& p = career.pilot;
  const bool success = raw >= CAREER_SUCCESS_RAW;
  const int year = std::clamp(int(mission_state.year), 0, 2);
  if (success) {
    p.campaigns_won = uint8_t(p.campaigns_won | (1u << (mission_state.year & 7)));
    p.win_streak = uint8_t(p.win_streak + 1);
  } else {
    p.win_streak = 0;
  }
  // 64 bits: a forced raw score near 2^31 must not overflow on the way.
  int64_t s = int64_t(career.mission_score) + raw;
  if (career.fate == 2) s += 200;
  if (career.fate == 3) s += 500;
  if (s < 0) s = 0;
  s = landed_score(s, career.landing_quality);
  int64_t g = s * (career.tier + 2) / 5;
  g = g * CAREER_YEAR_FACTOR[year] / 100;
  if (career.easy_landings_score) g = 2 * g / 3;
  // The re-arm flag (Ctrl+R in flight) scores nothing and awards no medals.
  const bool rearmed = career.no_score != 0;
  const int32_t h = rearmed ? 0 : int32_t(std::min<int64_t>(g, INT32_MAX));
  p.total_score = uint32_t(p.total_score + uint32_t(h));
  const int rank = std::min<int>(p.rank, 6);
  // The promotion points are 16 bits, compared signed: the 1990 game's rule.
  p.promo_points = rank == 6 ? 0 : uint16_t(p.promo_points + uint16_t(uint32_t(h)));
  career.promotion_pending = CAREER_PROMOTION_THRESHOLD[rank] < int16_t(p.promo_points) ? 1 : 0;
  career.mission_score = h;
  career.mission_medals = 0;
  if (rearmed) return success;
  career.mission_medals = mission_medals(success, g);
  p.medals = uint8_t(p.medals | career.mission_medals);
  return success;
}

bool career_debrief_text(char* text, int16_t* score) {
  std::memset(text, 0, MISSION_TEXT_SIZE);
  *score = 0;
  const MissionState& m = mission_state;
  const int quality = career.landing_quality;
  if (m.logic) return m.logic->debrief && m.logic->debrief(text, quality, m.year, score);
  if (m.runner) return overlay_debrief(m.runner, text, uint16_t(quality), uint16_t(m.year), score);
  return false;
}

void career_debrief_evaluate(DebriefVerdict* verdict, char* text) {
  *verdict = DebriefVerdict{nullptr, 1, 0, 0};
  // The mission's own no-score flag (its stream's command 138), not the
  // career's re-arm flag: it decides the landing and the picture.
  const bool mission_no_score = mission_state.no_score != 0;
  const bool debriefs_dead = mission_state.debrief != 0;
  if (career.fate > 2) {
    verdict->dead = 1;
    // A dead pilot is never offered a promotion, whatever the mission scored.
    career.promotion_pending = 0;
    if (!debriefs_dead) {
      verdict->picture = "funeral";
      verdict->show_page = 0;
      return;
    }
    mission_event(CAREER_DEAD_EVENT);
  }
  int16_t debrief_score = 0;
  career_debrief_text(text, &debrief_score);
  const int32_t raw = g_raw_override >= 0 ? g_raw_override : debrief_score;
  const bool success = career_score_mission(raw);
  verdict->success = success ? 1 : 0;
  if (verdict->dead) career.promotion_pending = 0;
  if (mission_no_score) return;
  if (success)
    verdict->picture = debriefs_dead ? "square" : "brag";
  else
    verdict->picture = career.fate < 3 ? "solitud" : "funeral";
}

#include "frontend/career.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/fm.h"
#include "synthgame/collision_tables.h"
#include "synthgame/hardpoint_tables.h"
#include "tests/render/render_fixture.h"
#include "tests/support/mission_scope.h"

namespace {

// An image with only the career's landing tables: a home zone of 0x0180
// (>> 7: 3 units of 256 ft) and a runway box of x -4000..+6000, z -300..+500.
SynthExe landing_image() {
  SynthExe exe = synth_exe_blank();
  synth_exe_ds_u8(exe, 0x9425, 0x80);
  synth_exe_ds_u8(exe, 0x9426, 0x01);
  synth_exe_ds_u8(exe, 0x9427, 0x00);
  synth_exe_ds_u8(exe, 0x9428, 0x7F);  // past the 24 bits: never read
  synth_exe_ds_i32(exe, 0x9448, -4000);
  synth_exe_ds_i32(exe, 0x944C, 6000);
  synth_exe_ds_i32(exe, 0x9458, -300);
  synth_exe_ds_i32(exe, 0x945C, 500);
  return exe;
}

constexpr int32_t U = 65536;  // one unit of the distances: 256 ft

}  // namespace

TEST(Career, AirfieldDistanceIsTheNearestRunwayBoxInUnitsOf256Feet) {
  ImageScope image(landing_image());
  MissionScope mission;
  EXPECT_EQ(career_airfield_distance(0, 0), 0x7FFF);  // no airfield points
  mission.add_runway_point(10 * U, 10 * U);
  mission.add_runway_point(-40 * U, 3 * U);
  struct Case {
    const char* name;
    int32_t x, z;
    int16_t units;
  };
  const Case cases[] = {
      {"inside the box, off centre", 10 * U + 5999, 10 * U - 300, 0},
      {"past x high by just under a unit", 10 * U + 6000 + U - 1, 10 * U, 0},
      {"past x high by a unit", 10 * U + 6000 + U, 10 * U, 1},
      {"before x low", 10 * U - 4000 - 3 * U, 10 * U, 3},
      {"x and z outside add up", 10 * U + 6000 + U / 2, 10 * U + 500 + U / 2, 1},
      {"before z low", 10 * U, 10 * U - 300 - 2 * U, 2},
      {"the nearer of two points", -40 * U - 4000 - 2 * U, 3 * U, 2},
      {"far beyond any airfield", INT32_MAX, INT32_MIN, 0x7FFF},
  };
  for (const Case& c : cases) EXPECT_EQ(career_airfield_distance(c.x, c.z), c.units) << c.name;
}

TEST(Career, LandingQualityFromHomeAirfieldsAndStatus) {
  ImageScope image(landing_image());
  struct Case {
    const char* name;
    int32_t x, z;
    int status;
    uint8_t fate, no_score;
    uint8_t quality;  // 99: left as it was
    bool pilot_cleared;
  };
  // Home at (100 U, 100 U); an airfield point at (200 U, 200 U); the zone
  // reaches 3 units of |dx| + |dz| (>> 16).
  const Case cases[] = {
      {"stopped at home", 100 * U + 2 * U, 100 * U - U, FM_STATUS_GROUND, 0, 0, LANDING_HOME, false},
      {"home zone's last unit", 100 * U + 3 * U + U - 1, 100 * U, FM_STATUS_GROUND, 1, 0, LANDING_HOME, false},
      {"one unit past the zone", 100 * U + 4 * U, 100 * U, FM_STATUS_GROUND, 0, 0, LANDING_ELSEWHERE, false},
      {"home while still airborne", 100 * U, 100 * U, FM_STATUS_AIRBORNE, 0, 0, LANDING_ELSEWHERE, false},
      {"crashed at home", 100 * U, 100 * U, FM_STATUS_CRASHED, 2, 0, LANDING_ELSEWHERE, false},
      {"on another airfield's runway", 200 * U + 5000, 200 * U, FM_STATUS_GROUND, 0, 0, LANDING_AIRFIELD, false},
      {"a unit beside that runway", 200 * U, 200 * U + 500 + U, FM_STATUS_GROUND, 0, 0, LANDING_AIRFIELD, false},
      {"two units beside it", 200 * U, 200 * U + 500 + 2 * U, FM_STATUS_GROUND, 0, 0, LANDING_ELSEWHERE, false},
      {"rolling on it", 200 * U, 200 * U, FM_STATUS_STALLED, 0, 0, LANDING_ELSEWHERE, false},
      {"shot down", 100 * U, 100 * U, FM_STATUS_GROUND, 3, 0, 99, true},
      {"time ran out", 100 * U, 100 * U, FM_STATUS_GROUND, 5, 0, 99, true},
      {"a mission that scores nothing", 0, 0, FM_STATUS_CRASHED, 4, 1, LANDING_AIRFIELD, false},
  };
  for (const Case& c : cases) {
    MissionScope mission;
    mission.set_landing(100 * U, 100 * U);
    mission.add_runway_point(200 * U, 200 * U);
    mission_state.no_score = c.no_score;
    career.pilot = CareerPilot{};
    career.pilot.active = 1;
    career.pilot.rank = 4;
    career.fate = c.fate;
    career.landing_quality = 99;
    career.mission_score = 1234;
    const FlightEndRecord record = {c.x, c.z, c.status, 0, 0, 0x7FFF, 0x7FFF};
    career_landing_evaluate(&record);
    EXPECT_EQ(career.landing_quality, c.quality) << c.name;
    EXPECT_EQ(career.pilot.active == 0, c.pilot_cleared) << c.name;
    EXPECT_EQ(career.pilot.rank, c.pilot_cleared ? 0 : 4) << c.name;
    EXPECT_EQ(career.fate, c.no_score ? 0 : c.fate) << c.name;
    EXPECT_EQ(career.mission_score, c.no_score ? 0 : 1234) << c.name;
  }
  career = CareerBlock{};
}

TEST(Career, StationsComeFromEachHardpointsTableByWeaponKind) {
  // Every hardpoint its own table, so that a station read through another
  // hardpoint's table or with another stride shows.
  SynthExe exe = synth_exe_blank();
  constexpr uint16_t TABLES = 0x4000;
  for (int h = 0; h < HARDPOINTS; h++) {
    const uint16_t table = uint16_t(TABLES + 0x100 * h);
    synth_exe_ds_u16(exe, uint16_t(0x3138 + 2 * h), table);
    for (int kind = 0; kind < 13; kind++) {
      const uint16_t at = uint16_t(table + 5 * kind);
      synth_exe_ds_u16(exe, at, uint16_t(0x5000 + 0x100 * h + kind));
      synth_exe_ds_u16(exe, uint16_t(at + 2), uint16_t(1000 + 10 * h + kind));
      synth_exe_ds_u8(exe, uint16_t(at + 4), uint8_t(h * 16 + kind));
    }
  }
  const uint8_t loadout[HARDPOINTS] = {0, 12, 1, 7, 7, 3, 3, 5, 5, 2, 0};
  struct Case {
    const char* name;
    uint8_t count_byte;
    bool reset;
    int count;
  };
  const Case cases[] = {
      {"eleven hardpoints", 11, true, 11},
      {"a count above 10 is 11", 200, true, 11},
      {"ten", 10, true, 10},
      {"three, no reset", 3, false, 3},
      {"none", 0, true, 0},
  };
  for (const Case& c : cases) {
    synth_exe_ds_u8(exe, 0x30D3, c.count_byte);
    ImageScope image(exe);
    WeaponStations& s = weapon_stations;
    std::memset(&s, 0xEE, sizeof s);
    s.selected = 4;
    career_loadout_to_stations(loadout, c.reset);
    EXPECT_EQ(s.count, c.count) << c.name;
    for (int h = 0; h < HARDPOINTS; h++) {
      if (h < c.count) {
        EXPECT_EQ(s.def[h], 0x5000 + 0x100 * h + loadout[h]) << c.name << " station " << h;
        EXPECT_EQ(s.rounds[h], 1000 + 10 * h + loadout[h]) << c.name << " station " << h;
        EXPECT_EQ(s.rounds_per_shot[h], h * 16 + loadout[h]) << c.name << " station " << h;
      } else {  // stations past the count are not touched
        EXPECT_EQ(s.def[h], 0xEEEE) << c.name << " station " << h;
        EXPECT_EQ(s.rounds_per_shot[h], 0xEEEE) << c.name << " station " << h;
      }
    }
    EXPECT_EQ(s.selected, c.reset ? 0 : 4) << c.name;
    EXPECT_EQ(s.selected_def, c.reset ? s.def[0] : 0xEEEE) << c.name;
    EXPECT_EQ(s.decoys_a, c.reset ? 255 : 0xEE) << c.name;
    EXPECT_EQ(s.decoys_b, c.reset ? 255 : 0xEE) << c.name;
  }
}

TEST(Career, TheSyntheticImageArmsTheDefaultLoadout) {
  ImageScope image(synth_exe_default_image());
  career.pilot.rank = 4;
  career.pilot.loadout_chosen = 0;
  roster_default_loadout();
  const uint8_t* loadout = career.pilot.loadout;
  career_loadout_to_stations(loadout, true);
  const WeaponStations& s = weapon_stations;
  ASSERT_EQ(s.count, SYNTH_HARDPOINTS);
  EXPECT_EQ(s.def[0], SYNTH_CANNON_STATION.def);
  EXPECT_EQ(s.rounds[0], SYNTH_CANNON_STATION.rounds);
  for (int h = 1; h < HARDPOINTS; h++) {
    const SynthStation want = synth_pylon_station(loadout[h]);
    EXPECT_EQ(s.def[h], want.def) << h;
    EXPECT_EQ(s.rounds[h], want.rounds) << h;
    EXPECT_EQ(s.rounds_per_shot[h], want.rounds_per_shot) << h;
  }
  EXPECT_EQ(s.selected_def, SYNTH_CANNON_STATION.def);
  career = CareerBlock{};
}

TEST(Career, TheSyntheticHomeZoneAndRunwayBoxAgreeWithTheRunway) {
  // A stop on the synthetic runway near its far end counts for an airfield
  // but not as home; the centre of the runway is home.
  ImageScope image(synth_exe_default_image());
  MissionScope mission;
  const int32_t ax = 12000 * 256, az = 8000 * 256;
  mission.set_landing(ax, az);
  mission.add_runway_point(ax, az);
  const FlightEndRecord centre = {ax + 500 * 256, az + 60 * 256, FM_STATUS_GROUND, 0, 0, 0x7FFF, 0x7FFF};
  const FlightEndRecord far_end = {ax + 2900 * 256, az - 70 * 256, FM_STATUS_GROUND, 0, 0, 0x7FFF, 0x7FFF};
  const FlightEndRecord field = {ax, az + 1000 * 256, FM_STATUS_GROUND, 0, 0, 0x7FFF, 0x7FFF};
  career.fate = 0;
  career_landing_evaluate(&centre);
  EXPECT_EQ(career.landing_quality, LANDING_HOME);
  mission.set_landing(ax - 2500 * 256, az);
  career_landing_evaluate(&far_end);
  EXPECT_EQ(career.landing_quality, LANDING_AIRFIELD);
  career_landing_evaluate(&field);
  EXPECT_EQ(career.landing_quality, LANDING_ELSEWHERE);
  career = CareerBlock{};
}

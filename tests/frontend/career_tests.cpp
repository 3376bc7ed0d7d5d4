/*
 * Tests the career rules against synthetic executable images and mission scopes. The rules covered
 * are how far a stop lies from an airfield's runway box, how a landing is graded, how a loadout
 * fills the weapon stations, how a raw score becomes a mission score with promotion points and
 * medals, and what the debrief verdict and its picture are. The functions read and write the
 * globals career, mission_state and weapon_stations. Each test therefore sets them itself and
 * resets career, and mission_state where it changed it, so that later tests start clean.
 */
#include "frontend/career.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/textbox.h"
#include "gameimage/mission.h"
#include "sim/fm.h"
#include "synthgame/collision_tables.h"
#include "synthgame/hardpoint_tables.h"
#include "tests/render/render_fixture.h"
#include "tests/support/mission_scope.h"
#include "tests/support/test_support.h"

namespace {

// An image with only the career's landing tables: a home zone of 0x0180
// (>> 7: 3 units of 256 ft) and a runway box of x -4000..+6000, z -300..+500.
SynthExe landing_image() {
  // A blank image, so only the tables written below exist. The three bytes at 0x9425..0x9427, low
  // byte first, form the 24-bit home zone 0x000180.
  SynthExe exe = synth_exe_blank();
  synth_exe_ds_u8(exe, 0x9425, 0x80);
  synth_exe_ds_u8(exe, 0x9426, 0x01);
  synth_exe_ds_u8(exe, 0x9427, 0x00);
  synth_exe_ds_u8(exe, 0x9428, 0x7F);  // past the 24 bits: never read
  // The runway box around each runway point: low x, high x, then low z, high z. Positions count
  // 65536 per 256 ft, so 6000 is under a tenth of a unit.
  synth_exe_ds_i32(exe, 0x9448, -4000);
  synth_exe_ds_i32(exe, 0x944C, 6000);
  synth_exe_ds_i32(exe, 0x9458, -300);
  synth_exe_ds_i32(exe, 0x945C, 500);
  return exe;
}

constexpr int32_t U = 65536;  // one unit of the distances: 256 ft

}  // namespace

// A stop's distance is how far its x and z lie outside the nearest point's box, summed and shifted
// down 16 bits. For "past x high by just under a unit" the excess is 65535, and 65535 >> 16 = 0.
TEST(Career, AirfieldDistanceIsTheNearestRunwayBoxInUnitsOf256Feet) {
  ImageScope image(landing_image());
  MissionScope mission;
  EXPECT_EQ(career_airfield_distance(0, 0), 0x7FFF);  // no airfield points
  // Two points, so a case near the second one also shows that the smaller distance is kept.
  mission.add_runway_point(10 * U, 10 * U);
  mission.add_runway_point(-40 * U, 3 * U);
  struct Case {
    const char* name;
    int32_t x, z;
    int16_t units;
  };
  // In "x and z outside add up", half a unit outside on each axis sums to exactly 65536, one unit,
  // although neither half alone would count. In the last case the result stays at 0x7FFF.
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

// From the cases: a stop on the ground within 3 units (|dx| + |dz| >> 16) of the landing point is
// home. Otherwise a stop on the ground within one unit of some runway box is an airfield. Anything
// else, including airborne, stalled or crashed, is elsewhere. Fates 3 and 5 leave the grade alone
// and clear the pilot's active flag and rank. The mission's no_score flag forces an airfield grade
// and zeroes the fate and the mission score.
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
    // A fresh scope per case, so every case sees only the home point (100 U, 100 U) and the single
    // airfield point.
    MissionScope mission;
    mission.set_landing(100 * U, 100 * U);
    mission.add_runway_point(200 * U, 200 * U);
    // The last case sets the mission's no_score, not the career's.
    mission_state.no_score = c.no_score;
    // An active rank 4 pilot, a quality of 99 and a score of 1234 show whether each case cleared
    // or rewrote them.
    career.pilot = CareerPilot{};
    career.pilot.active = 1;
    career.pilot.rank = 4;
    career.fate = c.fate;
    career.landing_quality = 99;
    career.mission_score = 1234;
    // Only x, z and status vary; the other fields are the same in every case.
    const FlightEndRecord record = {c.x, c.z, c.status, 0, 0, 0x7FFF, 0x7FFF};
    career_landing_evaluate(&record);
    EXPECT_EQ(career.landing_quality, c.quality) << c.name;
    EXPECT_EQ(career.pilot.active == 0, c.pilot_cleared) << c.name;
    EXPECT_EQ(career.pilot.rank, c.pilot_cleared ? 0 : 4) << c.name;
    // With no_score both the fate and the mission score go to 0, whatever the fate was.
    EXPECT_EQ(career.fate, c.no_score ? 0 : c.fate) << c.name;
    EXPECT_EQ(career.mission_score, c.no_score ? 0 : 1234) << c.name;
  }
  // Resets the career so that the cleared pilot and the fates set here don't reach later tests.
  career = CareerBlock{};
}

// The station count comes from the byte at 0x30D3. Station h reads the table whose address sits at
// 0x3138 + 2h, at 5 bytes per weapon kind: a 16-bit def, 16-bit rounds, then an 8-bit rounds per
// shot. For hardpoint 3 and kind 7 the entry is at 0x4300 + 35 = 0x4323 and holds 0x5307, 1037 and
// 55.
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
  // One weapon kind per hardpoint, each below the 13 kinds written. Kinds repeat across
  // hardpoints, so only the right table address gives the expected values.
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
    // Written before each case's ImageScope is built, so that each case reads its own count.
    synth_exe_ds_u8(exe, 0x30D3, c.count_byte);
    ImageScope image(exe);
    WeaponStations& s = weapon_stations;
    // Every byte is set to 0xEE first, so an untouched 16-bit field reads 0xEEEE and an 8-bit one
    // reads 0xEE.
    std::memset(&s, 0xEE, sizeof s);
    // Selected is set to 4 so that a reset shows as 0 and no reset keeps the 4.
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
    // With a reset, the selection goes to station 0 and its def, and both decoy counts go to 255.
    // Without one, none of these are written.
    EXPECT_EQ(s.selected, c.reset ? 0 : 4) << c.name;
    EXPECT_EQ(s.selected_def, c.reset ? s.def[0] : 0xEEEE) << c.name;
    EXPECT_EQ(s.decoys_a, c.reset ? 255 : 0xEE) << c.name;
    EXPECT_EQ(s.decoys_b, c.reset ? 255 : 0xEE) << c.name;
  }
}

// roster_default_loadout fills the loadout of a rank 4 pilot who chose none. Hardpoint 0 gets the
// cannon, the others follow synth_pylon_station for their kind, and the reset selects the cannon.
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
  // With a landing point 2500 ft short of the field's point, a stop on the
  // synthetic runway near its far end counts for an airfield but not as
  // home; with one by the point, the centre of the runway is home.
  ImageScope image(synth_exe_default_image());
  MissionScope mission;
  // Halvreth Field: its runway along z, from 40 ft west of the field's point
  // to 120 ft east of it.
  const int32_t ax = 46000 * 256, az = 32000 * 256;
  mission.set_landing(ax, az);
  mission.add_runway_point(ax, az);
  // Positions are feet times 256. The centre stop is 60 ft east and 500 ft along, 560 ft or 2
  // units of 256 ft from the landing point, so it is inside the 3-unit home zone.
  const FlightEndRecord centre = {ax + 60 * 256, az + 500 * 256, FM_STATUS_GROUND, 0, 0, 0x7FFF, 0x7FFF};
  const FlightEndRecord far_end = {ax + 110 * 256, az + 2900 * 256, FM_STATUS_GROUND, 0, 0, 0x7FFF, 0x7FFF};
  const FlightEndRecord field = {ax + 1000 * 256, az, FM_STATUS_GROUND, 0, 0, 0x7FFF, 0x7FFF};
  // Fate 0, because fates 3 and 5 leave the grade unset.
  career.fate = 0;
  career_landing_evaluate(&centre);
  EXPECT_EQ(career.landing_quality, LANDING_HOME);
  // With the landing point 2500 ft further back, far_end lies 5400 ft (21 units) from it. That is
  // no longer home, but the stop is still within the runway box.
  mission.set_landing(ax, az - 2500 * 256);
  career_landing_evaluate(&far_end);
  EXPECT_EQ(career.landing_quality, LANDING_AIRFIELD);
  // 1000 ft east of the field's point is 880 ft past the runway's east edge, about 3 units. That
  // is more than the one unit an airfield allows, and it is far from home.
  career_landing_evaluate(&field);
  EXPECT_EQ(career.landing_quality, LANDING_ELSEWHERE);
  career = CareerBlock{};
}

TEST(Career, AStopOnTheHomeRunwayOfASyntheticMissionPastTheTakeOffRollIsHome) {
  // The missions' home runway, 160 ft wide, is home from 600 ft past the
  // start to its far end's corners; a stop in the first 500 ft of the
  // take-off roll is not (there the flight goes on) and counts for an
  // airfield.
  ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
  ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
  for (const char* name : {"recon.s", "tanks.s", "escort.s", "airdef.s"}) {
    // stderr is captured and dropped so that mission_init's output stays out of the test log.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(mission_init(name, 1, 0, 0)) << name;
    testing::internal::GetCapturedStderr();
    // Object 1 is the mission's start, the point every stop is measured from.
    const MissionObject* start = mission_object(1);
    ASSERT_NE(start, nullptr);
    // Feet from the start, on its take-off line 40 ft west of the centre line.
    auto stop_at = [&](int32_t dx, int32_t dz) {
      const FlightEndRecord r = {start->x + dx * 256, start->z + dz * 256, FM_STATUS_GROUND, 0, 0, 0x7FFF, 0x7FFF};
      career.fate = 0;
      career_landing_evaluate(&r);
      return career.landing_quality;
    };
    // Stops up to 500 ft along lie on the runway box but outside the home zone.
    for (const int32_t dz : {0, 150, 500})
      EXPECT_EQ(stop_at(0, dz), LANDING_AIRFIELD) << name << ": " << dz << " ft into the take-off roll";
    for (const int32_t dz : {600, 1500, 2800, 4500, 5800})
      for (const int32_t dx : {-40, 0, 120})
        EXPECT_EQ(stop_at(dx, dz), LANDING_HOME) << name << " at " << dx << "," << dz;
  }
  mission_unload();
  exe_image_free();
  archive_close();
  career = CareerBlock{};
}

namespace {

// The career before a debrief: a pilot of the given rank, the mission's
// results as the flight and the damage module leave them.
struct Mission {
  int rank = 0;
  int tier = 0;
  int year = 1;  // 1992: factor 100
  uint8_t quality = LANDING_HOME;
  uint8_t fate = 0;
  int32_t in_flight = 0;  // the score gathered in flight
  // easy fills career.easy_landings_score and rearmed fills career.no_score, the career's flag
  // rather than the mission's.
  uint8_t easy = 0, rearmed = 0;
  uint8_t crew_hits = 0;
  int16_t kills0 = 0, kills1 = 0;
  uint16_t points = 0;  // promotion points before
  uint8_t medals = 0;   // the pilot's medals before
};

// Clears the career, then sets a streak of 3, a campaign mask of 0x10 and a total of 100, so that
// each test can read how scoring changed them.
void set_up(const Mission& m) {
  career = CareerBlock{};
  career.pilot.active = 1;
  career.pilot.rank = uint8_t(m.rank);
  career.pilot.promo_points = m.points;
  career.pilot.medals = m.medals;
  career.pilot.win_streak = 3;
  career.pilot.campaigns_won = 0x10;
  career.pilot.total_score = 100;
  career.tier = uint8_t(m.tier);
  career.landing_quality = m.quality;
  career.fate = m.fate;
  career.mission_score = m.in_flight;
  career.easy_landings_score = m.easy;
  career.no_score = m.rearmed;
  career.crew_hits = m.crew_hits;
  career.kills[0] = m.kills0;
  career.kills[1] = m.kills1;
  // The year lives in mission_state, so the scoring tests reset that as well.
  mission_state.year = m.year;
}

}  // namespace

// From the cases: a raw score of 1000 or more succeeds. Fate 2 adds 200, fate 3 adds 500, and the
// in-flight score is added. The landing grade cuts the sum (an airfield halves it, elsewhere
// quarters it), and easy landings take two thirds. The result is then multiplied by (tier + 2) / 5
// and by the year's factor / 100, which is 80, 100 or 130 for years 0 to 2. For tier 4 in 1993:
// 1000 × 6 / 5 = 1200, then × 130 / 100 = 1560.
TEST(CareerScoring, TheMissionScoreThroughItsFactors) {
  struct Case {
    const char* name;
    Mission m;
    int32_t raw;
    bool success;
    int32_t score;  // the mission score, also added to the total
  };
  const Case cases[] = {
      {"999 fails", {}, 999, false, 399},
      {"1000 succeeds: tier 0 in 1992 at home gives 400", {}, 1000, true, 400},
      {"landing quality 1: 40000 becomes 14000, then tier 2 and 1991", {.tier = 2, .year = 0, .quality = 1}, 40000,
       true, 14000 * 4 / 5 * 80 / 100},
      {"an airfield halves", {.quality = LANDING_AIRFIELD}, 1001, true, 500 * 2 / 5},
      {"elsewhere quarters", {.quality = LANDING_ELSEWHERE}, 1003, true, 250 * 2 / 5},
      {"tier 4 in 1993", {.tier = 4, .year = 2}, 1000, true, 1000 * 6 / 5 * 130 / 100},
      {"easy landings: two thirds", {.easy = 1}, 3001, true, 1200 * 2 / 3},
      {"crew hit twice adds 200", {.fate = 2}, 500, false, 700 * 2 / 5},
      {"shot down adds 500", {.fate = 3}, 1000, true, 1500 * 2 / 5},
      {"the score in flight adds", {.in_flight = 250}, 1000, true, 1250 * 2 / 5},
      {"a negative sum counts as 0", {.in_flight = -5000}, 1000, true, 0},
      {"re-armed in flight: nothing", {.rearmed = 1}, 5000, true, 0},
      {"a raw of 2^31 - 1 stops at 2^31 - 1", {.tier = 4, .year = 2, .in_flight = 1000000}, INT32_MAX, true,
       INT32_MAX},
  };
  for (const Case& c : cases) {
    set_up(c.m);
    EXPECT_EQ(career_score_mission(c.raw), c.success) << c.name;
    EXPECT_EQ(career.mission_score, c.score) << c.name;
    // The total starts at 100 in set_up, so it grows by exactly the mission score.
    EXPECT_EQ(career.pilot.total_score, 100u + uint32_t(c.score)) << c.name;
    // The streak and the campaign bit follow the raw score, re-armed or not.
    EXPECT_EQ(career.pilot.win_streak, c.success ? 4 : 0) << c.name;
    // A success bumps the streak from 3 to 4 and sets bit 1 << year in campaigns_won; a failure
    // zeroes the streak.
    EXPECT_EQ(career.pilot.campaigns_won, c.success ? 0x10 | (1 << c.m.year) : 0x10) << c.name;
  }
  career = CareerBlock{};
  mission_state = MissionState{};
}

// Each mission adds 400 to the 16-bit promotion points. An offer needs more than 1000 at rank 0,
// or more than 2000 at ranks 1 to 5, compared as a signed value; at rank 6 the points go back to
// 0. 65500 + 400 wraps to 364, and 32500 + 400 = 32900 reads as -32636.
TEST(CareerScoring, PromotionPointsAndTheOffer) {
  struct Case {
    const char* name;
    int rank;
    uint16_t points;  // before a mission of 400 (raw 1000, tier 0, 1992, home)
    uint16_t after;
    bool pending;
  };
  const Case cases[] = {
      {"rank 0 at 1000 waits", 0, 600, 1000, false},
      {"rank 0 at 1001 is offered", 0, 601, 1001, true},
      {"rank 1 at 2000 waits", 1, 1600, 2000, false},
      {"rank 1 at 2001 is offered", 1, 1601, 2001, true},
      {"rank 5 at 2001 is offered", 5, 1601, 2001, true},
      {"rank 6 never: the points go back to 0", 6, 30000, 0, false},
      {"past 32767 the points read negative: no offer", 2, 32500, 32900, false},
      {"the points wrap at 16 bits", 2, 65500, 364, false},
  };
  for (const Case& c : cases) {
    set_up({.rank = c.rank, .points = c.points});
    career_score_mission(1000);
    EXPECT_EQ(career.pilot.promo_points, c.after) << c.name;
    EXPECT_EQ(career.promotion_pending, c.pending ? 1 : 0) << c.name;
  }
  career = CareerBlock{};
  mission_state = MissionState{};
}

TEST(CareerScoring, OneRowPerMedalBoundary) {
  // Home landings in 1992: g = raw x (tier + 2) / 5.
  struct Case {
    const char* name;
    Mission m;
    int32_t raw;
    uint8_t medals;
  };
  // A crew hit gives the superior medal even on a failure. The honor needs tier 4, a crew hit and
  // g of at least 4000: 3334 × 6 / 5 = 4000, but 3333 gives 3999. Failing that, tier 3 or above
  // with g of at least 3000 gives Soviet Hero. Six kills of kind 0 give air combat at tier 2 and
  // aviation at tier 1, and six mixed kills at tier 2 give aviation. These medals need a success,
  // and re-arming stops every medal.
  const Case cases[] = {
      {"a crew hit: superior performance, even on a failure", {.crew_hits = 1}, 0, MEDAL_SUPERIOR},
      {"tier 4, a crew hit, g 4000: the medal of honor", {.tier = 4, .crew_hits = 2}, 3334,
       MEDAL_SUPERIOR | MEDAL_HONOR},
      {"tier 4, a crew hit, g 3999: Soviet Hero instead", {.tier = 4, .crew_hits = 1}, 3333,
       MEDAL_SUPERIOR | MEDAL_SOVIET_HERO},
      {"tier 4, g 4000 without a crew hit: Soviet Hero", {.tier = 4}, 3334, MEDAL_SOVIET_HERO},
      {"tier 3 at g 3000: Soviet Hero", {.tier = 3}, 3000, MEDAL_SOVIET_HERO},
      {"tier 3 at g 2999: none", {.tier = 3}, 2999, 0},
      {"tier 2 at g 3000: not yet Soviet Hero", {.tier = 2}, 3750, 0},
      {"tier 3, a failure at g 5000: none", {.tier = 3, .in_flight = 4500}, 500, 0},
      {"tier 2, six kills of kind 0: air combat", {.tier = 2, .kills0 = 6}, 1000, MEDAL_AIR_COMBAT},
      {"tier 2, five of kind 0 and one other: aviation", {.tier = 2, .kills0 = 5, .kills1 = 1}, 1000,
       MEDAL_AVIATION},
      {"tier 1, six kills of kind 0: aviation", {.tier = 1, .kills0 = 6}, 1000, MEDAL_AVIATION},
      {"tier 1, five kills: none", {.tier = 1, .kills0 = 2, .kills1 = 3}, 1000, 0},
      {"tier 0, six kills: none", {.tier = 0, .kills1 = 6}, 1000, 0},
      {"tier 1, six kills, a failure: none", {.tier = 1, .kills0 = 6}, 999, 0},
      {"re-armed: no medal at all", {.tier = 4, .rearmed = 1, .crew_hits = 1}, 9999, 0},
  };
  for (const Case& c : cases) {
    Mission m = c.m;
    m.medals = 0x20;  // a bit the rules never set stays
    set_up(m);
    career_score_mission(c.raw);
    // mission_medals holds only this mission's awards, while pilot.medals ORs them onto the bits
    // already there.
    EXPECT_EQ(career.mission_medals, c.medals) << c.name;
    EXPECT_EQ(career.pilot.medals, 0x20 | c.medals) << c.name;
  }
  career = CareerBlock{};
  mission_state = MissionState{};
}

namespace {

// Native mission logic that counts the events it gets and debriefs with a
// set score.
struct FakeLogic {
  // Static members, so that the plain function pointers in ops can reach them.
  static inline int16_t score = 0;
  static inline int events[128] = {};
  static inline int debriefs = 0;
  static void event(int n) {
    // Event numbers outside 0..127 are dropped rather than counted.
    if (n >= 0 && n < 128) events[n]++;
  }
  // Ignores its int arguments, writes "debrief" into the text and hands back score as the
  // mission's raw score.
  static bool debrief(char* text, int, int, int16_t* out) {
    debriefs++;
    std::strcpy(text, "debrief");
    *out = score;
    return true;
  }
  // Only the event and debrief slots are filled.
  static constexpr MissionLogicOps ops = {nullptr, nullptr, event, debrief, 1};
  static void reset(int16_t s) {
    score = s;
    debriefs = 0;
    std::fill(std::begin(events), std::end(events), 0);
  }
};

}  // namespace

// Fate 3 is a death the mission doesn't debrief: there is no page, no debrief call and nothing
// scored. Otherwise the logic debriefs, and a raw override other than -1 replaces its score. The
// picture is brag on a success and solitud on a failure. When the mission debriefs the dead, a
// success shows square and a dead pilot's failure shows funeral. A mission that scores nothing
// shows none.
TEST(CareerDebrief, TheVerdictAndItsPicture) {
  struct Case {
    const char* name;
    uint8_t fate, debriefs_dead, no_score;
    int16_t score;
    int32_t raw_override;
    const char* picture;  // null: none
    uint8_t show_page, success, dead;
    bool scored;
  };
  const Case cases[] = {
      {"back and successful", 0, 0, 0, 1000, -1, "brag", 1, 1, 0, true},
      {"back and failed", 0, 0, 0, 999, -1, "solitud", 1, 0, 0, true},
      {"crew hit twice and failed", 2, 0, 0, 0, -1, "solitud", 1, 0, 0, true},
      {"successful in a mission that debriefs the dead", 1, 1, 0, 1200, -1, "square", 1, 1, 0, true},
      {"dead: the funeral and nothing else", 3, 0, 0, 1000, -1, "funeral", 0, 0, 1, false},
      {"dead, debriefed, successful", 4, 1, 0, 1000, -1, "square", 1, 1, 1, true},
      {"dead, debriefed, failed", 5, 1, 0, 10, -1, "funeral", 1, 0, 1, true},
      {"a mission that scores nothing shows no picture", 0, 0, 1, 1000, -1, nullptr, 1, 1, 0, true},
      {"the raw-score override wins over the debrief", 0, 0, 0, 0, 1000, "brag", 1, 1, 0, true},
      {"an override of 0 is an override", 0, 0, 0, 5000, 0, "solitud", 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    set_up({.fate = c.fate, .points = 1000});  // any score makes an offer
    MissionScope mission;
    mission_state.logic = &FakeLogic::ops;
    mission_state.debrief = c.debriefs_dead;
    mission_state.no_score = c.no_score;
    FakeLogic::reset(c.score);
    // -1 keeps the logic's score; any other value, 0 included, overrides it.
    career_set_raw_score(c.raw_override);
    char text[TEXTBOX_BUFFER_SIZE];
    // The 'x' fill shows whether the text was written at all.
    std::memset(text, 'x', sizeof text);
    // Junk in every field, so each verdict field must be set by the call.
    DebriefVerdict v{"junk", 9, 9, 9};
    career_debrief_evaluate(&v, text);
    EXPECT_STREQ(v.picture ? v.picture : "-", c.picture ? c.picture : "-") << c.name;
    EXPECT_EQ(v.show_page, c.show_page) << c.name;
    EXPECT_EQ(v.success, c.success) << c.name;
    EXPECT_EQ(v.dead, c.dead) << c.name;
    EXPECT_EQ(FakeLogic::debriefs, c.scored ? 1 : 0) << c.name;
    // The dead event reaches the logic only for a dead pilot in a mission that debriefs the dead.
    EXPECT_EQ(FakeLogic::events[CAREER_DEAD_EVENT], c.dead && c.debriefs_dead ? 1 : 0) << c.name;
    if (c.scored) {
      EXPECT_STREQ(text, "debrief") << c.name;
      EXPECT_EQ(text[MISSION_TEXT_SIZE - 1], 0) << c.name << ": the whole text cleared first";
    } else {
      EXPECT_EQ(text[0], 'x') << c.name;
      EXPECT_EQ(career.pilot.total_score, 100u) << c.name;
    }
    // A dead pilot is never offered the promotion the points would give.
    EXPECT_EQ(career.promotion_pending, c.scored && !c.dead && career.mission_score > 0 ? 1 : 0) << c.name;
  }
  // Clears the override, a global that would otherwise reach later tests.
  career_set_raw_score(-1);
  career = CareerBlock{};
}

/*
 * Unit tests of loading a flight-model record and of the single calls that act on it: keys,
 * damage, knots, placement and the ground attitude. Most tests build a fresh zeroed FlightModel,
 * load the synthesized trainer, poke fields through fm_put*, make one call and read fields back
 * through the accessors. A test whose calls read the game image holds an FmImageScope for its
 * whole body. The order is always load first, then writes, then the call under test, because the
 * load overwrites the record.
 */
#include "sim/fm.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/sim/fm_fixture.h"
#include "sim/fmstep.h"

namespace {

// The trainer's fmd record as file bytes, for tests that call fm_load directly instead of
// fm_fixture_load.
std::vector<uint8_t> trainer_fmd() { return synth_fmd_bytes(synth_fm_trainer().fmd); }

}  // namespace

TEST(Fm, LoadRefusesAMissingOrShortFmdAndLeavesTheRecordCleared) {
  // Length 0 with null data, and one byte short of FMD_SIZE: both must be refused with -1.
  for (size_t len : {size_t(0), size_t(FMD_SIZE - 1)}) {
    FlightModel fm{};
    FmRecorder rec;
    fm_recorder_bind(&fm, &rec);
    // State set before the load, so the test can tell what a refused load clears (status,
    // tick_total, end_second) from what it keeps (spare bytes, callback user data, position and
    // heading).
    fm_set_position(&fm, 1000, 2000, 3000, 700);
    fm.fmd_spare[0] = 0xAB;
    fm_put16(&fm, FMD_STATUS, FM_STATUS_AIRBORNE);
    fm.tick_total = 99;
    const std::vector<uint8_t> fmd = trainer_fmd();
    EXPECT_EQ(fm_load(&fm, len ? fmd.data() : nullptr, len, nullptr, 0, 768, 0), -1) << len;
    EXPECT_EQ(fm_status(&fm), 0);
    EXPECT_EQ(fm.tick_total, 0);
    EXPECT_EQ(fm.end_second, 0);
    EXPECT_EQ(fm.fmd_spare[0], 0xAB);
    EXPECT_EQ(fm.cb.user_data, &rec);
    EXPECT_EQ(fm_x(&fm), 1000);
    EXPECT_EQ(fm_y(&fm), 2000);
    EXPECT_EQ(fm_heading(&fm), 700);
    // The harness goes on with the cleared record: its steps move nothing.
    EXPECT_EQ(fm_advance(&fm, 6), 0);
    EXPECT_EQ(fm_x(&fm), 1000);
    EXPECT_EQ(fm_y(&fm), 2000);
    EXPECT_EQ(fm_status(&fm), 0);
  }
}

TEST(Fm, LoadDerivesTheStartState) {
  FmImageScope image;
  SynthFlightModel m = synth_fm_trainer();
  m.fmd.gear_pitch = 5;
  m.fmd.trim_pitch = 2;
  m.fmd.saved_drag = 777;    // state the file only initialises; the load clears these two
  m.fmd.world_vdown = 555;
  m.fmd.fuel_capacity = 1000;
  const std::vector<uint8_t> fmd = synth_fmd_bytes(m.fmd);
  const std::vector<uint8_t> fme = synth_fme_bytes(m.fme);
  FlightModel fm{};
  fm_set_position(&fm, 10, 0, 20, 100);
  // Fuel is the file's capacity plus the last argument times 256: 1000 + 3 x 256 = 1768. The rest
  // height keeps the low 16 bits of 0x12345.
  ASSERT_EQ(fm_load(&fm, fmd.data(), fmd.size(), fme.data(), fme.size(), 0x12345, 3), 0);
  EXPECT_EQ(fm_status(&fm), FM_STATUS_GROUND);
  EXPECT_EQ(fm.stick_x_min, -110);
  EXPECT_EQ(fm.stick_y_max, 110);
  EXPECT_EQ(fm.end_second, -1);
  EXPECT_EQ(fm.bound_x_min, INT32_MIN);
  EXPECT_EQ(fm.bound_z_max, INT32_MAX);
  EXPECT_EQ(fm_i32(&fm, FMD_REST_HEIGHT), 0x2345);  // 16 bits of the rest height
  EXPECT_EQ(fm_y(&fm), 0x2345);                      // raised to the resting altitude
  EXPECT_EQ(fm_fuel(&fm), 1000 + 3 * 256);
  EXPECT_EQ(fm_i32(&fm, FMD_SAVED_DRAG), 0);
  EXPECT_EQ(fm_i32(&fm, FMD_WORLD_VDOWN), 0);
  EXPECT_EQ(fm_i8(&fm, FMD_TRIM_COPY), 2);
  EXPECT_EQ(fm_i8(&fm, FMD_TRIM_COPY2), 2);
  EXPECT_EQ(fm_i8(&fm, FMD_GEAR_PITCH), 3);
  // The pitch of 16 for 2 degrees and the heading scale below both come to 8 units a degree.
  EXPECT_EQ(fm_pitch(&fm), 16);  // the trim pitch, 2 degrees
  EXPECT_EQ(fm_x(&fm), 10);
  EXPECT_EQ(std::memcmp(fm.fme, fme.data(), fme.size()), 0);
}

TEST(Fm, LoadTakesAtMost576FmeBytesAndZeroFillsAShortFile) {
  const std::vector<uint8_t> fmd = trainer_fmd();
  std::vector<uint8_t> fme(700, 0x11);
  FlightModel fm{};
  ASSERT_EQ(fm_load(&fm, fmd.data(), fmd.size(), fme.data(), fme.size(), 768, 0), 0);
  // 700 bytes are offered but only FME_SIZE are taken: the table's last byte holds the file's
  // value.
  EXPECT_EQ(fm.fme[FME_SIZE - 1], 0x11);
  EXPECT_EQ(fm.scratch_a, 0);  // the record after the tables is untouched
  // Loading into the same record again shows that a short file zero-fills the tail left by the
  // longer one rather than keeping it.
  fme.assign(40, 0x22);
  ASSERT_EQ(fm_load(&fm, fmd.data(), fmd.size(), fme.data(), fme.size(), 768, 0), 0);
  EXPECT_EQ(fm.fme[39], 0x22);
  EXPECT_EQ(fm.fme[40], 0);
  // A null fme with length 0 is accepted and clears the tables.
  ASSERT_EQ(fm_load(&fm, fmd.data(), fmd.size(), nullptr, 0, 768, 0), 0);
  EXPECT_EQ(fm.fme[0], 0);
}

TEST(Fm, WithoutFmeNoTableMatchesAndTheStallSpeedDefaultsTo160) {
  FmImageScope image;
  SynthFlightModel m = synth_fm_trainer();
  // With no fme bytes every envelope table is zero, so no table key matches any speed.
  m.fme.clear();
  FlightModel fm{};
  ASSERT_EQ(fm_fixture_load(&fm, m), 0);
  fm.y = 3000 * 256;
  fm_put32(&fm, FMD_SPEED + FMC_VALUE, 10 * 256);
  EXPECT_EQ(fm_envelope_check(&fm), 0);  // every speed passes
  // Lift starts at 160 ft/s: compare the vertical force just below and at it.
  fm_put32(&fm, FMD_SPEED + FMC_VALUE, 159 * 256);
  fm_speed_step(&fm);
  const int32_t below = fm.force_w;
  fm_put32(&fm, FMD_SPEED + FMC_VALUE, 160 * 256);
  fm_speed_step(&fm);
  // A vertical force more than 1000000 lower at 160 than at 159 ft/s shows lift switching on at
  // the default stall speed.
  EXPECT_LT(fm.force_w, below - 1000000);
}

// Throttle values are in 256ths of a percent: 25600 is 100 %.
struct KeyCase {
  const char* name;
  int key;
  int32_t fuel;
  uint16_t damage;
  bool airborne;
  int32_t throttle_before;
  int32_t throttle_after;
  int event;  // 0: none
};

TEST(Fm, KeysTable) {
  FmImageScope image;
  // Trainer: presets 0/15/30/45/100 %, maximum 100 %, idle 0, power limit
  // 100 % (set to 50 % below for the damaged cases), damaged throttle-up
  // cap 60 %.
  const KeyCase cases[] = {
      {"preset 1", '1', 1000, 0, false, 5000, 0, 0},
      {"preset 3", '3', 1000, 0, false, 0, 30 * 256, 0},
      {"preset 5 at the maximum", '5', 1000, 0, false, 0, 25600, 0},
      {"preset 5 under engine damage caps at the power limit", '5', 1000, FM_DAMAGE_ENGINE, false, 0, 12800, 0},
      {"preset 4 below the damaged cap", '4', 1000, FM_DAMAGE_ENGINE, false, 0, 45 * 256, 0},
      {"preset without fuel", '2', 0, 0, false, 5000, 5000, 0},
      {"throttle up", '6', 1000, 0, false, 5000, 6280, 0},
      {"throttle up as Ctrl+V", 0x16, 1000, 0, false, 5000, 6280, 0},
      {"throttle up stops at the maximum", '6', 1000, 0, false, 25000, 25600, 0},
      {"throttle up under damage stops at its own cap", '6', 1000, FM_DAMAGE_ENGINE, false, 15000, 15360, 0},
      {"throttle up without fuel", '6', 0, 0, false, 5000, 5000, 0},
      {"throttle down", '`', 1000, 0, false, 5000, 3720, 0},
      {"throttle down as @", '@', 1000, 0, false, 5000, 3720, 0},
      {"throttle down without fuel stops at idle", '`', 0, 0, false, 1000, 0, 0},
      {"wheel brakes", 'b', 1000, 0, false, 0, 0, FM_EVENT_BRAKES},
      {"gear in the air", 'G', 1000, 0, true, 0, 0, FM_EVENT_GEAR},
      {"gear on the ground", 'g', 1000, 0, false, 0, 0, 0},
      {"gear damaged", 'g', 1000, FM_DAMAGE_GEAR, true, 0, 0, 0},
      {"airbrake", 'v', 1000, 0, false, 0, 0, FM_EVENT_AIRBRAKE},
      {"airbrake damaged", 'V', 1000, FM_DAMAGE_AIRBRAKE, true, 0, 0, 0},
      {"another key", 'x', 1000, 0, true, 5000, 5000, 0},
  };
  // Throttle steps are 1280 (5 %): 5000 + 1280 = 6280, 5000 - 1280 = 3720. Under engine damage the
  // step stops at the 60 % cap, 15360, and a preset stops at the 12800 power limit, while 45 %
  // (11520) passes.
  for (const KeyCase& c : cases) {
    FlightModel fm{};
    FmRecorder rec;
    fm_recorder_bind(&fm, &rec);
    ASSERT_EQ(fm_fixture_load(&fm, synth_fm_trainer()), 0);
    fm_put32(&fm, FMD_FUEL, c.fuel);
    fm_put16(&fm, FMD_DAMAGE, c.damage);
    // Every case gets the 50 % limit; undamaged preset 5 still reaches 25600, so only the damaged
    // cases feel it.
    fm_put32(&fm, FMD_POWER_LIMIT, 12800);
    fm_put32(&fm, FMD_THROTTLE, c.throttle_before);
    // A nonzero spool timer lets the last check show that any throttle change resets it to 0.
    fm_put32(&fm, FMD_SPOOL_TIMER, 50);
    // One unit above the resting altitude counts as in the air for the gear key; at rest 'g' does
    // nothing.
    if (c.airborne) fm.y = FM_TEST_REST + 1;
    // Toggles read before the key, so each check expects a flip only for the case's own event.
    const int gear = fm_gear_down(&fm), brakes = fm_brake_on(&fm), airbrake = fm_v_flag(&fm);
    fm_key(&fm, c.key);
    EXPECT_EQ(fm_throttle(&fm), c.throttle_after) << c.name;
    EXPECT_EQ(rec.events, c.event ? std::vector<int>{c.event} : std::vector<int>{}) << c.name;
    EXPECT_EQ(fm_gear_down(&fm), c.event == FM_EVENT_GEAR ? !gear : gear) << c.name;
    EXPECT_EQ(fm_brake_on(&fm), c.event == FM_EVENT_BRAKES ? !brakes : brakes) << c.name;
    EXPECT_EQ(fm_v_flag(&fm), c.event == FM_EVENT_AIRBRAKE ? !airbrake : airbrake) << c.name;
    if (c.throttle_before != c.throttle_after) {
      EXPECT_EQ(fm_i32(&fm, FMD_SPOOL_TIMER), 0) << c.name;
    }
  }
}

TEST(Fm, PresetAboveTheMaximumIsCut) {
  FmImageScope image;
  SynthFlightModel m = synth_fm_trainer();
  m.fmd.throttle_max = 20000;
  FlightModel fm{};
  ASSERT_EQ(fm_fixture_load(&fm, m), 0);
  fm_key(&fm, '5');
  // The 100 % preset, 25600, is cut to the file's throttle maximum of 20000.
  EXPECT_EQ(fm_throttle(&fm), 20000);
}

struct DamageCase {
  const char* name;
  uint16_t bits;
  int percent;
  int result;
  int32_t power_limit, throttle, drag, lift, roll_upper;  // after
};

TEST(Fm, DamageTable) {
  FmImageScope image;
  // Before: power limit 25600 with the throttle at 25600, drag factor
  // 0x30000, lift factor 0x10000, roll-rate limits +-30720.
  const DamageCase cases[] = {
      {"percent 0", FM_DAMAGE_ENGINE, 0, 0, 25600, 25600, 0x30000, 0x10000, 30720},
      {"percent 101", FM_DAMAGE_DRAG, 101, 0, 25600, 25600, 0x30000, 0x10000, 30720},
      {"engine 50 %", FM_DAMAGE_ENGINE, 50, 1, 12800, 12800, 0x30000, 0x10000, 30720},
      {"engine 100 %", FM_DAMAGE_ENGINE, 100, 1, 0, 0, 0x30000, 0x10000, 30720},
      // d = ((|field| x p) >> 16) x 65536 / 100: (0x30000 x 50) >> 16 = 150,
      // 150 x 65536 / 100 = 98304.
      {"drag 50 %", FM_DAMAGE_DRAG, 50, 1, 25600, 25600, 0x30000 + 98304, 0x10000, 30720},
      {"lift 25 %", FM_DAMAGE_LIFT, 25, 1, 25600, 25600, 0x30000, 0x10000 - 16384, 30720},
      // (30720 x 50) >> 16 = 23; 23 x 65536 / 100 = 15073.
      {"roll 50 %", FM_DAMAGE_ROLL, 50, 1, 25600, 25600, 0x30000, 0x10000, 30720 - 15073},
      {"roll 100 % stops at 2560", FM_DAMAGE_ROLL, 100, 1, 25600, 25600, 0x30000, 0x10000, 2560},
      {"two bits are only recorded", FM_DAMAGE_ENGINE | FM_DAMAGE_DRAG, 50, 1, 25600, 25600, 0x30000, 0x10000, 30720},
      {"gear is only recorded", FM_DAMAGE_GEAR, 50, 1, 25600, 25600, 0x30000, 0x10000, 30720},
  };
  for (const DamageCase& c : cases) {
    FlightModel fm{};
    ASSERT_EQ(fm_fixture_load(&fm, synth_fm_trainer()), 0);
    fm_put32(&fm, FMD_THROTTLE, 25600);
    fm_put32(&fm, FMD_DRAG_FACTOR, 0x30000);
    fm_put32(&fm, FMD_LIFT_FACTOR, 0x10000);
    // A bit already present shows applied damage is ORed into the field, and that a refused call
    // (percent 0 or 101) leaves it at 0x40.
    fm_put16(&fm, FMD_DAMAGE, 0x40);
    // Lift 25 % traced: (0x10000 x 25) >> 16 = 25, 25 x 65536 / 100 = 16384 off the factor. Engine
    // 50 % halves the power limit to 12800 and pulls the throttle down with it.
    EXPECT_EQ(fm_apply_damage(&fm, c.bits, c.percent), c.result) << c.name;
    EXPECT_EQ(fm_u16(&fm, FMD_DAMAGE), c.result ? 0x40 | c.bits : 0x40) << c.name;
    EXPECT_EQ(fm_i32(&fm, FMD_POWER_LIMIT), c.power_limit) << c.name;
    EXPECT_EQ(fm_throttle(&fm), c.throttle) << c.name;
    EXPECT_EQ(fm_i32(&fm, FMD_DRAG_FACTOR), c.drag) << c.name;
    EXPECT_EQ(fm_i32(&fm, FMD_LIFT_FACTOR), c.lift) << c.name;
    EXPECT_EQ(fm_i32(&fm, FMD_ROLL_RATE + FMC_UPPER), c.roll_upper) << c.name;
    EXPECT_EQ(fm_i32(&fm, FMD_ROLL_RATE + FMC_LOWER), -c.roll_upper) << c.name;
  }
}

TEST(Fm, KnotsTruncateTowardZero) {
  FlightModel fm{};
  const struct {
    int32_t speed;
    int kts;
  } cases[] = {{-256, 0}, {-1, 0}, {0, 0}, {100 * 256, 91}, {-100 * 256, -91}, {200 * 256 + 255, 182}};
  // Knots truncate toward zero: 100 ft/s gives 91, -100 ft/s gives -91, and -1 ft/s (-256) gives
  // 0, not -1.
  for (const auto& c : cases) {
    fm_put32(&fm, FMD_SPEED + FMC_VALUE, c.speed);
    EXPECT_EQ(fm_kts(&fm), c.kts) << c.speed;
  }
}

TEST(Fm, PlacementKeepsTheInternalHeadingUntilWarpResetSetsIt) {
  FmImageScope image;
  FlightModel fm{};
  ASSERT_EQ(fm_fixture_load(&fm, synth_fm_trainer()), 0);
  fm_set_position(&fm, 0, FM_TEST_REST, 0, 700);
  EXPECT_EQ(fm_heading(&fm), 700);
  fm_advance(&fm, 6);
  EXPECT_EQ(fm_heading(&fm), 0);  // recomputed from the file's heading

  // Headings wrap into 0..2879 through angle_norm. The negated heading is -32h below the half
  // turn, else 92160 - 32h: 2000 gives 28160, and -10 becomes 2870, giving 320.
  for (int heading : {700, 1439, 1440, 2000, 2879, 2880 + 5, -10}) {
    fm_warp_reset(&fm, 1000 * 256, heading);
    const int h = angle_norm(heading);
    EXPECT_EQ(fm_heading(&fm), h);
    EXPECT_EQ(fm_i32(&fm, FMD_NEG_HEADING), h < 1440 ? -32 * h : 92160 - 32 * h) << heading;
    EXPECT_EQ(fm_y(&fm), 1000 * 256);
    // The warp resets the attitude to the trim pitch, 16, with wings level.
    EXPECT_EQ(fm_pitch(&fm), 16);
    EXPECT_EQ(fm_roll(&fm), 0);
  }
  // Level and straight, the step keeps that heading.
  fm_warp_reset(&fm, 1000 * 256, 700);
  fm_put16(&fm, FMD_STATUS, FM_STATUS_AIRBORNE);
  fm_put32(&fm, FMD_SPEED + FMC_VALUE, 300 * 256);
  fm_advance(&fm, 6);
  // At 300 ft/s, airborne, level and straight, one step keeps the warped heading of 700.
  EXPECT_EQ(fm_heading(&fm), 700);
}

TEST(Fm, GroundAttitudeFollowsTheGearCompression) {
  FmImageScope image;
  SynthFlightModel m = synth_fm_trainer();
  m.fmd.gear_pitch = 8;
  m.fmd.trim_pitch = 0;
  m.fmd.gear_height = 512;
  FlightModel fm{};
  ASSERT_EQ(fm_fixture_load(&fm, m), 0);
  // Half compressed: q = 256, p = div(mul(256, 8 x 256), 2) >> 8 = 1024
  // (4 degrees) caps the pitch angle.
  fm.y = FM_TEST_REST + 256;
  // A pitch far above the 1024 cap, so the clamp shows.
  fm_put32(&fm, FMD_PITCH_ANGLE, 5000);
  fm_refresh_ground(&fm);
  EXPECT_EQ(fm_i32(&fm, FMD_PITCH_ANGLE), 1024);
  EXPECT_EQ(fm_pitch(&fm), 32);
  // Holding the stick while the wheels come off keeps the nose up.
  fm.stick_y = 40;
  fm_put32(&fm, FMD_PITCH_ANGLE, 5000);
  fm_refresh_ground(&fm);
  EXPECT_EQ(fm_i32(&fm, FMD_PITCH_ANGLE), 5000);
  // Gear up: no compression pitch.
  fm.stick_y = 0;
  fm_put8(&fm, FMD_GEAR_DOWN, 0);
  fm_refresh_ground(&fm);
  EXPECT_EQ(fm_i32(&fm, FMD_PITCH_ANGLE), 0);
  // Below the resting altitude the aircraft is raised; in the air nothing.
  fm.y = 0;
  fm_refresh_ground(&fm);
  EXPECT_EQ(fm_y(&fm), FM_TEST_REST);
  // Once airborne the refresh no longer raises a position below the resting altitude.
  fm_put16(&fm, FMD_STATUS, FM_STATUS_AIRBORNE);
  fm.y = 0;
  fm_refresh_ground(&fm);
  EXPECT_EQ(fm_y(&fm), 0);
}

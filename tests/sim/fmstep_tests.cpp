#include "sim/fmstep.h"

#include <gtest/gtest.h>

#include "core/rng.h"
#include "tests/sim/fm_fixture.h"

namespace {

// The trainer with one envelope table whose 1-g stall speed is 90 ft/s, so
// that 100 ft/s is inside the envelope.
SynthFlightModel slow_trainer() {
  SynthFlightModel m = synth_fm_trainer();
  SynthFmeTable t;
  t.key = 1;
  t.d = 1;
  t.e = 2;
  t.h = 4;
  t.points[0] = {90, 0};
  t.points[1] = {150, 5000};
  t.points[2] = {600, 4000};
  t.points[3] = {500, 0};
  m.fme = {t};
  return m;
}

// Loaded and put in level flight at y feet with speed ft/s, clock at 0.
void fly_level(FlightModel* fm, const SynthFlightModel& m, int32_t y_ft, int32_t speed_fts) {
  ASSERT_EQ(fm_fixture_load(fm, m), 0);
  fm_put16(fm, FMD_STATUS, FM_STATUS_AIRBORNE);
  fm_put16(fm, FMD_PREV_STATUS, FM_STATUS_AIRBORNE);
  fm_put8(fm, FMD_GEAR_DOWN, 0);
  fm->y = y_ft * 256;
  fm_put32(fm, FMD_SPEED + FMC_VALUE, speed_fts * 256);
  fm->tick_total = 0;
  fm_put32(fm, FMD_LAST_TICK_TOTAL, 0);
}

}  // namespace

// One step of 6 ticks in level flight at heading 0, 100 ft/s, 1000 ft, half
// thrust, worked out by hand. step(r) = (|r| x 1536) >> 16 with the sign.
TEST(FmStep, LevelFlightGolden) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  fm_recorder_bind(&fm, &rec);
  fly_level(&fm, slow_trainer(), 1000, 100);
  fm_put32(&fm, FMD_THRUST, 12800);
  fm_put32(&fm, FMD_THROTTLE, 12800);
  fm.tick_total = 6;
  rng_seed(1);
  rng_set_picks("100,50,7");
  const uint32_t calls = rng_calls();

  EXPECT_EQ(fm_tick(&fm), 0);
  EXPECT_EQ(fm.dt, 6);
  // Thrust: T0 = (12800 >> 8) x (F >> 8) / 100 = 50 x 16384 / 100 = 8192;
  // T = 256 x ((96 x 8192) >> 8) = 786432; less the speed term
  // div(mul(25600, 786432 x 128), 230400) >> 8 = 11184810 >> 8 = 43690
  // (the divisor halved twice to 57600): 742742. Drag below the least drag
  // F / 8 = 524288: force u = 218454, over mass 256: 853.
  EXPECT_EQ(fm.force_u, 218454);
  EXPECT_EQ(fm.accel_u, 853);
  // speed += step(853) = 19.
  EXPECT_EQ(fm_speed(&fm), 25619);
  // Lift (above 90 ft/s): 64 x 140 x 256 = 2293760 up; gravity: e =
  // (32 x 16383) >> 14 = 31 (not 32), (31 x 16383 x 4) >> 8 = 7935, x 256 =
  // 2031360 down: force w = -262400, accel -1025, w += step(-1025) = -24.
  EXPECT_EQ(fm.force_w, -262400);
  EXPECT_EQ(fm.accel_w, -1025);
  EXPECT_EQ(fm_i32(&fm, FMD_VERTICAL + FMC_VALUE), -24);
  EXPECT_EQ(fm.force_v, 0);
  // World velocity z: ((16383 x 4 x 16383) >> 16) = 16382, x u 100 x 4 >> 8
  // = 25596 (from the speed of this step, 25619 >> 8 = 100); w = (-24 x
  // -256) >> 16 = 0 adds nothing. The game's sine of 0 is 1, not 0: x gets
  // ((-1 x 16383 x 4) >> 16) x 100 x 4 >> 8 = -2 and down -(1 x 100 x 4 >>
  // 8) = -1, both too small to move the aircraft in 6 ticks. Displacement
  // step(25596) = 599.
  EXPECT_EQ(fm_i32(&fm, FMD_WORLD_VZ), 25596);
  EXPECT_EQ(fm_i32(&fm, FMD_WORLD_VX), -2);
  EXPECT_EQ(fm_i32(&fm, FMD_WORLD_VDOWN), -1);
  EXPECT_EQ(fm_i32(&fm, FMD_DISPLACE_Z), 599);
  EXPECT_EQ(fm_i32(&fm, FMD_DISPLACE_X), 0);
  EXPECT_EQ(fm_z(&fm), 599);
  EXPECT_EQ(fm_x(&fm), 0);
  EXPECT_EQ(fm_y(&fm), 256000);
  EXPECT_EQ(fm_climb(&fm), 1);
  // Pose: the trim pitch of 2 degrees, heading 0.
  EXPECT_EQ(fm_pitch(&fm), 16);
  EXPECT_EQ(fm_roll(&fm), 0);
  EXPECT_EQ(fm_heading(&fm), 0);
  // Without stick: scratch angle B = step(yaw decay 5120) = 120; no rates.
  EXPECT_EQ(fm.scratch_a, 9947);
  EXPECT_EQ(fm.scratch_b, 120);
  EXPECT_EQ(fm_i32(&fm, FMD_TURN_RATE), 0);
  EXPECT_EQ(fm_i32(&fm, FMD_YAW_RATE + FMC_VALUE), 0);
  // A new gust: start 6 + 100, end + 50; m = 100 ft/s, above 300 ft: I =
  // 100 x (20 >> 2) / 150 = 3, H = 300, J = 9; gust = 7 % 9 - 4 = 3.
  EXPECT_EQ(rng_calls() - calls, 3u);
  EXPECT_EQ(fm_i32(&fm, FMD_GUST_START), 106);
  EXPECT_EQ(fm_i32(&fm, FMD_GUST_END), 156);
  EXPECT_EQ(fm_i16(&fm, FMD_GUST), 3);
  // No burn before 256 ticks; the status stands.
  EXPECT_EQ(fm_i32(&fm, FMD_BURN_TIMER), 6);
  EXPECT_EQ(fm_status(&fm), FM_STATUS_AIRBORNE);
  EXPECT_EQ(fm_u8(&fm, FMD_STATUS_CHANGED), 0);
  EXPECT_TRUE(rec.events.empty());
  rng_set_picks("");
}

TEST(FmStep, ASecondStepWithoutTicksStillStepsOneTick) {
  FmImageScope image;
  FlightModel fm{};
  fly_level(&fm, slow_trainer(), 1000, 100);
  fm.tick_total = 50;
  fm_tick(&fm);
  EXPECT_EQ(fm.dt, 50);
  const int32_t z = fm_z(&fm);
  fm_tick(&fm);
  EXPECT_EQ(fm.dt, 1);
  EXPECT_GT(fm_z(&fm), z);
  fm.tick_total = 10;  // the clock going back also steps one tick
  fm_tick(&fm);
  EXPECT_EQ(fm.dt, 1);
}

TEST(FmStep, FuelBurnsEverySecondAndRunningOutIsReportedOnce) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  fm_recorder_bind(&fm, &rec);
  fly_level(&fm, slow_trainer(), 1000, 300);
  fm_put32(&fm, FMD_THROTTLE, 25600);
  fm_put32(&fm, FMD_THRUST, 25600);
  fm_put32(&fm, FMD_FUEL, 1000);
  // 2 lb/s at full thrust: 25600 x ((512 >> 8) x 256 / 256) / 100 = 512 per
  // second.
  for (int i = 0; i < 43; i++) fm_advance(&fm, 6);  // 258 ticks
  EXPECT_EQ(fm_fuel(&fm), 1000 - 512);
  EXPECT_TRUE(rec.messages.empty());
  for (int i = 0; i < 43; i++) fm_advance(&fm, 6);
  EXPECT_EQ(fm_fuel(&fm), 0);
  EXPECT_EQ(rec.messages, std::vector<int>{FM_MESSAGE_FUEL_OUT * 100 + 4});
  EXPECT_EQ(fm_throttle(&fm), 0);
  // The thrust spools down but without fuel gives no force; the keys that
  // need fuel do nothing, throttle down still works.
  fm_put32(&fm, FMD_THRUST, 25600);
  fm_speed_step(&fm);
  const int32_t no_fuel = fm.force_u;
  fm_put32(&fm, FMD_FUEL, 1);
  fm_speed_step(&fm);
  EXPECT_GT(fm.force_u, no_fuel);
  fm_put32(&fm, FMD_FUEL, 0);
  fm_key(&fm, '5');
  fm_key(&fm, '6');
  EXPECT_EQ(fm_throttle(&fm), 0);
  for (int i = 0; i < 200; i++) fm_advance(&fm, 6);
  EXPECT_EQ(rec.messages.size(), 1u);
}

// A damaged zr44.fmd whose thrust times burn passes 64 bits: the tank
// empties, or for a negative burn fills to the top, as the exact product
// would.
TEST(FmStep, ABurnPastSixtyFourBitsEmptiesOrFillsTheTank) {
  FmImageScope image;
  struct Case {
    const char* name;
    int32_t thrust, burn_rate, fuel;
    bool out;  // fuel exhausted: message and throttle 0
  };
  const Case cases[] = {
      {"empties", INT32_MAX, INT32_MAX, 0, true},
      {"negative thrust fills", INT32_MIN, INT32_MAX, INT32_MAX, false},
      {"negative burn rate fills", INT32_MAX, INT32_MIN, INT32_MAX, false},
      {"both negative empty", INT32_MIN, INT32_MIN, 0, true},
  };
  for (const Case& c : cases) {
    FlightModel fm{};
    FmRecorder rec;
    fm_recorder_bind(&fm, &rec);
    fly_level(&fm, slow_trainer(), 1000, 300);
    fm_put32(&fm, FMD_THROTTLE, 25600);
    fm_put32(&fm, FMD_THRUST, c.thrust);
    fm_put32(&fm, FMD_FUEL, 1000);
    fm_put32(&fm, FMD_BURN_RATE, c.burn_rate);
    // (burn rate >> 8) x timer / 256 is about 2^39: times thrust, about 2^70.
    fm_put32(&fm, FMD_BURN_TIMER, 1 << 24);
    fm_advance(&fm, 6);
    EXPECT_EQ(fm_fuel(&fm), c.fuel) << c.name;
    EXPECT_EQ(rec.messages.size(), c.out ? 1u : 0u) << c.name;
    EXPECT_EQ(fm_throttle(&fm), c.out ? 0 : 25600) << c.name;
  }
}

TEST(FmStep, EngineSpoolsAfterItsDelay) {
  FmImageScope image;
  FlightModel fm{};
  fly_level(&fm, slow_trainer(), 1000, 300);
  fm_key(&fm, '5');
  // Delay 64 ticks, then 50 %/s up.
  for (int i = 0; i < 10; i++) fm_advance(&fm, 6);  // 60 ticks
  EXPECT_EQ(fm_thrust(&fm), 0);
  fm_advance(&fm, 6);
  EXPECT_EQ(fm_thrust(&fm), 12800 * 1536 >> 16);
  for (int i = 0; i < 100; i++) fm_advance(&fm, 6);
  EXPECT_EQ(fm_thrust(&fm), 25600);
}

struct EnvelopeCase {
  const char* name;
  int speed_fts;
  int32_t y_ft;
  bool airbrake;
  int g_int;
  int answer;
};

TEST(FmStep, EnvelopeCheckTable) {
  FmImageScope image;
  // The trainer's key-1 table: stall curve (170, 0) (200, 1250) (260, 3125)
  // (330, 5000), ceiling curve to (900, 3750), over-speed curve to (780, 0);
  // altitudes in 8-ft units, ceiling check height 100 ft.
  const EnvelopeCase cases[] = {
      {"slow near the ground", 90, 50, false, 0, 0},
      {"very slow near the ground", 80, 50, false, 0, 1},
      {"below the 1-g speed above 100 ft", 165, 200, false, 0, 1},
      {"cruise", 400, 5000, false, 0, 0},
      {"stall speed grows with altitude", 210, 20000, false, 0, 1},
      {"the airbrake halves the limit", 210, 20000, true, 0, 0},
      {"fast enough at altitude", 250, 20000, false, 0, 0},
      {"over-speed at sea level", 790, 1000, false, 0, 3},
      {"below the over-speed curve", 770, 1000, false, 0, 0},
      {"over-speed beyond the fastest", 901, 20000, false, 0, 3},
      {"interpolated over-speed", 850, 16000, false, 0, 3},
      {"interpolated below it", 850, 24000, false, 0, 0},
      {"above the ceiling", 400, 41000, false, 0, 2},
      {"below the ceiling curve", 800, 30500, false, 0, 0},
      {"above the ceiling curve", 400, 39500, false, 0, 2},
      {"at 3 g the stall speed is higher", 250, 1000, false, 2, 1},
      {"no table for 9 g", 100, 5000, false, 8, 0},
  };
  for (const EnvelopeCase& c : cases) {
    FlightModel fm{};
    ASSERT_EQ(fm_fixture_load(&fm, synth_fm_trainer()), 0);
    fm.y = c.y_ft * 256;
    fm_put32(&fm, FMD_SPEED + FMC_VALUE, c.speed_fts * 256);
    fm_put8(&fm, FMD_AIRBRAKE, c.airbrake);
    fm_put32(&fm, FMD_G, c.g_int * 256);
    EXPECT_EQ(fm_envelope_check(&fm), c.answer) << c.name;
  }
}

TEST(FmStep, AboveTheCeilingTheEngineStopsAndComesBack) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  fm_recorder_bind(&fm, &rec);
  fly_level(&fm, synth_fm_trainer(), 41000, 400);
  fm_advance(&fm, 6);
  EXPECT_EQ(rec.messages, std::vector<int>{FM_MESSAGE_CEILING * 100 + 1});
  EXPECT_EQ(fm_i16(&fm, FMD_ENGINE_ON), 0);
  EXPECT_EQ(fm_i16(&fm, FMD_SAVED_ENGINE_ON), 256);
  fm.y = 20000 * 256;
  fm_advance(&fm, 6);
  EXPECT_EQ(fm_i16(&fm, FMD_ENGINE_ON), 256);
}

TEST(FmStep, OverSpeedDoublesTheDragUntilBackInside) {
  FmImageScope image;
  FlightModel fm{};
  fly_level(&fm, synth_fm_trainer(), 1000, 800);
  fm_advance(&fm, 6);
  EXPECT_EQ(fm_i32(&fm, FMD_DRAG_FACTOR), 768);
  EXPECT_EQ(fm_i32(&fm, FMD_SAVED_DRAG), 384);
  fm_advance(&fm, 6);
  EXPECT_EQ(fm_i32(&fm, FMD_DRAG_FACTOR), 768);  // doubled once only
  fm_put32(&fm, FMD_SPEED + FMC_VALUE, 500 * 256);
  fm_advance(&fm, 6);
  EXPECT_EQ(fm_i32(&fm, FMD_DRAG_FACTOR), 384);
  EXPECT_EQ(fm_i32(&fm, FMD_SAVED_DRAG), 0);
}

TEST(FmStep, PassingTheVerticalReflectsThePitchAndTurnsRollAndHeading) {
  FmImageScope image;
  FlightModel fm{};
  fly_level(&fm, synth_fm_trainer(), 5000, 400);
  fm_warp_reset(&fm, 5000 * 256, 400);
  fm_put32(&fm, FMD_PITCH_ANGLE, 90 * 256 - 10);
  fm_put32(&fm, FMD_PITCH_RATE + FMC_VALUE, 20 * 256);
  fm_put32(&fm, FMD_PITCH_RATE + FMC_TARGET, 20 * 256);
  fm.stick_y = 110;
  fm_advance(&fm, 6);
  const int32_t pitch = fm_i32(&fm, FMD_PITCH_ANGLE);
  EXPECT_LT(pitch, 90 * 256);
  EXPECT_GT(pitch, 80 * 256);
  EXPECT_EQ(fm_i32(&fm, FMD_ROLL_ANGLE), -180 * 256);  // half a turn, at the lower bound
  EXPECT_EQ(fm_roll(&fm), 1440);
  EXPECT_NEAR(fm_heading(&fm), 400 + 1440, 2);
}

TEST(FmStep, GustDrawCounts) {
  FmImageScope image;
  struct Case {
    const char* name;
    int status;
    int32_t y_ft;
    int16_t strength;
    int32_t tick_total;
    int32_t gust_start, gust_end;
    uint32_t draws;
  };
  const Case cases[] = {
      {"a new gust", FM_STATUS_AIRBORNE, 1000, 20, 1000, 0, 0, 3},
      {"a new gust of strength 0 draws no value", FM_STATUS_AIRBORNE, 1000, 0, 1000, 0, 0, 2},
      {"during a gust", FM_STATUS_AIRBORNE, 1000, 20, 1000, 900, 1100, 0},
      {"before the next gust", FM_STATUS_AIRBORNE, 1000, 20, 1000, 1100, 1200, 0},
      {"low down gusts grow with nearness", FM_STATUS_AIRBORNE, 50, 20, 1000, 0, 0, 3},
      {"parked", FM_STATUS_GROUND, 0, 20, 1000, 0, 0, 0},
      {"crashed", FM_STATUS_CRASHED, 0, 20, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SynthFlightModel m = synth_fm_trainer();
    m.fmd.gust_strength = c.strength;
    FlightModel fm{};
    fly_level(&fm, m, c.y_ft, 200);
    fm_put16(&fm, FMD_STATUS, c.status);
    if (c.status != FM_STATUS_AIRBORNE) fm_put32(&fm, FMD_SPEED + FMC_VALUE, 0);
    fm.y = c.status == FM_STATUS_AIRBORNE ? c.y_ft * 256 : FM_TEST_REST;
    fm.tick_total = c.tick_total;
    fm_put32(&fm, FMD_LAST_TICK_TOTAL, c.tick_total - 6);
    fm_put32(&fm, FMD_GUST_START, c.gust_start);
    fm_put32(&fm, FMD_GUST_END, c.gust_end);
    const uint32_t before = rng_calls();
    fm_tick(&fm);
    EXPECT_EQ(rng_calls() - before, c.draws) << c.name;
  }
}

// The gust's bound is an unsigned 16-bit value: a negative product (here
// from a negative strength) must not reach the generator as nearly 2^32.
TEST(FmStep, NegativeGustBoundIsTakenAsSixteenBits) {
  FmImageScope image;
  SynthFlightModel m = synth_fm_trainer();
  m.fmd.gust_strength = -100;
  FlightModel fm{};
  fly_level(&fm, m, 1000, 100);
  fm.tick_total = 6;
  // m = 100; I = 100 x (-100 >> 2) / 150 = -16; H = 300; J = -48, which is
  // 65488 as 16 bits: the pick 70000 gives 70000 % 65488 = 4512, and the
  // gust 4512 - 32744.
  rng_set_picks("0,0,70000");
  fm_tick(&fm);
  rng_set_picks("");
  EXPECT_EQ(fm_i16(&fm, FMD_GUST), 4512 - 32744);
  // Drawn from the register, the value lies in one 16-bit span.
  for (int i = 0; i < 50; i++) {
    fm_put32(&fm, FMD_GUST_END, 0);
    fm_put32(&fm, FMD_GUST_START, 0);
    fm_advance(&fm, 6);
    const int gust = fm_i16(&fm, FMD_GUST);
    EXPECT_GE(gust, -32744);
    EXPECT_LT(gust, 32744);
  }
}

// Every divisor the step takes from the files is 0 in the all-zero preset:
// no status may divide by it (the sanitizers stop on a division by zero).
TEST(FmStep, AllZeroFilesStepInEveryStatus) {
  FmImageScope image;
  const SynthFlightModel zero = synth_fm_zero();
  for (int status : {0, 1, 2, 6, 7, 8}) {
    for (int g : {0, -256, 256}) {  // g -1 selects the zero tables (key 0)
      for (int stick : {0, 50, -110}) {
        for (int32_t y : {2000 * 256, FM_TEST_REST}) {
          FlightModel fm{};
          FmRecorder rec;
          fm_recorder_bind(&fm, &rec);
          ASSERT_EQ(fm_fixture_load(&fm, zero, 10), 0);
          fm_put16(&fm, FMD_STATUS, status);
          fm_put32(&fm, FMD_G, g);
          fm_put32(&fm, FMD_SPEED + FMC_VALUE, 100 * 256);
          fm_put32(&fm, FMD_SIDE + FMC_VALUE, -300);
          fm_put32(&fm, FMD_VERTICAL + FMC_VALUE, 500);
          fm_put32(&fm, FMD_THRUST, 5000);
          fm_put32(&fm, FMD_THROTTLE, 9000);
          fm_put32(&fm, FMD_AOA + FMC_VALUE, 1000);
          fm_put8(&fm, FMD_FLAGS, stick == 50 ? FM_FLAG_BRAKES : FM_FLAG_POWER_LIMIT);
          fm_put8(&fm, FMD_AIRBRAKE, 1);
          fm_put8(&fm, FMD_GEAR_DOWN, 1);
          fm.y = y;
          fm_set_stick(&fm, stick, -stick);
          for (int i = 0; i < 20; i++) fm_advance(&fm, 6);
          // Aloft a stall without a stall time ends at once and every other
          // status stays; on the ground a flight ends in a crash.
          const int expected = status == FM_STATUS_STALLED ? FM_STATUS_AIRBORNE : status;
          if (y != FM_TEST_REST) {
            EXPECT_EQ(fm_status(&fm), expected) << status << " " << g;
          }
          EXPECT_GE(fm_y(&fm), FM_TEST_REST);
        }
      }
    }
  }
}

TEST(FmStep, StatusChangesAreRecorded) {
  FmImageScope image;
  FlightModel fm{};
  fly_level(&fm, synth_fm_trainer(), 3000, 150);  // below the stall speed
  fm_advance(&fm, 6);
  EXPECT_EQ(fm_status(&fm), FM_STATUS_STALLED);
  EXPECT_EQ(fm_i16(&fm, FMD_PREV_STATUS), FM_STATUS_STALLED);
  EXPECT_EQ(fm_i16(&fm, FMD_PREV2_STATUS), FM_STATUS_AIRBORNE);
  EXPECT_EQ(fm_u8(&fm, FMD_STATUS_CHANGED), 1);
  EXPECT_TRUE(fm_u8(&fm, FMD_FLAGS) & FM_FLAG_CHANGED);
  EXPECT_EQ(fm_i16(&fm, FMD_STALL_TIMER), 384 - 0);  // set after this step's count-down
  EXPECT_EQ(fm_i32(&fm, FMD_WRECK_PITCH), -15 * 256);
  fm_advance(&fm, 6);
  EXPECT_EQ(fm_u8(&fm, FMD_STATUS_CHANGED), 0);
  EXPECT_FALSE(fm_u8(&fm, FMD_FLAGS) & FM_FLAG_CHANGED);
  EXPECT_EQ(fm_i16(&fm, FMD_STALL_TIMER), 384 - 6);
}

TEST(FmStep, StickOffReadsZeroAndTheRawStickComesBack) {
  FmImageScope image;
  FlightModel fm{};
  fly_level(&fm, synth_fm_trainer(), 3000, 300);
  fm_set_stick(&fm, 200, -50);
  fm.stick_offset_x = 3;
  fm_advance(&fm, 6);
  EXPECT_EQ(fm.sx, 113);  // limited to 110, then the offset
  EXPECT_EQ(fm.sy, -50);
  EXPECT_EQ(fm.stick_x, 200);
  EXPECT_EQ(fm.stick_y, -50);
  fm.stick_off = 1;
  fm_advance(&fm, 6);
  EXPECT_EQ(fm.sx, 3);
  EXPECT_EQ(fm.stick_x, 0);
}

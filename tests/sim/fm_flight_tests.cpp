// The trainer flown through whole manoeuvres: take-off, stall and recovery,
// landings and crashes on runways and on objects, and a recorded flight from
// take-off to landing replayed bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/fm.h"
#include "sim/fmstep.h"
#include "tests/sim/fm_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr int TICKS_PER_FRAME = 6;
constexpr int32_t FT = 256;

// Loaded on the runway at rest, runway under the whole world.
void on_runway(FlightModel* fm, FmRecorder* rec, bool with_probe = false) {
  fm_recorder_bind(fm, rec, with_probe);
  rec->runway = -1;
  ASSERT_EQ(fm_fixture_load(fm, synth_fm_trainer()), 0);
}

// In level flight at altitude and speed (ft, ft/s) heading 0, gear as given.
void in_flight(FlightModel* fm, int32_t alt_ft, int32_t speed_fts, bool gear_down) {
  fm_warp_reset(fm, FM_TEST_REST + alt_ft * FT, 0);
  fm_put16(fm, FMD_STATUS, FM_STATUS_AIRBORNE);
  fm_put32(fm, FMD_SPEED + FMC_VALUE, speed_fts * FT);
  fm_put8(fm, FMD_GEAR_DOWN, gear_down);
}

double speed_fts(const FlightModel* fm) { return fm_speed(fm) / 256.0; }

// Frames until the status becomes `status` (at most `limit`), or -1.
int fly_until(FlightModel* fm, int status, int limit) {
  for (int f = 0; f < limit; f++) {
    fm_advance(fm, TICKS_PER_FRAME);
    if (fm_status(fm) == status) return f;
  }
  return -1;
}

// A shallow final approach: 20 ft above the resting altitude, 190 ft/s,
// nose 2 degrees down, a third of the thrust.
void on_final(FlightModel* fm, bool gear_down) {
  in_flight(fm, 20, 190, gear_down);
  fm_put32(fm, FMD_PITCH_ANGLE, -2 * FT);
  fm_put32(fm, FMD_THROTTLE, 35 * 256);
  fm_put32(fm, FMD_THRUST, 35 * 256);
}

// The trainer's landing: the flare held to just above the gear band at the
// stall speed, engine at idle and wheel brakes armed, so that the wheels
// stay down (above the stall speed the wing's spare lift floats it off).
void in_the_flare(FlightModel* fm) {
  in_flight(fm, 4, 168, true);
  fm_put32(fm, FMD_PITCH_ANGLE, -1 * FT);
  fm_key(fm, 'b');
}

}  // namespace

TEST(FmFlight, TakesOffFromTheRunwayAtAJetTrainersSpeed) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  on_runway(&fm, &rec);
  fm_key(&fm, '5');
  int frame = 0;
  const int32_t gear_level = FM_TEST_REST + 3 * FT;
  for (; frame < 2000 && fm_status(&fm) == FM_STATUS_GROUND; frame++) {
    // Parked and rolling, each step reports the ground.
    const int result = fm_advance(&fm, TICKS_PER_FRAME);
    EXPECT_EQ(result, fm_y(&fm) < gear_level ? -1 : 0) << frame;
  }
  ASSERT_EQ(fm_status(&fm), FM_STATUS_AIRBORNE);
  EXPECT_GE(fm_y(&fm), gear_level);  // off the gear band
  EXPECT_GT(speed_fts(&fm), 180);                // about 120 kts
  EXPECT_LT(speed_fts(&fm), 230);
  EXPECT_GT(fm_kts(&fm), 105);
  EXPECT_LT(fm_z(&fm) / FT, 2500);  // ground roll in ft
  EXPECT_LT(fm.tick_total - 4096, 25 * 256);
  // Nose up 10 degrees and the gear up: a climb of some thousands of feet a
  // minute.
  fm_key(&fm, 'g');
  EXPECT_EQ(rec.events, std::vector<int>{FM_EVENT_GEAR});
  fm_put32(&fm, FMD_PITCH_ANGLE, 10 * FT);
  for (int f = 0; f < 43 * 20; f++) fm_advance(&fm, TICKS_PER_FRAME);
  EXPECT_GT(fm_climb(&fm) / FT * 60, 3000);
  EXPECT_LT(fm_climb(&fm) / FT * 60, 12000);
  EXPECT_EQ(fm_status(&fm), FM_STATUS_AIRBORNE);
}

TEST(FmFlight, StallsNearAHundredKnotsAndRecovers) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  on_runway(&fm, &rec);
  in_flight(&fm, 4000, 260, false);
  fm_key(&fm, '1');
  fm_put32(&fm, FMD_PITCH_ANGLE, 20 * FT);  // nose up 20 degrees, engine at idle
  ASSERT_GE(fly_until(&fm, FM_STATUS_STALLED, 43 * 60), 0);
  EXPECT_GT(speed_fts(&fm), 160);
  EXPECT_LT(speed_fts(&fm), 200);
  EXPECT_EQ(fm_i16(&fm, FMD_STALL_TIMER), 384);
  // Let go: the nose drops, the speed builds and the stall ends.
  fm_set_stick(&fm, 0, 0);
  fm_key(&fm, '5');
  const int32_t pitch_at_stall = fm_i32(&fm, FMD_PITCH_ANGLE);
  const int frames = fly_until(&fm, FM_STATUS_AIRBORNE, 43 * 20);
  ASSERT_GE(frames, 384 / TICKS_PER_FRAME - 1);  // not before the stall time
  EXPECT_LT(fm_i32(&fm, FMD_PITCH_ANGLE), pitch_at_stall - 10 * FT);
  EXPECT_GT(speed_fts(&fm), 170);
  EXPECT_GT(fm_y(&fm), 2000 * FT);
}

TEST(FmFlight, TurnRateFromBankIsPlausible) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  on_runway(&fm, &rec);
  in_flight(&fm, 3000, 400, false);
  fm_put32(&fm, FMD_ROLL_ANGLE, 45 * FT);
  fm_key(&fm, '4');
  fm_put32(&fm, FMD_THRUST, 45 * 256);
  fm_set_stick(&fm, 0, 12);  // back pressure holds the nose up in the bank
  const int h0 = fm_heading(&fm);
  for (int f = 0; f < 43 * 10; f++) fm_advance(&fm, TICKS_PER_FRAME);
  const int turned = (h0 - fm_heading(&fm) + 2880) % 2880;  // a right turn lowers the heading
  EXPECT_GT(turned / 8 / 10, 3);  // degrees per second
  EXPECT_LT(turned / 8 / 10, 15);
}

TEST(FmFlight, ValidLandingOnARunwaySendsLanded) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  on_runway(&fm, &rec);
  in_the_flare(&fm);
  fm_put32(&fm, FMD_ROLL_ANGLE, 3 * FT);
  fm_put8(&fm, FMD_TRIM_PITCH, 6);  // trimmed away from the loaded trim
  ASSERT_GE(fly_until(&fm, FM_STATUS_GROUND, 43 * 10), 0);
  EXPECT_EQ(rec.count(FM_EVENT_LANDED), 1);
  EXPECT_EQ(fm_i32(&fm, FMD_ROLL_ANGLE), 0);
  EXPECT_EQ(fm_i8(&fm, FMD_TRIM_PITCH), 2);
  // The brakes bring it to a stop at home, which sets the end.
  rec.at_home = true;
  EXPECT_EQ(fly_until(&fm, FM_STATUS_AIRBORNE, 43 * 20), -1);
  EXPECT_EQ(fm_status(&fm), FM_STATUS_GROUND);
  EXPECT_EQ(fm_speed(&fm), 0);
  EXPECT_NE(fm.end_second, -1);
  EXPECT_LE(fm.end_second, fm.seconds + 4);
  EXPECT_EQ(rec.count(FM_EVENT_LANDED), 1);
}

TEST(FmFlight, TouchdownsThatCrash) {
  FmImageScope image;
  struct Case {
    const char* name;
    bool gear_down;
    int32_t runway;
    bool checks_off;
    int speed_fts;
    bool lands;
  };
  const Case cases[] = {
      {"on the runway", true, -1, false, 190, true},
      {"gear up", false, -1, false, 190, false},
      {"gear up with easy landings", false, -1, true, 190, true},
      {"off any runway", true, 1, false, 190, false},
      {"the second runway test finds it", true, 1, false, 190, true},
      {"too fast", true, -1, false, 240, false},
  };
  for (const Case& c : cases) {
    FlightModel fm{};
    FmRecorder rec;
    on_runway(&fm, &rec);
    rec.runway = c.runway;
    if (std::strcmp(c.name, "the second runway test finds it") == 0) fm.cb.runway_dist_b = [](void*) { return 0; };
    fm.landing_checks_off = c.checks_off;
    on_final(&fm, c.gear_down);
    fm_put32(&fm, FMD_SPEED + FMC_VALUE, c.speed_fts * FT);
    int result = 0, frames = 0;
    while (fm_status(&fm) == FM_STATUS_AIRBORNE && frames++ < 43 * 10) result = fm_advance(&fm, TICKS_PER_FRAME);
    EXPECT_EQ(fm_status(&fm), c.lands ? FM_STATUS_GROUND : FM_STATUS_CRASHED) << c.name;
    EXPECT_EQ(rec.count(FM_EVENT_LANDED), c.lands ? 1 : 0) << c.name;
    EXPECT_EQ(result, -1) << c.name;  // below the gear level either way
    if (!c.lands) {
      EXPECT_EQ(fm_throttle(&fm), 0) << c.name;
      EXPECT_EQ(fm_y(&fm), FM_TEST_REST) << c.name;
      EXPECT_EQ(fm_i32(&fm, FMD_VERTICAL + FMC_TARGET), 5120) << c.name;
      EXPECT_EQ(fm_i32(&fm, FMD_TURN_RATE), 0) << c.name;
    }
  }
}

// A raised landable object (a deck 50 ft up, 400 x 2000 ft) and other
// objects under the probe.
TEST(FmFlight, ProbeContactTable) {
  FmImageScope image;
  struct Case {
    const char* name;
    uint16_t flags;
    int32_t alt_ft;   // above the resting altitude over open ground
    int32_t x_ft;     // aircraft position over the object
    int32_t hit_y;    // the probe's lower height, raw
    int status;       // after the first step
    int result;       // of the first step
    int32_t surface;  // surface height after the first step, raw
  };
  const int32_t top = 50 * FT;
  const Case cases[] = {
      {"touches down on the deck", FM_HIT_LANDABLE, 51, 0, top, FM_STATUS_GROUND, -1, top},
      {"flies over the deck", FM_HIT_LANDABLE, 200, 0, top, FM_STATUS_AIRBORNE, 0, top},
      {"inside the deck", FM_HIT_LANDABLE, 200, 0, top - 257, FM_STATUS_AIRBORNE, 7, 0},
      {"off the deck's margin", FM_HIT_LANDABLE, 51, 195, top, FM_STATUS_CRASHED, 7, 0},
      {"a building", 0, 51, 0, top, FM_STATUS_AIRBORNE, 7, 0},
  };
  for (const Case& c : cases) {
    FlightModel fm{};
    FmRecorder rec;
    on_runway(&fm, &rec, true);
    rec.probe_result = 7;
    rec.hit = FmHit{};
    rec.hit.index = 7;
    rec.hit.flags = c.flags;
    rec.hit.y = 0;
    rec.hit.top = top;
    rec.hit.x_min = -200 * FT, rec.hit.x_max = 200 * FT;
    rec.hit.z_min = -1000 * FT, rec.hit.z_max = 1000 * FT;
    rec.hit.hit_y = c.hit_y;
    in_flight(&fm, c.alt_ft, 190, true);
    fm.x = c.x_ft * FT;
    const int result = fm_advance(&fm, TICKS_PER_FRAME);
    EXPECT_EQ(rec.probes, 1) << c.name;
    EXPECT_EQ(fm_status(&fm), c.status) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(fm_i32(&fm, FMD_SURFACE_HEIGHT), c.surface) << c.name;
    if (c.status == FM_STATUS_GROUND) {
      EXPECT_EQ(fm_y(&fm), top + FM_TEST_REST + FT) << c.name;  // the foot it was above the deck
      EXPECT_EQ(fm_clearance(&fm), 50) << c.name;
      EXPECT_TRUE(rec.events.empty()) << c.name;  // not a runway landing
    }
  }
}

TEST(FmFlight, WorldBoundsHoldThePosition) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  on_runway(&fm, &rec);
  in_flight(&fm, 1000, 400, false);
  fm.bound_x_min = 0, fm.bound_x_max = 100000;
  fm.bound_z_min = 0, fm.bound_z_max = 1000 * FT;
  for (int f = 0; f < 43 * 5; f++) fm_advance(&fm, TICKS_PER_FRAME);
  EXPECT_EQ(fm_z(&fm), 1000 * FT);
  EXPECT_GE(fm_x(&fm), 0);
}

namespace {

// A flight recorded from a test pilot, in the flight-model harness's fly
// script form: take-off, climb to 2000 ft, a right turn through 180 degrees,
// a power-off stall and its recovery, a descent with the gear down, the
// approach and the landing, braking to a stop. 6 ticks a frame.
const char* const RECORDED_FLIGHT = R"(0 key 5
752 stick 0 28
864 key g
864 stick 0 24
880 stick 0 20
896 stick 0 16
912 stick 0 12
944 stick 0 8
976 stick 0 4
1056 stick 0 0
2032 stick 0 -24
2048 stick 0 -20
2080 stick 0 -16
2128 stick 0 -12
2192 stick 0 -8
2336 stick 0 -4
2352 stick 0 -8
2368 stick 0 -4
2592 stick 0 0
2640 stick 0 -4
2688 stick 0 0
2736 stick 0 -4
2768 key 4
2768 stick 0 0
2800 stick 0 -4
2832 stick 0 0
2896 stick 0 -4
2928 stick 0 0
2992 stick 36 4
3024 stick 32 4
3040 stick 12 4
3056 stick 6 8
3072 stick 2 12
3088 stick 0 12
3104 stick 0 16
3136 stick 0 20
3184 stick 0 24
3280 stick 0 28
3424 stick 0 24
3440 stick 0 28
3456 stick 0 24
3472 stick 0 28
3504 stick 0 24
3536 stick 0 28
3568 stick 0 24
3648 stick 0 28
3680 stick 0 24
3776 stick 0 28
3808 stick 0 24
3968 stick 0 28
3984 stick 0 24
4080 stick -36 20
4112 stick -32 16
4128 stick -12 12
4144 stick -4 8
4160 stick -2 8
4176 stick -2 4
4192 stick 0 0
4288 stick 0 -4
4352 stick 0 0
4368 stick 0 -4
4416 stick 0 0
4432 stick 0 -4
4464 key 1
4464 stick 0 0
4480 stick 0 60
4576 stick 0 52
4592 stick 0 40
4608 stick 0 32
4624 stick 0 28
4640 stick 0 20
4656 stick 0 16
4688 stick 0 12
4704 stick 0 8
4752 stick 0 4
4832 stick 0 0
5168 stick 0 4
5184 stick 0 0
5376 key 5
5472 stick 0 28
5488 stick 0 60
5760 stick 0 40
5800 stick 0 20
5840 stick 0 0
5900 key 1
5900 key g
5900 stick 0 -20
6150 stick 0 0
7540 stick 0 40
7600 key 3
7600 key 6
7625 stick 0 0
9420 key 1
9420 key b
)";
constexpr int RECORDED_FRAMES = 10600;

struct ScriptEvent {
  int frame;
  int key;  // 0: a stick event
  int x, y;
};

std::vector<ScriptEvent> parse_script(const char* text) {
  std::vector<ScriptEvent> events;
  for (const std::string& line : lines_of(text)) {
    ScriptEvent e{};
    char word[16], key[16];
    if (std::sscanf(line.c_str(), "%d %15s", &e.frame, word) != 2) continue;
    if (std::strcmp(word, "key") == 0 && std::sscanf(line.c_str(), "%*d %*s %15s", key) == 1) {
      e.key = key[0];
      events.push_back(e);
    } else if (std::strcmp(word, "stick") == 0 && std::sscanf(line.c_str(), "%*d %*s %d %d", &e.x, &e.y) == 2) {
      events.push_back(e);
    }
  }
  return events;
}

uint64_t fnv(uint64_t h, int64_t v) {
  for (int k = 0; k < 8; k++) {
    h ^= uint8_t(uint64_t(v) >> (8 * k));
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace

TEST(FmFlight, RecordedFlightFromTakeOffToLandingReplaysBitForBit) {
  FmImageScope image;
  FlightModel fm{};
  FmRecorder rec;
  on_runway(&fm, &rec);
  const std::vector<ScriptEvent> events = parse_script(RECORDED_FLIGHT);
  ASSERT_EQ(events.size(), 94u);
  std::vector<int> statuses{fm_status(&fm)};
  double lift_off_speed = 0, stall_speed = 0, touchdown_speed = 0, top_ft = 0;
  uint64_t trace = 0xCBF29CE484222325ull;
  size_t next = 0;
  for (int frame = 0; frame < RECORDED_FRAMES; frame++) {
    for (; next < events.size() && events[next].frame <= frame; next++) {
      if (events[next].key) fm_key(&fm, events[next].key);
      else fm_set_stick(&fm, events[next].x, events[next].y);
    }
    fm_advance(&fm, TICKS_PER_FRAME);
    const int status = fm_status(&fm);
    if (status != statuses.back()) {
      statuses.push_back(status);
      if (status == FM_STATUS_AIRBORNE && statuses.size() == 2) lift_off_speed = speed_fts(&fm);
      if (status == FM_STATUS_STALLED) stall_speed = speed_fts(&fm);
      if (status == FM_STATUS_GROUND) touchdown_speed = speed_fts(&fm);
    }
    if ((fm_y(&fm) - FM_TEST_REST) / 256.0 > top_ft) top_ft = (fm_y(&fm) - FM_TEST_REST) / 256.0;
    // The fields of the harness's trace line.
    for (int64_t v : {int64_t(frame), int64_t(fm.tick_total), int64_t(fm_x(&fm)), int64_t(fm_y(&fm)),
                      int64_t(fm_z(&fm)), int64_t(fm_heading(&fm)), int64_t(fm_pitch(&fm)), int64_t(fm_roll(&fm)),
                      int64_t(status), int64_t(fm_speed(&fm)), int64_t(fm_kts(&fm)), int64_t(fm_climb(&fm)),
                      int64_t(fm_g(&fm)), int64_t(fm_aoa(&fm)), int64_t(fm_thrust(&fm)), int64_t(fm_throttle(&fm)),
                      int64_t(fm_fuel(&fm)), int64_t(fm_gear_down(&fm))})
      trace = fnv(trace, v);
  }
  EXPECT_EQ(statuses, (std::vector<int>{FM_STATUS_GROUND, FM_STATUS_AIRBORNE, FM_STATUS_STALLED, FM_STATUS_AIRBORNE,
                                        FM_STATUS_GROUND}));
  EXPECT_EQ(rec.events, (std::vector<int>{FM_EVENT_GEAR, FM_EVENT_GEAR, FM_EVENT_BRAKES, FM_EVENT_LANDED}));
  // The figures of a jet trainer: lift-off near 120 kts, a 1-g stall near
  // 105 kts, touchdown below the stall speed, a stop on the runway.
  EXPECT_NEAR(lift_off_speed, 209, 5);
  EXPECT_NEAR(stall_speed, 180, 5);
  EXPECT_NEAR(touchdown_speed, 164, 5);
  EXPECT_NEAR(top_ft, 3480, 100);
  EXPECT_EQ(fm_speed(&fm), 0);
  // The golden end state and trace of this script.
  EXPECT_EQ(fm_x(&fm), 3371330);
  EXPECT_EQ(fm_y(&fm), FM_TEST_REST);
  EXPECT_EQ(fm_z(&fm), -2677551);
  EXPECT_EQ(fm_heading(&fm), 1510);
  EXPECT_EQ(fm_fuel(&fm), 713166);
  EXPECT_EQ(trace, 2230098599372886945ull);
}

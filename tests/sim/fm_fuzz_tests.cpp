// Flight-model records with extreme and random fields stepped under the
// sanitizers on the ground, airborne, stalled and crashed: whatever zr44.fmd,
// zr44.fme, the game image's sine table or the collision world's answers
// hold, no step may overflow a signed value, shift past a width, divide by
// zero or read out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "sim/fmmath.h"
#include "sim/fmstep.h"
#include "tests/sim/fm_fixture.h"

// A report of the undefined-behaviour sanitizer ends the test program even
// in a build that lets it recover.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

constexpr int32_t FT = 256;

struct Field {
  int off;
  int bytes;  // 1, 2 or 4
};

// Every field of zr44.fmd the step reads or writes.
std::vector<Field> fmd_fields() {
  std::vector<Field> f;
  for (int channel : {FMD_ROLL_RATE, FMD_PITCH_RATE, FMD_YAW_RATE, FMD_SPEED, FMD_SIDE, FMD_VERTICAL, FMD_AOA})
    for (int k = 0; k < 6; k++) f.push_back({channel + 4 * k, 4});
  for (int off : {FMD_EULER_ROLL_RATE, FMD_EULER_PITCH_RATE, FMD_EULER_HEADING_RATE, FMD_TURN_RATE, FMD_TURN_MAX,
                  FMD_TURN_MIN, FMD_ROLL_ANGLE, FMD_WRECK_ROLL, FMD_ROLL_WRAP_UPPER, FMD_ROLL_WRAP_LOWER,
                  FMD_PITCH_ANGLE, FMD_WRECK_PITCH, FMD_PITCH_UPPER, FMD_PITCH_LOWER, FMD_NEG_HEADING,
                  FMD_HEADING_WRAP_UPPER, FMD_HEADING_WRAP_LOWER, FMD_WORLD_VZ, FMD_WORLD_VX, FMD_WORLD_VDOWN,
                  FMD_GUST_ACCUMULATOR, FMD_LANDING_CLEARED, FMD_GRAVITY, FMD_DISPLACE_Z, FMD_DISPLACE_X,
                  FMD_DISPLACE_DOWN, FMD_GUST_HEIGHT, FMD_GUST_START, FMD_GUST_END, FMD_GEAR_HEIGHT, FMD_THRUST,
                  FMD_THROTTLE, FMD_THROTTLE_MAX, FMD_THROTTLE_IDLE, FMD_SPOOL_UP, FMD_SPOOL_DOWN, FMD_POWER_LIMIT,
                  FMD_DAMAGED_THROTTLE_CAP, FMD_SPOOL_TIMER, FMD_SPOOL_DELAY, FMD_ENGINE_FORCE, FMD_FUEL,
                  FMD_BURN_TIMER, FMD_FUEL_CAPACITY, FMD_BURN_RATE, FMD_G, FMD_G_COMMAND, FMD_G_MAX, FMD_G_MIN,
                  FMD_G_RATE, FMD_G_DECAY, FMD_LIFT_FACTOR, FMD_DRAG_FACTOR, FMD_SAVED_DRAG, FMD_SURFACE_HEIGHT,
                  FMD_REST_HEIGHT, FMD_LAST_TICK_TOTAL})
    f.push_back({off, 4});
  for (int off : {FMD_GUST_STRENGTH, FMD_GUST, FMD_LAND_SPEED, FMD_LAND_SIDE, FMD_LAND_VERTICAL, FMD_THROTTLE_PRESETS,
                  FMD_THROTTLE_PRESETS + 8, FMD_ENGINE_FORCE_INT, FMD_THRUST_FACTOR, FMD_MASS, FMD_G_INT,
                  FMD_INDUCED_A, FMD_INDUCED_B, FMD_ENGINE_ON, FMD_SAVED_ENGINE_ON, FMD_STALL_PITCH, FMD_STALL_TIME,
                  FMD_STALL_TIMER, FMD_BRAKE_FACTOR, FMD_STEP_RESULT, FMD_STATUS, FMD_PREV_STATUS, FMD_DAMAGE,
                  FMD_TRIM_COUNTER})
    f.push_back({off, 2});
  for (int off : {FMD_LAND_PITCH, FMD_LAND_ROLL, FMD_GEAR_PITCH, FMD_TRIM_PITCH, FMD_GEAR_DOWN, FMD_AIRBRAKE,
                  FMD_FLAGS, FMD_TRIM_COPY})
    f.push_back({off, 1});
  return f;
}

// The lowest, the highest and 0 of a field's width; for 32 bits also the
// extremes that a step's ticks added to a timer or clock do not wrap.
std::vector<int64_t> extremes(int bytes) {
  if (bytes == 4) return {INT32_MIN, INT32_MAX, 0, INT32_MIN + 65536, INT32_MAX - 65536};
  if (bytes == 2) return {INT16_MIN, INT16_MAX, 0};
  return {INT8_MIN, INT8_MAX, 0};
}

void put_field(FlightModel* fm, const Field& f, int64_t v) {
  if (f.bytes == 4) fm_put32(fm, f.off, int32_t(v));
  else if (f.bytes == 2) fm_put16(fm, f.off, int(v));
  else fm_put8(fm, f.off, int(v));
}

struct State {
  const char* name;
  int16_t status;
  int32_t alt_ft;    // above the resting altitude
  int32_t speed_fts;
};
constexpr State STATES[] = {
    {"ground", FM_STATUS_GROUND, 0, 100},
    {"airborne", FM_STATUS_AIRBORNE, 3000, 400},
    {"stalled", FM_STATUS_STALLED, 3000, 150},
    {"crashed", FM_STATUS_CRASHED, 0, 50},
};

// The trainer loaded and put in the state, its engine running.
void enter(FlightModel* fm, FmRecorder* rec, const State& s) {
  fm_recorder_bind(fm, rec, true);
  ASSERT_EQ(fm_fixture_load(fm, synth_fm_trainer()), 0);
  fm_put16(fm, FMD_STATUS, s.status);
  fm_put16(fm, FMD_PREV_STATUS, s.status);
  fm_put16(fm, FMD_STALL_TIMER, 100);
  fm_put32(fm, FMD_SPEED + FMC_VALUE, s.speed_fts * FT);
  fm_put32(fm, FMD_THROTTLE, 20000);
  fm_put32(fm, FMD_THRUST, 20000);
  fm->y = FM_TEST_REST + s.alt_ft * FT;
  if (s.alt_ft) fm_put8(fm, FMD_GEAR_DOWN, 0);
}

// Steps with the stick swept over its range and, now and then, a clock that
// jumps far ahead or goes back.
void fly(FlightModel* fm, int steps) {
  for (int i = 0; i < steps; i++) {
    fm_set_stick(fm, (i * 37) % 221 - 110, (i * 53) % 221 - 110);
    fm_advance(fm, i % 50 == 49 ? 30000 : i % 50 == 24 ? -40 : 6);
  }
}

// One field at a time at its extremes in a trainer that flies; then the
// whole record at one extreme, and the extremes in turn along the record,
// with and without envelope tables at theirs.
void step_extreme_records(const State& s) {
  FmImageScope image;
  const std::vector<Field> fields = fmd_fields();
  for (const Field& f : fields) {
    for (int64_t v : extremes(f.bytes)) {
      FlightModel fm{};
      FmRecorder rec;
      enter(&fm, &rec, s);
      put_field(&fm, f, v);
      fly(&fm, 200);
      ASSERT_FALSE(testing::Test::HasFatalFailure()) << s.name << " field " << f.off << " = " << v;
    }
  }
  for (int row = 0; row < 10; row++) {
    for (bool tables : {false, true}) {
      FlightModel fm{};
      FmRecorder rec;
      enter(&fm, &rec, s);
      for (size_t i = 0; i < fields.size(); i++) {
        const std::vector<int64_t> v = extremes(fields[i].bytes);
        const size_t k = row < 5 ? size_t(row) : i + size_t(row);
        if (fields[i].off != FMD_STATUS) put_field(&fm, fields[i], v[k % v.size()]);
      }
      if (tables) {
        // Keys 0..15 so that every integer g load from -1 to 14 finds one.
        for (int t = 0; t < FME_TABLES; t++) {
          uint8_t* b = fm.fme + t * FME_TABLE_SIZE;
          b[0] = uint8_t(t);
          for (int i = 1; i < 4; i++) b[i] = uint8_t(extremes(1)[size_t(row + i) % 3]);
          for (int e = 0; e < 16; e++) wr_u16le(b + 4 + 2 * e, uint16_t(extremes(2)[size_t(row + e) % 3]));
        }
      }
      fly(&fm, 300);
    }
  }
}

}  // namespace

TEST(FmFuzz, ExtremeRecordsOnTheGround) { step_extreme_records(STATES[0]); }
TEST(FmFuzz, ExtremeRecordsAirborne) { step_extreme_records(STATES[1]); }
TEST(FmFuzz, ExtremeRecordsStalled) { step_extreme_records(STATES[2]); }
TEST(FmFuzz, ExtremeRecordsCrashed) { step_extreme_records(STATES[3]); }

// Seeded random records, envelope tables, sine tables, collision answers and
// inputs: a fixed number of rounds.
TEST(FmFuzz, RandomRecords) {
  FmImageScope image;
  const std::vector<Field> fields = fmd_fields();
  // Random over the field's width, at an extreme, just inside one (so that a
  // step's ticks do not wrap it) or small.
  auto value = [](std::mt19937& g, int bytes) -> int64_t {
    const int64_t lo = extremes(bytes)[0], hi = extremes(bytes)[1];
    switch (g() % 5) {
      case 0: return extremes(bytes)[g() % 3];
      case 1: return g() % 2 ? lo + int64_t(g() % 65536) % (hi + 1) : hi - int64_t(g() % 65536) % (hi + 1);
      case 2: return int64_t(g() % 512) - 256;
      default: return lo + int64_t(g() % uint64_t(hi - lo + 1));
    }
  };
  for (uint32_t seed = 1; seed <= 200; seed++) {
    std::mt19937 g(seed);
    const State& s = STATES[g() % 4];
    FlightModel fm{};
    FmRecorder rec;
    enter(&fm, &rec, s);
    // Every field, or about a third of them in a trainer that flies.
    const bool all = seed % 2;
    for (const Field& f : fields)
      if ((all || g() % 3 == 0) && f.off != FMD_STATUS) put_field(&fm, f, value(g, f.bytes));
    if (g() % 2) {
      for (uint8_t& b : fm.fme) b = uint8_t(g());
      for (int t = 0; t < FME_TABLES; t++) fm.fme[t * FME_TABLE_SIZE] = uint8_t(int(g() % 4) - 1);
    }
    // The sine table's segment, read by angles of any value.
    uint8_t* const segment = exe_image.data + FM_SIN_SEGMENT;
    const std::vector<uint8_t> saved(segment, segment + 0x10000);
    const bool sines = g() % 4 == 0;
    if (sines)
      for (uint32_t k = 0; k < 0x10000; k++) segment[k] = uint8_t(g());
    fm.stick_offset_x = int16_t(g());
    fm.stick_offset_y = int16_t(g());
    fm.scratch_b_source = int16_t(g());
    fm.landing_checks_off = uint8_t(g() % 2);
    rec.probe_result = int32_t(g() % 3) - 1 + (g() % 2 ? 7 : 0);
    rec.hit.flags = uint16_t(g());
    for (int32_t* p : {&rec.hit.x, &rec.hit.y, &rec.hit.z, &rec.hit.x_min, &rec.hit.x_max, &rec.hit.top,
                       &rec.hit.z_min, &rec.hit.z_max, &rec.hit.hit_x, &rec.hit.hit_y, &rec.hit.hit_z})
      *p = int32_t(value(g, 4));
    rec.runway = int32_t(value(g, 4));
    // Mostly within full deflection, now and then any 16-bit value.
    auto stick = [&g] { return g() % 8 == 0 ? int(int16_t(g())) : int(g() % 221) - 110; };
    for (int i = 0; i < 300; i++) {
      fm_set_stick(&fm, stick(), stick());
      fm.stick_off = g() % 16 == 0;
      if (g() % 32 == 0) fm_key(&fm, "123456@`BGV"[g() % 11]);
      if (g() % 64 == 0) fm_apply_damage(&fm, uint16_t(1u << (g() % 6)), int(g() % 100) + 1);
      fm_advance(&fm, g() % 16 == 0 ? int(int32_t(g())) : int(g() % 64));
    }
    std::memcpy(segment, saved.data(), saved.size());
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << "seed " << seed;
  }
}

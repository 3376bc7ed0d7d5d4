// Ground vehicles on their scripts, with the synthetic game's classes: a
// drive-to point reached in any direction, never faster than the class's
// top speed, and held by the stop that follows; a column in formation on
// its lead keeps its places on the way and stops where the lead stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sim/ai_internal.h"
#include "tests/sim/ai_fixture.h"

namespace {

// Destinations are kept in units of 256 ft: points on that grid are exact.
constexpr int32_t X = 30720, Z = 30720;

uint16_t performance(uint16_t cls, int word) {
  return exe_ds_word(uint32_t(exe_ds_word(uint32_t(cls) + AI_CLASS_PERFORMANCE)) + 2u * uint32_t(word));
}

int32_t feet_from(const WorldObject* w, int32_t x, int32_t z) {
  return std::abs(w->x / FT - x) + std::abs(w->z / FT - z);
}

std::string where(const WorldObject* w) { return std::to_string(w->x / FT) + "," + std::to_string(w->z / FT); }

}  // namespace

TEST(AiVehicle, DrivesToItsPointInAnyDirectionAndStopsThere) {
  struct Case {
    const char* name;
    uint16_t cls;
    int16_t heading;
    int32_t dx, dz;  // feet to the point
  };
  const Case cases[] = {
      {"a tank, straight ahead", SYNTH_CLASS_TANK, 0, 0, 6144},
      {"a tank, behind it", SYNTH_CLASS_TANK, 0, 0, -5120},
      {"a tank, to the south-west", SYNTH_CLASS_TANK, 720, -4096, -3072},
      {"the scout car, to the east", SYNTH_CLASS_VEHICLE, 0, 7168, 1024},
  };
  for (const Case& c : cases) {
    AiScope s;
    SynthBytes script;
    synth_ai_fly_to(script, SYNTH_AI_UNTIL_ARRIVAL, {X + c.dx, 0, Z + c.dz});
    synth_ai_stop(script, SYNTH_AI_FOR_EVER);
    const int id = s.add(ai_object(c.cls, X, 0, Z, c.heading, script));
    s.start();
    const int32_t top = performance(c.cls, AI_PERF_MAX), cruise = performance(c.cls, AI_PERF_CRUISE);
    ASSERT_GT(top, 0) << c.name;
    ASSERT_GT(cruise, 0) << c.name;
    const int32_t l1 = std::abs(c.dx) + std::abs(c.dz);
    // Generous: the whole way at the cruise speed, and time to turn.
    const int deadline = l1 / cruise + 120;
    int arrived = -1;
    int32_t fastest = 0;
    while (ai_inputs.second < deadline && arrived < 0) {
      s.run(32);  // a second
      const int32_t speed = s.rec(id).speed;
      fastest = std::max(fastest, speed);
      if (s.rec(id).movement_state == 0) arrived = ai_inputs.second;
    }
    const WorldObject* w = s.world_object(id);
    ASSERT_GE(arrived, 0) << c.name << ": still on its way at " << where(w);
    EXPECT_LE(feet_from(w, X + c.dx, Z + c.dz), 200) << c.name << ": stopped at " << where(w);
    EXPECT_LE(fastest, top * 256) << c.name;
    // Not sooner than the straight way at the top speed.
    EXPECT_GE(arrived, l1 * 7 / 10 / top) << c.name;
    // And there it stays.
    const int32_t x = w->x, z = w->z;
    s.run(32 * 60);
    EXPECT_EQ(w->x, x) << c.name;
    EXPECT_EQ(w->z, z) << c.name;
    EXPECT_EQ(+s.rec(id).movement_state, 0) << c.name;
  }
}

TEST(AiVehicle, AColumnInFormationOnItsLeadStopsWhereTheLeadStops) {
  AiScope s;
  SynthBytes drive;
  synth_ai_fly_to(drive, SYNTH_AI_UNTIL_ARRIVAL, {X - 6144, 0, Z + 1024});
  synth_ai_end(drive);
  const int lead = s.add(ai_object(SYNTH_CLASS_TANK, X, 0, Z, 0, drive));
  int followers[2];
  for (int k = 0; k < 2; k++) {
    SynthBytes follow;
    synth_ai_formation(follow, SYNTH_AI_FOR_EVER, uint16_t(lead), int16_t(300 * (k + 1)), 0, 0);
    followers[k] = s.add(ai_object(SYNTH_CLASS_TANK, X + 300 * (k + 1), 0, Z, 0, follow));
  }
  s.start();
  const WorldObject* l = s.world_object(lead);
  // Each in its place behind the lead (a follower steps within 2 s of it).
  auto in_places = [&](const char* when) {
    for (int k = 0; k < 2; k++) {
      const WorldObject* f = s.world_object(followers[k]);
      EXPECT_LE(feet_from(f, l->x / FT + 300 * (k + 1), l->z / FT), 100)
          << when << ": follower " << k << " at " << where(f) << ", the lead at " << where(l);
    }
  };
  int stopped = -1;
  while (ai_inputs.second < 400 && stopped < 0) {
    s.run(32);
    if (ai_inputs.second % 30 == 0) in_places("on the way");
    if (s.rec(lead).movement_state == 0) stopped = ai_inputs.second;
  }
  ASSERT_GE(stopped, 0) << "the lead still on its way at " << where(l);
  EXPECT_LE(feet_from(l, X - 6144, Z + 1024), 200) << where(l);
  s.run(32 * 10);
  for (const int id : {lead, followers[0], followers[1]}) {
    EXPECT_EQ(+s.rec(id).movement_state, 0) << id;
    EXPECT_EQ(+s.rec(id).script_position, AI_SCRIPT_ENDED) << id;
  }
  in_places("stopped");
  const int32_t fx = s.world_object(followers[1])->x, fz = s.world_object(followers[1])->z;
  s.run(32 * 60);
  EXPECT_EQ(s.world_object(followers[1])->x, fx);
  EXPECT_EQ(s.world_object(followers[1])->z, fz);
}

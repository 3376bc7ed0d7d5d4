// The AI's movement, one object at a time: arrival seen from behind in every
// direction, steering at half rate, the patrol's legs, falling to the
// ground, take-off and landing, formation and its end, the helicopter's
// pitch offset, and how long an object sleeps.
#include "sim/ai_behave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/ai_internal.h"
#include "sim/ai_math.h"
#include "tests/sim/ai_fixture.h"

namespace {

// One behaviour step of `ticks`, stored back.
void behave(int id, int ticks) {
  // The step is measured from last_run, so setting it `ticks` behind the current time (cut to the
  // record's 16 bits) makes ai_behave see exactly that much elapsed time. ai_store then writes the
  // loaded copy back; without it the record would keep its old state.
  ai_load(id);
  ai_cur.rec.last_run = uint16_t(uint32_t(ai_inputs.time) - uint32_t(ticks));
  ai_behave();
  ai_store();
}

// Converts feet to world units and leaves y alone; for example, 30000 ft becomes 7680000.
void place(WorldObject* w, int32_t x_ft, int32_t z_ft) {
  w->x = x_ft * FT;
  w->z = z_ft * FT;
}

}  // namespace

TEST(AiMovement, ArrivalIsTheDestinationSeenFromBehindInEveryDirection) {
  for (int octant = 0; octant < 8; octant++) {
    // A fresh scope for each octant, so flags, clock and world start over each time.
    AiScope s;
    SynthBytes script;
    synth_ai_stop(script, SYNTH_AI_FOR_EVER);
    const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 3000, 30000, 0, script));
    s.start();
    // With no weapon slot, engagement takes no draws and changes nothing, so only movement acts in
    // the step.
    s.rec(id).weapon_slot = AI_NO_SLOT;
    // A destination 8000 ft away toward the middle of the octant.
    const double a = (octant * 45 + 22.5) * M_PI / 180;
    // For octant 0, a is 22.5 degrees, so dx = round(8000 x 0.3827) = 3061 and dz = round(8000 x
    // 0.9239) = 7391.
    const int32_t dx = int32_t(std::lround(8000 * std::sin(a))), dz = int32_t(std::lround(8000 * std::cos(a)));
    ai_load(id);
    ai_set_destination((30000 + dx) * FT, 3000 * FT, (30000 + dz) * FT);
    // The state is forced directly and stored before the loop, so every placement below is judged
    // in the same state.
    ai_cur.rec.movement_state = 2;
    ai_store();
    struct Where {
      const char* name;
      double along, across;  // feet from the destination, along the way and to its side
      bool arrived;
    };
    for (const Where w : {Where{"short of it", -600, 0, false}, Where{"abreast of it", 0, 1500, false},
                          Where{"past it", 600, 0, true}, Where{"past it, to one side", 600, 300, true}}) {
      // Cleared before each placement so an earlier case's arrival cannot leak into the next one.
      s.rec(id).flags &= uint8_t(~AI_FLAG_ARRIVED);
      // (ux, uz) is the unit vector along the way, and (uz, -ux) is its side. "past it" in octant
      // 0 therefore lands 600 x (0.383, 0.924) ft beyond the destination.
      const double ux = std::sin(a), uz = std::cos(a);
      place(s.world_object(id), int32_t(30000 + dx + w.along * ux + w.across * uz),
            int32_t(30000 + dz + w.along * uz - w.across * ux));
      // A zero-tick step, so the check judges the placed position rather than one moved further
      // along.
      behave(id, 0);
      // Being 1500 ft to the side is not arrival, but 600 ft past with 300 ft of side offset is.
      // What counts is whether the object is beyond the destination, not how close it is.
      EXPECT_EQ((s.rec(id).flags & AI_FLAG_ARRIVED) != 0, w.arrived) << "octant " << octant << ", " << w.name;
    }
  }
}

TEST(AiMovement, SteeringTurnsAtHalfRateUnlessWellToTheLeft) {
  struct Case {
    int target_heading;
    int heading_after;  // one second at 240 a second
  };
  // Full rate only while the heading error exceeds half the turn rate.
  for (const Case c : {Case{600, 240}, Case{121, 121}, Case{119, 119}, Case{400, 240}, Case{2880 - 600, 2760},
                       Case{2880 - 100, 2780}, Case{1500, 2760}}) {
    AiScope s;
    const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 3000, 30000));
    s.start();
    ai_load(id);
    ai_cur.heading = 0;
    // 256 ticks make one second, so the rate of 240 a second allows 240 units here and half of
    // that is 120.
    ai_cur.elapsed = 256;
    // A point far off in that direction.
    const double a = c.target_heading * M_PI / 1440;
    // x is subtracted because heading grows toward -x: heading 0 is +z and 720 is -x, with 2880
    // units a full turn.
    const int32_t px = int32_t(30000 * FT - std::lround(20000.0 * FT * std::sin(a)));
    const int32_t pz = int32_t(30000 * FT + std::lround(20000.0 * FT * std::cos(a)));
    // Worked out before steering, which changes ai_cur.heading.
    const int h = ai_heading_to(ai_cur.pos[0], ai_cur.pos[2], px, pz);
    ai_steer_to_point(px, 3000 * FT, pz);
    // One unit of slack allows for the arctangent table's rounding.
    ASSERT_LE(std::abs(h - c.target_heading), 1) << "heading to the point for " << c.target_heading;
    // Where the point is reached outright, the result is the table's heading h rather than the
    // exact case value. Read from the cases: errors of +600 and +400 turn the full 240, errors of
    // -600 and -1380 (1500 taken the short way) turn only 120, and errors of 121, 119 and -100 are
    // reached in one step.
    EXPECT_EQ(ai_cur.heading, c.heading_after == c.target_heading ? h : c.heading_after) << c.target_heading;
  }
}

TEST(AiMovement, PatrolFliesBackAndForth) {
  AiScope s;
  mission_state.target_area[0] = 0;
  mission_state.target_area[1] = 80000 * FT;
  mission_state.target_area[2] = 0;
  mission_state.target_area[3] = 80000 * FT;
  const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 3000, 30000));
  s.start();
  s.rec(id).weapon_slot = AI_NO_SLOT;
  // Airborne without a script, its tactics patrol.
  s.rec(id).movement_state = 15;
  ai_event(id, AI_EVENT_TACTICS, 0);
  AiRecord r = s.rec(id);
  ASSERT_EQ(+r.movement_state, 6);
  // Param words 0 and 5 hold the x of the leg's two ends (3 and 8 hold their z, as the patrol-leg
  // test shows). A change in word 0 marks a turn for the other end.
  const uint16_t a = ai_param16(r, 0), b = ai_param16(r, 5);
  s.rec(id).speed = 500 * 256;
  int swaps = 0;
  uint16_t heading_for = a;
  // 4000 frames of 16 ticks is 250 s, or 125000 ft at 500 ft/s, which is enough for three turns.
  for (int f = 0; f < 4000 && swaps < 3; f++) {
    s.run(1, 16);
    if (ai_param16(s.rec(id), 0) != heading_for) {
      swaps++;
      heading_for = ai_param16(s.rec(id), 0);
      EXPECT_EQ(heading_for, swaps % 2 ? b : a);
    }
    EXPECT_FALSE(s.rec(id).flags & AI_FLAG_ARRIVED);
    EXPECT_EQ(+s.rec(id).movement_state, 6);
  }
  EXPECT_EQ(swaps, 3) << "reached each end in turn";
}

TEST(AiMovement, FallingToTheGround) {
  struct Case {
    uint16_t cls;
    int detail;
    bool watched;
  };
  for (const Case c : {Case{SYNTH_CLASS_FIGHTER, 2, true}, Case{SYNTH_CLASS_AI_HELICOPTER, 0, false}}) {
    AiScope s;
    const int id = s.add(ai_object(c.cls, 30000, 1500, 30000));
    s.start();
    s.rec(id).speed = 300 * 256;
    // Detail 2 with the watched fighter, and detail 0 unwatched for the helicopter. Detail gates
    // the crater and watching gates sound 9.
    ai_inputs.detail = c.detail;
    ai_inputs.view_mode = 7;
    ai_inputs.view_target = uint16_t(c.watched ? id : 0);
    ai_event(id, AI_EVENT_DESTROYED, 0);
    const int heading = s.world_object(id)->heading;
    int frames = 0;
    bool turned = false;
    // The fall ends when WOBJ_SHOWN clears, and the 3000-frame bound keeps a fall that never ends
    // from hanging the test.
    while ((s.world_object(id)->flags & WOBJ_SHOWN) && frames < 3000) {
      s.run(1);
      frames++;
      turned = turned || s.world_object(id)->heading != heading;
    }
    ASSERT_LT(frames, 3000);
    const WorldObject* w = s.world_object(id);
    const std::string& log = g_ai_calls.log;
    // Smoke every 128 ticks from the start, then the impact.
    EXPECT_EQ(log.find("smoke 1 at"), 0u) << log;
    // Impact is logged at y 0, with x and z in feet (world units >> 8).
    EXPECT_NE(log.find(ai_fmt("explosion at %d,0,%d burning 1 flash 1", w->x >> 8, w->z >> 8)), std::string::npos)
        << log;
    EXPECT_EQ(log.find("crater at") != std::string::npos, c.detail >= 1) << log;
    EXPECT_EQ(log.find("sound 9") != std::string::npos, c.watched) << log;
    EXPECT_EQ(turned, c.cls == SYNTH_CLASS_AI_HELICOPTER) << "a helicopter spins";
    // It leaves the AI at its next turn.
    s.run_to_second(ai_inputs.second + 3);
    EXPECT_TRUE(wake_order().empty());
  }
}

TEST(AiMovement, TakeOffCirclesToTheRunwayThenClimbsAway) {
  AiScope s;
  SynthBytes script;
  synth_ai_take_off(script, SYNTH_AI_UNTIL_ARRIVAL);
  synth_ai_climb_out(script, SYNTH_AI_FOR_EVER);
  const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 0, 30000, 0, script));
  s.start();
  s.rec(id).weapon_slot = AI_NO_SLOT;
  // The circle's centre is 150 ft (38400 units) along +z from the start.
  const int32_t cx = 30000 * FT, cz = 30000 * FT + 38400;
  // Taxiing a quarter circle of 150 ft around (x, z + 150 ft) for 10 s.
  s.run_to_second(5);
  s.run(1);
  const WorldObject* w = s.world_object(id);
  // Radius 38400 within 64 units, at 1280 (5 ft/s) taxi speed.
  EXPECT_NEAR(std::hypot(double(w->x - cx), double(w->z - cz)), 38400, 64);
  EXPECT_EQ(+s.rec(id).speed, 1280);
  // Heading along the circle: a quarter turn from 720 (-x) toward 0 (+z).
  const int a = 720 - w->heading;
  EXPECT_GT(a, 0);
  EXPECT_LT(a, 720);
  // The radius over 16 (2400 x 16 = 38400) is rotated by the progress a. Exact equality holds only
  // if the code places the object from the same rotation.
  int16_t rx = 0, rz = -2400;
  ai_rotate2d(-a, &rx, &rz);
  EXPECT_EQ(w->x, cx + 16 * rx);
  EXPECT_EQ(w->z, cz + 16 * rz);
  // At the runway's start: along +z, then up once 1000 ft down the runway.
  s.run_to_second(10);
  s.run(1);
  // After the quarter circle the object sits 150 ft toward -x of the centre, heading 0 along +z.
  EXPECT_EQ(w->x, cx - 38400);
  EXPECT_EQ(w->heading, 0);
  int frames = 0;
  while (s.rec(id).movement_state == 10 && frames < 5000) {
    s.run(1);
    frames++;
    if (w->y > 0) {
      // 256000 is 1000 ft measured from the centre's z.
      EXPECT_GT(w->z, cz + 256000) << "lifts off past the 1000 ft mark";
    }
  }
  EXPECT_EQ(+s.rec(id).movement_state, 8) << "airborne at 250 ft: the next step";
  // 64000 units is 250 ft.
  EXPECT_GT(w->y, 63999);
}

TEST(AiMovement, AHelicopterRisesStraightUp) {
  AiScope s;
  SynthBytes script;
  synth_ai_take_off(script, SYNTH_AI_UNTIL_ARRIVAL);
  const int id = s.add(ai_object(SYNTH_CLASS_AI_HELICOPTER, 30000, 0, 30000, 0, script));
  s.start();
  s.rec(id).weapon_slot = AI_NO_SLOT;
  // Steps at seconds 0, 2 and 4 (time 1024), 20 units a tick.
  s.run_to_second(4);
  const WorldObject* w = s.world_object(id);
  // Time 1024 at 20 units a tick gives y = 20480, an 80 ft rise with x unchanged.
  EXPECT_EQ(w->y, 20 * 1024);
  EXPECT_EQ(w->x, 30000 * FT);
  // -153600 is 1280 x -120, the offset formula of the pitch test at speed 1280.
  EXPECT_EQ(+s.rec(id).pitch_offset, -153600 / (SYNTH_PERF_HELICOPTER.max * 256));
}

TEST(AiMovement, LandingEndsOnTheGroundAtSpeedZero) {
  AiScope s;
  SynthBytes script;
  synth_ai_land(script, SYNTH_AI_UNTIL_ARRIVAL, 30100, 30000);
  synth_ai_stop(script, SYNTH_AI_FOR_EVER);
  const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 300, 26000, 0, script));
  s.start();
  s.rec(id).weapon_slot = AI_NO_SLOT;
  s.rec(id).speed = 200 * 256;
  const WorldObject* w = s.world_object(id);
  // The expected ground level is the word at +40 of descriptor SYNTH_DESC_ZR44.
  const int32_t ground = exe_ds_word(uint32_t(SYNTH_DESC_ZR44) + 40);
  int frames = 0;
  // The loop runs while in state 11, bounded at 10000 frames of 16 ticks, and each frame must stay
  // at or above ground.
  while (s.rec(id).movement_state == 11 && frames < 10000) {
    s.run(1, 16);
    frames++;
    EXPECT_GE(w->y, ground);
  }
  EXPECT_EQ(+s.rec(id).movement_state, 0) << "arrived: the next step";
  EXPECT_EQ(w->y, ground);
  EXPECT_EQ(+s.rec(id).speed, 0);
  // x matches the touch-down point exactly, while z rolls on past it.
  EXPECT_EQ(w->x, 30100 * FT) << "lined up with the touch-down point";
  EXPECT_GT(w->z, 30000 * FT);
}

TEST(AiMovement, FormationEndsWhenTheLeaderDies) {
  AiScope s;
  SynthBytes lead, follow;
  synth_ai_fly_to(lead, SYNTH_AI_UNTIL_ARRIVAL, {30000, 3000, 70000});
  synth_ai_formation(follow, SYNTH_AI_FOR_EVER, 3, 200, 0, -200);
  const int leader = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 3000, 30000, 0, lead));
  // The wingman is placed at the leader's +200 ft x and -200 ft z, matching the formation's last
  // three arguments.
  const int wingman = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30200, 3000, 29800, 0, follow));
  s.start();
  s.rec(wingman).weapon_slot = AI_NO_SLOT;
  s.rec(leader).weapon_slot = AI_NO_SLOT;
  s.rec(leader).speed = 400 * 256;
  s.run(20);
  EXPECT_EQ(+s.rec(wingman).movement_state, 21);
  EXPECT_EQ(+s.rec(wingman).speed, +s.rec(leader).speed);
  // Clearing WOBJ_SHOWN is how this test removes the leader, the same flag a crash clears.
  s.world_object(leader)->flags &= uint16_t(~WOBJ_SHOWN);
  behave(wingman, 8);
  // Its tactics took over in the same step and moved it.
  EXPECT_EQ(+s.rec(wingman).script_position, AI_SCRIPT_ENDED);
  EXPECT_NE(+s.rec(wingman).movement_state, 21);
}

TEST(AiMovement, HelicopterPitchOffsetFromSpeed) {
  struct Case {
    uint16_t max;
    int32_t speed;
    int offset;
  };
  // speed x -120 / (max x 256), toward zero; a maximum of 0 has none.
  for (const Case c : {Case{200, 100 * 256, -60}, Case{200, 199 * 256, -119}, Case{200, 0, 0}, Case{0, 5000, 0},
                       Case{7, 3 * 256, -51}}) {
    AiScope s;
    const int id = s.add(ai_object(SYNTH_CLASS_AI_HELICOPTER, 30000, 500, 30000));
    s.start();
    ai_load(id);
    ai_cur.perf[AI_PERF_MAX] = c.max;
    ai_cur.rec.speed = c.speed;
    ai_trim_from_speed();
    EXPECT_EQ(+ai_cur.rec.pitch_offset, c.offset) << c.max << " " << c.speed;
  }
  // The stored pitch holds the offset; the path it climbs along does not.
  AiScope s;
  const int id = s.add(ai_object(SYNTH_CLASS_AI_HELICOPTER, 30000, 500, 30000));
  s.start();
  s.rec(id).weapon_slot = AI_NO_SLOT;
  s.rec(id).movement_state = 15;
  s.rec(id).speed = 80 * 256;
  // Rotation must be enabled for the step to write the pitch.
  s.world_object(id)->flags &= uint16_t(~WOBJ_NO_ROTATION);
  s.world_object(id)->pitch = 0;
  behave(id, 1);
  const int offset = s.rec(id).pitch_offset;
  // 80 x -120 / 200 = -48, so the stored pitch is norm(1 - 48) = norm(-47).
  EXPECT_EQ(offset, 80 * -120 / 200);
  EXPECT_EQ(s.world_object(id)->pitch, ai_angle_norm(1 + offset)) << "one unit up the path, then the offset";
}

TEST(AiMovement, SleepsByStateDistanceAndView) {
  struct Case {
    const char* name;
    int32_t distance_ft;  // to the destination
    bool view_target;
    bool every_tick_flag;
    int wake_after;  // seconds after the step
  };
  const Case cases[] = {
      {"a long leg", 40000, false, false, 4},
      {"near the destination", 5000, false, false, 2},
      {"the view target", 40000, true, false, 0},
      {"world flag 0x4000", 40000, false, true, 0},
  };
  for (const Case& c : cases) {
    AiScope s;
    SynthBytes script;
    synth_ai_fly_to(script, SYNTH_AI_UNTIL_ARRIVAL, {30000, 3000, 30000 + c.distance_ft});
    const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 3000, 30000, 0, script));
    s.start();
    s.rec(id).weapon_slot = AI_NO_SLOT;
    if (c.every_tick_flag) s.world_object(id)->flags |= AI_WOBJ_EVERY_TICK;
    ai_inputs.view_target = uint16_t(c.view_target ? id : 0);
    // One frame past second 7, and then the measured step, so the wake second counts from 7.
    s.run_to_second(7);
    s.run(1);
    behave(id, 8);
    EXPECT_EQ(+s.rec(id).wake, 7 + c.wake_after) << c.name;
  }
  // A standing object sleeps until its step ends.
  AiScope s;
  SynthBytes script;
  // A vehicle told to stop until second 45 wakes at 45, whatever its distance.
  synth_ai_stop(script, 45);
  const int id = s.add(ai_object(SYNTH_CLASS_VEHICLE, 30000, 0, 30000, 0, script));
  s.start();
  s.rec(id).weapon_slot = AI_NO_SLOT;
  s.run_to_second(3);
  s.run(1);
  EXPECT_EQ(+s.rec(id).wake, 45);
}

// The AI's records and schedule: the set-up of a flight, the wake list's
// order (equal seconds, the bulk set-up, the merge), deactivation, events,
// objects woken by being drawn, formation leaders run first (and two
// followers of each other in a bounded tick), the player's crash, the trace.
#include "sim/ai.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/ai_engage.h"
#include "sim/ai_internal.h"
#include "tests/sim/ai_fixture.h"

namespace {

// A vehicle that stands for `seconds`, then takes to its tactics.
AiObject standing(int32_t x, uint16_t seconds) {
  AiObject o = ai_object(SYNTH_CLASS_VEHICLE, x, 0, 30000);
  synth_ai_stop(o.script, seconds);
  return o;
}

// No weapon: the engagement never speaks up.
void disarm(AiScope& s, std::initializer_list<int> ids) {
  for (int id : ids) s.rec(id).weapon_slot = AI_NO_SLOT;
}

}  // namespace

TEST(AiSchedule, WakeListOrder) {
  AiScope s;
  for (int k = 0; k < 3; k++) s.add(standing(10000 + 100 * k, 4));
  s.start();
  disarm(s, {3, 4, 5});
  // Pushed at the front while the flight starts, then sorted afresh: equal
  // seconds in id order.
  EXPECT_EQ(wake_order(), (std::vector<int>{3, 4, 5}));
  for (int id : {3, 4, 5}) EXPECT_EQ(+s.rec(id).wake, 0);

  // All three run at second 0 and sleep until 4: of equal seconds the one
  // that ran last goes first.
  s.run(1);
  EXPECT_EQ(wake_order(), (std::vector<int>{5, 4, 3}));
  for (int id : {3, 4, 5}) EXPECT_EQ(+s.rec(id).wake, 4);

  // An event puts an object back by its new second, before the others of
  // that second; one that runs goes before those waiting for the same second.
  ai_event(3, AI_EVENT_TIMER, 2);
  EXPECT_EQ(wake_order(), (std::vector<int>{3, 5, 4}));
  s.run_to_second(2);
  s.run(1);
  EXPECT_EQ(+s.rec(3).wake, 4) << "stands until its resume second";
  EXPECT_EQ(wake_order(), (std::vector<int>{3, 5, 4}));
}

TEST(AiSchedule, HiddenObjectsLeaveTheScheduleAndDropTheirTracking) {
  AiScope s;
  AiObject gun = ai_object(SYNTH_CLASS_AA_GUN, 30000, 0, 30000);
  const int a = s.add(gun);
  gun.x += 500;
  const int b = s.add(gun);
  s.start();
  for (int id : {a, b}) {
    s.rec(id).target = 1;
    s.rec(id).engagement_state = 2;
  }
  wpn_threat.tracking[3] = 2;  // the flak's band
  s.rec(b).engagement_second = 100;  // b waits

  // Hidden before its tick: deactivated when it comes up, its tracking of
  // the player dropped.
  s.world_object(a)->flags &= uint16_t(~WOBJ_SHOWN);
  g_ai_calls.changed.clear();
  s.run(1);
  EXPECT_EQ(wake_order(), std::vector<int>{b});
  EXPECT_EQ(+s.rec(a).target, 0);
  EXPECT_EQ(wpn_threat.tracking[3], 1);
  EXPECT_NE(std::find(g_ai_calls.changed.begin(), g_ai_calls.changed.end(), a), g_ai_calls.changed.end());
  EXPECT_NE(ai_record_get(a), nullptr) << "the record stays";

  // A hidden object that receives an event is deactivated at once, and
  // leaves the list at its next turn; events to ids out of range do nothing.
  s.world_object(b)->flags &= uint16_t(~WOBJ_SHOWN);
  s.rec(b).target = 1;
  s.rec(b).engagement_state = 3;
  ai_event(b, AI_EVENT_HIT, 0);
  EXPECT_EQ(+s.rec(b).target, 0);
  EXPECT_EQ(wpn_threat.tracking[3], 0);
  s.run_to_second(100);
  EXPECT_TRUE(wake_order().empty());
  const std::string before = g_ai_calls.log;
  for (int id : {0, b + 1, 0xFFFF}) ai_event(id, AI_EVENT_TIMER, 0);
  EXPECT_EQ(g_ai_calls.log, before);
}

TEST(AiSchedule, ADestroyedObjectTakesNoFurtherPart) {
  // Destroyed at second 5: a wreck made where it stands or drives (as the
  // weapons' wreck does), or shot down in the air (the falling event).
  enum How { WRECKED, FALLS };
  struct Case {
    const char* name;
    AiObject object;
    How how;
  };
  SynthBytes drive, fly;
  synth_ai_fly_to(drive, SYNTH_AI_UNTIL_ARRIVAL, {20000, 0, 60000});
  synth_ai_fly_to(fly, SYNTH_AI_UNTIL_ARRIVAL, {20000, 3000, 60000});
  synth_ai_message(fly, "ON STATION");
  const Case cases[] = {
      {"a SAM site tracking the player", ai_object(SYNTH_CLASS_SAM_SITE, 20000, 0, 26000, 1440), WRECKED},
      {"a vehicle on its way", ai_object(SYNTH_CLASS_VEHICLE, 20000, 0, 30000, 0, drive), WRECKED},
      {"an aircraft shot down", ai_object(SYNTH_CLASS_FIGHTER, 20000, 3000, 22000, 0, fly), FALLS},
  };
  for (const Case& c : cases) {
    AiScope s;
    const int id = s.add(c.object);
    const int leader_of = s.add(ai_object(SYNTH_CLASS_VEHICLE, 21000, 0, 30000));
    s.start();
    // Its wingman keeps station on it.
    ai_load(leader_of);
    ai_cur.rec.movement_state = 21;
    ai_set_param16(ai_cur.rec, 0, uint16_t(id));
    ai_store();
    s.run_to_second(5);
    // Tracking the player, as the site's engagement leaves it.
    AiRecord& r = s.rec(id);
    r.target = 1;
    r.engagement_state = 2;
    r.weapon_slot = 0;
    r.rounds = 4;
    const uint16_t def = ai_class_weapon(r.cls, 0);
    const int band = exe_ds_byte(uint32_t(def) + 6) & 3;
    wpn_threat.tracking[band] = 1;
    const WorldObject* w = s.world_object(id);
    const int32_t at[3] = {w->x, w->y, w->z};
    if (c.how == FALLS)
      ai_event(id, AI_EVENT_DESTROYED, 0);
    else
      ai_object_destroyed(id);
    EXPECT_EQ(wpn_threat.tracking[band], 0) << c.name << ": its tracking undone at once";
    EXPECT_TRUE(ai_destroyed(id)) << c.name;
    g_ai_calls.log.clear();
    g_ai_calls.launches = 0;

    // Events that reach it later change nothing; nor does being drawn.
    for (int e : {AI_EVENT_TIMER, AI_EVENT_ARRIVED, AI_EVENT_ABORT, AI_EVENT_HIT, AI_EVENT_GO_HOME})
      ai_event(id, e, 0);
    ai_wake_now(id);
    ai_object_destroyed(id);
    if (c.how == WRECKED) {
      EXPECT_EQ(ai_record_get(id), nullptr) << c.name << ": no longer in the AI";
      const std::vector<int> order = wake_order();
      EXPECT_EQ(std::find(order.begin(), order.end(), id), order.end()) << c.name;
    }
    s.run_to_second(90);
    EXPECT_EQ(g_ai_calls.launches, 0) << c.name << g_ai_calls.log;
    EXPECT_EQ(g_ai_calls.log.find("message"), std::string::npos) << c.name << ": no script step";
    EXPECT_EQ(wpn_threat.tracking[band], 0) << c.name;
    if (c.how == WRECKED) {
      // The wreck lies where it was, shown.
      EXPECT_EQ(w->x, at[0]) << c.name;
      EXPECT_EQ(w->y, at[1]) << c.name;
      EXPECT_EQ(w->z, at[2]) << c.name;
      EXPECT_TRUE(w->flags & WOBJ_SHOWN) << c.name;
    } else {
      // It fell to the ground and went, its target dropped.
      const AiRecord& f = s.rec(id);
      EXPECT_EQ(+f.movement_state, 7) << c.name;
      EXPECT_EQ(+f.target, 0) << c.name;
      EXPECT_FALSE(w->flags & WOBJ_SHOWN) << c.name;
      EXPECT_NE(g_ai_calls.log.find("explosion at"), std::string::npos) << c.name;
    }
    // The wingman of a destroyed leader leaves its formation.
    EXPECT_NE(+s.rec(leader_of).movement_state, 21) << c.name;
  }

  // A destroyed object is no target: the site that tracked it gives up.
  AiScope s;
  const int site = s.add(ai_object(SYNTH_CLASS_SAM_SITE, 20000, 0, 26000, 1440));
  const int transport = s.add(ai_object(SYNTH_CLASS_TRANSPORT, 20000, 300, 21000));
  s.mission.add_friend(uint16_t(transport));
  s.start();
  ai_object_destroyed(transport);
  AiRecord& r = s.rec(site);
  r.target = uint16_t(transport);
  r.engagement_state = AI_ENGAGE_TRACKING;
  s.run_to_second(60);
  EXPECT_NE(+s.rec(site).target, transport);
  EXPECT_EQ(g_ai_calls.log.find(ai_fmt("target %d\n", transport)), std::string::npos) << g_ai_calls.log;
}

TEST(AiSchedule, AnObjectDrawnAfterALongSleepRunsAtOnceWithoutAJump) {
  AiScope s;
  AiObject car = ai_object(SYNTH_CLASS_VEHICLE, 30000, 0, 30000);
  synth_ai_fly_to(car.script, SYNTH_AI_UNTIL_ARRIVAL, {30000, 0, 60000});
  const int driving = s.add(car);
  const int parked = s.add(standing(40000, 200));
  s.start();
  disarm(s, {driving, parked});
  ai_event(driving, AI_EVENT_TIMER, 100);
  s.run(1);
  ASSERT_EQ(wake_order(), (std::vector<int>{driving, parked})) << "both far off";

  s.run_to_second(50);
  s.rec(driving).speed = 40 * 256;
  const int32_t z = s.world_object(driving)->z;
  WorldObject outside{};
  ai_on_node_drawn(&outside, 0);  // not in the pool
  EXPECT_EQ(wake_order().front(), driving);
  ai_on_node_drawn(s.world_object(parked), 0);
  EXPECT_EQ(wake_order().front(), parked);
  ai_on_node_drawn(s.world_object(driving), 0);
  EXPECT_EQ(wake_order().front(), driving);
  EXPECT_EQ(+s.rec(driving).wake, 0);
  EXPECT_EQ(+s.rec(driving).last_run, uint16_t(ai_inputs.time));
  s.run(1);
  // One frame of 8 ticks at 40 ft/s (a foot and a quarter), not 50 s' worth.
  EXPECT_LT(std::abs(s.world_object(driving)->z - z), 2 * FT);
  EXPECT_GT(std::abs(s.world_object(driving)->z - z), FT);
}

TEST(AiSchedule, FormationLeadersRunFirstOncePerTick) {
  struct Case {
    const char* name;
    bool both_follow;  // two followers naming each other
  };
  for (const Case c : {Case{"leader and follower", false}, Case{"two followers of each other", true}}) {
    AiScope s;
    AiObject follower = ai_object(SYNTH_CLASS_AI_HELICOPTER, 20000, 1000, 30000);
    synth_ai_formation(follower.script, SYNTH_AI_FOR_EVER, 4, 100, 0, -100);
    const int f = s.add(follower);
    AiObject leader = follower;
    leader.x += 300;
    leader.script.clear();
    if (c.both_follow)
      synth_ai_formation(leader.script, SYNTH_AI_FOR_EVER, 3, -100, 0, 100);
    else
      synth_ai_fly_to(leader.script, SYNTH_AI_UNTIL_ARRIVAL, {20300, 1000, 90000});
    const int l = s.add(leader);
    s.start();
    ASSERT_EQ(wake_order(), (std::vector<int>{f, l})) << c.name;
    g_ai_calls.changed.clear();
    s.run(1);
    std::vector<int> ran;
    for (int id : g_ai_calls.changed)
      if (id == f || id == l) ran.push_back(id);
    if (c.both_follow) {
      // Each ran once; the tick ended. Neither leads (state 21 has no
      // formation bit): both left their formation for their tactics.
      EXPECT_EQ(std::count(ran.begin(), ran.end(), f), 1) << c.name;
      EXPECT_EQ(std::count(ran.begin(), ran.end(), l), 1) << c.name;
      EXPECT_NE(+s.rec(f).movement_state, 21);
    } else {
      EXPECT_EQ(ran, (std::vector<int>{l, f})) << c.name;
      EXPECT_EQ(+s.rec(f).movement_state, 21);
      // The follower took the leader's place after the leader moved.
      EXPECT_EQ(s.world_object(f)->x, s.world_object(l)->x + 100 * FT);
      EXPECT_EQ(s.world_object(f)->z, s.world_object(l)->z - 100 * FT);
    }
  }
}

TEST(AiSetUp, RecordsFlagsScriptsAndLists) {
  AiScope s;
  s.mission.add_airfield(5000 * FT, 9000 * FT);
  AiObject site = ai_object(SYNTH_CLASS_SAM_SITE, 25000, 0, 25000);
  site.type = MISSION_TYPE_SCATTERED;  // a short record
  site.random1 = 3;
  site.random2 = 2;
  const int scattered = s.add(site);
  AiObject jet;
  jet.cls = SYNTH_CLASS_INTERCEPTOR;
  jet.global = 1;
  jet.flags = AI_FLAG_ABORT_ENDS | AI_FLAG_HIT_ENDS;
  synth_ai_vanish(jet.script);
  const int dormant = s.add(jet);
    const int building = s.add(ai_object(SYNTH_CLASS_HANGAR, 26000, 0, 0));
  s.world_object(building)->flags |= WOBJ_LISTED;  // the renderer's bit stays
  s.start();

  // The player's record: armed, no script, its world object simulated.
  const AiRecord* p = ai_record_get(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(+p->cls, 0x1D06);
  EXPECT_EQ(+p->flags, AI_FLAG_ARMED);
  EXPECT_EQ(+p->script_position, AI_SCRIPT_ENDED);
  EXPECT_TRUE(s.world_object(1)->flags & AI_WOBJ_SIMULATED);
  EXPECT_EQ(ai_record_get(2), nullptr);

  // A scattered site keeps a short record: its engagement second from its
  // second random byte; tactics at once (state 1, never resumes).
  const AiRecord& r = s.rec(scattered);
  EXPECT_EQ(+r.flags & (AI_FLAG_SHORT | AI_FLAG_ARMED), AI_FLAG_SHORT | AI_FLAG_ARMED);
  EXPECT_EQ(+r.engagement_second, 2);
  EXPECT_EQ(+r.hit_points, 4);
  EXPECT_EQ(+r.rounds, 6);
  EXPECT_EQ(+r.movement_state, 1);
  EXPECT_EQ(+r.resume, AI_RESUME_NEVER);
  EXPECT_EQ(+r.wake, 0) << "the first event puts it at second 0";

  // The interceptor's one step hid it; its flags from the mission after it.
  EXPECT_FALSE(s.world_object(dormant)->flags & WOBJ_SHOWN);
  EXPECT_TRUE(s.world_object(dormant)->flags & AI_WOBJ_SIMULATED);
  EXPECT_EQ(+s.rec(dormant).flags & (AI_FLAG_ABORT_ENDS | AI_FLAG_HIT_ENDS), AI_FLAG_ABORT_ENDS | AI_FLAG_HIT_ENDS);
  // Without brains: no record, simulated, no rotation at heading 0, the
  // renderer's bit kept.
  EXPECT_EQ(ai_record_get(building), nullptr);
  EXPECT_EQ(s.world_object(building)->flags & (AI_WOBJ_SIMULATED | WOBJ_NO_ROTATION | WOBJ_SHOWN | WOBJ_LISTED),
            AI_WOBJ_SIMULATED | WOBJ_NO_ROTATION | WOBJ_SHOWN | WOBJ_LISTED);

  // The interceptor list: global objects from the last, then 2 and 1.
  std::vector<int> list;
  for (int k = 0; k < ai_interceptor_count(); k++) list.push_back(ai_interceptor_at(k));
  EXPECT_EQ(list, (std::vector<int>{dormant, 2, 1}));

  // The built-in script of airfield 0, and the empty one of slot 1.
  int length = 0;
  const uint8_t* home = ai_script_bytes(1, &length);
  ASSERT_EQ(length, 30);
  SynthBytes expected;
  synth_ai_fly_to(expected, SYNTH_AI_UNTIL_ARRIVAL, {5000, 1000, 9000 - 10000});
  synth_ai_land(expected, SYNTH_AI_UNTIL_ARRIVAL, 5000, 9000 - 1000);
  synth_ai_stop(expected, 30);
  synth_ai_vanish(expected);
  synth_ai_end(expected);
  EXPECT_EQ(SynthBytes(home, home + length), expected);
  const uint8_t* none = ai_script_bytes(2, &length);
  EXPECT_EQ(none[3] | none[4] | none[5], 0);
  EXPECT_EQ(ai_script_bytes(9, &length), nullptr);
}

TEST(AiSetUp, RecordLayoutAndAddresses) {
  // The renderer's object-state hook reads words of the record by offset.
  AiRecord r{};
  r.movement_state = 0x12;
  r.engagement_state = 0x34;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 0x3412);
  // Records of 67 bytes from 16 in the 1990 game's memory.
  EXPECT_EQ(ai_object_record_address(0), 16);
  EXPECT_EQ(ai_object_record_address(1), 83);
  EXPECT_EQ(ai_object_record_address(3), 217);
  EXPECT_EQ(ai_object_record_address(1000), uint16_t(67016));
}

TEST(AiSetUp, TargetOfAnActiveRecordOnly) {
  AiScope s;
  const int id = s.add(standing(10000, 4));
  s.start();
  s.rec(id).target = 1;
  EXPECT_EQ(ai_target_of(id), 1);
  s.rec(id).target = 0;
  EXPECT_EQ(ai_target_of(id), 0);
  // Object 2, the special object, has no active record.
  ASSERT_EQ(ai_record_get(2), nullptr);
  for (int none : {-1, 0, 2, id + 1, 0xFFFF}) EXPECT_EQ(ai_target_of(none), -1) << none;
}

TEST(AiSchedule, ALongSleepWakesAtTheLastSecondNotEveryTick) {
  AiScope s;
    const int id = s.add(ai_object(SYNTH_CLASS_SAM_SITE, 60000, 0, 60000));
  s.start();
  disarm(s, {id});
  ai_event(id, AI_EVENT_TIMER, 3);
  s.run_to_second(4);
  // Tracking with nothing to track sleeps 0xFFFF seconds: summed wide and
  // capped (in 16 bits it would wrap to the second before this one).
  EXPECT_EQ(+s.rec(id).movement_state, 1);
  EXPECT_EQ(+s.rec(id).wake, AI_LAST_SECOND);
  g_ai_calls.changed.clear();
  s.run(300);
  EXPECT_TRUE(g_ai_calls.changed.empty());
}

TEST(AiPlayer, CrashHandsTheAircraftToTheFallingBehaviour) {
  struct Case {
    int timed;
    int32_t speed;
    int heading;  // after the hand-over
    int32_t first_trail;
  };
  for (const Case c : {Case{1, 300 * 256, 100, 5000}, Case{0, -300 * 256, 1540, 0x7FF000}}) {
    AiScope s;
    s.start();
    WorldObject* p = s.world_object(1);
    p->flags &= uint16_t(~WOBJ_NO_ROTATION);  // as the flight has it
    p->heading = 100;
    p->pitch = 20;
    p->y = 2000 * FT;
    ai_inputs.time = 5000;
    ai_inputs.second = 5000 >> 8;
    ai_player_crash(c.timed, c.speed);
    const AiRecord& r = s.rec(1);
    EXPECT_EQ(+r.movement_state, 7);
    EXPECT_EQ(+r.speed, 300 * 256);
    EXPECT_EQ(p->heading, c.heading);
    EXPECT_EQ(ai_param32(r, 0), c.first_trail);
    EXPECT_EQ(ai_param16(r, 4), 100);
    EXPECT_EQ(ai_param16(r, 6), 20);
    // The frame's speed no longer reaches it.
    ai_player_speed(50);
    EXPECT_EQ(+s.rec(1).speed, 300 * 256);

    // Steps of one frame each until it meets the ground.
    ai_inputs.step = 8;
    int frames = 0;
    for (; frames < 2000 && (p->flags & WOBJ_SHOWN); frames++) {
      ai_inputs.time += 8;
      ai_inputs.second = uint16_t(ai_inputs.time >> 8);
      ai_player_step();
    }
    EXPECT_FALSE(+p->flags & WOBJ_SHOWN) << "hit the ground";
    EXPECT_LT(frames, 2000);
    EXPECT_NE(g_ai_calls.log.find("explosion at"), std::string::npos);
    EXPECT_EQ(g_ai_calls.log.find("smoke 1") != std::string::npos, c.timed == 1) << g_ai_calls.log;
  }
}

TEST(AiTrace, ALineForEveryActiveObject) {
  AiScope s;
  AiObject car = standing(30000, 10);
  car.heading = 720;
  const int id = s.add(car);
  s.start();
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ai_trace(out, 7);
  std::fclose(out);
  const std::string lines(text, size);
  std::free(text);
  const std::string player = ai_fmt(
      "ai: f 7 obj 1 cls 1d06 kind 0 st 00 eng 0 flags %04x pos 20000,200,20000 yaw 0 spd 0 tgt 0 wake 0\n",
      s.world_object(1)->flags);
  const std::string car_line =
      ai_fmt("ai: f 7 obj %d cls %04x kind 2 st 00 eng 0 flags %04x pos 30000,0,30000 yaw 720 spd 0 tgt 0 wake 0\n", id,
             SYNTH_CLASS_VEHICLE, s.world_object(id)->flags);
  EXPECT_EQ(lines, player + car_line);
}

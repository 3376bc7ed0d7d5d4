// The air defence: the alert switched on by threat warnings and kills and
// off again, the battle box and the interceptors turned away when the
// player leaves it, the dispatch's interval and limit, launches from the
// airfield nearest to the alert (never the player's own record nor anything
// else of the player's side), and the interceptor types.
#include "sim/ai_airdef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sim/ai_internal.h"
#include "tests/sim/ai_fixture.h"

namespace {

void set_box(int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
  const int32_t b[4] = {x0, x1, z0, z1};
  for (int k = 0; k < 4; k++) mission_state.target_area[k] = b[k] * FT;
}

void at_second(int second) {
  ai_inputs.second = uint16_t(second);
  ai_inputs.time = second * 256;
}

// An interceptor closing on the player (state 4 on id 1), airborne.
int closing_interceptor(AiScope& s, int32_t x) {
  AiObject o = ai_object(SYNTH_CLASS_INTERCEPTOR, x, 5000, 30000);
  o.global = 1;
  return s.add(o);
}

// An interceptor at (50000, 5000, 50000) ft, dormant (hidden by its one
// step) when said, in a battle box of 80000 ft each way with an airfield at
// (10000, 10000) ft.
int interceptor_by_a_field(AiScope& s, bool dormant) {
  set_box(0, 80000, 0, 80000);
  s.mission.add_airfield(10000 * FT, 10000 * FT);
  AiObject o = ai_object(SYNTH_CLASS_INTERCEPTOR, 50000, 5000, 50000);
  o.global = 1;
  if (dormant) synth_ai_vanish(o.script);
  return s.add(o);
}

void close_on_player(AiScope& s, int id) {
  AiRecord& r = s.rec(id);
  r.movement_state = 4;
  r.params[0] = 1;
  r.params[1] = 0;
}

}  // namespace

TEST(AiAirDefence, AlertFromThreatWarningsAndBackOff) {
  AiScope s;
  set_box(10000, 50000, 10000, 50000);
  const int a = closing_interceptor(s, 30000);
  s.start();
  close_on_player(s, a);
  WorldObject* p = s.world_object(1);
  p->x = 60000 * FT;  // outside the box in x
  p->z = 20000 * FT;
  p->y = 800 * FT;
  EXPECT_EQ(+ai_alert.level, SYNTH_AI_ALERT_LEVEL[0]);

  // A tracking count shows: the alert switches on at the next tick (every
  // 2 s), its point the player's, clamped into the box; the level rises.
  wpn_threat.tracking[2] = 1;
  at_second(0);
  ai_air_defence_tick();
  EXPECT_EQ(+ai_alert.on, 1);
  EXPECT_EQ(+ai_alert.dispatch_armed, 1);
  EXPECT_EQ(ai_alert.point[0], 50000 * FT);
  EXPECT_EQ(ai_alert.point[1], 800 * FT);
  EXPECT_EQ(ai_alert.point[2], 20000 * FT);
  EXPECT_EQ(+ai_alert.level, SYNTH_AI_ALERT_LEVEL[0] + 1);
  at_second(1);
  ai_air_defence_tick();
  EXPECT_EQ(+ai_alert.level, SYNTH_AI_ALERT_LEVEL[0] + 1) << "not before its second";
  EXPECT_FALSE(ai_player_in_box());

  // A launch warning alone keeps it on; none at all switches it off, and the
  // interceptors closing on the player turn to the alert point, unclamped.
  wpn_threat.tracking[2] = 0;
  wpn_threat.launch[3] = 1;
  at_second(2);
  ai_air_defence_tick();
  EXPECT_EQ(+ai_alert.on, 1);
  p->x = 70000 * FT;
  wpn_threat.launch[3] = 0;
  at_second(4);
  ai_air_defence_tick();
  EXPECT_EQ(+ai_alert.on, 0);
  EXPECT_EQ(+ai_alert.dispatch_armed, 1) << "stays armed";
  const AiRecord r = *ai_record_get(a);
  EXPECT_EQ(+r.movement_state, 2);
  EXPECT_EQ(+r.resume, AI_RESUME_ON_ARRIVAL);
  EXPECT_EQ(ai_param16(r, 0), uint16_t((50000 * FT) >> 16)) << "the alert point of second 2";
}

TEST(AiAirDefence, LeavingTheBoxTurnsTheInterceptorsToItsEdge) {
  AiScope s;
  set_box(10000, 50000, 10000, 50000);
  const int a = closing_interceptor(s, 30000);
  AiObject fighter;
  fighter.cls = SYNTH_CLASS_FIGHTER;  // bit 1 clear: not an interceptor
  fighter.x = 31000;
  fighter.y = 5000;
  fighter.z = 30000;
  fighter.global = 1;
  const int f = s.add(fighter);
  s.start();
  close_on_player(s, a);
  close_on_player(s, f);
  WorldObject* p = s.world_object(1);
  p->x = 40000 * FT;
  p->z = 40000 * FT;
  wpn_threat.tracking[0] = 1;
  at_second(0);
  ai_air_defence_tick();
  EXPECT_TRUE(ai_player_in_box());
  // Out of the box at z 60000: the interceptors only, to the clamped point.
  p->z = 60000 * FT;
  at_second(2);
  ai_air_defence_tick();
  EXPECT_FALSE(ai_player_in_box());
  EXPECT_EQ(+ai_record_get(a)->movement_state, 2);
  EXPECT_EQ(ai_param16(*ai_record_get(a), 3), uint16_t((40000 * FT) >> 16)) << "the point of the tick before";
  EXPECT_EQ(ai_alert.point[2], 50000 * FT) << "then the point follows, clamped";
  EXPECT_EQ(+ai_record_get(f)->movement_state, 4);
}

TEST(AiAirDefence, KillsRaiseTheLevelAndMaySwitchTheAlertOn) {
  struct Case {
    const char* name;
    uint8_t level;
    bool on;
    const char* picks;
    uint32_t draws;
    uint8_t level_after;
    bool on_after;
  };
  const Case cases[] = {
      // +20 a kill; the alert comes with a draw below the tier's chance (40).
      {"a kill that stays quiet", 40, false, "40", 1, 60, false},
      {"a kill that raises the alert", 40, false, "39", 1, 60, true},
      {"the level tops out", 236, false, "255", 1, 255, false},
      {"with the alert on: no draw", 100, true, "", 0, 120, true},
  };
  for (const Case& c : cases) {
    AiScope s;
    set_box(10000, 50000, 10000, 50000);
    s.start();
    ai_alert.level = c.level;
    ai_alert.on = c.on;
    rng_set_picks(c.picks);
    const uint32_t before = rng_calls();
    const int32_t at[3] = {5000 * FT, 100 * FT, 30000 * FT};
    ai_alert_on_kill(at);
    EXPECT_EQ(rng_calls() - before, c.draws) << c.name;
    EXPECT_EQ(+ai_alert.level, c.level_after) << c.name;
    EXPECT_EQ(ai_alert.on != 0, c.on_after) << c.name;
    if (c.on_after && !c.on) {
      EXPECT_EQ(ai_alert.point[0], 10000 * FT) << "clamped into the box";
      EXPECT_EQ(ai_alert.point[2], 30000 * FT);
    }
  }
}

TEST(AiAirDefence, DispatchLaunchesFromTheNearestAirfieldUpToTheLimit) {
  AiScope s;
  set_box(0, 80000, 0, 80000);
  s.mission.add_airfield(10000 * FT, 10000 * FT);
  s.mission.add_airfield(60000 * FT, 60000 * FT);
  // Two dormant interceptors (hidden by their one step), the player last.
  AiObject dormant;
  dormant.cls = SYNTH_CLASS_INTERCEPTOR;
  dormant.global = 1;
  synth_ai_vanish(dormant.script);
  const int d1 = s.add(dormant);
  const int d2 = s.add(dormant);
  s.start();
  WorldObject* p = s.world_object(1);
  p->x = 58000 * FT;
  p->z = 62000 * FT;

  // Not armed: the timer runs, nothing goes.
  at_second(0);
  ai_interceptor_dispatch();
  EXPECT_EQ(+ai_alert.next_dispatch_second, SYNTH_AI_DISPATCH_EVERY[0]);
  ai_alert.on = 1;
  ai_alert.dispatch_armed = 1;
  ai_alert.player_in_box = 1;
  at_second(SYNTH_AI_DISPATCH_EVERY[0] - 1);
  ai_interceptor_dispatch();
  EXPECT_FALSE(s.world_object(d2)->flags & WOBJ_SHOWN) << "before its second";

  // At its second: the first of the list (the last id) from the airfield
  // nearest the player, a type drawn (below 60: the interceptor).
  rng_set_picks("59,3");
  at_second(SYNTH_AI_DISPATCH_EVERY[0]);
  ai_interceptor_dispatch();
  const WorldObject* w = s.world_object(d2);
  EXPECT_EQ(w->flags & 0x0803, 0x0801);
  EXPECT_EQ(w->x, 60000 * FT + 38400);
  EXPECT_EQ(w->z, 60000 * FT);
  EXPECT_EQ(w->y, exe_ds_word(uint32_t(SYNTH_DESC_ZR44) + 40));
  EXPECT_EQ(w->heading, 720);
  EXPECT_EQ(w->desc, SYNTH_DESC_ZR44);
  EXPECT_EQ(s.mission.object(d2).cls, SYNTH_CLASS_INTERCEPTOR);
  EXPECT_NE(g_ai_calls.log.find("renew " + std::to_string(d2) + "\n"), std::string::npos) << "whole to the weapons";
  const AiRecord r = *ai_record_get(d2);
  EXPECT_EQ(+r.cls, SYNTH_CLASS_INTERCEPTOR);
  EXPECT_EQ(+r.engagement_second, 3);
  EXPECT_EQ(+r.movement_state, 10) << "no script: it takes off";
  const std::vector<int> order = wake_order();
  EXPECT_NE(std::find(order.begin(), order.end(), d2), order.end()) << "back in the schedule";

  // Once it closes on the player the limit (1 at tier 0, 1991) is reached.
  close_on_player(s, d2);
  at_second(2 * SYNTH_AI_DISPATCH_EVERY[0]);
  ai_interceptor_dispatch();
  EXPECT_FALSE(s.world_object(d1)->flags & WOBJ_SHOWN);
  // Below the limit again: the first of the list goes again, the enemy's
  // fighter on a draw of 60.
  s.rec(d2).movement_state = 6;
  s.world_object(d2)->flags &= uint16_t(~WOBJ_SHOWN);
  rng_set_picks("60,0");
  at_second(3 * SYNTH_AI_DISPATCH_EVERY[0]);
  ai_interceptor_dispatch();
  EXPECT_TRUE(s.world_object(d2)->flags & WOBJ_SHOWN);
  EXPECT_EQ(s.mission.object(d2).cls, SYNTH_CLASS_ENEMY_FIGHTER);
  // Only the player's own record is left to launch (hidden, simulated, an
  // interceptor's class): it never is.
  s.world_object(d1)->flags |= WOBJ_SHOWN;
  s.rec(1).cls = SYNTH_CLASS_INTERCEPTOR;
  p->flags &= uint16_t(~WOBJ_SHOWN);
  const uint32_t before = rng_calls();
  at_second(4 * SYNTH_AI_DISPATCH_EVERY[0]);
  ai_interceptor_dispatch();
  EXPECT_FALSE(p->flags & WOBJ_SHOWN);
  EXPECT_EQ(rng_calls(), before) << "no type drawn";
}

TEST(AiAirDefence, AnAirborneInterceptorIsSentInsteadWhenNearer) {
  struct Case {
    const char* name;
    bool alert_on, in_box;
    int state;  // of the patrolling interceptor afterwards
  };
  const Case cases[] = {
      {"alert on, player in the box: straight at the player", true, true, 4},
      {"alert off: to the alert point", false, true, 2},
      {"player outside: to the alert point", true, false, 2},
  };
  for (const Case& c : cases) {
    AiScope s;
    const int id = interceptor_by_a_field(s, false);
    s.start();
    s.rec(id).movement_state = 6;
    s.rec(id).engagement_second = 999;
    WorldObject* p = s.world_object(1);
    p->x = 52000 * FT;
    p->z = 52000 * FT;
    ai_alert.on = c.alert_on;
    ai_alert.dispatch_armed = 1;
    ai_alert.player_in_box = c.in_box;
    ai_alert.point[0] = 40000 * FT;
    ai_alert.point[2] = 45000 * FT;
    const uint32_t before = rng_calls();
    at_second(0);
    ai_interceptor_dispatch();
    const AiRecord r = *ai_record_get(id);
    EXPECT_EQ(+r.movement_state, c.state) << c.name;
    EXPECT_EQ(+r.resume, AI_RESUME_ON_ARRIVAL) << c.name;
    EXPECT_EQ(+r.wake, 0) << c.name;
    EXPECT_EQ(rng_calls(), before) << c.name << ": nothing launched";
    if (c.state == 4) {
      EXPECT_EQ(ai_param16(r, 0), 1) << c.name;
      EXPECT_EQ(ai_param16(r, 2) | ai_param16(r, 4) | ai_param16(r, 6), 0) << c.name;
    } else {
      EXPECT_EQ(ai_param16(r, 0), uint16_t((40000 * FT) >> 16)) << c.name;
      EXPECT_EQ(+r.params[2], uint8_t(353280 >> 12)) << c.name << ": at 1380 ft";
    }
  }
}

// An aircraft on the player's side, the only one of the mission that could
// go: on patrol it is not sent at the player, dormant it is not launched;
// the same aircraft of no side goes.
TEST(AiAirDefence, TheDispatchSendsNoneOfThePlayersSide) {
  struct Case {
    const char* name;
    bool dormant, friendly;
  };
  const Case cases[] = {
      {"on patrol, of no side: sent", false, false},
      {"on patrol, the player's friend: stays", false, true},
      {"dormant, of no side: launched", true, false},
      {"dormant, the player's friend: stays", true, true},
  };
  for (const Case& c : cases) {
    AiScope s;
    const int id = interceptor_by_a_field(s, c.dormant);
    if (c.friendly) {
      s.mission.object(id).is_friend = 1;
      s.mission.add_friend(uint16_t(id));
    }
    s.start();
    if (!c.dormant) s.rec(id).movement_state = 6;
    WorldObject* p = s.world_object(1);
    p->x = 52000 * FT;
    p->z = 52000 * FT;
    ai_alert.on = 1;
    ai_alert.dispatch_armed = 1;
    ai_alert.player_in_box = 1;
    rng_set_picks("0,0");
    at_second(0);
    ai_interceptor_dispatch();
    const bool went = c.dormant ? (s.world_object(id)->flags & WOBJ_SHOWN) != 0 : s.rec(id).movement_state == 4;
    EXPECT_EQ(went, !c.friendly) << c.name;
  }
}

TEST(AiAirDefence, NearestAirfieldAndTypes) {
  AiScope s;
  s.mission.add_airfield(10000 * FT, 10000 * FT);
  s.mission.add_airfield(20000 * FT, 10000 * FT);
  s.mission.add_airfield(20000 * FT, 10000 * FT);  // the same place again
  s.start();
  WorldObject* p = s.world_object(1);
  struct Case {
    int32_t x, z;        // the position, feet
    int32_t px, pz;      // the player
    bool avoid;
    int field;
  };
  const Case cases[] = {
      {11000, 10000, 0, 0, false, 0},
      // Equal distances: the one met first, the highest index.
      {21000, 10000, 0, 0, false, 2},
      // Avoiding the player: the last is taken first; a nearer one only when
      // the player is 4000 ft or more from it.
      {11000, 10000, 10000, 11000, true, 2},
      {11000, 10000, 30000, 30000, true, 0},
  };
  for (const Case& c : cases) {
    p->x = c.px * FT;
    p->z = c.pz * FT;
    const int32_t at[3] = {c.x * FT, 0, c.z * FT};
    EXPECT_EQ(ai_nearest_airfield(at, c.avoid), c.field) << c.x << " " << c.avoid;
  }
  mission_state.airfield_count = 0;
  const int32_t at[3] = {0, 0, 0};
  EXPECT_EQ(ai_nearest_airfield(at, false), -1);

  // Tier 0 weighs 60 : 40 between the interceptor and the enemy's fighter.
  for (const auto& [pick, cls] :
       {std::pair{"0", SYNTH_CLASS_INTERCEPTOR}, {"59", SYNTH_CLASS_INTERCEPTOR}, {"60", SYNTH_CLASS_ENEMY_FIGHTER},
        {"99", SYNTH_CLASS_ENEMY_FIGHTER}}) {
    rng_set_picks(pick);
    EXPECT_EQ(ai_interceptor_pick_type(), cls) << pick;
  }
}

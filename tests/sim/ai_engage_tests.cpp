// The AI's engagement and tactics on recorded draws: a SAM site against the
// player through its four states, the ways a state ends otherwise (sight,
// the alert roll, holding fire, a mod's veto), slots running dry, and every
// branch of the tactics with the draws it takes.
#include "sim/ai_engage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ai_behave.h"
#include "sim/ai_internal.h"
#include "sim/ai_math.h"
#include "sim/ai_tactics.h"
#include "tests/sim/ai_fixture.h"

namespace {

// One behaviour step at game second `second`, stored back; the draws it took.
uint32_t step_at(int id, int second) {
  ai_inputs.second = uint16_t(second);
  ai_inputs.time = second * 256 + 128;
  const uint32_t before = rng_calls();
  ai_load(id);
  ai_cur.rec.last_run = uint16_t(ai_inputs.time - 8);
  ai_behave();
  ai_store();
  return rng_calls() - before;
}

// A SAM site 6000 ft from the player along z, facing it; tier 0.
struct SiteScope {
  AiScope s;
  int id = 0;
  SiteScope() {
    AiObject site = ai_object(SYNTH_CLASS_SAM_SITE, 20000, 0, 26000, 1440);
    id = s.add(site);
    s.start();
  }
  AiRecord rec() { return *ai_record_get(id); }
};

// The site has turned toward the player (1439 by the arctangent table).
std::string launch_line(int id, int pitch) {
  const int heading = ai_heading_to(20000 * FT, 26000 * FT, 20000 * FT, 20000 * FT);
  return ai_fmt("launch %04x by %d at 20000,0,26000 speed 0 hdg %d pitch %d target 1\n", SYNTH_DEF_AI_SAM, id,
                heading, pitch);
}

int elevation_to_player() {
  const int32_t from[3] = {20000 * FT, 0, 26000 * FT}, to[3] = {20000 * FT, 200 * FT, 20000 * FT};
  return ai_elevation_to(from, to);
}

}  // namespace

TEST(AiEngagement, ASiteLooksChoosesTracksAndFires) {
  SiteScope t;
  struct Stage {
    const char* name;
    int second;
    const char* picks;
    uint32_t draws;
    int state;
    int next_second;
    std::string log;
  };
  const std::string tracking = ai_fmt("tracking %04x +1\n", SYNTH_DEF_AI_SAM);
  const Stage stages[] = {
      // Noticed (any draw below its score), the alert roll within the level
      // (220 at tier 0).
      {"look", 0, "0,220", 2, AI_ENGAGE_CHOSEN, 0 + 2, ai_fmt("light %04x\n", SYNTH_DEF_AI_SAM)},
      {"too early", 1, "", 0, AI_ENGAGE_CHOSEN, 2, ""},
      {"chosen", 2, "", 0, AI_ENGAGE_TRACKING, 2 + 3 + 1, tracking},
      // Fires when the hold-fire draw is not below 160 (tier 0).
      {"tracking", 6, "160", 1, AI_ENGAGE_FIRED, 6 + 8 + 1, launch_line(t.id, elevation_to_player())},
      {"fired", 15, "", 0, AI_ENGAGE_TRACKING, 15, ""},
  };
  for (const Stage& st : stages) {
    g_ai_calls.log.clear();
    rng_set_picks(st.picks);
    EXPECT_EQ(step_at(t.id, st.second), st.draws) << st.name;
    const AiRecord r = t.rec();
    EXPECT_EQ(+r.engagement_state, st.state) << st.name;
    EXPECT_EQ(+r.engagement_second, st.next_second) << st.name;
    EXPECT_EQ(+r.target, 1) << st.name;
    EXPECT_EQ(g_ai_calls.log, st.log) << st.name;
  }
  EXPECT_EQ(+t.rec().rounds, 6 - 1);
  EXPECT_EQ(wpn_threat.tracking[2], 1) << "the SAM's band";
}

TEST(AiEngagement, StatesThatEndOtherwise) {
  struct Case {
    const char* name;
    int state;  // at the start
    const char* picks;
    bool blocked, vetoed;
    uint32_t draws;
    int state_after, next_second, rounds;
    bool launched;
    int alert_level;
  };
  const Case cases[] = {
      {"sight blocked at the choice: waits +5", 0, "0,220", true, false, 2, 0, 10 + 5, 6, false, 220},
      {"the alert roll fails: the level rises", 0, "0,221", false, false, 2, 0, 10 + 5, 6, false, 240},
      {"sight blocked while tracking: gives up", 2, "200", true, false, 1, 0, 10 + 2, 6, false, 220},
      // A site holding fire skips range, aim, sight and firing this time.
      {"holds fire", 2, "159", true, false, 1, 2, 10 + 3, 6, false, 220},
      // A mod holds its fire: the round is spent all the same.
      {"vetoed", 2, "200", false, true, 1, 3, 10 + 9, 5, false, 220},
      {"fires", 2, "200", false, false, 1, 3, 10 + 9, 5, true, 220},
  };
  for (const Case& c : cases) {
    SiteScope t;
    AiRecord& r = t.s.rec(t.id);
    r.engagement_state = uint8_t(c.state);
    r.engagement_second = 10;
    if (c.state) {
      r.target = 1;
      wpn_threat.tracking[2] = 1;
    }
    g_sight_blocked = c.blocked;
    g_ai_calls.hold_fire = c.vetoed;
    rng_set_picks(c.picks);
    EXPECT_EQ(step_at(t.id, 10), c.draws) << c.name;
    const AiRecord a = t.rec();
    EXPECT_EQ(+a.engagement_state, c.state_after) << c.name;
    EXPECT_EQ(+a.engagement_second, c.next_second) << c.name;
    EXPECT_EQ(+a.rounds, c.rounds) << c.name;
    EXPECT_EQ(g_ai_calls.launches, c.launched ? 1 : 0) << c.name;
    EXPECT_EQ(+ai_alert.level, c.alert_level) << c.name;
    EXPECT_EQ(+a.target, c.state_after ? 1 : 0) << c.name;
    if (c.state == 2 && c.state_after == 0) {
      EXPECT_EQ(wpn_threat.tracking[2], 0) << c.name << ": tracking dropped";
    }
  }
}

TEST(AiEngagement, ObjectsThatDoNotEngage) {
  // A script that runs without flag 0x01, a state without the engagement
  // bit (take-off), no slot: no draw, nothing changes.
  struct Case {
    const char* name;
    bool script_running;
    uint8_t abort_flag;
    int movement_state;
    uint8_t slot;
    uint32_t draws;
  };
  const Case cases[] = {
      {"script running", true, 0, 1, 0, 0},
      {"script running with flag 0x01", true, AI_FLAG_ABORT_ENDS, 1, 0, 2},
      {"taking off", false, 0, 10, 0, 0},
      {"no slot", false, 0, 1, AI_NO_SLOT, 0},
  };
  for (const Case& c : cases) {
    SiteScope t;
    AiRecord& r = t.s.rec(t.id);
    if (c.script_running) {
      r.script_number = 1;
      r.script_position = 0;
      r.resume = AI_RESUME_NEVER;
    }
    r.flags |= c.abort_flag;
    r.movement_state = uint8_t(c.movement_state);
    r.weapon_slot = c.slot;
    rng_set_picks("0,0");
    EXPECT_EQ(step_at(t.id, 3), c.draws) << c.name;
    EXPECT_EQ(t.rec().engagement_state != 0, c.draws != 0) << c.name;
  }
}

TEST(AiEngagement, SlotsRunDryThenTheObjectGoesHome) {
  AiScope s;
  s.mission.add_airfield(40000 * FT, 40000 * FT);
    const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 5000, 30000));
  s.start();
  s.rec(id).movement_state = 17;
  s.rec(id).engagement_second = 100;
  ASSERT_EQ(+s.rec(id).rounds, 2);
  // Slot 0 empty: slot 1 (the cannon) with its own rounds, at once.
  s.rec(id).rounds = 0;
  step_at(id, 5);
  EXPECT_EQ(+s.rec(id).weapon_slot, 1);
  EXPECT_EQ(+s.rec(id).rounds, 40);
  // Slot 1 empty: none left, and the object heads for the airfield.
  s.rec(id).rounds = 0;
  step_at(id, 6);
  EXPECT_EQ(+s.rec(id).weapon_slot, AI_NO_SLOT);
  EXPECT_EQ(+s.rec(id).script_number, 1);
  EXPECT_EQ(+s.rec(id).script_position, 0);
  step_at(id, 7);
  EXPECT_EQ(+s.rec(id).movement_state, 2) << "the approach of the built-in script";
}

TEST(AiEngagement, SlotBeyondTheClassReadsItsWordAt522) {
  // Slot 255's weapon is the class's word at +522, as the 1990 game read it.
  AiScope s;
  const uint16_t word = exe_ds_word(uint32_t(SYNTH_CLASS_FIGHTER) + 522);
  EXPECT_EQ(ai_class_weapon(SYNTH_CLASS_FIGHTER, AI_NO_SLOT), word);
  EXPECT_EQ(ai_class_weapon(SYNTH_CLASS_FIGHTER, 1), SYNTH_DEF_AI_CANNON);
  // The choice's distance word at +2 holds the range byte +3 as its high byte.
  EXPECT_EQ(ai_def_word(SYNTH_DEF_AI_SAM, AI_DEF_DISTANCE) >> 8, ai_def_byte(SYNTH_DEF_AI_SAM, AI_DEF_RANGE));
}

TEST(AiEngagement, TheLeadAimsAheadOfThePlayer) {
  AiScope s;
    const int id = s.add(ai_object(SYNTH_CLASS_AI_HELICOPTER, 20000, 200, 24000, 1440));
  s.start();
  WorldObject* p = s.world_object(1);
  p->heading = 2160;  // crossing along +x
  ai_player_speed(300 * 256);
  ai_load(id);
  ai_cur.rec.target = 1;
  // Rockets lead the player: 4000 ft / 1800 ft/s = 2 s at 300 ft/s ahead.
  int32_t aim[3] = {p->x, p->y, p->z};
  ai_move_along(aim, (2 * 300) << 8, 0, 2160);
  const int h = ai_heading_to(ai_cur.pos[0], ai_cur.pos[2], aim[0], aim[2]);
  EXPECT_EQ(ai_lead_heading(), ai_turn_toward(1440, h, 80));
  EXPECT_NE(ai_lead_heading(), 1440);
  // Not the player, or a weapon that does not lead: its own heading.
  ai_cur.rec.target = 3;
  EXPECT_EQ(ai_lead_heading(), 1440);
}

namespace {

// A fighter at (30000, y, 30000) ft heading 0 with the player dz feet ahead
// (behind when negative) at 5000 ft, heading h; its tactics on picks.
struct Tactics {
  AiScope s;
  int id = 0;
  uint32_t draws = 0;
  Tactics(int32_t dz, int player_heading, const char* picks, int32_t y = 5000, uint16_t cls = SYNTH_CLASS_FIGHTER,
          bool target = true) {
    AiObject f = ai_object(cls, 30000, y, 30000);
    id = s.add(f);
    s.start();
    WorldObject* p = s.world_object(1);
    p->x = 30000 * FT;
    p->y = 5000 * FT;
    p->z = (30000 + dz) * FT;
    p->heading = int16_t(player_heading);
    s.rec(id).movement_state = 15;  // airborne
    s.rec(id).target = target ? 1 : 0;
    rng_set_picks(picks);
    const uint32_t before = rng_calls();
    ai_event(id, AI_EVENT_TACTICS, 0);
    draws = rng_calls() - before;
  }
  AiRecord rec() { return *ai_record_get(id); }
  int16_t offset(int k) { return int16_t(ai_param16(rec(), 2 + 2 * k)); }
};

}  // namespace

TEST(AiTactics, EveryBranchOnItsDraws) {
  struct Case {
    const char* name;
    int32_t dz;
    int player_heading;
    const char* picks;
    uint32_t draws;
    int state;
    uint16_t resume;
    std::vector<int16_t> offsets;  // state 4's x, y, z
  };
  const Case cases[] = {
      // Beyond 3000 ft: attack for 12 s, near offsets (the first draw not
      // below (300 - 40) >> 3) of 5 + 0..79 (a guided weapon), signs drawn.
      {"far: near offsets", 4000, 0, "200,10,20,30,1,100,0", 7, 4, 12, {-15, 25, 35}},
      {"far: far offsets for 10 s", 4000, 0, "5,500,50,1999,0,10,1", 7, 4, 10, {1500, -150, -2999}},
      // Within 3000 ft, aggressive (draw <= 40 + 50).
      {"ahead beyond 2000 ft: attack 12", 2500, 0, "90,200,0,0,0,0,255,0", 8, 4, 12, {5, 5, 5}},
      {"ahead, going away: attack 6", 1500, 0, "90,200,0,0,0,0,255,0", 8, 4, 6, {5, 5, 5}},
      {"ahead, facing us, 0: turn down", 1500, 1440, "90,0", 2, 14, 6, {}},
      {"ahead, facing us, 1: turn up", 1500, 1440, "90,1", 2, 13, 6, {}},
      {"ahead, facing us, 2: level", 1500, 1440, "90,2", 2, 17, 6, {}},
      {"ahead, facing us, 3: attack 6", 1500, 1440, "90,3,200,0,0,0,0,255,0", 9, 4, 6, {5, 5, 5}},
      {"behind, coming our way: attack", -1500, 1440, "0,200,0,0,0,0,255,0", 8, 4, 6, {5, 5, 5}},
      {"behind 0: climb", -1500, 0, "0,0", 2, 15, 6, {}},
      {"behind 0, within 500 ft: slow climb", -400, 0, "0,0", 2, 16, 6, {}},
      {"behind 1, high: dive", -1500, 0, "0,1", 2, 18, 6, {}},
      {"behind 2", -1500, 0, "0,2", 2, 13, 6, {}},
      {"behind 3", -1500, 0, "0,3", 2, 14, 6, {}},
      {"behind 4: weave", -1500, 0, "0,4", 2, 12, 8, {}},
      {"behind 6", -1500, 0, "0,6", 2, 17, 6, {}},
      {"behind 7: attack", -1500, 0, "0,7,200,0,0,0,0,255,0", 9, 4, 6, {5, 5, 5}},
      // Not aggressive (91 > 90): by a 5-bit draw.
      {"calm 9, ahead: close in", 1500, 1440, "91,9,0,74,0,1", 6, 4, 12, {}},
      {"calm 9, behind, 0: level", -1500, 0, "91,9,0", 3, 17, 6, {}},
      {"calm 9, behind, 1: close in", -1500, 0, "91,9,1,0,75,5,0", 7, 4, 12, {}},
      {"calm 0: climb out", 1500, 0, "91,0", 2, 8, 6, {}},
      {"calm 1: weave", 1500, 0, "91,1", 2, 12, 8, {}},
      {"calm 6: climbing turn", 1500, 0, "91,6", 2, 19, 6, {}},
      {"calm 7: climbing turn", 1500, 0, "91,7", 2, 20, 6, {}},
      {"calm 8: level", 1500, 0, "91,8", 2, 17, 6, {}},
  };
  for (const Case& c : cases) {
    Tactics t(c.dz, c.player_heading, c.picks);
    const AiRecord r = t.rec();
    EXPECT_EQ(t.draws, c.draws) << c.name;
    EXPECT_EQ(+r.movement_state, c.state) << c.name;
    EXPECT_EQ(+r.resume, c.resume) << c.name;
    EXPECT_FALSE(r.flags & AI_FLAG_ARRIVED) << c.name;
    if (c.state == 4) {
      EXPECT_EQ(ai_param16(r, 0), 1) << c.name << ": on the player";
    }
    for (size_t k = 0; k < c.offsets.size(); k++) EXPECT_EQ(t.offset(int(k)), c.offsets[k]) << c.name << " " << k;
    if (c.state == 12) {  // the weave
      EXPECT_EQ(+r.params[2], 1) << c.name << ": the bank side flipped";
      EXPECT_EQ(ai_param16(r, 3), 3) << c.name << ": flips again in 3 s";
    }
  }
  // Closing in calmly: 25..49 ft above or below, 1000 ft off at 40..159
  // units either side of the player's heading.
  struct Close {
    int32_t dz;
    int player_heading;
    const char* picks;
    int16_t y;
    int angle;
  };
  for (const Close c : {Close{1500, 1440, "91,9,0,74,0,1", -25, 1440 - 40}, Close{-1500, 0, "91,9,1,0,75,5,0", 25, 45}}) {
    Tactics t(c.dz, c.player_heading, c.picks);
    int16_t x = 0, z = 1000;
    ai_rotate2d(c.angle, &x, &z);
    EXPECT_EQ(t.offset(0), x) << c.picks;
    EXPECT_EQ(t.offset(1), c.y) << c.picks;
    EXPECT_EQ(t.offset(2), z) << c.picks;
  }
}

TEST(AiTactics, GroundObjectsSitesTakeOffsAndClimbs) {
  struct Case {
    const char* name;
    uint16_t cls;
    int32_t y;
    bool standing, target;
    int state;
    uint16_t resume;
  };
  const Case cases[] = {
      {"a site tracks", SYNTH_CLASS_SAM_SITE, 0, false, true, 1, AI_RESUME_NEVER},
      {"a vehicle stops for good", SYNTH_CLASS_VEHICLE, 0, false, true, 0, AI_RESUME_NEVER},
      {"an aircraft on the ground takes off", SYNTH_CLASS_FIGHTER, 0, true, true, 10, AI_RESUME_ON_ARRIVAL},
      {"low and under its minimum: climb out", SYNTH_CLASS_FIGHTER, SYNTH_PERF_FIGHTER.min_alt - 100, false, false, 8,
       AI_RESUME_ON_ARRIVAL},
      {"high without a target: patrol", SYNTH_CLASS_FIGHTER, 3000, false, false, 6, AI_RESUME_NEVER},
  };
  for (const Case& c : cases) {
    Tactics t(2500, 0, "", c.y, c.cls, c.target);
    if (c.standing) {
      t.s.rec(t.id).movement_state = 0;
      ai_event(t.id, AI_EVENT_TACTICS, 0);
    }
    EXPECT_EQ(+t.rec().movement_state, c.state) << c.name;
    EXPECT_EQ(+t.rec().resume, c.resume) << c.name;
  }
}

TEST(AiTactics, PatrolLegsStayInTheBattleBox) {
  struct Case {
    int32_t box[4];  // feet: x min, x max, z min, z max
    int leg;
    int32_t a[2], b[2];  // the ends, feet (x, z), to 256 ft
  };
  const Case cases[] = {
      {{0, 80000, 0, 80000}, 0, {30000, 20000}, {30000, 40000}},
      {{0, 80000, 0, 80000}, 1, {20000, 30000}, {40000, 30000}},
      {{0, 80000, 0, 80000}, 2, {23000, 37000}, {37000, 23000}},
      {{0, 80000, 0, 80000}, 3, {37000, 37000}, {23000, 23000}},
      // Legs that would leave the box end on its edges.
      {{25000, 32000, 28000, 35000}, 0, {30000, 28000}, {30000, 35000}},
      {{25000, 32000, 28000, 35000}, 3, {32000, 35000}, {25000, 28000}},
      // No battle box (no command 136, as in every custom mission): both ends
      // go to the world's corner, as in the 1990 game.
      {{0, 0, 0, 0}, 1, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    AiScope s;
    for (int k = 0; k < 4; k++) mission_state.target_area[k] = c.box[k] * FT;
        const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, 3000, 30000));
    s.start();
    s.rec(id).movement_state = 15;
    rng_set_picks(std::to_string(c.leg).c_str());
    ai_event(id, AI_EVENT_TACTICS, 0);
    const AiRecord r = *ai_record_get(id);
    ASSERT_EQ(+r.movement_state, 6);
    auto near = [](uint16_t top, int32_t feet) { return std::abs(int32_t(int16_t(top)) * 256 - feet) < 256; };
    EXPECT_TRUE(near(ai_param16(r, 0), c.a[0])) << c.leg << ": " << ai_param16(r, 0);
    EXPECT_TRUE(near(ai_param16(r, 3), c.a[1])) << c.leg << ": " << ai_param16(r, 3);
    EXPECT_TRUE(near(ai_param16(r, 5), c.b[0])) << c.leg << ": " << ai_param16(r, 5);
    EXPECT_TRUE(near(ai_param16(r, 8), c.b[1])) << c.leg << ": " << ai_param16(r, 8);
    EXPECT_EQ(+r.params[2], 86);
    EXPECT_EQ(+r.params[7], 86);
  }
}

TEST(AiTactics, InterceptorsKeepToTheBox) {
  // An interceptor whose target left the box flies to the box's edge
  // nearest to it; a fighter goes after it.
  for (const uint16_t cls : {SYNTH_CLASS_INTERCEPTOR, SYNTH_CLASS_FIGHTER}) {
    AiScope s;
    const int32_t box[4] = {0, 25000, 0, 80000};
    for (int k = 0; k < 4; k++) mission_state.target_area[k] = box[k] * FT;
        const int id = s.add(ai_object(cls, 20000, 5000, 30000));
    s.start();
    s.world_object(1)->x = 30000 * FT;
    s.world_object(1)->z = 30000 * FT;
    s.world_object(1)->y = 6000 * FT;
    s.rec(id).movement_state = 15;
    s.rec(id).target = 1;
    rng_set_picks("200,0,0,0,0,255,0");
    const uint32_t before = rng_calls();
    ai_event(id, AI_EVENT_TACTICS, 0);
    const AiRecord r = *ai_record_get(id);
    if (cls == SYNTH_CLASS_INTERCEPTOR) {
      EXPECT_EQ(rng_calls(), before);
      EXPECT_EQ(+r.movement_state, 2);
      EXPECT_EQ(+r.resume, AI_RESUME_ON_ARRIVAL);
      EXPECT_EQ(ai_param16(r, 0), uint16_t((25000 * FT) >> 16));
      EXPECT_EQ(ai_param16(r, 3), uint16_t((30000 * FT) >> 16));
      EXPECT_EQ(+r.params[2], uint8_t((6000 * FT) >> 12));
    } else {
      EXPECT_EQ(+r.movement_state, 4);
    }
  }
}

TEST(AiTactics, AltitudeBands) {
  struct Case {
    int32_t own_ft, target_ft;
    const char* picks;
    int pitch;
  };
  // M = the larger of the minimum altitude and the target's.
  const int32_t min_alt = SYNTH_PERF_FIGHTER.min_alt;
  const Case cases[] = {
      {4400, 5000, "", 240},          // below M - 500: climb at 30 degrees
      {4600, 5000, "30", 40 + 30},    // M - 500 .. M - 250
      {4800, 5000, "30", 40 + 30},    // M - 250 .. M - 50
      {5000, 5000, "", 0},            // level
      {5100, 5000, "50", 2760 + 50},  // M + 50 .. M + 250: down by 41..79
      {5100, 5000, "20", 2760 + 20},
      {min_alt + 90, 0, "20", 2800},  // ... or 2800 just above the minimum
      {min_alt + 90, 0, "41", 2760 + 41},
      {5300, 5000, "", 2640},         // from M + 250: dive at 30 degrees
      {33000, 5000, "", 2640},        // above 0x7FFEFF (32767 ft)
      {5000, 33000, "", 240},         // the target is
  };
  for (const Case& c : cases) {
    AiScope s;
        const int id = s.add(ai_object(SYNTH_CLASS_FIGHTER, 30000, c.own_ft, 30000));
    s.start();
    s.world_object(1)->y = c.target_ft * FT;
    ai_load(id);
    ai_cur.rec.target = 1;
    rng_set_picks(c.picks);
    const uint32_t before = rng_calls();
    ai_altitude_band();
    EXPECT_EQ(ai_param16(ai_cur.rec, 0), c.pitch) << c.own_ft << " " << c.target_ft;
    EXPECT_EQ(rng_calls() - before, *c.picks ? 1u : 0u) << c.own_ft << " " << c.target_ft;
  }
}

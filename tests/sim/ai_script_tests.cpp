// The AI scripts: every opcode (its length, its effect, the step after it),
// the step times (0, on arrival, never, the last second), a truncated
// script, the longest message, the key-object step (also on the object's own
// slot), the events that end a script or send an object home, a script
// flown alone by a run of its own, and the assembler's steps at a mission
// slot.
#include "sim/ai_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sim/ai_internal.h"
#include "tests/sim/ai_fixture.h"

namespace {

std::string g_mission_events;

const MissionLogicOps EVENT_LOG = {nullptr, nullptr,
                                   [](int n) { g_mission_events += std::to_string(n) + " "; }, nullptr, 1};

// The mission events sent and the game second of each.
std::vector<std::pair<int, int>> g_timed_events;

const MissionLogicOps TIMED_EVENTS = {
    nullptr, nullptr, [](int n) { g_timed_events.push_back({n, ai_inputs.second}); }, nullptr, 1};

// A fighter parked at (10000, 0, 20000) ft with the given script.
AiObject fighter(const SynthBytes& script, uint8_t flags = 0) {  // mission flags 0x01, 0x02
  AiObject o = ai_object(SYNTH_CLASS_FIGHTER, 10000, 0, 20000);
  o.script = script;
  o.flags = flags;
  return o;
}

}  // namespace

TEST(AiScript, OpcodesTheirLengthsAndEffects) {
  struct Case {
    const char* name;
    SynthBytes step;      // the step under test; a stop of 90 s follows it
    int state;            // the movement state afterwards
    int position;         // the next step's offset afterwards
    uint16_t resume;
    std::vector<uint8_t> params;  // the state parameters' first bytes
  };
  SynthBytes fly, slowly, route, land, formation, message, event, protect, unprotect, unknown;
  synth_ai_fly_to(fly, SYNTH_AI_UNTIL_ARRIVAL, {1000, 2000, 3000});
  synth_ai_fly_slowly(slowly, SYNTH_AI_FOR_EVER, {-1000, 16, 256});
  synth_ai_route(route, 40, {1000, 2000, 3000}, {5000, 4096, 7000});
  synth_ai_land(land, 20, 12345, 6789);
  synth_ai_formation(formation, SYNTH_AI_FOR_EVER, 0x0304, 100, -20, 0x7FFF);
  synth_ai_message(message, "GO");
  synth_ai_event(event, 71);
  synth_ai_protect(protect);
  synth_ai_unprotect(unprotect);
  synth_script_step(unknown, 5, 0x77);
  SynthBytes stop, climb, wait, take_off, trail;
  synth_ai_stop(stop, 5);
  synth_ai_climb_out(climb, 6);
  synth_ai_wait_for_player(wait, 7);
  synth_ai_take_off(take_off, 8);
  synth_ai_trail(trail, 9);
  // A stop of 90 s after the instant steps shows that the next step ran.
  const Case cases[] = {
      {"stop", stop, 0, 3, 5, {}},
      {"fly to", fly, 2, 12, AI_RESUME_ON_ARRIVAL, {3, 0, 125, 11, 0}},
      {"fly slowly", slowly, 3, 12, AI_RESUME_NEVER, {0xFC, 0xFF, 1, 1, 0}},
      {"route", route, 6, 21, 40, {3, 0, 125, 11, 0, 19, 0, 0, 27, 0}},
      {"climb out", climb, 8, 3, 6, {}},
      {"wait for the player", wait, 9, 3, 7, {}},
      {"take off", take_off, 10, 3, 8, {10, 0, 0, 0x10, 0x27, 0, 0, 0xB6, 0x4E, 0}},
      {"land", land, 11, 9, 20, {0, 0x39, 0x30, 0, 0, 0x85, 0x1A, 0}},
      {"formation", formation, 21, 11, AI_RESUME_NEVER, {4, 3, 100, 0, 0xEC, 0xFF, 0xFF, 0x7F}},
      {"trail", trail, 22, 3, 9, {0, 0}},
      {"message", message, 0, 6 + 3, 90, {}},
      {"mission event", event, 0, 5 + 3, 90, {}},
      {"protect", protect, 0, 3 + 3, 90, {}},
      {"unprotect", unprotect, 0, 3 + 3, 90, {}},
      {"unknown opcode", unknown, 0, 3 + 3, 90, {}},
  };
  for (const Case& c : cases) {
    AiScope s;
    g_mission_events.clear();
    mission_state.logic = &EVENT_LOG;
    SynthBytes script = c.step;
    synth_ai_stop(script, 90);
    const int id = s.add(fighter(script));
    s.start();
    const AiRecord r = *ai_record_get(id);
    EXPECT_EQ(+r.movement_state, c.state) << c.name;
    EXPECT_EQ(+r.script_position, c.position) << c.name;
    EXPECT_EQ(+r.resume, c.resume) << c.name;
    for (size_t k = 0; k < c.params.size(); k++) EXPECT_EQ(+r.params[k], c.params[k]) << c.name << " byte " << k;
    EXPECT_EQ(r.flags & AI_FLAG_PROTECTED, c.step == protect ? AI_FLAG_PROTECTED : 0) << c.name;
    EXPECT_EQ(g_mission_events, c.step == event ? "71 " : "") << c.name;
    EXPECT_EQ(g_ai_calls.log, c.step == message ? "message 'GO' 4\n" : "") << c.name;
    mission_state.logic = nullptr;
  }
}

TEST(AiScript, TheStepsAtTheEnd) {
  struct Case {
    const char* name;
    SynthBytes script;
    int state;
    int position;
    bool shown;
  };
  SynthBytes vanish, end, truncated, unended;
  synth_ai_vanish(vanish);
  synth_ai_stop(vanish, 5);
  synth_ai_end(end);
  synth_ai_fly_to(truncated, 0, {1000, 2000, 3000});
  truncated.resize(6);  // the point's y and z read 0xFF
  synth_ai_message(unended, "NO END");
  unended.pop_back();
  const Case cases[] = {
      // It vanishes and stops reading: the stop after it is not taken.
      {"vanish", vanish, 0, 3, false},
      // Its tactics: a fighter on the ground takes off.
      {"end", end, 10, AI_SCRIPT_ENDED, true},
      {"truncated", truncated, 2, 12, true},
      // A message without its NUL runs to the end of the script, which ends.
      {"message to the end", unended, 10, AI_SCRIPT_ENDED, true},
  };
  for (const Case& c : cases) {
    AiScope s;
    const int id = s.add(fighter(c.script));
    s.start();
    const AiRecord r = *ai_record_get(id);
    EXPECT_EQ(+r.movement_state, c.state) << c.name;
    EXPECT_EQ(+r.script_position, c.position) << c.name;
    EXPECT_EQ((s.world_object(id)->flags & WOBJ_SHOWN) != 0, c.shown) << c.name;
    if (c.script == truncated) {
      EXPECT_EQ(ai_param16(r, 3), 0xFFFF) << "z read from 0xFF bytes";
      EXPECT_EQ(+r.params[2], 0xFF);
      // The next step lies past the end: the script ends at the next timer.
      ai_event(id, AI_EVENT_TIMER, 0);
      EXPECT_EQ(+ai_record_get(id)->script_position, AI_SCRIPT_ENDED);
    }
    if (c.script == unended) {
      EXPECT_EQ(g_ai_calls.log, "message 'NO END' 4\n");
    }
  }
}

TEST(AiScript, StepTimes) {
  struct Case {
    const char* name;
    uint16_t time;
    uint16_t start_second;
    int event;          // delivered in the start second + `later`
    int later;
    bool next_step;     // the step after it was taken
    uint16_t resume;
  };
  const Case cases[] = {
      {"0 ends at the next timer event of the second", 0, 3, AI_EVENT_TIMER, 0, true, 3},
      {"10 s: not before", 10, 3, AI_EVENT_TIMER, 9, false, 13},
      {"10 s: then", 10, 3, AI_EVENT_TIMER, 10, true, 13},
      {"10 s: arrival does not end it", 10, 3, AI_EVENT_ARRIVED, 5, false, 13},
      {"on arrival: not a timer", SYNTH_AI_UNTIL_ARRIVAL, 3, AI_EVENT_TIMER, 500, false, AI_RESUME_ON_ARRIVAL},
      {"on arrival: arrived", SYNTH_AI_UNTIL_ARRIVAL, 3, AI_EVENT_ARRIVED, 0, true, AI_RESUME_ON_ARRIVAL},
      {"never", SYNTH_AI_FOR_EVER, 3, AI_EVENT_ARRIVED, 30000, false, AI_RESUME_NEVER},
      {"capped at the last second", 0x200, 0x7F00, AI_EVENT_TIMER, 0xEF, false, 0x7FF0},
      {"the last second comes", 0x200, 0x7F00, AI_EVENT_TIMER, 0xF0, true, 0x7FF0},
  };
  for (const Case& c : cases) {
    AiScope s;
    // Waits for arrival, then the step under test, then a climb.
    SynthBytes script;
    synth_ai_stop(script, SYNTH_AI_UNTIL_ARRIVAL);
    synth_ai_stop(script, c.time);
    synth_ai_climb_out(script, SYNTH_AI_FOR_EVER);
    const int id = s.add(fighter(script));
    s.start();
    ai_inputs.second = c.start_second;
    s.rec(id).flags |= AI_FLAG_ARRIVED;
    ai_event(id, AI_EVENT_ARRIVED, 0);
    EXPECT_EQ(+s.rec(id).resume, c.resume) << c.name;
    EXPECT_FALSE(s.rec(id).flags & AI_FLAG_ARRIVED) << c.name << ": a new step clears it";
    ai_inputs.second = uint16_t(c.start_second + c.later);
    ai_event(id, c.event, 0);
    EXPECT_EQ(+s.rec(id).movement_state, c.next_step ? 8 : 0) << c.name;
  }
}

TEST(AiScript, TheLongestMessageKeeps95Characters) {
  AiScope s;
  const std::string text(120, 'M');
  SynthBytes script;
  synth_ai_message(script, text);
  synth_ai_climb_out(script, 3);
  const int id = s.add(fighter(script));
  s.start();
  EXPECT_EQ(g_ai_calls.log, "message '" + text.substr(0, 95) + "' 4\n");
  EXPECT_EQ(+s.rec(id).movement_state, 8) << "the step after the whole text";
}

TEST(AiScript, EventsThatEndTheScriptOrSendTheObjectHome) {
  struct Case {
    const char* name;
    int event;
    uint8_t flags;          // mission flags 0x01, 0x02
    bool ended;             // the script position is AI_SCRIPT_ENDED afterwards
    int state;
  };
  const Case cases[] = {
      // Abort ends the script only with flag 0x01; then the tactics run.
      {"abort with 0x01", AI_EVENT_ABORT, AI_FLAG_ABORT_ENDS, true, 10},
      {"abort without", AI_EVENT_ABORT, 0, false, 0},
      // Hit ends it with flag 0x02; without it goes on as a timer event.
      {"hit with 0x02", AI_EVENT_HIT, AI_FLAG_HIT_ENDS, true, 10},
      {"hit without", AI_EVENT_HIT, 0, false, 8},
      {"tactics while it runs", AI_EVENT_TACTICS, 0, false, 0},
      {"go home while it runs", AI_EVENT_GO_HOME, 0, false, 0},
  };
  for (const Case& c : cases) {
    AiScope s;
    SynthBytes script;
    synth_ai_stop(script, 5);
    synth_ai_climb_out(script, SYNTH_AI_FOR_EVER);
    const int id = s.add(fighter(script, c.flags));
    s.start();
    ai_inputs.second = 5;
    ai_event(id, c.event, 0);
    EXPECT_EQ(s.rec(id).script_position == AI_SCRIPT_ENDED, c.ended) << c.name;
    EXPECT_EQ(+s.rec(id).movement_state, c.state) << c.name;
  }
}

TEST(AiScript, DestroyedFallsAndGoHomeTakesTheNearestAirfield) {
  AiScope s;
  s.mission.add_airfield(0, 0);
  s.mission.add_airfield(60000 * FT, 20000 * FT);
    const int h = s.add(ai_object(SYNTH_CLASS_AI_HELICOPTER, 50000, 800, 20000, 300));
  s.start();
  s.world_object(h)->pitch = 30;
  s.rec(h).flags |= AI_FLAG_ABORT_ENDS | AI_FLAG_HIT_ENDS;

  // Home: the built-in script of the nearer airfield, from its first step
  // at the next timer event; the script's own end flags go.
  ai_event(h, AI_EVENT_GO_HOME, 0);
  AiRecord r = s.rec(h);
  EXPECT_EQ(+r.script_number, 1 + 1);
  EXPECT_EQ(+r.script_position, 0);
  EXPECT_EQ(+r.resume, 0);
  EXPECT_EQ(r.flags & (AI_FLAG_ABORT_ENDS | AI_FLAG_HIT_ENDS), 0);
  ai_event(h, AI_EVENT_TIMER, 0);
  EXPECT_EQ(+s.rec(h).movement_state, 2);
  EXPECT_EQ(ai_param16(s.rec(h), 3), uint16_t(((20000 - 10000) * FT) >> 16)) << "10000 ft short of it";

  // Destroyed: falls from here; a helicopter keeps its heading and pitch.
  ai_inputs.time = 0x12345;
  ai_event(h, AI_EVENT_DESTROYED, 0);
  r = s.rec(h);
  EXPECT_EQ(+r.movement_state, 7);
  EXPECT_EQ(+r.resume, AI_RESUME_ON_ARRIVAL);
  EXPECT_EQ(+r.script_position, AI_SCRIPT_ENDED);
  EXPECT_EQ(ai_param32(r, 0), 0x12345);
  EXPECT_EQ(ai_param16(r, 4), 300);
  EXPECT_EQ(ai_param16(r, 6), 30);
  // Falling, it takes no more script events.
  ai_event(h, AI_EVENT_HIT, 0);
  EXPECT_EQ(+s.rec(h).movement_state, 7);

  // Without airfields an object sent home takes to its tactics.
  AiScope t;
  const int f = t.add(fighter({}));
  t.start();
  t.rec(f).movement_state = 15;
  ai_event(f, AI_EVENT_GO_HOME, 0);
  EXPECT_EQ(+t.rec(f).script_number, 0);
  EXPECT_NE(+t.rec(f).movement_state, 15);
}

TEST(AiScript, KeyObjectsAreDestroyedOrTakenOutByKind) {
  struct Case {
    const char* name;
    uint16_t cls;  // of the slot's object; 0 a scenery object
    bool with_record;
    const char* log;
    bool shown;
  };
  const Case cases[] = {
      {"a vehicle is wrecked", SYNTH_CLASS_VEHICLE, true,
       "wreck 3\ncrater at 30000,30000\nexplosion at 30000,0,30000 burning 1 flash 1\n", true},
      {"an aircraft leaves the AI", SYNTH_CLASS_FIGHTER, true, "explosion at 30000,0,30000 burning 0 flash 1\n",
       false},
      // Without a record the kind is read at DS 0x0012, 0 here: taken out.
      {"scenery", SYNTH_CLASS_HANGAR, false, "explosion at 30000,0,30000 burning 0 flash 1\n", false},
  };
  for (const Case& c : cases) {
    AiScope s;
    SynthBytes script;
    synth_ai_destroy_key(script, 2);
    synth_ai_destroy_key(script, 5);  // no such slot
    synth_ai_stop(script, 10);
    // The key object first: the flight's first steps run in id order.
    AiObject key = ai_object(c.cls, 30000, 0, 30000);
    key.brains = c.with_record;
    const int k = s.add(key);
    const int actor = s.add(fighter(script));
    ASSERT_EQ(k, 3);
    mission_state.slot_ids[2] = uint16_t(k);
    s.start();
    EXPECT_EQ(g_ai_calls.log, c.log) << c.name;
    EXPECT_EQ((s.world_object(k)->flags & WOBJ_SHOWN) != 0, c.shown) << c.name;
    EXPECT_EQ(+s.rec(actor).movement_state, 0) << c.name << ": the step after it";
  }
}

// An aircraft whose script takes out its own slot vanishes where it has flown
// to in that step: the steps before it in the same event run once, the
// explosion is where it is, and its script goes on at once, as for any other
// object taken out (only a wreck takes no further part).
TEST(AiScript, AnAircraftTakingOutItsOwnSlotVanishesWhereItIs) {
  AiScope s;
  SynthBytes script;
  synth_ai_fly_to(script, 5, {10000, 1000, 60000});
  synth_ai_message(script, "BEFORE");
  synth_ai_destroy_key(script, 2);
  synth_ai_message(script, "AFTER");
  synth_ai_stop(script, 10);
  const int id = s.add(fighter(script));
  mission_state.slot_ids[2] = uint16_t(id);
  s.start();
  const int32_t from = s.world_object(id)->z;
  while (s.world_object(id)->flags & WOBJ_SHOWN && ai_inputs.second < 30) s.run(1);
  const WorldObject* w = s.world_object(id);
  ASSERT_GT(w->z, from) << "it flew";
  std::string said;
  for (const std::string& line : lines_of(g_ai_calls.log))
    if (line.rfind("message", 0) == 0 || line.rfind("explosion", 0) == 0) said += line + "\n";
  EXPECT_EQ(said, ai_fmt("message 'BEFORE' 4\nexplosion at %d,%d,%d burning 0 flash 1\nmessage 'AFTER' 4\n", w->x >> 8,
                         w->y >> 8, w->z >> 8));
  EXPECT_FALSE(w->flags & WOBJ_SHOWN);
}

// A helicopter's script flown alone by a run of its own (what the custom
// missions' check does with a pickup) sends its event in the game second the
// flight's AI does, and the flight it runs beside is left as it was: its
// records, schedule, current object and inputs, its bridges and hooks, the
// random draws, and no message or mission event of the run reaching it.
TEST(AiScript, ARunAloneSendsItsEventWhenTheFlightDoesAndLeavesTheFlightAsItWas) {
  AiScope s;
  g_timed_events.clear();
  mission_state.logic = &TIMED_EVENTS;
  constexpr int FRAME = 6;  // ticks: steps fall between the whole seconds
  SynthBytes script;
  synth_ai_stop(script, 5);
  synth_ai_take_off(script, SYNTH_AI_UNTIL_ARRIVAL);
  synth_ai_message(script, "OFF");
  synth_ai_fly_to(script, SYNTH_AI_UNTIL_ARRIVAL, {40000, 500, -30000});
  synth_ai_land(script, SYNTH_AI_UNTIL_ARRIVAL, 40000, -31000);
  synth_ai_stop(script, 20);
  synth_ai_event(script, 45);
  synth_ai_fly_to(script, SYNTH_AI_UNTIL_ARRIVAL, {10000, 0, 20000});
  synth_ai_event(script, 46);
  synth_ai_stop(script, SYNTH_AI_FOR_EVER);
  const int id = s.add(ai_object(SYNTH_CLASS_AI_HELICOPTER, 10000, 0, 20000, 0, script));
  SynthBytes patrol;
  synth_ai_fly_to(patrol, SYNTH_AI_UNTIL_ARRIVAL, {90000, 3000, 90000});
  s.add(fighter(patrol));
  s.start();
  while (ai_inputs.second < 30) s.run(1, FRAME);
  ASSERT_EQ(s.rec(id).movement_state, 2) << "the flight's helicopter is on its way";

  const std::vector<int> order = wake_order();
  std::vector<AiRecord> records;
  for (int k = 1; k <= ai_count(); k++) records.push_back(*ai_rec(k));
  const AiCurrent current = ai_cur;
  const AiInputs inputs = ai_inputs;
  const AiBridges bridges = ai_bridges;
  const AiHooks hooks = ai_hooks;
  const uint32_t draws = rng_calls();
  const std::string log = g_ai_calls.log;
  const size_t changed = g_ai_calls.changed.size();
  const WorldObject flown = *s.world_object(id);

  AiScriptRun run{};
  run.cls = SYNTH_CLASS_AI_HELICOPTER;
  run.desc = exe_ds_word(SYNTH_CLASS_AI_HELICOPTER);
  run.position[0] = 10000 * 256;
  run.position[2] = 20000 * 256;
  run.script = script.data();
  run.length = int(script.size());
  run.event = 46;
  run.frame_ticks = FRAME;
  run.last_second = 3000;
  const int home = ai_script_event_second(run);
  run.last_second = home - 1;
  EXPECT_EQ(ai_script_event_second(run), -1) << "not by the second before";

  EXPECT_EQ(wake_order(), order);
  for (int k = 1; k <= ai_count(); k++)
    EXPECT_EQ(std::memcmp(ai_rec(k), &records[size_t(k - 1)], sizeof(AiRecord)), 0) << "record " << k;
  EXPECT_EQ(ai_cur.id, current.id);
  EXPECT_EQ(std::memcmp(&ai_cur.rec, &current.rec, sizeof(AiRecord)), 0);
  EXPECT_EQ(std::memcmp(ai_cur.pos, current.pos, sizeof current.pos), 0);
  EXPECT_EQ(ai_inputs.time, inputs.time);
  EXPECT_EQ(ai_inputs.second, inputs.second);
  EXPECT_EQ(ai_bridges.message, bridges.message);
  EXPECT_EQ(ai_bridges.event, bridges.event);
  EXPECT_EQ(ai_hooks.object_changed, hooks.object_changed);
  EXPECT_EQ(rng_calls(), draws);
  EXPECT_EQ(g_ai_calls.log, log);
  EXPECT_EQ(g_ai_calls.changed.size(), changed);
  EXPECT_TRUE(g_timed_events.empty());
  EXPECT_EQ(s.world_object(id)->z, flown.z);

  while (g_timed_events.size() < 2 && ai_inputs.second < 3000) s.run(1, FRAME);
  ASSERT_EQ(g_timed_events.size(), 2u) << g_ai_calls.log;
  EXPECT_EQ(g_timed_events[0].first, 45);
  EXPECT_EQ(g_timed_events[1], std::make_pair(46, home));
  EXPECT_GT(home, 300) << "it flew there and back";
  mission_state.logic = nullptr;
}

// The steps at a mission slot: slot 4 is the last the loader reads; past it
// the opcode would be another step (a landing at slot 5 a fly-to at slot 0),
// so writing one stops the program.
TEST(AiScriptDeathTest, TheSlotStepsTakeTheFiveMissionSlots) {
  SynthBytes fly, land;
  synth_ai_fly_to_slot(fly, 1, 4, {0, 0, 0});
  synth_ai_land_at_slot(land, 1, 4, 0, 0);
  EXPECT_EQ(+fly[2], 252);
  EXPECT_EQ(+land[2], 247);
  for (const uint8_t slot : {5, 255}) {
    const std::string refused = "at slot " + std::to_string(slot) + ": the slots are 0..4";
    EXPECT_DEATH(synth_ai_fly_to_slot(fly, 1, slot, {0, 0, 0}), refused);
    EXPECT_DEATH(synth_ai_land_at_slot(land, 1, slot, 0, 0), refused);
  }
}

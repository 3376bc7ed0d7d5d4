// Destroyed objects in a flight: whatever destroys an object (a weapon, the
// aircraft running into it, a script's destroy step; a site on the ground,
// a vehicle on its way, an aircraft shot down), nothing of it launches,
// moves or steps its script afterwards, as the ZR_AI_TRACE and ZR_WPN_TRACE
// lines show. And the air-defence mission flown as briefed: one missile
// silences the SAM site, which fires no more.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frontend/career.h"
#include "synthgame/ai_scripts.h"
#include "synthgame/ai_tables.h"
#include "synthgame/exe_builder.h"
#include "synthgame/mission_airdef.h"
#include "tests/flight/flight_fixture.h"

namespace {

TracedFlight fly_with_traces(const FlightSetup& s, int trace_every) {
  return fly_traced(s, {{"ZR_AI_TRACE", std::to_string(trace_every)}, {"ZR_WPN_TRACE", "1"}},
                    [](std::string& line) {
                      return starts_with(line, "ai:") || starts_with(line, "wpn:") ||
                             starts_with(line, "game: mission over");
                    });
}

// Take-off, the SAM site designated and a missile at it, the jammer on and
// decoys while the site's next missile would come, a climb; the jammer off
// again once the site is down, so that a site still acting would fire.
const char* const SILENCE_THE_SITE =
    "1 key 5\n"
    "10 key Space\n"
    "600 stick 0 40\n"
    "840 key s\n"
    "845 key Enter\n"
    "850 key w\n"
    "851 key w\n"
    "852 key w\n"
    "853 key w\n"
    "860 key Space\n"
    "870 key e\n"
    "880 key d\n"
    "885 key f\n"
    "930 key d\n"
    "935 key f\n"
    "980 key d\n"
    "985 key f\n"
    "1000 stick 0 -30\n"
    "1060 stick 0 0\n"
    "1200 key e\n"
    "1300 stick 0 -40\n"
    "1400 stick 0 0\n"
    "3000 end\n";

// A script that stands for `seconds`, then destroys the key object of slot
// `slot`, then stands.
std::vector<uint8_t> destroy_after(uint16_t seconds, uint16_t slot) {
  SynthBytes s;
  synth_ai_stop(s, seconds);
  synth_ai_destroy_key(s, slot);
  synth_ai_stop(s, SYNTH_AI_FOR_EVER);
  return s;
}

void give_script(int id, std::vector<uint8_t>& script) {
  MissionObject* m = mission_object(id);
  m->script = script.data();
  m->script_length = int16_t(script.size());
}

}  // namespace

TEST(DestroyedInFlight, NothingOfItActsAfterwardsWhateverDestroyedIt) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  enum Road { WEAPON, COLLISION, DESTROY_STEP };
  struct Case {
    const char* name;
    const char* mission;
    Road road;
    bool falls;  // an aircraft shot down; else a wreck on the ground
    int ticks, frames;
    const char* script;
    std::function<int()> prepare;  // returns the victim's id
    int destroyed_second;          // the destroy step's; -1 read from the traces
    // What else the flight shows (the record, the second it was destroyed in).
    std::function<void(const TracedFlight&, int)> also = nullptr;
  };
  static std::vector<uint8_t> scripts[2];
  const Case cases[] = {
      // The air-defence mission flown as briefed: the site silent, the
      // aircraft unhit after it, the mission won.
      {"a weapon on a SAM site", "airdef.s", WEAPON, false, 6, 2000, SILENCE_THE_SITE,
       [] { return int(mission_state.slot_ids[0]); }, -1,
       [](const TracedFlight& f, int destroyed) {
         unsigned second = 0;
         for (const std::string& line : lines_of(f.record)) {
           std::sscanf(line.c_str(), "wpn: t %u", &second);
           EXPECT_FALSE(starts_with(line, "wpn: player hit") && int(second) >= destroyed) << line;
         }
         static char text[MISSION_TEXT_SIZE];
         int16_t score = 0;
         ASSERT_TRUE(career_debrief_text(text, &score));
         EXPECT_GE(score, 1000) << text;
         EXPECT_EQ(std::string(text).find("The mission failed."), std::string::npos) << text;
       }},
      // The escort's transport shot down by the SAM site while the aircraft
      // stands on the runway: no kill of the player's.
      {"a weapon on an aircraft in flight", "escort.s", WEAPON, true, 48, 2000, "# on the runway\n",
       [] { return object_of_class(SYNTH_CLASS_TRANSPORT); }, -1,
       [](const TracedFlight& f, int) {
         const std::string end = line_starting(f.record, "game: mission over");
         EXPECT_NE(end.find(", kills 0/0,"), std::string::npos) << end;
         EXPECT_EQ(career.kills[0] + career.kills[1], 0);
       }},
      // The aircraft's probe passes by what the AI drives, and on the runway
      // finds the runway: it runs into an object that never acts, a hangar
      // put in its way past the runway's end.
      {"the aircraft runs into a hangar", "airdef.s", COLLISION, false, 6, 1500, "1 key 5\n",
       [] {
         const int hangar = object_of_class(SYNTH_CLASS_HANGAR);
         MissionObject* m = mission_object(hangar);
         m->x = SYNTH_AIRDEF_START_X * 256;
         m->z = (SYNTH_AIRDEF_START_Z + 6500) * 256;
         return hangar;
       },
       -1},
      {"a destroy step on a SAM site", "airdef.s", DESTROY_STEP, false, 6, 1500, "# on the runway\n",
       [] {
         scripts[0] = destroy_after(10, 0);
         give_script(object_of_class(SYNTH_CLASS_AI_HELICOPTER), scripts[0]);
         return int(mission_state.slot_ids[0]);
       },
       10},
      {"a destroy step on a vehicle on its way", "airdef.s", DESTROY_STEP, false, 6, 1500, "# on the runway\n",
       [] {
         const int car = object_of_class(SYNTH_CLASS_VEHICLE);
         mission_state.slot_ids[2] = uint16_t(car);
         scripts[1] = destroy_after(5, 2);
         give_script(object_of_class(SYNTH_CLASS_AI_HELICOPTER), scripts[1]);
         return car;
       },
       5},
  };
  for (const Case& c : cases) {
    int victim = 0;
    FlightSetup s;
    s.mission = c.mission;
    s.script = c.script;
    s.ticks = c.ticks;
    s.max_frames = c.frames;
    s.prepare = [&] { victim = c.prepare(); };
    const TracedFlight f = fly_with_traces(s, 10);
    ASSERT_NE(victim, 0) << c.name;
    const std::vector<Traced> ai = traced(f.record);
    const std::vector<WpnLine> wpn = wpn_lines(f.record);
    auto second_of = [&](int frame) { return frame * c.ticks / 256; };

    // When it was destroyed.
    int destroyed = c.destroyed_second;
    if (c.road == WEAPON) {
      for (const WpnLine& w : wpn)
        if (!w.launch && w.direct && w.id == victim) destroyed = int(w.second);
    } else if (c.road == COLLISION) {
      // The aircraft goes down in the same frame.
      for (const Traced& t : ai)
        if (t.id == 1 && t.state == 7) {
          destroyed = second_of(t.frame);
          break;
        }
    }
    ASSERT_GE(destroyed, 0) << c.name << ": never destroyed";
    if (c.falls) {
      EXPECT_EQ(mission_object(victim)->cls, SYNTH_CLASS_TRANSPORT) << c.name;
    } else {
      EXPECT_EQ(mission_object(victim)->cls, WPN_CLASS_DESTROYED) << c.name << ": a wreck";
    }

    // Nothing of it launches afterwards, nor moves, nor steps: a wreck
    // lies as it lay; a falling aircraft only falls, at no one, and is gone
    // once it strikes the ground. The first fault found, "" none.
    std::string fault;
    for (const WpnLine& w : wpn)
      if (fault.empty() && w.launch && w.from == victim && int(w.second) > destroyed)
        fault = "launched at " + std::to_string(w.second);
    bool acted_before = false;
    const Traced* first = nullptr;
    const Traced* last = nullptr;
    for (const Traced& t : ai) {
      if (t.id != victim) continue;
      if (second_of(t.frame) < destroyed) acted_before = true;
      if (second_of(t.frame) <= destroyed + 1) continue;  // the second it happened in
      if (!first) first = &t;
      last = &t;
      const std::string at = " at frame " + std::to_string(t.frame);
      if (!fault.empty()) continue;
      if (t.eng != 0 || t.target != 0) fault = "engaging" + at;
      else if (c.falls && t.state != 7) fault = "in state " + std::to_string(t.state) + at;
      else if (!c.falls && (t.x != first->x || t.z != first->z || t.state != first->state)) fault = "moved" + at;
    }
    EXPECT_EQ(fault, "") << c.name << " (destroyed in second " << destroyed << ")";
    if (c.falls) {
      ASSERT_NE(last, nullptr) << c.name;
      EXPECT_EQ(last->flags & 1, 0) << c.name << ": struck the ground";
    }
    EXPECT_EQ(acted_before, c.road != COLLISION) << c.name;
    if (c.also) {
      SCOPED_TRACE(c.name);
      c.also(f, destroyed);
    }
  }
}

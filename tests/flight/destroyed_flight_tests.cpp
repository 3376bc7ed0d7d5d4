// Destroyed objects in a flight: whatever destroys an object (a weapon, the
// aircraft running into it, a script's destroy step, also the object's own;
// a site on the ground, a vehicle on its way, an aircraft shot down),
// nothing of it launches, moves or steps its script afterwards, as the
// ZR_AI_TRACE and ZR_WPN_TRACE lines show frame by frame; the object whose
// destroy step it was goes on with its script, unless it destroyed itself.
// The air-defence mission flown as briefed: one missile silences the SAM
// site, which fires no more. And what is destroyed already is not destroyed
// again when the aircraft meets it: the mission is told once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frontend/career.h"
#include "sim/ai.h"
#include "sim/ai_bridge.h"
#include "synthgame/ai_scripts.h"
#include "synthgame/ai_tables.h"
#include "synthgame/exe_builder.h"
#include "synthgame/mission_airdef.h"
#include "synthgame/weapon_tables.h"
#include "tests/flight/flight_fixture.h"

namespace {

TracedFlight fly_with_traces(const FlightSetup& s) {
  return fly_traced(s, {{"ZR_AI_TRACE", "1"}, {"ZR_WPN_TRACE", "1"}}, [](std::string& line) {
    return starts_with(line, "ai:") || starts_with(line, "wpn:") || starts_with(line, "game: mission over");
  });
}

// The weapons' lines by frame (the AI traced every frame): a launch, made in
// the AI's tick before the frame's trace, in the frame of the next trace; a
// detonation, in the weapons' step after it, in the frame of the last.
struct FramedWpn {
  int frame;
  WpnLine line;
  int launched;  // a detonation: the frame its weapon was launched in, -1 unknown
};

std::vector<FramedWpn> framed_wpn_lines(const std::string& record) {
  std::vector<FramedWpn> out;
  // Weapons of a definition end in the order they went, each at its
  // detonation or when its lifetime has run out.
  std::map<unsigned, std::deque<std::pair<unsigned, int>>> in_flight;  // def: (second, frame) of launches
  int traced = -1;
  for (const std::string& line : lines_of(record)) {
    int frame = 0;
    if (std::sscanf(line.c_str(), "ai: f %d", &frame) == 1) {
      traced = frame;
      continue;
    }
    const std::vector<WpnLine> w = wpn_lines(line + "\n");
    if (w.empty()) continue;
    FramedWpn f{w[0].launch ? traced + 1 : traced, w[0], -1};
    std::deque<std::pair<unsigned, int>>& q = in_flight[f.line.def];
    if (f.line.launch) {
      q.emplace_back(f.line.second, f.frame);
    } else {
      const unsigned lifetime = exe_ds_byte(f.line.def + uint32_t(WPN_DEF_LIFETIME));
      while (!q.empty() && q.front().first + lifetime <= f.line.second) q.pop_front();
      if (!q.empty()) {
        f.launched = q.front().second;
        q.pop_front();
      }
    }
    out.push_back(f);
  }
  return out;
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

constexpr const char* GOING_ON = "GOING ON";

// A script that stands for `seconds`, then destroys the key object of slot
// `slot`, then says so and flies off east of the SAM site.
std::vector<uint8_t> destroy_after(uint16_t seconds, uint16_t slot) {
  SynthBytes s;
  synth_ai_stop(s, seconds);
  synth_ai_destroy_key(s, slot);
  synth_ai_message(s, GOING_ON);
  synth_ai_fly_to(s, SYNTH_AI_UNTIL_ARRIVAL, {SYNTH_AIRDEF_SAM_X + 6000, 800, SYNTH_AIRDEF_SAM_Z});
  synth_ai_stop(s, SYNTH_AI_FOR_EVER);
  return s;
}

// The AI's messages of a flight, each also shown as the flight shows it.
std::vector<std::string> g_ai_messages;
void (*g_show_message)(const char*, int) = nullptr;
void record_message(const char* text, int seconds) {
  g_ai_messages.emplace_back(text);
  g_show_message(text, seconds);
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
  struct Victim {
    int id;
    int destroyer;  // the destroy step's object
  };
  struct Case {
    const char* name;
    const char* mission;
    Road road;
    bool falls;  // an aircraft shot down; else a wreck on the ground
    int ticks, frames;
    const char* script;
    std::function<Victim()> prepare;
    // What else the flight shows (the record, the frame it was destroyed in).
    std::function<void(const TracedFlight&, int)> also = nullptr;
  };
  static std::vector<uint8_t> scripts[3];
  const Case cases[] = {
      // The air-defence mission flown as briefed: the site silent, the
      // aircraft unhit by any weapon launched after it, the mission won.
      {"a weapon on a SAM site", "airdef.s", WEAPON, false, 6, 2000, SILENCE_THE_SITE,
       [] { return Victim{mission_state.slot_ids[0], 0}; },
       [](const TracedFlight& f, int destroyed) {
         for (const FramedWpn& w : framed_wpn_lines(f.record))
           EXPECT_FALSE(!w.line.launch && w.line.direct && w.line.id == 1 && w.launched > destroyed)
               << "hit at " << w.line.second << " by a weapon of frame " << w.launched;
         static char text[MISSION_TEXT_SIZE];
         int16_t score = 0;
         ASSERT_TRUE(career_debrief_text(text, &score));
         EXPECT_GE(score, 1000) << text;
         EXPECT_EQ(std::string(text).find("The mission failed."), std::string::npos) << text;
       }},
      // The escort's transport shot down by the SAM site while the aircraft
      // stands on the runway: no kill of the player's.
      {"a weapon on an aircraft in flight", "escort.s", WEAPON, true, 48, 2000, "# on the runway\n",
       [] { return Victim{object_of_class(SYNTH_CLASS_TRANSPORT), 0}; },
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
         return Victim{hangar, 0};
       }},
      {"a destroy step on a SAM site", "airdef.s", DESTROY_STEP, false, 6, 1500, "# on the runway\n",
       [] {
         const int helicopter = object_of_class(SYNTH_CLASS_AI_HELICOPTER);
         scripts[0] = destroy_after(10, 0);
         give_script(helicopter, scripts[0]);
         return Victim{mission_state.slot_ids[0], helicopter};
       }},
      {"a destroy step on a vehicle on its way", "airdef.s", DESTROY_STEP, false, 6, 1500, "# on the runway\n",
       [] {
         const int car = object_of_class(SYNTH_CLASS_VEHICLE), helicopter = object_of_class(SYNTH_CLASS_AI_HELICOPTER);
         mission_state.slot_ids[2] = uint16_t(car);
         scripts[1] = destroy_after(5, 2);
         give_script(helicopter, scripts[1]);
         return Victim{car, helicopter};
       }},
      // Its own step writes back only what is left of it.
      {"the SAM site's own destroy step", "airdef.s", DESTROY_STEP, false, 6, 1500, "# on the runway\n",
       [] {
         const int site = mission_state.slot_ids[0];
         scripts[2] = destroy_after(10, 0);
         give_script(site, scripts[2]);
         return Victim{site, site};
       }},
  };
  for (const Case& c : cases) {
    Victim victim{};
    FlightSetup s;
    s.mission = c.mission;
    s.script = c.script;
    s.ticks = c.ticks;
    s.max_frames = c.frames;
    s.prepare = [&] { victim = c.prepare(); };
    g_ai_messages.clear();
    g_show_message = ai_bridges.message;
    ai_bridges.message = record_message;
    const TracedFlight f = fly_with_traces(s);
    ai_bridges.message = g_show_message;
    ASSERT_NE(victim.id, 0) << c.name;
    const std::vector<Traced> ai = traced(f.record);
    const std::vector<FramedWpn> wpn = framed_wpn_lines(f.record);

    // The frame it was destroyed in: a weapon's direct hit; the aircraft
    // going down, in the frame it struck; the destroy step, where its object
    // leaves its stand for the move after it (or, its own, the AI).
    int destroyed = -1;
    if (c.road == WEAPON) {
      for (const FramedWpn& w : wpn)
        if (!w.line.launch && w.line.direct && w.line.id == victim.id) destroyed = w.frame;
    } else if (c.road == COLLISION) {
      for (const Traced& t : ai)
        if (t.id == 1 && t.state == 7) {
          destroyed = t.frame;
          break;
        }
    } else {
      int last = -1;
      for (const Traced& t : ai) {
        if (t.id != victim.destroyer) continue;
        last = t.frame;
        if (destroyed < 0 && t.state == 2) destroyed = t.frame;
      }
      if (destroyed < 0 && last >= 0 && last < c.frames - 1) destroyed = last + 1;
    }
    ASSERT_GE(destroyed, 0) << c.name << ": never destroyed";
    const MissionObject* m = mission_object(victim.id);
    if (c.falls) {
      EXPECT_EQ(m->cls, SYNTH_CLASS_TRANSPORT) << c.name;
    } else {
      // A wreck, in the world as in the mission.
      EXPECT_EQ(m->cls, WPN_CLASS_DESTROYED) << c.name;
      EXPECT_EQ(m->desc, SYNTH_DESC_WRECK_SMALL) << c.name;
      EXPECT_EQ(m->y, exe_ds_word(uint32_t(m->desc) + EXE_DESC_HEIGHT)) << c.name;
    }

    // Nothing of it launches from the frame after, nor moves, nor steps: a
    // wreck lies as it lay; a falling aircraft only falls, at no one, and is
    // gone once it strikes the ground. The first fault found, "" none.
    std::string fault;
    for (const FramedWpn& w : wpn)
      if (fault.empty() && w.line.launch && w.line.from == victim.id && w.frame > destroyed)
        fault = "launched in frame " + std::to_string(w.frame);
    bool acted_before = false;
    const Traced* first = nullptr;
    const Traced* last = nullptr;
    for (const Traced& t : ai) {
      if (t.id != victim.id) continue;
      if (t.frame < destroyed) acted_before = true;
      if (t.frame <= destroyed) continue;
      if (!first) first = &t;
      last = &t;
      const std::string at = " at frame " + std::to_string(t.frame);
      if (!fault.empty()) continue;
      if (t.eng != 0 || t.target != 0) fault = "engaging" + at;
      else if (c.falls && t.state != 7) fault = "in state " + std::to_string(t.state) + at;
      else if (!c.falls && (t.x != first->x || t.z != first->z || t.state != first->state)) fault = "moved" + at;
    }
    EXPECT_EQ(fault, "") << c.name << " (destroyed in frame " << destroyed << ")";
    if (c.falls) {
      ASSERT_NE(last, nullptr) << c.name;
      EXPECT_EQ(last->flags & 1, 0) << c.name << ": struck the ground";
    }
    EXPECT_EQ(acted_before, c.road != COLLISION) << c.name;
    // The destroy step's script goes on at once, unless the step destroyed
    // its own object.
    const bool went_on = std::count(g_ai_messages.begin(), g_ai_messages.end(), GOING_ON) == 1;
    EXPECT_EQ(went_on, c.road == DESTROY_STEP && victim.destroyer != victim.id) << c.name;
    if (c.also) {
      SCOPED_TRACE(c.name);
      c.also(f, destroyed);
    }
  }
}

// The tanks mission's code counts every kill it is told of, and the
// aircraft strikes nothing destroyed without telling it again. A flight
// bombs a hangar put in one of its slots, south of the start where nothing
// else stands, with two missiles, then flies down to the ground at its
// wreck: the mission is told once, and the wreck, out of what can be hit as
// in the 1990 game, stops nothing. Where the approach meets the ground comes
// from a flight that meets it short of the wreck. And a take-off run into a
// ruin the mission placed (a hangar of the destroyed class, past the
// runway's end) ends the flight and tells the mission nothing.
TEST(DestroyedInFlight, WhatIsDestroyedAlreadyIsNotDestroyedAgain) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  constexpr int32_t FT = 256;
  constexpr int32_t HANGAR_AT = -8000;  // ft north of the start
  struct Flown {
    int32_t place_z, end_z;  // ft: where the approach was put, where the aircraft ended
    std::string record, debrief;
  };
  auto flown = [](const TracedFlight& f, int32_t place_z) {
    Flown out{place_z, 0, f.record, ""};
    std::sscanf(line_starting(f.record, "game: mission over").c_str(),
                "game: mission over at frame %*d, clock %*ds: status %*d, dead %*d, ejected %*d, pos %*d,%*d,%d",
                &out.end_z);
    static char text[MISSION_TEXT_SIZE];
    int16_t score = 0;
    EXPECT_TRUE(career_debrief_text(text, &score));
    out.debrief = text;
    return out;
  };
  auto keep = [](std::string& l) { return starts_with(l, "wpn:") || starts_with(l, "game: mission over"); };
  // The hangar put at `at` ft north of the start in slot 4 (counted, worth
  // nothing), as the destroyed class when `ruin`.
  auto hangar_in_slot = [](int32_t at, bool ruin) {
    const int hangar = object_of_class(SYNTH_CLASS_HANGAR);
    MissionObject* m = mission_object(hangar);
    m->x = mission_state.start_point.x;
    m->z = mission_state.start_point.z + at * FT;
    if (ruin) m->cls = WPN_CLASS_DESTROYED;
    mission_state.slot_ids[4] = uint16_t(hangar);
    return hangar;
  };

  // Bombed, then the approach put `back` ft short of it, the engine idle,
  // the nose down.
  auto bomb_and_fly_down = [&](int32_t back) {
    int hangar = 0;
    FlightSetup s;
    s.mission = "tanks.s";
    s.ticks = 6;
    s.max_frames = 2500;
    s.script = "1 key 5\n400 stick 0 60\n780 stick 0 0\n800 place 0 " + std::to_string(HANGAR_AT - 4500) +
               " 0\n840 key s\n848 key w\n856 key Space\n920 key w\n928 key Space\n1150 place 0 " +
               std::to_string(HANGAR_AT - back) + " 0\n1150 key 1\n1150 stick 0 -20\n";
    s.prepare = [&] {
      // The television-guided missiles of stations 3 and 4 on the first two.
      career.pilot.loadout[1] = career.pilot.loadout[2] = career.pilot.loadout[3];
      hangar = hangar_in_slot(HANGAR_AT, false);
      mission_briefing_text();  // the mission's code starts counting
    };
    const TracedFlight f = fly_traced(s, {{"ZR_WPN_TRACE", "1"}}, keep);
    EXPECT_EQ(mission_object(hangar)->cls, WPN_CLASS_DESTROYED) << f.record;
    return flown(f, mission_state.start_point.z / FT + HANGAR_AT - back);
  };
  const Flown short_of_it = bomb_and_fly_down(4100);
  const int32_t wreck_z = mission_state.start_point.z / FT + HANGAR_AT;
  ASSERT_LT(short_of_it.end_z, wreck_z - 100) << short_of_it.record;
  const Flown at_it = bomb_and_fly_down(short_of_it.end_z - short_of_it.place_z);
  EXPECT_LE(std::abs(at_it.end_z - wreck_z), 5) << at_it.record;
  EXPECT_NE(at_it.debrief.find("Tanks destroyed: 1."), std::string::npos) << at_it.debrief;

  FlightSetup s;
  s.mission = "tanks.s";
  s.script = "1 key 5\n";
  s.ticks = 6;
  s.max_frames = 1500;
  int ruin = 0;
  s.prepare = [&] {
    ruin = hangar_in_slot(6500, true);
    mission_briefing_text();
  };
  const Flown into_ruin = flown(fly_traced(s, {{"ZR_WPN_TRACE", "1"}}, keep), 0);
  EXPECT_EQ(career.fate, FATE_CRASHED) << into_ruin.record;
  EXPECT_LE(std::abs(into_ruin.end_z - (mission_state.start_point.z / FT + 6500)), 60) << into_ruin.record;
  EXPECT_EQ(mission_object(ruin)->desc, SYNTH_DESC_HANGAR) << "not wrecked again";
  EXPECT_NE(into_ruin.debrief.find("Tanks destroyed: 0."), std::string::npos) << into_ruin.debrief;
}

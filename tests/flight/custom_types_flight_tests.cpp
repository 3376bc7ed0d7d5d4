// Every object type a custom mission can name does its part, over the type
// table the mission files are checked against (so a class added later is
// tried too): a type the AI drives as an aircraft, a helicopter or a vehicle
// flies or drives to the point its script names; and a type with a class,
// alone in a custom mission that asks for its destruction, is designated
// from the cockpit, launched at, struck directly and destroyed by that one
// hit. Scenery has no class: nothing drives or destroys it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "custom/score.h"
#include "frontend/career.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "sim/ai_internal.h"
#include "tests/flight/flight_fixture.h"
#include "tests/sim/ai_fixture.h"

namespace {

// Every pylon a heavy stand-off missile: one hit of it destroys any class
// of the synthetic game that has its hit points.
constexpr uint8_t HEAVY = 11;
constexpr uint8_t LOADOUT[11] = {0, HEAVY, HEAVY, HEAVY, HEAVY, HEAVY, HEAVY, HEAVY, HEAVY, HEAVY, HEAVY};

struct VocabularyType {
  std::string name;
  uint16_t cls;  // 0: scenery
};

std::vector<VocabularyType> vocabulary() {
  std::vector<VocabularyType> out;
  for (int i = 0; i < custom_types_count(); i++) {
    int number = 0;
    const char* name = custom_type_get(i, &number, nullptr, nullptr);
    uint16_t cls = 0, desc = 0;
    mission_command_lookup(number, &cls, &desc);
    out.push_back({name, cls});
  }
  return out;
}

uint16_t performance(uint16_t cls, int word) {
  return exe_ds_word(uint32_t(exe_ds_word(uint32_t(cls) + AI_CLASS_PERFORMANCE)) + 2u * uint32_t(word));
}

// The class flown or driven at height y ft to a point 6144 ft east and as
// far north (on the grid the destinations keep), on a script that stops it
// there: the feet between it and the point when it stopped, -1 when it
// never did. It is never faster than its top speed.
int32_t miss_at_arrival(uint16_t cls, int32_t y) {
  constexpr int32_t X = 30720, Z = 30720, D = 6144;
  AiScope s;
  SynthBytes script;
  synth_ai_fly_to(script, SYNTH_AI_UNTIL_ARRIVAL, {X + D, y, Z + D});
  synth_ai_stop(script, SYNTH_AI_FOR_EVER);
  const int id = s.add(ai_object(cls, X, y, Z, 0, script));
  s.start();
  const int32_t top = performance(cls, AI_PERF_MAX);
  EXPECT_GT(top, 0) << "no top speed";
  // Generous: the whole way at a tenth of the top speed, and time to turn.
  const int deadline = 2 * D * 10 / std::max(top, 1) + 300;
  int32_t fastest = 0;
  while (ai_inputs.second < deadline) {
    s.run(32);  // a second
    const int32_t speed = s.rec(id).speed;
    fastest = std::max(fastest, speed);
    if (s.rec(id).movement_state == 0) {
      EXPECT_LE(fastest, top * 256);
      const WorldObject* w = s.world_object(id);
      return std::abs(w->x / FT - (X + D)) + std::abs(w->z / FT - (Z + D));
    }
  }
  return -1;
}

// One object of the type, 12000 ft north of the start, to be destroyed.
std::string mission_of(const std::string& type) {
  return "{\"format\": 1, \"title\": \"One of a kind\", \"year\": 1991, \"populate\": false,\n"
         "\"objects\": [{\"id\": \"it\", \"type\": \"" + type +
         "\", \"near\": \"start\", \"dz\": 12000, \"target\": true}],\n"
         "\"objectives\": [{\"type\": \"destroy\", \"targets\": \"it\"}],\n"
         "\"briefing\": \"b\", \"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}";
}

// Off the runway, put 4000 ft south of the object heading for it, which is
// designated (Enter) and launched at from the first pylon.
const char* const ATTACK =
    "1 key 5\n100 stick 0 60\n195 stick 0 0\n"
    "200 place 0 8000 0\n"
    "210 key Enter\n212 key w\n214 key Space\n"
    "700 end\n";

}  // namespace

TEST(CustomMissionTypes, EachDrivenTypeReachesItsPointAndEachClassFallsToADirectHit) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const std::vector<VocabularyType> types = vocabulary();
  ASSERT_FALSE(types.empty());
  for (const VocabularyType& t : types) {
    if (!t.cls) continue;
    SCOPED_TRACE(t.name);
    const uint8_t kind = exe_ds_byte(uint32_t(t.cls) + EXE_CLASS_KIND);
    const bool driven = exe_ds_byte(uint32_t(t.cls) + EXE_CLASS_AI_FLAGS) & EXE_CLASS_AI_BRAINS;
    // Sites and buildings stand; aircraft are on their way at 2000 ft, and
    // pass their point at up to a turn's width.
    if (driven && kind <= AI_KIND_VEHICLE) {
      const int32_t miss = miss_at_arrival(t.cls, kind == AI_KIND_VEHICLE ? 0 : 2000);
      EXPECT_GE(miss, 0) << "never reached its point";
      EXPECT_LE(miss, kind == AI_KIND_VEHICLE ? 200 : 1500);
    }

    const CustomFlight custom(mission_of(t.name));
    ASSERT_TRUE(custom.ok()) << custom.error();
    FlightSetup s;
    s.mission = "*CMx";
    s.script = ATTACK;
    s.ticks = 24;
    s.max_frames = 800;
    s.time_of_day = 0;
    s.prepare = [] {
      std::memcpy(career.pilot.loadout, LOADOUT, sizeof LOADOUT);
      // Held where it stands: an aircraft would take off and outfly the
      // missile, which is not what is tried here.
      mission_object(custom_score_runtime_id(0))->brains = 0;
    };
    const TracedFlight f = fly_traced(s, {{"ZR_WPN_TRACE", "1"}}, [](std::string& l) {
      return starts_with(l, "wpn: t ") || starts_with(l, "game: mission over");
    });
    const int id = custom_score_runtime_id(0);
    ASSERT_NE(id, 0) << f.err;
    int launches = 0, at_it = 0, direct_hits = 0;
    for (const WpnLine& w : wpn_lines(f.record)) {
      if (w.launch && w.from == 1) {
        launches++;
        at_it += w.target == id;
      } else if (!w.launch) {
        direct_hits += w.direct && w.id == id;
      }
    }
    EXPECT_EQ(launches, 1) << f.record;
    EXPECT_EQ(at_it, 1) << "not launched at it\n" << f.record;
    EXPECT_EQ(direct_hits, 1) << f.record;
    EXPECT_EQ(custom_objective_result(0, 0), 2) << "not destroyed\n" << f.record;
  }
}

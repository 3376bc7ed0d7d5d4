// Custom missions flown in-process from Halvreth Field: each threat placed
// by the player's way attacks it with a weapon that flies and hits (an enemy
// aircraft patrolling where it was placed, an AA gun, a rocket gunship, a
// Fighter of the player's class left unmarked); each armed type marked as
// the player's friend fires neither at itself nor at the player; an unarmed
// type takes no target; and a static target the mission marks scores when
// destroyed and wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "custom/score.h"
#include "frontend/career.h"
#include "sim/ai_internal.h"
#include "tests/flight/flight_fixture.h"

namespace {

constexpr int32_t START_X = 46000, START_Z = 30500;  // Halvreth Field's start, ft
constexpr int32_t NEAR_START_Z = 1500;  // "near start" counts z from 1500 ft beyond the start

// A 1991 mission from Halvreth Field to Morlund by a waypoint 80000 ft north
// of the start, with one object near the start (at a height when alt is not
// 0) and the objective of destroying it, or, when it is the player's friend,
// of protecting it.
std::string mission_with(const char* type, int32_t dx, int32_t dz, int32_t alt, bool friendly = false) {
  char object[192];
  std::snprintf(object, sizeof object,
                "{\"id\": \"it\", \"type\": \"%s\", \"near\": \"start\", \"dx\": %d, \"dz\": %d, %s}", type, int(dx),
                int(dz), friendly ? "\"friendly\": true" : "\"target\": true");
  std::string placed = object;
  if (alt) placed.insert(placed.size() - 1, ", \"alt\": " + std::to_string(alt));
  return std::string("{\"format\": 1, \"title\": \"T\", \"year\": 1991, \"start\": {\"airbase\": \"Halvreth Field\"}, "
                     "\"landing\": {\"airbase\": \"Morlund\"}, \"populate\": false, "
                     "\"waypoints\": [{\"name\": \"North\", \"near\": \"start\", \"dz\": 80000}], \"objects\": [") +
         placed + "], \"objectives\": [" +
         (friendly ? "{\"type\": \"protect\", \"objects\": \"it\"}" : "{\"type\": \"destroy\"}") +
         "], \"briefing\": \"b\", \"debriefing\": {\"success\": \"Well done.\", \"failure\": \"f\"}}";
}

std::string line(int frame, const std::string& text) { return std::to_string(frame) + " " + text + "\n"; }

// The active custom mission flown on the script at 24 ticks a frame for at
// most `frames` (prepare run after its load), with the weapons' trace and
// the AI's every 20 frames.
TracedFlight fly_custom(std::string script, int frames, std::function<void()> prepare = {}) {
  FlightSetup s;
  s.mission = "*CMx";
  s.script = std::move(script);
  s.ticks = 24;
  s.max_frames = frames;
  s.prepare = std::move(prepare);
  return fly_traced(s, {{"ZR_WPN_TRACE", "1"}, {"ZR_AI_TRACE", "20"}},
                    [](std::string& l) { return starts_with(l, "wpn:") || starts_with(l, "ai:"); });
}

// At 24 ticks a frame: full power, the take-off, the climb flattened near
// 2900 ft, then the aircraft held at one point (x, z ft from the start) by a
// place line every frame: a target that stands in the air.
constexpr int HOLD_FROM = 850, HOLD_TO = 2500;
std::string held_at(int32_t x, int32_t z) {
  std::string s = "1 key 5\n100 stick 0 60\n195 stick 0 0\n800 stick 0 -30\n830 stick 0 0\n";
  const std::string place = "place " + std::to_string(x) + " " + std::to_string(z) + " 0";
  for (int f = HOLD_FROM; f <= HOLD_TO; f++) s += line(f, place);
  return s + line(HOLD_TO + 1, "end");
}

// At 24 ticks a frame: full power, the take-off and the climb, flattened
// near 600 ft; then on north, toward the waypoint, in level flight at about
// 550 ft/s, a few feet higher every second (some 1100 ft at the end).
constexpr int PASS_FRAMES = 2000;
const char* const LEVEL_NORTH = "1 key 5\n100 stick 0 60\n195 stick 0 0\n330 stick 0 -30\n360 stick 0 0\n2000 end\n";

struct Threat {
  const char* name;
  const char* type;
  int32_t dx, dz, alt;  // its place near the start, as the mission gives it
  uint16_t def;         // the weapon it fires
  bool flies;           // an aircraft or a helicopter
  bool passed;          // flown past; else the aircraft is held in its reach
};

// Each threat stands or flies within a mile or so of the aircraft's way
// north, some 20000 ft from the start. The enemy's aircraft are passed in
// level flight: they chase the aircraft and launch at it. The AA gun's
// shells and the gunship's rockets are tried on the aircraft held in the
// air near them.
constexpr int32_t HOLD_X = 0, HOLD_Z = 20000;
const Threat THREATS[] = {
    {"EnemyFighter", "Enemy fighter", -3000, 23000, 3500, 0xDA40, true, true},
    {"Interceptor", "Interceptor", -3000, 18500, 3000, 0xDA40, true, true},
    {"AaGun", "AA gun", 0, 20000, 0, 0xDAC0, false, false},
    {"RocketGunship", "Gunship", 0, 22500, 2000, 0xDB00, true, false},
    // Not the enemy's class, but armed and not marked friendly: it attacks the
    // aircraft held near it.
    {"UnmarkedFighter", "Fighter", -3000, 23000, 3500, 0xDA40, true, false},
};

// Whether the type table, which the editor's palette and map read, says
// that objects of the type attack unless marked friendly.
bool type_attacks(const char* type) {
  bool attacks = false;
  custom_type_get(custom_type_find(type), nullptr, nullptr, nullptr, &attacks);
  return attacks;
}

// The object launches nothing in the flight, is traced, and every target it
// holds in the trace is one that allowed takes.
void expect_no_launch_and_targets(const TracedFlight& f, int id, const std::function<bool(int)>& allowed) {
  for (const WpnLine& w : wpn_lines(f.record)) ASSERT_FALSE(w.launch && w.from == id) << "at " << w.second;
  bool traced_it = false;
  for (const Traced& t : traced(f.record)) {
    if (t.id != id) continue;
    traced_it = true;
    ASSERT_TRUE(allowed(t.target)) << "frame " << t.frame << ", target " << t.target;
  }
  EXPECT_TRUE(traced_it) << f.record;
}

void PrintTo(const Threat& c, std::ostream* out) { *out << c.name; }

class CustomThreat : public testing::TestWithParam<Threat> {};

}  // namespace

TEST_P(CustomThreat, AttacksThePlayerWithAWeaponThatFliesAndHits) {
  const Threat& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const CustomFlight mission(mission_with(c.type, c.dx, c.dz, c.alt));
  ASSERT_TRUE(mission.ok()) << mission.error();
  EXPECT_TRUE(type_attacks(c.type));
  int32_t area[4] = {};  // x min, x max, z min, z max, ft
  const TracedFlight f = fly_custom(c.passed ? std::string(LEVEL_NORTH) : held_at(HOLD_X, HOLD_Z),
                                    (c.passed ? PASS_FRAMES : HOLD_TO) + 10, [&] {
                                      for (int k = 0; k < 4; k++) area[k] = mission_state.target_area[k] / 256;
                                    });
  const int id = custom_score_runtime_id(0);
  ASSERT_NE(id, 0) << f.err;
  int launches = 0, hits = 0;
  for (const WpnLine& w : wpn_lines(f.record)) {
    if (w.launch && w.from == id) {
      EXPECT_EQ(w.def, c.def) << "at " << w.second;
      EXPECT_GT(w.speed, 0) << "at " << w.second;
      launches++;
    }
    // A weapon's own direct hit on the player (id 1).
    if (!w.launch && w.def == c.def && w.direct && w.id == 1) hits++;
  }
  EXPECT_GT(launches, 0) << f.record;
  EXPECT_GT(hits, 0) << f.record;
  for (const Traced& t : traced(f.record)) {
    // Passed in level flight, from the climb's end on: 500 to 1300 ft.
    if (t.id == 1 && c.passed && t.frame >= 450) {
      EXPECT_TRUE(t.y > 500 && t.y < 1300) << "frame " << t.frame;
    }
    // An aircraft keeps to the mission's area as it patrols and attacks.
    if (t.id == id && c.flies) {
      EXPECT_TRUE(t.x >= area[0] && t.x <= area[1] && t.z >= area[2] && t.z <= area[3]) << "frame " << t.frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomThreat, testing::ValuesIn(THREATS),
                         [](const testing::TestParamInfo<Threat>& p) { return std::string(p.param.name); });

namespace {

// A type placed near the start, as the mission gives it.
struct Placed {
  const char* name;
  const char* type;
  int32_t dx, dz, alt;
};

void PrintTo(const Placed& c, std::ostream* out) { *out << c.name; }

// The armed types, each the player's friend and placed where a threat of its
// kind is above: it takes neither itself nor the player as its target.
const Placed FRIENDS[] = {
    {"SamSite", "SAM site", 0, 20000, 0},
    {"SamBattery", "SAM battery", 0, 20000, 0},
    {"AaGun", "AA gun", 0, 20000, 0},
    {"BattleTank", "Battle tank", 0, 20000, 0},
    {"Gunship", "Gunship", 0, 22500, 2000},
    {"Fighter", "Fighter", -3000, 23000, 3500},
    {"EnemyFighter", "Enemy fighter", -3000, 23000, 3500},
    {"Interceptor", "Interceptor", -3000, 18500, 3000},
};

class CustomFriend : public testing::TestWithParam<Placed> {};

}  // namespace

TEST_P(CustomFriend, FiresNeitherAtItselfNorAtThePlayer) {
  const Placed& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const CustomFlight mission(mission_with(c.type, c.dx, c.dz, c.alt, true));
  ASSERT_TRUE(mission.ok()) << mission.error();
  EXPECT_TRUE(type_attacks(c.type));  // unless marked friendly, as it is here
  int id = 0;
  const TracedFlight f = fly_custom(held_at(HOLD_X, HOLD_Z), HOLD_TO + 10, [&] {
    for (int k = 3; k <= mission_state.object_count && !id; k++)
      if (mission_object(k)->is_friend) id = k;
  });
  ASSERT_NE(id, 0) << f.err;
  const uint16_t cls = mission_object(id)->cls;
  ASSERT_NE(ai_class_weapon(cls, 0), 0) << "unarmed";
  // Nothing else is there to launch at.
  expect_no_launch_and_targets(f, id, [&](int target) { return target != id && target != 1; });
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomFriend, testing::ValuesIn(FRIENDS),
                         [](const testing::TestParamInfo<Placed>& p) { return std::string(p.param.name); });

namespace {

// Types without weapons, unmarked, where the threats stand or fly: none
// takes a target or launches, and the type table says they do not attack.
const Placed UNARMED[] = {
    {"ScoutCar", "Scout car", 0, 20000, 0},
    {"Radar", "Radar", 0, 20000, 0},
    {"Helicopter", "Helicopter", 0, 22500, 2000},
    {"Transport", "Transport", -3000, 23000, 3500},
};

class CustomUnarmed : public testing::TestWithParam<Placed> {};

}  // namespace

TEST_P(CustomUnarmed, TakesNoTarget) {
  const Placed& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const CustomFlight mission(mission_with(c.type, c.dx, c.dz, c.alt));
  ASSERT_TRUE(mission.ok()) << mission.error();
  EXPECT_FALSE(type_attacks(c.type));
  const TracedFlight f = fly_custom(held_at(HOLD_X, HOLD_Z), HOLD_TO + 10);
  const int id = custom_score_runtime_id(0);
  ASSERT_NE(id, 0) << f.err;
  expect_no_launch_and_targets(f, id, [](int target) { return target == 0; });
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomUnarmed, testing::ValuesIn(UNARMED),
                         [](const testing::TestParamInfo<Placed>& p) { return std::string(p.param.name); });

namespace {

// The weapons of the targets' flights: the camera, four television-guided
// missiles, a rocket pod, three bombs and a heat seeker.
constexpr uint8_t LOADOUT[11] = {0, 4, 4, 4, 4, 6, 3, 3, 3, 0, 1};

struct Target {
  const char* name;
  const char* type;
  int points;  // the class's
};

const Target TARGETS[] = {{"Hangar", "Hangar", 30}, {"Bridge", "Bridge", 100}};

void PrintTo(const Target& c, std::ostream* out) { *out << c.name; }

class CustomTarget : public testing::TestWithParam<Target> {};

}  // namespace

// The target stands 20000 ft north of the start, away from the airfield's own
// hangars: the aircraft is put 4000 ft south of it once airborne and fires
// its four missiles at it, one station after the other.
TEST_P(CustomTarget, DestroyedScoresItsPointsAndMeetsTheObjective) {
  const Target& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  constexpr int32_t AHEAD = 20000;
  const CustomFlight mission(mission_with(c.type, 0, AHEAD, 0));
  ASSERT_TRUE(mission.ok()) << mission.error();
  std::string script = "1 key 5\n100 stick 0 60\n195 stick 0 0\n" +
                       line(200, "place 0 " + std::to_string(NEAR_START_Z + AHEAD - 4000) + " 0");
  for (int k = 0; k < 4; k++) {
    const int at = 210 + 40 * k;
    script += line(at, "key Enter") + line(at + 2, "key w") + line(at + 4, "key Space");
  }
  script += line(600, "end");
  const TracedFlight f =
      fly_custom(script, 700, [] { std::memcpy(career.pilot.loadout, LOADOUT, sizeof LOADOUT); });
  const int id = custom_score_runtime_id(0);
  ASSERT_NE(id, 0) << f.err;
  EXPECT_NE(f.record.find("(id " + std::to_string(id) + " "), std::string::npos) << f.record;
  EXPECT_EQ(wpn_object_hp(id), 0) << f.record;
  // The weapons' score of the flight, before the debrief turns it into the
  // mission's.
  EXPECT_EQ(career.mission_score, c.points) << f.record;
  EXPECT_EQ(custom_objective_result(0, career.landing_quality), 2) << f.record;
  static char text[MISSION_TEXT_SIZE];
  int16_t score = 0;
  ASSERT_TRUE(career_debrief_text(text, &score));
  EXPECT_EQ(score, 1000) << f.record;
  EXPECT_NE(std::string(text).find("Well done."), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomTarget, testing::ValuesIn(TARGETS),
                         [](const testing::TestParamInfo<Target>& p) { return std::string(p.param.name); });

// Custom missions flown in-process from Halvreth Field: each threat placed
// by the player's way attacks it with a weapon that flies and hits (an enemy
// aircraft patrolling where it was placed, an AA gun, a rocket gunship, a
// Fighter of the player's class left unmarked); each armed type marked as
// the player's friend fires neither at itself nor at the player; an unarmed
// type takes no target; every type with a class, beside the aircraft as it
// stands on its runway, chooses it and fires exactly when the types list
// marks the type as attacking; a static target the mission marks scores when
// destroyed and wins, on the map and at the farthest the check accepts past
// each of its edges; a target to photograph is photographed there too; a
// pickup's helicopter flies to a zone far past the map and home, by the
// flight's clock as the check says; and a required destroy and protect of
// one group cannot both be met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "custom/custom.h"
#include "custom/score.h"
#include "frontend/career.h"
#include "sim/ai_internal.h"
#include "tests/flight/flight_fixture.h"

namespace {

constexpr int32_t START_X = 46000, START_Z = 30500;  // Halvreth Field's start, ft
constexpr int32_t NEAR_START_Z = 1500;  // "near start" counts z from 1500 ft beyond the start

// A mission of the year (1991 unless given) from Halvreth Field to Morlund
// by a waypoint 80000 ft north of the start, with one object where position
// (its JSON keys) puts it: a target of the objective, or the player's friend.
std::string mission_at(const char* type, const std::string& position, bool friendly,
                       const std::string& objective, int year = 1991) {
  const std::string placed = std::string("{\"id\": \"it\", \"type\": \"") + type + "\", " + position + ", " +
                             (friendly ? "\"friendly\": true}" : "\"target\": true}");
  return "{\"format\": 1, \"title\": \"T\", \"year\": " + std::to_string(year) +
         ", \"start\": {\"airbase\": \"Halvreth Field\"}, "
         "\"landing\": {\"airbase\": \"Morlund\"}, \"populate\": false, "
         "\"waypoints\": [{\"name\": \"North\", \"near\": \"start\", \"dz\": 80000}], \"objects\": [" +
         placed + "], \"objectives\": [" + objective +
         "], \"briefing\": \"b\", \"debriefing\": {\"success\": \"Well done.\", \"failure\": \"f\"}}";
}

// The object near the start (at a height when alt is not 0), with the
// objective of destroying it, or, when it is the player's friend, of
// protecting it.
std::string mission_with(const char* type, int32_t dx, int32_t dz, int32_t alt, bool friendly = false) {
  std::string position = "\"near\": \"start\", \"dx\": " + std::to_string(dx) + ", \"dz\": " + std::to_string(dz);
  if (alt) position += ", \"alt\": " + std::to_string(alt);
  return mission_at(type, position, friendly,
                    friendly ? "{\"type\": \"protect\", \"objects\": \"it\"}" : "{\"type\": \"destroy\"}");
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

// Every type with a class, unmarked, beside the aircraft as it stands at its
// start on the runway: one the types list marks as attacking chooses it and
// fires one of its class's weapons; any other does neither. Where a type is
// put follows its kind: an aircraft 8000 ft south of the aircraft, 1000 ft
// up and flying at it; a helicopter on the ground 2000 ft south of it, within
// the airfield's bounds; anything else on the ground 300 ft east of it,
// facing it, as a vehicle does not turn to aim.
struct Beside {
  const char* name;
  const char* type;
};

const Beside BESIDE[] = {
    {"BattleTank", "Battle tank"},
    {"SamSite", "SAM site"},
    {"SamBattery", "SAM battery"},
    {"AaGun", "AA gun"},
    {"Gunship", "Gunship"},
    {"Fighter", "Fighter"},
    {"Interceptor", "Interceptor"},
    {"EnemyFighter", "Enemy fighter"},
    {"Hangar", "Hangar"},
    {"Bridge", "Bridge"},
    {"Radar", "Radar"},
    {"ScoutCar", "Scout car"},
    {"ConvoyTruck", "Convoy truck (TRUCK)"},
    {"ConvoyTransport", "Convoy truck (TRANSPORT)"},
    {"Helicopter", "Helicopter"},
    {"Transport", "Transport"},
};
constexpr int BESIDE_FRAMES = 600;  // 56 s at 24 ticks a frame

// The JSON keys that put an object of the kind (the types list's word)
// beside the aircraft at its start ("near start" counts z from 1500 ft
// beyond it).
std::string beside(const std::string& kind) {
  if (kind == "aircraft") return "\"near\": \"start\", \"dz\": -9500, \"alt\": 1000";
  if (kind == "helicopter") return "\"near\": \"start\", \"dz\": -3500";
  return "\"near\": \"start\", \"dx\": 300, \"dz\": -1500, \"heading\": 90";
}

void PrintTo(const Beside& c, std::ostream* out) { *out << c.name; }

class CustomBeside : public testing::TestWithParam<Beside> {};

}  // namespace

TEST(CustomBesideTable, HoldsEveryTypeWithAClass) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  std::vector<std::string> listed, flown;
  for (int i = 0; i < custom_types_count(); i++) {
    const char* kind = nullptr;
    const char* name = custom_type_get(i, nullptr, &kind, nullptr);
    if (std::strcmp(kind, "scenery") != 0) listed.push_back(name);
  }
  for (const Beside& c : BESIDE) flown.push_back(c.type);
  std::sort(listed.begin(), listed.end());
  std::sort(flown.begin(), flown.end());
  EXPECT_EQ(flown, listed);
}

TEST_P(CustomBeside, ChoosesTheStandingAircraftAndFiresOnlyWhenMarkedAttacking) {
  const Beside& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const char* kind = nullptr;
  bool attacks = false;
  ASSERT_NE(custom_type_get(custom_type_find(c.type), nullptr, &kind, nullptr, &attacks), nullptr);
  const CustomFlight mission(mission_at(c.type, beside(kind), false, "{\"type\": \"destroy\"}"));
  ASSERT_TRUE(mission.ok()) << mission.error();
  const TracedFlight f = fly_custom(line(BESIDE_FRAMES, "end"), BESIDE_FRAMES + 10);
  const int id = custom_score_runtime_id(0);
  ASSERT_NE(id, 0) << f.err;
  // A class the AI does not drive has no record to trace.
  const uint16_t cls = mission_object(id)->cls;
  bool chose = false;
  for (const Traced& t : traced(f.record)) chose = chose || (t.id == id && t.target != 0);
  int launches = 0;
  for (const WpnLine& w : wpn_lines(f.record)) {
    if (!w.launch || w.from != id) continue;
    EXPECT_TRUE(w.def == ai_class_weapon(cls, 0) || w.def == ai_class_weapon(cls, 1)) << "at " << w.second;
    launches++;
  }
  EXPECT_EQ(chose, attacks) << f.record;
  EXPECT_EQ(launches > 0, attacks) << f.record;
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomBeside, testing::ValuesIn(BESIDE),
                         [](const testing::TestParamInfo<Beside>& p) { return std::string(p.param.name); });

namespace {

// The weapons of the targets' flights: the camera, four television-guided
// missiles, a rocket pod, three bombs and a heat seeker.
constexpr uint8_t LOADOUT[11] = {0, 4, 4, 4, 4, 6, 3, 3, 3, 0, 1};

// Where a target stands and where the aircraft is put to attack it (place
// X Z H: feet from the start, a heading). Every flight of the tables below
// takes off on the same keys and is put there at frame 200.
struct Attack {
  std::string position;  // the target's JSON keys
  int32_t place_x, place_z, heading;
};

std::string attack_script(const Attack& a, const char* designate, bool launch) {
  std::string script = "1 key 5\n100 stick 0 60\n195 stick 0 0\n" +
                       line(200, "place " + std::to_string(a.place_x) + " " + std::to_string(a.place_z) + " " +
                                     std::to_string(a.heading));
  for (int k = 0; k < 4; k++) {
    const int at = 210 + 40 * k;
    script += line(at, std::string("key ") + designate) + (launch ? line(at + 2, "key w") : "") + line(at + 4, "key Space");
  }
  return script + line(600, "end");
}

// 20000 ft north of the start, away from the airfield's own hangars, the
// aircraft put 4000 ft south of it.
constexpr int32_t AHEAD = 20000;
const Attack NORTH_OF_THE_START = {"\"near\": \"start\", \"dz\": " + std::to_string(AHEAD), 0,
                                   NEAR_START_Z + AHEAD - 4000, 0};

// Past the map (0..262144 ft each way), where the flight holds the aircraft
// at the edge: put beyond it, heading for the target, it stays there. The
// farthest the check accepts is the type's far distance less 1001 ft (a tank
// and a truck 9239 ft, a radar 11287, a hangar 23575). Heading west, the
// aircraft flies a little north of the target: a missile heading west drops
// a target to the north-west of it.
Attack past_the_map(int32_t x, int32_t z, int32_t place_x, int32_t place_z, int32_t heading) {
  return {"\"x\": " + std::to_string(x) + ", \"z\": " + std::to_string(z), place_x - START_X, place_z - START_Z,
          heading};
}

// The debrief of the mission just flown: its raw score and a text it shows.
void expect_debrief(int16_t score, const char* shows, const TracedFlight& f) {
  static char text[MISSION_TEXT_SIZE];
  int16_t raw = 0;
  ASSERT_TRUE(career_debrief_text(text, &raw));
  EXPECT_EQ(raw, score) << f.record;
  EXPECT_NE(std::string(text).find(shows), std::string::npos) << text;
}

struct Target {
  const char* name;
  const char* type;
  int points;  // the class's
  Attack attack;
};

const Target TARGETS[] = {
    {"Hangar", "Hangar", 30, NORTH_OF_THE_START},
    {"Bridge", "Bridge", 100, NORTH_OF_THE_START},
    {"TankWestOfTheMap", "Battle tank", 20, past_the_map(-9239, 52000, -1000, 52030, 720)},
    {"TruckSouthOfTheMap", "Convoy truck (TRUCK)", 20, past_the_map(49000, -9239, 49030, -1000, 1440)},
    {"RadarEastOfTheMap", "Radar", 40, past_the_map(273431, 52000, 263000, 52030, 2160)},
    {"RadarNorthOfTheMap", "Radar", 40, past_the_map(49000, 273431, 49030, 263000, 0)},
    {"TankOffTheNorthEastCorner", "Battle tank", 20, past_the_map(266144, 267383, 263000, 263000, 2581)},
    // What the weapons find only in the collision grid, west and south on
    // its edge: the aircraft attacks it from the map.
    {"RadarOnTheWestEdge", "Radar", 40, past_the_map(0, 52000, 3000, 52030, 720)},
    {"SamSiteOnTheSouthEdge", "SAM site", 40, past_the_map(49000, 0, 49030, 3000, 1440)},
};

void PrintTo(const Target& c, std::ostream* out) { *out << c.name; }

class CustomTarget : public testing::TestWithParam<Target> {};

}  // namespace

// The aircraft designates the target and fires its four missiles at it, one
// station after the other.
TEST_P(CustomTarget, DestroyedScoresItsPointsAndMeetsTheObjective) {
  const Target& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const CustomFlight mission(mission_at(c.type, c.attack.position, false, "{\"type\": \"destroy\"}"));
  ASSERT_TRUE(mission.ok()) << mission.error();
  const TracedFlight f = fly_custom(attack_script(c.attack, "Enter", true), 700,
                                    [] { std::memcpy(career.pilot.loadout, LOADOUT, sizeof LOADOUT); });
  const int id = custom_score_runtime_id(0);
  ASSERT_NE(id, 0) << f.err;
  EXPECT_NE(f.record.find("(id " + std::to_string(id) + " "), std::string::npos) << f.record;
  EXPECT_EQ(wpn_object_hp(id), 0) << f.record;
  // The weapons' score of the flight, before the debrief turns it into the
  // mission's.
  EXPECT_EQ(career.mission_score, c.points) << f.record;
  EXPECT_EQ(custom_objective_result(0, career.landing_quality), 2) << f.record;
  expect_debrief(1000, "Well done.", f);
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomTarget, testing::ValuesIn(TARGETS),
                         [](const testing::TestParamInfo<Target>& p) { return std::string(p.param.name); });

namespace {

// The types drawn from farthest, which the check lets lie 23575 ft past the
// map of 1992 (their far distance less 1001 ft): only the heavy stand-off
// missile, of which the loadout lets a pilot of any rank mount one, finds
// them from the edge at every time of day. Those that neither drive nor fly
// are struck only where the collision grid has them, so west and south only
// on the edge.
constexpr int32_t FAR_REACH = 23575, MAP_FT = 262144;
constexpr uint8_t HEAVY_LOADOUT[11] = {0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// At 24 ticks a frame: the take-off and the climb, flattened near 600 ft,
// then put at frame 850 where the target is attacked from; the target is
// marked and the missile fired. Launched from much lower, the missile's aim,
// taken in whole steps of height and pitch, brings it to the ground short of
// the target; from much higher the designator no longer marks it, its far
// distance counting the height.
std::string far_attack_script(const Attack& a) {
  return "1 key 5\n100 stick 0 60\n195 stick 0 0\n300 stick 0 -30\n330 stick 0 0\n" +
         line(850, "place " + std::to_string(a.place_x) + " " + std::to_string(a.place_z) + " " +
                       std::to_string(a.heading)) +
         line(870, "key Enter") + line(872, "key w") + line(874, "key Space") + line(1100, "end");
}

struct FarTarget {
  const char* name;
  const char* type;
  int score;    // the weapons' score: the points of an enemy, 4 times as many lost for another
  bool flies;   // an aircraft or a helicopter
  Attack attack;
};

Attack far_east(int32_t x) { return past_the_map(x, 52000, MAP_FT + 1000, 52030, 2160); }
Attack far_north(int32_t z) { return past_the_map(49000, z, 49030, MAP_FT + 1000, 0); }
Attack far_west(int32_t x) { return past_the_map(x, 52000, x < 0 ? -1000 : 3000, 52030, 720); }
Attack far_south(int32_t z) { return past_the_map(49000, z, 49030, z < 0 ? -1000 : 3000, 1440); }

const FarTarget FAR_TARGETS[] = {
    {"HangarEast", "Hangar", 30, false, far_east(MAP_FT + FAR_REACH)},
    {"HangarNorth", "Hangar", 30, false, far_north(MAP_FT + FAR_REACH)},
    {"HangarOnTheWestEdge", "Hangar", 30, false, far_west(0)},
    {"HangarOnTheSouthEdge", "Hangar", 30, false, far_south(0)},
    {"BridgeEast", "Bridge", 100, false, far_east(MAP_FT + FAR_REACH)},
    {"BridgeNorth", "Bridge", 100, false, far_north(MAP_FT + FAR_REACH)},
    {"BridgeOnTheWestEdge", "Bridge", 100, false, far_west(0)},
    {"BridgeOnTheSouthEdge", "Bridge", 100, false, far_south(0)},
    {"TransportEast", "Transport", -200, true, far_east(MAP_FT + FAR_REACH)},
    {"TransportNorth", "Transport", -200, true, far_north(MAP_FT + FAR_REACH)},
    {"TransportWest", "Transport", -200, true, far_west(-FAR_REACH)},
    {"TransportSouth", "Transport", -200, true, far_south(-FAR_REACH)},
    {"GunshipEast", "Gunship", -80, true, far_east(MAP_FT + FAR_REACH)},
    {"GunshipNorth", "Gunship", -80, true, far_north(MAP_FT + FAR_REACH)},
    {"GunshipWest", "Gunship", -80, true, far_west(-FAR_REACH)},
    {"GunshipSouth", "Gunship", -80, true, far_south(-FAR_REACH)},
    {"ConvoyTruckEast", "Convoy truck (TRANSPORT)", 20, false, far_east(MAP_FT + FAR_REACH)},
    {"ConvoyTruckNorth", "Convoy truck (TRANSPORT)", 20, false, far_north(MAP_FT + FAR_REACH)},
    {"ConvoyTruckWest", "Convoy truck (TRANSPORT)", 20, false, far_west(-FAR_REACH)},
    {"ConvoyTruckSouth", "Convoy truck (TRANSPORT)", 20, false, far_south(-FAR_REACH)},
};

void PrintTo(const FarTarget& c, std::ostream* out) { *out << c.name; }

class CustomFarTarget : public testing::TestWithParam<FarTarget> {};

}  // namespace

// The aircraft, held on the edge, marks the target and fires its one heavy
// missile, which destroys it. A type that flies is held where the mission
// puts it, where the check judges it: left to its AI it takes off and flies
// about the mission's area, onto the map or away along the edge.
TEST_P(CustomFarTarget, DestroyedAtTheFarthestTheCheckAccepts) {
  const FarTarget& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const CustomFlight mission(mission_at(c.type, c.attack.position, false, "{\"type\": \"destroy\"}", 1992));
  ASSERT_TRUE(mission.ok()) << mission.error();
  const bool flies = c.flies;
  const TracedFlight f = fly_custom(far_attack_script(c.attack), 1150, [flies] {
    std::memcpy(career.pilot.loadout, HEAVY_LOADOUT, sizeof HEAVY_LOADOUT);
    if (flies) mission_object(custom_score_runtime_id(0))->brains = 0;
  });
  const int id = custom_score_runtime_id(0);
  ASSERT_NE(id, 0) << f.err;
  int launches = 0;
  for (const WpnLine& w : wpn_lines(f.record)) launches += w.launch && w.from == 1;
  EXPECT_EQ(launches, 1) << f.record;
  EXPECT_EQ(wpn_object_hp(id), 0) << f.record;
  EXPECT_EQ(career.mission_score, c.score) << f.record;
  EXPECT_EQ(custom_objective_result(0, career.landing_quality), 2) << f.record;
  expect_debrief(1000, "Well done.", f);
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomFarTarget, testing::ValuesIn(FAR_TARGETS),
                         [](const testing::TestParamInfo<FarTarget>& p) { return std::string(p.param.name); });

namespace {

// What the pilot photographs past the map, at the farthest the check
// accepts: the designator marks what the renderer draws, within the type's
// far distance through the air, whatever a weapon would find there.
struct Photograph {
  const char* name;
  const char* type;
  Attack attack;
};

const Photograph PHOTOGRAPHS[] = {
    {"RadarWestOfTheMap", "Radar", past_the_map(-11287, 52000, -1000, 52030, 720)},
    {"HangarNorthOfTheMap", "Hangar", past_the_map(49000, 285719, 49030, 263000, 0)},
    {"RadarOffTheSouthWestCorner", "Radar", past_the_map(-5000, -6287, -1000, -1000, 1132)},
};

void PrintTo(const Photograph& c, std::ostream* out) { *out << c.name; }

class CustomPhotograph : public testing::TestWithParam<Photograph> {};

}  // namespace

// The aircraft marks the target nearest its sight and takes four photographs
// of it with the camera, the station the flight starts on.
TEST_P(CustomPhotograph, TakenAtTheFarthestTheCheckAccepts) {
  const Photograph& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const CustomFlight mission(
      mission_at(c.type, c.attack.position, false, "{\"type\": \"photograph\", \"target\": \"it\", \"photos\": 4}"));
  ASSERT_TRUE(mission.ok()) << mission.error();
  const TracedFlight f = fly_custom(attack_script(c.attack, "s", false), 700,
                                    [] { std::memcpy(career.pilot.loadout, LOADOUT, sizeof LOADOUT); });
  ASSERT_NE(custom_score_runtime_id(0), 0) << f.err;
  EXPECT_EQ(custom_objective_result(0, career.landing_quality), 2) << f.err;
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomPhotograph, testing::ValuesIn(PHOTOGRAPHS),
                         [](const testing::TestParamInfo<Photograph>& p) { return std::string(p.param.name); });

namespace {

// How far south of the map of 1993 a pickup zone lies, and what the check
// says of it: "" it accepts it, else the part of its refusal that says when
// the helicopter is home.
struct Zone {
  const char* name;
  int32_t south;  // ft past the edge
  const char* refusal;
};

const Zone ZONES[] = {
    {"JustPastTheEdge", 9240, ""},
    {"FarSouth", 20000, ""},
    {"FartherSouth", 50000, ""},
    // Home by the check's deadline, two minutes before every flight ends.
    {"TheFarthestTheCheckAccepts", 3197696, ""},
    // Refused by those two minutes, it is home when the check says, and the
    // pickup is met: narrowly, within them.
    {"OneFootFarther", 3197697, "it is home at 32641 s"},
    // As far as the check says it is not home by the end: it picks up, and
    // is still out when the flight ends.
    {"NotHomeByTheEnd", 3208961, "it is not home by 32751 s"},
};

void PrintTo(const Zone& c, std::ostream* out) { *out << c.name; }

class CustomPickup : public testing::TestWithParam<Zone> {};

}  // namespace

// A pickup's helicopter starts by the airfield, flies to its zone past the
// map's south edge, waits and flies home while the aircraft stands on its
// runway, at 128 ticks a frame, the pace whose steps fall on the whole
// seconds the check flies it at: the pilot's sight of it is no condition,
// only the flight's clock, which ends every flight after 32751 s.
TEST_P(CustomPickup, TheHelicopterFliesToAZonePastTheMapAndHome) {
  const Zone& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const std::string z = std::to_string(-c.south);
  const CustomFlight mission(
      "{\"format\": 1, \"title\": \"T\", \"year\": 1993, \"start\": {\"airbase\": \"Halvreth Field\"}, "
      "\"landing\": {\"airbase\": \"Morlund\"}, \"populate\": false, "
      "\"waypoints\": [{\"name\": \"Zone\", \"x\": 46000, \"z\": " + z + "}], "
      "\"objects\": [{\"id\": \"h\", \"type\": \"Helicopter\", \"near\": \"start\", \"dx\": 300, \"dz\": 500}, "
      "{\"id\": \"c\", \"type\": \"Scout car\", \"x\": 46040, \"z\": " + z + ", \"friendly\": true}], "
      "\"objectives\": [{\"type\": \"protect\", \"objects\": \"c\", \"pickup\": {\"by\": \"h\", \"at\": \"Zone\", "
      "\"wait\": 20}}], \"briefing\": \"b\", \"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}");
  EXPECT_EQ(mission.ok(), !*c.refusal) << mission.error();
  EXPECT_NE(mission.error().find(c.refusal), std::string::npos) << mission.error();
  const bool far = c.south > 1000000;
  FlightSetup s;
  s.mission = "*CMx";
  s.script = far ? "70000 end\n" : "2450 end\n";
  s.ticks = 128;
  s.max_frames = far ? 70000 : 2500;
  s.detail = 0;
  const TracedFlight f = fly_traced(s, {{"ZR_MISSION_TRACE", "1"}}, [](std::string& l) {
    return starts_with(l, "custom: ") && l.find("objectives[0]") != std::string::npos;
  });
  unsigned picked = 0, home = 0;
  for (const std::string& l : lines_of(f.record)) {
    unsigned at = 0;
    if (std::sscanf(l.c_str(), "custom: %us", &at) != 1) continue;
    if (l.find(" picked up") != std::string::npos) picked = at;
    if (l.find(" home") != std::string::npos) home = at;
  }
  EXPECT_GT(picked, 0u) << f.err;
  if (std::strstr(c.refusal, "not home")) {
    EXPECT_EQ(home, 0u) << f.err;
    EXPECT_NE(f.err.find("clock 32752s"), std::string::npos) << f.err;
    EXPECT_EQ(custom_objective_result(0, career.landing_quality), 0) << f.err;
    return;
  }
  EXPECT_GT(home, picked) << f.err;
  if (*c.refusal) {
    EXPECT_EQ(std::string(c.refusal), "it is home at " + std::to_string(home) + " s") << f.err;
  } else {
    EXPECT_LE(home, 32631u) << f.err;
  }
  EXPECT_EQ(custom_objective_result(0, career.landing_quality), 2) << f.err;
}

INSTANTIATE_TEST_SUITE_P(CustomMissionFlight, CustomPickup, testing::ValuesIn(ZONES),
                         [](const testing::TestParamInfo<Zone>& p) { return std::string(p.param.name); });

// A required destroy of a group and a protect of one of its objects, which
// the check refuses since no flight can meet both, whether the protect is
// required or not: flown all the same, the flight that destroys the group's
// other object and leaves the protected radar standing meets the destroy
// only in part (its partial of 1), so the mission ends partial, never won;
// destroying the radar too would fail the protect. So with a destroy of two
// of a group of three and protects of two of them, each of which leaves
// two. With the destroy's count at 1, which the check accepts, the same
// flight meets them all and wins.
TEST(CustomMissionFlight, RequiredDestroyAndProtectOfOneGroupCannotBothBeMet) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  auto text = [](const char* count, bool second_radar, bool protect_required) {
    return "{\"format\": 1, \"title\": \"T\", \"year\": 1991, \"start\": {\"airbase\": \"Halvreth Field\"}, "
           "\"landing\": {\"airbase\": \"Morlund\"}, \"populate\": false, \"objects\": [{\"id\": \"it\", \"type\": "
           "\"Hangar\", " +
           NORTH_OF_THE_START.position +
           ", \"group\": \"g\"}, {\"id\": \"radar\", \"type\": \"Radar\", \"near\": \"start\", \"dx\": 30000, "
           "\"group\": \"g\"}" +
           (second_radar ? ", {\"id\": \"radar2\", \"type\": \"Radar\", \"near\": \"start\", \"dx\": -30000, "
                           "\"group\": \"g\"}"
                         : "") +
           "], \"objectives\": [{\"type\": \"destroy\", \"targets\": \"g\"" + count +
           ", \"required\": true}, {\"type\": \"protect\", \"objects\": \"radar\"" +
           (protect_required ? "}" : ", \"required\": false}") +
           (second_radar ? ", {\"type\": \"protect\", \"objects\": \"radar2\"}" : "") +
           "], \"briefing\": \"b\", "
           "\"debriefing\": {\"success\": \"Both done.\", \"partial\": \"Half done.\", \"failure\": \"f\"}}";
  };
  struct Case {
    const char* count;
    bool second_radar, protect_required;
    const char* refusal;  // empty when the check accepts it
    int destroy_result, score;
    const char* debrief;
  };
  const char* const one_keeper =
      "objectives[1]: objectives[0] cannot be met without destroying what this one protects (objects[1]); a win "
      "needs every objective met, so the mission cannot be won";
  const Case cases[] = {
      {"", false, true, one_keeper, 1, 500, "Half done."},
      {", \"count\": 1", false, true, "", 2, 1000, "Both done."},
      {"", false, false, one_keeper, 1, 500, "Half done."},
      {", \"count\": 1", false, false, "", 2, 1000, "Both done."},
      {", \"count\": 2", true, true,
       "objectives[0]: it cannot be met without destroying what objectives[1] (objects[1]) and objectives[2] "
       "(objects[2]) keep standing; a win needs every objective met, so the mission cannot be won",
       1, 500, "Half done."},
      {", \"count\": 1", true, true, "", 2, 1000, "Both done."},
  };
  for (const Case& c : cases) {
    const CustomFlight mission(text(c.count, c.second_radar, c.protect_required));
    EXPECT_EQ(mission.ok(), !*c.refusal) << mission.error();
    if (*c.refusal) {
      EXPECT_NE(mission.error().find(c.refusal), std::string::npos) << mission.error();
    }
    const TracedFlight f = fly_custom(attack_script(NORTH_OF_THE_START, "Enter", true), 700,
                                      [] { std::memcpy(career.pilot.loadout, LOADOUT, sizeof LOADOUT); });
    const int hangar = custom_score_runtime_id(0), radar = custom_score_runtime_id(1);
    ASSERT_NE(hangar, 0) << f.err;
    ASSERT_NE(radar, 0) << f.err;
    EXPECT_EQ(wpn_object_hp(hangar), 0) << f.record;
    EXPECT_NE(wpn_object_hp(radar), 0) << f.record;
    if (c.second_radar) {
      EXPECT_NE(wpn_object_hp(custom_score_runtime_id(2)), 0) << f.record;
    }
    EXPECT_EQ(custom_objective_result(0, career.landing_quality), c.destroy_result) << f.record;
    EXPECT_EQ(custom_objective_result(1, career.landing_quality), 2) << f.record;
    if (c.second_radar) {
      EXPECT_EQ(custom_objective_result(2, career.landing_quality), 2) << f.record;
    }
    expect_debrief(int16_t(c.score), c.debrief, f);
  }
}



// The compiler's stream byte for byte, and compiled missions loaded by the
// game's own loader and bound back to the mission's objects.
#include "custom/compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/rng.h"
#include "custom/check.h"
#include "custom/custom.h"
#include "custom/score.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/missiontool.h"
#include "gameimage/stream.h"
#include "sim/collide.h"
#include "synthgame/custom_data.h"
#include "synthgame/exe_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class CustomCompile : public testing::Test {
 protected:
  void SetUp() override {
    custom_state_reset();
    custom_checks_reset();
    archive_close();
    ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
    ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
    mission_stream_provider = custom_mission_stream;
    mission_logic_provider = custom_mission_hooks;
  }
  void TearDown() override {
    mission_unload();
    mission_set_forced_variant(-1);
    mission_stream_provider = nullptr;
    mission_logic_provider = nullptr;
    custom_state_reset();
    custom_checks_reset();
    archive_close();
    exe_image_free();
  }
  // The text as the active mission, checked against the game.
  CustomMission* activate(const std::string& text) {
    CustomMission* m = custom_active_record();
    char error[256];
    EXPECT_TRUE(custom_mission_parse(text.data(), text.size(), m, error, sizeof error)) << error;
    EXPECT_TRUE(custom_mission_check(m, error, sizeof error)) << error;
    return m;
  }
  // The text as the active mission, parsed and then checked: refused with
  // exactly `error`, or accepted where that is "".
  CustomMission* verdict(const std::string& text, const std::string& error) {
    CustomMission* m = custom_active_record();
    char message[256];
    EXPECT_TRUE(custom_mission_parse(text.data(), text.size(), m, message, sizeof message)) << message;
    EXPECT_EQ(custom_mission_check(m, message, sizeof message), error.empty());
    EXPECT_EQ(message, error);
    return m;
  }
  bool load(int year, int tier, int variant) {
    mission_set_forced_variant(variant);
    rng_seed(1);
    return mission_reload("*CMx", year, tier);
  }
};

std::string mission_text(const std::string& objects, const std::string& extra = "") {
  return "{\"format\": 1, \"title\": \"T\", \"year\": 1991, " + extra + "\"objects\": [" + objects +
         "], \"objectives\": [{\"type\": \"destroy\"}], \"briefing\": \"b\", "
         "\"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}";
}

void put(Bytes& b, std::initializer_list<int> bytes) {
  for (int v : bytes) b.push_back(uint8_t(v));
}
void put(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text) + 1); }
// A marker or waypoint position at the previous point.
void previous(Bytes& b) { put(b, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }

TEST_F(CustomCompile, MinimalMissionStreamByteForByte) {
  CustomMission* m = activate(mission_text(
      "{\"type\": \"Battle tank\", \"x\": 70000, \"z\": -2, \"target\": true},"
      "{\"type\": \"TREE\", \"near\": \"start\", \"dx\": 10, \"alt\": 20, \"heading\": 90},"
      "{\"type\": \"Transport\", \"near\": \"start\", \"dx\": 10, \"alt\": 20}"));
  Bytes want;
  put(want, {0x19, 0x63, 0x20, 0x06, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x87});
  put(want, "T");
  put(want, {0x00, 0x02, 0x06, 0x28});  // the start at a random air base
  put(want, "TAKEOFF");
  previous(want);
  put(want, {0x43, 0x00});
  put(want, "TAKEOFF");
  previous(want);
  put(want, {0x01, 0x02, 0x06, 0x28});  // the landing, numbered after no waypoints
  put(want, "LANDING");
  previous(want);
  put(want, {0x43, 0x01});
  put(want, "LANDING");
  previous(want);
  put(want, {SYNTH_CMD_TANK, 0x85, 0x01, 0x70, 0x11, 0x01, 0xFE, 0xFF, 0xFF});  // 70000 ft, -2 ft
  // Near the start: mode 5 with z counted from the written start position.
  // Only what flies keeps its altitude: the tree stands on the ground.
  put(want, {SYNTH_CMD_TREE, 0x80, 0xD0, 0x02, 0x05, 10, 0, 0, 0, 0, 0, 0xDC, 0x05, 0x00});
  put(want, {SYNTH_CMD_TRANSPORT, 0x05, 10, 0, 0, 20, 0, 0, 0xDC, 0x05, 0x00});
  put(want, {0x85, 0xFF, 0xFF});  // scatter, end of the commands, no code blob
  EXPECT_EQ(custom_mission_compile(m, false), want);

  // Explore mode gives no score; variants come right after.
  m->variants = 3;
  const Bytes explore = custom_mission_compile(m, true);
  ASSERT_GT(explore.size(), 18u);
  EXPECT_EQ(explore[15], 0x8A);
  EXPECT_EQ(explore[16], 0x84);
  EXPECT_EQ(explore[17], 3);
}

TEST_F(CustomCompile, WaypointsNumberedAroundTheLanding) {
  // By Morlund Air Base's runway, where an aircraft can land.
  const std::string three =
      "\"waypoints\": [{\"name\": \"A\", \"x\": 116001, \"z\": 44001}, "
      "{\"name\": \"B\", \"x\": 116002, \"z\": 44002, \"alt\": 100}, {\"name\": \"C\", \"x\": 116003, \"z\": 44003}], ";
  const std::string tank = "{\"type\": \"Battle tank\", \"x\": 5, \"z\": 5, \"target\": true}";
  struct Case {
    std::string extra;
    std::vector<std::string> names;  // waypoint 1.. in the loaded mission
  };
  const Case cases[] = {
      {"\"waypoints\": [{\"name\": \"A\", \"x\": 1, \"z\": 1}, {\"name\": \"B\", \"x\": 2, \"z\": 2}], ",
       {"TAKEOFF", "A", "B", "LANDING"}},
      {three + "\"start\": {\"airbase\": \"Halvreth Field\"}, \"landing\": {\"waypoint\": \"b\"}, ",
       {"TAKEOFF", "A", "C", "B"}},
  };
  for (const Case& c : cases) {
    activate(mission_text(tank, c.extra));
    CaptureStderr();
    ASSERT_TRUE(load(0, 0, -1));
    GetCapturedStderr();
    ASSERT_EQ(mission_state.waypoint_count, int(c.names.size()));
    for (size_t k = 0; k < c.names.size(); k++) EXPECT_STREQ(mission_state.waypoint_names[k], c.names[k].c_str());
  }
  // The landing at B: its position with its altitude.
  EXPECT_EQ(mission_state.landing_point.x, 116002 * 256);
  EXPECT_EQ(mission_state.landing_point.y, 100 * 256);
  EXPECT_EQ(mission_state.waypoints[3].z, 44002 * 256);
}

TEST_F(CustomCompile, NearChainsAreFollowedThroughEightObjects) {
  std::string objects = "{\"id\": \"o0\", \"type\": \"Battle tank\", \"x\": 1000, \"z\": 0, \"target\": true}";
  for (int k = 1; k <= 9; k++)
    objects += ", {\"id\": \"o" + std::to_string(k) + "\", \"type\": \"TREE\", \"near\": \"o" + std::to_string(k - 1) +
               "\", \"dx\": 1, \"dz\": 2}";
  objects += ", {\"id\": \"s\", \"type\": \"TREE\", \"near\": \"start\", \"dx\": 7}";
  objects += ", {\"type\": \"TREE\", \"near\": \"s\", \"dx\": 1}";
  // The check refuses the ninth; the compiler keeps the game's rule.
  CustomMission* m = verdict(mission_text(objects),
                             "line 1: objects[9].near: more than 8 near references in a row lead to objects[0]; the "
                             "game follows 8 and reads the offsets of the object it stops at as map coordinates");
  CustomResolved r = custom_resolve_location(m, &m->objects[8].position, 0);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.x, 1008);
  EXPECT_EQ(r.z, 16);
  EXPECT_EQ(r.unfollowed, -1);
  // The ninth reference is not followed: the offsets count as coordinates,
  // and the resolution says which object it did not reach.
  r = custom_resolve_location(m, &m->objects[9].position, 0);
  EXPECT_EQ(r.x, 9);
  EXPECT_EQ(r.z, 18);
  EXPECT_EQ(r.unfollowed, 0);
  // Near an object near the start is near the start.
  r = custom_resolve_location(m, &m->objects[11].position, 0);
  EXPECT_EQ(r.mode, 5);
  EXPECT_EQ(r.x, 8);
}

// The convoy (every feature of the format) at every tier and variant: what
// the loader makes of the stream and what the binding finds.
TEST_F(CustomCompile, ConvoyLoadsAndBindsAtEveryTierAndVariant) {
  CustomMission* m = activate(synth_custom_convoy_json());
  const CustomObjective& pickup = m->objectives[3];
  ASSERT_TRUE(pickup.has_pickup);
  struct Case {
    int tier, variant;
    std::set<int> bound;  // object indices
  };
  const Case cases[] = {
      {0, 0, {0, 1, 2, 6, 7, 8, 9}},       {0, 1, {0, 1, 2, 3, 6, 7, 8, 9}},
      {1, 0, {0, 1, 2, 4, 6, 7, 8, 9}},    {3, 0, {0, 1, 2, 4, 5, 6, 7, 8, 9}},
      {3, 1, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tier " + std::to_string(c.tier) + " variant " + std::to_string(c.variant));
    CaptureStderr();
    ASSERT_TRUE(load(2, c.tier, c.variant));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(mission_state.logic, custom_logic_ops());
    EXPECT_EQ(mission_state.code_blob, nullptr);
    std::set<int> bound;
    for (int i = 0; i < m->object_count; i++) {
      const uint16_t id = custom_score_runtime_id(i);
      if (!id) continue;
      bound.insert(i);
      const MissionObject* o = mission_object(id);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->type, m->objects[i].type_number) << i;
      // Targets, and the objects the destroy and photograph objectives name.
      const bool target = i == 0 || i == 1 || i == 2 || i == 3 || i == 8;
      EXPECT_EQ(o->objective, target ? 1 : 0) << i;
      EXPECT_EQ(o->is_friend, i == 6 || i == 7 || i == 9 ? 1 : 0) << i;
    }
    EXPECT_EQ(bound, c.bound);
    // Slots 0 and 1 are the depot's and the lead tank's, with their places;
    // the pickup takes 2 (the zone) and 3 (the helicopter's own point).
    EXPECT_EQ(mission_state.slot_ids[0], custom_score_runtime_id(0));
    EXPECT_EQ(mission_state.slot_ids[1], custom_score_runtime_id(1));
    EXPECT_STREQ(mission_state.slot_place_names[0], "Vessa");
    EXPECT_STREQ(mission_state.slot_place_names[2], "Karn Ford");
    EXPECT_EQ(mission_state.slot_points[2].x, (66000 + 500) * 256);  // Karn Ford, and the waypoint's dx
    EXPECT_EQ(mission_state.slot_points[2].y, 2000 * 256);
    const MissionObject* heli = mission_object(custom_score_runtime_id(7));
    EXPECT_EQ(mission_state.slot_points[3].x, heli->x);
    EXPECT_EQ(mission_state.slot_points[3].z, heli->z);
    ASSERT_NE(heli->script, nullptr);
    EXPECT_EQ(heli->script_length, 139 + 14 + 12 + 8);
    EXPECT_EQ(heli->script[11], 2);    // fly to the zone: slot 2's point, relocated
    EXPECT_EQ(heli->script[131], 2);   // home: slot 3's point
    EXPECT_EQ(heli->script[143], 11);  // land there
    // Waypoints: TAKEOFF, Ford, the variant's own, and the landing at Home.
    EXPECT_STREQ(mission_state.waypoint_names[1], "Ford");
    EXPECT_STREQ(mission_state.waypoint_names[2], c.variant == 0 ? "Hills" : "Valley");
    EXPECT_STREQ(mission_state.waypoint_names[3], "Home");
    EXPECT_EQ(mission_state.objects[custom_score_runtime_id(1) - 1].heading, 2520);  // -45 degrees
  }
  // The start at Morlund Air Base; the landing at Home, which is Halvreth Field.
  char text[MISSION_TEXT_SIZE + 1];
  ASSERT_TRUE(custom_briefing_text(text, 0, 2, nullptr));
  // (The place codes hold zero bytes: the text is 1400 bytes, not a C string.)
  const std::string briefing(text, MISSION_TEXT_SIZE);
  EXPECT_NE(briefing.find("Take off from Morlund Air Base, land at Halvreth Field."), std::string::npos);
}

// A landing the flight cannot end at is refused at the field that names it:
// one whose home zone would hold the start point (the flight would end on the
// runway before take-off), and one whose home zone, where the aircraft must
// stand still for the flight to end there, meets no runway (a touchdown off
// the runways is a crash). Each mission is also loaded with several draws:
// the start point is in the loaded landing's home zone in one of them exactly
// when it is refused for that, and the zone misses every runway of the loaded
// mission in one of them exactly when it is refused for the other.
TEST_F(CustomCompile, LandingsTheFlightCannotEndAtAreRefused) {
  const std::string at_start =
      ": not the start's: the flight ends 4 s after the aircraft stands still at its landing point, so it would end "
      "on the runway before take-off (the originals land elsewhere)";
  const std::string no_runway =
      ": no runway there: a touchdown off the runways is a crash, so the flight could not end there (land at an "
      "air base, or by its runway)";
  const std::string tank = "{\"type\": \"Battle tank\", \"x\": 80000, \"z\": 80000, \"target\": true}";
  const std::string halvreth = "\"start\": {\"airbase\": \"Halvreth Field\"}, ";
  const std::string home = "\"landing\": {\"waypoint\": \"Home\"}, ";
  auto waypoint = [](const std::string& position) {
    return "\"waypoints\": [{\"name\": \"Home\", " + position + "}], ";
  };
  // The extra keys on line 2, the objectives on line 4.
  auto text = [&](const std::string& extra, const std::string& objects = "", const std::string& objectives = "",
                  int year = 1991) {
    return "{\"format\": 1, \"title\": \"T\", \"year\": " + std::to_string(year) + ",\n" + extra +
           "\n\"objects\": [" + tank + objects + "],\n\"objectives\": [{\"type\": \"destroy\"}" + objectives +
           "],\n\"briefing\": \"b\", \"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}";
  };
  const std::string by_vessa = waypoint("\"location\": \"Vessa\", \"dx\": 3000");
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // "" = accepted
  };
  // Morlund Air Base's runway reaches 120 ft east of its point; the home
  // zone 3072 ft (less a foot) beyond that.
  const Case cases[] = {
      {"the start's base named again", text(halvreth + "\"landing\": {\"airbase\": \"Halvreth Field\"}, "),
       "line 2: landing.airbase" + at_start},
      {"its other name", text("\"start\": {\"airbase\": \"Morlund\"}, \"landing\": {\"airbase\": \"morlund air base\"}, "),
       "line 2: landing.airbase" + at_start},
      {"a landing waypoint at the start's base", text(halvreth + waypoint("\"location\": \"Halvreth Field\"") + home),
       "line 2: landing.waypoint" + at_start},
      {"a land objective's waypoint there",
       text(halvreth + waypoint("\"location\": \"Halvreth Field\", \"dz\": 500"), "",
            ", {\"type\": \"land\", \"waypoint\": \"Home\"}"),
       "line 4: objectives[1].waypoint" + at_start},
      {"a waypoint near the start", text(waypoint("\"near\": \"start\", \"dz\": -1000") + home),
       "line 2: landing.waypoint" + at_start},
      {"near an object near the start",
       text(waypoint("\"near\": \"tent\", \"dx\": 100") + home,
            ", {\"id\": \"tent\", \"type\": \"TREE\", \"near\": \"start\", \"dz\": -1000}"),
       "line 2: landing.waypoint" + at_start},
      {"a base's point that a random start may draw", text(waypoint("\"x\": 46000, \"z\": 32000") + home),
       "line 2: landing.waypoint" + at_start},
      {"another base", text(halvreth + "\"landing\": {\"airbase\": \"Morlund\"}, "), ""},
      {"a random start and a random landing", text(""), ""},
      {"a random start never draws the landing's base", text("\"landing\": {\"airbase\": \"Halvreth Field\"}, "), ""},
      {"nor the landing waypoint's place", text(waypoint("\"location\": \"Halvreth Field\"") + home), ""},
      {"nor an object's place", text(waypoint("\"x\": 46000, \"z\": 32000") + home,
                                     ", {\"type\": \"TREE\", \"location\": \"Halvreth Field\"}"),
       ""},
      {"far from the start, on another base",
       text(halvreth + waypoint("\"near\": \"start\", \"dx\": 70000, \"dz\": 12000") + home), ""},
      {"open country by a town", text(halvreth + by_vessa + home), "line 2: landing.waypoint" + no_runway},
      {"there in 1993 too", text(halvreth + by_vessa + home, "", "", 1993), "line 2: landing.waypoint" + no_runway},
      {"a land objective's waypoint by the town",
       text(halvreth + by_vessa, "", ", {\"type\": \"land\", \"waypoint\": \"Home\"}"),
       "line 4: objectives[1].waypoint" + no_runway},
      {"beside a base's runway", text(halvreth + waypoint("\"location\": \"Morlund Air Base\", \"dx\": 3191") + home),
       ""},
      {"a foot further", text(halvreth + waypoint("\"location\": \"Morlund Air Base\", \"dx\": 3192") + home),
       "line 2: landing.waypoint" + no_runway},
      {"past the runway's end", text(halvreth + waypoint("\"x\": 116000, \"z\": 50000") + home), ""},
      {"near a random start, ahead of every base's runway",
       text(waypoint("\"near\": \"start\", \"dz\": 20000") + home), "line 2: landing.waypoint" + no_runway},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CustomMission* m = verdict(c.text, c.error);
    bool ends_at_start = false, misses_runways = false;
    for (uint32_t seed = 1; seed <= 8; seed++) {
      rng_seed(seed);
      CaptureStderr();
      ASSERT_TRUE(mission_reload("*CMx", m->year_index, 0));
      GetCapturedStderr();
      const MissionPoint& start = mission_state.start_point;
      const MissionPoint& landing = mission_state.landing_point;
      ends_at_start = ends_at_start || collide_at_home_at(start.x, start.z);
      const int32_t runway = std::min(collide_runway_dist_at(landing.x, landing.z),
                                      collide_airfield_dist_at(landing.x, landing.z));
      misses_runways = misses_runways || runway >= 3072 * 256;
    }
    EXPECT_EQ(ends_at_start, c.error.find(at_start) != std::string::npos);
    EXPECT_EQ(misses_runways, c.error.find(no_runway) != std::string::npos);
  }
}

// A random start or landing for which the start, the landing and the objects
// leave no air base of the year's map is refused at its field; each mission is
// also loaded with several draws, and it loads exactly when it is accepted.
TEST_F(CustomCompile, RandomAirBasesThatNoneIsLeftForAreRefused) {
  const std::string tank = "{\"type\": \"Battle tank\", \"x\": 80000, \"z\": 80000, \"target\": true}";
  const std::string halvreth = "\"start\": {\"airbase\": \"Halvreth Field\"}, ";
  auto at = [](const std::string& place, const std::string& more = "") {
    return ", {\"type\": \"TREE\", \"location\": \"" + place + "\"" + more + "}";
  };
  // The extra keys on line 2.
  auto text = [&](const std::string& extra, const std::string& objects, int year = 1991) {
    return "{\"format\": 1, \"title\": \"T\", \"year\": " + std::to_string(year) + ",\n" + extra +
           "\n\"objects\": [" + tank + objects +
           "],\n\"objectives\": [{\"type\": \"destroy\"}],\n\"briefing\": \"b\", "
           "\"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}";
  };
  const std::string landing_left = "no air base is left in 1991 for a random landing (taken: ";
  const std::string start_left = "no air base is left in 1991 for a random start (taken: ";
  const std::string start_and_object = "Halvreth Field by the start, Morlund Air Base by objects[1])";
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // "" = accepted
  };
  const Case cases[] = {
      {"the start and an object take both bases", text(halvreth, at("Morlund Air Base")),
       "landing: " + landing_left + start_and_object},
      {"a landing asked for as random",
       text(halvreth + "\"landing\": {\"airbase\": \"random\"}, ", at("Morlund Air Base")),
       "line 2: landing.airbase: " + landing_left + start_and_object},
      {"the random start takes the last one", text("", at("Morlund Air Base")),
       "landing: " + landing_left + start_and_object},
      {"an object behind a difficulty gate", text(halvreth, at("Morlund Air Base", ", \"min_tier\": 3")),
       "landing: " + landing_left + start_and_object},
      {"an object of another variant",
       text(halvreth + "\"variants\": 2, ", at("Morlund Air Base", ", \"variants\": [1]")),
       "landing: " + landing_left + start_and_object},
      {"a random start after the landing and an object",
       text("\"landing\": {\"airbase\": \"Morlund\"}, ", at("Halvreth Field")),
       "start: " + start_left + "Halvreth Field by objects[1], Morlund Air Base by the landing)"},
      {"a start asked for as random, the landing at a waypoint there",
       text("\"start\": {\"airbase\": \"random\"}, \"landing\": {\"waypoint\": \"Home\"}, "
            "\"waypoints\": [{\"name\": \"Home\", \"location\": \"Morlund Air Base\"}], ",
            at("Halvreth Field")),
       "line 2: start.airbase: " + start_left + "Halvreth Field by objects[1], Morlund Air Base by the landing)"},
      {"a third base in 1993", text(halvreth, at("Morlund Air Base"), 1993), ""},
      {"the town of that name", text(halvreth, at("Morlund")), ""},
      {"an object on the base by x and z", text(halvreth, ", {\"type\": \"TREE\", \"x\": 116000, \"z\": 44000}"), ""},
      {"a waypoint takes no base",
       text(halvreth + "\"waypoints\": [{\"name\": \"Over\", \"location\": \"Morlund Air Base\"}], ", ""), ""},
      {"no random base asked for", text(halvreth + "\"landing\": {\"airbase\": \"Morlund\"}, ", at("Morlund Air Base")),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CustomMission* m = verdict(c.text, c.error);
    for (uint32_t seed = 1; seed <= 8; seed++) {
      rng_seed(seed);
      CaptureStderr();
      EXPECT_EQ(mission_reload("*CMx", m->year_index, 0), c.error.empty()) << "seed " << seed;
      const std::string messages = GetCapturedStderr();
      EXPECT_EQ(messages.find("all locations used (internal error 0x2e)") != std::string::npos, !c.error.empty())
          << messages;
    }
  }
}

// The target area holds the mission as loaded, 10000 ft beyond its outermost
// points: here the tank near the start (west), the far tree (east, south) and
// the landing at Morlund Air Base (north).
TEST_F(CustomCompile, TheTargetAreaHoldsTheMissionAsLoaded) {
  activate(mission_text("{\"type\": \"Battle tank\", \"near\": \"start\", \"dx\": -3000, \"dz\": 2000, "
                        "\"target\": true}, "
                        "{\"type\": \"TREE\", \"x\": 150000, \"z\": 20000}",
                        "\"start\": {\"airbase\": \"Halvreth Field\"}, \"landing\": {\"airbase\": \"Morlund\"}, "));
  ASSERT_TRUE(load(0, 0, -1));
  const int32_t ft = 256;
  EXPECT_EQ(mission_state.target_area[0], (43000 - 10000) * ft);
  EXPECT_EQ(mission_state.target_area[1], (150000 + 10000) * ft);
  EXPECT_EQ(mission_state.target_area[2], (20000 - 10000) * ft);
  EXPECT_EQ(mission_state.target_area[3], (44000 + 10000) * ft);
}

// An altitude puts aircraft and helicopters in the air; vehicles, buildings
// and scenery stand where they would without one.
TEST_F(CustomCompile, OnlyWhatFliesIsPlacedInTheAir) {
  const char* const types[] = {"Battle tank", "Hangar", "Radar", "TREE", "Transport", "Helicopter", "Enemy fighter"};
  const bool flies[] = {false, false, false, false, true, true, true};
  auto text = [&](const std::string& alt) {
    std::string objects;
    for (const char* type : types)  // the tank the target
      objects += std::string(objects.empty() ? "" : ", ") + "{\"type\": \"" + type + "\", \"x\": 60000, \"z\": 60000" +
                 (objects.empty() ? ", \"target\": true" : "") + alt + "}";
    return mission_text(objects, "\"populate\": false, ");
  };
  std::vector<int32_t> ground;
  activate(text(""));
  ASSERT_TRUE(load(0, 0, -1));
  for (int i = 0; i < int(std::size(types)); i++) ground.push_back(mission_object(custom_score_runtime_id(i))->y);
  activate(text(", \"alt\": 5000"));
  ASSERT_TRUE(load(0, 0, -1));
  for (int i = 0; i < int(std::size(types)); i++) {
    const MissionObject* o = mission_object(custom_score_runtime_id(i));
    ASSERT_NE(o, nullptr) << types[i];
    EXPECT_EQ(o->y, ground[size_t(i)] + (flies[i] ? 5000 * 256 : 0)) << types[i];
  }
}

TEST_F(CustomCompile, AnObjectNotWhereItShouldBeIsReportedAndLeftUnbound) {
  CustomMission* m = activate(mission_text("{\"type\": \"Battle tank\", \"x\": 5, \"z\": 5, \"target\": true}, "
                                           "{\"type\": \"TREE\", \"x\": 6, \"z\": 6}"));
  CaptureStderr();
  ASSERT_TRUE(load(0, 0, -1));
  GetCapturedStderr();
  // The binding again after the loader's objects changed under it.
  mission_object(custom_score_runtime_id(0))->type = 99;
  CaptureStderr();
  custom_bind_objects(m);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("custom: : objects[0] not where it should be (object "), std::string::npos) << err;
  EXPECT_EQ(custom_score_runtime_id(0), 0);
  EXPECT_NE(custom_score_runtime_id(1), 0);
}

TEST_F(CustomCompile, TracesAndTheStreamFile) {
  TempDir dir;
  const std::string stream = dir.file("stream.bin");
  write_text(stream, "old content that is longer than the stream may be, and more, and more, and more, and more");
  setenv("ZR_MISSION_STREAM", stream.c_str(), 1);
  setenv("ZR_MISSION_TRACE", "1", 1);
  CustomMission* m = activate(mission_text("{\"id\": \"t\", \"type\": \"Battle tank\", \"x\": 5, \"z\": 5, "
                                           "\"target\": true}, "
                                           "{\"type\": \"TREE\", \"x\": 6, \"z\": 6}"));
  CaptureStderr();
  const bool ok = load(0, 0, -1);
  const std::string err = GetCapturedStderr();
  unsetenv("ZR_MISSION_STREAM");
  unsetenv("ZR_MISSION_TRACE");
  ASSERT_TRUE(ok);
  const std::string first = std::to_string(custom_score_runtime_id(0));
  const std::string second = std::to_string(custom_score_runtime_id(1));
  EXPECT_EQ(err, "custom: objects[0] t = object " + first + " (target)\ncustom: objects[1] TREE = object " + second + "\n");
  EXPECT_EQ(read_bytes(stream), custom_mission_compile(m, false));
}

// The dump tool on a compiled mission: a golden of what the loader made.
TEST_F(CustomCompile, DumpOfTheConvoy) {
  activate(synth_custom_convoy_json());
  rng_seed(1);
  CaptureStdout();
  CaptureStderr();
  const bool ok = mission_dump("*CMx", 2, 3);
  GetCapturedStderr();
  const std::string out = GetCapturedStdout();
  ASSERT_TRUE(ok);
  expect_golden_at("tests/custom/golden/convoy_dump.txt", std::vector<uint8_t>(out.begin(), out.end()));
}

}  // namespace

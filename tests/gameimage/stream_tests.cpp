// The mission stream parser: every message with its offset, the elements'
// meaning, the order of the random draws, and the relocation of AI scripts.
#include "gameimage/stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/rng.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "synthgame/exe_builder.h"
#include "synthgame/stream_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::map<std::string, Bytes> g_streams;

bool provide(const char* name, Bytes* out) {
  auto it = g_streams.find(name);
  if (it == g_streams.end()) return false;
  *out = it->second;
  return true;
}

// header, no locations, no place names: commands start at offset 0x0c.
const SynthBytes MIN = {0x19, 0x63, 0x20, 0x06, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};

SynthBytes cat(SynthBytes a, const SynthBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An empty world of the given locations and names (no commands).
SynthBytes world_of(const std::vector<SynthLocation>& locations, const std::vector<std::string>& names = {}) {
  SynthBytes w;
  synth_stream_start(w, locations, names);
  synth_stream_finish(w);
  return w;
}

class MissionStreamParser : public testing::Test {
 protected:
  void SetUp() override {
    TempDir dir;
    write_bytes(dir.file("ZR44.EXE"), synth_exe_default());
    ASSERT_EQ(exe_image_load(dir.path().c_str()), 0);
    mission_unload();
    g_streams.clear();
    mission_stream_provider = provide;
    mission_logic_provider = nullptr;
    mission_set_forced_variant(-1);
    rng_seed(1);
    rng_set_picks(nullptr);
  }
  void TearDown() override {
    mission_unload();
    mission_stream_provider = nullptr;
    mission_set_forced_variant(-1);
    rng_set_picks(nullptr);
    exe_image_free();
  }

  // A full load (objects 1 and 2, the world, the mission "m.s") of the
  // given streams; stderr is returned in err.
  bool load(const SynthBytes& world, const SynthBytes& mission, int tier = 0, int year = 0) {
    g_streams["199" + std::to_string(((year % 3) + 3) % 3 + 1) + ".w"] = world;
    g_streams["m.s"] = mission;
    calls_before = rng_calls();
    CaptureStderr();
    bool ok = mission_load("m.s", year, tier);
    err = GetCapturedStderr();
    return ok;
  }
  // A mission stream of MIN followed by the commands, and their end.
  bool load_commands(const SynthBytes& commands, int tier = 0, const SynthBytes& world = world_of({})) {
    SynthBytes m = cat(MIN, commands);
    synth_stream_finish(m);
    return load(world, m, tier);
  }

  // The draws since the last load.
  uint32_t calls() const { return rng_calls() - calls_before; }

  std::string err;
  uint32_t calls_before = 0;
};

const MissionState& ms() { return mission_state; }
MissionPoint feet(int32_t x, int32_t y, int32_t z) { return {x * 256, y * 256, z * 256}; }
bool same(const MissionPoint& a, const MissionPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST_F(MissionStreamParser, MalformedStreamsNameTheirFaultAndOffset) {
  struct Case {
    const char* label;
    SynthBytes world;    // empty: an empty world
    SynthBytes mission;  // empty: the world alone is parsed
    bool without_world;
    std::string message;
  };
  const SynthBytes MIN_END = cat(MIN, {0xFF});
  const Case cases[] = {
      {"short", {}, {0x19, 0x63, 0x20}, false, "bad header at 0"},
      {"magic", {}, {0x19, 0x63, 0x20, 0x07, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}, false, "bad header at 0"},
      {"count cut", {}, {0x19, 0x63, 0x20, 0x06, 0x05}, false, "truncated at 0x4"},
      {"location cut", {}, {0x19, 0x63, 0x20, 0x06, 0x01, 0x00, 0x01, 0x10, 0x20, 0x30}, false, "truncated at 0x6"},
      {"location type 9", {}, {0x19, 0x63, 0x20, 0x06, 0x01, 0x00, 0x09, 0, 0, 0, 0, 0, 0, 0xFF}, false,
       "bad location type at 0x6"},
      {"no name end", {}, {0x19, 0x63, 0x20, 0x06, 0, 0, 0xFF, 0x01, 0, 0, 0, 'a', 'b', 0, 0x00, 0xFF}, false,
       "bad name table at 0xe"},
      {"name cut", {}, {0x19, 0x63, 0x20, 0x06, 0, 0, 0xFF, 0x01, 0, 0, 0, 'a', 'b'}, false, "bad name table at 0xd"},
      {"no commands", {}, MIN, false, "truncated stream at 0xc"},
      {"command 140", {}, cat(MIN, {0x8C, 0xFF}), false, "unknown command at 0xc"},
      {"path of 21", {}, cat(MIN, {0x80, 0, 0, 0, 21, 0, 0}), false, "path with too many points at 0x10"},
      {"element cut", {}, cat(MIN, {0x01, 0x80, 0x00}), false, "truncated object at 0xc"},
      {"attribute 129", {}, cat(MIN, {0x01, 0x81, 0x01, 0, 0, 0, 0, 0, 0, 0xFF}), false,
       "bad attribute / position mode at 0xd"},
      {"position mode 7", {}, cat(MIN, {0x01, 0x85, 0x07, 0xFF}), false, "bad attribute / position mode at 0xe"},
      {"script cut", {}, cat(MIN, {0x01, 0x89, 0x05, 0x00, 0xAA, 0xBB}), false, "truncated script at 0xd"},
      {"slot 5", {}, cat(MIN, {0x02, 0x86, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0xFF}), false, "bad slot at 0xe"},
      {"mode 6 slot 5", {}, cat(MIN, {0x02, 0x06, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}), false, "bad slot at 0xe"},
      {"waypoint 4", {}, cat(MIN, {0x43, 0x04, 'x', 0, 0x01, 0, 0, 0, 0, 0, 0, 0xFF}), false,
       "waypoint index at 0xd"},
      {"blob cut", {}, cat(MIN_END, {0x01, 0x00, 0x05, 0x00, 0xAA}), false, "truncated blob at 0xe"},
      {"title cut", {}, cat(MIN, {0x87, 'a', 'b'}), false, "truncated stream at 0xf"},
      {"variant cut", {}, cat(MIN, {0x84}), false, "truncated stream at 0xd"},
      {"no location table", {}, cat(MIN, {0x02, 0x02, 0x02, 0xFF}), true,
       "no location table (internal error 0x2c) at 0xc"},
      {"no such locations", {}, cat(MIN, {0x02, 0x02, 0x02, 0xFF}), false,
       "no locations of that type (internal error 0x2d) at 0xc"},
      // A world of one type-2 location (offsets 6..13) whose commands pick it twice.
      {"all used",
       {0x19, 0x63, 0x20, 0x06, 0x01, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0, 0, 0, 0, 0xFF,
        0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0xFF, 0xFF},
       {}, false, "all locations used (internal error 0x2e) at 0x17"},
  };
  for (const Case& c : cases) {
    mission_unload();
    const std::string world_name = c.mission.empty() ? "w.w" : "1991.w";
    g_streams[world_name] = c.world.empty() ? world_of({}) : c.world;
    g_streams["m.s"] = c.mission;
    CaptureStderr();
    bool ok = true;
    if (!c.without_world) ok = mission_parse_stream(false, true, world_name.c_str(), 0);
    if (!c.mission.empty()) ok = ok && mission_parse_stream(true, false, "m.s", 1);
    const std::string out = GetCapturedStderr();
    EXPECT_FALSE(ok) << c.label;
    const std::string stream = c.mission.empty() ? world_name : "m.s";
    EXPECT_EQ(out, "mission: " + stream + ": " + c.message + "\n") << c.label;
  }
}

TEST_F(MissionStreamParser, AMissingOrEmptyStreamCannotLoad) {
  g_streams["empty.s"] = {};
  for (const char* name : {"empty.s", "absent.s"}) {
    CaptureStderr();
    EXPECT_FALSE(mission_parse_stream(true, false, name, 1));
    EXPECT_EQ(GetCapturedStderr(), std::string("mission: ") + name + ": cannot load at 0\n");
  }
}

TEST_F(MissionStreamParser, MinimalStreamPlacesNothing) {
  ASSERT_TRUE(load_commands({})) << err;
  EXPECT_EQ(err, "mission: m.s: no mission code\n");
  EXPECT_EQ(ms().object_count, 2);
  EXPECT_EQ(ms().location_count, 0);
  EXPECT_EQ(ms().code_blob, nullptr);
  EXPECT_EQ(ms().e35f, 1);
  EXPECT_EQ(ms().selected_waypoint, 1);
  EXPECT_EQ(ms().previous_point.x, 0);
}

TEST_F(MissionStreamParser, LocationsRunsAndAirfieldPoints) {
  // Type 8 and type 0 carry no name byte; the second run of type 1 replaces
  // the first; the header's count of 7 drops the last record.
  const SynthBytes world = world_of({{1, 100, 200, 3},
                                     {1, 110, 210, 4},
                                     {8, 120, 220, 0},
                                     {6, 130, 230, 5},
                                     {1, 140, 240, 6},
                                     {0, -150, -250, 0},
                                     {6, 160, 260, 7},
                                     {6, 170, 270, 8}});
  SynthBytes cut = world;
  cut[4] = 7;
  SynthBytes mission;
  synth_stream_start(mission, {{6, 900, 910, 0}}, {});  // a mission's type-6 records count too
  synth_stream_finish(mission);
  ASSERT_TRUE(load(cut, mission)) << err;
  ASSERT_EQ(ms().location_count, 7);
  EXPECT_EQ(ms().locations[2].type, 8);
  EXPECT_EQ(ms().locations[2].name, 255);
  EXPECT_EQ(ms().locations[5].x, -150 * 256);
  EXPECT_EQ(ms().locations[5].z, -250 * 256);
  EXPECT_EQ(ms().locations[3].name, 5);
  EXPECT_EQ(ms().location_first[1], 4);
  EXPECT_EQ(ms().location_count_by_type[1], 1);
  EXPECT_EQ(ms().location_first[6], 6);
  EXPECT_EQ(ms().location_count_by_type[6], 1);
  EXPECT_EQ(ms().location_count_by_type[8], 1);
  ASSERT_EQ(ms().airfield_point_count, 4);  // every type-6 record read, the dropped one too
  EXPECT_EQ(ms().airfield_points[0].x, 130 * 256);
  EXPECT_EQ(ms().airfield_points[2].z, 270 * 256);
  EXPECT_EQ(ms().airfield_points[3].x, 900 * 256);
}

TEST_F(MissionStreamParser, PlaceNamesPointIntoTheWorldAndStayTerminated) {
  ASSERT_TRUE(load(world_of({}, {"Halvreth", "", "Morlund"}), cat(MIN, {0xFF, 0xFF})));
  ASSERT_EQ(ms().place_name_count, 3);
  EXPECT_STREQ(mission_place_name(0), "Halvreth");
  EXPECT_STREQ(mission_place_name(1), "");
  EXPECT_STREQ(mission_place_name(2), "Morlund");
  EXPECT_STREQ(mission_place_name(3), "");
  EXPECT_STREQ(mission_place_name(-1), "");

  // A world cut inside its last name fails, and the names built stay
  // readable: the last one ends where the block ends.
  mission_unload();
  g_streams["w.w"] = {0x19, 0x63, 0x20, 0x06, 0, 0, 0xFF, 0x02, 0, 0, 0, 'a', 0, 'b', 'c'};
  CaptureStderr();
  EXPECT_FALSE(mission_parse_stream(false, true, "w.w", 0));
  EXPECT_EQ(GetCapturedStderr(), "mission: w.w: bad name table at 0xf\n");
  ASSERT_EQ(ms().place_name_count, 2);
  EXPECT_STREQ(mission_place_name(1), "bc");
}

TEST_F(MissionStreamParser, TierAndVariantExcludeWithoutSideEffects) {
  SynthBytes c;
  synth_element(c, MISSION_CMD_POINT);
  synth_pos_absolute(c, {1, 2, 3});
  // Tier 3 only: consumes its bytes, a script too, and changes nothing.
  synth_element(c, SYNTH_CMD_TANK);
  synth_attr(c, MISSION_ATTR_TIER3);
  synth_attr_slot(c, 4);
  synth_attr_script(c, {0, 0, 0});
  synth_pos_absolute(c, {9, 9, 9});
  // Another variant: its location pick draws nothing.
  synth_element(c, SYNTH_CMD_TANK);
  synth_attr_variant(c, 1);
  synth_pos_location(c, 2);
  ASSERT_TRUE(load_commands(c, 2, world_of({{2, 50, 60, 0}}))) << err;
  EXPECT_EQ(calls(), 0u);
  EXPECT_EQ(ms().object_count, 2);
  EXPECT_TRUE(same(ms().previous_point, feet(1, 2, 3)));
  EXPECT_EQ(ms().slot_ids[4], 0);
  EXPECT_EQ(ms().locations[0].used, 0);
  EXPECT_EQ(ms().script_used, 3);  // copied all the same

  // Tier 1 is enough for attribute 130, tier 3 for 131.
  for (int tier : {0, 1, 3}) {
    SynthBytes t;
    for (uint8_t attr : {MISSION_ATTR_TIER1, MISSION_ATTR_TIER3}) {
      synth_element(t, SYNTH_CMD_HANGAR);
      synth_attr(t, attr);
      synth_pos_ground(t, 0, 0);
    }
    mission_unload();
    ASSERT_TRUE(load_commands(t, tier));
    EXPECT_EQ(ms().object_count, 2 + (tier >= 1) + (tier >= 3)) << tier;
  }
}

TEST_F(MissionStreamParser, StartLandingAndRelativePositions) {
  SynthBytes c;
  synth_element(c, SYNTH_CMD_START);
  synth_attr_heading(c, 720);
  synth_pos_absolute(c, {1000, 50, 3000});
  synth_element(c, SYNTH_CMD_LANDING);
  synth_pos_start(c, {0, 0, 100});
  synth_element(c, MISSION_CMD_POINT);
  synth_attr_slot(c, 3);
  synth_attr_place(c, 7);
  synth_pos_previous(c, {10, 0, 0});
  synth_element(c, SYNTH_CMD_HANGAR);
  synth_pos_slot(c, 3, {-5, 1, 5});
  ASSERT_TRUE(load_commands(c)) << err;
  // The start is kept 1500 ft short in z; mode 5 uses the kept value.
  EXPECT_TRUE(same(ms().start_point, feet(1000, 50, 1500)));
  EXPECT_EQ(ms().start_heading, 720);
  EXPECT_TRUE(same(ms().landing_point, feet(1000, 50, 1600)));
  EXPECT_EQ(mission_object(1)->x, 1000 * 256);
  EXPECT_EQ(mission_object(1)->z, 1500 * 256);
  EXPECT_EQ(mission_object(1)->heading, 720);
  // A point in a slot: id 0, its place and position kept for mode 6.
  EXPECT_EQ(ms().slot_ids[3], 0);
  EXPECT_EQ(ms().slot_names[3], 7);
  EXPECT_TRUE(same(ms().slot_points[3], feet(1010, 50, 1600)));
  const MissionObject* h = mission_object(3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->x, 1005 * 256);
  EXPECT_EQ(h->y, 51 * 256);
  EXPECT_EQ(h->z, 1605 * 256);
  EXPECT_TRUE(same(ms().previous_point, feet(1005, 51, 1605)));
}

TEST_F(MissionStreamParser, ObjectsByKind) {
  SynthBytes c;
  // A brains class of kind 2: global, two draws, the script attached, the
  // descriptor's height added (the point read stays without it).
  synth_element(c, SYNTH_CMD_TANK);
  synth_attr_heading(c, 100);
  synth_attr_script(c, {1, 0, 9});
  synth_attr(c, MISSION_ATTR_FLAG1);
  synth_attr_slot(c, 0);
  synth_attr(c, MISSION_ATTR_OBJECTIVE);
  synth_pos_absolute(c, {10, 20, 30});
  // No brains: not global, no draws, no script.
  synth_element(c, SYNTH_CMD_HANGAR);
  synth_attr_script(c, {2, 0, 9});
  synth_attr(c, MISSION_ATTR_FLAG0);
  synth_pos_ground(c, 40, 50);
  // Scenery: the descriptor itself, no class.
  synth_element(c, SYNTH_CMD_TREE);
  synth_attr(c, MISSION_ATTR_FRIEND);
  synth_pos_ground(c, 60, 70);
  // A command byte that names nothing places nothing.
  synth_element(c, 99);
  synth_attr_slot(c, 1);
  synth_pos_ground(c, 80, 90);
  ASSERT_TRUE(load_commands(c)) << err;
  EXPECT_EQ(calls(), 2u);
  ASSERT_EQ(ms().object_count, 5);
  const MissionObject* t = mission_object(3);
  EXPECT_EQ(t->type, SYNTH_CMD_TANK);
  EXPECT_EQ(t->cls, SYNTH_CLASS_TANK);
  EXPECT_EQ(t->desc, SYNTH_DESC_TANK);
  EXPECT_EQ(t->y, 20 * 256 + 0x100);
  EXPECT_EQ(t->heading, 100);
  EXPECT_EQ(t->global, 1);
  EXPECT_EQ(t->brains, 1);
  EXPECT_EQ(t->flags, 2);
  EXPECT_EQ(t->slot, 0);
  EXPECT_EQ(t->objective, 1);
  EXPECT_EQ(t->group, -1);
  ASSERT_EQ(t->script_length, 3);
  EXPECT_EQ(t->script[0], 1);
  EXPECT_EQ(ms().slot_ids[0], 3);
  EXPECT_TRUE(same(ms().slot_points[0], feet(10, 20, 30)));
  const MissionObject* h = mission_object(4);
  EXPECT_EQ(h->global, 0);
  EXPECT_EQ(h->brains, 0);
  EXPECT_EQ(h->flags, 1);
  EXPECT_EQ(h->script, nullptr);
  EXPECT_EQ(h->slot, MISSION_NO_SLOT);
  const MissionObject* tree = mission_object(5);
  EXPECT_EQ(tree->cls, 0);
  EXPECT_EQ(tree->desc, SYNTH_DESC_TREE);
  EXPECT_EQ(tree->is_friend, 1);
  EXPECT_EQ(ms().friend_count, 2);  // the player, then the tree
  EXPECT_EQ(ms().friends[1], 5);
  EXPECT_EQ(ms().slot_ids[1], 0);
  EXPECT_EQ(ms().slot_names[1], 255);
}

TEST_F(MissionStreamParser, AirfieldsMarkersWaypointsAndFriendsKeepTheirLimits) {
  SynthBytes c;
  for (int k = 0; k < 8; k++) {
    synth_element(c, MISSION_CMD_AIRFIELD);
    if (k == 1) synth_attr_place(c, 0);
    if (k == 2) synth_attr_place(c, 9);
    synth_pos_ground(c, 100 * k, 7);
  }
  for (int k = 0; k < 6; k++) {
    synth_marker(c, k == 0 ? std::string(40, 'm') : "mark" + std::to_string(k));
    synth_pos_ground(c, k, 0);
  }
  synth_waypoint(c, 2, std::string(20, 'w'));
  synth_pos_ground(c, 5, 6);
  synth_waypoint(c, 0, "TAKEOFF");
  synth_pos_ground(c, 1, 2);
  for (int k = 0; k < 6; k++) {
    synth_element(c, SYNTH_CMD_HANGAR);
    synth_attr(c, MISSION_ATTR_FRIEND);
    synth_pos_ground(c, 0, 0);
  }
  ASSERT_TRUE(load_commands(c, 0, world_of({}, {"Halvreth Field"}))) << err;
  EXPECT_EQ(ms().airfield_count, 8);
  EXPECT_EQ(ms().airfields[0].id, 3);
  EXPECT_STREQ(ms().airfields[0].name, "<no location>");
  EXPECT_STREQ(ms().airfields[1].name, "Halvreth Field");
  EXPECT_STREQ(ms().airfields[2].name, "");
  EXPECT_EQ(ms().airfields[6].x, 600 * 256);
  EXPECT_EQ(mission_object(3)->desc, MISSION_AIRFIELD_DESC);
  EXPECT_EQ(mission_object(3)->type, MISSION_CMD_AIRFIELD);
  EXPECT_EQ(ms().marker_count, 6);
  EXPECT_EQ(std::string(ms().marker_names[0]), std::string(31, 'm'));
  EXPECT_STREQ(ms().marker_names[4], "mark4");
  EXPECT_EQ(ms().waypoint_count, 3);
  EXPECT_EQ(std::string(ms().waypoint_names[2]), std::string(15, 'w'));
  EXPECT_STREQ(ms().waypoint_names[0], "TAKEOFF");
  EXPECT_EQ(ms().waypoints[2].z, 6 * 256);
  EXPECT_EQ(ms().friend_count, 7);
  EXPECT_EQ(ms().friends[4], 14);  // stored while fewer than five
}

TEST_F(MissionStreamParser, CommandsSetMissionValues) {
  SynthBytes c;
  synth_cmd_title(c, std::string(60, 't'));
  synth_cmd_target_area(c, 1, -2, 3, -4);
  synth_cmd_flag(c, MISSION_CMD_E35F);
  synth_cmd_flag(c, MISSION_CMD_NO_SCORE);
  synth_cmd_flag(c, MISSION_CMD_DEBRIEF);
  synth_cmd_path(c, {{1, 2, 3}, {4, 5, 6}}, {{1, 2}, {}});
  c.insert(c.end(), {129, 0xFF, 130, 0xFF, 134, 0xFF});
  const size_t element_at = MIN.size() + c.size();
  synth_element(c, MISSION_CMD_IGNORED);
  synth_attr_slot(c, 2);
  synth_pos_ground(c, 3, 4);
  ASSERT_TRUE(load_commands(c)) << err;
  EXPECT_EQ(std::string(ms().title), std::string(47, 't'));
  EXPECT_EQ(ms().target_area[0], 256);
  EXPECT_EQ(ms().target_area[1], -512);
  EXPECT_EQ(ms().target_area[3], -1024);
  EXPECT_EQ(ms().e35f, 0);
  EXPECT_EQ(ms().no_score, 1);
  EXPECT_EQ(ms().debrief, 1);
  EXPECT_EQ(ms().object_count, 2);
  EXPECT_TRUE(same(ms().slot_points[2], feet(3, 0, 4)));
  char expect[80];
  std::snprintf(expect, sizeof expect, "mission: m.s: type 0x4a at %#zx ignored\n", element_at);
  EXPECT_EQ(err, std::string(expect) + "mission: m.s: no mission code\n");
}

TEST_F(MissionStreamParser, TheLastCodeBlobIsKept) {
  SynthBytes m = MIN;
  synth_stream_finish(m, {{1, 2, 3}, {4, 5, 6, 7}});
  m.insert(m.end() - 1, {0x42, 0x00, 0x01, 0x00, 0x09});  // a stray byte, then a third blob
  ASSERT_TRUE(load(world_of({}), m)) << err;
  ASSERT_EQ(ms().code_blob_size, 1);
  EXPECT_EQ(ms().code_blob[0], 9);
  EXPECT_EQ(ms().runner, nullptr);  // too short to run
  // The world's blobs are skipped.
  SynthBytes w = world_of({});
  w.pop_back();
  w.insert(w.end(), {0x00, 0x02, 0x00, 0xAA, 0xBB, 0xFF});
  mission_unload();
  ASSERT_TRUE(load(w, cat(MIN, {0xFF, 0xFF})));
  EXPECT_EQ(ms().code_blob, nullptr);
}

TEST_F(MissionStreamParser, PerYearPositionsFollowVariant3) {
  for (int year : {0, 2}) {
    SynthBytes c;
    synth_cmd_variant3(c, 2);
    synth_element(c, SYNTH_CMD_HANGAR);
    synth_pos_per_year(c, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}});
    synth_element(c, MISSION_CMD_POINT);
    synth_pos_previous(c, {0, 0, 1});
    SynthBytes m = cat(MIN, c);
    synth_stream_finish(m);
    rng_set_picks("1");
    mission_unload();
    ASSERT_TRUE(load(world_of({}), m, 0, year)) << err;
    EXPECT_EQ(ms().variant3, 1);
    EXPECT_EQ(ms().variant3_count, 2);
    const int32_t want = year * 2 + 2;  // entry year x 2 + variant3, 1-based in the list above
    EXPECT_EQ(mission_object(3)->x, want * 256) << year;
    EXPECT_EQ(ms().previous_point.z, (want + 1) * 256) << year;
  }
  // Without command 131 the mode reads nothing and places at 0, 0, 0.
  SynthBytes c;
  synth_element(c, SYNTH_CMD_HANGAR);
  synth_u8(c, MISSION_POS_PER_YEAR);
  synth_element(c, MISSION_CMD_POINT);
  synth_pos_previous(c, {7, 0, 0});
  mission_unload();
  ASSERT_TRUE(load_commands(c)) << err;
  EXPECT_EQ(mission_object(3)->x, 0);
  EXPECT_EQ(ms().previous_point.x, 7 * 256);
}

TEST_F(MissionStreamParser, AForcedVariantStillDraws) {
  mission_set_forced_variant(2);
  rng_set_picks("1");
  ASSERT_TRUE(load_commands({MISSION_CMD_VARIANT, 3})) << err;
  EXPECT_EQ(ms().variant, 2);
  EXPECT_EQ(ms().variant_count, 3);
  EXPECT_EQ(calls(), 1u);
  mission_set_forced_variant(-1);
  mission_unload();
  rng_set_picks("1");
  ASSERT_TRUE(load_commands({MISSION_CMD_VARIANT, 3}));
  EXPECT_EQ(ms().variant, 1);
}

// A forced variant the mission does not have is refused, naming the count:
// past it no element of the mission's variants would be placed, and a
// mission without variants would be played as its one form.
TEST_F(MissionStreamParser, AForcedVariantPastTheCountIsRefused) {
  struct Case {
    SynthBytes commands;
    int variant;
    std::string err;  // "": loaded
  };
  const Case cases[] = {
      {{MISSION_CMD_VARIANT, 3}, 2, ""},
      {{MISSION_CMD_VARIANT, 3}, 3, "mission: m.s: no variant 3: the mission has 3 variants (0 to 2)\n"},
      {{MISSION_CMD_VARIANT, 2}, 200, "mission: m.s: no variant 200: the mission has 2 variants (0 to 1)\n"},
      {{MISSION_CMD_VARIANT, 1}, 0, ""},
      {{MISSION_CMD_VARIANT, 1}, 1, "mission: m.s: no variant 1: the mission has 1 variant (0)\n"},
      {{MISSION_CMD_VARIANT, 0}, 1, "mission: m.s: no variant 1: the mission has no variants\n"},
      {{}, 0, ""},
      {{}, 1, "mission: m.s: no variant 1: the mission has no variants\n"},
      {{}, -1, ""},
  };
  for (const Case& c : cases) {
    mission_unload();
    mission_set_forced_variant(c.variant);
    EXPECT_EQ(load_commands(c.commands), c.err.empty()) << c.variant;
    if (c.err.empty()) {
      EXPECT_EQ(err.find("variant"), std::string::npos) << c.variant << ": " << err;  // only that it has no code
    } else {
      EXPECT_EQ(err, c.err) << c.variant;
    }
  }
  // A variant forced on the world alone (the viewer without a mission) is not the world's.
  mission_unload();
  mission_set_forced_variant(1);
  g_streams["1991.w"] = world_of({});
  CaptureStderr();
  EXPECT_TRUE(mission_load(nullptr, 0, 0));
  EXPECT_EQ(GetCapturedStderr().find("variant"), std::string::npos);
}

// Every draw of a mission, in order, pinned by recorded picks: variant3,
// variant, a brains object (second random byte, then the first), a location
// pick, and the scatter (per location, then per table, group row and object).
TEST_F(MissionStreamParser, DrawOrder) {
  const SynthBytes world = world_of({{1, 1000, 1000, 0},
                                     {1, 2000, 1000, 1},
                                     {2, 3000, 1000, 2},
                                     {2, 4000, 1000, 3},
                                     {2, 5000, 1000, 4}},
                                    {"a", "b", "c", "d", "e"});
  SynthBytes c;
  synth_cmd_variant3(c, 3);
  synth_cmd_variant(c, 4);
  synth_element(c, SYNTH_CMD_TANK);
  synth_pos_ground(c, 0, 0);
  synth_element(c, SYNTH_CMD_HANGAR);
  synth_pos_ground(c, 0, 0);
  synth_element(c, SYNTH_CMD_BRIDGE);
  synth_attr_slot(c, 0);
  synth_pos_location(c, 2);
  synth_cmd_scatter(c);
  // variant3, variant, tank's second and first byte, location start (4 mod 3 =
  // 1: the second type-2 location), then the scatter: location 0 left alone
  // (0), location 1 (5) gets row 0 of the town table (35 < 50: a hangar),
  // location 2 (9) row 1 of the field table (70: a SAM site group of a SAM,
  // jittered and with its two bytes, and a hangar, jittered), location 3 is
  // used, location 4 is left alone (10: 0 below 10).
  rng_set_picks("2,7,1,2,4,0,5,35,9,70,150,20,3,1,100,199,10");
  setenv("ZR_RNG_TRACE", "1", 1);
  const bool ok = load(world, [&] {
    SynthBytes m = cat(MIN, c);
    synth_stream_finish(m);
    return m;
  }());
  unsetenv("ZR_RNG_TRACE");
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(calls(), 17u);
  EXPECT_EQ(err, "rng: m.s location pick type 2 after " + std::to_string(calls_before + 4) +
                     " calls\nmission: m.s: no mission code\n");
  EXPECT_EQ(ms().variant3, 2);
  EXPECT_EQ(ms().variant, 3);
  const MissionObject* tank = mission_object(3);
  EXPECT_EQ(tank->random2, 1);
  EXPECT_EQ(tank->random1, 2);
  EXPECT_EQ(mission_object(4)->random1 | mission_object(4)->random2, 0);
  EXPECT_EQ(mission_object(5)->x, 4000 * 256);  // the bridge at location 3
  EXPECT_EQ(ms().slot_names[0], 3);             // the location's name for the slot
  const uint16_t used[5] = {0, 1, 1, 1, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(ms().locations[i].used, used[i]) << i;
  ASSERT_EQ(ms().object_count, 8);
  const MissionObject* hangar = mission_object(6);
  EXPECT_EQ(hangar->type, MISSION_TYPE_SCATTERED);
  EXPECT_EQ(hangar->cls, SYNTH_CLASS_HANGAR);
  EXPECT_EQ(hangar->x, 2000 * 256);
  EXPECT_EQ(hangar->group, -1);
  EXPECT_EQ(hangar->heading, SYNTH_YEAR_HEADINGS[0]);  // an enemy keeps the year's heading
  const MissionObject* sam = mission_object(7);
  EXPECT_EQ(sam->cls, SYNTH_CLASS_SAM);
  EXPECT_EQ(sam->x, 3000 * 256 + (150 - 100) * 256);
  EXPECT_EQ(sam->z, 1000 * 256 + (20 - 100) * 256);
  EXPECT_EQ(sam->y, 0x80);
  EXPECT_EQ(sam->random2, 3);
  EXPECT_EQ(sam->random1, 1);
  EXPECT_EQ(sam->global, 0);  // an air-defence site, kind 4
  EXPECT_EQ(sam->group, 0);
  const MissionObject* site = mission_object(8);
  EXPECT_EQ(site->x, 3000 * 256 + (100 - 100 + 200) * 256);
  EXPECT_EQ(site->z, 1000 * 256 + (199 - 100 + 200) * 256);
  EXPECT_EQ(site->group, 0);
  EXPECT_EQ(ms().group_count, 1);
}

TEST_F(MissionStreamParser, ScatterTablesFallBackAndHeadingsFollowTheYear) {
  // Type 4 has no weights: the row after the 64 names a SAM. Type 8 names
  // the start point, scenery and an empty group: nothing but a group number.
  const SynthBytes world = world_of({{4, 100, 100, 0}, {8, 200, 200, 0}, {8, 300, 300, 0}, {8, 400, 400, 0}});
  for (int year : {1, 2}) {
    mission_unload();
    // Location 0 (9): r 99 finds no row, the fallback names a SAM (with its
    // two bytes); location 1 (1): r 1, the start point; location 2 (9): r 50,
    // a tree; location 3 (9): r 80, the empty group.
    rng_set_picks("9,99,0,0,1,1,9,50,9,80");
    ASSERT_TRUE(load(world, cat(MIN, {MISSION_CMD_SCATTER, 0xFF, 0xFF}), 0, year)) << err;
    EXPECT_EQ(calls(), 10u);
    ASSERT_EQ(ms().object_count, 3);
    const MissionObject* sam = mission_object(3);
    EXPECT_EQ(sam->cls, SYNTH_CLASS_SAM);
    EXPECT_EQ(sam->x, 100 * 256);
    EXPECT_EQ(sam->heading, SYNTH_YEAR_HEADINGS[year]);
    EXPECT_EQ(ms().group_count, 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(ms().locations[i].used, 1);
  }
  // A class without the enemy flag faces the other way.
  mission_unload();
  ASSERT_TRUE(load(world_of({}), cat(MIN, {0xFF, 0xFF}), 0, 2));
  ASSERT_TRUE(mission_spawn_object(SYNTH_CLASS_TRANSPORT, 5, 6, 3));
  const MissionObject* t = mission_object(3);
  EXPECT_EQ(t->heading, (SYNTH_YEAR_HEADINGS[2] + 1440) % 2880);
  EXPECT_EQ(t->group, 3);
  EXPECT_EQ(t->y, 0x200);
  EXPECT_TRUE(mission_spawn_object(0, 0, 0, -1));
  EXPECT_TRUE(mission_spawn_object(0xFFF0, 0, 0, -1));
  EXPECT_EQ(ms().object_count, 3);
}

TEST_F(MissionStreamParser, MoreObjectsThanIdsFailTheParse) {
  SynthBytes c;
  for (int k = 0; k < MISSION_MAX_OBJECTS - 2; k++) {
    synth_element(c, SYNTH_CMD_TREE);
    synth_pos_ground(c, k, 0);
  }
  ASSERT_TRUE(load_commands(c)) << err;  // 2 + 65533: the last id is 65535
  EXPECT_EQ(ms().object_count, MISSION_MAX_OBJECTS);
  synth_element(c, SYNTH_CMD_TREE);
  synth_pos_ground(c, 0, 0);
  mission_unload();
  EXPECT_FALSE(load_commands(c));
  char expect[64];
  std::snprintf(expect, sizeof expect, "mission: m.s: too many objects at %#zx\n", MIN.size() + c.size() - 8);
  EXPECT_EQ(err, expect);
  EXPECT_EQ(ms().object_count, MISSION_MAX_OBJECTS);
}

TEST_F(MissionStreamParser, ScriptRelocation) {
  // Slot 0: a point at 1000, 50, 2000 (id 0); slot 2: a tank (id 3) at
  // 3000, 0, -4000; the previous point -500, 10, 700.
  auto coords = [](std::initializer_list<int32_t> feet) {
    SynthBytes b;
    for (int32_t f : feet) synth_feet(b, f);
    return b;
  };
  auto step = [](uint16_t time, uint8_t op, const SynthBytes& params) {
    SynthBytes s;
    synth_script_step(s, time, op, params);
    return s;
  };
  const SynthBytes XYZ = coords({10, 20, -20});
  struct Case {
    const char* label;
    SynthBytes script;
    SynthBytes want;
  };
  const Case cases[] = {
      {"21 slot 2", step(5, 21, {2, 0, 9, 9, 9, 9, 9, 9}), step(5, 21, {3, 0, 9, 9, 9, 9, 9, 9})},
      {"21 slot 7", step(5, 21, {7, 0, 9, 9, 9, 9, 9, 9}), step(5, 21, {0, 0, 9, 9, 9, 9, 9, 9})},
      {"21 slot 0 is a point", step(5, 21, {0, 0}), step(5, 21, {0, 0})},
      {"21 at length - 5", step(5, 21, {2, 0}), step(5, 21, {3, 0})},
      {"21 at length - 4", step(5, 21, {2}), step(5, 21, {2})},
      {"248 slot 0", step(1, 248, XYZ), step(1, 2, coords({1010, 20, 1980}))},
      {"250 slot 2", step(1, 250, XYZ), step(1, 2, coords({3010, 20, -4020}))},
      {"253 previous", step(1, 253, XYZ), step(1, 2, coords({-490, 30, 680}))},
      {"243 slot 0", step(1, 243, coords({10, -20})), step(1, 11, coords({1010, 1980}))},
      {"245 slot 2", step(1, 245, coords({-10, 20})), step(1, 11, coords({2990, -3980}))},
      {"24-bit wrap", step(1, 248, coords({0x7FFFFF, 0, 0})),
       step(1, 2, coords({0x7FFFFF + 1000 - 0x1000000, 0, 2000}))},
      {"cut short", step(1, 248, coords({10, 20})), step(1, 248, coords({10, 20}))},
      {"3-byte steps", cat(step(0, 0, {}), step(1, 248, XYZ)),
       cat(step(0, 0, {}), step(1, 2, coords({1010, 20, 1980})))},
      {"5-byte steps", cat(step(0, 238, {1, 2}), step(1, 248, XYZ)),
       cat(step(0, 238, {1, 2}), step(1, 2, coords({1010, 20, 1980})))},
      {"239 to its NUL", cat(step(0, 239, {'a', 'b', 0}), step(1, 248, XYZ)),
       cat(step(0, 239, {'a', 'b', 0}), step(1, 2, coords({1010, 20, 1980})))},
      {"239 without NUL", cat(step(0, 239, {'a'}), step(1, 248, XYZ)), cat(step(0, 239, {'a'}), step(1, 248, XYZ))},
      {"op 2 is not rewritten", step(0, 2, cat({248}, coords({1, 2}))), step(0, 2, cat({248}, coords({1, 2})))},
      // Any other opcode is a 2-byte step: the next one starts at its opcode.
      {"2-byte steps", cat({0, 0, 7, 0, 248}, XYZ), cat({0, 0, 7, 0, 2}, coords({1010, 20, 1980}))},
  };
  for (const Case& c : cases) {
    SynthBytes m;
    synth_element(m, MISSION_CMD_POINT);
    synth_attr_slot(m, 0);
    synth_pos_absolute(m, {1000, 50, 2000});
    synth_element(m, SYNTH_CMD_TANK);
    synth_attr_slot(m, 2);
    synth_pos_absolute(m, {3000, 0, -4000});
    synth_element(m, MISSION_CMD_POINT);
    synth_pos_absolute(m, {-500, 10, 700});
    synth_element(m, SYNTH_CMD_SAM_SITE);
    synth_attr_script(m, c.script);
    synth_pos_ground(m, 0, 0);
    mission_unload();
    ASSERT_TRUE(load_commands(m)) << c.label << err;
    const MissionObject* o = mission_object(4);
    ASSERT_EQ(o->script_length, int16_t(c.want.size())) << c.label;
    EXPECT_EQ(SynthBytes(o->script, o->script + o->script_length), c.want) << c.label;
  }
}

TEST_F(MissionStreamParser, ScriptsFollowThePoolWhenItGrows) {
  SynthBytes c;
  std::vector<SynthBytes> scripts;
  for (int k = 0; k < 40; k++) {
    const SynthBytes s(size_t(17 * k + 3), uint8_t(100 + k));  // opcodes the walk leaves alone
    scripts.push_back(s);
    synth_element(c, SYNTH_CMD_TANK);
    synth_attr_script(c, s);
    synth_pos_ground(c, k, 0);
  }
  ASSERT_TRUE(load_commands(c)) << err;
  EXPECT_GE(ms().script_capacity, ms().script_used);
  for (int k = 0; k < 40; k++) {
    const MissionObject* o = mission_object(3 + k);
    ASSERT_EQ(o->script_length, int16_t(scripts[size_t(k)].size()));
    EXPECT_GE(o->script, ms().script_pool);
    EXPECT_LE(o->script + o->script_length, ms().script_pool + ms().script_used);
    EXPECT_EQ(SynthBytes(o->script, o->script + o->script_length), scripts[size_t(k)]) << k;
  }
}

TEST_F(MissionStreamParser, ReadCoordAndAddObject) {
  const uint8_t bytes[] = {0x01, 0x02, 0x83, 0xFF};
  MissionStream s = {bytes, 3, 0, false};
  EXPECT_EQ(mission_read_coord(&s), int32_t(0x83020100u));
  EXPECT_FALSE(s.truncated);
  EXPECT_EQ(mission_read_u8(&s), 0xFF);  // past the end
  EXPECT_TRUE(s.truncated);
  EXPECT_EQ(s.pos, 3u);

  // The array grows by doubling from 512.
  const uint32_t before = rng_calls();
  for (int k = 0; k < 513; k++) mission_add_object_raw(1, 0, 0, {0, 0, 0}, 0, 0);
  EXPECT_EQ(ms().object_capacity, 1024);
  const uint16_t id = mission_add_object(9, SYNTH_CLASS_SAM, {1, 2, 3}, -5, 1, true);
  EXPECT_EQ(id, 514);
  const MissionObject* o = mission_object(id);
  EXPECT_EQ(o->desc, SYNTH_DESC_SAM);
  EXPECT_EQ(o->heading, -5);
  EXPECT_EQ(o->brains, 1);
  EXPECT_EQ(rng_calls() - before, 2u);
}

}  // namespace

// The mission state: mission_init from the archives and through the two
// providers, the fixed objects, and the reports to the mission code or to a
// native logic table.
#include "gameimage/mission.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/rng.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "synthgame/blobs.h"
#include "synthgame/exe_builder.h"
#include "synthgame/missions.h"
#include "synthgame/stream_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::map<std::string, Bytes> g_streams;
std::vector<std::string> g_asked;

bool provide(const char* name, Bytes* out) {
  g_asked.push_back(name);
  auto it = g_streams.find(name);
  if (it == g_streams.end()) return false;
  *out = it->second;
  return true;
}

// A native logic table that records what it is told.
std::vector<std::string> g_calls;

bool native_briefing(char* text, int variant, int year, const MissionLogicOps* ops) {
  std::memset(text, 'b', MISSION_TEXT_SIZE + 1);  // even the last byte: the loader ends the text
  g_calls.push_back("briefing " + std::to_string(variant) + " " + std::to_string(year) + (ops ? " ops" : ""));
  return true;
}
void native_destroyed(int id, int slot) {
  g_calls.push_back("destroyed " + std::to_string(id) + " " + std::to_string(slot));
}
void native_event(int number) { g_calls.push_back("event " + std::to_string(number)); }
bool native_debrief(char*, int, int, int16_t*) { return true; }

const MissionLogicOps NATIVE = {native_briefing, native_destroyed, native_event, native_debrief, 0};

const MissionLogicOps* logic_for(const char* name) { return std::strcmp(name, "*CMtest") == 0 ? &NATIVE : nullptr; }

// A mission with a tank in slot 3 (an objective), one in no slot (an
// objective), and a hangar in slot 1; with a code blob when given.
SynthBytes test_mission(const SynthBytes& blob) {
  SynthBytes m;
  synth_stream_start(m, {}, {});
  synth_cmd_variant(m, 2);
  synth_element(m, SYNTH_CMD_START);
  synth_pos_absolute(m, {100, 200, 1800});
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_slot(m, 3);
  synth_attr(m, 133);
  synth_attr_place(m, 1);
  synth_pos_ground(m, 10, 10);
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr(m, 133);
  synth_pos_ground(m, 20, 20);
  synth_element(m, SYNTH_CMD_HANGAR);
  synth_attr_slot(m, 1);
  synth_pos_ground(m, 30, 30);
  if (blob.empty()) synth_stream_finish(m);
  else synth_stream_finish(m, {blob});
  return m;
}

SynthBytes test_world() {
  SynthBytes w;
  synth_stream_start(w, {{2, 0, 0, 0}}, {"Karn", "Morlund"});
  synth_stream_finish(w);
  return w;
}

std::string text_of(const char* buf) { return std::string(buf, strnlen(buf, MISSION_TEXT_SIZE)); }

class MissionLoad : public testing::Test {
 protected:
  void SetUp() override {
    TempDir dir;
    write_bytes(dir.file("ZR44.EXE"), synth_exe_default());
    ASSERT_EQ(exe_image_load(dir.path().c_str()), 0);
    archive_close();
    mission_unload();
    g_streams.clear();
    g_asked.clear();
    g_calls.clear();
    mission_stream_provider = nullptr;
    mission_logic_provider = nullptr;
    rng_seed(1);
    rng_set_picks(nullptr);
    career.time_of_day_roll = 0;
  }
  void TearDown() override {
    mission_unload();
    mission_stream_provider = nullptr;
    mission_logic_provider = nullptr;
    rng_set_picks(nullptr);
    archive_close();
    exe_image_free();
  }
};

TEST_F(MissionLoad, InitFromTheArchivesRunsTheMissionCode) {
  ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
  CaptureStderr();
  ASSERT_TRUE(mission_init("recon.s", 0, 0, 0));
  EXPECT_EQ(GetCapturedStderr(), "");
  const MissionState& m = mission_state;
  EXPECT_STREQ(m.name, "recon.s");
  EXPECT_STREQ(m.title, "Bridge reconnaissance");
  ASSERT_NE(m.runner, nullptr);
  EXPECT_EQ(m.logic, nullptr);
  // Object 1, the player, at the start point; object 2 fixed.
  const MissionObject* p = mission_object(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type, MISSION_TYPE_PLAYER);
  EXPECT_EQ(p->cls, MISSION_PLAYER_CLASS);
  EXPECT_EQ(p->desc, MISSION_PLAYER_DESC);
  EXPECT_EQ(p->global, 1);
  EXPECT_EQ(p->x, m.start_point.x);
  EXPECT_EQ(p->z, (30700 - 1500) * 256);
  EXPECT_EQ(p->heading, 0);
  const MissionObject* two = mission_object(2);
  EXPECT_EQ(two->type, MISSION_TYPE_SPECIAL);
  EXPECT_EQ(two->desc, MISSION_SPECIAL_DESC);
  EXPECT_EQ(two->global, 1);
  EXPECT_EQ(two->slot, MISSION_NO_SLOT);
  EXPECT_EQ(two->group, -1);
  EXPECT_EQ(m.friends[0], 1);
  EXPECT_STREQ(m.slot_place_names[1], "Halvreth");
  EXPECT_STREQ(m.slot_place_names[4], "Halvreth");  // an unset slot names place 0, as the 1990 game does

  ASSERT_TRUE(mission_briefing_text());
  EXPECT_EQ(text_of(m.briefing).substr(0, 21), "RECONNAISSANCE, 1991\x01");
  // Enough photographs (variant 1 wants nine), then the mission code's debrief.
  for (int k = 0; k < 8 + (m.variant == 1); k++) mission_event(69);
  char text[MISSION_TEXT_SIZE];
  int16_t score = 0;
  ASSERT_TRUE(overlay_debrief(m.runner, text, 3, 0, &score));
  EXPECT_EQ(score, 1000);
  // An object in no slot does not reach the mission code at all.
  const uint64_t before = m.runner->cpu.instructions;
  mission_object_destroyed(3);  // an airfield of the world
  EXPECT_EQ(m.runner->cpu.instructions, before);
  mission_object_destroyed(m.slot_ids[0]);  // the bridge
  ASSERT_TRUE(overlay_debrief(m.runner, text, 3, 0, &score));
  EXPECT_EQ(score, 0);

  mission_unload();
  EXPECT_EQ(m.objects, nullptr);
  EXPECT_EQ(m.runner, nullptr);
  EXPECT_EQ(m.object_count, 0);
  EXPECT_STREQ(m.name, "");
}

TEST_F(MissionLoad, InitReseedsAndRollsTheTimeOfDay) {
  g_streams["1991.w"] = test_world();
  mission_stream_provider = provide;
  // The reseed draws 16 bits (0x1234), the due roll 3 (5: time of day 2).
  rng_set_picks("0x1234,5");
  career.time_of_day_roll = 1;
  setenv("ZR_RNG_TRACE", "1", 1);
  const uint32_t calls = rng_calls();
  CaptureStderr();
  const bool ok = mission_init(nullptr, 0, 0, 7);
  const std::string err = GetCapturedStderr();
  unsetenv("ZR_RNG_TRACE");
  ASSERT_TRUE(ok);
  EXPECT_EQ(err, "rng: mission_init after " + std::to_string(calls) + " calls\n");
  EXPECT_EQ(rng_state(), 0x1234 ^ 7);
  EXPECT_EQ(career.time_of_day, 2);
  EXPECT_EQ(career.time_of_day_roll, 1);  // due again for the next mission
  // Not due: no roll.
  rng_set_picks("0x10,1");
  career.time_of_day_roll = 0;
  ASSERT_TRUE(mission_init(nullptr, 0, 0, 0));
  EXPECT_EQ(rng_state(), 0x10);
  EXPECT_EQ(career.time_of_day, 2);
  // A reload does not reseed.
  rng_set_picks(nullptr);
  const uint16_t state = rng_state();
  ASSERT_TRUE(mission_reload(nullptr, 0, 0));
  EXPECT_EQ(rng_state(), state);
}

TEST_F(MissionLoad, InitThroughBothProviders) {
  g_streams["1992.w"] = test_world();
  g_streams["*CMtest"] = test_mission(SynthBytes(overlay_mission_bin, overlay_mission_bin + overlay_mission_bin_size));
  mission_stream_provider = provide;
  mission_logic_provider = logic_for;
  CaptureStderr();
  ASSERT_TRUE(mission_init("*CMtest", 1, 0, 0));
  EXPECT_EQ(GetCapturedStderr(), "");  // a logic table is mission code enough
  EXPECT_EQ(g_asked, (std::vector<std::string>{"1992.w", "*CMtest"}));
  const MissionState& m = mission_state;
  EXPECT_EQ(m.logic, &NATIVE);
  EXPECT_EQ(m.runner, nullptr);  // the table replaces the blob
  ASSERT_NE(m.code_blob, nullptr);
  EXPECT_STREQ(m.slot_place_names[3], "Morlund");

  // The briefing draws its 16 bits also for a native table.
  const uint32_t calls = rng_calls();
  ASSERT_TRUE(mission_briefing_text());
  EXPECT_EQ(rng_calls() - calls, 1u);
  EXPECT_EQ(std::strlen(m.briefing), MISSION_TEXT_SIZE);

  // Tank (slot 3) = 3, tank (no slot) = 4, hangar (slot 1) = 5.
  mission_object_destroyed(3);
  mission_object_destroyed(4);
  mission_object_destroyed(0);
  mission_object_destroyed(0x10000);  // taken as u16: 0
  mission_event(69);
  EXPECT_TRUE(mission_event_checked(70));
  EXPECT_TRUE(mission_slot_killed(1));
  EXPECT_TRUE(mission_slot_killed(7));
  EXPECT_TRUE(mission_slot_killed(-1));  // one past the end, not slot_ids[-1]
  EXPECT_EQ(mission_target_id(0), 3);
  EXPECT_EQ(mission_target_id(1), 4);
  EXPECT_EQ(mission_target_id(2), 0);
  EXPECT_EQ(mission_target_id(-1), 0);
  EXPECT_TRUE(mission_target_destroyed(1));
  CaptureStderr();
  EXPECT_FALSE(mission_target_destroyed(2));
  EXPECT_EQ(GetCapturedStderr(), "hooks: no such target object\n");
  // Two slots naming one object: the first is reported.
  mission_state.slot_ids[0] = 5;
  mission_object_destroyed(5);
  const std::vector<std::string> want = {
      "briefing " + std::to_string(m.variant) + " 1 ops",
      "destroyed 3 3", "destroyed 4 -1", "event 69", "event 70", "destroyed 5 1", "destroyed 0 7", "destroyed 0 5",
      "destroyed 4 -1", "destroyed 5 0"};
  EXPECT_EQ(g_calls, want);
}

TEST_F(MissionLoad, ReportsToTheMissionCode) {
  g_streams["1991.w"] = test_world();
  g_streams["k.s"] = test_mission(SynthBytes(overlay_mission_bin, overlay_mission_bin + overlay_mission_bin_size));
  mission_stream_provider = provide;
  ASSERT_TRUE(mission_init("k.s", 0, 0, 0));
  const MissionState& m = mission_state;
  ASSERT_NE(m.runner, nullptr);
  ASSERT_TRUE(mission_briefing_text());
  EXPECT_NE(text_of(m.briefing).find("TARGETS 0/0 5/255 0/0 3/1 0/0"), std::string::npos) << text_of(m.briefing);
  mission_object_destroyed(3);  // slot 3
  mission_object_destroyed(4);  // no slot: not reported
  EXPECT_TRUE(mission_slot_killed(1));
  EXPECT_TRUE(mission_slot_killed(-1));  // slot 5: the code ignores it
  EXPECT_TRUE(mission_event_checked(4));
  mission_event(10);
  EXPECT_TRUE(mission_target_destroyed(0));  // the slot-3 tank again
  char text[MISSION_TEXT_SIZE];
  int16_t score = 0;
  ASSERT_TRUE(overlay_debrief(m.runner, text, 0, 0, &score));
  EXPECT_EQ(text_of(text).find("DEBRIEF 1991 KILLS 3 MASK 000A EVENTS 14 "), 0u) << text_of(text);
}

TEST_F(MissionLoad, LoadsWithoutMissionCode) {
  g_streams["1991.w"] = test_world();
  g_streams["1993.w"] = test_world();
  g_streams["1992.w"] = test_world();
  g_streams["plain.s"] = test_mission({});
  mission_stream_provider = provide;
  // No name: the world alone and no warning.
  CaptureStderr();
  ASSERT_TRUE(mission_init(nullptr, 0, 0, 0));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_STREQ(mission_state.name, "");
  EXPECT_EQ(mission_state.object_count, 2);
  EXPECT_FALSE(mission_briefing_text());
  EXPECT_FALSE(mission_slot_killed(0));
  EXPECT_FALSE(mission_event_checked(0));
  // A mission without a blob or a table loads, with a warning.
  CaptureStderr();
  ASSERT_TRUE(mission_init("plain.s", 0, 0, 0));
  EXPECT_EQ(GetCapturedStderr(), "mission: plain.s: no mission code\n");
  CaptureStderr();
  EXPECT_FALSE(mission_target_destroyed(0));  // a target, but nobody to tell
  EXPECT_EQ(GetCapturedStderr(), "");
  // Years wrap into the three worlds, negative ones too.
  for (int year : {-1, -2, 3, 4}) {
    g_asked.clear();
    ASSERT_TRUE(mission_init(nullptr, year, 0, 0));
    const int index = ((year % 3) + 3) % 3;
    EXPECT_EQ(mission_state.year, index);
    EXPECT_EQ(g_asked, std::vector<std::string>{"199" + std::to_string(index + 1) + ".w"}) << year;
  }
}

TEST_F(MissionLoad, ObjectLookupsAndAFailedLoad) {
  g_streams["1991.w"] = test_world();
  SynthBytes bad = test_mission({});
  bad.insert(bad.end() - 2, {0x8C});  // an unknown command after the objects
  g_streams["bad.s"] = bad;
  mission_stream_provider = provide;
  CaptureStderr();
  EXPECT_FALSE(mission_init("bad.s", 0, 0, 0));
  EXPECT_NE(GetCapturedStderr().find("unknown command"), std::string::npos);
  // What was built stays until the next unload.
  ASSERT_EQ(mission_state.object_count, 5);
  EXPECT_EQ(mission_object(0), nullptr);
  EXPECT_EQ(mission_object(6), nullptr);
  EXPECT_EQ(mission_object(5)->type, SYNTH_CMD_HANGAR);
  EXPECT_EQ(mission_object(0x10001), mission_object(1));  // the id is a u16
  EXPECT_EQ(mission_object(1)->type, MISSION_TYPE_PLAYER);
  // The world's stream is missing: the load fails.
  mission_stream_provider = nullptr;
  CaptureStderr();
  EXPECT_FALSE(mission_init(nullptr, 0, 0, 0));
  EXPECT_EQ(GetCapturedStderr(), "mission: 1991.w: cannot load at 0\n");
}

// The synthetic campaign loads for every year, tier and variant; a battle
// box runs x min, x max, z min, z max.
TEST_F(MissionLoad, TheSyntheticCampaignLoads) {
  ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
  for (const char* name : {"recon.s", "tanks.s", "escort.s", "airdef.s"}) {
    for (int year = 0; year < 3; year++) {
      for (int tier = 0; tier <= 4; tier++) {
        CaptureStderr();
        EXPECT_TRUE(mission_init(name, year, tier, 0)) << name << year << tier;
        EXPECT_EQ(GetCapturedStderr(), "") << name << year << tier;
        EXPECT_NE(mission_state.runner, nullptr);
        EXPECT_TRUE(mission_briefing_text());
        const int32_t* box = mission_state.target_area;
        EXPECT_LE(box[0], box[1]) << name;
        EXPECT_LE(box[2], box[3]) << name;
      }
    }
  }
}

}  // namespace

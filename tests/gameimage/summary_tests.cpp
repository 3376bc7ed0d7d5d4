// The read-only summary of a stream and the object list of a loaded mission.
#include "gameimage/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "core/rng.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "synthgame/ai_tables.h"
#include "synthgame/archive_writer.h"
#include "synthgame/blobs.h"
#include "synthgame/exe_builder.h"
#include "synthgame/missions.h"
#include "synthgame/stream_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Each test starts with no archive open and no mission loaded, so nothing left by an earlier test
// leaks in. TearDown unloads the mission before it closes the archive, and it also frees the game
// image that open() loaded.
class MissionSummaryTest : public testing::Test {
 protected:
  void SetUp() override {
    archive_close();
    mission_unload();
  }
  void TearDown() override {
    mission_unload();
    archive_close();
    exe_image_free();
  }
  // Opens an archive of the entries (and the default image).
  void open(const std::vector<SynthArchiveEntry>& entries) {
    // Closing first lets a test call open() more than once. The parse-error loop does this once
    // per case, and each call replaces the archive in the same temporary directory.
    archive_close();
    write_bytes(dir.file("ZR44.0"), synth_archive_build(entries));
    write_bytes(dir.file("ZR44.EXE"), synth_exe_default());
    // A failed ASSERT in this helper returns only from the helper. The calling test keeps running
    // after a failed open().
    ASSERT_EQ(archive_open(dir.path().c_str()), 0);
    ASSERT_EQ(exe_image_load(dir.path().c_str()), 0);
  }
  TempDir dir;
};

TEST_F(MissionSummaryTest, ListsAMissionsElementsAsWritten) {
  open(synth_mission_entries());
  MissionSummary s;
  // Capturing stderr shows that a clean load prints nothing.
  CaptureStderr();
  ASSERT_EQ(mission_summary_load("recon.s", &s), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_STREQ(s.name, "recon.s");
  EXPECT_STREQ(s.title, "Bridge reconnaissance");
  EXPECT_EQ(s.variant_count, 3);
  EXPECT_EQ(s.scatter, 1);
  EXPECT_TRUE(s.locations.empty());
  ASSERT_EQ(s.blob_size, mission_recon_bin_size);
  EXPECT_EQ(SynthBytes(s.blob, s.blob + s.blob_size),
            SynthBytes(mission_recon_bin, mission_recon_bin + mission_recon_bin_size));
  ASSERT_EQ(s.items.size(), 15u);
  const MissionSummaryItem& start = s.items[0];
  EXPECT_EQ(start.command, SYNTH_CMD_START);
  EXPECT_EQ(start.heading, 0);
  EXPECT_EQ(start.z, 30700);  // as written, not moved
  const MissionSummaryItem& bridge = s.items[3];
  EXPECT_EQ(bridge.command, SYNTH_CMD_BRIDGE);
  EXPECT_EQ(bridge.variant, 0);
  EXPECT_EQ(bridge.slot, 0);
  EXPECT_EQ(bridge.place, 6);
  EXPECT_EQ(bridge.objective, 1);
  EXPECT_EQ(bridge.mode, 0);
  EXPECT_EQ(bridge.x, 86000);
  const MissionSummaryItem& scouted = s.items[7];
  EXPECT_EQ(scouted.mode, 2);
  EXPECT_EQ(scouted.location_type, 3);
  EXPECT_EQ(scouted.x, 0);
  const MissionSummaryItem& sam = s.items[8];
  EXPECT_EQ(sam.mode, 6);
  EXPECT_EQ(sam.mode_slot, 0);
  EXPECT_EQ(sam.x, 2000);
  // Unlike the bridge's place 6, this item has no place and reads -1.
  EXPECT_EQ(sam.place, -1);
  EXPECT_EQ(s.items[9].tier_bits, 1);
  EXPECT_EQ(s.items[10].tier_bits, 2);
  const MissionSummaryItem& vehicle = s.items[11];
  EXPECT_EQ(vehicle.command, SYNTH_CMD_VEHICLE);
  EXPECT_EQ(vehicle.mode, 6);
  EXPECT_EQ(vehicle.z, 1700);
  EXPECT_STREQ(s.items[12].name, "TARGET");
  EXPECT_STREQ(s.items[14].name, "Bridge");
  EXPECT_EQ(s.items[14].z, 500);
  // Freeing empties the items, drops the blob and clears the name. The same struct is then ready
  // for the world load that follows.
  mission_summary_free(&s);
  EXPECT_TRUE(s.items.empty());
  EXPECT_EQ(s.blob, nullptr);
  EXPECT_STREQ(s.name, "");

  // A world stream fills locations and place names instead: it has no blob and no title, and both
  // stay null. Location 10 holds name 11, and the test checks place_names at that same index, 11.
  ASSERT_EQ(mission_summary_load("1993.w", &s), 0);
  ASSERT_EQ(s.locations.size(), 15u);
  EXPECT_EQ(s.locations[10].type, 6);
  EXPECT_EQ(s.locations[10].name, 11);
  EXPECT_EQ(s.locations[10].x, 198000);
  EXPECT_EQ(s.locations[12].name, 255);
  ASSERT_EQ(s.place_names.size(), synth_place_names().size());
  EXPECT_STREQ(s.place_names[11], "Vessa Forward Base");
  EXPECT_EQ(s.blob, nullptr);
  EXPECT_EQ(s.title, nullptr);
}

TEST_F(MissionSummaryTest, PerYearPositionsAndBlobsAsTheParserReadsThem) {
  // Three variants but two variant3 entries per year: the positions take
  // 3 x 2 entries, and the element after them must still be found.
  SynthBytes m;
  synth_stream_start(m, {}, {});
  synth_cmd_variant(m, 3);
  synth_cmd_variant3(m, 2);
  synth_element(m, SYNTH_CMD_HANGAR);
  // Six triples are 3 variants times 2 variant3 entries. A parser that took only three would read
  // the rest as the next element, and the tree at items[1] would not be found.
  synth_pos_per_year(m, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}});
  synth_element(m, SYNTH_CMD_TREE);
  synth_pos_ground(m, -7, 8);
  synth_stream_finish(m, {{1, 2, 3}, {4, 5}});
  open({{"m.s", m, false}, {"1991.w", synth_world(0), false}});
  MissionSummary s;
  ASSERT_EQ(mission_summary_load("m.s", &s), 0);
  ASSERT_EQ(s.items.size(), 2u);
  // The per-year item reports mode 3 and x 0, not any of the per-year positions.
  EXPECT_EQ(s.items[0].mode, 3);
  EXPECT_EQ(s.items[0].x, 0);
  EXPECT_EQ(s.items[1].command, SYNTH_CMD_TREE);
  EXPECT_EQ(s.items[1].x, -7);
  // The summary keeps the first blob; the loader runs the last.
  EXPECT_EQ(SynthBytes(s.blob, s.blob + s.blob_size), (SynthBytes{1, 2, 3}));
  // The loader's messages are captured and dropped only to keep test output quiet. The check that
  // matters is the size, 2, which is the length of the second blob, {4, 5}.
  CaptureStderr();
  ASSERT_TRUE(mission_load("m.s", 0, 0));
  GetCapturedStderr();
  EXPECT_EQ(mission_state.code_blob_size, 2);
}

TEST_F(MissionSummaryTest, ParseErrorsNameTheOffset) {
  // MIN is 12 bytes and fails at 0xc, its end, when nothing follows it. with() appends a tail, so
  // the tail's first byte sits at 0xc. A cut tail of n bytes is reported at 0xc + n, e.g. the
  // blob's five bytes at 0x11 and the element's three at 0xf.
  const SynthBytes MIN = {0x19, 0x63, 0x20, 0x06, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
  auto with = [&](const SynthBytes& tail) {
    SynthBytes b = MIN;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  struct Case {
    const char* label;
    SynthBytes bytes;
    const char* at;
  };
  const Case cases[] = {
      {"header", {0x19, 0x63}, "0"},
      // One location more than the header's count (the loader drops it).
      {"extra location", {0x19, 0x63, 0x20, 0x06, 0x01, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0, 0xFF},
       "0xd"},
      {"location type 9", {0x19, 0x63, 0x20, 0x06, 0x01, 0x00, 0x09, 0xFF}, "0x6"},
      {"name table end", {0x19, 0x63, 0x20, 0x06, 0, 0, 0xFF, 0x01, 0, 0, 0, 'a', 0, 0x00}, "0xd"},
      {"name cut", {0x19, 0x63, 0x20, 0x06, 0, 0, 0xFF, 0x01, 0, 0, 0, 'a'}, "0xc"},
      {"no commands", MIN, "0xc"},
      {"command 140", with({0x8C}), "0xc"},
      {"attribute 129", with({0x01, 0x81}), "0xd"},
      {"mode 7", with({0x01, 0x07}), "0xd"},
      {"element cut", with({0x01, 0x80, 0x10}), "0xf"},
      {"script cut", with({0x01, 0x89, 0x04, 0x00, 1, 2}), "0x12"},
      {"marker name cut", with({0x28, 'a', 'b'}), "0xf"},
      {"blob cut", with({0xFF, 0x00, 0x03, 0x00, 1}), "0x11"},
  };
  // Each case reopens the archive with only that stream. It must fail with -1, print exactly the
  // stream name and hex offset, and leave the summary empty with an empty name.
  for (const Case& c : cases) {
    open({{"bad.s", c.bytes, false}});
    MissionSummary s;
    CaptureStderr();
    EXPECT_EQ(mission_summary_load("bad.s", &s), -1) << c.label;
    EXPECT_EQ(GetCapturedStderr(), std::string("bad.s: parse error at ") + c.at + "\n") << c.label;
    EXPECT_TRUE(s.items.empty() && s.locations.empty() && s.data.empty()) << c.label;
    EXPECT_STREQ(s.name, "") << c.label;
  }
  // A missing stream: -1 without a message.
  MissionSummary s;
  CaptureStderr();
  EXPECT_EQ(mission_summary_load("absent.s", &s), -1);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(MissionSummaryTest, ObjectListOfALoadedMission) {
  open(synth_mission_entries());
  MissionObjectList list;
  CaptureStderr();
  // Passing a name with 1 as the third argument leaves mission_state.variant at 1, as the check
  // after the call shows.
  ASSERT_EQ(mission_list_objects(&list, "recon.s", 1, 0, 0, 0), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(mission_state.variant, 1);  // forced
  EXPECT_EQ(list.points, 1);
  EXPECT_EQ(list.start_x, 46000);
  EXPECT_EQ(list.start_z, 30700);  // as written: the loader's 1500 ft given back
  EXPECT_EQ(list.start_heading, 0);
  EXPECT_EQ(list.landing_x, 46040);
  EXPECT_EQ(list.landing_z, 32750);
  // Objects 1 and 2 are left out; every object here has a descriptor.
  ASSERT_EQ(list.objects.size(), size_t(mission_state.object_count - 2));
  // bridge_seen fails the test when no bridge descriptor appears at all, a case the checks inside
  // the loop alone would miss.
  bool bridge_seen = false;
  for (const MissionObjectInfo& o : list.objects) {
    if (o.desc == SYNTH_DESC_BRIDGE) {
      bridge_seen = true;
      EXPECT_EQ(o.x, 156000);  // Ferrow Bridge, variant 1's
      EXPECT_EQ(o.y, 0);  // above the ground: its rest height taken off
      EXPECT_EQ(o.objective, 1);
    }
  }
  EXPECT_TRUE(bridge_seen);
  // The forced variant ends with the list; without a name nothing is forced.
  rng_set_picks("2");
  rng_seed(5);
  CaptureStderr();
  ASSERT_TRUE(mission_reload("recon.s", 0, 0));
  GetCapturedStderr();
  EXPECT_EQ(mission_state.variant, 2);
  rng_set_picks(nullptr);
  // Called with no name after the reload, the list reflects the variant-2 mission: no points, and
  // the object count noted below.
  ASSERT_EQ(mission_list_objects(&list, nullptr, 1, 0, 2, 0), 0);
  EXPECT_EQ(list.points, 0);
  EXPECT_EQ(list.objects.size(), 67u);  // the 1993 world: three airfields with runways, three trees, scenery, map features
  mission_list_free(&list);
  EXPECT_TRUE(list.objects.empty());
  // Here a missing stream returns -1 and prints a "cannot load at 0" message, unlike
  // mission_summary_load.
  CaptureStderr();
  EXPECT_EQ(mission_list_objects(&list, "absent.s", 0, 0, 0, 1), -1);
  EXPECT_EQ(GetCapturedStderr(), "mission: absent.s: cannot load at 0\n");
}

}  // namespace

/*
 * Checks mission files against the synthetic game: each is parsed into a CustomMission, then
 * custom_mission_check either accepts it or refuses it with one exact message, judged by the type
 * table, the worlds and the weapon data read from a synthetic folder and executable image. A
 * fixture opens that folder's archive and image before each test and resets the check tables
 * around it, so each test sees tables built from its own data. Cases build text with mission_text
 * and run it through check. Each expected message opens with the text's line count, which locates
 * the field at issue.
 */
#include "custom/check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/archive.h"
#include "frontend/career.h"
#include "gameimage/exe.h"
#include "sim/wpn.h"
#include "synthgame/archive_writer.h"
#include "synthgame/custom_data.h"
#include "synthgame/exe_builder.h"
#include "synthgame/missions.h"
#include "synthgame/stream_builder.h"
#include "tests/support/test_support.h"

namespace {

// Fixture shared by every test below. The synthetic game's archive and image stay open for the
// test's whole length, and TearDown releases them along with the check tables built from them.
class CustomCheck : public testing::Test {
 protected:
  // Opening in SetUp means a failed ASSERT inside open_synth skips the test body, so no case runs
  // against a half-opened game.
  void SetUp() override { open_synth(); }
  // Resets the tables first, then closes the archive and frees the image; the next test's SetUp
  // opens everything afresh.
  void TearDown() override {
    custom_checks_reset();
    archive_close();
    exe_image_free();
  }
  // Resetting before reopening drops any table an earlier test built, including an empty one.
  // WithoutTheImageNothingIsChecked shows that an empty table stays empty until a reset.
  void open_synth() {
    custom_checks_reset();
    archive_close();
    // Both calls return 0 on success. Either failure ends the test, since the checks read type
    // names from the image and worlds from the archive.
    ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
    ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
  }
  // A game folder of these archive entries and the default image.
  void open_entries(const std::vector<SynthArchiveEntry>& entries) {
    // Only the archive is replaced. The image stays as open_synth loaded it, so type names still
    // check while the worlds come from the given entries.
    archive_close();
    // Builds an archive of just these entries as ZR44.0 in the temporary folder, which
    // archive_open then reads in place of the synthetic folder.
    write_bytes(dir_.file("ZR44.0"), synth_archive_build(entries));
    ASSERT_EQ(archive_open(dir_.path().c_str()), 0);
  }
  // Temporary folder for open_entries. It lives as long as the fixture, so one test may rewrite
  // its archive several times.
  TempDir dir_;
};

// One check's outcome: whether custom_mission_check accepted the mission, its message (empty on a
// pass), and the parsed mission, for tests that read fields the check filled in.
struct Checked {
  bool ok;
  std::string error;
  // Owned here so the mission outlives check(), letting a test read the type numbers the check
  // resolved after a pass.
  std::unique_ptr<CustomMission> mission;
};

// One line per part, so that the messages' lines are plain to see.
std::string mission_text(const std::string& objects, const std::string& extra = "",
                         const std::string& objectives = "{\"type\": \"destroy\"}") {
  return "{\"format\": 1, \"title\": \"T\", \"year\": 1991,\n" + extra +
         "\"objects\": [\n" + objects + "\n],\n"
         "\"objectives\": [" + objectives + "],\n"
         "\"briefing\": \"b\", \"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}";
}

Checked check(const std::string& text) {
  // ok starts false, so a failed parse reads as a refusal and also fails the test through
  // ADD_FAILURE. Every case here is meant to parse and be judged by the check alone.
  Checked c{false, "", std::make_unique<CustomMission>()};
  char error[CUSTOM_MESSAGE_SIZE];
  // The parse writes its own message into the same CUSTOM_MESSAGE_SIZE buffer, which is reported
  // only if the parse fails.
  if (!custom_mission_parse(text.data(), text.size(), c.mission.get(), error, sizeof error)) {
    ADD_FAILURE() << "the parse failed: " << error;
    return c;
  }
  // Filling the buffer with 'x' first means a pass that left it untouched would not read as the
  // empty message the cases expect. The check must write its message, or an empty one, on each
  // call.
  std::memset(error, 'x', sizeof error);
  c.ok = custom_mission_check(c.mission.get(), error, sizeof error);
  // Copied up to the terminating zero; ListsTooLongForTheirMessageNameTheFirstAndCountTheRest then
  // holds such messages to 255 bytes.
  c.error = error;
  return c;
}

// Reads the type table the checks build from the synthetic image, row by row in table order, along
// with the lookups by index, by name and by descriptor that the mission checks rely on.
TEST_F(CustomCheck, TypeTableOfTheSyntheticImage) {
  struct Row {
    int number;
    const char* name;
    const char* kind;
    bool enemy;
    bool attacks;  // unless marked friendly: the class's AI takes targets and fires
  };
  // Rows 15, 40 and 67..74 name classes that are left out; so is the class
  // without a name (29). The two convoy trucks carry their models' names.
  // Which types attack is not the class's side: the Fighter and the Gunship
  // are not the enemy's, but armed; the Radar is the enemy's, but unarmed.
  const Row rows[] = {
      {3, "Hangar", "building", true, false},
      {4, "Bridge", "vehicle", true, false},
      {5, "Battle tank", "vehicle", true, true},
      {10, "RUNWAY", "scenery", false, false},
      {11, "TREE", "scenery", false, false},
      {12, "SAM site", "vehicle", true, true},
      {13, "Transport", "aircraft", false, false},
      {20, "TOWER", "scenery", false, false},
      {21, "HOUSE", "scenery", false, false},
      {22, "TRUCK", "scenery", false, false},
      {23, "FIELD", "scenery", false, false},
      {24, "TANK", "scenery", false, false},
      {25, "Helicopter", "helicopter", false, false},
      {26, "Radar", "vehicle", true, false},  // a building with brains
      {27, "Convoy truck (TRUCK)", "vehicle", true, false},
      {28, "Convoy truck (TRANSPORT)", "vehicle", true, false},
      {30, "ROAD", "scenery", false, false},
      {31, "RIVER", "scenery", false, false},
      {32, "POOL", "scenery", false, false},
      {33, "FOREST", "scenery", false, false},
      {34, "TOWN", "scenery", false, false},
      {35, "HILL1", "scenery", false, false},
      {42, "HOUSE2", "scenery", false, false},
      {43, "BUNKERD", "scenery", false, false},
      {44, "Fighter", "aircraft", false, true},
      {45, "Interceptor", "aircraft", true, true},
      {46, "Gunship", "helicopter", false, true},
      {47, "Scout car", "vehicle", false, false},
      {48, "SAM battery", "vehicle", true, true},
      {49, "AA gun", "vehicle", true, true},
      {50, "Enemy fighter", "aircraft", true, true},
  };
  // Exactly 31 rows. A class added to or dropped from what the table takes shows here before it
  // shows in any mission message.
  ASSERT_EQ(custom_types_count(), int(std::size(rows)));
  for (int i = 0; i < int(std::size(rows)); i++) {
    int number = -1;
    const char* kind = nullptr;
    // Each output starts at a value some rows do not expect (number -1, enemy false, attacks
    // true), so a call that left an output unwritten fails on those rows.
    bool enemy = false, attacks = true;
    // The index is the table position, not the class number. Index 0 is class 3 and index 16 is
    // class 30, because the left-out classes leave gaps in the numbers but none in the table.
    const char* name = custom_type_get(i, &number, &kind, &enemy, &attacks);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(number, rows[i].number) << i;
    EXPECT_STREQ(name, rows[i].name) << i;
    EXPECT_STREQ(kind, rows[i].kind) << rows[i].name;
    EXPECT_EQ(enemy, rows[i].enemy) << rows[i].name;
    EXPECT_EQ(attacks, rows[i].attacks) << rows[i].name;
  }
  // Index -1 and index 31, one past the last row, both give nullptr. The output pointers are null
  // here, so these calls must return without writing through them.
  EXPECT_EQ(custom_type_get(-1, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(custom_type_get(int(std::size(rows)), nullptr, nullptr, nullptr), nullptr);
  // custom_type_find ignores letter case and returns the table index, 0 for Hangar. The bare model
  // name that both convoy trucks share finds neither, just as the check refuses "Convoy truck" as
  // a type below.
  EXPECT_EQ(custom_type_find("hangar"), 0);
  EXPECT_EQ(custom_type_find("Convoy truck"), -1);

  // The far pointer's paragraph names the models' segment; names in capitals, cut.
  char name[5];
  // Descriptors here are 0x80 bytes apart: three past the road's lands on FOREST, the fourth of
  // ROAD, RIVER, POOL and FOREST. A five-byte buffer keeps four letters and the zero.
  custom_game_name(SYNTH_DESC_ROAD + 0x80 * 3, name, sizeof name);
  EXPECT_STREQ(name, "FORE");
  // A one-byte buffer has room only for the terminating zero, so the name comes back empty.
  custom_game_name(SYNTH_DESC_PLAYER, name, 1);
  EXPECT_STREQ(name, "");
}

// Runs each case through parse and check and compares the exact message. The cases cover, in turn,
// type names, pickups, scenery, air bases and places, coordinate limits, near chains, objectives
// that exclude each other, reach past the map, and pickup timing. Where a text holds two errors,
// the message reports the earlier in the text, as the cases of the type before the pickup and the
// start before the objects show.
TEST_F(CustomCheck, MessagesOfTheChecksInOrder) {
  // Building blocks shared by the cases. Each is one object or objective of text, so where it sits
  // among the lines decides the line count in the expected message.
  const std::string tank = "{\"id\": \"t\", \"type\": \"Battle tank\", \"x\": 1, \"z\": 2, \"target\": true}";
  const std::string heli = "{\"id\": \"h\", \"type\": \"helicopter\", \"x\": 1, \"z\": 2}";
  // A destroy, then a protect of t whose pickup is flown by t itself. The check refuses it because
  // t is a Battle tank, not a helicopter.
  const std::string pickup_by_tank =
      "{\"type\": \"destroy\"}, {\"type\": \"protect\", \"objects\": \"t\", \"pickup\": {\"by\": \"t\", \"at\": \"W\"}}";
  // A one-line extra. With it, the objects start on the fourth line, and a single object puts the
  // objectives on the sixth.
  const std::string waypoint = "\"waypoints\": [{\"name\": \"W\", \"x\": 5, \"z\": 5}],\n";
  // The radar r and tank_in_g share group g. A destroy of g then needs one of them, while a
  // protect of r keeps the radar standing.
  const std::string radar = "{\"id\": \"r\", \"type\": \"Radar\", \"x\": 1, \"z\": 1, \"group\": \"g\"}";
  // A second member of group g, unnamed, on its own line.
  const std::string tank_in_g = "{\"type\": \"Battle tank\", \"x\": 2, \"z\": 2, \"group\": \"g\"}";
  // Cuts radar's closing brace to add a field, so radar_target is r marked as a target itself. The
  // same cut adds variants to tank_in_g in a case below.
  const std::string radar_target = radar.substr(0, radar.size() - 1) + ", \"target\": true}";
  // The keepers' list at its longest: the destroy is the sixteenth
  // objective, a million lines down, of a mission of eight variants and 256
  // objects, and its fifteen kept tanks, the last objects, are in the flight
  // only in the last variant at the last gate, each in the group of a house
  // that its protect keeps in every flight.
  auto longest_keepers = [] {
    // Object indices: trees 0..224, houses 225..239 (house k in group pk), the tank no protect
    // keeps at 240, and the kept tanks 241..255. Tank 241+k is also in group pk, so protect k
    // keeps house 225+k and tank 241+k alike.
    std::string objects, objectives;
    for (int k = 0; k < 225; k++) objects += "{\"type\": \"TREE\", \"x\": 1, \"z\": 2},\n";
    for (int k = 0; k < 15; k++) {
      const std::string group = "\"group\": \"p" + std::to_string(k) + "\"";
      objects += "{\"type\": \"HOUSE\", \"x\": 1, \"z\": 2, " + group + "},\n";
      objectives += "{\"type\": \"protect\", \"objects\": \"p" + std::to_string(k) + "\"}, ";
    }
    // The one tank left to destroy. The kept tanks carry min_tier 3 and variants [7], so they are
    // in the flight only in variant 7 at tier 3 and up, the flight the expected message names.
    objects += "{\"type\": \"Battle tank\", \"x\": 1, \"z\": 2, \"target\": true}";
    for (int k = 0; k < 15; k++)
      objects += ",\n{\"type\": \"Battle tank\", \"x\": 1, \"z\": 2, \"target\": true, \"min_tier\": 3, "
                 "\"variants\": [7], \"group\": \"p" + std::to_string(k) + "\"}";
    // Line count: the header, a million empty lines, the variants line at 1000002, the objects'
    // opening at 1000003, 256 objects at 1000004..1000259, the closing bracket at 1000260 and the
    // objectives at 1000261. Fifteen protects before the destroy make it objectives[15].
    return mission_text(objects, std::string(1000000, '\n') + "\"variants\": 8,\n",
                        objectives + "{\"type\": \"destroy\", \"count\": 2}");
  };
  // A pickup of the scout car beside the helicopter, from a zone there.
  auto pickup_at = [&](const std::string& zone, const std::string& wait = "") {
    // Helicopter h and scout car c both stand at (1, 2), and the distance in the messages is
    // measured from there. A zone at (1, -3225856) is 3225858 ft away, and one at the file's
    // corner (4194303, 4194303) is 5931638 ft in a straight line, not the sum of the two axes.
    return mission_text(heli + ",\n{\"id\": \"c\", \"type\": \"Scout car\", \"x\": 1, \"z\": 2}",
                        "\"waypoints\": [{\"name\": \"W\", " + zone + "}],\n",
                        "{\"type\": \"protect\", \"objects\": \"c\", \"pickup\": {\"by\": \"h\", \"at\": \"W\"" + wait +
                            "}}");
  };
  // The helicopter is placed relative to the start, and the pickup zone W lies far south at
  // (46000, -3190000). Whether the helicopter is home in time depends on which air base the start
  // is: the one the argument names or, with none, each base a random start may draw.
  auto from_a_start = [&](const std::string& start) {
    std::string t = mission_text(
        "{\"id\": \"h\", \"type\": \"helicopter\", \"near\": \"start\", \"dx\": 300, \"dz\": 500},\n"
        "{\"id\": \"c\", \"type\": \"Scout car\", \"x\": 1, \"z\": 2}",
        start + "\"landing\": {\"airbase\": \"Vessa Forward Base\"},\n"
                "\"waypoints\": [{\"name\": \"W\", \"x\": 46000, \"z\": -3190000}],\n",
        "{\"type\": \"protect\", \"objects\": \"c\", \"pickup\": {\"by\": \"h\", \"at\": \"W\"}}");
    // Moves the mission to 1993 by rewriting the year. mission_text writes 1991 in its header
    // before anything else, so the first match is that year field.
    return t.replace(t.find("1991"), 4, "1993");
  };
  // A pickup's refusal at its longest: the sixteenth objective, a million
  // lines down, waits ten minutes at the file's far corner for the last of
  // 256 objects, a helicopter at the opposite corner.
  auto longest_pickup = [] {
    // 255 trees, then the helicopter as object 255 at the file's south-west corner, and fifteen
    // plain protects of it. That makes the pickup protect objectives[15], as many lines down as in
    // longest_keepers.
    std::string objects, objectives;
    for (int k = 0; k < 255; k++) objects += "{\"type\": \"TREE\", \"x\": 1, \"z\": 2},\n";
    for (int k = 0; k < 15; k++) objectives += "{\"type\": \"protect\", \"objects\": \"h\"}, ";
    objects += "{\"id\": \"h\", \"type\": \"Helicopter\", \"x\": -4194303, \"z\": -4194303}";
    // The zone at the opposite corner and its fifteen-letter name give the longest figures this
    // message holds: 8388606 ft on each axis, 11863280 ft in a straight line, and a 600 s wait.
    return mission_text(objects,
                        std::string(1000000, '\n') +
                            "\"waypoints\": [{\"name\": \"THE FARTHEST ZO\", \"x\": 4194303, \"z\": 4194303}],\n",
                        objectives + "{\"type\": \"protect\", \"objects\": \"h\", \"pickup\": {\"by\": \"h\", \"at\": "
                                     "\"THE FARTHEST ZO\", \"wait\": 600}}");
  };
  auto typed = [&](const std::string& type) {
    // Target t of the given type at (1, 2); with no extra it is the third line of the text.
    return "{\"id\": \"t\", \"type\": \"" + type + "\", \"x\": 1, \"z\": 2, \"target\": true}";
  };
  // A target o0 and n trees, each near the one before it, one a line.
  auto chain = [](int n) {
    // o0 is the target tank at (1000, 0), and each later object stands near the one before it with
    // dx 1. chain(n) thus makes n near references in a row, one object a line, and chain(9) puts
    // o9 on the twelfth line, where its message points.
    std::string objects = "{\"id\": \"o0\", \"type\": \"Battle tank\", \"x\": 1000, \"z\": 0, \"target\": true}";
    for (int k = 1; k <= n; k++)
      objects += ",\n{\"id\": \"o" + std::to_string(k) + "\", \"type\": \"TREE\", \"near\": \"o" +
                 std::to_string(k - 1) + "\", \"dx\": 1}";
    return objects;
  };
  // One case: its label, the mission text, and the exact expected message.
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // "" = passes
  };
  // Reach past the map adds how far a point lies beyond the edge on each axis. A tank at (266144,
  // 267383) is 4000 + 5239 = 9239 ft off, exactly its reach, and one foot more north makes 9240.
  // Near-offsets add up too: two dz of -3000000 from the start reach z -6000000, outside
  // -4194303..4194303.
  const Case cases[] = {
      {"a type in other letter case", mission_text(typed("battle TANK")), ""},
      {"one edit off", mission_text(typed("Battle tanx")),
       "line 3: objects[0].type: unknown type \"Battle tanx\" (did you mean \"Battle tank\"?)"},
      {"three edits off", mission_text(typed("Btle tnk")),
       "line 3: objects[0].type: unknown type \"Btle tnk\" (did you mean \"Battle tank\"?)"},
      {"four edits from every type", mission_text(typed("Btl tnk")),
       "line 3: objects[0].type: unknown type \"Btl tnk\" (the editor's palette lists them)"},
      {"a tie goes to the first entry", mission_text(typed("TOWE")),
       "line 3: objects[0].type: unknown type \"TOWE\" (did you mean \"TOWER\"?)"},
      {"a name two types share is no name", mission_text(typed("Convoy truck")),
       "line 3: objects[0].type: unknown type \"Convoy truck\" (the editor's palette lists them)"},
      {"a helicopter flies the pickup",
       mission_text(tank + ",\n" + heli, waypoint,
                    "{\"type\": \"destroy\"}, {\"type\": \"protect\", \"objects\": \"t\", \"pickup\": {\"by\": \"h\", "
                    "\"at\": \"W\"}}"),
       ""},
      {"a tank does not", mission_text(tank, waypoint, pickup_by_tank),
       "line 6: objectives[1].pickup.by: \"t\" is a Battle tank, not a helicopter"},
      {"the type comes before the pickup", mission_text(typed("Btl tnk"), waypoint, pickup_by_tank),
       "line 4: objects[0].type: unknown type \"Btl tnk\" (the editor's palette lists them)"},
      // Scenery has no class: never a target to destroy or photograph.
      {"scenery to destroy", mission_text(typed("TRUCK")),
       "line 5: objectives[0]: objects[0] is a TRUCK, scenery, which cannot be destroyed"},
      {"the class of that model", mission_text(typed("Convoy truck (TRUCK)")), ""},
      {"scenery in a group to photograph",
       mission_text(tank + ",\n{\"type\": \"Radar\", \"x\": 1, \"z\": 1, \"group\": \"g\"}, "
                    "{\"type\": \"house\", \"x\": 1, \"z\": 1, \"group\": \"g\"}",
                    "", "{\"type\": \"destroy\"}, {\"type\": \"photograph\", \"target\": \"g\"}"),
       "line 6: objectives[1]: objects[2] is a house, scenery, which cannot be photographed as a target"},
      {"scenery that is no target",
       mission_text(tank + ",\n{\"type\": \"Radar\", \"x\": 1, \"z\": 1, \"group\": \"g\"}, "
                    "{\"type\": \"house\", \"x\": 1, \"z\": 1, \"group\": \"h\"}",
                    "", "{\"type\": \"destroy\"}, {\"type\": \"photograph\", \"target\": \"g\"}"),
       ""},
      {"scenery to protect", mission_text(tank + ",\n{\"id\": \"c\", \"type\": \"HOUSE\", \"x\": 1, \"z\": 1}", "",
                                          "{\"type\": \"destroy\"}, {\"type\": \"protect\", \"objects\": \"c\"}"),
       ""},
      {"an air base by its name", mission_text(tank, "\"start\": {\"airbase\": \"Morlund\"},\n"), ""},
      {"or with Air Base", mission_text(tank, "\"start\": {\"airbase\": \"morlund air base\"},\n"), ""},
      {"a town is no air base", mission_text(tank, "\"landing\": {\"airbase\": \"Halvreth\"},\n"),
       "line 2: landing: no air base \"Halvreth\" in 1991 (Halvreth Field, Morlund Air Base, or random)"},
      {"an air base is a place",
       mission_text(typed("Battle tank") + ",\n{\"type\": \"TREE\", \"location\": \"halvreth field\"}",
                    "\"start\": {\"airbase\": \"Halvreth Field\"},\n"),
       ""},
      {"an unknown place lists the towns",
       mission_text(tank + ",\n{\"type\": \"TREE\", \"location\": \"Nowhere\", \"dx\": 5}"),
       "line 4: objects[1].location: no place \"Nowhere\" in 1991 (towns: Halvreth, Morlund, Vessa)"},
      {"the start before the objects",
       mission_text(tank + ",\n{\"type\": \"TREE\", \"location\": \"Nowhere\"}", "\"start\": {\"airbase\": \"Vessa\"},\n"),
       "line 2: start: no air base \"Vessa\" in 1991 (Halvreth Field, Morlund Air Base, or random)"},
      {"a waypoint's place",
       mission_text(tank, "\"waypoints\": [{\"name\": \"W\", \"location\": \"Karn\"}],\n"),
       "line 2: waypoints[0].location: no place \"Karn\" in 1991 (towns: Halvreth, Morlund, Vessa)"},
      // The stream holds 24 bits of feet: a point a place or a chain of
      // near-offsets takes past the coordinates a file may give would wrap.
      {"a near-offset to the edge", mission_text(tank + ",\n{\"type\": \"TREE\", \"near\": \"t\", \"dx\": 4194302}"),
       ""},
      {"and one foot past it", mission_text(tank + ",\n{\"type\": \"TREE\", \"near\": \"t\", \"dx\": 4194303}"),
       "line 4: objects[1]: comes to x 4194304, z 2 ft, beyond -4194303..4194303"},
      {"and past the far edge",
       mission_text(tank + ",\n{\"id\": \"a\", \"type\": \"TREE\", \"x\": -4000000, \"z\": 1},\n"
                    "{\"type\": \"TREE\", \"near\": \"a\", \"dx\": -194304}"),
       "line 5: objects[2]: comes to x -4194304, z 1 ft, beyond -4194303..4194303"},
      {"a chain of offsets from the start",
       mission_text(tank + ",\n{\"id\": \"a\", \"type\": \"TREE\", \"near\": \"start\", \"dz\": -3000000},\n"
                    "{\"type\": \"TREE\", \"near\": \"a\", \"dz\": -3000000}"),
       "line 5: objects[2]: comes to x 0, z -6000000 ft from the start, beyond -4194303..4194303"},
      {"a place's offset", mission_text(tank, "\"waypoints\": [{\"name\": \"W\", \"location\": \"Vessa\", \"dx\": 4194303}],\n"),
       "line 2: waypoints[0]: comes to x 4380303, z 52000 ft, beyond -4194303..4194303"},
      // The game follows eight near references in a row; past them a point
      // would stand at offsets read as map coordinates.
      {"eight near references in a row", mission_text(chain(8)), ""},
      {"nine", mission_text(chain(9)),
       "line 12: objects[9].near: more than 8 near references in a row lead to objects[0]; the game follows 8 and "
       "reads the offsets of the object it stops at as map coordinates"},
      {"a waypoint near the eighth",
       mission_text(chain(8), "\"waypoints\": [{\"name\": \"W\", \"near\": \"o8\", \"dz\": 5}],\n"),
       "line 2: waypoints[0].near: more than 8 near references in a row lead to objects[0]; the game follows 8 and "
       "reads the offsets of the object it stops at as map coordinates"},
      {"eight from one near the start",
       mission_text(tank + ",\n{\"id\": \"o0\", \"type\": \"TREE\", \"near\": \"start\"},\n" +
                    chain(8).substr(chain(0).size() + 2)),
       ""},
      // Two objectives that no flight can both meet: a destroy that needs
      // what another keeps standing. A win needs every objective met, so
      // whether they are required does not help (a partial is no win).
      {"a required destroy of a group and a required protect of its only object",
       mission_text(radar, "", "{\"type\": \"destroy\", \"targets\": \"g\", \"required\": true}, "
                               "{\"type\": \"protect\", \"objects\": \"r\"}"),
       "line 5: objectives[1]: objectives[0] cannot be met without destroying what this one protects (objects[0]); "
       "a win needs every objective met, so the mission cannot be won"},
      {"its partial of the rest of the group is no win",
       mission_text(radar + ",\n" + tank_in_g, "", "{\"type\": \"destroy\", \"targets\": \"g\", \"required\": true}, "
                                                   "{\"type\": \"protect\", \"objects\": \"r\"}"),
       "line 6: objectives[1]: objectives[0] cannot be met without destroying what this one protects (objects[0]); "
       "a win needs every objective met, so the mission cannot be won"},
      {"nor without a partial",
       mission_text(radar + ",\n" + tank_in_g, "",
                    "{\"type\": \"protect\", \"objects\": \"r\"}, "
                    "{\"type\": \"destroy\", \"targets\": \"g\", \"partial\": 0, \"required\": true}"),
       "line 6: objectives[1]: it cannot be met without destroying what objectives[0] protects (objects[0]); a win "
       "needs every objective met, so the mission cannot be won"},
      {"a count below the group's leaves it standing",
       mission_text(radar + ",\n" + tank_in_g, "",
                    "{\"type\": \"protect\", \"objects\": \"r\"}, "
                    "{\"type\": \"destroy\", \"targets\": \"g\", \"count\": 1, \"partial\": 0, \"required\": true}"),
       ""},
      // Each keeper leaves enough by itself, but not all of them together.
      {"two protects that together keep too many of the group",
       mission_text(radar + ",\n{\"id\": \"r2\", \"type\": \"Radar\", \"x\": 3, \"z\": 3, \"group\": \"g\"},\n" +
                        tank_in_g,
                    "",
                    "{\"type\": \"destroy\", \"targets\": \"g\", \"count\": 2, \"partial\": 0, \"required\": true}, "
                    "{\"type\": \"protect\", \"objects\": \"r\"}, {\"type\": \"protect\", \"objects\": \"r2\"}"),
       "line 7: objectives[0]: it cannot be met without destroying what objectives[1] (objects[0]) and objectives[2] "
       "(objects[1]) keep standing; a win needs every objective met, so the mission cannot be won"},
      {"and a count they leave room for",
       mission_text(radar + ",\n{\"id\": \"r2\", \"type\": \"Radar\", \"x\": 3, \"z\": 3, \"group\": \"g\"},\n" +
                        tank_in_g,
                    "",
                    "{\"type\": \"destroy\", \"targets\": \"g\", \"count\": 1, \"partial\": 0, \"required\": true}, "
                    "{\"type\": \"protect\", \"objects\": \"r\"}, {\"type\": \"protect\", \"objects\": \"r2\"}"),
       ""},
      // However many keep an object, it is kept once: two protects of the
      // radar r leave the other two of the group to destroy.
      {"two protects of one object",
       mission_text(radar_target + ",\n{\"id\": \"r2\", \"type\": \"Radar\", \"x\": 3, \"z\": 3, \"group\": \"g\"},\n" +
                        tank_in_g,
                    "",
                    "{\"type\": \"destroy\", \"targets\": \"g\", \"count\": 2, \"partial\": 0, \"required\": true}, "
                    "{\"type\": \"protect\", \"objects\": \"r\"}, {\"type\": \"protect\", \"objects\": \"all\"}"),
       ""},
      {"and a third that keeps the other radar",
       mission_text(radar_target + ",\n{\"id\": \"r2\", \"type\": \"Radar\", \"x\": 3, \"z\": 3, \"group\": \"g\"},\n" +
                        tank_in_g,
                    "",
                    "{\"type\": \"destroy\", \"targets\": \"g\", \"count\": 2, \"partial\": 0, \"required\": true}, "
                    "{\"type\": \"protect\", \"objects\": \"r\"}, {\"type\": \"protect\", \"objects\": \"all\"}, "
                    "{\"type\": \"protect\", \"objects\": \"r2\"}"),
       "line 7: objectives[0]: it cannot be met without destroying what objectives[1] (objects[0]), objectives[2] "
       "(objects[0]) and objectives[3] (objects[1]) keep standing; a win needs every objective met, so the mission "
       "cannot be won"},
      // Success needs the objectives that are not required too.
      {"a required destroy and a protect that is not",
       mission_text(radar, "", "{\"type\": \"destroy\", \"targets\": \"g\", \"required\": true}, "
                               "{\"type\": \"protect\", \"objects\": \"r\", \"required\": false}"),
       "line 5: objectives[1]: objectives[0] cannot be met without destroying what this one protects (objects[0]); "
       "a win needs every objective met, so the mission cannot be won"},
      {"a destroy that is not required and a protect that is",
       mission_text(radar, "",
                    "{\"type\": \"destroy\", \"targets\": \"g\"}, {\"type\": \"protect\", \"objects\": \"r\"}"),
       "line 5: objectives[1]: objectives[0] cannot be met without destroying what this one protects (objects[0]); "
       "a win needs every objective met, so the mission cannot be won"},
      {"neither required",
       mission_text(radar, "", "{\"type\": \"protect\", \"objects\": \"r\", \"required\": false}, "
                               "{\"type\": \"destroy\", \"targets\": \"g\"}"),
       "line 5: objectives[1]: it cannot be met without destroying what objectives[0] protects (objects[0]); a win "
       "needs every objective met, so the mission cannot be won"},
      {"a photograph intact that is not required",
       mission_text(radar, "", "{\"type\": \"photograph\", \"target\": \"g\"}, "
                               "{\"type\": \"destroy\", \"targets\": \"r\", \"required\": true}"),
       "line 5: objectives[1]: it cannot be met without destroying what objectives[0] must photograph intact "
       "(objects[0]); a win needs every objective met, so the mission cannot be won"},
      {"two protects, one not required, that together keep too many",
       mission_text(radar + ",\n{\"id\": \"r2\", \"type\": \"Radar\", \"x\": 3, \"z\": 3, \"group\": \"g\"},\n" +
                        tank_in_g,
                    "",
                    "{\"type\": \"destroy\", \"targets\": \"g\", \"count\": 2, \"partial\": 0, \"required\": true}, "
                    "{\"type\": \"protect\", \"objects\": \"r\"}, "
                    "{\"type\": \"protect\", \"objects\": \"r2\", \"required\": false}"),
       "line 7: objectives[0]: it cannot be met without destroying what objectives[1] (objects[0]) and objectives[2] "
       "(objects[1]) keep standing; a win needs every objective met, so the mission cannot be won"},
      // The longest: a list of keepers names the first few and counts the
      // rest; the reason stays whole.
      {"fifteen protects of sixteen tanks to destroy two of", synth_custom_sixteen_tanks_json(),
       "line 20: objectives[0]: it cannot be met without destroying what objectives[1] (objects[1]), objectives[2] "
       "(objects[2]), objectives[3] (objects[3]) and 12 more keep standing; a win needs every objective met, so the "
       "mission cannot be won"},
      {"the same at its longest", longest_keepers(),
       "line 1000261: objectives[15]: it cannot be met without destroying what objectives[0] (objects[241]), "
       "objectives[1] (objects[242]) and 13 more keep standing; a win needs every objective met, so the mission "
       "cannot be won in variant 7 at tier 3 and up"},
      {"a photograph intact",
       mission_text(radar, "", "{\"type\": \"photograph\", \"target\": \"g\", \"required\": true}, "
                               "{\"type\": \"destroy\", \"targets\": \"r\", \"required\": true}"),
       "line 5: objectives[1]: it cannot be met without destroying what objectives[0] must photograph intact "
       "(objects[0]); a win needs every objective met, so the mission cannot be won"},
      {"a photograph that need not be intact",
       mission_text(radar, "", "{\"type\": \"photograph\", \"target\": \"g\", \"intact\": false, \"required\": true}, "
                               "{\"type\": \"destroy\", \"targets\": \"r\", \"required\": true}"),
       ""},
      // What a pickup protects may be destroyed once picked up; its helicopter never.
      {"a destroy of what a pickup protects",
       mission_text(radar + ",\n" + heli, waypoint,
                    "{\"type\": \"destroy\", \"targets\": \"r\", \"required\": true}, "
                    "{\"type\": \"protect\", \"objects\": \"r\", \"pickup\": {\"by\": \"h\", \"at\": \"W\"}}"),
       ""},
      {"a destroy of the pickup's helicopter",
       mission_text(radar + ",\n" + heli + ",\n{\"type\": \"Battle tank\", \"x\": 1, \"z\": 3, \"group\": \"h\"}",
                    waypoint,
                    "{\"type\": \"protect\", \"objects\": \"r\", \"pickup\": {\"by\": \"h\", \"at\": \"W\"}}, "
                    "{\"type\": \"destroy\", \"targets\": \"h\", \"partial\": 0, \"required\": true}"),
       "line 8: objectives[1]: it cannot be met without destroying what objectives[0] needs for its pickup "
       "(objects[1]); a win needs every objective met, so the mission cannot be won"},
      // Each flight by itself: every variant, at each difficulty gate.
      {"in one variant only",
       mission_text(radar + ",\n" + tank_in_g.substr(0, tank_in_g.size() - 1) + ", \"variants\": [0]}",
                    "\"variants\": 2,\n",
                    "{\"type\": \"protect\", \"objects\": \"r\"}, "
                    "{\"type\": \"destroy\", \"targets\": \"g\", \"count\": 1, \"partial\": 0, \"required\": true}"),
       "line 7: objectives[1]: it cannot be met without destroying what objectives[0] protects (objects[0]); a win "
       "needs every objective met, so the mission cannot be won in variant 1"},
      {"at the second gate only",
       mission_text("{\"type\": \"Battle tank\", \"x\": 2, \"z\": 2, \"target\": true},\n"
                    "{\"id\": \"c\", \"type\": \"Radar\", \"x\": 3, \"z\": 3, \"target\": true, \"group\": \"p\", "
                    "\"min_tier\": 3},\n{\"type\": \"Radar\", \"x\": 1, \"z\": 1, \"group\": \"p\"}",
                    "",
                    "{\"type\": \"protect\", \"objects\": \"p\"}, "
                    "{\"type\": \"destroy\", \"partial\": 0, \"required\": true}"),
       "line 7: objectives[1]: it cannot be met without destroying what objectives[0] protects (objects[1]); a win "
       "needs every objective met, so the mission cannot be won at tier 3 and up"},
      // The flight keeps the aircraft on the map; past its edge the pilot
      // photographs what the designator marks, within the type's far
      // distance less the room left for the aircraft's height (a tank, a
      // truck: 9239 ft; a radar: 11287; a hangar: 23575), and destroys what a
      // guided weapon finds there too. A type the weapons find only in the
      // collision grid cannot be destroyed west or south of it. What is no
      // target may lie anywhere.
      {"a tank at the farthest west it is destroyed",
       mission_text("{\"type\": \"Battle tank\", \"x\": -9239, \"z\": 52000, \"target\": true}"), ""},
      {"and one foot farther",
       mission_text("{\"type\": \"Battle tank\", \"x\": -9240, \"z\": 52000, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (Battle tank) lies at x -9240, z 52000 ft, 9240 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot destroys one only within 9239 ft of "
       "it"},
      {"a truck at the farthest south",
       mission_text("{\"type\": \"Convoy truck (TRUCK)\", \"x\": 49000, \"z\": -9239, \"target\": true}"), ""},
      {"and one foot farther",
       mission_text("{\"type\": \"Convoy truck (TRUCK)\", \"x\": 49000, \"z\": -9240, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (Convoy truck (TRUCK)) lies at x 49000, z -9240 ft, 9240 ft off the map of "
       "1991 (0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot destroys one only within 9239 "
       "ft of it"},
      {"a radar on the west edge", mission_text("{\"type\": \"Radar\", \"x\": 0, \"z\": 52000, \"target\": true}"),
       ""},
      {"and one foot west of it",
       mission_text("{\"type\": \"Radar\", \"x\": -1, \"z\": 52000, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (Radar) lies at x -1, z 52000 ft, where no weapon strikes it: the game's "
       "weapons find one of its type only at x and z 0..327679 ft"},
      {"a SAM site on the south edge",
       mission_text("{\"type\": \"SAM site\", \"x\": 49000, \"z\": 0, \"target\": true}"), ""},
      {"and one foot south of it",
       mission_text("{\"type\": \"SAM site\", \"x\": 49000, \"z\": -1, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (SAM site) lies at x 49000, z -1 ft, where no weapon strikes it: the game's "
       "weapons find one of its type only at x and z 0..327679 ft"},
      {"a radar past the collision grid's far side",
       mission_text("{\"type\": \"Radar\", \"x\": 327680, \"z\": 52000, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (Radar) lies at x 327680, z 52000 ft, where no weapon strikes it: the "
       "game's weapons find one of its type only at x and z 0..327679 ft"},
      {"a radar at the farthest east",
       mission_text("{\"type\": \"Radar\", \"x\": 273431, \"z\": 52000, \"target\": true}"), ""},
      {"and one foot farther",
       mission_text("{\"type\": \"Radar\", \"x\": 273432, \"z\": 52000, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (Radar) lies at x 273432, z 52000 ft, 11288 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot destroys one only within 11287 ft "
       "of it"},
      {"a radar at the farthest north",
       mission_text("{\"type\": \"Radar\", \"x\": 49000, \"z\": 273431, \"target\": true}"), ""},
      {"and one foot farther",
       mission_text("{\"type\": \"Radar\", \"x\": 49000, \"z\": 273432, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (Radar) lies at x 49000, z 273432 ft, 11288 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot destroys one only within 11287 ft "
       "of it"},
      {"a tank off the north-east corner, as far in both",
       mission_text("{\"type\": \"Battle tank\", \"x\": 266144, \"z\": 267383, \"target\": true}"), ""},
      {"and one foot farther",
       mission_text("{\"type\": \"Battle tank\", \"x\": 266144, \"z\": 267384, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (Battle tank) lies at x 266144, z 267384 ft, 9240 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot destroys one only within 9239 ft of "
       "it"},
      {"the reach's refusal at its longest", synth_custom_longest_reach_json(),
       "line 1000260: objectives[15]: objects[255] (Convoy truck (TRANSPORT)) lies at x -4194303, z -4194303 ft, "
       "8388606 ft off the map of 1991 (0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot "
       "photographs one only within 23575 ft of it"},
      {"a radar to photograph at the farthest west",
       mission_text("{\"id\": \"r\", \"type\": \"Radar\", \"x\": -11287, \"z\": 52000}", "",
                    "{\"type\": \"photograph\", \"target\": \"r\"}"),
       ""},
      {"and one foot farther",
       mission_text("{\"id\": \"r\", \"type\": \"Radar\", \"x\": -11288, \"z\": 52000}", "",
                    "{\"type\": \"photograph\", \"target\": \"r\"}"),
       "line 5: objectives[0]: objects[0] (Radar) lies at x -11288, z 52000 ft, 11288 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot photographs one only within 11287 "
       "ft of it"},
      {"a radar to photograph off the south-west corner",
       mission_text("{\"id\": \"r\", \"type\": \"Radar\", \"x\": -5000, \"z\": -6287}", "",
                    "{\"type\": \"photograph\", \"target\": \"r\"}"),
       ""},
      {"and one foot farther",
       mission_text("{\"id\": \"r\", \"type\": \"Radar\", \"x\": -5000, \"z\": -6288}", "",
                    "{\"type\": \"photograph\", \"target\": \"r\"}"),
       "line 5: objectives[0]: objects[0] (Radar) lies at x -5000, z -6288 ft, 11288 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot photographs one only within 11287 "
       "ft of it"},
      {"a hangar to photograph at the farthest north",
       mission_text("{\"id\": \"g\", \"type\": \"Hangar\", \"x\": 49000, \"z\": 285719}", "",
                    "{\"type\": \"photograph\", \"target\": \"g\"}"),
       ""},
      {"and one foot farther",
       mission_text("{\"id\": \"g\", \"type\": \"Hangar\", \"x\": 49000, \"z\": 285720}", "",
                    "{\"type\": \"photograph\", \"target\": \"g\"}"),
       "line 5: objectives[0]: objects[0] (Hangar) lies at x 49000, z 285720 ft, 23576 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot photographs one only within 23575 "
       "ft of it"},
      {"a target far off the map",
       mission_text("{\"type\": \"Battle tank\", \"x\": 4000000, \"z\": 60000, \"target\": true}"),
       "line 5: objectives[0]: objects[0] (Battle tank) lies at x 4000000, z 60000 ft, 3737856 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot destroys one only within 9239 ft of "
       "it"},
      {"scenery far off the map", mission_text(tank + ",\n{\"type\": \"TREE\", \"x\": -500000, \"z\": 1}"), ""},
      {"a target near the start, far off the map from it",
       mission_text("{\"type\": \"Battle tank\", \"near\": \"start\", \"dz\": 300000, \"target\": true}",
                    "\"start\": {\"airbase\": \"Morlund Air Base\"},\n"),
       "line 6: objectives[0]: objects[0] (Battle tank) lies at x 116000, z 344000 ft, 81856 ft off the map of 1991 "
       "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot destroys one only within 9239 ft of "
       "it"},
      // A pickup's helicopter flies to its zone and home on its own: the
      // pilot need not see it, but it must be home two minutes before every
      // flight ends.
      {"a pickup zone past the map's west edge", pickup_at("\"x\": -9240, \"z\": 30000"), ""},
      {"a pickup zone at the farthest south its helicopter is home from in time",
       pickup_at("\"x\": 1, \"z\": -3225856"), ""},
      {"and one foot farther", pickup_at("\"x\": 1, \"z\": -3225857"),
       "line 7: objectives[0].pickup.at: \"W\" lies 3225859 ft from the helicopter (helicopter): at 200 ft/s, landing "
       "and waiting 60 s, it is home at 32643 s, but must be home by 32631 s, 120 s before every flight ends"},
      {"that far, waiting no time there", pickup_at("\"x\": 1, \"z\": -3225857", ", \"wait\": 0"), ""},
      {"the farthest in time, waiting ten minutes there", pickup_at("\"x\": 1, \"z\": -3225856", ", \"wait\": 600"),
       "line 7: objectives[0].pickup.at: \"W\" lies 3225858 ft from the helicopter (helicopter): at 200 ft/s, landing "
       "and waiting 600 s, it is not home by 32751 s, but must be home by 32631 s, 120 s before every flight ends"},
      {"a pickup zone at the file's far corner", pickup_at("\"x\": 4194303, \"z\": 4194303"),
       "line 7: objectives[0].pickup.at: \"W\" lies 5931638 ft from the helicopter (helicopter): at 200 ft/s, landing "
       "and waiting 60 s, it is not home by 32751 s, but must be home by 32631 s, 120 s before every flight ends"},
      // A helicopter near a random start flies from each air base the start
      // may draw, Halvreth Field and Morlund Air Base.
      {"a pickup zone in time from one random start, not from the other", from_a_start(""),
       "line 8: objectives[0].pickup.at: \"W\" lies 3235264 ft from the helicopter (helicopter): at 200 ft/s, landing "
       "and waiting 60 s, it is home at 32711 s, but must be home by 32631 s, 120 s before every flight ends"},
      {"and from the start it is in time from",
       from_a_start("\"start\": {\"airbase\": \"Halvreth Field\"},\n"), ""},
      {"the pickup's refusal at its longest", longest_pickup(),
       "line 1000261: objectives[15].pickup.at: \"THE FARTHEST ZO\" lies 11863280 ft from the helicopter (Helicopter): "
       "at 200 ft/s, landing and waiting 600 s, it is not home by 32751 s, but must be home by 32631 s, 120 s before "
       "every flight ends"},
      {"a pickup zone near the start, far off the map from it",
       mission_text(heli + ",\n{\"id\": \"c\", \"type\": \"Scout car\", \"x\": 1, \"z\": 2}",
                    "\"start\": {\"airbase\": \"Halvreth Field\"},\n"
                    "\"waypoints\": [{\"name\": \"W\", \"near\": \"start\", \"dx\": -60000}],\n",
                    "{\"type\": \"protect\", \"objects\": \"c\", \"pickup\": {\"by\": \"h\", \"at\": \"W\"}}"),
       ""},
      {"a landing at a waypoint is no place",
       mission_text(tank, "\"waypoints\": [{\"name\": \"W\", \"near\": \"t\", \"dx\": 116000, \"dz\": 44000}],\n"
                          "\"landing\": {\"waypoint\": \"W\"}, \"start\": {\"airbase\": \"Halvreth Field\"},\n"),
       ""},
  };
  // The flag and the message are compared separately, so a case whose verdict and message disagree
  // (a pass with text, or a refusal with none) shows which of the two differs.
  for (const Case& c : cases) {
    Checked r = check(c.text);
    EXPECT_EQ(r.ok, c.error[0] == 0) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
  // Type names resolve in any letter case. After a pass, the check has written each object's class
  // number into type_number, here the tank's and the helicopter's.
  Checked ok = check(mission_text(typed("battle TANK") + ",\n{\"type\": \"Helicopter\", \"x\": 3, \"z\": 4}"));
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.mission->objects[0].type_number, SYNTH_CMD_TANK);
  EXPECT_EQ(ok.mission->objects[1].type_number, SYNTH_CMD_HELICOPTER);
}

// The types drawn from farthest lie past the map of 1992 within their far
// distance less 1001 ft, which the heavy stand-off missile's seeker and
// flight reach from the edge at every time of day; west and south, those
// that neither drive nor fly are struck only on the edge.
TEST_F(CustomCheck, FarDrawnTypesPastTheMapOf1992) {
  // For each type drawn from farthest, eight points: on each of the east, north, west and south
  // sides, the last point that passes and the first that fails. East and north the limit is MAP +
  // REACH. West and south it is -REACH, or the map's edge itself for types the weapons find only
  // in the collision grid.
  struct Row {
    const char* type;
    bool grid;  // found by the weapons only in the collision grid
  };
  const Row rows[] = {{"Hangar", true},
                      {"Bridge", true},
                      {"Transport", false},
                      {"Gunship", false},
                      {"Convoy truck (TRANSPORT)", false}};
  // REACH is the reach of all five types in 1992 and MAP is the map's side, both as the messages
  // print them. 262144 + 23575 = 285719 is the farthest east or north that passes.
  constexpr int64_t REACH = 23575, MAP = 262144;
  for (const Row& r : rows) {
    const std::string type = r.type;
    // Each point becomes the only object and target, on the fifth line of a mission moved to 1992.
    auto text = [&](int64_t x, int64_t z) {
      std::string t = mission_text("{\"type\": \"" + type + "\", \"x\": " + std::to_string(x) +
                                   ", \"z\": " + std::to_string(z) + ", \"target\": true}");
      return t.replace(t.find("1991"), 4, "1992");
    };
    // The refusal for a point past the map, where off is its distance beyond the edge; for the
    // first failing point east that is REACH + 1 = 23576.
    auto off_the_map = [&](int64_t x, int64_t z, int64_t off) {
      return "line 5: objectives[0]: objects[0] (" + type + ") lies at x " + std::to_string(x) + ", z " +
             std::to_string(z) + " ft, " + std::to_string(off) +
             " ft off the map of 1992 (0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot "
             "destroys one only within 23575 ft of it";
    };
    // The refusal for a grid-only type west or south of the edge, where the weapons find none of
    // its type.
    auto unstruck = [&](int64_t x, int64_t z) {
      return "line 5: objectives[0]: objects[0] (" + type + ") lies at x " + std::to_string(x) + ", z " +
             std::to_string(z) + " ft, where no weapon strikes it: the game's weapons find one of its type only at "
                                 "x and z 0..327679 ft";
    };
    // For grid types the west and south rows test 0 and -1. For the others they test -23575 and
    // -23576, the same distance past the edge as east and north.
    const struct {
      int64_t x, z;
      std::string error;
    } cases[] = {
        {MAP + REACH, 52000, ""},
        {MAP + REACH + 1, 52000, off_the_map(MAP + REACH + 1, 52000, REACH + 1)},
        {49000, MAP + REACH, ""},
        {49000, MAP + REACH + 1, off_the_map(49000, MAP + REACH + 1, REACH + 1)},
        {r.grid ? 0 : -REACH, 52000, ""},
        {r.grid ? -1 : -REACH - 1, 52000, r.grid ? unstruck(-1, 52000) : off_the_map(-REACH - 1, 52000, REACH + 1)},
        {49000, r.grid ? 0 : -REACH, ""},
        {49000, r.grid ? -1 : -REACH - 1, r.grid ? unstruck(49000, -1) : off_the_map(49000, -REACH - 1, REACH + 1)},
    };
    // A point must pass or fail as expected, and with the exact message, so a point refused for
    // another reason fails here too.
    for (const auto& c : cases) {
      const Checked k = check(text(c.x, c.z));
      EXPECT_EQ(k.ok, c.error.empty()) << type << " at " << c.x << ", " << c.z;
      EXPECT_EQ(k.error, c.error) << type << " at " << c.x << ", " << c.z;
    }
  }
}

// Where the seeker is what binds, the reach to destroy is what the pilot of
// every rank finds with the best weapon the loadout lets the rank mount, at
// the time of day at which it finds least far, from the edge itself: the
// heavy stand-off missile cut to the television missile's range finds a
// hangar from 16714 ft past the map of 1992 by day (17571 ft at dawn), as
// does the television missile; the radar missile, which finds it from
// 27000 ft and more, is mounted only from the fifth rank on, the anti-radar
// missile only from the fourth.
TEST_F(CustomCheck, TheSeekerOfEveryPilotsBestWeaponAtEveryTimeOfDay) {
  // Writes 20000 into the range of the definition that career_station_def returns for 11, at each
  // station from 1 on, before the test's first check. With that range, the reach to destroy a
  // hangar in 1992 comes to 16714 ft, the number the test pins.
  for (int station = 1; station < career_station_count(); station++) {
    const uint16_t def = career_station_def(station, 11);
    // The test requires each of these stations to have such a definition before it writes into the
    // image.
    ASSERT_NE(def, 0);
    // The range is a 16-bit field at WPN_DEF_RANGE within the definition, which sits at
    // EXE_DS_BASE + def in the image's bytes. It is written low byte first, then high.
    exe_image.data[EXE_DS_BASE + def + WPN_DEF_RANGE] = uint8_t(20000 & 0xFF);
    exe_image.data[EXE_DS_BASE + def + WPN_DEF_RANGE + 1] = uint8_t(20000 >> 8);
  }
  auto text = [](int64_t x) {
    std::string t = mission_text("{\"type\": \"Hangar\", \"x\": " + std::to_string(x) +
                                 ", \"z\": 52000, \"target\": true}");
    return t.replace(t.find("1991"), 4, "1992");
  };
  // 262144 + 16714 = 278858 is the last x that passes. One foot farther gives the x 278859 and the
  // 16715 ft off in the message.
  Checked farthest = check(text(262144 + 16714));
  EXPECT_TRUE(farthest.ok) << farthest.error;
  Checked past = check(text(262144 + 16715));
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.error,
            "line 5: objectives[0]: objects[0] (Hangar) lies at x 278859, z 52000 ft, 16715 ft off the map of 1992 "
            "(0..262144 by 0..262144 ft): the aircraft stays on the map, and the pilot destroys one only within "
            "16714 ft of it");
}

// With the image freed and the tables reset, the table is built from nothing: there are no types,
// and the check refuses with a message naming the image it lacks.
TEST_F(CustomCheck, WithoutTheImageNothingIsChecked) {
  exe_image_free();
  custom_checks_reset();
  EXPECT_EQ(custom_types_count(), 0);
  Checked r = check(mission_text("{\"type\": \"TANK\", \"x\": 1, \"z\": 2, \"target\": true}"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "ZR44.EXE not loaded: the type names cannot be checked");
  // The table stays empty for the run, even once an image is there.
  ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
  EXPECT_EQ(custom_types_count(), 0);
}

// A failed world read is not kept as absent. Once the archive gains the world of 1991, the next
// check reads it and passes.
TEST_F(CustomCheck, AWorldThatFailsIsReadAgainNextTime) {
  const std::string text = mission_text("{\"type\": \"Battle tank\", \"x\": 1, \"z\": 2, \"target\": true}");
  // The archive holds only 1992.w, so the mission's year 1991 finds no world and the check
  // refuses.
  open_entries({{"1992.w", synth_world(1), false}});
  Checked r = check(text);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "cannot read the world of 1991 (1991.w)");
  // Nothing is stored from the failed read, at index 0 or at 3, so custom_world_places returns
  // nullptr.
  EXPECT_EQ(custom_world_places(0), nullptr);
  EXPECT_EQ(custom_world_places(3), nullptr);
  // Replaces the archive without custom_checks_reset. Since the refusal stored no world, this
  // check reads it again.
  open_entries({{"1991.w", synth_world(0), true}});
  r = check(text);
  EXPECT_TRUE(r.ok) << r.error;
  const CustomWorld* w = custom_world_places(0);
  ASSERT_NE(w, nullptr);
  // With true, the search matches air bases: MORLUND, in any letter case, finds Morlund Air Base,
  // place 9, but Halvreth finds nothing, since its base is Halvreth Field. With false the name
  // must match a place exactly: Morlund is the town, place 1, and the base's full name is 9 again.
  EXPECT_EQ(custom_find_base(w, "MORLUND", true), 9);
  EXPECT_EQ(custom_find_base(w, "Morlund", false), 1);
  EXPECT_EQ(custom_find_base(w, "Morlund Air Base", false), 9);
  EXPECT_EQ(custom_find_base(w, "Halvreth", true), -1);
  // An index past the world's names gives an empty string, not null.
  EXPECT_STREQ(w->name(255), "");
}

// custom_list_names writes comma-separated towns, or with true the air bases, into a buffer of
// CUSTOM_NAME_LIST_SIZE bytes; this world has a single air base.
TEST_F(CustomCheck, LongTownListsEndWithDots) {
  open_entries({{"1991.w", synth_custom_long_town_world(), false}});
  const CustomWorld* w = custom_world_places(0);
  ASSERT_NE(w, nullptr);
  char list[CUSTOM_NAME_LIST_SIZE];
  custom_list_names(w, false, list);
  // Nine names make 169 characters; the tenth passes 176 and ends the list.
  EXPECT_STREQ(list,
               "Longtown Number 1, Longtown Number 2, Longtown Number 3, Longtown Number 4, Longtown Number 5, "
               "Longtown Number 6, Longtown Number 7, Longtown Number 8, Longtown Number 9, Longtown Number 10, ...");
  // The air base list of the same world is one name, with no separator and no dots.
  custom_list_names(w, true, list);
  EXPECT_STREQ(list, "Lone Field");
}

// A list too long for the message beside the rest names the first of it and
// counts the others, and the reason stays whole: the towns of a world of
// many (whose own list would fit the buffer alone), the air bases of a world
// of twelve long names, and all of them taken when a random start draws.
TEST_F(CustomCheck, ListsTooLongForTheirMessageNameTheFirstAndCountTheRest) {
  // Twelve air bases with names of 31 or 32 characters, and a tree placed at each, so that a
  // random start finds every base taken.
  std::vector<std::string> names;
  std::vector<SynthLocation> bases;
  std::string at_each;
  for (int k = 0; k < 12; k++) {
    names.push_back("Upper Kessendorf Valley Field " + std::to_string(k + 1));
    bases.push_back({6, 20000 * k + 10000, 50000, uint8_t(k)});
    // Each tree takes a base through its location name. The trees are objects[1]..objects[12],
    // after the tank, as the expected message counts them.
    at_each += ",\n{\"type\": \"TREE\", \"location\": \"" + names.back() + "\"}";
  }
  // A world stream of just these bases and names, which each case installs as 1991.w.
  SynthBytes many_bases;
  synth_stream_start(many_bases, bases, names);
  synth_stream_finish(many_bases);
  // A million empty lines give every message a seven-digit line count.
  const std::string far_down(1000000, '\n');
  // A 39-character name that none of these worlds holds, quoted whole in each message.
  const std::string name39 = "Sankt Ingbert an der Oberen Kessenbruck";
  const std::string tank = "{\"type\": \"Battle tank\", \"x\": 1, \"z\": 2, \"target\": true}";
  struct Case {
    const char* what;
    SynthBytes world;
    std::string text;
    const char* error;
  };
  // Each expected message names only as many entries as fit beside the rest: seven towns, four
  // bases, or three taken bases, with the others counted as "and N more". The reason after the
  // list stays whole.
  const Case cases[] = {
      {"a place the world of many towns lacks", synth_custom_long_town_world(),
       mission_text(tank + ",\n{\"type\": \"TREE\", \"location\": \"" + name39 + "\"}", far_down),
       "line 1000004: objects[1].location: no place \"Sankt Ingbert an der Oberen Kessenbruck\" in 1991 (towns: "
       "Longtown Number 1, Longtown Number 2, Longtown Number 3, Longtown Number 4, Longtown Number 5, Longtown "
       "Number 6, Longtown Number 7 and 5 more)"},
      {"an air base it lacks", many_bases,
       mission_text(tank, far_down + "\"start\": {\"airbase\": \"" + name39 + "\"},\n"),
       "line 1000002: start: no air base \"Sankt Ingbert an der Oberen Kessenbruck\" in 1991 (Upper Kessendorf Valley "
       "Field 1, Upper Kessendorf Valley Field 2, Upper Kessendorf Valley Field 3, Upper Kessendorf Valley Field 4 and "
       "8 more, or random)"},
      {"every air base taken", many_bases,
       mission_text(tank + at_each, far_down + "\"start\": {\"airbase\": \"random\"},\n"),
       "line 1000002: start.airbase: no air base is left in 1991 for a random start (taken: Upper Kessendorf Valley "
       "Field 1 by objects[1], Upper Kessendorf Valley Field 2 by objects[2], Upper Kessendorf Valley Field 3 by "
       "objects[3] and 9 more)"},
  };
  for (const Case& c : cases) {
    // Each case installs its own world as the only archive entry, under the year the mission uses.
    open_entries({{"1991.w", c.world, false}});
    custom_checks_reset();  // the world is read anew
    const Checked r = check(c.text);
    // Every case here is a refusal; only its message differs.
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    // 255 bytes bounds each case's message, however long the names and line counts it quotes.
    EXPECT_LE(r.error.size(), 255u) << c.what;
  }
}

}  // namespace

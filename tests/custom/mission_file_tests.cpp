/*
 * Exercises custom_mission_parse, which reads a JSON mission from a byte buffer into a
 * CustomMission record. On the first fault only, it writes one message, usually "line N: path:
 * what", into a buffer of the given capacity. Most tests start from MINIMAL and change it by text
 * replacement, so each case is a small edit paired with its expected message. Other tests fill in
 * every feature and check each field, push lists to their limits, reparse one record, read files
 * through custom_mission_read, build the explore mission and call the error-state helper directly.
 */
#include "custom/mission_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// One line per key, so that each message's line is plain to see.
const char* const MINIMAL =
    "{\n"                                                                              // 1
    "  \"format\": 1,\n"                                                               // 2
    "  \"title\": \"Bridge at dawn\",\n"                                               // 3
    "  \"year\": 1992,\n"                                                              // 4
    "  \"objects\": [\n"                                                               // 5
    "    {\"id\": \"bridge\", \"type\": \"BRIDGE\", \"x\": 1000, \"z\": 2000, \"target\": true}\n"  // 6
    "  ],\n"                                                                           // 7
    "  \"objectives\": [\n"                                                            // 8
    "    {\"type\": \"destroy\"}\n"                                                    // 9
    "  ],\n"                                                                           // 10
    "  \"briefing\": \"Destroy the bridge.\",\n"                                       // 11
    "  \"debriefing\": {\"success\": \"Well done.\", \"failure\": \"Try again.\"}\n"   // 12
    "}\n";                                                                             // 13

using Edits = std::vector<std::pair<std::string, std::string>>;

// The minimal mission with each edit's text replaced (its first occurrence).
std::string patched(const Edits& edits) {
  // Edits apply in order to the growing text, so a later edit can match text that an earlier one
  // inserted; only the first occurrence of each pattern changes.
  std::string text = MINIMAL;
  for (const auto& [from, to] : edits) {
    size_t at = text.find(from);
    if (at == std::string::npos) {
      // A pattern that no longer matches fails the test, but the other edits still run, so one
      // stale pattern does not hide the rest.
      ADD_FAILURE() << "patch text not found: " << from;
      continue;
    }
    text.replace(at, from.size(), to);
  }
  return text;
}

// Holds what one parse produced: the record it filled, its return value and its message as text.
struct Result {
  std::unique_ptr<CustomMission> mission;
  bool ok;
  std::string error;
};

Result parse(const std::string& text, size_t capacity = CUSTOM_MESSAGE_SIZE) {
  Result r{std::make_unique<CustomMission>(), false, ""};
  // The text is copied without a terminator, so the parser gets exactly text.size() bytes and no
  // NUL to stop on.
  std::vector<char> exact(text.begin(), text.end());
  // Prefilled with 'x' so that text the parser did not write shows in the result; the buffer is
  // one byte longer than the capacity passed on.
  std::vector<char> error(capacity + 1, 'x');
  r.ok = custom_mission_parse(exact.data(), exact.size(), r.mission.get(), error.data(), capacity);
  // With capacity 0 the parser has no room even for a terminator, so the buffer is not read as a
  // string and the error stays empty.
  r.error = capacity ? error.data() : "";
  return r;
}

// Two waypoints that several cases add: Alpha at fixed feet and Bravo at a named location. The
// text ends in "], " so it can go right before "objects"; cutting its last three characters lets
// one more waypoint be appended after Bravo.
const char* const WAYPOINTS_AB =
    "\"waypoints\": [{\"name\": \"Alpha\", \"x\": 10, \"z\": 20}, {\"name\": \"Bravo\", \"location\": \"Kell\"}], ";

TEST(MissionFile, MinimalMissionAndItsDefaults) {
  Result r = parse(MINIMAL);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.error, "");
  const CustomMission& m = *r.mission;
  EXPECT_STREQ(m.title, "Bridge at dawn");
  EXPECT_STREQ(m.menu_name, "Bridge at dawn");
  EXPECT_EQ(m.year_index, 1);
  EXPECT_EQ(m.variants, 0);
  EXPECT_EQ(m.start.kind, CUSTOM_RANDOM_BASE);
  EXPECT_EQ(m.start.line, 0);
  EXPECT_EQ(m.landing.kind, CUSTOM_RANDOM_BASE);
  EXPECT_EQ(m.landing_at_waypoint, 0);
  EXPECT_EQ(m.populate, 1);
  EXPECT_EQ(m.waypoint_count, 0);
  ASSERT_EQ(m.object_count, 1);
  const CustomObject& o = m.objects[0];
  EXPECT_STREQ(o.id, "bridge");
  EXPECT_STREQ(o.type_name, "BRIDGE");
  EXPECT_EQ(o.type_number, -1);
  EXPECT_EQ(o.position.kind, CUSTOM_AT_XZ);
  EXPECT_EQ(o.position.x, 1000);
  EXPECT_EQ(o.position.z, 2000);
  EXPECT_EQ(o.position.alt, 0);
  EXPECT_EQ(o.position.line, 6);
  EXPECT_EQ(o.heading, 0);
  EXPECT_EQ(o.target, 1);
  EXPECT_EQ(o.friendly, 0);
  EXPECT_EQ(o.min_tier, 0);
  EXPECT_EQ(o.slot, -1);
  EXPECT_EQ(o.variant_mask, 0);
  EXPECT_EQ(o.line, 6);
  EXPECT_EQ(o.pickup_objective, -1);
  ASSERT_EQ(m.objective_count, 1);
  const CustomObjective& d = m.objectives[0];
  EXPECT_EQ(d.type, CUSTOM_DESTROY);
  EXPECT_STREQ(d.target, "all");
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.partial, 1);
  EXPECT_EQ(d.required, 0);
  EXPECT_EQ(d.has_pickup, 0);
  EXPECT_EQ(d.line, 9);
  ASSERT_EQ(m.briefing_count, 1);
  EXPECT_STREQ(m.briefings[0], "Destroy the bridge.");
  ASSERT_EQ(m.debriefing_count, 1);
  EXPECT_STREQ(m.debriefings[0].success, "Well done.");
  EXPECT_EQ(m.debriefings[0].partial, nullptr);
  EXPECT_STREQ(m.debriefings[0].failure, "Try again.");
}

TEST(MissionFile, FirstMessageAndLineOfEachFault) {
  // One more than the 47 characters a title may hold.
  const std::string long_title(48, 'T');
  const auto repeated = [](const std::string& text, int n) {
    std::string out;
    for (int k = 0; k < n; k++) out += text;
    return out;
  };
  // In unknown-key messages a key is shown byte by byte, with \xNN for a control byte or a byte
  // outside ASCII. A 300-byte key keeps 221 plain characters before "..." and the closing quote,
  // but only 55 four-character escapes, 220 characters, fit.
  struct Case {
    // Numbers out of range are printed in full: 1e20 with all its digits, 1e300 as 1e+300, an
    // overflowed value as inf or -inf. A fraction gets enough digits to show that it differs from
    // the limit. A "format" that is not a number is shown as -1. Placeholder faults quote the text
    // from the unknown brace on, with a newline shown as \x0a, and "{{" is a literal brace.
    Edits edits;
    std::string message;  // "" = valid
  } cases[] = {
      // Keys.
      {{{"\"title\": \"Bridge at dawn\",", "\"Title\": \"x\", \"title\": \"Bridge at dawn\","}},
       "line 3: mission: unknown key \"Title\""},
      {{{"\"title\"", "\"$schema\": 1, \"_x\": {}, \"author\": [1], \"notes\": null, \"title\""},
        {"\"id\"", "\"_comment\": \"x\", \"id\""}},
       ""},
      {{{"\"title\"", "\"\\u0001\\u00e9\": 1, \"title\""}},
       "line 3: mission: unknown key \"\\x01\\xc3\\xa9\""},
      {{{"\"target\": true}", "\"target\": true, \"heading\": 1, \"pitch\": 0}"}},
       "line 6: objects[0]: unknown key \"pitch\""},
      // A key too long for the message keeps its start and the closing quote;
      // a byte shown as \xNN is never cut in two.
      {{{"\"title\"", "\"" + std::string(300, 'k') + "\": 1, \"title\""}},
       "line 3: mission: unknown key \"" + std::string(221, 'k') + "...\""},
      {{{"\"title\"", "\"" + repeated("\\u0001", 100) + "\": 1, \"title\""}},
       "line 3: mission: unknown key \"" + repeated("\\x01", 55) + "...\""},
      // Types, characters, length, empty, in that order.
      {{{"\"year\": 1992", "\"year\": \"1992\""}}, "line 4: mission.year: should be a number, not a string"},
      {{{"\"title\": \"Bridge at dawn\",", ""}}, "line 1: mission.title: missing"},
      {{{"\"Bridge at dawn\"", "\"\""}}, "line 3: mission.title: empty"},
      {{{"\"Bridge at dawn\"", "\"" + long_title + "\""}}, "line 3: mission.title: longer than 47 characters"},
      {{{"\"Bridge at dawn\"", "\"" + long_title + "\\t\""}},
       "line 3: mission.title: a control character the game's fonts do not have (plain ASCII only)"},
      {{{"\"Bridge at dawn\"", "\"Br\\nidge\""}},
       "line 3: mission.title: a control character the game's fonts do not have (plain ASCII only)"},
      {{{"\"Bridge at dawn\"", "\"Caf\\u00e9\""}},
       "line 3: mission.title: a character the game's fonts do not have (plain ASCII only)"},
      {{{"\"title\": \"Bridge at dawn\",", "\"title\": \"Bridge at dawn\", \"menu_name\": \"" + std::string(45, 'm') + "\","}},
       "line 3: mission.menu_name: longer than 44 characters"},
      {{{"\"target\": true", "\"target\": 1"}}, "line 6: objects[0].target: should be true or false, not a number"},
      {{{"\"year\": 1992", "\"year\": 1992.5"}}, "line 4: mission.year: should be a whole number"},
      {{{"\"year\": 1992", "\"year\": 1990"}}, "line 4: mission.year: 1990 is out of range (1991..1993)"},
      {{{"\"year\": 1992", "\"year\": 1e20"}},
       "line 4: mission.year: 100000000000000000000 is out of range (1991..1993)"},
      {{{"\"year\": 1992", "\"year\": 1e300"}}, "line 4: mission.year: 1e+300 is out of range (1991..1993)"},
      {{{"\"year\": 1992", "\"year\": -1e400"}}, "line 4: mission.year: -inf is out of range (1991..1993)"},
      {{{"\"x\": 1000", "\"x\": -1.5e300"}}, "line 6: objects[0].x: -1.5e+300 is out of range (-4194303..4194303)"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 9"}}, "line 4: mission.variants: 9 is out of range (0..8)"},
      // Feet in whole numbers; a fraction with the digits that show it out of range.
      {{{"\"x\": 1000", "\"x\": 4194304"}}, "line 6: objects[0].x: 4194304 is out of range (-4194303..4194303)"},
      {{{"\"x\": 1000", "\"x\": -4194304"}}, "line 6: objects[0].x: -4194304 is out of range (-4194303..4194303)"},
      {{{"\"x\": 1000", "\"x\": 4194303.5"}}, "line 6: objects[0].x: 4194303.5 is out of range (-4194303..4194303)"},
      {{{"\"x\": 1000", "\"x\": 4194303.000000001"}},
       "line 6: objects[0].x: 4194303.0000000009 is out of range (-4194303..4194303)"},
      {{{"\"x\": 1000", "\"x\": 5000000"}}, "line 6: objects[0].x: 5000000 is out of range (-4194303..4194303)"},
      {{{"\"x\": 1000", "\"x\": 1e400"}}, "line 6: objects[0].x: inf is out of range (-4194303..4194303)"},
      {{{"\"target\": true", "\"target\": true, \"alt\": -1"}}, "line 6: objects[0].alt: -1 is out of range (0..60000)"},
      {{{"\"target\": true", "\"target\": true, \"heading\": 400.5"}},
       "line 6: objects[0].heading: 400.5 is out of range (-360..360)"},
      // Positions.
      {{{"\"x\": 1000", "\"location\": \"Kell\", \"x\": 1000"}},
       "line 6: objects[0]: give the position one way: x and z, or location, or near"},
      {{{"\"x\": 1000", "\"near\": \"start\", \"x\": 1000"}},
       "line 6: objects[0]: give the position one way: x and z, or location, or near"},
      {{{"\"z\": 2000, ", ""}}, "line 6: objects[0]: x and z go together"},
      {{{"\"z\": 2000", "\"z\": 2000, \"dz\": 5"}}, "line 6: objects[0]: dx/dz go with location or near"},
      {{{"\"x\": 1000, \"z\": 2000", "\"dx\": 1000, \"alt\": 2000"}},
       "line 6: objects[0]: no position (x and z, location or near)"},
      {{{"\"x\": 1000, \"z\": 2000", "\"location\": 7"}},
       "line 6: objects[0].location: should be a string, not a number"},
      // Variants lists.
      {{{"\"target\": true", "\"target\": true, \"variants\": []"}},
       "line 6: objects[0].variants: empty (leave it out for every variant)"},
      {{{"\"target\": true", "\"target\": true, \"variants\": 1"}},
       "line 6: objects[0].variants: should be a list, not a number"},
      {{{"\"target\": true", "\"target\": true, \"variants\": [0, 8]"}},
       "line 6: objects[0].variants[1]: a variant number 0..7"},
      {{{"\"target\": true", "\"target\": true, \"variants\": [0.5]"}},
       "line 6: objects[0].variants[0]: a variant number 0..7"},
      {{{"\"target\": true", "\"target\": true, \"variants\": [\"1\"]"}},
       "line 6: objects[0].variants[0]: a variant number 0..7"},
      // Start and landing.
      {{{"\"year\": 1992,", "\"year\": 1992, \"start\": [],"}}, "line 4: start: should be an object, not a list"},
      {{{"\"year\": 1992,", "\"year\": 1992, \"start\": {\"waypoint\": \"Alpha\"},"}},
       "line 4: start: unknown key \"waypoint\""},
      {{{"\"year\": 1992,", "\"year\": 1992, \"start\": {},"}}, "line 4: start: \"airbase\" missing"},
      {{{"\"year\": 1992,", "\"year\": 1992, \"landing\": {\"airbase\": \"random\", \"waypoint\": \"A\"},"}},
       "line 4: landing: an air base or a waypoint, not both"},
      {{{"\"year\": 1992,", "\"year\": 1992, \"landing\": {\"airbase\": 5},"}},
       "line 4: landing.airbase: should be a string, not a number"},
      {{{"\"year\": 1992,", "\"year\": 1992, \"landing\": {\"airbase\": \"start\"},"}},
       "line 4: landing.airbase: not the start's: the flight ends 4 s after the aircraft stands still at "
       "its landing point, so it would end on the runway before take-off (the originals land elsewhere)"},
      {{{"\"year\": 1992,", "\"year\": 1992, \"start\": {\"airbase\": \"start\"}, \"populate\": false,"}}, ""},
      {{{"\"year\": 1992,", "\"year\": 1992, \"populate\": 0,"}},
       "line 4: mission.populate: should be true or false, not a number"},
      // The mission reader's own messages.
      {{{"\"format\": 1,", ""}}, "line 1: \"format\": 1 missing (is this a custom mission file?)"},
      {{{"\"format\": 1", "\"format\": 2"}}, "line 2: format: 2 is not a format this game reads (1)"},
      {{{"\"format\": 1", "\"format\": 1.5"}}, "line 2: format: 1.5 is not a format this game reads (1)"},
      {{{"\"format\": 1", "\"format\": \"1\""}}, "line 2: format: -1 is not a format this game reads (1)"},
      {{{"\"year\": 1992,", ""}}, "line 1: mission.year: missing (1991, 1992 or 1993)"},
      {{{"\"objects\": [", "\"waypoints\": {}, \"objects\": ["}},
       "line 5: mission.waypoints: should be a list, not an object"},
      {{{"\"objects\": [", "\"waypoints\": [{\"name\": \"takeoff\", \"x\": 1, \"z\": 1}], \"objects\": ["}},
       "line 5: waypoints[0].name: TAKEOFF and LANDING are added by the game"},
      {{{"\"objects\": [", "\"waypoints\": [{\"x\": 1, \"z\": 1}], \"objects\": ["}},
       "line 5: waypoints[0].name: missing"},
      {{{"\"objects\": [", "\"waypoints\": [3], \"objects\": ["}},
       "line 5: waypoints[0]: should be an object, not a number"},
      {{{"\"id\": \"bridge\"", "\"id\": \"all\""}}, "line 6: objects[0].id: \"all\" is a reserved word"},
      {{{"\"id\": \"bridge\"", "\"id\": \"start\""}}, "line 6: objects[0].id: \"start\" is a reserved word"},
      {{{"\"target\": true", "\"target\": true, \"group\": \"all\""}},
       "line 6: objects[0].group: \"all\" is a reserved word"},
      {{{"\"target\": true", "\"target\": true, \"group\": \"All\""}}, ""},
      {{{"\"target\": true}", "\"target\": true},\n    {\"id\": \"bridge\", \"type\": \"X\", \"near\": \"start\"}"}},
       "line 7: objects[1].id: \"bridge\" is used twice"},
      {{{"\"target\": true}", "\"target\": true},\n    {\"type\": \"X\", \"near\": \"start\"}, {\"type\": \"Y\", \"near\": \"start\"}"}},
       ""},
      {{{"\"type\": \"BRIDGE\", ", ""}}, "line 6: objects[0].type: missing"},
      {{{"\"target\": true", "\"target\": true, \"min_tier\": 2"}},
       "line 6: objects[0].min_tier: 0, 1 or 3 (the original's two difficulty gates)"},
      {{{"\"target\": true", "\"target\": true, \"min_tier\": 4"}},
       "line 6: objects[0].min_tier: 4 is out of range (0..3)"},
      {{{"\"target\": true", "\"target\": true, \"slot\": 5"}}, "line 6: objects[0].slot: 5 is out of range (0..4)"},
      {{{"\"objectives\": [\n    {\"type\": \"destroy\"}\n  ],\n", ""}},
       "line 1: objectives: missing (destroy, photograph, protect or land)"},
      {{{"\"objectives\": [\n    {\"type\": \"destroy\"}\n  ]", "\"objectives\": []"}}, "line 8: objectives: empty"},
      {{{"\"objectives\": [\n    {\"type\": \"destroy\"}\n  ]", "\"objectives\": {}"}},
       "line 8: mission.objectives: should be a list, not an object"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"Destroy\"}"}},
       "line 9: objectives[0].type: \"Destroy\" is not an objective (destroy, photograph, protect, land)"},
      {{{"{\"type\": \"destroy\"}", "{\"targets\": \"all\"}"}}, "line 9: objectives[0].type: missing"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"destroy\", \"photos\": 2}"}},
       "line 9: objectives[0]: unknown key \"photos\""},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"destroy\", \"count\": 257}"}},
       "line 9: objectives[0].count: 257 is out of range (0..256)"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"photograph\"}"}}, "line 9: objectives[0].target: missing"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"photograph\", \"target\": \"\"}"}},
       "line 9: objectives[0].target: empty"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"photograph\", \"target\": \"all\", \"photos\": 0}"}},
       "line 9: objectives[0].photos: 0 is out of range (1..100)"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"at\": \"A\"}}"}},
       "line 9: objectives[0].pickup.by: missing"},
      {{{"{\"type\": \"destroy\"}",
         "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"h\", \"at\": \"A\", \"messages\": {\"leave\": \"" +
             std::string(96, 'L') + "\"}}}"}},
       "line 9: objectives[0].pickup.messages.leave: longer than 95 characters"},
      {{{"{\"type\": \"destroy\"}",
         "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"h\", \"at\": \"A\", \"wait\": 601}}"}},
       "line 9: objectives[0].pickup.wait: 601 is out of range (0..600)"},
      {{{"\"briefing\": \"Destroy the bridge.\",\n", ""}}, "line 1: briefing: missing"},
      {{{"\"briefing\": \"Destroy the bridge.\"", "\"briefing\": []"}}, "line 11: briefing: 1..8 texts"},
      {{{"\"briefing\": \"Destroy the bridge.\"", "\"briefing\": 3"}}, "line 11: briefing: should be a string, not a number"},
      {{{"\"briefing\": \"Destroy the bridge.\"", "\"briefing\": [\"a\", 3]"}},
       "line 11: briefing[1]: should be a string, not a number"},
      {{{"\"Destroy the bridge.\"", "\"Fly to {place:5}.\""}},
       "line 11: briefing: unknown placeholder near \"{place:5}.\" ({place:0}..{place:4}, {start}, {landing}; {{ "
       "for a brace)"},
      {{{"\"Destroy the bridge.\"", "\"From {start}: {Start} over the hills\""}},
       "line 11: briefing: unknown placeholder near \"{Start} over\" ({place:0}..{place:4}, {start}, {landing}; {{ "
       "for a brace)"},
      {{{"\"Destroy the bridge.\"", "\"{{place:0} and {place:4}, {landing}\\n} alone\""}}, ""},
      {{{"\"Destroy the bridge.\"", "\"x\\n{oops\\u0001\""}},
       "line 11: briefing: a control character the game's fonts do not have (plain ASCII only)"},
      {{{"\"Destroy the bridge.\"", "\"x\\n{oops\\nmore\""}},
       "line 11: briefing: unknown placeholder near \"{oops\\x0amore\" ({place:0}..{place:4}, {start}, {landing}; {{ "
       "for a brace)"},
      {{{"\"Destroy the bridge.\"", "\"" + std::string(1201, 'b') + "\""}},
       "line 11: briefing: longer than 1200 characters"},
      {{{"\"debriefing\": {\"success\": \"Well done.\", \"failure\": \"Try again.\"}\n", "\"x\": 1\n"}},
       "line 12: mission: unknown key \"x\""},
      {{{"  \"debriefing\": {\"success\": \"Well done.\", \"failure\": \"Try again.\"}\n", ""},
        {"\"Destroy the bridge.\",", "\"Destroy the bridge.\""}},
       "line 1: debriefing: missing"},
      {{{"{\"success\": \"Well done.\", \"failure\": \"Try again.\"}", "\"Well done.\""}},
       "line 12: debriefing: should be an object, not a string"},
      {{{"{\"success\": \"Well done.\", \"failure\": \"Try again.\"}", "[{}, {}, {}, {}, {}, {}, {}, {}, {}]"}},
       "line 12: debriefing: 1..8 sets"},
      {{{"\"failure\": \"Try again.\"", "\"partial\": \"Hm.\""}}, "line 12: debriefing.failure: missing"},
      {{{"\"failure\": \"Try again.\"", "\"failure\": \"Try again.\", \"fail\": \"\""}},
       "line 12: debriefing: unknown key \"fail\""},
      {{{"\"failure\": \"Try again.\"", "\"failure\": \"Try {again}.\""}},
       "line 12: debriefing.failure: unknown placeholder near \"{again}.\" ({place:0}..{place:4}, {start}, "
       "{landing}; {{ for a brace)"},
      {{{"{\"success\": \"Well done.\", \"failure\": \"Try again.\"}", "[{\"success\": \"\", \"failure\": \"\"}, {\"success\": 1}]"}},
       "line 12: debriefing[1].success: should be a string, not a number"},
      // Not JSON at all.
      {{{"\"year\": 1992,", "\"year\": 1992"}},
       "not JSON: line 5, column 3: expected ',' or '}'"},
      // Only the first fault counts: the year comes before the objective.
      {{{"\"year\": 1992", "\"year\": 2000"}, {"\"destroy\"", "\"bomb\""}},
       "line 4: mission.year: 2000 is out of range (1991..1993)"},

      // Cross checks.
      {{{"\"Destroy the bridge.\"", "[\"a\", \"b\"]"}},
       "briefing: 2 texts for 1 variants (one text, or one per variant)"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 3"}, {"\"Destroy the bridge.\"", "[\"a\", \"b\"]"}},
       "briefing: 2 texts for 3 variants (one text, or one per variant)"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 3"}}, ""},  // one text for every variant
      {{{"{\"success\": \"Well done.\", \"failure\": \"Try again.\"}",
         "[{\"success\": \"\", \"failure\": \"\"}, {\"success\": \"\", \"failure\": \"\"}]"}},
       "debriefing: 2 sets for 1 variants (one set, or one per variant)"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 1"}, {"\"target\": true", "\"target\": true, \"variants\": [1]"}},
       "line 6: objects[0].variants: the mission has 1 variant(s) (0..0)"},
      {{{"\"x\": 1000, \"z\": 2000", "\"near\": \"tower\""}}, "line 6: objects[0].near: no object with id \"tower\""},
      {{{"\"x\": 1000, \"z\": 2000", "\"near\": \"\""}}, "line 6: objects[0].near: no object with id \"\""},
      {{{"\"x\": 1000, \"z\": 2000", "\"near\": \"tower\""},
        {"\"target\": true}", "\"target\": true},\n    {\"id\": \"tower\", \"type\": \"X\", \"near\": \"start\"}"}},
       "line 6: objects[0].near: \"tower\" must come before this object"},
      {{{"\"x\": 1000, \"z\": 2000", "\"near\": \"bridge\""}},
       "line 6: objects[0].near: \"bridge\" must come before this object"},
      {{{"\"target\": true}",
         "\"target\": true, \"slot\": 2},\n    {\"type\": \"X\", \"near\": \"bridge\", \"slot\": 2, \"variants\": [0]}"}},
       "line 7: objects[1].slot: slot 2 is taken by objects[0]"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"},
        {"\"target\": true}",
         "\"target\": true, \"slot\": 2, \"variants\": [1]},\n    {\"type\": \"X\", \"near\": \"bridge\", \"slot\": 2, "
         "\"variants\": [0], \"target\": true}"}},
       ""},
      {{{"\"objects\": [", "\"waypoints\": [{\"name\": \"A\", \"x\": 1, \"z\": 1, \"variants\": [2]}], \"objects\": ["}},
       "line 5: waypoints[0].variants: the mission has 1 variant(s)"},
      {{{"\"objects\": [", "\"waypoints\": [{\"name\": \"A\", \"near\": \"tower\"}], \"objects\": ["}},
       "line 5: waypoints[0].near: no object with id \"tower\""},
      {{{"\"objects\": [", "\"waypoints\": [{\"name\": \"A\", \"near\": \"bridge\", \"dx\": 5}], \"objects\": ["}}, ""},
      {{{"\"objects\": [",
         "\"waypoints\": [{\"name\": \"Alpha\", \"x\": 1, \"z\": 1}, {\"name\": \"ALPHA\", \"x\": 1, \"z\": 1}], \"objects\": ["}},
       "line 5: waypoints[1].name: \"ALPHA\" is there twice"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"},
        {"\"objects\": [",
         "\"waypoints\": [{\"name\": \"Alpha\", \"x\": 1, \"z\": 1, \"variants\": [0]}, {\"name\": \"ALPHA\", \"x\": 1, \"z\": 1, "
         "\"variants\": [1]}], \"objects\": ["}},
       ""},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"},
        {"\"objects\": [",
         "\"waypoints\": [{\"name\": \"Alpha\", \"x\": 1, \"z\": 1, \"variants\": [0]}, {\"name\": \"ALPHA\", \"x\": 1, \"z\": 1}], "
         "\"objects\": ["}},
       "line 5: waypoints[1].name: \"ALPHA\" is there twice"},
      {{{"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
        {"{\"type\": \"destroy\"}", "{\"type\": \"destroy\"}, {\"type\": \"land\", \"waypoint\": \"bravo\"}"},
        {"\"year\": 1992,", "\"year\": 1992, \"landing\": {\"waypoint\": \"Alpha\"},"}},
       "line 9: objectives[1].waypoint: the landing is already at waypoint \"Alpha\""},
      {{{"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
        {"{\"type\": \"destroy\"}", "{\"type\": \"destroy\"}, {\"type\": \"land\", \"waypoint\": \"alpha\"}"},
        {"\"year\": 1992,", "\"year\": 1992, \"landing\": {\"waypoint\": \"Alpha\"},"}},
       ""},
      {{{"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
        {"{\"type\": \"destroy\"}", "{\"type\": \"destroy\"}, {\"type\": \"land\", \"waypoint\": \"Alpha\"}"},
        {"\"year\": 1992,", "\"year\": 1992, \"landing\": {\"airbase\": \"random\"},"}},
       "line 9: objectives[1].waypoint: \"landing\" already says where to land"},
      {{{"\"year\": 1992,", "\"year\": 1992, \"landing\": {\"waypoint\": \"Charlie\"},"}},
       "line 4: landing: no waypoint \"Charlie\""},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"land\", \"waypoint\": \"Charlie\"}"}},
       "landing: no waypoint \"Charlie\""},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"land\", \"waypoint\": \"\"}"}}, ""},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"},
        {"\"objects\": [", "\"waypoints\": [{\"name\": \"Alpha\", \"x\": 1, \"z\": 1, \"variants\": [0, 1]}], \"objects\": ["},
        {"{\"type\": \"destroy\"}", "{\"type\": \"land\", \"waypoint\": \"Alpha\"}"}},
       "line 5: waypoints: the landing waypoint \"Alpha\" must be in every variant"},
      {{{"\"objects\": [",
         std::string(WAYPOINTS_AB).substr(0, std::strlen(WAYPOINTS_AB) - 3) +
             ", {\"name\": \"Charlie\", \"x\": 5, \"z\": 5}], \"objects\": ["}},
       "waypoints: 3 in variant 0; the game shows two between TAKEOFF and LANDING"},
      {{{"\"objects\": [",
         std::string(WAYPOINTS_AB).substr(0, std::strlen(WAYPOINTS_AB) - 3) +
             ", {\"name\": \"Charlie\", \"x\": 5, \"z\": 5}], \"objects\": ["},
        {"{\"type\": \"destroy\"}", "{\"type\": \"destroy\"}, {\"type\": \"land\", \"waypoint\": \"charlie\"}"}},
       ""},  // the landing waypoint does not count toward the two
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"},
        {"\"objects\": [",
         "\"waypoints\": [{\"name\": \"A\", \"x\": 1, \"z\": 1}, {\"name\": \"B\", \"x\": 1, \"z\": 1, \"variants\": [0]}], "
         "\"objects\": ["}},
       "waypoints: every variant needs the same number of waypoints (2 in variant 0, 1 in variant 1)"},
      {{{"\"target\": true", "\"target\": false"}}, "line 9: objectives[0]: no objects have \"target\": true"},
      {{{"\"objects\": [\n    {\"id\": \"bridge\", \"type\": \"BRIDGE\", \"x\": 1000, \"z\": 2000, \"target\": true}\n  ],\n", ""}},
       "line 6: objectives[0]: no objects have \"target\": true"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"destroy\", \"targets\": \"\"}"}},
       "line 9: objectives[0]: no object with the id or group \"\""},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"destroy\", \"targets\": \"Bridge\"}"}},
       "line 9: objectives[0]: no object with the id or group \"Bridge\""},
      // An unknown target is reported at its value's line.
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"destroy\",\n     \"targets\": \"Bridge\"}"}},
       "line 10: objectives[0]: no object with the id or group \"Bridge\""},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"protect\",\n     \"objects\": \"camp\"}"}},
       "line 10: objectives[0]: no object with the id or group \"camp\""},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"photograph\", \"target\": \"spans\"}"},
        {"\"target\": true", "\"group\": \"spans\""}},
       ""},
      // Each variant of a new pilot's flight (tier 0) must hold something the
      // objective names: else it is met at once, or never.
      {{{"\"target\": true", "\"target\": true, \"min_tier\": 3"}},
       "line 9: objectives[0]: none of its objects is there at tier 0: they have min_tier 1 or 3, which a new "
       "pilot's flight leaves out"},
      {{{"\"target\": true}", "\"target\": true},\n    {\"type\": \"X\", \"near\": \"start\", \"target\": true}"},
        {"\"target\": true", "\"target\": true, \"min_tier\": 1"}},
       ""},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"}, {"\"target\": true", "\"target\": true, \"variants\": [1]"}},
       "line 9: objectives[0]: none of its objects is in variant 0"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"}, {"\"target\": true", "\"target\": true, \"variants\": [1, 0]"}},
       ""},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 3"},
        {"\"target\": true}", "\"group\": \"spans\", \"variants\": [0, 2]},\n"
                              "    {\"type\": \"X\", \"near\": \"start\", \"group\": \"spans\", \"min_tier\": 1}"},
        {"{\"type\": \"destroy\"}", "{\"type\": \"photograph\",\n     \"target\": \"spans\"}"}},
       "line 11: objectives[0]: none of its objects is there at tier 0 in variant 1: they have min_tier 1 or 3, which "
       "a new pilot's flight leaves out"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"},
        {"\"target\": true}", "\"target\": true, \"variants\": [0]},\n    {\"id\": \"camp\", \"type\": \"X\", \"near\": "
                              "\"start\", \"variants\": [0]}"},
        {"{\"type\": \"destroy\"}", "{\"type\": \"protect\", \"objects\": \"camp\"}"}},
       "line 10: objectives[0]: none of its objects is in variant 1"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"destroy\", \"count\": 1, \"partial\": 2}"}},
       "line 9: objectives[0].partial: more than count"},
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"destroy\", \"count\": 0, \"partial\": 2}"}}, ""},
      // Pickups.
      {{{"{\"type\": \"destroy\"}", "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"heli\", \"at\": \"Alpha\"}}"}},
       "line 9: objectives[0].pickup.by: no object with id \"heli\""},
      {{{"\"target\": true}", "\"target\": true},\n    {\"id\": \"heli\", \"type\": \"H\", \"near\": \"start\"}"},
        {"{\"type\": \"destroy\"}",
         "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"heli\", \"at\": \"Alpha\"}}"}},
       "line 10: objectives[0].pickup.at: no waypoint \"Alpha\""},
      {{{"\"target\": true}", "\"target\": true},\n    {\"id\": \"heli\", \"type\": \"H\", \"near\": \"start\"}"},
        {"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
        {"{\"type\": \"destroy\"}",
         "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"heli\", \"at\": \"alpha\"}}, "
         "{\"type\": \"protect\", \"objects\": \"all\", \"pickup\": {\"by\": \"heli\", \"at\": \"Bravo\"}}"}},
       "line 10: objectives[1].pickup.by: \"heli\" already flies another pickup"},
      {{{"\"year\": 1992", "\"year\": 1992, \"variants\": 2"},
        {"\"target\": true}", "\"target\": true},\n    {\"id\": \"heli\", \"type\": \"H\", \"near\": \"start\", \"variants\": [0, 1]}"},
        {"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
        {"{\"type\": \"destroy\"}",
         "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"heli\", \"at\": \"alpha\"}}"}},
       "line 10: objectives[0].pickup: the helicopter and its waypoint must be in every variant"},
      {{{"\"target\": true}",
         "\"target\": true, \"slot\": 0},\n    {\"id\": \"heli\", \"type\": \"H\", \"near\": \"start\", \"slot\": 1}, "
         "{\"type\": \"X\", \"near\": \"start\", \"slot\": 2}"},
        {"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
        {"{\"type\": \"destroy\"}",
         "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"heli\", \"at\": \"alpha\"}}"}},
       ""},  // two slots left: just enough for one pickup
      {{{"\"target\": true}", "\"target\": true},\n    {\"id\": \"heli\", \"type\": \"H\", \"near\": \"start\", \"min_tier\": 1}"},
        {"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
        {"{\"type\": \"destroy\"}",
         "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"heli\", \"at\": \"alpha\"}}"}},
       "line 10: objectives[0].pickup.by: \"heli\" has min_tier 1, which a new pilot's flight leaves out"},
      {{{"\"target\": true}",
         "\"target\": true, \"slot\": 0},\n    {\"id\": \"heli\", \"type\": \"H\", \"near\": \"start\", \"slot\": 1}, "
         "{\"type\": \"X\", \"near\": \"start\", \"slot\": 2}, {\"type\": \"X\", \"near\": \"start\", \"slot\": 3}"},
        {"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
        {"{\"type\": \"destroy\"}",
         "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"heli\", \"at\": \"alpha\"}}"}},
       "slots: each pickup needs two free mission slots (1 free, 2 needed)"},
  };
  // In the slot cases, slots run from 0 to 4. With slots 0, 1 and 2 taken, two stay free, just
  // enough for one pickup; taking slot 3 as well leaves 1 free against the 2 needed. The briefing
  // and debriefing checks count a mission with variants 0 as 1 variant, so two texts there fail.
  for (const Case& c : cases) {
    std::string text = patched(c.edits);
    Result r = parse(text);
    // The whole patched text is printed on failure, so the edit can be seen where it landed.
    EXPECT_EQ(r.error, c.message) << text;
    // ok must agree with the message: false exactly when a message was written.
    EXPECT_EQ(r.ok, c.message.empty()) << text;
  }
}

TEST(MissionFile, TopValueMustBeAnObject) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[]", "line 1: the file: should be an object, not a list"},
      {"\n\n  \"mission\"", "line 3: the file: should be an object, not a string"},
      {"", "not JSON: line 1, column 1: a value is missing (the file ends here)"},
      {"{\"format\": 1,}", "not JSON: line 1, column 14: expected a key in quotes"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text).error, c.message) << c.text;
}

// Each list is accepted at its limit and refused one past it: 256 objects, 16 waypoints and 16
// objectives get "more than N" at the line of the list, and briefing texts are limited to 1..8.
TEST(MissionFile, ListsAtAndPastTheirLimits) {
  auto with_objects = [](int n) {
    std::string list;
    for (int k = 0; k < n; k++) list += std::string(k ? ", " : "") + "{\"type\": \"X\", \"near\": \"start\", \"target\": true}";
    // The bridge object is replaced by n objects, each a target near the start, so the destroy
    // objective still has something to hit.
    return patched({{"{\"id\": \"bridge\", \"type\": \"BRIDGE\", \"x\": 1000, \"z\": 2000, \"target\": true}", list}});
  };
  Result full = parse(with_objects(256));
  EXPECT_TRUE(full.ok) << full.error;
  EXPECT_EQ(full.mission->object_count, 256);
  EXPECT_EQ(parse(with_objects(257)).error, "line 5: objects: more than 256");

  auto with_waypoints = [](int n) {
    std::string list;
    for (int k = 0; k < n; k++) {
      // Waypoint k goes into variant k / 2, so with 8 variants each variant holds two, as the
      // per-variant waypoint checks need. The seventeenth waypoint would be in variant 8, outside
      // 0..7, yet the message is about the list length, so the count is checked first.
      list += std::string(k ? ", " : "") + "{\"name\": \"W" + std::to_string(k) + "\", \"x\": 1, \"z\": 1, \"variants\": [" +
              std::to_string(k / 2) + "]}";
    }
    // Eight is the most variants a mission allows, which lets 16 waypoints spread two per variant.
    return patched({{"\"year\": 1992", "\"year\": 1992, \"variants\": 8"}, {"\"objects\": [", "\"waypoints\": [" + list + "], \"objects\": ["}});
  };
  Result sixteen = parse(with_waypoints(16));
  EXPECT_TRUE(sixteen.ok) << sixteen.error;
  EXPECT_EQ(sixteen.mission->waypoint_count, 16);
  EXPECT_EQ(parse(with_waypoints(17)).error, "line 5: waypoints: more than 16");

  auto with_objectives = [](int n) {
    std::string list;
    // Every objective is a plain destroy of all targets, valid by itself, so only the count can
    // fail.
    for (int k = 0; k < n; k++) list += std::string(k ? ", " : "") + "{\"type\": \"destroy\"}";
    return patched({{"{\"type\": \"destroy\"}", list}});
  };
  EXPECT_TRUE(parse(with_objectives(16)).ok);
  EXPECT_EQ(parse(with_objectives(17)).error, "line 8: objectives: more than 16");

  std::string texts;
  // Nine texts, one past the limit. With the mission's single variant the message is the 1..8
  // range, not a mismatch with the variants, so the count is checked first.
  for (int k = 0; k < 9; k++) texts += std::string(k ? ", " : "") + "\"t\"";
  EXPECT_EQ(parse(patched({{"\"Destroy the bridge.\"", "[" + texts + "]"}})).error, "line 11: briefing: 1..8 texts");
}

// A mission using every feature of the format, checked field by field.
const char* const EVERYTHING = R"({
  "format": 1,
  "title": "Night ferry",
  "menu_name": "Ferry",
  "year": 1993,
  "variants": 2,
  "start": {"airbase": "Kell Air Base"},
  "populate": false,
  "author": {"name": "someone"},
  "$schema": "ignored",
  "waypoints": [
    {"name": "Dock", "location": "Harran", "dx": -1500.9, "dz": 250, "alt": 800.5},
    {"name": "Ridge", "x": -4194303, "z": 4194303, "variants": [0]},
    {"name": "Pass", "near": "start", "dz": 9000, "variants": [1]},
    {"name": "Home", "near": "ferry", "dx": 100, "_note": "the landing"}
  ],
  "objects": [
    {"id": "ferry", "type": "FERRY", "x": 12000, "z": -34000, "heading": -90, "friendly": true,
     "group": "boats", "slot": 0},
    {"id": "heli", "type": "Transport Helicopter", "near": "ferry", "dx": 300, "dz": -300},
    {"type": "SAM SITE", "location": "Harran", "target": true, "min_tier": 3, "variants": [1, 0, 1]},
    {"id": "gun", "type": "AAA", "near": "start", "heading": 359.96, "min_tier": 1, "slot": 1,
     "variants": [1]},
    {"type": "TRUCK", "x": 5, "z": 6, "alt": 60000, "group": "convoy", "variants": [0]},
    {"type": "TRUCK", "x": 7, "z": 8, "group": "convoy", "variants": [1], "_note": "each variant has a convoy"},
    {"type": "AAA", "near": "start", "group": "gun", "_note": "and a gun at every tier"}
  ],
  "objectives": [
    {"type": "destroy", "targets": "convoy", "count": 3, "partial": 2, "required": true},
    {"type": "photograph", "target": "gun", "photos": 4, "intact": false},
    {"type": "protect", "objects": "boats", "required": false,
     "pickup": {"by": "heli", "at": "dock", "wait": 90,
                "messages": {"approach": "INBOUND", "leave": "", "home": "SAFE"}}},
    {"type": "protect", "objects": "ferry"},
    {"type": "land", "waypoint": "Home", "required": true}
  ],
  "briefing": ["Escort the ferry from {start}.\nLand at {landing}.", "Second {{ variant {place:2}"],
  "debriefing": [
    {"success": "Good.", "partial": "Fair.", "failure": "Bad."},
    {"success": "", "failure": "No.\n\nNo."}
  ]
})";

// EVERYTHING read back. The year 1993 becomes index 2. Coordinates, offsets and altitudes drop
// their fractions toward zero. A variants list becomes a bit mask with bit n for variant n, and
// duplicates are allowed, so [1, 0, 1] gives 3. Headings in degrees become eighths of a degree,
// with negative values moved up by a turn of 2880 units; 359.96 x 8 + 0.5 = 2880.18 therefore
// wraps to 0.
TEST(MissionFile, EveryFeatureReadFieldByField) {
  Result r = parse(EVERYTHING);
  ASSERT_TRUE(r.ok) << r.error;
  const CustomMission& m = *r.mission;
  EXPECT_STREQ(m.title, "Night ferry");
  EXPECT_STREQ(m.menu_name, "Ferry");
  EXPECT_EQ(m.year_index, 2);
  EXPECT_EQ(m.variants, 2);
  EXPECT_EQ(m.start.kind, CUSTOM_NAMED_BASE);
  EXPECT_STREQ(m.start.name, "Kell Air Base");
  EXPECT_EQ(m.start.line, 7);
  EXPECT_EQ(m.populate, 0);
  // The land objective moved the landing to its waypoint.
  EXPECT_EQ(m.landing_at_waypoint, 1);
  EXPECT_EQ(m.landing.kind, CUSTOM_AT_XZ);
  EXPECT_STREQ(m.landing.name, "Home");
  EXPECT_EQ(m.landing.line, 0);

  ASSERT_EQ(m.waypoint_count, 4);
  const CustomWaypoint* w = m.waypoints;
  EXPECT_STREQ(w[0].name, "Dock");
  EXPECT_EQ(w[0].position.kind, CUSTOM_AT_PLACE);
  EXPECT_STREQ(w[0].position.name, "Harran");
  EXPECT_EQ(w[0].position.x, -1500);  // fractions drop toward zero
  EXPECT_EQ(w[0].position.z, 250);
  EXPECT_EQ(w[0].position.alt, 800);
  EXPECT_EQ(w[0].variant_mask, 0);
  EXPECT_EQ(w[0].line, 12);
  EXPECT_EQ(w[1].position.kind, CUSTOM_AT_XZ);
  EXPECT_EQ(w[1].position.x, -4194303);
  EXPECT_EQ(w[1].position.z, 4194303);
  // Ridge is only in variant 0 (bit 0) and Pass only in variant 1 (bit 1). Dock has no list and
  // mask 0, which stands for every variant.
  EXPECT_EQ(w[1].variant_mask, 1);
  EXPECT_EQ(w[2].position.kind, CUSTOM_NEAR_START);
  EXPECT_EQ(w[2].position.z, 9000);
  EXPECT_EQ(w[2].variant_mask, 2);
  EXPECT_EQ(w[3].position.kind, CUSTOM_NEAR_OBJECT);
  EXPECT_STREQ(w[3].position.name, "ferry");
  EXPECT_EQ(w[3].position.x, 100);
  // Waypoint lookup ignores case but needs the whole name: HOME finds Home, while Hom finds
  // nothing.
  EXPECT_EQ(custom_waypoint_find(&m, "HOME"), 3);
  EXPECT_EQ(custom_waypoint_find(&m, "Hom"), -1);

  ASSERT_EQ(m.object_count, 7);
  const CustomObject* o = m.objects;
  EXPECT_STREQ(o[0].id, "ferry");
  EXPECT_STREQ(o[0].type_name, "FERRY");
  EXPECT_EQ(o[0].position.x, 12000);
  EXPECT_EQ(o[0].position.z, -34000);
  EXPECT_EQ(o[0].heading, 2160);  // (-90 + 360) x 8
  EXPECT_EQ(o[0].friendly, 1);
  EXPECT_EQ(o[0].target, 0);
  EXPECT_STREQ(o[0].group, "boats");
  EXPECT_EQ(o[0].slot, 0);
  EXPECT_EQ(o[0].line, 18);
  EXPECT_EQ(o[0].pickup_objective, -1);
  EXPECT_EQ(o[1].position.kind, CUSTOM_NEAR_OBJECT);
  EXPECT_EQ(o[1].position.x, 300);
  EXPECT_EQ(o[1].position.z, -300);
  // The helicopter records the index of the objective whose pickup names it, objectives[2]; other
  // objects keep -1.
  EXPECT_EQ(o[1].pickup_objective, 2);
  EXPECT_EQ(o[1].slot, -1);
  // An object without an id holds an empty one.
  EXPECT_EQ(o[2].id[0], 0);
  EXPECT_EQ(o[2].position.kind, CUSTOM_AT_PLACE);
  EXPECT_EQ(o[2].target, 1);
  EXPECT_EQ(o[2].min_tier, 3);
  EXPECT_EQ(o[2].variant_mask, 3);
  EXPECT_EQ(o[3].position.kind, CUSTOM_NEAR_START);
  EXPECT_EQ(o[3].heading, 0);  // 359.96 x 8 + 0.5 rounds up to a full turn
  EXPECT_EQ(o[3].min_tier, 1);
  EXPECT_EQ(o[3].slot, 1);
  EXPECT_EQ(o[3].variant_mask, 2);
  // An altitude of 60000, the top of its range, is accepted.
  EXPECT_EQ(o[4].position.alt, 60000);
  EXPECT_EQ(o[4].line, 24);
  // Object ids match with case, unlike waypoint names. An empty id finds nothing, even though the
  // unnamed objects hold an empty one.
  EXPECT_EQ(custom_object_find(&m, "gun"), 3);
  EXPECT_EQ(custom_object_find(&m, "GUN"), -1);
  EXPECT_EQ(custom_object_find(&m, ""), -1);

  ASSERT_EQ(m.objective_count, 5);
  const CustomObjective* g = m.objectives;
  EXPECT_EQ(g[0].type, CUSTOM_DESTROY);
  EXPECT_STREQ(g[0].target, "convoy");
  EXPECT_EQ(g[0].count, 3);
  EXPECT_EQ(g[0].partial, 2);
  EXPECT_EQ(g[0].required, 1);
  EXPECT_EQ(g[1].type, CUSTOM_PHOTOGRAPH);
  EXPECT_STREQ(g[1].target, "gun");
  EXPECT_EQ(g[1].photos, 4);
  EXPECT_EQ(g[1].intact, 0);
  // Photograph defaults to not required, as destroy does in the minimal file.
  EXPECT_EQ(g[1].required, 0);
  EXPECT_EQ(g[2].type, CUSTOM_PROTECT);
  EXPECT_STREQ(g[2].target, "boats");
  EXPECT_EQ(g[2].required, 0);
  EXPECT_EQ(g[2].has_pickup, 1);
  EXPECT_STREQ(g[2].pickup_by, "heli");
  // The pickup waypoint is kept as written, "dock", though the waypoint is named Dock; the two are
  // matched without case.
  EXPECT_STREQ(g[2].pickup_at, "dock");
  EXPECT_EQ(g[2].wait, 90);
  EXPECT_STREQ(g[2].approach, "INBOUND");
  EXPECT_STREQ(g[2].leave, "");
  EXPECT_STREQ(g[2].home, "SAFE");
  // This objective begins on the thirty-first line of EVERYTHING.
  EXPECT_EQ(g[2].line, 31);
  EXPECT_EQ(g[3].required, 1);  // protect is required unless it says not
  EXPECT_EQ(g[3].has_pickup, 0);
  EXPECT_EQ(g[4].type, CUSTOM_LAND);
  // For a land objective the target field holds the waypoint's name.
  EXPECT_STREQ(g[4].target, "Home");
  EXPECT_EQ(g[4].required, 1);

  ASSERT_EQ(m.briefing_count, 2);
  EXPECT_STREQ(m.briefings[0], "Escort the ferry from {start}.\nLand at {landing}.");
  EXPECT_STREQ(m.briefings[1], "Second {{ variant {place:2}");
  ASSERT_EQ(m.debriefing_count, 2);
  EXPECT_STREQ(m.debriefings[0].partial, "Fair.");
  EXPECT_STREQ(m.debriefings[1].success, "");
  // A debriefing set without "partial" leaves that text null, while an empty string stays "".
  EXPECT_EQ(m.debriefings[1].partial, nullptr);
  EXPECT_STREQ(m.debriefings[1].failure, "No.\n\nNo.");
}

// A pickup without wait or messages gets a 60-second wait and three standard texts, and its
// protect objective stays required.
TEST(MissionFile, PickupMessagesDefault) {
  Result r = parse(patched(
      {{"\"target\": true}", "\"target\": true},\n    {\"id\": \"heli\", \"type\": \"H\", \"near\": \"start\"}"},
       {"\"objects\": [", std::string(WAYPOINTS_AB) + "\"objects\": ["},
       {"{\"type\": \"destroy\"}", "{\"type\": \"protect\", \"objects\": \"bridge\", \"pickup\": {\"by\": \"heli\", \"at\": \"Bravo\"}}"}}));
  ASSERT_TRUE(r.ok) << r.error;
  const CustomObjective& o = r.mission->objectives[0];
  EXPECT_EQ(o.wait, 60);
  EXPECT_STREQ(o.approach, "THE HELICOPTER IS APPROACHING THE PICKUP ZONE");
  EXPECT_STREQ(o.leave, "THE HELICOPTER IS LEAVING THE PICKUP ZONE");
  EXPECT_STREQ(o.home, "THE HELICOPTER IS BACK AT BASE");
  EXPECT_EQ(o.required, 1);
}

TEST(MissionFile, MessagesAreCutToTheBuffer) {
  Result r = parse(patched({{"\"year\": 1992", "\"year\": 1990"}}), 16);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "line 4: mission");
  Result none = parse(patched({{"\"year\": 1992", "\"year\": 1990"}}), 0);
  EXPECT_FALSE(none.ok);
}

// The same record is parsed three times without freeing in between. path is left alone by parsing.
// A failed parse still drops the objects and briefings to counts of 0. A shorter mission after a
// longer one leaves the second briefing pointer null. custom_mission_free nulls the text pointers
// but keeps the counts.
TEST(MissionFile, ReparsingTheSameRecordKeepsThePathAndFreesOldTexts) {
  CustomMission m;
  m.path = "/missions/x.json";
  char error[256];
  ASSERT_TRUE(custom_mission_parse(EVERYTHING, std::strlen(EVERYTHING), &m, error, sizeof error)) << error;
  // Parsing again without custom_mission_free first must not leak the texts
  // (LeakSanitizer watches), and a failed parse leaves no stale objects.
  std::string bad = patched({{"\"title\": \"Bridge at dawn\",", ""}});
  EXPECT_FALSE(custom_mission_parse(bad.data(), bad.size(), &m, error, sizeof error));
  EXPECT_EQ(m.path, "/missions/x.json");
  EXPECT_EQ(m.object_count, 0);
  EXPECT_EQ(m.briefing_count, 0);
  ASSERT_TRUE(custom_mission_parse(MINIMAL, std::strlen(MINIMAL), &m, error, sizeof error)) << error;
  EXPECT_EQ(m.waypoint_count, 0);
  EXPECT_EQ(m.briefings[1], nullptr);
  custom_mission_free(&m);
  EXPECT_EQ(m.briefings[0], nullptr);
  EXPECT_EQ(m.debriefings[0].success, nullptr);
  EXPECT_EQ(m.briefing_count, 1);  // the counts stay until the next parse
}

TEST(MissionFile, ReadsFilesUpToTheSizeCap) {
  TempDir dir;
  char error[256];
  CustomMission m;

  // The path is recorded even when the file cannot be opened. A missing file, a directory and a
  // FIFO all give the same message.
  EXPECT_FALSE(custom_mission_read(dir.file("none.json").c_str(), &m, error, sizeof error));
  EXPECT_STREQ(error, "cannot open the file");
  EXPECT_EQ(m.path, dir.file("none.json"));
  EXPECT_FALSE(custom_mission_read(dir.path().c_str(), &m, error, sizeof error));
  EXPECT_STREQ(error, "cannot open the file");
  // A FIFO is no mission file and is not waited on.
  ASSERT_EQ(mkfifo(dir.file("pipe.json").c_str(), 0666), 0);
  EXPECT_FALSE(custom_mission_read(dir.file("pipe.json").c_str(), &m, error, sizeof error));
  EXPECT_STREQ(error, "cannot open the file");

  // The largest file the reader takes is 4 MB less 4096 bytes.
  std::string text = MINIMAL;
  // Trailing spaces are whitespace to the JSON reader, so MINIMAL padded to exactly 4190208 bytes
  // is still a valid mission.
  std::string at_cap = text + std::string(4190208 - text.size(), ' ');
  write_text(dir.file("at.json"), at_cap);
  EXPECT_TRUE(custom_mission_read(dir.file("at.json").c_str(), &m, error, sizeof error)) << error;
  EXPECT_EQ(m.path, dir.file("at.json"));
  EXPECT_STREQ(m.title, "Bridge at dawn");

  // Refused by size alone, since the added space would still be valid JSON.
  write_text(dir.file("past.json"), at_cap + " ");
  EXPECT_FALSE(custom_mission_read(dir.file("past.json").c_str(), &m, error, sizeof error));
  EXPECT_STREQ(error, "the file is too big for a mission (over 4 MB)");

  // An empty file opens and reads, and fails only in the JSON reader.
  write_text(dir.file("empty.json"), "");
  EXPECT_FALSE(custom_mission_read(dir.file("empty.json").c_str(), &m, error, sizeof error));
  EXPECT_STREQ(error, "not JSON: line 1, column 1: a value is missing (the file ends here)");
}

// explore_mission_make builds a mission for a year index with no objects, waypoints or objectives,
// and any air base at both start and landing. It has one empty briefing and one debriefing of
// empty texts. Index 1 puts 1992 in the path, title and menu name.
TEST(MissionFile, ExploreMissionForAYear) {
  CustomMission m;
  ASSERT_TRUE(explore_mission_make(&m, 1));
  EXPECT_EQ(m.path, "1992");
  EXPECT_STREQ(m.title, "EXPLORE 1992");
  EXPECT_STREQ(m.menu_name, "The 1992 world");
  EXPECT_EQ(m.year_index, 1);
  EXPECT_EQ(m.variants, 0);
  EXPECT_EQ(m.start.kind, CUSTOM_RANDOM_BASE);
  EXPECT_EQ(m.landing.kind, CUSTOM_RANDOM_BASE);
  EXPECT_EQ(m.landing_at_waypoint, 0);
  EXPECT_EQ(m.populate, 1);
  EXPECT_EQ(m.object_count + m.waypoint_count + m.objective_count, 0);
  ASSERT_EQ(m.briefing_count, 1);
  EXPECT_STREQ(m.briefings[0], "");
  ASSERT_EQ(m.debriefing_count, 1);
  EXPECT_STREQ(m.debriefings[0].success, "");
  EXPECT_STREQ(m.debriefings[0].partial, "");
  EXPECT_STREQ(m.debriefings[0].failure, "");
  // Making it again over a parsed mission replaces everything.
  char error[256];
  ASSERT_TRUE(custom_mission_parse(EVERYTHING, std::strlen(EVERYTHING), &m, error, sizeof error));
  ASSERT_TRUE(explore_mission_make(&m, 0));
  EXPECT_STREQ(m.title, "EXPLORE 1991");
  EXPECT_EQ(m.object_count, 0);
  // After the parsed mission's two briefings, the second briefing pointer is null again.
  EXPECT_EQ(m.briefings[1], nullptr);
}

TEST(MissionFile, ErrorStateKeepsTheFirstMessage) {
  char buffer[64];
  CustomErrorState e{buffer, sizeof buffer, false};
  custom_error(&e, 0, "first %d", 1);
  custom_error(&e, 3, "second");
  EXPECT_STREQ(buffer, "first 1");
  CustomErrorState lined{buffer, sizeof buffer, false};
  custom_error(&lined, 7, "near \"%s\"", "a\tb");
  EXPECT_STREQ(buffer, "line 7: near \"a\\x09b\"");

  char* copy = custom_strdup("text");
  EXPECT_STREQ(copy, "text");
  // The copy is released with std::free, so the caller owns what custom_strdup returns.
  std::free(copy);
}

}  // namespace

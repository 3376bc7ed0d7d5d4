// Custom mission scoring: the text expansion, the objectives' results from
// kills and pickup events, the outcome, and the briefing and debrief texts.
#include "custom/score.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gameimage/mission.h"
#include "flight/game.h"
#include "frontend/frontend.h"

namespace {

// Owns a heap CustomMission for one test case, parses the JSON text into it, and fails the test
// with the parser's message if parsing fails. It then resets scoring against that mission, so
// binds, kills and events that follow start from an empty tally.
struct Mission {
  std::unique_ptr<CustomMission> m = std::make_unique<CustomMission>();
  explicit Mission(const std::string& text) {
    char error[256];
    EXPECT_TRUE(custom_mission_parse(text.data(), text.size(), m.get(), error, sizeof error)) << error;
    custom_score_reset(m.get());
  }
};

// Builds the string from exactly `length` bytes, so control bytes such as 0x01 and 0x05 compare
// byte for byte.
std::string bytes_of(const char* buffer, int length) { return std::string(buffer, size_t(length)); }

TEST(CustomScore, TextExpansion) {
  // A null reset clears any mission left by an earlier test before the place names are set.
  custom_score_reset(nullptr);
  custom_score_set_places("Morlund Air Base", "a landing name longer than thirty-one characters");
  frontend_set_place_name("Karn");
  struct Case {
    const char* what;
    int at;
    std::string text;
    std::string want;  // the bytes from position `at`
  };
  // Worked cases: a single line feed becomes byte 0x01, two feeds still give one 0x01, and three
  // give two. A doubled brace yields one literal brace. {place:N} for N above 0 becomes byte 0x05
  // followed by N, while slot 0 becomes the frontend place name. {landing} is cut to 31
  // characters. The last writable index is 1390, so at 1388 the two-byte code plus z just fit, but
  // at 1390 the code is dropped.
  const Case cases[] = {
      {"a line feed breaks the line", 0, "a\nb", "a\x01" "b"},
      {"two make one break", 0, "a\n\nb", "a\x01" "b"},
      {"three leave an empty line", 0, "a\n\n\nb", "a\x01\x01" "b"},
      {"a doubled brace", 0, "{{x} }", "{x} }"},
      {"a slot's place code mid-text", 0, "go {place:3} now", std::string("go \x05\x03 now")},
      {"slot 0 by its name, no zero byte", 0, "go {place:0} now", "go Karn now"},
      {"the air bases", 0, "{start} to {landing}", "Morlund Air Base to a landing name longer than thir"},
      {"from a position", 1, "ab", "ab"},
      {"a place code just fits", 1388, "{place:1}z", "\x05\x01z"},
      {"one that does not", 1390, "{place:1}z", "z"},
      {"the last byte at 1390", 1389, "xyz", "xy"},
  };
  // Each buffer is filled with 0x7f so the checks show that expansion writes only from `at` up to
  // the returned end. The byte before `at` and the byte at end must stay untouched, so no
  // terminator is written.
  for (const Case& c : cases) {
    std::vector<char> buffer(1400, '\x7f');
    // The return value is the index one past the last byte written.
    const int end = custom_text_expand(buffer.data(), c.at, c.text.c_str());
    EXPECT_EQ(bytes_of(buffer.data() + c.at, end - c.at), c.want) << c.what;
    if (c.at > 0) {
      EXPECT_EQ(buffer[size_t(c.at - 1)], '\x7f') << c.what;
    }
    EXPECT_EQ(buffer[size_t(end)], '\x7f') << c.what;
  }
  std::vector<char> buffer(1400, 0);
  // Overlong text is clamped: writing stops after index 1390, so the end is 1391.
  EXPECT_EQ(custom_text_expand(buffer.data(), 0, std::string(2000, 'w').c_str()), 1391);
  // Null text writes nothing and returns the start position.
  EXPECT_EQ(custom_text_expand(buffer.data(), 0, nullptr), 0);
  // The place name is global frontend state, so it is cleared for later tests.
  frontend_set_place_name(nullptr);
}

// The five objects are a, an unnamed member of g, c, h, and a second unnamed member of g.
// Objective 0 destroys g with count 3. Objective 1 destroys g with partial 0. Objective 2 needs
// two photos of c. Objective 3 protects c until h picks it up at W. Objective 4 protects a but is
// not required. Objective 5 is the landing.
const char* const OBJECTIVES =
    "{\"format\": 1, \"title\": \"T\", \"year\": 1991, "
    "\"waypoints\": [{\"name\": \"W\", \"x\": 1, \"z\": 1}], "
    "\"objects\": ["
    "{\"id\": \"a\", \"type\": \"X\", \"x\": 1, \"z\": 1, \"target\": true, \"group\": \"g\"}, "
    "{\"type\": \"X\", \"x\": 1, \"z\": 1, \"group\": \"g\"}, "
    "{\"id\": \"c\", \"type\": \"X\", \"x\": 1, \"z\": 1}, "
    "{\"id\": \"h\", \"type\": \"X\", \"x\": 1, \"z\": 1}, "
    "{\"type\": \"X\", \"x\": 1, \"z\": 1, \"group\": \"g\"}], "
    "\"objectives\": ["
    "{\"type\": \"destroy\", \"targets\": \"g\", \"count\": 3}, "
    "{\"type\": \"destroy\", \"targets\": \"g\", \"partial\": 0}, "
    "{\"type\": \"photograph\", \"target\": \"c\", \"photos\": 2}, "
    "{\"type\": \"protect\", \"objects\": \"c\", \"pickup\": {\"by\": \"h\", \"at\": \"W\"}}, "
    "{\"type\": \"protect\", \"objects\": \"a\", \"required\": false}, "
    "{\"type\": \"land\"}], "
    "\"briefing\": \"b\", \"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}";

TEST(CustomScore, ObjectiveResultsFromKillsAndPickups) {
  // Runtime ids: a 10, the second of group g 11, c 12, the helicopter 13;
  // the third of group g is not bound and counts for nothing.
  struct Case {
    const char* what;
    std::vector<int> kills_and_events;  // positive: a kill of that id; negative: event -n
    // Passed to both the results and the outcome. The land objective gives 2 for landing 3, 1 for
    // landing 2, and 0 for landing 0.
    int landing;
    std::vector<int> results;
    int outcome;
  };
  // Events 38 and 39 are the pickup and the return home. In the second case c is never
  // photographed, so results {2,2,0,2,0,1} give outcome 1. c survives until 38, so killing it
  // afterwards still leaves the protect objective at 2, while killing c or h before 39 fails it.
  const Case cases[] = {
      {"nothing happened", {}, 3, {0, 0, 0, 0, 2, 2}, 0},
      {"the group destroyed, home from the pickup", {10, 11, -38, -39}, 2, {2, 2, 0, 2, 0, 1}, 1},
      {"one of two: count 3 needs both; partial 0 is never partial", {11}, 0, {1, 0, 0, 0, 2, 0}, 0},
      {"destroyed after the pickup", {-38, 12, -39}, 3, {0, 0, 0, 2, 2, 2}, 1},
      {"destroyed before it", {12, -38, -39}, 3, {0, 0, 0, 0, 2, 2}, 0},
      {"the helicopter lost", {-38, 13, -39}, 3, {0, 0, 0, 0, 2, 2}, 0},
      {"a kill counts once, unknown ids and events count for nothing", {11, 11, 99, -40, -36, -1}, 3,
       {1, 0, 0, 0, 2, 2}, 0},
  };
  for (const Case& c : cases) {
    Mission m(OBJECTIVES);
    // Slots 0 to 3 take ids 10 to 13. Slot 4, the last member of g, is never bound, so count 3 is
    // met by killing 10 and 11.
    for (int i = 0; i < 4; i++) custom_score_bind(i, uint16_t(10 + i));
    for (int k : c.kills_and_events) {
      if (k > 0) custom_object_destroyed(k, -1);
      else custom_event(-k);
    }
    std::vector<int> results;
    // Every objective is evaluated with the same landing value as the outcome.
    for (int i = 0; i < m.m->objective_count; i++) results.push_back(custom_objective_result(i, c.landing));
    EXPECT_EQ(results, c.results) << c.what;
    EXPECT_EQ(custom_outcome(c.landing), c.outcome) << c.what;
  }
}

// Event 69 takes a photo of game_context.designated_target. Objective 1 names the group g, and a
// belongs to it. Objective 1 has intact false, so it is unaffected when a is destroyed.
TEST(CustomScore, PhotographsOfTheDesignatedTarget) {
  Mission m("{\"format\": 1, \"title\": \"T\", \"year\": 1991, \"objects\": ["
            "{\"id\": \"a\", \"type\": \"X\", \"x\": 1, \"z\": 1, \"group\": \"g\"}, "
            "{\"id\": \"b\", \"type\": \"X\", \"x\": 1, \"z\": 1}], \"objectives\": ["
            "{\"type\": \"photograph\", \"target\": \"a\", \"photos\": 2}, "
            "{\"type\": \"photograph\", \"target\": \"g\", \"photos\": 1, \"intact\": false}, "
            "{\"type\": \"photograph\", \"target\": \"b\", \"photos\": 1}], "
            "\"briefing\": \"b\", \"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}");
  custom_score_bind(0, 21);  // b stays unbound
  game_context.designated_target = 21;
  custom_event(69);
  EXPECT_EQ(custom_objective_result(0, 0), 1);  // one of two photos
  EXPECT_EQ(custom_objective_result(1, 0), 2);  // the same photo counts here too
  // designated_target is global game state, so it is cleared for later tests.
  game_context.designated_target = 0;
  custom_event(69);  // nothing designated
  EXPECT_EQ(custom_objective_result(0, 0), 1);
  EXPECT_EQ(custom_objective_result(2, 0), 0);
  game_context.designated_target = 21;
  custom_event(69);
  EXPECT_EQ(custom_objective_result(0, 0), 2);
  custom_object_destroyed(21, -1);  // intact targets must stay intact
  EXPECT_EQ(custom_objective_result(0, 0), 0);
  EXPECT_EQ(custom_objective_result(1, 0), 2);
  game_context.designated_target = 0;
}

// With ZR_MISSION_TRACE set, each kill and event prints a line stamped with game_context.seconds.
// custom_debrief then prints every objective's result followed by the outcome line. The variable
// must be set before the calls and stderr captured around them.
TEST(CustomScore, TraceLines) {
  Mission m(OBJECTIVES);
  custom_score_bind(0, 10);
  custom_score_bind(2, 12);
  custom_score_bind(3, 13);
  game_context.seconds = 42;
  game_context.designated_target = 12;
  setenv("ZR_MISSION_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  custom_object_destroyed(10, -1);
  custom_event(69);
  custom_event(38);
  custom_event(39);
  int16_t score = 0;
  char text[1400];
  custom_debrief(text, 1, 0, &score);
  const std::string err = testing::internal::GetCapturedStderr();
  // The environment variable and game globals are restored so later tests start clean.
  unsetenv("ZR_MISSION_TRACE");
  game_context.seconds = 0;
  game_context.designated_target = 0;
  EXPECT_EQ(err,
            "custom: 42s destroyed objects[0] a (object 10)\n"
            "custom: 42s photo 1 of objectives[2]\n"
            "custom: 42s objectives[3] picked up\n"
            "custom: 42s objectives[3] home\n"
            "custom: objectives[0] result 2\n"  // a is the only one of group g that is bound
            "custom: objectives[1] result 2\n"
            "custom: objectives[2] result 1\n"
            "custom: objectives[3] result 2\n"
            "custom: objectives[4] result 0\n"
            "custom: objectives[5] result 0\n"
            "custom: debrief landing 1 outcome partial raw 500\n");
}

// Builds a mission with two variants, each with its own briefing and debriefing. Only the second
// debriefing has a partial text. The landing objective's required flag comes from the argument.
std::string two_objectives(bool land_required) {
  return std::string("{\"format\": 1, \"title\": \"T\", \"year\": 1991, \"variants\": 2, "
                     "\"objects\": [{\"id\": \"a\", \"type\": \"X\", \"x\": 1, \"z\": 1}], "
                     "\"objectives\": [{\"type\": \"destroy\", \"targets\": \"a\"}, {\"type\": \"land\", "
                     "\"required\": ") +
         (land_required ? "true" : "false") +
         "}], \"briefing\": [\"first {start}\", \"second\"], "
         "\"debriefing\": [{\"success\": \"won\", \"failure\": \"lost\"}, "
         "{\"success\": \"won 2\", \"partial\": \"half 2\", \"failure\": \"lost 2\"}]}";
}

TEST(CustomScore, OutcomeDebriefAndScore) {
  struct Case {
    bool land_required;
    bool kill;
    int landing;
    int variant;
    int16_t score;
    std::string text;
  };
  // Scores are 1000 for success, 500 for partial and 0 for failure. A partial outcome without a
  // partial text falls back to the failure text. Variant 5 lies past both sets, so the first set
  // is used.
  const Case cases[] = {
      {true, true, 3, 0, 1000, "won"},
      {true, true, 0, 0, 0, "lost"},       // done, but a required objective failed
      {false, true, 0, 0, 500, "lost"},    // partial, and the set has no partial text
      {false, true, 0, 1, 500, "half 2"},
      {false, false, 2, 1, 500, "half 2"},  // the landing alone is partial
      {false, false, 0, 1, 0, "lost 2"},    // nothing done
      {false, false, 3, 5, 500, "lost"},    // a variant past the sets takes the first
  };
  for (const Case& c : cases) {
    Mission m(two_objectives(c.land_required));
    custom_score_bind(0, 7);
    if (c.kill) custom_object_destroyed(7, -1);
    mission_state.variant = c.variant;
    char text[1400];
    std::memset(text, 'x', sizeof text);
    int16_t score = -1;
    ASSERT_TRUE(custom_debrief(text, c.landing, 0, &score));
    EXPECT_EQ(score, c.score) << c.text;
    // The debrief is byte 0x07, the chosen text, then a fixed six-byte tail.
    const std::string want = "\x07" + c.text + std::string("\x02\x06\x02\x08\x02\x09", 6);
    EXPECT_EQ(std::string(text, want.size()), want);
    // The rest of the 1400-byte buffer is zeroed, overwriting the 'x' fill.
    EXPECT_EQ(std::string(text + want.size(), sizeof text - want.size()), std::string(sizeof text - want.size(), 0));
  }
  // mission_state.variant is global, so it is reset after the loop.
  mission_state.variant = 0;

  // The briefing of the variant; one past them takes the first.
  Mission m(two_objectives(false));
  char text[1400];
  custom_score_set_places("Home", "Away");
  ASSERT_TRUE(custom_briefing_text(text, 1, 0, nullptr));
  EXPECT_STREQ(text, "second");
  ASSERT_TRUE(custom_briefing_text(text, 2, 0, nullptr));
  // {start} expands to the start name set just above.
  EXPECT_STREQ(text, "first Home");
  // A mission without objectives (explore mode) is a success.
  CustomMission explore;
  ASSERT_TRUE(explore_mission_make(&explore, 1));
  custom_score_reset(&explore);
  // With no objectives, the outcome is 2 even for landing 0.
  EXPECT_EQ(custom_outcome(0), 2);
  EXPECT_EQ(custom_logic_ops()->counts_for_career, 0);
}

}  // namespace

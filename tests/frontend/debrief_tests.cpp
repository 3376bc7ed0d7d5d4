// The debrief test screen: the --hooks list replayed on a mission's logic,
// the ends of a flight it makes up, and a mission that scores nothing.
#include "frontend/debrief.h"

#include "flight/game.h"
#include "frontend/career.h"
#include "sim/fm.h"
#include "synthgame/blobs.h"
#include "synthgame/exe_builder.h"
#include "synthgame/stream_builder.h"
#include "tests/frontend/frontend_fixture.h"
#include "tests/support/mission_scope.h"

namespace {

// Native logic that writes down what it is told.
std::string g_calls;
// Records each destruction as "d<id>/<slot> ".
void log_destroyed(int id, int slot) { g_calls += "d" + std::to_string(id) + "/" + std::to_string(slot) + " "; }
// Records each event as "e<n> ".
void log_event(int n) { g_calls += "e" + std::to_string(n) + " "; }
// Only the destruction and event slots are filled; there is no debrief.
constexpr MissionLogicOps LOGGING = {nullptr, log_destroyed, log_event, nullptr, 1};

// A hook list is comma-separated items, each a letter, a number and an optional *count. The number
// is decimal, 0x hex or leading-0 octal (0105 is 69), may carry a sign, and is 0 when empty. An
// unknown letter fails before its number is read. A syntax error fails before its own item runs,
// but items before it have already run. Numbers must fit 32 bits signed, 65536 is refused as a
// count, and a count of 0 or less runs nothing.
TEST(DebriefHooks, ItemsNumbersCountsAndErrors) {
  struct Case {
    const char* hooks;
    bool ok;
    const char* calls;
    const char* message;  // standard error
  };
  const Case cases[] = {
      {"e69*8", true, "e69 e69 e69 e69 e69 e69 e69 e69 ", ""},
      {"e69*0", true, "", ""},
      {"e69*-2,e1", true, "e1 ", ""},
      {"", true, "", ""},
      {"e1,e2,", true, "e1 e2 ", ""},
      {"e0x45,e0105,e+69,e-1,e", true, "e69 e69 e69 e-1 e0 ", ""},
      {"e0x", false, "", "bad hooks near 'x'\n"},
      {"e08", false, "", "bad hooks near '8'\n"},
      {"k0;k1", false, "", "bad hooks near ';k1'\n"},  // an item runs once it has been read whole
      // The second comma is an item's letter.
      {"k0,,k1", false, "d3/0 ", "hooks: unknown hook ',' (e, i, k, l or t)\n"},
      // A letter that names nothing fails first.
      {"q1;", false, "", "hooks: unknown hook 'q' (e, i, k, l or t)\n"},
      {"q1", false, "", "hooks: unknown hook 'q' (e, i, k, l or t)\n"},
      {"E1", false, "", "hooks: unknown hook 'E' (e, i, k, l or t)\n"},
      {"e1,zz", false, "e1 ", "hooks: unknown hook 'z' (e, i, k, l or t)\n"},
      {"\x01", false, "", "hooks: unknown hook '\\x01' (e, i, k, l or t)\n"},
      {"k4,k5,k-1", true, "d0/4 d0/5 d0/5 ", ""},
      {"i2,i3*2", true, "d2/-1 d3/0 d3/0 ", ""},
      {"i0", false, "", "hooks: no such object 0\n"},
      {"i4", false, "", "hooks: no such object 4\n"},
      {"t0,t1", true, "d2/-1 d3/0 ", ""},
      {"t2", false, "", "hooks: no such target object\n"},
      {"l2", false, "", "hooks: no such target object\n"},
      {"e2147483647,e-2147483648", true, "e2147483647 e-2147483648 ", ""},
      {"e2147483648", false, "", "bad hooks near '2147483648'\n"},
      {"e0x100000000", false, "", "bad hooks near '0x100000000'\n"},
      {"e-2147483649,e1", false, "", "bad hooks near '-2147483649,e1'\n"},
      {"e1*4294967297", false, "", "bad hooks near '4294967297'\n"},
      {"e1*65536", false, "", "bad hooks near '65536'\n"},
  };
  for (const Case& c : cases) {
    MissionScope mission;
    // Objects 1 to 3 are the player and two objectives, and slot 0 holds object 3. So k0 reports
    // d3/0, i3 reports slot 0, and i2, which is in no slot, reports -1.
    mission.add(MISSION_PLAYER_DESC, 0, 0, 0, 0);
    mission.add(0x1234, 0, 0, 0, 0);
    mission.add(0x1234, 0, 0, 0, 0);
    mission.object(2).objective = 1;
    mission.object(3).objective = 1;
    mission_state.slot_ids[0] = 3;
    mission_state.logic = &LOGGING;
    g_calls.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(debrief_run_hooks(c.hooks), c.ok) << c.hooks;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.hooks;
    EXPECT_EQ(g_calls, c.calls) << c.hooks;
  }
}

// l n designates the nth objective in object order, whatever order the flags were set in. Objects
// 2 and 4 are objectives, so l1 picks 4.
TEST(DebriefHooks, TheDesignatedTargetAndAMissionWithoutLogic) {
  MissionScope mission;
  mission.add(MISSION_PLAYER_DESC, 0, 0, 0, 0);
  for (int k = 0; k < 3; k++) mission.add(0x1234, 0, 0, 0, 0);
  mission.object(4).objective = 1;
  mission.object(2).objective = 1;
  game_context.designated_target = 0;
  EXPECT_TRUE(debrief_run_hooks("l1"));
  EXPECT_EQ(game_context.designated_target, 4) << "the second objective object";
  EXPECT_TRUE(debrief_run_hooks("l0"));
  EXPECT_EQ(game_context.designated_target, 2);
  game_context.designated_target = 0;
  // Without any logic the events and kills fail; an object's destruction
  // goes nowhere and does not.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(debrief_run_hooks("e1"));
  EXPECT_FALSE(debrief_run_hooks("k0"));
  // Without logic, i still succeeds, while e and k fail.
  EXPECT_TRUE(debrief_run_hooks("i2"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "hooks: the mission has no logic\nhooks: the mission has no logic\n");
}

// Each end builds the record from the start object or, for home, the landing point, and sets the
// career's fate and ejected flag. End names are case-sensitive, and the empty name fails. chute
// moves x by 0x1000000, so 0x7F800000 wraps to 0x80800000; chute and crash leave status 0.
TEST(DebriefHooks, TheRecordOfEachEnd) {
  struct Case {
    const char* end;
    bool ok;
    int32_t x, z;
    int32_t status;
    uint8_t fate, ejected;
  };
  // Object 1 starts at (0x7F800000, -5); the landing point is (100, 200).
  const Case cases[] = {
      {"ctrlq", true, 0x7F800000, -5, FM_STATUS_GROUND, 0, 0},
      {"eject", true, 0x7F800000, -5, FM_STATUS_GROUND, 0, 1},
      {"chute", true, int32_t(0x80800000u), -5, 0, 0, 1},  // 0x1000000 further, past 2^31
      {"home", true, 100, 200, FM_STATUS_GROUND, 0, 0},
      {"crash", true, 0x7F800000, -5, 0, 4, 0},
      {"Home", false, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MissionScope mission;
    mission.add(MISSION_PLAYER_DESC, 0, 0x7F800000, 0, -5);
    mission.set_landing(100, 200);
    // Both are set to 9 so that each end must write them.
    career.fate = 9;
    career.ejected = 9;
    FlightEndRecord r{};
    EXPECT_EQ(debrief_end_record(c.end, &r), c.ok) << c.end;
    if (!c.ok) continue;
    EXPECT_EQ(r.end_x, c.x) << c.end;
    EXPECT_EQ(r.end_z, c.z) << c.end;
    EXPECT_EQ(r.status, c.status) << c.end;
    EXPECT_EQ(r.in_battle_box, 0) << c.end;
    EXPECT_EQ(r.distance_limit, 0x7FFF) << c.end;
    EXPECT_EQ(r.airfield_cap, 0x7FFFu) << c.end;
    EXPECT_EQ(career.fate, c.fate) << c.end;
    EXPECT_EQ(career.ejected, c.ejected) << c.end;
  }
  career = CareerBlock{};
}

// The screen in-process on the synthetic campaign's escort mission (index
// 2): event 0 is the transport's arrival (raw score 1000), and the mission
// debriefs the dead.
class DebriefScreen : public FrontendTest {
 protected:
  // Clears the raw-score override and the stream provider, both globals, before the fixture's own
  // teardown.
  void TearDown() override {
    career_set_raw_score(-1);
    mission_stream_provider = nullptr;
    FrontendTest::TearDown();
  }
  // Runs debrief_test_screen under the given key presses. Passing -1 for fate and raw forces
  // neither, as most cases do.
  bool go(const char* keys, const char* end, const char* hooks, int fate = -1, int raw = -1) {
    return run(keys, [&] { return debrief_test_screen(end, hooks, fate, nullptr, raw); });
  }
  // Turns the debrief trace on for this run only and returns what the screen wrote to stderr.
  std::string trace(const char* keys, const char* end, const char* hooks, int fate = -1, int raw = -1) {
    setenv("ZR_DEBRIEF_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    go(keys, end, hooks, fate, raw);
    unsetenv("ZR_DEBRIEF_TRACE");
    return testing::internal::GetCapturedStderr();
  }
};

// At home, 1000 × 3 / 5 = 600. An airfield halves that to 300: ctrlq and eject stop at the start,
// inside the take-off roll. Elsewhere quarters it to 150. Without e0 the transport never arrives
// and the raw score is 0, so fate 2 gives 720 on a success and 200 × 3 / 5 = 120 on a failure. A
// forced raw of 2000 gives 1200.
TEST_F(DebriefScreen, TheEndsOfTheFlight) {
  struct Case {
    const char* name;
    const char* end;
    const char* hooks;
    int fate;
    const char* keys;  // the picture, the page, then Esc in the list or the roster
    uint8_t quality, fate_after, ejected;
    const char* trace;
    bool pilot_after;
  };
  // Rank 2 (tier 1) in 1992: a raw score of 1000 at home gives 1000 x 3 / 5.
  const Case cases[] = {
      {"home", "home", "e0", -1, "Enter,Enter,Esc", LANDING_HOME, 0, 0,
       "debrief: success 1 dead 0 picture square mission score 600\n", true},
      {"home, the transport lost", "home", nullptr, -1, "Enter,Enter,Esc", LANDING_HOME, 0, 0,
       "debrief: success 0 dead 0 picture solitud mission score 0\n", true},
      {"ctrlq: at the start, on the home runway outside the home zone", "ctrlq", "e0", -1, "Enter,Enter,Esc", LANDING_AIRFIELD, 0, 0,
       "debrief: success 1 dead 0 picture square mission score 300\n", true},
      {"eject", "eject", "e0", -1, "Enter,Enter,Esc", LANDING_AIRFIELD, 0, 1,
       "debrief: success 1 dead 0 picture square mission score 300\n", true},
      {"chute: far off and not on the ground", "chute", "e0", -1, "Enter,Enter,Esc", LANDING_ELSEWHERE, 0, 1,
       "debrief: success 1 dead 0 picture square mission score 150\n", true},
      {"crash: the funeral, the page, the pilot gone", "crash", nullptr, -1, "Enter,Enter,Esc", 0, 4, 0,
       "debrief: success 0 dead 1 picture funeral mission score 0\n", false},
      {"crew hit twice adds 200 to a success", "home", "e0", 2, "Enter,Enter,Esc", LANDING_HOME, 2, 0,
       "debrief: success 1 dead 0 picture square mission score 720\n", true},
      {"crew hit twice adds 200 to a failure", "home", nullptr, 2, "Enter,Enter,Esc", LANDING_HOME, 2, 0,
       "debrief: success 0 dead 0 picture solitud mission score 120\n", true},
      {"a forced raw score", "home", nullptr, -1, "Enter,Enter,Esc", LANDING_HOME, 0, 0,
       "debrief: success 1 dead 0 picture square mission score 1200\n", true},
  };
  for (const Case& c : cases) {
    pilot("Vera", 2, 0, 0, 1);
    career.mission_score = 0;
    frontend_reset();
    frontend_set_start_mission(2, 0);
    // Only that case forces the raw score, and it is picked out by its name.
    const bool forced = std::strcmp(c.name, "a forced raw score") == 0;
    std::string err = trace(c.keys, c.end, c.hooks, c.fate, forced ? 2000 : -1);
    EXPECT_EQ(err, c.trace) << c.name;
    EXPECT_EQ(career.landing_quality, c.quality) << c.name;
    EXPECT_EQ(career.fate, c.fate_after) << c.name;
    EXPECT_EQ(career.ejected, c.ejected) << c.name;
    EXPECT_EQ(career.pilot.active != 0, c.pilot_after) << c.name;
  }
}

// "land" is not an end and "e0;" is a bad hook list. Both fail before anything is scored, so the
// pilot stays active.
TEST_F(DebriefScreen, BadEndsAndHooksFail) {
  pilot("Vera", 2);
  frontend_set_start_mission(2, 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(go("", "land", nullptr));
  EXPECT_FALSE(go("", "home", "e0;"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad --end land\nbad hooks near ';'\n");
  EXPECT_TRUE(career.pilot.active);
}

// A mission whose stream carries the no-score flag (command 138), with the
// escort's code.
bool no_score_stream(const char* name, Bytes* out) {
  // Serves only noscore.s and returns false for any other name.
  if (std::strcmp(name, "noscore.s") != 0) return false;
  SynthBytes m;
  synth_stream_start(m, {}, {});
  synth_cmd_title(m, "Ferry flight");
  synth_cmd_flag(m, 138);
  synth_element(m, SYNTH_CMD_START);
  synth_pos_absolute(m, {20000, 0, 9000});
  synth_element(m, SYNTH_CMD_LANDING);
  synth_pos_ground(m, 12000, 8000);
  // Ends with the escort's mission code, so event 0 still means the transport's arrival.
  synth_stream_finish(m, {SynthBytes(mission_escort_bin, mission_escort_bin + mission_escort_bin_size)});
  out->assign(m.begin(), m.end());
  return true;
}

TEST_F(DebriefScreen, AMissionWithTheNoScoreFlag) {
  pilot("Vera", 2, 5000);
  // A crew hit, so that the superior medal shows the debrief still scored.
  career.crew_hits = 1;
  // TearDown clears the provider again.
  mission_stream_provider = no_score_stream;
  ScenarioEntry entry{};
  std::strcpy(entry.title, "Ferry flight");
  std::strcpy(entry.file, "noscore.s");
  frontend_choose_scenario(entry, 0);
  // Crashed far from any airfield: an airfield landing all the same, the
  // fate cleared, no picture before the page. The debrief still scores (only
  // the career's re-arm flag stops that): 1000 / 2 x 3 / 5 x 80 / 100.
  std::string err = trace("Enter,Esc", "crash", "e0");
  EXPECT_EQ(err, "debrief: success 1 dead 0 picture - mission score 240\n");
  EXPECT_EQ(career.landing_quality, LANDING_AIRFIELD);
  EXPECT_EQ(career.fate, 0);
  EXPECT_EQ(career.mission_medals, MEDAL_SUPERIOR);
  EXPECT_TRUE(career.pilot.active);
}

}  // namespace

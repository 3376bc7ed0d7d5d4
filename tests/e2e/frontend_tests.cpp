// The front end's roads through the real program on the synthetic game
// folder: a golden shot of every screen run on its own, the front end from
// enrolment to the briefing and on through a flight and its debrief, and
// the windowed run without --screen.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frontend/roster.h"
#include "tests/support/test_support.h"

namespace {

struct Zembrel {
  TempDir config, out;
  RunResult go(std::vector<std::string> args, std::map<std::string, std::string> env = {},
               const std::string& interrupt_when = "") {
    env.emplace("LANTHORP_DATA", config.path());
    args.insert(args.begin(), {"--data", synth_game_dir()});
    return run_program(ZEMBREL_BIN, args, env, "", interrupt_when);
  }
};

TEST(FrontendRoad, AGoldenShotOfEveryScreen) {
  struct Case {
    const char* screen;
    const char* keys;  // before the script runs out and the shot is written
  };
  const Case cases[] = {
      {"roster", ""}, {"pravda", "PgDn"}, {"missions", "Down"}, {"briefing", ""}, {"map", ""}, {"weapons", "Left,+"},
  };
  for (const Case& c : cases) {
    Zembrel r;
    write_bytes(r.config.file("zr44.cfg"), roster_one_pilot());
    RunResult res = r.go({"--headless", "--screen", c.screen, "--keys", c.keys, "--shot", r.out.file("s.ppm")});
    EXPECT_EQ(res.status, 0) << c.screen << ": " << res.err;
    EXPECT_EQ(res.err, "") << c.screen;
    expect_golden(std::string("frontend_") + c.screen + ".ppm", read_bytes(r.out.file("s.ppm")));
    EXPECT_EQ(read_bytes(r.config.file("zr44.cfg")), roster_one_pilot()) << c.screen << ": nothing saved";
  }
}

TEST(FrontendRoad, EnrolmentToTheBriefing) {
  Zembrel r;
  RunResult res = r.go({"--headless", "--screen", "frontend", "--keys",
                        "Enter,\"Lev\",Enter,+,+,Enter,Enter,Down,Enter", "--shot", r.out.file("s.ppm")});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.err, "");
  expect_golden("frontend_road.ppm", read_bytes(r.out.file("s.ppm")));
  EXPECT_FALSE(file_exists(r.config.file("zr44.cfg"))) << "no save point passed";

  // The career road on: newspaper, list, briefing, map and loadout (its
  // save), the one-frame flight of a run without a flight script, the debrief
  // (the verdict's picture, then its one page: the damage text is a random
  // pick) and back to the mission list, whose shot ends the run.
  res = r.go({"--headless", "--screen", "frontend", "--keys", "Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter",
              "--shot", r.out.file("s.ppm")});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_NE(res.err.find("frontend: mission 'Bridge reconnaissance' (recon.s, variant 2): flying\n"),
            std::string::npos)
      << res.err;
  EXPECT_NE(res.err.find("game: mission over at frame 1, "), std::string::npos) << res.err;
  expect_golden("frontend_career_road.ppm", read_bytes(r.out.file("s.ppm")));
  std::vector<uint8_t> cfg = read_bytes(r.config.file("zr44.cfg"));
  ASSERT_EQ(cfg.size(), ROSTER_FILE_SIZE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cfg[12])), "Comrade");
  EXPECT_EQ(cfg[11 + 44], 1) << "the loadout chosen";
  expect_golden("frontend_career_road.cfg", cfg);

  // Leaving at the roster without the title saves what was there.
  res = r.go({"--headless", "--screen", "frontend", "--cfg", r.out.file("other.cfg"), "--keys", "Esc"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(read_bytes(r.out.file("other.cfg")).size(), ROSTER_FILE_SIZE);
}

TEST(FrontendRoad, RosterFirstOpensTheRosterWithAnActivePilot) {
  // The pilot and the newspaper read: the flow goes to the mission list,
  // with the mod to the roster (the roster screen's golden).
  Zembrel r;
  write_bytes(r.config.file("zr44.cfg"), roster_one_pilot());
  RunResult res = r.go({"--headless", "--screen", "frontend", "--mod", "roster_first", "--shot", r.out.file("s.ppm")});
  EXPECT_EQ(res.status, 0) << res.err;
  expect_golden("frontend_roster.ppm", read_bytes(r.out.file("s.ppm")));
  res = r.go({"--headless", "--screen", "frontend", "--shot", r.out.file("s.ppm")});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_NE(read_bytes(r.out.file("s.ppm")), read_bytes(ZR_SOURCE_DIR "/tests/e2e/golden/frontend_roster.ppm"));
}

TEST(FrontendRoad, AWindowedRunWithoutAScreenIsTheFrontEnd) {
  Zembrel r;
  // The title sequence plays in its window until Ctrl+C, which comes once the
  // window shows its first frame; with --no-intro the roster waits for keys
  // instead.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--no-intro"}}) {
    RunResult res = r.go(args, {{"ZR_WINDOW_TRACE", "1"}}, "window: \"Zembrel\" shows its first frame");
    EXPECT_EQ(res.status, 130) << res.err;
    EXPECT_NE(res.err.find("window: 0x0, fullscreen 0\n"), std::string::npos) << res.err;
    EXPECT_EQ(res.err.find("not built"), std::string::npos) << res.err;
    EXPECT_EQ(res.err.find("cannot load"), std::string::npos) << res.err;
  }
}

}  // namespace

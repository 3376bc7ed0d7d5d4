// The front end's roads through the real program on the synthetic game
// folder: a golden shot of every screen run on its own, the front end from
// enrolment to the briefing, and the windowed run without --screen.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frontend/roster.h"
#include "tests/support/test_support.h"

namespace {

// A roster with one pilot in slot 1: rank 4, a score, three medals, 1992,
// the newspaper read.
std::vector<uint8_t> roster_image() {
  std::vector<uint8_t> b(ROSTER_FILE_SIZE, 0);
  b[0] = 0xBB;
  const uint8_t options[10] = {4, 2, 0xFF, 2, 2, 1, 1, 1, 1, 0};
  std::memcpy(&b[1], options, 10);
  uint8_t* p = &b[11 + 56];
  p[0] = 1;
  std::memcpy(p + 1, "Anna Petrova", 12);
  p[32] = 1;
  p[33] = 0x39;  // 12345
  p[34] = 0x30;
  p[37] = 0x0B;
  p[40] = 1;
  p[41] = 4;
  return b;
}

struct Zembrel {
  TempDir config, out;
  RunResult go(std::vector<std::string> args, std::map<std::string, std::string> env = {},
               int interrupt_after_ms = -1) {
    env.emplace("LANTHORP_DATA", config.path());
    args.insert(args.begin(), {"--data", synth_game_dir()});
    return run_program(ZEMBREL_BIN, args, env, "", interrupt_after_ms);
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
    write_bytes(r.config.file("zr44.cfg"), roster_image());
    RunResult res = r.go({"--headless", "--screen", c.screen, "--keys", c.keys, "--shot", r.out.file("s.ppm")});
    EXPECT_EQ(res.status, 0) << c.screen << ": " << res.err;
    EXPECT_EQ(res.err, "") << c.screen;
    expect_golden(std::string("frontend_") + c.screen + ".ppm", read_bytes(r.out.file("s.ppm")));
    EXPECT_EQ(read_bytes(r.config.file("zr44.cfg")), roster_image()) << c.screen << ": nothing saved";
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

  // The same road on to the flight, which is not built yet: the run fails,
  // after the loadout screen's save.
  res = r.go({"--headless", "--screen", "frontend", "--keys", "Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err,
            "frontend: mission 'Bridge reconnaissance' (recon.s, variant 2): flying\n"
            "game: the flight is not built yet\n");
  std::vector<uint8_t> cfg = read_bytes(r.config.file("zr44.cfg"));
  ASSERT_EQ(cfg.size(), ROSTER_FILE_SIZE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cfg[12])), "Comrade");
  EXPECT_EQ(cfg[11 + 44], 1) << "the loadout chosen";

  // Leaving at the roster without the title saves what was there.
  res = r.go({"--headless", "--screen", "frontend", "--cfg", r.out.file("other.cfg"), "--keys", "Esc"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(read_bytes(r.out.file("other.cfg")).size(), ROSTER_FILE_SIZE);
}

TEST(FrontendRoad, AWindowedRunWithoutAScreenIsTheFrontEnd) {
  Zembrel r;
  // The title is not built yet: without --no-intro the run ends there.
  RunResult res = r.go({}, {{"ZR_WINDOW_TRACE", "1"}});
  EXPECT_EQ(res.status, 1);
  EXPECT_NE(res.err.find("frontend: the title sequence is not built yet\n"), std::string::npos) << res.err;
  // With --no-intro the roster waits for keys in its window until Ctrl+C.
  res = r.go({"--no-intro"}, {{"ZR_WINDOW_TRACE", "1"}}, 1500);
  EXPECT_EQ(res.status, 130) << res.err;
  EXPECT_NE(res.err.find("window: 0x0, fullscreen 0\n"), std::string::npos) << res.err;
  EXPECT_EQ(res.err.find("not built"), std::string::npos) << res.err;
  EXPECT_EQ(res.err.find("cannot load"), std::string::npos) << res.err;
}

}  // namespace

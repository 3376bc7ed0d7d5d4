// The career's roads through the real program on the synthetic game folder:
// the setup screen before the game, the debrief test screen's runs with
// their saved roster, shots and trace lines, and the title sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "frontend/roster.h"
#include "tests/support/test_support.h"

namespace {

struct Zembrel {
  TempDir config, out;
  RunResult go(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    env.emplace("LANTHORP_DATA", config.path());
    args.insert(args.begin(), {"--data", synth_game_dir()});
    return run_program(ZEMBREL_BIN, args, env);
  }
};

TEST(SetupRoad, TheScreenBeforeTheGame) {
  Zembrel r;
  const std::string ini = r.config.file("s.ini");
  write_text(ini, "[mods]\nwarp = on\n");
  // Its look, with a locked mod under the cursor.
  RunResult res = r.go({"--setup", "--headless", "--settings", ini, "--mod", "cinematic", "--keys", "Down,Down",
                        "--shot", r.out.file("s.ppm")});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.err, "");
  expect_golden("setup.ppm", read_bytes(r.out.file("s.ppm")));
  // Play in a headless run lists the mods as they now are, and ends.
  res = r.go({"--setup", "--headless", "--settings", ini, "--keys", "Down,Right,Home,Enter"});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_NE(res.out.find("  key_help           off"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("  warp               on "), std::string::npos) << res.out;
  EXPECT_EQ(read_text(ini), "[mods]\nwarp = on\nkey_help = off\n");
  // Esc quits: status 0, nothing written.
  res = r.go({"--setup", "--headless", "--settings", ini, "--keys", "Down,Right,Esc"});
  EXPECT_EQ(res.status, 0) << res.err;
  EXPECT_EQ(res.out, "");
  EXPECT_EQ(read_text(ini), "[mods]\nwarp = on\nkey_help = off\n");
}

// A settings file that cannot be written (a folder stands at its path): the
// screen says so and a second Play plays anyway, but the run fails as one
// whose roster save failed does, wherever it ends.
TEST(SetupRoad, ASaveThatFailsFailsTheRun) {
  struct Case {
    const char* keys;
    std::vector<std::string> args;
    bool mods_listed;
  };
  const Case cases[] = {
      {"Down,Right,Home,Enter", {"--headless"}, false},          // the script ends with the message up
      {"Down,Right,Home,Enter,Enter", {"--headless"}, true},     // Play again: the mods, as they now are
      {"Down,Right,Home,Enter,Esc", {"--headless"}, false},      // then quit
      {"Down,Right,Home,Enter,Enter", {"--shot", "SHOT"}, false},  // on to the picture viewer
  };
  for (const Case& c : cases) {
    Zembrel r;
    const std::string ini = r.config.file("s.ini");
    std::filesystem::create_directory(ini);
    std::vector<std::string> args = {"--setup", "--settings", ini, "--keys", c.keys};
    for (const std::string& a : c.args) args.push_back(a == "SHOT" ? r.out.file("s.ppm") : a);
    RunResult res = r.go(args);
    EXPECT_EQ(res.status, 1) << c.keys << ": " << res.err;
    EXPECT_EQ(res.err, "settings: cannot read " + ini + ": Is a directory\n") << c.keys;
    EXPECT_EQ(res.out.find("  key_help           off") != std::string::npos, c.mods_listed) << c.keys << res.out;
    EXPECT_TRUE(std::filesystem::is_directory(ini)) << c.keys;
  }
}

TEST(DebriefRoad, ADebriefWithoutFlying) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* keys;  // the last one is where the shot is taken
    const char* trace;
    const char* golden;  // shot and roster: NAME.ppm, NAME.cfg
  };
  // Anna Petrova, rank 4 in 1992, on the escort (mission 2): its event 0 is
  // the transport's arrival, and it debriefs the dead.
  const Case cases[] = {
      {"home with a forced score: the promotion taken, the page saved",
       {"--end", "home", "--hooks", "e0", "--raw-score", "2600"}, "Enter,y,s",
       "debrief: success 1 dead 0 picture square mission score 2080\n", "debrief_home"},
      {"crashed: the funeral, the page, the pilot gone, the roster",
       {"--end", "crash"}, "Enter,s,Enter",
       "debrief: success 0 dead 1 picture funeral mission score 0\n", "debrief_crash"},
  };
  for (const Case& c : cases) {
    Zembrel r;
    write_bytes(r.config.file("zr44.cfg"), roster_one_pilot());
    std::vector<std::string> args = {"--headless", "--screen", "debrief", "--mission", "2", "--keys", c.keys,
                                     "--shot", r.out.file("s.ppm")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult res = r.go(args, {{"ZR_DEBRIEF_TRACE", "1"}});
    EXPECT_EQ(res.status, 0) << c.name << ": " << res.err;
    EXPECT_EQ(res.err, c.trace) << c.name;
    expect_golden(std::string(c.golden) + ".ppm", read_bytes(r.out.file("s.ppm")));
    expect_golden(std::string(c.golden) + ".cfg", read_bytes(r.config.file("zr44.cfg")));
  }
}

TEST(DebriefRoad, BadOptionsFail) {
  Zembrel r;
  RunResult res = r.go({"--headless", "--screen", "debrief", "--end", "land"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "bad --end land\n");
  res = r.go({"--headless", "--screen", "debrief", "--hooks", "e69*99999999999"});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "bad hooks near '99999999999'\n");
}

TEST(TitleRoad, FramesByTheTitleClock) {
  Zembrel r;
  // The emblem over the logo flying in; the scroller with its first text
  // above the top, where it is not drawn.
  for (const auto& [at, golden] : {std::pair{"1100", "title_emblem.ppm"}, std::pair{"5604", "title_scroller.ppm"}}) {
    RunResult res = r.go({"--headless", "--screen", "title", "--title-at", at, "--shot", r.out.file("t.ppm")});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    expect_golden(golden, read_bytes(r.out.file("t.ppm")));
  }
  // Keys: two idle frames of 6 ticks, then the script runs out at 12 and the
  // run ends with that frame.
  RunResult res = r.go({"--headless", "--screen", "title", "--keys", "Idle,Idle", "--shot", r.out.file("k.ppm")});
  EXPECT_EQ(res.status, 0) << res.err;
  res = r.go({"--headless", "--screen", "title", "--title-at", "12", "--shot", r.out.file("12.ppm")});
  EXPECT_EQ(read_bytes(r.out.file("k.ppm")), read_bytes(r.out.file("12.ppm")));
  // Beyond a pass the clock never gets there.
  res = r.go({"--headless", "--screen", "title", "--title-at", "14000", "--shot", r.out.file("x.ppm")});
  EXPECT_EQ(res.status, 1);
  EXPECT_EQ(res.err, "frontend: --title-at 14000 lies beyond the title's pass of 13824 ticks\n");
}

TEST(TitleRoad, TheFrameDumpIsNamedByTheClock) {
  struct Case {
    const char* dump;  // after the folder
    std::vector<std::string> args;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {",0,30", {}, {"t000000.ppm", "t000006.ppm", "t000012.ppm", "t000018.ppm", "t000024.ppm", "t000030.ppm"}},
      {",10,35", {"--ticks", "10"}, {"t000010.ppm", "t000020.ppm", "t000030.ppm"}},
      {",0", {}, {}},  // malformed: no dump
  };
  for (const Case& c : cases) {
    Zembrel r;
    std::vector<std::string> args = {"--headless", "--screen", "title", "--title-at", "36", "--shot", r.out.file("t.ppm")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string dir = r.config.file("dump");
    std::filesystem::create_directory(dir);
    RunResult res = r.go(args, {{"ZR_TITLE_DUMP", dir + c.dump}});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(paths_list_files(dir.c_str(), ""), c.files) << c.dump;
  }
  // A dumped frame is the frame --title-at shows.
  Zembrel r;
  const std::string dir = r.config.file("dump");
  std::filesystem::create_directory(dir);
  r.go({"--headless", "--screen", "title", "--title-at", "36", "--shot", r.out.file("t.ppm")},
       {{"ZR_TITLE_DUMP", dir + ",30,30"}});
  r.go({"--headless", "--screen", "title", "--title-at", "30", "--shot", r.out.file("30.ppm")});
  EXPECT_EQ(read_bytes(dir + "/t000030.ppm"), read_bytes(r.out.file("30.ppm")));
}

TEST(TitleRoad, YAtTheExitPromptSavesTheRoster) {
  Zembrel r;
  write_bytes(r.config.file("zr44.cfg"), roster_one_pilot());
  RunResult res = r.go({"--headless", "--screen", "title", "--keys", "Idle,Esc,y"});
  EXPECT_EQ(res.status, 1) << res.err;
  EXPECT_EQ(read_bytes(r.config.file("zr44.cfg")), roster_one_pilot());
  std::remove(r.config.file("zr44.cfg").c_str());
  res = r.go({"--headless", "--screen", "title", "--keys", "Esc,n"});
  EXPECT_EQ(res.status, 0) << "the script ran out after the prompt";
  EXPECT_FALSE(file_exists(r.config.file("zr44.cfg")));
}

}  // namespace

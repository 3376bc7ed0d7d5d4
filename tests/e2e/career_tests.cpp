// The career's roads through the real program on the synthetic game folder:
// the setup screen before the game, the debrief test screen's runs with
// their saved roster, shots and trace lines, and the title sequence.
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

}  // namespace

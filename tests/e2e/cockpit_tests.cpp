// The cockpit and HUD through the program's road: a scripted flight of the
// first mission shot on the ground, climbing, turning, with the menu bar
// open and in the full-screen HUD view, replayed twice into the same frames,
// each compared with its golden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const char* const SHOTS[] = {"ground", "climbing", "turning", "menu", "hud"};

// Full throttle, off the runway, a climbing left turn; the menu bar opened
// on its sound menu (the shot is taken while it waits for a key), closed,
// then Backspace for the full-screen HUD.
const char* const FLIGHT =
    "1 key 5\n"
    "8 shot SHOTS/ground.ppm\n"
    "330 stick 0 60\n"
    "470 shot SHOTS/climbing.ppm\n"
    "480 stick -80 0\n"
    "505 stick 0 30\n"
    "560 shot SHOTS/turning.ppm\n"
    "580 stick 0 0\n"
    "600 key Esc\n"
    "601 key Right\n"
    "602 key Down\n"
    "603 shot SHOTS/menu.ppm\n"
    "604 key Esc\n"
    "610 key BS\n"
    "640 shot SHOTS/hud.ppm\n"
    "660 end\n";

struct Flown {
  int status;
  std::string report;  // the shots' report lines and the end line
  std::vector<std::vector<uint8_t>> shots;
  std::string err;
};

Flown fly() {
  TempDir dir;
  std::string script = FLIGHT;
  for (size_t at; (at = script.find("SHOTS")) != std::string::npos;) script.replace(at, 5, dir.path());
  write_text(dir.file("flight.fly"), script);
  const RunResult r = run_scripted_flight(dir.file("flight.fly"), 0, {"--ticks", "12"});
  Flown f{r.status, "", {}, r.err};
  for (std::string line : lines_of(r.err)) {
    if (line.compare(0, 5, "game:") != 0) continue;
    for (size_t at; (at = line.find(dir.path())) != std::string::npos;) line.replace(at, dir.path().size(), "SHOTS");
    f.report += line + "\n";
  }
  for (const char* name : SHOTS) f.shots.push_back(read_bytes(dir.file(std::string(name) + ".ppm")));
  return f;
}

}  // namespace

TEST(CockpitRun, ShotsOfTheCockpitAndTheHudReplayAlike) {
  const Flown first = fly();
  ASSERT_EQ(first.status, 0) << first.err;
  const Flown second = fly();
  EXPECT_EQ(first.report, second.report);
  EXPECT_NE(first.report.find("game: frame 603 clock 28.17: SHOTS/menu.ppm"), std::string::npos) << first.report;
  EXPECT_NE(first.report.find("game: mission over at frame 661,"), std::string::npos) << first.report;
  for (size_t k = 0; k < first.shots.size(); k++) {
    ASSERT_EQ(first.shots[k].size(), 15u + 64000u * 3u) << SHOTS[k];
    EXPECT_TRUE(first.shots[k] == second.shots[k]) << SHOTS[k];
    // tests/e2e/golden/cockpit_NAME.ppm.gz; ZR_UPDATE_GOLDEN=1 rewrites them.
    expect_golden(std::string("cockpit_") + SHOTS[k] + ".ppm.gz", first.shots[k]);
  }
}

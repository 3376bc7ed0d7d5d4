// Flights through the program's normal road: a scripted flight of the first
// mission from take-off to a landing at home, replayed twice into the same
// frames, trace and end line (a golden), and the runs that must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Off the runway, a tour of the views, put back over the runway's start at
// 63 ft with the engine idle, down on the runway and standing at home.
const char* const FLIGHT =
    "# take-off and landing at home\n"
    "1 key 5\n"
    "300 key F5\n"
    "400 stick 0 60\n"
    "500 key sF6\n"
    "700 key F4\n"
    "780 stick 0 0\n"
    "800 place 0 0 720\n"
    "800 key 1\n"
    "800 stick 0 -20\n"
    "900 key F9\n"
    "1000 key F2\n"
    "1000 shot SHOTS/rear.ppm\n"
    "1100 key F1\n";

struct Flown {
  int status;
  std::string record;  // the frames' hashes, the trace and the report lines
  std::string err;
};

// Flies FLIGHT with a frame every 50 and keeps what the golden compares: the
// shot and trace lines (the shot folder written as SHOTS) and each frame's hash.
Flown fly_recorded() {
  TempDir dir;
  std::string script = FLIGHT;
  for (size_t at; (at = script.find("SHOTS")) != std::string::npos;) script.replace(at, 5, dir.path());
  write_text(dir.file("flight.fly"), script);
  const RunResult r = run_scripted_flight(dir.file("flight.fly"), 0, {"--shot-dir", dir.path(), "--shot-every", "50"},
                                          {{"ZR_GAME_TRACE", "1"}});
  Flown f{r.status, "", r.err};
  std::istringstream in(r.err);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 6, "trace:") != 0 && line.compare(0, 5, "game:") != 0 && line.compare(0, 9, "frontend:") != 0)
      continue;
    if (line.find("not built") != std::string::npos) continue;
    for (size_t at; (at = line.find(dir.path())) != std::string::npos;) line.replace(at, dir.path().size(), "SHOTS");
    f.record += line + "\n";
  }
  std::vector<std::string> shots;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".ppm") shots.push_back(e.path().filename().string());
  std::sort(shots.begin(), shots.end());
  for (const std::string& name : shots) {
    const std::vector<uint8_t> bytes = read_bytes(dir.file(name));
    char line[80];
    std::snprintf(line, sizeof line, "%s fnv1a64 %016llx\n", name.c_str(),
                  static_cast<unsigned long long>(fnv1a64(bytes.data(), bytes.size())));
    f.record += line;
  }
  return f;
}

}  // namespace

TEST(FlightRun, TakeOffToLandingReplaysIntoTheSameFrames) {
  const Flown first = fly_recorded();
  EXPECT_EQ(first.status, 0) << first.err;
  const Flown second = fly_recorded();
  EXPECT_EQ(first.record, second.record);
  EXPECT_NE(first.record.find("frontend: mission 'Bridge reconnaissance' (recon.s, variant 1): flying\n"),
            std::string::npos);
  EXPECT_NE(first.record.find("game: mission over at frame 2090, clock 49s: status 1,"), std::string::npos)
      << first.record;
  // Compared with tests/e2e/golden/flight_recon.txt; ZR_UPDATE_GOLDEN=1
  // rewrites it (look at the frames as PNG before committing a change).
  const std::string path = std::string(ZR_SOURCE_DIR) + "/tests/e2e/golden/flight_recon.txt";
  if (std::getenv("ZR_UPDATE_GOLDEN")) {
    write_text(path, first.record);
  } else {
    EXPECT_EQ(first.record, read_text(path));
  }
}

TEST(FlightRun, RunsThatCannotFlyEndWithStatus1) {
  TempDir dir;
  write_text(dir.file("ok.fly"), "5 end\n");
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {"no script", dir.file("none.fly"), {}, "cannot read "},
      {"a shot that cannot be written", dir.file("ok.fly"), {"--shot-dir", dir.file("no/such"), "--shot-every", "5"},
       "cannot write "},
  };
  for (const Case& c : cases) {
    const RunResult r = run_scripted_flight(c.script, 0, c.args);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
  }
  // The flight ends by its script: status 0, after frame 5.
  const RunResult r = run_scripted_flight(dir.file("ok.fly"), 0, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("game: mission over at frame 6,"), std::string::npos) << r.err;
}

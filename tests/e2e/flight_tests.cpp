// Flights through the program's normal road: a scripted flight of the first
// mission from take-off to a landing at home and one of the tank column's
// with the fly-by camera, the key help and a warp, each replayed twice into
// the same frames, trace and end line (a golden), and the runs that must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "synthgame/archive_writer.h"
#include "synthgame/missions.h"
#include "tests/support/test_support.h"

namespace {

// Off the runway, a tour of the views, put back over the runway's start at
// 34 ft with the engine idle, down on the runway and standing at home.
const char* const FLIGHT =
    "# take-off and landing at home\n"
    "1 key 5\n"
    "300 key F5\n"
    "400 stick 0 60\n"
    "500 key sF6\n"
    "700 key F4\n"
    "780 stick 0 0\n"
    "800 place 0 0 0\n"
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
  std::map<std::string, std::vector<uint8_t>> shots;  // by file name
};

// Flies a script (SHOTS standing for the shot folder) with a frame every
// `every` and keeps what a golden compares: the report and trace lines and
// each frame's hash.
Flown fly_recorded(const std::string& flight, int mission = 0, std::vector<std::string> args = {},
                   std::map<std::string, std::string> env = {}, int every = 50) {
  TempDir dir;
  std::string script = flight;
  for (size_t at; (at = script.find("SHOTS")) != std::string::npos;) script.replace(at, 5, dir.path());
  write_text(dir.file("flight.fly"), script);
  for (const char* a : {"--shot-dir", dir.path().c_str(), "--shot-every"}) args.push_back(a);
  args.push_back(std::to_string(every));
  env.emplace("ZR_GAME_TRACE", "1");
  const RunResult r = run_scripted_flight(dir.file("flight.fly"), mission, args, env);
  Flown f{r.status, "", r.err, {}};
  for (std::string line : lines_of(r.err)) {
    bool kept = false;
    for (const char* prefix : {"trace:", "game:", "frontend:", "cine:", "warp:"})
      kept = kept || line.compare(0, std::strlen(prefix), prefix) == 0;
    if (!kept) continue;
    for (size_t at; (at = line.find(dir.path())) != std::string::npos;) line.replace(at, dir.path().size(), "SHOTS");
    f.record += line + "\n";
  }
  for (const std::string& name : paths_list_files(dir.path().c_str(), ".ppm")) {
    const std::vector<uint8_t> bytes = read_bytes(dir.file(name));
    f.shots[name] = bytes;
    char line[80];
    std::snprintf(line, sizeof line, "%s fnv1a64 %016llx\n", name.c_str(),
                  static_cast<unsigned long long>(fnv1a64(bytes.data(), bytes.size())));
    f.record += line;
  }
  return f;
}

// The record compared with tests/e2e/golden/NAME; ZR_UPDATE_GOLDEN=1
// rewrites it (look at the frames as PNG before committing a change).
void expect_record(const std::string& name, const std::string& record) {
  const std::string path = std::string(ZR_SOURCE_DIR) + "/tests/e2e/golden/" + name;
  if (std::getenv("ZR_UPDATE_GOLDEN")) {
    write_text(path, record);
  } else {
    EXPECT_EQ(record, read_text(path));
  }
}

}  // namespace

TEST(FlightRun, TakeOffToLandingReplaysIntoTheSameFrames) {
  const Flown first = fly_recorded(FLIGHT);
  EXPECT_EQ(first.status, 0) << first.err;
  const Flown second = fly_recorded(FLIGHT);
  EXPECT_EQ(first.record, second.record);
  EXPECT_NE(first.record.find("frontend: mission 'Bridge reconnaissance' (recon.s, variant 1): flying\n"),
            std::string::npos);
  EXPECT_NE(first.record.find("game: mission over at frame 2090, clock 49s: status 1,"), std::string::npos)
      << first.record;
  expect_record("flight_recon.txt", first.record);
}

// The tank column's take-off seen by the fly-by camera from the tower and
// then the bridge, the key help over the climb, and a warp to the ford.
const char* const MODS_FLIGHT =
    "1 key 5\n"
    "5 key sF7\n"
    "6 shot SHOTS/cine.ppm\n"
    "400 stick 0 60\n"
    "900 stick 0 0\n"
    "1400 key F1\n"
    "1500 key F12\n"
    "1500 shot SHOTS/help.ppm\n"
    "1501 shot SHOTS/help2.ppm\n"
    "1502 key a\n"
    "1600 key j\n"
    "1600 shot SHOTS/warp.ppm\n"
    "1620 shot SHOTS/warped.ppm\n"
    "1650 end\n";

// The game time of a shot's report line, in hundredths (-1 when none).
int shot_clock(const std::string& record, const std::string& shot) {
  const size_t at = record.find(": SHOTS/" + shot + " (");
  if (at == std::string::npos) return -1;
  const size_t clock = record.rfind(" clock ", at);
  unsigned s = 0, h = 0;
  return std::sscanf(record.c_str() + clock, " clock %u.%u", &s, &h) == 2 ? int(s * 100 + h) : -1;
}

TEST(FlightRun, ModsFlightReplaysIntoTheSameFrames) {
  const std::vector<std::string> mods = {"--mod", "cinematic", "--mod", "warp"};
  const std::map<std::string, std::string> env = {{"ZR_CINE_TRACE", "1"}};
  const Flown first = fly_recorded(MODS_FLIGHT, 1, mods, env, 100);
  EXPECT_EQ(first.status, 0) << first.err;
  const Flown second = fly_recorded(MODS_FLIGHT, 1, mods, env, 100);
  EXPECT_EQ(first.record, second.record);
  const std::string& r = first.record;
  // Shift+F7 on the runway: the tower ahead; passing it, a cut to the bridge.
  // Every type the camera weighs has its model (the airfield's among them).
  const size_t tower = r.find("cine: tower at 115720,43420 (top 124)\n");
  const size_t cut = r.find("cine: cut, ahead -");
  const size_t bridge = r.find("cine: bridge at 116600,50200 (top 52)\n");
  EXPECT_NE(tower, std::string::npos) << r;
  EXPECT_TRUE(tower < cut && cut < bridge && bridge != std::string::npos) << r;
  EXPECT_EQ(first.err.find("no PNT"), std::string::npos) << first.err;
  // The key help in the shots written while it waits; the clock stands still.
  EXPECT_EQ(shot_clock(r, "help.ppm"), shot_clock(r, "help2.ppm"));
  for (const char* name : {"help.ppm", "help2.ppm"}) {
    const std::vector<int> px = ppm_indices(first.shots.at(name));
    ASSERT_EQ(px.size(), 64000u);
    EXPECT_EQ(px[2 * 320 + 100], 12) << name;  // the panel's outline
    EXPECT_EQ(px[100 * 320 + 150], 0) << name;  // its inside
  }
  // The warp: its line, stopped two miles short of the ford by the launch
  // warning of the SAM site there, 185 s of game time across the map, and
  // the frame flashed and streaked.
  EXPECT_NE(r.find("warp: to waypoint 1 'KARN FORD': WARP STOPPED: HIT after 185.56s of game time, 11061 ft to go\n"),
            std::string::npos)
      << r;
  EXPECT_GT(shot_clock(r, "warp.ppm"), shot_clock(r, "help2.ppm") + 18000);
  const std::vector<int> px = ppm_indices(first.shots.at("warp.ppm"));
  int effect = 0;
  for (size_t i = 0; i < 131 * 320; i++) effect += px[i] == 15 || px[i] == 9 || px[i] == 11;
  EXPECT_EQ(effect, 131 * 320);
  // Frames later the warp's message stands on the HUD's message line, in
  // the HUD's colour, over the fading streaks.
  const std::vector<int> later = ppm_indices(first.shots.at("warped.ppm"));
  int message = 0;
  for (int y = 21; y < 27; y++)
    for (int x = 116; x < 204; x++) message += later[size_t(y) * 320 + size_t(x)] == 4;
  EXPECT_GT(message, 100);
  expect_record("flight_mods.txt", r);
}

namespace {

// A copy of the synthetic game, in dir's folder `label`, in which the named
// file reads as the bytes given: an archive of its own in front of the
// others (the first entry of a name is the one read), cut `cut` bytes short.
// No name: the copy without ZR44.EXE.
std::string damaged_game(const TempDir& dir, const std::string& label, const std::string& name, const SynthBytes& bytes,
                         size_t cut = 0) {
  const std::string game = dir.file(label);
  std::filesystem::copy(synth_game_dir(), game, std::filesystem::copy_options::recursive);
  if (name.empty()) {
    std::filesystem::remove(game + "/ZR44.EXE");
    return game;
  }
  std::filesystem::rename(game + "/ZR44.0", game + "/ZR44.1");
  SynthBytes archive = synth_archive_build({{name, bytes, false}});
  archive.resize(archive.size() - cut);
  write_bytes(game + "/ZR44.0", archive);
  return game;
}

}  // namespace

TEST(FlightRun, RunsThatCannotFlyEndWithStatus1) {
  TempDir dir;
  write_text(dir.file("ok.fly"), "5 end\n");
  // The first record names a mission that is not there, with a terminal
  // escape in its name that the messages must not pass on.
  SynthBytes scenario = synth_scenario_bin();
  std::memcpy(&scenario[45], "g\x1bne.s\0", 8);
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> args;
    std::string err;
    bool flies;
  };
  // The mission cannot be flown: the loader says why, the flow goes back to
  // the list as the game does, and the key script meant for the flight
  // cannot be carried out.
  const std::string no_image = damaged_game(dir, "no-image", "", {});
  const Case cases[] = {
      {"no script", dir.file("none.fly"), {}, "cannot read ", false},
      {"a shot that cannot be written", dir.file("ok.fly"), {"--shot-dir", dir.file("no/such"), "--shot-every", "5"},
       "cannot write ", true},
      {"a damaged mission", dir.file("ok.fly"), {"--data", damaged_game(dir, "mission", "recon.s", {1, 2, 3})},
       "mission: recon.s: bad header at 0\n", false},
      // The pilot flies in 1992.
      {"a damaged world", dir.file("ok.fly"), {"--data", damaged_game(dir, "world", "1992.w", {1, 2, 3})},
       "mission: 1992.w: bad header at 0\n", false},
      {"a mission list naming no mission", dir.file("ok.fly"),
       {"--data", damaged_game(dir, "list", "scenario.bin", scenario)}, "mission: g\\x1bne.s: ", false},
      {"a mission list cut short", dir.file("ok.fly"),
       {"--data", damaged_game(dir, "short-list", "scenario.bin", scenario, 100)},
       "frontend: scenario.bin in " + dir.file("short-list/ZR44.0") + " is too short: ", false},
      {"no game image", dir.file("ok.fly"), {"--data", no_image},
       "warning: cannot load " + no_image + "/ZR44.EXE; missions will not load\n"
       "frontend: mission 'Bridge reconnaissance' (recon.s): no game image, missions do not load\n",
       false},
  };
  for (const Case& c : cases) {
    const RunResult r = run_scripted_flight(c.script, 0, c.args);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("game: mission over") != std::string::npos, c.flies) << c.name << "\n" << r.err;
    // The loader's reason is the run's only one.
    EXPECT_EQ(r.err.find("--flight: "), std::string::npos) << c.name << "\n" << r.err;
  }
  // The flight ends by its script: status 0, after frame 5.
  const RunResult r = run_scripted_flight(dir.file("ok.fly"), 0, {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("game: mission over at frame 6,"), std::string::npos) << r.err;
}

// A run given --flight whose keys run out before any flight has begun fails
// and says so: it was meant to fly. The README's road of eight Enters from
// an empty roster flies.
TEST(FlightRun, KeysThatEndBeforeTheFlightFailTheRun) {
  TempDir dir;
  write_text(dir.file("ok.fly"), "5 end\n");
  const std::string convoy = synth_game_dir() + "/custom/convoy.json";
  const std::string seven = "Enter,Enter,Enter,Enter,Enter,Enter,Enter";
  // No whole 60-byte record: the list is empty and Enter chooses nothing.
  const SynthBytes scenario = synth_scenario_bin();
  const std::string no_record =
      damaged_game(dir, "no-record", "scenario.bin", SynthBytes(scenario.begin(), scenario.begin() + 59));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool flies;
  };
  const Case cases[] = {
      {"seven Enters", {"--data", synth_game_dir(), "--screen", "frontend", "--keys", seven}, false},
      {"the README's eight", {"--data", synth_game_dir(), "--screen", "frontend", "--keys", seven + ",Enter"}, true},
      {"a custom mission left at the map",
       {"--data", synth_game_dir(), "--custom-mission", convoy, "--keys", "Enter,Enter"},
       false},
      {"a custom mission without keys", {"--data", synth_game_dir(), "--custom-mission", convoy}, false},
      {"a mission list of no record", {"--data", no_record, "--screen", "frontend", "--keys", seven + ",Enter,Enter"},
       false},
  };
  for (const Case& c : cases) {
    TempDir config;
    std::vector<std::string> args = {"--headless", "--flight", dir.file("ok.fly")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program(ZEMBREL_BIN, args, {{"LANTHORP_DATA", config.path()}});
    EXPECT_EQ(r.status, c.flies ? 0 : 1) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("--flight: the keys ended before a flight started\n") == std::string::npos, c.flies)
        << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("game: mission over at frame 6,") != std::string::npos, c.flies) << c.name << "\n" << r.err;
  }
}

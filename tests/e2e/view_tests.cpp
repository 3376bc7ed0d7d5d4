// Runs of the world viewer and flight-model harness on the synthetic game
// folder: golden shots of several cameras with their "cam" lines, the trainer's
// scripted flight replayed into a golden CSV trace, the command-line cases and
// the files that can be missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "core/config.h"
#include "synthgame/archive_writer.h"
#include "synthgame/exe_builder.h"
#include "synthgame/fm_builder.h"
#include "synthgame/game_folder.h"
#include "synthgame/missions.h"
#include "synthgame/model_builder.h"
#include "synthgame/pic_writer.h"
#include "tests/support/test_support.h"

namespace {

const char* const USAGE =
    "usage: zembrel --view [--data DIR] [--year 1991] [--mission recon.s] [--variant N] [--seed N]\n"
    "        [--tod 0..4] [--detail 0..2] [--alt 1000] [--cam cockpit|panel|chase|side|side2|front|reverse|over|free] "
    "[--zoom 7]\n"
    "        [--start X,Z,HEADING] [--pos X,Y,Z] [--hpr YAW,PITCH,ROLL] [--shot OUT.ppm] [--headless] [--cockpit] "
    "[--noplayer]\n"
    "       zembrel --fly | --fly-script FILE [--frames N] [--csv OUT.csv] [view options]\n";

// A run without a window that neither writes a shot, flies a script nor
// keeps a live flight's trace would loop unseen for ever.
const char* const NOTHING_SHOWN =
    "--headless: nothing would be shown (give --shot OUT.ppm, --fly-script FILE, or --fly with --csv OUT.csv)\n";

const char* const WORLD_1991 = "world 1991.w: 56 objects, player at 0,-1500 heading 0\n";
// The default camera's line: the cockpit of the aircraft placed without a mission.
const char* const COCKPIT_CAM = "cam 0,3,-1500 hpr 0,8,0 zoom 7: 19 objects, 120 faces\n";

RunResult zembrel(const std::vector<std::string>& args) { return run_program(ZEMBREL_BIN, args); }

// A flight trace kept small: a hash of the whole CSV, then its header and
// every 50th row and the last one, so that a difference still shows where.
std::string trace_digest(const std::string& csv) {
  const uint64_t h = fnv1a64(csv.data(), csv.size());
  char line[64];
  std::snprintf(line, sizeof line, "fnv1a64 %016llx\n", static_cast<unsigned long long>(h));
  std::string out = line;
  size_t start = 0;
  for (size_t row = 0; start < csv.size(); row++) {
    size_t end = csv.find('\n', start);
    end = end == std::string::npos ? csv.size() : end + 1;
    if (row % 50 == 0 || end == csv.size()) out.append(csv, start, end - start);
    start = end;
  }
  return out;
}

// A game folder like the synthetic one, with files left out or added.
void write_folder(const TempDir& dir, bool palette, bool fmd, const std::vector<SynthArchiveEntry>& extra = {}) {
  std::vector<SynthArchiveEntry> entries;
  if (palette) entries.push_back({"palette.2", synth_palette(), false});
  for (SynthArchiveEntry& e : synth_mission_entries()) entries.push_back(std::move(e));
  for (SynthArchiveEntry& e : synth_fm_archive_entries())
    if (fmd || e.name != "zr44.fmd") entries.push_back(std::move(e));
  entries.insert(entries.end(), extra.begin(), extra.end());
  write_bytes(dir.file("ZR44.0"), synth_archive_build(entries));
  write_bytes(dir.file("ZR44.7"), synth_archive_build(synth_model_pnt_entries()));
  write_bytes(dir.file("ZR44.EXE"), synth_exe_default());
}

// The test pilot's recorded flight of the flight-model tests, as they hold it.
std::string recorded_flight() {
  const std::string source = read_text(std::string(ZR_SOURCE_DIR) + "/tests/sim/fm_flight_tests.cpp");
  const std::string open = "RECORDED_FLIGHT = R\"(";
  const size_t from = source.find(open);
  if (from == std::string::npos) return "";
  const size_t start = from + open.size();
  return source.substr(start, source.find(")\";", start) - start);
}

TEST(ViewRun, ShotsOfTheCameras) {
  struct Case {
    const char* golden;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      // The default camera: the cockpit of the aircraft placed without a
      // mission, on the runway of the strip at the world's corner.
      {"view_cockpit.ppm", {}, std::string(WORLD_1991) + COCKPIT_CAM},
      // The synthetic cockpit picture over the panel view: the canopy's
      // transparent colour lets the 3D view through.
      {"view_cockpit_panel.ppm", {"--cockpit", "--cam", "panel"}, std::string(WORLD_1991) + COCKPIT_CAM},
      // 150 ft off the left side (the side cameras sit 5 ft below the aircraft).
      {"view_side2.ppm",
       {"--cam", "side2"},
       std::string(WORLD_1991) + "cam -150,-2,-1501 hpr 2160,0,0 zoom 8: 6 objects, 23 faces\n"},
      {"view_free.ppm",
       {"--pos", "-600,150,-2000", "--hpr", "2632,2822,0", "--zoom", "8"},
       std::string(WORLD_1991) + "cam -600,150,-2000 hpr 2632,2822,0 zoom 8: 20 objects, 168 faces\n"},
      // The modern display's shots: res 4 at 4:3 and 16:9, and the preset (a
      // headless run takes 16:9 for the window's aspect) with its view
      // distance, the ground ring and more of the world. The cam line is the
      // classic pass's.
      {"view_res4.ppm.gz", {"--res", "4"}, std::string(WORLD_1991) + COCKPIT_CAM},
      {"view_res4_wide.ppm.gz", {"--res", "4", "--aspect", "16:9"}, std::string(WORLD_1991) + COCKPIT_CAM},
      {"view_modern_free.ppm.gz",
       {"--modern", "--pos", "-600,150,-2000", "--hpr", "2632,2822,0", "--zoom", "8"},
       std::string(WORLD_1991) + "cam -600,150,-2000 hpr 2632,2822,0 zoom 8: 20 objects, 168 faces\n"},
      {"view_over_escort.ppm",
       {"--year", "1993", "--mission", "escort.s", "--cam", "over", "--alt", "2500", "--start", "115700,43100,0"},
       "world 1993.w + escort.s: 73 objects, player at 115700,43100 heading 0\n"
       "cam 115700,2500,43100 hpr 0,2160,0 zoom 7: 9 objects, 84 faces\n"},
  };
  for (const Case& c : cases) {
    TempDir out;
    std::vector<std::string> args = {"--view", "--data", synth_game_dir(), "--shot", out.file("shot.ppm")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = zembrel(args);
    EXPECT_EQ(r.status, 0) << c.golden;
    EXPECT_EQ(r.err, c.err) << c.golden;
    EXPECT_EQ(r.out, "") << c.golden;
    expect_golden(c.golden, read_bytes(out.file("shot.ppm")));
  }
}

TEST(ViewRun, TrainersScriptedFlightReplaysBitForBit) {
  const std::string script = recorded_flight();
  ASSERT_FALSE(script.empty());
  TempDir dir;
  write_text(dir.file("trainer.fly"), script);
  // Well inside the world: the game's trainer faces heading 0 (+z), and the
  // flight spans about 37,000 ft in z and 13,000 ft in x.
  RunResult r = zembrel({"--fly-script", dir.file("trainer.fly"), "--data", synth_game_dir(), "--start",
                         "60000,30000,0", "--frames", "10600", "--csv", dir.file("trace.csv")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "world 1991.w: 56 objects, player at 60000,30000 heading 0\n"
            "fly: 10600 frames, status 1, pos 73169,3,19540 hdg 1510 pitch 16 roll 0, 0 kts, fuel 2785\n");
  const std::string trace = read_text(dir.file("trace.csv"));
  const std::string digest = trace_digest(trace);
  expect_golden("trainer_flight.txt", std::vector<uint8_t>(digest.begin(), digest.end()));
  // The flight-model tests' end state (facing heading 0 as well), moved by
  // the start.
  const std::vector<std::string> lines = lines_of(trace);
  ASSERT_EQ(lines.size(), 10601u);
  EXPECT_EQ(lines[0], "frame,clock,x,y,z,heading,pitch,roll,status,speed,kts,climb,g,aoa,thrust,throttle,fuel,gear");
  EXPECT_EQ(lines.back(), "10599,67696," + std::to_string(3371330 + 60000 * 256) + ",768," +
                              std::to_string(-2677551 + 30000 * 256) + ",1510,16,0,1,0,0,0,0,0,0,0,713166,1");
  EXPECT_EQ(lines.back().substr(lines.back().size() - 9), ",713166,1");

  // Again with a shot: the frame after the flight, seen by the chase camera.
  r = zembrel({"--fly-script", dir.file("trainer.fly"), "--data", synth_game_dir(), "--start", "60000,30000,0",
               "--frames", "10600", "--cam", "chase", "--shot", dir.file("landed.ppm")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("fly: 10600 frames, status 1, pos 73169,3,19540 hdg 1510"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\ncam "), std::string::npos) << r.err;
  EXPECT_TRUE(file_exists(dir.file("landed.ppm")));
}

TEST(ViewRun, EmptyScriptFliesAThousandFramesWithoutAWindow) {
  TempDir dir;
  write_text(dir.file("empty.fly"), "# nothing\n");
  RunResult r = zembrel({"--fly-script", dir.file("empty.fly"), "--data", synth_game_dir(), "--csv",
                         dir.file("t.csv")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, std::string(WORLD_1991) +
                       "fly: 1000 frames, status 1, pos 0,3,0 hdg 0 pitch 16 roll 0, 0 kts, fuel 3000\n");
  const std::vector<std::string> lines = lines_of(read_text(dir.file("t.csv")));
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(lines[1].rfind("0,4102,", 0), 0u);       // 6 ticks a frame from the harness's 4096
  EXPECT_EQ(lines[1000].rfind("999,10096,", 0), 0u);  // about 23 s of game time
  // A script's last frame and 500 more, at the given ticks per frame.
  write_text(dir.file("one.fly"), "20 key 5\n");
  r = zembrel({"--fly-script", dir.file("one.fly"), "--data", synth_game_dir(), "--ticks", "3", "--csv",
               dir.file("t.csv")});
  EXPECT_NE(r.err.find("fly: 520 frames"), std::string::npos) << r.err;
  EXPECT_EQ(lines_of(read_text(dir.file("t.csv"))).back().rfind("519,5656,", 0), 0u);
  // A trace that cannot be created stops the run before it flies.
  r = zembrel({"--fly-script", dir.file("one.fly"), "--data", synth_game_dir(), "--csv", dir.file("no/t.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot write " + dir.file("no/t.csv") +
                       ": No such file or directory\n");
}

// Ctrl+C ends a live flight as Esc does: the trace takes the old one's
// place, whole, and nothing is left beside it. It used to end the process
// with the rows in the temporary file and the old trace standing.
TEST(ViewRun, CtrlCEndsALiveFlightAndPutsItsTraceInPlace) {
  TempDir dir;
  const std::string csv = dir.file("live.csv");
  write_text(csv, "old\n");
  const std::string header =
      "frame,clock,x,y,z,heading,pitch,roll,status,speed,kts,climb,g,aoa,thrust,throttle,fuel,gear\n";
  BackgroundProgram z(ZEMBREL_BIN, {"--fly", "--headless", "--data", synth_game_dir(), "--csv", csv});
  // Ctrl+C once rows have reached the file that is being written beside
  // the trace, whatever its name.
  const auto rows_written = [&] {
    std::vector<struct stat> statuses;
    const std::vector<std::string> names = paths_list_files(dir.path().c_str(), "", &statuses);
    for (size_t k = 0; k < names.size(); k++)
      if (dir.file(names[k]) != csv && S_ISREG(statuses[k].st_mode) && size_t(statuses[k].st_size) > header.size())
        return true;
    return false;
  };
  ASSERT_TRUE(wait_until(rows_written)) << z.err();
  z.signal(SIGINT);
  EXPECT_EQ(z.wait_exit(), 0) << z.err();
  EXPECT_EQ(z.err(), WORLD_1991);
  const std::string trace = read_text(csv);
  ASSERT_EQ(trace.rfind(header, 0), 0u) << trace.substr(0, 200);
  EXPECT_EQ(trace.back(), '\n');
  // Every row whole, in frame order.
  const std::vector<std::string> lines = lines_of(trace);
  EXPECT_GT(lines.size(), 2u);
  for (size_t k = 1; k < lines.size(); k++) {
    EXPECT_EQ(lines[k].rfind(std::to_string(k - 1) + ",", 0), 0u) << lines[k];
    EXPECT_EQ(std::count(lines[k].begin(), lines[k].end(), ','), 17) << lines[k];
  }
  EXPECT_TRUE(folder_holds_only(dir.path(), {"live.csv"}));
}

TEST(ViewRun, CommandLineCases) {
  const std::string data = synth_game_dir();
  TempDir out;
  const std::string shot = out.file("s.ppm");
  const std::string refused = out.file("refused.ppm");
  write_text(out.file("s.fly"), "5 key 5\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--view", "--bogus"}, 2, USAGE},
      {{"--view", "--data", data, "--year"}, 2, USAGE},  // a value option as the last argument
      {{"--fly", "--fly-script"}, 2, USAGE},
      {{"--view", "--data", data, "--res"}, 2, USAGE},  // a display option without its value
      {{"--view", "--data", data, "--headless"}, 2, NOTHING_SHOWN},
      {{"--fly", "--data", data, "--headless"}, 2, NOTHING_SHOWN},
      // Frames count only in a script's flight: a live one goes on.
      {{"--fly", "--data", data, "--headless", "--frames", "100"}, 2, NOTHING_SHOWN},
      {{"--view", "--data", data, "--headless", "--csv", out.file("t.csv")}, 2, NOTHING_SHOWN},
      // What ends or gives something still runs without a window.
      {{"--view", "--data", data, "--headless", "--shot", shot}, 0, std::string(WORLD_1991) + COCKPIT_CAM},
      {{"--fly", "--data", data, "--headless", "--fly-script", out.file("s.fly"), "--frames", "10"}, 0,
       std::string(WORLD_1991) + "fly: 10 frames, status 1, pos 0,3,0 hdg 0 pitch 16 roll 0, 0 kts, fuel 3000\n"},
      // A display option that says nothing the display can use leaves the classic shot.
      {{"--view", "--data", data, "--aspect", "wide", "--shot", shot}, 0,
       "--aspect wide: use W:H or window\n" + std::string(WORLD_1991) + COCKPIT_CAM},
      {{"--view", "--data", "/nonexistent/zr44"}, 1,
       "cannot open game data in '/nonexistent/zr44' (need the game's ZR44.EXE and ZR44.0 to ZR44.9)\n"},
      {{"--view", "--data", data, "--year", "1994", "--shot", shot}, 1, "cannot read 1994.w\n"},
      {{"--fly-script", "/nonexistent/x.fly", "--data", data}, 1,
       "cannot read /nonexistent/x.fly: No such file or directory\n"},
      // A mission that cannot be read is left out.
      {{"--view", "--data", data, "--mission", "absent.s", "--shot", shot}, 0,
       std::string(WORLD_1991) + COCKPIT_CAM},
      // A variant the mission does not have is refused before anything is
      // shown or flown (it would show none of the variants' objects); each
      // of its own shows its objects.
      {{"--view", "--data", data, "--mission", "tanks.s", "--variant", "5", "--shot", refused}, 1,
       "mission: tanks.s: no variant 5: the mission has 2 variants (0 to 1)\n"},
      {{"--view", "--data", data, "--mission", "tanks.s", "--variant", "2", "--shot", refused}, 1,
       "mission: tanks.s: no variant 2: the mission has 2 variants (0 to 1)\n"},
      {{"--view", "--data", data, "--mission", "recon.s", "--variant", "3", "--shot", refused}, 1,
       "mission: recon.s: no variant 3: the mission has 3 variants (0 to 2)\n"},
      {{"--view", "--data", data, "--mission", "escort.s", "--variant", "1", "--shot", refused}, 1,
       "mission: escort.s: no variant 1: the mission has no variants\n"},
      {{"--fly", "--data", data, "--mission", "tanks.s", "--variant", "2", "--fly-script", out.file("s.fly")}, 1,
       "mission: tanks.s: no variant 2: the mission has 2 variants (0 to 1)\n"},
      {{"--view", "--data", data, "--mission", "tanks.s", "--variant", "0", "--shot", shot}, 0,
       "world 1991.w + tanks.s: 70 objects, player at 116000,41200 heading 0\n"
       "cam 116000,3,41200 hpr 0,8,0 zoom 7: 12 objects, 77 faces\n"},
      {{"--view", "--data", data, "--mission", "tanks.s", "--variant", "1", "--shot", shot}, 0,
       "world 1991.w + tanks.s: 74 objects, player at 116000,41200 heading 0\n"
       "cam 116000,3,41200 hpr 0,8,0 zoom 7: 12 objects, 77 faces\n"},
      {{"--view", "--data", data, "--mission", "recon.s", "--variant", "2", "--shot", shot}, 0,
       "world 1991.w + recon.s: 71 objects, player at 46000,29200 heading 0\n"
       "cam 46000,3,29200 hpr 0,8,0 zoom 7: 9 objects, 66 faces\n"},
      {{"--view", "--data", data, "--mission", "escort.s", "--variant", "0", "--shot", shot}, 0,
       "world 1991.w + escort.s: 58 objects, player at 116000,41200 heading 0\n"
       "cam 116000,3,41200 hpr 0,8,0 zoom 7: 9 objects, 59 faces\n"},
      // A shot that cannot be written, classic or modern.
      {{"--view", "--data", data, "--shot", "/nonexistent/s.ppm"}, 1,
       std::string(WORLD_1991) + "cannot write /nonexistent/s.ppm: No such file or directory\n" + COCKPIT_CAM},
      {{"--view", "--data", data, "--modern", "--shot", "/nonexistent/s.ppm"}, 1,
       std::string(WORLD_1991) + "cannot write /nonexistent/s.ppm: No such file or directory\n" + COCKPIT_CAM},
      // A position starts the free camera there whatever the camera option;
      // its angles come from that camera. A triple that is no triple is unset.
      {{"--view", "--data", data, "--cam", "over", "--pos", "1000,500,2000", "--shot", shot}, 0,
       std::string(WORLD_1991) + "cam 1000,500,2000 hpr 0,2160,0 zoom 7: 3 objects, 35 faces\n"},
      {{"--view", "--data", data, "--hpr", "100,-40,3000", "--zoom", "9", "--shot", shot}, 0,
       std::string(WORLD_1991) + "cam 0,3,-1500 hpr 100,2840,120 zoom 9: 12 objects, 82 faces\n"},
      {{"--view", "--data", data, "--start", "1,2", "--pos", "x", "--shot", shot}, 0,
       std::string(WORLD_1991) + COCKPIT_CAM},
      {{"--view", "--data", data, "--start", "500,-1000,1440", "--cam", "reverse", "--shot", shot}, 0,
       "world 1991.w: 56 objects, player at 500,-1000 heading 1440\n"
       "cam 500,13,-1003 hpr 0,2872,0 zoom 7: 12 objects, 111 faces\n"},
  };
  for (const Case& c : cases) {
    RunResult r = zembrel(c.args);
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.err, c.err) << label;
  }
  EXPECT_FALSE(file_exists(refused));
}

TEST(ViewRun, TimeOfDayColours) {
  // High above the world, looking level: sky above the horizon, ground below;
  // at dawn and at night (at full detail) the night's veil over them, thin
  // over the sky (a pixel in four) and dense over the ground (three in four).
  struct Case {
    const char* tod;
    const char* detail;
    int sky, ground;
    bool veiled;
  };
  const Case cases[] = {{"0", "2", 115, 90, false}, {"1", "2", 225, 84, true}, {"7", "2", 0, 8, true},
                        {"7", "1", 0, 8, false},    {"-1", "2", 7, 7, false}};
  for (const Case& c : cases) {
    TempDir out;
    RunResult r = zembrel({"--view", "--data", synth_game_dir(), "--tod", c.tod, "--detail", c.detail, "--pos",
                           "-50000,20000,-50000", "--hpr", "1440,0,0", "--noplayer", "--shot", out.file("s.ppm")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int> px = ppm_indices(read_bytes(out.file("s.ppm")));
    ASSERT_EQ(px.size(), 64000u);
    const std::string where = std::string("time of day ") + c.tod + ", detail " + c.detail;
    // The veil's pixels and the horizon's in a block of 4 x 2 (the patterns'
    // size) at the top left and at the foot of the view.
    auto veiled_in_block = [&](int x0, int y0, int other) {
      int veil = 0;
      for (int y = y0; y < y0 + 2; y++)
        for (int x = x0; x < x0 + 4; x++) {
          const int p = px[size_t(y * 320 + x)];
          if (p == SYNTH_NIGHT_COLOUR) veil++;
          else EXPECT_EQ(p, other) << where << " at " << x << "," << y;
        }
      return veil;
    };
    EXPECT_EQ(veiled_in_block(0, 0, c.sky), c.veiled ? 2 : 0) << where;
    EXPECT_EQ(veiled_in_block(160, 196, c.ground), c.veiled ? 6 : 0) << where;
  }
}

TEST(ViewRun, MissingFiles) {
  {
    TempDir game;
    write_folder(game, false, true);
    RunResult r = zembrel({"--view", "--data", game.path(), "--shot", game.file("s.ppm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot read palette.2\n");
  }
  {
    // Without zr44.fmd the harness flies the cleared record and says so.
    TempDir game;
    write_folder(game, true, false);
    write_text(game.file("s.fly"), "0 key 5\n");
    RunResult r = zembrel({"--fly-script", game.file("s.fly"), "--data", game.path(), "--frames", "10"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zr44.fmd missing\n" + std::string(WORLD_1991) +
                         "fly: 10 frames, status 0, pos 0,3,-1500 hdg 0 pitch 0 roll 0, 0 kts, fuel 0 (zr44.fmd missing)\n");
  }
}

TEST(ViewRun, CockpitPictureOverThePanelView) {
  // A panel picture: the transparent colour (the pixel at 160, 40) above the
  // panel's row 131, the panel in colour 200.
  SynthImage panel;
  panel.width = 320;
  panel.height = 200;
  panel.pixels.assign(320 * 200, 7);
  for (int k = 320 * 131; k < 320 * 200; k++) panel.pixels[size_t(k)] = 200;
  TempDir game;
  write_folder(game, true, true, {{"CP_FRG2.PIC", synth_pic_build(panel, 256), true}});
  struct Case {
    const char* cam;
    bool panel;
  };
  for (const Case& c : {Case{"panel", true}, Case{"cockpit", false}}) {
    RunResult r = zembrel({"--view", "--data", game.path(), "--cockpit", "--cam", c.cam, "--shot", game.file("s.ppm")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int> px = ppm_indices(read_bytes(game.file("s.ppm")));
    ASSERT_EQ(px.size(), 64000u);
    int panel_pixels = 0, transparent_pixels = 0;
    for (size_t k = 0; k < px.size(); k++) {
      panel_pixels += px[k] == 200;
      transparent_pixels += px[k] == 7;
    }
    EXPECT_EQ(panel_pixels, c.panel ? 320 * 69 : 0) << c.cam;
    EXPECT_EQ(transparent_pixels, 0) << c.cam;
    EXPECT_NE(r.err.find("cam 0,3,-1500 hpr 0,8,0 zoom 7:"), std::string::npos) << r.err;
  }
}

}  // namespace

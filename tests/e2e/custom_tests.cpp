// Custom missions through the program: --validate-mission with and without
// the game's data and on the format document's examples, --explore by year or
// file with its markers, and a custom mission flown through the front end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "synthgame/custom_data.h"
#include "tests/support/test_support.h"

namespace {

RunResult zembrel(const std::vector<std::string>& args, const std::string& config) {
  return run_program(ZEMBREL_BIN, args, {{"LANTHORP_DATA", config}});
}

std::string convoy() { return synth_game_dir() + "/custom/convoy.json"; }

TEST(CustomRun, ValidateMission) {
  TempDir dir;
  write_text(dir.file("settings.ini"), "");
  write_text(dir.file("bad.json"),
             "{\"format\": 1, \"title\": \"T\", \"year\": 1991,\n"
             "\"objects\": [{\"type\": \"Battle tanx\", \"x\": 1, \"z\": 1, \"target\": true}],\n"
             "\"objectives\": [{\"type\": \"destroy\"}], \"briefing\": \"b\", "
             "\"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}");
  // The convoy taking off from the base it lands at.
  std::string at_home = read_text(convoy());
  at_home.replace(at_home.find("\"Morlund\""), 9, "\"Halvreth Field\"");
  write_text(dir.file("home.json"), at_home);
  // The convoy landing in open country by Vessa, far from every runway.
  std::string in_the_fields = read_text(convoy());
  in_the_fields.replace(in_the_fields.find("\"location\": \"Halvreth Field\"}"), 29,
                        "\"location\": \"Vessa\", \"dx\": 3000}");
  write_text(dir.file("fields.json"), in_the_fields);
  write_text(dir.file("tanks.json"), synth_custom_sixteen_tanks_json());
  const std::string nowhere = dir.file("no-game");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--data", synth_game_dir(), "--validate-mission", convoy()},
       0,
       convoy() + ": ok: \"Convoy to Vessa\" (1993, 10 objects, 4 waypoints, 5 objectives, variants)\n",
       ""},
      {{"--data", nowhere, "--validate-mission", convoy()},
       0,
       convoy() + ": ok: \"Convoy to Vessa\" (1993, 10 objects, 4 waypoints, 5 objectives, variants) - not checked "
                  "against the game's files\n",
       "(no game data in '" + nowhere + "': the file's form only)\n"},
      {{"--data", synth_game_dir(), "--validate-mission", dir.file("bad.json")},
       1,
       dir.file("bad.json") +
           ": line 2: objects[0].type: unknown type \"Battle tanx\" (did you mean \"Battle tank\"?)\n",
       ""},
      {{"--data", nowhere, "--validate-mission", dir.file("bad.json")},
       0,
       dir.file("bad.json") + ": ok: \"T\" (1991, 1 objects, 0 waypoints, 1 objectives) - not checked against the "
                              "game's files\n",
       "(no game data in '" + nowhere + "': the file's form only)\n"},
      {{"--data", synth_game_dir(), "--validate-mission", dir.file("home.json")},
       1,
       dir.file("home.json") +
           ": line 36: objectives[4].waypoint: not the start's: the flight ends 4 s after the aircraft stands still "
           "at its landing point, so it would end on the runway before take-off (the originals land elsewhere)\n",
       ""},
      {{"--data", synth_game_dir(), "--validate-mission", dir.file("fields.json")},
       1,
       dir.file("fields.json") +
           ": line 36: objectives[4].waypoint: no runway there: a touchdown off the runways is a crash, so the flight "
           "could not end there (land at an air base, or by its runway)\n",
       ""},
      // A refusal that names more objectives than it has room for, whole,
      // with its reason.
      {{"--data", synth_game_dir(), "--validate-mission", dir.file("tanks.json")},
       1,
       dir.file("tanks.json") +
           ": line 20: objectives[0]: it cannot be met without destroying what objectives[1] (objects[1]), "
           "objectives[2] (objects[2]), objectives[3] (objects[3]) and 12 more keep standing; a win needs every "
           "objective met, so the mission cannot be won\n",
       ""},
      {{"--data", synth_game_dir(), "--validate-mission", dir.file("none.json")},
       1,
       dir.file("none.json") + ": cannot open the file\n",
       ""},
  };
  for (const Case& c : cases) {
    const RunResult r = zembrel(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // With both streams in one place (2>&1, or a terminal), the note and the
  // result are two whole lines: the note, said as the check starts, first.
  for (const Case& c : cases) {
    if (c.err.empty()) continue;
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>&1", ZEMBREL_BIN};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program("/bin/sh", args, {{"LANTHORP_DATA", dir.path()}});
    EXPECT_EQ(r.status, c.status) << c.out;
    EXPECT_EQ(r.out, c.err + c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Every complete mission of the format's document (a fenced JSON block that
// gives "format"; the others are parts of one) passes --validate-mission on
// the synthetic game folder, where a newcomer first tries it.
TEST(CustomRun, TheDocumentsExamplesPassOnTheSyntheticGame) {
  const std::string doc = read_text(std::string(ZR_SOURCE_DIR) + "/docs/formats/custom-missions.md");
  TempDir dir;
  write_text(dir.file("settings.ini"), "");
  const std::string fence = "```json\n";
  int examples = 0;
  size_t at = doc.find(fence);
  while (at != std::string::npos) {
    const size_t begin = at + fence.size(), end = doc.find("```", begin);
    ASSERT_NE(end, std::string::npos) << "a block from byte " << at << " is not closed";
    const std::string block = doc.substr(begin, end - begin);
    at = doc.find(fence, end + 3);
    if (block.find("\"format\"") == std::string::npos) continue;
    const std::string file = dir.file("example" + std::to_string(++examples) + ".json");
    write_text(file, block);
    const RunResult r = zembrel({"--data", synth_game_dir(), "--validate-mission", file}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.compare(0, file.size() + 6, file + ": ok: "), 0) << r.out;
  }
  EXPECT_GT(examples, 0) << "no complete example found";
}

TEST(CustomRun, ExploreByYearDropsMarkers) {
  TempDir dir;
  write_text(dir.file("flight.fly"), "2 key m\n3 key M\n5 end\n");
  const RunResult r = run_program(
      ZEMBREL_BIN,
      {"--headless", "--data", synth_game_dir(), "--explore", "1992", "--flight", dir.file("flight.fly")},
      {{"LANTHORP_DATA", dir.path()}, {"ZR_MISSION_STREAM", dir.file("stream.bin")}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("frontend: mission 'The 1992 world' (*CMe): flying only\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("explore: MARK 1 at "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("explore: MARK 2 at "), std::string::npos) << r.err;
  const std::string markers = read_text(dir.file("explore-markers.json"));
  EXPECT_EQ(markers.compare(0, 32, "{\n  \"format\": 1,\n  \"markers\": [\n"), 0) << markers;
  EXPECT_NE(markers.find("    {\"name\": \"MARK 1\", \"year\": 1992, \"x\": "), std::string::npos) << markers;
  EXPECT_NE(markers.find("},\n    {\"name\": \"MARK 2\", \"year\": 1992, \"x\": "), std::string::npos) << markers;
  // The pseudo-mission's stream: its title, no score.
  const std::vector<uint8_t> stream = read_bytes(dir.file("stream.bin"));
  const std::string head(stream.begin(), stream.begin() + std::min<size_t>(stream.size(), 26));
  EXPECT_EQ(head, std::string("\x19\x63\x20\x06\x00\x00\xFF\x00\x00\x00\x00\xFF\x87" "EXPLORE 1992\x00\x8A", 26));
}

// A marker that cannot be dropped (a FIFO in the file's place or in its
// lock file's, refused at once; a lock that another program keeps, refused
// after the wait's bound; a file whose markers cannot be carried over)
// leaves the file as it is and fails the headless run, as a roster that
// cannot be saved does.
TEST(CustomRun, ExploreMarkersThatCannotBeWrittenFailTheRun) {
  const struct {
    const char* fifo;      // the name made a FIFO, or null
    const char* markers;   // what the markers file holds, unless it is the FIFO
    const char* message;   // after "explore: " and the folder
    bool held;             // the lock is this test's for the whole run
  } rows[] = {
      {"explore-markers.json", nullptr, "explore-markers.json: not a regular file, left as it is\n", false},
      {nullptr, "{\"_note\": \"mine\", \"markers\": []}",
       "explore-markers.json: the key \"_note\" cannot be kept, left as it is\n", false},
      {"explore-markers.json.lock", "{\"format\": 1, \"markers\": []}",
       "explore-markers.json.lock: not a regular file, the markers file is left as it is\n", false},
      {nullptr, "{\"format\": 1, \"markers\": [{\"name\": \"Alpha\"}]}",
       "explore-markers.json.lock: held by another program for too long, the markers file is left as it is\n", true},
  };
  for (const auto& row : rows) {
    TempDir dir;
    write_text(dir.file("flight.fly"), "2 key m\n5 end\n");
    const std::string markers = dir.file("explore-markers.json");
    if (row.fifo) {
      ASSERT_EQ(mkfifo(dir.file(row.fifo).c_str(), 0666), 0);
    }
    if (row.markers) write_text(markers, row.markers);
    PathsLock other;
    if (row.held) {
      ASSERT_TRUE(paths_lock((markers + ".lock").c_str(), &other));
    }
    const RunResult r = zembrel(
        {"--headless", "--data", synth_game_dir(), "--explore", "1992", "--flight", dir.file("flight.fly")}, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("explore: " + dir.path() + "/" + row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("explore: MARK 1 at "), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(markers.c_str(), &st), 0);
    EXPECT_EQ(S_ISFIFO(st.st_mode), !row.markers);
    if (row.markers) {
      EXPECT_EQ(read_text(markers), row.markers);
    }
  }
}

TEST(CustomRun, ExploreTakesOtherArgumentsAsFiles) {
  TempDir dir;
  for (const char* argument : {"92", "1994", "19921"}) {
    const RunResult r = zembrel({"--headless", "--data", synth_game_dir(), "--explore", argument}, dir.path());
    EXPECT_EQ(r.status, 1) << argument;
    EXPECT_NE(r.err.find(std::string(argument) + ": cannot open the file\n"), std::string::npos) << r.err;
  }
}

TEST(CustomRun, CustomMissionFliesThroughTheFrontEnd) {
  TempDir dir;
  write_text(dir.file("flight.fly"), "5 end\n");
  const RunResult r = run_program(ZEMBREL_BIN,
                                  {"--headless", "--data", synth_game_dir(), "--custom-mission", convoy(), "--keys",
                                   "Enter,Enter,Enter", "--flight", dir.file("flight.fly")},
                                  {{"LANTHORP_DATA", dir.path()}, {"ZR_MISSION_TRACE", "1"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("custom: objects[0] depot = object "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("frontend: mission 'Vessa convoy' (*CMx, variant "), std::string::npos) << r.err;
  // The career's debrief asks the mission's own logic: nothing was done; the
  // aircraft still stands on Morlund Air Base's runway, an airfield but not
  // the landing's, so the landing is half done.
  EXPECT_NE(r.err.find("custom: objectives[4] result 1\ncustom: debrief landing 2 outcome failure raw 0\n"),
            std::string::npos)
      << r.err;
  // The roster is left as it was: a custom mission is flown outside the career.
  EXPECT_FALSE(file_exists(dir.file("zr44.cfg")));
  const RunResult bad = zembrel({"--headless", "--data", synth_game_dir(), "--custom-mission", dir.file("x.json")},
                                dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, dir.file("x.json") + ": cannot open the file\n");
}

}  // namespace

namespace {

// The Custom Missions page from the mission list: the missions folder, one
// more folder, an invalid file selected with its message at the bottom.
TEST(CustomRun, CustomMissionsPageShot) {
  TempDir config, extra, out;
  write_text(config.file("settings.ini"), "");
  ASSERT_EQ(system(("mkdir -p " + config.file("missions")).c_str()), 0);
  write_text(config.file("missions/convoy.json"), read_text(convoy()));
  write_text(config.file("missions/a-broken.json"), "{\"format\": 1, \"title\": \"Broken\"");
  write_text(extra.file("Zz-river.JSON"), read_text(convoy()));
  const RunResult r = run_program(ZEMBREL_BIN,
                                  {"--headless", "--data", synth_game_dir(), "--screen", "missions", "--missions-dir",
                                   extra.path(), "--keys", "End,Enter", "--shot", out.file("s.ppm")},
                                  {{"LANTHORP_DATA", config.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("custom missions: " + config.file("missions/a-broken.json") + ": not JSON: line 1, column 32: "),
            std::string::npos)
      << r.err;
  expect_golden("custom_missions_page.ppm", read_bytes(out.file("s.ppm")));
}

}  // namespace

namespace {

TEST(CustomRun, ExportWorld) {
  TempDir dir;
  write_text(dir.file("settings.ini"), "");
  const RunResult out = zembrel({"--data", synth_game_dir(), "--export-world", "1992"}, dir.path());
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out.compare(0, 15, "{\n \"format\": 1,"), 0) << out.out.substr(0, 100);
  EXPECT_NE(out.out.find("\"missions_dir\": \"" + dir.file("missions") + "\""), std::string::npos);
  EXPECT_NE(out.out.find("\n  \"1992\": {\n"), std::string::npos);
  EXPECT_EQ(out.out.substr(out.out.size() - 6), "\n ]\n}\n");

  const RunResult script = zembrel({"--data", synth_game_dir(), "--export-world", "1992", dir.file("map.JS")},
                                   dir.path());
  EXPECT_EQ(script.status, 0);
  EXPECT_EQ(script.out, "");
  EXPECT_EQ(script.err, "export: 1992's map data in " + dir.file("map.JS") + "\n");
  EXPECT_EQ(read_text(dir.file("map.JS")), "window.ZR_EDITOR_DATA = " + out.out.substr(0, out.out.size() - 1) + ";\n");

  for (const char* year : {"1990", "92", "19921"}) {
    const RunResult bad = zembrel({"--data", synth_game_dir(), "--export-world", year}, dir.path());
    EXPECT_EQ(bad.status, 2) << year;
    EXPECT_EQ(bad.err, std::string("--export-world ") + year + ": a year, 1991, 1992 or 1993\n");
  }
}

}  // namespace

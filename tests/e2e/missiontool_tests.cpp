// Runs of the mission tool (--overlay-test, --mission-dump) on the synthetic
// game folder and on folders made to fail: exit codes, reports, briefings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "synthgame/archive_writer.h"
#include "synthgame/blobs.h"
#include "synthgame/exe_builder.h"
#include "synthgame/missions.h"
#include "synthgame/stream_builder.h"
#include "tests/support/test_support.h"

namespace {

// The usage text printed on stderr for malformed arguments; each usage case in ExitStatuses
// expects exactly this and status 2.
const char* const USAGE =
    "usage: zembrel --overlay-test [--data DIR] [-v]\n"
    "       zembrel --mission-dump FILE.S [--data DIR] [--year 1991] [--tier N] [--seed N] [--picks ...]\n";

// emplace leaves a key the caller already gave untouched, so ZR_BRIEF_DIR and ZR_RNG_TRACE are
// empty unless a test sets them, as BriefingsGoToTheBriefDirAndToTheScreen does with its own
// folder.
RunResult zembrel(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
  std::map<std::string, std::string> e = env;
  e.emplace("ZR_BRIEF_DIR", "");
  e.emplace("ZR_RNG_TRACE", "");
  return run_program(ZEMBREL_BIN, args, e);
}

// A game folder of the default image and the given archive entries.
void write_folder(const TempDir& dir, const std::vector<SynthArchiveEntry>& entries) {
  // The folder gets two files: the archive built from the given entries and the default game
  // image, which every entry list here shares.
  write_bytes(dir.file("ZR44.0"), synth_archive_build(entries));
  write_bytes(dir.file("ZR44.EXE"), synth_exe_default());
}

// The entries of the synthetic campaign with one replaced or added.
std::vector<SynthArchiveEntry> campaign_with(const SynthArchiveEntry& entry) {
  // Only the first entry with the same name is replaced, and the function returns at once; with no
  // match the entry is appended, so "recon.s" swaps in place while a new name lands last.
  std::vector<SynthArchiveEntry> entries = synth_mission_entries();
  for (SynthArchiveEntry& e : entries)
    if (e.name == entry.name) {
      e = entry;
      return entries;
    }
  entries.push_back(entry);
  return entries;
}

// The recon mission's stream with another code blob.
SynthBytes recon_with_blob(const SynthBytes& blob) {
  SynthBytes m = synth_mission_recon();
  // The stream is taken to end with the code blob and the end byte: for a blob of N bytes, N + 4
  // bytes are cut from the end.
  const size_t code = mission_recon_bin_size;
  m.resize(m.size() - 1 - code - 3);  // the blob's 0x00, length and bytes, and the end byte
  // An empty blob writes no blob record at all, which gives the "no blob" failure case.
  if (!blob.empty()) {
    synth_u8(m, 0x00);
    synth_u16(m, uint16_t(blob.size()));
    m.insert(m.end(), blob.begin(), blob.end());
  }
  // The 0xFF end byte closes the stream whether or not a blob was written.
  synth_u8(m, 0xFF);
  return m;
}

// The exact per-mission lines of --overlay-test on the synthetic campaign: blob size, variant
// count and one bracket of idle debrief scores per variant (three for recon.s, two for tanks.s),
// then the count of entry runs and the opcodes executed. Any change to the synthetic blobs or the
// opcodes they reach changes this text.
const char* const CHECK_REPORT =
    "recon.s      ok   blob 1147 bytes, 3 variant(s), idle debrief scores [-100 -50 0 0] [-100 -50 0 0] "
    "[-100 -50 0 0]\n"
    "tanks.s      ok   blob  829 bytes, 2 variant(s), idle debrief scores [-200 0 0 0] [-200 0 0 0]\n"
    "escort.s     ok   blob  752 bytes, 1 variant(s), idle debrief scores [0 0 0 0]\n"
    "airdef.s     ok   blob  692 bytes, 1 variant(s), idle debrief scores [0 0 0 0]\n"
    "9205 entry runs; opcodes executed: 01 04 05 06 07 2e 30 31 39 40 41 50 51 52 53 55 56 57 58 59 5a 5b 5d 5e 5f "
    "72 73 74 75 77 81 83 84 85 89 8b a1 a3 aa ac b0 b8 bb be c3 c4 c7 cb d1 e2 e8 eb f7 f9 fc ff\n";

// The expectation lines printed after the report: for each mission, variant and hook list, the
// score got and the score wanted, each ending "ok" when they match.
const char* const EXPECTATIONS_OK =
    "expect recon.s   variant 0 hooks -          ->     0 (want 0) ok\n"
    "expect recon.s   variant 0 hooks e69*7      ->     0 (want 0) ok\n"
    "expect recon.s   variant 0 hooks e69*8      ->  1000 (want 1000) ok\n"
    "expect recon.s   variant 1 hooks e69*9      ->  1000 (want 1000) ok\n"
    "expect recon.s   variant 2 hooks e69*8,k0   ->     0 (want 0) ok\n"
    "expect recon.s   variant 2 hooks e68*8      ->     0 (want 0) ok\n"
    "expect tanks.s   variant 0 hooks -          ->     0 (want 0) ok\n"
    "expect tanks.s   variant 0 hooks k1         ->   500 (want 500) ok\n"
    "expect tanks.s   variant 1 hooks k0,k1,k2   ->   500 (want 500) ok\n"
    "expect tanks.s   variant 1 hooks k0,k1,k4   ->  1000 (want 1000) ok\n"
    "expect escort.s  variant 0 hooks -          ->     0 (want 0) ok\n"
    "expect escort.s  variant 0 hooks e0         ->  1000 (want 1000) ok\n"
    "expect escort.s  variant 0 hooks e0,k0      ->     0 (want 0) ok\n"
    "expect escort.s  variant 0 hooks e1         ->     0 (want 0) ok\n";

// The whole stdout must be the report followed by the expectations, with nothing on stderr.
TEST(MissionTool, OverlayTestPassesOnTheSyntheticMissions) {
  RunResult r = zembrel({"--overlay-test", "--data", synth_game_dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(CHECK_REPORT) + EXPECTATIONS_OK);
  EXPECT_EQ(r.err, "");
}

// Here ZR_BRIEF_DIR names a real folder, and -v also prints each briefing on stdout before its
// mission's report line.
TEST(MissionTool, BriefingsGoToTheBriefDirAndToTheScreen) {
  TempDir briefs;
  RunResult r = zembrel({"-v", "--data", synth_game_dir(), "--overlay-test"}, {{"ZR_BRIEF_DIR", briefs.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string escort =
      "ESCORT, 1991\x01\x11 \x14\x01Our transport circles over \x05\x02 for two minutes, then flies by \x05\x01"
      " to the air base south of it and lands. A SAM site east of \x05\x01 covers its way: destroy it before the "
      "transport passes.\x01The mission is won once the transport has landed. Your flight ends when you stop at "
      "home: land after it.\x01\x0b";
  // The file keeps the raw briefing bytes; on stdout the same text is rendered, \x01 as a blank
  // line, \x05\x02 as <PLACE 2> and other control bytes as {11}, {14} or {0b}.
  EXPECT_EQ(read_text(briefs.file("escort.s.0")), escort);
  // Files are named mission plus variant index: recon.s has three variants and tanks.s two, so
  // tanks.s.2 must not exist.
  for (const char* name : {"recon.s.0", "recon.s.1", "recon.s.2", "tanks.s.0", "tanks.s.1"})
    EXPECT_TRUE(file_exists(briefs.file(name))) << name;
  EXPECT_FALSE(file_exists(briefs.file("tanks.s.2")));
  EXPECT_NE(r.out.find("== escort.s briefing variant 0\n"
                       "ESCORT, 1991\n\n{11} {14}\n\nOur transport circles over <PLACE 2> for two minutes, then flies "
                       "by <PLACE 1> to the air base south of it and lands. A SAM site east of <PLACE 1> covers its "
                       "way: destroy it before the transport passes.\n\n"
                       "The mission is won once the transport has landed. Your flight ends when you stop at home: "
                       "land after it.\n\n"
                       "{0b}\n"
                       "escort.s     ok   blob"),
            std::string::npos)
      << r.out;
}

// Each name except recon.s gets a copy of the recon stream as its archive entry, so every mission
// checks ok and only the name decides whether a briefing file is written.
TEST(MissionTool, BriefingFilesAreWrittenOnlyForPlain83Names) {
  // Every name below holds a good mission; only recon.s may be written.
  const std::vector<std::string> names = {"../up.s", "sub/x.s", "abcdefghijklm", "..", "a.bcde", "recon.s"};
  std::vector<SynthArchiveEntry> entries = synth_mission_entries();
  SynthBytes scenario;
  for (const std::string& n : names) {
    const SynthBytes rec = synth_scenario_record("T", n, 1);
    scenario.insert(scenario.end(), rec.begin(), rec.end());
    // recon.s is already among the campaign entries and is not added twice.
    if (n != "recon.s") entries.push_back({n, synth_mission_recon(), false});
  }
  // A record whose name fills all 13 bytes without a NUL: cut at 13.
  SynthBytes full = synth_scenario_record("T", "", 1);
  // The name field is the 13 bytes from offset 45; byte 58 is set to 'Z' so that a reader going
  // past 13 bytes would see "abcdefghijklmZ" and print another error line.
  for (int k = 0; k < 13; k++) full[size_t(45 + k)] = uint8_t('a' + k);
  full[58] = 'Z';
  EXPECT_EQ(std::string(full.begin() + 45, full.begin() + 58), "abcdefghijklm");
  scenario.insert(scenario.end(), full.begin(), full.end());
  // scenario.bin now holds only these seven records, so tanks.s, escort.s and airdef.s are not
  // checked and recon.s is the only plain name.
  for (SynthArchiveEntry& e : entries)
    if (e.name == "scenario.bin") e.data = scenario;
  TempDir game;
  write_folder(game, entries);
  TempDir top;
  const std::string briefs = top.file("briefs");
  // The sub folder exists so that "sub/x.s" could land there if the name were accepted, and briefs
  // sits inside top so a file escaping through "../up.s" is still caught by the recursive scan
  // below.
  std::filesystem::create_directories(briefs + "/sub");
  RunResult r = zembrel({"--overlay-test", "--data", game.path()}, {{"ZR_BRIEF_DIR", briefs}});
  EXPECT_EQ(r.status, 0) << r.err;
  // The 13-byte name appears twice: once from its own record and once from the record whose name
  // fills the field.
  EXPECT_EQ(r.err,
            "overlay: ../up.s: not a plain 8.3 name, briefing not written\n"
            "overlay: sub/x.s: not a plain 8.3 name, briefing not written\n"
            "overlay: abcdefghijklm: not a plain 8.3 name, briefing not written\n"
            "overlay: ..: not a plain 8.3 name, briefing not written\n"
            "overlay: a.bcde: not a plain 8.3 name, briefing not written\n"
            "overlay: abcdefghijklm: not a plain 8.3 name, briefing not written\n");
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(top.path()))
    if (e.is_regular_file()) written.push_back(e.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"recon.s.0", "recon.s.1", "recon.s.2"}));
  // The long-named mission is still checked; its 13 characters leave a single space before "ok".
  EXPECT_NE(r.out.find("abcdefghijklm ok   blob 1147 bytes"), std::string::npos) << r.out;
}

// Every case must end with status 1; an empty out_has or err_has is found in any output, so only
// the filled one is really checked.
TEST(MissionTool, FailuresOfTheCheck) {
  struct Case {
    const char* label;
    std::vector<SynthArchiveEntry> entries;
    std::string out_has;
    std::string err_has;
  };
  // Another overlay blob put in recon's place: its scores differ, as the -125 against 1000 in the
  // first case shows.
  const SynthBytes other_code(overlay_mission_bin, overlay_mission_bin + overlay_mission_bin_size);
  const SynthBytes halting(overlay_bad_halt_bin, overlay_bad_halt_bin + overlay_bad_halt_bin_size);
  std::vector<SynthArchiveEntry> no_scenario = synth_mission_entries();
  // This case relies on scenario.bin being the last campaign entry, so dropping it yields
  // "scenario.bin missing".
  no_scenario.pop_back();
  const Case cases[] = {
      {"other scores", campaign_with({"recon.s", recon_with_blob(other_code), false}),
       "expect recon.s   variant 0 hooks e69*8      ->  -125 (want 1000) FAIL\n", ""},
      {"no blob", campaign_with({"recon.s", recon_with_blob({}), false}), "recon.s      no blob\n",
       ""},
      {"code that halts", campaign_with({"tanks.s", [&] {
                                           SynthBytes m = synth_mission_tanks();
                                           // The same cut as in recon_with_blob, for the tanks
                                           // stream and its blob size.
                                           m.resize(m.size() - 1 - mission_tanks_bin_size - 3);
                                           synth_u8(m, 0);
                                           synth_u16(m, uint16_t(halting.size()));
                                           m.insert(m.end(), halting.begin(), halting.end());
                                           synth_u8(m, 0xFF);
                                           return m;
                                         }(),
                                         false}),
       "tanks.s      FAIL blob", "overlay: entry 0: halted at 1000:"},
      {"mission missing", campaign_with({"scenario.bin", [] {
                                           SynthBytes s = synth_scenario_bin();
                                           // A record naming gone.s, which has no archive entry,
                                           // so its line reads "no blob".
                                           const SynthBytes extra = synth_scenario_record("Gone", "gone.s", 1);
                                           s.insert(s.end(), extra.begin(), extra.end());
                                           return s;
                                         }(),
                                         false}),
       "gone.s       no blob\n", ""},
      {"no scenario.bin", no_scenario, "", "overlay: scenario.bin missing\n"},
      // Nothing to check is no passed check.
      {"no whole record", campaign_with({"scenario.bin", [] {
                                           SynthBytes s = synth_scenario_bin();
                                           // 59 bytes are fewer than one whole record, so no
                                           // mission record is read at all.
                                           s.resize(59);
                                           return s;
                                         }(),
                                         false}),
       "", "scenario.bin: no mission record (59 bytes)\n"},
  };
  for (const Case& c : cases) {
    TempDir game;
    write_folder(game, c.entries);
    RunResult r = zembrel({"--overlay-test", "--data", game.path()});
    EXPECT_EQ(r.status, 1) << c.label;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << c.label << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.label << "\n" << r.err;
  }
}

// The full dump of recon.s with the default year, tier and seed: variant 1 of 3. In the briefing
// the places are filled with slot names, <Ferrow Bridge> and <Halvreth>, where --overlay-test
// prints <PLACE n>.
const char* const RECON_DUMP =
    "recon.s: title 'Bridge reconnaissance', year 1991, tier 0, variant 1/3, variant3 0/0, flags\n"
    "start 46000,0,29200 heading 0; landing 46040,0,32750\n"
    "slot 0: obj 55 (object) name 7 'Ferrow Bridge' at 156000,0,198000\n"
    "slot 1: obj 0 (-) name 0 'Halvreth' at 40000,0,78000\n"
    "slot 2: obj 0 (-) name 7 'Ferrow Bridge' at 156000,0,198000\n"
    "waypoint 0 'HOME' at 46000,32000\n"
    "waypoint 1 'TARGET' at 156000,198000\n"
    "marker 0 'Bridge' at 156000,198500\n"
    "airfield 0 'Halvreth Field' obj 3 at 46000,32000\n"
    "airfield 1 'Morlund Air Base' obj 5 at 116000,44000\n"
    "68 objects (8 with brains, 4 global, 1 objectives), 4 groups, 1 friends\n"
    "  obj 55 type 04 cls c660 desc c1e0 at 156000,4,198000 h 0 objective slot 0 script 0\n"
    "  obj 56 type 0c cls c620 desc c190 at 158000,0,199500 h 1440 slot -1 script 0\n"
    "  obj 57 type 2f cls d860 desc e700 at 158000,0,199700 h 1440 global slot -1 script 387\n"
    "briefing:\n"
    "RECONNAISSANCE, 1991\n"
    "{11} {14}\n"
    "Photograph the bridge near <Ferrow Bridge>. Take at least 9 photographs and return to <Halvreth>. Leave the "
    "bridge standing: if it is destroyed, the mission fails.\n"
    "A SAM site guards the bridge.\n"
    "{0b}\n";

TEST(MissionTool, MissionDump) {
  RunResult r = zembrel({"--mission-dump", "recon.s", "--data", synth_game_dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, RECON_DUMP);
  EXPECT_EQ(r.err, "");

  // The year, the tier, the seed and the picks reach the load.
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // Each case pins the text right after the title on the first line: the default seed gives
  // variant 1, seed 0x5 (hex is read) variant 0, seed 3 and the picks 1,2 variant 2.
  const Case cases[] = {
      {{"--year", "1993", "--tier", "3"}, "year 1993, tier 3, variant 1/3"},
      {{"--year", "1991"}, "year 1991, tier 0"},
      {{"--year", "1992"}, "year 1992, tier 0"},
      {{"--seed", "0x5"}, "year 1991, tier 0, variant 0/3"},
      {{"--seed", "3"}, "year 1991, tier 0, variant 2/3"},
      {{"--picks", "1,2"}, "year 1991, tier 0, variant 2/3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--data", synth_game_dir(), "--mission-dump", "recon.s"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = zembrel(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    // The match must start exactly after the title prefix, not anywhere in the line, so a stray
    // earlier field would fail.
    EXPECT_EQ(first.find(c.first_line), std::string("recon.s: title 'Bridge reconnaissance', ").size()) << first;
  }
  r = zembrel({"--mission-dump", "escort.s", "--data", synth_game_dir(), "--seed", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  // escort.s has no variants (0/0) but two variant3 choices, and seed 3 picks variant3 1.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "escort.s: title 'Escort the transport', year 1991, tier 0, variant 0/0, variant3 1/2, flags debrief(8b)");
  // The object line is checked in two pieces because its position between them is not pinned.
  EXPECT_NE(r.out.find("  obj 55 type 0d cls e200 desc e000 at "), std::string::npos);
  EXPECT_NE(r.out.find(" h 2160 global objective friend slot 0 script 53\n"), std::string::npos) << r.out;
}

TEST(MissionTool, ExitStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string data = synth_game_dir();
  // Status 2 marks argument errors (the usage text or the year message), 1 a folder or mission
  // that cannot be loaded, and 0 a dump that succeeds; --data may come before or after the mode.
  const Case cases[] = {
      {{"--overlay-test", "--bogus"}, 2, USAGE},
      {{"--mission-dump"}, 2, USAGE},
      {{"--mission-dump", "recon.s", "--seed", "12x"}, 2, USAGE},
      {{"--mission-dump", "recon.s", "--tier"}, 2, USAGE},
      {{"--mission-dump", "recon.s", "--year"}, 2, USAGE},
      // Only the three years have worlds: another is refused, as --export-world refuses it.
      {{"--data", data, "--mission-dump", "recon.s", "--year", "1990"}, 2, "--year 1990: a year, 1991, 1992 or 1993\n"},
      {{"--data", data, "--mission-dump", "recon.s", "--year", "1800"}, 2, "--year 1800: a year, 1991, 1992 or 1993\n"},
      {{"--data", data, "--mission-dump", "recon.s", "--year", "1994"}, 2, "--year 1994: a year, 1991, 1992 or 1993\n"},
      {{"--data", data, "--mission-dump", "recon.s", "--year", "1999"}, 2, "--year 1999: a year, 1991, 1992 or 1993\n"},
      {{"--data", data, "--mission-dump", "recon.s", "--year", "2000"}, 2, "--year 2000: a year, 1991, 1992 or 1993\n"},
      {{"--data", data, "--mission-dump", "recon.s", "--year", "92"}, 2, "--year 92: a year, 1991, 1992 or 1993\n"},
      {{"--data", data, "--mission-dump", "recon.s", "--year", "x"}, 2, "--year x: a year, 1991, 1992 or 1993\n"},
      {{"--data", data, "--mission-dump", "recon.s", "--year", ""}, 2, "--year : a year, 1991, 1992 or 1993\n"},
      {{"--overlay-test", "--data", data, "--year", "1999"}, 2, "--year 1999: a year, 1991, 1992 or 1993\n"},
      {{"--overlay-test", "stray"}, 2, USAGE},
      {{"--overlay-test", "--data", "/nonexistent/zr44"}, 1, "cannot open game data in '/nonexistent/zr44'\n"},
      {{"--mission-dump", "absent.s", "--data", data}, 1, "mission: absent.s: cannot load at 0\n"},
      {{"--data", data, "--mission-dump", "tanks.s"}, 0, ""},
  };
  for (const Case& c : cases) {
    RunResult r = zembrel(c.args);
    std::string label;
    // The label joins the arguments with spaces so that a failing row can be told apart in the
    // output.
    for (const std::string& a : c.args) label += a + " ";
    EXPECT_EQ(r.status, c.status) << label << r.err;
    EXPECT_EQ(r.err, c.err) << label;
    // An argument error must stop before any dump or check is printed.
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << label << ": nothing dumped or checked";
    }
  }
}

}  // namespace

// Runs of the real program on the synthetic game folder: the start-up roads,
// their exit codes and messages, and the picture viewer's screenshots.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/mods.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/verdict.h"
#include "synthgame/archive_writer.h"
#include "synthgame/game_folder.h"
#include "synthgame/pic_writer.h"
#include "tests/support/test_support.h"

namespace {

const char* const USAGE_FIRST_LINE =
    "usage: zembrel [--data DIR] [--headless] [--shot OUT.ppm] [--pic NAME.PIC] [--seed N]\n";

// Runs zembrel with its configuration folder in a fresh temporary folder.
struct Zembrel {
  TempDir config;
  RunResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                ClosedStreams closed = {}) {
    env.emplace("LANTHORP_DATA", config.path());
    return run_program(ZEMBREL_BIN, args, env, "", "", closed);
  }
  // The same with a pipe as ZR_VERDICT_FD, as the mission editor runs it:
  // standard output holds the verdict alone, standard error what the run
  // wrote to both.
  RunResult run_with_verdict(const std::vector<std::string>& args) {
    std::vector<std::string> shell = {"-c", "exec 3>&1 1>&2; exec \"$0\" \"$@\"", ZEMBREL_BIN};
    shell.insert(shell.end(), args.begin(), args.end());
    return run_program("/bin/sh", shell, {{"LANTHORP_DATA", config.path()}, {VERDICT_VARIABLE, "3"}});
  }
};

TEST(Startup, CommandLineErrorsPrintTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"}, {"--headless", "--seed"}, {"--screen", "nonesuch"}, {"--data"}, {"stray"},
  };
  for (const auto& args : cases) {
    Zembrel z;
    RunResult r = z.run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err.rfind(USAGE_FIRST_LINE, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(z.config.path() + "/zr44.cfg"), std::string::npos) << "names the folder in use";
  }
}

// An empty path never names a file: --shot-dir "" wrote the frame series
// into the root folder and --shot "" wrote nothing and said nothing. Every
// road refuses it as a usage error, before anything is read or written.
TEST(Startup, EmptyPathsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* option;
  };
  const Case cases[] = {
      {{"--data", ""}, "--data"},
      {{"--pic", "", "--headless"}, "--pic"},
      {{"--shot", ""}, "--shot"},
      {{"--cfg", "", "--export-save", "-"}, "--cfg"},
      {{"--settings", "", "--list-mods"}, "--settings"},
      {{"--export-save", ""}, "--export-save"},
      {{"--import-save", ""}, "--import-save"},
      {{"--headless", "--screen", "frontend", "--flight", ""}, "--flight"},
      {{"--headless", "--shot-dir", "", "--shot-every", "1"}, "--shot-dir"},
      {{"--custom-mission", ""}, "--custom-mission"},
      {{"--validate-mission", ""}, "--validate-mission"},
      {{"--explore", ""}, "--explore"},
      {{"--missions-dir", "", "--list-mods"}, "--missions-dir"},
      {{"--export-world", "1992", ""}, "--export-world"},
      // The first empty one is named.
      {{"--shot", "a.ppm", "--cfg", "", "--settings", ""}, "--cfg"},
      // The tools' own command lines.
      {{"--view", "--data", ""}, "--data"},
      {{"--view", "--shot", ""}, "--shot"},
      {{"--view", "--mission", "", "--shot", "a.ppm"}, "--mission"},
      {{"--fly-script", ""}, "--fly-script"},
      {{"--fly", "--csv", ""}, "--csv"},
      {{"--mission-dump", ""}, "--mission-dump"},
      {{"--overlay-test", "--data", ""}, "--data"},
      {{"--play-song", ""}, "--play-song"},
      {{"--sfx", "1", "--wav", ""}, "--wav"},
      {{"--sfx", "1", "--log", ""}, "--log"},
      {{"--sfx", "1", "--data", ""}, "--data"},
      // Each tool names its first empty one too.
      {{"--view", "--csv", "", "--shot", ""}, "--csv"},
      {{"--overlay-test", "--data", "", "--mission-dump", ""}, "--data"},
      {{"--sfx", "1", "--log", "", "--wav", ""}, "--log"},
      {{"--sfx", "1", "--data", "", "--play-song", ""}, "--data"},
  };
  for (const Case& c : cases) {
    Zembrel z;
    TempDir here;
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "a.ppm") a = here.file(a);
    RunResult r = z.run(args);
    std::string label;
    for (const std::string& a : c.args) label += "'" + a + "' ";
    EXPECT_EQ(r.status, 2) << label;
    EXPECT_EQ(r.err, std::string(c.option) + ": the path is empty\n") << label;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_TRUE(std::filesystem::is_empty(here.path())) << label;
    EXPECT_TRUE(std::filesystem::is_empty(z.config.path())) << label;
  }
}

// Values an option cannot take are refused before anything runs, is shown
// or is written: a key script longer than the queue of 1024 keys, or with a
// token that is no key or a repeat of nothing (its keys would go unpressed
// and the run end 0, having saved nothing), a fifth missions folder (it
// would be dropped), and a variant the mission does not have (none of its
// variants' objects would be placed). Only the mission's own stream gives
// its count, so that refusal comes as it loads, on every road that forces
// a variant on it, with status 1 before its screens draw; a custom mission's
// file gives its count as it is read, and the refusal names the file. Each
// run tells the program that started it that it failed (the player left no
// screen); leaving the briefing by Esc is no failure.
TEST(Startup, ValuesPastAnOptionsLimitAreRefused) {
  const std::string data = synth_game_dir();
  const std::string convoy = data + "/custom/convoy.json";
  const std::string keys_over = "--keys: more than 1024 keys (a *N repeat counts as its N keys)\n";
  const std::string tanks_has_2 = "the mission has 2 variants (0 to 1)\n";
  std::vector<std::string> five_dirs;
  for (int k = 1; k <= 5; k++) five_dirs.insert(five_dirs.end(), {"--missions-dir", "/m" + std::to_string(k)});
  five_dirs.push_back("--list-mods");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--headless", "--screen", "roster", "--keys", "Enter,Enter,Idle,*1022,S"}, 2, keys_over},
      {{"--headless", "--screen", "roster", "--keys", "\"" + std::string(1025, 'a') + "\""}, 2, keys_over},
      {{"--headless", "--screen", "roster", "--keys", "a,*99999999999999999999"}, 2, keys_over},
      {{"--setup", "--headless", "--keys", "Down,*1024"}, 2, keys_over},
      {{"--headless", "--screen", "roster", "--keys", "Entr,Enter,S"}, 2, "--keys: unknown token 'Entr'\n"},
      {{"--headless", "--screen", "roster", "--keys", "Enter,Enter,*0,S"}, 2,
       "--keys: '*0' repeats no key (a *N repeat needs an N above 0)\n"},
      {{"--headless", "--screen", "roster", "--keys", "Enter,Enter,*-5,S"}, 2,
       "--keys: '*-5' repeats no key (a *N repeat needs an N above 0)\n"},
      {{"--headless", "--screen", "roster", "--keys", "*5,Enter,Enter,S"}, 2,
       "--keys: '*5' repeats no key (no key comes before it)\n"},
      {{"--setup", "--headless", "--keys", "Down,Entr"}, 2, "--keys: unknown token 'Entr'\n"},
      {five_dirs, 2, "--missions-dir /m5: at most 4 missions folders\n"},
      {{"--headless", "--screen", "briefing", "--mission", "1", "--variant", "3"}, 1,
       "mission: tanks.s: no variant 3: " + tanks_has_2},
      {{"--headless", "--screen", "map", "--mission", "1", "--variant", "2"}, 1,
       "mission: tanks.s: no variant 2: " + tanks_has_2},
      {{"--headless", "--screen", "debrief", "--mission", "1", "--variant", "2", "--end", "home"}, 1,
       "mission: tanks.s: no variant 2: " + tanks_has_2},
      {{"--headless", "--screen", "debrief", "--mission", "2", "--variant", "1"}, 1,
       "mission: escort.s: no variant 1: the mission has no variants\n"},
      {{"--headless", "--custom-mission", convoy, "--variant", "2"}, 1, "mission: " + convoy + ": no variant 2: " + tanks_has_2},
      {{"--headless", "--screen", "frontend", "--custom-mission", convoy, "--variant", "9", "--keys", "Enter,Enter"}, 1,
       "mission: " + convoy + ": no variant 9: " + tanks_has_2},
      {{"--headless", "--explore", convoy, "--variant", "2"}, 1, "mission: " + convoy + ": no variant 2: " + tanks_has_2},
      {{"--headless", "--explore", "1992", "--variant", "1"}, 1,
       "mission: 1992: no variant 1: the mission has no variants\n"},
  };
  for (const Case& c : cases) {
    Zembrel z;
    TempDir here;
    std::vector<std::string> args = {"--data", data};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--shot", here.file("s.ppm")});
    RunResult r = z.run_with_verdict(args);
    std::string label;
    for (const std::string& a : c.args) label += "'" + a.substr(0, 40) + "' ";
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.err, c.err) << label << ": nothing on standard output";
    Verdict verdict;
    EXPECT_TRUE(verdict_parse(r.out.data(), r.out.size(), &verdict)) << label << r.out;
    EXPECT_TRUE(verdict.failed) << label << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(here.path())) << label << ": no shot";
    EXPECT_TRUE(std::filesystem::is_empty(z.config.path())) << label << ": no roster, no settings";
  }
  Zembrel z;
  const RunResult left = z.run_with_verdict({"--data", data, "--headless", "--screen", "briefing", "--mission", "1",
                                             "--variant", "1", "--keys", "Esc"});
  EXPECT_EQ(left.status, 1) << left.err;
  Verdict verdict;
  EXPECT_TRUE(verdict_parse(left.out.data(), left.out.size(), &verdict)) << left.out;
  EXPECT_FALSE(verdict.failed) << left.out;
}

// At their limits the same options are taken: the 1024th key is pressed
// (S saves the pilot just enrolled), as it is after every other form a key
// script's tokens take (names in any case, repeats of an idle frame, empty
// tokens and quotes), four missions folders are kept, and every variant a
// mission has is the one shown.
TEST(Startup, ValuesAtAnOptionsLimitAreTaken) {
  const std::string data = synth_game_dir();
  const std::string convoy = data + "/custom/convoy.json";
  for (const char* keys : {"Enter,Enter,Idle,*1020,S", "enter,RETURN,Idle,*2,,\"\",idle,S", "Enter,Enter,\"S\""}) {
    Zembrel z;
    RunResult r = z.run({"--data", data, "--headless", "--screen", "roster", "--keys", keys});
    EXPECT_EQ(r.status, 0) << keys << ": " << r.err;
    EXPECT_TRUE(file_exists(z.config.file("zr44.cfg"))) << keys;
  }
  {
    Zembrel z;
    std::vector<std::string> args = {"--list-mods"};
    for (int k = 1; k <= 4; k++) args.insert(args.end(), {"--missions-dir", "/m" + std::to_string(k)});
    RunResult r = z.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n  custom_missions    on  "), std::string::npos) << r.out;
  }
  // Each of a mission's variants gives a briefing of its own.
  const std::vector<std::vector<std::string>> roads = {
      {"--screen", "briefing", "--mission", "1"},
      {"--custom-mission", convoy},
  };
  for (const std::vector<std::string>& road : roads) {
    Zembrel z;
    TempDir here;
    std::vector<std::vector<uint8_t>> shots;
    for (const char* variant : {"0", "1"}) {
      std::vector<std::string> args = {"--data", data, "--headless", "--variant", variant, "--shot", here.file("s.ppm")};
      args.insert(args.end(), road.begin(), road.end());
      RunResult r = z.run(args);
      EXPECT_EQ(r.status, 0) << road[1] << " " << variant << ": " << r.err;
      EXPECT_EQ(r.err, "") << road[1] << " " << variant;
      shots.push_back(read_bytes(here.file("s.ppm")));
    }
    EXPECT_EQ(shots[0].size(), 192015u) << road[1];
    EXPECT_NE(shots[0], shots[1]) << road[1];
  }
}

// The verdict goes to a pipe whole or not at all, at once: a run whose
// verdict's reader has gone ends with its own status (SIGPIPE, at its
// default as a shell starts the run, ended it with 141), and one whose pipe
// is full ends too (its write waited for ever), the pipe holding only what
// it held. A descriptor that is no pipe (a file, /dev/null) gets nothing and
// costs the run nothing.
TEST(Startup, TheVerdictNeitherKillsNorHoldsTheRun) {
  const std::string data = synth_game_dir();
  TempDir here;
  Zembrel z;
  setenv("LANTHORP_DATA", z.config.path().c_str(), 1);
  struct Road {
    std::vector<std::string> args;
    int status;
  };
  const Road roads[] = {
      {{"--data", data, "--headless"}, 0},
      {{"--data", data, "--headless", "--shot", here.file("no/such/folder/s.ppm")}, 1},
  };
  // The run on descriptor fd as its ZR_VERDICT_FD, with SIGPIPE at its
  // default: its status, or 128 + the signal that ended it.
  const auto run_on = [&](int fd, const Road& road, const std::string& label) {
    const long pid = process_start(ZEMBREL_BIN, road.args, -1, fd);
    EXPECT_GT(pid, 0) << label;
    if (pid <= 0) return -1;
    int status = -1;
    if (!wait_until([&] { return process_poll(pid, &status); })) {
      ADD_FAILURE() << label << ": the run did not end";
      kill(pid_t(pid), SIGKILL);
      wait_until([&] { return process_poll(pid, &status); });
    }
    return status;
  };
  for (const Road& road : roads) {
    const std::string label = road.args.back();
    {
      int p[2];
      ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
      close(p[0]);
      EXPECT_EQ(run_on(p[1], road, label + ", reader gone"), road.status);
      close(p[1]);
    }
    {
      // Filled without waiting, then left waiting as it was made.
      int p[2];
      ASSERT_EQ(pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
      const std::string piece(4096, 'f');
      size_t filled = 0;
      for (ssize_t n; (n = write(p[1], piece.data(), piece.size())) > 0;) filled += size_t(n);
      for (ssize_t n; (n = write(p[1], piece.data(), 1)) > 0;) filled += size_t(n);
      ASSERT_EQ(fcntl(p[1], F_SETFL, 0), 0);
      EXPECT_EQ(run_on(p[1], road, label + ", pipe full"), road.status);
      close(p[1]);
      std::string held;
      char buf[65536];
      for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) held.append(buf, size_t(n));
      close(p[0]);
      EXPECT_EQ(held, std::string(filled, 'f')) << label << ", pipe full";
    }
    for (const std::string& path : {here.file("verdict.txt"), std::string("/dev/null")}) {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << path;
      EXPECT_EQ(run_on(fd, road, label + ", " + path), road.status);
      close(fd);
    }
    EXPECT_EQ(read_text(here.file("verdict.txt")), "") << label << ": no pipe, no verdict";
  }
  unsetenv("LANTHORP_DATA");
}

TEST(Startup, EditorPortMustBeAPortNumber) {
  for (const char* port : {"00", "x", "70000", "-1"}) {
    Zembrel z;
    RunResult r = z.run({"--editor-port", port});
    EXPECT_EQ(r.status, 2) << port;
    EXPECT_EQ(r.err, std::string("--editor-port ") + port + ": a port number (0 = any free one)\n");
  }
  Zembrel z;
  TempDir out;
  RunResult r = z.run({"--editor-port", "0", "--data", synth_game_dir(), "--shot", out.file("a.ppm")});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Startup, EarlyScansSeeEveryArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {{"--data", "x", "--view"}, "cannot open game data in 'x' (need the game's ZR44.EXE and ZR44.0 to ZR44.9)\n", 1},
      // The viewer has no --play-song: its usage.
      {{"--play-song", "--fly"},
       "usage: zembrel --view [--data DIR] [--year 1991] [--mission recon.s] [--variant N] [--seed N]\n"
       "        [--tod 0..4] [--detail 0..2] [--alt 1000] [--cam "
       "cockpit|panel|chase|side|side2|front|reverse|over|free] [--zoom 7]\n"
       "        [--start X,Z,HEADING] [--pos X,Y,Z] [--hpr YAW,PITCH,ROLL] [--shot OUT.ppm] [--headless] [--cockpit] "
       "[--noplayer]\n"
       "       zembrel --fly | --fly-script FILE [--frames N] [--csv OUT.csv] [view options]\n",
       2},
      // The mission tool takes "--mission-dump" as --seed's value, which is no number.
      {{"--seed", "--mission-dump"},
       "usage: zembrel --overlay-test [--data DIR] [-v]\n"
       "       zembrel --mission-dump FILE.S [--data DIR] [--year 1991] [--tier N] [--seed N] [--picks ...]\n",
       2},
      {{"--data", "/nonexistent-zr44", "--sfx", "1"}, "cannot open game archives in '/nonexistent-zr44'\n", 1},
  };
  for (const Case& c : cases) {
    Zembrel z;
    RunResult r = z.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(Startup, MissingArchivesAndPalette) {
  TempDir empty;
  Zembrel z;
  RunResult r = z.run({"--headless", "--data", empty.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot open game archives in '" + empty.path() +
                       "' (need the game's ZR44.0 to ZR44.9; none there opens)\n");

  for (size_t palette_size : {size_t(0), size_t(767)}) {
    TempDir game;
    std::vector<SynthArchiveEntry> entries = {{"other", {1, 2, 3}, false}};
    if (palette_size) entries.push_back({"palette.2", std::vector<uint8_t>(palette_size, 9), false});
    write_bytes(game.file("ZR44.0"), synth_archive_build(entries));
    r = z.run({"--headless", "--data", game.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("palette.2 missing\n"), std::string::npos) << r.err;
  }
}

TEST(Viewer, MissingPictureShowsThePaletteTestPattern) {
  Zembrel z;
  TempDir out;
  RunResult r = z.run({"--headless", "--shot", out.file("p.ppm"), "--pic", "missing.pic", "--data", synth_game_dir()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("cannot load missing.pic, showing palette\n"), std::string::npos) << r.err;
  std::vector<uint8_t> ppm = read_bytes(out.file("p.ppm"));
  ASSERT_EQ(ppm.size(), 192015u);
  std::vector<int> px = ppm_indices(ppm);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[199 * 320 + 319], 255);
  // 16 bands of 20 columns by 16 bands of 12 or 13 rows.
  EXPECT_EQ(px[12 * 320 + 19], 0x00);
  EXPECT_EQ(px[13 * 320 + 20], 0x11);
  EXPECT_EQ(px[100 * 320 + 160], 0x88);
}

TEST(Viewer, ShowsThePictureCentred) {
  Zembrel z;
  TempDir out;
  RunResult r = z.run({"--shot", out.file("l.ppm"), "--data", synth_game_dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> px = ppm_indices(read_bytes(out.file("l.ppm")));
  SynthImage load2 = synth_load2_image();
  EXPECT_EQ(px, std::vector<int>(load2.pixels.begin(), load2.pixels.end()));

  // A smaller picture is centred with the border left black.
  r = z.run({"--shot", out.file("t.ppm"), "--pic", "test2.pic", "--data", synth_game_dir()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> small = ppm_indices(read_bytes(out.file("t.ppm")));
  SynthImage band = synth_band_image(37, 11, 4);
  int x0 = (320 - 37) / 2, y0 = (200 - 11) / 2;
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      bool inside = x >= x0 && x < x0 + 37 && y >= y0 && y < y0 + 11;
      int expect = inside ? band.pixels[size_t((y - y0) * 37 + x - x0)] : 0;
      ASSERT_EQ(small[size_t(y * 320 + x)], expect) << x << "," << y;
    }
  }
}

TEST(Viewer, HeadlessWithoutAShotReturnsAtOnce) {
  Zembrel z;
  RunResult r = z.run({"--headless", "--data", synth_game_dir()});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Viewer, AShotThatCannotBeWrittenFails) {
  Zembrel z;
  TempDir out;
  std::string shot = out.file("no/such/dir/x.ppm");
  RunResult r = z.run({"--shot", shot, "--data", synth_game_dir()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + shot + ": No such file or directory\n"), std::string::npos) << r.err;
}

TEST(Startup, FallsBackToTheGameFolderNextToTheProgram) {
  TempDir home;
  std::filesystem::copy_file(ZEMBREL_BIN, home.file("zembrel"));
  std::filesystem::permissions(home.file("zembrel"), std::filesystem::perms::owner_all);
  std::filesystem::copy(synth_game_dir(), home.file("zr44"));
  Zembrel z;
  TempDir out;
  // The working folder (the test's) has no zr44 folder with archives.
  RunResult r = run_program(home.file("zembrel"), {"--shot", out.file("a.ppm")}, {{"LANTHORP_DATA", z.config.path()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(out.file("a.ppm")));
  TempDir empty;
  r = run_program(home.file("zembrel"), {"--shot", out.file("b.ppm"), "--data", empty.path()},
                  {{"LANTHORP_DATA", z.config.path()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("cannot open game archives in '" + empty.path() + "'"), 0u) << r.err;
}

TEST(Startup, FirstWindowedRunWritesTheDefaultSettings) {
  Zembrel z;
  // The window shows the title sequence until Ctrl+C, which comes once it
  // shows a frame: by then the program has its handler. Sent any earlier
  // (at the settings line), it was lost on a run that inherited SIGINT
  // ignored, as a background job does, and the run waited for ever.
  std::string path = z.config.file("settings.ini");
  const std::string wrote = "settings: wrote the defaults to " + path + "\n";
  RunResult r = run_program(ZEMBREL_BIN, {"--data", synth_game_dir()},
                            {{"LANTHORP_DATA", z.config.path()}, {"ZR_WINDOW_TRACE", "1"}}, "",
                            "window: \"Zembrel\" shows its first frame");
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find(wrote), std::string::npos) << r.err;
  // The file is exactly the defaults text.
  TempDir here;
  FILE* f = std::fopen(here.file("d.ini").c_str(), "wb");
  ASSERT_TRUE(f);
  settings_set_extra_writer(mods_write_settings);
  settings_write_defaults(f);
  settings_set_extra_writer(nullptr);
  std::fclose(f);
  EXPECT_NE(read_text(path).find("\n[keyboard]\n"), std::string::npos);
  EXPECT_NE(read_text(path).find("\n\n[mods]\n"), std::string::npos);
  EXPECT_EQ(read_text(path), read_text(here.file("d.ini")));

  // A headless run reads no settings unless --settings names a file, which is
  // then written with the defaults when it is missing.
  std::filesystem::remove(path);
  TempDir out;
  r = z.run({"--headless", "--data", synth_game_dir()});
  EXPECT_FALSE(file_exists(path));
  r = z.run({"--headless", "--settings", out.file("s/settings.ini"), "--data", synth_game_dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(out.file("s/settings.ini")), read_text(here.file("d.ini")));
}

const char* const LIST_MODS_GOLDEN =
    "Mods (changes the original game doesn't have; [mods] in settings.ini, --mod / --no-mod NAME,\n"
    "--original for none):\n"
    "  key_help           on  interface F12 key help: F12 in flight: the keys and buttons, with their current bindings, over the paused game\n"
    "                         key: help = F12 (this key help)\n"
    "  cinematic          off view      Cinematic fly-by view: Shift+F7: a camera on landmarks ahead follows the plane as it flies past\n"
    "                         key: view_cinematic = Shift+F7 (cinematic fly-by)\n"
    "  save_text          off interface Readable save copy: every save also writes zr44.cfg.txt, the pilot roster as text, next to zr44.cfg\n"
    "  roster_first       off interface Roster first: the pilot roster at start even with a saved active pilot (the original skips it)\n"
    "  absolute_throttle  off gameplay  Absolute throttle: throttle = absolute in [gamepad] / [joystick]: the throttle axis sets the throttle at once instead of stepping it\n"
    "  couch_fullscreen   off view      Full screen for couch play: start full screen in Steam's Gaming Mode / Big Picture, gamescope or Lanthorp's Big Picture mode\n"
    "  modern_display     off view      Modern display: hi-res 3D, wide pictures, longer view distance and smooth frames (modern.cfg, --modern, --res...)\n"
    "                         key: display_toggle = F11 (modern / original display)\n"
    "  custom_missions    off interface Custom missions: missions from mission files (<config>/missions/*.json): a Custom missions page after the mission list; flown outside the career\n"
    "                         key: explore_marker = M (explore mode: drop a marker)\n"
    "  warp               off gameplay  Warp to waypoint: J: autopilot to 1 km short of the current waypoint, the world running for the time it takes (threats stop it)\n"
    "                         key: warp = J (warp: autopilot to 1 km short of the current waypoint)\n";

// The roads that print their result to standard output, and some that print
// nothing there. told: what a run says when standard output cannot take
// what it printed (REASON standing for the reason), which ends it with
// status 1; empty: nothing printed, the run ends with `status` whatever
// standard output is. full: what standard output on a full disk gets
// instead, when a road names it as a file (the file cannot be written).
// to_stderr: the road names standard error as its file, so that standard
// error closed fails it. Each runs with a roster of one pilot.
struct StdoutRoad {
  std::vector<std::string> args;
  std::string told;
  int status = 0;
  std::string full = "";
  bool to_stderr = false;
};

std::vector<StdoutRoad> stdout_roads(const TempDir& out) {
  const std::string data = synth_game_dir();
  const std::string told = "cannot write standard output: REASON\n";
  return {
      {{"--list-mods"}, told},
      {{"--data", data, "--validate-mission", data + "/custom/convoy.json"}, told},
      {{"--mission-dump", "recon.s", "--data", data}, told},
      {{"--overlay-test", "--data", data}, told},
      {{"--data", data, "--setup", "--headless", "--keys", "Enter"}, told},  // Play lists the mods
      {{"--export-save", "-"}, "cannot write -: REASON\n"},
      {{"--data", data, "--export-world", "1992", "-"}, "export: cannot write standard output: REASON\n"},
      {{"--data", data, "--export-world", "1992"}, "export: cannot write standard output: REASON\n"},
      {{"--data", data, "--shot", out.file("a.ppm")}, ""},
      {{"--data", data, "--headless", "--screen", "roster", "--shot", out.file("b.ppm")}, ""},
      {{"--data", data, "--sfx", "7", "--wav", out.file("a.wav")}, ""},
      {{"--bogus"}, "", 2},
      // Outputs named by the names of the standard streams.
      {{"--export-save", "/dev/stdout"}, told, 0, "cannot write /dev/stdout: REASON\n"},
      {{"--data", data, "--export-world", "1992", "/dev/stdout"}, told, 0,
       "export: cannot write /dev/stdout: REASON\n"},
      {{"--data", data, "--headless", "--screen", "roster", "--shot", "/dev/stdout"}, told, 0,
       "cannot write /dev/stdout: REASON\n"},
      {{"--data", data, "--sfx", "7", "--wav", "/proc/self/fd/1"}, told, 0, "cannot write /proc/self/fd/1: REASON\n"},
      {{"--export-save", "/dev/fd/1"}, told, 0, "cannot write /dev/fd/1: REASON\n"},
      {{"--export-save", "/dev/stderr"}, "", 0, "", true},
      // A thread's folder of descriptors is the process's table too.
      {{"--export-save", "/proc/thread-self/fd/1"}, told, 0, "cannot write /proc/thread-self/fd/1: REASON\n"},
      {{"--data", data, "--sfx", "7", "--wav", "/proc/thread-self/fd/2"}, "", 0, "", true},
  };
}

std::string road_label(const StdoutRoad& road) {
  std::string label;
  for (const std::string& a : road.args) label += a + " ";
  return label;
}

// A run of the road whose standard output (full, else closed) could not
// take what it printed: it fails and says so once, for the reason; a road
// that printed nothing ends as it would.
void expect_stdout_failure(const StdoutRoad& road, bool full, const RunResult& r, const std::string& label) {
  EXPECT_EQ(r.status, road.told.empty() ? road.status : 1) << label << "\n" << r.err;
  std::string told = full && !road.full.empty() ? road.full : road.told;
  const std::string reason = full ? "No space left on device" : "Bad file descriptor";
  if (const size_t at = told.find("REASON"); at != std::string::npos) told.replace(at, 6, reason);
  EXPECT_NE(r.err.find(told), std::string::npos) << label << "\n" << r.err;
  size_t count = 0;
  for (size_t at = 0; (at = r.err.find("cannot write", at)) != std::string::npos; at++) count++;
  EXPECT_EQ(count, road.told.empty() ? 0u : 1u) << label << "\n" << r.err;
}

// Every road that writes its result to standard output checks that it got
// there: with standard output on a full disk the run fails and says so once
// (the roster's text and the world export in their own words). A run that
// writes nothing there has nothing to fail.
TEST(Startup, StandardOutputThatCannotBeWrittenFailsTheRun) {
  TempDir out;
  for (const StdoutRoad& road : stdout_roads(out)) {
    Zembrel z;
    write_bytes(z.config.file("zr44.cfg"), roster_one_pilot());
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", ZEMBREL_BIN};
    args.insert(args.end(), road.args.begin(), road.args.end());
    const RunResult r = run_program("/bin/sh", args, {{"LANTHORP_DATA", z.config.path()}});
    expect_stdout_failure(road, true, r, road_label(road));
  }
}

// Started with standard output closed, standard error closed, or both: the
// program holds their numbers, so the files and sockets that libraries open
// do not take them (SDL closed the socket it had there a second time and
// aborted the run), and a road that printed its result fails, as on a full
// disk. A closed standard error changes neither the status nor what
// standard output gets, but for a road that names it as its file.
TEST(Startup, ClosedStandardStreamsNeitherCrashNorPassForWritten) {
  TempDir out;
  for (const StdoutRoad& road : stdout_roads(out)) {
    const std::string label = road_label(road);
    Zembrel z;
    write_bytes(z.config.file("zr44.cfg"), roster_one_pilot());
    const RunResult open = z.run(road.args);
    EXPECT_EQ(open.status, road.status) << label << "\n" << open.err;
    EXPECT_EQ(open.out.empty(), road.told.empty()) << label;

    expect_stdout_failure(road, false, z.run(road.args, {}, {.out = true}), label + "(>&-)");
    const RunResult no_err = z.run(road.args, {}, {.err = true});
    EXPECT_EQ(no_err.status, road.to_stderr ? 1 : road.status) << label << "(2>&-)";
    EXPECT_EQ(no_err.out, open.out) << label << "(2>&-)";
    EXPECT_EQ(z.run(road.args, {}, {.out = true, .err = true}).status,
              road.told.empty() && !road.to_stderr ? road.status : 1)
        << label << "(>&- 2>&-)";
  }
}

// A scripted flight, through the front end, the same way.
TEST(Startup, ScriptedFlightWithClosedStandardStreams) {
  TempDir dir;
  const struct {
    const char* name;
    ClosedStreams closed;
  } cases[] = {{"out", {.out = true}}, {"err", {.err = true}}, {"both", {.out = true, .err = true}}};
  for (const auto& c : cases) {
    const std::string shot = dir.file(std::string(c.name) + ".ppm");
    write_text(dir.file("flight.fly"), "2 shot " + shot + "\n5 end\n");
    const RunResult r = run_scripted_flight(dir.file("flight.fly"), 0, {}, {}, c.closed);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    EXPECT_TRUE(file_exists(shot)) << c.name << ": flown";
    if (!c.closed.err) {
      EXPECT_NE(r.err.find("game: mission over at frame 6,"), std::string::npos) << r.err;
    }
  }
}

// The mission editor whose address and key cannot be shown serves nobody:
// it stops at once, says why and fails, and leaves only the launcher's
// files (no page for the browser).
TEST(Startup, MissionEditorStopsWhenItsAddressCannotBeShown) {
  const struct {
    const char* name;
    bool full;  // else closed
    bool browser;
    const char* reason;
  } cases[] = {
      {"closed", false, false, "Bad file descriptor"},
      {"full", true, false, "No space left on device"},
      {"closed, browser", false, true, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_text(dir.file("settings.ini"), "");
    std::vector<std::string> args = {"--data", synth_game_dir(), "--mission-editor", "--editor-port", "0", "--headless"};
    if (!c.browser) args.push_back("--no-open");
    std::string program = ZEMBREL_BIN;
    if (c.full) {
      args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" >/dev/full", ZEMBREL_BIN});
      program = "/bin/sh";
    }
    BackgroundProgram editor(program, args, {{"LANTHORP_DATA", dir.path()}, {"ZR_OPEN_TRACE", "1"}}, "",
                             {.out = !c.full});
    EXPECT_EQ(editor.wait_exit(), 1) << c.name << "\n" << editor.err();
    const std::string err = editor.err();
    EXPECT_EQ(err, std::string("cannot write standard output: ") + c.reason + "\n") << c.name;
    EXPECT_TRUE(folder_holds_only(dir.path(), {"settings.ini"})) << c.name;
    EXPECT_TRUE(folder_holds_only(dir.file("missions"), {})) << c.name;
    EXPECT_TRUE(folder_holds_only(dir.file("mission-editor"), {"index.html", "editor.css", "editor.js", "server.js",
                                                               "model.js", "jsonschema.js", "schema.js",
                                                               "editor-data.js"}))
        << c.name;
  }
}

TEST(Mods, ListModsPrintsTheModsAndTheirStateBeforeAnyArchiveOpens) {
  Zembrel z;
  TempDir empty;
  RunResult r = z.run({"--headless", "--list-mods", "--data", empty.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, LIST_MODS_GOLDEN);
  EXPECT_EQ(r.err, "");

  // The states come from the command line first, then settings.ini.
  TempDir dir;
  write_text(dir.file("s.ini"), "[mods]\nkey_help = off\nwarp = on\nroster_first = on\nturbo = on\n");
  r = z.run({"--list-mods", "--settings", dir.file("s.ini"), "--no-roster", "--data", empty.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "settings: [mods] unknown mod 'turbo' (--list-mods lists them)\n");
  EXPECT_NE(r.out.find("\n  key_help           off interface F12 key help: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  warp               on  gameplay  Warp to waypoint: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  roster_first       off interface Roster first: "), std::string::npos) << r.out;

  r = z.run({"--headless", "--mod", "warp", "--original", "--list-mods"});
  EXPECT_EQ(r.status, 0) << r.err;
  size_t on = 0;
  for (size_t at = 0; (at = r.out.find(" on  ", at)) != std::string::npos; at++) on++;
  EXPECT_EQ(on, 1u);
  EXPECT_NE(r.out.find("\n  warp               on  "), std::string::npos) << r.out;
}

TEST(Mods, ModOptionMessagesLetTheRunGoOn) {
  Zembrel z;
  TempDir out;
  RunResult r = z.run({"--headless", "--mod", "warp", "--no-mod", "turbo", "--data", synth_game_dir(), "--mod"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The messages come first; the rest of the run's lines follow them.
  EXPECT_EQ(r.err.rfind("--no-mod turbo: no such mod (--list-mods lists them)\n"
                        "--mod: which mod? (--list-mods)\n",
                        0),
            0u)
      << r.err;
  r = z.run({"--headless", "--original", "--no-mod", "key_help", "--data", synth_game_dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("mod"), std::string::npos) << r.err;
}

}  // namespace

namespace {

TEST(Startup, AMissingGameImageOnlyWarns) {
  Zembrel z;
  TempDir out;
  RunResult r = z.run({"--shot", out.file("a.ppm"), "--data", synth_game_dir()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "") << "the synthetic ZR44.EXE loads";

  TempDir game;
  std::filesystem::copy_file(synth_game_dir() + "/ZR44.0", game.file("ZR44.0"));
  r = z.run({"--shot", out.file("b.ppm"), "--data", game.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "warning: cannot load " + game.path() + "/ZR44.EXE; missions will not load\n");
}

}  // namespace

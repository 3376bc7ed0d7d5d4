// Runs of the real program's --export-save and --import-save: the roster as
// text and back, their messages, exit codes and the files they leave.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Image = std::vector<uint8_t>;

// Runs zembrel with its configuration folder in a fresh temporary folder.
struct Zembrel {
  TempDir config;
  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(ZEMBREL_BIN, args, {{"LANTHORP_DATA", config.path()}}, input);
  }
  std::string roster() const { return config.file("zr44.cfg"); }
};

// A roster with two pilots, one with a name tail and awkward bytes.
Image sample_roster() {
  Image b(235, 0);
  b[0] = 0xBB;
  const uint8_t options[10] = {4, 2, 0xFF, 2, 2, 1, 1, 1, 1, 0};
  std::memcpy(&b[1], options, 10);
  uint8_t* r = &b[11];
  r[0] = 1;
  std::memcpy(r + 1, "Zhukov \"Z\"\\\x01", 12);
  r[1 + 20] = 0x99;
  r[33] = 0x10;
  r[36] = 0x80;
  r[41] = 4;
  r = &b[11 + 2 * 56];
  r[0] = 1;
  std::memcpy(r + 1, "Lebedev", 7);
  r[45] = 3;
  return b;
}

TEST(RosterTextRoad, ExportThenImportGivesTheSameBytes) {
  Zembrel z;
  write_bytes(z.roster(), sample_roster());
  RunResult out = z.run({"--export-save", "-"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out.rfind("; Zr-44 Halvreth pilot roster: zr44.cfg as text (zembrel --export-save).\n", 0), 0u);
  EXPECT_NE(out.out.find("name           = \"Zhukov \\\"Z\\\"\\\\\\x01\"\n"), std::string::npos) << out.out;

  TempDir other;
  std::string back = other.file("back.cfg");
  RunResult in = z.run({"--cfg", back, "--import-save", "-"}, out.out);
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.err, "");
  EXPECT_EQ(read_bytes(back), sample_roster());

  // The same through files, into a folder that does not exist yet.
  RunResult to_file = z.run({"--export-save", other.file("roster.txt")});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(read_text(other.file("roster.txt")), out.out);
  std::string deep = other.file("new/folder/zr44.cfg");
  in = z.run({"--cfg", deep, "--import-save", other.file("roster.txt")});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(read_bytes(deep), sample_roster());
}

TEST(RosterTextRoad, ExportReadsTheGameFolderCopyWhenThereIsNoRoster) {
  Zembrel z;
  TempDir game;
  write_bytes(game.file("zr44.cfg"), sample_roster());
  RunResult r = z.run({"--data", game.path(), "--export-save", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"Lebedev\""), std::string::npos) << r.out;

  // Neither there: both files looked for are named, the roster first.
  std::remove(game.file("zr44.cfg").c_str());
  r = z.run({"--data", game.path(), "--export-save", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot read " + z.roster() + ": No such file or directory\ncannot read " + game.file("zr44.cfg") +
                       ": No such file or directory\n");
  EXPECT_EQ(r.out, "");

  // Not with --cfg: that names the one file to export.
  std::string missing = z.config.file("none.cfg");
  r = z.run({"--data", game.path(), "--cfg", missing, "--export-save", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot read " + missing + ": No such file or directory\n");
  EXPECT_EQ(r.out, "");
}

TEST(RosterTextRoad, ExportChecksTheFileItReads) {
  Zembrel z;
  write_bytes(z.roster(), sample_roster());
  std::string text = z.run({"--export-save", "-"}).out;
  std::string p = z.roster();

  Image shorter = sample_roster();
  shorter.resize(234);
  write_bytes(p, shorter);
  RunResult r = z.run({"--export-save", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, p + ": 234 bytes, a zr44.cfg has 235\n");
  EXPECT_EQ(r.out, "");

  Image longer = sample_roster();
  longer.resize(300, 0x55);
  write_bytes(p, longer);
  r = z.run({"--export-save", "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, p + ": longer than 235 bytes; the rest (ignored by the game) is not exported\n");
  EXPECT_EQ(r.out, text);

  Image bad = sample_roster();
  bad[0] = 0x0B;
  write_bytes(p, bad);
  r = z.run({"--export-save", "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, p + ": magic is 0x0b, not 0xbb (the game will not load it)\n");
  EXPECT_NE(r.out.find("magic = 0x0b\n"), std::string::npos);

  std::string nowhere = z.config.file("no/such/folder/out.txt");
  r = z.run({"--export-save", nowhere});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, p + ": magic is 0x0b, not 0xbb (the game will not load it)\ncannot write " + nowhere +
                       ": No such file or directory\n");
}

TEST(RosterTextRoad, ImportRefusesBadTextAndKeepsTheRoster) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[pilot2]\nrank = 256\n", "[pilot2] rank: bad value '256'"},
      {"[pilot1]\nname = \"a\\qb\"\n",
       "[pilot1] name: expected \"...\" of at most 31 characters (\\\" \\\\ \\xNN escapes), got "
       "\"a\\qb\""},
      {"[keyboard]\nfire = space\n",
       "no [file], [options] or [pilot1] .. [pilot4] section: not a roster text"},
      {"[pilot1]\n; " + std::string((1 << 20), 'x') + "\n",
       "longer than 1048576 bytes: not a roster text"},
  };
  Zembrel z;
  write_bytes(z.roster(), sample_roster());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = z.run({"--import-save", "-"}, c.text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "-: " + c.message + "\n");
    EXPECT_EQ(read_bytes(z.roster()), sample_roster());
  }
  RunResult r = z.run({"--import-save", z.config.file("missing.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot read " + z.config.file("missing.txt") + ": No such file or directory\n");
}

TEST(RosterTextRoad, AnImportThatCannotBeWrittenKeepsTheOldRoster) {
  Zembrel z;
  // A roster whose name leaves no room for the temporary file beside it.
  const std::string roster = z.config.file(unsavable_name());
  write_bytes(roster, sample_roster());
  RunResult r = z.run({"--import-save", "-", "--cfg", roster}, "[pilot1]\nactive = 1\nname = \"New\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot write " + roster + ": File name too long\n");
  EXPECT_EQ(read_bytes(roster), sample_roster());
}

TEST(RosterTextRoad, AnExportThatCannotBeWrittenKeepsTheOldText) {
  Zembrel z;
  write_bytes(z.roster(), sample_roster());
  const std::string out = z.config.file("roster.txt");
  write_text(out, "the old text\n");
  // Files of the run may not grow past 1000 bytes: the export's text is longer.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  RunResult r = z.run({"--export-save", out});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot write " + out + ": File too large\n");
  EXPECT_EQ(read_text(out), "the old text\n");
  EXPECT_TRUE(folder_holds_only(z.config.path(), {"roster.txt", "zr44.cfg"}));
}

}  // namespace

namespace {

// --cfg that names a file of the user's: the roster screen's S cannot save,
// the file stays as it was and the run fails; a missing file is a new roster.
TEST(RosterTextRoad, TheRosterScreenNeverSavesOverAFileThatIsNotARoster) {
  Zembrel z;
  const std::string notes = z.config.file("notes.txt");
  write_text(notes, "my notes\n");
  const std::vector<std::string> enrol = {"--data", synth_game_dir(), "--headless", "--screen", "roster",
                                          "--keys", "Enter,Enter,S", "--cfg"};
  std::vector<std::string> args = enrol;
  args.push_back(notes);
  RunResult r = z.run(args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(notes + ": not a roster (9 bytes, a zr44.cfg has 235); not overwritten\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(read_text(notes), "my notes\n");
  args = enrol;
  args.push_back(z.config.file("new.cfg"));
  r = z.run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(z.config.file("new.cfg")).size(), 235u);
}

// A --cfg file that cannot be read (one that may only be written, or not
// even that) cannot be shown to be a roster: neither the import nor the
// roster screen's S replaces it, and the run fails. The runs are of a user
// that file permissions bind, in a folder that user may write.
TEST(RosterTextRoad, AFileThatCannotBeReadIsNotReplaced) {
  Zembrel z;
  ASSERT_EQ(chmod(z.config.path().c_str(), 0777), 0);
  // A checkout or a temporary folder inside a folder closed to that user (a
  // 0700 one) leaves it nothing to run: said as the reason to skip.
  const RunResult reach = run_unprivileged([&] {
    for (const auto& [path, mode] : {std::pair{std::string(ZEMBREL_BIN), X_OK}, {z.config.path(), W_OK | X_OK}}) {
      if (access(path.c_str(), mode) != 0) {
        std::fprintf(stderr, "%s: %s", path.c_str(), std::strerror(errno));
        return 1;
      }
    }
    return 0;
  });
  if (reach.status != 0) GTEST_SKIP() << "the unprivileged user cannot reach what it runs: " << reach.err;
  const std::string game = z.config.file("game");  // the synthetic game, where that user may read it
  std::filesystem::copy(synth_game_dir(), game);
  const std::string text = z.config.file("roster.txt");
  write_text(text, "[pilot1]\nactive = 1\nname = \"New\"\n");
  const std::string notes = z.config.file("notes.txt");
  const std::vector<std::string> import = {"--import-save", text, "--cfg", notes};
  const std::vector<std::string> screen = {"--data", game, "--headless", "--screen", "roster",
                                           "--keys", "Enter,Enter,S", "--cfg", notes};
  const struct {
    const char* what;
    mode_t mode;
    const std::vector<std::string>& args;
  } cases[] = {
      {"import, write-only", 0200, import},
      {"import, no permissions", 0000, import},
      {"roster screen, write-only", 0200, screen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(notes, "my notes\n");
    ASSERT_EQ(chmod(notes.c_str(), c.mode), 0);
    const RunResult r = run_unprivileged([&] {
      const RunResult run = z.run(c.args);
      std::fputs(run.err.c_str(), stderr);
      return run.status;
    });
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(notes + ": cannot read it (Permission denied); not overwritten\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
    ASSERT_EQ(chmod(notes.c_str(), 0644), 0);
    EXPECT_EQ(read_text(notes), "my notes\n");
  }
}

}  // namespace

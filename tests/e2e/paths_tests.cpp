// Runs of the roads that read and write files with something odd at the path
// they are given: a folder, a FIFO, a device (made with mknod in the test's
// own folder; the row is skipped where that is refused) or a dangling link.
// Nothing crashes or waits; a game file of that kind is as good as absent;
// what an output path names stays in place and gets what a plain file would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

enum class Odd { FOLDER, FIFO, NULL_DEVICE, FULL_DEVICE, DANGLING_LINK };

enum class Road {
  // reading
  ARCHIVE,       // ZR44.0 of the game folder
  GAME_IMAGE,    // ZR44.EXE
  SETTINGS,      // --settings FILE
  ROSTER,        // --cfg FILE --export-save -
  FLY_SCRIPT,    // --fly-script FILE
  SAVE_TEXT,     // --import-save FILE
  // writing
  WAV,           // --sfx 7 --wav FILE
  CSV,           // --fly-script S --csv FILE
  SHOT,          // --headless --shot FILE
  EXPORT_SAVE,   // --export-save FILE
  IMPORT_CFG,    // --import-save T --cfg FILE
  NEW_SETTINGS,  // --settings FILE, absent: the defaults are written
};

struct Row {
  Road road;
  Odd odd;
  const char* name;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// What one run has around it: a copy of the synthetic game, a roster, its
// text and a fly script.
struct Scene {
  TempDir dir;
  std::string game = dir.file("game");
  Scene() {
    fs::copy(synth_game_dir(), game);
    std::vector<uint8_t> roster(235, 0);
    roster[0] = 0xBB;
    roster[11] = 1;
    roster[12] = 'K';
    write_bytes(dir.file("zr44.cfg"), roster);
    write_text(dir.file("save.txt"), "[pilot1]\nactive = 1\nname = \"Ivanov\"\nrank = 3\n");
    write_text(dir.file("s.fly"), "5 key 5\n10 stick 40 -20\n");
  }
  // Where the road's file is.
  std::string path_of(Road road) const {
    if (road == Road::ARCHIVE) return game + "/ZR44.0";
    if (road == Road::GAME_IMAGE) return game + "/ZR44.EXE";
    return dir.file("odd");
  }
  std::vector<std::string> args(Road road, const std::string& path) const {
    const std::string shot = dir.file("shot.ppm");
    switch (road) {
      case Road::ARCHIVE:
      case Road::GAME_IMAGE: return {"--data", game, "--headless", "--shot", shot};
      case Road::SETTINGS:
      case Road::NEW_SETTINGS: return {"--settings", path, "--list-mods"};
      case Road::ROSTER: return {"--cfg", path, "--export-save", "-"};
      case Road::FLY_SCRIPT: return {"--fly-script", path, "--data", game};
      case Road::SAVE_TEXT: return {"--import-save", path, "--cfg", dir.file("zr44.cfg")};
      case Road::WAV: return {"--sfx", "7", "--wav", path, "--data", game};
      case Road::CSV: return {"--fly-script", dir.file("s.fly"), "--frames", "30", "--csv", path, "--data", game};
      case Road::SHOT: return {"--data", game, "--headless", "--shot", path};
      case Road::EXPORT_SAVE: return {"--cfg", dir.file("zr44.cfg"), "--export-save", path};
      case Road::IMPORT_CFG: return {"--import-save", dir.file("save.txt"), "--cfg", path};
    }
    return {};
  }
  RunResult run(Road road, const std::string& path) const {
    return run_program(ZEMBREL_BIN, args(road, path), {{"LANTHORP_DATA", dir.file("config")}});
  }
};

bool make_odd(Odd odd, const std::string& path) {
  switch (odd) {
    case Odd::FOLDER: return mkdir(path.c_str(), 0777) == 0;
    case Odd::FIFO: return mkfifo(path.c_str(), 0666) == 0;
    case Odd::NULL_DEVICE: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case Odd::FULL_DEVICE: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    case Odd::DANGLING_LINK: return symlink("target", path.c_str()) == 0;
  }
  return false;
}

bool is_reading(Road road) { return road <= Road::SAVE_TEXT; }

const char* read_reason(Odd odd) { return odd == Odd::FOLDER ? "Is a directory" : "not a regular file"; }

class OddPath : public ::testing::TestWithParam<Row> {};

TEST_P(OddPath, NeitherCrashesNorWaitsNorReplaces) {
  const Row& row = GetParam();
  Scene scene;
  const std::string path = scene.path_of(row.road);

  // What the road does without the odd thing: the file absent when reading,
  // a plain new file when writing.
  RunResult plain;
  std::string plain_output;
  if (is_reading(row.road)) {
    if (row.road == Road::ARCHIVE || row.road == Road::GAME_IMAGE) {
      fs::remove(path);
      plain = scene.run(row.road, path);
    }
  } else {
    const std::string file = scene.dir.file("plain");
    plain = scene.run(row.road, file);
    ASSERT_EQ(plain.status, 0) << plain.err;
    plain_output = read_text(file);
    ASSERT_FALSE(plain_output.empty());
  }
  const std::vector<uint8_t> roster = read_bytes(scene.dir.file("zr44.cfg"));

  fs::remove(path);
  std::unique_ptr<FifoReader> reader;
  if (row.odd == Odd::FIFO && !is_reading(row.road)) {
    reader = std::make_unique<FifoReader>(path);
    ASSERT_TRUE(reader->ok());
  } else if (!make_odd(row.odd, path)) {
    GTEST_SKIP() << "cannot make " << row.name << " here (mknod needs root)";
  }
  struct stat before;
  ASSERT_EQ(lstat(path.c_str(), &before), 0);

  const RunResult r = scene.run(row.road, path);
  const std::string written = reader ? reader->finish() : "";

  struct stat after;
  ASSERT_EQ(lstat(path.c_str(), &after), 0) << "the odd thing is gone";
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
  EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
  EXPECT_FALSE(fs::exists(path + ".new") || fs::exists(scene.dir.file("target.new")));

  switch (row.road) {
    case Road::ARCHIVE:
    case Road::GAME_IMAGE:
      EXPECT_EQ(r.status, plain.status) << r.err;
      EXPECT_EQ(r.err, plain.err);
      break;
    case Road::SETTINGS:
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "settings: cannot read " + path + ": " + read_reason(row.odd) + "\n");
      break;
    case Road::ROSTER:
    case Road::FLY_SCRIPT:
    case Road::SAVE_TEXT:
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "cannot read " + path + ": " + read_reason(row.odd) + "\n");
      break;
    default:
      if (row.odd == Odd::FOLDER || row.odd == Odd::FULL_DEVICE) {
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string why = row.odd == Odd::FOLDER ? "Is a directory" : "No space left on device";
        EXPECT_NE(r.err.find("cannot write " + path + ": " + why + "\n"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        if (reader) {
          EXPECT_EQ(written, plain_output);
        }
        if (row.odd == Odd::DANGLING_LINK) {
          EXPECT_EQ(read_text(scene.dir.file("target")), plain_output);
        }
      }
  }
  EXPECT_EQ(read_bytes(scene.dir.file("zr44.cfg")), roster);
}

// A row per fault: reads that allocated what ftell says of a folder, waited
// on a FIFO, took a device or a folder for a file; writes that put a regular
// file in place of a device, FIFO or link, or lost their failure; and the
// outputs that now go through the atomic replace writing a device directly.
const Row ROWS[] = {
    {Road::ARCHIVE, Odd::FOLDER, "ArchiveFolder"},
    {Road::ARCHIVE, Odd::FIFO, "ArchiveFifo"},
    {Road::GAME_IMAGE, Odd::FIFO, "GameImageFifo"},
    {Road::SETTINGS, Odd::FIFO, "SettingsFifo"},
    {Road::ROSTER, Odd::FIFO, "RosterFifo"},
    {Road::ROSTER, Odd::NULL_DEVICE, "RosterDevice"},
    {Road::FLY_SCRIPT, Odd::FOLDER, "FlyScriptFolder"},
    {Road::FLY_SCRIPT, Odd::FIFO, "FlyScriptFifo"},
    {Road::SAVE_TEXT, Odd::FIFO, "SaveTextFifo"},
    {Road::WAV, Odd::FULL_DEVICE, "WavFullDevice"},
    {Road::WAV, Odd::FIFO, "WavFifo"},
    {Road::WAV, Odd::DANGLING_LINK, "WavDanglingLink"},
    {Road::CSV, Odd::FULL_DEVICE, "CsvFullDevice"},
    {Road::CSV, Odd::FOLDER, "CsvFolder"},
    {Road::SHOT, Odd::NULL_DEVICE, "ShotDevice"},
    {Road::EXPORT_SAVE, Odd::FULL_DEVICE, "ExportFullDevice"},
    {Road::EXPORT_SAVE, Odd::DANGLING_LINK, "ExportDanglingLink"},
    {Road::IMPORT_CFG, Odd::NULL_DEVICE, "ImportCfgDevice"},
    {Road::IMPORT_CFG, Odd::DANGLING_LINK, "ImportCfgDanglingLink"},
    {Road::NEW_SETTINGS, Odd::DANGLING_LINK, "NewSettingsDanglingLink"},
};

INSTANTIATE_TEST_SUITE_P(Roads, OddPath, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace

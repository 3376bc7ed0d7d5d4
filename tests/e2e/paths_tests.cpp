// Runs of the roads that read and write files with something odd at the path
// they are given: a folder, a FIFO, a device (made with mknod in the test's
// own folder; the row is skipped where that is refused), a link to /dev/zero
// or a dangling link. Nothing crashes or waits; a game file of that kind is
// as good as absent; what an output path names stays in place and gets what
// a plain file would; a file the program keeps (the roster) is refused with
// a message when it is no regular file. Then the writes that fail on a full
// disk: the old file stays whole, and the player is told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

enum class Odd { FOLDER, FIFO, NULL_DEVICE, FULL_DEVICE, ZERO_LINK, DANGLING_LINK };

enum class Road {
  // reading
  ARCHIVE,       // ZR44.0 of the game folder
  GAME_IMAGE,    // ZR44.EXE
  SETTINGS,      // --settings FILE
  ROSTER,        // --cfg FILE --export-save -
  FLY_SCRIPT,    // --fly-script FILE
  SAVE_TEXT,     // --import-save FILE
  FLIGHT,        // --flight FILE through the front end
  MODERN_CFG,    // modern.cfg of a windowed start with the modern display
  // writing
  WAV,           // --sfx 7 --wav FILE
  CSV,           // --fly-script S --csv FILE
  SHOT,          // --headless --shot FILE
  EXPORT_SAVE,   // --export-save FILE
  IMPORT_CFG,    // --import-save T --cfg FILE
  NEW_SETTINGS,  // --settings FILE, absent: the defaults are written
  ROSTER_SAVE,   // zr44.cfg of the configuration folder, saved by the roster screen's S
};

struct Row {
  Road road;
  Odd odd;
  const char* name;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// What one run has around it: a copy of the synthetic game, a roster, its
// text, a fly script, a pilot for the front end and an empty settings file.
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
    write_bytes(dir.file("pilot.cfg"), roster_one_pilot());
    write_text(dir.file("settings.ini"), "");
    fs::create_directory(dir.file("config"));
  }
  // Where the road's file is.
  std::string path_of(Road road) const {
    if (road == Road::ARCHIVE) return game + "/ZR44.0";
    if (road == Road::GAME_IMAGE) return game + "/ZR44.EXE";
    if (road == Road::MODERN_CFG) return dir.file("config/modern.cfg");
    if (road == Road::ROSTER_SAVE) return dir.file("config/zr44.cfg");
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
      case Road::FLIGHT:
        return {"--headless", "--data", game, "--cfg", dir.file("pilot.cfg"), "--screen", "frontend",
                "--keys", "Enter,Enter,Enter,Enter", "--flight", path};
      // A window that cannot open (no such video driver) ends the run once
      // modern.cfg is read and the window's size is settled.
      case Road::MODERN_CFG:
        return {"--data", game, "--settings", dir.file("settings.ini"), "--mod", "modern_display", "--no-setup"};
      case Road::WAV: return {"--sfx", "7", "--wav", path, "--data", game};
      case Road::CSV: return {"--fly-script", dir.file("s.fly"), "--frames", "30", "--csv", path, "--data", game};
      case Road::SHOT: return {"--data", game, "--headless", "--shot", path};
      case Road::EXPORT_SAVE: return {"--cfg", dir.file("zr44.cfg"), "--export-save", path};
      case Road::IMPORT_CFG: return {"--import-save", dir.file("save.txt"), "--cfg", path};
      case Road::ROSTER_SAVE: return {"--data", game, "--headless", "--screen", "roster", "--keys", "S"};
    }
    return {};
  }
  // A run that waits for ever (on a FIFO, say) fails on the test's own
  // time limit.
  RunResult run(Road road, const std::string& path) const {
    std::map<std::string, std::string> env = {{"LANTHORP_DATA", dir.file("config")}};
    if (road == Road::MODERN_CFG) {
      env["SDL_VIDEODRIVER"] = "zembrel-none";
      env["ZR_WINDOW_TRACE"] = "1";
    }
    return run_program(ZEMBREL_BIN, args(road, path), env);
  }
};

bool make_odd(Odd odd, const std::string& path) {
  switch (odd) {
    case Odd::FOLDER: return mkdir(path.c_str(), 0777) == 0;
    case Odd::FIFO: return mkfifo(path.c_str(), 0666) == 0;
    case Odd::NULL_DEVICE: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case Odd::FULL_DEVICE: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    case Odd::ZERO_LINK: return symlink("/dev/zero", path.c_str()) == 0;
    case Odd::DANGLING_LINK: return symlink("target", path.c_str()) == 0;
  }
  return false;
}

bool is_reading(Road road) { return road <= Road::MODERN_CFG; }

// A file the program keeps, not an output: only a regular file is written.
bool is_kept(Road road) { return road == Road::IMPORT_CFG || road == Road::ROSTER_SAVE; }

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
    if (row.road == Road::ARCHIVE || row.road == Road::GAME_IMAGE || row.road == Road::MODERN_CFG) {
      fs::remove(path);
      plain = scene.run(row.road, path);
    }
  } else {
    // The roster screen saves where the configuration folder says.
    const std::string file = row.road == Road::ROSTER_SAVE ? path : scene.dir.file("plain");
    plain = scene.run(row.road, file);
    ASSERT_EQ(plain.status, 0) << plain.err;
    plain_output = read_text(file);
    ASSERT_FALSE(plain_output.empty());
  }
  const std::vector<uint8_t> roster = read_bytes(scene.dir.file("zr44.cfg"));

  fs::remove(path);
  std::unique_ptr<FifoReader> reader;
  if (row.odd == Odd::FIFO && !is_reading(row.road) && !is_kept(row.road)) {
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
  for (const std::string& kept : {scene.dir.file("zr44.cfg"), scene.dir.file("config/zr44.cfg")})
    EXPECT_TRUE(no_temp_file_beside(kept));

  switch (row.road) {
    case Road::ARCHIVE:
    case Road::GAME_IMAGE:
    case Road::MODERN_CFG:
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
    case Road::FLIGHT:
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("cannot read " + path + ": " + read_reason(row.odd) + "\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("game: mission over"), std::string::npos) << r.err;
      break;
    case Road::IMPORT_CFG:
    case Road::ROSTER_SAVE:
      // Refused at once: a FIFO without a reader is not waited on.
      if (row.odd == Odd::FOLDER || row.odd == Odd::FIFO || row.odd == Odd::NULL_DEVICE) {
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string why = row.odd == Odd::FOLDER ? "Is a directory" : "not a regular file";
        EXPECT_NE(r.err.find("cannot write " + path + ": " + why + "\n"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_text(scene.dir.file("target")), plain_output);
      }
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
    {Road::FLIGHT, Odd::FOLDER, "FlightFolder"},
    {Road::FLIGHT, Odd::FIFO, "FlightFifo"},
    {Road::FLIGHT, Odd::ZERO_LINK, "FlightZeroLink"},
    {Road::MODERN_CFG, Odd::FIFO, "ModernCfgFifo"},
    {Road::MODERN_CFG, Odd::ZERO_LINK, "ModernCfgZeroLink"},
    {Road::WAV, Odd::FULL_DEVICE, "WavFullDevice"},
    {Road::WAV, Odd::FIFO, "WavFifo"},
    {Road::WAV, Odd::DANGLING_LINK, "WavDanglingLink"},
    {Road::CSV, Odd::FULL_DEVICE, "CsvFullDevice"},
    {Road::CSV, Odd::FOLDER, "CsvFolder"},
    {Road::SHOT, Odd::NULL_DEVICE, "ShotDevice"},
    {Road::SHOT, Odd::FULL_DEVICE, "ShotFullDevice"},
    {Road::EXPORT_SAVE, Odd::FULL_DEVICE, "ExportFullDevice"},
    {Road::EXPORT_SAVE, Odd::DANGLING_LINK, "ExportDanglingLink"},
    {Road::IMPORT_CFG, Odd::NULL_DEVICE, "ImportCfgDevice"},
    {Road::IMPORT_CFG, Odd::FIFO, "ImportCfgFifo"},
    {Road::IMPORT_CFG, Odd::DANGLING_LINK, "ImportCfgDanglingLink"},
    {Road::ROSTER_SAVE, Odd::FIFO, "RosterSaveFifo"},
    {Road::ROSTER_SAVE, Odd::NULL_DEVICE, "RosterSaveDevice"},
    {Road::ROSTER_SAVE, Odd::FOLDER, "RosterSaveFolder"},
    {Road::NEW_SETTINGS, Odd::DANGLING_LINK, "NewSettingsDanglingLink"},
};

INSTANTIATE_TEST_SUITE_P(Roads, OddPath, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// A small tmpfs of its own on a fresh folder (only root may mount one),
// filled to its last byte: the next write there fails with ENOSPC, as on a
// full disk. Unmounted when the object goes.
class FullDisk {
 public:
  FullDisk() {
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0) {
      why_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + "); a full disk needs root";
      return;
    }
    mounted_ = true;
  }
  ~FullDisk() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  const std::string& why() const { return why_; }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Takes every free byte; true once a write is refused for want of room.
  bool fill() const {
    const int fd = open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    static const char block[4096] = {};
    for (size_t size = sizeof block; size > 0; size /= 2)
      while (write(fd, block, size) == ssize_t(size)) {
      }
    const bool full = write(fd, block, 1) < 0 && errno == ENOSPC;
    close(fd);
    return full;
  }

 private:
  TempDir dir_;
  std::string why_;  // empty: mounted
  bool mounted_ = false;
};

enum class Save { SHOT, CSV, ROSTER_SCREEN, LOADOUT };

struct FullRow {
  Save save;
  const char* name;
};

void PrintTo(const FullRow& row, std::ostream* out) { *out << row.name; }

// The rows of the 320 x 200 screen that the confirmation box and its shadow cover.
constexpr int BOX_TOP = 67, BOX_BOTTOM = 96;
constexpr size_t PPM_HEADER = 15;  // "P6\n320 200\n255\n"

// The pixels in which two classic shots differ, inside the box's rows and outside them.
void shot_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* inside, int* outside) {
  *inside = *outside = 0;
  ASSERT_EQ(a.size(), PPM_HEADER + 320 * 200 * 3);
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < 320 * 200; i++) {
    if (std::memcmp(&a[PPM_HEADER + 3 * i], &b[PPM_HEADER + 3 * i], 3) == 0) continue;
    const int y = int(i / 320);
    (y >= BOX_TOP && y <= BOX_BOTTOM ? *inside : *outside) += 1;
  }
}

class FullDiskWrite : public ::testing::TestWithParam<FullRow> {};

// A write that fails for want of room keeps the old file whole and leaves
// no part of the new one. The roster's save points also tell the player, in
// the front end's confirmation box over the screen, and the headless run
// ends with status 1, whether the script ends with the box up or goes on.
TEST_P(FullDiskWrite, KeepsTheOldFileAndSaysSo) {
  const FullRow& row = GetParam();
  FullDisk disk;
  if (!disk.why().empty()) GTEST_SKIP() << disk.why();
  TempDir work;
  write_text(work.file("s.fly"), "5 key 5\n10 stick 40 -20\n");
  const bool roster = row.save == Save::ROSTER_SCREEN || row.save == Save::LOADOUT;
  const std::string target = disk.file(row.save == Save::SHOT  ? "shot.ppm"
                                       : row.save == Save::CSV ? "trace.csv"
                                                               : "zr44.cfg");
  const std::vector<uint8_t> old = roster ? roster_one_pilot() : std::vector<uint8_t>{'o', 'l', 'd', '\n'};
  write_bytes(target, old);
  // The same run with room to spare, for what the screen shows.
  TempDir roomy;
  write_bytes(roomy.file("zr44.cfg"), old);
  auto run = [&](const std::string& config, const std::string& out, const std::string& keys) {
    std::vector<std::string> args = {"--data", synth_game_dir()};
    switch (row.save) {
      case Save::SHOT: args.insert(args.end(), {"--headless", "--shot", out}); break;
      case Save::CSV: args = {"--fly-script", work.file("s.fly"), "--frames", "30", "--csv", out, "--data", synth_game_dir()}; break;
      case Save::ROSTER_SCREEN:
      case Save::LOADOUT:
        args.insert(args.end(), {"--headless", "--screen", row.save == Save::LOADOUT ? "weapons" : "roster", "--keys",
                                 keys, "--shot", out});
        break;
    }
    return run_program(ZEMBREL_BIN, args, {{"LANTHORP_DATA", config}});
  };
  const char* keys = row.save == Save::LOADOUT ? "Enter" : "S";
  const RunResult plain = run(roomy.path(), roster ? work.file("plain.ppm") : roomy.file("out"), keys);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_TRUE(disk.fill());

  const RunResult r = run(disk.path(), roster ? work.file("full.ppm") : target, keys);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write " + target + ": No space left on device\n"), std::string::npos) << r.err;
  EXPECT_EQ(read_bytes(target), old);
  EXPECT_TRUE(folder_holds_only(disk.path(), {"filler", fs::path(target).filename().string()}));
  if (!roster) return;
  // The box over the screen: it differs from the roomy run's shot in the
  // box's rows only.
  int inside = 0, outside = 0;
  shot_difference(read_bytes(work.file("plain.ppm")), read_bytes(work.file("full.ppm")), &inside, &outside);
  EXPECT_GT(inside, 2000) << "no box";
  EXPECT_EQ(outside, 0);
  // A key closes it and puts back what it covered; the run still fails.
  const RunResult on = run(disk.path(), work.file("on.ppm"), std::string(keys) + ",x");
  EXPECT_EQ(on.status, 1) << on.err;
  EXPECT_EQ(read_bytes(work.file("on.ppm")), read_bytes(work.file("plain.ppm")));
  EXPECT_EQ(read_bytes(target), old);
}

const FullRow FULL_ROWS[] = {
    {Save::SHOT, "Shot"},
    {Save::CSV, "Csv"},
    {Save::ROSTER_SCREEN, "RosterScreenSave"},
    {Save::LOADOUT, "LeavingTheLoadout"},
};

INSTANTIATE_TEST_SUITE_P(Saves, FullDiskWrite, ::testing::ValuesIn(FULL_ROWS),
                         [](const ::testing::TestParamInfo<FullRow>& row) { return std::string(row.param.name); });

}  // namespace

#include "core/config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const CONFIG_VARS[] = {"LANTHORP_DATA", "APPDATA", "XDG_CONFIG_HOME", "HOME"};

// Sets the configuration folder's variables for one test and puts the
// process's own back afterwards.
class ConfigEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : CONFIG_VARS) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  void TearDown() override {
    for (const auto& [name, v] : saved_) {
      if (v)
        setenv(name.c_str(), v->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    config_dir_forget();
  }
  // Each of the four variables: a value, "" (set but empty) or null (unset).
  void use(const char* lanthorp, const char* appdata, const char* xdg, const char* home) {
    const char* values[] = {lanthorp, appdata, xdg, home};
    for (int i = 0; i < 4; i++) {
      if (values[i])
        setenv(CONFIG_VARS[i], values[i], 1);
      else
        unsetenv(CONFIG_VARS[i]);
    }
    config_dir_forget();
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(ConfigEnv, FolderChoiceInOrder) {
  std::string exe_dir = fs::read_symlink("/proc/self/exe").parent_path().string();
  const struct {
    const char *lanthorp, *appdata, *xdg, *home;
    std::string want;
  } cases[] = {
      {"/data/here", "/app", "/xdg", "/home/u", "/data/here"},  // taken as it is
      {"", "/app", "/xdg", "/home/u", "/app/zembrel"},
      {nullptr, "", "/xdg", "/home/u", "/xdg/zembrel"},
      {nullptr, nullptr, "", "/home/u", "/home/u/.config/zembrel"},
      {nullptr, nullptr, nullptr, "", exe_dir + "/config"},
  };
  for (const auto& c : cases) {
    use(c.lanthorp, c.appdata, c.xdg, c.home);
    EXPECT_EQ(config_dir(), c.want);
    EXPECT_EQ(config_path("settings.ini"), c.want + "/settings.ini");
  }
}

TEST_F(ConfigEnv, FolderIsKeptForTheRun) {
  use("/first", nullptr, nullptr, nullptr);
  EXPECT_STREQ(config_dir(), "/first");
  setenv("LANTHORP_DATA", "/second", 1);
  EXPECT_STREQ(config_dir(), "/first");
  config_dir_forget();
  EXPECT_STREQ(config_dir(), "/second");

  // A folder longer than any fixed buffer comes back whole.
  std::string long_dir = "/" + std::string(3000, 'd');
  use(long_dir.c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(config_path("zr44.cfg"), long_dir + "/zr44.cfg");
}

TEST(Paths, MakeParentDirs) {
  TempDir dir;
  std::string root = dir.path();
  EXPECT_EQ(paths_make_parent_dirs((root + "/a/b/c.txt").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(root + "/a/b"));
  EXPECT_FALSE(fs::exists(root + "/a/b/c.txt"));
  EXPECT_EQ(paths_make_parent_dirs((root + "/a/b/c.txt").c_str()), 0);  // already there
  EXPECT_EQ(paths_make_parent_dirs((root + "/out/").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(root + "/out"));
  EXPECT_FALSE(paths_is_separator('\\'));
  EXPECT_TRUE(paths_is_separator('/'));

  // Deeper than any fixed-size path buffer would hold.
  std::string deep = root;
  for (int i = 0; i < 30; i++) deep += "/" + std::string(40, char('a' + i % 26));
  ASSERT_GT(deep.size(), 1100u);
  EXPECT_EQ(paths_make_parent_dirs((deep + "/file").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(deep));

  write_text(root + "/plain", "x");
  EXPECT_EQ(paths_make_parent_dirs((root + "/plain/sub/f").c_str()), -1);
}

TEST(Paths, ListFilesBySuffixSorted) {
  TempDir dir;
  for (const char* name : {"c.json", "B.JSON", "b.json", "a.Json", ".json", "notes.txt", "json"})
    write_text(dir.file(name), "{}");
  fs::create_directory(dir.file("x.json"));
  ASSERT_EQ(mkfifo(dir.file("f.json").c_str(), 0666), 0);
  fs::create_symlink(dir.file("x.json"), dir.file("link-to-folder.json"));
  fs::create_symlink(dir.file("c.json"), dir.file("link.json"));
  fs::create_symlink(dir.file("gone"), dir.file("dangling.json"));
  std::vector<std::string> want = {"a.Json", "B.JSON", "b.json", "c.json", "link.json"};
  EXPECT_EQ(paths_list_files(dir.path().c_str(), ".json"), want);
  EXPECT_TRUE(paths_list_files(dir.file("missing").c_str(), ".json").empty());
  // Each name's own status comes along in the same order: a link's is the link's.
  std::vector<struct stat> statuses = {{}};
  EXPECT_EQ(paths_list_files(dir.path().c_str(), ".json", &statuses), want);
  ASSERT_EQ(statuses.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    struct stat own;
    ASSERT_EQ(lstat(dir.file(want[i]).c_str(), &own), 0);
    EXPECT_EQ(statuses[i].st_ino, own.st_ino) << want[i];
    EXPECT_EQ(statuses[i].st_mode, own.st_mode) << want[i];
  }
  EXPECT_TRUE(S_ISLNK(statuses[4].st_mode));
}

TEST(Paths, ReadFile) {
  TempDir dir;
  std::string text;
  write_bytes(dir.file("bin"), {'a', 0, '\r', '\n', 0xFF});
  ASSERT_TRUE(paths_read_file(dir.file("bin").c_str(), &text));
  EXPECT_EQ(text, std::string("a\0\r\n\xFF", 5));

  errno = 0;
  EXPECT_FALSE(paths_read_file(dir.file("missing").c_str(), &text));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(paths_read_file(dir.path().c_str(), &text));
  EXPECT_EQ(errno, EISDIR);
  // A file without end is no regular file and refused before any read.
  errno = 0;
  EXPECT_FALSE(paths_read_file("/dev/zero", &text));
  EXPECT_EQ(errno, PATHS_NOT_REGULAR);
  EXPECT_STREQ(paths_error(errno), "not a regular file");
  // More than the limit: EFBIG; the bytes reader stops at the limit instead.
  errno = 0;
  EXPECT_FALSE(paths_read_file(dir.file("bin").c_str(), &text, 4));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(text, std::string("a\0\r\n\xFF", 5));  // untouched on failure
  Bytes head;
  uint64_t size = 0;
  ASSERT_TRUE(paths_read_bytes(dir.file("bin").c_str(), 2, &head, &size));
  EXPECT_EQ(head, (Bytes{'a', 0}));
  EXPECT_EQ(size, 5u);
}

// What stands at a path where a file is read or written: made in the test's
// own folder. A device needs mknod (root, as in CI); without it those rows
// are left out.
enum class Odd { FOLDER, FIFO, NULL_DEVICE, FULL_DEVICE, FILE_LINK, DANGLING_LINK, LINK_CHAIN, LINK_LOOP };

bool make_odd(Odd kind, const std::string& path) {
  switch (kind) {
    case Odd::FOLDER: return mkdir(path.c_str(), 0777) == 0;
    case Odd::FIFO: return mkfifo(path.c_str(), 0666) == 0;
    case Odd::NULL_DEVICE: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case Odd::FULL_DEVICE: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    case Odd::FILE_LINK:
      write_text(fs::path(path).parent_path().string() + "/target", "old\n");
      return symlink("target", path.c_str()) == 0;
    case Odd::DANGLING_LINK: return symlink("target", path.c_str()) == 0;  // relative to its folder
    case Odd::LINK_CHAIN:
      return symlink("target", (path + ".hop").c_str()) == 0 &&
             symlink((fs::path(path).filename().string() + ".hop").c_str(), path.c_str()) == 0;
    case Odd::LINK_LOOP: return symlink(fs::path(path).filename().c_str(), path.c_str()) == 0;
  }
  return false;
}

// The names a folder holds, sorted.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Paths, ReadsOnlyRegularFiles) {
  const struct {
    Odd kind;
    int error;
  } cases[] = {
      {Odd::FOLDER, EISDIR},         {Odd::FIFO, PATHS_NOT_REGULAR},   {Odd::NULL_DEVICE, PATHS_NOT_REGULAR},
      {Odd::DANGLING_LINK, ENOENT},  {Odd::LINK_LOOP, ELOOP},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("in");
    if (!make_odd(c.kind, path)) {
      std::fprintf(stderr, "cannot make kind %d here: row left out\n", int(c.kind));
      continue;
    }
    // A FIFO without a writer would block an ordinary open: this returns at once.
    std::string text = "kept";
    Bytes bytes = {1};
    errno = 0;
    EXPECT_FALSE(paths_read_file(path.c_str(), &text)) << int(c.kind);
    EXPECT_EQ(errno, c.error) << int(c.kind);
    errno = 0;
    EXPECT_FALSE(paths_read_bytes(path.c_str(), 10, &bytes)) << int(c.kind);
    EXPECT_EQ(errno, c.error) << int(c.kind);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(bytes, Bytes{1});
  }
}

// Both writers over what may stand at the path. A file the program keeps is
// a regular file or a link to one: a FIFO or device there is refused at once
// (a FIFO without a reader is never waited on; a hang fails on the test's
// time limit). An output named on the command line writes a FIFO (its
// reader gets the data) or a device directly.
TEST(Paths, ReplaceKeepsWhatStandsThere) {
  struct Case {
    Odd kind;
    bool output;  // paths_write_output, else paths_replace_file
    bool ok;
    int error;
    const char* target;  // the file that gets the data, "" when none
  };
  const Case cases[] = {
      {Odd::FOLDER, false, false, EISDIR, ""},
      {Odd::FOLDER, true, false, EISDIR, ""},
      {Odd::FIFO, false, false, PATHS_NOT_REGULAR, ""},
      {Odd::FIFO, true, true, 0, ""},
      {Odd::NULL_DEVICE, false, false, PATHS_NOT_REGULAR, ""},
      {Odd::NULL_DEVICE, true, true, 0, ""},
      {Odd::FULL_DEVICE, false, false, PATHS_NOT_REGULAR, ""},
      {Odd::FULL_DEVICE, true, false, ENOSPC, ""},
      {Odd::FILE_LINK, false, true, 0, "target"},
      {Odd::FILE_LINK, true, true, 0, "target"},
      {Odd::DANGLING_LINK, false, true, 0, "target"},
      {Odd::DANGLING_LINK, true, true, 0, "target"},
      {Odd::LINK_CHAIN, false, true, 0, "target"},
      {Odd::LINK_LOOP, false, false, ELOOP, ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(int(c.kind)) + (c.output ? " output" : " kept file");
    TempDir dir;
    const std::string path = dir.file("out");
    std::unique_ptr<FifoReader> reader;
    if (c.kind == Odd::FIFO && c.output)
      reader = std::make_unique<FifoReader>(path);
    else if (!make_odd(c.kind, path)) {
      std::fprintf(stderr, "cannot make kind %d here: row left out\n", int(c.kind));
      continue;
    }
    const std::vector<std::string> names = folder_names(dir.path());
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0) << what;
    errno = 0;
    EXPECT_EQ((c.output ? paths_write_output : paths_replace_file)(path.c_str(), "data\n", 5), c.ok) << what;
    if (!c.ok) {
      EXPECT_EQ(errno, c.error) << what;
    }
    // The same node stays at the path: never a regular file put in its place.
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << what;
    EXPECT_EQ(after.st_ino, before.st_ino) << what;
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << what;
    if (reader) {
      EXPECT_EQ(reader->finish(), "data\n");
    }
    if (*c.target) {
      EXPECT_EQ(read_text(dir.file(c.target)), "data\n") << what;
    }
    // Nothing else is left in the folder: no temporary file.
    std::vector<std::string> want = names;
    if (*c.target && std::find(want.begin(), want.end(), c.target) == want.end()) want.push_back(c.target);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folder_names(dir.path()), want) << what;
  }
}

TEST(Paths, ReplaceFileRenamesOverTheOld) {
  TempDir dir;
  std::string path = dir.file("f.ini");
  ASSERT_TRUE(paths_replace_file(path.c_str(), "new file\n", 9));
  EXPECT_EQ(read_text(path), "new file\n");

  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(paths_replace_file(path.c_str(), "", 0));
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(read_text(path), "");
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file, not rewritten in place
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"f.ini"});
}

TEST(Paths, ReplaceFileFailureKeepsTheOld) {
  TempDir dir;
  // A folder in the way of the new file: nothing is written.
  fs::create_directory(dir.file("busy"));
  write_text(dir.file("busy/x"), "kept");
  errno = 0;
  EXPECT_FALSE(paths_replace_file(dir.file("busy").c_str(), "data", 4));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(read_text(dir.file("busy/x")), "kept");

  // The temporary file cannot be made: the old file stays.
  const std::string old = dir.file(unsavable_name());
  write_text(old, "old");
  errno = 0;
  EXPECT_FALSE(paths_replace_file(old.c_str(), "data", 4));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(read_text(old), "old");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"busy", unsavable_name()}));

  errno = 0;
  EXPECT_FALSE(paths_replace_file(dir.file("none/f").c_str(), "data", 4));
  EXPECT_EQ(errno, ENOENT);
}

// Stale files of any name beside the target, left by a run that was cut off
// or put there by someone else, are neither followed, truncated nor written:
// a hard link or a symbolic link named like the old temporary file, and a
// link at the very name the next replace draws.
TEST(Paths, ReplaceNeverWritesThroughAStaleFile) {
  TempDir dir;
  const std::string path = dir.file("zr44.cfg");
  write_text(path, "old");
  write_text(dir.file("other"), "theirs");
  ASSERT_EQ(link(dir.file("other").c_str(), (path + ".new").c_str()), 0);
  write_text(dir.file("mine"), "mine");
  ASSERT_EQ(symlink(dir.file("mine").c_str(), (path + ".tmp").c_str()), 0);
  for (bool output : {false, true}) {
    ASSERT_TRUE((output ? paths_write_output : paths_replace_file)(path.c_str(), "new", 3));
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(read_text(dir.file("other")), "theirs");
    EXPECT_EQ(read_text(path + ".new"), "theirs");
    EXPECT_EQ(read_text(dir.file("mine")), "mine");
  }
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"mine", "other", "zr44.cfg", "zr44.cfg.new",
                                                                 "zr44.cfg.tmp"}));
  // Temporary names are fresh each time, beside the target.
  const std::string a = paths_temp_name(path.c_str()), b = paths_temp_name(path.c_str());
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), path.size() + 1 + 12 + 4);
  EXPECT_EQ(a.compare(0, path.size() + 1, path + "."), 0);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef", path.size() + 1), path.size() + 13);
  EXPECT_EQ(a.substr(path.size() + 13), ".tmp");
}

// A save killed between its temporary file and the rename leaves that file
// for good; the next save of the same file, by any of the three writers,
// removes it. Nothing else goes: a temporary file that a save in progress
// holds (its lock), another file's, names only like one, and a link or a
// folder of such a name.
TEST(Paths, ASaveRemovesTheTemporaryFilesKilledSavesLeft) {
  const std::string killed[] = {"zr44.cfg.0123456789ab.tmp", "zr44.cfg.ffffffffffff.tmp"};
  const std::string kept[] = {"zr44.cfg.a1b2c3d4e5f6.tmp",  // a save in progress
                              "settings.ini.0123456789ab.tmp", "zr44.cfg.0123456789AB.tmp",
                              "zr44.cfg.0123456789a.tmp",      "zr44.cfg.0123456789abc.tmp",
                              "zr44.cfg.0123456789ab.tmp~",    "zr44.cfg.tmp",
                              "xzr44.cfg.0123456789ab.tmp",    "zr44.cfg.012345678zab.tmp"};
  enum Writer { REPLACE, OUTPUT, PIECES };
  for (Writer w : {REPLACE, OUTPUT, PIECES}) {
    TempDir dir;
    const std::string path = dir.file("zr44.cfg");
    write_text(path, "old");
    for (const std::string& name : killed) write_text(dir.file(name), "cut off");
    for (const std::string& name : kept) write_text(dir.file(name), "kept");
    ASSERT_EQ(symlink(path.c_str(), dir.file("zr44.cfg.000000000000.tmp").c_str()), 0);
    fs::create_directory(dir.file("zr44.cfg.111111111111.tmp"));
    const int in_progress = open(dir.file(kept[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in_progress, 0);
    ASSERT_EQ(flock(in_progress, LOCK_EX), 0);
    if (w == PIECES) {
      PathsOutput out;
      ASSERT_TRUE(paths_output_open(path.c_str(), &out));
      ASSERT_EQ(std::fputs("new", out.file), 1);
      ASSERT_TRUE(paths_output_finish(&out));
    } else {
      ASSERT_TRUE((w == OUTPUT ? paths_write_output : paths_replace_file)(path.c_str(), "new", 3));
    }
    close(in_progress);
    EXPECT_EQ(read_text(path), "new") << w;
    std::vector<std::string> want(std::begin(kept), std::end(kept));
    want.insert(want.end(), {"zr44.cfg", "zr44.cfg.000000000000.tmp", "zr44.cfg.111111111111.tmp"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folder_names(dir.path()), want) << w;
    for (const std::string& name : kept) EXPECT_EQ(read_text(dir.file(name)), "kept") << w << " " << name;
  }
}

// Two savers of one file at the same time (say, two copies of the program)
// never take each other's temporary file: every save of each succeeds, and
// the file is always one of them whole.
TEST(Paths, ConcurrentSaversBothSucceed) {
  TempDir dir;
  const std::string path = dir.file("zr44.cfg");
  constexpr int ROUNDS = 300;
  const std::string texts[2] = {std::string(235, 'a'), std::string(235, 'b')};
  int failures[2] = {0, 0};
  std::vector<std::thread> savers;
  for (int k = 0; k < 2; k++)
    savers.emplace_back([&, k] {
      for (int round = 0; round < ROUNDS; round++)
        if (!paths_replace_file(path.c_str(), texts[k].data(), texts[k].size())) failures[k]++;
    });
  for (std::thread& t : savers) t.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
  const std::string now = read_text(path);
  EXPECT_TRUE(now == texts[0] || now == texts[1]) << now;
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"zr44.cfg"});
}

}  // namespace

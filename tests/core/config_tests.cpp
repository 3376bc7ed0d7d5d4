#include "core/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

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
  fs::create_symlink(dir.file("x.json"), dir.file("link-to-folder.json"));
  fs::create_symlink(dir.file("c.json"), dir.file("link.json"));
  fs::create_symlink(dir.file("gone"), dir.file("dangling.json"));
  std::vector<std::string> want = {"a.Json", "B.JSON", "b.json", "c.json", "link.json"};
  EXPECT_EQ(paths_list_files(dir.path().c_str(), ".json"), want);
  EXPECT_TRUE(paths_list_files(dir.file("missing").c_str(), ".json").empty());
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
  // A file without end is refused instead of filling memory.
  errno = 0;
  EXPECT_FALSE(paths_read_file("/dev/zero", &text));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(text, std::string("a\0\r\n\xFF", 5));  // untouched on failure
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
  EXPECT_FALSE(fs::exists(path + ".new"));
}

TEST(Paths, ReplaceFileFailureKeepsTheOld) {
  TempDir dir;
  // A folder in the way of the new file: nothing is written.
  fs::create_directory(dir.file("busy"));
  write_text(dir.file("busy/x"), "kept");
  errno = 0;
  EXPECT_FALSE(paths_replace_file(dir.file("busy").c_str(), "data", 4));
  EXPECT_NE(errno, 0);
  EXPECT_EQ(read_text(dir.file("busy/x")), "kept");
  EXPECT_FALSE(fs::exists(dir.file("busy.new")));

  // The temporary file cannot be made: the old file stays.
  write_text(dir.file("old.ini"), "old");
  fs::create_directory(dir.file("old.ini.new"));
  errno = 0;
  EXPECT_FALSE(paths_replace_file(dir.file("old.ini").c_str(), "data", 4));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(read_text(dir.file("old.ini")), "old");

  errno = 0;
  EXPECT_FALSE(paths_replace_file(dir.file("none/f").c_str(), "data", 4));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace

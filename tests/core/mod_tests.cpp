// The small mods' start hooks: the readable save copy after every roster
// save, and the absolute throttle.
#include "core/mod.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/bind.h"
#include "core/mods.h"
#include "core/settings.h"
#include "frontend/roster.h"
#include "tests/support/test_support.h"

namespace {

void start_mods(const char* settings) {
  settings_load_text(settings);
  mods_reset();
  bind_reset();
  roster_set_after_save(nullptr);
  testing::internal::CaptureStderr();
  mods_init();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

struct RosterScope {
  TempDir dir;
  std::string cfg = dir.file("zr44.cfg");
  RosterScope() {
    roster_set_paths(cfg.c_str(), nullptr);
    roster_defaults();
    career.pilot.active = 1;
    std::strcpy(career.pilot.name, "Irina");
    career.pilot.total_score = 4321;
  }
  ~RosterScope() {
    roster_restore();
    roster_set_after_save(nullptr);
    roster_defaults();
  }
};

TEST(SmallMods, TheSaveCopyIsTheExportOfEverySave) {
  RosterScope r;
  const std::string copy = r.cfg + ".txt";
  start_mods("[mods]\nsave_text = off\n");
  ASSERT_TRUE(roster_save());
  EXPECT_FALSE(file_exists(copy)) << "the mod off";

  start_mods("[mods]\nsave_text = on\n");
  ASSERT_TRUE(roster_save());
  const std::string exported = r.dir.file("exported.txt");
  ASSERT_EQ(roster_export_save(r.cfg.c_str(), exported.c_str()), 0);
  EXPECT_EQ(read_text(copy), read_text(exported));
  EXPECT_NE(read_text(copy).find("4321"), std::string::npos);

  // The next save rewrites it; a save under a snapshot writes neither file.
  career.pilot.total_score = 999;
  ASSERT_TRUE(roster_save());
  EXPECT_NE(read_text(copy).find("999"), std::string::npos);
  const std::string before = read_text(copy);
  roster_snapshot();
  career.pilot.total_score = 5;
  EXPECT_TRUE(roster_save());
  roster_restore();
  EXPECT_EQ(read_text(copy), before);
}

TEST(SmallMods, ASaveCopyThatCannotBeWrittenKeepsTheOldOne) {
  RosterScope r;
  uint8_t image[ROSTER_FILE_SIZE] = {ROSTER_MAGIC};
  // A copy whose temporary file cannot be made beside it keeps its old text.
  const std::string long_cfg = r.dir.file(unsavable_name());
  write_text(long_cfg + ".txt", "old copy\n");
  EXPECT_EQ(mod_save_text_write(image, long_cfg.c_str()), -1);
  EXPECT_EQ(read_text(long_cfg + ".txt"), "old copy\n");
  EXPECT_EQ(mod_save_text_write(image, r.cfg.c_str()), 0);
  EXPECT_EQ(read_text(r.cfg + ".txt").rfind("; Zr-44 Halvreth pilot roster", 0), 0u);
  // The roster's own save does not depend on the copy's: a FIFO in the
  // copy's place is refused at once (never waited on) and stays.
  start_mods("[mods]\nsave_text = on\n");
  std::remove((r.cfg + ".txt").c_str());
  ASSERT_EQ(mkfifo((r.cfg + ".txt").c_str(), 0666), 0);
  EXPECT_EQ(mod_save_text_write(image, r.cfg.c_str()), -1);
  EXPECT_TRUE(roster_save());
  EXPECT_EQ(read_bytes(r.cfg).size(), ROSTER_FILE_SIZE);
  struct stat st;
  ASSERT_EQ(lstat((r.cfg + ".txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(SmallMods, AbsoluteThrottleFollowsTheMod) {
  start_mods("[mods]\nabsolute_throttle = off\n");
  EXPECT_FALSE(bind_absolute_throttle());
  start_mods("[mods]\nabsolute_throttle = on\n");
  EXPECT_TRUE(bind_absolute_throttle());
  mods_reset();
  bind_reset();
}

}  // namespace

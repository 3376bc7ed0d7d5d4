#include "frontend/roster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/rng.h"
#include "tests/support/test_support.h"

namespace {

using Image = std::vector<uint8_t>;

constexpr size_t PILOTS = 11;
constexpr size_t PILOT = 56;

// A 235-byte roster with the default options and empty slots.
Image blank_image() {
  Image b(ROSTER_FILE_SIZE, 0);
  b[0] = 0xBB;
  const uint8_t options[10] = {4, 2, 0xFF, 2, 2, 1, 1, 1, 1, 0};
  std::memcpy(&b[1], options, 10);
  return b;
}

uint8_t* slot_at(Image& b, int slot) { return &b[PILOTS + size_t(slot) * PILOT]; }

// An active pilot: name, score, rank, year and a full loadout; the name's
// tail holds leftovers of a longer earlier name.
void put_pilot(Image& b, int slot, const char* name, uint32_t score, uint8_t rank, uint8_t year) {
  uint8_t* r = slot_at(b, slot);
  r[0] = 1;
  std::memcpy(r + 1, name, std::strlen(name));
  r[32] = 1;
  r[33] = uint8_t(score);
  r[34] = uint8_t(score >> 8);
  r[35] = uint8_t(score >> 16);
  r[36] = uint8_t(score >> 24);
  r[37] = 0x05;
  r[38] = 3;
  r[39] = 0x02;
  r[40] = year;
  r[41] = rank;
  r[42] = 0x34;
  r[43] = 0x12;
  r[44] = 1;
  for (int i = 0; i < 11; i++) r[45 + i] = uint8_t(i + 1);
}

class Roster : public ::testing::Test {
 protected:
  void SetUp() override {
    roster_restore();
    roster_set_after_save(nullptr);
    roster_defaults();
    roster_set_paths(path().c_str(), data_.path().c_str());
  }
  void TearDown() override {
    roster_restore();
    roster_set_after_save(nullptr);
  }
  std::string path() const { return dir_.file("zr44.cfg"); }
  std::string fallback() const { return data_.file("zr44.cfg"); }

  TempDir dir_;
  TempDir data_;
};

TEST_F(Roster, LoadTakesOnlyWholeRostersWithTheMagicByte) {
  struct Case {
    const char* what;
    size_t size;
    uint8_t magic;
    bool at_roster_path;  // else only in the data folder
    bool loads;
  };
  const Case cases[] = {
      {"234 bytes", 234, 0xBB, true, false},  {"235 bytes", 235, 0xBB, true, true},
      {"236 bytes", 236, 0xBB, true, true},   {"300 bytes", 300, 0xBB, true, true},
      {"bad magic", 235, 0xBA, true, false},  {"the data folder's copy", 235, 0xBB, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path().c_str());
    std::remove(fallback().c_str());
    Image b = blank_image();
    put_pilot(b, 1, "Ivanov", 1234, 2, 1);
    b[0] = c.magic;
    b.resize(c.size, 0x77);
    write_bytes(c.at_roster_path ? path() : fallback(), b);
    roster_defaults();
    EXPECT_EQ(roster_load(true), c.loads);
    if (c.loads) {
      EXPECT_EQ(career.slot, 1);
      EXPECT_STREQ(career.pilot.name, "Ivanov");
      EXPECT_EQ(career.pilot.total_score, 1234u);
      EXPECT_EQ(career.tier, 1);
    } else {
      EXPECT_EQ(career.pilot.active, 0);
      EXPECT_EQ(career.options.video, 4);
      EXPECT_EQ(career.pilots[1].active, 0);
    }
  }
  // No file anywhere.
  std::remove(path().c_str());
  std::remove(fallback().c_str());
  EXPECT_FALSE(roster_load(true));
}

TEST_F(Roster, TheFallbackIsOnlyForARosterThatCannotBeOpened) {
  Image shortfile(100, 0xBB);
  write_bytes(path(), shortfile);
  Image good = blank_image();
  put_pilot(good, 0, "Petrov", 5, 0, 0);
  write_bytes(fallback(), good);
  EXPECT_FALSE(roster_load(true));
  roster_set_paths(path().c_str(), nullptr);
  std::remove(path().c_str());
  EXPECT_FALSE(roster_load(true));
}

TEST_F(Roster, OptionBytes) {
  Image b = blank_image();
  const uint8_t options[10] = {1, 3, 0x05, 255, 0, 2, 7, 0, 0, 1};
  std::memcpy(&b[1], options, 10);
  write_bytes(path(), b);

  ASSERT_TRUE(roster_load(false));
  EXPECT_EQ(std::memcmp(&career.options, blank_image().data() + 1, 10), 0) << "defaults kept";

  ASSERT_TRUE(roster_load(true));
  const uint8_t want[10] = {1, 3, 0x05, 2, 0, 2, 7, 0, 0, 1};  // a sound device of 255 is AdLib
  EXPECT_EQ(std::memcmp(&career.options, want, 10), 0);
}

TEST_F(Roster, DefaultsAreAFreshGame) {
  roster_defaults();
  const uint8_t want[10] = {4, 2, 0xFF, 2, 2, 1, 1, 1, 1, 0};
  EXPECT_EQ(std::memcmp(&career.options, want, 10), 0);
  EXPECT_EQ(career.time_of_day_roll, 1);
  EXPECT_EQ(career.pilot.active, 0);
  EXPECT_STREQ(career.pilot.name, "");
  const uint8_t rank0[11] = {0, 6, 8, 4, 4, 3, 3, 3, 3, 0, 1};
  EXPECT_EQ(std::memcmp(career.pilot.loadout, rank0, 11), 0);
}

TEST_F(Roster, TheFirstActiveSlotIsCurrentAndOutOfRangeBytesReadAsZero) {
  Image b = blank_image();
  put_pilot(b, 2, "Sidorov", 99, 9, 5);
  put_pilot(b, 3, "Popov", 1, 6, 2);
  write_bytes(path(), b);
  ASSERT_TRUE(roster_load(true));
  EXPECT_EQ(career.slot, 2);
  EXPECT_STREQ(career.pilot.name, "Sidorov");
  EXPECT_EQ(career.pilot.rank, 0);
  EXPECT_EQ(career.pilot.year, 0);
  EXPECT_EQ(career.tier, 0);
  EXPECT_EQ(career.pilot.promo_points, 0x1234);
  EXPECT_EQ(career.pilot.loadout_chosen, 1);
  EXPECT_EQ(career.pilot.loadout[10], 11);

  EXPECT_EQ(roster_pilot_select(3), 4);  // a colonel flies tier 4
  EXPECT_STREQ(career.pilot.name, "Popov");
  EXPECT_EQ(roster_pilot_select(0), 0);
  EXPECT_EQ(career.slot, 0);
  EXPECT_EQ(career.pilot.active, 0);

  // No active slot at all: slot 0 and the empty pilot.
  write_bytes(path(), blank_image());
  roster_pilot_select(3);
  ASSERT_TRUE(roster_load(true));
  EXPECT_EQ(career.slot, 0);
  EXPECT_EQ(career.pilot.active, 0);
}

TEST_F(Roster, LoadThenSaveKeepsEveryByte) {
  Image b = blank_image();
  b[1] = 5;
  b[10] = 1;
  put_pilot(b, 1, "Kuznetsov", 0xFFFFFFF0u, 6, 2);
  slot_at(b, 1)[1 + 20] = 0x41;  // leftovers after the name's NUL
  slot_at(b, 1)[1 + 30] = 0x42;
  put_pilot(b, 3, "Volkov", 7, 9, 5);  // out of range, but not the current slot
  slot_at(b, 2)[1] = 'x';              // an inactive slot with old bytes
  slot_at(b, 2)[41] = 200;
  write_bytes(path(), b);
  ASSERT_TRUE(roster_load(true));
  ASSERT_TRUE(roster_save());
  EXPECT_EQ(read_bytes(path()), b);
}

TEST_F(Roster, StoringAPilotKeepsTheNameBytesAfterItsEnd) {
  Image b = blank_image();
  put_pilot(b, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", 1, 0, 0);  // 31 characters, no NUL
  put_pilot(b, 1, "Alexandrovich", 1, 0, 0);
  write_bytes(path(), b);
  ASSERT_TRUE(roster_load(true));
  EXPECT_STREQ(career.pilot.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");  // read as 30
  roster_pilot_store();
  EXPECT_EQ(career.pilots[0].name[29], 'd');
  EXPECT_EQ(career.pilots[0].name[30], 0);

  EXPECT_EQ(roster_pilot_store_select(1), 0);
  std::strcpy(career.pilot.name, "Ivan");
  career.pilot.total_score = 77;
  roster_pilot_store();
  const PilotRecord& r = career.pilots[1];
  EXPECT_EQ(std::memcmp(r.name, "Ivan\0ndrovich\0", 15), 0);
  EXPECT_EQ(r.total_score[0], 77);

  // An inactive pilot stores an empty name; the rest of the old name stays.
  career.pilot.active = 0;
  roster_pilot_store();
  EXPECT_EQ(std::memcmp(r.name, "\0van\0ndrovich", 14), 0);
  EXPECT_EQ(r.active, 0);
}

TEST_F(Roster, StoreSelectPacksTheCurrentPilotFirst) {
  Image b = blank_image();
  put_pilot(b, 0, "First", 10, 1, 0);
  put_pilot(b, 2, "Third", 20, 5, 1);
  write_bytes(path(), b);
  ASSERT_TRUE(roster_load(true));
  career.pilot.total_score = 500;
  EXPECT_EQ(roster_pilot_store_select(2), 3);
  EXPECT_STREQ(career.pilot.name, "Third");
  EXPECT_EQ(career.pilots[0].total_score[0], 500 & 0xFF);
  EXPECT_EQ(career.pilots[0].total_score[1], 500 >> 8);
  career.pilot.rank = 6;  // promoted: the same slot reports the new tier
  EXPECT_EQ(roster_pilot_store_select(2), 4);
  EXPECT_EQ(career.pilots[2].rank, 6);
}

TEST_F(Roster, DefaultLoadoutByRankUnlessChosen) {
  const uint8_t rows[7][11] = {
      {0, 6, 8, 4, 4, 3, 3, 3, 3, 0, 1},  {0, 6, 9, 4, 4, 4, 3, 3, 3, 0, 1},
      {0, 7, 10, 4, 4, 4, 4, 3, 3, 0, 1}, {0, 7, 10, 5, 5, 4, 4, 4, 4, 0, 1},
      {0, 7, 10, 5, 5, 5, 5, 4, 4, 0, 2}, {0, 7, 10, 5, 5, 5, 5, 5, 5, 0, 2},
      {0, 7, 10, 4, 4, 3, 3, 3, 3, 0, 2},
  };
  for (int rank = 0; rank < 7; rank++) {
    career.pilot.loadout_chosen = 0;
    career.pilot.rank = uint8_t(rank);
    roster_default_loadout();
    EXPECT_EQ(std::memcmp(career.pilot.loadout, rows[rank], 11), 0) << rank;
  }
  career.pilot.loadout_chosen = 1;
  career.pilot.rank = 0;
  roster_default_loadout();
  EXPECT_EQ(std::memcmp(career.pilot.loadout, rows[6], 11), 0);
}

TEST_F(Roster, TimeOfDayRollsOnlyWhenFlagged) {
  rng_set_picks("0,1,2,3,4,5,6,7");
  const uint8_t want[8] = {0, 0, 0, 0, 1, 2, 3, 4};
  for (int i = 0; i < 8; i++) {
    career.time_of_day_roll = 1;
    roster_roll_time_of_day();
    EXPECT_EQ(career.time_of_day, want[i]) << i;
    EXPECT_EQ(career.time_of_day_roll, 0);
  }
  uint32_t calls = rng_calls();
  roster_roll_time_of_day();
  EXPECT_EQ(rng_calls(), calls) << "no draw without the flag";
  rng_set_picks(nullptr);
}

TEST_F(Roster, ASnapshotWritesNothingAndRestoresAllButTheOptions) {
  Image b = blank_image();
  put_pilot(b, 0, "Orlov", 100, 3, 1);
  write_bytes(path(), b);
  ASSERT_TRUE(roster_load(true));
  int hook_calls = 0;
  static int* calls;
  calls = &hook_calls;
  roster_set_after_save([](const uint8_t*, const char*) { return ++*calls; });

  roster_snapshot();
  EXPECT_TRUE(roster_snapshot_held());
  career.pilot.total_score = 999999;
  std::strcpy(career.pilot.name, "Explorer");
  career.mission_score = 50;
  career.options.sound_device = 4;  // chosen in the in-flight menu meanwhile
  roster_snapshot();                // a second snapshot does not replace the first
  EXPECT_TRUE(roster_save());
  EXPECT_EQ(read_bytes(path()), b);
  EXPECT_EQ(hook_calls, 0);

  roster_restore();
  EXPECT_FALSE(roster_snapshot_held());
  EXPECT_EQ(career.pilot.total_score, 100u);
  EXPECT_STREQ(career.pilot.name, "Orlov");
  EXPECT_EQ(career.mission_score, 0);
  EXPECT_EQ(career.options.sound_device, 4);

  ASSERT_TRUE(roster_save());
  EXPECT_EQ(hook_calls, 1);
  Image want = b;
  want[4] = 4;
  EXPECT_EQ(read_bytes(path()), want);
}

TEST_F(Roster, AFailedSaveKeepsTheOldFile) {
  Image b = blank_image();
  put_pilot(b, 0, "Orlov", 100, 3, 1);
  write_bytes(path(), b);
  ASSERT_TRUE(roster_load(true));
  static int calls;
  calls = 0;
  roster_set_after_save([](const uint8_t*, const char*) { return ++calls; });
  career.pilot.total_score = 5;
  // The temporary file beside the roster cannot be created.
  ASSERT_EQ(mkdir((path() + ".new").c_str(), 0755), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(roster_save());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cannot write " + path() + ": Is a directory\n");
  EXPECT_EQ(read_bytes(path()), b);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(career.pilot.total_score, 5u) << "the career stays in memory";
  rmdir((path() + ".new").c_str());
}

TEST_F(Roster, SaveCreatesTheFoldersAndCallsTheHook) {
  std::string deep = dir_.file("a/b/zr44.cfg");
  roster_set_paths(deep.c_str(), nullptr);
  std::strcpy(career.pilot.name, "Novak");
  career.pilot.active = 1;
  static std::string seen_path;
  static Image seen;
  roster_set_after_save([](const uint8_t* image, const char* p) {
    seen.assign(image, image + ROSTER_FILE_SIZE);
    seen_path = p;
    return 0;
  });
  ASSERT_TRUE(roster_save());
  Image written = read_bytes(deep);
  ASSERT_EQ(written.size(), ROSTER_FILE_SIZE);
  EXPECT_EQ(written[0], 0xBB);
  EXPECT_EQ(std::memcmp(&written[PILOTS + 1], "Novak", 6), 0);
  EXPECT_EQ(seen, written);
  EXPECT_EQ(seen_path, deep);
}

TEST_F(Roster, PathsDefaultToTheConfigurationFolder) {
  roster_set_paths(nullptr, nullptr);
  std::string p = roster_path();
  EXPECT_GE(p.size(), 9u);
  EXPECT_EQ(p.substr(p.size() - 9), "/zr44.cfg");
  std::string long_path = dir_.path() + "/" + std::string(1500, 'd') + "/zr44.cfg";
  roster_set_paths(long_path.c_str(), nullptr);
  EXPECT_EQ(roster_path(), long_path);
}

}  // namespace

/*
 * Exercises the roster module against a 235-byte binary image built by hand: an 11-byte header
 * (the magic byte, then ten option bytes) followed by four 56-byte pilot records. The helpers
 * assemble images that are written into temporary folders; the Roster fixture points the module at
 * those folders and clears its snapshot and save hook around each Roster test. The tests drive
 * load, select, store, save and snapshot through the shared career state, then compare memory or
 * file bytes against the image. The RosterText tests convert images to text through a real stream
 * and parse text back, checking that every byte survives the round trip.
 */
#include "frontend/roster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/rng.h"
#include "tests/support/test_support.h"

namespace {

using Image = std::vector<uint8_t>;

// Offset of the first pilot record, which is the header length: one magic byte plus ten options.
// With PILOT at 56, the whole image is 11 + 4 * 56 = 235 bytes.
constexpr size_t PILOTS = 11;
constexpr size_t PILOT = 56;

// A 235-byte roster with the default options and empty slots.
Image blank_image() {
  // Zero-filled, so every slot reads as inactive with an empty name; the option bytes are the same
  // ones DefaultsAreAFreshGame expects after roster_defaults.
  Image b(ROSTER_FILE_SIZE, 0);
  b[0] = 0xBB;
  const uint8_t options[10] = {4, 2, 0xFF, 2, 2, 1, 1, 1, 1, 0};
  std::memcpy(&b[1], options, 10);
  return b;
}

// The slot is not range-checked. Slot 3 starts at 11 + 3 * 56 = 179 and ends at byte 234, the last
// byte of the image.
uint8_t* slot_at(Image& b, int slot) { return &b[PILOTS + size_t(slot) * PILOT]; }

// An active pilot: name, score, rank, year and a full loadout; the name's
// tail holds leftovers of a longer earlier name.
void put_pilot(Image& b, int slot, const char* name, uint32_t score, uint8_t rank, uint8_t year) {
  // Record offsets as the text export names them: 0 active, 1..31 name, 32 pravda_ok, 33..36 score
  // little-endian, 37 medals, 38 win streak, 39 campaigns won, 40 year, 41 rank, 42..43 promo
  // points little-endian (0x1234 here), 44 loadout chosen, 45..55 the eleven hardpoints, set to
  // 1..11.
  uint8_t* r = slot_at(b, slot);
  r[0] = 1;
  // The terminating NUL is not copied, so the bytes after the name keep whatever the image already
  // held, and a 31-character name fills the field with no terminator.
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
  // Restoring first drops any snapshot a previous test left held, so roster_defaults and the new
  // paths start from live state rather than a frozen copy.
  void SetUp() override {
    roster_restore();
    roster_set_after_save(nullptr);
    roster_defaults();
    // The first path is the roster itself; the second is the data folder that loading falls back
    // to.
    roster_set_paths(path().c_str(), data_.path().c_str());
  }
  void TearDown() override {
    roster_restore();
    roster_set_after_save(nullptr);
  }
  std::string path() const { return dir_.file("zr44.cfg"); }
  // Same file name as path(), but in the second folder, which is the one the loader falls back to.
  std::string fallback() const { return data_.file("zr44.cfg"); }

  TempDir dir_;
  TempDir data_;
};

// Loading needs at least 235 bytes and the 0xBB magic; bytes past 235 are ignored. A roster
// missing from the roster path is read from the data folder. A refused file leaves the defaults in
// place.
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
      {"an empty file", 0, 0xBB, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path().c_str());
    std::remove(fallback().c_str());
    Image b = blank_image();
    put_pilot(b, 1, "Ivanov", 1234, 2, 1);
    b[0] = c.magic;
    // Truncates for the 234-byte and empty cases, and pads the longer cases with 0x77 so the
    // trailing bytes cannot pass for zeros.
    b.resize(c.size, 0x77);
    write_bytes(c.at_roster_path ? path() : fallback(), b);
    // Reset before each load so a refused file can be told apart from pilots left over by the
    // previous case.
    roster_defaults();
    EXPECT_EQ(roster_load(true), c.loads);
    if (c.loads) {
      EXPECT_EQ(career.slot, 1);
      EXPECT_STREQ(career.pilot.name, "Ivanov");
      EXPECT_EQ(career.pilot.total_score, 1234u);
      // The tier follows the rank: rank 2 gives tier 1 here.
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

// A roster that exists but is too short fails outright. The good copy in the data folder is not
// consulted, and with the data path cleared and no file at all, loading also fails.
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

// Loading with false takes the pilots but keeps the default options; loading with true copies the
// option bytes as they are, except that a sound device byte of 255 becomes 2.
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

// A fresh game has the time-of-day roll pending, no active pilot, and the rank-0 row of
// DefaultLoadoutByRankUnlessChosen as its loadout.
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

// Slot 2 is the first active slot, so it becomes current. Its rank 9 and year 5 are outside their
// ranges and read as 0, so the tier is 0 as well. The promo points bytes 0x34, 0x12 read as
// 0x1234.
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

  // Selecting a slot returns its tier; Popov's rank 6 gives tier 4. Selecting the empty slot 0
  // makes an inactive pilot current.
  EXPECT_EQ(roster_pilot_select(3), 4);  // a colonel flies tier 4
  EXPECT_STREQ(career.pilot.name, "Popov");
  EXPECT_EQ(roster_pilot_select(0), 0);
  EXPECT_EQ(career.slot, 0);
  EXPECT_EQ(career.pilot.active, 0);

  // No active slot at all: slot 0 and the empty pilot.
  write_bytes(path(), blank_image());
  // Slot 3 is made current before reloading, so the test shows that a load with no active slot
  // goes back to slot 0 rather than keeping the previous choice.
  roster_pilot_select(3);
  ASSERT_TRUE(roster_load(true));
  EXPECT_EQ(career.slot, 0);
  EXPECT_EQ(career.pilot.active, 0);
}

// Load followed by save must reproduce the file exactly: a score near 2^32, bytes after the name's
// NUL, a raw out-of-range rank in a non-current slot, and stale bytes in an inactive slot.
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

// A 31-character name with no NUL is read as 30 characters. Storing it back writes those 30
// characters and a NUL at index 30, which overwrites the 'e'.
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

  // Slot 1 holds a rank-0 pilot, so the returned tier is 0.
  EXPECT_EQ(roster_pilot_store_select(1), 0);
  std::strcpy(career.pilot.name, "Ivan");
  career.pilot.total_score = 77;
  roster_pilot_store();
  const PilotRecord& r = career.pilots[1];
  // Storing "Ivan" over "Alexandrovich" writes only the four letters and a NUL; "ndrovich" and its
  // NUL are left where they were.
  EXPECT_EQ(std::memcmp(r.name, "Ivan\0ndrovich\0", 15), 0);
  EXPECT_EQ(r.total_score[0], 77);

  // An inactive pilot stores an empty name; the rest of the old name stays.
  career.pilot.active = 0;
  // With the pilot inactive, only the name's first byte is zeroed; "van" and the older tail stay
  // in the record.
  roster_pilot_store();
  EXPECT_EQ(std::memcmp(r.name, "\0van\0ndrovich", 14), 0);
  EXPECT_EQ(r.active, 0);
}

// store_select first writes the current pilot back into its slot, then loads the requested one.
// Here slot 0 receives the score 500, and slot 2 (rank 5) reports tier 3.
TEST_F(Roster, StoreSelectPacksTheCurrentPilotFirst) {
  Image b = blank_image();
  put_pilot(b, 0, "First", 10, 1, 0);
  put_pilot(b, 2, "Third", 20, 5, 1);
  write_bytes(path(), b);
  ASSERT_TRUE(roster_load(true));
  career.pilot.total_score = 500;
  EXPECT_EQ(roster_pilot_store_select(2), 3);
  EXPECT_STREQ(career.pilot.name, "Third");
  // 500 is 0x01F4, stored low byte first: 0xF4, then 0x01.
  EXPECT_EQ(career.pilots[0].total_score[0], 500 & 0xFF);
  EXPECT_EQ(career.pilots[0].total_score[1], 500 >> 8);
  // Selecting the current slot again stores the raised rank before reloading it, so the same slot
  // now reports tier 4.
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
  // Row r is the default loadout for rank r. The final iteration leaves row 6 in place for the
  // chosen-loadout check below.
  for (int rank = 0; rank < 7; rank++) {
    career.pilot.loadout_chosen = 0;
    career.pilot.rank = uint8_t(rank);
    roster_default_loadout();
    EXPECT_EQ(std::memcmp(career.pilot.loadout, rows[rank], 11), 0) << rank;
  }
  career.pilot.loadout_chosen = 1;
  career.pilot.rank = 0;
  roster_default_loadout();
  // With the loadout marked as chosen, roster_default_loadout changes nothing, so row 6 from the
  // last iteration is still there even though the rank is now 0.
  EXPECT_EQ(std::memcmp(career.pilot.loadout, rows[6], 11), 0);
}

// Each flagged roll uses one draw and clears the flag. Picks 0 through 3 give 0, and higher picks
// give the pick minus 3: 4 gives 1 and 7 gives 4.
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

// While a snapshot is held, saving writes nothing and reports success without calling the hook. A
// second snapshot keeps the first. Restoring brings back the pilot and the mission score but keeps
// options changed in the meantime, and the next save writes them.
TEST_F(Roster, ASnapshotWritesNothingAndRestoresAllButTheOptions) {
  Image b = blank_image();
  put_pilot(b, 0, "Orlov", 100, 3, 1);
  write_bytes(path(), b);
  ASSERT_TRUE(roster_load(true));
  int hook_calls = 0;
  // The hook lambda captures nothing, so it reaches the local counter through this static pointer.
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
  // Options start at byte 1 and the sound device is the fourth of them, so it sits at byte 4.
  want[4] = 4;
  EXPECT_EQ(read_bytes(path()), want);
}

// When the save cannot create its temporary file, it reports the system error, leaves the file on
// disk as it was, does not call the hook, and keeps the changed career in memory.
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
  const std::string unsavable = dir_.file(unsavable_name());
  // The roster itself can be written under this name, so it is the longer temporary name beside it
  // that fails.
  write_bytes(unsavable, b);
  roster_set_paths(unsavable.c_str(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(roster_save());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cannot write " + unsavable + ": File name too long\n");
  EXPECT_EQ(read_bytes(unsavable), b);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(career.pilot.total_score, 5u) << "the career stays in memory";
  // A FIFO in its place is refused at once, never waited on.
  std::remove(path().c_str());
  // Opening a FIFO would block until a writer appears; the expected message shows the save checks
  // the file type and refuses it first.
  ASSERT_EQ(mkfifo(path().c_str(), 0666), 0);
  roster_set_paths(path().c_str(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(roster_save());
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cannot write " + path() + ": not a regular file\n");
  EXPECT_EQ(calls, 0);
  std::remove(path().c_str());
}

// What the file at the roster path holds before a save, and whether the save
// may replace it: only what the loader would take (or nothing) is a roster,
// and a file that cannot be read cannot be shown to be one. The saves run as
// a user that file permissions bind, in a folder that user may write.
TEST_F(Roster, ASaveNeverReplacesAFileThatIsNotARoster) {
  Image longer = blank_image();
  longer.push_back(7);
  Image wrong_magic = blank_image();
  wrong_magic[0] = 0xBA;
  Image short_one = blank_image();
  short_one.pop_back();
  const std::string notes = "my notes\n";
  enum class Verdict { SAVED, NOT_A_ROSTER, UNREADABLE };
  struct Case {
    const char* what;
    bool exists;
    Image before;
    mode_t mode;
    Verdict verdict;
  } cases[] = {
      {"no file", false, {}, 0644, Verdict::SAVED},
      {"an empty file", true, {}, 0644, Verdict::SAVED},
      {"a roster", true, blank_image(), 0644, Verdict::SAVED},
      {"a roster with more after it", true, longer, 0644, Verdict::SAVED},
      {"a text", true, Image(notes.begin(), notes.end()), 0644, Verdict::NOT_A_ROSTER},
      {"234 bytes", true, short_one, 0644, Verdict::NOT_A_ROSTER},
      {"235 bytes of another magic", true, wrong_magic, 0644, Verdict::NOT_A_ROSTER},
      {"a roster that may be written but not read", true, blank_image(), 0200, Verdict::UNREADABLE},
  };
  // The unprivileged child has to create the temporary file and replace the roster, so the folder
  // must be writable by everyone.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  const std::string text = dir_.file("roster.txt");
  // A blank image in text form, which the import half of each case writes through the same checks
  // as the save.
  write_text(text, roster_text_form(blank_image().data()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Recreated before both the save and the import, because a successful save has already
    // replaced the file.
    const auto place = [&] {
      std::remove(path().c_str());
      if (!c.exists) return;
      write_bytes(path(), c.before);
      ASSERT_EQ(chmod(path().c_str(), c.mode), 0);
    };
    // What is left there, read once the test may read it again.
    const auto left = [&] {
      chmod(path().c_str(), 0644);
      return read_bytes(path());
    };
    const bool saves = c.verdict == Verdict::SAVED;
    std::string said, reason;
    if (c.verdict == Verdict::NOT_A_ROSTER) {
      said = path() + ": not a roster (" + std::to_string(c.before.size()) +
             " bytes, a zr44.cfg has 235); not overwritten\n";
      reason = "the file there is not a roster";
    } else if (c.verdict == Verdict::UNREADABLE) {
      said = path() + ": cannot read it (Permission denied); not overwritten\n";
      reason = "the file there cannot be read";
    }
    place();
    // errno is cleared so the value captured afterwards comes from this save alone. The child
    // prints either "saved" or the error text, followed by the hook count, and exits 0 only on
    // success.
    const RunResult save = run_unprivileged([] {
      static int calls;
      calls = 0;
      roster_set_after_save([](const uint8_t*, const char*) { return ++calls; });
      career.pilot.active = 1;
      std::strcpy(career.pilot.name, "Novak");
      errno = 0;
      const bool saved = roster_save();
      const int error = errno;
      std::fprintf(stderr, "%s; hook calls: %d\n", saved ? "saved" : roster_error(error), calls);
      return saved ? 0 : 1;
    });
    if (saves) {
      EXPECT_EQ(save.status, 0);
      EXPECT_EQ(save.err, "saved; hook calls: 1\n");
      // Even the case with a trailing extra byte ends as exactly 235 bytes, so a save replaces the
      // file rather than writing into it.
      EXPECT_EQ(left().size(), ROSTER_FILE_SIZE);
    } else {
      EXPECT_EQ(save.status, 1);
      EXPECT_EQ(save.err, said + reason + "; hook calls: 0\n");
      EXPECT_EQ(left(), c.before);
    }
    // The text import writes the roster through the same door.
    place();
    // The import prints only the refusal line, without the reason the save adds, and prints
    // nothing at all when it succeeds.
    const RunResult import = run_unprivileged([&] { return roster_import_save(text.c_str(), path().c_str()); });
    EXPECT_EQ(import.status, saves ? 0 : 1);
    EXPECT_EQ(import.err, said);
    if (!saves) {
      EXPECT_EQ(left(), c.before);
    }
  }
}

// Saving creates the missing a/b folders, and the hook receives the exact bytes written along with
// the path they went to.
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
  // Six bytes are compared so that the NUL after "Novak" is checked too.
  EXPECT_EQ(std::memcmp(&written[PILOTS + 1], "Novak", 6), 0);
  EXPECT_EQ(seen, written);
  EXPECT_EQ(seen_path, deep);
}

// After the save, lstat still shows a link at the roster path, and the target now holds the new
// score: its low byte, 101, is at offset 11 + 33.
TEST_F(Roster, ARosterThatIsALinkIsSavedWhereItPoints) {
  Image b = blank_image();
  put_pilot(b, 0, "Orlov", 100, 3, 1);
  write_bytes(fallback(), b);
  ASSERT_EQ(symlink(fallback().c_str(), path().c_str()), 0);
  ASSERT_TRUE(roster_load(true));
  career.pilot.total_score = 101;
  ASSERT_TRUE(roster_save());
  struct stat st;
  ASSERT_EQ(lstat(path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_bytes(fallback())[PILOTS + 33], 101);
}

// Each bad text makes the import return 1 and print the input path followed by one message, and
// the roster on disk stays byte-identical. Numbers must fit their field: a 32-bit score accepts
// -2^31..2^32-1. A leading '+', an empty value, a bare 0x or trailing words are refused. Names
// must be quoted, use only the listed escapes with two hex digits and no \x00, and hold at most 31
// characters.
TEST_F(Roster, ImportRefusesEveryBadTextAndKeepsTheRoster) {
  // 1 << 20 'x' characters plus the section line and the comment marker go past the 1048576-byte
  // limit.
  const std::string long_text = "[pilot1]\n; " + std::string((1 << 20), 'x') + "\n";
  const std::string name_error =
      "[pilot1] name: expected \"...\" of at most 31 characters (\\\" \\\\ \\xNN escapes), got ";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[file]\nmagic = 0x100\n", "[file] magic: bad value '0x100'"},
      {"[options]\nvideo = -1\n", "[options] video: bad value '-1'"},
      {"[options]\nsound_flags = 0x\n", "[options] sound_flags: bad value '0x'"},
      {"[options]\ndetail = 2 low\n", "[options] detail: bad value '2 low'"},
      {"[options]\nflicker =\n", "[options] flicker: bad value ''"},
      {"[pilot2]\nrank = 256\n", "[pilot2] rank: bad value '256'"},
      {"[pilot1]\nactive = +1\n", "[pilot1] active: bad value '+1'"},
      {"[pilot3]\npromo_points = 65536\n", "[pilot3] promo_points: bad value '65536'"},
      {"[pilot4]\ntotal_score = 4294967296\n", "[pilot4] total_score: bad value '4294967296'"},
      {"[pilot4]\ntotal_score = -2147483649\n", "[pilot4] total_score: bad value '-2147483649'"},
      {"[pilot1]\nmedals = 99999999999999999999999\n",
       "[pilot1] medals: bad value '99999999999999999999999'"},
      {"[pilot1]\nname = Ivanov\n", name_error + "Ivanov"},
      {"[pilot1]\nname = \"a\\qb\"\n", name_error + "\"a\\qb\""},
      {"[pilot1]\nname = \"ab\"c\n", name_error + "\"ab\"c"},
      {"[pilot1]\nname = \"abc\n", name_error + "\"abc"},
      {"[pilot1]\nname = \"a\\x0\"\n", name_error + "\"a\\x0\""},
      {"[pilot1]\nname = \"a\\x00\"\n", name_error + "\"a\\x00\""},
      {"[pilot1]\nname = \"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef\"\n",
       name_error + "\"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef\""},
      {"[pilot1]\nname = \"" + std::string(28, 'a') + "\"\nname_tail = 1 2 3\n",
       "[pilot1] name_tail: needs 2 hex bytes after a 28-character name"},
      {"[pilot1]\nname_tail = 100\n", "[pilot1] name_tail: needs 30 hex bytes after a 0-character name"},
      {"[pilot1]\nname_tail = 0x01\n", "[pilot1] name_tail: needs 30 hex bytes after a 0-character name"},
      {"[pilot2]\nname = \"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde\"\nname_tail = 00\n",
       "[pilot2] name_tail: needs 0 hex bytes after a 31-character name"},
      {"[pilot1]\nhardpoints = 1 2 3 4 5 6 7 8 9 10 11 12\n",
       "[pilot1] hardpoints: needs 11 numbers 0..255"},
      {"[pilot1]\nhardpoints = 1 256\n", "[pilot1] hardpoints: needs 11 numbers 0..255"},
      {"[pilot1]\nhardpoints = 0x1\n", "[pilot1] hardpoints: needs 11 numbers 0..255"},
      // A file given by mistake: settings, an empty file, a binary roster.
      {"[keyboard]\nfire = space\n",
       "no [file], [options] or [pilot1] .. [pilot4] section: not a roster text"},
      {"", "no [file], [options] or [pilot1] .. [pilot4] section: not a roster text"},
      {std::string(reinterpret_cast<const char*>(blank_image().data()), 235),
       "no [file], [options] or [pilot1] .. [pilot4] section: not a roster text"},
      {long_text, "longer than 1048576 bytes: not a roster text"},
      // The settings parser's values end at a NUL: this would import as video 1.
      {std::string("[options]\nvideo = 1\0junk\n", 25), "line 2: a NUL byte: not a roster text"},
  };
  // A known roster is on disk so each case can show that it was not touched.
  Image b = blank_image();
  put_pilot(b, 0, "Orlov", 100, 3, 1);
  write_bytes(path(), b);
  std::string in = dir_.file("in.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_text(in, c.text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(roster_import_save(in.c_str(), path().c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), in + ": " + c.message + "\n");
    EXPECT_EQ(read_bytes(path()), b);
  }
}

// Null paths fall back to a default whose last component is zr44.cfg. A path with a 1500-character
// component is kept whole.
TEST_F(Roster, PathsDefaultToTheConfigurationFolder) {
  roster_set_paths(nullptr, nullptr);
  std::string p = roster_path();
  EXPECT_GE(p.size(), 9u);
  EXPECT_EQ(p.substr(p.size() - 9), "/zr44.cfg");
  std::string long_path = dir_.path() + "/" + std::string(1500, 'd') + "/zr44.cfg";
  roster_set_paths(long_path.c_str(), nullptr);
  EXPECT_EQ(roster_path(), long_path);
}

// The text of an image, through a real stream.
std::string text_of(const Image& b) {
  FILE* f = std::tmpfile();
  roster_export_text(b.data(), f);
  std::string text(size_t(std::ftell(f)), '\0');
  std::rewind(f);
  size_t n = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  text.resize(n);
  return text;
}

Image parsed(const std::string& text, std::string* error = nullptr) {
  // Prefilled with 0xEE so any byte the parser left unwritten would show in the comparison. A
  // failed parse returns an empty image, which never equals a 235-byte one.
  Image b(ROSTER_FILE_SIZE, 0xEE);
  std::string e;
  if (!roster_parse_text(text, b.data(), &e)) {
    if (error) *error = e;
    return {};
  }
  return b;
}

// Pilot 1 with quotes, a backslash, control and high bytes in its name, a
// tail, a score of 2^31; pilot 2 with a 31-character name.
Image golden_image() {
  Image b = blank_image();
  uint8_t* r = slot_at(b, 0);
  r[0] = 1;
  const char* name = "Kim \"Ace\" \\ \x07\xe9";
  std::memcpy(r + 1, name, std::strlen(name));
  r[1 + 25] = 0xAB;
  r[32] = 1;
  r[36] = 0x80;
  r[37] = 0x1F;
  r[38] = 4;
  r[39] = 0x05;
  r[40] = 2;
  r[41] = 6;
  r[42] = 0x10;
  r[43] = 0x27;
  r[44] = 1;
  const uint8_t hardpoints[11] = {0, 7, 10, 4, 4, 3, 3, 3, 3, 0, 2};
  std::memcpy(r + 45, hardpoints, 11);
  r = slot_at(b, 1);
  r[0] = 1;
  std::memcpy(r + 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", 31);
  r[41] = 3;
  return b;
}

const char* const GOLDEN_TEXT = R"(; Zr-44 Halvreth pilot roster: zr44.cfg as text (zembrel --export-save).
; zembrel --import-save FILE turns it back into the binary file, byte for byte.
; Layout: docs/formats/cfg.md. Numbers are decimal unless written 0x...

[file]
magic = 0xbb

[options]
video              = 4     ; 0 CGA, 1 EGA, 4 MCGA/VGA, 5 Tandy
control            = 2     ; 1 joystick, 2 keyboard, 3 mouse, 4 hi-res mouse
sound_flags        = 0xff  ; bits: sound on/off switches of the SOUND menu (0xff = all on)
sound_device       = 2     ; 1 PC speaker, 2 AdLib, 3 Tandy, 4 CMS
detail             = 2     ; 0 low, 1 medium, 2 high
cockpit_speed      = 1     ; cockpit update speed (DS:e609)
opt7               = 1     ; DS:010e (1 in a fresh file)
easy_landings      = 1     ; 1 = easy landings (score x 2/3)
hud_outside_views  = 1     ; DS:010f: HUD also in the outside views
flicker            = 0     ; 1 = flicker

[pilot1]
active         = 1     ; 1 = slot in use
name           = "Kim \"Ace\" \\ \x07\xe9"
name_tail      = 00 00 00 00 00 00 00 00 00 00 ab 00 00 00 00 00
pravda_ok      = 1
total_score    = -2147483648
medals         = 0x1f  ; bits: 0x01 superior performance, 0x02 Soviet Hero, 0x04 Aviation, 0x08 VVS Special Air Combat, 0x10 Supreme Soviet Medal of Honor
win_streak     = 4
campaigns_won  = 0x05  ; bits, one per campaign year
year           = 2     ; campaign 0..2 = 1991..1993
rank           = 6     ; 0 Jr. Lieutenant .. 6 Colonel
promo_points   = 10000
loadout_custom = 1     ; 1 = the hardpoints below were chosen on the loadout screen
hardpoints     = 0 7 10 4 4 3 3 3 3 0 2 ; weapon index per hardpoint, 0 = the cannon station

[pilot2]
active         = 1     ; 1 = slot in use
name           = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"
pravda_ok      = 0
total_score    = 0
medals         = 0x00  ; bits: 0x01 superior performance, 0x02 Soviet Hero, 0x04 Aviation, 0x08 VVS Special Air Combat, 0x10 Supreme Soviet Medal of Honor
win_streak     = 0
campaigns_won  = 0x00  ; bits, one per campaign year
year           = 0     ; campaign 0..2 = 1991..1993
rank           = 3     ; 0 Jr. Lieutenant .. 6 Colonel
promo_points   = 0
loadout_custom = 0     ; 1 = the hardpoints below were chosen on the loadout screen
hardpoints     = 0 0 0 0 0 0 0 0 0 0 0 ; weapon index per hardpoint, 0 = the cannon station

[pilot3]
active         = 0     ; 1 = slot in use
name           = ""
pravda_ok      = 0
total_score    = 0
medals         = 0x00  ; bits: 0x01 superior performance, 0x02 Soviet Hero, 0x04 Aviation, 0x08 VVS Special Air Combat, 0x10 Supreme Soviet Medal of Honor
win_streak     = 0
campaigns_won  = 0x00  ; bits, one per campaign year
year           = 0     ; campaign 0..2 = 1991..1993
rank           = 0     ; 0 Jr. Lieutenant .. 6 Colonel
promo_points   = 0
loadout_custom = 0     ; 1 = the hardpoints below were chosen on the loadout screen
hardpoints     = 0 0 0 0 0 0 0 0 0 0 0 ; weapon index per hardpoint, 0 = the cannon station

[pilot4]
active         = 0     ; 1 = slot in use
name           = ""
pravda_ok      = 0
total_score    = 0
medals         = 0x00  ; bits: 0x01 superior performance, 0x02 Soviet Hero, 0x04 Aviation, 0x08 VVS Special Air Combat, 0x10 Supreme Soviet Medal of Honor
win_streak     = 0
campaigns_won  = 0x00  ; bits, one per campaign year
year           = 0     ; campaign 0..2 = 1991..1993
rank           = 0     ; 0 Jr. Lieutenant .. 6 Colonel
promo_points   = 0
loadout_custom = 0     ; 1 = the hardpoints below were chosen on the loadout screen
hardpoints     = 0 0 0 0 0 0 0 0 0 0 0 ; weapon index per hardpoint, 0 = the cannon station
)";

TEST(RosterText, GoldenText) {
  // The export must match the text exactly, including alignment and comments. Pilots 3 and 4, with
  // empty names and nothing after them, get no name_tail line, and pilot 2's full-length name
  // leaves no room for one.
  EXPECT_EQ(text_of(golden_image()), GOLDEN_TEXT);
  EXPECT_EQ(parsed(GOLDEN_TEXT), golden_image());
}

// Any image must come back byte for byte: a magic the loader would refuse, slots full of 0xFF, an
// empty name with tail bytes right after its NUL, punctuation the text syntax uses, a score of
// 2^31, and 200 pseudo-random images.
TEST(RosterText, EveryImageReadsBackByteForByte) {
  std::vector<Image> images;
  images.push_back(golden_image());
  Image b = blank_image();
  b[0] = 0x42;  // a magic the game would refuse
  for (int i = 1; i <= 10; i++) b[size_t(i)] = 0xFF;
  for (int slot = 0; slot < 4; slot++) {
    uint8_t* r = slot_at(b, slot);
    std::memset(r, 0xFF, PILOT);  // a name of 31 0xff bytes, a score of 2^32 - 1
  }
  images.push_back(b);
  b = blank_image();
  uint8_t* r = slot_at(b, 2);
  r[1] = 0;  // an empty name with a tail right after its NUL
  r[2] = 0x01;
  r[31] = 0x80;
  std::memcpy(slot_at(b, 3) + 1, "\"\\;# =[x]\t\r", 11);
  r = slot_at(b, 3);
  r[36] = 0x80;  // a score of 2^31
  images.push_back(b);
  // Arbitrary bytes everywhere.
  uint32_t x = 12345;
  for (int n = 0; n < 200; n++) {
    Image rnd(ROSTER_FILE_SIZE);
    for (uint8_t& byte : rnd) {
      // A fixed linear congruential generator keeps the random images the same on every run.
      x = x * 1103515245u + 12345u;
      byte = uint8_t(x >> 16);
      // About one byte in five is forced to 0, which puts NULs inside names so that the tail path
      // is exercised.
      if ((x >> 8) % 5 == 0) byte = 0;  // NULs inside names, so tails get written
    }
    images.push_back(rnd);
  }
  for (size_t i = 0; i < images.size(); i++) {
    std::string text = text_of(images[i]);
    std::string error;
    EXPECT_EQ(parsed(text, &error), images[i]) << "image " << i << ": " << error << "\n" << text;
  }
}

// Each case parses a small text and checks a run of image bytes at a given offset. Missing keys
// become 0 (so sound_flags is 0 in the hex case, not the 0xFF default). Offset P1 + 44 is the
// loadout-chosen byte, so the hardpoint run starts with its 0.
TEST(RosterText, ReadingRules) {
  struct Case {
    const char* what;
    std::string text;
    size_t offset;  // in the image
    std::vector<uint8_t> bytes;
  };
  const size_t P1 = PILOTS, P2 = PILOTS + PILOT;
  const Case cases[] = {
      {"magic defaults to 0xbb", "[options]\nvideo = 1\n", 0, {0xBB, 1, 0}},
      {"missing keys stay 0", "[pilot1]\nactive = 1\n", P1, {1, 0, 0}},
      {"hex and decimal", "[options]\nvideo = 0x0A\ncontrol = 0X0b\ndetail = 007\n", 1,
       {10, 11, 0, 0, 7}},
      {"the last duplicate wins, names in any case", "[PILOT2]\nRank = 3\n[pilot2]\nrank = 4\n",
       P2 + 41, {4}},
      {"escapes", "[pilot1]\nname = \"a\\\\\\\"b\\x41\"\n", P1 + 1, {'a', '\\', '"', 'b', 'A', 0}},
      {"a comment after the value", "[pilot1]\nname = \"a;b\" ; note\nyear = 2 ; note\n", P1 + 1,
       {'a', ';', 'b', 0}},
      {"raw bytes in a name", "[pilot1]\nname = \"\xc3\xa9\"\n", P1 + 1, {0xC3, 0xA9, 0}},
      {"score 2^31 written signed", "[pilot1]\ntotal_score = -2147483648\n", P1 + 33,
       {0, 0, 0, 0x80}},
      {"score 2^32 - 1 unsigned", "[pilot1]\ntotal_score = 4294967295\n", P1 + 33,
       {0xFF, 0xFF, 0xFF, 0xFF}},
      {"score in hex", "[pilot1]\ntotal_score = 0x01020304\n", P1 + 33, {4, 3, 2, 1}},
      {"score -1", "[pilot1]\ntotal_score = -1\n", P1 + 33, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"promo points 65535", "[pilot1]\npromo_points = 65535\n", P1 + 42, {0xFF, 0xFF}},
      {"three hardpoints, the rest 0", "[pilot1]\nhardpoints = 1 2 3\n", P1 + 44,
       {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a short tail", "[pilot1]\nname = \"ab\"\nname_tail = ff 1\n", P1 + 1,
       {'a', 'b', 0, 0xFF, 0x01, 0}},
      {"a tail to the field's end", "[pilot1]\nname = \"\"\nname_tail = " + std::string(29 * 3, ' ') +
       "1 2 3 4 5 6 7 8 9 a b c d e f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e\n",
       P1 + 1, {0, 1, 2, 3}},
      {"no name, a tail", "[pilot1]\nname_tail = 7f\n", P1 + 1, {0, 0x7F, 0}},
      {"a 31-character name fills the field",
       "[pilot1]\nname = \"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde\"\npravda_ok = 9\n", P1 + 30,
       {'d', 'e', 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    Image b = parsed(c.text, &error);
    ASSERT_EQ(b.size(), ROSTER_FILE_SIZE) << error;
    EXPECT_EQ(Image(b.begin() + long(c.offset), b.begin() + long(c.offset + c.bytes.size())),
              c.bytes);
  }
}

// The options section is valid, but the bad rank later on fails the whole parse, and no byte of
// the target image is written.
TEST(RosterText, AFailedParseLeavesTheImageAlone) {
  Image b(ROSTER_FILE_SIZE, 0x5A);
  std::string error;
  EXPECT_FALSE(roster_parse_text("[options]\nvideo = 1\n[pilot1]\nrank = 300\n", b.data(), &error));
  EXPECT_EQ(error, "[pilot1] rank: bad value '300'");
  EXPECT_EQ(b, Image(ROSTER_FILE_SIZE, 0x5A));
}

}  // namespace

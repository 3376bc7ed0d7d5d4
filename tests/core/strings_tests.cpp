/*
 * Tests the numbered string table, which is shared module state. strings_set points the table at a
 * buffer of NUL-separated texts. strings_get and strings_copy read entry n, strings_join writes
 * two entries into a sized buffer, and strings_load fills the table from strings.bin in the open
 * archives. Because the table outlives each call, the tests free it and close the archive around
 * each step they check.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "core/archive.h"
#include "synthgame/archive_writer.h"
#include "tests/support/test_support.h"

namespace {

TEST(Strings, NumberedStringsCopiesAndJoins) {
  const std::string file("A\0B\0C\0", 6);
  strings_set(file.data(), file.size());
  struct Case {
    int n;
    const char* text;
  };
  // A negative index reads as entry 0, and an index past the last entry reads as an empty string.
  for (const Case& c : {Case{0, "A"}, {1, "B"}, {2, "C"}, {3, ""}, {-5, "A"}, {1000000, ""}})
    EXPECT_STREQ(strings_get(c.n), c.text) << c.n;

  char buf[8];
  strings_join(buf, sizeof buf, 2, 1);
  EXPECT_STREQ(buf, "BC");
  strings_join(buf, 2, 3, 0);  // cut to the size
  EXPECT_STREQ(buf, "A");

  // The last string needs no NUL of its own; a long one is cut in the copy.
  std::string tail = "x";
  tail.push_back(0);
  tail += std::string(2000, 'y');
  strings_set(tail.data(), tail.size());
  EXPECT_EQ(std::string(strings_get(1)).size(), 2000u);
  // strings_copy is limited to STRINGS_COPY_SIZE including its NUL, so the 2000-byte entry comes
  // back as STRINGS_COPY_SIZE - 1 bytes, while strings_get gives all 2000.
  EXPECT_EQ(std::string(strings_copy(1)), std::string(STRINGS_COPY_SIZE - 1, 'y'));

  // After strings_free, lookups give an empty string rather than reading the freed table.
  strings_free();
  EXPECT_STREQ(strings_get(0), "");
}

TEST(Strings, LoadsOnceFromTheArchives) {
  TempDir game;
  // strings.bin holds the texts "hi" and "yo", and the last one has no NUL after it.
  write_bytes(game.file("ZR44.0"), synth_archive_build({{"strings.bin", {'h', 'i', 0, 'y', 'o'}, true}}));
  strings_free();
  archive_close();
  EXPECT_FALSE(strings_load()) << "no archives";
  ASSERT_EQ(archive_open(game.path().c_str()), 0);
  ASSERT_TRUE(strings_load());
  EXPECT_STREQ(strings_get(1), "yo");
  archive_close();
  // The table loaded before archive_close stays, so strings_load reports success with no archive
  // open.
  EXPECT_TRUE(strings_load()) << "kept once loaded";
  EXPECT_STREQ(strings_get(0), "hi");
  strings_free();

  // A damaged one is not "missing": the load says what is wrong with it.
  Bytes cut = synth_archive_build({{"strings.bin", {'h', 'i', 0, 'y', 'o'}, false}});
  // Dropping two bytes from the end leaves 3 of the entry's 5 stored bytes, the counts the
  // expected message names.
  cut.resize(cut.size() - 2);
  write_bytes(game.file("ZR44.0"), cut);
  ASSERT_EQ(archive_open(game.path().c_str()), 0);
  std::string problem;
  EXPECT_FALSE(strings_load(&problem));
  EXPECT_EQ(problem, "strings.bin in " + game.file("ZR44.0") + " is too short: the archive holds 3 of its 5 bytes");
  archive_close();
  // With no archive open, the problem text is cleared to empty, which marks a missing file as
  // distinct from a damaged one.
  EXPECT_FALSE(strings_load(&problem));
  EXPECT_EQ(problem, "") << "missing";
}

}  // namespace

// The run's verdict line: written on one line whatever its reason holds, and
// read back only when it is one whole verdict line; and the run's failure
// that it tells.
#include "core/verdict.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Verdict, LinesReadBackOnlyWhole) {
  struct Case {
    const char* what;
    std::string bytes;
    bool told;
    bool failed, flew;
    std::string message;
  };
  const Case cases[] = {
      {"flown, not failed", "0 1 \n", true, false, true, ""},
      {"failed with its reason", "1 0 explore: a: Is a directory, left as it is\n", true, true, false,
       "explore: a: Is a directory, left as it is"},
      {"nothing", "", false, true, false, ""},
      {"cut short", "1 0 why", false, true, false, ""},
      {"no message field", "0 1\n", false, true, false, ""},
      {"a flag that is no flag", "2 0 x\n", false, true, false, ""},
      {"two lines", "0 0 a\n0 0 b\n", false, true, false, ""},
      {"a line of standard error", "game: mission over at frame 6\n", false, true, false, ""},
  };
  for (const Case& c : cases) {
    Verdict v;
    EXPECT_EQ(verdict_parse(c.bytes.data(), c.bytes.size(), &v), c.told) << c.what;
    EXPECT_EQ(v.failed, c.failed) << c.what;
    EXPECT_EQ(v.flew, c.flew) << c.what;
    EXPECT_EQ(v.message, c.message) << c.what;
  }
  // A reason of several lines is written on one, and a long one is cut to
  // what a pipe takes at once.
  const std::string line = verdict_line({true, true, "a\nb\r\nc"});
  EXPECT_EQ(line, "1 1 a b  c\n");
  Verdict v;
  ASSERT_TRUE(verdict_parse(line.data(), line.size(), &v));
  EXPECT_EQ(v.message, "a b  c");
  EXPECT_EQ(verdict_line({false, false, std::string(5000, 'x')}).size(), 4 + 1024 + 1u);
}

// What failed is kept once for the whole run, wherever it was noted: the
// first reason given, whole however long (the verdict's line cuts it, not
// the message on standard error), until a screen's keys start afresh.
TEST(Verdict, KeepsTheRunsFirstFailure) {
  verdict_forget_failure();
  EXPECT_FALSE(verdict_failed());
  verdict_note_failed();
  EXPECT_TRUE(verdict_failed());
  EXPECT_STREQ(verdict_failure(), "") << "no reason given yet";
  const std::string long_why(3000, 'w');
  testing::internal::CaptureStderr();
  verdict_fail("cannot write %s: %s", long_why.c_str(), "No space left on device");
  verdict_fail("game: zr44.fmd missing");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot write " + long_why + ": No space left on device\ngame: zr44.fmd missing\n");
  EXPECT_EQ(verdict_failure(), "cannot write " + long_why + ": No space left on device");
  verdict_forget_failure();
  EXPECT_FALSE(verdict_failed());
  EXPECT_STREQ(verdict_failure(), "");
}

}  // namespace

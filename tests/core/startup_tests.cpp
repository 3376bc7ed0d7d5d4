/*
 * Checks two command-line number parsers against tables of inputs. main_number reads a leading
 * integer leniently: it skips spaces, takes a sign, stops at the first non-digit, gives 0 when no
 * digit comes, and clamps to INT_MIN or INT_MAX. main_parse_port accepts only a plain decimal from
 * 0 to 65535, with no sign, no trailing bytes and no leading zero unless the number is 0 itself.
 */
#include "core/startup.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Startup, NumbersReadAsTheCommandLineReadsThem) {
  struct Case {
    const char* text;
    int expect;
  };
  for (const Case& c : {Case{"42", 42}, Case{"  -7x", -7}, Case{"+3", 3}, Case{"abc", 0}, Case{"", 0},
                        Case{"12abc", 12}, Case{"99999999999999999999", INT_MAX},
                        Case{"-99999999999999999999", INT_MIN}})
    EXPECT_EQ(main_number(c.text), c.expect) << c.text;
}

TEST(Startup, EditorPortIsANumberUpTo65535) {
  struct Case {
    const char* text;
    bool ok;
    int port;
  };
  for (const Case& c : {Case{"0", true, 0}, Case{"8080", true, 8080}, Case{"65535", true, 65535},
                        Case{"00", false, 0}, Case{"x", false, 0}, Case{"70000", false, 0},
                        Case{"65536", false, 0}, Case{"", false, 0}, Case{"-1", false, 0},
                        Case{"80abc", false, 0}, Case{"0000000080", false, 0}}) {
    // Starting at -1 means a success that never writes the port cannot match an expected port.
    int port = -1;
    EXPECT_EQ(main_parse_port(c.text, &port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

}  // namespace

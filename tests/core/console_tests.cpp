#include "core/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

// Every Ctrl+C event changes process-wide state for good (and the second one
// ends the process), so those cases run in forked children (death tests).

namespace {

TEST(Console, OtherEventsAreNotHandledOrCounted) {
  for (int type : {2, 5, 6, -1}) EXPECT_FALSE(console_ctrl_handler(type));
  EXPECT_FALSE(console_stop_requested());
  EXPECT_EXIT(
      {
        console_enable_graceful_stop();
        for (int type : {2, 5, 6}) console_ctrl_handler(type);
        // Still the first Ctrl+C, so it is handled.
        _exit(console_ctrl_handler(0) && console_stop_requested() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Console, FirstEventWithoutGracefulStopIsLeftToTheDefault) {
  EXPECT_EXIT(
      {
        bool handled = console_ctrl_handler(0);
        if (handled || console_stop_requested()) _exit(3);
        console_ctrl_handler(1);  // a second event ends the process
        _exit(4);
      },
      ::testing::ExitedWithCode(130), "");
}

TEST(Console, FirstCtrlCWithoutGracefulStopInterruptsTheProcess) {
  EXPECT_EXIT(
      {
        console_install_ctrl_handler();
        raise(SIGINT);
        _exit(3);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST(Console, GracefulStopAsksFirstAndEndsWith130OnTheSecond) {
  EXPECT_EXIT(
      {
        console_install_ctrl_handler();
        console_enable_graceful_stop();
        if (console_stop_requested()) _exit(3);
        raise(SIGINT);
        if (!console_stop_requested()) _exit(4);
        raise(SIGINT);
        _exit(5);
      },
      ::testing::ExitedWithCode(130), "");
}

TEST(Console, CtrlBreakCountsLikeCtrlC) {
  EXPECT_EXIT(
      {
        console_enable_graceful_stop();
        if (!console_ctrl_handler(1) || !console_stop_requested()) _exit(3);
        console_ctrl_handler(0);
        _exit(4);
      },
      ::testing::ExitedWithCode(130), "");
}

// The end of a run's standard output, in a child each (it closes the
// stream): a write that does not reach the file fails with its reason, once;
// a standard output that is not open at all (a window run without a console)
// is no failure.
TEST(Console, StandardOutputIsCheckedAtTheEnd) {
  const struct {
    const char* name;
    const char* to;  // standard output's file, or null: not open
    bool told;
    int code;
    const char* err;
  } cases[] = {
      {"a file", "/dev/null", false, 0, "^$"},
      {"a full disk", "/dev/full", false, 1, "^cannot write standard output: No space left on device\n$"},
      {"a full disk, told by the mode", "/dev/full", true, 1, "^$"},
      {"not open", nullptr, false, 0, "^$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          if (c.to ? !std::freopen(c.to, "w", stdout) : close(STDOUT_FILENO) != 0) _exit(3);
          std::printf("the result\n");
          if (c.told) console_stdout_failure_told();
          const bool ok = console_finish_stdout();
          // Asked again, the first answer, without a second message.
          _exit(ok == console_finish_stdout() ? (ok ? 0 : 1) : 4);
        },
        ::testing::ExitedWithCode(c.code), c.err)
        << c.name;
  }
}

TEST(Console, PrintableTextsForMessages) {
  const struct {
    const char* text;
    size_t max;
    const char* shown;
  } cases[] = {
      {"TARGET", SIZE_MAX, "TARGET"},
      {"tab\there", SIZE_MAX, "tab\\x09here"},
      {"\x7f\x80\xff~ ", SIZE_MAX, "\\x7f\\x80\\xff~ "},
      {"SIXTEEN_CHARS_XYZ", 16, "SIXTEEN_CHARS_XY"},
      {"", SIZE_MAX, ""},
      {nullptr, SIZE_MAX, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(console_printable(c.text, c.max), c.shown) << (c.text ? c.text : "null");
}

}  // namespace

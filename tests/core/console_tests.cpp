#include "core/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The standard descriptors closed at the start, in a child each: after
// console_attach every one is open, what was open is the same file, the
// next file opened takes a number above them, and the program's own reads
// of a closed standard input and writes to a closed output still fail.
TEST(Console, ClosedStandardDescriptorsAreHeld) {
  const struct {
    const char* name;
    bool closed[3];
  } cases[] = {
      {"output", {false, true, false}},
      {"error", {false, false, true}},
      {"input and error", {true, false, true}},
      {"all three", {true, true, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          struct stat before[3];
          for (int fd = 0; fd < 3; fd++)
            if (c.closed[fd] ? close(fd) != 0 : fstat(fd, &before[fd]) != 0) _exit(10 + fd);
          console_attach();
          const int next = open("/dev/null", O_RDONLY);
          if (next < 3) _exit(3);
          char byte = 'x';
          for (int fd = 0; fd < 3; fd++) {
            struct stat now;
            if (fstat(fd, &now) != 0) _exit(20 + fd);
            if (!c.closed[fd]) {
              if (now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev) _exit(30 + fd);
              continue;
            }
            errno = 0;
            const ssize_t n = fd == 0 ? read(fd, &byte, 1) : write(fd, &byte, 1);
            if (n >= 0 || errno != EBADF) _exit(40 + fd);
          }
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

// The end of a run's standard output, in a child each: a write that does not
// reach the file fails with its reason, once; a closed standard output (held
// as at the start) fails when something was printed there. Descriptor 1 is
// never closed: a library may write there later.
TEST(Console, StandardOutputIsCheckedAtTheEnd) {
  const struct {
    const char* name;
    const char* to;  // standard output's file, or null: closed at the start
    bool printed;
    bool told;
    int code;
    const char* err;
  } cases[] = {
      {"a file", "/dev/null", true, false, 0, "^$"},
      {"a full disk", "/dev/full", true, false, 1, "^cannot write standard output: No space left on device\n$"},
      {"a full disk, told by the mode", "/dev/full", true, true, 1, "^$"},
      {"a full disk, nothing printed", "/dev/full", false, false, 0, "^$"},
      {"closed", nullptr, true, false, 1, "^cannot write standard output: Bad file descriptor\n$"},
      {"closed, nothing printed", nullptr, false, false, 0, "^$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          if (c.to ? !std::freopen(c.to, "w", stdout) : close(STDOUT_FILENO) != 0) _exit(3);
          console_attach();
          if (c.printed) std::printf("the result\n");
          if (c.told) console_stdout_failure_told();
          const bool ok = console_finish_stdout();
          if (fcntl(STDOUT_FILENO, F_GETFD) < 0) _exit(5);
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

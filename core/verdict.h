// The run's verdict for the program that started it (the mission editor
// starts its games so): whether the run failed, whether its flight ran, and
// why it failed, one line written as the run ends to the descriptor that
// ZR_VERDICT_FD names. It says what the run knows of itself, where a line of
// standard error only says what was printed last; a run that ends without
// writing it (killed, crashed) has failed.
#pragma once

#include <cstddef>
#include <string>

constexpr char VERDICT_VARIABLE[] = "ZR_VERDICT_FD";

// At the start of the run, once the standard descriptors are there: the
// pipe ZR_VERDICT_FD names, when it is one, takes the verdict (and is kept
// from the programs the run starts).
void verdict_init();
// Something of the run failed (a save, a frame shot, a flight that could
// not start, a marker that could not be dropped): the run ends with status 1
// wherever it ends. why, when given, says what failed; the verdict gives the
// first one.
void verdict_note_failed(const char* why = nullptr);
bool verdict_failed();
const char* verdict_failure();  // the first why given, "" for none
// The message on standard error, then the run failed with it as the why.
__attribute__((format(printf, 1, 2))) void verdict_fail(const char* format, ...);
// What was noted failed is forgotten. No run does so (a failure is the
// whole run's); a test that runs several runs' worth in one process does.
void verdict_forget_failure();
// A flight ran to its end (the flight loop's teardown).
void verdict_note_flown();
// The run ends with status 1 because the player left its screens, which is
// no failure.
void verdict_note_left();
// As the run ends with this exit status: the verdict, written once. The run
// failed when something of it failed (verdict_failed, with its reason), or
// when it ends with any other status than 0 and was not left. The line goes
// whole or not at all, at once: a reader that has gone or a pipe that is
// full costs the run its verdict, not its status.
void verdict_write(int status);

// The line is "F L MESSAGE\n": F 1 when the run failed, else 0; L 1 when its
// flight ran, else 0; MESSAGE why it failed (empty when it did not, or when
// nothing said why), on one line.
struct Verdict {
  bool failed = true;
  bool flew = false;
  std::string message;
};
std::string verdict_line(const Verdict& verdict);
// A verdict read back from all that the descriptor was given: false when it
// holds none (nothing, a line cut short, or anything but one verdict line).
bool verdict_parse(const char* bytes, size_t length, Verdict* out);

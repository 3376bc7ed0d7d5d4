// Helpers shared by the test binaries: temporary folders, files, and runs of
// the real program.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  // Only the process that made the folder removes it: a death test's child
  // that ends with exit() runs the static ones' destructors too.
  pid_t owner_;
};

std::vector<uint8_t> read_bytes(const std::string& path);
std::string read_text(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
void write_text(const std::string& path, const std::string& text);
// A gzip file's contents (false when it cannot be read whole), and one written.
bool read_gz(const std::string& path, std::string& out);
bool write_gz(const std::string& path, const std::vector<uint8_t>& data);
bool file_exists(const std::string& path);
// A file name that a folder takes but that leaves no room for the temporary
// name the atomic replace makes beside it (17 characters more): every save
// of a file of this name fails, as root too ("File name too long"), and the
// old file stays.
std::string unsavable_name();

// Passes when the folder holding target keeps no temporary file of a
// replace (a file whose name ends in ".tmp"), as after every save, failed or
// not; a failure names those it finds.
testing::AssertionResult no_temp_file_beside(const std::string& target);

// Passes when the folder holds exactly the plain files named, in any order
// (paths_list_files: links to files count, folders and FIFOs do not), as
// after a save that left nothing of its own beside what was there; a
// failure names the files that are missing and those that are there too.
testing::AssertionResult folder_holds_only(const std::string& folder, std::vector<std::string> names);

// A FIFO made at path with a reader that is open before any writer comes (so
// a writer never waits) and never waits itself: finish(), once the writers
// are done, gives everything they wrote.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::string finish();

 private:
  int fd_ = -1;
  std::atomic<bool> done_{false};
  std::string data_;
  std::thread thread_;
};

// A pseudo-terminal that the test holds: its terminal end, which a program
// is given as an output, and the test's own end, read when the test chooses
// and never waited for. It shows a line end as a terminal makes it ("\r\n"),
// read back as "\n".
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  bool ok() const { return terminal_ >= 0; }
  int terminal() const { return terminal_; }  // close-on-exec
  const std::string& name() const { return name_; }
  // Lines written until the terminal takes no more, through a description
  // of the test's own that does not wait: what it took.
  std::string fill();
  // What it has shown since the last look.
  std::string drain();
  // Output paused and resumed, as Ctrl+S and Ctrl+Q do.
  void pause(bool paused);

 private:
  int master_ = -1, terminal_ = -1;
  std::string name_;
};

inline constexpr std::chrono::milliseconds WAIT_DEADLINE = std::chrono::seconds(60);

// Asks the condition again and again until it holds or the deadline has
// passed; its last answer. For waits on a child, a server or a thread: the
// deadline is generous, so that only a run that never gets there fails.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = WAIT_DEADLINE);

// Standard outputs a program starts without, closed as `>&-` and `2>&-`
// leave them (what it writes there is lost, so nothing is gathered).
struct ClosedStreams {
  bool out = false;
  bool err = false;
};

// Descriptors of the test's own that a program's standard output and error
// go to instead of the pipes that are gathered (-1: gathered): a terminal,
// a socket or a pipe that the test holds and reads itself.
struct OutputsTo {
  int out = -1;
  int err = -1;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell), an optional standard input, and
// environment changes (an empty value unsets the variable); waits for its
// end however long it takes (a run that hangs meets the test's own time
// limit). With interrupt_when the program gets a SIGINT once either of its
// streams holds that text (a window or a server that waits); a program that
// ends without it, or has not shown it by wait_until's deadline (it is then
// killed), fails the test. closed: the standard outputs it starts without.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const std::string& stdin_text = "", const std::string& interrupt_when = "",
                      ClosedStreams closed = {});

// Runs fn in a forked child that file permissions bind: run as root, the
// child becomes the user nobody first, so the folders and files that fn
// uses must be open to that user. The status is fn's result (125 when the
// child cannot drop root); err what the child wrote to standard error. fn's
// own gtest checks are lost: it reports through its result and messages.
RunResult run_unprivileged(const std::function<int()>& fn);

// A program running in the background (found on PATH when the name has no
// '/'), with the environment changes, the standard input and the closed
// outputs of run_program; its standard output and error are gathered as they
// come (unless to names a descriptor for them), so that a test can wait for
// a line. A program still running when the object goes gets SIGTERM
// (SIGKILL when that does not end it).
class BackgroundProgram {
 public:
  BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}, const std::string& stdin_text = "",
                    ClosedStreams closed = {}, OutputsTo to = {});
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  std::string out() const;
  std::string err() const;
  // Wait until the stream holds the text; false at once when the program
  // has closed its streams without it, or at the deadline.
  bool wait_for_out(const std::string& text, std::chrono::milliseconds deadline = WAIT_DEADLINE);
  bool wait_for_err(const std::string& text, std::chrono::milliseconds deadline = WAIT_DEADLINE);
  bool wait_for_either(const std::string& text, std::chrono::milliseconds deadline = WAIT_DEADLINE);
  void signal(int sig);
  int pid() const { return pid_; }  // -1 once it has ended
  // Waits for the end and for the last of its output: the status as
  // run_program gives it, -1 when the program is still running at the
  // deadline (for a program asked to stop).
  int wait_exit(std::chrono::milliseconds deadline = WAIT_DEADLINE);
  // The same without a deadline (for a run that ends by itself).
  int finish();

 private:
  int pid_ = -1;
  int status_ = -1;
  mutable std::mutex mutex_;
  std::string out_, err_;
  std::atomic<bool> streams_closed_{false};
  std::thread drain_;
};

// Sends the bytes to 127.0.0.1:port as they are, then reads the answer
// until the server closes (close_write: end the sending side first); "" when
// nothing answers.
std::string http_exchange(int port, const std::string& request, bool close_write = true);

// Compares bytes with a golden file (a path in the source tree);
// ZR_UPDATE_GOLDEN=1 rewrites it instead (look at a changed shot as a PNG
// before committing it); a path ending in ".gz" is kept gzipped (large
// shots). expect_golden takes tests/e2e/golden/NAME.
void expect_golden_at(const std::string& source_path, const std::vector<uint8_t>& bytes);
void expect_golden(const std::string& name, const std::vector<uint8_t>& bytes);

// The synthetic game folder, written once per test binary into a temporary folder.
const std::string& synth_game_dir();

// The colour bytes of a binary PPM as the program writes it (three header
// lines), rows from the top.
std::vector<uint8_t> ppm_pixels(const std::vector<uint8_t>& ppm);
// The palette index of every pixel of a binary PPM written from the
// synthetic palette (-1 for a colour it does not hold), rows from the top.
std::vector<int> ppm_indices(const std::vector<uint8_t>& ppm);

// FNV-1a, 64 bits, of a file's or a text's bytes.
uint64_t fnv1a64(const void* data, size_t size);

// A roster image with one pilot in slot 1: "Anna Petrova", rank 4, a score,
// three medals, 1992, the newspaper read.
std::vector<uint8_t> roster_one_pilot();

// A scripted flight of the synthetic game's mission of scenario.bin record
// `mission`, headless, through the program's normal road: the front end with
// roster_one_pilot(), the mission list, briefing, map and loadout taken with
// Enter, then the flight; the run ends in the debrief, when the key script
// has run out. A configuration folder of its own; args are added at the end.
RunResult run_scripted_flight(const std::string& script_path, int mission, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env = {}, ClosedStreams closed = {});

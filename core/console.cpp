#include "core/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Both are touched from the signal handler, so they must be lock-free.
std::atomic<uint32_t> g_ctrl_events{0};
std::atomic<bool> g_graceful_stop{false};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// The end-of-run check of standard output.
bool g_stdout_finished = false;
bool g_stdout_ok = true;
bool g_stdout_told = false;

// By descriptor: held on /dev/null since the start, and the error of an
// output named for the stream (0: none).
bool g_held[3] = {};
int g_lost[3] = {};

constexpr int CTRL_C_EVENT = 0;
constexpr int CTRL_BREAK_EVENT = 1;

// Only async-signal-safe calls from here on.
void on_sigint(int sig) {
  int saved = errno;
  if (!console_ctrl_handler(CTRL_C_EVENT)) {
    // The default handling: end as a process interrupted by Ctrl+C. The
    // signal stays blocked until this handler returns, then it takes effect.
    signal(sig, SIG_DFL);
    raise(sig);
  }
  errno = saved;
}

}  // namespace

// POSIX streams never translate line ends, so "-" outputs are already byte
// for byte and the process always has the console it was started from. A
// standard descriptor that came closed is held on /dev/null at once: else
// the first file or socket a library opens takes its number and the
// stream's output goes into it. It is opened the other way round (standard
// input for writing, the outputs for reading), so that the program's own
// reads and writes fail as on the closed descriptor.
void console_attach() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Inherited like any standard descriptor, by the editor's games too.
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // Not the lowest free number only when a lower one could not be held.
    if (held < 0) continue;
    g_held[fd] = held == fd || dup2(held, fd) == fd;
    if (held != fd) close(held);
  }
}

void console_install_ctrl_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

bool console_ctrl_handler(int type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return false;
  uint32_t before = g_ctrl_events.fetch_add(1);
  if (before == 0) return g_graceful_stop.load();
  _exit(130);
}

void console_enable_graceful_stop() { g_graceful_stop.store(true); }

bool console_stop_requested() { return g_graceful_stop.load() && g_ctrl_events.load() > 0; }

bool console_finish_stdout() {
  if (g_stdout_finished) return g_stdout_ok;
  g_stdout_finished = true;
  // A write that failed before (a full buffer flushed on its own) leaves the
  // stream's error flag; what is still buffered goes out now.
  const bool earlier = std::ferror(stdout) != 0;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = errno;
  // Some file systems (NFS) report a failed write-back only when a
  // descriptor of the file closes, and they do so on every close: a copy's
  // close asks, and descriptor 1 stays for whatever libraries write to it
  // until the process ends. No copy to be had (no free descriptor): no ask.
  bool closed = true;
  const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0) {
    errno = 0;
    closed = close(copy) == 0;
    if (!error) error = errno;
  }
  if (g_lost[STDOUT_FILENO]) error = g_lost[STDOUT_FILENO];
  const bool stdout_ok = !earlier && flushed && closed && !g_lost[STDOUT_FILENO];
  if (!stdout_ok && !g_stdout_told)
    std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(error ? error : EIO));
  // Said where it cannot be seen, but the run fails for it all the same.
  if (g_lost[STDERR_FILENO])
    std::fprintf(stderr, "cannot write standard error: %s\n", std::strerror(g_lost[STDERR_FILENO]));
  g_stdout_ok = stdout_ok && !g_lost[STDERR_FILENO];
  return g_stdout_ok;
}

bool console_stream_held(int fd) { return fd >= STDIN_FILENO && fd <= STDERR_FILENO && g_held[fd]; }

void console_stream_lost(int fd, int error) {
  if (fd >= STDOUT_FILENO && fd <= STDERR_FILENO && !g_lost[fd]) g_lost[fd] = error;
}

void console_stdout_failure_told() { g_stdout_told = true; }

std::string console_printable(const char* text, size_t max) {
  std::string out;
  for (size_t i = 0; text && i < max && text[i]; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c <= 0x7E) {
      out += char(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

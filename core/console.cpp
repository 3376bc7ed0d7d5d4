#include "core/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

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

// The pipe that bytes to a pipe we cannot reopen go through, kept once
// made; its lock keeps one write's bytes together in it.
std::mutex g_splice_lock;
int g_splice[2] = {-1, -1};
std::atomic<bool> g_reopen_refused{false};

// Where no description of our own can be had, a terminal is written by a
// thread of ours, which waits for it as a write to it does: no look tells
// how much it takes without waiting (a terminal says it has room with less
// than a line end needs). Its queue holds as much as a pipe; each write
// takes a piece of it, so that what went shows as it goes.
constexpr size_t QUEUE_MAX = 65536;
constexpr size_t QUEUE_PIECE = 4096;
constexpr size_t DRAIN_PIECE = 8192;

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

namespace {

enum class Road { REFUSED, FILE, SOCKET, OWN, SPLICE, QUEUED };

// Our own description of what the descriptor is now, close-on-exec so that
// no program we start holds it: -1 where the reopen is refused. A pipe
// without a reader (ENXIO) is tried again next time.
int own_description(ConsoleOutlet* out, const struct stat& st) {
  if (out->seen && out->dev == uint64_t(st.st_dev) && out->ino == uint64_t(st.st_ino)) return out->own;
  console_outlet_close(out);
  if (!g_reopen_refused.load()) {
    const std::string path = "/proc/self/fd/" + std::to_string(out->fd);
    out->own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (out->own < 0 && errno == ENXIO) return -1;
    struct stat opened;
    if (out->own >= 0 && (fstat(out->own, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
      console_outlet_close(out);  // it changed meanwhile: looked at again next time
      return -1;
    }
  }
  out->seen = true;
  out->dev = uint64_t(st.st_dev);
  out->ino = uint64_t(st.st_ino);
  return out->own;
}

bool splice_pipe_made() { return g_splice[0] >= 0 || pipe2(g_splice, O_NONBLOCK | O_CLOEXEC) == 0; }

// The road of the descriptor as it is now; *error when it takes no bytes at
// all (a standard stream that came closed is held open for reading only).
Road road_of(ConsoleOutlet* out, int* error) {
  struct stat st;
  const int flags = fcntl(out->fd, F_GETFL);
  if (fstat(out->fd, &st) != 0 || flags < 0) {
    *error = errno;
    return Road::REFUSED;
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {
    *error = EBADF;
    return Road::REFUSED;
  }
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return Road::FILE;
  if (S_ISSOCK(st.st_mode)) return Road::SOCKET;
  if (own_description(out, st) >= 0) return Road::OWN;
  if (S_ISFIFO(st.st_mode)) return Road::SPLICE;
  return Road::QUEUED;
}

// Bytes written as far as the descriptor takes them: a full one that does
// not wait takes no more, any other failure is *error.
size_t write_all(int fd, const char* bytes, size_t n, int* error) {
  size_t put = 0;
  while (put < n) {
    const ssize_t w = write(fd, bytes + put, n - put);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) *error = errno;
    if (w <= 0) break;
    put += size_t(w);
  }
  return put;
}

// The splice road: the bytes go into our pipe and are spliced on from
// there, which never waits on either pipe; what the stream did not take is
// read back and dropped. Each splice moves whole buffers that the pipe
// never merges into, so the stream holds only as many pieces as it has
// buffers (16 of a pipe's 64 KiB): it is the road of a pipe we cannot
// reopen only.
size_t splice_now(int stream, const char* bytes, size_t n, int* error) {
  const std::lock_guard<std::mutex> held(g_splice_lock);
  if (!splice_pipe_made()) {
    *error = errno;
    return 0;
  }
  size_t put = 0;
  while (put < n) {
    const ssize_t in = write(g_splice[1], bytes + put, n - put);
    if (in <= 0) break;
    ssize_t on = 0;
    while (on < in) {
      const ssize_t s = splice(g_splice[0], nullptr, stream, nullptr, size_t(in - on), SPLICE_F_NONBLOCK);
      if (s < 0 && errno == EINTR) continue;
      if (s < 0 && errno != EAGAIN) *error = errno;
      if (s <= 0) break;
      on += s;
    }
    put += size_t(on);
    if (on < in) {
      char rest[DRAIN_PIECE];
      while (read(g_splice[0], rest, sizeof rest) > 0) continue;
      break;
    }
  }
  return put;
}

}  // namespace

// The queue of a terminal we cannot reopen: its thread writes the bytes, in
// their order, through a copy of the descriptor as it was when the queue was
// made (descriptor 1 may be another file by then).
struct ConsoleQueue {
  std::mutex lock;
  std::condition_variable changed;  // bytes came or went, or the outlet let go
  int fd = -1;
  std::string bytes;  // not yet written; the piece being written first
  int error = 0;      // the terminal's refusal: it takes nothing after it
  bool let_go = false;
};

namespace {

// The terminal's write, as long as it waits. A description that someone set
// O_NONBLOCK on is waited for by a look.
void queue_write(int fd, const char* bytes, size_t n, int* error) {
  for (size_t put = 0; put < n;) {
    const ssize_t w = write(fd, bytes + put, n - put);
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd look{fd, POLLOUT, 0};
      poll(&look, 1, -1);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      *error = w < 0 ? errno : EIO;
      return;
    }
    put += size_t(w);
  }
}

// The queue's thread, until the outlet lets it go and it has written all.
// Every signal is blocked in it: Ctrl+C and the rest are taken by the
// program's own threads, whatever this one waits for.
void* queue_run(void* arg) {
  const std::unique_ptr<std::shared_ptr<ConsoleQueue>> owned(static_cast<std::shared_ptr<ConsoleQueue>*>(arg));
  ConsoleQueue& q = **owned;
  std::unique_lock<std::mutex> held(q.lock);
  for (;;) {
    q.changed.wait(held, [&] { return !q.bytes.empty() || q.let_go; });
    if (q.bytes.empty()) break;
    const std::string piece = q.bytes.substr(0, QUEUE_PIECE);
    held.unlock();
    int error = 0;
    queue_write(q.fd, piece.data(), piece.size(), &error);
    held.lock();
    q.bytes.erase(0, piece.size());
    if (error) {
      q.error = error;
      q.bytes.clear();
    }
    q.changed.notify_all();
  }
  close(q.fd);
  return nullptr;
}

// The outlet's queue and its thread, made once: false (errno) when neither
// a copy of the descriptor nor a thread can be had.
bool queue_made(ConsoleOutlet* out) {
  if (out->queue) return true;
  auto q = std::make_shared<ConsoleQueue>();
  q->fd = fcntl(out->fd, F_DUPFD_CLOEXEC, 3);
  if (q->fd < 0) return false;
  auto* arg = new std::shared_ptr<ConsoleQueue>(q);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  const int made = pthread_create(&thread, &attr, queue_run, arg);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attr);
  if (made != 0) {
    delete arg;
    close(q->fd);
    errno = made;
    return false;
  }
  out->queue = std::move(q);
  return true;
}

// A terminal that we cannot reopen: as much as its queue has room for.
size_t queued_now(ConsoleOutlet* out, const char* bytes, size_t n, int* error) {
  if (!queue_made(out)) {
    *error = errno;
    return 0;
  }
  ConsoleQueue& q = *out->queue;
  const std::lock_guard<std::mutex> held(q.lock);
  if (q.error) {
    *error = q.error;
    return 0;
  }
  const size_t put = std::min(n, QUEUE_MAX - std::min(QUEUE_MAX, q.bytes.size()));
  q.bytes.append(bytes, put);
  if (put) q.changed.notify_all();
  return put;
}

size_t write_by_road(ConsoleOutlet* out, const char* bytes, size_t n, int* error) {
  switch (road_of(out, error)) {
    case Road::REFUSED:
      return 0;
    case Road::FILE:
      return write_all(out->fd, bytes, n, error);
    case Road::SOCKET: {
      const ssize_t w = send(out->fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) *error = errno;
      return w > 0 ? size_t(w) : 0;
    }
    case Road::OWN:
      return write_all(out->own, bytes, n, error);
    case Road::SPLICE:
      return splice_now(out->fd, bytes, n, error);
    case Road::QUEUED:
      return queued_now(out, bytes, n, error);
  }
  return 0;
}

}  // namespace

size_t console_write_now(ConsoleOutlet* out, const char* bytes, size_t n, int* error) {
  // A reader that has gone raises SIGPIPE, which ends a program that has
  // not set it aside: held back here and taken, unless one was pending.
  sigset_t pipe_only, before, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const size_t put = write_by_road(out, bytes, n, error);
  sigpending(&pending);
  if (!was_pending && sigismember(&pending, SIGPIPE) == 1) {
    const timespec now = {0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &now) < 0 && errno == EINTR) continue;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return put;
}

void console_outlet_ready(ConsoleOutlet* out) {
  int error = 0;
  const Road road = road_of(out, &error);
  if (road == Road::QUEUED) queue_made(out);
  if (road != Road::SPLICE) return;
  const std::lock_guard<std::mutex> held(g_splice_lock);
  splice_pipe_made();
}

size_t console_outlet_wait(ConsoleOutlet* out, int ms, std::unique_lock<std::mutex>* held, int* error) {
  const std::shared_ptr<ConsoleQueue> q = out->queue;
  if (!q) return 0;
  held->unlock();
  size_t left = 0;
  {
    std::unique_lock<std::mutex> queue_held(q->lock);
    q->changed.wait_for(queue_held, std::chrono::milliseconds(ms), [&] { return q->bytes.empty(); });
    if (q->error) *error = q->error;
    left = q->bytes.size();
  }
  held->lock();
  return left;
}

void console_outlet_close(ConsoleOutlet* out) {
  if (out->own >= 0) close(out->own);
  out->own = -1;
  out->seen = false;
  if (out->queue) {
    const std::lock_guard<std::mutex> held(out->queue->lock);
    out->queue->let_go = true;
    out->queue->changed.notify_all();
  }
  out->queue.reset();
}

void console_set_reopen_refused(bool refused) { g_reopen_refused.store(refused); }

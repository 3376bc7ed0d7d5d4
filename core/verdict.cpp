#include "core/verdict.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"

namespace {

// A reason longer than this is cut: the line always fits a pipe's buffer,
// so that it goes there whole or not at all.
constexpr size_t MESSAGE_MAX = 1024;

struct VerdictState {
  int fd = -1;
  bool flown = false;
  bool left = false;
  bool written = false;
  bool failed = false;
  std::string failure;  // the first reason given
};

VerdictState g;

}  // namespace

void verdict_init() {
  g = VerdictState{};
  const char* text = std::getenv(VERDICT_VARIABLE);
  if (!text || !*text) return;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(text, &end, 10);
  // Only a pipe beyond the standard streams: a stray value never sends the
  // line into the game's own output, nor into a file.
  struct stat st;
  if (errno || *end || fd <= STDERR_FILENO || fd > INT_MAX || fstat(int(fd), &st) != 0 || !S_ISFIFO(st.st_mode))
    return;
  fcntl(int(fd), F_SETFD, FD_CLOEXEC);
  g.fd = int(fd);
}

void verdict_note_failed(const char* why) {
  if (why && *why && g.failure.empty()) g.failure = why;
  g.failed = true;
}

bool verdict_failed() { return g.failed; }

const char* verdict_failure() { return g.failure.c_str(); }

void verdict_fail(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text(length > 0 ? size_t(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  va_end(args);
  std::fprintf(stderr, "%s\n", text.c_str());
  verdict_note_failed(text.c_str());
}

void verdict_forget_failure() {
  g.failed = false;
  g.failure.clear();
}

void verdict_note_flown() { g.flown = true; }

void verdict_note_left() { g.left = true; }

void verdict_write(int status) {
  if (g.fd < 0 || g.written) return;
  g.written = true;
  Verdict v;
  v.failed = g.failed || (status != 0 && !g.left);
  v.flew = g.flown;
  if (v.failed) v.message = g.failure;
  // At once, and whole or not at all (the line fits a pipe's buffer): a
  // reader that has gone or a pipe that is full costs the verdict only.
  ConsoleOutlet out;
  out.fd = g.fd;
  const std::string line = verdict_line(v);
  int error = 0;
  console_write_now(&out, line.data(), line.size(), &error);
  console_outlet_close(&out);
  close(g.fd);
  g.fd = -1;
}

std::string verdict_line(const Verdict& verdict) {
  std::string line = verdict.failed ? "1 " : "0 ";
  line += verdict.flew ? "1 " : "0 ";
  for (size_t i = 0; i < verdict.message.size() && i < MESSAGE_MAX; i++) {
    const char c = verdict.message[i];
    line += c == '\n' || c == '\r' ? ' ' : c;
  }
  return line + "\n";
}

bool verdict_parse(const char* bytes, size_t length, Verdict* out) {
  if (length < 5 || bytes[length - 1] != '\n') return false;
  const auto flag = [](char c) { return c == '0' || c == '1'; };
  if (!flag(bytes[0]) || bytes[1] != ' ' || !flag(bytes[2]) || bytes[3] != ' ') return false;
  const char* message = bytes + 4;
  const size_t n = length - 5;
  if (std::memchr(message, '\n', n)) return false;
  out->failed = bytes[0] == '1';
  out->flew = bytes[2] == '1';
  out->message.assign(message, n);
  return true;
}

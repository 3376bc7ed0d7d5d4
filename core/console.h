// The console: binary standard streams and Ctrl+C handling. The first Ctrl+C
// ends the run (or only asks for a stop once the editor has switched graceful
// stop on); a second one ends the process with status 130.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// First thing in main: a standard descriptor that is closed is held on
// /dev/null, opened so that reads of standard input and writes to the
// outputs still fail; no library can take its number.
void console_attach();
void console_install_ctrl_handler();
// One Ctrl+C (type 0) or Ctrl+Break (type 1): true when it was handled here
// and the program goes on; false when the default handling is to end the run.
bool console_ctrl_handler(int type);
void console_enable_graceful_stop();
bool console_stop_requested();

// Whether the standard descriptor came closed and console_attach holds it.
bool console_stream_held(int fd);
// An output named for a held standard output (1) or error (2), as
// /dev/stdout is: what it takes is lost as on the stream, and the end of
// the run fails for `error` (the first one given).
void console_stream_lost(int fd, int error);

// Standard output at the end of the run: flushed, and a copy of its
// descriptor closed (descriptor 1 itself stays open). false, after "cannot
// write standard output: REASON", when a write to it, the flush or that
// close failed; a closed standard output fails only when something was
// printed there, or named as a file. An output named for a closed standard
// error fails it too ("cannot write standard error: REASON", unseen). Once
// a run: later calls give the answer of the first.
bool console_finish_stdout();
// A mode that checks its own writes to standard output and says why they
// failed (the roster's text and the world export to "-"): the end of the run
// fails without saying it again.
void console_stdout_failure_told();

// A text from the user's files for a message: bytes outside printable ASCII
// as \xNN; at most max bytes of it, stopping at a NUL.
std::string console_printable(const char* text, size_t max = SIZE_MAX);

// A descriptor written without ever waiting, whoever else writes to it (the
// editor's games share its standard output; a shell may share a pipe it was
// given). A file takes the bytes as they are, a socket is sent them without
// waiting, and a pipe or a terminal is written through a description of our
// own that does not wait (O_NONBLOCK on the one we were given would be set
// for every program that shares it), reopened once for what the descriptor
// is and kept. Where that reopen is refused (no /proc, a pipe or a terminal
// of another user), a pipe is written through a pipe of our own whose bytes
// are spliced on, and a terminal (or any other device) by a thread of our
// own, the only one that waits for it: the bytes go into that thread's
// queue, which holds 64 KiB, as a pipe does. A reader that has gone never
// raises SIGPIPE here.
struct ConsoleQueue;
struct ConsoleOutlet {
  int fd = -1;
  bool seen = false;  // dev and ino are what fd was when own was had
  uint64_t dev = 0, ino = 0;
  int own = -1;  // our own description; -1: none (refused)
  std::shared_ptr<ConsoleQueue> queue = nullptr;  // the thread that writes a terminal we cannot reopen
};
// As many of the bytes as the descriptor (or the queue of its thread) takes
// at once: how many went. *error is the error of a descriptor that refuses
// them (one held open for reading only refuses with EBADF); one that is only
// full refuses nothing.
size_t console_write_now(ConsoleOutlet* out, const char* bytes, size_t n, int* error);
// What the next write needs, made now (the reopen, the pipe that bytes are
// spliced through, the thread of a terminal), so that the write itself opens
// no descriptor.
void console_outlet_ready(ConsoleOutlet* out);
// The bytes that the outlet's thread has not yet written (0 where it has
// none), after a wait of up to ms for it to write them all, with the lock
// that keeps the outlet's writes together let go meanwhile. *error: the
// terminal's refusal, once it refused them (what it held is then lost).
size_t console_outlet_wait(ConsoleOutlet* out, int ms, std::unique_lock<std::mutex>* held, int* error);
// Our own description let go, and the thread (which ends once it has
// written what it holds); the outlet looks at its descriptor afresh.
void console_outlet_close(ConsoleOutlet* out);
// Tests: every reopen refused, as without /proc (outlets look again).
void console_set_reopen_refused(bool refused);

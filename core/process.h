// Starting the program's own child processes and collecting them: an argument
// vector without a shell, its own process group, only the standard streams
// (and the descriptor of its verdict) inherited, SIGPIPE back at its default (unless standard error is a pipe of
// the caller's).
#pragma once

#include <string>
#include <vector>

// Starts program with argv[0] = program and the arguments after it: the
// process id, or -1 with errno set. With stderr_fd, the child's standard
// error is that descriptor in place of ours, and the child keeps our
// SIGPIPE disposition: where that is to ignore it, a reader of that pipe
// that ends first costs the child its messages, not its life.
// With verdict_fd, the child has it as descriptor 3 and ZR_VERDICT_FD=3 in
// its environment, for the verdict it writes as it ends (core/verdict.h).
long process_start(const std::string& program, const std::vector<std::string>& args, int stderr_fd = -1,
                   int verdict_fd = -1);
// True once the process has ended (*status: its exit code, or 128 + the
// signal that ended it; *signalled, when given, whether a signal did); false
// while it runs. A process that is no child of ours counts as ended with
// status -1.
bool process_poll(long pid, int* status, bool* signalled = nullptr);

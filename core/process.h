// Starting the program's own child processes and collecting them: an argument
// vector without a shell, its own process group, only the standard streams
// inherited, SIGPIPE back at its default (unless standard error is a pipe of
// the caller's).
#pragma once

#include <string>
#include <vector>

// Starts program with argv[0] = program and the arguments after it: the
// process id, or -1 with errno set. With stderr_fd, the child's standard
// error is that descriptor in place of ours, and the child keeps our
// SIGPIPE disposition: where that is to ignore it, a reader of that pipe
// that ends first costs the child its messages, not its life.
long process_start(const std::string& program, const std::vector<std::string>& args, int stderr_fd = -1);
// True once the process has ended (*status: its exit code, or 128 + the
// signal that ended it); false while it runs. A process that is no child
// of ours counts as ended with status -1.
bool process_poll(long pid, int* status);

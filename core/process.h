// Starting the program's own child processes and collecting them: an argument
// vector without a shell, its own process group, only the standard streams
// inherited, SIGPIPE back at its default.
#pragma once

#include <string>
#include <vector>

// Starts program with argv[0] = program and the arguments after it: the
// process id, or -1 with errno set.
long process_start(const std::string& program, const std::vector<std::string>& args);
// True once the process has ended (*status: its exit code, or 128 + the
// signal that ended it); false while it runs. A process that is no child
// of ours counts as ended with status -1.
bool process_poll(long pid, int* status);

// The mission-runtime check (--overlay-test: every mission's 8086 code run
// through its four entries, with built-in expectations) and the mission dump
// (--mission-dump: a loaded mission as text).
#pragma once

// Loads the mission as for play (seed 0 to mission_init) and prints it to
// standard output; false when it does not load.
bool mission_dump(const char* file, int year, int tier);

int mission_tool_main(int argc, char** argv);

// The option reader of the command-line parsers (the game's, the viewer's and
// the two tools'): one argument at a time, left to right, an option with a
// value only when one follows, and empty paths refused at the first one.
#pragma once

struct CmdlineReader {
  int argc = 0;
  char** argv = nullptr;
  int i = 1;  // the argument being read; a taken value moves it on
  bool path_refused = false;  // an empty path was named: the parse ends (status 2)
};

// The argument being read is this option.
bool cmdline_is(const CmdlineReader& r, const char* option);
// This option with the value that follows it: true, and i is on the value.
bool cmdline_take(CmdlineReader& r, const char* option);
// The same for a path or a file name; an empty one sets path_refused.
bool cmdline_take_path(CmdlineReader& r, const char* option);
// The argument i is on (after a take, the value).
const char* cmdline_value(const CmdlineReader& r);
// A path taken some other way: false, and path_refused set, when it is empty.
bool cmdline_check_path(CmdlineReader& r, const char* option, const char* value);
// An option's path: false, after "OPTION: the path is empty", when it is
// empty (an empty --shot-dir would write into the root folder).
bool cmdline_path_given(const char* option, const char* value);

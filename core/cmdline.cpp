/*
 * Walks argv through a CmdlineReader whose index i marks the current argument. An option taking a
 * value matches only when a value follows, and i then moves onto the value. An empty path is
 * reported and flagged in path_refused instead of stopping the parse.
 */
#include "core/cmdline.h"

#include <cstdio>
#include <cstring>

bool cmdline_is(const CmdlineReader& r, const char* option) { return std::strcmp(r.argv[r.i], option) == 0; }

bool cmdline_take(CmdlineReader& r, const char* option) {
  if (r.i + 1 >= r.argc || !cmdline_is(r, option)) return false;
  r.i++;
  return true;
}

bool cmdline_take_path(CmdlineReader& r, const char* option) {
  if (!cmdline_take(r, option)) return false;
  cmdline_check_path(r, option, cmdline_value(r));
  return true;
}

const char* cmdline_value(const CmdlineReader& r) { return r.argv[r.i]; }

bool cmdline_check_path(CmdlineReader& r, const char* option, const char* value) {
  if (cmdline_path_given(option, value)) return true;
  r.path_refused = true;
  return false;
}

bool cmdline_path_given(const char* option, const char* value) {
  if (value[0]) return true;
  std::fprintf(stderr, "%s: the path is empty\n", option);
  return false;
}

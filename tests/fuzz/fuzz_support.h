// What the fuzz targets share: a check that stops the run where it fails
// (libFuzzer keeps the input; the replay names it), and the printable test
// every message must pass.
#pragma once

#include <cstdio>

// Traps when the condition does not hold, naming the check's line.
inline void fuzz_require(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: check failed\n", file, line);
  __builtin_trap();
}

// Printable ASCII only: no message carries control bytes to a terminal or a page.
inline bool fuzz_printable(const char* text) {
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; s++) {
    if (*s < 0x20 || *s > 0x7E) return false;
  }
  return true;
}

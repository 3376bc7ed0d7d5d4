// Stand-ins for flight parts that are not built yet.
#include <cstdio>

#include "flight/game.h"

namespace {

bool g_failed = false;

}  // namespace

// A flight that cannot start: the front end ends the run with status 1.
int game_fly(Screen*) {
  std::fprintf(stderr, "game: the flight is not built yet\n");
  g_failed = true;
  return 0;
}

bool game_run_failed() { return g_failed; }

// Without a flight there is no clock and nothing designated.
unsigned game_seconds() {
  static bool said = false;
  if (!said) std::fprintf(stderr, "game: the flight's clock is not built yet\n");
  said = true;
  return 0;
}

int game_designated_target() {
  static bool said = false;
  if (!said) std::fprintf(stderr, "game: the target designator is not built yet\n");
  said = true;
  return 0;
}

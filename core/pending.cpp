// Stand-ins for core parts that are not built yet.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/mods.h"

bool mods_option(int argc, char** argv, int* index) {
  (void)argc;
  const char* arg = argv[*index];
  if (std::strcmp(arg, "--original") != 0 && std::strcmp(arg, "--mod") != 0 &&
      std::strcmp(arg, "--no-mod") != 0)
    return false;
  std::fprintf(stderr, "mods: %s is not built yet\n", arg);
  std::exit(1);
}

// Until the registry stands every mod is off, as in the 1990 game.
int mods_imply(const char*, bool) { return -1; }
void mods_init() {}

void mods_list(FILE*) {
  std::fprintf(stderr, "mods: --list-mods is not built yet\n");
  std::exit(1);
}

void mods_write_settings(FILE*) {
  std::fprintf(stderr, "mods: the [mods] section is not built yet\n");
}

// zr44-synth DIR: writes a complete synthetic game folder.
#include <cstdio>

#include "synthgame/game_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zr44-synth DIR\n");
    return 2;
  }
  if (!synth_write_game_folder(argv[1])) return 1;
  std::printf("zr44-synth: wrote %s\n", argv[1]);
  return 0;
}

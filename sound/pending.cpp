// Stand-ins for sound parts that are not built yet.
#include <cstdio>

#include "sound/soundtool.h"

int sound_tool_main(int, char**) {
  std::fprintf(stderr, "sound: the song and effect tool is not built yet\n");
  return 1;
}

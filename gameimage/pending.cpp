// Stand-ins for game-image parts that are not built yet.
#include <cstdio>

#include "gameimage/missiontool.h"

int mission_tool_main(int, char**) {
  std::fprintf(stderr, "overlay: the mission tool is not built yet\n");
  return 1;
}

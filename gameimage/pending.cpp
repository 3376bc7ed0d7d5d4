// Stand-ins for game-image parts that are not built yet.
#include <cstdio>

#include "gameimage/exe.h"
#include "gameimage/missiontool.h"

int exe_image_load(const char*) {
  std::fprintf(stderr, "game image: loading ZR44.EXE is not built yet\n");
  return -1;
}

int mission_tool_main(int, char**) {
  std::fprintf(stderr, "overlay: the mission tool is not built yet\n");
  return 1;
}

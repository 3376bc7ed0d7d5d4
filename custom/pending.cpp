// Stand-ins for the parts of the custom missions that are not built yet.
#include <cstdio>

#include "custom/editor.h"

int editor_launch(const EditorLaunchOptions*) {
  std::fprintf(stderr, "mission editor: the mission editor is not built yet\n");
  return 1;
}

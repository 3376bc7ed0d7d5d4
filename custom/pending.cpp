// Stand-ins for the custom missions and the mission editor, not built yet.
#include <cstdio>
#include <cstdlib>

#include "custom/custom.h"
#include "custom/editor.h"
#include "custom/explore.h"
#include "custom/export.h"

void custom_missions_dir_add(const char*) {
  std::fprintf(stderr, "custom missions: --missions-dir is not built yet\n");
  std::exit(1);
}

bool custom_mission_choose(const char*) {
  std::fprintf(stderr, "custom missions: --custom-mission is not built yet\n");
  return false;
}

int custom_validate_file(const char*, bool) {
  std::fprintf(stderr, "custom missions: --validate-mission is not built yet\n");
  return 1;
}

bool explore_choose(const char*) {
  std::fprintf(stderr, "custom missions: --explore is not built yet\n");
  return false;
}

int export_world(const char*, const char*) {
  std::fprintf(stderr, "export: --export-world is not built yet\n");
  return 1;
}

int editor_launch(const EditorLaunchOptions*) {
  std::fprintf(stderr, "mission editor: the mission editor is not built yet\n");
  return 1;
}

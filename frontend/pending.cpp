// Stand-ins for front-end parts that are not built yet.
#include <cstdio>
#include <cstdlib>

#include "frontend/title.h"

namespace {

bool not_built(const char* what) {
  std::fprintf(stderr, "frontend: %s is not built yet\n", what);
  return false;
}

}  // namespace

bool title_run(Screen*) { return not_built("the title sequence"); }
void title_set_ticks_per_frame(int) {}
void title_set_shot(const char*) {}
void title_set_capture_at(int) {}

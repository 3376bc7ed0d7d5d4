// Stand-ins for front-end parts that are not built yet.
#include <cstdio>
#include <cstdlib>

#include "frontend/debrief.h"
#include "frontend/frontend.h"
#include "frontend/setup.h"
#include "frontend/title.h"

namespace {

bool not_built(const char* what) {
  std::fprintf(stderr, "frontend: %s is not built yet\n", what);
  return false;
}

}  // namespace

bool frontend_init(Screen*) { return not_built("the front end"); }
int frontend_run() { return not_built("the front end") ? 0 : 1; }
bool frontend_roster() { return not_built("the roster screen"); }
bool frontend_pravda() { return not_built("the newspaper screen"); }
bool frontend_missions() { return not_built("the mission list"); }
bool frontend_briefing() { return not_built("the briefing screen"); }
bool frontend_map(int) { return not_built("the map screen"); }
bool frontend_weapons() { return not_built("the weapons screen"); }
void frontend_set_start_mission(int, int) {}
void frontend_set_place_name(const char*) {}
void frontend_set_show_intro(bool) {}

bool title_run(Screen*) { return not_built("the title sequence"); }
void title_set_ticks_per_frame(int) {}
void title_set_shot(const char*) {}
void title_set_capture_at(int) {}

// A false result would read as Quit (status 0): a road into the unbuilt
// screen must fail instead.
bool setup_screen(Screen*) {
  not_built("the setup screen");
  std::exit(1);
}

bool debrief_test_screen(const char*, const char*, int, const char*, int) {
  return not_built("the debrief test screen");
}

// Stand-ins for front-end parts that are not built yet. Until the screens
// exist, normal play flies: the start-up of the front end without its texts,
// then the --mission record prepared and flown with the default loadout.
#include <cstdio>
#include <cstdlib>

#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "frontend/debrief.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "frontend/setup.h"
#include "frontend/title.h"
#include "gameimage/mission.h"

namespace {

Screen* g_screen = nullptr;

bool not_built(const char* what) {
  std::fprintf(stderr, "frontend: %s is not built yet\n", what);
  return false;
}

}  // namespace

bool frontend_init(Screen* screen) {
  g_screen = screen;
  draw_set_target(&screen->pixels[0][0]);
  keys_present();
  if (!font_load_all()) return false;
  font_select(&font_prop);
  draw_text_colour = 0;
  draw_reset_clip();
  roster_defaults();
  roster_load(true);
  return true;
}

int frontend_run() {
  std::fprintf(stderr, "frontend: the front-end screens are not built yet\n");
  if (!frontend_mission_prepare()) return 1;
  roster_default_loadout();
  career_loadout_to_stations(career.pilot.loadout, 1);
  std::fprintf(stderr, "frontend: mission '%s' (%s, variant %d): flying\n", frontend_mission_title(),
               frontend_mission_file(), mission_state.variant);
  game_fly(g_screen);
  frontend_mission_unprepare();
  frontend_restore_career();
  return game_run_failed() ? 1 : 0;
}

bool frontend_roster() { return not_built("the roster screen"); }
bool frontend_pravda() { return not_built("the newspaper screen"); }
bool frontend_missions() { return not_built("the mission list"); }
bool frontend_briefing() { return not_built("the briefing screen"); }
bool frontend_map(int) { return not_built("the map screen"); }
void frontend_map_set_marker(int32_t, int32_t, int) {}
bool frontend_weapons() { return not_built("the weapons screen"); }
int32_t frontend_extra_fuel() { return 0; }  // no loadout screen ran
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

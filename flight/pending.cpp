// Stand-ins for flight parts that are not built yet: no HUD, no cockpit
// (never loaded, so the panel is never drawn) and a menu bar that answers
// as Esc does; the exit prompt answers no.
#include <cstdio>

#include "flight/cockpit.h"
#include "flight/hud.h"
#include "flight/menu.h"

namespace {

void not_built(bool* told, const char* what) {
  if (!*told) std::fprintf(stderr, "%s not built yet\n", what);
  *told = true;
}

bool g_hud_told = false, g_cockpit_told = false, g_menu_told = false;
void hud() { not_built(&g_hud_told, "hud: the HUD is"); }
void cockpit() { not_built(&g_cockpit_told, "cockpit: the cockpit is"); }
void menu() { not_built(&g_menu_told, "menu: the in-flight menu bar is"); }

}  // namespace

void hud_init(GameContext*) { hud(); }
void hud_free() {}
void hud_draw(GameContext*) { hud(); }
void hud_message(const char*, int) { hud(); }
void hud_message_clear() {}
void hud_colour_set(int) { hud(); }
void hud_colour_next() { hud(); }
void hud_colour_prev() { hud(); }
void hud_set_damage(int) { hud(); }
void hud_redraw() {}
void hud_marker_pos(int* x, int* y) {
  hud();
  *x = 160;
  *y = 100;
}
void hud_bullet_hole_add() { hud(); }
void hud_sight_draw(int, int, int, int) { hud(); }

bool cockpit_load(GameContext*) {
  cockpit();
  return false;
}
void cockpit_free() {}
void cockpit_invalidate(GameContext*) {}
void cockpit_begin_frame(GameContext*) {}
void cockpit_draw(GameContext*) {}
void cockpit_radar_add(WorldObject*) {}

void menu_bar_load() { menu(); }
int menu_run(GameContext*) {
  menu();
  return 1;
}
bool menu_exit_prompt() {
  menu();
  return false;
}

/*
 * Runs the loadout screen, where hardpoints 1 .. 10 each get a weapon kind drawn from the
 * "weapons" sheet. A per-kind stock limits which kinds + and - can step to; it starts as the
 * rank's allowance minus what is already mounted. g_stock and g_sheet are shared by the key loop
 * and the drawing helper, so frontend_weapons_draw_hardpoint shows correct counts only after
 * frontend_weapons has filled them. Enter and Esc both keep the loadout: it is armed onto the
 * stations, the tanks' fuel is summed and the roster is saved. Only the return value differs.
 */
#include "frontend/weapons.h"

#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/pic.h"
#include "core/text.h"
#include "frontend/career.h"
#include "frontend/roster.h"
#include "frontend/widgets.h"

namespace {

// TANK is the kind the fuel sum looks for. Each hardpoint holding it adds TANK_FUEL to
// frontend_extra_fuel.
constexpr int TANK = 12;
constexpr int TANK_FUEL = 500;
constexpr int SOLID = 0xFF;

// Rows are kinds and columns are ranks. Each entry is the most of that kind a pilot of that rank
// may mount over all ten hardpoints, and it is also the starting stock before mounted ones are
// taken off.
constexpr uint8_t ALLOWANCE[WEAPON_KINDS][PILOT_RANKS] = {
    {2, 2, 2, 2, 4, 6, 8}, {2, 2, 2, 2, 0, 0, 0}, {0, 0, 0, 0, 2, 2, 2}, {5, 6, 6, 6, 8, 8, 8},
    {2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 2, 4, 6, 8}, {8, 8, 8, 8, 8, 8, 8}, {0, 0, 2, 4, 6, 8, 8},
    {8, 8, 8, 8, 8, 8, 8}, {0, 2, 4, 6, 8, 8, 8}, {0, 0, 2, 4, 6, 8, 8}, {1, 1, 1, 1, 1, 1, 1},
    {2, 2, 2, 2, 2, 2, 2},
};

// pic_x/pic_y place a hardpoint's 24x32 weapon picture and label_x/label_y its 24x18 label cell.
// SPOTS[0] is unused, so a hardpoint number indexes the table directly.
struct Spot {
  int pic_x, pic_y, label_x, label_y;
};
// By hardpoint 1 .. 10.
constexpr Spot SPOTS[11] = {{},
                            {96, 154, 94, 102},  {200, 154, 201, 102}, {72, 147, 70, 104},  {224, 147, 225, 104},
                            {48, 140, 47, 106},  {248, 140, 248, 106}, {24, 133, 21, 108},  {272, 133, 274, 108},
                            {0, 127, -3, 108},   {296, 127, 298, 108}};

// A kind's label on the sheet: its column x, row y and height h. The label is copied into the
// 24x18 cell after that cell is cleared, so heights below 18 leave background under it.
struct Label {
  int x, y, h;
};
constexpr Label LABELS[WEAPON_KINDS] = {{168, 0, 10},  {168, 0, 10},  {168, 0, 10},  {168, 10, 8},  {168, 18, 10},
                                        {168, 28, 15}, {192, 18, 15}, {192, 0, 18},  {192, 33, 10}, {192, 18, 15},
                                        {192, 0, 18},  {192, 43, 13}, {168, 42, 18}};

// Left to right on the screen.
constexpr int ORDER[10] = {9, 7, 5, 3, 1, 2, 4, 6, 8, 10};

// g_sheet is loaded on entry and freed on leaving. g_stock[k] is how many more of kind k may still
// be mounted.
Picture g_sheet;
int g_stock[WEAPON_KINDS];
// Stays 0 until a loadout screen has finished, then holds that screen's total.
int32_t g_extra_fuel = 0;

// Reduces the career rank to a column of ALLOWANCE; for a non-negative rank this gives 0 .. 6.
int rank() { return career.pilot.rank % PILOT_RANKS; }

// Hardpoints 9 and 10 carry nothing above kind 2.
int top_kind(int hardpoint) { return hardpoint >= 9 ? 2 : TANK; }

// Moves one item between stock and hardpoint: the old kind goes back to stock and the new one is
// taken out. It does not check the new kind's stock, so callers pick only kinds with g_stock > 0.
void swap_kind(int hardpoint, int kind) {
  uint8_t& mounted = career.pilot.loadout[hardpoint];
  g_stock[mounted]++;
  g_stock[kind]--;
  mounted = uint8_t(kind);
}

}  // namespace

// A kind outside the table gets 0. The rank goes through unsigned before the modulo, so any int
// picks some column.
int frontend_weapons_allowance(int kind, int r) {
  return kind >= 0 && kind < WEAPON_KINDS ? ALLOWANCE[kind][unsigned(r) % PILOT_RANKS] : 0;
}

// Checks the hardpoint range, the kind ceiling of hardpoints 9 and 10, and the rank's allowance.
// It does not look at the current stock.
bool frontend_weapons_mountable(int hardpoint, int kind, int rank) {
  return hardpoint >= 1 && hardpoint <= 10 && kind <= top_kind(hardpoint) && frontend_weapons_allowance(kind, rank) > 0;
}

int32_t frontend_extra_fuel() { return g_extra_fuel; }

// Redraws one hardpoint's picture and label. If it is selected, it also adds the outline and the
// mounted / in-stock counts for its kind in the panel at (144, 160).
void frontend_weapons_draw_hardpoint(bool selected, int hardpoint) {
  if (hardpoint < 1 || hardpoint > 10) return;
  const Spot& s = SPOTS[hardpoint];
  int kind = career.pilot.loadout[hardpoint];
  if (kind >= WEAPON_KINDS) kind = 0;
  draw_text_colour = 15;
  draw_fill(s.pic_x, s.pic_y, 24, 32, 0, SOLID);
  // Kinds 0 .. 5 lie in the sheet's top row at x = 24 * kind. Kinds 6 .. 12 lie in the row at y
  // 32, starting again from x 0, so kind 7 is copied from (24, 32).
  draw_pic_part(&g_sheet, kind <= 5 ? 24 * kind : 24 * kind - 144, kind <= 5 ? 0 : 32, 24, 32, s.pic_x, s.pic_y);
  const Label& l = LABELS[kind];
  draw_fill(s.label_x, s.label_y, 24, 18, 0, SOLID);
  draw_pic_part(&g_sheet, l.x, l.y, 24, l.h, s.label_x, s.label_y);
  if (!selected) return;
  draw_rect_outline(s.pic_x, s.pic_y, 24, 32, 14);  // inside: the next clearing takes it away
  draw_fill(144, 160, 48, 24, 0, SOLID);
  char line[32];
  // The number mounted is derived rather than counted: allowance minus what is left. An allowance
  // of 4 with 1 in stock reads "3 mounted".
  TextArg mounted = text_number(frontend_weapons_allowance(kind, rank()) - g_stock[kind]);
  text_format(line, sizeof line, "%d mounted", &mounted, 1);
  draw_text(144, 160, line);
  TextArg stock = text_number(g_stock[kind]);
  text_format(line, sizeof line, "%d in stock", &stock, 1);
  draw_text(144, 172, line);
}

bool frontend_weapons() {
  frontend_reset_drawing();
  pic_show_named("load");
  pic_free(&g_sheet);
  pic_load_named("weapons", &g_sheet);
  // The default loadout comes first; the pass below then clamps whatever kinds it or the saved
  // file left.
  roster_default_loadout();
  uint8_t* loadout = career.pilot.loadout;
  // zr44.cfg may hold any byte: a kind past the last counts as an empty hardpoint.
  for (int hp = 1; hp <= 10; hp++)
    if (loadout[hp] >= WEAPON_KINDS) loadout[hp] = 0;
  // Stock is seeded from the allowance and then reduced once per hardpoint by the kind mounted
  // there.
  for (int k = 0; k < WEAPON_KINDS; k++) g_stock[k] = frontend_weapons_allowance(k, rank());
  for (int hp = 1; hp <= 10; hp++) {
    g_stock[loadout[hp]]--;
    // Every hardpoint is drawn. Only hardpoint 1 is drawn selected, matching the starting cursor
    // below.
    frontend_weapons_draw_hardpoint(hp == 1, hp);
  }
  draw_text_colour = 12;
  draw_text(142, 187, "\x1d Accept");
  draw_text(4, 187, "\x1b\x1c Weapon");
  draw_text(250, 187, "\x1e\x1f Hardpoint");
  keys_flush();
  // at indexes ORDER, which runs left to right on screen; ORDER[4] is hardpoint 1.
  int at = 4;  // hardpoint 1 in the screen order
  KeyCode key;
  for (;;) {
    key = keys_wait();
    int hp = ORDER[at];
    int kind = loadout[hp];
    // Steps up to the next kind that still has stock, skipping kinds with none, but never past the
    // hardpoint's top kind. If none is found, nothing changes or redraws.
    if (key == '+' || key == '=' || key == KEY_KP_PLUS || key == KEY_DOWN) {
      for (int k = kind + 1; k <= top_kind(hp); k++) {
        if (g_stock[k] > 0) {
          swap_kind(hp, k);
          frontend_weapons_draw_hardpoint(true, hp);
          break;
        }
      }
    } else if (key == '-' || key == '_' || key == KEY_KP_MINUS || key == KEY_UP) {
      // Steps down the same way toward kind 0, again skipping kinds whose stock is used up.
      for (int k = kind - 1; k >= 0; k--) {
        if (g_stock[k] > 0) {
          swap_kind(hp, k);
          frontend_weapons_draw_hardpoint(true, hp);
          break;
        }
      }
    } else if ((key == KEY_LEFT && at > 0) || (key == KEY_RIGHT && at < 9)) {
      frontend_weapons_draw_hardpoint(false, hp);
      at += key == KEY_LEFT ? -1 : 1;
      frontend_weapons_draw_hardpoint(true, ORDER[at]);
    } else if (key == KEY_ENTER || key == KEY_ESC) {
      break;
    }
  }
  pic_free(&g_sheet);
  // Esc leaves here as well, so the changes made on the screen are armed and saved either way.
  career_loadout_to_stations(loadout, true);
  g_extra_fuel = 0;
  for (int hp = 1; hp <= 10; hp++)
    if (loadout[hp] == TANK) g_extra_fuel += TANK_FUEL;
  career.pilot.loadout_chosen = 1;
  frontend_save_roster();
  frontend_reset_drawing();
  return key != KEY_ESC;
}

// The in-flight menu bar (Esc) with its drop-down menus from the game image,
// their commands and option switches, and the exit confirmation of Ctrl+C.
#pragma once

#include <cstdint>

struct GameContext;

constexpr int MENU_MAX = 5;
constexpr int MENU_ITEMS = 16;
constexpr int MENU_TITLE_MAX = 15;
constexpr int MENU_ITEM_MAX = 39;
// Game-image tables (DS offsets): the number of menus, then their records.
constexpr uint16_t MENU_COUNT_AT = 0x106E;
constexpr uint16_t MENU_RECORDS_AT = 0x1080;
constexpr int MENU_RECORD = 24;
constexpr char MENU_CHECK = 29;  // the check-mark glyph

struct MenuRecord {
  int32_t box_x, box_y, box_w, box_h;
  int32_t title_x, title_y, title_w, title_h;
  char title[MENU_TITLE_MAX + 1];
  char items[MENU_ITEMS][MENU_ITEM_MAX + 1];
  int32_t item_count;
  int32_t width;  // characters
};

void menu_bar_load();
int menu_run(GameContext* ctx);  // 0 quit the flight, 1 go on
void menu_draw_item(bool highlighted, int item, int menu);
bool menu_exit_prompt();         // true: quit

// The menus as loaded, for tests.
int menu_count();
const MenuRecord* menu_record(int menu);

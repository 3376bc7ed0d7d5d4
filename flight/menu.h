// The in-flight menu bar (Esc) with its drop-down menus from the game image,
// and the exit confirmation of Ctrl+C.
#pragma once

struct GameContext;

void menu_bar_load();
int menu_run(GameContext* ctx);  // 0 quit the flight, 1 go on
bool menu_exit_prompt();         // true: quit

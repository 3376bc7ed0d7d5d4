// The front end's start-up and the small pieces its screens share: the
// drawing state they reset to, the one-line text entry, the confirmation
// box and the roster saves that tell their failure in it, and the rank
// insignia and medals drawn from the "medal" sheet.
#pragma once

#include "core/keycode.h"
#include "core/pic.h"
#include "core/screen.h"

// Makes the screen the draw target, loads the fonts and strings.bin (false
// when either is missing), and the roster (a missing file is no error).
bool frontend_init(Screen* screen);
Screen* frontend_screen();
// While on, a closed window saves the roster before the run ends, as the exit
// prompt's "Y" does: the front end's flow, which leads to that prompt from
// every screen, turns it on for its run. A screen run on its own saves nothing.
void frontend_set_close_saves(bool on);
// Draw target the screen, the main font, text colour 0, the full clip.
void frontend_reset_drawing();

// Edits text (at least 31 bytes) in place: true on Enter, false on Esc.
bool frontend_text_entry(int x, int y, int width, char* text);
// The message upper-cased in a box over the screen until a key; the key.
KeyCode frontend_prompt(const char* message);

// The roster save of a save point (roster_save). A save that fails is told
// to the player in that box, with the reason, until a key; the result is
// false and the run ends with status 1.
bool frontend_save_roster();
// The save of an exit prompt's "Y": true when the game may end, because it
// saved or because the player, told that it did not, pressed "Y" again (once
// told, a later failure ends the game at once).
bool frontend_save_roster_to_exit();

// The "medal" sheet for the screens that draw medals.
void frontend_medal_sheet_load();
void frontend_medal_sheet_free();
// The current pilot's shoulder board and ribbons; own = 0 adds this
// mission's medals in large (debrief and promotion pages).
void frontend_draw_medals(int own);

// The setup screen: before the game's window opens, the mods with their
// on/off switches, the switch that brings the screen back at start-up and
// two shortcuts; Play writes the changed switches into settings.ini.
#pragma once

#include <string>
#include <vector>

#include "core/screen.h"

// True = play, false = quit. Without fonts the screen is skipped (true).
bool setup_screen(Screen* screen);

// The description's wrapping: at most `lines` lines of at most max_width
// pixels in the current font and max_chars characters, broken after whole
// words (a word longer than a line is cut).
std::vector<std::string> setup_wrap(const char* text, int max_width, size_t max_chars, int lines);

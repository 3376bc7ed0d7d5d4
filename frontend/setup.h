// The setup screen: choosing the mods before play.
#pragma once

#include "core/screen.h"

bool setup_screen(Screen* screen);  // true = play, false = quit

// The title sequence: the 1990 game's animated intro with its music.
#pragma once

#include "core/screen.h"

bool title_run(Screen* screen);  // true = on to the front end
void title_set_ticks_per_frame(int ticks);
void title_set_shot(const char* path);  // headless and --shot runs capture the title frame
void title_set_capture_at(int ticks);  // --title-at: the clock of the captured frame

// The flight session: one mission flown from the take-off position to its end.
#pragma once

#include "core/screen.h"

// 1 when the flight ended by an end rule (a debrief follows), 0 when the
// player quit or the flight did not start.
int game_fly(Screen* screen);
// True once a flight of this run could not start: the run then ends with status 1.
bool game_run_failed();

// The flight's clock in whole game seconds and its designated target (the
// mission id, 0 for none), as the mission logic reads them.
unsigned game_seconds();
int game_designated_target();

// The front end: normal play from the title to the debrief, and its screens
// run on their own with --screen.
#pragma once

#include "core/screen.h"

bool frontend_init(Screen* screen);
int frontend_run();  // the process exit status
bool frontend_roster();
bool frontend_pravda();
bool frontend_missions();
bool frontend_briefing();
bool frontend_map(int mode);  // 1 = front-end mode
bool frontend_weapons();
void frontend_set_start_mission(int index, int variant);
void frontend_set_place_name(const char* text);
void frontend_set_show_intro(bool on);

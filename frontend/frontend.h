// The front end: normal play from the title to the debrief, its screens run
// on their own with --screen, and the preparation of the chosen mission.
#pragma once

#include <cstdint>

#include "core/screen.h"

// A mission that is not a scenario.bin entry (a mod's page, the command line).
struct MissionChoice {
  char name[16];   // for the mission loader's providers
  char title[48];
  int32_t year;    // 0..2; other values keep the pilot's year
  uint8_t keep_pilot;   // 1: fly with the current pilot, for the career
  uint8_t flying_only;  // 1: no briefing, map, loadout or debrief
};

bool frontend_init(Screen* screen);
int frontend_run();  // the process exit status
bool frontend_roster();
bool frontend_pravda();
bool frontend_missions();
bool frontend_briefing();
bool frontend_map(int mode);  // 1 = front-end mode
void frontend_map_set_marker(int32_t x, int32_t z, int heading);
bool frontend_weapons();
int32_t frontend_extra_fuel();  // of the external tanks of the last loadout screen
void frontend_set_start_mission(int index, int variant);
void frontend_set_place_name(const char* text);
void frontend_set_show_intro(bool on);

// The chosen mission.
void frontend_choose_custom_mission(const MissionChoice* choice);
// Loads the chosen mission (scenario.bin's start record when none was
// chosen) with its briefing; true when it is ready. Once prepared it stays
// so until frontend_mission_unprepare.
bool frontend_mission_prepare();
bool frontend_mission_load();
void frontend_mission_unprepare();
const char* frontend_mission_file();
const char* frontend_mission_title();
// The career as it was before a mission flown outside it.
void frontend_restore_career();
// The place name of slot n for the mission texts.
const char* frontend_slot_name(int n);

// Custom missions on the command line and in the front end: --custom-mission,
// --explore's mission, --missions-dir and --validate-mission, the mission that
// is active for flight and the explore flag.
#pragma once

#include "custom/mission_file.h"

constexpr int CUSTOM_EXTRA_DIRS = 4;

// --missions-dir: false when CUSTOM_EXTRA_DIRS folders are kept already.
bool custom_missions_dir_add(const char* folder);
const char* custom_missions_dir_get(int i);        // null past their count
bool custom_mission_choose(const char* path);
// A --variant for the active mission (--custom-mission, --explore): false,
// said as the loader says it but naming the file, when it has no such variant.
bool custom_active_variant_fits(int variant);
// --validate-mission: the exit status; with_game also checks the mission
// against the game's files.
int custom_validate_file(const char* path, bool with_game);

// The mission chosen for flight, null when none. The record is made on first
// use (null when out of memory) and kept for the run.
CustomMission* custom_active_mission();
CustomMission* custom_active_record();
bool custom_exploring();
void custom_set_exploring();  // for the run: --explore never ends

// Forgets the active mission, the explore flag and the folders (tests).
void custom_state_reset();

// Custom missions on the command line: --custom-mission, --missions-dir and
// --validate-mission.
#pragma once

void custom_missions_dir_add(const char* folder);
bool custom_mission_choose(const char* path);
// --validate-mission: the exit status; with_game also checks the mission
// against the game's files.
int custom_validate_file(const char* path, bool with_game);

// The mods: every change to the 1990 game, each switched on or off on its own
// from the command line, settings.ini and its default.
#pragma once

#include <cstdio>

// --original, --mod NAME, --no-mod NAME at argv[*index]; true when taken
// (the index then stands past a value it consumed).
bool mods_option(int argc, char** argv, int* index);
// An implied value from another option (--roster, --custom-mission...).
int mods_imply(const char* name, bool on);
void mods_init();
void mods_list(FILE* out);
void mods_write_settings(FILE* file);

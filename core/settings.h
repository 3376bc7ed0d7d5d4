// settings.ini: the global settings store, its typed getters, the commented
// defaults file of a first windowed run, and the rewrite of one value that
// keeps every other byte of the user's file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/ini.h"

using SettingsSectionWriter = void (*)(FILE* file);

void settings_set_extra_writer(SettingsSectionWriter writer);
void settings_load(const char* path, bool windowed);
void settings_replace(std::unique_ptr<IniStore> store);
void settings_load_text(const char* text);
IniStore* settings_store();
const char* settings_path();  // "" when the run has no settings file

long settings_int(const char* section, const char* key, long def);
double settings_double(const char* section, const char* key, double def);
bool settings_bool(const char* section, const char* key, bool def);
const char* settings_string(const char* section, const char* key, const char* def);

bool settings_save_value(const char* section, const char* key, const char* value);
void settings_write_defaults(FILE* file);

std::string settings_config_path(const char* name);
int settings_make_dirs(const char* path);

// The per-user configuration folder (settings.ini, zr44.cfg, modern.cfg, the
// missions folder...), paths inside it, folder creation and file listing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// LANTHORP_DATA, else $APPDATA/zembrel, else $XDG_CONFIG_HOME/zembrel, else
// $HOME/.config/zembrel, else the program's folder + "config", else ./zembrel.
const char* config_dir();
void config_dir_forget();  // the next config_dir() decides afresh
std::string config_path(const char* name);

bool paths_is_separator(char c);
int paths_make_parent_dirs(const char* path);
// Plain files of a folder whose names end with the suffix (case-insensitive),
// sorted case-insensitively; an empty list when the folder cannot be read.
std::vector<std::string> paths_list_files(const char* folder, const char* suffix);
// Replaces path with data atomically: a temporary file beside it, written,
// flushed to disk and renamed over it. false with errno set on failure (the
// old file is untouched then).
bool paths_replace_file(const char* path, const void* data, size_t size);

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

bool paths_is_separator(char c);  // '/' only: a backslash is part of a POSIX name
int paths_make_parent_dirs(const char* path);
// Plain files of a folder whose names end with the suffix (case-insensitive),
// sorted case-insensitively (equal names then byte order, since the folder's
// own order is arbitrary); an empty list when the folder cannot be read.
std::vector<std::string> paths_list_files(const char* folder, const char* suffix);
// The whole file into out; false with errno set when it cannot be opened or
// read in full (a folder gives EISDIR; more than PATHS_MAX_READ bytes EFBIG).
constexpr size_t PATHS_MAX_READ = size_t(64) << 20;
bool paths_read_file(const char* path, std::string* out);
// Replaces path with data atomically: a temporary file beside it, written,
// flushed to disk and renamed over it. false with errno set on failure (the
// old file is untouched then).
bool paths_replace_file(const char* path, const void* data, size_t size);

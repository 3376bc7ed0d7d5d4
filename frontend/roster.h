// The pilot roster zr44.cfg, the 1990 game's own save file, and its text form.
#pragma once

// The roster path: the given path (--cfg), else zr44.cfg in the configuration
// folder; data_dir gives the read fallback data_dir/zr44.cfg.
void roster_set_paths(const char* path, const char* data_dir);
const char* roster_path();
// --import-save and --export-save; "-" is standard input or output. Exit status.
int roster_import_save(const char* in_path, const char* out_path);
int roster_export_save(const char* in_path, const char* out_path);

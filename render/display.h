// The modern display's settings: command-line options, modern.cfg, the merge
// into the effective settings, the window size and the full-screen default.
#pragma once

// Parses one display option at argv[*index]; true when it was one (the index
// then stands past a value it consumed).
bool display_option(int argc, char** argv, int* index);
int display_cmdline_verdict();  // 1 on, 0 off, -1 no opinion
bool display_fullscreen_given();
void display_cfg_load();
void display_settings_finish();
void display_window_size(int* width, int* height);
bool display_fullscreen();  // full screen flag of the effective settings

// The modern display's settings: command-line options, modern.cfg, the merge
// into the effective settings, the window size and the full-screen default.
#pragma once

#include <cstdint>

struct Camera;
struct Screen;
struct World;

// Parses one display option at argv[*index]; true when it was one (the index
// then stands past a value it consumed).
bool display_option(int argc, char** argv, int* index);
int display_cmdline_verdict();  // 1 on, 0 off, -1 no opinion
bool display_fullscreen_given();
void display_cfg_load();
void display_settings_finish();
void display_window_size(int* width, int* height);
bool display_fullscreen();  // full screen flag of the effective settings
void display_enable();  // the modern_display mod is on for this run

// The per-frame side, around each classic frame. While the display is not
// active these do nothing of their own: present and screenshot return false
// and the caller presents or shoots the classic frame.
void display_frame_begin();
void display_capture(World* world, const Camera* camera, uint32_t tick);  // tick 0: no glide
bool display_present(const Screen* screen, int dx, int dy);
bool display_screenshot(const Screen* screen, int dx, int dy, const char* path);
// A live flight's wait between simulation steps: true when the display paced
// it (presented an interpolated frame), false when the caller is to sleep.
bool display_pace(const Screen* screen, int dx, int dy, int unused);
// A camera cut: the next frames start a new interpolation.
void display_reset_interp();

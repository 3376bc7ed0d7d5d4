// The modern display: the hi-res, widened, interpolated 3D view composed with
// the classic HUD and cockpit. Its settings (command-line options, modern.cfg,
// the merge into the effective settings, the window size, the full-screen
// default, F11) and its frames (snapshot, capture, composition, presentation,
// pacing, screenshots).
#pragma once

#include <cstdint>

struct Camera;
struct Screen;
struct World;

// --- settings ------------------------------------------------------------------

// What the command line said; a field not given keeps its initial value.
struct DisplayOptions {
  double interp_alpha = -1;
  int32_t res = 0;
  int32_t aspect_mode = -1;
  int32_t interp = -1;
  int32_t window_w = 0, window_h = 0;
  int32_t fullscreen = -1;
  double ratio = 0;
  double view_dist = 0;
  uint8_t modern = 0;
  uint8_t classic = 0;
};

// The effective settings, fixed once the game window opens.
struct DisplaySettings {
  int32_t res = 1;          // hi-res factor 1..8
  int32_t aspect_mode = 0;  // 0 = 4:3 (320 columns), 1 = fixed ratio, 2 = follow the window
  double ratio = 4.0 / 3.0;
  double view_dist = 1.0;  // 1..8
  uint8_t interp = 0;
  int32_t window_w = 0, window_h = 0;  // 0 = not set
  uint8_t fullscreen = 0;
};

// What the modern_display mod alone switched on gives: its res, aspect mode,
// view distance and interpolation (the ratio, window and full screen stay).
constexpr DisplaySettings MODERN_PRESET{4, 2, 4.0 / 3.0, 2.0, 1, 0, 0, 0};

// Parses one display option at argv[*index]; true when it was one (the index
// then stands past a value it consumed). An option that needs a value and is
// the last argument is not one.
bool display_option(int argc, char** argv, int* index);
// "window", "W:H", "WxH" or one ratio; true on success (nothing written otherwise).
bool display_parse_aspect(const char* text, int32_t* mode, double* ratio);
int display_cmdline_verdict();  // 1 on, 0 off, -1 no opinion
void display_enable();           // the modern_display mod is on for this run
void display_couch_fullscreen();  // full screen is the default
bool display_fullscreen_given();
// Reads <config>/modern.cfg into the settings (never writes it).
void display_cfg_load();
void display_settings_finish();
void display_window_size(int* width, int* height);
bool display_fullscreen();  // full screen flag of the effective settings
// Enabled, not switched off with F11, and settings that change anything.
bool display_active();
// F11: the modern and the classic display.
void display_toggle_mode();

const DisplayOptions* display_options();
const DisplaySettings* display_settings();

// --- frames ------------------------------------------------------------------------
// While the display is not active these do nothing of their own: present and
// screenshot return false and the caller presents or shoots the classic frame.

// Before render_frame: the finished 3D picture is kept, the HUD mask cleared.
void display_frame_begin();
// A classic pixel to keep even where it equals the 3D picture (cockpit panels).
void display_hud_mark(int x, int y);
// After render_frame, once per simulation frame; tick 0: no glide.
void display_capture(World* world, const Camera* camera, uint32_t tick);
// The hi-res frame at alpha; false when memory ran out (nothing rendered).
bool display_render(double alpha);
// Instead of the classic present; shake dx, dy in classic pixels (>= 0).
bool display_present(const Screen* screen, int dx, int dy);
// The composed frame into the output buffer; its width in pixels.
int display_compose(const Screen* screen, int dx, int dy);
// Instead of the classic PPM: true when the modern frame was written. False
// leaves the shot to the caller, except that when the modern frame was due
// and its file could not be written *error (may be null) holds the errno
// (else 0): the caller then reports the failure instead of a classic shot.
bool display_screenshot(const Screen* screen, int dx, int dy, const char* path, int* error = nullptr);
// Between simulation steps of a live flight; true when the modern display
// paces this wait (presenting at the display's refresh rate).
bool display_pace(const Screen* screen, int dx, int dy, int64_t now);
void display_reset_interp();  // camera cuts: no interpolation across them
void display_clear_ready();

// --- what the frames reach of the platform, replaceable for tests -----------------

struct DisplayPlatform {
  uint64_t (*ticks_ns)();
  int (*refresh_rate)();
  void (*window_pixels)(int* width, int* height);
  bool (*headless)();
  void (*delay_ms)(uint32_t ms);
  // false when the frame could not be shown at that size
  bool (*present_indexed)(const uint8_t* pixels, int width, int height, const uint8_t* palette);
  int (*write_ppm_indexed)(const uint8_t* pixels, int width, int height, const uint8_t* palette, const char* path);
};
void display_set_platform(const DisplayPlatform* platform);  // null: the real one

// The frame buffers as they stand, for tests that craft frames.
struct DisplayBuffers {
  uint8_t* snapshot;  // 320 x 200
  uint8_t* mask;      // 320 x 200
  uint8_t* hires;     // res x columns by res x 200
  uint8_t* output;
  int res, columns;
};
DisplayBuffers display_buffers();

// Forgets the options, the settings, the state flags and the captured world,
// and frees the frame buffers.
void display_reset();

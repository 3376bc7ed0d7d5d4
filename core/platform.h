// The platform layer: the only code that talks to SDL. Window and
// presentation of the classic Screen and of larger indexed frames, PPM
// screenshots, clocks, the program folder and input events.
#pragma once

#include <cstdint>

#include "core/bind.h"
#include "core/keycode.h"
#include "core/screen.h"

// --- window, presentation, screenshots ---------------------------------------

void platform_set_window(int width, int height, int flags);  // flags bit 0: full screen
int platform_init(const char* title, int scale, bool headless);  // 0 ok, -1 failure
void platform_shutdown();
// Closes the window, the pad and the sound but keeps SDL's video running, for
// a window that follows at once (the setup screen's, then the game's): a
// display server that resets when its last client leaves (Xvfb, a bare X
// server) refuses connections for a moment after a full shutdown.
void platform_close_window();
bool platform_headless();

void platform_present(const Screen* screen);
// False when the frame could not be shown at that size (the texture could not
// be made or locked); true without a window.
bool platform_present_indexed(const uint8_t* pixels, int width, int height, const uint8_t* palette);
bool platform_set_frame_size(int width, int height);

// PPM (P6) of a frame; -1 without a message when the file cannot be written.
int platform_write_ppm(const Screen* screen, const char* path);
int platform_write_ppm_indexed(const uint8_t* pixels, int width, int height, const uint8_t* palette,
                               const char* path);

// Converts width x height indices through a 768-byte palette into 32-bit
// XRGB8888 rows that are pitch_bytes apart (the texture upload of a present).
void platform_palette_to_xrgb(const uint8_t* pixels, int width, int height, const uint8_t* palette,
                              uint32_t* out, int pitch_bytes);

void platform_window_pixels(int* width, int* height);
int platform_refresh_rate();
uint64_t platform_ticks_ms();
uint64_t platform_ticks_ns();
void platform_delay_ms(uint32_t ms);
const char* platform_base_path();  // the program's folder ending with '/', or null
bool platform_open_url(const char* url);

// What the window configuration and the first present decide, for tests.
struct PlatformWindowPlan {
  int width, height;
};
PlatformWindowPlan platform_window_plan(int scale);
// Logical presentation size of an indexed frame: w x (h x 6 / 5).
void platform_logical_size(int frame_w, int frame_h, int* logical_w, int* logical_h);
// How a frame larger than 320x200 reaches an output of out_w x out_h pixels:
// letterboxed into dest, enlarged by nearest neighbour to the largest whole
// multiple that fits (stage, per axis), then linearly; staged is false when
// that multiple is 1 both ways (linear at once).
struct PlatformPixelArtPlan {
  int dest_w, dest_h;
  int stage_w, stage_h;
  bool staged;
};
PlatformPixelArtPlan platform_pixel_art_plan(int frame_w, int frame_h, int out_w, int out_h);

// --- input events ------------------------------------------------------------

// Called when a poll meets the window's close, before it reports the quit:
// the run ends there, and the front end saves the roster first (nullptr: none).
void platform_set_quit_hook(void (*hook)());

// Simplest screens: false when the window was closed; else true with the first
// key as an SDL key code (0 when none). Pads give Enter, Esc and the arrows.
bool platform_poll_menu(int* key);
// Screens with a pointer: false on quit; else true with the first key as a KeyCode.
bool platform_poll_pointer(KeyCode* key);
void platform_pointer(int* x, int* y, int* clicks);  // clicks since the last call (may be null)
// The flight: false on quit; else true with the first key as a KeyCode, keys
// and pad buttons translated through the bindings outside menu mode. Gathers
// relative mouse motion and buttons in relative mouse mode.
bool platform_poll_flight(KeyCode* key);
// Menu mode: pads use the menu maps and keys are not translated. Switching it
// on also leaves relative mouse mode.
void platform_set_menu_mode(bool on);
void platform_release_mouse();  // leaves relative mouse mode
// Whole pixels of relative motion and the button presses since the last call;
// the first call enters relative mouse mode and gives zeros.
void platform_mouse_motion(int* dx, int* dy, int* left_presses, int* right_presses);

// --- pads ------------------------------------------------------------------------

// Opens the first usable gamepad, else the first usable joystick (ZR44_PAD
// filters them by name); nothing while one is open.
void platform_open_pad();
// Main stick -32767..32767 after dead zone, curve, sensitivity and inversion;
// false without a pad (a joystick needs two axes).
bool platform_stick(int* x, int* y);
// Look axes (gamepad), the triggers in step mode, the absolute throttle
// 0..100 or -1; false without a pad.
bool platform_look_throttle(int* look_x, int* look_y, int* right_trigger, int* left_trigger, int* throttle_percent);
bool platform_throttle_absolute();
int platform_throttle_step_ms();

// --- the decisions, as plain functions (the SDL side only feeds them) -------------

// SDL key code (with Shift and Ctrl) to KeyCode; 0 when the key gives none.
KeyCode platform_key_to_dos(int sdl_key, bool shift, bool ctrl);
// The BIOS code of a special key by SDL scancode (F11, F12, the cursor block,
// the keypad), 0 for any other key.
int platform_special_scan(int scancode);
// A key-down of the flight pump (SDL scancode and key code): in menu mode the
// game's codes with the Ctrl / Shift low byte, else through the bindings.
KeyCode platform_flight_key(int scancode, int sdl_key, bool shift, bool ctrl, bool menu_mode);
// A pointer position in the 320x240 logical area to the 320x200 frame;
// false (and -1, -1) outside it.
bool platform_pointer_to_frame(float logical_x, float logical_y, int* x, int* y);
// The ZR44_PAD filter: true without a filter (null or empty); a device
// without a name never passes a set filter.
bool platform_pad_name_passes(const char* name, const char* filter);

// The menu stick's last arrow and the triggers' pressed states.
struct PadKeyState {
  KeyCode last_menu_direction = 0;
  uint8_t trigger_down[2] = {};  // left, right
};
enum PadEventKind { PAD_JOY_BUTTON, PAD_BUTTON, PAD_AXIS };
// One pad event (a joystick or gamepad button pressed, a gamepad axis moved)
// through the menu maps (menu) or the bindings.
KeyCode platform_pad_key(PadKeyState* state, int kind, int index, int value, bool menu);

// Raw axes of the open device: read(ctx, n) for n in 0..count-1.
struct PadAxes {
  bool gamepad;  // SDL's six gamepad axes, and 100 = right minus left trigger
  int count;
  int (*read)(void* ctx, int axis);
  void* ctx;
};
int platform_pad_axis(const PadAxes* pad, int axis);  // 0 for an axis the device lacks
void platform_radial_deadzone(int* x, int* y, int deadzone);
void platform_stick_response(int* x, int* y, double curve, double sensitivity);
bool platform_stick_from(const AxisConfig* config, const PadAxes* pad, int* x, int* y);
void platform_look_throttle_from(const AxisConfig* config, const PadAxes* pad, int* look_x, int* look_y,
                                 int* right_trigger, int* left_trigger, int* throttle_percent);
// Takes the whole part of an accumulated motion, keeping the fraction.
int platform_take_whole(float* accumulated);

// --- audio stream ------------------------------------------------------------

// The pull callback: writes frames x channels signed 16-bit samples
// (interleaved when there are 2 channels). Runs on SDL's audio thread.
using AudioFillFn = void (*)(void* user, int16_t* out, int frames);

// One playback device at rate Hz, fed by fill; true when open (also when it
// was open already: the new arguments are then ignored).
bool platform_audio_open(int rate, int channels, AudioFillFn fill, void* user);
// Keeps the audio thread out while main-thread code changes sound state.
void platform_audio_lock();
void platform_audio_unlock();
void platform_audio_close();
// SDL's device callback: fills the request from the fill function in chunks
// of 1024 samples.
void platform_audio_callback(void* user, uint8_t* stream, int bytes);

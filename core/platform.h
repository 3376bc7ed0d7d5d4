// The platform layer: the only code that talks to SDL. Window and
// presentation of the classic Screen and of larger indexed frames, PPM
// screenshots, clocks, the program folder and input events.
#pragma once

#include <cstdint>

#include "core/keycode.h"
#include "core/screen.h"

// --- window, presentation, screenshots ---------------------------------------

void platform_set_window(int width, int height, int flags);  // flags bit 0: full screen
int platform_init(const char* title, int scale, bool headless);  // 0 ok, -1 failure
void platform_shutdown();
bool platform_headless();

void platform_present(const Screen* screen);
void platform_present_indexed(const uint8_t* pixels, int width, int height, const uint8_t* palette);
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

// --- input events ------------------------------------------------------------

// Simplest screens: false when the window was closed; else true with the first
// key as an SDL key code (0 when none).
bool platform_poll_menu(int* key);
// Screens with a pointer: false on quit; else true with the first key as a KeyCode.
bool platform_poll_pointer(KeyCode* key);
void platform_pointer(int* x, int* y, int* clicks);  // clicks since the last call

// SDL key code (with Shift and Ctrl) to KeyCode; 0 when the key gives none.
KeyCode platform_key_to_dos(int sdl_key, bool shift, bool ctrl);
// A pointer position in the 320x240 logical area to the 320x200 frame;
// false (and -1, -1) outside it.
bool platform_pointer_to_frame(float logical_x, float logical_y, int* x, int* y);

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

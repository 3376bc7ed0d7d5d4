// The sound driver host: runs the 1990 game's PC-speaker or AdLib driver in its
// own 8086 interpreter, emulates the PIT, the speaker gate and the OPL chip it
// programs, and turns each driver tick into 16-bit mono samples at 44100 Hz.
#pragma once

#include <cstdint>

constexpr int SOUND_RATE = 44100;
constexpr int SOUND_TICK_MAX_SAMPLES = 173;  // samples one tick can give
constexpr int SOUND_DEVICE_PC = 1;
constexpr int SOUND_DEVICE_ADLIB = 2;

// SoundFlags: bit 0 sound on, bit 1 flight sounds, bit 2 warning tones.
constexpr uint8_t SOUND_FLAG_ON = 1;
constexpr uint8_t SOUND_FLAG_FLIGHT = 2;
constexpr uint8_t SOUND_FLAG_WARNINGS = 4;

struct SoundDriverInfo {
  const char* driver;  // archive file
  const char* song;    // default song
  uint16_t effect_status;  // four u16 effect-status words at this code offset
  uint16_t song_active;    // u16, nonzero while a song plays
  uint16_t song_position;  // u16 read position of the song
};
// Rows 0 (no sound), 1 (PC speaker) and 2 (AdLib).
const SoundDriverInfo* sound_driver_info(int device);

bool sound_open(int device);
void sound_close();
void sound_set_flags(uint8_t flags);
uint8_t sound_get_flags();
void sound_pause();
void sound_resume();

// name null = the device's default song.
bool sound_play_song(const char* name);
void sound_stop_song();
bool sound_song_playing();
int sound_song_loops();

void sound_effect(int id);
void sound_effect_args(int id, int a, int b);
void sound_effect_update(int id, int a, int b);
void sound_effect_stop(int id);
bool sound_effects_active();

// A driver call for callers that hold the audio lock; skipped (false) when
// sound is off or no driver is active.
bool sound_driver_call(uint16_t fn, uint16_t a, uint16_t b, uint16_t c);
// The platform's audio lock for a scope: it keeps the audio thread's ticks
// out while main-thread code works on the driver.
struct SoundLock {
  SoundLock();
  ~SoundLock();
  SoundLock(const SoundLock&) = delete;
  SoundLock& operator=(const SoundLock&) = delete;
};
// True while a driver is loaded and working (the caller holds the lock).
bool sound_driver_active();
// Sees every driver call the host makes, before it runs (tests record them).
using SoundCallHook = void (*)(void* user, uint16_t fn, uint16_t a, uint16_t b, uint16_t c);
void sound_set_call_hook(SoundCallHook hook, void* user);

// One driver timer tick: with the audio lock, or without it.
void sound_tick();
void sound_driver_tick();

// Offline rendering: ticks driver ticks into buffer (room for ticks x 173
// samples); returns the samples written.
int sound_render(int16_t* buffer, int ticks);
int sound_render_tick(int16_t* buffer);
int sound_rate();

// Live output through the platform's audio stream; sound_fill is its AudioFillFn.
bool sound_start_output();
void sound_stop_output();
void sound_fill(void* user, int16_t* samples, int count);

// The register log: one line per PIT count, speaker gate change and OPL write.
// Closing it (a new path, or null) puts the whole log in its file's place, as
// every output named on the command line is. false with errno set when the
// log being closed could not be written (nothing new is opened then) or the
// new one cannot be opened.
bool sound_set_log(const char* path);
// A hook that may claim port writes before the host sees them (true = taken).
using SoundPortHook = bool (*)(void* user, uint16_t port, uint8_t value);
void sound_set_port_hook(SoundPortHook hook, void* user);
int sound_device();

// The interpreter's port callbacks.
uint8_t sound_port_in(void* user, uint16_t port);
void sound_port_out(void* user, uint16_t port, uint8_t value);

// The audio stream on SDL2: one playback device in pull mode, its callback
// and its lock.
#include <cstdio>
#include <cstring>

#include "core/platform.h"
#include "core/platform_internal.h"

namespace {

// Samples in the callback's scratch chunk, and the frames per device buffer asked of SDL; with two
// channels one chunk holds 512 frames.
constexpr int AUDIO_CHUNK_SAMPLES = 1024;

struct AudioState {
  SDL_AudioDeviceID device = 0;  // 0 = closed
  AudioFillFn fill = nullptr;
  void* user = nullptr;
  int channels = 1;
  bool own_subsystem = false;  // this module started SDL's audio
};

AudioState audio;

}  // namespace

// A second call while open returns true and keeps the first callback. The callback reads fill,
// user and channels, so they are stored before the device opens. On failure SDL audio is shut down
// again only if this call started it.
bool platform_audio_open(int rate, int channels, AudioFillFn fill, void* user) {
  if (audio.device) return true;
  if ((channels != 1 && channels != 2) || !fill) return false;
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "sound: SDL audio: %s\n", SDL_GetError());
      return false;
    }
    audio.own_subsystem = true;
  }
  audio.fill = fill;
  audio.user = user;
  audio.channels = channels;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16LSB;
  want.channels = uint8_t(channels);
  want.samples = AUDIO_CHUNK_SAMPLES;
  want.callback = platform_audio_callback;
  // No changes allowed: SDL converts to whatever the device plays.
  audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!audio.device) {
    std::fprintf(stderr, "sound: SDL audio: %s\n", SDL_GetError());
    if (audio.own_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio.own_subsystem = false;
    return false;
  }
  SDL_PauseAudioDevice(audio.device, 0);  // devices start paused
  return true;
}

// Runs on SDL's audio thread and fills the stream one chunk at a time: stereo with 4096 bytes
// gives frame_bytes 4 and chunk_frames 512, so two passes of 2048 bytes. A partial frame is
// rounded up for fill, but only the requested bytes are copied.
void platform_audio_callback(void*, uint8_t* stream, int bytes) {
  if (bytes <= 0 || !audio.fill) return;
  int16_t chunk[AUDIO_CHUNK_SAMPLES];
  const int frame_bytes = 2 * audio.channels;
  const int chunk_frames = AUDIO_CHUNK_SAMPLES / audio.channels;
  while (bytes > 0) {
    int frames = (bytes + frame_bytes - 1) / frame_bytes;
    if (frames > chunk_frames) frames = chunk_frames;
    audio.fill(audio.user, chunk, frames);
    int put = frames * frame_bytes < bytes ? frames * frame_bytes : bytes;
    std::memcpy(stream, chunk, size_t(put));
    stream += put;
    bytes -= put;
  }
}

// Does nothing while no device is open; between lock and unlock the callback cannot run, so data
// that fill reads can be changed there.
void platform_audio_lock() {
  if (audio.device) SDL_LockAudioDevice(audio.device);
}

void platform_audio_unlock() {
  if (audio.device) SDL_UnlockAudioDevice(audio.device);
}

void platform_audio_close() {
  if (!audio.device) return;
  SDL_CloseAudioDevice(audio.device);
  audio.device = 0;
  audio.fill = nullptr;
  audio.user = nullptr;
  // SDL audio is shut down only when open started it.
  if (audio.own_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio.own_subsystem = false;
}

// The song and sound-effect tool: --play-song and --sfx, live through the audio
// device or offline into a WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

int sound_tool_main(int argc, char** argv);

// The RIFF file of 16-bit mono PCM at 44100 Hz for the samples.
std::vector<uint8_t> sound_tool_wav_bytes(const int16_t* samples, size_t count);
// Writes it, replacing path atomically; false with errno set on failure.
bool sound_tool_write_wav(const char* path, const int16_t* samples, size_t count);

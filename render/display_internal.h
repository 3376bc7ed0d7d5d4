// The modern display's state flags, shared by its two sources: display.cpp
// (options, modern.cfg, settings, F11) and display_frame.cpp (frames).
#pragma once

#include <cstdint>

struct DisplayFlags {
  uint8_t enabled = 0;         // the modern_display mod is on for this run
  uint8_t cfg_picture = 0;     // modern.cfg named a key other than window and fullscreen
  uint8_t cfg_fullscreen = 0;  // modern.cfg named fullscreen
  uint8_t couch = 0;           // full screen is the default
  uint8_t toggled_off = 0;     // F11 switched back to the classic display
  uint8_t ready = 0;           // a modern frame is waiting to be presented
};
extern DisplayFlags display_flags;

// Forgets the captured world and the clocks; frees the buffers.
void display_frames_reset();

// State shared by the platform layer's sources (window, input, audio). Only
// core/platform*.cpp include this.
#pragma once

#include <SDL.h>

#include <cstdint>

struct PlatformState {
  bool headless = false;
  int window_w = 0, window_h = 0;  // 0 or less = by scale
  uint8_t window_flags = 0;  // bit 0: full screen
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_w = 320, texture_h = 200;

  // input
  int pointer_x = -1, pointer_y = -1;
  int pointer_clicks = 0;
};

extern PlatformState platform_state;

// Handles what every event pump does alike: Alt+Enter and the repeat filter.
// True when the event was consumed here.
bool platform_common_event(const SDL_Event& ev);

// State shared by the platform layer's sources (window, input, audio). Only
// core/platform*.cpp include this.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/platform.h"

struct PlatformState {
  bool headless = false;
  int window_w = 0, window_h = 0;  // 0 or less = by scale
  uint8_t window_flags = 0;  // bit 0: full screen
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_w = 320, texture_h = 200;
  SDL_Texture* stage = nullptr;  // the whole-multiple enlargement of a larger frame
  int stage_w = 0, stage_h = 0;
  bool first_frame_traced = false;  // ZR_WINDOW_TRACE's line for this window

  // input
  SDL_GameController* gamepad = nullptr;  // at most one pad: a gamepad...
  SDL_Joystick* joystick = nullptr;  // ...or else a joystick, never both
  bool relative_mouse = false;
  bool menu_mode = false;
  PadKeyState pad_keys;  // menu stick and trigger state machines
  float mouse_dx = 0, mouse_dy = 0;
  int left_presses = 0, right_presses = 0;
  int pointer_x = -1, pointer_y = -1;
  int pointer_clicks = 0;
  void (*quit_hook)() = nullptr;
};

extern PlatformState platform_state;

// Handles what every event pump does alike: Alt+Enter and the repeat filter.
// True when the event was consumed here.
bool platform_common_event(const SDL_Event& ev);

// Device added / removed events: opens, replaces or closes the one pad.
// True when the event was one of them (it is consumed).
bool platform_pad_device_event(const SDL_Event& ev);
// The KeyCode of a pad event through the menu maps or the bindings; 0 for
// events of another device than the open one.
KeyCode platform_pad_event_key(const SDL_Event& ev, bool menu);
// Closes the pad and forgets relative mouse mode (platform_shutdown).
void platform_input_shutdown();

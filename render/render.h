// The classic renderer: frame set-up, object drawing and projection. Only the
// direction-to-screen lookup of the HUD is declared so far.
#pragma once

#include <cstdint>

constexpr int32_t OFFSCREEN_SENTINEL = 10000;

// The screen point of a direction (heading, pitch) relative to the camera,
// through the current centre and zoom; (OFFSCREEN_SENTINEL, OFFSCREEN_SENTINEL)
// when it lies behind. Overwrites the renderer's camera: call it only after
// the frame is drawn.
void render_dir_to_screen(int heading, int pitch, int32_t* x, int32_t* y);

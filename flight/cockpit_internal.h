// The cockpit's state and the pixel helpers its three sources share:
// cockpit.cpp (loading, panels, the frame cycle), cockpit_scope.cpp (scope,
// compass, horizon) and cockpit_gauges.cpp (gauges, lamps, indicators).
#pragma once

#include <cstdint>
#include <vector>

#include "flight/cockpit.h"
#include "sim/damage.h"

extern CockpitState g_cockpit;

// The surface and buffer drawing goes to (the screen or the off-screen copy).
Surface* cockpit_surface();
uint8_t* cockpit_target();
// The clip rectangle of both surfaces (their view as well).
void cockpit_set_clip(int x, int y, int w, int h);
void cockpit_reset_clip();
int64_t cockpit_clock();
// The hits of a player damage system (0 for none such).
inline int cockpit_damage(int system) {
  return system >= 0 && system < DAMAGE_SYSTEMS ? damage_state.system_hits[system] : 0;
}

// Rectangles of 320 x 200 frames, clipped to the frame: a copy between two
// frames, a save into a w x h buffer (pixels outside stay as they are) and a
// put back, at the buffer's non-zero mask bytes only when a mask is given.
void cockpit_copy_rect(uint8_t* dst, const uint8_t* src, int x, int y, int w, int h);
void cockpit_save_rect(std::vector<uint8_t>* save, const uint8_t* frame, int x, int y, int w, int h);
void cockpit_put_rect(uint8_t* frame, const std::vector<uint8_t>& save, const std::vector<uint8_t>* mask, int x,
                      int y, int w, int h);
// A w x h part of misc2.pic at (sx, sy) drawn at (dx, dy) into the drawing
// target: colour 0 and pixels outside the picture are transparent, clipped
// to the clip rectangle.
void cockpit_sprite(int sx, int sy, int w, int h, int dx, int dy);
void cockpit_fill(int x, int y, int w, int h, int colour);

// The parts the other two sources set up and draw.
void cockpit_instruments_init();
void cockpit_instruments_invalidate();
void cockpit_instruments_draw();
void cockpit_gauges_init();
void cockpit_gauges_invalidate();
void cockpit_gauges_frame();  // gauges, lamps and indicators, in the panel's order

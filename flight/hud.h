// The head-up display over the 3D view of every flight frame: bullet holes,
// the message line, the reference mark, tapes, indicators, the heading tape
// with the steering cue, the target and weapon lines, and the gun sight.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pic.h"
#include "render/raster.h"

struct GameContext;

struct HudPoint {
  int16_t x, y;
};

struct HudState {
  int16_t text_colour;   // palette index 0..15
  uint16_t line_colour;  // the index | 0xFF00
  int16_t unused;        // -1 at init
  uint8_t damage_level;  // hits of the HUD's damage system; 2 or more: only the bullet holes
  char message[96];      // empty: no message
  int16_t message_x;
  int32_t message_expiry;  // game ticks
  uint8_t mark_refresh;
  int16_t mark_x, mark_y;
  int32_t last_view_mode;
  int32_t bullet_holes;  // 0..2
  HudPoint left_holes[2], right_holes[2];  // right x 0: none
  Picture bullet;
  std::vector<uint8_t> bullet_mask;
  Surface surface;
  uint8_t surface_made;
  const int16_t* layout;  // twelve values, by whether the cockpit is shown
};

void hud_init(GameContext* ctx);
void hud_free();
void hud_draw(GameContext* ctx);
void hud_message(const char* text, int seconds);
void hud_message_clear();
void hud_colour_set(int index);
void hud_colour_next();
void hud_colour_prev();
void hud_set_damage(int level);
void hud_redraw();  // the reference mark is placed anew
void hud_marker_pos(int* x, int* y);
void hud_bullet_hole_add();
void hud_sight_draw(int x, int y, int lethality, int lock);

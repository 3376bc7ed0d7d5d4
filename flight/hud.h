// The head-up display over the 3D view of every flight frame: bullet holes,
// the message line, the reference mark, tapes, indicators, the heading tape
// with the steering cue, the target and weapon lines, and the gun sight.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pic.h"
#include "render/raster.h"

struct GameContext;

constexpr int HUD_MESSAGE_MAX = 95;
constexpr int HUD_HOLES = 2;
constexpr int HUD_LAYOUT_SIZE = 12;
// Where the HUD reads the weapon names: entries {def u16, text offset u16}
// ending with def 0.
constexpr uint16_t HUD_WEAPON_NAMES = 0x1EFC;
// The player type descriptor's word added to the altitude readings.
constexpr uint16_t HUD_DESC_ALTITUDE = 53;
constexpr uint16_t HUD_NO_PLAYER_ALTITUDE = 40661;  // DS word read without a player object

struct HudPoint {
  int16_t x, y;
};

struct HudState {
  int16_t text_colour;   // palette index 0..15
  uint16_t line_colour;  // the index | 0xFF00
  int16_t unused;        // -1 at init
  uint8_t damage_level;  // hits of the HUD's damage system; 2 or more: only the bullet holes
  char message[HUD_MESSAGE_MAX + 1];  // empty: no message
  int16_t message_x;
  int32_t message_expiry;  // game ticks
  uint8_t mark_refresh;
  int16_t mark_x, mark_y;
  int32_t last_view_mode;
  int32_t bullet_holes;  // 0..2
  HudPoint left_holes[HUD_HOLES], right_holes[HUD_HOLES];  // right x 0: none
  Picture bullet;
  std::vector<uint8_t> bullet_mask;  // empty: none
  uint8_t bullet_loaded;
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
uint16_t hud_colour_get();  // the line colour word
void hud_set_damage(int level);
void hud_redraw();  // the reference mark is placed anew
void hud_marker_pos(int* x, int* y);
void hud_bullet_hole_add();
void hud_sight_draw(int x, int y, int lethality, int lock);
void hud_sight_ring(int x, int y, int a, int b, int colour_word);

// Text in 4-pixel cells of the small font, in the text colour, straight into
// the flight's screen (clipped to the frame); characters below 22 keep their
// cell empty.
void hud_text(const char* text, int x, int y);
void hud_text_centred(const char* text, int y);
// A tape of value with its ticks left of x; the labels' x offset and field
// width (negative: all digits); the top and bottom of its vertical line.
void hud_tape(int x, int value, int label_dx, int label_width, int* top, int* bottom);

const HudState* hud_state();

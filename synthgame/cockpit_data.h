// The synthetic game's cockpit: the backdrop cp_frg2.pic, the panel's cells
// of misc2.pic, the bezel masks, the bullet-hole picture and mask, and the
// game image's panel, instrument, lamp, menu and weapon-name tables. The
// constants below are the one layout the builder and the tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "synthgame/archive_writer.h"
#include "synthgame/exe_builder.h"
#include "synthgame/pic_writer.h"

// cp_frg2.pic: the canopy's transparent colour (the pixel at 160, 40) and
// the panel's two ramps, which no model, ground or sky uses.
constexpr uint8_t SYNTH_CP_TRANSPARENT = 175;
constexpr uint8_t SYNTH_CP_METAL = 176;  // ramp 10, 176..191
constexpr uint8_t SYNTH_CP_DARK = 160;   // ramp 9, 160..174

// The 16 panel records at DS SYNTH_CP_PANELS.
struct SynthPanel {
  int16_t x, y;
  uint16_t w, h;
  uint8_t flags;  // bit 0 masked, bit 1 captured every frame
  uint16_t mask_name;  // DS offset of the name, 0 none
};
constexpr uint16_t SYNTH_CP_PANELS = 0x2D7A;
constexpr int SYNTH_CP_PANEL_RECORD = 23;
constexpr uint16_t SYNTH_CP_PANEL_MASK_NAME = 0x2EF0;  // "pnl_frg.msk"
constexpr const char* SYNTH_CP_PANEL_MASK = "pnl_frg.msk";
extern const SynthPanel SYNTH_CP_PANEL_TABLE[16];
// Panel 0 holds the indicator sprites and lamps, 1 and 2 the view's bottom
// corners, 3 the horizon's top rows inside the view (captured every frame),
// 4 the compass's masked frame, 5 a record far larger than the frame.
constexpr int SYNTH_CP_MASKED_PANEL = 4;
constexpr int SYNTH_CP_CAPTURED_PANEL = 3;
constexpr int SYNTH_CP_OVERSIZED_PANEL = 5;

// Instrument descriptors: the kind byte and the redraw interval (+18).
constexpr uint16_t SYNTH_CP_DESC_COMPASS = 0x2F08;
constexpr uint16_t SYNTH_CP_DESC_HORIZON = 0x2F38;
constexpr uint16_t SYNTH_CP_DESC_SCOPE = 0x2F6C;
constexpr uint16_t SYNTH_CP_INTERVAL_COMPASS = 32, SYNTH_CP_INTERVAL_HORIZON = 16, SYNTH_CP_INTERVAL_SCOPE = 128;

// Lamp tables.
constexpr uint16_t SYNTH_CP_DAMAGE_SYSTEMS_AT = 0x2FFC;
constexpr uint16_t SYNTH_CP_DAMAGE_SYSTEMS[8] = {20, 21, 22, 23, 24, 25, 27, 28};
constexpr uint16_t SYNTH_CP_HARDPOINT_SYSTEMS_AT = 0x300C;
// Stations 0..5 are damage systems 12..17, stations 6..10 systems 0..4.
constexpr uint16_t SYNTH_CP_HARDPOINT_SYSTEMS[11] = {12, 13, 14, 15, 16, 17, 0, 1, 2, 3, 4};
constexpr uint16_t SYNTH_CP_HARDPOINT_X_AT = 0x3022, SYNTH_CP_HARDPOINT_Y_AT = 0x3038;
constexpr int16_t SYNTH_CP_HARDPOINT_X0 = 100, SYNTH_CP_HARDPOINT_DX = 2, SYNTH_CP_HARDPOINT_Y = 150;
constexpr uint16_t SYNTH_CP_GEAR_X_AT = 0x304E, SYNTH_CP_GEAR_Y_AT = 0x3054;
constexpr int16_t SYNTH_CP_GEAR_X[3] = {100, 106, 112}, SYNTH_CP_GEAR_Y[3] = {136, 136, 136};
constexpr uint16_t SYNTH_CP_THREAT_AT = 0x305A;
// Lamps 0..3 ahead on the left from abeam to dead ahead, 4..7 on the right,
// 8 behind on the right, 9 behind on the left.
constexpr int16_t SYNTH_CP_THREAT_XY[10][2] = {{224, 152}, {228, 149}, {232, 147}, {236, 146}, {256, 152},
                                               {252, 149}, {248, 147}, {244, 146}, {250, 155}, {230, 155}};
constexpr uint16_t SYNTH_CP_WAYPOINT_X_AT = 0x3082;
constexpr int16_t SYNTH_CP_WAYPOINT_X[6] = {0, 16, 32, 48, 64, 80};  // misc2.pic columns, row 39
// The fuel lamps (8 x 8 at x 167): one above and two below rows 121 .. 128,
// where explore mode writes its line over the cockpit.
constexpr uint16_t SYNTH_CP_FUEL_Y_AT = 0x308E;
constexpr int16_t SYNTH_CP_FUEL_Y[3] = {112, 129, 137};
constexpr uint16_t SYNTH_CP_LAMP_SPRITES_AT = 0x3094;  // through 0x30A3
// misc2.pic cells of the lamp sprites: fuel lit for states 0, 1, 2 (the
// first also the waypoint lamp's near sprite), then unlit (the not-near one).
constexpr int16_t SYNTH_CP_LAMP_SPRITES[4][2] = {{48, 0}, {56, 0}, {64, 0}, {72, 0}};

// The menu bar: five menus, their strings in the data segment except the
// views menu's, which lie in a paragraph of their own.
constexpr uint16_t SYNTH_MENU_COUNT_AT = 0x106E;
constexpr uint16_t SYNTH_MENU_RECORDS_AT = 0x1080;
constexpr uint16_t SYNTH_MENU_STRINGS = 0x1640;  // DS, through 0x18FF
constexpr uint32_t SYNTH_MENU_FAR_STRINGS = 0x2D000;  // image offset, paragraph 0x2D00
struct SynthMenu {
  const char* title;
  int width;
  std::vector<std::string> items;
};
std::vector<SynthMenu> synth_menus();

// Weapon names for the HUD: {def, DS offset of the text}, ending with def 0.
constexpr uint16_t SYNTH_WEAPON_NAMES_AT = 0x1EFC;
constexpr uint16_t SYNTH_WEAPON_NAME_TEXTS = 0x1F40;  // through 0x1FFF
std::string synth_weapon_name(uint16_t def);  // "" for a def the table does not name

// Classes the scope sees: their class flags word (+2) gets bit 13.
constexpr uint16_t SYNTH_RADAR_VISIBLE = 0x2000;

// The pictures and files.
SynthImage synth_cockpit_backdrop();
// The cockpit's cells of misc2.pic, drawn into the sheet: the compass tape's
// background (0, 0) 48 x 17, the lamp sprites, the indicator sprites (rows
// 17..31, on and off pairs at columns 0..63), the damage lamps (row 32,
// columns 0, 8, 16 for hit twice, once, not at all) and the waypoint numbers
// (row 39, 16 x 13).
void synth_cockpit_misc_cells(SynthImage& sheet);
SynthImage synth_bullet_picture();
std::vector<uint8_t> synth_bullet_mask();
// A .msk file of w x h pixels whose opaque pixels are those for which
// opaque(x, y) holds.
std::vector<uint8_t> synth_mask_file(int w, int h, bool (*opaque)(int x, int y));
std::vector<SynthArchiveEntry> synth_cockpit_entries();
void synth_cockpit_tables_place(SynthExe& exe);

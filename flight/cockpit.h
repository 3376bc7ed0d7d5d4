// The cockpit: the panel picture under the 3D view in the forward view, its
// masked panels, the radar scope with its contacts, the compass and horizon,
// the needle gauges, lamps and indicator sprites, composed every frame
// against a persistent off-screen copy of the finished panel.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pic.h"
#include "render/raster.h"

struct GameContext;
struct WorldObject;

constexpr int COCKPIT_PANELS = 16;
constexpr int COCKPIT_PANEL_RECORD = 23;
constexpr int COCKPIT_CONTACTS = 20;
constexpr int COCKPIT_GAUGES = 3;
constexpr int COCKPIT_THREAT_LAMPS = 10;
constexpr uint8_t COCKPIT_NO_LAMP = 255;

// Game-image tables (DS offsets).
constexpr uint16_t COCKPIT_PANEL_TABLE = 0x2D7A;
constexpr uint16_t COCKPIT_DESC_COMPASS = 0x2F08;
constexpr uint16_t COCKPIT_DESC_HORIZON = 0x2F38;
constexpr uint16_t COCKPIT_DESC_SCOPE = 0x2F6C;
constexpr uint16_t COCKPIT_DAMAGE_LAMP_SYSTEMS = 0x2FFC;    // 8 u16
constexpr uint16_t COCKPIT_HARDPOINT_SYSTEMS = 0x300C;      // 11 u16
constexpr uint16_t COCKPIT_HARDPOINT_LAMP_X = 0x3022;       // 11 u16
constexpr uint16_t COCKPIT_HARDPOINT_LAMP_Y = 0x3038;       // 11 u16
constexpr uint16_t COCKPIT_GEAR_LAMP_X = 0x304E;            // 3 u16
constexpr uint16_t COCKPIT_GEAR_LAMP_Y = 0x3054;            // 3 u16
constexpr uint16_t COCKPIT_THREAT_LAMP_XY = 0x305A;         // 10 pairs
constexpr uint16_t COCKPIT_WAYPOINT_SPRITE_X = 0x3082;      // u16 per waypoint index
constexpr int COCKPIT_WAYPOINT_SPRITES = 6;
constexpr uint16_t COCKPIT_FUEL_LAMP_Y = 0x308E;            // 3 u16
constexpr uint16_t COCKPIT_LAMP_SPRITES = 0x3094;           // 4 pairs in misc2.pic
constexpr uint16_t COCKPIT_PANEL_FLAG_MASK = 0x01;
constexpr uint16_t COCKPIT_PANEL_FLAG_CAPTURE = 0x02;

// One panel of the table, clipped to the frame at load (w or h 0: none).
struct CockpitPanel {
  int16_t x, y, w, h;
  std::vector<uint8_t> mask;  // w x h, 0 or 255; empty: the panel has none
  std::vector<uint8_t> save;  // w x h, the background restored every frame
  uint8_t flags;
  uint16_t mask_name;  // DS offset of the mask file's name, 0 none
};

// Compass (kind 2), artificial horizon (kind 1) or radar scope.
struct CockpitInstrument {
  uint8_t kind;
  int16_t x, y, w, h;
  int16_t centre_x, centre_y;
  uint8_t flags;  // bit 0 drawn at least once
  int32_t next_tick;
  uint16_t interval;  // ticks
  std::vector<uint8_t> background;  // w x h, the panel art under it at load
  std::vector<uint8_t> mask;        // w x h, 255 = bezel pixel
};
enum { COCKPIT_COMPASS, COCKPIT_SCOPE, COCKPIT_HORIZON };

// One slot of the scope's contact list.
struct RadarContact {
  WorldObject* object;  // null = free
  uint16_t shade;       // launched weapons: max(flags, 1)
  uint8_t colour;       // 12 no class, 131 class kind below 2, 6 other classes; 14 once seen homing
  uint8_t kind;         // the class kind; COCKPIT_NO_LAMP without a class
  int16_t scope_x, scope_y;
  uint16_t cls;
  uint16_t flags;
};

// Where the scope sweeps: the cell box the range covers and its cursor.
struct RadarSweep {
  int32_t left, right, top, bottom;  // cells, inclusive; left -1: none yet
  int32_t column, row;
  int32_t next_4s, next_1s;  // game seconds
  int64_t range;             // world units
};

struct CockpitGauge;
using CockpitCustomDraw = void (*)(CockpitGauge* gauge, int16_t rect[4]);

struct CockpitGauge {
  int16_t x, y, w, h;
  int16_t pivot_x, pivot_y;
  uint8_t colour;
  int16_t min, max, offset;  // the scale in use; offset: the minimum's angle (2880 per turn)
  int16_t end_x, end_y;      // 10000: none drawn
  int16_t length;
  int16_t dirty[4];  // x, y, w, h of the needle drawn last; w 0: none
  std::vector<uint8_t> background;  // w x h, the dial face
  CockpitCustomDraw custom;
  int16_t interval;
  int32_t next_tick;
  uint8_t drawn;
  int16_t threshold;
  int16_t scale_set;
  int16_t mins[3], maxs[3], offsets[3];
};
enum { COCKPIT_AIRSPEED, COCKPIT_ALTIMETER, COCKPIT_CLIMB };

// What each lamp and sprite shows now; COCKPIT_UNSET repaints it.
constexpr int16_t COCKPIT_UNSET = -32768;
struct CockpitLamps {
  int16_t hundreds;
  int16_t status[6];
  int16_t indicators[6];
  int16_t fuel;
  int16_t waypoint;
  int16_t damage[8];
  int16_t marks[2];
  int16_t hardpoint_damage[11];
  int16_t gear;
  int16_t decoys[2];
  int16_t loads[11];
  uint8_t threat_lamp[2], threat_colour[2];  // primary, secondary
  uint8_t repaint_threats;
};

struct CockpitState {
  GameContext* ctx;
  uint8_t* screen;
  Surface off_surface, screen_surface;
  uint8_t to_screen;
  std::vector<uint8_t> off;  // 320 x 200, the finished panel from frame to frame
  Picture backdrop, misc;
  uint8_t backdrop_loaded, misc_loaded;
  CockpitPanel panels[COCKPIT_PANELS];
  CockpitInstrument instruments[3];
  RadarContact contacts[COCKPIT_CONTACTS];
  RadarSweep sweep;
  CockpitGauge gauges[COCKPIT_GAUGES];
  CockpitLamps lamps;
  int16_t clip[4];  // x, y, w, h
  uint8_t loaded;
  uint8_t capture;
  // The 4 x 6 glyphs' colours.
  uint8_t glyph_colour, glyph_background, glyph_background_on;
  // The pool the class lookup's table was built for.
  const void* indexed_pool;
  size_t indexed_size;
};

bool cockpit_load(GameContext* ctx);  // true when loaded; everything else does nothing until then
// The w x h mask of a .msk file (255 opaque), all 0 when it cannot be loaded.
std::vector<uint8_t> cockpit_load_mask(const char* name, int w, int h);
void cockpit_free();
void cockpit_invalidate(GameContext* ctx);  // every gauge, lamp and indicator drawn anew
void cockpit_begin_frame(GameContext* ctx);  // frames with the cockpit, before the 3D view
void cockpit_draw(GameContext* ctx);         // after the HUD
void cockpit_capture_panels();
void cockpit_restore_panels();

// The scope, compass and horizon.
// Fills an instrument from its descriptor's kind and interval, saves the
// screen under it and loads its mask; its next redraw is now.
void cockpit_instrument_init(CockpitInstrument* instrument, uint16_t desc, int x, int y, int w, int h, int centre_x,
                             int centre_y, const char* mask);
void cockpit_instrument_draw(CockpitInstrument* instrument);
void cockpit_radar_add(WorldObject* object);  // a launched weapon on the scope
void cockpit_radar_insert(WorldObject* object);
void cockpit_radar_sweep(WorldObject* first);
bool radar_project(int32_t x, int32_t z, int* sx, int* sy);
uint16_t cockpit_object_index(const WorldObject* object);
void scope_glyph(int x, int y, int ch);

// Gauges and lamps.
bool cockpit_needle_end(CockpitGauge* gauge, int value);
void cockpit_gauge_draw(CockpitGauge* gauge, int value);
void cockpit_altimeter_counter(CockpitGauge* gauge, int16_t rect[4]);
void cockpit_threat_lamps(uint8_t* colour_cache, uint8_t* lamp_cache, int colour, int lamp);
// The two threat-direction lamps from the scope's kept contacts.
void cockpit_threat_direction();

// A timer's step: interval >> the cockpit-speed option, at least 1 tick.
int cockpit_timer_step(int interval);

// The state as it stands, for tests that craft it.
CockpitState* cockpit_state();

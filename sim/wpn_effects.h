// The weapons' visible aftermath on pooled world objects: explosions, smoke
// puffs, craters, burning emitters and the decoys' flight; the renderer hooks
// that draw them; and the cameras of the weapon views.
#pragma once

#include <cstdint>

struct GameContext;
struct RenderRecord;
struct WorldObject;

constexpr int WPN_EXPLOSIONS = 9;
constexpr int WPN_SMOKES = 14;
constexpr int WPN_CRATERS = 5;
constexpr int WPN_EMITTERS = 2;
constexpr int WPN_DECOYS = 2;
constexpr int WPN_PICKS = 16;  // recorded random picks per explosion or decoy

constexpr int WPN_MARKER_EXPLOSION = 15399;
constexpr uint8_t WPN_DECOY_FLARE = 1;
constexpr uint8_t WPN_DECOY_CHAFF = 2;

// Shared model patches in the data segment: the smoke model's three discs
// and the flare model's disc (colour word, radius word).
constexpr uint16_t WPN_SMOKE_COLOURS[3] = {39513, 39521, 39529};
constexpr uint16_t WPN_SMOKE_RADII[3] = {39515, 39523, 39531};
constexpr uint16_t WPN_FLARE_COLOUR = 20845;
constexpr uint16_t WPN_FLARE_RADIUS = 20847;
constexpr uint16_t WPN_DECOY_COLOURS = 4414;  // four colour words

struct ExplosionSlot {
  int32_t object;  // world index
  int32_t start_tick, end_tick;
  int16_t serial;
  uint8_t flash;
  uint8_t burning;  // leaves a burning emitter when reused or ended
};

struct SmokeSlot {
  int32_t object;
  int16_t drift;  // 1/256 ft per tick, at most 2560
  uint16_t start_second, end_second;  // end 0xFFFF: never
  uint8_t kind;   // 0 still, 1 rising, 2 sinking
};

struct BurningEmitter {
  uint8_t active;
  int32_t x, y, z;  // y always 2560
  uint16_t start_second, end_second, next_puff_second;
};

struct DecoyRecord {
  uint8_t type;  // WPN_DECOY_FLARE, WPN_DECOY_CHAFF
  int32_t object;
  int32_t vx, vy, vz;  // 1/256 ft per second
  int32_t start_tick, end_tick, drag_tick;
};

struct CraterSlot {
  int32_t object;
  int32_t placed_tick;
};

// The effects' state, for the flight's readers and the tests.
struct WpnEffects {
  ExplosionSlot explosions[WPN_EXPLOSIONS];
  SmokeSlot smokes[WPN_SMOKES];
  BurningEmitter emitters[WPN_EMITTERS];
  DecoyRecord decoys[WPN_DECOYS];
  CraterSlot craters[WPN_CRATERS];
  int32_t active_smokes;
  int16_t serial;
  int32_t drawing;  // the explosion slot being drawn, -1 none
  // Random picks of the classic pass, replayed by the hi-res pass.
  uint8_t pick_count[WPN_EXPLOSIONS];
  uint8_t picks[WPN_EXPLOSIONS][WPN_PICKS];
  uint8_t decoy_pick_count[WPN_DECOYS];
  uint16_t decoy_picks[WPN_DECOYS][2];
};
const WpnEffects& wpn_effects();

void wpn_explosion(const int32_t position[3], bool burning, bool flash);
void wpn_explode_player(GameContext* ctx);
void wpn_smoke(const int32_t position[3], int kind);
void wpn_crater(int32_t x, int32_t z);
void wpn_crater_player(GameContext* ctx);
// Emitters and decoys, once per frame after wpn_frame.
void wpn_effects_frame(GameContext* ctx);

// The render hooks of a frame; with_designator in the cockpit view.
void wpn_install_hooks(GameContext* ctx, bool with_designator);
void wpn_remove_designator();
// RenderHooks before_draw and marker.
void wpn_hook_smoke(WorldObject* object);
void wpn_hook_explosion(WorldObject* object, int marker_id, int screen_x, int screen_y);
// Writes a colour word into the smoke or flare model's data at ds_offset.
void wpn_smoke_colour(uint16_t ds_offset, uint16_t colour);

// The weapon views 6, 7 and 8: 1 with the camera filled (free_flag 1 in the
// views that look along a line, 0 riding the target), 0 when none applies.
int wpn_camera(GameContext* ctx, int32_t position[3], int32_t* heading, int32_t* pitch, int32_t* roll,
               int32_t* free_flag);
// The world object ridden in view 8, or null.
WorldObject* wpn_camera_object(GameContext* ctx);

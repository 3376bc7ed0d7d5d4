// Operations on the running flight for the loop, the menu bar, the key help,
// the cinematic camera, the warp and the damage: the control device, the loss
// and the ground impact of the aircraft, the per-frame player update, modal
// key waits, view selection, the mod camera, zoom steps, the warp run and the
// clock resynchronisation.
#pragma once

#include <cstdint>

#include "core/keycode.h"

struct GameContext;
struct ModRecord;

void game_set_mode(GameContext* ctx, int type);
void game_aircraft_lost(GameContext* ctx, int timed);
void game_aircraft_crash(GameContext* ctx);
void game_player_frame(GameContext* ctx);
void game_player_sync(GameContext* ctx);
// A key, 0 on quit or script end.
KeyCode game_wait_key(GameContext* ctx);
KeyCode game_modal_wait(GameContext* ctx);
void view_set(GameContext* ctx, int mode);
void view_set_menu(GameContext* ctx, int mode);
void game_mod_camera_start(GameContext* ctx, const ModRecord* mod);
int view_zoom_step(GameContext* ctx, int direction);

// Stop reasons of warp_to.
constexpr int WARP_ARRIVED = 0;
constexpr int WARP_ALREADY_THERE = 1;
constexpr int WARP_NOT_POSSIBLE = 2;
constexpr int WARP_MISSILE = 3;
constexpr int WARP_LAUNCH_WARNING = 4;
constexpr int WARP_INTERRUPTED = 5;
constexpr int WARP_NO_FUEL = 6;
constexpr int WARP_TIME_LIMIT = 7;
constexpr uint32_t WARP_MAX_TICKS = 460800;
// Flies the aircraft in fast time to within radius of (x, z); elapsed game
// ticks into *elapsed.
int warp_to(GameContext* ctx, int32_t x, int32_t z, int32_t radius, uint32_t* elapsed);

void game_clock_sync();

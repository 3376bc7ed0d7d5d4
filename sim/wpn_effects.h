// The weapons' visible aftermath on pooled world objects: explosions, smoke
// puffs, craters, burning emitters and the decoys' flight; the renderer hooks
// that draw them; and the cameras of the weapon views.
#pragma once

#include <cstdint>

struct GameContext;
struct WorldObject;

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

// The weapon views 6, 7 and 8: 1 with the camera filled (free_flag 1 in the
// views that look along a line, 0 riding the target), 0 when none applies.
int wpn_camera(GameContext* ctx, int32_t position[3], int32_t* heading, int32_t* pitch, int32_t* roll,
               int32_t* free_flag);
// The world object ridden in view 8, or null.
WorldObject* wpn_camera_object(GameContext* ctx);

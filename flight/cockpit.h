// The cockpit: the panel picture under the 3D view in the forward view, its
// masked panels, the radar scope, compass and horizon, the gauges and lamps.
#pragma once

struct GameContext;
struct WorldObject;

bool cockpit_load(GameContext* ctx);  // true when loaded; everything else does nothing until then
void cockpit_free();
void cockpit_invalidate(GameContext* ctx);  // every gauge, lamp and indicator drawn anew
void cockpit_begin_frame(GameContext* ctx);  // frames with the cockpit, before the 3D view
void cockpit_draw(GameContext* ctx);         // after the HUD
void cockpit_radar_add(WorldObject* object);  // a launched weapon on the scope

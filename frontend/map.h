// The campaign map of the pilot's year with the mission's waypoints and a
// legend; in flight (F3) also the aircraft's blinking arrow.
#pragma once

#include <cstdint>

// in_front_end 1: one key and back; 0: in flight, the arrow blinks until a
// key. False on Esc or when no mission can be loaded.
bool frontend_map(int in_front_end);
// The aircraft's place and heading for the in-flight map.
void frontend_map_set_marker(int32_t x, int32_t z, int heading);
bool frontend_map_then_weapons();

// Where a world position (1/256 ft) lies on the map of year 0 .. 2.
void frontend_map_point(int32_t x, int32_t z, int year, int* map_x, int* map_y);
// The arrow (0 .. 7, 45 degrees apart) for a heading of 2880 to the turn.
int frontend_map_octant(int heading);

// One step of the player's flight model, in the 1990 game's 16.16 integer
// arithmetic: engine and fuel, the control response by status, forces,
// attitude and position, gusts, world bounds, contact, touchdown and crash.
#pragma once

#include <cstdint>

#include "sim/fm.h"

// Advances by the ticks since the last step (at least 1): 0; -1 when the step
// ends below the gear level on the ground or crashed, or after a crash on
// the ground; otherwise the index of the object hit.
int fm_tick(FlightModel* fm);
// tick total += ticks, seconds = tick total >> 8, then fm_tick.
int fm_advance(FlightModel* fm, int ticks);

// The sub-steps, on the record and the processed stick of the step.
// The limit rule of the rate channel at base offset channel.
void fm_approach(FlightModel* fm, int channel);
void fm_rotation_step(FlightModel* fm);
void fm_turn_step(FlightModel* fm);
void fm_speed_step(FlightModel* fm);
// 0 in the envelope, 1 below the stall curve, 2 above the ceiling, 3 over
// the speed limit.
int fm_envelope_check(const FlightModel* fm);
void fm_set_status(FlightModel* fm, int32_t altitude, int status);
void fm_touchdown(FlightModel* fm);

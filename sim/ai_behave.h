// One behaviour step of the current object: its movement state moves it by
// the game time since its last step (dead reckoning at its class's rates),
// then its engagement, the script event the step calls for, and its next
// wake second.
#pragma once

#include <cstdint>

constexpr int AI_MOVEMENT_STATES = 23;

void ai_behave();
// Turns, pitches and moves the current object toward a point.
void ai_steer_to_point(int32_t x, int32_t y, int32_t z);

// The shared rules as operations on the current object.
void ai_speed_toward(int32_t feet_per_second);
void ai_speed_toward_cruise();
void ai_speed_toward_min();
void ai_speed_toward_zero();
void ai_match_target_speed(int id);
void ai_pitch_toward(int rate, int target);
void ai_roll_toward(int rate, int target);
void ai_move();
// A helicopter's nose-down pitch offset from its speed.
void ai_trim_from_speed();

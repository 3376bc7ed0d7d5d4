// The small mods, whose whole effect is a start hook: the readable save copy,
// the roster first, and the absolute throttle.
#pragma once

#include <cstdint>

// save_text: every roster save also writes the roster as text beside it.
void mod_save_text_start();
// The after-save hook: "<roster path>.txt" replaced atomically with the text
// form of the 235-byte image; 0 when written, -1 when not (the old copy stays).
int mod_save_text_write(const uint8_t* image, const char* roster_path);
// roster_first: the roster screen comes first even with an active pilot.
void mod_roster_first_start();
// absolute_throttle: throttle = absolute in [gamepad] / [joystick] takes effect.
void mod_absolute_throttle_start();

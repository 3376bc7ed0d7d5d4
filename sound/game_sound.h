// The game's sound events during a flight: the continuous sounds derived once
// per frame from the flight's state (engine, warning tones, timed effects)
// and the event sounds of guns, launches and explosions.
#pragma once

#include <cstdint>

struct FlightSoundState;

void sound_update_flight(const FlightSoundState* state);
// Effect 6 until now + 256 ticks (long) or now + 64.
void sound_timed_effect(bool long_effect, uint32_t now);
void sound_gun_effect();
// A weapon's launch sound, by its sound code (the definition's model word).
void sound_weapon_launch(uint16_t code);
// An explosion distance units of 65536 away (effect 15, or 18 when big, within 3
// and outside the cockpit view).
void sound_explosion_near(int distance, bool cockpit_view, bool big);

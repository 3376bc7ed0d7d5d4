// The game's sound events during a flight: the continuous sounds derived once
// per frame from the flight's state (the engine, a second engine-like sound
// for some view targets, effect 23, the timed effect 6 and four warning
// tones) and the event sounds of guns, launches and explosions. Driver calls
// go out only when a sound's state changes. Effect numbers are the 1990
// drivers' effect ids.
#pragma once

#include <cstdint>

// What the continuous flight sounds are derived from, filled by the flight
// loop once per frame.
struct FlightSoundState {
  int32_t view_mode;
  uint8_t forward_view;
  uint8_t ejected;
  uint8_t player_visible;
  uint8_t aircraft_lost;
  int32_t tracking[2];  // threat bands 0 and 2
  int32_t inbound[2];
  int32_t engine;    // the thrust's high byte
  int32_t airspeed;  // whole ft/s
  int32_t ticks;
  // The object of view_target_id, all 0 without one.
  uint8_t target_hittable;
  uint8_t target_moving;
  int32_t target_class_kind;
  int32_t target_speed;
  uint8_t target_engine_on;
  uint8_t target_special;
  int32_t target_heading;
};

// Once per frame, under the audio lock.
void sound_update_flight(const FlightSoundState* state);
// Effect 6 until now + 256 ticks (long) or now + 64.
void sound_timed_effect(bool long_effect, uint32_t now);
void sound_gun_effect();
// A weapon's launch sound by its sound code (the u16 at WeaponDef + 22).
void sound_weapon_launch(uint16_t code);
// An explosion distance units of 65536 away: effect 15, or 18 when big,
// within 3 and outside the cockpit view.
void sound_explosion_near(int distance, bool cockpit_view, bool big);

// Forgets every remembered sound state; sound_open calls it under the lock.
void sound_flight_reset();

// What the interface remembers, for tests.
struct SoundFlightMemory {
  int32_t warnings[4];  // effects 5, 25, 3, 4; 0 off
  uint8_t timed;        // effect 6 on
  uint32_t deadline;    // game ticks
  uint8_t second_engine;
  uint8_t effect23;
  int32_t engine_pitch;  // the last pitch given to effect 20; 0 = off
  int32_t last_heading;  // of the view target, for the timed-effect rule
};
SoundFlightMemory sound_flight_memory();

// An assembler of AI scripts for the synthetic missions and the tests: one
// function a step, appended to a script. Points are in feet, as the scripts
// store them; a time of 0xFFFE waits for arrival, 0xFFFF never ends.
#pragma once

#include <cstdint>
#include <string>

#include "synthgame/stream_builder.h"

constexpr uint16_t SYNTH_AI_UNTIL_ARRIVAL = 0xFFFE;
constexpr uint16_t SYNTH_AI_FOR_EVER = 0xFFFF;

void synth_ai_stop(SynthBytes& s, uint16_t time);
void synth_ai_fly_to(SynthBytes& s, uint16_t time, SynthFeet p);
// To mission slot 0..4's point plus an offset in x and z; y as given. The
// loader makes it a fly-to with the slot's point added. A slot past 4
// stops the program: its opcode would be another step.
void synth_ai_fly_to_slot(SynthBytes& s, uint16_t time, uint8_t slot, SynthFeet offset);
void synth_ai_fly_slowly(SynthBytes& s, uint16_t time, SynthFeet p);
// A route leg: to a, then back and forth between a and b.
void synth_ai_route(SynthBytes& s, uint16_t time, SynthFeet a, SynthFeet b);
void synth_ai_climb_out(SynthBytes& s, uint16_t time);
void synth_ai_wait_for_player(SynthBytes& s, uint16_t time);
void synth_ai_take_off(SynthBytes& s, uint16_t time);
// Landing along +z to the touch-down point (x, z).
void synth_ai_land(SynthBytes& s, uint16_t time, int32_t x, int32_t z);
// A landing at slot 0..4's point plus (dx, dz), as the loader resolves it;
// a slot past 4 stops the program too.
void synth_ai_land_at_slot(SynthBytes& s, uint16_t time, uint8_t slot, int32_t dx, int32_t dz);
// Formation on a leader (a mission id; the loader takes a slot index there
// and puts in its object), at an offset in feet.
void synth_ai_formation(SynthBytes& s, uint16_t time, uint16_t leader, int16_t dx, int16_t dy, int16_t dz);
void synth_ai_trail(SynthBytes& s, uint16_t time);
// Steps that act at once.
void synth_ai_destroy_key(SynthBytes& s, uint16_t slot);
void synth_ai_message(SynthBytes& s, const std::string& text);
void synth_ai_event(SynthBytes& s, uint16_t number);
void synth_ai_protect(SynthBytes& s);
void synth_ai_unprotect(SynthBytes& s);
void synth_ai_vanish(SynthBytes& s);
void synth_ai_end(SynthBytes& s);

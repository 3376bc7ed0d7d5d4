/*
 * Appends AI script steps to a byte buffer: each function hands an opcode, a time and, where the
 * step takes one, a little-endian parameter block to the stream builder's step writers. The slot
 * steps derive their opcode from a base plus the slot and stop the program for a slot past 4. The
 * steps that act at once pass time 0; vanish and end pass the wait-for-arrival time.
 */
#include "synthgame/ai_scripts.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The landing opcodes run 243..247 and the fly-to opcodes 248..252, so the two ranges touch: 243 +
// 5 = 248.
constexpr uint8_t FLY_TO_SLOT_0 = 248, LAND_AT_SLOT_0 = 243;
constexpr uint8_t MISSION_SLOTS = 5;

// Low byte first: 0x1234 gives {0x34, 0x12}.
SynthBytes word(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// The loader reads the opcodes of slots 0..4 only: past them the opcode is
// another step (a landing at slot 5 is a fly-to at slot 0), so a script
// asking for another slot is refused where it is written.
uint8_t slot_opcode(uint8_t slot_0, uint8_t slot) {
  if (slot >= MISSION_SLOTS) {
    std::fprintf(stderr, "synthgame: an AI script step at slot %d: the slots are 0..4\n", slot);
    std::abort();
  }
  // Fly-to at slot 2 gives 248 + 2 = 250.
  return uint8_t(slot_0 + slot);
}

}  // namespace

void synth_ai_stop(SynthBytes& s, uint16_t time) { synth_script_step(s, time, 0); }
void synth_ai_fly_to(SynthBytes& s, uint16_t time, SynthFeet p) { synth_script_move(s, time, 2, p); }
void synth_ai_fly_to_slot(SynthBytes& s, uint16_t time, uint8_t slot, SynthFeet offset) {
  synth_script_move(s, time, slot_opcode(FLY_TO_SLOT_0, slot), offset);
}
void synth_ai_fly_slowly(SynthBytes& s, uint16_t time, SynthFeet p) { synth_script_move(s, time, 3, p); }

void synth_ai_route(SynthBytes& s, uint16_t time, SynthFeet a, SynthFeet b) {
  SynthBytes p;
  // One parameter block of six coordinates, a's x, y, z then b's, each encoded by synth_feet.
  for (int32_t v : {a.x, a.y, a.z, b.x, b.y, b.z}) synth_feet(p, v);
  synth_script_step(s, time, 6, p);
}

void synth_ai_climb_out(SynthBytes& s, uint16_t time) { synth_script_step(s, time, 8); }
void synth_ai_wait_for_player(SynthBytes& s, uint16_t time) { synth_script_step(s, time, 9); }
void synth_ai_take_off(SynthBytes& s, uint16_t time) { synth_script_step(s, time, 10); }
void synth_ai_land(SynthBytes& s, uint16_t time, int32_t x, int32_t z) { synth_script_move_xz(s, time, 11, x, z); }
void synth_ai_land_at_slot(SynthBytes& s, uint16_t time, uint8_t slot, int32_t dx, int32_t dz) {
  synth_script_move_xz(s, time, slot_opcode(LAND_AT_SLOT_0, slot), dx, dz);
}

void synth_ai_formation(SynthBytes& s, uint16_t time, uint16_t leader, int16_t dx, int16_t dy, int16_t dz) {
  // Eight bytes: the leader, then dx, dy, dz as two's-complement words, so -300 becomes 0xFED4,
  // stored {0xD4, 0xFE}.
  SynthBytes p = word(leader);
  for (int16_t v : {dx, dy, dz}) {
    const SynthBytes w = word(uint16_t(v));
    p.insert(p.end(), w.begin(), w.end());
  }
  synth_script_step(s, time, 21, p);
}

void synth_ai_trail(SynthBytes& s, uint16_t time) { synth_script_step(s, time, 22); }
void synth_ai_destroy_key(SynthBytes& s, uint16_t slot) { synth_script_step(s, 0, 0xEE, word(slot)); }

void synth_ai_message(SynthBytes& s, const std::string& text) {
  SynthBytes p(text.begin(), text.end());
  // The zero byte marks the end of the text within the parameter.
  p.push_back(0);
  synth_script_step(s, 0, 0xEF, p);
}

void synth_ai_event(SynthBytes& s, uint16_t number) { synth_script_step(s, 0, 0xF0, word(number)); }
void synth_ai_protect(SynthBytes& s) { synth_script_step(s, 0, 0xF1); }
void synth_ai_unprotect(SynthBytes& s) { synth_script_step(s, 0, 0xF2); }
void synth_ai_vanish(SynthBytes& s) { synth_script_step(s, SYNTH_AI_UNTIL_ARRIVAL, 0xFE); }
void synth_ai_end(SynthBytes& s) { synth_script_step(s, SYNTH_AI_UNTIL_ARRIVAL, 0xFF); }

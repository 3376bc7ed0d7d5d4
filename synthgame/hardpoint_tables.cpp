/*
 * Writes the hardpoint layout into the executable's data segment: a count byte, one u16 table
 * offset per hardpoint, and the five-byte station records those offsets name. Hardpoint 0 points
 * at the cannon table and every other hardpoint at the shared pylon table, whose record k serves
 * weapon kind k.
 */
#include "synthgame/hardpoint_tables.h"

namespace {

// Packs one record as u16 def, u16 rounds, u8 rounds per shot, five bytes with no padding.
void put_station(SynthExe& exe, uint16_t at, const SynthStation& s) {
  synth_exe_ds_u16(exe, at, s.def);
  synth_exe_ds_u16(exe, uint16_t(at + 2), s.rounds);
  synth_exe_ds_u8(exe, uint16_t(at + 4), s.rounds_per_shot);
}

}  // namespace

SynthStation synth_pylon_station(int kind) {
  // Rounds per kind: bombs and missiles one each, the rocket pods 19 (two a
  // salvo), the gun pod 250 (ten a burst).
  static const uint16_t ROUNDS[SYNTH_WEAPON_KINDS] = {0, 1, 1, 1, 1, 1, 19, 1, 1, 1, 250, 1, 1};
  static const uint8_t PER_SHOT[SYNTH_WEAPON_KINDS] = {0, 1, 1, 1, 1, 1, 2, 1, 1, 1, 10, 1, 1};
  // Kind 0 and out-of-range kinds give the empty station {0, 0, 0}.
  if (kind <= 0 || kind >= SYNTH_WEAPON_KINDS) return {0, 0, 0};
  // Kind 6 gives def 0x3540 + 0x40 * 5 = 0x3680, 19 rounds, 2 per shot.
  return {uint16_t(SYNTH_DEF_FIRST + SYNTH_DEF_STEP * (kind - 1)), ROUNDS[kind], PER_SHOT[kind]};
}

void synth_hardpoint_tables_place(SynthExe& exe) {
  synth_exe_ds_u8(exe, SYNTH_HARDPOINT_COUNT, SYNTH_HARDPOINTS);
  for (int h = 0; h < SYNTH_HARDPOINTS; h++)
    synth_exe_ds_u16(exe, uint16_t(SYNTH_HARDPOINT_TABLES + 2 * h), h == 0 ? SYNTH_CANNON_TABLE : SYNTH_PYLON_TABLE);
  put_station(exe, SYNTH_CANNON_TABLE, SYNTH_CANNON_STATION);
  // Records sit 5 bytes apart: kind 12 at 0x3160 + 60 = 0x319C.
  for (int k = 0; k < SYNTH_WEAPON_KINDS; k++) put_station(exe, uint16_t(SYNTH_PYLON_TABLE + 5 * k), synth_pylon_station(k));
}

#include "synthgame/flight_tables.h"

#include <cstring>

namespace {

constexpr uint16_t DESC_BOX_Y_MIN = 52;

void put_i32(SynthExe& exe, uint16_t ds, int32_t v) {
  synth_exe_ds_u16(exe, ds, uint16_t(uint32_t(v)));
  synth_exe_ds_u16(exe, uint16_t(ds + 2), uint16_t(uint32_t(v) >> 16));
}

}  // namespace

void synth_flight_tables_place(SynthExe& exe) {
  // Names in the further records' name area (E100..E1FF), 16 bytes each.
  struct Type {
    uint16_t desc;
    uint16_t name_at;
    const char* name;
  };
  const Type types[] = {
      {SYNTH_DESC_SEAT, 0xE1A0, "seat"},      {SYNTH_DESC_CHUTE_OPENING, 0xE1B0, "chute1"},
      {SYNTH_DESC_CHUTE_HALF, 0xE1C0, "chute2"}, {SYNTH_DESC_CHUTE_OPEN, 0xE1D0, "chute3"},
      {SYNTH_DESC_CANOPY, 0xE1E0, "canopy"},  {SYNTH_DESC_WRECK, 0xE1F0, "wreck"},
  };
  for (const Type& t : types) synth_exe_descriptor(exe, t.desc, t.name_at, t.name, 0);
  for (uint16_t d : {SYNTH_DESC_SEAT, SYNTH_DESC_CHUTE_OPENING, SYNTH_DESC_CHUTE_HALF, SYNTH_DESC_CHUTE_OPEN})
    put_i32(exe, uint16_t(d + DESC_BOX_Y_MIN), -SYNTH_SEAT_FLOOR);

  // The transport's shadow is the aircraft's; every other type falls to the
  // default pair (descriptor 0) and gets the same.
  synth_exe_ds_u16(exe, SYNTH_SHADOW_PAIRS, SYNTH_DESC_TRANSPORT);
  synth_exe_ds_u16(exe, SYNTH_SHADOW_PAIRS + 2, SYNTH_DESC_ZR44_SHADOW);
  synth_exe_ds_u16(exe, SYNTH_SHADOW_PAIRS + 4, 0);
  synth_exe_ds_u16(exe, SYNTH_SHADOW_PAIRS + 6, SYNTH_DESC_ZR44_SHADOW);

  synth_exe_bytes(exe, SYNTH_MESSAGE_TEXTS + 462, SYNTH_MESSAGE_FUEL, std::strlen(SYNTH_MESSAGE_FUEL) + 1);
  synth_exe_bytes(exe, SYNTH_MESSAGE_TEXTS + 582, SYNTH_MESSAGE_CEILING, std::strlen(SYNTH_MESSAGE_CEILING) + 1);
}

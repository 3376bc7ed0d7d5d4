/*
 * Writes each year's largest x and z into the image's bounds tables, in raw units of feet shifted
 * left by 8, as two u16 halves with the low half first.
 */
#include "synthgame/view_tables.h"

void synth_view_tables_place(SynthExe& exe) {
  for (int year = 0; year < 3; year++) {
    // For example, 262144 ft shifts to 0x4000000, stored as a low half of 0 and a high half of
    // 0x400.
    const uint32_t x = uint32_t(SYNTH_WORLD_X_MAX_FT[year]) << 8, z = uint32_t(SYNTH_WORLD_Z_MAX_FT[year]) << 8;
    synth_exe_ds_u16(exe, uint16_t(SYNTH_BOUNDS_X_MAX + 4 * year), uint16_t(x));
    synth_exe_ds_u16(exe, uint16_t(SYNTH_BOUNDS_X_MAX + 4 * year + 2), uint16_t(x >> 16));
    synth_exe_ds_u16(exe, uint16_t(SYNTH_BOUNDS_Z_MAX + 4 * year), uint16_t(z));
    synth_exe_ds_u16(exe, uint16_t(SYNTH_BOUNDS_Z_MAX + 4 * year + 2), uint16_t(z >> 16));
  }
}

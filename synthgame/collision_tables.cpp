/*
 * Writes the collision fields of three descriptors: the runway (the airfield descriptor), the
 * player's jet and the hill. Each gets a radius, a template word and a six-value box through
 * box(). The hill also gets a heightfield record that points at 17 x 17 height bytes computed by
 * synth_hill_height_byte.
 */
#include "synthgame/collision_tables.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Byte offsets inside a descriptor. The box's six 32-bit values fill bytes 44..67 and end where
// the heightfield word at 68 starts.
constexpr uint16_t DESC_RADIUS = 8;
constexpr uint16_t DESC_SCALE = 12;
constexpr uint16_t DESC_TEMPLATE = 42;
constexpr uint16_t DESC_BOX = 44;
constexpr uint16_t DESC_HEIGHTFIELD = 68;

void box(SynthExe& exe, uint16_t desc, int32_t x_min, int32_t x_max, int32_t y_min, int32_t y_max, int32_t z_min,
         int32_t z_max) {
  const int32_t v[6] = {x_min, x_max, y_min, y_max, z_min, z_max};
  for (int k = 0; k < 6; k++) synth_exe_ds_i32(exe, uint16_t(desc + DESC_BOX + 4 * k), v[k]);
}

}  // namespace

uint8_t synth_hill_height_byte(int column, int row) {
  // The ring is the larger distance from centre cell 8. For example, cell (5, 10) is ring 3 and
  // gets 240 - 90 = 150, and the edge ring 8 gets 0. At 2 ft per byte, the centre's 240 gives the
  // 480 ft top.
  const int ring = std::max(std::abs(column - SYNTH_HILL_ORIGIN), std::abs(row - SYNTH_HILL_ORIGIN));
  return uint8_t(240 - 30 * ring);
}

void synth_collision_tables_place(SynthExe& exe) {
  const uint16_t runway = SYNTH_DESC_AIRFIELD;
  synth_exe_ds_i32(exe, uint16_t(runway + DESC_RADIUS), SYNTH_HOME_RADIUS);
  synth_exe_ds_u8(exe, uint16_t(runway + DESC_SCALE), 0);
  synth_exe_ds_u16(exe, uint16_t(runway + DESC_TEMPLATE), SYNTH_RUNWAY_TEMPLATE);
  box(exe, runway, SYNTH_RUNWAY_X_MIN_FT * 256, SYNTH_RUNWAY_X_MAX_FT * 256, -SYNTH_RUNWAY_DEPTH, 0,
      -SYNTH_RUNWAY_HALF_LENGTH, SYNTH_RUNWAY_HALF_LENGTH);

  // Mission object 1, the player: the jet's box around the aircraft's
  // position, hittable.
  const uint16_t player = SYNTH_DESC_PLAYER;
  synth_exe_ds_i32(exe, uint16_t(player + DESC_RADIUS), 24 * 256);
  synth_exe_ds_u16(exe, uint16_t(player + DESC_TEMPLATE), 0x0100);
  box(exe, player, -15 * 256, 15 * 256, -3 * 256, 6 * 256, -22 * 256, 24 * 256);

  const uint16_t hill = SYNTH_DESC_HILL;
  synth_exe_descriptor(exe, hill, 0xE140, "hill", 0);
  synth_exe_ds_i32(exe, uint16_t(hill + DESC_RADIUS), SYNTH_HILL_HALF);
  synth_exe_ds_u16(exe, uint16_t(hill + DESC_TEMPLATE), SYNTH_HILL_TEMPLATE);
  box(exe, hill, -SYNTH_HILL_HALF, SYNTH_HILL_HALF, 0, SYNTH_HILL_TOP, -SYNTH_HILL_HALF, SYNTH_HILL_HALF);
  synth_exe_ds_u16(exe, uint16_t(hill + DESC_HEIGHTFIELD), SYNTH_HILL_FIELD);
  const uint16_t f = SYNTH_HILL_FIELD;
  // A far pointer to the height bytes: 0x1C000 splits into offset 0, stored at +0, and paragraph
  // 0x1C00, stored at +2.
  synth_exe_ds_u16(exe, f, uint16_t(SYNTH_HILL_HEIGHTS & 15));
  synth_exe_ds_u16(exe, uint16_t(f + 2), uint16_t(SYNTH_HILL_HEIGHTS >> 4));
  synth_exe_ds_u16(exe, uint16_t(f + 4), SYNTH_HILL_CELLS);
  synth_exe_ds_u16(exe, uint16_t(f + 6), SYNTH_HILL_CELLS);
  synth_exe_ds_u16(exe, uint16_t(f + 8), SYNTH_HILL_ORIGIN);
  synth_exe_ds_u8(exe, uint16_t(f + 12), SYNTH_HILL_CELL_SHIFT);
  synth_exe_ds_u8(exe, uint16_t(f + 14), SYNTH_HILL_HEIGHT_SHIFT);
  // The height bytes are stored row-major at image offsets, not in DS, so cell (col, row) lies at
  // 0x1C000 + row * 17 + col.
  for (int row = 0; row < SYNTH_HILL_CELLS; row++)
    for (int col = 0; col < SYNTH_HILL_CELLS; col++)
      synth_exe_u8(exe, SYNTH_HILL_HEIGHTS + uint32_t(row * SYNTH_HILL_CELLS + col), synth_hill_height_byte(col, row));
}

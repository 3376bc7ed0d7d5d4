// The collision fields of the synthetic game image: the runway object type
// (the home radius, its landable box, also the runway box of every airfield
// point), the player's box, and a hill type whose box carries a heightfield.
// The model types' classes and boxes are written with their models
// (model_builder.cpp).
#pragma once

#include <cstdint>

#include "synthgame/exe_builder.h"

// The runway type is the airfield descriptor (SYNTH_DESC_AIRFIELD, DS 941C).
// Its box lies along z: 160 x 6000 ft through the airfield point, the
// synthetic runways' size, from 8 ft below the ground to the ground. The
// 1990 game's runways run that way: starts 1500 ft short of the point in z,
// the AI's take-offs along +z and its landings from the south. The point
// lies on the take-off line, 40 ft left (-x) of the centre line.
// Its radius is the home zone: |dx| + |dz| below 12 x 256 ft (3072 ft) of
// the mission's landing point, which lies on the centre line 750 ft beyond
// the airfield point (missions.h). The zone takes in the runway from some
// 520 ft past a mission's start, 2800 ft short of the point, to the far
// end's corners: a stop early in the take-off roll does not end the flight.
constexpr int32_t SYNTH_HOME_RADIUS = 11 << 15;
constexpr int32_t SYNTH_RUNWAY_HALF_LENGTH = 3000 * 256;
constexpr int32_t SYNTH_RUNWAY_X_MIN_FT = -40, SYNTH_RUNWAY_X_MAX_FT = 120;
constexpr int32_t SYNTH_RUNWAY_CENTRE_FT = (SYNTH_RUNWAY_X_MIN_FT + SYNTH_RUNWAY_X_MAX_FT) / 2;
constexpr int32_t SYNTH_RUNWAY_DEPTH = 8 * 256;
constexpr uint16_t SYNTH_RUNWAY_TEMPLATE = 0x8100;  // landable, can be hit

// The hill: 17 x 17 cells of 128 ft around its centre, a four-sided pyramid
// 480 ft high (height bytes of 2 ft), a line-of-sight obstacle that can be hit.
constexpr uint16_t SYNTH_DESC_HILL = 0xE800;
constexpr uint16_t SYNTH_HILL_FIELD = 0xE880;        // its heightfield record
constexpr uint32_t SYNTH_HILL_HEIGHTS = 0x1C000;     // image offset of the height bytes, paragraph 0x1C00
constexpr int SYNTH_HILL_CELLS = 17;
constexpr int SYNTH_HILL_ORIGIN = 8;
constexpr int SYNTH_HILL_CELL_SHIFT = 7;
constexpr int SYNTH_HILL_HEIGHT_SHIFT = 1;
constexpr int32_t SYNTH_HILL_HALF = 1088 * 256;
constexpr int32_t SYNTH_HILL_TOP = 480 * 256;
constexpr uint16_t SYNTH_HILL_TEMPLATE = 0x1100;

// The height byte of cell (column, row): 240 at the centre, 30 less per ring.
uint8_t synth_hill_height_byte(int column, int row);

void synth_collision_tables_place(SynthExe& exe);

// airdef.s of the synthetic game: the aircraft on the home runway facing a
// SAM site about two miles ahead, with a hangar, tanks and a bridge by it,
// inside the mission's battle box, and the AI's forces (airdef_ai.cpp). Its
// code is synthgame/asm/mission_airdef.asm.
#pragma once

#include <cstdint>

#include "synthgame/stream_builder.h"

// Feet: where the aircraft stands and where the SAM site is.
constexpr int32_t SYNTH_AIRDEF_START_X = 14800, SYNTH_AIRDEF_START_Z = 8000;
constexpr int32_t SYNTH_AIRDEF_SAM_X = SYNTH_AIRDEF_START_X - 10560, SYNTH_AIRDEF_SAM_Z = 8000;
// The battle box: x min, x max, z min, z max.
constexpr int32_t SYNTH_AIRDEF_BOX[4] = {2000, 7000, 6000, 10000};

SynthBytes synth_mission_airdef();

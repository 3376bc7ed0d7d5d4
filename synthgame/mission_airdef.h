// airdef.s of the synthetic game: the aircraft on the home runway facing a
// SAM site about two miles ahead, with a hangar, tanks and a bridge by it,
// inside the mission's battle box, and the AI's forces (airdef_ai.cpp). Its
// code is synthgame/asm/mission_airdef.asm.
#pragma once

#include <cstdint>

#include "synthgame/missions.h"
#include "synthgame/stream_builder.h"

// Feet: where the aircraft stands on Halvreth Field's runway and where the
// SAM site is, on the runway's line beyond its northern end.
constexpr int32_t SYNTH_AIRDEF_START_X = SYNTH_HALVRETH_FIELD.x,
                  SYNTH_AIRDEF_START_Z = SYNTH_HALVRETH_FIELD.z - SYNTH_HOME_RUN_UP;
constexpr int32_t SYNTH_AIRDEF_SAM_X = SYNTH_AIRDEF_START_X, SYNTH_AIRDEF_SAM_Z = SYNTH_AIRDEF_START_Z + 10560;
// The battle box around the SAM site: x min, x max, z min, z max.
constexpr int32_t SYNTH_AIRDEF_BOX[4] = {SYNTH_AIRDEF_START_X - 2000, SYNTH_AIRDEF_START_X + 2000,
                                         SYNTH_AIRDEF_START_Z + 7800, SYNTH_AIRDEF_START_Z + 12800};

SynthBytes synth_mission_airdef();

// The AI's forces of airdef.s: a fighter on patrol with its wingman, a
// helicopter that takes off, flies slowly and lands, a vehicle that drives
// and stops, an AA gun in sight of the runway, and an enemy airfield with a
// dormant interceptor, all written into the mission's stream.
#pragma once

#include <cstdint>

#include "synthgame/stream_builder.h"

// Feet.
constexpr int32_t SYNTH_AIRDEF_AA_X = 15000, SYNTH_AIRDEF_AA_Z = 10000;
constexpr int32_t SYNTH_AIRDEF_ENEMY_FIELD_X = 20000, SYNTH_AIRDEF_ENEMY_FIELD_Z = 2000;

void synth_airdef_ai_forces(SynthBytes& m);

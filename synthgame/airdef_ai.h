// The AI's forces of airdef.s: a fighter on patrol with its wingman, a
// helicopter that takes off, flies slowly and lands, a vehicle that drives
// and stops, an AA gun in sight of the runway, and an enemy airfield with a
// dormant interceptor, all written into the mission's stream.
#pragma once

#include <cstdint>

#include "synthgame/mission_airdef.h"
#include "synthgame/stream_builder.h"

// Feet: the AA gun east of the home runway's southern end, the enemy's
// airfield south of the aircraft's start, whence an interceptor climbing out
// to the north passes it on the way to the battle box.
constexpr int32_t SYNTH_AIRDEF_AA_X = SYNTH_AIRDEF_START_X + 2000, SYNTH_AIRDEF_AA_Z = SYNTH_AIRDEF_START_Z - 200;
constexpr int32_t SYNTH_AIRDEF_ENEMY_FIELD_X = SYNTH_AIRDEF_START_X + 3000,
                  SYNTH_AIRDEF_ENEMY_FIELD_Z = SYNTH_AIRDEF_START_Z - 9000;

void synth_airdef_ai_forces(SynthBytes& m);

// The synthetic game's campaign: the worlds 1991.w .. 1993.w, the missions
// recon.s, tanks.s, escort.s and airdef.s (mission_airdef.cpp; their code is
// in synthgame/asm) and scenario.bin, all written with the stream builder.
#pragma once

#include <string>
#include <vector>

#include "synthgame/archive_writer.h"
#include "synthgame/stream_builder.h"

// The world of year index 0..2, and its locations (feet).
SynthBytes synth_world(int year);
std::vector<SynthLocation> synth_world_locations(int year);
std::vector<std::string> synth_place_names();
SynthBytes synth_mission_recon();
SynthBytes synth_mission_tanks();
SynthBytes synth_mission_escort();
// The start on the home runway of the airfield at (x, z) feet and the landing
// point there: the aircraft 2800 ft toward +x from it, facing -x.
void synth_home_start(SynthBytes& m, int32_t x, int32_t z);
SynthBytes synth_scenario_bin();
// Every file above as archive entries.
std::vector<SynthArchiveEntry> synth_mission_entries();

// The synthetic game's campaign: the worlds 1991.w .. 1993.w, the missions
// recon.s, tanks.s and escort.s (their code is in synthgame/asm) and
// scenario.bin, all written with the stream builder.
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
SynthBytes synth_scenario_bin();
// Every file above as archive entries.
std::vector<SynthArchiveEntry> synth_mission_entries();

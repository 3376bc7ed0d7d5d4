// The synthetic game's campaign: the worlds 1991.w .. 1993.w, the missions
// recon.s, tanks.s, escort.s and airdef.s (mission_airdef.cpp; their code is
// in synthgame/asm) and scenario.bin, all written with the stream builder.
#pragma once

#include <string>
#include <vector>

#include "synthgame/archive_writer.h"
#include "synthgame/stream_builder.h"

// Where the worlds' places lie, in feet, spread over the campaign map's
// 262144 ft square: the home bases in the south-west, the fords, valleys and
// bridges the missions fly to further north and east.
struct SynthPlace {
  int32_t x, z;
};
constexpr SynthPlace SYNTH_HALVRETH = {40000, 78000}, SYNTH_MORLUND = {108000, 96000}, SYNTH_VESSA = {186000, 52000};
constexpr SynthPlace SYNTH_KARN_FORD = {66000, 142000}, SYNTH_ORSK_VALLEY = {128000, 160000},
                     SYNTH_TAMBER_PLAIN = {212000, 136000};
constexpr SynthPlace SYNTH_DUN_CROSSING = {86000, 184000}, SYNTH_FERROW_BRIDGE = {156000, 198000};
constexpr SynthPlace SYNTH_HALVRETH_FIELD = {46000, 32000}, SYNTH_MORLUND_AIR_BASE = {116000, 44000},
                     SYNTH_VESSA_FORWARD_BASE = {198000, 74000};  // the last from 1993
constexpr SynthPlace SYNTH_GREYWATER_HILLS = {244000, 214000};

// The world of year index 0..2, and its locations (feet).
SynthBytes synth_world(int year);
std::vector<SynthLocation> synth_world_locations(int year);
std::vector<std::string> synth_place_names();
SynthBytes synth_mission_recon();
SynthBytes synth_mission_tanks();
SynthBytes synth_mission_escort();
// The start on the home runway of the airfield at (x, z) feet and the landing
// point there: the aircraft SYNTH_HOME_RUN_UP ft short of the airfield point
// in z, near the runway's southern end, facing +z along the runway, and the
// landing point on the centre line SYNTH_HOME_LANDING_AHEAD ft beyond it. The
// home zone around it (collision_tables.h) leaves out the first 500 ft of the
// take-off roll and takes in the rest of the runway.
constexpr int32_t SYNTH_HOME_RUN_UP = 2800;
constexpr int32_t SYNTH_HOME_LANDING_AHEAD = 750;
void synth_home_start(SynthBytes& m, int32_t x, int32_t z);
SynthBytes synth_scenario_bin();
// Every file above as archive entries.
std::vector<SynthArchiveEntry> synth_mission_entries();

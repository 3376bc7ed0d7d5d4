/*
 * Builds the airdef.s mission stream, with elements appended in order between synth_stream_start
 * and synth_stream_finish. It holds the title, the battle box, the home start on Halvreth Field,
 * the SAM site objective with its hangar, tanks and bridge, the AI forces, and two waypoints.
 * Finishing appends the mission's code blob.
 */
#include "synthgame/mission_airdef.h"

#include "synthgame/airdef_ai.h"
#include "synthgame/blobs.h"
#include "synthgame/exe_builder.h"
#include "synthgame/missions.h"

namespace {

constexpr uint8_t ATTR_OBJECTIVE = 133;

// A heading of 0 omits the heading attribute, as the tanks do.
void ground_object(SynthBytes& m, uint8_t command, int32_t x, int32_t z, uint16_t heading) {
  synth_element(m, command);
  if (heading) synth_attr_heading(m, heading);
  synth_pos_ground(m, x, z);
}

}  // namespace

SynthBytes synth_mission_airdef() {
  SynthBytes m;
  synth_stream_start(m, {}, {});
  synth_cmd_title(m, "Break the air defence");
  synth_cmd_target_area(m, SYNTH_AIRDEF_BOX[0], SYNTH_AIRDEF_BOX[1], SYNTH_AIRDEF_BOX[2], SYNTH_AIRDEF_BOX[3]);
  synth_home_start(m, SYNTH_HALVRETH_FIELD.x, SYNTH_HALVRETH_FIELD.z);
  // The SAM site faces the field; its class's first weapon is a guided missile.
  synth_element(m, SYNTH_CMD_SAM_SITE);
  // Slot 0 lets waypoint 1 be placed relative to the SAM site.
  synth_attr_slot(m, 0);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr_heading(m, 1440);
  synth_pos_ground(m, SYNTH_AIRDEF_SAM_X, SYNTH_AIRDEF_SAM_Z);
  ground_object(m, SYNTH_CMD_HANGAR, SYNTH_AIRDEF_SAM_X + 400, SYNTH_AIRDEF_SAM_Z - 460, 720);
  for (int k = 0; k < 3; k++)
    ground_object(m, SYNTH_CMD_TANK, SYNTH_AIRDEF_SAM_X - 400 + 300 * k, SYNTH_AIRDEF_SAM_Z + 440, 0);
  ground_object(m, SYNTH_CMD_BRIDGE, SYNTH_AIRDEF_SAM_X, SYNTH_AIRDEF_SAM_Z + 1440, 2160);
  synth_airdef_ai_forces(m);
  // The flight starts on waypoint 1, the SAM site.
  synth_waypoint(m, 1, "SAM SITE");
  // A zero offset from slot 0 puts the waypoint on the SAM site itself.
  synth_pos_slot(m, 0, {0, 0, 0});
  synth_waypoint(m, 0, "HOME");
  synth_pos_ground(m, SYNTH_HALVRETH_FIELD.x, SYNTH_HALVRETH_FIELD.z);
  synth_stream_finish(m, {SynthBytes(mission_airdef_bin, mission_airdef_bin + mission_airdef_bin_size)});
  return m;
}

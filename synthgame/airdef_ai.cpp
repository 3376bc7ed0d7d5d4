#include "synthgame/airdef_ai.h"

#include "synthgame/ai_scripts.h"
#include "synthgame/ai_tables.h"
#include "synthgame/exe_builder.h"

namespace {

constexpr uint8_t CMD_AIRFIELD = 15;
constexpr uint8_t LEADER_SLOT = 1;

void element(SynthBytes& m, uint8_t command, SynthFeet at, uint16_t heading, const SynthBytes& script,
             int slot = -1) {
  synth_element(m, command);
  if (slot >= 0) synth_attr_slot(m, uint8_t(slot));
  if (heading) synth_attr_heading(m, heading);
  if (!script.empty()) synth_attr_script(m, script);
  synth_pos_absolute(m, at);
}

}  // namespace

void synth_airdef_ai_forces(SynthBytes& m) {
  // A fighter comes in from the north over the SAM site, then patrols a leg
  // across it; its wingman keeps 300 ft off its right and behind.
  SynthBytes patrol;
  synth_ai_fly_to(patrol, SYNTH_AI_UNTIL_ARRIVAL, {8000, 4000, 12000});
  synth_ai_fly_to(patrol, SYNTH_AI_UNTIL_ARRIVAL, {5000, 4000, 9000});
  synth_ai_route(patrol, SYNTH_AI_FOR_EVER, {3000, 4000, 7000}, {6500, 4000, 9500});
  element(m, SYNTH_CMD_FIGHTER, {9000, 4000, 16000}, 1440, patrol, LEADER_SLOT);
  SynthBytes wing;
  synth_ai_formation(wing, SYNTH_AI_FOR_EVER, LEADER_SLOT, 300, 0, 300);
  element(m, SYNTH_CMD_FIGHTER, {9300, 4000, 16300}, 1440, wing);

  // A helicopter by the field rises, crosses slowly to the north and lands.
  SynthBytes hop;
  synth_ai_take_off(hop, SYNTH_AI_UNTIL_ARRIVAL);
  synth_ai_fly_slowly(hop, SYNTH_AI_UNTIL_ARRIVAL, {13500, 100, 9900});
  synth_ai_land(hop, SYNTH_AI_UNTIL_ARRIVAL, 13500, 10300);
  synth_ai_stop(hop, SYNTH_AI_FOR_EVER);
  element(m, SYNTH_CMD_AI_HELICOPTER, {13500, 0, 9500}, 0, hop);

  // A vehicle drives off the apron and stops.
  SynthBytes drive;
  synth_ai_fly_to(drive, SYNTH_AI_UNTIL_ARRIVAL, {12500, 0, 10000});
  synth_ai_stop(drive, SYNTH_AI_FOR_EVER);
  element(m, SYNTH_CMD_VEHICLE, {12500, 0, 9000}, 0, drive);

  // An AA gun north of the runway's end.
  element(m, SYNTH_CMD_AA_GUN, {SYNTH_AIRDEF_AA_X, 0, SYNTH_AIRDEF_AA_Z}, 1440, {});

  // The enemy's airfield south-east, its runway along z, and an interceptor
  // that waits there unseen until the air defence sends it up.
  synth_element(m, CMD_AIRFIELD);
  synth_pos_ground(m, SYNTH_AIRDEF_ENEMY_FIELD_X, SYNTH_AIRDEF_ENEMY_FIELD_Z);
  element(m, SYNTH_CMD_RUNWAY, {SYNTH_AIRDEF_ENEMY_FIELD_X, 0, SYNTH_AIRDEF_ENEMY_FIELD_Z + 3000}, 0, {});
  SynthBytes dormant;
  synth_ai_vanish(dormant);
  element(m, SYNTH_CMD_INTERCEPTOR, {SYNTH_AIRDEF_ENEMY_FIELD_X + 200, 0, SYNTH_AIRDEF_ENEMY_FIELD_Z}, 0, dormant);
}

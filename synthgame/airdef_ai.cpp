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
  // Points from the aircraft's start: across (east) and ahead (north).
  auto from_start = [](int32_t east, int32_t y, int32_t north) {
    return SynthFeet{SYNTH_AIRDEF_START_X + east, y, SYNTH_AIRDEF_START_Z + north};
  };
  // A fighter comes in from the east over the SAM site, then patrols a leg
  // across it; its wingman keeps 300 ft off its side and behind.
  SynthBytes patrol;
  synth_ai_fly_to(patrol, SYNTH_AI_UNTIL_ARRIVAL, from_start(4000, 4000, 6800));
  synth_ai_fly_to(patrol, SYNTH_AI_UNTIL_ARRIVAL, from_start(1000, 4000, 9800));
  synth_ai_route(patrol, SYNTH_AI_FOR_EVER, from_start(-1000, 4000, 11800), from_start(1500, 4000, 8300));
  element(m, SYNTH_CMD_FIGHTER, from_start(8000, 4000, 5800), 720, patrol, LEADER_SLOT);
  SynthBytes wing;
  synth_ai_formation(wing, SYNTH_AI_FOR_EVER, LEADER_SLOT, 300, 0, -300);
  element(m, SYNTH_CMD_FIGHTER, from_start(8300, 4000, 5500), 720, wing);

  // A helicopter east of the field rises, crosses slowly to the north and
  // lands.
  const SynthFeet pad = from_start(1500, 0, 1300);
  SynthBytes hop;
  synth_ai_take_off(hop, SYNTH_AI_UNTIL_ARRIVAL);
  synth_ai_fly_slowly(hop, SYNTH_AI_UNTIL_ARRIVAL, {pad.x, 100, pad.z + 400});
  synth_ai_land(hop, SYNTH_AI_UNTIL_ARRIVAL, pad.x, pad.z + 800);
  synth_ai_stop(hop, SYNTH_AI_FOR_EVER);
  element(m, SYNTH_CMD_AI_HELICOPTER, pad, 0, hop);

  // A vehicle drives away from the runway and stops.
  SynthBytes drive;
  synth_ai_fly_to(drive, SYNTH_AI_UNTIL_ARRIVAL, from_start(2000, 0, 2300));
  synth_ai_stop(drive, SYNTH_AI_FOR_EVER);
  element(m, SYNTH_CMD_VEHICLE, from_start(1000, 0, 2300), 0, drive);

  // An AA gun east of the runway's southern end.
  element(m, SYNTH_CMD_AA_GUN, {SYNTH_AIRDEF_AA_X, 0, SYNTH_AIRDEF_AA_Z}, 720, {});

  // The enemy's airfield to the south, its runway along z through its point,
  // and an interceptor that waits there unseen until the air defence sends
  // it up.
  synth_element(m, CMD_AIRFIELD);
  synth_pos_ground(m, SYNTH_AIRDEF_ENEMY_FIELD_X, SYNTH_AIRDEF_ENEMY_FIELD_Z);
  element(m, SYNTH_CMD_RUNWAY, {SYNTH_AIRDEF_ENEMY_FIELD_X, 0, SYNTH_AIRDEF_ENEMY_FIELD_Z}, 0, {});
  SynthBytes dormant;
  synth_ai_vanish(dormant);
  element(m, SYNTH_CMD_INTERCEPTOR, {SYNTH_AIRDEF_ENEMY_FIELD_X + 200, 0, SYNTH_AIRDEF_ENEMY_FIELD_Z}, 0, dormant);
}

/*
 * Routes the AI's requests for launches, effects, wrecks, messages, sounds, fire holds and mission
 * events through the function table ai_bridges. The table starts as AI_BRIDGES_DEFAULT, wired to
 * the other modules, and can be swapped whole. Each wrapper reads the table when it is called. The
 * threat counts and launch flags are read straight from wpn_threat instead.
 */
#include "sim/ai_bridge.h"

#include "core/mods.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "sim/ai.h"
#include "sim/damage.h"
#include "sim/wpn.h"
#include "sim/wpn_effects.h"
#include "sim/wpn_threat.h"
#include "sound/game_sound.h"
#include "sound/sound.h"

namespace {

constexpr uint16_t DEF_MODEL = 22;  // also the launch sound's code
constexpr int MESSAGE_SECONDS = 4;

}  // namespace

// The initialisation is positional, so the entries must stay in the order of the AiBridges fields.
const AiBridges AI_BRIDGES_DEFAULT = {wpn_launch_ids,      wpn_threat_count, wpn_threat_light, wpn_explosion,
                                      wpn_smoke,           wpn_crater,       wpn_wreck_id,     wpn_object_renew,
                                      damage_show_text,    sound_weapon_launch, sound_effect,  mods_hold_fire,
                                      mission_event};
AiBridges ai_bridges = AI_BRIDGES_DEFAULT;

int ai_fire_weapon(uint16_t def, int shooter_id, int target_id, const int32_t position[3], int32_t speed,
                   int heading, int pitch) {
  // A held shooter returns 0 before launch is reached, so no launch is attempted.
  if (ai_bridges.hold_fire(shooter_id)) return 0;
  return ai_bridges.launch(def, shooter_id, speed, position, heading, pitch, target_id);
}

void ai_threat_tracking_add(uint16_t def, int delta) { ai_bridges.threat_count(def, delta); }

// A band outside 0..THREAT_BANDS-1 reads as 0 instead of indexing the array.
int ai_threat_tracking_count(int band) { return band >= 0 && band < THREAT_BANDS ? wpn_threat.tracking[band] : 0; }

int ai_threat_launch_flag(int band) { return band >= 0 && band < THREAT_BANDS && wpn_threat.launch[band] ? 1 : 0; }

void ai_spawn_effect(const int32_t position[3], int burning, int flash, int) {
  ai_bridges.explosion(position, burning != 0, flash != 0);
}

void ai_spawn_trail(const int32_t position[3], int kind) { ai_bridges.smoke(position, kind); }

void ai_spawn_ground_effect(int32_t x, int32_t z) { ai_bridges.crater(x, z); }

void ai_destroy_object(int id) { ai_bridges.wreck(id); }

void ai_renew_object(int id) { ai_bridges.renew(id); }

void ai_message(const char* text) { ai_bridges.message(text, MESSAGE_SECONDS); }

void ai_mission_event(int number) { ai_bridges.event(number); }

// The sound code is the word stored 22 bytes into the weapon def, not the def itself.
void ai_weapon_sound(uint16_t def) { ai_bridges.weapon_sound(exe_ds_word(uint32_t(def) + DEF_MODEL)); }

void ai_sound(int id) { ai_bridges.sound(id); }

void ai_threat_light(uint16_t def) { ai_bridges.threat_light(def); }

void ai_frame_hook() {}

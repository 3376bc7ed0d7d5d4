// Stand-ins for simulation parts that are not built yet. Each says once per
// run that it is missing and then answers neutrally: nothing is launched or
// hit, no threat shows, no weapon camera applies and the player takes no
// damage.
#include <cstdio>

#include "flight/cockpit.h"
#include "flight/hud.h"
#include "frontend/roster.h"
#include "sim/damage.h"
#include "sim/wpn.h"
#include "sim/wpn_effects.h"
#include "sim/wpn_threat.h"
#include "sound/game_sound.h"
#include "sound/sound.h"

// Every hook starts null, as value-initialisation of the aggregate leaves each member zero.
WpnHooks wpn_hooks = {};
// The threat and damage states likewise start all zero.
ThreatState wpn_threat = {};
DamageState damage_state = {};
// Aggregate initialisation is positional: these eleven functions fill the members of WpnOutputs in
// declaration order, so a reordered struct would wire each call to the wrong output.
WpnOutputs wpn_outputs = {hud_message,       hud_colour_set, hud_set_damage,   hud_bullet_hole_add,
                          hud_marker_pos,    hud_sight_draw, cockpit_radar_add, sound_effect,
                          sound_gun_effect,  sound_weapon_launch, sound_explosion_near};

namespace {

// Prints the subject to stderr only while *told is false, then sets it, so each flag yields one
// line per run; told must point at a live flag.
void not_built(bool* told, const char* what) {
  if (!*told) std::fprintf(stderr, "%s not built yet\n", what);
  *told = true;
}

// One flag per group, so the weapons, effects, threats and damage each report once, whichever
// function of the group runs first.
bool g_wpn_told = false, g_effects_told = false, g_threat_told = false, g_damage_told = false;
void weapons() { not_built(&g_wpn_told, "wpn: the weapons are"); }
void effects() { not_built(&g_effects_told, "wpn: the weapon effects are"); }
void threats() { not_built(&g_threat_told, "wpn: the threat warnings are"); }
void damage() { not_built(&g_damage_told, "damage: the player damage is"); }

}  // namespace

void wpn_pools_create(GameContext*) { weapons(); }
// Reports and returns 0, where wpn.cpp's binding returns a decoy object's world index.
int wpn_pools_bind(GameContext*) {
  weapons();
  return 0;
}
void wpn_reset(GameContext*) { weapons(); }
// No object has hit points: every id answers 0.
int wpn_object_hp(int) { return 0; }
int wpn_launch(uint16_t, int, int32_t, const int32_t*, int, int, int) {
  weapons();
  return 0;
}
int wpn_launch_ids(uint16_t, int, int32_t, const int32_t*, int, int, int) {
  weapons();
  return 0;
}
void wpn_frame(GameContext*) { weapons(); }
void wpn_tick_hook(GameContext*) {}
void wpn_wreck(int) { weapons(); }
void wpn_wreck_id(int) { weapons(); }
// -1 is the answer wpn.cpp's wpn_homing_state gives for an object that carries no flying weapon.
int wpn_homing_state(const WorldObject*) { return -1; }
void wpn_fire(GameContext*) { weapons(); }
void wpn_next_station(int) { weapons(); }
// No designated or view target is ever reported lost.
bool wpn_take_designated_lost() { return false; }
bool wpn_take_view_target_lost() { return false; }
void wpn_outputs_default() {}
void wpn_guide(int, uint16_t, const int32_t*, int32_t*, int32_t*, const int32_t*) { weapons(); }
void wpn_proximity(int, int) { weapons(); }
void wpn_detonate(bool, const int32_t*, int, int) { weapons(); }
void wpn_release(int) { weapons(); }
bool wpn_in_target_area(int) { return false; }
// No slot exists, so callers of wpn_slot must accept null.
const WeaponSlot* wpn_slot(int) { return nullptr; }
int wpn_last_player_slot() { return 0; }
int wpn_world_index(const GameContext*, const WorldObject*) { return 0; }
int wpn_id_of(int) { return 0; }

void wpn_explosion(const int32_t*, bool, bool) { effects(); }
void wpn_explode_player(GameContext*) { effects(); }
void wpn_smoke(const int32_t*, int) { effects(); }
void wpn_crater(int32_t, int32_t) { effects(); }
void wpn_crater_player(GameContext*) { effects(); }
void wpn_effects_frame(GameContext*) { effects(); }
void wpn_install_hooks(GameContext*, bool) { effects(); }
void wpn_remove_designator() {}
// Reports and returns 0, leaving all five outputs unwritten.
int wpn_camera(GameContext*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*) {
  effects();
  return 0;
}
WorldObject* wpn_camera_object(GameContext*) { return nullptr; }
// A function-local static outlives every caller, so the returned reference stays valid;
// value-initialised, all its members are zero.
const WpnEffects& wpn_effects() {
  static WpnEffects none{};
  return none;
}
void wpn_hook_smoke(WorldObject*) { effects(); }
void wpn_hook_explosion(WorldObject*, int, int, int) { effects(); }
void wpn_smoke_colour(uint16_t, uint16_t) { effects(); }

void wpn_threat_count(uint16_t, int) { threats(); }
void wpn_threat_light(uint16_t) { threats(); }
void wpn_decoy_a(GameContext*) { threats(); }
void wpn_decoy_b(GameContext*) { threats(); }
uint16_t wpn_decoy_a_time() { return 0; }
uint16_t wpn_decoy_b_time() { return 0; }
void wpn_jammer_toggle(GameContext*, int) { threats(); }
void wpn_threat_inbound_drop(uint16_t) { threats(); }
void wpn_threat_damage_rule() {}
void wpn_threat_expire(uint16_t) {}
void wpn_visibility_factors(int, int, uint8_t*, uint8_t*) { threats(); }
// Every band gets the same factor, 128, so no band weighs more than another.
const uint8_t* wpn_factor_set(bool) {
  static const uint8_t ones[THREAT_BANDS] = {128, 128, 128, 128};
  return ones;
}
int wpn_lethality(const int32_t*, const int32_t*, uint16_t, uint16_t, bool, int, bool, bool, const uint8_t*,
                  const uint8_t*) {
  threats();
  return 0;
}
int wpn_lethality_objs(int, int, uint16_t) { return 0; }
int wpn_lethality_ids(int, int, uint16_t) { return 0; }
int wpn_detect(bool, const int32_t*, const int32_t*, uint16_t, uint16_t, bool, bool, int, bool, bool, const uint8_t*,
               const uint8_t*) {
  threats();
  return 0;
}
int wpn_detect_objs(bool, int, int, uint16_t) { return 0; }
int wpn_detect_ids(bool, int, int, uint16_t) { return 0; }
int wpn_decoy_spawn(int, int) { return 0; }
void wpn_decoy_pull(int, int) {}
void wpn_hook_designator(RenderRecord*) { threats(); }
bool wpn_designator_candidate(RenderRecord*) { return false; }
int wpn_pick_center(RenderRecord* const*, int) { return 0; }
// -1: no target is ever locked.
int wpn_lock_target() { return -1; }

void damage_reset(GameContext*) { damage(); }
void damage_player_hit(GameContext*, int) { damage(); }
void damage_frame(GameContext*) { damage(); }
void damage_warning_light(GameContext*, int, int) { damage(); }
void damage_show_text(const char*, int) { damage(); }
void damage_station_lost(int, int) { damage(); }
void damage_message(uint16_t, uint16_t) { damage(); }
void damage_set(int, uint16_t, uint16_t) { damage(); }
// Fills the totals with zeros; out must not be null, as it is written without a check.
void damage_get(DamageTotals* out) { *out = DamageTotals{}; }
// -1: no damage text offset is ever found.
int64_t damage_text_offset(uint16_t, uint16_t) { return -1; }
// No damage module, no damage: the debrief reads zeros.
void damage_debrief_copy() {
  damage();
  career.damage_hits = 0;
  career.damage_points = 0;
  career.crew_hits = 0;
}


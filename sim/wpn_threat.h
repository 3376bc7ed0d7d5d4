// Threat warnings, lethality and detection, decoys, jammers and the target
// designator: what decides whether a weapon finds and hurts its target, and
// the player's defences against them.
#pragma once

#include <cstdint>

struct GameContext;
struct RenderRecord;

constexpr int THREAT_BANDS = 4;
constexpr int WPN_DESIGNATOR_CANDIDATES = 30;
constexpr uint16_t WPN_DS_LETHALITY_BONUS = 3468;  // u8 + tier: the AI's bonus by difficulty

// The warnings the cockpit lamps and the warning sounds show, by threat band
// (the low 2 bits of a weapon definition's byte +6). Counts never go below 0.
struct ThreatState {
  uint8_t launch[THREAT_BANDS];          // a launch warning, for 3 s
  int16_t launch_expiry[THREAT_BANDS];   // game second
  int16_t tracking[THREAT_BANDS];        // AI engagements aimed at the player
  int16_t inbound[THREAT_BANDS];         // weapons in flight whose target is the player
  int16_t weapons_in_flight;             // all active weapon slots
};
extern ThreatState wpn_threat;

void wpn_threat_count(uint16_t def, int delta);
void wpn_threat_light(uint16_t def);
// Inbound count of def's band - 1 (not below 0), then the damage rule.
void wpn_threat_inbound_drop(uint16_t def);
// While the threat receiver has been hit, every warning is cleared.
void wpn_threat_damage_rule();
// The launch warnings whose 3 s are over go out.
void wpn_threat_expire(uint16_t now);

// Visibility factors by threat band, 128 = 1.0: set A for the player's
// weapons, set B for the others, from the year (0..2) and time of day (0..4).
void wpn_visibility_factors(int year, int time_of_day, uint8_t set_a[THREAT_BANDS], uint8_t set_b[THREAT_BANDS]);

// How likely def is to hurt a target of class cls: positions in 1/256 ft.
int wpn_lethality(const int32_t launcher[3], const int32_t target[3], uint16_t cls, uint16_t def,
                  bool launcher_is_player, int tier, bool jammer0, bool jammer1, const uint8_t set_a[THREAT_BANDS],
                  const uint8_t set_b[THREAT_BANDS]);
// From the flight's objects: world indices, or mission ids (0 when either is
// missing or out of range).
int wpn_lethality_objs(int target, int launcher, uint16_t def);
int wpn_lethality_ids(int target_id, int launcher_id, uint16_t def);
// Whether a seeker with def finds the target: the low byte is 1 when it does.
int wpn_detect(bool strict, const int32_t seeker[3], const int32_t target[3], uint16_t cls, uint16_t def,
               bool seeker_is_player, bool target_is_player, int tier, bool jammer0, bool jammer1,
               const uint8_t set_a[THREAT_BANDS], const uint8_t set_b[THREAT_BANDS]);
// The farthest |dx| + |dz| (whole feet) at which the player's seeker with
// def finds a target of class cls (not strict, the player's factors set A):
// the seeker weakens with the distance. -1 when it finds it nowhere.
int32_t wpn_detect_reach(uint16_t def, uint16_t cls, const uint8_t set_a[THREAT_BANDS]);
// 0 when the target is missing or not shown.
int wpn_detect_objs(bool strict, int target, int seeker, uint16_t def);
int wpn_detect_ids(bool strict, int target_id, int seeker_id, uint16_t def);

// 'D' (flare) and 'F' (chaff); the times until which the last one counts.
void wpn_decoy_a(GameContext* ctx);
void wpn_decoy_b(GameContext* ctx);
// A decoy of type (1 flare, 2 chaff) thrown at angle to the player's heading:
// its world index, 0 while both are airborne.
int wpn_decoy_spawn(int angle, int type);
// The missiles of band byte at the player that the decoy lures away.
void wpn_decoy_pull(int decoy, int band_byte);
uint16_t wpn_decoy_a_time();
uint16_t wpn_decoy_b_time();
// Jammer 0 ('R') or 1 ('E').
void wpn_jammer_toggle(GameContext* ctx, int which);

// The target designator: RenderHooks after_collect in the cockpit view.
void wpn_hook_designator(RenderRecord* draw_list);
bool wpn_designator_candidate(RenderRecord* record);
// The mission id of the record nearest the HUD's reference mark.
int wpn_pick_center(RenderRecord* const* records, int count);
int wpn_lock_target();  // the lock display: -1 none, else 0..100

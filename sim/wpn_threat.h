// Threat warnings, lethality and detection, decoys, jammers and the target
// designator: what decides whether a weapon finds and hurts its target, and
// the player's defences against them.
#pragma once

#include <cstdint>

struct GameContext;

constexpr int THREAT_BANDS = 4;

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

// 'D' (flare) and 'F' (chaff); the times until which the last one counts.
void wpn_decoy_a(GameContext* ctx);
void wpn_decoy_b(GameContext* ctx);
uint16_t wpn_decoy_a_time();
uint16_t wpn_decoy_b_time();
// Jammer 0 ('R') or 1 ('E').
void wpn_jammer_toggle(GameContext* ctx, int which);

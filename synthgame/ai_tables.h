// The AI's part of the synthetic game image: the movement states' flags, the
// tiers' aggressiveness, hold-fire and alert tables, the interceptor types,
// the skill bytes, the default weapon of the target choice, the AI classes
// (fighter, interceptor, helicopter, vehicle, SAM site, AA gun, enemy
// fighter) with their performance words, weapons and mission commands, and
// the combat fields and performance words of the custom missions' classes.
#pragma once

#include <cstdint>
#include <string>

#include "synthgame/exe_builder.h"
#include "synthgame/weapon_tables.h"

// Classes, their performance words (6 u16 each) and names.
constexpr uint16_t SYNTH_CLASS_FIGHTER = 0xD800;
constexpr uint16_t SYNTH_CLASS_INTERCEPTOR = 0xD820;
constexpr uint16_t SYNTH_CLASS_AI_HELICOPTER = 0xD840;
constexpr uint16_t SYNTH_CLASS_VEHICLE = 0xD860;
constexpr uint16_t SYNTH_CLASS_SAM_SITE = 0xD880;
constexpr uint16_t SYNTH_CLASS_AA_GUN = 0xD8A0;
// The enemy's other interceptor type: the fighter's aircraft on the other side.
constexpr uint16_t SYNTH_CLASS_ENEMY_FIGHTER = 0xD8C0;
constexpr uint16_t SYNTH_AI_PERFORMANCE = 0xD900;  // 12 bytes a class, in the order above, then the transport's and the tank's
constexpr uint16_t SYNTH_AI_NAMES = 0xD980;        // 16 bytes a class
// Weapons of the AI classes (WeaponDef records, 0x40 apart).
constexpr uint16_t SYNTH_DEF_AI_CANNON = 0xDA00;
constexpr uint16_t SYNTH_DEF_AI_MISSILE = 0xDA40;
constexpr uint16_t SYNTH_DEF_AI_SAM = 0xDA80;
constexpr uint16_t SYNTH_DEF_AI_FLAK = 0xDAC0;
constexpr uint16_t SYNTH_DEF_AI_ROCKET = 0xDB00;
// The default weapon of the target choice of objects that are not armed.
constexpr uint16_t SYNTH_DEF_AI_DEFAULT = 0x114A;

// Their mission commands (kind 0 rows).
constexpr uint8_t SYNTH_CMD_FIGHTER = 44;
constexpr uint8_t SYNTH_CMD_INTERCEPTOR = 45;
constexpr uint8_t SYNTH_CMD_AI_HELICOPTER = 46;
constexpr uint8_t SYNTH_CMD_VEHICLE = 47;
constexpr uint8_t SYNTH_CMD_AI_SAM = 48;
constexpr uint8_t SYNTH_CMD_AA_GUN = 49;
constexpr uint8_t SYNTH_CMD_ENEMY_FIGHTER = 50;

// Performance words: turn rate (angle units a second), maximum, cruise and
// minimum speed (ft/s), acceleration (ft/s a second), minimum altitude (ft).
// The fighters hold down to 500 ft, so that they meet a player flying low
// at its height, and slow from their top speed to the player's within a few
// seconds, so that one closing from behind stays there.
struct SynthPerformance {
  uint16_t turn, max, cruise, min, accel, min_alt;
};
constexpr SynthPerformance SYNTH_PERF_FIGHTER = {240, 800, 500, 200, 120, 500};
constexpr SynthPerformance SYNTH_PERF_INTERCEPTOR = {280, 900, 600, 220, 150, 500};
constexpr SynthPerformance SYNTH_PERF_HELICOPTER = {120, 200, 80, 40, 10, 100};
constexpr SynthPerformance SYNTH_PERF_VEHICLE = {180, 40, 20, 10, 5, 0};
constexpr SynthPerformance SYNTH_PERF_SAM_SITE = {200, 0, 0, 0, 0, 0};
constexpr SynthPerformance SYNTH_PERF_AA_GUN = {300, 0, 0, 0, 0, 0};
// The mission loader's transport (exe_builder.cpp): it flies the escort's
// route and lands at the end of it, its approach at 150 ft/s.
constexpr SynthPerformance SYNTH_PERF_TRANSPORT = {120, 400, 300, 150, 20, 500};
// The tank (exe_builder.cpp), a ground vehicle: slower to turn and to drive
// than the scout car; the tank column drives to its ford on these.
constexpr SynthPerformance SYNTH_PERF_TANK = {120, 30, 20, 5, 4, 0};

// The tables by tier (0..4).
constexpr uint8_t SYNTH_AI_STATE_FLAGS[23] = {0x01, 0x01, 0x05, 0x05, 0x05, 0x01, 0x05, 0x00, 0x05, 0x00, 0x04, 0x04,
                                              0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x01, 0x05};
constexpr uint8_t SYNTH_AI_AGGRESSION[5] = {40, 70, 100, 140, 200};
constexpr uint8_t SYNTH_AI_HOLD_FIRE[5] = {160, 120, 80, 40, 10};
constexpr uint8_t SYNTH_AI_KILL_ALERT[5] = {40, 70, 110, 160, 220};
constexpr uint8_t SYNTH_AI_DISPATCH_EVERY[5] = {15, 14, 12, 10, 8};
constexpr uint8_t SYNTH_AI_DISPATCH_LIMIT[3][5] = {{1, 1, 2, 2, 3}, {1, 2, 2, 3, 3}, {2, 2, 3, 3, 4}};
constexpr uint8_t SYNTH_AI_ALERT_LEVEL[5] = {220, 230, 240, 250, 255};
// The skill bytes (and the weapons' visibility factors): 90 bytes in 40..99.
uint8_t synth_ai_skill_byte(int n);

// An AI class: its record with the weapons' combat fields, its name and its
// performance words.
void synth_ai_class_place(SynthExe& exe, uint16_t cls, uint16_t desc, uint8_t kind, uint8_t ai_flags,
                          const SynthClassCombat& combat, const std::string& name, uint16_t performance);
void synth_ai_performance_place(SynthExe& exe, uint16_t at, const SynthPerformance& p);

// Everything above, with the interceptor types at image 0x2B8B3 and their
// fallback at 0x2B9B6.
void synth_ai_tables_place(SynthExe& exe);

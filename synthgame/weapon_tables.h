// The weapons of the synthetic game image: weapon definitions (43-byte
// records), the combat fields and weapon slots of the classes, the wreck
// table, the explosion, decoy, hardpoint and damage tables, the game texts
// the damage shows (short markers), and the models of the pooled effect
// objects (the smoke and flare discs where the game patches them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "synthgame/exe_builder.h"
#include "synthgame/model_builder.h"

// A weapon definition: the fields the weapons and the AI read.
struct SynthWeaponDef {
  uint8_t kind = 0;               // +0
  uint8_t choice_strength = 0;    // +1
  uint8_t choice_distance = 0;    // +2, the low byte of the word whose high byte is +3
  uint8_t choice_range = 0;       // +3, units of 256 ft
  uint8_t choice_elevation = 255;  // +4
  uint8_t choice_wait = 0;        // +5
  uint8_t band = 0;               // +6
  uint8_t power = 0;              // +7
  uint8_t decoy = 0;              // +8
  uint16_t range = 0;             // +9, ft
  uint8_t look_shift = 255;       // +11
  uint16_t aim_altitude = 0;      // +12, ft
  uint16_t aim_switch = 0;        // +14, ft
  uint8_t track_after = 0, fire_test_after = 0, track_every = 0, track_after_fire = 0;  // +16 .. +19
  uint16_t aim_error = 0;         // +20
  uint16_t model = 0;             // +22
  uint16_t turn_rate = 0;         // +24
  uint16_t min_speed = 0;         // +26, ft/s
  uint16_t max_speed = 0;         // +28, ft/s
  uint16_t accel = 0;             // +30
  uint8_t lifetime = 0;           // +32, s
  uint8_t guided = 0;             // +33
  uint16_t firing_range = 0;      // +34, ft
  uint16_t fuze = 0;              // +36, ft
  uint8_t damage[4] = {0, 0, 0, 0};  // +38, by armour class
  uint8_t flags = 0;              // +42
};
constexpr int SYNTH_WEAPON_DEF_SIZE = 43;
void synth_weapon_def(SynthExe& exe, uint16_t at, const SynthWeaponDef& def);

// A class's combat fields (+4 name, +6 vulnerabilities, +10 armour, +11 hit
// points, +21 points) and its two weapon slots (+12, +14 defs; +16, +17 rounds).
// A name_at of 0 leaves the record's name as it is.
struct SynthClassCombat {
  uint16_t name_at = 0;
  uint8_t vulnerability[4] = {0, 0, 0, 0};
  uint8_t armour = 0, hit_points = 0, points = 0;
  uint16_t weapons[2] = {0, 0};
  uint8_t rounds[2] = {0, 0};
};
void synth_class_combat(SynthExe& exe, uint16_t cls, const SynthClassCombat& c);

// The defs: the cannon, one per pylon weapon kind 1..12 (hardpoint_tables.h),
// the SAM site's missile and the tank's gun.
constexpr uint16_t SYNTH_DEF_GUN = 4470;
constexpr uint16_t SYNTH_DEF_SAM_MISSILE = 0x3840;
constexpr uint16_t SYNTH_DEF_TANK_GUN = 0x3880;
SynthWeaponDef synth_weapon_def_of_kind(int kind);  // pylon kinds 1..12
SynthWeaponDef synth_sam_missile();

// The classes the weapons know by number.
constexpr uint16_t SYNTH_CLASS_BUNKER = 0x1CE2;  // takes 1 damage a hit and keeps its hit points
constexpr uint16_t SYNTH_CLASS_DESTROYED = 0x1D74;
constexpr uint16_t SYNTH_WRECK_TABLE = 0x1E32;
constexpr uint16_t SYNTH_DESC_WRECK_SMALL = 0x52C6;

// Damage tables: the per-tier cap of the accumulated hit damage and the
// systems {weight, flags}.
constexpr uint16_t SYNTH_DAMAGE_CAPS[5] = {150, 200, 250, 300, 350};
constexpr uint16_t SYNTH_DAMAGE_SYSTEMS = 13104;  // DS

// The pooled effect objects' types and the crater's.
constexpr uint16_t SYNTH_DESC_MISSILE = 43492;
constexpr uint16_t SYNTH_DESC_EXPLOSION = 21626;
constexpr uint16_t SYNTH_DESC_FLARE = 20754;
constexpr uint16_t SYNTH_DESC_CHAFF = 23734;
constexpr uint16_t SYNTH_DESC_SMOKE = 39422;
constexpr uint16_t SYNTH_DESC_CRATER = 0xE300;
constexpr int SYNTH_WEAPON_TYPE_INDEX = 20;  // type list entries 20..25
std::vector<SynthModel> synth_weapon_models();

// The texts the damage shows, by image offset.
struct SynthText {
  uint32_t at;
  const char* text;
};
std::vector<SynthText> synth_damage_texts();

void synth_weapon_tables_place(SynthExe& exe);

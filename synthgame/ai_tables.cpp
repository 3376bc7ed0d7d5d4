#include "synthgame/ai_tables.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "synthgame/custom_data.h"
#include "synthgame/model_builder.h"
#include "synthgame/weapon_tables.h"

namespace {

constexpr uint16_t DS_STATE_FLAGS = 0x0E38;
constexpr uint16_t DS_AGGRESSION = 0x0E50;
constexpr uint16_t DS_HOLD_FIRE = 0x0E56;
constexpr uint16_t DS_KILL_ALERT = 0x1DD8;
constexpr uint16_t DS_DISPATCH_EVERY = 0x1DDE;
constexpr uint16_t DS_DISPATCH_LIMIT = 0x1DE4;
constexpr uint16_t DS_ALERT_LEVEL = 0x1E12;
constexpr uint32_t INTERCEPTOR_TYPES = 0x2B8B3;
constexpr uint32_t INTERCEPTOR_FALLBACK = 0x2B9B6;
constexpr uint32_t SKILL_BYTES = 0x2BB20;
constexpr int SKILL_COUNT = 90;
constexpr uint8_t AI_ENEMY = 0x02, AI_BRAINS = 0x04, AI_AIMS_IN_PITCH = 0x08;

// A gun of the fighters, a missile of the fighters and interceptors, the
// SAM, the AA gun's flak and the helicopter's rockets. Ranges: the choice's
// in units of 256 ft, the fire test's and the firing range in feet. A
// weapon's speed changes only by its acceleration and the sites launch at
// speed 0, so the shells and rockets leave at their full speed and the
// missiles at a minimum one; each flies past its firing range. The
// aircraft's gun and missile look all round (no elevation test), so that a
// fighter behind the player at its height tracks and fires; the missile's
// choice reaches 10240 ft and its fire test beyond that, so that a fighter
// passed a mile or so off chooses the player, and looks again after 4 s.
SynthWeaponDef weapon(uint8_t kind, uint8_t strength, uint8_t choice_range, uint8_t elevation, uint8_t wait,
                      uint8_t band, uint8_t power, uint8_t decoy, uint16_t range, uint8_t look_shift,
                      std::initializer_list<uint8_t> timings, uint16_t aim_error) {
  SynthWeaponDef d = {kind, strength, 0, choice_range, elevation, wait, band, power, decoy, range, look_shift};
  const uint8_t* t = timings.begin();
  d.track_after = t[0], d.fire_test_after = t[1], d.track_every = t[2], d.track_after_fire = t[3];
  d.aim_error = aim_error;
  d.model = SYNTH_DESC_MISSILE;
  return d;
}

SynthWeaponDef cannon() {
  SynthWeaponDef d = weapon(0, 150, 12, 255, 6, 0, 200, 0, 3000, 255, {1, 1, 1, 2}, 40);
  d.min_speed = d.max_speed = 2500, d.lifetime = 2, d.firing_range = 2500;
  d.damage[0] = 40, d.damage[1] = 30, d.damage[2] = 20, d.damage[3] = 10;
  return d;
}

SynthWeaponDef missile() {
  SynthWeaponDef d = weapon(1, 200, 40, 255, 4, 1, 220, 60, 12000, 255, {2, 1, 2, 6}, 120);
  d.turn_rate = 500, d.min_speed = 300, d.max_speed = 1400, d.accel = 300, d.lifetime = 10, d.guided = 1;
  d.firing_range = 5500, d.fuze = 30, d.flags = 0x02;
  d.damage[0] = 200, d.damage[1] = 150, d.damage[2] = 100, d.damage[3] = 60;
  return d;
}

SynthWeaponDef sam() {
  SynthWeaponDef d = weapon(2, 220, 40, 255, 5, 2, 220, 80, 12000, 255, {3, 2, 2, 8}, 240);
  d.turn_rate = 480, d.min_speed = 300, d.max_speed = 1500, d.accel = 400, d.lifetime = 14, d.guided = 1;
  d.firing_range = 11000, d.fuze = 40, d.flags = 0x02;
  d.damage[0] = 220, d.damage[1] = 160, d.damage[2] = 110, d.damage[3] = 70;
  return d;
}

SynthWeaponDef flak() {
  SynthWeaponDef d = weapon(3, 180, 16, 255, 4, 3, 200, 0, 5000, 255, {1, 1, 1, 3}, 80);
  d.min_speed = d.max_speed = 2000, d.lifetime = 3, d.firing_range = 4500, d.fuze = 60, d.flags = 0x01;
  d.damage[0] = 60, d.damage[1] = 40, d.damage[2] = 30, d.damage[3] = 20;
  return d;
}

SynthWeaponDef rocket() {
  SynthWeaponDef d = weapon(0, 160, 10, 3, 6, 0, 180, 0, 2500, 3, {1, 1, 1, 4}, 60);
  d.min_speed = d.max_speed = 1800, d.lifetime = 4, d.firing_range = 2400, d.fuze = 20;
  d.flags = 0x08;  // leads the player
  d.damage[0] = 80, d.damage[1] = 60, d.damage[2] = 40, d.damage[3] = 20;
  return d;
}

// The target choice of objects that are not armed.
SynthWeaponDef unarmed() { return weapon(1, 120, 16, 255, 10, 1, 0, 0, 0, 255, {0, 0, 0, 0}, 0); }

}  // namespace

uint8_t synth_ai_skill_byte(int n) { return uint8_t(40 + (n * 37) % 60); }

void synth_ai_performance_place(SynthExe& exe, uint16_t at, const SynthPerformance& p) {
  const uint16_t words[6] = {p.turn, p.max, p.cruise, p.min, p.accel, p.min_alt};
  for (int k = 0; k < 6; k++) synth_exe_ds_u16(exe, uint16_t(at + 2 * k), words[k]);
}

void synth_ai_class_place(SynthExe& exe, uint16_t cls, uint16_t desc, uint8_t kind, uint8_t ai_flags,
                          const SynthClassCombat& combat, const std::string& name, uint16_t performance) {
  synth_exe_class(exe, cls, desc, kind, ai_flags);
  synth_class_combat(exe, cls, combat);
  synth_exe_ds_string(exe, combat.name_at, name);
  synth_exe_ds_u16(exe, uint16_t(cls + 19), performance);
}

void synth_ai_tables_place(SynthExe& exe) {
  for (int s = 0; s < 23; s++) synth_exe_ds_u8(exe, uint16_t(DS_STATE_FLAGS + s), SYNTH_AI_STATE_FLAGS[s]);
  for (int t = 0; t < 5; t++) {
    synth_exe_ds_u8(exe, uint16_t(DS_AGGRESSION + t), SYNTH_AI_AGGRESSION[t]);
    synth_exe_ds_u8(exe, uint16_t(DS_HOLD_FIRE + t), SYNTH_AI_HOLD_FIRE[t]);
    synth_exe_ds_u8(exe, uint16_t(DS_KILL_ALERT + t), SYNTH_AI_KILL_ALERT[t]);
    synth_exe_ds_u8(exe, uint16_t(DS_DISPATCH_EVERY + t), SYNTH_AI_DISPATCH_EVERY[t]);
    synth_exe_ds_u8(exe, uint16_t(DS_ALERT_LEVEL + t), SYNTH_AI_ALERT_LEVEL[t]);
    for (int y = 0; y < 3; y++) synth_exe_ds_u8(exe, uint16_t(DS_DISPATCH_LIMIT + t + 5 * y), SYNTH_AI_DISPATCH_LIMIT[y][t]);
  }
  for (int k = 0; k < SKILL_COUNT; k++) synth_exe_u8(exe, SKILL_BYTES + uint32_t(k), synth_ai_skill_byte(k));

  synth_weapon_def(exe, SYNTH_DEF_AI_CANNON, cannon());
  synth_weapon_def(exe, SYNTH_DEF_AI_MISSILE, missile());
  synth_weapon_def(exe, SYNTH_DEF_AI_SAM, sam());
  synth_weapon_def(exe, SYNTH_DEF_AI_FLAK, flak());
  synth_weapon_def(exe, SYNTH_DEF_AI_ROCKET, rocket());
  synth_weapon_def(exe, SYNTH_DEF_AI_DEFAULT, unarmed());

  struct Entry {
    uint16_t cls, desc;
    uint8_t kind, ai_flags;
    SynthClassCombat combat;  // its name_at set below
    const char* name;
    SynthPerformance performance;
    uint8_t command;
  };
  const Entry fighter = {SYNTH_CLASS_FIGHTER, SYNTH_DESC_ZR44, 0, AI_BRAINS,
                         {0, {120, 140, 100, 160}, 1, 3, 30, {SYNTH_DEF_AI_MISSILE, SYNTH_DEF_AI_CANNON}, {2, 40}},
                         "Fighter", SYNTH_PERF_FIGHTER, SYNTH_CMD_FIGHTER};
  // The enemy's fighter: the same aircraft on the other side.
  Entry enemy_fighter = fighter;
  enemy_fighter.cls = SYNTH_CLASS_ENEMY_FIGHTER;
  enemy_fighter.ai_flags |= AI_ENEMY;
  enemy_fighter.name = "Enemy fighter";
  enemy_fighter.command = SYNTH_CMD_ENEMY_FIGHTER;
  const Entry entries[] = {
      fighter,
      {SYNTH_CLASS_INTERCEPTOR, SYNTH_DESC_ZR44, 0, AI_ENEMY | AI_BRAINS,
       {0, {130, 150, 110, 170}, 1, 5, 40, {SYNTH_DEF_AI_MISSILE, SYNTH_DEF_AI_CANNON}, {4, 60}}, "Interceptor",
       SYNTH_PERF_INTERCEPTOR, SYNTH_CMD_INTERCEPTOR},
      {SYNTH_CLASS_AI_HELICOPTER, SYNTH_DESC_TRANSPORT, 1, AI_BRAINS,
       {0, {90, 100, 80, 120}, 0, 2, 20, {SYNTH_DEF_AI_ROCKET, 0}, {8, 0}}, "Gunship", SYNTH_PERF_HELICOPTER,
       SYNTH_CMD_AI_HELICOPTER},
      {SYNTH_CLASS_VEHICLE, SYNTH_DESC_TRUCK, 2, AI_BRAINS, {0, {60, 60, 60, 60}, 1, 2, 10, {0, 0}, {0, 0}},
       "Scout car", SYNTH_PERF_VEHICLE, SYNTH_CMD_VEHICLE},
      {SYNTH_CLASS_SAM_SITE, SYNTH_DESC_SAM, 4, AI_ENEMY | AI_BRAINS | AI_AIMS_IN_PITCH,
       {0, {140, 160, 150, 120}, 2, 4, 40, {SYNTH_DEF_AI_SAM, 0}, {6, 0}}, "SAM battery", SYNTH_PERF_SAM_SITE,
       SYNTH_CMD_AI_SAM},
      {SYNTH_CLASS_AA_GUN, SYNTH_DESC_TANK, 4, AI_ENEMY | AI_BRAINS | AI_AIMS_IN_PITCH,
       {0, {150, 150, 150, 150}, 2, 3, 30, {SYNTH_DEF_AI_FLAK, 0}, {120, 0}}, "AA gun", SYNTH_PERF_AA_GUN,
       SYNTH_CMD_AA_GUN},
      enemy_fighter,
  };
  int k = 0;
  for (Entry e : entries) {
    const uint16_t performance = uint16_t(SYNTH_AI_PERFORMANCE + 12 * k);
    synth_ai_performance_place(exe, performance, e.performance);
    e.combat.name_at = uint16_t(SYNTH_AI_NAMES + 16 * k);
    synth_ai_class_place(exe, e.cls, e.desc, e.kind, e.ai_flags, e.combat, e.name, performance);
    synth_exe_command(exe, e.command, 0, e.cls);
    k++;
  }
  // The escort's transport: its words after the classes'.
  const uint16_t transport = uint16_t(SYNTH_AI_PERFORMANCE + 12 * k);
  synth_ai_performance_place(exe, transport, SYNTH_PERF_TRANSPORT);
  synth_exe_ds_u16(exe, uint16_t(SYNTH_CLASS_TRANSPORT + 19), transport);
  // The tank's after them: without words it would neither turn nor drive.
  const uint16_t tank = uint16_t(transport + 12);
  synth_ai_performance_place(exe, tank, SYNTH_PERF_TANK);
  synth_exe_ds_u16(exe, uint16_t(SYNTH_CLASS_TANK + 19), tank);
  // A class's words, placed above in the order of the entries.
  auto words_of = [&](uint16_t cls) {
    const Entry* at = std::find_if(std::begin(entries), std::end(entries), [&](const Entry& e) { return e.cls == cls; });
    return uint16_t(SYNTH_AI_PERFORMANCE + 12 * (at - std::begin(entries)));
  };
  // The custom missions' own classes (named in custom_data.cpp): without
  // words the helicopter read zeros from DS:0 and neither turned nor flew,
  // and without vulnerabilities and hit points no weapon tracked or
  // destroyed any of them. The rescue helicopter flies on the gunship's
  // words, the convoy truck (one truck on two models) drives on the scout
  // car's.
  const SynthClassCombat truck = {0, {60, 50, 70, 50}, 1, 20, 20, {0, 0}, {0, 0}};
  const struct {
    uint16_t cls;
    SynthClassCombat combat;  // name_at 0: custom_data.cpp's name stays
    uint16_t words;           // 0: a class that never moves
  } vocabulary[] = {
      {SYNTH_CLASS_HELICOPTER, {0, {100, 110, 90, 120}, 0, 2, 20, {0, 0}, {0, 0}},
       words_of(SYNTH_CLASS_AI_HELICOPTER)},
      {SYNTH_CLASS_RADAR, {0, {70, 60, 80, 60}, 2, 30, 40, {0, 0}, {0, 0}}, 0},
      {SYNTH_CLASS_CONVOY_TRUCK, truck, words_of(SYNTH_CLASS_VEHICLE)},
      {SYNTH_CLASS_CONVOY_TRANSPORT, truck, words_of(SYNTH_CLASS_VEHICLE)},
  };
  for (const auto& v : vocabulary) {
    synth_class_combat(exe, v.cls, v.combat);
    if (v.words) synth_exe_ds_u16(exe, uint16_t(v.cls + 19), v.words);
  }
  // The default SAM site (the weapons' class) turns at the AI SAM site's
  // rate and aims in pitch.
  synth_exe_ds_u16(exe, uint16_t(SYNTH_CLASS_SAM + 19), words_of(SYNTH_CLASS_SAM_SITE));
  synth_exe_ds_u8(exe, uint16_t(SYNTH_CLASS_SAM + 22), AI_ENEMY | AI_BRAINS | AI_AIMS_IN_PITCH);

  // Interceptors: one row decides every draw; the fallback is never taken.
  // Both types are the enemy's, as the alert sends them.
  const uint8_t row[8] = {60, 50, 40, SYNTH_CMD_INTERCEPTOR, 40, 50, 60, SYNTH_CMD_ENEMY_FIGHTER};
  synth_exe_bytes(exe, INTERCEPTOR_TYPES, row, sizeof row);
  synth_exe_u8(exe, INTERCEPTOR_FALLBACK, SYNTH_CMD_INTERCEPTOR);
}

#include "synthgame/ai_tables.h"

#include "synthgame/model_builder.h"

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
constexpr uint16_t WEAPON_MODEL = 43492;  // the pooled weapon's descriptor
constexpr uint8_t AI_ENEMY = 0x02, AI_BRAINS = 0x04, AI_AIMS_IN_PITCH = 0x08;

// A gun of the fighters and AA guns, a missile of the fighters, the SAM, the
// AA gun's flak and the helicopter's rockets. Ranges: the choice's in units
// of 256 ft, the fire test's and firing range in feet.
constexpr SynthAiWeapon CANNON = {0,   150, 0,   12,  4,   6,   0,   200,  0,   3000, 4,  1,  1, 1,
                                  2,   40,  WEAPON_MODEL, 0, 0,   2500, 0,  2, 0,  2500, 0,  {40, 30, 20, 10}, 0};
constexpr SynthAiWeapon MISSILE = {1,   200, 0,   20,  3,   8,   1,   220,  60,  6000, 3,  2,  1, 2,
                                   6,   120, WEAPON_MODEL, 500, 300, 1400, 300, 10, 1, 5500, 30, {200, 150, 100, 60},
                                   0x02};
constexpr SynthAiWeapon SAM = {2,   220, 0,   40,  255, 5,   2,   220,  80,  12000, 255, 3, 2, 2,
                               8,   240, WEAPON_MODEL, 480, 300, 1500, 400, 14, 1, 11000, 40, {220, 160, 110, 70},
                               0x02};
constexpr SynthAiWeapon FLAK = {3,   180, 0,   16,  255, 4,   3,   200,  0,   5000, 255, 1, 1, 1,
                                3,   80,  WEAPON_MODEL, 0, 0,   2000, 0,  3, 0,  4500, 60, {60, 40, 30, 20}, 0x01};
constexpr SynthAiWeapon ROCKET = {0,   160, 0,   10,  3,   6,   0,   180,  0,   2500, 3,  1,  1, 1,
                                  4,   60,  WEAPON_MODEL, 0, 0,   1800, 0,  4, 0,  2400, 20, {80, 60, 40, 20}, 0x08};
constexpr SynthAiWeapon DEFAULT = {1,   120, 0,   16,  255, 10,  1,   0,    0,   0,    255, 0,  0, 0,
                                   0,   0,   0,    0,   0,   0,    0,  0,  0,  0,    0,  {0, 0, 0, 0}, 0};

}  // namespace

uint8_t synth_ai_skill_byte(int n) { return uint8_t(40 + (n * 37) % 60); }

void synth_ai_weapon_place(SynthExe& exe, uint16_t def, const SynthAiWeapon& w) {
  auto b = [&](int at, uint8_t v) { synth_exe_ds_u8(exe, uint16_t(def + at), v); };
  auto w16 = [&](int at, uint16_t v) { synth_exe_ds_u16(exe, uint16_t(def + at), v); };
  for (int k = 0; k < 43; k++) b(k, 0);
  b(0, w.kind);
  b(1, w.strength);
  b(2, w.distance_low);  // with +3, the choice's distance word
  b(3, w.range);
  b(4, w.elevation);
  b(5, w.wait);
  b(6, w.band);
  b(7, w.fire_strength);
  b(8, w.decoy);
  w16(9, w.fire_range);
  b(11, w.fire_elevation);
  b(16, w.to_tracking);
  b(17, w.to_first_test);
  b(18, w.between_tests);
  b(19, w.after_firing);
  w16(20, w.aim_error);
  w16(22, w.model);
  w16(24, w.turn_rate);
  w16(26, w.min_speed);
  w16(28, w.max_speed);
  w16(30, w.accel);
  b(32, w.lifetime);
  b(33, w.guided);
  w16(34, w.firing_range);
  w16(36, w.fuze);
  for (int k = 0; k < 4; k++) b(38 + k, w.damage[k]);
  b(42, w.flags);
}

void synth_ai_performance_place(SynthExe& exe, uint16_t at, const SynthPerformance& p) {
  const uint16_t words[6] = {p.turn, p.max, p.cruise, p.min, p.accel, p.min_alt};
  for (int k = 0; k < 6; k++) synth_exe_ds_u16(exe, uint16_t(at + 2 * k), words[k]);
}

void synth_ai_class_place(SynthExe& exe, const SynthAiClass& c, const std::string& name, uint16_t name_at) {
  synth_exe_class(exe, c.cls, c.desc, c.kind, c.ai_flags);
  synth_exe_ds_u16(exe, uint16_t(c.cls + 4), name_at);
  synth_exe_ds_string(exe, name_at, name);
  for (int k = 0; k < 4; k++) synth_exe_ds_u8(exe, uint16_t(c.cls + 6 + k), c.vulnerability[k]);
  synth_exe_ds_u8(exe, uint16_t(c.cls + 11), c.hit_points);
  for (int k = 0; k < 2; k++) {
    synth_exe_ds_u16(exe, uint16_t(c.cls + 12 + 2 * k), c.weapons[k]);
    synth_exe_ds_u8(exe, uint16_t(c.cls + 16 + k), c.rounds[k]);
  }
  synth_exe_ds_u16(exe, uint16_t(c.cls + 19), c.performance);
  synth_exe_ds_u8(exe, uint16_t(c.cls + 21), 10);  // points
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

  synth_ai_weapon_place(exe, SYNTH_DEF_AI_CANNON, CANNON);
  synth_ai_weapon_place(exe, SYNTH_DEF_AI_MISSILE, MISSILE);
  synth_ai_weapon_place(exe, SYNTH_DEF_AI_SAM, SAM);
  synth_ai_weapon_place(exe, SYNTH_DEF_AI_FLAK, FLAK);
  synth_ai_weapon_place(exe, SYNTH_DEF_AI_ROCKET, ROCKET);
  synth_ai_weapon_place(exe, SYNTH_DEF_AI_DEFAULT, DEFAULT);

  struct Entry {
    SynthAiClass c;
    const char* name;
    SynthPerformance p;
    uint8_t command;
  };
  const Entry entries[] = {
      {{SYNTH_CLASS_FIGHTER, SYNTH_DESC_ZR44, 0, AI_BRAINS, 3, {SYNTH_DEF_AI_MISSILE, SYNTH_DEF_AI_CANNON}, {2, 40},
        {120, 140, 100, 160}, 0},
       "fighter", SYNTH_PERF_FIGHTER, SYNTH_CMD_FIGHTER},
      {{SYNTH_CLASS_INTERCEPTOR, SYNTH_DESC_ZR44, 0, AI_ENEMY | AI_BRAINS, 3,
        {SYNTH_DEF_AI_MISSILE, SYNTH_DEF_AI_CANNON}, {4, 60}, {130, 150, 110, 170}, 0},
       "interceptor", SYNTH_PERF_INTERCEPTOR, SYNTH_CMD_INTERCEPTOR},
      {{SYNTH_CLASS_HELICOPTER, SYNTH_DESC_TRANSPORT, 1, AI_BRAINS, 2, {SYNTH_DEF_AI_ROCKET, 0}, {8, 0},
        {90, 100, 80, 120}, 0},
       "helicopter", SYNTH_PERF_HELICOPTER, SYNTH_CMD_HELICOPTER},
      {{SYNTH_CLASS_VEHICLE, SYNTH_DESC_TRUCK, 2, AI_BRAINS, 2, {0, 0}, {0, 0}, {60, 60, 60, 60}, 0},
       "vehicle", SYNTH_PERF_VEHICLE, SYNTH_CMD_VEHICLE},
      {{SYNTH_CLASS_SAM_SITE, SYNTH_DESC_SAM, 4, AI_ENEMY | AI_BRAINS | AI_AIMS_IN_PITCH, 4, {SYNTH_DEF_AI_SAM, 0},
        {6, 0}, {140, 160, 150, 120}, 0},
       "sam site", SYNTH_PERF_SAM_SITE, SYNTH_CMD_AI_SAM},
      {{SYNTH_CLASS_AA_GUN, SYNTH_DESC_TANK, 4, AI_ENEMY | AI_BRAINS | AI_AIMS_IN_PITCH, 3, {SYNTH_DEF_AI_FLAK, 0},
        {120, 0}, {150, 150, 150, 150}, 0},
       "aa gun", SYNTH_PERF_AA_GUN, SYNTH_CMD_AA_GUN},
  };
  int k = 0;
  for (Entry e : entries) {
    e.c.performance = uint16_t(SYNTH_AI_PERFORMANCE + 12 * k);
    synth_ai_performance_place(exe, e.c.performance, e.p);
    synth_ai_class_place(exe, e.c, e.name, uint16_t(SYNTH_AI_NAMES + 16 * k));
    synth_exe_command(exe, e.command, 0, e.c.cls);
    k++;
  }

  // The player's aircraft as a target: its vulnerability by threat band.
  const uint8_t player_vulnerability[4] = {100, 120, 140, 160};
  for (int b = 0; b < 4; b++) synth_exe_ds_u8(exe, uint16_t(SYNTH_CLASS_PLAYER + 6 + b), player_vulnerability[b]);

  // Interceptors: one row decides every draw; the fallback is never taken.
  const uint8_t row[8] = {60, 50, 40, SYNTH_CMD_INTERCEPTOR, 40, 50, 60, SYNTH_CMD_FIGHTER};
  synth_exe_bytes(exe, INTERCEPTOR_TYPES, row, sizeof row);
  synth_exe_u8(exe, INTERCEPTOR_FALLBACK, SYNTH_CMD_INTERCEPTOR);
}

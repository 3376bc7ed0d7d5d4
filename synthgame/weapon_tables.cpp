#include "synthgame/weapon_tables.h"

#include <cstring>

#include "synthgame/hardpoint_tables.h"

namespace {

constexpr uint32_t HARDPOINT_OFFSETS = 207618;  // image: x, z, y signed bytes (ft) per station
constexpr uint16_t LETHALITY_BONUS = 3468;      // DS, u8 per tier
constexpr uint16_t PLAIN_KEYS = 3534, FLASH_KEYS = 3584;  // DS, pattern keys at +0, +2, +4, +6
constexpr uint32_t PLAIN_ANGLES = 207688, FLASH_X = 207704, FLASH_Y = 207716, FLASH_ANGLES = 207738;
constexpr uint16_t DECOY_COLOURS = 4414;
constexpr uint16_t DAMAGE_COSTS = 13072, STATION_TEXTS = 13166;
constexpr uint32_t COST_SCALE_AT = 217246, SYSTEMS_AT = 217308, CAPS_AT = 217354, CRATER_AT = 217638;
constexpr uint32_t TEXTS = 179328;  // segment 11208
constexpr uint16_t TEXT_SEGMENT = 11208;
constexpr uint16_t CLASS_NAMES = 0x3900;  // 16 bytes each
constexpr uint16_t MODEL_NAMES = 0x3980;  // the smoke's and the flare's, in the data segment
constexpr uint16_t CLASS_FLAGS = 2;

// Palette indices of the synthetic palette's ramps (model_builder.cpp).
uint8_t shade(int ramp, int level) { return uint8_t(16 + ramp * 16 + level); }

void put16(SynthExe& exe, uint32_t at, uint16_t v) { synth_exe_u16(exe, at, v); }

void class_name(SynthExe& exe, int k, const char* name) {
  synth_exe_ds_string(exe, uint16_t(CLASS_NAMES + 16 * k), name);
}

SynthLod one_lod(std::vector<SynthVertex> verts, std::vector<SynthPrim> prims, uint8_t flags = 0) {
  SynthLod lod;
  lod.verts = std::move(verts);
  lod.prims = std::move(prims);
  lod.flags = flags;
  return lod;
}

SynthPrim disc(int vertex, uint16_t radius, uint8_t colour, uint8_t key = 0xFF) {
  SynthPrim p;
  p.kind = SYNTH_PRIM_DISC;
  p.verts = {vertex};
  p.radius = radius;
  p.colour = colour;
  p.key = key;
  return p;
}

SynthPrim prim(int kind, std::vector<int> verts, uint8_t colour) {
  SynthPrim p;
  p.kind = kind;
  p.verts = std::move(verts);
  p.colour = colour;
  return p;
}

SynthModel model(const char* name, uint16_t desc, uint8_t priority, uint16_t far, SynthLod lod) {
  SynthModel m;
  m.name = name;
  m.desc = desc;
  m.priority = priority;
  m.far = far;
  m.lod_distance = far;
  m.lod[1] = std::move(lod);
  return m;
}

}  // namespace

void synth_weapon_def(SynthExe& exe, uint16_t at, const SynthWeaponDef& d) {
  uint8_t b[SYNTH_WEAPON_DEF_SIZE] = {};
  auto w16 = [&b](int off, uint16_t v) {
    b[off] = uint8_t(v);
    b[off + 1] = uint8_t(v >> 8);
  };
  b[0] = d.kind;
  b[1] = d.choice_strength;
  b[2] = d.choice_distance;
  b[3] = d.choice_range;
  b[4] = d.choice_elevation;
  b[5] = d.choice_wait;
  b[6] = d.band;
  b[7] = d.power;
  b[8] = d.decoy;
  w16(9, d.range);
  b[11] = d.look_shift;
  w16(12, d.aim_altitude);
  w16(14, d.aim_switch);
  b[16] = d.track_after;
  b[17] = d.fire_test_after;
  b[18] = d.track_every;
  b[19] = d.track_after_fire;
  w16(20, d.aim_error);
  w16(22, d.model);
  w16(24, d.turn_rate);
  w16(26, d.min_speed);
  w16(28, d.max_speed);
  w16(30, d.accel);
  b[32] = d.lifetime;
  b[33] = d.guided;
  w16(34, d.firing_range);
  w16(36, d.fuze);
  std::memcpy(b + 38, d.damage, 4);
  b[42] = d.flags;
  synth_exe_bytes(exe, SYNTH_EXE_DS + at, b, sizeof b);
}

void synth_class_combat(SynthExe& exe, uint16_t cls, const SynthClassCombat& c) {
  if (c.name_at) synth_exe_ds_u16(exe, uint16_t(cls + 4), c.name_at);
  for (int k = 0; k < 4; k++) synth_exe_ds_u8(exe, uint16_t(cls + 6 + k), c.vulnerability[k]);
  synth_exe_ds_u8(exe, uint16_t(cls + 10), c.armour);
  synth_exe_ds_u8(exe, uint16_t(cls + 11), c.hit_points);
  synth_exe_ds_u16(exe, uint16_t(cls + 12), c.weapons[0]);
  synth_exe_ds_u16(exe, uint16_t(cls + 14), c.weapons[1]);
  synth_exe_ds_u8(exe, uint16_t(cls + 16), c.rounds[0]);
  synth_exe_ds_u8(exe, uint16_t(cls + 17), c.rounds[1]);
  synth_exe_ds_u8(exe, uint16_t(cls + 21), c.points);
}

SynthWeaponDef synth_weapon_def_of_kind(int kind) {
  // Flags: 1 burning, 2 on the radar, 4 its own seeker, 0x10 sure hit, 0x80 falls.
  SynthWeaponDef d;
  d.model = SYNTH_DESC_MISSILE;
  switch (kind) {
    case 1:  // heat-seeking air-to-air missile
      d = {1, 0, 0, 0, 255, 0, 2, 120, 40, 12000, 2};
      d.turn_rate = 900, d.min_speed = 700, d.max_speed = 2600, d.accel = 1200, d.lifetime = 12, d.guided = 1;
      d.fuze = 40, d.flags = 0x06;
      d.damage[0] = 60, d.damage[1] = 30, d.damage[2] = 10, d.damage[3] = 5;
      break;
    case 2:  // radar-guided air-to-air missile
      d = {0, 0, 0, 0, 255, 0, 0, 140, 30, 30000, 3};
      d.turn_rate = 600, d.min_speed = 800, d.max_speed = 3000, d.accel = 1000, d.lifetime = 25, d.guided = 1;
      d.fuze = 60, d.flags = 0x02;
      d.damage[0] = 70, d.damage[1] = 35, d.damage[2] = 15, d.damage[3] = 5;
      break;
    case 4:  // television-guided air-to-ground missile
    case 5:  // anti-radar missile
    case 11:  // heavy stand-off missile
      d = {3, 0, 0, 0, 255, 0, uint8_t(kind == 5 ? 0 : 1), 150, 10, uint16_t(kind == 11 ? 32000 : 20000), 255};
      d.turn_rate = 300, d.min_speed = 600, d.max_speed = 1500, d.accel = 500, d.lifetime = 40, d.guided = 1;
      d.fuze = 20, d.flags = uint8_t(kind == 11 ? 0x05 : 0x04);
      d.damage[0] = 100, d.damage[1] = 90, d.damage[2] = 70, d.damage[3] = uint8_t(kind == 11 ? 150 : 50);
      break;
    case 6:   // rocket pod
    case 10:  // gun pod
      d = {3, 0, 0, 0, 255, 0, 1, 60, 0, uint16_t(kind == 6 ? 6000 : 4000), 255};
      d.min_speed = d.max_speed = uint16_t(kind == 6 ? 1800 : 3000), d.lifetime = uint8_t(kind == 6 ? 4 : 2);
      d.fuze = 10, d.flags = uint8_t(kind == 6 ? 0x01 : 0x00);
      d.damage[0] = 50, d.damage[1] = 30, d.damage[2] = 15, d.damage[3] = 5;
      break;
    case 9:  // guided bomb
      d = {3, 0, 0, 0, 255, 0, 1, 130, 10, 15000, 255};
      d.turn_rate = 200, d.min_speed = 300, d.max_speed = 600, d.lifetime = 40, d.guided = 1, d.fuze = 30;
      d.flags = 0x85;
      d.damage[0] = 130, d.damage[1] = 110, d.damage[2] = 90, d.damage[3] = 70;
      break;
    case 3:   // iron bomb
    case 7:   // cluster bomb
    case 8:   // retarded bomb
    case 12:  // drop tank: falls and hurts nobody
      d = {3, 0, 0, 0, 255, 0, 1, uint8_t(kind == 12 ? 0 : 100), 0, 8000, 255};
      d.lifetime = 30, d.fuze = uint16_t(kind == 7 ? 60 : 30), d.flags = uint8_t(kind == 12 ? 0x80 : 0x81);
      if (kind != 12) d.damage[0] = 120, d.damage[1] = 100, d.damage[2] = 80, d.damage[3] = 60;
      break;
    default: return SynthWeaponDef{};
  }
  d.model = SYNTH_DESC_MISSILE;
  return d;
}

SynthWeaponDef synth_sam_missile() {
  SynthWeaponDef d = {0, 200, 0, 120, 255, 10, 0, 200, 20, 30000, 255};
  d.track_after = 2, d.fire_test_after = 3, d.track_every = 2, d.track_after_fire = 5, d.aim_error = 120;
  d.model = SYNTH_DESC_MISSILE;
  d.turn_rate = 500, d.min_speed = 1500, d.max_speed = 2500, d.accel = 600, d.lifetime = 20, d.guided = 1;
  d.firing_range = 30000, d.fuze = 30, d.flags = 0x06;
  d.damage[0] = 60, d.damage[1] = 40, d.damage[2] = 30, d.damage[3] = 20;
  return d;
}

std::vector<SynthText> synth_damage_texts() {
  return {{TEXTS + 216, "L ENGINE"},   {TEXTS + 236, "R ENGINE"},   {TEXTS + 257, "ENG FAIL"},
          {TEXTS + 275, "CONTROLS"},   {TEXTS + 299, "JAM HIT"},    {TEXTS + 315, "FLARES HIT"},
          {TEXTS + 340, "CHAFF HIT"},  {TEXTS + 365, "STICK HIT"},  {TEXTS + 387, "CREW HIT"},
          {TEXTS + 403, "CREW HIT 2"}, {TEXTS + 434, "ENGINE OUT"}, {TEXTS + 474, "TIME SOON"},
          {TEXTS + 513, "TIME OVER"},  {TEXTS + 545, "INSTR HIT"},  {TEXTS + 570, "HUD HIT"}};
}

std::vector<SynthModel> synth_weapon_models() {
  std::vector<SynthModel> all;
  // A missile 12 ft long with its fins; units of half a foot.
  all.push_back(model("missile", SYNTH_DESC_MISSILE, 0x80, 24,
                      one_lod({{0, 0, -12}, {0, 0, 12}, {-3, 0, -12}, {3, 0, -12}},
                              {prim(SYNTH_PRIM_LINE, {0, 1}, shade(0, 13)), prim(SYNTH_PRIM_LINE, {2, 3}, shade(0, 10)),
                               prim(SYNTH_PRIM_POINT, {1}, shade(1, 14))})));
  // The explosion: its marker, where the weapons draw the fireball.
  SynthPrim blast;
  blast.kind = SYNTH_PRIM_MARKER;
  blast.verts = {0};
  blast.marker = 15399;
  all.push_back(model("blast", SYNTH_DESC_EXPLOSION, 0x80, 64, one_lod({{0, 0, 0}}, {blast})));
  // The flare: one disc, right after its descriptor, where the game patches it.
  SynthModel flare = model("flare", SYNTH_DESC_FLARE, 0x80, 32,
                           one_lod({{0, 0, 0}}, {disc(0, 10, shade(2, 15))}, SYNTH_LOD_DISCS_ONLY));
  flare.name_at = MODEL_NAMES + 16;
  flare.lod_at[1] = SYNTH_DESC_FLARE + 74;
  all.push_back(flare);
  // Chaff: a scatter of glints.
  all.push_back(model("chaff", SYNTH_DESC_CHAFF, 0x80, 32,
                      one_lod({{0, 0, 0}, {6, 2, 3}, {-5, 4, -2}, {2, -3, -6}},
                              {prim(SYNTH_PRIM_POINT, {0}, shade(0, 15)), prim(SYNTH_PRIM_POINT, {1}, shade(0, 13)),
                               prim(SYNTH_PRIM_POINT, {2}, shade(0, 15)), prim(SYNTH_PRIM_POINT, {3}, shade(0, 12))})));
  // Smoke: three discs after the descriptor; the weapons rewrite their
  // colours and radii before each puff is drawn.
  SynthModel smoke = model("smoke", SYNTH_DESC_SMOKE, 0x80, 48,
                           one_lod({{0, 0, 0}, {6, 8, 0}, {-6, 14, 2}},
                                   {disc(0, 18, 12, 0x28), disc(1, 20, 4, 0x14), disc(2, 16, 8, 0x41)},
                                   SYNTH_LOD_DISCS_ONLY));
  smoke.name_at = MODEL_NAMES;
  smoke.lod_at[1] = SYNTH_DESC_SMOKE + 74;
  all.push_back(smoke);
  // A crater 40 ft across, flat on the ground; units of half a foot. Its
  // floor of thrown-up earth fills the view of a wreck nosed into the
  // ground, under the HUD's dark red by day and its pale yellow at every
  // other time: a mid-tone, like the runway's; drawn over the ground tile
  // and the apron.
  SynthPrim floor = prim(SYNTH_PRIM_POLYGON, {0, 1, 2, 3, 4, 5, 6, 7}, shade(10, 8));
  std::vector<SynthVertex> ring;
  const int16_t pts[8][2] = {{40, 0}, {28, 28}, {0, 40}, {-28, 28}, {-40, 0}, {-28, -28}, {0, -40}, {28, -28}};
  for (const auto& p : pts) ring.push_back({p[0], 0, p[1]});
  SynthLod crater_lod = one_lod(ring, {floor});
  synth_wind_toward(crater_lod.prims[0], crater_lod.verts, 0, 1, 0);
  SynthModel crater = model("crater", SYNTH_DESC_CRATER, 2, 48, crater_lod);
  crater.flag_template = 0x0014;
  all.push_back(crater);
  return all;
}

void synth_weapon_tables_place(SynthExe& exe) {
  // Definitions.
  SynthWeaponDef gun = {2, 0, 0, 0, 255, 0, 2, 100, 0, 4000, 255};
  gun.min_speed = gun.max_speed = 3000, gun.lifetime = 2, gun.model = SYNTH_DESC_MISSILE;
  gun.damage[0] = 20, gun.damage[1] = 10, gun.damage[2] = 5, gun.damage[3] = 2;
  synth_weapon_def(exe, SYNTH_DEF_GUN, gun);
  for (int k = 1; k < SYNTH_WEAPON_KINDS; k++)
    synth_weapon_def(exe, synth_pylon_station(k).def, synth_weapon_def_of_kind(k));
  synth_weapon_def(exe, SYNTH_DEF_SAM_MISSILE, synth_sam_missile());
  SynthWeaponDef tank_gun = {2, 120, 0, 20, 255, 8, 2, 80, 0, 5000, 255};
  tank_gun.track_after = 1, tank_gun.fire_test_after = 2, tank_gun.track_every = 2, tank_gun.track_after_fire = 3;
  tank_gun.aim_error = 60, tank_gun.model = SYNTH_DESC_MISSILE, tank_gun.min_speed = tank_gun.max_speed = 2500;
  tank_gun.lifetime = 3, tank_gun.firing_range = 4000;
  tank_gun.damage[0] = 20, tank_gun.damage[1] = 15, tank_gun.damage[2] = 10, tank_gun.damage[3] = 5;
  synth_weapon_def(exe, SYNTH_DEF_TANK_GUN, tank_gun);

  // Classes: the player's is hittable; the targets' combat fields and weapons.
  synth_exe_ds_u16(exe, uint16_t(SYNTH_CLASS_PLAYER + CLASS_FLAGS), 0x0100);
  const char* names[] = {"player", "Battle tank", "SAM site", "Hangar", "Bridge", "Transport", "bunker", "wreck"};
  for (int k = 0; k < 8; k++) class_name(exe, k, names[k]);
  auto name = [](int k) { return uint16_t(CLASS_NAMES + 16 * k); };
  synth_class_combat(exe, SYNTH_CLASS_PLAYER, {name(0), {200, 100, 200, 100}, 0, 1, 0, {0, 0}, {0, 0}});
  synth_class_combat(exe, SYNTH_CLASS_TANK, {name(1), {60, 40, 80, 40}, 1, 40, 20, {SYNTH_DEF_TANK_GUN, 0}, {20, 0}});
  synth_class_combat(exe, SYNTH_CLASS_SAM, {name(2), {80, 60, 80, 60}, 2, 30, 40, {SYNTH_DEF_SAM_MISSILE, 0}, {4, 0}});
  synth_class_combat(exe, SYNTH_CLASS_HANGAR, {name(3), {50, 30, 50, 30}, 3, 60, 30, {0, 0}, {0, 0}});
  synth_class_combat(exe, SYNTH_CLASS_BRIDGE, {name(4), {40, 20, 40, 20}, 3, 100, 100, {0, 0}, {0, 0}});
  synth_class_combat(exe, SYNTH_CLASS_TRANSPORT, {name(5), {100, 100, 100, 100}, 0, 20, 50, {0, 0}, {0, 0}});
  synth_exe_class(exe, SYNTH_CLASS_BUNKER, SYNTH_DESC_HANGAR, 5, 0x02);
  synth_class_combat(exe, SYNTH_CLASS_BUNKER, {name(6), {60, 60, 60, 60}, 3, 3, 10, {0, 0}, {0, 0}});
  synth_exe_class(exe, SYNTH_CLASS_DESTROYED, SYNTH_DESC_WRECK_SMALL, 0, 0);
  synth_class_combat(exe, SYNTH_CLASS_DESTROYED, {name(7), {0, 0, 0, 0}, 0, 0, 0, {0, 0}, {0, 0}});

  // Wrecks: a fallen bridge leaves its rubble pad; a tank the small wreck.
  const uint16_t wrecks[] = {SYNTH_DESC_BRIDGE, SYNTH_DESC_PAD, SYNTH_DESC_TANK, SYNTH_DESC_WRECK_SMALL, 0};
  for (size_t k = 0; k < sizeof wrecks / sizeof *wrecks; k++)
    synth_exe_ds_u16(exe, uint16_t(SYNTH_WRECK_TABLE + 2 * k), wrecks[k]);

  // The AI's lethality bonus by tier; the hardpoints' offsets from the
  // aircraft (x, z, y in ft): the cannon in the nose, the pylons under the
  // wings from the root outwards, left and right.
  for (int t = 0; t < 5; t++) synth_exe_ds_u8(exe, uint16_t(LETHALITY_BONUS + t), uint8_t(20 + 10 * t));
  for (int s = 0; s < SYNTH_HARDPOINTS; s++) {
    const int side = s % 2 ? -1 : 1, x = s == 0 ? 2 : side * (2 + 4 * ((s + 1) / 2));
    const int8_t v[3] = {int8_t(x), int8_t(s == 0 ? 20 : -4), int8_t(s == 0 ? 0 : -3)};
    synth_exe_bytes(exe, HARDPOINT_OFFSETS + 3 * uint32_t(s), v, 3);
  }

  // Explosions: pattern keys by age quarter, the fireball's six discs, the
  // spark angles.
  const uint8_t plain_keys[4] = {0xFF, 0xAF, 0x5A, 0x41};
  const uint8_t flash_keys[4] = {0xFF, 0xFF, 0xA5, 0x14};
  for (int q = 0; q < 4; q++) {
    synth_exe_ds_u8(exe, uint16_t(PLAIN_KEYS + 2 * q), plain_keys[q]);
    synth_exe_ds_u8(exe, uint16_t(FLASH_KEYS + 2 * q), flash_keys[q]);
  }
  const int16_t xs[6] = {0, 20, -20, 10, -10, 0}, ys[6] = {0, 10, 10, -15, -15, 20};
  for (int k = 0; k < 6; k++) {
    put16(exe, FLASH_X + 2 * uint32_t(k), uint16_t(xs[k]));
    put16(exe, FLASH_Y + 2 * uint32_t(k), uint16_t(ys[k]));
  }
  for (int k = 0; k < 8; k++) put16(exe, PLAIN_ANGLES + 2 * uint32_t(k), uint16_t(360 * k + 45));
  for (int k = 0; k < 16; k++) put16(exe, FLASH_ANGLES + 2 * uint32_t(k), uint16_t(180 * k + 90));

  // The flare's flicker colours.
  const uint16_t flicker[4] = {0xFF2F, 0xFF2C, 0xFF1F, 0x5A2E};
  for (int k = 0; k < 4; k++) synth_exe_ds_u16(exe, uint16_t(DECOY_COLOURS + 2 * k), flicker[k]);

  // Damage: the systems {weight, flags: most hits, 0x40 light, 0x80 heavy},
  // their costs, the cost scale, the caps by tier and the stations' texts.
  struct System {
    uint8_t weight, flags, cost;
  };
  const System systems[30] = {
      {3, 2, 20},    {3, 2, 20},    {3, 2, 20},    {3, 2, 20},    {3, 2, 20},  // stations 6..10
      {5, 2, 40},    {5, 3, 30},                                                // HUD, instruments
      {3, 0x41, 5},  {3, 0x41, 5},  {3, 0x41, 5},  {3, 0x41, 5},  {3, 0x41, 5},  // nothing much
      {3, 2, 20},    {3, 2, 20},    {3, 2, 20},    {3, 2, 20},    {3, 2, 20},    {3, 2, 20},  // stations 0..5
      {5, 0x82, 60}, {5, 0x82, 60}, {3, 2, 50},                                 // engines, failure
      {3, 2, 40},    {3, 2, 40},    {3, 2, 30},    {3, 1, 30},    {3, 1, 30},   // controls, jitter, receiver, jammers
      {2, 0x41, 5},  {3, 1, 15},    {3, 1, 15},    {6, 0x82, 80}};              // nothing, flares, chaff, crew
  for (int s = 0; s < 30; s++) {
    synth_exe_ds_u8(exe, uint16_t(SYNTH_DAMAGE_SYSTEMS + 2 * s), systems[s].weight);
    synth_exe_ds_u8(exe, uint16_t(SYNTH_DAMAGE_SYSTEMS + 2 * s + 1), systems[s].flags);
    synth_exe_ds_u8(exe, uint16_t(DAMAGE_COSTS + s), systems[s].cost);
  }
  put16(exe, SYSTEMS_AT, SYNTH_DAMAGE_SYSTEMS);
  put16(exe, COST_SCALE_AT, 64);
  for (int t = 0; t < 5; t++) put16(exe, CAPS_AT + 2 * uint32_t(t), SYNTH_DAMAGE_CAPS[t]);
  for (int s = 0; s < SYNTH_HARDPOINTS; s++) {
    const uint16_t offset = uint16_t(16 * s);
    const std::string text = "ST" + std::to_string(s) + " LOST";
    synth_exe_bytes(exe, TEXTS + offset, text.c_str(), text.size() + 1);
    synth_exe_ds_u16(exe, uint16_t(STATION_TEXTS + 4 * s), offset);
    synth_exe_ds_u16(exe, uint16_t(STATION_TEXTS + 4 * s + 2), TEXT_SEGMENT);
  }
  for (const SynthText& t : synth_damage_texts()) synth_exe_bytes(exe, t.at, t.text, std::strlen(t.text) + 1);

  put16(exe, CRATER_AT, SYNTH_DESC_CRATER);
}

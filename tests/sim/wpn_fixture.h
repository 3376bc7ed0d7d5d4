// Shared set-up of the weapons, effects, threats and damage tests: a crafted
// game image (weapon definitions, classes and boxes of its own), a crafted
// mission flown in a small World with its pooled effect objects and its
// collision world, a frame stepper, and the recording seam of WpnOutputs
// that notes what the weapons asked of the HUD, the cockpit and the sound.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/rng.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "frontend/roster.h"
#include "gameimage/mission.h"
#include "render/world.h"
#include "sim/collide.h"
#include "sim/damage.h"
#include "sim/wpn.h"
#include "sim/wpn_effects.h"
#include "sim/wpn_threat.h"
#include "synthgame/collision_tables.h"
#include "synthgame/exe_builder.h"
#include "synthgame/weapon_tables.h"
#include "tests/render/render_fixture.h"
#include "tests/support/mission_scope.h"

namespace wpn_test {

constexpr int32_t FT = 256;

// The crafted image's records.
constexpr uint16_t TARGET = 0x6000;    // a 40 ft box, 0..20 ft high, hittable and blocking sight
constexpr uint16_t MISSILE = 0x6080;   // the model of the weapons in flight
constexpr uint16_t ENEMY = 0x6400;     // scores, does not act; 40 hp, 10 points, armour 0
constexpr uint16_t OWN = 0x6420;       // no flags: own side
constexpr uint16_t ACTOR = 0x6440;     // scores and acts (AI-driven), kind 1
constexpr uint16_t GHOST = 0x6460;     // weapons pass through it
constexpr uint16_t WINGMAN = 0x6480;   // acts (AI-driven), kind 1, own side
constexpr uint16_t SEEKER = 0x7000;    // guided, band 0; 1000 ft/s; fuze 10 ft; damage 40 at armour 0
constexpr uint16_t DUMB = 0x7040;      // unguided, band 1, falls
constexpr uint16_t SURE = 0x7080;      // guided, sure hit
constexpr uint16_t RADAR = 0x70C0;     // SEEKER on the cockpit radar, lifetime 0
constexpr uint16_t ARMED = 0x7100;     // SEEKER with a 60 ft fuze: armed after 2 s
constexpr uint16_t RUBBLE = 0x6100;    // TARGET's wreck, 1 ft high
constexpr uint16_t POWER = 64, VULNERABLE = 64;  // B = 64: L = 4 (R - d) / R x 64 (+ 100 for the player)

inline SynthWeaponDef seeker_def() {
  SynthWeaponDef d;
  d.band = 0;
  d.power = POWER;
  d.decoy = 10;
  d.range = 20000;
  d.model = MISSILE;
  d.turn_rate = 2880;
  d.min_speed = d.max_speed = 1000;
  d.lifetime = 20;
  d.guided = 1;
  d.fuze = 10;
  d.damage[0] = 40;
  d.damage[1] = 20;
  return d;
}

inline SynthExe weapons_image() {
  SynthExe exe = synth_exe_blank();
  synth_collision_tables_place(exe);  // the player's box and template, the runway, the hill
  const int32_t box[6] = {-20, 20, 0, 20, -20, 20};
  synth_exe_ds_i32(exe, TARGET + 8, 30 * FT);
  synth_exe_ds_u16(exe, TARGET + 42, 0x1100);
  for (int k = 0; k < 6; k++) synth_exe_ds_i32(exe, uint16_t(TARGET + 44 + 4 * k), box[k] * FT);
  synth_exe_ds_u16(exe, TARGET + EXE_DESC_HEIGHT, 0);
  synth_exe_ds_u16(exe, uint16_t(SYNTH_CLASS_PLAYER + 2), 0x0100);
  synth_exe_class(exe, SYNTH_CLASS_PLAYER, SYNTH_DESC_PLAYER, 0, 0);
  synth_class_combat(exe, SYNTH_CLASS_PLAYER, {0, {VULNERABLE, VULNERABLE, 0, 0}, 0, 1, 0, {0, 0}, {0, 0}});
  const struct {
    uint16_t cls;
    uint8_t kind, flags;
  } classes[] = {{ENEMY, 5, 0x02}, {OWN, 5, 0x00}, {ACTOR, 1, 0x06}, {GHOST, 5, 0x10}, {WINGMAN, 1, 0x04},
                 {SYNTH_CLASS_BUNKER, 5, 0x02}};
  for (const auto& c : classes) {
    synth_exe_class(exe, c.cls, TARGET, c.kind, c.flags);
    synth_class_combat(exe, c.cls, {0, {VULNERABLE, VULNERABLE, 0, 0}, 0, 40, 10, {0, 0}, {0, 0}});
  }
  synth_exe_class(exe, SYNTH_CLASS_DESTROYED, SYNTH_DESC_WRECK_SMALL, 0, 0);
  synth_exe_ds_u16(exe, SYNTH_DESC_WRECK_SMALL + EXE_DESC_HEIGHT, 2 * FT);
  synth_weapon_def(exe, SEEKER, seeker_def());
  SynthWeaponDef dumb = seeker_def();
  dumb.guided = 0, dumb.band = 1, dumb.flags = 0x81, dumb.turn_rate = 0;
  synth_weapon_def(exe, DUMB, dumb);
  SynthWeaponDef sure = seeker_def();
  sure.flags = 0x10;
  synth_weapon_def(exe, SURE, sure);
  SynthWeaponDef radar = seeker_def();
  radar.flags = 0x02, radar.lifetime = 0;
  synth_weapon_def(exe, RADAR, radar);
  SynthWeaponDef armed = seeker_def();
  armed.fuze = 60;
  synth_weapon_def(exe, ARMED, armed);
  synth_exe_ds_u16(exe, RUBBLE + EXE_DESC_HEIGHT, 1 * FT);
  synth_exe_ds_u16(exe, SYNTH_WRECK_TABLE, TARGET);
  synth_exe_ds_u16(exe, SYNTH_WRECK_TABLE + 2, RUBBLE);
  // Explosions drawn solid.
  for (uint16_t key : {3534, 3536, 3538, 3540, 3584, 3586, 3588, 3590}) synth_exe_ds_u8(exe, key, 0xFF);
  SynthWeaponDef gun = seeker_def();
  gun.guided = 0;
  synth_weapon_def(exe, WPN_DEF_GUN, gun);
  return exe;
}

// What the weapons asked of the HUD, the cockpit and the sound, in order.
inline std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}
inline int g_mark[2] = {160, 100};

__attribute__((format(printf, 1, 2))) inline std::string said(const char* format, ...) {
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

inline WpnOutputs recording_outputs() {
  return {[](const char* text, int s) { calls().push_back("message '" + std::string(text) + "' " + std::to_string(s)); },
          [](int i) { calls().push_back(said("hud colour %d", i)); },
          [](int l) { calls().push_back(said("hud damage %d", l)); },
          [] { calls().push_back("bullet hole"); },
          [](int* x, int* y) {
            *x = g_mark[0];
            *y = g_mark[1];
          },
          [](int x, int y, int l, int k) { calls().push_back(said("sight %d,%d L %d lock %d", x, y, l, k)); },
          [](WorldObject*) { calls().push_back("radar"); },
          [](int id) { calls().push_back(said("sound %d", id)); },
          [] { calls().push_back("gun"); },
          [](uint16_t code) { calls().push_back(said("launch sound %04x", unsigned(code))); },
          [](int d, bool cockpit, bool big) { calls().push_back(said("near %d %d %d", d, int(cockpit), int(big))); }};
}

inline bool called(const std::string& what) {
  for (const std::string& c : calls())
    if (c == what) return true;
  return false;
}

// A crafted mission in a World of its own: add the objects (the player
// first), then start().
class WpnWorld {
 public:
  explicit WpnWorld(SynthExe exe = weapons_image()) : image_(std::move(exe)) {
    wpn_outputs = recording_outputs();
    calls().clear();
    rng_set_picks("");
    rng_seed(1);
    roster_defaults();
    career.options.detail = 2;
    career.mission_score = 0;
    career.kills[0] = career.kills[1] = 0;
    weapon_stations = WeaponStations{};
    wpn_hooks = {};
  }
  ~WpnWorld() {
    collide_free();
    world_free(&ctx->world);
    wpn_outputs_default();
    wpn_hooks = {};
    rng_set_picks("");
  }
  WpnWorld(const WpnWorld&) = delete;
  WpnWorld& operator=(const WpnWorld&) = delete;

  // Positions in feet; the player is id 1.
  int add(uint16_t desc, uint16_t cls, int32_t x, int32_t y, int32_t z, int16_t heading = 0, uint8_t global = 0) {
    return mission.add(desc, cls, x * FT, y * FT, z * FT, heading, -1, global);
  }
  int add_player(int32_t x, int32_t y, int32_t z, int16_t heading = 0) {
    const int id = add(SYNTH_DESC_PLAYER, SYNTH_CLASS_PLAYER, x, y, z, heading, 1);
    mission.add_friend(uint16_t(id));
    return id;
  }

  // The flight's set-up: the pools first, then the objects, the links, the
  // collision world and the weapons' reset.
  void start() {
    GameContext& c = *ctx;
    world_init(&c.world, 274560, 274560);
    objects_.assign(size_t(mission_state.object_count) + 1, nullptr);
    c.objects = objects_.data();
    c.object_count = int32_t(objects_.size());
    for (int k = 0; k < prefill; k++) world_push(&c.world, 0, 0, 0, 0, 0, true);
    wpn_pools_create(&c);
    for (int id = 1; id <= mission_state.object_count; id++) {
      const MissionObject* m = mission_object(id);
      objects_[size_t(id)] = world_push(&c.world, m->desc, m->x, m->y, m->z, m->heading, m->global != 0);
    }
    world_link(&c.world);
    c.player = objects_[1];
    c.view_target = c.player;
    c.forward_view = 1;
    c.view_mode = 1;
    c.dt = 6;
    ASSERT_EQ(collide_build(), 1);
    wpn_reset(&c);
    calls().clear();
  }

  // One frame of dt ticks: the clock, the weapons and the effects.
  void frame(int dt = 6) {
    GameContext& c = *ctx;
    c.dt = int16_t(dt);
    c.ticks += uint32_t(dt);
    c.seconds = uint16_t(c.ticks >> 8);
    wpn_frame(&c);
    wpn_effects_frame(&c);
  }
  void frames(int n, int dt = 6) {
    for (int k = 0; k < n; k++) frame(dt);
  }

  WorldObject* object(int id) { return objects_[size_t(id)]; }
  // A byte of the image's data segment changed before start().
  void ds8(uint16_t at, uint8_t v) { exe_image.data[EXE_DS_BASE + at] = v; }
  int index(int id) { return wpn_world_index(ctx.get(), objects_[size_t(id)]); }
  static void at(int32_t out[3], int32_t x, int32_t y, int32_t z) {
    out[0] = x * FT;
    out[1] = y * FT;
    out[2] = z * FT;
  }

  std::unique_ptr<GameContext> ctx = std::make_unique<GameContext>();
  MissionScope mission;
  int prefill = 0;  // objects taking the World's pool before the flight's

 private:
  ImageScope image_;
  std::vector<WorldObject*> objects_;
};

}  // namespace wpn_test

// The weapons' program-wide state, shared by wpn.cpp (slots, launch, flight,
// detonation, stations), wpn_effects.cpp (explosions, smoke, craters, decoy
// flight, render hooks, cameras) and wpn_threat.cpp (warnings, lethality,
// detection, decoys, jammers, designator), and the lookups they share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "gameimage/exe.h"
#include "render/world.h"
#include "sim/wpn.h"
#include "sim/wpn_effects.h"
#include "sim/wpn_threat.h"

struct GameContext;

struct WpnState {
  GameContext* ctx = nullptr;
  WeaponSlot slots[WPN_SLOTS + 1] = {};  // 1..10
  // The pooled objects (world indices, 0 when the pool was full).
  int32_t weapon_objects[WPN_SLOTS] = {};
  int32_t explosion_objects[WPN_EXPLOSIONS] = {};
  int32_t decoy_objects[WPN_DECOYS] = {};
  int32_t smoke_objects[WPN_SMOKES] = {};
  int32_t crater_objects[WPN_CRATERS] = {};
  std::vector<uint16_t> id_map;  // mission id by world index
  std::vector<uint8_t> hp;       // hit points by mission id
  uint16_t last_second = 0;
  int32_t last_player_slot = 0;
  int16_t lock_display = -1;
  uint8_t factors_a[THREAT_BANDS] = {128, 128, 128, 128};
  uint8_t factors_b[THREAT_BANDS] = {128, 128, 128, 128};
  uint16_t decoy_a_time = 0, decoy_b_time = 0;
  bool designated_lost = false, view_target_lost = false;
  int trace = -1;  // ZR_WPN_TRACE, read on a flight's first use
};
extern WpnState g_wpn;
extern WpnEffects g_effects;

// The world object of a world index (1..used), null otherwise.
WorldObject* wpn_object(int world_index);
// A mission object's world object, null when none.
WorldObject* wpn_object_of_id(int id);
// The world index of a mission id's object, 0 none.
int wpn_index_of_id(int id);
// Collision flags with the shown bit of the world object and 0x800 for the
// player; world flags for objects without a mission id.
uint16_t wpn_object_flags(int world_index);
// flags 0x800, or the player.
bool wpn_counts(int world_index);
// The class word of a world index's mission object, 0 none.
uint16_t wpn_class_of(int world_index);
// Reads of a weapon definition or class record at a DS offset.
inline uint8_t wpn_b(uint16_t rec, uint16_t field) { return exe_ds_byte(uint32_t(rec) + field); }
inline uint16_t wpn_w(uint16_t rec, uint16_t field) { return exe_ds_word(uint32_t(rec) + field); }
int wpn_band(uint16_t def);
// The ZR_WPN_TRACE stream, or null when it is off.
FILE* wpn_trace();
// A point of a world object.
void wpn_position(const WorldObject* o, int32_t out[3]);

// Effects (wpn_effects.cpp): cleared by wpn_reset, bound by wpn_pools_bind,
// aged by wpn_frame.
void wpn_effects_clear();
void wpn_effects_age(GameContext* ctx);
// Threats (wpn_threat.cpp).
void wpn_threat_reset(GameContext* ctx);

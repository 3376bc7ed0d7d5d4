// The weapons: ten slots of weapons in flight (the player's and the AI's) on
// pooled world objects, per-object hit points, launching, guidance, the hit
// roll, detonation with damage, kills, score and wrecks, and the player's
// weapon stations.
#pragma once

#include <cstdint>

struct GameContext;
struct WorldObject;

constexpr int WPN_SLOTS = 10;

// The flight's hooks into the weapons (filled by the flight loop).
struct WpnHooks {
  void (*object_event)(int id, int event);    // an AiEvent for a mission object
  void (*kill_alert)(const int32_t position[3]);  // a scoring object was destroyed there
};
extern WpnHooks wpn_hooks;

// Flight start: the effect pools pushed into the flight's World, then the
// mission state of the weapons (slots, hit points, threats, damage).
void wpn_pools_create(GameContext* ctx);
int wpn_pools_bind(GameContext* ctx);  // the second decoy object's world index
void wpn_reset(GameContext* ctx);

int wpn_object_hp(int id);
// 1 launched, 0 no free slot. Objects by world index, or by mission id.
int wpn_launch(uint16_t def, int launcher, int32_t speed, const int32_t position[3], int heading, int pitch,
               int target);
int wpn_launch_ids(uint16_t def, int launcher_id, int32_t speed, const int32_t position[3], int heading, int pitch,
                   int target_id);

// Per frame after the present, and the empty per-tick step.
void wpn_frame(GameContext* ctx);
void wpn_tick_hook(GameContext* ctx);

void wpn_wreck(int world_index);
void wpn_wreck_id(int id);
// -1 not a weapon in flight, 1 homing on its assigned target, 0 otherwise.
int wpn_homing_state(const WorldObject* object);

// The player's keys.
void wpn_fire(GameContext* ctx);
void wpn_next_station(int step);

// The losses the weapons report to the flight loop once per frame: true once
// after the designated target, or the target of the views, was lost.
bool wpn_take_designated_lost();
bool wpn_take_view_target_lost();

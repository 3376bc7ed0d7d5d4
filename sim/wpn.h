// The weapons: ten slots of weapons in flight (the player's and the AI's) on
// pooled world objects, per-object hit points, launching, guidance, the hit
// roll, detonation with damage, kills, score and wrecks, and the player's
// weapon stations.
#pragma once

#include <cstdint>

struct GameContext;
struct WorldObject;

constexpr int WPN_SLOTS = 10;

// WeaponDef: a weapon definition in the game image's data segment, named by
// its DS offset. The fields the weapons read (offsets within the record).
constexpr int WPN_DEF_SIZE = 43;
constexpr uint16_t WPN_DEF_KIND = 0;          // u8; its low 2 bits are the launch warning's band
constexpr uint16_t WPN_DEF_BAND = 6;          // u8; low 2 bits the threat band
constexpr uint16_t WPN_DEF_POWER = 7;         // u8
constexpr uint16_t WPN_DEF_DECOY = 8;         // u8, decoy susceptibility
constexpr uint16_t WPN_DEF_RANGE = 9;         // u16, ft
constexpr uint16_t WPN_DEF_LOOK_SHIFT = 11;   // u8, 255: no altitude test
constexpr uint16_t WPN_DEF_AIM_ALT = 12;      // u16, ft, 0 none
constexpr uint16_t WPN_DEF_AIM_SWITCH = 14;   // u16, ft
constexpr uint16_t WPN_DEF_MODEL = 22;        // u16 descriptor in flight; also the launch-sound code
constexpr uint16_t WPN_DEF_TURN_RATE = 24;    // u16
constexpr uint16_t WPN_DEF_MIN_SPEED = 26;    // u16, ft/s
constexpr uint16_t WPN_DEF_MAX_SPEED = 28;    // u16, ft/s
constexpr uint16_t WPN_DEF_ACCEL = 30;        // u16, ft/s per second
constexpr uint16_t WPN_DEF_LIFETIME = 32;     // u8, s
constexpr uint16_t WPN_DEF_GUIDED = 33;       // u8, 0 unguided
constexpr uint16_t WPN_DEF_FUZE = 36;         // u16, ft; 50 or more arms after 2 s
constexpr uint16_t WPN_DEF_DAMAGE = 38;       // u8 x 4, by armour class
constexpr uint16_t WPN_DEF_FLAGS = 42;        // u8, the bits below
constexpr uint8_t WPN_BURNING = 0x01;
constexpr uint8_t WPN_SHOWN_ON_RADAR = 0x02;  // always drawn, on the cockpit radar
constexpr uint8_t WPN_SELF_TRACKING = 0x04;
constexpr uint8_t WPN_SURE_HIT = 0x10;
constexpr uint8_t WPN_FALLS = 0x80;

// ObjectClass fields the weapons read.
constexpr uint16_t WPN_CLASS_NAME = 4;        // u16 DS offset of its name
constexpr uint16_t WPN_CLASS_VULNERABILITY = 6;  // u8 by threat band byte
constexpr uint16_t WPN_CLASS_ARMOUR = 10;     // u8
constexpr uint16_t WPN_CLASS_HIT_POINTS = 11;  // u8
constexpr uint16_t WPN_CLASS_KIND = 18;       // u8
constexpr uint16_t WPN_CLASS_POINTS = 21;     // u8
constexpr uint16_t WPN_CLASS_FLAGS = 22;      // u8, the bits below
constexpr uint8_t WPN_CLASS_SCORES = 0x02;    // an enemy: scores when destroyed
constexpr uint8_t WPN_CLASS_ACTS = 0x04;      // AI-driven, told of hits
constexpr uint8_t WPN_CLASS_PASS = 0x10;      // weapons fly through
constexpr uint16_t WPN_CLASS_ONE_DAMAGE = 0x1CE2;  // 1 damage a hit, hit points kept
constexpr uint16_t WPN_CLASS_DESTROYED = 0x1D74;

// The cannon: it fires without a slot.
constexpr uint16_t WPN_DEF_GUN = 4470;

// Descriptors of the pooled objects.
constexpr uint16_t WPN_DESC_WEAPON = 43492;
constexpr uint16_t WPN_DESC_EXPLOSION = 21626;
constexpr uint16_t WPN_DESC_FLARE = 20754;
constexpr uint16_t WPN_DESC_CHAFF = 23734;
constexpr uint16_t WPN_DESC_SMOKE = 39422;
constexpr uint32_t WPN_CRATER_DESC_AT = 217638;  // image word: the crater's descriptor
constexpr uint16_t WPN_DESC_WRECK = 0x52C6;
constexpr uint16_t WPN_WRECK_TABLE = 0x1E32;  // {descriptor, wreck} pairs, descriptor 0 ends

// Roll flags of a slot.
constexpr uint8_t WPN_ROLL_MADE = 0x01;
constexpr uint8_t WPN_ROLL_HIT = 0x02;

// One weapon in flight. Objects are world indices (1-based in the World's pool).
struct WeaponSlot {
  uint16_t def;  // 0: free
  int32_t object;
  int32_t owner;  // the weapon's own object for self-tracking defs, else the launcher
  int32_t launcher;
  int32_t target;           // 0 none: the object being homed on
  int32_t assigned_target;  // the target given at launch
  int32_t speed;            // 1/256 ft/s
  int32_t fall_speed;       // 1/256 ft/s
  uint16_t arming_second;
  uint16_t end_second;
  uint16_t next_check_second;
  uint8_t roll;  // WPN_ROLL_*
};

// The flight's hooks into the weapons (filled by the flight loop).
struct WpnHooks {
  void (*object_event)(int id, int event);    // an AiEvent for a mission object
  void (*kill_alert)(const int32_t position[3]);  // a scoring object was destroyed there
};
extern WpnHooks wpn_hooks;

// What the weapons, effects, threats and damage call in the HUD, the cockpit
// and the sound; the real functions by default, recorders in tests.
struct WpnOutputs {
  void (*hud_message)(const char* text, int seconds);
  void (*hud_colour_set)(int index);
  void (*hud_set_damage)(int level);
  void (*hud_bullet_hole_add)();
  void (*hud_marker_pos)(int* x, int* y);
  void (*hud_sight_draw)(int x, int y, int lethality, int lock);
  void (*cockpit_radar_add)(WorldObject* object);
  void (*sound_effect)(int id);
  void (*sound_gun_effect)();
  void (*sound_weapon_launch)(uint16_t code);
  void (*sound_explosion_near)(int distance, bool cockpit_view, bool big);
};
extern WpnOutputs wpn_outputs;
void wpn_outputs_default();

// Flight start: the effect pools pushed into the flight's World, then the
// mission state of the weapons (slots, hit points, threats, damage).
void wpn_pools_create(GameContext* ctx);
int wpn_pools_bind(GameContext* ctx);  // the second decoy object's world index
void wpn_reset(GameContext* ctx);

int wpn_object_hp(int id);
// An object made whole again as its mission object's class (an aircraft the
// air defence sends up): that class's hit points and collision entry.
void wpn_object_renew(int id);
// 1 launched, 0 no free slot. Objects by world index, or by mission id.
int wpn_launch(uint16_t def, int launcher, int32_t speed, const int32_t position[3], int heading, int pitch,
               int target);
int wpn_launch_ids(uint16_t def, int launcher_id, int32_t speed, const int32_t position[3], int heading, int pitch,
                   int target_id);
// How far (whole feet) a weapon of def flies at the least before its
// lifetime ends, whatever the frames: launched at its minimum speed in the
// last moment of a game second, it gathers speed up to its top speed.
int32_t wpn_flight_reach(uint16_t def);
// One guidance step of def at position toward target: heading and pitch turned.
void wpn_guide(int dt, uint16_t def, const int32_t position[3], int32_t* heading, int32_t* pitch,
               const int32_t target[3]);

// Per frame after the present (with the ageing of explosions and smoke), and
// the empty per-tick step.
void wpn_frame(GameContext* ctx);
void wpn_tick_hook(GameContext* ctx);

// The hit roll of slot (1..10) against target (a world index).
void wpn_proximity(int target, int slot);
// A detonation at position on object (a world index, -1 the terrain, 0 none)
// by slot (1..10, 0 none: 5000 damage, always damaging when direct).
void wpn_detonate(bool direct, const int32_t position[3], int object, int slot);
void wpn_release(int slot);
void wpn_wreck(int world_index);
void wpn_wreck_id(int id);
bool wpn_in_target_area(int world_index);
// -1 not a weapon in flight, 1 homing on its assigned target, 0 otherwise.
int wpn_homing_state(const WorldObject* object);

// The player's keys.
void wpn_fire(GameContext* ctx);
void wpn_next_station(int step);

// The losses the weapons report to the flight loop once per frame: true once
// after the designated target, or the target of the views, was lost.
bool wpn_take_designated_lost();
bool wpn_take_view_target_lost();

// Lookups: a slot (1..10, null otherwise), the slot number of the player's
// last launched weapon (0 none), the world index of an object (0 none) and
// the mission id of a world index (0 none).
const WeaponSlot* wpn_slot(int slot);
int wpn_last_player_slot();
int wpn_world_index(const GameContext* ctx, const WorldObject* object);
int wpn_id_of(int world_index);

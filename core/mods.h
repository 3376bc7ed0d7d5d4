// The mods: every change to the 1990 game, each switched on or off on its own
// from the command line, settings.ini and its default. The registry resolves
// their states, registers their in-flight actions and dispatches their hooks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/bind.h"
#include "core/bytes.h"
#include "core/keycode.h"

struct GameContext;
struct MissionChoice;
struct MissionLogicOps;

constexpr int MODS_COUNT = 9;

enum ModCategory { MOD_VIEW = 0, MOD_INTERFACE = 1, MOD_GAMEPLAY = 2 };

// The ten hook slots in their fixed order; an empty slot means the mod does
// not take part.
struct ModHooks {
  void (*on_start)();
  bool (*on_key)(GameContext* ctx, KeyCode key);  // true: consumed
  void (*camera_enter)(GameContext* ctx);
  // Fills the camera (position x, y, z); true when it cut to a new place.
  bool (*camera_frame)(GameContext* ctx, int32_t* position, int32_t* heading, int32_t* pitch, int32_t* roll,
                       int32_t* zoom_offset);
  const char* (*menu_title)();  // a page title, or null
  int (*menu_page)(MissionChoice* choice);
  bool (*mission_stream)(const char* name, Bytes* out);  // true: *out is the stream
  const MissionLogicOps* (*mission_hooks)(const char* name);
  void (*frame_overlay)(GameContext* ctx);
  bool (*hold_fire)(int object_id);  // true: no launch
};

struct ModRecord {
  const char* name;
  const char* title;
  const char* description;
  int32_t category;  // ModCategory
  uint8_t default_on;
  const InputAction* actions;
  int64_t action_count;
  const char* old_section;  // a setting of the time before mods that switches it on
  const char* old_key;
  ModHooks hooks;
};

int mods_count();
const ModRecord* mods_get(int n);  // null outside 0..8
int mods_find(const char* name);  // case-insensitive; -1 when unknown

// --original, --mod NAME, --no-mod NAME at argv[*index]; true when taken
// (the index then stands past a value it consumed).
bool mods_option(int argc, char** argv, int* index);
// An implied value from another option (--roster, --custom-mission...);
// the mod's index, or -1 for an unknown name.
int mods_imply(const char* name, bool on);

// The state of mod n from the options and the settings; *migrated (may be
// null) tells that an old setting switched it on.
bool mods_resolve(int n, bool* migrated);
bool mods_state(int n);
bool mods_locked(int n);  // the command line fixes it
// Resolves every mod, reports old and unknown settings, registers the actions
// of the mods that are on and runs their start hooks. Once per run.
void mods_init();
bool mods_is_on(const ModRecord* record);

void mods_list(FILE* out);  // the --list-mods text
void mods_write_settings(FILE* file);  // [mods] of a new settings file

// --- dispatch, in table order, over the mods that are on ----------------------

bool mods_key(GameContext* ctx, KeyCode key);
int mods_menu_entries(const char** titles, const ModRecord** records, int max);
int mods_menu_page(const ModRecord* record, MissionChoice* choice);
void mods_frame_overlay(GameContext* ctx);
bool mods_hold_fire(int object_id);
// The mission loader's providers (custom missions).
bool mods_mission_stream(const char* name, Bytes* out);
const MissionLogicOps* mods_mission_hooks(const char* name);

// --- tests ----------------------------------------------------------------------

// Forgets the command line's values and the resolved states.
void mods_reset();
// Puts other hooks into mod n's record and returns the ones it had.
ModHooks mods_swap_hooks(int n, const ModHooks& hooks);

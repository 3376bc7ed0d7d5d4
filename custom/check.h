// The checks of a parsed custom mission against the 1990 game's own data: the
// object type names mission files use (from the game image's command table),
// helicopters for pickups, and the places and air bases of the year's world,
// with "did you mean" suggestions. The type table and the three worlds are
// built on first use and kept for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "custom/mission_file.h"
#include "gameimage/summary.h"

constexpr int CUSTOM_TYPE_NAME_MAX = 39;
constexpr size_t CUSTOM_NAME_LIST_SIZE = 200;

// --- the type table -----------------------------------------------------------

void custom_types_build();  // once; empty for the run without a game image
int custom_types_count();   // builds first
// The entry's name, or null outside 0..count-1; each out pointer may be null.
// kind: "aircraft", "helicopter", "vehicle", "building" or "scenery"; enemy:
// the class's side, which scoring keeps (destroying an enemy scores);
// attacks: an object of the type fights the player's side unless the
// mission makes it a friend (the AI's own rule).
const char* custom_type_get(int index, int* number, const char** kind, bool* enemy, bool* attacks = nullptr);
// The first entry of this name, any letter case: its index, or -1.
int custom_type_find(const char* name);
// Whether the type of this command byte stands on the ground (anything but
// an aircraft or a helicopter); false for a number no entry has.
bool custom_type_stands(int number);

// The name a descriptor-like record's far pointer (+0x1E offset, +0x22
// paragraph) points at, at most capacity - 1 characters, in capitals.
void custom_game_name(uint16_t record, char* out, size_t capacity);

// --- the worlds -------------------------------------------------------------------

struct CustomPlace {
  uint8_t type;  // the world file's location type; 1..7 named places, 6 air bases
  uint8_t name;  // place-name index, 255 none
  int32_t x, z;  // feet
};

struct CustomWorld {
  MissionSummary summary;  // of 199N.w (empty for the compiler's copy of a loaded world)
  std::vector<CustomPlace> places;
  std::vector<const char*> names;  // the place-name table
  // The place name of an index; "" for none or one past the table.
  const char* name(int index) const;
};

// The world of year index 0..2, read on first use; null when the index is
// above 2 or the file cannot be read (tried again next time).
const CustomWorld* custom_world_places(int year_index);

// The location of the name: in air base mode the first air base called name
// or name + " Air Base", else the first named place (types 1..7); any letter
// case. Its index, or -1.
int custom_find_base(const CustomWorld* world, const char* name, bool airbase);
// The towns (or air bases) of the world as the messages list them.
void custom_list_names(const CustomWorld* world, bool airbases, char out[CUSTOM_NAME_LIST_SIZE]);
// A named place or air base must exist; other kinds pass.
bool custom_place_check(CustomErrorState* error, const CustomWorld* world, const CustomLocation* location,
                        const char* path, int year_index);

// --- the mission ------------------------------------------------------------------

// Every check in order, stopping at the first error (the first-error rule of
// the file format); fills each object's type number.
bool custom_mission_check(CustomMission* mission, char* error, size_t capacity);

// Forgets the type table and the worlds (a new image or archives follow; tests).
void custom_checks_reset();
// Changes whenever a check could give another verdict for the same text: a
// reset, or a world that could not be read (it is tried again next time).
// Verdicts kept from an older generation are stale.
uint64_t custom_checks_generation();

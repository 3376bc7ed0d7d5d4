// Read-only views of the 1990 game's missions for the viewer, the world
// export and the custom-mission checks: a stream's elements as they are
// written (nothing created, nothing drawn), and a loaded mission's objects.
#pragma once

#include <cstdint>
#include <vector>

#include "core/bytes.h"

struct MissionSummaryLocation {
  uint8_t type;
  uint8_t name;  // place-name index, 255 none
  int32_t x, z;  // feet
};

// One element (command bytes 0..127) as written.
struct MissionSummaryItem {
  uint8_t command;
  uint8_t mode;    // position mode
  int32_t x, y, z;  // feet; offsets for modes 4..6; 0 for modes 2 and 3
  uint8_t location_type;  // mode 2
  uint8_t mode_slot;      // mode 6
  uint16_t heading;
  int16_t variant;  // -1 none
  int16_t slot;     // -1 none
  int16_t place;    // place-name index, -1 none
  uint8_t tier_bits;  // bit 0 attribute 130, bit 1 attribute 131
  uint8_t objective;
  const char* name;  // a marker's or waypoint's name, else null
};

struct MissionSummary {
  char name[16];
  Bytes data;  // the stream and one NUL after it; the strings below point into it
  std::vector<MissionSummaryLocation> locations;
  std::vector<MissionSummaryItem> items;
  std::vector<const char*> place_names;
  const char* title;  // null without command 135
  int32_t variant_count;
  uint8_t scatter;  // 1: the stream has command 133
  const uint8_t* blob;  // the stream's first code blob, or null
  uint32_t blob_size;
};

// From the archives only (no provider): 0, or -1 with the summary zeroed
// (silently for a missing stream, else after "%s: parse error at %#zx").
int mission_summary_load(const char* name, MissionSummary* summary);
void mission_summary_free(MissionSummary* summary);

struct MissionObjectInfo {
  uint8_t type;
  int32_t x;
  int32_t y;  // above the ground
  int32_t z;  // feet, all three
  int16_t heading;
  uint16_t desc;
  uint8_t objective;
  uint8_t global;
};

struct MissionObjectList {
  std::vector<MissionObjectInfo> objects;
  uint8_t points;  // 1: the start and landing points below are set
  int32_t start_x, start_y, start_z;  // feet
  int16_t start_heading;
  int32_t landing_x, landing_y, landing_z;
};

// The objects (from id 3 on, those with a descriptor) of the mission loaded
// with the variant forced, after seeding the generator; 0 or -1.
int mission_list_objects(MissionObjectList* list, const char* name, int variant, int tier, int year, uint32_t seed);
void mission_list_free(MissionObjectList* list);

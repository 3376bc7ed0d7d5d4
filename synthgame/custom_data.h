// What the synthetic game holds for custom missions and the world export: the
// names of the object classes, the rows that give the mission files their
// type names (a helicopter, a building with brains, two classes of one name,
// one without a name, rows the type list skips), the map features whose
// outlines the editor draws, and a mission file that uses every feature.
#pragma once

#include <string>
#include <vector>

#include "synthgame/exe_builder.h"
#include "synthgame/model_builder.h"
#include "synthgame/stream_builder.h"

// Command bytes of the rows added here.
constexpr uint8_t SYNTH_CMD_HELICOPTER = 25;
constexpr uint8_t SYNTH_CMD_RADAR = 26;
constexpr uint8_t SYNTH_CMD_CONVOY_TRUCK = 27;     // shares its name with the next
constexpr uint8_t SYNTH_CMD_CONVOY_TRANSPORT = 28;
constexpr uint8_t SYNTH_CMD_UNNAMED = 29;
constexpr uint8_t SYNTH_CMD_ROAD = 30;  // ROAD, RIVER, POOL, FOREST, TOWN, HILL1 follow
constexpr uint8_t SYNTH_CMD_FEATURE_COUNT = 6;

// DS offsets (exe_builder.cpp's map): names D000-D1FF, classes D200-D2DF,
// the models' descriptors D400-D77F.
constexpr uint16_t SYNTH_CUSTOM_NAMES = 0xD000;
constexpr uint16_t SYNTH_CLASS_HELICOPTER = 0xD200;
constexpr uint16_t SYNTH_CLASS_RADAR = 0xD220;
constexpr uint16_t SYNTH_CLASS_CONVOY_TRUCK = 0xD240;
constexpr uint16_t SYNTH_CLASS_CONVOY_TRANSPORT = 0xD260;
constexpr uint16_t SYNTH_CLASS_UNNAMED = 0xD280;
constexpr uint16_t SYNTH_CLASS_SKIPPED = 0xD2A0;  // in the rows the type list leaves out
constexpr uint16_t SYNTH_DESC_HELICOPTER = 0xD400;
constexpr uint16_t SYNTH_DESC_ROAD = 0xD480;  // then 0x80 apart: RIVER .. HILL1
constexpr int SYNTH_CUSTOM_TYPE_INDEX = 90;   // type list entries 90..96

// The class names, the new classes and their command rows.
void synth_custom_tables_place(SynthExe& exe);
// The helicopter and the six feature models (placed with the other models).
std::vector<SynthModel> synth_custom_models();
// The features of the 1993 world, in the open country between Halvreth
// Field and Morlund Air Base (x 92000 ft and more), and one past 300000 ft,
// beyond the map, that the export leaves out.
void synth_custom_world_features(SynthBytes& world);
// A world of many towns with long names (for the checks' name lists).
SynthBytes synth_custom_long_town_world();

// The mission file zr44-synth writes to custom/convoy.json of a game folder.
std::string synth_custom_convoy_json();
// A mission of 1991 whose destroy of two of its sixteen tanks (on lines 3
// to 18, the objectives on line 20) meets fifteen protects, one of each
// other tank: a refusal that names more objectives than its message holds.
std::string synth_custom_sixteen_tanks_json();
// A mission of 1991 whose refusal of a reach is at its longest: its
// sixteenth objective, a million lines down, photographs the last of 256
// objects, of the game's longest type name, at the file's far corner.
std::string synth_custom_longest_reach_json();

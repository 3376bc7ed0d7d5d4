// The hardpoints of the synthetic game image: their count and, per
// hardpoint, a table of {WeaponDef, rounds, rounds per shot} by weapon kind,
// as the career turns a loadout into weapon stations.
#pragma once

#include <cstdint>

#include "synthgame/exe_builder.h"

constexpr uint16_t SYNTH_HARDPOINT_COUNT = 0x30D3;   // u8
constexpr uint16_t SYNTH_HARDPOINT_TABLES = 0x3138;  // u16 per hardpoint
constexpr int SYNTH_HARDPOINTS = 11;
constexpr int SYNTH_WEAPON_KINDS = 13;
// Hardpoint 0 (the cannon station) has a table of its own; hardpoints 1 .. 10
// share the pylon table.
constexpr uint16_t SYNTH_CANNON_TABLE = 0x3150;
constexpr uint16_t SYNTH_PYLON_TABLE = 0x3160;
// The WeaponDef records the tables name: the cannon (the 1990 game's gun, which
// fires without a weapon slot), then one per weapon kind 1 .. 12 (kind 0 on a
// pylon is an empty station, def 0); weapon_tables.cpp writes them.
constexpr uint16_t SYNTH_DEF_CANNON = 4470;
constexpr uint16_t SYNTH_DEF_FIRST = 0x3540;  // kind k at SYNTH_DEF_FIRST + 0x40 (k - 1)
constexpr uint16_t SYNTH_DEF_STEP = 0x40;

struct SynthStation {
  uint16_t def, rounds;
  uint8_t rounds_per_shot;
};
// The station a kind makes on a pylon, and on the cannon station.
SynthStation synth_pylon_station(int kind);
constexpr SynthStation SYNTH_CANNON_STATION = {SYNTH_DEF_CANNON, 500, 5};

void synth_hardpoint_tables_place(SynthExe& exe);

// The loadout screen ("load"): a weapon kind on each of hardpoints 1 .. 10
// within the stock the pilot's rank allows; leaving it arms the weapon
// stations, works out the external tanks' extra fuel and saves the roster.
#pragma once

#include <cstdint>

constexpr int WEAPON_KINDS = 13;
constexpr int PILOT_RANKS = 7;  // the ranks the allowance is kept for

bool frontend_weapons();  // true on Enter, false on Esc
void frontend_weapons_draw_hardpoint(bool selected, int hardpoint);
// 500 per external tank (kind 12) of the last loadout screen, 0 before one ran.
int32_t frontend_extra_fuel();
// How many of a kind a rank may mount.
int frontend_weapons_allowance(int kind, int rank);
// Whether a pilot of the rank may mount the kind on hardpoint 1 .. 10.
bool frontend_weapons_mountable(int hardpoint, int kind, int rank);

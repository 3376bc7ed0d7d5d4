// What happens to the career after a flight: where the aircraft came to rest
// (home base, another airfield or elsewhere), and the pilot's hardpoint
// loadout turned into the weapon stations that the weapons, HUD and cockpit use.
#pragma once

#include <cstdint>

#include "frontend/roster.h"

// How the flight ended, built by the flight loop after its last frame (and by
// the debrief test screen).
struct FlightEndRecord {
  int32_t end_x, end_z;   // the flight model's position, 1/256 ft
  int32_t status;         // FlightStatus
  uint8_t in_battle_box;  // the air defence's player-in-box flag at the end
  uint8_t zero;
  uint16_t distance_limit;  // 0x7FFF from the flight loop
  uint32_t airfield_cap;    // 0x7FFF from the flight loop
};

// The player's weapon stations.
struct WeaponStations {
  int32_t count;  // at most HARDPOINTS
  uint16_t def[HARDPOINTS];  // WeaponDef DS offset of each station's weapon
  uint16_t rounds[HARDPOINTS];
  uint16_t rounds_per_shot[HARDPOINTS];
  int32_t selected;      // station index
  uint16_t selected_def;
  uint8_t decoys_a, decoys_b;
};
extern WeaponStations weapon_stations;

// Game-image tables (DS offsets).
constexpr uint16_t CAREER_HOME_ZONE = 0x9425;         // 24-bit radius, 1/256 ft x 256
constexpr uint16_t CAREER_RUNWAY_X_LOW = 0x9448;      // i32, relative to an airfield point
constexpr uint16_t CAREER_RUNWAY_X_HIGH = 0x944C;
constexpr uint16_t CAREER_RUNWAY_Z_LOW = 0x9458;
constexpr uint16_t CAREER_RUNWAY_Z_HIGH = 0x945C;
constexpr uint16_t CAREER_HARDPOINT_COUNT = 0x30D3;   // u8; above 10 counts as 11
constexpr uint16_t CAREER_HARDPOINT_TABLES = 0x3138;  // u16 per hardpoint: its table of 5-byte entries
constexpr int CAREER_HARDPOINT_ENTRY = 5;             // def u16, rounds u16, rounds per shot u8

// Landing qualities.
constexpr uint8_t LANDING_ELSEWHERE = 0;
constexpr uint8_t LANDING_AIRFIELD = 2;
constexpr uint8_t LANDING_HOME = 3;

// Sets the career's landing quality from the end record; a no-score mission
// scores nothing, and a pilot who did not come back is cleared.
void career_landing_evaluate(const FlightEndRecord* record);
// The smallest distance, in units of 256 ft, from (x, z) to the runway box of
// any of the mission's airfield points; 0x7FFF when there is none.
int16_t career_airfield_distance(int32_t x, int32_t z);
// The home-zone test alone: (x, z) within the home radius of the landing point.
bool career_in_landing_zone(int32_t x, int32_t z);
// The weapon stations of an 11-byte loadout (a weapon kind per hardpoint);
// reset selects station 0 and fills both decoy dispensers.
void career_loadout_to_stations(const uint8_t* loadout, bool reset);
// How many stations the aircraft has, and the weapon (WeaponDef, 0 none) a
// station holds with a weapon kind on it.
int career_station_count();
uint16_t career_station_def(int station, int kind);

// The debrief's verdict: the picture shown before the debrief page (none =
// null), whether the page is shown, and the outcome.
struct DebriefVerdict {
  const char* picture;
  uint8_t show_page;
  uint8_t success;
  uint8_t dead;
};
// Fills the 1400-byte debrief text and the verdict, and scores the mission.
// A dead pilot's verdict never carries a promotion offer.
void career_debrief_evaluate(DebriefVerdict* verdict, char* text);
// The debrief entry alone: the text cleared, the score 0, then the mission
// logic's debrief (native or the mission code's). False when it failed or
// the mission has no logic.
bool career_debrief_text(char* text, int16_t* score);
// Scores a mission from the debrief's raw score: win streak, campaign bits,
// the mission score with its factors, promotion points and offer, medals.
// True when the mission succeeded (raw 1000 or more).
bool career_score_mission(int32_t raw);
// The debrief test screen's override of the debrief's raw score; -1 none.
void career_set_raw_score(int32_t raw);

// Scoring tables.
constexpr int CAREER_SUCCESS_RAW = 1000;
constexpr int CAREER_YEAR_FACTOR[3] = {80, 100, 130};  // percent, by campaign year
constexpr int CAREER_PROMOTION_THRESHOLD[7] = {1000, 2000, 2000, 2000, 2000, 2000, 1};
constexpr int CAREER_DEAD_EVENT = 70;  // sent before the debrief of a mission that debriefs the dead

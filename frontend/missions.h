// The mission list: the scenario.bin missions of the pilot's campaign year,
// then the extra pages the mods offer (custom missions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One 60-byte record of scenario.bin.
struct ScenarioEntry {
  char title[45];  // not terminated when all 45 are used
  char file[13];   // the mission's stream, 8.3 with its NUL (unless all 13 are used)
  uint8_t unused;
  uint8_t year_mask;  // bit y: offered in campaign year y
};
static_assert(sizeof(ScenarioEntry) == 60);

// scenario.bin's records (file size / 60 of them); false when it is missing.
bool frontend_scenarios_load(std::vector<ScenarioEntry>* out);
// The fields copied out and terminated: at most 12 .. 13 and 45 characters.
void frontend_scenario_file(const ScenarioEntry& e, char* out, size_t size);
void frontend_scenario_title(const ScenarioEntry& e, char* out, size_t size);

bool frontend_missions();  // true when a mission was chosen
void frontend_missions_move(int row);
int frontend_missions_draw();  // the total row count

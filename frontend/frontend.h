// The front end: normal play from the title through the roster, newspaper,
// mission list, briefing, map and loadout to the flight and the debrief, and
// a mission chosen outside the career flown on a copy of it. The screens run
// on their own with --screen too.
#pragma once

#include <cstdint>

#include "core/screen.h"
#include "frontend/enroll.h"
#include "frontend/map.h"
#include "frontend/missions.h"
#include "frontend/pages.h"
#include "frontend/pravda.h"
#include "frontend/weapons.h"
#include "frontend/widgets.h"

// A mission that is not a scenario.bin entry (a mod's page, the command line).
struct MissionChoice {
  char name[16];   // for the mission loader's providers
  char title[48];
  int32_t year;    // 0..2; other values keep the pilot's year
  uint8_t keep_pilot;   // 1: fly with the current pilot, for the career
  uint8_t flying_only;  // 1: no briefing, map, loadout or debrief
};

int frontend_run();  // the process exit status

// Set by the start-up code and the mods.
void frontend_set_show_intro(bool on);
void frontend_set_roster_first(bool on);
void frontend_set_start_mission(int index, int variant);  // --mission, --variant
void frontend_set_place_name(const char* text);            // --place; null = none

// A choice from the command line: the flow then flies only it.
void frontend_choose_custom_mission(const MissionChoice* choice);

// Loads the chosen mission (the --mission record of scenario.bin when none was
// chosen) with its briefing; true when it is ready. It stays prepared until
// another mission must be loaded.
bool frontend_mission_prepare();
bool frontend_mission_load();  // the same, for the debrief test screen
const char* frontend_mission_file();
const char* frontend_mission_title();
// The career as it was before a mission flown outside it.
void frontend_restore_career();
// The place name of slot n for the mission texts.
const char* frontend_slot_name(int n);

// The mission list's side of the chosen mission: the choice a mod's page
// fills, taking it, taking a scenario record, and the index chosen last.
MissionChoice* frontend_choice();
void frontend_choose_listed_choice();
void frontend_choose_scenario(const ScenarioEntry& entry, int index);
int frontend_chosen_scenario_index();

// The steps of frontend_run, so that tests can run the flow over scripted
// results; frontend_swap_steps puts others in and returns the ones it had.
struct FrontendSteps {
  bool (*title)(Screen* screen);
  bool (*roster)();
  bool (*pravda)();
  bool (*missions)();
  bool (*text_page)(char* page, int briefing, int x, int y, int w, int h);
  bool (*map)(int in_front_end);
  bool (*weapons)();
  int (*fly)(Screen* screen);
  bool (*fly_failed)();
  bool (*debrief)();
};
FrontendSteps frontend_swap_steps(const FrontendSteps& steps);
// Forgets the chosen mission, the choice and the flags (tests).
void frontend_reset();

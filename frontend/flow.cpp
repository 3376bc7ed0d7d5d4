/*
 * Drives normal play as a state machine over the title, roster, newspaper, mission list and a
 * mission (briefing, map, loadout, flight, debrief). Each screen is reached through a table of
 * step functions that frontend_swap_steps can replace. The shared Flow record holds the chosen
 * mission (a scenario.bin entry or a MissionChoice), whether it has been prepared, and whether the
 * career was snapshotted for a mission flown outside it. frontend_mission_prepare must succeed
 * before the briefing, map and flight. Its result is cached until the prepared flag is cleared,
 * which the flow does before each new mission and after each debrief.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/keys.h"
#include "core/text.h"
#include "core/verdict.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "frontend/title.h"
#include "frontend/widgets.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/stream.h"

namespace {

constexpr FrontendSteps REAL_STEPS = {title_run,  frontend_roster, frontend_pravda, frontend_missions,
                                      frontend_text_page, frontend_map, frontend_weapons, game_fly,
                                      verdict_failed, frontend_debrief};

// scenario_index is -1 for a MissionChoice or while nothing is chosen; start_index and variant are
// -1 when none was given.
struct Flow {
  bool title_enabled = false;
  bool roster_first = false;
  bool prepared = false;
  char file[16] = "";
  char title[48] = "";
  int scenario_index = -1;
  int start_index = -1;
  int variant = -1;
  bool chosen_is_choice = false;
  bool custom_mode = false;
  MissionChoice choice = {};
  bool snapshot_taken = false;
  bool place_override = false;
  std::string place;
};

Flow g;
FrontendSteps g_steps = REAL_STEPS;
char g_page[MISSION_TEXT_SIZE];

void copy_text(char* out, size_t size, const char* text) {
  TextArg arg = text_string(text);
  text_format(out, size, "%s", &arg, 1);
}

void after_2d() { frontend_reset_drawing(); }

enum class Step { TITLE, ROSTER, NEWSPAPER, LIST, MISSION, LEAVE };

}  // namespace

FrontendSteps frontend_swap_steps(const FrontendSteps& steps) {
  // The old table is handed back so the caller can put it back later.
  FrontendSteps old = g_steps;
  g_steps = steps;
  return old;
}

void frontend_reset() {
  // A new flow record keeps only the two display options set from the command line, and any forced
  // variant is cleared.
  bool title = g.title_enabled, roster_first = g.roster_first;
  g = Flow{};
  g.title_enabled = title;
  g.roster_first = roster_first;
  mission_set_forced_variant(-1);
}

void frontend_set_show_intro(bool on) { g.title_enabled = on; }

void frontend_set_roster_first(bool on) { g.roster_first = on; }

void frontend_set_start_mission(int index, int variant) {
  g.start_index = index;
  g.variant = variant;
}

void frontend_set_place_name(const char* text) {
  // A non-null name replaces the name of every slot 0..4 in the mission texts; null goes back to
  // the mission's own names.
  g.place_override = text != nullptr;
  g.place = text ? text : "";
}

void frontend_choose_custom_mission(const MissionChoice* choice) {
  g.choice = *choice;
  g.custom_mode = true;
  g.chosen_is_choice = true;
  copy_text(g.file, sizeof g.file, choice->name);
  copy_text(g.title, sizeof g.title, choice->title);
  g.scenario_index = -1;
}

MissionChoice* frontend_choice() { return &g.choice; }

void frontend_choose_listed_choice() {
  g.chosen_is_choice = true;
  copy_text(g.file, sizeof g.file, g.choice.name);
  copy_text(g.title, sizeof g.title, g.choice.title);
  g.scenario_index = -1;
}

void frontend_choose_scenario(const ScenarioEntry& entry, int index) {
  g.chosen_is_choice = false;
  frontend_scenario_file(entry, g.file, sizeof g.file);
  frontend_scenario_title(entry, g.title, sizeof g.title);
  g.scenario_index = index;
}

int frontend_chosen_scenario_index() { return g.scenario_index; }

const char* frontend_mission_file() { return g.file; }

const char* frontend_mission_title() { return g.title; }

const char* frontend_slot_name(int n) {
  if (g.place_override) return n >= 0 && n <= 4 ? g.place.c_str() : "";
  // Without an override, only slots below MISSION_SLOTS have names; any other n gives an empty
  // string.
  if (n < 0 || n >= MISSION_SLOTS) return "";
  return mission_place_name(mission_state.slot_names[n]);
}

void frontend_restore_career() {
  // The restore happens when this flow took the snapshot or when the roster still holds one. The
  // flag is cleared either way.
  if (g.snapshot_taken || roster_snapshot_held()) roster_restore();
  g.snapshot_taken = false;
}

bool frontend_mission_prepare() {
  if (g.prepared) return true;
  CareerPilot& p = career.pilot;
  if (g.chosen_is_choice) {
    // A choice flown outside the career snapshots the roster once per flow. An empty slot is then
    // filled with an active pilot named Test Pilot whose newspaper flag is set.
    if (!g.choice.keep_pilot && !g.snapshot_taken) {
      roster_snapshot();
      g.snapshot_taken = true;
      if (!p.active) {
        roster_pilot_clear();
        p.active = 1;
        std::strcpy(p.name, "Test Pilot");
        p.pravda_ok = 1;
      }
    }
    // A year outside 0..2 keeps the pilot's own year.
    if (g.choice.year >= 0 && g.choice.year <= 2) p.year = uint8_t(g.choice.year);
  }
  if (!g.file[0] && !g.chosen_is_choice) {
    std::vector<ScenarioEntry> records;
    if (!frontend_scenarios_load(&records)) return false;
    if (records.empty()) {
      std::fprintf(stderr, "frontend: scenario.bin holds no mission\n");
      return false;
    }
    // With nothing chosen, scenario.bin's entry at the start index is used, or entry 0 when that
    // index is out of range; a start of 7 with 5 entries flies entry 0.
    int index = g.start_index >= 0 && g.start_index < int(records.size()) ? g.start_index : 0;
    g.scenario_index = index;
    frontend_scenario_file(records[size_t(index)], g.file, sizeof g.file);
    frontend_scenario_title(records[size_t(index)], g.title, sizeof g.title);
  }
  // Without the game image every object type reads as none: nothing to fly.
  if (!exe_image.data) {
    std::fprintf(stderr, "frontend: mission '%s' (%s): no game image, missions do not load\n",
                 console_printable(g.title).c_str(), console_printable(g.file).c_str());
    return false;
  }
  text_set_place_callback(frontend_slot_name);
  // The tier passed to mission_init comes from the current rank, and the forced variant (-1 for
  // none) is set just before the init.
  career.tier = uint8_t(roster_tier(p.rank));
  mission_set_forced_variant(g.variant);
  if (!mission_init(g.file, p.year, career.tier, 0)) return false;
  // The flag is set only after a successful init, so a failed load is tried again on the next
  // call.
  g.prepared = true;
  mission_briefing_text();
  return true;
}

bool frontend_mission_load() { return frontend_mission_prepare(); }

namespace {

int run_flow() {
  Screen* screen = frontend_screen();
  // A flying-only choice skips every screen. It always prepares afresh, gives the pilot the
  // default loadout with full decoys and flies, and the status is 1 only when the flight failed.
  if (g.custom_mode && g.choice.flying_only) {
    g.prepared = false;
    if (!frontend_mission_prepare()) {
      verdict_note_failed();  // the mission it was started for could not start
      return 1;
    }
    roster_default_loadout();
    career_loadout_to_stations(career.pilot.loadout, true);
    std::fprintf(stderr, "frontend: mission '%s' (%s): flying only\n", console_printable(g.title).c_str(),
                 console_printable(g.file).c_str());
    g_steps.fly(screen);
    frontend_restore_career();
    return g_steps.fly_failed() ? 1 : 0;
  }
  // roster_wanted shows the roster even for an active pilot. It becomes true once the newspaper is
  // shown or the pilot is lost, so going back from later screens reaches the roster.
  bool roster_wanted = g.roster_first;
  // list_visited makes a return from the list show the newspaper again, even for a pilot who has
  // read it.
  bool list_visited = false;
  Step step = Step::ROSTER;
  if (g.custom_mode) {
    g.prepared = false;
    step = Step::MISSION;
  } else if (g.title_enabled) {
    step = Step::TITLE;
  }
  for (;;) {
    switch (step) {
      case Step::TITLE:
        if (!g_steps.title(screen)) return 1;
        after_2d();
        step = Step::ROSTER;
        break;
      case Step::ROSTER:
        if (!career.pilot.active || roster_wanted) {
          // Esc on the roster goes back to the title when there is one; otherwise the roster is
          // saved and the flow ends with status 1.
          if (!g_steps.roster()) {
            if (g.title_enabled) {
              step = Step::TITLE;
              break;
            }
            // Without the title its exit prompt cannot save: leaving here does.
            frontend_save_roster();
            return 1;
          }
        }
        step = Step::NEWSPAPER;
        break;
      case Step::NEWSPAPER:
        if (!career.pilot.pravda_ok || list_visited) {
          roster_wanted = true;
          if (!g_steps.pravda()) {
            step = Step::ROSTER;
            break;
          }
        }
        step = Step::LIST;
        break;
      case Step::LIST:
        list_visited = true;
        if (!g_steps.missions()) {
          step = Step::NEWSPAPER;
          break;
        }
        // A new choice from the list forgets any start variant and forces a fresh preparation.
        g.prepared = false;
        g.variant = -1;
        step = Step::MISSION;
        break;
      case Step::MISSION: {
        if (!frontend_mission_prepare()) {
          // The game goes back to the list; a key script meant for the
          // mission cannot be carried out, and the run fails, as does a run
          // started for the one mission that could not start.
          if (!keys_interactive() || g.custom_mode) verdict_note_failed();
          step = Step::LEAVE;
          break;
        }
        std::memset(g_page, 0, sizeof g_page);
        // The briefing page is a zeroed copy of the mission's briefing, so the page screen never
        // writes into mission_state. A false result from the briefing, map or loadout leaves the
        // mission.
        std::memcpy(g_page, mission_state.briefing, MISSION_TEXT_SIZE);
        if (!g_steps.text_page(g_page, 1, 40, 35, 176, 148) || !g_steps.map(1) || !g_steps.weapons()) {
          step = Step::LEAVE;
          break;
        }
        std::fprintf(stderr, "frontend: mission '%s' (%s, variant %d): flying\n", console_printable(g.title).c_str(),
                     console_printable(g.file).c_str(),
                     int(mission_state.variant));
        // A fly result of 0 ends the flow: status 0, or 1 after the career is restored when the
        // flight failed. Any other result goes on to the debrief.
        if (g_steps.fly(screen) == 0) {
          if (!g_steps.fly_failed()) return 0;
          frontend_restore_career();
          return 1;
        }
        after_2d();
        g_steps.debrief();
        g.prepared = false;
        frontend_restore_career();
        // A custom mission stays on the MISSION step, so it is prepared and offered again.
        if (g.custom_mode) break;
        if (career.pilot.active) {
          step = Step::LIST;
        } else {
          roster_wanted = true;
          step = Step::ROSTER;
        }
        break;
      }
      case Step::LEAVE:
        frontend_restore_career();
        // Leaving a custom mission ends the flow with status 1; otherwise the list comes back.
        if (g.custom_mode) return 1;
        step = Step::LIST;
        break;
    }
  }
}

}  // namespace

int frontend_run() {
  // From every screen of the flow the player can reach an exit prompt, so a
  // closed window saves as its "Y" would; a run of one screen never does.
  frontend_set_close_saves(true);
  const int status = run_flow();
  frontend_set_close_saves(false);
  return status;
}

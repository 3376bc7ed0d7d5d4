// The front end's chosen mission and its preparation: the scenario.bin
// record or a choice, the career set aside for a mission outside it, the
// mission loaded with its briefing, and the place names of its texts.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/archive.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "gameimage/mission.h"
#include "gameimage/stream.h"

namespace {

constexpr size_t SCENARIO_RECORD = 60;
constexpr size_t SCENARIO_TITLE = 45;
constexpr size_t SCENARIO_FILE = 13;

struct Flow {
  bool prepared = false;
  char file[16] = "";
  char title[48] = "";
  int32_t scenario = -1;
  int32_t start_scenario = -1;
  int32_t variant = -1;
  bool is_choice = false;
  bool custom = false;
  MissionChoice choice{};
  bool snapshot = false;
  std::string place;  // empty: no override
  bool place_given = false;
};
Flow g_flow;

// The record of --mission (record 0 when that is not one) as the chosen mission.
bool choose_scenario_record() {
  const std::optional<Bytes> bin = archive_load("scenario.bin");
  if (!bin) return false;
  const size_t records = bin->size() / SCENARIO_RECORD;
  if (records == 0) return false;
  const int32_t n = g_flow.start_scenario >= 0 && size_t(g_flow.start_scenario) < records ? g_flow.start_scenario : 0;
  const uint8_t* r = bin->data() + size_t(n) * SCENARIO_RECORD;
  g_flow.scenario = n;
  std::snprintf(g_flow.file, sizeof g_flow.file, "%.*s", int(SCENARIO_FILE), reinterpret_cast<const char*>(r + SCENARIO_TITLE));
  std::snprintf(g_flow.title, sizeof g_flow.title, "%.*s", int(SCENARIO_TITLE), reinterpret_cast<const char*>(r));
  return true;
}

}  // namespace

void frontend_set_start_mission(int index, int variant) {
  g_flow.start_scenario = index;
  g_flow.variant = variant;
}

void frontend_set_place_name(const char* text) {
  g_flow.place_given = text != nullptr;
  g_flow.place = text ? text : "";
}

void frontend_choose_custom_mission(const MissionChoice* choice) {
  g_flow.choice = *choice;
  g_flow.custom = true;
  g_flow.is_choice = true;
  std::snprintf(g_flow.file, sizeof g_flow.file, "%s", choice->name);
  std::snprintf(g_flow.title, sizeof g_flow.title, "%s", choice->title);
  g_flow.scenario = -1;
  g_flow.prepared = false;
}

bool frontend_mission_prepare() {
  if (g_flow.prepared) return true;
  if (g_flow.is_choice && !g_flow.choice.keep_pilot && !g_flow.snapshot) {
    roster_snapshot();
    g_flow.snapshot = true;
    if (!career.pilot.active) {
      roster_pilot_clear();
      career.pilot.active = 1;
      std::snprintf(career.pilot.name, sizeof career.pilot.name, "%s", "Test Pilot");
      career.pilot.pravda_ok = 1;
    }
    if (g_flow.choice.year >= 0 && g_flow.choice.year <= 2) career.pilot.year = uint8_t(g_flow.choice.year);
  }
  if (!g_flow.file[0] && !g_flow.is_choice && !choose_scenario_record()) return false;
  career.tier = uint8_t(roster_tier(career.pilot.rank));
  mission_set_forced_variant(g_flow.variant);
  const bool loaded = mission_init(g_flow.file, career.pilot.year, career.tier, 0);
  mission_set_forced_variant(-1);
  if (!loaded) return false;
  g_flow.prepared = true;
  mission_briefing_text();
  return true;
}

bool frontend_mission_load() { return frontend_mission_prepare(); }

void frontend_mission_unprepare() { g_flow.prepared = false; }

const char* frontend_mission_file() { return g_flow.file; }
const char* frontend_mission_title() { return g_flow.title; }

void frontend_restore_career() {
  if (g_flow.snapshot) roster_restore();
  g_flow.snapshot = false;
}

const char* frontend_slot_name(int n) {
  if (g_flow.place_given && n >= 0 && n <= 4) return g_flow.place.c_str();
  if (n < 0 || n > 4) return "";
  return mission_place_name(mission_state.slot_names[n]);
}

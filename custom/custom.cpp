/*
 * Keeps the run's custom-mission state in one global: up to CUSTOM_EXTRA_DIRS extra folders, the
 * mission record made on first use, and the explore flag. Choosing a mission reads and checks a
 * file into that record, then hands the front end a choice for it. Validation reads into a record
 * of its own, so it never touches the active mission, and prints a one-line result.
 */
#include "custom/custom.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/verdict.h"
#include "custom/check.h"
#include "gameimage/stream.h"
#include "frontend/frontend.h"

namespace {

struct CustomState {
  std::vector<std::string> dirs;
  std::unique_ptr<CustomMission> record;
  bool active = false;
  bool exploring = false;
};

CustomState g;

}  // namespace

bool custom_missions_dir_add(const char* folder) {
  // Refuses a fifth folder rather than dropping an older one.
  if (int(g.dirs.size()) >= CUSTOM_EXTRA_DIRS) return false;
  g.dirs.emplace_back(folder);
  return true;
}

const char* custom_missions_dir_get(int i) {
  return i >= 0 && i < int(g.dirs.size()) ? g.dirs[size_t(i)].c_str() : nullptr;
}

CustomMission* custom_active_record() {
  // Allocation failure leaves the record null and the state inactive, so callers get null instead
  // of an exception.
  if (!g.record) g.record.reset(new (std::nothrow) CustomMission);
  if (g.record) g.active = true;
  return g.record.get();
}

CustomMission* custom_active_mission() { return g.active ? g.record.get() : nullptr; }

bool custom_exploring() { return g.exploring; }

void custom_set_exploring() { g.exploring = true; }

void custom_state_reset() { g = CustomState{}; }

bool custom_mission_choose(const char* path) {
  CustomMission* m = custom_active_record();
  if (!m) {
    verdict_fail("%s: %s", path, "out of memory");
    return false;
  }
  char error[CUSTOM_MESSAGE_SIZE];
  if (!custom_mission_read(path, m, error, sizeof error) || !custom_mission_check(m, error, sizeof error)) {
    verdict_fail("%s: %s", path, error);  // the mission the run was for cannot start
    return false;
  }
  MissionChoice choice = {};
  // The "*CM" prefix is what the compiler's loader hooks look for while a mission is active.
  std::snprintf(choice.name, sizeof choice.name, "*CMx");
  std::snprintf(choice.title, sizeof choice.title, "%s", m->menu_name);
  choice.year = m->year_index;
  frontend_choose_custom_mission(&choice);
  return true;
}

bool custom_active_variant_fits(int variant) {
  const CustomMission* m = custom_active_mission();
  // With no active mission there is no variant list to refuse against, so any variant passes.
  return !m || mission_forced_variant_fits(m->path.c_str(), variant, m->variants);
}

int custom_validate_file(const char* path, bool with_game) {
  std::unique_ptr<CustomMission> m(new (std::nothrow) CustomMission);
  if (!m) {
    std::printf("%s: %s\n", path, "out of memory");
    return 1;
  }
  char error[CUSTOM_MESSAGE_SIZE];
  bool ok = custom_mission_read(path, m.get(), error, sizeof error);
  if (ok && with_game) ok = custom_mission_check(m.get(), error, sizeof error);
  if (!ok) {
    std::printf("%s: %s\n", path, error);
    return 1;
  }
  // The year is printed as 1991 plus the index, so index 2 prints 1993.
  std::printf("%s: ok: \"%s\" (%d, %d objects, %d waypoints, %d objectives%s)%s\n", path, m->title,
              1991 + m->year_index, m->object_count, m->waypoint_count, m->objective_count,
              m->variants ? ", variants" : "", with_game ? "" : " - not checked against the game's files");
  return 0;
}

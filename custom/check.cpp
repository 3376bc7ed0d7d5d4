#include "custom/check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/ini.h"
#include "custom/compile.h"
#include "flight/game.h"
#include "gameimage/exe.h"
#include "gameimage/stream.h"
#include "sim/ai_engage.h"
#include "sim/collide.h"

namespace {

constexpr uint16_t CLASS_NAME = 0x04;
constexpr uint16_t CLASS_KIND = 0x12;
constexpr uint16_t CLASS_AI_FLAGS = 0x16;
constexpr uint8_t AI_ENEMY = 0x02;
constexpr uint8_t AI_BRAINS = 0x04;
constexpr uint16_t CLASS_VALUE_MAX = 65519;  // 0xFFF0 and up are the start and landing markers
constexpr int SUGGEST_LENGTH_MAX = 40;
constexpr int SUGGEST_DISTANCE_MAX = 3;
constexpr size_t LIST_FULL = 176;
constexpr size_t COMBINED_MAX = 51;  // "NAME Air Base" as the game compares it

struct TypeEntry {
  int number;
  char name[CUSTOM_TYPE_NAME_MAX + 1];
  const char* kind;
  bool enemy;
  bool attacks;
};

struct Checks {
  bool types_built = false;
  std::vector<TypeEntry> types;
  std::unique_ptr<CustomWorld> worlds[3];
  uint64_t generation = 0;
};

Checks g;

bool skipped_row(int c) { return c == 15 || c == 40 || (c >= 67 && c <= 74); }

const char* class_kind(uint16_t cls) {
  const uint8_t kind = exe_ds_byte(uint32_t(cls) + CLASS_KIND);
  switch (kind) {
    case 0: return "aircraft";
    case 1: return "helicopter";
    case 5: return exe_ds_byte(uint32_t(cls) + CLASS_AI_FLAGS) & AI_BRAINS ? "vehicle" : "building";
    default: return "vehicle";
  }
}

// A NUL-terminated text of the data segment, at most size - 1 bytes.
void copy_ds_text(uint16_t at, char* out, size_t size) {
  size_t n = 0;
  while (n + 1 < size) {
    const uint8_t c = exe_ds_byte(uint32_t(at) + uint32_t(n));
    if (!c) break;
    out[n++] = char(c);
  }
  out[n] = 0;
}

void to_capitals(char* s) {
  for (; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 32);
}

char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Levenshtein distance of two names compared in capitals.
int edit_distance(const char* a, const char* b) {
  const size_t n = std::strlen(a), m = std::strlen(b);
  std::vector<int> row(m + 1);
  for (size_t j = 0; j <= m; j++) row[j] = int(j);
  for (size_t i = 1; i <= n; i++) {
    int diagonal = row[0];
    row[0] = int(i);
    for (size_t j = 1; j <= m; j++) {
      const int above = row[j];
      const int cost = capital(a[i - 1]) == capital(b[j - 1]) ? 0 : 1;
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[m];
}

// The nearest type name within three edits, the first on a tie; null when none.
const char* suggestion(const char* name) {
  if (std::strlen(name) > size_t(SUGGEST_LENGTH_MAX)) return nullptr;
  const TypeEntry* best = nullptr;
  int best_distance = SUGGEST_DISTANCE_MAX + 1;
  for (const TypeEntry& e : g.types) {
    const int d = edit_distance(name, e.name);
    if (d < best_distance) {
      best = &e;
      best_distance = d;
    }
  }
  return best ? best->name : nullptr;
}

void append_limited(std::string& text, const char* part, size_t limit) {
  const size_t room = text.size() < limit ? limit - text.size() : 0;
  text.append(part, std::min(room, std::strlen(part)));
}

bool world_load(int year_index, CustomWorld* world) {
  const char name[] = {'1', '9', '9', char('1' + year_index), '.', 'w', 0};
  if (mission_summary_load(name, &world->summary) != 0) return false;
  world->places.clear();
  world->places.reserve(world->summary.locations.size());
  for (const MissionSummaryLocation& l : world->summary.locations) world->places.push_back({l.type, l.name, l.x, l.z});
  world->names = world->summary.place_names;
  return true;
}

// Who takes each place before the loader draws a random air base: the
// compiler marks the places of the start, the landing and the objects used,
// in that order (every object, whatever its tier or variant).
constexpr int FREE = -3, BY_START = -2, BY_LANDING = -1;  // else an object's index

// The landing as the compiler writes it: its waypoint's position, or its own.
const CustomLocation* written_landing(const CustomMission* m) {
  const int w = custom_landing_waypoint(m);
  return w >= 0 ? &m->waypoints[w].position : &m->landing;
}

std::vector<int> place_takers(const CustomMission* m, const CustomWorld* world) {
  std::vector<int> takers(world->places.size(), FREE);
  auto take = [&](const CustomLocation* at, int by) {
    const int place = custom_resolve_location(m, at, 0, world).location;
    if (place >= 0 && takers[size_t(place)] == FREE) takers[size_t(place)] = by;
  };
  take(&m->start, BY_START);
  take(written_landing(m), BY_LANDING);
  for (int i = 0; i < m->object_count; i++) take(&m->objects[i].position, i);
  return takers;
}

// The places a random air base is drawn from, as the loader finds them.
struct Run {
  size_t first, end;
};

Run airbase_run(const CustomWorld* world) {
  int32_t first[MISSION_LOCATION_TYPES], length[MISSION_LOCATION_TYPES];
  mission_location_runs(world->places.data(), int32_t(world->places.size()), first, length);
  const int t = MISSION_LOCATION_AIRBASE;
  return {size_t(first[t]), size_t(first[t]) + size_t(length[t])};
}

// The air bases of the run that nothing takes: those a random start may draw.
std::vector<size_t> untaken_airbases(const CustomWorld* world, const std::vector<int>& takers) {
  const Run run = airbase_run(world);
  std::vector<size_t> out;
  for (size_t i = run.first; i < run.end; i++)
    if (takers[i] == FREE) out.push_back(i);
  return out;
}

// Every start the mission can be flown from: its own, or each air base a
// random start may draw.
std::vector<CustomResolved> possible_starts(const CustomMission* m, const CustomWorld* world) {
  if (m->start.kind != CUSTOM_RANDOM_BASE) return {custom_resolve_location(m, &m->start, 0, world)};
  std::vector<CustomResolved> out;
  for (size_t i : untaken_airbases(world, place_takers(m, world)))
    out.push_back({1, world->places[i].x, world->places[i].z, 0, int(i)});
  return out;
}

// The loader draws a random start, then a random landing, each from the air
// bases still untaken; with none left for a draw the mission does not load.
bool random_bases_left(CustomErrorState* error, const CustomMission* m, const CustomWorld* world) {
  const bool random_start = m->start.kind == CUSTOM_RANDOM_BASE;
  const bool random_landing = !m->landing_at_waypoint && m->landing.kind == CUSTOM_RANDOM_BASE;
  std::vector<int> takers = place_takers(m, world);
  const std::vector<size_t> left = untaken_airbases(world, takers);
  const char* draw;
  const char* path;
  int line;
  if (random_start && left.empty()) {
    draw = "start";
    path = m->start_field_line > 0 ? "start.airbase" : "start";
    line = m->start_field_line;
  } else if (random_landing && left.size() == size_t(random_start)) {
    if (random_start) takers[left[0]] = BY_START;  // the start draws the last one
    draw = "landing";
    path = m->landing_field[0] ? m->landing_field : "landing";
    line = m->landing_field_line;
  } else {
    return true;
  }
  std::string taken;
  const Run run = airbase_run(world);
  for (size_t i = run.first; i < run.end; i++) {
    char by[32];
    if (takers[i] >= 0) std::snprintf(by, sizeof by, " by objects[%d]", takers[i]);
    else std::snprintf(by, sizeof by, " by the %s", takers[i] == BY_START ? "start" : "landing");
    if (!taken.empty()) append_limited(taken, ", ", CUSTOM_NAME_LIST_SIZE);
    append_limited(taken, world->name(world->places[i].name), CUSTOM_NAME_LIST_SIZE);
    append_limited(taken, by, CUSTOM_NAME_LIST_SIZE);
  }
  custom_error(error, line, "%s: no air base is left in %d for a random %s (taken: %s)", path, 1991 + m->year_index,
               draw, taken.c_str());
  return false;
}

// The flight ends 4 s after the aircraft stands still in the home zone
// around its landing point, so a landing whose zone holds the start point
// would end it on the runway before take-off. A random landing never draws
// the start's base (the start's draw, or its named base, marks it used).
bool landing_clear_of_start(CustomErrorState* error, const CustomMission* m, const CustomWorld* world) {
  const CustomLocation* landing = written_landing(m);
  if (landing->kind == CUSTOM_RANDOM_BASE) return true;
  const CustomResolved home = custom_resolve_location(m, landing, 0, world);
  for (const CustomResolved& s : possible_starts(m, world)) {
    const MissionXZ start = custom_loaded_start(s.x, s.z);
    const MissionXZ at = custom_loaded_point(home, s.x, s.z);
    if (collide_home_zone_holds(at.x, at.z, start.x, start.z)) {
      custom_error_landing_at_start(error, m);
      return false;
    }
  }
  return true;
}

// The runways of a flight over the world, as the loader makes them (1/256
// ft): the points of its first air bases (location type 6) and its first
// airfields (command 15). An airfield placed by a draw, relative to another
// point or behind a gate is left out: the check cannot know where it lands.
std::vector<MissionXZ> world_runways(const CustomWorld* world) {
  auto loaded = [](int32_t x, int32_t z) { return custom_loaded_point({1, x, z, 0, -1}, 0, 0); };
  std::vector<MissionXZ> out;
  int bases = 0, airfields = 0;
  for (const CustomPlace& p : world->places)
    if (p.type == MISSION_LOCATION_AIRBASE && bases++ < MISSION_AIRFIELD_POINTS) out.push_back(loaded(p.x, p.z));
  for (const MissionSummaryItem& item : world->summary.items) {
    if (item.command != MISSION_CMD_AIRFIELD || airfields++ >= MISSION_AIRFIELDS) continue;
    const bool placed = item.mode == MISSION_POS_ABSOLUTE || item.mode == MISSION_POS_GROUND;
    if (placed && !item.tier_bits && item.variant < 0) out.push_back(loaded(item.x, item.z));
  }
  return out;
}

// A touchdown off every runway is a crash, so a landing whose home zone,
// where the aircraft must stand still for the flight to end there, meets no
// runway can never be reached: neither the flight's end at home nor a land
// objective.
bool landing_by_a_runway(CustomErrorState* error, const CustomMission* m, const CustomWorld* world) {
  const CustomLocation* landing = written_landing(m);
  if (landing->kind == CUSTOM_RANDOM_BASE) return true;  // an air base's own point
  const CustomResolved home = custom_resolve_location(m, landing, 0, world);
  const std::vector<MissionXZ> runways = world_runways(world);
  for (const CustomResolved& s : possible_starts(m, world)) {
    const MissionXZ at = custom_loaded_point(home, s.x, s.z);
    if (std::any_of(runways.begin(), runways.end(),
                    [&](const MissionXZ& r) { return collide_home_zone_meets_runway(at.x, at.z, r.x, r.z); }))
      continue;
    custom_error(error, m->landing_field_line,
                 "%s: no runway there: a touchdown off the runways is a crash, so the flight could not end there "
                 "(land at an air base, or by its runway)",
                 m->landing_field[0] ? m->landing_field : "landing");
    return false;
  }
  return true;
}

// Scenery has no class: the game never makes it a target to destroy or to
// photograph, so an objective that names it could never be met.
bool targets_have_classes(CustomErrorState* error, const CustomMission* m) {
  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective& q = m->objectives[i];
    if (q.type != CUSTOM_DESTROY && q.type != CUSTOM_PHOTOGRAPH) continue;
    for (int k = 0; k < m->object_count; k++) {
      const CustomObject& o = m->objects[k];
      const int type = custom_type_find(o.type_name);
      if (type < 0 || std::strcmp(g.types[size_t(type)].kind, "scenery") != 0 || !custom_target_matches(&q, &o))
        continue;
      custom_error(error, q.target_line, "objectives[%d]: objects[%d] is a %s, scenery, which cannot be %s", i, k,
                   o.type_name, q.type == CUSTOM_DESTROY ? "destroyed" : "photographed as a target");
      return false;
    }
  }
  return true;
}

// A point whose place or chain of near-offsets takes it past the coordinates
// a file may give would wrap in the stream's 24 bits to the far side.
bool position_in_range(CustomErrorState* error, const CustomMission* m, const CustomWorld* world,
                       const CustomLocation* location, const char* path) {
  if (location->kind == CUSTOM_RANDOM_BASE) return true;
  const CustomResolved r = custom_resolve_location(m, location, 0, world);
  if (std::abs(r.x) <= CUSTOM_FEET_MAX && std::abs(r.z) <= CUSTOM_FEET_MAX) return true;
  custom_error(error, location->line, "%s: comes to x %d, z %d ft%s, beyond -%d..%d", path, int(r.x), int(r.z),
               r.mode == 5 ? " from the start" : "", int(CUSTOM_FEET_MAX), int(CUSTOM_FEET_MAX));
  return false;
}

// The flight keeps the aircraft on the year's map: a target far beyond its
// edge (more than a cell of the world's grid, farther than any weapon or
// sight reaches) could never be destroyed or photographed. A point near the
// start is judged from every start the mission may have.
constexpr int64_t MAP_REACH = 65536;  // feet

bool targets_on_the_map(CustomErrorState* error, const CustomMission* m, const CustomWorld* world) {
  int32_t x_max = 0, z_max = 0;
  game_world_bounds(m->year_index, &x_max, &z_max);
  x_max >>= 8;
  z_max >>= 8;
  if (x_max <= 0 || z_max <= 0) return true;  // an image without bounds keeps nothing in
  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective& q = m->objectives[i];
    if (q.type != CUSTOM_DESTROY && q.type != CUSTOM_PHOTOGRAPH) continue;
    for (int k = 0; k < m->object_count; k++) {
      if (!custom_target_matches(&q, &m->objects[k])) continue;
      const CustomResolved r = custom_resolve_location(m, &m->objects[k].position, 0, world);
      const std::vector<CustomResolved> starts =
          r.mode == 5 ? possible_starts(m, world) : std::vector<CustomResolved>{CustomResolved{}};
      for (const CustomResolved& s : starts) {
        const int64_t x = int64_t(r.x) + (r.mode == 5 ? s.x : 0), z = int64_t(r.z) + (r.mode == 5 ? s.z : 0);
        if (x >= -MAP_REACH && x <= x_max + MAP_REACH && z >= -MAP_REACH && z <= z_max + MAP_REACH) continue;
        custom_error(error, q.target_line,
                     "objectives[%d]: objects[%d] lies at x %lld, z %lld ft, far off the map of %d (0..%d by 0..%d "
                     "ft): the aircraft stays on the map, and no weapon or sight reaches that far",
                     i, k, static_cast<long long>(x), static_cast<long long>(z), 1991 + m->year_index, int(x_max),
                     int(z_max));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void custom_types_build() {
  if (g.types_built) return;
  g.types_built = true;  // at most once a run, even without an image
  g.types.clear();
  if (!exe_image.data) return;
  for (int c = 3; c <= 81; c++) {
    if (skipped_row(c)) continue;
    const uint32_t row = EXE_COMMAND_TABLE + 3 * uint32_t(c);
    const uint8_t kind = exe_byte(row);
    const uint16_t value = exe_word(row + 1);
    TypeEntry e{};
    e.number = c;
    if (kind == EXE_COMMAND_CLASS && value >= 1 && value <= CLASS_VALUE_MAX) {
      copy_ds_text(exe_ds_word(uint32_t(value) + CLASS_NAME), e.name, sizeof e.name);
      e.kind = class_kind(value);
      e.enemy = exe_ds_byte(uint32_t(value) + CLASS_AI_FLAGS) & AI_ENEMY;
      e.attacks = ai_class_attacks(value);
    } else if (kind == EXE_COMMAND_SCENERY && value != 0) {
      custom_game_name(value, e.name, 40);
      e.kind = "scenery";
      e.enemy = false;
      e.attacks = false;
    } else {
      continue;
    }
    if (e.name[0]) g.types.push_back(e);
  }
  // A name the game gives two types names neither: each gets its model's name too.
  std::vector<bool> repeated(g.types.size(), false);
  for (size_t i = 0; i < g.types.size(); i++)
    for (size_t j = i + 1; j < g.types.size(); j++)
      if (ini_names_equal(g.types[i].name, g.types[j].name)) repeated[i] = repeated[j] = true;
  for (size_t i = 0; i < g.types.size(); i++) {
    if (!repeated[i]) continue;
    TypeEntry& e = g.types[i];
    const uint16_t value = exe_word(EXE_COMMAND_TABLE + 3 * uint32_t(e.number) + 1);
    char model[16];
    custom_game_name(exe_ds_word(value), model, sizeof model);
    char renamed[sizeof e.name];
    std::snprintf(renamed, sizeof renamed, "%.20s (%.12s)", e.name, model);
    std::memcpy(e.name, renamed, sizeof renamed);
  }
}

int custom_types_count() {
  custom_types_build();
  return int(g.types.size());
}

const char* custom_type_get(int index, int* number, const char** kind, bool* enemy, bool* attacks) {
  if (index < 0 || index >= custom_types_count()) return nullptr;
  const TypeEntry& e = g.types[size_t(index)];
  if (number) *number = e.number;
  if (kind) *kind = e.kind;
  if (enemy) *enemy = e.enemy;
  if (attacks) *attacks = e.attacks;
  return e.name;
}

bool custom_type_stands(int number) {
  custom_types_build();
  for (const TypeEntry& e : g.types)
    if (e.number == number) return std::strcmp(e.kind, "aircraft") != 0 && std::strcmp(e.kind, "helicopter") != 0;
  return false;
}

int custom_type_find(const char* name) {
  custom_types_build();
  for (size_t i = 0; i < g.types.size(); i++)
    if (ini_names_equal(g.types[i].name, name)) return int(i);
  return -1;
}

void custom_game_name(uint16_t record, char* out, size_t capacity) {
  if (capacity == 0) return;
  const uint32_t at = exe_far_target(exe_ds_word(uint32_t(record) + EXE_DESC_NAME),
                                     exe_ds_word(uint32_t(record) + EXE_DESC_PARAGRAPH));
  size_t n = 0;
  while (n + 1 < capacity) {
    const uint8_t c = exe_byte(at + uint32_t(n));
    if (!c) break;
    out[n++] = char(c);
  }
  out[n] = 0;
  to_capitals(out);
}

const char* CustomWorld::name(int index) const {
  if (index < 0 || size_t(index) >= names.size() || !names[size_t(index)]) return "";
  return names[size_t(index)];
}

const CustomWorld* custom_world_places(int year_index) {
  if (year_index < 0 || year_index > 2) return nullptr;
  std::unique_ptr<CustomWorld>& slot = g.worlds[year_index];
  if (!slot) {
    auto world = std::make_unique<CustomWorld>();
    if (!world_load(year_index, world.get())) {
      g.generation++;  // a verdict that met this failure may differ next time
      return nullptr;  // not kept: tried again next time
    }
    slot = std::move(world);
  }
  return slot.get();
}

int custom_find_base(const CustomWorld* world, const char* name, bool airbase) {
  std::string combined = std::string(name) + " Air Base";
  if (combined.size() > COMBINED_MAX) combined.resize(COMBINED_MAX);
  for (size_t i = 0; i < world->places.size(); i++) {
    const CustomPlace& p = world->places[i];
    const char* place = world->name(p.name);
    if (airbase) {
      if (p.type == MISSION_LOCATION_AIRBASE && (ini_names_equal(place, name) || ini_names_equal(place, combined)))
        return int(i);
    } else if (p.type >= 1 && p.type <= 7 && ini_names_equal(place, name)) {
      return int(i);
    }
  }
  return -1;
}

void custom_list_names(const CustomWorld* world, bool airbases, char out[CUSTOM_NAME_LIST_SIZE]) {
  constexpr size_t LIMIT = CUSTOM_NAME_LIST_SIZE - 1;
  std::string text;
  for (const CustomPlace& p : world->places) {
    if (p.type != (airbases ? 6 : 1)) continue;
    const char* name = world->name(p.name);
    if (!name[0] || text.size() >= LIST_FULL || text.find(name) != std::string::npos) continue;
    if (!text.empty()) append_limited(text, ", ", LIMIT);
    append_limited(text, name, LIMIT);
  }
  if (!airbases && text.size() >= LIST_FULL) append_limited(text, ", ...", LIMIT);
  std::memcpy(out, text.c_str(), text.size() + 1);
}

bool custom_place_check(CustomErrorState* error, const CustomWorld* world, const CustomLocation* location,
                        const char* path, int year_index) {
  char list[CUSTOM_NAME_LIST_SIZE];
  const int year = 1991 + year_index;
  if (location->kind == CUSTOM_AT_PLACE && custom_find_base(world, location->name, false) < 0) {
    custom_list_names(world, false, list);
    custom_error(error, location->line, "%s: no place \"%s\" in %d (towns: %s)", path, location->name, year, list);
    return false;
  }
  if (location->kind == CUSTOM_NAMED_BASE && custom_find_base(world, location->name, true) < 0) {
    custom_list_names(world, true, list);
    custom_error(error, location->line, "%s: no air base \"%s\" in %d (%s, or random)", path, location->name, year,
                 list);
    return false;
  }
  return true;
}

bool custom_mission_check(CustomMission* m, char* buffer, size_t capacity) {
  CustomErrorState error{buffer, buffer ? capacity : 0, false};
  if (error.capacity) buffer[0] = 0;
  if (!exe_image.data) {
    custom_error(&error, 0, "ZR44.EXE not loaded: the type names cannot be checked");
    return false;
  }
  custom_types_build();
  for (int i = 0; i < m->object_count; i++) {
    CustomObject& o = m->objects[i];
    const int found = custom_type_find(o.type_name);
    if (found >= 0) {
      o.type_number = g.types[size_t(found)].number;
      continue;
    }
    o.type_number = -1;
    if (const char* near = suggestion(o.type_name)) {
      custom_error(&error, o.line, "objects[%d].type: unknown type \"%s\" (did you mean \"%s\"?)", i, o.type_name,
                   near);
    } else {
      custom_error(&error, o.line, "objects[%d].type: unknown type \"%s\" (the editor's palette lists them)", i,
                   o.type_name);
    }
    return false;
  }
  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective& o = m->objectives[i];
    if (o.type != CUSTOM_PROTECT || !o.has_pickup) continue;
    const int k = custom_object_find(m, o.pickup_by);
    if (k < 0) continue;  // the parse has made sure it exists
    const int type = custom_type_find(m->objects[k].type_name);
    const char* kind = type >= 0 ? g.types[size_t(type)].kind : "?";
    if (std::strcmp(kind, "helicopter") != 0) {
      custom_error(&error, o.line, "objectives[%d].pickup.by: \"%s\" is a %s, not a helicopter", i, o.pickup_by,
                   m->objects[k].type_name);
      return false;
    }
  }
  if (!targets_have_classes(&error, m)) return false;
  const CustomWorld* world = custom_world_places(m->year_index);
  if (!world) {
    custom_error(&error, 0, "cannot read the world of %d (199%d.w)", 1991 + m->year_index, m->year_index + 1);
    return false;
  }
  if (!custom_place_check(&error, world, &m->start, "start", m->year_index)) return false;
  if (!m->landing_at_waypoint && !custom_place_check(&error, world, &m->landing, "landing", m->year_index))
    return false;
  char path[48];
  for (int i = 0; i < m->object_count; i++) {
    std::snprintf(path, sizeof path, "objects[%d].location", i);
    if (!custom_place_check(&error, world, &m->objects[i].position, path, m->year_index)) return false;
  }
  for (int i = 0; i < m->waypoint_count; i++) {
    std::snprintf(path, sizeof path, "waypoints[%d].location", i);
    if (!custom_place_check(&error, world, &m->waypoints[i].position, path, m->year_index)) return false;
  }
  if (!position_in_range(&error, m, world, &m->start, "start") ||
      (!m->landing_at_waypoint && !position_in_range(&error, m, world, &m->landing, "landing")))
    return false;
  for (int i = 0; i < m->object_count; i++) {
    std::snprintf(path, sizeof path, "objects[%d]", i);
    if (!position_in_range(&error, m, world, &m->objects[i].position, path)) return false;
  }
  for (int i = 0; i < m->waypoint_count; i++) {
    std::snprintf(path, sizeof path, "waypoints[%d]", i);
    if (!position_in_range(&error, m, world, &m->waypoints[i].position, path)) return false;
  }
  return random_bases_left(&error, m, world) && landing_clear_of_start(&error, m, world) &&
         landing_by_a_runway(&error, m, world) && targets_on_the_map(&error, m, world);
}

uint64_t custom_checks_generation() { return g.generation; }

void custom_checks_reset() {
  g.generation++;
  g.types_built = false;
  g.types.clear();
  for (auto& w : g.worlds) w.reset();
}

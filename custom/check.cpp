#include "custom/check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/ini.h"
#include "custom/compile.h"
#include "custom/score.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "frontend/weapons.h"
#include "gameimage/exe.h"
#include "gameimage/stream.h"
#include "render/world.h"
#include "sim/ai.h"
#include "sim/ai_engage.h"
#include "sim/collide.h"
#include "sim/wpn.h"
#include "sim/wpn_threat.h"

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
  // Read without the checks' lock by a list that looks at kept verdicts.
  std::atomic<uint64_t> generation{0};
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

// Every town (or air base) of the world once, in the world's order: what a
// message counts when the list of them does not fit.
std::vector<std::string> place_names(const CustomWorld* world, bool airbases) {
  std::vector<std::string> out;
  for (const CustomPlace& p : world->places) {
    const char* name = world->name(p.name);
    if (p.type == (airbases ? MISSION_LOCATION_AIRBASE : 1) && name[0] &&
        std::find(out.begin(), out.end(), name) == out.end())
      out.push_back(name);
  }
  return out;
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

// What the tests of one check share, worked out once for the check: which
// objects each objective names, the type of each object, where the start,
// the landing, every object and every waypoint resolve to, who takes each
// place of the world, and every start the mission may have.
struct Shared {
  const CustomMission* m = nullptr;
  std::vector<uint8_t> named;  // objective i names object k: [i * object_count + k]
  std::vector<int> types;      // each object's entry of the type table
  const CustomWorld* world = nullptr;
  CustomResolved start{}, landing{};
  std::vector<CustomResolved> objects, waypoints;
  std::vector<int> takers;             // per place of the world: FREE, BY_START, BY_LANDING or an object
  std::vector<CustomResolved> starts;  // every start: its own, or each air base a random start may draw

  bool names(int objective, int object) const {
    return named[size_t(objective) * size_t(m->object_count) + size_t(object)] != 0;
  }
};

// What needs no world: the objectives' objects (the types are filled as
// they are checked).
void share_objectives(Shared* s, const CustomMission* m) {
  s->m = m;
  s->named.clear();
  for (int i = 0; i < m->objective_count; i++)
    for (int k = 0; k < m->object_count; k++)
      s->named.push_back(custom_target_matches(&m->objectives[i], &m->objects[k]) ? 1 : 0);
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

// What the world gives: every position resolved once, the places' takers
// and the starts.
void share_positions(Shared* s, const CustomWorld* world) {
  const CustomMission* m = s->m;
  s->world = world;
  s->start = custom_resolve_location(m, &m->start, 0, world);
  s->landing = custom_resolve_location(m, written_landing(m), 0, world);
  s->objects.clear();
  for (int i = 0; i < m->object_count; i++)
    s->objects.push_back(custom_resolve_location(m, &m->objects[i].position, 0, world));
  s->waypoints.clear();
  for (int i = 0; i < m->waypoint_count; i++)
    s->waypoints.push_back(custom_resolve_location(m, &m->waypoints[i].position, 0, world));
  s->takers.assign(world->places.size(), FREE);
  auto take = [&](const CustomResolved& at, int by) {
    if (at.location >= 0 && s->takers[size_t(at.location)] == FREE) s->takers[size_t(at.location)] = by;
  };
  take(s->start, BY_START);
  take(s->landing, BY_LANDING);
  for (int i = 0; i < m->object_count; i++) take(s->objects[size_t(i)], i);
  s->starts.clear();
  if (m->start.kind != CUSTOM_RANDOM_BASE) {
    s->starts.push_back(s->start);
  } else {
    for (size_t i : untaken_airbases(world, s->takers))
      s->starts.push_back({1, world->places[i].x, world->places[i].z, 0, int(i)});
  }
}

// The loader draws a random start, then a random landing, each from the air
// bases still untaken; with none left for a draw the mission does not load.
bool random_bases_left(CustomErrorState* error, const Shared& s) {
  const CustomMission* m = s.m;
  const CustomWorld* world = s.world;
  const bool random_start = m->start.kind == CUSTOM_RANDOM_BASE;
  const bool random_landing = !m->landing_at_waypoint && m->landing.kind == CUSTOM_RANDOM_BASE;
  std::vector<int> takers = s.takers;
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
  std::vector<std::string> taken;
  const Run run = airbase_run(world);
  for (size_t i = run.first; i < run.end; i++) {
    const std::string by = takers[i] >= 0 ? "objects[" + std::to_string(takers[i]) + "]"
                                          : takers[i] == BY_START ? "the start" : "the landing";
    taken.push_back(std::string(world->name(world->places[i].name)) + " by " + by);
  }
  custom_error_fit(
      error, line,
      [&](const char* named) {
        return custom_message("%s: no air base is left in %d for a random %s (taken: %s)", path,
                              1991 + m->year_index, draw, named);
      },
      [&](size_t room) { return custom_fit_list(taken, room, false); });
  return false;
}

// The flight ends 4 s after the aircraft stands still in the home zone
// around its landing point, so a landing whose zone holds the start point
// would end it on the runway before take-off. A random landing never draws
// the start's base (the start's draw, or its named base, marks it used).
bool landing_clear_of_start(CustomErrorState* error, const Shared& s) {
  if (written_landing(s.m)->kind == CUSTOM_RANDOM_BASE) return true;
  for (const CustomResolved& start : s.starts) {
    const MissionXZ loaded_start = custom_loaded_start(start.x, start.z);
    const MissionXZ at = custom_loaded_point(s.landing, start.x, start.z);
    if (collide_home_zone_holds(at.x, at.z, loaded_start.x, loaded_start.z)) {
      custom_error_landing_at_start(error, s.m);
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
bool landing_by_a_runway(CustomErrorState* error, const Shared& s) {
  const CustomMission* m = s.m;
  if (written_landing(m)->kind == CUSTOM_RANDOM_BASE) return true;  // an air base's own point
  const std::vector<MissionXZ> runways = world_runways(s.world);
  for (const CustomResolved& start : s.starts) {
    const MissionXZ at = custom_loaded_point(s.landing, start.x, start.z);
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
bool targets_have_classes(CustomErrorState* error, const Shared& s) {
  const CustomMission* m = s.m;
  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective& q = m->objectives[i];
    if (q.type != CUSTOM_DESTROY && q.type != CUSTOM_PHOTOGRAPH) continue;
    for (int k = 0; k < m->object_count; k++) {
      const CustomObject& o = m->objects[k];
      if (!s.names(i, k) || std::strcmp(g.types[size_t(s.types[size_t(k)])].kind, "scenery") != 0) continue;
      custom_error(error, q.target_line, "objectives[%d]: objects[%d] is a %s, scenery, which cannot be %s", i, k,
                   o.type_name, q.type == CUSTOM_DESTROY ? "destroyed" : "photographed as a target");
      return false;
    }
  }
  return true;
}

// The flights a mission may be flown as: each variant at each of the game's
// difficulty gates, tier 0, tiers 1 and 2, tier 3 and up (what min_tier
// leaves in or out).
constexpr int GATE_TIERS[] = {0, 1, 3};
constexpr int GATES = int(std::size(GATE_TIERS));

// What an objective other than a destroy needs left standing to be met: what
// it protects or must photograph intact, or the helicopter of its pickup
// (what it protects may be destroyed once picked up). No rule: -1.
enum Keeps { KEEPS_NOTHING = -1, KEEPS_NAMED, KEEPS_INTACT, KEEPS_HELICOPTER };

Keeps keeps(const CustomObjective& q) {
  if (q.type == CUSTOM_PROTECT) return q.has_pickup ? KEEPS_HELICOPTER : KEEPS_NAMED;
  if (q.type == CUSTOM_PHOTOGRAPH && q.intact) return KEEPS_INTACT;
  return KEEPS_NOTHING;
}

constexpr const char* NO_WIN = "a win needs every objective met, so the mission cannot be won";

// A mission is won only when every objective is done, required or not (a
// required one that fails makes it a failure, any other leaves it partial at
// best): a destroy when it has destroyed as many of its objects in the
// flight as its count asks, the others when what they keep stands. When the
// other objectives leave too few of a destroy's objects outside what they
// keep, no flight meets them all.
bool objectives_compatible(CustomErrorState* error, const Shared& s) {
  const CustomMission* m = s.m;
  const int n = m->objective_count;
  Keeps kept[CUSTOM_MAX_OBJECTIVES];
  int helicopter[CUSTOM_MAX_OBJECTIVES];
  for (int p = 0; p < n; p++) {
    kept[p] = keeps(m->objectives[p]);
    helicopter[p] = kept[p] == KEEPS_HELICOPTER ? custom_object_find(m, m->objectives[p].pickup_by) : -1;
  }
  const auto keeps_standing = [&](int p, int k) {
    return kept[p] == KEEPS_HELICOPTER ? k == helicopter[p] : kept[p] != KEEPS_NOTHING && s.names(p, k);
  };
  static const char* const KEPT[] = {"protects", "must photograph intact", "needs for its pickup"};
  for (int d = 0; d < n; d++) {
    const CustomObjective& destroy = m->objectives[d];
    if (destroy.type != CUSTOM_DESTROY) continue;
    for (int v = 0; v < custom_variant_count(m); v++) {
      for (int gate = 0; gate < GATES; gate++) {
        // Of the destroy's objects in this flight: how many, how many no
        // other objective keeps standing (each object once, however many
        // keep it), and how many (and which first) each other objective
        // keeps.
        int count = 0, spare = 0, held[CUSTOM_MAX_OBJECTIVES] = {}, first_kept[CUSTOM_MAX_OBJECTIVES];
        std::fill(first_kept, first_kept + n, -1);
        for (int k = 0; k < m->object_count; k++) {
          if (!s.names(d, k) || !custom_object_in_flight(&m->objects[k], v, GATE_TIERS[gate])) continue;
          count++;
          bool standing = false;
          for (int p = 0; p < n; p++) {
            if (p == d || !keeps_standing(p, k)) continue;
            standing = true;
            held[p]++;
            if (first_kept[p] < 0) first_kept[p] = k;
          }
          if (!standing) spare++;
        }
        const int needed = custom_destroy_needed(&destroy, count);
        if (spare >= needed) continue;
        char flight[48] = "";
        if (custom_variant_count(m) > 1) std::snprintf(flight, sizeof flight, " in variant %d", v);
        if (gate > 0) std::strcat(flight, gate == 1 ? " at tiers 1 and 2" : " at tier 3 and up");
        // One objective that keeps too many by itself is named beside the
        // destroy, at the later one's line.
        for (int p = 0; p < n; p++) {
          if (!held[p] || count - held[p] >= needed) continue;
          const int later = std::max(d, p);
          char what[64], destroyer[32] = "it";
          if (later == d) std::snprintf(what, sizeof what, "what objectives[%d] %s", p, KEPT[kept[p]]);
          else std::snprintf(what, sizeof what, "what this one %s", KEPT[kept[p]]);
          if (later != d) std::snprintf(destroyer, sizeof destroyer, "objectives[%d]", d);
          custom_error(error, m->objectives[later].line,
                       "objectives[%d]: %s cannot be met without destroying %s (objects[%d]); %s%s", later,
                       destroyer, what, first_kept[p], NO_WIN, flight);
          return false;
        }
        // Else those that keep some of them, together, at the destroy's
        // line: as many as the message has room for.
        std::vector<std::string> keepers;
        for (int p = 0; p < n; p++)
          if (held[p])
            keepers.push_back("objectives[" + std::to_string(p) + "] (objects[" + std::to_string(first_kept[p]) + "])");
        custom_error_fit(
            error, destroy.line,
            [&](const char* named) {
              return custom_message("objectives[%d]: it cannot be met without destroying what %s keep standing; %s%s",
                                    d, named, NO_WIN, flight);
            },
            [&](size_t room) { return custom_fit_list(keepers, room, true); });
        return false;
      }
    }
  }
  return true;
}

// Past the near references the game follows in a row, a point stands where
// the offsets of the object it stops at, read as map coordinates, put it. A
// point whose place or chain of near-offsets takes it past the coordinates a
// file may give would wrap in the stream's 24 bits to the far side.
bool position_in_range(CustomErrorState* error, const CustomLocation* location, const CustomResolved& r,
                       const char* path) {
  if (r.unfollowed >= 0) {
    custom_error(error, location->line,
                 "%s.near: more than %d near references in a row lead to objects[%d]; the game follows %d and "
                 "reads the offsets of the object it stops at as map coordinates",
                 path, CUSTOM_NEAR_FOLLOWED, int(r.unfollowed), CUSTOM_NEAR_FOLLOWED);
    return false;
  }
  if (std::abs(r.x) <= CUSTOM_FEET_MAX && std::abs(r.z) <= CUSTOM_FEET_MAX) return true;
  custom_error(error, location->line, "%s: comes to x %d, z %d ft%s, beyond -%d..%d", path, int(r.x), int(r.z),
               r.mode == 5 ? " from the start" : "", int(CUSTOM_FEET_MAX), int(CUSTOM_FEET_MAX));
  return false;
}

// The flight holds the aircraft on the year's map, so a target past its
// edge is met from there. The designator takes only what the renderer draws,
// and a type is drawn within its far distance of the camera: an L1 distance
// through the air, the farthest at the full detail that the flight's menu may
// set. Of that distance the check keeps PILOT_ROOM for the aircraft's height
// above the target: a missile let go from low over a long way dives into the
// ground short of it, its aim being taken in whole steps of height and pitch.
// To destroy, a guided weapon that does not fall is needed besides: the
// seeker takes the target at launch only within the |dx| + |dz| it finds it
// at from the aircraft, which may stand on the edge itself, and the weapon
// flies only so far in its lifetime (that way too keeps the room).
constexpr int64_t PILOT_ROOM = 1000;  // feet
constexpr int TIMES_OF_DAY = 5;

// How far past the map (feet, the L1 distance from its rectangle) the pilot
// sees an object of the type, or also destroys it; -1 for nowhere past it.
// A mission is flown by a pilot of any rank, who may mount only what the
// loadout allows the rank, and at whichever time of day the flight rolls:
// the reach to destroy is the least of what the best weapon then gives.
int64_t reach_past_map(int type_number, bool destroy, int year_index) {
  uint16_t cls = 0, desc = 0;
  mission_command_lookup(type_number, &cls, &desc);
  const int64_t sight =
      int64_t(world_type_far_full(mission_command_descriptor(type_number, nullptr))) * 256 - 1 - PILOT_ROOM;
  int64_t reach = sight;
  for (int t = 0; destroy && t < TIMES_OF_DAY; t++) {
    uint8_t factors[THREAT_BANDS], unused[THREAT_BANDS];
    wpn_visibility_factors(year_index, t, factors, unused);
    int64_t best[PILOT_RANKS];
    std::fill(best, best + PILOT_RANKS, int64_t(-1));
    for (int station = 1; station < career_station_count(); station++) {
      for (int kind = 1; kind < WEAPON_KINDS; kind++) {
        const uint16_t def = career_station_def(station, kind);
        // How far a falling weapon carries hangs on the height it is let go
        // from, which the check cannot know: it is not counted.
        if (!def || def == WPN_DEF_GUN || !exe_ds_byte(uint32_t(def) + WPN_DEF_GUIDED) ||
            (exe_ds_byte(uint32_t(def) + WPN_DEF_FLAGS) & WPN_FALLS))
          continue;
        const int64_t r =
            std::min(int64_t(wpn_detect_reach(def, cls, factors)), int64_t(wpn_flight_reach(def)) - PILOT_ROOM);
        for (int rank = 0; rank < PILOT_RANKS; rank++)
          if (frontend_weapons_mountable(station, kind, rank)) best[rank] = std::max(best[rank], r);
      }
    }
    reach = std::min(reach, *std::min_element(best, best + PILOT_RANKS));
  }
  return reach < 0 ? -1 : reach;
}

// The L1 distance (feet) from (x, z) to the map 0..x_max by 0..z_max.
int64_t off_the_map(int64_t x, int64_t z, int32_t x_max, int32_t z_max) {
  auto out = [](int64_t v, int32_t top) { return v < 0 ? -v : v > top ? v - top : 0; };
  return out(x, x_max) + out(z, z_max);
}

// "only within N ft of it", or "only on the map" when nothing past it is met.
void reach_words(int64_t reach, char* out, size_t size) {
  if (reach <= 0) std::snprintf(out, size, "only on the map");
  else std::snprintf(out, size, "only within %lld ft of it", static_cast<long long>(reach));
}

// The starts to judge a resolved point from: every start the mission may
// have for a point near the start, else one that changes nothing.
const std::vector<CustomResolved>& starts_of(const CustomResolved& r, const Shared& s) {
  static const std::vector<CustomResolved> absolute = {CustomResolved{}};
  return r.mode == 5 ? s.starts : absolute;
}

// The reach past the map of each type, to destroy and to photograph, worked
// out once a check: it reads every station's weapons at every time of day.
struct Reaches {
  int year_index;
  std::vector<int64_t> known[2];  // by type number; INT64_MIN not yet known
  int64_t of(int type_number, bool destroy) {
    std::vector<int64_t>& v = known[destroy ? 1 : 0];
    if (v.empty()) v.assign(256, INT64_MIN);
    int64_t& r = v[size_t(type_number & 0xFF)];
    if (r == INT64_MIN) r = reach_past_map(type_number, destroy, year_index);
    return r;
  }
};

// Objective i meets objects[k] standing at (x, z) ft, or the check refuses it.
bool target_in_reach(CustomErrorState* error, const CustomMission* m, int i, int k, int64_t x, int64_t z,
                     int32_t x_max, int32_t z_max, Reaches* reaches) {
  const CustomObjective& q = m->objectives[i];
  const CustomObject& o = m->objects[k];
  const bool destroy = q.type == CUSTOM_DESTROY;
  uint16_t cls = 0, desc = 0;
  mission_command_lookup(o.type_number, &cls, &desc);
  // A weapon finds what is not global through the collision world's trees.
  if (destroy && !mission_class_global(cls) &&
      (x < 0 || z < 0 || x >= COLLIDE_TREE_SPAN_FT || z >= COLLIDE_TREE_SPAN_FT)) {
    custom_error_fit(
        error, q.target_line,
        [&](const char* type) {
          return custom_message("objectives[%d]: objects[%d] (%s) lies at x %lld, z %lld ft, where no weapon strikes "
                                "it: the game's weapons find one of its type only at x and z 0..%d ft",
                                i, k, type, static_cast<long long>(x), static_cast<long long>(z),
                                int(COLLIDE_TREE_SPAN_FT - 1));
        },
        [&](size_t room) { return custom_fit_name(o.type_name, room); });
    return false;
  }
  const int64_t off = off_the_map(x, z, x_max, z_max);
  if (off == 0) return true;
  const int64_t reach = reaches->of(o.type_number, destroy);
  if (off <= reach) return true;
  char within[48];
  reach_words(reach, within, sizeof within);
  custom_error_fit(
      error, q.target_line,
      [&](const char* type) {
        return custom_message("objectives[%d]: objects[%d] (%s) lies at x %lld, z %lld ft, %lld ft off the map of %d "
                              "(0..%d by 0..%d ft): the aircraft stays on the map, and the pilot %s one %s",
                              i, k, type, static_cast<long long>(x), static_cast<long long>(z),
                              static_cast<long long>(off), 1991 + m->year_index, int(x_max), int(z_max),
                              destroy ? "destroys" : "photographs", within);
      },
      [&](size_t room) { return custom_fit_name(o.type_name, room); });
  return false;
}

// The year's map in feet: false for an image without bounds, which keeps
// nothing in.
bool map_feet(int year_index, int32_t* x_max, int32_t* z_max) {
  exe_world_bounds(year_index, x_max, z_max);
  *x_max >>= 8;
  *z_max >>= 8;
  return *x_max > 0 && *z_max > 0;
}

// A target to destroy or photograph is judged where it stands; a point near
// the start from every start the mission may have.
bool targets_on_the_map(CustomErrorState* error, const Shared& s) {
  const CustomMission* m = s.m;
  int32_t x_max = 0, z_max = 0;
  if (!map_feet(m->year_index, &x_max, &z_max)) return true;
  Reaches reaches{m->year_index, {}};
  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective& q = m->objectives[i];
    if (q.type != CUSTOM_DESTROY && q.type != CUSTOM_PHOTOGRAPH) continue;
    for (int k = 0; k < m->object_count; k++) {
      if (!s.names(i, k)) continue;
      const CustomResolved& r = s.objects[size_t(k)];
      for (const CustomResolved& start : starts_of(r, s)) {
        const int64_t x = int64_t(r.x) + (r.mode == 5 ? start.x : 0), z = int64_t(r.z) + (r.mode == 5 ? start.z : 0);
        if (!target_in_reach(error, m, i, k, x, z, x_max, z_max, &reaches)) return false;
      }
    }
  }
  return true;
}

// A pickup's helicopter flies its script from the flight's start whatever
// the aircraft does: nothing in it waits for the player. Every flight ends
// after GAME_LAST_SECOND, the aircraft on its runway or not, so a zone the
// helicopter cannot fly to, land and wait at, and come home from by then can
// never be met. The AI's own schedule and movement fly it, alone, in the
// longest frames the flight's clock takes, which put each of its steps on a
// whole second. A flight's shorter frames step it a little later each time
// and bring it home up to about a minute later, or under 20 s sooner: it
// must be home PICKUP_SPARE_SECONDS before the flight ends.
constexpr int PICKUP_SPARE_SECONDS = 120;

struct PickupFlight {
  int home;          // the game second it is home in; -1 not by GAME_LAST_SECOND
  int64_t distance;  // ft from its own point to the zone's
};

// Objective i's helicopter, of class cls, from the start given.
PickupFlight pickup_flight(const CustomMission* m, int i, int k, uint16_t cls, const CustomResolved& zone,
                           const CustomResolved& helicopter, const CustomResolved& start) {
  // The loader gives the script the zone's and the helicopter's points in
  // two slots and relocates it, and leaves the helicopter at its own point
  // on its rest height.
  const MissionXZ zone_at = custom_loaded_point(zone, start.x, start.z);
  const MissionXZ own_at = custom_loaded_point(helicopter, start.x, start.z);
  const MissionPoint points[MISSION_SLOTS] = {{zone_at.x, int32_t(uint32_t(zone.alt) << 8), zone_at.z},
                                               {own_at.x, int32_t(uint32_t(helicopter.alt) << 8), own_at.z}};
  const uint16_t ids[MISSION_SLOTS] = {};
  Bytes script = custom_pickup_script(m->objectives[i], i, 0, 1);
  mission_relocate_script(script.data(), script.size(), points, ids, MissionPoint{});
  AiScriptRun run{};
  run.cls = cls;
  run.desc = exe_ds_word(cls);  // the descriptor of an object of a class
  run.position[0] = own_at.x;
  run.position[1] = int32_t(uint32_t(points[1].y) + exe_ds_word(uint32_t(run.desc) + EXE_DESC_HEIGHT));
  run.position[2] = own_at.z;
  run.heading = m->objects[k].heading;
  run.script = script.data();
  run.length = int(script.size());
  run.event = CUSTOM_PICKUP_EVENT + 1 + 2 * i;
  run.frame_ticks = GAME_FRAME_TICKS_MAX;
  run.last_second = GAME_LAST_SECOND;
  const double dx = (double(zone_at.x) - own_at.x) / 256, dz = (double(zone_at.z) - own_at.z) / 256;
  return {ai_script_event_second(run), std::llround(std::sqrt(dx * dx + dz * dz))};
}

// From every start the mission may have when the zone or the helicopter is
// near it.
bool pickups_home_in_time(CustomErrorState* error, const Shared& s) {
  const CustomMission* m = s.m;
  const int deadline = GAME_LAST_SECOND - PICKUP_SPARE_SECONDS;
  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective& q = m->objectives[i];
    const int w = q.type == CUSTOM_PROTECT && q.has_pickup ? custom_waypoint_find(m, q.pickup_at) : -1;
    const int k = w >= 0 ? custom_object_find(m, q.pickup_by) : -1;
    if (k < 0) continue;  // the parse has made sure both exist
    uint16_t cls = 0, desc = 0;
    mission_command_lookup(m->objects[k].type_number, &cls, &desc);
    const CustomResolved& zone = s.waypoints[size_t(w)];
    const CustomResolved& helicopter = s.objects[size_t(k)];
    for (const CustomResolved& start : starts_of(zone.mode == 5 ? zone : helicopter, s)) {
      const PickupFlight f = pickup_flight(m, i, k, cls, zone, helicopter, start);
      if (f.home >= 0 && f.home <= deadline) continue;
      const std::string when = f.home >= 0 ? "home at " + std::to_string(f.home) + " s"
                                           : "not home by " + std::to_string(GAME_LAST_SECOND) + " s";
      custom_error_fit(
          error, q.line,
          [&](const char* type) {
            return custom_message("objectives[%d].pickup.at: \"%s\" lies %lld ft from the helicopter (%s): at %d "
                                  "ft/s, landing and waiting %d s, it is %s, but must be home by %d s, %d s before "
                                  "every flight ends",
                                  i, m->waypoints[w].name, static_cast<long long>(f.distance), type,
                                  int(ai_class_top_speed(cls)), q.wait, when.c_str(), deadline,
                                  PICKUP_SPARE_SECONDS);
          },
          [&](size_t room) { return custom_fit_name(m->objects[k].type_name, room); });
      return false;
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
  for (const std::string& name : place_names(world, airbases)) {
    if (text.size() >= LIST_FULL || text.find(name) != std::string::npos) continue;
    if (!text.empty()) append_limited(text, ", ", LIMIT);
    append_limited(text, name.c_str(), LIMIT);
  }
  if (!airbases && text.size() >= LIST_FULL) append_limited(text, ", ...", LIMIT);
  std::memcpy(out, text.c_str(), text.size() + 1);
}

bool custom_place_check(CustomErrorState* error, const CustomWorld* world, const CustomLocation* location,
                        const char* path, int year_index) {
  const int year = 1991 + year_index;
  const bool airbase = location->kind == CUSTOM_NAMED_BASE;
  if ((location->kind != CUSTOM_AT_PLACE && !airbase) || custom_find_base(world, location->name, airbase) >= 0)
    return true;
  char list[CUSTOM_NAME_LIST_SIZE];
  custom_list_names(world, airbase, list);
  // A list that does not fit beside the rest names the first of them and
  // counts the others.
  const auto fit = [&](size_t room) {
    if (custom_shown_length(list) <= room) return std::string(list);
    return custom_fit_list(place_names(world, airbase), room, false);
  };
  custom_error_fit(
      error, location->line,
      [&](const char* names) {
        if (airbase)
          return custom_message("%s: no air base \"%s\" in %d (%s, or random)", path, location->name, year, names);
        return custom_message("%s: no place \"%s\" in %d (towns: %s)", path, location->name, year, names);
      },
      fit);
  return false;
}

bool custom_mission_check(CustomMission* m, char* buffer, size_t capacity) {
  CustomErrorState error{buffer, buffer ? capacity : 0, false};
  if (error.capacity) buffer[0] = 0;
  if (!exe_image.data) {
    custom_error(&error, 0, "ZR44.EXE not loaded: the type names cannot be checked");
    return false;
  }
  custom_types_build();
  Shared shared;
  share_objectives(&shared, m);
  for (int i = 0; i < m->object_count; i++) {
    CustomObject& o = m->objects[i];
    const int found = custom_type_find(o.type_name);
    if (found >= 0) {
      o.type_number = g.types[size_t(found)].number;
      shared.types.push_back(found);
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
    if (std::strcmp(g.types[size_t(shared.types[size_t(k)])].kind, "helicopter") != 0) {
      custom_error(&error, o.line, "objectives[%d].pickup.by: \"%s\" is a %s, not a helicopter", i, o.pickup_by,
                   m->objects[k].type_name);
      return false;
    }
  }
  if (!targets_have_classes(&error, shared) || !objectives_compatible(&error, shared)) return false;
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
  share_positions(&shared, world);
  // The start and the landing are air bases or a waypoint: always in range.
  for (int i = 0; i < m->object_count; i++) {
    std::snprintf(path, sizeof path, "objects[%d]", i);
    if (!position_in_range(&error, &m->objects[i].position, shared.objects[size_t(i)], path)) return false;
  }
  for (int i = 0; i < m->waypoint_count; i++) {
    std::snprintf(path, sizeof path, "waypoints[%d]", i);
    if (!position_in_range(&error, &m->waypoints[i].position, shared.waypoints[size_t(i)], path)) return false;
  }
  return random_bases_left(&error, shared) && landing_clear_of_start(&error, shared) &&
         landing_by_a_runway(&error, shared) && targets_on_the_map(&error, shared) &&
         pickups_home_in_time(&error, shared);
}

uint64_t custom_checks_generation() { return g.generation; }

void custom_checks_reset() {
  g.generation++;
  g.types_built = false;
  g.types.clear();
  for (auto& w : g.worlds) w.reset();
}

/*
 * Compiles a parsed custom mission into the byte stream the game's mission loader reads, and then
 * ties the loaded objects back to the mission for scoring. `custom_mission_stream` records how
 * many objects are already loaded, then `custom_mission_compile` writes the stream: header, title,
 * start, pickup points, landing, waypoints for each variant, objects for each variant, and two END
 * bytes. The compile also fills the file-level `Compiler g`: a feet copy of the loaded world, the
 * emitted object records and the pickup slots. `custom_bind_objects` must run after the loader has
 * read the stream, because it replays `g.emitted` to find each object's runtime id.
 * `custom_mission_placement` works on its own, from the year's world file, to report where each
 * point will land.
 */
#include "custom/compile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "custom/check.h"
#include "custom/custom.h"
#include "custom/score.h"
#include "gameimage/mission.h"

namespace {

// Caps the records kept for binding; objects past the cap are still written to the stream but are
// never recorded.
constexpr int EMITTED_MAX = 2048;
constexpr int32_t START_Z_FEET = 1500;     // the start point lies this far short of its position
// Must stay START_Z_FEET × 256 (1500 × 256 = 384000). The raw value is used on loaded coordinates
// and the feet value on written ones.
constexpr int32_t START_Z_RAW = 384000;    // the same in 1/256 ft
constexpr int NAMES_MAX = 31;
constexpr int64_t AREA_MARGIN = 2560000;  // 10000 ft in 1/256 ft: an AI aircraft's patrol leg

constexpr uint8_t CMD_START = 0x00;
constexpr uint8_t CMD_LANDING = 0x01;
constexpr uint8_t CMD_POINT = 0x02;
constexpr uint8_t CMD_MARKER = 0x28;
constexpr uint8_t CMD_WAYPOINT = 0x43;
constexpr uint8_t CMD_VARIANTS = 0x84;
constexpr uint8_t CMD_SCATTER = 0x85;
constexpr uint8_t CMD_NO_SCORE = 0x8A;
constexpr uint8_t ATTR_HEADING = 0x80;
constexpr uint8_t ATTR_TIER1 = 0x82;
constexpr uint8_t ATTR_TIER3 = 0x83;
constexpr uint8_t ATTR_VARIANT = 0x84;
constexpr uint8_t ATTR_OBJECTIVE = 0x85;
constexpr uint8_t ATTR_SLOT = 0x86;
constexpr uint8_t ATTR_FRIEND = 0x87;
constexpr uint8_t ATTR_PLACE = 0x88;
constexpr uint8_t ATTR_SCRIPT = 0x89;
constexpr uint8_t END = 0xFF;
constexpr int NO_NAME = -1;

// One object as written: its index in `m->objects`, the variant it was written for, and its tier,
// so that binding can repeat the loader's filters.
struct Emitted {
  int32_t object;
  int32_t variant;  // -1 = every variant
  int32_t min_tier;
};

struct Compiler {
  CustomWorld world;  // the loaded world's locations, in feet
  std::vector<Emitted> emitted;
  // Slot numbers for each objective's pickup zone and helicopter point; -1 for an objective with
  // no pickup.
  int pickup_zone[CUSTOM_MAX_OBJECTIVES];
  int pickup_heli[CUSTOM_MAX_OBJECTIVES];
  // The number of runtime objects that existed before this mission's; the custom objects' ids are
  // counted from one past it.
  int object_base = 0;
};

// Shared by the compile and the later binding, so a second compile before binding replaces the
// emitted list that binding reads.
Compiler g;

// Copies the loaded `mission_state` locations, shifting 1/256 ft right by 8 to get feet (2560000
// becomes 10000 ft). The summary is left untouched, and indexes match `mission_state.locations`.
void build_world() {
  g.world.places.clear();
  g.world.names.clear();
  const MissionState& m = mission_state;
  for (int32_t i = 0; i < m.location_count; i++) {
    const MissionLocation& l = m.locations[i];
    g.world.places.push_back({l.type, l.name, l.x >> 8, l.z >> 8});
  }
  for (int32_t i = 0; i < m.place_name_count; i++) g.world.names.push_back(m.place_names[i]);
}

void put8(Bytes* s, uint8_t v) { s->push_back(v); }
// Little-endian: 0x1234 is written as 34 12.
void put16(Bytes* s, uint16_t v) {
  s->push_back(uint8_t(v));
  s->push_back(uint8_t(v >> 8));
}
void put_text(Bytes* s, const char* text) {
  s->insert(s->end(), text, text + std::strlen(text));
  s->push_back(0);
}
void put_zeros(Bytes* s, int n) { s->insert(s->end(), size_t(n), 0); }
// The position of a marker or waypoint that stands at the previous point.
void put_at_previous(Bytes* s) {
  put8(s, 0x04);
  put_zeros(s, 9);
}

// The place name a point carries in its slot: its location's, else the
// nearest named place's for an absolute position.
int name_index(const CustomResolved& r) {
  // A resolved location's own name wins even when offsets move the point. Only an absolute point
  // (mode 1) falls back to the nearest named place.
  if (r.location >= 0 && g.world.places[size_t(r.location)].name != 255) return g.world.places[size_t(r.location)].name;
  if (r.mode != 1) return NO_NAME;
  int best = NO_NAME;
  int64_t best_distance = 0;
  for (const CustomPlace& p : g.world.places) {
    if (p.type < 1 || p.type > 7 || p.name == 255) continue;
    // Nearest by |dx| + |dz|: for places at (0,0) and (100,50) and a point at (60,40), the
    // distances are 100 and 50, so the second wins. On a tie the earlier place is kept.
    const int64_t d = std::llabs(int64_t(p.x) - r.x) + std::llabs(int64_t(p.z) - r.z);
    if (best == NO_NAME || d < best_distance) {
      best = p.name;
      best_distance = d;
    }
  }
  return best;
}

// Marks the resolved location used so that the scatter leaves it alone.
void mark_used(const CustomResolved& r) {
  // Indexes of `g.world.places` equal `mission_state.locations` because build_world copies them in
  // order; the bound check guards against a stale index.
  if (r.location >= 0 && r.location < mission_state.location_count) mission_state.locations[r.location].used = 1;
}

// A start or landing: a random air base, or its resolved position.
CustomResolved put_place(Bytes* s, const CustomMission* m, const CustomLocation& loc) {
  // Returns the resolved point so that callers could reuse it; both branches mark any resolved
  // location as used.
  CustomResolved r = custom_resolve_location(m, &loc, 0);
  if (loc.kind == CUSTOM_RANDOM_BASE) {
    put8(s, 0x02);
    put8(s, MISSION_LOCATION_AIRBASE);
  } else {
    custom_put_location(s, r);
  }
  mark_used(r);
  return r;
}

// A point command carrying a slot, then the slot's place name when there is one, then its
// location.
void put_slot_point(Bytes* s, int slot, const CustomResolved& r) {
  put8(s, CMD_POINT);
  put8(s, ATTR_SLOT);
  put8(s, uint8_t(slot));
  const int name = name_index(r);
  if (name != NO_NAME) {
    put8(s, ATTR_PLACE);
    put8(s, uint8_t(name));
  }
  custom_put_location(s, r);
}

}  // namespace

// Builds a pickup helicopter's script: a run of steps, each a 16-bit time and an op byte, some
// followed by extra bytes. `a` is the zone slot and `b` the helicopter's own slot, so the `fly`
// steps use op 248 + slot (slot 3 gives 251). The script posts event CUSTOM_PICKUP_EVENT + 2 ×
// objective after the wait and the next number after reaching `b`. For objective 2 these are base
// + 4 and base + 5. It ends with op 0xFF.
Bytes custom_pickup_script(const CustomObjective& o, int objective, int a, int b) {
  Bytes s;
  auto step = [&](uint16_t time, uint8_t op) {
    put16(&s, time);
    put8(&s, op);
  };
  auto fly = [&](uint16_t time, int slot, bool short_of) {
    step(time, uint8_t(248 + slot));
    put_zeros(&s, 7);
    if (short_of) {
      put8(&s, 0xF8);  // z - 2048 ft
      put8(&s, 0xFF);
    } else {
      put_zeros(&s, 2);
    }
  };
  auto message = [&](const char* text) {
    step(0, 0xEF);
    put_text(&s, text);
  };
  constexpr uint16_t NONE = 0xFFFF, ARRIVAL = 0xFFFE;
  step(0, 0xF1);
  step(5, 0x00);
  step(ARRIVAL, 0x0A);
  fly(ARRIVAL, a, true);
  message(o.approach);
  step(0, 0xF2);
  fly(ARRIVAL, a, false);
  fly(30, a, false);
  fly(ARRIVAL, a, true);
  step(ARRIVAL, uint8_t(243 + a));
  put_zeros(&s, 4);
  put8(&s, 0xFC);  // z - 1024 ft
  put8(&s, 0xFF);
  // The wait is cut to 16 bits.
  step(uint16_t(o.wait), 0x00);
  step(0, 0xF0);
  put16(&s, uint16_t(CUSTOM_PICKUP_EVENT + 2 * objective));
  message(o.leave);
  step(ARRIVAL, 0x0A);
  fly(ARRIVAL, a, true);
  step(0, 0xF1);
  fly(ARRIVAL, b, false);
  step(ARRIVAL, uint8_t(243 + b));
  put_zeros(&s, 6);
  step(0, 0xF0);
  put16(&s, uint16_t(CUSTOM_PICKUP_EVENT + 1 + 2 * objective));
  message(o.home);
  step(NONE, 0x00);
  step(0, 0xFF);
  return s;
}

namespace {

// An objective by id or group marks the object as a target of the mission.
bool named_by_objective(const CustomMission* m, const CustomObject& o) {
  // Only destroy and photograph objectives with a target other than "all" mark objects; "all" is
  // left to the objects' own flags.
  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective& q = m->objectives[i];
    if ((q.type != CUSTOM_DESTROY && q.type != CUSTOM_PHOTOGRAPH) || std::strcmp(q.target, "all") == 0) continue;
    if (custom_target_matches(&q, &o)) return true;
  }
  return false;
}

// Attributes follow the type byte in a fixed order: heading, tier, variant, objective, slot and
// place, friend, script. The location comes last.
void put_object(Bytes* s, const CustomMission* m, int index, int variant) {
  const CustomObject& o = m->objects[index];
  CustomResolved r = custom_resolve_location(m, &o.position, 0);
  // Only what flies is placed in the air: the loader would leave a vehicle,
  // a building or scenery hanging there for the whole flight.
  if (custom_type_stands(o.type_number)) r.alt = 0;
  put8(s, uint8_t(o.type_number));
  if (o.heading != 0) {
    put8(s, ATTR_HEADING);
    put16(s, uint16_t(o.heading));
  }
  // A tier other than 1 or 3 writes no tier attribute, so the object loads at any tier.
  if (o.min_tier == 1) put8(s, ATTR_TIER1);
  if (o.min_tier == 3) put8(s, ATTR_TIER3);
  // The variant attribute appears only for masked objects; unmasked ones are written once with
  // variant -1 and no attribute.
  if (o.variant_mask != 0) {
    put8(s, ATTR_VARIANT);
    put8(s, uint8_t(variant));
  }
  if (o.target || named_by_objective(m, o)) put8(s, ATTR_OBJECTIVE);
  if (o.slot != -1) {
    put8(s, ATTR_SLOT);
    put8(s, uint8_t(o.slot));
    const int name = name_index(r);
    if (name != NO_NAME) {
      put8(s, ATTR_PLACE);
      put8(s, uint8_t(name));
    }
  }
  const bool helicopter = o.pickup_objective >= 0;
  if (custom_object_friend(o)) put8(s, ATTR_FRIEND);
  if (helicopter) {
    const int q = o.pickup_objective;
    // Relies on `g.pickup_zone` and `g.pickup_heli` being filled earlier in the same compile,
    // before any object is written.
    const Bytes script = custom_pickup_script(m->objectives[q], q, g.pickup_zone[q], g.pickup_heli[q]);
    put8(s, ATTR_SCRIPT);
    // The script's length is written as 16 bits ahead of its bytes.
    put16(s, uint16_t(script.size()));
    s->insert(s->end(), script.begin(), script.end());
  }
  custom_put_location(s, r);
  mark_used(r);
  // Records the object in write order; binding counts runtime ids in this same order.
  if (int(g.emitted.size()) < EMITTED_MAX) g.emitted.push_back({index, variant, o.min_tier});
}

// The first type-6 location at the point, or "base".
void base_name_at(int32_t x, int32_t z, char out[NAMES_MAX + 1]) {
  const MissionState& m = mission_state;
  std::snprintf(out, NAMES_MAX + 1, "%s", "base");
  for (int32_t i = 0; i < m.location_count; i++) {
    const MissionLocation& l = m.locations[i];
    if (l.type == MISSION_LOCATION_AIRBASE && l.x == x && l.z == z) {
      std::snprintf(out, NAMES_MAX + 1, "%s", mission_place_name(l.name));
      return;
    }
  }
}

// A null name, or any name not beginning "*CM", is not a custom mission.
bool is_custom_name(const char* name) { return name && std::strncmp(name, "*CM", 3) == 0; }

// A coordinate in feet as the loader reads its 24 bits back: 1/256 ft.
int32_t loaded_coord(int32_t feet) { return int32_t(uint32_t(feet) << 8); }

// The target area (x min, x max, z min, z max), which the 1990 missions give
// with a command of their stream and a custom mission's stream cannot, its
// start being perhaps a random air base: the start, the landing, the
// waypoints and the mission's objects as loaded, with a patrol leg all round.
// Destroying what lies inside scores, and the AI's aircraft patrol and close
// on the player inside it.
void set_target_area(const CustomMission* m) {
  // Called after binding, because it reads objects through their bound runtime ids. Box edges are
  // kept in 64 bits, widened by the margin, then clamped: x from -1000 to 5000 becomes
  // -2561000..2565000.
  MissionState& st = mission_state;
  int64_t lo[2] = {st.start_point.x, st.start_point.z}, hi[2] = {lo[0], lo[1]};
  auto take = [&](int64_t x, int64_t z) {
    lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
    lo[1] = std::min(lo[1], z), hi[1] = std::max(hi[1], z);
  };
  take(st.landing_point.x, st.landing_point.z);
  for (int32_t w = 0; w < std::min<int32_t>(st.waypoint_count, MISSION_WAYPOINTS); w++)
    take(st.waypoints[w].x, st.waypoints[w].z);
  for (int i = 0; i < m->object_count; i++)
    if (const MissionObject* o = mission_object(custom_score_runtime_id(i))) take(o->x, o->z);
  auto bound = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  for (int k = 0; k < 2; k++) {
    st.target_area[2 * k] = bound(lo[k] - AREA_MARGIN);
    st.target_area[2 * k + 1] = bound(hi[k] + AREA_MARGIN);
  }
}

}  // namespace

// Writes the low three bytes, little-endian: -1 gives FF FF FF, and anything beyond 24 bits loses
// its top byte.
void custom_put24(Bytes* s, int32_t value) {
  const uint32_t v = uint32_t(value);
  s->push_back(uint8_t(v));
  s->push_back(uint8_t(v >> 8));
  s->push_back(uint8_t(v >> 16));
}

void custom_put_location(Bytes* s, const CustomResolved& r) {
  // Mode 2 is a random air base, mode 5 an offset from the start, and otherwise the point is
  // absolute. Altitude 0 selects the two-coordinate form.
  if (r.mode == 2) {
    put8(s, 0x02);
    put8(s, MISSION_LOCATION_AIRBASE);
  } else if (r.mode == 5) {
    put8(s, 0x05);
    custom_put24(s, r.x);
    custom_put24(s, r.alt);
    // The start lies 1500 ft short of its base, so adding it back measures the offset from the
    // base: an offset z of 0 is written as 1500.
    custom_put24(s, int32_t(uint32_t(r.z) + uint32_t(START_Z_FEET)));
  } else if (r.alt != 0) {
    put8(s, 0x00);
    custom_put24(s, r.x);
    custom_put24(s, r.alt);
    custom_put24(s, r.z);
  } else {
    put8(s, 0x01);
    custom_put24(s, r.x);
    custom_put24(s, r.z);
  }
}

// Begins with the location's own coordinates as absolute (mode 1, no location). A named place or
// base that is found adds the place's coordinates; one that is not found leaves the offsets as
// coordinates. A null world means the compiler's copy of the loaded world.
CustomResolved custom_resolve_location(const CustomMission* m, const CustomLocation* loc, int depth,
                                       const CustomWorld* world) {
  if (!world) world = &g.world;
  CustomResolved r{1, loc->x, loc->z, loc->alt, -1};
  switch (loc->kind) {
    case CUSTOM_AT_PLACE:
    case CUSTOM_NAMED_BASE: {
      const int found = custom_find_base(world, loc->name, loc->kind == CUSTOM_NAMED_BASE);
      if (found >= 0) {
        r.location = found;
        r.x = int32_t(uint32_t(world->places[size_t(found)].x) + uint32_t(loc->x));
        r.z = int32_t(uint32_t(world->places[size_t(found)].z) + uint32_t(loc->z));
      }
      break;
    }
    case CUSTOM_NEAR_START: r.mode = 5; break;
    case CUSTOM_RANDOM_BASE: r.mode = 2; break;
    // Follows near-object chains to CUSTOM_NEAR_FOLLOWED levels. `unfollowed` names the object
    // where following stopped, and `root` names the last object of a fully followed chain. The
    // additions wrap through unsigned.
    case CUSTOM_NEAR_OBJECT: {
      // The parse has found the object; a record it did not fill is searched.
      int k = loc->near_object;
      if (k < 0 || k >= m->object_count || std::strcmp(m->objects[k].id, loc->name) != 0)
        k = custom_object_find(m, loc->name);
      if (k >= 0 && depth < CUSTOM_NEAR_FOLLOWED) {
        const CustomResolved near = custom_resolve_location(m, &m->objects[k].position, depth + 1, world);
        // Offsets from the start stay mode 5; everything else becomes absolute. The location is
        // not carried over, so such a point gets no location name.
        r.mode = near.mode == 5 ? 5 : 1;
        r.x = int32_t(uint32_t(loc->x) + uint32_t(near.x));
        r.z = int32_t(uint32_t(loc->z) + uint32_t(near.z));
        r.unfollowed = near.unfollowed;
        r.root = near.unfollowed >= 0 ? -1 : near.root >= 0 ? near.root : k;
      } else if (k >= 0) {
        r.unfollowed = k;  // the offsets stay as coordinates
      }
      break;
    }
    default: break;
  }
  return r;
}

// Where the loader puts the start: a base at (1000, 2000) ft gives x 256000 and z 512000 - 384000
// = 128000 raw.
MissionXZ custom_loaded_start(int32_t x, int32_t z) {
  return {loaded_coord(x), int32_t(uint32_t(loaded_coord(z)) - uint32_t(START_Z_RAW))};
}

MissionXZ custom_loaded_point(const CustomResolved& r, int32_t start_x, int32_t start_z) {
  // A mode-5 point is the loaded start plus (offset + 1500 ft) × 256, which equals the base plus
  // the offset.
  if (r.mode != 5) return {loaded_coord(r.x), loaded_coord(r.z)};
  const MissionXZ start = custom_loaded_start(start_x, start_z);
  return {int32_t(uint32_t(start.x) + uint32_t(loaded_coord(r.x))),
          int32_t(uint32_t(start.z) + uint32_t(loaded_coord(int32_t(uint32_t(r.z) + uint32_t(START_Z_FEET)))))};
}

int custom_landing_waypoint(const CustomMission* m) {
  // -1 unless the landing names a waypoint, and also when that waypoint is not found.
  return m->landing_at_waypoint ? custom_waypoint_find(m, m->landing.name) : -1;
}

// A pickup helicopter is always written as a friend.
bool custom_object_friend(const CustomObject& o) { return o.friendly || o.pickup_objective >= 0; }

// Reports, in whole feet, where the loader will put the start, the origin, each object, each
// waypoint and the landing. A point that cannot be known instead carries a reason. It uses the
// year's world file, not the loaded world.
void custom_mission_placement(const CustomMission* m, CustomPlacement* out) {
  *out = CustomPlacement{};
  // Year index 0 is 1991.
  const int year = 1991 + m->year_index;
  const CustomWorld* world = custom_world_places(m->year_index);
  char why[160];
  auto unplaced = [](const char* reason) {
    CustomPlaced p;
    p.reason = reason;
    return p;
  };
  const bool random_start = m->start.kind == CUSTOM_RANDOM_BASE;
  CustomResolved start = world ? custom_resolve_location(m, &m->start, 0, world) : CustomResolved{};
  if (!world) {
    std::snprintf(why, sizeof why, "the map of %d cannot be read", year);
    out->start = out->origin = out->landing = unplaced(why);
  } else if (random_start) {
    out->start = unplaced("a random air base: the game draws one for each flight");
  } else if (start.location < 0) {
    std::snprintf(why, sizeof why, "no air base \"%s\" in %d", m->start.name, year);
    out->start = unplaced(why);
  } else {
    const MissionXZ at = custom_loaded_start(start.x, start.z);
    // The reported start is the loaded start, 1500 ft short of the base, named after the base.
    out->start = {true, at.x >> 8, at.z >> 8, world->name(world->places[size_t(start.location)].name), ""};
  }
  const bool start_known = out->start.placed;
  std::snprintf(why, sizeof why, "placed from the start, which is at no air base of the %d map", year);
  const std::string from_start =
      random_start ? "placed from the start, a random air base that the game draws for each flight" : why;

  // The loader's position of a resolved point (1/256 ft) in whole feet.
  auto loaded = [&](const CustomResolved& r) {
    const MissionXZ at = custom_loaded_point(r, start.x, start.z);
    return CustomPlaced{true, at.x >> 8, at.z >> 8, "", ""};
  };
  // A mode-5 point with zero offsets lands on the start's air base, which is the origin that
  // offsets near the start measure from.
  if (start_known) out->origin = loaded({5, 0, 0, 0, -1});
  else if (world) out->origin = unplaced(out->start.reason.c_str());

  // A place the world does not have leaves the compiler its offsets as
  // coordinates; so does every chain of near-offsets that the compiler
  // follows to it.
  auto nowhere = [&](const CustomLocation& l) {
    return (l.kind == CUSTOM_AT_PLACE || l.kind == CUSTOM_NAMED_BASE) &&
           custom_find_base(world, l.name, l.kind == CUSTOM_NAMED_BASE) < 0;
  };

  auto point = [&](const CustomLocation& l) {
    if (!world) return unplaced(out->start.reason.c_str());
    if (l.kind == CUSTOM_RANDOM_BASE) return unplaced("a random air base: the game draws one for each flight");
    if (nowhere(l)) {
      std::snprintf(why, sizeof why, l.kind == CUSTOM_NAMED_BASE ? "no air base \"%s\" in %d" : "no place \"%s\" in %d",
                    l.name, year);
      return unplaced(why);
    }
    const CustomResolved r = custom_resolve_location(m, &l, 0, world);
    // A chain that ends at an object standing at a missing place inherits that object's unknown
    // position.
    if (r.root >= 0 && nowhere(m->objects[r.root].position)) {
      std::snprintf(why, sizeof why, "near \"%s\", and so from a place that the %d map does not have", l.name, year);
      return unplaced(why);
    }
    // Offsets from a random or unknown start have no fixed position.
    if (r.mode == 5 && !start_known) return unplaced(from_start.c_str());
    CustomPlaced p = loaded(r);
    if (r.location >= 0) p.name = world->name(world->places[size_t(r.location)].name);
    return p;
  };
  // One entry for each object and each waypoint, in the mission's order.
  for (int i = 0; i < m->object_count; i++) out->objects.push_back(point(m->objects[i].position));
  for (int w = 0; w < m->waypoint_count; w++) out->waypoints.push_back(point(m->waypoints[w].position));
  out->landing_waypoint = custom_landing_waypoint(m);
  if (out->landing_waypoint >= 0) {
    // The landing copies its waypoint's placement but takes the waypoint's name.
    out->landing = out->waypoints[size_t(out->landing_waypoint)];
    out->landing.name = m->waypoints[out->landing_waypoint].name;
  } else if (world) {
    out->landing = point(m->landing);
  }
}

void custom_set_object_base(int count) { g.object_base = count; }

// Sections are written in a fixed order: header and title, scoring and variant commands, start,
// pickup points, landing, waypoints for each variant, objects for each variant, scatter, end.
Bytes custom_mission_compile(const CustomMission* m, bool exploring) {
  Bytes s;
  s.reserve(4096);
  build_world();
  g.emitted.clear();
  static const uint8_t HEADER[] = {0x19, 0x63, 0x20, 0x06, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x87};
  s.insert(s.end(), std::begin(HEADER), std::end(HEADER));
  put_text(&s, m->title);
  // Exploring writes the no-score command.
  if (exploring) put8(&s, CMD_NO_SCORE);
  if (m->variants != 0) {
    put8(&s, CMD_VARIANTS);
    put8(&s, uint8_t(m->variants));
  }

  // The start is followed by a TAKEOFF marker and waypoint number 0, both at the start's position.
  put8(&s, CMD_START);
  put_place(&s, m, m->start);
  put8(&s, CMD_MARKER);
  put_text(&s, "TAKEOFF");
  put_at_previous(&s);
  put8(&s, CMD_WAYPOINT);
  put8(&s, 0);
  put_text(&s, "TAKEOFF");
  put_at_previous(&s);

  // Pickup points: the zone and the helicopter's own point in free slots.
  bool used[6] = {};
  for (int i = 0; i < m->object_count; i++)
    if (m->objects[i].slot >= 0 && m->objects[i].slot <= 4) used[m->objects[i].slot] = true;
  auto take_slot = [&]() {
    int slot = 0;
    while (slot < 5 && used[slot]) slot++;
    used[slot] = true;
    return slot;
  };
  for (int q = 0; q < CUSTOM_MAX_OBJECTIVES; q++) g.pickup_zone[q] = g.pickup_heli[q] = -1;
  for (int q = 0; q < m->objective_count; q++) {
    const CustomObjective& o = m->objectives[q];
    if (!o.has_pickup) continue;
    g.pickup_zone[q] = take_slot();
    g.pickup_heli[q] = take_slot();
    const int w = custom_waypoint_find(m, o.pickup_at);
    const int h = custom_object_find(m, o.pickup_by);
    // Both slots are still taken even when no points are written.
    if (w < 0 || h < 0) continue;  // the parse has made sure both exist
    put_slot_point(&s, g.pickup_zone[q], custom_resolve_location(m, &m->waypoints[w].position, 0));
    put_slot_point(&s, g.pickup_heli[q], custom_resolve_location(m, &m->objects[h].position, 0));
  }

  // The landing, numbered after the waypoints of variant 0.
  const int variants = custom_variant_count(m);
  int n = 0;
  // `n` counts the waypoints in variant 0. The landing is numbered n + 1, or n when it is one of
  // those waypoints and so is left out of the run below. Example: with three waypoints, the others
  // are numbered 1 and 2 and the landing 3.
  for (int w = 0; w < m->waypoint_count; w++) n += custom_in_variant(m->waypoints[w].variant_mask, 0);
  const int landing_waypoint = custom_landing_waypoint(m);
  put8(&s, CMD_LANDING);
  const char* landing_name = "LANDING";
  int landing_number = n + 1;
  if (landing_waypoint >= 0) {
    put_place(&s, m, m->waypoints[landing_waypoint].position);
    landing_name = m->waypoints[landing_waypoint].name;
    landing_number = n;
  } else {
    put_place(&s, m, m->landing);
  }
  put8(&s, CMD_MARKER);
  put_text(&s, landing_name);
  put_at_previous(&s);
  put8(&s, CMD_WAYPOINT);
  put8(&s, uint8_t(landing_number));
  put_text(&s, landing_name);
  put_at_previous(&s);

  // Numbering restarts at 1 for each variant. Each waypoint is a marker at its position plus a
  // waypoint at that position, tagged with the variant only when the mission has variants.
  for (int v = 0; v < variants; v++) {
    int number = 1;
    for (int w = 0; w < m->waypoint_count; w++) {
      const CustomWaypoint& wp = m->waypoints[w];
      if (w == landing_waypoint || !custom_in_variant(wp.variant_mask, v)) continue;
      const CustomResolved r = custom_resolve_location(m, &wp.position, 0);
      put8(&s, CMD_MARKER);
      put_text(&s, wp.name);
      if (m->variants) {
        put8(&s, ATTR_VARIANT);
        put8(&s, uint8_t(v));
      }
      custom_put_location(&s, r);
      put8(&s, CMD_WAYPOINT);
      put8(&s, uint8_t(number));
      put_text(&s, wp.name);
      if (m->variants) {
        put8(&s, ATTR_VARIANT);
        put8(&s, uint8_t(v));
      }
      put_at_previous(&s);
      number++;
    }
  }

  // An unmasked object is written once, with variant -1. A masked one is written for each set bit
  // below the variant count: mask 0b101 with 3 variants writes variants 0 and 2.
  for (int i = 0; i < m->object_count; i++) {
    const int32_t mask = m->objects[i].variant_mask;
    for (int v = 0; v < variants; v++) {
      if (mask == 0) {
        if (v == 0) put_object(&s, m, i, -1);
      } else if (mask & (1 << v)) {
        put_object(&s, m, i, v);
      }
    }
  }
  // Written last; locations already marked used are left alone by the scatter.
  if (m->populate) put8(&s, CMD_SCATTER);
  put8(&s, END);
  put8(&s, END);
  return s;
}

bool custom_mission_stream(const char* name, Bytes* out) {
  CustomMission* m = custom_active_mission();
  if (!is_custom_name(name) || !m) return false;
  // Must come before the compile's objects load, so that binding can count ids from the objects
  // already present.
  custom_set_object_base(mission_state.object_count);
  *out = custom_mission_compile(m, custom_exploring());
  // When ZR_MISSION_STREAM names a path, a copy of the stream is written there.
  if (const char* path = std::getenv("ZR_MISSION_STREAM"); path && *path)
    paths_write_output(path, out->data(), out->size());  // a file that cannot be written is ignored
  return true;
}

const MissionLogicOps* custom_mission_hooks(const char* name) {
  CustomMission* m = custom_active_mission();
  if (!is_custom_name(name) || !m) return nullptr;
  return custom_bind_objects(m);
}

// Repeats the loader's tier and variant filters over `g.emitted`. An entry that passes takes the
// next id from object_base + 1. An entry whose runtime type differs is logged and left unbound,
// but it has still used up its id.
const MissionLogicOps* custom_bind_objects(CustomMission* m) {
  custom_score_reset(m);
  const MissionState& st = mission_state;
  const bool trace = std::getenv("ZR_MISSION_TRACE") != nullptr;
  uint32_t id = uint32_t(g.object_base);
  for (const Emitted& e : g.emitted) {
    if ((e.min_tier == 1 && st.tier < 1) || (e.min_tier == 3 && st.tier < 3)) continue;
    if (e.variant != -1 && e.variant != st.variant) continue;
    id++;
    const CustomObject& o = m->objects[e.object];
    const MissionObject* runtime = mission_object(int(id));
    if (!runtime || runtime->type != o.type_number) {
      std::fprintf(stderr, "custom: %s: objects[%d] not where it should be (object %u); kills of it will not count\n",
                   m->path.c_str(), int(e.object), unsigned(id));
      continue;
    }
    custom_score_bind(e.object, uint16_t(id));
  }
  char start[NAMES_MAX + 1], landing[NAMES_MAX + 1];
  // Adds back the 1500 ft so that the start matches its air base's stored coordinates.
  base_name_at(st.start_point.x, int32_t(uint32_t(st.start_point.z) + uint32_t(START_Z_RAW)), start);
  base_name_at(st.landing_point.x, st.landing_point.z, landing);
  custom_score_set_places(start, landing);
  set_target_area(m);
  // When ZR_MISSION_TRACE is set, lists each bound object with its runtime id.
  for (int i = 0; trace && i < m->object_count; i++) {
    const uint16_t bound = custom_score_runtime_id(i);
    if (!bound) continue;
    const CustomObject& o = m->objects[i];
    std::fprintf(stderr, "custom: objects[%d] %s = object %u%s\n", i, o.id[0] ? o.id : o.type_name, unsigned(bound),
                 mission_object(bound)->objective ? " (target)" : "");
  }
  return custom_logic_ops();
}

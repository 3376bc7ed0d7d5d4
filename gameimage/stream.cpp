/*
 * Parses a mission or world stream into mission_state. load_block fetches the bytes into one of
 * two blocks. mission_parse_stream then checks a 4-byte header and runs the location, name,
 * command and blob parsers in that order over one shared cursor. Parsed data lives in file-level
 * vectors whose addresses are republished into the state whenever they grow. Reads past the end
 * yield filler and set a truncated flag, which each parser checks before trusting a value; random
 * draws happen in stream order, so the order of reads decides which locations, variants and
 * scattered objects a seed produces.
 */
#include "gameimage/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/archive.h"
#include "core/console.h"
#include "core/rng.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"

namespace {

// A stream's bytes with one NUL after them, so that every text inside the
// block ends inside it even when the stream cuts a text short.
struct StreamBlock {
  // Owns the stream bytes plus the added NUL.
  Bytes bytes;
  // Excludes the trailing NUL.
  size_t size = 0;
};

// Slots 0 and 1 hold two streams at once. Place names point into a block, so they stay valid only
// until that slot is reloaded or released.
StreamBlock g_blocks[2];
// Sized to the world's declared location count plus one and published as mission_state.locations.
std::vector<MissionLocation> g_locations;
// Pointers into the world stream's block, not copies.
std::vector<const char*> g_place_names;
std::vector<MissionObject> g_objects;
// Holds scripts back to back. Objects point into it, so it moves only through pool_reserve, which
// rebases those pointers.
std::vector<uint8_t> g_pool;
// Holds the last code blob of a stream parsed with keep_blob.
Bytes g_blob;
// -1 means no variant is forced.
int g_forced_variant = -1;

constexpr uint32_t OBJECTS_FIRST_CAPACITY = 512;
// World coordinates use 256 units per foot: 1500 x 256 = 384000.
constexpr int32_t START_Z_OFFSET = 384000;  // the player starts 1500 ft short of the start point
// Template rows are 6 bytes, so at most 10922 of them fit in 64 KiB.
constexpr int GROUP_TEMPLATE_ROWS_MAX = 0x10000 / 6;  // a template cannot be longer than the segment

MissionState& st() { return mission_state; }

// Two's-complement sums and differences of world coordinates, which the 1990
// game computed in 32 bits.
int32_t wrap_add(int32_t a, int64_t b) { return int32_t(uint32_t(int64_t(a) + b)); }
// Adds component by component with 32-bit wrap; for example, 0x7FFFFFFF plus 1 gives -2147483648.
MissionPoint point_add(const MissionPoint& a, const MissionPoint& d) {
  return {wrap_add(a.x, d.x), wrap_add(a.y, d.y), wrap_add(a.z, d.z)};
}

// Reads a descriptor's height word from the game's data segment.
uint16_t ground_height(uint16_t desc) { return exe_ds_word(uint32_t(desc) + EXE_DESC_HEIGHT); }

// A NUL-terminated text at the stream's position: its start in the block
// (terminated inside it) and the position after its NUL; a text without a
// NUL takes the rest of the stream and marks it truncated.
const char* read_text(MissionStream* s) {
  // Past the end, the result is the NUL placed after the stream, which reads as an empty text.
  if (s->pos >= s->size) {
    s->truncated = true;
    return reinterpret_cast<const char*>(s->data + s->size);
  }
  const char* start = reinterpret_cast<const char*>(s->data + s->pos);
  const void* nul = std::memchr(s->data + s->pos, 0, s->size - s->pos);
  if (!nul) {
    s->pos = s->size;
    s->truncated = true;
  } else {
    s->pos = size_t(static_cast<const uint8_t*>(nul) - s->data) + 1;
  }
  return start;
}

void skip(MissionStream* s, size_t n) {
  // Comparing against the remaining byte count avoids overflowing pos + n.
  if (n > s->size - s->pos) {
    s->pos = s->size;
    s->truncated = true;
  } else {
    s->pos += n;
  }
}

void copy_name(char* out, size_t cap, const char* text) {
  // cap must be at least 1. For example, cap 16 keeps at most 15 characters plus the NUL.
  size_t n = strnlen(text, cap - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

// Rebinds the state's pointers to the blocks behind them.
void sync_objects() {
  // Called after every object push, because a reallocation moves the array.
  st().objects = g_objects.empty() ? nullptr : g_objects.data();
  st().object_count = int32_t(g_objects.size());
  st().object_capacity = int32_t(g_objects.capacity());
}

bool rng_trace() { return std::getenv("ZR_RNG_TRACE") != nullptr; }

// The script pool: grows (when a script does not fit) to (length + used) x 2
// + 256 bytes, moving every object's script pointer with it.
bool pool_reserve(size_t length) {
  const size_t used = g_pool.size();
  if (length <= g_pool.capacity() - used) return true;
  // For example, with 100 bytes used, capacity 120 and a 50-byte script, (50 + 100) x 2 + 256 =
  // 556 bytes are reserved. This lets the caller's insert run without a further move that would
  // leave object pointers behind.
  const uint64_t want = (uint64_t(length) + used) * 2 + 256;
  if (want > 0x7FFFFFFF) return false;
  const uint8_t* old_base = g_pool.data();
  std::vector<uint8_t> bigger;
  bigger.reserve(size_t(want));
  bigger.assign(g_pool.begin(), g_pool.end());
  g_pool.swap(bigger);
  for (MissionObject& o : g_objects)
    if (o.script) o.script = g_pool.data() + (o.script - old_base);
  st().script_pool = g_pool.data();
  st().script_capacity = int32_t(g_pool.capacity());
  return true;
}

// A stored 24-bit coordinate in feet plus a point's whole feet.
void add_feet(uint8_t* p, int32_t point) {
  // Three little-endian bytes of signed feet, sign-extended from bit 23.
  int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
  if (v & 0x800000) v -= 0x1000000;
  // Works in 1/256-foot units and floors the result. For example, 10 ft plus 0x500 (5 ft) gives
  // 15, and 10 ft plus -128 gives 9. The result is wrapped to 24 bits.
  const int64_t sum = (int64_t(v) * 256 + point) >> 8;
  const uint32_t out = uint32_t(sum) & 0xFFFFFF;
  p[0] = uint8_t(out);
  p[1] = uint8_t(out >> 8);
  p[2] = uint8_t(out >> 16);
}

}  // namespace

// Rewrites a script in place once it sits in the pool. Records are walked by an opcode at offset 2
// of each: known opcodes have fixed sizes (2 otherwise), and 239 runs to its NUL. Opcode 21 gets
// its slot's object id. 248..253 become opcode 2 with the slot's or previous point added to x and
// z (and y for 253). 243..247 become opcode 11 with x and z added. A record that would run past
// the end is left unchanged.
void mission_relocate_script(uint8_t* s, size_t length, const MissionPoint* slot_points, const uint16_t* slot_ids,
                             const MissionPoint& previous_point) {
  size_t at = 0;
  // Stops once fewer than three bytes remain, or at a 239 record with no NUL.
  while (at + 2 < length) {
    const uint8_t op = s[at + 2];
    size_t step = 2;
    if (op == 0 || op == 9 || op == 10 || op == 11 || op == 22 || op == 241 || op == 242 || op == 254 ||
        op == 255) {
      step = 3;
    } else if (op == 238 || op == 240) {
      step = 5;
    } else if (op == 239) {
      const void* nul = std::memchr(s + at + 3, 0, length - (at + 3));
      if (!nul) break;
      // The step runs from the record's start through its NUL.
      step = size_t(static_cast<const uint8_t*>(nul) - s) - at + 1;
    } else if (op == 2) {
      step = 12;
    } else if (op == 21) {
      step = 11;
      if (at + 5 <= length) {
        const uint16_t slot = uint16_t(s[at + 3] | s[at + 4] << 8);
        // A slot index past 4 writes id 0. For example, slot 2 holding id 17 stores bytes 0x11
        // 0x00.
        const uint16_t id = slot <= 4 ? slot_ids[slot] : 0;
        s[at + 3] = uint8_t(id);
        s[at + 4] = uint8_t(id >> 8);
      }
    } else if (op >= 248 && op <= 253) {
      step = 12;
      if (at + step <= length) {
        // 248..252 map to slots 0..4.
        const MissionPoint& p = op == 253 ? previous_point : slot_points[op - 248];
        s[at + 2] = 2;
        add_feet(s + at + 3, p.x);
        if (op == 253) add_feet(s + at + 6, p.y);
        add_feet(s + at + 9, p.z);
      }
    } else if (op >= 243 && op <= 247) {
      step = 9;
      if (at + step <= length) {
        const MissionPoint& p = slot_points[op - 243];
        s[at + 2] = 11;
        add_feet(s + at + 3, p.x);
        add_feet(s + at + 6, p.z);
      }
    }
    at += step;
  }
}

namespace {

// The state of one parse pass: the cursor plus the flags the caller chose.
struct Parse {
  MissionStream s;
  const char* name;
  bool keep_blob;
  bool is_world;
  bool variant_seen = false;  // command 132

  // Always returns false, so callers can report and return in one statement.
  bool fail(const char* message, size_t offset) {
    mission_report_error(name, message, offset);
    return false;
  }
};

bool parse_locations(Parse& p) {
  MissionStream* s = &p.s;
  const size_t count_at = s->pos;
  // The count sizes only the world table. Other passes read the entries only to collect airbase
  // points.
  const uint16_t n = mission_read_u16(s);
  if (s->truncated) return p.fail("truncated", count_at);
  if (p.is_world) {
    g_locations.assign(size_t(n) + 1, MissionLocation{});
    st().locations = g_locations.data();
    st().location_count = 0;
    for (int t = 0; t < MISSION_LOCATION_TYPES; t++) st().location_first[t] = st().location_count_by_type[t] = 0;
  }
  for (;;) {
    const size_t at = s->pos;
    const uint8_t type = mission_read_u8(s);
    if (s->truncated) return p.fail("truncated", at);
    if (type == MISSION_END) break;
    if (type > 8) return p.fail("bad location type", at);
    const int32_t x = mission_read_coord(s);
    const int32_t z = mission_read_coord(s);
    // Only types with nonzero low three bits carry a place byte; types 0 and 8 get 255.
    const uint8_t place = (type & 7) ? mission_read_u8(s) : 255;
    if (s->truncated) return p.fail("truncated", at);
    // Airbase points are collected in every pass, up to MISSION_AIRFIELD_POINTS.
    if (type == MISSION_LOCATION_AIRBASE && st().airfield_point_count < MISSION_AIRFIELD_POINTS)
      st().airfield_points[st().airfield_point_count++] = {x, z};
    // Entries beyond the declared count are read but not stored.
    if (p.is_world && st().location_count < int32_t(n))
      g_locations[size_t(st().location_count++)] = {type, place, 0, x, z};
  }
  // Fills each type's first index and count. mission_pick_location then treats these as a run of
  // consecutive entries.
  if (p.is_world)
    mission_location_runs(g_locations.data(), st().location_count, st().location_first, st().location_count_by_type);
  return true;
}

bool parse_names(Parse& p) {
  MissionStream* s = &p.s;
  const uint16_t m = mission_read_u16(s);
  // The two bytes after the count are skipped unread.
  skip(s, 2);
  if (p.is_world) {
    g_place_names.clear();
    g_place_names.reserve(m);
    st().place_names = nullptr;
    st().place_name_count = 0;
  }
  // Stops early on truncation; the END check below then reports it.
  for (uint32_t k = 0; k < m && !s->truncated; k++) {
    const char* text = read_text(s);
    if (p.is_world) g_place_names.push_back(text);
  }
  if (p.is_world) {
    st().place_names = g_place_names.empty() ? nullptr : g_place_names.data();
    st().place_name_count = int32_t(g_place_names.size());
  }
  const size_t at = s->pos;
  const uint8_t end = mission_read_u8(s);
  if (s->truncated || end != MISSION_END) return p.fail("bad name table", at);
  return true;
}

enum class ElementKind { Nothing, Point, Start, Landing, Marker, Waypoint, Ignored, Class, Scenery, Airfield };

// Parses one element. The command chooses its kind and reads any label; attribute bytes then
// follow until a position-mode byte (at most MISSION_POS_SLOT), which ends the element. Only then
// is the element placed. Tier, variant and slot attributes take effect only if they come before
// the position. Every included element sets previous_point to its own position.
bool parse_element(Parse& p, uint8_t command, size_t at) {
  MissionStream* s = &p.s;
  MissionState& m = st();
  ElementKind kind = ElementKind::Nothing;
  uint16_t cls = 0;
  uint16_t desc = 0;
  const char* label = "";
  uint8_t waypoint = 0;
  size_t waypoint_at = 0;
  switch (command) {
    case MISSION_CMD_POINT: kind = ElementKind::Point; break;
    case MISSION_CMD_AIRFIELD:
      kind = ElementKind::Airfield;
      desc = MISSION_AIRFIELD_DESC;
      break;
    case MISSION_CMD_MARKER:
      kind = ElementKind::Marker;
      label = read_text(s);
      break;
    case MISSION_CMD_WAYPOINT:
      kind = ElementKind::Waypoint;
      waypoint_at = s->pos;
      waypoint = mission_read_u8(s);
      label = read_text(s);
      break;
    case MISSION_CMD_IGNORED: kind = ElementKind::Ignored; break;
    default:
      // Other commands map to a class and a descriptor. A class wins over a descriptor; with
      // neither, the kind stays Nothing.
      mission_command_lookup(command, &cls, &desc);
      if (cls == EXE_COMMAND_START_POINT) kind = ElementKind::Start;
      else if (cls == EXE_COMMAND_LANDING_POINT) kind = ElementKind::Landing;
      else if (cls) kind = ElementKind::Class;
      else if (desc) kind = ElementKind::Scenery;
      break;
  }
  if (s->truncated) return p.fail("truncated object", at);

  bool included = true;
  uint16_t heading = 0;
  int slot = -1;
  size_t slot_at = 0;
  uint16_t place = MISSION_NO_PLACE;
  uint8_t flags = 0;
  bool is_friend = false;
  bool objective = false;
  bool has_script = false;
  size_t script_offset = 0;
  size_t script_length = 0;
  MissionPoint pos = {0, 0, 0};
  for (;;) {
    const size_t attr_at = s->pos;
    const uint8_t b = mission_read_u8(s);
    if (s->truncated) return p.fail("truncated object", at);
    if (b <= MISSION_POS_SLOT) {
      if (b == MISSION_POS_ABSOLUTE || b == MISSION_POS_PREVIOUS || b == MISSION_POS_START) {
        MissionPoint d;
        d.x = mission_read_coord(s);
        d.y = mission_read_coord(s);
        d.z = mission_read_coord(s);
        if (b == MISSION_POS_ABSOLUTE) pos = d;
        else pos = point_add(b == MISSION_POS_PREVIOUS ? m.previous_point : m.start_point, d);
      } else if (b == MISSION_POS_GROUND) {
        pos.x = mission_read_coord(s);
        pos.z = mission_read_coord(s);
      } else if (b == MISSION_POS_LOCATION) {
        const uint8_t type = mission_read_u8(s);
        if (s->truncated) return p.fail("truncated object", at);
        // An excluded element returns before mission_pick_location, so it uses no random draw and
        // marks no location used.
        if (!included) return true;  // no draw for an excluded element
        const int index = mission_pick_location(type, p.name, at);
        if (index < 0) return false;
        const MissionLocation& loc = m.locations[index];
        pos = {loc.x, 0, loc.z};
        // The location's place name is taken only when a slot attribute came first.
        if (slot >= 0) place = loc.name;
      } else if (b == MISSION_POS_PER_YEAR) {
        const int32_t n = m.variant3_count;
        for (int32_t k = 0; k < 3 * n && !s->truncated; k++) {
          MissionPoint e;
          e.x = mission_read_coord(s);
          e.y = mission_read_coord(s);
          e.z = mission_read_coord(s);
          // Picks triple number year x n + variant3; for example, n = 2, year 1 and variant3 0
          // take the third triple. Every triple is read, so the cursor passes them all.
          if (k == m.year * n + m.variant3) pos = e;
        }
      } else {  // MISSION_POS_SLOT
        const size_t s_at = s->pos;
        const uint8_t n = mission_read_u8(s);
        if (s->truncated) return p.fail("truncated object", at);
        if (n > 4) return p.fail("bad slot", s_at);
        MissionPoint d;
        d.x = mission_read_coord(s);
        d.y = mission_read_coord(s);
        d.z = mission_read_coord(s);
        // Slot points are the raw positions stored when each slot's element was placed.
        pos = point_add(m.slot_points[n], d);
      }
      if (s->truncated) return p.fail("truncated object", at);
      break;
    }
    switch (b) {
      case MISSION_ATTR_HEADING: heading = mission_read_u16(s); break;
      case MISSION_ATTR_TIER1:
        if (m.tier < 1) included = false;
        break;
      case MISSION_ATTR_TIER3:
        if (m.tier < 3) included = false;
        break;
      case MISSION_ATTR_VARIANT:
        if (mission_read_u8(s) != m.variant) included = false;
        break;
      case MISSION_ATTR_OBJECTIVE: objective = true; break;
      case MISSION_ATTR_SLOT:
        slot_at = s->pos;
        slot = mission_read_u8(s);
        break;
      case MISSION_ATTR_FRIEND: is_friend = true; break;
      case MISSION_ATTR_PLACE: place = mission_read_u8(s); break;
      case MISSION_ATTR_SCRIPT: {
        const size_t length = mission_read_u16(s);
        // The length is checked against the remaining bytes before copying.
        if (s->truncated || length > s->size - s->pos) return p.fail("truncated script", attr_at);
        // Reserving first keeps the insert below from reallocating the pool.
        if (!pool_reserve(length)) return p.fail("script pool full", attr_at);
        script_offset = g_pool.size();
        g_pool.insert(g_pool.end(), s->data + s->pos, s->data + s->pos + length);
        s->pos += length;
        m.script_pool = g_pool.data();
        m.script_used = int32_t(g_pool.size());
        // Relocation uses the slot and previous points as they stand now, so slots referred to
        // must be defined earlier in the stream.
        mission_relocate_script(g_pool.data() + script_offset, length, m.slot_points, m.slot_ids, m.previous_point);
        has_script = true;
        script_length = length;
        break;
      }
      case MISSION_ATTR_FLAG0: flags |= 1; break;
      case MISSION_ATTR_FLAG1: flags |= 2; break;
      default: return p.fail("bad attribute / position mode", attr_at);
    }
    if (s->truncated) return p.fail("truncated object", at);
  }
  if (!included) return true;

  uint16_t id = 0;
  bool created = false;
  switch (kind) {
    case ElementKind::Start:
      // The player starts 384000 units (1500 ft) short in z of the start element.
      m.start_point = {pos.x, pos.y, wrap_add(pos.z, -START_Z_OFFSET)};
      m.start_heading = heading;
      id = 1;
      break;
    case ElementKind::Landing: m.landing_point = pos; break;
    case ElementKind::Marker:
      // Markers beyond MISSION_MARKERS are counted but not stored; airfields and friends below
      // follow the same rule.
      if (m.marker_count < MISSION_MARKERS) {
        m.markers[m.marker_count] = pos;
        copy_name(m.marker_names[m.marker_count], sizeof m.marker_names[0], label);
      }
      m.marker_count++;
      break;
    case ElementKind::Waypoint:
      if (waypoint > 3) return p.fail("waypoint index", waypoint_at);
      m.waypoints[waypoint] = pos;
      copy_name(m.waypoint_names[waypoint], sizeof m.waypoint_names[0], label);
      // The count is the highest index used plus one; for example, using only index 2 gives 3.
      if (m.waypoint_count < waypoint + 1) m.waypoint_count = waypoint + 1;
      break;
    case ElementKind::Ignored:
      std::fprintf(stderr, "mission: %s: type 0x4a at %#zx ignored\n", console_printable(p.name).c_str(), at);
      break;
    case ElementKind::Class: {
      // The class's descriptor is the word at its DS offset, and that descriptor's ground height
      // raises y.
      const MissionPoint at_ground = {pos.x, wrap_add(pos.y, ground_height(exe_ds_word(cls))), pos.z};
      const bool brains = exe_ds_byte(uint32_t(cls) + EXE_CLASS_AI_FLAGS) & EXE_CLASS_AI_BRAINS;
      id = mission_add_object(command, cls, at_ground, int16_t(heading), mission_class_global(cls), brains);
      if (!id) return p.fail("too many objects", at);
      // Only a class with brains gets the script; otherwise the copied bytes stay in the pool
      // unreferenced.
      if (brains && has_script) {
        MissionObject& o = g_objects[id - 1u];
        o.script = g_pool.data() + script_offset;
        o.script_length = int16_t(uint16_t(script_length));
      }
      created = true;
      break;
    }
    case ElementKind::Scenery:
    case ElementKind::Airfield: {
      const MissionPoint at_ground = {pos.x, wrap_add(pos.y, ground_height(desc)), pos.z};
      id = mission_add_object_raw(command, 0, desc, at_ground, int16_t(heading), 0);
      if (!id) return p.fail("too many objects", at);
      if (kind == ElementKind::Airfield) {
        if (m.airfield_count < MISSION_AIRFIELDS) {
          MissionAirfield& a = m.airfields[m.airfield_count];
          a.id = id;
          a.x = at_ground.x;
          a.y = at_ground.y;
          a.z = at_ground.z;
          copy_name(a.name, sizeof a.name, place == MISSION_NO_PLACE ? "<no location>" : mission_place_name(place));
        }
        m.airfield_count++;
      }
      created = true;
      break;
    }
    case ElementKind::Point:
    case ElementKind::Nothing: break;
  }
  if (created) {
    MissionObject& o = g_objects[id - 1u];
    o.flags |= flags;
    if (is_friend) {
      o.is_friend = 1;
      if (m.friend_count < MISSION_FRIENDS) m.friends[m.friend_count] = id;
      m.friend_count++;
    }
  }
  if (slot >= 0) {
    // The slot index is checked only here, after any object was created.
    if (slot > 4) return p.fail("bad slot", slot_at);
    m.slot_ids[slot] = id;
    m.slot_names[slot] = uint8_t(place);
    m.slot_points[slot] = pos;
    // id is checked against the object count because a start point sets id 1 without adding an
    // object.
    if (id && id <= g_objects.size()) g_objects[id - 1u].slot = uint8_t(slot);
  }
  if (objective && id && id <= g_objects.size()) g_objects[id - 1u].objective = 1;
  m.previous_point = pos;
  return true;
}

// Scatters objects over unused locations. Each location is skipped with a 1-in-10 draw (and left
// unused); otherwise it is marked used and given a random row from its type's weight table in the
// game image. A table is a far pointer (offset, paragraph) in DS, and a null pointer places
// nothing and draws nothing more. Rows are 4 bytes, and the chosen row's byte 3 is a command type.
bool scatter(Parse& p, size_t at) {
  MissionState& m = st();
  for (int32_t i = 0; i < m.location_count; i++) {
    MissionLocation& loc = g_locations[size_t(i)];
    if (loc.used) continue;
    if (rng_below(10) == 0) continue;
    loc.used = 1;
    const uint32_t ptr = MISSION_SCATTER_TABLES + 4u * loc.type;
    const uint16_t offset = exe_ds_word(ptr);
    const uint16_t paragraph = exe_ds_word(ptr + 2);
    if (!offset && !paragraph) continue;
    const uint32_t table = uint32_t(paragraph) * 16 + offset;
    const uint32_t r = rng_below(100);
    // Tiers 0..4 use weight columns 0..2.
    const uint32_t column = uint32_t(m.tier) >> 1;
    uint32_t chosen = table + 256;
    uint32_t sum = 0;
    // Cumulative weights pick the first row whose running sum exceeds r. For example, weights 30,
    // 50, 20 with r = 45 give row 1. If no row qualifies, chosen stays at table + 256.
    for (uint32_t row = 0; row < 64; row++) {
      sum += exe_byte(table + 4 * row + column);
      if (sum > r) {
        chosen = table + 4 * row;
        break;
      }
    }
    const uint8_t t = exe_byte(chosen + 3);
    bool ok = true;
    // These type ranges spawn a group from a template whose DS offset comes from a word table
    // indexed by type. Other types spawn a single class object; descriptor-only types spawn
    // nothing.
    if (t >= 68 && t <= 73) {
      ok = mission_spawn_group(exe_ds_word(0x0F86u + 2u * t), loc.x, loc.z);
    } else if (t >= 82 && t <= 86) {
      ok = mission_spawn_group(exe_ds_word(0x0F6Au + 2u * t), loc.x, loc.z);
    } else {
      uint16_t cls = 0;
      uint16_t desc = 0;
      mission_command_lookup(t, &cls, &desc);
      if (cls) ok = mission_spawn_object(cls, loc.x, loc.z, -1);
    }
    if (!ok) return p.fail("too many objects", at);
  }
  return true;
}

bool parse_commands(Parse& p) {
  MissionStream* s = &p.s;
  MissionState& m = st();
  for (;;) {
    const size_t at = s->pos;
    const uint8_t c = mission_read_u8(s);
    if (s->truncated) return p.fail("truncated stream", s->size);
    // A variant forced on a mission that has none would be played as its one form.
    if (c == MISSION_END) return p.is_world || p.variant_seen || mission_forced_variant_fits(p.name, g_forced_variant, 0);
    if (c < 128) {
      if (!parse_element(p, c, at)) return false;
      continue;
    }
    switch (c) {
      case MISSION_CMD_PATH: {
        // Paths are skipped: 2 bytes, an entry count, a point count of at most 20, then 2 + 6
        // bytes per point. Each entry then has 2 bytes and a signed length whose magnitude is
        // skipped.
        skip(s, 2);
        const uint8_t entries = mission_read_u8(s);
        const size_t points_at = s->pos;
        const uint8_t points = mission_read_u8(s);
        if (s->truncated) break;
        if (points > 20) return p.fail("path with too many points", points_at);
        skip(s, 2 + 6 * size_t(points));
        for (int e = 0; e < entries && !s->truncated; e++) {
          skip(s, 2);
          const int n = int8_t(mission_read_u8(s));
          skip(s, size_t(n < 0 ? -n : n));
        }
        break;
      }
      // These commands carry one byte, which is skipped.
      case 129:
      case 130:
      case 134: skip(s, 1); break;
      case MISSION_CMD_VARIANT3: {
        const uint8_t n = mission_read_u8(s);
        if (s->truncated) break;
        m.variant3_count = n;
        m.variant3 = int32_t(rng_below(n));
        break;
      }
      case MISSION_CMD_VARIANT: {
        const uint8_t n = mission_read_u8(s);
        if (s->truncated) break;
        m.variant_count = n;
        p.variant_seen = true;
        const int32_t draw = int32_t(rng_below(n));  // drawn also when the variant is forced
        // Past the count no element of the mission's variants would be placed.
        if (!mission_forced_variant_fits(p.name, g_forced_variant, n)) return false;
        m.variant = g_forced_variant >= 0 ? g_forced_variant : draw;
        break;
      }
      case MISSION_CMD_SCATTER:
        if (!scatter(p, at)) return false;
        break;
      case MISSION_CMD_TITLE: copy_name(m.title, sizeof m.title, read_text(s)); break;
      case MISSION_CMD_TARGET_AREA:
        for (int32_t& v : m.target_area) v = mission_read_coord(s);
        break;
      case MISSION_CMD_E35F: m.e35f = 0; break;
      case MISSION_CMD_NO_SCORE: m.no_score = 1; break;
      case MISSION_CMD_DEBRIEF: m.debrief = 1; break;
      default: return p.fail("unknown command", at);
    }
    // Truncation inside any command is reported at the stream's end.
    if (s->truncated) return p.fail("truncated stream", s->size);
  }
}

// Scans the bytes left after the commands. END stops the scan, 0 starts a blob with a 16-bit
// length, and any other byte is passed over one at a time. Under keep_blob, each blob replaces the
// previous one.
bool parse_blobs(Parse& p) {
  MissionStream* s = &p.s;
  while (s->pos < s->size) {
    const size_t at = s->pos;
    const uint8_t b = s->data[s->pos++];
    if (b == MISSION_END) break;
    if (b != 0) continue;
    const size_t length = mission_read_u16(s);
    if (s->truncated || length > s->size - s->pos) return p.fail("truncated blob", at);
    if (p.keep_blob) {
      // The last blob of the stream is the mission's code.
      g_blob.assign(s->data + s->pos, s->data + s->pos + length);
      st().code_blob = g_blob.data();
      st().code_blob_size = int32_t(length);
    }
    s->pos += length;
  }
  return true;
}

// Clears the slot first, so a failed load leaves it empty. A provider that answers with no bytes
// fails the load without falling back to the archive; a provider that declines does fall back.
bool load_block(const char* name, int slot) {
  StreamBlock& block = g_blocks[slot];
  block = StreamBlock{};
  Bytes bytes;
  if (mission_stream_provider && mission_stream_provider(name, &bytes)) {
    if (bytes.empty()) return false;
  } else {
    std::optional<Bytes> loaded = archive_load(name);
    if (!loaded) return false;
    bytes = std::move(*loaded);
  }
  block.size = bytes.size();
  // The NUL goes after the recorded size, so read_text always finds a terminator in memory.
  bytes.push_back(0);
  block.bytes = std::move(bytes);
  return true;
}

}  // namespace

uint8_t mission_read_u8(MissionStream* s) {
  if (s->pos < s->size) return s->data[s->pos++];
  s->truncated = true;
  // Callers test the truncated flag, not this filler value.
  return 0xFF;
}

uint16_t mission_read_u16(MissionStream* s) {
  const uint8_t lo = mission_read_u8(s);
  const uint8_t hi = mission_read_u8(s);
  // Little-endian.
  return uint16_t(lo | hi << 8);
}

int32_t mission_read_coord(MissionStream* s) {
  const uint32_t b0 = mission_read_u8(s);
  const uint32_t b1 = mission_read_u8(s);
  const uint32_t b2 = mission_read_u8(s);
  // The three bytes land in bits 8..31, giving 24-bit signed feet times 256. For example, 0A 00 00
  // gives 2560 (10 ft).
  return int32_t(b0 << 8 | b1 << 16 | b2 << 24);
}

void mission_report_error(const char* stream_name, const char* message, size_t offset) {
  // The name may come from a damaged scenario.bin record.
  std::fprintf(stderr, "mission: %s: %s at %#zx\n", console_printable(stream_name).c_str(), message, offset);
}

bool mission_parse_stream(bool keep_blob, bool is_world, const char* name, int buffer_slot) {
  if (!name) name = "";
  // Any nonzero slot maps to 1.
  const int slot = buffer_slot == 0 ? 0 : 1;
  // bad_alloc from any vector growth during the parse is reported as an error.
  try {
    if (!load_block(name, slot)) {
      mission_report_error(name, "cannot load", 0);
      return false;
    }
    const StreamBlock& block = g_blocks[slot];
    Parse p{{block.bytes.data(), block.size, 0, false}, name, keep_blob, is_world};
    static const uint8_t HEADER[4] = {0x19, 0x63, 0x20, 0x06};
    if (block.size < 4 || std::memcmp(block.bytes.data(), HEADER, 4) != 0) return p.fail("bad header", 0);
    p.s.pos = 4;
    // Stops at the first failing stage; results of earlier stages stay in the state.
    return parse_locations(p) && parse_names(p) && parse_commands(p) && parse_blobs(p);
  } catch (const std::bad_alloc&) {
    mission_report_error(name, "out of memory", 0);
    return false;
  }
}

void mission_stream_release() {
  // Swapping with empty containers frees their capacity, which clear would keep.
  for (StreamBlock& b : g_blocks) b = StreamBlock{};
  std::vector<MissionLocation>().swap(g_locations);
  std::vector<const char*>().swap(g_place_names);
  std::vector<MissionObject>().swap(g_objects);
  std::vector<uint8_t>().swap(g_pool);
  Bytes().swap(g_blob);
}

void mission_set_forced_variant(int variant) { g_forced_variant = variant < 0 ? -1 : variant; }

bool mission_forced_variant_fits(const char* name, int variant, int count) {
  // Fits when no variant is forced or when it is below max(count, 1). For example, count 3 accepts
  // 0..2, and count 0 accepts 0.
  if (variant < 0 || variant < (count > 1 ? count : 1)) return true;
  char has[48];
  if (count > 1)
    std::snprintf(has, sizeof has, "%d variants (0 to %d)", count, count - 1);
  else
    std::snprintf(has, sizeof has, "%s", count == 1 ? "1 variant (0)" : "no variants");
  std::fprintf(stderr, "mission: %s: no variant %d: the mission has %s\n", console_printable(name ? name : "").c_str(),
               variant, has);
  return false;
}

// Draws one random start within the type's run, then scans forward cyclically for the first unused
// location and marks it used. For example, first 10, count 4 and start 2 try 12, 13, 10, 11.
int mission_pick_location(int type, const char* stream_name, size_t offset) {
  MissionState& m = st();
  if (!m.locations) {
    mission_report_error(stream_name, "no location table (internal error 0x2c)", offset);
    return -1;
  }
  if (type < 0 || type > 8 || m.location_count_by_type[type] <= 0) {
    mission_report_error(stream_name, "no locations of that type (internal error 0x2d)", offset);
    return -1;
  }
  if (rng_trace())
    std::fprintf(stderr, "rng: %s location pick type %u after %lu calls\n", stream_name, unsigned(type),
                 static_cast<unsigned long>(rng_calls()));
  const int32_t first = m.location_first[type];
  const int32_t count = m.location_count_by_type[type];
  const int32_t start = int32_t(rng_below(uint32_t(count)));
  for (int32_t k = 0; k < count; k++) {
    MissionLocation& loc = m.locations[first + (start + k) % count];
    if (!loc.used) {
      loc.used = 1;
      return first + (start + k) % count;
    }
  }
  mission_report_error(stream_name, "all locations used (internal error 0x2e)", offset);
  return -1;
}

bool mission_spawn_group(uint16_t group_template, int32_t x, int32_t z) {
  // The group number is consumed even when the template has no rows.
  const int16_t group = int16_t(st().group_count++);
  for (int row = 0; row < GROUP_TEMPLATE_ROWS_MAX; row++) {
    const uint32_t at = group_template + 6u * uint32_t(row);
    const uint16_t cls = exe_ds_word(at);
    if (!cls) break;
    const int16_t dx = int16_t(exe_ds_word(at + 2));
    const int16_t dz = int16_t(exe_ds_word(at + 4));
    // Each row's offset gets a jitter of -100..99 ft. For example, dx 50 with jx 130 moves x by 80
    // ft (20480 units). Within a row, x is drawn before z.
    const int32_t jx = int32_t(rng_below(200));
    const int32_t jz = int32_t(rng_below(200));
    if (!mission_spawn_object(cls, wrap_add(x, int64_t(jx - 100 + dx) * 256), wrap_add(z, int64_t(jz - 100 + dz) * 256),
                              group))
      return false;
  }
  return true;
}

bool mission_spawn_object(uint16_t cls, int32_t x, int32_t z, int16_t group) {
  // Classes 0 and 0xFFF0 upward count as success without creating an object.
  if (cls == 0 || cls >= 0xFFF0) return true;
  // y is only the ground height; a scattered object has no height of its own.
  const MissionPoint at = {x, int32_t(ground_height(exe_ds_word(cls))), z};
  const uint16_t h = exe_ds_word(MISSION_YEAR_HEADINGS + 2u * (uint32_t(st().year) & 3));
  const uint8_t ai = exe_ds_byte(uint32_t(cls) + EXE_CLASS_AI_FLAGS);
  // Non-enemy classes get the year heading turned by 1440 modulo 2880; for example, 2000 becomes
  // 560.
  const uint16_t heading = (ai & EXE_CLASS_AI_ENEMY) ? h : uint16_t((uint32_t(h) + 1440) % 2880);
  const bool brains = ai & EXE_CLASS_AI_BRAINS;
  const uint16_t id = mission_add_object(MISSION_TYPE_SCATTERED, cls, at, int16_t(heading), mission_class_global(cls),
                                         brains);
  if (!id) return false;
  g_objects[id - 1u].group = group;
  return true;
}

uint8_t mission_class_global(uint16_t cls) {
  const bool brains = exe_ds_byte(uint32_t(cls) + EXE_CLASS_AI_FLAGS) & EXE_CLASS_AI_BRAINS;
  // Global only for a class that has brains and a kind byte below 4.
  return brains && exe_ds_byte(uint32_t(cls) + EXE_CLASS_KIND) < 4;
}

uint16_t mission_add_object_raw(uint8_t type, uint16_t cls, uint16_t desc, MissionPoint point, int16_t heading,
                                uint8_t global) {
  // Ids are one-based indices; 0 means the object limit was reached.
  if (g_objects.size() >= size_t(MISSION_MAX_OBJECTS)) return 0;
  // Capacity grows to 512 first and then doubles, before push_back, so sync_objects publishes the
  // real capacity.
  if (g_objects.size() == g_objects.capacity())
    g_objects.reserve(g_objects.empty() ? OBJECTS_FIRST_CAPACITY : g_objects.capacity() * 2);
  MissionObject o{};
  o.type = type;
  o.cls = cls;
  o.desc = desc;
  o.x = point.x;
  o.y = point.y;
  o.z = point.z;
  o.heading = heading;
  o.global = global;
  o.slot = MISSION_NO_SLOT;
  o.group = -1;
  g_objects.push_back(o);
  sync_objects();
  return uint16_t(g_objects.size());
}

uint16_t mission_add_object(uint8_t type, uint16_t cls, MissionPoint point, int16_t heading, uint8_t global,
                            bool extra_random) {
  // The descriptor is the DS word at the class offset.
  const uint16_t id = mission_add_object_raw(type, cls, exe_ds_word(cls), point, heading, global);
  if (!id) return 0;
  MissionObject& o = g_objects[id - 1u];
  // A class with brains draws random2 before extra_random draws random1; this order fixes every
  // later draw.
  if (exe_ds_byte(uint32_t(cls) + EXE_CLASS_AI_FLAGS) & EXE_CLASS_AI_BRAINS) {
    o.brains = 1;
    o.random2 = uint8_t(rng_below(4));
  }
  if (extra_random) o.random1 = uint8_t(rng_below(4));
  return id;
}

/*
 * Turns the bytes of a custom mission file into a filled-in CustomMission record, and builds the
 * fileless explore mission for a year. custom_mission_read loads the file and hands it to
 * custom_mission_parse, which clears the record, parses the JSON into a tree, then runs
 * read_mission and cross_check in that order. read_mission takes the fields one at a time through
 * get_* helpers, each given a Reader and a Path naming the field for messages. cross_check then
 * checks how the fields relate: ids, variants, waypoints, slots and pickups. Each helper returns
 * false once it has reported, and only the first error reaches the caller's buffer.
 */
#include "custom/mission_file.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "custom/json.h"

namespace {

// Size of the buffer json_parse writes its own message into; that message is then embedded in the
// "not JSON: ..." error.
constexpr size_t JSON_MESSAGE_CAP = 200;
// The largest mission file read: 4096 bytes short of the cap, where the
// reader's growing buffer used to stop.
constexpr size_t READ_MAX = CUSTOM_FILE_CAP - 4096;
// The bound on x, z, dx and dz in both directions, in feet.
constexpr double FEET_MAX = CUSTOM_FEET_MAX;
// The upper bound on "alt"; its lower bound is 0.
constexpr double ALT_MAX = 60000;
// The length limit in bytes for ids, object types, groups, air base names, location or near names
// and objective targets.
constexpr int SHORT_MAX = 39;
// The length limit for waypoint names, the "at" of a pickup, and the objective "type" read into a
// 16-byte buffer.
constexpr int WAYPOINT_NAME_MAX = 15;
// The length limit for each of the three pickup messages.
constexpr int MESSAGE_MAX = 95;
// Mission slots are numbered 0..SLOTS-1; cross_check packs the ones in use into the bits of an
// int.
constexpr int SLOTS = 5;

// Default pickup messages, copied in as soon as a pickup is present, so the optional "messages"
// object only overrides the ones it gives.
const char* const PICKUP_APPROACH = "THE HELICOPTER IS APPROACHING THE PICKUP ZONE";
const char* const PICKUP_LEAVE = "THE HELICOPTER IS LEAVING THE PICKUP ZONE";
const char* const PICKUP_HOME = "THE HELICOPTER IS BACK AT BASE";

// Null-terminated lists of the keys each kind of object may hold; check_keys walks them until the
// null.
const char* const MISSION_KEYS[] = {"format", "title", "menu_name", "year", "variants", "start",
                                    "landing", "populate", "waypoints", "objects", "objectives",
                                    "briefing", "debriefing", "author", "notes", nullptr};
const char* const START_KEYS[] = {"airbase", nullptr};
const char* const LANDING_KEYS[] = {"airbase", "waypoint", nullptr};
const char* const WAYPOINT_KEYS[] = {"name", "x", "z", "location", "near", "dx", "dz", "alt",
                                     "variants", nullptr};
const char* const OBJECT_KEYS[] = {"id", "type", "x", "z", "location", "near", "dx", "dz",
                                   "alt", "heading", "target", "friendly", "group", "min_tier",
                                   "slot", "variants", nullptr};
const char* const DESTROY_KEYS[] = {"type", "targets", "count", "partial", "required", nullptr};
const char* const PHOTOGRAPH_KEYS[] = {"type", "target", "photos", "intact", "required", nullptr};
const char* const PROTECT_KEYS[] = {"type", "objects", "pickup", "required", nullptr};
const char* const LAND_KEYS[] = {"type", "waypoint", "required", nullptr};
const char* const PICKUP_KEYS[] = {"by", "at", "wait", "messages", nullptr};
const char* const MESSAGES_KEYS[] = {"approach", "leave", "home", nullptr};
const char* const SET_KEYS[] = {"success", "partial", "failure", nullptr};

// Names and short texts hold 0x20..0x7E; briefing and debriefing texts also
// line breaks and placeholders.
enum class Chars { NAME, TEXT };

// The state the reading helpers share: where the first error goes and the record being filled.
struct Reader {
  CustomErrorState* err;
  CustomMission* m;
  // Set by get_place and read by cross_check, so that a land objective may name the landing
  // waypoint only when the file gave no "landing" of its own.
  bool has_landing;  // the file has a "landing" key
};

// A field path: prefix, a point, the key; or a list's name and an index.
struct Path {
  // Holds at most 95 bytes and a terminator; a longer path is cut short silently rather than
  // overflowing.
  char text[96];
  size_t length = 0;
  // Path("objects[3]", "near") gives "objects[3].near".
  Path(const char* prefix, const char* key) {
    append(prefix);
    append(".");
    append(key);
  }
  // Path("objects", 3) gives "objects[3]".
  Path(const char* list, int index) {
    char number[16];
    std::snprintf(number, sizeof number, "[%d]", index);
    append(list);
    append(number);
  }
  // Copies while there is room for the terminator, and writes the terminator even when nothing
  // fits, so text is always a valid string.
  void append(const char* s) {
    while (*s && length + 1 < sizeof text) text[length++] = *s++;
    text[length] = 0;
  }
};

// ASCII comparison that ignores case by folding a..z to upper case, so "Takeoff" equals "TAKEOFF";
// true only when both strings end at the same byte.
bool same_name(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'a' && x <= 'z') x = uint8_t(x - 32);
    if (y >= 'a' && y <= 'z') y = uint8_t(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

// Copies at most size - 1 bytes (the default menu name is the title's start).
void copy_text(char* dst, size_t size, const char* src) {
  // size must be at least 1, or size - 1 wraps around.
  size_t n = std::strlen(src);
  if (n > size - 1) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// A variants mask of 0 is in every variant.
bool variants_overlap(int32_t a, int32_t b) { return a == 0 || b == 0 || (a & b) != 0; }

// On a mismatch the message names both types, e.g. "objects[2]: should be an object, not a list".
bool check_type(Reader* r, const JsonValue* v, const char* path, int type) {
  if (v->type == type) return true;
  custom_error(r->err, v->line, "%s: should be %s, not %s", path, json_type_name(type),
               json_type_name(v->type));
  return false;
}

// Reports only the first unknown key in document order. Duplicate keys pass here; json_get later
// takes the last of them.
bool check_keys(Reader* r, const JsonValue* object, const char* path, const char* const* allowed) {
  for (int k = 0; k < object->count; k++) {
    const char* key = object->keys[k];
    // A key starting with '$' or '_' is skipped however it continues.
    if (key[0] == '$' || key[0] == '_') continue;  // authors' own notes
    bool known = false;
    for (const char* const* a = allowed; *a && !known; a++) known = std::strcmp(*a, key) == 0;
    if (!known) {
      // The key is shortened through custom_fit_name to the room the rest of the message leaves,
      // so the closing quote still fits in the error buffer.
      custom_error_fit(
          r->err, object->items[k].line,
          [&](const char* shown) { return custom_message("%s: unknown key \"%s\"", path, shown); },
          [&](size_t room) { return custom_fit_name(key, room); });
      return false;
    }
  }
  return true;
}

// Each '{' must begin "{{", "{place:N}" with N 0..4, "{start}" or "{landing}".
bool check_braces(Reader* r, const JsonValue* v, const char* path) {
  const char* s = v->string;
  for (size_t i = 0; s[i]; i++) {
    if (s[i] != '{') continue;
    const char* p = s + i + 1;
    size_t length = 0;
    // For "{{", length 1 plus the loop's own step skips both braces, so the second one is not read
    // as the start of a placeholder.
    if (p[0] == '{') {
      length = 1;
    } else if (std::strncmp(p, "place:", 6) == 0 && p[6] >= '0' && p[6] <= '4' && p[7] == '}') {
      length = 8;
    } else if (std::strncmp(p, "start}", 6) == 0) {
      length = 6;
    } else if (std::strncmp(p, "landing}", 8) == 0) {
      length = 8;
    }
    if (!length) {
      // Shows at most 12 bytes from the offending brace, so a long text does not flood the
      // message.
      custom_error(r->err, v->line,
                   "%s: unknown placeholder near \"%.12s\" ({place:0}..{place:4}, {start}, "
                   "{landing}; {{ for a brace)",
                   path, s + i);
      return false;
    }
    // i lands on the placeholder's closing '}', and the loop's increment steps past it; for
    // "{start}", i + 6 is that brace.
    i += length;
  }
  return true;
}

// A string value, checked in this order: type, characters, length, empty,
// braces.
bool check_string(Reader* r, const JsonValue* v, const char* path, int max, Chars chars,
                  bool required) {
  if (!check_type(r, v, path, JSON_STRING)) return false;
  // Bytes are read unsigned so that UTF-8 bytes (0x80 and above) compare above 0x7E instead of as
  // negative values.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(v->string);
  size_t n = 0;
  for (; s[n]; n++) {
    unsigned char c = s[n];
    // Only TEXT strings may hold '\n'; any other byte below 0x20, 0x7F or any byte from 0x80 ends
    // the check with an error that tells the two cases apart.
    if ((c >= 0x20 && c <= 0x7E) || (c == '\n' && chars == Chars::TEXT)) continue;
    custom_error(r->err, v->line, "%s: %s the game's fonts do not have (plain ASCII only)", path,
                 c >= 0x80 ? "a character" : "a control character");
    return false;
  }
  // The limit counts bytes; it is reached only when every byte is printable ASCII, so bytes and
  // characters agree.
  if (n > size_t(max)) {
    custom_error(r->err, v->line, "%s: longer than %d characters", path, max);
    return false;
  }
  if (required && n == 0) {
    custom_error(r->err, v->line, "%s: empty", path);
    return false;
  }
  return chars != Chars::TEXT || check_braces(r, v, path);
}

// A short string field; absent leaves out as it is (or is "missing").
bool get_string(Reader* r, const JsonValue* object, const char* prefix, const char* key, int max,
                bool required, char* out, size_t size) {
  const JsonValue* v = json_get(object, key);
  Path path(prefix, key);
  if (!v) {
    // The error line is the enclosing object's, since the key itself has no value to point at.
    if (required) custom_error(r->err, object->line, "%s: missing", path.text);
    return !required;
  }
  if (!check_string(r, v, path.text, max, Chars::NAME, required)) return false;
  copy_text(out, size, v->string);
  return true;
}

// A whole number as the message shows it: in digits up to 21 of them, past
// that (where 1e300 would take 301) with an exponent.
void whole_text(double d, char* out, size_t size) {
  // Inside about ±9.2e18 the int64_t cast stays in range and prints exact digits; up to 1e21
  // "%.0f" still prints plain digits (1e20 as 21 of them); past that "%.15g" gives "1e+300", and
  // an infinity prints through this branch too.
  if (d > -9.2e18 && d < 9.2e18) {
    std::snprintf(out, size, "%" PRId64, int64_t(d));
  } else if (d > -1e21 && d < 1e21) {
    std::snprintf(out, size, "%.0f", d);
  } else {
    std::snprintf(out, size, "%.15g", d);
  }
}

// A number that may have a fraction as a range message shows it: a whole
// number whole (4194304, not 4.1943e+06), any other with the digits it
// needs, and never so few that it would read as inside the range it is
// outside of.
void number_text(double d, double lo, double hi, char* out, size_t size) {
  // A whole value, including an infinity (trunc leaves it unchanged), takes the whole-number form.
  if (d == std::trunc(d)) return whole_text(d, out, size);
  std::snprintf(out, size, "%.15g", d);
  const double shown = std::strtod(out, nullptr);
  // 360.0000000000001 prints as "360" with 15 digits, which reads back as 360 and inside
  // -360..360, so it is printed again with 17 digits: "360.00000000000011".
  if (shown >= lo && shown <= hi) std::snprintf(out, size, "%.17g", d);
}

// Whole numbers are compared as doubles, so that 1e20 or an infinity is out
// of range rather than converted.
bool check_whole(Reader* r, const JsonValue* v, const char* path, long long lo, long long hi) {
  // 2.5 fails as not whole; 1994 for the year fails as "1994 is out of range (1991..1993)"; an
  // infinity is whole and then fails the range test.
  if (!check_type(r, v, path, JSON_NUMBER)) return false;
  double d = v->number;
  if (d != std::trunc(d)) {
    custom_error(r->err, v->line, "%s: should be a whole number", path);
    return false;
  }
  if (d < double(lo) || d > double(hi)) {
    char shown[400];
    whole_text(d, shown, sizeof shown);
    custom_error(r->err, v->line, "%s: %s is out of range (%lld..%lld)", path, shown, lo, hi);
    return false;
  }
  return true;
}

// An absent key leaves *out as it is, so callers set defaults first (wait 60, photos 8, partial 1,
// slot -1). When the key is present, the range test has already passed, so the cast fits the
// ranges used here.
bool get_whole(Reader* r, const JsonValue* object, const char* prefix, const char* key,
               long long lo, long long hi, int32_t* out) {
  const JsonValue* v = json_get(object, key);
  if (!v) return true;
  Path path(prefix, key);
  if (!check_whole(r, v, path.text, lo, hi)) return false;
  *out = int32_t(v->number);
  return true;
}

// An absent key leaves *out as it is. Out-of-range messages show the value and both bounds through
// number_text against the same range.
bool get_number(Reader* r, const JsonValue* object, const char* prefix, const char* key, double lo,
                double hi, double* out) {
  const JsonValue* v = json_get(object, key);
  if (!v) return true;
  Path path(prefix, key);
  if (!check_type(r, v, path.text, JSON_NUMBER)) return false;
  if (v->number < lo || v->number > hi) {
    char shown[400], low[400], high[400];
    number_text(v->number, lo, hi, shown, sizeof shown);
    number_text(lo, lo, hi, low, sizeof low);
    number_text(hi, lo, hi, high, sizeof high);
    custom_error(r->err, v->line, "%s: %s is out of range (%s..%s)", path.text, shown, low, high);
    return false;
  }
  *out = v->number;
  return true;
}

// Coordinates, offsets and altitudes are whole feet; a fraction is dropped.
bool get_feet(Reader* r, const JsonValue* object, const char* prefix, const char* key, double lo,
              double hi, int32_t* out) {
  // d starts at 0, so an absent key writes 0 into *out, unlike the other getters, which leave it
  // as it was.
  double d = 0;
  if (!get_number(r, object, prefix, key, lo, hi, &d)) return false;
  *out = int32_t(d);
  return true;
}

// An absent key leaves *out as it is (populate and intact default to 1, protect's required to 1).
bool get_bool(Reader* r, const JsonValue* object, const char* prefix, const char* key,
              uint8_t* out) {
  const JsonValue* v = json_get(object, key);
  if (!v) return true;
  Path path(prefix, key);
  if (!check_type(r, v, path.text, JSON_BOOL)) return false;
  *out = v->boolean;
  return true;
}

// A briefing or debriefing text, stored as a heap copy.
bool take_text(Reader* r, const JsonValue* v, const char* path, char** out) {
  // No minimum length, so an empty text is accepted. The limit is CUSTOM_TEXT_MAX, and '\n' and
  // the placeholders are allowed.
  if (!check_string(r, v, path, CUSTOM_TEXT_MAX, Chars::TEXT, false)) return false;
  *out = custom_strdup(v->string);
  if (!*out) custom_error(r->err, 0, "out of memory");
  return *out != nullptr;
}

// Bits are ORed into *mask, which is zero after custom_mission_clear; [0, 2] gives 0b101, and a
// number given twice does not change the result. Whether the bits stay below the mission's variant
// count is checked later in cross_check.
bool get_variants(Reader* r, const JsonValue* object, const char* prefix, int32_t* mask) {
  const JsonValue* v = json_get(object, "variants");
  if (!v) return true;
  Path path(prefix, "variants");
  if (!check_type(r, v, path.text, JSON_LIST)) return false;
  // An empty list would give mask 0, which means every variant, so it is rejected instead of
  // silently meaning the opposite.
  if (v->count == 0) {
    custom_error(r->err, v->line, "%s: empty (leave it out for every variant)", path.text);
    return false;
  }
  for (int k = 0; k < v->count; k++) {
    const JsonValue* item = &v->items[k];
    double d = item->number;
    // A value that is not a number fails the type test first, so its number field is never relied
    // on.
    if (item->type != JSON_NUMBER || d != std::trunc(d) || d < 0 || d > 7) {
      custom_error(r->err, item->line, "%s[%d]: a variant number 0..%d", path.text, k, 7);
      return false;
    }
    *mask |= 1 << int(d);
  }
  return true;
}

// A waypoint's or an object's position: x and z, location, or near, with
// the offsets and the altitude.
bool get_position(Reader* r, const JsonValue* object, const char* path, CustomLocation* loc) {
  // Each flag only says whether the key is present; the values are checked further down.
  bool has_x = json_get(object, "x"), has_z = json_get(object, "z");
  bool has_location = json_get(object, "location"), has_near = json_get(object, "near");
  bool has_offset = json_get(object, "dx") || json_get(object, "dz");
  // x and z together count as one way, so a lone x still counts here and is caught by the x-and-z
  // test below.
  int ways = int(has_x || has_z) + int(has_location) + int(has_near);
  const char* fault = nullptr;
  // The faults are tried in this order and only the first one found is reported.
  if (ways > 1) {
    fault = "give the position one way: x and z, or location, or near";
  } else if (ways == 0) {
    fault = "no position (x and z, location or near)";
  } else if (has_x != has_z) {
    fault = "x and z go together";
  } else if (has_x && has_offset) {
    fault = "dx/dz go with location or near";
  }
  if (fault) {
    custom_error(r->err, object->line, "%s: %s", path, fault);
    return false;
  }
  loc->line = object->line;
  if (has_x) {
    loc->kind = CUSTOM_AT_XZ;
    if (!get_feet(r, object, path, "x", -FEET_MAX, FEET_MAX, &loc->x)) return false;
    if (!get_feet(r, object, path, "z", -FEET_MAX, FEET_MAX, &loc->z)) return false;
  } else {
    const char* key = has_location ? "location" : "near";
    if (!get_string(r, object, path, key, SHORT_MAX, false, loc->name, sizeof loc->name)) return false;
    if (has_location) {
      loc->kind = CUSTOM_AT_PLACE;
    } else {
      // "near": "start" is a position near the start, while any other name is an object id, which
      // cross_check resolves to an index.
      loc->kind = std::strcmp(loc->name, "start") == 0 ? CUSTOM_NEAR_START : CUSTOM_NEAR_OBJECT;
    }
    // With location or near, dx and dz are stored in x and z as offsets from that place.
    if (!get_feet(r, object, path, "dx", -FEET_MAX, FEET_MAX, &loc->x)) return false;
    if (!get_feet(r, object, path, "dz", -FEET_MAX, FEET_MAX, &loc->z)) return false;
  }
  // Every position form ends with the optional altitude, 0 when absent.
  return get_feet(r, object, path, "alt", 0, ALT_MAX, &loc->alt);
}

// "start" or "landing": an air base or (landing only) a waypoint.
bool get_place(Reader* r, const JsonValue* root, const char* key, CustomLocation* loc) {
  bool landing = std::strcmp(key, "landing") == 0;
  // Set before the key is looked up, so an absent start or landing means a random air base.
  loc->kind = CUSTOM_RANDOM_BASE;
  const JsonValue* v = json_get(root, key);
  if (!v) return true;
  // Set before the value is checked, so any "landing" key at all counts as the file giving its own
  // landing.
  if (landing) r->has_landing = true;
  if (!check_type(r, v, key, JSON_OBJECT)) return false;
  if (!check_keys(r, v, key, landing ? LANDING_KEYS : START_KEYS)) return false;
  const JsonValue* airbase = json_get(v, "airbase");
  const JsonValue* waypoint = landing ? json_get(v, "waypoint") : nullptr;
  if (airbase && waypoint) {
    custom_error(r->err, v->line, "%s: an air base or a waypoint, not both", key);
    return false;
  }
  if (!airbase && !waypoint) {
    custom_error(r->err, v->line, "%s: \"airbase\" missing", key);
    return false;
  }
  loc->line = v->line;
  if (landing) {
    // The field name and its line are recorded before the checks below, because
    // custom_error_landing_at_start reads them to name the field in its message.
    copy_text(r->m->landing_field, sizeof r->m->landing_field, waypoint ? "landing.waypoint" : "landing.airbase");
    r->m->landing_field_line = (waypoint ? waypoint : airbase)->line;
  } else {
    r->m->start_field_line = airbase->line;
  }
  if (waypoint) {
    if (!get_string(r, v, key, "waypoint", WAYPOINT_NAME_MAX, false, loc->name, sizeof loc->name)) {
      return false;
    }
    // A waypoint landing keeps only the name for now; cross_check finds the waypoint and requires
    // it to be in every variant.
    loc->kind = CUSTOM_AT_XZ;
    r->m->landing_at_waypoint = 1;
    return true;
  }
  if (!get_string(r, v, key, "airbase", SHORT_MAX, false, loc->name, sizeof loc->name)) return false;
  // "random" keeps the random kind and leaves the name empty.
  if (std::strcmp(loc->name, "random") == 0) {
    loc->kind = CUSTOM_RANDOM_BASE;
    loc->name[0] = 0;
  } else if (landing && std::strcmp(loc->name, "start") == 0) {
    custom_error_landing_at_start(r->err, r->m);
    return false;
  } else {
    loc->kind = CUSTOM_NAMED_BASE;
  }
  return true;
}

bool get_waypoint(Reader* r, const JsonValue* v, int index, CustomWaypoint* w) {
  Path path("waypoints", index);
  if (!check_type(r, v, path.text, JSON_OBJECT)) return false;
  if (!check_keys(r, v, path.text, WAYPOINT_KEYS)) return false;
  if (!get_string(r, v, path.text, "name", WAYPOINT_NAME_MAX, true, w->name, sizeof w->name)) {
    return false;
  }
  // Compared without case, so "takeoff" or "Landing" are refused too.
  if (same_name(w->name, "TAKEOFF") || same_name(w->name, "LANDING")) {
    custom_error(r->err, v->line, "%s.name: TAKEOFF and LANDING are added by the game", path.text);
    return false;
  }
  w->line = v->line;
  return get_position(r, v, path.text, &w->position) &&
         get_variants(r, v, path.text, &w->variant_mask);
}

bool get_object(Reader* r, const JsonValue* v, int index, CustomObject* o) {
  Path path("objects", index);
  // The defaults are set before the type check, so even an entry that fails keeps -1 in these
  // fields rather than 0.
  o->type_number = -1;
  o->slot = -1;
  o->pickup_objective = -1;
  o->line = v->line;
  if (!check_type(r, v, path.text, JSON_OBJECT)) return false;
  if (!check_keys(r, v, path.text, OBJECT_KEYS)) return false;
  if (!get_string(r, v, path.text, "id", SHORT_MAX, false, o->id, sizeof o->id)) return false;
  if (std::strcmp(o->id, "start") == 0 || std::strcmp(o->id, "all") == 0) {
    custom_error(r->err, v->line, "%s.id: \"%s\" is a reserved word", path.text, o->id);
    return false;
  }
  // Only the earlier entries are compared, and each of them has been fully read already, since
  // reading stops at the first failure. Objects without an id are never compared.
  for (int k = 0; o->id[0] && k < index; k++) {
    if (std::strcmp(r->m->objects[k].id, o->id) == 0) {
      custom_error(r->err, v->line, "%s.id: \"%s\" is used twice", path.text, o->id);
      return false;
    }
  }
  if (!get_string(r, v, path.text, "type", SHORT_MAX, true, o->type_name, sizeof o->type_name)) {
    return false;
  }
  if (!get_position(r, v, path.text, &o->position)) return false;
  double heading = 0;
  if (!get_number(r, v, path.text, "heading", -360, 360, &heading)) return false;
  // Heading is kept in eighths of a degree, 0..2879. A negative heading gets 360 added and the
  // result is rounded: -90 gives 270 * 8 = 2160. 360 gives 2880, and the % 2880 turns it into 0,
  // as it does for -360 (which becomes 0 after the addition).
  o->heading = int32_t((heading < 0 ? heading + 360 : heading) * 8 + 0.5) % 2880;
  if (!get_bool(r, v, path.text, "target", &o->target)) return false;
  if (!get_bool(r, v, path.text, "friendly", &o->friendly)) return false;
  if (!get_string(r, v, path.text, "group", SHORT_MAX, false, o->group, sizeof o->group)) return false;
  if (std::strcmp(o->group, "all") == 0) {
    custom_error(r->err, v->line, "%s.group: \"all\" is a reserved word", path.text);
    return false;
  }
  if (!get_whole(r, v, path.text, "min_tier", 0, 3, &o->min_tier)) return false;
  // The range 0..3 is read first; 2 is then refused on its own.
  if (o->min_tier == 2) {
    custom_error(r->err, v->line, "%s.min_tier: 0, 1 or 3 (the original's two difficulty gates)",
                 path.text);
    return false;
  }
  // Without the key the slot stays at -1 and the object takes no slot.
  if (!get_whole(r, v, path.text, "slot", 0, SLOTS - 1, &o->slot)) return false;
  return get_variants(r, v, path.text, &o->variant_mask);
}

bool get_pickup(Reader* r, const JsonValue* objective, const char* prefix, CustomObjective* o) {
  const JsonValue* v = json_get(objective, "pickup");
  if (!v) return true;
  Path path(prefix, "pickup");
  if (!check_type(r, v, path.text, JSON_OBJECT)) return false;
  if (!check_keys(r, v, path.text, PICKUP_KEYS)) return false;
  // From here on the objective has a pickup; the defaults are written before the fields are read,
  // so any field left out keeps its default.
  o->has_pickup = 1;
  o->wait = 60;
  copy_text(o->approach, sizeof o->approach, PICKUP_APPROACH);
  copy_text(o->leave, sizeof o->leave, PICKUP_LEAVE);
  copy_text(o->home, sizeof o->home, PICKUP_HOME);
  // "by" names the helicopter object and "at" the pickup waypoint; cross_check resolves both. wait
  // is kept to 0..600.
  if (!get_string(r, v, path.text, "by", SHORT_MAX, true, o->pickup_by, sizeof o->pickup_by) ||
      !get_string(r, v, path.text, "at", WAYPOINT_NAME_MAX, true, o->pickup_at, sizeof o->pickup_at) ||
      !get_whole(r, v, path.text, "wait", 0, 600, &o->wait)) {
    return false;
  }
  const JsonValue* messages = json_get(v, "messages");
  // Without a "messages" object the three default texts stay.
  if (!messages) return true;
  Path mpath(path.text, "messages");
  return check_type(r, messages, mpath.text, JSON_OBJECT) &&
         check_keys(r, messages, mpath.text, MESSAGES_KEYS) &&
         get_string(r, messages, mpath.text, "approach", MESSAGE_MAX, false, o->approach,
                    sizeof o->approach) &&
         get_string(r, messages, mpath.text, "leave", MESSAGE_MAX, false, o->leave, sizeof o->leave) &&
         get_string(r, messages, mpath.text, "home", MESSAGE_MAX, false, o->home, sizeof o->home);
}

// The line of a key's value; the object's when the key is left out.
int value_line(const JsonValue* object, const char* key) {
  const JsonValue* v = json_get(object, key);
  return v ? v->line : object->line;
}

bool get_objective(Reader* r, const JsonValue* v, int index, CustomObjective* o) {
  Path path("objectives", index);
  // Both lines start at the entry's own line, so errors still have a line when the entry fails
  // before a target key is found.
  o->line = v->line;
  o->target_line = v->line;
  if (!check_type(r, v, path.text, JSON_OBJECT)) return false;
  char type[16] = "";
  // The type is read before the keys are checked, so an unknown type is reported as the type and
  // not as a stray key; each branch then checks the keys its own type allows.
  if (!get_string(r, v, path.text, "type", WAYPOINT_NAME_MAX, true, type, sizeof type)) return false;
  const char* p = path.text;
  if (std::strcmp(type, "destroy") == 0) {
    o->type = CUSTOM_DESTROY;
    o->target_line = value_line(v, "targets");
    // Defaults for destroy: the targets are all objects marked "target", and partial is 1; count
    // stays 0, which custom_destroy_needed reads as every target in the flight.
    copy_text(o->target, sizeof o->target, "all");
    o->partial = 1;
    return check_keys(r, v, p, DESTROY_KEYS) &&
           get_string(r, v, p, "targets", SHORT_MAX, false, o->target, sizeof o->target) &&
           get_whole(r, v, p, "count", 0, 256, &o->count) &&
           get_whole(r, v, p, "partial", 0, 256, &o->partial) &&
           get_bool(r, v, p, "required", &o->required);
  }
  if (std::strcmp(type, "photograph") == 0) {
    o->type = CUSTOM_PHOTOGRAPH;
    o->target_line = value_line(v, "target");
    // Defaults: 8 photos, and the target must be intact.
    o->photos = 8;
    o->intact = 1;
    return check_keys(r, v, p, PHOTOGRAPH_KEYS) &&
           get_string(r, v, p, "target", SHORT_MAX, true, o->target, sizeof o->target) &&
           get_whole(r, v, p, "photos", 1, 100, &o->photos) &&
           get_bool(r, v, p, "intact", &o->intact) && get_bool(r, v, p, "required", &o->required);
  }
  if (std::strcmp(type, "protect") == 0) {
    o->type = CUSTOM_PROTECT;
    o->target_line = value_line(v, "objects");
    // A protect objective is required unless the file says otherwise.
    o->required = 1;
    return check_keys(r, v, p, PROTECT_KEYS) &&
           get_string(r, v, p, "objects", SHORT_MAX, true, o->target, sizeof o->target) &&
           get_pickup(r, v, p, o) && get_bool(r, v, p, "required", &o->required);
  }
  if (std::strcmp(type, "land") == 0) {
    o->type = CUSTOM_LAND;
    o->target_line = value_line(v, "waypoint");
    // The waypoint is optional; an empty target makes cross_check skip this objective when it sets
    // up the landing.
    return check_keys(r, v, p, LAND_KEYS) &&
           get_string(r, v, p, "waypoint", WAYPOINT_NAME_MAX, false, o->target, sizeof o->target) &&
           get_bool(r, v, p, "required", &o->required);
  }
  custom_error(r->err, v->line,
               "%s.type: \"%s\" is not an objective (destroy, photograph, protect, land)", p, type);
  return false;
}

bool get_debriefing_set(Reader* r, const JsonValue* v, const char* path, CustomDebriefing* set) {
  if (!check_type(r, v, path, JSON_OBJECT)) return false;
  if (!check_keys(r, v, path, SET_KEYS)) return false;
  // The three texts are taken in this order. When one fails, the ones already taken stay in the
  // set and are freed with the record.
  const char* keys[3] = {"success", "partial", "failure"};
  char** outs[3] = {&set->success, &set->partial, &set->failure};
  for (int k = 0; k < 3; k++) {
    const JsonValue* text = json_get(v, keys[k]);
    Path field(path, keys[k]);
    if (!text) {
      // Only "partial" may be left out; a missing "success" or "failure" is an error.
      if (k == 1) continue;  // "partial" may be left out
      custom_error(r->err, v->line, "%s: missing", field.text);
      return false;
    }
    if (!take_text(r, text, field.text, outs[k])) return false;
  }
  return true;
}

// A list of up to max entries under a mission key, or nothing.
const JsonValue* get_list(Reader* r, const JsonValue* root, const char* key, int max, bool* ok) {
  const JsonValue* v = json_get(root, key);
  *ok = true;
  if (!v) return nullptr;
  Path path("mission", key);
  if (!check_type(r, v, path.text, JSON_LIST)) {
    *ok = false;
  } else if (v->count > max) {
    custom_error(r->err, v->line, "%s: more than %d", key, max);
    *ok = false;
  }
  return v;
}

bool read_mission(Reader* r, const JsonValue* root) {
  CustomMission* m = r->m;
  // The root must be an object before any key can be looked up.
  if (!check_type(r, root, "the file", JSON_OBJECT)) return false;
  if (!check_keys(r, root, "mission", MISSION_KEYS)) return false;

  const JsonValue* format = json_get(root, "format");
  if (!format) {
    custom_error(r->err, root->line, "\"format\": 1 missing (is this a custom mission file?)");
    return false;
  }
  // Only the number 1 passes; a value that is not a number is shown as -1 in the message.
  if (format->type != JSON_NUMBER || format->number != 1) {
    custom_error(r->err, format->line, "format: %g is not a format this game reads (1)",
                 format->type == JSON_NUMBER ? format->number : -1.0);
    return false;
  }
  if (!get_string(r, root, "mission", "title", 47, true, m->title, sizeof m->title)) return false;
  // The menu name defaults to the title, cut to the menu name's size; a "menu_name" key then
  // replaces it.
  copy_text(m->menu_name, sizeof m->menu_name, m->title);
  if (!get_string(r, root, "mission", "menu_name", 44, false, m->menu_name, sizeof m->menu_name)) {
    return false;
  }
  const JsonValue* year = json_get(root, "year");
  if (!year) {
    custom_error(r->err, root->line, "mission.year: missing (1991, 1992 or 1993)");
    return false;
  }
  if (!check_whole(r, year, "mission.year", 1991, 1993)) return false;
  // 1991..1993 become year_index 0..2.
  m->year_index = int32_t(year->number) - 1991;
  if (!get_whole(r, root, "mission", "variants", 0, 8, &m->variants)) return false;
  // One variant is stored as 0, the same as none; custom_variant_count gives 1 for both.
  if (m->variants == 1) m->variants = 0;
  // The start is read before the landing. The "||" stops at the first failure, so the landing is
  // not read when the start fails.
  if (!get_place(r, root, "start", &m->start) || !get_place(r, root, "landing", &m->landing)) {
    return false;
  }
  m->populate = 1;
  if (!get_bool(r, root, "mission", "populate", &m->populate)) return false;

  bool ok;
  const JsonValue* list = get_list(r, root, "waypoints", CUSTOM_MAX_WAYPOINTS, &ok);
  if (!ok) return false;
  // The count grows only after an entry has been read, so it covers the entries read so far;
  // get_object's duplicate test relies on those earlier entries.
  for (int k = 0; list && k < list->count; k++) {
    if (!get_waypoint(r, &list->items[k], k, &m->waypoints[k])) return false;
    m->waypoint_count = k + 1;
  }
  list = get_list(r, root, "objects", CUSTOM_MAX_OBJECTS, &ok);
  if (!ok) return false;
  for (int k = 0; list && k < list->count; k++) {
    if (!get_object(r, &list->items[k], k, &m->objects[k])) return false;
    m->object_count = k + 1;
  }
  // Objectives are required, unlike waypoints and objects, and the list must hold
  // 1..CUSTOM_MAX_OBJECTIVES entries.
  const JsonValue* objectives = json_get(root, "objectives");
  if (!objectives) {
    custom_error(r->err, root->line, "objectives: missing (destroy, photograph, protect or land)");
    return false;
  }
  if (!check_type(r, objectives, "mission.objectives", JSON_LIST)) return false;
  if (objectives->count == 0) {
    custom_error(r->err, objectives->line, "objectives: empty");
    return false;
  }
  if (objectives->count > CUSTOM_MAX_OBJECTIVES) {
    custom_error(r->err, objectives->line, "objectives: more than %d", CUSTOM_MAX_OBJECTIVES);
    return false;
  }
  for (int k = 0; k < objectives->count; k++) {
    if (!get_objective(r, &objectives->items[k], k, &m->objectives[k])) return false;
    m->objective_count = k + 1;
  }

  const JsonValue* briefing = json_get(root, "briefing");
  if (!briefing) {
    custom_error(r->err, root->line, "briefing: missing");
    return false;
  }
  // A list gives one briefing per variant; any other value is taken as a single text for every
  // variant, and take_text rejects it if it is not a string.
  if (briefing->type == JSON_LIST) {
    if (briefing->count < 1 || briefing->count > CUSTOM_MAX_TEXTS) {
      custom_error(r->err, briefing->line, "briefing: 1..%d texts", CUSTOM_MAX_TEXTS);
      return false;
    }
    for (int k = 0; k < briefing->count; k++) {
      Path path("briefing", k);
      if (!take_text(r, &briefing->items[k], path.text, &m->briefings[k])) return false;
      m->briefing_count = k + 1;
    }
  } else {
    if (!take_text(r, briefing, "briefing", &m->briefings[0])) return false;
    m->briefing_count = 1;
  }

  const JsonValue* debriefing = json_get(root, "debriefing");
  if (!debriefing) {
    custom_error(r->err, root->line, "debriefing: missing");
    return false;
  }
  // The same rule as the briefing: a list of sets, one per variant, or a single set.
  if (debriefing->type == JSON_LIST) {
    if (debriefing->count < 1 || debriefing->count > CUSTOM_MAX_TEXTS) {
      custom_error(r->err, debriefing->line, "debriefing: 1..%d sets", CUSTOM_MAX_TEXTS);
      return false;
    }
    for (int k = 0; k < debriefing->count; k++) {
      Path path("debriefing", k);
      // The count is raised before the set is read, so a set that fails part-way is counted too;
      // custom_mission_free frees every slot whatever the count.
      m->debriefing_count = k + 1;
      if (!get_debriefing_set(r, &debriefing->items[k], path.text, &m->debriefings[k])) return false;
    }
  } else {
    m->debriefing_count = 1;
    if (!get_debriefing_set(r, debriefing, "debriefing", &m->debriefings[0])) return false;
  }
  return true;
}

// An objective met at once (nothing to destroy or protect) or never (nothing
// to photograph) in some variant of a new pilot's flight: the variant whose
// flight holds none of the objects it names; -1 when every variant's does.
// absent_anywhere: none of them is in that variant at any tier.
int variant_without_targets(const CustomMission* m, const CustomObjective* o, bool* absent_anywhere) {
  // Variants are tried from 0 and the first one that fails is returned. Example with 2 variants: a
  // group's only object has mask 0b10 and min_tier 0; variant 0 has none of them, so 0 is returned
  // and absent_anywhere is true.
  for (int v = 0; v < custom_variant_count(m); v++) {
    bool in_variant = false, flown = false;
    for (int k = 0; k < m->object_count && !flown; k++) {
      const CustomObject* object = &m->objects[k];
      if (!custom_target_matches(o, object)) continue;
      // This is taken before flown, so an object present only at a higher tier still counts as in
      // the variant.
      in_variant = in_variant || custom_in_variant(object->variant_mask, v);
      // Once one matching object is flown, the variant passes and the rest are not looked at.
      flown = custom_object_in_flight(object, v, 0);  // a new pilot's flight, the lowest
    }
    if (!flown) {
      *absent_anywhere = !in_variant;
      return v;
    }
  }
  return -1;
}

bool cross_check(Reader* r) {
  CustomMission* m = r->m;
  CustomErrorState* e = r->err;
  int variants = custom_variant_count(m);
  // Texts and sets are counted against the variant count (1 when variants is 0): a single one is
  // shared by every variant, and otherwise there must be exactly one per variant.
  if (m->briefing_count > 1 && m->briefing_count != variants) {
    custom_error(e, 0, "briefing: %d texts for %d variants (one text, or one per variant)",
                 m->briefing_count, variants);
    return false;
  }
  if (m->debriefing_count > 1 && m->debriefing_count != variants) {
    custom_error(e, 0, "debriefing: %d sets for %d variants (one set, or one per variant)",
                 m->debriefing_count, variants);
    return false;
  }

  for (int i = 0; i < m->object_count; i++) {
    const CustomObject* o = &m->objects[i];
    // Any bit at or above the variant count stays after the shift: with 2 variants, mask 0b100 >>
    // 2 is 1 and fails.
    if (o->variant_mask >> variants) {
      custom_error(e, o->line, "objects[%d].variants: the mission has %d variant(s) (0..%d)", i,
                   variants, variants - 1);
      return false;
    }
    if (o->position.kind == CUSTOM_NEAR_OBJECT) {
      int j = custom_object_find(m, o->position.name);
      // The index is stored before the checks, so the position can later be resolved from it.
      m->objects[i].position.near_object = j;  // kept for the resolution of the position
      if (j < 0) {
        custom_error(e, o->line, "objects[%d].near: no object with id \"%s\"", i, o->position.name);
        return false;
      }
      // The object must come earlier in the list, so each position can be resolved in list order
      // from positions already known.
      if (j >= i) {
        custom_error(e, o->line, "objects[%d].near: \"%s\" must come before this object", i,
                     o->position.name);
        return false;
      }
    }
    // Two objects may share a slot only when no variant holds both; an object without a slot (-1)
    // is skipped.
    for (int j = 0; o->slot >= 0 && j < i; j++) {
      const CustomObject* earlier = &m->objects[j];
      if (earlier->slot == o->slot && variants_overlap(earlier->variant_mask, o->variant_mask)) {
        custom_error(e, o->line, "objects[%d].slot: slot %d is taken by objects[%d]", i, o->slot, j);
        return false;
      }
    }
  }

  for (int i = 0; i < m->waypoint_count; i++) {
    const CustomWaypoint* w = &m->waypoints[i];
    if (w->variant_mask >> variants) {
      custom_error(e, w->line, "waypoints[%d].variants: the mission has %d variant(s)", i, variants);
      return false;
    }
    // A waypoint may be near any object, earlier or later, since objects are all read before
    // waypoints are checked.
    if (w->position.kind == CUSTOM_NEAR_OBJECT) {
      m->waypoints[i].position.near_object = custom_object_find(m, w->position.name);
      if (w->position.near_object < 0) {
        custom_error(e, w->line, "waypoints[%d].near: no object with id \"%s\"", i, w->position.name);
        return false;
      }
    }
    // Names are compared without case, as custom_waypoint_find compares them; the same name may
    // appear again only in variants that do not overlap.
    for (int j = 0; j < i; j++) {
      const CustomWaypoint* earlier = &m->waypoints[j];
      if (same_name(earlier->name, w->name) &&
          variants_overlap(earlier->variant_mask, w->variant_mask)) {
        custom_error(e, w->line, "waypoints[%d].name: \"%s\" is there twice", i, w->name);
        return false;
      }
    }
  }

  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective* o = &m->objectives[i];
    // Only land objectives that name a waypoint are looked at here.
    if (o->type != CUSTOM_LAND || !o->target[0]) continue;
    // When the landing is already at a waypoint, whether from "landing" or an earlier land
    // objective, this objective must name that same waypoint.
    if (m->landing_at_waypoint) {
      if (!same_name(m->landing.name, o->target)) {
        custom_error(e, o->line, "objectives[%d].waypoint: the landing is already at waypoint \"%s\"",
                     i, m->landing.name);
        return false;
      }
    } else if (r->has_landing) {
      custom_error(e, o->line, "objectives[%d].waypoint: \"landing\" already says where to land", i);
      return false;
    } else {
      // Without a "landing" key, the first land objective that names a waypoint sets the landing
      // there, and its field name and line are what later landing errors point at.
      m->landing_at_waypoint = 1;
      m->landing = CustomLocation{};
      m->landing.kind = CUSTOM_AT_XZ;
      copy_text(m->landing.name, sizeof m->landing.name, o->target);
      Path field(Path("objectives", i).text, "waypoint");
      copy_text(m->landing_field, sizeof m->landing_field, field.text);
      m->landing_field_line = o->target_line;
    }
  }

  int landing_waypoint = -1;
  if (m->landing_at_waypoint) {
    // Found without case. The waypoint must be in every variant, so each variant has a landing.
    landing_waypoint = custom_waypoint_find(m, m->landing.name);
    if (landing_waypoint < 0) {
      custom_error(e, m->landing.line, "landing: no waypoint \"%s\"", m->landing.name);
      return false;
    }
    const CustomWaypoint* w = &m->waypoints[landing_waypoint];
    if (w->variant_mask != 0) {
      custom_error(e, w->line, "waypoints: the landing waypoint \"%s\" must be in every variant",
                   m->landing.name);
      return false;
    }
  }

  // Per variant, waypoints are counted apart from the landing one: at most two, and the same
  // number in every variant. Example with 2 variants: one waypoint with mask 0 and one with mask
  // 0b01 gives 2 in variant 0 and 1 in variant 1, which fails.
  if (m->waypoint_count > 0) {
    int first = 0;
    for (int v = 0; v < variants; v++) {
      int n = 0;
      for (int i = 0; i < m->waypoint_count; i++) {
        const CustomWaypoint* w = &m->waypoints[i];
        bool present = w->variant_mask == 0 || (w->variant_mask >> v & 1);
        if (present && i != landing_waypoint) n++;
      }
      if (n > 2) {
        custom_error(e, 0, "waypoints: %d in variant %d; the game shows two between TAKEOFF and LANDING",
                     n, v);
        return false;
      }
      // Variant 0's count is the one the others must match.
      if (v == 0) first = n;
      if (n != first) {
        custom_error(e, 0,
                     "waypoints: every variant needs the same number of waypoints (%d in variant 0, "
                     "%d in variant %d)",
                     first, n, v);
        return false;
      }
    }
  }

  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective* o = &m->objectives[i];
    if (o->type == CUSTOM_LAND) continue;
    Path path("objectives", i);
    bool matched = false;
    // The objective must match some object in some variant before variants are checked one by one,
    // so a name that matches nothing gets its own message.
    for (int k = 0; k < m->object_count && !matched; k++) matched = custom_target_matches(o, &m->objects[k]);
    if (!matched) {
      if (std::strcmp(o->target, "all") == 0) {
        custom_error(e, o->target_line, "%s: no objects have \"target\": true", path.text);
      } else {
        custom_error(e, o->target_line, "%s: no object with the id or group \"%s\"", path.text, o->target);
      }
      return false;
    }
    bool absent_anywhere = false;
    const int v = variant_without_targets(m, o, &absent_anywhere);
    if (v >= 0) {
      char in[32] = "";
      // The variant is named only when the mission has more than one.
      if (variants > 1) std::snprintf(in, sizeof in, " in variant %d", v);
      if (absent_anywhere) {
        custom_error(e, o->target_line, "%s: none of its objects is%s", path.text, in);
      } else {
        custom_error(e, o->target_line,
                     "%s: none of its objects is there at tier 0%s: they have min_tier 1 or 3, which a new "
                     "pilot's flight leaves out",
                     path.text, in);
      }
      return false;
    }
    if (o->type == CUSTOM_PROTECT && o->has_pickup) {
      int heli = custom_object_find(m, o->pickup_by);
      if (heli < 0) {
        custom_error(e, o->line, "%s.pickup.by: no object with id \"%s\"", path.text, o->pickup_by);
        return false;
      }
      // pickup_objective is -1 until a pickup claims the helicopter, so one helicopter can serve
      // only one pickup.
      if (m->objects[heli].pickup_objective >= 0) {
        custom_error(e, o->line, "%s.pickup.by: \"%s\" already flies another pickup", path.text,
                     o->pickup_by);
        return false;
      }
      // Recorded before the waypoint checks; a failure below still returns false and ends the
      // parse.
      m->objects[heli].pickup_objective = i;
      int zone = custom_waypoint_find(m, o->pickup_at);
      if (zone < 0) {
        custom_error(e, o->line, "%s.pickup.at: no waypoint \"%s\"", path.text, o->pickup_at);
        return false;
      }
      if (m->objects[heli].variant_mask != 0 || m->waypoints[zone].variant_mask != 0) {
        custom_error(e, o->line, "%s.pickup: the helicopter and its waypoint must be in every variant",
                     path.text);
        return false;
      }
      if (m->objects[heli].min_tier != 0) {
        custom_error(e, o->line, "%s.pickup.by: \"%s\" has min_tier %d, which a new pilot's flight leaves out",
                     path.text, o->pickup_by, m->objects[heli].min_tier);
        return false;
      }
    }
    // A count of 0 means every target, so partial is compared with count only when a count is
    // given.
    if (o->type == CUSTOM_DESTROY && o->count != 0 && o->partial > o->count) {
      custom_error(e, o->line, "%s.partial: more than count", path.text);
      return false;
    }
  }

  // Example: slots 0 and 3 in use leave 3 of 5 free, so two pickups, which need 4, fail.
  int used = 0;
  for (int k = 0; k < m->object_count; k++) {
    if (m->objects[k].slot >= 0) used |= 1 << m->objects[k].slot;
  }
  int free_slots = 0;
  for (int s = 0; s < SLOTS; s++) free_slots += !(used >> s & 1);
  int needed = 0;
  for (int i = 0; i < m->objective_count; i++) needed += m->objectives[i].has_pickup ? 2 : 0;
  if (free_slots < needed) {
    custom_error(e, 0, "slots: each pickup needs two free mission slots (%d free, %d needed)",
                 free_slots, needed);
    return false;
  }
  return true;
}

// Empties the record for a fresh parse; only the path stays.
void custom_mission_clear(CustomMission* m) {
  // The texts are freed first, then every field is reset; year_index becomes -1. The path is not
  // touched, so custom_mission_read sets it before the parse.
  custom_mission_free(m);
  std::memset(m->title, 0, sizeof m->title);
  std::memset(m->menu_name, 0, sizeof m->menu_name);
  m->year_index = -1;
  m->variants = 0;
  m->start = CustomLocation{};
  m->start_field_line = 0;
  m->landing = CustomLocation{};
  m->landing_at_waypoint = 0;
  std::memset(m->landing_field, 0, sizeof m->landing_field);
  m->landing_field_line = 0;
  m->populate = 0;
  std::memset(m->objects, 0, sizeof m->objects);
  m->object_count = 0;
  std::memset(m->waypoints, 0, sizeof m->waypoints);
  m->waypoint_count = 0;
  std::memset(m->objectives, 0, sizeof m->objectives);
  m->objective_count = 0;
  m->briefing_count = 0;
  m->debriefing_count = 0;
}

}  // namespace

// The record owns its briefing and debriefing texts and frees them when destroyed.
CustomMission::~CustomMission() { custom_mission_free(this); }

// Only the first call in a state writes anything; failed is set even when there is no buffer, so
// every later report is dropped.
void custom_error(CustomErrorState* state, int line, const char* format, ...) {
  if (state->failed) return;
  state->failed = true;
  if (!state->buffer || state->capacity == 0) return;
  // Sanitising only lengthens the text, so the raw text never needs more than
  // the capacity.
  std::vector<char> raw(state->capacity + 32);
  // A line of 0 or less gives no "line N: " prefix.
  int n = line > 0 ? std::snprintf(raw.data(), raw.size(), "line %d: ", line) : 0;
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the text to the raw buffer. json_copy_message then escapes bytes outside
  // printable ASCII and cuts to the caller's capacity.
  std::vsnprintf(raw.data() + n, raw.size() - size_t(n), format, args);
  va_end(args);
  json_copy_message(state->buffer, state->capacity, raw.data());
}

// Fits the variable part of a message into the room its fixed part leaves. text builds the message
// around a part, and fit shortens a value to a given number of bytes.
void custom_error_fit(CustomErrorState* state, int line, const std::function<std::string(const char* part)>& text,
                      const std::function<std::string(size_t room)>& fit) {
  if (state->failed) return;
  const size_t prefix = line > 0 ? std::to_string(line).size() + 7 : 0;  // "line N: "
  const size_t used = prefix + custom_shown_length(text(""));
  const size_t room = state->capacity > used + 1 ? state->capacity - 1 - used : 0;
  custom_error(state, line, "%s", text(fit(room).c_str()).c_str());
}

// Formats twice: once to measure and once into a string of that size. A failed or empty format
// gives an empty string.
std::string custom_message(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? size_t(n) : 0, 0);
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// The length text has once escaped for display. Each byte becomes at most four ("\xNN"), so 4 *
// size + 1 always holds it: "a\tb" becomes "a\x09b", 6 bytes.
size_t custom_shown_length(const std::string& text) {
  std::vector<char> shown(4 * text.size() + 1);
  json_copy_message(shown.data(), shown.size(), text.c_str());
  return std::strlen(shown.data());
}

// Returns the name whole when it fits. Otherwise it keeps leading bytes while they and "..." fit:
// with room 8, "runway_light" gives "runwa...". Below 3 bytes of room the result is just "...".
std::string custom_fit_name(const char* name, size_t room) {
  const std::string whole = name;
  if (custom_shown_length(whole) <= room) return whole;
  std::string start;
  size_t shown = 0;
  for (char c : whole) {
    // Bytes are measured one by one, because an escaped byte takes four places.
    const size_t n = custom_shown_length(std::string(1, c));
    if (shown + n + 3 > room) break;
    start += c;
    shown += n;
  }
  return start + "...";
}

// Joins entries with ", ", or with " and " before the last when and_last is set: "a, b, c and d".
// When that is too long, it names as many as fit and ends with "and N more". "a and 3 more" is
// kept even when it does not fit, and at least one entry is always left to the count.
std::string custom_fit_list(const std::vector<std::string>& entries, size_t room, bool and_last) {
  const size_t n = entries.size();
  std::string whole;
  for (size_t k = 0; k < n; k++) whole += (k == 0 ? "" : and_last && k + 1 == n ? " and " : ", ") + entries[k];
  if (n == 0 || custom_shown_length(whole) <= room) return whole;
  std::string named = entries[0];
  std::string best = named + " and " + std::to_string(n - 1) + " more";
  for (size_t k = 1; k + 1 < n; k++) {
    named += ", " + entries[k];
    const std::string fewer = named + " and " + std::to_string(n - k - 1) + " more";
    if (custom_shown_length(fewer) > room) break;
    best = fewer;
  }
  return best;
}

// The field name and line are the ones get_place or cross_check recorded for the landing.
void custom_error_landing_at_start(CustomErrorState* state, const CustomMission* mission) {
  custom_error(state, mission->landing_field_line,
               "%s: not the start's: the flight ends 4 s after the aircraft stands still at its landing point, "
               "so it would end on the runway before take-off (the originals land elsewhere)",
               mission->landing_field);
}

// A null text gives null. The copy comes from malloc, so it is released with free, as
// custom_mission_free does.
char* custom_strdup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Exact, case-sensitive match, first hit. An empty or null id is never found, so objects without
// an id cannot be named.
int custom_object_find(const CustomMission* mission, const char* id) {
  if (!id || !id[0]) return -1;
  for (int k = 0; k < mission->object_count; k++) {
    if (std::strcmp(mission->objects[k].id, id) == 0) return k;
  }
  return -1;
}

// The target "all" means every object whose target flag is set. Any other target matches an object
// by id or by group, and an empty id or group never matches.
bool custom_target_matches(const CustomObjective* objective, const CustomObject* object) {
  if (std::strcmp(objective->target, "all") == 0) return object->target != 0;
  return (object->id[0] && std::strcmp(object->id, objective->target) == 0) ||
         (object->group[0] && std::strcmp(object->group, objective->target) == 0);
}

// 0 means a mission without variants, which plays as one.
int custom_variant_count(const CustomMission* mission) { return mission->variants ? mission->variants : 1; }

// A mask of 0 is in every variant; mask 0b110 is not in variant 0.
bool custom_in_variant(int32_t mask, int v) { return variants_overlap(mask, 1 << v); }

// In the flight when in the variant and when the tier reaches its min_tier; tier 0 is a new
// pilot's flight.
bool custom_object_in_flight(const CustomObject* object, int v, int tier) {
  return custom_in_variant(object->variant_mask, v) && object->min_tier <= tier;
}

// Count 0, or more than are in the flight, means all of those in the flight: count 5 with 3 in
// flight gives 3, and count 2 gives 2.
int custom_destroy_needed(const CustomObjective* objective, int in_flight) {
  return objective->count == 0 || objective->count > in_flight ? in_flight : objective->count;
}

// Case-insensitive and first match; when a name appears in variants that do not overlap, the
// earliest entry is returned.
int custom_waypoint_find(const CustomMission* mission, const char* name) {
  for (int k = 0; k < mission->waypoint_count; k++) {
    if (same_name(mission->waypoints[k].name, name)) return k;
  }
  return -1;
}

void custom_mission_free(CustomMission* mission) {
  // Every slot up to CUSTOM_MAX_TEXTS is freed whatever the counts say, and set back to null, so
  // calling this twice frees nothing twice.
  for (int k = 0; k < CUSTOM_MAX_TEXTS; k++) {
    std::free(mission->briefings[k]);
    mission->briefings[k] = nullptr;
    CustomDebriefing* set = &mission->debriefings[k];
    std::free(set->success);
    std::free(set->partial);
    std::free(set->failure);
    *set = CustomDebriefing{};
  }
}

bool custom_mission_parse(const char* text, size_t length, CustomMission* mission, char* error,
                          size_t capacity) {
  // A null error buffer gets capacity 0, so custom_error only records the failure.
  CustomErrorState state{error, error ? capacity : 0, false};
  if (state.capacity) error[0] = 0;
  // The record is cleared before parsing, so texts from an earlier parse are freed and a failed
  // parse leaves no old data behind.
  custom_mission_clear(mission);
  char message[JSON_MESSAGE_CAP];
  JsonTree root(json_parse(text, length, message, sizeof message));
  if (!root) {
    // json_parse empties its buffer first, so an empty message after a failure is taken to mean it
    // ran out of memory.
    custom_error(&state, 0, "not JSON: %s", message[0] ? message : "out of memory");
    return false;
  }
  Reader reader{&state, mission, false};
  // Cross-checking runs only when every field has been read.
  return read_mission(&reader, root.get()) && cross_check(&reader);
}

bool custom_mission_read(const char* path, CustomMission* mission, char* error, size_t capacity) {
  CustomErrorState state{error, error ? capacity : 0, false};
  if (state.capacity) error[0] = 0;
  // The path is stored before the read; custom_mission_clear leaves it, so messages and callers
  // still have it when the parse fails.
  mission->path = path ? path : "";
  // A folder, FIFO or device is no mission file.
  std::string text;
  // READ_MAX caps how many bytes are read, so a larger file fails here rather than being parsed.
  if (!path || !paths_read_file(path, &text, READ_MAX)) {
    // The message about size is chosen when errno is EFBIG after the failed read; any other
    // failure reads as "cannot open the file".
    custom_error(&state, 0, "%s", path && errno == EFBIG ? "the file is too big for a mission (over 4 MB)"
                                                         : "cannot open the file");
    return false;
  }
  return custom_mission_parse(text.data(), text.size(), mission, error, capacity);
}

// Builds a mission that needs no file: the path is the year's digits, both ends are random air
// bases, the world is populated, and the briefing and all three debriefing texts are empty. It has
// no objectives, waypoints or objects.
bool explore_mission_make(CustomMission* mission, int year_index) {
  custom_mission_clear(mission);
  int year = 1991 + year_index;
  mission->path = std::to_string(year);
  std::snprintf(mission->title, sizeof mission->title, "EXPLORE %d", year);
  std::snprintf(mission->menu_name, sizeof mission->menu_name, "The %d world", year);
  mission->year_index = year_index;
  mission->start.kind = CUSTOM_RANDOM_BASE;
  mission->landing.kind = CUSTOM_RANDOM_BASE;
  mission->populate = 1;
  mission->briefings[0] = custom_strdup("");
  mission->briefing_count = 1;
  CustomDebriefing* set = &mission->debriefings[0];
  set->success = custom_strdup("");
  set->partial = custom_strdup("");
  set->failure = custom_strdup("");
  mission->debriefing_count = 1;
  // False when any of the four copies could not be allocated; whatever was allocated is freed with
  // the record.
  return mission->briefings[0] && set->success && set->partial && set->failure;
}

/*
 * Holds the one loaded mission and routes every report about it to that mission's logic.
 * mission_init reseeds and rolls the time of day, then mission_load adds the player and object 2,
 * parses the year's world stream and then the named mission's stream, places the player at the
 * parsed start point and picks the logic. A provider's native table is chosen first, and an
 * overlay runner over the mission's code blob only when there is none. The destroyed, event and
 * slot hooks use native logic when present, else the runner. mission_load adds to whatever state
 * is present, so init and reload unload first.
 */
#include "gameimage/mission.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/rng.h"
#include "frontend/roster.h"

MissionState mission_state = {};
MissionStreamProvider mission_stream_provider = nullptr;
MissionLogicProvider mission_logic_provider = nullptr;

namespace {

MissionState& st() { return mission_state; }

bool has_name(const char* name) { return name && *name; }

// The first slot the object fills, or -1.
int slot_of(uint16_t id) {
  // Unset slots hold id 0 and would match id 0, so the caller rejects 0 first; an object named by
  // two slots reports only the lower slot.
  for (int i = 0; i < MISSION_SLOTS; i++)
    if (st().slot_ids[i] == id) return i;
  return -1;
}

// Slot numbers from outside: a negative one counts as one past the end.
int outside_slot(int n) { return n < 0 ? MISSION_SLOTS : n; }

}  // namespace

bool mission_init(const char* name, int year, int tier, uint32_t seed) {
  mission_unload();
  // Printing how many draws came before seeding lets two runs be compared draw for draw.
  if (std::getenv("ZR_RNG_TRACE"))
    std::fprintf(stderr, "rng: mission_init after %lu calls\n", static_cast<unsigned long>(rng_calls()));
  // The 16 bits are drawn from the old stream before reseeding, so the mission's stream depends on
  // earlier draws as well as on seed.
  rng_seed(seed ^ rng_bits(16));
  // The roll follows the reseed, so the time of day is fixed by the same inputs as the mission.
  roster_roll_time_of_day();
  career.time_of_day_roll = 1;
  return mission_load(name, year, tier);
}

bool mission_load(const char* name, int year, int tier) {
  // The name is cut to 15 characters; a year of -1 wraps to 2 (1993) and 4 to 1 (1992).
  MissionState& m = st();
  std::snprintf(m.name, sizeof m.name, "%s", name ? name : "");
  // A negative year still names one of the three worlds.
  m.year = ((year % 3) + 3) % 3;
  m.tier = tier;
  // Set before parsing so a stream can clear it; the dump reports a 0.
  m.e35f = 1;

  // The player is the first object added after an unload, so the code below reads it as
  // objects[0]; its descriptor replaces the class's.
  const uint16_t player = mission_add_object(MISSION_TYPE_PLAYER, MISSION_PLAYER_CLASS, {0, 0, 0}, 0, 1, false);
  if (!player) return false;
  m.objects[player - 1].desc = MISSION_PLAYER_DESC;
  m.friends[m.friend_count++] = player;
  // The raw add takes the descriptor directly, with class 0.
  if (!mission_add_object_raw(MISSION_TYPE_SPECIAL, 0, MISSION_SPECIAL_DESC, {0, 0, 0}, 0, 1)) return false;
  m.selected_waypoint = 1;

  // Year index 1 builds "1992.w".
  const char world[] = {'1', '9', '9', char('1' + m.year), '.', 'w', 0};
  if (!mission_parse_stream(false, true, world, 0)) return false;
  // The world is parsed even for a nameless load; a name adds its mission stream after it.
  if (has_name(name) && !mission_parse_stream(true, false, name, 1)) return false;

  // The start point and heading come from the parsed streams, so the player is placed only after
  // both.
  MissionObject& p = m.objects[0];
  p.x = m.start_point.x;
  p.y = m.start_point.y;
  p.z = m.start_point.z;
  p.heading = int16_t(m.start_heading);
  // Resolved after both streams; a slot whose place index is outside the table gets "".
  for (int i = 0; i < MISSION_SLOTS; i++) m.slot_place_names[i] = mission_place_name(m.slot_names[i]);

  // Native logic wins over the mission's code; a named mission with neither only warns and still
  // loads.
  if (has_name(name) && mission_logic_provider) m.logic = mission_logic_provider(name);
  if (m.code_blob && !m.logic) m.runner = overlay_new(m.code_blob, uint64_t(m.code_blob_size));
  if (has_name(name) && !m.runner && !m.logic) std::fprintf(stderr, "mission: %s: no mission code\n", console_printable(name).c_str());
  return true;
}

int mission_year_index(const char* text) {
  // Only a 4-character text starting with a digit is parsed: "1992" gives 1, while "19x2" reads as
  // 19 and gives -1.
  if (std::strlen(text) != 4 || text[0] < '0' || text[0] > '9') return -1;
  const int year = std::atoi(text);
  return year >= 1991 && year <= 1993 ? year - 1991 : -1;
}

bool mission_reload(const char* name, int year, int tier) {
  mission_unload();
  return mission_load(name, year, tier);
}

void mission_unload() {
  // The whole-struct reset clears every count and id, so the next load's first object is id 1
  // again.
  mission_stream_release();
  overlay_free(st().runner);
  st() = MissionState{};
}

MissionObject* mission_object(int id) {
  // Ids are 1-based and taken as u16, so 65537 names object 1.
  const uint16_t n = uint16_t(id);
  if (n == 0 || n > st().object_count) return nullptr;
  return &st().objects[n - 1];
}

const char* mission_place_name(int index) {
  if (index < 0 || index >= st().place_name_count || !st().place_names[index]) return "";
  return st().place_names[index];
}

bool mission_briefing_text() {
  MissionState& m = st();
  std::memset(m.briefing, 0, sizeof m.briefing);
  // Drawn before choosing a path, so the random stream advances the same with logic, runner or
  // neither.
  const uint16_t r = uint16_t(rng_bits(16));
  bool ok = false;
  if (m.logic) {
    ok = m.logic->briefing_text && m.logic->briefing_text(m.briefing, m.variant, m.year, m.logic);
  } else if (m.runner) {
    ok = overlay_briefing(m.runner, m.briefing, m.slot_ids, m.slot_names, uint16_t(m.variant), r,
                          uint16_t(m.year));
  }
  // The terminator at MISSION_TEXT_SIZE ends the text even when the writer filled the whole
  // buffer.
  m.briefing[MISSION_TEXT_SIZE] = 0;
  return ok;
}

void mission_object_destroyed(int id) {
  const uint16_t n = uint16_t(id);
  // Native logic hears about every object, with slot -1 for an unslotted one; the runner hears
  // only about objects that fill a slot.
  if (n == 0 || (!st().logic && !st().runner)) return;
  const int slot = slot_of(n);
  if (st().logic) {
    if (st().logic->object_destroyed) st().logic->object_destroyed(n, slot);
  } else if (slot >= 0) {
    overlay_hook_kill(st().runner, uint16_t(slot));
  }
}

void mission_event(int number) {
  if (st().logic) {
    if (st().logic->event) st().logic->event(number);
  } else if (st().runner) {
    overlay_hook_event(st().runner, uint16_t(number));
  }
}

bool mission_slot_killed(int n) {
  n = outside_slot(n);
  if (st().logic) {
    // Slot 5 and beyond, including a negative n, pass id 0; with native logic the call always
    // counts as taken.
    if (st().logic->object_destroyed) st().logic->object_destroyed(n < MISSION_SLOTS ? st().slot_ids[n] : 0, n);
    return true;
  }
  if (st().runner) return overlay_hook_kill(st().runner, uint16_t(n));
  return false;
}

uint16_t mission_target_id(int n) {
  if (n < 0) return 0;
  // Counts objective objects from 0 in id order: with objectives at ids 3 and 7, n 1 gives 7.
  for (int32_t i = 0; i < st().object_count; i++) {
    if (st().objects[i].objective != 1) continue;
    if (n-- == 0) return uint16_t(i + 1);
  }
  return 0;
}

bool mission_target_destroyed(int n) {
  const uint16_t id = mission_target_id(n);
  if (!id) {
    std::fprintf(stderr, "hooks: no such target object\n");
    return false;
  }
  // With no logic or runner the target exists but nothing can take the report.
  if (!st().logic && !st().runner) return false;
  mission_object_destroyed(id);
  return true;
}

bool mission_event_checked(int number) {
  // With native logic the event counts as taken even when the table has no event function.
  if (st().logic) {
    if (st().logic->event) st().logic->event(number);
    return true;
  }
  if (st().runner) return overlay_hook_event(st().runner, uint16_t(number));
  return false;
}

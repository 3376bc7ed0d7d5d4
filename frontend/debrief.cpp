/*
 * Builds a debrief without flying. debrief_test_screen sets the raw-score override, loads the
 * chosen mission and replays a --hooks list through the mission logic. It then turns an --end word
 * into a FlightEndRecord plus the career's fate and ejected flag, and runs the landing evaluation
 * and the debrief. The hooks parser reads each item as a letter, a number read as strtol with base
 * 0 would, and an optional repeat count; run_item maps each letter to one mission call. Afterwards
 * the career is restored and control passes to the mission list or the roster, depending on
 * whether the pilot is still active.
 */
#include "frontend/debrief.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/rng.h"
#include "flight/game.h"
#include "frontend/career.h"
#include "frontend/enroll.h"
#include "frontend/frontend.h"
#include "frontend/missions.h"
#include "frontend/pages.h"
#include "frontend/roster.h"
#include "gameimage/mission.h"
#include "sim/damage.h"
#include "sim/fm.h"

namespace {

// Anything that is not a hex digit gives 99, which is above every base used here, so it ends every
// digit loop. Letters give 10..15 in either case, so in base 10 an 'a' also stops the loop.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// One number of the list at *p, read as strtol with base 0 reads it: no
// digits give 0 and leave *p where it was. False when it does not fit 32
// bits (signed), where strtol's long would have been cut short.
bool read_number(const char** p, int64_t* out) {
  const char* s = *p;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int base = 10;
  // 0x counts as a prefix only when a hex digit follows, as with strtol. '0xg' reads the 0 alone
  // in base 8 and stops at 'x', which the separator check then refuses.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digit_value(s[2]) < 16) {
    base = 16;
    s += 2;
  } else if (s[0] == '0') {
    // In octal the leading 0 is read as a digit, so '0' alone is 0 and '09' stops at the 9.
    base = 8;
  }
  if (digit_value(*s) >= base) {
    *out = 0;
    return true;
  }
  int64_t value = 0;
  bool fits = true;
  for (; digit_value(*s) < base; s++) {
    value = value * base + digit_value(*s);
    // The cap of INT32_MAX + 1 lets '-2147483648' through, since it negates to INT32_MIN.
    // '2147483648' also stays uncapped but fails the check after negation, and longer numbers are
    // marked here.
    if (value > int64_t(INT32_MAX) + 1) {
      fits = false;
      value = int64_t(INT32_MAX) + 1;  // keep reading without overflow
    }
  }
  if (negative) value = -value;
  if (value > INT32_MAX) fits = false;
  *out = value;
  *p = s;
  return fits;
}

bool bad_hooks(const char* rest) {
  std::fprintf(stderr, "bad hooks near '%s'\n", rest);
  return false;
}

bool has_logic() {
  if (mission_state.logic || mission_state.runner) return true;
  std::fprintf(stderr, "hooks: the mission has no logic\n");
  return false;
}

// One item's action.
bool known_letter(char letter) { return letter && std::strchr("eiklt", letter); }

bool run_item(char letter, int32_t n) {
  switch (letter) {
    case 'e':
      // 'e' and 'k' need mission logic, native or run by the mission code; 'i' is checked against
      // the mission's object count, and 'l' refuses a target id of 0.
      return has_logic() && mission_event_checked(n);
    case 'i':
      if (n < 1 || n > mission_state.object_count) {
        std::fprintf(stderr, "hooks: no such object %d\n", int(n));
        return false;
      }
      mission_object_destroyed(n);
      return true;
    case 'k':
      return has_logic() && mission_slot_killed(n);
    case 'l': {
      const uint16_t id = mission_target_id(n);
      if (!id) {
        std::fprintf(stderr, "hooks: no such target object\n");
        return false;
      }
      game_context.designated_target = id;
      return true;
    }
    case 't':
      return mission_target_destroyed(n);
    default:
      return false;
  }
}

}  // namespace

bool debrief_run_hooks(const char* hooks) {
  const char* p = hooks;
  while (*p) {
    const char letter = *p++;
    if (!known_letter(letter)) {
      // An empty item (two commas) meets its second comma here.
      const char name[2] = {letter, 0};
      std::fprintf(stderr, "hooks: unknown hook '%s' (e, i, k, l or t)\n", console_printable(name).c_str());
      return false;
    }
    const char* number_at = p;
    int64_t n = 0, count = 1;
    // number_at and count_at keep where each part began, so the error shows the text that could
    // not be read. A negative count runs the item no times.
    if (!read_number(&p, &n)) return bad_hooks(number_at);
    if (*p == '*') {
      const char* count_at = ++p;
      if (!read_number(&p, &count) || count > DEBRIEF_HOOKS_MAX_REPEAT) return bad_hooks(count_at);
    }
    // Only a comma or the end may follow an item. A trailing comma ends the list, because the loop
    // then meets the terminator.
    if (*p != ',' && *p != 0) return bad_hooks(p);
    if (*p == ',') p++;
    // Each repetition runs the whole item and the first failure stops the list; 'k3*2' reports
    // slot 3 killed twice.
    for (int64_t k = 0; k < count; k++)
      if (!run_item(letter, int32_t(n))) return false;
  }
  return true;
}

bool debrief_end_record(const char* end, FlightEndRecord* record) {
  const MissionObject* start = mission_object(1);
  *record = {start ? start->x : 0, start ? start->z : 0, FM_STATUS_GROUND, 0, 0, 0x7FFF, 0x7FFF};
  career.fate = FATE_NORMAL;
  career.ejected = 0;
  if (std::strcmp(end, "eject") == 0) {
    career.ejected = 1;
  } else if (std::strcmp(end, "chute") == 0) {
    career.ejected = 1;
    record->status = 0;
    // Adding through uint32_t keeps the shift defined when end_x is near the top of the int32
    // range.
    record->end_x = int32_t(uint32_t(record->end_x) + 0x1000000u);  // wraps at 32 bits
  } else if (std::strcmp(end, "home") == 0) {
    record->end_x = mission_state.landing_point.x;
    record->end_z = mission_state.landing_point.z;
  } else if (std::strcmp(end, "crash") == 0) {
    career.fate = FATE_CRASHED;
    record->status = 0;
  } else if (std::strcmp(end, "ctrlq") != 0) {
    return false;
  }
  return true;
}

bool debrief_test_screen(const char* end, const char* hooks, int fate, const char* debrief_picks,
                         int raw_score) {
  career_set_raw_score(raw_score);
  if (!frontend_mission_load()) return false;
  if (hooks && !debrief_run_hooks(hooks)) return false;

  FlightEndRecord record;
  if (!debrief_end_record(end, &record)) {
    std::fprintf(stderr, "bad --end %s\n", end);
    return false;
  }
  // A --fate above 255 is stored as 255 for the byte field, and it overrides the fate the end word
  // set.
  if (fate >= 0) career.fate = uint8_t(fate > 255 ? 255 : fate);
  career_landing_evaluate(&record);
  if (debrief_picks) rng_set_picks(debrief_picks);
  frontend_debrief();
  frontend_restore_career();
  // Which screen follows depends on whether the pilot is still active after the debrief and the
  // restore.
  return career.pilot.active ? frontend_missions() : frontend_roster();
}

/*
 * Scores a custom mission over one flight. custom_score_reset must come first: it clears the
 * single Score g and points it at the mission, and the binding then maps each mission object index
 * to a runtime id. The flight calls the four operations in OPS: kills and events set per-object
 * and per-objective flags in g. custom_objective_result reads those flags back to grade each
 * objective, custom_outcome combines the grades, and custom_debrief turns the outcome into text
 * and a raw score. All text passes through custom_text_expand, which writes placeholders and line
 * feeds as game text bytes.
 */
#include "custom/score.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flight/game.h"
#include "frontend/frontend.h"
#include "gameimage/mission.h"

namespace {

// Bytes cleared in each text buffer. Expansion stops at CUSTOM_TEXT_LAST + 1 = 1391, so the
// debrief's six tail bytes end at position 1396 at most, inside the buffer.
constexpr int TEXT_SIZE = 1400;
// A place name keeps at most 31 characters plus its terminator; snprintf cuts longer ones.
constexpr int PLACE_MAX = 31;
constexpr int FAILED = 0, PARTIAL = 1, DONE = 2;

// Per-flight state. The object arrays are indexed by mission object index, the objective arrays by
// objective index.
struct Score {
  // 0 means unbound, and every count skips such an object.
  uint16_t runtime_id[CUSTOM_MAX_OBJECTS];
  uint8_t destroyed[CUSTOM_MAX_OBJECTS];
  // Set when the object was destroyed before any matching protect objective's pickup had been
  // signalled.
  uint8_t before_pickup[CUSTOM_MAX_OBJECTS];
  int32_t photos[CUSTOM_MAX_OBJECTIVES];
  uint8_t picked_up[CUSTOM_MAX_OBJECTIVES];
  uint8_t home[CUSTOM_MAX_OBJECTIVES];
  CustomMission* mission;
  char start[PLACE_MAX + 1];
  char landing[PLACE_MAX + 1];
};

Score g = {};

// Positional initialiser: the four functions must follow MissionLogicOps's field order, and the
// trailing member stays 0.
constexpr MissionLogicOps OPS = {custom_briefing_text, custom_object_destroyed, custom_event, custom_debrief, 0};

// Read on every call, so the variable is never cached.
bool tracing() { return std::getenv("ZR_MISSION_TRACE") != nullptr; }

const char* object_label(const CustomObject& o) { return o.id[0] ? o.id : o.type_name; }

// A protect objective's pickup that has happened covers the object.
bool picked_up_already(const CustomMission* m, const CustomObject& o) {
  for (int i = 0; i < m->objective_count; i++) {
    const CustomObjective& q = m->objectives[i];
    if (q.type == CUSTOM_PROTECT && q.has_pickup && g.picked_up[i] && custom_target_matches(&q, &o)) return true;
  }
  return false;
}

const char* outcome_word(int outcome) { return outcome == DONE ? "success" : outcome == PARTIAL ? "partial" : "failure"; }

}  // namespace

void custom_score_reset(CustomMission* mission) {
  // Every flag, count and runtime id goes back to zero, and both places become "base" until
  // custom_score_set_places.
  g = Score{};
  g.mission = mission;
  std::strcpy(g.start, "base");
  std::strcpy(g.landing, "base");
}

void custom_score_bind(int index, uint16_t id) {
  // Indexes outside the object arrays are ignored, so a bad index never writes past them.
  if (index >= 0 && index < CUSTOM_MAX_OBJECTS) g.runtime_id[index] = id;
}

uint16_t custom_score_runtime_id(int index) {
  return index >= 0 && index < CUSTOM_MAX_OBJECTS ? g.runtime_id[index] : 0;
}

void custom_score_set_places(const char* start, const char* landing) {
  std::snprintf(g.start, sizeof g.start, "%s", start);
  std::snprintf(g.landing, sizeof g.landing, "%s", landing);
}

const MissionLogicOps* custom_logic_ops() { return &OPS; }

// put drops any byte past CUSTOM_TEXT_LAST, so at never exceeds CUSTOM_TEXT_LAST + 1, which is the
// value returned when the text is cut. "{{" writes a single '{'.
int custom_text_expand(char* buffer, int at, const char* text) {
  auto put = [&](char c) {
    if (at <= CUSTOM_TEXT_LAST) buffer[at++] = c;
  };
  auto put_text = [&](const char* s) {
    for (; *s && at <= CUSTOM_TEXT_LAST; s++) put(*s);
  };
  const char* p = text ? text : "";
  while (*p && at <= CUSTOM_TEXT_LAST) {
    if (p[0] == '{' && p[1] == '{') {
      put('{');
      p += 2;
    } else if (p[0] == '\n') {
      // Example: "A\n\n\nB" gives run 3 and writes A, 1, 1, B; a single "\n" and a pair each write
      // one 1.
      size_t run = 0;
      while (p[run] == '\n') run++;
      // Byte 1 breaks the line; byte 10 would expand to the year's name. A
      // run of n line feeds leaves n - 1 empty lines.
      for (size_t k = 0; k < (run == 1 ? 1 : run - 1); k++) put(1);
      p += run;
    } else if (std::strncmp(p, "{place:", 7) == 0 && p[7] >= '0' && p[7] <= '9' && p[8] == '}') {
      if (p[7] == '0') {
        // The game's code 5 followed by a zero byte would end the text there:
        // slot 0's name goes in as it is.
        put_text(frontend_slot_name(0));
      } else if (at < CUSTOM_TEXT_LAST) {
        // The two-byte code is written only when both bytes fit, so it is never cut in half.
        buffer[at++] = 5;
        buffer[at++] = char(p[7] - '0');
      }
      // "{place:" (7) + digit + "}" is 9 characters. A form such as "{place:12}" fails the test
      // above and is copied literally.
      p += 9;
    } else if (std::strncmp(p, "{start}", 7) == 0) {
      put_text(g.start);
      p += 7;
    } else if (std::strncmp(p, "{landing}", 9) == 0) {
      put_text(g.landing);
      p += 9;
    } else {
      // Any other byte, including a lone '{' or an unknown placeholder, is copied as it is.
      put(*p++);
    }
  }
  return at;
}

bool custom_briefing_text(char* text, int variant, int, const MissionLogicOps*) {
  std::memset(text, 0, TEXT_SIZE);
  const CustomMission* m = g.mission;
  if (!m) return true;
  const int count = m->briefing_count;
  // Example: with 3 briefings and variant 5, briefings[0] is used; with one briefing the variant
  // is never looked at.
  const char* chosen = count > 1 && variant >= 0 && variant < count ? m->briefings[variant] : m->briefings[0];
  custom_text_expand(text, 0, chosen);
  return true;
}

void custom_object_destroyed(int id, int) {
  CustomMission* m = g.mission;
  // Without a mission or objects nothing is recorded; runtime id 0 never matches an object.
  if (id == 0 || !m || m->object_count == 0) return;
  for (int i = 0; i < m->object_count; i++) {
    // No break: every object bound to this id is marked. The destroyed flag makes a repeated kill
    // count once.
    if (g.runtime_id[i] == 0 || g.runtime_id[i] != uint16_t(id) || g.destroyed[i]) continue;
    g.destroyed[i] = 1;
    g.before_pickup[i] = picked_up_already(m, m->objects[i]) ? 0 : 1;
    if (tracing())
      std::fprintf(stderr, "custom: %us destroyed objects[%d] %s (object %u)\n", unsigned(game_context.seconds), i,
                   object_label(m->objects[i]), unsigned(g.runtime_id[i]));
  }
}

void custom_event(int number) {
  CustomMission* m = g.mission;
  if (!m) return;
  if (number == 69) {
    const int target = game_context.designated_target;
    for (int q = 0; q < m->objective_count; q++) {
      const CustomObjective& o = m->objectives[q];
      if (o.type != CUSTOM_PHOTOGRAPH) continue;
      for (int i = 0; i < m->object_count; i++) {
        // The break counts at most one photo per objective for each event, even when several bound
        // objects match the target.
        if (!g.runtime_id[i] || g.runtime_id[i] != target || !custom_target_matches(&o, &m->objects[i])) continue;
        g.photos[q]++;
        if (tracing())
          std::fprintf(stderr, "custom: %us photo %d of objectives[%d]\n", unsigned(game_context.seconds), int(g.photos[q]), q);
        break;
      }
    }
    return;
  }
  // Example: event 37 gives q = 2 and remainder 1, so objective 2 goes home. Events below 32, past
  // the objectives, or for an objective without a pickup are dropped.
  const int q = (number - CUSTOM_PICKUP_EVENT) / 2;
  if (number < CUSTOM_PICKUP_EVENT || q >= m->objective_count || !m->objectives[q].has_pickup) return;
  const bool home = (number - CUSTOM_PICKUP_EVENT) % 2 == 1;
  (home ? g.home : g.picked_up)[q] = 1;
  if (tracing()) std::fprintf(stderr, "custom: %us objectives[%d] %s\n", unsigned(game_context.seconds), q, home ? "home" : "picked up");
}

// Expects a mission and a valid index. Only bound objects matching the objective's target are
// counted.
int custom_objective_result(int index, int landing_quality) {
  const CustomMission* m = g.mission;
  const CustomObjective& q = m->objectives[index];
  int matching = 0, destroyed = 0, before_pickup = 0;
  for (int i = 0; i < m->object_count; i++) {
    if (!g.runtime_id[i] || !custom_target_matches(&q, &m->objects[i])) continue;
    matching++;
    destroyed += g.destroyed[i];
    before_pickup += g.before_pickup[i];
  }
  switch (q.type) {
    case CUSTOM_DESTROY: {
      if (destroyed >= custom_destroy_needed(&q, matching)) return DONE;
      // Example: partial 2, two kills where more were needed gives PARTIAL; partial 0 never gives
      // PARTIAL.
      return q.partial != 0 && destroyed >= q.partial ? PARTIAL : FAILED;
    }
    case CUSTOM_PHOTOGRAPH:
      // With intact set, any destroyed matching object fails the objective whatever photos were
      // taken.
      if (q.intact && destroyed > 0) return FAILED;
      return g.photos[index] >= q.photos ? DONE : g.photos[index] > 0 ? PARTIAL : FAILED;
    case CUSTOM_PROTECT: {
      if (!q.has_pickup) return destroyed == 0 ? DONE : FAILED;
      const int heli = custom_object_find(m, q.pickup_by);
      // The pickup_by object being destroyed, or any matching object lost before the pickup, fails
      // the objective; otherwise only the home event completes it.
      if ((heli >= 0 && g.destroyed[heli]) || before_pickup > 0) return FAILED;
      return g.home[index] ? DONE : FAILED;
    }
    // Only qualities 3 and 2 count; any other value fails.
    case CUSTOM_LAND: return landing_quality == 3 ? DONE : landing_quality == 2 ? PARTIAL : FAILED;
    default: return FAILED;
  }
}

int custom_outcome(int landing_quality) {
  const CustomMission* m = g.mission;
  // A mission without objectives is always a success.
  if (!m || m->objective_count == 0) return DONE;
  bool all_done = true, any = false, required_failed = false;
  for (int i = 0; i < m->objective_count; i++) {
    const int r = custom_objective_result(i, landing_quality);
    if (tracing()) std::fprintf(stderr, "custom: objectives[%d] result %d\n", i, r);
    all_done = all_done && r == DONE;
    any = any || r != FAILED;
    required_failed = required_failed || (m->objectives[i].required && r == FAILED);
  }
  if (required_failed) return FAILED;
  // Example: results DONE and FAILED give PARTIAL; if the failed objective is required, the
  // outcome is FAILED.
  return all_done ? DONE : any ? PARTIAL : FAILED;
}

bool custom_debrief(char* text, int landing_quality, int, int16_t* score_out) {
  std::memset(text, 0, TEXT_SIZE);
  const CustomMission* m = g.mission;
  const int outcome = custom_outcome(landing_quality);
  const char* chosen = "";
  if (m && m->debriefing_count > 0) {
    const int variant = mission_state.variant;
    const int count = m->debriefing_count;
    const CustomDebriefing& set = count > 1 && variant >= 0 && variant < count ? m->debriefings[variant]
                                                                                 : m->debriefings[0];
    // A missing partial text falls back to the failure text.
    chosen = outcome == DONE ? set.success : outcome == PARTIAL && set.partial ? set.partial : set.failure;
  }
  // The expanded text starts at position 1, after this leading byte.
  text[0] = 7;
  int at = custom_text_expand(text, 1, chosen);
  static const char TAIL[] = {2, 6, 2, 8, 2, 9};
  std::memcpy(text + at, TAIL, sizeof TAIL);
  // The raw score depends only on the outcome: 1000, 500 or 0.
  const int16_t score = outcome == DONE ? 1000 : outcome == PARTIAL ? 500 : 0;
  if (score_out) *score_out = score;
  if (tracing())
    std::fprintf(stderr, "custom: debrief landing %d outcome %s raw %d\n", landing_quality, outcome_word(outcome),
                 int(score));
  return true;
}

/*
 * Runs the enemy's air defence around the shared ai_alert. ai_air_defence_tick runs every 2 game
 * seconds: it tracks whether the player is in the battle box, switches the alert on or off from
 * the threat warnings, and moves the alert point. ai_alert_on_kill raises the level and may switch
 * the alert on by chance. ai_interceptor_dispatch reads that state and either retasks the nearest
 * patrolling interceptor or launches a hidden spare object from an airfield. Every record change
 * goes through the ai_load copy into ai_cur and ends with ai_store.
 */
#include "sim/ai_airdef.h"

#include <algorithm>

#include "core/fixed.h"
#include "core/rng.h"
#include "render/world.h"
#include "sim/ai_bridge.h"
#include "sim/ai_internal.h"
#include "sim/ai_math.h"
#include "sim/collide.h"
#include "sim/wpn_threat.h"

AiAlert ai_alert = {};

namespace {

// Masked with this, a world object is a dispatch candidate when the result equals SHOWN_SIMULATED.
// It is a launchable spare when the result is AI_WOBJ_SIMULATED alone, which means it is not
// shown.
constexpr uint16_t WOBJ_HIDDEN_SIMULATED_MASK = 0x0803;
constexpr uint16_t SHOWN_SIMULATED = WOBJ_SHOWN | AI_WOBJ_SIMULATED;
constexpr int32_t LAUNCH_MARGIN = 2560000;   // 10000 ft
constexpr int32_t AVOID_PLAYER = 1024000;    // 4000 ft
constexpr int32_t LAUNCH_OFFSET_X = 38400;   // 150 ft along the runway
constexpr int32_t RETASK_HEIGHT = 353280;    // 1380 ft
constexpr uint8_t KILL_LEVEL_STEP = 20;

int32_t box(int k) { return mission_state.target_area[k]; }

// Compares only the top 16 bits. A value in the same 65536-unit block as a bound counts as inside
// and comes back unchanged; a value beyond comes back as the bound itself.
int32_t clamp_axis(int32_t v, int32_t lo, int32_t hi) {
  if ((v >> 16) < (lo >> 16)) return lo;
  if ((v >> 16) > (hi >> 16)) return hi;
  return v;
}

bool shown_and_simulated(const WorldObject* w) { return w && (w->flags & SHOWN_SIMULATED) == SHOWN_SIMULATED; }

// Closing on the player: the record's target, or state 4 on id 1.
bool closing_on_player(const AiRecord& r) { return r.movement_state == 4 && ai_param16(r, 0) == 1; }

void player_position(int32_t out[3]) { ai_object_position(1, out); }

void retask_candidate(int id) {
  ai_load(id);
  AiRecord& r = ai_cur.rec;
  r.resume = AI_RESUME_ON_ARRIVAL;
  if (ai_alert.on && ai_alert.player_in_box) {
    r.movement_state = 4;
    ai_set_param16(r, 0, 1);
    for (int k = 2; k < 8; k++) r.params[k] = 0;
  } else {
    r.movement_state = 2;
    ai_set_destination(ai_alert.point[0], RETASK_HEIGHT, ai_alert.point[2]);
  }
  ai_store();
  // The wake is written on the stored record after the copy-out, then the object is put back into
  // the wake list. Second 0 lies before every current second, so the object runs on the next tick.
  ai_rec(id)->wake = 0;
  ai_wake_reinsert(id);
}

// Turns a spare object into a fresh interceptor: a class from the tier's table, a new record with
// 4 random bits, and a place 150 ft along from the airfield at the class's ground height. A timer
// event with no delay then starts its script.
void launch(int id, int field) {
  WorldObject* w = ai_world(id);
  const uint16_t c = ai_interceptor_pick_type();
  ai_wake_remove(id);
  const uint16_t desc = exe_ds_word(uint32_t(c) + EXE_CLASS_DESC);
  const uint16_t flags = uint16_t(exe_ds_word(uint32_t(c) + AI_CLASS_FLAGS) | SHOWN_SIMULATED);
  w->desc = desc;
  // The class's flags replace the object's flags, except WOBJ_LISTED, which keeps the object's own
  // value.
  w->flags = uint16_t((flags & ~WOBJ_LISTED) | (w->flags & WOBJ_LISTED));
  const MissionAirfield& a = mission_state.airfields[field];
  w->x = fixed_wrap32(int64_t(a.x) + LAUNCH_OFFSET_X);
  w->y = fixed_wrap32(int64_t(a.y) + exe_ds_word(uint32_t(desc) + EXE_DESC_HEIGHT));
  w->z = a.z;
  // 720 is a quarter of the 2880-unit turn.
  w->heading = 720;
  w->roll = 0;
  if (MissionObject* m = mission_object(id)) {
    m->cls = c;
    m->desc = desc;
  }
  ai_record_init(id, c, uint8_t(rng_bits(4)));
  // A whole aircraft of that class, also to the weapons and the collisions.
  ai_renew_object(id);
  if (ai_hooks.object_changed) ai_hooks.object_changed(id);
  ai_event(id, AI_EVENT_TIMER, 0);
}

}  // namespace

bool ai_box_contains(int32_t x, int32_t z) {
  return (x >> 16) >= (box(0) >> 16) && (x >> 16) <= (box(1) >> 16) && (z >> 16) >= (box(2) >> 16) &&
         (z >> 16) <= (box(3) >> 16);
}
int32_t ai_box_clamp_x(int32_t x) { return clamp_axis(x, box(0), box(1)); }
int32_t ai_box_clamp_z(int32_t z) { return clamp_axis(z, box(2), box(3)); }
bool ai_player_in_box() { return ai_alert.player_in_box != 0; }

void ai_airdef_reset() {
  ai_alert = AiAlert{};
  ai_alert.level = exe_ds_byte(uint32_t(AI_DS_ALERT_LEVEL) + uint32_t(ai_tier()));
}

void ai_alert_raise() {
  // Saturates instead of wrapping: 200 becomes 220, and anything from 235 up becomes 255.
  ai_alert.level = uint8_t(ai_alert.level >= 255 - KILL_LEVEL_STEP ? 255 : ai_alert.level + KILL_LEVEL_STEP);
}

void ai_object_position(int id, int32_t out[3]) {
  const WorldObject* w = ai_world(id);
  out[0] = w ? w->x : 0;
  out[1] = w ? w->y : 0;
  out[2] = w ? w->z : 0;
}

void ai_air_defence_tick() {
  // The next run is throttled to 2 game seconds later. Without any objects, nothing runs.
  if (ai_count() == 0 || ai_inputs.second < ai_alert.next_tick_second) return;
  ai_alert.next_tick_second = uint16_t(ai_inputs.second + 2);
  int32_t p[3];
  player_position(p);
  const bool in = ai_box_contains(p[0], p[2]);
  // On leaving the box, only class-bit-1 interceptors closing on the player turn away, toward the
  // alert point clamped into the box.
  if (!in && ai_alert.player_in_box) {
    ai_alert.player_in_box = 0;
    ai_interceptors_retask(true, true);
  }
  if (in) ai_alert.player_in_box = 1;
  bool warned = false;
  for (int band = 0; band < THREAT_BANDS; band++)
    if (ai_threat_launch_flag(band) || ai_threat_tracking_count(band) > 0) warned = true;
  // With no band launching or tracking, an alert that was on ends. Every object closing on the
  // player turns back to the last alert point, unclamped.
  if (!warned) {
    if (ai_alert.on) {
      ai_alert.on = 0;
      ai_interceptors_retask(false, false);
    }
    return;
  }
  ai_alert.on = 1;
  ai_alert.dispatch_armed = 1;
  // x and z follow the player but are held inside the box; y is the player's own height. Each
  // warned tick also adds 1 to the level, up to 255.
  ai_alert.point[0] = ai_box_clamp_x(p[0]);
  ai_alert.point[1] = p[1];
  ai_alert.point[2] = ai_box_clamp_z(p[2]);
  if (ai_alert.level < 255) ai_alert.level++;
}

void ai_alert_on_kill(const int32_t position[3]) {
  ai_alert_raise();
  if (ai_alert.on) return;
  // The alert starts only when the random byte is below the tier's table byte. For example, a
  // table byte of 64 gives a 64-in-256 chance per kill.
  const uint32_t r = rng_bits(8);
  const uint32_t chance = uint32_t(AI_DS_KILL_ALERT) + uint32_t(ai_tier());
  if (!ai_ds_inside(chance) || r >= exe_ds_byte(chance)) return;
  ai_alert.on = 1;
  ai_alert.dispatch_armed = 1;
  ai_alert.point[0] = ai_box_clamp_x(position[0]);
  ai_alert.point[1] = position[1];
  ai_alert.point[2] = ai_box_clamp_z(position[2]);
}

void ai_interceptors_retask(bool interceptors_only, bool clamp) {
  for (int k = 0; k < ai_interceptor_count(); k++) {
    const int id = ai_interceptor_at(k);
    const AiRecord* r = ai_record_get(id);
    if (!shown_and_simulated(ai_world(id)) || !r || !closing_on_player(*r)) continue;
    if (interceptors_only && !(ai_class_ai(r->cls) & AI_CLASS_BIT1)) continue;
    ai_load(id);
    ai_cur.rec.movement_state = 2;
    ai_cur.rec.resume = AI_RESUME_ON_ARRIVAL;
    const int32_t x = clamp ? ai_box_clamp_x(ai_alert.point[0]) : ai_alert.point[0];
    const int32_t z = clamp ? ai_box_clamp_z(ai_alert.point[2]) : ai_alert.point[2];
    ai_set_destination(x, ai_alert.point[1], z);
    ai_store();
  }
}

// The interceptors are the enemy's: an aircraft on the player's side is
// neither sent at the player nor launched as one of them.
void ai_interceptor_dispatch() {
  if (ai_count() == 0 || ai_inputs.second < ai_alert.next_dispatch_second) return;
  ai_alert.next_dispatch_second = uint16_t(
      ai_inputs.second + exe_ds_byte(uint32_t(AI_DS_DISPATCH_EVERY) + uint32_t(ai_tier())));
  // The interval above is scheduled even when dispatch is not armed.
  if (!ai_alert.dispatch_armed) return;
  int airborne = 0;
  for (int k = 0; k < ai_interceptor_count(); k++) {
    const int id = ai_interceptor_at(k);
    const AiRecord* r = ai_record_get(id);
    if (shown_and_simulated(ai_world(id)) && r && (r->target == 1 || closing_on_player(*r))) airborne++;
  }
  // The table is indexed by tier plus 5 per year. When the count of objects already on the player
  // reaches the byte found there, no more are sent.
  const uint32_t limit = uint32_t(AI_DS_DISPATCH_LIMIT) + uint32_t(ai_tier() + 5 * ai_year());
  if (!ai_ds_inside(limit) || airborne >= exe_ds_byte(limit)) return;

  // Under an alert, distances are measured from the player; otherwise they are measured from the
  // last alert point.
  int32_t ref[3];
  if (ai_alert.on) {
    player_position(ref);
  } else {
    std::copy(ai_alert.point, ai_alert.point + 3, ref);
  }
  int candidate = 0;
  int64_t candidate_distance = 0;
  for (int k = 0; k < ai_interceptor_count(); k++) {
    const int id = ai_interceptor_at(k);
    const WorldObject* w = ai_world(id);
    const AiRecord* r = ai_record_get(id);
    // A candidate is an enemy aircraft or helicopter with class bits 1 and DRIVEN. It must be
    // patrolling (state 6), and its script must have ended unless its record is short.
    if (!w || (w->flags & WOBJ_HIDDEN_SIMULATED_MASK) != SHOWN_SIMULATED || !r || ai_players_side(id)) continue;
    const uint8_t ai = ai_class_ai(r->cls);
    if ((ai & (AI_CLASS_BIT1 | AI_CLASS_DRIVEN)) != (AI_CLASS_BIT1 | AI_CLASS_DRIVEN)) continue;
    if (ai_class_kind(r->cls) > AI_KIND_HELICOPTER || r->movement_state != 6) continue;
    if (!(r->flags & AI_FLAG_SHORT) && r->script_position != AI_SCRIPT_ENDED) continue;
    const int64_t d = uint32_t(ai_manhattan(w->x, w->z, ref[0], ref[2]));
    if (!candidate || d < candidate_distance) {
      candidate = id;
      candidate_distance = d;
    }
  }
  // Without airfields, the nearest candidate, if there is one, is the only answer.
  if (std::min(mission_state.airfield_count, MISSION_AIRFIELDS) <= 0) {
    if (candidate) retask_candidate(candidate);
    return;
  }
  const int field = ai_nearest_airfield(ref, true);
  // A launch beats an existing candidate only when the airfield is more than 10000 ft nearer. For
  // example, with a candidate 30000 ft off, the runway box must lie under 20000 ft away.
  bool launching = field >= 0 && !candidate;
  if (field >= 0 && candidate) {
    const MissionAirfield& a = mission_state.airfields[field];
    const int64_t d = collide_runway_box_dist(a.x, a.z, ref[0], ref[2]);
    launching = d < candidate_distance - LAUNCH_MARGIN;
  }
  if (launching) {
    // Launches the first spare DRIVEN object found. If none qualifies, control falls through and
    // the candidate is retasked instead.
    for (int k = 0; k < ai_interceptor_count(); k++) {
      const int id = ai_interceptor_at(k);
      const WorldObject* w = ai_world(id);
      const AiRecord* r = ai_record_get(id);
      if (ai_players_side(id) || !w || (w->flags & WOBJ_HIDDEN_SIMULATED_MASK) != AI_WOBJ_SIMULATED || !r) continue;
      if (!(ai_class_ai(r->cls) & AI_CLASS_DRIVEN)) continue;
      launch(id, field);
      return;
    }
  }
  if (candidate) retask_candidate(candidate);
}

// Walks the airfields from the last to the first. The last one is taken first whatever the
// player's distance. A later one replaces it only when strictly nearer and, with avoid_player, at
// least 4000 ft from the player by L1 distance. Ties therefore keep the higher index.
int ai_nearest_airfield(const int32_t position[3], bool avoid_player) {
  const int n = std::min(mission_state.airfield_count, MISSION_AIRFIELDS);
  int32_t p[3];
  player_position(p);
  int best = -1;
  int32_t best_distance = 0;
  for (int k = n - 1; k >= 0; k--) {
    const MissionAirfield& a = mission_state.airfields[k];
    const int32_t d = collide_runway_box_dist(a.x, a.z, position[0], position[2]);
    if (best < 0) {
      best = k;
      best_distance = d;
    } else if (d < best_distance &&
               (!avoid_player || uint32_t(ai_manhattan(p[0], p[2], a.x, a.z)) >= uint32_t(AVOID_PLAYER))) {
      best = k;
      best_distance = d;
    }
  }
  return best;
}

// Draws 0..99 against cumulative weights. Each 8-byte row holds two weights (columns 0..2 chosen
// by tier 0-1, 2-3 or 4) with their commands in bytes 3 and 7. For example, weights 30 and 20 in
// row 0: a draw below 30 takes byte 3, 30..49 takes byte 7, and the next row counts on from 50. A
// draw past every row keeps the fallback command.
uint16_t ai_interceptor_pick_type() {
  const uint32_t a = rng_below(100);
  const uint32_t column = uint32_t(std::clamp(ai_tier(), 0, 4) / 2);
  uint32_t sum = 0;
  uint8_t command = exe_byte(AI_INTERCEPTOR_FALLBACK);
  for (int row = 0; row < AI_INTERCEPTOR_ROWS; row++) {
    const uint32_t at = AI_INTERCEPTOR_TYPES + 8 * uint32_t(row);
    const uint32_t wa = exe_byte(at + column), wb = exe_byte(at + 4 + column);
    if (a < sum + wa) {
      command = exe_byte(at + 3);
      break;
    }
    sum += wa + wb;
    if (a < sum) {
      command = exe_byte(at + 7);
      break;
    }
  }
  uint16_t cls = 0, desc = 0;
  mission_command_lookup(command, &cls, &desc);
  return cls;
}

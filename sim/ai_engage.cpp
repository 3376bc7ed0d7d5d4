/*
 * Runs the engagement of the object in ai_cur on the copy of its record in ai_cur.rec, through the
 * states look, chosen, tracking and fired. Looking picks a target with ai_pick_target, chosen
 * checks ai_can_fire, and tracking tests range, aim, pitch and sight in track before firing. Each
 * state acts only when the game second reaches the record's engagement second, and ai_engage
 * shortens ai_cur.sleep so the object wakes then.
 */
#include "sim/ai_engage.h"

#include <algorithm>

#include "core/fixed.h"
#include "core/rng.h"
#include "render/world.h"
#include "sim/ai_airdef.h"
#include "sim/ai_bridge.h"
#include "sim/ai_internal.h"
#include "sim/ai_math.h"

namespace {

AiRecord& rec() { return ai_cur.rec; }
uint16_t current_weapon() { return ai_class_weapon(rec().cls, rec().weapon_slot); }
uint16_t now() { return ai_inputs.second; }

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// A slot of the class that the engagement can fire from.
bool slot_armed(uint16_t cls, int slot) { return ai_class_rounds(cls, slot) && ai_class_weapon(cls, slot); }

// A target: shown and not destroyed (a wreck stays shown where it lies).
bool shown(int id) {
  const WorldObject* w = ai_world(id);
  return w && (w->flags & WOBJ_SHOWN) && !ai_destroyed(id);
}

bool is_protected(int id) {
  const AiRecord* r = ai_record_get(id);
  return r && (r->flags & AI_FLAG_PROTECTED);
}

// A friend the AI may choose: a mission object that is shown and unprotected.
bool choosable(int id) { return id != 0 && id <= ai_count() && shown(id) && !is_protected(id); }

// Skill 0..2 of the player's own side (first three) or the others'.
uint8_t skill_for(int kind_or_band) {
  // Kind or band 2 picks skill 2, 1 or 3 pick 0, and any other value picks 1. The player (id 1)
  // reads skills 0..2 and any other object reads 3..5, so band 3 for object 7 reads ai_skill(3).
  const int k = kind_or_band == 2 ? 2 : (kind_or_band == 1 || kind_or_band == 3) ? 0 : 1;
  return ai_skill(ai_cur.id == 1 ? k : 3 + k);
}

// Returns the choosable friend nearest by |dx| + |dz|, with outcome 2 when none qualifies. The
// scan runs from the last entry, capped at MISSION_FRIENDS, and keeps the first one found on a
// tie, so the later friend wins. A lone friend is taken without measuring.
int choose_among_friends(int* outcome) {
  const int friends = mission_state.friend_count;
  if (friends <= 0) {
    *outcome = 2;
    return 0;
  }
  if (friends == 1) {
    const int f = mission_state.friends[0];
    if (choosable(f)) return f;
    *outcome = 2;
    return 0;
  }
  int best = 0;
  int64_t best_distance = 0;
  for (int k = std::min(friends, MISSION_FRIENDS) - 1; k >= 0; k--) {
    const int f = mission_state.friends[k];
    if (!choosable(f)) continue;
    const WorldObject* w = ai_world(f);
    const int64_t d = (abs64(int64_t(w->x) - ai_cur.pos[0]) + abs64(int64_t(w->z) - ai_cur.pos[2])) >> 16;
    if (!best || d < best_distance) {
      best = f;
      best_distance = d;
    }
  }
  if (!best) *outcome = 2;
  return best;
}

void give_up() {
  AiRecord& r = rec();
  ai_stop_tracking(&r);
  r.engagement_state = AI_ENGAGE_LOOK;
  r.engagement_second = uint16_t(now() + (ai_tier() <= 2 ? 2 : 1));
  r.target = 0;
}

int extra_seconds(uint16_t def) { return (ai_def_byte(def, AI_DEF_FLAGS) & AI_DEF_SLOW) ? 2 : 0; }

bool sight_clear(const int32_t to[3]) {
  // Without a hook the sight is taken as clear; a hook reports clear by returning 0.
  return !ai_hooks.line_of_sight || ai_hooks.line_of_sight(ai_cur.pos, to, ai_cur.id) == 0;
}

void track(uint16_t def) {
  AiRecord& r = rec();
  // This is rechecked on each test, so a target that ai_can_fire rejects or that becomes protected
  // ends the attack.
  if (!ai_can_fire() || is_protected(r.target)) {
    give_up();
    return;
  }
  // Set before the tests below, so each early return waits the between-tests seconds (one more at
  // tier 3 or below) and tests again.
  r.engagement_second = uint16_t(now() + ai_def_byte(def, AI_DEF_BETWEEN_TESTS) + (ai_tier() <= 3 ? 1 : 0));
  // A site that holds fire skips the rest of this test.
  if (ai_cur.kind == AI_KIND_SITE &&
      rng_bits(8) < exe_ds_byte(uint32_t(AI_DS_HOLD_FIRE) + uint32_t(ai_tier())))
    return;
  int32_t t[3];
  ai_object_position(r.target, t);
  if (uint32_t(ai_manhattan(ai_cur.pos[0], ai_cur.pos[2], t[0], t[2])) >
      uint32_t(ai_def_word(def, AI_DEF_FIRING_RANGE)) * 256)
    return;
  const int aim_error = ai_def_word(def, AI_DEF_AIM_ERROR);
  if (ai_angle_fold(ai_heading_to(ai_cur.pos[0], ai_cur.pos[2], t[0], t[2]) - ai_cur.heading) > aim_error) return;
  // The pitch offset is taken out for the aim test and put back on every exit below. A new exit
  // path must restore it too, or the object keeps the wrong pitch.
  const int offset = r.pitch_offset;
  ai_cur.pitch = ai_angle_norm(ai_cur.pitch - offset);
  const int e = ai_elevation_to(ai_cur.pos, t);
  const bool aims_in_pitch = (ai_cur.ai_flags & AI_CLASS_AIMS_IN_PITCH) != 0;
  // Classes that aim in pitch skip this test and fire at the elevation e itself.
  if (!aims_in_pitch && ai_angle_fold(ai_cur.pitch - e) > aim_error) {
    ai_cur.pitch = ai_angle_norm(ai_cur.pitch + offset);
    return;
  }
  if (!sight_clear(t)) {
    ai_cur.pitch = ai_angle_norm(ai_cur.pitch + offset);
    give_up();
    return;
  }
  // A refused launch (a mod holding fire, no free weapon slot) still spends
  // the round, as the 1990 game did.
  ai_fire_weapon(def, ai_cur.id, r.target, ai_cur.pos, ai_cur.kind > AI_KIND_HELICOPTER ? 0 : r.speed,
                 ai_lead_heading(), aims_in_pitch ? e : ai_cur.pitch);
  if (ai_inputs.view_target == ai_cur.id && (ai_inputs.view_mode == 7 || ai_inputs.view_mode == 8))
    ai_weapon_sound(def);
  r.rounds--;
  r.engagement_state = AI_ENGAGE_FIRED;
  r.engagement_second = uint16_t(now() + ai_def_byte(def, AI_DEF_AFTER_FIRING) + (ai_tier() <= 2 ? 1 : 0) +
                                 extra_seconds(def));
  ai_cur.pitch = ai_angle_norm(ai_cur.pitch + offset);
}

}  // namespace

bool ai_class_attacks(uint16_t cls) {
  // Only a driven class gets the rounds of its first slot (the others have
  // no record that steps); the second slot is taken once the first is spent.
  return (ai_class_ai(cls) & AI_CLASS_DRIVEN) && (slot_armed(cls, 0) || slot_armed(cls, 1));
}

bool ai_players_side(int id) {
  const MissionObject* m = mission_object(id);
  return id == 1 || (m && m->is_friend);
}

int ai_pick_target(int* outcome) {
  AiRecord& r = rec();
  *outcome = 0;
  int t = r.target;
  if (!(t >= 1 && t <= ai_count() && shown(t))) {
    // The choice is among the player's side: an object of that side finds
    // none of the other side to choose, as in a mission without friends.
    if (ai_players_side(ai_cur.id)) {
      *outcome = 2;
      return 0;
    }
    t = choose_among_friends(outcome);
    if (!t) return 0;
  }
  const WorldObject* tw = ai_world(t);
  const int64_t dx = abs64(int64_t(tw->x) - ai_cur.pos[0]);
  const int64_t dy = abs64(int64_t(tw->y) - ai_cur.pos[1]);
  const int64_t dz = abs64(int64_t(tw->z) - ai_cur.pos[2]);
  const uint16_t def = (r.flags & AI_FLAG_ARMED) ? current_weapon() : AI_DS_DEFAULT_WEAPON;
  const int kind = ai_def_byte(def, AI_DEF_KIND);
  int s = exe_ds_byte(uint32_t(r.cls) + AI_CLASS_VULNERABILITY + uint32_t(kind));
  const int range = ai_def_byte(def, AI_DEF_RANGE);
  int64_t v = (dx + dz) >> 16;
  // Against the player, a matching jammer doubles s and halves v, and an active decoy halves v
  // again. Above tier 2, s gains a quarter, so 40 becomes 50.
  if (t == 1) {
    if ((kind == 2 && ai_inputs.jammer_b) || (kind == 0 && ai_inputs.jammer_a)) {
      s *= 2;
      v = (dx + dz) >> 17;
    }
    if ((kind == 2 && now() < ai_inputs.decoy_a_time) ||
        ((kind == 0 || kind == 1 || kind == 3) && now() < ai_inputs.decoy_b_time))
      v /= 2;
    if (ai_tier() > 2) s += s / 4;
  }
  // Out of range: outcome 2 needs v at least range + 234 and the larger bound on b beyond the
  // def's distance word, and outcome 1 needs the smaller pair; otherwise it is 0. Note that b
  // measures the player, not the target.
  if (v >= range) {
    int32_t p[3];
    ai_object_position(1, p);
    const uint32_t b = uint32_t(ai_manhattan(p[0], p[2], ai_cur.pos[0], ai_cur.pos[2]));
    const uint32_t beyond = b - ai_def_word(def, AI_DEF_DISTANCE);
    if (v - range >= 234 && beyond >= 0xEA0000u)
      *outcome = 2;
    else if (v - range >= 117 && beyond >= 0x750000u)
      *outcome = 1;
    else
      *outcome = 0;
    return 0;
  }
  // Score is strength x s / 64, times the remaining fraction of range, times 4. Scaled by skill /
  // 128, it must reach a random byte. Strength 64, s 64, range 100 and v 50 give 128; skill 2
  // gives 2, which passes only on draws 0..2.
  const int64_t w = (int64_t(ai_def_byte(def, AI_DEF_STRENGTH)) * s) >> 6;
  const int16_t score = fixed_wrap16(w * (range - v) * 4 / range);
  if (fixed_wrap16((int32_t(score) * skill_for(kind)) >> 7) < int32_t(rng_bits(8))) return 0;
  const uint8_t elevation = ai_def_byte(def, AI_DEF_ELEVATION);
  // A value of 255 turns the aspect test off. Otherwise, with n the low 5 bits, dy must exceed
  // both dx >> n and dz >> n; with n 2, dx 400 and dy 50, the test rejects because 100 >= 50.
  if (elevation != 255) {
    const int n = elevation & 31;
    if ((dx >> n) >= dy || (dz >> n) >= dy) return 0;
  }
  // A draw above the alert level raises the alert and ends this look with outcome 0.
  if (ai_alert.level < rng_bits(8)) {
    ai_alert_raise();
    return 0;
  }
  const int32_t to[3] = {tw->x, tw->y, tw->z};
  if (!sight_clear(to)) return 0;
  r.target = uint16_t(t);
  return t;
}

// Judges the kept target with the fire fields. It reads the target class's byte by band (the
// NO_CLASS row when the target has no record) and compares (dx + dz) >> 8 with the fire range. The
// skill-scaled score must then reach 64, for instance a score of 4096 at skill 2.
bool ai_can_fire() {
  const AiRecord& r = rec();
  const int t = r.target;
  if (!(t >= 1 && t <= ai_count() && shown(t))) return false;
  const uint16_t def = current_weapon();
  const int b = ai_def_byte(def, AI_DEF_BAND);
  const AiRecord* tr = ai_record_get(t);
  const int m = exe_ds_byte(uint32_t(tr ? tr->cls : AI_DS_NO_CLASS) + AI_CLASS_VULNERABILITY + uint32_t(b));
  const WorldObject* tw = ai_world(t);
  const WorldObject* own = ai_world(ai_cur.id);
  const int64_t ox = own ? own->x : 0, oy = own ? own->y : 0, oz = own ? own->z : 0;
  const int64_t dx = abs64(tw->x - ox), dy = abs64(tw->y - oy), dz = abs64(tw->z - oz);
  int64_t d = (dx + dz) >> 8;
  if (t == 1) {
    if (ai_tier() > 2) d = ((dx + dz) >> 10) + ((dx + dz) >> 9);
    if ((b == 0 && ai_inputs.jammer_a) || (b == 2 && ai_inputs.jammer_b)) d *= 2;
  }
  const int range = ai_def_word(def, AI_DEF_FIRE_RANGE);
  if (d >= range) return false;
  const int64_t strength = (int64_t(m) * ai_def_byte(def, AI_DEF_FIRE_STRENGTH)) >> 6;
  const int16_t score = fixed_wrap16(strength * (range - d) * 4 / range);
  if (((int32_t(score) * skill_for(b)) >> 7) < 64) return false;
  const uint8_t elevation = ai_def_byte(def, AI_DEF_FIRE_ELEVATION);
  if (elevation == 255) return true;
  const int n = elevation & 31;
  return (dx >> n) < dy && (dz >> n) < dy;
}

// Leads only the player, and only for weapons flagged to lead. Distance / projectile speed x the
// player's speed >> 8 gives the lead, for instance 3000 / 1000 x 200 = 600. The aim point moves
// that far (<< 8) along the player's heading, and the heading turns toward it with a step of 80.
int ai_lead_heading() {
  const AiRecord& r = rec();
  const uint16_t def = current_weapon();
  if (r.target != 1 || !(ai_def_byte(def, AI_DEF_FLAGS) & AI_DEF_LEADS)) return ai_cur.heading;
  const WorldObject* p = ai_world(1);
  if (!p) return ai_cur.heading;
  const int64_t dx = abs64(int64_t(p->x) - ai_cur.pos[0]), dz = abs64(int64_t(p->z) - ai_cur.pos[2]);
  const uint32_t distance = uint32_t(std::min<int64_t>((dx >> 8) + (dz >> 8), 0xFFFF));
  const uint32_t projectile = ai_def_word(def, AI_DEF_SPEED);
  if (projectile == 0 || distance < projectile) return ai_cur.heading;
  const AiRecord* r1 = ai_record_get(1);
  const uint16_t speed = r1 ? uint16_t(uint32_t(r1->speed) >> 8) : 0;
  const uint16_t lead = uint16_t(uint16_t(distance / projectile) * uint32_t(speed));
  int32_t aim[3] = {p->x, p->y, p->z};
  ai_move_along(aim, int32_t(uint32_t(lead) << 8), 0, p->heading);
  const int h = ai_heading_to(ai_cur.pos[0], ai_cur.pos[2], aim[0], aim[2]);
  return ai_turn_toward(ai_cur.heading, h, 80);
}

void ai_launch_warning() {
  if (rec().target == 1) ai_threat_light(current_weapon());
}

void ai_gun_tracking_start() {
  const AiRecord& r = rec();
  if (r.target == 1 && (r.engagement_state == 2 || r.engagement_state == 3))
    ai_threat_tracking_add(current_weapon(), +1);
}

void ai_engage() {
  AiRecord& r = rec();
  // Engages only in movement states flagged to engage, only after the script ends or with the
  // abort flag, and only with a slot left.
  if (!(exe_ds_byte(uint32_t(AI_DS_STATE_FLAGS) + r.movement_state) & AI_STATE_ENGAGES)) return;
  if (r.script_position != AI_SCRIPT_ENDED && !(r.flags & AI_FLAG_ABORT_ENDS)) return;
  if (r.weapon_slot == AI_NO_SLOT) return;
  uint16_t def = current_weapon();
  // Spent slot: the target is dropped. Slot 0 moves to slot 1 with its rounds when slot 1 is
  // armed; otherwise the slot becomes AI_NO_SLOT and later steps stop at the check above.
  if (!r.rounds || !def) {
    ai_stop_tracking(&r);
    r.engagement_state = AI_ENGAGE_LOOK;
    r.target = 0;
    if (r.weapon_slot == 0) {
      r.rounds = ai_class_rounds(r.cls, 1);
      def = ai_class_weapon(r.cls, 1);
    }
    if (r.weapon_slot != 0 || !slot_armed(r.cls, 1)) {
      r.weapon_slot = AI_NO_SLOT;
      return;
    }
    r.weapon_slot = 1;
  }
  if (now() < r.engagement_second) {
    ai_cur.sleep = std::min<uint16_t>(ai_cur.sleep, uint16_t(r.engagement_second - now()));
    return;
  }
  switch (r.engagement_state) {
    case AI_ENGAGE_LOOK: {
      int outcome = 0;
      if (const int t = ai_pick_target(&outcome)) {
        r.engagement_state = AI_ENGAGE_CHOSEN;
        r.engagement_second = uint16_t(now() + ai_def_byte(def, AI_DEF_TO_FIRST_TEST));
        r.target = uint16_t(t);
        ai_launch_warning();
      } else {
        uint32_t wait = ai_def_byte(def, AI_DEF_WAIT);
        // Out of reach waits at least 60 seconds. Far out of reach compares a random 100..131 with
        // the wait and, if that is larger, uses a second draw instead.
        if (outcome == 1) wait = std::max<uint32_t>(wait, 60);
        if (outcome == 2 && rng_bits(5) + 100 > wait) wait = rng_bits(5) + 100;
        r.engagement_second = uint16_t(now() + wait);
        r.target = 0;
      }
      break;
    }
    case AI_ENGAGE_CHOSEN:
      if (ai_can_fire()) {
        r.engagement_state = AI_ENGAGE_TRACKING;
        ai_gun_tracking_start();
        r.engagement_second = uint16_t(now() + ai_def_byte(def, AI_DEF_TO_TRACKING) + (ai_tier() <= 2 ? 1 : 0) +
                                       extra_seconds(def));
      } else {
        r.engagement_state = AI_ENGAGE_LOOK;
        r.engagement_second = uint16_t(now() + (ai_tier() <= 1 ? 2 : 1));
        r.target = 0;
      }
      break;
    case AI_ENGAGE_TRACKING: track(def); break;
    case AI_ENGAGE_FIRED:
      r.engagement_state = AI_ENGAGE_TRACKING;
      r.engagement_second = now();
      break;
    default: break;
  }
  // The object wakes when its engagement next acts.
  if (r.engagement_second > now())
    ai_cur.sleep = std::min<uint16_t>(ai_cur.sleep, uint16_t(r.engagement_second - now()));
  else
    ai_cur.sleep = 0;
}

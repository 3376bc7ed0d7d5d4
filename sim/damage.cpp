/*
 * Tracks the damage the player's aircraft takes during a flight. damage_player_hit adds each hit's
 * strength to a total capped by mission tier, may destroy the aircraft past that cap, and rolls a
 * weighted choice of system from a table in the game image; system_effect then applies that
 * system's immediate effect. damage_frame applies the delayed effects: a scheduled engine failure,
 * reduced stick authority, the crew time limit and stick jitter. All state lives in damage_state,
 * and g_ctx is the context last passed to an entry point. damage_reset should begin each flight.
 * Message texts are NUL-terminated strings read through segment:offset pointers into the image.
 */
#include "sim/damage.h"

#include <algorithm>
#include <cstdio>

#include "core/fixed.h"
#include "core/rng.h"
#include "flight/game.h"
#include "flight/game_session.h"
#include "frontend/career.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "sim/fm.h"
#include "sim/fmmath.h"
#include "sim/wpn_internal.h"
#include "sim/wpn_threat.h"

namespace {

// The state of a flight before any hit, also before the first flight.
constexpr DamageState FRESH = {0, 0, 0, DAMAGE_NONE, 0, DAMAGE_NONE, 0, 100, 100, 0, {}};

}  // namespace

DamageState damage_state = FRESH;

namespace {

DamageState& st = damage_state;
// Set by damage_reset, damage_player_hit and damage_frame; before any of them, now() answers 0 and
// fm() answers null.
GameContext* g_ctx = nullptr;

constexpr int MESSAGE_MAX = 63;
constexpr int SECONDS_SHOWN = 4;
constexpr uint32_t TEXT_BASE = 179328;  // the image offset of segment 11208
// Texts at image offsets of the flight messages' segment.
constexpr uint32_t TEXT_ENGINE_LEFT = 179544, TEXT_ENGINE_RIGHT = 179564, TEXT_CONTROLS = 179603;
constexpr uint32_t TEXT_ENGINE_FAILED = 179762, TEXT_TIME_WARNING = 179802, TEXT_TIME_OVER = 179841;
// Message numbers, offsets within that segment.
constexpr uint16_t MSG_HUD = 570, MSG_INSTRUMENTS = 545, MSG_ENGINE = 257, MSG_JITTER = 365, MSG_JAMMERS = 299,
                   MSG_FLARES = 315, MSG_CHAFF = 340, MSG_CREW = 387, MSG_CREW_AGAIN = 403;
constexpr int16_t STICK_LIMIT = 110;

uint16_t now() { return g_ctx ? g_ctx->seconds : 0; }

void message(uint16_t n) { damage_message(DAMAGE_TEXT_SEGMENT, n); }
// Turns an image offset into an offset within the message segment; for example TEXT_ENGINE_LEFT
// 179544 becomes 216.
void image_text(uint32_t at) { damage_message(DAMAGE_TEXT_SEGMENT, uint16_t(at - TEXT_BASE)); }

uint16_t systems_table() { return exe_word(DAMAGE_SYSTEMS_AT); }
// The systems table holds two bytes per system, a weight and then a flag byte; its DS offset is
// the image word at DAMAGE_SYSTEMS_AT, so system 3 reads table+6 and table+7.
uint8_t weight(int s) { return exe_ds_byte(uint32_t(systems_table()) + 2 * uint32_t(s)); }
uint8_t sys_flags(int s) { return exe_ds_byte(uint32_t(systems_table()) + 2 * uint32_t(s) + 1); }
bool below_max(int s) { return st.system_hits[s] < (sys_flags(s) & DAMAGE_MAX_HITS); }

FlightModel* fm() { return g_ctx ? &g_ctx->fm : nullptr; }

void set_stick_limits(int authority) {
  if (FlightModel* f = fm()) {
    // Scales ±110 by authority in percent; at authority 50 the limits become ±55. Without a
    // context it does nothing.
    f->stick_x_min = f->stick_y_min = int16_t(math_muldiv(authority, -STICK_LIMIT, 100));
    f->stick_x_max = f->stick_y_max = int16_t(math_muldiv(authority, STICK_LIMIT, 100));
  }
}

// The weighted roll: up to ten draws, then the scan after the last drawn
// entry that ignores the strength rules; -1 when nothing can be hit.
int choose_system(int strength) {
  // Each draw takes the first system whose running weight sum exceeds g (0..99); with weights 30,
  // 20, ..., g = 35 picks system 1. A draw falling past every weight leaves the last system drawn.
  int drawn = DAMAGE_SYSTEMS - 1;
  for (int draw = 0; draw < 10; draw++) {
    const int g = int(rng_below(100));
    int sum = 0;
    drawn = DAMAGE_SYSTEMS - 1;
    for (int s = 0; s < DAMAGE_SYSTEMS; s++) {
      sum += weight(s);
      if (g < sum) {
        drawn = s;
        break;
      }
    }
    const uint8_t f = sys_flags(drawn);
    if (weight(drawn) && below_max(drawn) && !((f & DAMAGE_HEAVY) && strength < 40) &&
        !((f & DAMAGE_LIGHT) && strength >= 51))
      return drawn;
  }
  // The fallback starts just after the last drawn system and wraps round, ending on that system
  // itself at k = DAMAGE_SYSTEMS.
  for (int k = 1; k <= DAMAGE_SYSTEMS; k++) {
    const int s = (drawn + k) % DAMAGE_SYSTEMS;
    if (weight(s) && below_max(s)) return s;
  }
  return -1;
}

void system_effect(GameContext* ctx, int s) {
  const uint8_t hits = st.system_hits[s];
  WeaponStations& ws = weapon_stations;
  // Systems 0..4 stand for stations 6..10 and systems 12..17 for stations 0..5.
  if (s <= 4) {
    damage_station_lost(s, s + 6);
  } else if (s >= 12 && s <= 17) {
    damage_station_lost(s, s - 12);
  } else {
    switch (s) {
      case DAMAGE_HUD:
        if (hits == 1) {
          wpn_outputs.hud_colour_set(6);
          message(MSG_HUD);
        }
        break;
      case DAMAGE_INSTRUMENTS: message(MSG_INSTRUMENTS); break;
      case DAMAGE_ENGINE_LEFT:
      case DAMAGE_ENGINE_RIGHT: {
        image_text(s == DAMAGE_ENGINE_LEFT ? TEXT_ENGINE_LEFT : TEXT_ENGINE_RIGHT);
        const int both = st.system_hits[DAMAGE_ENGINE_LEFT] + st.system_hits[DAMAGE_ENGINE_RIGHT];
        // Each engine hit costs 10..19 percent, but a hit that brings the two engines' hits to
        // four in total costs 100.
        const int p = both == 4 ? 100 : 10 + int(rng_below(10));
        fm_apply_damage(&ctx->fm, FM_DAMAGE_ENGINE, p);
        break;
      }
      case DAMAGE_ENGINE_FAILURE: message(MSG_ENGINE); break;
      case DAMAGE_CONTROLS_A:
      case DAMAGE_CONTROLS_B: image_text(TEXT_CONTROLS); break;
      case DAMAGE_STICK_JITTER:
        // Zero lets damage_frame jitter the stick on its very next call.
        st.next_jitter_second = 0;
        message(MSG_JITTER);
        break;
      case DAMAGE_JAMMERS:
        for (int k = 0; k < 2; k++)
          if (ctx->jammer[k]) wpn_jammer_toggle(ctx, k);
        message(MSG_JAMMERS);
        break;
      case DAMAGE_FLARES:
        ws.decoys_a = 0;
        message(MSG_FLARES);
        break;
      case DAMAGE_CHAFF:
        ws.decoys_b = 0;
        message(MSG_CHAFF);
        break;
      case DAMAGE_CREW:
        wpn_outputs.hud_bullet_hole_add();
        if (hits == 1) {
          message(MSG_CREW);
          career.fate = FATE_CREW_HIT;
          // After the first crew hit the limit is 10 to 14 whole minutes away; after any later hit
          // it is 90 seconds.
          st.time_limit_second = uint16_t(now() + rng_below(5) * 60 + 600);
        } else {
          message(MSG_CREW_AGAIN);
          career.fate = FATE_CREW_HIT_TWICE;
          st.time_limit_second = uint16_t(now() + 90);
        }
        break;
      default: break;
    }
  }
}

}  // namespace

void damage_reset(GameContext* ctx) {
  g_ctx = ctx;
  st = FRESH;
  career.fate = FATE_NORMAL;
  FlightModel* f = &ctx->fm;
  f->stick_x_min = f->stick_y_min = -STICK_LIMIT;
  f->stick_x_max = f->stick_y_max = STICK_LIMIT;
  f->stick_offset_x = f->stick_offset_y = 0;
  wpn_outputs.hud_set_damage(0);
}

void damage_player_hit(GameContext* ctx, int strength) {
  g_ctx = ctx;
  // The cap comes from a five-word table indexed by the mission tier, clamped to 0..4.
  const int16_t cap = int16_t(exe_word(DAMAGE_CAP_AT + 2 * uint32_t(std::clamp(mission_state.tier, 0, 4))));
  st.accumulated = fixed_wrap16(int32_t(st.accumulated) + strength);
  if (st.accumulated > cap) {
    st.accumulated = cap;
    // Only past the cap can a hit destroy the aircraft.
    if ((strength >> 6) > int(rng_below(100))) {
      if (!ctx->ejected) career.fate = FATE_SHOT_DOWN;
      game_aircraft_lost(ctx, 1);
    }
  }
  // p is the total as a percentage of the cap. With p = 40 and strength 50, e = 25 + 10 = 35, so a
  // system is damaged when g is 0..35, 36 times in 100.
  const int p = math_muldiv(st.accumulated, 100, cap);
  const int e = std::min(std::min(25, p) + strength / 5, 50);
  if (int(rng_below(100)) > e) return;
  const int s = choose_system(strength);
  if (s < 0) return;
  const bool heavy = sys_flags(s) & DAMAGE_HEAVY;
  // A heavy system counts as two hits.
  st.hits = fixed_wrap16(int32_t(st.hits) + 1 + (heavy ? 1 : 0));
  // The system's cost byte is scaled by the image's scale word divided by 64.
  st.damage_points = uint16_t(st.damage_points +
                              math_muldiv(exe_ds_byte(uint32_t(DAMAGE_DS_COSTS) + uint32_t(s)),
                                          exe_word(DAMAGE_COST_SCALE_AT), 64));
  st.system_hits[s]++;
  if (FILE* t = wpn_trace())
    std::fprintf(t, "wpn: player damage system %d (now %d), hits %d\n", s, st.system_hits[s], st.hits);
  system_effect(ctx, s);
  wpn_outputs.hud_set_damage(st.system_hits[DAMAGE_HUD]);
}

void damage_station_lost(int system, int station) {
  WeaponStations& ws = weapon_stations;
  if (station < 0 || station >= HARDPOINTS) return;
  // A station is emptied only from its system's second hit on, and selected_def is then read again
  // so it does not keep the cleared definition; every hit shows the station's text.
  if (system >= 0 && system < DAMAGE_SYSTEMS && st.system_hits[system] > 1) {
    ws.def[station] = 0;
    ws.rounds[station] = 0;
    ws.selected_def = ws.selected >= 0 && ws.selected < HARDPOINTS ? ws.def[ws.selected] : 0;
  }
  // Four bytes per station: the text's offset, then its segment.
  const uint32_t at = uint32_t(DAMAGE_DS_STATION_TEXTS) + 4 * uint32_t(station);
  damage_message(exe_ds_word(at + 2), exe_ds_word(at));
}

int64_t damage_text_offset(uint16_t segment, uint16_t offset) {
  // In effect segment × 16 + offset, because the 0x1000 added wraps within 16 bits and the 0x10000
  // is then taken away; segment 0x0100 with offset 0x20 gives 0x1020.
  const int64_t at = int64_t((uint32_t(segment) + 0x1000) & 0xFFFF) * 16 + offset - 0x10000;
  return at < 0 || uint64_t(at) >= exe_image.size ? -1 : at;
}

void damage_message(uint16_t segment, uint16_t offset) {
  // A pointer outside the image (a segment from 0xF000 lands below it) is
  // an empty text.
  char text[MESSAGE_MAX + 1];
  int n = 0;
  const int64_t at = damage_text_offset(segment, offset);
  // Copying stops at a NUL, at 63 characters or at the end of the image.
  for (; at >= 0 && n < MESSAGE_MAX && uint64_t(at) + uint64_t(n) < exe_image.size; n++) {
    const uint8_t c = exe_image.data[at + n];
    if (!c) break;
    text[n] = char(c);
  }
  text[n] = 0;
  wpn_outputs.hud_message(text, SECONDS_SHOWN);
}

void damage_frame(GameContext* ctx) {
  g_ctx = ctx;
  const uint16_t t = ctx->seconds;
  // Runs once per new second, and its effects only on odd seconds.
  if (t != st.last_second) {
    st.last_second = t;
    if (t & 1) {
      // Once armed, a second hit on the failure system schedules the failure 300 to 359 seconds
      // later, one time only.
      if (st.engine_failure_armed && st.system_hits[DAMAGE_ENGINE_FAILURE] >= 2) {
        st.engine_failure_armed = 0;
        st.engine_failure_second = uint16_t(t + rng_below(60) + 300);
      }
      // Each control system with two or more hits takes 50 off; both give authority 0. The limits
      // are only ever lowered here, never restored.
      const int a = 100 - 50 * (st.system_hits[DAMAGE_CONTROLS_A] >= 2) - 50 * (st.system_hits[DAMAGE_CONTROLS_B] >= 2);
      if (a < 100) {
        st.stick_authority = uint8_t(a);
        set_stick_limits(a);
      }
      // The fate check stops the expiry from firing twice; the warning shows once, from 60 seconds
      // before the limit.
      if (t >= st.time_limit_second && career.fate != FATE_TIME_EXPIRED) {
        image_text(TEXT_TIME_OVER);
        career.fate = FATE_TIME_EXPIRED;
        ctx->end_second = uint16_t(t + 4);
        game_aircraft_lost(ctx, 0);
      } else if (uint32_t(t) + 60 >= st.time_limit_second && !st.time_warning_shown) {
        image_text(TEXT_TIME_WARNING);
        st.time_warning_shown = 1;
      }
      if (t >= st.engine_failure_second) {
        st.engine_failure_second = DAMAGE_NONE;
        fm_apply_damage(&ctx->fm, FM_DAMAGE_ENGINE, 100);
        image_text(TEXT_ENGINE_FAILED);
      }
    }
  }
  const uint8_t jitter = st.system_hits[DAMAGE_STICK_JITTER];
  // Checked on every call, not once per second. With one hit the offsets are cleared and the next
  // jitter is 2..6 s away, and new offsets (-50..49) follow 9 times in 16; with more hits the next
  // jitter is 0..2 s away, at 14 in 16.
  if (jitter && t >= st.next_jitter_second) {
    int e;
    if (jitter == 1) {
      ctx->fm.stick_offset_x = ctx->fm.stick_offset_y = 0;
      st.next_jitter_second = uint16_t(t + 2 + rng_below(5));
      e = 6;
    } else {
      st.next_jitter_second = uint16_t(t + rng_below(3));
      e = 1;
    }
    if (int(rng_bits(4)) > e) {
      ctx->fm.stick_offset_x = int16_t(int(rng_below(100)) - 50);
      ctx->fm.stick_offset_y = int16_t(int(rng_below(100)) - 50);
    }
  }
}

void damage_warning_light(GameContext* ctx, int light, int ticks) {
  // Only lights 0 and 1 exist. The end time is only ever pushed later, never earlier, and the
  // blink phase restarts.
  if (light < 0 || light > 1) return;
  ctx->light_blink[light] = 0;
  ctx->light_end[light] = std::max(ctx->light_end[light], ctx->ticks + uint32_t(ticks));
}

void damage_show_text(const char* text, int seconds) { wpn_outputs.hud_message(text, seconds); }

void damage_debrief_copy() {
  career.damage_hits = st.hits;
  career.damage_points = int16_t(st.damage_points);
  career.crew_hits = st.system_hits[DAMAGE_CREW];
}

// Restores the total and the two timers and clears the counters, but leaves system_hits as they
// are.
void damage_set(int accumulated, uint16_t jitter_second, uint16_t time_limit_second) {
  st.accumulated = fixed_wrap16(accumulated);
  st.next_jitter_second = jitter_second;
  st.time_limit_second = time_limit_second;
  st.hits = 0;
  st.damage_points = 0;
}

void damage_get(DamageTotals* out) {
  *out = {st.hits, st.damage_points, st.accumulated, st.next_jitter_second, st.time_limit_second};
}

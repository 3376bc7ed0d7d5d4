#include "sound/game_sound.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "sound/sound.h"

namespace {

// Driver functions.
constexpr uint16_t FN_START = 0x00, FN_STOP = 0x02, FN_CHANGE = 0x04;

// Effect ids of the 1990 drivers.
constexpr int FX_TRACKING_0 = 3, FX_MISSILE_0 = 4, FX_TRACKING_2 = 5, FX_TIMED = 6, FX_LAUNCH_B = 7,
              FX_EXPLOSION = 15, FX_EXPLOSION_BIG = 18, FX_ENGINE = 20, FX_LAUNCH_A = 21, FX_LAUNCH = 22,
              FX_23 = 23, FX_GUN = 24, FX_MISSILE_2 = 25;

// Launch sound codes of WeaponDef + 22.
constexpr uint16_t LAUNCH_CODE_A = 0xA9E4, LAUNCH_CODE_B = 0x4E12;

constexpr int32_t PITCH_MAX = 300;
constexpr int32_t ENGINE_RATE = 200, EJECTED_RATE = 50, SECOND_ENGINE_RATE = 150;

// The warning slots in the order of the remembered states.
enum Warning { WARN_5 = 0, WARN_25 = 1, WARN_3 = 2, WARN_4 = 3 };

SoundFlightMemory mem;

bool call(uint16_t fn, int effect, int a = 0, int b = 0) {
  return sound_driver_call(fn, uint16_t(effect), uint16_t(a), uint16_t(b));
}

// One warning tone on or off. Every change forgets all four remembered
// states before it stores its own, so a tone that another one replaced on
// the driver's channel is not stopped a second time (the 1990 game's way).
void effect_switch(bool on, int slot, int effect) {
  if (on == (mem.warnings[slot] != 0)) return;
  call(on ? FN_START : FN_STOP, effect);
  std::fill(std::begin(mem.warnings), std::end(mem.warnings), 0);
  mem.warnings[slot] = on ? 1 : 0;
}

// The engine's pitch and rate from the flight model's values.
void engine_sound(const FlightSoundState* s) {
  int32_t h = s->engine;
  if (s->engine > 24) h += std::abs(s->airspeed) >> 4;
  const int32_t pitch = s->ejected ? 0 : std::min(2 * h, PITCH_MAX);
  const int32_t rate = s->ejected ? EJECTED_RATE : ENGINE_RATE;
  if (mem.engine_pitch == 0)
    call(FN_START, FX_ENGINE, pitch, rate);
  else if (pitch != mem.engine_pitch)
    call(FN_CHANGE, FX_ENGINE, pitch, rate);
  mem.second_engine = 0;
  mem.effect23 = 0;
  mem.timed = 0;
  mem.engine_pitch = pitch;
}

}  // namespace

void sound_flight_reset() { mem = SoundFlightMemory{}; }

SoundFlightMemory sound_flight_memory() { return mem; }

void sound_update_flight(const FlightSoundState* s) {
  SoundLock lock;
  if (!sound_driver_active()) return;
  const uint8_t flags = sound_get_flags();
  // 1. Sound off: everything is forgotten.
  if (!(flags & SOUND_FLAG_ON)) {
    const uint32_t deadline = mem.deadline;
    const int32_t heading = mem.last_heading;
    mem = SoundFlightMemory{};
    mem.deadline = deadline;
    mem.last_heading = heading;
    return;
  }
  // 2. What the view wants to hear.
  bool engine = false, timed_allowed = true, normal_engine = true, effect23_off = true;
  if ((flags & SOUND_FLAG_FLIGHT) && s->view_mode <= 15) {
    switch (s->view_mode) {
      case 0:
      case 1:
      case 2:
      case 6:
      case 11:
      case 12:
      case 14:
      case 15:
        if (s->player_visible) engine = !s->aircraft_lost;
        break;
      case 7:
      case 8:
        if (!s->target_hittable || !s->target_moving) break;
        switch (s->target_class_kind) {
          case 0: normal_engine = false; break;
          case 1: effect23_off = false; break;
          case 2: timed_allowed = false; break;
          case 4:
            if (s->target_engine_on && !s->target_special && s->target_heading / 8 != mem.last_heading / 8) {
              mem.last_heading = s->target_heading;
              mem.deadline = uint32_t(s->ticks) + 256;
            }
            break;
          default: break;
        }
        break;
      case 9: engine = true; break;
      default: break;
    }
  }
  // 3. Warning tones, only in the forward view and before ejecting; outside
  // it every tone is switched off.
  bool tracking0 = false, tracking2 = false, missile0 = false, missile2 = false;
  if (s->forward_view && !s->ejected) {
    if (flags & (SOUND_FLAG_FLIGHT | SOUND_FLAG_WARNINGS)) {
      missile0 = s->inbound[0] != 0;
      missile2 = s->inbound[0] == 0 && s->inbound[1] != 0;
    }
    if ((flags & SOUND_FLAG_WARNINGS) && !missile0 && !missile2) {
      tracking0 = s->tracking[0] != 0;
      tracking2 = s->tracking[0] == 0 && s->tracking[1] != 0;
    }
  }
  effect_switch(tracking0, WARN_3, FX_TRACKING_0);
  effect_switch(tracking2, WARN_5, FX_TRACKING_2);
  effect_switch(missile0, WARN_4, FX_MISSILE_0);
  effect_switch(missile2, WARN_25, FX_MISSILE_2);

  // 5. The timed effect is due (or the view target keeps it on).
  if (!timed_allowed || uint32_t(s->ticks) < mem.deadline) {
    if (!mem.timed) {
      call(FN_START, FX_TIMED);
      mem.timed = 1;
    }
    mem.engine_pitch = 0;
    mem.second_engine = 0;
    mem.effect23 = 0;
    return;
  }
  // 4. Otherwise the engines and effect 23.
  if (mem.timed) {
    call(FN_STOP, FX_TIMED);
    mem.timed = 0;
  }
  if (effect23_off) {
    if (mem.effect23) call(FN_STOP, FX_23);
    mem.effect23 = 0;
  } else {
    if (!mem.effect23) call(FN_START, FX_23);
    mem.effect23 = 1;
    engine = false;
    normal_engine = true;
  }
  if (!normal_engine) {
    // The second engine: effect 20 in its alternate form.
    mem.effect23 = 0;
    mem.engine_pitch = 0;
    mem.timed = 0;
    if (!mem.second_engine) call(FN_START, FX_ENGINE, (s->target_speed >> 2) + 150, SECOND_ENGINE_RATE);
    mem.second_engine = 1;
    return;
  }
  if (mem.second_engine) call(FN_STOP, FX_ENGINE);
  mem.second_engine = 0;
  if (engine) {
    engine_sound(s);
    return;
  }
  if (mem.engine_pitch != 0) {
    call(FN_STOP, FX_ENGINE);
    mem.engine_pitch = 0;
  }
}

void sound_timed_effect(bool long_effect, uint32_t now) {
  sound_effect(FX_TIMED);
  mem.timed = 1;
  mem.deadline = now + (long_effect ? 256 : 64);
}

void sound_gun_effect() {
  sound_effect(FX_GUN);
  mem.effect23 = 0;
}

void sound_weapon_launch(uint16_t code) {
  if (code == LAUNCH_CODE_A) {
    sound_effect_args(FX_LAUNCH_A, 3, 0);
  } else if (code == LAUNCH_CODE_B) {
    sound_effect_args(FX_LAUNCH_B, 3, 0);
    mem.effect23 = 0;
  } else {
    if (!mem.timed) sound_effect(FX_LAUNCH);
    mem.engine_pitch = 0;  // the engine starts again on the next frame
  }
}

void sound_explosion_near(int distance, bool cockpit_view, bool big) {
  if (distance <= 3 && !cockpit_view) sound_effect(big ? FX_EXPLOSION_BIG : FX_EXPLOSION);
}

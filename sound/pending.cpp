// Stand-ins for sound parts that are not built yet: the flight stays silent
// but for the effects the host already plays.
#include <cstdio>

#include "sound/game_sound.h"

namespace {

void not_built() {
  static bool told = false;
  if (!told) std::fprintf(stderr, "sound: the flight sounds are not built yet\n");
  told = true;
}

}  // namespace

void sound_update_flight(const FlightSoundState*) { not_built(); }
void sound_timed_effect(bool, uint32_t) { not_built(); }
void sound_gun_effect() { not_built(); }
void sound_weapon_launch(uint16_t) { not_built(); }
void sound_explosion_near(int, bool, bool) { not_built(); }

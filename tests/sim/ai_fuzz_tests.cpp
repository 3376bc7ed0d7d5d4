// Random scripts, performance words and events through the AI for 500
// frames under the sanitizers: nothing may read or write out of bounds, wrap
// a signed value or hang, whatever the mission's bytes say.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sim/ai.h"
#include "sim/ai_airdef.h"
#include "tests/sim/ai_fixture.h"

namespace {

// The six object classes that the 24 objects of each seed are drawn from.
constexpr uint16_t CLASSES[] = {SYNTH_CLASS_FIGHTER, SYNTH_CLASS_INTERCEPTOR, SYNTH_CLASS_AI_HELICOPTER,
                                SYNTH_CLASS_VEHICLE, SYNTH_CLASS_SAM_SITE,   SYNTH_CLASS_AA_GUN};
// Opcodes drawn for the third byte of each script step; being uint8_t, `sizeof OPCODES` is the
// entry count, 18.
constexpr uint8_t OPCODES[] = {0, 2, 3, 6, 8, 9, 10, 11, 21, 22, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xFE, 0xFF, 0x55};

// Stores v little-endian at DS offset ds, e.g. 0x1234 puts 0x34 at ds and 0x12 at ds+1.
void put_word(AiScope& s, uint32_t ds, uint16_t v) {
  s.image_.data()[EXE_DS_BASE + ds] = uint8_t(v);
  s.image_.data()[EXE_DS_BASE + ds + 1] = uint8_t(v >> 8);
}

}  // namespace

TEST(AiFuzz, RandomScriptsPerformanceAndEvents) {
  // Each seed gives a fixed, repeatable run, so a failure can be replayed by its seed.
  for (uint32_t seed = 1; seed <= 16; seed++) {
    std::mt19937 g(seed);
    // Returns 0..n-1.
    auto pick = [&](uint32_t n) { return uint32_t(g() % n); };
    AiScope s(int(pick(5)), int(pick(3)));
    for (int k = 0; k < 4; k++) mission_state.target_area[k] = int32_t(g());
    s.mission.add_airfield(int32_t(g() >> 4), int32_t(g() >> 4));
    s.mission.add_friend(uint16_t(pick(30)));
    // Performance words anything at all, the state flags too.
    for (int c = 0; c < 6; c++)
      for (int w = 0; w < 6; w++) put_word(s, SYNTH_AI_PERFORMANCE + 12u * uint32_t(c) + 2u * uint32_t(w), uint16_t(g()));
    for (int st = 0; st < 24; st++) s.image_.data()[EXE_DS_BASE + 0x0E38 + uint32_t(st)] = uint8_t(g());
    for (int n = 0; n < 24; n++) {
      // x and z fall in -50000..149999 and y in -500..39499, so some objects start outside the map
      // or below ground.
      AiObject o = ai_object(CLASSES[pick(6)], int32_t(pick(200000)) - 50000, int32_t(pick(40000)) - 500, int32_t(pick(200000)) - 50000, int16_t(g()));
      o.flags = uint8_t(pick(4));
      o.random1 = uint8_t(pick(4));
      o.random2 = uint8_t(pick(4));
      o.global = uint8_t(pick(2));
      o.type = pick(3) == 0 ? MISSION_TYPE_SCATTERED : 1;
      const int steps = int(pick(12));
      for (int k = 0; k < steps; k++) {
        const uint8_t op = OPCODES[pick(sizeof OPCODES)];
        // Each step is two time bytes, often 0xFE or 0xFF, then an opcode and 0..23 parameter
        // bytes, a fifth of them zero.
        o.script.push_back(uint8_t(pick(4) == 0 ? 0xFE : g()));
        o.script.push_back(uint8_t(pick(4) == 0 ? 0xFF : pick(3)));
        o.script.push_back(op);
        const int params = int(pick(24));
        for (int b = 0; b < params; b++) o.script.push_back(uint8_t(pick(5) == 0 ? 0 : g()));
      }
      // One script in three is cut to any length from 0 to its size, often mid-step.
      if (pick(3) == 0) o.script.resize(pick(uint32_t(o.script.size()) + 1));
      s.add(o);
    }
    mission_state.slot_ids[int(pick(5))] = uint16_t(pick(30));
    s.start();
    g_sight_blocked = pick(2) == 0;
    for (int frame = 0; frame < 500; frame++) {
      ai_inputs.view_target = uint16_t(pick(30));
      ai_inputs.view_mode = int32_t(pick(9));
      ai_inputs.jammer_a = uint8_t(pick(2));
      ai_inputs.decoy_b_time = uint16_t(pick(100));
      wpn_threat.tracking[pick(4)] = int16_t(pick(3));
      const int id = int(pick(30));
      switch (pick(8)) {
        case 0: ai_event(id, int(pick(8)), int(pick(3))); break;
        case 1: ai_wake_now(id); break;
        // World object ids run from 1 to object_count.
        case 2: ai_on_node_drawn(s.world_object(int(pick(uint32_t(mission_state.object_count))) + 1), 0); break;
        case 3: {
          const int32_t at[3] = {int32_t(g()), int32_t(g()), int32_t(g())};
          ai_alert_on_kill(at);
          break;
        }
        default: break;
      }
      // One frame of 1..128 ticks, so steps fall both inside and across whole seconds.
      s.run(1, int(1 + pick(128)));
      ai_air_defence_tick();
      ai_interceptor_dispatch();
    }
    // After the flight, the player crash path runs for 50 steps.
    ai_player_crash(int(pick(2)), int32_t(g()));
    for (int k = 0; k < 50; k++) ai_player_step();
  }
}

// The AI over 500 mission objects of the synthetic classes (fighters and
// interceptors on patrol, helicopters, vehicles driving their scripts, SAM
// sites and AA guns), with the air defence and the interceptor dispatch:
// every object on its own schedule, and every one woken each frame as if all
// were drawn. "frames" is frames per second (6 ticks each). The weapons'
// bridges are no-ops here (they have benchmarks of their own).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/world.h"
#include "sim/ai.h"
#include "sim/ai_airdef.h"
#include "sim/ai_bridge.h"
#include "sim/wpn_threat.h"
#include "synthgame/ai_scripts.h"
#include "synthgame/ai_tables.h"
#include "synthgame/exe_builder.h"

namespace {

// Total mission records: the player at index 0, an empty class-0 record at 1, then OBJECTS - 2 =
// 498 AI objects from index 2 on.
constexpr int OBJECTS = 500;
// Positions are stored as feet times 256; for example 20,000 ft becomes 5,120,000.
constexpr int32_t FT = 256;

// Every bridge is a no-op or a constant except two. The tracking bridge still adjusts wpn_threat's
// counts, and mission events still go to mission_event.
const AiBridges QUIET = {
    [](uint16_t, int, int32_t, const int32_t*, int, int, int) { return 1; },
    [](uint16_t def, int delta) {
      // Only the low two bits of the byte 6 past the descriptor are kept, so the band always
      // indexes tracking[0..3].
      const int band = exe_ds_byte(uint32_t(def) + 6) & 3;
      wpn_threat.tracking[band] = int16_t(wpn_threat.tracking[band] + delta);
    },
    [](uint16_t) {},
    [](const int32_t*, bool, bool) {},
    [](const int32_t*, int) {},
    [](int32_t, int32_t) {},
    [](int) {},
    [](int) {},
    [](const char*, int) {},
    [](uint16_t) {},
    [](int) {},
    [](int) { return false; },
    mission_event,
};

// The flight's AI: the image, the mission, the world, the records.
struct AiFlight {
  SynthExe exe = synth_exe_default_image();
  // Reserved for OBJECTS + 2 at construction, so add() never reallocates. That keeps the reference
  // it returns and mission_state.objects valid.
  std::vector<MissionObject> objects;
  // Each script lives in its own heap buffer, so the o.script pointers survive this vector
  // growing.
  std::vector<std::unique_ptr<SynthBytes>> scripts;
  // Slot 0 is null, so objects[i] pairs with world_objects[i + 1]; this array is what ai_init
  // receives.
  std::vector<WorldObject*> world_objects;
  World world{};

  AiFlight() {
    // exe_image points into exe.image, which the destructor clears before exe goes away.
    exe_image = {exe.image.data(), exe.image.size()};
    angle_table_load();
    mission_state = MissionState{};
    mission_state.tier = 2;
    mission_state.e35f = 1;
    // The box spans 0 to 200,000 ft and encloses every placed object (10,000 to 189,999 ft).
    const int32_t box[4] = {0, 200000 * FT, 0, 200000 * FT};
    for (int k = 0; k < 4; k++) mission_state.target_area[k] = box[k];
    mission_state.airfield_count = 2;
    mission_state.airfields[0] = {3, 20000 * FT, 0, 20000 * FT, "west"};
    mission_state.airfields[1] = {4, 180000 * FT, 0, 180000 * FT, "east"};
    mission_state.friends[0] = 1;
    mission_state.friend_count = 1;
    world_init(&world, 274560, 274560);
    objects.reserve(OBJECTS + 2);
    world_objects.push_back(nullptr);
    add(SYNTH_CLASS_PLAYER, 100000, 4000, 100000, 0, false);
    add(0, 0, 0, 0, 0, false);
    static const uint16_t classes[] = {SYNTH_CLASS_FIGHTER, SYNTH_CLASS_INTERCEPTOR, SYNTH_CLASS_AI_HELICOPTER,
                                       SYNTH_CLASS_VEHICLE, SYNTH_CLASS_SAM_SITE,   SYNTH_CLASS_AA_GUN};
    // The six classes repeat in turn: k = 0 is a fighter, k = 5 an AA gun, k = 6 a fighter again.
    for (int k = 0; k < OBJECTS - 2; k++) {
      const uint16_t cls = classes[k % 6];
      // Example for k = 1: x = 10,000 + 7,919 = 17,919 and z = 10,000 + 104,729 = 114,729.
      const int32_t x = 10000 + (k * 7919) % 180000, z = 10000 + (k * 104729) % 180000;
      // Fighters and interceptors fly at 3,000 to 4,999 ft; every other class starts on the
      // ground.
      const int32_t y = cls == SYNTH_CLASS_FIGHTER || cls == SYNTH_CLASS_INTERCEPTOR ? 3000 + k % 2000 : 0;
      MissionObject& o = add(cls, x, y, z, int16_t((k * 331) % 2880), true);
      auto script = std::make_unique<SynthBytes>();
      // Vehicles drive 3,000 ft in x and 4,000 ft in z, stop, and drive back. Helicopters take
      // off, fly 8,000 ft along x and land. Other classes get no script.
      if (cls == SYNTH_CLASS_VEHICLE) {
        synth_ai_fly_to(*script, SYNTH_AI_UNTIL_ARRIVAL, {x + 3000, 0, z + 4000});
        synth_ai_stop(*script, 20);
        synth_ai_fly_to(*script, SYNTH_AI_UNTIL_ARRIVAL, {x, 0, z});
      } else if (cls == SYNTH_CLASS_AI_HELICOPTER) {
        synth_ai_take_off(*script, SYNTH_AI_UNTIL_ARRIVAL);
        synth_ai_fly_slowly(*script, SYNTH_AI_UNTIL_ARRIVAL, {x + 8000, 500, z});
        synth_ai_land(*script, SYNTH_AI_UNTIL_ARRIVAL, x + 9000, z + 2000);
      }
      // An empty script becomes a null pointer with length 0.
      o.script = script->empty() ? nullptr : script->data();
      o.script_length = int16_t(script->size());
      // k % 4 and (k / 4) % 4 together give 16 combinations.
      o.random1 = uint8_t(k % 4);
      o.random2 = uint8_t((k / 4) % 4);
      scripts.push_back(std::move(script));
    }
    // Linked once, after every push.
    world_link(&world);
    mission_state.objects = objects.data();
    mission_state.object_count = int32_t(objects.size());
    // Set before restart(), since ai_init and every frame call through these bridges.
    ai_bridges = QUIET;
    restart();
  }
  // The AI built afresh, then a minute of flight so that every object is on
  // its way.
  void restart() {
    ai_inputs = AiInputs{};
    ai_init(world_objects.data(), mission_state.object_count, &world);
    // 2,560 frames × 6 ticks = 15,360 ticks, which is 60 game seconds at 256 ticks each.
    for (int f = 0; f < 2560; f++) frame(false);
  }
  // Globals go back to their defaults so the next benchmark starts clean.
  ~AiFlight() {
    ai_free();
    world_free(&world);
    ai_bridges = AI_BRIDGES_DEFAULT;
    mission_state = MissionState{};
    exe_image = {};
  }

  // Takes feet and scales them by FT. Interceptors go on the global list. The world object is
  // pushed in the same order as the record, keeping the index pairing.
  MissionObject& add(uint16_t cls, int32_t x, int32_t y, int32_t z, int16_t heading, bool brains) {
    MissionObject o{};
    o.type = 1;
    o.cls = cls;
    o.desc = cls ? exe_ds_word(cls) : 0;
    o.x = x * FT;
    o.y = y * FT;
    o.z = z * FT;
    o.heading = heading;
    o.brains = brains ? 1 : 0;
    o.global = cls == SYNTH_CLASS_INTERCEPTOR ? 1 : 0;
    o.slot = 255;
    o.group = -1;
    objects.push_back(o);
    world_objects.push_back(world_push(&world, o.desc, o.x, o.y, o.z, heading, o.global != 0));
    return objects.back();
  }

  void frame(bool all_drawn) {
    ai_inputs.step = 6;
    ai_inputs.time += 6;
    // 256 ticks make one game second.
    ai_inputs.second = uint16_t(ai_inputs.time >> 8);
    // Index 3 is the first AI object's world entry.
    if (all_drawn)
      for (size_t id = 3; id < world_objects.size(); id++) ai_on_node_drawn(world_objects[id], 0);
    ai_player_speed(400 * 256);
    ai_tick();
    ai_air_defence_tick();
    ai_interceptor_dispatch();
  }
};

void run(benchmark::State& state, bool all_drawn) {
  AiFlight flight;
  int64_t frames = 0;
  for (auto _ : state) {
    flight.frame(all_drawn);
    frames++;
    // A flight ends before its game second reaches 0x7FF0.
    if (ai_inputs.second > 30000) {
      state.PauseTiming();
      flight.restart();
      state.ResumeTiming();
    }
  }
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_AiTickOwnSchedule(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_AiTickOwnSchedule);

void BM_AiTickAllWoken(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_AiTickAllWoken);

}  // namespace

// Shared set-up of the AI tests: the synthetic game image (its AI tables and
// classes) as the game image, a mission of objects placed by hand with their
// world objects, the AI built over them, a game clock to tick, and recorders
// in place of the weapons, effects, HUD and sound the AI calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/rng.h"
#include "gameimage/mission.h"
#include "render/world.h"
#include "sim/ai.h"
#include "sim/ai_airdef.h"
#include "sim/ai_bridge.h"
#include "sim/wpn_threat.h"
#include "synthgame/ai_scripts.h"
#include "synthgame/ai_tables.h"
#include "synthgame/exe_builder.h"
#include "tests/render/render_fixture.h"
#include "tests/support/mission_scope.h"

constexpr int32_t FT = 256;

// What the AI asked of the other modules, one line a call.
struct AiRecorder {
  std::string log;
  int launches = 0;
  int launch_answer = 1;
  bool hold_fire = false;
  int tracking_delta[THREAT_BANDS] = {};
  std::vector<int> changed;  // ids in the order object_changed was called
};
inline AiRecorder g_ai_calls;

inline std::string ai_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string ai_fmt(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

inline const AiBridges AI_RECORDING_BRIDGES = {
    [](uint16_t def, int launcher, int32_t speed, const int32_t p[3], int heading, int pitch, int target) {
      g_ai_calls.launches++;
      g_ai_calls.log += ai_fmt("launch %04x by %d at %d,%d,%d speed %d hdg %d pitch %d target %d\n", def, launcher,
                               p[0] >> 8, p[1] >> 8, p[2] >> 8, speed, heading, pitch, target);
      return g_ai_calls.launch_answer;
    },
    [](uint16_t def, int delta) {
      const int band = exe_ds_byte(uint32_t(def) + 6) & 3;
      g_ai_calls.tracking_delta[band] += delta;
      wpn_threat.tracking[band] = int16_t(wpn_threat.tracking[band] + delta);
      g_ai_calls.log += ai_fmt("tracking %04x %+d\n", def, delta);
    },
    [](uint16_t def) { g_ai_calls.log += ai_fmt("light %04x\n", def); },
    [](const int32_t p[3], bool burning, bool flash) {
      g_ai_calls.log += ai_fmt("explosion at %d,%d,%d burning %d flash %d\n", p[0] >> 8, p[1] >> 8, p[2] >> 8,
                               burning, flash);
    },
    [](const int32_t p[3], int kind) {
      g_ai_calls.log += ai_fmt("smoke %d at %d,%d,%d\n", kind, p[0] >> 8, p[1] >> 8, p[2] >> 8);
    },
    [](int32_t x, int32_t z) { g_ai_calls.log += ai_fmt("crater at %d,%d\n", x >> 8, z >> 8); },
    [](int id) { g_ai_calls.log += ai_fmt("wreck %d\n", id); },
    [](int id) { g_ai_calls.log += ai_fmt("renew %d\n", id); },
    [](const char* text, int seconds) { g_ai_calls.log += ai_fmt("message '%s' %d\n", text, seconds); },
    [](uint16_t code) { g_ai_calls.log += ai_fmt("launch sound %04x\n", code); },
    [](int id) { g_ai_calls.log += ai_fmt("sound %d\n", id); },
    [](int) { return g_ai_calls.hold_fire; },
    mission_event,
};

// Where a line of sight is blocked: every test clears it.
inline bool g_sight_blocked = false;

// One object of the crafted mission.
struct AiObject {
  uint16_t cls = 0;
  int32_t x = 0, y = 0, z = 0;  // feet
  int16_t heading = 0;
  std::vector<uint8_t> script;
  uint8_t flags = 0;  // mission object flags (bits 0, 1)
  uint8_t random1 = 0, random2 = 0;
  uint8_t global = 0;
  uint8_t type = 1;
  bool brains = true;  // when the class is AI-driven
};

// An object of class cls at (x, y, z) feet.
inline AiObject ai_object(uint16_t cls, int32_t x, int32_t y, int32_t z, int16_t heading = 0,
                          const std::vector<uint8_t>& script = {}) {
  AiObject o;
  o.cls = cls;
  o.x = x;
  o.y = y;
  o.z = z;
  o.heading = heading;
  o.script = script;
  return o;
}

class AiScope {
 public:
  explicit AiScope(int tier = 0, int year = 0)
      : image_(synth_exe_default_image()) {
    mission_state.tier = tier;
    mission_state.year = year;
    mission_state.e35f = 1;
    saved_bridges_ = ai_bridges;
    ai_bridges = AI_RECORDING_BRIDGES;
    g_ai_calls = AiRecorder{};
    g_sight_blocked = false;
    wpn_threat = ThreatState{};
    ai_inputs = AiInputs{};
    ai_hooks.object_changed = [](int id) { g_ai_calls.changed.push_back(id); };
    ai_hooks.line_of_sight = [](const int32_t*, const int32_t*, int) { return g_sight_blocked ? 7 : 0; };
    rng_seed(1);
    rng_set_picks("");
    world_init(&world, 274560, 274560);
    // Object 1 the player (its class has no brains), 2 the special object.
    player_ = add({SYNTH_CLASS_PLAYER, 20000, 200, 20000, 0, {}, 0, 0, 0, 1, 61, false});
    add({0, 0, 0, 0, 0, {}, 0, 0, 0, 1, 254, false});
    mission.add_friend(1);  // as the loader has it
  }
  ~AiScope() {
    ai_free();
    world_free(&world);
    ai_bridges = saved_bridges_;
    ai_hooks = AiHooks{};
    ai_inputs = AiInputs{};
    wpn_threat = ThreatState{};
    rng_set_picks("");
  }
  AiScope(const AiScope&) = delete;
  AiScope& operator=(const AiScope&) = delete;

  // Adds an object (its world object pushed, not linked) and returns its id.
  int add(const AiObject& o) {
    const uint16_t desc = o.cls ? exe_ds_word(o.cls) : uint16_t(0);
    const int id = mission.add(desc, o.cls, o.x * FT, o.y * FT, o.z * FT, o.heading, -1, o.global);
    MissionObject& m = mission.object(id);
    m.type = o.type;
    m.brains = o.brains && o.cls && (exe_ds_byte(uint32_t(o.cls) + 22) & 4) ? 1 : 0;
    m.flags = o.flags;
    m.random1 = o.random1;
    m.random2 = o.random2;
    scripts_.push_back(std::make_unique<std::vector<uint8_t>>(o.script));
    m.script = scripts_.back()->empty() ? nullptr : scripts_.back()->data();
    m.script_length = int16_t(scripts_.back()->size());
    WorldObject* w = world_push(&world, desc, m.x, m.y, m.z, m.heading, true);
    objects_.resize(size_t(id) + 1, nullptr);
    objects_[size_t(id)] = w;
    return id;
  }
  // Links the world and builds the AI, at game time 0.
  void start() {
    world_link(&world);
    objects_.resize(size_t(mission_state.object_count) + 1, nullptr);
    ai_init(objects_.data(), mission_state.object_count, &world);
  }
  // Frames of `ticks` each: the clock, then ai_tick.
  void run(int frames, int ticks = 8) {
    for (int f = 0; f < frames; f++) {
      ai_inputs.step = uint16_t(ticks);
      ai_inputs.time += ticks;
      ai_inputs.second = uint16_t(ai_inputs.time >> 8);
      ai_tick();
    }
  }
  // Runs until game second s.
  void run_to_second(int s) {
    while (ai_inputs.second < s) run(1);
  }
  WorldObject* world_object(int id) { return objects_[size_t(id)]; }
  AiRecord& rec(int id) { return *ai_record_get(id); }
  MissionScope mission;
  World world{};
  ImageScope image_;

 private:
  int player_ = 0;
  AiBridges saved_bridges_{};
  std::vector<WorldObject*> objects_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> scripts_;
};

// The ids of the wake list in order.
inline std::vector<int> wake_order() {
  std::vector<int> order;
  for (int id = ai_wake_list_head(); id && order.size() < 1000; id = ai_record_get(id)->next) order.push_back(id);
  return order;
}

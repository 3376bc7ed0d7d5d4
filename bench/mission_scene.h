// The simulation benchmarks' mission: the synthetic image installed and a
// crowded mission of 500 objects over 40000 x 40000 ft written straight into
// the mission state: buildings, vehicles, trees, tank platoons as 20 groups
// of 5 (the tanks AI-driven), two hills, and object 1 the player on the
// global list.
#pragma once

#include <cstdint>
#include <vector>

#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "synthgame/collision_tables.h"
#include "synthgame/exe_builder.h"
#include "synthgame/model_builder.h"

// This is the number of units per foot; add multiplies every coordinate by it, so x = 20000 ft
// becomes 5,120,000.
inline constexpr int32_t SCENE_FT = 256;
inline constexpr int SCENE_OBJECTS = 500;
inline constexpr int SCENE_GROUPS = 20;
inline constexpr int SCENE_GROUP_SIZE = 5;

// A fixed seed makes every run place the same groups and objects; next returns the state's upper
// 24 bits.
struct SceneLcg {
  uint32_t s = 12345;
  uint32_t next() {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  }
  // The bounds are inclusive, so range(2000, 38000) picks among 36001 values.
  int32_t range(int32_t lo, int32_t hi) { return lo + int32_t(next() % uint32_t(hi - lo + 1)); }
};

struct CrowdedMission {
  SynthExe exe = synth_exe_default_image();
  std::vector<MissionObject> objects;
  SceneLcg r;
  CrowdedMission() {
    // exe_image points into the exe member, which must outlive it, and add reads each height
    // through exe_ds_word only after this is set.
    exe_image = {exe.image.data(), exe.image.size()};
    angle_table_load();
    auto add = [&](uint16_t desc, uint16_t cls, int32_t x, int32_t z, int16_t heading, int16_t group, uint8_t global) {
      MissionObject o{};
      o.desc = desc;
      o.cls = cls;
      o.x = x * SCENE_FT;
      o.z = z * SCENE_FT;
      o.y = exe_ds_word(desc + uint32_t(EXE_DESC_HEIGHT));
      o.heading = heading;
      o.group = group;
      o.global = global;
      objects.push_back(o);
    };
    add(SYNTH_DESC_PLAYER, SYNTH_CLASS_PLAYER, 20000, 20000, 0, -1, 1);
    add(SYNTH_DESC_HILL, 0, 12000, 30000, 0, -1, 0);
    add(SYNTH_DESC_HILL, 0, 30000, 12000, 0, -1, 0);
    for (int g = 0; g < SCENE_GROUPS; g++) {
      const int32_t x = r.range(2000, 38000), z = r.range(2000, 38000);
      // Each group puts five tanks in a row 80 ft apart, with the odd ones 40 ft further on z.
      for (int k = 0; k < SCENE_GROUP_SIZE; k++)
        add(SYNTH_DESC_TANK, SYNTH_CLASS_TANK, x + 80 * k, z + 40 * (k & 1), 0, int16_t(g), 0);
    }
    static const uint16_t TYPES[] = {SYNTH_DESC_HANGAR, SYNTH_DESC_TOWER, SYNTH_DESC_HOUSE, SYNTH_DESC_TRUCK,
                                     SYNTH_DESC_TREE,   SYNTH_DESC_HOUSE, SYNTH_DESC_TREE};
    static const int16_t HEADINGS[] = {0, 720, 1440, 2160, 300};
    // After the player, two hills and 100 tanks, 397 picks fill the rest; house and tree each
    // appear twice among the seven types, so they come up more often.
    while (int(objects.size()) < SCENE_OBJECTS) {
      const uint16_t desc = TYPES[r.next() % 7];
      add(desc, 0, r.range(0, 40000), r.range(0, 40000), HEADINGS[r.next() % 5], -1, 0);
    }
    MissionState& m = mission_state;
    m = MissionState{};
    // The mission points into objects, so the vector must not grow after this; the capacity is set
    // equal to the count.
    m.objects = objects.data();
    m.object_count = int32_t(objects.size());
    m.object_capacity = m.object_count;
    m.group_count = SCENE_GROUPS;
    m.friends[0] = 1;
    m.friend_count = 1;
  }
  // Both globals are cleared so nothing keeps pointing into this object's members.
  ~CrowdedMission() {
    mission_state = MissionState{};
    exe_image = {nullptr, 0};
  }
  // Copying is deleted because the globals point into this instance's own members.
  CrowdedMission(const CrowdedMission&) = delete;
  CrowdedMission& operator=(const CrowdedMission&) = delete;
};

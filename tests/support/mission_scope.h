// A crafted mission as the loaded mission while the object lives: objects
// (ids from 1, in the order added), groups, friends, airfields, runway points
// and the landing point, written straight into mission_state.
#pragma once

#include <cstdint>
#include <vector>

#include "gameimage/mission.h"

class MissionScope {
 public:
  MissionScope() {
    mission_unload();
    objects_.reserve(64);
  }
  ~MissionScope() { mission_state = MissionState{}; }
  MissionScope(const MissionScope&) = delete;
  MissionScope& operator=(const MissionScope&) = delete;

  // Adds an object (x, y, z in 1/256 ft) and returns its id.
  int add(uint16_t desc, uint16_t cls, int32_t x, int32_t y, int32_t z, int16_t heading = 0, int16_t group = -1,
          uint8_t global = 0) {
    MissionObject o{};
    o.desc = desc;
    o.cls = cls;
    o.x = x;
    o.y = y;
    o.z = z;
    o.heading = heading;
    o.group = group;
    o.global = global;
    objects_.push_back(o);
    if (group >= mission_state.group_count) mission_state.group_count = group + 1;
    sync();
    return int(objects_.size());
  }
  MissionObject& object(int id) { return objects_[size_t(id - 1)]; }
  void set_groups(int count) { mission_state.group_count = count; }
  void add_friend(uint16_t id) {
    if (mission_state.friend_count < MISSION_FRIENDS) mission_state.friends[mission_state.friend_count] = id;
    mission_state.friend_count++;
  }
  void add_runway_point(int32_t x, int32_t z) {
    if (mission_state.airfield_point_count < MISSION_AIRFIELD_POINTS)
      mission_state.airfield_points[mission_state.airfield_point_count++] = {x, z};
  }
  void add_airfield(int32_t x, int32_t z) {
    if (mission_state.airfield_count >= MISSION_AIRFIELDS) return;
    MissionAirfield& a = mission_state.airfields[mission_state.airfield_count++];
    a.x = x;
    a.z = z;
  }
  void set_landing(int32_t x, int32_t z) { mission_state.landing_point = {x, 0, z}; }

 private:
  void sync() {
    mission_state.objects = objects_.data();
    mission_state.object_count = int32_t(objects_.size());
    mission_state.object_capacity = int32_t(objects_.capacity());
  }
  std::vector<MissionObject> objects_;
};

#include "sim/collide.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "gameimage/exe.h"
#include "gameimage/mission.h"

namespace {

CollisionWorld g_world;

bool valid_id(int id) { return id >= 1 && id <= g_world.entry_count; }

}  // namespace

// BEING BUILT: the build, the trees and the queries follow; until then the
// world stays off and every query answers nothing.
uint8_t collide_build() {
  collide_free();
  return 0;
}

void collide_free() { g_world = CollisionWorld{}; }

const CollisionWorld* collide_world() { return &g_world; }

void collide_set_disabled(int id, bool disabled) {
  if (!valid_id(id)) return;
  CollisionEntry& e = g_world.entries[size_t(id)];
  e.flags = uint16_t(disabled ? e.flags & ~COLLIDE_ENABLED : e.flags | COLLIDE_ENABLED);
}

void collide_set_flags(int id, uint16_t flags) {
  if (valid_id(id)) g_world.entries[size_t(id)].flags = flags;
}

uint16_t collide_get_flags(int id) { return valid_id(id) ? g_world.entries[size_t(id)].flags : 0; }

void collide_set_shape(int id, uint16_t desc) {
  if (valid_id(id) && g_world.entries[size_t(id)].group < 0) g_world.entries[size_t(id)].desc = desc;
}

void collide_set_extra(int id, uint16_t cls) {
  if (valid_id(id) && g_world.entries[size_t(id)].group < 0) g_world.entries[size_t(id)].cls = cls;
}

void collide_set_position(int id, int32_t x, int32_t y, int32_t z, int yaw) {
  if (!valid_id(id)) return;
  CollisionEntry& e = g_world.entries[size_t(id)];
  e.x = x;
  e.y = y;
  e.z = z;
  e.yaw = uint16_t(yaw);
}

int32_t collide_segment(const int32_t*, const int32_t*, int32_t, int32_t*, const CollisionQuery*) { return 0; }

bool collide_test_object(int, const int32_t*, const int32_t*, int32_t, int32_t*) { return false; }

int16_t collide_sin(int) { return 0; }

void collide_rotate(int, int16_t*, int16_t*) {}

int32_t collide_runway_box_dist(int32_t rx, int32_t rz, int32_t x, int32_t z) {
  auto outside = [](int64_t d, int32_t lo, int32_t hi) -> int64_t {
    if (d < lo) return lo - d;
    if (d > hi) return d - hi;
    return 0;
  };
  const int64_t sum = outside(int64_t(x) - rx, exe_ds_i32(COLLIDE_RUNWAY_X_MIN), exe_ds_i32(COLLIDE_RUNWAY_X_MAX)) +
                      outside(int64_t(z) - rz, exe_ds_i32(COLLIDE_RUNWAY_Z_MIN), exe_ds_i32(COLLIDE_RUNWAY_Z_MAX));
  // A distance past 32 bits stays far instead of wrapping onto a runway.
  return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

int32_t collide_runway_dist_at(int32_t x, int32_t z) {
  const MissionState& m = mission_state;
  const int n = std::clamp(m.airfield_point_count, 0, MISSION_AIRFIELD_POINTS);
  int32_t best = INT32_MAX;
  for (int k = 0; k < n; k++)
    best = std::min(best, collide_runway_box_dist(m.airfield_points[k].x, m.airfield_points[k].z, x, z));
  return best;
}

int32_t collide_airfield_dist_at(int32_t x, int32_t z) {
  const MissionState& m = mission_state;
  const int n = std::clamp(m.airfield_count, 0, MISSION_AIRFIELDS);
  int32_t best = INT32_MAX;
  for (int k = 0; k < n; k++)
    best = std::min(best, collide_runway_box_dist(m.airfields[k].x, m.airfields[k].z, x, z));
  return best;
}

bool collide_at_home_at(int32_t x, int32_t z) {
  const MissionPoint& home = mission_state.landing_point;
  const int64_t d = std::llabs(int64_t(x) - home.x) + std::llabs(int64_t(z) - home.z);
  return (d >> 16) <= int64_t((uint32_t(exe_ds_i32(COLLIDE_RUNWAY_RADIUS)) >> 15) & 0xFFFF);
}

int32_t collide_fm_probe(void*, const int32_t position[3], int32_t radius, FmHit* hit) {
  CollisionQuery q{};
  q.self = 1;
  q.mask = COLLIDE_HITTABLE;
  q.global = 1;
  int32_t point[3];
  const int32_t id = collide_segment(position, position, radius, point, &q);
  if (id <= 0) return 0;
  const CollisionEntry& e = g_world.entries[size_t(id)];
  hit->index = uint16_t(id);
  hit->flags = e.flags;
  hit->x = e.x;
  hit->y = e.y;
  hit->z = e.z;
  hit->x_min = e.shape.box[0];
  hit->x_max = e.shape.box[1];
  hit->top = e.shape.box[3];
  hit->z_min = e.shape.box[4];
  hit->z_max = e.shape.box[5];
  hit->hit_x = point[0];
  hit->hit_y = point[1];
  hit->hit_z = point[2];
  return id;
}

int32_t collide_fm_runway_dist(void* user) {
  const FlightModel* fm = static_cast<const FlightModel*>(user);
  return collide_runway_dist_at(fm->x, fm->z);
}

int32_t collide_fm_airfield_dist(void* user) {
  const FlightModel* fm = static_cast<const FlightModel*>(user);
  return collide_airfield_dist_at(fm->x, fm->z);
}

bool collide_fm_at_home(void* user) {
  const FlightModel* fm = static_cast<const FlightModel*>(user);
  return collide_at_home_at(fm->x, fm->z);
}

void collide_bind_flight_model(FlightModel* fm) {
  fm->cb.user_data = fm;
  fm->cb.probe = collide_fm_probe;
  fm->cb.runway_dist_a = collide_fm_runway_dist;
  fm->cb.runway_dist_b = collide_fm_airfield_dist;
  fm->cb.at_home = collide_fm_at_home;
}

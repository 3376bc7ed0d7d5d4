// Collision queries: the "queries" counter is collide_segment (or probe) calls
// per second over a mission of 500 objects, 20 groups and 2 hills; the walk
// of the exact test over every entry is the yardstick the trees must beat
// tenfold.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/mission_scene.h"
#include "sim/collide.h"

namespace {

constexpr int32_t FT = SCENE_FT;
constexpr int OBJECTS = SCENE_OBJECTS;
constexpr int QUERIES = 4096;

struct Segment {
  int32_t from[3], to[3];
  int16_t self;
};

// The crowded mission with segments to test in it.
struct Scene : CrowdedMission {
  std::vector<Segment> sight, shots, probes;
  Scene() {
    // Lines of sight between objects a few thousand feet apart, 10 ft up.
    for (int k = 0; k < QUERIES; k++) {
      const int a = r.range(4, OBJECTS), b = r.range(4, OBJECTS);
      const MissionObject& p = objects[size_t(a - 1)];
      const MissionObject& q = objects[size_t(b - 1)];
      const int32_t dx = (q.x - p.x) / 8, dz = (q.z - p.z) / 8;
      sight.push_back({{p.x, p.y + 10 * FT, p.z}, {p.x + dx, p.y + 10 * FT, p.z + dz}, int16_t(a)});
    }
    // Weapon steps of 100 ft or so, low over the objects and the ground.
    for (int k = 0; k < QUERIES; k++) {
      const MissionObject& t = objects[size_t(r.range(1, OBJECTS) - 1)];
      const int32_t x = t.x + r.range(-200, 200) * FT, z = t.z + r.range(-200, 200) * FT;
      const int32_t y = r.range(0, 60) * FT;
      shots.push_back({{x, y, z}, {x + r.range(-100, 100) * FT, y - r.range(0, 30) * FT, z + 100 * FT}, 0});
    }
    // The aircraft's probe at rest height, over objects and open ground.
    for (int k = 0; k < QUERIES; k++) {
      const MissionObject& t = objects[size_t(r.range(1, OBJECTS) - 1)];
      const int32_t p[3] = {t.x + r.range(-80, 80) * FT, r.range(3, 40) * FT, t.z + r.range(-80, 80) * FT};
      probes.push_back({{p[0], p[1], p[2]}, {p[0], p[1], p[2]}, 1});
    }
    collide_build();
  }
  ~Scene() { collide_free(); }
};

void report(benchmark::State& state, int64_t hits) {
  state.counters["queries"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["hit_share"] = double(hits) / double(state.iterations() ? state.iterations() : 1);
}

void BM_LineOfSight(benchmark::State& state) {
  Scene s;
  CollisionQuery q{};
  q.mask = COLLIDE_SIGHT;
  size_t k = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Segment& g = s.sight[k++ & (QUERIES - 1)];
    q.self = g.self;
    const int32_t r = collide_segment(g.from, g.to, 0, nullptr, &q);
    hits += r != 0;
    benchmark::DoNotOptimize(r);
  }
  report(state, hits);
}
BENCHMARK(BM_LineOfSight);

// A weapon's step: everything that can be hit, AI-driven objects, the
// global list, the player's group and the ground.
void BM_WeaponHit(benchmark::State& state) {
  Scene s;
  CollisionQuery q{};
  q.mask = COLLIDE_HITTABLE;
  q.include_ai = q.ground = q.global = q.player_group = 1;
  size_t k = 0;
  int64_t hits = 0;
  int32_t at[3];
  for (auto _ : state) {
    const Segment& g = s.shots[k++ & (QUERIES - 1)];
    const int32_t r = collide_segment(g.from, g.to, 2 * FT, at, &q);
    hits += r != 0;
    benchmark::DoNotOptimize(r);
  }
  report(state, hits);
}
BENCHMARK(BM_WeaponHit);

void BM_Probe(benchmark::State& state) {
  Scene s;
  size_t k = 0;
  int64_t hits = 0;
  FmHit hit{};
  for (auto _ : state) {
    const Segment& g = s.probes[k++ & (QUERIES - 1)];
    const int32_t r = collide_fm_probe(nullptr, g.from, 3 * FT, &hit);
    hits += r != 0;
    benchmark::DoNotOptimize(r);
  }
  report(state, hits);
}
BENCHMARK(BM_Probe);

// The yardstick: the weapon steps tested against every entry in turn.
void BM_WalkEveryEntry(benchmark::State& state) {
  Scene s;
  const int n = collide_world()->entry_count;
  size_t k = 0;
  int64_t hits = 0;
  int32_t at[3];
  for (auto _ : state) {
    const Segment& g = s.shots[k++ & (QUERIES - 1)];
    int32_t r = 0;
    for (int id = 1; id <= n && !r; id++)
      if (collide_test_object(id, g.from, g.to, 2 * FT, at)) r = id;
    hits += r != 0;
    benchmark::DoNotOptimize(r);
  }
  report(state, hits);
}
BENCHMARK(BM_WalkEveryEntry);

}  // namespace

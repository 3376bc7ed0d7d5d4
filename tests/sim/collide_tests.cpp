// The collision world: the build (lists, groups, trees), segment queries as
// one table over a crafted mission, the probe's hit record, the setters, the
// tree overflow, and the synthetic game's runways and home zone.
#include "sim/collide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "core/archive.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "synthgame/collision_tables.h"
#include "tests/render/render_fixture.h"
#include "tests/support/mission_scope.h"
#include "tests/support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr int32_t FT = 256;

// Descriptors and classes of the crafted image. BOX's box is lopsided on
// every axis so that each turn of it has its own footprint.
constexpr uint16_t BOX = 0x6000;      // x -40..60, y 0..20, z -10..30 ft; radius 100 ft; both classes
constexpr uint16_t PLANE = 0x6080;    // +-10 ft, can be hit
constexpr uint16_t HIT_ONLY = 0x6100; // BOX's box, can be hit but does not block sight
constexpr uint16_t QUIET = 0x6180;    // BOX's box, in no class
constexpr uint16_t WIDE = 0x6200;     // x +-32767 ft, y 0..10, z +-10
constexpr uint16_t PLAIN = 0x6400;    // a class without AI flags
constexpr uint16_t TURNS = 0x6420;    // its box turns with any yaw
constexpr uint16_t DRIVEN = 0x6440;   // AI-driven

void put_desc(SynthExe& exe, uint16_t desc, int32_t radius_ft, const int32_t box_ft[6], uint16_t flag_template) {
  synth_exe_ds_i32(exe, uint16_t(desc + 8), radius_ft * FT);
  synth_exe_ds_u16(exe, uint16_t(desc + 42), flag_template);
  for (int k = 0; k < 6; k++) synth_exe_ds_i32(exe, uint16_t(desc + 44 + 4 * k), box_ft[k] * FT);
}

void put_class(SynthExe& exe, uint16_t cls, uint16_t desc, uint8_t ai) {
  synth_exe_class(exe, cls, desc, 0, ai);
}

SynthExe crafted_image() {
  SynthExe exe = synth_exe_blank();
  synth_collision_tables_place(exe);  // the hill and the runway type
  const int32_t box[6] = {-40, 60, 0, 20, -10, 30};
  const int32_t plane[6] = {-10, 10, -10, 10, -10, 10};
  const int32_t wide[6] = {-32767, 32767, 0, 10, -10, 10};
  put_desc(exe, BOX, 100, box, 0x1100);
  put_desc(exe, PLANE, 20, plane, 0x0100);
  put_desc(exe, HIT_ONLY, 100, box, 0x0100);
  put_desc(exe, QUIET, 100, box, 0);
  put_desc(exe, WIDE, 32767, wide, 0x1100);
  put_class(exe, PLAIN, BOX, 0);
  put_class(exe, TURNS, BOX, 0x20);
  put_class(exe, DRIVEN, BOX, 0x04);
  return exe;
}

// The crafted mission, positions in feet.
void crafted_mission(MissionScope& m) {
  auto add = [&](uint16_t desc, uint16_t cls, int32_t x, int32_t y, int32_t z, int16_t heading = 0,
                 int16_t group = -1, uint8_t global = 0) {
    return m.add(desc, cls, x * FT, y * FT, z * FT, heading, group, global);
  };
  add(PLANE, 0, 1000, 50, 1000, 0, -1, 1);  // 1: the player
  add(BOX, 0, 2000, 0, 2000);               // 2: world axes
  add(BOX, PLAIN, 3000, 0, 2000, 720);      // 3: quarter turn, a class without the turning bit
  add(BOX, PLAIN, 3500, 0, 2000, 1440);     // 4
  add(BOX, 0, 4000, 0, 2000, 2160);         // 5
  add(BOX, TURNS, 4500, 0, 2000, 360);      // 6: an eighth of a turn, turned
  add(BOX, 0, 5000, 0, 2000, 360);          // 7: the same yaw, tested unturned
  add(SYNTH_DESC_HILL, 0, 10000, 0, 10000); // 8
  add(BOX, 0, 6000, 0, 6000, 0, 0);         // 9, 10: group 0
  add(BOX, 0, 6300, 0, 6000, 0, 0);
  add(BOX, 0, 7000, 0, 7000, 0, -1, 1);     // 11: on the global list
  add(BOX, DRIVEN, 8000, 0, 2000);          // 12
  add(QUIET, 0, 9000, 0, 2000);             // 13, 14: the player's wingmen
  add(QUIET, 0, 9000, 0, 2000);
  add(HIT_ONLY, 0, 9500, 0, 2000);          // 15
  add(WIDE, 0, 40000, 0, 150000);           // 16
  m.add_friend(1);
  m.add_friend(13);
  m.add_friend(14);
}

struct Pt {
  int32_t x, y, z;  // feet
};

CollisionQuery hit_query() {
  CollisionQuery q{};
  q.self = 1;
  q.mask = COLLIDE_HITTABLE;
  return q;
}

class CollideTest : public ::testing::Test {
 protected:
  CollideTest() : image_(crafted_image()) {}
  ~CollideTest() override { collide_free(); }
  ImageScope image_;
  MissionScope mission_;
};

int32_t segment(const Pt& a, const Pt& b, int32_t radius_ft, const CollisionQuery& q, int32_t hit[3]) {
  const int32_t from[3] = {a.x * FT, a.y * FT, a.z * FT}, to[3] = {b.x * FT, b.y * FT, b.z * FT};
  return collide_segment(from, to, radius_ft * FT, hit, &q);
}

}  // namespace

TEST_F(CollideTest, BuildListsGroupsAndTrees) {
  crafted_mission(mission_);
  ASSERT_EQ(collide_build(), 1);
  const CollisionWorld* w = collide_world();
  ASSERT_EQ(w->entry_count, 17);  // 16 objects and the group
  ASSERT_EQ(w->entries.size(), 18u);
  EXPECT_EQ(w->enabled, 1);
  // Flags: class flags, fixed orientation at heading 0 without AI, the
  // template; groups 0x21 and their members' class bits.
  struct Flags {
    int id;
    uint16_t flags;
  };
  const Flags flags[] = {{1, 0x0103}, {2, 0x1103}, {3, 0x1901}, {5, 0x1101}, {7, 0x1101},
                         {12, 0x1901}, {13, 0x0003}, {15, 0x0103}, {17, 0x1121}};
  for (const Flags& f : flags) EXPECT_EQ(collide_get_flags(f.id), f.flags) << f.id;
  EXPECT_EQ(collide_get_flags(0), 0);
  EXPECT_EQ(collide_get_flags(18), 0);
  EXPECT_EQ(collide_get_flags(-1), 0);

  // The group: its box from the members' 100-ft cubes, centred; its radius
  // the largest width; members chained in mission order.
  const CollisionEntry& g = w->entries[17];
  EXPECT_EQ(g.group, 0);
  EXPECT_EQ(g.desc, 0);
  EXPECT_EQ(g.x, 6150 * FT);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.z, 6000 * FT);
  EXPECT_EQ(w->groups[0].box[0], -250 * FT);
  EXPECT_EQ(w->groups[0].box[1], 250 * FT);
  EXPECT_EQ(w->groups[0].box[3], 100 * FT);
  EXPECT_EQ(w->groups[0].radius, 500 * FT);
  EXPECT_EQ(g.first_member, 9);
  EXPECT_EQ(w->entries[9].next, 10);
  EXPECT_EQ(w->entries[10].next, 0);
  // The global list, pushed on its front: 11 then the player.
  EXPECT_EQ(w->global, 11);
  EXPECT_EQ(w->entries[11].next, 1);
  EXPECT_EQ(w->entries[1].next, 0);
  // The grid: 16 lies 150000 ft along z, in cell (0, 2) alone; the rest of
  // the top-level chain is in cell (0, 0), the last one first.
  EXPECT_EQ(w->grid[0 + 5 * 2], 16);
  EXPECT_EQ(w->entries[16].next, 0);
  EXPECT_EQ(w->grid[0], 15);
  EXPECT_EQ(w->grid[1], 0);
  // Ten entries block sight: the tenth written splits the root.
  EXPECT_EQ(w->sight.nodes[0], 0);
  EXPECT_EQ(rd_u16le(&w->sight.nodes[1]), 640);
  EXPECT_EQ(rd_u16le(&w->sight.nodes[3]), 640);
  EXPECT_EQ(rd_u16le(&w->sight.nodes[5]), 13);
}

TEST_F(CollideTest, SegmentQueries) {
  crafted_mission(mission_);
  ASSERT_EQ(collide_build(), 1);
  auto q_with = [](auto change) {
    CollisionQuery q = hit_query();
    change(q);
    return q;
  };
  const CollisionQuery HIT = hit_query();
  const CollisionQuery SIGHT = q_with([](CollisionQuery& q) {
    q.self = 0;
    q.mask = COLLIDE_SIGHT;
  });
  const CollisionQuery GLOBAL = q_with([](CollisionQuery& q) { q.global = 1; });
  const CollisionQuery GROUND = q_with([](CollisionQuery& q) { q.ground = 1; });
  struct Case {
    const char* name;
    Pt from, to;
    int32_t radius_ft;
    CollisionQuery query;
    int32_t result;
    std::optional<Pt> hit;  // checked when given
  };
  const Case cases[] = {
      {"a point in the box", {2050, 10, 2020}, {2050, 10, 2020}, 0, HIT, 2, Pt{2050, 10, 2020}},
      {"5 ft beyond x_max", {2065, 10, 2000}, {2065, 10, 2000}, 0, HIT, 0, {}},
      {"...in the box widened by 6 ft", {2065, 10, 2000}, {2065, 10, 2000}, 6, HIT, 2, Pt{2065, 10, 2000}},
      {"in through the low x face", {1800, 10, 2000}, {2200, 10, 2000}, 0, HIT, 2, Pt{1960, 10, 2000}},
      {"down through the top", {2000, 100, 2000}, {2000, -100, 2000}, 0, HIT, 2, Pt{2000, 20, 2000}},
      {"a quarter turn, a class without the turning bit", {2800, 10, 2000}, {3200, 10, 2000}, 0, HIT, 3,
       Pt{2970, 10, 2000}},
      {"half a turn", {3300, 10, 2000}, {3700, 10, 2000}, 0, HIT, 4, Pt{3440, 10, 2000}},
      {"three quarters", {3800, 10, 2000}, {4200, 10, 2000}, 0, HIT, 5, Pt{3990, 10, 2000}},
      {"another yaw, a turning class: in its turned box", {4535, 10, 2035}, {4535, 10, 2035}, 0, HIT, 6, {}},
      {"...not in its unturned one", {4555, 10, 2000}, {4555, 10, 2000}, 0, HIT, 0, {}},
      {"another yaw without the bit: world axes", {5055, 10, 2000}, {5055, 10, 2000}, 0, HIT, 7, {}},
      {"...not the turned box", {5035, 10, 2035}, {5035, 10, 2035}, 0, HIT, 0, {}},
      {"under the hill's terrain: the hit is on it", {10000, 400, 10000}, {10000, 400, 10000}, 0, HIT, 8,
       Pt{10000, 480, 10000}},
      {"above the hill's box", {10000, 490, 10000}, {10000, 490, 10000}, 0, HIT, 0, {}},
      {"in the hill's box above its terrain", {10300, 400, 10000}, {10300, 400, 10000}, 0, HIT, 0, {}},
      {"the terrain met at the midpoint", {10300, 400, 10000}, {9700, 400, 10000}, 0, HIT, 8, Pt{10000, 480, 10000}},
      {"the terrain met at to", {11000, 400, 10000}, {10000, 470, 10000}, 0, HIT, 8, Pt{10000, 480, 10000}},
      {"over the peak: three samples all above", {8000, 470, 10000}, {12000, 470, 10000}, 0, SIGHT, 0, {}},
      {"a group's box between its members", {6150, 10, 6000}, {6150, 10, 6000}, 0, HIT, 0, {}},
      {"a group's member", {6310, 10, 6000}, {6310, 10, 6000}, 0, HIT, 10, Pt{6310, 10, 6000}},
      {"the global list untested", {7000, 10, 7000}, {7000, 10, 7000}, 0, HIT, 0, {}},
      {"the global list tested", {7000, 10, 7000}, {7000, 10, 7000}, 0, GLOBAL, 11, {}},
      {"the player's own entry is self", {1000, 50, 1000}, {1000, 50, 1000}, 0, GLOBAL, 0, {}},
      {"AI-driven objects left out", {8000, 10, 2000}, {8000, 10, 2000}, 0, HIT, 0, {}},
      {"...include-AI 2 is not 1", {8000, 10, 2000}, {8000, 10, 2000}, 0,
       q_with([](CollisionQuery& q) { q.include_ai = 2; }), 0, {}},
      {"...included", {8000, 10, 2000}, {8000, 10, 2000}, 0, q_with([](CollisionQuery& q) { q.include_ai = 1; }),
       12, {}},
      {"wingmen are in no class", {9000, 10, 2000}, {9000, 10, 2000}, 0, HIT, 0, {}},
      {"the player's group: no mask, highest slot first", {9000, 10, 2000}, {9000, 10, 2000}, 0,
       q_with([](CollisionQuery& q) { q.player_group = 1; }), 14, Pt{9000, 10, 2000}},
      {"not a sight obstacle", {9500, 10, 2000}, {9500, 10, 2000}, 0, SIGHT, 0, {}},
      {"...but hittable", {9500, 10, 2000}, {9500, 10, 2000}, 0, HIT, 15, {}},
      {"32000 ft along a wide box", {70000, 5, 150000}, {72000, 5, 150000}, 0, SIGHT, 16, Pt{70000, 5, 150000}},
      {"an end 33000 ft from its centre", {70000, 5, 150000}, {73000, 5, 150000}, 0, SIGHT, 0, {}},
      {"an end 32769 ft below its centre", {7231, 5, 150000}, {7231, 5, 150000}, 0, SIGHT, 0, {}},
      {"mask 0x1100", {2000, 10, 2000}, {2000, 10, 2000}, 0, q_with([](CollisionQuery& q) { q.mask = 0x1100; }), 0,
       {}},
      {"mask 0", {2000, 10, 2000}, {2000, 10, 2000}, 0, q_with([](CollisionQuery& q) { q.mask = 0; }), 0, {}},
      {"self", {2000, 10, 2000}, {2000, 10, 2000}, 0, q_with([](CollisionQuery& q) { q.self = 2; }), 0, {}},
      {"ground: both ends above", {20000, 100, 20000}, {20100, 50, 20100}, 0, GROUND, 0, {}},
      {"ground: from below, to above: at from", {20000, -10, 20000}, {20000, 100, 20000}, 0, GROUND, -1,
       Pt{20000, -10, 20000}},
      {"ground: down through it", {20100, 100, 20100}, {20300, -100, 20500}, 0, GROUND, -1, Pt{20200, 0, 20300}},
      {"ground: straight down", {20100, 100, 20100}, {20100, -5, 20100}, 0, GROUND, -1, Pt{20100, 0, 20100}},
      {"ground not asked for", {20100, 100, 20100}, {20300, -100, 20500}, 0, HIT, 0, {}},
      {"objects before the ground", {2000, 10, 2000}, {2000, -10, 2000}, 0, GROUND, 2, {}},
  };
  for (const Case& c : cases) {
    int32_t hit[3] = {-1, -1, -1};
    EXPECT_EQ(segment(c.from, c.to, c.radius_ft, c.query, hit), c.result) << c.name;
    if (c.hit) {
      EXPECT_EQ(hit[0], c.hit->x * FT) << c.name;
      EXPECT_EQ(hit[1], c.hit->y * FT) << c.name;
      EXPECT_EQ(hit[2], c.hit->z * FT) << c.name;
    }
  }

  // The player's group ignores the enabled bit and self as well.
  collide_set_disabled(14, true);
  CollisionQuery group = hit_query();
  group.player_group = 1;
  group.self = 14;
  EXPECT_EQ(segment({9000, 10, 2000}, {9000, 10, 2000}, 0, group, nullptr), 14);
  // Anything else needs it.
  collide_set_disabled(2, true);
  EXPECT_EQ(segment({2000, 10, 2000}, {2000, 10, 2000}, 0, HIT, nullptr), 0);
  collide_set_disabled(2, false);
  EXPECT_EQ(segment({2000, 10, 2000}, {2000, 10, 2000}, 0, HIT, nullptr), 2);
}

TEST_F(CollideTest, TheProbeFillsTheHitRecord) {
  crafted_mission(mission_);
  ASSERT_EQ(collide_build(), 1);
  FlightModel fm{};
  collide_bind_flight_model(&fm);
  EXPECT_EQ(fm.cb.user_data, &fm);
  ASSERT_EQ(fm.cb.probe, collide_fm_probe);
  // The aircraft's rest height widens the box: 3 ft over the quarter-turned
  // box's top (20 ft) is a hit.
  const int32_t position[3] = {3000 * FT, 23 * FT, 2020 * FT};
  FmHit hit{};
  ASSERT_EQ(fm.cb.probe(fm.cb.user_data, position, 3 * FT, &hit), 3);
  EXPECT_EQ(hit.index, 3);
  EXPECT_EQ(hit.flags, 0x1901);
  EXPECT_EQ(hit.x, 3000 * FT);
  EXPECT_EQ(hit.y, 0);
  EXPECT_EQ(hit.z, 2000 * FT);
  // The box as the descriptor gives it, unturned.
  EXPECT_EQ(hit.x_min, -40 * FT);
  EXPECT_EQ(hit.x_max, 60 * FT);
  EXPECT_EQ(hit.top, 20 * FT);
  EXPECT_EQ(hit.z_min, -10 * FT);
  EXPECT_EQ(hit.z_max, 30 * FT);
  EXPECT_EQ(hit.hit_x, position[0]);
  EXPECT_EQ(hit.hit_y, position[1]);  // the lower height
  EXPECT_EQ(hit.hit_z, position[2]);
  // Over the hill the lower height is the terrain's.
  const int32_t over_hill[3] = {10000 * FT, 300 * FT, 10000 * FT};
  ASSERT_EQ(collide_fm_probe(&fm, over_hill, 3 * FT, &hit), 8);
  EXPECT_EQ(hit.hit_y, 480 * FT);
  EXPECT_EQ(hit.top, 480 * FT);
  // The player's own entry and the global list's AI are not the probe's.
  const int32_t at_player[3] = {1000 * FT, 50 * FT, 1000 * FT};
  hit = FmHit{};
  EXPECT_EQ(collide_fm_probe(&fm, at_player, 3 * FT, &hit), 0);
  EXPECT_EQ(hit.index, 0);
  collide_free();
  EXPECT_EQ(collide_fm_probe(&fm, position, 3 * FT, &hit), 0);
}

TEST_F(CollideTest, SettersMoveReshapeAndIgnoreBadIds) {
  crafted_mission(mission_);
  ASSERT_EQ(collide_build(), 1);
  const CollisionWorld* w = collide_world();
  // A wreck's shape: the smaller box counts from now on.
  collide_set_shape(2, PLANE);
  CollisionQuery q = hit_query();
  EXPECT_EQ(segment({2050, 5, 2000}, {2050, 5, 2000}, 0, q, nullptr), 0);
  EXPECT_EQ(segment({2005, 5, 2000}, {2005, 5, 2000}, 0, q, nullptr), 2);
  // A group entry keeps its record; an id past the count changes nothing.
  collide_set_shape(17, BOX);
  collide_set_extra(17, DRIVEN);
  EXPECT_EQ(w->entries[17].desc, 0);
  EXPECT_EQ(w->entries[17].cls, 0);
  collide_set_flags(18, 0xFFFF);
  collide_set_position(0, 1, 2, 3, 4);
  collide_set_disabled(99, true);
  EXPECT_EQ(w->entries[0].x, 0);
  // An AI-driven class is left out only where the flags say the entry has
  // a class.
  const uint16_t flags = collide_get_flags(15);
  collide_set_extra(15, DRIVEN);
  EXPECT_EQ(segment({9500, 10, 2000}, {9500, 10, 2000}, 0, q, nullptr), 15);
  collide_set_flags(15, uint16_t(flags | COLLIDE_HAS_CLASS));
  EXPECT_EQ(segment({9500, 10, 2000}, {9500, 10, 2000}, 0, q, nullptr), 0);
  collide_set_flags(15, flags);
  // A moved object stays in the leaves of where it started: found by a
  // segment from there, not by a point in another leaf.
  collide_set_position(15, 9500 * FT, 0, 30000 * FT, 0);
  EXPECT_EQ(segment({9500, 10, 30000}, {9500, 10, 30000}, 0, q, nullptr), 0);
  EXPECT_EQ(segment({9500, 10, 2000}, {9500, 10, 30000}, 0, q, nullptr), 15);
}

TEST_F(CollideTest, EmptyMissionAndTheLastGroupEntry) {
  // No objects, no groups: one unused slot, empty leaves, collisions on.
  ASSERT_EQ(collide_build(), 1);
  const CollisionWorld* w = collide_world();
  EXPECT_EQ(w->entry_count, 0);
  EXPECT_EQ(w->entries.size(), 1u);
  EXPECT_EQ(w->sight.nodes[0], 1);
  EXPECT_EQ(rd_u16le(&w->sight.nodes[1]), 0);
  EXPECT_EQ(w->hittable.used, 3);
  CollisionQuery q = hit_query();
  q.ground = 1;
  EXPECT_EQ(segment({10, 10, 10}, {10, -10, 10}, 0, q, nullptr), -1);

  // Three groups, the last one's member hit through the last entry (index
  // objects + groups) that only an allocation from 1 has room for.
  for (int k = 0; k < 3; k++) mission_.add(BOX, 0, (3000 + 1000 * k) * FT, 0, 3000 * FT, 0, int16_t(k));
  ASSERT_EQ(collide_build(), 1);
  EXPECT_EQ(w->entry_count, 6);
  EXPECT_EQ(w->entries.size(), 7u);
  EXPECT_EQ(collide_get_flags(6), 0x1121);
  EXPECT_EQ(w->entries[6].group, 2);
  collide_set_position(6, w->entries[6].x, w->entries[6].y, w->entries[6].z, 0);
  EXPECT_EQ(segment({5000, 10, 3000}, {5000, 10, 3000}, 0, hit_query(), nullptr), 3);
}

TEST_F(CollideTest, TreeOverflowTurnsCollisionsOffWithOneMessage) {
  // 5000 objects on one spot fill a leaf past the tree's 10000 bytes.
  for (int k = 0; k < 5000; k++) mission_.add(BOX, 0, 1000 * FT, 0, 1000 * FT);
  CaptureStderr();
  EXPECT_EQ(collide_build(), 0);
  EXPECT_EQ(GetCapturedStderr(), "collide: collision grid full (the original stops here)\n");
  const CollisionWorld* w = collide_world();
  EXPECT_EQ(w->enabled, 0);
  EXPECT_EQ(w->grid_full, 1);
  CollisionQuery q = hit_query();
  q.ground = 1;
  EXPECT_EQ(segment({1000, 10, 1000}, {1000, -10, 1000}, 0, q, nullptr), 0);
  // The entries stay for the setters.
  collide_set_flags(5000, 0x1234);
  EXPECT_EQ(collide_get_flags(5000), 0x1234);
  // A smaller crowd fits; the next build starts afresh.
  MissionScope fewer;
  for (int k = 0; k < 4000; k++) fewer.add(BOX, 0, 1000 * FT, 0, 1000 * FT);
  CaptureStderr();
  EXPECT_EQ(collide_build(), 1);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(segment({1000, 10, 1000}, {1000, 10, 1000}, 0, hit_query(), nullptr), 4000);
}

TEST_F(CollideTest, MoreEntriesThanU16IndicesAreRefused) {
  // 65535 objects and a group: entry 65536 would not fit the lists' u16 links.
  for (int k = 0; k < 65535; k++) mission_.add(BOX, 0, 1000 * FT, 0, 1000 * FT, 0, k == 0 ? 0 : -1);
  CaptureStderr();
  EXPECT_EQ(collide_build(), 0);
  EXPECT_EQ(GetCapturedStderr(), "collide: too many objects and groups (65536), collisions are off\n");
  EXPECT_EQ(collide_world()->entry_count, 0);
  EXPECT_EQ(segment({1000, 10, 1000}, {1000, 10, 1000}, 0, hit_query(), nullptr), 0);
}

TEST(Collide, RotationAndSineFromTheImageTable) {
  ImageScope image(synth_exe_blank());
  EXPECT_EQ(collide_sin(720), 16383);
  EXPECT_EQ(collide_sin(2160), -16383);
  EXPECT_EQ(collide_sin(-720), -16383);   // one turn added
  EXPECT_EQ(collide_sin(2880 + 480), 14188);  // one turn taken off
  EXPECT_EQ(collide_sin(1440 - 480), 14188);
  struct Case {
    int angle;
    int16_t x, z, want_x, want_z;
  };
  const Case cases[] = {
      {0, 1000, -300, 1000, -300},  {720, 1000, -300, 300, 1000},   {1440, 1000, -300, -1000, 300},
      {-720, 1000, -300, -300, -1000}, {480, 1000, 0, 500, 866},       {240, 0, 1000, -500, 866},
      {720, -32768, 0, 2, -32766},
  };
  for (const Case& c : cases) {
    int16_t x = c.x, z = c.z;
    collide_rotate(c.angle, &x, &z);
    EXPECT_EQ(x, c.want_x) << c.angle;
    EXPECT_EQ(z, c.want_z) << c.angle;
  }
}

TEST(Collide, RunwaysAirfieldsAndHomeOfTheSyntheticGame) {
  ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
  ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
  ASSERT_TRUE(mission_init("recon.s", 0, 0, 0));
  ASSERT_EQ(collide_build(), 1);
  // Halvreth Field at (46000, 32000) ft, its runway along z; the field's
  // point on the take-off line, the centre line 40 ft east of it.
  const int32_t ax = 46000 * FT, az = 32000 * FT;
  FlightModel fm{};
  collide_bind_flight_model(&fm);
  struct Case {
    const char* name;
    int32_t x, z;
    int32_t runway, airfield;  // distances, 1/256 ft
    bool home;
  };
  // The home zone: 3072 ft (12 units of 256) round the landing point, on the
  // centre line 750 ft beyond the field's point.
  const Case cases[] = {
      {"the field's point", ax, az, 0, 0, true},
      {"the career's start, short of it", ax, az - 2800 * FT, 0, 0, false},
      {"518 ft into the take-off roll, short of the home zone", ax, az - 2282 * FT, 0, 0, false},
      {"the home zone's edge on the take-off line", ax, az - 2281 * FT, 0, 0, true},
      {"a custom mission's start, 1500 ft short", ax, az - 1500 * FT, 0, 0, true},
      {"its far end, by the east edge", ax + 119 * FT, az + 2999 * FT, 0, 0, true},
      {"beside it, east", ax + 220 * FT, az + 100 * FT, 100 * FT, 100 * FT, true},
      {"beside it, west: the edge 40 ft off the point", ax - 140 * FT, az, 100 * FT, 100 * FT, true},
      {"past its end", ax, az - 3500 * FT, 500 * FT, 500 * FT, false},
      {"the home zone's edge, past the runway", ax, az + 3781 * FT, 781 * FT, 781 * FT, true},
      {"just past it", ax, az + 3782 * FT, 782 * FT, 782 * FT, false},
      {"past 32 bits of distance: far, not wrapped onto a runway", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, false},
  };
  for (const Case& c : cases) {
    fm.x = c.x;
    fm.z = c.z;
    EXPECT_EQ(fm.cb.runway_dist_a(fm.cb.user_data), c.runway) << c.name;
    EXPECT_EQ(fm.cb.runway_dist_b(fm.cb.user_data), c.airfield) << c.name;
    EXPECT_EQ(fm.cb.at_home(fm.cb.user_data), c.home) << c.name;
  }
  // Resting on the runway the aircraft is over a landable surface at ground
  // level; 10 ft up it is not.
  const int32_t rest[3] = {ax, 3 * FT, az + 1000 * FT};
  FmHit hit{};
  const int32_t id = collide_fm_probe(&fm, rest, 3 * FT, &hit);
  ASSERT_GT(id, 0);
  EXPECT_EQ(mission_object(id)->desc, SYNTH_DESC_AIRFIELD);
  EXPECT_TRUE(hit.flags & FM_HIT_LANDABLE);
  EXPECT_EQ(hit.y + hit.top, 0);
  EXPECT_EQ(hit.x_min, -40 * FT);
  EXPECT_EQ(hit.x_max, 120 * FT);
  EXPECT_EQ(hit.z_max, 3000 * FT);
  const int32_t above[3] = {ax, 10 * FT, az + 1000 * FT};
  EXPECT_EQ(collide_fm_probe(&fm, above, 3 * FT, &hit), 0);
  // The apron's first hangar, 330 ft west of the runway's take-off line and
  // 940 ft short of the field's point, turned to face the runway, blocks a
  // line of sight along the apron.
  const int32_t from[3] = {ax - 100 * FT, 20 * FT, az - 940 * FT}, to[3] = {ax - 800 * FT, 20 * FT, az - 940 * FT};
  CollisionQuery sight{};
  sight.mask = COLLIDE_SIGHT;
  int32_t at[3];
  const int32_t hangar = collide_segment(from, to, 0, at, &sight);
  ASSERT_GT(hangar, 0);
  EXPECT_EQ(mission_object(hangar)->desc, SYNTH_DESC_HANGAR);
  EXPECT_EQ(at[0], ax - 280 * FT);
  collide_free();
  mission_unload();
  archive_close();
  exe_image_free();
}

TEST(Collide, EveryStartOfTheSyntheticGameStandsOnARunway) {
  ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
  ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
  FlightModel fm{};
  collide_bind_flight_model(&fm);
  auto on_runway = [&](int32_t x, int32_t z) {
    fm.x = x;
    fm.z = z;
    return fm.cb.runway_dist_a(fm.cb.user_data) <= 0;
  };
  auto at_home = [&](int32_t x, int32_t z) {
    fm.x = x;
    fm.z = z;
    return fm.cb.at_home(fm.cb.user_data);
  };
  // The career's missions, in the years the mission list offers them: the
  // aircraft stands on its runway, out of the home zone (a stop there would
  // end the flight before the take-off), and its landing point lies on the
  // same runway, where a roll-out stops at home, as does its HOME waypoint,
  // which the warp flies the aircraft back to.
  const struct {
    const char* mission;
    int years;  // bit per year
  } careers[] = {{"recon.s", 3}, {"tanks.s", 6}, {"escort.s", 7}, {"airdef.s", 7}};
  for (const auto& c : careers)
    for (int year = 0; year < 3; year++) {
      if (!(c.years >> year & 1)) continue;
      const std::string where = std::string(c.mission) + ", year " + std::to_string(year);
      CaptureStderr();
      ASSERT_TRUE(mission_init(c.mission, year, 0, 0)) << where;
      GetCapturedStderr();
      const MissionState& m = mission_state;
      EXPECT_TRUE(on_runway(m.start_point.x, m.start_point.z)) << where;
      EXPECT_FALSE(at_home(m.start_point.x, m.start_point.z)) << where;
      EXPECT_TRUE(on_runway(m.landing_point.x, m.landing_point.z)) << where;
      EXPECT_TRUE(at_home(m.landing_point.x, m.landing_point.z + 1000 * FT)) << where;
      const auto* names = std::begin(m.waypoint_names);
      const auto* home = std::find_if(names, names + m.waypoint_count,
                                      [](const char* name) { return std::strncmp(name, "HOME", 16) == 0; });
      ASSERT_NE(home, names + m.waypoint_count) << where << ": no HOME waypoint";
      const MissionPoint& w = m.waypoints[home - names];
      EXPECT_TRUE(at_home(w.x, w.z)) << where;
    }
  // A custom mission's start at an air base, and explore's, lie 1500 ft short
  // of the base's point: on its runway in every year's world.
  for (int year = 0; year < 3; year++) {
    ASSERT_TRUE(mission_reload(nullptr, year, 0));
    int bases = 0;
    for (int k = 0; k < mission_state.location_count; k++) {
      const MissionLocation& l = mission_state.locations[k];
      if (l.type != 6) continue;
      bases++;
      EXPECT_TRUE(on_runway(l.x, l.z - 1500 * FT)) << "year " << year << ", " << mission_place_name(l.name);
    }
    EXPECT_EQ(bases, year == 2 ? 3 : 2) << year;
  }
  mission_unload();
  archive_close();
  exe_image_free();
}

// Threats: lethality and detection as one table, the threat receiver's
// damage rule, flares and chaff with their pulls on recorded draws, the
// jammers, and the target designator on hand-built draw lists.
#include "sim/wpn_threat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/raster.h"
#include "render/render_internal.h"
#include "tests/sim/wpn_fixture.h"

using namespace wpn_test;

namespace {

constexpr uint16_t BAND0 = 0x7200;   // band byte 0, range 10000 ft, no look test
constexpr uint16_t BAND2 = 0x7240;   // band byte 2, range 10000 ft, look shift 2
constexpr uint16_t STRONG = 0x7280;  // band byte 0, power 255
constexpr uint16_t KEEN = 0x6480;    // a class 255 vulnerable to band 0

SynthExe threat_image() {
  SynthExe exe = weapons_image();
  SynthWeaponDef d = seeker_def();
  d.range = 10000;
  d.look_shift = 255;
  synth_weapon_def(exe, BAND0, d);
  d.band = 2;
  d.look_shift = 2;
  synth_weapon_def(exe, BAND2, d);
  d.band = 0;
  d.power = 255;
  synth_weapon_def(exe, STRONG, d);
  synth_exe_class(exe, KEEN, TARGET, 5, 0x02);
  synth_class_combat(exe, KEEN, {0, {255, 0, 255, 0}, 0, 40, 10, {0, 0}, {0, 0}});
  for (int t = 0; t < 5; t++) synth_exe_ds_u8(exe, uint16_t(WPN_DS_LETHALITY_BONUS + t), uint8_t(10 * t));
  synth_class_combat(exe, SYNTH_CLASS_PLAYER, {0, {64, 64, 64, 64}, 0, 1, 0, {0, 0}, {0, 0}});
  return exe;
}

}  // namespace

TEST(Threats, LethalityAndDetection) {
  ImageScope image(threat_image());
  struct Case {
    const char* name;
    bool detect, strict;
    uint16_t def, cls;
    int32_t dx, dy, dz;  // ft, target from the launcher or seeker
    bool from_player, at_player;
    int tier;
    bool jammer0, jammer1;
    uint8_t factor;  // of the band, in the set used
    int want;
  };
  // B = 64 x 64 >> 6 = 64: L = 256 (R - d) / R + 100 (the player's) or the tier's bonus, x factor / 128.
  const Case cases[] = {
      {"L at the range: nothing", false, false, BAND0, ENEMY, 6000, 0, 4000, true, false, 0, false, false, 128, 0},
      {"L the player's, halfway", false, false, BAND0, ENEMY, 5000, 0, 0, true, false, 0, false, false, 128, 228},
      {"L another's at tier 3", false, false, BAND0, ENEMY, 5000, 0, 0, false, false, 3, false, false, 128, 158},
      {"L another's, the factor 1.5", false, false, BAND0, ENEMY, 5000, 0, 0, false, false, 3, false, false, 192, 237},
      {"L jammed band 0: 3/4", false, false, BAND0, ENEMY, 5000, 0, 0, false, true, 3, true, false, 128, 118},
      {"L the other jammer does nothing", false, false, BAND0, ENEMY, 5000, 0, 0, false, true, 3, false, true, 128,
       158},
      {"L jammed: at most 192", false, false, STRONG, KEEN, 100, 0, 0, false, true, 4, true, false, 128, 192},
      // B = 255 x 255 >> 6 = 1016: 1016 x 4 x 9900 / 10000 = 4023.
      {"L unjammed it is not capped", false, false, STRONG, KEEN, 100, 0, 0, false, true, 4, false, false, 128, 4063},
      {"L the player's own weapons are never jammed", false, false, STRONG, KEEN, 100, 0, 0, true, false, 0, true,
       true, 128, 4123},
      // D = 64 x (R - v) x 4 / R; detected when D x factor << 9 reaches 0x400000 (D >= 64 at 1.0).
      {"D exactly at the range fails", true, false, BAND0, ENEMY, 10000, 0, 0, false, false, 0, false, false, 128, 0},
      {"D weak far out", true, false, BAND0, ENEMY, 7600, 0, 0, false, false, 0, false, false, 128, 0},
      {"D strong enough", true, false, BAND0, ENEMY, 7400, 0, 0, false, false, 0, false, false, 128, 1},
      {"D at tier 3 the player is seen from 4/3 of the range", true, false, BAND0, SYNTH_CLASS_PLAYER, 9000, 0, 0,
       false, true, 3, false, false, 128, 1},
      {"D at tier 2 not", true, false, BAND0, SYNTH_CLASS_PLAYER, 9000, 0, 0, false, true, 2, false, false, 128, 0},
      {"D the player's jammer doubles the distance", true, false, BAND0, SYNTH_CLASS_PLAYER, 5100, 0, 0, false, true,
       0, true, false, 128, 0},
      {"D the jammer of the other band", true, false, BAND0, SYNTH_CLASS_PLAYER, 5100, 0, 0, false, true, 0, false,
       true, 128, 1},
      // Look shift 2: seen when |dx| >> 2 and |dz| >> 2 are both below |dy|.
      {"D strict: the look test passes high up", true, true, BAND2, KEEN, 1000, 300, 1000, false, false, 0, false,
       false, 128, 1},
      {"D strict: too low for the look test", true, true, BAND2, KEEN, 1000, 200, 1000, false, false, 0, false, false,
       128, 0},
      {"D strict without a look test", true, true, BAND0, ENEMY, 1000, 0, 1000, false, false, 0, false, false, 128, 1},
  };
  for (const Case& c : cases) {
    const int32_t from[3] = {1000 * FT, 500 * FT, 1000 * FT};
    const int32_t to[3] = {(1000 + c.dx) * FT, (500 + c.dy) * FT, (1000 + c.dz) * FT};
    uint8_t a[THREAT_BANDS] = {128, 128, 128, 128}, b[THREAT_BANDS] = {128, 128, 128, 128};
    const int band = c.def == BAND2 ? 2 : 0;
    (c.from_player ? a : b)[band] = c.factor;
    const int got = c.detect ? wpn_detect(c.strict, from, to, c.cls, c.def, c.from_player, c.at_player, c.tier,
                                          c.jammer0, c.jammer1, a, b) & 0xFF
                             : wpn_lethality(from, to, c.cls, c.def, c.from_player, c.tier, c.jammer0, c.jammer1, a, b);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The farthest the player's seeker finds a target: D = G (R - v) 4 / R times
// the factor must reach 8192, so D must reach 64 at the factor 128 (G = 64:
// v up to 3/4 of the range) and 33 at 255 (256 (R - v) >= 33 R: v up to
// 8710 ft); G = 1016 finds it to 158 ft short of the range; a factor of 0
// nowhere.
TEST(Threats, TheFarthestASeekerFindsATarget) {
  ImageScope image(threat_image());
  struct Case {
    const char* name;
    uint16_t def, cls;
    uint8_t factor;  // of band 0, set A
    int32_t want;
  };
  const Case cases[] = {
      {"G 64 at 128", BAND0, ENEMY, 128, 7500},
      {"G 64 at 255", BAND0, ENEMY, 255, 8710},
      {"G 1016", STRONG, KEEN, 128, 9842},
      {"nothing at a factor of 0", BAND0, ENEMY, 0, -1},
  };
  for (const Case& c : cases) {
    const uint8_t a[THREAT_BANDS] = {c.factor, 128, 128, 128}, b[THREAT_BANDS] = {128, 128, 128, 128};
    const int32_t reach = wpn_detect_reach(c.def, c.cls, a);
    EXPECT_EQ(reach, c.want) << c.name;
    const int32_t seeker[3] = {0, 0, 0}, at[3] = {(reach + 1) * FT, 0, 0}, beyond[3] = {0, 0, (reach + 2) * FT};
    if (reach >= 0) {
      const int32_t there[3] = {reach * FT / 2, 0, (reach - reach / 2) * FT};  // |dx| + |dz| counts
      EXPECT_EQ(wpn_detect(false, seeker, there, c.cls, c.def, true, false, 0, false, false, a, b) & 0xFF, 1)
          << c.name;
    }
    EXPECT_EQ(wpn_detect(false, seeker, at, c.cls, c.def, true, false, 0, false, false, a, b) & 0xFF, 0) << c.name;
    EXPECT_EQ(wpn_detect(false, seeker, beyond, c.cls, c.def, true, false, 0, false, false, a, b) & 0xFF, 0)
        << c.name;
  }
}

// Positions so far apart that the 32-bit distance sum wraps negative pass
// the range test: the scores then wrap in 32 bits and a range of 0 gives a
// quotient of 0.
TEST(Threats, ADistanceThatWrapsPastTheRangeTest) {
  constexpr uint16_t NO_RANGE = 0x72C0, ONE_FOOT = 0x7300;  // STRONG with a range of 0 and 1 ft
  SynthExe exe = threat_image();
  SynthWeaponDef d = seeker_def();
  d.power = 255;
  d.look_shift = 255;
  d.range = 0;
  synth_weapon_def(exe, NO_RANGE, d);
  d.range = 1;
  synth_weapon_def(exe, ONE_FOOT, d);
  ImageScope image(exe);
  struct Case {
    const char* name;
    bool detect;
    uint16_t def;
    int32_t dz;  // raw, with x from INT32_MIN to INT32_MAX
    int want;
  };
  // |dx| is held at INT32_MAX; with dz the sum wraps to INT32_MIN (d >> 8 =
  // -2^23) or, with dz = 8389121, to d >> 8 = -8355838, where the 16-bit
  // range less d is 32767 and B = 1016 gives G = 133165088.
  const Case cases[] = {
      {"L range 0: only the base is left", false, NO_RANGE, 1, 100},
      // (133165088 + 100) x 128 wraps to -134725120; >> 7 as int16 gives -3964.
      {"L range 1: the product wraps", false, ONE_FOOT, 8389121, -3964},
      {"D range 0: nothing seen", true, NO_RANGE, 1, 0},
      // 1016 x (1 + 2^23) x 4 wraps to -268431392, whose low 16 bits 4064 are strong.
      {"D range 1: the product wraps", true, ONE_FOOT, 1, 1},
  };
  for (const Case& c : cases) {
    const int32_t from[3] = {INT32_MIN, 0, 0};
    const int32_t to[3] = {INT32_MAX, 0, c.dz};
    const uint8_t a[THREAT_BANDS] = {128, 128, 128, 128}, b[THREAT_BANDS] = {128, 128, 128, 128};
    const int got = c.detect ? wpn_detect(false, from, to, KEEN, c.def, true, false, 0, false, false, a, b) & 0xFF
                             : wpn_lethality(from, to, KEEN, c.def, true, 0, false, false, a, b);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(Threats, LethalityAndDetectionOfMissionIds) {
  WpnWorld w(threat_image());
  const int player = w.add_player(1000, 500, 1000);
  const int near = w.add(TARGET, ENEMY, 6000, 500, 1000);  // halfway through BAND0's range
  const int far = w.add(TARGET, ENEMY, 8600, 500, 1000);   // too far to be seen
  const int hidden = w.add(TARGET, ENEMY, 6000, 500, 2000);
  w.start();
  w.object(hidden)->flags &= uint16_t(~WOBJ_SHOWN);
  struct Case {
    const char* name;
    bool detect;
    int target, other;  // the launcher or seeker
    int want;
  };
  const Case cases[] = {
      {"L the player's weapon at the enemy", false, near, player, 228},
      {"L the enemy's at the player", false, player, near, 128},
      {"L a hidden target can be hurt", false, hidden, player, 202},
      {"L no target", false, 0, player, 0},
      {"L no launcher", false, near, 99, 0},
      {"D the enemy halfway", true, near, player, 1},
      {"D the enemy too far", true, far, player, 0},
      {"D a hidden target", true, hidden, player, 0},
      {"D no target", true, 99, player, 0},
      {"D no seeker", true, near, 0, 0},
  };
  for (const Case& c : cases) {
    const int got = c.detect ? wpn_detect_ids(false, c.target, c.other, BAND0) & 0xFF
                             : wpn_lethality_ids(c.target, c.other, BAND0);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(Threats, VisibilityFactorsComeFromTheYearAndTimeOfDay) {
  SynthExe exe = threat_image();
  // Year 1, time 2: i = 15 + 6 = 21; signed bytes b give (128 b + 12800) / 100.
  synth_exe_u8(exe, 179021 + 21, 25);   // 160
  synth_exe_u8(exe, 179022 + 21, 0xCE);  // -50: 64
  synth_exe_u8(exe, 179023 + 21, 100);  // 256: stored as its low byte, 0
  synth_exe_u8(exe, 178976 + 21, 50);   // 192
  ImageScope image(std::move(exe));
  uint8_t a[4], b[4];
  wpn_visibility_factors(1, 2, a, b);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{64, 160, 0, 160}));
  EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{128, 192, 128, 192}));
}

TEST(Threats, AHitThreatReceiverClearsEveryWarning) {
  for (int hits : {0, 1}) {
    WpnWorld w(threat_image());
    w.add_player(1000, 500, 1000);
    const int site = w.add(TARGET, ENEMY, 3000, 0, 3000);
    w.start();
    damage_state.system_hits[DAMAGE_THREAT_RECEIVER] = uint8_t(hits);
    wpn_threat_count(BAND2, 2);
    wpn_threat_light(BAND0);
    int32_t pos[3];
    WpnWorld::at(pos, 3000, 10, 3000);
    wpn_launch(BAND0, w.index(site), 0, pos, 0, 0, w.index(1));
    EXPECT_EQ(wpn_threat.tracking[2], hits ? 0 : 2) << hits;
    EXPECT_EQ(wpn_threat.launch[0], hits ? 0 : 1) << hits;
    EXPECT_EQ(wpn_threat.launch_expiry[0], hits ? 0 : 3) << hits;
    EXPECT_EQ(wpn_threat.inbound[0], hits ? 0 : 1) << hits;
    // Counts never go below 0; the launch warning goes out after 3 s.
    wpn_threat_count(BAND2, -5);
    EXPECT_EQ(wpn_threat.tracking[2], 0) << hits;
    w.ctx->seconds = 3;
    wpn_threat_expire(3);
    EXPECT_EQ(wpn_threat.launch[0], 0) << hits;
  }
}

// Missiles at the player from 1000 ft to 9000 ft away, band byte 2 (the
// flare's) but one: range 10000 ft (q = 39), decoy byte 10 (p = 40).
TEST(Threats, AFlarePullsMissilesByDistanceAndChance) {
  struct Case {
    const char* name;
    int32_t distance;  // ft, the owner from the player
    uint16_t def;
    int pick;
    bool pulled;
  };
  // t = distance >> 8 (units of 256 ft): thresholds 40 (t <= 4), 65 (<= 9), 104 (<= 19), 140 (<= 29), 168.
  const Case cases[] = {
      {"near: p", 1000, BAND2, 40, true},           {"near: above p", 1000, BAND2, 41, false},
      {"a little out: p + 25", 2000, BAND2, 65, true}, {"a little out: above", 2000, BAND2, 66, false},
      {"further: p + 64", 4000, BAND2, 104, true},  {"out: p + 100", 6000, BAND2, 140, true},
      {"far: p + 128", 8000, BAND2, 168, true},     {"far: above", 8000, BAND2, 169, false},
      {"another band is not pulled", 1000, BAND0, 0, false},
  };
  for (const Case& c : cases) {
    WpnWorld w(threat_image());
    w.add_player(1000, 3000, 1000);
    const int site = w.add(TARGET, ENEMY, 1000 + c.distance, 0, 1000);
    w.start();
    weapon_stations.decoys_a = 2;
    w.ctx->seconds = 20;
    int32_t pos[3];
    WpnWorld::at(pos, 1000 + c.distance, 10, 1000);
    wpn_launch(c.def, w.index(site), 0, pos, 0, 0, w.index(1));
    const uint16_t band = c.def == BAND2 ? 2 : 0;
    EXPECT_EQ(wpn_threat.inbound[band], 1) << c.name;
    rng_set_picks(std::to_string(c.pick).c_str());
    const uint32_t before = rng_calls();
    wpn_decoy_a(w.ctx.get());
    EXPECT_EQ(rng_calls() - before, c.def == BAND2 ? 1u : 0u) << c.name;
    const WeaponSlot& s = *wpn_slot(10);
    EXPECT_EQ(s.target == w.index(1), !c.pulled) << c.name;
    EXPECT_EQ(s.target == wpn_effects().decoys[1].object, c.pulled) << c.name;
    EXPECT_EQ(wpn_threat.inbound[band], c.pulled ? 0 : 1) << c.name;
    EXPECT_EQ(s.end_second, c.pulled ? 23 : 40) << c.name;
    EXPECT_EQ(s.roll, c.pulled ? WPN_ROLL_MADE : 0) << c.name;
    EXPECT_EQ(weapon_stations.decoys_a, 1) << c.name;
    EXPECT_EQ(wpn_decoy_a_time(), 30) << c.name;
    EXPECT_TRUE(called("sound 21")) << c.name;
  }
}

TEST(Threats, DecoyStocksAndTheTwoRecords) {
  WpnWorld w(threat_image());
  w.add_player(1000, 3000, 1000);
  w.start();
  GameContext* ctx = w.ctx.get();
  // No flares: nothing, no sound.
  weapon_stations.decoys_a = 0;
  wpn_decoy_a(ctx);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(wpn_decoy_a_time(), 0);
  // Chaff twice: both records airborne; a third costs nothing.
  weapon_stations.decoys_b = 5;
  ctx->seconds = 4;
  wpn_decoy_b(ctx);
  wpn_decoy_b(ctx);
  EXPECT_EQ(weapon_stations.decoys_b, 3);
  EXPECT_EQ(wpn_decoy_b_time(), 14);
  weapon_stations.decoys_a = 1;
  wpn_decoy_a(ctx);
  EXPECT_EQ(weapon_stations.decoys_a, 1);
  EXPECT_EQ(std::count(calls().begin(), calls().end(), "sound 21"), 2);
  EXPECT_EQ(wpn_effects().decoys[1].type, WPN_DECOY_CHAFF);
  EXPECT_EQ(wpn_effects().decoys[0].type, WPN_DECOY_CHAFF);
}

TEST(Threats, JammersDropMissilesThatNoLongerSeeThePlayer) {
  WpnWorld w(threat_image());
  w.add_player(1000, 3000, 1000);
  const int near = w.add(TARGET, ENEMY, 2000, 0, 1000);  // 1000 ft: still sees through the jammer
  const int far = w.add(TARGET, ENEMY, 6000, 0, 1000);   // 5000 ft: doubled to 10000, the range
  w.start();
  GameContext* ctx = w.ctx.get();
  int32_t pos[3];
  WpnWorld::at(pos, 2000, 10, 1000);
  wpn_launch(BAND0, w.index(near), 0, pos, 0, 0, w.index(1));
  WpnWorld::at(pos, 6000, 10, 1000);
  wpn_launch(BAND0, w.index(far), 0, pos, 0, 0, w.index(1));
  wpn_launch(BAND2, w.index(far), 0, pos, 0, 0, w.index(1));
  EXPECT_EQ(wpn_threat.inbound[0], 2);
  // Jammer 1 works against band byte 2 only: the band-2 missile 5000 ft out loses the player, the
  // distance doubled reaching its range.
  wpn_jammer_toggle(ctx, 1);
  EXPECT_EQ(ctx->jammer[1], 1);
  EXPECT_EQ(wpn_slot(8)->target, 0);
  EXPECT_EQ(wpn_slot(10)->target, w.index(1));
  wpn_jammer_toggle(ctx, 0);
  EXPECT_EQ(wpn_slot(10)->target, w.index(1));
  EXPECT_EQ(wpn_slot(9)->target, 0);
  EXPECT_EQ(wpn_threat.inbound[0], 1);
  // Off again: nothing comes back.
  wpn_jammer_toggle(ctx, 0);
  EXPECT_EQ(ctx->jammer[0], 0);
  EXPECT_EQ(wpn_slot(9)->target, 0);
  // With the jammers hit, switching on is refused; switching off still works.
  damage_state.system_hits[DAMAGE_JAMMERS] = 1;
  wpn_jammer_toggle(ctx, 0);
  EXPECT_EQ(ctx->jammer[0], 0);
  wpn_jammer_toggle(ctx, 1);
  EXPECT_EQ(ctx->jammer[1], 0);
}

namespace {

// Hand-built draw lists on the classic renderer's state: zoom 7, centre
// (160, 100) and records at depth 128, so that a record's screen point is
// (160 + view x, 100 - view y); the 3D view clips at 0..319, 0..130.
class DesignatorScene {
 public:
  explicit DesignatorScene(WpnWorld& w) : w_(w), pixels_(320 * 200, 0) {
    saved_surface_ = g_render.surface;
    saved_centre_[0] = g_render.centre_x;
    saved_centre_[1] = g_render.centre_y;
    saved_zoom_ = g_render.zoom;
    raster_init(&g_render.surface, pixels_.data(), 320, 320, 200);
    raster_set_view(&g_render.surface, 0, 0, 320, 131);
    g_render.centre_x = g_render.surface.centre_x = 160;
    g_render.centre_y = g_render.surface.centre_y = 100;
    g_render.zoom = 7;
    g_render.precise = false;
    records_.reserve(32);
    w.ctx->camera.x = w.object(1)->x;
    w.ctx->camera.y = w.object(1)->y;
    w.ctx->camera.z = w.object(1)->z;
  }
  ~DesignatorScene() {
    g_render.surface = saved_surface_;
    g_render.centre_x = saved_centre_[0];
    g_render.centre_y = saved_centre_[1];
    g_render.zoom = saved_zoom_;
  }
  DesignatorScene(const DesignatorScene&) = delete;
  DesignatorScene& operator=(const DesignatorScene&) = delete;

  // A record of mission object id at screen point (x, y), in list order.
  void add(int id, int16_t x, int16_t y, int16_t z = 128) {
    RenderRecord r{};
    r.object = w_.object(id);
    r.view_x = int16_t(x - 160);
    r.view_y = int16_t(100 - y);
    r.view_z = z;
    records_.push_back(std::move(r));
  }
  RenderRecord* list() {
    for (size_t k = 0; k + 1 < records_.size(); k++) records_[k].next = &records_[k + 1];
    if (!records_.empty()) records_.back().next = nullptr;
    return records_.empty() ? nullptr : &records_[0];
  }

 private:
  WpnWorld& w_;
  std::vector<uint8_t> pixels_;
  std::vector<RenderRecord> records_;
  Surface saved_surface_;
  int16_t saved_centre_[2];
  int32_t saved_zoom_;
};

}  // namespace

TEST(Threats, TheDesignatorKeepsOrPicksATarget) {
  // Objects 2..6 ahead, side by side; 7 behind a wall (8) that blocks the
  // sight; 9 without a class; 10 far to the right.
  struct Case {
    const char* name;
    int designated;  // before
    uint8_t request, alt;
    uint16_t view_target;
    int want;        // designated after
  };
  const Case cases[] = {
      {"kept while it is a candidate", 4, 0, 0, 0, 4},
      {"cleared when it is not", 7, 0, 0, 0, 0},
      {"the next to the right", 2, 1, 0, 0, 4},
      {"of equal points the later one", 3, 1, 0, 0, 6},
      {"past the rightmost: the leftmost", 10, 1, 0, 0, 2},
      {"nearest the mark", 2, 1, 1, 0, 5},
      {"none yet: the leftmost", 0, 1, 0, 0, 2},
      {"none yet: nearest the mark", 0, 1, 1, 0, 5},
      {"none yet, no request: the view target when drawn", 0, 0, 0, 3, 3},
      {"none yet, no request: a view target that is no candidate", 0, 0, 0, 9, 0},
  };
  for (const Case& c : cases) {
    WpnWorld w(threat_image());
    w.add_player(1000, 10, 1000);
    for (int k = 0; k < 5; k++) w.add(TARGET, ENEMY, 1000 + 200 * k, 0, 3000);  // 2..6
    w.add(TARGET, ENEMY, 3000, 0, 8000);                                        // 7
    w.add(TARGET, OWN, 2857, 0, 7500);                                          // 8: on the line to 7
    w.add(TARGET, 0, 5000, 0, 3000);                                            // 9
    w.add(TARGET, ENEMY, 6000, 0, 3000);                                        // 10
    w.start();
    DesignatorScene scene(w);
    scene.add(2, 100, 60);
    scene.add(3, 150, 70);
    scene.add(4, 150, 60);
    scene.add(5, 158, 98);
    scene.add(9, 140, 90);   // no class: not a candidate
    scene.add(6, 150, 70);   // the same point as 3, later in the list
    scene.add(7, 170, 80);   // out of sight
    scene.add(10, 300, 120);
    w.object(3)->flags |= WOBJ_LISTED;
    w.object(9)->flags |= WOBJ_LISTED;
    w.ctx->designated_target = uint16_t(c.designated);
    w.ctx->designate_request = c.request;
    w.ctx->designate_alt = c.alt;
    w.ctx->view_target_id = c.view_target;
    weapon_stations = WeaponStations{};
    wpn_hook_designator(scene.list());
    EXPECT_EQ(w.ctx->designated_target, c.want) << c.name;
    EXPECT_EQ(w.ctx->view_target_id, c.want ? c.want : c.view_target) << c.name;
    EXPECT_EQ(calls().size(), c.want ? 1u : 0u) << c.name;
  }
}

TEST(Threats, CandidatesNeedFlagsDepthTheViewAndSight) {
  WpnWorld w(threat_image());
  w.add_player(1000, 10, 1000);
  const int ok = w.add(TARGET, ENEMY, 1000, 0, 3000);
  const int off = w.add(TARGET, ENEMY, 1300, 0, 3000);
  const int hidden = w.add(TARGET, ENEMY, 1600, 0, 3000);
  const int behind_wall = w.add(TARGET, ENEMY, 3000, 0, 9000);
  w.add(TARGET, OWN, 2750, 0, 8000);  // on the line to it, 1.25 ft up
  w.start();
  collide_set_flags(off, uint16_t(collide_get_flags(off) & ~COLLIDE_HITTABLE));
  w.object(hidden)->flags = uint16_t(w.object(hidden)->flags & ~WOBJ_SHOWN);
  DesignatorScene scene(w);
  struct Case {
    const char* name;
    int id;
    int16_t x, y, z;
    bool want;
  };
  const Case cases[] = {
      {"a candidate", ok, 160, 60, 128, true},          {"not hittable", off, 160, 60, 128, false},
      {"not shown", hidden, 160, 60, 128, false},       {"behind the eye", ok, 160, 60, -128, false},
      {"below the 3D view", ok, 160, 140, 128, false},  {"past the right edge", ok, 321, 60, 128, false},
      {"behind a wall", behind_wall, 160, 60, 128, false},
  };
  for (const Case& c : cases) {
    DesignatorScene one(w);
    one.add(c.id, c.x, c.y, c.z);
    EXPECT_EQ(wpn_designator_candidate(one.list()), c.want) << c.name;
  }
}

TEST(Threats, TheLockDisplayAndTheSight) {
  struct Case {
    const char* name;
    int selected;
    uint16_t def, rounds;
    bool ejected;
    int lock_display;
    const char* sight;  // "" none
    bool gone = false;  // the target's object hidden: dropped, even on a request
  };
  // The target 2000 ft away: L = 256 x 8000 / 10000 + 100 = 304 -> 304 x 25 >> 6 = 118 -> 100; the
  // unguided weapon's range is 20000 ft: 256 x 18000 / 20000 + 100 = 330.
  const Case cases[] = {
      {"a guided weapon locked", 0, BAND0, 1, false, 100, "sight 150,60 L 304 lock 1"},
      {"no rounds left", 0, BAND0, 0, false, -1, "sight 150,60 L 304 lock 0"},
      {"an unguided weapon: no lock", 0, DUMB, 2, false, 100, "sight 150,60 L 330 lock 0"},
      {"no weapon", 0, 0, 0, false, -1, "sight 150,60 L 0 lock 0"},
      {"a station past 10", 11, BAND0, 1, false, -1, "sight 150,60 L 304 lock 0"},
      {"ejected: no sight", 0, BAND0, 1, true, -1, ""},
      {"a target that left the world", 0, BAND0, 1, false, -1, "", true},
  };
  for (const Case& c : cases) {
    WpnWorld w(threat_image());
    w.add_player(1000, 500, 1000);
    const int target = w.add(TARGET, ENEMY, 1000, 0, 3000);
    w.start();
    DesignatorScene scene(w);
    scene.add(target, 150, 60);
    weapon_stations = WeaponStations{};
    weapon_stations.selected = c.selected;
    weapon_stations.def[0] = c.def;
    weapon_stations.rounds[0] = c.rounds;
    weapon_stations.selected_def = c.def;
    w.ctx->ejected = c.ejected;
    w.ctx->designated_target = uint16_t(target);
    if (c.gone) {
      w.object(target)->flags = uint16_t(w.object(target)->flags & ~WOBJ_SHOWN);
      w.ctx->designate_request = 1;
    }
    wpn_hook_designator(scene.list());
    EXPECT_EQ(w.ctx->designated_target, c.gone ? 0 : target) << c.name;
    EXPECT_EQ(wpn_lock_target(), c.lock_display) << c.name;
    EXPECT_EQ(calls(), *c.sight ? std::vector<std::string>{c.sight} : std::vector<std::string>{}) << c.name;
  }
}

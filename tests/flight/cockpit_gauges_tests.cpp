// The cockpit's gauges and lamps: needle ends for the scale sets' limits,
// the scale chosen from the flight model's speed and climb, the altimeter's
// counter, the timers under the cockpit-speed option, and the lamps and
// indicators for the aircraft's and the weapons' state, each drawn once per
// change.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "flight/cockpit.h"
#include "flight/cockpit_internal.h"
#include "gameimage/mission.h"
#include "sim/fm.h"
#include "synthgame/cockpit_data.h"
#include "tests/flight/panel_fixture.h"

namespace {

constexpr int32_t FT = 256;

// A loaded cockpit in its first shown frame's state.
struct Panel {
  PanelSession s;
  CockpitState* st = cockpit_state();
  Panel() {
    s.ctx->cockpit_shown = 1;
    s.ctx->view_rect[3] = 131;
    s.ctx->player->y = 5000 * FT;
    fm_put32(&s.ctx->fm, FMD_FUEL, 3000 * FT);
    EXPECT_TRUE(cockpit_load(s.ctx));
  }
  ~Panel() { cockpit_free(); }
  void frame(uint8_t was_shown = 1) {
    s.ctx->cockpit_was_shown = was_shown;
    cockpit_begin_frame(s.ctx);
    cockpit_draw(s.ctx);
  }
  uint8_t at(int x, int y) const { return st->off[size_t(y) * SCREEN_W + size_t(x)]; }
};

}  // namespace

TEST(Gauges, NeedleEndsForTheScaleSets) {
  Panel p;
  struct Case {
    const char* name;
    int gauge, set, value;
    int dx, dy;  // the end from the pivot
  };
  const Case cases[] = {
      {"0 km/h points up", COCKPIT_AIRSPEED, 0, 0, 0, -9},
      {"100 km/h: angle 1364, down and a little right", COCKPIT_AIRSPEED, 0, 100, 1, 9},
      {"past the maximum stops at 210", COCKPIT_AIRSPEED, 0, 300, -1, -9},
      {"set 1, 200 over 100: angle 1629", COCKPIT_AIRSPEED, 1, 200, -5, 8},
      {"climb 0: angle 2147, left", COCKPIT_CLIMB, 0, 0, -10, 0},
      // The table's 16383 at 720 and the shift's floor: 9 to the right, 10 to the left.
      {"-55 m/s: angle 720, right", COCKPIT_CLIMB, 0, -55, 9, 0},
      {"below the minimum counts as it", COCKPIT_CLIMB, 0, -80, 9, 0},
  };
  for (const Case& c : cases) {
    CockpitGauge& g = p.st->gauges[c.gauge];
    g.min = g.mins[c.set], g.max = g.maxs[c.set], g.offset = g.offsets[c.set];
    g.end_x = g.end_y = 10000;
    EXPECT_TRUE(cockpit_needle_end(&g, c.value)) << c.name;
    EXPECT_EQ(g.end_x - g.pivot_x, c.dx) << c.name;
    EXPECT_EQ(g.end_y - g.pivot_y, c.dy) << c.name;
    EXPECT_FALSE(cockpit_needle_end(&g, c.value)) << c.name;  // the same end again
  }
}

TEST(Gauges, ScaleSetsFollowSpeedAndClimb) {
  struct Case {
    const char* name;
    int speed_fts, climb_fts;
    int air_set, climb_set;
    int air_dx, air_dy;
  };
  const Case cases[] = {
      // 92 ft/s is 100 km/h, on set 0; 93 ft/s is 102: set 1 with 2 (angle 1362).
      {"100 km/h level", 92, 0, 0, 0, 1, 9},
      {"102 km/h", 93, 0, 1, 0, 0, -9},
      {"backwards past 100 km/h", -93, 0, 2, 0, 0, -9},
      {"climbing 30 m/s", 0, 100, 0, 1, 0, -9},
      {"descending 30 m/s", 0, -100, 0, 2, 0, -9},
      {"descending 3 m/s", 0, -10, 0, 0, 0, -9},
  };
  for (const Case& c : cases) {
    Panel p;
    fm_put32(&p.s.ctx->fm, FMD_SPEED + FMC_VALUE, c.speed_fts * FT);
    p.s.ctx->fm.climb_out = c.climb_fts * FT;
    p.frame(0);
    const CockpitGauge& air = p.st->gauges[COCKPIT_AIRSPEED];
    EXPECT_EQ(air.scale_set, c.air_set) << c.name;
    EXPECT_EQ(p.st->gauges[COCKPIT_CLIMB].scale_set, c.climb_set) << c.name;
    // Set 1 of 102 km/h draws 2 over 100: a needle just past the set's offset.
    if (c.air_set == 1) {
      EXPECT_EQ(air.end_x - air.pivot_x, 1) << c.name;
      EXPECT_EQ(air.end_y - air.pivot_y, 9) << c.name;
    }
    // The needle in its colour, from the pivot.
    EXPECT_EQ(p.at(air.pivot_x, air.pivot_y), 14) << c.name;
  }
}

TEST(Gauges, AltimeterCounterShowsHundredsOfMetres) {
  struct Case {
    int32_t feet;
    std::string counter;
    int dx, dy;  // the needle: metres modulo 100
  };
  // 1000 ft: 304 m, the needle at 4 m (angle 114), the counter "003".
  // Below the ground the reading is 30000 ft: 91 hundred metres.
  const Case cases[] = {{1000, "003", 2, -9}, {0, "000", 0, -9}, {-300, "091", 0, 0}};
  for (const Case& c : cases) {
    Panel p;
    p.s.ctx->player->y = c.feet * FT;
    p.frame(0);
    const CockpitGauge& g = p.st->gauges[COCKPIT_ALTIMETER];
    EXPECT_TRUE(text_at(p.st->off.data(), c.counter, 124, 188, 7)) << c.feet;
    EXPECT_EQ(count_colour(p.st->off.data(), 124, 188, 12, 6, 8) + count_colour(p.st->off.data(), 124, 188, 12, 6, 7),
              72)
        << c.feet;
    if (c.feet >= 0) {
      EXPECT_EQ(g.end_x - g.pivot_x, c.dx) << c.feet;
      EXPECT_EQ(g.end_y - g.pivot_y, c.dy) << c.feet;
    }
  }
}

TEST(Gauges, CockpitSpeedDividesTheTimers) {
  struct Case {
    uint8_t speed;
    int step;
  };
  const Case cases[] = {{0, 64}, {1, 32}, {2, 16}, {6, 1}, {16, 1}, {255, 1}};
  for (const Case& c : cases) {
    Panel p;
    career.options.cockpit_speed = c.speed;
    EXPECT_EQ(cockpit_timer_step(64), c.step) << int(c.speed);
    CockpitGauge& g = p.st->gauges[COCKPIT_AIRSPEED];
    g.next_tick = 0;
    p.s.ctx->ticks = 10;
    cockpit_gauge_draw(&g, 50);
    EXPECT_EQ(g.next_tick, (10 / c.step + 1) * c.step) << int(c.speed);
  }
}

TEST(Lamps, ShowTheAircraftAndTheWeapons) {
  struct Case {
    const char* name;
    std::function<void(GameContext*)> setup;
    int x, y, colour;  // a pixel of the off-screen picture
  };
  const auto fuel = [](int ft) { return [=](GameContext* c) { fm_put32(&c->fm, FMD_FUEL, ft * FT); }; };
  const auto decoys = [](int a) { return [=](GameContext*) { weapon_stations.decoys_a = uint8_t(a); }; };
  const auto station = [](int k, uint16_t def, uint16_t rounds, int selected) {
    return [=](GameContext*) {
      weapon_stations.def[k] = def, weapon_stations.rounds[k] = rounds;
      weapon_stations.selected = selected;
    };
  };
  const int hx = SYNTH_CP_HARDPOINT_X0, hy = SYNTH_CP_HARDPOINT_Y + 3;
  const Case cases[] = {
      // The fuel lamps at x 167: lamp 0 from 250 ft up.
      {"fuel 250: lamp 0 lit", fuel(250), 170, SYNTH_CP_FUEL_Y[0] + 3, 10},
      {"fuel 250: lamp 1 dark", fuel(250), 170, SYNTH_CP_FUEL_Y[1] + 3, 8},
      {"fuel 249: lamp 1 lit", fuel(249), 170, SYNTH_CP_FUEL_Y[1] + 3, 14},
      {"fuel 0: lamp 2 lit", fuel(0), 170, SYNTH_CP_FUEL_Y[2] + 3, 12},
      // Decoy bar A: 255 only the base, 40 the whole bar and its four dots.
      {"decoys 255: base", decoys(255), 11, 176, 10},
      {"decoys 255: dots in the base colour", decoys(255), 12, 175, 10},
      {"decoys 40: bar", decoys(40), 11, 176, 12},
      {"decoys 40: first dot", decoys(40), 12, 175, 12},
      {"decoys 200: bar from 16", decoys(200), 15, 176, 10},
      {"decoys 200: last dot only", decoys(200), 16, 175, 10},
      // Hardpoint load lamps.
      {"station 3 selected and loaded", station(3, 0x3540, 1, 3), hx + 6, hy, 10},
      {"station 3 loaded", station(3, 0x3540, 1, 0), hx + 6, hy, 15},
      {"station 3 empty", station(3, 0x3540, 0, 3), hx + 6, hy, 0},
      {"station 3 without a weapon", station(3, 0, 0, 3), hx + 6, hy, 12},
      // Gear lamps: down near the ground, up in the air.
      {"gear down below 100 ft", [](GameContext* c) { fm_put8(&c->fm, FMD_GEAR_DOWN, 1), c->player->y = 100 * FT; },
       100, 136, 10},
      {"gear down higher", [](GameContext* c) { fm_put8(&c->fm, FMD_GEAR_DOWN, 1); }, 106, 137, 14},
      {"gear up higher", [](GameContext*) {}, 112, 138, 7},
      // Damage: lamp 0 shows the engine failure, the marks the two engines.
      {"damage lamp hit once", [](GameContext*) { damage_state.system_hits[DAMAGE_ENGINE_FAILURE] = 1; }, 10, 152, 14},
      {"damage lamp hit twice", [](GameContext*) { damage_state.system_hits[DAMAGE_ENGINE_FAILURE] = 3; }, 10, 152, 12},
      {"damage mark hit once", [](GameContext*) { damage_state.system_hits[DAMAGE_ENGINE_RIGHT] = 1; }, 28, 183, 14},
      {"hardpoint 0 hit", [](GameContext*) { damage_state.system_hits[12] = 2; }, hx, hy - 3, 12},
      // Status lamps: band 0's launch warning, band 2's tracking.
      {"launch warning", [](GameContext*) { wpn_threat.launch[0] = 1; }, 283, 153, 12},
      {"tracked", [](GameContext*) { wpn_threat.tracking[2] = 1; }, 294, 161, 6},
      // Indicators on panel 0, redrawn over the 3D view by the panel's restore.
      {"jammer E on", [](GameContext* c) { c->jammer[1] = 1; }, 129, 112, 2},
      {"jammer E off", [](GameContext*) {}, 129, 112, 8},
      {"waypoint lamp near", [](GameContext* c) { c->near_waypoint = 1; }, 203, 116, 10},
      {"waypoint number 2", [](GameContext*) { mission_state.selected_waypoint = 1; }, 189, 129, 1},
      // Z without waypoints leaves -1: outside the sprite table nothing is
      // drawn and the panel's metal (180) shows.
      {"no waypoint number", [](GameContext*) { mission_state.selected_waypoint = -1; }, 189, 129, 180},
      {"waypoint past the table", [](GameContext*) { mission_state.selected_waypoint = 6; }, 189, 129, 180},
  };
  for (const Case& c : cases) {
    Panel p;
    weapon_stations.decoys_a = weapon_stations.decoys_b = 255;
    mission_state.selected_waypoint = 0;
    c.setup(p.s.ctx);
    p.frame(0);
    EXPECT_EQ(int(p.at(c.x, c.y)), c.colour) << c.name;
    damage_state = DamageState{};
    wpn_threat = ThreatState{};
  }
  mission_state = MissionState{};
}

TEST(Lamps, TheFuelLampsLeaveTheExploreLinesRowsAsThePanelIs) {
  // Explore mode writes its line over rows 121 .. 128 of the cockpit; in
  // every fuel state those rows of the fuel lamps' column stay the panel's
  // backdrop.
  const SynthImage backdrop = synth_cockpit_backdrop();
  for (int ft : {3000, 249, 0}) {
    Panel p;
    fm_put32(&p.s.ctx->fm, FMD_FUEL, ft * FT);
    p.frame(0);
    for (int y = 121; y <= 128; y++)
      for (int x = 167; x < 175; x++)
        EXPECT_EQ(p.at(x, y), backdrop.pixels[size_t(y * backdrop.width + x)]) << ft << " ft: " << x << "," << y;
  }
}

TEST(Lamps, ARepeatedStateDrawsNothing) {
  struct Case {
    const char* name;
    int x, y;
    std::function<void(GameContext*)> change;
  };
  const int hx = SYNTH_CP_HARDPOINT_X0, hy = SYNTH_CP_HARDPOINT_Y + 3;
  const Case cases[] = {
      {"decoy bar", 11, 176, [](GameContext*) { weapon_stations.decoys_a = 100; }},
      {"status lamp", 283, 153, [](GameContext*) { wpn_threat.launch[0] = 1; }},
      {"damage lamp", 10, 152, [](GameContext*) { damage_state.system_hits[DAMAGE_ENGINE_FAILURE] = 1; }},
      {"load lamp", hx, hy, [](GameContext*) { weapon_stations.rounds[0] = 0; }},
      {"gear lamp", 100, 136, [](GameContext* c) { fm_put8(&c->fm, FMD_GEAR_DOWN, 1); }},
      {"threat lamp", SYNTH_CP_THREAT_XY[0][0], SYNTH_CP_THREAT_XY[0][1], [](GameContext*) {}},
  };
  for (const Case& c : cases) {
    Panel p;
    weapon_stations.def[0] = 0x3500, weapon_stations.rounds[0] = 100;
    p.frame(0);
    p.st->off[size_t(c.y) * SCREEN_W + size_t(c.x)] = 77;
    p.s.ctx->ticks += 4096;  // every timer is due; nothing else changed
    p.frame(1);
    EXPECT_EQ(p.at(c.x, c.y), 77) << c.name;
    c.change(p.s.ctx);
    p.frame(1);
    EXPECT_EQ(p.at(c.x, c.y) != 77, std::string(c.name) != "threat lamp") << c.name;
    // Re-arming (Ctrl+R) or closing the menu draws everything again.
    p.st->off[size_t(c.y) * SCREEN_W + size_t(c.x)] = 77;
    cockpit_invalidate(p.s.ctx);
    p.frame(1);
    EXPECT_NE(p.at(c.x, c.y), 77) << c.name;
    damage_state = DamageState{};
    wpn_threat = ThreatState{};
  }
}

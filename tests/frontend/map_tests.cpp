// The map screen: where the world lies on the year's map, the arrow's
// octant, the legend, and the in-flight arrow that blinks on the key
// layer's clock, at the frame's edges and beyond them.
#include "frontend/map.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/archive.h"
#include "core/pic.h"
#include "core/screen.h"
#include "frontend/career.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using Map = FrontendTest;

constexpr int32_t FT256 = 1 << 16;  // 256 ft in world units

TEST(MapRules, WorldToMapAndOctants) {
  struct Point {
    int year;
    int32_t x, z;
    int mx, my;
  };
  const Point points[] = {
      {0, 0, 0, -1, 182},
      {0, 1031 * FT256, 1031 * FT256, 210, -1},
      {0, -1, -1, -1, 182},                    // quotients round toward zero
      {0, -1031 * FT256, -5 * FT256, -212, 182},
      {1, 46 * FT256, 31 * FT256, 103, 177},   // 46 x 211 / 1031 = 9.4, 31 x 183 / 1031 = 5.5
      {2, 100 * FT256 + 65535, 100 * FT256, 77, 165},
      {5, 0, 0, 57, 182},                      // the year is taken mod 3
  };
  for (const Point& p : points) {
    int mx, my;
    frontend_map_point(p.x, p.z, p.year, &mx, &my);
    EXPECT_EQ(mx, p.mx) << p.year << " " << p.x;
    EXPECT_EQ(my, p.my) << p.year << " " << p.z;
  }
  struct Octant {
    int heading, k;
  };
  for (const Octant& o : {Octant{0, 0}, {176, 0}, {177, 7}, {720, 6}, {1440, 4}, {2160, 2}, {-720, 2}, {-184, 1},
                          {3000, 0}, {360, 7}})
    EXPECT_EQ(frontend_map_octant(o.heading), o.k) << o.heading;
}

std::vector<uint8_t> frame_of(const Screen& s) {
  return std::vector<uint8_t>(&s.pixels[0][0], &s.pixels[0][0] + SCREEN_W * SCREEN_H);
}

TEST_F(Map, LegendAndWaypoints) {
  pilot("Mila", 0);
  EXPECT_TRUE(run("x", [] { return frontend_map(1); }));
  EXPECT_FALSE(run("Esc", [] { return frontend_map(1); }));
  // recon.s has two waypoints: a legend 58 x 34 at (234, 74) in 1991.
  EXPECT_EQ(screen_.pixels[74][234], 1);
  EXPECT_EQ(screen_.pixels[74 + 33][234 + 57], 1);
  EXPECT_EQ(screen_.pixels[75][235], 11);
  EXPECT_NE(screen_.pixels[74 + 34][234], 1) << "no further row";
  // The home waypoint's icon on the map, over its black square.
  int mx, my;
  frontend_map_point(mission_state.waypoints[1].x, mission_state.waypoints[1].z, 0, &mx, &my);
  bool icon = false;
  for (int y = my; y < my + 7; y++)
    for (int x = mx; x < mx + 7; x++) icon |= screen_.pixels[y][x] != 0;
  EXPECT_TRUE(icon);
}

TEST_F(Map, WaypointIconsStandApartFromTheLegendsBox) {
  // Each waypoint icon of the misc sheet, as the legend draws it over its
  // black square inside the box of colour 11: its outline, the square's
  // edge, contrasts with the box (3:1, as any drawn mark should), and its
  // inside is not all outline.
  constexpr uint8_t BOX = 11;
  const std::optional<Bytes> palette = archive_load("palette.2");
  ASSERT_TRUE(palette && palette->size() >= sizeof(Palette));
  auto light = [&](uint8_t c) {
    double sum = 0;
    const double weight[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; k++) {
      const double v = (*palette)[size_t(c) * 3 + size_t(k)] / 255.0;
      sum += weight[k] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  auto contrast = [&](uint8_t a, uint8_t b) {
    const double la = light(a), lb = light(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  Picture misc;
  ASSERT_TRUE(pic_load_named("misc", &misc));
  for (int i = 0; i < 4; i++) {
    // The colour at (x, y) of the icon's 7 x 7, over black where the sheet
    // leaves it clear.
    auto at = [&](int x, int y) { return misc.pixels[size_t((32 + y) * misc.width + 32 + 8 * i + x)]; };
    for (int k = 0; k < 7; k++)
      for (const auto& [x, y] : {std::pair{k, 0}, std::pair{k, 6}, std::pair{0, k}, std::pair{6, k}})
        EXPECT_GE(contrast(at(x, y), BOX), 3.0) << "icon " << i << " at " << x << "," << y;
    bool coloured = false;
    for (int y = 1; y < 6; y++)
      for (int x = 1; x < 6; x++) coloured |= at(x, y) != at(0, 0);
    EXPECT_TRUE(coloured) << "icon " << i;
  }
  pic_free(&misc);
}

TEST_F(Map, InFlightArrowIsClippedToTheFrame) {
  pilot("Mila", 0);
  ASSERT_TRUE(run("Esc", [] { return !frontend_map(1); }));
  const std::vector<uint8_t> plain = frame_of(screen_);
  struct Case {
    const char* label;
    int32_t x, z;
    int heading;
    bool visible;
  };
  const Case cases[] = {
      {"on the map", 200 * FT256, 300 * FT256, 720, true},
      {"across the right edge", 1549 * FT256, 0, 0, true},
      {"past the right edge", 1700 * FT256, 0, 0, false},
      {"above and left of the frame", -100 * FT256, 1100 * FT256, 1440, false},
      {"on the last row", 0, -100 * FT256, 0, true},
      {"far beyond", INT32_MIN, INT32_MAX, 0, false},
  };
  for (const Case& c : cases) {
    frontend_map_set_marker(c.x, c.z, c.heading);
    int mx, my;
    frontend_map_point(c.x, c.z, 0, &mx, &my);
    // A key at once: the arrow is up. Sixteen idle polls later (256 ms) it is
    // down again and the screen is as it was.
    EXPECT_TRUE(run("x", [] { return frontend_map(0); })) << c.label;
    std::vector<uint8_t> up = frame_of(screen_);
    bool changed = false;
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) {
      if (up[size_t(i)] == plain[size_t(i)]) continue;
      changed = true;
      int x = i % SCREEN_W, y = i / SCREEN_W;
      EXPECT_TRUE(x >= mx && x < mx + 8 && y >= my && y < my + 7) << c.label << " " << x << "," << y;
    }
    EXPECT_EQ(changed, c.visible) << c.label;
    EXPECT_FALSE(run("Idle,*15,Esc", [] { return frontend_map(0); })) << c.label;
    EXPECT_EQ(frame_of(screen_), plain) << c.label;
  }
}

TEST_F(Map, ThenWeaponsGoesOnToTheLoadoutUnlessTheMapIsLeftWithEsc) {
  struct Case {
    const char* keys;
    bool result;
    uint8_t chosen;  // the loadout screen was shown
  };
  for (const Case& c : {Case{"x,+,Enter", true, 1}, Case{"x,+,Esc", false, 1}, Case{"Esc", false, 0}}) {
    pilot("Mila", 0);
    EXPECT_EQ(run(c.keys, frontend_map_then_weapons), c.result) << c.keys;
    EXPECT_EQ(career.pilot.loadout_chosen, c.chosen) << c.keys;
    if (c.chosen) {
      EXPECT_EQ(career.pilot.loadout[1], 8) << c.keys;
    }
  }
}

}  // namespace

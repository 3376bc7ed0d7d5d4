// The loadout screen by key script: the stock of each rank, the hardpoints
// that carry little, the external tanks' fuel, and what leaving stores.
#include "frontend/weapons.h"

#include "frontend/career.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using Loadout = FrontendTest;

using Hardpoints = std::vector<int>;

// Copies the pilot's HARDPOINTS entries into a vector, so a whole loadout compares in one
// EXPECT_EQ and prints entry by entry when it fails.
Hardpoints loadout() { return Hardpoints(career.pilot.loadout, career.pilot.loadout + HARDPOINTS); }

TEST_F(Loadout, StockAndLimits) {
  struct Case {
    const char* label;
    int rank;
    Hardpoints start;  // empty: the rank's default
    const char* keys;
    Hardpoints after;
    // Expected frontend_extra_fuel() after the screen; in these cases each hardpoint holding kind
    // 12 adds 500.
    int32_t fuel;
  };
  // The screen order is 9 7 5 3 1 2 4 6 8 10 and starts on hardpoint 1.
  const Case cases[] = {
      {"rank 0 keeps its default", 0, {}, "Enter", {0, 6, 8, 4, 4, 3, 3, 3, 3, 0, 1}, 0},
      {"rank 0 passes kinds 7, 9 and 10; kind 11 goes on one hardpoint only", 0, {}, "+,+,Right,+,+,+,Enter",
       {0, 11, 12, 4, 4, 3, 3, 3, 3, 0, 1}, 500},
      {"down again, past kinds without stock", 0, {}, "-,-,-,Down,Enter", {0, 1, 8, 4, 4, 3, 3, 3, 3, 0, 1}, 0},
      {"hardpoint 9 carries kind 2 at most", 4, {}, "Left,Left,Left,Left,+,+,+,+,Enter",
       {0, 7, 10, 5, 5, 5, 5, 4, 4, 2, 2}, 0},
      {"no further than the ends of the screen order", 4, {}, "Right,Right,Right,Right,Right,Right,+,+,+,+,Enter",
       {0, 7, 10, 5, 5, 5, 5, 4, 4, 0, 2}, 0},
      {"a tank on each side of a rank 6 pilot", 6, {0, 12, 12, 0, 0, 0, 0, 0, 0, 0, 0}, "Enter",
       {0, 12, 12, 0, 0, 0, 0, 0, 0, 0, 0}, 1000},
      {"a kind past 12 is an empty hardpoint", 1, {0, 200, 13, 255, 0, 0, 0, 0, 0, 0, 0}, "Left,-,Enter",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    pilot("Yuri", c.rank);
    // A given start replaces the rank's default, marked chosen as a stored loadout would be.
    if (!c.start.empty()) {
      std::copy(c.start.begin(), c.start.end(), career.pilot.loadout);
      career.pilot.loadout_chosen = 1;
    }
    // Every script here ends on Enter, so the screen reports true; leaving always marks the
    // loadout chosen.
    EXPECT_TRUE(run(c.keys, frontend_weapons)) << c.label;
    EXPECT_EQ(loadout(), c.after) << c.label;
    EXPECT_EQ(frontend_extra_fuel(), c.fuel) << c.label;
    EXPECT_EQ(career.pilot.loadout_chosen, 1) << c.label;
    EXPECT_EQ(weapon_stations.count > 0, true) << c.label;
  }
}

// Rank 0's hardpoint 1 starts at kind 6, and one '+' skips kind 7 to reach 8. Esc makes run return
// false, yet that 8 is stored in the pilot and written into the roster file.
TEST_F(Loadout, EscStillStoresAndSaves) {
  pilot("Yuri", 0);
  EXPECT_FALSE(run("+,Esc", frontend_weapons));
  EXPECT_EQ(career.pilot.loadout[1], 8);
  std::vector<uint8_t> cfg = read_bytes(cfg_path());
  ASSERT_EQ(cfg.size(), ROSTER_FILE_SIZE);
  // The roster bytes: offset 11 + 44 holds the chosen flag, and 11 + 45 + k holds hardpoint k's
  // kind.
  EXPECT_EQ(cfg[11 + 44], 1) << "the loadout is marked chosen";
  EXPECT_EQ(cfg[11 + 45 + 1], 8);
  EXPECT_EQ(frontend_weapons_allowance(2, 0), 0);
  EXPECT_EQ(frontend_weapons_allowance(11, 6), 1);
  EXPECT_EQ(frontend_weapons_allowance(13, 0), 0);
}

}  // namespace

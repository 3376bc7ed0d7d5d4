// The weapons in a flight: airdef.s flown headless with its flight script
// (the gun, a designation, a missile at the SAM site, the site's missile at
// the player by a launch row, decoys, jammers, stations and the weapon views),
// whose ZR_WPN_LIST and ZR_WPN_TRACE lines, end line and count of random
// draws are a golden, replayed twice.
#include <gtest/gtest.h>

#include <string>

#include "tests/flight/flight_fixture.h"

namespace {

// Take-off, the nose down once airborne, the SAM site's missile at the
// player, a flare, chaff and the views of the missile's target, then the
// site designated (nearest the mark, then the next to the right), station 4
// chosen and fired, the jammers on and off, and a station back.
const char* const AIRDEF =
    "1 key 5\n"
    "10 key Space\n"
    "600 stick 0 40\n"
    "850 stick 0 -60\n"
    "930 stick 0 0\n"
    "930 launch 55 3840\n"
    "940 key D\n"
    "950 key F\n"
    "1000 key s\n"
    "1005 key Enter\n"
    "1010 key w\n"
    "1011 key w\n"
    "1012 key w\n"
    "1013 key w\n"
    "1020 key Space\n"
    "1030 key F7\n"
    "1100 key F8\n"
    "1150 key F10\n"
    "1200 key F1\n"
    "1210 key R\n"
    "1220 key E\n"
    "1230 key R\n"
    "1240 key q\n"
    "1400 end\n";

TracedFlight fly_airdef() {
  FlightSetup s;
  s.mission = "airdef.s";
  s.script = AIRDEF;
  return fly_traced(s, {{"ZR_WPN_TRACE", "1"}, {"ZR_WPN_LIST", "20000"}}, [](std::string& line) {
    return starts_with(line, "wpn:") || starts_with(line, "slot ") || starts_with(line, "station ") ||
           starts_with(line, "obj ") || starts_with(line, "game: mission over");
  });
}

}  // namespace

TEST(WeaponsFlight, TheAirDefenceFlightReplaysIntoTheSameTrace) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const TracedFlight first = fly_airdef();
  EXPECT_EQ(first.result, 1) << first.err;
  const TracedFlight second = fly_airdef();
  EXPECT_EQ(first.record, second.record);
  EXPECT_EQ(first.draws, second.draws);
  const std::string golden = first.record + "rng calls " + std::to_string(first.draws) + "\n";
  expect_golden_at("tests/flight/golden/airdef_weapons.txt", std::vector<uint8_t>(golden.begin(), golden.end()));
}

// Every synthetic mission flown as its briefing says, one flight for each
// mission and variant, in-process at midday: off the home runway, put near
// the targets (the flight script's place lines), the targets designated and
// photographed, or hit with the four missiles of the loadout, and back to a
// landing. Each debriefing tells a success and no failure, and the raw score
// is 1000 or more. The targets' places come from the mission as the flight
// loads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/career.h"
#include "gameimage/stream.h"
#include "synthgame/exe_builder.h"
#include "synthgame/missions.h"
#include "tests/flight/flight_fixture.h"

namespace {

constexpr int32_t FT = 256;

// The weapons of every flight: the camera, four television-guided
// missiles, a rocket pod, three bombs and a heat seeker.
constexpr uint8_t LOADOUT[11] = {0, 4, 4, 4, 4, 6, 3, 3, 3, 0, 1};

// Frames of a flight at 24 ticks: the take-off of the key help, the
// aircraft put near the targets just after it, and the landing, put back on
// the approach some 500 ft up, the engine idle and the nose down, which
// stops near the airfield's point.
const char* const TAKE_OFF = "1 key 5\n100 stick 0 60\n195 stick 0 0\n";
constexpr int AT_TARGET = 200;
constexpr int LANDING = 360;
constexpr int32_t APPROACH = -2500;  // ft short of the runway's start

// A flight's script from the mission as loaded.
using Script = std::function<std::string(const MissionState&)>;

struct Case {
  const char* name;
  const char* mission;
  int variant;
  int ticks;
  int frames;
  Script script;
  const char* debrief;  // what the debriefing says of the success
  int landing;          // the landing quality the flight ends with
};

std::string line(int frame, const std::string& text) { return std::to_string(frame) + " " + text + "\n"; }

// The place line that puts the aircraft `back` ft south of p, heading north.
std::string place_south_of(int frame, const MissionState& m, const MissionPoint& p, int32_t back) {
  char text[80];
  std::snprintf(text, sizeof text, "place %d %d 0", int((p.x - m.start_point.x) / FT),
                int((p.z - m.start_point.z) / FT - back));
  return line(frame, text);
}

// Idle, nose down from APPROACH ft short of the runway's start at (x, z) ft.
std::string land_at(int frame, const MissionState& m, int32_t x, int32_t z) {
  char text[80];
  std::snprintf(text, sizeof text, "place %d %d 0", int(x - m.start_point.x / FT),
                int(z - SYNTH_HOME_RUN_UP + APPROACH - m.start_point.z / FT));
  return line(frame, text) + line(frame, "key 1") + line(frame, "stick 0 -20");
}

std::string land_home(int frame, const MissionState& m) {
  return land_at(frame, m, m.start_point.x / FT, m.start_point.z / FT + SYNTH_HOME_RUN_UP);
}

// Photographs of the bridge (slot 0) from 5000 ft south of it, then home.
Script photographs(int count) {
  return [count](const MissionState& m) {
    std::string s = std::string(TAKE_OFF) + place_south_of(AT_TARGET, m, m.slot_points[0], 5000);
    s += line(AT_TARGET + 30, "key Enter");
    for (int k = 0; k < count; k++) s += line(AT_TARGET + 40 + 2 * k, "key Space");
    return s + land_home(LANDING, m) + line(1500, "end");
  };
}

// The tanks of the slots named, after `wait` frames on the runway: put
// 4000 ft south of where the column should be by then (ahead of the lead's
// start by ahead_x, ahead_z ft), each the next to the right of the last, a
// missile from the next station each.
Script tanks(std::vector<int> slots, int wait, int32_t ahead_x, int32_t ahead_z) {
  return [=](const MissionState& m) {
    std::string s;
    for (const std::string& l : lines_of(TAKE_OFF)) {
      int frame = 0;
      char rest[40];
      if (std::sscanf(l.c_str(), "%d %39[^\n]", &frame, rest) == 2) s += line(frame + wait, rest);
    }
    MissionPoint aim = m.slot_points[slots[0]];
    aim.x += ahead_x * FT;
    aim.z += ahead_z * FT;
    s += place_south_of(AT_TARGET + wait, m, aim, 4000);
    for (size_t k = 0; k < slots.size(); k++) {
      const int at = AT_TARGET + wait + 10 + 45 * int(k);
      s += line(at, "key Enter") + line(at + 2, "key w") + line(at + 4, "key Space");
    }
    return s + land_home(LANDING + wait, m) + line(1500 + wait, "end");
  };
}

// The air defence's SAM site (slot 0), dead ahead of the take-off: the one
// nearest the sight, then the next to its right, as the site stands among
// its tanks.
std::string air_defence(const MissionState& m) {
  std::string s = std::string(TAKE_OFF) + place_south_of(AT_TARGET, m, m.slot_points[0], 3500);
  s += line(AT_TARGET + 10, "key s") + line(AT_TARGET + 14, "key Enter") + line(AT_TARGET + 16, "key w") +
       line(AT_TARGET + 20, "key Space");
  return s + land_home(LANDING, m) + line(1500, "end");
}

// At 48 ticks a frame: the escort's SAM site by the transport's way, a
// landing at Halvreth Field (a stop at home would end the flight before the
// transport lands) and the wait there until it has landed.
std::string escort(const MissionState& m) {
  const MissionObject* sam = mission_object(object_of_class(SYNTH_CLASS_SAM));
  const MissionPoint site = sam ? MissionPoint{sam->x, 0, sam->z} : MissionPoint{};
  std::string s = "1 key 5\n50 stick 0 60\n97 stick 0 0\n" + place_south_of(100, m, site, 4000);
  s += line(105, "key Enter") + line(106, "key w") + line(108, "key Space");
  return s + land_at(LANDING / 2, m, SYNTH_HALVRETH_FIELD.x, SYNTH_HALVRETH_FIELD.z) + line(3600, "end");
}

const Case CASES[] = {
    {"ReconVariant0", "recon.s", 0, 24, 1600, photographs(8), "Excellent photographs: 8 frames.", LANDING_HOME},
    {"ReconVariant1", "recon.s", 1, 24, 1600, photographs(9), "Excellent photographs: 9 frames.", LANDING_HOME},
    {"ReconVariant2", "recon.s", 2, 24, 1600, photographs(8), "Excellent photographs: 8 frames.", LANDING_HOME},
    {"TanksVariant0", "tanks.s", 0, 24, 1600, tanks({1, 0}, 0, 300, 0), "Tanks destroyed: 2. The column is stopped.",
     LANDING_HOME},
    // The column starts by the SAM site that the loader scatters in the
    // valley: a minute later its tanks have passed it and stand left of it.
    {"TanksVariant1", "tanks.s", 1, 24, 2100, tanks({0, 1, 4}, 450, -1300, -450),
     "Tanks destroyed: 3. The column is stopped.", LANDING_HOME},
    {"Escort", "escort.s", 0, 48, 3700, escort, "The transport landed safely.", LANDING_AIRFIELD},
    {"AirDefence", "airdef.s", 0, 24, 1600, air_defence, "The SAM site is silent.", LANDING_HOME},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class MissionFlight : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(MissionFlight, FollowsItsBriefingToASuccess) {
  const Case& c = GetParam();
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const ForcedVariant forced(c.variant);
  // The mission as the flight loads it: the same draws from seed 1.
  flight_career();
  rng_set_picks("");
  rng_seed(1);
  ASSERT_TRUE(mission_init(c.mission, 0, 0, 0));
  ASSERT_EQ(mission_state.variant, c.variant);
  FlightSetup s;
  s.mission = c.mission;
  s.script = c.script(mission_state);
  s.ticks = c.ticks;
  s.max_frames = c.frames;
  s.time_of_day = 0;
  s.prepare = [] {
    std::memcpy(career.pilot.loadout, LOADOUT, sizeof LOADOUT);
    // As the front end has it: the briefing tells the mission's code its variant.
    mission_briefing_text();
  };
  const TracedFlight f = fly_traced(s, {{"ZR_WPN_TRACE", "1"}}, [](std::string& l) {
    return starts_with(l, "wpn:") || starts_with(l, "game: mission over");
  });
  const std::string context = s.script + f.record;
  EXPECT_EQ(f.result, 1) << context;
  EXPECT_EQ(career.fate, 0) << context;
  EXPECT_EQ(career.landing_quality, c.landing) << context;
  static char text[MISSION_TEXT_SIZE];
  int16_t score = 0;
  ASSERT_TRUE(career_debrief_text(text, &score));
  EXPECT_GE(score, 1000) << text << "\n" << context;
  EXPECT_NE(std::string(text).find(c.debrief), std::string::npos) << text << "\n" << context;
  EXPECT_EQ(std::string(text).find("The mission failed."), std::string::npos) << text << "\n" << context;
}

INSTANTIATE_TEST_SUITE_P(EverySyntheticMission, MissionFlight, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

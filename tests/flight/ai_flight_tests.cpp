// The AI in a flight: airdef.s flown headless for 3000 frames with the
// aircraft standing on its runway at tier 0. The sites track it, the alert
// sends the interceptor up from the enemy's field, the fighters patrol, the
// helicopter and the vehicle go about their scripts, and the aircraft is
// still there after a minute. The ZR_AI_TRACE and ZR_WPN_TRACE lines, the
// end line and the count of random draws are a golden, replayed twice. The
// aircraft the air defence sends up, shot down, sent up again and shot down
// again. And the escort's transport on its route, shot down by the SAM site
// by its way or, without that site, landed at the air base; and the tank
// column of tanks.s driving to its ford and stopping there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frontend/career.h"
#include "gameimage/exe.h"
#include "sim/fmmath.h"
#include "sim/wpn.h"
#include "synthgame/ai_tables.h"
#include "synthgame/airdef_ai.h"
#include "synthgame/missions.h"
#include "tests/flight/flight_fixture.h"

namespace {

constexpr int FRAMES = 3000;
constexpr int TRACE_EVERY = 100;
constexpr int TICKS = 6;

TracedFlight fly_standing() {
  FlightSetup s;
  s.mission = "airdef.s";
  s.script = "# standing on the runway\n";
  s.max_frames = FRAMES;
  s.ticks = TICKS;
  return fly_traced(s, {{"ZR_AI_TRACE", std::to_string(TRACE_EVERY)}, {"ZR_WPN_TRACE", "1"}},
                    [](std::string& line) {
                      return starts_with(line, "ai:") || starts_with(line, "wpn:") ||
                             starts_with(line, "game: mission over");
                    });
}

int seconds_at(int frame, int ticks = TICKS) { return frame * ticks / 256; }

// A flight script's lines by frame.
using ScriptLines = std::vector<std::pair<int, std::string>>;

// Off the runway with the heat seekers' station chosen, a turn to the right
// back to the south, toward the enemy's field, wings level; then the nose
// down a little, to fly on about as high as the air defence's aircraft.
const ScriptLines TURN_BACK = {
    {1, "key 5"},         {10, "key q"},        {600, "stick 0 40"},  {750, "stick 0 0"},   {800, "stick -80 0"},
    {830, "stick 0 70"},  {1280, "stick 80 0"}, {1310, "stick 0 20"}, {1450, "stick 0 0"},  {1700, "stick 0 -50"},
    {1820, "stick 0 0"},
};
constexpr int TURN_BACK_FRAMES = 5000;

TracedFlight fly_turn_back(int aircraft, ScriptLines shots) {
  shots.insert(shots.end(), TURN_BACK.begin(), TURN_BACK.end());
  std::stable_sort(shots.begin(), shots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  FlightSetup s;
  s.mission = "airdef.s";
  for (const auto& [frame, text] : shots) s.script += std::to_string(frame) + " " + text + "\n";
  s.max_frames = TURN_BACK_FRAMES;
  s.ticks = TICKS;
  s.prepare = [aircraft] {
    ASSERT_EQ(mission_object(aircraft)->cls, SYNTH_CLASS_INTERCEPTOR);
    career.pilot.loadout[9] = career.pilot.loadout[10];  // a second heat seeker
  };
  return fly_traced(s, {{"ZR_AI_TRACE", "5"}, {"ZR_WPN_TRACE", "1"}}, [](std::string& line) {
    return starts_with(line, "ai:") || starts_with(line, "wpn: t") || starts_with(line, "game: mission over");
  });
}

// The aircraft's traced lines from `after` on, each with the player's of the
// same frame.
std::vector<std::pair<Traced, Traced>> beside_the_player(const TracedFlight& f, int aircraft, int after) {
  const std::vector<Traced> lines = traced(f.record);
  std::map<int, Traced> player;
  for (const Traced& t : lines)
    if (t.id == 1) player[t.frame] = t;
  std::vector<std::pair<Traced, Traced>> out;
  for (const Traced& t : lines) {
    const auto p = player.find(t.frame);
    if (t.id == aircraft && t.frame >= after && p != player.end()) out.emplace_back(t, p->second);
  }
  return out;
}

// The first traced frame from `after` on at which the aircraft, shown and
// drawn, lies within 5 degrees of the player's heading and of the horizon,
// less than 8000 ft away: where a player designates it and fires; -1 never.
int ahead_of_the_player(const TracedFlight& f, int aircraft, int after) {
  for (const auto& [t, p] : beside_the_player(f, aircraft, after)) {
    if ((t.flags & (WOBJ_SHOWN | WOBJ_LISTED)) != (WOBJ_SHOWN | WOBJ_LISTED)) continue;
    const WorldPoint at = {t.x, t.y, t.z}, from = {p.x, p.y, p.z};
    int32_t heading, elevation;
    math_bearing(&at, &from, &heading, &elevation);
    const int turn = angle_norm(heading - p.yaw), up = angle_norm(elevation);
    const double dx = t.x - from.x, dy = t.y - from.y, dz = t.z - from.z;
    const bool near = dx * dx + dy * dy + dz * dz < 8000.0 * 8000;
    if (std::min(turn, 2880 - turn) <= 40 && std::min(up, 2880 - up) <= 40 && near) return t.frame;
  }
  return -1;
}

// The designation and the heat seeker at frame, then the next station.
ScriptLines shot_at(int frame) { return {{frame, "key s"}, {frame + 1, "key Space"}, {frame + 10, "key q"}}; }

// The player put 5000 ft short of the aircraft along its own heading at the
// first traced frame from `after` on at which the aircraft, shown, flies
// within 400 ft of the player's height; empty when it never does.
ScriptLines put_before(const TracedFlight& f, int aircraft, int after) {
  for (const auto& [t, p] : beside_the_player(f, aircraft, after)) {
    if (!(t.flags & WOBJ_SHOWN) || std::abs(t.y - p.y) >= 400) continue;
    WorldPoint at = {t.x * 256, t.y * 256, t.z * 256};
    math_move_along(&at, 5000 * 256, 0, angle_norm(p.yaw + 1440));
    const MissionPoint& start = mission_state.start_point;
    return {{t.frame + 1, "place " + std::to_string((at.x - start.x) / 256) + " " +
                              std::to_string((at.z - start.z) / 256) + " " + std::to_string(p.yaw)}};
  }
  return {};
}

// The player's direct hits on the aircraft.
std::vector<WpnLine> hits_on(const TracedFlight& f, int aircraft) {
  std::vector<WpnLine> out;
  for (const WpnLine& w : wpn_lines(f.record))
    if (!w.launch && w.direct && w.id == aircraft) out.push_back(w);
  return out;
}

}  // namespace

TEST(AiFlight, TheAirDefenceReactsToAnAircraftOnItsRunway) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const TracedFlight first = fly_standing();
  EXPECT_EQ(first.result, 1) << first.err;
  const TracedFlight second = fly_standing();
  EXPECT_EQ(first.record, second.record);
  EXPECT_EQ(first.draws, second.draws);

  // The objects by id: the SAM site (55), the AA gun, the interceptor.
  const std::vector<Traced> lines = traced(first.record);
  std::map<int, int> first_tracking;  // id -> first frame in engagement state 2 or 3
  int airborne = -1;
  for (const Traced& t : lines) {
    if ((t.eng == 2 || t.eng == 3) && !first_tracking.count(t.id)) first_tracking[t.id] = t.frame;
    if (t.id == 68 && (t.flags & 1) && t.y > 250 && airborne < 0) airborne = t.frame;
  }
  ASSERT_TRUE(first_tracking.count(55)) << first.record;
  ASSERT_TRUE(first_tracking.count(65)) << first.record;
  EXPECT_LE(seconds_at(first_tracking[55]), 15);
  EXPECT_LE(seconds_at(first_tracking[65]), 15);
  ASSERT_GE(airborne, 0) << "the interceptor never took off";
  EXPECT_LE(seconds_at(airborne), 40);
  // At the last trace: the fighter on its route leg with its wingman in
  // formation, the helicopter landed, the vehicle stopped.
  std::map<int, Traced> last;
  for (const Traced& t : lines) last[t.id] = t;
  EXPECT_EQ(last[61].state, 6);
  EXPECT_EQ(last[62].state, 21);
  EXPECT_EQ(last[63].state, 0);
  EXPECT_LE(last[63].y, 3);
  EXPECT_EQ(last[64].state, 0);
  // The interceptor went up as the type drawn, the enemy's fighter, with
  // that class's 3 hit points, not the dormant interceptor's 5.
  EXPECT_EQ(last[68].cls, SYNTH_CLASS_ENEMY_FIGHTER);
  EXPECT_EQ(exe_ds_byte(uint32_t(SYNTH_CLASS_ENEMY_FIGHTER) + WPN_CLASS_HIT_POINTS), 3);
  EXPECT_EQ(exe_ds_byte(uint32_t(SYNTH_CLASS_INTERCEPTOR) + WPN_CLASS_HIT_POINTS), 5);
  EXPECT_EQ(wpn_object_hp(68), 3);
  // The aircraft stood a minute and more and is still there.
  EXPECT_NE(first.record.find("game: mission over at frame 3000, clock 70s: status 1, dead 0,"), std::string::npos)
      << first.record;

  const std::string golden = first.record + "rng calls " + std::to_string(first.draws) + "\n";
  expect_golden_at("tests/flight/golden/airdef_ai.txt", std::vector<uint8_t>(golden.begin(), golden.end()));
}

// The aircraft the air defence sends up shot down as a player would: met
// head on after a turn back toward the enemy's field, designated and hit
// with a heat seeker, it takes the damage of the class it went up as;
// fallen and sent up again, it is met by the player's aircraft put 5000 ft
// before it, hit by the second heat seeker, damaged and counted as a kill
// once more. The shots' frames come from the traces of the flight before.
TEST(AiFlight, TheAirDefencesAircraftIsShotDownAndShotDownAgainOnceSentUpAgain) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  mission_init("airdef.s", 0, 0, 0);
  const int aircraft = object_of_class(SYNTH_CLASS_INTERCEPTOR);
  ASSERT_NE(aircraft, 0);
  auto class_hp = [](unsigned cls) { return int(exe_ds_byte(uint32_t(cls) + WPN_CLASS_HIT_POINTS)); };

  const TracedFlight unarmed = fly_turn_back(aircraft, {});
  const int first_shot = ahead_of_the_player(unarmed, aircraft, 0);
  ASSERT_GE(first_shot, 0) << "never met ahead\n" << unarmed.record;
  const ScriptLines first = shot_at(first_shot);
  const TracedFlight once = fly_turn_back(aircraft, first);
  std::vector<WpnLine> hits = hits_on(once, aircraft);
  ASSERT_EQ(hits.size(), 1u) << once.record;
  EXPECT_EQ(hits[0].hp, class_hp(hits[0].cls)) << "as it went up, class " << std::hex << hits[0].cls;
  // It falls, is gone, and goes up again.
  int fell = -1, gone = -1, again = -1;
  for (const Traced& t : traced(once.record)) {
    if (t.id != aircraft || t.frame <= first_shot) continue;
    if (fell < 0 && t.state == 7) fell = t.frame;
    if (fell >= 0 && gone < 0 && !(t.flags & WOBJ_SHOWN)) gone = t.frame;
    if (gone >= 0 && again < 0 && (t.flags & WOBJ_SHOWN)) again = t.frame;
  }
  ASSERT_GT(gone, fell) << "fell at " << fell;
  ASSERT_GT(again, gone) << "gone at " << gone;
  EXPECT_EQ(career.kills[0], 1);

  ScriptLines later = first;
  const ScriptLines put = put_before(once, aircraft, again);
  ASSERT_FALSE(put.empty()) << "never as high as the player\n" << once.record;
  later.insert(later.end(), put.begin(), put.end());
  const TracedFlight behind = fly_turn_back(aircraft, later);
  const int second_shot = ahead_of_the_player(behind, aircraft, put[0].first);
  ASSERT_GE(second_shot, 0) << "never ahead after " << put[0].second << "\n" << behind.record;
  for (const auto& l : shot_at(second_shot)) later.push_back(l);
  const TracedFlight twice = fly_turn_back(aircraft, later);
  hits = hits_on(twice, aircraft);
  ASSERT_EQ(hits.size(), 2u) << twice.record;
  for (const WpnLine& h : hits) {
    EXPECT_GT(h.hp, 0) << "at " << h.second;
    EXPECT_EQ(h.hp, class_hp(h.cls)) << "at " << h.second << ", class " << std::hex << h.cls;
  }
  // One of the two went up as another class than the dormant interceptor's.
  EXPECT_TRUE(hits[0].cls != SYNTH_CLASS_INTERCEPTOR || hits[1].cls != SYNTH_CLASS_INTERCEPTOR);
  EXPECT_EQ(career.kills[0], 2);
  const std::string end = line_starting(twice.record, "game: mission over");
  EXPECT_NE(end.find(", kills 2/0,"), std::string::npos) << end;
}

TEST(AiFlight, TheEscortsTransportFliesItsRouteToALandingOrIsShotDown) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  constexpr int ESCORT_TICKS = 48;  // 5.3 frames a second
  enum End { ON_ITS_WAY, SHOT_DOWN, LANDED };
  struct Case {
    const char* name;
    bool sam_site;
    int frames;
    End end;
    const char* debrief;
  };
  const Case cases[] = {
      {"the SAM site by its way shoots it down", true, 4000, SHOT_DOWN, "The transport was destroyed."},
      {"without the SAM site it lands at the air base", false, 4000, LANDED, "The transport landed safely."},
      {"a flight that ends before either", true, 1000, ON_ITS_WAY, "The transport was still under way."},
  };
  for (const Case& c : cases) {
    int transport = 0;
    FlightSetup s;
    s.mission = "escort.s";
    s.script = "# standing on the runway\n";
    s.max_frames = c.frames;
    s.ticks = ESCORT_TICKS;
    s.prepare = [&] {
      for (int id = 3; id <= mission_state.object_count; id++) {
        MissionObject* o = mission_object(id);
        if (o->cls == SYNTH_CLASS_TRANSPORT) transport = id;
        if (o->cls == SYNTH_CLASS_SAM && !c.sam_site) o->desc = 0;  // never placed
      }
    };
    const TracedFlight f = fly_traced(s, {{"ZR_AI_TRACE", std::to_string(TRACE_EVERY)}}, [](std::string& line) {
      return starts_with(line, "ai:") || starts_with(line, "game: mission over");
    });
    EXPECT_EQ(f.result, 1) << c.name << f.err;
    ASSERT_NE(transport, 0) << c.name;
    std::vector<Traced> path;
    for (const Traced& t : traced(f.record))
      if (t.id == transport) path.push_back(t);
    ASSERT_FALSE(path.empty()) << c.name;
    // Two minutes over Vessa, then on its way west to Morlund.
    bool left = false;
    for (const Traced& t : path) {
      const int from_vessa = std::abs(t.x - SYNTH_VESSA.x) + std::abs(t.z - SYNTH_VESSA.z);
      if (seconds_at(t.frame, ESCORT_TICKS) < 120) {
        EXPECT_LT(from_vessa, 8000) << c.name << " at frame " << t.frame;
      } else if (from_vessa > 20000) {
        left = true;
      }
    }
    EXPECT_TRUE(left) << c.name;
    const Traced& last = path.back();
    if (c.end == ON_ITS_WAY) {
      EXPECT_EQ(last.state, 2) << c.name;
    } else if (c.end == SHOT_DOWN) {
      // Down in its fall (state 7) and gone.
      EXPECT_EQ(last.state, 7) << c.name;
      EXPECT_EQ(last.flags & 1, 0) << c.name;
    } else {
      // Standing on the runway past the landing point, its script at its
      // last step.
      EXPECT_EQ(last.state, 0) << c.name;
      EXPECT_LE(last.y, 3) << c.name;
      EXPECT_EQ(last.x, SYNTH_MORLUND_AIR_BASE.x) << c.name;
      EXPECT_GT(last.z, SYNTH_MORLUND_AIR_BASE.z - 1000) << c.name;
      EXPECT_LT(last.z, SYNTH_MORLUND_AIR_BASE.z + 3000) << c.name;
    }
    static char text[MISSION_TEXT_SIZE];
    int16_t score = 0;
    ASSERT_TRUE(career_debrief_text(text, &score)) << c.name;
    EXPECT_NE(std::string(text).find(c.debrief), std::string::npos) << c.name << ": " << text;
  }
}

TEST(AiFlight, TheTankColumnDrivesToTheFordAndStopsThere) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  constexpr int FORD_TICKS = 128;  // two frames a second
  constexpr int32_t FT = 256;
  const ForcedVariant forced(1);
  std::vector<int> column;  // the lead first
  int32_t ford_x = 0, ford_z = 0;
  FlightSetup s;
  s.mission = "tanks.s";
  s.script = "# standing on the runway\n";
  s.max_frames = 800;
  s.ticks = FORD_TICKS;
  s.prepare = [&] {
    // The column (the tanks with scripts, the lead first) put 4096 ft east
    // of the ford (slot 3's point) in its order: a drive of two minutes and
    // more, to the point its script was given at the load.
    const MissionState& m = mission_state;
    ford_x = m.slot_points[3].x / FT;
    ford_z = m.slot_points[3].z / FT;
    for (int id = 3; id <= m.object_count; id++)
      if (mission_object(id)->cls == SYNTH_CLASS_TANK && mission_object(id)->script) column.push_back(id);
    if (column.empty()) return;
    const MissionObject* lead = mission_object(column[0]);
    const int32_t dx = (ford_x + 4096) * FT - lead->x, dz = ford_z * FT - lead->z;
    for (const int id : column) {
      MissionObject* o = mission_object(id);
      o->x += dx;
      o->z += dz;
    }
  };
  const TracedFlight f = fly_traced(s, {{"ZR_AI_TRACE", "20"}}, [](std::string& line) {
    return starts_with(line, "ai:") || starts_with(line, "game: mission over");
  });
  EXPECT_EQ(f.result, 1) << f.err;
  ASSERT_EQ(column.size(), 3u);
  std::map<int, std::vector<Traced>> path;
  for (const Traced& t : traced(f.record)) path[t.id].push_back(t);
  for (int k = 0; k < 3; k++) {
    const std::vector<Traced>& p = path[column[k]];
    ASSERT_GE(p.size(), 3u) << "tank " << k;
    const Traced &first = p.front(), &before = p[p.size() - 2], &last = p.back();
    // On its way at first (the lead driving, the others in formation on it),
    // stopped at the end, its script over, 300 ft apart east of the lead.
    EXPECT_EQ(first.state, k == 0 ? 2 : 21) << "tank " << k;
    EXPECT_EQ(last.state, 0) << "tank " << k;
    EXPECT_EQ(before.x, last.x) << "tank " << k;
    EXPECT_EQ(before.z, last.z) << "tank " << k;
    // The AI keeps its destination in whole units of 256 ft.
    const int32_t to_x = ford_x / 256 * 256, to_z = ford_z / 256 * 256;
    EXPECT_LE(std::abs(last.x - (to_x + 300 * k)) + std::abs(last.z - to_z), 150)
        << "tank " << k << " at " << last.x << "," << last.z << ", the ford at " << ford_x << "," << ford_z;
  }
}

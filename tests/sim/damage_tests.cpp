// Player damage with recorded draws and the draws' count: the destruction
// draw past the tier's cap, the weighted roll with its strength rules and the
// fallback scan, the systems' effects, the crew's time limit, the effects
// over time, and the game texts at far pointers into the image.
#include "sim/damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/fm.h"
#include "tests/sim/wpn_fixture.h"

using namespace wpn_test;

namespace {

// Each system index s owns two bytes in this data-segment table: its weight at SYSTEMS + 2s and
// its flags at SYSTEMS + 2s + 1.
constexpr uint16_t SYSTEMS = 0x7400;  // the crafted systems table
// The station names are written 16 bytes apart from here, and the far pointers built below address
// them as offset 16 x s in DAMAGE_TEXT_SEGMENT.
constexpr uint32_t TEXTS = 179328;    // segment 11208

// One table entry: the weight for the weighted roll, the flags byte, and the cost byte, which goes
// into the separate DAMAGE_DS_COSTS array.
struct System {
  int index;
  uint8_t weight, flags, cost;
};

// A damage table of the given systems (the others weigh nothing), costs at
// scale 128 (twice the cost), caps 200 + 100 x tier, and the game's texts
// as markers at their offsets.
SynthExe damage_image(const std::vector<System>& systems) {
  // Starts from the weapons image, so the player's weapon data is present before the damage tables
  // are laid over it.
  SynthExe exe = weapons_image();
  synth_exe_u16(exe, DAMAGE_SYSTEMS_AT, SYSTEMS);
  // With scale 128, the bookkeeping test expects a cost of 7 to add 14 damage points, which is
  // cost x 128 / 64.
  synth_exe_u16(exe, DAMAGE_COST_SCALE_AT, 128);
  // Tier caps run 200, 300, 400, 500, 600; the destruction test relies on tier 0's 200.
  for (int t = 0; t < 5; t++) synth_exe_u16(exe, DAMAGE_CAP_AT + 2 * uint32_t(t), uint16_t(200 + 100 * t));
  for (const System& s : systems) {
    // Systems not listed keep weight 0, so the running sum of the roll passes over them.
    synth_exe_ds_u8(exe, uint16_t(SYSTEMS + 2 * s.index), s.weight);
    synth_exe_ds_u8(exe, uint16_t(SYSTEMS + 2 * s.index + 1), s.flags);
    synth_exe_ds_u8(exe, uint16_t(DAMAGE_DS_COSTS + s.index), s.cost);
  }
  // Each marker text is written with its terminating zero.
  for (const SynthText& t : synth_damage_texts()) synth_exe_bytes(exe, t.at, t.text, std::strlen(t.text) + 1);
  // Eleven names from "STATION 0" to "STATION 10"; the longest needs 11 bytes, so it fits its
  // 16-byte slot. Each far pointer takes 4 bytes: the offset first, then the segment.
  for (int s = 0; s < 11; s++) {
    const std::string text = "STATION " + std::to_string(s);
    synth_exe_bytes(exe, TEXTS + 16 * uint32_t(s), text.c_str(), text.size() + 1);
    synth_exe_ds_u16(exe, uint16_t(DAMAGE_DS_STATION_TEXTS + 4 * s), uint16_t(16 * s));
    synth_exe_ds_u16(exe, uint16_t(DAMAGE_DS_STATION_TEXTS + 4 * s + 2), DAMAGE_TEXT_SEGMENT);
  }
  return exe;
}

// Builds a world with one player at the given tier and starts it. The power limit of 100 x 256 is
// written after start(), and the engine tests measure their losses from it.
class DamageWorld : public WpnWorld {
 public:
  explicit DamageWorld(const std::vector<System>& systems, int tier = 0) : WpnWorld(damage_image(systems)) {
    add_player(1000, 3000, 1000);
    mission_state.tier = tier;
    start();
    fm_put32(&ctx->fm, FMD_POWER_LIMIT, 100 * 256);
  }
  // A hit with draws recorded; the draws it made.
  uint32_t hit(int strength, const char* picks) {
    // The queued picks answer the hit's draws in order. They are cleared afterwards so no later
    // draw takes a leftover. The return value counts the draws: a hit below the cap with pick "99"
    // returns 1.
    rng_set_picks(picks);
    const uint32_t before = rng_calls();
    damage_player_hit(ctx.get(), strength);
    rng_set_picks("");
    return rng_calls() - before;
  }
};

// Formats each nonzero count as "index x count" followed by a space, e.g. "5x1 6x1 ". With no hits
// it returns "".
std::string hits_of(const DamageState& d) {
  std::string out;
  for (int s = 0; s < DAMAGE_SYSTEMS; s++)
    if (d.system_hits[s]) out += std::to_string(s) + "x" + std::to_string(d.system_hits[s]) + " ";
  return out;
}

}  // namespace

TEST(Damage, OnlyAHitPastTheCapCanDestroyTheAircraft) {
  struct Case {
    const char* name;
    int before;  // accumulated
    int strength;
    const char* picks;  // [destruction], the system roll's chance
    bool ejected;
    uint32_t draws;
    int accumulated;
    uint8_t fate;
    bool lost;
  };
  // Tier 0: the cap is 200. A roll of 99 for the chance of a system ends each hit.
  const Case cases[] = {
      {"below the cap: no destruction draw", 100, 90, "99", false, 1, 190, FATE_NORMAL, false},
      {"past the cap, 64 > 0: shot down", 150, 64, "0,99", false, 2, 200, FATE_SHOT_DOWN, true},
      {"past the cap, 64 >> 6 = 1 is not above 1", 150, 64, "1,99", false, 2, 200, FATE_NORMAL, false},
      {"past the cap, 63 >> 6 = 0 never", 150, 63, "0,99", false, 2, 200, FATE_NORMAL, false},
      {"200 >> 6 = 3 above 2", 190, 200, "2,99", false, 2, 200, FATE_SHOT_DOWN, true},
      {"ejected: lost, but no fate", 150, 64, "0,99", true, 2, 200, FATE_NORMAL, true},
  };
  // damage_set(before, 0, DAMAGE_NONE) presets the accumulated damage. The accumulated value is
  // clamped at the cap: 150 + 64 leaves 200. Past the cap, the aircraft is shot down when strength
  // >> 6 exceeds the destruction draw: 64 >> 6 = 1 beats 0 but not 1.
  for (const Case& c : cases) {
    DamageWorld w({{5, 100, 2, 10}});
    damage_set(c.before, 0, DAMAGE_NONE);
    w.ctx->ejected = c.ejected;
    EXPECT_EQ(w.hit(c.strength, c.picks), c.draws) << c.name;
    EXPECT_EQ(damage_state.accumulated, c.accumulated) << c.name;
    EXPECT_EQ(career.fate, c.fate) << c.name;
    // The ejected case still takes the aircraft out of GAME_FLYING, but career.fate stays
    // FATE_NORMAL.
    EXPECT_EQ(w.ctx->aircraft_state != GAME_FLYING, c.lost) << c.name;
    // A chance of 99 is above E, so no system is rolled and the hit count stays 0.
    EXPECT_EQ(damage_state.hits, 0) << c.name;
  }
  // The system roll follows after a destruction too: P = 100, E = min(25, P) + 64 / 5 = 37.
  DamageWorld w({{5, 100, 2, 10}});
  damage_set(150, 0, DAMAGE_NONE);
  // Draws: 0 shoots the aircraft down, 37 is not above E = 37, and 0 picks system 5 from the
  // weighted roll.
  EXPECT_EQ(w.hit(64, "0,37,0"), 3u);
  EXPECT_EQ(career.fate, FATE_SHOT_DOWN);
  EXPECT_EQ(hits_of(damage_state), "5x1 ");
  DamageWorld v({{5, 100, 2, 10}});
  damage_set(150, 0, DAMAGE_NONE);
  // 38 exceeds E, so the hit stops after two draws and no system is hit.
  EXPECT_EQ(v.hit(64, "1,38"), 2u);
  EXPECT_EQ(hits_of(damage_state), "");
}

TEST(Damage, TheWeightedRollAndItsFallbackScan) {
  struct Case {
    const char* name;
    std::vector<System> systems;
    int strength;
    const char* picks;  // the chance, then up to ten draws of 0..99
    std::vector<int> full;  // systems at their most hits already
    uint32_t draws;
    std::string hits;  // afterwards
    int16_t total;     // hits counted
  };
  // With weights 30, 30 and 40, draw 65 passes the sums 30 and 60 and stops in entry 9. Past a
  // total of 40, entry 29 is taken, and its crew effect makes the third draw. Flags 0x82 need
  // strength 40 or more, and 0x42 need at most 50. Otherwise all ten draws pass the entry, and the
  // scan that follows takes it without a further draw. As the cases expect, the heavy entry counts
  // 2 hits and the light one 1. With flags 1, one earlier hit fills an entry.
  const Case cases[] = {
      {"the running sum picks the entry", {{6, 30, 3, 5}, {7, 30, 1, 5}, {9, 40, 1, 5}}, 45, "0,65", {}, 2, "9x1 ", 1},
      {"a draw past the sum takes entry 29", {{6, 30, 3, 5}, {29, 10, 2, 5}}, 45, "0,50,0", {}, 3, "29x1 ", 1},
      {"heavy: rolled past for strength 39, then scanned", {{5, 100, 0x82, 5}}, 39,
       "0,1,2,3,4,5,6,7,8,9,10", {}, 11, "5x1 ", 2},
      {"heavy: rolled for strength 40", {{5, 100, 0x82, 5}}, 40, "0,1", {}, 2, "5x1 ", 2},
      {"light: rolled past for strength 51, then scanned", {{6, 100, 0x42, 5}}, 51,
       "0,1,2,3,4,5,6,7,8,9,10", {}, 11, "6x1 ", 1},
      {"light: rolled for strength 50", {{6, 100, 0x42, 5}}, 50, "0,1", {}, 2, "6x1 ", 1},
      {"a full entry is rolled past; the scan after it", {{6, 50, 1, 5}, {8, 50, 1, 5}}, 45,
       "0,1,2,3,4,5,6,7,8,9,10", {6}, 11, "6x1 8x1 ", 1},
      {"every entry full: nothing", {{6, 50, 1, 5}, {8, 50, 1, 5}}, 45, "0,1,2,3,4,5,6,7,8,9,10", {6, 8}, 11,
       "6x1 8x1 ", 0},
      {"a chance above E: no roll", {{6, 100, 3, 5}}, 45, "35", {}, 1, "", 0},
  };
  for (const Case& c : cases) {
    DamageWorld w(c.systems);
    // Earlier hits are seeded straight into system_hits. damage_state.hits is left alone, so the
    // totals count only this hit.
    for (int s : c.full) damage_state.system_hits[s] = 1;
    // E = min(25, 45 x 100 / 200) + 45 / 5 = 31 for strength 45: a chance of 35 misses.
    EXPECT_EQ(w.hit(c.strength, c.picks), c.draws) << c.name;
    EXPECT_EQ(hits_of(damage_state), c.hits) << c.name;
    EXPECT_EQ(damage_state.hits, c.total) << c.name;
  }
}

TEST(Damage, BookkeepingAndTheSystemsEffects) {
  struct Case {
    const char* name;
    int system;
    int times;
    std::vector<std::string> calls;  // of the last hit
  };
  // Systems 0..4 map to stations 6..10 and systems 12..17 to stations 0..5, so system 2 names
  // station 8 and system 14 names station 2. The HUD changes colour and shows a message only on
  // its first hit; its second hit only raises the damage level to 2.
  const Case cases[] = {
      {"a station 6..10 system, first hit", 2, 1, {"message 'STATION 8' 4", "hud damage 0"}},
      {"a station 0..5 system, second hit", 14, 2, {"message 'STATION 2' 4", "hud damage 0"}},
      {"the HUD", 5, 1, {"hud colour 6", "message 'HUD HIT' 4", "hud damage 1"}},
      {"the HUD again", 5, 2, {"hud damage 2"}},
      {"the instruments", 6, 1, {"message 'INSTR HIT' 4", "hud damage 0"}},
      {"the left engine", 18, 1, {"message 'L ENGINE' 4", "hud damage 0"}},
      {"stick jitter", 23, 1, {"message 'STICK HIT' 4", "hud damage 0"}},
      {"the jammers", 25, 1, {"message 'JAM HIT' 4", "hud damage 0"}},
      {"the flares", 27, 1, {"message 'FLARES HIT' 4", "hud damage 0"}},
      {"the chaff", 28, 1, {"message 'CHAFF HIT' 4", "hud damage 0"}},
      {"the crew", 29, 1, {"bullet hole", "message 'CREW HIT' 4", "hud damage 0"}},
      {"the crew again", 29, 2, {"bullet hole", "message 'CREW HIT 2' 4", "hud damage 0"}},
  };
  for (const Case& c : cases) {
    DamageWorld w({{c.system, 100, 3, 7}});
    WeaponStations& ws = weapon_stations;
    ws.count = 11;
    // The comma operator makes both assignments for each station.
    for (int s = 0; s < 11; s++) ws.def[s] = SEEKER, ws.rounds[s] = 2;
    ws.selected = 2;
    ws.selected_def = SEEKER;
    ws.decoys_a = ws.decoys_b = 5;
    w.ctx->jammer[0] = w.ctx->jammer[1] = 1;
    w.ctx->seconds = 100;
    for (int k = 0; k < c.times; k++) {
      calls().clear();
      // Draw 0 is within E = 31, draw 0 picks the only entry, and 3 serves effects that draw, such
      // as the crew's 3 minutes. calls() is cleared before each hit, so only the last hit's calls
      // are compared.
      w.hit(45, "0,0,3");
    }
    EXPECT_EQ(calls(), c.calls) << c.name;
    EXPECT_EQ(damage_state.system_hits[c.system], c.times) << c.name;
    EXPECT_EQ(damage_state.hits, c.times) << c.name;
    EXPECT_EQ(damage_state.damage_points, 14 * c.times) << c.name;  // cost 7 at scale 128 / 64
    // This mirrors the station mapping. A second hit on a station clears its weapon and rounds,
    // and also clears selected_def when that station is the selected one (2).
    const int station = c.system <= 4 ? c.system + 6 : c.system >= 12 && c.system <= 17 ? c.system - 12 : -1;
    if (station >= 0) {
      EXPECT_EQ(ws.def[station], c.times > 1 ? 0 : SEEKER) << c.name;
      EXPECT_EQ(ws.rounds[station], c.times > 1 ? 0 : 2) << c.name;
      EXPECT_EQ(ws.selected_def, station == 2 && c.times > 1 ? 0 : SEEKER) << c.name;
    }
    EXPECT_EQ(ws.decoys_a, c.system == 27 ? 0 : 5) << c.name;
    EXPECT_EQ(ws.decoys_b, c.system == 28 ? 0 : 5) << c.name;
    EXPECT_EQ(w.ctx->jammer[0] + w.ctx->jammer[1], c.system == 25 ? 0 : 2) << c.name;
    // The left engine loses 10 + the draw of 3 = 13 of the 100.
    EXPECT_EQ(fm_i32(&w.ctx->fm, FMD_POWER_LIMIT), (c.system == 18 ? 100 - 13 : 100) * 256) << c.name;
    if (c.system == 29) {
      EXPECT_EQ(career.fate, c.times == 1 ? FATE_CREW_HIT : FATE_CREW_HIT_TWICE) << c.name;
      // The first: now + 3 x 60 + 600; the second: now + 90, though the first lay further ahead.
      EXPECT_EQ(damage_state.time_limit_second, c.times == 1 ? 100 + 180 + 600 : 190) << c.name;
    }
  }
}

TEST(Damage, BothEnginesHitTwiceLoseAllPower) {
  DamageWorld w({{18, 50, 2, 5}, {19, 50, 2, 5}});
  // 10 + 3 per hit until the fourth, which takes the 100 that is left.
  for (const char* picks : {"0,10,3", "0,60,3", "0,10,3"}) w.hit(45, picks);
  EXPECT_EQ(fm_i32(&w.ctx->fm, FMD_POWER_LIMIT), (100 - 39) * 256);
  // Draw 60 lands on engine 19 for its second hit. That hit draws nothing for its effect, so only
  // two draws are made.
  const uint32_t draws = w.hit(45, "0,60");
  EXPECT_EQ(draws, 2u);
  EXPECT_EQ(fm_i32(&w.ctx->fm, FMD_POWER_LIMIT), 0);
}

TEST(Damage, EffectsOverTime) {
  DamageWorld w({{20, 25, 2, 5}, {21, 25, 2, 5}, {22, 25, 2, 5}, {23, 25, 2, 5}});
  GameContext* ctx = w.ctx.get();
  // Sets the clock, runs one damage_frame, and returns the number of draws it made.
  auto at_second = [&](int s, const char* picks) {
    ctx->seconds = uint16_t(s);
    rng_set_picks(picks);
    const uint32_t before = rng_calls();
    damage_frame(ctx);
    rng_set_picks("");
    return rng_calls() - before;
  };
  // The engine failure is scheduled on the first odd second after its second hit.
  damage_state.system_hits[20] = 2;
  // The failure time is drawn only on odd seconds: 10 draws nothing, and 11 draws 7, giving 11 + 7
  // + 300 = 318.
  EXPECT_EQ(at_second(10, ""), 0u);
  EXPECT_EQ(at_second(11, "7"), 1u);
  EXPECT_EQ(damage_state.engine_failure_second, 11 + 7 + 300);
  EXPECT_EQ(at_second(13, ""), 0u);  // once
  calls().clear();
  // The first frame after 318 cuts the power to 0, shows its message, and resets the scheduled
  // second to DAMAGE_NONE.
  at_second(319, "");
  EXPECT_EQ(damage_state.engine_failure_second, DAMAGE_NONE);
  EXPECT_EQ(fm_i32(&ctx->fm, FMD_POWER_LIMIT), 0);
  EXPECT_EQ(calls(), std::vector<std::string>{"message 'ENGINE OUT' 4"});
  // The controls: each system hit twice halves the stick's reach.
  damage_state.system_hits[21] = 2;
  at_second(321, "");
  // From the 110 that damage_reset restores, one system hit twice leaves 55; with both hit twice
  // the reach is 0.
  EXPECT_EQ(ctx->fm.stick_x_max, 55);
  EXPECT_EQ(ctx->fm.stick_y_min, -55);
  damage_state.system_hits[22] = 2;
  at_second(323, "");
  EXPECT_EQ(ctx->fm.stick_x_max, 0);
  EXPECT_EQ(ctx->fm.stick_x_min, 0);
  // Jitter, every call: one hit waits 2 + r(5) s and kicks when r(16) > 6.
  damage_state.system_hits[23] = 1;
  damage_state.next_jitter_second = 0;
  // Draws: 1 sets the wait to 324 + 2 + 1; 7 exceeds 6, so there is a kick; 80 and 20 give offsets
  // 30 and -30.
  EXPECT_EQ(at_second(324, "1,7,80,20"), 4u);
  EXPECT_EQ(damage_state.next_jitter_second, 324 + 2 + 1);
  EXPECT_EQ(ctx->fm.stick_offset_x, 30);
  EXPECT_EQ(ctx->fm.stick_offset_y, -30);
  EXPECT_EQ(at_second(326, ""), 0u);
  // At 327 the jitter is due. Draw 0 sets the next wait, and 6 is not above 6, so the offsets are
  // reset to 0 with no kick.
  EXPECT_EQ(at_second(327, "0,6"), 2u);  // due: the offsets go to 0, no kick at 6
  EXPECT_EQ(ctx->fm.stick_offset_x, 0);
  // More hits: r(3) s and a kick above 1.
  damage_state.system_hits[23] = 2;
  // With two hits, the wait r(3) = 2 gives 331, and 2 exceeds 1, so there is a kick of 10 and -10.
  EXPECT_EQ(at_second(329, "2,2,60,40"), 4u);
  EXPECT_EQ(damage_state.next_jitter_second, 331);
  EXPECT_EQ(ctx->fm.stick_offset_x, 10);
  EXPECT_EQ(ctx->fm.stick_offset_y, -10);
}

TEST(Damage, TheCrewsTimeLimit) {
  DamageWorld w({{29, 100, 2, 5}});
  GameContext* ctx = w.ctx.get();
  ctx->seconds = 101;
  w.hit(45, "0,0,0");  // the limit: 101 + 600
  EXPECT_EQ(damage_state.time_limit_second, 701);
  std::vector<std::string> said_at;
  // The scan covers the warning at 701 - 60 = 641, which is odd, and the limit itself. end_second
  // is set 4 s after the limit, at 705.
  for (int s = 602; s <= 710; s++) {
    calls().clear();
    ctx->seconds = uint16_t(s);
    damage_frame(ctx);
    for (const std::string& c : calls()) said_at.push_back(std::to_string(s) + " " + c);
  }
  // The warning on the first odd second 60 s before, once; the end at the limit.
  EXPECT_EQ(said_at, (std::vector<std::string>{"641 message 'TIME SOON' 4", "701 message 'TIME OVER' 4"}));
  EXPECT_EQ(career.fate, FATE_TIME_EXPIRED);
  EXPECT_EQ(ctx->end_second, 705);
  EXPECT_NE(ctx->aircraft_state, GAME_FLYING);
}

TEST(Damage, GameTextsAtFarPointers) {
  struct Case {
    const char* name;
    uint16_t segment, offset;
    std::string want;
  };
  const uint32_t end = EXE_IMAGE_SIZE;
  // Segment 0 maps to image offset 0, and 0xF000 falls below the image. The XYZ case splits end -
  // 3 into a segment and a 0..15 offset the same way, so the read runs into the image's end with
  // no zero and returns the three letters.
  const Case cases[] = {
      {"the flight messages' segment", DAMAGE_TEXT_SEGMENT, 570, "HUD HIT"},
      {"segment 0 is image offset 0 + offset", 0, 0x200, "LOW TEXT"},
      {"segment 0xF000 lies below the image", 0xF000, 0x200, ""},
      {"past the image's end", 0xEFFF, 0xFFFF, ""},
      {"a text without its zero at the image's end", uint16_t(((end - 3 + 0x10000) >> 4) - 0x1000),
       uint16_t((end - 3 + 0x10000) & 15), "XYZ"},
      {"at most 63 characters", 0, 0x300, std::string(63, 'L')},
  };
  // No systems are needed; only the texts and the far-pointer mapping are tested.
  SynthExe exe = damage_image({});
  synth_exe_bytes(exe, 0x200, "LOW TEXT", 9);
  // XYZ fills the image's last 3 bytes with no terminating zero.
  synth_exe_bytes(exe, end - 3, "XYZ", 3);
  const std::string longer(80, 'L');
  // 80 characters are written, but the message is cut to 63.
  synth_exe_bytes(exe, 0x300, longer.c_str(), longer.size() + 1);
  // The image stays installed while the loop runs. wpn_outputs_default() at the end restores the
  // outputs so later tests do not record.
  ImageScope image(std::move(exe));
  wpn_outputs = recording_outputs();
  for (const Case& c : cases) {
    calls().clear();
    damage_message(c.segment, c.offset);
    EXPECT_EQ(calls(), std::vector<std::string>{"message '" + c.want + "' 4"}) << c.name;
  }
  wpn_outputs_default();
}

TEST(Damage, ResetAndTheDebriefsCopy) {
  DamageWorld w({{6, 100, 3, 5}});
  w.ctx->fm.stick_x_max = 3;
  // Each hit on system 6 with cost 5 adds 10 points, so two hits add 20.
  w.hit(45, "0,0");
  w.hit(45, "0,0");
  damage_state.system_hits[DAMAGE_CREW] = 2;
  damage_debrief_copy();
  EXPECT_EQ(career.damage_hits, 2);
  EXPECT_EQ(career.damage_points, 20);
  EXPECT_EQ(career.crew_hits, 2);
  DamageTotals t;
  damage_get(&t);
  EXPECT_EQ(t.hits, 2);
  // damage_set zeroes hits and points while setting the accumulated damage, the jitter second and
  // the time limit.
  damage_set(77, 5, 900);
  damage_get(&t);
  EXPECT_EQ(t.hits, 0);
  EXPECT_EQ(t.damage_points, 0);
  EXPECT_EQ(t.accumulated, 77);
  EXPECT_EQ(t.jitter_second, 5);
  EXPECT_EQ(t.time_limit_second, 900);
  career.fate = FATE_CRASHED;
  calls().clear();
  // damage_reset restores the fate, both scheduled seconds, engine_failure_armed at 100 and the
  // stick's 110. It also emits one "hud damage 0".
  damage_reset(w.ctx.get());
  EXPECT_EQ(career.fate, FATE_NORMAL);
  EXPECT_EQ(damage_state.time_limit_second, DAMAGE_NONE);
  EXPECT_EQ(damage_state.engine_failure_second, DAMAGE_NONE);
  EXPECT_EQ(damage_state.engine_failure_armed, 100);
  EXPECT_EQ(w.ctx->fm.stick_x_max, 110);
  EXPECT_EQ(calls(), std::vector<std::string>{"hud damage 0"});
}

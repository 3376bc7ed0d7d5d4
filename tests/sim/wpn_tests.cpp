// The weapons: launching into the ten slots, a guided weapon's flight against
// a static target with recorded draws (the hit roll, the damage, kills, score
// and wrecks), the rules that drop a target, the collision query that keeps
// the player's own weapons off the player, firing the stations, and the
// ZR_WPN_LIST dump.
#include "sim/wpn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "synthgame/ai_tables.h"
#include "synthgame/hardpoint_tables.h"
#include "tests/sim/wpn_fixture.h"

using namespace wpn_test;

namespace {

// The player at (x, 500, z); a launch point and a target ahead of it.
struct Shot {
  int32_t pos[3];
  int target_id = 0;
};

std::vector<int> g_events;  // id * 10 + event
void note_event(int id, int event) { g_events.push_back(id * 10 + event); }
std::vector<int> g_kill_alerts;
void note_kill(const int32_t p[3]) { g_kill_alerts.push_back(p[2] / FT); }

std::vector<int> g_mission_events;
void note_mission_event(int n) { g_mission_events.push_back(n); }
const MissionLogicOps MISSION_EVENTS = {nullptr, nullptr, note_mission_event, nullptr, 1};

}  // namespace

TEST(Weapons, ElevenLaunchesInOneFrameFillTheSlotsFromTenDown) {
  WpnWorld w;
  w.add_player(1000, 500, 1000);
  w.start();
  int32_t pos[3];
  WpnWorld::at(pos, 1000, 500, 1000);
  std::vector<int> got;
  for (int k = 0; k < 11; k++) {
    got.push_back(wpn_launch(SEEKER, w.index(1), 0, pos, 0, 0, 0));
    if (k < 10) {
      EXPECT_NE(wpn_slot(10 - k)->def, 0) << k;
      EXPECT_EQ(wpn_last_player_slot(), 10 - k) << k;
    }
  }
  EXPECT_EQ(got, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  w.frame();
  EXPECT_EQ(wpn_threat.weapons_in_flight, 10);
}

// A World whose pool ran out at the flight's start: the pooled objects that
// could not be made (index 0) leave their slots unused.
TEST(Weapons, SlotsWithoutAPooledObjectAreNeverUsed) {
  WpnWorld w;
  w.add_player(1000, 500, 1000);
  w.prefill = WORLD_POOL - 12;  // room for the ten weapons and two explosions, not the player
  w.start();
  ASSERT_EQ(w.object(1), nullptr);
  int32_t pos[3];
  WpnWorld::at(pos, 5000, 500, 5000);
  int launched = 0;
  for (int k = 0; k < 12; k++) launched += wpn_launch(SEEKER, 0, 0, pos, 0, 0, 0);
  EXPECT_EQ(launched, 10);
  const WpnEffects& e = wpn_effects();
  for (int k = 0; k < 4; k++) {
    w.ctx->ticks = uint32_t(k);
    wpn_explosion(pos, true, false);
  }
  // The two slots that have an object (0 and 1) take turns; slot 8 has none.
  EXPECT_EQ(e.explosions[1].serial, 3);
  EXPECT_EQ(e.explosions[0].serial, 4);
  EXPECT_EQ(e.explosions[8].serial, 0);
  wpn_smoke(pos, 1);
  wpn_crater(pos[0], pos[2]);
  EXPECT_EQ(e.active_smokes, 0);
  EXPECT_EQ(wpn_decoy_spawn(720, WPN_DECOY_FLARE), 0);
  w.frames(50);
  EXPECT_EQ(wpn_threat.weapons_in_flight, 10);
}

TEST(Weapons, ALaunchFillsItsSlot) {
  struct Case {
    const char* name;
    uint16_t def;
    int32_t speed;
    bool at_player;
    int32_t want_speed;
    int arming, end;  // seconds after the launch, -1: 0
    bool keeps_target, radar;
    int16_t inbound;
  };
  const Case cases[] = {
      {"the minimum speed", SEEKER, 0, false, 1000 << 8, -1, 20, true, false, 0},
      {"a faster launcher", SEEKER, 1500 << 8, false, 1500 << 8, -1, 20, true, false, 0},
      {"a 60 ft fuze arms after 2 s", ARMED, 0, false, 1000 << 8, 2, 20, true, false, 0},
      {"unguided: no target", DUMB, 0, false, 1000 << 8, -1, 20, false, false, 0},
      {"at the player: inbound", SEEKER, 0, true, 1000 << 8, -1, 20, true, false, 1},
      {"on the cockpit radar", RADAR, 0, false, 1000 << 8, -1, 0, true, true, 0},
  };
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    const int other = w.add(TARGET, ENEMY, 3000, 0, 3000);
    w.start();
    w.ctx->ticks = 7 * 256 + 10;
    w.ctx->seconds = 7;
    int32_t pos[3];
    WpnWorld::at(pos, 2000, 100, 2000);
    const int target = c.at_player ? w.index(1) : w.index(other);
    ASSERT_EQ(wpn_launch(c.def, w.index(other), c.speed, pos, 100, 2870, target), 1) << c.name;
    const WeaponSlot& s = *wpn_slot(10);
    EXPECT_EQ(s.speed, c.want_speed) << c.name;
    EXPECT_EQ(s.arming_second, c.arming < 0 ? 0 : 7 + c.arming) << c.name;
    EXPECT_EQ(s.end_second, 7 + c.end) << c.name;
    EXPECT_EQ(s.next_check_second, 8) << c.name;
    EXPECT_EQ(s.target, c.keeps_target ? target : 0) << c.name;
    EXPECT_EQ(s.launcher, w.index(other)) << c.name;
    EXPECT_EQ(s.owner, w.index(other)) << c.name;
    EXPECT_EQ(wpn_threat.inbound[0], c.inbound) << c.name;
    const WorldObject* o = w.ctx->world.pool.data() + (s.object - 1);
    EXPECT_EQ(o->desc, MISSILE) << c.name;
    EXPECT_EQ(o->flags, c.radar ? 0x2001 : 0x0001) << c.name;
    EXPECT_EQ(o->heading, 100) << c.name;
    EXPECT_EQ(o->pitch, 2870) << c.name;
    EXPECT_EQ(called("radar"), c.radar) << c.name;
    EXPECT_EQ(wpn_last_player_slot(), 0) << c.name;
  }
}

// Every weapon of the synthetic game's armed classes, launched at speed 0 as a
// site launches it (and a flight script's launch line): it flies and hits the
// player standing in the air at its firing range straight ahead, before its
// lifetime is out.
TEST(Weapons, EveryAiWeaponOfTheSyntheticGameReachesItsFiringRange) {
  const uint16_t classes[] = {SYNTH_CLASS_FIGHTER,  SYNTH_CLASS_INTERCEPTOR, SYNTH_CLASS_AI_HELICOPTER,
                              SYNTH_CLASS_SAM_SITE, SYNTH_CLASS_AA_GUN,      SYNTH_CLASS_ENEMY_FIGHTER,
                              SYNTH_CLASS_TANK,     SYNTH_CLASS_SAM};
  for (uint16_t cls : classes) {
    for (int slot = 0; slot < 2; slot++) {
      WpnWorld w(synth_exe_default_image());
      const uint16_t def = exe_ds_word(uint16_t(cls + 12 + 2 * slot));
      ASSERT_TRUE(def || slot == 1) << std::hex << cls;  // every one of them is armed
      if (!def) continue;
      const int32_t range = exe_ds_word(uint16_t(def + 34));
      w.add_player(20000, 500, 20000 + range);
      const int launcher = w.add(exe_ds_word(cls), cls, 20000, 0, 20000);
      w.start();
      int32_t pos[3];
      WpnWorld::at(pos, 20000, 504, 20000);
      rng_set_picks("0,63");  // the hit roll made, the most damage
      ASSERT_EQ(wpn_launch_ids(def, launcher, 0, pos, 0, 0, 1), 1);
      const uint16_t end = wpn_slot(10)->end_second;
      while (wpn_slot(10)->def && w.ctx->seconds < end) w.frame();
      EXPECT_EQ(wpn_slot(10)->def, 0) << std::hex << cls << " def " << def;
      EXPECT_TRUE(w.ctx->light_end[0] || w.ctx->light_end[1]) << std::hex << cls << " def " << def;
    }
  }
}

// Every guided weapon of the synthetic game's pylons that does not fall,
// launched at speed 0 (so at its minimum speed) late in a game second with
// no target, in frames of 1 to 128 ticks: it flies straight on at least as
// far as its flight reach says before its lifetime ends, and not much
// farther than its top speed takes it in the second that reach leaves out.
TEST(Weapons, APylonWeaponFliesAtLeastItsFlightReach) {
  bool tried = false;
  for (int kind = 1; kind < SYNTH_WEAPON_KINDS; kind++) {
    for (int dt : {1, 6, 24, 128}) {
      const uint16_t def = synth_pylon_station(kind).def;
      WpnWorld w(synth_exe_default_image());
      if (!exe_ds_byte(uint16_t(def + WPN_DEF_GUIDED)) || (exe_ds_byte(uint16_t(def + WPN_DEF_FLAGS)) & WPN_FALLS))
        continue;
      tried = true;
      w.add_player(20000, 20000, 20000);
      w.start();
      w.ctx->ticks = 7 * 256 + 256 - uint32_t(dt);
      w.ctx->seconds = 7;
      int32_t pos[3];
      WpnWorld::at(pos, 20000, 20000, 30000);
      ASSERT_EQ(wpn_launch(def, w.index(1), 0, pos, 0, 0, 0), 1) << kind;
      const WorldObject* o = w.ctx->world.pool.data() + (wpn_slot(10)->object - 1);
      int32_t flown = 0;
      while (wpn_slot(10)->def) {
        flown = o->z / FT - 30000;
        w.frame(dt);
      }
      const int32_t reach = wpn_flight_reach(def);
      EXPECT_GE(flown, reach) << "kind " << kind << ", frames of " << dt;
      EXPECT_LT(flown, reach * 64 / 63 + 2 * exe_ds_word(uint16_t(def + WPN_DEF_MAX_SPEED)))
          << "kind " << kind << ", frames of " << dt;
    }
  }
  EXPECT_TRUE(tried);
}

// A guided weapon launched 400 ft short of a target on the ground with the
// draws recorded: the hit roll, then the damage draw of the detonation.
TEST(Weapons, AGuidedWeaponAgainstAStaticTarget) {
  struct Case {
    const char* name;
    uint16_t cls;
    int32_t target_y;
    bool by_player, in_box;
    const char* picks;  // roll, damage
    int want_hp, want_score;
    uint16_t want_cls, want_desc;
    std::vector<int> events;
    int kills;  // the second counter (kind 1)
  };
  const Case cases[] = {
      // L = 64 x 4 x (20000 - 600) / 20000 = 248 for a launcher 600 ft away: a roll of 249 misses.
      {"a missed roll: the target is dropped, the dive ends in the ground", ENEMY, 0, false, false, "249", 40, 0, ENEMY,
       TARGET, {}, 0},
      {"the roll that just hits", ACTOR, 0, false, false, "248,0", 5, 0, ACTOR, TARGET, {34}, 0},
      // D = (0 + 224) x 40 >> 8 = 35; (63 + 224) x 40 >> 8 = 44.
      {"the player's hit damages", ENEMY, 0, true, false, "255,0", 5, 0, ENEMY, TARGET, {}, 0},
      {"another's hit on an object that does not act", ENEMY, 0, false, false, "0,63", 40, 0, ENEMY, TARGET, {}, 0},
      {"destroyed in the battle box", ENEMY, 0, true, true, "0,63", 0, 10, WPN_CLASS_DESTROYED, RUBBLE, {}, 0},
      {"destroyed outside the box", ENEMY, 0, true, false, "0,63", 0, -40, WPN_CLASS_DESTROYED, RUBBLE, {}, 0},
      {"an own object destroyed", OWN, 0, true, true, "0,63", 0, -40, WPN_CLASS_DESTROYED, RUBBLE, {}, 0},
      {"an acting enemy scores outside the box", ACTOR, 0, true, false, "0,63", 0, 10, WPN_CLASS_DESTROYED, RUBBLE,
       {34}, 0},
      {"an acting enemy destroyed by another", ACTOR, 0, false, false, "0,63", 0, 0, WPN_CLASS_DESTROYED, RUBBLE, {34},
       0},
      // Who shot an airborne object down: a kill only for the player's weapon on an enemy.
      {"airborne and acting: it falls, a kill", ACTOR, 300, true, false, "0,63", 0, 10, ACTOR, TARGET, {34, 35}, 1},
      {"an own aircraft shot down by the player: the penalty, no kill", WINGMAN, 300, true, false, "0,63", 0, -40,
       WINGMAN, TARGET, {34, 35}, 0},
      {"an enemy aircraft shot down by another: no score, no kill", ACTOR, 300, false, false, "0,63", 0, 0, ACTOR,
       TARGET, {34, 35}, 0},
      {"an own aircraft shot down by another: no score, no kill", WINGMAN, 300, false, false, "0,63", 0, 0, WINGMAN,
       TARGET, {34, 35}, 0},
  };
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 500, -1000);
    const int launcher = w.add(TARGET, OWN, 1000, 0, 400);
    const int target = w.add(TARGET, c.cls, 1000, c.target_y, 1000);
    if (c.in_box) {
      const int32_t box[4] = {0, 2000 * FT, 0, 2000 * FT};
      std::copy(box, box + 4, mission_state.target_area);
    }
    w.start();
    g_events.clear();
    g_kill_alerts.clear();
    wpn_hooks = {note_event, note_kill};
    int32_t pos[3];
    WpnWorld::at(pos, 1000, c.target_y + 10, 600);
    const uint32_t before = rng_calls();
    rng_set_picks(c.picks);
    ASSERT_EQ(wpn_launch(SEEKER, c.by_player ? w.index(1) : w.index(launcher), 0, pos, 0, 0, w.index(target)), 1);
    // The launcher's position decides L: the player's lies 2000 ft away (L = 230 + 100).
    w.frames(30);
    EXPECT_EQ(wpn_slot(10)->def, 0) << c.name;
    // The roll, and the damage draw of a detonation at the target.
    EXPECT_EQ(rng_calls() - before, std::string(c.picks).find(',') == std::string::npos ? 1u : 2u) << c.name;
    EXPECT_EQ(wpn_object_hp(target), c.want_hp) << c.name;
    EXPECT_EQ(career.mission_score, c.want_score) << c.name;
    EXPECT_EQ(mission_object(target)->cls, c.want_cls) << c.name;
    EXPECT_EQ(w.object(target)->desc, c.want_desc) << c.name;
    EXPECT_EQ(g_events, c.events) << c.name;
    EXPECT_EQ(career.kills[1], c.kills) << c.name;
    EXPECT_EQ(career.kills[0], 0) << c.name;
    const bool destroyed = c.want_hp == 0;
    EXPECT_EQ(called("sound 9"), destroyed) << c.name;
    EXPECT_EQ(g_kill_alerts.size(), size_t(destroyed && c.cls != OWN && c.cls != WINGMAN ? 1 : 0)) << c.name;
    // The burst: burning where a wreck was made, a flash where something burned.
    const WpnEffects& e = wpn_effects();
    const ExplosionSlot& x = e.explosions[WPN_EXPLOSIONS - 1];
    EXPECT_EQ(x.burning, c.want_desc == RUBBLE) << c.name;
    EXPECT_EQ(x.flash, destroyed) << c.name;
  }
}

TEST(Weapons, TheOneDamageClassKeepsItsHitPoints) {
  struct Case {
    uint8_t hp;
    int want_hp;
    bool destroyed;
  };
  for (const Case& c : {Case{1, 1, true}, Case{2, 2, false}}) {
    WpnWorld w;
    w.ds8(SYNTH_CLASS_BUNKER + 11, c.hp);
    w.add_player(1000, 500, -1000);
    const int target = w.add(TARGET, SYNTH_CLASS_BUNKER, 1000, 0, 1000);
    w.start();
    int32_t pos[3];
    WpnWorld::at(pos, 1000, 10, 600);
    rng_set_picks("0,0");
    wpn_launch(SEEKER, w.index(1), 0, pos, 0, 0, w.index(target));
    w.frames(30);
    EXPECT_EQ(wpn_object_hp(target), c.want_hp) << int(c.hp);
    EXPECT_EQ(called("sound 9"), c.destroyed) << int(c.hp);
    EXPECT_EQ(mission_object(target)->cls, c.destroyed ? WPN_CLASS_DESTROYED : SYNTH_CLASS_BUNKER) << int(c.hp);
  }
}

TEST(Weapons, AWeaponOfLifetimeZeroEndsOnTheNextFrame) {
  for (uint16_t def : {RADAR, DUMB}) {
    WpnWorld w;
    w.ds8(DUMB + 32, 0);
    w.add_player(1000, 5000, 1000);
    w.start();
    int32_t pos[3];
    WpnWorld::at(pos, 2000, 3000, 2000);
    wpn_launch(def, 0, 0, pos, 0, 0, 0);
    w.frame();
    EXPECT_EQ(wpn_slot(10)->def, 0) << def;
    const WorldObject* burst = w.ctx->world.pool.data() + (wpn_effects().explosions[8].object - 1);
    // A guided one bursts in the air, an unguided one just ends.
    EXPECT_EQ((burst->flags & WOBJ_SHOWN) != 0, def == RADAR) << def;
    if (def == RADAR) {
      EXPECT_EQ(burst->y, 3000 * FT);
    }
  }
}

// On the first frame of a new game second a weapon drops a target for which
// 16 (target x >= x) + (target z >= z) equals (heading >= 720).
TEST(Weapons, TheQuadrantRuleDropsATargetOncePerSecond) {
  struct Case {
    const char* name;
    uint16_t def;
    int16_t heading;
    int32_t dx, dz;  // the target from the weapon, ft
    uint32_t ticks;  // the clock at the launch: 250 crosses into a new second
    bool dropped;
  };
  const Case cases[] = {
      {"heading 0, target on the -x -z side", SEEKER, 0, -5000, -5000, 250, true},
      {"heading 0, target on the +x +z side", SEEKER, 0, 5000, 5000, 250, false},
      {"heading 720, target on the -x +z side", SEEKER, 720, -5000, 5000, 250, true},
      {"heading 720, target on the -x -z side", SEEKER, 720, -5000, -5000, 250, false},
      {"heading 1440, target on the +x -z side", SEEKER, 1440, 5000, -5000, 250, false},
      {"no new second", SEEKER, 0, -5000, -5000, 100, false},
      {"a sure-hit weapon", SURE, 0, -5000, -5000, 250, false},
  };
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    const int target = w.add(TARGET, ENEMY, 20000 + c.dx, 0, 20000 + c.dz);
    w.start();
    w.ctx->ticks = c.ticks;
    w.ctx->seconds = 0;
    int32_t pos[3];
    WpnWorld::at(pos, 20000, 100, 20000);
    wpn_launch(c.def, w.index(1), 0, pos, c.heading, 0, w.index(target));
    w.frame();
    EXPECT_EQ(wpn_slot(10)->target, c.dropped ? 0 : w.index(target)) << c.name;
  }
}

// A weapon whose roll missed flies on through an object weapons pass
// through, and bursts (not direct) on the next one.
TEST(Weapons, AMissedWeaponFliesThroughAPassThroughObject) {
  for (uint16_t first : {GHOST, OWN}) {
    WpnWorld w;
    w.add_player(1000, 500, -3000);
    const int launcher = w.add(TARGET, OWN, 1000, 0, -8000);  // L = 140: a roll of 255 misses
    w.add(TARGET, first, 1000, 0, 1000);
    const int behind = w.add(TARGET, ENEMY, 1000, 0, 1300);
    w.start();
    int32_t pos[3];
    WpnWorld::at(pos, 1000, 10, 800);
    const uint32_t before = rng_calls();
    rng_set_picks("255,0");
    wpn_launch(SEEKER, w.index(launcher), 0, pos, 0, 0, 0);
    w.frames(30);
    EXPECT_EQ(rng_calls() - before, 2u) << first;
    const WorldObject* burst = w.ctx->world.pool.data() + (wpn_effects().explosions[8].object - 1);
    EXPECT_NEAR(burst->z / FT, first == GHOST ? 1270 : 970, 30) << first;
    EXPECT_EQ(wpn_object_hp(behind), 40) << first;
  }
}

TEST(Weapons, TheQueryKeepsThePlayersOwnWeaponOffThePlayer) {
  struct Case {
    const char* name;
    bool from_player;
    bool hits_player;
  };
  for (const Case& c : {Case{"the player's own, launched inside its box", true, false},
                        Case{"another's, launched at the same point", false, true}}) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    const int other = w.add(TARGET, OWN, 5000, 0, 5000);
    w.start();
    int32_t pos[3];
    WpnWorld::at(pos, 1000, 500, 1000);
    rng_set_picks("0,0");
    wpn_launch(DUMB, c.from_player ? w.index(1) : w.index(other), 0, pos, 0, 0, 0);
    w.frames(3);
    EXPECT_EQ(wpn_slot(10)->def == 0, c.hits_player) << c.name;
    EXPECT_EQ(called("sound 16"), c.hits_player) << c.name;  // a light hit of a burning weapon: 35 points
    EXPECT_EQ(w.ctx->light_end[1] != 0, c.hits_player) << c.name;
  }
}

TEST(Weapons, AnEnemyWeaponFindsThePlayerThroughTheGlobalList) {
  WpnWorld w;
  w.add_player(1000, 500, 1000);
  const int site = w.add(TARGET, OWN, 30000, 0, 30000);
  w.start();
  // The player has flown far from where the trees hold it.
  w.object(1)->x = 25000 * FT;
  w.object(1)->z = 25000 * FT;
  int32_t pos[3];
  WpnWorld::at(pos, 25000, 500, 24700);
  rng_set_picks("0,0");
  ASSERT_EQ(wpn_launch(SEEKER, w.index(site), 0, pos, 0, 0, w.index(1)), 1);
  EXPECT_EQ(wpn_threat.inbound[0], 1);
  w.frames(20);
  EXPECT_EQ(wpn_slot(10)->def, 0);
  EXPECT_TRUE(called("sound 15"));
  EXPECT_EQ(wpn_threat.inbound[0], 0);
}

TEST(Weapons, FiringTheStations) {
  struct Case {
    const char* name;
    uint16_t def;
    uint16_t rounds, per_shot;
    bool slots_full, objective, forward;
    int tier;
    uint16_t want_rounds;
    bool launched, event69, keeps_designation;
  };
  const Case cases[] = {
      {"the gun on an objective: no slot, event 69", WPN_DEF_GUN, 10, 5, false, true, true, 0, 9, false, true, true},
      {"the gun on another object", WPN_DEF_GUN, 10, 5, false, false, true, 0, 9, false, false, true},
      {"the gun with every slot busy", WPN_DEF_GUN, 10, 5, true, true, true, 0, 9, false, true, true},
      {"a missile: rounds per shot", SEEKER, 5, 2, false, false, true, 0, 3, true, false, true},
      {"fewer rounds than a shot", SEEKER, 1, 2, false, false, true, 0, 0, true, false, true},
      {"no free slot keeps the rounds", SEEKER, 5, 2, true, false, true, 0, 5, false, false, true},
      {"an outside view at tier 2 drops the designation", SEEKER, 5, 2, false, false, false, 2, 3, true, false, false},
      {"an outside view at tier 1 keeps it", SEEKER, 5, 2, false, false, false, 1, 3, true, false, true},
  };
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    const int target = w.add(TARGET, ENEMY, 1000, 0, 4000);
    w.mission.object(target).objective = c.objective;
    mission_state.logic = &MISSION_EVENTS;
    mission_state.tier = c.tier;
    w.start();
    g_mission_events.clear();
    w.ctx->designated_target = uint16_t(target);
    w.ctx->forward_view = c.forward;
    int32_t pos[3];
    WpnWorld::at(pos, 9000, 500, 9000);
    if (c.slots_full)
      for (int k = 0; k < WPN_SLOTS; k++) wpn_launch(DUMB, 0, 0, pos, 0, 0, 0);
    WeaponStations& ws = weapon_stations;
    ws.count = 2;
    ws.def[1] = c.def;
    ws.rounds[1] = c.rounds;
    ws.rounds_per_shot[1] = c.per_shot;
    ws.selected = 1;
    ws.selected_def = c.def;
    calls().clear();
    wpn_fire(w.ctx.get());
    EXPECT_EQ(ws.rounds[1], c.want_rounds) << c.name;
    EXPECT_EQ(called("gun"), c.def == WPN_DEF_GUN) << c.name;
    EXPECT_EQ(called(said("launch sound %04x", unsigned(MISSILE))), c.launched) << c.name;
    EXPECT_EQ(g_mission_events, c.event69 ? std::vector<int>{69} : std::vector<int>{}) << c.name;
    EXPECT_EQ(w.ctx->designated_target != 0, c.keeps_designation) << c.name;
    if (c.launched) {
      const WeaponSlot& s = *wpn_slot(10);
      EXPECT_EQ(s.target, c.keeps_designation ? w.index(target) : 0) << c.name;
      EXPECT_EQ(s.launcher, w.index(1)) << c.name;
      // The pylon of station 1: the image's offsets are 0, the aircraft's pitch - 40.
      const WorldObject* o = w.ctx->world.pool.data() + (s.object - 1);
      EXPECT_EQ(o->x, w.object(1)->x) << c.name;
      EXPECT_EQ(o->pitch, 2840) << c.name;
    }
    mission_state.logic = nullptr;
  }
}

TEST(Weapons, StationSelectionSkipsEmptyStations) {
  struct Case {
    int from, step, want;
  };
  WeaponStations& ws = weapon_stations;
  for (const Case& c : {Case{0, 1, 2}, Case{2, 1, 4}, Case{4, 1, 0}, Case{0, -1, 4}, Case{2, -1, 0}}) {
    ws = WeaponStations{};
    ws.count = 5;
    const uint16_t defs[5] = {WPN_DEF_GUN, SEEKER, DUMB, 0, SURE};
    const uint16_t rounds[5] = {10, 0, 3, 5, 1};  // station 1 is spent, station 3 empty
    for (int k = 0; k < 5; k++) ws.def[k] = defs[k], ws.rounds[k] = rounds[k];
    ws.selected = c.from;
    wpn_next_station(c.step);
    EXPECT_EQ(ws.selected, c.want) << c.from << " " << c.step;
    EXPECT_EQ(ws.selected_def, defs[c.want]) << c.from << " " << c.step;
  }
  // Nothing else to choose: back at the start; a selection past the stations
  // takes one round and ends where it lands.
  ws = WeaponStations{};
  ws.count = 3;
  ws.def[1] = SEEKER;
  ws.selected = 1;
  wpn_next_station(1);
  EXPECT_EQ(ws.selected, 1);
  ws.selected = 11;
  wpn_next_station(1);
  EXPECT_GE(ws.selected, 0);
  EXPECT_LT(ws.selected, 3);
}

TEST(Weapons, AWreckTakesItsTablesType) {
  struct Case {
    const char* name;
    uint16_t desc;
    uint16_t flags;  // world flags before
    uint16_t want_desc;
    bool keeps_attitude;
    int32_t want_y;  // feet
  };
  const Case cases[] = {
      {"in the table", TARGET, 0x0001, RUBBLE, true, 11},
      {"not in the table: the small wreck", MISSILE, 0x0001, SYNTH_DESC_WRECK_SMALL, false, 12},
      {"the small wreck keeps a no-rotation object's attitude", MISSILE, 0x0003, SYNTH_DESC_WRECK_SMALL, true, 12},
  };
  for (const Case& c : cases) {
    WpnWorld w;
    w.add_player(1000, 500, 1000);
    const int id = w.add(c.desc, ENEMY, 2000, 10, 2000, 300);
    w.start();
    WorldObject* o = w.object(id);
    o->pitch = 100;
    o->roll = 200;
    o->flags = c.flags;
    collide_set_flags(id, 0x9D01);
    wpn_wreck_id(id);
    EXPECT_EQ(o->desc, c.want_desc) << c.name;
    EXPECT_EQ(o->y, c.want_y * FT) << c.name;
    EXPECT_EQ(o->pitch, c.keeps_attitude ? 100 : 0) << c.name;
    EXPECT_EQ(o->roll, c.keeps_attitude ? 200 : 0) << c.name;
    EXPECT_EQ(o->flags, (0x9D00 | (c.flags & 1)) & 0x4AFF) << c.name;
    EXPECT_EQ(collide_get_flags(id), o->flags) << c.name;
    EXPECT_EQ(mission_object(id)->cls, WPN_CLASS_DESTROYED) << c.name;
    EXPECT_EQ(collide_world()->entries[size_t(id)].cls, WPN_CLASS_DESTROYED) << c.name;
    EXPECT_EQ(collide_world()->entries[size_t(id)].desc, c.want_desc) << c.name;
    // A wreck made a wreck again stays as it lies.
    wpn_wreck_id(id);
    EXPECT_EQ(o->desc, c.want_desc) << c.name;
    EXPECT_EQ(o->y, c.want_y * FT) << c.name;
  }
}

// An object sent up again as another class (the air defence's launch) is
// that class to the weapons and the collisions: its hit points the class's,
// its collision entry the one the build makes for the class, switched on.
TEST(Weapons, AnObjectMadeWholeAgainIsItsNewClassToTheWeaponsAndTheCollisions) {
  WpnWorld w;
  w.ds8(ACTOR + WPN_CLASS_HIT_POINTS, 7);
  w.add_player(1000, 500, 1000);
  const int sent = w.add(TARGET, ENEMY, 2000, 0, 2000, 0, 1);
  const int built = w.add(TARGET, ACTOR, 3000, 0, 2000, 0, 1);
  w.start();
  collide_set_disabled(sent, true);
  ASSERT_EQ(wpn_object_hp(sent), 40);
  mission_object(sent)->cls = ACTOR;
  wpn_object_renew(sent);
  EXPECT_EQ(wpn_object_hp(sent), 7);
  EXPECT_EQ(collide_get_flags(sent), collide_get_flags(built));
  EXPECT_TRUE(collide_get_flags(sent) & COLLIDE_ENABLED);
  EXPECT_EQ(collide_world()->entries[size_t(sent)].cls, ACTOR);
  EXPECT_EQ(collide_world()->entries[size_t(sent)].class_ai, collide_world()->entries[size_t(built)].class_ai);
}

TEST(Weapons, TheListDumpNamesSlotsStationsAndNearbyObjects) {
  WpnWorld w;
  w.add_player(1000, 500, 1000);
  const int near = w.add(TARGET, ENEMY, 1200, 0, 900);
  w.add(TARGET, ENEMY, 9000, 0, 9000);
  mission_state.slot_ids[1] = uint16_t(near);
  weapon_stations.count = 1;
  weapon_stations.def[0] = SEEKER;
  weapon_stations.rounds[0] = 2;
  weapon_stations.rounds_per_shot[0] = 1;
  // The class's name lies at the data segment's end: read within the image.
  w.ds8(ENEMY + 4, 0xFC);
  w.ds8(ENEMY + 5, 0xFF);
  for (int k = 0; k < 4; k++) w.ds8(uint16_t(0xFFFC + k), uint8_t('A' + k));
  setenv("ZR_WPN_LIST", "1000", 1);
  testing::internal::CaptureStderr();
  w.start();
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ZR_WPN_LIST");
  // The world object by its index in the pool, the same in every run.
  EXPECT_NE(err.find("slot 0 id 0 cls 0000 desc 0000 robj 0 at 0,0,0 flags 0000/0000\n"), std::string::npos) << err;
  EXPECT_NE(err.find("slot 1 id 2 cls 6400 desc 6000 robj " + std::to_string(w.index(near)) +
                     " at 1200,0,900 flags 1103/1903\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("station 0 def 7000 rounds 2 kind 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("obj 2 cls 6400 'ABCD' hp 40 flags 1903 rel 200,-500,-100\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("obj 3 "), std::string::npos) << err;
}

// The HUD: its readouts, tapes, heading letters, steering cues, weapon and
// target lines where they stand; the message line's limits; what damage and
// ejection leave; bullet holes from recorded draws; the gun sight's ring.
#include "flight/hud.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/rng.h"
#include "flight/game.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "sim/fm.h"
#include "synthgame/exe_builder.h"
#include "synthgame/hardpoint_tables.h"
#include "tests/flight/panel_fixture.h"
#include "tests/support/mission_scope.h"

namespace {

constexpr uint8_t INK = 4;  // the HUD's colour by day
constexpr int CY = 99;      // the full-screen view's centre row

void fly_at(GameContext* ctx, int heading) {
  ctx->fm.x = 100 << 16;
  ctx->fm.y = 5000 << 8;
  ctx->fm.z = 200 << 16;
  ctx->fm.heading = int16_t(heading);
}

}  // namespace

TEST(Hud, ReadoutsStandWhereTheyBelong) {
  struct Case {
    const char* name;
    std::function<void(GameContext*)> setup;
    std::string text;
    int x, y;
  };
  const auto waypoint = [](int32_t dx_ft, int32_t dz_ft, int count) {
    return [=](GameContext* ctx) {
      mission_state.waypoint_count = count;
      mission_state.selected_waypoint = 0;
      mission_state.waypoints[0] = {ctx->fm.x + dx_ft * 256, 0, ctx->fm.z + dz_ft * 256};
    };
  };
  const Case cases[] = {
      // The g readout shows 1 g more than the model's load, hundredths without a leading zero.
      {"g 0", [](GameContext* c) { fm_put32(&c->fm, FMD_G, 0); }, "G:1.0", 52, 1},
      {"g 13", [](GameContext* c) { fm_put32(&c->fm, FMD_G, 13); }, "G:1.5", 52, 1},
      // The heading tape's middle label: a letter at the cardinal points.
      {"heading 0", [](GameContext* c) { c->fm.heading = 0; }, "n", 158, 7},
      {"heading 720", [](GameContext* c) { c->fm.heading = 720; }, "w", 158, 7},
      {"heading 2160", [](GameContext* c) { c->fm.heading = 2160; }, "e", 158, 7},
      {"heading 80", [](GameContext* c) { c->fm.heading = 80; }, "35", 158, 7},
      {"zoom 7", [](GameContext* c) { c->zoom = 7; }, "X2", 4, 1},
      {"zoom 12", [](GameContext* c) { c->zoom = 12; }, "X64", 4, 1},
      // The speed tape's steps change at 200 km/h: the 200 label moves by a row.
      {"199 km/h", [](GameContext* c) { c->fm.speed_out = 182 << 8; }, " 200", 277, CY - 3},
      {"200 km/h", [](GameContext* c) { c->fm.speed_out = 183 << 8; }, " 200", 277, CY - 2},
      {"reversing", [](GameContext* c) { c->fm.speed_out = -(50 << 8); }, "   0", 277, CY - 2},
      // The steering cue to the waypoint: ahead, to the left (-x), to the right.
      {"waypoint ahead", waypoint(0, 9000, 1), "<|>", 156, 1},
      {"waypoint left", waypoint(-9000, 0, 1), "<|", 156, 1},
      {"waypoint right", waypoint(9000, 0, 1), " |>", 156, 1},
      {"no waypoint", waypoint(9000, 0, 0), "<|>", 156, 1},
      {"stall", [](GameContext* c) { fm_put16(&c->fm, FMD_STATUS, FM_STATUS_STALLED); }, "STALL", 148, 21},
      {"speed-up", [](GameContext* c) { c->speedup = 1; }, "T", 316, 1},
      {"cannon",
       [](GameContext*) {
         weapon_stations.selected = 0, weapon_stations.selected_def = SYNTH_DEF_CANNON;
         weapon_stations.rounds[0] = 500;
       },
       "GUN:500", 4, 193},
      {"no weapon",
       [](GameContext*) { weapon_stations.selected = 11, weapon_stations.selected_def = 0; },
       "* DAMAGED *:0", 4, 193},
      {"unnamed weapon",
       [](GameContext*) {
         weapon_stations.selected = 1, weapon_stations.selected_def = 0x7777;
         weapon_stations.rounds[1] = 3;
       },
       ":3", 4, 193},
  };
  for (const Case& c : cases) {
    PanelSession s;
    ASSERT_TRUE(s.fonts);
    MissionScope mission;
    fly_at(s.ctx, 0);
    s.ctx->fm.speed_out = 0;
    hud_init(s.ctx);
    c.setup(s.ctx);
    hud_draw(s.ctx);
    EXPECT_TRUE(text_at(s.pixels(), c.text, c.x, c.y, INK)) << c.name;
    hud_free();
  }
}

TEST(Hud, HeadingTapeTicks) {
  // The tape's ticks stand 10 px apart from x 131 - 2r (121 when r is 0),
  // r = the shown heading mod 5, to the first at or past 192; ten-degree
  // ticks are a row longer. Row 15 holds every tick, row 13 the long ones
  // (the steering frame's sides at 115 and 206 are left out).
  struct Case {
    int heading;  // fm_heading, 8 per degree
    std::vector<int> ticks, long_ticks;
  };
  const Case cases[] = {
      {0, {121, 131, 141, 151, 161, 171, 181, 191, 201}, {121, 141, 161, 181, 201}},  // 360: r 0
      {80, {121, 131, 141, 151, 161, 171, 181, 191, 201}, {121, 141, 161, 181, 201}},  // 350: r 0
      {8, {123, 133, 143, 153, 163, 173, 183, 193}, {123, 143, 163, 183}},            // 359: r 4
      {16, {125, 135, 145, 155, 165, 175, 185, 195}, {125, 145, 165, 185}},           // 358: r 3
      {32, {129, 139, 149, 159, 169, 179, 189, 199}, {129, 149, 169, 189}},           // 356: r 1
  };
  for (const Case& c : cases) {
    PanelSession s;
    ASSERT_TRUE(s.fonts);
    MissionScope mission;
    fly_at(s.ctx, c.heading);
    hud_init(s.ctx);
    hud_draw(s.ctx);
    auto inked = [&](int y) {
      std::vector<int> xs;
      for (int x = 116; x < 206; x++)
        if (s.pixels()[y * SCREEN_W + x] == INK) xs.push_back(x);
      return xs;
    };
    EXPECT_EQ(inked(15), c.ticks) << "heading " << c.heading;
    EXPECT_EQ(inked(13), c.long_ticks) << "heading " << c.heading;
    hud_free();
  }
}

TEST(Hud, TargetLineNamesTheDesignatedClass) {
  PanelSession s;
  MissionScope mission;
  // A class whose name word (+4) points at a text of the data segment.
  uint8_t* ds = exe_image.data + EXE_DS_BASE;
  const uint16_t cls = 0xD000, name = 0xD040;
  std::memcpy(ds + name, "SAM LAUNCHER", 13);
  ds[cls + 4] = uint8_t(name), ds[cls + 5] = uint8_t(name >> 8);
  const int id = mission.add(SYNTH_DESC_SAM, cls, 0, 0, 0);
  for (int objective : {0, 1}) {
    mission.object(id).objective = uint8_t(objective);
    std::memset(s.pixels(), 0, SCREEN_W * SCREEN_H);
    hud_init(s.ctx);
    s.ctx->designated_target = uint16_t(id);
    hud_draw(s.ctx);
    // Centred on the view: (159 - 24 + 1) & ~3 = 136.
    EXPECT_TRUE(text_at(s.pixels(), "SAM LAUNCHER", 136, 193, INK)) << objective;
    EXPECT_EQ(text_at(s.pixels(), "<< OBJECTIVE >>", 128, 181, INK), objective == 1);
  }
  std::memset(ds + cls, 0, 6);
  std::memset(ds + name, 0, 13);
}

TEST(Hud, MessageLineIsCutAndTimed) {
  PanelSession s;
  hud_init(s.ctx);
  std::string long_text;
  for (int k = 0; k < 100; k++) long_text += char('A' + k % 26);
  hud_message(long_text.c_str(), 5);
  EXPECT_EQ(std::string(hud_state()->message), long_text.substr(0, 95));
  EXPECT_EQ(hud_state()->message_x, -30);
  hud_draw(s.ctx);
  // Clipped at the frame's left edge: the ninth character is the first whole one.
  EXPECT_TRUE(text_at(s.pixels(), long_text.substr(8, 72), 2, 21, INK));
  // Shown until its five seconds are out.
  s.ctx->ticks = 5 * 256 - 1;
  hud_draw(s.ctx);
  EXPECT_NE(hud_state()->message[0], 0);
  s.ctx->ticks = 5 * 256;
  hud_draw(s.ctx);
  EXPECT_EQ(hud_state()->message[0], 0);
  // A message for 0 seconds has expired by the next drawing.
  std::memset(s.pixels(), 0, SCREEN_W * SCREEN_H);
  hud_message("GONE", 0);
  hud_draw(s.ctx);
  EXPECT_EQ(count_colour(s.pixels(), 0, 21, 320, 6, INK), 0);
  hud_free();
}

TEST(Hud, MessageClearEmptiesTheLineAtOnce) {
  PanelSession s;
  hud_init(s.ctx);
  hud_message("WAYPOINT", 5);
  hud_message_clear();
  EXPECT_EQ(hud_state()->message[0], 0);
  std::memset(s.pixels(), 0, SCREEN_W * SCREEN_H);
  hud_draw(s.ctx);
  EXPECT_EQ(count_colour(s.pixels(), 0, 21, 320, 6, INK), 0);
  hud_free();
}

TEST(Hud, DamageAndEjectionLeaveOnlyWhatTheyShould) {
  struct Case {
    const char* name;
    int damage;
    uint8_t ejected;
    bool hud, holes;
  };
  const Case cases[] = {
      {"intact", 0, 0, true, true},
      {"hit once", 1, 0, true, true},
      {"hit twice: only the bullet holes", 2, 0, false, true},
      {"ejected: nothing", 0, 1, false, false},
  };
  for (const Case& c : cases) {
    PanelSession s;
    hud_init(s.ctx);
    rng_set_picks("100,20,0");
    hud_bullet_hole_add();
    rng_set_picks("");
    hud_set_damage(c.damage);
    s.ctx->ejected = c.ejected;
    s.ctx->forward_view = c.ejected ? 0 : 1;
    hud_draw(s.ctx);
    if (c.ejected) hud_sight_draw(160, 60, 0, 1);  // the designator's sight goes too
    EXPECT_EQ(count_colour(s.pixels(), 0, 0, 320, 200, INK) > 0, c.hud) << c.name;
    EXPECT_EQ(count_colour(s.pixels(), 112, 31, 48, 37, 15) > 0, c.holes) << c.name;
    hud_free();
  }
}

TEST(Hud, BulletHolesFromRecordedDraws) {
  PanelSession s;
  hud_init(s.ctx);
  // Hole 0: the left half at (112, 31) alone; hole 1: the left half at
  // (16, 11) and the right half over hole 0's place.
  rng_set_picks("100,20,0,0,0,1,88,20,5,5,5");
  hud_bullet_hole_add();
  hud_bullet_hole_add();
  const uint32_t calls = rng_calls();
  hud_bullet_hole_add();  // a third is never added, and draws nothing
  EXPECT_EQ(rng_calls(), calls);
  rng_set_picks("");
  const HudState* h = hud_state();
  ASSERT_EQ(h->bullet_holes, 2);
  EXPECT_EQ(h->left_holes[0].x, 112);
  EXPECT_EQ(h->left_holes[0].y, 31);
  EXPECT_EQ(h->right_holes[0].x, 0);
  EXPECT_EQ(h->left_holes[1].x, 16);
  EXPECT_EQ(h->right_holes[1].x, 112);
  EXPECT_EQ(h->right_holes[1].y, 31);
  s.ctx->forward_view = 1;
  hud_draw(s.ctx);
  const uint8_t* px = s.pixels();
  // Inside the mask, off the cracks: the halves' own colours. Hole 0, drawn
  // last, covers hole 1's right half where both lie.
  EXPECT_EQ(px[(11 + 20) * SCREEN_W + 16 + 30], 7);
  EXPECT_EQ(px[(31 + 20) * SCREEN_W + 112 + 30], 7);
  // Outside the mask nothing is copied.
  EXPECT_EQ(px[(31 + 18) * SCREEN_W + 112 + 46], 0);
  // Outside the forward view no holes.
  std::memset(s.pixels(), 0, SCREEN_W * SCREEN_H);
  s.ctx->forward_view = 0;
  hud_draw(s.ctx);
  EXPECT_EQ(count_colour(s.pixels(), 0, 0, 320, 200, 7), 0);
  hud_free();
}

TEST(Hud, SightRingShrinksAsTheLockGrows) {
  struct Case {
    const char* name;
    int lethality, lock;
    int reach;  // the outer ring's half-size
  };
  const Case cases[] = {
      {"no lock", 0, 0, 9},
      {"lock in the low byte only", 0, 0x100, 9},
      {"lock at p 0", 0, 1, 27},
      {"lock at p 100", 256, 1, 10},
      {"lethality past p 100", 300, 1, 10},
  };
  for (const Case& c : cases) {
    PanelSession s;
    hud_init(s.ctx);
    hud_sight_draw(160, 60, c.lethality, c.lock);
    EXPECT_EQ(colour_bounds(s.pixels(), INK), (Bounds{160 - c.reach, 60 - c.reach, 160 + c.reach, 60 + c.reach}))
        << c.name;
    hud_free();
  }
}

TEST(Hud, ColourKeysWrapAround) {
  PanelSession s;
  hud_init(s.ctx);
  EXPECT_EQ(hud_colour_get(), 0xFF04);  // by day
  hud_colour_set(15);
  hud_colour_next();
  EXPECT_EQ(hud_colour_get(), 0xFF00);
  hud_colour_prev();
  EXPECT_EQ(hud_colour_get(), 0xFF0F);
  s.ctx->time_of_day = 4;
  hud_init(s.ctx);
  EXPECT_EQ(hud_colour_get(), 0xFF0E);
  hud_free();
}

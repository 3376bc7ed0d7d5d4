// The radar scope, compass and horizon: where the sweep finds objects and
// plots them, the contact slots and their colours, contacts lost, the
// schedule while weapons fly, the sweep cursor, the compass tape's ticks and
// letters, and the threat-direction lamps fed from the scope's contacts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flight/cockpit.h"
#include "flight/cockpit_internal.h"
#include "gameimage/mission.h"
#include "render/world.h"
#include "synthgame/cockpit_data.h"
#include "synthgame/custom_data.h"
#include "sim/wpn.h"
#include "synthgame/exe_builder.h"
#include "synthgame/weapon_tables.h"
#include "tests/flight/panel_fixture.h"
#include "tests/support/mission_scope.h"

namespace {

constexpr int32_t FT = 256;

// A loaded cockpit, the player at (x, z) feet with a heading, and objects
// placed around it as mission objects of the flight.
struct ScopeWorld {
  PanelSession s;
  MissionScope mission;
  std::vector<WorldObject*> objects{nullptr};
  CockpitState* st = cockpit_state();

  explicit ScopeWorld(int heading = 0, int32_t x_ft = 30000, int32_t z_ft = 30000) {
    WorldObject* p = s.ctx->player;
    p->x = x_ft * FT, p->y = 5000 * FT, p->z = z_ft * FT;
    p->heading = int16_t(heading);
    p->flags = WOBJ_SHOWN | WOBJ_GLOBAL;  // not on the radar itself
    objects.push_back(p);
    mission.add(SYNTH_DESC_ZR44, MISSION_PLAYER_CLASS, p->x, p->y, p->z);
    s.ctx->cockpit_shown = 1;
    s.ctx->view_rect[3] = 131;
  }
  ~ScopeWorld() { cockpit_free(); }
  // A mission object (class cls, 0 for none) dx, dy, dz feet from the player.
  WorldObject* add(uint16_t desc, uint16_t cls, int32_t dx, int32_t dy, int32_t dz) {
    const WorldObject* p = s.ctx->player;
    WorldObject* o = world_push(&s.ctx->world, desc, p->x + dx * FT, p->y + dy * FT, p->z + dz * FT, 0, false);
    if (cls) {
      mission.add(desc, cls, o->x, o->y, o->z);
      objects.push_back(o);
    }
    return o;
  }
  void start() {
    world_link(&s.ctx->world);
    s.ctx->objects = objects.data();
    s.ctx->object_count = int32_t(objects.size());
    ASSERT_TRUE(cockpit_load(s.ctx));
    s.ctx->cockpit_was_shown = 1;
    cockpit_begin_frame(s.ctx);
  }
  CockpitInstrument& scope() { return st->instruments[COCKPIT_SCOPE]; }
  void draw_scope() {
    cockpit_instrument_draw(&scope());
    s.ctx->ticks += 256;
    s.ctx->seconds = uint16_t(s.ctx->ticks >> 8);
  }
  int slot_of(const WorldObject* o) const {
    for (int k = 0; k < COCKPIT_CONTACTS; k++)
      if (st->contacts[k].object == o) return k;
    return -1;
  }
};

}  // namespace

TEST(Scope, SweepFindsWhatTheScopeShows) {
  struct Case {
    const char* name;
    int heading, range;
    int32_t dx, dz;  // feet
    bool found;
    int sx, sy;
  };
  const Case cases[] = {
      // The built-in sine of angle 0 is 1/16384, not 0: turned by 0 a point
      // 8192 ft ahead lands one column left of the centre.
      {"8192 ft ahead", 0, 9, 0, 8192, true, 240, 160},
      {"16384 ft ahead: above the scope", 0, 9, 0, 16384, false, 0, 0},
      {"turned to 720: ahead is -x", 720, 9, -8192, 0, true, 241, 160},
      {"to the right", 0, 9, 8192, 0, true, 257, 176},
      {"behind", 0, 9, 0, -8192, true, 241, 192},
      {"range 8: the scale doubles", 0, 8, 0, 4096, true, 241, 160},
      {"range 8: 8192 ft leaves the scope", 0, 8, 0, 8192, false, 0, 0},
      {"beyond the sweep's range", 0, 9, 16000, 11000, false, 0, 0},
  };
  for (const Case& c : cases) {
    ScopeWorld w(c.heading);
    w.s.ctx->scope_range = c.range;
    WorldObject* o = w.add(SYNTH_DESC_SAM, SYNTH_CLASS_SAM, c.dx, 0, c.dz);
    w.start();
    w.draw_scope();
    const int slot = w.slot_of(o);
    EXPECT_EQ(slot >= 0, c.found) << c.name;
    if (slot < 0 || !c.found) continue;
    EXPECT_EQ(slot, 19) << c.name;
    EXPECT_EQ(w.st->contacts[slot].scope_x, c.sx) << c.name;
    EXPECT_EQ(w.st->contacts[slot].scope_y, c.sy) << c.name;
  }
}

TEST(Scope, ContactColoursBySortAndHeight) {
  ScopeWorld w;
  struct Case {
    const char* name;
    uint16_t desc, cls;
    int32_t dx, dy;
    int colour;
  };
  const Case cases[] = {
      {"helicopter below the aircraft", SYNTH_DESC_HELICOPTER, SYNTH_CLASS_HELICOPTER, -4096, -1000, 3},
      {"helicopter above the aircraft", SYNTH_DESC_HELICOPTER, SYNTH_CLASS_HELICOPTER, -2048, 1000, 11},
      {"SAM site (class kind 3)", SYNTH_DESC_SAM, SYNTH_CLASS_SAM, -1024, 0, 6},
      {"tank (class kind 2)", SYNTH_DESC_TANK, SYNTH_CLASS_TANK, 2048, 0, 6},
      {"object of no mission object", SYNTH_DESC_TREE, 0, 4096, 0, 12},
  };
  std::vector<WorldObject*> placed;
  for (const Case& c : cases) {
    WorldObject* o = w.add(c.desc, c.cls, c.dx, c.dy, 4096);
    if (!c.cls) o->flags = 0x2001;
    placed.push_back(o);
  }
  w.start();
  w.draw_scope();
  for (size_t k = 0; k < placed.size(); k++) {
    const int slot = w.slot_of(placed[k]);
    ASSERT_GE(slot, 0) << cases[k].name;
    const RadarContact& c = w.st->contacts[slot];
    EXPECT_EQ(w.s.screen.pixels[c.scope_y][c.scope_x], cases[k].colour) << cases[k].name;
  }
  EXPECT_EQ(w.s.screen.pixels[176][241], 15);  // the scope's centre
}

TEST(Scope, LaunchedWeaponsShowWhileTheyHome) {
  ScopeWorld w;
  wpn_pools_create(w.s.ctx);
  WorldObject* target = w.add(SYNTH_DESC_TANK, SYNTH_CLASS_TANK, 0, 0, 6000);
  w.start();
  wpn_reset(w.s.ctx);
  // Two SAM missiles near the aircraft: one homing on the tank, one without a target.
  const WorldObject* p = w.s.ctx->player;
  const int32_t at_a[3] = {p->x - 2000 * FT, p->y, p->z + 2000 * FT}, at_b[3] = {p->x + 2000 * FT, p->y, p->z + 2000 * FT};
  ASSERT_EQ(wpn_launch(SYNTH_DEF_SAM_MISSILE, 0, 0, at_a, 0, 0, wpn_world_index(w.s.ctx, target)), 1);
  ASSERT_EQ(wpn_launch(SYNTH_DEF_SAM_MISSILE, 0, 0, at_b, 0, 0, 0), 1);
  // Added at launch, slot 19 first.
  const RadarContact& homing = w.st->contacts[19];
  const RadarContact& plain = w.st->contacts[18];
  ASSERT_NE(homing.object, nullptr);
  ASSERT_NE(plain.object, nullptr);
  w.draw_scope();
  EXPECT_EQ(homing.colour, 14);
  EXPECT_EQ(w.s.screen.pixels[homing.scope_y][homing.scope_x], 14);
  EXPECT_EQ(plain.colour, 12);
  EXPECT_EQ(w.s.screen.pixels[plain.scope_y][plain.scope_x], 12);
  wpn_threat = ThreatState{};
}

TEST(Scope, SlotsFillFromTheLastAndATwentyFirstIsDropped) {
  ScopeWorld w;
  std::vector<WorldObject*> launched;
  for (int k = 0; k < 21; k++) {
    launched.push_back(w.add(SYNTH_DESC_TREE, 0, 100 * k, 0, 1000));
    launched.back()->flags = 0x2001;
  }
  w.start();
  for (WorldObject* o : launched) cockpit_radar_add(o);
  for (int k = 0; k < 20; k++) EXPECT_EQ(w.slot_of(launched[size_t(k)]), 19 - k) << k;
  EXPECT_EQ(w.slot_of(launched[20]), -1);
  // Without a class: colour 12, and the shade of its flags.
  EXPECT_EQ(w.st->contacts[19].colour, 12);
  EXPECT_EQ(w.st->contacts[19].shade, 0x2001);
  EXPECT_EQ(w.st->contacts[19].kind, COCKPIT_NO_LAMP);
}

TEST(Scope, ContactsLeaveWhenNoLongerSeen) {
  ScopeWorld w;
  WorldObject* seen = w.add(SYNTH_DESC_TREE, 0, 0, 0, 2000);
  WorldObject* gone = w.add(SYNTH_DESC_TREE, 0, 0, 0, 3000);
  WorldObject* far = w.add(SYNTH_DESC_TREE, 0, 0, 0, 20000);
  for (WorldObject* o : {seen, gone, far}) o->flags = 0x2001;
  w.start();
  for (WorldObject* o : {seen, gone, far}) cockpit_radar_add(o);
  gone->flags = 0x0001;  // bit 13 lost
  w.draw_scope();
  EXPECT_GE(w.slot_of(seen), 0);
  EXPECT_EQ(w.slot_of(gone), -1);
  EXPECT_EQ(w.slot_of(far), -1);  // a weapon added outside the scope goes at the next redraw
}

TEST(Scope, ScheduleFollowsTheWeaponsInFlight) {
  struct Case {
    int16_t in_flight;
    int32_t next;
  };
  // Interval 128 at cockpit speed 1: steps of 64 ticks.
  for (const Case& c : {Case{0, 128}, Case{1, 164}}) {
    ScopeWorld w;
    w.start();
    wpn_threat.weapons_in_flight = c.in_flight;
    w.scope().next_tick = 0;
    w.s.ctx->ticks = 100;
    cockpit_instrument_draw(&w.scope());
    EXPECT_EQ(w.scope().next_tick, c.next) << c.in_flight;
    // Not due: nothing happens.
    w.s.ctx->ticks = 101;
    cockpit_instrument_draw(&w.scope());
    EXPECT_EQ(w.scope().next_tick, c.next) << c.in_flight;
  }
  wpn_threat = ThreatState{};
}

TEST(Scope, SweepCursorWalksTheCellBox) {
  // Near the corner of four cells: the range covers columns and rows 0..1.
  ScopeWorld w(0, 65536 - 100, 65536 - 100);
  w.start();
  struct Step {
    int32_t column, row;
  };
  const Step after[] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (const Step& s : after) {
    w.draw_scope();
    EXPECT_EQ(w.st->sweep.column, s.column);
    EXPECT_EQ(w.st->sweep.row, s.row);
  }
  EXPECT_EQ(w.st->sweep.left, 0);
  EXPECT_EQ(w.st->sweep.right, 1);
  // Moving away starts the cursor over at the new box's first cell.
  w.s.ctx->player->x += 70000 * FT;
  w.draw_scope();
  EXPECT_EQ(w.st->sweep.left, 1);
  EXPECT_EQ(w.st->sweep.column, 2);
  EXPECT_EQ(w.st->sweep.row, 0);
}

TEST(Compass, TicksAndLettersAtTheCardinalHeadings) {
  struct Case {
    int heading;
    std::string middle;  // the label of the long tick at x + 22
    int label_x;
  };
  const Case cases[] = {{0, "n", 293}, {720, "w", 293}, {2160, "e", 293}, {80, "35", 291}};
  constexpr int X = 272, Y = 175;
  for (const Case& c : cases) {
    ScopeWorld w(c.heading);
    w.start();
    cockpit_instrument_draw(&w.st->instruments[COCKPIT_COMPASS]);
    const uint8_t* px = w.s.pixels();
    // Short ticks at x + 12 and x + 32, a long one at x + 22.
    for (int t : {X + 12, X + 32}) {
      EXPECT_EQ(count_colour(px, t, Y + 10, 1, 1, 15), 0) << c.heading << " " << t;
      EXPECT_EQ(count_colour(px, t, Y + 11, 1, 2, 15), 2) << c.heading << " " << t;
    }
    EXPECT_EQ(count_colour(px, X + 22, Y + 10, 1, 3, 15), 3) << c.heading;
    EXPECT_TRUE(text_at(px, c.middle, c.label_x, Y + 4, 15)) << c.heading;
    // Drawn into the off-screen copy as well.
    EXPECT_EQ(w.st->off[size_t(Y + 10) * SCREEN_W + X + 22], 15);
  }
}

TEST(ThreatLamps, NearestContactsOfTheTwoKindsPickTheLamps) {
  struct Contact {
    int slot;
    uint8_t kind;
    int16_t x, y;  // scope position
  };
  struct Case {
    const char* name;
    std::vector<Contact> contacts;
    uint8_t primary, secondary;  // lamps, COCKPIT_NO_LAMP dark
  };
  constexpr uint8_t NONE = COCKPIT_NO_LAMP;
  const Case cases[] = {
      {"nothing on the scope: both dark", {}, NONE, NONE},
      {"a launched weapon has no kind", {{19, NONE, 241, 170}}, NONE, NONE},
      {"kind 2 dead ahead on the left", {{19, 2, 240, 166}}, NONE, 3},
      {"kind 0 behind on the right", {{19, 0, 250, 180}}, 8, NONE},
      {"kind 0 abeam on the left", {{19, 0, 221, 175}}, 0, NONE},
      {"both on the same lamp", {{19, 2, 245, 170}, {18, 0, 243, 171}}, 6, NONE},
      {"both, each its own", {{19, 2, 230, 178}, {18, 0, 250, 160}}, 6, 9},
      {"the nearer of two", {{19, 2, 261, 176}, {17, 2, 236, 176}}, NONE, 0},
      {"equally near: the first slot", {{19, 0, 251, 176}, {3, 0, 231, 176}}, 0, NONE},
  };
  for (const Case& c : cases) {
    ScopeWorld w;
    w.start();
    for (const Contact& k : c.contacts) {
      RadarContact& r = w.st->contacts[k.slot];
      r.object = w.s.ctx->player;
      r.kind = k.kind;
      r.scope_x = k.x, r.scope_y = k.y;
    }
    w.st->to_screen = 0;
    cockpit_threat_direction();
    EXPECT_EQ(w.st->lamps.threat_lamp[0], c.primary) << c.name;
    EXPECT_EQ(w.st->lamps.threat_lamp[1], c.secondary) << c.name;
    // The lamps' pixels: the primary in 12, the secondary in 6.
    for (int lamp = 0; lamp < 10; lamp++) {
      const int colour = lamp == c.primary ? 12 : lamp == c.secondary ? 6 : -1;
      const uint8_t got = w.st->off[size_t(SYNTH_CP_THREAT_XY[lamp][1]) * SCREEN_W + SYNTH_CP_THREAT_XY[lamp][0]];
      if (colour >= 0) {
        EXPECT_EQ(got, colour) << c.name << " lamp " << lamp;
      } else {
        EXPECT_NE(got, 12) << c.name << " lamp " << lamp;
      }
    }
    // Switching to nothing paints both dark again.
    for (RadarContact& r : w.st->contacts) r = RadarContact{};
    cockpit_threat_direction();
    for (uint8_t lamp : {c.primary, c.secondary}) {
      if (lamp == NONE) continue;
      EXPECT_EQ(w.st->off[size_t(SYNTH_CP_THREAT_XY[lamp][1]) * SCREEN_W + SYNTH_CP_THREAT_XY[lamp][0]], 8) << c.name;
    }
  }
}

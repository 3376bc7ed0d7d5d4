// Session operations on a running flight: the ground impact and the loss of
// the aircraft, the control switch, and the warp run's stop reasons.
#include "flight/game_session.h"

#include <gtest/gtest.h>

#include <vector>

#include "flight/game.h"
#include "frontend/roster.h"
#include "sim/damage.h"
#include "sim/fm.h"
#include "synthgame/fm_builder.h"
#include "tests/flight/flight_fixture.h"

namespace {

// One foot in the fixed-point units of positions: the cases give feet and multiply by FT, so 5000
// * FT is 1,280,000.
constexpr int32_t FT = 256;

}  // namespace

TEST(GameSession, GroundImpactWrecksTheAircraftOnce) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const uint16_t zr44 = exe_object_type_by_name("zr44");
  // The zr44 descriptor's height word in the executable's data; a y equal to it stands for the
  // aircraft resting on the ground.
  const int32_t rest = exe_ds_word(uint32_t(zr44) + EXE_DESC_HEIGHT);
  struct Case {
    const char* name;
    uint8_t state, ejected;
    bool shown;
    int32_t y;
    uint8_t to_state;
    uint16_t end;
  };
  // A shown aircraft is wrecked when its y lies from 0 up to rest; a hidden one is wrecked at any
  // height. The end second is 14, the 10 seconds set below plus 4, unless the pilot ejected or the
  // aircraft was already wrecked.
  const Case cases[] = {
      {"on the ground", GAME_LOST, 0, true, rest, GAME_WRECKED, 14},
      {"at 0", GAME_FLYING, 0, true, 0, GAME_WRECKED, 14},
      {"still above the ground", GAME_LOST, 0, true, rest + 1, GAME_LOST, GAME_NO_END},
      {"below 0 it flies on", GAME_LOST, 0, true, -1, GAME_LOST, GAME_NO_END},
      {"hidden anywhere", GAME_LOST, 0, false, 5000 * FT, GAME_WRECKED, 14},
      {"the pilot ejected: no end", GAME_LOST, 1, true, rest, GAME_WRECKED, GAME_NO_END},
      {"already wrecked", GAME_WRECKED, 0, true, rest, GAME_WRECKED, GAME_NO_END},
  };
  for (const Case& c : cases) {
    BareSession s;
    GameContext* ctx = s.ctx.get();
    ctx->player->desc = zr44;
    // The shadow starts shown, so the checks below can see a fresh wreck hide it.
    ctx->shadow = world_push(&ctx->world, 0, 0, 0, 0, 0, true);
    ctx->player->y = c.y;
    ctx->player->flags = uint16_t(c.shown ? WOBJ_SHOWN : 0);
    ctx->aircraft_state = c.state;
    ctx->ejected = c.ejected;
    ctx->seconds = 10;
    game_aircraft_crash(ctx);
    EXPECT_EQ(ctx->aircraft_state, c.to_state) << c.name;
    EXPECT_EQ(ctx->end_second, c.end) << c.name;
    // Only a change into GAME_WRECKED hides the player and shadow; a hidden player stays hidden
    // either way.
    const bool wrecked_now = c.state != GAME_WRECKED && c.to_state == GAME_WRECKED;
    EXPECT_EQ((ctx->player->flags & WOBJ_SHOWN) == 0, wrecked_now || !c.shown) << c.name;
    EXPECT_EQ((ctx->shadow->flags & WOBJ_SHOWN) == 0, wrecked_now) << c.name;
  }
  // Lost only once, and only while flying.
  BareSession s;
  GameContext* ctx = s.ctx.get();
  ctx->player->desc = zr44;
  ctx->player->y = 2000 * FT;
  // From the state BareSession sets, the aircraft becomes lost; the second call shows that a wreck
  // is never turned back into a loss.
  game_aircraft_lost(ctx, 1);
  EXPECT_EQ(ctx->aircraft_state, GAME_LOST);
  ctx->aircraft_state = GAME_WRECKED;
  game_aircraft_lost(ctx, 1);
  EXPECT_EQ(ctx->aircraft_state, GAME_WRECKED);
}

TEST(GameSession, ControlSwitch) {
  struct Case {
    bool live;
    int type;
    int to;
  };
  // No pad answers in the tests: a live run refuses the stick.
  const Case cases[] = {{true, 1, 2}, {false, 1, 1}, {true, 3, 3}, {true, 4, 4}, {true, 2, 2}};
  for (const Case& c : cases) {
    BareSession s;
    GameContext* ctx = s.ctx.get();
    // Resets career options each case, so a control accepted in one case cannot leak into the
    // next.
    roster_defaults();
    game_loop.live = c.live;
    ctx->stick_x = 50;
    ctx->stick_y = -40;
    mouse_stick_set(&ctx->mouse_stick, 90, 90);
    game_set_mode(ctx, c.type);
    EXPECT_EQ(ctx->control_type, c.to) << c.live << " " << c.type;
    // The switch was accepted when the control type came out as asked; then the option is stored
    // and both sticks go to 0. In {true, 1, 2} it was refused: the option stays at 2, stick_x at
    // 50, and the mouse stick at 90.
    const bool changed = c.to == c.type;
    EXPECT_EQ(career.options.control, changed ? c.type : 2) << c.type;
    EXPECT_EQ(ctx->stick_x, changed ? 0 : 50) << c.type;
    EXPECT_EQ(mouse_stick_x(&ctx->mouse_stick), changed ? 0 : 90) << c.type;
    // Only type 4 turns on the mouse stick's hi_res.
    EXPECT_EQ(ctx->mouse_stick.hi_res, c.to == 4 ? 1 : 0) << c.type;
  }
}


TEST(GameSession, WarpStopsForItsReasons) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  struct Case {
    const char* name;
    int32_t speed, fuel;
    uint8_t state, ejected;
    uint16_t end;
    int32_t to_x, to_z, radius;
    int result;
    bool moved;
  };
  // The first five cases stop before any movement, so elapsed is 0; the rest move and stop for the
  // reason named.
  const Case cases[] = {
      {"lost", 400, -1, GAME_LOST, 0, GAME_NO_END, 40000, 60000, 1000, WARP_NOT_POSSIBLE, false},
      {"ejected", 400, -1, GAME_FLYING, 1, GAME_NO_END, 40000, 60000, 1000, WARP_NOT_POSSIBLE, false},
      {"an end is set", 400, -1, GAME_FLYING, 0, 40, 40000, 60000, 1000, WARP_NOT_POSSIBLE, false},
      {"no fuel", 400, 0, GAME_FLYING, 0, GAME_NO_END, 40000, 60000, 1000, WARP_NO_FUEL, false},
      {"already there", 400, -1, GAME_FLYING, 0, GAME_NO_END, 40500, 40500, 1000, WARP_ALREADY_THERE, false},
      {"arrived", 400, -1, GAME_FLYING, 0, GAME_NO_END, 40000, 50000, 1000, WARP_ARRIVED, true},
      {"arrived off the axis", 400, -1, GAME_FLYING, 0, GAME_NO_END, 30000, 32000, 1000, WARP_ARRIVED, true},
      {"too slow: stalled", 80, -1, GAME_FLYING, 0, GAME_NO_END, 40000, 60000, 1000, WARP_INTERRUPTED, true},
      {"the fuel runs out", 400, 2 * 256, GAME_FLYING, 0, GAME_NO_END, 40000, 79000, 1000, WARP_NO_FUEL, true},
      {"half an hour at the world's edge", 400, 3000000 * 256, GAME_FLYING, 0, GAME_NO_END, 40000, 2000000000 / FT,
       1000, WARP_TIME_LIMIT, true},
  };
  for (const Case& c : cases) {
    BareSession s;
    GameContext* ctx = s.ctx.get();
    flight_airborne(ctx, c.speed, c.fuel);
    ctx->aircraft_state = c.state;
    ctx->ejected = c.ejected;
    ctx->end_second = c.end;
    const uint32_t ticks = ctx->ticks;
    // Starts at 99, so a warp that leaves it unset fails the check on multiples of 16, since 99 %
    // 16 is 3.
    uint32_t elapsed = 99;
    const int result = warp_to(ctx, c.to_x * FT, c.to_z * FT, c.radius * FT, &elapsed);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(elapsed % 16, 0u) << c.name;
    EXPECT_EQ(elapsed > 0, c.moved) << c.name;
    // Each tick the warp spends is added to the game clock.
    EXPECT_EQ(ctx->ticks - ticks, elapsed) << c.name;
    if (c.result == WARP_TIME_LIMIT) {
      EXPECT_EQ(elapsed, WARP_MAX_TICKS);
    }
    if (c.result == WARP_ARRIVED) {
      // Distances are converted back to feet and compared squared, so radius 1000 allows
      // 1,000,000.
      const double dx = double(fm_x(&ctx->fm)) / FT - c.to_x, dz = double(fm_z(&ctx->fm)) / FT - c.to_z;
      EXPECT_LE(dx * dx + dz * dz, double(c.radius) * c.radius) << c.name;
      EXPECT_EQ(fm_y(&ctx->fm), 5000 * FT) << c.name;  // the altitude held
      // The player's world object follows the flight model's new position.
      EXPECT_EQ(ctx->player->x, fm_x(&ctx->fm)) << c.name;
    }
  }
}

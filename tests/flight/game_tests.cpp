// The flight loop: its end rules, the game clock of live and scripted runs,
// flights that cannot start, a scripted flight replayed twice, the warning
// lights' shake, the renderer's object-state hook and the collision entry
// that follows an object hidden and shown.
#include "flight/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/rng.h"
#include "core/screen.h"
#include "core/verdict.h"
#include "flight/game_views.h"
#include "sim/ai.h"
#include "sim/collide.h"
#include "synthgame/ai_tables.h"
#include "synthgame/exe_builder.h"
#include "tests/flight/flight_fixture.h"
#include "tests/support/mission_scope.h"

namespace {

// The takeoff and the dive of the trainer at 48 ticks a frame: airborne
// near frame 100, down on the runway at 280 kts, off its end and wrecked in
// second 33, before frame 200.
const char* const CRASH = "0 key 5\n50 stick 0 60\n112 stick 0 -110\n";

// The air defence's take-off, 11 ft up at 246 kts when put south of the
// bridge by the field, which it strikes in second 23.
const char* const INTO_THE_BRIDGE = "1 key 5\n650 stick 0 80\n700 stick 0 0\n900 place 0 11500\n";

std::string end_line(const FlightOutcome& f) { return line_starting(f.err, "game: mission over"); }

}  // namespace

TEST(GameLoop, EndRules) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  struct Case {
    const char* name;
    std::string script;  // empty: no script, not interactive
    int32_t max_frames;
    int32_t ticks;
    const char* end;
    const char* mission = "recon.s";
  };
  const Case cases[] = {
      {"without a script one frame", "", 200000, 6,
       "game: mission over at frame 1, clock 0s: status 1, dead 0, ejected 0, pos 46000,3,29200, score 0, kills 0/0, "
       "fate 0"},
      {"--max-frames 0 before the first frame", "0 key 5\n", 0, 6,
       "game: mission over at frame 0, clock 0s: status 1, dead 0, ejected 0, pos 46000,3,29200, score 0, kills 0/0, "
       "fate 0"},
      {"end at 5 ends at 6", "5 end\n", 200000, 6,
       "game: mission over at frame 6, clock 0s: status 1, dead 0, ejected 0, pos 46000,3,29200, score 0, kills 0/0, "
       "fate 0"},
      {"the frame limit", "0 key 5\n", 300, 6,
       "game: mission over at frame 300, clock 7s: status 1, dead 0, ejected 0, pos 46000,3,29427, score 0, kills "
       "0/0, fate 0"},
      {"a stop 149 ft into the take-off roll flies on", "1 key 5\n160 key 1\n161 key b\n", 1000, 6,
       "game: mission over at frame 1000, clock 23s: status 1, dead 0, ejected 0, pos 46000,3,29349, score 0, "
       "kills 0/0, fate 0"},
      {"a ground crash ends in second end + 1", CRASH, 200000, 48,
       "game: mission over at frame 202, clock 38s: status 2, dead 2, ejected 0, pos 45999,3,35238, score 0, kills "
       "0/0, fate 4"},
      // Wrecked where it struck, as on the ground; what is left of it falls on.
      {"a collision in the air ends as a crash", INTO_THE_BRIDGE, 200000, 6,
       "game: mission over at frame 1237, clock 29s: status 2, dead 2, ejected 0, pos 46000,11,41183, score 0, kills "
       "0/0, fate 4",
       "airdef.s"},
  };
  for (const Case& c : cases) {
    FlightSetup s;
    s.mission = c.mission;
    s.script = c.script;
    s.max_frames = c.max_frames;
    s.ticks = c.ticks;
    const FlightOutcome f = fly(s);
    EXPECT_EQ(f.result, 1) << c.name;
    EXPECT_EQ(end_line(f), c.end) << c.name;
    EXPECT_FALSE(verdict_failed()) << c.name << f.err;
    // A crash's debrief is a funeral: the pilot is gone.
    EXPECT_EQ(career.pilot.active, career.fate == FATE_CRASHED ? 0 : 1) << c.name;
  }
  // The crash set the end 4 s after the impact.
  FlightSetup s;
  s.script = CRASH;
  s.ticks = 48;
  setenv("ZR_GAME_TRACE", "1", 1);
  const FlightOutcome f = fly(s);
  unsetenv("ZR_GAME_TRACE");
  EXPECT_EQ(line_starting(f.err, "trace: f 200 "),
            "trace: f 200 t 37.68 st 2 dead 2 y 3 kts 318 pitch 2866 roll 0 hdg 0 thr 0 end 37");
  EXPECT_FALSE(verdict_failed());
}

TEST(GameLoop, ARunwayLandingAtHomeEndsTheFlight) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  // Off the runway, put back over its start at 34 ft, engine idle, nose
  // down: down on the runway near frame 1190, standing at the home landing
  // point 4 s before the end.
  FlightSetup s;
  s.script = "1 key 5\n400 stick 0 60\n780 stick 0 0\n800 place 0 0 0\n800 key 1\n800 stick 0 -20\n";
  s.detail = 0;
  setenv("ZR_GAME_TRACE", "1", 1);
  const FlightOutcome f = fly(s);
  unsetenv("ZR_GAME_TRACE");
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(line_starting(f.err, "trace: f 1225 "),
            "trace: f 1225 t 28.73 st 1 dead 0 y 3 kts 121 pitch 14 roll 0 hdg 0 thr 0 end -1");
  EXPECT_EQ(end_line(f),
            "game: mission over at frame 2090, clock 49s: status 1, dead 0, ejected 0, pos 46000,3,32001, score 0, "
            "kills 0/0, fate 0");
  EXPECT_EQ(career.landing_quality, 3);
  EXPECT_EQ(career.fate, 0);
}

// A place line turns the aircraft for good: the steps after it keep its
// heading, on the runway and in the air.
TEST(GameLoop, APlaceLinesHeadingHoldsAfterIt) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const struct {
    const char* script;
    int frame;
    int heading;
  } cases[] = {
      {"1 place 0 0 720\n", 50, 720},
      {"1 place 0 0 2160\n", 50, 2160},
      {"1 key 5\n400 stick 0 60\n780 stick 0 0\n800 place 0 0 1440\n", 850, 1440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    FlightSetup s;
    s.script = std::string(c.script) + std::to_string(c.frame + 1) + " end\n";
    s.detail = 0;
    setenv("ZR_GAME_TRACE", "1", 1);
    const FlightOutcome f = fly(s);
    unsetenv("ZR_GAME_TRACE");
    const std::string at = line_starting(f.err, "trace: f " + std::to_string(c.frame) + " ");
    EXPECT_NE(at.find(" hdg " + std::to_string(c.heading) + " "), std::string::npos) << at;
  }
}

TEST(GameLoop, TheKeyHelpsTakeOffClimbsAwayWithoutAStall) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  // Full power, and Down twice at the take-off speed, just before the wheels
  // leave: a rotation at some 6 degrees a second and a pull well below 3 g,
  // held, or with the gear up and the stick centred (the climb holds).
  const struct {
    const char* name;
    const char* script;
    bool pulling;  // the stick still back at the end
  } cases[] = {
      {"the stick held back", "1 key 5\n720 key Down\n720 key Down\n900 end\n", true},
      {"gear up, stick centred", "1 key 5\n720 key Down\n720 key Down\n840 key g\n850 key Kp5\n2000 end\n", false},
  };
  for (const auto& c : cases) {
    FlightSetup s;
    s.script = c.script;
    setenv("ZR_GAME_TRACE", "1", 1);
    const FlightOutcome f = fly(s);
    unsetenv("ZR_GAME_TRACE");
    EXPECT_NE(f.err.find("trace: f 750 t 17.60 st 6 "), std::string::npos) << c.name << "\n" << f.err;
    EXPECT_EQ(f.err.find(" st 7 "), std::string::npos) << c.name << "\n" << f.err;
    const FlightModel* fm = &game_context.fm;
    EXPECT_EQ(fm_status(fm), FM_STATUS_AIRBORNE) << c.name;
    EXPECT_GT(fm_climb(fm), 1000 * 256 / 60) << c.name;  // ft/min
    EXPECT_LT(fm_g(fm), 2 * 256) << c.name;  // the HUD's G: the load + 1 g
    EXPECT_EQ(fm_g(fm) > 0, c.pulling) << c.name;
    EXPECT_GT(fm_pitch(fm), 5 * 8) << c.name;
    EXPECT_LT(fm_pitch(fm), 30 * 8) << c.name;
  }
}

TEST(GameLoop, EndTestsInTheirOrder) {
  struct Case {
    const char* name;
    uint16_t seconds, end_second;
    uint32_t frame;
    bool scripted, live, script_end;
    int32_t max_frames;
    bool ends;
  };
  const Case cases[] = {
      {"past the end second", 10, 9, 0, false, true, false, 0, true},
      {"at the end second", 9, 9, 0, false, true, false, 0, false},
      {"second 32751 still flies", 32751, GAME_NO_END, 0, false, true, false, 0, false},
      {"second 32752 ends", 32752, GAME_NO_END, 0, false, true, false, 0, true},
      {"the script's end", 0, GAME_NO_END, 0, true, false, true, 100, true},
      {"scripted, below the limit", 0, GAME_NO_END, 99, true, false, false, 100, false},
      {"scripted, at the limit", 0, GAME_NO_END, 100, true, false, false, 100, true},
      {"live frames go on", 0, GAME_NO_END, 5000, false, true, false, 0, false},
      {"headless, the first frame", 0, GAME_NO_END, 0, false, false, false, 0, false},
      {"headless, after it", 0, GAME_NO_END, 1, false, false, false, 0, true},
  };
  const FlightRunOptions saved = flight_run_options;
  for (const Case& c : cases) {
    BareSession s;
    s.ctx->seconds = c.seconds;
    s.ctx->end_second = c.end_second;
    s.ctx->frame = c.frame;
    game_loop.scripted = c.scripted;
    game_loop.live = c.live;
    game_loop.script_end = c.script_end;
    flight_run_options.max_frames = c.max_frames;
    EXPECT_EQ(game_end_due(s.ctx.get()), c.ends) << c.name;
  }
  flight_run_options = saved;
}

namespace {

uint64_t g_fake_ms = 0;
int g_sleeps = 0;
uint64_t fake_now() { return g_fake_ms; }
void fake_sleep(uint32_t ms) {
  g_fake_ms += ms;
  g_sleeps++;
}

}  // namespace

TEST(GameLoop, LiveClockWaitsForItsTicksAndCapsAStep) {
  const GameClockHooks saved = game_clock_hooks;
  game_clock_hooks = {fake_now, fake_sleep};
  struct Case {
    const char* name;
    uint8_t speedup;
    uint64_t stall_ms;  // time already gone when the frame starts waiting
    int sleeps;
    int16_t dt;
  };
  const Case cases[] = {
      {"6 ticks at normal speed", 0, 0, 24, 6},        // 24 ms = 6.1 ticks
      {"T waits 3 ticks, doubles dt", 1, 0, 12, 6},    // 12 ms = 3 ticks
      {"a 3 s stall gives 128 ticks", 0, 3000, 0, 128},
      {"and with T as well", 1, 3000, 0, 128},
      {"a late frame takes what passed", 0, 50, 0, 12},
  };
  for (const Case& c : cases) {
    BareSession s;
    game_loop.live = 1;
    g_fake_ms = 1000;
    game_loop.clock_base_ms = 1000;
    game_loop.last_clock = 0;
    s.ctx->speedup = c.speedup;
    s.ctx->ticks = 500;
    g_fake_ms += c.stall_ms;
    g_sleeps = 0;
    game_clock_advance(s.ctx.get());
    EXPECT_EQ(g_sleeps, c.sleeps) << c.name;
    EXPECT_EQ(s.ctx->dt, c.dt) << c.name;
    EXPECT_EQ(s.ctx->ticks, 500u + uint32_t(c.dt)) << c.name;
    EXPECT_EQ(s.ctx->seconds, (500 + c.dt) >> 8) << c.name;
  }
  // Scripted: the virtual clock, whatever the time.
  BareSession s;
  game_loop.live = 0;
  game_loop.virtual_clock = 4096;
  game_loop.last_clock = 4096;
  g_fake_ms += 100000;
  game_clock_advance(s.ctx.get());
  EXPECT_EQ(s.ctx->dt, 6);
  EXPECT_EQ(game_loop.virtual_clock, 4102);
  game_clock_hooks = saved;
}

TEST(GameLoop, FlightsThatCannotStartFailTheRun) {
  {
    GameDataScope data;
    ASSERT_TRUE(data.ok());
    flight_career();
    mission_init("recon.s", 0, 0, 0);
    FlightRunOptions saved = flight_run_options;
    flight_run_options.flight_script = "/nonexistent/flight.fly";
    testing::internal::CaptureStderr();
    static Screen screen;
    EXPECT_EQ(game_fly(&screen), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read /nonexistent/flight.fly: No such file or directory\n");
    flight_run_options = saved;
    EXPECT_TRUE(verdict_failed());
  }
  // Without zr44.fmd: the message, and what the set-up built is freed.
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  TempDir game;
  for (const char* f : {"ZR44.0", "ZR44.7", "ZR44.EXE"}) write_bytes(game.file(f), read_bytes(synth_game_dir() + "/" + f));
  // The fmd's name in the archive's directory, spoilt.
  std::vector<uint8_t> archive = read_bytes(game.file("ZR44.0"));
  const std::string name = "zr44.fmd";
  auto at = std::search(archive.begin(), archive.end(), name.begin(), name.end());
  ASSERT_NE(at, archive.end());
  *(at + 5) = 'x';
  write_bytes(game.file("ZR44.0"), archive);
  archive_close();
  ASSERT_EQ(archive_open(game.path().c_str()), 0);
  flight_career();
  mission_init("recon.s", 0, 0, 0);
  FlightSetup none;
  static Screen screen;
  testing::internal::CaptureStderr();
  EXPECT_EQ(game_fly(&screen), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("game: zr44.fmd missing\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("mission over"), std::string::npos);
  EXPECT_TRUE(game_context.world.pool.empty());
  EXPECT_EQ(game_context.objects, nullptr);
  EXPECT_EQ(game_context.object_count, 0);
}

TEST(GameLoop, AScriptedFlightReplaysExactly) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  FlightSetup s;
  s.script = std::string(CRASH) + "30 key F5\n60 key sF6\n90 key F9\n120 key F4\n150 key F2\n";
  s.ticks = 48;
  std::string err[2];
  uint32_t calls[2];
  for (int run = 0; run < 2; run++) {
    rng_seed(1);
    const uint32_t before = rng_calls();
    setenv("ZR_GAME_TRACE", "1", 1);
    err[run] = fly(s).err;
    unsetenv("ZR_GAME_TRACE");
    calls[run] = rng_calls() - before;
  }
  EXPECT_EQ(err[0], err[1]);
  EXPECT_EQ(calls[0], calls[1]);
  EXPECT_NE(err[0].find("trace: f 200 "), std::string::npos);
}

TEST(GameLoop, WarningLightsBlinkAndShakeThePicture) {
  BareSession s;
  GameContext* ctx = s.ctx.get();
  ctx->light_end[0] = 40;
  ctx->light_end[1] = 200;
  struct Step {
    uint32_t ticks;
    uint8_t blink0, blink1;
    int dx, dy;
  };
  // Odd steps of 8 ticks toggle light 0 and complement light 1 while their
  // times last; even steps clear only what has run out.
  const Step steps[] = {
      {8, 1, 0xFF, 4, 1},  {16, 1, 0xFF, 4, 1}, {24, 0, 0x00, 0, 0}, {40, 0, 0xFF, 0, 1},
      {48, 0, 0xFF, 0, 1}, {56, 0, 0x00, 0, 0}, {200, 0, 0x00, 0, 0}, {216, 0, 0x00, 0, 0},
  };
  for (const Step& st : steps) {
    ctx->ticks = st.ticks;
    game_blink(ctx);
    EXPECT_EQ(ctx->light_blink[0], st.blink0) << st.ticks;
    EXPECT_EQ(ctx->light_blink[1], st.blink1) << st.ticks;
    int dx, dy;
    game_shake(ctx, &dx, &dy);
    EXPECT_EQ(dx, st.dx) << st.ticks;
    EXPECT_EQ(dy, st.dy) << st.ticks;
  }
  ctx->forward_view = 0;
  ctx->light_blink[0] = 1;
  ctx->ticks = 300;
  game_blink(ctx);
  EXPECT_EQ(ctx->light_blink[0], 0);

  // The shaken picture: moved left 4 and up 1, the vacated bytes 0.
  Screen in{}, out{};
  for (int y = 0; y < SCREEN_H; y++)
    for (int x = 0; x < SCREEN_W; x++) in.pixels[y][x] = uint8_t(1 + (x + y) % 200);
  in.palette.rgb[5][1] = 77;
  game_shake_copy(&in, 4, 1, &out);
  EXPECT_EQ(out.pixels[0][0], in.pixels[1][4]);
  EXPECT_EQ(out.pixels[198][315], in.pixels[199][319]);
  EXPECT_EQ(out.pixels[10][316], 0);
  EXPECT_EQ(out.pixels[199][0], 0);
  EXPECT_EQ(out.palette.rgb[5][1], 77);
}

namespace {

AiRecord g_record;
AiRecord* fake_record(int id) { return id == 4 ? &g_record : nullptr; }

}  // namespace

TEST(GameLoop, ObjectStateHookReadsTheAiRecord) {
  GameContext& ctx = game_context;
  ctx = GameContext{};
  world_init(&ctx.world, 274560, 274560);
  WorldObject* objects[5] = {};
  WorldObject* o = world_push(&ctx.world, 0, 0, 0, 0, 0, true);
  WorldObject* stranger = world_push(&ctx.world, 0, 0, 0, 0, 0, true);
  objects[4] = o;
  ctx.objects = objects;
  ctx.object_count = 5;
  game_index_objects(&ctx);
  g_record = AiRecord{};
  g_record.cls = 0x1234;
  g_record.speed = 0x00ABCDEF;
  g_record.params[9] = 0x12;
  g_record.octant = 0x77;
  AiRecord* (*const saved)(int) = game_ai_record;
  game_ai_record = fake_record;
  struct Case {
    WorldObject* object;
    int offset;
    int16_t value;
  };
  const Case cases[] = {
      {o, 24, 0x1234}, {o, 50, int16_t(0xCDEF)}, {o, 52, 0x00AB}, {o, 65, 0x7712},
      {o, 23, 0},      {o, 66, 0},               {stranger, 24, 0}, {nullptr, 24, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(game_ai_field(c.object, c.offset), c.value) << c.offset;
  EXPECT_EQ(game_object_id(&ctx, o), 4);
  EXPECT_EQ(game_object_id(&ctx, stranger), 0);
  game_ai_record = saved;
  world_free(&ctx.world);
  ctx = GameContext{};
}

// The collision entry follows the world object the AI writes back: what is
// hidden cannot be struck, what is shown again (an aircraft the air defence
// sends up) can.
TEST(GameLoop, TheCollisionEntryFollowsTheObjectHiddenAndShownAgain) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  MissionScope mission;
  for (int id = 1; id <= 3; id++) mission.add(SYNTH_DESC_ZR44, SYNTH_CLASS_INTERCEPTOR, 0, 0, id * 1000 * 256);
  ASSERT_EQ(collide_build(), 1);
  GameContext& ctx = game_context;
  ctx = GameContext{};
  world_init(&ctx.world, 274560, 274560);
  WorldObject* objects[4] = {};
  WorldObject* o = objects[3] = world_push(&ctx.world, SYNTH_DESC_ZR44, 0, 0, 3000 * 256, 0, true);
  ctx.objects = objects;
  ctx.object_count = 4;
  for (const bool shown : {false, true, false, true}) {
    o->flags = uint16_t(shown ? o->flags | WOBJ_SHOWN : o->flags & ~WOBJ_SHOWN);
    game_object_moved(3);
    EXPECT_EQ((collide_get_flags(3) & COLLIDE_ENABLED) != 0, shown);
  }
  collide_free();
  world_free(&ctx.world);
  ctx = GameContext{};
}

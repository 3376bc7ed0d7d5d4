// The warp mod: the keys it takes, a message and a report line for every
// stop reason (the threat stops with crafted threat states during a real
// run), the game time's hundredths, and the streak effect: its golden frame
// from seed 0x5EED, its 40 frames from 72 streaks to 22, the rows it keeps
// to and no effect after a run that did not move the clock; and the first
// warp of a mission's flight, toward its target.
#include "flight/warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/mods.h"
#include "core/platform.h"
#include "flight/game_session.h"
#include "gameimage/mission.h"
#include "sim/wpn_threat.h"
#include "synthgame/game_folder.h"
#include "tests/flight/flight_fixture.h"

namespace {

constexpr int32_t FT = 256;

std::vector<std::string> g_messages;
void record_message(const char* text, int seconds) {
  g_messages.push_back(std::string(text) + " for " + std::to_string(seconds) + " s");
}

// A run that ends with a given result after a given time and leaves the
// player where the test says.
struct FakeRun {
  int result = WARP_ARRIVED;
  uint32_t elapsed = 0;
  int32_t end_x = 0, end_z = 0;  // feet
  int calls = 0;
};
FakeRun g_run;
int fake_run(GameContext* ctx, int32_t, int32_t, int32_t radius, uint32_t* elapsed) {
  g_run.calls++;
  EXPECT_EQ(radius, 839936);
  *elapsed = g_run.elapsed;
  ctx->player->x = g_run.end_x * FT;
  ctx->player->z = g_run.end_z * FT;
  return g_run.result;
}

// The mission's four waypoints and the outputs recorded.
struct WarpScene {
  BareSession session;
  GameContext* ctx = session.ctx.get();
  const WarpOutputs saved = warp_outputs;
  explicit WarpScene(bool fake = true) {
    warp_effect_reset();
    g_messages.clear();
    g_run = FakeRun{};
    warp_outputs = {record_message, fake ? fake_run : warp_to};
    MissionState& m = mission_state;
    m.waypoint_count = 2;
    m.selected_waypoint = 0;
    m.waypoints[0] = {40000 * FT, 0, 60000 * FT};
    std::strcpy(m.waypoint_names[0], "TARGET");
    m.waypoints[1] = {10000 * FT, 0, 10000 * FT};
    std::memcpy(m.waypoint_names[1], "HOME\tBASE\x81XXXXXXX", 16);  // no NUL within its 16
  }
  ~WarpScene() {
    warp_outputs = saved;
    warp_effect_reset();
  }
  std::string key(KeyCode k, bool* taken = nullptr) {
    testing::internal::CaptureStderr();
    const bool t = warp_key(ctx, k);
    if (taken) *taken = t;
    return testing::internal::GetCapturedStderr();
  }
};

// A probe of the flight model (called once a step) that changes the threat
// state at step `at`.
struct Crafted {
  int at = 0, calls = 0;
  std::function<void()> change;
};
Crafted g_crafted;
int32_t crafting_probe(void*, const int32_t*, int32_t, FmHit*) {
  if (++g_crafted.calls == g_crafted.at) g_crafted.change();
  return 0;
}

// Every frame of the effect on a black screen: the rows each frame touched.
struct EffectRun {
  int frames_drawn = 0;
  int lowest_row = -1;
};
EffectRun run_effect(GameContext* ctx, int frames) {
  EffectRun r;
  for (int f = 0; f < frames; f++) {
    std::memset(ctx->screen->pixels, 0, sizeof ctx->screen->pixels);
    warp_overlay(ctx);
    bool any = false;
    for (int y = 0; y < SCREEN_H; y++)
      for (int x = 0; x < SCREEN_W; x++)
        if (ctx->screen->pixels[y][x]) {
          any = true;
          r.lowest_row = std::max(r.lowest_row, y);
        }
    r.frames_drawn += any;
  }
  return r;
}

void set_view(GameContext* ctx, bool cockpit) {
  ctx->cockpit_shown = cockpit;
  const int16_t rect[4] = {0, 0, 320, int16_t(cockpit ? 131 : 199)};
  std::memcpy(ctx->view_rect, rect, sizeof rect);
}

}  // namespace

TEST(Warp, TheKeysItTakes) {
  WarpScene s;
  g_run.elapsed = 0;
  const struct {
    KeyCode key;
    bool taken;
  } keys[] = {{'j', true}, {'J', true}, {'k', false}, {'*', false}, {0x4A00, false}, {0x4A20, false}, {'j' + 0x100, false}};
  for (const auto& k : keys) {
    bool taken;
    s.key(k.key, &taken);
    EXPECT_EQ(taken, k.taken) << k.key;
  }
  EXPECT_EQ(g_run.calls, 2);
  // An invalid waypoint: the key is taken, nothing else happens.
  for (int selected : {2, -1, 4}) {
    g_messages.clear();
    mission_state.selected_waypoint = selected;
    mission_state.waypoint_count = selected == 4 ? 4 : 2;
    bool taken = false;
    EXPECT_EQ(s.key('j', &taken), "") << selected;
    EXPECT_TRUE(taken);
    EXPECT_TRUE(g_messages.empty()) << selected;
  }
  EXPECT_EQ(g_run.calls, 2);
}

TEST(Warp, AMessageAndALinePerReason) {
  const struct {
    int result;
    uint32_t elapsed;
    int32_t end_x, end_z;
    const char* line;
  } cases[] = {
      {0, 640, 40000, 56719, "WARP: 1 KM TO WAYPOINT after 2.50s of game time, 3281 ft to go"},
      {1, 0, 40000, 59000, "WARP: ALREADY THERE after 0.00s of game time, 1000 ft to go"},
      {2, 0, 40000, 40000, "WARP: AIRBORNE ONLY after 0.00s of game time, 20000 ft to go"},
      {3, 3 * 256 + 16, 37000, 44000, "WARP STOPPED: MISSILE after 3.06s of game time, 16279 ft to go"},
      {4, 255, 40000, 40000, "WARP STOPPED: HIT after 0.99s of game time, 20000 ft to go"},
      {5, 256, 40000, 40000, "WARP STOPPED after 1.00s of game time, 20000 ft to go"},
      {6, 96000, 40000, 50000, "WARP STOPPED: FUEL after 375.00s of game time, 10000 ft to go"},
      {7, 460800, 40000, 41000, "WARP STOPPED: TOO SLOW after 1800.00s of game time, 19000 ft to go"},
  };
  for (const auto& c : cases) {
    WarpScene s;
    g_run.result = c.result;
    g_run.elapsed = c.elapsed;
    g_run.end_x = c.end_x;
    g_run.end_z = c.end_z;
    EXPECT_EQ(s.key('j'), std::string("warp: to waypoint 0 'TARGET': ") + c.line + "\n") << c.result;
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], std::string(warp_message(c.result)) + " for 4 s");
    EXPECT_EQ(warp_effect()->countdown, c.elapsed ? 40 : 0) << c.result;
  }
  // The waypoint's name comes from the mission file: its 16 bytes, shown as text.
  WarpScene s;
  mission_state.selected_waypoint = 1;
  g_run.end_x = g_run.end_z = 10000;
  EXPECT_EQ(s.key('J'), "warp: to waypoint 1 'HOME\\x09BASE\\x81XXXXXX': WARP: 1 KM TO WAYPOINT after 0.00s of game time, "
                        "0 ft to go\n");
}

TEST(Warp, ThreatsStopTheRun) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const struct {
    const char* name;
    std::function<void()> change;
    int result;
  } cases[] = {
      {"a launch warning", [] { wpn_threat.launch[1] = 1, wpn_threat.launch_expiry[1] = 40; }, WARP_LAUNCH_WARNING},
      {"a launch warning ends", [] { wpn_threat.launch[2] = 0; }, WARP_LAUNCH_WARNING},
      {"a missile inbound", [] { wpn_threat.inbound[3]++; }, WARP_MISSILE},
      {"a missile gone", [] { wpn_threat.inbound[0]--; }, WARP_ARRIVED},
      {"a radar tracks the aircraft", [] { wpn_threat.tracking[0] = 3; }, WARP_ARRIVED},
  };
  for (const auto& c : cases) {
    WarpScene s(false);
    flight_airborne(s.ctx, 400);
    wpn_threat = ThreatState{};
    wpn_threat.launch[2] = 1;
    wpn_threat.launch_expiry[2] = 900;
    wpn_threat.inbound[0] = 1;
    g_crafted = Crafted{20, 0, c.change};
    s.ctx->fm.cb.probe = crafting_probe;
    const std::string line = s.key('j');
    EXPECT_EQ(g_messages.at(0), std::string(warp_message(c.result)) + " for 4 s") << c.name;
    if (c.result != WARP_ARRIVED) {
      // Stopped at the step that changed it: 20 steps of 16 ticks.
      EXPECT_NE(line.find(std::string(warp_message(c.result)) + " after 1.25s of game time"), std::string::npos)
          << c.name << ": " << line;
    }
    EXPECT_EQ(warp_effect()->countdown, 40) << c.name;
  }
  wpn_threat = ThreatState{};
}

TEST(Warp, TheStreakEffect) {
  WarpScene s;
  GameContext* ctx = s.ctx;
  g_run.elapsed = 16;
  // From the program's start the first streaks come from seed 0x5EED.
  EXPECT_EQ(warp_effect()->seed, 0x5EEDu);
  s.key('j');
  const uint32_t seed = warp_effect()->seed;
  EXPECT_NE(seed, 0x5EEDu);
  const WarpStreak first = warp_effect()->streaks[0];
  EXPECT_GE(first.length, 4);
  EXPECT_LE(first.length, 63);
  EXPECT_TRUE(first.colour == 15 || first.colour == 11);

  // The first frame flashes the view (cockpit hidden: rows 0..198).
  set_view(ctx, false);
  std::memset(ctx->screen->pixels, 0, sizeof ctx->screen->pixels);
  warp_overlay(ctx);
  int flash = 0, streak = 0;
  for (int y = 0; y < SCREEN_H; y++)
    for (int x = 0; x < SCREEN_W; x++) {
      const uint8_t p = ctx->screen->pixels[y][x];
      flash += p == 15;
      streak += p == 9 || p == 11;
      if (y == 199) {
        EXPECT_EQ(p, 0);
      }
    }
  EXPECT_EQ(flash + streak, 320 * 199);
  EXPECT_GT(streak, 500);
  // The second frame, on a black screen, as a golden.
  std::memset(ctx->screen->pixels, 0, sizeof ctx->screen->pixels);
  warp_overlay(ctx);
  std::memcpy(&ctx->screen->palette, synth_palette().data(), sizeof(Palette));
  TempDir dir;
  ASSERT_EQ(platform_write_ppm(ctx->screen, dir.file("streaks.ppm").c_str()), 0);
  expect_golden_at("tests/flight/golden/warp_streaks.ppm.gz", read_bytes(dir.file("streaks.ppm")));

  // The last frame draws the first 22 streaks only, each two points at its
  // start: colour 9, then its own.
  while (warp_effect()->countdown > 1) warp_overlay(ctx);
  std::memset(ctx->screen->pixels, 0, sizeof ctx->screen->pixels);
  warp_overlay(ctx);
  EXPECT_EQ(warp_effect()->countdown, 0);
  int shown = 0, inside = 0;
  for (int k = 0; k < WARP_STREAKS; k++) {
    const WarpStreak& w = warp_effect()->streaks[k];
    const double radius = w.length * (1 + 1.5 * 39 / 40) + 0.7;
    const int x = int(radius * w.cos + 160), y = int(radius * w.sin * 0.83 + 99.5);
    if (x < 0 || x >= 320 || y < 0 || y > 198) continue;  // outside the view: skipped
    const bool drawn = ctx->screen->pixels[y][x] == w.colour;
    shown += drawn;
    if (k < 22) {
      inside++;
      EXPECT_TRUE(drawn) << k;
    }
  }
  EXPECT_GT(inside, 10);
  EXPECT_LE(shown, inside + 2);  // at most a stray overlap beyond the first 22
  // Then nothing.
  EXPECT_EQ(run_effect(ctx, 5).frames_drawn, 0);
}

TEST(Warp, FortyFramesWithinTheView) {
  const struct {
    bool cockpit;
    int lowest_row;
  } views[] = {{true, 130}, {false, 198}};
  for (const auto& v : views) {
    WarpScene s;
    g_run.elapsed = 4096;
    s.key('j');
    set_view(s.ctx, v.cockpit);
    const EffectRun r = run_effect(s.ctx, 45);
    EXPECT_EQ(r.frames_drawn, 40) << v.cockpit;
    EXPECT_EQ(r.lowest_row, v.lowest_row) << v.cockpit;
  }
  // A new warp while the effect runs starts it again with new streaks; a
  // run that did not move the clock leaves it alone.
  WarpScene s;
  set_view(s.ctx, true);
  g_run.elapsed = 16;
  s.key('j');
  const double length = warp_effect()->streaks[0].length, cosine = warp_effect()->streaks[0].cos;
  run_effect(s.ctx, 10);
  EXPECT_EQ(warp_effect()->countdown, 30);
  s.key('j');
  EXPECT_EQ(warp_effect()->countdown, 40);
  EXPECT_TRUE(warp_effect()->streaks[0].length != length || warp_effect()->streaks[0].cos != cosine);
  g_run.elapsed = 0;
  g_run.result = WARP_ALREADY_THERE;
  run_effect(s.ctx, 10);
  s.key('j');
  EXPECT_EQ(warp_effect()->countdown, 30);
  // Through the mods: warp on takes j, and its overlay runs with the frame's.
  mods_reset();
  mods_imply("warp", true);
  testing::internal::CaptureStderr();
  mods_init();
  EXPECT_TRUE(mods_key(s.ctx, 'j'));
  testing::internal::GetCapturedStderr();
  mods_frame_overlay(s.ctx);
  EXPECT_EQ(warp_effect()->countdown, 29);
  mods_reset();
}

TEST(Warp, AMissionsFirstWarpHeadsForItsTarget) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  // A flight starts on waypoint 1: J once airborne flies toward the target,
  // wherever the run stops (the air-defence site's missile stops it soon).
  const struct {
    const char* mission;
    const char* line;
  } cases[] = {
      {"recon.s", "warp: to waypoint 1 'TARGET': "},
      {"airdef.s", "warp: to waypoint 1 'SAM SITE': "},
  };
  for (const auto& c : cases) {
    mods_reset();
    mods_imply("warp", true);
    testing::internal::CaptureStderr();
    mods_init();
    testing::internal::GetCapturedStderr();
    FlightSetup s;
    s.mission = c.mission;
    s.script = "1 key 5\n800 key j\n801 end\n";
    const FlightOutcome f = fly(s);
    mods_reset();
    EXPECT_NE(f.err.find(c.line), std::string::npos) << c.mission << "\n" << f.err;
    const MissionObject* target = mission_object(mission_target_id(0));
    ASSERT_NE(target, nullptr) << c.mission;
    EXPECT_EQ(mission_state.waypoints[1].x, target->x) << c.mission;
    EXPECT_EQ(mission_state.waypoints[1].z, target->z) << c.mission;
  }
}

// The flight script: what its reader keeps of each line, the replay of the
// events due in a frame, and frame shots by the script and every N frames.
#include "flight/game_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/verdict.h"
#include "flight/game.h"
#include "flight/game_input.h"
#include "tests/flight/flight_fixture.h"

namespace {

struct Read {
  std::vector<FlightScriptEvent> events;
  std::string err;
};

Read read_script(const std::string& text) {
  TempDir dir;
  write_text(dir.file("s.fly"), text);
  testing::internal::CaptureStderr();
  Read r;
  EXPECT_GE(game_script_read(dir.file("s.fly").c_str()), 0);
  r.err = testing::internal::GetCapturedStderr();
  r.events = game_script_events();
  game_script_free();
  return r;
}

}  // namespace

TEST(GameScript, ReaderKeepsTheLinesItKnows) {
  struct Case {
    const char* line;
    int32_t frame, kind, a, b;
    const char* text;
    const char* err;  // "" none; nullptr: the line is dropped silently
  };
  const Case cases[] = {
      {"0 key 0x4300", 0, 0x4300, 0, 0, "", ""},
      {"0 key f9", 0, 0x4300, 0, 0, "", ""},
      {"7 key sF9", 7, 0x4302, 0, 0, "", ""},
      {"0 key q", 0, 113, 0, 0, "", ""},
      {"-3 key COMMA", -3, 0x2C, 0, 0, "", ""},
      {"  12\tkey  CtrlQ  trailing", 12, 0x11, 0, 0, "", ""},
      {"0 key 0x7FFFFFFF", 0, 0x7FFFFFFF, 0, 0, "", ""},
      {"0 key qq", 0, 0, 0, 0, "", "game script: unknown key 'qq'\n"},
      {"0 key 0x80000000", 0, 0, 0, 0, "", "game script: unknown key '0x80000000'\n"},
      {"0 key 0xFFFFFFFFFFFF", 0, 0, 0, 0, "", "game script: unknown key '0xFFFFFFFFFFFF'\n"},
      {"0 key 0x0", 0, 0, 0, 0, "", "game script: unknown key '0x0'\n"},
      {"0 key", 0, 0, 0, 0, "", "game script: unknown key ''\n"},
      {"5 stick -40 110", 5, SCRIPT_STICK, -40, 110, "", ""},
      {"5 stick 99999 -99999", 5, SCRIPT_STICK, 32767, -32768, "", ""},
      {"5 stick 40", 0, 0, 0, 0, "", nullptr},
      {"9 shot out/a.ppm", 9, SCRIPT_SHOT, 0, 0, "out/a.ppm", ""},
      {"9 shot", 0, 0, 0, 0, "", nullptr},
      {"20 end", 20, SCRIPT_END, 0, 0, "", ""},
      {"1 lever 55", 1, SCRIPT_LEVER, 0, 0, "55", ""},
      {"3 mouse 5 -7", 3, SCRIPT_MOUSE, 0, 0, " 5 -7", ""},
      {"3 click 1 0", 3, SCRIPT_CLICK, 0, 0, " 1 0", ""},
      {"4 launch 12 1f2a", 4, SCRIPT_LAUNCH, 0, 0, " 12 1f2a", ""},
      {"4 place 100 -200 720", 4, SCRIPT_PLACE, 0, 0, " 100 -200 720", ""},
      {"4 Key q", 0, 0, 0, 0, "", nullptr},
      {"4 jump", 0, 0, 0, 0, "", nullptr},
      {"# 4 key q", 0, 0, 0, 0, "", nullptr},
      {"x key q", 0, 0, 0, 0, "", nullptr},
      {"99999999999 key q", INT32_MAX, 113, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    const Read r = read_script(std::string(c.line) + "\n");
    EXPECT_EQ(r.err, c.err ? c.err : "") << c.line;
    const bool kept = c.err && !*c.err;
    ASSERT_EQ(r.events.size(), kept ? 1u : 0u) << c.line;
    if (!kept) continue;
    const FlightScriptEvent& e = r.events[0];
    EXPECT_EQ(e.frame, c.frame) << c.line;
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.a, c.a) << c.line;
    EXPECT_EQ(e.b, c.b) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
  }
}

TEST(GameScript, LongLinesAreDroppedWhole) {
  const std::string fits = "1 key " + std::string(511 - 6, 'x');
  const std::string too_long = "2 shot " + std::string(600, 'y') + " key q";
  const Read r = read_script(fits + "\n" + too_long + "\n3 key w\n" + too_long);
  // The 511-character line is read (an unknown key), the long ones vanish
  // with their tails, the line between them stays.
  EXPECT_EQ(r.err, "game script: unknown key '" + std::string(399, 'x') + "'\n");
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].frame, 3);
  EXPECT_EQ(r.events[0].kind, 'w');
  // A CRLF end is no part of the line.
  EXPECT_EQ(read_script(fits + "\r\n").err, "game script: unknown key '" + std::string(399, 'x') + "'\n");
  EXPECT_EQ(game_script_read("/nonexistent/dir/s.fly"), -1);
}

TEST(GameScript, ReplayTakesTheDueEventsInFileOrder) {
  TempDir dir;
  write_text(dir.file("s.fly"),
             "2 key a\n"
             "0 stick 10 20\n"
             "2 key b\n"
             "2 shot x.ppm\n"
             "1 mouse 8 0\n"
             "3 place 1000000000 -1000000000 3000\n"
             "4 end\n");
  ASSERT_EQ(game_script_read(dir.file("s.fly").c_str()), 7);
  BareSession s;
  GameContext* ctx = s.ctx.get();
  ctx->fm.bound_x_max = 80000 << 8;
  ctx->fm.bound_z_max = 90000 << 8;
  std::vector<std::vector<KeyCode>> queued;
  for (uint32_t f = 0; f < 5; f++) {
    ctx->frame = f;
    game_queues_clear();
    game_script_replay(ctx);
    queued.emplace_back(game_keys.keys, game_keys.keys + game_keys.count);
  }
  // Frame 0 holds back nothing: the stick line waits behind the "2 key a".
  EXPECT_EQ(queued[0], std::vector<KeyCode>{});
  EXPECT_EQ(queued[2], (std::vector<KeyCode>{'a', 'b', ~3}));
  EXPECT_EQ(ctx->stick_x, 10);
  EXPECT_EQ(ctx->stick_y, 20);
  EXPECT_EQ(mouse_stick_x(&ctx->mouse_stick), 0);  // keyboard control: no mouse
  // The place event stays inside the world's bounds.
  EXPECT_EQ(ctx->fm.x, 80000 << 8);
  EXPECT_EQ(ctx->fm.z, 0);
  EXPECT_EQ(ctx->fm.heading, 120);
  EXPECT_EQ(ctx->player->x, 80000 << 8);
  EXPECT_EQ(game_loop.script_end, 1);
  EXPECT_TRUE(game_script_done());
  game_script_free();
}

TEST(GameScript, MouseEventsMoveTheStickOfTheMouseControls) {
  TempDir dir;
  write_text(dir.file("s.fly"), "0 mouse 2 -2\n0 click 1 0\n");
  ASSERT_EQ(game_script_read(dir.file("s.fly").c_str()), 2);
  BareSession s;
  GameContext* ctx = s.ctx.get();
  ctx->control_type = GAME_CONTROL_MOUSE;
  mouse_stick_reset(&ctx->mouse_stick, false);
  game_script_replay(ctx);
  EXPECT_EQ(ctx->stick_x, 2);
  EXPECT_EQ(ctx->stick_y, -1);  // two thirds of a step vertically, the rest kept
  EXPECT_EQ(mouse_stick_button_key(&ctx->mouse_stick), KEY_SPACE);
  game_script_free();
}

TEST(GameShots, ScriptShotsAndTheSeriesAreWrittenAfterTheFrame) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  TempDir out;
  FlightSetup s;
  s.script = "10 key F5\n10 shot " + out.file("chase.ppm") + "\n";
  s.max_frames = 21;
  s.shot_dir = out.path();
  s.shot_every = 10;
  const FlightOutcome f = fly(s);
  EXPECT_EQ(f.result, 1);
  for (const char* name : {"f00000.ppm", "f00010.ppm", "f00020.ppm", "chase.ppm"})
    EXPECT_TRUE(file_exists(out.file(name))) << name;
  EXPECT_FALSE(file_exists(out.file("f00005.ppm")));
  // The script's shot is the frame of its number, after its keys: the chase
  // view, the same picture as the series' frame 10 (drawn once).
  EXPECT_EQ(read_bytes(out.file("chase.ppm")), read_bytes(out.file("f00010.ppm")));
  EXPECT_NE(read_bytes(out.file("f00000.ppm")), read_bytes(out.file("f00010.ppm")));
  EXPECT_NE(f.err.find("game: frame 10 clock 0.25: " + out.file("chase.ppm") + " (status 1, 0 kts, alt 3, hdg 0)\n"),
            std::string::npos)
      << f.err;
  EXPECT_FALSE(verdict_failed());

  // A shot that cannot be written: reported, the flight goes on, the run fails.
  s.script = "# a script without events\n";
  s.max_frames = 3;
  s.shot_dir = out.file("missing");
  s.shot_every = 1;
  const FlightOutcome g = fly(s);
  EXPECT_EQ(g.result, 1);
  EXPECT_NE(g.err.find("cannot write " + out.file("missing") + "/f00002.ppm: No such file or directory\n"),
            std::string::npos)
      << g.err;
  EXPECT_NE(g.err.find("game: mission over at frame 3,"), std::string::npos) << g.err;
  EXPECT_TRUE(verdict_failed());
}

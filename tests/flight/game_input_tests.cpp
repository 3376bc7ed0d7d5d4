// The flight's input: the key table's limits and steps, the order in which a
// key reaches the game, the mods and the flight model, the two queues, the
// throttle lever, mouse flying and the control type's decisions.
#include "flight/game_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind.h"
#include "core/mods.h"
#include "core/settings.h"
#include "flight/game.h"
#include "flight/game_views.h"
#include "gameimage/mission.h"
#include "sim/fm.h"
#include "tests/flight/flight_fixture.h"

namespace {

constexpr KeyCode CTRL_UP = 0x4801, CTRL_DOWN = 0x5001, CTRL_LEFT = 0x4B01, CTRL_RIGHT = 0x4D01;
constexpr KeyCode F9 = 0x4300, SHIFT_F9 = 0x4302;

// Sends the key `times` times through game_key. Each press must return GAME_GO_ON, so a key that
// ends the flight fails the test and names itself.
void press(GameContext* ctx, KeyCode key, int times = 1) {
  for (int k = 0; k < times; k++) EXPECT_EQ(game_key(ctx, key), GAME_GO_ON) << key;
}

}  // namespace

TEST(GameKeys, ZoomAndScopeRangeStopAtTheirLimits) {
  struct Case {
    KeyCode key;
    int presses;
    // A pointer to member, so one table drives both zoom and scope_range.
    int32_t GameContext::*field;
    int32_t from, to;
  };
  const Case cases[] = {
      {'+', 6, &GameContext::zoom, 7, 12},           {'=', 1, &GameContext::zoom, 12, 12},
      {KEY_KP_PLUS, 2, &GameContext::zoom, 10, 12},  {'-', 9, &GameContext::zoom, 12, 6},
      {'_', 1, &GameContext::zoom, 7, 6},            {KEY_KP_MINUS, 1, &GameContext::zoom, 6, 6},
      {',', 1, &GameContext::scope_range, 9, 9},     {',', 3, &GameContext::scope_range, 7, 9},
      {'.', 12, &GameContext::scope_range, 9, 0},
  };
  for (const Case& c : cases) {
    BareSession s;
    // BareSession starts at zoom 7 and scope range 9. Each case overwrites its field with `from`
    // before pressing.
    s.ctx.get()->*c.field = c.from;
    press(s.ctx.get(), c.key, c.presses);
    // '+' steps zoom by one until 12, so six presses from 7 end at 12, the sixth doing nothing.
    // ',' raises scope range to at most 9, and '.' lowers it to no less than 0.
    EXPECT_EQ(s.ctx.get()->*c.field, c.to) << "key " << c.key << " x" << c.presses << " from " << c.from;
  }
}

TEST(GameKeys, LookAroundStaysInTheCockpitWindow) {
  struct Case {
    const char* name;
    int view;
    int control;
    KeyCode key;
    int presses;
    int16_t pitch, heading;
  };
  // Pitch and heading move 80 a press. Six CTRL_UP give 480 and more presses keep 480. In the
  // chase view seven give 560, past the cockpit's limit, and the rear view ignores the keys.
  const Case cases[] = {
      {"six up reach 480", VIEW_COCKPIT, GAME_CONTROL_KEYBOARD, CTRL_UP, 6, 480, 0},
      {"and stay there", VIEW_COCKPIT, GAME_CONTROL_KEYBOARD, CTRL_UP, 9, 480, 0},
      {"down to 2400", VIEW_COCKPIT, GAME_CONTROL_KEYBOARD, CTRL_DOWN, 8, 2400, 0},
      {"left to 960", VIEW_COCKPIT, GAME_CONTROL_KEYBOARD, CTRL_LEFT, 14, 0, 960},
      {"right to 1920", VIEW_COCKPIT, GAME_CONTROL_KEYBOARD, CTRL_RIGHT, 14, 0, 1920},
      {"outside the cockpit all round", VIEW_CHASE, GAME_CONTROL_KEYBOARD, CTRL_UP, 7, 560, 0},
      {"not in the rear view", VIEW_REAR, GAME_CONTROL_KEYBOARD, CTRL_LEFT, 3, 0, 0},
      {"the stick's arrows look", VIEW_COCKPIT, GAME_CONTROL_STICK, KEY_UP, 2, 160, 0},
      {"the mouse's too", VIEW_COCKPIT, GAME_CONTROL_MOUSE, KEY_RIGHT, 1, 0, 2800},
  };
  for (const Case& c : cases) {
    BareSession s;
    s.ctx->view_mode = c.view;
    // BareSession sets forward_view for the cockpit. Views other than the cockpit clear it, as the
    // game would.
    s.ctx->forward_view = c.view == VIEW_COCKPIT;
    s.ctx->control_type = c.control;
    press(s.ctx.get(), c.key, c.presses);
    EXPECT_EQ(s.ctx->look_pitch, c.pitch) << c.name;
    EXPECT_EQ(s.ctx->look_heading, c.heading) << c.name;
    // Look keys never touch the keyboard stick, even under stick or mouse control where the plain
    // arrows look.
    EXPECT_EQ(s.ctx->stick_y, 0) << c.name;
  }
}

TEST(GameKeys, OverViewAltitudeSteps) {
  BareSession s;
  GameContext* ctx = s.ctx.get();
  std::vector<int32_t> up;
  for (int k = 0; k < 13; k++) {
    press(ctx, F9);
    up.push_back(ctx->over_altitude);
  }
  // The first F9 from another view gives 1000, then steps of 1000 up to 10000, then steps of 2500.
  EXPECT_EQ(up, (std::vector<int32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 12500, 15000,
                                      17500}));
  EXPECT_EQ(ctx->view_mode, VIEW_OVER);
  EXPECT_EQ(ctx->forward_view, 0);

  BareSession t;
  ctx = t.ctx.get();
  press(ctx, SHIFT_F9);  // from another view: as the first F9
  std::vector<int32_t> down = {ctx->over_altitude};
  for (int k = 0; k < 5; k++) {
    press(ctx, SHIFT_F9);
    down.push_back(ctx->over_altitude);
  }
  // SHIFT_F9 steps down by 250 and stops at 50. Above the listed steps, 60000 drops by 5000 to
  // 55000.
  EXPECT_EQ(down, (std::vector<int32_t>{1000, 750, 500, 250, 50, 50}));
  ctx->over_altitude = 60000;
  press(ctx, SHIFT_F9);
  EXPECT_EQ(ctx->over_altitude, 55000);
  ctx->over_altitude = INT32_MAX / 256;  // the largest altitude a position holds stays
  press(ctx, F9);
  // F9 leaves this altitude as it is, so scaling it by 256 into a position cannot overflow.
  EXPECT_EQ(ctx->over_altitude, INT32_MAX / 256);
}

TEST(GameKeys, KeyboardStickStepsAndCentring) {
  struct Case {
    const char* name;
    int16_t x, y;
    std::vector<KeyCode> keys;
    int16_t to_x, to_y;
  };
  // Each press moves 36. Up from 0 reaches -108 in three presses and the fourth holds. A value
  // still under the limit takes a whole step, so 74 goes to 110 and the next press leaves it
  // there.
  const Case cases[] = {
      {"up stops at -108", 0, 0, {KEY_UP, KEY_UP, KEY_UP, KEY_UP}, 0, -108},
      {"down to +108", 0, -108, std::vector<KeyCode>(7, KEY_DOWN), 0, 108},
      {"left and right", 0, 0, {KEY_LEFT, KEY_LEFT, KEY_RIGHT}, -36, 0},
      {"a step from 74 reaches 110", 74, 0, {KEY_RIGHT, KEY_RIGHT}, 110, 0},
      {"home moves both", 0, 0, {KEY_HOME}, -36, -36},
      {"page down moves both", 0, 0, {KEY_PGDN, KEY_PGDN}, 72, 72},
      {"kp5 centres the roll first", 72, -36, {KEY_KP5}, 0, -36},
      {"then the pitch", 72, -36, {KEY_KP5, KEY_KP5}, 0, 0},
      {"slash as kp5", 0, 40, {'/'}, 0, 0},
  };
  for (const Case& c : cases) {
    BareSession s;
    s.ctx->stick_x = c.x;
    s.ctx->stick_y = c.y;
    for (KeyCode k : c.keys) press(s.ctx.get(), k);
    EXPECT_EQ(s.ctx->stick_x, c.to_x) << c.name;
    EXPECT_EQ(s.ctx->stick_y, c.to_y) << c.name;
  }
  // Centring puts the mouse stick where the keyboard stick is.
  BareSession s;
  s.ctx->control_type = GAME_CONTROL_MOUSE;
  s.ctx->stick_x = 20;
  s.ctx->stick_y = -50;
  // Under mouse control KP5 centres only the roll here, because x is non-zero. It then copies the
  // keyboard stick, (0, -50), into the mouse stick.
  press(s.ctx.get(), KEY_KP5);
  EXPECT_EQ(mouse_stick_x(&s.ctx->mouse_stick), 0);
  EXPECT_EQ(mouse_stick_y(&s.ctx->mouse_stick), -50);
}

TEST(GameKeys, TableThenModsThenFlightModel) {
  // The warp mod on, its key hook taking 'j' only.
  settings_load_text("[mods]\nwarp = true\n");
  mods_reset();
  bind_reset();
  testing::internal::CaptureStderr();
  // Starts the mods and throws away their start-up messages.
  mods_init();
  testing::internal::GetCapturedStderr();
  static std::vector<KeyCode> seen;
  seen.clear();
  ModHooks hooks{};
  // Records every key the mod is offered and takes only 'j'. The order in `seen` shows which keys
  // passed the game's own table.
  hooks.on_key = [](GameContext*, KeyCode key) {
    seen.push_back(key);
    return key == 'j';
  };
  // The warp mod's real hooks are kept and put back at the end, so later tests see the mod
  // unchanged.
  const ModHooks saved = mods_swap_hooks(mods_find("warp"), hooks);

  BareSession s;
  GameContext* ctx = s.ctx.get();
  ctx->panel_on = 1;
  // KEY_BS turns panel_on from 1 to 0 in the game's table. It never reaches the mod, so `seen`
  // holds only 'j' and 'v'.
  press(ctx, KEY_BS);  // the game's own key: no mod sees it
  press(ctx, 'j');     // taken by the mod
  press(ctx, 'v');     // not taken: the flight model puts the airbrake out
  EXPECT_EQ(ctx->panel_on, 0);
  EXPECT_EQ(seen, (std::vector<KeyCode>{'j', 'v'}));
  EXPECT_EQ(fm_v_flag(&ctx->fm), 1);

  // After ejecting the keys marked so do nothing (and go nowhere else).
  ctx->ejected = 1;
  // Two waypoints make 'z' able to change the selection. The selection staying at 0 and `seen`
  // staying at two entries show the key was dropped.
  mission_state.waypoint_count = 2;
  mission_state.selected_waypoint = 0;
  press(ctx, KEY_BS);
  press(ctx, 'z');
  EXPECT_EQ(ctx->panel_on, 0);
  EXPECT_EQ(mission_state.selected_waypoint, 0);
  EXPECT_EQ(seen.size(), 2u);

  // A wrecked aircraft with the pilot aboard drops every key.
  ctx->ejected = 0;
  ctx->aircraft_state = GAME_WRECKED;
  // The keys are queued rather than pressed, so the dispatch itself must drain the queue. Zoom at
  // 7, no new mod calls and the unchanged flag prove none was acted on.
  for (KeyCode k : {KeyCode('v'), KeyCode('j'), KeyCode('+'), KeyCode(KEY_BS)}) game_key_push(k);
  EXPECT_EQ(game_dispatch_keys(ctx), GAME_GO_ON);
  EXPECT_EQ(game_keys.count, 0);
  EXPECT_EQ(ctx->zoom, 7);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(fm_v_flag(&ctx->fm), 1);

  mods_swap_hooks(mods_find("warp"), saved);
  mods_reset();
  // The test wrote into the global mission state, so it is reset for later tests.
  mission_state = MissionState{};
}

TEST(GameKeys, WaypointKeysWrapAround) {
  struct Case {
    int count, from;
    KeyCode key;
    int to;
  };
  const Case cases[] = {
      {2, 0, 'z', 1}, {2, 1, 'z', 0}, {2, 0, 'Z', 1}, {2, 1, 'Z', 0}, {4, 3, 'z', 0},
      {9, 3, 'z', 0},  // only four waypoints are kept
      {0, 0, 'Z', 0}, {0, 0, 'z', 0},  // none at all
  };
  for (const Case& c : cases) {
    BareSession s;
    mission_state.waypoint_count = c.count;
    mission_state.selected_waypoint = c.from;
    s.ctx->near_waypoint = 1;
    press(s.ctx.get(), c.key);
    EXPECT_EQ(mission_state.selected_waypoint, c.to) << c.count << " " << c.from << " " << char(c.key);
    // Any waypoint key clears near_waypoint, whatever it selects.
    EXPECT_EQ(s.ctx->near_waypoint, 0);
  }
  mission_state = MissionState{};
}

TEST(GameKeys, QueuesKeepTheirLimitsAndOrder) {
  game_queues_clear();
  for (int k = 1; k <= 70; k++) game_key_push(k);
  EXPECT_EQ(game_keys.count, GAME_KEY_QUEUE);
  // The first key pushed comes out first. Pushes past GAME_KEY_QUEUE were dropped, so the count
  // stays at the limit.
  EXPECT_EQ(game_key_pop(), 1);
  EXPECT_EQ(game_keys.keys[GAME_KEY_QUEUE - 2], 64);
  // game_push_command returns the count before the push, capped at 16. The seventeenth and later
  // commands are dropped and 16 is returned.
  for (int k = 0; k < 20; k++) EXPECT_EQ(game_push_command(100 + k), k < 16 ? k : 16);
  EXPECT_EQ(game_command_pop(), 100);
  EXPECT_EQ(game_commands.count, 15);
  game_queues_clear();
  // Popping an empty queue gives 0.
  EXPECT_EQ(game_key_pop(), 0);
  EXPECT_EQ(game_command_pop(), 0);

  // The dispatch: a pending mouse press first, then one command, which ends
  // the frame's dispatch; a script shot waits in the command queue.
  BareSession s;
  GameContext* ctx = s.ctx.get();
  mouse_stick_add_buttons(&ctx->mouse_stick, 0, 1);  // right: Enter, designate
  game_push_command('+');
  game_key_push('+');
  // Queued between two zoom keys, so the second dispatch shows where the taking of keys stops.
  game_key_push(~3);
  game_key_push('+');
  EXPECT_EQ(game_dispatch_keys(ctx), GAME_GO_ON);
  EXPECT_EQ(ctx->designate_request, 1);
  EXPECT_EQ(ctx->zoom, 8);  // the command only
  EXPECT_EQ(game_dispatch_keys(ctx), GAME_GO_ON);
  EXPECT_EQ(ctx->zoom, 9);  // the first key, then the shot stops the taking
  EXPECT_EQ(game_commands.count, 1);
  EXPECT_EQ(game_commands.commands[0], ~3);
  EXPECT_EQ(game_keys.count, 1);
  EXPECT_EQ(game_key(ctx, 17), GAME_END_DEBRIEF);  // Ctrl+Q
}

TEST(GameKeys, CockpitMapKeyGoesThroughTheCommandQueue) {
  BareSession s;
  GameContext* ctx = s.ctx.get();
  ctx->cockpit_shown = 1;
  ctx->panel_on = 1;
  // With the cockpit shown, the key is not handled at once. It is queued as three commands,
  // wrapped in two KEY_BS, the key seen above to switch panel_on.
  press(ctx, 0x3D00);
  EXPECT_EQ(game_commands.count, 3);
  EXPECT_EQ(game_commands.commands[0], KEY_BS);
  EXPECT_EQ(game_commands.commands[1], 0x3D00);
  EXPECT_EQ(game_commands.commands[2], KEY_BS);
}

TEST(GameLever, StepsOfFivePercentQueueThrottleKeys) {
  struct Reading {
    uint32_t frame;
    int percent;
    int keys;  // queued by this reading, + for '6', - for '`'
  };
  struct Case {
    const char* name;
    int32_t throttle;
    std::vector<Reading> readings;
  };
  // The lever remembers its last reading and ignores one within 3 of it, as 52 after 50 and 53
  // after 50 show. Otherwise it rounds to a 5 % step and queues one key per step between the
  // throttle and that step. From 100 % to 30 % that makes 14 '`' keys.
  const Case cases[] = {
      {"0 to 100 %", 0, {{1, 0, 0}, {2, 100, 20}}},
      {"52 after 50 is the same step", 0, {{1, 50, 10}, {2, 52, 0}}},
      {"within 3 of the last step", 12800, {{1, 50, 0}, {2, 53, 0}, {3, 56, 1}}},
      {"down", 25600, {{1, 30, -14}}},
      {"small differences are kept", 600, {{1, 0, 0}}},
      {"one from 640 on", 1000, {{1, 0, -1}}},
      {"outside 0..100 as its limit", 0, {{1, 250, 20}, {2, -40, 0}}},
      {"a new flight reads again", 0, {{10, 50, 10}, {0, 50, 10}}},
  };
  for (const Case& c : cases) {
    BareSession s;
    GameContext* ctx = s.ctx.get();
    // The throttle holds 256 a percent, so 12800 is 50 % and 25600 is 100 %. 640, half a step, is
    // the smallest difference that queues a key.
    fm_put32(&ctx->fm, FMD_THROTTLE, c.throttle);
    for (const Reading& r : c.readings) {
      // Cleared before each reading, so the count is that reading's keys alone. The throttle
      // itself never changes, because the keys are not dispatched.
      game_queues_clear();
      ctx->frame = r.frame;
      game_lever(ctx, r.percent);
      const KeyCode want = r.keys >= 0 ? '6' : '`';
      EXPECT_EQ(game_keys.count, std::abs(r.keys)) << c.name << " at " << r.percent;
      for (int k = 0; k < game_keys.count; k++) EXPECT_EQ(game_keys.keys[k], want) << c.name;
    }
  }
  // A full queue takes what fits.
  BareSession s;
  // The lever's 20 keys meet a queue of 60, and only those that fit are taken.
  for (int k = 0; k < 60; k++) game_key_push('x');
  game_lever(s.ctx.get(), 100);
  EXPECT_EQ(game_keys.count, GAME_KEY_QUEUE);
}

TEST(GameMouse, MotionMovesTheMouseStickWithItsSensitivity) {
  struct Case {
    const char* settings;
    std::vector<int> dx;  // one call each
    int16_t x;
  };
  // Sensitivity scales each move and carries the fraction to the next call. At 2.5, -1 gives -2.5,
  // so -2 is moved and -0.5 kept; the next -2.5 plus -0.5 makes -3, for a total of -5.
  const Case cases[] = {
      // 100 ms a call: slow enough that the mouse stick doubles no move.
      {"", {1, 2}, 3},
      {"[mouse]\nsensitivity = 0.5\n", {1, 1, 1}, 1},  // the halves add up
      {"[mouse]\nsensitivity = 500\n", {2}, 2},        // out of range: 1.0
      {"[mouse]\nsensitivity = 2.5\n", {-1, -1}, -5},  // whole parts toward zero, the rest kept
  };
  for (const Case& c : cases) {
    settings_load_text(c.settings);
    BareSession s;
    GameContext* ctx = s.ctx.get();
    mouse_stick_reset(&ctx->mouse_stick, false);
    for (int d : c.dx) game_mouse_fly(ctx, d, 0, 0, 0, 100);
    EXPECT_EQ(ctx->stick_x, c.x) << c.settings;
    // The keyboard stick follows the mouse stick after every call.
    EXPECT_EQ(ctx->stick_x, mouse_stick_x(&ctx->mouse_stick)) << c.settings;
  }
  // Back to default settings, so later sessions do not inherit a sensitivity.
  settings_load_text("");
  BareSession s;
  game_mouse_fly(s.ctx.get(), 0, 0, 2, 1, 23);
  EXPECT_EQ(mouse_stick_button_key(&s.ctx->mouse_stick), KEY_SPACE);
  EXPECT_EQ(s.ctx->stick_x, 0);  // no motion: the stick stays
}

TEST(GameControl, PadPresenceDecidesBetweenStickAndKeyboard) {
  struct Start {
    int configured;
    bool live, pad;
    int type;
  };
  // Each row is the configured type, whether the value is live, whether a pad is present, and the
  // type used. Live 1 and 2 become 1 with a pad and 2 without it, 3 and 4 stay, and 0 becomes 2. A
  // value that is not live keeps 1 or 2 whatever the pad, and 9 becomes 2.
  const Start starts[] = {
      {1, true, false, 2}, {1, true, true, 1}, {2, true, true, 1}, {2, true, false, 2}, {3, true, true, 3},
      {4, true, false, 4}, {0, true, false, 2}, {9, false, false, 2}, {1, false, false, 1}, {2, false, true, 2},
  };
  for (const Start& s : starts)
    EXPECT_EQ(game_start_control(s.configured, s.live, s.pad), s.type) << s.configured << s.live << s.pad;
  struct Change {
    int type;
    bool pad;
    int to;
  };
  // During the flight, losing the pad turns 1 into 2 and finding one turns 2 or 4 into 1. 3 stays.
  const Change changes[] = {{1, false, 2}, {3, false, 3}, {2, true, 1}, {4, true, 1}};
  for (const Change& c : changes) EXPECT_EQ(game_control_on_pad(c.type, c.pad), c.to) << c.type << c.pad;
}

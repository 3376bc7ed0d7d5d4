/*
 * Turns one frame's input into queued key codes and then acts on them. game_input either replays
 * the flight script or polls the window's keys into game_keys, follows a pad being plugged in or
 * out, turns the pad's throttle and look axes into repeated throttle and Ctrl-arrow keys, feeds
 * mouse motion to the mouse stick and scales the pad's stick. game_dispatch_keys then drains the
 * queues: a mouse-stick button key first, then one command, then the key queue, each key going
 * through the key table, the mods' key hook and the flight model in turn. g_input keeps repeat
 * times, mouse remainders and the lever's last step across frames until game_input_reset.
 */
#include "flight/game_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/mods.h"
#include "core/mousestick.h"
#include "core/platform.h"
#include "core/settings.h"
#include "flight/cockpit.h"
#include "flight/game.h"
#include "flight/game_script.h"
#include "flight/game_session.h"
#include "flight/game_views.h"
#include "flight/hud.h"
#include "flight/menu.h"
#include "frontend/career.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "sim/wpn.h"
#include "sim/wpn_threat.h"
#include "sound/game_sound.h"
#include "sound/sound.h"

// Both queues are plain arrays taken from the front; every pop shifts the rest down, so entries
// leave in arrival order.
KeyQueue game_keys;
CommandQueue game_commands;

namespace {

// The throttle keys that game_lever and the pad's triggers queue; the key table has no case for
// them, so they reach the flight model through game_key like typed keys.
constexpr KeyCode KEY_THROTTLE_UP = '6';
constexpr KeyCode KEY_THROTTLE_DOWN = '`';
// Pad axes run about -32768..32767; within +-1489 the pad's stick reads 0.
constexpr int STICK_DEADZONE = 1489;
// A trigger counts as pressed when its raw value is above this.
constexpr int TRIGGER_THRESHOLD = 8000;
// A look axis beyond this repeats its key at the fast rate.
constexpr int LOOK_FAST = 24000;
constexpr int LOOK_STEP = 80;
constexpr int STICK_KEY_LIMIT = 74;  // a step is taken from within +-74, so the stick stops at +-108
// Control codes of Ctrl-P, Ctrl-Q and Ctrl-R; the extended codes below carry the scan code in the
// high byte and 1 in the low byte for Ctrl, 2 for Shift.
constexpr KeyCode KEY_CTRL_P = 16, KEY_CTRL_Q = 17, KEY_CTRL_R = 18;
constexpr KeyCode KEY_F2 = 0x3C00, KEY_F3 = 0x3D00, KEY_F4 = 0x3E00, KEY_F5 = 0x3F00, KEY_F6 = 0x4000,
                  KEY_F7 = 0x4100, KEY_F8 = 0x4200, KEY_F9 = 0x4300;
constexpr KeyCode KEY_SHIFT_F4 = 0x3E02, KEY_SHIFT_F5 = 0x3F02, KEY_SHIFT_F6 = 0x4002, KEY_SHIFT_F9 = 0x4302;
constexpr KeyCode KEY_CTRL_UP = 0x4801, KEY_CTRL_DOWN = 0x5001, KEY_CTRL_LEFT = 0x4B01, KEY_CTRL_RIGHT = 0x4D01,
                  KEY_CTRL_KP5 = 0x4C01;

// What the input keeps for the whole run.
struct InputMemory {
  // Sub-unit remainders of sensitivity-scaled mouse motion, carried to the next call so slow
  // movement is not lost.
  double mouse_fraction[2] = {0, 0};
  uint64_t last_mouse_ms = 0;
  // The lever's last rounded step (0..20), -1 when none yet; lever_frame is the frame it was last
  // seen, used to notice a new flight's frame count starting over.
  int32_t lever_step = -1;
  uint32_t lever_frame = 0;
  // Earliest times at which the next throttle key and the next look key may be queued.
  uint64_t next_trigger_ms = 0;
  uint64_t next_look_ms = 0;
  bool pad_present = false;
};
InputMemory g_input;

uint64_t now_ms() { return game_clock_hooks.now_ms(); }

// --- the stick keys -----------------------------------------------------------

void stick_step(int16_t* axis, int direction) {
  if (direction < 0 && *axis >= -STICK_KEY_LIMIT) *axis = int16_t(*axis - GAME_STICK_STEP);
  if (direction > 0 && *axis <= STICK_KEY_LIMIT) *axis = int16_t(*axis + GAME_STICK_STEP);
}

// Look-around offsets: in the forward view they stay within the cockpit's
// window (480 up and down, 960 to either side).
void look_step(GameContext* ctx, KeyCode key) {
  // The rear view ignores the look-around keys.
  if (ctx->view_mode == VIEW_REAR) return;
  const bool fwd = ctx->forward_view != 0;
  // Up and down move the pitch, left and right the heading; up and left add 80, one 36th of a turn
  // at 2880 per turn.
  int16_t* offset = key == KEY_CTRL_UP || key == KEY_CTRL_DOWN ? &ctx->look_pitch : &ctx->look_heading;
  const int before = *offset;
  int v = angle_norm(before + (key == KEY_CTRL_UP || key == KEY_CTRL_LEFT ? LOOK_STEP : -LOOK_STEP));
  if (fwd) {
    // In the forward view a step that leaves the window snaps to its edge: heading 920 plus 80
    // gives 1000, inside 961..1439, so it becomes 960; 2400 and 1920 are -480 and -960 once
    // wrapped.
    if (key == KEY_CTRL_UP && v >= 481 && v <= 1439) v = 480;
    if (key == KEY_CTRL_DOWN && v >= 1441 && v <= 2399) v = 2400;
    if (key == KEY_CTRL_LEFT && v >= 961 && v <= 1439) v = 960;
    if (key == KEY_CTRL_RIGHT && v >= 1441 && v <= 1919) v = 1920;
  }
  *offset = int16_t(v);
  // The HUD is redrawn only when the offset changed, so a key held at an edge redraws nothing.
  if (v != before) hud_redraw();
}

void look_centre(GameContext* ctx) {
  ctx->look_heading = ctx->look_pitch = 0;
  hud_redraw();
}

// An arrow key: the keyboard stick, or the look-around of the other controls.
void arrow(GameContext* ctx, KeyCode key) {
  // Under the other controls an arrow looks around: setting the low bit turns the arrow's code
  // into the matching Ctrl-arrow code.
  if (ctx->control_type != GAME_CONTROL_KEYBOARD) {
    look_step(ctx, KeyCode(key | 1));
    return;
  }
  switch (key) {
    // Up moves stick_y negative, down positive; left moves stick_x negative and right, the
    // default, positive.
    case KEY_UP: stick_step(&ctx->stick_y, -1); break;
    case KEY_DOWN: stick_step(&ctx->stick_y, +1); break;
    case KEY_LEFT: stick_step(&ctx->stick_x, -1); break;
    default: stick_step(&ctx->stick_x, +1); break;
  }
}

void view_key(GameContext* ctx, int mode) {
  // Every plain view key leaves the forward view, which only F1 and a target key without a target
  // set.
  ctx->view_mode = mode;
  ctx->forward_view = 0;
  game_view_reset(ctx);
}

// F7, F8, F10: a target view while there is a target; without one only the
// forward-view flag is refreshed.
void target_view_key(GameContext* ctx, int mode) {
  // Without a view target the mode stays and only forward_view is recomputed: true only for a
  // pilot still aboard in the cockpit view.
  if (ctx->view_target_id) {
    ctx->view_mode = mode;
    ctx->forward_view = 0;
  } else {
    ctx->forward_view = ctx->view_mode == VIEW_COCKPIT && !ctx->ejected;
  }
  game_view_reset(ctx);
}

void over_view_key(GameContext* ctx, bool down) {
  // The first F9 or Shift-F9 starts the overhead view at 1000 feet; further presses while in it
  // step the altitude up with F9 or down with Shift-F9.
  if (ctx->view_mode == VIEW_OVER) {
    ctx->over_altitude = down ? game_over_step_down(ctx->over_altitude) : game_over_step_up(ctx->over_altitude);
  } else {
    ctx->over_altitude = 1000;
  }
  ctx->view_mode = VIEW_OVER;
  world_force_draw(&ctx->world, ctx->view_target);
  ctx->forward_view = 0;
  game_view_reset(ctx);
}

void waypoint_step(GameContext* ctx, int step) {
  MissionState& m = mission_state;
  // The list wraps both ways: with 4 waypoints last is 3, so z from 3 gives 0 and Z from 0 gives
  // 3; with none, last is -1 and either key leaves 0.
  const int last = std::min(m.waypoint_count, int32_t(MISSION_WAYPOINTS)) - 1;
  int n = m.selected_waypoint + step;
  if (step < 0 && m.selected_waypoint <= 0) n = last;
  if (step > 0 && n > last) n = 0;
  m.selected_waypoint = std::max(n, 0);  // no waypoint at all: 0
  // near_waypoint belongs to the former selection, so it is cleared.
  ctx->near_waypoint = 0;
  sound_gun_effect();
}

void map_key(GameContext* ctx) {
  if (ctx->cockpit_shown) {
    // The panel goes first, the map opens one frame later, the panel
    // returns one frame after the map.
    for (int code : {KEY_BS, KEY_F3, KEY_BS}) game_push_command(code);
    return;
  }
  // Lights and sound stop while the map is up; the map itself opens only in a live run or when
  // ZR_MAP_HEADLESS is set, otherwise only the marker is set.
  game_lights_off(ctx);
  sound_pause();
  frontend_map_set_marker(ctx->player->x, ctx->player->z, ctx->player->heading);
  if (game_loop.live || std::getenv("ZR_MAP_HEADLESS")) frontend_map(0);
  sound_resume();
  // The flight clock is resynced after every such wait: map, menu, exit prompt and pause alike.
  game_clock_sync();
}

int menu_key(GameContext* ctx) {
  game_lights_off(ctx);
  sound_pause();
  // The detail level is read before the menu so the world's detail is reset only when the menu
  // changed it.
  const uint8_t detail = career.options.detail;
  const int answer = menu_run(ctx);
  sound_resume();
  sound_set_flags(career.options.sound_flags);
  // A menu answer of 0 quits the flight without a debrief.
  if (answer == 0) {
    game_loop.quit = 1;
    return GAME_END_QUIT;
  }
  if (career.options.detail != detail) world_set_detail(&ctx->world, career.options.detail);
  // The camera-follower objects are shown again with the current detail and time of day whether or
  // not anything changed.
  world_camera_objects_show(ctx->camera_followers[0], ctx->camera_followers[1], ctx->time_of_day,
                            career.options.detail);
  game_clock_sync();
  cockpit_invalidate(ctx);
  hud_redraw();
  return GAME_GO_ON;
}

int exit_key(GameContext* ctx) {
  game_lights_off(ctx);
  sound_pause();
  // Only a confirmed prompt quits; otherwise the flight goes on with the clock resynced.
  const bool quit = menu_exit_prompt();
  sound_resume();
  if (quit) {
    game_loop.quit = 1;
    return GAME_END_QUIT;
  }
  game_clock_sync();
  return GAME_GO_ON;
}

void pause_key(GameContext* ctx) {
  // paused stays 1 for the whole blocking wait in game_wait_key.
  ctx->paused = 1;
  game_lights_off(ctx);
  sound_pause();
  game_wait_key(ctx);
  sound_resume();
  ctx->paused = 0;
  game_clock_sync();
}

// The key table: true when the key is one of the 1990 game's flight keys.
bool table_key(GameContext* ctx, KeyCode key, int* result) {
  const bool flying = !ctx->ejected;  // keys marked "not ejected" do nothing after ejecting
  // Only Ctrl-C, Ctrl-Q and Esc write *result; every other handled key leaves GAME_GO_ON, and
  // returning false hands the key on to the mods and the flight model.
  switch (key) {
    case KEY_CTRL_C: *result = exit_key(ctx); break;
    case KEY_BS:
      if (flying) {
        ctx->panel_on ^= 1;
        hud_redraw();
      }
      break;
    case KEY_ENTER:
    case 'a':
      // Enter and a request a designation with designate_alt 0; the quote and s do so with
      // designate_alt 1.
      if (flying) ctx->designate_request = 1, ctx->designate_alt = 0;
      break;
    case KEY_CTRL_P: pause_key(ctx); break;
    case KEY_CTRL_Q: *result = GAME_END_DEBRIEF; break;
    case KEY_CTRL_R:
      // Ctrl-R reloads the pilot's loadout onto the stations and marks the career as not scored.
      career.no_score = 1;
      career_loadout_to_stations(career.pilot.loadout, 0);
      cockpit_invalidate(ctx);
      break;
    case KEY_ESC: *result = menu_key(ctx); break;
    case KEY_SPACE:
      if (flying) wpn_fire(ctx);
      break;
    case '\'':
    case 's':
      if (flying) ctx->designate_request = 1, ctx->designate_alt = 1;
      break;
    case '+':
    case '=':
    case KEY_KP_PLUS:
      // Zoom keeps to 6..12 and the scope range to 0..9; the HUD redraws on every zoom key, even
      // at a limit.
      if (ctx->zoom < 12) ctx->zoom++;
      hud_redraw();
      break;
    case ',':
      if (ctx->scope_range < 9) ctx->scope_range++;
      break;
    case '-':
    case '_':
    case KEY_KP_MINUS:
      if (ctx->zoom > 6) ctx->zoom--;
      hud_redraw();
      break;
    case '.':
      if (ctx->scope_range > 0) ctx->scope_range--;
      break;
    case '/':
    case KEY_KP5:
      // Under stick control the key centres the look; otherwise it centres the stick in two
      // presses, the first zeroing roll only and a second, with roll already 0, zeroing pitch, and
      // the mouse stick is set to match.
      if (ctx->control_type == GAME_CONTROL_STICK) {
        look_centre(ctx);
      } else {
        // Roll first, then pitch.
        if (ctx->stick_x == 0) ctx->stick_y = 0;
        ctx->stick_x = 0;
        mouse_stick_set(&ctx->mouse_stick, 0, ctx->stick_y);
      }
      break;
    case KEY_CTRL_KP5: look_centre(ctx); break;
    case 'C':
      if (flying) game_eject(ctx);
      break;
    case 'D':
    case 'd':
      if (flying) wpn_decoy_a(ctx);
      break;
    case 'E':
    case 'e':
      if (flying) {
        wpn_jammer_toggle(ctx, 1);
        sound_gun_effect();
      }
      break;
    case 'F':
    case 'f':
      if (flying) wpn_decoy_b(ctx);
      break;
    case 'H': hud_colour_prev(); break;
    case 'h': hud_colour_next(); break;
    case 'Q':
    case 'q': wpn_next_station(-1); break;
    case 'R':
    case 'r':
      if (flying) {
        wpn_jammer_toggle(ctx, 0);
        sound_gun_effect();
      }
      break;
    case 'T':
    case 't': ctx->speedup ^= 1; break;
    case 'W':
    case 'w': wpn_next_station(+1); break;
    case 'Z':
      if (flying) waypoint_step(ctx, -1);
      break;
    case 'z':
      if (flying) waypoint_step(ctx, +1);
      break;
    case KEY_F1:
      ctx->view_mode = VIEW_COCKPIT;
      ctx->forward_view = !ctx->ejected;
      game_view_reset(ctx);
      break;
    case KEY_F2: view_key(ctx, VIEW_REAR); break;
    case KEY_F3:
      if (flying) map_key(ctx);
      break;
    case KEY_F4: view_key(ctx, VIEW_SIDE_RIGHT); break;
    case KEY_SHIFT_F4: view_key(ctx, VIEW_SIDE_LEFT); break;
    case KEY_F5: view_key(ctx, VIEW_CHASE); break;
    case KEY_SHIFT_F5: view_key(ctx, VIEW_FRONT); break;
    // F6 calls view_set directly, so unlike the other view keys it neither clears forward_view nor
    // calls game_view_reset here.
    case KEY_F6: view_set(ctx, VIEW_OBSERVER); break;
    case KEY_SHIFT_F6: view_key(ctx, VIEW_ORBIT); break;
    case KEY_F7: target_view_key(ctx, VIEW_TARGET); break;
    case KEY_F8: target_view_key(ctx, VIEW_FROM_TARGET); break;
    case KEY_F10: target_view_key(ctx, VIEW_RIDE); break;
    case KEY_F9: over_view_key(ctx, false); break;
    case KEY_SHIFT_F9: over_view_key(ctx, true); break;
    case KEY_UP:
    case KEY_DOWN:
    case KEY_LEFT:
    case KEY_RIGHT: arrow(ctx, key); break;
    case KEY_HOME:
    case KEY_PGUP:
    case KEY_END:
    case KEY_PGDN:
      // The corner keys move the keyboard stick diagonally and do nothing under other controls:
      // Home up-left, PgUp up-right, End down-left, PgDn down-right.
      if (ctx->control_type == GAME_CONTROL_KEYBOARD) {
        arrow(ctx, key == KEY_HOME || key == KEY_PGUP ? KEY_UP : KEY_DOWN);
        arrow(ctx, key == KEY_HOME || key == KEY_END ? KEY_LEFT : KEY_RIGHT);
      }
      break;
    case KEY_CTRL_UP:
    case KEY_CTRL_DOWN:
    case KEY_CTRL_LEFT:
    case KEY_CTRL_RIGHT: look_step(ctx, key); break;
    default: return false;
  }
  return true;
}

}  // namespace

// --- queues ---------------------------------------------------------------------

void game_queues_clear() {
  game_keys.count = 0;
  game_commands.count = 0;
}

bool game_key_push(KeyCode key) {
  // A full queue drops the key; game_input polls the window only while there is room.
  if (game_keys.count >= GAME_KEY_QUEUE) return false;
  game_keys.keys[game_keys.count++] = key;
  return true;
}

KeyCode game_key_pop() {
  if (game_keys.count <= 0) return 0;
  const KeyCode k = game_keys.keys[0];
  std::copy(game_keys.keys + 1, game_keys.keys + game_keys.count, game_keys.keys);
  game_keys.count--;
  return k;
}

int game_push_command(int code) {
  const int before = game_commands.count;
  // A full queue drops the code silently; the caller can tell by a result of 16.
  if (before < GAME_COMMAND_QUEUE) game_commands.commands[game_commands.count++] = code;
  return before;
}

int game_command_pop() {
  if (game_commands.count <= 0) return 0;
  const int c = game_commands.commands[0];
  std::copy(game_commands.commands + 1, game_commands.commands + game_commands.count, game_commands.commands);
  game_commands.count--;
  return c;
}

// --- input ----------------------------------------------------------------------

void game_input_reset() { g_input = InputMemory{}; }

void game_input_pad_present(bool present) { g_input.pad_present = present; }

int game_start_control(int configured, bool live, bool pad) {
  int type = configured >= GAME_CONTROL_STICK && configured <= GAME_CONTROL_HIRES_MOUSE ? configured
                                                                                         : GAME_CONTROL_KEYBOARD;
  if (live && pad && type == GAME_CONTROL_KEYBOARD) type = GAME_CONTROL_STICK;
  if (live && !pad && type == GAME_CONTROL_STICK) type = GAME_CONTROL_KEYBOARD;
  return type;
}

int game_control_on_pad(int type, bool pad) {
  // A pad appearing mid-flight takes over from any control, mouse ones included; a pad leaving
  // turns only the stick into the keyboard.
  if (pad) return GAME_CONTROL_STICK;
  return type == GAME_CONTROL_STICK ? GAME_CONTROL_KEYBOARD : type;
}

void game_lever(GameContext* ctx, int percent) {
  const int v = std::clamp(percent, 0, 100);
  // The lever is rounded to steps of 5 percent: 47 gives (94 + 5) / 10 = 9, a target of 9 x 1280,
  // where 1280 is 5 percent of throttle at 256 units per percent.
  const int32_t step = (2 * v + 5) / 10;
  if (ctx->frame < g_input.lever_frame) {
    // A new flight: the lever's last position counts afresh.
    g_input.lever_step = -1;
  } else if (g_input.lever_step >= 0 && (step == g_input.lever_step || std::abs(v - g_input.lever_step * 5) <= 3)) {
    g_input.lever_frame = ctx->frame;
    return;
  }
  g_input.lever_frame = ctx->frame;
  g_input.lever_step = step;
  const int32_t target = step * 1280;
  const int32_t throttle = fm_throttle(&ctx->fm);
  const int64_t difference = std::abs(int64_t(throttle) - target);
  // Nothing is queued when the queue is full or the throttle is within half a step (640) of the
  // target.
  if (game_keys.count >= GAME_KEY_QUEUE || difference < 640) return;
  // The key count is the difference in whole steps, rounded: from throttle 0 to 11520 it is (11520
  // + 640) / 1280 = 9 throttle-up keys, capped by the queue's free room.
  const int64_t keys = std::min<int64_t>((difference + 640) / 1280, GAME_KEY_QUEUE - game_keys.count);
  for (int64_t k = 0; k < keys; k++) game_key_push(target > throttle ? KEY_THROTTLE_UP : KEY_THROTTLE_DOWN);
}

void game_mouse_fly(GameContext* ctx, int dx, int dy, int left, int right, int ms) {
  if (dx != 0 || dy != 0) {
    double s = settings_double("mouse", "sensitivity", 1.0);
    // A sensitivity outside 0.01..100, or not a number, falls back to 1.
    if (!(s >= 0.01 && s <= 100.0)) s = 1.0;
    double* f = g_input.mouse_fraction;
    // Kept well inside int: the stick takes at most 10000 per call anyway.
    f[0] = std::clamp(f[0] + dx * s, -1e6, 1e6);
    f[1] = std::clamp(f[1] + dy * s, -1e6, 1e6);
    // Only whole units go to the mouse stick and trunc rounds toward zero, so the remainder keeps
    // the sign of its motion: 3 counts at 0.5 give 1 with 0.5 kept, and the next 3 give 2.
    const double wx = std::trunc(f[0]), wy = std::trunc(f[1]);
    f[0] -= wx;
    f[1] -= wy;
    mouse_stick_move(&ctx->mouse_stick, int(wx), int(wy), ms);
    // The flight's stick follows the mouse stick only when there was motion; the buttons are
    // passed on every call.
    ctx->stick_x = int16_t(mouse_stick_x(&ctx->mouse_stick));
    ctx->stick_y = int16_t(mouse_stick_y(&ctx->mouse_stick));
  }
  mouse_stick_add_buttons(&ctx->mouse_stick, left, right);
}

void game_input(GameContext* ctx) {
  // A scripted flight reads no window, pad or mouse at all; the script alone feeds the queues and
  // the stick.
  if (game_loop.scripted) {
    game_script_replay(ctx);
    return;
  }
  // 1. The window's keys.
  while (game_keys.count < GAME_KEY_QUEUE) {
    KeyCode key = 0;
    if (!platform_poll_flight(&key)) {
      game_loop.quit = 1;
      return;
    }
    if (key == 0) break;
    game_key_push(key);
  }
  // 2. A pad plugged in or out.
  int axis_x = 0, axis_y = 0;
  const bool pad = platform_stick(&axis_x, &axis_y);
  // Presence is compared with the last frame's, so the control type changes once per plug or
  // unplug, not every frame.
  if (pad != g_input.pad_present) {
    ctx->control_type = game_control_on_pad(ctx->control_type, pad);
    g_input.pad_present = pad;
  }
  // 3. The pad's throttle and look axes as key repeats.
  const uint64_t now = now_ms();
  if (pad) {
    int look_x, look_y, right, left, percent;
    platform_look_throttle(&look_x, &look_y, &right, &left, &percent);
    // An absolute throttle axis (percent >= 0) drives the lever rule when the platform reports it
    // as absolute, and below also queues repeats while it is more than 4 percent from the
    // throttle.
    if (platform_throttle_absolute() && percent >= 0) game_lever(ctx, percent);
    // Throttle repeats come at most once per platform step interval, a negative interval counting
    // as 0; the right trigger wins over the left, and either over the axis.
    if (now >= g_input.next_trigger_ms) {
      const int32_t throttle = fm_throttle(&ctx->fm) >> 8;
      KeyCode key = 0;
      if (right > TRIGGER_THRESHOLD) {
        key = KEY_THROTTLE_UP;
      } else if (left > TRIGGER_THRESHOLD) {
        key = KEY_THROTTLE_DOWN;
      } else if (percent >= 0 && percent > throttle + 4) {
        key = KEY_THROTTLE_UP;
      } else if (percent >= 0 && percent < throttle - 4) {
        key = KEY_THROTTLE_DOWN;
      }
      if (key) {
        game_key_push(key);
        g_input.next_trigger_ms = now + uint64_t(std::max(platform_throttle_step_ms(), 0));
      }
    }
    if (now >= g_input.next_look_ms && (look_x != 0 || look_y != 0)) {
      KeyCode key;
      // The larger look axis picks the direction, a tie going to up or down; repeats come every 40
      // ms past 24000 and every 90 ms below.
      if (std::abs(look_y) < std::abs(look_x)) {
        key = look_x < 0 ? KEY_CTRL_LEFT : KEY_CTRL_RIGHT;
      } else {
        key = look_y < 0 ? KEY_CTRL_UP : KEY_CTRL_DOWN;
      }
      game_key_push(key);
      const bool fast = std::abs(look_x) > LOOK_FAST || std::abs(look_y) > LOOK_FAST;
      g_input.next_look_ms = now + (fast ? 40 : 90);
    }
  }
  // 4. The mouse.
  if (ctx->control_type == GAME_CONTROL_STICK || ctx->control_type == GAME_CONTROL_KEYBOARD) {
    // Under stick or keyboard control the mouse is released and its motion not read.
    platform_release_mouse();
  } else {
    int dx, dy, left, right;
    platform_mouse_motion(&dx, &dy, &left, &right);
    // The elapsed time is taken as 0 if the clock went back and capped at 100 ms; the first read
    // after game_input_reset measures from 0 and so usually gets 100.
    const uint64_t elapsed = now >= g_input.last_mouse_ms ? now - g_input.last_mouse_ms : 0;
    g_input.last_mouse_ms = now;
    game_mouse_fly(ctx, dx, dy, left, right, int(std::min<uint64_t>(elapsed, 100)));
  }
  // 5. The pad's stick.
  if (pad && ctx->control_type == GAME_CONTROL_STICK) {
    // Pad axes map by axis x 110 / 32767: 32767 gives 110, 16384 gives 55, and anything within the
    // deadzone gives 0.
    auto scaled = [](int axis) { return int16_t(std::abs(axis) <= STICK_DEADZONE ? 0 : axis * 110 / 32767); };
    ctx->stick_x = scaled(axis_x);
    ctx->stick_y = scaled(axis_y);
  }
}

// --- dispatch -------------------------------------------------------------------

void game_lights_off(GameContext* ctx) {
  // Zeroing the end times and blink flags turns both lights off; every blocking wait above does
  // this first.
  ctx->light_end[0] = ctx->light_end[1] = 0;
  ctx->light_blink[0] = ctx->light_blink[1] = 0;
}

int game_key(GameContext* ctx, KeyCode key) {
  int result = GAME_GO_ON;
  if (table_key(ctx, key, &result)) return result;
  // Keys the table does not know go to the mods' hook, and only keys the mods decline reach the
  // flight model.
  if (!mods_key(ctx, key)) fm_key(&ctx->fm, key);
  return GAME_GO_ON;
}

int game_dispatch_keys(GameContext* ctx) {
  for (;;) {
    // Each pass takes one key: a mouse-stick button key first, then one queued command, then the
    // key queue.
    KeyCode key = mouse_stick_button_key(&ctx->mouse_stick);
    bool command = false;
    if (key == 0 && game_commands.count > 0) {
      key = game_command_pop();
      // Only a positive command counts as one; the pop's 0 on empty falls through to the key
      // queue.
      command = key > 0;
    }
    if (key == 0) key = game_key_pop();
    if (key == 0) return GAME_GO_ON;
    // A negative key is a pending script shot: it moves to the command queue, where
    // game_shots_after_draw takes it, and the frame's remaining keys wait for the next frame.
    if (key < 0) {
      // A script shot: written after the frame is drawn.
      game_push_command(key);
      return GAME_GO_ON;
    }
    // While wrecked and not ejected every key is dropped; a command still ends the frame's
    // dispatch.
    if (ctx->aircraft_state == GAME_WRECKED && !ctx->ejected) {
      if (command) return GAME_GO_ON;
      continue;
    }
    const int result = game_key(ctx, key);
    // A command ends the dispatch once handled, so a command sequence such as map_key's goes
    // through one entry per frame; a key that ends the flight returns at once.
    if (result != GAME_GO_ON || command) return result;
  }
}

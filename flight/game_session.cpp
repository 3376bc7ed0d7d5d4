/*
 * Runs the player's side of a running flight. Each frame, game_player_frame feeds the stick and
 * the clock to the flight model and ticks it. game_player_sync then copies the model's pose onto
 * the player object, and a new ground contact, crash or strike leads either to the touchdown sound
 * or to the wreck path. The wreck path goes through game_aircraft_lost, which moves the state from
 * flying to lost, and then game_aircraft_crash, which makes the wreck once the falling object
 * reaches its rest height. The file also holds the control-device switch, view selection, the
 * modal key wait for live and scripted play, the fast-time warp loop and the clock resync that
 * follows a pause.
 */
#include "flight/game_session.h"

#include <cmath>
#include <cstring>

#include "core/mods.h"
#include "core/mousestick.h"
#include "core/platform.h"
#include "core/screen.h"
#include "flight/game.h"
#include "flight/game_input.h"
#include "flight/game_script.h"
#include "flight/game_views.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/display.h"
#include "sim/ai.h"
#include "sim/collide.h"
#include "sim/damage.h"
#include "sim/fmmath.h"
#include "sim/fmstep.h"
#include "sim/wpn.h"
#include "sim/wpn_effects.h"
#include "sim/wpn_threat.h"
#include "sound/sound.h"

namespace {

// Collision flag bit that must be set before a struck mission object is reported destroyed and
// wrecked.
constexpr uint16_t COLLIDE_CLASSED = 0x0800;
// While the aircraft is lost, thrust grows by this much per tick of dt, up to LOST_THRUST_MAX.
constexpr int32_t LOST_THRUST_STEP = 75;
constexpr int32_t LOST_THRUST_MAX = 25600;

// The height at which the object rests on the ground, read as a word from its descriptor in the
// game image's data segment.
int32_t rest_height(const WorldObject* o) { return exe_ds_word(uint32_t(o->desc) + EXE_DESC_HEIGHT); }

// Distance in the x-z plane only, in position units; altitude plays no part.
double horizontal_distance(const FlightModel* fm, int32_t x, int32_t z) {
  const double dx = double(x) - fm_x(fm), dz = double(z) - fm_z(fm);
  return std::sqrt(dx * dx + dz * dz);
}

// Uses the aircraft's own altitude for the target, so only the heading is meaningful and the
// elevation is discarded.
int bearing_to(const FlightModel* fm, int32_t x, int32_t z) {
  const WorldPoint target = {x, fm_y(fm), z}, from = {fm_x(fm), fm_y(fm), fm_z(fm)};
  int32_t heading = 0, elevation = 0;
  math_bearing(&target, &from, &heading, &elevation);
  return heading;
}

// The launch warnings (flags and expiry seconds) and the inbound counts the
// warp run watches.
struct ThreatWatch {
  uint8_t launch[THREAT_BANDS];
  int16_t expiry[THREAT_BANDS];
  int16_t inbound[THREAT_BANDS];
};

// Takes a copy so that warp_to can compare each step's threat state against the one at the start.
ThreatWatch threat_watch() {
  ThreatWatch w;
  std::memcpy(w.launch, wpn_threat.launch, sizeof w.launch);
  std::memcpy(w.expiry, wpn_threat.launch_expiry, sizeof w.expiry);
  std::memcpy(w.inbound, wpn_threat.inbound, sizeof w.inbound);
  return w;
}

// Undoes the sound pause and resyncs the frame clock, so the next frame's elapsed time does not
// include the warp's fast-time run; display interpolation is reset as well.
void warp_finish(GameContext* ctx) {
  sound_resume();
  game_clock_sync();
  display_reset_interp();
  (void)ctx;
}

}  // namespace

void game_set_mode(GameContext* ctx, int type) {
  int x, y;
  // A live switch to the stick is refused when the platform reports no stick reading; in scripted
  // replay the switch is always taken.
  if (type == GAME_CONTROL_STICK && game_loop.live && !platform_stick(&x, &y)) return;
  if (type == GAME_CONTROL_STICK || type == GAME_CONTROL_KEYBOARD) platform_release_mouse();
  ctx->control_type = type;
  // The choice is also stored in the career options, and the stick is re-centred so that no old
  // deflection carries over to the new device.
  career.options.control = uint8_t(type);
  ctx->stick_x = ctx->stick_y = 0;
  mouse_stick_reset(&ctx->mouse_stick, type == GAME_CONTROL_HIRES_MOUSE);
}

void game_aircraft_lost(GameContext* ctx, int timed) {
  // Acts only once, while the aircraft is still flying; later calls do nothing.
  if (ctx->aircraft_state != GAME_FLYING) return;
  ctx->aircraft_state = GAME_LOST;
  ai_player_crash(timed, fm_speed(&ctx->fm));
  game_aircraft_crash(ctx);
}

void game_aircraft_crash(GameContext* ctx) {
  WorldObject* p = ctx->player;
  if (ctx->aircraft_state == GAME_WRECKED || !p) return;
  // While the object is shown and still above its rest height (or below zero), it is still falling
  // and the wreck waits. The GAME_LOST case of game_player_frame calls this every frame until it
  // lands.
  if ((p->flags & WOBJ_SHOWN) && (p->y < 0 || p->y > rest_height(p))) return;
  ctx->aircraft_state = GAME_WRECKED;
  sound_effect(9);
  wpn_explode_player(ctx);
  wpn_crater_player(ctx);
  p->flags = uint16_t(p->flags & ~WOBJ_SHOWN);
  if (ctx->shadow) ctx->shadow->flags = uint16_t(ctx->shadow->flags & ~WOBJ_SHOWN);
  // The flight ends four seconds after the wreck; after an ejection, the seat's descent decides
  // the end instead.
  if (!ctx->ejected) ctx->end_second = uint16_t(ctx->seconds + 4);
}

void game_player_sync(GameContext* ctx) {
  WorldObject* p = ctx->player;
  const FlightModel* fm = &ctx->fm;
  if (!p) return;
  p->x = fm_x(fm);
  p->y = fm_y(fm);
  p->z = fm_z(fm);
  p->heading = fm_heading(fm);
  p->pitch = fm_pitch(fm);
  p->roll = fm_roll(fm);
  // The gear state is mirrored into WOBJ_STATE.
  p->flags = uint16_t(fm_gear_down(fm) ? p->flags | WOBJ_STATE : p->flags & ~WOBJ_STATE);
}

void game_player_frame(GameContext* ctx) {
  FlightModel* fm = &ctx->fm;
  switch (ctx->aircraft_state) {
    case GAME_FLYING: {
      fm->stick_x = ctx->stick_x;
      fm->stick_y = ctx->stick_y;
      // After an ejection, the flight model ignores the stick.
      fm->stick_off = ctx->ejected;
      fm->tick_total = int32_t(ctx->ticks);
      fm->seconds = ctx->seconds;
      // end_second makes a round trip through the model, because fm_tick may change it.
      fm->end_second = int16_t(ctx->end_second);
      // The status before the tick lets the code below act only on transitions.
      const int before = fm_status(fm);
      const int hit = fm_tick(fm);
      ctx->end_second = uint16_t(fm->end_second);
      game_player_sync(ctx);
      const int after = fm_status(fm);
      // A new touchdown plays its sound and returns, even if the same tick reported a hit.
      if (after == FM_STATUS_GROUND && before != FM_STATUS_GROUND) {
        sound_effect(0);  // touchdown
        return;
      }
      const bool crashed = after == FM_STATUS_CRASHED && before != FM_STATUS_CRASHED;
      if (hit == 0 && !crashed) return;
      // hit is 0 for no contact, -1 for contact that is no object (ignored once on the ground),
      // and otherwise a mission object id.
      if (hit == -1 && after == FM_STATUS_GROUND) return;
      const MissionObject* struck = hit > 0 ? mission_object(hit) : nullptr;
      // A ruin the mission placed (an object of the destroyed class) stops the
      // aircraft but is not reported destroyed; a wreck made in flight is out
      // of what can be struck.
      if (struck && struck->cls != WPN_CLASS_DESTROYED && (collide_get_flags(hit) & COLLIDE_CLASSED)) {
        mission_object_destroyed(hit);
        wpn_wreck_id(hit);
      }
      sound_effect(9);
      wpn_explode_player(ctx);
      if (!ctx->ejected) career.fate = FATE_CRASHED;
      if (ctx->aircraft_state == GAME_FLYING) {
        // Struck in the air as on the ground: the aircraft is a wreck and the
        // flight ends a few seconds later; what is left of it falls on with
        // the speed it had (at none it would hang where it struck).
        if (after != FM_STATUS_CRASHED) fm_set_status(fm, fm_y(fm), FM_STATUS_CRASHED);
        if (!ctx->ejected) ctx->end_second = uint16_t(ctx->seconds + 4);
        // timed = 1 is passed on to the AI crash report; this moves the state to GAME_LOST and
        // tries the wreck at once.
        game_aircraft_lost(ctx, 1);
      }
      break;
    }
    case GAME_LOST: {
      ai_player_step();
      // Computed in 64 bits, then capped. For example, thrust 25550 with dt 16 gives 25550 + 1200
      // = 26750, which is capped to 25600.
      const int64_t thrust = int64_t(fm_thrust(fm)) + int64_t(LOST_THRUST_STEP) * ctx->dt;
      fm_put32(fm, FMD_THRUST, int32_t(thrust < LOST_THRUST_MAX ? thrust : LOST_THRUST_MAX));
      game_aircraft_crash(ctx);
      break;
    }
    default:
      // In the remaining states the object stays pinned at its rest height.
      if (ctx->player) ctx->player->y = rest_height(ctx->player);
      break;
  }
}

KeyCode game_wait_key(GameContext* ctx) {
  // In scripted replay, queued keys are drained. A negative key k asks for the script shot of
  // event ~k, so -1 means event 0. A zero key ends the drain, and the loop then advances one frame
  // and replays input until a real key appears or the script is over.
  if (!game_loop.live) {
    for (;;) {
      while (game_keys.count > 0) {
        const KeyCode k = game_key_pop();
        if (k < 0) {
          game_script_shot(ctx, ~k);
          continue;
        }
        if (k > 0) return k;
        break;
      }
      if (game_loop.script_end || game_script_done()) return 0;
      ctx->frame++;
      game_input(ctx);
    }
  }
  platform_set_menu_mode(true);
  KeyCode key = 0;
  for (;;) {
    // Live waiting uses menu mode and re-presents the screen every 10 ms; a failed poll means quit
    // and yields key 0.
    if (!display_present(ctx->screen, 0, 0)) platform_present(ctx->screen);
    if (!platform_poll_flight(&key)) {
      game_loop.quit = 1;
      key = 0;
      break;
    }
    if (key != 0) break;
    game_clock_hooks.sleep_ms(10);
  }
  platform_set_menu_mode(false);
  return key;
}

KeyCode game_modal_wait(GameContext* ctx) { return game_wait_key(ctx); }

void view_set(GameContext* ctx, int mode) {
  // The target views need a view target; without one, the current mode is re-selected and reset
  // instead.
  if ((mode == VIEW_TARGET || mode == VIEW_FROM_TARGET || mode == VIEW_RIDE) && !ctx->view_target_id) {
    mode = ctx->view_mode;
  } else if (mode == VIEW_OVER) {
    // Entering the overhead view starts at 1000 ft, and choosing it again while in it raises the
    // altitude by one step.
    ctx->over_altitude = ctx->view_mode != VIEW_OVER ? 1000 : game_over_step_up(ctx->over_altitude);
    world_force_draw(&ctx->world, ctx->view_target);
  } else if (mode == VIEW_OBSERVER) {
    game_observer_place(ctx);
  }
  ctx->view_mode = mode;
  ctx->forward_view = !ctx->ejected && mode == VIEW_COCKPIT;
  game_view_reset(ctx);
}

void view_set_menu(GameContext* ctx, int mode) { view_set(ctx, mode); }

void game_mod_camera_start(GameContext* ctx, const ModRecord* mod) {
  // Only a mod with a camera_frame hook can take the camera. mod_camera is set before camera_enter
  // runs, so the hook can see it.
  if (!mod || !mod->hooks.camera_frame) return;
  ctx->view_mode = VIEW_MOD;
  ctx->forward_view = 0;
  game_view_reset(ctx);
  ctx->mod_camera = mod;
  if (mod->hooks.camera_enter) mod->hooks.camera_enter(ctx);
}

int view_zoom_step(GameContext* ctx, int direction) {
  // Raising stops at 12 and lowering stops at 6, so a zoom that starts within 6..12 stays there.
  if (direction > 0) {
    if (ctx->zoom <= 11) ctx->zoom++;
  } else if (ctx->zoom >= 7) {
    ctx->zoom--;
  }
  return ctx->zoom;
}

int warp_to(GameContext* ctx, int32_t x, int32_t z, int32_t radius, uint32_t* elapsed) {
  FlightModel* fm = &ctx->fm;
  *elapsed = 0;
  // A warp needs a flying, un-ejected aircraft, airborne, with no end scheduled and some fuel
  // left.
  if (ctx->aircraft_state != GAME_FLYING || ctx->ejected || ctx->end_second != GAME_NO_END ||
      fm_status(fm) != FM_STATUS_AIRBORNE)
    return WARP_NOT_POSSIBLE;
  if (fm_fuel(fm) <= 0) return WARP_NO_FUEL;
  if (horizontal_distance(fm, x, z) <= double(radius)) return WARP_ALREADY_THERE;

  const int32_t altitude = fm_y(fm);
  ThreatWatch watch = threat_watch();
  sound_pause();
  int result = WARP_TIME_LIMIT;
  // Runs 16-tick steps (256 ticks make a second), so WARP_MAX_TICKS of 460800 allows 28800 steps,
  // or 1800 game seconds. Each step resets the model to the starting altitude, heading for the
  // target.
  while (*elapsed < WARP_MAX_TICKS) {
    fm_warp_reset(fm, altitude, bearing_to(fm, x, z));
    ctx->dt = 16;
    ctx->ticks += 16;
    ctx->seconds = uint16_t(ctx->ticks >> 8);
    ai_frame_hook();
    *elapsed += 16;
    // The stick is held at centre for the step and the player's own deflection is restored
    // afterwards.
    const int16_t stick_x = ctx->stick_x, stick_y = ctx->stick_y;
    ctx->stick_x = ctx->stick_y = 0;
    game_player_frame(ctx);
    ctx->stick_x = stick_x;
    ctx->stick_y = stick_y;
    if (ctx->shadow && ctx->player) {
      ctx->shadow->x = ctx->player->x;
      ctx->shadow->z = ctx->player->z;
      ctx->shadow->heading = ctx->player->heading;
      ctx->shadow->y = 0;
    }
    if (ctx->player) {
      ctx->camera.x = ctx->player->x;
      ctx->camera.y = ctx->player->y;
      ctx->camera.z = ctx->player->z;
    }
    game_world_tick(ctx);
    game_target_reports(ctx);
    wpn_frame(ctx);
    wpn_effects_frame(ctx);
    // If anything during the step ended normal flight, the warp returns at once, skipping the
    // final reset below.
    if (ctx->aircraft_state != GAME_FLYING || ctx->ejected || ctx->end_second != GAME_NO_END ||
        fm_status(fm) != FM_STATUS_AIRBORNE) {
      warp_finish(ctx);
      return WARP_INTERRUPTED;
    }
    const ThreatWatch now = threat_watch();
    if (std::memcmp(now.launch, watch.launch, sizeof now.launch) != 0 ||
        std::memcmp(now.expiry, watch.expiry, sizeof now.expiry) != 0) {
      result = WARP_LAUNCH_WARNING;
      break;
    }
    bool raised = false;
    // Any band whose inbound count rose stops the warp. A fall in a count is taken into the
    // baseline, so a later rise from the lower count is still caught.
    for (int b = 0; b < THREAT_BANDS; b++) raised = raised || now.inbound[b] > watch.inbound[b];
    if (raised) {
      result = WARP_MISSILE;
      break;
    }
    std::memcpy(watch.inbound, now.inbound, sizeof watch.inbound);
    if (fm_fuel(fm) <= 0) {
      result = WARP_NO_FUEL;
      break;
    }
    if (horizontal_distance(fm, x, z) <= double(radius)) {
      result = WARP_ARRIVED;
      break;
    }
  }
  // The final reset leaves the aircraft level at the start altitude, pointing at the target,
  // before the player object is synced.
  fm_warp_reset(fm, altitude, bearing_to(fm, x, z));
  game_player_sync(ctx);
  warp_finish(ctx);
  return result;
}

void game_clock_sync() {
  // Live play measures from the real clock; replay measures from the virtual clock.
  game_loop.last_clock = game_loop.live ? game_clock_now() : game_loop.virtual_clock;
}

/*
 * Runs one flight from set-up to teardown. game_fly reads traces and the script, resets the
 * context, builds the world from the mission's objects and binds the simulation hooks. It then
 * loads the flight model and opens the cockpit, HUD, menus and sound. Its loop advances the clock,
 * updates the blink lights, tests the end conditions and runs one frame: input, keys, player,
 * world tick, drawing, sound, presentation and weapons. The shared game_context and game_loop
 * carry state between these steps. g_objects and g_id_of_pool map mission ids to world objects and
 * back for the AI, collision and cockpit lookups. teardown reports the results and frees
 * everything set up.
 */
#include "flight/game.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/archive.h"
#include "core/config.h"
#include "core/draw.h"
#include "core/keys.h"
#include "core/mods.h"
#include "core/platform.h"
#include "core/screen.h"
#include "core/startup.h"
#include "core/verdict.h"
#include "flight/cockpit.h"
#include "flight/game_input.h"
#include "flight/game_script.h"
#include "flight/game_session.h"
#include "flight/game_views.h"
#include "flight/hud.h"
#include "flight/menu.h"
#include "frontend/career.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/display.h"
#include "render/mat.h"
#include "render/model.h"
#include "render/render.h"
#include "sim/ai.h"
#include "sim/ai_airdef.h"
#include "sim/collide.h"
#include "sim/damage.h"
#include "sim/fmstep.h"
#include "sim/wpn.h"
#include "sim/wpn_effects.h"
#include "sim/wpn_threat.h"
#include "sound/game_sound.h"
#include "sound/sound.h"

// Clock reads and sleeps go through game_clock_hooks, and AI records through game_ai_record, so
// pacing and record lookup use whatever functions are installed.
GameContext game_context;
GameLoopState game_loop;
GameClockHooks game_clock_hooks = {platform_ticks_ms, platform_delay_ms};
AiRecord* (*game_ai_record)(int id) = ai_record_get;

namespace {

bool g_flight_started = false;  // game_fly was entered this run

// Used for both world dimensions.
constexpr int32_t WORLD_SIZE_FT = 274560;
// Indexed by time_of_day, which game_fly reduces modulo 5 to fit these five entries.
constexpr uint8_t TOD_GROUND[5] = {90, 84, 8, 82, 7};
constexpr uint8_t TOD_SKY[5] = {115, 225, 0, 106, 7};
constexpr uint32_t MESSAGE_TEXTS = 179328;  // image offset of the flight messages
// Message texts are cut at 63 characters plus the terminator.
constexpr int MESSAGE_MAX = 63;
constexpr int32_t WAYPOINT_NEAR = 512000;  // 2000 ft, |dx| + |dz|
// Descriptors that set target_special in the sound state.
constexpr uint16_t SPECIAL_MODELS[3] = {0x7DB2, 0x83A4, 0x82B4};

// What a flight built, for the teardown and the failed start.
std::vector<WorldObject*> g_objects;
std::vector<uint16_t> g_id_of_pool;  // mission id by world pool index
// Set only after a successful load, so a failed load is retried on the next flight.
bool g_angle_table = false;

int detail() { return career.options.detail; }

void clear_career_results() {
  career.mission_score = 0;
  career.fate = FATE_NORMAL;
  career.landing_quality = 0;
  career.ejected = 0;
  career.kills[0] = career.kills[1] = 0;
  career.no_score = 0;
  // Records the easy-landings option as it stood when the flight began.
  career.easy_landings_score = career.options.easy_landings;
}

void index_object(GameContext* ctx, int id, WorldObject* o) {
  // Null results from failed pushes leave the slot null, which every lookup treats as no object.
  if (o) ctx->objects[id] = o;
}

// Pushed at the origin, with its flags replaced outright.
WorldObject* push_hidden(World* w, uint16_t desc, uint16_t flags) {
  WorldObject* o = world_push(w, desc, 0, 0, 0, 0, true);
  if (o) o->flags = flags;
  return o;
}

// Steps 10 to 12 of the set-up: the flight's own objects, the player, the
// mission's objects and their groups.
void build_world(GameContext* ctx) {
  World* w = &ctx->world;
  const int d = detail();
  ctx->eject_seat = push_hidden(w, GAME_DESC_SEAT, WOBJ_GLOBAL);
  ctx->canopy = push_hidden(w, GAME_DESC_CANOPY, WOBJ_GLOBAL);
  for (int k = 0; k < GAME_SHADOWS; k++) ctx->shadow_objects[k] = push_hidden(w, GAME_DESC_SHADOW, 0x8004);
  ctx->shadow_detail = 255;
  ctx->shadow_second = -1;
  world_camera_objects_add(w, ctx->time_of_day, d, &ctx->camera_followers[0], &ctx->camera_followers[1]);

  // The player starts at mission object 1 when present, otherwise at the mission's start point.
  // Its height is the descriptor's rest height.
  const uint16_t player_desc = exe_object_type_by_name("zr44");
  const uint16_t shadow_desc = exe_object_type_by_name("zr44sh");
  const MissionObject* start = mission_object(1);
  const int32_t x = start ? start->x : mission_state.start_point.x;
  const int32_t z = start ? start->z : mission_state.start_point.z;
  const int heading = start ? start->heading : mission_state.start_heading;
  ctx->player = world_push(w, player_desc, x, exe_ds_word(uint32_t(player_desc) + EXE_DESC_HEIGHT), z, heading, true);
  // Clearing WOBJ_NO_ROTATION lets the player's pitch and roll be drawn.
  if (ctx->player) ctx->player->flags = uint16_t(ctx->player->flags & ~WOBJ_NO_ROTATION);
  ctx->shadow = world_push(w, shadow_desc, x, 0, z, heading, true);
  // Ids 1 and 2 are fixed to the player and its shadow, so the mission loop starts at id 3.
  index_object(ctx, 1, ctx->player);
  index_object(ctx, 2, ctx->shadow);

  const MissionState& m = mission_state;
  std::vector<WorldObject*> groups(size_t(std::max(m.group_count, 0)), nullptr);
  for (int id = 3; id <= m.object_count; id++) {
    const MissionObject* o = mission_object(id);
    if (!o || !o->desc) continue;
    WorldObject* made;
    // Objects of groups 0..42 that are not global go into a group created on its first member; all
    // others are pushed alone.
    if (o->group >= 0 && o->group < 43 && o->group < m.group_count && o->global == 0) {
      WorldObject*& g = groups[size_t(o->group)];
      if (!g) g = world_group_begin(w);
      made = world_group_add(w, g, o->desc, o->x, o->y, o->z, o->heading);
    } else {
      made = world_push(w, o->desc, o->x, o->y, o->z, o->heading, o->global != 0);
    }
    index_object(ctx, id, made);
  }
  // Groups are finished only after every member is added. Indexing comes last because it needs
  // every object in place.
  for (WorldObject* g : groups)
    if (g) world_group_finish(g);
  world_link(w);
  world_set_detail(w, d);
  game_index_objects(ctx);
}

// Steps 9 to 13 undone, with the world of step 8.
void release_flight(GameContext* ctx) {
  ai_free();
  collide_free();
  world_free(&ctx->world);
  g_objects.clear();
  g_objects.shrink_to_fit();
  g_id_of_pool.clear();
  // Cleared with the array so later id lookups find no objects.
  ctx->objects = nullptr;
  ctx->object_count = 0;
  render_hooks.object_state = nullptr;
  render_hooks.on_listed = nullptr;
  game_script_free();
}

// Returns false when zr44.fmd is missing or fm_load fails. zr44.fme is optional, and the model
// starts at the player's position and rest height.
bool load_flight_model(GameContext* ctx) {
  FlightModel* fm = &ctx->fm;
  const WorldObject* p = ctx->player;
  const int32_t rest = p ? exe_ds_word(uint32_t(p->desc) + EXE_DESC_HEIGHT) : 0;
  const std::optional<Bytes> fmd = archive_load("zr44.fmd");
  const std::optional<Bytes> fme = archive_load("zr44.fme");
  *fm = FlightModel{};
  if (p) fm_set_position(fm, p->x, rest, p->z, p->heading);
  if (!fmd || fm_load(fm, fmd->data(), fmd->size(), fme ? fme->data() : nullptr, fme ? fme->size() : 0, rest,
                      frontend_extra_fuel()) != 0)
    return false;
  fm->bound_x_min = 0;
  fm->bound_z_min = 0;
  exe_world_bounds(ctx->year, &fm->bound_x_max, &fm->bound_z_max);
  // Stick travel is limited to ±110 on both axes.
  fm->stick_x_min = fm->stick_y_min = -110;
  fm->stick_x_max = fm->stick_y_max = 110;
  fm->landing_checks_off = career.options.easy_landings;
  collide_bind_flight_model(fm);
  fm->cb.message = game_message_text;
  fm->cb.event = game_sound_event;
  fm->tick_total = 0;
  return true;
}

void trace_line(const GameContext* ctx) {
  const FlightModel* fm = &ctx->fm;
  // seconds is ticks / 256, and the fraction is turned into hundredths: ticks 0x180 print as 1.50.
  std::fprintf(stderr, "trace: f %u t %u.%02u st %d dead %d y %d kts %d pitch %d roll %d hdg %d thr %d end %d\n",
               ctx->frame, unsigned(ctx->seconds), unsigned(((ctx->ticks & 255) * 100) >> 8), fm_status(fm),
               ctx->aircraft_state, fm_y(fm) >> 8, fm_kts(fm), fm_pitch(fm), fm_roll(fm), fm_heading(fm),
               fm_throttle(fm) >> 8, ctx->end_second == GAME_NO_END ? -1 : int(ctx->end_second));
}

void present(const GameContext* ctx) {
  int dx, dy;
  game_shake(ctx, &dx, &dy);
  // When the display layer presents the frame itself, nothing else is done. Otherwise a shaken
  // frame is copied into a static screen first.
  if (display_present(ctx->screen, dx, dy)) return;
  if (dx || dy) {
    static Screen shaken;
    game_shake_copy(ctx->screen, dx, dy, &shaken);
    platform_present(&shaken);
  } else {
    platform_present(ctx->screen);
  }
}

// Steps 14 to 17 of a frame: the camera, the shadows, the 3D view, the HUD,
// the cockpit and the overlays.
void draw_frame(GameContext* ctx) {
  game_camera_place(ctx);
  Camera& c = ctx->camera;
  int32_t h, p, r;
  mat_compose_view(c.heading, c.pitch, c.roll, angle_norm(ctx->look_heading), angle_norm(ctx->look_pitch), &h, &p,
                   &r);
  c.heading = h;
  c.pitch = p;
  c.roll = r;
  c.zoom = ctx->zoom + ctx->zoom_offset;
  // The 3D view is 131 rows high under the cockpit panel, otherwise 199.
  const int16_t rect[4] = {0, 0, 320, int16_t(ctx->cockpit_shown ? 131 : 199)};
  std::copy(rect, rect + 4, ctx->view_rect);
  c.view_x = rect[0], c.view_y = rect[1], c.view_w = rect[2], c.view_h = rect[3];
  if (ctx->cockpit_shown) {
    cockpit_begin_frame(ctx);
    // The clock is synced when the panel appears.
    if (!ctx->cockpit_was_shown) game_clock_sync();
  }
  game_shadows_frame(ctx);

  world_camera_objects_follow(ctx->camera_followers[0], ctx->camera_followers[1], &c);
  wpn_install_hooks(ctx, ctx->view_mode == VIEW_COCKPIT);
  WorldObject* rider = ctx->view_mode == VIEW_COCKPIT ? ctx->view_target : wpn_camera_object(ctx);
  const uint16_t rider_flags = rider ? rider->flags : 0;
  // The object the camera rides is hidden during rendering, and its flags are restored afterwards.
  if (rider) rider->flags = uint16_t(rider->flags & ~WOBJ_SHOWN);
  render_hooks.on_listed = ai_on_node_drawn;
  render_hooks.object_state = game_ai_field;
  display_frame_begin();
  RenderCounts counts{};
  render_frame(&ctx->screen->pixels[0][0], &ctx->world, &c, &counts);
  render_hooks.on_listed = nullptr;
  display_capture(&ctx->world, &c, ctx->ticks);
  wpn_remove_designator();
  if (rider) rider->flags = rider_flags;

  hud_draw(ctx);
  if (ctx->cockpit_shown) {
    cockpit_draw(ctx);
  } else if (ctx->cockpit_was_shown) {
    draw_reset_clip();
    draw_hline(0, SCREEN_W - 1, SCREEN_H - 1, 0);
  }
  mods_frame_overlay(ctx);
}

// One frame after the end tests: 0 go on, else the loop's end (GAME_END_*).
int run_frame(GameContext* ctx) {
  game_input(ctx);
  if (game_loop.quit) return GAME_END_QUIT;
  // The request is reset each frame before keys can set it again.
  ctx->designate_request = 0;
  const int dispatched = game_dispatch_keys(ctx);
  if (dispatched != GAME_GO_ON) return dispatched;
  game_player_frame(ctx);
  if (game_loop.trace_game && ctx->frame % 25 == 0) trace_line(ctx);
  // The shadow follows the player's x, z, heading and pitch, and stays on the ground at y 0.
  if (ctx->shadow && ctx->player) {
    ctx->shadow->x = ctx->player->x;
    ctx->shadow->z = ctx->player->z;
    ctx->shadow->heading = ctx->player->heading;
    ctx->shadow->pitch = ctx->player->pitch;
    ctx->shadow->y = 0;
  }
  game_world_tick(ctx);
  if (game_loop.trace_ai && ctx->frame % game_loop.trace_ai == 0) ai_trace(stderr, ctx->frame);
  game_target_reports(ctx);
  model_anim_frame(ctx->ticks, detail());
  // Target, ride and the modes between them fall back to the cockpit view once their target id is
  // cleared.
  if (!ctx->view_target_id && ctx->view_mode >= VIEW_TARGET && ctx->view_mode <= VIEW_RIDE) {
    ctx->view_mode = VIEW_COCKPIT;
    ctx->forward_view = !ctx->ejected;
    game_view_reset(ctx);
  }
  // The previous state is kept so draw_frame can react when the panel appears or disappears.
  ctx->cockpit_was_shown = ctx->cockpit_shown;
  ctx->cockpit_shown = ctx->panel_on ? ctx->forward_view : 0;
  draw_frame(ctx);
  FlightSoundState sound;
  game_sound_state(ctx, &sound);
  sound_update_flight(&sound);
  game_shots_after_draw(ctx);
  // Only live runs present frames.
  if (game_loop.live) present(ctx);
  wpn_frame(ctx);
  game_eject_step(ctx);
  wpn_effects_frame(ctx);
  ctx->frame++;
  return GAME_GO_ON;
}

void teardown(GameContext* ctx) {
  platform_release_mouse();
  const FlightModel* fm = &ctx->fm;
  std::fprintf(stderr,
               "game: mission over at frame %u, clock %us: status %d, dead %d, ejected %d, pos %d,%d,%d, score %d, "
               "kills %d/%d, fate %d\n",
               ctx->frame, unsigned(ctx->seconds), fm_status(fm), ctx->aircraft_state, ctx->ejected,
               fm_x(fm) >> 8, fm_y(fm) >> 8, fm_z(fm) >> 8, career.mission_score, career.kills[0], career.kills[1],
               career.fate);
  verdict_note_flown();
  sound_close();
  cockpit_free();
  hud_free();
  career.ejected = ctx->ejected;
  damage_debrief_copy();
  // The landing evaluation reads the final position, status and box test. release_flight comes
  // last because those reads still need the world and flight model.
  FlightEndRecord record{fm_x(fm), fm_z(fm), fm_status(fm), uint8_t(ai_player_in_box() ? 1 : 0), 0, 0x7FFF, 0x7FFF};
  career_landing_evaluate(&record);
  release_flight(ctx);
}

}  // namespace

bool game_flight_started() { return g_flight_started; }

// Milliseconds times 32/125 gives 256 ticks per second: 1000 ms make 256. Times before the base
// count as 0.
int32_t game_clock_now() {
  const uint64_t now = game_clock_hooks.now_ms();
  const uint64_t since = now >= game_loop.clock_base_ms ? now - game_loop.clock_base_ms : 0;
  return int32_t(uint32_t(since * 32 / 125));
}

void game_clock_advance(GameContext* ctx) {
  int32_t now;
  if (game_loop.live) {
    // Live runs wait until min_ticks >> speedup ticks (at least 1) have passed. Example: 6 at
    // speedup 1 waits 3 ticks, about 11.7 ms, presenting through display_pace or sleeping 1 ms per
    // try.
    const int min_ticks = flight_run_options.min_ticks > 0 ? flight_run_options.min_ticks : 6;
    const int32_t wait = std::max(1, min_ticks >> ctx->speedup);
    for (;;) {
      now = game_clock_now();
      if (now - game_loop.last_clock >= wait) break;
      int dx, dy;
      game_shake(ctx, &dx, &dy);
      if (!display_pace(ctx->screen, dx, dy, 0)) game_clock_hooks.sleep_ms(1);
    }
  } else {
    // Non-live runs advance a virtual clock by a fixed step per frame, so results do not depend on
    // real time.
    const int32_t step = flight_run_options.ticks_per_frame > 0 ? flight_run_options.ticks_per_frame : 6;
    game_loop.virtual_clock = int32_t(uint32_t(game_loop.virtual_clock) + uint32_t(step));
    now = game_loop.virtual_clock;
  }
  // Elapsed ticks are multiplied by the speedup and clamped to 1..GAME_FRAME_TICKS_MAX. Example: 6
  // ticks at speedup 1 give dt 12.
  const int64_t elapsed = (int64_t(now) - game_loop.last_clock) << ctx->speedup;
  ctx->dt = int16_t(std::clamp<int64_t>(elapsed, 1, GAME_FRAME_TICKS_MAX));
  ctx->ticks += uint32_t(ctx->dt);
  ctx->seconds = uint16_t(ctx->ticks >> 8);
  game_loop.last_clock = now;
  ai_frame_hook();
}

bool game_end_due(const GameContext* ctx) {
  if (ctx->seconds > ctx->end_second) return true;
  if (ctx->seconds > GAME_LAST_SECOND) return true;
  if (game_loop.script_end) return true;
  if (game_loop.scripted) return int64_t(ctx->frame) >= int64_t(flight_run_options.max_frames);
  // A run that is neither live nor scripted ends after its first frame.
  return !game_loop.live && ctx->frame >= 1;
}

void game_blink(GameContext* ctx) {
  // Works in 8-tick blocks and acts once per block. The lights switch off outside the forward
  // view.
  if (ctx->ticks / 8 == ctx->last_blink_ticks / 8) return;
  ctx->last_blink_ticks = ctx->ticks;
  uint8_t* b = ctx->light_blink;
  if (!ctx->forward_view) {
    b[0] = b[1] = 0;
  } else if ((ctx->ticks / 8) & 1) {
    b[0] = ctx->ticks < ctx->light_end[0] ? uint8_t(b[0] ^ 1) : 0;
    b[1] = ctx->ticks < ctx->light_end[1] ? uint8_t(~b[1]) : 0;
  } else {
    if (ctx->ticks >= ctx->light_end[0]) b[0] = 0;
    if (ctx->ticks >= ctx->light_end[1]) b[1] = 0;
  }
}

void game_shake(const GameContext* ctx, int* dx, int* dy) {
  *dx = ctx->light_blink[0] & 1 ? 4 : 0;
  *dy = ctx->light_blink[1] & 0x50 ? 1 : 0;
}

void game_shake_copy(const Screen* screen, int dx, int dy, Screen* out) {
  // The image moves up by dy rows and left by dx columns; the uncovered bottom rows and right
  // columns stay black.
  std::memset(out->pixels, 0, sizeof out->pixels);
  for (int y = 0; y + dy < SCREEN_H; y++)
    std::memcpy(out->pixels[y], screen->pixels[y + dy] + dx, size_t(SCREEN_W - dx));
  out->palette = screen->palette;
}

void game_world_tick(GameContext* ctx) {
  // All AI inputs are filled before ai_tick reads them.
  AiInputs& in = ai_inputs;
  in.time = int32_t(ctx->ticks);
  in.second = ctx->seconds;
  in.step = uint16_t(ctx->dt);
  in.view_mode = ctx->view_mode;
  in.designated_target = ctx->designated_target;
  in.view_target = ctx->view_target_id;
  in.camera_x = ctx->camera.x;
  in.camera_z = ctx->camera.z;
  in.jammer_a = ctx->jammer[0] ? 1 : 0;
  in.jammer_b = ctx->jammer[1] ? 1 : 0;
  in.decoy_a_time = wpn_decoy_a_time();
  in.decoy_b_time = wpn_decoy_b_time();
  in.player_airspeed = fm_speed(&ctx->fm);
  in.detail = detail();
  ai_player_speed(in.player_airspeed);
  ai_tick();
  damage_frame(ctx);
  wpn_tick_hook(ctx);
  ai_air_defence_tick();
  // The waypoint test runs every 3 seconds and changes near_waypoint only for a valid selected
  // waypoint with a player present.
  if (ctx->seconds >= ctx->waypoint_check_second + 3) {
    ctx->waypoint_check_second = ctx->seconds;
    const MissionState& m = mission_state;
    const int n = m.selected_waypoint;
    if (n >= 0 && n < MISSION_WAYPOINTS && ctx->player) {
      const int64_t d = std::abs(int64_t(ctx->player->x) - m.waypoints[n].x) +
                        std::abs(int64_t(ctx->player->z) - m.waypoints[n].z);
      ctx->near_waypoint = d <= WAYPOINT_NEAR;
    }
  }
  ai_interceptor_dispatch();
}

void game_target_reports(GameContext* ctx) {
  if (wpn_take_designated_lost()) ctx->designated_target = 0;
  if (wpn_take_view_target_lost()) ctx->view_target_id = 0;
}

void game_sound_state(const GameContext* ctx, FlightSoundState* s) {
  *s = FlightSoundState{};
  const FlightModel* fm = &ctx->fm;
  s->view_mode = ctx->view_mode;
  s->forward_view = ctx->forward_view;
  s->ejected = ctx->ejected;
  s->player_visible = ctx->player && (ctx->player->flags & WOBJ_SHOWN) ? 1 : 0;
  s->aircraft_lost = ctx->aircraft_state != GAME_FLYING;
  // Slots 0 and 2 of the threat arrays feed the two sound channels.
  s->tracking[0] = wpn_threat.tracking[0];
  s->tracking[1] = wpn_threat.tracking[2];
  s->inbound[0] = wpn_threat.inbound[0];
  s->inbound[1] = wpn_threat.inbound[2];
  s->engine = (fm_thrust(fm) >> 8) & 0xFF;
  s->airspeed = int16_t(fm_speed(fm) >> 8);
  s->ticks = int32_t(ctx->ticks);
  const int id = ctx->view_target_id;
  const WorldObject* o = id > 0 && id < ctx->object_count ? ctx->objects[id] : nullptr;
  // Target fields stay zero unless the view target id is in range and has an object.
  if (!o) return;
  const AiRecord* r = game_ai_record(id);
  const MissionObject* m = mission_object(id);
  // The target is hittable only when both bits are set.
  s->target_hittable = (o->flags & 0x0801) == 0x0801;
  s->target_moving = r && r->movement_state != 0;
  s->target_class_kind = m ? exe_ds_byte(uint32_t(m->cls) + EXE_CLASS_KIND) : 0;
  s->target_speed = r ? r->speed >> 8 : 0;
  s->target_engine_on = r && r->engagement_state != 0;
  s->target_special = std::find(std::begin(SPECIAL_MODELS), std::end(SPECIAL_MODELS), o->desc) != std::end(SPECIAL_MODELS);
  s->target_heading = o->heading;
}

void game_index_objects(const GameContext* ctx) {
  // Ids are stored by the object's offset in the pool. Objects outside the pool are skipped, and
  // unlisted pool entries keep id 0.
  g_id_of_pool.assign(ctx->world.pool.size(), 0);
  const WorldObject* first = ctx->world.pool.data();
  for (int id = 1; id < ctx->object_count; id++) {
    const WorldObject* o = ctx->objects[id];
    if (o >= first && o < first + ctx->world.pool.size()) g_id_of_pool[size_t(o - first)] = uint16_t(id);
  }
}

int game_object_id(const GameContext* ctx, const WorldObject* object) {
  if (!object || ctx->world.pool.empty()) return 0;
  const WorldObject* first = ctx->world.pool.data();
  if (object < first || object >= first + ctx->world.pool.size()) return 0;
  const size_t at = size_t(object - first);
  // Gives 0 for null, for an empty pool, for pointers outside the pool, and for entries beyond the
  // table when the pool grew after the last index.
  return at < g_id_of_pool.size() ? g_id_of_pool[at] : 0;
}

void game_object_moved(int id) {
  GameContext* ctx = &game_context;
  if (id <= 0 || id >= ctx->object_count || !ctx->objects[id]) return;
  const WorldObject* o = ctx->objects[id];
  collide_set_position(id, o->x, o->y, o->z, o->heading);
  // Only what is shown can be hit: also an aircraft shown again at its launch.
  collide_set_disabled(id, !(o->flags & WOBJ_SHOWN));
  // The player (1) and shadow (2) only update collision; other ids also mirror into their mission
  // record.
  if (id <= 2) return;
  MissionObject* m = mission_object(id);
  if (!m) return;
  // The shape is compared before m->desc is overwritten, so a model change still reaches
  // collision.
  if (o->desc != m->desc) collide_set_shape(id, o->desc);
  m->desc = o->desc;
  m->x = o->x;
  m->y = o->y;
  m->z = o->z;
  m->heading = o->heading;
}

int game_los_test(const int32_t from[3], const int32_t to[3], int self) {
  CollisionQuery query{};
  // The query excludes the asking object itself.
  query.self = int16_t(self);
  query.mask = 0x1000;
  return collide_segment(from, to, 0, nullptr, &query);
}

void game_ai_event(int id, int event) { ai_event(id, event, 0); }

void game_message_text(void*, int id, int seconds) {
  char text[MESSAGE_MAX + 1];
  int n = 0;
  for (; n < MESSAGE_MAX; n++) {
    // id is a byte offset into the message texts; copying stops at a zero byte or at 63
    // characters.
    const uint8_t c = exe_byte(MESSAGE_TEXTS + uint32_t(id) + uint32_t(n));
    if (!c) break;
    text[n] = char(c);
  }
  text[n] = 0;
  hud_message(text, seconds);
}

void game_sound_event(void*, int code) {
  switch (code) {
    case FM_EVENT_GEAR: sound_timed_effect(true, game_context.ticks); break;
    case FM_EVENT_AIRBRAKE: sound_timed_effect(false, game_context.ticks); break;
    case FM_EVENT_BRAKES: sound_gun_effect(); break;
    default: sound_effect(code); break;
  }
}

int16_t game_ai_field(WorldObject* object, int offset) {
  // Offsets 24..65 read the AI record's bytes from offset - 24 as a little-endian word. Example:
  // offset 30 reads bytes 6 and 7. Other offsets, and objects without a record, give 0.
  if (offset < 24 || offset > 65) return 0;
  const AiRecord* r = game_ai_record(game_object_id(&game_context, object));
  if (!r) return 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r);
  const size_t at = size_t(offset - 24);
  return int16_t(uint16_t(bytes[at] | (at + 1 < sizeof(AiRecord) ? bytes[at + 1] << 8 : 0)));
}

// Returns 1 when the end conditions or a debrief end the loop. It returns 0 for other loop ends
// and when the script or flight model fails to load.
int game_fly(Screen* screen) {
  GameContext* ctx = &game_context;
  const FlightRunOptions& o = flight_run_options;
  g_flight_started = true;

  // 1. Traces.
  game_loop.trace_game = std::getenv("ZR_GAME_TRACE") != nullptr;
  const char* ai_trace_text = std::getenv("ZR_AI_TRACE");
  // The variable sets how many frames pass between AI traces; negative values turn tracing off.
  game_loop.trace_ai = ai_trace_text ? uint32_t(std::max(main_number(ai_trace_text), 0)) : 0;
  if (game_loop.trace_ai)
    std::fprintf(stderr, "ai: mission %s year %d tier %d\n", mission_state.name, mission_state.year,
                 mission_state.tier);
  // 2. The clock.
  game_loop.clock_base_ms = game_clock_hooks.now_ms();
  game_loop.virtual_clock = 4096;
  game_loop.quit = 0;
  game_loop.script_end = 0;
  game_loop.scripted = o.flight_script != nullptr;
  // Only unscripted runs with interactive keys are live.
  game_loop.live = !game_loop.scripted && keys_interactive();
  game_queues_clear();
  // 3. The script.
  if (game_loop.scripted && game_script_read(o.flight_script) < 0) {
    verdict_fail("cannot read %s: %s", o.flight_script, paths_error(errno));
    // Failing here returns before any world is built, so nothing needs releasing.
    return 0;
  }
  // 4. The sine table, once it loaded.
  if (!g_angle_table) g_angle_table = angle_table_load() == 0;
  // 5. The context.
  *ctx = GameContext{};
  ctx->screen = screen;
  ctx->year = career.pilot.year % 3;
  // 6. The controls.
  int stick_x, stick_y;
  const bool pad = platform_stick(&stick_x, &stick_y);
  game_input_pad_present(pad);
  ctx->control_type = game_start_control(career.options.control, game_loop.live, pad);
  mouse_stick_reset(&ctx->mouse_stick, ctx->control_type == GAME_CONTROL_HIRES_MOUSE);
  // 7. The mission's results.
  clear_career_results();
  // 8. The world.
  world_type_ranges_load(detail());
  world_init(&ctx->world, WORLD_SIZE_FT, WORLD_SIZE_FT);
  world_params(&ctx->world, 0, 8, 50, 1, 25, 16);
  ctx->time_of_day = career.time_of_day % 5;
  ctx->world.ground_colour = TOD_GROUND[ctx->time_of_day];
  ctx->world.sky_colour = TOD_SKY[ctx->time_of_day];
  // 9 .. 12. Objects.
  g_objects.assign(size_t(std::max(mission_state.object_count, 0)) + 1, nullptr);
  ctx->objects = g_objects.data();
  ctx->object_count = int32_t(g_objects.size());
  wpn_pools_create(ctx);
  build_world(ctx);
  // 13. The simulation's hooks.
  wpn_pools_bind(ctx);
  ctx->view_target = ctx->player;
  game_views_start(ctx);
  collide_build();
  ai_inputs = AiInputs{};
  ai_inputs.detail = detail();
  ai_inputs.time_of_day = ctx->time_of_day;
  ai_hooks.object_changed = game_object_moved;
  ai_hooks.line_of_sight = game_los_test;
  ai_init(ctx->objects, ctx->object_count - 1, &ctx->world);
  wpn_hooks.object_event = game_ai_event;
  wpn_hooks.kill_alert = ai_alert_on_kill;
  draw_set_target(&screen->pixels[0][0]);
  game_clock_sync();
  // 14, 15. The flight model.
  if (!load_flight_model(ctx)) {
    release_flight(ctx);
    verdict_fail("game: zr44.fmd missing");
    return 0;
  }
  // 16. The first pose and the view.
  game_player_frame(ctx);
  ctx->aircraft_state = GAME_FLYING;
  ctx->view_mode = VIEW_COCKPIT;
  ctx->forward_view = !ctx->ejected;
  game_view_reset(ctx);
  ctx->panel_on = 1;
  ctx->cockpit_shown = 0;
  ctx->zoom = 7;
  // Range 9 is the shift the scope uses for its dot scale and sweep range.
  ctx->scope_range = 9;
  ctx->look_heading = ctx->look_pitch = 0;
  // 17. Stations, weapons, cockpit, HUD, menus, sound.
  career_loadout_to_stations(career.pilot.loadout, 1);
  wpn_reset(ctx);
  cockpit_load(ctx);
  hud_init(ctx);
  menu_bar_load();
  // Sound flags apply whenever the device opens, but output starts only in live runs.
  if (sound_open(career.options.sound_device)) {
    if (game_loop.live) sound_start_output();
    sound_set_flags(career.options.sound_flags);
  }
  // 18.
  ctx->stick_x = ctx->stick_y = 0;
  game_clock_sync();
  ctx->last_blink_ticks = 0;
  // No end second is set until something in the flight sets one.
  ctx->end_second = GAME_NO_END;

  int result = 1;
  for (;;) {
    game_clock_advance(ctx);
    game_blink(ctx);
    // The end test runs after the clock and blink update, so the frame that crosses the end is not
    // run.
    if (game_end_due(ctx)) break;
    const int r = run_frame(ctx);
    if (r != GAME_GO_ON) {
      result = r == GAME_END_DEBRIEF ? 1 : 0;
      break;
    }
  }
  // Teardown runs on every loop exit, and its release follows all the reports.
  teardown(ctx);
  return result;
}

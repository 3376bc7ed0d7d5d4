// The flight loop: one mission flight from its take-off position to its end.
// The session context every flight module works on, the game clock of 256
// ticks a second, the end rules, the frame order, the record of how the
// flight ended, and the callbacks the flight installs into the renderer, the
// flight model, the collision world, the AI and the weapons.
#pragma once

#include <cstdint>

#include "core/mousestick.h"
#include "frontend/career.h"
#include "render/world.h"
#include "sim/fm.h"
#include "sound/game_sound.h"

struct AiRecord;
struct ModRecord;
struct Screen;

// aircraft_state.
constexpr uint8_t GAME_FLYING = 0;
constexpr uint8_t GAME_LOST = 1;     // handed to the AI's crash behaviour
constexpr uint8_t GAME_WRECKED = 2;  // on the ground

// control_type.
constexpr int GAME_CONTROL_STICK = 1;
constexpr int GAME_CONTROL_KEYBOARD = 2;
constexpr int GAME_CONTROL_MOUSE = 3;
constexpr int GAME_CONTROL_HIRES_MOUSE = 4;

constexpr uint16_t GAME_NO_END = 0xFFFF;
constexpr uint16_t GAME_LAST_SECOND = 32751;  // the flight ends after it
constexpr int GAME_FRAME_TICKS_MAX = 128;     // the longest step of the flight's clock
constexpr int GAME_SHADOWS = 5;

// Descriptors the flight uses by number.
constexpr uint16_t GAME_DESC_SEAT = 43566;
constexpr uint16_t GAME_DESC_CANOPY = 21116;
constexpr uint16_t GAME_DESC_SHADOW = 42146;
constexpr uint16_t GAME_DESC_CHUTE_OPENING = 44140;
constexpr uint16_t GAME_DESC_CHUTE_HALF = 44214;
constexpr uint16_t GAME_DESC_CHUTE_OPEN = 44288;
constexpr uint16_t GAME_DESC_WRECK = 21190;

// The session context: one instance, zeroed (all but the screen) at the
// start of every flight.
struct GameContext {
  Screen* screen;
  FlightModel fm;
  WorldObject* player;
  WorldObject* shadow;
  WorldObject* camera_followers[2];
  WorldObject* view_target;  // the player, or the ejection seat
  WorldObject* eject_seat;
  WorldObject* canopy;
  uint8_t aircraft_state;
  uint8_t ejected;
  int32_t control_type;
  int16_t stick_x, stick_y;  // -110..110
  MouseStick mouse_stick;
  uint32_t ticks;  // 1/256 s since the flight started
  uint16_t seconds;
  int16_t dt;  // 1..128
  uint8_t speedup;
  uint16_t end_second;  // GAME_NO_END: none
  int32_t view_mode;    // 0..16
  int32_t zoom;         // 6..12
  int32_t zoom_offset;
  uint8_t panel_on;
  uint8_t cockpit_shown;
  uint8_t cockpit_was_shown;
  uint8_t forward_view;
  int16_t look_heading, look_pitch;  // 2880 per turn
  int32_t over_altitude;             // feet
  int16_t orbit_angle;
  int32_t scope_range;  // 0..9
  int16_t view_rect[4];
  Camera camera;
  uint16_t designated_target;
  uint16_t view_target_id;
  uint8_t designate_request, designate_alt;
  uint8_t near_waypoint;
  uint16_t waypoint_check_second;
  uint8_t jammer[2];
  World world;
  const ModRecord* mod_camera;
  WorldObject** objects;  // by mission id; 0 empty, 1 the player, 2 its shadow
  int32_t object_count;   // mission object count + 1
  int32_t time_of_day;    // 0..4
  int32_t year;           // 0..2
  uint32_t frame;
  uint8_t paused;
  uint32_t light_end[2];  // ticks
  uint8_t light_blink[2];
  uint32_t last_blink_ticks;
  WorldObject* shadow_objects[GAME_SHADOWS];
  uint16_t shadow_ids[GAME_SHADOWS];
  uint8_t shadow_detail;
  int16_t shadow_second;
};
extern GameContext game_context;

// 1 when the flight ended by an end rule (a debrief follows), 0 when the
// player quit or the flight did not start.
int game_fly(Screen* screen);
// True once game_fly has been entered this run (a flight that fails to start
// has said why).
bool game_flight_started();

// The loop's state beside the context.
struct GameLoopState {
  uint64_t clock_base_ms;
  int32_t virtual_clock;
  int32_t last_clock;
  uint8_t quit;
  uint8_t script_end;
  uint8_t trace_game;
  uint32_t trace_ai;  // every N frames, 0 off
  uint8_t scripted;   // a flight script drives the flight
  uint8_t live;       // no script and keys from the window
};
extern GameLoopState game_loop;

// The millisecond clock and the sleep of live runs (the platform's; tests
// put in a clock of their own).
struct GameClockHooks {
  uint64_t (*now_ms)();
  void (*sleep_ms)(uint32_t ms);
};
extern GameClockHooks game_clock_hooks;
// The live clock in ticks: (milliseconds since the flight started) x 32 / 125.
int32_t game_clock_now();
// One frame's clock: waits in a live run, then dt, ticks and seconds.
void game_clock_advance(GameContext* ctx);
// The first end rule that holds: true when the flight ends (result 1).
bool game_end_due(const GameContext* ctx);
// The warning lights' blink, and the picture's shake from it.
void game_blink(GameContext* ctx);
void game_shake(const GameContext* ctx, int* dx, int* dy);
// The screen moved left by dx and up by dy, vacated bytes 0.
void game_shake_copy(const Screen* screen, int dx, int dy, Screen* out);

// The simulation after the player's step, in the flight loop and the warp
// run alike: AI inputs, AI, damage, weapons' tick, air defence, the
// waypoint test every third second, interceptors.
void game_world_tick(GameContext* ctx);
// The weapons' reports of lost targets, consumed.
void game_target_reports(GameContext* ctx);
void game_sound_state(const GameContext* ctx, FlightSoundState* state);

// The mission id of a world object of the flight, 0 for none, from the map
// that game_index_objects builds out of ctx->objects.
int game_object_id(const GameContext* ctx, const WorldObject* object);
void game_index_objects(const GameContext* ctx);
// The AI record of a mission id (the AI's; tests put in records of their own).
extern AiRecord* (*game_ai_record)(int id);

// Callbacks.
void game_object_moved(int id);
int game_los_test(const int32_t from[3], const int32_t to[3], int self);
void game_ai_event(int id, int event);
void game_message_text(void* user, int id, int seconds);
void game_sound_event(void* user, int code);
int16_t game_ai_field(WorldObject* object, int offset);

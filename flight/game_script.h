// The flight script (--flight FILE): keys, stick positions, mouse input,
// lever positions, weapon launches, repositioning, frame shots and the end,
// each at a frame number; its reading and replay; and the frame shot with
// its report line, by script and every N frames (--shot-dir, --shot-every).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/keycode.h"

struct GameContext;

// Kinds of an event: a KeyCode above 0 for "key", else these.
constexpr int32_t SCRIPT_STICK = 0;
constexpr int32_t SCRIPT_SHOT = -1;
constexpr int32_t SCRIPT_END = -2;
constexpr int32_t SCRIPT_PLACE = -3;
constexpr int32_t SCRIPT_LAUNCH = -4;
constexpr int32_t SCRIPT_LEVER = -5;
constexpr int32_t SCRIPT_MOUSE = -6;
constexpr int32_t SCRIPT_CLICK = -7;

constexpr size_t SCRIPT_LINE_MAX = 511;
constexpr size_t SCRIPT_MAX_EVENTS = size_t(1) << 20;  // reading stops there

struct FlightScriptEvent {
  int32_t frame;
  int32_t kind;
  int32_t a, b;      // a "stick" line's x and y
  std::string text;  // the argument text of shot, lever, mouse, click, launch and place
};

struct KeyName {
  const char* name;
  KeyCode code;
};
extern const KeyName KeyNameTable[38];
// The code of a key name (any case), 0 when none.
KeyCode game_key_name(const char* name);

// Reads the script: the event count, or -1 (errno set) when it is no
// regular file that can be read.
int game_script_read(const char* path);
void game_script_free();
const std::vector<FlightScriptEvent>& game_script_events();
// Replays the events due at the context's frame.
void game_script_replay(GameContext* ctx);
bool game_script_done();  // every event replayed

// Writes the frame to path and prints its report line.
void game_shot(GameContext* ctx, const char* path);
// The script's shot of event index n.
void game_script_shot(GameContext* ctx, int n);
// After the frame is drawn: the queued script shots, then the periodic one.
void game_shots_after_draw(GameContext* ctx);

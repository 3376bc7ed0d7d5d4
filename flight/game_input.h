// The flight's input: the key queue and the command queue, one frame's input
// from the window, pads and mouse (or the flight script), mouse flying, the
// throttle lever rule, and the dispatch of the queued keys: the 1990 game's
// own in-flight keys, then the mods' key hooks, then the flight model's.
#pragma once

#include <cstdint>

#include "core/keycode.h"

struct GameContext;

constexpr int GAME_KEY_QUEUE = 64;
constexpr int GAME_COMMAND_QUEUE = 16;
constexpr int GAME_STICK_STEP = 36;

// Keys in arrival order, taken from the front; a negative entry is the
// complement of a pending script shot's event index.
struct KeyQueue {
  int32_t count;
  KeyCode keys[GAME_KEY_QUEUE];
};
struct CommandQueue {
  int32_t count;
  int32_t commands[GAME_COMMAND_QUEUE];
};
extern KeyQueue game_keys;
extern CommandQueue game_commands;

void game_queues_clear();
bool game_key_push(KeyCode key);  // false when the queue is full
KeyCode game_key_pop();           // 0 when empty
// Appends when fewer than 16 are held; the former count.
int game_push_command(int code);
int game_command_pop();  // 0 when empty

// The run-wide input memory (mouse fractions, repeat times, the lever's last
// step): forgotten at the run's start.
void game_input_reset();
// The pad's presence as the flight start found it.
void game_input_pad_present(bool present);
// The control type at a flight's start: the roster's (keyboard when it names
// none); in a live run a pad makes keyboard or stick control the stick, and
// without one the stick becomes the keyboard; mouse controls stay.
int game_start_control(int configured, bool live, bool pad);
// A pad plugged in (stick control) or out (the stick becomes the keyboard).
int game_control_on_pad(int type, bool pad);

void game_input(GameContext* ctx);
void game_mouse_fly(GameContext* ctx, int dx, int dy, int left, int right, int ms);
// The throttle lever at percent (0..100): throttle keys queued to reach it.
void game_lever(GameContext* ctx, int percent);

// Results of the key dispatch.
constexpr int GAME_GO_ON = 0;
constexpr int GAME_END_DEBRIEF = 1;
constexpr int GAME_END_QUIT = 2;
int game_dispatch_keys(GameContext* ctx);
// One key through the key table, the mods and the flight model.
int game_key(GameContext* ctx, KeyCode key);
// Both warning lights off.
void game_lights_off(GameContext* ctx);

// The warp mod around the flight's warp run: J flies the aircraft in fast
// time to 1 km short of the selected waypoint while the world runs for the
// game time the trip takes, and reports how the run ended; after a run that
// moved the clock the frame overlay flashes the view and draws 72 streaks
// that thin out over 40 frames.
#pragma once

#include <cstdint>

#include "core/keycode.h"

struct GameContext;

constexpr int WARP_STREAKS = 72;
constexpr int WARP_EFFECT_FRAMES = 40;
constexpr int32_t WARP_RADIUS = 839936;  // 3281 ft, 1 km
constexpr uint32_t WARP_STREAK_SEED = 0x5EED;

struct WarpStreak {
  double cos, sin;
  double length;  // a whole number 4 .. 63
  uint8_t colour;  // palette index 15 or 11
};

// The effect, kept for the whole run (not reset at a flight's start): the
// streak generator's state carries from one warp to the next.
struct WarpEffect {
  uint32_t seed;
  WarpStreak streaks[WARP_STREAKS];
  int32_t countdown;  // frames of effect left, 0 = none
};
const WarpEffect* warp_effect();

// The mod's hooks: on_key (j or J) and frame_overlay.
bool warp_key(GameContext* ctx, KeyCode key);
void warp_overlay(GameContext* ctx);

// The HUD message of a stop reason of warp_to.
const char* warp_message(int result);

// What the key calls: the HUD's message line and the session's warp run by
// default; tests put in recorders.
struct WarpOutputs {
  void (*hud_message)(const char* text, int seconds);
  int (*run)(GameContext* ctx, int32_t x, int32_t z, int32_t radius, uint32_t* elapsed);
};
extern WarpOutputs warp_outputs;

// Back to the state of the program's start (tests).
void warp_effect_reset();

// The cinematic mod's fly-by camera (view mode 16): on Shift+F7 a camera on a
// landmark ahead of the followed aircraft (a tower, a radar, a hangar, a
// bridge...) looks at it as it flies past and cuts to the next landmark once
// the aircraft is far away or behind; without a landmark, a spot ahead. The
// zoom changes in steps with the distance, with hysteresis.
#pragma once

#include <cstdint>

#include "core/keycode.h"

struct GameContext;
struct World;
struct WorldObject;

constexpr int CINE_RECENT = 4;

// The camera's state; cine_enter clears it.
struct CineState {
  WorldObject* landmark;  // where the camera sits, or none
  int32_t top;            // the landmark's top height, feet
  int32_t spot[3];        // the camera without a landmark, 1/256 ft
  uint8_t side;           // the side of the next spot in high flight
  int32_t previous[3];    // the followed object's position last frame
  int32_t movement[3];    // and its movement over that frame
  uint8_t movement_known;
  WorldObject* recent[CINE_RECENT];  // the last landmarks, newest first: never again
  int32_t zoom_step;                 // 1..5; -1 = from the next distance
};
const CineState* cine_state();

// The mod's hooks: on_key, camera_enter and camera_frame.
bool cine_key(GameContext* ctx, KeyCode key);
void cine_enter(GameContext* ctx);
bool cine_frame(GameContext* ctx, int32_t* position, int32_t* heading, int32_t* pitch, int32_t* roll,
                int32_t* zoom_step);

// The next landmark ahead of the followed object, else a spot.
void cine_pick_landmark(World* world, const WorldObject* followed);
// The followed object's heading as the vector (0, 1000) turned by it.
void cine_heading_vector(const WorldObject* followed, int64_t* fx, int64_t* fz);
// Whether an object of a priority qualifies as a landmark ahead of the
// followed object (heading vector fx, fz), and its score.
bool cine_landmark_score(const WorldObject* followed, const WorldObject* object, int priority, int64_t fx,
                         int64_t fz, int64_t* score);
// The distance in feet from the followed object to a camera point, and how
// far ahead of it the point lies (feet, along its heading).
int64_t cine_landmark_test(const WorldObject* followed, const int32_t camera[3], int64_t* ahead);

// A type name's landmark priority (0: never a landmark).
int cine_name_priority(const char* name);
// A type's priority and top height (feet) from the run's type cache.
int cine_type_priority(uint16_t desc, int32_t* top);
// Forgets the type cache (tests load other game images).
void cine_cache_clear();

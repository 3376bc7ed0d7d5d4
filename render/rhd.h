// The hi-res interpolating renderer: the classic renderer's world drawn in
// floating point into a larger palette-indexed frame for the modern display,
// with frames between two simulation steps, glide smoothing of objects the
// simulation moves in coarse steps, and a longer view distance with the
// ground tile repeated around the camera. It leaves the game's state as it
// found it: it runs besides the classic pass, any number of times per step.
#pragma once

#include <cstdint>

#include "render/render.h"

struct Camera;
struct World;

constexpr int RHD_MAX_RES = 8;
constexpr int RHD_MIN_COLUMNS = 320;
constexpr int RHD_MAX_COLUMNS = 1280;
constexpr double RHD_NEAR = 1.0 / 64;  // feet

// One captured pool entry: position in world units, angles of 2880 a turn.
struct RhdSnapshot {
  double x, y, z;
  double heading, pitch, roll;
  uint16_t flags;
  uint16_t desc;
};

// Glide smoothing of one pool entry: poses are x, y, z, heading, pitch, roll.
struct RhdGlide {
  double last_raw[6];    // the raw pose at the last change
  double glide_from[6];  // the pose the current glide starts at
  double glide_to[6];    // where it ends (the newest raw pose)
  uint32_t last_tick;    // game clock of the last raw change
  uint32_t glide_start;
  uint32_t glide_ticks;  // 0: instantaneous
  uint16_t desc;         // the type this state belongs to
  uint8_t valid;
  uint8_t gliding;
  uint8_t first;         // no raw change seen since initialisation
};

// One entry of the hi-res draw list; the classic record's fields come first,
// so that the painter's sort, render_current_record and the hooks take both.
struct RhdRecord : RenderRecord {
  double pose[6];  // interpolated x, y, z (world units), heading, pitch, roll
  uint16_t flags, desc;
  double view[3];      // view-space x, y, depth of the origin, feet
  uint8_t needs_clip;  // the bounding sphere crosses a side or the near plane
};

// Where rhd_render draws: res x columns by res x 200 bytes, pitch res x columns.
struct RhdTarget {
  uint8_t* buffer;
  int res;         // 1..8
  int columns;     // logical columns, 320..1280, even
  double view_dist;  // 0 or less: 1.0
};

// The next capture starts a new sequence: no interpolation with the one
// before, glide states cleared.
void rhd_reset();
// Snapshots every pool entry and the camera after a classic frame; tick is
// the game clock (0: no glide smoothing).
void rhd_capture(World* world, const Camera* camera, uint32_t tick);
// The glide's pose at game clock tick.
void rhd_glide_eval(const RhdGlide* glide, uint32_t tick, double out[6]);
// One hi-res frame at alpha between the last two captures: the objects drawn
// (0 when nothing could be), -1 when memory for the draw list ran out.
int rhd_render(const RhdTarget* target, World* world, double alpha);

// While the hi-res pass runs, the classic projection of the render hooks goes
// through rhd_project_point: view x, y, z (16.16 camera space) to hi-res
// pixels, (10000, 10000) behind the eye.
extern bool rhd_pass_active;
void rhd_project_point(int32_t x, int32_t y, int32_t z, int32_t* sx, int32_t* sy);

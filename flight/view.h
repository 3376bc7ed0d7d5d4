// The world viewer and flight-model harness (--view, --fly, --fly-script): one
// year's world with a mission's objects seen through the classic renderer from
// eight camera modes or a free camera, and the player's aircraft flown by a
// private flight model from the keyboard or a script, with a CSV trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/keycode.h"
#include "render/world.h"
#include "sim/fm.h"

// The whole command line; the exit status: 0 after a normal end, 1 when the
// game data, the palette, the world, the fly script, the window or the shot
// cannot be had, 2 on a command-line error.
int view_main(int argc, char** argv);

// "%ld,%ld,%ld": true (and the three stored) when three numbers were read.
bool view_parse_triple(const char* text, long* a, long* b, long* c);

// One event of a fly script, applied before its frame advances.
struct ViewFlyEvent {
  int32_t frame;
  int32_t key;  // 0: a stick event
  int32_t stick_x, stick_y;
};
static_assert(sizeof(ViewFlyEvent) == 16);
constexpr size_t VIEW_FLY_MAX_EVENTS = size_t(1) << 20;  // reading stops there
constexpr size_t VIEW_FLY_MAX_LINE = 255;
// Without --frames a scripted flight runs this many frames past its last event.
constexpr int32_t VIEW_FLY_TAIL = 500;
constexpr int32_t VIEW_FLY_MAX_FRAME = INT32_MAX - VIEW_FLY_TAIL;

// Lines "FRAME key K" (K's first character, or "0x.." in hex) and "FRAME
// stick X Y"; others are skipped. The event count, or -1 with *message set
// when the file cannot be read, a line is longer than VIEW_FLY_MAX_LINE or an
// event's frame is outside INT32_MIN .. VIEW_FLY_MAX_FRAME (the line is
// named). *message also tells when events past VIEW_FLY_MAX_EVENTS were left out.
int view_fly_script_read(const char* path, std::vector<ViewFlyEvent>* events, std::string* message);

// The harness's flight model: zr44.fmd and zr44.fme from the archives at the
// pose, the year's world bounds from the game image, the harness's clock.
// False (after "zr44.fmd missing") when no flight model could be loaded; the
// harness then flies the cleared record.
bool view_fly_init(int year, int32_t x, int32_t y, int32_t z, int heading);
FlightModel* view_flight_model();
int32_t view_fly_no_runway(void* user);  // every place is a runway: -1
// The player takes the model's pose (bit 14 of its flags: gear down); the
// shadow, when given, its x, z and heading.
void view_fly_sync_player(WorldObject* player, WorldObject* shadow);
// One trace line of the model's state (nothing without a file).
void view_fly_csv_row(FILE* file, int frame);

// Camera modes.
constexpr int VIEW_CAM_COCKPIT = 0, VIEW_CAM_CHASE = 1, VIEW_CAM_SIDE = 2, VIEW_CAM_SIDE2 = 3, VIEW_CAM_FRONT = 4,
              VIEW_CAM_REVERSE = 5, VIEW_CAM_OVER = 6, VIEW_CAM_FREE = 7;

struct ViewCameraState {
  WorldObject* player;
  int mode;          // VIEW_CAM_*
  int panel;         // 1: the cockpit view leaves room for the panel
  int zoom;          // of the modes 0..6
  int32_t over_alt;  // feet
  Camera free_camera;
};

// The mode of a --cam name (cockpit and panel 0, ..., over 6, others free).
int view_camera_mode(const char* name);
// The camera of the current mode; angles normalised, positions raw.
void view_camera_place(const ViewCameraState* state, Camera* camera);
// One key of the running viewer: in fly mode the flight keys first, then the
// camera keys. False when the key ends the viewer (Esc).
bool view_key(ViewCameraState* state, bool fly, KeyCode key);

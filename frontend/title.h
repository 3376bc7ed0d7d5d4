// The title sequence: the 1990 game's animated intro, a small 3D scene drawn
// by the classic renderer with an emblem and a text scroller over it and the
// title music, until a key is pressed. Esc asks whether to leave the program.
#pragma once

#include <cstdint>
#include <vector>

#include "core/screen.h"
#include "render/world.h"

// True = on to the front end; false = leave the program (Y at the exit
// prompt, a closed window, or a --title-at beyond the pass).
bool title_run(Screen* screen);
void title_set_ticks_per_frame(int ticks);  // the scripted clock's step (--ticks; below 1: 6)
void title_set_shot(const char* path);      // headless and --shot runs: where the captured frame goes
void title_set_capture_at(int ticks);       // --title-at: the clock of that frame (-1 none)

// Phase bits.
constexpr uint32_t TITLE_AB_IN = 0x01;     // the logo's halves fly in, spinning
constexpr uint32_t TITLE_SUN = 0x02;       // the sun rises
constexpr uint32_t TITLE_JET = 0x04;       // the jet flies over
constexpr uint32_t TITLE_MISSILE = 0x08;   // the missile flies at the sun
constexpr uint32_t TITLE_EMBLEM = 0x10;
constexpr uint32_t TITLE_AB_OUT = 0x20;    // the logo leaves
constexpr uint32_t TITLE_SCROLLER = 0x40;  // the intro texts
constexpr int TITLE_OBJECTS = 5;
constexpr int TITLE_LAST_EVENT = 7;  // ends the pass

// One intro text as the small font draws it at its x on row 0: the ink of
// rows 0 .. height - 1 from column x0 on, width columns each.
struct TitleTextLine {
  int32_t x0 = 0, width = 0, height = 0;
  std::vector<uint8_t> ink;
};

// The scene and its clock, for the title's loop, its tests and benchmarks.
struct TitleScene {
  World world;
  Camera camera;
  WorldObject* objects[TITLE_OBJECTS];  // A, B, C, D, E
  int32_t elapsed;  // ticks since the pass began
  int32_t dt;       // the frame's ticks, 1 .. 128
  uint32_t bits, last_bit;
  int32_t events;  // fired in this pass
  int32_t next_event;
  int32_t spin_heading, spin_pitch;
  int32_t scroll;
  int32_t deadline_ab, deadline_c, deadline_d, deadline_e, deadline_ab_out, deadline_scroll;
  std::vector<TitleTextLine> texts;  // the game image's intro texts, drawn once
};

// The World with its five objects and the Camera.
void title_scene_init(TitleScene* scene, int detail);
void title_scene_free(TitleScene* scene);
// A new pass: the clock at 0, the objects in their places, the phase cleared.
void title_scene_pass(TitleScene* scene);
// Fires the event that is due and moves the objects for this frame; true
// when the event ended the pass.
bool title_scene_advance(TitleScene* scene);
// The frame: the scene, then the emblem and the scroller when they are on.
// The emblem draws 8 random numbers.
void title_scene_draw(TitleScene* scene, uint8_t* pixels);
// Event 7's time in ticks: the length of a pass.
int32_t title_pass_ticks();

// The render benchmarks' world: the synthetic image and the models'
// archive installed once, objects of the synthetic models scattered over a
// disc of 4000 ft, and a camera flying a circle of 7000 ft at 2500 ft around
// them, looking down at the middle (every object in view).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/archive.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/model.h"
#include "render/render.h"
#include "render/world.h"
#include "synthgame/archive_writer.h"
#include "synthgame/exe_builder.h"
#include "synthgame/model_builder.h"


inline constexpr int32_t FOOT = 256;
inline constexpr int PATH_STEPS = 720;

// The synthetic image and the models' archive, installed once.
struct Game {
  SynthExe exe = synth_exe_default_image();
  bool ready = false;
  Game() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zr_render_bench_XXXXXX";
    char* dir = mkdtemp(pattern.data());
    if (!dir) return;
    const std::string path = std::string(dir) + "/ZR44.0";
    if (!synth_write_file(path, synth_archive_build(synth_model_pnt_entries()))) return;
    exe_image = {exe.image.data(), exe.image.size()};
    angle_table_load();
    ready = archive_open(dir) == 0;
    std::remove(path.c_str());
    rmdir(dir);
  }
};

inline Game& game() {
  static Game g;
  return g;
}

struct Scene {
  World world;
  std::vector<Camera> path;
  explicit Scene(int objects) {
    world_init(&world, 274560, 274560);
    world.ground_colour = 16 + 3 * 16 + 5;
    world.sky_colour = 16 + 5 * 16 + 12;
    std::mt19937 gen(7);
    const uint16_t types[] = {SYNTH_DESC_CUBE, SYNTH_DESC_PRIMS, SYNTH_DESC_BSPPAIR, SYNTH_DESC_PAD};
    // Scattered over a disc of 4000 ft around (60000, 60000) ft, the pads flat.
    for (int k = 0; k < objects; k++) {
      const double a = (gen() % 3600) * M_PI / 1800, r = std::sqrt((gen() % 10000) / 10000.0) * 4000;
      const uint16_t desc = types[k % 10 == 9 ? 3 : k % 3];
      const int32_t y = desc == SYNTH_DESC_PAD ? 0 : int32_t(20 + gen() % 60);
      world_push(&world, desc, int32_t((60000 + r * std::cos(a)) * FOOT), y * FOOT,
                 int32_t((60000 + r * std::sin(a)) * FOOT), int(gen() % 2880), false);
    }
    world_link(&world);
    // A circle of 7000 ft at 2500 ft, looking down at the middle: every object in view.
    for (int s = 0; s < PATH_STEPS; s++) {
      const double a = s * 2 * M_PI / PATH_STEPS;
      Camera c{};
      c.x = int32_t((60000 + 7000 * std::cos(a)) * FOOT);
      c.y = 2500 * FOOT;
      c.z = int32_t((60000 + 7000 * std::sin(a)) * FOOT);
      // Heading 0 looks along +z, 720 along -x.
      const double dx = -std::cos(a), dz = -std::sin(a);
      c.heading = angle_norm(int(std::lround(std::atan2(-dx, dz) * 1440 / M_PI)));
      c.pitch = 2880 - 160;
      c.roll = (s * 7) % 120;
      c.view_w = 320;
      c.view_h = 200;
      c.zoom = 8;
      path.push_back(c);
    }
  }
  ~Scene() { world_free(&world); }
};

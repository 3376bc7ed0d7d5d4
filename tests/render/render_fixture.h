// Shared set-up of the model, world and renderer tests: a synthetic game image
// installed as the game image, .pnt files in a temporary archive, scenes of
// the synthetic models, and frames as PPM files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/archive.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/model.h"
#include "render/render.h"
#include "render/world.h"
#include "tests/support/test_support.h"
#include "synthgame/archive_writer.h"
#include "synthgame/exe_builder.h"
#include "synthgame/game_folder.h"
#include "synthgame/model_builder.h"

// Installs a load image as the game image and starts the model cache and the
// type tables afresh; puts everything back on the way out.
class ImageScope {
 public:
  explicit ImageScope(SynthExe exe) : saved_(exe_image), exe_(std::move(exe)) {
    exe_image = {exe_.image.data(), exe_.image.size()};
    angle_table_load();
    reset();
  }
  ~ImageScope() {
    reset();
    exe_image = saved_;
  }
  ImageScope(const ImageScope&) = delete;
  ImageScope& operator=(const ImageScope&) = delete;
  uint8_t ds(uint16_t at) const { return exe_.image[SYNTH_EXE_DS + at]; }
  uint8_t* data() { return exe_.image.data(); }

 private:
  static void reset() {
    model_cache_free();
    world_type_ranges_reset();
    render_hooks = {};
    render_snapshot_target = nullptr;
  }
  ExeImage saved_;
  SynthExe exe_;
};

// The given files as the only archive of the run.
class ArchiveScope {
 public:
  explicit ArchiveScope(const std::vector<SynthArchiveEntry>& entries) {
    archive_close();
    write_bytes(dir_.file("ZR44.0"), synth_archive_build(entries));
    opened_ = archive_open(dir_.path().c_str()) == 0;
  }
  ~ArchiveScope() { archive_close(); }
  ArchiveScope(const ArchiveScope&) = delete;
  ArchiveScope& operator=(const ArchiveScope&) = delete;
  bool opened() const { return opened_; }

 private:
  TempDir dir_;
  bool opened_ = false;
};

// A blank image with the given models placed at the type list's start.
inline SynthExe image_with_models(const std::vector<SynthModel>& models) {
  SynthExe exe = synth_exe_blank();
  uint16_t cursor = 0;
  int index = 0;
  for (const SynthModel& m : models) {
    synth_model_place(exe, m, SYNTH_MODEL_PARAGRAPH, &cursor);
    synth_exe_type(exe, index++, m.desc);
  }
  synth_exe_ds_u8(exe, 1775, 255);
  return exe;
}

inline std::vector<SynthArchiveEntry> pnt_entries(const std::vector<SynthModel>& models) {
  std::vector<SynthArchiveEntry> entries;
  for (const SynthModel& m : models) entries.push_back({m.name + ".pnt", synth_model_pnt(m), false});
  return entries;
}

// The synthetic models installed: image and archive.
struct ModelsScope {
  explicit ModelsScope(const std::vector<SynthModel>& models = synth_models())
      : image(image_with_models(models)), archive(pnt_entries(models)) {}
  ImageScope image;
  ArchiveScope archive;
};

constexpr int32_t FOOT = 256;  // world units per foot
constexpr uint8_t SKY = 16 + 5 * 16 + 12;
constexpr uint8_t GROUND = 16 + 3 * 16 + 5;

inline Camera camera_at(int32_t x_ft, int32_t y_ft, int32_t z_ft, int heading = 0, int pitch = 0, int roll = 0) {
  return Camera{x_ft * FOOT, y_ft * FOOT, z_ft * FOOT, heading, pitch, roll, 0, 0, 320, 200, 8};
}

// A 5 x 5 cell world with the horizon colours set.
struct Scene {
  World world;
  Scene() {
    world_init(&world, 274560, 274560);
    world.ground_colour = GROUND;
    world.sky_colour = SKY;
  }
  ~Scene() { world_free(&world); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  WorldObject* put(uint16_t desc, int32_t x_ft, int32_t y_ft, int32_t z_ft, int heading = 0) {
    return world_push(&world, desc, x_ft * FOOT, y_ft * FOOT, z_ft * FOOT, heading, false);
  }
  std::vector<uint8_t> frame(const Camera& cam, RenderCounts* counts = nullptr) {
    std::vector<uint8_t> px(320 * 200, 0);
    render_frame(px.data(), &world, &cam, counts);
    return px;
  }
};

inline int count_colour(const std::vector<uint8_t>& px, uint8_t c) {
  int n = 0;
  for (uint8_t p : px) n += p == c;
  return n;
}

// The frame as a PPM of the synthetic palette.
inline std::vector<uint8_t> frame_ppm(const std::vector<uint8_t>& px) {
  static const std::vector<uint8_t> pal = synth_palette();
  const std::string header = "P6\n320 200\n255\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  for (uint8_t p : px)
    for (int k = 0; k < 3; k++) out.push_back(pal[size_t(p) * 3 + size_t(k)]);
  return out;
}

// Compares the frame as a PPM with tests/render/golden/NAME.ppm.
inline void expect_golden_frame(const std::string& name, const std::vector<uint8_t>& px) {
  expect_golden_at("tests/render/golden/" + name + ".ppm", frame_ppm(px));
}

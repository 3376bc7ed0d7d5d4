// The viewer's frame, render only: the synthetic 1991 world (with a mission's
// objects) built as the viewer builds it, drawn by the classic renderer from
// the viewer's cameras. "frames" is frames per second, "drawn" the objects
// drawn per frame.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/archive.h"
#include "flight/view.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/summary.h"
#include "render/angle.h"
#include "render/render.h"
#include "render/world.h"
#include "synthgame/game_folder.h"

namespace {

constexpr int32_t FOOT = 256;

// The synthetic game folder opened, and the world of the viewer's start-up.
struct ViewWorld {
  World world{};
  WorldObject* player = nullptr;
  WorldObject *overlay = nullptr, *tile = nullptr;
  bool ready = false;
  std::string dir;
  ViewWorld() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zr_view_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    if (!synth_write_game_folder(dir + "/zr44") || archive_open((dir + "/zr44").c_str()) != 0 ||
        exe_image_load((dir + "/zr44").c_str()) != 0 || angle_table_load() != 0)
      return;
    MissionObjectList list;
    if (mission_list_objects(&list, "tanks.s", 1, 0, 0, 2) != 0) return;
    world_type_ranges_load(2);
    world_init(&world, 274560, 274560);
    world.sky_colour = 115;
    world.ground_colour = 90;
    world_camera_objects_add(&world, 0, 2, &overlay, &tile);
    const uint16_t zr44 = exe_object_type_by_name("zr44");
    const int32_t rest = exe_ds_word(uint32_t(zr44) + EXE_DESC_HEIGHT);
    player = world_push(&world, zr44, 0, rest, -1500 * FOOT, 0, true);
    player->pitch = 8;
    world_push(&world, exe_object_type_by_name("zr44sh"), 0, 0, -1500 * FOOT, 0, true);
    for (const MissionObjectInfo& o : list.objects)
      world_push(&world, o.desc, o.x * FOOT, o.y * FOOT + exe_ds_word(uint32_t(o.desc) + EXE_DESC_HEIGHT), o.z * FOOT,
                 o.heading, o.global != 0);
    mission_list_free(&list);
    mission_unload();
    world_link(&world);
    world_set_detail(&world, 2);
    ready = true;
  }
  ~ViewWorld() {
    world_free(&world);
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

ViewWorld& view_world() {
  static ViewWorld w;
  return w;
}

// The camera modes around the player on the strip, and the free camera over
// the airfield.
void BM_ViewFrame(benchmark::State& state) {
  ViewWorld& w = view_world();
  if (!w.ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  ViewCameraState cam{};
  cam.player = w.player;
  cam.zoom = 7;
  cam.over_alt = 1000;
  cam.mode = int(state.range(0));
  cam.free_camera = Camera{-600 * FOOT, 150 * FOOT, -2000 * FOOT, 2632, 2822, 0, 0, 0, 320, 199, 8};
  std::vector<uint8_t> pixels(320 * 200);
  int64_t drawn = 0;
  for (auto _ : state) {
    Camera c;
    view_camera_place(&cam, &c);
    world_camera_objects_follow(w.overlay, w.tile, &c);
    std::memset(pixels.data(), 0, pixels.size());
    RenderCounts counts{};
    render_frame(pixels.data(), &w.world, &c, &counts);
    drawn += counts.objects;
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["drawn"] = double(drawn) / double(state.iterations());
}
BENCHMARK(BM_ViewFrame)
    ->Arg(VIEW_CAM_COCKPIT)
    ->Arg(VIEW_CAM_CHASE)
    ->Arg(VIEW_CAM_OVER)
    ->Arg(VIEW_CAM_FREE)
    ->ArgName("mode");

}  // namespace

// A scripted flight of the first synthetic mission, headless, without shots:
// the take-off, a climb and 2000 frames of flight loop (input, the aircraft's
// step, the simulation's hooks, camera, 3D frame) per iteration. "frames"
// is frames per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/archive.h"
#include "core/screen.h"
#include "core/startup.h"
#include "flight/game.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "synthgame/game_folder.h"

namespace {

constexpr int32_t FRAMES = 2000;

struct FlightData {
  bool ready = false;
  std::string dir;
  std::string script;
  Screen screen{};
  FlightData() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zr_game_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    const std::string game = dir + "/zr44";
    if (!synth_write_game_folder(game) || archive_open(game.c_str()) != 0 || exe_image_load(game.c_str()) != 0 ||
        angle_table_load() != 0)
      return;
    const std::optional<Bytes> palette = archive_load("palette.2");
    if (palette && palette->size() >= sizeof(Palette)) std::memcpy(&screen.palette, palette->data(), sizeof(Palette));
    script = dir + "/flight.fly";
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return;
    std::fputs("1 key 5\n400 stick 0 60\n900 stick 0 0\n", f);
    std::fclose(f);
    ready = true;
  }
  ~FlightData() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

FlightData& flight_data() {
  static FlightData d;
  return d;
}

void BM_ScriptedFlight(benchmark::State& state) {
  FlightData& d = flight_data();
  if (!d.ready) {
    state.SkipWithError("no synthetic game");
    return;
  }
  flight_run_options = FlightRunOptions{};
  flight_run_options.flight_script = d.script.c_str();
  flight_run_options.max_frames = FRAMES;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    roster_defaults();
    career.options.sound_device = 0;
    career.pilot.active = 1;
    mission_init("recon.s", 0, 0, 0);
    state.ResumeTiming();
    game_fly(&d.screen);
    frames += game_context.frame;
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptedFlight)->Unit(benchmark::kMillisecond);

}  // namespace

// Custom missions on the synthetic game: the largest mission read and
// checked against the game's files, the check alone of the largest mission
// with its objects in chains near a random start, the check of the farthest
// pickups from a random start, the largest mission compiled and loaded by
// the game's own parser, and one year's editor data exported.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/maximal_mission.h"
#include "core/archive.h"
#include "core/rng.h"
#include "custom/check.h"
#include "custom/compile.h"
#include "custom/custom.h"
#include "custom/export.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "synthgame/game_folder.h"

namespace {

const char* const TYPE = "Convoy truck (TRANSPORT)";
const char* const PLACE = "Halvreth Field";

std::string g_folder;

// The synthetic game folder, written once, opened for the run and removed at exit.
bool open_game() {
  static const bool ok = [] {
    char folder[] = "/tmp/zembrel-bench-XXXXXX";
    if (!mkdtemp(folder)) return false;
    g_folder = folder;
    std::atexit([] { std::filesystem::remove_all(g_folder); });
    const std::string dir = g_folder + "/game";
    return synth_write_game_folder(dir) && archive_open(dir.c_str()) == 0 && exe_image_load(dir.c_str()) == 0;
  }();
  return ok;
}

void BM_MissionParseAndCheckMaximal(benchmark::State& state) {
  if (!open_game()) return state.SkipWithError("no game folder");
  static const std::string text = maximal_mission(TYPE, PLACE);
  static CustomMission mission;
  char error[CUSTOM_MESSAGE_SIZE];
  for (auto _ : state) {
    if (!custom_mission_parse(text.data(), text.size(), &mission, error, sizeof error) ||
        !custom_mission_check(&mission, error, sizeof error)) {
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(mission.objects[255].type_number);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MissionParseAndCheckMaximal)->Unit(benchmark::kMicrosecond);

// The check alone, again and again, of the mission the text holds.
void check_again(benchmark::State& state, const std::string& text) {
  if (!open_game()) return state.SkipWithError("no game folder");
  static CustomMission mission;
  char error[CUSTOM_MESSAGE_SIZE];
  if (!custom_mission_parse(text.data(), text.size(), &mission, error, sizeof error))
    return state.SkipWithError(error);
  for (auto _ : state) {
    if (!custom_mission_check(&mission, error, sizeof error)) {
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(mission.objective_count);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Every object near the start, through chains of eight: each target is
// judged from every start a random start may draw, and each chain is
// followed to the start. About 0.2 ms in a Release build, where a check that
// resolved every object again for each target took 340 ms.
void BM_MissionCheckChainedMaximal(benchmark::State& state) {
  static const std::string text = maximal_mission(TYPE, PLACE, true);
  check_again(state, text);
}
BENCHMARK(BM_MissionCheckChainedMaximal)->Unit(benchmark::kMicrosecond);

// As many pickups as the slots take, each zone some 3.1 million ft south of
// a random start, near the farthest the check accepts: each helicopter's
// round trip is flown by the AI, alone, from every air base the start may
// draw.
void BM_MissionCheckFarthestPickups(benchmark::State& state) {
  static const std::string text =
      "{\"format\": 1, \"title\": \"Far\", \"year\": 1993, \"start\": {\"airbase\": \"random\"},\n"
      "\"objects\": [{\"id\": \"h0\", \"type\": \"Helicopter\", \"near\": \"start\", \"dx\": 300, \"dz\": 500},\n"
      "{\"id\": \"h1\", \"type\": \"Helicopter\", \"near\": \"start\", \"dx\": 310, \"dz\": 500},\n"
      "{\"id\": \"c\", \"type\": \"Scout car\", \"x\": 1, \"z\": 2}],\n"
      "\"waypoints\": [{\"name\": \"W0\", \"near\": \"start\", \"dz\": -3100000},\n"
      "{\"name\": \"W1\", \"near\": \"start\", \"dz\": -3000000}],\n"
      "\"objectives\": [{\"type\": \"protect\", \"objects\": \"c\", \"pickup\": {\"by\": \"h0\", \"at\": \"W0\", \"wait\": 30}},\n"
      "{\"type\": \"protect\", \"objects\": \"c\", \"pickup\": {\"by\": \"h1\", \"at\": \"W1\", \"wait\": 30}}],\n"
      "\"briefing\": [\"Far.\"], \"debriefing\": [{\"success\": \"Home.\", \"failure\": \"Lost.\"}]}\n";
  check_again(state, text);
}
BENCHMARK(BM_MissionCheckFarthestPickups)->Unit(benchmark::kMillisecond);

// The stream written and read back by the loader (with the year's world, the
// scatter of its places and the binding), at the highest tier.
void BM_MissionCompileAndLoadMaximal(benchmark::State& state) {
  if (!open_game()) return state.SkipWithError("no game folder");
  static const std::string text = maximal_mission(TYPE, PLACE);
  CustomMission* m = custom_active_record();
  char error[CUSTOM_MESSAGE_SIZE];
  if (!custom_mission_parse(text.data(), text.size(), m, error, sizeof error) ||
      !custom_mission_check(m, error, sizeof error))
    return state.SkipWithError(error);
  mission_stream_provider = custom_mission_stream;
  mission_logic_provider = custom_mission_hooks;
  for (auto _ : state) {
    rng_seed(1);
    if (!mission_reload("*CMx", m->year_index, 3)) {
      state.SkipWithError("the mission did not load");
      break;
    }
    benchmark::DoNotOptimize(mission_state.object_count);
  }
  mission_unload();
  mission_stream_provider = nullptr;
  mission_logic_provider = nullptr;
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MissionCompileAndLoadMaximal)->Unit(benchmark::kMicrosecond);

void BM_ExportEditorYear(benchmark::State& state) {
  if (!open_game()) return state.SkipWithError("no game folder");
  std::string out;
  for (auto _ : state) {
    if (!export_editor_year(&out, 0, "/missions", "/markers.json")) {
      state.SkipWithError("the export failed");
      break;
    }
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_ExportEditorYear)->Unit(benchmark::kMillisecond);

}  // namespace

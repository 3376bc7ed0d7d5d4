// The JSON reader on mission-sized texts, and the mission reader on the
// largest mission the format allows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "custom/json.h"
#include "custom/mission_file.h"
#include "bench/maximal_mission.h"

namespace {

// A 4 MB file shaped like the editor's output: one object per line, with
// ids, type names, coordinates, flags and lists.
std::string mission_text_4mb() {
  std::string text =
      "{\n  \"format\": 1,\n  \"title\": \"Large\",\n  \"year\": 1992,\n  \"variants\": 4,\n"
      "  \"objects\": [\n";
  char line[256];
  // The loop runs until the text reaches 4,000,000 bytes, so it ends up to one line past that, and
  // every object line it adds ends in a comma.
  for (int k = 0; text.size() < 4000000; k++) {
    std::snprintf(line, sizeof line,
                  "    {\"id\": \"obj%d\", \"type\": \"ARMOURED TRUCK\", \"x\": %d, \"z\": %d, "
                  "\"alt\": %d.5, \"heading\": -%d.25, \"target\": %s, \"group\": \"convoy %d\", "
                  "\"variants\": [0, 2, 3]},\n",
                  k, 100000 + k * 37, -250000 + k * 11, k % 900, k % 360, k % 3 ? "true" : "false",
                  k % 17);
    text += line;
  }
  // The final object carries no comma, which keeps the array valid after the comma-ended lines
  // above.
  text += "    {\"type\": \"END\", \"x\": 0, \"z\": 0}\n  ],\n"
          "  \"objectives\": [{\"type\": \"destroy\"}],\n"
          "  \"briefing\": \"Go.\\nBack.\",\n"
          "  \"debriefing\": {\"success\": \"Yes.\", \"failure\": \"No.\"}\n}\n";
  return text;
}

std::string numbers_1mb() {
  std::string text = "[";
  char item[64];
  // Items cycle through four number forms by k % 4; for k = 5, 6 and 7 they come out as -5.005,
  // 6.25e6 and 7e-7.
  for (int k = 0; text.size() < 1000000; k++) {
    switch (k % 4) {
      case 0: std::snprintf(item, sizeof item, "%d", k * 7919); break;
      case 1: std::snprintf(item, sizeof item, "-%d.%03d", k % 5000, k % 1000); break;
      case 2: std::snprintf(item, sizeof item, "%d.25e%d", k % 100, k % 12); break;
      default: std::snprintf(item, sizeof item, "%de-%d", k % 1000, k % 9); break;
    }
    // A separator goes before every item except the first.
    text += k ? ", " : "";
    text += item;
  }
  return text + "]";
}

// Each round parses the text and frees the tree, the whole cost of reading it.
void parse_json(benchmark::State& state, const std::string& text) {
  char error[200];
  for (auto _ : state) {
    // The tree is released when root leaves scope at the end of each round, so freeing it is timed
    // along with parsing.
    JsonTree root(json_parse(text.data(), text.size(), error, sizeof error));
    if (!root) {
      // A parse failure reports json_parse's message and stops the run rather than timing a
      // failing parse.
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(root.get());
  }
  // Bytes per round times rounds gives the throughput in bytes per second.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_JsonParseMissionFile(benchmark::State& state) {
  // The text is static, so it is built once on the first call and never inside the timed loop.
  static const std::string text = mission_text_4mb();
  parse_json(state, text);
}
BENCHMARK(BM_JsonParseMissionFile)->Unit(benchmark::kMillisecond);

void BM_JsonParseNumbers(benchmark::State& state) {
  static const std::string text = numbers_1mb();
  parse_json(state, text);
}
BENCHMARK(BM_JsonParseNumbers)->Unit(benchmark::kMillisecond);

void BM_MissionParseMaximal(benchmark::State& state) {
  static const std::string text = maximal_mission("A TYPE NAME OF EXACTLY 39 CHARACTERS...", "Somewhere");
  // The mission is static and reused, so each round parses into the same CustomMission.
  static CustomMission mission;
  char error[CUSTOM_MESSAGE_SIZE];
  for (auto _ : state) {
    if (!custom_mission_parse(text.data(), text.size(), &mission, error, sizeof error)) {
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(mission.object_count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  // One item per round, so items per second is whole missions parsed per second.
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MissionParseMaximal)->Unit(benchmark::kMicrosecond);

}  // namespace

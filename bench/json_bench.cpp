// The JSON reader on mission-sized texts, and the mission reader on the
// largest mission the format allows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "custom/json.h"
#include "custom/mission_file.h"

namespace {

// A 4 MB file shaped like the editor's output: one object per line, with
// ids, type names, coordinates, flags and lists.
std::string mission_text_4mb() {
  std::string text =
      "{\n  \"format\": 1,\n  \"title\": \"Large\",\n  \"year\": 1992,\n  \"variants\": 4,\n"
      "  \"objects\": [\n";
  char line[256];
  for (int k = 0; text.size() < 4000000; k++) {
    std::snprintf(line, sizeof line,
                  "    {\"id\": \"obj%d\", \"type\": \"ARMOURED TRUCK\", \"x\": %d, \"z\": %d, "
                  "\"alt\": %d.5, \"heading\": -%d.25, \"target\": %s, \"group\": \"convoy %d\", "
                  "\"variants\": [0, 2, 3]},\n",
                  k, 100000 + k * 37, -250000 + k * 11, k % 900, k % 360, k % 3 ? "true" : "false",
                  k % 17);
    text += line;
  }
  text += "    {\"type\": \"END\", \"x\": 0, \"z\": 0}\n  ],\n"
          "  \"objectives\": [{\"type\": \"destroy\"}],\n"
          "  \"briefing\": \"Go.\\nBack.\",\n"
          "  \"debriefing\": {\"success\": \"Yes.\", \"failure\": \"No.\"}\n}\n";
  return text;
}

std::string numbers_1mb() {
  std::string text = "[";
  char item[64];
  for (int k = 0; text.size() < 1000000; k++) {
    switch (k % 4) {
      case 0: std::snprintf(item, sizeof item, "%d", k * 7919); break;
      case 1: std::snprintf(item, sizeof item, "-%d.%03d", k % 5000, k % 1000); break;
      case 2: std::snprintf(item, sizeof item, "%d.25e%d", k % 100, k % 12); break;
      default: std::snprintf(item, sizeof item, "%de-%d", k % 1000, k % 9); break;
    }
    text += k ? ", " : "";
    text += item;
  }
  return text + "]";
}

// Every list at its limit and every text at its length, still valid.
std::string maximal_mission() {
  std::string text =
      "{\n  \"format\": 1,\n  \"title\": \"" + std::string(47, 'T') + "\",\n  \"menu_name\": \"" +
      std::string(44, 'M') + "\",\n  \"year\": 1993,\n  \"variants\": 8,\n"
      "  \"start\": {\"airbase\": \"random\"},\n  \"landing\": {\"airbase\": \"random\"},\n"
      "  \"waypoints\": [\n";
  char line[512];
  for (int k = 0; k < CUSTOM_MAX_WAYPOINTS; k++) {
    std::snprintf(line, sizeof line,
                  "    {\"name\": \"Waypoint %05d\", \"near\": \"start\", \"dx\": %d, \"dz\": %d, "
                  "\"alt\": %d, \"variants\": [%d]}%s\n",
                  k, k * 1000, -k * 1000, k * 100, k / 2, k + 1 < CUSTOM_MAX_WAYPOINTS ? "," : "");
    text += line;
  }
  text += "  ],\n  \"objects\": [\n";
  for (int k = 0; k < CUSTOM_MAX_OBJECTS; k++) {
    std::snprintf(line, sizeof line,
                  "    {\"id\": \"object %032d\", \"type\": \"%s\", \"%s\": %s, \"dx\": 12.5, "
                  "\"dz\": -8, \"alt\": 50, \"heading\": %d, \"target\": %s, \"friendly\": false, "
                  "\"group\": \"group %033d\", \"min_tier\": %d, %s\"variants\": [%d, %d]}%s\n",
                  k, "A TYPE NAME OF EXACTLY 39 CHARACTERS...", k ? "near" : "location",
                  k ? "\"start\"" : "\"Somewhere\"", k % 721 - 360, k % 2 ? "true" : "false", k % 8,
                  k % 3 == 2 ? 3 : k % 3, k == 0 ? "\"slot\": 0, " : "", k % 8,
                  (k + 3) % 8, k + 1 < CUSTOM_MAX_OBJECTS ? "," : "");
    text += line;
  }
  text += "  ],\n  \"objectives\": [\n";
  for (int k = 0; k < CUSTOM_MAX_OBJECTIVES; k++) {
    switch (k % 4) {
      case 0:
        std::snprintf(line, sizeof line,
                      "    {\"type\": \"destroy\", \"targets\": \"group %033d\", \"count\": 3, "
                      "\"partial\": 1, \"required\": true}",
                      k % 8);
        break;
      case 1:
        std::snprintf(line, sizeof line,
                      "    {\"type\": \"photograph\", \"target\": \"all\", \"photos\": 100, "
                      "\"intact\": false}");
        break;
      case 2:
        std::snprintf(line, sizeof line,
                      "    {\"type\": \"protect\", \"objects\": \"object %032d\", \"required\": false}",
                      k);
        break;
      default: std::snprintf(line, sizeof line, "    {\"type\": \"land\", \"required\": true}"); break;
    }
    text += line;
    text += k + 1 < CUSTOM_MAX_OBJECTIVES ? ",\n" : "\n";
  }
  // 1200 characters with line breaks and placeholders.
  auto text_of = [](int seed) {
    std::string t;
    int chars = 0;
    while (chars + 36 <= CUSTOM_TEXT_MAX) {
      t += "Report " + std::to_string(seed % 10) + " to {place:" + std::to_string(seed % 5) +
           "} at {landing}.\\n";
      chars += 36;
    }
    while (chars < CUSTOM_TEXT_MAX) {
      t += 'x';
      chars++;
    }
    return "\"" + t + "\"";
  };
  text += "  ],\n  \"briefing\": [\n";
  for (int k = 0; k < CUSTOM_MAX_TEXTS; k++) {
    text += "    " + text_of(k) + (k + 1 < CUSTOM_MAX_TEXTS ? ",\n" : "\n");
  }
  text += "  ],\n  \"debriefing\": [\n";
  for (int k = 0; k < CUSTOM_MAX_TEXTS; k++) {
    text += "    {\"success\": " + text_of(k) + ", \"partial\": " + text_of(k + 1) +
            ", \"failure\": " + text_of(k + 2) + "}" + (k + 1 < CUSTOM_MAX_TEXTS ? ",\n" : "\n");
  }
  return text + "  ]\n}\n";
}

// Each round parses the text and frees the tree, the whole cost of reading it.
void parse_json(benchmark::State& state, const std::string& text) {
  char error[200];
  for (auto _ : state) {
    JsonTree root(json_parse(text.data(), text.size(), error, sizeof error));
    if (!root) {
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(root.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_JsonParseMissionFile(benchmark::State& state) {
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
  static const std::string text = maximal_mission();
  static CustomMission mission;
  char error[256];
  for (auto _ : state) {
    if (!custom_mission_parse(text.data(), text.size(), &mission, error, sizeof error)) {
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(mission.object_count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MissionParseMaximal)->Unit(benchmark::kMicrosecond);

}  // namespace

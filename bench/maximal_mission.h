// The largest mission the format allows: every list at its limit and every
// text at its length, still valid, with the objects' type name and the first
// object's place given. Each group of objects holds some of every variant at
// tier 0, so that every objective has something to do in every flight.
#pragma once

#include <cstdio>
#include <string>

#include "custom/mission_file.h"

// Every list at its limit and every text at its length, still valid.
// chained: the objects stand in chains of eight, each near the one before it
// and the first of each near the start (the place is not used).
inline std::string maximal_mission(const char* type, const char* place, bool chained = false) {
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
    char position[96];
    if (chained && k % 8 != 0) {
      std::snprintf(position, sizeof position, "\"near\": \"object %032d\"", k - 1);
    } else if (chained || k != 0) {
      std::snprintf(position, sizeof position, "\"near\": \"start\"");
    } else {
      std::snprintf(position, sizeof position, "\"location\": \"%s\"", place);
    }
    std::snprintf(line, sizeof line,
                  "    {\"id\": \"object %032d\", \"type\": \"%s\", %s, \"dx\": 12.5, "
                  "\"dz\": -8, \"alt\": 50, \"heading\": %d, \"target\": %s, \"friendly\": false, "
                  "\"group\": \"group %033d\", \"min_tier\": %d, %s\"variants\": [%d, %d]}%s\n",
                  k, type, position, k % 721 - 360, k % 2 ? "true" : "false", (k / 8) % 8,
                  k % 3 == 2 ? 3 : k % 3, k == 0 && !chained ? "\"slot\": 0, " : "", k % 8, (k + 3) % 8,
                  k + 1 < CUSTOM_MAX_OBJECTS ? "," : "");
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
                      "    {\"type\": \"protect\", \"objects\": \"group %033d\", \"required\": true}",
                      k % 8);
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


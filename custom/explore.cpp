#include "custom/explore.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/draw.h"
#include "core/font.h"
#include "core/verdict.h"
#include "custom/check.h"
#include "custom/custom.h"
#include "custom/json.h"
#include "flight/game.h"
#include "flight/hud.h"
#include "frontend/frontend.h"
#include "gameimage/mission.h"

namespace {

constexpr size_t MARKERS_READ_MAX = 1048576;
const char* const NUMBER_KEYS[] = {"year", "x", "z", "alt", "heading", "course"};

PathsWriter g_writer = paths_replace_file;

// Where each line of a JSON source starts (a string holds no raw line
// break, so every '\n' of the source ends a line). The reader counts line
// 1's columns after a byte order mark, so line 1 starts after it here too.
std::vector<size_t> line_starts(std::string_view source) {
  std::vector<size_t> starts = {source.substr(0, 3) == "\xEF\xBB\xBF" ? size_t(3) : 0};
  for (size_t at = source.find('\n'); at != std::string_view::npos; at = source.find('\n', at + 1))
    starts.push_back(at + 1);
  return starts;
}

// The JSON text of a string value as it stands in the source it was parsed
// from, quotes included, found from the value's line and byte column; empty
// when the source does not hold it there.
std::string_view source_text(std::string_view source, const std::vector<size_t>& lines, const JsonValue* v) {
  if (v->line < 1 || size_t(v->line) > lines.size() || v->column < 1) return {};
  const size_t at = lines[size_t(v->line) - 1] + size_t(v->column) - 1;
  if (at >= source.size() || source[at] != '"') return {};
  for (size_t i = at + 1; i < source.size(); i++) {
    if (source[i] == '\\') i++;
    else if (source[i] == '"') return source.substr(at, i + 1 - at);
  }
  return {};
}

// A number of a kept marker, cut to a whole number; false for one that is
// not a finite number a long can hold.
bool whole(const JsonValue* v, long* out) {
  if (!v || v->type != JSON_NUMBER || !std::isfinite(v->number) || std::fabs(v->number) >= 9.2e18) return false;
  *out = long(v->number);
  return true;
}

// A whole number that reads back as itself: doubles hold every integer
// below 2^53 exactly.
bool exactly_whole(const JsonValue* v) {
  return v->type == JSON_NUMBER && std::fabs(v->number) < 9007199254740992.0 && v->number == std::trunc(v->number);
}

// Which of the six numbers a key names (0..5), or -1.
int number_key(const char* key) {
  for (int i = 0; i < 6; i++)
    if (std::strcmp(NUMBER_KEYS[i], key) == 0) return i;
  return -1;
}

// Whether marker n (from 1) is written back as it is; else false and why.
bool marker_carried(const JsonValue* marker, int n, std::string* why) {
  char text[200];
  if (marker->type != JSON_OBJECT) {
    std::snprintf(text, sizeof text, "marker %d is %s, not an object", n, json_type_name(marker->type));
    *why = text;
    return false;
  }
  unsigned seen = 0;  // bit 6 the name, bits 0..5 the numbers
  for (int k = 0; k < marker->count; k++) {
    const char* key = marker->keys[k];
    const JsonValue* v = &marker->items[k];
    const int number = number_key(key);
    const bool is_name = std::strcmp(key, "name") == 0;
    const unsigned bit = is_name ? 1u << 6 : number >= 0 ? 1u << number : 0;
    const std::string shown = console_printable(key, 64);
    if (!bit)
      std::snprintf(text, sizeof text, "marker %d: the key \"%s\" cannot be kept", n, shown.c_str());
    else if (seen & bit)
      std::snprintf(text, sizeof text, "marker %d has \"%s\" twice", n, shown.c_str());
    else if (is_name && v->type != JSON_STRING)
      std::snprintf(text, sizeof text, "marker %d: its name is %s, not a string", n, json_type_name(v->type));
    else if (!is_name && !exactly_whole(v))
      std::snprintf(text, sizeof text, "marker %d: \"%s\" is not a whole number that fits", n, key);
    else {
      seen |= bit;
      continue;
    }
    *why = text;
    return false;
  }
  if (seen & (1u << 6)) return true;
  std::snprintf(text, sizeof text, "marker %d has no name", n);
  *why = text;
  return false;
}

// Whether the markers file can be written back with nothing lost: an object
// of "format" 1 and a "markers" list, each marker an object of a name that is
// a string and whole numbers among the six of the file. Else false and why.
bool carried_exactly(const JsonValue* root, std::string* why) {
  if (root->type != JSON_OBJECT) {
    *why = std::string("the file holds ") + json_type_name(root->type) + ", not an object";
    return false;
  }
  bool format = false, markers = false;
  for (int i = 0; i < root->count; i++) {
    const char* key = root->keys[i];
    const JsonValue* v = &root->items[i];
    const bool is_format = std::strcmp(key, "format") == 0;
    if (!is_format && std::strcmp(key, "markers") != 0) {
      *why = "the key \"" + console_printable(key, 64) + "\" cannot be kept";
      return false;
    }
    bool& seen = is_format ? format : markers;
    if (seen) {
      *why = std::string("\"") + key + "\" is there twice";
      return false;
    }
    seen = true;
    if (is_format) {
      if (v->type == JSON_NUMBER && v->number == 1) continue;
      *why = "\"format\" is not 1";
      return false;
    }
    if (v->type != JSON_LIST) {
      *why = std::string("\"markers\" is ") + json_type_name(v->type) + ", not a list";
      return false;
    }
    for (int m = 0; m < v->count; m++)
      if (!marker_carried(&v->items[m], m + 1, why)) return false;
  }
  return true;
}

}  // namespace

bool explore_choose(const char* argument) {
  CustomMission* m = custom_active_record();
  if (!m) return false;
  if (const int year = mission_year_index(argument); year >= 0) {
    if (!explore_mission_make(m, year)) return false;
  } else {
    char error[CUSTOM_MESSAGE_SIZE];
    if (!custom_mission_read(argument, m, error, sizeof error) || !custom_mission_check(m, error, sizeof error)) {
      verdict_fail("%s: %s", argument, error);
      return false;
    }
  }
  custom_set_exploring();
  MissionChoice choice = {};
  std::snprintf(choice.name, sizeof choice.name, "*CMe");
  std::snprintf(choice.title, sizeof choice.title, "%s", m->menu_name);
  choice.year = m->year_index;
  choice.flying_only = 1;
  frontend_choose_custom_mission(&choice);
  return true;
}

bool explore_hold_fire(int) { return custom_exploring(); }

void explore_overlay(GameContext* ctx) {
  if (!custom_exploring()) return;
  const std::string text = explore_line_text(long(fm_x(&ctx->fm) >> 8), long(fm_z(&ctx->fm) >> 8),
                                             long(fm_y(&ctx->fm) >> 8), fm_heading(&ctx->fm));
  const int n = int(text.size());
  const int x0 = (316 - 4 * n) / 2;
  const int y = ctx->cockpit_shown || ctx->forward_view ? 121 : 191;
  const uint8_t colour = draw_text_colour;
  const Font* font = font_current();
  draw_reset_clip();
  draw_fill(x0, y, 4 * n + 4, 8, 0, 0xFF);
  font_select(&font_4x6);
  draw_text_colour = 15;
  draw_text(x0 + 2, y + 1, text.c_str());
  font_select(font);
  draw_text_colour = colour;
}

bool explore_marker_key(GameContext* ctx, KeyCode key) {
  if ((key != 'M' && key != 'm') || !custom_exploring()) return false;
  const std::string path = config_path("explore-markers.json");
  ExploreMarker marker;
  marker.year = 1991 + int(mission_state.year);
  marker.x = long(fm_x(&ctx->fm) >> 8);
  marker.z = long(fm_z(&ctx->fm) >> 8);
  marker.alt = long(fm_y(&ctx->fm) >> 8);
  marker.heading = (fm_heading(&ctx->fm) / 8 % 360 + 360) % 360;
  int number = 0;
  std::string why;
  if (!explore_markers_add(path.c_str(), marker, &number, &why)) {
    hud_message("CANNOT WRITE THE MARKERS FILE", 4);
    verdict_note_failed(why.c_str());  // as a roster that cannot be saved: the run fails
    return true;
  }
  char text[32];
  std::snprintf(text, sizeof text, "MARK %d DROPPED", number);
  hud_message(text, 3);
  std::fprintf(stderr, "explore: MARK %d at %ld,%ld alt %ld course %d -> %s\n", number, marker.x, marker.z,
               marker.alt, (360 - marker.heading) % 360, path.c_str());
  return true;
}

std::string explore_line_text(long x, long z, long alt, int heading) {
  char text[96];
  const int shown = ((360 - heading / 8) % 360 + 360) % 360;
  std::snprintf(text, sizeof text, "EXPLORE  X %ld  Z %ld  ALT %ld  HDG %03d   M: MARKER", x, z, alt, shown);
  return text;
}

std::string explore_markers_text(const JsonValue* kept, std::string_view source, const ExploreMarker& m) {
  std::string out = "{\n  \"format\": 1,\n  \"markers\": [\n";
  int count = 0;
  if (kept && kept->type == JSON_LIST) {
    const std::vector<size_t> lines = line_starts(source);
    for (int i = 0; i < kept->count; i++) {
      const JsonValue* marker = &kept->items[i];
      out += "    {\"name\": ";
      // The name exactly as the file wrote it: the file was valid JSON, so
      // its escapes and bytes stay valid JSON and read back as they did.
      const JsonValue* name = json_get(marker, "name");
      const std::string_view text = name && name->type == JSON_STRING ? source_text(source, lines, name) : "";
      out += text.empty() ? "\"?\"" : text;
      for (const char* key : NUMBER_KEYS) {
        long v;
        if (!whole(json_get(marker, key), &v)) continue;
        char field[64];
        std::snprintf(field, sizeof field, ", \"%s\": %ld", key, v);
        out += field;
      }
      out += "},\n";
      count++;
    }
  }
  char last[256];
  std::snprintf(last, sizeof last,
                "    {\"name\": \"MARK %d\", \"year\": %d, \"x\": %ld, \"z\": %ld, \"alt\": %ld, \"heading\": %d, "
                "\"course\": %d}\n  ]\n}\n",
                count + 1, m.year, m.x, m.z, m.alt, m.heading, (360 - m.heading) % 360);
  out += last;
  return out;
}

bool explore_markers_lock(const char* path, PathsLock* lock) {
  return paths_lock((std::string(path) + ".lock").c_str(), lock);
}

bool explore_markers_add(const char* path, const ExploreMarker& marker, int* number, std::string* why) {
  // Why the drop failed, on standard error and for the caller.
  const auto refuse = [&](const std::string& reason) {
    const std::string line = "explore: " + reason;
    std::fprintf(stderr, "%s\n", line.c_str());
    if (why) *why = line;
    return false;
  };
  // Up to four games drop markers into one file: the read, the new text and
  // the replace are one step under the lock beside it, so that no drop
  // rewrites the file from a copy that another drop has just outdated.
  paths_make_parent_dirs(path);
  PathsLock lock;
  if (!explore_markers_lock(path, &lock)) {
    const int error = errno;
    if (error == EWOULDBLOCK)
      return refuse(std::string(path) +
                    ".lock: held by another program for too long, the markers file is left as it is");
    return refuse(std::string(path) + ".lock: " + paths_error(error) + ", the markers file is left as it is");
  }
  JsonTree tree;
  std::string text;
  uint64_t size = 0;
  Bytes bytes;
  if (paths_read_bytes(path, MARKERS_READ_MAX, &bytes, &size)) {
    // What cannot be carried over is not overwritten: the file stays as it is.
    if (size > MARKERS_READ_MAX) return refuse(std::string(path) + ": over 1 MB, left as it is");
    char error[200];
    tree.reset(json_parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), error, sizeof error));
    if (!tree) return refuse(std::string(path) + ": not JSON (" + error + "), left as it is");
    std::string carried;
    if (!carried_exactly(tree.get(), &carried)) return refuse(std::string(path) + ": " + carried + ", left as it is");
  } else if (const int error = errno; error != ENOENT) {
    return refuse(std::string(path) + ": " + paths_error(error) + ", left as it is");
  }
  const JsonValue* kept = json_get(tree.get(), "markers");
  if (kept && kept->type != JSON_LIST) kept = nullptr;
  text = explore_markers_text(kept, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), marker);
  if (!g_writer(path, text.data(), text.size())) {
    const int error = errno;
    return refuse(std::string(path) + ": " + paths_error(error));
  }
  *number = (kept ? kept->count : 0) + 1;
  return true;
}

PathsWriter explore_set_writer(PathsWriter writer) {
  PathsWriter old = g_writer;
  g_writer = writer ? writer : paths_replace_file;
  return old;
}

/*
 * Writes the mission editor's data as one JSON text, optionally wrapped as a script assignment.
 * The text holds the custom types, each chosen year's world (airbases, places, airfields and
 * outlines of scenery models) and the game's own scenarios, each merged across its variants and
 * tiers. put_world turns summary items into outlines through element_outline and export_outline.
 * put_original reloads a scenario once per variant and tier, folding identical objects and
 * waypoints into bit masks. export_editor_data sends the built text to standard output or a file,
 * and export_world is the command-line entry that picks the year and the script form.
 */
#include "custom/export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/config.h"
#include "core/console.h"
#include "core/ini.h"
#include "core/rng.h"
#include "custom/check.h"
#include "custom/editor_text.h"
#include "frontend/missions.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/stream.h"
#include "gameimage/summary.h"
#include "render/angle.h"
#include "render/model.h"

namespace {

constexpr int FEATURE_LISTS = 7;
// Index order matches the list numbers feature_list returns and the order the lists are written in
// put_world.
const char* const FEATURE_KEYS[FEATURE_LISTS] = {"roads", "rivers", "lakes", "forests", "towns", "hills", "runways"};
constexpr int ROADS = 0, RIVERS = 1;
// Ground items whose x lies outside this range get no outline.
constexpr long FEATURE_X_MIN = -20000, FEATURE_X_MAX = 300000;
// Areas use at most the first 256 vertices for their hull and keep at most 64 hull points.
constexpr size_t HULL_INPUT_MAX = 256, HULL_OUTPUT_MAX = 64;
constexpr int MERGED_OBJECTS_MAX = 600;
constexpr int MERGED_WAYPOINTS_MAX = 16;
constexpr int VARIANTS_MAX = 8;
constexpr int TEXTS_MAX = 8;
constexpr size_t DEBRIEF_MAX = 698;
constexpr size_t DEBRIEF_MIN = 20;
constexpr size_t GAME_TEXT_MAX = 4183;
// Each variant is loaded at tier 3 first, and only that load supplies briefings and waypoints.
constexpr int TIERS[3] = {3, 1, 0};

// The feature list a model's name puts its outline in, or -1.
int feature_list(const char* name) {
  struct Entry {
    const char* name;
    int list;
  };
  // Names are compared with ini_names_equal, and several models can share one list: TOWN, CITY and
  // SQUARE1 all go to towns.
  static const Entry table[] = {{"ROAD", 0},   {"RIVER", 1},  {"POOL", 2},  {"FOREST", 3}, {"TOWN", 4},
                                {"CITY", 4},   {"SQUARE1", 4}, {"HILL1", 5}, {"HILL2", 5},  {"HILL3", 5},
                                {"HILL4", 5},  {"RUNWAY", 6}};
  for (const Entry& e : table)
    if (ini_names_equal(name, e.name)) return e.list;
  return -1;
}

// Formats through a 128-byte buffer, so longer results are cut there.
__attribute__((format(printf, 2, 3))) void appendf(std::string* out, const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *out += text;
}

// A path as UTF-8 (the editor's string writer), not byte by byte.
void put_path(std::string* out, const char* path) {
  EditorText t;
  editor_put_json_string(&t, path, std::strlen(path));
  *out += t.text;
}

// Cross product of o→a and o→b in 64 bits: zero when the three points lie on one line, and its
// sign gives the turn's direction.
int64_t cross(const ExportPoint& o, const ExportPoint& a, const ExportPoint& b) {
  return int64_t(a.x - o.x) * (b.z - o.z) - int64_t(a.z - o.z) * (b.x - o.x);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
long round_away(double v) { return long(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// The outline of one world element, or nothing.
std::vector<ExportPoint> element_outline(const MissionSummaryItem& item, int* list) {
  *list = -1;
  if (item.mode != MISSION_POS_GROUND || item.x < FEATURE_X_MIN || item.x > FEATURE_X_MAX) return {};
  uint16_t desc = 0;
  // Airfields use their fixed descriptor; any other command must be a scenery kind to have an
  // outline.
  if (item.command == MISSION_CMD_AIRFIELD) {
    desc = MISSION_AIRFIELD_DESC;
  } else {
    uint8_t kind = 0;
    desc = mission_command_descriptor(item.command, &kind);
    if (kind != EXE_COMMAND_SCENERY) return {};
  }
  // A type without model data has no outline (and no model to build).
  const bool has_model = exe_ds_word(uint32_t(desc) + EXE_DESC_MODEL_COARSE) || exe_ds_word(uint32_t(desc) + EXE_DESC_MODEL_DETAIL);
  const Model* model = desc && has_model ? model_get(desc) : nullptr;
  if (!model) return {};
  *list = feature_list(model->name);
  if (*list < 0) return {};
  // Roads and rivers become a single segment, and every other list becomes an area hull.
  const bool line = *list == ROADS || *list == RIVERS;
  const ModelLod& coarse = model->lod[0];
  const ModelLod& detailed = model->lod[1];
  const int coarse_count = coarse.present ? coarse.vert_count : 0;
  const bool detailed_more = detailed.present && detailed.vert_count > coarse_count;
  // A line takes the level of detail with fewer vertices and an area the one with more. With a
  // coarse level of 4 vertices and a detailed one of 12, a road uses the coarse level and a forest
  // the detailed one.
  const ModelLod* chosen = line == detailed_more ? &coarse : &detailed;
  // When the chosen level is absent or empty, the coarse level is used if it has vertices;
  // otherwise there is no outline.
  if (!chosen->present || chosen->vert_count <= 0) chosen = coarse_count > 0 ? &coarse : nullptr;
  if (!chosen) return {};
  std::vector<ExportPoint> vertices;
  for (int k = 0; k < chosen->vert_count && size_t(k) < chosen->verts.size(); k++)
    vertices.push_back({chosen->verts[size_t(k)].x, chosen->verts[size_t(k)].z});
  return export_outline(vertices, line, model->scale_shift, item.x, item.z, item.heading);
}

void put_world(std::string* out, int year_index, const CustomWorld& world) {
  char text[128];
  std::snprintf(text, sizeof text, "  \"%d\": {\n    \"bounds\": [0, 0, 262144, 262144],\n    \"airbases\": [",
                1991 + year_index);
  *out += text;
  bool first = true;
  for (const CustomPlace& p : world.places) {
    if (p.type != MISSION_LOCATION_AIRBASE) continue;
    *out += first ? "\n     {\"name\": " : ",\n     {\"name\": ";
    first = false;
    export_json_string(out, world.name(p.name));
    appendf(out, ", \"x\": %ld, \"z\": %ld}", long(p.x), long(p.z));
  }
  *out += "],\n    \"places\": [";
  first = true;
  for (const CustomPlace& p : world.places) {
    if (p.type < 1 || p.type > 7 || !world.name(p.name)[0]) continue;
    *out += first ? "\n     {\"name\": " : ",\n     {\"name\": ";
    first = false;
    export_json_string(out, world.name(p.name));
    std::snprintf(text, sizeof text, ", \"type\": %d, \"x\": %ld, \"z\": %ld}", int(p.type), long(p.x), long(p.z));
    *out += text;
  }
  *out += "],\n    \"airfields\": [";
  first = true;
  // One list of outlines per feature list, gathered while the airfields are written and output
  // after them.
  std::vector<std::vector<std::vector<ExportPoint>>> outlines(FEATURE_LISTS);
  for (const MissionSummaryItem& item : world.summary.items) {
    if (item.command == MISSION_CMD_AIRFIELD && item.mode == MISSION_POS_GROUND) {
      *out += first ? "\n     {\"name\": " : ",\n     {\"name\": ";
      first = false;
      // An airfield without a place gets an empty name.
      export_json_string(out, item.place >= 0 ? world.name(item.place) : "");
      appendf(out, ", \"x\": %ld, \"z\": %ld}", long(item.x), long(item.z));
    }
    int list;
    std::vector<ExportPoint> outline = element_outline(item, &list);
    if (!outline.empty()) outlines[size_t(list)].push_back(std::move(outline));
  }
  *out += "]";
  for (int l = 0; l < FEATURE_LISTS; l++) {
    std::snprintf(text, sizeof text, ",\n    \"%s\": [", FEATURE_KEYS[l]);
    *out += text;
    for (size_t k = 0; k < outlines[size_t(l)].size(); k++) {
      *out += k == 0 ? "\n     [" : ",\n     [";
      const std::vector<ExportPoint>& outline = outlines[size_t(l)][k];
      for (size_t p = 0; p < outline.size(); p++) appendf(out, "%s%ld,%ld", p == 0 ? "" : ",", outline[p].x, outline[p].z);
      *out += "]";
    }
    *out += "]";
  }
  *out += "\n  }";
}

// --- the 1990 game's missions ---------------------------------------------------

struct MergedObject {
  uint8_t type;
  long x, z;
  int16_t heading;
  // Bit v is set for each variant index whose load held the object.
  uint32_t variants;  // bit v
  uint8_t tiers;      // bit 0 tier 0, bit 1 tier 1, bit 2 tier 3
  uint8_t objective, is_friend;
  uint8_t slot;
};

struct MergedWaypoint {
  std::string name;
  long x, z;
  uint32_t variants;
};

// Writes nothing when the mask covers every variant. With 3 variants, mask 0b101 writes [0, 2] and
// mask 0b111 writes nothing.
void put_variants(std::string* out, uint32_t mask, int variants) {
  // Guarding 32 and up avoids a shift by the full width of the type.
  const uint32_t all = variants >= 32 ? 0xFFFFFFFFu : (1u << variants) - 1;
  if ((mask & all) == all) return;
  *out += ", \"variants\": [";
  bool first = true;
  for (int v = 0; v < variants; v++) {
    if (!(mask & (1u << v))) continue;
    if (!first) *out += ", ";
    first = false;
    *out += std::to_string(v);
  }
  *out += "]";
}

// Maps tiers 0, 1 and 3 to bits 0, 1 and 2; any other value also gives bit 2.
int tier_bit(int tier) { return tier == 0 ? 1 : tier == 1 ? 2 : 4; }

// The texts after a byte 7 in the code blob that are long enough to be debriefs.
std::vector<std::string> blob_debriefs(const uint8_t* blob, size_t size) {
  std::vector<std::string> texts;
  for (size_t i = 0; i + 1 < size && texts.size() < TEXTS_MAX; i++) {
    if (blob[i] != 7 || blob[i + 1] < 0x20 || blob[i + 1] > 0x7E) continue;
    size_t end = i + 1;
    while (end < size && end - (i + 1) < DEBRIEF_MAX && blob[end] != 0 && blob[end] != 2 && blob[end] != 7) end++;
    if (end - (i + 1) > DEBRIEF_MIN) texts.emplace_back(reinterpret_cast<const char*>(blob + i + 1), end - (i + 1));
    // The loop's i++ then resumes at end, so a 7 that ended this text can start the next one.
    i = end - 1;
  }
  return texts;
}

void put_original(std::string* out, const ScenarioEntry& record, int year_index, bool first_mission) {
  char file[16], menu[48];
  frontend_scenario_file(record, file, sizeof file);
  frontend_scenario_title(record, menu, sizeof menu);
  MissionSummary summary;
  const bool summarised = mission_summary_load(file, &summary) == 0;
  // A scenario counts as one variant unless its summary reports two or more, and the count is
  // capped at VARIANTS_MAX.
  int variants = summarised && summary.variant_count >= 2 ? summary.variant_count : 1;
  if (variants > VARIANTS_MAX) variants = VARIANTS_MAX;
  std::vector<std::string> debriefs;
  if (summarised && summary.blob) debriefs = blob_debriefs(summary.blob, summary.blob_size);
  mission_summary_free(&summary);

  // The world's own objects come first in every load.
  rng_seed(1);
  // Loading only the year's world, with the same seed as every later load, gives the count of
  // world objects; objects from that index on belong to the scenario.
  mission_reload(nullptr, year_index, 0);
  const int32_t world_objects = mission_state.object_count;
  std::vector<MergedObject> objects;
  std::vector<MergedWaypoint> waypoints;
  std::vector<std::string> briefings;
  std::string title;
  for (int v = 0; v < variants; v++) {
    for (int tier : TIERS) {
      rng_seed(1);
      mission_set_forced_variant(v);
      const bool loaded = mission_reload(file, year_index, tier);
      // The forced variant is cleared after each load so that it does not leak into later loads.
      mission_set_forced_variant(-1);
      if (!loaded) continue;
      const MissionState& m = mission_state;
      if (title.empty()) title = m.title;
      for (int32_t i = world_objects; i < m.object_count; i++) {
        const MissionObject& o = m.objects[i];
        if (o.type > 253) continue;
        const long x = o.x >> 8, z = o.z >> 8;
        // An object with the same type, position and heading in another load is the same object.
        // Its objective, friend and slot values come from the first load that held it.
        auto same = [&](const MergedObject& e) {
          return e.type == o.type && e.x == x && e.z == z && e.heading == o.heading;
        };
        auto it = std::find_if(objects.begin(), objects.end(), same);
        if (it == objects.end()) {
          // Past MERGED_OBJECTS_MAX objects, new ones are dropped, but objects already merged
          // still gain variant and tier bits.
          if (int(objects.size()) >= MERGED_OBJECTS_MAX) continue;
          objects.push_back({o.type, x, z, o.heading, 0, 0, o.objective, o.is_friend, o.slot});
          it = objects.end() - 1;
        }
        it->variants |= 1u << v;
        it->tiers |= uint8_t(tier_bit(tier));
      }
      if (tier == 3) {
        if (int(briefings.size()) < TEXTS_MAX && mission_briefing_text())
          briefings.emplace_back(mission_state.briefing, MISSION_TEXT_SIZE);
        const int count = m.waypoint_count < MISSION_WAYPOINTS ? m.waypoint_count : MISSION_WAYPOINTS;
        // The first and last waypoints are skipped, so a route needs at least three to contribute
        // any.
        for (int w = 1; count >= 3 && w < count - 1; w++) {
          const std::string name = m.waypoint_names[w];
          const long x = m.waypoints[w].x >> 8, z = m.waypoints[w].z >> 8;
          auto it = std::find_if(waypoints.begin(), waypoints.end(),
                                 [&](const MergedWaypoint& e) { return e.name == name && e.x == x && e.z == z; });
          if (it == waypoints.end()) {
            if (int(waypoints.size()) >= MERGED_WAYPOINTS_MAX) continue;
            waypoints.push_back({name, x, z, 0});
            it = waypoints.end() - 1;
          }
          it->variants |= 1u << v;
        }
      }
    }
  }
  mission_unload();

  // The file name is written in ASCII capitals.
  std::string capitals = file;
  for (char& c : capitals)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  *out += first_mission ? "\n   {\"file\": " : ",\n   {\"file\": ";
  export_json_string(out, capitals.c_str());
  *out += ", \"menu\": ";
  export_json_string(out, menu);
  *out += ", \"title\": ";
  export_json_string(out, title.c_str());
  char text[128];
  std::snprintf(text, sizeof text, ", \"year\": %d, \"variants\": %d,\n    \"objects\": [", 1991 + year_index,
                variants >= 2 ? variants : 0);
  *out += text;
  bool first = true;
  for (const MergedObject& o : objects) {
    int index = -1;
    // Objects whose type number matches no custom type are left out of the output.
    for (int k = 0; k < custom_types_count() && index < 0; k++) {
      int number;
      custom_type_get(k, &number, nullptr, nullptr);
      if (number == o.type) index = k;
    }
    if (index < 0) continue;
    *out += first ? "\n     {\"type\": " : ",\n     {\"type\": ";
    first = false;
    export_json_string(out, custom_type_get(index, nullptr, nullptr, nullptr));
    appendf(out, ", \"x\": %ld, \"z\": %ld", o.x, o.z);
    if (o.heading != 0) {
      // The stored heading is written times 0.125, so 720 is written as 90.
      std::snprintf(text, sizeof text, ", \"heading\": %g", o.heading * 0.125);
      *out += text;
    }
    if (o.objective) *out += ", \"target\": true";
    if (o.is_friend) *out += ", \"friendly\": true";
    if (o.slot != MISSION_NO_SLOT) *out += ", \"slot\": " + std::to_string(o.slot);
    // Without bit 0 the object was absent at tier 0: present at tier 1 gives min_tier 1, otherwise
    // it was only in tier 3 loads.
    if (!(o.tiers & 1)) *out += o.tiers & 2 ? ", \"min_tier\": 1" : ", \"min_tier\": 3";
    put_variants(out, o.variants, variants);
    *out += "}";
  }
  *out += "],\n    \"waypoints\": [";
  first = true;
  for (const MergedWaypoint& w : waypoints) {
    *out += first ? "{\"name\": " : ", {\"name\": ";
    first = false;
    export_json_string(out, w.name.c_str());
    appendf(out, ", \"x\": %ld, \"z\": %ld", w.x, w.z);
    put_variants(out, w.variants, variants);
    *out += "}";
  }
  *out += "],\n    \"briefing\": [";
  for (size_t k = 0; k < briefings.size(); k++) {
    if (k) *out += ", ";
    export_json_game_text(out, briefings[k].data(), briefings[k].size());
  }
  *out += "],\n    \"debriefing\": [";
  for (size_t k = 0; k < debriefs.size(); k++) {
    if (k) *out += ", ";
    export_json_game_text(out, debriefs[k].data(), debriefs[k].size());
  }
  *out += "]}";
}

}  // namespace

void export_json_string(std::string* out, const char* text) {
  *out += '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p == '\n') {
      *out += "\\n";
    } else if (*p == '\\' || *p == '"') {
      *out += '\\';
      *out += char(*p);
    } else if (*p >= 0x20 && *p <= 0x7E) {
      *out += char(*p);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", unsigned(*p));
      *out += code;
    }
  }
  *out += '"';
}

// Turns game text codes into editor text. A 0 ends the text, 1 becomes a blank line, 10 a line
// break and 5 with its next byte a {place:N} token. '{' is doubled so it stays apart from those
// tokens, and other non-printable bytes are dropped.
void export_json_game_text(std::string* out, const char* text, size_t length) {
  std::string t;
  // The size is checked before each step, so the text can pass GAME_TEXT_MAX by one token before
  // the loop stops.
  for (size_t i = 0; i < length && t.size() <= GAME_TEXT_MAX; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0) break;
    if (c == 1) {
      t += "\n\n";
    } else if (c == 5) {
      if (i + 1 >= length) break;  // a final 5 without its slot is dropped
      // The slot byte is taken modulo 5: a byte 7 gives {place:2}.
      t += "{place:" + std::to_string(static_cast<unsigned char>(text[++i]) % 5) + "}";
    } else if (c == 10) {
      t += '\n';
    } else if (c == '{') {
      t += "{{";
    } else if (c >= 0x20 && c <= 0x7E) {
      t += char(c);
    }
  }
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
  export_json_string(out, t.c_str());
}

// A line keeps its two farthest-apart vertices, and an area keeps its convex hull. The picked
// points are then scaled, turned by the heading and moved to x, z.
std::vector<ExportPoint> export_outline(const std::vector<ExportPoint>& vertices, bool line, int scale_shift, long x,
                                        long z, int heading) {
  std::vector<ExportPoint> picked;
  if (line) {
    int64_t best = 0;
    size_t a = 0, b = 0;
    for (size_t i = 0; i < vertices.size(); i++) {
      for (size_t j = i + 1; j < vertices.size(); j++) {
        const int64_t dx = vertices[j].x - vertices[i].x, dz = vertices[j].z - vertices[i].z;
        // Squared distances in 64 bits, where only a strictly longer pair replaces the best, so
        // ties keep the first pair found.
        if (dx * dx + dz * dz > best) {
          best = dx * dx + dz * dz;
          a = i;
          b = j;
        }
      }
    }
    // All vertices coincide: no segment.
    if (best == 0) return {};
    picked = {vertices[a], vertices[b]};
  } else {
    std::vector<ExportPoint> sorted(vertices.begin(), vertices.begin() + std::min(vertices.size(), HULL_INPUT_MAX));
    std::sort(sorted.begin(), sorted.end(),
              [](const ExportPoint& p, const ExportPoint& q) { return p.x != q.x ? p.x < q.x : p.z < q.z; });
    std::vector<ExportPoint> hull;
    // The first pass builds one chain left to right and the second the other chain right to left.
    // Popping at a cross product of zero or less removes collinear points and points that turn the
    // wrong way.
    for (int pass = 0; pass < 2; pass++) {
      const size_t base = hull.size();
      for (size_t k = 0; k < sorted.size(); k++) {
        const ExportPoint& p = pass == 0 ? sorted[k] : sorted[sorted.size() - 1 - k];
        while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
        hull.push_back(p);
      }
      if (!hull.empty()) hull.pop_back();  // the chain's last point starts the other
    }
    // Fewer than three hull points enclose no area.
    if (hull.size() < 3) return {};
    if (hull.size() > HULL_OUTPUT_MAX) hull.resize(HULL_OUTPUT_MAX);
    picked = std::move(hull);
  }
  // A model unit is half a foot times 2^shift; turned by the element's heading.
  const double unit = std::ldexp(0.5, scale_shift);
  const int angle = angle_norm(-heading);
  // The code divides the table's sine and cosine by 16384 to get plain fractions.
  const double s = angle_sin(angle) / 16384.0, c = angle_cos(angle) / 16384.0;
  std::vector<ExportPoint> out;
  for (const ExportPoint& p : picked) {
    const double px = p.x * unit, pz = p.z * unit;
    // Rotates by the negated heading, then adds the element's position and rounds away from zero.
    out.push_back({round_away(px * c + pz * s + double(x)), round_away(-px * s + pz * c + double(z))});
  }
  return out;
}

// A year_index of -1 exports all three years. The only failure is a world that cannot be read,
// which leaves a partial text in *out.
bool export_editor_text(std::string* out, int year_index, bool script, const char* missions_dir,
                        const char* markers_path, const char* program_path, std::string* why) {
  // Loaded first because the outlines use angle_sin and angle_cos.
  angle_table_load();
  out->clear();
  if (script) *out += "window.ZR_EDITOR_DATA = ";
  *out += "{\n \"format\": 1,\n \"generator\": \"zembrel --export-world\",\n \"source\": \"the player's own game files\"";
  if (missions_dir) {
    *out += ",\n \"missions_dir\": ";
    put_path(out, missions_dir);
  }
  if (markers_path) {
    *out += ",\n \"markers_file\": ";
    put_path(out, markers_path);
  }
  if (program_path) {
    *out += ",\n \"program\": ";
    put_path(out, program_path);
  }
  *out += ",\n \"types\": [";
  for (int k = 0; k < custom_types_count(); k++) {
    int number;
    const char* kind;
    bool enemy, attacks;
    const char* name = custom_type_get(k, &number, &kind, &enemy, &attacks);
    *out += k == 0 ? "\n  {\"name\": " : ",\n  {\"name\": ";
    export_json_string(out, name);
    char text[128];
    std::snprintf(text, sizeof text, ", \"type\": %d, \"kind\": \"%s\", \"enemy\": %s, \"attacks\": %s}", number,
                  kind, enemy ? "true" : "false", attacks ? "true" : "false");
    *out += text;
  }
  *out += "],\n \"worlds\": {\n";
  bool first = true;
  for (int y = 0; y < 3; y++) {
    if (year_index != -1 && year_index != y) continue;
    const CustomWorld* world = custom_world_places(y);
    if (!world) {
      if (why) *why = "export: cannot read 199" + std::to_string(y + 1) + ".w";
      return false;
    }
    if (!first) *out += ",\n";
    first = false;
    put_world(out, y, *world);
  }
  *out += "\n },\n \"originals\": [";
  std::vector<ScenarioEntry> records;
  frontend_scenarios_load(&records);
  first = true;
  for (const ScenarioEntry& r : records) {
    int year = 0;
    while (year < 3 && !(r.year_mask & (1u << year))) year++;
    if (year == 3) year = 0;
    if (year_index != -1 && year_index != year) continue;
    put_original(out, r, year, first);
    first = false;
  }
  *out += "\n ]\n}";
  if (script) *out += ";";
  *out += "\n";
  return true;
}

bool export_editor_data(const char* path, int year_index, bool script, const char* missions_dir,
                        const char* markers_path, const char* program_path, bool command_line, std::string* why) {
  std::string text;
  if (!export_editor_text(&text, year_index, script, missions_dir, markers_path, program_path, why)) return false;
  if (std::strcmp(path, "-") == 0) {
    // errno is cleared first so that a failure that sets no errno is reported as EIO.
    errno = 0;
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok) {
      if (why) *why = std::string("export: cannot write standard output: ") + std::strerror(errno ? errno : EIO);
      console_stdout_failure_told();
    }
    return ok;
  }
  // A command-line export writes through paths_write_output, while other callers use
  // paths_replace_file.
  if (!(command_line ? paths_write_output : paths_replace_file)(path, text.data(), text.size())) {
    if (why) *why = std::string("export: cannot write ") + path + ": " + paths_error(errno);
    return false;
  }
  return true;
}

// Gives one year as plain JSON, without the script wrapper or a program path.
bool export_editor_year(std::string* out, int year_index, const char* missions_dir, const char* markers_path,
                        std::string* why) {
  return export_editor_text(out, year_index, false, missions_dir, markers_path, nullptr, why);
}

int export_world(const char* year, const char* out_path) {
  const int index = mission_year_index(year);
  if (index < 0) {
    std::fprintf(stderr, "--export-world %s: %s\n", year, MISSION_YEAR_WANTED);
    // Exit status 2 means an unknown year, 1 a failed export and 0 success.
    return 2;
  }
  const int y = 1991 + index;
  const char* path = out_path ? out_path : "-";
  const size_t n = std::strlen(path);
  // A name ending in .js, matched with ini_names_equal, gets the script form; at least four
  // characters are required, so ".js" alone does not count.
  const bool script = n >= 4 && ini_names_equal(std::string_view(path + n - 3), ".js");
  const std::string missions = config_path("missions");
  const std::string markers = config_path("explore-markers.json");
  std::string why;
  if (!export_editor_data(path, y - 1991, script, missions.c_str(), markers.c_str(), nullptr, true, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  // The message goes to stderr and only for files, so standard output carries nothing but the
  // data.
  if (std::strcmp(path, "-") != 0) std::fprintf(stderr, "export: %d's map data in %s\n", y, path);
  return 0;
}

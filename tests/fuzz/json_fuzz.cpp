// libFuzzer target for the JSON reader and the custom mission reader: any
// input must give either a tree or one printable message, never a crash, a
// leak or a read past the end; the reader's refusal the same in any buffer,
// in the form the buffer holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "custom/json.h"
#include "custom/mission_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void check_tree(const JsonValue* v, int depth) {
  fuzz_require(depth <= JSON_MAX_DEPTH);
  fuzz_require(v->line >= 1 && v->column >= 1);
  fuzz_require(v->type >= JSON_NULL && v->type <= JSON_OBJECT);
  fuzz_require((v->type == JSON_STRING) == (v->string != nullptr));
  fuzz_require(v->count >= 0 && (v->count == 0) == (v->items == nullptr));
  fuzz_require((v->type == JSON_OBJECT && v->count > 0) == (v->keys != nullptr));
  for (int k = 0; k < v->count; k++) {
    const JsonValue* item = &v->items[k];
    fuzz_require(item->line > v->line || (item->line == v->line && item->column > v->column));
    check_tree(item, depth + 1);
    if (v->keys) {
      const JsonValue* found = json_get(v, v->keys[k]);
      fuzz_require(found >= item);  // the last member with that key
    }
  }
}

bool fits(const char* text, size_t max) { return std::strlen(text) <= max; }

void check_mission(const CustomMission& m) {
  fuzz_require(fits(m.title, 47) && m.title[0] && fits(m.menu_name, 44));
  fuzz_require(m.year_index >= 0 && m.year_index <= 2);
  fuzz_require(m.variants == 0 || (m.variants >= 2 && m.variants <= 8));
  fuzz_require(m.object_count <= CUSTOM_MAX_OBJECTS && m.waypoint_count <= CUSTOM_MAX_WAYPOINTS);
  fuzz_require(m.objective_count >= 1 && m.objective_count <= CUSTOM_MAX_OBJECTIVES);
  fuzz_require(m.briefing_count >= 1 && m.briefing_count <= CUSTOM_MAX_TEXTS);
  fuzz_require(m.debriefing_count >= 1 && m.debriefing_count <= CUSTOM_MAX_TEXTS);
  for (int k = 0; k < m.briefing_count; k++) fuzz_require(fits(m.briefings[k], CUSTOM_TEXT_MAX));
  for (int k = 0; k < m.debriefing_count; k++) {
    fuzz_require(m.debriefings[k].success && m.debriefings[k].failure);
  }
  for (int k = 0; k < m.object_count; k++) {
    const CustomObject& o = m.objects[k];
    fuzz_require(o.heading >= 0 && o.heading < 2880);
    fuzz_require(o.slot >= -1 && o.slot <= 4);
    fuzz_require(o.min_tier == 0 || o.min_tier == 1 || o.min_tier == 3);
    fuzz_require(o.position.alt >= 0 && o.position.alt <= 60000);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  char error[200];
  JsonTree root(json_parse(text, size, error, sizeof error));
  if (root) {
    fuzz_require(error[0] == 0);
    check_tree(root.get(), 0);
  } else {
    fuzz_require(std::strncmp(error, "line ", 5) == 0 && fuzz_printable(error));
  }
  root.reset();

  static std::unique_ptr<CustomMission> mission = std::make_unique<CustomMission>();
  const auto give = [&](char* buffer, size_t capacity) {
    return custom_mission_parse(text, size, mission.get(), buffer, capacity);
  };
  bool ok = false;
  const std::string whole = fuzz_message(FUZZ_WHOLE_SIZE, &ok, give);
  if (ok) {
    fuzz_require(whole.empty());
    check_mission(*mission);
    return 0;
  }
  fuzz_require(!whole.empty() && fuzz_printable(whole.c_str()));
  // The same refusal in a buffer of the input's choosing and in one of the
  // callers' size, in the form each holds.
  for (const size_t capacity : {1 + size % 64, CUSTOM_MESSAGE_SIZE}) {
    bool again = true;
    const std::string message = fuzz_message(capacity, &again, give);
    fuzz_require(!again && fuzz_printable(message.c_str()) && fuzz_refusal_held(message, whole, capacity));
  }
  return 0;
}

// libFuzzer target for the whole check of a custom mission against the
// synthetic game (its type table and the year's world, kept for the run as
// the editor keeps them): a text the reader takes gets a verdict with one
// printable message at a line the text has, the same verdict in any buffer,
// its refusal in the form the buffer holds; and what the check accepts, the
// game's own loader loads in every variant at every tier, whatever it draws
// for a random air base.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/archive.h"
#include "core/rng.h"
#include "custom/check.h"
#include "custom/compile.h"
#include "custom/custom.h"
#include "custom/mission_file.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/stream.h"
#include "synthgame/custom_data.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_support.h"

namespace {

// A message's "line N: " names a line of the text; the reader counts '\n'.
bool line_within(const std::string& message, const char* text, size_t size) {
  if (message.compare(0, 5, "line ") != 0) return true;
  char* end = nullptr;
  const long line = std::strtol(message.c_str() + 5, &end, 10);
  long lines = 1;
  for (size_t k = 0; k < size; k++) lines += text[k] == '\n';
  return line >= 1 && line <= lines && std::strncmp(end, ": ", 2) == 0;
}

// The verdict of the active record, which the load reads: the same in every
// buffer, with a refusal in the form each buffer holds, and at a line the
// text has.
bool check(CustomMission* m, const char* text, size_t size) {
  const auto give = [m](char* buffer, size_t capacity) { return custom_mission_check(m, buffer, capacity); };
  bool ok = false;
  const std::string whole = fuzz_message(FUZZ_WHOLE_SIZE, &ok, give);
  fuzz_require(ok == whole.empty() && fuzz_printable(whole.c_str()) && line_within(whole, text, size));
  fuzz_require(custom_mission_check(m, nullptr, 0) == ok);
  // Sizes of the input's choosing, and the callers'.
  for (const size_t capacity : {1 + size % 64, 65 + size / 64 % 191, CUSTOM_MESSAGE_SIZE}) {
    bool again = false;
    const std::string message = fuzz_message(capacity, &again, give);
    fuzz_require(again == ok && fuzz_printable(message.c_str()) && fuzz_refusal_held(message, whole, capacity));
    fuzz_require(capacity < CUSTOM_MESSAGE_SIZE || line_within(message, text, size));
  }
  return ok;
}

// Each variant at each tier a pilot may fly it at (the objects' gates open
// at tiers 1 and 3), with random draws of the input's own.
void require_loads(const CustomMission* m, size_t size) {
  const int variants = m->variants ? m->variants : 1;
  for (const int tier : {0, 1, 3}) {
    for (int v = 0; v < variants; v++) {
      mission_set_forced_variant(m->variants ? v : -1);
      rng_seed(uint32_t(size) * 32 + uint32_t(tier * 8 + v) + 1);
      fuzz_require(mission_reload("*CMx", m->year_index, tier));
    }
  }
  mission_set_forced_variant(-1);
  mission_unload();
}

bool run(const char* text, size_t size) {
  CustomMission* m = custom_active_record();
  char message[CUSTOM_MESSAGE_SIZE];
  if (!custom_mission_parse(text, size, m, message, sizeof message)) return false;  // json_fuzz's part
  if (!check(m, text, size)) return false;
  require_loads(m, size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& dir = synth_game_dir();
  fuzz_require(archive_open(dir.c_str()) == 0 && exe_image_load(dir.c_str()) == 0);
  mission_stream_provider = custom_mission_stream;
  mission_logic_provider = custom_mission_hooks;
  // The synthetic game's own mission, which uses every feature of the
  // format, passes: the world and the types are there.
  const std::string convoy = synth_custom_convoy_json();
  fuzz_require(run(convoy.data(), convoy.size()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run(reinterpret_cast<const char*>(data), size);
  return 0;
}

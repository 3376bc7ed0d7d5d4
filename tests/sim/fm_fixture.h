// Shared set-up of the flight-model tests: the synthetic game image with the
// sine table, a record loaded from the builder's files, and callbacks that
// record what the model reports.
#pragma once

#include <cstdint>
#include <vector>

#include "gameimage/exe.h"
#include "render/angle.h"
#include "sim/fm.h"
#include "synthgame/fm_builder.h"
#include "synthgame/maths_tables.h"

// The synthetic image (sine and arctangent tables) as the game image while
// the object lives.
class FmImageScope {
 public:
  FmImageScope() : saved_(exe_image), bytes_(EXE_IMAGE_SIZE, 0) {
    synth_maths_tables_place(bytes_);
    exe_image = {bytes_.data(), bytes_.size()};
    angle_table_load();
  }
  ~FmImageScope() { exe_image = saved_; }
  FmImageScope(const FmImageScope&) = delete;
  FmImageScope& operator=(const FmImageScope&) = delete;

 private:
  ExeImage saved_;
  std::vector<uint8_t> bytes_;
};

// What the callbacks saw, and what they answer.
struct FmRecorder {
  std::vector<int> events;
  std::vector<int> messages;  // id * 100 + seconds
  int32_t runway = INT32_MAX;  // runway_dist_a's answer
  bool at_home = false;
  int32_t probe_result = 0;
  FmHit hit{};
  int probes = 0;
  int count(int id) const {
    int n = 0;
    for (int e : events) n += e == id;
    return n;
  }
};

inline void fm_recorder_bind(FlightModel* fm, FmRecorder* r, bool with_probe = false) {
  fm->cb.user_data = r;
  fm->cb.event = [](void* u, int id) { static_cast<FmRecorder*>(u)->events.push_back(id); };
  fm->cb.message = [](void* u, int id, int s) { static_cast<FmRecorder*>(u)->messages.push_back(id * 100 + s); };
  fm->cb.runway_dist_a = [](void* u) { return static_cast<FmRecorder*>(u)->runway; };
  fm->cb.at_home = [](void* u) { return static_cast<FmRecorder*>(u)->at_home; };
  if (with_probe)
    fm->cb.probe = [](void* u, const int32_t*, int32_t, FmHit* hit) {
      FmRecorder* self = static_cast<FmRecorder*>(u);
      self->probes++;
      *hit = self->hit;
      return self->probe_result;
    };
}

constexpr int FM_TEST_REST = 768;  // the synthetic zr44 type's rest height, 3 ft

// Loads the files of m into fm at (x, rest height, z) with the clock as the
// harness starts it (tick total 4096, last step at 4091).
inline int fm_fixture_load(FlightModel* fm, const SynthFlightModel& m, int extra_fuel = 0) {
  const std::vector<uint8_t> fmd = synth_fmd_bytes(m.fmd), fme = synth_fme_bytes(m.fme);
  fm_set_position(fm, 0, FM_TEST_REST, 0, 0);
  const int r = fm_load(fm, fmd.data(), fmd.size(), fme.empty() ? nullptr : fme.data(), fme.size(), FM_TEST_REST,
                        extra_fuel);
  fm->tick_total = 4096;
  fm->seconds = 16;
  fm_put32(fm, FMD_LAST_TICK_TOTAL, 4091);
  return r;
}

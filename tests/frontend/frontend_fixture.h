// The front end in-process on a game folder: archives, the game image, fonts,
// strings.bin and a roster file of its own; screens run from key scripts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/rng.h"
#include "core/strings.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/stream.h"
#include "tests/support/test_support.h"

// A key script that runs out inside a screen ends the process with status 0,
// which would pass for a passed test: the guard turns it into a failure.
inline bool g_screen_running = false;
inline void screen_exit_guard() {
  if (g_screen_running) {
    std::fputs("the key script ran out inside a screen\n", stderr);
    _exit(3);
  }
}

class FrontendTest : public testing::Test {
 protected:
  // The game folder the front end reads (the synthetic one unless a test
  // writes its own first).
  virtual std::string game_dir() { return synth_game_dir(); }

  void SetUp() override {
    static bool guarded = false;
    if (!guarded) std::atexit(screen_exit_guard);
    guarded = true;
    archive_close();
    strings_free();
    ASSERT_EQ(archive_open(game_dir().c_str()), 0);
    ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
    roster_restore();
    roster_set_after_save(nullptr);
    roster_set_paths(cfg_path().c_str(), nullptr);
    std::remove(cfg_path().c_str());
    keys_script_init(&screen_, false, nullptr, nullptr);
    ASSERT_TRUE(frontend_init(&screen_));
    frontend_reset();
    frontend_set_show_intro(false);
    frontend_set_roster_first(false);
    frontend_set_start_mission(-1, -1);
    frontend_set_place_name(nullptr);
    rng_seed(1);
    rng_set_picks(nullptr);
    career.time_of_day_roll = 0;
  }
  void TearDown() override {
    roster_restore();
    mission_unload();
    mission_set_forced_variant(-1);
    rng_set_picks(nullptr);
    archive_close();
    strings_free();
    exe_image_free();
  }

  // Runs a screen over a key script that it must read to its end.
  template <typename F>
  auto run(const char* keys, F screen) {
    keys_script_init(&screen_, false, keys, nullptr);
    g_screen_running = true;
    auto result = screen();
    g_screen_running = false;
    EXPECT_EQ(keys_pending(), 0) << "keys left over: " << keys;
    return result;
  }


 public:
  // An active pilot in the current slot.
  void pilot(const char* name, int rank, uint32_t score = 0, uint8_t medals = 0, int year = 0) {
    roster_pilot_clear();
    CareerPilot& p = career.pilot;
    p.active = 1;
    std::strncpy(p.name, name, PILOT_NAME_SIZE - 1);
    p.rank = uint8_t(rank);
    p.total_score = score;
    p.medals = medals;
    p.year = uint8_t(year);
    p.pravda_ok = 1;
    career.tier = uint8_t(roster_tier(rank));
  }

  std::string cfg_path() const { return config_.file("zr44.cfg"); }
  const uint8_t* pixel_row(int y) const { return screen_.pixels[y]; }

  TempDir config_;
  Screen screen_{};
};

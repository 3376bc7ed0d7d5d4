// Shared set-up of the flight tests: the synthetic game folder as the run's
// game data, a career with one pilot, a mission loaded for play, flights
// flown in-process with a script and the run options they need, and a bare
// session context for the operations that need no flight.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/archive.h"
#include "core/rng.h"
#include "core/screen.h"
#include "core/startup.h"
#include "custom/check.h"
#include "custom/compile.h"
#include "custom/custom.h"
#include "flight/game.h"
#include "flight/game_input.h"
#include "flight/game_views.h"
#include "frontend/roster.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/stream.h"
#include "render/angle.h"
#include "render/model.h"
#include "render/render.h"
#include "render/world.h"
#include "sim/damage.h"
#include "sim/wpn.h"
#include "sim/fm.h"
#include "synthgame/fm_builder.h"
#include "tests/support/test_support.h"

// The synthetic game's archives and game image while the object lives.
class GameDataScope {
 public:
  GameDataScope() {
    archive_close();
    ok_ = archive_open(synth_game_dir().c_str()) == 0 && exe_image_load(synth_game_dir().c_str()) == 0 &&
          angle_table_load() == 0;
    reset();
  }
  ~GameDataScope() {
    mission_unload();
    reset();
    exe_image_free();
    archive_close();
  }
  GameDataScope(const GameDataScope&) = delete;
  GameDataScope& operator=(const GameDataScope&) = delete;
  bool ok() const { return ok_; }

 private:
  static void reset() {
    model_cache_free();
    world_type_ranges_reset();
    render_hooks = {};
  }
  bool ok_ = false;
};

// A career with an active pilot of 1991, silent, keyboard control.
inline void flight_career(uint8_t detail = 2) {
  roster_defaults();
  career.options.sound_device = 0;
  career.options.control = GAME_CONTROL_KEYBOARD;
  career.options.detail = detail;
  career.pilot.active = 1;
  career.pilot.year = 0;
  career.time_of_day = 0;
  roster_default_loadout();
}

struct FlightSetup {
  const char* mission = "recon.s";
  std::string script;  // the flight script's text; empty: no script
  int32_t ticks = 6;
  int32_t max_frames = 200000;
  std::string shot_dir;  // empty: none
  int32_t shot_every = 0;
  uint8_t detail = 2;
  int time_of_day = -1;  // -1: the one the mission's load rolls
  std::function<void()> prepare;  // run after the mission's load, before the flight
};

struct FlightOutcome {
  int result = -1;
  std::string err;  // standard error of the flight
};

// Flies a mission of the synthetic game in-process, headless.
inline FlightOutcome fly(const FlightSetup& s) {
  TempDir dir;
  game_loop = GameLoopState{};
  flight_career(s.detail);
  mission_init(s.mission, 0, 0, 0);
  if (s.time_of_day >= 0) career.time_of_day = uint8_t(s.time_of_day);
  if (s.prepare) s.prepare();
  FlightRunOptions saved = flight_run_options;
  flight_run_options = FlightRunOptions{};
  std::string script_path;
  if (!s.script.empty()) {
    script_path = dir.file("flight.fly");
    write_text(script_path, s.script);
    flight_run_options.flight_script = script_path.c_str();
  }
  flight_run_options.ticks_per_frame = s.ticks;
  flight_run_options.max_frames = s.max_frames;
  flight_run_options.shot_dir = s.shot_dir.empty() ? nullptr : s.shot_dir.c_str();
  flight_run_options.shot_every = s.shot_every;
  static Screen screen;
  const std::optional<Bytes> palette = archive_load("palette.2");
  if (palette && palette->size() >= sizeof(Palette)) std::memcpy(&screen.palette, palette->data(), sizeof(Palette));
  testing::internal::CaptureStderr();
  FlightOutcome out;
  out.result = game_fly(&screen);
  out.err = testing::internal::GetCapturedStderr();
  flight_run_options = saved;
  return out;
}

// The line of standard error that starts with prefix ("" when none).
inline std::string line_starting(const std::string& text, const std::string& prefix) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// A flight from random seed 1 with trace variables set for it alone: its
// result, the standard-error lines that keep takes (it may rewrite them),
// and the random draws it made.
struct TracedFlight {
  int result;
  std::string record;
  uint32_t draws;
  std::string err;
};
inline TracedFlight fly_traced(const FlightSetup& s, const std::vector<std::pair<std::string, std::string>>& env,
                               const std::function<bool(std::string&)>& keep) {
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  rng_set_picks("");
  rng_seed(1);
  const uint32_t before = rng_calls();
  const FlightOutcome out = fly(s);
  TracedFlight f{out.result, "", rng_calls() - before, out.err};
  for (const auto& e : env) unsetenv(e.first.c_str());
  for (std::string line : lines_of(out.err))
    if (keep(line)) f.record += line + "\n";
  return f;
}

// The mission's variant forced while the object lives (the loader draws
// it otherwise).
class ForcedVariant {
 public:
  explicit ForcedVariant(int variant) { mission_set_forced_variant(variant); }
  ~ForcedVariant() { mission_set_forced_variant(-1); }
  ForcedVariant(const ForcedVariant&) = delete;
  ForcedVariant& operator=(const ForcedVariant&) = delete;
};

// The first object of the loaded mission of class cls (from id 3), 0 none.
inline int object_of_class(uint16_t cls) {
  for (int id = 3; id <= mission_state.object_count; id++)
    if (mission_object(id)->cls == cls) return id;
  return 0;
}

// One object's ZR_AI_TRACE line at a frame: the fields by name.
struct Traced {
  int frame, id, state, eng, flags, x, y, z, yaw, speed, target, wake;
  unsigned cls;
};

inline std::vector<Traced> traced(const std::string& record) {
  std::vector<Traced> out;
  for (const std::string& line : lines_of(record)) {
    Traced t{};
    unsigned flags, state;
    int kind;
    if (std::sscanf(line.c_str(),
                    "ai: f %d obj %d cls %x kind %d st %x eng %d flags %x pos %d,%d,%d yaw %d spd %d tgt %d wake %d",
                    &t.frame, &t.id, &t.cls, &kind, &state, &t.eng, &flags, &t.x, &t.y, &t.z, &t.yaw, &t.speed,
                    &t.target, &t.wake) == 14) {
      t.state = int(state);
      t.flags = int(flags);
      out.push_back(t);
    }
  }
  return out;
}

// The weapons' trace lines: launches and detonations, by game second.
struct WpnLine {
  unsigned second;
  bool launch;
  unsigned def;
  int from;    // the launcher's mission id (launches)
  int target;  // the target's mission id (launches)
  int speed;   // 1/256 ft/s (launches)
  int id;      // the object struck (detonations), 0 none
  bool direct;
  unsigned cls;  // the class and hit points of the object struck, before the damage
  int hp;
};

inline std::vector<WpnLine> wpn_lines(const std::string& record) {
  std::vector<WpnLine> out;
  for (const std::string& line : lines_of(record)) {
    WpnLine w{};
    int direct = 0, object = 0;
    if (std::sscanf(line.c_str(),
                    "wpn: t %u launch def %x from %d at %*d,%*d,%*d hdg %*d pitch %*d speed %d "
                    "target %d",
                    &w.second, &w.def, &w.from, &w.speed, &w.target) == 5) {
      w.launch = true;
      out.push_back(w);
    } else if (std::sscanf(line.c_str(), "wpn: t %u detonate def %x direct %d obj %d (id %d cls %x hp %d", &w.second,
                           &w.def, &direct, &object, &w.id, &w.cls, &w.hp) == 7) {
      w.direct = direct != 0;
      out.push_back(w);
    }
  }
  return out;
}

// A custom mission's text, parsed and checked, as the active custom mission
// whose stream and logic the loader takes while the object lives; the
// check's caches emptied before and after.
class CustomFlight {
 public:
  explicit CustomFlight(const std::string& text) {
    custom_state_reset();
    custom_checks_reset();
    CustomMission* m = custom_active_record();
    char error[256] = "";
    ok_ = m && custom_mission_parse(text.data(), text.size(), m, error, sizeof error) &&
          custom_mission_check(m, error, sizeof error);
    error_ = error;
    mission_stream_provider = custom_mission_stream;
    mission_logic_provider = custom_mission_hooks;
  }
  ~CustomFlight() {
    mission_unload();
    mission_stream_provider = nullptr;
    mission_logic_provider = nullptr;
    custom_state_reset();
    custom_checks_reset();
  }
  CustomFlight(const CustomFlight&) = delete;
  CustomFlight& operator=(const CustomFlight&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string error_;
};

// Whether line starts with prefix.
inline bool starts_with(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// A session context without a flight: a world of one pooled object as the
// player and view target, keyboard control, the cockpit view.
struct BareSession {
  std::unique_ptr<GameContext> ctx = std::make_unique<GameContext>();
  Screen screen{};
  BareSession() {
    game_queues_clear();
    game_input_reset();
    game_loop = GameLoopState{};
    GameContext& c = *ctx;
    c.screen = &screen;
    world_init(&c.world, 274560, 274560);
    c.player = world_push(&c.world, 0, 100 << 16, 5000 << 8, 200 << 16, 0, true);
    c.view_target = c.player;
    c.control_type = GAME_CONTROL_KEYBOARD;
    c.view_mode = VIEW_COCKPIT;
    c.forward_view = 1;
    c.zoom = 7;
    c.scope_range = 9;
    c.end_second = GAME_NO_END;
    mouse_stick_reset(&c.mouse_stick, false);
    game_views_start(&c);
    // The weapons keep the context they last worked on: this one now, not a
    // session an earlier test freed.
    wpn_pools_bind(&c);
    // Nor the damage an earlier test's flight left (a time limit that ran out).
    damage_reset(&c);
  }
  ~BareSession() { world_free(&ctx->world); }
};

// The trainer in level flight at 5000 ft heading 0 at speed ft/s, on a clock
// that has run 16 s, inside a world of 80000 ft each way; fuel (1/256 units)
// when not -1.
inline void flight_airborne(GameContext* ctx, int32_t speed, int32_t fuel = -1) {
  constexpr int32_t FT = 256;
  const SynthFlightModel trainer = synth_fm_trainer();
  const std::vector<uint8_t> fmd = synth_fmd_bytes(trainer.fmd), fme = synth_fme_bytes(trainer.fme);
  FlightModel* fm = &ctx->fm;
  fm_set_position(fm, 40000 * FT, 768, 40000 * FT, 0);
  ASSERT_EQ(fm_load(fm, fmd.data(), fmd.size(), fme.data(), fme.size(), 768, 0), 0);
  fm->bound_x_min = fm->bound_z_min = 0;
  fm->bound_x_max = fm->bound_z_max = 80000 * FT;
  fm_warp_reset(fm, 5000 * FT, 0);
  fm_put16(fm, FMD_STATUS, FM_STATUS_AIRBORNE);
  fm_put16(fm, FMD_PREV_STATUS, FM_STATUS_AIRBORNE);
  fm_put8(fm, FMD_GEAR_DOWN, 0);
  fm_put32(fm, FMD_SPEED + FMC_VALUE, speed * FT);
  fm_put32(fm, FMD_THROTTLE, 60 * 256);
  fm_put32(fm, FMD_THRUST, 60 * 256);
  if (fuel >= 0) fm_put32(fm, FMD_FUEL, fuel);
  ctx->ticks = 16 * 256;
  ctx->seconds = 16;
  fm_put32(fm, FMD_LAST_TICK_TOTAL, int32_t(ctx->ticks) - 16);
}

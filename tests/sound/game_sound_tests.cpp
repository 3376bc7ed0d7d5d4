// The game's sound interface over the synthetic PC-speaker driver: frame
// sequences of the flight's sound state with the effect calls each must make
// (start, change and stop, recorded where the host calls the driver), the
// timed effects, the event sounds and what resets the remembered states.
#include "sound/game_sound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "tests/sound/sound_fixture.h"

namespace {

// The effect calls as text: "on 20 300 200", "set 20 40 200", "off 3".
void record(void* user, uint16_t fn, uint16_t a, uint16_t b, uint16_t c) {
  // Codes 0x00, 0x02 and 0x04 become the words on, off and set; any other code returns before the
  // log is touched, so a frame that makes only such calls reads as "".
  if (fn != 0x00 && fn != 0x02 && fn != 0x04) return;  // ticks, pauses, flags
  auto* log = static_cast<std::string*>(user);
  const char* word = fn == 0x00 ? "on" : fn == 0x02 ? "off" : "set";
  char text[48];
  // The two extra arguments are printed only when one is nonzero, and as int16_t, so "off 3" has
  // no trailing zeros and an argument of 0xFFFF would print as -1.
  if (b || c)
    std::snprintf(text, sizeof text, "%s %u %d %d", word, a, int16_t(b), int16_t(c));
  else
    std::snprintf(text, sizeof text, "%s %u", word, a);
  // Calls are joined by one space with none before the first, the form of expected strings such as
  // "off 3 on 4".
  if (!log->empty()) *log += ' ';
  *log += text;
}

// The PC-speaker driver open with every driver call recorded.
struct Driver {
  SoundFolder folder;
  std::string log;
  // Each construction reopens the device, which clears the remembered states (see
  // OpenForgetsAndNoDriverIsSilent), and points the hook at this object's log, so every test or
  // loop case starts fresh.
  Driver() {
    EXPECT_TRUE(sound_open(SOUND_DEVICE_PC));
    sound_set_call_hook(record, &log);
  }
  std::string update(const FlightSoundState& s) {
    // Clearing first makes the returned string hold only the calls of this one frame.
    log.clear();
    sound_update_flight(&s);
    return log;
  }
};

// One frame of a sequence: a label for failure messages, the sound flags in force, the state
// passed in and the exact calls expected.
struct Step {
  const char* name;
  uint8_t flags;
  FlightSoundState state;
  const char* calls;
};

void run(Driver& d, const std::vector<Step>& steps) {
  // Flags are set only when a step's value differs from the last, so a change lands just before
  // the frame that needs it and repeated values make no call.
  uint8_t flags = sound_get_flags();
  for (const Step& s : steps) {
    if (s.flags != flags) sound_set_flags(flags = s.flags);
    EXPECT_EQ(d.update(s.state), s.calls) << s.name;
  }
}

// The player's aircraft seen from the cockpit with the engine at 100.
FlightSoundState cockpit() {
  // Value-initialised, so every field not set below is zero.
  FlightSoundState s{};
  s.view_mode = 1;
  s.forward_view = 1;
  s.player_visible = 1;
  s.engine = 100;
  return s;
}
const FlightSoundState COCKPIT = cockpit();

// Threat counts of bands 0 and 2 in the cockpit, or in the chase view; the
// aircraft itself is not shown (no engine).
FlightSoundState threats(int32_t tracking0, int32_t tracking2, int32_t inbound0 = 0, int32_t inbound2 = 0,
                         bool forward = true) {
  FlightSoundState s{};
  s.view_mode = forward ? 1 : 0;
  s.forward_view = forward;
  s.tracking[0] = tracking0;
  // Band 2's counts go in index 1 of the arrays.
  s.tracking[1] = tracking2;
  s.inbound[0] = inbound0;
  s.inbound[1] = inbound2;
  return s;
}

}  // namespace

TEST(GameSound, WarningTones) {
  Driver d;
  FlightSoundState ejected = threats(0, 0, 1);
  ejected.ejected = 1;
  // In these steps flags 5 allow the warning tones, 3 gives flight sounds without tones and 0
  // silences everything.
  const Step steps[] = {
      {"a tracking radar, tones only", 5, threats(1, 0), "on 3"},
      {"no change, no call", 5, threats(1, 0), ""},
      {"the chase view silences it", 5, threats(1, 0, 0, 0, false), "off 3"},
      {"band 2", 5, threats(0, 1), "on 5"},
      {"band 0 first, tone 5 is not stopped", 5, threats(1, 1), "on 3"},
      {"a missile silences the tracking tone", 5, threats(1, 1, 1, 0), "off 3 on 4"},
      {"a band-2 missile", 5, threats(1, 1, 0, 2), "off 4 on 25"},
      {"tracking again: tone 3 starts, tone 25 is forgotten", 5, threats(1, 0), "on 3"},
      {"flight sounds without tones: missiles only", 3, threats(1, 0, 1, 0), "off 3 on 4"},
      {"ejected", 3, ejected, "off 4"},
      {"sound off: no calls", 0, threats(1, 0), ""},
  };
  // The steps share one Driver, so each expected string depends on the states remembered from the
  // frames before it.
  run(d, {std::begin(steps), std::end(steps)});
}

TEST(GameSound, Engine) {
  Driver d;
  // Ejecting also clears forward_view.
  auto with = [](int32_t engine, int32_t airspeed, uint8_t ejected = 0) {
    FlightSoundState s = COCKPIT;
    s.engine = engine;
    s.airspeed = airspeed;
    s.ejected = ejected;
    if (ejected) s.forward_view = 0;
    return s;
  };
  // Each variant differs from COCKPIT in one field; ride keeps the hidden aircraft but switches to
  // view 9.
  FlightSoundState lost = COCKPIT, hidden = COCKPIT, over = COCKPIT;
  lost.aircraft_lost = 1;
  hidden.player_visible = 0;
  over.view_mode = 3;
  FlightSoundState ride = hidden;
  ride.view_mode = 9;
  // Worked pitches: at airspeed 0 the pitch is twice the engine, so 100 gives 200, and engine 200
  // is capped at 300; engine 20 gives 40 despite airspeed 400, while engine 30 at airspeed -400
  // gives 110 rather than 60.
  const Step steps[] = {
      {"started", 7, with(100, 0), "on 20 200 200"},
      {"capped at 300", 7, with(200, 0), "set 20 300 200"},
      {"a low engine leaves the speed out", 7, with(20, 400), "set 20 40 200"},
      {"above 24 the speed adds", 7, with(30, -400), "set 20 110 200"},
      {"unchanged", 7, with(30, -400), ""},
      {"the aircraft lost", 7, lost, "off 20"},
      {"the over view has no engine", 7, over, ""},
      {"view 9 hears it unseen", 7, ride, "on 20 200 200"},
      {"not shown", 7, hidden, "off 20"},
      {"flight sounds off", 5, with(100, 0), ""},
      {"ejected: pitch 0 at rate 50", 7, with(100, 0, 1), "on 20 0 50"},
      {"and started afresh each frame", 7, with(100, 0, 1), "on 20 0 50"},
      {"sound off", 0, with(100, 0), ""},
      {"on again: started afresh", 7, with(100, 0), "on 20 200 200"},
  };
  run(d, {std::begin(steps), std::end(steps)});
}

TEST(GameSound, ViewTargets) {
  Driver d;
  // A hittable, moving target with its engine on at speed 400, seen in view 7; kind, heading and
  // ticks vary per step.
  auto target = [](int kind, int32_t heading = 0, int32_t ticks = 0) {
    FlightSoundState s{};
    s.view_mode = 7;
    s.target_hittable = s.target_moving = s.target_engine_on = 1;
    s.target_class_kind = kind;
    s.target_speed = 400;
    s.target_heading = heading;
    s.ticks = ticks;
    return s;
  };
  FlightSoundState parked = target(0);
  parked.target_moving = 0;
  FlightSoundState special = target(4, 800, 400);
  special.target_special = 1;
  // Worked deadline: effect 6 starts at tick 100 and lasts 256 ticks, so tick 355 still plays it
  // and tick 356 = 100 + 256 stops it.
  const Step steps[] = {
      {"kind 0: the second engine", 7, target(0), "on 20 250 150"},
      {"kept", 7, target(0), ""},
      {"back in the cockpit", 7, COCKPIT, "off 20 on 20 200 200"},
      {"kind 1: effect 23 instead of the engine", 7, target(1), "on 23 off 20"},
      {"kind 2: the timed effect", 7, target(2), "on 6"},
      {"kind 2 keeps it on", 7, target(2), ""},
      {"a parked target changes nothing but stops effect 6", 7, parked, "off 6"},
      {"kind 4 turning past 8 units: effect 6 for 256 ticks", 7, target(4, 16, 100), "on 6"},
      {"still due", 7, target(4, 20, 355), ""},
      {"due at the deadline", 7, target(4, 20, 356), "off 6"},
      {"a special model turns unheard", 7, special, ""},
  };
  run(d, {std::begin(steps), std::end(steps)});
}

TEST(GameSound, TimedEffectsSilenceTheEngine) {
  // Each case pairs the long or short timed effect with its length in ticks.
  const struct {
    bool long_effect;
    int32_t length;
  } cases[] = {{true, 256}, {false, 64}};
  for (const auto& c : cases) {
    Driver d;
    FlightSoundState s = COCKPIT;
    s.ticks = 1000;
    EXPECT_EQ(d.update(s), "on 20 200 200");
    d.log.clear();
    sound_timed_effect(c.long_effect, 1000);
    EXPECT_EQ(d.log, "on 6");
    // The first tick and the last tick before the deadline both make no call, and the remembered
    // engine pitch reads 0 while the effect plays.
    for (int32_t t : {1000, 1000 + c.length - 1}) {
      s.ticks = t;
      EXPECT_EQ(d.update(s), "") << c.length << " at " << t;
      EXPECT_EQ(sound_flight_memory().engine_pitch, 0);
    }
    s.ticks = 1000 + c.length;
    // At the deadline, e.g. tick 1064 for the short effect started at 1000, effect 6 stops and the
    // engine starts again at its full pitch.
    EXPECT_EQ(d.update(s), "off 6 on 20 200 200") << c.length;
  }
}

TEST(GameSound, EventSounds) {
  struct Case {
    const char* name;
    void (*event)();
    const char* calls;
  };
  const Case cases[] = {
      {"launch code A9E4", [] { sound_weapon_launch(0xA9E4); }, "on 21 3 0"},
      {"launch code 4E12", [] { sound_weapon_launch(0x4E12); }, "on 7 3 0"},
      {"any other launch", [] { sound_weapon_launch(0x1234); }, "on 22"},
      {"a launch during the timed effect", [] {
         // While the timed effect plays the launch adds no call; only the effect's own "on 6" is
         // logged.
         sound_timed_effect(false, 0);
         sound_weapon_launch(0x1234);
       }, "on 6"},
      {"guns", [] { sound_gun_effect(); }, "on 24"},
      {"an explosion 3 away", [] { sound_explosion_near(3, false, false); }, "on 15"},
      {"a big one", [] { sound_explosion_near(-5, false, true); }, "on 18"},
      {"4 away", [] { sound_explosion_near(4, false, true); }, ""},
      {"seen from the cockpit", [] { sound_explosion_near(1, true, false); }, ""},
  };
  for (const Case& c : cases) {
    Driver d;
    // Each case starts with the engine running, then clears the log so only the event's own calls
    // remain.
    EXPECT_EQ(d.update(COCKPIT), "on 20 200 200");
    d.log.clear();
    c.event();
    EXPECT_EQ(d.log, c.calls) << c.name;
  }
  // The launches of code 4E12, other codes and the guns forget effect 23 or
  // the engine, which the next frame starts again.
  Driver d;
  // View 8 with a kind-1 target plays effect 23 instead of the engine.
  FlightSoundState turret{};
  turret.view_mode = 8;
  turret.target_hittable = turret.target_moving = 1;
  turret.target_class_kind = 1;
  EXPECT_EQ(d.update(turret), "on 23");
  sound_gun_effect();
  // After the gun effect the same frame starts effect 23 again, since its remembered state was
  // dropped.
  EXPECT_EQ(d.update(turret), "on 23");
  // Effect 23 is known again, so switching to the cockpit stops it before starting the engine.
  EXPECT_EQ(d.update(COCKPIT), "off 23 on 20 200 200");
  sound_weapon_launch(0x1234);
  // The launch drops the engine's remembered state, so the unchanged cockpit frame starts it
  // again.
  EXPECT_EQ(d.update(COCKPIT), "on 20 200 200");
}

TEST(GameSound, OpenForgetsAndNoDriverIsSilent) {
  Driver d;
  FlightSoundState s = COCKPIT;
  s.tracking[0] = 1;
  // The long effect from tick 0 is past its 256 ticks at tick 300, so this frame stops effect 6 as
  // well as starting tone 3 and the engine.
  sound_timed_effect(true, 0);
  s.ticks = 300;
  EXPECT_EQ(d.update(s), "on 3 off 6 on 20 200 200");
  // Reopening clears the remembered engine pitch, warning state and deadline without any off call,
  // so the same frame then starts tone 3 and the engine again.
  ASSERT_TRUE(sound_open(SOUND_DEVICE_PC));
  const SoundFlightMemory m = sound_flight_memory();
  EXPECT_EQ(m.engine_pitch, 0);
  EXPECT_EQ(m.warnings[2], 0);
  EXPECT_EQ(m.deadline, 0u);
  EXPECT_EQ(d.update(s), "on 3 on 20 200 200");
  // With the driver closed no call reaches the hook, so even a changed state logs nothing.
  sound_close();
  EXPECT_EQ(d.update(COCKPIT), "");
}

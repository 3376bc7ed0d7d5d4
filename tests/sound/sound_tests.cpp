// The sound driver host with the synthetic drivers: ports and the register
// log, golden logs, PC-speaker and OPL pitch, the tick carry, songs, effects,
// the audio path and a driver that faults.
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdlib.h>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/platform.h"
#include "synthgame/archive_writer.h"
#include "synthgame/sound_data.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::vector<int16_t> render(int ticks) {
  std::vector<int16_t> out(size_t(ticks) * SOUND_TICK_MAX_SAMPLES);
  out.resize(size_t(sound_render(out.data(), ticks)));
  return out;
}

// Frequency from the rising zero crossings.
double frequency(const std::vector<int16_t>& s) {
  int first = -1, last = -1, count = 0;
  for (size_t i = 1; i < s.size(); i++)
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (first < 0)
        first = int(i);
      else
        count++;
      last = int(i);
    }
  return count > 0 ? count * 44100.0 / (last - first) : 0;
}

void out(uint16_t port, uint8_t v) { sound_port_out(nullptr, port, v); }

TEST(Sound, PortsAndTheRegisterLog) {
  SoundFolder f;
  ASSERT_TRUE(sound_open(SOUND_DEVICE_PC));
  sound_set_log(f.dir.file("regs.txt").c_str());
  out(0x43, 0xB6);
  out(0x42, 0x98);
  out(0x42, 0x0A);  // count 0x0A98
  out(0x42, 0x34);  // a high byte with no low byte first is the low byte
  out(0x43, 0x36);  // counter 0's control word leaves the pending byte
  out(0x42, 0x12);  // count 0x1234
  out(0x42, 0x55);
  out(0x43, 0xA6);  // counter 2's control word drops it
  out(0x42, 0x78);
  out(0x42, 0x05);  // count 0x0578
  out(0x61, 0x4C);  // low bits unchanged (0): no line
  out(0x61, 0x4F);
  out(0x61, 0x0F);  // still 3
  out(0x61, 0x01);
  EXPECT_EQ(sound_port_in(nullptr, 0x61), 0x01);
  EXPECT_EQ(sound_port_in(nullptr, 0x388), 0);
  EXPECT_EQ(sound_port_in(nullptr, 0x389), 0xFF);
  out(0x388, 0xA0);
  out(0x389, 0x44);
  sound_tick();
  sound_tick();
  out(0x388, 0xB0);
  out(0x389, 0x31);
  // A hook that claims port 0x389 keeps the write from the chip and the log.
  static int claimed = 0;
  sound_set_port_hook([](void*, uint16_t port, uint8_t) { return port == 0x389 && ++claimed > 0; }, nullptr);
  out(0x389, 0x99);
  sound_set_log(nullptr);
  EXPECT_EQ(claimed, 1);
  EXPECT_EQ(read_text(f.dir.file("regs.txt")),
            "0 42 0a98\n0 42 1234\n0 42 0578\n0 61 03\n0 61 01\n0 a0 44\n2 b0 31\n");
}

// Golden logs: the drivers' register traffic over a song and some effects.
// Set ZR_SOUND_GOLDEN_UPDATE=1 to write them anew (then review the diff).
void check_golden(int device, const char* golden) {
  SoundFolder f;
  ASSERT_TRUE(sound_open(device));
  std::string log = f.dir.file("regs.txt");
  sound_set_log(log.c_str());
  ASSERT_TRUE(sound_play_song(nullptr));
  render(300);
  sound_effect(24);  // the PC driver's click: a one-byte count first
  render(40);
  sound_effect_args(20, 120, 200);
  render(20);
  sound_effect_update(20, 160, 200);
  sound_effect(7);
  render(60);
  sound_effect_stop(20);
  sound_stop_song();
  render(20);
  sound_set_log(nullptr);
  std::string path = std::string(ZR_SOURCE_DIR) + "/tests/sound/golden/" + golden;
  const char* update = std::getenv("ZR_SOUND_GOLDEN_UPDATE");
  if (update && std::string(update) == "1") write_text(path, read_text(log));
  EXPECT_EQ(read_text(log), read_text(path)) << golden;
}

TEST(Sound, GoldenRegisterLogs) {
  check_golden(SOUND_DEVICE_PC, "ibmdrive.log");
  check_golden(SOUND_DEVICE_ADLIB, "adldrive.log");
}

TEST(Sound, SpeakerPitchAndDecay) {
  SoundFolder f;
  ASSERT_TRUE(sound_open(SOUND_DEVICE_PC));
  out(0x43, 0xB6);
  out(0x42, 2712 & 0xFF);
  out(0x42, 2712 >> 8);
  out(0x61, 0x03);
  std::vector<int16_t> s = render(256);
  EXPECT_NEAR(frequency(s), 1193182.0 / 2712, 0.5);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 8000);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -8000);

  // Gate off: the level decays by 0.995 a sample from where it was.
  int16_t last = s.back();
  out(0x61, 0x00);
  std::vector<int16_t> d = render(4);
  EXPECT_EQ(d[0], int16_t(float(last / 8000.0f) * 0.995f * 8000.0f));
  for (size_t i = 1; i < 100; i++) EXPECT_NEAR(d[i], d[i - 1] * 0.995, 1.01);
  // A count of 0 or 1 decays the same way.
  out(0x61, 0x03);
  render(10);
  out(0x42, 1);
  out(0x42, 0);
  std::vector<int16_t> one = render(2);
  EXPECT_NEAR(one[1], one[0] * 0.995, 1.01);
}

TEST(Sound, OplPitchThroughTheHost) {
  SoundFolder f;
  ASSERT_TRUE(sound_open(SOUND_DEVICE_ADLIB));
  render(10);
  auto w = [](uint8_t reg, uint8_t v) {
    out(0x388, reg);
    out(0x389, v);
  };
  // Channel 0: a plain sine carrier, silent modulator; F-number 0x244, block 4.
  w(0xBD, 0x00);
  w(0x20, 0x21), w(0x23, 0x21), w(0x40, 0x3F), w(0x43, 0x00);
  w(0x60, 0xF0), w(0x63, 0xF0), w(0x80, 0x0F), w(0x83, 0x0F);
  w(0xE0, 0), w(0xE3, 0), w(0xC0, 0);
  w(0xA0, 0x44);
  w(0xB0, 0x32);
  std::vector<int16_t> s = render(512);
  double want = 0x244 * 16 * 49716.0 / 1048576 * (44100.0 * 1024 / 908 / 49716);
  EXPECT_NEAR(frequency(s), want, want * 0.002);
  // The chip's output doubled: a full sine reaches 2 x 4084.
  EXPECT_EQ(*std::max_element(s.begin() + 2000, s.end()), 2 * 4084);
}

TEST(Sound, TickCarry) {
  SoundFolder f;
  ASSERT_TRUE(sound_open(SOUND_DEVICE_PC));
  int16_t buf[SOUND_TICK_MAX_SAMPLES];
  int total = 0, long_ticks = 0;
  for (int t = 0; t < 1000; t++) {
    int n = sound_render_tick(buf);
    ASSERT_TRUE(n == 172 || n == 173);
    long_ticks += n == 173;
    total += n;
  }
  EXPECT_EQ(total, 172196);  // 1000 x 172.19661...
  EXPECT_EQ(long_ticks, 196);
  EXPECT_EQ(sound_rate(), 44100);
}

TEST(Sound, RendersRepeatAfterEachOpen) {
  SoundFolder f;
  std::vector<int16_t> first, second;
  for (auto* s : {&first, &second}) {
    ASSERT_TRUE(sound_open(SOUND_DEVICE_ADLIB));
    render(77);  // leaves a carry behind
    ASSERT_TRUE(sound_open(SOUND_DEVICE_ADLIB));
    ASSERT_TRUE(sound_play_song(nullptr));
    *s = render(500);
  }
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), size_t(86098));  // 500 x 172.19661...
}

TEST(Sound, SongsLoopAndStop) {
  SoundFolder f;
  for (int device : {SOUND_DEVICE_PC, SOUND_DEVICE_ADLIB}) {
    ASSERT_TRUE(sound_open(device));
    EXPECT_EQ(sound_device(), device);
    EXPECT_FALSE(sound_song_playing());
    ASSERT_TRUE(sound_play_song(nullptr));
    EXPECT_TRUE(sound_song_playing());
    EXPECT_EQ(sound_song_loops(), 0);
    render(384);
    EXPECT_EQ(sound_song_loops(), 0);
    render(1);  // the tune is 16 notes of 24 ticks from tick 0: tick 384 wraps
    EXPECT_EQ(sound_song_loops(), 1);
    render(384);
    EXPECT_EQ(sound_song_loops(), 2);
    sound_stop_song();
    EXPECT_FALSE(sound_song_playing());

    // Sound off forgets the song; on again does not bring it back.
    ASSERT_TRUE(sound_play_song("ibmrussi.sng"));
    render(10);
    sound_set_flags(0);
    EXPECT_EQ(sound_get_flags(), 0);
    EXPECT_FALSE(sound_song_playing());
    sound_set_flags(7);
    render(400);
    EXPECT_FALSE(sound_song_playing());
    EXPECT_EQ(sound_song_loops(), 0);
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(sound_play_song("nosuch.sng"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "sound: song nosuch.sng not found\n");
}

TEST(Sound, EffectsEndOrRunUntilStopped) {
  SoundFolder f;
  for (int device : {SOUND_DEVICE_PC, SOUND_DEVICE_ADLIB}) {
    ASSERT_TRUE(sound_open(device));
    sound_effect(7);
    EXPECT_TRUE(sound_effects_active());
    render(200);
    EXPECT_FALSE(sound_effects_active()) << "effect 7 ends by itself";
    sound_effect_args(20, 100, 200);
    render(200);
    EXPECT_TRUE(sound_effects_active()) << "the engine runs until stopped";
    sound_effect_stop(20);
    EXPECT_FALSE(sound_effects_active());
    // With sound off, effects do not start.
    sound_set_flags(0);
    sound_effect(7);
    EXPECT_FALSE(sound_effects_active());
    sound_set_flags(7);
    // Pause silences without forgetting; resume goes on.
    sound_effect(3);
    sound_pause();
    EXPECT_TRUE(sound_effects_active());
    sound_resume();
    EXPECT_TRUE(sound_effects_active());
  }
}

TEST(Sound, OpenFailures) {
  {
    SoundFolder f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sound_open(0));
    EXPECT_FALSE(sound_open(3));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sound: device 3 (Tandy/CMS) is not emulated\n");
  }
  {
    SoundFolder f({{"ibmdrive.drv", std::vector<uint8_t>(63, 0x90), false}});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sound_open(SOUND_DEVICE_PC));
    EXPECT_FALSE(sound_open(SOUND_DEVICE_ADLIB));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sound: ibmdrive.drv missing from the game archives\n"
              "sound: adldrive.drv missing from the game archives\n");
    EXPECT_EQ(sound_device(), 0);
  }
}

TEST(Sound, DriverFaultDisablesAndSilences) {
  SoundFolder f({{"ibmdrive.drv", synth_fault_driver(), false}, {"ibmrussi.sng", synth_pc_song(), false}});
  ASSERT_TRUE(sound_open(SOUND_DEVICE_PC));
  std::vector<int16_t> sounding = render(8);
  EXPECT_GT(*std::max_element(sounding.begin(), sounding.end()), 7000);
  testing::internal::CaptureStderr();
  std::vector<int16_t> after = render(20);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("sound: driver fn 0x6 failed (error 4 at ", 0), 0u) << err;
  EXPECT_NE(err.find("); sound disabled\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one message, then no-ops";
  EXPECT_EQ(sound_device(), 0);
  for (int16_t v : after) ASSERT_EQ(v, 0);
  EXPECT_FALSE(sound_play_song(nullptr));
  EXPECT_FALSE(sound_song_playing());
  EXPECT_FALSE(sound_effects_active());
  int16_t filled[3000];
  sound_fill(nullptr, filled, 3000);
  for (int16_t v : filled) ASSERT_EQ(v, 0);
  // The next open starts the driver afresh.
  ASSERT_TRUE(sound_open(SOUND_DEVICE_PC));
  EXPECT_EQ(sound_device(), SOUND_DEVICE_PC);
}

TEST(Sound, FillMatchesOfflineRendering) {
  SoundFolder f;
  ASSERT_TRUE(sound_open(SOUND_DEVICE_ADLIB));
  ASSERT_TRUE(sound_play_song(nullptr));
  std::vector<int16_t> offline = render(300);
  ASSERT_TRUE(sound_open(SOUND_DEVICE_ADLIB));
  ASSERT_TRUE(sound_play_song(nullptr));
  std::vector<int16_t> filled(offline.size());
  size_t at = 0;
  for (int chunk = 1; at < filled.size(); chunk = chunk * 3 % 1000 + 1) {
    int n = int(std::min(filled.size() - at, size_t(chunk)));
    sound_fill(nullptr, filled.data() + at, n);
    at += size_t(n);
  }
  EXPECT_EQ(filled, offline);
  // Without a driver the fill is silence.
  sound_close();
  int16_t quiet[500];
  sound_fill(nullptr, quiet, 500);
  for (int16_t v : quiet) ASSERT_EQ(v, 0);
}

TEST(Sound, LiveOutputTicksTheDriver) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
  SoundFolder f;
  ASSERT_TRUE(sound_open(SOUND_DEVICE_ADLIB));
  ASSERT_TRUE(sound_start_output());
  EXPECT_TRUE(sound_start_output()) << "a second start keeps the stream";
  // Under the stream's lock the audio thread cannot end the effect before it
  // is seen running.
  platform_audio_lock();
  sound_effect(7);
  EXPECT_TRUE(sound_effects_active());
  platform_audio_unlock();
  // The audio thread ticks the driver until the effect ends by itself.
  EXPECT_TRUE(wait_until([] { return !sound_effects_active(); }));
  platform_audio_lock();
  EXPECT_TRUE(sound_play_song(nullptr));
  EXPECT_TRUE(sound_song_playing());
  platform_audio_unlock();
  sound_stop_output();
  sound_close();
  EXPECT_EQ(sound_device(), 0);
}

}  // namespace

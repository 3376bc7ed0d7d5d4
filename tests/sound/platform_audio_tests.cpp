// The platform audio stream on SDL's dummy driver: open, the chunked fill,
// the lock and a second open.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "core/platform.h"

namespace {

// SDL's dummy device whatever the environment says: these tests need no sound card.
const bool dummy_audio = setenv("SDL_AUDIODRIVER", "dummy", 1) == 0;

struct Recorder {
  std::vector<int> calls;
  int16_t next = 0;
};

void record(void* user, int16_t* out, int frames) {
  auto* r = static_cast<Recorder*>(user);
  r->calls.push_back(frames);
  for (int i = 0; i < frames; i++) out[i] = r->next++;
}

void record_stereo(void* user, int16_t* out, int frames) {
  auto* r = static_cast<Recorder*>(user);
  r->calls.push_back(frames);
  for (int i = 0; i < 2 * frames; i++) out[i] = r->next++;
}

TEST(PlatformAudio, RefusesBadArguments) {
  Recorder r;
  EXPECT_FALSE(platform_audio_open(44100, 3, record, &r));
  EXPECT_FALSE(platform_audio_open(44100, 0, record, &r));
  EXPECT_FALSE(platform_audio_open(44100, 1, nullptr, &r));
  platform_audio_lock();  // nothing open: no-ops
  platform_audio_unlock();
  platform_audio_close();
}

TEST(PlatformAudio, FillsRequestsInChunks) {
  ASSERT_TRUE(dummy_audio);
  Recorder mono, other;
  ASSERT_TRUE(platform_audio_open(44100, 1, record, &mono));
  EXPECT_TRUE(platform_audio_open(22050, 2, record_stereo, &other)) << "a second open is a no-op";
  // Holding the lock keeps the audio thread's own calls out.
  platform_audio_lock();
  mono.calls.clear();
  mono.next = 0;
  std::vector<uint8_t> bytes(3000, 0xEE);
  platform_audio_callback(nullptr, bytes.data(), 3000);
  EXPECT_EQ(mono.calls, (std::vector<int>{1024, 476}));
  EXPECT_TRUE(other.calls.empty());
  for (int i = 0; i < 1500; i++) ASSERT_EQ(bytes[size_t(2 * i)] | bytes[size_t(2 * i + 1)] << 8, i);
  mono.calls.clear();
  platform_audio_callback(nullptr, bytes.data(), 0);
  platform_audio_callback(nullptr, bytes.data(), -4);
  EXPECT_TRUE(mono.calls.empty());
  platform_audio_unlock();
  platform_audio_close();

  ASSERT_TRUE(platform_audio_open(44100, 2, record_stereo, &other));
  platform_audio_lock();
  other.calls.clear();
  std::vector<uint8_t> stereo(3000);
  platform_audio_callback(nullptr, stereo.data(), 3000);
  EXPECT_EQ(other.calls, (std::vector<int>{512, 238}));
  platform_audio_unlock();
  platform_audio_close();
}

TEST(PlatformAudio, ShutdownClosesTheStream) {
  ASSERT_TRUE(dummy_audio);
  Recorder first, second;
  ASSERT_TRUE(platform_audio_open(44100, 1, record, &first));
  platform_shutdown();
  // Closed and forgotten: the next open takes its own arguments.
  ASSERT_TRUE(platform_audio_open(44100, 1, record, &second));
  platform_audio_lock();
  std::vector<uint8_t> bytes(100);
  first.calls.clear();
  second.calls.clear();
  platform_audio_callback(nullptr, bytes.data(), 100);
  EXPECT_TRUE(first.calls.empty());
  EXPECT_EQ(second.calls, (std::vector<int>{50}));
  platform_audio_unlock();
  platform_audio_close();
}

}  // namespace

// Shared set-up of the sound tests: a game folder of the synthetic sound
// files whose archives stay open while the object lives.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/archive.h"
#include "sound/sound.h"
#include "synthgame/archive_writer.h"
#include "synthgame/sound_data.h"
#include "tests/support/test_support.h"

struct SoundFolder {
  TempDir dir;
  explicit SoundFolder(std::vector<SynthArchiveEntry> entries = synth_sound_entries()) {
    EXPECT_TRUE(synth_write_file(dir.file("ZR44.0"), synth_archive_build(entries)));
    EXPECT_EQ(archive_open(dir.path().c_str()), 0);
  }
  ~SoundFolder() {
    sound_set_log(nullptr);
    sound_set_port_hook(nullptr, nullptr);
    sound_set_call_hook(nullptr, nullptr);
    sound_close();
    archive_close();
  }
  SoundFolder(const SoundFolder&) = delete;
  SoundFolder& operator=(const SoundFolder&) = delete;
};

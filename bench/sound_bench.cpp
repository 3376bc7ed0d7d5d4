// Rendering a song with the synthetic AdLib driver: driver ticks in the 8086
// interpreter, OPL3 frames and resampling; reported as the real-time factor.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "sound/sound.h"
#include "synthgame/archive_writer.h"
#include "synthgame/sound_data.h"

namespace {

// Writes the synthetic sound archive into a fresh temporary folder and opens it for the life of
// one benchmark run; the destructor closes the archive and removes the file and the folder again.
struct SoundGame {
  std::string dir;
  SoundGame() {
    char tmpl[] = "/tmp/zr-sound-bench-XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    synth_write_file(dir + "/ZR44.0", synth_archive_build(synth_sound_entries()));
    archive_open(dir.c_str());
  }
  ~SoundGame() {
    archive_close();
    unlink((dir + "/ZR44.0").c_str());
    rmdir(dir.c_str());
  }
};

// The device is opened and the song started before any timing, and the run is skipped when either
// fails. Each iteration renders 256 ticks into a buffer sized for 256 of the largest ticks, and
// the rendered sample counts are summed.
void render_song(benchmark::State& state, int device) {
  SoundGame game;
  if (!sound_open(device) || !sound_play_song(nullptr)) {
    state.SkipWithError("no driver");
    return;
  }
  std::vector<int16_t> buf(256 * SOUND_TICK_MAX_SAMPLES);
  int64_t samples = 0;
  for (auto _ : state) samples += sound_render(buf.data(), 256);  // about a second
  sound_close();
  // samples / SOUND_RATE is seconds of sound, and kIsRate divides that by the elapsed time, so 2.0
  // means the song renders at twice real time.
  state.counters["x realtime"] = benchmark::Counter(double(samples) / SOUND_RATE, benchmark::Counter::kIsRate);
}

void BM_SoundRenderAdlibSong(benchmark::State& state) { render_song(state, SOUND_DEVICE_ADLIB); }
BENCHMARK(BM_SoundRenderAdlibSong)->Unit(benchmark::kMillisecond);

void BM_SoundRenderPcSpeakerSong(benchmark::State& state) { render_song(state, SOUND_DEVICE_PC); }
BENCHMARK(BM_SoundRenderPcSpeakerSong)->Unit(benchmark::kMillisecond);

}  // namespace

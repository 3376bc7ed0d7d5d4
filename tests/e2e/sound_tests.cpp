// Runs of the song and effect tool: WAV files read back by sox's soxi and
// compared with the host's own rendering, live play on SDL's dummy audio
// driver, and the tool's errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/archive.h"
#include "sound/sound.h"
#include "synthgame/archive_writer.h"
#include "synthgame/sound_data.h"
#include "tests/support/test_support.h"

namespace {

const char* const USAGE =
    "usage: zembrel --play-song [NAME] | --sfx ID[,A,B]  [--wav OUT] [--seconds S] [--loops N]\n"
    "                 [--device adlib|pc] [--data DIR] [--log REGS.txt]\n";

// A game folder with the sound drivers and songs.
struct SoundGame {
  TempDir dir;
  SoundGame() { EXPECT_TRUE(synth_write_file(dir.file("ZR44.0"), synth_archive_build(synth_sound_entries()))); }
  RunResult run(std::vector<std::string> args) {
    args.push_back("--data");
    args.push_back(dir.path());
    return run_program(ZEMBREL_BIN, args, {{"SDL_AUDIODRIVER", "dummy"}});
  }
};

std::string soxi(const char* flag, const std::string& path) {
  RunResult r = run_program("/usr/bin/env", {"soxi", flag, path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::vector<int16_t> wav_samples(const std::string& path) {
  std::vector<uint8_t> b = read_bytes(path);
  std::vector<int16_t> s;
  for (size_t i = 44; i + 1 < b.size(); i += 2) s.push_back(int16_t(b[i] | b[i + 1] << 8));
  return s;
}

// What the tool should write: the host rendering tick by tick until done()
// has held for 128 ticks (or max_ticks), then 64 more.
std::vector<int16_t> host_render(const std::string& dir, int device, const std::function<void()>& start,
                                 const std::function<bool()>& done, bool song, int max_ticks) {
  EXPECT_EQ(archive_open(dir.c_str()), 0);
  EXPECT_TRUE(sound_open(device));
  start();
  std::vector<int16_t> s(size_t(max_ticks + 64) * SOUND_TICK_MAX_SAMPLES);
  size_t n = 0;
  int quiet = -1;
  for (int t = 0; t < max_ticks; t++) {
    n += size_t(sound_render(s.data() + n, 1));
    if (done() && quiet < 0) quiet = 0;
    if (quiet == 128) break;
    if (quiet >= 0) quiet++;
  }
  if (song) sound_stop_song();
  n += size_t(sound_render(s.data() + n, 64));
  s.resize(n);
  sound_close();
  archive_close();
  return s;
}

void expect_wav(const std::string& path, const std::vector<int16_t>& want) {
  EXPECT_EQ(soxi("-r", path), "44100\n");
  EXPECT_EQ(soxi("-c", path), "1\n");
  EXPECT_EQ(soxi("-b", path), "16\n");
  EXPECT_EQ(soxi("-s", path), std::to_string(want.size()) + "\n");
  EXPECT_EQ(wav_samples(path), want);
}

std::string seconds_line(const std::string& path, size_t samples) {
  char line[512];
  std::snprintf(line, sizeof line, "%s: %.2f s\n", path.c_str(), double(samples) / 44100);
  return line;
}

TEST(SoundTool, EffectToWav) {
  SoundGame g;
  struct Case {
    std::vector<std::string> args;
    int device, id, a, b;
  };
  const Case cases[] = {
      {{"--sfx", "0x10,1,2"}, 2, 16, 1, 2},
      {{"--sfx", "3", "--seconds", "1.5"}, 2, 3, 0, 0},  // a warning tone: runs for the whole time
      {{"--sfx", "012", "--device", "pc"}, 1, 10, 0, 0},
      {{"--device", "1", "--sfx", "24,0,0"}, 1, 24, 0, 0},
      // The first and the last effect of each driver, with A and B at the
      // ends of the words they go to the driver as.
      {{"--sfx", "0"}, 2, 0, 0, 0},
      {{"--sfx", "31,65535,-32768"}, 2, 31, 65535, -32768},
      {{"--sfx", "0,-32768,65535", "--device", "pc"}, 1, 0, -32768, 65535},
      {{"--sfx", "0x1f", "--device", "pc"}, 1, 31, 0, 0},
  };
  for (const Case& c : cases) {
    std::string out = g.dir.file("fx.wav");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--wav", out});
    RunResult r = g.run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    int max_ticks = c.id == 3 ? 384 : 20 * 256;
    std::vector<int16_t> want = host_render(
        g.dir.path(), c.device, [&] { sound_effect_args(c.id, c.a, c.b); }, [] { return !sound_effects_active(); },
        false, max_ticks);
    EXPECT_EQ(r.err, seconds_line(out, want.size()));
    expect_wav(out, want);
  }
}

TEST(SoundTool, SongToWav) {
  SoundGame g;
  std::string out = g.dir.file("song.wav");
  // --play-song followed by an option plays the default song.
  RunResult r = g.run({"--play-song", "--wav", out, "--loops", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int16_t> want = host_render(
      g.dir.path(), 2, [] { sound_play_song(nullptr); }, [] { return sound_song_loops() >= 2; }, true, 600 * 256);
  EXPECT_EQ(want.size(), size_t(165480));  // two loops of 384 ticks, 128 after, 64 more
  EXPECT_EQ(r.err, seconds_line(out, want.size()));
  expect_wav(out, want);

  // A named song on the PC speaker, with the register log.
  std::string log = g.dir.file("regs.txt");
  r = g.run({"--play-song", "ibmrussi.sng", "--device", "pc", "--wav", out, "--log", log});
  ASSERT_EQ(r.status, 0) << r.err;
  want = host_render(
      g.dir.path(), 1, [] { sound_play_song("ibmrussi.sng"); }, [] { return sound_song_loops() >= 1; }, true,
      600 * 256);
  expect_wav(out, want);
  std::string regs = read_text(log);
  EXPECT_EQ(regs.rfind("0 42 0a98\n0 61 03\n20 61 00\n", 0), 0u) << regs.substr(0, 200);

  // --seconds 0: only the tail of 64 ticks.
  r = g.run({"--play-song", "--seconds", "0", "--wav", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(soxi("-s", out), "11020\n");
}

TEST(SoundTool, Errors) {
  SoundGame g;
  const std::vector<std::vector<std::string>> usage = {
      {"--sfx"},
      {"--sfx", "1,2,3,4"},
      {"--sfx", "x"},
      {"--sfx", "1,,2"},
      {"--play-song", "--bogus"},
      {"--sfx", "1", "--seconds", "abc"},
      {"--sfx", "1", "--seconds", "1e3"},
      {"--sfx", "1", "--device", "sb"},
      {"--sfx", "1", "--loops", "two"},
      {"--sfx", "1", "--wav"},
      {"--sfx", "1", "stray"},
  };
  for (const auto& args : usage) {
    RunResult r = g.run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.err, USAGE) << args.back();
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::string out = g.dir.file("x.wav");
  const Case cases[] = {
      {{"--sfx", "1", "--device", "3", "--wav", out}, 1, "sound: device 3 (Tandy/CMS) is not emulated\n"},
      {{"--play-song", "nosuch.sng", "--wav", out}, 1, "sound: song nosuch.sng not found\n"},
      {{"--play-song", "nosuch.sng"}, 1, "sound: song nosuch.sng not found\n"},
      {{"--sfx", "1", "--seconds", "99999999999999999999", "--wav", out}, 2,
       "sound: --seconds 1e+20 is too long (at most 3600)\n"},
      // An effect the driver does not have, as a song it does not have: one
      // past its last, one that would reach it as a word's low bits (3), and
      // one that is no effect; live too.
      {{"--sfx", "32", "--wav", out}, 1, "sound: effect 32 not found\n"},
      {{"--sfx", "32", "--device", "pc", "--wav", out}, 1, "sound: effect 32 not found\n"},
      {{"--sfx", "999", "--wav", out}, 1, "sound: effect 999 not found\n"},
      {{"--sfx", "65539", "--wav", out}, 1, "sound: effect 65539 not found\n"},
      {{"--sfx", "-1", "--wav", out}, 1, "sound: effect -1 not found\n"},
      {{"--sfx", "32"}, 1, "sound: effect 32 not found\n"},
      // A and B that no word holds.
      {{"--sfx", "3,65536", "--wav", out}, 2,
       "sound: --sfx 3,65536: A and B go to the driver as 16-bit words (-32768 to 65535)\n"},
      {{"--sfx", "3,0,-32769", "--wav", out}, 2,
       "sound: --sfx 3,0,-32769: A and B go to the driver as 16-bit words (-32768 to 65535)\n"},
  };
  for (const Case& c : cases) {
    RunResult r = g.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_FALSE(file_exists(out));
  }
  RunResult r = run_program(ZEMBREL_BIN, {"--sfx", "1", "--data", g.dir.file("none")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cannot open game archives in '" + g.dir.file("none") + "'\n");

  // A WAV file that cannot be written fails with its message only: no length
  // line that reads like success.
  std::string bad = g.dir.file("missing/x.wav");
  r = g.run({"--sfx", "7", "--wav", bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sound: cannot write " + bad + ": No such file or directory\n");
}

TEST(SoundTool, NothingToHearIsAFailure) {
  // The PC-speaker driver faults on its ninth tick; the songs are empty or no
  // song for the drivers.
  SoundGame g;
  std::vector<SynthArchiveEntry> entries = synth_sound_entries();
  entries[0].data = synth_fault_driver();
  entries.push_back({"empty.sng", {}, false});
  entries.push_back({"short.sng", {'Z'}, false});
  ASSERT_TRUE(synth_write_file(g.dir.file("ZR44.0"), synth_archive_build(entries)));
  const std::string out = g.dir.file("x.wav");
  const std::string disabled = "); sound disabled\n";
  struct Case {
    std::vector<std::string> args;
    std::string err_start, err_end;
  };
  const Case cases[] = {
      {{"--play-song", "empty.sng", "--wav", out}, "sound: song empty.sng is empty\n", ""},
      {{"--play-song", "empty.sng"}, "sound: song empty.sng is empty\n", ""},
      {{"--play-song", "short.sng", "--wav", out},
       "sound: song short.sng did not start (too short, or not a song for this driver)\n", ""},
      {{"--sfx", "1", "--device", "pc", "--wav", out}, "sound: driver fn 0x6 failed",
       disabled + "sound: " + out + " not written\n"},
      {{"--sfx", "1", "--device", "pc"}, "sound: driver fn 0x6 failed", disabled},
  };
  for (const Case& c : cases) {
    RunResult r = g.run(c.args);
    const std::string label = c.args[0] + " " + c.args[1] + (c.args.size() > 3 ? " --wav" : "");
    EXPECT_EQ(r.status, 1) << label;
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << label << ": " << r.err;
    EXPECT_TRUE(r.err.size() >= c.err_end.size() && r.err.compare(r.err.size() - c.err_end.size(), std::string::npos,
                                                                   c.err_end) == 0)
        << label << ": " << r.err;
    EXPECT_FALSE(file_exists(out)) << label;
  }

  // A song that has not ended when the time is up is written as far as it
  // got, and says so.
  RunResult r = g.run({"--play-song", "--seconds", "1", "--wav", out});
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t samples = wav_samples(out).size();
  EXPECT_NEAR(double(samples), (256 + 64) * SOUND_RATE * 4659.0 / 1193182, 1);  // 256 ticks and the tail
  EXPECT_EQ(r.err, "sound: adlrussi.sng did not end within 1.00 s; the WAV stops there\n" + seconds_line(out, samples));
}

// The register log is an output named on the command line: it takes an old
// file's place whole or not at all (a hard link's other name keeps its
// bytes), a FIFO's reader gets it, and a log that cannot be written fails
// the run.
TEST(SoundTool, RegisterLogIsWrittenAsAnOutput) {
  SoundGame g;
  const std::string wav = g.dir.file("x.wav");
  RunResult r = g.run({"--sfx", "7", "--wav", wav, "--log", g.dir.file("first.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = read_text(g.dir.file("first.txt"));
  ASSERT_EQ(log.rfind("0 01 20\n", 0), 0u) << log.substr(0, 100);
  const std::string old(log.size() * 2, 'o');  // longer than the log: no tail may stay
  write_text(g.dir.file("old.txt"), old);
  write_text(g.dir.file("other.txt"), old);
  ASSERT_EQ(link(g.dir.file("other.txt").c_str(), g.dir.file("linked.txt").c_str()), 0);
  const std::string unsavable = g.dir.file(unsavable_name());
  write_text(unsavable, old);
  struct Case {
    const char* name;
    std::string path;
    int status;
    std::string err;  // the start of standard error
    std::string kept;  // a file that must keep the old bytes
    bool fifo;
  };
  const Case cases[] = {
      {"a full disk", "/dev/full", 1, "cannot write /dev/full: No space left on device\n", "", false},
      {"an existing log", g.dir.file("old.txt"), 0, wav + ": ", "", false},
      {"a hard link", g.dir.file("linked.txt"), 0, wav + ": ", g.dir.file("other.txt"), false},
      {"a log that cannot be saved", unsavable, 1, "cannot write " + unsavable + ": File name too long\n", unsavable,
       false},
      {"a FIFO with a reader", g.dir.file("fifo"), 0, wav + ": ", "", true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FifoReader> reader;
    if (c.fifo) {
      reader = std::make_unique<FifoReader>(c.path);
      ASSERT_TRUE(reader->ok()) << c.name;
    }
    r = g.run({"--sfx", "7", "--wav", wav, "--log", c.path});
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.name << ": " << r.err;
    if (!c.kept.empty()) {
      EXPECT_EQ(read_text(c.kept), old) << c.name;
    }
    if (c.status == 0) {
      EXPECT_EQ(c.fifo ? reader->finish() : read_text(c.path), log) << c.name;
    }
  }
}

TEST(SoundTool, PlaysLive) {
  SoundGame g;
  // Ends when the effect does (or at the time limit) on SDL's dummy device.
  RunResult r = g.run({"--sfx", "7", "--seconds", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  r = g.run({"--play-song", "--seconds", "0.5", "--device", "pc"});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

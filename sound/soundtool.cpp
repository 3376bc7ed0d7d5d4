#include "sound/soundtool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/archive.h"
#include "core/cmdline.h"
#include "core/config.h"
#include "core/platform.h"
#include "sound/sound.h"

namespace {

// The longest render: an hour of samples (the buffer is held in memory and a
// WAV file's sizes are 32-bit).
constexpr double MAX_SECONDS = 3600;
// An effect's id and its two arguments go to the driver as 16-bit words: an
// id is one of them, an argument may be read signed.
constexpr long WORD_MAX = 0xFFFF;
constexpr long WORD_MIN_SIGNED = -0x8000;
constexpr int TAIL_TICKS = 64;
constexpr int QUIET_TICKS = 128;

void print_usage() {
  std::fprintf(stderr,
               "usage: zembrel --play-song [NAME] | --sfx ID[,A,B]  [--wav OUT] [--seconds S] [--loops N]\n"
               "                 [--device adlib|pc] [--data DIR] [--log REGS.txt]\n");
}

bool parse_long(const char* s, int base, long* out) {
  if (!*s) return false;
  char* end;
  errno = 0;
  long v = std::strtol(s, &end, base);
  if (*end || errno == ERANGE) return false;
  *out = v;
  return true;
}

// ID[,A,B]: up to three integers, each decimal, 0x hexadecimal or 0 octal.
bool parse_sfx(const char* s, long out[3]) {
  std::string text = s;
  int n = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (n == 3 || !parse_long(part.c_str(), 0, &out[n])) return false;
    n++;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// A plain decimal number: digits with an optional sign and fraction.
bool parse_seconds(const char* s, double* out) {
  const char* p = s;
  if (*p == '-' || *p == '+') p++;
  bool digits = false, dot = false;
  for (; *p; p++) {
    if (*p >= '0' && *p <= '9')
      digits = true;
    else if (*p == '.' && !dot)
      dot = true;
    else
      return false;
  }
  if (!digits) return false;
  *out = std::strtod(s, nullptr);
  return true;
}

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

struct ToolOptions {
  bool song = false;
  const char* name = nullptr;
  long sfx[3] = {-1, 0, 0};
  const char* wav = nullptr;
  double seconds = -1;
  long loops = 1;
  int device = SOUND_DEVICE_ADLIB;
  const char* data = "zr44";
  const char* log = nullptr;
};

// Refused: a value that cannot be taken, said already (status 2).
enum class ParseResult { Ok, Usage, Refused };

ParseResult parse_tool_options(int argc, char** argv, ToolOptions& o) {
  CmdlineReader r{argc, argv};
  for (; r.i < argc; r.i++) {
    auto take = [&](const char* option) { return cmdline_take(r, option); };
    auto value = [&] { return cmdline_value(r); };
    if (cmdline_is(r, "--play-song")) {
      o.song = true;
      // NAME only when it does not look like an option.
      if (r.i + 1 < argc && argv[r.i + 1][0] != '-') {
        o.name = argv[++r.i];
        cmdline_check_path(r, "--play-song", o.name);
      }
    } else if (take("--sfx")) {
      o.sfx[1] = o.sfx[2] = 0;
      if (!parse_sfx(value(), o.sfx)) return ParseResult::Usage;
      for (int k = 1; k < 3; k++)
        if (o.sfx[k] < WORD_MIN_SIGNED || o.sfx[k] > WORD_MAX) {
          std::fprintf(stderr, "sound: --sfx %s: A and B go to the driver as 16-bit words (%ld to %ld)\n", value(),
                       WORD_MIN_SIGNED, WORD_MAX);
          return ParseResult::Refused;
        }
    } else if (cmdline_take_path(r, "--wav")) {
      o.wav = value();
    } else if (take("--seconds")) {
      if (!parse_seconds(value(), &o.seconds)) return ParseResult::Usage;
    } else if (take("--loops")) {
      if (!parse_long(value(), 10, &o.loops)) return ParseResult::Usage;
    } else if (take("--device")) {
      long d;
      if (std::strcmp(value(), "adlib") == 0)
        o.device = SOUND_DEVICE_ADLIB;
      else if (std::strcmp(value(), "pc") == 0)
        o.device = SOUND_DEVICE_PC;
      else if (parse_long(value(), 10, &d) && d >= 0 && d <= 255)
        o.device = int(d);
      else
        return ParseResult::Usage;
    } else if (cmdline_take_path(r, "--data")) {
      o.data = value();
    } else if (cmdline_take_path(r, "--log")) {
      o.log = value();
    } else {
      return ParseResult::Usage;
    }
    if (r.path_refused) return ParseResult::Refused;
  }
  return ParseResult::Ok;
}

// Closes the register log, putting it in place; false after the message
// when it could not be written.
bool finish_log(const ToolOptions& o) {
  if (sound_set_log(nullptr)) return true;
  std::fprintf(stderr, "cannot write %s: %s\n", o.log, paths_error(errno));
  return false;
}

const char* song_name(const ToolOptions& o) { return o.name ? o.name : sound_driver_info(o.device)->song; }

// Starts the song or the effect; false (with the message) when nothing plays.
bool start_sound(const ToolOptions& o) {
  if (o.song) {
    if (!sound_play_song(o.name)) return false;
    // A driver that did not take the song plays nothing until the time runs out.
    if (!sound_song_playing()) {
      std::fprintf(stderr, "sound: song %s did not start (too short, or not a song for this driver)\n",
                   song_name(o));
      return false;
    }
    return true;
  }
  // Only the driver knows its effects: one it has takes an effect channel as
  // it starts (the tool plays nothing else), one it lacks leaves them all
  // free. An id past a word would reach the driver as another one.
  const long id = o.sfx[0];
  bool taken = false;
  if (id >= 0 && id <= WORD_MAX) {
    SoundLock lock;  // no tick of the audio thread comes between the start and the look
    sound_effect_args(int(id), int(o.sfx[1]), int(o.sfx[2]));
    taken = sound_effects_active();
  }
  if (sound_device() == 0) return false;  // the driver failed and said so
  if (!taken) std::fprintf(stderr, "sound: effect %ld not found\n", id);
  return taken;
}

int render_to_wav(const ToolOptions& o, double seconds) {
  const int64_t ticks = int64_t(seconds * 256);
  std::vector<int16_t> samples;
  try {
    samples.resize(size_t(ticks + TAIL_TICKS) * SOUND_TICK_MAX_SAMPLES);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "sound: out of memory for %.2f s of samples\n", seconds);
    return 1;
  }
  if (!start_sound(o)) return 1;
  size_t count = 0;
  int quiet = -1;  // ticks since the effect fell silent or the song made its last loop
  for (int64_t t = 0; t < ticks && sound_device() != 0; t++) {
    count += size_t(sound_render(samples.data() + count, 1));
    bool done = o.song ? sound_song_loops() >= o.loops : !sound_effects_active();
    if (done && quiet < 0) quiet = 0;
    if (quiet == QUIET_TICKS) break;
    if (quiet >= 0) quiet++;
  }
  if (o.song) sound_stop_song();
  count += size_t(sound_render(samples.data() + count, TAIL_TICKS));
  const bool logged = finish_log(o);
  // The driver's failure message is out; what it left is no rendering of the sound.
  if (sound_device() == 0) {
    std::fprintf(stderr, "sound: %s not written\n", o.wav);
    return 1;
  }
  if (o.song && quiet < 0)
    std::fprintf(stderr, "sound: %s did not end within %.2f s; the WAV stops there\n", song_name(o), seconds);

  if (!sound_tool_write_wav(o.wav, samples.data(), count)) {
    std::fprintf(stderr, "sound: cannot write %s: %s\n", o.wav, paths_error(errno));
    return 1;
  }
  std::fprintf(stderr, "%s: %.2f s\n", o.wav, double(count) / SOUND_RATE);
  return logged ? 0 : 1;
}

int play_live(const ToolOptions& o, double seconds) {
  if (!sound_start_output()) return 1;
  // Nothing to listen to: a failure, not a quiet success.
  if (!start_sound(o)) return 1;
  const uint64_t start = platform_ticks_ms();
  const uint64_t limit = uint64_t(seconds * 1000);
  while (platform_ticks_ms() - start < limit && sound_device() != 0) {
    bool going = o.song ? sound_song_loops() < o.loops : sound_effects_active();
    if (!going) break;
    platform_delay_ms(50);
  }
  platform_delay_ms(300);
  return sound_device() != 0 ? 0 : 1;
}

}  // namespace

std::vector<uint8_t> sound_tool_wav_bytes(const int16_t* samples, size_t count) {
  std::vector<uint8_t> b(44 + 2 * count);
  const uint32_t data = uint32_t(2 * count);
  std::memcpy(&b[0], "RIFF", 4);
  put32(&b[4], 36 + data);
  std::memcpy(&b[8], "WAVEfmt ", 8);
  put32(&b[16], 16);
  put16(&b[20], 1);  // PCM
  put16(&b[22], 1);  // mono
  put32(&b[24], SOUND_RATE);
  put32(&b[28], SOUND_RATE * 2);
  put16(&b[32], 2);
  put16(&b[34], 16);
  std::memcpy(&b[36], "data", 4);
  put32(&b[40], data);
  for (size_t i = 0; i < count; i++) put16(&b[44 + 2 * i], uint16_t(samples[i]));
  return b;
}

bool sound_tool_write_wav(const char* path, const int16_t* samples, size_t count) {
  std::vector<uint8_t> bytes = sound_tool_wav_bytes(samples, count);
  return paths_write_output(path, bytes.data(), bytes.size());
}

int sound_tool_main(int argc, char** argv) {
  ToolOptions o;
  switch (parse_tool_options(argc, argv, o)) {
    case ParseResult::Ok: break;
    case ParseResult::Usage: print_usage(); return 2;
    case ParseResult::Refused: return 2;
  }
  double seconds = o.seconds < 0 ? (o.song ? 600 : 20) : o.seconds;
  if (seconds > MAX_SECONDS) {
    std::fprintf(stderr, "sound: --seconds %g is too long (at most %g)\n", seconds, MAX_SECONDS);
    return 2;
  }
  if (archive_open(o.data) != 0) {
    std::fprintf(stderr, "cannot open game archives in '%s'\n", o.data);
    return 1;
  }
  if (o.log && !sound_set_log(o.log)) {
    std::fprintf(stderr, "cannot write %s: %s\n", o.log, paths_error(errno));
    archive_close();
    return 1;
  }
  int status = 1;
  if (sound_open(o.device)) status = o.wav ? render_to_wav(o, seconds) : play_live(o, seconds);
  if (!finish_log(o)) status = 1;
  sound_close();
  archive_close();
  return status;
}

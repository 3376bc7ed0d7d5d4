/*
 * Runs a game sound driver inside an 8086 interpreter and turns what it writes to the ports into
 * samples. sound_open copies the driver image from the archive into emulated memory and calls its
 * far entry. Later calls pass a function number and three words the same way. The driver's port
 * writes land in sound_port_out, which keeps the PIT count, the speaker gate and the OPL
 * registers. Each driver tick then yields about 172 samples, from the square wave or the OPL chip.
 * All of this lives in the one global host, and the platform audio lock keeps sound_fill's ticks
 * on the audio thread apart from main-thread calls.
 */
#include "sound/sound.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/archive.h"
#include "core/config.h"
#include "core/platform.h"
#include "gameimage/cpu.h"
#include "sound/game_sound.h"
#include "sound/opl.h"

namespace {

// Indexed by device number. The three offsets are words that driver_word reads relative to the
// loaded driver's segment.
constexpr SoundDriverInfo DRIVERS[3] = {
    {nullptr, nullptr, 0, 0, 0},
    {"ibmdrive.drv", "ibmrussi.sng", 0x415, 0x752, 0x754},
    {"adldrive.drv", "adlrussi.sng", 0xB05, 0xEC9, 0xECB},
};

// The driver image sits at linear 0x10000 (segment 0x1000), at most 0xFFFF bytes. A song sits at
// segment 0x3000, at most 65520 bytes, and the stack starts at 0x5000:FFF0.
constexpr uint32_t DRIVER_LINEAR = 0x10000;
constexpr uint32_t DRIVER_MAX = 0xFFFF;
constexpr uint16_t SONG_SEGMENT = 0x3000;
constexpr uint32_t SONG_LINEAR = 0x30000;
constexpr uint32_t SONG_MAX = 65520;
constexpr uint16_t STACK_SEGMENT = 0x5000;
constexpr uint16_t STACK_TOP = 0xFFF0;
constexpr uint16_t GAME_DATA_SEGMENT = 0x41D7;

// The driver's timer runs at 1193182 / 4659 Hz: 44100 x 4659 / 1193182 samples a tick.
constexpr double SAMPLES_PER_TICK = 172.19661376051602;
constexpr double PIT_CLOCKS_PER_SAMPLE = 27.05628117913832;  // 1193182 / 44100
// Must hold the most samples one tick can give (173).
constexpr int TICK_BUFFER = 1024;

struct SoundHost {
  CpuState cpu{};
  bool cpu_ready = false;
  int device = 0;
  bool active = false;
  bool song = false;
  uint16_t driver_segment = 0;
  uint8_t flags = 0;
  int loops = 0;
  uint16_t last_position = 0;
  // ports
  uint16_t pit_count = 0;
  // PIT channel 2 takes its count on port 0x42 as a low byte, then a high byte; this is true
  // between the two.
  bool pit_pending = false;
  uint8_t pit_low = 0;
  uint8_t port61 = 0;
  uint8_t opl_index = 0;
  uint32_t tick = 0;
  // PC speaker
  double phase = 0;
  float level = 0;
  // The fraction of a sample left over from earlier ticks.
  double carry = 0;
  // audio path
  int16_t tick_samples[TICK_BUFFER]{};
  // sound_fill's place in tick_samples: tick_pos samples of tick_count are already delivered.
  int tick_count = 0, tick_pos = 0;
  std::unique_ptr<PathsOutput> log;  // the register log, put in place when it is closed
  SoundPortHook hook = nullptr;
  void* hook_user = nullptr;
  SoundCallHook call_hook = nullptr;
  void* call_hook_user = nullptr;
  OplChip opl{};
};

SoundHost host;

using AudioLock = SoundLock;

// Little-endian word at driver_segment:offset, or 0 past the end of memory. For example, segment
// 0x1010 and offset 0xEC9 read linear 0x10FC9 and 0x10FCA.
uint16_t driver_word(uint16_t offset) {
  uint32_t at = uint32_t(host.driver_segment) * 16 + offset;
  if (at + 1 >= CPU_MEMORY_SIZE) return 0;
  return uint16_t(host.cpu.memory[at] | host.cpu.memory[at + 1] << 8);
}

// One call of the driver's far entry; a failure disables the driver.
bool driver_call(uint16_t fn, uint16_t a, uint16_t b, uint16_t c) {
  if (!host.active) return false;
  if (host.call_hook) host.call_hook(host.call_hook_user, fn, a, b, c);
  CpuState& s = host.cpu;
  // Every call starts from the same stack top, with DS and ES at the game's data segment, and
  // pushes fn, a, b, c as four words.
  s.sregs[CPU_SS] = STACK_SEGMENT;
  s.regs[CPU_SP] = STACK_TOP;
  s.sregs[CPU_DS] = GAME_DATA_SEGMENT;
  s.sregs[CPU_ES] = GAME_DATA_SEGMENT;
  const uint16_t words[4] = {fn, a, b, c};
  if (cpu_call_far(&s, host.driver_segment, 0, words, 4, CPU_STEP_BUDGET) >= 0) return true;
  std::fprintf(stderr, "sound: driver fn %#x failed (error %d at %05x); sound disabled\n", unsigned(fn),
               int(s.error), unsigned(s.fault_address));
  host.active = false;
  return false;
}

// Averages the square wave over one sample's 27.06 PIT clocks: the first half of each period
// counts +1 and the second half −1. For example, count 54 from phase 0 gives 27 clocks high and
// 0.056 low, so the level is about 0.996. When the gate is closed or the count is below 2, the
// level decays by 0.995 each sample.
int16_t speaker_sample() {
  uint32_t count = host.pit_count;
  if ((host.port61 & 3) == 3 && count >= 2) {
    const double period = count, half = count / 2.0;
    double t = std::fmod(host.phase, period);
    double left = PIT_CLOCKS_PER_SAMPLE, sum = 0;
    while (left > 0) {
      double seg;
      if (t < half) {
        seg = std::fmin(half - t, left);
        sum += seg;
      } else {
        seg = std::fmin(period - t, left);
        sum -= seg;
      }
      t += seg;
      left -= seg;
      if (t >= period) t -= period;
    }
    host.level = float(sum / PIT_CLOCKS_PER_SAMPLE);
    host.phase = std::fmod(host.phase + PIT_CLOCKS_PER_SAMPLE, period);
  } else {
    host.level *= 0.995f;
  }
  return int16_t(host.level * 8000.0f);
}

// Doubles output A with saturation. For example, 0x3000 becomes 0x6000, and anything from 0x4000
// up becomes 0x7FFF.
int16_t adlib_sample() {
  int16_t out[2];
  opl_generate_resampled(&host.opl, out);
  int v = out[0];
  if (v >= 0x4000) return 0x7FFF;
  if (v <= -0x4000) return -32768;
  return int16_t(2 * v);
}

}  // namespace

SoundLock::SoundLock() { platform_audio_lock(); }
SoundLock::~SoundLock() { platform_audio_unlock(); }

const SoundDriverInfo* sound_driver_info(int device) {
  return device >= 0 && device <= 2 ? &DRIVERS[device] : nullptr;
}

bool sound_open(int device) {
  if (host.active) sound_close();
  if (device == 0) return false;
  if (device != SOUND_DEVICE_PC && device != SOUND_DEVICE_ADLIB) {
    std::fprintf(stderr, "sound: device %d (Tandy/CMS) is not emulated\n", device);
    return false;
  }
  const char* file = DRIVERS[device].driver;
  std::optional<Bytes> drv = archive_load(file);
  if (!drv || drv->size() < 64) {
    std::fprintf(stderr, "sound: %s missing from the game archives\n", file);
    return false;
  }
  // The audio thread may be running (output started, driver disabled): it
  // must not see a half-set-up host.
  AudioLock lock;
  if (!host.cpu_ready) {
    if (!cpu_init(&host.cpu)) return false;
    host.cpu_ready = true;
  }
  std::memset(host.cpu.memory.get(), 0, CPU_MEMORY_SIZE);
  std::memcpy(&host.cpu.memory[DRIVER_LINEAR], drv->data(), drv->size() < DRIVER_MAX ? drv->size() : DRIVER_MAX);
  // The word at bytes 2 and 3 of the file, rounded up to paragraphs, places the entry segment. For
  // example, 0x100 gives 0x1000 + 16 = 0x1010.
  uint32_t header = uint32_t((*drv)[2] | (*drv)[3] << 8);
  host.driver_segment = uint16_t(0x1000 + (header + 15) / 16);
  host.cpu.port_in = sound_port_in;
  host.cpu.port_out = sound_port_out;

  host.device = device;
  host.active = true;
  host.song = false;
  host.flags = 7;
  opl_reset(&host.opl, SOUND_RATE);
  host.pit_count = 0;
  host.pit_pending = false;
  host.pit_low = 0;
  host.port61 = 0;
  host.opl_index = 0;
  // Everything that shapes the samples starts afresh, so renders repeat.
  host.tick = 0;
  host.carry = 0;
  host.phase = 0;
  host.level = 0;
  host.loops = 0;
  host.last_position = 0;
  host.tick_count = host.tick_pos = 0;

  // Function 0x12 comes first; only AdLib then gets 0x1E with b = 6. A failing call clears active,
  // so sound_open returns false.
  if (driver_call(0x12, 0, 0, 0) && device == SOUND_DEVICE_ADLIB) driver_call(0x1E, 0, 6, 0);
  sound_flight_reset();
  return host.active;
}

// Closes the platform stream before touching the driver. The song stops first, then 0x0A, 0x08 and
// 0x06 twice; the first failure ends the sequence.
void sound_close() {
  platform_audio_close();
  if (host.active) {
    AudioLock lock;
    bool ok = !host.song || driver_call(0x18, 0, SONG_SEGMENT, 0);
    for (uint16_t fn : {0x0A, 0x08, 0x06, 0x06}) {
      if (!ok) break;
      ok = driver_call(fn, 0, 0, 0);
    }
  }
  host.active = false;
  host.song = false;
}

// The flags are kept even without a driver. Turning sound off stops the driver and forgets the
// song.
void sound_set_flags(uint8_t flags) {
  AudioLock lock;
  host.flags = flags;
  if (!host.active) return;
  if (flags & SOUND_FLAG_ON) {
    driver_call(0x0C, 0, 0, 0);
  } else {
    if (driver_call(0x08, 0, 0, 0)) driver_call(0x0A, 0, 0, 0);
    host.song = false;
  }
}

uint8_t sound_get_flags() { return host.flags; }

void sound_pause() {
  AudioLock lock;
  if (driver_call(0x0A, 0, 0, 0)) driver_call(0x06, 0, 0, 0);
}

void sound_resume() {
  AudioLock lock;
  if (driver_call(0x0C, 0, 0, 0)) driver_call(0x06, 0, 0, 0);
}

bool sound_play_song(const char* name) {
  if (!host.active) return false;
  if (!name) name = DRIVERS[host.device].song;
  std::optional<Bytes> song = archive_load(name);
  if (!song) {
    std::fprintf(stderr, "sound: song %s not found\n", name);
    return false;
  }
  if (song->empty()) {
    std::fprintf(stderr, "sound: song %s is empty\n", name);
    return false;
  }
  AudioLock lock;
  if (!host.active) return false;
  // The whole 64 KiB song area is cleared, so a shorter song leaves no bytes of the previous one.
  std::memset(&host.cpu.memory[SONG_LINEAR], 0, 0x10000);
  std::memcpy(&host.cpu.memory[SONG_LINEAR], song->data(), song->size() < SONG_MAX ? song->size() : SONG_MAX);
  host.song = true;
  host.loops = 0;
  host.last_position = 0;
  if (host.flags & SOUND_FLAG_ON) driver_call(0x16, 0, SONG_SEGMENT, 0);
  // A driver that fails on the song has not started it.
  return host.active;
}

void sound_stop_song() {
  AudioLock lock;
  if (host.song) driver_call(0x18, 0, SONG_SEGMENT, 0);
  host.song = false;
}

bool sound_song_playing() {
  AudioLock lock;
  return host.active && host.song && driver_word(DRIVERS[host.device].song_active) != 0;
}

int sound_song_loops() {
  AudioLock lock;
  return host.loops;
}

void sound_effect(int id) { sound_effect_args(id, 0, 0); }

// Goes through sound_driver_call, so an effect is dropped while sound is off.
void sound_effect_args(int id, int a, int b) {
  AudioLock lock;
  sound_driver_call(0x00, uint16_t(id), uint16_t(a), uint16_t(b));
}

void sound_effect_update(int id, int a, int b) {
  AudioLock lock;
  sound_driver_call(0x04, uint16_t(id), uint16_t(a), uint16_t(b));
}

void sound_effect_stop(int id) {
  AudioLock lock;
  sound_driver_call(0x02, uint16_t(id), 0, 0);
}

bool sound_effects_active() {
  AudioLock lock;
  if (!host.active) return false;
  for (int k = 0; k < 4; k++)
    if (driver_word(uint16_t(DRIVERS[host.device].effect_status + 2 * k))) return true;
  return false;
}

bool sound_driver_active() { return host.active; }

bool sound_driver_call(uint16_t fn, uint16_t a, uint16_t b, uint16_t c) {
  if (!host.active || !(host.flags & SOUND_FLAG_ON)) return false;
  return driver_call(fn, a, b, c);
}

// The song position falling counts one loop. For example, 0x400 followed by 0x10 adds one. The
// tick counter numbers lines in the register log.
void sound_driver_tick() {
  if (host.active && (host.flags & SOUND_FLAG_ON)) driver_call(0x06, 0, 0, 0);
  if (host.active && host.song) {
    uint16_t pos = driver_word(DRIVERS[host.device].song_position);
    if (pos < host.last_position) host.loops++;
    host.last_position = pos;
  }
  host.tick++;
}

void sound_tick() {
  AudioLock lock;
  sound_driver_tick();
}

// Carries the fractional 0.197 sample between ticks. Ticks one to five give 172 samples each, and
// the sixth gives 173 as the carry passes 1. This takes no lock itself, unlike sound_render and
// sound_tick.
int sound_render_tick(int16_t* buffer) {
  sound_driver_tick();
  host.carry += SAMPLES_PER_TICK;
  int n = int(host.carry);
  host.carry -= n;
  for (int i = 0; i < n; i++) {
    if (!host.active)
      buffer[i] = 0;  // a disabled driver is silent
    else if (host.device == SOUND_DEVICE_PC)
      buffer[i] = speaker_sample();
    else if (host.device == SOUND_DEVICE_ADLIB)
      buffer[i] = adlib_sample();
    else
      buffer[i] = 0;
  }
  return n;
}

int sound_render(int16_t* buffer, int ticks) {
  AudioLock lock;
  int total = 0;
  for (int t = 0; t < ticks; t++) total += sound_render_tick(buffer + total);
  return total;
}

int sound_rate() { return SOUND_RATE; }

// Hands out whole ticks piece by piece across calls. A driver that is gone or gives nothing
// becomes 172 zeros, so the stream still advances.
void sound_fill(void*, int16_t* samples, int count) {
  while (count > 0) {
    if (host.tick_pos >= host.tick_count) {
      host.tick_pos = 0;
      host.tick_count = host.active ? sound_render_tick(host.tick_samples) : 0;
      if (host.tick_count <= 0) {
        host.tick_count = 172;
        std::memset(host.tick_samples, 0, sizeof(int16_t) * 172);
      }
    }
    int n = host.tick_count - host.tick_pos;
    if (n > count) n = count;
    std::memcpy(samples, host.tick_samples + host.tick_pos, sizeof(int16_t) * size_t(n));
    host.tick_pos += n;
    samples += n;
    count -= n;
  }
}

bool sound_start_output() {
  {
    AudioLock lock;
    // Under the lock, so a fill already running does not see a half-reset position.
    host.tick_count = host.tick_pos = 0;
  }
  return platform_audio_open(SOUND_RATE, 1, sound_fill, nullptr);
}

void sound_stop_output() { platform_audio_close(); }

// The files are opened and finished outside the lock: a FIFO waits for its
// reader and a finish syncs to disk, and the audio thread must not wait.
bool sound_set_log(const char* path) {
  std::unique_ptr<PathsOutput> old;
  {
    AudioLock lock;
    old = std::move(host.log);
  }
  // The old log is finished before anything new is opened; if finishing fails, no log is left in
  // place.
  if (old && !paths_output_finish(old.get())) return false;
  old.reset();
  if (!path) return true;
  auto log = std::make_unique<PathsOutput>();
  if (!paths_output_open(path, log.get())) return false;
  AudioLock lock;
  host.log = std::move(log);
  return true;
}

void sound_set_call_hook(SoundCallHook hook, void* user) {
  AudioLock lock;
  host.call_hook = hook;
  host.call_hook_user = user;
}

void sound_set_port_hook(SoundPortHook hook, void* user) {
  AudioLock lock;
  host.hook = hook;
  host.hook_user = user;
}

int sound_device() {
  AudioLock lock;  // the audio thread disables a failing driver
  return host.active ? host.device : 0;
}

// Reads of 0x388 return 0, the speaker port returns what was last written, and any other port
// reads 0xFF.
uint8_t sound_port_in(void*, uint16_t port) {
  switch (port) {
    case 0x388: return 0;
    case 0x61: return host.port61;
    default: return 0xFF;
  }
}

void sound_port_out(void*, uint16_t port, uint8_t value) {
  // A hook that returns true takes the write whole: no state changes and nothing is logged.
  if (host.hook && host.hook(host.hook_user, port, value)) return;
  switch (port) {
    case 0x42:
      if (!host.pit_pending) {
        host.pit_low = value;
        host.pit_pending = true;
      } else {
        host.pit_count = uint16_t(value << 8 | host.pit_low);
        host.pit_pending = false;
        if (host.log) std::fprintf(host.log->file, "%u 42 %04x\n", unsigned(host.tick), unsigned(host.pit_count));
      }
      break;
    case 0x43:
      // Control words 0x80..0xBF address channel 2, so the next 0x42 byte is a low byte again.
      if (value >= 0x80 && value <= 0xBF) host.pit_pending = false;
      break;
    case 0x61:
      if ((value & 3) != (host.port61 & 3) && host.log)
        std::fprintf(host.log->file, "%u 61 %02x\n", unsigned(host.tick), value & 3u);
      host.port61 = value;
      break;
    case 0x388: host.opl_index = value; break;
    case 0x389:
      // opl_index holds 8 bits, so these writes only reach registers 0x00..0xFF.
      opl_write(&host.opl, host.opl_index, value);
      if (host.log)
        std::fprintf(host.log->file, "%u %02x %02x\n", unsigned(host.tick), unsigned(host.opl_index), unsigned(value));
      break;
    default: break;
  }
}

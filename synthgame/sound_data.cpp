/*
 * Builds two "ZS" songs from one 16-note tune and returns them with driver binaries linked in as
 * byte arrays. The AdLib song adds a bass line, drums and an instrument prelude, and its loop
 * offset skips that prelude.
 */
#include "synthgame/sound_data.h"

#include <cstddef>

extern const unsigned char ibmdrive_bin[];
extern const std::size_t ibmdrive_bin_size;
extern const unsigned char adldrive_bin[];
extern const std::size_t adldrive_bin_size;
extern const unsigned char faultdrv_bin[];
extern const std::size_t faultdrv_bin_size;

namespace {

// The tune: notes in semitones above C1, each held for 20 ticks of 24.
constexpr uint8_t TUNE[16] = {45, 48, 52, 57, 55, 52, 48, 50, 53, 57, 60, 57, 55, 53, 52, 50};
constexpr uint8_t BASS[4] = {21, 17, 24, 19};

// Each note is a note-on for voice 0, then a wait of 20, an off for voice 0 and a wait of 4, so 24
// ticks per note. For the AdLib, every fourth note also sets the bass on voice 1. Drums play on
// every note: 0x11 (bass drum and hi-hat) on notes 0, 4, 8 and 12, 0x09 (snare and hi-hat) on
// notes 2, 6, 10 and 14, and 0x01 (hi-hat) on odd notes. The closing 0 returns to the loop offset.
std::vector<uint8_t> tune(bool adlib) {
  std::vector<uint8_t> e;
  for (int i = 0; i < 16; i++) {
    e.push_back(0x80);
    e.push_back(TUNE[i]);
    if (adlib && i % 4 == 0) {
      e.push_back(0x81);
      e.push_back(BASS[i / 4]);
    }
    if (adlib) {
      e.push_back(0xB0);
      e.push_back(i % 4 == 0 ? 0x11 : i % 2 ? 0x01 : 0x09);  // bass drum, hi-hat, snare
    }
    e.push_back(20);
    e.push_back(0x90);
    e.push_back(4);
  }
  e.push_back(0);
  return e;
}

}  // namespace

std::vector<uint8_t> synth_song_build(const std::vector<uint8_t>& events, uint16_t loop_offset) {
  // Sized first and filled: GCC 12 misreads inserts behind a short header.
  std::vector<uint8_t> s(6 + events.size());
  s[0] = 'Z';
  s[1] = 'S';
  // Byte 2 is the voice count and byte 3 stays zero.
  s[2] = 2;
  s[4] = uint8_t(loop_offset & 0xFF);
  s[5] = uint8_t(loop_offset >> 8);
  for (size_t i = 0; i < events.size(); i++) s[6 + i] = events[i];
  return s;
}

// With the default loop offset of 6, the loop restarts right after the header.
std::vector<uint8_t> synth_pc_song() { return synth_song_build(tune(false)); }

std::vector<uint8_t> synth_adlib_song() {
  // Instruments first; the loop comes back after them.
  std::vector<uint8_t> e = {0xA0, 0, 0xA1, 1};
  for (uint8_t b : tune(true)) e.push_back(b);
  // The 6-byte header plus the 4 instrument bytes puts the tune at offset 10, so looping does not
  // replay the instrument changes.
  return synth_song_build(e, 10);
}

std::vector<SynthArchiveEntry> synth_sound_entries() {
  return {
      {"ibmdrive.drv", std::vector<uint8_t>(ibmdrive_bin, ibmdrive_bin + ibmdrive_bin_size), false},
      {"adldrive.drv", std::vector<uint8_t>(adldrive_bin, adldrive_bin + adldrive_bin_size), true},
      {"ibmrussi.sng", synth_pc_song(), true},
      {"adlrussi.sng", synth_adlib_song(), false},
  };
}

std::vector<uint8_t> synth_fault_driver() {
  return std::vector<uint8_t>(faultdrv_bin, faultdrv_bin + faultdrv_bin_size);
}

// The synthetic sound drivers (8086 code assembled from synthgame/asm) and
// songs in their "ZS" format, as the archive entries the sound host looks up.
#pragma once

#include <cstdint>
#include <vector>

#include "synthgame/archive_writer.h"

// "ZS" songs: a 6-byte header ("ZS", voices, 0, u16 loop offset; 0xFFFF = no
// loop) and a byte stream of events: 1..127 wait that many ticks, 0 end (back
// to the loop offset), 0x80+v NOTE on voice v (NOTE 0 = C1, in semitones),
// 0x90+v off, 0xA0+v INSTRUMENT (AdLib), 0xB0 DRUMS (AdLib rhythm keys: bit
// 4 bass drum, 3 snare, 2 tom-tom, 1 cymbal, 0 hi-hat).
constexpr uint16_t SYNTH_SONG_NO_LOOP = 0xFFFF;
std::vector<uint8_t> synth_song_build(const std::vector<uint8_t>& events, uint16_t loop_offset = 6);

// The songs of the two drivers: a tune of 16 notes (with a bass line and
// drums on the AdLib) that loops after about two seconds.
std::vector<uint8_t> synth_pc_song();
std::vector<uint8_t> synth_adlib_song();

// ibmdrive.drv, adldrive.drv, ibmrussi.sng and adlrussi.sng.
std::vector<SynthArchiveEntry> synth_sound_entries();

// A PC-speaker driver that sounds 440 Hz for eight ticks and then faults.
std::vector<uint8_t> synth_fault_driver();

// The YMF262 (OPL3) FM chip that the AdLib driver programs: 36 operator slots
// computed frame by frame at the chip's own 49716 Hz, four output mixes, and a
// linear resampler down to the host's rate.
#pragma once

#include <cstdint>

constexpr int OPL_NATIVE_RATE = 49716;
constexpr int OPL_SLOT_COUNT = 36;
constexpr int OPL_CHANNEL_COUNT = 18;
constexpr int OPL_QUEUE_SIZE = 1024;
constexpr uint16_t OPL_QUEUE_PENDING = 0x200;  // bit 9 of a queued register

enum OplEnvelopeState : uint8_t { OPL_EG_ATTACK, OPL_EG_DECAY, OPL_EG_SUSTAIN, OPL_EG_RELEASE };
enum OplChannelType : uint8_t { OPL_CH_2OP, OPL_CH_4OP_FIRST, OPL_CH_4OP_SECOND, OPL_CH_RHYTHM };

struct OplChannel;

struct OplSlot {
  // What every frame touches, first.
  int16_t out;       // this frame's output
  int16_t prev_out;  // the output before it (feedback)
  int16_t fb_mod;    // feedback modulation
  uint16_t eg_level;  // 9 bits, 511 = silent
  uint16_t eg_out;
  uint16_t eg_base;  // total level x 4 + key-scale attenuation >> shift, kept with the registers
  uint8_t eg_state;  // OplEnvelopeState
  uint8_t key;       // bit 0 normal key, bit 1 rhythm key
  uint8_t eg_rate[4];  // effective rate index (high << 2 | low, 0 = no step) by state
  uint8_t eg_steady;   // the envelope cannot move until a key or rate changes
  uint32_t phase_acc;  // 19 bits
  uint32_t phase_inc;  // kept with F-number, block, multiplier and vibrato
  uint16_t phase_out;  // 10 bits
  uint8_t phase_reset;
  uint8_t slot_num;
  uint8_t fb_shift;  // 9 - the channel's feedback (kept here for the frame loop)
  int16_t fb_mask;   // 0 without feedback
  // How many of the channel terms of outputs A..D this slot is, packed in
  // pairs: A + (C << 32) and B + (D << 32) (see opl_generate).
  int64_t mix_weight[2];
  const int16_t* mod;    // modulation input: another slot's output, fb_mod or zero
  const uint8_t* trem;   // the chip's tremolo value or zero
  const uint16_t* wave;  // the waveform's table
  OplChannel* channel;
  // Register fields.
  uint8_t am, vib, egt, ksr, mult, ksl, tl, ar, dr, sl, rr, wf;
  uint16_t ksl_att;  // key-scale attenuation before the KSL shift
};

struct OplChannel {
  OplSlot* slots[2];
  OplChannel* pair;  // 4-operator partner
  const int16_t* out[4];
  int16_t en[4];  // output enables A..D: all ones or zero
  uint8_t type;   // OplChannelType
  uint16_t fnum, raw_fnum;  // 10 bits
  uint8_t block, raw_block;  // 3 bits
  uint8_t fb, con, ksv, alg, ch_num;
};

struct OplQueueEntry {
  uint64_t time;
  uint16_t reg;  // with OPL_QUEUE_PENDING while waiting
  uint8_t value;
};

// One chip. It points into itself: reset it in place, never copy it.
struct OplChip {
  OplSlot slots[OPL_SLOT_COUNT];
  OplChannel channels[OPL_CHANNEL_COUNT];
  uint16_t timer;  // frame timer
  uint64_t eg_timer;  // 36 bits
  uint8_t eg_carry, eg_state, eg_add, eg_timer_lo;
  uint8_t newm, nts, rhy;
  uint8_t vib_pos, vib_shift;
  uint8_t trem_pos, trem_value, trem_shift;
  uint32_t noise;  // 23 bits
  uint8_t rm_hh2, rm_hh3, rm_hh7, rm_hh8, rm_tc3, rm_tc5;
  int32_t mix[4];
  // Outputs A and C sum slots 15..35 as the previous frame left them, B and
  // D slots 33..35: those parts of the next frame's mixes, kept as they come.
  int64_t mix_tail[2];  // packed as the weights
  int32_t rate_ratio, rate_pos;
  int16_t old_frame[4], new_frame[4];
  OplQueueEntry queue[OPL_QUEUE_SIZE];
  uint32_t queue_read, queue_write;
  uint64_t frame_counter, last_queued;
  int16_t zero_i16;
  uint8_t zero_u8;
};

// Zeroes the chip and sets it up for output at rate frames per second.
void opl_reset(OplChip* chip, uint32_t rate);
// reg is 9 bits: bit 8 selects the second register bank.
void opl_write(OplChip* chip, uint16_t reg, uint8_t value);
// Queues a write that takes effect at least two native frames after the last.
void opl_write_buffered(OplChip* chip, uint16_t reg, uint8_t value);

// One native frame: outputs A, B, C, D.
void opl_generate(OplChip* chip, int16_t out[4]);
// Outputs A and B of one native frame, A in the low half.
uint32_t opl_generate_first(OplChip* chip);
// One frame at the output rate: outputs A and B, or all four.
void opl_generate_resampled(OplChip* chip, int16_t out[2]);
void opl_generate_resampled4(OplChip* chip, int16_t out[4]);
// n frames at the output rate: A, B pairs (and C, D pairs).
void opl_generate_stream(OplChip* chip, int16_t* frames, uint32_t n);
void opl_generate_stream4(OplChip* chip, int16_t* frames_ab, int16_t* frames_cd, uint32_t n);

// The chip's ROM tables, as built from their rules.
const uint16_t* opl_logsin_table();  // 256 entries
const uint16_t* opl_exp_table();     // 256 entries

/*
 * Emulates a four-output FM synthesis chip sample by sample, with 36 slots grouped into 18
 * two-slot channels across two register banks. The log-sine, exponent, waveform and envelope-step
 * tables are built once into the shared T. opl_write decodes each register write into slot and
 * channel fields and right away recomputes what depends on them: rates, envelope base, phase
 * increment, modulation and output pointers, and mix weights. This keeps opl_generate's per-slot
 * work to table lookups. opl_generate also advances the tremolo, vibrato and envelope timers and
 * applies queued writes whose frame has come; the resampling functions interpolate its native
 * frames to the requested output rate.
 */
#include "sound/opl.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// The chip's ROM tables and what is derived from them once.
struct OplTables {
  // Quarter-sine attenuation in 1/256 steps of log2: entry 0 is about 2137 (sin near 0), entry 255
  // rounds to 0 (sin near 1).
  uint16_t logsin[256];
  // Mantissa of 2^-x over one octave, falling from 2042 at entry 0 to 1024 at entry 255; callers
  // shift it right by the octave number.
  uint16_t exp[256];
  // Doubled, so the loudest output is 4084 and its complement -4085, the bound the mix packing
  // relies on.
  uint16_t exp2[256];  // exp x 2, the form every output uses
  // Per waveform and 10-bit phase: the log-sine level, bit 15 set when negative.
  uint16_t wave[8][1024];
  // Envelope step by phase flag, timer low bits, envelope add and rate index.
  uint8_t steps[2][4][14][64];

  OplTables() {
    // The +0.5 keeps the sine argument off zero, so every log is finite.
    for (int i = 0; i < 256; i++) {
      logsin[i] = uint16_t(std::lround(-std::log2(std::sin((i + 0.5) * M_PI / 512)) * 256));
      exp[i] = uint16_t(std::lround(1024 * std::exp2((255 - i) / 256.0)));
      exp2[i] = uint16_t(exp[i] * 2);
    }
    // Wave must come after the logsin loop, since wave_entry reads logsin.
    for (int w = 0; w < 8; w++)
      for (uint32_t p = 0; p < 1024; p++) wave[w][p] = wave_entry(w, p);
    // Extra step for the fastest rates, indexed by the rate's low two bits and the envelope
    // timer's low two bits.
    static const uint8_t inc[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
    for (int flag = 0; flag < 2; flag++)
      for (int lo = 0; lo < 4; lo++)
        for (int add = 0; add < 14; add++)
          for (int idx = 0; idx < 64; idx++) {
            // A rate index is high << 2 | low, as slot_update_rates builds it.
            int high = idx >> 2, low = idx & 3, step = 0;
            if (idx < 4) {
              step = 0;  // a rate register of 0 never steps
            } else if (high < 12) {
              // Slow rates step by at most 1, and only on flagged frames when high + add hits 12
              // to 14. For example, high 10 with add 2 steps by 1; with add 3 it steps by bit 1 of
              // low. Add 0 never reaches 12, so it never steps.
              if (flag) {
                int sum = high + add;
                step = sum == 12 ? 1 : sum == 13 ? (low >> 1) & 1 : sum == 14 ? low & 1 : 0;
              }
            } else {
              // Fast rates step on every frame: index 60 (high 15, low 0) gives 3. Index 48 (high
              // 12, low 0) with lo 0 gives 0, which becomes the flag.
              step = (high & 3) + inc[low][lo];
              if (step >= 4) step = 3;
              if (step == 0) step = flag;
            }
            steps[flag][lo][add][idx] = uint8_t(step);
          }
  }

  // Mirrors the quarter table into a half wave: bit 8 reverses the index, so p 0x100 reads
  // logsin[255].
  uint16_t sine(uint32_t p) const { return logsin[p & 0x100 ? (p & 0xFF) ^ 0xFF : p & 0xFF]; }

  // Returns one waveform entry in the log domain. A level of 0x1000 means silence, because 4096 >>
  // 8 shifts every exp2 value to 0.
  uint16_t wave_entry(int w, uint32_t p) const {
    uint32_t level = 0;
    bool neg = false;
    switch (w) {
      case 0: level = sine(p), neg = p & 0x200; break;
      // Positive half only; the second half is silent.
      case 1: level = p & 0x200 ? 0x1000 : sine(p); break;
      case 2: level = sine(p); break;
      // Only the rising quarter of each half sounds.
      case 3: level = p & 0x100 ? 0x1000 : logsin[p & 0xFF]; break;
      case 4:
      case 5:
        // The first half plays a full sine at double speed by doubling the index; the second half
        // is silent. Waveform 4 is negative in the second quarter.
        level = p & 0x200 ? 0x1000 : logsin[((p & 0x80 ? p ^ 0xFF : p) << 1) & 0xFF];
        neg = w == 4 && (p & 0x300) == 0x100;
        break;
      // Level 0 is full amplitude, so this is a square wave signed by bit 9.
      case 6: level = 0, neg = p & 0x200; break;
      default:
        // Log-linear ramp: the second half mirrors the index and is negative, so p 0x200 gives
        // level 0xFF8 and p 0x3FF gives 0.
        if (p & 0x200) {
          neg = true;
          p = (p & 0x1FF) ^ 0x1FF;
        }
        level = p << 3;
        break;
    }
    return uint16_t(level | (neg ? 0x8000u : 0u));
  }
};

// Built once at static initialization and shared by every chip; each slot's wave pointer points
// into it.
const OplTables T;

// Indexed by the top four bits of the 10-bit F-number.
constexpr uint8_t KSL_TABLE[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Indexed by the slot's ksl field. A shift of 8 drops any attenuation (at most 224) to 0; shifts
// 1, 2 and 0 keep half, a quarter or all of it.
constexpr uint8_t KSL_SHIFT[4] = {8, 1, 2, 0};
// Doubled multipliers: slot_update_phase halves the product, so mult 0 gives half the base
// increment.
constexpr uint8_t MULT_TABLE[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Maps a register's low five bits to a slot within a bank; -1 offsets are ignored by opl_write.
// For example, 0x48 has offset 8, which is slot 6.
constexpr int8_t REG_SLOT[32] = {0,  1,  2,  3,  4,  5,  -1, -1, 6,  7,  8,  9,  10, 11, -1, -1,
                                 12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// First slot of each channel in a bank; the second slot is three above it.
constexpr uint8_t CHANNEL_SLOT[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};

int16_t clamp16(int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// Steps the 23-bit noise register k times (k <= 9: the new bits then depend
// on old bits only).
uint32_t noise_advance(uint32_t n, int k) {
  // Taps bits 0 and 14. The k new bits enter from bit 22 downward while the old bits shift right
  // by k.
  uint32_t bits = (n ^ (n >> 14)) & ((1u << k) - 1);
  return (n >> k) | (bits << (23 - k));
}

void slot_update_rates(OplSlot* s) {
  // Key scaling uses the full ksv when ksr is set, else ksv / 4.
  uint32_t ks = s->channel->ksv >> (s->ksr ? 0 : 2);
  auto rate = [&](uint32_t reg) -> uint8_t {
    if (reg == 0) return 0;
    // For example, reg 15 with ks 15 gives r 75; high 18 has bit 4 set, so the rate caps at 63.
    // Reg 10 with ks 3 gives 43.
    uint32_t r = ks + reg * 4, high = r >> 2;
    if (high & 0x10) high = 15;
    return uint8_t(high << 2 | (r & 3));
  };
  s->eg_rate[OPL_EG_ATTACK] = rate(s->ar);
  s->eg_rate[OPL_EG_DECAY] = rate(s->dr);
  // With egt set, the sustain phase gets rate 0, so the envelope holds at the sustain level while
  // keyed.
  s->eg_rate[OPL_EG_SUSTAIN] = s->egt ? 0 : rate(s->rr);
  s->eg_rate[OPL_EG_RELEASE] = rate(s->rr);
  // Forces the next frame to re-evaluate an envelope that may have been held.
  s->eg_steady = 0;
}

// Total level is in steps of 4 envelope units (tl 63 is 252), plus the key-scale attenuation
// shifted by ksl.
void slot_update_eg_base(OplSlot* s) { s->eg_base = uint16_t(s->tl * 4 + (s->ksl_att >> KSL_SHIFT[s->ksl])); }

void slot_update_phase(const OplChip* chip, OplSlot* s) {
  const OplChannel* ch = s->channel;
  uint32_t fnum = ch->fnum;
  if (s->vib) {
    // Vibrato offsets the F-number by up to its bits 7 to 9. A vib_pos with low bits 0 adds
    // nothing, an odd one adds half, and bit 2 makes it negative.
    uint32_t range = (fnum >> 7) & 7, pos = chip->vib_pos;
    if (!(pos & 3))
      range = 0;
    else if (pos & 1)
      range >>= 1;
    // Example: fnum 672 gives range 5; at pos 2 that is 5 >> vib_shift 1 = 2, so fnum becomes 674,
    // and at pos 6 it becomes 670.
    range >>= chip->vib_shift;
    fnum = pos & 4 ? fnum - range : fnum + range;
  }
  uint32_t base = (fnum << ch->block) >> 1;
  // Example: fnum 672, block 4 and mult 1 (table value 2) give base 5376 and phase_inc 5376, added
  // each frame to the 19-bit accumulator.
  s->phase_inc = base * MULT_TABLE[s->mult] >> 1;
}

// F-number, block or key-scale changes: what the channel's slots keep from them.
void channel_refresh(OplChip* chip, OplChannel* ch) {
  // ksv is block * 2 plus one F-number bit, bit 9 when nts is 0 and bit 8 when it is 1; nts writes
  // take effect only at the next refresh.
  ch->ksv = uint8_t((ch->block << 1) | ((ch->fnum >> (9 - chip->nts)) & 1));
  // Example: fnum 0x2A0 reads entry 10 (59), so att is 236 - (8 - 4) * 32 = 108 at block 4;
  // negative values clamp to 0.
  int att = KSL_TABLE[ch->fnum >> 6] * 4 - (8 - ch->block) * 32;
  // ksl_att comes before eg_base, and ksv before the rates, since each step reads what the one
  // before it wrote.
  for (OplSlot* s : ch->slots) {
    s->ksl_att = uint16_t(att > 0 ? att : 0);
    slot_update_eg_base(s);
    slot_update_rates(s);
    slot_update_phase(chip, s);
  }
}

void channel_apply_fnum(OplChip* chip, OplChannel* ch) {
  // The second channel of a four-slot pair runs at its first channel's pitch, so its raw values
  // wait in raw_fnum and raw_block.
  if (ch->type == OPL_CH_4OP_SECOND) return;  // kept raw until the pairing ends
  ch->fnum = ch->raw_fnum;
  ch->block = ch->raw_block;
  channel_refresh(chip, ch);
  if (ch->type == OPL_CH_4OP_FIRST) {
    ch->pair->fnum = ch->fnum;
    ch->pair->block = ch->block;
    channel_refresh(chip, ch->pair);
  }
}

// Points each slot's mod at its modulator's output and each channel out entry at a carrier output.
// Unused inputs point at the chip's zero, so generation never tests for null.
void opl_channel_setup_alg(OplChip* chip, OplChannel* ch) {
  const int16_t* zero = &chip->zero_i16;
  OplSlot* op1 = ch->slots[0];
  OplSlot* op2 = ch->slots[1];
  if (ch->type == OPL_CH_RHYTHM) {
    // Outputs are fixed by the rhythm register; only the modulation follows.
    if (ch->ch_num == 6) {
      // Channel 6 keeps its feedback and connection in rhythm mode; its out entries stay as
      // opl_write set them before this call.
      op1->mod = &op1->fb_mod;
      op2->mod = ch->con ? zero : &op1->out;
    } else {
      op1->mod = zero;
      op2->mod = zero;
    }
    return;
  }
  if (ch->type == OPL_CH_4OP_FIRST) {
    // A first channel outputs nothing itself; its pair's setup wires all four slots, so a con
    // write to either channel rewires both.
    ch->alg = 8;
    for (auto& o : ch->out) o = zero;
    opl_channel_setup_alg(chip, ch->pair);
    return;
  }
  if (ch->type == OPL_CH_4OP_SECOND) {
    OplChannel* first = ch->pair;
    OplSlot* s1 = first->slots[0];
    OplSlot* s2 = first->slots[1];
    OplSlot* s3 = ch->slots[0];
    OplSlot* s4 = ch->slots[1];
    // alg is 4 plus the first channel's con times 2 plus the second's con; the switch uses the low
    // two bits.
    ch->alg = uint8_t(4 | (first->con << 1) | ch->con);
    first->alg = 8;
    for (auto& o : first->out) o = zero;
    s1->mod = &s1->fb_mod;
    for (auto& o : ch->out) o = zero;
    switch (ch->alg & 3) {
      case 0:
        s2->mod = &s1->out, s3->mod = &s2->out, s4->mod = &s3->out;
        ch->out[0] = &s4->out;
        break;
      case 1:
        s2->mod = &s1->out, s3->mod = zero, s4->mod = &s3->out;
        ch->out[0] = &s2->out, ch->out[1] = &s4->out;
        break;
      case 2:
        s2->mod = zero, s3->mod = &s2->out, s4->mod = &s3->out;
        ch->out[0] = &s1->out, ch->out[1] = &s4->out;
        break;
      default:
        s2->mod = zero, s3->mod = &s2->out, s4->mod = zero;
        ch->out[0] = &s1->out, ch->out[1] = &s3->out, ch->out[2] = &s4->out;
        break;
    }
    return;
  }
  // Two-slot case: con 1 sums both slots, while con 0 lets slot 1 modulate slot 2.
  ch->alg = ch->con;
  op1->mod = &op1->fb_mod;
  for (auto& o : ch->out) o = zero;
  if (ch->con) {
    op2->mod = zero;
    ch->out[0] = &op1->out;
    ch->out[1] = &op2->out;
  } else {
    op2->mod = &op1->out;
    ch->out[0] = &op2->out;
  }
}

void opl_set_4op(OplChip* chip, uint8_t bits) {
  // Bits 0 to 5 select the pairs led by channels 0, 1, 2, 9, 10 and 11; each one's pair was set by
  // opl_reset.
  for (int i = 0; i < 6; i++) {
    OplChannel* ch = &chip->channels[i < 3 ? i : i + 6];
    OplChannel* second = ch->pair;
    if (bits & (1 << i)) {
      ch->type = OPL_CH_4OP_FIRST;
      second->type = OPL_CH_4OP_SECOND;
      // The second channel takes the first's pitch at once, so its slots' rates and phase match
      // before the next frame.
      second->fnum = ch->fnum;
      second->block = ch->block;
      channel_refresh(chip, second);
      second->ksv = ch->ksv;
      for (OplSlot* slot : second->slots) slot_update_rates(slot);
    } else {
      ch->type = OPL_CH_2OP;
      second->type = OPL_CH_2OP;
      // Ending the pairing restores the pitch last written to the second channel.
      second->fnum = second->raw_fnum;
      second->block = second->raw_block;
      channel_refresh(chip, ch);
      channel_refresh(chip, second);
    }
    // Both channels are rewired; the caller then refreshes the mix weights.
    opl_channel_setup_alg(chip, ch);
    opl_channel_setup_alg(chip, second);
  }
}

void opl_key_on(OplChannel* ch) {
  if (ch->type == OPL_CH_4OP_SECOND) return;  // keyed through the first channel
  // Key bit 0 is the channel key and bit 1 the rhythm key; a slot counts as keyed while either bit
  // is set.
  for (OplSlot* s : ch->slots) s->key |= 1, s->eg_steady = 0;
  if (ch->type == OPL_CH_4OP_FIRST)
    for (OplSlot* s : ch->pair->slots) s->key |= 1, s->eg_steady = 0;
}

void opl_key_off(OplChannel* ch) {
  if (ch->type == OPL_CH_4OP_SECOND) return;
  for (OplSlot* s : ch->slots) s->key &= uint8_t(~1u), s->eg_steady = 0;
  if (ch->type == OPL_CH_4OP_FIRST)
    for (OplSlot* s : ch->pair->slots) s->key &= uint8_t(~1u), s->eg_steady = 0;
}

void opl_channel_set_fnum_high(OplChip* chip, OplChannel* ch, uint8_t v) {
  // Bits 0 and 1 of v are F-number bits 8 and 9, and bits 2 to 4 are the block; the caller handles
  // bit 5, the key.
  ch->raw_fnum = uint16_t((ch->raw_fnum & 0xFF) | ((v & 3) << 8));
  ch->raw_block = uint8_t((v >> 2) & 7);
  channel_apply_fnum(chip, ch);
}

// Every channel term of the output mixes is a slot output (a channel's sum
// of at most four outputs of +-4085 never wraps its 16 bits), so a mix is
// the sum of the slot outputs by their weights. Two mixes share one 64-bit
// sum: the low half (|sum| < 2^31) and the high half never disturb each other.
void refresh_mix_weights(OplChip* chip) {
  // weight[i][k] counts how many out entries of channels with mix k enabled point at slot i; en
  // holds -1 or 0.
  int weight[OPL_SLOT_COUNT][4] = {};
  for (const OplChannel& ch : chip->channels)
    for (const int16_t* p : ch.out) {
      if (p == &chip->zero_i16) continue;
      for (int i = 0; i < OPL_SLOT_COUNT; i++)
        if (p == &chip->slots[i].out)
          for (int k = 0; k < 4; k++) weight[i][k] += ch.en[k] ? 1 : 0;
    }
  // The tails hold what slots generated after a mix is taken add to the next frame. They are
  // rebuilt from the current outputs, so they match the new weights.
  chip->mix_tail[0] = chip->mix_tail[1] = 0;
  for (int i = 0; i < OPL_SLOT_COUNT; i++) {
    OplSlot& s = chip->slots[i];
    // Mix A goes in the low half and C in the high half, at weight * 2^32. unpack_mix recovers
    // them: A -5 and C 3 pack as 3 * 2^32 - 5, and the low word reads -5.
    s.mix_weight[0] = weight[i][0] + int64_t(weight[i][2]) * (int64_t(1) << 32);
    s.mix_weight[1] = weight[i][1] + int64_t(weight[i][3]) * (int64_t(1) << 32);
    if (i >= 15) chip->mix_tail[0] += s.out * s.mix_weight[0];
    if (i >= 33) chip->mix_tail[1] += s.out * s.mix_weight[1];
  }
}

// The two mixes of a packed sum.
void unpack_mix(int64_t sum, int32_t* low, int32_t* high) {
  *low = int32_t(uint32_t(uint64_t(sum)));
  *high = int32_t((sum - *low) / (int64_t(1) << 32));
}

}  // namespace

void opl_reset(OplChip* chip, uint32_t rate) {
  // Everything starts zero: a channel with no pair keeps a null pair, and no write is queued.
  std::memset(static_cast<void*>(chip), 0, sizeof *chip);
  for (int i = 0; i < OPL_SLOT_COUNT; i++) {
    OplSlot* s = &chip->slots[i];
    // Pointers go to chip-owned zero values, so unconnected slots read 0.
    s->mod = &chip->zero_i16;
    // 511 is full attenuation, so every slot starts silent in release.
    s->eg_level = 511;
    s->eg_out = 511;
    s->eg_state = OPL_EG_RELEASE;
    s->trem = &chip->zero_u8;
    s->wave = T.wave[0];
    s->slot_num = uint8_t(i);
  }
  for (int n = 0; n < OPL_CHANNEL_COUNT; n++) {
    OplChannel* ch = &chip->channels[n];
    // Channels 0 to 2 of each bank pair with 3 to 5 and back; channels 6 to 8 have no pair.
    int bank = n / 9, k = n % 9;
    ch->slots[0] = &chip->slots[18 * bank + CHANNEL_SLOT[k]];
    ch->slots[1] = &chip->slots[18 * bank + CHANNEL_SLOT[k] + 3];
    ch->slots[0]->channel = ch;
    ch->slots[1]->channel = ch;
    if (k < 3)
      ch->pair = &chip->channels[n + 3];
    else if (k < 6)
      ch->pair = &chip->channels[n - 3];
    for (auto& o : ch->out) o = &chip->zero_i16;
    ch->type = OPL_CH_2OP;
    // Mixes A and B start enabled and C and D disabled.
    ch->en[0] = ch->en[1] = -1;
    ch->ch_num = uint8_t(n);
    opl_channel_setup_alg(chip, ch);
  }
  for (OplSlot& s : chip->slots) {
    slot_update_rates(&s);
    slot_update_eg_base(&s);
  }
  refresh_mix_weights(chip);
  // A zero noise register would stay zero forever, so it starts at 1.
  chip->noise = 1;
  // Output rate over native rate with 10 fraction bits: equal rates give 1024, so each output uses
  // one chip frame.
  chip->rate_ratio = int32_t((rate << 10) / OPL_NATIVE_RATE);
  chip->trem_shift = 4;
  chip->vib_shift = 1;
}

void opl_write(OplChip* chip, uint16_t reg, uint8_t v) {
  // Bit 8 picks the bank and bits 4 to 7 the register group; for example, 0x1A3 is bank 1, group
  // 10, channel 12.
  uint32_t bank = (reg >> 8) & 1, low = reg & 0xFF, group = (reg >> 4) & 15;
  OplSlot* s = nullptr;
  // Slot groups are 0x20 to 0x9F and 0xE0 to 0xFF within a bank.
  if ((group >= 2 && group <= 9) || group >= 14) {
    int idx = REG_SLOT[reg & 0x1F];
    if (idx < 0) return;
    s = &chip->slots[18 * bank + uint32_t(idx)];
  }
  OplChannel* ch = nullptr;
  // 0xBD of bank 0 is the rhythm register, not a channel register.
  if (group >= 10 && group <= 12 && !(group == 11 && bank == 0 && low == 0xBD)) {
    if ((reg & 15) > 8) return;
    ch = &chip->channels[9 * bank + (reg & 15)];
  }
  switch (group) {
    case 0:
      // The four-slot mask rewires channels, so the mix weights must follow it.
      if (bank == 1 && low == 0x04) {
        opl_set_4op(chip, v & 0x3F);
        refresh_mix_weights(chip);
      }
      else if (bank == 1 && low == 0x05)
        chip->newm = v & 1;
      else if (bank == 0 && low == 0x08)
        chip->nts = (v >> 6) & 1;
      return;
    case 2:
    case 3:
      s->am = (v >> 7) & 1;
      s->trem = s->am ? &chip->trem_value : &chip->zero_u8;
      s->vib = (v >> 6) & 1;
      s->egt = (v >> 5) & 1;
      s->ksr = (v >> 4) & 1;
      s->mult = v & 15;
      slot_update_rates(s);
      slot_update_phase(chip, s);
      return;
    case 4:
    case 5:
      s->ksl = (v >> 6) & 3;
      s->tl = v & 63;
      slot_update_eg_base(s);
      return;
    case 6:
    case 7:
      s->ar = (v >> 4) & 15;
      s->dr = v & 15;
      slot_update_rates(s);
      return;
    case 8:
    case 9:
      s->sl = (v >> 4) & 15;
      // Decay ends when level >> 4 equals sl. Mapping 15 to 31 makes the top setting end only at
      // level 0x1F0, since level >> 4 reaches at most 31.
      if (s->sl == 15) s->sl = 31;
      s->rr = v & 15;
      slot_update_rates(s);
      return;
    case 10:
      // Only the low eight F-number bits change; bits 8 and 9 come from group 11.
      ch->raw_fnum = uint16_t((ch->raw_fnum & 0x300) | v);
      channel_apply_fnum(chip, ch);
      return;
    case 11:
      if (!ch) {
        // Tremolo depth: trem_value peaks at 105 >> 2 = 26 or 105 >> 4 = 6 envelope units.
        chip->trem_shift = v & 0x80 ? 2 : 4;
        chip->vib_shift = v & 0x40 ? 0 : 1;
        chip->rhy = v & 0x3F;
        OplChannel* c6 = &chip->channels[6];
        OplChannel* c7 = &chip->channels[7];
        OplChannel* c8 = &chip->channels[8];
        if (chip->rhy & 0x20) {
          c6->type = c7->type = c8->type = OPL_CH_RHYTHM;
          const int16_t* zero = &chip->zero_i16;
          // In rhythm mode, channel 6 sends its second slot to mixes A and B, while channels 7 and
          // 8 send their first slot to A and B and their second to C and D.
          c6->out[0] = c6->out[1] = &c6->slots[1]->out;
          c6->out[2] = c6->out[3] = zero;
          for (OplChannel* c : {c7, c8}) {
            c->out[0] = c->out[1] = &c->slots[0]->out;
            c->out[2] = c->out[3] = &c->slots[1]->out;
          }
          // Outputs are fixed before this call; the rhythm branch of setup only rewires
          // modulation.
          for (OplChannel* c : {c6, c7, c8}) opl_channel_setup_alg(chip, c);
          auto rkey = [](OplSlot* slot, bool on) {
            slot->key = uint8_t(on ? slot->key | 2 : slot->key & ~2u);
            slot->eg_steady = 0;
          };
          // Both of channel 6's slots follow bit 4.
          rkey(c6->slots[0], v & 0x10);
          rkey(c6->slots[1], v & 0x10);
          rkey(c7->slots[1], v & 0x08);  // snare
          rkey(c8->slots[0], v & 0x04);  // tom-tom
          rkey(c8->slots[1], v & 0x02);  // top cymbal
          rkey(c7->slots[0], v & 0x01);  // hi-hat
        } else {
          for (OplChannel* c : {c6, c7, c8}) {
            c->type = OPL_CH_2OP;
            opl_channel_setup_alg(chip, c);
            for (OplSlot* slot : c->slots) slot->key &= uint8_t(~2u), slot->eg_steady = 0;
          }
        }
        // vib_shift may have changed, so every vibrato slot's phase increment is recomputed.
        for (OplSlot& slot : chip->slots)
          if (slot.vib) slot_update_phase(chip, &slot);
        refresh_mix_weights(chip);
        return;
      }
      // The same register also carries the key bit, so each write keys the channel on or off.
      opl_channel_set_fnum_high(chip, ch, v);
      if (v & 0x20)
        opl_key_on(ch);
      else
        opl_key_off(ch);
      return;
    case 12:
      ch->fb = (v >> 1) & 7;
      ch->con = v & 1;
      for (OplSlot* slot : ch->slots) {
        // fb 1 gives shift 8 and fb 7 gives shift 2; fb 0 masks feedback to 0.
        slot->fb_shift = uint8_t(ch->fb ? 9 - ch->fb : 0);
        slot->fb_mask = int16_t(ch->fb ? -1 : 0);
      }
      opl_channel_setup_alg(chip, ch);
      // Without newm, mixes A and B are always on and C and D off; these use newm as it is when
      // this register is written.
      ch->en[0] = int16_t(((v >> 4) & 1) || !chip->newm ? -1 : 0);
      ch->en[1] = int16_t(((v >> 5) & 1) || !chip->newm ? -1 : 0);
      ch->en[2] = int16_t(((v >> 6) & 1) && chip->newm ? -1 : 0);
      ch->en[3] = int16_t(((v >> 7) & 1) && chip->newm ? -1 : 0);
      refresh_mix_weights(chip);
      return;
    case 14:
    case 15:
      // Without newm, only waveforms 0 to 3 can be chosen.
      s->wf = chip->newm ? v & 7 : v & 3;
      s->wave = T.wave[s->wf];
      return;
    default:
      return;  // groups 1 and 13
  }
}

namespace {

// One slot's frame: feedback, envelope, phase and waveform; the rhythm
// slots 13, 16 and 17 have their phase output replaced. Only a channel's
// first slot is ever modulated by its own feedback, so the second slots (FB
// false) skip it.
template <int RHYTHM_SLOT, bool FB = true>
[[gnu::always_inline]] inline void opl_slot_generate(OplChip* chip, OplSlot* s, const uint8_t* steps) {
  if constexpr (FB) {
    // Example: outputs 1000 and 1200 with fb 7 give (2200 >> 2) = 550 as the slot's phase offset.
    s->fb_mod = int16_t(((s->prev_out + s->out) >> s->fb_shift) & s->fb_mask);
    s->prev_out = s->out;
  }

  // Attenuation uses the level from before this frame's envelope step; the sum may pass 511 and is
  // clipped later through x.
  uint32_t eg_out = uint32_t(s->eg_level) + s->eg_base + *s->trem;
  s->eg_out = uint16_t(eg_out);

  // Envelope: a held one (sustained and keyed, or released) with nothing to
  // step, or one already silent, stays as it is until a key or rate changes.
  bool reset = false;
  if (!s->eg_steady) {
    uint32_t level = s->eg_level;
    uint32_t state = s->eg_state;
    bool keyed = s->key != 0;
    // A key seen while in release restarts the attack and, below, the phase.
    reset = keyed && state == OPL_EG_RELEASE;
    uint32_t rate = s->eg_rate[reset ? uint32_t(OPL_EG_ATTACK) : state];
    uint32_t step = steps[rate];
    if (step == 0 && !reset && state >= OPL_EG_SUSTAIN) {
      // Nothing moves: only an envelope that counts as off drops to silence.
      if ((level & 0x1F8) == 0x1F8) s->eg_level = 0x1FF;
      if (!keyed) s->eg_state = OPL_EG_RELEASE;
    } else {
      uint32_t high = rate >> 2;
      // The fastest attack reaches full volume at once.
      if (reset && high == 15) level = 0;
      bool off = (level & 0x1F8) == 0x1F8;
      if (state != OPL_EG_ATTACK && !reset && off) level = 0x1FF;
      uint32_t inc = 0;
      switch (state) {
        case OPL_EG_ATTACK:
          // Adding the complement of level >> (4 - step) subtracts that amount plus one. From 511
          // at step 1, that is 64, leaving 447: the attack slows as it nears 0.
          if (level == 0)
            state = OPL_EG_DECAY;
          else if (keyed && step > 0 && high != 15)
            inc = ~(level >> (4 - step));
          break;
        case OPL_EG_DECAY:
          // Reaching the sustain level changes state without stepping this frame.
          if ((level >> 4) == s->sl) {
            state = OPL_EG_SUSTAIN;
            break;
          }
          [[fallthrough]];
        default:
          // Decay, sustain and release add 2^(step - 1): 1 at step 1 and 4 at step 3.
          if (!off && !reset && step > 0) inc = 1u << (step - 1);
          break;
      }
      s->eg_level = uint16_t((level + inc) & 0x1FF);
      // A restart and a key-off override the state chosen above, the key-off last.
      if (reset) state = OPL_EG_ATTACK;
      if (!keyed) state = OPL_EG_RELEASE;
      s->eg_state = uint8_t(state);
    }
    uint32_t st = s->eg_state, lv = s->eg_level;
    bool held = (st == OPL_EG_SUSTAIN && keyed) || (st == OPL_EG_RELEASE && !keyed);
    // Held envelopes that are silent, or that have rate 0 and are not in the off range, skip this
    // block until a key or rate change clears eg_steady.
    s->eg_steady = held && (lv == 0x1FF || (s->eg_rate[st] == 0 && (lv & 0x1F8) != 0x1F8));
  }

  // Phase.
  uint32_t phase = s->phase_acc >> 9;
  // phase holds the top 10 bits of the accumulator as it was before this frame's increment; a
  // restart clears the accumulator.
  s->phase_reset = reset;
  uint32_t acc = reset ? 0 : s->phase_acc;
  s->phase_acc = (acc + s->phase_inc) & 0x7FFFF;

  if constexpr (RHYTHM_SLOT == 13) {
    // Slot 13 records these bits even outside rhythm mode; the top-cymbal slot 17 reads them later
    // in the frame.
    chip->rm_hh2 = (phase >> 2) & 1;
    chip->rm_hh3 = (phase >> 3) & 1;
    chip->rm_hh7 = (phase >> 7) & 1;
    chip->rm_hh8 = (phase >> 8) & 1;
    if (chip->rhy & 0x20) {
      // The cymbal bits used here come from slot 17 of the previous frame.
      uint32_t x = (chip->rm_hh2 ^ chip->rm_hh7) | (chip->rm_hh3 ^ chip->rm_tc5) | (chip->rm_tc3 ^ chip->rm_tc5);
      phase = (x << 9) | (x == (chip->noise & 1) ? 0x34u : 0xD0u);
    }
  } else if constexpr (RHYTHM_SLOT == 16) {
    if (chip->rhy & 0x20) phase = (uint32_t(chip->rm_hh8) << 9) | ((chip->rm_hh8 ^ (chip->noise & 1)) << 8);
  } else if constexpr (RHYTHM_SLOT == 17) {
    if (chip->rhy & 0x20) {
      // Slot 17 stores its bits only in rhythm mode.
      chip->rm_tc3 = (phase >> 3) & 1;
      chip->rm_tc5 = (phase >> 5) & 1;
      uint32_t x = (chip->rm_hh2 ^ chip->rm_hh7) | (chip->rm_hh3 ^ chip->rm_tc5) | (chip->rm_tc3 ^ chip->rm_tc5);
      phase = (x << 9) | 0x80;
    }
  }
  s->phase_out = uint16_t(phase);

  // Waveform.
  uint32_t w = s->wave[(phase + uint32_t(int32_t(*s->mod))) & 0x3FF];
  // Adding eg_out * 8 turns 32 envelope units into one octave: a peak entry gives 4084 at eg_out 0
  // and 2042 at 32. The clamp at 8191 shifts to 0.
  uint32_t x = (w & 0x7FFF) + (eg_out << 3);
  if (x > 8191) x = 8191;
  int32_t v = T.exp2[x & 0xFF] >> (x >> 8);
  // v ^ -1 is -v - 1, so 4084 becomes -4085.
  s->out = int16_t(v ^ -int32_t(w >> 15));  // the complement when negative, without a branch
}

// Adds a slot's output to the packed mixes A + C and B + D by its weights.
inline void mix_add(const OplSlot* s, int64_t& ac, int64_t& bd) {
  // One multiply per packed pair adds the slot to A and C, and the other to B and D.
  ac += s->out * s->mix_weight[0];
  bd += s->out * s->mix_weight[1];
}

// Three slots in a row (no rhythm slot among them), added to the given mixes.
template <bool FB>
[[gnu::always_inline]] inline void slots3(OplChip* c, int first, const uint8_t* steps, int64_t& ac, int64_t& bd) {
  OplSlot* s = &c->slots[first];
  opl_slot_generate<0, FB>(c, s, steps);
  mix_add(s, ac, bd);
  opl_slot_generate<0, FB>(c, s + 1, steps);
  mix_add(s + 1, ac, bd);
  opl_slot_generate<0, FB>(c, s + 2, steps);
  mix_add(s + 2, ac, bd);
}

}  // namespace

void opl_generate(OplChip* chip, int16_t out[4]) {
  OplChip* c = chip;
  OplSlot* s = c->slots;
  // The envelope step row is chosen once per frame from the timer state of the previous frame.
  const uint8_t* steps = T.steps[c->eg_state][c->eg_timer_lo][c->eg_add];
  // B and D are output from the mix completed last frame, before this frame's slots change it.
  out[1] = clamp16(c->mix[1]);
  out[3] = clamp16(c->mix[3]);

  // Mix A (and C) is taken after slot 14, B (and D) after slot 32: slots
  // processed later add to the next frame's (the tails).
  int64_t ac = c->mix_tail[0], bd = c->mix_tail[1], next_ac = 0, next_bd = 0;
  // Slots come in threes: first slots of three channels, then their second
  // slots. The noise register steps once per slot; only the hi-hat (after 13
  // steps) and the snare (after 16) read it.
  slots3<true>(c, 0, steps, ac, bd);
  slots3<false>(c, 3, steps, ac, bd);
  slots3<true>(c, 6, steps, ac, bd);
  slots3<false>(c, 9, steps, ac, bd);
  opl_slot_generate<0>(c, &s[12], steps);
  mix_add(&s[12], ac, bd);
  // 9 + 4 steps bring the noise to 13 before the hi-hat; 3 more make 16 before the snare, and the
  // final 20 complete 36, one per slot.
  c->noise = noise_advance(noise_advance(c->noise, 9), 4);
  opl_slot_generate<13>(c, &s[13], steps);
  mix_add(&s[13], ac, bd);
  opl_slot_generate<0>(c, &s[14], steps);
  mix_add(&s[14], ac, bd);
  // A and C are complete after slot 14.
  unpack_mix(ac, &c->mix[0], &c->mix[2]);

  opl_slot_generate<0, false>(c, &s[15], steps);
  // Slots 15 to 17 go to the next frame's A and C but still to this frame's B and D.
  mix_add(&s[15], next_ac, bd);
  c->noise = noise_advance(c->noise, 3);
  opl_slot_generate<16, false>(c, &s[16], steps);
  mix_add(&s[16], next_ac, bd);
  opl_slot_generate<17, false>(c, &s[17], steps);
  mix_add(&s[17], next_ac, bd);
  // A and C are output in the same frame they are completed.
  out[0] = clamp16(c->mix[0]);
  out[2] = clamp16(c->mix[2]);

  slots3<true>(c, 18, steps, next_ac, bd);
  slots3<false>(c, 21, steps, next_ac, bd);
  slots3<true>(c, 24, steps, next_ac, bd);
  slots3<false>(c, 27, steps, next_ac, bd);
  slots3<true>(c, 30, steps, next_ac, bd);
  unpack_mix(bd, &c->mix[1], &c->mix[3]);
  // Slots 33 to 35 come after B and D are taken, so all their mixes carry over.
  slots3<false>(c, 33, steps, next_ac, next_bd);
  c->mix_tail[0] = next_ac;
  c->mix_tail[1] = next_bd;
  c->noise = noise_advance(noise_advance(noise_advance(c->noise, 9), 9), 2);

  // trem_pos advances every 64 frames through 210 positions and folds into a triangle; for
  // example, pos 150 gives 60, or 3 after a shift of 4.
  if ((c->timer & 0x3F) == 0x3F) c->trem_pos = uint8_t((c->trem_pos + 1) % 210);
  c->trem_value = uint8_t((c->trem_pos < 105 ? c->trem_pos : 210 - c->trem_pos) >> c->trem_shift);
  // Vibrato moves to the next of 8 positions every 1024 frames, and only then are vibrato phases
  // recomputed.
  if ((c->timer & 0x3FF) == 0x3FF) {
    c->vib_pos = (c->vib_pos + 1) & 7;
    for (OplSlot& slot : c->slots)
      if (slot.vib) slot_update_phase(c, &slot);
  }
  c->timer++;

  if (c->eg_state) {
    // On flagged frames, add is one plus the trailing zeros of the timer's low 13 bits: timer 8
    // gives 4. Low bits of 0 give add 0, which steps no slow rate.
    uint64_t low = c->eg_timer & 0x1FFF;
    c->eg_add = low ? uint8_t(__builtin_ctzll(low) + 1) : 0;
    c->eg_timer_lo = uint8_t(c->eg_timer & 3);
  }
  if (c->eg_state || c->eg_carry) {
    // The 36-bit timer wraps to 0 and sets carry, which advances it once more on the following
    // unflagged frame.
    if (c->eg_timer == 0xFFFFFFFFFull) {
      c->eg_timer = 0;
      c->eg_carry = 1;
    } else {
      c->eg_timer++;
      c->eg_carry = 0;
    }
  }
  // The flag alternates every frame, so the timer counts every second frame.
  c->eg_state ^= 1;

  // Queued writes apply in ring order once their frame has come; clearing the pending bit frees
  // the entry.
  while ((c->queue[c->queue_read].reg & OPL_QUEUE_PENDING) && c->queue[c->queue_read].time <= c->frame_counter) {
    OplQueueEntry& e = c->queue[c->queue_read];
    opl_write(c, e.reg & 0x1FF, e.value);
    e.reg &= uint16_t(~OPL_QUEUE_PENDING);
    c->queue_read = (c->queue_read + 1) % OPL_QUEUE_SIZE;
  }
  c->frame_counter++;
}

uint32_t opl_generate_first(OplChip* chip) {
  int16_t out[4];
  opl_generate(chip, out);
  // Mix A goes in the low 16 bits and B in the high 16.
  return uint32_t(uint16_t(out[0])) | uint32_t(uint16_t(out[1])) << 16;
}

void opl_generate_resampled4(OplChip* chip, int16_t out[4]) {
  // rate_pos is the output position in 1/1024 chip frames. Chip frames are generated until the
  // position falls inside the interval between old_frame and new_frame.
  while (chip->rate_pos >= chip->rate_ratio) {
    std::memcpy(chip->old_frame, chip->new_frame, sizeof chip->old_frame);
    opl_generate(chip, chip->new_frame);
    chip->rate_pos -= chip->rate_ratio;
  }
  int32_t r = chip->rate_ratio, pos = chip->rate_pos;
  // Linear interpolation: with ratio 2048 and pos 1024, each output is the average of the two
  // frames.
  for (int k = 0; k < 4; k++)
    out[k] = int16_t((chip->old_frame[k] * (r - pos) + chip->new_frame[k] * pos) / r);
  // Each output advances by 1024, so a ratio of 2048 generates one chip frame per two outputs.
  chip->rate_pos += 1024;
}

void opl_generate_resampled(OplChip* chip, int16_t out[2]) {
  int16_t four[4];
  opl_generate_resampled4(chip, four);
  out[0] = four[0];
  out[1] = four[1];
}

// frames holds n interleaved A/B pairs, 2n values.
void opl_generate_stream(OplChip* chip, int16_t* frames, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) opl_generate_resampled(chip, frames + 2 * i);
}

// Each buffer receives n interleaved pairs: A/B in one and C/D in the other.
void opl_generate_stream4(OplChip* chip, int16_t* frames_ab, int16_t* frames_cd, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    int16_t four[4];
    opl_generate_resampled4(chip, four);
    frames_ab[2 * i] = four[0];
    frames_ab[2 * i + 1] = four[1];
    frames_cd[2 * i] = four[2];
    frames_cd[2 * i + 1] = four[3];
  }
}

void opl_write_buffered(OplChip* chip, uint16_t reg, uint8_t value) {
  OplQueueEntry& e = chip->queue[chip->queue_write];
  // A still-pending entry means the ring is full. The oldest write is applied now, reading resumes
  // after it, and the frame counter jumps to its time.
  if (e.reg & OPL_QUEUE_PENDING) {
    opl_write(chip, e.reg & 0x1FF, e.value);
    chip->queue_read = (chip->queue_write + 1) % OPL_QUEUE_SIZE;
    chip->frame_counter = e.time;
  }
  // Writes are spaced at least 2 frames apart: after a write queued for frame 100, the next goes
  // to 102, or to the current frame if that is later.
  uint64_t time = chip->last_queued + 2;
  if (time < chip->frame_counter) time = chip->frame_counter;
  e.reg = uint16_t((reg & 0x1FF) | OPL_QUEUE_PENDING);
  e.value = value;
  e.time = time;
  chip->last_queued = time;
  chip->queue_write = (chip->queue_write + 1) % OPL_QUEUE_SIZE;
}

// Give read access to the shared tables.
const uint16_t* opl_logsin_table() { return T.logsin; }
const uint16_t* opl_exp_table() { return T.exp; }

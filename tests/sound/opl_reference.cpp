/*
 * Models an FM sound chip of 36 operator slots in 18 channels, one sample per ref_opl_generate
 * call, with plain indices for its routing. ref_opl_new wires each channel to its two slots and
 * its four-operator partner. ref_opl_write decodes a register into slot, channel or global fields
 * and rebuilds the routing through alg. ref_opl_generate runs slot_frame on every slot, mixes,
 * then advances the shared envelope, tremolo and vibrato counters. Routing lives in each slot's
 * mod and each channel's out, both read through val, and outputs 1 and 3 come from the previous
 * call's mix.
 */
#include "tests/sound/opl_reference.h"

#include <cmath>
#include <cstring>

// Slots and channels by index; pointers of the fast chip become indices here:
// 0..35 a slot's output, 100 + n slot n's feedback value, -1 zero.
struct RefSlot {
  // out is the latest sample and prev the one before; fbv, their sum scaled by the channel's
  // feedback, is what a mod of 100 + n reads.
  int out = 0, prev = 0, fbv = 0;
  // Attenuation runs 0..511 with 511 silent, so a new slot starts silent and released.
  int level = 511, state = 3;  // 0 attack, 1 decay, 2 sustain, 3 release
  // Bit 0 is set by channel key-on, bit 1 by the rhythm register; either keeps the slot keyed.
  int key = 0;
  // A 19-bit phase accumulator whose top 10 bits are the phase.
  uint32_t acc = 0;
  // A reference as val reads it; -1 leaves the slot unmodulated.
  int mod = -1;
  int am = 0, vib = 0, egt = 0, ksr = 0, mult = 0, ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, wf = 0;
  int ksl_att = 0;
  int ch = 0;
};

struct RefChannel {
  int s0 = 0, s1 = 0, pair = -1, type = 0;  // 0 2op, 1 4op first, 2 4op second, 3 rhythm
  // raw_fnum and raw_block keep the written values; fnum and block are the ones used, which a
  // linked second channel takes from its first.
  int fnum = 0, block = 0, raw_fnum = 0, raw_block = 0, fb = 0, con = 0, ksv = 0;
  int out[4] = {-1, -1, -1, -1};
  // Until a group-12 write a channel feeds outputs 0 and 1 only.
  int en[4] = {1, 1, 0, 0};
};

struct RefOpl {
  RefSlot slot[36];
  RefChannel chan[18];
  int timer = 0;
  // Envelope counter that wraps after 2^36 - 1 and sets carry; add and tlo are derived from it on
  // phase_flag samples.
  uint64_t egt = 0;
  int carry = 0, phase_flag = 0, add = 0, tlo = 0;
  int newm = 0, nts = 0, rhy = 0, vibpos = 0, vibshift = 1, trempos = 0, tremval = 0, tremshift = 4;
  // Noise shift register, 23 bits wide since each new bit enters at bit 22.
  uint32_t noise = 1;
  // Phase bits of slots 13 and 17 shared by the rhythm slots.
  int hh2 = 0, hh3 = 0, hh7 = 0, hh8 = 0, tc3 = 0, tc5 = 0;
  // The last mixed sums; outputs 1 and 3 are read from them one call later.
  int mix[4] = {0, 0, 0, 0};
};

// Defined where RefOpl is a complete type, so delete runs on the full type.
void RefOplDeleter::operator()(RefOpl* chip) const { delete chip; }

namespace {

// Log-sine in 1/256 units of -log2 over a quarter wave: logsin(0) is about 2137 and logsin(255) is
// 0.
int logsin(int i) { return int(std::lround(-std::log2(std::sin((i + 0.5) * M_PI / 512)) * 256)); }
// Undoes the log scale for the low byte: expo(255) is 1024 and expo(0) about 2042.
int expo(int i) { return int(std::lround(1024 * std::exp2((255 - i) / 256.0))); }

const int KSLT[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Shift for each ksl value; 8 always yields 0, since set_kslv's attenuation is at most 64 * 4 - 32
// = 224.
const int KSLS[4] = {8, 1, 2, 0};
// Multipliers in half units, halved at the accumulator, so mult 0 steps at half the base rate.
const int MT[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
const int INC[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
// First slot of each channel within a bank; the second is three slots later.
const int FIRST[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};

// Offsets 0-5, 8-13 and 16-21 map to slots 0..17 of a bank and the gaps give -1, e.g. offset 0x0B
// gives slot 9 and 0x06 gives -1.
int regslot(int r) {
  if (r < 6) return r;
  if (r >= 8 && r < 14) return r - 2;
  if (r >= 16 && r < 22) return r - 4;
  return -1;
}

int val(const RefOpl& c, int ref) {
  if (ref < 0) return 0;
  if (ref >= 100) return c.slot[ref - 100].fbv;
  return c.slot[ref].out;
}

// Worked example: fnum 0x200 at block 4 gives KSLT[8] * 4 - 4 * 32 = 224 - 128 = 96 for both
// slots; ksv is block * 2 plus fnum bit 9, or bit 8 with nts set.
void set_kslv(RefOpl& c, RefChannel& ch) {
  ch.ksv = (ch.block << 1) | ((ch.fnum >> (9 - c.nts)) & 1);
  int att = KSLT[ch.fnum >> 6] * 4 - (8 - ch.block) * 32;
  c.slot[ch.s0].ksl_att = c.slot[ch.s1].ksl_att = att < 0 ? 0 : att;
}

void alg(RefOpl& c, int n) {
  RefChannel& ch = c.chan[n];
  RefSlot& a = c.slot[ch.s0];
  RefSlot& b = c.slot[ch.s1];
  // Rhythm channels keep the outputs set at register 0xBD; only channel 6 is modulated, slot 0 by
  // its own feedback and slot 1 by slot 0 unless con is set.
  if (ch.type == 3) {
    if (n == 6) {
      a.mod = 100 + ch.s0;
      b.mod = ch.con ? -1 : ch.s0;
    } else {
      a.mod = b.mod = -1;
    }
    return;
  }
  // A first four-operator channel clears its outputs and lets its partner build the routing of all
  // four slots.
  if (ch.type == 1) {
    for (int& o : ch.out) o = -1;
    alg(c, ch.pair);
    return;
  }
  if (ch.type == 2) {
    RefChannel& f = c.chan[ch.pair];
    int o1 = f.s0, o2 = f.s1, o3 = ch.s0, o4 = ch.s1;
    for (int& o : f.out) o = -1;
    for (int& o : ch.out) o = -1;
    c.slot[o1].mod = 100 + o1;
    // Worked example: first con 1 and second con 0 give code 2, so o1 plays alone and o2 modulates
    // o3, which modulates o4.
    int code = (f.con << 1) | ch.con;
    if (code == 0) {
      c.slot[o2].mod = o1, c.slot[o3].mod = o2, c.slot[o4].mod = o3, ch.out[0] = o4;
    } else if (code == 1) {
      c.slot[o2].mod = o1, c.slot[o3].mod = -1, c.slot[o4].mod = o3, ch.out[0] = o2, ch.out[1] = o4;
    } else if (code == 2) {
      c.slot[o2].mod = -1, c.slot[o3].mod = o2, c.slot[o4].mod = o3, ch.out[0] = o1, ch.out[1] = o4;
    } else {
      c.slot[o2].mod = -1, c.slot[o3].mod = o2, c.slot[o4].mod = -1;
      ch.out[0] = o1, ch.out[1] = o3, ch.out[2] = o4;
    }
    return;
  }
  // Two-operator routing: slot 0 always takes its own feedback; con 1 plays both slots, con 0
  // plays slot 1 modulated by slot 0.
  a.mod = 100 + ch.s0;
  for (int& o : ch.out) o = -1;
  if (ch.con) {
    b.mod = -1, ch.out[0] = ch.s0, ch.out[1] = ch.s1;
  } else {
    b.mod = ch.s0, ch.out[0] = ch.s1;
  }
}

void apply_fnum(RefOpl& c, int n) {
  RefChannel& ch = c.chan[n];
  // A linked second channel ignores its own frequency writes and follows its first, which copies
  // its values across.
  if (ch.type == 2) return;
  ch.fnum = ch.raw_fnum;
  ch.block = ch.raw_block;
  set_kslv(c, ch);
  if (ch.type == 1) {
    RefChannel& p = c.chan[ch.pair];
    p.fnum = ch.fnum, p.block = ch.block;
    set_kslv(c, p);
  }
}

void key(RefOpl& c, int n, bool on) {
  RefChannel& ch = c.chan[n];
  // Keying a linked second channel does nothing; keying its first sets bit 0 on all four slots and
  // leaves the rhythm bit alone.
  if (ch.type == 2) return;
  auto k = [&](int s) { c.slot[s].key = on ? c.slot[s].key | 1 : c.slot[s].key & ~1; };
  k(ch.s0), k(ch.s1);
  if (ch.type == 1) k(c.chan[ch.pair].s0), k(c.chan[ch.pair].s1);
}

// One slot, step by step as the chip's rules have it.
void slot_frame(RefOpl& c, int n) {
  RefSlot& s = c.slot[n];
  RefChannel& ch = c.chan[s.ch];
  // Feedback uses the two previous outputs before prev moves on; fb 0 gives none and fb 7 shifts
  // their sum right by 2.
  s.fbv = ch.fb ? (s.prev + s.out) >> (9 - ch.fb) : 0;
  s.prev = s.out;
  // Total attenuation: envelope level, total level in steps of 4, tremolo when am is set, and
  // key-scale attenuation.
  int e = s.level + s.tl * 4 + (s.am ? c.tremval : 0) + (s.ksl_att >> KSLS[s.ksl]);

  bool keyed = s.key != 0;
  // Keying a released slot restarts the attack from the current level.
  bool reset = keyed && s.state == 3;
  // Sustain holds (rate 0) when egt is set and otherwise falls at the release rate.
  int reg = reset ? s.ar : s.state == 0 ? s.ar : s.state == 1 ? s.dr : s.state == 2 ? (s.egt ? 0 : s.rr) : s.rr;
  int step = 0, high = 0;
  if (reg) {
    int ks = ch.ksv >> (s.ksr ? 0 : 2);
    // Worked example: reg 15 with ksv 15 and ksr 1 gives rate 75 and high 18, which bit 0x10 caps
    // at 15.
    int rate = ks + reg * 4;
    high = rate >> 2;
    if (high & 0x10) high = 15;
    int low = rate & 3;
    // Slow rates step by 1 only on some phase_flag samples, chosen by add, the position of egt's
    // lowest set bit.
    if (high < 12) {
      if (c.phase_flag) {
        int sum = high + c.add;
        step = sum == 12 ? 1 : sum == 13 ? (low >> 1) & 1 : sum == 14 ? low & 1 : 0;
      }
    } else {
      // Fast rates take high & 3 plus an increment from INC, at most 3 and at least phase_flag.
      step = (high & 3) + INC[low][c.tlo];
      if (step >= 4) step = 3;
      if (step == 0) step = c.phase_flag;
    }
  }
  int level = s.level;
  // Attack at rate 15 jumps straight to full volume on key-on.
  if (reset && high == 15) level = 0;
  bool off = (level & 0x1F8) == 0x1F8;
  // Outside attack, a level of 504 or more snaps to 511 and stops changing.
  if (s.state != 0 && !reset && off) level = 511;
  int inc = 0;
  int state = s.state;
  if (state == 0) {
    // Attack falls exponentially: from 511 at step 1 the level drops by (511 >> 3) + 1 = 64;
    // reaching 0 starts decay.
    if (level == 0)
      state = 1;
    else if (keyed && step > 0 && high != 15)
      inc = -((level >> (4 - step)) + 1);
  } else if (state == 1 && (level >> 4) == s.sl) {
    // A stored sl of 15 reads as 31, so decay then runs until level >> 4 is 31, near silence.
    state = 2;
  } else if (!off && !reset && step > 0) {
    inc = 1 << (step - 1);
  }
  s.level = (level + inc) & 0x1FF;
  if (reset) state = 0;
  // Without any key bit the slot is released, even on the sample that would reset it.
  if (!keyed) state = 3;
  s.state = state;

  int f = ch.fnum;
  // Vibrato offsets fnum by its bits 7-9: none at positions 0 and 4, half at odd ones, shifted by
  // vibshift and subtracted in positions 4-7.
  if (s.vib) {
    int r = (f >> 7) & 7;
    if (c.vibpos == 0 || c.vibpos == 4)
      r = 0;
    else if (c.vibpos & 1)
      r >>= 1;
    r >>= c.vibshift;
    f += c.vibpos >= 4 ? -r : r;
  }
  uint32_t base = uint32_t((f << ch.block) >> 1);
  // The phase is read before this sample's reset and step, so output lags the accumulator by one
  // sample.
  uint32_t phase = (s.acc >> 9) & 0x3FF;
  if (reset) s.acc = 0;
  s.acc = (s.acc + base * uint32_t(MT[s.mult]) / 2) & 0x7FFFF;

  // Slot 13 runs before slots 16 and 17, so they use its bits from this sample, while slot 13 uses
  // slot 17's from the previous one.
  if (n == 13) {
    c.hh2 = (phase >> 2) & 1, c.hh3 = (phase >> 3) & 1, c.hh7 = (phase >> 7) & 1, c.hh8 = (phase >> 8) & 1;
  }
  if (n == 17 && (c.rhy & 0x20)) c.tc3 = (phase >> 3) & 1, c.tc5 = (phase >> 5) & 1;
  if (c.rhy & 0x20) {
    uint32_t x = uint32_t((c.hh2 ^ c.hh7) | (c.hh3 ^ c.tc5) | (c.tc3 ^ c.tc5));
    if (n == 13) phase = (x << 9) | (x == (c.noise & 1) ? 0x34 : 0xD0);
    if (n == 16) phase = uint32_t(c.hh8 << 9) | ((uint32_t(c.hh8) ^ (c.noise & 1)) << 8);
    if (n == 17) phase = (x << 9) | 0x80;
  }
  // The noise register advances once per slot_frame call, so 36 times per sample.
  uint32_t bit = (c.noise ^ (c.noise >> 14)) & 1;
  c.noise = (c.noise >> 1) | (bit << 22);

  uint32_t p = uint32_t(int(phase) + val(c, s.mod)) & 0x3FF;
  // Quarter-wave folding: bit 0x100 mirrors the index into logsin.
  auto sine = [&](uint32_t q) { return logsin(int(q & 0x100 ? (q & 0xFF) ^ 0xFF : q & 0xFF)); };
  int lv = 0;
  bool neg = false;
  switch (s.wf) {
    case 0: lv = sine(p), neg = p & 0x200; break;
    // An attenuation of 0x1000 silences: x is then at least 4096, so a shift of 16 or more leaves
    // v at 0.
    case 1: lv = p & 0x200 ? 0x1000 : sine(p); break;
    case 2: lv = sine(p); break;
    case 3: lv = p & 0x100 ? 0x1000 : logsin(int(p & 0xFF)); break;
    case 4:
    case 5:
      lv = p & 0x200 ? 0x1000 : logsin(int(((p & 0x80 ? p ^ 0xFF : p) << 1) & 0xFF));
      neg = s.wf == 4 && (p & 0x300) == 0x100;
      break;
    case 6: lv = 0, neg = p & 0x200; break;
    default:
      if (p & 0x200) neg = true, p = (p & 0x1FF) ^ 0x1FF;
      // Waveform 7 uses the phase itself, times 8, as log attenuation, mirrored in the negative
      // half.
      lv = int(p << 3);
  }
  // Worked example: x 0 gives about 2042 * 2 = 4084 and x 256 about 2042; the cap 8191 shifts by
  // 31 to 0.
  int x = lv + (e << 3);
  if (x > 8191) x = 8191;
  int v = (expo(x & 0xFF) * 2) >> (x >> 8);
  // The sign is ~v, so a negative output is -(v + 1).
  s.out = int16_t(neg ? ~v : v);
}

int clamp(int v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

// Each channel's up to four references are summed and cut to int16_t, then added to outputs a and
// b as enabled; all 18 channels are read, so the other bank and the slots run after this mix count
// with last call's values.
void mix(RefOpl& c, int a, int b) {
  int m1 = 0, m2 = 0;
  for (RefChannel& ch : c.chan) {
    int16_t s = int16_t(val(c, ch.out[0]) + val(c, ch.out[1]) + val(c, ch.out[2]) + val(c, ch.out[3]));
    m1 += ch.en[a] ? s : 0;
    m2 += ch.en[b] ? s : 0;
  }
  c.mix[a] = m1;
  c.mix[b] = m2;
}

}  // namespace

RefOplPtr ref_opl_new() {
  RefOplPtr p(new RefOpl);
  RefOpl& c = *p;
  for (int n = 0; n < 18; n++) {
    RefChannel& ch = c.chan[n];
    // Worked example: channel 10 is bank 1, k 1, so slots 19 and 22 and partner 13; channels with
    // k of 6..8 have no partner.
    int bank = n / 9, k = n % 9;
    ch.s0 = 18 * bank + FIRST[k];
    ch.s1 = ch.s0 + 3;
    c.slot[ch.s0].ch = c.slot[ch.s1].ch = n;
    ch.pair = k < 3 ? n + 3 : k < 6 ? n - 3 : -1;
    alg(c, n);
  }
  return p;
}

void ref_opl_write(RefOpl* chip, uint16_t reg, uint8_t v) {
  RefOpl& c = *chip;
  // Worked example: register 0x1B3 has bank 1 and group 11 and addresses channel 9 + 3 = 12.
  int bank = (reg >> 8) & 1, low = reg & 0xFF, group = (reg >> 4) & 15;
  int sn = regslot(reg & 0x1F);
  RefSlot* s = sn >= 0 ? &c.slot[18 * bank + sn] : nullptr;
  int cn = (reg & 15) <= 8 ? 9 * bank + (reg & 15) : -1;
  if (group == 0) {
    // Register 0x104: bits 0-5 link channels 0-2 and 9-11 with the channels three above; linking
    // copies the first's frequency to the second, unlinking restores the second's written values.
    if (bank == 1 && low == 4) {
      for (int i = 0; i < 6; i++) {
        int n = i < 3 ? i : i + 6;
        RefChannel& a = c.chan[n];
        RefChannel& b = c.chan[a.pair];
        if (v & (1 << i)) {
          a.type = 1, b.type = 2;
          b.fnum = a.fnum, b.block = a.block;
          set_kslv(c, b);
          b.ksv = a.ksv;
        } else {
          a.type = b.type = 0;
          b.fnum = b.raw_fnum, b.block = b.raw_block;
          set_kslv(c, a);
          set_kslv(c, b);
        }
        alg(c, n);
        alg(c, a.pair);
      }
    }
    if (bank == 1 && low == 5) c.newm = v & 1;
    if (bank == 0 && low == 8) c.nts = (v >> 6) & 1;
    return;
  }
  // Slot groups 2-9 and 14-15; offsets without a slot are ignored.
  if ((group >= 2 && group <= 9) || group >= 14) {
    if (!s) return;
    if (group <= 3) {
      s->am = v >> 7, s->vib = (v >> 6) & 1, s->egt = (v >> 5) & 1, s->ksr = (v >> 4) & 1, s->mult = v & 15;
    } else if (group <= 5) {
      s->ksl = v >> 6, s->tl = v & 63;
    } else if (group <= 7) {
      s->ar = v >> 4, s->dr = v & 15;
    } else if (group <= 9) {
      s->sl = v >> 4 == 15 ? 31 : v >> 4, s->rr = v & 15;
    } else {
      // The waveform is masked when written, so a value written before newm is set keeps only two
      // bits.
      s->wf = c.newm ? v & 7 : v & 3;
    }
    return;
  }
  if (group == 11 && bank == 0 && low == 0xBD) {
    // tremval peaks at 105 >> 4 = 6, or 105 >> 2 = 26 with bit 0x80 set.
    c.tremshift = v & 0x80 ? 2 : 4;
    c.vibshift = v & 0x40 ? 0 : 1;
    c.rhy = v & 0x3F;
    if (c.rhy & 0x20) {
      for (int n = 6; n < 9; n++) c.chan[n].type = 3;
      // Channel 6 plays slot 1 twice and channels 7 and 8 play each slot twice, so rhythm slots
      // count at double weight.
      c.chan[6].out[0] = c.chan[6].out[1] = c.chan[6].s1;
      c.chan[6].out[2] = c.chan[6].out[3] = -1;
      for (int n = 7; n < 9; n++) {
        c.chan[n].out[0] = c.chan[n].out[1] = c.chan[n].s0;
        c.chan[n].out[2] = c.chan[n].out[3] = c.chan[n].s1;
      }
      for (int n = 6; n < 9; n++) alg(c, n);
      // Each rhythm bit sets bit 1 of a slot's key; bit 0x10 keys both slots of channel 6.
      auto rk = [&](int sl, int bit) { c.slot[sl].key = (v & bit) ? c.slot[sl].key | 2 : c.slot[sl].key & ~2; };
      rk(12, 0x10), rk(15, 0x10), rk(16, 0x08), rk(14, 0x04), rk(17, 0x02), rk(13, 0x01);
    } else {
      for (int n = 6; n < 9; n++) c.chan[n].type = 0, alg(c, n);
      // Leaving rhythm mode restores two-operator routing and clears only the rhythm key bits.
      for (int sl = 12; sl < 18; sl++) c.slot[sl].key &= ~2;
    }
    return;
  }
  if (group >= 10 && group <= 12) {
    // Low nibbles 9-15 address no channel and are ignored.
    if (cn < 0) return;
    RefChannel& ch = c.chan[cn];
    if (group == 10) {
      ch.raw_fnum = (ch.raw_fnum & 0x300) | v;
      apply_fnum(c, cn);
    } else if (group == 11) {
      ch.raw_fnum = (ch.raw_fnum & 0xFF) | ((v & 3) << 8);
      ch.raw_block = (v >> 2) & 7;
      apply_fnum(c, cn);
      key(c, cn, v & 0x20);
    } else {
      ch.fb = (v >> 1) & 7, ch.con = v & 1;
      alg(c, cn);
      // Without newm outputs 0 and 1 are always on and 2 and 3 off, whatever the bits.
      ch.en[0] = (v & 0x10) || !c.newm;
      ch.en[1] = (v & 0x20) || !c.newm;
      ch.en[2] = (v & 0x40) && c.newm;
      ch.en[3] = (v & 0x80) && c.newm;
    }
  }
}

void ref_opl_generate(RefOpl* chip, int16_t out[4]) {
  RefOpl& c = *chip;
  // Outputs 1 and 3 are the previous call's bank-1 mix, read before slots 18-35 change it.
  out[1] = int16_t(clamp(c.mix[1]));
  out[3] = int16_t(clamp(c.mix[3]));
  for (int n = 0; n < 15; n++) slot_frame(c, n);
  mix(c, 0, 2);
  for (int n = 15; n < 18; n++) slot_frame(c, n);
  out[0] = int16_t(clamp(c.mix[0]));
  out[2] = int16_t(clamp(c.mix[2]));
  for (int n = 18; n < 33; n++) slot_frame(c, n);
  mix(c, 1, 3);
  for (int n = 33; n < 36; n++) slot_frame(c, n);
  // Tremolo moves every 64 samples over a triangle 0..105..0; vibrato moves every 1024 samples
  // over 8 positions.
  if ((c.timer & 0x3F) == 0x3F) c.trempos = (c.trempos + 1) % 210;
  c.tremval = (c.trempos < 105 ? c.trempos : 210 - c.trempos) >> c.tremshift;
  if ((c.timer & 0x3FF) == 0x3FF) c.vibpos = (c.vibpos + 1) & 7;
  c.timer = (c.timer + 1) & 0xFFFF;
  // add is one more than the index of egt's lowest set bit among bits 0-12, or 0 if none.
  if (c.phase_flag) {
    c.add = 0;
    for (int b = 0; b <= 12; b++)
      if (c.egt & (uint64_t(1) << b)) {
        c.add = b + 1;
        break;
      }
    c.tlo = int(c.egt & 3);
  }
  if (c.phase_flag || c.carry) {
    // After the wrap, carry makes the next sample count too, even when phase_flag is off.
    if (c.egt == (uint64_t(1) << 36) - 1) {
      c.egt = 0, c.carry = 1;
    } else {
      c.egt++, c.carry = 0;
    }
  }
  // With phase_flag toggling, egt otherwise advances every second sample.
  c.phase_flag ^= 1;
}

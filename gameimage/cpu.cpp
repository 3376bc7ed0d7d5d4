/*
 * Interprets 16-bit real-mode x86 code (the 8086 set plus PUSHA/POPA, PUSH and IMUL with
 * immediates, shifts by an immediate and LEAVE) on a 1 MB byte array owned by CpuState.
 * cpu_call_far pushes a call's argument words and a sentinel return address, then steps until IP
 * comes back to that sentinel, the instruction budget runs out or an instruction sets error; it
 * returns AX or -1. Exec is instantiated four times depending on whether the mem_access and
 * opcode_counts hooks are set, so the plain path pays nothing for them. Ports, interrupts and
 * tracing go out through optional callbacks in the state.
 */
#include "gameimage/cpu.h"

#include <array>
#include <bit>
#include <new>

// Byte registers are addressed inside the word registers.
static_assert(std::endian::native == std::endian::little);

namespace {

// Short names for the FLAGS bits. ARITH groups the six status flags that arithmetic writes, and it
// is set_arith's default mask.
constexpr uint16_t CF = CPU_FLAG_CF;
constexpr uint16_t PF = CPU_FLAG_PF;
constexpr uint16_t AF = CPU_FLAG_AF;
constexpr uint16_t ZF = CPU_FLAG_ZF;
constexpr uint16_t SF = CPU_FLAG_SF;
constexpr uint16_t DF = CPU_FLAG_DF;
constexpr uint16_t OF = CPU_FLAG_OF;
constexpr uint16_t ARITH = CF | PF | AF | ZF | SF | OF;
// What PUSHF, POPF and IRET keep of FLAGS; bit 1 always reads 1.
constexpr uint16_t FLAGS_STORED = 0x0FD5;

// These values are used directly as regs[] and sregs[] indices. The decoder indexes with op & 7,
// ModR/M fields and (op >> 3) & 3 without any table, so these numbers must match the instruction
// encoding's register order.
constexpr int AX = CPU_AX, CX = CPU_CX, DX = CPU_DX, BX = CPU_BX;
constexpr int SP = CPU_SP, BP = CPU_BP, SI = CPU_SI, DI = CPU_DI;
constexpr int ES = CPU_ES, CS = CPU_CS, SS = CPU_SS, DS = CPU_DS;

// A segment made only of prefixes never reaches an opcode; the step gives up
// once the whole 64 KB has been fetched as prefixes.
constexpr uint32_t PREFIX_LIMIT = 0x10000;

// SF, ZF and PF of a byte result.
constexpr std::array<uint8_t, 256> make_szp8() {
  // Counts the set bits of each byte value. PF is set for an even count, ZF only for 0, SF for bit
  // 7. For example, 3 gives PF; 0 gives PF | ZF; 0x80 gives SF only.
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; v++) {
    int bits = 0;
    for (int b = 0; b < 8; b++) bits += (v >> b) & 1;
    t[size_t(v)] = uint8_t(((bits & 1) ? 0 : PF) | (v == 0 ? ZF : 0) | (v & 0x80 ? SF : 0));
  }
  return t;
}
// Built at compile time, so flag lookup for a byte result is a single table read.
constexpr std::array<uint8_t, 256> SZP8 = make_szp8();

template <int W>
inline uint32_t szp(uint32_t r) {
  if constexpr (W == 8) {
    return SZP8[r];
  } else {
    // For a word, PF still comes from the low byte only, and bit 15 shifted down 8 lands on SF's
    // bit 7. For example, 0x8000 gives PF (low byte 0) and SF, but not ZF.
    return (SZP8[r & 0xFF] & PF) | (r == 0 ? ZF : 0) | ((r >> 8) & SF);
  }
}

// The sign bit of a W-bit value moved to OF's place.
template <int W>
inline uint32_t to_of(uint32_t sign_bit) {
  if constexpr (W == 8) {
    // OF is bit 11. A byte's sign 0x80 moves up 4 places and a word's 0x8000 moves down 4, and
    // both land on 0x800.
    return sign_bit << 4;
  } else {
    return sign_bit >> 4;
  }
}

// Segment x 16 + offset, wrapped to 20 bits. FFFF:0010 gives 0x100000, which wraps to address 0.
inline uint32_t linear(uint32_t base, uint32_t offset) { return (base + offset) & 0xFFFFF; }

// The decoder of one state: step() runs one instruction. It keeps IP to
// itself between steps; sync() hands it back to the state (hooks see it
// there). MEM: mem_access is set; HIST: opcode_counts is set. The variant
// without either reads memory directly.
template <bool MEM, bool HIST>
class Exec {
 public:
  // Takes a copy of IP at construction. Until sync(), the state's ip is stale; interrupt() and the
  // trace hook write it back before calling out.
  explicit Exec(CpuState& s) : s_(s), m_(s.memory.get()), ip_(s.ip) {}

  uint16_t ip() const { return ip_; }
  void sync() { s_.ip = ip_; }
  // CS x 16 + IP of the last instruction's start.
  int32_t start() const { return start_; }

  // Runs one instruction: reads prefixes, reports to the trace hook, executes, then counts and
  // records any fault.
  void step() {
    const uint16_t cs0 = s_.sregs[CS];
    const uint16_t ip0 = ip_;
    cs_base_ = uint32_t(cs0) << 4;
    start_ = int32_t(cs_base_ + ip0);
    // Override and REP come only from this instruction's own prefixes and never carry over to the
    // next one.
    ovr_ = -1;
    rep_ = 0;
    uint8_t op = 0;
    bool only_prefixes = false;
    for (uint32_t fetched = 0;; fetched++) {
      if (fetched == PREFIX_LIMIT) {
        only_prefixes = true;
        s_.error = CPU_ERR_OPCODE;
        break;
      }
      op = fetch8();
      if constexpr (HIST) s_.opcode_counts[op]++;
      // (op >> 3) & 3 gives 0, 1, 2, 3 for 0x26, 0x2E, 0x36, 0x3E, and that value is used as the
      // sregs index. If several overrides appear, the last one wins.
      if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E) {
        ovr_ = (op >> 3) & 3;
        s_.segment_override = ovr_;
      } else if (op == 0xF2 || op == 0xF3) {
        // Only the last REP prefix counts. LOCK (0xF0) is read and ignored, and any other byte
        // ends the prefix run as the opcode.
        rep_ = op;
      } else if (op != 0xF0) {
        break;
      }
    }
    if (!only_prefixes) {
      // The hook sees the IP of the first prefix, not the opcode's IP, along with CS and the
      // opcode.
      if (s_.trace) {
        s_.ip = ip0;
        s_.trace(s_.user, &s_, cs0, ip0, op);
      }
      execute(op);
    }
    // Every step is counted, including one that faulted or never reached an opcode; the budget
    // check sees those too.
    s_.instructions++;
    // The field is -1 between instructions; only a prefixed one sets it.
    if (ovr_ >= 0) s_.segment_override = -1;
    // On any error, fault_address is the linear address where the instruction (first prefix
    // included) began.
    if (s_.error) s_.fault_address = start_;
  }

 private:
  CpuState& s_;
  uint8_t* const m_;
  uint16_t ip_;
  uint32_t cs_base_ = 0;
  int32_t start_ = 0;
  int ovr_ = -1;
  uint8_t rep_ = 0;
  // The current ModR/M operand.
  uint8_t reg_ = 0;
  uint8_t rm_ = 0;
  bool is_reg_ = false;
  uint32_t ea_base_ = 0;
  uint16_t ea_ = 0;

  // Memory.
  uint8_t rd8(uint32_t a) {
    if constexpr (MEM) {
      if (!s_.mem_access(s_.user, a, false)) {
        s_.error = CPU_ERR_MEMORY;
        return 0;
      }
    }
    return m_[a];
  }
  // A refused write is dropped, and the instruction goes on.
  void wr8(uint32_t a, uint8_t v) {
    if constexpr (MEM) {
      if (!s_.mem_access(s_.user, a, true)) {
        s_.error = CPU_ERR_MEMORY;
        return;
      }
    }
    m_[a] = v;
  }
  // Words are two bytes; the second wraps inside the segment.
  uint16_t rd16(uint32_t base, uint16_t off) {
    // The second byte's offset wraps to 16 bits first, so a word at offset 0xFFFF takes its high
    // byte from offset 0 of the same segment.
    uint8_t lo = rd8(linear(base, off));
    uint8_t hi = rd8(linear(base, uint16_t(off + 1)));
    return uint16_t(lo | (hi << 8));
  }
  void wr16(uint32_t base, uint16_t off, uint16_t v) {
    wr8(linear(base, off), uint8_t(v));
    wr8(linear(base, uint16_t(off + 1)), uint8_t(v >> 8));
  }
  uint32_t seg_base(int seg) const { return uint32_t(s_.sregs[seg]) << 4; }
  uint32_t data_base() const { return seg_base(ovr_ >= 0 ? ovr_ : DS); }

  // Code is fetched through rd8, so the memory hook sees instruction bytes too. IP wraps within
  // CS.
  uint8_t fetch8() {
    uint8_t v = rd8(linear(cs_base_, ip_));
    ip_++;
    return v;
  }
  uint16_t fetch16() {
    uint8_t lo = fetch8();
    uint8_t hi = fetch8();
    return uint16_t(lo | (hi << 8));
  }

  // Registers.
  uint16_t& r16(int r) { return s_.regs[r]; }
  // Byte registers 0-3 are the low bytes of regs[0..3] and 4-7 are their high bytes. For example,
  // r = 4 gives index 1, the high byte of regs[0], and r = 1 gives index 2, the low byte of
  // regs[1].
  uint8_t& r8(int r) { return reinterpret_cast<uint8_t*>(s_.regs)[((r & 3) << 1) | (r >> 2)]; }

  void push(uint16_t v) {
    // SP is lowered before the store, wrapping from 0 to 0xFFFE.
    uint16_t sp = uint16_t(s_.regs[SP] - 2);
    s_.regs[SP] = sp;
    wr16(seg_base(SS), sp, v);
  }
  uint16_t pop() {
    uint16_t sp = s_.regs[SP];
    uint16_t v = rd16(seg_base(SS), sp);
    s_.regs[SP] = uint16_t(sp + 2);
    return v;
  }

  // ModR/M.
  void modrm() {
    // Decodes the ModR/M byte and, for a memory operand, its displacement. This fetches every
    // operand byte before any immediate, so callers fetch immediates only after modrm().
    uint8_t b = fetch8();
    int mod = b >> 6;
    reg_ = (b >> 3) & 7;
    rm_ = b & 7;
    is_reg_ = mod == 3;
    if (is_reg_) return;
    uint32_t off = 0;
    int seg = DS;
    // The sum is formed in 32 bits and cut to 16 bits in ea_. With BX = 0xFFFF and SI = 2, the
    // offset is 0x0001.
    switch (rm_) {
      case 0: off = uint32_t(s_.regs[BX]) + s_.regs[SI]; break;
      case 1: off = uint32_t(s_.regs[BX]) + s_.regs[DI]; break;
      // Addresses built on BP default to the stack segment; all others default to DS.
      case 2: off = uint32_t(s_.regs[BP]) + s_.regs[SI]; seg = SS; break;
      case 3: off = uint32_t(s_.regs[BP]) + s_.regs[DI]; seg = SS; break;
      case 4: off = s_.regs[SI]; break;
      case 5: off = s_.regs[DI]; break;
      case 6:
        // mod 0 with rm 6 is a plain 16-bit address, not [BP].
        if (mod == 0) {
          off = fetch16();
        } else {
          off = s_.regs[BP];
          seg = SS;
        }
        break;
      default: off = s_.regs[BX]; break;
    }
    if (mod == 1) {
      // An 8-bit displacement is sign-extended, so 0xFF subtracts 1.
      off += uint32_t(int32_t(int8_t(fetch8())));
    } else if (mod == 2) {
      off += fetch16();
    }
    ea_ = uint16_t(off);
    // A segment override replaces the default segment, the SS default of BP forms included.
    ea_base_ = seg_base(ovr_ >= 0 ? ovr_ : seg);
  }
  // Register operands index the byte registers by rm_; memory operands use the address fixed by
  // modrm().
  uint8_t get_rm8() { return is_reg_ ? r8(rm_) : rd8(linear(ea_base_, ea_)); }
  void set_rm8(uint8_t v) {
    if (is_reg_) {
      r8(rm_) = v;
    } else {
      wr8(linear(ea_base_, ea_), v);
    }
  }
  uint16_t get_rm16() { return is_reg_ ? s_.regs[rm_] : rd16(ea_base_, ea_); }
  void set_rm16(uint16_t v) {
    if (is_reg_) {
      s_.regs[rm_] = v;
    } else {
      wr16(ea_base_, ea_, v);
    }
  }
  // The word after the operand (the segment of a far pointer).
  uint16_t get_rm16_next() { return rd16(ea_base_, uint16_t(ea_ + 2)); }

  // Replaces only the bits in mask and leaves every other FLAGS bit as it was.
  void set_arith(uint32_t f, uint16_t mask = ARITH) { s_.flags = uint16_t((s_.flags & ~mask) | f); }

  // ADD OR ADC SBB AND SUB XOR CMP.
  template <int W>
  uint32_t alu(int op, uint32_t a, uint32_t b) {
    constexpr uint32_t MASK = W == 8 ? 0xFF : 0xFFFF;
    constexpr uint32_t SIGN = W == 8 ? 0x80 : 0x8000;
    uint32_t r;
    uint32_t f = 0;
    switch (op) {
      case 0:
      case 2: {
        uint32_t c = op == 2 ? (s_.flags & CF) : 0;
        r = a + b + c;
        // Overflow is when both inputs have the same sign and the result's sign differs. For
        // example, 0x7F + 1 = 0x80 sets OF.
        f = ((r >> W) & 1) | ((a ^ b ^ r) & AF) | to_of<W>((a ^ r) & (b ^ r) & SIGN);
        break;
      }
      case 1: r = a | b; break;
      case 4: r = a & b; break;
      case 6: r = a ^ b; break;
      default: {
        // Case 7 (CMP) computes the same result as SUB. The caller decides not to store it.
        uint32_t c = op == 3 ? (s_.flags & CF) : 0;
        r = a - b - c;
        f = ((r >> W) & 1) | ((a ^ b ^ r) & AF) | to_of<W>((a ^ b) & (a ^ r) & SIGN);
        break;
      }
    }
    r &= MASK;
    set_arith(f | szp<W>(r));
    return r;
  }
  // CF is outside the mask, so INC and DEC keep the carry. OF is set only when 0x80 decrements to
  // 0x7F or 0x7F increments to 0x80 (or the word equivalents).
  template <int W>
  uint32_t inc_dec(uint32_t a, bool dec) {
    constexpr uint32_t MASK = W == 8 ? 0xFF : 0xFFFF;
    constexpr uint32_t SIGN = W == 8 ? 0x80 : 0x8000;
    uint32_t r;
    uint32_t of;
    if (dec) {
      r = (a - 1) & MASK;
      of = to_of<W>(a & (a ^ r) & SIGN);
    } else {
      r = (a + 1) & MASK;
      of = to_of<W>(r & (a ^ r) & SIGN);
    }
    set_arith(((a ^ r) & AF) | of | szp<W>(r), ARITH & ~CF);
    return r;
  }
  template <int W>
  void logic_flags(uint32_t r) {
    set_arith(szp<W>(r));
  }

  // Group 2; count is already reduced to 1..31.
  template <int W>
  uint32_t shift(int op, uint32_t v, unsigned n) {
    constexpr uint32_t MASK = W == 8 ? 0xFF : 0xFFFF;
    constexpr unsigned TOP = W - 1;
    uint32_t r;
    uint32_t cf;
    switch (op) {
      case 0: {  // ROL
        // A count that is a multiple of W leaves the value as it is but still sets CF from bit 0.
        // For example, ROL of 0x81 by 1 gives 0x03 with CF = 1 and OF = 1.
        unsigned k = n % W;
        r = k ? ((v << k) | (v >> (W - k))) & MASK : v;
        cf = r & 1;
        set_arith(cf | ((((r >> TOP) ^ cf) & 1) << 11), CF | OF);
        return r;
      }
      case 1: {  // ROR
        unsigned k = n % W;
        r = k ? ((v >> k) | (v << (W - k))) & MASK : v;
        cf = (r >> TOP) & 1;
        set_arith(cf | ((((r >> TOP) ^ (r >> (TOP - 1))) & 1) << 11), CF | OF);
        return r;
      }
      case 2: {  // RCL
        cf = s_.flags & CF;
        // Through-carry rotates go one bit per pass, up to 31 passes, with the carry acting as bit
        // W.
        for (unsigned i = 0; i < n; i++) {
          uint32_t out = (v >> TOP) & 1;
          v = ((v << 1) | cf) & MASK;
          cf = out;
        }
        set_arith(cf | ((((v >> TOP) ^ cf) & 1) << 11), CF | OF);
        return v;
      }
      case 3: {  // RCR
        cf = s_.flags & CF;
        uint32_t of = 0;
        for (unsigned i = 0; i < n; i++) {
          of = cf ^ ((v >> TOP) & 1);
          uint32_t out = v & 1;
          v = (v >> 1) | (cf << TOP);
          cf = out;
        }
        set_arith(cf | (of << 11), CF | OF);
        return v;
      }
      case 5: {  // SHR
        // A count up to W takes CF from the last bit shifted out. A count beyond W clears both the
        // value and CF. OF gets the original top bit.
        if (n <= W) {
          cf = (v >> (n - 1)) & 1;
          r = v >> n;
        } else {
          cf = 0;
          r = 0;
        }
        set_arith(cf | (((v >> TOP) & 1) << 11) | szp<W>(r));
        return r;
      }
      case 7: {  // SAR
        // A count of W or more saturates to a fill of the sign bit. For example, 0x80 shifted by
        // 10 gives 0xFF with CF = 1.
        unsigned k = n < W ? n : W;
        int32_t sv = W == 8 ? int32_t(int8_t(v)) : int32_t(int16_t(v));
        cf = uint32_t(sv >> (k - 1)) & 1;
        r = uint32_t(sv >> k) & MASK;
        set_arith(cf | szp<W>(r));
        return r;
      }
      default: {  // SHL, SAL
        if (n <= W) {
          // For n = W, CF is the original bit 0 and the result is 0.
          cf = (v >> (W - n)) & 1;
          r = (v << n) & MASK;
        } else {
          cf = 0;
          r = 0;
        }
        set_arith(cf | ((((r >> TOP) ^ cf) & 1) << 11) | szp<W>(r));
        return r;
      }
    }
  }
  void group2_byte(unsigned count) {
    uint8_t v = get_rm8();
    // The count keeps 5 bits. A count that reduces to 0 writes nothing and leaves the flags
    // untouched, although a memory operand has already been read.
    count &= 0x1F;
    if (count) set_rm8(uint8_t(shift<8>(reg_, v, count)));
  }
  void group2_word(unsigned count) {
    uint16_t v = get_rm16();
    count &= 0x1F;
    if (count) set_rm16(uint16_t(shift<16>(reg_, v, count)));
  }

  void interrupt(uint8_t n) {
    // The hook sees IP after the instruction. It may move CS:IP, and returning true means it
    // handled the interrupt, so ip_ is reloaded from the state. If there is no hook or it returns
    // false, the run stops with CPU_ERR_INTERRUPT.
    s_.ip = ip_;
    if (s_.interrupt && s_.interrupt(s_.user, &s_, n)) {
      ip_ = s_.ip;
      return;
    }
    s_.error = CPU_ERR_INTERRUPT;
  }

  void group3_byte() {
    uint8_t v = get_rm8();
    switch (reg_) {
      case 0:
      // TEST's immediate follows the displacement, so it is fetched after get_rm8, which itself
      // fetches nothing.
      case 1: logic_flags<8>(uint32_t(v & fetch8())); break;
      case 2: set_rm8(uint8_t(~v)); break;
      case 3: set_rm8(uint8_t(alu<8>(5, 0, v))); break;
      case 4: {
        uint32_t p = uint32_t(r8(0)) * v;
        s_.regs[AX] = uint16_t(p);
        // AX = AL x r/m8. CF and OF are set when AH is non-zero; AF is left as it was.
        set_arith((p >> 8 ? CF | OF : 0) | SZP8[p & 0xFF], ARITH & ~AF);
        break;
      }
      case 5: {
        int32_t p = int32_t(int8_t(r8(0))) * int32_t(int8_t(v));
        s_.regs[AX] = uint16_t(p);
        // IMUL's CF/OF show that the product does not fit sign-extended in AL. For example, 0x10 x
        // 0x10 = 0x100 sets both.
        set_arith((p != int8_t(p) ? CF | OF : 0) | SZP8[uint32_t(p) & 0xFF], ARITH & ~AF);
        break;
      }
      case 6: {
        uint32_t n = s_.regs[AX];
        // A zero divisor or a quotient over 0xFF goes to interrupt 0 and leaves AX unchanged. For
        // example, 0x1000 / 0x10 = 0x100 overflows.
        if (v == 0 || n / v > 0xFF) {
          interrupt(0);
          break;
        }
        // Stores the quotient in AL and the remainder in AH.
        s_.regs[AX] = uint16_t((n % v) << 8 | (n / v));
        break;
      }
      default: {
        int32_t n = int16_t(s_.regs[AX]);
        int32_t d = int8_t(v);
        if (d == 0) {
          interrupt(0);
          break;
        }
        // C++ division truncates toward zero, so the remainder takes the dividend's sign. For
        // example, -7 / 2 gives AL = 0xFD (-3) and AH = 0xFF (-1).
        int32_t q = n / d;
        if (q < -128 || q > 127) {
          interrupt(0);
          break;
        }
        int32_t rem = n % d;
        s_.regs[AX] = uint16_t(((uint32_t(rem) & 0xFF) << 8) | (uint32_t(q) & 0xFF));
        break;
      }
    }
  }
  void group3_word() {
    uint16_t v = get_rm16();
    switch (reg_) {
      case 0:
      case 1: logic_flags<16>(uint32_t(v & fetch16())); break;
      case 2: set_rm16(uint16_t(~v)); break;
      case 3: set_rm16(uint16_t(alu<16>(5, 0, v))); break;
      case 4: {
        // The word forms use DX:AX: MUL puts the high half in DX, and DIV divides DX:AX.
        uint32_t p = uint32_t(s_.regs[AX]) * v;
        s_.regs[AX] = uint16_t(p);
        s_.regs[DX] = uint16_t(p >> 16);
        set_arith((p >> 16 ? CF | OF : 0) | szp<16>(p & 0xFFFF), ARITH & ~AF);
        break;
      }
      case 5: {
        int32_t p = int32_t(int16_t(s_.regs[AX])) * int32_t(int16_t(v));
        s_.regs[AX] = uint16_t(p);
        s_.regs[DX] = uint16_t(uint32_t(p) >> 16);
        set_arith((p != int16_t(p) ? CF | OF : 0) | szp<16>(uint32_t(p) & 0xFFFF), ARITH & ~AF);
        break;
      }
      case 6: {
        uint32_t n = (uint32_t(s_.regs[DX]) << 16) | s_.regs[AX];
        // If the quotient does not fit 16 bits, it is a divide error just like a zero divisor. For
        // example, 0x10000 / 1 overflows.
        if (v == 0 || n / v > 0xFFFF) {
          interrupt(0);
          break;
        }
        s_.regs[AX] = uint16_t(n / v);
        s_.regs[DX] = uint16_t(n % v);
        break;
      }
      default: {
        // 64-bit, so that -2147483648 / -1 is an ordinary overflow.
        int64_t n = int32_t((uint32_t(s_.regs[DX]) << 16) | s_.regs[AX]);
        int64_t d = int16_t(v);
        if (d == 0) {
          interrupt(0);
          break;
        }
        int64_t q = n / d;
        if (q < -32768 || q > 32767) {
          interrupt(0);
          break;
        }
        s_.regs[AX] = uint16_t(uint64_t(q));
        s_.regs[DX] = uint16_t(uint64_t(n % d));
        break;
      }
    }
  }

  // String instructions: one element, or the whole REP repetition.
  int step_size(int w) const { return s_.flags & DF ? -w : w; }

  // Without REP one element; with it CX elements, cut short by a refused
  // memory byte or where done() holds after an element (REPE / REPNE).
  template <class One, class Done>
  void repeat(One&& one, Done&& done) {
    // The whole repetition happens inside one step and counts as one instruction. With REP and CX
    // = 0, nothing happens.
    if (!rep_) {
      one();
      return;
    }
    uint16_t cx = s_.regs[CX];
    while (cx) {
      one();
      cx--;
      if (done()) break;
      // Only the hooked variants can stop on a refused byte; the direct path never sets a memory
      // error.
      if (MEM && s_.error) break;
    }
    // CX is written back with the elements still left, so a repetition cut short shows how far it
    // got.
    s_.regs[CX] = cx;
  }
  template <class One>
  void repeat(One&& one) {
    repeat(one, [] { return false; });
  }

  template <int W>
  void movs() {
    // The source honours a segment override; the destination is always ES. SI and DI wrap at 16
    // bits and are written back once, after the loop.
    const uint32_t src = data_base();
    const uint32_t dst = seg_base(ES);
    const uint16_t d = uint16_t(step_size(W / 8));
    uint16_t si = s_.regs[SI];
    uint16_t di = s_.regs[DI];
    auto one = [&] {
      if constexpr (W == 8) {
        wr8(linear(dst, di), rd8(linear(src, si)));
      } else {
        wr16(dst, di, rd16(src, si));
      }
      si = uint16_t(si + d);
      di = uint16_t(di + d);
    };
    repeat(one);
    s_.regs[SI] = si;
    s_.regs[DI] = di;
  }
  template <int W>
  void stos() {
    const uint32_t dst = seg_base(ES);
    const uint16_t d = uint16_t(step_size(W / 8));
    // The value is read once, so a 16-bit store repeats AX exactly.
    const uint16_t v = s_.regs[AX];
    uint16_t di = s_.regs[DI];
    auto one = [&] {
      if constexpr (W == 8) {
        wr8(linear(dst, di), uint8_t(v));
      } else {
        wr16(dst, di, v);
      }
      di = uint16_t(di + d);
    };
    repeat(one);
    s_.regs[DI] = di;
  }
  template <int W>
  void lods() {
    const uint32_t src = data_base();
    const uint16_t d = uint16_t(step_size(W / 8));
    uint16_t si = s_.regs[SI];
    auto one = [&] {
      if constexpr (W == 8) {
        // A repeated LODS leaves AL/AX holding the last element.
        r8(0) = rd8(linear(src, si));
      } else {
        s_.regs[AX] = rd16(src, si);
      }
      si = uint16_t(si + d);
    };
    repeat(one);
    s_.regs[SI] = si;
  }
  // CMPS (cmps = true) and SCAS: the repetition also stops on ZF.
  template <int W>
  void compare(bool cmps) {
    const uint32_t src = data_base();
    const uint32_t dst = seg_base(ES);
    const uint16_t d = uint16_t(step_size(W / 8));
    // SI and DI advance in the registers after each element, so a REPE/REPNE stop leaves them just
    // past the element that ended it.
    auto one = [&] {
      uint32_t a;
      uint32_t b;
      if constexpr (W == 8) {
        a = cmps ? rd8(linear(src, s_.regs[SI])) : r8(0);
        b = rd8(linear(dst, s_.regs[DI]));
      } else {
        a = cmps ? rd16(src, s_.regs[SI]) : s_.regs[AX];
        b = rd16(dst, s_.regs[DI]);
      }
      // Computes a - b like CMP, which sets the flags but stores nothing.
      alu<W>(7, a, b);
      if (cmps) s_.regs[SI] = uint16_t(s_.regs[SI] + d);
      s_.regs[DI] = uint16_t(s_.regs[DI] + d);
    };
    // REPE (0xF3) stops when ZF clears, that is on a mismatch. REPNE stops when ZF is set.
    const uint16_t stop_zf = rep_ == 0xF3 ? 0 : ZF;
    repeat(one, [&] { return (s_.flags & ZF) == stop_zf; });
  }

  bool condition(int c) const {
    uint16_t f = s_.flags;
    bool r;
    // Pairs of conditional-jump codes share a test, and the odd code of each pair negates it. For
    // example, 0x74 (c = 4) jumps on ZF and 0x75 on !ZF; c >> 1 = 6 tests SF != OF.
    switch (c >> 1) {
      case 0: r = f & OF; break;
      case 1: r = f & CF; break;
      case 2: r = f & ZF; break;
      case 3: r = f & (CF | ZF); break;
      case 4: r = f & SF; break;
      case 5: r = f & PF; break;
      case 6: r = !(f & SF) != !(f & OF); break;
      default: r = (f & ZF) || (!(f & SF) != !(f & OF)); break;
    }
    return r != bool(c & 1);
  }
  void jump_rel8(bool taken) {
    // The displacement is always fetched, so IP passes it whether or not the jump is taken. The
    // jump is then relative to the next instruction.
    uint16_t d = uint16_t(int16_t(int8_t(fetch8())));
    if (taken) ip_ = uint16_t(ip_ + d);
  }

  // Reads with no port hook return 0xFF, and writes with no hook are dropped.
  uint8_t in8(uint16_t port) { return s_.port_in ? s_.port_in(s_.user, port) : 0xFF; }
  void out8(uint16_t port, uint8_t v) {
    if (s_.port_out) s_.port_out(s_.user, port, v);
  }
  // A word port is two byte accesses, port then port + 1.
  void in_word(uint16_t port) {
    uint8_t lo = in8(port);
    uint8_t hi = in8(uint16_t(port + 1));
    s_.regs[AX] = uint16_t(lo | (hi << 8));
  }
  void out_word(uint16_t port) {
    uint16_t v = s_.regs[AX];
    out8(port, uint8_t(v));
    out8(uint16_t(port + 1), uint8_t(v >> 8));
  }

  void unsupported() { s_.error = CPU_ERR_OPCODE; }

  // Dispatches one opcode. Every operand byte comes through fetch8/fetch16 in encoding order, so
  // the order of modrm() and immediate fetches within a case matters.
  void execute(uint8_t op) {
    switch (op) {
      // ALU: r/m,reg; reg,r/m; AL,imm8; AX,imm16.
      case 0x00: case 0x08: case 0x10: case 0x18: case 0x20: case 0x28: case 0x30: case 0x38: {
        modrm();
        uint32_t r = alu<8>(op >> 3, get_rm8(), r8(reg_));
        if (op < 0x38) set_rm8(uint8_t(r));
        break;
      }
      case 0x01: case 0x09: case 0x11: case 0x19: case 0x21: case 0x29: case 0x31: case 0x39: {
        modrm();
        uint32_t r = alu<16>(op >> 3, get_rm16(), s_.regs[reg_]);
        if (op < 0x38) set_rm16(uint16_t(r));
        break;
      }
      case 0x02: case 0x0A: case 0x12: case 0x1A: case 0x22: case 0x2A: case 0x32: case 0x3A: {
        modrm();
        uint32_t r = alu<8>(op >> 3, r8(reg_), get_rm8());
        if (op < 0x38) r8(reg_) = uint8_t(r);
        break;
      }
      case 0x03: case 0x0B: case 0x13: case 0x1B: case 0x23: case 0x2B: case 0x33: case 0x3B: {
        modrm();
        uint32_t r = alu<16>(op >> 3, s_.regs[reg_], get_rm16());
        if (op < 0x38) s_.regs[reg_] = uint16_t(r);
        break;
      }
      case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x34: case 0x3C: {
        uint32_t r = alu<8>(op >> 3, r8(0), fetch8());
        if (op < 0x38) r8(0) = uint8_t(r);
        break;
      }
      case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x35: case 0x3D: {
        uint32_t r = alu<16>(op >> 3, s_.regs[AX], fetch16());
        if (op < 0x38) s_.regs[AX] = uint16_t(r);
        break;
      }
      // (op >> 3) & 3 selects the segment register: 0x06 gives index 0 and 0x1E gives index 3.
      case 0x06: case 0x0E: case 0x16: case 0x1E: push(s_.sregs[(op >> 3) & 3]); break;
      case 0x07: case 0x17: case 0x1F: s_.sregs[(op >> 3) & 3] = pop(); break;
      // DAA: both adjustments test the original AL, and OF is left as it was.
      case 0x27: {
        uint8_t al = r8(0);
        const uint8_t old = al;
        uint16_t f = s_.flags;
        if ((old & 0x0F) > 9 || (f & AF)) {
          al = uint8_t(al + 6);
          f |= AF;
        }
        if (old > 0x99 || (f & CF)) {
          al = uint8_t(al + 0x60);
          f |= CF;
        }
        r8(0) = al;
        s_.flags = uint16_t((f & ~(SF | ZF | PF)) | SZP8[al]);
        break;
      }
      case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
        s_.regs[op & 7] = uint16_t(inc_dec<16>(s_.regs[op & 7], false));
        break;
      case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
        s_.regs[op & 7] = uint16_t(inc_dec<16>(s_.regs[op & 7], true));
        break;
      case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
        push(s_.regs[op & 7]);  // PUSH SP stores SP from before the push
        break;
      case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
        uint16_t v = pop();
        s_.regs[op & 7] = v;
        break;
      }
      // PUSHA pushes the SP value from before its first push.
      case 0x60: {
        const uint16_t sp = s_.regs[SP];
        for (int r = 0; r < 8; r++) push(r == SP ? sp : s_.regs[r]);
        break;
      }
      // POPA pops eight words but discards the one saved for SP.
      case 0x61:
        for (int r = 7; r >= 0; r--) {
          uint16_t v = pop();
          if (r != SP) s_.regs[r] = v;
        }
        break;
      case 0x68: push(fetch16()); break;
      case 0x6A: push(uint16_t(int16_t(int8_t(fetch8())))); break;
      // IMUL with an immediate truncates the product into the reg register and changes only CF and
      // OF.
      case 0x69:
      case 0x6B: {
        modrm();
        int32_t a = int16_t(get_rm16());
        int32_t b = op == 0x69 ? int32_t(int16_t(fetch16())) : int32_t(int8_t(fetch8()));
        int32_t p = a * b;
        s_.regs[reg_] = uint16_t(uint32_t(p));
        set_arith(p != int16_t(p) ? CF | OF : 0, CF | OF);
        break;
      }
      case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
      case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F:
        jump_rel8(condition(op & 15));
        break;
      case 0x80:
      case 0x82: {
        modrm();
        uint8_t a = get_rm8();
        uint32_t r = alu<8>(reg_, a, fetch8());
        if (reg_ != 7) set_rm8(uint8_t(r));
        break;
      }
      case 0x81:
      case 0x83: {
        modrm();
        uint16_t a = get_rm16();
        // 0x83's 8-bit immediate is sign-extended, so 0xFF acts as 0xFFFF.
        uint32_t b = op == 0x81 ? fetch16() : uint16_t(int16_t(int8_t(fetch8())));
        uint32_t r = alu<16>(reg_, a, b);
        if (reg_ != 7) set_rm16(uint16_t(r));
        break;
      }
      case 0x84: modrm(); logic_flags<8>(uint32_t(get_rm8() & r8(reg_))); break;
      case 0x85: modrm(); logic_flags<16>(uint32_t(get_rm16() & s_.regs[reg_])); break;
      case 0x86: {
        modrm();
        uint8_t v = get_rm8();
        set_rm8(r8(reg_));
        r8(reg_) = v;
        break;
      }
      case 0x87: {
        modrm();
        uint16_t v = get_rm16();
        set_rm16(s_.regs[reg_]);
        s_.regs[reg_] = v;
        break;
      }
      case 0x88: modrm(); set_rm8(r8(reg_)); break;
      case 0x89: modrm(); set_rm16(s_.regs[reg_]); break;
      case 0x8A: modrm(); r8(reg_) = get_rm8(); break;
      case 0x8B: modrm(); s_.regs[reg_] = get_rm16(); break;
      // Only the low two bits of reg pick the segment register, so reg 4-7 reuse 0-3.
      case 0x8C: modrm(); set_rm16(s_.sregs[reg_ & 3]); break;
      // Stores the offset alone: no segment and no memory access.
      case 0x8D:
        modrm();
        if (is_reg_) {
          unsupported();  // no address to take
        } else {
          s_.regs[reg_] = ea_;
        }
        break;
      case 0x8E: modrm(); s_.sregs[reg_ & 3] = get_rm16(); break;
      // The address is decoded before the pop, so an operand based on SP or BP uses the values
      // from before SP moves.
      case 0x8F: {
        modrm();
        uint16_t v = pop();
        set_rm16(v);
        break;
      }
      case 0x90: break;
      case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
        uint16_t v = s_.regs[op & 7];
        s_.regs[op & 7] = s_.regs[AX];
        s_.regs[AX] = v;
        break;
      }
      case 0x98: s_.regs[AX] = uint16_t(int16_t(int8_t(r8(0)))); break;
      case 0x99: s_.regs[DX] = s_.regs[AX] & 0x8000 ? 0xFFFF : 0; break;
      // Pushes CS, then the IP after the 4 operand bytes, and jumps to seg:off.
      case 0x9A: {
        uint16_t off = fetch16();
        uint16_t seg = fetch16();
        push(s_.sregs[CS]);
        push(ip_);
        s_.sregs[CS] = seg;
        ip_ = off;
        break;
      }
      // Only the bits in FLAGS_STORED survive PUSHF/POPF, and bit 1 is forced on.
      case 0x9C: push(uint16_t((s_.flags & FLAGS_STORED) | 2)); break;
      case 0x9D: s_.flags = uint16_t((pop() & FLAGS_STORED) | 2); break;
      // 0xD5 keeps SF, ZF, AF, PF and CF from AH; bit 1 reads 1 as it does in FLAGS.
      case 0x9E: s_.flags = uint16_t((s_.flags & 0xFF00) | (r8(4) & 0xD5) | 2); break;
      case 0x9F: r8(4) = uint8_t((s_.flags & 0xD5) | 2); break;
      // These four forms take a 16-bit address right after the opcode and still honour a segment
      // override.
      case 0xA0: {
        uint16_t off = fetch16();
        r8(0) = rd8(linear(data_base(), off));
        break;
      }
      case 0xA1: {
        uint16_t off = fetch16();
        s_.regs[AX] = rd16(data_base(), off);
        break;
      }
      case 0xA2: {
        uint16_t off = fetch16();
        wr8(linear(data_base(), off), r8(0));
        break;
      }
      case 0xA3: {
        uint16_t off = fetch16();
        wr16(data_base(), off, s_.regs[AX]);
        break;
      }
      case 0xA4: movs<8>(); break;
      case 0xA5: movs<16>(); break;
      case 0xA6: compare<8>(true); break;
      case 0xA7: compare<16>(true); break;
      case 0xA8: logic_flags<8>(uint32_t(r8(0) & fetch8())); break;
      case 0xA9: logic_flags<16>(uint32_t(s_.regs[AX] & fetch16())); break;
      case 0xAA: stos<8>(); break;
      case 0xAB: stos<16>(); break;
      case 0xAC: lods<8>(); break;
      case 0xAD: lods<16>(); break;
      case 0xAE: compare<8>(false); break;
      case 0xAF: compare<16>(false); break;
      case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
        r8(op & 7) = fetch8();
        break;
      case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
        s_.regs[op & 7] = fetch16();
        break;
      // The immediate count comes after any displacement and is masked to 5 bits by the group
      // handler.
      case 0xC0: {
        modrm();
        uint8_t n = fetch8();
        group2_byte(n);
        break;
      }
      case 0xC1: {
        modrm();
        uint8_t n = fetch8();
        group2_word(n);
        break;
      }
      // The return address is popped first, then n bytes of arguments are released.
      case 0xC2: {
        uint16_t n = fetch16();
        ip_ = pop();
        s_.regs[SP] = uint16_t(s_.regs[SP] + n);
        break;
      }
      case 0xC3: ip_ = pop(); break;
      // The offset comes from the first word and the segment from the next; LES loads ES and LDS
      // loads DS.
      case 0xC4:
      case 0xC5:
        modrm();
        if (is_reg_) {
          unsupported();  // a far pointer must come from memory
        } else {
          uint16_t off = get_rm16();
          uint16_t seg = get_rm16_next();
          s_.regs[reg_] = off;
          s_.sregs[op == 0xC4 ? ES : DS] = seg;
        }
        break;
      case 0xC6: {
        modrm();
        uint8_t v = fetch8();
        set_rm8(v);
        break;
      }
      case 0xC7: {
        modrm();
        uint16_t v = fetch16();
        set_rm16(v);
        break;
      }
      // LEAVE sets SP to BP, then pops BP.
      case 0xC9:
        s_.regs[SP] = s_.regs[BP];
        s_.regs[BP] = pop();
        break;
      case 0xCA: {
        uint16_t n = fetch16();
        ip_ = pop();
        s_.sregs[CS] = pop();
        s_.regs[SP] = uint16_t(s_.regs[SP] + n);
        break;
      }
      case 0xCB:
        ip_ = pop();
        s_.sregs[CS] = pop();
        break;
      case 0xCC: interrupt(3); break;
      case 0xCD: interrupt(fetch8()); break;
      // IRET pops IP, then CS, then FLAGS, the reverse of the push order of an interrupt.
      case 0xCF:
        ip_ = pop();
        s_.sregs[CS] = pop();
        s_.flags = uint16_t((pop() & FLAGS_STORED) | 2);
        break;
      case 0xD0: modrm(); group2_byte(1); break;
      case 0xD1: modrm(); group2_word(1); break;
      // The count comes from CL, register byte 1.
      case 0xD2: modrm(); group2_byte(r8(1)); break;
      case 0xD3: modrm(); group2_word(r8(1)); break;
      // BX + AL wraps at 16 bits before the data segment is applied.
      case 0xD7: r8(0) = rd8(linear(data_base(), uint16_t(s_.regs[BX] + r8(0)))); break;
      // 0xE0 is LOOPNE, 0xE1 LOOPE and 0xE2 LOOP. CX is lowered first and must stay non-zero for
      // the jump; E0 and E1 also need ZF clear or set.
      case 0xE0:
      case 0xE1:
      case 0xE2: {
        uint8_t d = fetch8();
        uint16_t cx = s_.regs[CX];
        // A displacement of 0xFE (-2) jumps back onto the LOOP itself. This runs the whole loop at
        // once: CX instructions are added on top of the step's own count, and CX ends at 0.
        if (op == 0xE2 && d == 0xFE) {
          // LOOP $: the whole delay loop in one step.
          s_.instructions += cx;
          s_.regs[CX] = 0;
          break;
        }
        cx--;
        s_.regs[CX] = cx;
        bool taken = cx != 0;
        if (op == 0xE1) taken = taken && (s_.flags & ZF);
        if (op == 0xE0) taken = taken && !(s_.flags & ZF);
        if (taken) ip_ = uint16_t(ip_ + uint16_t(int16_t(int8_t(d))));
        break;
      }
      case 0xE3: jump_rel8(s_.regs[CX] == 0); break;
      // The port number is an 8-bit immediate here; 0xEC .. 0xEF take it from DX instead.
      case 0xE4: r8(0) = in8(fetch8()); break;
      case 0xE5: in_word(fetch8()); break;
      case 0xE6: out8(fetch8(), r8(0)); break;
      case 0xE7: out_word(fetch8()); break;
      case 0xEC: r8(0) = in8(s_.regs[DX]); break;
      case 0xED: in_word(s_.regs[DX]); break;
      case 0xEE: out8(s_.regs[DX], r8(0)); break;
      case 0xEF: out_word(s_.regs[DX]); break;
      // Pushes the IP after the displacement, and the target is relative to that IP.
      case 0xE8: {
        uint16_t d = fetch16();
        push(ip_);
        ip_ = uint16_t(ip_ + d);
        break;
      }
      case 0xE9: {
        uint16_t d = fetch16();
        ip_ = uint16_t(ip_ + d);
        break;
      }
      case 0xEA: {
        uint16_t off = fetch16();
        uint16_t seg = fetch16();
        s_.sregs[CS] = seg;
        ip_ = off;
        break;
      }
      case 0xEB: jump_rel8(true); break;
      // HLT ends the run as an error, since no interrupt can wake the machine here.
      case 0xF4: s_.error = CPU_ERR_HALT; break;
      case 0xF5: s_.flags ^= CF; break;
      case 0xF8: s_.flags &= uint16_t(~CF); break;
      case 0xF9: s_.flags |= CF; break;
      case 0xFA: s_.flags &= uint16_t(~CPU_FLAG_IF); break;
      case 0xFB: s_.flags |= CPU_FLAG_IF; break;
      case 0xFC: s_.flags &= uint16_t(~DF); break;
      case 0xFD: s_.flags |= DF; break;
      case 0xF6: modrm(); group3_byte(); break;
      case 0xF7: modrm(); group3_word(); break;
      // The byte form of 0xFE has only INC (reg 0) and DEC (reg 1).
      case 0xFE:
        modrm();
        if (reg_ < 2) {
          set_rm8(uint8_t(inc_dec<8>(get_rm8(), reg_ == 1)));
        } else {
          unsupported();
        }
        break;
      case 0xFF: group5(); break;
      default: unsupported(); break;
    }
  }

  // Group 5, by reg field: 0/1 INC/DEC word, 2 CALL near, 3 CALL far, 4 JMP near, 5 JMP far, 6
  // PUSH. Reg 2 reads the target before pushing, so a stack-based operand sees the old SP.
  void group5() {
    modrm();
    switch (reg_) {
      case 0:
      case 1: set_rm16(uint16_t(inc_dec<16>(get_rm16(), reg_ == 1))); break;
      case 2: {
        uint16_t target = get_rm16();
        push(ip_);
        ip_ = target;
        break;
      }
      case 4: ip_ = get_rm16(); break;
      case 3:
      case 5: {
        if (is_reg_) {
          unsupported();  // a far pointer must come from memory
          break;
        }
        uint16_t off = get_rm16();
        uint16_t seg = get_rm16_next();
        // A far call pushes CS before IP; a far jump pushes nothing.
        if (reg_ == 3) {
          push(s_.sregs[CS]);
          push(ip_);
        }
        s_.sregs[CS] = seg;
        ip_ = off;
        break;
      }
      case 6: push(get_rm16()); break;
      default: unsupported(); break;
    }
  }
};

// One instruction on a fresh decoder. IP is copied in and synced back, so the state is complete
// between cpu_step calls.
template <bool MEM, bool HIST>
void step_as(CpuState& s) {
  Exec<MEM, HIST> exec(s);
  exec.step();
  exec.sync();
}

// Runs until CS:IP reaches the sentinel return address. It then drops the count argument words the
// caller pushed and returns AX. For example, count 3 adds 6 to SP. AX comes back as 0 .. 65535, so
// -1 marks only an error or an exhausted budget.
template <bool MEM, bool HIST>
int32_t run_as(CpuState& s, uint64_t limit, int count) {
  Exec<MEM, HIST> exec(s);
  for (;;) {
    // The sentinel is checked before each step, so a call whose target is the sentinel itself
    // returns at once.
    if (s.sregs[CS] == CPU_RETURN_CS && exec.ip() == CPU_RETURN_IP) {
      exec.sync();
      s.regs[SP] = uint16_t(s.regs[SP] + 2 * count);
      return s.regs[AX];
    }
    exec.step();
    if (s.error) {
      exec.sync();
      return -1;
    }
    // The instruction that crossed the limit still finishes. fault_address then points at its
    // start.
    if (s.instructions > limit) {
      exec.sync();
      s.error = CPU_ERR_BUDGET;
      s.fault_address = exec.start();
      return -1;
    }
  }
}

// The direct path gets the whole instruction set inlined into its loop, so
// that the decoder's state stays in registers. (With the hooks the calls
// out dominate, and the inlined loop only spills more around them.)
[[gnu::flatten]] int32_t run_direct(CpuState& s, uint64_t limit, int count) { return run_as<false, false>(s, limit, count); }
// Direct single-step path, flattened like run_direct.
[[gnu::flatten]] void step_direct(CpuState& s) { step_as<false, false>(s); }

}  // namespace

// Clears the whole state and allocates the memory zero-filled. Returns false if the allocation
// fails. FLAGS starts at 2 for the always-set bit, and segment_override at -1, its value between
// instructions.
bool cpu_init(CpuState* state) {
  *state = CpuState{};
  state->memory.reset(new (std::nothrow) uint8_t[CPU_MEMORY_SIZE]());
  if (!state->memory) return false;
  state->flags = 2;
  state->segment_override = -1;
  return true;
}

void cpu_free(CpuState* state) { state->memory.reset(); }

// Pushes a word for the host. SP moves even if the hook refuses a byte; the refused byte is
// skipped, sets error, and the other byte is still written.
void cpu_push(CpuState* state, uint16_t word) {
  CpuState& s = *state;
  uint16_t sp = uint16_t(s.regs[SP] - 2);
  s.regs[SP] = sp;
  const uint32_t base = uint32_t(s.sregs[SS]) << 4;
  const uint32_t addr[2] = {linear(base, sp), linear(base, uint16_t(sp + 1))};
  for (int k = 0; k < 2; k++) {
    if (s.mem_access && !s.mem_access(s.user, addr[k], true)) {
      s.error = CPU_ERR_MEMORY;
      continue;
    }
    s.memory[addr[k]] = uint8_t(word >> (8 * k));
  }
}

// Picks the decoder variant that matches which hooks are present, so state without hooks runs the
// flattened direct path.
void cpu_step(CpuState* state) {
  if (state->mem_access) {
    if (state->opcode_counts) {
      step_as<true, true>(*state);
    } else {
      step_as<true, false>(*state);
    }
  } else if (state->opcode_counts) {
    step_as<false, true>(*state);
  } else {
    step_direct(*state);
  }
}

// Clears error, and treats a negative count as 0. The words are pushed from last to first, so
// words[0] ends up lowest, next to the return address. The sentinel return address is pushed as CS
// and then IP, the same layout as a far call.
int32_t cpu_call_far(CpuState* state, uint16_t cs, uint16_t ip, const uint16_t* words, int count,
                     uint64_t budget) {
  CpuState& s = *state;
  s.error = CPU_ERR_NONE;
  if (count < 0) count = 0;
  for (int k = count - 1; k >= 0; k--) cpu_push(state, words[k]);
  cpu_push(state, CPU_RETURN_CS);
  cpu_push(state, CPU_RETURN_IP);
  s.sregs[CS] = cs;
  s.ip = ip;
  // If any push was refused, nothing runs and fault_address is the call's target.
  if (s.error) {
    s.fault_address = int32_t(uint32_t(cs) * 16 + ip);
    return -1;
  }
  // The budget counts from the current total, so it limits this call alone.
  const uint64_t limit = s.instructions + budget;
  if (s.mem_access) {
    return s.opcode_counts ? run_as<true, true>(s, limit, count) : run_as<true, false>(s, limit, count);
  }
  return s.opcode_counts ? run_as<false, true>(s, limit, count) : run_direct(s, limit, count);
}

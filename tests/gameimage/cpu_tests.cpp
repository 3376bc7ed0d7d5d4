// The interpreter's own rules: where they differ from the chip, the 80186
// forms, and what the recorded cases cannot show (hooks, budget, errors,
// histogram and trace).
#include "gameimage/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t CODE = 0x1000;
constexpr uint16_t DATA = 0x2000;
constexpr uint16_t EXTRA = 0x3000;
constexpr uint16_t STACK = 0x4000;

class Cpu {
 public:
  Cpu() {
    ok = cpu_init(&s);
    s.sregs[CPU_CS] = CODE;
    s.sregs[CPU_DS] = DATA;
    s.sregs[CPU_ES] = EXTRA;
    s.sregs[CPU_SS] = STACK;
    s.regs[CPU_SP] = 0xFFF0;
  }
  ~Cpu() { cpu_free(&s); }
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Places code at CS:ip and points IP at it.
  void code(const std::vector<uint8_t>& bytes, uint16_t ip = 0x100) {
    for (size_t k = 0; k < bytes.size(); k++) mem(s.sregs[CPU_CS], uint16_t(ip + k)) = bytes[k];
    s.ip = ip;
  }
  uint8_t& mem(uint16_t seg, uint16_t off) { return s.memory[((uint32_t(seg) << 4) + off) & 0xFFFFF]; }
  uint16_t word(uint16_t seg, uint16_t off) { return uint16_t(mem(seg, off) | (mem(seg, uint16_t(off + 1)) << 8)); }
  void step(int n = 1) {
    for (int k = 0; k < n; k++) cpu_step(&s);
  }
  uint16_t& r(int reg) { return s.regs[reg]; }

  CpuState s{};
  bool ok = false;
};

TEST(Cpu, InitZeroesAndSetsFlagBit1) {
  CpuState s;
  std::memset(static_cast<void*>(&s.regs), 0x55, sizeof s.regs);
  ASSERT_TRUE(cpu_init(&s));
  EXPECT_EQ(s.flags, 2);
  EXPECT_EQ(s.regs[CPU_AX], 0);
  EXPECT_EQ(s.instructions, 0u);
  EXPECT_EQ(s.mem_access, nullptr);
  ASSERT_NE(s.memory, nullptr);
  EXPECT_EQ(s.memory[CPU_MEMORY_SIZE - 1], 0);
  cpu_free(&s);
  EXPECT_EQ(s.memory, nullptr);
}

TEST(Cpu, AddressesWrapInsideTheSegmentAndAt1MB) {
  Cpu c;
  // MOV AX,[FFFF]: the high byte comes from offset 0 of the same segment.
  c.mem(DATA, 0xFFFF) = 0x34;
  c.mem(DATA, 0x0000) = 0x12;
  c.code({0xA1, 0xFF, 0xFF});
  c.step();
  EXPECT_EQ(c.r(CPU_AX), 0x1234);
  // MOV [FFFF],AX writes there too.
  c.r(CPU_AX) = 0xBEEF;
  c.code({0xA3, 0xFF, 0xFF});
  c.step();
  EXPECT_EQ(c.mem(DATA, 0xFFFF), 0xEF);
  EXPECT_EQ(c.mem(DATA, 0x0000), 0xBE);
  // FFFF:0020 is past 1 MB: linear 0x00010.
  c.s.memory[0x00010] = 0x77;
  c.s.sregs[CPU_DS] = 0xFFFF;
  c.code({0xA0, 0x20, 0x00});
  c.step();
  EXPECT_EQ(c.r(CPU_AX) & 0xFF, 0x77);
  EXPECT_EQ(c.s.error, 0);
}

void record_override(void* user, CpuState* s, uint16_t, uint16_t, uint8_t) {
  static_cast<std::vector<int>*>(user)->push_back(s->segment_override);
}

TEST(Cpu, TheLastSegmentPrefixCountsForOneInstruction) {
  Cpu c;
  std::vector<int> seen;
  c.s.user = &seen;
  c.s.trace = record_override;
  c.mem(CODE, 0x0010) = 0xC5;
  c.mem(EXTRA, 0x0010) = 0xE5;
  c.mem(DATA, 0x0010) = 0xD5;
  c.r(CPU_BX) = 0x10;
  // ES: CS: MOV AL,[BX]  then  MOV AH,[BX]
  c.code({0x26, 0x2E, 0x8A, 0x07, 0x8A, 0x27});
  c.step(2);
  EXPECT_EQ(c.r(CPU_AX), 0xD5C5);
  EXPECT_EQ(seen, (std::vector<int>{CPU_CS, -1}));
  // [BP+...] defaults to SS; a DS: prefix replaces it.
  c.mem(STACK, 0x0012) = 0x5A;
  c.mem(DATA, 0x0012) = 0xDA;
  c.r(CPU_BP) = 0x10;
  c.code({0x8A, 0x46, 0x02, 0x3E, 0x8A, 0x66, 0x02});  // MOV AL,[BP+2]; DS: MOV AH,[BP+2]
  c.step(2);
  EXPECT_EQ(c.r(CPU_AX), 0xDA5A);
}

TEST(Cpu, RepeatedStringInstructionsRunInOneStep) {
  Cpu c;
  for (int k = 0; k < 8; k++) c.mem(DATA, uint16_t(0x200 + k)) = uint8_t('a' + k);
  // REP MOVSB with CX 0 moves nothing.
  c.r(CPU_SI) = 0x200;
  c.r(CPU_DI) = 0x300;
  c.code({0xF3, 0xA4});
  c.step();
  EXPECT_EQ(c.r(CPU_SI), 0x200);
  EXPECT_EQ(c.mem(EXTRA, 0x300), 0);
  EXPECT_EQ(c.s.instructions, 1u);
  // REP MOVSB of 8, one instruction.
  c.r(CPU_CX) = 8;
  c.code({0xF3, 0xA4});
  c.step();
  EXPECT_EQ(c.r(CPU_CX), 0);
  EXPECT_EQ(c.r(CPU_DI), 0x308);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&c.mem(EXTRA, 0x300)), 8), "abcdefgh");
  EXPECT_EQ(c.s.instructions, 2u);
  // REPE CMPSB stops at the first difference: CX counts the compared bytes.
  c.mem(EXTRA, 0x303) = 'X';
  c.r(CPU_SI) = 0x200;
  c.r(CPU_DI) = 0x300;
  c.r(CPU_CX) = 8;
  c.code({0xF3, 0xA6});
  c.step();
  EXPECT_EQ(c.r(CPU_CX), 4);
  EXPECT_EQ(c.r(CPU_SI), 0x204);
  EXPECT_FALSE(c.s.flags & CPU_FLAG_ZF);
  // REPNE SCASB finds 'f'.
  c.r(CPU_AX) = 'f';
  c.r(CPU_DI) = 0x300;
  c.r(CPU_CX) = 8;
  c.code({0xF2, 0xAE});
  c.step();
  EXPECT_EQ(c.r(CPU_DI), 0x306);
  EXPECT_EQ(c.r(CPU_CX), 2);
  EXPECT_TRUE(c.s.flags & CPU_FLAG_ZF);
  // STD; REP STOSW runs downwards; CS: LODSB takes the override.
  c.r(CPU_AX) = 0x4142;
  c.r(CPU_DI) = 0x404;
  c.r(CPU_CX) = 3;
  c.code({0xFD, 0xF3, 0xAB});
  c.step(2);
  EXPECT_EQ(c.r(CPU_DI), 0x3FE);
  EXPECT_EQ(c.word(EXTRA, 0x400), 0x4142);
  EXPECT_EQ(c.word(EXTRA, 0x402), 0x4142);
  EXPECT_EQ(c.word(EXTRA, 0x404), 0x4142);
  EXPECT_EQ(c.word(EXTRA, 0x3FE), 0);
  c.mem(CODE, 0x50) = 0x99;
  c.r(CPU_SI) = 0x50;
  c.code({0xFC, 0x2E, 0xAC});
  c.step(2);
  EXPECT_EQ(c.r(CPU_AX) & 0xFF, 0x99);
  EXPECT_EQ(c.r(CPU_SI), 0x51);
}

TEST(Cpu, PushAndPopOfSp) {
  Cpu c;
  c.code({0x54, 0x5C});  // PUSH SP; POP SP
  c.step();
  EXPECT_EQ(c.r(CPU_SP), 0xFFEE);
  EXPECT_EQ(c.word(STACK, 0xFFEE), 0xFFF0);  // SP from before the push
  c.mem(STACK, 0xFFEE) = 0x34;
  c.mem(STACK, 0xFFEF) = 0x12;
  c.step();
  EXPECT_EQ(c.r(CPU_SP), 0x1234);  // the popped word, not popped + 2
}

bool take_divide_error(void* user, CpuState*, uint8_t number) {
  static_cast<std::vector<int>*>(user)->push_back(number);
  return true;
}

TEST(Cpu, DivideErrorsGoToTheInterruptHook) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    uint16_t ax, dx, cx;
  };
  const Case cases[] = {
      {"DIV CL by 0", {0xF6, 0xF1}, 0x1234, 0, 0},
      {"DIV CL, quotient 256", {0xF6, 0xF1}, 0x0100, 0, 1},
      {"IDIV CL, AX -32768 by -1", {0xF6, 0xF9}, 0x8000, 0, 0xFF},
      {"IDIV CL, quotient 128", {0xF6, 0xF9}, 0x0100, 0, 2},
      {"DIV CX, quotient 65536", {0xF7, 0xF1}, 0x0000, 0x0001, 1},
      {"IDIV CX, 8000:0000 by -1", {0xF7, 0xF9}, 0x0000, 0x8000, 0xFFFF},
      {"IDIV CX, quotient 32768", {0xF7, 0xF9}, 0x0000, 0x0001, 2},
      {"IDIV CX by 0", {0xF7, 0xF9}, 5, 5, 0},
  };
  for (const Case& t : cases) {
    // No hook: error 4 at the divide, registers untouched.
    Cpu c;
    c.code(t.code, 0x200);
    c.r(CPU_AX) = t.ax;
    c.r(CPU_DX) = t.dx;
    c.r(CPU_CX) = t.cx;
    c.step();
    EXPECT_EQ(c.s.error, CPU_ERR_INTERRUPT) << t.what;
    EXPECT_EQ(c.s.fault_address, CODE * 16 + 0x200) << t.what;
    EXPECT_EQ(c.r(CPU_AX), t.ax) << t.what;
    EXPECT_EQ(c.r(CPU_DX), t.dx) << t.what;
    // A hook that handles it: number 0, execution goes on after it.
    Cpu h;
    std::vector<int> taken;
    h.s.user = &taken;
    h.s.interrupt = take_divide_error;
    h.code(t.code, 0x200);
    h.r(CPU_AX) = t.ax;
    h.r(CPU_DX) = t.dx;
    h.r(CPU_CX) = t.cx;
    h.step();
    EXPECT_EQ(h.s.error, 0) << t.what;
    EXPECT_EQ(taken, std::vector<int>{0}) << t.what;
    EXPECT_EQ(h.s.ip, 0x202) << t.what;
  }
  // Quotients truncate toward zero; the remainder takes the dividend's sign.
  Cpu c;
  c.r(CPU_AX) = uint16_t(-7);
  c.r(CPU_CX) = 2;
  c.code({0xF6, 0xF9, 0xF6, 0xF9});  // IDIV CL twice
  c.step();
  EXPECT_EQ(c.r(CPU_AX), 0xFFFD);  // AL -3, AH -1
  c.r(CPU_AX) = uint16_t(-128);
  c.r(CPU_CX) = 1;
  c.step();
  EXPECT_EQ(c.s.error, 0);  // -128 fits
  EXPECT_EQ(c.r(CPU_AX) & 0xFF, 0x80);
}

TEST(Cpu, ShiftCountsAreMaskedAndBounded) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    uint16_t ax, cx, flags;
    uint16_t want_ax, want_flags;  // want_flags compared on CF, ZF, SF, OF
  };
  constexpr uint16_t CF = CPU_FLAG_CF, ZF = CPU_FLAG_ZF, SF = CPU_FLAG_SF, OF = CPU_FLAG_OF;
  const Case cases[] = {
      {"SHL AX,16 keeps old bit 0 in CF", {0xD3, 0xE0}, 0x8001, 16, 2, 0, CF | ZF | OF},
      {"SHL AX,17 gives CF 0", {0xD3, 0xE0}, 0xFFFF, 17, 2, 0, ZF},
      {"SHR AL,9 gives 0 and CF 0", {0xD2, 0xE8}, 0x12FF, 9, 2 | CF, 0x1200, ZF | OF},
      {"SHR AL,8 shifts out bit 7", {0xD2, 0xE8}, 0x0080, 8, 2, 0, CF | ZF | OF},
      {"a count of 32 changes nothing", {0xD3, 0xE0}, 0x8001, 32, 2 | SF | OF, 0x8001, SF | OF},
      {"a count of 33 is 1", {0xD3, 0xE0}, 0x4001, 33, 2, 0x8002, SF | OF},
      {"SAR AX,20 fills with the sign", {0xD3, 0xF8}, 0x8000, 20, 2, 0xFFFF, CF | SF},
      {"ROL AX,16 keeps AX, CF bit 0", {0xD3, 0xC0}, 0x8001, 16, 2, 0x8001, CF},
      {"ROR AL,1", {0xD0, 0xC8}, 0x0001, 0, 2, 0x0080, CF | OF},
      {"RCL AL,9 goes round", {0xD2, 0xD0}, 0x0081, 9, 2 | CF, 0x0081, CF},
      {"RCR AX,1 takes CF in", {0xD1, 0xD8}, 0x0001, 0, 2 | CF, 0x8000, CF | OF},
      {"SHL AL,imm 3", {0xC0, 0xE0, 0x03}, 0x0021, 0, 2, 0x0008, CF | OF},
      {"SAR AX,imm 1", {0xC1, 0xF8, 0x01}, 0xFFFF, 0, 2, 0xFFFF, CF | SF},
      {"SAL is SHL", {0xD1, 0xF0}, 0x4000, 0, 2, 0x8000, SF | OF},
  };
  for (const Case& t : cases) {
    Cpu c;
    c.code(t.code);
    c.r(CPU_AX) = t.ax;
    c.r(CPU_CX) = t.cx;
    c.s.flags = t.flags;
    c.step();
    EXPECT_EQ(c.s.error, 0) << t.what;
    EXPECT_EQ(c.r(CPU_AX), t.want_ax) << t.what;
    EXPECT_EQ(c.s.flags & (CF | ZF | SF | OF), t.want_flags) << t.what;
  }
}

TEST(Cpu, ForeignFormsOf80186) {
  Cpu c;
  c.r(CPU_AX) = 1;
  c.r(CPU_CX) = 2;
  c.r(CPU_DX) = 3;
  c.r(CPU_BX) = 4;
  c.r(CPU_BP) = 6;
  c.r(CPU_SI) = 7;
  c.r(CPU_DI) = 8;
  // PUSHA; PUSH -2 (imm8); PUSH 1234h; POP AX; POP BX; POPA
  c.code({0x60, 0x6A, 0xFE, 0x68, 0x34, 0x12, 0x58, 0x5B, 0x61});
  c.step();
  EXPECT_EQ(c.r(CPU_SP), 0xFFF0 - 16);
  EXPECT_EQ(c.word(STACK, 0xFFF0 - 10), 0xFFF0);  // SP as before the instruction
  EXPECT_EQ(c.word(STACK, 0xFFF0 - 16), 8);       // DI last
  c.step(4);
  EXPECT_EQ(c.r(CPU_AX), 0x1234);
  EXPECT_EQ(c.r(CPU_BX), 0xFFFE);
  c.r(CPU_AX) = 0;
  c.step();
  EXPECT_EQ(c.r(CPU_AX), 1);
  EXPECT_EQ(c.r(CPU_BX), 4);
  EXPECT_EQ(c.r(CPU_DI), 8);
  EXPECT_EQ(c.r(CPU_SP), 0xFFF0);

  // IMUL r16,r/m16,imm changes only CF and OF.
  c.r(CPU_BX) = 300;
  c.s.flags = 2 | CPU_FLAG_ZF | CPU_FLAG_SF;
  c.code({0x6B, 0xC3, 0x64});  // IMUL AX,BX,100
  c.step();
  EXPECT_EQ(c.r(CPU_AX), 30000);
  EXPECT_EQ(c.s.flags, 2 | CPU_FLAG_ZF | CPU_FLAG_SF);
  c.code({0x69, 0xC3, 0xE8, 0x03});  // IMUL AX,BX,1000
  c.step();
  EXPECT_EQ(c.r(CPU_AX), uint16_t(300000));
  EXPECT_EQ(c.s.flags, 2 | CPU_FLAG_ZF | CPU_FLAG_SF | CPU_FLAG_CF | CPU_FLAG_OF);

  // LEAVE: SP = BP, pop BP.
  c.r(CPU_BP) = 0xFF00;
  c.mem(STACK, 0xFF00) = 0x78;
  c.mem(STACK, 0xFF01) = 0x56;
  c.code({0xC9});
  c.step();
  EXPECT_EQ(c.r(CPU_SP), 0xFF02);
  EXPECT_EQ(c.r(CPU_BP), 0x5678);
}

TEST(Cpu, FlagWordsKeepOnlyTheStoredBits) {
  Cpu c;
  c.s.flags = 0xFFFF;
  c.code({0x9C, 0x9D, 0x9F, 0x9E});  // PUSHF; POPF; LAHF; SAHF
  c.step();
  EXPECT_EQ(c.word(STACK, 0xFFEE), 0x0FD7);
  c.mem(STACK, 0xFFEE) = 0xFF;
  c.mem(STACK, 0xFFEF) = 0xFF;
  c.step();
  EXPECT_EQ(c.s.flags, 0x0FD7);
  c.step();
  EXPECT_EQ(c.r(CPU_AX) >> 8, 0xD7);
  c.r(CPU_AX) = 0x2A00;
  c.step();
  EXPECT_EQ(c.s.flags, 0x0F02);
}

TEST(Cpu, LoopToItselfFinishesInOneStep) {
  Cpu c;
  c.r(CPU_CX) = 1000;
  c.code({0xE2, 0xFE, 0x90});  // LOOP $
  c.step();
  EXPECT_EQ(c.r(CPU_CX), 0);
  EXPECT_EQ(c.s.ip, 0x102);
  EXPECT_EQ(c.s.instructions, 1001u);
  // An ordinary LOOP counts down and jumps.
  c.r(CPU_CX) = 2;
  c.code({0x90, 0xE2, 0xFD});  // NOP; LOOP back to the NOP
  c.step(4);
  EXPECT_EQ(c.r(CPU_CX), 0);
  EXPECT_EQ(c.s.ip, 0x103);
}

TEST(Cpu, CallFarPassesWordsAndReturnsAx) {
  Cpu c;
  // PUSH BP; MOV BP,SP; MOV AX,[BP+6]; SUB AX,[BP+8]; POP BP; RETF
  c.code({0x55, 0x89, 0xE5, 0x8B, 0x46, 0x06, 0x2B, 0x46, 0x08, 0x5D, 0xCB}, 0x40);
  const uint16_t words[2] = {50, 8};
  EXPECT_EQ(cpu_call_far(&c.s, CODE, 0x40, words, 2, 100), 42);
  EXPECT_EQ(c.r(CPU_SP), 0xFFF0);  // the arguments are removed
  EXPECT_EQ(c.s.sregs[CPU_CS], CPU_RETURN_CS);
  EXPECT_EQ(c.s.ip, CPU_RETURN_IP);
  EXPECT_EQ(c.s.instructions, 6u);
  // A negative result is still a word.
  const uint16_t neg[2] = {1, 2};
  EXPECT_EQ(cpu_call_far(&c.s, CODE, 0x40, neg, 2, 100), 0xFFFF);
}

TEST(Cpu, StopsWithAnErrorCode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    uint64_t budget;
    int error;
    uint16_t fault_ip;
    uint64_t instructions;
  };
  const Case cases[] = {
      {"budget", {0xEB, 0xFE}, 1000, CPU_ERR_BUDGET, 0x100, 1001},
      {"HLT", {0x90, 0xF4}, 100, CPU_ERR_HALT, 0x101, 2},
      {"AAM", {0x90, 0xD4, 0x0A}, 100, CPU_ERR_OPCODE, 0x101, 2},
      {"POP CS", {0x0F}, 100, CPU_ERR_OPCODE, 0x100, 1},
      {"FE /2", {0xFE, 0xD0}, 100, CPU_ERR_OPCODE, 0x100, 1},
      {"FF /7", {0xFF, 0xF8}, 100, CPU_ERR_OPCODE, 0x100, 1},
      {"LEA from a register", {0x8D, 0xC0}, 100, CPU_ERR_OPCODE, 0x100, 1},
      {"LES from a register", {0xC4, 0xC0}, 100, CPU_ERR_OPCODE, 0x100, 1},
      {"JMP far to a register", {0xFF, 0xE8}, 100, CPU_ERR_OPCODE, 0x100, 1},
      {"INT 21h with no hook", {0xCD, 0x21}, 100, CPU_ERR_INTERRUPT, 0x100, 1},
      {"INT 3 with no hook", {0xF0, 0xCC}, 100, CPU_ERR_INTERRUPT, 0x100, 1},
  };
  for (const Case& t : cases) {
    Cpu c;
    c.code(t.code);
    EXPECT_EQ(cpu_call_far(&c.s, CODE, 0x100, nullptr, 0, t.budget), -1) << t.what;
    EXPECT_EQ(c.s.error, t.error) << t.what;
    EXPECT_EQ(c.s.fault_address, CODE * 16 + t.fault_ip) << t.what;
    EXPECT_EQ(c.s.instructions, t.instructions) << t.what;
  }
  // A segment made only of prefixes ends the step too.
  Cpu c;
  for (uint32_t k = 0; k < 0x10000; k++) c.mem(CODE, uint16_t(k)) = 0x26;
  c.s.ip = 0;
  c.step();
  EXPECT_EQ(c.s.error, CPU_ERR_OPCODE);
}

struct Io {
  std::vector<std::pair<uint16_t, int>> out;  // port, value
  std::vector<uint16_t> in;
  std::vector<int> ints;
};

uint8_t io_in(void* user, uint16_t port) {
  static_cast<Io*>(user)->in.push_back(port);
  return uint8_t(port + 1);
}
void io_out(void* user, uint16_t port, uint8_t value) { static_cast<Io*>(user)->out.push_back({port, value}); }
bool io_int(void* user, CpuState* s, uint8_t n) {
  static_cast<Io*>(user)->ints.push_back(n);
  if (n != 0x21) return false;
  s->regs[CPU_AX] = 0x4C00;  // a handler may change registers
  return true;
}

TEST(Cpu, PortsAndInterruptsGoThroughTheHooks) {
  Cpu c;
  // IN AL,60h; IN AX,DX; OUT 43h,AL; OUT DX,AX; INT 21h; INT 3
  c.code({0xE4, 0x60, 0xED, 0xE6, 0x43, 0xEF, 0xCD, 0x21, 0xCC});
  c.r(CPU_DX) = 0xFFFF;  // port + 1 wraps
  c.step();
  EXPECT_EQ(c.r(CPU_AX) & 0xFF, 0xFF);  // no hook: every port reads FF
  Io io;
  c.s.user = &io;
  c.s.port_in = io_in;
  c.s.port_out = io_out;
  c.s.interrupt = io_int;
  c.code({0xE4, 0x60, 0xED, 0xE6, 0x43, 0xEF, 0xCD, 0x21, 0xCC});
  c.step(2);
  EXPECT_EQ(io.in, (std::vector<uint16_t>{0x60, 0xFFFF, 0x0000}));
  EXPECT_EQ(c.r(CPU_AX), 0x0100);
  c.r(CPU_AX) = 0xA55A;
  c.step(2);
  EXPECT_EQ(io.out, (std::vector<std::pair<uint16_t, int>>{{0x43, 0x5A}, {0xFFFF, 0x5A}, {0x0000, 0xA5}}));
  c.step();
  EXPECT_EQ(c.r(CPU_AX), 0x4C00);
  EXPECT_EQ(c.s.ip, 0x108);
  EXPECT_EQ(c.s.error, 0);
  c.step();
  EXPECT_EQ(io.ints, (std::vector<int>{0x21, 3}));
  EXPECT_EQ(c.s.error, CPU_ERR_INTERRUPT);
}

struct Guard {
  uint32_t refused;
  std::vector<std::pair<uint32_t, bool>> seen;
};

bool guard_access(void* user, uint32_t linear, bool write) {
  Guard* g = static_cast<Guard*>(user);
  g->seen.push_back({linear, write});
  return linear != g->refused;
}

TEST(Cpu, RefusedBytesAreSkippedAndTheRestRuns) {
  Cpu c;
  Guard g{0x20011, {}};
  c.s.user = &g;
  c.s.mem_access = guard_access;
  // MOV [0010],AX: the high byte at 2000:0011 is refused, the low byte written.
  c.r(CPU_AX) = 0xBEEF;
  c.code({0xA3, 0x10, 0x00}, 0x200);
  c.step();
  EXPECT_EQ(c.s.error, CPU_ERR_MEMORY);
  EXPECT_EQ(c.s.fault_address, CODE * 16 + 0x200);
  EXPECT_EQ(c.mem(DATA, 0x10), 0xEF);
  EXPECT_EQ(c.mem(DATA, 0x11), 0x00);
  EXPECT_EQ(c.s.ip, 0x203);
  // The fetch, then the two data bytes, each through the guard.
  const std::vector<std::pair<uint32_t, bool>> want = {
      {0x10200, false}, {0x10201, false}, {0x10202, false}, {0x20010, true}, {0x20011, true}};
  EXPECT_EQ(g.seen, want);
  // A refused byte reads 0.
  c.s.error = 0;
  c.mem(DATA, 0x11) = 0x12;
  c.code({0xA1, 0x10, 0x00}, 0x200);
  c.step();
  EXPECT_EQ(c.r(CPU_AX), 0x00EF);
  EXPECT_EQ(c.s.error, CPU_ERR_MEMORY);
}

struct Seen {
  std::vector<std::pair<uint16_t, int>> traced;  // IP, opcode
};

void trace_ip(void* user, CpuState*, uint16_t, uint16_t ip, uint8_t opcode) {
  static_cast<Seen*>(user)->traced.push_back({ip, opcode});
}

TEST(Cpu, HistogramCountsPrefixesAndOpcodesAndTraceSeesEachInstruction) {
  Cpu c;
  uint32_t counts[256] = {};
  Seen seen;
  c.s.opcode_counts = counts;
  c.s.user = &seen;
  c.s.trace = trace_ip;
  // ES: REP STOSB; MOV AX,1234h; ADD [BX+SI+1],AL; REPNE NOP
  c.code({0x26, 0xF3, 0xAA, 0xB8, 0x34, 0x12, 0x00, 0x40, 0x01, 0xF2, 0x90});
  c.r(CPU_CX) = 5;
  c.step(4);
  uint32_t want[256] = {};
  want[0x26] = 1;
  want[0xF3] = 1;
  want[0xAA] = 1;
  want[0xB8] = 1;
  want[0x00] = 1;
  want[0xF2] = 1;
  want[0x90] = 1;
  for (int k = 0; k < 256; k++) EXPECT_EQ(counts[k], want[k]) << std::hex << k;
  const std::vector<std::pair<uint16_t, int>> traced = {{0x100, 0xAA}, {0x103, 0xB8}, {0x106, 0x00}, {0x109, 0x90}};
  EXPECT_EQ(seen.traced, traced);
  EXPECT_EQ(c.s.instructions, 4u);
}

TEST(Cpu, DaaFollowsItsOwnRule) {
  struct Case {
    uint8_t al;
    uint16_t flags;
    uint8_t want_al;
    uint16_t want_cf_af;
  };
  constexpr uint16_t CF = CPU_FLAG_CF, AF = CPU_FLAG_AF;
  const Case cases[] = {
      {0x15, 0, 0x15, 0},          {0x1A, 0, 0x20, AF},     {0x9A, AF, 0x00, CF | AF},
      {0xA0, 0, 0x00, CF},          {0x00, CF, 0x60, CF},    {0x0F, AF | CF, 0x75, AF | CF},
  };
  for (const Case& t : cases) {
    Cpu c;
    c.r(CPU_AX) = t.al;
    c.s.flags = uint16_t(2 | t.flags);
    c.code({0x27});
    c.step();
    EXPECT_EQ(c.r(CPU_AX) & 0xFF, t.want_al) << std::hex << int(t.al);
    EXPECT_EQ(c.s.flags & (CF | AF), t.want_cf_af) << std::hex << int(t.al);
    EXPECT_EQ(bool(c.s.flags & CPU_FLAG_ZF), t.want_al == 0);
  }
}

}  // namespace

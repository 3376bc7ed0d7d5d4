// The 8086 interpreter that runs the 1990 game's mission code and sound
// drivers: one CpuState per user, a flat 1 MB memory, and hooks for ports,
// software interrupts and a memory-access guard. It runs one far call at a time.
#pragma once

#include <cstdint>
#include <memory>

constexpr uint32_t CPU_MEMORY_SIZE = 0x110000;
constexpr uint64_t CPU_STEP_BUDGET = 2000000;
// The sentinel far return address F000:FFF0 that cpu_call_far pushes.
constexpr uint16_t CPU_RETURN_CS = 0xF000;
constexpr uint16_t CPU_RETURN_IP = 0xFFF0;

// Register indices in the 8086's encoding order.
enum CpuReg { CPU_AX, CPU_CX, CPU_DX, CPU_BX, CPU_SP, CPU_BP, CPU_SI, CPU_DI };
enum CpuSeg { CPU_ES, CPU_CS, CPU_SS, CPU_DS };

constexpr uint16_t CPU_FLAG_CF = 0x0001;
constexpr uint16_t CPU_FLAG_PF = 0x0004;
constexpr uint16_t CPU_FLAG_AF = 0x0010;
constexpr uint16_t CPU_FLAG_ZF = 0x0040;
constexpr uint16_t CPU_FLAG_SF = 0x0080;
constexpr uint16_t CPU_FLAG_TF = 0x0100;
constexpr uint16_t CPU_FLAG_IF = 0x0200;
constexpr uint16_t CPU_FLAG_DF = 0x0400;
constexpr uint16_t CPU_FLAG_OF = 0x0800;

// Values of CpuState::error.
enum CpuError {
  CPU_ERR_NONE = 0,
  CPU_ERR_OPCODE = 1,     // unsupported instruction
  CPU_ERR_HALT = 2,       // HLT executed
  CPU_ERR_BUDGET = 3,     // step budget used up
  CPU_ERR_INTERRUPT = 4,  // interrupt (or divide error) not handled
  CPU_ERR_MEMORY = 5,     // a memory byte refused by mem_access
};

struct CpuState;
using CpuPortIn = uint8_t (*)(void* user, uint16_t port);
using CpuPortOut = void (*)(void* user, uint16_t port, uint8_t value);
// true = handled: execution goes on at the state's CS:IP, which points after
// the instruction when the hook is called.
using CpuInterrupt = bool (*)(void* user, CpuState* state, uint8_t number);
// false refuses the byte: a read gives 0, a write is dropped, error 5.
using CpuMemAccess = bool (*)(void* user, uint32_t linear, bool write);
using CpuTrace = void (*)(void* user, CpuState* state, uint16_t cs, uint16_t ip, uint8_t opcode);

struct CpuState {
  uint16_t regs[8];   // AX CX DX BX SP BP SI DI; AL..BL are their low bytes, AH..BH the high
  uint16_t sregs[4];  // ES CS SS DS
  uint16_t ip;
  uint16_t flags;
  std::unique_ptr<uint8_t[]> memory;  // CPU_MEMORY_SIZE bytes
  void* user;
  CpuPortIn port_in;    // absent: every port reads 0xFF
  CpuPortOut port_out;  // absent: ignored
  CpuInterrupt interrupt;  // absent: INT and divide errors stop with error 4
  CpuMemAccess mem_access;  // consulted for every byte fetched, read or written
  uint32_t* opcode_counts;  // 256 counters: +1 per prefix or opcode byte fetched
  CpuTrace trace;  // once per instruction, after its prefixes
  uint64_t instructions;
  int32_t error;          // CpuError
  int32_t fault_address;  // CS x 16 + IP of the instruction that set error
  int32_t segment_override;  // 0..3 from the current instruction's prefix, -1 for none
};

// Zeroes every field, allocates the zeroed memory and sets FLAGS to 2; false
// when the memory cannot be had.
bool cpu_init(CpuState* state);
void cpu_free(CpuState* state);

// A far call of cs:ip with count argument words (the first ends at the lowest
// address) and the sentinel return address; steps until the code returns to
// it or budget instructions have run. AX (0..65535), or -1 with error set.
int32_t cpu_call_far(CpuState* state, uint16_t cs, uint16_t ip, const uint16_t* words, int count,
                     uint64_t budget);
// Executes one instruction, its prefixes included.
void cpu_step(CpuState* state);
void cpu_push(CpuState* state, uint16_t word);

/*
 * Runs a mission's 8086 code blob in an emulated CPU with a fixed memory map. overlay_new copies
 * the blob to segment 1000 and installs the memory guard, the opcode histogram and the trace hook.
 * Each entry wrapper stages its inputs (the slot table in DS, a cleared text buffer, argument
 * words) and goes through overlay_call. overlay_call reads the entry offset from the blob's table,
 * resets the registers, makes a budgeted far call and checks that SP and DS come back as they were
 * set. Memory persists between calls, and the histogram and trace flag are shared by all runners.
 */
#include "gameimage/overlay.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// One histogram for every runner: overlay_new points each CPU at it, and nothing here resets it.
uint32_t g_opcode_counts[256];
int g_trace = 0;

constexpr uint32_t lin(uint16_t seg) { return uint32_t(seg) << 4; }

const char* overlay_error_text(int32_t error) {
  switch (error) {
    case CPU_ERR_OPCODE: return "unknown opcode";
    case CPU_ERR_HALT: return "halted";
    case CPU_ERR_BUDGET: return "does not return";
    case CPU_ERR_INTERRUPT: return "unhandled interrupt";
    case CPU_ERR_MEMORY: return "memory access outside the overlay's segments (or a write to the game's DS)";
    default: return "error";
  }
}

void overlay_copy_text(const OverlayRunner* runner, char* text_out) {
  // Copies the whole fixed-size buffer whatever the text's length; a null destination copies
  // nothing.
  if (text_out) std::memcpy(text_out, runner->cpu.memory.get() + lin(OVERLAY_TEXT_SEG), MISSION_TEXT_SIZE);
}

void overlay_clear_text(OverlayRunner* runner) {
  // Runs before each entry that writes text, so the copy holds only what this call wrote.
  std::memset(runner->cpu.memory.get() + lin(OVERLAY_TEXT_SEG), 0, MISSION_TEXT_SIZE);
}

}  // namespace

OverlayRunner* overlay_new(const uint8_t* blob, uint64_t length) {
  // The upper bound keeps the copy inside the 64 KiB code segment, from 0x10000 up to the data
  // segment at 0x20000.
  if (!blob || length < 10 || length > 0x10000) return nullptr;
  OverlayRunner* runner = new (std::nothrow) OverlayRunner{};
  if (!runner) return nullptr;
  if (!cpu_init(&runner->cpu)) {
    delete runner;
    return nullptr;
  }
  runner->cpu.mem_access = overlay_mem_guard;
  runner->cpu.opcode_counts = g_opcode_counts;
  runner->cpu.trace = overlay_trace_step;
  std::memcpy(runner->cpu.memory.get() + lin(OVERLAY_CODE_SEG), blob, length);
  runner->length = length;
  return runner;
}

void overlay_free(OverlayRunner* runner) {
  if (!runner) return;
  cpu_free(&runner->cpu);
  delete runner;
}

bool overlay_call(OverlayRunner* runner, int entry, const uint16_t* words, int count, uint16_t* ax_out) {
  CpuState& s = runner->cpu;
  const uint8_t* table = s.memory.get() + lin(OVERLAY_CODE_SEG);
  // Entry n's offset is the little-endian word at bytes 2n and 2n+1; for example, entry 3 reads
  // bytes 6 and 7. An entry outside 0..3 yields 0, which the check below rejects.
  const uint16_t offset = entry >= 0 && entry < 4 ? uint16_t(table[2 * entry] | (table[2 * entry + 1] << 8)) : 0;
  // The target must lie past the 8-byte entry table and inside the blob.
  if (offset <= 7 || offset >= runner->length) {
    std::fprintf(stderr, "overlay: entry %d offset %#x outside the blob\n", entry, unsigned(offset));
    return false;
  }
  // Every call starts from zeroed registers, so only memory carries state from one entry to the
  // next.
  for (uint16_t& r : s.regs) r = 0;
  s.flags = 0x0002;
  s.sregs[CPU_ES] = OVERLAY_DATA_SEG;
  s.sregs[CPU_DS] = OVERLAY_DATA_SEG;
  s.sregs[CPU_SS] = OVERLAY_STACK_SEG;
  s.regs[CPU_SP] = OVERLAY_STACK_TOP;
  s.regs[CPU_BP] = OVERLAY_STACK_TOP;
  if (cpu_call_far(&s, OVERLAY_CODE_SEG, offset, words, count, CPU_STEP_BUDGET) < 0) {
    const uint16_t cs = s.sregs[CPU_CS];
    // IP is recovered from the linear fault address; for example, CS 0x1000 and fault 0x10123 give
    // IP 0123.
    const unsigned ip = unsigned(s.fault_address - int32_t(cs) * 16) & 0xFFFF;
    std::fprintf(stderr, "overlay: entry %d: %s at %04x:%04x\n", entry, overlay_error_text(s.error), unsigned(cs), ip);
    return false;
  }
  // An entry that comes back with a moved stack or a different DS counts as a failure, even though
  // it returned.
  if (s.regs[CPU_SP] != OVERLAY_STACK_TOP || s.sregs[CPU_DS] != OVERLAY_DATA_SEG) {
    std::fprintf(stderr, "overlay: entry %d returned with SP %#x (want 0xfff0), DS %#x\n", entry,
                 unsigned(s.regs[CPU_SP]), unsigned(s.sregs[CPU_DS]));
    return false;
  }
  if (ax_out) *ax_out = s.regs[CPU_AX];
  return true;
}

bool overlay_briefing(OverlayRunner* runner, char* text_out, const uint16_t* slot_ids,
                      const uint8_t* slot_names, uint16_t variant, uint16_t random_word, uint16_t year) {
  uint8_t* ds = runner->cpu.memory.get() + lin(OVERLAY_DATA_SEG);
  for (int k = 0; k < OVERLAY_SLOTS; k++) {
    // The five little-endian ids fill DS:E3C6..E3CF, so the name bytes at E3D0 follow them
    // directly.
    ds[OVERLAY_SLOT_IDS + 2 * k] = uint8_t(slot_ids[k]);
    ds[OVERLAY_SLOT_IDS + 2 * k + 1] = uint8_t(slot_ids[k] >> 8);
    ds[OVERLAY_SLOT_NAMES + k] = slot_names[k];
  }
  overlay_clear_text(runner);
  // The first two words give the text buffer as offset 0 in segment 3000. The slot table's DS
  // offset and the three values follow.
  const uint16_t words[6] = {0x0000, OVERLAY_TEXT_SEG, OVERLAY_SLOT_IDS, variant, random_word, year};
  bool ok = overlay_call(runner, OVERLAY_ENTRY_BRIEFING, words, 6, nullptr);
  // Copied also after a failed call, so partial text still reaches the caller.
  overlay_copy_text(runner, text_out);
  return ok;
}

bool overlay_hook_kill(OverlayRunner* runner, uint16_t slot) {
  return overlay_call(runner, OVERLAY_ENTRY_KILL, &slot, 1, nullptr);
}

bool overlay_hook_event(OverlayRunner* runner, uint16_t event) {
  return overlay_call(runner, OVERLAY_ENTRY_EVENT, &event, 1, nullptr);
}

bool overlay_debrief(OverlayRunner* runner, char* text_out, uint16_t landing_quality, uint16_t year,
                     int16_t* score_out) {
  overlay_clear_text(runner);
  const uint16_t words[4] = {0x0000, OVERLAY_TEXT_SEG, landing_quality, year};
  uint16_t ax = 0;
  bool ok = overlay_call(runner, OVERLAY_ENTRY_DEBRIEF, words, 4, &ax);
  overlay_copy_text(runner, text_out);
  // AX is read as signed; for example, 0xFFF6 gives -10.
  if (score_out) *score_out = ok ? int16_t(ax) : 0;
  return ok;
}

uint32_t* overlay_opcode_counts() { return g_opcode_counts; }

void overlay_set_trace(int flag) { g_trace = flag; }

const uint8_t* overlay_blob_body(const OverlayRunner* runner, uint64_t* length_out) {
  if (length_out) *length_out = runner->length >= 8 ? runner->length - 8 : 0;
  return runner->cpu.memory.get() + lin(OVERLAY_CODE_SEG) + 8;
}

bool overlay_mem_guard(void*, uint32_t linear, bool write) {
  // Bits 16..19 of the linear address pick the 64 KiB segment. Segments 1, 3 and 4 allow any
  // access, and segment 2 allows only reads; for example, a write to 0x2E3C6 is refused.
  const uint32_t seg = (linear >> 16) & 15;
  if (seg == 1 || seg == 3 || seg == 4) return true;
  return seg == 2 && !write;
}

void overlay_trace_step(void*, CpuState* state, uint16_t cs, uint16_t ip, uint8_t opcode) {
  if (g_trace != 1) return;
  const uint16_t* r = state->regs;
  std::fprintf(stderr, "%04x:%04x %02x  ax=%04x bx=%04x cx=%04x dx=%04x si=%04x di=%04x sp=%04x bp=%04x\n",
               unsigned(cs), unsigned(ip), unsigned(opcode), unsigned(r[CPU_AX]), unsigned(r[CPU_BX]),
               unsigned(r[CPU_CX]), unsigned(r[CPU_DX]), unsigned(r[CPU_SI]), unsigned(r[CPU_DI]),
               unsigned(r[CPU_SP]), unsigned(r[CPU_BP]));
}

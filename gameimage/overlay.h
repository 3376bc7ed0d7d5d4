// The mission-code runner: a mission's 8086 blob (its "overlay") in a CpuState
// of its own with a fixed memory layout, called at its four entries: briefing,
// kill, event and debrief.
#pragma once

#include <cstdint>

#include "gameimage/cpu.h"

constexpr uint32_t MISSION_TEXT_SIZE = 1400;

// The blob's entry table: four u16 offsets at its start.
constexpr int OVERLAY_ENTRY_BRIEFING = 0;
constexpr int OVERLAY_ENTRY_KILL = 1;
constexpr int OVERLAY_ENTRY_EVENT = 2;
constexpr int OVERLAY_ENTRY_DEBRIEF = 3;

// Memory layout: segment values (linear address / 16).
constexpr uint16_t OVERLAY_CODE_SEG = 0x1000;   // the blob at offset 0, read and write
constexpr uint16_t OVERLAY_DATA_SEG = 0x2000;   // DS and ES, read only for the code
constexpr uint16_t OVERLAY_TEXT_SEG = 0x3000;   // the text buffer
constexpr uint16_t OVERLAY_STACK_SEG = 0x4000;  // SS
constexpr uint16_t OVERLAY_STACK_TOP = 0xFFF0;  // SP and BP at every entry
constexpr uint16_t OVERLAY_SLOT_IDS = 0xE3C6;   // DS: 5 u16 object ids of the mission's slots
constexpr uint16_t OVERLAY_SLOT_NAMES = 0xE3D0;  // DS: 5 bytes, the slots' place-name indices
constexpr int OVERLAY_SLOTS = 5;

struct OverlayRunner {
  CpuState cpu;
  uint64_t length;  // the blob's length in bytes
};

// A runner with the blob at 1000:0000; null when the blob is missing, shorter
// than 10 or longer than 65536 bytes, or memory runs out.
OverlayRunner* overlay_new(const uint8_t* blob, uint64_t length);
void overlay_free(OverlayRunner* runner);  // null is allowed

// Entry 0: the slot table goes to DS, the text (MISSION_TEXT_SIZE bytes) is
// copied out also when the call fails. Result: the call's success.
bool overlay_briefing(OverlayRunner* runner, char* text_out, const uint16_t* slot_ids,
                      const uint8_t* slot_names, uint16_t variant, uint16_t random_word, uint16_t year);
// Entry 1 with the slot index (0..4) of a destroyed slot object.
bool overlay_hook_kill(OverlayRunner* runner, uint16_t slot);
// Entry 2 with a mission event number.
bool overlay_hook_event(OverlayRunner* runner, uint16_t event);
// Entry 3: the text is copied out; the raw score is AX as signed, 0 on failure.
bool overlay_debrief(OverlayRunner* runner, char* text_out, uint16_t landing_quality, uint16_t year,
                     int16_t* score_out);
// Calls entry n with fresh registers and the argument words; false after a
// message on standard error. ax_out may be null.
bool overlay_call(OverlayRunner* runner, int entry, const uint16_t* words, int count, uint16_t* ax_out);

// The histogram of opcodes shared by every runner (256 counters).
uint32_t* overlay_opcode_counts();
// 1: every instruction of every runner is traced to standard error.
void overlay_set_trace(int flag);
// The blob after its entry table, and its length.
const uint8_t* overlay_blob_body(const OverlayRunner* runner, uint64_t* length_out);

// The runner's hooks: the code segment, the text buffer and the stack are
// open; the data segment is readable; everything else is refused.
bool overlay_mem_guard(void* user, uint32_t linear, bool write);
void overlay_trace_step(void* user, CpuState* state, uint16_t cs, uint16_t ip, uint8_t opcode);

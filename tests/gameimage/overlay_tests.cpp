/*
 * Tests the overlay runner, which loads a mission code blob and runs its entry points in an
 * emulated CPU. Each test builds a runner from a synthetic blob, calls entries through the
 * briefing, hook, debrief or raw call functions, and checks the returned text, score, AX and
 * stderr. Per-runner state lives in the runner's emulated memory, while the opcode histogram and
 * the trace switch are shared by every runner. A runner is freed through its deleter when the test
 * scope ends.
 */
#include "gameimage/overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synthgame/blobs.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct RunnerDeleter {
  void operator()(OverlayRunner* r) const { overlay_free(r); }
};
using Runner = std::unique_ptr<OverlayRunner, RunnerDeleter>;

Runner make_runner(const unsigned char* blob, size_t size) { return Runner(overlay_new(blob, size)); }

// Five slot ids and place-name bytes that the briefing prints in pairs as "101/1" through "105/5".
const uint16_t SLOT_IDS[5] = {101, 102, 103, 104, 105};
const uint8_t SLOT_NAMES[5] = {1, 2, 3, 4, 5};

// The text up to its NUL, and whether the rest of the 1400 bytes is zero.
std::string text_of(const char* buf) { return std::string(buf, strnlen(buf, MISSION_TEXT_SIZE)); }
bool zero_after_text(const char* buf) {
  for (size_t k = strnlen(buf, MISSION_TEXT_SIZE); k < MISSION_TEXT_SIZE; k++)
    if (buf[k]) return false;
  return true;
}

TEST(OverlayRunner, RunsTheFourEntriesWithStateKeptInTheCodeSegment) {
  Runner r = make_runner(overlay_mission_bin, overlay_mission_bin_size);
  ASSERT_TRUE(r);
  // The histogram is global, so it is reset here; otherwise counts from other tests would leak
  // into the checks at the end.
  std::memset(overlay_opcode_counts(), 0, 256 * sizeof(uint32_t));
  char text[MISSION_TEXT_SIZE];
  std::memset(text, 'x', sizeof text);
  CaptureStderr();
  ASSERT_TRUE(overlay_briefing(r.get(), text, SLOT_IDS, SLOT_NAMES, 2, 0xBEEF, 1));
  EXPECT_EQ(text_of(text), "BRIEFING 1992 VARIANT 2 RANDOM BEEF TARGETS 101/1 102/2 103/3 104/4 105/5 ");
  EXPECT_TRUE(zero_after_text(text));

  // A kill on slot 3 twice still counts twice (KILLS 3), but the mask only sets bits 0 and 3
  // (0009); slot 7 adds neither.
  for (uint16_t slot : {0, 3, 3, 7}) EXPECT_TRUE(overlay_hook_kill(r.get(), slot));  // 7 is no slot
  EXPECT_TRUE(overlay_hook_event(r.get(), 4));
  EXPECT_TRUE(overlay_hook_event(r.get(), 10));
  int16_t score = 0;
  ASSERT_TRUE(overlay_debrief(r.get(), text, 2, 1, &score));
  EXPECT_EQ(text_of(text), "DEBRIEF 1992 KILLS 3 MASK 0009 EVENTS 14 LANDING 2 BRIEFED 1 SAME YEAR");
  EXPECT_TRUE(zero_after_text(text));
  // Worked example: 3 kills × 150 + landing 2 × 25 − 200 = 300.
  EXPECT_EQ(score, 3 * 150 + 2 * 25 - 200);
  // The same runner keeps its kills, mask, event sum (4 + 10 = 14) and briefed flag, while year
  // and landing come from the new arguments.
  ASSERT_TRUE(overlay_debrief(r.get(), text, 0, 2, &score));
  EXPECT_EQ(text_of(text), "DEBRIEF 1993 KILLS 3 MASK 0009 EVENTS 14 LANDING 0 BRIEFED 1 OTHER YEAR");
  EXPECT_EQ(GetCapturedStderr(), "");

  // The score is signed; a fresh runner has fresh state.
  Runner fresh = make_runner(overlay_mission_bin, overlay_mission_bin_size);
  ASSERT_TRUE(overlay_debrief(fresh.get(), text, 0, 0, &score));
  EXPECT_EQ(score, -200);
  EXPECT_EQ(text_of(text), "DEBRIEF 1991 KILLS 0 MASK 0000 EVENTS 0 LANDING 0 BRIEFED 0 OTHER YEAR");

  // Every runner counts into the one histogram: ten entry calls, ten RETFs.
  EXPECT_EQ(overlay_opcode_counts()[0xCB], 10u);
  // Ten RETFs: one briefing, four kills, two events, two debriefs on r, and one on fresh.
  EXPECT_GT(overlay_opcode_counts()[0xAA], 50u);  // STOSB
}

// Null blobs are rejected, and so are sizes of 9 or 65537; both ends of 10..65536 load.
TEST(OverlayRunner, TakesBlobsOf10To65536Bytes) {
  std::vector<uint8_t> blob(65537, 0);
  EXPECT_EQ(overlay_new(nullptr, 100), nullptr);
  EXPECT_EQ(overlay_new(blob.data(), 9), nullptr);
  EXPECT_EQ(overlay_new(blob.data(), 65537), nullptr);
  for (uint64_t size : {10u, 65536u}) {
    Runner r = make_runner(blob.data(), size);
    ASSERT_TRUE(r) << size;
    EXPECT_EQ(r->length, size);
    uint64_t body = 0;
    // The blob's body is expected at linear 0x10008, eight bytes past segment 0x1000's base, with
    // those eight header bytes left out of the body length.
    EXPECT_EQ(overlay_blob_body(r.get(), &body), r->cpu.memory.get() + 0x10008);
    EXPECT_EQ(body, size - 8);
  }
  overlay_free(nullptr);
}

TEST(OverlayRunner, ReportsEveryFailure) {
  const std::string MEM = "memory access outside the overlay's segments (or a write to the game's DS)";
  struct Case {
    const unsigned char* blob;
    size_t size;
    int entry;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {overlay_bad_entries_bin, overlay_bad_entries_bin_size, 0, false, "overlay: entry 0 offset 0x7 outside the blob"},
      {overlay_bad_entries_bin, overlay_bad_entries_bin_size, 1, false, "overlay: entry 1 offset 0xa outside the blob"},
      {overlay_bad_entries_bin, overlay_bad_entries_bin_size, 2, false,
       "overlay: entry 2 offset 0xffff outside the blob"},
      {overlay_bad_entries_bin, overlay_bad_entries_bin_size, 3, true, ""},
      {overlay_bad_opcode_bin, overlay_bad_opcode_bin_size, 0, false, "overlay: entry 0: unknown opcode at 1000:0018"},
      {overlay_bad_halt_bin, overlay_bad_halt_bin_size, 1, false, "overlay: entry 1: halted at 1000:000b"},
      {overlay_bad_loop_bin, overlay_bad_loop_bin_size, 0, false, "overlay: entry 0: does not return at 1000:0009"},
      {overlay_bad_interrupt_bin, overlay_bad_interrupt_bin_size, 0, false,
       "overlay: entry 0: unhandled interrupt at 1000:000a"},
      {overlay_bad_interrupt_bin, overlay_bad_interrupt_bin_size, 1, false,
       "overlay: entry 1: unhandled interrupt at 1000:0012"},
      {overlay_bad_memory_bin, overlay_bad_memory_bin_size, 0, false, "overlay: entry 0: " + MEM + " at 1000:000f"},
      {overlay_bad_memory_bin, overlay_bad_memory_bin_size, 1, false, "overlay: entry 1: " + MEM + " at 1000:001a"},
      {overlay_bad_memory_bin, overlay_bad_memory_bin_size, 2, true, ""},
      {overlay_bad_memory_bin, overlay_bad_memory_bin_size, 3, true, ""},
      {overlay_bad_stack_bin, overlay_bad_stack_bin_size, 0, false,
       "overlay: entry 0 returned with SP 0xfff2 (want 0xfff0), DS 0x2000"},
      {overlay_bad_stack_bin, overlay_bad_stack_bin_size, 1, false,
       "overlay: entry 1 returned with SP 0xfff0 (want 0xfff0), DS 0x1000"},
      {overlay_bad_stack_bin, overlay_bad_stack_bin_size, 2, true, ""},
  };
  for (const Case& c : cases) {
    Runner r = make_runner(c.blob, c.size);
    ASSERT_TRUE(r);
    // Entry 0 gets all six words, entry 3 gets four, and every other entry gets one, so each
    // synthetic failure sees the argument count it was built for.
    const uint16_t words[6] = {0x0000, 0x3000, 0xE3C6, 0, 0, 0};
    const int count = c.entry == 0 ? 6 : c.entry == 3 ? 4 : 1;
    CaptureStderr();
    bool ok = overlay_call(r.get(), c.entry, words, count, nullptr);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(ok, c.ok) << c.message;
    // An entry that succeeds must print nothing; an entry that fails prints exactly one
    // newline-terminated line.
    EXPECT_EQ(err, c.message.empty() ? "" : c.message + "\n");
  }
}

TEST(OverlayRunner, FailedEntriesStillHandOverTheirText) {
  char text[MISSION_TEXT_SIZE];
  Runner r = make_runner(overlay_bad_opcode_bin, overlay_bad_opcode_bin_size);
  CaptureStderr();
  EXPECT_FALSE(overlay_briefing(r.get(), text, SLOT_IDS, SLOT_NAMES, 0, 0, 0));
  GetCapturedStderr();
  // An entry that stops on an unknown opcode still copies out whatever it had written into the
  // text.
  EXPECT_EQ(text_of(text), "PARTIAL");

  Runner halts = make_runner(overlay_bad_halt_bin, overlay_bad_halt_bin_size);
  int16_t score = 99;
  CaptureStderr();
  EXPECT_FALSE(overlay_debrief(halts.get(), text, 3, 2, &score));
  EXPECT_EQ(GetCapturedStderr(), "overlay: entry 3: halted at 1000:000b\n");
  // A failed debrief writes 0 over the caller's 99 instead of leaving it alone.
  EXPECT_EQ(score, 0);  // AX held 1234
  EXPECT_EQ(text_of(text), "");

  // The runner goes on working after a failure; memory persists.
  Runner mem = make_runner(overlay_bad_memory_bin, overlay_bad_memory_bin_size);
  uint16_t ax = 0;
  CaptureStderr();
  EXPECT_FALSE(overlay_call(mem.get(), 0, nullptr, 0, &ax));
  GetCapturedStderr();
  // Entry 3 counts up within the runner: it returns 1 and then 2, even after entry 0 failed.
  EXPECT_TRUE(overlay_call(mem.get(), 3, nullptr, 0, &ax));
  EXPECT_EQ(ax, 1);
  EXPECT_TRUE(overlay_call(mem.get(), 3, nullptr, 0, &ax));
  EXPECT_EQ(ax, 2);
  EXPECT_EQ(mem->cpu.memory[0x30000], 'K');
}

TEST(OverlayRunner, TracesEachInstructionWhenAsked) {
  Runner r = make_runner(overlay_bad_stack_bin, overlay_bad_stack_bin_size);
  // Trace is global, so it is switched off again before the assertions; a failing check would
  // otherwise leave it on for later tests.
  overlay_set_trace(1);
  CaptureStderr();
  EXPECT_TRUE(overlay_hook_event(r.get(), 5));
  std::string err = GetCapturedStderr();
  overlay_set_trace(0);
  // Each traced line gives seg:off, the opcode byte and the registers; this entry is a lone RETF
  // (cb).
  EXPECT_EQ(err, "1000:0008 cb  ax=0000 bx=0000 cx=0000 dx=0000 si=0000 di=0000 sp=ffea bp=fff0\n");
  CaptureStderr();
  EXPECT_TRUE(overlay_hook_event(r.get(), 5));
  EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace

// The 8086 fixtures of synthgame/asm, assembled at build time: mission code
// blobs for the runner (one good, the others each failing in one way), the
// code of the synthetic missions recon.s, tanks.s, escort.s and airdef.s, and
// the interpreter benchmark's instruction mix.
#pragma once

#include <cstddef>

extern const unsigned char overlay_mission_bin[];
extern const std::size_t overlay_mission_bin_size;
extern const unsigned char overlay_bad_entries_bin[];
extern const std::size_t overlay_bad_entries_bin_size;
extern const unsigned char overlay_bad_opcode_bin[];
extern const std::size_t overlay_bad_opcode_bin_size;
extern const unsigned char overlay_bad_halt_bin[];
extern const std::size_t overlay_bad_halt_bin_size;
extern const unsigned char overlay_bad_loop_bin[];
extern const std::size_t overlay_bad_loop_bin_size;
extern const unsigned char overlay_bad_interrupt_bin[];
extern const std::size_t overlay_bad_interrupt_bin_size;
extern const unsigned char overlay_bad_memory_bin[];
extern const std::size_t overlay_bad_memory_bin_size;
extern const unsigned char overlay_bad_stack_bin[];
extern const std::size_t overlay_bad_stack_bin_size;
extern const unsigned char cpu_bench_mix_bin[];
extern const std::size_t cpu_bench_mix_bin_size;
extern const unsigned char mission_recon_bin[];
extern const std::size_t mission_recon_bin_size;
extern const unsigned char mission_tanks_bin[];
extern const std::size_t mission_tanks_bin_size;
extern const unsigned char mission_escort_bin[];
extern const std::size_t mission_escort_bin_size;
extern const unsigned char mission_airdef_bin[];
extern const std::size_t mission_airdef_bin_size;

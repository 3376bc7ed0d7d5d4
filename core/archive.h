// The 1990 game's archives ZR44.0 .. ZR44.9 ("MRLIB" files): their directories
// merged into one table, any named file handed out as a fresh buffer, with the
// LZSS method unpacked on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"

struct ArchiveEntry {
  char name[14];  // 13 name bytes and a NUL
  uint8_t method;  // 1 = LZSS, anything else = stored
  uint32_t offset;
  uint32_t size;
  uint32_t archive;  // 0..9
};

// Opens every ZR44.n (or zr44.n) of the folder that qualifies and appends its
// directory. 0 when the merged directory holds at least one entry, else -1.
int archive_open(const char* folder);
void archive_close();

// The whole file, or nothing when it is no regular file or cannot be read.
std::optional<Bytes> archive_read_file(const char* path);

// The named file (case-insensitive; the first match in archive order wins),
// unpacked; nothing when absent, out of bounds or when unpacking fails. Then
// *problem (when given) is empty for an absent file, else says what is wrong
// with it and in which archive ("strings.bin in zr44/ZR44.0 is too short: ...").
std::optional<Bytes> archive_load(const char* name, std::string* problem = nullptr);

int archive_entry_count();
const ArchiveEntry* archive_entry_at(int index);  // null past the end

// Decodes an LZSS stream into at most dst_cap bytes; returns the count written.
size_t archive_lzss_unpack(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_cap);
// The most bytes an LZSS stream of src_len bytes can yield (every flag bit a
// reference of 18 bytes): a stated size above it is refused before allocating.
uint64_t archive_lzss_max_output(uint64_t src_len);

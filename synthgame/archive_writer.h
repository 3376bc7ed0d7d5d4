// Writes "MRLIB" archives: named entries stored or LZSS-packed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SynthArchiveEntry {
  std::string name;  // at most 13 characters
  std::vector<uint8_t> data;  // the file's bytes, unpacked
  bool lzss = false;  // method 1: u32 unpacked size, then the LZSS stream
};

// The archive file's bytes.
std::vector<uint8_t> synth_archive_build(const std::vector<SynthArchiveEntry>& entries);
bool synth_write_file(const std::string& path, const std::vector<uint8_t>& data);

// LZSS encoder for the archives' method 1 and PIC bodies: a 4096-byte ring
// that starts filled with spaces, write position 4078, references of 3 to 18
// bytes. It searches the ring for real matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> synth_lzss_encode(const uint8_t* data, size_t size);
inline std::vector<uint8_t> synth_lzss_encode(const std::vector<uint8_t>& data) {
  return synth_lzss_encode(data.data(), data.size());
}

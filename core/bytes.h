// Byte buffers and little-endian field access for the 1990 game's file formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Byte 0 is the low byte, so 34 12 reads 0x1234; p must have two readable bytes.
inline uint16_t rd_u16le(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Same bits taken as signed, so FF FF gives -1.
inline int16_t rd_i16le(const uint8_t* p) { return int16_t(rd_u16le(p)); }
inline uint32_t rd_u32le(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t rd_i32le(const uint8_t* p) { return int32_t(rd_u32le(p)); }

// Inverse of rd_u16le: 0x1234 writes 34 12; wr_u32le writes four bytes the same way.
inline void wr_u16le(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void wr_u32le(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

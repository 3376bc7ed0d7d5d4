/*
 * Builds an MRLIB archive in memory: a 5-byte signature, a u16 entry count, one 18-byte record per
 * entry plus a closing record, then each entry's data in order. A record holds a name of at most
 * 13 bytes, a method byte and the u32 file offset of its data.
 */
#include "synthgame/archive_writer.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "synthgame/lzss.h"

namespace {

void put_u16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}

void put_u32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int k = 0; k < 4; k++) v[at + size_t(k)] = uint8_t(x >> (8 * k));
}

}  // namespace

std::vector<uint8_t> synth_archive_build(const std::vector<SynthArchiveEntry>& entries) {
  size_t n = entries.size();
  // The header is zero-filled so short names stay padded, e.g. two entries give 7 + 18 * 3 = 61
  // bytes.
  std::vector<uint8_t> out(7 + 18 * (n + 1), 0);
  std::memcpy(out.data(), "MRLIB", 5);
  put_u16(out, 5, uint16_t(n));
  for (size_t k = 0; k < n; k++) {
    const SynthArchiveEntry& e = entries[k];
    size_t rec = 7 + 18 * k;
    std::memcpy(out.data() + rec, e.name.data(), std::min<size_t>(e.name.size(), 13));
    out[rec + 13] = e.lzss ? 1 : 0;
    // Data is appended next, so the current size is where it starts.
    put_u32(out, rec + 14, uint32_t(out.size()));
    if (e.lzss) {
      size_t at = out.size();
      out.resize(at + 4);
      put_u32(out, at, uint32_t(e.data.size()));
      std::vector<uint8_t> packed = synth_lzss_encode(e.data);
      out.insert(out.end(), packed.begin(), packed.end());
    } else {
      out.insert(out.end(), e.data.begin(), e.data.end());
    }
  }
  // The closing record's offset is the file's end, giving the last entry's length.
  put_u32(out, 7 + 18 * n + 14, uint32_t(out.size()));
  return out;
}

bool synth_write_file(const std::string& path, const std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Empty data skips fwrite; fclose is still checked so a failed flush reports false.
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

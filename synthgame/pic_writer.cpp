/*
 * Packs an indexed image into a PIC picture. Pixels go into rows padded to whole 16-bit words,
 * with the leftmost pixel in each byte's high bits. The body is LZSS-compressed, and a 20-byte
 * little-endian header goes in front. Any depth other than 256 or 16 packs four pixels per byte.
 */
#include "synthgame/pic_writer.h"

#include <cstring>

#include "synthgame/lzss.h"

std::vector<uint8_t> synth_pic_build(const SynthImage& image, int depth) {
  int per_byte = depth == 256 ? 1 : depth == 16 ? 2 : 4;
  int bits = 8 / per_byte;
  int row_bytes = (image.width + per_byte - 1) / per_byte;
  // Rows are padded to an even byte count: width 5 at depth 16 gives 3 bytes, so a stride of 2
  // words and 4 bytes per row.
  int stride = (row_bytes + 1) / 2;  // in 16-bit words
  size_t unpacked = size_t(2 * stride) * size_t(image.height);
  std::vector<uint8_t> body(unpacked, 0);
  for (int y = 0; y < image.height; y++) {
    uint8_t* row = body.data() + size_t(y) * size_t(2 * stride);
    for (int x = 0; x < image.width; x++) {
      // High bits beyond the depth are masked off so they cannot spill into a neighbouring pixel.
      unsigned v = image.pixels[size_t(y) * size_t(image.width) + size_t(x)] & ((1u << bits) - 1);
      int shift = 8 - bits * (x % per_byte + 1);  // the leftmost pixel in the high bits
      row[x / per_byte] = uint8_t(row[x / per_byte] | (v << shift));
    }
  }
  std::vector<uint8_t> packed = synth_lzss_encode(body);
  std::vector<uint8_t> out(20 + packed.size(), 0);
  std::memcpy(out.data(), "PXPK", 4);
  auto put16 = [&](size_t at, unsigned v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  put16(4, unsigned(depth));
  put16(6, unsigned(image.width));
  put16(8, unsigned(stride));
  put16(10, unsigned(image.height));
  // Bytes 12..15 stay zero; bytes 16..19 hold the uncompressed body size.
  for (int k = 0; k < 4; k++) out[16 + size_t(k)] = uint8_t(unpacked >> (8 * k));
  if (!packed.empty()) std::memcpy(out.data() + 20, packed.data(), packed.size());
  return out;
}

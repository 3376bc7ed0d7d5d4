#include "synthgame/lzss.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned RING = 4096;
constexpr unsigned RING_START = 4078;
constexpr unsigned MIN_MATCH = 3;
constexpr unsigned MAX_MATCH = 18;
constexpr size_t HASH_SIZE = 1 << 14;
constexpr int MAX_CHAIN = 256;

}  // namespace

// Greedy encoder over the decoder's own ring. Candidates are earlier input
// positions with the same three bytes (hash chains) and, early on, the ring's
// initial spaces. A match may overlap the bytes it produces, because the
// decoder copies one byte at a time.
std::vector<uint8_t> synth_lzss_encode(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 16);
  uint8_t ring[RING];
  std::memset(ring, ' ', sizeof ring);
  unsigned r = RING_START;

  std::vector<int64_t> head(HASH_SIZE, -1);
  std::vector<int64_t> prev(size, -1);
  auto hash3 = [&](size_t k) {
    return ((unsigned(data[k]) << 10) ^ (unsigned(data[k + 1]) << 5) ^ data[k + 2]) & (HASH_SIZE - 1);
  };
  size_t hashed = 0;

  size_t flag_pos = 0;
  int flag_bit = 8;
  auto emit_flag = [&](bool literal) {
    if (flag_bit == 8) {
      flag_pos = out.size();
      out.push_back(0);
      flag_bit = 0;
    }
    if (literal) out[flag_pos] = uint8_t(out[flag_pos] | (1u << flag_bit));
    flag_bit++;
  };

  size_t i = 0;
  while (i < size) {
    unsigned limit = unsigned(std::min<size_t>(MAX_MATCH, size - i));
    // How many bytes a reference to ring position pos would reproduce here.
    auto measure = [&](unsigned pos) {
      unsigned dist = (r - pos) & (RING - 1);
      unsigned len = 0;
      while (len < limit) {
        uint8_t c = (dist != 0 && len >= dist) ? data[i + len - dist] : ring[(pos + len) & (RING - 1)];
        if (c != data[i + len]) break;
        len++;
      }
      return len;
    };
    unsigned best_len = 0;
    unsigned best_pos = 0;
    if (limit >= MIN_MATCH) {
      int chain = 0;
      for (int64_t cand = head[hash3(i)]; cand >= 0 && chain < MAX_CHAIN; cand = prev[size_t(cand)], chain++) {
        if (i - size_t(cand) >= RING) break;
        unsigned pos = unsigned(RING_START + size_t(cand)) & (RING - 1);
        unsigned len = measure(pos);
        if (len > best_len) {
          best_len = len;
          best_pos = pos;
          if (len == limit) break;
        }
      }
      // Ring positions not written yet still hold the initial spaces.
      if (best_len < limit && data[i] == ' ' && i + 2 * MAX_MATCH < RING) {
        unsigned pos = (r + MAX_MATCH) & (RING - 1);
        unsigned len = measure(pos);
        if (len > best_len) {
          best_len = len;
          best_pos = pos;
        }
      }
    }
    unsigned take = best_len >= MIN_MATCH ? best_len : 1;
    if (take >= MIN_MATCH) {
      emit_flag(false);
      out.push_back(uint8_t(best_pos & 0xFF));
      out.push_back(uint8_t(((best_pos >> 4) & 0xF0) | (take - MIN_MATCH)));
    } else {
      emit_flag(true);
      out.push_back(data[i]);
    }
    for (unsigned k = 0; k < take; k++) {
      ring[r] = data[i + k];
      r = (r + 1) & (RING - 1);
    }
    i += take;
    for (; hashed < i && hashed + 2 < size; hashed++) {
      size_t h = hash3(hashed);
      prev[hashed] = head[h];
      head[h] = int64_t(hashed);
    }
  }
  return out;
}

/*
 * Reads the numbered archive files into fixed slots, merges their directories into one shared
 * entry table and hands out named files as fresh copies, unpacking LZSS-packed ones. archive_open
 * fills the slot buffers, their paths and g_entries; archive_load searches g_entries in order and
 * reads from the slot its entry names, so it needs archive_open first. archive_close empties all
 * three.
 */
#include "core/archive.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"

namespace {

// One slot per file suffix, .0 through .9; an entry's archive field indexes these slots.
constexpr int ARCHIVE_SLOTS = 10;
constexpr size_t HEADER_SIZE = 7;
// A header is the five magic bytes and a 16-bit record count; a record is 13 name bytes, a method
// byte and a 32-bit offset.
constexpr size_t RECORD_SIZE = 18;

Bytes g_archive_data[ARCHIVE_SLOTS];
std::string g_archive_path[ARCHIVE_SLOTS];  // where each was read, for messages
std::vector<ArchiveEntry> g_entries;

// A buffer qualifies when it has the magic and its whole directory, with the
// terminating record, lies inside it.
bool archive_qualifies(const Bytes& data) {
  if (data.size() < HEADER_SIZE || std::memcmp(data.data(), "MRLIB", 5) != 0) return false;
  uint64_t count = rd_u16le(data.data() + 5);
  // count + 1 records must fit because each size comes from the next record's offset. For example,
  // count 2 needs 7 + 18 × 3 = 61 bytes.
  return HEADER_SIZE + RECORD_SIZE * (count + 1) <= data.size();
}

void archive_append_directory(int number) {
  const Bytes& data = g_archive_data[number];
  int count = rd_u16le(data.data() + 5);
  for (int k = 0; k < count; k++) {
    const uint8_t* rec = data.data() + HEADER_SIZE + RECORD_SIZE * size_t(k);
    ArchiveEntry e{};
    std::memcpy(e.name, rec, 13);
    // The 14th byte is forced to NUL so that a name filling all 13 bytes is still a C string.
    e.name[13] = 0;
    e.method = rec[13];
    e.offset = rd_u32le(rec + 14);
    // A next offset below this one yields a huge size, which archive_load's bounds check then
    // refuses.
    e.size = rd_u32le(rec + RECORD_SIZE + 14) - e.offset;  // unsigned wrap as the 1990 game's
    e.archive = uint32_t(number);
    g_entries.push_back(e);
  }
}

std::optional<Bytes> refused(std::string* problem, const char* text) {
  if (problem) *problem = text;
  return std::nullopt;
}

}  // namespace

std::optional<Bytes> archive_read_file(const char* path) {
  Bytes data;
  if (!paths_read_bytes(path, SIZE_MAX, &data)) return std::nullopt;
  return data;
}

int archive_open(const char* folder) {
  for (int n = 0; n < ARCHIVE_SLOTS; n++) {
    std::string upper = std::string(folder) + "/ZR44." + std::to_string(n);
    std::string lower = std::string(folder) + "/zr44." + std::to_string(n);
    std::optional<Bytes> data = archive_read_file(upper.c_str());
    const bool upper_read = data.has_value();
    if (!data) data = archive_read_file(lower.c_str());
    // A missing file or one that fails the check leaves its slot empty and is not an error.
    if (!data || !archive_qualifies(*data)) continue;
    g_archive_data[n] = std::move(*data);
    g_archive_path[n] = upper_read ? upper : lower;
    archive_append_directory(n);
  }
  // An archive whose count is zero qualifies but adds no entries.
  return g_entries.empty() ? -1 : 0;
}

void archive_close() {
  for (int n = 0; n < ARCHIVE_SLOTS; n++) {
    // Swapping with an empty buffer releases the memory, which clear() alone would keep.
    Bytes().swap(g_archive_data[n]);
    g_archive_path[n].clear();
  }
  std::vector<ArchiveEntry>().swap(g_entries);
}

int archive_entry_count() { return int(g_entries.size()); }

const ArchiveEntry* archive_entry_at(int index) {
  if (index < 0 || size_t(index) >= g_entries.size()) return nullptr;
  return &g_entries[size_t(index)];
}

uint64_t archive_lzss_max_output(uint64_t src_len) {
  // A flag byte and eight two-byte references (17 bytes) give 8 x 18 bytes;
  // a tail of r bytes gives one reference per two bytes after its flag byte,
  // and a literal for an odd byte left over.
  uint64_t groups = src_len / 17;
  uint64_t rest = src_len % 17;
  // For src_len 20: one group gives 144, and a rest of 3 gives a flag byte and one reference, 18,
  // for 162 in all.
  uint64_t tail = rest ? (rest - 1) / 2 * 18 + (rest - 1) % 2 : 0;
  return groups * 144 + tail;
}

size_t archive_lzss_unpack(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_cap) {
  uint8_t ring[4096];
  std::memset(ring, ' ', sizeof ring);
  // The ring starts as spaces with the write position at 4078, so early references can copy spaces
  // not yet written.
  unsigned r = 4078;
  unsigned flags = 0;
  size_t in = 0;
  size_t out = 0;
  while (out < dst_cap && in < src_len) {
    flags >>= 1;
    // The 0xFF00 marker keeps bit 8 set for eight shifts, so a new flag byte is read every eight
    // items, and also on the first pass, where flags is 0.
    if ((flags & 0x100) == 0) {
      flags = src[in++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in >= src_len) break;
      uint8_t c = src[in++];
      dst[out++] = c;
      ring[r] = c;
      r = (r + 1) & 4095;
    } else {
      // A truncated stream ends decoding early; the caller compares the count.
      if (src_len - in < 2) break;
      unsigned b0 = src[in];
      unsigned b1 = src[in + 1];
      in += 2;
      unsigned pos = b0 | ((b1 & 0xF0) << 4);
      // For b0 0x34 and b1 0x52 this gives position 0x534 and length 5; lengths run from 3 to 18.
      unsigned len = (b1 & 0x0F) + 3;
      // Copying byte by byte while writing to the ring lets a reference overlap its own output.
      for (unsigned k = 0; k < len && out < dst_cap; k++) {
        uint8_t c = ring[(pos + k) & 4095];
        dst[out++] = c;
        ring[r] = c;
        r = (r + 1) & 4095;
      }
    }
  }
  return out;
}

std::optional<Bytes> archive_load(const char* name, std::string* problem) {
  if (problem) problem->clear();
  for (const ArchiveEntry& e : g_entries) {
    if (strcasecmp(e.name, name) != 0) continue;
    const Bytes& data = g_archive_data[e.archive];
    const char* archive = g_archive_path[e.archive].c_str();
    char text[512];
    // The sum is widened to 64 bits so that offset plus size cannot wrap.
    if (uint64_t(e.offset) + e.size > data.size()) {
      std::snprintf(text, sizeof text, "%s in %s is too short: the archive holds %llu of its %u bytes", name, archive,
                    (unsigned long long)(data.size() > e.offset ? data.size() - e.offset : 0), unsigned(e.size));
      return refused(problem, text);
    }
    const uint8_t* p = data.data() + e.offset;
    if (e.method != 1) return Bytes(p, p + e.size);
    if (e.size < 4) {
      std::snprintf(text, sizeof text, "%s in %s is too short: %u bytes, less than a packed file's size field", name,
                    archive, unsigned(e.size));
      return refused(problem, text);
    }
    // A packed file's first four bytes state its unpacked size.
    uint32_t unpacked = rd_u32le(p);
    // A stated size that the stream cannot reach is refused before allocating.
    if (unpacked > archive_lzss_max_output(e.size - 4)) {
      std::snprintf(text, sizeof text, "cannot read %s in %s: %u packed bytes cannot unpack to the %u it states", name,
                    archive, unsigned(e.size - 4), unsigned(unpacked));
      return refused(problem, text);
    }
    Bytes out(unpacked);
    const size_t got = archive_lzss_unpack(p + 4, e.size - 4, out.data(), out.size());
    if (got != unpacked) {
      std::snprintf(text, sizeof text, "%s in %s is too short: it unpacks to %zu of the %u bytes it states", name,
                    archive, got, unsigned(unpacked));
      return refused(problem, text);
    }
    return out;
  }
  // When no entry matches, *problem stays empty, which tells an absent file from a damaged one.
  return std::nullopt;
}

/*
 * Builds read-only views of a mission for tools that must not change the game. The strict reader
 * walks the stream's sections in order (header, locations, place names, element and command
 * records, code blobs) and keeps pointers into the loaded bytes. Nothing is created and nothing is
 * drawn. mission_list_objects instead reloads the mission through the game's own parser with a
 * fixed seed and a forced variant, then copies the placed objects out in feet. The text and blob
 * pointers in a summary point into its data, so they are valid only until mission_summary_free or
 * the next load.
 */
#include "gameimage/summary.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "core/archive.h"
#include "core/rng.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/stream.h"

namespace {

// Reads a stream strictly: the first byte that is missing or wrong stops
// the reading and names its offset.
struct SummaryReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool failed = false;
  size_t fail_at = 0;

  // Only the first failure's offset is kept, and false is returned so that callers can write
  // `return r.fail(at)`.
  bool fail(size_t at) {
    if (!failed) {
      failed = true;
      fail_at = at;
    }
    return false;
  }
  // After a failure every read returns 0 without moving, so a sequence of reads can be checked
  // once at the end.
  uint8_t u8() {
    if (failed) return 0;
    if (pos >= size) {
      fail(size);
      return 0;
    }
    return data[pos++];
  }
  uint16_t u16() {
    const uint8_t lo = u8();
    return uint16_t(lo | u8() << 8);
  }
  // A 24-bit coordinate in feet, sign-extended.
  int32_t feet() {
    const uint32_t b0 = u8();
    const uint32_t b1 = u8();
    const uint32_t b2 = u8();
    // The three bytes fill the top 24 bits, and the arithmetic shift by 8 sign-extends them. Bytes
    // 10 00 00 give 0x1000 >> 8 = 16 ft, and 00 00 80 give -8388608.
    return int32_t((b0 << 8 | b1 << 16 | b2 << 24)) >> 8;
  }
  void skip(size_t n) {
    if (failed) return;
    // Comparing against size - pos means pos + n can never wrap around.
    if (n > size - pos) {
      pos = size;
      fail(size);
    } else {
      pos += n;
    }
  }
  const char* text() {
    if (failed) return nullptr;
    // The returned pointer points into data; a string with no NUL before size fails the whole
    // read.
    const void* nul = pos < size ? std::memchr(data + pos, 0, size - pos) : nullptr;
    if (!nul) {
      fail(size);
      return nullptr;
    }
    const char* start = reinterpret_cast<const char*>(data + pos);
    pos = size_t(static_cast<const uint8_t*>(nul) - data) + 1;
    return start;
  }
};

// Attribute bytes (128 and up) repeat until one position byte below 128 ends the element. A
// marker's name comes first, and a waypoint's name comes after one ignored byte.
bool read_element(SummaryReader& r, uint8_t command, int32_t variant3_count, MissionSummaryItem& item) {
  item = MissionSummaryItem{};
  item.command = command;
  item.variant = -1;
  item.slot = -1;
  item.place = -1;
  if (command == MISSION_CMD_MARKER) {
    item.name = r.text();
  } else if (command == MISSION_CMD_WAYPOINT) {
    r.u8();
    item.name = r.text();
  }
  for (;;) {
    const size_t at = r.pos;
    const uint8_t b = r.u8();
    if (r.failed) return false;
    if (b < 128) {
      item.mode = b;
      switch (b) {
        case MISSION_POS_ABSOLUTE:
        case MISSION_POS_PREVIOUS:
        case MISSION_POS_START:
          item.x = r.feet();
          item.y = r.feet();
          item.z = r.feet();
          break;
        case MISSION_POS_GROUND:
          item.x = r.feet();
          item.z = r.feet();
          break;
        case MISSION_POS_LOCATION: item.location_type = r.u8(); break;
        case MISSION_POS_PER_YEAR:
          // As the game's parser reads it: three years of variant3 entries.
          r.skip(size_t(3) * size_t(variant3_count) * 9);
          break;
        case MISSION_POS_SLOT:
          item.mode_slot = r.u8();
          item.x = r.feet();
          item.y = r.feet();
          item.z = r.feet();
          break;
        default: return r.fail(at);
      }
      return !r.failed;
    }
    switch (b) {
      case MISSION_ATTR_HEADING: item.heading = r.u16(); break;
      case MISSION_ATTR_TIER1: item.tier_bits |= 1; break;
      case MISSION_ATTR_TIER3: item.tier_bits |= 2; break;
      case MISSION_ATTR_VARIANT: item.variant = r.u8(); break;
      case MISSION_ATTR_OBJECTIVE: item.objective = 1; break;
      case MISSION_ATTR_SLOT: item.slot = r.u8(); break;
      case MISSION_ATTR_PLACE: item.place = r.u8(); break;
      // A script is a u16 length followed by that many bytes, all skipped.
      case MISSION_ATTR_SCRIPT: r.skip(r.u16()); break;
      case MISSION_ATTR_FRIEND:
      case MISSION_ATTR_FLAG0:
      case MISSION_ATTR_FLAG1: break;
      default: return r.fail(at);
    }
  }
}

// The location section is a 4-byte header, a u16 count n, then records up to 0xFF. A type above 8,
// or more than n records, fails at that record.
bool read_summary(SummaryReader& r, MissionSummary* s) {
  static const uint8_t HEADER[4] = {0x19, 0x63, 0x20, 0x06};
  if (r.size < 4 || std::memcmp(r.data, HEADER, 4) != 0) return r.fail(0);
  r.pos = 4;
  const uint16_t n = r.u16();
  s->locations.reserve(size_t(n) + 1);
  for (;;) {
    const size_t at = r.pos;
    const uint8_t type = r.u8();
    if (r.failed) return false;
    if (type == MISSION_END) break;
    if (type > 8 || s->locations.size() >= n) return r.fail(at);
    MissionSummaryLocation loc;
    loc.type = type;
    loc.x = r.feet();
    loc.z = r.feet();
    // Types 0 and 8 carry no name byte, because 8 & 7 is 0, and get 255.
    loc.name = (type & 7) ? r.u8() : 255;
    if (r.failed) return false;
    s->locations.push_back(loc);
  }

  // Two bytes after the name count are skipped, and the section must end with 0xFF right after the
  // last name.
  const uint16_t m = r.u16();
  r.skip(2);
  s->place_names.reserve(m);
  for (uint32_t k = 0; k < m && !r.failed; k++) s->place_names.push_back(r.text());
  const size_t end_at = r.pos;
  if (r.u8() != MISSION_END) return r.fail(end_at);

  int32_t variant3_count = 0;
  s->items.reserve(64);
  for (;;) {
    const size_t at = r.pos;
    const uint8_t c = r.u8();
    if (r.failed) return false;
    if (c == MISSION_END) break;
    if (c < 128) {
      MissionSummaryItem item;
      if (!read_element(r, c, variant3_count, item)) return false;
      s->items.push_back(item);
      continue;
    }
    switch (c) {
      case MISSION_CMD_PATH: {
        r.skip(2);
        const uint8_t entries = r.u8();
        const uint8_t points = r.u8();
        // A path is 2 bytes, the entry and point counts, 2 more bytes and 6 per point, then per
        // entry 2 bytes and a signed length whose size is skipped. A length byte of 0xFD is -3, so
        // 3 bytes are skipped.
        r.skip(2 + 6 * size_t(points));
        for (int e = 0; e < entries && !r.failed; e++) {
          r.skip(2);
          const int len = int8_t(r.u8());
          r.skip(size_t(len < 0 ? -len : len));
        }
        break;
      }
      case 129:
      case 130:
      case 134: r.skip(1); break;
      case MISSION_CMD_VARIANT3: variant3_count = r.u8(); break;
      case MISSION_CMD_VARIANT: s->variant_count = r.u8(); break;
      case MISSION_CMD_SCATTER: s->scatter = 1; break;
      case MISSION_CMD_TITLE: s->title = r.text(); break;
      case MISSION_CMD_TARGET_AREA: r.skip(12); break;
      case MISSION_CMD_E35F:
      case MISSION_CMD_NO_SCORE:
      case MISSION_CMD_DEBRIEF: break;
      default: return r.fail(at);
    }
    if (r.failed) return false;
  }

  // Trailing bytes are scanned one at a time: 0xFF stops, 0 starts a u16-length blob and any other
  // byte is passed over. Only the first blob is recorded, but each blob must fit.
  while (r.pos < r.size) {
    const uint8_t b = r.data[r.pos++];
    if (b == MISSION_END) break;
    if (b != 0) continue;
    const uint16_t length = r.u16();
    const size_t at = r.pos;
    r.skip(length);
    if (r.failed) return false;
    if (!s->blob) {  // the first blob
      s->blob = r.data + at;
      s->blob_size = length;
    }
  }
  return true;
}

}  // namespace

int mission_summary_load(const char* name, MissionSummary* summary) {
  mission_summary_free(summary);
  // snprintf truncates the name to 15 characters.
  std::snprintf(summary->name, sizeof summary->name, "%s", name ? name : "");
  std::optional<Bytes> loaded = name ? archive_load(name) : std::nullopt;
  if (!loaded) {
    mission_summary_free(summary);
    return -1;
  }
  try {
    const size_t size = loaded->size();
    summary->data = std::move(*loaded);
    summary->data.push_back(0);  // every text ends inside the block
    // The reader is built after the push_back, so a reallocation cannot move the bytes under it,
    // and its size excludes the added NUL.
    SummaryReader r{summary->data.data(), size};
    if (read_summary(r, summary)) return 0;
    std::fprintf(stderr, "%s: parse error at %#zx\n", summary->name, r.fail_at);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", summary->name);
  }
  mission_summary_free(summary);
  return -1;
}

void mission_summary_free(MissionSummary* summary) { *summary = MissionSummary{}; }

int mission_list_objects(MissionObjectList* list, const char* name, int variant, int tier, int year, uint32_t seed) {
  mission_list_free(list);
  // Seeding before the reload makes every random draw repeat for the same seed.
  rng_seed(seed);
  if (name) mission_set_forced_variant(variant);
  const bool ok = mission_reload(name, year, tier);
  // The forced variant is cleared even when the reload fails, so later loads draw their own
  // variant.
  mission_set_forced_variant(-1);
  if (!ok) return -1;
  const MissionState& m = mission_state;
  list->objects.reserve(256);
  // Indices 0 and 1 (ids 1 and 2) are left out, and objects without a descriptor are skipped.
  for (int32_t i = 2; i < m.object_count; i++) {
    const MissionObject& o = m.objects[i];
    if (!o.desc) continue;
    // The subtraction is done in 64 bits so it cannot overflow. Then >> 8 gives feet: y 0x1800
    // minus 0x0800 is 0x1000, which is 16.
    const int64_t above = int64_t(o.y) - exe_ds_word(uint32_t(o.desc) + EXE_DESC_HEIGHT);
    list->objects.push_back({o.type, o.x >> 8, int32_t(above >> 8), o.z >> 8, o.heading, o.desc, o.objective,
                             o.global});
  }
  if (name) {
    list->points = 1;
    list->start_x = m.start_point.x >> 8;
    list->start_y = m.start_point.y >> 8;
    list->start_z = (m.start_point.z >> 8) + 1500;
    list->start_heading = int16_t(m.start_heading);
    list->landing_x = m.landing_point.x >> 8;
    list->landing_y = m.landing_point.y >> 8;
    list->landing_z = m.landing_point.z >> 8;
  }
  return 0;
}

void mission_list_free(MissionObjectList* list) { *list = MissionObjectList{}; }

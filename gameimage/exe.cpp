#include "gameimage/exe.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/config.h"

ExeImage exe_image = {nullptr, 0};

namespace {

// The block behind exe_image.
std::vector<uint8_t> g_block;

// No byte past this can belong to a load module (65535 pages of 512 bytes,
// the last page count at most 65535), so a larger file is read only this far.
constexpr uint64_t EXE_READ_LIMIT = uint64_t(65535) * 512 - 512 + 65535;

uint16_t rd16(const std::vector<uint8_t>& b, uint64_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// The file's bytes (at most EXE_READ_LIMIT); false when it is no regular
// file, is empty, cannot be held or cannot be read.
bool exe_read_file(const std::string& path, std::vector<uint8_t>& out) {
  return paths_read_bytes(path.c_str(), EXE_READ_LIMIT, &out) && !out.empty();
}

// Undoes EXEPACK in place, backwards from the end of the packed data. The
// buffer holds the packed bytes at its start; every command is checked
// against what is left to read and to write.
bool exe_unpack(std::vector<uint8_t>& buf, uint64_t packed_size, uint64_t skip, uint64_t dest_size) {
  // The packed data ends one paragraph before the skip area ends.
  if (16 * skip > packed_size + 16) return false;
  uint64_t e = packed_size + 16 - 16 * skip;
  if (e > packed_size) return false;
  // Up to 16 bytes of 0xFF padding.
  uint64_t r = e;
  for (int k = 1; k <= 16; k++) {
    if (r == 0) break;
    if (buf[e - uint64_t(k)] != 0xFF) break;
    r = e - uint64_t(k);
  }
  uint64_t w = dest_size;
  for (;;) {
    if (r < 3) return false;
    const uint8_t cmd = buf[r - 1];
    const uint64_t len = rd16(buf, r - 3);
    if (cmd == 0xB0 || cmd == 0xB1) {
      if (w < len || r < 4) return false;
      w -= len;
      std::memset(buf.data() + w, buf[r - 4], len);
      r -= 4;
    } else if (cmd == 0xB2 || cmd == 0xB3) {
      if (w < len || r - 3 < len) return false;
      // One byte at a time from the top, as a backward byte move: an
      // overlap takes bytes already written.
      const uint64_t src = r - 3;
      for (uint64_t k = 1; k <= len; k++) buf[w - k] = buf[src - k];
      w -= len;
      r = src - len;
    } else {
      return false;
    }
    if (cmd & 1) return true;
  }
}

// Steps 3 to 8 of loading: the image of the file's bytes, or false. failed_late
// tells whether the failure came after the file was taken as an MZ program.
bool exe_build_image(const std::vector<uint8_t>& file, std::vector<uint8_t>& image, bool& failed_late) {
  failed_late = false;
  if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') return false;
  const uint64_t last_page = rd16(file, 2);
  const uint64_t pages = rd16(file, 4);
  const uint64_t header = uint64_t(rd16(file, 8)) * 16;
  const uint64_t init_cs = rd16(file, 0x16);
  int64_t end = int64_t(pages * 512);
  if (last_page != 0) end = end - 512 + int64_t(last_page);
  if (end > int64_t(file.size())) end = int64_t(file.size());
  if (int64_t(header) >= end) return false;
  const uint8_t* module = file.data() + header;
  const uint64_t length = uint64_t(end) - header;

  failed_late = true;
  const uint64_t cs = init_cs * 16;
  const bool packed = cs + 18 <= length && module[cs + 16] == 'R' && module[cs + 17] == 'B';
  if (!packed) {
    image.assign(module, module + length);
  } else {
    const uint64_t dest_size = uint64_t(module[cs + 12] | (module[cs + 13] << 8)) * 16;
    const uint64_t skip = uint64_t(module[cs + 14] | (module[cs + 15] << 8));
    image.assign(cs > dest_size ? cs : dest_size, 0);
    std::memcpy(image.data(), module, cs);
    if (!exe_unpack(image, cs, skip, dest_size)) return false;
    image.resize(dest_size);
  }
  if (image.size() < EXE_IMAGE_SIZE) image.resize(EXE_IMAGE_SIZE, 0);
  if (rd16(image, EXE_LAYOUT_WORD1_AT) != EXE_LAYOUT_WORD1 || rd16(image, EXE_LAYOUT_WORD2_AT) != EXE_LAYOUT_WORD2) {
    std::fprintf(stderr, "ZR44.EXE: unexpected layout (not the 1990 Morlund release?)\n");
    return false;
  }
  return true;
}

}  // namespace

int exe_image_load(const char* data_dir) {
  static const char* const NAMES[] = {"ZR44.EXE", "zr44.exe", "Zr44.exe"};
  try {
    std::vector<uint8_t> file;
    bool found = false;
    for (const char* name : NAMES) {
      if (exe_read_file(std::string(data_dir) + "/" + name, file)) {
        found = true;
        break;
      }
    }
    if (!found) return -1;
    std::vector<uint8_t> image;
    bool failed_late = false;
    if (!exe_build_image(file, image, failed_late)) {
      if (failed_late) exe_image_free();
      return -1;
    }
    g_block = std::move(image);
    exe_image = {g_block.data(), g_block.size()};
    return 0;
  } catch (const std::bad_alloc&) {
    exe_image_free();
    return -1;
  }
}

void exe_image_free() {
  std::vector<uint8_t>().swap(g_block);
  exe_image = {nullptr, 0};
}

uint8_t exe_byte(uint32_t offset) { return offset < exe_image.size ? exe_image.data[offset] : 0; }

uint16_t exe_word(uint32_t offset) {
  const uint64_t hi = uint64_t(offset) + 1;
  return uint16_t(exe_byte(offset) | ((hi < exe_image.size ? exe_image.data[hi] : 0) << 8));
}

uint8_t exe_ds_byte(uint32_t ds_offset) { return exe_byte(EXE_DS_BASE + (ds_offset & 0xFFFF)); }

uint16_t exe_ds_word(uint32_t ds_offset) { return exe_word(EXE_DS_BASE + (ds_offset & 0xFFFF)); }

int32_t exe_ds_i32(uint32_t ds_offset) {
  return int32_t(uint32_t(exe_ds_word(ds_offset)) | (uint32_t(exe_ds_word(ds_offset + 2)) << 16));
}

int64_t exe_text(int64_t at, int max, char* out) {
  int n = 0;
  while (at >= 0 && uint64_t(at) < exe_image.size) {
    const uint8_t c = exe_image.data[at++];
    if (!c) break;
    if (n < max) out[n++] = char(c);
  }
  out[n] = 0;
  return at;
}

uint32_t exe_far_target(uint16_t offset, uint16_t paragraph) {
  return (paragraph ? uint32_t(paragraph) * 16 : EXE_DS_BASE) + offset;
}

void exe_object_type_name(uint16_t desc, char out[16]) {
  const uint32_t at = exe_far_target(exe_ds_word(desc + uint32_t(EXE_DESC_NAME)),
                                     exe_ds_word(desc + uint32_t(EXE_DESC_PARAGRAPH)));
  int n = 0;
  while (n < 15 && uint64_t(at) + uint64_t(n) < exe_image.size) {
    uint8_t c = exe_image.data[at + uint32_t(n)];
    if (c == 0) break;
    out[n++] = char(c);
  }
  out[n] = 0;
}

uint16_t exe_object_type_by_name(const char* name) {
  for (int k = 0; k < EXE_TYPE_COUNT; k++) {
    const uint16_t desc = exe_word(EXE_TYPE_LIST + 2 * uint32_t(k));
    char type_name[16];
    exe_object_type_name(desc, type_name);
    const char* a = type_name;
    const char* b = name;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    while (*a && lower(*a) == lower(*b)) {
      a++;
      b++;
    }
    if (*a == 0 && *b == 0) return desc;
  }
  return 0;
}

void exe_world_bounds(int year_index, int32_t* x_max, int32_t* z_max) {
  *x_max = exe_ds_i32(EXE_BOUNDS_X_MAX + 4 * uint32_t(year_index));
  *z_max = exe_ds_i32(EXE_BOUNDS_Z_MAX + 4 * uint32_t(year_index));
}

void mission_command_lookup(int c, uint16_t* out_class, uint16_t* out_desc) {
  const uint32_t row = EXE_COMMAND_TABLE + 3 * uint32_t(c & 0xFF);
  const uint8_t kind = exe_byte(row);
  const uint16_t value = exe_word(row + 1);
  *out_class = kind == EXE_COMMAND_CLASS ? value : 0;
  *out_desc = kind == EXE_COMMAND_SCENERY ? value : 0;
}

uint16_t mission_command_descriptor(int c, uint8_t* out_kind) {
  const uint32_t row = EXE_COMMAND_TABLE + 3 * uint32_t(c & 0xFF);
  const uint8_t kind = exe_byte(row);
  const uint16_t value = exe_word(row + 1);
  if (out_kind) *out_kind = kind;
  if (kind == EXE_COMMAND_SCENERY) return value;
  if (kind == EXE_COMMAND_CLASS && value <= 0xFFEF) return exe_ds_word(value + uint32_t(EXE_CLASS_DESC));
  return 0;
}

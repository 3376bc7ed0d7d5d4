/*
 * Holds strings.bin in memory as one NUL-terminated copy plus a start offset per string, filled by
 * take from strings_load (the archive, once) or strings_set (given bytes). The readers go through
 * strings_get, so before loading or after strings_free every read yields an empty string.
 */
#include "core/strings.h"

#include <cstring>
#include <optional>
#include <vector>

#include "core/archive.h"
#include "core/bytes.h"

namespace {

// The file's bytes with one NUL more, and where each string starts.
struct StringTable {
  // The file plus one NUL, so the last string ends even when the file does not.
  std::vector<char> text;
  std::vector<size_t> starts;
  size_t file_size = 0;
  bool loaded = false;
};

StringTable g_table;
char g_copy[STRINGS_COPY_SIZE];

// For the bytes "ab\0cd\0" (size 6) starts becomes {0, 3}; the NUL at 5 is the file's last byte,
// so no empty string follows it.
void take(const char* data, size_t size) {
  g_table.text.assign(data, data + size);
  g_table.text.push_back(0);
  g_table.file_size = size;
  g_table.starts.clear();
  g_table.starts.push_back(0);
  // A string begins after every NUL of the file; the added NUL ends the last.
  for (size_t i = 0; i < size; i++)
    if (data[i] == 0 && i + 1 < size) g_table.starts.push_back(i + 1);
  g_table.loaded = true;
}

}  // namespace

bool strings_load(std::string* problem) {
  if (problem) problem->clear();
  if (g_table.loaded) return true;
  std::optional<Bytes> file = archive_load("strings.bin", problem);
  if (!file) return false;
  take(reinterpret_cast<const char*>(file->data()), file->size());
  return true;
}

void strings_free() { g_table = StringTable{}; }

void strings_set(const char* data, size_t size) { take(data, size); }

const char* strings_get(int n) {
  if (!g_table.loaded) return "";
  if (n < 1) n = 0;
  if (size_t(n) >= g_table.starts.size()) return "";
  return g_table.text.data() + g_table.starts[size_t(n)];
}

const char* strings_copy(int n) {
  const char* s = strings_get(n);
  // The result lives in g_copy, so each call replaces what the previous one returned.
  size_t len = strnlen(s, STRINGS_COPY_SIZE - 1);
  std::memcpy(g_copy, s, len);
  g_copy[len] = 0;
  return g_copy;
}

void strings_join(char* buffer, size_t size, int count, int first) {
  if (!buffer || size == 0) return;
  size_t used = 0;
  for (int k = 0; k < count; k++) {
    const char* s = strings_get(first + k);
    size_t len = std::strlen(s);
    // used never passes size - 1, so room never wraps and the final NUL always fits; once full,
    // later strings add nothing.
    size_t room = size - 1 - used;
    if (len > room) len = room;
    std::memcpy(buffer + used, s, len);
    used += len;
  }
  buffer[used] = 0;
}

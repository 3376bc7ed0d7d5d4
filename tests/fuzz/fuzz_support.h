// What the fuzz targets share: a check that stops the run where it fails
// (libFuzzer keeps the input; the replay names it), the printable test
// every message must pass, and the forms a refusal may take in a buffer.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "custom/mission_file.h"

// A buffer no refusal fills: the refusal with all of its parts.
constexpr size_t FUZZ_WHOLE_SIZE = 65536;

// Traps when the condition does not hold, naming the check's line.
inline void fuzz_require(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: check failed\n", file, line);
  __builtin_trap();
}

// Printable ASCII only: no message carries control bytes to a terminal or a page.
inline bool fuzz_printable(const char* text) {
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; s++) {
    if (*s < 0x20 || *s > 0x7E) return false;
  }
  return true;
}

// Whether text is form, or when cut the start of it.
inline bool fuzz_form_of(const std::string& text, const std::string& form, bool cut) {
  return cut ? form.compare(0, text.size(), text) == 0 : text == form;
}

// Whether message is whole with its part from i to some j past it shown as
// marker, the rest of whole after j following; when cut, the start of that.
inline bool fuzz_part_fitted(const std::string& message, const std::string& whole, size_t i,
                             const std::string& marker, bool cut) {
  const std::string shown = message.substr(i);
  if (shown.size() <= marker.size()) return i < whole.size() && fuzz_form_of(shown, marker, cut);
  if (shown.compare(0, marker.size(), marker) != 0) return false;
  const std::string after = shown.substr(marker.size());
  if (cut) return whole.find(after, i + 1) != std::string::npos;
  return after.size() < whole.size() - i && whole.compare(whole.size() - after.size(), after.size(), after) == 0;
}

// Whether message is a form that a refusal may take in a smaller buffer
// than that of whole, which holds all of it: whole itself, or whole with one
// part fitted to the room it leaves and all the rest as it was, the reason
// after the part too: a name's start and "...", or a list's first entries
// and " and N more" where the others stood. When cut, the start of such a
// form, as a buffer too small even for that holds it.
inline bool fuzz_fitted(const std::string& message, const std::string& whole, bool cut) {
  if (fuzz_form_of(message, whole, cut)) return true;
  size_t same = 0;
  while (same < message.size() && same < whole.size() && message[same] == whole[same]) same++;
  for (size_t i = 0; i <= same; i++) {
    if (fuzz_part_fitted(message, whole, i, "...", cut)) return true;
    if (whole.compare(i, 2, ", ") != 0 && whole.compare(i, 5, " and ") != 0) continue;
    // The count, at least 1; any where the message ends before it.
    std::string counted = " and ";
    size_t d = counted.size();
    if (message.compare(i, d, counted) == 0) {
      while (i + d < message.size() && message[i + d] >= '0' && message[i + d] <= '9') d++;
      counted = message.substr(i, d);
    }
    if (d == 5 && cut) counted += "1";
    if (counted.size() == 5 || counted[5] == '0') continue;
    if (fuzz_part_fitted(message, whole, i, counted + " more", cut)) return true;
  }
  return false;
}

// Whether message is the refusal as a buffer of capacity bytes may hold it,
// whole being the refusal in a buffer it does not fill: a form that keeps
// its reason, or where the buffer is too small for one the start of one,
// filling the buffer. A buffer of the callers' size holds a form that keeps
// its reason.
inline bool fuzz_refusal_held(const std::string& message, const std::string& whole, size_t capacity) {
  if (fuzz_fitted(message, whole, false)) return true;
  return capacity < CUSTOM_MESSAGE_SIZE && message.size() + 4 >= capacity && fuzz_fitted(message, whole, true);
}

// The message give(buffer, capacity) leaves in a block of capacity bytes,
// filled first so that one not ended within the block is read past its end
// (the sanitizer's report), and in *ok its verdict.
template <typename Give>
std::string fuzz_message(size_t capacity, bool* ok, const Give& give) {
  const std::unique_ptr<char[]> block(new char[capacity]);
  std::memset(block.get(), 'x', capacity);
  *ok = give(block.get(), capacity);
  return block.get();
}

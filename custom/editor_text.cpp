/*
 * Builds the editor's answer texts. editor_append grows an EditorText, and a failed allocation or
 * an over-long string sets the failed flag, which is never cleared. editor_appendf formats through
 * a fixed buffer before appending. editor_put_json_string quotes bytes as a JSON string, and
 * editor_utf8_check decides whether bytes from 0x80 up pass through or become '?'.
 */
#include "custom/editor_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

void editor_append(EditorText* t, const char* bytes, size_t length) {
  if (t->failed) return;
  try {
    // Growing to twice the needed size keeps many small appends cheap: with size 100, capacity 105
    // and 10 new bytes, 220 bytes are reserved.
    if (t->text.capacity() < t->text.size() + length) t->text.reserve((t->text.size() + length) * 2);
    t->text.append(bytes, length);
  } catch (const std::bad_alloc&) {
    t->failed = true;
  } catch (const std::length_error&) {
    t->failed = true;
  }
}

void editor_append(EditorText* t, const char* text) { editor_append(t, text, std::strlen(text)); }

void editor_appendf(EditorText* t, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the full result would have, so the count is clamped to the 511
  // bytes the buffer holds.
  editor_append(t, buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

bool editor_utf8_check(const char* bytes, size_t length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    size_t more;
    // Lead bytes 0x80..0xC1 and 0xF5 up are rejected, as are continuation bytes or overlong
    // two-byte starts appearing as leads.
    if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else return false;
    // Counts the bytes after the lead; i < length here, so the subtraction cannot wrap.
    if (length - i - 1 < more) return false;
    const unsigned char next = s[i + 1];
    // Second-byte limits reject overlong three- and four-byte forms, UTF-16 surrogates (ED A0..BF)
    // and code points above U+10FFFF.
    if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) || (c == 0xF0 && next < 0x90) ||
        (c == 0xF4 && next >= 0x90))
      return false;
    for (size_t k = 1; k <= more; k++)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    i += more + 1;
  }
  return true;
}

void editor_put_json_string(EditorText* t, const char* bytes, size_t length) {
  if (t->failed) return;
  // Checked once for the whole text, so a single bad sequence turns every byte from 0x80 up into
  // '?', even the valid ones.
  const bool utf8 = editor_utf8_check(bytes, length);
  try {
    std::string out;
    out.reserve(length + 2);
    out += '"';
    for (size_t i = 0; i < length; i++) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x20) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", unsigned(c));
        out += code;
      } else if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
      } else {
        out += c >= 0x80 && !utf8 ? '?' : char(c);
      }
    }
    out += '"';
    editor_append(t, out.data(), out.size());
  } catch (const std::bad_alloc&) {
    t->failed = true;
  }
}

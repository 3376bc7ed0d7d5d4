// The mission editor's answer texts: a growable text that remembers a failed
// allocation, JSON strings of paths and file bytes, and the UTF-8 check.
#pragma once

#include <cstddef>
#include <string>

struct EditorText {
  std::string text;
  bool failed = false;  // an allocation failed: every later append is ignored
};

void editor_append(EditorText* t, const char* bytes, size_t length);
void editor_append(EditorText* t, const char* text);
// printf into a 512-byte buffer (longer results are cut at 511) and appended.
__attribute__((format(printf, 2, 3))) void editor_appendf(EditorText* t, const char* format, ...);
// A JSON string: control bytes as \u00XX, " and \ escaped, the rest as it
// is when the whole text is valid UTF-8, else every byte from 0x80 up as '?'.
void editor_put_json_string(EditorText* t, const char* bytes, size_t length);
bool editor_utf8_check(const char* bytes, size_t length);

// A small, strict JSON reader for custom missions, the explore markers and the
// mission editor's request bodies: a tree of values that each know the line and
// byte column where they start, and the first error only, as a plain message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int JSON_NULL = 0;
constexpr int JSON_BOOL = 1;
constexpr int JSON_NUMBER = 2;
constexpr int JSON_STRING = 3;
constexpr int JSON_LIST = 4;
constexpr int JSON_OBJECT = 5;

// Values lie at most this many levels below the top value.
constexpr int JSON_MAX_DEPTH = 64;

// One node. Every field the type does not use stays zero. The root is a heap
// block; every other node lives in its parent's items array.
struct JsonValue {
  int32_t type;
  int32_t line;    // 1-based line of the value's first byte
  int32_t column;  // 1-based byte column of that byte
  uint8_t boolean;
  double number;
  char* string;     // decoded UTF-8, NUL-terminated
  int32_t count;    // members of a list or object
  JsonValue* items; // the members in document order
  char** keys;      // objects: the decoded key of each member; duplicates kept
};

// Parses length bytes (no terminator needed). Null on failure, with the first
// error "line %d, column %d: ..." in the buffer (cut to capacity); the buffer
// is emptied first whenever capacity is not 0.
JsonValue* json_parse(const char* text, size_t length, char* error, size_t capacity);
void json_free(JsonValue* root);         // a null root is allowed
void json_free_value(JsonValue* value);  // what the node owns, not the node

// The member with exactly this key, the last one when the key is there more
// than once; null when object is null, not an object or has no such key.
const JsonValue* json_get(const JsonValue* object, const char* key);

// "null", "true or false", "a number", "a string", "a list", "an object", "?".
const char* json_type_name(int type);

// Copies a message into dst, cut to capacity, with every byte outside
// printable ASCII written as \xNN, so that no message carries control bytes
// to a terminal or a page.
void json_copy_message(char* dst, size_t capacity, const char* src);

struct JsonFree {
  void operator()(JsonValue* root) const { json_free(root); }
};
using JsonTree = std::unique_ptr<JsonValue, JsonFree>;

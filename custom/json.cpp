#include "custom/json.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A list or object being read: its node so far (no arrays yet), its key in
// the object around it, and where its members start on the member stack.
struct JsonOpen {
  JsonValue node;
  char* key;
  size_t base;
};

struct JsonParser {
  const unsigned char* cur;
  const unsigned char* end;
  int line;
  const unsigned char* line_start;
  char* error;
  size_t capacity;
  bool failed;
  // The members of the containers being read, innermost last, with their
  // keys (null in lists). A container takes its own members off the top into
  // arrays of their exact size when it closes.
  JsonValue* stack;
  char** stack_keys;
  size_t stack_room;
  size_t stack_top;
  // The lists and objects open around the cursor, outermost first.
  JsonOpen* open;
  int open_count;
};

constexpr size_t FIRST_ROOM = 8;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int json_column(const JsonParser* p, const unsigned char* at) {
  ptrdiff_t column = at - p->line_start + 1;
  return column > INT_MAX ? INT_MAX : int(column);
}

// A byte for a message: itself when printable, else \xNN.
void json_show_byte(unsigned char c, char out[5]) {
  if (c >= 0x20 && c <= 0x7E) {
    out[0] = char(c);
    out[1] = 0;
  } else {
    std::snprintf(out, 5, "\\x%02x", c);
  }
}

__attribute__((format(printf, 3, 4))) void json_error(JsonParser* p, const unsigned char* at,
                                                      const char* format, ...) {
  if (p->failed) return;
  p->failed = true;
  if (p->capacity == 0) return;
  char message[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  char full[192];
  std::snprintf(full, sizeof full, "line %d, column %d: %s", p->line, json_column(p, at), message);
  json_copy_message(p->error, p->capacity, full);
}

void json_skip_space(JsonParser* p) {
  while (p->cur < p->end) {
    unsigned char c = *p->cur;
    if (c == ' ' || c == '\t' || c == '\r') {
      p->cur++;
    } else if (c == '\n') {
      p->cur++;
      if (p->line < INT_MAX) p->line++;
      p->line_start = p->cur;
    } else {
      break;
    }
  }
}

// The exact bytes of a literal word; the byte after it is not looked at.
bool json_match_word(JsonParser* p, const char* word) {
  size_t n = std::strlen(word);
  if (size_t(p->end - p->cur) < n || std::memcmp(p->cur, word, n) != 0) return false;
  p->cur += n;
  return true;
}

int json_hex4(const unsigned char* s) {
  int value = 0;
  for (int k = 0; k < 4; k++) {
    unsigned char c = s[k];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

char* json_put_utf8(char* w, unsigned code) {
  if (code < 0x80) {
    *w++ = char(code);
  } else if (code < 0x800) {
    *w++ = char(0xC0 | (code >> 6));
    *w++ = char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *w++ = char(0xE0 | (code >> 12));
    *w++ = char(0x80 | ((code >> 6) & 0x3F));
    *w++ = char(0x80 | (code & 0x3F));
  } else {
    *w++ = char(0xF0 | (code >> 18));
    *w++ = char(0x80 | ((code >> 12) & 0x3F));
    *w++ = char(0x80 | ((code >> 6) & 0x3F));
    *w++ = char(0x80 | (code & 0x3F));
  }
  return w;
}

// The cursor is on the opening quote. The decoded text goes to *out, which
// the caller frees even when this fails.
bool json_parse_string(JsonParser* p, char** out) {
  const unsigned char* body = p->cur + 1;
  const unsigned char* s = body;
  for (;;) {
    if (s >= p->end) {
      p->cur = p->end;
      json_error(p, p->end, "string not closed");
      return false;
    }
    unsigned char c = *s;
    if (c == '"') break;
    if (c < 0x20) {
      p->cur = s;
      json_error(p, s, "control character in a string (write \\n for a new line)");
      return false;
    }
    if (c == '\\') {
      // The escaped byte is taken unread, so \" does not close the string.
      s = p->end - s < 2 ? p->end : s + 2;
    } else {
      s++;
    }
  }
  const unsigned char* close = s;
  p->cur = close + 1;
  // Escapes only shrink the text.
  char* buffer = static_cast<char*>(std::malloc(size_t(close - body) + 1));
  if (!buffer) {
    json_error(p, p->cur, "out of memory");
    return false;
  }
  *out = buffer;
  char* w = buffer;
  const unsigned char* r = body;
  while (r < close) {
    unsigned char c = *r;
    if (c != '\\') {
      *w++ = char(c);
      r++;
      continue;
    }
    // The scan skipped the byte after every backslash, so it lies before close.
    unsigned char e = r[1];
    switch (e) {
      case '"': case '\\': case '/': *w++ = char(e); r += 2; continue;
      case 'b': *w++ = 8; r += 2; continue;
      case 'f': *w++ = 12; r += 2; continue;
      case 'n': *w++ = 10; r += 2; continue;
      case 'r': *w++ = 13; r += 2; continue;
      case 't': *w++ = 9; r += 2; continue;
      case 'u': break;
      default: {
        char shown[5];
        json_show_byte(e, shown);
        json_error(p, p->cur, "bad escape \\%s", shown);
        *w = 0;
        return false;
      }
    }
    int code = close - r >= 6 ? json_hex4(r + 2) : -1;
    if (code < 0) {
      json_error(p, p->cur, "bad \\u escape");
      *w = 0;
      return false;
    }
    if (code == 0) {
      json_error(p, p->cur, "\\u0000 in a string");
      *w = 0;
      return false;
    }
    r += 6;
    if (code >= 0xD800 && code <= 0xDBFF && close - r >= 6 && r[0] == '\\' && r[1] == 'u') {
      int low = json_hex4(r + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        w = json_put_utf8(w, 0x10000u + (unsigned(code - 0xD800) << 10) + unsigned(low - 0xDC00));
        r += 6;
        continue;
      }
    }
    // A surrogate outside a pair keeps its 3-byte form.
    w = json_put_utf8(w, unsigned(code));
  }
  *w = 0;
  return true;
}

bool json_parse_number(JsonParser* p, JsonValue* v) {
  const unsigned char* start = p->cur;
  bool negative = false;
  if (*p->cur == '-') {
    negative = true;
    p->cur++;
  }
  if (p->cur >= p->end || !is_digit(*p->cur)) {
    json_error(p, start, "bad number");
    return false;
  }
  double value = 0;
  if (*p->cur == '0') {
    p->cur++;
  } else {
    while (p->cur < p->end && is_digit(*p->cur)) value = value * 10 + (*p->cur++ - '0');
  }
  if (p->cur < p->end && *p->cur == '.') {
    p->cur++;
    if (p->cur >= p->end || !is_digit(*p->cur)) {
      json_error(p, start, "bad number (digits after the point)");
      return false;
    }
    // Digit by digit, so 0.3 is 3 x 0.1 (0.30000000000000004), as mission
    // authors' files have always been read.
    double weight = 0.1;
    while (p->cur < p->end && is_digit(*p->cur)) {
      value += (*p->cur++ - '0') * weight;
      weight /= 10;
    }
  }
  if (p->cur < p->end && (*p->cur == 'e' || *p->cur == 'E')) {
    p->cur++;
    bool down = false;
    if (p->cur < p->end && (*p->cur == '+' || *p->cur == '-')) down = *p->cur++ == '-';
    if (p->cur >= p->end || !is_digit(*p->cur)) {
      json_error(p, start, "bad number (exponent)");
      return false;
    }
    int exponent = 0;
    while (p->cur < p->end && is_digit(*p->cur)) {
      int digit = *p->cur++ - '0';
      if (exponent < 400) exponent = exponent * 10 + digit;
    }
    // Once the value is 0 or infinite further steps change nothing; stopping
    // there keeps a file full of huge exponents cheap.
    for (int k = 0; k < exponent && value != 0 && !std::isinf(value); k++) {
      value = down ? value / 10.0 : value * 10.0;
    }
  }
  v->number = negative ? -value : value;
  return true;
}

// Room for one more member on the stack, growing it geometrically.
bool json_stack_reserve(JsonParser* p) {
  if (p->stack_top < p->stack_room) return true;
  size_t room = p->stack_room ? p->stack_room * 2 : FIRST_ROOM;
  if (room > SIZE_MAX / sizeof(JsonValue)) return false;
  void* items = std::realloc(p->stack, sizeof(JsonValue) * room);
  if (!items) return false;
  p->stack = static_cast<JsonValue*>(items);
  void* keys = std::realloc(p->stack_keys, sizeof(char*) * room);
  if (!keys) return false;
  p->stack_keys = static_cast<char**>(keys);
  p->stack_room = room;
  return true;
}

// Frees the members above base (a container that failed).
void json_stack_drop(JsonParser* p, size_t base) {
  while (p->stack_top > base) {
    p->stack_top--;
    json_free_value(&p->stack[p->stack_top]);
    std::free(p->stack_keys[p->stack_top]);
  }
}

// The start of one value at this depth: a string, a number or a word read
// whole, an empty list or object, or (*opened) the bracket of a list or
// object whose members follow.
bool json_value_start(JsonParser* p, JsonValue* v, int depth, bool* opened) {
  *opened = false;
  json_skip_space(p);
  v->line = p->line;
  v->column = json_column(p, p->cur);
  if (p->cur >= p->end) {
    json_error(p, p->cur, "a value is missing (the file ends here)");
    return false;
  }
  const unsigned char* start = p->cur;
  if (depth > JSON_MAX_DEPTH) {
    json_error(p, start, "nested too deeply");
    return false;
  }
  unsigned char c = *start;
  if (c == '"') {
    v->type = JSON_STRING;
    return json_parse_string(p, &v->string);
  }
  if (c == '-' || is_digit(c)) {
    v->type = JSON_NUMBER;
    return json_parse_number(p, v);
  }
  if (c == '[' || c == '{') {
    v->type = c == '{' ? JSON_OBJECT : JSON_LIST;
    p->cur++;
    json_skip_space(p);
    if (p->cur < p->end && *p->cur == (c == '{' ? '}' : ']')) {
      p->cur++;  // count 0, no arrays
    } else {
      *opened = true;
    }
    return true;
  }
  if (json_match_word(p, "true")) {
    v->type = JSON_BOOL;
    v->boolean = 1;
    return true;
  }
  if (json_match_word(p, "false")) {
    v->type = JSON_BOOL;
    return true;
  }
  if (json_match_word(p, "null")) return true;
  char shown[5];
  json_show_byte(c, shown);
  json_error(p, start, "unexpected '%s'", shown);
  return false;
}

// The start of the next member of a container: an object's key and colon,
// then room for the member on the stack.
bool json_member_start(JsonParser* p, bool object, char** key) {
  if (object) {
    json_skip_space(p);
    if (p->cur >= p->end || *p->cur != '"') {
      json_error(p, p->cur, "expected a key in quotes");
      return false;
    }
    if (!json_parse_string(p, key)) return false;
    json_skip_space(p);
    if (p->cur >= p->end || *p->cur != ':') {
      json_error(p, p->cur, "expected ':' after the key");
      return false;
    }
    p->cur++;
  }
  if (!json_stack_reserve(p)) {
    json_error(p, p->cur, "out of memory");
    return false;
  }
  return true;
}

// A closed container takes its members off the top of the stack into
// arrays of their exact size.
bool json_container_close(JsonParser* p, JsonValue* v, size_t base) {
  const bool object = v->type == JSON_OBJECT;
  const size_t count = p->stack_top - base;
  if (count > size_t(INT_MAX)) {
    json_error(p, p->cur, "out of memory");
    return false;
  }
  v->items = static_cast<JsonValue*>(std::malloc(sizeof(JsonValue) * count));
  if (v->items && object) v->keys = static_cast<char**>(std::malloc(sizeof(char*) * count));
  if (!v->items || (object && !v->keys)) {
    json_error(p, p->cur, "out of memory");
    return false;
  }
  std::memcpy(v->items, p->stack + base, sizeof(JsonValue) * count);
  if (object) std::memcpy(v->keys, p->stack_keys + base, sizeof(char*) * count);
  v->count = int32_t(count);
  p->stack_top = base;
  return true;
}

// A whole value joins its container, and each container that then closes
// joins the one around it. 1: the value was the top one (now in *root);
// 0: a member of the innermost open container follows; -1: an error.
int json_value_done(JsonParser* p, JsonValue* value, char** key, JsonValue* root) {
  for (;;) {
    if (p->open_count == 0) {
      *root = *value;
      *value = JsonValue{};
      return 1;
    }
    JsonOpen* top = &p->open[p->open_count - 1];
    // Room was reserved when the member began; the members of a container
    // that member held have left the stack again since.
    p->stack[p->stack_top] = *value;
    p->stack_keys[p->stack_top] = *key;
    p->stack_top++;
    *value = JsonValue{};
    *key = nullptr;
    json_skip_space(p);
    const bool object = top->node.type == JSON_OBJECT;
    if (p->cur < p->end && *p->cur == ',') {
      p->cur++;
      return 0;
    }
    if (p->cur >= p->end || *p->cur != (object ? '}' : ']')) {
      json_error(p, p->cur, object ? "expected ',' or '}'" : "expected ',' or ']'");
      return -1;
    }
    p->cur++;
    *value = top->node;
    *key = top->key;
    p->open_count--;
    if (!json_container_close(p, value, top->base)) return -1;
  }
}

// The top value, read without recursion: the lists and objects open around
// the cursor are kept in p->open, innermost last, so that however deep the
// text nests, the reader takes the same small part of its thread's stack (a
// web server worker's is 100 KiB).
bool json_parse_value(JsonParser* p, JsonValue* root) {
  JsonValue value{};    // the value being read
  char* key = nullptr;  // its key, in an object
  for (;;) {
    bool opened = false;
    if (!json_value_start(p, &value, p->open_count, &opened)) break;
    if (opened) {
      if (!p->open) p->open = static_cast<JsonOpen*>(std::malloc(sizeof(JsonOpen) * (JSON_MAX_DEPTH + 1)));
      if (!p->open) {
        json_error(p, p->cur, "out of memory");
        break;
      }
      // The depth check above keeps open_count within the room.
      p->open[p->open_count++] = JsonOpen{value, key, p->stack_top};
      value = JsonValue{};
      key = nullptr;
    } else {
      const int done = json_value_done(p, &value, &key, root);
      if (done == 1) return true;
      if (done < 0) break;
    }
    if (!json_member_start(p, p->open[p->open_count - 1].node.type == JSON_OBJECT, &key)) break;
  }
  // A failure frees whatever was read.
  json_free_value(&value);
  std::free(key);
  while (p->open_count > 0) std::free(p->open[--p->open_count].key);
  json_stack_drop(p, 0);
  return false;
}

}  // namespace

void json_copy_message(char* dst, size_t capacity, const char* src) {
  if (!dst || capacity == 0) return;
  size_t n = 0;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(src); *s; s++) {
    char shown[5];
    json_show_byte(*s, shown);
    size_t len = std::strlen(shown);
    if (n + len > capacity - 1) break;  // cut; a \xNN that does not fit whole is left out
    std::memcpy(dst + n, shown, len);
    n += len;
  }
  dst[n] = 0;
}

JsonValue* json_parse(const char* text, size_t length, char* error, size_t capacity) {
  if (!error) capacity = 0;
  if (capacity) error[0] = 0;
  JsonValue* root = static_cast<JsonValue*>(std::calloc(1, sizeof(JsonValue)));
  if (!root) return nullptr;
  JsonParser p{};
  p.cur = reinterpret_cast<const unsigned char*>(text);
  p.end = p.cur + (text ? length : 0);
  p.line = 1;
  p.line_start = p.cur;
  p.error = error;
  p.capacity = capacity;
  if (p.end - p.cur >= 3 && p.cur[0] == 0xEF && p.cur[1] == 0xBB && p.cur[2] == 0xBF) {
    p.cur += 3;
    p.line_start = p.cur;
  }
  bool ok = json_parse_value(&p, root);
  std::free(p.stack);
  std::free(p.stack_keys);
  std::free(p.open);
  if (ok) {
    json_skip_space(&p);
    if (p.cur < p.end) {
      json_error(&p, p.cur, "text after the end of the JSON value");
      ok = false;
    }
  }
  if (!ok) {
    json_free(root);
    return nullptr;
  }
  return root;
}

void json_free_value(JsonValue* value) {
  if (!value) return;
  std::free(value->string);
  for (int k = 0; k < value->count; k++) {
    json_free_value(&value->items[k]);
    if (value->keys) std::free(value->keys[k]);
  }
  std::free(value->items);
  std::free(value->keys);
  value->string = nullptr;
  value->items = nullptr;
  value->keys = nullptr;
  value->count = 0;
}

void json_free(JsonValue* root) {
  if (!root) return;
  json_free_value(root);
  std::free(root);
}

const JsonValue* json_get(const JsonValue* object, const char* key) {
  if (!object || object->type != JSON_OBJECT || object->count == 0) return nullptr;
  for (int k = object->count - 1; k >= 0; k--) {
    if (std::strcmp(object->keys[k], key) == 0) return &object->items[k];
  }
  return nullptr;
}

const char* json_type_name(int type) {
  switch (type) {
    case JSON_NULL: return "null";
    case JSON_BOOL: return "true or false";
    case JSON_NUMBER: return "a number";
    case JSON_STRING: return "a string";
    case JSON_LIST: return "a list";
    case JSON_OBJECT: return "an object";
    default: return "?";
  }
}

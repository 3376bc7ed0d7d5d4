/*
 * Parses ini text into an ordered list of (section, key, value) entries, finds entries through an
 * open-addressing hash table kept beside that list, turns values into typed results, and writes
 * the list back out. ini_parse and ini_set append entries. index_new_entries then brings the
 * table's `indexed` count up to the list. find_last scans any entries past that count before
 * trying the table. Entries are indexed in order and a later equal name overwrites its slot, so a
 * slot holds the last matching entry. The typed getters all go through ini_get and fall back to
 * the caller's default.
 */
#include "core/ini.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/text.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// ASCII only: every byte outside 'A'..'Z', UTF-8 bytes included, passes unchanged, so such names
// must match byte for byte.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A null name reads as the empty name, the same name that entries before any section header carry.
std::string_view or_empty(const char* s) { return s ? std::string_view(s) : std::string_view(); }

constexpr size_t NONE = size_t(-1);

// FNV-1a over the names in lower case, the section's length between them so
// that no two pairs run together.
uint64_t name_hash(std::string_view section, std::string_view key) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (char c : section) mix(uint8_t(ascii_lower(c)));
  // The length is mixed one low byte at a time, so ("ab","c") and ("a","bc") hash apart though
  // their letters run on alike. Lowering here must match ini_names_equal so that equal names land
  // on the same probe chain.
  for (size_t n = section.size(); n; n >>= 8) mix(uint8_t(n));
  mix(0xFF);
  for (char c : key) mix(uint8_t(ascii_lower(c)));
  return h;
}

bool same_names(const IniEntry& e, std::string_view section, std::string_view key) {
  return ini_names_equal(e.section, section) && ini_names_equal(e.key, key);
}

// The slot of (section, key): the one holding it, or the empty one where it goes.
size_t slot_of(const IniStore* store, std::string_view section, std::string_view key) {
  // index_new_entries keeps the size a power of two and the table at most half full, so the mask
  // wraps the probe and a free slot always ends the loop. It must not be called while slots is
  // empty.
  const size_t mask = store->slots.size() - 1;
  size_t at = size_t(name_hash(section, key)) & mask;
  while (store->slots[at] != 0 && !same_names(store->entries[store->slots[at] - 1], section, key))
    at = (at + 1) & mask;
  return at;
}

// Brings the table up to the entries appended since it was last kept; it is
// rebuilt twice as large when it would be more than half full.
void index_new_entries(IniStore* store) {
  const size_t want = store->entries.size();
  // Example: appending a 40th entry asks for 80 slots, so a 64-slot table is rebuilt with 128 and
  // every entry is indexed again.
  if (want * 2 > store->slots.size()) {
    size_t size = 64;
    while (size < want * 2) size *= 2;
    store->slots.assign(size, 0);
    // Reindexing starts from the first entry, so later duplicates again overwrite earlier ones in
    // their slot.
    store->indexed = 0;
  }
  // The loop variable is a reference to store->indexed, so the count advances as each entry is
  // placed.
  for (size_t& i = store->indexed; i < want; i++) {
    const IniEntry& e = store->entries[i];
    store->slots[slot_of(store, e.section, e.key)] = i + 1;
  }
}

// The index of the last matching entry, NONE when there is none.
size_t find_last(const IniStore* store, const char* section, const char* key) {
  if (!store) return NONE;
  const std::string_view s = or_empty(section), k = or_empty(key);
  // Entries the table does not cover yet are the newest.
  for (size_t i = store->entries.size(); i-- > store->indexed;)
    if (same_names(store->entries[i], s, k)) return i;
  // A store from ini_new that has had no ini_set yet has no table at all.
  if (store->slots.empty()) return NONE;
  const size_t slot = store->slots[slot_of(store, s, k)];
  return slot != 0 ? slot - 1 : NONE;
}

// A decimal floating-point number and nothing else: optional sign, digits with
// an optional point (at least one digit), optional exponent.
bool is_decimal_number(const char* s) {
  // strtod alone would also accept hexadecimal, inf, nan and leading white space; this admits
  // plain decimal only. Examples: ".5" and "1e+3" pass, while "." and "1e" fail.
  if (*s == '+' || *s == '-') s++;
  int digits = 0;
  while (*s >= '0' && *s <= '9') s++, digits++;
  if (*s == '.') {
    s++;
    while (*s >= '0' && *s <= '9') s++, digits++;
  }
  if (digits == 0) return false;
  if (*s == 'e' || *s == 'E') {
    s++;
    if (*s == '+' || *s == '-') s++;
    if (!(*s >= '0' && *s <= '9')) return false;
    while (*s >= '0' && *s <= '9') s++;
  }
  return *s == '\0';
}

}  // namespace

// The sizes are compared first, so no prefix ever matches.
bool ini_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Example: for " 5 ; note" the ';' at offset 3 follows a blank, so end is 3, and trimming the
// blank before it gives 2. In "a;b" the ';' stays in the value because no blank precedes it.
// Leading blanks are counted here and ini_line trims them.
size_t ini_value_end(std::string_view value) {
  bool in_quotes = false;
  size_t end = value.size();
  for (size_t i = 0; i < value.size(); i++) {
    char c = value[i];
    if (c == '"') {
      // A quote at offset 0 always toggles, since nothing precedes it.
      if (i == 0 || value[i - 1] != '\\') in_quotes = !in_quotes;
    } else if ((c == ';' || c == '#') && !in_quotes && i > 0 && is_blank(value[i - 1])) {
      end = i;
      break;
    }
  }
  while (end > 0 && is_blank(value[end - 1])) end--;
  return end;
}

IniLine ini_line(std::string_view line) {
  IniLine r{IniLineKind::IGNORED, {}, {}, 0, 0};
  size_t first = 0;
  while (first < line.size() && is_blank(line[first])) first++;
  if (first == line.size()) return r;
  char c = line[first];
  if (c == '#' || c == ';') {
    r.kind = IniLineKind::COMMENT;
    return r;
  }
  if (c == '[') {
    // Text after the first ']' is dropped, and the name between the brackets is trimmed.
    size_t close = line.find(']', first);
    if (close == std::string_view::npos) return r;
    r.kind = IniLineKind::SECTION;
    r.name = trim(line.substr(first + 1, close - first - 1));
    return r;
  }
  // The search starts at the line's start, so a key cannot hold '=' but a value can: "a=b=c" gives
  // key "a" and value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return r;
  r.kind = IniLineKind::ENTRY;
  r.name = trim(line.substr(0, eq));
  r.equals = eq;
  // value_end counts from the start of the whole line: the offset after '=' plus the length
  // ini_value_end gives.
  r.value_end = eq + 1 + ini_value_end(line.substr(eq + 1));
  r.value = trim(line.substr(eq + 1, r.value_end - eq - 1));
  return r;
}

std::unique_ptr<IniStore> ini_new() { return std::make_unique<IniStore>(); }

std::unique_ptr<IniStore> ini_parse(std::string_view text) {
  auto store = ini_new();
  // The entries are counted first, so that a long file is not moved again and
  // again as the array grows.
  size_t count = 0;
  TextLine line;
  for (TextLines lines = text_lines(text); text_next_line(&lines, &line);)
    count += ini_line(line.text).kind == IniLineKind::ENTRY;
  store->entries.reserve(count);
  std::string section;
  // The second pass carries the last section name forward; entries before any header get "".
  for (TextLines lines = text_lines(text); text_next_line(&lines, &line);) {
    IniLine l = ini_line(line.text);
    if (l.kind == IniLineKind::SECTION)
      section = l.name;
    else if (l.kind == IniLineKind::ENTRY)
      store->entries.push_back({section, std::string(l.name), std::string(l.value)});
  }
  // The table is built once, for all parsed entries together.
  index_new_entries(store.get());
  return store;
}

std::unique_ptr<IniStore> ini_read_file(const char* path) {
  std::string text;
  // An unreadable file gives null, while an empty one gives an empty store.
  if (!paths_read_file(path, &text)) return nullptr;
  return ini_parse(text);
}

bool ini_write_file(const IniStore* store, const char* path) {
  std::string text;
  const std::string* previous = nullptr;
  for (const IniEntry& e : store->entries) {
    // A header is written only when the section name changes, compared without case, and entries
    // with an empty section get none. A section split by another is written with its header twice,
    // and a blank line precedes each header after the first.
    if (!e.section.empty() && (!previous || !ini_names_equal(*previous, e.section))) {
      if (previous) text += "\n";
      text += "[" + e.section + "]\n";
    }
    // Only entries reach the text, as "key = value"; parsed comments and spacing are not kept in
    // the store.
    text += e.key + " = " + e.value + "\n";
    previous = &e.section;
  }
  return paths_replace_file(path, text.data(), text.size());
}

void ini_set(IniStore* store, const char* section, const char* key, const char* value) {
  std::string v(or_empty(value));
  size_t i = find_last(store, section, key);
  // The last match is changed in place, so earlier duplicates stay and the entry keeps its place
  // in file order. A new pair goes to the end and is indexed.
  if (i != NONE) {
    store->entries[i].value = std::move(v);
    return;
  }
  store->entries.push_back(
      {std::string(or_empty(section)), std::string(or_empty(key)), std::move(v)});
  index_new_entries(store);
}

const char* ini_get(const IniStore* store, const char* section, const char* key) {
  size_t i = find_last(store, section, key);
  // The pointer lives inside the entry's string; a later ini_set on the same store can change or
  // move it.
  return i != NONE ? store->entries[i].value.c_str() : nullptr;
}

const char* ini_get_string(const IniStore* store, const char* section, const char* key,
                           const char* def) {
  const char* v = ini_get(store, section, key);
  return v ? v : def;
}

long ini_get_int(const IniStore* store, const char* section, const char* key, long def) {
  const char* v = ini_get(store, section, key);
  if (!v || !*v) return def;
  // "0x1F" reads as 31. "-0x10" takes base 10, so strtol stops at the 'x' and def is returned.
  // "010" reads as ten.
  int base = v[0] == '0' && (v[1] == 'x' || v[1] == 'X') ? 16 : 10;
  char* end = nullptr;
  // errno is cleared so that an ERANGE can only come from this call.
  errno = 0;
  long n = std::strtol(v, &end, base);
  // The whole value must be consumed: "12abc" gives def.
  if (end == v || *end != '\0' || errno == ERANGE) return def;
  return n;
}

double ini_get_double(const IniStore* store, const char* section, const char* key, double def) {
  const char* v = ini_get(store, section, key);
  if (!v || !is_decimal_number(v)) return def;
  double d = std::strtod(v, nullptr);
  // An exponent too large for a double is no number a setting can use.
  return std::isfinite(d) ? d : def;
}

bool ini_get_bool(const IniStore* store, const char* section, const char* key, bool def) {
  const char* v = ini_get(store, section, key);
  if (!v) return def;
  // Matching ignores case, so "YES" and "Off" count; anything else, such as "2", gives def.
  for (const char* t : {"true", "yes", "on", "1"})
    if (ini_names_equal(v, t)) return true;
  for (const char* f : {"false", "no", "off", "0"})
    if (ini_names_equal(v, f)) return false;
  return def;
}

// n counts that section's entries in file order, repeated keys counted each time; past the last
// entry the result is null.
const char* ini_key_at(const IniStore* store, const char* section, int n) {
  if (!store || n < 0) return nullptr;
  for (const IniEntry& e : store->entries) {
    if (!ini_names_equal(e.section, or_empty(section))) continue;
    if (n-- == 0) return e.key.c_str();
  }
  return nullptr;
}

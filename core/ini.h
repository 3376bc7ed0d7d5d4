// Ini text as (section, key, value) triples in file order; lookups are
// case-insensitive and the last matching entry wins. Used by settings.ini and
// by the roster's text form.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IniEntry {
  std::string section;  // "" before any section header
  std::string key;
  std::string value;
};

struct IniStore {
  std::vector<IniEntry> entries;  // appended to through ini_parse and ini_set
  // A hash table of the last entry of each (section, key): entry index + 1 per
  // slot, 0 empty. It covers the first `indexed` entries, so a lookup in a
  // long section is no scan.
  std::vector<size_t> slots;
  size_t indexed = 0;
};

std::unique_ptr<IniStore> ini_new();
std::unique_ptr<IniStore> ini_parse(std::string_view text);
std::unique_ptr<IniStore> ini_read_file(const char* path);  // null (errno set) when unreadable
bool ini_write_file(const IniStore* store, const char* path);  // replaced atomically

void ini_set(IniStore* store, const char* section, const char* key, const char* value);
const char* ini_get(const IniStore* store, const char* section, const char* key);
const char* ini_get_string(const IniStore* store, const char* section, const char* key,
                           const char* def);
long ini_get_int(const IniStore* store, const char* section, const char* key, long def);
double ini_get_double(const IniStore* store, const char* section, const char* key, double def);
bool ini_get_bool(const IniStore* store, const char* section, const char* key, bool def);
const char* ini_key_at(const IniStore* store, const char* section, int n);

// Where the value of an entry line ends: at an inline comment (a ';' or '#'
// outside double quotes right after white space) or the end of the line, less
// trailing white space. `value` is the line's text just after the '='; returns
// the length of the value from there. A double quote toggles the inside-quotes
// state unless a backslash stands right before it. The parser and the
// rewriter of settings.ini both end values here, so they always agree.
size_t ini_value_end(std::string_view value);

// One line of ini text (without its '\n') as the parser sees it. IGNORED:
// blank, without '=', or a '[' line without ']' (the section stays).
enum class IniLineKind { IGNORED, COMMENT, SECTION, ENTRY };
struct IniLine {
  IniLineKind kind;
  std::string_view name;  // SECTION: the trimmed name; ENTRY: the trimmed key
  std::string_view value;  // ENTRY: the trimmed value, inside the line
  size_t equals;  // ENTRY: offset of the first '='
  size_t value_end;  // ENTRY: offset just past the value (before a comment and trailing blanks)
};
IniLine ini_line(std::string_view line);

// Section and key names compare without regard to ASCII case.
bool ini_names_equal(std::string_view a, std::string_view b);

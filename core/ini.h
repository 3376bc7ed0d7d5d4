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
  std::vector<IniEntry> entries;
};

std::unique_ptr<IniStore> ini_new();
std::unique_ptr<IniStore> ini_parse(std::string_view text);
std::unique_ptr<IniStore> ini_read_file(const char* path);  // null when unreadable
bool ini_write_file(const IniStore* store, const char* path);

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
// trailing white space. `value` points just after the '='; returns the length
// of the value from there. quote_escapes: a backslash protects a quote.
size_t ini_value_end(std::string_view value, bool quote_escapes);

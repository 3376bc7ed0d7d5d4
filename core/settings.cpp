/*
 * Holds the run's settings as one global IniStore plus the path of its file, and writes single
 * values back into that file without disturbing the rest. settings_load picks the path: the named
 * file, else the config folder's settings.ini when windowed, else none. It then parses the file,
 * or writes the commented defaults and parses those when the file does not exist. Getters read the
 * store, creating an empty one on first use. settings_save_value sets the store first and then
 * rewrites the file's text through rewrite_value.
 */
#include "core/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/bind.h"
#include "core/config.h"
#include "core/text.h"

namespace {

std::unique_ptr<IniStore> g_store;
std::string g_path;  // empty when the run has no settings file
// Appended last by settings_write_defaults, after a blank line; main_run sets it to the mods'
// writer before loading settings.
SettingsSectionWriter g_extra_writer = nullptr;

constexpr const char* DEFAULTS_HEAD =
    "; Zembrel settings (port addition; the original game has none of these).\n"
    "; Lines starting with ';' or '#' are comments. A missing key means its default, so you\n"
    "; can delete anything you do not change. Delete the file to get these defaults back.\n"
    "\n"
    "[video]\n"
    "; display options (renderer). Nothing here yet.\n";

constexpr const char* DEFAULTS_MOUSE =
    "[mouse]\n"
    "; flying with the mouse (Esc menu, CONTROL: Mouse or Hi Res Mouse, as in the original).\n"
    "; sensitivity: below 1 for a fast modern mouse\n"
    "sensitivity = 1.0\n";

constexpr const char* DEFAULTS_SOUND =
    "[sound]\n"
    "; classic Windows build (Windows 98 / XP) only: real sound hardware for the AdLib and PC speaker\n"
    "; choices of the game. auto = Windows 98 / ME: a real OPL2 / OPL3 at port 0x388 when one answers,\n"
    "; the PC speaker emulated; on = also the real PC speaker, and on Windows 2000 / XP both through\n"
    "; inpout32.dll next to the program; off = always the emulation\n"
    "hardware = auto\n";

constexpr const char* DEFAULTS_SETUP =
    "\n"
    "[setup]\n"
    "; on: the setup screen (choose the mods) at every start; off: only with --setup\n"
    "show_at_startup = off\n";

// The defaults text as settings_write_defaults writes it; false when it
// cannot be produced.
bool defaults_text(std::string* out) {
  char* buf = nullptr;
  size_t len = 0;
  // The defaults are rendered into a memory stream through the same FILE* writer. buf and len hold
  // the text only after fclose, so the copy comes after it.
  FILE* f = open_memstream(&buf, &len);
  if (!f) return false;
  settings_write_defaults(f);
  bool ok = std::ferror(f) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (ok) out->assign(buf, len);
  std::free(buf);
  return ok;
}

bool has_line_break(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

// The file with one value set: the value of the section's last line for the
// key replaced in place, else a new line after the section's last entry, else
// a new section at the end. Every other byte stays as it was.
std::string rewrite_value(const std::string& text, const char* section, const char* key,
                          const char* value) {
  // Added lines follow the file's own endings: a single CRLF anywhere makes every added line end
  // in CRLF.
  const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  bool in_section = false;
  bool section_seen = false;
  size_t insert_at = 0;
  bool found = false;
  size_t found_equals = 0;
  size_t found_value_end = 0;
  TextLines lines = text_lines(text);
  // One pass records where a new key would go (after the section header, then after each of its
  // entries) and the span of the last matching key's value. A duplicate key is therefore rewritten
  // where it last appears.
  for (TextLine line; text_next_line(&lines, &line);) {
    const size_t pos = size_t(line.text.data() - text.data());
    const size_t next = lines.next;
    IniLine l = ini_line(line.text);
    if (l.kind == IniLineKind::SECTION) {
      // A section header that appears again reopens the section, so its entries count too and
      // insert_at moves to that later copy.
      in_section = ini_names_equal(l.name, section);
      if (in_section) {
        section_seen = true;
        insert_at = next;
      }
    } else if (l.kind == IniLineKind::ENTRY && in_section) {
      insert_at = next;
      if (ini_names_equal(l.name, key)) {
        found = true;
        found_equals = pos + l.equals;
        found_value_end = pos + l.value_end;
      }
    }
  }

  std::string out;
  if (found) {
    // Bytes up to and including '=' are kept. The old value gives way to a space and the new
    // value, and everything from the old value's end onward stays.
    out.append(text, 0, found_equals + 1);
    out += " ";
    out += value;
    out.append(text, found_value_end);
  } else if (section_seen) {
    out.append(text, 0, insert_at);
    // Only when inserting at the very end of a file without a final newline: "[mouse]\nsensitivity
    // = 1.0" gets an eol first, so the new key does not join the last line.
    if (insert_at == text.size() && !text.empty() && text.back() != '\n') out += eol;
    out += std::string(key) + " = " + value + eol;
    out.append(text, insert_at);
  } else {
    out = text;
    // An absent section is appended after a blank line; an empty file gets just the section header
    // and the key.
    if (!text.empty()) {
      if (text.back() != '\n') out += eol;
      out += eol;
    }
    out += "[" + std::string(section) + "]" + eol + key + " = " + value + eol;
  }
  return out;
}

}  // namespace

void settings_set_extra_writer(SettingsSectionWriter writer) { g_extra_writer = writer; }

void settings_replace(std::unique_ptr<IniStore> store) {
  // A null store becomes an empty one, so g_store is non-null after any call.
  g_store = store ? std::move(store) : ini_new();
}

IniStore* settings_store() {
  if (!g_store) g_store = ini_new();
  return g_store.get();
}

const char* settings_path() { return g_path.c_str(); }

void settings_load_text(const char* text) {
  settings_replace(ini_parse(text ? text : ""));
  // Settings loaded from text have no file, so later saves change only the store.
  g_path.clear();
}

void settings_load(const char* path, bool windowed) {
  if (path && *path) {
    g_path = path;
  } else if (windowed) {
    g_path = config_path("settings.ini");
  } else {
    // Headless runs read no settings unless a file is named.
    g_path.clear();
    settings_replace(nullptr);
    return;
  }
  const char* p = g_path.c_str();
  std::string text;
  if (paths_read_file(p, &text)) {
    settings_replace(ini_parse(text));
    return;
  }
  // Only a file that is not there gets the defaults; one that exists but
  // cannot be read is the user's and stays as it is.
  if (errno != ENOENT) {
    std::fprintf(stderr, "settings: cannot read %s: %s\n", p, paths_error(errno));
    settings_replace(nullptr);
    return;
  }
  // Missing parent folders are created first. The defaults text that is written is the same text
  // parsed afterwards, so the store matches the new file.
  paths_make_parent_dirs(p);
  if (!defaults_text(&text) || !paths_replace_file(p, text.data(), text.size())) {
    std::fprintf(stderr, "settings: cannot write %s: %s\n", p, paths_error(errno));
    settings_replace(nullptr);
    return;
  }
  std::fprintf(stderr, "settings: wrote the defaults to %s\n", p);
  settings_replace(ini_parse(text));
}

long settings_int(const char* section, const char* key, long def) {
  return ini_get_int(settings_store(), section, key, def);
}

double settings_double(const char* section, const char* key, double def) {
  return ini_get_double(settings_store(), section, key, def);
}

bool settings_bool(const char* section, const char* key, bool def) {
  return ini_get_bool(settings_store(), section, key, def);
}

const char* settings_string(const char* section, const char* key, const char* def) {
  return ini_get_string(settings_store(), section, key, def);
}

bool settings_save_value(const char* section, const char* key, const char* value) {
  // A line break would end the line early and smuggle in lines of its own.
  if (!section || !key || !value || has_line_break(section) || has_line_break(key) ||
      has_line_break(value))
    return false;
  // The store takes the value even when no file is written, so it holds for this run while the
  // call still returns false.
  ini_set(settings_store(), section, key, value);
  if (g_path.empty()) return false;
  const char* p = g_path.c_str();
  std::string text;
  // A missing file counts as empty, so rewrite_value produces just the new section and key.
  if (!paths_read_file(p, &text)) {
    if (errno != ENOENT) return false;
    text.clear();
  }
  // A file holding a NUL byte is left as it is, and the save reports false.
  if (text.find('\0') != std::string::npos) return false;
  std::string out = rewrite_value(text, section, key, value);
  if (!paths_replace_file(p, out.data(), out.size())) {
    if (errno != ENOENT)
      std::fprintf(stderr, "settings: cannot write %s: %s\n", p, paths_error(errno));
    return false;
  }
  return true;
}

// Sections come out in a fixed order, with key bindings after the head and blank lines between
// sections; DEFAULTS_SETUP carries its own leading line break.
void settings_write_defaults(FILE* file) {
  std::fputs(DEFAULTS_HEAD, file);
  std::fputs("\n", file);
  bind_write_defaults(file);
  std::fputs("\n", file);
  std::fputs(DEFAULTS_MOUSE, file);
  std::fputs("\n", file);
  std::fputs(DEFAULTS_SOUND, file);
  std::fputs(DEFAULTS_SETUP, file);
  if (g_extra_writer) {
    std::fputs("\n", file);
    g_extra_writer(file);
  }
}

std::string settings_config_path(const char* name) { return config_path(name); }

int settings_make_dirs(const char* path) { return paths_make_parent_dirs(path); }

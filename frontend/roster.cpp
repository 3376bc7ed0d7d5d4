/*
 * Keeps the career block in memory and moves it to and from the roster file, and also converts it
 * to and from a text form. roster_pilot_select unpacks one slot's record into career.pilot, and
 * roster_pilot_store packs it back. roster_save stores the pilot, builds the file image and
 * replaces the file only after may_replace accepts what is already on disk. While a snapshot is
 * held, saves write nothing, and roster_restore later puts the copy back. roster_text and
 * roster_parse_text turn the binary image into INI-style text and back, with a file section, an
 * options section and one section per pilot; the export and import commands rely on them.
 */
#include "frontend/roster.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/bytes.h"
#include "core/config.h"
#include "core/console.h"
#include "core/ini.h"
#include "core/rng.h"
#include "core/text.h"

CareerBlock career;

namespace {

std::string g_path;
std::string g_fallback;
// g_snapshot is the career as it was when roster_snapshot ran. It is meaningful only while
// g_snapshot_held is true.
CareerBlock g_snapshot;
bool g_snapshot_held = false;
RosterAfterSave g_after_save = nullptr;

// Maps ranks 0..6 to tiers. Ranks 0 and 1 share tier 0, and ranks 2 and 3 share tier 1.
// roster_tier reduces any rank modulo 7 after converting it to unsigned, so every int lands inside
// the table.
constexpr uint8_t TIER_OF_RANK[7] = {0, 0, 1, 1, 2, 3, 4};

// One row of HARDPOINTS weapon indices per rank. roster_pilot_clear always uses row 0;
// roster_default_loadout uses the row of the pilot's rank.
constexpr uint8_t DEFAULT_LOADOUT[7][HARDPOINTS] = {
    {0, 6, 8, 4, 4, 3, 3, 3, 3, 0, 1},  {0, 6, 9, 4, 4, 4, 3, 3, 3, 0, 1},
    {0, 7, 10, 4, 4, 4, 4, 3, 3, 0, 1}, {0, 7, 10, 5, 5, 4, 4, 4, 4, 0, 1},
    {0, 7, 10, 5, 5, 5, 5, 4, 4, 0, 2}, {0, 7, 10, 5, 5, 5, 5, 5, 5, 0, 2},
    {0, 7, 10, 4, 4, 3, 3, 3, 3, 0, 2},
};

// The values follow the byte order of OPTION_KEYS, so for example sound_flags starts at 0xFF.
constexpr CareerOptions DEFAULT_OPTIONS = {4, 2, 0xFF, 2, 2, 1, 1, 1, 1, 0};

// Up to `size` bytes of a file; -1 (errno set) when it is no regular file or
// cannot be read.
long read_head(const char* path, uint8_t* buf, size_t size) {
  Bytes head;
  // Callers pass ROSTER_FILE_SIZE + 1 as the size, so a result above ROSTER_FILE_SIZE shows that
  // the file is longer than a roster.
  if (!paths_read_bytes(path, size, &head)) return -1;
  if (!head.empty()) std::memcpy(buf, head.data(), head.size());  // an empty file has no data() to copy
  return long(head.size());
}

// Whether a failed read says that no file is there to lose (or none that
// the replace could reach), or that what is there is a folder, a FIFO or a
// device, which the replace refuses with its own message.
bool left_to_the_replace(int err) {
  return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP || err == EISDIR ||
         err == PATHS_NOT_REGULAR;
}

// A file that is there and holds something the loader does not take as a
// roster (a --cfg that names the user's notes, say) is not the program's to
// replace, nor is one that cannot be read, since nothing shows it to be a
// roster. false, after saying so, for such a file; a missing or empty file
// is fine.
bool may_replace(const char* path) {
  Bytes head;
  uint64_t size = 0;
  // Only one byte and the total size are needed. An empty file passes; anything else needs at
  // least ROSTER_FILE_SIZE bytes and the magic byte first. The errno values set below let
  // refused() tell callers that the message has already been printed.
  if (!paths_read_bytes(path, 1, &head, &size)) {
    const int error = errno;
    if (left_to_the_replace(error)) return true;
    std::fprintf(stderr, "%s: cannot read it (%s); not overwritten\n", path, paths_error(error));
    errno = ROSTER_UNREADABLE;
    return false;
  }
  if (size == 0) return true;
  if (size >= ROSTER_FILE_SIZE && head[0] == ROSTER_MAGIC) return true;
  std::fprintf(stderr, "%s: not a roster (%llu bytes, a zr44.cfg has %d); not overwritten\n", path,
               static_cast<unsigned long long>(size), int(ROSTER_FILE_SIZE));
  errno = ROSTER_NOT_A_ROSTER;
  return false;
}

// Replaces the roster file atomically. A roster that is a symbolic link (say,
// shared with a DOS game folder) is replaced where it points, so the link stays.
// false with errno set; the message is the caller's, but for a file that
// may_replace has refused and named.
bool replace_roster(const char* path, const void* data, size_t size) {
  if (!may_replace(path)) return false;
  // Missing parent folders are created before the replace, so a first save into a new config
  // folder can succeed.
  paths_make_parent_dirs(path);
  return paths_replace_file(path, data, size);
}

// A failure that may_replace has told already.
bool refused(int err) { return err == ROSTER_NOT_A_ROSTER || err == ROSTER_UNREADABLE; }

void build_image(RosterFile* file) {
  // The current pilot is stored into its slot first, so the image includes changes made since the
  // last select.
  roster_pilot_store();
  file->magic = ROSTER_MAGIC;
  file->options = career.options;
  std::memcpy(file->pilots, career.pilots, sizeof file->pilots);
}

}  // namespace

void roster_set_after_save(RosterAfterSave hook) { g_after_save = hook; }

void roster_set_paths(const char* path, const char* data_dir) {
  // An empty or null path falls back to the config-folder default. A fallback exists only when a
  // data folder is given, and only roster_load and its read failure use it.
  g_path = path && *path ? std::string(path) : config_path("zr44.cfg");
  g_fallback = data_dir && *data_dir ? std::string(data_dir) + "/zr44.cfg" : std::string();
}

const char* roster_path() {
  // Filled in lazily, so callers that never ran roster_set_paths still get the default.
  if (g_path.empty()) g_path = config_path("zr44.cfg");
  return g_path.c_str();
}

int roster_tier(int rank) { return TIER_OF_RANK[unsigned(rank) % 7]; }

void roster_defaults() {
  // A fresh career gets the default options and a pending time-of-day roll, with the current pilot
  // cleared and tier 0.
  career = CareerBlock{};
  career.options = DEFAULT_OPTIONS;
  career.time_of_day_roll = 1;
  roster_pilot_clear();
  career.tier = 0;
}

// The fallback is read only when the primary read fails outright, not when the file is too short.
// A short file or a wrong magic byte returns false and leaves career unchanged. Without
// with_options, the options already in memory are kept. A sound_device of 255 is replaced with 2.
bool roster_load(bool with_options) {
  uint8_t buf[ROSTER_FILE_SIZE + 1];
  long n = read_head(roster_path(), buf, sizeof buf);
  if (n < 0 && !g_fallback.empty()) n = read_head(g_fallback.c_str(), buf, sizeof buf);
  if (n < long(ROSTER_FILE_SIZE) || buf[0] != ROSTER_MAGIC) return false;
  RosterFile file;
  std::memcpy(&file, buf, ROSTER_FILE_SIZE);
  if (with_options) {
    career.options = file.options;
    if (career.options.sound_device == 255) career.options.sound_device = 2;
  }
  std::memcpy(career.pilots, file.pilots, sizeof career.pilots);
  // The first active slot becomes current. When no slot is active, slot 0 is current with a
  // cleared pilot.
  for (int slot = 0; slot < ROSTER_SLOTS; slot++) {
    if (career.pilots[slot].active) {
      roster_pilot_select(slot);
      return true;
    }
  }
  career.slot = 0;
  roster_pilot_clear();
  career.tier = 0;
  return true;
}

bool roster_save() {
  // While a snapshot is held, saving reports success without writing, so progress made on the copy
  // never reaches the file.
  if (g_snapshot_held) return true;
  RosterFile file;
  build_image(&file);
  const char* path = roster_path();
  if (!replace_roster(path, &file, sizeof file)) {
    const int error = errno;
    if (!refused(error)) std::fprintf(stderr, "cannot write %s: %s\n", path, paths_error(error));
    // errno is restored because fprintf may change it, and callers read it through roster_error.
    errno = error;  // the screens tell the player why
    return false;
  }
  // The hook receives the image exactly as written, along with the path it went to.
  if (g_after_save) g_after_save(reinterpret_cast<const uint8_t*>(&file), path);
  return true;
}

void roster_pilot_clear() {
  CareerPilot& p = career.pilot;
  p = CareerPilot{};
  std::memcpy(p.loadout, DEFAULT_LOADOUT[0], HARDPOINTS);
}

void roster_pilot_store() {
  // An out-of-range slot stores nothing.
  if (career.slot < 0 || career.slot >= ROSTER_SLOTS) return;
  const CareerPilot& p = career.pilot;
  PilotRecord& r = career.pilots[career.slot];
  r.active = p.active;
  // An inactive pilot is stored with an empty name. Since only the terminator is written, the old
  // bytes after it are what roster_text exports as name_tail.
  size_t len = p.active ? strnlen(p.name, PILOT_NAME_SIZE - 1) : 0;
  std::memcpy(r.name, p.name, len);
  r.name[len] = 0;  // the bytes after it stay as they were
  r.pravda_ok = p.pravda_ok;
  wr_u32le(r.total_score, p.total_score);
  r.medals = p.medals;
  r.win_streak = p.win_streak;
  r.campaigns_won = p.campaigns_won;
  r.year = p.year;
  r.rank = p.rank;
  wr_u16le(r.promo_points, p.promo_points);
  r.loadout_custom = p.loadout_chosen;
  std::memcpy(r.hardpoints, p.loadout, HARDPOINTS);
}

int roster_pilot_select(int slot) {
  if (slot < 0 || slot >= ROSTER_SLOTS) return career.tier;
  career.slot = slot;
  const PilotRecord& r = career.pilots[slot];
  if (!r.active) {
    roster_pilot_clear();
    career.tier = 0;
    return 0;
  }
  CareerPilot& p = career.pilot;
  p.active = r.active;
  std::memcpy(p.name, r.name, PILOT_NAME_SIZE);
  // The whole field is copied and then its last byte forced to zero, so p.name is always
  // terminated even when the record's name is not.
  p.name[PILOT_NAME_SIZE - 1] = 0;
  p.pravda_ok = r.pravda_ok;
  p.total_score = rd_u32le(r.total_score);
  p.medals = r.medals;
  p.win_streak = r.win_streak;
  p.campaigns_won = r.campaigns_won;
  // Out-of-range values read as 0. For example, a stored rank 9 gives rank 0 and tier 0, and a
  // stored year 5 gives year 0.
  p.year = r.year >= 3 ? 0 : r.year;
  p.rank = r.rank >= 7 ? 0 : r.rank;
  p.promo_points = rd_u16le(r.promo_points);
  p.loadout_chosen = r.loadout_custom;
  std::memcpy(p.loadout, r.hardpoints, HARDPOINTS);
  career.tier = uint8_t(roster_tier(p.rank));
  return career.tier;
}

int roster_pilot_store_select(int slot) {
  roster_pilot_store();
  // For a different slot, the new slot is unpacked. For the same slot, the pilot in memory stays
  // and only the tier is derived again from its rank.
  if (slot != career.slot) return roster_pilot_select(slot);
  career.tier = uint8_t(roster_tier(career.pilot.rank));
  return career.tier;
}

void roster_default_loadout() {
  // A loadout chosen on the loadout screen is kept. Otherwise the row for the current rank is
  // copied, so a promotion changes the default.
  if (career.pilot.loadout_chosen) return;
  std::memcpy(career.pilot.loadout, DEFAULT_LOADOUT[career.pilot.rank % 7], HARDPOINTS);
}

void roster_roll_time_of_day() {
  if (!career.time_of_day_roll) return;
  // rng_bits(3) gives 0..7. The values 0..3 become time 0, and 4..7 become 1..4, so time 0 covers
  // half the outcomes. The roll then stays fixed until the flag is set again.
  uint32_t r = rng_bits(3);
  career.time_of_day = uint8_t(r < 4 ? 0 : r - 3);
  career.time_of_day_roll = 0;
}

void roster_snapshot() {
  if (g_snapshot_held) return;
  // Only the first call copies. A second call keeps the earlier snapshot, so the state from before
  // the first non-career mission is what gets restored.
  g_snapshot = career;
  g_snapshot_held = true;
}

void roster_restore() {
  if (!g_snapshot_held) return;
  // Options changed while the snapshot was held survive the restore; everything else goes back to
  // the snapshot.
  CareerOptions options = career.options;
  career = g_snapshot;
  career.options = options;
  g_snapshot_held = false;
}

bool roster_snapshot_held() { return g_snapshot_held; }

// The text form.

namespace {

enum class Form { UNSIGNED, SIGNED, HEX };

struct OptionKey {
  const char* key;
  const char* comment;
};

// Entry i names options byte 1 + i of the image, so this order must match the options block.
constexpr OptionKey OPTION_KEYS[ROSTER_OPTIONS] = {
    {"video", "0 CGA, 1 EGA, 4 MCGA/VGA, 5 Tandy"},
    {"control", "1 joystick, 2 keyboard, 3 mouse, 4 hi-res mouse"},
    {"sound_flags", "bits: sound on/off switches of the SOUND menu (0xff = all on)"},
    {"sound_device", "1 PC speaker, 2 AdLib, 3 Tandy, 4 CMS"},
    {"detail", "0 low, 1 medium, 2 high"},
    {"cockpit_speed", "cockpit update speed (DS:e609)"},
    {"opt7", "DS:010e (1 in a fresh file)"},
    {"easy_landings", "1 = easy landings (score x 2/3)"},
    {"hud_outside_views", "DS:010f: HUD also in the outside views"},
    {"flicker", "1 = flicker"},
};
// The index of the one option written in hex.
constexpr int OPTION_SOUND_FLAGS = 2;

struct PilotField {
  size_t offset;  // within the PilotRecord
  int width;
  const char* key;
  Form form;
  const char* comment;  // null: none
};

// Offsets into one pilot record, checked in part by the static_asserts below. The name and the
// hardpoints are handled apart. The entry at offset 0 is also the point where roster_text writes
// the name.
constexpr PilotField PILOT_FIELDS[] = {
    {0, 1, "active", Form::UNSIGNED, "1 = slot in use"},
    {32, 1, "pravda_ok", Form::UNSIGNED, nullptr},
    {33, 4, "total_score", Form::SIGNED, nullptr},
    {37, 1, "medals", Form::HEX,
     "bits: 0x01 superior performance, 0x02 Soviet Hero, 0x04 Aviation, 0x08 VVS Special Air "
     "Combat, 0x10 Supreme Soviet Medal of Honor"},
    {38, 1, "win_streak", Form::UNSIGNED, nullptr},
    {39, 1, "campaigns_won", Form::HEX, "bits, one per campaign year"},
    {40, 1, "year", Form::UNSIGNED, "campaign 0..2 = 1991..1993"},
    {41, 1, "rank", Form::UNSIGNED, "0 Jr. Lieutenant .. 6 Colonel"},
    {42, 2, "promo_points", Form::UNSIGNED, nullptr},
    {44, 1, "loadout_custom", Form::UNSIGNED,
     "1 = the hardpoints below were chosen on the loadout screen"},
};
constexpr size_t NAME_OFFSET = 1;
constexpr size_t HARDPOINTS_OFFSET = 45;
constexpr size_t PILOT_SIZE = sizeof(PilotRecord);
// Pilot records start right after the magic byte and the options block.
constexpr size_t PILOTS_OFFSET = 1 + ROSTER_OPTIONS;
static_assert(offsetof(PilotRecord, name) == NAME_OFFSET);
static_assert(offsetof(PilotRecord, total_score) == 33);
static_assert(offsetof(PilotRecord, promo_points) == 42);
static_assert(offsetof(PilotRecord, hardpoints) == HARDPOINTS_OFFSET);
static_assert(offsetof(RosterFile, pilots) == PILOTS_OFFSET);

const char* const SECTIONS[] = {"file", "options", "pilot1", "pilot2", "pilot3", "pilot4"};

void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the full length even when the text is cut, so at most sizeof buf - 1 bytes
  // are appended.
  if (n > 0) out->append(buf, std::min(size_t(n), sizeof buf - 1));
}

uint32_t field_value(const uint8_t* p, int width) {
  // Multi-byte fields are little-endian, so the bytes 34 12 with width 2 give 0x1234.
  return width == 1 ? p[0] : width == 2 ? rd_u16le(p) : rd_u32le(p);
}

// "%-W s = %-5s ; %s" with a comment, "%-W s = %s" without.
void append_entry(std::string* out, int key_width, const char* key, const char* value,
                  const char* comment) {
  if (comment)
    appendf(out, "%-*s = %-5s ; %s\n", key_width, key, value, comment);
  else
    appendf(out, "%-*s = %s\n", key_width, key, value);
}

// Writes the magic byte, the options and every pilot slot in order, with fixed key widths so the
// values line up. Nothing in the image is skipped, so roster_parse_text can rebuild it.
std::string roster_text(const uint8_t* image) {
  std::string t;
  t += "; Zr-44 Halvreth pilot roster: zr44.cfg as text (zembrel --export-save).\n";
  t += "; zembrel --import-save FILE turns it back into the binary file, byte for byte.\n";
  t += "; Layout: docs/formats/cfg.md. Numbers are decimal unless written 0x...\n";
  t += "\n[file]\n";
  appendf(&t, "magic = 0x%02x\n", image[0]);
  t += "\n[options]\n";
  for (int i = 0; i < ROSTER_OPTIONS; i++) {
    char value[8];
    // sound_flags is written in hex, so 255 appears as 0xff; every other option is written as a
    // decimal number.
    std::snprintf(value, sizeof value, i == OPTION_SOUND_FLAGS ? "0x%02x" : "%d", image[1 + i]);
    append_entry(&t, 18, OPTION_KEYS[i].key, value, OPTION_KEYS[i].comment);
  }
  for (int slot = 0; slot < ROSTER_SLOTS; slot++) {
    const uint8_t* rec = image + PILOTS_OFFSET + size_t(slot) * PILOT_SIZE;
    appendf(&t, "\n[pilot%d]\n", slot + 1);
    for (const PilotField& f : PILOT_FIELDS) {
      uint32_t v = field_value(rec + f.offset, f.width);
      char value[16];
      if (f.form == Form::HEX)
        std::snprintf(value, sizeof value, "0x%02x", unsigned(v));
      else if (f.form == Form::SIGNED)
        std::snprintf(value, sizeof value, "%d", int(int32_t(v)));
      else
        std::snprintf(value, sizeof value, "%u", unsigned(v));
      append_entry(&t, 14, f.key, value, f.comment);
      if (f.offset != 0) continue;
      // The name and its tail come right after "active".
      const uint8_t* name = rec + NAME_OFFSET;
      size_t len = 0;
      while (len < size_t(PILOT_NAME_SIZE) && name[len]) len++;
      t += "name           = \"";
      for (size_t i = 0; i < len; i++) {
        uint8_t c = name[i];
        // A backslash or quote gets a backslash, and a byte outside printable ASCII becomes \xNN,
        // for example 0xE9 as \xe9. parse_name reverses each of these forms.
        if (c == '\\' || c == '"') {
          t += '\\';
          t += char(c);
        } else if (c < 0x20 || c > 0x7E) {
          appendf(&t, "\\x%02x", c);
        } else {
          t += char(c);
        }
      }
      t += "\"\n";
      bool tail = false;
      // Only the bytes after the terminator are checked, and the tail is written only when one of
      // them is nonzero. When the name fills the whole field there is no tail.
      for (size_t i = len + 1; i < size_t(PILOT_NAME_SIZE); i++) tail = tail || name[i] != 0;
      if (tail) {
        t += "name_tail      =";
        for (size_t i = len + 1; i < size_t(PILOT_NAME_SIZE); i++) appendf(&t, " %02x", name[i]);
        t += "\n";
      }
    }
    t += "hardpoints     =";
    for (int i = 0; i < HARDPOINTS; i++) appendf(&t, " %u", rec[HARDPOINTS_OFFSET + size_t(i)]);
    t += " ; weapon index per hardpoint, 0 = the cannon station\n";
  }
  return t;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits in the base and nothing else, at most `max`; false past it (never
// wraps, however long the digits run).
bool parse_digits(std::string_view s, int base, uint64_t max, uint64_t* out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d = base == 16 ? hex_digit(c) : c >= '0' && c <= '9' ? c - '0' : -1;
    if (d < 0) return false;
    v = v * uint64_t(base) + uint64_t(d);
    // The value is checked against max after every digit. With max 255, "256" fails at its third
    // digit and "0300" passes as 300 > 255? No: "0300" fails at its fourth digit, since 300 is
    // above 255.
    if (v > max) return false;
  }
  *out = v;
  return true;
}

// A value of the form: "0x" and hex digits, or decimal digits; a minus sign
// only where min is negative (min <= 0). In min .. max, or false.
bool parse_number(std::string_view s, int64_t min, int64_t max, int64_t* out) {
  uint64_t v = 0;
  // The hex form ignores min and has no sign, so "0xffffffff" is accepted only where max reaches
  // 4294967295.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    if (!parse_digits(s.substr(2), 16, uint64_t(max), &v)) return false;
    *out = int64_t(v);
    return true;
  }
  if (!s.empty() && s[0] == '-' && min < 0) {
    // The minus sign is allowed only when min is negative. With min INT32_MIN, "-1" gives -1 and
    // "-2147483649" fails.
    if (!parse_digits(s.substr(1), 10, uint64_t(-min), &v)) return false;
    *out = -int64_t(v);
    return true;
  }
  if (!parse_digits(s, 10, uint64_t(max), &v)) return false;
  *out = int64_t(v);
  return true;
}

// Space-separated numbers of a list; false when one is bad or there are more
// than `max_count`.
bool parse_list(std::string_view s, int base, size_t max_count, uint8_t* out, size_t* count) {
  // Up to max_count values from 0..255 are accepted. Fewer is fine, and *count reports how many;
  // an empty or all-space string gives 0.
  size_t n = 0;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && is_space(s[i])) i++;
    if (i == s.size()) break;
    size_t start = i;
    while (i < s.size() && !is_space(s[i])) i++;
    uint64_t v = 0;
    if (n == max_count || !parse_digits(s.substr(start, i - start), base, 255, &v)) return false;
    out[n++] = uint8_t(v);
  }
  *count = n;
  return true;
}

// A double-quoted name with \" \\ \xNN escapes, at most 31 bytes, none zero.
bool parse_name(std::string_view s, uint8_t* out, size_t* len) {
  // The closing quote must be the last character. Each byte is checked before it is stored, so
  // "\x00" fails, and so does a name longer than PILOT_NAME_SIZE bytes.
  if (s.empty() || s[0] != '"') return false;
  size_t n = 0;
  size_t i = 1;
  for (;;) {
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == '"') {
      if (i + 1 != s.size()) return false;
      break;
    }
    uint8_t byte = uint8_t(c);
    if (c == '\\') {
      char e = i + 1 < s.size() ? s[i + 1] : '\0';
      if (e == '"' || e == '\\') {
        byte = uint8_t(e);
        i += 2;
      } else if (e == 'x' && i + 3 < s.size() && hex_digit(s[i + 2]) >= 0 &&
                 hex_digit(s[i + 3]) >= 0) {
        byte = uint8_t(hex_digit(s[i + 2]) * 16 + hex_digit(s[i + 3]));
        i += 4;
      } else {
        return false;
      }
    } else {
      i++;
    }
    if (byte == 0 || n == size_t(PILOT_NAME_SIZE)) return false;
    out[n++] = byte;
  }
  *len = n;
  return true;
}

bool fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool fail(std::string* error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The length is measured on a copy of the argument list, because vsnprintf uses up the list it
  // is given. The message is then formatted into a string of exactly that size.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string msg(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(msg.data(), size_t(n) + 1, format, args);
  va_end(args);
  if (error) *error = std::move(msg);
  return false;
}

// Whether the text has a section header of the form at all.
bool has_roster_section(std::string_view text) {
  // Any one known section header is enough, so a file of unrelated settings is told apart from a
  // roster text with some keys left out.
  TextLines lines = text_lines(text);
  for (TextLine line; text_next_line(&lines, &line);) {
    IniLine l = ini_line(line.text);
    if (l.kind == IniLineKind::SECTION)
      for (const char* s : SECTIONS)
        if (ini_names_equal(l.name, s)) return true;
  }
  return false;
}

// The number of the first line holding a NUL byte, 0 when there is none.
int nul_line(std::string_view text) {
  TextLines lines = text_lines(text);
  for (TextLine line; text_next_line(&lines, &line);)
    if (line.text.find('\0') != std::string_view::npos) return line.number;
  return 0;
}

// A missing key leaves its bytes as they are, which roster_parse_text has set to zero. The value's
// range follows the field's width, so 256 fails for a width-1 field.
bool parse_pilot(const IniStore* ini, const char* section, uint8_t* rec, std::string* error) {
  for (const PilotField& f : PILOT_FIELDS) {
    const char* v = ini_get(ini, section, f.key);
    if (!v) continue;
    int64_t min = 0, max = f.width == 1 ? 255 : f.width == 2 ? 65535 : 4294967295;
    // The export writes the total score signed; both readings of its 32 bits come back.
    if (f.width == 4) min = INT32_MIN;
    int64_t n = 0;
    if (!parse_number(v, min, max, &n)) return fail(error, "[%s] %s: bad value '%s'", section, f.key, v);
    // A negative score keeps its 32 bits. For example, -1 is stored as ff ff ff ff, the same bytes
    // that roster_text prints as -1.
    uint32_t u = uint32_t(uint64_t(n));
    if (f.width == 1)
      rec[f.offset] = uint8_t(u);
    else if (f.width == 2)
      wr_u16le(rec + f.offset, uint16_t(u));
    else
      wr_u32le(rec + f.offset, u);
  }
  uint8_t* name = rec + NAME_OFFSET;
  size_t len = 0;
  if (const char* v = ini_get(ini, section, "name")) {
    if (!parse_name(v, name, &len))
      return fail(error,
                  "[%s] name: expected \"...\" of at most 31 characters (\\\" \\\\ \\xNN escapes), "
                  "got %s",
                  section, v);
  }
  // room counts the bytes after the name and its terminator. The tail is written from name + len +
  // 1, so the terminator at name[len] stays zero. A full-length name leaves room 0, where any tail
  // value fails.
  size_t room = len < size_t(PILOT_NAME_SIZE) ? size_t(PILOT_NAME_SIZE) - 1 - len : 0;
  if (const char* v = ini_get(ini, section, "name_tail")) {
    size_t count = 0;
    if (!parse_list(v, 16, room, name + len + (room ? 1 : 0), &count))
      return fail(error, "[%s] name_tail: needs %d hex bytes after a %d-character name", section,
                  int(room), int(len));
  }
  if (const char* v = ini_get(ini, section, "hardpoints")) {
    size_t count = 0;
    if (!parse_list(v, 10, HARDPOINTS, rec + HARDPOINTS_OFFSET, &count))
      return fail(error, "[%s] hardpoints: needs %d numbers 0..255", section, HARDPOINTS);
  }
  return true;
}

// All of a file ("-": standard input), up to `limit` bytes; *too_long when
// there is more.
bool read_bounded(const char* path, size_t limit, std::string* out, bool* too_long) {
  *too_long = false;
  if (std::strcmp(path, "-") != 0) {
    // A file over the limit comes back as EFBIG and is reported as too long rather than as a read
    // failure.
    if (paths_read_file(path, out, limit)) return true;
    if (errno != EFBIG) return false;
    *too_long = true;
    return true;
  }
  std::string data;
  char chunk[16384];
  size_t n;
  // Standard input is read in chunks and stops at the first chunk that would pass the limit.
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    if (data.size() + n > limit) {
      *too_long = true;
      break;
    }
    data.append(chunk, n);
  }
  if (std::ferror(stdin)) return false;
  *out = std::move(data);
  return true;
}

}  // namespace

std::string roster_text_form(const uint8_t* image) { return roster_text(image); }

void roster_export_text(const uint8_t* image, FILE* stream) {
  std::string text = roster_text(image);
  std::fwrite(text.data(), 1, text.size(), stream);
}

bool roster_parse_text(std::string_view text, uint8_t* image, std::string* error) {
  // Every byte starts at zero with the magic byte set, so absent keys give zeros. image is written
  // only after everything has parsed.
  uint8_t out[ROSTER_FILE_SIZE] = {};
  out[0] = ROSTER_MAGIC;
  // A file given by mistake must not import as an empty roster over the real one.
  if (!has_roster_section(text))
    return fail(error, "no [file], [options] or [pilot1] .. [pilot4] section: not a roster text");
  // The settings parser's values end at a NUL: "1<NUL>junk" would read as 1.
  if (const int line = nul_line(text)) return fail(error, "line %d: a NUL byte: not a roster text", line);
  std::unique_ptr<IniStore> ini = ini_parse(text);
  int64_t n = 0;
  if (const char* v = ini_get(ini.get(), "file", "magic")) {
    if (!parse_number(v, 0, 255, &n)) return fail(error, "[file] magic: bad value '%s'", v);
    out[0] = uint8_t(n);
  }
  for (int i = 0; i < ROSTER_OPTIONS; i++) {
    const char* v = ini_get(ini.get(), "options", OPTION_KEYS[i].key);
    if (!v) continue;
    if (!parse_number(v, 0, 255, &n))
      return fail(error, "[options] %s: bad value '%s'", OPTION_KEYS[i].key, v);
    out[1 + i] = uint8_t(n);
  }
  for (int slot = 0; slot < ROSTER_SLOTS; slot++) {
    uint8_t* rec = out + PILOTS_OFFSET + size_t(slot) * PILOT_SIZE;
    // Every slot is parsed, so a missing pilot section leaves that record all zero.
    if (!parse_pilot(ini.get(), SECTIONS[2 + slot], rec, error)) return false;
  }
  std::memcpy(image, out, ROSTER_FILE_SIZE);
  return true;
}

int roster_export_save(const char* in_path, const char* out_path, const char* fallback) {
  uint8_t image[ROSTER_FILE_SIZE + 1];
  long n = read_head(in_path, image, sizeof image);
  // errno is saved before the fallback read can overwrite it.
  int error = errno;
  if (n < 0 && fallback && *fallback) {
    n = read_head(fallback, image, sizeof image);
    // When neither can be read, both files looked for are named, the roster first.
    if (n < 0) {
      const int second = errno;
      std::fprintf(stderr, "cannot read %s: %s\n", in_path, paths_error(error));
      error = second;
    }
    // From here on, messages name the fallback, since that is the file that was read.
    in_path = fallback;
  }
  if (n < 0) {
    std::fprintf(stderr, "cannot read %s: %s\n", in_path, paths_error(error));
    return 1;
  }
  if (n < long(ROSTER_FILE_SIZE)) {
    std::fprintf(stderr, "%s: %zu bytes, a zr44.cfg has %d\n", in_path, size_t(n),
                 int(ROSTER_FILE_SIZE));
    return 1;
  }
  // A longer file, or one with the wrong magic byte, only draws a warning; the first
  // ROSTER_FILE_SIZE bytes are still exported.
  if (n > long(ROSTER_FILE_SIZE))
    std::fprintf(stderr, "%s: longer than %d bytes; the rest (ignored by the game) is not exported\n",
                 in_path, int(ROSTER_FILE_SIZE));
  if (image[0] != ROSTER_MAGIC)
    std::fprintf(stderr, "%s: magic is 0x%02x, not 0xbb (the game will not load it)\n", in_path,
                 image[0]);
  // Through the same safe replace as the roster: a failed write keeps the old text.
  const std::string text = roster_text(image);
  if (std::strcmp(out_path, "-") == 0) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "cannot write %s: %s\n", out_path, std::strerror(errno));
      console_stdout_failure_told();
      return 1;
    }
  } else if (!paths_write_output(out_path, text.data(), text.size())) {
    std::fprintf(stderr, "cannot write %s: %s\n", out_path, paths_error(errno));
    return 1;
  }
  return 0;
}

int roster_import_save(const char* in_path, const char* out_path) {
  std::string text;
  bool too_long = false;
  // The whole text is parsed before anything is written, and it goes out through replace_roster,
  // so a target that is not a roster is refused.
  if (!read_bounded(in_path, ROSTER_TEXT_MAX, &text, &too_long)) {
    std::fprintf(stderr, "cannot read %s: %s\n", in_path, paths_error(errno));
    return 1;
  }
  if (too_long) {
    std::fprintf(stderr, "%s: longer than %zu bytes: not a roster text\n", in_path, ROSTER_TEXT_MAX);
    return 1;
  }
  uint8_t image[ROSTER_FILE_SIZE];
  std::string error;
  if (!roster_parse_text(text, image, &error)) {
    std::fprintf(stderr, "%s: %s\n", in_path, error.c_str());
    return 1;
  }
  if (!replace_roster(out_path, image, sizeof image)) {
    if (!refused(errno)) std::fprintf(stderr, "cannot write %s: %s\n", out_path, paths_error(errno));
    return 1;
  }
  return 0;
}

// The two roster codes get their own text; any other code is described by paths_error.
const char* roster_error(int err) {
  if (err == ROSTER_NOT_A_ROSTER) return "the file there is not a roster";
  if (err == ROSTER_UNREADABLE) return "the file there cannot be read";
  return paths_error(err);
}

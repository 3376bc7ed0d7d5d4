// The modern display's settings: the command-line options and their verdict
// on the mod, modern.cfg, the merge with the preset into the effective
// settings, the window size, the full-screen default and F11.
#include "render/display.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/text.h"
#include "render/display_internal.h"
#include "render/rhd.h"

// Shared with display_frame.cpp through display_internal.h; g_flags below is only another name for
// it.
DisplayFlags display_flags;

namespace {

// What the command line said; display_settings_finish merges it into g_settings.
DisplayOptions g_options;
// The effective settings: defaults, then modern.cfg, then the command line.
DisplaySettings g_settings;
DisplayFlags& g_flags = display_flags;

// At most 32 kept entries are read; "modern" lines are not kept, so they do not count, and lines
// after the 32nd kept entry are never read.
constexpr int MAX_CFG_ENTRIES = 32;
constexpr size_t CFG_LINE = 255;  // bytes of a line that count; the rest of a longer one is dropped
// Caps each side of an explicit window size in display_window_size.
constexpr int32_t MAX_WINDOW = 16384;

// A finite decimal number after white space (sign, digits, point, exponent;
// no "inf", "nan" or hexadecimal, nothing that overflows a double).
bool read_decimal(const char* text, double* out, const char** end = nullptr) {
  // Digits on either side of the point count, so ".5" is read and "." is not.
  const char* start = text_skip_space(text);
  const char* p = start;
  if (*p == '-' || *p == '+') p++;
  int digits = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) p++, digits++;
  if (*p == '.') {
    p++;
    while (std::isdigit(static_cast<unsigned char>(*p))) p++, digits++;
  }
  if (digits == 0) return false;
  // An exponent is consumed only when digits follow, so for "2e" the number is 2 and end stands at
  // 'e'.
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '-' || *q == '+') q++;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      while (std::isdigit(static_cast<unsigned char>(*q))) q++;
      p = q;
    }
  }
  // strtod sees only the scanned text, so "0x10" gives 0 and not 16, and "1e999" becomes infinite
  // and is refused.
  const std::string number(start, size_t(p - start));
  const double v = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  *out = v;
  if (end) *end = p;
  return true;
}

// "%dx%d": the numbers read, in order (0, 1 or 2).
int read_size(const char* text, int32_t* w, int32_t* h) {
  const char* p;
  if (!text_read_int(text, w, &p)) return 0;
  if (*p != 'x' || !text_read_int(p + 1, h)) return 1;
  return 2;
}

// Only the four picture fields count: ratio, window and full screen alone never make the display
// active.
bool changes_anything(const DisplaySettings& s) {
  return s.res > 1 || s.aspect_mode != 0 || s.view_dist != 1.0 || s.interp != 0;
}

// Ratio, window size and full screen keep whatever earlier steps set.
void apply_preset(DisplaySettings* s) {
  s->res = MODERN_PRESET.res;
  s->aspect_mode = MODERN_PRESET.aspect_mode;
  s->view_dist = MODERN_PRESET.view_dist;
  s->interp = MODERN_PRESET.interp;
}

struct CfgEntry {
  std::string key, value;
};

// One line of modern.cfg, its comment removed: the key before '=' and the
// value after it, each its first word; false for a line without '=' or a
// missing word.
bool cfg_line(const std::string& line, CfgEntry* entry) {
  // The key is cut to 31 bytes and the value to 63, each at its first white space, so "res = 4
  // extra" gives key "res" and value "4".
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  auto word = [](const char* p, size_t limit) {
    p = text_skip_space(p);
    std::string w;
    while (*p && !std::isspace(static_cast<unsigned char>(*p)) && w.size() < limit) w.push_back(*p++);
    return w;
  };
  entry->key = word(line.substr(0, eq).c_str(), 31);
  entry->value = word(line.c_str() + eq + 1, 63);
  return !entry->key.empty() && !entry->value.empty();
}

// A value that does not parse leaves the field unchanged; res is clamped to 1..RHD_MAX_RES and
// view_dist to 1..8.
void cfg_apply(const CfgEntry& e, DisplaySettings* s, const std::string& path) {
  const char* v = e.value.c_str();
  int32_t n;
  double d;
  if (e.key == "res") {
    if (text_read_int(v, &n)) s->res = std::clamp(n, 1, RHD_MAX_RES);
  } else if (e.key == "aspect") {
    display_parse_aspect(v, &s->aspect_mode, &s->ratio);
  } else if (e.key == "view_dist") {
    if (read_decimal(v, &d)) s->view_dist = std::clamp(d, 1.0, 8.0);
  } else if (e.key == "interp") {
    if (text_read_int(v, &n)) s->interp = n != 0;
  } else if (e.key == "fullscreen") {
    // cfg_fullscreen is set only when the value parses, so only a readable entry overrides the
    // couch default.
    if (text_read_int(v, &n)) {
      s->fullscreen = n != 0;
      g_flags.cfg_fullscreen = 1;
    }
  } else if (e.key == "window") {
    // Starts from the current size: "800" alone changes the width and keeps the height.
    int32_t w = s->window_w, h = s->window_h;
    read_size(v, &w, &h);
    s->window_w = w;
    s->window_h = h;
  } else {
    std::fprintf(stderr, "%s: unknown key %s\n", path.c_str(), e.key.c_str());
  }
}

}  // namespace

// Flag options take no value. A valued option consumes the next argument even when that value is
// bad.
bool display_option(int argc, char** argv, int* index) {
  const char* a = argv[*index];
  auto is = [a](const char* name) { return std::strcmp(a, name) == 0; };
  if (is("--modern")) {
    g_options.modern = 1;
  } else if (is("--classic")) {
    g_options.classic = 1;
  } else if (is("--interp")) {
    g_options.interp = 1;
  } else if (is("--no-interp")) {
    g_options.interp = 0;
  } else if (is("--fullscreen")) {
    g_options.fullscreen = 1;
  } else {
    const bool valued = is("--res") || is("--view-dist") || is("--interp-alpha") || is("--aspect") || is("--window");
    if (!valued || *index + 1 >= argc) return false;
    const char* v = argv[++*index];
    int32_t n = 0;
    double d = 0;
    // The clamp runs whether or not the read succeeded, so once --res is given res is at least 1
    // and display_settings_finish treats it as given; --view-dist and --interp-alpha likewise
    // always land in their ranges.
    if (is("--res")) {
      text_read_int(v, &n);
      g_options.res = std::clamp(n, 1, RHD_MAX_RES);
    } else if (is("--view-dist")) {
      read_decimal(v, &d);
      g_options.view_dist = std::clamp(d, 1.0, 8.0);
    } else if (is("--interp-alpha")) {
      read_decimal(v, &d);
      g_options.interp_alpha = std::clamp(d, 0.0, 1.0);
    } else if (is("--aspect")) {
      if (!display_parse_aspect(v, &g_options.aspect_mode, &g_options.ratio))
        std::fprintf(stderr, "--aspect %s: use W:H or window\n", v);
    } else {
      int32_t w = 0, h = 0;
      // Both numbers are required; otherwise 0×0, which display_settings_finish ignores.
      if (read_size(v, &w, &h) < 2) w = h = 0;
      g_options.window_w = w;
      g_options.window_h = h;
    }
  }
  return true;
}

// "16:9" gives a ratio of about 1.778 and mode 1; "4:3" or "1.3333333" fall within 1e-6 of 4/3 and
// give mode 0; "window" gives mode 2 and leaves ratio as it was.
bool display_parse_aspect(const char* text, int32_t* mode, double* ratio) {
  if (std::strcmp(text, "window") == 0) {
    *mode = 2;
    return true;
  }
  double a, b, r;
  const char* p;
  if (!read_decimal(text, &a, &p)) return false;
  if (*p == ':' || *p == 'x') {
    // W:H and WxH need both sides above 0.
    if (!read_decimal(p + 1, &b) || !(a > 0) || !(b > 0)) return false;
    r = a / b;
  } else {
    r = a;
  }
  if (!(r > 0) || !std::isfinite(r)) return false;
  *mode = std::fabs(r - 4.0 / 3.0) < 1e-6 ? 0 : 1;
  *ratio = r;
  return true;
}

// Any picture-changing option yields 1, even alongside --classic; --window, --fullscreen and
// --interp-alpha do not count toward it.
int display_cmdline_verdict() {
  const DisplayOptions& o = g_options;
  if (o.modern || o.res > 1 || o.aspect_mode > 0 || o.view_dist > 1 || o.interp == 1) return 1;
  return o.classic ? 0 : -1;
}

void display_enable() { g_flags.enabled = 1; }
void display_couch_fullscreen() { g_flags.couch = 1; }
bool display_fullscreen_given() { return g_options.fullscreen == 1; }

// Edits a copy of g_settings and stores it at the end. A non-zero "modern" value applies the
// preset before every other entry, wherever it stands in the file, and the last one read wins. Any
// key other than window and fullscreen, unknown ones included, sets cfg_picture.
void display_cfg_load() {
  if (g_options.classic || !g_flags.enabled) return;
  const std::string path = config_path("modern.cfg");
  // A file that cannot be read counts as none; a FIFO is not waited on.
  std::string text;
  if (!paths_read_file(path.c_str(), &text)) return;
  std::vector<CfgEntry> entries;
  int32_t modern = 0;
  TextLines lines = text_lines(text, CFG_LINE, TextComment::TAIL);
  for (TextLine line; int(entries.size()) < MAX_CFG_ENTRIES && text_next_line(&lines, &line);) {
    CfgEntry e;
    if (!cfg_line(std::string(line.text), &e)) continue;
    if (e.key != "window" && e.key != "fullscreen") g_flags.cfg_picture = 1;
    if (e.key == "modern") {
      int32_t n;
      if (text_read_int(e.value.c_str(), &n)) modern = n;
      continue;
    }
    entries.push_back(std::move(e));
  }
  DisplaySettings s = g_settings;
  if (modern != 0) apply_preset(&s);
  for (const CfgEntry& e : entries) cfg_apply(e, &s, path);
  g_settings = s;
}

// --classic first drops everything modern.cfg set. With the mod enabled, the preset applies for
// --modern, or when neither --classic, modern.cfg nor a picture option has spoken. For example,
// "--res 2" alone gives res 2 with 4:3, view distance 1 and no interpolation. Command-line values
// then override.
void display_settings_finish() {
  const DisplayOptions& o = g_options;
  DisplaySettings& s = g_settings;
  if (o.classic) s = DisplaySettings{};
  if (g_flags.enabled) {
    const bool said = o.interp == 1 || o.aspect_mode > 0 || o.res >= 2 || o.view_dist > 1;
    if (o.modern || (!o.classic && !g_flags.cfg_picture && !said)) apply_preset(&s);
    if (o.res != 0) s.res = o.res;
    // -1 means --aspect was not given; the ratio is copied only when W:H produced one.
    if (o.aspect_mode >= 0) {
      s.aspect_mode = o.aspect_mode;
      if (o.ratio > 0) s.ratio = o.ratio;
    }
    if (o.view_dist > 0) s.view_dist = o.view_dist;
    if (o.interp >= 0) s.interp = o.interp != 0;
  }
  // Window size and full screen apply even when the mod is off.
  if (o.window_w > 0 && o.window_h > 0) {
    s.window_w = o.window_w;
    s.window_h = o.window_h;
  }
  // --fullscreen always wins; otherwise the couch default applies unless modern.cfg named
  // fullscreen.
  if (o.fullscreen == 1) {
    s.fullscreen = 1;
  } else if (!g_flags.cfg_fullscreen && g_flags.couch) {
    s.fullscreen = 1;
  }
}

// An explicit window wins; following the window gives 1280×720; a fixed ratio keeps height 720
// with width 720×ratio (16:9 gives 1280); 4:3 gives 0×0, so no size is chosen here.
void display_window_size(int* width, int* height) {
  const DisplaySettings& s = g_settings;
  if (s.window_w > 0 && s.window_h > 0) {
    *width = std::min(s.window_w, MAX_WINDOW);
    *height = std::min(s.window_h, MAX_WINDOW);
  } else if (s.aspect_mode == 2) {
    *width = 1280;
    *height = 720;
  } else if (s.aspect_mode == 1) {
    *width = int(std::lround(std::clamp(720 * s.ratio, 1.0, double(MAX_WINDOW))));
    *height = 720;
  } else {
    *width = 0;
    *height = 0;
  }
}

bool display_fullscreen() { return g_settings.fullscreen != 0; }

bool display_active() { return g_flags.enabled && !g_flags.toggled_off && changes_anything(g_settings); }

// When nothing would change this does nothing. Clearing ready keeps a stale modern frame from
// being presented after the switch.
void display_toggle_mode() {
  if (!g_flags.enabled || !changes_anything(g_settings)) return;
  g_flags.toggled_off ^= 1;
  g_flags.ready = 0;
  rhd_reset();
}

const DisplayOptions* display_options() { return &g_options; }
const DisplaySettings* display_settings() { return &g_settings; }

// g_flags aliases display_flags, so the shared flags are cleared too before the frames are freed.
void display_reset() {
  g_options = DisplayOptions{};
  g_settings = DisplaySettings{};
  g_flags = DisplayFlags{};
  display_frames_reset();
}

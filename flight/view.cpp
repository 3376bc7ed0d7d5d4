/*
 * Runs the standalone world viewer and its fly mode. It parses the command line, loads the game
 * data, the year's world and any mission objects, places the player and its shadow, and then
 * renders one shot, steps a scripted flight or loops over live frames driven by keys. The static
 * flight model g_fm and the stick position g_stick_x/g_stick_y are shared by fly_key,
 * view_fly_init, view_fly_sync_player and view_fly_csv_row, and view_fly_init must run before the
 * others. view_camera_place derives each frame's camera from a ViewCameraState, and view_key
 * changes that state. Run owns the loaded data and frees it on every return from view_main;
 * positions are in raw units of 256 per foot.
 */
#include "flight/view.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/cmdline.h"
#include "core/config.h"
#include "core/console.h"
#include "core/pic.h"
#include "core/platform.h"
#include "core/screen.h"
#include "core/startup.h"
#include "core/text.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/stream.h"
#include "gameimage/summary.h"
#include "render/angle.h"
#include "render/display.h"
#include "render/model.h"
#include "render/render.h"
#include "sim/fmstep.h"

namespace {

// Raw units per foot, so the >> 8 in the printouts gives feet.
constexpr int32_t FOOT = 256;
constexpr int32_t WORLD_SIZE_FT = 274560;
// Both tables are indexed by --tod, which parse_options folds into 0..4.
constexpr uint8_t TOD_SKY[5] = {115, 225, 0, 106, 7};
constexpr uint8_t TOD_GROUND[5] = {90, 84, 8, 82, 7};
// Each arrow key moves the stick 36; three steps reach 108 and the fourth stops at the 110 limit.
constexpr int STICK_STEP = 36;
constexpr int STICK_FULL = 110;
// 8388607 is the largest whole number of feet whose raw value still fits an int32.
constexpr int32_t MAX_OVER_ALT_FT = INT32_MAX / FOOT;
// Function keys carry their code in the high byte, which is why view_key masks other keys down to
// that byte.
constexpr KeyCode KEY_F2 = 0x3C00, KEY_F4 = 0x3E00, KEY_F5 = 0x3F00, KEY_F9 = 0x4300;

const char* const USAGE =
    "usage: zembrel --view [--data DIR] [--year 1991] [--mission recon.s] [--variant N] [--seed N]\n"
    "        [--tod 0..4] [--detail 0..2] [--alt 1000] [--cam "
    "cockpit|panel|chase|side|side2|front|reverse|over|free] [--zoom 7]\n"
    "        [--start X,Z,HEADING] [--pos X,Y,Z] [--hpr YAW,PITCH,ROLL] [--shot OUT.ppm] [--headless] [--cockpit] "
    "[--noplayer]\n"
    "       zembrel --fly | --fly-script FILE [--frames N] [--csv OUT.csv] [view options]\n";

// The defaults hold whenever a flag is not given.
struct Options {
  const char* data = "zr44";
  int year = 1991;
  const char* mission = nullptr;
  int variant = 0;
  int seed = 2;
  int tod = 0;
  int detail = 2;
  int alt = 1000;
  const char* cam = "cockpit";
  int zoom = 7;
  bool start_given = false;
  long start[3] = {};
  bool pos_given = false;
  long pos[3] = {};
  bool hpr_given = false;
  long hpr[3] = {};
  const char* shot = nullptr;
  bool headless = false;
  bool cockpit = false;
  bool noplayer = false;
  bool fly = false;
  const char* script = nullptr;
  int frames = 0;
  // The number of flight-model ticks per scripted frame, clamped to 1..32767 in view_main.
  int ticks = 6;
  const char* csv = nullptr;
};

// The flight state shared by the fly functions; view_fly_init resets both it and the stick.
FlightModel g_fm;
int g_stick_x = 0, g_stick_y = 0;

// Feet to raw units, kept inside the int32 range.
int32_t feet_raw(long feet) {
  // For example, 10,000,000 ft times 256 overflows int32 and is clamped to INT32_MAX.
  return int32_t(std::clamp<int64_t>(int64_t(feet) * FOOT, INT32_MIN, INT32_MAX));
}
// The sum is taken in 64 bits, so an offset that pushes past the int32 range saturates instead of
// wrapping.
int32_t add_clamped(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX)); }
// A camera offset of 150 ft along a unit, rounded down to whole feet.
int32_t offset_150(int q14) { return ((q14 * 150) >> 6) & ~0xFF; }

// Arguments are matched in order; anything unmatched goes to display_option, which may consume
// more of them, and anything it refuses prints the usage and fails.
bool parse_options(int argc, char** argv, Options& o) {
  CmdlineReader r{argc, argv};
  for (; r.i < argc; r.i++) {
    auto is = [&](const char* name) { return cmdline_is(r, name); };
    auto take = [&](const char* name) { return cmdline_take(r, name); };
    auto take_path = [&](const char* name) { return cmdline_take_path(r, name); };
    auto value = [&] { return cmdline_value(r); };
    // A value that does not parse leaves the earlier triple and its given flag unchanged.
    auto triple = [&](long* out, bool* given) {
      long v[3];
      if (view_parse_triple(value(), &v[0], &v[1], &v[2])) {
        std::copy(v, v + 3, out);
        *given = true;
      }
    };
    // --view is accepted and has no effect here.
    if (is("--view")) {
    } else if (is("--fly")) {
      o.fly = true;
    } else if (take_path("--fly-script")) {
      o.fly = true;
      o.script = value();
    } else if (take("--frames")) {
      o.frames = main_number(value());
    } else if (take("--ticks")) {
      o.ticks = main_number(value());
    } else if (take_path("--csv")) {
      o.csv = value();
    } else if (take_path("--data")) {
      o.data = value();
    } else if (take("--year")) {
      o.year = main_number(value());
    } else if (take_path("--mission")) {
      o.mission = value();
    } else if (take("--variant")) {
      o.variant = main_number(value());
    } else if (take("--seed")) {
      o.seed = main_number(value());
    } else if (take("--tod")) {
      // The double modulo folds negative values; for example, -1 gives (-1 % 5 + 5) % 5 = 4.
      o.tod = (main_number(value()) % 5 + 5) % 5;
    } else if (take("--alt")) {
      // Kept inside the range where alt * FOOT fits an int32.
      o.alt = std::clamp(main_number(value()), -MAX_OVER_ALT_FT, MAX_OVER_ALT_FT);
    } else if (take("--detail")) {
      o.detail = main_number(value());
    } else if (take("--cam")) {
      o.cam = value();
    } else if (take("--zoom")) {
      o.zoom = std::clamp(main_number(value()), -1000, 1000);  // the renderer takes 0..15
    } else if (take("--pos")) {
      triple(o.pos, &o.pos_given);
    } else if (take("--hpr")) {
      triple(o.hpr, &o.hpr_given);
    } else if (take("--start")) {
      triple(o.start, &o.start_given);
    } else if (take_path("--shot")) {
      o.shot = value();
    } else if (is("--headless")) {
      o.headless = true;
    } else if (is("--cockpit")) {
      o.cockpit = true;
    } else if (is("--noplayer")) {
      o.noplayer = true;
    } else if (!display_option(argc, argv, &r.i)) {
      std::fputs(USAGE, stderr);
      return false;
    }
    // A refused path ends the parse with false and no usage text.
    if (r.path_refused) return false;
  }
  // Without a window nothing reads keys: only a shot, a fly script or a
  // live flight's trace makes such a run worth anything.
  if (o.headless && !o.shot && !o.script && !(o.fly && o.csv)) {
    std::fputs("--headless: nothing would be shown (give --shot OUT.ppm, --fly-script FILE, or --fly with --csv "
               "OUT.csv)\n",
               stderr);
    return false;
  }
  return true;
}

// What one run holds; freed in reverse order by the destructor.
struct Run {
  // These tell the destructor whether the archives need closing and the platform needs shutting
  // down.
  bool archives = false;
  bool platform = false;
  MissionSummary world_summary{};
  MissionSummary mission_summary{};
  MissionObjectList list{};
  World world{};
  Picture cockpit;
  // The trace goes through the atomic replace: an old trace stays as it was
  // until the new one is complete.
  PathsOutput csv;
  int csv_error = 0;  // errno of the trace's first failed write
  // Only the first error is kept; an error with errno 0 is recorded as EIO.
  void csv_check() {
    if (csv.file && !csv_error && std::ferror(csv.file)) csv_error = errno ? errno : EIO;
  }
  // Puts the trace in place; false, with the message, when any of it was not written.
  bool csv_close(const char* path) {
    csv_check();
    // A finish failure is recorded only when no write failed before it, so the message names the
    // first failure.
    if (!paths_output_finish(&csv) && !csv_error) csv_error = errno ? errno : EIO;
    if (csv_error) std::fprintf(stderr, "cannot write %s: %s\n", path, std::strerror(csv_error));
    return csv_error == 0;
  }
  // The platform goes first and the archives last, the reverse of how view_main sets them up.
  ~Run() {
    if (platform) platform_shutdown();
    pic_free(&cockpit);
    world_free(&world);
    mission_list_free(&list);
    mission_unload();
    mission_summary_free(&mission_summary);
    mission_summary_free(&world_summary);
    model_cache_free();
    exe_image_free();
    if (archives) archive_close();
  }
};

bool is_one_of(KeyCode key, std::initializer_list<KeyCode> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The stick is clamped before the flight model sees it.
void move_stick(int dx, int dy) {
  g_stick_x = std::clamp(g_stick_x + dx, -STICK_FULL, STICK_FULL);
  g_stick_y = std::clamp(g_stick_y + dy, -STICK_FULL, STICK_FULL);
  fm_set_stick(&g_fm, g_stick_x, g_stick_y);
}

// The flight keys; true when the key was one.
bool fly_key(KeyCode key) {
  if (key == KEY_SPACE || key == KEY_KP5) {
    move_stick(-g_stick_x, -g_stick_y);
  } else if ((key >= '1' && key <= '5') || key == 'b' || key == 'g' || key == 'v') {
    fm_key(&g_fm, key);
  } else if (key == '[') {
    fm_key(&g_fm, '`');
  } else if (key == ']') {
    fm_key(&g_fm, '6');
  } else if (key == KEY_RIGHT || key == KEY_LEFT) {
    move_stick(key == KEY_RIGHT ? STICK_STEP : -STICK_STEP, 0);
  } else if (key == KEY_DOWN || key == KEY_UP) {
    move_stick(0, key == KEY_DOWN ? STICK_STEP : -STICK_STEP);
  } else {
    return false;
  }
  return true;
}

// The over-view altitude's step at its current height.
int32_t over_step(int32_t alt) { return alt < 1000 ? 250 : alt < 10000 ? 1000 : alt < 50000 ? 2500 : 5000; }

}  // namespace

// Reads three base-10 numbers, each separated by a single comma, for example "10,-5,90". strtol
// skips leading blanks, text after the third number is ignored, and the outputs are written only
// when all three parse.
bool view_parse_triple(const char* text, long* a, long* b, long* c) {
  long v[3];
  const char* p = text;
  for (int k = 0; k < 3; k++) {
    if (k > 0) {
      if (*p != ',') return false;
      p++;
    }
    char* end = nullptr;
    errno = 0;
    v[k] = std::strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  *a = v[0];
  *b = v[1];
  *c = v[2];
  return true;
}

// Returns the number of events, or -1 with a message. A line is a frame followed by "key K" or
// "stick X Y"; lines that do not match are skipped, while an over-long line or an out-of-range
// frame rejects the whole file. The message can be set on success too, when the event cap is
// reached.
int view_fly_script_read(const char* path, std::vector<ViewFlyEvent>* events, std::string* message) {
  message->clear();
  std::string text;
  if (!paths_read_file(path, &text)) {
    *message = std::string("cannot read ") + path + ": " + paths_error(errno);
    return -1;
  }
  events->clear();
  events->reserve(64);
  auto refuse = [&](int line, const std::string& why) {
    *message = std::string(path) + " line " + std::to_string(line) + ": " + why;
    events->clear();
    return -1;
  };
  // No newline here, because text_lines has already split the lines.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  // Leading white space, then a decimal number; *fits tells whether it fits an int32.
  auto number = [&](const char*& p, long* out, bool* fits) {
    while (blank(*p)) p++;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    *fits = errno != ERANGE && v >= INT32_MIN && v <= INT32_MAX;
    *out = v;
    p = end;
    return true;
  };
  // The next word: its start and length.
  auto word = [&](const char*& p, const char** start, size_t* length) {
    while (blank(*p)) p++;
    *start = p;
    while (*p && !blank(*p)) p++;
    *length = size_t(p - *start);
    return *length > 0;
  };
  TextLines lines = text_lines(text, VIEW_FLY_MAX_LINE, TextComment::LINE);
  for (TextLine l; text_next_line(&lines, &l);) {
    const int line_number = l.number;
    if (l.too_long)
      return refuse(line_number, "longer than " + std::to_string(VIEW_FLY_MAX_LINE) + " characters");
    const std::string line(l.text);
    const char* p = line.c_str();
    ViewFlyEvent e{};
    long frame = 0;
    bool fits = true;
    while (blank(*p)) p++;
    const char* frame_text = p;
    // A line that does not start with a number is skipped without a message.
    if (!number(p, &frame, &fits)) continue;
    const std::string frame_word(frame_text, size_t(p - frame_text));
    const char* w;
    size_t n;
    if (!word(p, &w, &n)) continue;
    if (n == 3 && std::strncmp(w, "key", 3) == 0) {
      const char* k;
      size_t kn;
      if (!word(p, &k, &kn)) continue;
      // At most 13 hex digits after "0x" are used, and the value is clamped to 0..INT32_MAX; any
      // other word gives its first byte, so "key a" and "key abc" both give 97.
      if (kn > 2 && k[0] == '0' && (k[1] == 'x' || k[1] == 'X')) {
        const std::string hex(k + 2, std::min<size_t>(kn, 15) - 2);
        e.key = int32_t(std::clamp<long>(std::strtol(hex.c_str(), nullptr, 16), 0, INT32_MAX));
      } else {
        e.key = uint8_t(k[0]);
      }
    } else if (n == 5 && std::strncmp(w, "stick", 5) == 0) {
      long x, y;
      bool x_fits, y_fits;
      if (!number(p, &x, &x_fits) || !number(p, &y, &y_fits)) continue;
      // Stick values are kept inside the int range.
      e.stick_x = int32_t(std::clamp<long>(x, INT32_MIN, INT32_MAX));
      e.stick_y = int32_t(std::clamp<long>(y, INT32_MIN, INT32_MAX));
    } else {
      continue;
    }
    // The flight runs to the last event's frame plus its tail, inside the int range.
    if (!fits || frame > VIEW_FLY_MAX_FRAME)
      return refuse(line_number,
                    "frame " + frame_word + " out of range (at most " + std::to_string(VIEW_FLY_MAX_FRAME) + ")");
    e.frame = int32_t(frame);
    // At the cap the message is set but the read still succeeds with the events gathered so far.
    if (events->size() == VIEW_FLY_MAX_EVENTS) {
      *message = std::string(path) + ": more than " + std::to_string(VIEW_FLY_MAX_EVENTS) +
                 " events; those from line " + std::to_string(line_number) + " on are left out";
      break;
    }
    events->push_back(e);
  }
  return int(events->size());
}

// The flight model is reset, positioned and loaded from zr44.fmd, with zr44.fme optional. The
// return value tells whether zr44.fmd loaded; the bounds and clock fields are set either way.
bool view_fly_init(int year, int32_t x, int32_t y, int32_t z, int heading) {
  g_fm = FlightModel{};
  g_stick_x = g_stick_y = 0;
  fm_set_position(&g_fm, x, y, z, heading);
  const std::optional<Bytes> fmd = archive_load("zr44.fmd");
  const std::optional<Bytes> fme = archive_load("zr44.fme");
  const bool loaded = fmd && fm_load(&g_fm, fmd->data(), fmd->size(), fme ? fme->data() : nullptr,
                                     fme ? fme->size() : 0, y, 0) == 0;
  if (!loaded) std::fprintf(stderr, "zr44.fmd missing\n");
  g_fm.bound_x_min = 0;
  g_fm.bound_z_min = 0;
  exe_world_bounds(year - 1991, &g_fm.bound_x_max, &g_fm.bound_z_max);  // 1991 to 1993: its world has loaded
  // A table that puts the maximum below the minimum holds the aircraft at 0.
  g_fm.bound_x_max = std::max(g_fm.bound_x_max, 0);
  g_fm.bound_z_max = std::max(g_fm.bound_z_max, 0);
  g_fm.tick_total = 4096;
  g_fm.seconds = 16;
  fm_put32(&g_fm, FMD_LAST_TICK_TOTAL, 4091);
  return loaded;
}

FlightModel* view_flight_model() { return &g_fm; }

// Installed as the runway distance callback; it always answers -1.
int32_t view_fly_no_runway(void*) { return -1; }

// Copies the flight model's pose to the player and sets WOBJ_STATE while the gear is down. The
// shadow follows only x, z and heading, so it stays at its own height.
void view_fly_sync_player(WorldObject* player, WorldObject* shadow) {
  player->x = fm_x(&g_fm);
  player->y = fm_y(&g_fm);
  player->z = fm_z(&g_fm);
  player->heading = fm_heading(&g_fm);
  player->pitch = fm_pitch(&g_fm);
  player->roll = fm_roll(&g_fm);
  player->flags = uint16_t(fm_gear_down(&g_fm) ? player->flags | WOBJ_STATE : player->flags & ~WOBJ_STATE);
  if (shadow) {
    shadow->x = player->x;
    shadow->z = player->z;
    shadow->heading = player->heading;
  }
}

// The columns follow the header that view_main writes; a null file writes nothing.
void view_fly_csv_row(FILE* file, int frame) {
  if (!file) return;
  const FlightModel* m = &g_fm;
  std::fprintf(file, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", frame, m->tick_total, fm_x(m), fm_y(m),
               fm_z(m), fm_heading(m), fm_pitch(m), fm_roll(m), fm_status(m), fm_speed(m), fm_kts(m), fm_climb(m),
               fm_g(m), fm_aoa(m), fm_thrust(m), fm_throttle(m), fm_fuel(m), fm_gear_down(m));
}

// A name's index in NAMES is returned as its mode; "panel" gives the cockpit mode and any unknown
// name gives the free camera.
int view_camera_mode(const char* name) {
  static const char* const NAMES[] = {"cockpit", "chase", "side", "side2", "front", "reverse", "over"};
  if (std::strcmp(name, "panel") == 0) return VIEW_CAM_COCKPIT;
  for (int k = 0; k < 7; k++)
    if (std::strcmp(name, NAMES[k]) == 0) return k;
  return VIEW_CAM_FREE;
}

// The free camera is copied and gets the full 320 by 199 view; every other mode starts from the
// player's pose and changes it below.
void view_camera_place(const ViewCameraState* s, Camera* c) {
  if (s->mode == VIEW_CAM_FREE) {
    *c = s->free_camera;
    c->view_x = 0, c->view_y = 0, c->view_w = 320, c->view_h = 199;
    return;
  }
  const WorldObject* p = s->player;
  const int h = angle_norm(p->heading), pitch = angle_norm(p->pitch), roll = angle_norm(p->roll);
  *c = Camera{p->x, p->y, p->z, h, pitch, roll, 0, 0, 320, 199, s->zoom};
  switch (s->mode) {
    case VIEW_CAM_CHASE:
      // offset_150 turns a Q14 unit into raw units: 16384 * 150 >> 6 = 38400, which is 150 ft,
      // with the low 8 bits cleared to whole feet.
      c->x = add_clamped(p->x, offset_150(angle_sin(h)));
      c->z = add_clamped(p->z, -int64_t(offset_150(angle_cos(h))));
      c->pitch = c->roll = 0;
      break;
    case VIEW_CAM_SIDE:
    case VIEW_CAM_SIDE2:
    case VIEW_CAM_FRONT: {
      // Side uses the heading itself, side2 adds 1440 and front adds 720; the camera sits 150 ft
      // out along that angle, 1280 raw units (5 ft) lower, with a heading of that angle plus 720.
      const int a = angle_norm(h + (s->mode == VIEW_CAM_SIDE ? 0 : s->mode == VIEW_CAM_SIDE2 ? 1440 : 720));
      c->x = add_clamped(p->x, offset_150(angle_cos(a)));
      c->y = add_clamped(p->y, -1280);
      c->z = add_clamped(p->z, offset_150(angle_sin(a)));
      c->heading = angle_norm(a + 720);
      c->pitch = c->roll = 0;
      break;
    }
    case VIEW_CAM_REVERSE:
      // The camera sits 2560 raw units (10 ft) up and 768 (3 ft) back in z, with heading plus 1440
      // and pitch and roll negated.
      c->y = add_clamped(p->y, 2560);
      c->z = add_clamped(p->z, -768);
      c->heading = angle_norm(h + 1440);
      c->pitch = angle_norm(-pitch);
      c->roll = angle_norm(-roll);
      break;
    case VIEW_CAM_OVER:
      // The camera is at the higher of over_alt and 100 ft above the player; with over_alt 1000
      // and the player at 2000 ft, that gives 2100 ft.
      c->y = int32_t(std::max<int64_t>(int64_t(s->over_alt) * FOOT, int64_t(p->y) + 100 * FOOT));
      c->pitch = 2160;  // straight down
      c->roll = 0;
      break;
    default: break;
  }
  // With the panel shown, the cockpit view keeps only the top 131 rows.
  if (s->mode == VIEW_CAM_COCKPIT && s->panel) c->view_h = 131;
  // The modes from chase to front draw one zoom step more than the stored zoom.
  if (s->mode >= VIEW_CAM_CHASE && s->mode <= VIEW_CAM_FRONT) c->zoom = s->zoom + 1;
}

// Returns false only on Esc, which ends the loop. In fly mode the flight keys are used first.
// Outside fly mode any other key except the mode and zoom keys first copies the current view into
// the free camera and switches to it, so movement goes on from what was shown.
bool view_key(ViewCameraState* s, bool fly, KeyCode key) {
  if (key > 0xFF) key &= 0xFF00;  // Ctrl and Shift do not change the viewer's special keys
  if (fly && fly_key(key)) return true;
  Camera& f = s->free_camera;
  if (!fly && key != 0 && s->mode != VIEW_CAM_FREE &&
      !is_one_of(key, {KEY_F1, KEY_F2, KEY_F4, KEY_F5, KEY_F9, KEY_BS, KEY_ESC, '+', '=', '-'})) {
    view_camera_place(s, &f);
    s->mode = VIEW_CAM_FREE;
  }
  // The zoom keys change the free camera's zoom in free mode and the shared zoom otherwise.
  int* zoom = s->mode == VIEW_CAM_FREE ? &f.zoom : &s->zoom;
  const int h = angle_norm(f.heading);
  // A full Q14 unit gives 10240 raw units, a 40 ft step; at heading 0, step_x is 0 and only z
  // moves.
  const int32_t step_x = int32_t((int64_t(angle_sin(h)) * 10240) >> 14);
  const int32_t step_z = int32_t((int64_t(angle_cos(h)) * 10240) >> 14);
  switch (key) {
    case KEY_BS: s->panel ^= 1; break;
    case KEY_ESC: platform_delay_ms(16); return false;
    case '+':
    case '=':
      // The keys keep the zoom within 6..12, although --zoom can start it outside that range.
      if (*zoom < 12) ++*zoom;
      break;
    case '-':
      if (*zoom > 6) --*zoom;
      break;
    // 5120 raw units is 20 ft per press.
    case 'a': f.y = add_clamped(f.y, 5120); break;
    case 'z': f.y = add_clamped(f.y, -5120); break;
    case 'w':
    case KEY_UP:
      f.x = add_clamped(f.x, -int64_t(step_x));
      f.z = add_clamped(f.z, step_z);
      break;
    case 's':
    case KEY_DOWN:
      f.x = add_clamped(f.x, step_x);
      f.z = add_clamped(f.z, -int64_t(step_z));
      break;
    case KEY_LEFT: f.heading = angle_norm(f.heading + 40); break;
    case KEY_RIGHT: f.heading = angle_norm(f.heading - 40); break;
    case KEY_PGUP: f.pitch = angle_norm(f.pitch + 40); break;
    case KEY_PGDN: f.pitch = angle_norm(f.pitch - 40); break;
    case 'p':
      // Prints the free camera as command-line options that give the same view again, with
      // positions in feet.
      std::printf("--pos %d,%d,%d --hpr %d,%d,%d --zoom %d\n", f.x >> 8, f.y >> 8, f.z >> 8, f.heading, f.pitch,
                  f.roll, f.zoom);
      std::fflush(stdout);
      break;
    case KEY_F1: s->mode = VIEW_CAM_COCKPIT; break;
    case KEY_F2: s->mode = VIEW_CAM_REVERSE; break;
    case KEY_F4: s->mode = s->mode == VIEW_CAM_SIDE ? VIEW_CAM_SIDE2 : VIEW_CAM_SIDE; break;
    case KEY_F5: s->mode = s->mode == VIEW_CAM_CHASE ? VIEW_CAM_FRONT : VIEW_CAM_CHASE; break;
    // The first press selects the over view; later presses raise it by over_step, for example from
    // 1000 to 2000, unless the result would pass MAX_OVER_ALT_FT.
    case KEY_F9:
      if (s->mode == VIEW_CAM_OVER) {
        const int32_t step = over_step(s->over_alt);
        if (s->over_alt <= MAX_OVER_ALT_FT - step) s->over_alt += step;
      }
      s->mode = VIEW_CAM_OVER;
      break;
    default: break;
  }
  return true;
}

// Returns 2 for bad options, 1 when loading fails, and otherwise the status of the shot and the
// trace.
int view_main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) return 2;
  // Ctrl+C ends a live flight as Esc does, so that its trace is put in
  // place; a second one still ends the process at once.
  const bool live_fly = o.fly && !o.script && !o.shot;
  if (live_fly) {
    console_install_ctrl_handler();
    console_enable_graceful_stop();
  }
  Run run;

  // The game data.
  run.archives = archive_open(o.data) == 0;
  if (!run.archives || exe_image_load(o.data) != 0 || angle_table_load() != 0) {
    std::fprintf(stderr, "cannot open game data in '%s' (need the game's ZR44.EXE and ZR44.0 to ZR44.9)\n", o.data);
    return 1;
  }
  // Kept in static storage; its palette is filled from palette.2 before anything is drawn.
  static Screen screen;
  const std::optional<Bytes> palette = archive_load("palette.2");
  // The file must hold at least a full Palette, and any bytes past that are ignored.
  if (!palette || palette->size() < sizeof(Palette)) {
    std::fprintf(stderr, "cannot read palette.2\n");
    return 1;
  }
  std::memcpy(&screen.palette, palette->data(), sizeof(Palette));

  // The year's world and the mission's objects.
  const std::string world_name = std::to_string(o.year) + ".w";
  if (mission_summary_load(world_name.c_str(), &run.world_summary) != 0) {
    std::fprintf(stderr, "cannot read %s\n", world_name.c_str());
    return 1;
  }
  // Years far from 1991 are clamped so that the index fits an int.
  const int year_index = int(std::clamp<int64_t>(int64_t(o.year) - 1991, INT_MIN, INT_MAX));
  bool with_mission = o.mission && mission_summary_load(o.mission, &run.mission_summary) == 0;
  // A variant the mission does not have would show none of its variants' objects.
  if (with_mission && !mission_forced_variant_fits(o.mission, o.variant, run.mission_summary.variant_count)) return 1;
  // When a mission's objects fail to load, the list is built again without the mission; a failure
  // without a mission is not checked.
  if (mission_list_objects(&run.list, with_mission ? o.mission : nullptr, o.variant, 0, year_index,
                           uint32_t(o.seed)) != 0 &&
      with_mission) {
    // A mission that does not load is left out.
    with_mission = false;
    mission_list_objects(&run.list, nullptr, o.variant, 0, year_index, uint32_t(o.seed));
  }

  world_type_ranges_load(o.detail);
  World& world = run.world;
  world_init(&world, WORLD_SIZE_FT, WORLD_SIZE_FT);
  world.sky_colour = TOD_SKY[o.tod];
  world.ground_colour = TOD_GROUND[o.tod];
  WorldObject *overlay = nullptr, *tile = nullptr;
  world_camera_objects_add(&world, o.tod, o.detail, &overlay, &tile);

  // The player and its shadow.
  const uint16_t player_desc = exe_object_type_by_name("zr44");
  const uint16_t shadow_desc = exe_object_type_by_name("zr44sh");
  // The player's descriptor height is its resting y, and it is also the start height given to the
  // flight model.
  const int32_t rest = exe_ds_word(uint32_t(player_desc) + EXE_DESC_HEIGHT);
  int32_t px, pz;
  int heading;
  if (o.start_given) {
    // The heading is reduced modulo a turn before normalising, so large or negative values are
    // accepted.
    px = feet_raw(o.start[0]);
    pz = feet_raw(o.start[1]);
    heading = angle_norm(int32_t(o.start[2] % ANGLE_UNITS_PER_TURN));
  } else {
    px = feet_raw(run.list.start_x);
    // Without --start the player starts 1500 ft below the mission's start z.
    pz = feet_raw(int64_t(run.list.start_z) - 1500);
    heading = run.list.start_heading;
  }
  WorldObject* player = world_push(&world, player_desc, px, rest, pz, heading, true);
  WorldObject* shadow = world_push(&world, shadow_desc, px, 0, pz, heading, true);
  player->pitch = 8;
  // Clears WOBJ_NO_ROTATION and sets WOBJ_STATE.
  player->flags = uint16_t((player->flags & ~(WOBJ_NO_ROTATION | WOBJ_STATE)) | WOBJ_STATE);
  for (const MissionObjectInfo& m : run.list.objects) {
    // The object's height in feet is scaled to raw units and its descriptor height is added; the
    // sum is clamped to int32.
    const int64_t y = int64_t(m.y) * FOOT + exe_ds_word(uint32_t(m.desc) + EXE_DESC_HEIGHT);
    world_push(&world, m.desc, feet_raw(m.x), int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)), feet_raw(m.z),
               m.heading, m.global != 0);
  }
  world_link(&world);
  world_set_detail(&world, o.detail);

  // Fly mode: the flight model, the script and the trace.
  bool fm_loaded = false;
  std::vector<ViewFlyEvent> events;
  int frames = o.frames;
  if (o.fly) {
    fm_loaded = view_fly_init(o.year, player->x, rest, player->z, heading);
    g_fm.cb.runway_dist_a = view_fly_no_runway;
    view_fly_sync_player(player, shadow);
    if (o.script) {
      std::string message;
      const int read = view_fly_script_read(o.script, &events, &message);
      if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
      if (read < 0) return 1;
      // A nonzero --frames wins; otherwise the run lasts to the last event's frame plus
      // VIEW_FLY_TAIL, or 1000 frames without events.
      if (frames == 0) frames = events.empty() ? 1000 : events.back().frame + VIEW_FLY_TAIL;
    }
    if (o.csv) {
      if (!paths_output_open(o.csv, &run.csv)) {
        std::fprintf(stderr, "cannot write %s: %s\n", o.csv, std::strerror(errno));
        return 1;
      }
      std::fputs("frame,clock,x,y,z,heading,pitch,roll,status,speed,kts,climb,g,aoa,thrust,throttle,fuel,gear\n",
                 run.csv.file);
      run.csv_check();
    }
  }

  // The camera.
  ViewCameraState cam{};
  cam.player = player;
  cam.mode = view_camera_mode(o.cam);
  // The panel is shown for every --cam except "cockpit", so "panel" gives the cockpit mode with
  // its panel.
  cam.panel = std::strcmp(o.cam, "cockpit") == 0 ? 0 : 1;
  cam.zoom = o.zoom;
  cam.over_alt = o.alt;
  if (o.pos_given || o.hpr_given || cam.mode == VIEW_CAM_FREE) {
    // The free camera starts at the chosen mode's view; the free name has
    // none of its own and starts in the cockpit.
    ViewCameraState from = cam;
    if (from.mode == VIEW_CAM_FREE) from.mode = VIEW_CAM_COCKPIT;
    view_camera_place(&from, &cam.free_camera);
    Camera& f = cam.free_camera;
    if (o.pos_given) f.x = feet_raw(o.pos[0]), f.y = feet_raw(o.pos[1]), f.z = feet_raw(o.pos[2]);
    auto norm = [](long a) { return angle_norm(int32_t(a % ANGLE_UNITS_PER_TURN)); };
    if (o.hpr_given) f.heading = norm(o.hpr[0]), f.pitch = norm(o.hpr[1]), f.roll = norm(o.hpr[2]);
    f.zoom = o.zoom;
    f.view_x = 0, f.view_y = 0, f.view_w = 320, f.view_h = 199;
    cam.mode = VIEW_CAM_FREE;
  }

  std::fprintf(stderr, "world %s%s%s: %d objects, player at %d,%d heading %d\n", world_name.c_str(),
               with_mission ? " + " : "", with_mission ? o.mission : "", world.used, player->x >> 8, player->z >> 8,
               player->heading);

  int transparent = -1;
  // The picture's pixel at (160, 40) is taken as its transparent colour, and only when the picture
  // is larger than that point.
  if (o.cockpit && pic_load("CP_FRG2.PIC", &run.cockpit) == 0 && run.cockpit.width > 160 && run.cockpit.height > 40)
    transparent = run.cockpit.pixels[size_t(40) * size_t(run.cockpit.width) + 160];

  // The display and the window.
  if (display_cmdline_verdict() > 0) display_enable();
  display_settings_finish();
  int window_w = 0, window_h = 0;
  display_window_size(&window_w, &window_h);
  platform_set_window(window_w, window_h, display_fullscreen() ? 1 : 0);
  const bool script_mode = o.fly && o.script;
  run.platform = true;
  // Runs without a window for headless, shot or script runs.
  if (platform_init("Zembrel view", 3, o.headless || o.shot || script_mode) != 0) return 1;
  platform_set_menu_mode(true);

  int status = 0;
  int frame = 0;
  const uint64_t start_ms = platform_ticks_ms();
  int64_t tick_mark = 0;
  const int ticks = std::clamp(o.ticks, 1, 32767);
  for (;;) {
    // A script runs to its end in a single pass and then stops, unless a shot is asked for, in
    // which case the final state is rendered once.
    if (script_mode) {
      size_t next = 0;
      for (; frame < frames; frame++) {
        // Every event whose frame is at or before the current frame is applied in file order, so
        // events with negative frames apply at frame 0.
        for (; next < events.size() && events[next].frame <= frame; next++) {
          const ViewFlyEvent& e = events[next];
          if (e.key) {
            fm_key(&g_fm, e.key);
          } else {
            g_stick_x = e.stick_x, g_stick_y = e.stick_y;
            fm_set_stick(&g_fm, e.stick_x, e.stick_y);
          }
        }
        fm_advance(&g_fm, ticks);
        view_fly_csv_row(run.csv.file, frame);
        run.csv_check();
      }
      view_fly_sync_player(player, shadow);
      std::fprintf(stderr, "fly: %d frames, status %d, pos %d,%d,%d hdg %d pitch %d roll %d, %d kts, fuel %d%s\n",
                   std::max(frames, 0), fm_status(&g_fm), fm_x(&g_fm) >> 8, fm_y(&g_fm) >> 8, fm_z(&g_fm) >> 8,
                   fm_heading(&g_fm), fm_pitch(&g_fm), fm_roll(&g_fm), fm_kts(&g_fm), fm_fuel(&g_fm) >> 8,
                   fm_loaded ? "" : " (zr44.fmd missing)");
      if (!o.shot) break;
    } else if (o.fly) {
      // Milliseconds times 32 / 125 give 256 ticks per 1000 ms. The model advances once more than
      // 4 ticks have passed, by at most 64 ticks at a time.
      const int64_t now = int64_t((platform_ticks_ms() - start_ms) * 32 / 125);
      if (now - tick_mark > 4) {
        fm_advance(&g_fm, int(std::min<int64_t>(now - tick_mark, 64)));
        view_fly_csv_row(run.csv.file, frame++);
        run.csv_check();
        tick_mark = now;
      }
      view_fly_sync_player(player, shadow);
    }

    Camera camera;
    view_camera_place(&cam, &camera);
    // The player is hidden only for this render and gets its flag back afterwards.
    const bool shown = player->flags & WOBJ_SHOWN;
    if (cam.mode == VIEW_CAM_COCKPIT || o.noplayer) player->flags &= uint16_t(~WOBJ_SHOWN);
    world_camera_objects_follow(overlay, tile, &camera);
    std::memset(screen.pixels, 0, sizeof screen.pixels);
    display_frame_begin();
    RenderCounts counts{};
    render_frame(&screen.pixels[0][0], &world, &camera, &counts);
    display_capture(&world, &camera, 0);
    if (shown) player->flags |= WOBJ_SHOWN;
    // The cockpit picture is drawn over the view only when it loaded with a transparent colour.
    if (cam.mode == VIEW_CAM_COCKPIT && cam.panel && transparent >= 0)
      pic_blit(&run.cockpit, &screen.pixels[0][0], SCREEN_W, SCREEN_H, 0, 0, transparent);

    if (o.shot) {
      int error = 0;
      // platform_write_ppm is used only when display_screenshot neither wrote the file nor
      // reported an error.
      if (!display_screenshot(&screen, 0, 0, o.shot, &error) && error == 0) {
        errno = 0;
        if (platform_write_ppm(&screen, o.shot) != 0) error = errno ? errno : EIO;
      }
      if (error != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", o.shot, std::strerror(error));
        status = 1;
      }
      std::fprintf(stderr, "cam %d,%d,%d hpr %d,%d,%d zoom %d: %d objects, %d faces\n", camera.x >> 8, camera.y >> 8,
                   camera.z >> 8, camera.heading, camera.pitch, camera.roll, camera.zoom, counts.objects,
                   counts.primitives);
      // A shot renders one frame and ends the run.
      break;
    }
    if (!display_present(&screen, 0, 0)) platform_present(&screen);
    // A graceful stop ends the loop as Esc does, so the trace is still closed and put in place.
    if (live_fly && console_stop_requested()) break;
    KeyCode key = 0;
    if (!platform_poll_flight(&key)) break;
    if (!view_key(&cam, o.fly, key)) break;
    platform_delay_ms(16);
  }
  // Any failed trace write makes the exit status 1.
  if (run.csv.file && !run.csv_close(o.csv)) status = 1;
  return status;
}

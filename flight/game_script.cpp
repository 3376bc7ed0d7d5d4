/*
 * Reads a flight script, a text of frame-stamped events, and plays it back as the flight's input.
 * game_script_read parses each line into a FlightScriptEvent: a key becomes its positive key code,
 * while stick, mouse, click, lever, launch, place, shot and end are marked by kind and keep their
 * numbers or text for replay. game_script_replay, which game_input calls in place of live input,
 * fires every event whose frame has come, pushing keys, setting the stick or acting at once. Shots
 * travel as negative keys into the command queue and are written by game_shots_after_draw after
 * the frame is drawn, beside the periodic shots.
 */
#include "flight/game_script.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/mods.h"
#include "core/platform.h"
#include "core/screen.h"
#include "core/startup.h"
#include "core/text.h"
#include "core/verdict.h"
#include "flight/game.h"
#include "flight/game_input.h"
#include "flight/game_session.h"
#include "gameimage/mission.h"
#include "render/angle.h"
#include "render/display.h"
#include "sim/fmmath.h"
#include "sim/fmstep.h"
#include "sim/wpn.h"

// Names a script's key command may use, matched without regard to case.
const KeyName KeyNameTable[38] = {
    {"Enter", 0x0D},   {"Esc", 0x1B},       {"BS", 0x08},        {"Space", 0x20},  {"Tab", 0x09},
    {"Up", 0x4800},    {"Down", 0x5000},    {"Left", 0x4B00},    {"Right", 0x4D00}, {"CtrlC", 0x03},
    {"CtrlP", 0x10},   {"CtrlQ", 0x11},     {"CtrlR", 0x12},     {"Home", 0x4700}, {"End", 0x4F00},
    {"PgUp", 0x4900},  {"PgDn", 0x5100},    {"Kp5", 0x4C00},     {"KpMinus", 0x4A00}, {"KpPlus", 0x4E00},
    {"F1", 0x3B00},    {"F2", 0x3C00},      {"F3", 0x3D00},      {"F4", 0x3E00},   {"F5", 0x3F00},
    {"Comma", 0x2C},   {"F6", 0x4000},      {"F7", 0x4100},      {"F8", 0x4200},   {"F9", 0x4300},
    {"F10", 0x4400},   {"F11", 0x8500},     {"F12", 0x8600},     {"sF4", 0x3E02},  {"sF5", 0x3F02},
    {"sF6", 0x4002},   {"sF7", 0x4102},     {"sF9", 0x4302},
};

namespace {

// The parsed events in file order and the replay cursor; game_script_free resets both.
std::vector<FlightScriptEvent> g_events;
size_t g_next = 0;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The next word; empty when the text has none.
std::string read_word(const char** text, size_t max) {
  // The pointer moves past the whole word even when only max characters are returned, so a long
  // argument never spills into the next word.
  const char* p = text_skip_space(*text);
  const char* start = p;
  while (*p && !is_space(*p)) p++;
  *text = p;
  return std::string(start, std::min(size_t(p - start), max));
}

// Up to n numbers of a replayed text; one that does not parse, and every
// one after it, counts as 0.
void read_ints(const std::string& text, int32_t* out, int n) {
  const char* p = text.c_str();
  bool ok = true;
  for (int k = 0; k < n; k++) {
    out[k] = 0;
    if (ok) ok = text_read_int(p, &out[k], &p);
  }
}

// The hexadecimal digits of text from `from` on, kept below 2^32 + 16.
uint64_t hex_digits(const std::string& text, size_t from) {
  uint64_t v = 0;
  for (size_t k = from; k < text.size() && std::isxdigit(static_cast<unsigned char>(text[k])); k++) {
    const char c = char(std::tolower(static_cast<unsigned char>(text[k])));
    // Reading stops at the first character that is not a hex digit and the value saturates at
    // 2^32, so long digit strings cannot overflow: "1b" gives 27.
    v = std::min<uint64_t>(v * 16 + uint64_t(c <= '9' ? c - '0' : c - 'a' + 10), UINT64_C(1) << 32);
  }
  return v;
}

// "0x..": 0 when the digits are missing or do not give a positive KeyCode (a
// negative one would replay as a shot).
KeyCode hex_key(const std::string& arg) {
  const uint64_t v = hex_digits(arg, 2);
  // 0x0 and any value from 0x80000000 up give 0, and the line is then dropped as an unknown key.
  return v >= 1 && v <= 0x7FFFFFFF ? KeyCode(v) : 0;
}

// One line (without its end; a comment line comes as empty) into an event;
// false drops it.
bool parse_line(const std::string& line, FlightScriptEvent* e) {
  const char* p = line.c_str();
  // A line starts with its frame number, then its command word; a line without either, such as a
  // comment line, is dropped. Only the first argument word is kept, at most 399 characters.
  if (!text_read_int(p, &e->frame, &p)) return false;
  const std::string command = read_word(&p, SIZE_MAX);
  if (command.empty()) return false;
  const char* after_command = p;
  const std::string arg = read_word(&p, 399);
  e->kind = 0;
  e->a = e->b = 0;
  e->text.clear();
  if (command == "key") {
    KeyCode code = 0;
    // A key argument is hex after 0x, else a name from KeyNameTable, else a single character
    // standing for its own code, so "key a" queues 97.
    if (arg.compare(0, 2, "0x") == 0) {
      code = hex_key(arg);
    } else {
      code = game_key_name(arg.c_str());
      if (!code && arg.size() == 1) code = static_cast<unsigned char>(arg[0]);
    }
    if (!code) {
      std::fprintf(stderr, "game script: unknown key '%s'\n", arg.c_str());
      return false;
    }
    e->kind = code;
  } else if (command == "stick") {
    // stick reads its two numbers again from after the command word, since the argument word holds
    // only the first; each is kept to the int16 range, not to the stick's +-110.
    const char* q = after_command;
    int32_t x, y;
    if (!text_read_int(q, &x, &q) || !text_read_int(q, &y, &q)) return false;
    e->kind = SCRIPT_STICK;
    e->a = std::clamp(x, -32768, 32767);
    e->b = std::clamp(y, -32768, 32767);
  } else if (command == "shot") {
    if (arg.empty()) return false;  // a shot needs its path
    e->kind = SCRIPT_SHOT;
    e->text = arg;
  } else if (command == "end") {
    e->kind = SCRIPT_END;
  } else if (command == "lever") {
    e->kind = SCRIPT_LEVER;
    e->text = arg;
  } else if (command == "mouse" || command == "click" || command == "launch" || command == "place") {
    e->kind = command == "mouse" ? SCRIPT_MOUSE : command == "click" ? SCRIPT_CLICK
              : command == "launch" ? SCRIPT_LAUNCH : SCRIPT_PLACE;
    e->text = after_command;
  } else {
    return false;
  }
  return true;
}

int32_t lever_percent(const std::string& text) {
  int32_t v[1];
  read_ints(text, v, 1);
  // An unparsable percent reads 0, and anything outside 0..100 is clamped.
  return std::clamp(v[0], 0, 100);
}

void replay_place(GameContext* ctx, const std::string& text) {
  int32_t v[3];
  read_ints(text, v, 3);
  FlightModel* fm = &ctx->fm;
  const MissionPoint& start = mission_state.start_point;
  // Offsets count in steps of 256 world units from the mission's start point: "2 -1 720" moves 512
  // along x and -256 along z with heading 720, leaving the altitude as it is.
  const int64_t x = int64_t(start.x) + int64_t(v[0]) * 256;
  const int64_t z = int64_t(start.z) + int64_t(v[1]) * 256;
  // The position is kept inside the flight model's bounds; the max keeps each clamp valid if a
  // maximum lies below its minimum.
  fm_set_position(fm, int32_t(std::clamp<int64_t>(x, fm->bound_x_min, std::max(fm->bound_x_min, fm->bound_x_max))),
                  fm_y(fm), int32_t(std::clamp<int64_t>(z, fm->bound_z_min, std::max(fm->bound_z_min, fm->bound_z_max))),
                  angle_norm(v[2]));
  fm_set_heading(fm, v[2]);  // the pose's alone would be the step's again
  // The ground under the new position is refreshed and the player's world object synced to the
  // flight model.
  fm_refresh_ground(fm);
  game_player_sync(ctx);
}

void replay_launch(GameContext* ctx, const std::string& text) {
  // "%u %x": the launcher's id, then the definition in hex.
  const char* p = text.c_str();
  int32_t id = 0;
  // An id that does not parse or is negative becomes 0, the slot the object table keeps empty, so
  // the launch is skipped.
  if (!text_read_int(p, &id, &p) || id < 0) id = 0;
  const std::string def_text = read_word(&p, SIZE_MAX);
  // The definition may be written with or without 0x; its low 16 bits are kept.
  const uint16_t def = uint16_t(hex_digits(def_text, def_text.compare(0, 2, "0x") == 0 ? 2 : 0));
  if (id >= ctx->object_count || !ctx->objects[id] || !ctx->player) return;
  const WorldObject* from = ctx->objects[id];
  // The weapon starts 2048 units above the launcher, saturated at INT32_MAX, aimed by the heading
  // and elevation math_bearing gives for the player and that point.
  const WorldPoint raised = {from->x, int32_t(std::min<int64_t>(int64_t(from->y) + 2048, INT32_MAX)), from->z};
  const WorldPoint target = {ctx->player->x, ctx->player->y, ctx->player->z};
  int32_t heading = 0, elevation = 0;
  math_bearing(&target, &raised, &heading, &elevation);
  const int32_t position[3] = {raised.x, raised.y, raised.z};
  wpn_launch_ids(def, id, 0, position, heading, elevation, 1);
}

}  // namespace

KeyCode game_key_name(const char* name) {
  // The first name matching without regard to case wins; 0 when none matches.
  for (const KeyName& k : KeyNameTable)
    if (strcasecmp(k.name, name) == 0) return k.code;
  return 0;
}

int game_script_read(const char* path) {
  // Any earlier script is dropped first, so a file that cannot be read leaves -1 and no events.
  game_script_free();
  // As every script is read: a FIFO, a device or a folder is refused at
  // once, never waited on or read for ever.
  std::string text;
  if (!paths_read_file(path, &text)) return -1;
  g_events.reserve(64);
  TextLines lines = text_lines(text, SCRIPT_LINE_MAX, TextComment::LINE);
  for (TextLine line; text_next_line(&lines, &line);) {
    if (line.too_long) continue;  // a longer line is dropped
    // Reading stops once SCRIPT_MAX_EVENTS events are kept, with a message; dropped lines do not
    // count toward it.
    if (g_events.size() >= SCRIPT_MAX_EVENTS) {
      std::fprintf(stderr, "game script: %s: more than %zu events, the rest is left out\n", path,
                   SCRIPT_MAX_EVENTS);
      break;
    }
    FlightScriptEvent e;
    if (parse_line(std::string(line.text), &e)) g_events.push_back(std::move(e));
  }
  return int(g_events.size());
}

void game_script_free() {
  g_events.clear();
  // shrink_to_fit releases the storage as well as the events.
  g_events.shrink_to_fit();
  g_next = 0;
}

const std::vector<FlightScriptEvent>& game_script_events() { return g_events; }

bool game_script_done() { return g_next >= g_events.size(); }

void game_script_replay(GameContext* ctx) {
  // Events fire in file order while their frame has come, so the script must be sorted by frame:
  // an event for frame 5 written after one for frame 10 fires only at frame 10. Frames compare as
  // 64-bit, so a negative frame fires at frame 0.
  while (g_next < g_events.size() && int64_t(g_events[g_next].frame) <= int64_t(ctx->frame)) {
    const size_t index = g_next++;
    const FlightScriptEvent& e = g_events[index];
    // A positive kind is the key code itself.
    if (e.kind > 0) {
      game_key_push(e.kind);
      continue;
    }
    switch (e.kind) {
      case SCRIPT_STICK:
        ctx->stick_x = int16_t(e.a);
        ctx->stick_y = int16_t(e.b);
        break;
      case SCRIPT_MOUSE:
      case SCRIPT_CLICK: {
        // Mouse and click events do nothing unless a mouse control is in use.
        if (ctx->control_type != GAME_CONTROL_MOUSE && ctx->control_type != GAME_CONTROL_HIRES_MOUSE) break;
        int32_t v[2];
        read_ints(e.text, v, 2);
        const int32_t ticks = flight_run_options.ticks_per_frame;
        // The mouse stick is told one frame's time, ticks x 1000 / 256 ms, 6 ticks giving 23;
        // without a fixed tick count it is told 23 ms.
        const int ms = ticks > 0 ? int(std::min<int64_t>(int64_t(ticks) * 1000 / 256, INT32_MAX)) : 23;
        if (e.kind == SCRIPT_MOUSE) {
          game_mouse_fly(ctx, v[0], v[1], 0, 0, ms);
        } else {
          game_mouse_fly(ctx, 0, 0, v[0], v[1], ms);
        }
        break;
      }
      case SCRIPT_LEVER:
        // A lever event acts only while the absolute_throttle mod is on.
        if (mods_is_on(mods_get(mods_find("absolute_throttle")))) game_lever(ctx, lever_percent(e.text));
        break;
      case SCRIPT_LAUNCH: replay_launch(ctx, e.text); break;
      case SCRIPT_PLACE: replay_place(ctx, e.text); break;
      // The shot is queued as the complement of its event index, negative even for index 0 (~0 is
      // -1), so dispatch moves it to the command queue and the after-draw pass turns it back into
      // the index.
      case SCRIPT_SHOT: game_key_push(~KeyCode(index)); break;
      // Every kind without a case of its own here sets script_end for the flight loop to act on.
      default: game_loop.script_end = 1; break;
    }
  }
}

void game_shot(GameContext* ctx, const char* path) {
  int dx = 0, dy = 0;
  // The shot shows the picture shifted by the screen shake.
  game_shake(ctx, &dx, &dy);
  int modern_error = 0;
  const bool modern = display_screenshot(ctx->screen, dx, dy, path, &modern_error);
  // A screenshot that fails with an error is a failure; one that declines without an error falls
  // back to a PPM of the screen, shifted into a static buffer when the shake moved it.
  if (!modern && modern_error != 0) {
    verdict_fail("cannot write %s: %s", path, std::strerror(modern_error));
  } else if (!modern) {
    int written;
    errno = 0;
    if (dx || dy) {
      static Screen shaken;
      game_shake_copy(ctx->screen, dx, dy, &shaken);
      written = platform_write_ppm(&shaken, path);
    } else {
      written = platform_write_ppm(ctx->screen, path);
    }
    // errno is cleared before the write so a failure that sets none is reported as EIO.
    if (written != 0) verdict_fail("cannot write %s: %s", path, std::strerror(errno ? errno : EIO));
  }
  const FlightModel* fm = &ctx->fm;
  // Each shot logs the frame, the clock's seconds and hundredths, ((ticks & 255) x 100) >> 8 so
  // 128 ticks into a second shows .50, and the flight model's status, speed, altitude (y >> 8) and
  // heading.
  std::fprintf(stderr, "game: frame %u clock %u.%02u: %s (status %d, %d kts, alt %d, hdg %d)\n", ctx->frame,
               unsigned(ctx->seconds), unsigned(((ctx->ticks & 255) * 100) >> 8), path, fm_status(fm), fm_kts(fm),
               fm_y(fm) >> 8, fm_heading(fm));
}

void game_script_shot(GameContext* ctx, int n) {
  // Indices outside the events are ignored.
  if (n >= 0 && size_t(n) < g_events.size()) game_shot(ctx, g_events[size_t(n)].text.c_str());
}

void game_shots_after_draw(GameContext* ctx) {
  while (game_commands.count > 0 && game_commands.commands[0] < 0) game_script_shot(ctx, ~game_command_pop());
  const FlightRunOptions& o = flight_run_options;
  // Periodic shots go every shot_every frames, frame 0 included, named by frame: frame 120 writes
  // /f00120.ppm in shot_dir.
  if (o.shot_dir && o.shot_every > 0 && ctx->frame % uint32_t(o.shot_every) == 0) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%05u.ppm", ctx->frame);
    game_shot(ctx, (std::string(o.shot_dir) + name).c_str());
  }
}

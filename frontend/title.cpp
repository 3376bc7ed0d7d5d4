/*
 * Plays the title sequence: a small 3D scene of five world objects, a growing emblem and a
 * scrolling text, timed by event times read from the game image. `title_scene_pass` resets the
 * objects for a pass, `title_scene_advance` fires the next due event and eases every active object
 * towards its target, and `title_scene_draw` renders the world and overlays. `title_run` drives
 * passes back to back, either against the wall clock with music in a live run or at a fixed step
 * per frame for scripted and screenshot runs. A key ends it; Esc asks to exit.
 */
#include "frontend/title.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/platform.h"
#include "core/rng.h"
#include "frontend/roster.h"
#include "frontend/widgets.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/raster.h"
#include "render/render.h"
#include "sim/fmmath.h"
#include "sound/sound.h"

namespace {

// Game-image tables (DS offsets).
constexpr uint16_t DS_EVENTS = 0x2BEC;         // a byte of seconds every 2 bytes
constexpr uint16_t DS_EMBLEM_START = 0x2BF0;   // event entry 2
constexpr uint16_t DS_RAYS = 0x2C0E;           // 8 u16 directions
constexpr uint16_t DS_OFFSET_X = 0x2C1E;       // 3 u16
constexpr uint16_t DS_OFFSET_Y = 0x2C2A;       // 3 u16
constexpr uint16_t DS_PATTERNS = 0x2C36;       // a byte every 2 bytes
constexpr uint16_t DS_TEXT_LIST = 0x2B86;      // u16 offsets, ended by 0
constexpr int TEXT_LIST_MAX = 256;
constexpr int TEXT_MAX = 80;

constexpr uint16_t TYPES[TITLE_OBJECTS] = {24104, 39348, 21552, 24658, 40608};
enum { A, B, C, D, E };

constexpr const char* EXIT_PROMPT = "PRESS \"Y\" TO EXIT TO DOS, OR ANY OTHER KEY TO CONTINUE.";
constexpr int EMBLEM_DEPTH = 400;  // units ahead of the camera
constexpr uint8_t DISC_COLOURS[3] = {8, 7, 8};
constexpr int RAY_COLOUR = 12;
constexpr int SCROLL_TEXT_COLOUR = 15;

struct TitleOptions {
  int ticks_per_frame = 6;
  std::string shot;
  int capture_at = -1;
};
TitleOptions g_options;

// ZR_TITLE_DUMP, read once per run.
struct TitleDump {
  bool read = false;
  bool on = false;
  char folder[256] = "";
  int first = 0, last = -1;
  bool failed = false;
};
TitleDump g_dump;

// Each entry is whole seconds, so the result is in 256ths of a second, the rate `live_ticks`
// counts at: a byte of 3 gives 768.
int32_t event_time(int k) { return int32_t(exe_ds_byte(uint16_t(DS_EVENTS + 2 * k))) * 256; }

// v eased towards target so that it gets there at the deadline.
int32_t ease(int32_t v, int32_t target, int32_t deadline, const TitleScene* s) {
  // Moves v by an equal share of the remaining distance for each frame left. For example, v 0,
  // target 1000, 100 ticks left and dt 10 gives 10 steps, so v becomes 100. At or past the
  // deadline, steps is 1 and v lands on the target.
  const int64_t steps = std::max<int64_t>(1, (int64_t(deadline) - s->elapsed) / std::max(1, s->dt));
  return int32_t(v + (int64_t(target) - v) / steps);
}

// Takes whole units from the 8 fraction bits, wraps them at 360 and scales by 8. For example,
// 599040 >> 8 = 2340, 2340 % 360 = 180, and 180 × 8 = 1440.
int16_t spin_angle(int32_t acc) { return int16_t(((acc >> 8) % 360) * 8); }

void fire_event(TitleScene* s) {
  // Event k sets the next due time to table entry k, so entry k is when event k + 1 fires. The
  // deadlines below therefore point at later events' times.
  const int k = s->events++;
  // Besides the named flags, each event also sets its own bit, 1, 2, 4 and so on, so `bits` stays
  // non-zero until the final event.
  s->last_bit = s->last_bit ? s->last_bit << 1 : 1;
  s->bits |= s->last_bit;
  s->next_event = event_time(k);
  WorldObject** o = s->objects;
  switch (k) {
    case 0:
      s->bits |= TITLE_AB_IN | TITLE_SUN;
      s->deadline_ab = event_time(3);
      s->deadline_c = event_time(2);
      break;
    case 1:
      s->bits |= TITLE_JET;
      o[E]->z = 2048000;
      s->deadline_e = event_time(4);
      break;
    case 2:
      s->bits |= TITLE_MISSILE;
      o[D]->z = 1024000;
      s->deadline_d = event_time(2);
      break;
    case 3:
      s->bits = (s->bits | TITLE_EMBLEM) & ~(TITLE_SUN | TITLE_MISSILE);
      o[C]->z = o[D]->z = -128000;
      break;
    case 4:
      s->bits &= ~(TITLE_AB_IN | TITLE_EMBLEM);
      break;
    case 5:
      s->bits = (s->bits | TITLE_AB_OUT | TITLE_SCROLLER) & ~TITLE_JET;
      s->deadline_ab_out = event_time(5);
      s->deadline_scroll = event_time(6);
      s->scroll = 0xC000;
      break;
    case 6:
      // The scroller stays on until event 7, when its deadline falls.
      s->bits &= ~(TITLE_AB_IN | TITLE_EMBLEM | TITLE_AB_OUT);
      break;
    // Clearing every bit ends the pass; `title_scene_advance` reports it and `title_run` starts a
    // new pass.
    default:
      s->bits = 0;
      break;
  }
}

// Each flag set by `fire_event` enables one group of moves, all eased to their deadlines.
void move_objects(TitleScene* s) {
  WorldObject** o = s->objects;
  if (s->bits & TITLE_AB_IN) {
    for (int k : {A, B}) {
      o[k]->z = ease(o[k]->z, 102400, s->deadline_ab, s);
      o[k]->x = ease(o[k]->x, 256, s->deadline_ab, s);
    }
    // The spin targets settle on the same pose the snap below sets: 599040 gives heading 1440, as
    // worked at `spin_angle`, and 0x5A000 (368640) gives 1440 % 360 = 0, so pitch 0.
    s->spin_heading = ease(s->spin_heading, 599040, s->deadline_ab, s);
    s->spin_pitch = ease(s->spin_pitch, 0x5A000, s->deadline_ab, s);
    for (int k : {A, B}) {
      o[k]->heading = spin_angle(s->spin_heading);
      o[k]->pitch = spin_angle(s->spin_pitch);
    }
    // Once either object reaches z 102400, both are pinned there in the final pose, so easing
    // stops short of nothing.
    if (o[A]->z <= 102400 || o[B]->z <= 102400) {
      for (int k : {A, B}) {
        o[k]->z = 102400;
        o[k]->heading = 1440;
        o[k]->pitch = 0;
      }
    }
  }
  if (s->bits & TITLE_SUN) {
    o[C]->z = std::min(ease(o[C]->z, 102400, s->deadline_c, s), 102400);
    o[C]->y = o[C]->z / -7 - 12800;
  }
  if (s->bits & TITLE_JET) {
    o[E]->z = std::max(ease(o[E]->z, -10240, s->deadline_e, s), -10240);
    o[E]->y = ease(o[E]->y, 7680, s->deadline_e, s);
  }
  if (s->bits & TITLE_MISSILE) {
    o[D]->z = ease(o[D]->z, 64000, s->deadline_d, s);
    o[D]->x = ease(o[D]->x, -12800, s->deadline_d, s);
    // When the object in slot C reaches the one in slot D, D is sent back to z -128000, the z the
    // pass start gives D and E.
    if (o[C]->z >= o[D]->z) o[D]->z = -128000;
  }
  if (s->bits & TITLE_AB_OUT) {
    for (int k : {A, B}) {
      o[k]->y = ease(o[k]->y, 25600, s->deadline_ab_out, s);
      o[k]->x = ease(o[k]->x, -38400, s->deadline_ab_out, s);
    }
    if (o[A]->x <= -38400) {
      for (int k : {A, B}) {
        o[k]->x = -38400;
        o[k]->y = 25600;
      }
    }
  }
  // The offset eases from 0xC000 to -102400; its top row (offset >> 8) goes from 192 to -400.
  if (s->bits & TITLE_SCROLLER) s->scroll = ease(s->scroll, -102400, s->deadline_scroll, s);
}

// A point `EMBLEM_DEPTH` units ahead of the camera, x and y in units (with
// 14 fraction bits when q14), on the screen.
void emblem_point(int64_t x, int64_t y, bool q14, int32_t* sx, int32_t* sy) {
  // Whole units are shifted into 16 fraction bits, and Q14 values by 2 more bits. Each result is
  // clamped to int32 before projection.
  const int shift = q14 ? 2 : 16;
  auto fix = [&](int64_t v) {
    return int32_t(std::clamp<int64_t>(v * (int64_t(1) << shift), INT32_MIN, INT32_MAX));
  };
  render_project_point(fix(x), fix(y), EMBLEM_DEPTH << 16, sx, sy);
}

void draw_emblem(const TitleScene* s, uint8_t* pixels) {
  // d counts ticks since the emblem's event. `grow` scales sizes by d through `math_muldiv` with
  // 768, so the emblem grows as the event runs.
  const int d = s->elapsed - int32_t(exe_ds_byte(DS_EMBLEM_START)) * 256;
  auto grow = [d](int v) { return math_muldiv(v, d, 768); };
  Surface surface;
  raster_init(&surface, pixels, SCREEN_W, SCREEN_W, SCREEN_H);
  // The fill pattern is picked from the table by the grown value of 4, so it changes as the emblem
  // grows.
  const int pattern = exe_ds_byte(uint16_t(DS_PATTERNS + 2 * grow(4)));
  int32_t cx, cy;
  emblem_point(0, 0, false, &cx, &cy);
  for (int k = 0; k < 3; k++) {
    const int x = grow(int16_t(exe_ds_word(uint16_t(DS_OFFSET_X + 2 * k))));
    const int y = grow(int16_t(exe_ds_word(uint16_t(DS_OFFSET_Y + 2 * k))));
    int32_t dx, dy, rx, ry;
    emblem_point(0, y, false, &dx, &dy);
    emblem_point(x, y, false, &rx, &ry);
    // Each disc is centred at (0, y) on screen, with the projected distance out to (x, y) as its
    // radius.
    raster_disc(&surface, dx, dy, rx - dx, (pattern << 8) | DISC_COLOURS[k]);
  }
  // The rays start at the outer disc's edge; ray k (from 1) reaches 32 k
  // units further at full size.
  const int64_t inner = grow(int16_t(exe_ds_word(DS_OFFSET_X)));
  for (int k = 1; k <= 8; k++) {
    const int a = angle_norm(exe_ds_word(uint16_t(DS_RAYS + 2 * (k - 1))));
    const int64_t ux = angle_sin_builtin(a), uy = angle_cos_builtin(a);  // Q14
    // Each ray is a triangle. Its base lies on a circle of radius inner, its half-width is length
    // / 4 across the direction (ux, uy), and its tip lies length further out. The corners are in
    // Q14 because ux and uy are.
    const int64_t length = grow(32 * k), half = length / 4;
    int64_t corner[3][2] = {{inner * ux + half * uy, inner * uy - half * ux},
                            {inner * ux - half * uy, inner * uy + half * ux},
                            {(inner + length) * ux, (inner + length) * uy}};
    // Values 0 .. 2 push that one corner out by a quarter of the length; 3 leaves the ray as is.
    // The choice is drawn anew every frame.
    const uint32_t stretched = rng_bits(2);
    if (stretched < 3) {
      corner[stretched][0] += length / 4 * ux;
      corner[stretched][1] += length / 4 * uy;
    }
    int32_t v[6];
    for (int c = 0; c < 3; c++) emblem_point(corner[c][0], corner[c][1], true, &v[2 * c], &v[2 * c + 1]);
    raster_poly(&surface, v, 3, RAY_COLOUR | RASTER_SOLID);
  }
}

// The intro texts drawn once into a scratch frame: each one's ink, which the
// scroller then puts down row by row as draw_text_small would.
std::vector<TitleTextLine> intro_texts() {
  std::vector<TitleTextLine> lines;
  std::vector<uint8_t> scratch(SCREEN_W * SCREEN_H);
  // The draw target, clip and text colour are saved here and put back at the end, since the texts
  // are drawn into a private scratch frame.
  uint8_t* target = draw_target();
  const ClipRect clip = draw_clip();
  const uint8_t colour = draw_text_colour;
  draw_set_target(scratch.data());
  draw_reset_clip();
  draw_text_colour = 1;
  const int height = std::clamp(int(font_cyr4x6.height), 0, SCREEN_H);
  for (int i = 0; i < TEXT_LIST_MAX; i++) {
    const uint16_t at = exe_ds_word(uint16_t(DS_TEXT_LIST + 2 * i));
    if (at == 0) break;
    char text[TEXT_MAX + 1];
    int len = 0;
    while (len < TEXT_MAX && (text[len] = char(exe_ds_byte(uint16_t(at + len)))) != 0) len++;
    text[len] = 0;
    // Only the rows one text can cover are cleared, so ink from the previous text cannot leak into
    // this one.
    std::fill(scratch.begin(), scratch.begin() + height * SCREEN_W, uint8_t(0));
    // Each text is centred on column 200 and rounded down to a multiple of 4. For example, 20
    // characters give x 160 and a width of 80. With at most 80 characters, x stays at 40 or more.
    const int x = (200 - 2 * len) & ~3;
    draw_text_small(x, 0, text);
    TitleTextLine line;
    line.x0 = std::clamp(x, 0, SCREEN_W);
    line.width = std::clamp(x + 4 * len, 0, SCREEN_W) - line.x0;
    line.height = height;
    for (int r = 0; r < height; r++)
      for (int c = 0; c < line.width; c++) line.ink.push_back(scratch[size_t(r * SCREEN_W + line.x0 + c)]);
    lines.push_back(std::move(line));
  }
  // The clip is stored as inclusive corners but restored as a width and height, hence the + 1.
  draw_set_target(target);
  draw_set_clip(clip.x0, clip.y0, clip.x1 - clip.x0 + 1, clip.y1 - clip.y0 + 1);
  draw_text_colour = colour;
  return lines;
}

// One text per 8 rows from the offset's row on, where the row is 0 .. 189.
void draw_scroller(const TitleScene* s, uint8_t* pixels) {
  // Text i goes at row top + 8i and is shown only while that row is within 0 .. 189. At the final
  // offset of -400, texts 50 to 73 are on screen.
  const int top = s->scroll >> 8;
  for (size_t i = 0; i < s->texts.size(); i++) {
    const int row = top + 8 * int(i);
    if (row < 0 || row > 189) continue;
    const TitleTextLine& line = s->texts[i];
    if (line.width <= 0) continue;
    for (int r = 0; r < line.height && row + r < SCREEN_H; r++) {
      const uint8_t* ink = &line.ink[size_t(r * line.width)];
      uint8_t* out = pixels + (row + r) * SCREEN_W + line.x0;
      for (int c = 0; c < line.width; c++)
        if (ink[c]) out[c] = SCROLL_TEXT_COLOUR;
    }
  }
}

void read_dump_setting() {
  if (g_dump.read) return;
  g_dump.read = true;
  const char* v = std::getenv("ZR_TITLE_DUMP");
  // The setting must give a folder, a first tick and a last tick separated by commas. Anything
  // else leaves dumping off.
  g_dump.on = v && std::sscanf(v, "%255[^,],%d,%d", g_dump.folder, &g_dump.first, &g_dump.last) == 3;
}

void dump_frame(const Screen* screen, int32_t elapsed) {
  if (!g_dump.on || elapsed < g_dump.first || elapsed > g_dump.last) return;
  char path[300];
  std::snprintf(path, sizeof path, "%s/t%06d.ppm", g_dump.folder, int(elapsed));
  // errno is cleared first, so a failure that sets no errno is reported as EIO. Only the first
  // failure is reported.
  errno = 0;
  if (platform_write_ppm(screen, path) != 0 && !g_dump.failed) {
    std::fprintf(stderr, "frontend: cannot write %s: %s\n", path, std::strerror(errno ? errno : EIO));
    g_dump.failed = true;
  }
}

// The live clock in ticks from the title's own base.
int32_t live_ticks(uint64_t base_ms) { return int32_t((platform_ticks_ms() - base_ms) * 32 / 125); }

// The title music of live runs.
struct TitleMusic {
  bool on = false;
  void start() {
    // Music plays only when the configured device opens; `on` also makes `stop` a no-op otherwise.
    on = sound_open(career.options.sound_device);
    if (!on) return;
    sound_start_output();
    sound_set_flags(career.options.sound_flags);
    sound_play_song(nullptr);
  }
  void stop() {
    if (!on) return;
    sound_stop_song();
    sound_close();
    on = false;
  }
};

}  // namespace

// Values below 1 fall back to 6 ticks per frame.
void title_set_ticks_per_frame(int ticks) { g_options.ticks_per_frame = ticks < 1 ? 6 : ticks; }
void title_set_shot(const char* path) { g_options.shot = path ? path : ""; }
void title_set_capture_at(int ticks) { g_options.capture_at = ticks; }

// The time at which the event after index TITLE_LAST_EVENT - 1 fires, by the entry-k-for-event-k+1
// rule in `fire_event`.
int32_t title_pass_ticks() { return event_time(TITLE_LAST_EVENT - 1); }

void title_scene_init(TitleScene* s, int detail) {
  *s = TitleScene{};
  // The angle table comes from the game image and is loaded before the world is built.
  angle_table_load();  // the renderer's sines come from the game image
  world_init(&s->world, 65536, 65536);
  for (int k = 0; k < TITLE_OBJECTS; k++) s->objects[k] = world_push(&s->world, TYPES[k], 0, 0, 0, 0, false);
  world_type_ranges_load(detail);
  world_link(&s->world);
  world_params(&s->world, 1, 1, 0, 1, 25, 80);
  // `intro_texts` borrows the global draw target, so it runs here once per scene rather than each
  // frame.
  s->texts = intro_texts();
  s->camera = Camera{};
  s->camera.view_w = SCREEN_W;
  s->camera.view_h = SCREEN_H;
  s->camera.zoom = 8;
}

void title_scene_free(TitleScene* s) {
  world_free(&s->world);
  s->texts.clear();
}

void title_scene_pass(TitleScene* s) {
  s->elapsed = 0;
  s->dt = 1;
  s->bits = s->last_bit = 0;
  s->events = 0;
  s->next_event = 0;
  s->spin_heading = s->spin_pitch = 0;
  s->scroll = 0;
  s->deadline_ab = s->deadline_c = s->deadline_d = s->deadline_e = s->deadline_ab_out = s->deadline_scroll = 0;
  for (WorldObject* o : s->objects) {
    // Every object is made visible with rotation enabled, and then the five start poses are set
    // below.
    o->flags = uint16_t((o->flags | WOBJ_SHOWN) & ~WOBJ_NO_ROTATION);
    o->x = o->y = o->z = 0;
    o->heading = o->pitch = o->roll = 0;
  }
  WorldObject** o = s->objects;
  o[A]->heading = 1440;
  o[A]->x = -460800;
  o[A]->z = 768000;
  o[B]->heading = 1440;
  o[B]->x = 460800;
  o[B]->z = 768000;
  o[C]->heading = 1440;
  o[C]->x = 3072;
  o[C]->z = -51200;
  o[D]->x = 5120;
  o[D]->z = -128000;
  o[D]->heading = 1440;
  o[D]->pitch = 2720;
  o[E]->z = -128000;
  o[E]->heading = 1440;
  o[E]->pitch = 40;
  s->world.ground_colour = s->world.sky_colour = 4;
}

bool title_scene_advance(TitleScene* s) {
  bool pass_over = false;
  // At most one event fires per frame, and none after the last one.
  if (s->elapsed >= s->next_event && s->events <= TITLE_LAST_EVENT) {
    fire_event(s);
    pass_over = s->bits == 0;
  }
  move_objects(s);
  return pass_over;
}

void title_scene_draw(TitleScene* s, uint8_t* pixels) {
  render_frame(pixels, &s->world, &s->camera, nullptr);
  if (s->bits & TITLE_EMBLEM) draw_emblem(s, pixels);
  if (s->bits & TITLE_SCROLLER) draw_scroller(s, pixels);
}

bool title_run(Screen* screen) {
  read_dump_setting();
  const bool live = keys_interactive();
  // A screenshot is taken only in a non-live run that has both a path and a capture time.
  const bool shot_mode = !live && !g_options.shot.empty() && g_options.capture_at >= 0;
  // The scene is static, and it is initialised and freed within each call.
  static TitleScene scene;
  TitleScene* s = &scene;
  title_scene_init(s, career.options.detail);
  TitleMusic music;
  const uint64_t base_ms = live ? platform_ticks_ms() : 0;
  int32_t last = 0;
  bool result = false;
  for (;;) {
    // Zero bits means either the very first frame or a finished pass. Either way a new pass
    // starts, with music restarted in a live run.
    if (s->bits == 0) {
      if (live) music.start();
      title_scene_pass(s);
      last = live ? live_ticks(base_ms) : 0;
    }
    const bool pass_over = title_scene_advance(s);
    // Music stops with each finished pass and starts again with the next.
    if (pass_over && music.on) {
      sound_pause();
      music.stop();
    }
    title_scene_draw(s, &screen->pixels[0][0]);
    KeyCode key = 0;
    if (live) {
      platform_present(screen);
      if (!platform_poll_pointer(&key)) break;
    } else {
      dump_frame(screen, s->elapsed);
      if (shot_mode) {
        if (s->elapsed >= g_options.capture_at) {
          errno = 0;
          // The frame is written once the clock reaches the capture time, and the run ends with
          // success only if the write worked.
          result = platform_write_ppm(screen, g_options.shot.c_str()) == 0;
          if (!result)
            std::fprintf(stderr, "cannot write %s: %s\n", g_options.shot.c_str(), std::strerror(errno ? errno : EIO));
          break;
        }
        // The clock starts afresh every pass: a later frame never comes.
        if (pass_over) {
          std::fprintf(stderr, "frontend: --title-at %d lies beyond the title's pass of %d ticks\n",
                       g_options.capture_at, int(s->elapsed));
          break;
        }
      } else {
        key = keys_poll();  // the end of the script ends the run, as on every screen
      }
    }
    // The exit prompt pauses the music. Only 'Y' followed by a successful roster save leaves.
    // Otherwise the clock base is reset, so the time spent in the prompt does not become one large
    // dt.
    if (key == KEY_ESC || key == KEY_CTRL_C) {
      if (music.on) sound_pause();
      const KeyCode answer = frontend_prompt(EXIT_PROMPT);
      if ((answer == 'y' || answer == 'Y') && frontend_save_roster_to_exit()) break;
      if (live) last = live_ticks(base_ms);
      if (music.on) sound_resume();
      continue;
    }
    // Any other key ends the title with true.
    if (key != 0) {
      result = true;
      break;
    }
    if (live) {
      platform_delay_ms(10);
      const int32_t now = live_ticks(base_ms);
      // The live step is the real time since the last frame, kept between 1 and 128 ticks, which
      // is half a second at 256 per second.
      s->dt = std::clamp(now - last, 1, 128);
      last = now;
    } else {
      // Scripted runs advance by the fixed step, so every run of a script produces the same
      // frames.
      s->dt = std::clamp(g_options.ticks_per_frame, 1, 128);
    }
    s->elapsed += s->dt;
  }
  music.stop();
  title_scene_free(s);
  return result;
}

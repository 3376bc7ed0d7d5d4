#include "frontend/widgets.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/platform.h"
#include "core/strings.h"
#include "core/text.h"
#include "core/verdict.h"
#include "frontend/roster.h"

namespace {

Screen* g_screen = nullptr;
Picture g_medal;

constexpr int SOLID = 0xFF;
constexpr int NAME_MAX = 30;
// The confirmation box holds 74 characters across the screen; the reason
// gets what the rest of the message leaves.
constexpr size_t SAVE_REASON_MAX = 36;
constexpr const char* SAVE_FAILED_EXIT = "Could not save the pilot roster. Press \"Y\" again to exit anyway.";
bool g_exit_failure_reported = false;

// What the text expansion reads, from the career block.
void career_text_values(TextCareer* out) {
  const CareerPilot& p = career.pilot;
  out->active = p.active != 0;
  out->name = p.name;
  out->total_score = p.total_score;
  out->medals = p.medals;
  out->year = p.year;
  out->rank = p.rank;
  out->mission_score = career.mission_score;
  out->fate = career.fate;
  out->landing_quality = career.landing_quality;
  out->time_of_day = career.time_of_day;
  out->promotion_pending = career.promotion_pending != 0;
  out->mission_medals = career.mission_medals;
  out->hits = uint16_t(career.damage_hits);
  out->damage_points = uint16_t(career.damage_points);
  out->ejected = career.ejected != 0;
}

struct Cell {
  int x, y, w, h;
};

// Star positions by the number of stars (1 .. 4).
constexpr int STAR_POS[4][4][2] = {
    {{42, 17}},
    {{37, 20}, {44, 16}},
    {{33, 15}, {51, 19}, {45, 23}},
    {{25, 13}, {59, 20}, {51, 25}, {37, 17}},
};

// The large medals by bit: the sheet cell, where one medal alone goes, and
// where it goes among two or more.
struct LargeMedal {
  Cell cell;
  int one_x, one_y, many_x, many_y;
};
constexpr LargeMedal LARGE_MEDALS[5] = {
    {{40, 0, 32, 27}, 228, 137, 177, 101},  {{72, 0, 72, 43}, 208, 129, 173, 156},
    {{144, 0, 32, 37}, 228, 132, 292, 101}, {{176, 0, 48, 42}, 220, 129, 274, 157},
    {{224, 0, 88, 72}, 200, 114, 205, 104},
};

// A closed window ends the run as the exit prompt's "Y" does, so the roster
// is saved as it saves it (not while a mission flown outside the career
// holds the career's snapshot). No window is left to tell a failure in: the
// message and the run's status 1 do.
void save_on_close() {
  if (!roster_save()) verdict_note_failed();
}

}  // namespace

bool frontend_init(Screen* screen) {
  g_screen = screen;
  draw_set_target(&screen->pixels[0][0]);
  keys_present();
  if (!font_load_all()) return false;
  std::string problem;
  if (!strings_load(&problem)) {
    std::fprintf(stderr, "frontend: %s\n", problem.empty() ? "strings.bin missing" : problem.c_str());
    return false;
  }
  text_set_career_source(career_text_values);
  g_exit_failure_reported = false;
  frontend_reset_drawing();
  roster_defaults();
  roster_load(true);
  return true;
}

Screen* frontend_screen() { return g_screen; }

void frontend_set_close_saves(bool on) { platform_set_quit_hook(on ? save_on_close : nullptr); }

void frontend_reset_drawing() {
  if (g_screen) draw_set_target(&g_screen->pixels[0][0]);
  font_select(&font_prop);
  draw_text_colour = 0;
  draw_reset_clip();
}

bool frontend_text_entry(int x, int y, int width, char* text) {
  text[NAME_MAX] = 0;
  for (;;) {
    size_t len = std::strlen(text);
    draw_hline(x, x + width - 1, y + 9, 0);
    draw_fill(x, y, width, 9, 15, SOLID);
    draw_text_colour = 0;
    int end = draw_text(x, y, text);
    draw_fill(end, y, 8, 8, 7, SOLID);
    KeyCode key = keys_wait();
    if (key == KEY_BS || key == KEY_LEFT) {
      if (len > 0) text[len - 1] = 0;
    } else if (key == KEY_ENTER) {
      draw_fill(x, y, width, 9, 15, SOLID);
      draw_text(x, y, text);
      return true;
    } else if (key == KEY_ESC) {
      return false;
    } else if (key >= 32 && key <= 127 && len < NAME_MAX &&
               font_text_width(text) + font_char_width((unsigned char)key) < width - 8) {
      text[len] = char(key);
      text[len + 1] = 0;
    }
  }
}

KeyCode frontend_prompt(const char* message) {
  char text[128];
  size_t len = strnlen(message, sizeof text - 1);
  for (size_t i = 0; i < len; i++) text[i] = char(std::toupper((unsigned char)message[i]));
  text[len] = 0;
  uint8_t* target = draw_target();
  std::vector<uint8_t> saved;
  if (target) saved.assign(target, target + SCREEN_W * SCREEN_H);
  uint8_t colour = draw_text_colour;
  int width = 4 * int(len) + 24;
  draw_panel(160 - width / 2, 67, width, 26, 0xFF00 | 12, true);
  draw_text_colour = 0;
  draw_text_small(172 - width / 2, 77, text);
  KeyCode key = keys_wait();
  if (target) std::memcpy(target, saved.data(), saved.size());
  draw_text_colour = colour;
  return key;
}

bool frontend_save_roster() {
  if (roster_save()) return true;
  const int error = errno;
  verdict_note_failed();
  std::string message = "Could not save the pilot roster: ";
  message += std::string(roster_error(error)).substr(0, SAVE_REASON_MAX);
  message += '.';
  frontend_prompt(message.c_str());
  return false;
}

bool frontend_save_roster_to_exit() {
  if (roster_save()) return true;
  verdict_note_failed();
  // As the setup screen does with its settings: said once, then the player's way.
  if (g_exit_failure_reported) return true;
  g_exit_failure_reported = true;
  const KeyCode answer = frontend_prompt(SAVE_FAILED_EXIT);
  return answer == 'y' || answer == 'Y';
}

void frontend_medal_sheet_load() {
  pic_free(&g_medal);
  pic_load_named("medal", &g_medal);
}

void frontend_medal_sheet_free() { pic_free(&g_medal); }

void frontend_draw_medals(int own) {
  int rank = career.pilot.rank % 7;
  draw_pic_part_opaque(&g_medal, rank <= 4 ? 0 : 80, 43, 80, 37, 240, 8);
  int stars = rank <= 4 ? rank : rank - 4;
  for (int i = 0; i < stars; i++)
    draw_pic_part(&g_medal, 0, i == 1 ? 8 : 0, 8, 8, 240 + STAR_POS[stars - 1][i][0], 8 + STAR_POS[stars - 1][i][1]);
  if (own == 0) {
    unsigned bits = career.mission_medals & 0x1F;
    bool alone = (bits & (bits - 1)) == 0;
    for (int b = 0; b < 5; b++) {
      if (!(bits & (1u << b))) continue;
      const LargeMedal& m = LARGE_MEDALS[b];
      draw_pic_part(&g_medal, m.cell.x, m.cell.y, m.cell.w, m.cell.h, alone ? m.one_x : m.many_x,
                    alone ? m.one_y : m.many_y);
    }
  }
  int x = 220, y = 72;
  for (int b = 0; b < 5; b++) {
    if (!(career.pilot.medals & (1u << b))) continue;
    draw_pic_part(&g_medal, 16, 6 * b, 24, 6, x, y);
    if (y <= 80) {
      y += 8;
    } else {
      x += 24;
      y = 72;
    }
  }
}

/*
 * Shows the mission list: the scenario.bin entries whose year mask includes the pilot's year, then
 * up to four extra pages offered by mods, twelve rows to a screen with the cursor row highlighted.
 * A cursor move within a screen redraws just two rows, and a move to another screen redraws
 * everything. Enter on a scenario records it, with its index in the file, as the chosen mission.
 * Enter on a mod page opens the page, which fills the shared MissionChoice, and the page is
 * remembered so the next visit to the list opens it again straight away.
 */
#include "frontend/missions.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/archive.h"
#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/mods.h"
#include "core/strings.h"
#include "core/text.h"
#include "core/verdict.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "frontend/widgets.h"

namespace {

constexpr int BOX_X = 24, BOX_Y = 30, BOX_W = 208;
constexpr int ROWS = 12;
constexpr int MAX_EXTRAS = 4;
constexpr int S_TITLE = 55;

struct ListState {
  std::vector<ScenarioEntry> rows;  // the pilot's year only
  const char* extra_titles[MAX_EXTRAS] = {};
  const ModRecord* extra_records[MAX_EXTRAS] = {};
  int extras = 0;
  int total = 0;
  int cursor = 0;
};

ListState g;
// The page whose choice was flown last; the next visit returns straight to it.
const ModRecord* g_remembered = nullptr;

void copy_field(const char* field, size_t width, char* out, size_t size) {
  if (size == 0) return;
  // The field need not be terminated; the copy is cut to fit out with its terminator, so a 16-byte
  // name copied into 8 bytes keeps 7 characters.
  size_t n = strnlen(field, width);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, field, n);
  out[n] = 0;
}

void row_text(int row, char* out, size_t size) {
  if (row < int(g.rows.size())) {
    frontend_scenario_title(g.rows[size_t(row)], out, size);
  } else {
    // Rows past the scenarios are the mods' titles, cut to 45 characters.
    TextArg title = text_string(g.extra_titles[row - int(g.rows.size())]);
    text_format(out, size, "%.45s", &title, 1);
  }
}

void draw_row(int row, int colour) {
  if (row < 0 || row >= g.total) return;
  char text[64];
  row_text(row, text, sizeof text);
  // Rows are 11 pixels apart, or 10 when mod pages are listed; row % ROWS places each row on its
  // own screen.
  int step = g.extras ? 10 : 11;
  draw_text_colour = uint8_t(colour);
  draw_text(BOX_X + 8, BOX_Y + 30 + step * (row % ROWS), text);
  draw_text_colour = 0;
}

void draw_screen() {
  frontend_reset_drawing();
  pic_show_named("clipB");
  frontend_missions_draw();
  draw_text_colour = 4;
  draw_text(64, 184, "\x1b\x1c Select     \x1d Accept");
  draw_text_colour = 0;
}

}  // namespace

bool frontend_scenarios_load(std::vector<ScenarioEntry>* out) {
  std::string problem;
  std::optional<Bytes> file = archive_load("scenario.bin", &problem);
  if (!file) {
    std::fprintf(stderr, "frontend: %s\n", problem.empty() ? "scenario.bin missing" : problem.c_str());
    return false;
  }
  // A trailing part shorter than one entry is ignored, and an empty file gives an empty list.
  size_t count = file->size() / sizeof(ScenarioEntry);
  out->resize(count);
  if (count) std::memcpy(out->data(), file->data(), count * sizeof(ScenarioEntry));
  return true;
}

void frontend_scenario_file(const ScenarioEntry& e, char* out, size_t size) {
  copy_field(e.file, sizeof e.file, out, size);
}

void frontend_scenario_title(const ScenarioEntry& e, char* out, size_t size) {
  copy_field(e.title, sizeof e.title, out, size);
}

int frontend_missions_draw() {
  font_select(&font_prop);
  draw_text_colour = 0;
  draw_text_centred(strings_get(S_TITLE), BOX_X, BOX_X + BOX_W, BOX_Y + 9);
  // Drawing starts at the first row of the cursor's screen, so a cursor of 14 draws rows 12..23.
  int first = g.cursor < 0 ? 0 : g.cursor / ROWS * ROWS;
  for (int row = first; row < first + ROWS && row < g.total; row++) draw_row(row, row == g.cursor ? 4 : 0);
  return g.total;
}

void frontend_missions_move(int row) {
  // The row is clamped to the list, and becomes -1 only when the list is empty.
  if (row > g.total - 1) row = g.total - 1;
  if (row < 0) row = g.total > 0 ? 0 : -1;
  if (row == g.cursor) return;
  int old = g.cursor;
  g.cursor = row;
  if (old < 0 || row < 0 || old / ROWS != row / ROWS) {
    draw_screen();
  } else {
    draw_row(old, 0);
    draw_row(row, 4);
  }
}

bool frontend_missions() {
  std::vector<ScenarioEntry> all;
  if (!frontend_scenarios_load(&all)) {
    // Nothing to choose: a key script meant for a mission cannot be carried out.
    if (!keys_interactive()) verdict_note_failed();
    return false;
  }
  g = ListState{};
  // year_bit selects bit 0, 1 or 2 of each entry's year mask, by the pilot's year.
  unsigned year_bit = 1u << (career.pilot.year % 3);
  for (const ScenarioEntry& e : all)
    if (e.year_mask & year_bit) g.rows.push_back(e);
  g.extras = mods_menu_entries(g.extra_titles, g.extra_records, MAX_EXTRAS);
  g.total = int(g.rows.size()) + g.extras;
  g.cursor = g.total > 0 ? 0 : -1;
  bool reenter = false;
  // A page remembered from the last flight puts the cursor on it, and the loop below acts once as
  // if Enter were pressed. The memory is cleared unless that page is chosen again.
  for (int k = 0; k < g.extras; k++) {
    if (g_remembered && g.extra_records[k] == g_remembered) {
      g.cursor = int(g.rows.size()) + k;
      reenter = true;
    }
  }
  draw_screen();
  keys_flush();
  if (reenter) g_remembered = nullptr;
  MissionChoice* choice = frontend_choice();
  for (;;) {
    KeyCode key = reenter ? KEY_ENTER : keys_wait();
    reenter = false;
    switch (key) {
      case KEY_HOME: frontend_missions_move(0); continue;
      case KEY_UP:
      case KEY_LEFT: frontend_missions_move(g.cursor - 1); continue;
      case KEY_DOWN:
      case KEY_RIGHT: frontend_missions_move(g.cursor + 1); continue;
      case KEY_END: frontend_missions_move(g.total - 1); continue;
      case KEY_PGUP: {
        // Page Up goes to the top of the current screen, or a whole screen back from there: 14
        // goes to 12, and 12 goes to 0.
        int e = g.cursor % ROWS;
        frontend_missions_move(g.cursor - (e == 0 ? ROWS : e));
        continue;
      }
      case KEY_PGDN: {
        // Page Down goes to the bottom of the screen, or a whole screen on from there: 14 goes to
        // 23, and 23 to 35 as far as the list allows.
        int e = g.cursor % ROWS;
        frontend_missions_move(g.cursor + (e == ROWS - 1 ? ROWS : ROWS - 1 - e));
        continue;
      }
      case KEY_ESC: return false;
      case KEY_ENTER: break;
      default: continue;
    }
    if (g.cursor < 0) continue;  // an empty list: nothing to choose
    bool is_extra = g.cursor >= int(g.rows.size());
    if (is_extra) {
      const ModRecord* record = g.extra_records[g.cursor - int(g.rows.size())];
      // A page left without a choice goes back to the redrawn list.
      if (!mods_menu_page(record, choice)) {
        draw_screen();
        continue;
      }
      g_remembered = record;
    }
    draw_panel(BOX_X + 10, 85, BOX_W - 20, 30, 0xFF00 | 12, true);
    draw_text_colour = 0;
    draw_text(BOX_X + 70, 96, "Please wait ...");
    // The wait box is presented before the slower work of choosing starts.
    keys_present();
    if (is_extra) {
      frontend_choose_listed_choice();
    } else {
      // Rows hold only the year's entries, so the file index is found by comparing whole entries
      // with a fresh read of scenario.bin. When none matches, the index of the previous choice is
      // kept.
      const ScenarioEntry chosen = g.rows[size_t(g.cursor)];
      int index = frontend_chosen_scenario_index();
      std::vector<ScenarioEntry> again;
      if (frontend_scenarios_load(&again))
        for (size_t i = 0; i < again.size(); i++)
          if (std::memcmp(&again[i], &chosen, sizeof chosen) == 0) index = int(i);
      frontend_choose_scenario(chosen, index);
    }
    return true;
  }
}

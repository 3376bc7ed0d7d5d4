/*
 * Builds and runs the custom missions menu. Each visit scans the home missions folder, then each
 * extra folder, for .json files; it reads and checks every file, keeping either its menu title or
 * its first error. The page draws one screen of rows around the selection, and a key loop moves
 * the selection. Enter rereads the chosen file into the active record and fills the MissionChoice.
 * The entries and the selection live in one shared Page, so the selection survives between visits.
 */
#include "custom/page.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/pic.h"
#include "custom/check.h"
#include "custom/custom.h"
#include "frontend/frontend.h"

namespace {

constexpr int WIN_X = 24, WIN_Y = 30, WIN_W = 208;
constexpr int ROW_STEP = 11;
constexpr size_t FILE_MAX = 63, TITLE_MAX = 47, ROW_MAX = 71, SHOWN_ERROR_MAX = 79;
constexpr size_t PATH_SHOWN_MAX = 48;

struct Page {
  std::vector<CustomPageEntry> entries;
  int selected = 0;
};

// Reset on entry only when the selection no longer fits the new list.
Page g;

std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// The entry cap applies to g.entries as a whole, so later folders get only what earlier ones left.
// Each file is parsed into a stack record that is dropped once its title or error is copied.
void list_folder(const std::string& folder) {
  for (const std::string& name : paths_list_files(folder.c_str(), ".json")) {
    if (int(g.entries.size()) >= CUSTOM_PAGE_ENTRIES) return;
    CustomPageEntry e;
    e.path = folder + "/" + name;
    e.file = cut(name, FILE_MAX);
    CustomMission m;
    char error[CUSTOM_MESSAGE_SIZE];
    if (custom_mission_read(e.path.c_str(), &m, error, sizeof error) && custom_mission_check(&m, error, sizeof error)) {
      e.title = cut(m.menu_name, TITLE_MAX);
    } else {
      // A read that fails without writing a message still gets text, so the row shows as invalid.
      e.error = error[0] ? error : "cannot be read";
      std::fprintf(stderr, "custom missions: %s: %s\n", e.path.c_str(), e.error.c_str());
    }
    g.entries.push_back(std::move(e));
  }
}

// A row's text shortened from its end until it fits the window.
std::string fitted(std::string text) {
  // Cut to ROW_MAX bytes, then drop bytes from the end while the pixel width exceeds the window
  // less a 12-pixel margin, never below 4 bytes.
  text = cut(text, ROW_MAX);
  while (text.size() > 4 && font_text_width(text.c_str()) > WIN_W - 12) text.pop_back();
  return text;
}

}  // namespace

const char* custom_missions_title() { return "Custom missions"; }

int custom_page_count() { return int(g.entries.size()); }

const CustomPageEntry* custom_page_entry(int i) {
  return i >= 0 && i < int(g.entries.size()) ? &g.entries[size_t(i)] : nullptr;
}

int custom_page_selected() { return g.selected; }

// e is the row within the current page. PgUp goes to the page's first row, or a whole page back
// when already there. PgDn goes to the last row, or a whole page on. Results are clamped to
// 0..count-1.
int custom_page_move(int selected, int count, int key) {
  const int e = selected % CUSTOM_PAGE_ROWS;
  switch (key) {
    case KEY_HOME: selected = 0; break;
    case KEY_END: selected = count - 1; break;
    case KEY_UP:
    case KEY_LEFT: selected--; break;
    case KEY_DOWN:
    case KEY_RIGHT: selected++; break;
    case KEY_PGUP: selected -= e == 0 ? CUSTOM_PAGE_ROWS : e; break;
    case KEY_PGDN: selected += e == CUSTOM_PAGE_ROWS - 1 ? CUSTOM_PAGE_ROWS : CUSTOM_PAGE_ROWS - 1 - e; break;
    default: break;
  }
  if (selected > count - 1) selected = count - 1;
  // Tested last, so an empty list (count 0) gives 0, not -1.
  if (selected < 0) selected = 0;
  return selected;
}

void custom_missions_draw() {
  frontend_reset_drawing();
  pic_show_named("clipB");
  font_select(&font_prop);
  draw_text_colour = 0;
  draw_text_centred("Custom Missions", WIN_X, WIN_X + WIN_W, WIN_Y + 9);
  if (g.entries.empty()) {
    draw_text(WIN_X + 8, WIN_Y + 30, "No mission files yet. Put them in");
    font_select(&font_4x6);
    draw_text(WIN_X + 8, WIN_Y + 44, cut(config_path("missions"), PATH_SHOWN_MAX).c_str());
    font_select(&font_prop);
    draw_text(WIN_X + 8, WIN_Y + 56, "(*.json), or make one with");
    draw_text(WIN_X + 8, WIN_Y + 68, "zembrel --mission-editor");
  } else {
    // Index of the first row on the page that holds the selection.
    const int first = g.selected / CUSTOM_PAGE_ROWS * CUSTOM_PAGE_ROWS;
    for (int i = first; i < first + CUSTOM_PAGE_ROWS && i < int(g.entries.size()); i++) {
      const CustomPageEntry& e = g.entries[size_t(i)];
      const bool invalid = !e.error.empty();
      // Colour 4 marks the selected row, 8 an invalid file (shown as "x " and its file name), 0
      // the rest.
      draw_text_colour = uint8_t(i == g.selected ? 4 : invalid ? 8 : 0);
      draw_text(WIN_X + 8, WIN_Y + 30 + ROW_STEP * (i - first), fitted(invalid ? "x " + e.file : e.title).c_str());
    }
  }
  draw_text_colour = 4;
  draw_text(64, 184, "\x1b\x1c Select     \x1d Accept");
  const CustomPageEntry* chosen = custom_page_entry(g.selected);
  if (chosen && !chosen->error.empty()) {
    draw_fill(0, 193, 320, 7, 0, 0xFF);
    // The selected file's error goes in a bar at the foot of the screen, ASCII lower-case letters
    // raised to capitals.
    std::string message = cut(chosen->error, SHOWN_ERROR_MAX);
    for (char& c : message)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    font_select(&font_4x6);
    draw_text_colour = 15;
    draw_text(2, 194, message.c_str());
    font_select(&font_prop);
  }
  draw_text_colour = 0;
}

int custom_missions_page(MissionChoice* choice) {
  const std::string home = config_path("missions");
  // The trailing slash makes the missions folder itself count among the path's parents, so it
  // exists before listing.
  paths_make_parent_dirs((home + "/").c_str());
  g.entries.clear();
  list_folder(home);
  // Extra folders are taken by index until the getter returns null.
  for (int i = 0; const char* dir = custom_missions_dir_get(i); i++) list_folder(dir);
  if (g.selected >= int(g.entries.size())) g.selected = 0;
  custom_missions_draw();
  keys_flush();
  for (;;) {
    const KeyCode key = keys_wait();
    if (key == KEY_ESC) return 0;
    if (key == KEY_ENTER) {
      const CustomPageEntry* e = custom_page_entry(g.selected);
      if (!e || !e->error.empty()) continue;
      CustomMission* m = custom_active_record();
      if (!m) continue;
      // The file is read again, since it may have changed since listing. If that fails, the error
      // goes to stderr and the page stays open.
      custom_mission_free(m);
      char error[CUSTOM_MESSAGE_SIZE];
      if (custom_mission_read(e->path.c_str(), m, error, sizeof error) && custom_mission_check(m, error, sizeof error)) {
        *choice = MissionChoice{};
        // The name carries the selected index after "*CM".
        std::snprintf(choice->name, sizeof choice->name, "*CM%d", g.selected);
        std::snprintf(choice->title, sizeof choice->title, "%s", m->menu_name);
        choice->year = m->year_index;
        std::fprintf(stderr, "custom missions: %s: '%s'\n", e->path.c_str(), choice->title);
        return 1;
      }
      std::fprintf(stderr, "custom missions: %s: %s\n", e->path.c_str(), error);
      continue;
    }
    g.selected = custom_page_move(g.selected, int(g.entries.size()), key);
    custom_missions_draw();
  }
}

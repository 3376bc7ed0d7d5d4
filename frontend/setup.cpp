/*
 * Runs the setup screen's event loop. `Setup` holds the row switches, cursor, scroll window and
 * pointer state. `draw` repaints the whole frame from that state, and `choose` applies a row, with
 * `play` writing the changed switches through the settings module. In a live run `live_key` merges
 * pointer moves and clicks with key presses; otherwise keys come from `keys_wait`. `setup_wrap`
 * fits the description or error message into three lines under the list.
 */
#include "frontend/setup.h"

#include <cstring>

#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/mods.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/verdict.h"

namespace {

constexpr int SOLID = 0xFF;
constexpr int VISIBLE_ROWS = 13;
constexpr int ROW_Y = 25;
constexpr int ROW_STEP = 10;
// The list box covers 13 rows of 10 pixels from y 24 to 153, the same band the cursor highlight
// fills at y - 1, so a pointer's row is (py - 24) / 10 past `first`.
constexpr int LIST_X0 = 16, LIST_X1 = 303, LIST_Y0 = 24, LIST_Y1 = 153;
constexpr int DESCRIPTION_WIDTH = 288;
constexpr size_t DESCRIPTION_CHARS = 94;
constexpr int DESCRIPTION_Y[3] = {159, 168, 177};
constexpr const char* SAVE_FAILED = "Could not save the settings file. Choose Play again to play anyway.";

// Rows run 0 Play, 1 .. n the mods, n + 1 the start-up switch, n + 2 "Original game" and n + 3
// "Default mods", so there are n + 4 rows.
struct Setup {
  int n = 0;  // mods
  // Only indices 1 .. n + 1 carry switches; the two shortcut rows have no entry of their own.
  bool on[MODS_COUNT + 2] = {};     // rows 1 .. n + 1
  bool start[MODS_COUNT + 2] = {};  // their values at the start
  int cursor = 0;
  int first = 0;
  const char* message = nullptr;
  bool failure_reported = false;
  // Where the pointer was at the last look (none before the first).
  bool pointer_seen = false;
  int pointer_x = -1, pointer_y = -1;

  int rows() const { return n + 4; }
  bool is_mod(int row) const { return row >= 1 && row <= n; }
  bool locked(int row) const { return is_mod(row) && mods_locked(row - 1); }
};

const char* row_text(const Setup& s, int row) {
  if (row == 0) return "Play";
  if (s.is_mod(row)) return mods_get(row - 1)->title;
  if (row == s.n + 1) return "Show this at startup";
  if (row == s.n + 2) return "Original game";
  return "Default mods";
}

std::string description(const Setup& s, int row) {
  if (row == 0) return "Save these choices and start the game.";
  if (s.is_mod(row)) {
    std::string d = s.locked(row) ? "Locked: set on the command line. " : "";
    return d + mods_get(row - 1)->description;
  }
  if (row == s.n + 1) return "Off: open this screen with --setup.";
  if (row == s.n + 2) return "Turn every mod off: the 1990 game.";
  return "Put every mod back to its default.";
}

void draw(Setup& s, Screen* screen) {
  draw_set_target(&screen->pixels[0][0]);
  draw_reset_clip();
  std::memset(screen->pixels, 0, sizeof screen->pixels);
  font_select(&font_prop);
  draw_text_colour = 12;
  draw_text_centred("ZEMBREL SETUP", 0, SCREEN_W, 8);
  // The window follows the cursor.
  if (s.cursor < s.first) s.first = s.cursor;
  if (s.cursor >= s.first + VISIBLE_ROWS) s.first = s.cursor - VISIBLE_ROWS + 1;
  for (int i = 0; i < VISIBLE_ROWS && s.first + i < s.rows(); i++) {
    const int row = s.first + i;
    const int y = ROW_Y + ROW_STEP * i;
    const bool locked = s.locked(row);
    uint8_t colour = locked ? 7 : 15;
    if (row == s.cursor) {
      draw_fill(16, y - 1, 288, 10, 1, SOLID);
      colour = 14;
    }
    draw_text_colour = colour;
    draw_text(20, y, row_text(s, row));
    // The ON/OFF column belongs to the mods and the start-up switch only; Play and the shortcuts
    // have none.
    if (row >= 1 && row <= s.n + 1) {
      if (locked) {
        draw_text_colour = 7;
        draw_text(234, y, "locked");
      }
      draw_text_colour = s.on[row] ? 10 : 7;
      draw_text(280, y, s.on[row] ? "ON" : "OFF");
    }
  }
  draw_text_colour = 7;
  if (s.first > 0) draw_text(306, 24, "^");
  if (s.first + 9 < s.n) draw_text(306, 144, "v");
  const std::string text = s.message ? std::string(s.message) : description(s, s.cursor);
  draw_text_colour = s.message ? 12 : 11;
  const std::vector<std::string> lines = setup_wrap(text.c_str(), DESCRIPTION_WIDTH, DESCRIPTION_CHARS, 3);
  for (size_t k = 0; k < lines.size(); k++) draw_text(16, DESCRIPTION_Y[k], lines[k].c_str());
  draw_text_colour = 7;
  draw_text_centred("Up/Down  move     Enter  choose     Esc  quit", 0, SCREEN_W, 189);
}

// Play: the switches that changed are written; true when the game starts.
bool play(Setup& s) {
  bool ok = true;
  for (int row = 1; row <= s.n + 1; row++) {
    // Unchanged and locked switches are skipped, so a command-line lock is never written back as a
    // saved choice.
    if (s.on[row] == s.start[row] || s.locked(row)) continue;
    const char* value = s.on[row] ? "on" : "off";
    if (s.is_mod(row))
      ok = settings_save_value("mods", mods_get(row - 1)->name, value) && ok;
    else
      ok = settings_save_value("setup", "show_at_startup", value) && ok;
  }
  // As a roster save that fails: the run ends with status 1 wherever it ends.
  if (!ok) verdict_note_failed();
  // The first failed save keeps the screen open with `SAVE_FAILED` shown. A second Play after that
  // starts the game anyway, and each failure is still noted for the exit status.
  if (ok || s.failure_reported) return true;
  s.message = SAVE_FAILED;
  s.failure_reported = true;
  return false;
}

// Chooses a row; true when Play starts the game.
bool choose(Setup& s, int row) {
  if (row == 0) return play(s);
  if (s.is_mod(row)) {
    if (!s.locked(row)) s.on[row] = !s.on[row];
  } else if (row == s.n + 1) {
    s.on[row] = !s.on[row];
  } else {
    // Row n + 2 clears every unlocked mod; row n + 3 sets each unlocked mod to its `default_on`.
    // Locked mods and the start-up switch stay as they are.
    const bool defaults = row == s.n + 3;
    for (int r = 1; r <= s.n; r++)
      if (!s.locked(r)) s.on[r] = defaults && mods_get(r - 1)->default_on;
  }
  return false;
}

// The frame with a small arrow at the pointer, on a copy.
void present_with_pointer(const Screen* screen, int px, int py) {
  // The arrow is drawn on a static copy, so the caller's frame stays unmarked and the next repaint
  // does not have to erase it.
  static Screen shown;
  shown = *screen;
  if (px >= 0 && py >= 0) {
    for (int r = 0; r < 8; r++)
      for (int c = 0; c <= r && c < 6; c++) {
        const int x = px + c, y = py + r;
        if (x >= SCREEN_W || y >= SCREEN_H) continue;
        // Row r of the arrow has r + 1 pixels, up to 6 columns. The left edge, diagonal and bottom
        // row are colour 0 around a colour 15 inside, and pixels past the right or bottom screen
        // edge are skipped.
        shown.pixels[y][x] = (c == 0 || c == r || r == 7) ? 0 : 15;
      }
  }
  platform_present(&shown);
}

// The next key of a live run, with the pointer moving the cursor and a click
// choosing; 0 when a click chose Play (*played set). A closed window is Esc.
// Only a pointer that moves (or clicks) takes the cursor: one that rests over
// the list leaves it to the keys.
KeyCode live_key(Setup& s, Screen* screen, bool* played) {
  for (;;) {
    int px = -1, py = -1, clicks = 0;
    platform_pointer(&px, &py, &clicks);
    // The first look only records the position, so a pointer already resting over the list does
    // not take the cursor until it moves or clicks.
    const bool moved = s.pointer_seen && (px != s.pointer_x || py != s.pointer_y);
    s.pointer_seen = true;
    s.pointer_x = px, s.pointer_y = py;
    if ((moved || clicks > 0) && px >= LIST_X0 && px <= LIST_X1 && py >= LIST_Y0 && py <= LIST_Y1) {
      // For example, with first 2 and py 57, the row is 2 + 33 / 10 = 5. Rows past the last one,
      // below a short list, are ignored.
      const int row = s.first + (py - LIST_Y0) / ROW_STEP;
      if (row < s.rows()) {
        if (s.cursor != row) {
          s.cursor = row;
          draw(s, screen);
        }
        if (clicks > 0) {
          s.message = nullptr;
          if (choose(s, row)) {
            *played = true;
            return 0;
          }
          draw(s, screen);
        }
      }
    }
    present_with_pointer(screen, px, py);
    KeyCode key = 0;
    // A closed window ends the screen as Esc does; a key ends this wait, otherwise the loop polls
    // again after 10 ms.
    if (!platform_poll_pointer(&key)) return KEY_ESC;
    if (key != 0) return key;
    platform_delay_ms(10);
  }
}

}  // namespace

// Fills lines greedily word by word. A word that does not fit closes the current line and is tried
// again on an empty one, and text left after `lines` lines is dropped.
std::vector<std::string> setup_wrap(const char* text, int max_width, size_t max_chars, int lines) {
  std::vector<std::string> out;
  std::string line;
  auto fits = [&](const std::string& t) { return t.size() <= max_chars && font_text_width(t.c_str()) <= max_width; };
  const char* p = text;
  while (*p && int(out.size()) < lines) {
    while (*p == ' ') p++;
    if (!*p) break;
    const char* end = std::strchr(p, ' ');
    std::string word(p, end ? size_t(end - p) : std::strlen(p));
    const std::string joined = line.empty() ? word : line + " " + word;
    if (fits(joined)) {
      line = joined;
      // Only the word is consumed here; the spaces after it are skipped at the top of the next
      // pass.
      p += word.size();
      continue;
    }
    if (!line.empty()) {
      out.push_back(line);
      line.clear();
      continue;
    }
    // A word wider than a whole line: as much of it as fits.
    size_t take = 1;
    while (take < word.size() && fits(word.substr(0, take + 1))) take++;
    // At least one character is taken even if it alone is too wide, so the loop always advances.
    out.push_back(word.substr(0, take));
    p += take;
  }
  if (!line.empty() && int(out.size()) < lines) out.push_back(line);
  return out;
}

bool setup_screen(Screen* screen) {
  // Without fonts nothing can be drawn, so the game starts as if Play had been chosen.
  if (!font_load_all()) return true;
  Setup s;
  s.n = mods_count();
  for (int row = 1; row <= s.n; row++) s.on[row] = mods_state(row - 1);
  s.on[s.n + 1] = settings_bool("setup", "show_at_startup", false);
  // The starting values let `play` write only the switches the player actually changed.
  std::memcpy(s.start, s.on, sizeof s.on);
  for (;;) {
    draw(s, screen);
    KeyCode key;
    if (keys_interactive()) {
      bool played = false;
      key = live_key(s, screen, &played);
      if (played) return true;
    } else {
      key = keys_wait();
    }
    // Esc and Ctrl-C quit without saving. Any other key clears a shown save-failure message before
    // it is handled.
    if (key == KEY_CTRL_C || key == KEY_ESC) return false;
    s.message = nullptr;
    const int last = s.rows() - 1;
    switch (key) {
      case KEY_HOME: s.cursor = 0; break;
      case KEY_END: s.cursor = last; break;
      case KEY_UP: s.cursor = s.cursor == 0 ? last : s.cursor - 1; break;
      case KEY_DOWN: s.cursor = s.cursor == last ? 0 : s.cursor + 1; break;
      case KEY_ENTER:
      case KEY_SPACE:
        if (choose(s, s.cursor)) return true;
        break;
      case KEY_LEFT:
      case KEY_RIGHT:
        // Left and Right only toggle switch rows, so they never start the game or trigger a
        // shortcut.
        if (s.cursor >= 1 && s.cursor <= s.n + 1) choose(s, s.cursor);
        break;
      default: break;
    }
  }
}

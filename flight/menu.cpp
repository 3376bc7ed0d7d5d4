/*
 * Builds the in-flight menu bar from records read out of the game image's data segment, draws it
 * over a saved copy of the frame, and lets the keys move between menus and items. menu_bar_load
 * fills the static g_menus table once and lays out every title and drop-down box. menu_run loads
 * it on first use, sets the check marks from the career options and the game context, and waits on
 * game_modal_wait until Enter, Esc, no key or a confirmed Ctrl+C. A choice is encoded as menu << 8
 * | item and is handed to run_command only after the frame has been put back. Both return paths of
 * menu_run restore draw_text_colour.
 */
#include "flight/menu.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/draw.h"
#include "core/font.h"
#include "core/keycode.h"
#include "core/keys.h"
#include "core/screen.h"
#include "flight/game.h"
#include "flight/game_input.h"
#include "flight/game_session.h"
#include "frontend/roster.h"
#include "frontend/widgets.h"
#include "gameimage/exe.h"
#include "sim/damage.h"

namespace {

// The restores in menu_run copy the saved frame only from row BAR_H down, so the bar stays drawn
// while the boxes change.
constexpr int BAR_H = 10;
constexpr int ROW = 9;  // pixels per item row
constexpr int CELL = 4;  // pixels per character
constexpr int NORMAL = 12, INK = 0, HIGHLIGHT_INK = 15;
constexpr int PANEL = 0xFF00 | NORMAL;  // solid
constexpr const char* BRAND = "HALVRETH (TM)";
constexpr const char* EXIT_PROMPT = "PRESS \"Y\" TO EXIT TO DOS, OR ANY OTHER KEY TO CONTINUE.";

// g_count stays 0 until menu_bar_load runs, and menu_run uses that 0 as its sign to load the
// menus.
MenuRecord g_menus[MENU_MAX];
int g_count = 0;

// Check marks: the view mode of each item of the views menu, and the control
// type of each item of the control menu.
constexpr int VIEW_OF_ITEM[13] = {1, 15, 13, 11, 12, 0, 14, 2, 5, 6, 7, 3, 8};
// set_checks and run_command both use this table, so the checked item is the one whose command set
// that control type.
constexpr int CONTROL_OF_ITEM[4] = {2, 1, 3, 4};
// View item 2 is queued as this game command instead of setting a view mode directly.
constexpr int F3_COMMAND = 0x3D00;

// Every call leaves the global draw colour changed, which is why menu_run saves it and puts it
// back.
void text(int x, int y, const char* s, int colour) {
  draw_text_colour = uint8_t(colour);
  draw_text_small(x, y, s);
}

// A highlighted title swaps fill and ink, so it shows as light text on a dark cell.
void draw_title(int m, bool highlighted) {
  const MenuRecord& r = g_menus[m];
  draw_fill(r.title_x, 1, r.title_w, r.title_h - 1, highlighted ? INK : NORMAL, 0xFF);
  text(r.title_x + 4, 2, r.title, highlighted ? HIGHLIGHT_INK : INK);
}

// Redraws the panel and every item, with only the given item highlighted; an out-of-range item
// leaves none highlighted.
void draw_box(int m, int item) {
  const MenuRecord& r = g_menus[m];
  draw_panel(r.box_x, r.box_y, r.box_w, r.box_h, PANEL, true);
  for (int i = 0; i < r.item_count; i++) menu_draw_item(i == item, i, m);
}

// The first character of an item is its check column; menus not loaded, items past the count and
// empty items are left as they are.
void mark(int m, int item, bool on) {
  if (m >= g_count || item >= g_menus[m].item_count || !g_menus[m].items[item][0]) return;
  g_menus[m].items[item][0] = on ? MENU_CHECK : ' ';
}

// Menu 1 items 0 and 1 read the same bit with opposite sense, so exactly one of them is checked;
// menu 4 holds detail in items 0 to 2, cockpit speed in items 3 to 5 and two switches in items 6
// and 7.
void set_checks(const GameContext* ctx) {
  const CareerOptions& o = career.options;
  mark(1, 0, o.sound_flags & 1);
  mark(1, 1, !(o.sound_flags & 1));
  mark(1, 2, o.sound_flags & 2);
  mark(1, 3, o.sound_flags & 4);
  for (int i = 0; i < 4; i++) mark(2, i, ctx->control_type == CONTROL_OF_ITEM[i]);
  for (int i = 0; i < 13; i++) mark(3, i, ctx->view_mode == VIEW_OF_ITEM[i]);
  for (int i = 0; i < 3; i++) mark(4, i, o.detail == i);
  for (int i = 0; i < 3; i++) mark(4, 3 + i, o.cockpit_speed == i);
  mark(4, 6, o.easy_landings != 0);
  mark(4, 7, o.flicker != 0);
}

// Clearing bit 0x20 folds 'y' (0x79) into 'Y' (0x59); a key with any other high bits set never
// matches.
bool yes(KeyCode key) { return (key & ~0x20) == 'Y'; }

// The about box saves and restores the whole screen around its own wait, so it leaves the frame
// exactly as menu_run put it back.
void about_box(GameContext* ctx) {
  std::vector<uint8_t> saved(&ctx->screen->pixels[0][0], &ctx->screen->pixels[0][0] + SCREEN_W * SCREEN_H);
  draw_panel(80, 33, 160, 35, PANEL, true);
  text(132, 40, BRAND, INK);
  game_modal_wait(ctx);
  std::memcpy(&ctx->screen->pixels[0][0], saved.data(), saved.size());
}

// The high byte picks the menu and the low byte the item; only a confirmed exit prompt (menu 0,
// item 1) returns 0, and every other command returns 1.
int run_command(GameContext* ctx, int command) {
  CareerOptions& o = career.options;
  const int item = command & 0xFF;
  switch (command >> 8) {
    case 0:
      if (item == 0) ctx->end_second = 0;
      if (item == 1) return menu_exit_prompt() ? 0 : 1;
      if (item == 2) about_box(ctx);
      return 1;
    case 1:
      // Items 0 and 1 set and clear bit 0, while items 2 and 3 toggle bits 1 and 2.
      if (item == 0) o.sound_flags = uint8_t(o.sound_flags | 1);
      if (item == 1) o.sound_flags = uint8_t(o.sound_flags & ~1);
      if (item == 2) o.sound_flags = uint8_t(o.sound_flags ^ 2);
      if (item == 3) o.sound_flags = uint8_t(o.sound_flags ^ 4);
      return 1;
    case 2:
      if (item < 4) game_set_mode(ctx, CONTROL_OF_ITEM[item]);
      return 1;
    case 3:
      // Items 0 to 12 other than 2 map through VIEW_OF_ITEM; items 13 and 14 step the zoom in and
      // out.
      if (item == 2) game_push_command(F3_COMMAND);
      else if (item < 13) view_set_menu(ctx, VIEW_OF_ITEM[item]);
      else if (item == 13) view_zoom_step(ctx, +1);
      else if (item == 14) view_zoom_step(ctx, -1);
      return 1;
    case 4:
      // Items 3 to 5 store item - 3; for example, item 4 gives cockpit speed 1.
      if (item < 3) o.detail = uint8_t(item);
      else if (item < 6) o.cockpit_speed = uint8_t(item - 3);
      else if (item == 6) {
        o.easy_landings = o.easy_landings ? 0 : 1;
        // Turning easy landings on sets the score flag to 1; turning it off leaves the score flag
        // as it was.
        if (o.easy_landings) career.easy_landings_score = 1;
        // The flight model's copy of the switch follows it at once.
        ctx->fm.landing_checks_off = o.easy_landings;
      } else if (item == 7) {
        o.flicker = o.flicker ? 0 : 1;
      }
      return 1;
    default:
      return 1;
  }
}

}  // namespace

// Each record is MENU_RECORD bytes: a title offset word, an item offset and segment word pair, an
// item count byte and a width byte. Counts are capped at MENU_MAX menus and MENU_ITEMS items, and
// titles are laid out left to right from x 8, each one len * 4 + 8 pixels wide.
void menu_bar_load() {
  g_count = std::min<int>(exe_ds_word(MENU_COUNT_AT), MENU_MAX);
  int title_x = 8;
  for (int m = 0; m < g_count; m++) {
    MenuRecord& r = g_menus[m];
    r = MenuRecord{};
    const uint32_t at = MENU_RECORDS_AT + uint32_t(m) * MENU_RECORD;
    exe_text(int64_t(EXE_DS_BASE) + exe_ds_word(at), MENU_TITLE_MAX, r.title);
    const uint16_t offset = exe_ds_word(at + 2), segment = exe_ds_word(at + 4);
    // A real-mode far pointer into the load image; outside it, empty items.
    int64_t next = damage_text_offset(segment, offset);
    r.item_count = std::min<int>(exe_ds_byte(at + 6), MENU_ITEMS);
    r.width = exe_ds_byte(at + 7);
    // The item strings lie one after another, and each exe_text returns the offset just past the
    // string it read.
    for (int i = 0; i < r.item_count; i++) next = exe_text(next, MENU_ITEM_MAX, r.items[i]);
    const int len = int(std::strlen(r.title));
    r.title_x = title_x, r.title_y = 0, r.title_w = len * CELL + 8, r.title_h = 9;
    title_x += len * CELL + 8;
    const int right = r.title_x + r.width * CELL;
    // A box whose right edge would reach x 296 is pulled left by (right - 289) rounded down to a
    // multiple of 8; for example, title_x 260 and width 20 give right 340, a shift of 48 and box_x
    // 212.
    r.box_x = right >= 296 ? r.title_x - ((right - 289) & ~7) : r.title_x;
    r.box_y = 9;
    r.box_w = r.width * CELL + 24;
    r.box_h = r.item_count * ROW + 2;
  }
}

// A '#' expands to four spaces, so the buffer holds an item made only of '#' (39 * 4 + 1). A
// trailing '*' is dropped and turns into a separator line under the item.
void menu_draw_item(bool highlighted, int item, int m) {
  if (m < 0 || m >= g_count || item < 0 || item >= g_menus[m].item_count) return;
  const MenuRecord& r = g_menus[m];
  draw_fill(r.box_x + 8, 10 + ROW * item, r.width * CELL + 8, ROW, highlighted ? INK : NORMAL, 0xFF);
  char line[MENU_ITEM_MAX * 4 + 1];
  size_t n = 0;
  for (const char* c = r.items[item]; *c; c++) {
    if (*c == '#') {
      for (int k = 0; k < 4; k++) line[n++] = ' ';
    } else {
      line[n++] = *c;
    }
  }
  const bool separator = n > 0 && line[n - 1] == '*';
  if (separator) n--;
  line[n] = 0;
  text(r.box_x + 12, 12 + ROW * item, line, highlighted ? HIGHLIGHT_INK : INK);
  if (separator) draw_hline(r.box_x + 1, r.box_x + r.box_w - 2, 18 + ROW * item, INK);
}

// Returns 0 to end the flight and 1 to go on.
int menu_run(GameContext* ctx) {
  // 1, 2. The menus and their check marks.
  if (g_count == 0) menu_bar_load();
  set_checks(ctx);
  // 3. The bar over a copy of the frame, menu 0 open.
  uint8_t* pixels = &ctx->screen->pixels[0][0];
  draw_set_target(pixels);
  draw_reset_clip();
  const uint8_t ink = draw_text_colour;
  // The copy is taken before anything is drawn, so every restore gives back the game frame.
  const std::vector<uint8_t> saved(pixels, pixels + SCREEN_W * SCREEN_H);
  draw_panel(0, 0, SCREEN_W, BAR_H, PANEL, false);
  for (int m = 0; m < g_count; m++) draw_title(m, false);
  text(256, 2, BRAND, INK);
  int menu = 0, item = 0;
  if (g_count > 0) {
    draw_title(0, true);
    draw_box(0, 0);
  }
  // 5. Keys until Enter or Esc.
  int command = -1;
  for (bool open = true; open;) {
    const KeyCode key = game_modal_wait(ctx);
    // Without menus count is 0, and all moves clamp the item to 0.
    const int count = g_count > 0 ? g_menus[menu].item_count : 0;
    int to = item;
    switch (key) {
      case KEY_UP: to = std::max(item - 1, 0); break;
      case KEY_DOWN: to = std::min(item + 1, std::max(count - 1, 0)); break;
      case KEY_HOME: to = 0; break;
      case KEY_END: to = std::max(count - 1, 0); break;
      case KEY_LEFT:
      case KEY_RIGHT:
        if (g_count > 0) {
          draw_title(menu, false);
          // Restoring everything below the bar erases the old box, and the line then redraws the
          // bar's bottom edge.
          std::memcpy(pixels + BAR_H * SCREEN_W, saved.data() + BAR_H * SCREEN_W, size_t(SCREEN_H - BAR_H) * SCREEN_W);
          draw_hline(1, SCREEN_W - 1, BAR_H - 1, INK);
          // Both directions wrap; with 5 menus, Left from menu 0 opens menu 4.
          menu = key == KEY_LEFT ? (menu == 0 ? g_count - 1 : menu - 1) : (menu == g_count - 1 ? 0 : menu + 1);
          item = to = 0;
          draw_title(menu, true);
          draw_box(menu, 0);
        }
        break;
      case KEY_ENTER:
        // For example, menu 3 item 13 encodes as 0x30D; with no items nothing is run.
        if (item < count) command = menu << 8 | item;
        open = false;
        break;
      case KEY_ESC:
      // No key closes the menu as Esc does.
      case KEY_NONE: open = false; break;
      case KEY_CTRL_C:
        // 7. Quit after two confirmations, each saving the roster.
        if (keys_interactive() && yes(frontend_prompt(EXIT_PROMPT))) {
          // Quitting needs the roster save and a second confirmation through menu_exit_prompt,
          // which saves again.
          const bool quit = frontend_save_roster_to_exit() && menu_exit_prompt();
          draw_text_colour = ink;
          return quit ? 0 : 1;
        }
        break;
      default: break;
    }
    // Only the two rows that changed are redrawn.
    if (to != item) {
      menu_draw_item(false, item, menu);
      menu_draw_item(true, to, menu);
      item = to;
    }
  }
  // 6. The frame as it was, then the command.
  std::memcpy(pixels, saved.data(), saved.size());
  // The command runs on the restored frame, so the about box draws over the game view and not over
  // the menu.
  const int result = command >= 0 ? run_command(ctx, command) : 1;
  draw_text_colour = ink;
  return result;
}

// Returns false when keys are not interactive or the answer is not Y; otherwise it returns whether
// the roster was saved.
bool menu_exit_prompt() {
  if (!keys_interactive() || !yes(frontend_prompt(EXIT_PROMPT))) return false;
  return frontend_save_roster_to_exit();
}

int menu_count() { return g_count; }
// Out-of-range indexes give null.
const MenuRecord* menu_record(int menu) { return menu >= 0 && menu < g_count ? &g_menus[menu] : nullptr; }

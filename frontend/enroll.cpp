/*
 * Runs the pilot roster screen. frontend_roster loops on keys, moving between the four slots,
 * enrolling into an empty slot, changing rank while enrolling, and deleting, loading and saving;
 * it redraws the page after each key that changes something. draw_roster rebuilds the whole page
 * from a fixed template, and frontend_roster_help draws the key help over it. g_enrolling is
 * shared by both: a finished enrolment sets it, and opening the screen, deleting, loading, saving
 * and changing slot clear it. Only while it is set do the rank keys work and their help lines
 * show.
 */
#include "frontend/enroll.h"

#include <cstring>

#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/text.h"
#include "core/textbox.h"
#include "frontend/roster.h"
#include "frontend/widgets.h"

namespace {

constexpr int SOLID = 0xFF;
constexpr const char PILOT_PAGE[] = "Name:        \x14\x01Rank:        \x11\x01Summary:    \x13\x12";

char g_page[TEXTBOX_BUFFER_SIZE];
bool g_enrolling = false;

void draw_roster() {
  frontend_reset_drawing();
  pic_show_named("enroll");
  // The buffer is zeroed to its full size before the template goes in, so the text after the
  // template is terminated when it is expanded.
  std::memset(g_page, 0, sizeof g_page);
  std::memcpy(g_page, PILOT_PAGE, sizeof PILOT_PAGE);
  textbox_setup(8, 30, 144, 100, 0, 0, g_page);
  text_expand();
  textbox_set_text(g_page);
  frontend_roster_help();
  frontend_draw_medals(1);
}

void enrol() {
  // The slot is cleared first so the name field starts empty.
  roster_pilot_clear();
  draw_roster();
  // Esc in the name field cancels: the slot stays empty.
  if (!frontend_text_entry(48, 30, 100, career.pilot.name)) {
    roster_pilot_clear();
    return;
  }
  // An accepted but empty name still enrols, under a default name.
  if (!career.pilot.name[0]) std::strcpy(career.pilot.name, "Comrade");
  career.pilot.active = 1;
  g_enrolling = true;
}

}  // namespace

void frontend_roster_help() {
  draw_fill(0, 171, 164, 29, 44, SOLID);
  draw_fill(0, 171, 164, 29, 43, 90);
  draw_fill(168, 100, 152, 100, 218, SOLID);
  // Enter's help line reads differently for an active pilot. The rank lines appear only while
  // enrolling and the delete line only for an active pilot, which is exactly when those keys act.
  bool active = career.pilot.active != 0;
  draw_text_colour = 15;
  draw_text(184, 104, active ? "\x1d to Accept pilot" : "\x1d to Enter pilot name");
  draw_text(184, 115, "\x1f for Next pilot");
  draw_text(184, 126, "\x1e for Previous pilot");
  if (g_enrolling) {
    draw_text(184, 137, "\x16 to Advance rank");
    draw_text(184, 148, "\x15 to Reduce rank");
  }
  if (active) draw_text(184, 159, "D to Delete pilot");
  draw_text(184, 170, "L to Load from disk");
  draw_text(184, 181, "S to Save to disk");
  draw_text_colour = 0;
  draw_text(56, 158, "\x1a \x19 More");
  textbox_draw(174, nullptr, textbox.inner_x, textbox.inner_y, textbox.inner_w, textbox.inner_h);
}

bool frontend_roster() {
  g_enrolling = false;
  frontend_medal_sheet_load();
  draw_roster();
  bool result = false;
  for (bool done = false; !done;) {
    KeyCode key = keys_wait();
    CareerPilot& p = career.pilot;
    int slot = career.slot;
    switch (key) {
      case KEY_ENTER:
        // Enter on an active pilot leaves with true; on an empty slot it enrols and then redraws.
        if (p.active) {
          result = done = true;
          continue;
        }
        enrol();
        break;
      case '+':
      case '=':
      case KEY_KP_PLUS:
        // Rank stays within 0..6 and moves only while enrolling.
        if (g_enrolling && p.rank < 6) p.rank++;
        break;
      case '-':
      case '_':
      case KEY_KP_MINUS:
        if (g_enrolling && p.rank > 0) p.rank--;
        break;
      case 'D':
      case 'd':
        // Delete does nothing on an empty slot, and only 'y' or 'Y' at the prompt clears the
        // pilot.
        if (!p.active) continue;
        g_enrolling = false;
        if (KeyCode answer = frontend_prompt("DELETE THIS CHARACTER? (PRESS 'Y' TO CONFIRM.)"); answer == 'y' || answer == 'Y')
          roster_pilot_clear();
        break;
      case 'L':
      case 'l':
        g_enrolling = false;
        roster_load(false);
        break;
      case 'S':
      case 's':
        g_enrolling = false;
        frontend_save_roster();
        continue;  // no redraw: a failure's box puts back what it covered
      case KEY_UP:
      case KEY_LEFT:
        // Slots run 0..3; a move past either end is ignored without a redraw.
        if (slot <= 0) continue;
        g_enrolling = false;
        roster_pilot_store_select(slot - 1);
        break;
      case KEY_RIGHT:
      case KEY_DOWN:
        if (slot >= 3) continue;
        g_enrolling = false;
        roster_pilot_store_select(slot + 1);
        break;
      case KEY_PGUP:
      case KEY_PGDN:
        // Paging redraws only the help and medals, and only when the text box actually paged.
        if (!textbox_page_key(key)) continue;
        frontend_roster_help();
        frontend_draw_medals(1);
        continue;
      case KEY_ESC:
        done = true;
        continue;
      default:
        continue;
    }
    draw_roster();
  }
  // The career's tier follows the rank as the screen leaves it, whichever key ended it.
  career.tier = uint8_t(roster_tier(career.pilot.rank));
  frontend_medal_sheet_free();
  frontend_reset_drawing();
  return result;
}

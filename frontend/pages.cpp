/*
 * Shows the paged briefing before a flight and the debrief after it. frontend_briefing and
 * frontend_debrief copy the mission's text into a file-level buffer and pass it to
 * frontend_text_page. That function sets up the textbox on the buffer, draws the background
 * picture and reads keys until Enter on the last page or Esc. Before the debrief text, a pending
 * promotion may be offered, the verdict's picture may be shown and the pilot may be cleared. After
 * each page move, draw_page redraws the box that matches the page's kind.
 */
#include "frontend/pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/pic.h"
#include "core/strings.h"
#include "core/text.h"
#include "core/textbox.h"
#include "frontend/career.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "frontend/widgets.h"
#include "gameimage/mission.h"

namespace {

constexpr int S_BRIEFING = 87;
constexpr int S_DEBRIEFING = 90;
constexpr int SOLID = 0xFF;
constexpr const char* PROMOTION_OFFER =
    "\n\nYou have been offered a promotion.  This will mean greater risks and greater responsibility.\n\n"
    "Do you wish to accept (y or n)?";

char g_briefing[TEXTBOX_BUFFER_SIZE];
char g_debrief[TEXTBOX_BUFFER_SIZE];

void draw_debrief_box(const char* help) {
  textbox_draw(174, strings_get(S_DEBRIEFING), textbox.inner_x, textbox.inner_y, textbox.inner_w, textbox.inner_h);
  frontend_draw_medals(0);
  draw_text_colour = 4;
  draw_text(56, 158, help);
}

void promotion_offer() {
  draw_fill(0, 178, 164, 20, 1, SOLID);
  textbox_set_text(PROMOTION_OFFER);
  draw_debrief_box("\x1a\x19 More");
  for (;;) {
    KeyCode key = keys_wait();
    if (key == 'n') {
      career.promotion_pending = 0;
      break;
    }
    if (key == 'y') {
      career.promotion_pending = 0;
      if (career.pilot.rank < 6) career.pilot.rank++;
      career.pilot.loadout_chosen = 0;  // the new rank's default loadout applies
      career.tier = uint8_t(roster_tier(career.pilot.rank));
      break;
    }
  }
  career.pilot.promo_points = 0;
  pic_show_named("enroll");
}

void draw_page(int briefing) {
  if (briefing) {
    textbox_draw(48, strings_get(S_BRIEFING), textbox.inner_x, textbox.inner_y, textbox.inner_w, textbox.inner_h);
    draw_text_colour = 4;
    draw_text(44, 184, "\x1a\x19 More             \x1d Continue");
  } else {
    draw_debrief_box("\x1a\x19 More");
  }
}

// The verdict's picture (none: the screen as it is) until a key.
void show_picture(const char* picture) {
  if (picture) {
    frontend_reset_drawing();
    pic_show_named(picture);
  }
  keys_present();
  keys_flush();
  keys_wait();
}

}  // namespace

bool frontend_text_page(char* page, int briefing, int x, int y, int w, int h) {
  textbox_setup(x, y, w, h, 0, 0, page);
  frontend_reset_drawing();
  if (!briefing) {
    pic_show_named("enroll");
    frontend_medal_sheet_load();
    // The offer is made only below rank 6, so an accepted offer always has room to raise the rank.
    if (career.pilot.rank <= 5 && career.promotion_pending) promotion_offer();
  } else {
    pic_show_named("clipB");
    career_loadout_to_stations(career.pilot.loadout, true);
  }
  text_expand();
  textbox_set_text(page);
  draw_page(briefing);
  draw_text_colour = 4;
  keys_flush();
  bool result = false;
  for (bool done = false; !done;) {
    KeyCode key = keys_wait();
    bool moved = false;
    switch (key) {
      case KEY_ENTER:
        if (!textbox_has_next()) {
          // continue jumps to the loop test, which sees done and leaves without the redraw below.
          // This is the only case that returns true.
          result = done = true;
          continue;
        }
        moved = textbox_next_page();
        break;
      case 'S':
      case 's':
        frontend_save_roster();
        continue;
      // Home steps back one page at a time to the first page, and redraws once if at least one
      // step was taken.
      case KEY_HOME:
        while (textbox_prev_page()) moved = true;
        break;
      case KEY_END:
        // A page's successor is known once the page is drawn.
        while (textbox_next_page()) draw_page(briefing);
        continue;
      case KEY_PGUP:
      case KEY_PGDN:
        moved = textbox_page_key(key);
        break;
      case KEY_ESC:
        done = true;
        continue;
      default:
        continue;
    }
    if (moved) draw_page(briefing);
  }
  if (!briefing) frontend_medal_sheet_free();
  return result;
}

bool frontend_briefing() {
  if (!frontend_mission_prepare()) return false;
  std::memset(g_briefing, 0, sizeof g_briefing);
  // The buffer is zeroed before the fixed-size copy, so any room past MISSION_TEXT_SIZE holds
  // zeros.
  std::memcpy(g_briefing, mission_state.briefing, MISSION_TEXT_SIZE);
  return frontend_text_page(g_briefing, 1, 40, 35, 176, 148);
}

bool frontend_debrief() {
  if (!frontend_mission_prepare()) return false;
  frontend_reset_drawing();
  std::memset(g_debrief, 0, sizeof g_debrief);
  // A mission that does not count for the career is debriefed on a copy,
  // which the flow puts back afterwards.
  if (mission_state.logic && !mission_state.logic->counts_for_career && !roster_snapshot_held()) roster_snapshot();
  DebriefVerdict verdict{};
  career_debrief_evaluate(&verdict, g_debrief);
  // While a copy is held, the debrief page offers no promotion, because promotion_offer runs only
  // when one is pending.
  if (roster_snapshot_held()) career.promotion_pending = 0;
  if (std::getenv("ZR_DEBRIEF_TRACE")) {
    std::fprintf(stderr, "debrief: success %d dead %d picture %s mission score %d\n", verdict.success, verdict.dead,
                 verdict.picture ? verdict.picture : "-", int(career.mission_score));
  }
  if (verdict.show_page) {
    if (verdict.picture) {
      show_picture(verdict.picture);
      // A funeral picture clears the pilot before the debrief page. A dead verdict clears it after
      // the page, whichever key ended the page.
      if (std::strcmp(verdict.picture, "funeral") == 0) roster_pilot_clear();
    }
    bool result = frontend_text_page(g_debrief, 0, 8, 20, 144, 136);
    if (verdict.dead) roster_pilot_clear();
    return result;
  }
  // A dead pilot in a mission without a debrief for the dead: the picture only.
  show_picture(verdict.picture);
  roster_pilot_clear();
  return true;
}

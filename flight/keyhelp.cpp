/*
 * Builds and shows the key-help overlay over the flight screen. keyhelp_layout collects every text
 * as a position, colour and string. The keyboard column comes from a fixed table, and each row
 * shows its printed keys unless one of its actions was rebound; one mod action row follows it. The
 * gamepad column is a fixed list while the pad keeps its defaults and is built from the current
 * axes and buttons otherwise, with the take-off recipe under it when it fits. keyhelp_show saves
 * the screen, draws the overlay and pauses game and sound through a modal wait, then resyncs the
 * clock and restores the pixels.
 */
#include "flight/keyhelp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bind.h"
#include "core/draw.h"
#include "core/font.h"
#include "core/screen.h"
#include "flight/game.h"
#include "flight/game_session.h"
#include "sound/sound.h"

// Each row holds the keys as printed by default, a description, and the actions whose bindings
// decide whether the printed keys still hold.
const KeyHelpRow keyhelp_keyboard[KEYHELP_KEYBOARD_ROWS] = {
    {"Arrows", "stick (Down = nose up)", {"stick_forward", "stick_back", "stick_left", "stick_right"}},
    {"Keypad 5", "centre the stick", {"stick_centre"}},
    {"1 - 5", "throttle 0/15/30/45/100%", {"throttle_0", "throttle_15", "throttle_30", "throttle_45", "throttle_100"}},
    {"6  `", "throttle +5% / -5%", {"throttle_up", "throttle_down"}},
    {"G  B  V", "gear, brakes, airbrake", {"gear", "brakes", "airbrake"}},
    {"Space", "fire", {"fire"}},
    {"Q  W", "previous / next weapon", {"weapon_prev", "weapon_next"}},
    {"Enter A  S", "next / previous target", {"target_next", "target_prev"}},
    {"D  F", "flare, chaff", {"flare", "chaff"}},
    {"E  R", "jammers", {"jammer_e", "jammer_r"}},
    {"Z  sh-Z", "next / prev waypoint", {"waypoint_next", "waypoint_prev"}},
    {"T", "time x2", {"time_x2"}},
    {"F1 F2 F3", "cockpit, reverse, map", {"view_cockpit", "view_reverse", "map"}},
    {"F4 F5 F6",
     "side, chase, track (+shift)",
     {"view_side", "view_chase", "view_track", "view_side2", "view_front", "view_orbit"}},
    {"F7 F8", "player/target views", {"view_to_target", "view_from_target"}},
    {"F9 F10", "overhead, target cockpit", {"view_overhead", "view_target"}},
    {"+  -", "zoom", {"zoom_in", "zoom_out"}},
    {"^Arrows", "look around", {"look_up", "look_down", "look_left", "look_right"}},
    {"Bksp  H", "panel, HUD colour", {"panel", "hud_colour_next"}},
    {",  .", "RWR scope range", {"rwr_range_up", "rwr_range_down"}},
    {"Esc", "menu bar", {"menu"}},
    {"^P  ^Q", "pause, end mission", {"pause", "end_mission"}},
    {"sh-C  ^C", "eject, quit", {"eject", "quit"}},
};

// Its keys also go through keyhelp_binding_text, so rebound keys show here too.
const KeyHelpRow keyhelp_takeoff[KEYHELP_TAKEOFF_ROWS] = {
    {"5", "full power, wait for speed", {"throttle_100"}},
    {"Down x2", "rotate", {"stick_back"}},
    {"G", "gear up when climbing", {"gear"}},
    {"Keypad 5", "level the stick", {"stick_centre"}},
};

namespace {

struct PadRow {
  const char* keys;
  const char* description;
};
// Shown only while every gamepad binding and axis is at its default.
constexpr PadRow PAD_DEFAULT[] = {
    {"L stick", "stick"},       {"R stick", "look (click: centre)"}, {"RT  LT", "throttle up / down"},
    {"A", "fire"},              {"B", "next target"},                {"X  Y", "gear, brakes"},
    {"LB  RB", "prev / next weapon"}, {"Pad up/dn", "cockpit, chase"}, {"Pad l/r", "airbrake, waypoint"},
    {"Back", "menu bar"},       {"Start", "pause"},                  {"L click", "flare"},
};

constexpr KeyCode KEY_HELP = 0x8600;  // F12
constexpr uint8_t DIM_PATTERN = 0x5A;
constexpr uint8_t COLOUR_PANEL = 0, COLOUR_TITLE = 12, COLOUR_KEYS = 14, COLOUR_TEXT = 15;
constexpr int ROW_Y = 13, ROW_STEP = 7;
constexpr int KEYS_X = 8, TEXT_X = 52, KEYS_CHARS = 10, TEXT_CHARS = 29;
constexpr int PAD_KEYS_X = 168, PAD_TEXT_X = 208, PAD_KEYS_CHARS = 9, PAD_TEXT_CHARS = 27;
constexpr int MOD_ROW_Y = 174;
// The take-off block needs a title, one empty row and four entries: with 18 pad rows the title
// falls on row 19 and the last entry on y 174, above the hint at y 181.
constexpr int PAD_MAX_ROWS = 24, PAD_ROWS_WITH_TAKEOFF = 18;
constexpr int HINT_X = 168, HINT_Y = 181;

// The overlay's texts in drawing order.
std::vector<KeyHelpText>* g_out = nullptr;

void text(int x, int y, const char* s, size_t chars, uint8_t colour) {
  // Each string is cut to chars characters.
  g_out->push_back({int16_t(x), int16_t(y), colour, std::string(s, std::min(std::strlen(s), chars))});
}

void keyboard_row(int y, const char* keys, const char* description) {
  text(KEYS_X, y, keys, KEYS_CHARS, COLOUR_KEYS);
  text(TEXT_X, y, description, TEXT_CHARS, COLOUR_TEXT);
}

void pad_row(int row, const char* keys, const char* description) {
  const int y = ROW_Y + ROW_STEP * row;
  text(PAD_KEYS_X, y, keys, PAD_KEYS_CHARS, COLOUR_KEYS);
  text(PAD_TEXT_X, y, description, PAD_TEXT_CHARS, COLOUR_TEXT);
}

bool pad_is_default() {
  for (int i = 0; i < bind_action_count(); i++)
    if (!bind_action_is_default(bind_action_name(i), BIND_GAMEPAD)) return false;
  const AxisConfig* a = bind_pad_axes();
  // The default axes are stick 0 and 1 and look 2 and 3, with a stepped throttle.
  return a->stick_x == 0 && a->stick_y == 1 && a->look_x == 2 && a->look_y == 3 && a->throttle_mode == THROTTLE_STEP;
}

// The gamepad column; the number of rows it holds.
int pad_column() {
  if (pad_is_default()) {
    int row = 0;
    for (const PadRow& r : PAD_DEFAULT) pad_row(row++, r.keys, r.description);
    return row;
  }
  const AxisConfig* a = bind_pad_axes();
  int rows = 0;
  char keys[48];
  std::snprintf(keys, sizeof keys, "%s/%s", bind_axis_display_name(a->stick_x), bind_axis_display_name(a->stick_y));
  pad_row(rows++, keys, "stick");
  // The look row appears only if at least one look axis is assigned (index 0 or more).
  if (a->look_x >= 0 || a->look_y >= 0) {
    std::snprintf(keys, sizeof keys, "%s/%s", bind_axis_display_name(a->look_x), bind_axis_display_name(a->look_y));
    pad_row(rows++, keys, "look");
  }
  if (a->throttle_mode == THROTTLE_ABSOLUTE) {
    const char* name = bind_axis_display_name(a->throttle_axis);
    const char* description = a->throttle_invert ? "throttle (inverted)" : "throttle";
    // An absolute throttle whose axis name is "?" shows only its description, in the title colour,
    // at the keys' x.
    if (std::strcmp(name, "?") == 0)
      text(PAD_KEYS_X, ROW_Y + ROW_STEP * rows, description, PAD_TEXT_CHARS, COLOUR_TITLE);
    else
      pad_row(rows, name, description);
    rows++;
  } else if (a->throttle_mode == THROTTLE_STEP) {
    pad_row(rows++, "RT  LT", "throttle up / down");
  }
  // Each action with a gamepad button adds a row until 24 rows are used; actions without a button
  // are left out.
  for (int i = 0; i < bind_action_count() && rows < PAD_MAX_ROWS; i++) {
    char button[48];
    bind_action_text(bind_action_name(i), BIND_GAMEPAD, false, button, sizeof button);
    if (button[0]) pad_row(rows++, button, bind_action_description(i));
  }
  return rows;
}

// The take-off recipe below the gamepad column's t rows (an empty line
// between them).
void takeoff_block(int t) {
  // The title sits on row t's y (ROW_STEP * t + 13), and the entries on the rows after it.
  text(PAD_KEYS_X, ROW_STEP * t + 13, "TAKE-OFF", PAD_TEXT_CHARS, COLOUR_TITLE);
  for (int k = 0; k < KEYHELP_TAKEOFF_ROWS; k++) {
    char keys[32];
    keyhelp_binding_text(&keyhelp_takeoff[k], keys, sizeof keys);
    const int y = ROW_STEP * t + 20 + ROW_STEP * k;
    text(PAD_KEYS_X, y, keys, PAD_KEYS_CHARS, COLOUR_KEYS);
    text(PAD_TEXT_X, y, keyhelp_takeoff[k].description, PAD_TEXT_CHARS, COLOUR_TEXT);
  }
}

// The first mod action other than the help itself gets the one mod row.
void mod_row() {
  // Actions from the built-in count on are mod actions; only the first that is not "help" gets the
  // row at y 174, shown as its bare description in the title colour if it has no keyboard key.
  for (int i = bind_builtin_action_count(); i < bind_action_count(); i++) {
    const char* name = bind_action_name(i);
    if (std::strcmp(name, "help") == 0) continue;
    char keys[64];
    bind_action_text(name, BIND_KEYBOARD, true, keys, sizeof keys);
    if (keys[0])
      keyboard_row(MOD_ROW_Y, keys, bind_action_description(i));
    else
      text(KEYS_X, MOD_ROW_Y, bind_action_description(i), TEXT_CHARS, COLOUR_TITLE);
    return;
  }
}

}  // namespace

const char* keyhelp_binding_text(const KeyHelpRow* row, char* buffer, size_t size) {
  // A null buffer or a zero size returns the buffer untouched.
  if (!buffer || size == 0) return buffer;
  bool rebound = false;
  // One rebound action switches the whole row to the current bindings.
  for (const char* action : row->actions)
    if (action && !bind_action_is_default(action, BIND_KEYBOARD)) rebound = true;
  std::string out;
  if (!rebound) {
    out = row->keys;
  } else {
    // The current keys in the row's action order, joined by spaces, with "-" for an unbound
    // action.
    for (const char* action : row->actions) {
      if (!action) continue;
      char key[32];
      bind_action_text(action, BIND_KEYBOARD, false, key, sizeof key);
      if (!out.empty()) out += ' ';
      out += key[0] ? key : "-";
    }
  }
  // Cut to size - 1 bytes and always terminated.
  const size_t n = std::min(out.size(), size - 1);
  std::memcpy(buffer, out.data(), n);
  buffer[n] = 0;
  return buffer;
}

std::vector<KeyHelpText> keyhelp_layout() {
  std::vector<KeyHelpText> out;
  g_out = &out;
  text(KEYS_X, 6, "KEYBOARD", KEYS_CHARS, COLOUR_TITLE);
  for (int i = 0; i < KEYHELP_KEYBOARD_ROWS; i++) {
    char keys[64];
    keyhelp_binding_text(&keyhelp_keyboard[i], keys, sizeof keys);
    keyboard_row(ROW_Y + ROW_STEP * i, keys, keyhelp_keyboard[i].description);
  }
  mod_row();
  text(PAD_KEYS_X, 6, "GAMEPAD", PAD_TEXT_CHARS, COLOUR_TITLE);
  const int rows = pad_column();
  // The take-off recipe is added only if the pad column leaves room, one empty row below it.
  if (rows <= PAD_ROWS_WITH_TAKEOFF) takeoff_block(rows + 1);
  char keys[24], hint[64];
  // The closing hint names the key bound to "help", or F12 when it has none.
  bind_action_text("help", BIND_KEYBOARD, true, keys, sizeof keys);
  std::snprintf(hint, sizeof hint, "%s or any key: close", keys[0] ? keys : "F12");
  text(HINT_X, HINT_Y, hint, sizeof hint, COLOUR_TITLE);
  // Cleared before returning: out is a local, so the pointer would dangle afterwards.
  g_out = nullptr;
  return out;
}

void keyhelp_draw(GameContext* ctx) {
  // The draw module's target, clip, text colour and font are saved here and restored at the end.
  // ctx->screen must be set; keyhelp_show checks it.
  uint8_t* const target = draw_target();
  const ClipRect clip = draw_clip();
  const uint8_t colour = draw_text_colour;
  const Font* font = font_current();
  draw_set_target(&ctx->screen->pixels[0][0]);
  draw_reset_clip();
  font_load_all();
  // The game shows through, dimmed, around a solid panel.
  draw_fill(0, 0, SCREEN_W, SCREEN_H, COLOUR_PANEL, DIM_PATTERN);
  // The solid panel leaves a 2 px dimmed border and is outlined in the title colour.
  draw_fill(2, 2, 316, 196, COLOUR_PANEL, 255);
  draw_rect_outline(2, 2, 316, 196, COLOUR_TITLE);
  font_select(&font_4x6);
  // Each text sets the draw colour before it is drawn, in layout order.
  for (const KeyHelpText& t : keyhelp_layout()) {
    draw_text_colour = t.colour;
    draw_text(t.x, t.y, t.text.c_str());
  }
  font_select(font);
  draw_text_colour = colour;
  // The saved clip holds inclusive corners, so width and height are the difference plus 1.
  draw_set_clip(clip.x0, clip.y0, clip.x1 - clip.x0 + 1, clip.y1 - clip.y0 + 1);
  draw_set_target(target);
}

bool keyhelp_show(GameContext* ctx, KeyCode key) {
  // Only the help key is consumed; any other key, or a missing screen, returns false and leaves
  // the key to the caller.
  if (key != KEY_HELP || !ctx->screen) return false;
  // Put back byte for byte once the overlay closes.
  uint8_t* const pixels = &ctx->screen->pixels[0][0];
  const std::vector<uint8_t> saved(pixels, pixels + sizeof ctx->screen->pixels);
  keyhelp_draw(ctx);
  // The game waits paused, as for the pause key, and the time spent here
  // does not count.
  ctx->paused = 1;
  sound_pause();
  game_modal_wait(ctx);
  sound_resume();
  ctx->paused = 0;
  game_clock_sync();
  std::copy(saved.begin(), saved.end(), pixels);
  return true;
}

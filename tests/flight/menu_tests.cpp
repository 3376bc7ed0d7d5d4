// The in-flight menu bar: the records read from the game image (far
// pointers, cut texts, the wide menu moved left, bad pointers), the command
// of each (menu, item) with its effect on the flight and the career, moves
// along the edges by key script, the check marks, an item row with '#' and
// '*', and the frame left as it was.
#include "flight/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/keycode.h"
#include "flight/cockpit.h"
#include "flight/game.h"
#include "flight/game_input.h"
#include "flight/game_views.h"
#include "gameimage/exe.h"
#include "synthgame/cockpit_data.h"
#include "tests/flight/panel_fixture.h"

namespace {

// Runs the menu on the keys (then no more keys, which closes it like Esc).
int run_keys(GameContext* ctx, const std::vector<KeyCode>& keys) {
  // Clearing first means nothing left from an earlier run or case can come before these keys and
  // shift the script's moves.
  game_queues_clear();
  for (KeyCode k : keys) game_key_push(k);
  return menu_run(ctx);
}

std::vector<KeyCode> repeat(KeyCode key, int times, std::vector<KeyCode> then = {}) {
  // Builds `times` copies of the key and then appends `then`; for example repeat(KEY_DOWN, 4,
  // {KEY_ENTER}) gives Down, Down, Down, Down, Enter.
  std::vector<KeyCode> out(size_t(times), key);
  out.insert(out.end(), then.begin(), then.end());
  return out;
}

// A copy of the game image whose menu tables a test changes; the menus are
// read again from the real one afterwards.
class MenuImage : public ImageCopy {
 public:
  // The real image must be back in place before the bar is read again. Otherwise the next test
  // would keep the records of the patched copy.
  ~MenuImage() {
    restore();
    menu_bar_load();
  }
};

}  // namespace

TEST(Menu, BarFromTheGameImage) {
  GameDataScope data;
  menu_bar_load();
  const std::vector<SynthMenu> menus = synth_menus();
  ASSERT_EQ(menu_count(), 5);
  struct Want {
    int title_x, box_x;
  };
  // Titles 8 pixels apart; the options menu, 45 characters wide from x 124,
  // would end past the screen: moved left by 8.
  const Want want[5] = {{8, 8}, {32, 32}, {60, 60}, {96, 96}, {124, 116}};
  // Each title starts where the one before it ends: title_x of the next equals title_x plus
  // title_w. With box_w = 45 * 4 + 24 = 204, the last box at x 124 would end at 328, so it moves
  // to 116 and ends at exactly 320.
  for (int m = 0; m < 5; m++) {
    const MenuRecord* r = menu_record(m);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->title, menus[size_t(m)].title);
    EXPECT_EQ(r->title_x, want[m].title_x) << m;
    EXPECT_EQ(r->title_w, int(std::strlen(r->title)) * 4 + 8) << m;
    EXPECT_EQ(r->box_x, want[m].box_x) << m;
    EXPECT_EQ(r->box_y, 9);
    // Box sizes come from the record: four pixels per character plus 24 in width, and nine pixel
    // rows per item plus 2 in height.
    EXPECT_EQ(r->box_w, menus[size_t(m)].width * 4 + 24) << m;
    ASSERT_EQ(r->item_count, int(menus[size_t(m)].items.size())) << m;
    EXPECT_EQ(r->box_h, r->item_count * 9 + 2) << m;
    // The views menu's items come through a far pointer of their own paragraph.
    for (int i = 0; i < r->item_count; i++) EXPECT_EQ(r->items[i], menus[size_t(m)].items[size_t(i)]) << m << " " << i;
  }
  EXPECT_EQ(menu_record(4)->box_x + menu_record(4)->box_w, 320);
}

TEST(Menu, BadTablesGiveCutOrEmptyRecords) {
  GameDataScope data;
  struct Case {
    const char* name;
    std::function<void(MenuImage&)> patch;
    std::function<void()> check;
  };
  // The patches below write the title's offset at +0, the items' offset and segment at +2 and +4,
  // and the item count as a byte at +6.
  const uint32_t rec0 = MENU_RECORDS_AT, rec1 = MENU_RECORDS_AT + MENU_RECORD;
  const Case cases[] = {
      {"a pointer below the image", [&](MenuImage& i) { i.ds16(rec0 + 4, 0xF000), i.ds16(rec0 + 2, 0x10); },
       [] {
         // The item count is kept, but every text that cannot be reached through the pointer reads
         // as empty.
         for (int k = 0; k < menu_record(0)->item_count; k++) EXPECT_STREQ(menu_record(0)->items[k], "");
       }},
      {"a pointer past the image", [&](MenuImage& i) { i.ds16(rec1 + 4, 0x4000), i.ds16(rec1 + 2, 0x2000); },
       [] {
         // A bad pointer in menu 1 empties only that menu's texts; menu 2's items still load from
         // their own pointer.
         EXPECT_EQ(menu_record(1)->item_count, 4);
         for (int k = 0; k < 4; k++) EXPECT_STREQ(menu_record(1)->items[k], "");
         EXPECT_STREQ(menu_record(2)->items[0], " Keyboard");  // the next menu is its own
       }},
      {"long title, long item, too many items, too many menus",
       [&](MenuImage& i) {
         i.text(0x1900, "A TITLE OF TWENTY-TWO");
         i.ds16(rec0, 0x1900);
         i.text(0x1920, " an item of well over thirty-nine characters");
         i.ds16(rec0 + 2, 0x1920), i.ds16(rec0 + 4, uint16_t(EXE_DS_BASE >> 4));
         i.ds8(rec0 + 6, 20);
         // The count asks for nine menus, but only five records are ever built.
         i.ds16(MENU_COUNT_AT, 9);
       },
       [] {
         EXPECT_EQ(menu_count(), 5);
         // The title is cut to 15 characters, the item text to 39 and the item count of 20 to 16.
         EXPECT_STREQ(menu_record(0)->title, "A TITLE OF TWEN");
         EXPECT_EQ(menu_record(0)->item_count, 16);
         EXPECT_STREQ(menu_record(0)->items[0], " an item of well over thirty-nine chara");
         // The next title follows the cut one: 8 + (15 * 4 + 8) = 76.
         EXPECT_EQ(menu_record(1)->title_x, 8 + 15 * 4 + 8);
       }},
      {"an image too short for the table", [](MenuImage& i) { i.shorten(EXE_DS_BASE + MENU_COUNT_AT); },
       [] { EXPECT_EQ(menu_count(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps patches from carrying over, and its destructor reloads the
    // bar from the real image.
    MenuImage image;
    c.patch(image);
    menu_bar_load();
    c.check();
  }
  // With no menus the bar still opens and closes.
  {
    MenuImage image;
    // An image that ends 16 bytes into the data segment leaves no table at all, yet moves and
    // Enter with no menus still return 1.
    image.shorten(EXE_DS_BASE + 16);
    menu_bar_load();
    BareSession s;
    EXPECT_EQ(run_keys(s.ctx.get(), {KEY_RIGHT, KEY_DOWN, KEY_ENTER}), 1);
  }
}

TEST(Menu, CommandsChangeTheFlightAndTheCareer) {
  GameDataScope data;
  menu_bar_load();
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    int result;
    std::function<bool(const GameContext*)> done;
  };
  const Case cases[] = {
      {"end the flight", {KEY_ENTER}, 1, [](const GameContext* c) { return c->end_second == 0; }},
      {"quit, scripted: no prompt", {KEY_DOWN, KEY_ENTER}, 1,
       [](const GameContext* c) { return c->end_second == GAME_NO_END; }},
      {"about box waits for a key", {KEY_END, KEY_ENTER, 'x'}, 1,
       [](const GameContext*) { return game_keys.count == 0; }},
      {"sound on", {KEY_RIGHT, KEY_ENTER}, 1, [](const GameContext*) { return career.options.sound_flags == 0x01; }},
      {"sound off", {KEY_RIGHT, KEY_DOWN, KEY_ENTER}, 1,
       [](const GameContext*) { return career.options.sound_flags == 0x00; }},
      {"flight sounds", {KEY_RIGHT, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 1,
       [](const GameContext*) { return career.options.sound_flags == 0x02; }},
      {"warning tones: End", {KEY_RIGHT, KEY_END, KEY_ENTER}, 1,
       [](const GameContext*) { return career.options.sound_flags == 0x04; }},
      {"mouse control", {KEY_RIGHT, KEY_RIGHT, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 1,
       [](const GameContext* c) { return c->control_type == 3 && career.options.control == 3; }},
      {"rear view", {KEY_LEFT, KEY_LEFT, KEY_DOWN, KEY_ENTER}, 1,
       [](const GameContext* c) { return c->view_mode == VIEW_REAR && !c->forward_view; }},
      {"the map is the F3 key's command", {KEY_LEFT, KEY_LEFT, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 1,
       [](const GameContext* c) { return game_command_pop() == 0x3D00 && c->view_mode == VIEW_COCKPIT; }},
      {"zoom out", {KEY_LEFT, KEY_LEFT, KEY_END, KEY_ENTER}, 1, [](const GameContext* c) { return c->zoom == 6; }},
      {"detail low", {KEY_LEFT, KEY_ENTER}, 1, [](const GameContext*) { return career.options.detail == 0; }},
      {"cockpit speed 1: gauges every 32 ticks", repeat(KEY_DOWN, 4, {KEY_ENTER}), 1,
       [](const GameContext*) { return career.options.cockpit_speed == 1 && cockpit_timer_step(64) == 32; }},
      {"easy landings", repeat(KEY_DOWN, 6, {KEY_ENTER}), 1,
       [](const GameContext* c) {
         // The one item sets the career option, the career's score flag and the flight model's
         // landing-check switch together.
         return career.options.easy_landings == 1 && career.easy_landings_score == 1 && c->fm.landing_checks_off == 1;
       }},
      {"flicker", repeat(KEY_DOWN, 7, {KEY_ENTER}), 1, [](const GameContext*) { return career.options.flicker == 1; }},
      {"Esc runs nothing", {KEY_DOWN, KEY_ESC}, 1,
       [](const GameContext* c) { return c->end_second == GAME_NO_END && career.options.sound_flags == 0; }},
      {"the script's end closes like Esc", {KEY_RIGHT}, 1,
       [](const GameContext* c) { return c->end_second == GAME_NO_END && career.options.sound_flags == 0; }},
  };
  for (const Case& c : cases) {
    BareSession s;
    GameContext* ctx = s.ctx.get();
    roster_defaults();
    // The career is global, so each case starts from the same options; the Esc cases rely on
    // sound_flags being 0 to show that nothing ran.
    career.options.sound_flags = 0;
    career.options.detail = 2;
    career.options.cockpit_speed = 2;
    career.options.easy_landings = 0;
    career.options.flicker = 0;
    // The options menu opens with Left from the first.
    std::vector<KeyCode> keys = c.keys;
    const std::string name = c.name;
    // These three items are in the options menu, which Left reaches by wrapping from menu 0 to the
    // last. For "flicker" the keys become Left, seven Downs and Enter, which selects item 7.
    if (name.find("cockpit speed") == 0 || name == "easy landings" || name == "flicker")
      keys.insert(keys.begin(), KEY_LEFT);
    EXPECT_EQ(run_keys(ctx, keys), c.result) << c.name;
    EXPECT_TRUE(c.done(ctx)) << c.name;
  }
  // Zoom in: item 13 of the views menu.
  BareSession s;
  // Two Lefts go from menu 0 to 4 and then to 3, the views menu.
  std::vector<KeyCode> keys = {KEY_LEFT, KEY_LEFT};
  for (KeyCode k : repeat(KEY_DOWN, 13, {KEY_ENTER})) keys.push_back(k);
  EXPECT_EQ(run_keys(s.ctx.get(), keys), 1);
  // Zoom in gives 8, where zoom out in the cases above gives 6.
  EXPECT_EQ(s.ctx->zoom, 8);
}

TEST(Menu, MovesStopOrWrapAtTheEdges) {
  GameDataScope data;
  menu_bar_load();
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    uint8_t sound_flags;  // the sound menu's commands show where the keys led
  };
  // The sound items set 0x01, 0x00, 0x02 and 0x04 in order. "Home after End" goes End, Home, Down
  // and so lands on item 1, which gives 0x00.
  const Case cases[] = {
      {"Up on item 0 stays", {KEY_RIGHT, KEY_UP, KEY_ENTER}, 0x01},
      {"Down on the last stays", {KEY_RIGHT, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 0x04},
      {"Left on menu 0 opens the last, Right on the last menu 0", {KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER}, 0x01},
      {"a new menu highlights item 0", {KEY_RIGHT, KEY_END, KEY_RIGHT, KEY_LEFT, KEY_ENTER}, 0x01},
      {"Home after End", {KEY_RIGHT, KEY_END, KEY_HOME, KEY_DOWN, KEY_ENTER}, 0x00},
      {"other keys do nothing", {KEY_RIGHT, 'q', KEY_F1, KEY_CTRL_C, KEY_ENTER}, 0x01},
  };
  for (const Case& c : cases) {
    BareSession s;
    // Reset each time because the career's options outlive the session.
    career.options.sound_flags = 0;
    EXPECT_EQ(run_keys(s.ctx.get(), c.keys), 1) << c.name;
    EXPECT_EQ(career.options.sound_flags, c.sound_flags) << c.name;
  }
}

TEST(Menu, CheckMarksShowTheState) {
  GameDataScope data;
  menu_bar_load();
  BareSession s;
  GameContext* ctx = s.ctx.get();
  career.options.sound_flags = 0x05;
  career.options.detail = 1;
  career.options.cockpit_speed = 0;
  career.options.easy_landings = 1;
  career.options.flicker = 0;
  ctx->control_type = GAME_CONTROL_MOUSE;
  ctx->view_mode = VIEW_CHASE;
  // Opening and closing the bar with Esc is enough for the first character of each item to show
  // the check mark from the current state.
  run_keys(ctx, {KEY_ESC});
  auto marked = [](int m, int i) { return menu_record(m)->items[i][0] == MENU_CHECK; };
  // sound_flags 0x05 holds both the 0x01 and 0x04 bits, so items 0 and 3 are marked.
  const bool sound[4] = {true, false, false, true};
  for (int i = 0; i < 4; i++) EXPECT_EQ(marked(1, i), sound[i]) << i;
  for (int i = 0; i < 4; i++) EXPECT_EQ(marked(2, i), i == 2) << i;
  for (int i = 0; i < 15; i++) EXPECT_EQ(marked(3, i), i == 5) << i;
  // detail 1 marks item 1, cockpit speed 0 marks item 3, easy landings marks item 6, and flicker 0
  // leaves item 7 blank.
  const bool options[8] = {false, true, false, true, false, false, true, false};
  for (int i = 0; i < 8; i++) EXPECT_EQ(marked(4, i), options[i]) << i;
  EXPECT_EQ(menu_record(0)->items[0][0], ' ');  // the game menu has no marks
}

TEST(Menu, ItemRowsExpandHashesAndDrawSeparators) {
  PanelSession s;
  menu_bar_load();
  draw_set_target(s.pixels());
  draw_reset_clip();
  const MenuRecord* r = menu_record(3);
  // A background of colour 3 keeps the drawn colours 0, 12 and 15 apart from untouched pixels.
  std::memset(s.pixels(), 3, SCREEN_W * SCREEN_H);
  // Item 12, " #Ride weapon*": four blanks for the '#', no '*', a line below.
  menu_draw_item(false, 12, 3);
  // Rows start at box_y + 1 = 10 and are nine pixels tall, so item 12 starts at 118. Its text sits
  // two rows down and its separator on the row at y + 8.
  const int y = 10 + 9 * 12;
  EXPECT_TRUE(text_at(s.pixels(), "     Ride weapon ", r->box_x + 12, y + 2, 0));
  // The separator covers the whole inside width, leaving out only the box's two border columns.
  EXPECT_EQ(count_colour(s.pixels(), r->box_x + 1, y + 8, r->box_w - 2, 1, 0), r->box_w - 2);
  EXPECT_EQ(count_colour(s.pixels(), r->box_x + 8, y, r->width * 4 + 8, 8, 12) > 0, true);
  // Highlighted: white on black, no separator for an item without '*'.
  menu_draw_item(true, 13, 3);
  // Item 13 is the next row, nine pixels lower, drawn in colour 15 for the highlight.
  EXPECT_TRUE(text_at(s.pixels(), "     Zoom in", r->box_x + 12, y + 11, 15));
  // No black appears on the separator row of item 13 within its first seven inside columns.
  EXPECT_EQ(count_colour(s.pixels(), r->box_x + 1, y + 17, 7, 1, 0), 0);
}

TEST(Menu, ClosingLeavesTheFrameAsItWas) {
  PanelSession s;
  menu_bar_load();
  // A pattern that changes from pixel to pixel and row to row means any byte the menu draws over
  // and fails to put back makes the frames differ.
  for (int k = 0; k < SCREEN_W * SCREEN_H; k++) s.pixels()[k] = uint8_t(k * 7 + k / 320);
  const std::vector<uint8_t> before(s.pixels(), s.pixels() + SCREEN_W * SCREEN_H);
  // Moves across three menus and End are done before Esc, so every box drawn along the way has to
  // be undone.
  EXPECT_EQ(run_keys(s.ctx, {KEY_RIGHT, KEY_DOWN, KEY_LEFT, KEY_LEFT, KEY_END, KEY_ESC}), 1);
  EXPECT_EQ(std::vector<uint8_t>(s.pixels(), s.pixels() + SCREEN_W * SCREEN_H), before);
  // Quit in a scripted run asks nothing and goes on.
  EXPECT_FALSE(menu_exit_prompt());
  EXPECT_EQ(run_keys(s.ctx, {KEY_DOWN, KEY_ENTER}), 1);
  EXPECT_EQ(std::vector<uint8_t>(s.pixels(), s.pixels() + SCREEN_W * SCREEN_H), before);
}

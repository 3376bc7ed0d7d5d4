// The roster screen by key script: enrolling, the rank while enrolling,
// moving between slots, deleting, saving and loading.
#include "frontend/enroll.h"

#include "tests/frontend/frontend_fixture.h"

namespace {

using RosterScreen = FrontendTest;

TEST_F(RosterScreen, Enrolling) {
  struct Case {
    const char* label;
    const char* keys;
    bool result;
    bool active;
    const char* name;
    int rank;
  };
  const Case cases[] = {
      {"an empty name enrols Comrade", "Enter,Enter,Enter", true, true, "Comrade", 0},
      {"a typed name", "Enter,\"Ivan Px\",BS,Left,\"Petrov\",Enter,Enter", true, true, "Ivan Petrov", 0},
      {"the rank moves while enrolling, within 0 .. 6", "Enter,Enter,-,+,+,+,+,+,+,+,+,KpMinus,Enter", true, true,
       "Comrade", 5},
      {"moving away ends enrolling: + no longer counts", "Enter,Enter,=,Down,Up,+,+,Enter", true, true, "Comrade", 1},
      {"Esc in the name field leaves the slot empty", "Enter,\"Olga\",Esc,Esc", false, false, "", 0},
      {"the name stops at 30 characters", "Enter,\"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii\",Enter,Enter", true, true,
       "iiiiiiiiiiiiiiiiiiiiiiiiiiiiii", 0},
  };
  for (const Case& c : cases) {
    roster_defaults();
    EXPECT_EQ(run(c.keys, frontend_roster), c.result) << c.label;
    EXPECT_EQ(career.pilot.active != 0, c.active) << c.label;
    EXPECT_STREQ(career.pilot.name, c.name) << c.label;
    EXPECT_EQ(career.pilot.rank, c.rank) << c.label;
    EXPECT_EQ(career.tier, roster_tier(c.rank)) << c.label;
  }
  // The name field is as wide as the screen's font lets it be: the 100-pixel
  // field of the roster takes fewer than 30 wide letters.
  roster_defaults();
  run("Enter,\"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\",Enter,Enter", frontend_roster);
  EXPECT_LT(font_text_width(career.pilot.name), 100 - 8);
  EXPECT_GT(std::strlen(career.pilot.name), 10u);
}

TEST_F(RosterScreen, SlotsDeleteSaveAndLoad) {
  // Slots 0 and 2 hold pilots; the cursor starts on slot 0.
  pilot("Anna", 3, 1200);
  roster_pilot_store_select(2);
  pilot("Boris", 1);
  roster_pilot_store_select(0);
  ASSERT_STREQ(career.pilot.name, "Anna");

  EXPECT_TRUE(run("Up,Left,Enter", frontend_roster)) << "no slot above 0";
  EXPECT_EQ(career.slot, 0);
  EXPECT_TRUE(run("Down,Right,Enter", frontend_roster));
  EXPECT_STREQ(career.pilot.name, "Boris");
  EXPECT_FALSE(run("Down,Down,Down,Esc", frontend_roster)) << "no slot below 3";
  EXPECT_EQ(career.slot, 3);
  EXPECT_FALSE(career.pilot.active) << "an empty slot shows a cleared pilot";

  // Delete asks first: only y or Y deletes.
  EXPECT_FALSE(run("Up,D,n,Esc", frontend_roster));
  EXPECT_STREQ(career.pilot.name, "Boris");
  EXPECT_FALSE(run("d,Y,Esc", frontend_roster));
  EXPECT_FALSE(career.pilot.active);

  // S writes the roster, L reads the pilots back (the options stay).
  EXPECT_FALSE(file_exists(cfg_path()));
  EXPECT_FALSE(run("Up,Up,S,Esc", frontend_roster));
  std::vector<uint8_t> saved = read_bytes(cfg_path());
  ASSERT_EQ(saved.size(), ROSTER_FILE_SIZE);
  EXPECT_EQ(saved[11 + 2 * 56], 0) << "slot 2 was deleted";
  EXPECT_EQ(saved[11], 1);
  career.options.detail = 0;
  career.pilot.rank = 6;
  EXPECT_FALSE(run("L,Esc", frontend_roster));
  EXPECT_EQ(career.pilot.rank, 3) << "Anna as saved";
  EXPECT_EQ(career.options.detail, 0) << "the options stay";
  EXPECT_EQ(read_bytes(cfg_path()), saved) << "leaving the screen writes nothing";
}

TEST_F(RosterScreen, PageShowsThePilot) {
  // The pilot page: name, rank, and the summary with the score and medals.
  pilot("Anna", 3, 1200, 0x01);
  run("Esc", frontend_roster);
  const std::vector<uint8_t> with_pilot(&screen_.pixels[0][0], &screen_.pixels[0][0] + sizeof screen_.pixels);
  roster_defaults();
  run("Esc", frontend_roster);
  const std::vector<uint8_t> empty(&screen_.pixels[0][0], &screen_.pixels[0][0] + sizeof screen_.pixels);
  // The text box (8, 30, 144 x 100) and the ribbon at (220, 72) differ.
  auto differs = [&](int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++)
        if (with_pilot[size_t(y * SCREEN_W + x)] != empty[size_t(y * SCREEN_W + x)]) return true;
    return false;
  };
  EXPECT_TRUE(differs(8, 30, 144, 100));
  EXPECT_TRUE(differs(220, 72, 24, 6));
  EXPECT_TRUE(differs(240, 8, 80, 37)) << "three stars on the board";
  EXPECT_FALSE(differs(0, 171, 164, 29));
}

}  // namespace

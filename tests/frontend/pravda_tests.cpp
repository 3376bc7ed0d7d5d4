// The newspaper by key script: its draws, the campaign year and accepting.
#include "frontend/pravda.h"

#include "tests/frontend/frontend_fixture.h"

namespace {

using Pravda = FrontendTest;

TEST_F(Pravda, ThreeDifferentPiecesEvenWhenTheDrawsRepeat) {
  // Face column and row, day, month, the first piece (49 + 0), then picks
  // that keep naming pieces already on the page until a new one comes.
  rng_set_picks("0,0,0,0,0,6,6,0,0,6,1");
  uint32_t before = rng_calls();
  EXPECT_TRUE(run("Enter", frontend_pravda));
  EXPECT_EQ(rng_calls() - before, 11u) << "every repeat was drawn again";
  EXPECT_EQ(career.pilot.pravda_ok, 1);

  // With the time of day due, its draw comes first.
  career.time_of_day_roll = 1;
  rng_set_picks("6");
  before = rng_calls();
  EXPECT_FALSE(run("Esc", frontend_pravda));
  EXPECT_EQ(career.time_of_day, 3);
  EXPECT_EQ(career.pilot.pravda_ok, 0) << "Esc: the newspaper comes again next time";
  EXPECT_GE(rng_calls() - before, 8u);
}

TEST_F(Pravda, TheCampaignYearIsThePilots) {
  struct Case {
    uint32_t score;
    uint8_t medals;
    int year;
    const char* keys;
    int year_after;
  };
  const Case cases[] = {
      {0, 0, 1, "-,-,Enter", 2},           // without a score every year is open
      {0, 0, 0, "-,Enter", 2},
      {0, 0, 2, "+,Enter", 0},
      {500, 0, 1, "-,-,-,Enter", 2},       // with one, the years before the pilot's are closed
      {500, 0, 1, "+,+,KpPlus,Enter", 2},
      {0, 0x04, 2, "+,-,_,=,Enter", 2},    // a medal counts as a score
  };
  for (const Case& c : cases) {
    pilot("Vera", 0, c.score, c.medals, c.year);
    EXPECT_TRUE(run(c.keys, frontend_pravda)) << c.keys;
    EXPECT_EQ(career.pilot.year, c.year_after) << c.score << " " << c.keys;
  }
}

}  // namespace

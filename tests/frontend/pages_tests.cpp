// The briefing and debrief pages by key script: paging, saving, the
// promotion offer, and the debrief of a mission that does not count.
#include "frontend/pages.h"

#include "tests/frontend/frontend_fixture.h"

namespace {

using Pages = FrontendTest;

// A text of three pages in the debrief's box (13 lines to a page) and in the
// briefing's (15).
std::string long_text() {
  std::string t;
  for (int i = 0; i < 35; i++) t += "Line " + std::to_string(i) + "\x01";
  return t;
}

bool show(const std::string& text, int briefing) {
  static char page[1400];
  std::memset(page, 0, sizeof page);
  std::memcpy(page, text.data(), text.size());
  return briefing ? frontend_text_page(page, 1, 40, 35, 176, 148) : frontend_text_page(page, 0, 8, 20, 144, 136);
}

TEST_F(Pages, PagingToTheEnd) {
  pilot("Oleg", 1);
  struct Case {
    const char* keys;
    bool result;
  };
  const Case cases[] = {
      {"Enter,Enter,Enter", true},  // Enter turns the page, and on the last one ends
      {"End,Enter", true},
      {"PgDn,PgDn,PgDn,PgDn,Enter", true},
      {"End,Home,Enter,PgUp,PgDn,Enter,Enter", true},
      {"x,Space,Enter,Esc", false},
  };
  for (int briefing = 0; briefing <= 1; briefing++)
    for (const Case& c : cases) EXPECT_EQ(run(c.keys, [&] { return show(long_text(), briefing); }), c.result) << c.keys;
  // One page: the first Enter ends it.
  EXPECT_TRUE(run("Enter", [] { return show("Short.", 0); }));
}

TEST_F(Pages, SaveKeyWritesTheRoster) {
  pilot("Oleg", 1, 777);
  EXPECT_TRUE(run("s,Enter", [] { return show("Short.", 0); }));
  std::vector<uint8_t> cfg = read_bytes(cfg_path());
  ASSERT_EQ(cfg.size(), ROSTER_FILE_SIZE);
  EXPECT_EQ(cfg[11 + 33] | cfg[11 + 34] << 8, 777);
}

TEST_F(Pages, PromotionOffer) {
  struct Case {
    const char* label;
    int rank;
    bool pending;
    const char* keys;
    int rank_after;
    bool pending_after;
    bool chosen_after;
    int points_after;
  };
  const Case cases[] = {
      {"Y is not an answer, y is", 2, true, "Y,Enter,y,Enter", 3, false, false, 0},
      {"n keeps the rank", 2, true, "N,n,Enter", 2, false, true, 0},
      {"rank 5 can reach 6", 5, true, "y,Enter", 6, false, false, 0},
      {"rank 6 is never asked", 6, true, "Enter", 6, true, true, 1234},
      {"no promotion pending", 3, false, "Enter", 3, false, true, 1234},
  };
  for (const Case& c : cases) {
    pilot("Oleg", c.rank);
    career.promotion_pending = c.pending;
    career.pilot.loadout_chosen = 1;
    career.pilot.promo_points = 1234;
    EXPECT_TRUE(run(c.keys, [] { return show("Short.", 0); })) << c.label;
    EXPECT_EQ(career.pilot.rank, c.rank_after) << c.label;
    EXPECT_EQ(career.tier, roster_tier(c.rank_after)) << c.label;
    EXPECT_EQ(career.promotion_pending != 0, c.pending_after) << c.label;
    EXPECT_EQ(career.pilot.loadout_chosen != 0, c.chosen_after) << c.label;
    EXPECT_EQ(career.pilot.promo_points, c.points_after) << c.label;
  }
}

// A native logic table that says the mission does not count for the career.
bool no_briefing(char*, int, int, const MissionLogicOps*) { return true; }
void no_kill(int, int) {}
void no_event(int) {}
bool no_debrief(char*, int, int, int16_t*) { return true; }
const MissionLogicOps OUTSIDE = {no_briefing, no_kill, no_event, no_debrief, 0};
const MissionLogicOps* outside(const char*) { return &OUTSIDE; }

TEST_F(Pages, DebriefOfAMissionOutsideTheCareer) {
  pilot("Oleg", 2, 4000);
  career.promotion_pending = 1;
  mission_logic_provider = outside;
  ASSERT_TRUE(frontend_mission_prepare());
  setenv("ZR_DEBRIEF_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  // The verdict's picture, then no promotion question while the career is
  // set aside: the page's Enter ends it.
  EXPECT_TRUE(run("Enter,Enter", frontend_debrief));
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("ZR_DEBRIEF_TRACE");
  mission_logic_provider = nullptr;
  EXPECT_NE(err.find("debrief: success 0 dead 0 picture solitud mission score 0\n"), std::string::npos) << err;
  EXPECT_TRUE(roster_snapshot_held());
  career.pilot.total_score = 9999;
  frontend_restore_career();
  EXPECT_EQ(career.pilot.total_score, 4000u);
  EXPECT_EQ(career.promotion_pending, 1) << "the career as it was";

  // A pilot who did not come back: the funeral, and the pilot cleared.
  ASSERT_TRUE(frontend_mission_prepare());
  career.fate = 4;
  EXPECT_TRUE(run("Enter", frontend_debrief));
  EXPECT_FALSE(career.pilot.active);
}

TEST_F(Pages, BriefingOnItsOwn) {
  pilot("Oleg", 2);
  frontend_set_place_name("BRIDGE");
  EXPECT_TRUE(run("Enter", frontend_briefing));
  EXPECT_STREQ(frontend_slot_name(0), "BRIDGE");
  EXPECT_STREQ(frontend_slot_name(4), "BRIDGE");
  EXPECT_STREQ(frontend_slot_name(5), "");
  EXPECT_STREQ(frontend_mission_file(), "recon.s");
  frontend_set_place_name(nullptr);
  EXPECT_STREQ(frontend_slot_name(1), "Halvreth");
  EXPECT_STREQ(frontend_slot_name(7), "");
}

}  // namespace

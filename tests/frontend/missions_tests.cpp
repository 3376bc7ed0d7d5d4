// The mission list by key script, on a scenario.bin of its own: the rows of
// the pilot's year, paging, identical records, unterminated fields, an empty
// file, and a mod's page that the next visit opens again.
#include "frontend/missions.h"

#include "core/mods.h"
#include "synthgame/archive_writer.h"
#include "synthgame/font_writer.h"
#include "synthgame/front_pictures.h"
#include "synthgame/game_folder.h"
#include "synthgame/missions.h"
#include "synthgame/stream_builder.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

// A game folder with the synthetic game's files and the given scenario.bin.
std::string write_game(TempDir& dir, const SynthBytes& scenario) {
  std::vector<SynthArchiveEntry> entries = {{"strings.bin", synth_strings_bin(), false},
                                            {"prop.fnt", synth_font_build(SynthFontKind::Prop), false},
                                            {"4x6.fnt", synth_font_build(SynthFontKind::Small4x6), false},
                                            {"cyr4x6.fnt", synth_font_build(SynthFontKind::Cyr4x6), false},
                                            {"scenario.bin", scenario, false}};
  for (SynthArchiveEntry& e : synth_front_picture_entries()) entries.push_back(std::move(e));
  for (SynthArchiveEntry& e : synth_mission_entries())
    if (e.name != "scenario.bin") entries.push_back(std::move(e));
  write_bytes(dir.file("ZR44.0"), synth_archive_build(entries));
  return dir.path();
}

SynthBytes record(const std::string& title, const std::string& file, uint8_t mask) {
  return synth_scenario_record(title, file, mask);
}

// File order: 0 "Row 0", 1 hidden (1992 only), 2 .. 5 "Row 1" .. "Row 4",
// 6 a twin, 7 .. 11 "Row 6" .. "Row 10", 12 the twin again, 13 a record
// whose title and file fill their fields: 13 rows in 1991, 3 in 1992.
SynthBytes list_scenario() {
  SynthBytes out;
  auto add = [&](const SynthBytes& r) { out.insert(out.end(), r.begin(), r.end()); };
  add(record("Row 0", "recon.s", 1));
  add(record("Hidden", "tanks.s", 2));
  for (int k = 1; k <= 4; k++) add(record("Row " + std::to_string(k), "recon.s", 1));
  add(record("Twin", "escort.s", 3));
  for (int k = 6; k <= 10; k++) add(record("Row " + std::to_string(k), "recon.s", 1));
  add(record("Twin", "escort.s", 3));
  SynthBytes full(60, 'T');
  for (int i = 45; i < 58; i++) full[size_t(i)] = 'f';
  full[58] = 0;
  full[59] = 1;
  add(full);
  return out;
}

class List : public FrontendTest {
 protected:
  std::string game_dir() override {
    static TempDir dir;
    static std::string path = write_game(dir, list_scenario());
    return path;
  }
};

TEST_F(List, RowsPagesAndTheRecordChosen) {
  struct Case {
    const char* keys;
    int index;  // in the file's numbering
    const char* title;
  };
  const std::string long_title(45, 'T');
  const Case cases[] = {
      {"Enter", 0, "Row 0"},
      {"Down,Right,Enter", 3, "Row 2"},            // the hidden record still counts
      {"Down,Up,Left,Home,Enter", 0, "Row 0"},
      {"Down,Down,Down,Down,Down,Enter", 12, "Twin"},  // identical records: the last wins
      {"PgDn,Enter", 12, "Twin"},                   // row 11, the last of the first page
      {"PgDn,PgDn,Enter", 13, long_title.c_str()},  // 13 rows: row 12 alone on the second page
      {"PgDn,PgDn,PgUp,Enter", 0, "Row 0"},
      {"End,PgUp,PgUp,Enter", 0, "Row 0"},
      {"End,PgDn,Enter", 13, long_title.c_str()},
      {"End,Up,Enter", 12, "Twin"},
  };
  for (const Case& c : cases) {
    pilot("Lev", 0);
    EXPECT_TRUE(run(c.keys, frontend_missions)) << c.keys;
    EXPECT_EQ(frontend_chosen_scenario_index(), c.index) << c.keys;
    EXPECT_STREQ(frontend_mission_title(), c.title) << c.keys;
  }
  EXPECT_TRUE(run("End,Enter", frontend_missions));
  EXPECT_STREQ(frontend_mission_file(), "fffffffffffff") << "13 bytes, terminated when copied";
  EXPECT_FALSE(run("Down,Esc", frontend_missions));

  // 1992 lists the hidden record and the twins only.
  pilot("Lev", 0, 0, 0, 1);
  EXPECT_TRUE(run("Down,Down,Down,Enter", frontend_missions));
  EXPECT_EQ(frontend_chosen_scenario_index(), 12);
  EXPECT_TRUE(run("Enter", frontend_missions));
  EXPECT_EQ(frontend_chosen_scenario_index(), 1);
}

// A page of a mod after the scenario rows; the next visit of the list goes
// straight back into the page whose choice was taken.
int g_page_calls = 0;
int g_page_answer = 1;
const char* fake_title() { return "Fake missions"; }
int fake_page(MissionChoice* choice) {
  g_page_calls++;
  std::memset(choice, 0, sizeof *choice);
  std::strcpy(choice->name, "*CMfake");
  std::strcpy(choice->title, "A fake mission");
  return g_page_answer;
}

TEST_F(List, ModPagesAreOfferedAndReentered) {
  mods_reset();
  mods_imply("custom_missions", true);
  mods_init();
  ModHooks fake{};
  fake.menu_title = fake_title;
  fake.menu_page = fake_page;
  ModHooks saved = mods_swap_hooks(mods_find("custom_missions"), fake);
  pilot("Lev", 0);

  g_page_calls = 0;
  g_page_answer = 0;
  EXPECT_FALSE(run("End,Enter,Esc", frontend_missions)) << "Esc in the page: back in the list";
  EXPECT_EQ(g_page_calls, 1);
  g_page_answer = 1;
  EXPECT_TRUE(run("End,Enter", frontend_missions));
  EXPECT_STREQ(frontend_mission_file(), "*CMfake");
  EXPECT_STREQ(frontend_mission_title(), "A fake mission");
  EXPECT_EQ(frontend_chosen_scenario_index(), -1);
  EXPECT_TRUE(run("", frontend_missions)) << "straight back into the page";
  EXPECT_EQ(g_page_calls, 3);
  g_page_answer = 0;
  EXPECT_FALSE(run("Esc", frontend_missions)) << "remembered once: its Enter was taken";
  EXPECT_EQ(g_page_calls, 4);
  EXPECT_FALSE(run("Esc", frontend_missions));
  EXPECT_EQ(g_page_calls, 4);

  mods_swap_hooks(mods_find("custom_missions"), saved);
  mods_reset();
  mission_stream_provider = nullptr;
  mission_logic_provider = nullptr;
}

class EmptyList : public FrontendTest {
 protected:
  std::string game_dir() override {
    static TempDir dir;
    static std::string path = write_game(dir, {});
    return path;
  }
};

TEST_F(EmptyList, NothingToChooseAndNothingToPrepare) {
  pilot("Lev", 0);
  EXPECT_FALSE(run("Enter,Down,PgDn,End,Enter,Esc", frontend_missions));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(frontend_mission_prepare());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "frontend: scenario.bin holds no mission\n");
}

}  // namespace

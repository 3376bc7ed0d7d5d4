// The front-end flow over scripted screen results: which screen follows
// which, the exit status, the career set aside for a mission chosen outside
// it, and the mission the preparation takes.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <sstream>

#include "core/platform.h"
#include "frontend/debrief.h"
#include "frontend/enroll.h"
#include "frontend/frontend.h"
#include "frontend/map.h"
#include "frontend/missions.h"
#include "frontend/pages.h"
#include "frontend/pravda.h"
#include "frontend/title.h"
#include "frontend/weapons.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

// The scripted results: "step=result" in the order the flow must ask.
std::deque<std::pair<std::string, int>> g_script;
std::vector<std::string> g_log;
bool g_fly_failed = false;
std::string g_flown_by;  // who was the pilot in the last flight, and their year

int next(const char* step) {
  g_log.push_back(step);
  if (g_log.size() > 200 || g_script.empty() || g_script.front().first != step) return 0;
  int r = g_script.front().second;
  g_script.pop_front();
  return r;
}

bool title(Screen*) { return next("title"); }
bool roster() {
  bool r = next("roster");
  if (r && !career.pilot.active) {
    career.pilot.active = 1;
    std::strcpy(career.pilot.name, "Enrolled");
  }
  return r;
}
bool pravda() {
  bool r = next("pravda");
  career.pilot.pravda_ok = r;
  return r;
}
// What the window does when the list is shown again and in the flight
// (nothing when empty), before the step's scripted result.
std::function<void()> g_at_list_again, g_in_flight;

bool missions() {
  if (g_at_list_again && std::count(g_log.begin(), g_log.end(), "missions") > 0) g_at_list_again();
  return next("missions");
}
bool page(char*, int, int, int, int, int) { return next("page"); }
bool map(int) { return next("map"); }
bool weapons() {
  roster_save();  // as the loadout screen does on leaving
  return next("weapons");
}
int fly(Screen*) {
  if (g_in_flight) g_in_flight();
  g_flown_by = std::string(career.pilot.name) + " " + std::to_string(career.pilot.year);
  int r = next("fly");
  if (r < 0) g_fly_failed = true;
  return r > 0 ? 1 : 0;
}
bool fly_failed() { return g_fly_failed; }
bool debrief() {
  int r = next("debrief");
  career.pilot.total_score += 100;
  if (r == 2) roster_pilot_clear();  // the pilot did not come back
  return true;
}

constexpr FrontendSteps MOCK_STEPS = {title, roster, pravda, missions, page, map, weapons, fly, fly_failed, debrief};

class Flow : public FrontendTest {
 protected:
  void SetUp() override {
    FrontendTest::SetUp();
    frontend_swap_steps(MOCK_STEPS);
    g_script.clear();
    g_log.clear();
    g_fly_failed = false;
    g_flown_by.clear();
    g_at_list_again = g_in_flight = nullptr;
  }
  void TearDown() override {
    g_at_list_again = g_in_flight = nullptr;
    frontend_swap_steps(REAL);
    FrontendTest::TearDown();
  }
  // Runs the flow over the script; the status. Every step of the script
  // must be asked for, in its order, and nothing else.
  int flow(const std::string& script) {
    g_script.clear();
    g_log.clear();
    std::istringstream in(script);
    std::vector<std::string> want;
    for (std::string item; in >> item;) {
      size_t eq = item.find('=');
      g_script.push_back({item.substr(0, eq), std::stoi(item.substr(eq + 1))});
      want.push_back(item.substr(0, eq));
    }
    int status = frontend_run();
    EXPECT_EQ(g_log, want) << script;
    return status;
  }
  // The real steps, taken before any test puts in the mock ones.
  static inline const FrontendSteps REAL = [] {
    FrontendSteps real = frontend_swap_steps({});
    frontend_swap_steps(real);
    return real;
  }();
};

MissionChoice choice(const char* name, int year, bool keep, bool flying_only) {
  MissionChoice c{};
  std::strcpy(c.name, name);
  std::strcpy(c.title, "A chosen mission");
  c.year = year;
  c.keep_pilot = keep;
  c.flying_only = flying_only;
  return c;
}

TEST_F(Flow, StepsAndStatus) {
  struct Case {
    const char* label;
    std::function<void(Flow&)> setup;
    const char* script;
    int status;
  };
  auto accepted = [](Flow& f) { f.pilot("Nina", 1); };
  auto with_title = [](Flow& f) {
    f.pilot("Nina", 1);
    frontend_set_show_intro(true);
  };
  const Case cases[] = {
      {"with a pilot who read the paper: title, then the list; Esc there shows the paper", with_title,
       "title=1 missions=0 pravda=0 roster=0 title=0", 1},
      {"no pilot: the roster, the paper, the list", [](Flow&) {}, "roster=1 pravda=1 missions=0 pravda=0 roster=0",
       1},
      {"Esc on the paper goes back to the roster", [](Flow&) {}, "roster=1 pravda=0 roster=1 pravda=1 missions=0 "
                                                                 "pravda=0 roster=0",
       1},
      {"roster first", [](Flow& f) {
         f.pilot("Nina", 1);
         frontend_set_roster_first(true);
       },
       "roster=1 missions=0 pravda=0 roster=0", 1},
      {"Esc on the briefing, the map or the loadout: back to the list", accepted,
       "missions=1 page=0 missions=1 page=1 map=0 missions=1 page=1 map=1 weapons=0 missions=0 pravda=0 roster=0",
       1},
      {"after a flight the list, after a death the roster", accepted,
       "missions=1 page=1 map=1 weapons=1 fly=1 debrief=1 missions=1 page=1 map=1 weapons=1 fly=1 debrief=2 "
       "roster=0",
       1},
      {"quitting in flight ends the run with 0", accepted, "missions=1 page=1 map=1 weapons=1 fly=0", 0},
      {"a flight that did not start ends it with 1", accepted, "missions=1 page=1 map=1 weapons=1 fly=-1", 1},
      {"a command-line choice goes straight to its mission and leaves with 1",
       [](Flow&) {
         MissionChoice c = choice("tanks.s", 1, false, false);
         frontend_choose_custom_mission(&c);
       },
       "page=1 map=1 weapons=1 fly=1 debrief=1 page=1 map=0", 1},
      {"flying only", [](Flow&) {
         MissionChoice c = choice("tanks.s", 2, false, true);
         frontend_choose_custom_mission(&c);
       },
       "fly=1", 0},
      {"flying only, and the flight did not start", [](Flow&) {
         MissionChoice c = choice("tanks.s", 2, false, true);
         frontend_choose_custom_mission(&c);
       },
       "fly=-1", 1},
  };
  for (const Case& c : cases) {
    SetUp();
    c.setup(*this);
    EXPECT_EQ(flow(c.script), c.status) << c.label;
    TearDown();
  }
}

TEST_F(Flow, LeavingAtTheRosterWithoutTheTitleSaves) {
  pilot("Nina", 1, 300);
  frontend_set_roster_first(true);
  EXPECT_EQ(flow("roster=0"), 1);
  std::vector<uint8_t> cfg = read_bytes(cfg_path());
  ASSERT_EQ(cfg.size(), ROSTER_FILE_SIZE);
  EXPECT_EQ(cfg[11 + 33] | cfg[11 + 34] << 8, 300);
  // With the title its exit prompt saves: the roster's Esc goes back to it.
  std::remove(cfg_path().c_str());
  frontend_set_show_intro(true);
  EXPECT_EQ(flow("title=1 roster=0 title=0"), 1);
  EXPECT_FALSE(file_exists(cfg_path()));
}

// A window closed where the exit prompt's "Y" would save ends the run with
// the roster saved as that "Y" saves it: at the mission list after a won
// mission, in flight, and while a screen begins by dropping the keys pressed
// before it. Ctrl+C stays an interrupt, a mission flown outside the career
// saves nothing, and a save that fails fails the run. A screen run on its
// own (--screen) leads to no exit prompt and saves nothing when closed. The
// window is the dummy video driver's, with pushed events for the player's.
TEST_F(Flow, AClosedWindowSavesTheRosterAsTheExitPromptDoes) {
  const auto push_close = [] {
    SDL_Event ev{};
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
  };
  const auto push_ctrl_c = [] {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = 'c';
    ev.key.keysym.mod = KMOD_LCTRL;
    SDL_PushEvent(&ev);
  };
  const auto read_in_flight = [] {
    KeyCode key;
    return platform_poll_flight(&key);
  };
  const char* const WON = "missions=1 page=1 map=1 weapons=1 fly=1 debrief=1 missions=0";
  const char* const QUIT_IN_FLIGHT = "missions=1 page=1 map=1 weapons=1 fly=0";
  struct Case {
    const char* name;
    const char* script;
    std::function<void()> at_list_again, in_flight;
    bool outside_career;
    bool refused;     // a FIFO stands in the roster's place
    int status;
    int saved_score;  // -1: nothing written
  };
  const Case cases[] = {
      {"at the list after a won mission", WON, [&] { push_close(), keys_wait(); }, nullptr, false, false, 0, 400},
      {"as the list drops the keys before it", WON, [&] { push_close(), keys_flush(); }, nullptr, false, false, 0,
       400},
      {"in flight", QUIT_IN_FLIGHT, nullptr, [&] { push_close(), read_in_flight(); }, false, false, 0, 300},
      {"Ctrl+C at the list", WON, [&] { push_ctrl_c(), keys_wait(); }, nullptr, false, false, 0, -1},
      {"in a flight outside the career", "page=1 map=1 weapons=1 fly=0", nullptr,
       [&] { push_close(), read_in_flight(); }, true, false, 0, -1},
      {"a save that fails", WON, [&] { push_close(), keys_wait(); }, nullptr, false, true, 1, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    pilot("Nina", 1, 300);
    if (c.refused) {
      ASSERT_EQ(mkfifo(cfg_path().c_str(), 0666), 0);
    }
    if (c.outside_career) {
      MissionChoice ch = choice("escort.s", 2, false, false);
      frontend_choose_custom_mission(&ch);
    }
    // What the loadout's save wrote is gone: a file afterwards is the close's.
    const auto forget_saves = [this] {
      struct stat st;
      if (lstat(cfg_path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(cfg_path().c_str());
    };
    if (c.at_list_again) g_at_list_again = [&] { forget_saves(), c.at_list_again(); };
    if (c.in_flight) g_in_flight = [&] { forget_saves(), c.in_flight(); };
    EXPECT_EXIT(
        {
          if (platform_init("test", 1, false) != 0) std::exit(9);
          keys_script_init(&screen_, true, nullptr, nullptr);
          std::exit(flow(c.script));
        },
        testing::ExitedWithCode(c.status), c.refused ? "cannot write .*zr44.cfg: not a regular file" : "")
        << c.name;
    if (c.saved_score >= 0) {
      const std::vector<uint8_t> cfg = read_bytes(cfg_path());
      ASSERT_EQ(cfg.size(), ROSTER_FILE_SIZE) << c.name;
      EXPECT_EQ(cfg[11 + 33] | cfg[11 + 34] << 8, c.saved_score) << c.name;
    } else if (!c.refused) {
      EXPECT_FALSE(file_exists(cfg_path())) << c.name;
    }
    std::remove(cfg_path().c_str());
    TearDown();
  }

  // The screens as the start-up code runs them on their own, with its exit
  // status: the key reader ends the run at the close with 0, the title takes
  // the close as leaving it. The debriefs are of the escort mission lost in a
  // crash and of the reconnaissance flown home.
  struct Alone {
    const char* name;
    std::function<bool()> run;
    int status;
  };
  const Alone alone[] = {
      {"title", [this] { return title_run(&screen_); }, 1},
      {"roster", frontend_roster, 0},
      {"pravda", frontend_pravda, 0},
      {"missions", frontend_missions, 0},
      {"briefing", frontend_briefing, 0},
      {"map", [] { return frontend_map(1); }, 0},
      {"weapons", frontend_weapons, 0},
      {"debrief --mission 2 --end crash",
       [] {
         frontend_set_start_mission(2, -1);
         return debrief_test_screen("crash", nullptr, -1, nullptr, -1);
       },
       0},
      {"debrief --mission 0 --end home --raw-score 1000",
       [] {
         frontend_set_start_mission(0, -1);
         return debrief_test_screen("home", nullptr, -1, nullptr, 1000);
       },
       0},
  };
  for (const Alone& a : alone) {
    SetUp();
    pilot("Nina", 1, 300);
    ASSERT_TRUE(roster_save());
    const std::vector<uint8_t> saved = read_bytes(cfg_path());
    career.pilot.total_score = 700;  // what a save would write
    EXPECT_EXIT(
        {
          if (platform_init("test", 1, false) != 0) std::exit(9);
          keys_script_init(&screen_, true, nullptr, nullptr);
          push_close();
          std::exit(a.run() ? 0 : 1);
        },
        testing::ExitedWithCode(a.status), "")
        << a.name;
    EXPECT_EQ(read_bytes(cfg_path()), saved) << a.name;
    TearDown();
  }
}

TEST_F(Flow, AChoiceOutsideTheCareerLeavesItAsItWas) {
  struct Case {
    bool has_pilot;
    const char* flown_by;
  };
  for (const Case& c : {Case{false, "Test Pilot 2"}, Case{true, "Nina 2"}}) {
    SetUp();
    if (c.has_pilot) pilot("Nina", 3, 5000);
    ASSERT_TRUE(roster_save());
    const std::vector<uint8_t> cfg = read_bytes(cfg_path());
    const CareerBlock before = career;
    MissionChoice ch = choice("escort.s", 2, false, false);
    frontend_choose_custom_mission(&ch);
    EXPECT_EQ(flow("page=1 map=1 weapons=1 fly=1 debrief=1 page=1 map=1 weapons=1 fly=1 debrief=2 page=0"), 1);
    EXPECT_EQ(g_flown_by, c.flown_by);
    EXPECT_EQ(read_bytes(cfg_path()), cfg) << "no save while the career is set aside";
    EXPECT_EQ(std::memcmp(&career.pilots, &before.pilots, sizeof before.pilots), 0);
    EXPECT_EQ(std::memcmp(&career.pilot, &before.pilot, sizeof before.pilot), 0);
    EXPECT_FALSE(roster_snapshot_held());
    TearDown();
  }
  // Keeping the pilot, the flight counts.
  SetUp();
  pilot("Nina", 3, 5000);
  MissionChoice keep = choice("escort.s", 7, true, false);
  frontend_choose_custom_mission(&keep);
  EXPECT_EQ(flow("page=1 map=1 weapons=1 fly=1 debrief=1 page=0"), 1);
  EXPECT_EQ(g_flown_by, "Nina 0") << "a year outside 0 .. 2 keeps the pilot's";
  EXPECT_EQ(career.pilot.total_score, 5100u);
}

TEST_F(Flow, PreparationTakesTheStartRecordAndTheVariant) {
  struct Case {
    int start, variant;
    const char* file;
    int variant_after;  // -1: any
  };
  const Case cases[] = {{-1, -1, "recon.s", -1}, {1, 1, "tanks.s", 1}, {2, -1, "escort.s", -1},
                        {999, 2, "recon.s", 2}, {0, 0, "recon.s", 0}};
  for (const Case& c : cases) {
    SetUp();
    pilot("Nina", 0);
    frontend_set_start_mission(c.start, c.variant);
    ASSERT_TRUE(frontend_mission_prepare()) << c.start;
    EXPECT_STREQ(mission_state.name, c.file) << c.start;
    EXPECT_STREQ(frontend_mission_file(), c.file);
    if (c.variant_after >= 0) {
      EXPECT_EQ(mission_state.variant, c.variant_after) << c.start;
    }
    EXPECT_NE(mission_state.briefing[0], 0) << "the briefing is written";
    TearDown();
  }
  // A mission that does not load fails.
  SetUp();
  pilot("Nina", 0);
  frontend_set_start_mission(0, 2);
  ScenarioEntry e{};
  std::strcpy(e.title, "Missing");
  std::strcpy(e.file, "nothere.s");
  frontend_choose_scenario(e, 7);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(frontend_mission_prepare());
  testing::internal::GetCapturedStderr();
}

}  // namespace

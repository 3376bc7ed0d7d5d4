// The title sequence: its events and phase bits, the emblem's random draws,
// and the exit prompt with its save, on the synthetic game folder.
#include "frontend/title.h"

#include <sys/stat.h>

#include "core/verdict.h"
#include "frontend/widgets.h"
#include "synthgame/title_tables.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using Title = FrontendTest;

TEST_F(Title, PhaseBitsAndEventTimesPerEvent) {
  static TitleScene s;
  title_scene_init(&s, 2);
  title_scene_pass(&s);
  // Each event sets the next bit of a doubling series, then its own; event 6
  // leaves the scroller on until event 7, when its deadline falls.
  const uint32_t after[8] = {0x03, 0x07, 0x0F, 0x15, 0x04, 0x60, 0x40, 0x00};
  for (int k = 0; k < 8; k++) {
    s.elapsed = s.next_event;
    EXPECT_EQ(title_scene_advance(&s), k == TITLE_LAST_EVENT) << "event " << k;
    EXPECT_EQ(s.bits, after[k]) << "event " << k;
    EXPECT_EQ(s.next_event, SYNTH_TITLE_EVENT_SECONDS[k] * 256) << "event " << k;
    // Between two events nothing fires.
    if (k < TITLE_LAST_EVENT) {
      s.elapsed = s.next_event - 1;
      EXPECT_FALSE(title_scene_advance(&s));
      EXPECT_EQ(s.bits, after[k]) << "after event " << k;
    }
  }
  EXPECT_EQ(title_pass_ticks(), SYNTH_TITLE_EVENT_SECONDS[6] * 256);
  title_scene_free(&s);
}

TEST_F(Title, TheObjectsArriveByTheirDeadlines) {
  static TitleScene s;
  title_scene_init(&s, 2);
  title_scene_pass(&s);
  // Scripted frames of 6 ticks up to event 4, at A and B's deadline.
  while (s.events < 5) {
    title_scene_advance(&s);
    s.dt = 6;
    s.elapsed += 6;
  }
  const WorldObject* a = s.objects[0];
  const WorldObject* b = s.objects[1];
  const WorldObject* c = s.objects[2];
  EXPECT_EQ(a->z, 102400);
  EXPECT_EQ(b->z, 102400);
  EXPECT_EQ(a->heading, 1440);
  EXPECT_EQ(a->pitch, 0);
  EXPECT_NEAR(a->x, 256, 64);
  EXPECT_NEAR(b->x, 256, 64);
  EXPECT_EQ(c->z, -128000) << "hidden at event 3";
  // On to the end of the pass: the logo out at the top left.
  while (s.bits != 0) {
    title_scene_advance(&s);
    s.elapsed += 6;
  }
  EXPECT_EQ(a->x, -38400);
  EXPECT_EQ(b->y, 25600);
  EXPECT_LE(s.objects[4]->z, 0) << "the jet flew over";
  title_scene_free(&s);
}

TEST_F(Title, TheEmblemDrawsEightNumbersAFrame) {
  static TitleScene s;
  title_scene_init(&s, 2);
  title_scene_pass(&s);
  int frames = 0, emblem_frames = 0;
  while (s.bits != 0 || frames == 0) {
    title_scene_advance(&s);
    const uint32_t before = rng_calls();
    title_scene_draw(&s, &screen_.pixels[0][0]);
    const uint32_t drawn = rng_calls() - before;
    const bool emblem = (s.bits & TITLE_EMBLEM) != 0;
    EXPECT_EQ(drawn, emblem ? 8u : 0u) << "at " << s.elapsed;
    emblem_frames += emblem;
    frames++;
    s.dt = 6;
    s.elapsed += 6;
  }
  // Every frame from event 3 until event 4.
  EXPECT_EQ(emblem_frames, ((SYNTH_TITLE_EVENT_SECONDS[3] - SYNTH_TITLE_EVENT_SECONDS[2]) * 256 + 5) / 6);
  title_scene_free(&s);
}

TEST_F(Title, EscAsksBeforeLeaving) {
  pilot("Yuri", 1, 123);
  struct Case {
    const char* keys;
    bool result;
    bool saved;
  };
  const Case cases[] = {
      {"Idle,Idle,x", true, false},        // a key ends the title
      {"Idle,Esc,y", false, true},         // y leaves the program and saves the roster
      {"Esc,Y", false, true},
      {"Esc,n,Idle,Enter", true, false},  // any other key goes on
      {"\x03,Esc,Space", true, false},    // Ctrl+C asks as Esc does
  };
  for (const Case& c : cases) {
    std::remove(cfg_path().c_str());
    EXPECT_EQ(run(c.keys, [this] { return title_run(&screen_); }), c.result) << c.keys;
    EXPECT_EQ(file_exists(cfg_path()), c.saved) << c.keys;
  }
}

// A roster that cannot be saved: the exit prompt's "y" is told so in the
// box, and only a second "Y" leaves without it; once told, an exit leaves
// at once. The run fails either way.
TEST_F(Title, AnExitWhoseSaveFailsSaysSoOnce) {
  // A FIFO in the roster's place: every save is refused at once.
  ASSERT_EQ(mkfifo(cfg_path().c_str(), 0666), 0);
  struct Case {
    const char* keys;
    bool result;
  };
  const Case cases[] = {
      {"Esc,y,n,Enter", true},  // a key other than Y goes on
      {"Esc,y,Y", false},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    ASSERT_TRUE(frontend_init(&screen_));  // nothing told yet
    pilot("Yuri", 1, 123);
    EXPECT_EQ(run(c.keys, [this] { return title_run(&screen_); }), c.result) << c.keys;
    EXPECT_TRUE(verdict_failed()) << c.keys;
  }
  EXPECT_FALSE(run("Esc,y", [this] { return title_run(&screen_); }));
  EXPECT_TRUE(verdict_failed());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot write " + cfg_path() + ": not a regular file\n"), std::string::npos) << err;
  struct stat st;
  ASSERT_EQ(lstat(cfg_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::remove(cfg_path().c_str());
}

}  // namespace

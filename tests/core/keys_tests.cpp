#include "core/keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_support.h"

namespace {

std::vector<KeyCode> parse(const char* text) {
  KeyCode out[KEYS_MAX];
  int n = keys_parse(text, out, KEYS_MAX);
  return std::vector<KeyCode>(out, out + n);
}

TEST(Keys, ParsesTokensQuotesAndRepeats) {
  struct Case {
    const char* text;
    std::vector<KeyCode> expect;
  };
  const Case cases[] = {
      {"Down,*3,Enter", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}},
      {"Up,Up,*2", {KEY_UP, KEY_UP, KEY_UP, KEY_UP}},
      {"x,*0", {'x'}},
      {"*5,a", {'a'}},
      {"\"ab\",Idle", {'a', 'b', KEY_IDLE}},
      {"\"a,b\"", {'a', ',', 'b'}},
      {"\"open", {'o', 'p', 'e', 'n'}},
      {"esc,RETURN,return,bs,pgup,PgDn,home,END,kpminus,KpPlus,Comma,Space",
       {KEY_ESC, KEY_ENTER, KEY_ENTER, KEY_BS, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_KP_MINUS,
        KEY_KP_PLUS, ',', ' '}},
      {"a,,b", {'a', 'b'}},
      {"*,Left,Right", {'*', KEY_LEFT, KEY_RIGHT}},
      {"Idle,*2", {KEY_IDLE, KEY_IDLE, KEY_IDLE}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.expect) << c.text;
}

TEST(Keys, ReportsAndSkipsUnknownTokens) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse("Up,Bogus,*x,Down"), (std::vector<KeyCode>{KEY_UP, KEY_DOWN}));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "keys: unknown token 'Bogus'\nkeys: unknown token '*x'\n");
}

TEST(Keys, QueueHoldsAtMost1024Codes) {
  std::string text = "a,*2000";
  EXPECT_EQ(parse(text.c_str()).size(), size_t(KEYS_MAX));
}

TEST(Keys, PollingSeesIdleFramesOnTheScriptedClock) {
  static Screen screen;
  keys_script_init(&screen, false, "Idle,*8,x", nullptr);
  for (int k = 0; k < 9; k++) EXPECT_EQ(keys_poll(), 0);
  EXPECT_EQ(keys_poll(), 'x');
  EXPECT_EQ(keys_clock_ms(), 160u);
}

TEST(Keys, WaitingSkipsIdleFrames) {
  static Screen screen;
  keys_script_init(&screen, false, "Idle,a,Idle,Idle,b", nullptr);
  EXPECT_EQ(keys_wait(), 'a');
  EXPECT_EQ(keys_wait(), 'b');
}

TEST(KeysDeathTest, UsedUpScriptEndsTheRunWithTheShot) {
  TempDir dir;
  std::string shot = dir.file("last.ppm");
  static Screen screen;
  screen.pixels[0][0] = 7;
  EXPECT_EXIT(
      {
        keys_script_init(&screen, false, "Enter", shot.c_str());
        keys_wait();
        keys_wait();
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_bytes(shot).size(), 192015u);
}

TEST(KeysDeathTest, AShotThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  std::string shot = dir.file("no/such/folder/last.ppm");
  static Screen screen;
  EXPECT_EXIT(
      {
        keys_script_init(&screen, false, nullptr, shot.c_str());
        keys_poll();
      },
      testing::ExitedWithCode(1), "cannot write .*last.ppm: No such file or directory");
}

}  // namespace

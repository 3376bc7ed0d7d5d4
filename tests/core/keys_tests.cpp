/*
 * Tests the key-script parser and the scripted input it drives. keys_parse turns a comma-separated
 * text of key names, quoted text and *N repeats into key codes and returns their count, or -1 with
 * a reason; keys_script_refusal gives the same reason for a text. keys_script_init feeds the
 * parsed codes to keys_poll and keys_wait on a scripted clock. When the script is used up the run
 * writes the screen shot and ends with code 0, and with code 1 if the shot cannot be written.
 */
#include "core/keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_support.h"

namespace {

// Parses into a buffer of KEYS_MAX codes and returns the n codes written as a vector, for direct
// comparison.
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
  // *N adds N more copies of the key before it, so "Down,*3" yields four Downs. Names match in any
  // case, a quote runs to the next quote or to the end and queues each character, commas included,
  // a lone * is the star character, and empty tokens add nothing.
  const Case cases[] = {
      {"Down,*3,Enter", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}},
      {"Up,Up,*2", {KEY_UP, KEY_UP, KEY_UP, KEY_UP}},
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

// A text the queue cannot take as written is refused whole, with the first
// token that makes it so: skipped, it left the screens short of the keys
// meant for them and the run ended 0 with nothing done.
TEST(Keys, RefusesTokensThatAreNoKeys) {
  struct Case {
    const char* text;
    std::string why;
  };
  // Both kinds of *N failure share this tail, so each case adds only its own token.
  const std::string repeats_nothing = "' repeats no key (a *N repeat needs an N above 0)";
  // Refusals name the first bad token, so "Up,Bogus,*x" reports Bogus, not *x; a control character
  // is shown escaped. "a,*1024" already passes the limit before Bogus is reached, and an empty
  // quote queues nothing, so the *2 after it has no key to repeat.
  const Case cases[] = {
      {"Entr,Enter,S", "unknown token 'Entr'"},
      {"Up,Bogus,*x,Down", "unknown token 'Bogus'"},
      {"a,*x", "unknown token '*x'"},
      {"a,*3b", "unknown token '*3b'"},
      {"Enter,F1", "unknown token 'F1'"},
      {"a,Tab\x01", "unknown token 'Tab\\x01'"},
      {"x,*0", "'*0" + repeats_nothing},
      {"x,*-5", "'*-5" + repeats_nothing},
      {"*0", "'*0" + repeats_nothing},
      {"*5,a", "'*5' repeats no key (no key comes before it)"},
      {"\"\",,*2,a", "'*2' repeats no key (no key comes before it)"},
      {"a,*1024,Bogus", "more than 1024 keys (a *N repeat counts as its N keys)"},
  };
  for (const Case& c : cases) {
    KeyCode out[KEYS_MAX];
    std::string why;
    // stderr is captured to show that neither parsing nor the refusal check prints anything.
    testing::internal::CaptureStderr();
    EXPECT_EQ(keys_parse(c.text, out, KEYS_MAX, &why), -1) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
    EXPECT_EQ(keys_script_refusal(c.text), c.why) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text << ": the parse says nothing";
  }
}

// The queue holds 1024 codes; a text that holds more is refused whole
// (start-up says so), a *N repeat and a quoted text counting every code.
TEST(Keys, QueueHoldsAtMost1024Codes) {
  // A quoted text of exactly KEYS_MAX characters, filling the queue to its limit.
  const std::string quoted_1024 = "\"" + std::string(KEYS_MAX, 'q') + "\"";
  struct Case {
    std::string text;
    int codes;  // -1: more than the queue holds
  };
  // "a,*1023" is 1 + 1023 = 1024 codes and fits, while "a,*1024" is 1025 and is refused;
  // "Enter,Enter,Idle,*1020,S" is 3 + 1020 + 1 = 1024, while *1022 makes 1026. An overlong repeat
  // number is refused too.
  const Case cases[] = {
      {"a,*1023", KEYS_MAX},
      {"a,*1024", -1},
      {"Enter,Enter,Idle,*1020,S", KEYS_MAX},
      {"Enter,Enter,Idle,*1022,S", -1},
      {"a,*99999999999999999999", -1},
      {quoted_1024, KEYS_MAX},
      {quoted_1024 + ",x", -1},
      {"Idle,*1023,,\"\",", KEYS_MAX},  // what queues nothing counts for nothing
  };
  for (const Case& c : cases) {
    KeyCode out[KEYS_MAX];
    testing::internal::CaptureStderr();
    EXPECT_EQ(keys_parse(c.text.c_str(), out, KEYS_MAX), c.codes) << c.text.substr(0, 40);
    // This capture is read and dropped; only the refusal check below is held to silence here.
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_EQ(keys_script_refusal(c.text.c_str()).empty(), c.codes >= 0) << c.text.substr(0, 40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the check says nothing";
  }
}

TEST(Keys, PollingSeesIdleFramesOnTheScriptedClock) {
  static Screen screen;
  keys_script_init(&screen, false, "Idle,*8,x", nullptr);
  // Idle plus eight repeats makes nine idle frames, each polled as 0. The tenth poll gets x, and
  // by then the scripted clock stands at 160 ms.
  for (int k = 0; k < 9; k++) EXPECT_EQ(keys_poll(), 0);
  EXPECT_EQ(keys_poll(), 'x');
  EXPECT_EQ(keys_clock_ms(), 160u);
}

TEST(Keys, WaitingSkipsIdleFrames) {
  static Screen screen;
  keys_script_init(&screen, false, "Idle,a,Idle,Idle,b", nullptr);
  // keys_wait passes over Idle codes and returns only real keys, so two waits yield a and b.
  EXPECT_EQ(keys_wait(), 'a');
  EXPECT_EQ(keys_wait(), 'b');
}

TEST(KeysDeathTest, UsedUpScriptEndsTheRunWithTheShot) {
  TempDir dir;
  std::string shot = dir.file("last.ppm");
  static Screen screen;
  screen.pixels[0][0] = 7;
  // The first wait takes Enter and the second finds the script used up, which writes the shot and
  // exits with code 0 in the child process EXPECT_EXIT runs.
  EXPECT_EXIT(
      {
        keys_script_init(&screen, false, "Enter", shot.c_str());
        keys_wait();
        keys_wait();
      },
      testing::ExitedWithCode(0), "");
  // The file is read after the child has exited, so its size shows the shot was written before the
  // exit.
  EXPECT_EQ(read_bytes(shot).size(), 192015u);
}

TEST(KeysDeathTest, AShotThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  std::string shot = dir.file("no/such/folder/last.ppm");
  static Screen screen;
  // With no script the first poll already ends the run; the shot's folder does not exist, so the
  // exit code is 1 and the message carries the system's error text.
  EXPECT_EXIT(
      {
        keys_script_init(&screen, false, nullptr, shot.c_str());
        keys_poll();
      },
      testing::ExitedWithCode(1), "cannot write .*last.ppm: No such file or directory");
}

}  // namespace

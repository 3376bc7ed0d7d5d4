// The program in a real window: an X server of its own (Xvfb) and xdotool's
// pointer and keys, through the setup screen's Play into the game's window;
// and a windowed run with no display at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    if (end > at && access((dirs.substr(at, end - at) + "/" + name).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// "window: ..." of ZR_WINDOW_TRACE once a window is up and drawn.
std::string first_frame(const std::string& title) {
  return "window: \"" + title + "\" shows its first frame (video driver x11)\n";
}

// The Play row of the setup screen, frame pixel (160, 29), in its 960x720
// window: three window pixels per frame pixel across, 3.6 down.
const char* const PLAY_X = "480";
const char* const PLAY_Y = "104";

// After Play the setup screen's window closes and the game's opens at once.
// The X server resets when its last client leaves, as a bare one does, and
// refuses connections for that moment: a program that let go of the display
// between the two windows found none and, in SDL's offscreen driver, went on
// in a window nobody could see. XDG_RUNTIME_DIR is unset, as it was then.
TEST(WindowRun, PlayOnTheSetupScreenOpensTheGameWindow) {
  if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup installs them)";
  for (int run = 0; run < 5; run++) {
    BackgroundProgram x("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(x.wait_for_out("\n")) << x.err();
    const std::string out = x.out();
    const std::string display = ":" + out.substr(0, out.find('\n'));
    auto xdotool = [&](const std::vector<std::string>& args) {
      return run_program("xdotool", args, {{"DISPLAY", display}});
    };

    TempDir home;
    BackgroundProgram z(ZEMBREL_BIN, {"--data", synth_game_dir(), "--setup"},
                        {{"DISPLAY", display},
                         {"XDG_RUNTIME_DIR", ""},
                         {"SDL_VIDEODRIVER", ""},
                         {"SDL_AUDIODRIVER", "dummy"},
                         {"ZR_WINDOW_TRACE", "1"},
                         {"LANTHORP_DATA", home.path()}});
    ASSERT_TRUE(z.wait_for_err(first_frame("Zembrel setup"))) << run << ": " << z.err();
    RunResult r = xdotool(
        {"search", "--onlyvisible", "--name", "^Zembrel setup$", "mousemove", "--window", "%1", PLAY_X, PLAY_Y, "click", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(z.wait_for_err(first_frame("Zembrel"))) << run << ": " << z.err();
    r = xdotool({"search", "--onlyvisible", "--name", "^Zembrel$"});
    EXPECT_EQ(r.status, 0) << run << ": the game's window is not on the display";

    // Left at the title: Esc, then Y at the prompt; 1 is the status of leaving
    // there. The sanitizers' leak check at the end finds nothing to report.
    r = xdotool({"search", "--onlyvisible", "--name", "^Zembrel$", "windowfocus", "%1", "key", "Escape", "y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(z.wait_exit(), 1) << run << ": " << z.err();
    EXPECT_EQ(z.err().find("Sanitizer"), std::string::npos) << z.err();
    EXPECT_EQ(z.err().find("XDG_RUNTIME_DIR"), std::string::npos) << z.err();
  }
}

// Without any display SDL would take its offscreen driver: the run ends with
// a message instead of going on unseen.
TEST(WindowRun, NoDisplayIsAFailureNotAWindowNobodySees) {
  if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "a KMS device: SDL could open a real screen on it";
  TempDir home;
  BackgroundProgram z(ZEMBREL_BIN, {"--data", synth_game_dir()},
                      {{"DISPLAY", ""},
                       {"WAYLAND_DISPLAY", ""},
                       {"XDG_RUNTIME_DIR", ""},
                       {"SDL_VIDEODRIVER", ""},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"LANTHORP_DATA", home.path()}});
  EXPECT_EQ(z.wait_exit(), 1) << z.err();
  const std::string err = z.err();
  EXPECT_TRUE(err.find("SDL window: no display answered (SDL chose its offscreen video driver)\n") !=
                  std::string::npos ||
              err.find("SDL_Init: ") != std::string::npos)
      << err;
}

}  // namespace

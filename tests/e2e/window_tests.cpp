// The program in a real window: an X server of its own (Xvfb) and xdotool's
// pointer and keys, through the setup screen's Play into the game's window;
// a mission won in the window and the window closed at the mission list; and
// a windowed run with no display at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "frontend/roster.h"
#include "tests/support/test_support.h"

// Last: Xlib's macros (None, Status, True...) would meet the names above.
#include <X11/Xlib.h>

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

// A wait here ends when what it waits for comes (or the program ends); its
// deadline only stops a run that never gets there. The runs go through a
// real X server under the sanitizers, and on a machine loaded far beyond its
// cores a window took over a minute to show its first frame: the deadline
// is ten times that, within the test's own limit.
constexpr std::chrono::milliseconds WINDOW_WAIT = std::chrono::minutes(10);

// An X server of its own; display() is its name once it is up ("" when it
// did not come up). It resets when its last client leaves, as a bare one does.
class XServer {
 public:
  std::string display() {
    if (!x_.wait_for_out("\n", WINDOW_WAIT)) return "";
    const std::string out = x_.out();
    return ":" + out.substr(0, out.find('\n'));
  }
  std::string err() const { return x_.err(); }

 private:
  BackgroundProgram x_{"Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}};
};

RunResult xdotool(const std::string& display, const std::vector<std::string>& args) {
  return run_program("xdotool", args, {{"DISPLAY", display}});
}

// Asks the window to close as a window manager's close button does (there is
// none on a bare X server): its protocols' WM_DELETE_WINDOW message.
bool close_window(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, window, False, NoEventMask, &ev) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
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
    XServer x;
    const std::string display = x.display();
    ASSERT_NE(display, "") << x.err();
    auto xdotool = [&](const std::vector<std::string>& args) { return ::xdotool(display, args); };

    TempDir home;
    BackgroundProgram z(ZEMBREL_BIN, {"--data", synth_game_dir(), "--setup"},
                        {{"DISPLAY", display},
                         {"XDG_RUNTIME_DIR", ""},
                         {"SDL_VIDEODRIVER", ""},
                         {"SDL_AUDIODRIVER", "dummy"},
                         {"ZR_WINDOW_TRACE", "1"},
                         {"LANTHORP_DATA", home.path()}});
    ASSERT_TRUE(z.wait_for_err(first_frame("Zembrel setup"), WINDOW_WAIT)) << run << ": " << z.err();
    RunResult r = xdotool(
        {"search", "--onlyvisible", "--name", "^Zembrel setup$", "mousemove", "--window", "%1", PLAY_X, PLAY_Y, "click", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(z.wait_for_err(first_frame("Zembrel"), WINDOW_WAIT)) << run << ": " << z.err();
    r = xdotool({"search", "--onlyvisible", "--name", "^Zembrel$"});
    EXPECT_EQ(r.status, 0) << run << ": the game's window is not on the display";

    // Left at the title: Esc, then Y at the prompt; 1 is the status of leaving
    // there. The sanitizers' leak check at the end finds nothing to report.
    r = xdotool({"search", "--onlyvisible", "--name", "^Zembrel$", "windowfocus", "%1", "key", "Escape", "y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(z.wait_exit(WINDOW_WAIT), 1) << run << ": " << z.err();
    EXPECT_EQ(z.err().find("Sanitizer"), std::string::npos) << z.err();
    EXPECT_EQ(z.err().find("XDG_RUNTIME_DIR"), std::string::npos) << z.err();
  }
}

// A mission won in the window, then the window closed at the mission list:
// the run ends as a close always ended it (status 0), and zr44.cfg holds the
// mission, which reached it only at the next save point before. Each key
// goes in once the program waits for it (ZR_WINDOW_TRACE's line), since a
// screen drops the keys pressed before it.
TEST(WindowRun, AWindowClosedAtTheMissionListKeepsTheWonMission) {
  if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup installs them)";
  XServer x;
  const std::string display = x.display();
  ASSERT_NE(display, "") << x.err();
  TempDir home, dir;
  // The air defence's SAM site, designated and hit with the fourth
  // station's missile from the climb after the take-off.
  write_text(dir.file("flight.fly"),
             "1 key 5\n600 stick 0 40\n840 key s\n845 key Enter\n850 key w\n851 key w\n852 key w\n853 key w\n"
             "860 key Space\n1000 stick 0 -30\n1060 stick 0 0\n1500 end\n");
  BackgroundProgram z(ZEMBREL_BIN, {"--data", synth_game_dir(), "--no-intro", "--flight", dir.file("flight.fly")},
                      {{"DISPLAY", display},
                       {"SDL_VIDEODRIVER", ""},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"ZR_WINDOW_TRACE", "1"},
                       {"ZR_DEBRIEF_TRACE", "1"},
                       {"LANTHORP_DATA", home.path()}});
  // Three Enters enrol "Comrade", one takes the newspaper; the list's last
  // mission, the air defence; briefing, map and loadout (whose save holds
  // the pilot before the flight); after the flight the debrief's picture and
  // its page, and the list again.
  const std::vector<std::string> keys = {"Return", "Return", "Return", "Return", "Down",   "Down",  "Down",
                                         "Return", "Return", "Return", "Return", "Return", "Return"};
  ASSERT_TRUE(z.wait_for_err(first_frame("Zembrel"), WINDOW_WAIT)) << z.err();
  const auto waits = [&] {
    const std::string err = z.err(), line = "window: waits for a key\n";
    size_t n = 0;
    for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) n++;
    return n;
  };
  for (size_t k = 0; k <= keys.size(); k++) {
    ASSERT_TRUE(wait_until([&] { return waits() > k; }, WINDOW_WAIT)) << "key " << k << ": " << z.err();
    if (k == keys.size()) break;
    const RunResult r =
        xdotool(display, {"search", "--onlyvisible", "--name", "^Zembrel$", "windowfocus", "%1", "key", keys[k]});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  int score = -1;
  const std::string err = z.err();
  ASSERT_NE(err.find("debrief: "), std::string::npos) << err;
  const std::string debrief = err.substr(err.find("debrief: "));
  ASSERT_EQ(std::sscanf(debrief.c_str(), "debrief: success 1 dead 0 picture %*s mission score %d", &score), 1)
      << debrief;
  EXPECT_GT(score, 0);
  const RunResult found = xdotool(display, {"search", "--onlyvisible", "--name", "^Zembrel$"});
  ASSERT_EQ(found.status, 0) << found.err;
  ASSERT_TRUE(close_window(display, std::stoul(found.out)));
  EXPECT_EQ(z.wait_exit(WINDOW_WAIT), 0) << z.err();
  const std::vector<uint8_t> cfg = read_bytes(home.file("zr44.cfg"));
  ASSERT_EQ(cfg.size(), ROSTER_FILE_SIZE);
  const uint8_t* pilot = &cfg[11];
  EXPECT_EQ(pilot[0], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(pilot + 1), "Comrade");
  EXPECT_EQ(rd_u32le(pilot + 33), uint32_t(score));
  EXPECT_EQ(z.err().find("Sanitizer"), std::string::npos) << z.err();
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
  EXPECT_EQ(z.wait_exit(WINDOW_WAIT), 1) << z.err();
  const std::string err = z.err();
  EXPECT_TRUE(err.find("SDL window: no display answered (SDL chose its offscreen video driver)\n") !=
                  std::string::npos ||
              err.find("SDL_Init: ") != std::string::npos)
      << err;
}

}  // namespace

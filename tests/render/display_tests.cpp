// The modern display: options, modern.cfg and the merge into the effective
// settings, aspect, window size and frame width, F11, composition of crafted
// frames, presentation and pacing on a fake clock, screenshots.
#include "render/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/screen.h"
#include "render/rhd_internal.h"
#include "tests/render/alloc_fail.h"
#include "tests/render/render_fixture.h"

namespace {

// The platform as the display sees it: a clock the test moves, a window, and
// presents and shots that are only counted.
struct FakePlatform {
  // Clock value handed to the display. Tests move it in steps of MS, so one millisecond is 1000000
  // ticks and 100 * MS reads as 100 ms.
  uint64_t now = 0;
  // Refresh rate reported to the display. At 50 a refresh lasts 20 ms; the pacing test sets 0 and
  // expects 60 Hz timing, so 0 means unknown.
  int rate = 60;
  // Window size reported to the display. A zero side is taken as no window yet: an aspect of
  // "window" then falls back to 16:9, as the column test shows with 0x0 and 1000x0.
  int window_w = 0, window_h = 0;
  bool headless = false;
  bool refuse = false;  // frames of any size cannot be shown
  // Returned by the screenshot writer; nonzero also sets errno, so the error the display reports
  // can be checked.
  int write_result = 0;
  // Counts of presents, delay calls and screenshot writes that reached the platform. Tests compare
  // them after each step, so a reused FakePlatform would carry counts over.
  int presents = 0, delays = 0, writes = 0;
  // Size of the last frame presented or written: columns times res by 200 times res.
  int width = 0, height = 0;
};
// The lambdas in FAKE capture nothing, so they reach this state through the global. DisplayRun
// resets it to a default value for each run.
FakePlatform g_fake;

// Entries, in order: clock, refresh rate, window size, headless flag, delay, present, screenshot
// write.
const DisplayPlatform FAKE = {
    [] { return g_fake.now; },
    [] { return g_fake.rate; },
    [](int* w, int* h) {
      *w = g_fake.window_w;
      *h = g_fake.window_h;
    },
    [] { return g_fake.headless; },
    [](uint32_t) { g_fake.delays++; },
    [](const uint8_t*, int w, int h, const uint8_t*) {
      // Checked before any counting, so a refused frame leaves presents and the recorded size as
      // they were.
      if (g_fake.refuse) return false;
      g_fake.presents++;
      g_fake.width = w;
      g_fake.height = h;
      return true;
    },
    [](const uint8_t*, int w, int h, const uint8_t*, const char*) {
      g_fake.writes++;
      g_fake.width = w;
      g_fake.height = h;
      // errno is set only on failure. ScreenshotsAndTheirFailures expects this code back through
      // the error out-parameter.
      if (g_fake.write_result != 0) errno = ENOSPC;
      return g_fake.write_result;
    },
};

// Nanoseconds in a millisecond, matching the fake clock's units.
constexpr uint64_t MS = 1000000;

// A fresh run of the display: its options, whether the mod is on, modern.cfg.
struct DisplayRun {
  // A fresh directory per run. LANTHORP_DATA points here, so a modern.cfg written by one case
  // never reaches another.
  TempDir config;
  std::string err;
  // args is taken by value: the program name is inserted at its front, and argv points into these
  // strings, so they must outlive option parsing.
  explicit DisplayRun(std::vector<std::string> args, bool mod_on = true, const char* cfg = nullptr) {
    setenv("LANTHORP_DATA", config.path().c_str(), 1);
    config_dir_forget();
    // The file is written before display_cfg_load below, so a load in this constructor sees it.
    // Tests that write it later must load again themselves.
    if (cfg) write_text(config.file("modern.cfg"), cfg);
    display_reset();
    // The fake is reset before the platform is installed, so nothing from an earlier case is
    // visible to the display.
    g_fake = FakePlatform{};
    display_set_platform(&FAKE);
    // argv[0] is the program name, so option parsing starts at index 1.
    args.insert(args.begin(), "zembrel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    // i is passed by address so display_option can step past an option's value; for "--res 2" one
    // call takes both words. Each option must be accepted, else the failing word is printed.
    for (int i = 1; i < int(argv.size()); i++) EXPECT_TRUE(display_option(int(argv.size()), argv.data(), &i)) << argv[i];
    // Order matters: options, then the mod, then modern.cfg, then display_settings_finish. With
    // mod_on false the table expects the file to be ignored.
    if (mod_on) display_enable();
    display_cfg_load();
    display_settings_finish();
    // Everything the display printed while parsing options and modern.cfg, compared with
    // Case::err.
    err = testing::internal::GetCapturedStderr();
  }
  // Undoes the constructor, so later tests see no installed platform and no LANTHORP_DATA.
  ~DisplayRun() {
    display_reset();
    display_set_platform(nullptr);
    unsetenv("LANTHORP_DATA");
    config_dir_forget();
  }
  // Used to replace the "@" in expected error text.
  std::string cfg_path() const { return config.file("modern.cfg"); }
};

// One line per settings value, in the exact format of the expected strings. ratio has four
// decimals, so 16:9 reads 1.7778.
std::string describe(const DisplaySettings& s) {
  char text[160];
  std::snprintf(text, sizeof text, "res %d aspect %d ratio %.4f view %.2f interp %d window %dx%d fullscreen %d", s.res,
                s.aspect_mode, s.ratio, s.view_dist, s.interp, s.window_w, s.window_h, s.fullscreen);
  return text;
}

// A world with nothing in it and a capture of it, for the frame tests.
struct Captured {
  ModelsScope models;
  Scene scene;
  Camera cam;
  // The defaults give the full 320x200 view. Frame tests pass a smaller view to leave rows or
  // columns to the classic 2D picture.
  explicit Captured(int view_x = 0, int view_y = 0, int view_w = 320, int view_h = 200) {
    world_link(&scene.world);
    cam = camera_at(0, 100, 0);
    cam.view_x = view_x, cam.view_y = view_y, cam.view_w = view_w, cam.view_h = view_h;
    // Captures once at construction, so a frame is ready to present as soon as the object exists.
    capture();
  }
  // A capture needs this order: display_frame_begin, rendering the classic frame, then
  // display_capture. Tests call it again after F11 or a clock step to get a new frame.
  void capture() {
    display_frame_begin();
    scene.frame(cam);
    display_capture(&scene.world, &cam, 0);
  }
};

}  // namespace

TEST(DisplaySettings, OptionsModernCfgAndTheModGiveTheEffectiveSettings) {
  struct Case {
    std::vector<std::string> args;
    bool mod_on;
    const char* cfg;
    const char* expect;
    int verdict;
    std::string err;  // "@" stands for modern.cfg's path
  };
  // The res=7 sits past 300 spaces. The expectation stays CLASSIC, so that tail is not read as a
  // setting.
  const std::string long_line = "interp=0" + std::string(300, ' ') + "res=7\n";
  std::string capped;
  // 32 copies of res=2 precede res=5 and modern=1. The expected res 2 with no preset shows the
  // lines after them are not applied.
  for (int k = 0; k < 32; k++) capped += "res=2\n";
  capped += "res=5\nmodern=1\n";
  // The mod on with nothing said gives res 4, window aspect, view 2 and interpolation. Options
  // with verdict 1, such as --interp alone, start from CLASSIC instead and change only what they
  // name.
  const char* const PRESET = "res 4 aspect 2 ratio 1.3333 view 2.00 interp 1 window 0x0 fullscreen 0";
  const char* const CLASSIC = "res 1 aspect 0 ratio 1.3333 view 1.00 interp 0 window 0x0 fullscreen 0";
  // Verdicts in the table: --classic gives 0; options such as --res 2, --interp and --aspect 16:9
  // give 1; no options, --no-interp or --aspect 4:3 give -1. Out-of-range values are clamped:
  // --res 99 gives 8, view 0.5 gives 1, view_dist=9 gives 8.
  const Case cases[] = {
      {{}, false, nullptr, CLASSIC, -1, ""},
      {{}, true, nullptr, PRESET, -1, ""},  // the mod on with nothing more said
      {{"--res", "0"}, true, nullptr, "res 1 aspect 2 ratio 1.3333 view 2.00 interp 1 window 0x0 fullscreen 0", -1, ""},
      {{"--res", "99"}, true, nullptr, "res 8 aspect 0 ratio 1.3333 view 1.00 interp 0 window 0x0 fullscreen 0", 1, ""},
      {{"--view-dist", "0.5"}, true, nullptr, "res 4 aspect 2 ratio 1.3333 view 1.00 interp 1 window 0x0 fullscreen 0",
       -1, ""},
      {{"--modern", "--res", "2"}, true, nullptr,
       "res 2 aspect 2 ratio 1.3333 view 2.00 interp 1 window 0x0 fullscreen 0", 1, ""},
      {{"--interp"}, true, nullptr, "res 1 aspect 0 ratio 1.3333 view 1.00 interp 1 window 0x0 fullscreen 0", 1, ""},
      {{"--no-interp"}, true, nullptr, "res 4 aspect 2 ratio 1.3333 view 2.00 interp 0 window 0x0 fullscreen 0", -1,
       ""},
      {{"--aspect", "16:9"}, true, nullptr, "res 1 aspect 1 ratio 1.7778 view 1.00 interp 0 window 0x0 fullscreen 0", 1,
       ""},
      // 4:3 says nothing for the verdict, but is the aspect asked for.
      {{"--aspect", "4:3"}, true, nullptr, "res 4 aspect 0 ratio 1.3333 view 2.00 interp 1 window 0x0 fullscreen 0",
       -1, ""},
      {{"--aspect", "nan"}, true, nullptr, PRESET, -1, "--aspect nan: use W:H or window\n"},
      {{"--view-dist", "nan", "--interp-alpha", "inf"}, true, nullptr,
       "res 4 aspect 2 ratio 1.3333 view 1.00 interp 1 window 0x0 fullscreen 0", -1, ""},
      {{"--classic"}, true, "modern=1\nres=6\n", CLASSIC, 0, ""},  // the file is not read
      {{"--window", "1600x900"}, false, nullptr,
       "res 1 aspect 0 ratio 1.3333 view 1.00 interp 0 window 1600x900 fullscreen 0", -1, ""},
      {{"--window", "1600"}, false, nullptr, CLASSIC, -1, ""},
      {{"--fullscreen"}, false, nullptr, "res 1 aspect 0 ratio 1.3333 view 1.00 interp 0 window 0x0 fullscreen 1", -1,
       ""},
      // modern.cfg: read only with the mod on; later lines win.
      {{}, true, "modern=1\nres=6\nwindow=1600x900\n",
       "res 6 aspect 2 ratio 1.3333 view 2.00 interp 1 window 1600x900 fullscreen 0", -1, ""},
      {{}, false, "modern=1\nres=6\n", CLASSIC, -1, ""},
      {{}, true, "fullscreen=1\n", "res 4 aspect 2 ratio 1.3333 view 2.00 interp 1 window 0x0 fullscreen 1", -1, ""},
      {{}, true, "res=3\n", "res 3 aspect 0 ratio 1.3333 view 1.00 interp 0 window 0x0 fullscreen 0", -1, ""},
      {{}, true, "  res = 5   # five\n# res=6\nres\nres=\nres=2\naspect=21:9\nview_dist=2.5\ninterp=1\n",
       "res 2 aspect 1 ratio 2.3333 view 2.50 interp 1 window 0x0 fullscreen 0", -1, ""},
      {{"--res", "3"}, true, "res=6\nview_dist=9\n",
       "res 3 aspect 0 ratio 1.3333 view 8.00 interp 0 window 0x0 fullscreen 0", 1, ""},
      {{}, true, "window=1280x\nwindow=x800\naspect=bad\nview_dist=1e999\nturbo=1\n",
       "res 1 aspect 0 ratio 1.3333 view 1.00 interp 0 window 1280x0 fullscreen 0", -1, "@: unknown key turbo\n"},
      {{}, true, long_line.c_str(), CLASSIC, -1, ""},  // the tail of a long line is no setting
      {{}, true, capped.c_str(), "res 2 aspect 0 ratio 1.3333 view 1.00 interp 0 window 0x0 fullscreen 0", -1, ""},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += a + " ";
    label += c.mod_on ? "[on] " : "[off] ";
    label += c.cfg ? std::string(c.cfg).substr(0, 40) : "";
    // A new DisplayRun per case, so its destructor resets the display and environment before the
    // next case.
    DisplayRun run(c.args, c.mod_on, c.cfg);
    EXPECT_EQ(describe(*display_settings()), c.expect) << label;
    EXPECT_EQ(display_cmdline_verdict(), c.verdict) << label;
    std::string err = c.err;
    // Only the first "@" is replaced, which is all any expected message holds.
    if (const size_t at = err.find('@'); at != std::string::npos) err.replace(at, 1, run.cfg_path());
    EXPECT_EQ(run.err, err) << label;
  }
}

TEST(DisplaySettings, CouchFullScreenUnlessModernCfgSaysOtherwise) {
  struct Case {
    const char* cfg;
    bool given;
    int fullscreen;
  };
  // With no file, couch mode gives full screen. fullscreen=0 in modern.cfg turns it off, but an
  // explicit --fullscreen option still wins over the file.
  for (const Case& c : {Case{nullptr, false, 1}, Case{"fullscreen=0\n", false, 0}, Case{"fullscreen=0\n", true, 1}}) {
    DisplayRun run(c.given ? std::vector<std::string>{"--fullscreen"} : std::vector<std::string>{}, true, nullptr);
    // Written after the run's own load, so only the second display_cfg_load in this loop sees it.
    if (c.cfg) write_text(run.config.file("modern.cfg"), c.cfg);
    // Called before loading modern.cfg again, so the file can override the couch default.
    display_couch_fullscreen();
    display_cfg_load();
    display_settings_finish();
    EXPECT_EQ(display_fullscreen(), c.fullscreen == 1) << (c.cfg ? c.cfg : "") << c.given;
  }
}

TEST(DisplaySettings, AspectValues) {
  struct Case {
    const char* text;
    bool ok;
    int mode;
    double ratio;
  };
  const Case cases[] = {
      {"window", true, 2, 0},     {"4:3", true, 0, 4.0 / 3}, {"16:9", true, 1, 16.0 / 9}, {"16:10", true, 1, 1.6},
      {"21:9", true, 1, 21.0 / 9}, {"1.6", true, 1, 1.6},    {"1920x1080", true, 1, 16.0 / 9},
      {"1.3333333", true, 0, 1.3333333}, {"0:9", false, 0, 0}, {"16:0", false, 0, 0},  {"-4:3", false, 0, 0},
      {"16:", false, 0, 0},       {"abc", false, 0, 0},      {"inf", false, 0, 0},     {"nan:1", false, 0, 0},
      {"1e999:1", false, 0, 0},   {"0x10", false, 0, 0},     {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Sentinels: a rejected text must leave both outputs exactly as they were.
    int32_t mode = 77;
    double ratio = 7.5;
    EXPECT_EQ(display_parse_aspect(c.text, &mode, &ratio), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(mode, 77) << c.text;
      EXPECT_EQ(ratio, 7.5) << c.text;
      continue;
    }
    EXPECT_EQ(mode, c.mode) << c.text;
    // "window" sets mode 2 and leaves the ratio alone, hence the sentinel 7.5. "1920x1080" reads
    // as 16:9, and "1.3333333" lands in mode 0 with 4:3.
    EXPECT_NEAR(ratio, c.mode == 2 ? 7.5 : c.ratio, 1e-9) << c.text;
  }
}

TEST(DisplaySettings, WindowSizes) {
  struct Case {
    std::vector<std::string> args;
    bool mod_on;
    int w, h;
  };
  // With the mod on, the height is 720 and the width is 720 times the ratio: 21:9 gives 1680, 1.5
  // gives 1080, and 1000000:1 is held at 16384. Without a window aspect, --modern gives 16:9, i.e.
  // 1280. Both sides of --window are capped at 16384 too.
  const Case cases[] = {
      {{}, false, 0, 0},
      {{"--modern"}, true, 1280, 720},
      {{"--aspect", "16:9"}, true, 1280, 720},
      {{"--aspect", "21:9"}, true, 1680, 720},
      {{"--aspect", "1.5"}, true, 1080, 720},
      {{"--aspect", "1000000:1"}, true, 16384, 720},
      {{"--modern", "--window", "1600x900"}, true, 1600, 900},
      {{"--window", "100000x100000"}, false, 16384, 16384},
  };
  for (const Case& c : cases) {
    DisplayRun run(c.args, c.mod_on);
    int w = -1, h = -1;
    display_window_size(&w, &h);
    EXPECT_EQ(w, c.w) << (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(h, c.h) << (c.args.empty() ? "" : c.args.back());
  }
}

TEST(DisplayFrames, ColumnsFollowTheAspect) {
  struct Case {
    std::vector<std::string> args;
    int window_w, window_h;
    int columns;
  };
  // Columns are 240 times the ratio, rounded down, at least 320 and at most 1280. 16:9 gives
  // 426.67, so 426; 2560x1080 gives 568; 1.2 would give 288, so 320; 100:1 gives 1280.
  const Case cases[] = {
      {{"--res", "2"}, 0, 0, 320},
      {{"--aspect", "16:10"}, 0, 0, 384},
      {{"--aspect", "16:9"}, 0, 0, 426},
      {{"--aspect", "21:9"}, 0, 0, 560},
      {{"--aspect", "1.2"}, 0, 0, 320},
      {{"--aspect", "100:1"}, 0, 0, 1280},
      {{"--aspect", "window"}, 2560, 1080, 568},
      {{"--aspect", "window"}, 0, 0, 426},  // no window yet: 16:9
      {{"--aspect", "window"}, 1000, 0, 426},
  };
  for (const Case& c : cases) {
    DisplayRun run(c.args);
    // Set before Captured is built, since its constructor already captures.
    g_fake.headless = true;
    g_fake.window_w = c.window_w;
    g_fake.window_h = c.window_h;
    Captured world;
    EXPECT_EQ(display_buffers().columns, c.columns) << c.args.back() << " " << c.window_w;
  }
}

TEST(DisplayFrames, InertWhileNotActive) {
  struct Case {
    std::vector<std::string> args;
    bool mod_on;
    bool toggle;
  };
  // Three ways to be inactive: the mod off; the mod on and then toggled off; and the mod on with
  // every option at its classic value.
  for (const Case& c : {Case{{"--res", "2"}, false, false}, Case{{"--res", "2"}, true, true},
                        Case{{"--res", "1", "--aspect", "4:3", "--view-dist", "1", "--no-interp"}, true, false}}) {
    DisplayRun run(c.args, c.mod_on);
    if (c.toggle) display_toggle_mode();
    EXPECT_FALSE(display_active());
    Captured world;
    display_frame_begin();
    // No hi-res snapshot is requested while inactive.
    EXPECT_EQ(render_snapshot_target, nullptr);
    static Screen screen;
    EXPECT_FALSE(display_present(&screen, 0, 0));
    EXPECT_FALSE(display_screenshot(&screen, 0, 0, "unused.ppm"));
    EXPECT_FALSE(display_pace(&screen, 0, 0, 0));
    // None of the calls above reached the platform.
    EXPECT_EQ(g_fake.presents + g_fake.writes, 0);
  }
}

TEST(DisplayFrames, F11SwitchesBetweenTheModernAndTheClassicDisplay) {
  DisplayRun run({"--res", "2"});
  g_fake.headless = true;
  Captured world;
  static Screen screen;
  EXPECT_TRUE(display_active());
  EXPECT_TRUE(display_present(&screen, 0, 0));
  display_toggle_mode();
  EXPECT_FALSE(display_active());
  // The first capture was already presented at the line above the toggle, and switching off does
  // not make it presentable again.
  EXPECT_FALSE(display_present(&screen, 0, 0)) << "nothing waits to be presented";
  world.capture();
  // A capture made while classic gives nothing to present.
  EXPECT_FALSE(display_present(&screen, 0, 0));
  display_toggle_mode();
  world.capture();
  EXPECT_TRUE(display_present(&screen, 0, 0));
  // One present before the toggle and one after switching back with a fresh capture.
  EXPECT_EQ(g_fake.presents, 2);
}

namespace {

constexpr uint8_t HI = 250;  // every hi-res pixel of the crafted frames

// Composes after painting the hi-res frame HI; the screen shows `classic`
// everywhere and the 3D snapshot equals it.
struct Crafted {
  // Shared by every Crafted, and defined below the struct.
  static Screen screen;
  DisplayBuffers b;
  int width = 0, height = 0;
  explicit Crafted(uint8_t classic) {
    b = display_buffers();
    // The hi-res frame is columns times res wide and 200 times res high. At res 2 and 16:9 that is
    // 852 by 400.
    std::fill(b.hires, b.hires + size_t(b.res) * b.res * b.columns * 200, HI);
    std::memset(screen.pixels, classic, sizeof screen.pixels);
    // The 3D snapshot is the 320x200 classic frame, so every classic pixel starts out equal to it.
    std::memset(b.snapshot, classic, 64000);
  }
  void compose(int dx = 0, int dy = 0) {
    // compose returns the output width; the height is always res times 200.
    width = display_compose(&screen, dx, dy);
    height = b.res * 200;
    // Read again so b.output refers to the buffers as compose left them.
    b = display_buffers();
  }
  // The output pixel at classic column v (-margin.. in the margins) and row y.
  uint8_t at(int v, int y, int sub_x = 0, int sub_y = 0) const {
    // The extra columns are split evenly. At 426 columns margin is 53, so v runs from -53 to 372;
    // at(-53, 199, 1, 1) reads output row 399, column 1.
    const int margin = (b.columns - 320) / 2;
    return b.output[size_t((y * b.res + sub_y) * width + (v + margin) * b.res + sub_x)];
  }
};
Screen Crafted::screen;

}  // namespace

TEST(DisplayFrames, ComposesHiRes3DWithTheClassic2D) {
  DisplayRun run({"--res", "2", "--aspect", "16:9"});
  g_fake.headless = true;
  Captured world(0, 0, 320, 150);
  Crafted f(30);
  // A HUD line drawn in the 3D picture's own colour still shows the hi-res
  // pixel; a panel pixel that equals it stays through the HUD mask; a pixel
  // that differs is the classic one.
  display_hud_mark(20, 40);
  Crafted::screen.pixels[50][60] = 31;
  // The bottom panel, rows 150 to 199: side bars of colour 7 in its outer 8 columns at each side,
  // 0 between.
  for (int x = 0; x < 320; x++)
    for (int y = 150; y < 200; y++) Crafted::screen.pixels[y][x] = uint8_t(x < 8 || x >= 312 ? 7 : 0);
  f.compose();
  EXPECT_EQ(f.width, 852);
  EXPECT_EQ(f.height, 400);
  EXPECT_EQ(f.at(10, 10), HI);
  EXPECT_EQ(f.at(10, 10, 1, 1), HI);
  // A HUD-marked point shows the classic 30 in all its sub-pixels, though it equals the snapshot.
  // The unmarked equal pixel at (10, 10) shows HI.
  EXPECT_EQ(f.at(20, 40), 30);
  EXPECT_EQ(f.at(20, 40, 1, 1), 30);
  EXPECT_EQ(f.at(60, 50), 31);
  EXPECT_EQ(f.at(100, 170), 0);  // below the 3D view
  // The margins widen the 3D view on its rows and take the side bars' colour
  // (the commonest non-zero border colour outside the view) below it.
  EXPECT_EQ(f.at(-53, 10), HI);
  // The last output column: 426 - 320 - 53 leaves 53 columns on the right too.
  EXPECT_EQ(f.at(372, 149), HI);
  EXPECT_EQ(f.at(-1, 150), 7);
  EXPECT_EQ(f.at(-53, 199, 1, 1), 7);
  EXPECT_EQ(f.at(330, 160), 7);
}

TEST(DisplayFrames, MarginsOfNarrowViewsAndPanelCorners) {
  struct Case {
    const char* what;
    int view_x, view_w, view_h;
    int panel_from;    // first row of a panel reaching the screen edges (200: none)
    int border;        // the classic border colour
    int left_at_row;   // a view row at the left margin...
    uint8_t left;      // ...and what shows there
  };
  const Case cases[] = {
      {"full width, no panel", 0, 320, 199, 200, 9, 198, HI},
      {"narrow view: side bars only", 40, 240, 199, 200, 9, 10, 9},
      {"border columns all 0", 40, 240, 199, 200, 0, 10, 0},
      {"panel corner rising to row 180", 0, 320, 199, 180, 9, 185, 9},
      {"panel corner rising to row 180, above it", 0, 320, 199, 180, 9, 179, HI},
  };
  for (const Case& c : cases) {
    DisplayRun run({"--res", "2", "--aspect", "16:9"});
    g_fake.headless = true;
    Captured world(c.view_x, 0, c.view_w, c.view_h);
    Crafted f(30);
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) {
        // The panel covers the outer 20 columns from panel_from down and the rows from 195. Every
        // pixel outside the view or in the panel gets the border colour.
        const bool panel = y >= c.panel_from && (x < 20 || x >= 300 || y >= 195);
        if (panel || y >= c.view_h || x < c.view_x || x >= c.view_x + c.view_w)
          Crafted::screen.pixels[y][x] = uint8_t(c.border);
      }
    f.compose();
    // Both margins are checked on the same row. A narrow view gives side bars, so its margin rows
    // take the border colour, not HI.
    EXPECT_EQ(f.at(-20, c.left_at_row), c.left) << c.what;
    EXPECT_EQ(f.at(330, c.left_at_row), c.left) << c.what;
  }
}

TEST(DisplayFrames, ShakeMovesTheOutputUpAndLeft) {
  DisplayRun run({"--res", "2"});
  g_fake.headless = true;
  Captured world;
  Crafted f(30);
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) Crafted::screen.pixels[y][x] = uint8_t((x + 3 * y) % 200);
  f.compose();
  // Copied because the second compose writes over the same output buffer.
  const std::vector<uint8_t> still(f.b.output, f.b.output + size_t(f.width) * f.height);
  // At res 2 a shake of (4, 1) classic pixels moves the output 8 columns left and 2 rows up. The
  // columns and rows uncovered at the right and bottom become 0.
  f.compose(4, 1);
  for (int y = 0; y < f.height; y++)
    for (int x = 0; x < f.width; x++) {
      const uint8_t want = x < f.width - 8 && y < f.height - 2 ? still[size_t((y + 2) * f.width + x + 8)] : 0;
      ASSERT_EQ(f.b.output[size_t(y * f.width + x)], want) << x << "," << y;
    }
}

TEST(DisplayFrames, PresentsBetweenTheLastTwoCapturesOnTheClock) {
  DisplayRun run({"--res", "1", "--interp"});
  g_fake.rate = 50;  // 20 ms a refresh
  Captured world;  // at 0
  static Screen screen;
  EXPECT_TRUE(display_present(&screen, 0, 0));
  EXPECT_DOUBLE_EQ(g_rhd.alpha, 1.0) << "one capture only";
  g_fake.now = 100 * MS;
  world.capture();
  struct Step {
    uint64_t now_ms;
    double alpha;
  };
  // The alpha is (now - 100) over the 100 ms between captures, held at 1. At 150 ms that gives
  // 0.5; at 260 ms it gives 1.6, so 1.
  for (const Step& s : {Step{100, 0.0}, Step{150, 0.5}, Step{175, 0.75}, Step{260, 1.0}}) {
    g_fake.now = s.now_ms * MS;
    EXPECT_TRUE(display_present(&screen, 0, 0));
    EXPECT_DOUBLE_EQ(g_rhd.alpha, s.alpha) << s.now_ms;
  }
  // Pacing: a present once a refresh period has passed since the last one,
  // else a 1 ms sleep.
  const int presents = g_fake.presents;
  g_fake.now = 270 * MS;
  // The last present was at 260 ms, only 10 ms ago against a 20 ms refresh, so the call delays.
  EXPECT_TRUE(display_pace(&screen, 0, 0, 0));
  EXPECT_EQ(g_fake.presents, presents);
  EXPECT_EQ(g_fake.delays, 1);
  g_fake.now = 280 * MS;
  EXPECT_TRUE(display_pace(&screen, 0, 0, 0));
  EXPECT_EQ(g_fake.presents, presents + 1);
  g_fake.rate = 0;  // unknown: 60 Hz
  // At 60 Hz a refresh is 16.67 ms. The last present was at 280 ms, so 296 ms is too early and 297
  // ms is late enough.
  g_fake.now = 296 * MS;
  EXPECT_TRUE(display_pace(&screen, 0, 0, 0));
  EXPECT_EQ(g_fake.presents, presents + 1);
  g_fake.now = 297 * MS;
  EXPECT_TRUE(display_pace(&screen, 0, 0, 0));
  EXPECT_EQ(g_fake.presents, presents + 2);
  // A camera cut starts a new sequence: no interpolation with the capture before.
  display_reset_interp();
  world.capture();
  g_fake.now = 300 * MS;
  EXPECT_TRUE(display_present(&screen, 0, 0));
  // After display_reset_interp the capture before it is not used for interpolation.
  EXPECT_FALSE(g_rhd.previous_valid);
  // Headless runs and runs without interpolation are not paced.
  g_fake.headless = true;
  EXPECT_FALSE(display_pace(&screen, 0, 0, 0));
}

TEST(DisplayFrames, HeadlessRendersAtEachCapture) {
  DisplayRun run({"--modern"});
  g_fake.headless = true;
  Captured world;
  EXPECT_DOUBLE_EQ(g_rhd.alpha, 1.0);
  static Screen screen;
  EXPECT_TRUE(display_present(&screen, 0, 0));
  // The preset with no window: 16:9, so 426 columns times res 4 gives 1704, and 200 times 4 gives
  // 800.
  EXPECT_EQ(g_fake.width, 1704);
  EXPECT_EQ(g_fake.height, 800);
}

TEST(DisplayFrames, ClearReadyLeavesNothingToPresentUntilTheNextCapture) {
  DisplayRun run({"--modern"});
  g_fake.headless = true;
  Captured world;
  static Screen screen;
  display_clear_ready();
  EXPECT_FALSE(display_present(&screen, 0, 0));
  EXPECT_FALSE(display_screenshot(&screen, 0, 0, "unused.ppm"));
  world.capture();
  EXPECT_TRUE(display_present(&screen, 0, 0));
  EXPECT_EQ(g_fake.presents, 1);
  // The refused screenshot never reached the writer.
  EXPECT_EQ(g_fake.writes, 0);
}

TEST(DisplayFrames, ScreenshotsAndTheirFailures) {
  static Screen screen;
  {
    // --interp-alpha renders the shot at that alpha, then the capture's pose again.
    DisplayRun run({"--res", "2", "--interp-alpha", "0.25"});
    g_fake.headless = true;
    Captured world;
    int error = -1;
    EXPECT_TRUE(display_screenshot(&screen, 0, 0, "x.ppm", &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(g_fake.writes, 1);
    // 320 columns, since --res 2 alone keeps 4:3, times res 2.
    EXPECT_EQ(g_fake.width, 640);
    // The alpha is restored to the capture's own pose after the shot.
    EXPECT_DOUBLE_EQ(g_rhd.alpha, 1.0);
    // A file that cannot be written is reported, not taken for a shot.
    g_fake.write_result = -1;
    // The writer fails and sets errno, and the display passes that code back.
    EXPECT_FALSE(display_screenshot(&screen, 0, 0, "x.ppm", &error));
    EXPECT_EQ(error, ENOSPC);
  }
  {
    // Out of memory for the frames: the caller shows and shoots the classic frame.
    DisplayRun run({"--res", "2"});
    g_fake.headless = true;
    ModelsScope models;
    Scene scene;
    world_link(&scene.world);
    const Camera cam = camera_at(0, 100, 0);
    scene.frame(cam);
    {
      // Allocation fails only around display_capture; the rest of the test allocates normally.
      AllocFailScope fail;
      display_capture(&scene.world, &cam, 0);
    }
    int error = -1;
    EXPECT_FALSE(display_present(&screen, 0, 0));
    EXPECT_FALSE(display_screenshot(&screen, 0, 0, "x.ppm", &error));
    // 0 here: no file was attempted.
    EXPECT_EQ(error, 0);
  }
}

TEST(DisplayFrames, FramesThePlatformCannotShowGiveOneWordThenTheClassicDisplay) {
  // 4:1 gives 240 times 4 = 960 columns; at res 8 that is 7680 by 1600.
  DisplayRun run({"--res", "8", "--aspect", "4:1"});
  g_fake.refuse = true;
  Captured world;
  static Screen screen;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(display_present(&screen, 0, 0));
  world.capture();
  EXPECT_FALSE(display_present(&screen, 0, 0));
  EXPECT_FALSE(display_pace(&screen, 0, 0, 0));
  // Exactly one line is printed, though the display is asked three times.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "display: cannot show 7680x1600 frames here; the classic display takes over\n");
}

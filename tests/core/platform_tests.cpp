/*
 * Checks the display layer's pure calculations and its headless mode: window sizing from
 * configured sizes or a scale, the logical and staged sizes for showing indexed frames,
 * palette-to-XRGB conversion with a row pitch, PPM dumps, key translation to game codes, and
 * mapping a pointer back into the frame. platform_set_window sets global state, so the window test
 * puts it back to zeros at the end. The headless test pairs platform_init with platform_shutdown.
 */
#include "core/platform.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

TEST(Platform, WindowSizeComesFromTheConfigurationOrTheScale) {
  struct Case {
    int w, h;
    int expect_w, expect_h;
  };
  // A width or height of zero or below falls back to the scaled size on that axis alone. Scale 3
  // gives 960x720, and -5x600 keeps only the 600.
  for (const Case& c : {Case{0, 0, 960, 720}, Case{1280, 0, 1280, 720}, Case{-5, 600, 960, 600}}) {
    platform_set_window(c.w, c.h, 0);
    PlatformWindowPlan plan = platform_window_plan(3);
    EXPECT_EQ(plan.width, c.expect_w);
    EXPECT_EQ(plan.height, c.expect_h);
  }
  platform_set_window(0, 0, 0);
}

TEST(Platform, IndexedFramesKeepThePixelAspect) {
  int w, h;
  // The width is kept and only the rows stretch: 200 rows become 240, and 800 become 960.
  platform_logical_size(320, 200, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  platform_logical_size(1280, 800, &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
}

TEST(Platform, LargerFramesAreEnlargedByWholeMultiplesThenLinearly) {
  struct Case {
    int frame_w, frame_h, out_w, out_h;
    int dest_w, dest_h, stage_w, stage_h;
    bool staged;
  };
  // Worked case: 1704x800 shows as 1704x960, and 1080/960 = 1.125, so the destination is
  // 1917x1080. Twice 1704 is wider than 1920, so there is no stage. In 3840x2160 the stage is 2x
  // (3408x1600) before the linear step. For 426x200 the width fits 6 times (2556) and the height 7
  // times (1400 <= 1440 < 1600).
  const Case cases[] = {
      {1704, 800, 1920, 1080, 1917, 1080, 1704, 800, false},  // the preset in 1080p: linear at once
      {1704, 800, 3840, 2160, 3834, 2160, 3408, 1600, true},
      {640, 400, 1920, 1080, 1440, 1080, 1280, 800, true},
      {1280, 800, 1280, 960, 1280, 960, 1280, 800, false},
      {426, 200, 2560, 1440, 2556, 1440, 2556, 1400, true},  // the whole multiples differ by axis
      {640, 400, 0, 0, 640, 400, 640, 400, false},           // no window
  };
  for (const Case& c : cases) {
    const PlatformPixelArtPlan p = platform_pixel_art_plan(c.frame_w, c.frame_h, c.out_w, c.out_h);
    const std::string label = std::to_string(c.frame_w) + "x" + std::to_string(c.frame_h) + " in " +
                              std::to_string(c.out_w) + "x" + std::to_string(c.out_h);
    EXPECT_EQ(p.dest_w, c.dest_w) << label;
    EXPECT_EQ(p.dest_h, c.dest_h) << label;
    EXPECT_EQ(p.stage_w, c.stage_w) << label;
    EXPECT_EQ(p.stage_h, c.stage_h) << label;
    EXPECT_EQ(p.staged, c.staged) << label;
    EXPECT_LE(p.stage_w, std::max(p.dest_w, c.frame_w)) << label;
    EXPECT_LE(p.stage_h, std::max(p.dest_h, c.frame_h)) << label;
  }
}

TEST(Platform, PaletteConversionHonoursThePitch) {
  uint8_t palette[768] = {};
  palette[3 * 1 + 0] = 0x12;
  palette[3 * 1 + 1] = 0x34;
  palette[3 * 1 + 2] = 0x56;
  palette[3 * 255 + 0] = 0xFF;
  const uint8_t pixels[] = {1, 255, 0, 1};
  // A pitch of 12 bytes puts each row three words apart. The sentinel in the third word shows the
  // padding is skipped.
  std::vector<uint32_t> out(2 * 3, 0xDEADBEEF);
  platform_palette_to_xrgb(pixels, 2, 2, palette, out.data(), 3 * 4);
  // The palette's red, green and blue bytes land in bits 16-23, 8-15 and 0-7.
  EXPECT_EQ(out[0], 0x123456u);
  EXPECT_EQ(out[1], 0xFF0000u);
  EXPECT_EQ(out[2], 0xDEADBEEFu);  // padding of the row left alone
  EXPECT_EQ(out[3], 0u);
  EXPECT_EQ(out[4], 0x123456u);
}

TEST(Platform, PpmIsTheHeaderAndThreePaletteBytesPerPixel) {
  TempDir dir;
  // Static storage zero-fills the screen, so every pixel other than the two set here is index 0.
  static Screen screen;
  for (int c = 0; c < 256; c++)
    for (int k = 0; k < 3; k++) screen.palette.rgb[c][k] = uint8_t(c + k);
  screen.pixels[0][0] = 10;
  screen.pixels[199][319] = 200;
  ASSERT_EQ(platform_write_ppm(&screen, dir.file("a.ppm").c_str()), 0);
  std::vector<uint8_t> ppm = read_bytes(dir.file("a.ppm"));
  // 15 header bytes plus 320*200 pixels of 3 bytes each: 15 + 192000.
  ASSERT_EQ(ppm.size(), 192015u);
  EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + 15), "P6\n320 200\n255\n");
  EXPECT_EQ(ppm[15], 10);
  // Pixel 0 has index 10, and the palette filled as c+k gives it 10, 11, 12.
  EXPECT_EQ(ppm[17], 12);
  EXPECT_EQ(ppm[ppm.size() - 3], 200);

  const uint8_t pixels[] = {1, 2};
  ASSERT_EQ(platform_write_ppm_indexed(pixels, 1, 2, &screen.palette.rgb[0][0], dir.file("b.ppm").c_str()), 0);
  EXPECT_EQ(read_text(dir.file("b.ppm")), std::string("P6\n1 2\n255\n\x01\x02\x03\x02\x03\x04", 17));
  EXPECT_EQ(platform_write_ppm(&screen, dir.file("missing/c.ppm").c_str()), -1);
}

TEST(Platform, KeysMapToTheGameCodes) {
  struct Case {
    int key;
    bool shift, ctrl;
    KeyCode expect;
  };
  // Shift gives the shifted symbol ('2' to '@', '/' to '?'). Ctrl with a letter gives its control
  // code, 1 for a and 26 for z, even with Shift, while Ctrl leaves '1' alone. F1, Insert, Kp0 and
  // Kp5 give 0, and Enter ignores both modifiers.
  const Case cases[] = {
      {'2', true, false, '@'},      {'a', true, true, 1},        {' ', true, false, ' '},
      {'1', false, true, '1'},      {'a', true, false, 'A'},     {'z', false, true, 26},
      {'/', true, false, '?'},      {'`', true, false, '~'},     {'\\', true, false, '|'},
      {SDLK_KP_8, false, false, KEY_UP}, {SDLK_KP_5, false, false, 0}, {SDLK_KP_ENTER, false, false, KEY_ENTER},
      {SDLK_RETURN, true, true, KEY_ENTER}, {SDLK_PAGEDOWN, false, false, KEY_PGDN},
      {SDLK_KP_MINUS, false, false, KEY_KP_MINUS}, {SDLK_F1, false, false, 0},
      {SDLK_INSERT, false, false, 0}, {SDLK_KP_0, false, false, 0}, {SDLK_ESCAPE, false, false, KEY_ESC},
      {SDLK_BACKSPACE, false, false, KEY_BS}, {SDLK_TAB, true, false, KEY_TAB},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform_key_to_dos(c.key, c.shift, c.ctrl), c.expect) << c.key << " " << c.shift << c.ctrl;
}

TEST(Platform, PointerMapsIntoTheFrame) {
  struct Case {
    float lx, ly;
    int x, y;
  };
  // Logical 320x240 maps onto the 320x200 frame. y scales by 200/240, and both coordinates
  // truncate, so 319.9 gives 319. Anything outside the logical area gives -1 on both axes.
  for (const Case& c : {Case{160, 120, 160, 100}, Case{0, 239, 0, 199}, Case{319.9f, 0, 319, 0},
                        Case{-1, 10, -1, -1}, Case{320, 10, -1, -1}, Case{10, 240, -1, -1}}) {
    int x, y;
    platform_pointer_to_frame(c.lx, c.ly, &x, &y);
    EXPECT_EQ(x, c.x) << c.lx << "," << c.ly;
    EXPECT_EQ(y, c.y) << c.lx << "," << c.ly;
  }
}

TEST(Platform, HeadlessRunsPresentNothing) {
  ASSERT_EQ(platform_init("test", 3, true), 0);
  EXPECT_TRUE(platform_headless());
  static Screen screen;
  platform_present(&screen);
  uint8_t frame[4] = {}, palette[768] = {};
  EXPECT_TRUE(platform_present_indexed(frame, 2, 2, palette)) << "nothing to show is no failure";
  EXPECT_EQ(platform_refresh_rate(), 60);
  // Starting at 1 shows that the call writes the zeros rather than leaving the values alone.
  int w = 1, h = 1;
  platform_window_pixels(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  platform_shutdown();
}

}  // namespace

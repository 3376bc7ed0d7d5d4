// The cockpit's loading and frame cycle: .msk bits, panel records clipped to
// the frame, the persistent off-screen picture (the first shown frame
// repaints, an unchanged frame copies the 3D view and restores the panels,
// what the HUD drew over a panel goes, hiding and showing), a flight without
// its pictures, and the CKDEBUG line.
#include "flight/cockpit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/rng.h"
#include "flight/cockpit_internal.h"
#include "flight/hud.h"
#include "render/display.h"
#include "gameimage/exe.h"
#include "synthgame/archive_writer.h"
#include "synthgame/cockpit_data.h"
#include "synthgame/exe_builder.h"
#include "tests/flight/panel_fixture.h"

namespace {

constexpr uint8_t SKY = 115, HUD_INK = 4;

// Archives for the test's life: the given entries first, then (unless
// alone) the synthetic game's own archives.
class ArchiveOverride {
 public:
  ArchiveOverride(const std::vector<SynthArchiveEntry>& entries, bool alone) {
    write_bytes(dir_.file("ZR44.0"), synth_archive_build(entries));
    if (!alone)
      for (const char* n : {"ZR44.0", "ZR44.7"})
        std::filesystem::copy_file(synth_game_dir() + "/" + n, dir_.file(std::string("ZR44.") + (n[5] == '0' ? "1" : "7")));
    archive_close();
    ok_ = archive_open(dir_.path().c_str()) == 0;
  }
  ~ArchiveOverride() {
    archive_close();
    archive_open(synth_game_dir().c_str());
  }
  bool ok() const { return ok_; }

 private:
  TempDir dir_;
  bool ok_ = false;
};

// Panel records written into a copy of the game image.
class ImagePatch : public ImageCopy {
 public:
  void panel(int k, int16_t x, int16_t y, uint16_t w, uint16_t h, uint8_t flags, uint16_t mask_name) {
    const uint32_t at = SYNTH_CP_PANELS + uint32_t(k) * SYNTH_CP_PANEL_RECORD;
    ds16(at, uint16_t(x)), ds16(at + 2, uint16_t(y)), ds16(at + 4, w), ds16(at + 6, h);
    ds8(at + 20, flags), ds16(at + 21, mask_name);
  }
};

// A frame of the cockpit view: the 3D picture (sky) and a HUD line, which
// crosses panel 0 inside the view, between the cockpit's two calls.
void frame(GameContext* ctx, uint8_t was_shown) {
  ctx->cockpit_was_shown = was_shown;
  cockpit_begin_frame(ctx);
  for (int y = 0; y < 131; y++)
    for (int x = 0; x < 320; x++) ctx->screen->pixels[y][x] = SKY;
  for (int x = 60; x < 260; x++) ctx->screen->pixels[120][x] = HUD_INK;
  cockpit_draw(ctx);
}

void shown(PanelSession& s) {
  s.ctx->cockpit_shown = 1;
  s.ctx->view_rect[3] = 131;
}

}  // namespace

TEST(Cockpit, MaskBitsMostSignificantFirst) {
  GameDataScope data;
  // 9 x 3 pixels: rows of 2 bytes; the file ends after the second row.
  ArchiveOverride archives({{"m.msk", {0x80, 0x80, 0x01, 0x7F}, false}}, true);
  ASSERT_TRUE(archives.ok());
  const std::vector<uint8_t> m = cockpit_load_mask("m.msk", 9, 3);
  const std::vector<uint8_t> want = {
      255, 0, 0, 0, 0, 0, 0, 0, 255,  // 0x80 in a row's first byte: column 0
      0, 0, 0, 0, 0, 0, 0, 255, 0,    // 0x01: column 7; 0x7F's bits lie past column 8
      0, 0, 0, 0, 0, 0, 0, 0, 0,      // past the file's end
  };
  EXPECT_EQ(m, want);
  testing::internal::CaptureStderr();
  const std::vector<uint8_t> none = cockpit_load_mask("none.msk", 5, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cockpit: cannot load none.msk\n");
  EXPECT_EQ(none, std::vector<uint8_t>(10, 0));
}

TEST(Cockpit, PanelRecordsAreClippedToTheFrame) {
  PanelSession s;
  ImagePatch image;
  // Panel 0 a record of 65535 x 65535 at (300, 190), masked; 1 partly above
  // and left of the frame; 2 right of it; 3 without width; 4 masked and cut
  // at the left, which moves its mask by four columns.
  image.panel(0, 300, 190, 0xFFFF, 0xFFFF, 1, SYNTH_CP_PANEL_MASK_NAME);
  image.panel(1, -10, -5, 30, 20, 0, 0);
  image.panel(2, 320, 0, 10, 10, 0, 0);
  image.panel(3, 10, 10, 0, 10, 0, 0);
  image.panel(4, -4, 150, 56, 25, 1, SYNTH_CP_PANEL_MASK_NAME);
  image.panel(5, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(cockpit_load(s.ctx));
  const CockpitState* st = cockpit_state();
  struct Want {
    int16_t x, y, w, h;
  };
  const Want want[5] = {{300, 190, 20, 10}, {0, 0, 20, 15}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 150, 52, 25}};
  for (int k = 0; k < 5; k++) {
    const CockpitPanel& p = st->panels[k];
    EXPECT_EQ(p.x, want[k].x) << k;
    EXPECT_EQ(p.y, want[k].y) << k;
    EXPECT_EQ(p.w, want[k].w) << k;
    EXPECT_EQ(p.h, want[k].h) << k;
    EXPECT_EQ(p.save.size(), size_t(want[k].w) * size_t(want[k].h)) << k;
  }
  EXPECT_EQ(st->panels[0].mask.size(), 200u);
  // Panel 4's mask is the file's ring from column 4 on: column 0 of the
  // clipped panel is the ring only on the top and bottom rows.
  const std::vector<uint8_t>& m = st->panels[4].mask;
  ASSERT_EQ(m.size(), size_t(52 * 25));
  EXPECT_EQ(m[0], 255);
  EXPECT_EQ(m[size_t(10 * 52)], 0);
  EXPECT_EQ(m[size_t(10 * 52 + 48)], 255);
  // Restores write inside the clipped rectangles only.
  std::memset(s.pixels(), 0xAA, SCREEN_W * SCREEN_H);
  cockpit_restore_panels();
  // Panel 0's mask rows lie 8192 bytes apart: only its first row is in the
  // file (20 pixels); panel 1 whole (300); panel 4's ring, 8 full rows and
  // its right side on 17 rows (416 + 68).
  EXPECT_EQ(count_colour(s.pixels(), 0, 0, 320, 200, 0xAA), 64000 - 20 - 300 - 416 - 68);
  cockpit_free();
}

TEST(Cockpit, OffScreenPictureCarriesThePanelFromFrameToFrame) {
  PanelSession s;
  shown(s);
  ASSERT_TRUE(cockpit_load(s.ctx));
  CockpitState* st = cockpit_state();
  const SynthImage backdrop = synth_cockpit_backdrop();
  // The first shown frame: the backdrop below the view, panel 0 over the
  // view's bottom rows, erasing the HUD line there; the line stays elsewhere.
  frame(s.ctx, 0);
  const uint8_t* px = s.pixels();
  EXPECT_EQ(px[120 * SCREEN_W + 100], HUD_INK);
  EXPECT_EQ(px[120 * SCREEN_W + 140], backdrop.pixels[120 * 320 + 140]);
  EXPECT_EQ(px[115 * SCREEN_W + 5], backdrop.pixels[115 * 320 + 5]);  // the view's bottom-left corner
  EXPECT_EQ(px[199 * SCREEN_W + 5], backdrop.pixels[199 * 320 + 5]);
  // The off-screen copy is what the screen shows; a mark put into it stays
  // through an unchanged frame, which draws no element.
  EXPECT_EQ(std::vector<uint8_t>(px, px + 64000), st->off);
  st->off[195 * SCREEN_W + 5] = 77;
  const std::vector<uint8_t> before = st->off;
  frame(s.ctx, 1);
  EXPECT_EQ(px[195 * SCREEN_W + 5], 77);
  EXPECT_TRUE(std::equal(before.begin() + 131 * SCREEN_W, before.end(), st->off.begin() + 131 * SCREEN_W));
  EXPECT_EQ(px[120 * SCREEN_W + 140], backdrop.pixels[120 * 320 + 140]);
  // Hidden for a while and shown again: the backdrop is painted anew.
  s.ctx->ticks += 5000;
  frame(s.ctx, 0);
  EXPECT_EQ(px[195 * SCREEN_W + 5], backdrop.pixels[195 * 320 + 5]);
  // Panel 3, captured every frame, keeps the horizon's top rows over the
  // view in the frames that do not redraw the horizon.
  const std::vector<uint8_t> horizon(px + 128 * SCREEN_W + 64, px + 128 * SCREEN_W + 96);
  frame(s.ctx, 1);
  EXPECT_EQ(std::vector<uint8_t>(px + 128 * SCREEN_W + 64, px + 128 * SCREEN_W + 96), horizon);
  EXPECT_EQ(count_colour(px, 64, 126, 32, 5, SKY), 0);
  cockpit_free();
}

TEST(Cockpit, WithoutItsPicturesThereIsNoCockpit) {
  PanelSession s;
  shown(s);
  for (const char* present : {"misc2.pic", "cp_frg2.pic"}) {
    // Only one of the two pictures.
    std::vector<SynthArchiveEntry> entries;
    for (SynthArchiveEntry& e : synth_cockpit_entries())
      if (e.name == present) entries.push_back(e);
    if (std::string(present) == "misc2.pic") {
      SynthImage sheet = synth_cockpit_backdrop();
      entries.push_back({"misc2.pic", synth_pic_build(sheet, 256), false});
    }
    ArchiveOverride archives(entries, true);
    cockpit_state()->backdrop_loaded = cockpit_state()->misc_loaded = 0;
    for (RadarContact& c : cockpit_state()->contacts) c = RadarContact{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cockpit_load(s.ctx)) << present;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("cannot load ") + (std::string(present) == "misc2.pic" ? "cp_frg2" : "misc2")),
              std::string::npos)
        << err;
    std::memset(s.pixels(), 9, SCREEN_W * SCREEN_H);
    frame(s.ctx, 0);
    EXPECT_EQ(count_colour(s.pixels(), 0, 131, 320, 69, 9), 320 * 69) << present;
    cockpit_invalidate(s.ctx);
    cockpit_radar_add(s.ctx->player);
    EXPECT_EQ(cockpit_state()->contacts[19].object, nullptr);
  }
  cockpit_state()->backdrop_loaded = cockpit_state()->misc_loaded = 0;
}

TEST(Cockpit, CkdebugListsTheHardpointsAtEachLoad) {
  PanelSession s;
  for (int k = 0; k < 11; k++) career.pilot.loadout[k] = uint8_t(k % 4);
  weapon_stations.selected = 2;
  setenv("CKDEBUG", "1", 1);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(cockpit_load(s.ctx));
  cockpit_free();
  ASSERT_TRUE(cockpit_load(s.ctx));
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("CKDEBUG");
  const std::string line = "cockpit: hardpoints 0 1 2 3 0 1 2 3 0 1 2, station 2\n";
  EXPECT_EQ(err, line + line);
  cockpit_free();
}

TEST(Cockpit, RestoredPanelsAreMarkedForTheModernDisplay) {
  PanelSession s;
  shown(s);
  ASSERT_TRUE(cockpit_load(s.ctx));
  display_reset();
  std::vector<std::string> args = {"zembrel", "--res", "2"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  int i = 1;
  ASSERT_TRUE(display_option(int(argv.size()), argv.data(), &i));
  display_enable();
  display_settings_finish();
  ASSERT_TRUE(display_active());
  display_frame_begin();
  cockpit_restore_panels();
  int marked = 0;
  for (int k = 0; k < SCREEN_W * SCREEN_H; k++) marked += display_buffers().mask[k] != 0;
  // Panels 0..3 whole (3344 + 480 + 480 + 160), panel 4's ring where it is
  // opaque (484), panel 5 clipped to 70 x 4 (280).
  EXPECT_EQ(marked, 3344 + 480 + 480 + 160 + 484 + 280);
  EXPECT_EQ(display_buffers().mask[172 * SCREEN_W + 290], 1);  // the compass's frame
  EXPECT_EQ(display_buffers().mask[180 * SCREEN_W + 290], 0);  // inside the ring
  display_reset();
  cockpit_free();
}

TEST(Cockpit, PictureReadsStayInsideTheirPictures) {
  PanelSession s;
  shown(s);
  // A sprite sheet of 20 x 20 and a bullet picture of 30 x 37: the compass's
  // background, the indicator and lamp sprites and the bullet holes' right
  // halves lie (partly) outside them and draw only what is there.
  SynthImage sheet;
  sheet.width = sheet.height = 20;
  sheet.pixels.assign(400, 9);
  SynthImage bullet;
  bullet.width = 30, bullet.height = 37;
  bullet.pixels.assign(30 * 37, 14);
  std::vector<SynthArchiveEntry> entries = {{"misc2.pic", synth_pic_build(sheet, 256), false},
                                            {"bullet.pic", synth_pic_build(bullet, 256), false}};
  ArchiveOverride archives(entries, false);
  ASSERT_TRUE(archives.ok());
  cockpit_state()->misc_loaded = 0;
  ASSERT_TRUE(cockpit_load(s.ctx));
  hud_init(s.ctx);
  rng_set_picks("0,0,1,100,20");
  hud_bullet_hole_add();
  rng_set_picks("");
  s.ctx->forward_view = 1;
  // No waypoint (-1) and one past the table: no number is drawn.
  for (int waypoint : {-1, 6, 0}) {
    mission_state.selected_waypoint = waypoint;
    frame(s.ctx, 0);
    hud_draw(s.ctx);
  }
  const uint8_t* px = s.pixels();
  EXPECT_GT(count_colour(px, 272, 175, 20, 17, 9), 0);
  EXPECT_EQ(count_colour(px, 292, 175, 28, 17, 9), 0);  // the sheet's pixels end at its column 19
  EXPECT_GT(count_colour(px, 16, 11, 48, 37, 14), 0);
  EXPECT_EQ(count_colour(px, 112, 31, 48, 37, 14), 0);  // a right half's columns 48..95 are past the picture
  hud_free();
  cockpit_free();
  mission_state.selected_waypoint = 0;
  cockpit_state()->misc_loaded = 0;
}

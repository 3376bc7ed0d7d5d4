// The viewer's pieces: the triple and fly-script readers, the camera modes and
// keys, the harness's flight model (files, bounds, clock), its trace line and
// the player's pose; and the synthetic world's models against the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/archive.h"
#include "flight/view.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "sim/fmstep.h"
#include "synthgame/archive_writer.h"
#include "synthgame/exe_builder.h"
#include "synthgame/fm_builder.h"
#include "synthgame/model_builder.h"
#include "synthgame/view_tables.h"
#include "tests/support/test_support.h"

namespace {

constexpr int32_t FT = 256;

// The synthetic game image as the game image while the object lives.
class ImageScope {
 public:
  ImageScope() : saved_(exe_image), exe_(synth_exe_default_image()) {
    exe_image = {exe_.image.data(), exe_.image.size()};
    angle_table_load();
  }
  ~ImageScope() { exe_image = saved_; }
  ImageScope(const ImageScope&) = delete;
  ImageScope& operator=(const ImageScope&) = delete;

 private:
  ExeImage saved_;
  SynthExe exe_;
};

// The given files as the only archive.
class ArchiveScope {
 public:
  explicit ArchiveScope(const std::vector<SynthArchiveEntry>& entries) {
    archive_close();
    write_bytes(dir_.file("ZR44.0"), synth_archive_build(entries));
    archive_open(dir_.path().c_str());
  }
  ~ArchiveScope() { archive_close(); }
  ArchiveScope(const ArchiveScope&) = delete;
  ArchiveScope& operator=(const ArchiveScope&) = delete;

 private:
  TempDir dir_;
};

TEST(View, TriplesReadThreeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    long a, b, c;
  };
  const Case cases[] = {
      {"1000,500,2000", true, 1000, 500, 2000}, {"-5,+6, 7", true, -5, 6, 7}, {"1,2,3x", true, 1, 2, 3},
      {"1,2", false, 0, 0, 0},                  {"1 ,2,3", false, 0, 0, 0},   {"a,b,c", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    long a = 0, b = 0, d = 0;
    EXPECT_EQ(view_parse_triple(c.text, &a, &b, &d), c.ok) << c.text;
    EXPECT_EQ(a, c.a) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
    EXPECT_EQ(d, c.c) << c.text;
  }
}

TEST(View, FlyScriptEvents) {
  TempDir dir;
  write_text(dir.file("s.fly"),
             "# a comment line\n"
             "10 key 0x47\n"
             "10 stick 110 -110\n"
             "12 brake 1\n"           // another word: skipped
             "key 5\n"                // no frame: skipped
             "14 key\n"               // no key: skipped
             "15 stick 3\n"           // one number: skipped
             "  20   key   gear\n"    // the key's first character
             "30 key 0x4800\n"
             "40 stick 99999999999 -3\n"  // kept inside the int range
             "5 key 1\n");               // out of order: kept as read
  std::vector<ViewFlyEvent> events;
  std::string message;
  ASSERT_EQ(view_fly_script_read(dir.file("s.fly").c_str(), &events, &message), 6);
  EXPECT_EQ(message, "");
  const std::vector<ViewFlyEvent> want = {{10, 0x47, 0, 0}, {10, 0, 110, -110},        {20, 'g', 0, 0},
                                          {30, 0x4800, 0, 0}, {40, 0, INT32_MAX, -3}, {5, '1', 0, 0}};
  for (size_t k = 0; k < want.size(); k++) {
    EXPECT_EQ(events[k].frame, want[k].frame) << k;
    EXPECT_EQ(events[k].key, want[k].key) << k;
    EXPECT_EQ(events[k].stick_x, want[k].stick_x) << k;
    EXPECT_EQ(events[k].stick_y, want[k].stick_y) << k;
  }
  write_text(dir.file("empty.fly"), "");
  EXPECT_EQ(view_fly_script_read(dir.file("empty.fly").c_str(), &events, &message), 0);
  EXPECT_TRUE(events.empty());
}

TEST(View, FlyScriptRefusesWhatItCannotReadWhole) {
  TempDir dir;
  const std::string path = dir.file("s.fly");
  const std::string at_limit = "1 key a" + std::string(248, ' ');  // 255 characters
  struct Case {
    std::string text;
    int count;  // -1: refused
    std::string message;  // after the path
  };
  const Case cases[] = {
      {"2147483147 key a\n", 1, ""},  // its last frame plus the tail of 500 is INT_MAX
      {"1 key a\n2147483148 key a\n", -1, " line 2: frame 2147483148 out of range (at most 2147483147)"},
      {"2147483647 key 5\n", -1, " line 1: frame 2147483647 out of range (at most 2147483147)"},
      {"99999999999 stick 1 2\n", -1, " line 1: frame 99999999999 out of range (at most 2147483147)"},
      {"-2147483648 key a\n", 1, ""},
      {"-2147483649 key a\n", -1, " line 1: frame -2147483649 out of range (at most 2147483147)"},
      {"99999999999 brake\n", 0, ""},  // no event: skipped as before
      {at_limit + "\n" + at_limit, 2, ""},
      {at_limit + "\r\n" + at_limit + "\r\n", 2, ""},  // a CRLF end is no part of the line
      // The rest of a long line is never read as a line of its own.
      {"#" + std::string(254, 'x') + "5 key a\n", -1, " line 1: longer than 255 characters"},
      {"1 key a\n\n" + at_limit + " \n", -1, " line 3: longer than 255 characters"},
  };
  for (const Case& c : cases) {
    write_text(path, c.text);
    std::vector<ViewFlyEvent> events;
    std::string message;
    EXPECT_EQ(view_fly_script_read(path.c_str(), &events, &message), c.count) << c.text.substr(0, 40);
    EXPECT_EQ(message, c.count < 0 || !c.message.empty() ? path + c.message : "") << c.text.substr(0, 40);
    EXPECT_EQ(events.size(), size_t(std::max(c.count, 0))) << c.text.substr(0, 40);
  }
  // Neither a missing file nor a folder is an empty script.
  std::vector<ViewFlyEvent> events;
  std::string message;
  EXPECT_EQ(view_fly_script_read(dir.file("absent.fly").c_str(), &events, &message), -1);
  EXPECT_EQ(message, "cannot read " + dir.file("absent.fly") + ": No such file or directory");
  EXPECT_EQ(view_fly_script_read(dir.path().c_str(), &events, &message), -1);
  EXPECT_EQ(message, "cannot read " + dir.path() + ": Is a directory");
}

TEST(View, FlyScriptEventsPastTheCapAreReportedOnce) {
  TempDir dir;
  const std::string path = dir.file("long.fly");
  std::string text;
  text.reserve((VIEW_FLY_MAX_EVENTS + 3) * 8);
  for (size_t k = 0; k < VIEW_FLY_MAX_EVENTS + 3; k++) text += "7 key a\n";
  write_text(path, text);
  std::vector<ViewFlyEvent> events;
  std::string message;
  EXPECT_EQ(view_fly_script_read(path.c_str(), &events, &message), int(VIEW_FLY_MAX_EVENTS));
  EXPECT_EQ(message, path + ": more than 1048576 events; those from line 1048577 on are left out");
}

TEST(View, CameraNames) {
  const std::pair<const char*, int> cases[] = {
      {"cockpit", VIEW_CAM_COCKPIT}, {"panel", VIEW_CAM_COCKPIT}, {"chase", VIEW_CAM_CHASE},
      {"side", VIEW_CAM_SIDE},       {"side2", VIEW_CAM_SIDE2},   {"front", VIEW_CAM_FRONT},
      {"reverse", VIEW_CAM_REVERSE}, {"over", VIEW_CAM_OVER},     {"free", VIEW_CAM_FREE},
      {"Chase", VIEW_CAM_FREE},
  };
  for (const auto& [name, mode] : cases) EXPECT_EQ(view_camera_mode(name), mode) << name;
}

TEST(View, CameraModesAroundThePlayer) {
  ImageScope image;
  WorldObject player{};
  player.x = 10000 * FT, player.y = 300 * FT, player.z = 20000 * FT;
  player.heading = 0, player.pitch = 8, player.roll = 2870;
  ViewCameraState s{};
  s.player = &player;
  s.zoom = 7;
  s.over_alt = 1000;
  struct Case {
    int mode, panel;
    Camera want;
  };
  const int32_t x = player.x, y = player.y, z = player.z;
  // 150 ft along a unit vector, rounded down to whole feet. The game's table
  // has 16383 at 90 degrees: 149 ft there, 150 ft at 180.
  auto off = [](int q14) { return ((q14 * 150) >> 6) & ~0xFF; };
  ASSERT_EQ(off(angle_sin(720)), 149 * FT);
  ASSERT_EQ(off(angle_cos(1440)), -150 * FT);
  const Case cases[] = {
      {VIEW_CAM_COCKPIT, 0, {x, y, z, 0, 8, 2870, 0, 0, 320, 199, 7}},
      {VIEW_CAM_COCKPIT, 1, {x, y, z, 0, 8, 2870, 0, 0, 320, 131, 7}},
      {VIEW_CAM_CHASE, 1, {x + off(angle_sin(0)), y, z - off(angle_cos(0)), 0, 0, 0, 0, 0, 320, 199, 8}},
      {VIEW_CAM_SIDE, 0, {x + off(angle_cos(0)), y - 5 * FT, z + off(angle_sin(0)), 720, 0, 0, 0, 0, 320, 199, 8}},
      {VIEW_CAM_SIDE2, 0,
       {x + off(angle_cos(1440)), y - 5 * FT, z + off(angle_sin(1440)), 2160, 0, 0, 0, 0, 320, 199, 8}},
      {VIEW_CAM_FRONT, 0,
       {x + off(angle_cos(720)), y - 5 * FT, z + off(angle_sin(720)), 1440, 0, 0, 0, 0, 320, 199, 8}},
      {VIEW_CAM_REVERSE, 0, {x, y + 10 * FT, z - 3 * FT, 1440, 2872, 10, 0, 0, 320, 199, 7}},
      {VIEW_CAM_OVER, 0, {x, 1000 * FT, z, 0, 2160, 0, 0, 0, 320, 199, 7}},
  };
  for (const Case& c : cases) {
    s.mode = c.mode;
    s.panel = c.panel;
    Camera cam{};
    view_camera_place(&s, &cam);
    const Camera& w = c.want;
    EXPECT_EQ(std::vector<int32_t>({cam.x, cam.y, cam.z, cam.heading, cam.pitch, cam.roll, cam.view_x, cam.view_y,
                                    cam.view_w, cam.view_h, cam.zoom}),
              std::vector<int32_t>({w.x, w.y, w.z, w.heading, w.pitch, w.roll, w.view_x, w.view_y, w.view_w,
                                    w.view_h, w.zoom}))
        << "mode " << c.mode << " panel " << c.panel;
  }
  // Headed along -x (720): the chase camera is behind, towards +x.
  player.heading = 720;
  s.mode = VIEW_CAM_CHASE;
  Camera cam{};
  view_camera_place(&s, &cam);
  EXPECT_EQ(cam.x, x + 149 * FT);
  EXPECT_EQ(cam.z, z - off(angle_cos(720)));
  EXPECT_EQ(cam.heading, 720);
  // The over camera stays 100 ft above a higher player.
  player.y = 5000 * FT;
  s.mode = VIEW_CAM_OVER;
  view_camera_place(&s, &cam);
  EXPECT_EQ(cam.y, 5100 * FT);
  // The free camera as it is, with the full viewport.
  s.mode = VIEW_CAM_FREE;
  s.free_camera = Camera{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  view_camera_place(&s, &cam);
  EXPECT_EQ(std::vector<int32_t>({cam.x, cam.y, cam.z, cam.heading, cam.view_x, cam.view_h, cam.zoom}),
            std::vector<int32_t>({1, 2, 3, 4, 0, 199, 11}));
}

TEST(View, OverViewAltitudeSteps) {
  ImageScope image;
  WorldObject player{};
  ViewCameraState s{};
  s.player = &player;
  s.mode = VIEW_CAM_CHASE;
  s.over_alt = 1000;
  ASSERT_TRUE(view_key(&s, false, 0x4300));  // F9: the over camera at its altitude
  EXPECT_EQ(s.mode, VIEW_CAM_OVER);
  EXPECT_EQ(s.over_alt, 1000);
  std::vector<int32_t> seen;
  for (int k = 0; k < 14; k++) {
    view_key(&s, false, 0x4300);
    seen.push_back(s.over_alt);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 12500, 15000, 17500,
                                        20000, 22500}));
  s.over_alt = 47500;
  view_key(&s, false, 0x4300);
  view_key(&s, false, 0x4300);
  EXPECT_EQ(s.over_alt, 55000);
  s.over_alt = 600;
  view_key(&s, false, 0x4300);
  EXPECT_EQ(s.over_alt, 850);
  // It stops where the raw height would no longer fit.
  s.over_alt = INT32_MAX / FT - 10;
  view_key(&s, false, 0x4300);
  EXPECT_EQ(s.over_alt, INT32_MAX / FT - 10);
}

TEST(View, CameraKeys) {
  ImageScope image;
  WorldObject player{};
  player.x = 1000 * FT, player.y = 3 * FT, player.z = 2000 * FT;
  ViewCameraState s{};
  s.player = &player;
  s.mode = VIEW_CAM_CHASE;
  s.zoom = 7;
  // Mode keys keep the camera on the player; F4 and F5 toggle their pairs.
  const std::pair<KeyCode, int> modes[] = {{0x3E00, VIEW_CAM_SIDE}, {0x3E00, VIEW_CAM_SIDE2}, {0x3E00, VIEW_CAM_SIDE},
                                           {0x3F00, VIEW_CAM_CHASE}, {0x3F00, VIEW_CAM_FRONT}, {0x3F00, VIEW_CAM_CHASE},
                                           {0x3C00, VIEW_CAM_REVERSE}, {0x3B00, VIEW_CAM_COCKPIT},
                                           {0x3E02, VIEW_CAM_SIDE}};  // Shift+F4 as F4
  for (const auto& [key, mode] : modes) {
    view_key(&s, false, key);
    EXPECT_EQ(s.mode, mode) << std::hex << key;
  }
  // The modes' zoom stays within 6..12.
  for (int k = 0; k < 8; k++) view_key(&s, false, '+');
  EXPECT_EQ(s.zoom, 12);
  for (int k = 0; k < 8; k++) view_key(&s, false, '-');
  EXPECT_EQ(s.zoom, 6);
  view_key(&s, false, KEY_BS);
  EXPECT_EQ(s.panel, 1);
  EXPECT_EQ(s.mode, VIEW_CAM_SIDE);
  // Any other key leaves for the free camera at the current view, then acts.
  Camera side{};
  view_camera_place(&s, &side);
  view_key(&s, false, 'a');
  EXPECT_EQ(s.mode, VIEW_CAM_FREE);
  EXPECT_EQ(s.free_camera.x, side.x);
  EXPECT_EQ(s.free_camera.y, side.y + 20 * FT);
  EXPECT_EQ(s.free_camera.heading, 720);
  EXPECT_EQ(s.free_camera.zoom, 7);  // the side view's zoom
  view_key(&s, false, '+');
  EXPECT_EQ(s.free_camera.zoom, 8);
  EXPECT_EQ(s.zoom, 6);
  // Forward 40 ft along heading 720 is along -x (by the table's 16383, a
  // unit short); back again; turning and pitching wrap.
  view_key(&s, false, 'w');
  EXPECT_EQ(s.free_camera.x, side.x - 40 * FT + 1);
  EXPECT_EQ(s.free_camera.z, side.z + ((angle_cos(720) * 10240) >> 14));
  view_key(&s, false, KEY_DOWN);
  EXPECT_EQ(s.free_camera.x, side.x);
  EXPECT_EQ(s.free_camera.z, side.z);
  for (int k = 0; k < 18; k++) view_key(&s, false, KEY_RIGHT);
  EXPECT_EQ(s.free_camera.heading, 0);
  view_key(&s, false, KEY_RIGHT);
  EXPECT_EQ(s.free_camera.heading, 2840);
  view_key(&s, false, KEY_PGDN);
  EXPECT_EQ(s.free_camera.pitch, 2840);
  view_key(&s, false, KEY_PGUP);
  view_key(&s, false, KEY_PGUP);
  EXPECT_EQ(s.free_camera.pitch, 40);
  EXPECT_FALSE(view_key(&s, false, KEY_ESC));
  // In fly mode a key does not leave the modes.
  s.mode = VIEW_CAM_CHASE;
  view_key(&s, true, 'a');
  EXPECT_EQ(s.mode, VIEW_CAM_CHASE);
}

TEST(View, FlightModelFromTheArchives) {
  ImageScope image;
  {
    ArchiveScope archive(synth_fm_archive_entries());
    for (int year = 1991; year <= 1993; year++) {
      testing::internal::CaptureStderr();
      EXPECT_TRUE(view_fly_init(year, 100 * FT, 768, 200 * FT, 0));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      const FlightModel* fm = view_flight_model();
      EXPECT_EQ(fm_status(fm), FM_STATUS_GROUND);
      EXPECT_EQ(fm_x(fm), 100 * FT);
      EXPECT_EQ(fm_z(fm), 200 * FT);
      EXPECT_EQ(fm->bound_x_min, 0);
      EXPECT_EQ(fm->bound_z_min, 0);
      EXPECT_EQ(fm->bound_x_max, SYNTH_WORLD_X_MAX_FT[year - 1991] * FT) << year;
      EXPECT_EQ(fm->bound_z_max, SYNTH_WORLD_Z_MAX_FT[year - 1991] * FT) << year;
      EXPECT_EQ(fm->tick_total, 4096);
      EXPECT_EQ(fm->seconds, 16);
      EXPECT_EQ(fm_i32(fm, FMD_LAST_TICK_TOTAL), 4091);
    }
    // The first step after the harness's start covers the five ticks since.
    view_fly_init(1991, 100 * FT, 768, 200 * FT, 0);
    fm_advance(view_flight_model(), 6);
    EXPECT_EQ(view_flight_model()->dt, 11);
  }
  {
    ArchiveScope archive({{"zr44.fme", synth_fm_archive_entries()[1].data, false}});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(view_fly_init(1992, 5 * FT, 768, 6 * FT, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zr44.fmd missing\n");
    // The cleared record keeps its pose and the harness's set-up.
    const FlightModel* fm = view_flight_model();
    EXPECT_EQ(fm_x(fm), 5 * FT);
    EXPECT_EQ(fm->bound_x_max, SYNTH_WORLD_X_MAX_FT[1] * FT);
    EXPECT_EQ(fm_status(fm), 0);
    fm_advance(view_flight_model(), 6);  // flies nowhere, divides by no zero
    EXPECT_EQ(fm_x(fm), 5 * FT);
  }
  EXPECT_EQ(view_fly_no_runway(nullptr), -1);
}

TEST(View, TraceLineAndPlayerPose) {
  ImageScope image;
  ArchiveScope archive(synth_fm_archive_entries());
  view_fly_init(1991, 100 * FT, 768, 200 * FT, 0);
  FlightModel* fm = view_flight_model();
  fm->heading = 300, fm->pitch = 16, fm->roll = 2870;
  TempDir dir;
  FILE* f = std::fopen(dir.file("t.csv").c_str(), "w");
  ASSERT_NE(f, nullptr);
  view_fly_csv_row(f, 7);
  view_fly_csv_row(nullptr, 8);  // no file: nothing
  std::fclose(f);
  char want[256];
  std::snprintf(want, sizeof want, "7,4096,%d,768,%d,300,16,2870,1,0,0,0,0,0,%d,%d,%d,1\n", 100 * FT, 200 * FT,
                fm_thrust(fm), fm_throttle(fm), fm_fuel(fm));
  EXPECT_EQ(read_text(dir.file("t.csv")), want);

  WorldObject player{}, shadow{};
  shadow.y = 0;
  view_fly_sync_player(&player, &shadow);
  EXPECT_EQ(std::vector<int32_t>({player.x, player.y, player.z, player.heading, player.pitch, player.roll}),
            std::vector<int32_t>({100 * FT, 768, 200 * FT, 300, 16, 2870}));
  EXPECT_TRUE(player.flags & WOBJ_STATE);  // gear down
  EXPECT_EQ(std::vector<int32_t>({shadow.x, shadow.y, shadow.z, shadow.heading}),
            std::vector<int32_t>({100 * FT, 0, 200 * FT, 300}));
  fm_put8(fm, FMD_GEAR_DOWN, 0);
  view_fly_sync_player(&player, nullptr);
  EXPECT_FALSE(player.flags & WOBJ_STATE);
}

TEST(View, FlightKeys) {
  ImageScope image;
  ArchiveScope archive(synth_fm_archive_entries());
  view_fly_init(1991, 0, 768, 0, 0);
  FlightModel* fm = view_flight_model();
  WorldObject player{};
  ViewCameraState s{};
  s.player = &player;
  for (int k = 0; k < 4; k++) view_key(&s, true, KEY_RIGHT);
  view_key(&s, true, KEY_UP);
  EXPECT_EQ(fm->stick_x, 110);  // held at full deflection
  EXPECT_EQ(fm->stick_y, -36);
  view_key(&s, true, KEY_KP5);
  EXPECT_EQ(fm->stick_x, 0);
  EXPECT_EQ(fm->stick_y, 0);
  view_key(&s, true, KEY_LEFT);
  view_key(&s, true, KEY_SPACE);
  EXPECT_EQ(fm->stick_x, 0);
  // Keys the flight model takes; '[' and ']' are its '`' and '6'.
  view_key(&s, true, 'v');
  EXPECT_EQ(fm_v_flag(fm), 1);
  view_key(&s, true, 'b');
  EXPECT_EQ(fm_brake_on(fm), 1);
  FlightModel direct = *fm;
  fm_key(&direct, '`');
  fm_key(&direct, '`');
  view_key(&s, true, '[');
  view_key(&s, true, '[');
  EXPECT_EQ(fm_throttle(fm), fm_throttle(&direct));
  fm_key(&direct, '6');
  view_key(&s, true, ']');
  EXPECT_EQ(fm_throttle(fm), fm_throttle(&direct));
  EXPECT_EQ(s.mode, VIEW_CAM_COCKPIT);  // consumed: the camera stays
}

// Every model of the synthetic game fits the format: at most 256 vertices and
// primitives a level, every index in range, a name the type list finds.
TEST(View, SyntheticModelsFitTheFormat) {
  ImageScope image;
  for (const SynthModel& m : synth_type_models()) {
    for (const auto& lod : m.lod) {
      if (!lod) continue;
      EXPECT_LE(lod->verts.size(), 256u) << m.name;
      EXPECT_LE(lod->prims.size(), 256u) << m.name;
      for (const SynthPrim& p : lod->prims)
        for (int v : p.verts) EXPECT_LT(size_t(v), lod->verts.size()) << m.name;
    }
    EXPECT_EQ(exe_object_type_by_name(m.name.c_str()), m.desc) << m.name;
  }
}

}  // namespace

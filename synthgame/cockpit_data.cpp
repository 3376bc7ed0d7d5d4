#include "synthgame/cockpit_data.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "synthgame/custom_data.h"
#include "synthgame/font_writer.h"
#include "synthgame/hardpoint_tables.h"

const SynthPanel SYNTH_CP_PANEL_TABLE[16] = {
    {124, 108, 88, 38, 0, 0},
    {0, 111, 24, 20, 0, 0},
    {296, 111, 24, 20, 0, 0},
    {64, 126, 32, 5, 2, 0},
    {268, 171, 56, 25, 1, SYNTH_CP_PANEL_MASK_NAME},
    {250, 196, 0xFFFF, 0xFFFF, 0, 0},
};

namespace {

// The panel's places, as the program's own layout has them.
struct Box {
  int x, y, w, h;
};
constexpr Box COMPASS = {272, 175, 48, 17}, SCOPE = {208, 158, 64, 38}, HORIZON = {64, 126, 32, 26};
constexpr Box GAUGES[3] = {{160, 154, 48, 35}, {112, 160, 48, 34}, {48, 165, 48, 35}};
constexpr int PIVOTS[3][2] = {{182, 170}, {129, 176}, {76, 182}};

void set(SynthImage& img, int x, int y, uint8_t c) {
  if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.pixels[size_t(y) * size_t(img.width) + size_t(x)] = c;
}

void fill(SynthImage& img, const Box& b, uint8_t c) {
  for (int y = b.y; y < b.y + b.h; y++)
    for (int x = b.x; x < b.x + b.w; x++) set(img, x, y, c);
}

// A raised frame: light on the top and left, dark on the bottom and right.
void bevel(SynthImage& img, const Box& b, uint8_t light, uint8_t dark) {
  for (int x = b.x; x < b.x + b.w; x++) set(img, x, b.y, light), set(img, x, b.y + b.h - 1, dark);
  for (int y = b.y; y < b.y + b.h; y++) set(img, b.x, y, light), set(img, b.x + b.w - 1, y, dark);
}

SynthImage image(int w, int h, uint8_t c) {
  SynthImage img;
  img.width = w;
  img.height = h;
  img.pixels.assign(size_t(w) * size_t(h), c);
  return img;
}

// A sprite's label in the small font's capitals and digits.
void letter(SynthImage& img, int x, int y, char c, uint8_t ink) {
  synth_font_letter(img, SynthFontKind::Small4x6, x, y, std::string(1, c), ink);
}

uint8_t metal(int level) { return uint8_t(SYNTH_CP_METAL + level); }
uint8_t dark(int level) { return uint8_t(SYNTH_CP_DARK + level); }

void dial(SynthImage& img, const Box& b, int px, int py) {
  fill(img, b, metal(3));
  bevel(img, b, metal(9), metal(1));
  for (int y = b.y + 1; y < b.y + b.h - 1; y++)
    for (int x = b.x + 1; x < b.x + b.w - 1; x++) {
      const double dx = (x - px) / 1.17, dy = y - py;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r <= 12) set(img, x, y, dark(2));
      if (r > 10.5 && r <= 12 && int(std::lround(std::atan2(dy, dx) * 8 / M_PI)) % 2 == 0) set(img, x, y, metal(13));
    }
  set(img, px, py, metal(14));
}

}  // namespace

std::vector<SynthMenu> synth_menus() {
  return {
      {"GAME", 14, {" End flight", " Quit to DOS*", " About"}},
      {"SOUND", 14, {" Sound on", " Sound off*", " Flight sounds", " Warning tones"}},
      {"CONTROL", 13, {" Keyboard", " Joystick", " Mouse", " Hi-res mouse"}},
      {"VIEWS",
       20,
       {" Cockpit", " Rear view", " Map*", " Right side", " Left side", " Chase", " Front", " Observer", " Orbit",
        " Target", " From target", " Overhead", " #Ride weapon*", " #Zoom in", " #Zoom out"}},
      {"OPTIONS",
       45,
       {" Detail low", " Detail medium", " Detail high*", " Cockpit slow", " Cockpit normal", " Cockpit fast*",
        " Easy landings", " Flicker"}},
  };
}

std::string synth_weapon_name(uint16_t def) {
  // The cannon, then the pylon kinds 1 .. 12 (weapon_tables.cpp): the heat
  // and radar missiles, the iron bomb, the television missile, the anti-radar
  // missile, the rocket pod, the cluster bomb, the retarded (high-drag) bomb,
  // the guided bomb, the gun pod, the stand-off missile and the drop tank.
  // The loadout's labels (front_pictures.cpp) carry the same names.
  static const char* const NAMES[13] = {"GUN", "AAM-IR", "AAM-R", "BOMB", "AGM", "ARM",   "RKT",
                                        "CBU", "HDB",    "GBU",   "GUNPOD", "ASM", "FUEL"};
  if (def == SYNTH_DEF_CANNON) return NAMES[0];
  for (int k = 1; k < SYNTH_WEAPON_KINDS; k++)
    if (def == SYNTH_DEF_FIRST + SYNTH_DEF_STEP * (k - 1)) return NAMES[k];
  return "";
}

SynthImage synth_cockpit_backdrop() {
  SynthImage img = image(320, 200, SYNTH_CP_TRANSPARENT);
  // The canopy: a top bow, two posts and the gussets at the view's corners.
  fill(img, {0, 0, 320, 5}, metal(6));
  fill(img, {0, 0, 8, 131}, metal(5));
  fill(img, {312, 0, 8, 131}, metal(5));
  for (int y = 111; y < 131; y++)
    for (int k = 0; k < 24; k++) {
      const uint8_t c = k < 24 - (130 - y) ? metal(7) : metal(5);
      set(img, k, y, c);
      set(img, 319 - k, y, c);
    }
  // The glareshield over panel 0 and the panel face below the view.
  fill(img, {124, 108, 88, 23}, metal(4));
  bevel(img, {124, 108, 88, 38}, metal(10), metal(2));
  fill(img, {0, 131, 320, 69}, metal(4));
  for (int x = 0; x < 320; x++) set(img, x, 131, metal(11));
  // Sockets of the indicator sprites and lamps on panel 0.
  for (const Box& b : {Box{126, 110, 10, 17}, Box{126, 128, 10, 17}, Box{151, 110, 10, 17}, Box{151, 128, 10, 17},
                       Box{166, 111, 10, 10}, Box{166, 128, 10, 17}, Box{187, 127, 18, 15}, Box{198, 111, 10, 10}})
    bevel(img, b, metal(1), metal(12));
  // Bezels of the instruments, dials of the gauges.
  fill(img, {SCOPE.x - 2, SCOPE.y - 2, SCOPE.w + 4, SCOPE.h + 4}, dark(4));
  fill(img, SCOPE, dark(1));
  bevel(img, {HORIZON.x - 1, HORIZON.y - 1, HORIZON.w + 2, HORIZON.h + 2}, metal(12), metal(1));
  fill(img, HORIZON, dark(3));
  fill(img, COMPASS, dark(5));
  for (int k = 0; k < 3; k++) dial(img, GAUGES[k], PIVOTS[k][0], PIVOTS[k][1]);
  // The altimeter's counter window: the digits (7 on 8) are drawn from x 124
  // on the dial's bottom six rows, cell by cell; the window round them is of
  // the counter's own colour, so that the digits' edges stand out too.
  fill(img, {123, 187, 18, 7}, 8);
  // The panels' frames: the compass surround and the oversized strip.
  bevel(img, {268, 171, 52, 25}, metal(13), metal(2));
  fill(img, {250, 196, 70, 4}, metal(8));
  // Recesses of the lamp groups.
  fill(img, {5, 147, 38, 18}, dark(2));
  fill(img, {9, 173, 32, 6}, dark(2));
  fill(img, {17, 179, 16, 8}, dark(2));
  fill(img, {98, 134, 18, 7}, dark(2));
  fill(img, {98, 148, 26, 9}, dark(2));
  fill(img, {220, 144, 42, 14}, dark(2));
  fill(img, {280, 150, 32, 15}, dark(2));
  return img;
}

void synth_cockpit_misc_cells(SynthImage& sheet) {
  // The compass tape's background.
  fill(sheet, {0, 0, 48, 17}, 1);
  for (int x = 0; x < 48; x++) set(sheet, x, 13, 9);
  // Lamp sprites: round lamps, green, yellow, red, then unlit.
  const uint8_t lit[4] = {10, 14, 12, 8};
  for (int k = 0; k < 4; k++)
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        if (std::abs(2 * x - 7) + std::abs(2 * y - 7) < 12)
          set(sheet, SYNTH_CP_LAMP_SPRITES[k][0] + x, SYNTH_CP_LAMP_SPRITES[k][1] + y, x == 2 && y == 2 ? 15 : lit[k]);
  // Indicator sprites, on and off pairs: jammer E, jammer R, wheel brakes, airbrake.
  const char labels[4] = {'E', 'R', 'B', 'A'};
  for (int k = 0; k < 8; k++) {
    const bool on = k % 2 == 0;
    const Box b = {8 * k, 17, 8, 15};
    fill(sheet, b, on ? 2 : 8);
    bevel(sheet, b, on ? 10 : 7, on ? 2 : 6);
    letter(sheet, 8 * k + 2, 22, labels[k / 2], on ? 15 : 7);
  }
  // Damage lamps: hit twice, once, not at all.
  const uint8_t damage[3] = {12, 14, 10};
  for (int k = 0; k < 3; k++) {
    fill(sheet, {8 * k, 32, 8, 7}, damage[k]);
    bevel(sheet, {8 * k, 32, 8, 7}, 15, 6);
  }
  // Waypoint numbers 1..6.
  for (int k = 0; k < 6; k++) {
    const Box b = {SYNTH_CP_WAYPOINT_X[k], 39, 16, 13};
    fill(sheet, b, 1);
    bevel(sheet, b, 9, 8);
    letter(sheet, b.x + 6, b.y + 4, char('1' + k), 14);
  }
}

SynthImage synth_bullet_picture() {
  SynthImage img = image(96, 37, 7);
  for (int y = 0; y < 37; y++)
    for (int x = 48; x < 96; x++) set(img, x, y, 8);
  // Cracks from the centre of each half.
  for (int half = 0; half < 2; half++)
    for (int a = 0; a < 8; a++)
      for (int r = 0; r < 18; r++)
        set(img, 24 + 48 * half + int(std::lround(r * std::cos(a * M_PI / 4))),
            18 + int(std::lround(r * std::sin(a * M_PI / 4) * 0.8)), 15);
  return img;
}

std::vector<uint8_t> synth_bullet_mask() {
  // Rows of 12 bytes; one spare row past the picture's 37.
  std::vector<uint8_t> m = synth_mask_file(96, 38, [](int x, int y) {
    const int dx = x % 48 - 24, dy = y - 18;
    return y < 37 && dx * dx + 2 * dy * dy < 300;
  });
  return m;
}

std::vector<uint8_t> synth_mask_file(int w, int h, bool (*opaque)(int x, int y)) {
  const int stride = (w + 7) / 8;
  std::vector<uint8_t> out(size_t(stride) * size_t(h), 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (opaque(x, y)) out[size_t(y) * size_t(stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  return out;
}

std::vector<SynthArchiveEntry> synth_cockpit_entries() {
  std::vector<SynthArchiveEntry> out;
  out.push_back({"cp_frg2.pic", synth_pic_build(synth_cockpit_backdrop(), 256), true});
  out.push_back({"bullet.pic", synth_pic_build(synth_bullet_picture(), 16), false});
  out.push_back({"bulletm.msk", synth_bullet_mask(), false});
  // The compass's two-pixel sides and its top and bottom rows.
  out.push_back({"cmp_frg.msk", synth_mask_file(48, 17, [](int x, int y) { return y == 0 || y == 16 || x < 2 || x > 45; }),
                 false});
  // The scope's rounded corners.
  out.push_back({"rwr_frg.msk", synth_mask_file(64, 38, [](int x, int y) {
                   const double dx = (x - 33) / 32.0, dy = (y - 18) / 19.5;
                   return dx * dx + dy * dy > 1.15;
                 }),
                 true});
  // The horizon's round window.
  out.push_back({"hz_frg.msk", synth_mask_file(32, 26, [](int x, int y) {
                   const int dx = 2 * x - 31, dy = 2 * y - 25;
                   return dx * dx + dy * dy > 27 * 27;
                 }),
                 false});
  // Panel 4: a four-pixel ring around the compass.
  out.push_back({SYNTH_CP_PANEL_MASK, synth_mask_file(56, 25, [](int x, int y) {
                   return x < 4 || y < 4 || x >= 52 || y >= 21;
                 }),
                 false});
  return out;
}

void synth_cockpit_tables_place(SynthExe& exe) {
  for (int k = 0; k < 16; k++) {
    const SynthPanel& p = SYNTH_CP_PANEL_TABLE[k];
    const uint16_t at = uint16_t(SYNTH_CP_PANELS + SYNTH_CP_PANEL_RECORD * k);
    synth_exe_ds_u16(exe, at, uint16_t(p.x));
    synth_exe_ds_u16(exe, uint16_t(at + 2), uint16_t(p.y));
    synth_exe_ds_u16(exe, uint16_t(at + 4), p.w);
    synth_exe_ds_u16(exe, uint16_t(at + 6), p.h);
    synth_exe_ds_u8(exe, uint16_t(at + 20), p.flags);
    synth_exe_ds_u16(exe, uint16_t(at + 21), p.mask_name);
  }
  synth_exe_ds_string(exe, SYNTH_CP_PANEL_MASK_NAME, SYNTH_CP_PANEL_MASK);
  synth_exe_ds_u8(exe, SYNTH_CP_DESC_COMPASS, 2);
  synth_exe_ds_u16(exe, SYNTH_CP_DESC_COMPASS + 18, SYNTH_CP_INTERVAL_COMPASS);
  synth_exe_ds_u8(exe, SYNTH_CP_DESC_HORIZON, 1);
  synth_exe_ds_u16(exe, SYNTH_CP_DESC_HORIZON + 18, SYNTH_CP_INTERVAL_HORIZON);
  synth_exe_ds_u8(exe, SYNTH_CP_DESC_SCOPE, 0);
  synth_exe_ds_u16(exe, SYNTH_CP_DESC_SCOPE + 18, SYNTH_CP_INTERVAL_SCOPE);

  auto words = [&](uint16_t at, const auto& values) {
    for (size_t k = 0; k < std::size(values); k++) synth_exe_ds_u16(exe, uint16_t(at + 2 * k), uint16_t(values[k]));
  };
  words(SYNTH_CP_DAMAGE_SYSTEMS_AT, SYNTH_CP_DAMAGE_SYSTEMS);
  words(SYNTH_CP_HARDPOINT_SYSTEMS_AT, SYNTH_CP_HARDPOINT_SYSTEMS);
  for (int k = 0; k < 11; k++) {
    synth_exe_ds_u16(exe, uint16_t(SYNTH_CP_HARDPOINT_X_AT + 2 * k), uint16_t(SYNTH_CP_HARDPOINT_X0 + SYNTH_CP_HARDPOINT_DX * k));
    synth_exe_ds_u16(exe, uint16_t(SYNTH_CP_HARDPOINT_Y_AT + 2 * k), uint16_t(SYNTH_CP_HARDPOINT_Y));
  }
  words(SYNTH_CP_GEAR_X_AT, SYNTH_CP_GEAR_X);
  words(SYNTH_CP_GEAR_Y_AT, SYNTH_CP_GEAR_Y);
  for (int k = 0; k < 10; k++) {
    synth_exe_ds_u16(exe, uint16_t(SYNTH_CP_THREAT_AT + 4 * k), uint16_t(SYNTH_CP_THREAT_XY[k][0]));
    synth_exe_ds_u16(exe, uint16_t(SYNTH_CP_THREAT_AT + 4 * k + 2), uint16_t(SYNTH_CP_THREAT_XY[k][1]));
  }
  words(SYNTH_CP_WAYPOINT_X_AT, SYNTH_CP_WAYPOINT_X);
  words(SYNTH_CP_FUEL_Y_AT, SYNTH_CP_FUEL_Y);
  for (int k = 0; k < 4; k++) {
    synth_exe_ds_u16(exe, uint16_t(SYNTH_CP_LAMP_SPRITES_AT + 4 * k), uint16_t(SYNTH_CP_LAMP_SPRITES[k][0]));
    synth_exe_ds_u16(exe, uint16_t(SYNTH_CP_LAMP_SPRITES_AT + 4 * k + 2), uint16_t(SYNTH_CP_LAMP_SPRITES[k][1]));
  }

  // Menus: titles and most items in the data segment, addressed with the
  // data segment's paragraph; the views menu's items through paragraph 0x2D00.
  const std::vector<SynthMenu> menus = synth_menus();
  synth_exe_ds_u16(exe, SYNTH_MENU_COUNT_AT, uint16_t(menus.size()));
  uint16_t at = SYNTH_MENU_STRINGS;
  uint32_t far_at = SYNTH_MENU_FAR_STRINGS;
  for (size_t m = 0; m < menus.size(); m++) {
    const uint16_t record = uint16_t(SYNTH_MENU_RECORDS_AT + 24 * m);
    synth_exe_ds_u16(exe, record, at);
    synth_exe_ds_string(exe, at, menus[m].title);
    at = uint16_t(at + std::string(menus[m].title).size() + 1);
    const bool far = std::string(menus[m].title) == "VIEWS";
    if (far) {
      synth_exe_ds_u16(exe, uint16_t(record + 2), uint16_t(far_at & 15));
      synth_exe_ds_u16(exe, uint16_t(record + 4), uint16_t(far_at >> 4));
    } else {
      synth_exe_ds_u16(exe, uint16_t(record + 2), at);
      synth_exe_ds_u16(exe, uint16_t(record + 4), uint16_t(SYNTH_EXE_DS >> 4));
    }
    synth_exe_ds_u8(exe, uint16_t(record + 6), uint8_t(menus[m].items.size()));
    synth_exe_ds_u8(exe, uint16_t(record + 7), uint8_t(menus[m].width));
    for (const std::string& item : menus[m].items) {
      if (far) {
        synth_exe_bytes(exe, far_at, item.c_str(), item.size() + 1);
        far_at += uint32_t(item.size() + 1);
      } else {
        synth_exe_ds_string(exe, at, item);
        at = uint16_t(at + item.size() + 1);
      }
    }
  }

  // Weapon names.
  uint16_t text = SYNTH_WEAPON_NAME_TEXTS;
  int entry = 0;
  auto name = [&](uint16_t def) {
    synth_exe_ds_u16(exe, uint16_t(SYNTH_WEAPON_NAMES_AT + 4 * entry), def);
    synth_exe_ds_u16(exe, uint16_t(SYNTH_WEAPON_NAMES_AT + 4 * entry + 2), text);
    synth_exe_ds_string(exe, text, synth_weapon_name(def));
    text = uint16_t(text + synth_weapon_name(def).size() + 1);
    entry++;
  };
  name(SYNTH_DEF_CANNON);
  for (int k = 1; k < SYNTH_WEAPON_KINDS; k++) name(uint16_t(SYNTH_DEF_FIRST + SYNTH_DEF_STEP * (k - 1)));
  synth_exe_ds_u16(exe, uint16_t(SYNTH_WEAPON_NAMES_AT + 4 * entry), 0);

  // The scope sees tanks, SAM sites and the helicopter.
  for (uint16_t cls : {SYNTH_CLASS_TANK, SYNTH_CLASS_SAM, SYNTH_CLASS_HELICOPTER})
    synth_exe_ds_u16(exe, uint16_t(cls + 2), SYNTH_RADAR_VISIBLE);
}

#include "synthgame/front_pictures.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "synthgame/cockpit_data.h"
#include "synthgame/font_writer.h"
#include "synthgame/missions.h"
#include "synthgame/pic_writer.h"

namespace {

// Palette ramps of the synthetic palette: index 16 + 16 ramp + shade.
constexpr int GREY = 0, RED = 1, YELLOW = 2, GREEN = 4, BLUE = 5, SKY = 6, ORANGE = 7, TEAL = 8, BEIGE = 10;
uint8_t ramp(int r, int shade) { return uint8_t(16 + 16 * r + shade); }

SynthImage blank(int w, int h, uint8_t colour) {
  SynthImage img;
  img.width = w;
  img.height = h;
  img.pixels.assign(size_t(w * h), colour);
  return img;
}

void put(SynthImage& img, int x, int y, uint8_t c) {
  if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.pixels[size_t(y * img.width + x)] = c;
}

void rect(SynthImage& img, int x, int y, int w, int h, uint8_t c) {
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++) put(img, i, j, c);
}

void frame(SynthImage& img, int x, int y, int w, int h, uint8_t c) {
  for (int i = x; i < x + w; i++) {
    put(img, i, y, c);
    put(img, i, y + h - 1, c);
  }
  for (int j = y; j < y + h; j++) {
    put(img, x, j, c);
    put(img, x + w - 1, j, c);
  }
}

// A filled ellipse inside the box.
void disc(SynthImage& img, int x, int y, int w, int h, uint8_t c) {
  double cx = x + (w - 1) / 2.0, cy = y + (h - 1) / 2.0, rx = w / 2.0, ry = h / 2.0;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++) {
      double dx = (i - cx) / rx, dy = (j - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) put(img, i, j, c);
    }
}

void line(SynthImage& img, double x0, double y0, double x1, double y1, uint8_t c) {
  int steps = int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
  for (int k = 0; k <= steps; k++) {
    double t = double(k) / steps;
    put(img, int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), c);
  }
}

// A five-pointed star in an 8 x 8 cell.
void star(SynthImage& img, int x, int y, uint8_t c) {
  static const char* const rows[8] = {"...##...", "...##...", "########", ".######.",
                                      "..####..", ".##..##.", "##....##", "........"};
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 8; i++)
      if (rows[j][i] == '#') put(img, x + i, y + j, c);
}

// The medal sheet: two stars, five ribbons, the two shoulder boards and the
// five medals in large.
SynthImage medal_sheet() {
  SynthImage img = blank(320, 80, 0);
  star(img, 0, 0, 14);
  star(img, 0, 8, 12);
  const uint8_t ribbon[5][2] = {{4, 15}, {ramp(RED, 12), 14}, {9, 15}, {ramp(TEAL, 10), 12}, {ramp(YELLOW, 14), 4}};
  for (int k = 0; k < 5; k++) {
    rect(img, 16, 6 * k, 24, 6, ribbon[k][0]);
    rect(img, 26, 6 * k, 4, 6, ribbon[k][1]);
  }
  for (int b = 0; b < 2; b++) {
    int x = 80 * b;
    rect(img, x, 43, 80, 37, b == 0 ? ramp(GREEN, 5) : ramp(ORANGE, 7));
    frame(img, x, 43, 80, 37, 14);
    frame(img, x + 2, 45, 76, 33, b == 0 ? ramp(YELLOW, 12) : 15);
    line(img, x + 4, 61, x + 75, 61, b == 0 ? ramp(YELLOW, 12) : 15);
  }
  struct Medal {
    int x, y, w, h;
    uint8_t ribbon, disc;
  };
  const Medal medals[5] = {{40, 0, 32, 27, 4, ramp(GREY, 12)},
                           {72, 0, 72, 43, ramp(RED, 12), 14},
                           {144, 0, 32, 37, 9, ramp(YELLOW, 13)},
                           {176, 0, 48, 42, ramp(TEAL, 10), ramp(GREY, 14)},
                           {224, 0, 88, 72, ramp(YELLOW, 14), 14}};
  for (const Medal& m : medals) {
    int band = m.h / 3;
    rect(img, m.x + m.w / 2 - m.w / 6, m.y, m.w / 3, band, m.ribbon);
    disc(img, m.x + 1, m.y + band, m.w - 2, m.h - band, m.disc);
    star(img, m.x + m.w / 2 - 4, m.y + band + (m.h - band) / 2 - 4, ramp(RED, 9));
  }
  return img;
}

// Nine faces, 3 x 3 cells of 32 x 32, each its own skin, hair and eyes.
SynthImage faces_sheet() {
  SynthImage img = blank(96, 96, 0);
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) {
      int x = 32 * col, y = 32 * row;
      int k = row * 3 + col;
      disc(img, x + 5, y + 4, 22, 26, ramp(BEIGE, 9 + k % 4));
      rect(img, x + 6, y + 3, 20, 5 + k % 3, ramp(k % 2 ? ORANGE : GREY, 2 + k));
      rect(img, x + 10, y + 13, 3, 2, 1 + k % 6);
      rect(img, x + 19, y + 13, 3, 2, 1 + k % 6);
      line(img, x + 12, y + 23, x + 19, y + 23 + (k % 3) - 1, ramp(RED, 6));
      rect(img, x + 4, y + 29, 24, 3, ramp(BLUE, 4 + k));
    }
  return img;
}

// Weapon kinds 0..12: a 24 x 32 picture each and a label 24 wide.
SynthImage weapons_sheet() {
  SynthImage img = blank(216, 64, 0);
  for (int k = 0; k <= 12; k++) {
    int x = k <= 5 ? 24 * k : 24 * k - 144;
    int y = k <= 5 ? 0 : 32;
    if (k == 0) {
      // An empty hardpoint: the bare launch rail under the wing.
      rect(img, x + 8, y + 2, 8, 3, ramp(GREY, 8));
      continue;
    }
    uint8_t body = ramp(GREY + k % 12, 11);
    int w = 4 + (k % 4) * 2;
    int len = 12 + (k * 5) % 18;
    rect(img, x + 12 - w / 2, y + 2, w, len, body);
    line(img, x + 12 - w / 2 - 3, y + 2 + len, x + 12, y + len - 2, body);
    line(img, x + 12 + w / 2 + 2, y + 2 + len, x + 12, y + len - 2, body);
    for (int d = 0; d <= k % 5; d++) put(img, x + 2 + 2 * d, y + 30, 15);
  }
  // The labels, in white on dark plates, with the HUD's names of the
  // weapons (cockpit_data.cpp). The loadout screen copies one cell for
  // several kinds: 0 .. 2 (the air-to-air rail, empty or with one of the two
  // missiles), 6 and 9, 7 and 10; a shared cell names both of its weapons.
  struct Label {
    int x, y, h;
    std::vector<std::string> lines;
  };
  const Label labels[] = {{168, 0, 10, {"AAM"}},         {168, 10, 8, {"BOMB"}},        {168, 18, 10, {"AGM"}},
                          {168, 28, 15, {"ARM"}},        {192, 18, 15, {"RKT", "GBU"}}, {192, 0, 18, {"CBU", "GUN"}},
                          {192, 33, 10, {"HDB"}},        {192, 43, 13, {"ASM"}},        {168, 42, 18, {"FUEL", "TANK"}}};
  for (size_t n = 0; n < sizeof labels / sizeof labels[0]; n++) {
    const Label& l = labels[n];
    static const int PLATES[6] = {BLUE, TEAL, ORANGE, GREEN, RED, GREY};  // dark shades of them
    rect(img, l.x, l.y, 24, l.h, ramp(PLATES[n % 6], 3));
    frame(img, l.x, l.y, 24, l.h, ramp(GREY, 9));
    // Lines of five ink rows, one row apart, in the middle of the plate.
    const int lines = int(l.lines.size());
    int y = l.y + (l.h - (6 * lines - 1) + 1) / 2;
    for (const std::string& text : l.lines) {
      const int w = synth_font_text_width(SynthFontKind::Small4x6, text) - 1;
      synth_font_letter(img, SynthFontKind::Small4x6, l.x + (24 - w + 1) / 2, y, text, 15);
      y += 6;
    }
  }
  return img;
}

// The misc sheet: four waypoint icons in row 32, eight arrows in row 53, and
// the cockpit's cells (cockpit_data.cpp).
SynthImage misc_sheet() {
  SynthImage img = blank(320, 64, 0);
  // Waypoint i: a square of its colour with i + 1 pips like a die's, inside
  // a dark outline that keeps it apart from whatever it is drawn on (the
  // legend's box is of the fourth icon's colour).
  const uint8_t icon[4] = {12, 14, 10, 11};
  constexpr uint8_t OUTLINE = 8;
  static const int PIPS[4][4][2] = {{{1, 1}}, {{0, 0}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}},
                                    {{0, 0}, {2, 0}, {0, 2}, {2, 2}}};
  for (int i = 0; i < 4; i++) {
    int x = 32 + 8 * i;
    frame(img, x, 32, 7, 7, OUTLINE);
    rect(img, x + 1, 33, 5, 5, icon[i]);
    for (int d = 0; d <= i; d++) put(img, x + 2 + PIPS[i][d][0], 34 + PIPS[i][d][1], OUTLINE);
  }
  // Arrow k points 45k degrees clockwise from the top of the map.
  for (int k = 0; k < 8; k++) {
    double a = k * M_PI / 4.0;
    double cx = 8 * k + 3.5, cy = 53 + 3.0;
    double dx = std::sin(a), dy = -std::cos(a);
    line(img, cx - 3 * dx, cy - 3 * dy, cx + 3 * dx, cy + 3 * dy, 15);
    line(img, cx + 3 * dx, cy + 3 * dy, cx + 3 * dx - 2 * (dx - dy), cy + 3 * dy - 2 * (dy + dx), 14);
    line(img, cx + 3 * dx, cy + 3 * dy, cx + 3 * dx - 2 * (dx + dy), cy + 3 * dy - 2 * (dy - dx), 14);
  }
  synth_cockpit_misc_cells(img);
  return img;
}

// A 320 x 200 background: a vertical ramp and a frame.
SynthImage backdrop(int top_ramp, int shade0) {
  SynthImage img = blank(320, 200, 0);
  for (int y = 0; y < 200; y++) rect(img, 0, y, 320, 1, ramp(top_ramp, shade0 + y * 6 / 200));
  frame(img, 0, 0, 320, 200, 15);
  return img;
}

SynthImage enroll_picture() {
  SynthImage img = backdrop(GREY, 3);
  rect(img, 4, 4, 160, 12, ramp(RED, 6));  // the roster's heading band
  for (int x = 8; x < 156; x += 12) rect(img, x, 6, 8, 8, 14);
  // The paper under the pilot and debrief pages and their "More" line,
  // which the screens write in black and dark red.
  rect(img, 4, 18, 160, 152, ramp(BEIGE, 15));
  frame(img, 4, 18, 160, 152, ramp(GREY, 6));
  rect(img, 236, 4, 80, 60, ramp(GREY, 7));  // where the shoulder board goes
  rect(img, 216, 68, 100, 28, ramp(GREY, 8));  // the ribbons' rack
  return img;
}

SynthImage pravda_picture() {
  SynthImage img = blank(320, 200, ramp(BEIGE, 14));
  rect(img, 0, 0, 228, 48, ramp(RED, 7));  // masthead
  for (int x = 10; x < 220; x += 22) disc(img, x, 12, 14, 24, 15);
  for (int x : {86, 170}) rect(img, x, 52, 1, 140, 0);  // column rules
  rect(img, 0, 50, 320, 1, 0);
  frame(img, 0, 0, 320, 200, 0);
  return img;
}

SynthImage clipboard_picture() {
  SynthImage img = backdrop(ORANGE, 4);
  rect(img, 16, 22, 224, 176, ramp(BEIGE, 15));  // the paper
  frame(img, 16, 22, 224, 176, ramp(GREY, 6));
  rect(img, 100, 10, 56, 16, ramp(GREY, 10));  // the clip
  frame(img, 100, 10, 56, 16, ramp(GREY, 4));
  rect(img, 250, 30, 60, 160, ramp(ORANGE, 2));
  return img;
}

// A line of white words centred across a picture, in the menus' font.
void caption(SynthImage& img, int y, const std::string& text) {
  const int w = synth_font_text_width(SynthFontKind::Prop, text) - 1;
  synth_font_letter(img, SynthFontKind::Prop, (img.width - w) / 2, y, text, 15);
}

// A verdict picture: a backdrop with a shape in the middle.
SynthImage verdict_picture(int backdrop_ramp, int shape) {
  SynthImage img = backdrop(backdrop_ramp, 2);
  switch (shape) {
    case 0:  // funeral: a cross on a mound, under its words
      disc(img, 100, 150, 120, 60, ramp(GREEN, 3));
      rect(img, 154, 70, 12, 90, ramp(GREY, 12));
      rect(img, 134, 90, 52, 10, ramp(GREY, 12));
      caption(img, 40, "IN MEMORY OF A FALLEN PILOT");
      caption(img, 53, "The regiment remembers its own.");
      break;
    case 1:  // square: rows of figures on a parade ground
      rect(img, 0, 120, 320, 80, ramp(GREY, 8));
      for (int r = 0; r < 3; r++)
        for (int x = 40; x < 290; x += 20) rect(img, x, 130 + 20 * r, 6, 14, ramp(GREEN, 6));
      break;
    case 2:  // brag: glasses raised at a table
      rect(img, 20, 140, 280, 12, ramp(ORANGE, 5));
      for (int x = 60; x < 280; x += 50) rect(img, x, 118, 10, 22, ramp(YELLOW, 13));
      break;
    default:  // solitud: one figure under the moon, after a failed mission the pilot lived through
      disc(img, 140, 20, 40, 20, 14);
      rect(img, 156, 100, 8, 40, ramp(GREY, 10));
      disc(img, 154, 88, 12, 12, ramp(BEIGE, 10));
      caption(img, 52, "THE MISSION FAILED");
      caption(img, 65, "You live to fly another day.");
      break;
  }
  return img;
}

// The campaign map of a year: land, a river, and every town, field, base and
// hill of the year's world at its place on the map. The placing is worked out
// in floating point from feet, as a surveyor would.
SynthImage map_picture(int year) {
  static const int OFFSET[3] = {3, 98, 61};
  SynthImage img = blank(320, 200, ramp(GREEN, 5));
  for (int y = 0; y < 200; y++) {
    int x = 40 + int(30 * std::sin(y / 23.0)) + 60 * year;
    rect(img, x, y, 4, 1, ramp(BLUE, 9));
  }
  for (const SynthLocation& l : synth_world_locations(year)) {
    double mx = l.x / 256.0 * 211.0 / 1031.0 + OFFSET[year] - 4;
    double my = 182 - l.z / 256.0 * 183.0 / 1031.0;
    int px = int(std::floor(mx)), py = int(std::floor(my));
    uint8_t c = l.type == 6 ? 15 : l.type == 1 ? 12 : l.type == 4 ? ramp(ORANGE, 6) : 14;
    rect(img, px - 1, py - 1, 3, 3, c);
  }
  frame(img, 0, 0, 320, 200, 0);
  return img;
}

}  // namespace

std::vector<SynthArchiveEntry> synth_front_picture_entries() {
  std::vector<SynthArchiveEntry> out;
  auto add = [&](const std::string& name, const SynthImage& img, int depth, bool lzss) {
    out.push_back({name + "2.pic", synth_pic_build(img, depth), lzss});
  };
  add("enroll", enroll_picture(), 256, true);
  add("pravda", pravda_picture(), 256, false);
  add("clipB", clipboard_picture(), 256, true);
  for (int year = 0; year < 3; year++) add(std::to_string(1991 + year) + "_", map_picture(year), 256, year != 1);
  add("funeral", verdict_picture(GREY, 0), 256, true);
  add("square", verdict_picture(SKY, 1), 256, true);
  add("brag", verdict_picture(ORANGE, 2), 256, false);
  add("solitud", verdict_picture(BLUE, 3), 256, true);
  add("medal", medal_sheet(), 256, true);
  add("faces", faces_sheet(), 256, false);
  add("weapons", weapons_sheet(), 256, true);
  add("misc", misc_sheet(), 256, true);
  return out;
}

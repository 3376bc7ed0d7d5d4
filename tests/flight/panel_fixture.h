// Shared set-up of the HUD, cockpit and menu tests: a bare session on the
// synthetic game's data with its fonts, the weapon stations, threats and
// damage cleared, and readers of what was drawn: texts compared with the
// small font drawn by the front end's own text routine, and pixel counts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/draw.h"
#include "core/font.h"
#include "core/screen.h"
#include "frontend/career.h"
#include "gameimage/exe.h"
#include "frontend/roster.h"
#include "sim/damage.h"
#include "sim/wpn_threat.h"
#include "tests/flight/flight_fixture.h"

// The data, then the session: the session's world reads the game image.
struct PanelSession {
  GameDataScope data;
  BareSession session;
  GameContext* ctx = session.ctx.get();
  Screen& screen = session.screen;
  PanelSession() {
    roster_defaults();
    career.pilot.active = 1;
    weapon_stations = WeaponStations{};
    wpn_threat = ThreatState{};
    damage_state = DamageState{};
    fonts = font_load_all();
    ctx->view_rect[2] = 320;
    ctx->view_rect[3] = 199;
    ctx->time_of_day = 0;
  }
  uint8_t* pixels() { return &screen.pixels[0][0]; }
  bool fonts = false;
};

// A copy of the loaded game image in its place for the object's life, for
// tests that change its data segment.
class ImageCopy {
 public:
  ImageCopy() : bytes_(exe_image.data, exe_image.data + exe_image.size), saved_(exe_image) {
    exe_image = {bytes_.data(), bytes_.size()};
  }
  ~ImageCopy() { restore(); }
  void restore() { exe_image = saved_; }
  ImageCopy(const ImageCopy&) = delete;
  ImageCopy& operator=(const ImageCopy&) = delete;
  void ds8(uint32_t at, uint8_t v) { bytes_[EXE_DS_BASE + at] = v; }
  void ds16(uint32_t at, uint16_t v) {
    ds8(at, uint8_t(v));
    ds8(at + 1, uint8_t(v >> 8));
  }
  void text(uint32_t at, const std::string& s) {
    std::copy(s.begin(), s.end(), bytes_.begin() + EXE_DS_BASE + at);
    ds8(at + uint32_t(s.size()), 0);
  }
  void shorten(uint64_t size) { exe_image.size = size; }

 private:
  std::vector<uint8_t> bytes_;
  ExeImage saved_;
};

// Whether text in the small font stands at x, y in colour: inside the text's
// cells the pixels of that colour are exactly the glyphs' ink.
inline bool text_at(const uint8_t* frame, const std::string& text, int x, int y, uint8_t colour) {
  std::vector<uint8_t> ref(SCREEN_W * SCREEN_H, 0);
  uint8_t* target = draw_target();
  const ClipRect clip = draw_clip();
  const uint8_t ink = draw_text_colour;
  draw_set_target(ref.data());
  draw_reset_clip();
  draw_text_colour = 1;
  draw_text_small(x, y, text.c_str());
  draw_set_target(target);
  draw_set_clip(clip.x0, clip.y0, clip.x1 - clip.x0 + 1, clip.y1 - clip.y0 + 1);
  draw_text_colour = ink;
  bool any = false;
  for (int r = std::max(y, 0); r < std::min(y + 6, SCREEN_H); r++)
    for (int c = std::max(x, 0); c < std::min(x + 4 * int(text.size()), SCREEN_W); c++) {
      const bool want = ref[size_t(r) * SCREEN_W + size_t(c)] == 1;
      any = any || want;
      if ((frame[r * SCREEN_W + c] == colour) != want) return false;
    }
  return any || text.find_first_not_of(' ') == std::string::npos;
}

inline int count_colour(const uint8_t* frame, int x, int y, int w, int h, int colour) {
  int n = 0;
  for (int r = std::max(y, 0); r < std::min(y + h, SCREEN_H); r++)
    for (int c = std::max(x, 0); c < std::min(x + w, SCREEN_W); c++) n += frame[r * SCREEN_W + c] == colour;
  return n;
}

// The bounding box (x0, y0, x1, y1) of a colour's pixels, all -1 without any.
struct Bounds {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  bool operator==(const Bounds&) const = default;
};
inline Bounds colour_bounds(const uint8_t* frame, int colour) {
  Bounds b;
  for (int r = 0; r < SCREEN_H; r++)
    for (int c = 0; c < SCREEN_W; c++) {
      if (frame[r * SCREEN_W + c] != colour) continue;
      if (b.x0 < 0 || c < b.x0) b.x0 = c;
      if (b.y0 < 0) b.y0 = r;
      b.x1 = std::max(b.x1, c);
      b.y1 = r;
    }
  return b;
}
inline std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

/*
 * Draws the campaign map of the pilot's year, a legend of the mission's waypoints, and each
 * waypoint's icon at its map position, then waits for one key. In flight the aircraft's arrow
 * blinks by alternately drawing it and restoring the pixels saved under it. The arrow sits at the
 * marker from frontend_map_set_marker, or else at mission object 1, or else at the start point.
 * The misc picture, holding the icons and arrows, is loaded at the start of each visit and freed
 * at its end.
 */
#include "frontend/map.h"

#include <cstring>

#include "core/draw.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/pic.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "gameimage/mission.h"
#include "render/angle.h"

namespace {

struct YearMap {
  const char* picture;
  int legend_x, legend_y;
  int x_offset;
};
constexpr YearMap YEAR_MAPS[3] = {{"1991_", 236, 86, 3}, {"1992_", 8, 84, 98}, {"1993_", 4, 84, 61}};

constexpr int SOLID = 0xFF;
constexpr int ICON_W = 8, ICON_H = 7;
constexpr int BLINK_MS = 250;

struct Marker {
  bool set = false;
  int32_t x = 0, z = 0;
  int heading = 0;
};

Marker g_marker;
Picture g_misc;

void draw_icon(int i, int x, int y) {
  // The 7x7 cell is filled with colour 0, then waypoint icon i is copied from misc, with icons 8
  // pixels apart starting at x 32.
  draw_fill(x, y, 7, 7, 0, SOLID);
  draw_pic_part(&g_misc, 32 + 8 * i, 32, ICON_W, ICON_H, x, y);
}

// The screen under the arrow: 7 rows of 32 bytes from a multiple of 16 (16
// bytes from x 304 on), as far as they lie inside the frame.
struct Under {
  int x0, y0, w;
  uint8_t bytes[ICON_H][32];
};

void save_under(Under& u, int x, int y) {
  uint8_t* frame = draw_target();
  // The saved box starts at x rounded down to 16 and is 32 bytes wide, or 16 from x 304 on; an
  // arrow at x 310 saves columns 304..319.
  u.x0 = x & ~15;
  u.y0 = y;
  u.w = u.x0 < 304 ? 32 : 16;
  for (int r = 0; r < ICON_H; r++)
    for (int k = 0; k < u.w; k++) {
      int px = u.x0 + k, py = y + r;
      // Pixels outside the frame, or all of them when there is no frame, are skipped.
      if (frame && px >= 0 && px < SCREEN_W && py >= 0 && py < SCREEN_H) u.bytes[r][k] = frame[py * SCREEN_W + px];
    }
}

void restore_under(const Under& u) {
  uint8_t* frame = draw_target();
  for (int r = 0; r < ICON_H; r++)
    for (int k = 0; k < u.w; k++) {
      int px = u.x0 + k, py = u.y0 + r;
      if (frame && px >= 0 && px < SCREEN_W && py >= 0 && py < SCREEN_H) frame[py * SCREEN_W + px] = u.bytes[r][k];
    }
}

// The in-flight arrow blinks until a key arrives; the key.
KeyCode blink_arrow(int year) {
  int32_t x, z;
  int octant = 0;
  if (g_marker.set) {
    x = g_marker.x;
    z = g_marker.z;
    octant = frontend_map_octant(g_marker.heading);
  } else if (const MissionObject* player = mission_object(1)) {
    x = player->x;
    z = player->z;
  } else {
    x = mission_state.start_point.x;
    z = mission_state.start_point.z;
  }
  int ax, ay;
  frontend_map_point(x, z, year, &ax, &ay);
  Under under;
  save_under(under, ax, ay);
  int shown = -1;
  for (;;) {
    // The phase flips every 250 ms of the key clock. Drawing happens only when it changes, and
    // shown starting at -1 draws the arrow at once.
    int phase = int((keys_clock_ms() / BLINK_MS) & 1);
    if (phase != shown) {
      // Arrow sprites lie 8 pixels apart on row 53 of misc, one per octant.
      if (phase == 0) draw_pic_part(&g_misc, 8 * octant, 53, ICON_W, ICON_H, ax, ay);
      else restore_under(under);
      shown = phase;
    }
    if (KeyCode key = keys_poll()) return key;
  }
}

}  // namespace

void frontend_map_point(int32_t x, int32_t z, int year, int* map_x, int* map_y) {
  // The year is taken modulo 3 as unsigned, so any value picks a map.
  const YearMap& m = YEAR_MAPS[unsigned(year) % 3];
  *map_x = (x >> 16) * 211 / 1031 + m.x_offset - 4;
  *map_y = 182 - (z >> 16) * 183 / 1031;
}

// A shift by 3 turns 2880 units to the turn into degrees, and each 45 degrees make one octant; a
// heading of 176 gives octant 0.
int frontend_map_octant(int heading) { return (angle_norm(176 - heading) >> 3) / 45; }

void frontend_map_set_marker(int32_t x, int32_t z, int heading) {
  g_marker.set = true;
  g_marker.x = x;
  g_marker.z = z;
  g_marker.heading = heading;
}

bool frontend_map(int in_front_end) {
  if (!frontend_mission_prepare()) return false;
  pic_free(&g_misc);
  pic_load_named("misc", &g_misc);
  frontend_reset_drawing();
  int year = career.pilot.year % 3;
  const YearMap& m = YEAR_MAPS[year];
  pic_show_named(m.picture);

  int count = mission_state.waypoint_count;
  // The count is clamped to 0..MISSION_WAYPOINTS, and the legend box grows 12 pixels per waypoint.
  if (count < 0) count = 0;
  if (count > MISSION_WAYPOINTS) count = MISSION_WAYPOINTS;
  int lx = m.legend_x, ly = m.legend_y;
  draw_fill(lx - 2, ly - 12, 58, count * 12 + 10, 11, SOLID);
  draw_rect_outline(lx - 2, ly - 12, 58, count * 12 + 10, 1);
  draw_text_colour = 0;
  draw_text_small(lx + 16, ly - 9, "LEGEND");
  for (int i = 0; i < count; i++) {
    int y = ly + 12 * i;
    draw_icon(i, lx, y);
    char name[17];
    // Names are 16 bytes with no terminator of their own, so a terminated copy is drawn.
    std::memcpy(name, mission_state.waypoint_names[i], 16);
    name[16] = 0;
    draw_text_small(lx + 8, y + 1, name);
  }
  for (int i = 0; i < count; i++) {
    int mx, my;
    frontend_map_point(mission_state.waypoints[i].x, mission_state.waypoints[i].z, year, &mx, &my);
    draw_icon(i, mx, my);
  }

  KeyCode key;
  if (in_front_end) {
    // Keys already waiting are flushed first, so only a new key closes the map.
    keys_flush();
    key = keys_wait();
  } else {
    key = blink_arrow(year);
  }
  pic_free(&g_misc);
  // Any key but Esc counts as going on.
  return key != KEY_ESC;
}

bool frontend_map_then_weapons() { return frontend_map(1) && frontend_weapons(); }

// Explore mode: free flight over a year's map with enemy fire held, a
// position line on the screen and the M key dropping markers into
// explore-markers.json, which the mission editor reads back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/config.h"
#include "core/keycode.h"

struct GameContext;

bool explore_choose(const char* argument);  // FILE.json or YEAR

// The custom_missions mod's flight hooks.
bool explore_marker_key(GameContext* ctx, KeyCode key);  // true: taken
void explore_overlay(GameContext* ctx);
bool explore_hold_fire(int object_id);  // true while exploring

// "EXPLORE  X %ld  Z %ld  ALT %ld  HDG %03d   M: MARKER" for a position in
// feet and a heading in 2880ths of a turn.
std::string explore_line_text(long x, long z, long alt, int heading);

// One marker dropped at the aircraft's place.
struct ExploreMarker {
  int year;  // 1991..1993
  long x, z, alt;  // feet
  int heading;     // whole degrees 0..359
};
// The lock of the markers file at path (path + ".lock", core/config.h's
// paths_lock): every change of the file holds it around its whole step, the
// editor's clearing too. false with errno set.
bool explore_markers_lock(const char* path, PathsLock* lock);
// Adds the marker to the markers file at path, keeping the markers there; on
// success *number is its number and true is returned. The whole step holds
// the file's lock; a lock that cannot be taken fails the drop. An existing
// file that cannot be read or parsed, or that holds anything the rewritten
// file would lose (other keys, a "markers" that is no list, names that are
// not strings, numbers that are not whole or too large to read back
// exactly), is left alone: false, the reason on stderr and (when given) in
// *why, as the line says it.
bool explore_markers_add(const char* path, const ExploreMarker& marker, int* number, std::string* why = nullptr);
// The text of the file: the kept markers (a JSON list, may be null, parsed
// from source, whose text of each name is written back as it stands) and the
// new one.
struct JsonValue;
std::string explore_markers_text(const JsonValue* kept, std::string_view source, const ExploreMarker& marker);

// The file writer, paths_replace_file (tests put in one that fails).
PathsWriter explore_set_writer(PathsWriter writer);

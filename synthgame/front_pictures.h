// The front end's pictures for the synthetic game: the screens' backgrounds
// (roster, newspaper, clipboard, the three campaign maps, the debrief
// verdicts) and the sprite sheets medal, faces, weapons and misc, drawn from
// plain shapes so that every cell the screens copy holds something visible.
#pragma once

#include <vector>

#include "synthgame/archive_writer.h"
#include "synthgame/pic_writer.h"

// The sheets, with their cells at the places the screens copy them from.
SynthImage synth_medal_sheet();
SynthImage synth_faces_sheet();
SynthImage synth_weapons_sheet();
// misc2.pic: the map's waypoint icons and aircraft arrows, and the cockpit's
// sprites (synth_cockpit_misc_cells).
SynthImage synth_misc_sheet();
// The map of year index 0..2: the year's towns, fields and bases drawn where
// the map's world-to-picture rule puts them.
SynthImage synth_map_picture(int year);

// Every picture above, and the screens' backgrounds, as archive entries.
std::vector<SynthArchiveEntry> synth_front_picture_entries();

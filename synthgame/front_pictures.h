// The front end's pictures for the synthetic game: the screens' backgrounds
// (roster, newspaper, clipboard, the three campaign maps, the debrief
// verdicts) and the sprite sheets medal, faces, weapons and misc, drawn from
// plain shapes so that every cell the screens copy holds something visible.
#pragma once

#include <vector>

#include "synthgame/archive_writer.h"

// Every picture (the sheets with their cells at the places the screens copy
// them from; misc2.pic also holds the cockpit's sprites), as archive entries.
std::vector<SynthArchiveEntry> synth_front_picture_entries();

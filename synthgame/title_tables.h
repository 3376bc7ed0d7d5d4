// The title sequence's data in the synthetic game image: the event seconds,
// the emblem's rays, point offsets and dither patterns, the intro texts, and
// the four objects of the intro scene with their models. The fifth object is
// the player's descriptor, which here draws as the jet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "synthgame/archive_writer.h"
#include "synthgame/exe_builder.h"

// DS offsets the title reads.
constexpr uint16_t SYNTH_TITLE_EVENTS = 0x2BEC;    // a byte of seconds every 2 bytes
constexpr uint16_t SYNTH_TITLE_RAYS = 0x2C0E;      // 8 u16 angles
constexpr uint16_t SYNTH_TITLE_OFFSET_X = 0x2C1E;  // 3 u16
constexpr uint16_t SYNTH_TITLE_OFFSET_Y = 0x2C2A;  // 3 u16
constexpr uint16_t SYNTH_TITLE_PATTERNS = 0x2C36;  // a byte every 2 bytes
constexpr uint16_t SYNTH_TITLE_TEXT_LIST = 0x2B86;  // u16 offsets, ended by 0
constexpr uint16_t SYNTH_TITLE_TEXTS = 0xE900;      // the texts themselves (E900-EAFF)
// The scene's descriptors (74 bytes each).
constexpr uint16_t SYNTH_DESC_TITLE_UPPER = 24104;
constexpr uint16_t SYNTH_DESC_TITLE_LOWER = 39348;
constexpr uint16_t SYNTH_DESC_TITLE_SUN = 21552;
constexpr uint16_t SYNTH_DESC_TITLE_MISSILE = 24658;
constexpr int SYNTH_TITLE_TYPE_INDEX = 80;  // type list entries 80..84
constexpr uint16_t SYNTH_TITLE_MODEL_PARAGRAPH = 0x1D00;  // image 0x1D000..0x1DFFF

// The tables as written (seconds of events 1..7 and the rest), and the texts.
// The scroller runs from event 5 (6 s) to its deadline, the end of the pass
// (54 s): it moves 592 rows in 48 s, so each text stays on the 190 rows
// where it is drawn for over 15 s.
constexpr uint8_t SYNTH_TITLE_EVENT_SECONDS[8] = {1, 2, 3, 5, 6, 7, 54, 0};
std::vector<std::string> synth_title_texts();

// Writes everything into the image; before the collision world's fields of
// the player's descriptor, which it also writes as a model.
void synth_title_tables_place(SynthExe& exe);
// The .pnt files of the scene's models.
std::vector<SynthArchiveEntry> synth_title_pnt_entries();

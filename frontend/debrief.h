// The debrief test screen: a debrief produced from the command line without
// flying: the chosen mission loaded, mission-logic events replayed from a
// --hooks list, the flight's end described by --end and --fate, then the
// landing evaluation, scoring and debrief pages as after a real flight.
#pragma once

// The whole screen (--screen debrief): end the --end word, hooks the --hooks
// list or null, fate the --fate value (-1 none), debrief_picks the
// --debrief-picks list or null, raw_score the --raw-score value (-1 none).
// The result of the mission list or the roster that follows; false when
// something could not be done.
bool debrief_test_screen(const char* end, const char* hooks, int fate, const char* debrief_picks,
                         int raw_score);

// Replays a --hooks list on the loaded mission: items "LETTER NUMBER [*COUNT]"
// separated by commas, numbers decimal, 0x hexadecimal or 0 octal with an
// optional sign. False at the first item that fails or cannot be read.
bool debrief_run_hooks(const char* hooks);
// The end of the flight an --end word describes: the record (from mission
// object 1's position, on the ground) and the career's fate and ejected
// flag; false for a word that names no end.
struct FlightEndRecord;
bool debrief_end_record(const char* end, FlightEndRecord* record);

// A repeat count above this is refused like a malformed item.
constexpr long DEBRIEF_HOOKS_MAX_REPEAT = 65535;

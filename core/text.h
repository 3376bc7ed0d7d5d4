// The text expansion of the 1990 game's briefing, newspaper, debrief and
// roster texts: control bytes replaced in place by the pilot's name, scores,
// rank, medals, year, time of day, place names and fragments of strings.bin
// chosen by the flight's outcome and the game's random generator. Format
// texts from strings.bin go through text_format, never through printf.
// Beside it, the readers that script and settings texts share: their lines
// and their numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The career values the expansion reads.
struct TextCareer {
  bool active = false;  // a pilot is current
  const char* name = "";
  uint32_t total_score = 0;
  uint8_t medals = 0;  // bit set, bits 0 .. 4
  int year = 0;        // 0 .. 2
  int rank = 0;        // 0 .. 6
  int32_t mission_score = 0;
  int fate = 0;             // FlightFate
  int landing_quality = 0;  // 0 .. 3
  int time_of_day = 0;      // 0 .. 4
  bool promotion_pending = false;
  uint8_t mission_medals = 0;
  uint16_t hits = 0;  // damage hits taken
  uint16_t damage_points = 0;
  bool ejected = false;
};

// Fills the values at the start of every expansion (the front end installs one).
using TextCareerFn = void (*)(TextCareer* out);
void text_set_career_source(TextCareerFn fn);

// Names slot n (0 .. 255) for control byte 5; null or "" = nothing.
using PlaceNameFn = const char* (*)(int n);
void text_set_place_callback(PlaceNameFn fn);

constexpr int TEXT_PAGE_MARKS = 16;
// Expands the text box's buffer in place; the page count.
int text_expand();
// The start of page n as marked by the last expansion, null past its count.
const char* text_page_mark(int n);
// Within an expansion: removes `remove` bytes at the current position and
// inserts the medal sentence for the bits; with no bit set nothing happens.
// The length inserted.
size_t text_expand_medals(int remove, unsigned bits);

// One argument of text_format.
struct TextArg {
  enum Kind { NUMBER, TEXT } kind;
  int64_t number;
  const char* text;
};
inline TextArg text_number(int64_t n) { return {TextArg::NUMBER, n, nullptr}; }
inline TextArg text_string(const char* s) { return {TextArg::TEXT, 0, s}; }

constexpr size_t TEXT_FORMAT_SIZE = 1200;
// printf's %d %i %u %x %X %c %s %% with flags, width and precision over typed
// arguments taken in order. A conversion past the arguments, of the wrong
// kind, %n and unknown ones write nothing; the result is cut to size - 1
// bytes. Returns the length written.
size_t text_format(char* out, size_t size, const char* format, const TextArg* args, int count);

// Numbers in script and settings text, read as "%d" reads them: white space,
// a sign, digits, the value kept inside the int32 range. False without
// digits (*end untouched); else *end (may be null) stands past the digits.
const char* text_skip_space(const char* p);
bool text_read_int(const char* text, int32_t* out, const char** end = nullptr);

// The lines of a script or settings text held in memory, taken one at a time.
// A line ends at '\n', and a '\r' right before it belongs to that end; a lone
// '\r' is an ordinary byte. The last line needs no '\n', and a text ending in
// one has no empty line after it. Lines are views into the text: nothing is
// copied, however long a line runs.
enum class TextComment {
  NONE,
  LINE,  // a line whose first byte is '#' reads as empty
  TAIL,  // everything from the first '#' is dropped
};
struct TextLines {
  std::string_view text;
  size_t limit = SIZE_MAX;  // a longer line is cut to this many bytes
  TextComment comment = TextComment::NONE;
  size_t next = 0;  // where the next line starts in text
  int number = 0;   // the number of the line taken last
};
struct TextLine {
  std::string_view text;  // without its end; cut to the limit, then the comment removed
  int number;             // 1 for the first line (kept at INT_MAX past it)
  bool too_long;          // more than `limit` bytes before its end
};
TextLines text_lines(std::string_view text, size_t limit = SIZE_MAX, TextComment comment = TextComment::NONE);
// The next line; false past the last one.
bool text_next_line(TextLines* lines, TextLine* line);

/*
 * Tests the text module in three parts. text_format expands printf-style conversions over an array
 * of typed TextArg values, writes only what those arguments supply and cuts the output to the
 * buffer. text_expand rewrites control bytes in the textbox buffer in place, drawing on a string
 * table built by test_table, a career from a source callback and place names from a second
 * callback, and it records page marks. Its random choices are forced through rng_set_picks and
 * counted with rng_calls. text_lines and text_next_line walk a byte view one line at a time, with
 * length limits, comment handling and line numbers that stop at INT_MAX.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/rng.h"
#include "core/strings.h"
#include "core/textbox.h"

namespace {

// --- the formatter ----------------------------------------------------------------

TEST(TextFormat, ConversionsOverTypedArguments) {
  struct Case {
    const char* format;
    std::vector<TextArg> args;
    std::string out;
  };
  // In the later rows, a conversion whose argument is missing or of the other kind prints nothing,
  // and %n consumes an argument without writing anything. A text given for a * width leaves that
  // conversion empty, an unknown conversion or a lone % at the end prints nothing, %c of 0 adds no
  // byte, and %#x of 0 gets no prefix.
  const Case cases[] = {
      {"%d and %d", {text_number(-12), text_number(3400)}, "-12 and 3400"},
      {"[%5d|%-5d|%05d|%+d|% d]", {text_number(42), text_number(42), text_number(-42), text_number(7), text_number(7)},
       "[   42|42   |-0042|+7| 7]"},
      {"%.3d %3.2d %.0d|", {text_number(5), text_number(5), text_number(0)}, "005  05 |"},
      {"%u %x %X %#x %#x", {text_number(-1), text_number(255), text_number(255), text_number(255), text_number(0)},
       "4294967295 ff FF 0xff 0"},
      {"%i%c%c", {text_number(1), text_number('z'), text_number(0)}, "1z"},
      {"<%s> <%.2s> <%6s> <%-4s>", {text_string("abc"), text_string("abc"), text_string("abc"), text_string("ab")},
       "<abc> <ab> <   abc> <ab  >"},
      {"%*d|%-*d|%.*s", {text_number(4), text_number(1), text_number(-3), text_number(2), text_number(1),
                         text_string("xyz")},
       "   1|2  |x"},
      {"100%% %ld %hd", {text_number(5), text_number(6)}, "100% 5 6"},
      // What a strings.bin text from elsewhere may hold: nothing is read or
      // written that the arguments do not give.
      {"a%nb%d", {text_number(9), text_number(8)}, "ab8"},
      {"%s for a number, %d for a text", {text_number(1), text_string("x")}, " for a number,  for a text"},
      {"%d %d %d %s", {text_number(5)}, "5   "},
      {"%*d", {text_string("w"), text_number(3)}, ""},
      {"%y %", {text_number(1)}, " "},
      {"plain", {}, "plain"},
  };
  for (const Case& c : cases) {
    char out[TEXT_FORMAT_SIZE];
    // The returned count must equal the expected text's length, so it counts the bytes written and
    // leaves out the NUL.
    size_t n = text_format(out, sizeof out, c.format, c.args.data(), int(c.args.size()));
    EXPECT_EQ(std::string(out), c.out) << c.format;
    EXPECT_EQ(n, c.out.size()) << c.format;
  }
}

TEST(TextFormat, OutputIsCutToTheBuffer) {
  char out[TEXT_FORMAT_SIZE];
  TextArg n = text_number(7);
  // The padding alone fills TEXT_FORMAT_SIZE - 1 bytes, so the 7 never fits.
  EXPECT_EQ(text_format(out, sizeof out, "%999999999999d", &n, 1), TEXT_FORMAT_SIZE - 1);
  EXPECT_EQ(std::string(out), std::string(TEXT_FORMAT_SIZE - 1, ' ')) << "the padding fills it";
  // A left-justified width one past INT_MAX still puts the 7 first and pads up to the buffer's
  // end.
  EXPECT_EQ(text_format(out, sizeof out, "%-2147483648d|", &n, 1), TEXT_FORMAT_SIZE - 1);
  EXPECT_EQ(out[0], '7');
  char small[4];
  TextArg s = text_string("abcdef");
  // A 4-byte buffer takes 3 bytes and the NUL, and the return value counts those 3, not the 6 the
  // text would need.
  EXPECT_EQ(text_format(small, sizeof small, "%s", &s, 1), 3u);
  EXPECT_STREQ(small, "abc");
}

// --- the expansion ----------------------------------------------------------------

// strings.bin for the expansion: string n reads "[n]"; the formats take
// their arguments the way the 1990 game's do; ranks and medals are named.
std::string test_table(const std::vector<std::pair<int, std::string>>& changes = {}) {
  // Every entry 0 to 139 reads "[n]" so the output shows which string was used. Entries that take
  // arguments show them through conversions, ranks 0 to 6 read R0 to R6 at 110 to 116, and medals
  // 0 to 4 read M0 to M4 at 135 to 139.
  std::vector<std::string> s(140);
  for (size_t n = 0; n < s.size(); n++) s[n] = "[" + std::to_string(n) + "]";
  s[36] = "[36 %d %d]";
  s[66] = "[66 %d]";
  s[85] = "[85 %d]";
  s[86] = "[86 %d.%03d]";
  s[108] = "[108 %s]";
  s[109] = "[109 %s]";
  s[134] = "[134 %s]";
  for (int k = 0; k < 7; k++) s[size_t(110 + k)] = "R" + std::to_string(k);
  for (int k = 0; k < 5; k++) s[size_t(135 + k)] = "M" + std::to_string(k);
  // Changes replace whole entries after the defaults are set, so a test can plant fragments or
  // hostile formats.
  for (const auto& [n, text] : changes) s[size_t(n)] = text;
  std::string file;
  // Each text is followed by a NUL, the layout strings_set reads.
  for (const std::string& t : s) {
    file += t;
    file.push_back(0);
  }
  return file;
}

// The career that career_source hands to the expansion; SetUp resets it, and each case then
// changes a few fields.
TextCareer g_career;
void career_source(TextCareer* out) { *out = g_career; }

// Slot 9 has no name, slot 8 has a name made of raw control bytes, and any other slot n reads
// "{n}". The result points into a static string, so it is good only until the next call.
const char* place(int n) {
  static std::string name;
  if (n == 9) return nullptr;
  if (n == 8) return "\x05\x01\x14";  // a name holding control bytes goes in as it is
  name = "{" + std::to_string(n) + "}";
  return name.c_str();
}

// Installs the table, both callbacks and a fixed seed before each test and removes them after,
// since these are module-wide settings that would otherwise leak into later tests.
class Expand : public testing::Test {
 protected:
  void SetUp() override {
    table_ = test_table();
    strings_set(table_.data(), table_.size());
    g_career = TextCareer{};
    g_career.name = "Ivan";
    text_set_career_source(career_source);
    text_set_place_callback(place);
    rng_seed(1);
    // With no forced picks, draws come from the seeded generator unless a case sets picks.
    rng_set_picks(nullptr);
  }
  void TearDown() override {
    text_set_career_source(nullptr);
    text_set_place_callback(nullptr);
    rng_set_picks(nullptr);
    strings_free();
  }
  // Expands text; the result, the page count and the draws made.
  std::string expand(const std::string& text, int* pages = nullptr, uint32_t* draws = nullptr) {
    // Zeroing the buffer and copying at most TEXTBOX_BUFFER_SIZE - 1 bytes keeps a NUL at the end;
    // textbox_setup then hands this buffer to text_expand.
    std::memset(buffer_, 0, sizeof buffer_);
    std::memcpy(buffer_, text.data(), std::min(text.size(), sizeof buffer_ - 1));
    textbox_setup(0, 0, 100, 100, 0, 0, buffer_);
    // Draws are counted as the change in rng_calls across the expansion.
    uint32_t before = rng_calls();
    int n = text_expand();
    if (pages) *pages = n;
    if (draws) *draws = rng_calls() - before;
    return std::string(buffer_);
  }
  std::string table_;
  char buffer_[TEXTBOX_BUFFER_SIZE];
};

TEST_F(Expand, EachControlByte) {
  struct Case {
    const char* label;
    std::string text;
    void (*setup)(TextCareer&);
    const char* picks;
    std::string out;
    uint32_t draws;
  };
  auto none = [](TextCareer&) {};
  // Rows with picks show which draws choose sentences: for no hits, pick 0 adds a remark and pick
  // 3 adds none. Damage of 999 uses entry 85, while 65535 uses entry 86 as 65 and 535. Medal bits
  // name medals: 0x02 is M1, and 0x05 names M2 in entry 134 and appends M0.
  const Case cases[] = {
      {"plain bytes and 1, 4, 14, 16, 21 stay", "a\x01\x04\x0e\x10\x15z", none, nullptr, "a\x01\x04\x0e\x10\x15z", 0},
      {"2 stays (a page break)", "a\x02z", none, nullptr, "a\x02z", 0},
      {"3 becomes 19", "a\x03z", none, nullptr, "a\x13z", 0},
      {"5 n: the place name of slot n", "<\x05\x02>", none, nullptr, "<{2}>", 0},
      {"5: the slot byte is unsigned", "<\x05\xff>", none, nullptr, "<{255}>", 0},
      {"5: no name", "<\x05\x09>", none, nullptr, "<>", 0},
      {"5: a name with control bytes is not expanded", "<\x05\x08>", none, nullptr, "<\x05\x01\x14>", 0},
      {"5 right before the end goes alone", "ab\x05", none, nullptr, "ab", 0},
      {"6: the score line", "\x06", [](TextCareer& c) { c.mission_score = -5, c.total_score = 4000000000u; },
       nullptr, "[36 -5 4000000000]", 0},
      {"7: a home landing with fate 0 says nothing", "a\x07z", [](TextCareer& c) { c.landing_quality = 3; }, nullptr,
       "az", 0},
      {"7: a rough landing draws its sentence", "\x07", [](TextCareer& c) { c.landing_quality = 1; }, "2",
       "[20]\x01\x01", 1},
      {"7: an airfield landing", "\x07", [](TextCareer& c) { c.landing_quality = 2; }, nullptr, "[23]\x01\x01", 0},
      {"7: wounded at home", "\x07", [](TextCareer& c) { c.fate = 1, c.landing_quality = 3; }, nullptr,
       "[63]\x01\x01", 0},
      {"7: wounded twice, landing elsewhere", "\x07", [](TextCareer& c) { c.fate = 2; }, "4", "[22][64]\x01\x01", 1},
      {"7: shot down", "\x07", [](TextCareer& c) { c.fate = 3; }, nullptr, "Ivan [59]\x01\x01", 0},
      {"7: fate 7 has its own string", "\x07", [](TextCareer& c) { c.fate = 7; }, nullptr, "Ivan [126]\x01\x01", 0},
      {"8: the commander, medals and promotion",
       "\x08.\x08",
       [](TextCareer& c) { c.rank = 2, c.promotion_pending = true, c.mission_medals = 0x02; }, nullptr,
       "[92][134 M1].  [108 R2].\x08", 0},
      {"8: no medal, no promotion", "\x08", [](TextCareer& c) { c.rank = 6; }, nullptr, "[92][109 R6]", 0},
      {"9: ejected", "\x09", [](TextCareer& c) { c.ejected = true; }, nullptr, "[91][68]", 0},
      {"9: no hits and a remark", "\x09", none, "0,1", "[91][69][71]", 2},
      {"9: no hits, no remark", "\x09", none, "3", "[91][69]", 1},
      {"9: a few hits", "\x09", [](TextCareer& c) { c.hits = 4; }, nullptr, "[91][73]", 0},
      {"9: some hits", "\x09", [](TextCareer& c) { c.hits = 5; }, "1,0", "[91][74][77]", 2},
      {"9: many hits", "\x09", [](TextCareer& c) { c.hits = 25; }, "1,2,0", "[91][78][82][84]", 3},
      {"10: the year", "\x0a", [](TextCareer& c) { c.year = 2; }, nullptr, "[37]", 0},
      {"11: take-off", "\x0b", [](TextCareer& c) { c.time_of_day = 4; }, nullptr, "[89][41][97]", 0},
      {"12", "\x0c", none, nullptr, "[65]", 0},
      {"13: damage", "\x0d", [](TextCareer& c) { c.damage_points = 999; }, nullptr, "[85 999]", 0},
      {"13: damage in thousands", "\x0d", [](TextCareer& c) { c.damage_points = 65535; }, nullptr, "[86 65.535]", 0},
      {"15", "\x0f", none, nullptr, "[88]", 0},
      {"17: the rank", "a\x11z", [](TextCareer& c) { c.active = true, c.rank = 3; }, nullptr, "aR3z", 0},
      {"17: no pilot, gone", "a\x11z", none, nullptr, "az", 0},
      {"18: the career's medals", "\x12", [](TextCareer& c) { c.medals = 0x05; }, nullptr,
       "[134 M2] and the M0.  ", 0},
      {"18: no medal, it stays", "\x12", none, nullptr, "\x12", 0},
      {"19: a score", "\x13", [](TextCareer& c) { c.total_score = 120; }, nullptr, "[66 120]", 0},
      {"19: a pilot without a score", "\x13", [](TextCareer& c) { c.active = true; }, nullptr, "[67]", 0},
      {"19: no pilot, it stays", "\x13", none, nullptr, "\x13", 0},
      {"20: the name", "<\x14>", none, nullptr, "<Ivan>", 0},
  };
  // SetUp runs again for every row, so each case starts from the default career, seed and table
  // before changing the career and forcing its picks.
  for (const Case& c : cases) {
    SetUp();
    c.setup(g_career);
    rng_set_picks(c.picks);
    uint32_t draws = 0;
    EXPECT_EQ(expand(c.text, nullptr, &draws), c.out) << c.label;
    EXPECT_EQ(draws, c.draws) << c.label;
  }
}

TEST_F(Expand, InsertedFragmentsAreExpandedAgain) {
  table_ = test_table({{65, "[65 \x14 \x0f]"}, {88, "X\x0f"}, {92, "W\x11"}});
  strings_set(table_.data(), table_.size());
  g_career.active = true;
  // A fragment that names itself runs to the buffer's end, and no further.
  std::string out = expand("\x0c|");
  // Entry 88 inserts itself again after its X, so X repeats until the buffer is full. That gives
  // the 9 bytes of "[65 Ivan ", then TEXTBOX_BUFFER_SIZE - 10 Xs, then the NUL, and the "|" is
  // lost.
  EXPECT_EQ(out, "[65 Ivan " + std::string(TEXTBOX_BUFFER_SIZE - 10, 'X'));
  // The first byte of a fragment is not looked at again.
  EXPECT_EQ(expand("\x08"), "WR0[109 R0]");
  table_ = test_table({{89, "\x11"}});
  strings_set(table_.data(), table_.size());
  // Here byte 17 is the fragment's first byte, so it stays as it is, unlike the one after W in
  // entry 92, which became R0.
  EXPECT_EQ(expand("\x0b"), "\x11[37][97]");
}

TEST_F(Expand, TextsPastTheBufferAreCut) {
  std::string text(TEXTBOX_BUFFER_SIZE - 5, 'a');
  text += "\x0c" "bb";
  // Byte 12 sits at offset TEXTBOX_BUFFER_SIZE - 5 and becomes the 4 bytes "[65]", which reach the
  // last byte before the NUL, so the "bb" after it is dropped.
  EXPECT_EQ(expand(text), std::string(TEXTBOX_BUFFER_SIZE - 5, 'a') + "[65]");
  EXPECT_EQ(buffer_[TEXTBOX_BUFFER_SIZE - 1], 0);
}

TEST_F(Expand, PageMarks) {
  int pages = 0;
  expand("one\x02two\x02three", &pages);
  EXPECT_EQ(pages, 3);
  // Mark 1 is where the second page starts; mark 3, equal to the page count, is the end of the
  // text, and mark 4 lies past the marks recorded.
  EXPECT_STREQ(text_page_mark(1), "two\x02three");
  EXPECT_STREQ(text_page_mark(3), "") << "the end";
  EXPECT_EQ(text_page_mark(4), nullptr);
  std::string breaks;
  for (int i = 0; i < 20; i++) breaks += "p\x02";
  expand(breaks, &pages);
  // Twenty breaks are more than are recorded: the page count comes back as TEXT_PAGE_MARKS, and no
  // mark exists at that index.
  EXPECT_EQ(pages, TEXT_PAGE_MARKS);
  EXPECT_EQ(text_page_mark(TEXT_PAGE_MARKS), nullptr);
}

// A name is the player's: whatever bytes it holds, it is written as it is and
// makes no draws the outcome and the flight report would not make anyway.
TEST_F(Expand, NamesNeverExpand) {
  g_career.fate = 3;
  g_career.active = true;
  uint32_t plain = 0;
  rng_seed(1);
  // The draw count with a plain name is the baseline that every hostile name must match.
  expand("\x14 \x07 \x09", nullptr, &plain);
  for (const char* name : {"\x14", "a\x14", "\x05\xff", "\x07\x09"}) {
    g_career.name = name;
    rng_seed(1);
    uint32_t draws = 0;
    std::string out = expand("\x14 \x07 \x09", nullptr, &draws);
    EXPECT_EQ(draws, plain) << out;
    // The output starts with the name's bytes unchanged, and the shot-down sentence repeats them
    // before [59].
    EXPECT_EQ(out.substr(0, std::strlen(name) + 1), std::string(name) + " ");
    EXPECT_NE(out.find(std::string(name) + " [59]"), std::string::npos) << out;
  }
}

// Formats of a strings.bin that was not written for this program.
TEST_F(Expand, HostileFormats) {
  // Each planted format asks for more arguments, or other kinds of argument, than its control byte
  // supplies.
  table_ = test_table({{36, "%n%d<%s%d%x>"}, {66, "%-999999d"}, {134, "%d%s%s"}, {86, "%c%c%s"}});
  strings_set(table_.data(), table_.size());
  g_career.mission_score = 7;
  g_career.total_score = 8;
  g_career.medals = 0x01;
  // 5001 is large enough to use the thousands form, entry 86, with the arguments 5 and 1.
  g_career.damage_points = 5001;
  EXPECT_EQ(expand("\x06|"), "8<>|") << "%n takes 7 and writes nothing; nothing past the arguments";
  // The padding stops at the formatter's buffer rather than the textbox's, and the text after the
  // control byte still follows it.
  EXPECT_EQ(expand("\x13|"), "8" + std::string(TEXT_FORMAT_SIZE - 2, ' ') + "|") << "cut at 1199 bytes";
  // Entry 134 gets a text where its %d wants a number and has nothing for its two %s, so only the
  // ".  " that follows the medals is left.
  EXPECT_EQ(expand("\x12|"), ".  |");
  EXPECT_EQ(expand("\x0d|"), "\x05\x01|") << "the characters 5 and 1, then no text";
}

// --- lines ---------------------------------------------------------------------------

// Each line as "number:text", with a "!" before the ':' when it was too long.
std::vector<std::string> read_lines(TextLines lines) {
  // Each view is copied into a string so that NULs and CRs inside a line survive the comparison.
  std::vector<std::string> out;
  for (TextLine l; text_next_line(&lines, &l);)
    out.push_back(std::to_string(l.number) + (l.too_long ? "!" : "") + ":" + std::string(l.text));
  return out;
}

TEST(TextLines, EndsLimitsAndComments) {
  using V = std::vector<std::string>;
  // ANY is a limit no test line reaches.
  constexpr size_t ANY = SIZE_MAX;
  struct Case {
    const char* name;
    std::string text;
    size_t limit;
    TextComment comment;
    V lines;
  };
  // A line longer than the limit comes back cut to the limit and flagged. Only a CR directly
  // before an LF belongs to the line end. With LINE, a line starting with '#' reads as empty; with
  // TAIL, everything from '#' on is dropped, and this happens after the cut.
  const Case cases[] = {
      {"empty", "", ANY, TextComment::NONE, {}},
      {"one end only", "\n", ANY, TextComment::NONE, {"1:"}},
      {"LF", "a\nbc\n", ANY, TextComment::NONE, {"1:a", "2:bc"}},
      {"last line without an end", "a\nbc", ANY, TextComment::NONE, {"1:a", "2:bc"}},
      {"blank lines count", "\n\na\n\n", ANY, TextComment::NONE, {"1:", "2:", "3:a", "4:"}},
      {"CRLF", "a\r\n\r\nb\r\n", ANY, TextComment::NONE, {"1:a", "2:", "3:b"}},
      {"only the CR right before LF is the end", "a\r\r\nb\r", ANY, TextComment::NONE, {"1:a\r", "2:b\r"}},
      {"a lone CR ends nothing", "a\rb\rc\n", ANY, TextComment::NONE, {"1:a\rb\rc"}},
      {"mixed ends", "a\r\nb\nc", ANY, TextComment::NONE, {"1:a", "2:b", "3:c"}},
      {"NUL is a byte of its line", std::string("a\0b\n\0\nc", 7), ANY, TextComment::NONE,
       {std::string("1:a\0b", 5), std::string("2:\0", 3), "3:c"}},
      {"at the limit", "abc\nabcd\n", 3, TextComment::NONE, {"1:abc", "2!:abc"}},
      {"the CRLF end is not counted", "abc\r\nabcd\r\n", 3, TextComment::NONE, {"1:abc", "2!:abc"}},
      {"nothing of a long line comes back", "abcdefgh\nx", 2, TextComment::NONE, {"1!:ab", "2:x"}},
      {"limit 0", "a\n\n", 0, TextComment::NONE, {"1!:", "2:"}},
      {"comment lines read as empty", "#a\n #b\nc#d\n", ANY, TextComment::LINE, {"1:", "2: #b", "3:c#d"}},
      {"comment tails", "#a\n #b\nc#d\r\ne\n", ANY, TextComment::TAIL, {"1:", "2: ", "3:c", "4:e"}},
      {"cut before the comment is looked for", "ab#\nabc#\n#abcd\n", 3, TextComment::TAIL,
       {"1:ab", "2!:abc", "3!:"}},
      {"a long comment line is still too long", "#abcd\n", 3, TextComment::LINE, {"1!:"}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_lines(text_lines(c.text, c.limit, c.comment)), c.lines) << c.name;
}

TEST(TextLines, LongInputIsViewedNotCopied) {
  // 32 MiB without a line end: one line, cut at the limit, inside the input.
  const std::string text(size_t(32) << 20, 'x');
  TextLines lines = text_lines(text, 255);
  TextLine l;
  ASSERT_TRUE(text_next_line(&lines, &l));
  EXPECT_TRUE(l.too_long);
  EXPECT_EQ(l.text.size(), 255u);
  // The line's data pointer equals the input's, so the 255 bytes are a view of the input and not a
  // copy.
  EXPECT_EQ(l.text.data(), text.data());
  EXPECT_FALSE(text_next_line(&lines, &l));
  // Line numbers stop at INT_MAX rather than wrap.
  lines = text_lines("a\nb\nc\n");
  // Starting the counter at INT_MAX - 1 gives the first line INT_MAX, and the later lines stay
  // there.
  lines.number = INT_MAX - 1;
  EXPECT_EQ(read_lines(lines), (std::vector<std::string>{std::to_string(INT_MAX) + ":a",
                                                          std::to_string(INT_MAX) + ":b",
                                                          std::to_string(INT_MAX) + ":c"}));
}

}  // namespace

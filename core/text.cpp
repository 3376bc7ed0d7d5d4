/*
 * Holds two services. text_format is a printf subset over typed TextArg values, writing into a
 * bounded buffer and never reading an argument as the wrong kind. text_expand walks the text box's
 * buffer once, replacing control bytes in place with strings.bin texts run through text_format,
 * values from the career source and names from the place callback. The shared state ex (position,
 * page marks, career copy) is reset by each text_expand, and text_expand_medals acts at its
 * current position. The rest reads integers and lines of script and settings text.
 */
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "core/rng.h"
#include "core/strings.h"
#include "core/textbox.h"

// --- the formatter --------------------------------------------------------------

namespace {

constexpr int64_t WIDTH_LIMIT = 1000000;  // far beyond any result, and no overflow

// Appends to a bounded output, dropping what does not fit.
struct Out {
  char* p;
  size_t size;
  size_t used = 0;
  // One byte is always held back for the NUL that text_format writes, so at most size - 1 bytes
  // are stored; with size 1 none are.
  bool room() const { return used + 1 < size; }
  void put(char c) {
    if (room()) p[used++] = c;
  }
  void put(const char* s, size_t n) {
    for (size_t i = 0; i < n && room(); i++) p[used++] = s[i];
  }
  void pad(char c, int64_t n) {
    for (int64_t i = 0; i < n && room(); i++) p[used++] = c;
  }
};

// One conversion's flags, width and precision.
struct Conversion {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int64_t width = 0;
  int64_t precision = -1;  // none
  // Cleared when a '*' finds no NUMBER argument; the conversion still takes its own argument but
  // prints nothing.
  bool valid = true;
};

// Digits of a number as text after a '*' or a run of digits.
int64_t read_count(const char*& f) {
  int64_t n = 0;
  while (*f >= '0' && *f <= '9') {
    // Capping at every digit keeps n * 10 + 9 far from overflow, so 99999999999 reads as
    // WIDTH_LIMIT.
    n = std::min(n * 10 + (*f - '0'), WIDTH_LIMIT);
    f++;
  }
  return n;
}

void emit_padded(Out& out, const Conversion& s, const char* prefix, size_t prefix_len, int64_t zeros,
                 const char* body, size_t body_len) {
  // Spaces fill the width outside prefix, zeros and body: width 6, prefix "-" and body "42" give
  // content 3 and "   -42", or "-42   " when left-justified.
  int64_t content = int64_t(prefix_len) + zeros + int64_t(body_len);
  int64_t pad = s.width > content ? s.width - content : 0;
  if (!s.left) out.pad(' ', pad);
  out.put(prefix, prefix_len);
  out.pad('0', zeros);
  out.put(body, body_len);
  if (s.left) out.pad(' ', pad);
}

void emit_number(Out& out, Conversion s, char conv, int64_t value) {
  char prefix[3];
  size_t prefix_len = 0;
  uint64_t magnitude;
  bool is_signed = conv == 'd' || conv == 'i';
  if (is_signed) {
    // Negating in unsigned arithmetic also gives the magnitude of INT64_MIN, which int64 negation
    // cannot hold.
    magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    if (value < 0) prefix[prefix_len++] = '-';
    else if (s.plus) prefix[prefix_len++] = '+';
    else if (s.space) prefix[prefix_len++] = ' ';
  } else {
    // The value is cut to 32 bits, so -1 prints 4294967295 with %u and ffffffff with %x.
    magnitude = uint32_t(value);  // the PC's unsigned int
  }
  unsigned base = (conv == 'x' || conv == 'X') ? 16 : 10;
  const char* digits = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  // As in printf, '#' adds 0x or 0X only to a non-zero value.
  if (base == 16 && s.alt && magnitude != 0) {
    prefix[prefix_len++] = '0';
    prefix[prefix_len++] = conv;
  }
  // Room for the 20 decimal digits of the largest 64-bit magnitude.
  char buf[24];
  size_t n = 0;
  for (uint64_t m = magnitude; m; m /= base) buf[n++] = digits[m % base];
  // Zero with precision 0 prints no digit at all.
  if (magnitude == 0 && s.precision != 0) buf[n++] = '0';
  std::reverse(buf, buf + n);
  // Precision pads with zeros: %.3d of 7 has one digit, so zeros is 2 and the result "007".
  int64_t zeros = s.precision > int64_t(n) ? s.precision - int64_t(n) : 0;
  // The 0 flag fills the width only without '-' and without precision: width 5 for -42 has content
  // 3, so zeros is 2, giving "-0042".
  if (s.zero && !s.left && s.precision < 0) {
    int64_t content = int64_t(prefix_len) + int64_t(n);
    if (s.width > content) zeros = s.width - content;
  }
  emit_padded(out, s, prefix, prefix_len, zeros, buf, n);
}

}  // namespace

size_t text_format(char* out_buf, size_t size, const char* format, const TextArg* args, int count) {
  if (!out_buf || size == 0) return 0;
  Out out{out_buf, size};
  int next = 0;
  // Every call past the first check consumes an argument, even of the wrong kind, so a mismatch
  // cannot shift later conversions; false once count is used up.
  auto take = [&](TextArg::Kind kind, const TextArg** arg) {
    if (next >= count) return false;
    const TextArg* a = &args[next++];
    if (a->kind != kind) return false;
    *arg = a;
    return true;
  };
  // A null format reads as empty and yields an empty result.
  for (const char* f = format ? format : ""; *f;) {
    if (*f != '%') {
      out.put(*f++);
      continue;
    }
    f++;
    Conversion s;
    for (;; f++) {
      if (*f == '-') s.left = true;
      else if (*f == '+') s.plus = true;
      else if (*f == ' ') s.space = true;
      else if (*f == '#') s.alt = true;
      else if (*f == '0') s.zero = true;
      else break;
    }
    const TextArg* a = nullptr;
    if (*f == '*') {
      f++;
      if (take(TextArg::NUMBER, &a)) {
        // A negative '*' width left-justifies with its absolute value; the clamp keeps that
        // negation from overflowing.
        int64_t w = std::clamp<int64_t>(a->number, -WIDTH_LIMIT, WIDTH_LIMIT);
        if (w < 0) s.left = true;
        s.width = w < 0 ? -w : w;
      } else {
        s.valid = false;
      }
    } else {
      s.width = read_count(f);
    }
    if (*f == '.') {
      f++;
      if (*f == '*') {
        f++;
        // A negative '*' precision counts as none.
        if (take(TextArg::NUMBER, &a)) s.precision = a->number < 0 ? -1 : std::min(a->number, WIDTH_LIMIT);
        else s.valid = false;
      } else {
        s.precision = read_count(f);
      }
    }
    while (*f && std::strchr("hlLqjzt", *f)) f++;
    char conv = *f;
    // A format ending in '%' or its flags stops the output there.
    if (!conv) break;
    f++;
    switch (conv) {
      // A single '%' is printed; width and flags are ignored.
      case '%':
        out.put('%');
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
        // take runs before s.valid is tested, so an invalid conversion still uses up its argument.
        if (take(TextArg::NUMBER, &a) && s.valid) emit_number(out, s, conv, a->number);
        break;
      case 'c':
        if (take(TextArg::NUMBER, &a) && s.valid) {
          char c = char(uint8_t(a->number));
          emit_padded(out, s, nullptr, 0, 0, &c, c ? 1 : 0);  // a NUL would end the text
        }
        break;
      case 's':
        if (take(TextArg::TEXT, &a) && s.valid) {
          const char* t = a->text ? a->text : "";
          // With a precision at most that many bytes are read: %.2s of "abc" prints "ab".
          size_t len = s.precision >= 0 ? strnlen(t, size_t(s.precision)) : std::strlen(t);
          emit_padded(out, s, nullptr, 0, 0, t, len);
        }
        break;
      case 'n':
        next++;  // it would store through its argument: nothing is written
        break;
      default:
        break;  // unknown: nothing
    }
  }
  // out.used stays below size, so this NUL is in range; the length returned excludes whatever was
  // dropped.
  out_buf[out.used] = 0;
  return out.used;
}

// --- the expansion ----------------------------------------------------------------

namespace {

constexpr int BUFFER = TEXTBOX_BUFFER_SIZE;
constexpr int LAST = BUFFER - 1;  // always NUL

// Numbers of strings in strings.bin; several start a run picked by an added offset, as in S_RANKS
// + rank.
constexpr int S_YEAR_NAMES = 35;
constexpr int S_SCORE_LINE = 36;
constexpr int S_TIME_OF_DAY = 37;
constexpr int S_LANDING_ROUGH = 18;
constexpr int S_LANDING_FINE = 23;
constexpr int S_DEAD = 56;
constexpr int S_HIT = 62;
constexpr int S_REPORT_TO = 65;
constexpr int S_CAREER_SCORE = 66;
constexpr int S_NO_SCORE = 67;
constexpr int S_EJECTED = 68;
constexpr int S_UNHARMED = 69;
constexpr int S_UNHARMED_REMARK = 70;
constexpr int S_FEW_HITS = 73;
constexpr int S_SOME_HITS_A = 74;
constexpr int S_SOME_HITS_B = 76;
constexpr int S_MANY_HITS_A = 78;
constexpr int S_MANY_HITS_B = 80;
constexpr int S_MANY_HITS_C = 83;
constexpr int S_DAMAGE = 85;
constexpr int S_DAMAGE_THOUSANDS = 86;
constexpr int S_GOOD_LUCK = 88;
constexpr int S_TAKE_OFF = 89;
constexpr int S_FLIGHT_REPORT = 91;
constexpr int S_COMMANDER = 92;
constexpr int S_TAKE_OFF_END = 97;
constexpr int S_PROMOTION = 108;
constexpr int S_NO_PROMOTION = 109;
constexpr int S_RANKS = 110;
constexpr int S_FATE_7 = 126;
constexpr int S_AWARDED = 134;
constexpr int S_MEDALS = 135;

// One expansion's state: buf is the text box's buffer, pos the byte being examined, marks the page
// starts found so far, career the values taken at the start.
struct Expansion {
  char* buf = nullptr;
  int pos = 0;
  const char* marks[TEXT_PAGE_MARKS] = {};
  int mark_count = 0;
  bool end_marked = false;
  bool commander_done = false;  // control byte 8 is expanded once
  TextCareer career;
};

Expansion ex;
TextCareerFn g_career_source = nullptr;
PlaceNameFn g_place = nullptr;

// Inserts n bytes at the position: what passes the buffer's end is lost.
void insert_at(int pos, const char* x, size_t n) {
  // The buffer keeps its size: the tail shifts right and the bytes pushed past LAST are lost. With
  // pos 7 and LAST 9 a 5-byte insert is cut to 2 bytes and nothing moves.
  if (pos >= LAST || n == 0) return;
  n = std::min(n, size_t(LAST - pos));
  std::memmove(ex.buf + pos + n, ex.buf + pos, size_t(LAST - pos) - n);
  std::memcpy(ex.buf + pos, x, n);
  ex.buf[LAST] = 0;
}
void insert(const char* x) { insert_at(ex.pos, x, std::strlen(x)); }

// Shifts the tail left and zero-fills the freed bytes before LAST, so the text stays
// NUL-terminated.
void remove_at(int pos, int n) {
  n = std::min(n, LAST - pos);
  if (n <= 0) return;
  std::memmove(ex.buf + pos, ex.buf + pos + n, size_t(LAST - pos - n));
  std::memset(ex.buf + LAST - n, 0, size_t(n));
}

// strings_copy's buffer is overwritten by the next call, so each result must be copied, as
// Pieces::add does, before s runs again.
const char* s(int n) { return strings_copy(n); }

void copy_text(char* out, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

const char* rank_name() { return strings_get(S_RANKS + ex.career.rank); }

// Goes from bit 4 down to 0: the first set bit uses string S_AWARDED as its format, each later one
// " and the %s", then ".  " ends it. With no bit 0..4 set, out stays empty and 0 is returned.
size_t medal_sentence(unsigned bits, char* out, size_t size) {
  out[0] = 0;
  size_t used = 0;
  bool first = true;
  for (int bit = 4; bit >= 0; bit--) {
    if (!(bits & (1u << bit))) continue;
    TextArg name = text_string(strings_get(S_MEDALS + bit));
    // Each call writes its NUL and returns less than size - used, so used stays below size.
    used += text_format(out + used, size - used, first ? strings_get(S_AWARDED) : " and the %s", &name, 1);
    first = false;
  }
  if (!first) used += text_format(out + used, size - used, ".  ", nullptr, 0);
  return used;
}

// What the scan does after a control byte was replaced by inserted text.
enum class Resume { RESCAN, SKIP };

// The pieces of a replacement, in reading order; inserted in reverse.
struct Pieces {
  // Each piece is copied, cut to TEXT_FORMAT_SIZE - 1 bytes, so later s calls cannot change it.
  const char* text[4];
  int count = 0;
  char storage[4][TEXT_FORMAT_SIZE];
  void add(const char* t) {
    copy_text(storage[count], TEXT_FORMAT_SIZE, t);
    text[count] = storage[count];
    count++;
  }
  size_t insert_all() {
    size_t total = 0;
    // Inserting at one position in reverse order leaves the pieces in reading order.
    for (int k = count - 1; k >= 0; k--) {
      insert(text[k]);
      total += std::strlen(text[k]);
    }
    return total;
  }
};

// Replaces the control byte at the position by the pieces; where to go on.
void replace(Pieces& p, Resume how = Resume::RESCAN) {
  remove_at(ex.pos, 1);
  size_t n = p.insert_all();
  if (n == 0) return;  // nothing to skip over: the byte that moved up is read next
  // n counts the pieces' full lengths, so the skip is capped to stay inside the buffer.
  ex.pos += how == Resume::SKIP ? int(std::min(n, size_t(LAST - ex.pos))) : 1;
}

void replace_one(const char* text, Resume how = Resume::RESCAN) {
  Pieces p;
  p.add(text);
  replace(p, how);
}

// Replaces the control byte by string n of strings.bin used as a format.
void replace_format(int n, const TextArg* args, int count) {
  char out[TEXT_FORMAT_SIZE];
  text_format(out, sizeof out, strings_get(n), args, count);
  replace_one(out);
}

void outcome_paragraph() {
  const TextCareer& c = ex.career;
  // Fate 0 with landing quality 3 yields no text: only the control byte goes.
  if (c.fate == 0 && c.landing_quality == 3) {
    remove_at(ex.pos, 1);
    return;
  }
  Pieces p;
  size_t name_len = 0;
  // The fate text is chosen before the landing sentence's draw.
  char fate_text[TEXT_FORMAT_SIZE] = "";
  if (c.fate == 1 || c.fate == 2) copy_text(fate_text, sizeof fate_text, s(S_HIT + c.fate));
  if (c.fate >= 0 && c.fate <= 2) {
    // Quality 0 or 1 draws one of five landing sentences, 2 gives a fixed one, 3 none.
    if (c.landing_quality <= 1) p.add(s(S_LANDING_ROUGH + int(rng_below(5))));
    else if (c.landing_quality == 2) p.add(s(S_LANDING_FINE));
    if (fate_text[0]) p.add(fate_text);
  } else {
    // The pilot's name goes in as it is: a name is no text to expand.
    p.add(c.name);
    name_len = std::strlen(p.text[0]);
    char rest[TEXT_FORMAT_SIZE] = " ";
    // Fate 7 has its own string; the other fates here pick S_DEAD + fate.
    copy_text(rest + 1, sizeof rest - 1, s(c.fate == 7 ? S_FATE_7 : S_DEAD + c.fate));
    p.add(rest);
  }
  // Two byte-1 line ends close the paragraph; the text box does not skip a 1 at a line start, so
  // the second leaves an empty line.
  p.add("\x01\x01");
  remove_at(ex.pos, 1);
  size_t n = p.insert_all();
  // After a name only the name is skipped, so the fate text and line ends are still scanned;
  // otherwise scanning goes on one byte in.
  if (name_len > 0) ex.pos += int(std::min(name_len, size_t(LAST - ex.pos)));
  else if (n > 0) ex.pos += 1;
}

void flight_report() {
  const TextCareer& c = ex.career;
  Pieces p;
  p.add(s(S_FLIGHT_REPORT));
  uint16_t h = c.hits;
  // Ejection wins over any hit count; hits then split at 0, 1..4, 5..24 and 25 or more.
  if (c.ejected) {
    p.add(s(S_EJECTED));
  } else if (h == 0) {
    p.add(s(S_UNHARMED));
    // When rng_bits(2) returns 0, one of three remarks follows.
    if (rng_bits(2) == 0) p.add(s(S_UNHARMED_REMARK + int(rng_below(3))));
  } else if (h <= 4) {
    p.add(s(S_FEW_HITS));
  } else if (h <= 24) {
    // The draws happen in this order but are used crosswise (r2 picks the first sentence);
    // reordering them would change which texts a given generator state yields.
    int r1 = int(rng_below(2));
    int r2 = int(rng_below(2));
    p.add(s(S_SOME_HITS_A + r2));
    p.add(s(S_SOME_HITS_B + r1));
  } else {
    int r1 = int(rng_below(2));
    int r2 = int(rng_below(3));
    int r3 = int(rng_below(2));
    p.add(s(S_MANY_HITS_A + r3));
    p.add(s(S_MANY_HITS_B + r2));
    p.add(s(S_MANY_HITS_C + r1));
  }
  replace(p);
}

void commander() {
  const TextCareer& c = ex.career;
  Pieces p;
  p.add(s(S_COMMANDER));
  char medals[TEXT_FORMAT_SIZE];
  // Empty, and then left out, when no mission medal bit 0..4 is set.
  medal_sentence(c.mission_medals, medals, sizeof medals);
  if (medals[0]) p.add(medals);
  TextArg rank = text_string(rank_name());
  char promotion[TEXT_FORMAT_SIZE];
  text_format(promotion, sizeof promotion, strings_get(c.promotion_pending ? S_PROMOTION : S_NO_PROMOTION), &rank, 1);
  p.add(promotion);
  replace(p);
}

void damage_line() {
  uint16_t d = ex.career.damage_points;
  // Above 999 the value goes in as thousands and remainder: 12345 gives 12 and 345.
  if (d > 999) {
    TextArg args[2] = {text_number(d / 1000), text_number(d % 1000)};
    replace_format(S_DAMAGE_THOUSANDS, args, 2);
  } else {
    TextArg arg = text_number(d);
    replace_format(S_DAMAGE, &arg, 1);
  }
}

void place_name() {
  // Right before the end only the control byte goes.
  if (ex.buf[ex.pos + 1] == 0) {
    remove_at(ex.pos, 1);
    return;
  }
  // The byte after 5 is the slot. Once the control byte is removed the slot byte sits at pos, so
  // replace_one removes it in turn and both give way to the name; with no callback, a null name or
  // "", scanning resumes at the byte after the slot.
  int slot = static_cast<unsigned char>(ex.buf[ex.pos + 1]);
  remove_at(ex.pos, 1);
  const char* name = g_place ? g_place(slot) : nullptr;
  // A place name goes in as it is, like the pilot's.
  replace_one(name ? name : "", Resume::SKIP);
}

// Marks beyond TEXT_PAGE_MARKS are dropped.
void add_mark(int pos) {
  if (ex.mark_count < TEXT_PAGE_MARKS) ex.marks[ex.mark_count++] = ex.buf + pos;
}

}  // namespace

void text_set_career_source(TextCareerFn fn) { g_career_source = fn; }

void text_set_place_callback(PlaceNameFn fn) { g_place = fn; }

// Marks point into the text box's buffer and hold only while its contents stay unchanged.
const char* text_page_mark(int n) { return n >= 0 && n < ex.mark_count ? ex.marks[n] : nullptr; }

size_t text_expand_medals(int remove, unsigned bits) {
  // Nothing is removed when no bit 0..4 is set; ex.pos is not moved either way, so the caller
  // decides where scanning goes on.
  if (!ex.buf || !(bits & 0x1F)) return 0;
  char sentence[TEXT_FORMAT_SIZE];
  medal_sentence(bits, sentence, sizeof sentence);
  remove_at(ex.pos, remove);
  insert(sentence);
  // What fit, capped at LAST - pos, not the sentence's full length.
  return std::min(std::strlen(sentence), size_t(LAST - ex.pos));
}

int text_expand() {
  ex.buf = textbox.buffer;
  ex.pos = 0;
  ex.mark_count = 0;
  ex.end_marked = false;
  ex.commander_done = false;
  ex.career = TextCareer{};
  // Each expansion starts from default values that the source then fills; the career is refreshed
  // even without a buffer, and 0 pages are then reported.
  if (g_career_source) g_career_source(&ex.career);
  if (!ex.career.name) ex.career.name = "";
  if (!ex.buf) return 0;
  ex.buf[LAST] = 0;
  add_mark(0);
  const TextCareer& c = ex.career;
  for (;;) {
    unsigned char b = static_cast<unsigned char>(ex.buf[ex.pos]);
    switch (b) {
      case 0:
        // The end is marked only while a slot is free, and the count excludes that mark: "A\x02B"
        // gets marks at 0, 2 and 3 and returns 2; with all 16 slots taken, 16 is returned.
        ex.end_marked = ex.mark_count < TEXT_PAGE_MARKS;
        add_mark(ex.pos);
        return ex.end_marked ? ex.mark_count - 1 : ex.mark_count;
      case 2:
        ex.pos++;
        add_mark(ex.pos);
        break;
      case 3:
        // Becomes 19, the one control byte the text box does not end a line at.
        ex.buf[ex.pos++] = 19;
        break;
      case 5:
        place_name();
        break;
      case 6: {
        TextArg args[2] = {text_number(c.mission_score), text_number(c.total_score)};
        replace_format(S_SCORE_LINE, args, 2);
        break;
      }
      case 7:
        outcome_paragraph();
        break;
      case 8:
        if (ex.commander_done) {
          ex.pos++;  // only the first 8 of a text is expanded
        } else {
          ex.commander_done = true;
          commander();
        }
        break;
      case 9:
        flight_report();
        break;
      case 10:
        replace_one(s(S_YEAR_NAMES + c.year));
        break;
      case 11: {
        Pieces p;
        p.add(s(S_TAKE_OFF));
        p.add(s(S_TIME_OF_DAY + c.time_of_day));
        p.add(s(S_TAKE_OFF_END));
        replace(p);
        break;
      }
      case 12:
        replace_one(s(S_REPORT_TO));
        break;
      case 13:
        damage_line();
        break;
      case 15:
        replace_one(s(S_GOOD_LUCK));
        break;
      case 17:
        // The rank shows only while a pilot is current.
        replace_one(c.active ? rank_name() : "");
        break;
      case 18: {
        // n is 0 with medal bits set only when the sentence came out empty; the control byte is
        // already gone and the next byte sits at pos. With text inserted, pos++ rescans from its
        // second byte.
        size_t n = text_expand_medals(1, c.medals);
        if (n > 0) ex.pos++;
        else if (!(c.medals & 0x1F)) ex.pos++;  // no medal: the byte stays
        break;
      }
      case 19:
        // A non-zero total is printed; otherwise a current pilot gets the no-score text, and
        // without one the byte stays and is passed over.
        if (c.total_score != 0) {
          TextArg arg = text_number(c.total_score);
          replace_format(S_CAREER_SCORE, &arg, 1);
        } else if (c.active) {
          replace_one(s(S_NO_SCORE));
        } else {
          ex.pos++;
        }
        break;
      case 20:
        // SKIP keeps control bytes inside a pilot's name from being expanded.
        replace_one(c.name, Resume::SKIP);
        break;
      default:
        // Printable text and unhandled control bytes such as 1 stay as they are.
        ex.pos++;
        break;
    }
    if (ex.pos >= LAST) {
      // The buffer is full: its last byte is the end.
      ex.pos = LAST;
    }
  }
}

const char* text_skip_space(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
  return p;
}

bool text_read_int(const char* text, int32_t* out, const char** end) {
  const char* p = text_skip_space(text);
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  // A sign must be followed at once by a digit: "+" or "- 5" gives false.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t v = 0;
  // Capping at 2^32 per digit keeps the value in int64 until the clamp: "-99999999999" reads as
  // INT32_MIN.
  for (; std::isdigit(static_cast<unsigned char>(*p)); p++) v = std::min<int64_t>(v * 10 + (*p - '0'), INT64_C(1) << 32);
  if (negative) v = -v;
  *out = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  if (end) *end = p;
  return true;
}

// --- lines ----------------------------------------------------------------------

TextLines text_lines(std::string_view text, size_t limit, TextComment comment) {
  TextLines lines;
  lines.text = text;
  lines.limit = limit;
  lines.comment = comment;
  return lines;
}

bool text_next_line(TextLines* lines, TextLine* line) {
  const std::string_view text = lines->text;
  const size_t start = lines->next;
  // With nothing left there is no line, so an empty text has none and a final '\n' adds no empty
  // line.
  if (start >= text.size()) return false;
  const size_t nl = text.find('\n', start);
  size_t end = nl == std::string_view::npos ? text.size() : nl;
  lines->next = nl == std::string_view::npos ? text.size() : nl + 1;
  // A CRLF file's lines are as long as the same lines with LF ends.
  if (nl != std::string_view::npos && end > start && text[end - 1] == '\r') end--;
  std::string_view t = text.substr(start, end - start);
  if (lines->number < INT_MAX) lines->number++;
  line->number = lines->number;
  // Length is judged after a CRLF's '\r' is dropped, and the cut comes before the comment is
  // removed.
  line->too_long = t.size() > lines->limit;
  if (line->too_long) t = t.substr(0, lines->limit);
  if (lines->comment == TextComment::LINE && !t.empty() && t[0] == '#')
    t = t.substr(0, 0);
  else if (lines->comment == TextComment::TAIL)
    t = t.substr(0, t.find('#'));
  line->text = t;
  return true;
}

/*
 * Tests the INI store: ini_parse turns text into an ordered list of entries, each with a section,
 * a key and a value, and the lookup, set, typed getter and file functions all work on that list.
 * Parsing trims names and values. It drops comment lines, lines without '=' and header lines
 * without ']'. It cuts a value at a ';' or '#' that follows white space outside double quotes.
 * Lookups match section and key in any case and return the last match in file order; ini_set
 * changes that same last match or appends a new entry, and a written file read back gives the same
 * lookups.
 */
#include "core/ini.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "core/config.h"
#include "tests/support/test_support.h"

namespace {

// One parse case: a single-line input, and the value the lone entry named "key" must hold after
// cutting and trimming.
struct ValueCase {
  const char* line;
  const char* value;
};

TEST(Ini, ValueEndsAtInlineCommentOutsideQuotes) {
  // A ';' or '#' ends the value only when white space comes before it and no open quote surrounds
  // it, so "a;b" keeps the whole text while "a ;b" stops at "a". Quotes stay in the value, and
  // trailing white space, a carriage return included, is trimmed.
  const ValueCase cases[] = {
      {"key = a;b", "a;b"},
      {"key = a ;b", "a"},
      {"key = a\t#b", "a"},
      {"key = \"x ; y\" ; note", "\"x ; y\""},
      {"key=\"x ; y\"", "\"x ; y\""},
      {"key = \"a \\\" ; b\" ; c", "\"a \\\" ; b\""},  // a backslash protects a quote
      {"key = \\\"a ; b", "\\\"a"},  // an escaped quote opens nothing
      {"key=;x", ";x"},  // right after '=' is not after white space
      {"key = ; only a comment", ""},
      {"key =", ""},
      {"key =   \r", ""},
      {"key = v\r", "v"},
      {"key = a = b", "a = b"},
      {"key =  spaced  out  ", "spaced  out"},
  };
  for (const ValueCase& c : cases) {
    auto store = ini_parse(c.line);
    // ASSERT ends this test on a wrong count, so the [0] reads below never index an empty vector.
    ASSERT_EQ(store->entries.size(), 1u) << c.line;
    EXPECT_EQ(store->entries[0].key, "key") << c.line;
    EXPECT_EQ(store->entries[0].value, c.value) << c.line;
  }
}

TEST(Ini, LinesSectionsAndComments) {
  // Lines are trimmed before they are read, so an indented '#' still marks a comment. A header
  // keeps its inner spaces but loses the outer ones, "[]" returns to the unnamed section, and a
  // line with an empty key is still kept.
  auto store = ini_parse(
      "top = 1\n"
      "  # comment = no\n"
      "; also = no\n"
      "no equals here\n"
      "[ First Part ]\r\n"
      "  Key One  =  v1 \r\n"
      "[broken = header\n"  // no ']': ignored, the section stays
      "two=2\n"
      "\n"
      "[]\n"
      "empty = e\n"
      "= nameless");
  // Of the twelve lines only five make entries: the two comment lines, the line without '=', the
  // three header lines and the blank line add none.
  ASSERT_EQ(store->entries.size(), 5u);
  // IniEntry aggregates are given in section, key, value order, the order the loop below compares.
  const IniEntry want[] = {{"", "top", "1"},
                           {"First Part", "Key One", "v1"},
                           {"First Part", "two", "2"},
                           {"", "empty", "e"},
                           {"", "", "nameless"}};
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(store->entries[i].section, want[i].section) << i;
    EXPECT_EQ(store->entries[i].key, want[i].key) << i;
    EXPECT_EQ(store->entries[i].value, want[i].value) << i;
  }
}

TEST(Ini, LookupIgnoresCaseAndTakesLastEntry) {
  auto store = ini_parse("[keyboard]\nfire = a\n[Other]\nfire = x\n[KEYBOARD]\nFIRE = b\n");
  // Three entries named fire sit in sections keyboard, Other and KEYBOARD; lookup folds case, so
  // both keyboard spellings match and the later one, "b", wins.
  EXPECT_STREQ(ini_get(store.get(), "Keyboard", "Fire"), "b");
  EXPECT_STREQ(ini_get(store.get(), "other", "fire"), "x");
  EXPECT_EQ(ini_get(store.get(), "keyboard", "missing"), nullptr);
  EXPECT_STREQ(ini_get_string(store.get(), "keyboard", "missing", "dflt"), "dflt");
  EXPECT_STREQ(ini_get_string(store.get(), "keyboard", "fire", "dflt"), "b");

  ini_set(store.get(), "keyboard", "fire", "c");  // the last match changes
  EXPECT_EQ(store->entries[0].value, "a");
  EXPECT_EQ(store->entries[2].value, "c");
  ini_set(store.get(), "New", "k", "v");  // no match: appended
  // The store had three entries, so the appended one is the fourth, and it keeps the section
  // spelling given to ini_set.
  ASSERT_EQ(store->entries.size(), 4u);
  EXPECT_EQ(store->entries[3].section, "New");
  EXPECT_STREQ(ini_get(store.get(), "new", "K"), "v");
}

TEST(Ini, LookupsInALongStoreFindTheLastEntryInFileOrder) {
  // Thousands of keys, some given again later or in another case, and pairs
  // whose section and key run together the same way.
  std::string text = "[a]\nbc = 1\n[ab]\nc = 2\n[mods]\n";
  // k % 2500 repeats key0 to key499 for k from 2500 to 2999, so those keys appear twice and must
  // report the later value: key10 is first set to 10, then to 2510.
  for (int k = 0; k < 3000; k++) text += "key" + std::to_string(k % 2500) + " = " + std::to_string(k) + "\n";
  // KEY7 under a header in other case comes after every earlier key7, so it must win for any
  // spelling.
  text += "[MODS]\nKEY7 = upper\n";
  auto store = ini_parse(text);
  // The expected value: the last matching entry, found by walking the entries.
  auto last = [&](const char* section, const char* key) -> const char* {
    const char* found = nullptr;
    for (const IniEntry& e : store->entries)
      if (ini_names_equal(e.section, section) && ini_names_equal(e.key, key)) found = e.value.c_str();
    return found;
  };
  // "abc" with an empty key and an empty section with key "abc" must find nothing, though their
  // joined text matches both a/bc and ab/c.
  const std::pair<const char*, const char*> cases[] = {
      {"mods", "key7"},  {"Mods", "Key7"}, {"mods", "key2499"}, {"mods", "key10"}, {"mods", "key2500"},
      {"a", "bc"},       {"ab", "c"},      {"abc", ""},          {"", "abc"},       {"mods", ""},
  };
  for (const auto& [section, key] : cases) {
    const char* want = last(section, key);
    const char* got = ini_get(store.get(), section, key);
    // Null-ness is compared on its own, so a lookup that finds something where the walk finds
    // nothing fails here rather than in the string compare.
    EXPECT_EQ(got == nullptr, want == nullptr) << section << " " << key;
    if (got && want) {
      EXPECT_STREQ(got, want) << section << " " << key;
    }
  }
  EXPECT_STREQ(ini_get(store.get(), "mods", "key7"), "upper");
  EXPECT_STREQ(ini_get(store.get(), "mods", "key10"), "2510");
  // New keys through ini_set, past the table's first size, and entries put in
  // the array directly are found too.
  auto small = ini_new();
  // Two hundred ini_set calls, each adding a new key; k199 is the last one added and k200 is never
  // set.
  for (int k = 0; k < 200; k++) ini_set(small.get(), "s", ("k" + std::to_string(k)).c_str(), std::to_string(k).c_str());
  // Pushed straight into entries after the k5 that ini_set added; being later, it is the one the
  // lookup must return.
  small->entries.push_back({"s", "k5", "direct"});
  EXPECT_STREQ(ini_get(small.get(), "S", "K5"), "direct");
  EXPECT_STREQ(ini_get(small.get(), "s", "k199"), "199");
  EXPECT_EQ(ini_get(small.get(), "s", "k200"), nullptr);
}

TEST(Ini, KeyAtWalksOneSectionInFileOrder) {
  auto store = ini_parse("[mods]\nb = on\n[x]\nz = 1\n[MODS]\na = off\n");
  // The index counts only entries whose section matches mods in any case, passing over [x]; a
  // negative index or an unknown section gives null.
  EXPECT_STREQ(ini_key_at(store.get(), "mods", 0), "b");
  EXPECT_STREQ(ini_key_at(store.get(), "mods", 1), "a");
  EXPECT_EQ(ini_key_at(store.get(), "mods", 2), nullptr);
  EXPECT_EQ(ini_key_at(store.get(), "mods", -1), nullptr);
  EXPECT_EQ(ini_key_at(store.get(), "none", 0), nullptr);
}

TEST(Ini, IntegerValues) {
  // Hex needs a 0x or 0X prefix and no sign, a leading zero still reads as decimal, and trailing
  // text, empty text or a number beyond a long all leave the default -1.
  struct Case {
    const char* value;
    long want;
  } cases[] = {
      {"0x1F", 31}, {"0X10", 16}, {"010", 10}, {"-5", -5}, {"+7", 7},
      {"12abc", -1}, {"", -1}, {"0x", -1}, {"abc", -1}, {"1.5", -1}, {"-0x10", -1},
      {"99999999999999999999999", -1},  // out of range of a long
  };
  for (const Case& c : cases) {
    auto store = ini_new();
    ini_set(store.get(), "s", "k", c.value);
    EXPECT_EQ(ini_get_int(store.get(), "s", "k", -1), c.want) << c.value;
  }
  auto store = ini_new();
  EXPECT_EQ(ini_get_int(store.get(), "s", "absent", 42), 42);
  // A null store also yields the default.
  EXPECT_EQ(ini_get_int(nullptr, "s", "absent", 42), 42);
}

TEST(Ini, FloatingValues) {
  // Only plain decimal forms parse: a leading or trailing dot is fine, but hex, inf, nan, a
  // dangling exponent, a lone dot, an overflow and leading white space all give the default -1.
  struct Case {
    const char* value;
    double want;
  } cases[] = {
      {"1.0", 1.0}, {"-2.5e3", -2500.0}, {".5", 0.5}, {"3.", 3.0}, {"7", 7.0}, {"1E-2", 0.01},
      {"", -1}, {"abc", -1}, {"1.5x", -1}, {"0x10", -1}, {"inf", -1}, {"nan", -1},
      {"1e", -1}, {".", -1}, {"1e999", -1}, {" 1", -1},
  };
  for (const Case& c : cases) {
    auto store = ini_new();
    ini_set(store.get(), "s", "k", c.value);
    EXPECT_DOUBLE_EQ(ini_get_double(store.get(), "s", "k", -1), c.want) << c.value;
  }
}

TEST(Ini, BooleanValues) {
  struct Case {
    const char* value;
    int want;  // -1: the default
  } cases[] = {
      {"true", 1}, {"YES", 1}, {"On", 1}, {"1", 1}, {"false", 0}, {"No", 0}, {"OFF", 0},
      {"0", 0}, {"01", -1}, {"", -1}, {"enabled", -1}, {"on ", 1},  // stored values are trimmed
  };
  for (const Case& c : cases) {
    // The value goes through ini_parse rather than ini_set so that trimming applies, which is why
    // "on " counts as true.
    auto store = ini_parse(std::string("[s]\nk = ") + c.value + "\n");
    // Asking with both defaults tells a parsed value from a fallback: an unrecognized value
    // returns whichever default was given, a recognized one ignores it.
    bool when_default_true = ini_get_bool(store.get(), "s", "k", true);
    bool when_default_false = ini_get_bool(store.get(), "s", "k", false);
    if (c.want < 0) {
      EXPECT_TRUE(when_default_true) << c.value;
      EXPECT_FALSE(when_default_false) << c.value;
    } else {
      EXPECT_EQ(when_default_true, c.want == 1) << c.value;
      EXPECT_EQ(when_default_false, c.want == 1) << c.value;
    }
  }
}

TEST(Ini, WriteFileFormatAndRoundTrip) {
  TempDir dir;
  auto store = ini_new();
  ini_set(store.get(), "", "loose", "1");
  ini_set(store.get(), "First", "a", "x y");
  ini_set(store.get(), "first", "b", "");  // same section in other case: no new header
  ini_set(store.get(), "Second", "c", "3");
  std::string path = dir.file("out.ini");
  ASSERT_TRUE(ini_write_file(store.get(), path.c_str()));
  // Each header after the first follows a blank line, key and value are joined by " = " even when
  // the value is empty, and the First header keeps the spelling of that section's first entry.
  EXPECT_EQ(read_text(path), "loose = 1\n\n[First]\na = x y\nb = \n\n[Second]\nc = 3\n");
  EXPECT_TRUE(no_temp_file_beside(path));

  auto back = ini_read_file(path.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->entries.size(), 4u);
  EXPECT_STREQ(ini_get(back.get(), "FIRST", "a"), "x y");
  EXPECT_STREQ(ini_get(back.get(), "first", "b"), "");
  EXPECT_STREQ(ini_get(back.get(), "second", "c"), "3");

  // The first header of a file has no blank line before it.
  auto one = ini_parse("[Only]\nk = v\n");
  // Writing again to the same path leaves only the new content.
  ASSERT_TRUE(ini_write_file(one.get(), path.c_str()));
  EXPECT_EQ(read_text(path), "[Only]\nk = v\n");
}

TEST(Ini, ReadFileFailures) {
  TempDir dir;
  // errno is cleared first, so a value left from earlier calls cannot pass the checks that tell a
  // missing file (ENOENT) from a directory (EISDIR).
  errno = 0;
  EXPECT_EQ(ini_read_file(dir.file("missing.ini").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(ini_read_file(dir.path().c_str()), nullptr);
  EXPECT_EQ(errno, EISDIR);
  auto store = ini_new();
  // Writing into a folder that does not exist returns false.
  EXPECT_FALSE(ini_write_file(store.get(), dir.file("no/such/folder.ini").c_str()));
}

}  // namespace

/*
 * Exercises json_parse, which reads a byte buffer of a given length into a tree of JsonValue nodes
 * owned by a JsonTree. Each node carries the 1-based line and column of its first character. On
 * failure the reader returns null and writes one positioned message into the caller's buffer. The
 * helpers copy each text into a heap block of exactly its size and gather the tree and the message
 * in a Parsed, so every test reads both the same way.
 */
#include "custom/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Keeps the message as a std::string because the char buffer it came from lives only inside parse.
struct Parsed {
  JsonTree root;
  std::string error;
};

// Parses from a heap block of exactly the text's size, so that AddressSanitizer
// catches any read past the end.
Parsed parse(const std::string& text) {
  // An empty text still gets a one-byte block, so the pointer is a real allocation; json_parse is
  // given the size 0 with it.
  std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
  std::memcpy(exact.get(), text.data(), text.size());
  char error[256];
  // Prefilled with 'x' so that a message the reader did not write shows up as junk rather than
  // passing as empty.
  std::memset(error, 'x', sizeof error);
  Parsed p{JsonTree(json_parse(exact.get(), text.size(), error, sizeof error)), error};
  return p;
}

// Returns NAN when parsing fails; NAN compares unequal to every expected number, so the caller's
// EXPECT_EQ fails as well.
double number_of(const std::string& text) {
  Parsed p = parse(text);
  EXPECT_TRUE(p.root) << text << ": " << p.error;
  if (!p.root) return NAN;
  EXPECT_EQ(p.root->type, JSON_NUMBER) << text;
  return p.root->number;
}

// Returns "?" for a failed parse or a root that is not a string, a text that no case expects.
std::string string_of(const std::string& text) {
  Parsed p = parse(text);
  EXPECT_TRUE(p.root) << text << ": " << p.error;
  if (!p.root || p.root->type != JSON_STRING) return "?";
  return p.root->string;
}

TEST(Json, ReaderMessagesWithTheirPositions) {
  std::string deep_open(65, '[');
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "line 1, column 1: a value is missing (the file ends here)"},
      {" \n\t  ", "line 2, column 4: a value is missing (the file ends here)"},
      {"[1,\n  ", "line 2, column 3: a value is missing (the file ends here)"},
      {deep_open + "1" + std::string(65, ']'), "line 1, column 66: nested too deeply"},
      {"+1", "line 1, column 1: unexpected '+'"},
      {"[1,]", "line 1, column 4: unexpected ']'"},
      {"tru", "line 1, column 1: unexpected 't'"},
      {"nul", "line 1, column 1: unexpected 'n'"},
      {"[\x01]", "line 1, column 2: unexpected '\\x01'"},
      {"\xff", "line 1, column 1: unexpected '\\xff'"},
      {"[ -]", "line 1, column 3: bad number"},
      {"-", "line 1, column 1: bad number"},
      {"  1.", "line 1, column 3: bad number (digits after the point)"},
      {"[1.x]", "line 1, column 2: bad number (digits after the point)"},
      {"1e", "line 1, column 1: bad number (exponent)"},
      {"\n  1e+", "line 2, column 3: bad number (exponent)"},
      {"{1:2}", "line 1, column 2: expected a key in quotes"},
      {"{\"a\":1,}", "line 1, column 8: expected a key in quotes"},
      {"{\"a\" 1}", "line 1, column 6: expected ':' after the key"},
      {"{\"a\"", "line 1, column 5: expected ':' after the key"},
      {"{\"a\":1 \"b\"}", "line 1, column 8: expected ',' or '}'"},
      {"{\"a\":1", "line 1, column 7: expected ',' or '}'"},
      {"[1 2]", "line 1, column 4: expected ',' or ']'"},
      {"[1", "line 1, column 3: expected ',' or ']'"},
      {"01", "line 1, column 2: text after the end of the JSON value"},
      {"truex", "line 1, column 5: text after the end of the JSON value"},
      {"{}\r\n }", "line 2, column 2: text after the end of the JSON value"},
      {"\"a\tb\"", "line 1, column 3: control character in a string (write \\n for a new line)"},
      {"[\"a\nb\"]", "line 1, column 4: control character in a string (write \\n for a new line)"},
      {"\"abc", "line 1, column 5: string not closed"},
      {"\"ab\\\"", "line 1, column 6: string not closed"},
      {"\"ab\\", "line 1, column 5: string not closed"},
      {"\"\\q\" ", "line 1, column 5: bad escape \\q"},
      {"\"\\\x01\"", "line 1, column 5: bad escape \\\\x01"},
      {"\"\\u12\"", "line 1, column 7: bad \\u escape"},
      {"\"\\u12g4\"", "line 1, column 9: bad \\u escape"},
      {"\"\\u0000\"", "line 1, column 9: \\u0000 in a string"},
      {"{\"k\\u0000\": 1}", "line 1, column 11: \\u0000 in a string"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_FALSE(p.root) << c.text;
    EXPECT_EQ(p.error, c.message) << c.text;
  }
}

TEST(Json, TreeKeepsPositionsAndMembers) {
  Parsed p = parse(
      "\xEF\xBB\xBF{\"a\": [1, true,\n"
      "   {\"b\": null}],\r\n"
      "\t\"s\": \"x\\ny\", \"a\": 2, \"e\": [], \"o\": {}}");
  ASSERT_TRUE(p.root) << p.error;
  const JsonValue* root = p.root.get();
  EXPECT_EQ(root->type, JSON_OBJECT);
  EXPECT_EQ(root->line, 1);
  EXPECT_EQ(root->column, 1);  // the byte order mark is not counted
  ASSERT_EQ(root->count, 5);
  EXPECT_STREQ(root->keys[0], "a");
  EXPECT_STREQ(root->keys[2], "a");

  const JsonValue* list = &root->items[0];
  EXPECT_EQ(list->type, JSON_LIST);
  EXPECT_EQ(list->line, 1);
  // After the three-byte mark, {"a": [ puts the [ at column 7; the 1 and the true inside it follow
  // at columns 8 and 11.
  EXPECT_EQ(list->column, 7);
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(list->items[0].column, 8);
  EXPECT_EQ(list->items[1].type, JSON_BOOL);
  EXPECT_EQ(list->items[1].boolean, 1);
  EXPECT_EQ(list->items[1].column, 11);
  const JsonValue* inner = &list->items[2];
  EXPECT_EQ(inner->line, 2);
  EXPECT_EQ(inner->column, 4);
  const JsonValue* b = json_get(inner, "b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->type, JSON_NULL);
  EXPECT_EQ(b->line, 2);
  EXPECT_EQ(b->column, 10);

  const JsonValue* s = json_get(root, "s");
  ASSERT_TRUE(s);
  EXPECT_STREQ(s->string, "x\ny");
  EXPECT_EQ(s->line, 3);
  EXPECT_EQ(s->column, 7);

  // Both members named a stay; json_get finds the last.
  const JsonValue* a = json_get(root, "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->type, JSON_NUMBER);
  EXPECT_EQ(a->number, 2);
  EXPECT_EQ(root->items[0].type, JSON_LIST);

  const JsonValue* empty_list = json_get(root, "e");
  ASSERT_TRUE(empty_list);
  EXPECT_EQ(empty_list->count, 0);
  // An empty list has no item array at all, only a count of 0.
  EXPECT_EQ(empty_list->items, nullptr);
  EXPECT_EQ(json_get(root, "o")->count, 0);

  EXPECT_EQ(json_get(root, "A"), nullptr);  // keys are case-sensitive
  EXPECT_EQ(json_get(root, "zz"), nullptr);
  EXPECT_EQ(json_get(nullptr, "a"), nullptr);
  // json_get answers only for objects: for null, for a list, or for an empty object it returns
  // null.
  EXPECT_EQ(json_get(list, "a"), nullptr);
  EXPECT_EQ(json_get(json_get(root, "o"), "a"), nullptr);
}

// The reader builds a fraction by adding each digit times a power of 0.1, so "0.3" comes out as 3
// * 0.1, which is 0.30000000000000004 and not the double nearest 0.3. Exponents beyond the double
// range give infinity or 0, a zero mantissa stays 0 whatever its exponent, and -0 keeps its sign.
TEST(Json, NumbersAsTheGameReadsThem) {
  EXPECT_EQ(number_of("0.3"), 3 * 0.1);
  EXPECT_NE(number_of("0.3"), 0.3);
  EXPECT_EQ(number_of("1.25"), 1 + 2 * 0.1 + 5 * 0.01);
  EXPECT_EQ(number_of("-12"), -12);
  EXPECT_EQ(number_of("1e2"), 100);
  EXPECT_EQ(number_of("25E-1"), 2.5);
  EXPECT_EQ(number_of("1e+00000000002"), 100);  // leading zeros count while below 400
  EXPECT_EQ(number_of("1e20"), 1e20);
  EXPECT_EQ(number_of("1e400"), INFINITY);
  EXPECT_EQ(number_of("-1e99999999"), -INFINITY);
  EXPECT_EQ(number_of("1e-400"), 0);
  EXPECT_EQ(number_of("0e3999"), 0);
  double minus_zero = number_of("-0");
  EXPECT_EQ(minus_zero, 0);
  EXPECT_TRUE(std::signbit(minus_zero));
  // Four hundred nines overflow the double while the digits are still being added.
  EXPECT_EQ(number_of(std::string(400, '9')), INFINITY);
  // An overflowed value stays infinite through a negative exponent.
  EXPECT_EQ(number_of(std::string(400, '9') + "e-5"), INFINITY);
}

TEST(Json, StringEscapesAndUtf8) {
  EXPECT_EQ(string_of("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(string_of("\"\\u0041\\u00e9\\u20AC\""), "A\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(string_of("\"\\uD83D\\uDE00\""), "\xF0\x9F\x98\x80");
  EXPECT_EQ(string_of("\"\\uDC00\""), "\xED\xB0\x80");  // a lone low surrogate
  EXPECT_EQ(string_of("\"\\uD83Dx\""), "\xED\xA0\xBD" "x");  // a high one without its pair
  EXPECT_EQ(string_of("\"caf\xC3\xA9 \xFF\""), "caf\xC3\xA9 \xFF");  // raw bytes pass unchecked
  EXPECT_EQ(string_of("\"\""), "");
}

TEST(Json, WordsAndNestingLimit) {
  Parsed t = parse(" true ");
  ASSERT_TRUE(t.root);
  EXPECT_EQ(t.root->type, JSON_BOOL);
  EXPECT_EQ(t.root->boolean, 1);
  EXPECT_EQ(t.root->column, 2);
  Parsed f = parse("false");
  ASSERT_TRUE(f.root);
  EXPECT_EQ(f.root->type, JSON_BOOL);
  EXPECT_EQ(f.root->boolean, 0);
  EXPECT_EQ(parse("null").root->type, JSON_NULL);

  // A value 64 levels down is fine; 65 is not; 65 lists whose innermost is
  // empty hold no value at depth 65.
  EXPECT_TRUE(parse(std::string(64, '[') + "1" + std::string(64, ']')).root);
  EXPECT_FALSE(parse(std::string(65, '[') + "1" + std::string(65, ']')).root);
  EXPECT_TRUE(parse(std::string(65, '[') + std::string(65, ']')).root);
  std::string objects;
  for (int k = 0; k < 64; k++) objects += "{\"k\":";
  EXPECT_TRUE(parse(objects + "1" + std::string(64, '}')).root);
  Parsed deep = parse(objects + "{\"k\":1}" + std::string(64, '}'));
  EXPECT_FALSE(deep.root);
  // Sixty-four copies of {"k": take 320 bytes, so the 65th { is at column 321 and the 1 inside it
  // at 326, the first value that is too deep.
  EXPECT_EQ(deep.error, "line 1, column 326: nested too deeply");
}

TEST(Json, UnterminatedBuffersEndingInsideAToken) {
  // Each text is the whole buffer: the reader must stop at its end.
  const char* texts[] = {"t", "fals", "nul", "-", "12e", "12e-", "3.", "\"", "\"ab\\",
                         "\"\\u12", "\"\\uD83D\\uDE0", "[", "[1,", "{\"k\"", "{\"k\":",
                         "{\"k\\", "\xEF\xBB"};
  for (const char* text : texts) {
    Parsed p = parse(text);
    EXPECT_FALSE(p.root) << text;
    EXPECT_FALSE(p.error.empty()) << text;
  }
  // Completed number shapes do parse, so the failures above come from where the buffer ends and
  // not from the forms themselves.
  EXPECT_EQ(number_of("12"), 12);
  EXPECT_EQ(number_of("1.5e1"), 15);
}

TEST(Json, ErrorBufferIsCutAndClearedAndMayBeAbsent) {
  char small[12];
  EXPECT_EQ(json_parse("[", 1, small, sizeof small), nullptr);
  EXPECT_STREQ(small, "line 1, col");
  EXPECT_EQ(json_parse("[", 1, nullptr, 0), nullptr);
  char one[1] = {'x'};
  EXPECT_EQ(json_parse("[", 1, one, sizeof one), nullptr);
  EXPECT_EQ(one[0], 0);

  char error[64] = "stale";
  JsonTree ok(json_parse("{}", 2, error, sizeof error));
  EXPECT_TRUE(ok);
  EXPECT_STREQ(error, "");
  json_free(nullptr);
}

// Type numbers 0 to 5 each have a wording for messages; any number outside that range gives "?".
TEST(Json, TypeNames) {
  const char* names[] = {"null", "true or false", "a number", "a string", "a list", "an object"};
  for (int t = 0; t < 6; t++) EXPECT_STREQ(json_type_name(t), names[t]);
  EXPECT_STREQ(json_type_name(6), "?");
  EXPECT_STREQ(json_type_name(-1), "?");
}

// A thousand items go past any starting capacity the list may have, so the item array must grow
// while keeping its values.
TEST(Json, LargeContainersGrow) {
  std::string text = "[";
  for (int k = 0; k < 1000; k++) text += (k ? "," : "") + std::to_string(k);
  text += "]";
  Parsed p = parse(text);
  ASSERT_TRUE(p.root);
  ASSERT_EQ(p.root->count, 1000);
  EXPECT_EQ(p.root->items[999].number, 999);
  // A failure deep inside a big tree frees all of it (LeakSanitizer checks).
  EXPECT_FALSE(parse(text.substr(0, text.size() - 1) + ",{\"a\":[\"x\",}]").root);
}

}  // namespace

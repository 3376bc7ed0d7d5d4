/*
 * Tests the archive reader in two parts: the LZSS unpacker on hand-made streams and on output of
 * the synthetic encoder, and archive folders built with synth_archive_build and then opened,
 * searched and loaded. archive_open fills one directory shared by the whole process, and
 * archive_load, archive_entry_count and archive_entry_at read from it. The ArchiveFolder fixture
 * therefore writes its archives into a fresh TempDir for each test and calls archive_close in
 * TearDown, so no test sees entries left by an earlier one.
 */
#include "core/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "synthgame/archive_writer.h"
#include "synthgame/lzss.h"
#include "tests/support/test_support.h"

namespace {

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Opens the archives of a folder for one test and closes them after it.
class ArchiveFolder : public ::testing::Test {
 protected:
  void TearDown() override { archive_close(); }
  // Writes archive number n under the given prefix; one test passes lower-case "zr44." so a folder
  // can mix both spellings of the name.
  void put(int n, const std::vector<SynthArchiveEntry>& entries, const char* name = "ZR44.") {
    write_bytes(dir.file(name + std::to_string(n)), synth_archive_build(entries));
  }
  TempDir dir;
};

// Each flag bit picks a literal or a two-byte reference, whose ring offset is the first byte plus
// the high nibble of the second shifted up by 8 (0xEE, 0xF0 gives 4078) and whose length is the
// low nibble plus 3.
TEST(Lzss, DecodesLiteralsAndRingReferences) {
  struct Case {
    const char* what;
    Bytes stream;
    std::string expect;
  };
  const Case cases[] = {
      {"eight literals behind a flag byte of 0xFF", {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, "abcdefgh"},
      {"a reference to 4078 with length nibble 0 at the start gives three spaces", {0x00, 0xEE, 0xF0}, "   "},
      {"a reference may overlap the bytes it writes", {0x01, 'x', 0xEE, 0xF3}, "xxxxxxx"},
      {"a reference cut short by the end of input stops", {0x00, 0xEE}, ""},
  };
  for (const Case& c : cases) {
    uint8_t out[64];
    size_t n = archive_lzss_unpack(c.stream.data(), c.stream.size(), out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.expect) << c.what;
  }
}

// Nibble 15 asks for 15 + 3 = 18 bytes, but the unpacker returns 5 once the five-byte destination
// is full.
TEST(Lzss, StopsAtTheDestinationCapacity) {
  const Bytes stream = {0x00, 0xEE, 0xFF};  // 18 spaces
  uint8_t out[5];
  EXPECT_EQ(archive_lzss_unpack(stream.data(), stream.size(), out, sizeof out), 5u);
}

// Covers random bytes that barely pack, 37 repeating lines and long space runs, so matches are
// found both near and far in the ring.
TEST(Lzss, EncoderRoundTripsAndFindsMatches) {
  std::mt19937 gen(7);
  Bytes random(20000), text, runs(9000, ' ');
  for (auto& b : random) b = uint8_t(gen());
  for (int k = 0; k < 800; k++) {
    std::string line = "line " + std::to_string(k % 37) + " of the briefing text\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  for (size_t k = 0; k < runs.size(); k += 97) runs[k] = uint8_t(k);
  for (const Bytes* data : {&random, &text, &runs}) {
    Bytes packed = synth_lzss_encode(*data);
    Bytes out(data->size());
    EXPECT_EQ(archive_lzss_unpack(packed.data(), packed.size(), out.data(), out.size()), data->size());
    EXPECT_EQ(out, *data);
  }
  EXPECT_LT(synth_lzss_encode(text).size(), text.size() / 4);
  EXPECT_LT(synth_lzss_encode(runs).size(), runs.size() / 5);
}

TEST(Lzss, MaxOutputBoundsEveryStream) {
  // A stream made only of full-length references reaches the bound exactly.
  Bytes all_refs;
  // Three groups of a zero flag byte and eight 18-byte references, then one more reference: 54
  // input bytes unpack to 25 × 18 = 450.
  for (int g = 0; g < 3; g++) {
    all_refs.push_back(0);
    for (int k = 0; k < 8; k++) all_refs.insert(all_refs.end(), {0xEE, 0xFF});
  }
  all_refs.insert(all_refs.end(), {0x00, 0xEE, 0xFF});
  Bytes out(1000);
  size_t n = archive_lzss_unpack(all_refs.data(), all_refs.size(), out.data(), out.size());
  EXPECT_EQ(n, archive_lzss_max_output(all_refs.size()));
  EXPECT_EQ(archive_lzss_max_output(0), 0u);
  EXPECT_EQ(archive_lzss_max_output(1), 0u);
  // Four bytes can hold a flag, one reference of 18 and one literal, so the bound is 19.
  EXPECT_EQ(archive_lzss_max_output(2), 1u);  // a flag byte and one literal
  EXPECT_EQ(archive_lzss_max_output(4), 19u);
}

// both.txt is in archives 2 and 5 and the lower number wins, yet entry_count counts both copies;
// index 3 is archive 5's second entry.
TEST_F(ArchiveFolder, LooksUpNamesCaseInsensitivelyLowestArchiveFirst) {
  put(2, {{"palette.2", text_bytes("from two"), false}, {"both.txt", text_bytes("2"), true}});
  put(5, {{"both.txt", text_bytes("5"), false}, {"only5", text_bytes("five"), true}}, "zr44.");
  ASSERT_EQ(archive_open(dir.path().c_str()), 0);
  EXPECT_EQ(archive_entry_count(), 4);
  auto pal = archive_load("PALETTE.2");
  ASSERT_TRUE(pal);
  EXPECT_EQ(std::string(pal->begin(), pal->end()), "from two");
  auto both = archive_load("BOTH.TXT");
  ASSERT_TRUE(both);
  EXPECT_EQ(std::string(both->begin(), both->end()), "2");
  auto five = archive_load("only5");
  ASSERT_TRUE(five);
  EXPECT_EQ(std::string(five->begin(), five->end()), "five");
  EXPECT_FALSE(archive_load("missing"));
  EXPECT_EQ(archive_entry_at(3)->archive, 5u);
}

TEST_F(ArchiveFolder, EmptyOrBrokenArchivesAddNothing) {
  // An empty archive, a directory count at offset 5 that runs past the data, a four-byte file and
  // unrelated text: each adds no entry, and open returns -1.
  put(0, {});
  Bytes short_dir = synth_archive_build({{"a", text_bytes("x"), false}});
  wr_u16le(short_dir.data() + 5, 500);  // a directory that runs past the end
  write_bytes(dir.file("ZR44.1"), short_dir);
  write_bytes(dir.file("ZR44.2"), text_bytes("MRLI"));
  write_bytes(dir.file("ZR44.3"), text_bytes("NOTANARCHIVE........................"));
  EXPECT_EQ(archive_open(dir.path().c_str()), -1);
  EXPECT_EQ(archive_entry_count(), 0);
}

TEST_F(ArchiveFolder, RefusesEntriesThatDoNotMatchTheirData) {
  Bytes nine = text_bytes("123456789");
  Bytes archive = synth_archive_build({{"short.lz", nine, true},
                                       {"huge.lz", nine, true},
                                       {"tiny.lz", {}, false},
                                       {"stored", text_bytes("ok"), false},
                                       {"empty", {}, false}});
  // Directory records begin at byte 7 and are 18 bytes long; byte 13 marks an entry as packed, and
  // the word at +14 is the offset where the entry's data begins.
  auto record = [&](int k) { return archive.data() + 7 + 18 * k; };
  // short.lz claims 10 bytes but its stream yields 9.
  wr_u32le(archive.data() + rd_u32le(record(0) + 14), 10);
  // huge.lz claims far more than its stream could ever yield.
  wr_u32le(archive.data() + rd_u32le(record(1) + 14), 0xFFFFFF00u);
  // tiny.lz is an LZSS entry of fewer than 4 bytes.
  record(2)[13] = 1;
  write_bytes(dir.file("ZR44.0"), archive);
  ASSERT_EQ(archive_open(dir.path().c_str()), 0);
  // What is wrong is said with the archive's path; an absent file says nothing.
  const std::string in = " in " + dir.file("ZR44.0");
  std::string problem;
  EXPECT_FALSE(archive_load("short.lz", &problem));
  EXPECT_EQ(problem, "short.lz" + in + " is too short: it unpacks to 9 of the 10 bytes it states");
  EXPECT_FALSE(archive_load("huge.lz", &problem));
  // Only the prefix is compared, because the rest of the message is a system error text.
  EXPECT_EQ(problem.rfind("cannot read huge.lz" + in + ": ", 0), 0u) << problem;
  EXPECT_FALSE(archive_load("tiny.lz", &problem));
  EXPECT_EQ(problem, "tiny.lz" + in + " is too short: 0 bytes, less than a packed file's size field");
  EXPECT_FALSE(archive_load("missing", &problem));
  // A missing name leaves the problem empty, so failure alone does not mean the data is broken.
  EXPECT_EQ(problem, "");
  ASSERT_TRUE(archive_load("stored"));
  auto empty = archive_load("empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(ArchiveFolder, RefusesAnEntryBeyondItsArchive) {
  Bytes archive = synth_archive_build({{"a", text_bytes("abc"), false}});
  wr_u32le(archive.data() + 7 + 18 + 14, 0xFFFFFFF0u);  // the end offset lies far past the file
  write_bytes(dir.file("zr44.0"), archive);
  ASSERT_EQ(archive_open(dir.path().c_str()), 0);
  std::string problem;
  // The lookup ignores case, and the message reports how many bytes the archive actually holds.
  EXPECT_FALSE(archive_load("A", &problem));
  EXPECT_EQ(problem.rfind("A in " + dir.file("zr44.0") + " is too short: the archive holds 3 of its ", 0), 0u)
      << problem;
}

}  // namespace

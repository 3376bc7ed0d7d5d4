/*
 * Tests the loader that reads the game executable from a directory into the global exe_image,
 * unpacking it when it is packed, and the bounds-checked readers built on that image. Each test
 * builds a plain MZ or packed file with the synthgame builders and writes it through load_file
 * into a fresh temporary directory. It then checks the status, the captured stderr, the image
 * bytes, and what the byte, text, type-name and mission-command lookups return. Because exe_image
 * is shared global state, the fixture frees it after every test. A load that fails its checks is
 * expected to leave the image null with size 0, while a missing file leaves a loaded image
 * untouched.
 */
#include "gameimage/exe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "synthgame/exe_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The status from exe_image_load (0 loaded, -1 refused) and everything written to stderr during
// that one call.
struct LoadResult {
  int status;
  std::string err;
};

// The loader is given the directory, not the file, so it has to find the file under the spelling
// passed as name.
LoadResult load_file(const std::vector<uint8_t>& file, const char* name = "ZR44.EXE") {
  TempDir dir;
  write_bytes(dir.file(name), file);
  CaptureStderr();
  int status = exe_image_load(dir.path().c_str());
  return {status, GetCapturedStderr()};
}

// The size test runs before memcmp, so memcmp never reads past the shorter buffer; a null image
// never matches.
bool image_is(const std::vector<uint8_t>& want) {
  return exe_image.data && exe_image.size == want.size() && std::memcmp(exe_image.data, want.data(), want.size()) == 0;
}

// The blank image with its last bytes given, as the target of hand-made streams.
std::vector<uint8_t> blank_image() { return synth_exe_blank().image; }

// Hand-made packed data: the image itself as the literal start, then commands.
std::vector<uint8_t> literal_then(const std::vector<uint8_t>& image, const std::vector<uint8_t>& commands) {
  std::vector<uint8_t> data = image;
  data.insert(data.end(), commands.begin(), commands.end());
  return data;
}

class ExeImageTest : public testing::Test {
 protected:
  // exe_image outlives each test, so freeing it here stops one test's image from leaking into the
  // next.
  void TearDown() override { exe_image_free(); }
};

TEST_F(ExeImageTest, PlainAndPackedFilesGiveTheSameImage) {
  const std::vector<uint8_t> image = synth_exe_default_image().image;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // Each option set changes one packing setting, so every variant is checked on its own against
  // the same image.
  SynthPackOptions literal_start;
  literal_start.literal = 0x1234;
  SynthPackOptions skip3;
  skip3.skip = 3;
  SynthPackOptions full_pad;
  full_pad.pad = 16;  // every one of the 16 bytes looked at is padding
  SynthPackOptions no_pad;
  no_pad.pad = 0;
  const Case cases[] = {
      {"plain MZ", synth_exe_mz(image)},
      {"packed", synth_exe_packed(image)},
      {"packed, literal start", synth_exe_packed(image, literal_start)},
      {"packed, skip 3", synth_exe_packed(image, skip3)},
      {"packed, 16 bytes of padding", synth_exe_packed(image, full_pad)},
      {"packed, no padding", synth_exe_packed(image, no_pad)},
      {"default ZR44.EXE", synth_exe_default()},
  };
  // Every form must load with status 0, print nothing and give byte-identical images.
  for (const Case& c : cases) {
    LoadResult r = load_file(c.file);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_TRUE(image_is(image)) << c.what;
  }
  // The packed file really is packed: fills shrink the zeroed data segment.
  EXPECT_LT(synth_exe_default().size(), image.size() / 4);
}

TEST_F(ExeImageTest, FindsEachSpellingOfTheName) {
  const std::vector<uint8_t> file = synth_exe_default();
  // Accepted spellings: all upper case, all lower case, and lower case with a capital first
  // letter.
  for (const char* name : {"ZR44.EXE", "zr44.exe", "Zr44.exe"}) {
    LoadResult r = load_file(file, name);
    EXPECT_EQ(r.status, 0) << name;
  }
  // Other mixed spellings count as no file at all: -1 with nothing printed.
  for (const char* name : {"ZR44.exe", "zr44.EXE"}) {
    LoadResult r = load_file(file, name);
    EXPECT_EQ(r.status, -1) << name;
    EXPECT_EQ(r.err, "") << name;
  }
  TempDir empty;
  EXPECT_EQ(exe_image_load(empty.path().c_str()), -1);
  // A zero-length file is refused like a missing one.
  write_bytes(empty.file("ZR44.EXE"), {});
  EXPECT_EQ(exe_image_load(empty.path().c_str()), -1);
}

TEST_F(ExeImageTest, UnpacksFillsAndOverlappingCopiesBackwards) {
  std::vector<uint8_t> image = blank_image();
  const size_t n = image.size();
  // A copy of 6 from 2 bytes above its destination repeats them, as a
  // backward byte move does; the bytes below its start stay as they were.
  std::vector<uint8_t> file = synth_exe_packed_raw(literal_then(image, {'A', 'B', 6, 0, 0xB3}), uint16_t(n / 16), 1);
  std::vector<uint8_t> want = image;
  std::memcpy(want.data() + n - 6, "ABABAB", 6);
  LoadResult r = load_file(file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image_is(want));

  // A fill (0xB0, not the last) under a copy (0xB3): run from the top down.
  std::vector<uint8_t> data(image.begin(), image.end() - 8);
  // Read from the end, 0xB2 with length 3 moves "xyz" up one byte into n-3..n-1. Then 0xB1 with
  // length 5 fills n-8..n-4 with 'Z' and ends the stream, giving "ZZZZZxyz".
  const uint8_t commands[] = {'Z', 5, 0, 0xB1, 'x', 'y', 'z', 3, 0, 0xB2};
  data.insert(data.end(), commands, commands + sizeof commands);
  want = image;
  std::memcpy(want.data() + n - 8, "ZZZZZxyz", 8);
  r = load_file(synth_exe_packed_raw(data, uint16_t(n / 16), 1));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(image_is(want));
}

TEST_F(ExeImageTest, RefusesMalformedFilesWithoutReadingOutside) {
  const std::vector<uint8_t> image = blank_image();
  const uint16_t paras = uint16_t(image.size() / 16);
  std::vector<uint8_t> not_mz = synth_exe_mz(image);
  not_mz[0] = 'Z';
  std::vector<uint8_t> empty_module = synth_exe_mz(image);
  // Offset 8 is the MZ header size in paragraphs; 0x7FFF of them put the module start past the end
  // of the file.
  empty_module[8] = 0xFF;  // the header claims more than the file
  empty_module[9] = 0x7F;
  // Would unpack if the scan looked at 17 bytes; the 17th is taken as a command.
  std::vector<uint8_t> seventeen_ff(image.begin(), image.end() - 5);
  seventeen_ff.insert(seventeen_ff.end(), {'Z', 5, 0, 0xB1});
  seventeen_ff.insert(seventeen_ff.end(), 17, 0xFF);
  std::vector<uint8_t> short_mz(63, 0);
  short_mz[0] = 'M';
  short_mz[1] = 'Z';
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // Every case must fail quietly. With one paragraph as the destination, a length of 0x20 (32)
  // overruns its 16 bytes.
  const Case cases[] = {
      {"shorter than an MZ header", short_mz},
      {"not MZ", not_mz},
      {"empty load module", empty_module},
      {"unknown command", synth_exe_packed_raw(literal_then(image, {0, 0, 0xB5}), paras, 1)},
      {"no end command", synth_exe_packed_raw({0, 0, 0xB0, 0, 0, 0xB0}, paras, 1)},
      {"fill with three bytes before it", synth_exe_packed_raw({4, 0, 0xB1}, paras, 1)},
      {"copy from before the buffer", synth_exe_packed_raw({'a', 'b', 9, 0, 0xB3}, paras, 1)},
      {"fill beyond the destination", synth_exe_packed_raw({'z', 0x20, 0, 0xB1}, 1, 1)},
      {"copy beyond the destination", synth_exe_packed_raw(literal_then(image, {0x20, 0, 0xB3}), 1, 1)},
      {"skip length 0", synth_exe_packed_raw(literal_then(image, {'Z', 5, 0, 0xB1}), paras, 0, 0)},
      {"skip length past the start", synth_exe_packed_raw({'Z', 5, 0, 0xB1}, paras, 0xFFFF, 0)},
      {"skip length of the whole file", synth_exe_packed_raw({'Z', 5, 0, 0xB1}, paras, 2, 0)},
      {"17 bytes of 0xFF", synth_exe_packed_raw(seventeen_ff, paras, 1)},
  };
  for (const Case& c : cases) {
    LoadResult r = load_file(c.file);
    EXPECT_EQ(r.status, -1) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    // A refused file leaves no partial image behind.
    EXPECT_EQ(exe_image.data, nullptr) << c.what;
    EXPECT_EQ(exe_image.size, 0u) << c.what;
  }
}

TEST_F(ExeImageTest, ChecksTheLayoutWords) {
  for (uint32_t at : {EXE_LAYOUT_WORD1_AT, EXE_LAYOUT_WORD2_AT}) {
    SynthExe exe = synth_exe_default_image();
    synth_exe_u16(exe, at, 0x1234);
    // The check applies to the image after unpacking, so the plain and packed forms fail alike.
    for (const std::vector<uint8_t>& file : {synth_exe_mz(exe.image), synth_exe_packed(exe.image)}) {
      LoadResult r = load_file(file);
      EXPECT_EQ(r.status, -1);
      EXPECT_EQ(r.err, "ZR44.EXE: unexpected layout (not the 1990 Morlund release?)\n");
      EXPECT_EQ(exe_image.data, nullptr);
    }
  }
}

TEST_F(ExeImageTest, ModuleLengthFollowsTheHeaderClippedToTheFile) {
  // An image larger than the padded size keeps its own length, which shows
  // where the load module ended.
  std::vector<uint8_t> image = synth_exe_default_image().image;
  image.resize(EXE_IMAGE_SIZE + 1000, 0x5A);
  std::vector<uint8_t> file = synth_exe_mz(image);  // 32-byte header
  // Last page count 0: the whole last page belongs to the module.
  std::vector<uint8_t> full_page = file;
  // The file is rounded up to whole 512-byte pages. Bytes 2-3, the MZ count of bytes in the last
  // page, are set to 0, which counts that page as full.
  full_page.resize((file.size() + 511) / 512 * 512, 0x77);
  full_page[2] = 0;
  full_page[3] = 0;
  LoadResult r = load_file(full_page);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(exe_image.size, full_page.size() - 32);
  EXPECT_EQ(exe_byte(uint32_t(exe_image.size - 1)), 0x77);
  // A file shorter than the header says: the file's length counts.
  std::vector<uint8_t> short_file = file;
  short_file.resize(file.size() - 100);
  r = load_file(short_file);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(exe_image.size, short_file.size() - 32);
  // The module was EXE_IMAGE_SIZE + 1000 bytes; cutting 100 leaves EXE_IMAGE_SIZE + 900. So +899
  // is the last 0x5A, and +900, past the module, reads 0.
  EXPECT_EQ(exe_byte(EXE_IMAGE_SIZE + 899), 0x5A);
  EXPECT_EQ(exe_byte(EXE_IMAGE_SIZE + 900), 0);
}

TEST_F(ExeImageTest, ReadsAreBoundsCheckedWithTheDsWrap) {
  // A short plain image is padded with zeros.
  SynthExe exe = synth_exe_default_image();
  // The image ends at DS:8000, short of EXE_IMAGE_SIZE, so the load pads it with zeros up to that
  // size.
  exe.image.resize(EXE_DS_BASE + 0x8000);
  synth_exe_ds_u16(exe, 0x0002, 0xBEEF);
  synth_exe_ds_u8(exe, 0x7FFF, 0x11);
  LoadResult r = load_file(synth_exe_mz(exe.image));
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(exe_image.size, EXE_IMAGE_SIZE);
  EXPECT_EQ(exe_ds_byte(0x7FFF), 0x11);
  // The low byte 0x11 comes from DS:7FFF, and the high byte from DS:8000 in the zero padding.
  EXPECT_EQ(exe_ds_word(0x7FFF), 0x0011);
  // 0xFFFE + 4 = 0x10002 wraps to DS:0002, where 0xBEEF was written; the byte there is its low
  // half, 0xEF.
  EXPECT_EQ(exe_ds_word(0xFFFE + 4), 0xBEEF);  // DS offsets wrap at 64 KB
  EXPECT_EQ(exe_ds_byte(0x10002), 0xEF);
  EXPECT_EQ(exe_word(EXE_DS_BASE + 2), 0xBEEF);
  // Segment 0x2BC8 gives 0x2BC8 * 16 + 0x10 = 0x2BC90; a segment of 0 resolves against DS instead.
  EXPECT_EQ(exe_far_target(0x10, 0), EXE_DS_BASE + 0x10);
  EXPECT_EQ(exe_far_target(0x10, 0x2BC8), 0x2BC90u);

  // DS:FFFF: its own byte low, the byte past the image high.
  exe = synth_exe_default_image();
  synth_exe_ds_u8(exe, 0xFFFF, 0xAB);
  synth_exe_ds_u8(exe, 0x0000, 0xCD);
  ASSERT_EQ(load_file(synth_exe_mz(exe.image)).status, 0);
  // DS:FFFF is the last image byte. DS:0000 holds 0xCD, so the 0x00 high byte shows the word does
  // not wrap to DS:0000.
  EXPECT_EQ(exe_ds_word(0xFFFF), 0x00AB);
  EXPECT_EQ(exe_word(EXE_IMAGE_SIZE - 1), 0x00AB);
  EXPECT_EQ(exe_byte(EXE_IMAGE_SIZE), 0);
  // An address at the top of the 32-bit range reads 0 rather than wrapping into the image.
  EXPECT_EQ(exe_word(0xFFFFFFFFu), 0);

  exe_image_free();
  EXPECT_EQ(exe_image.data, nullptr);
  EXPECT_EQ(exe_image.size, 0u);
  // With no image loaded, every reader returns 0.
  EXPECT_EQ(exe_byte(0x2AF97), 0);
  EXPECT_EQ(exe_ds_word(0), 0);
}

TEST_F(ExeImageTest, TextsAreCutAndStayInsideTheImage) {
  SynthExe exe = synth_exe_default_image();
  synth_exe_ds_string(exe, 0x6000, "FIRST");
  synth_exe_ds_string(exe, 0x6006, "SECOND TEXT");
  exe.image.resize(EXE_IMAGE_SIZE);
  exe.image[EXE_IMAGE_SIZE - 2] = 'Z', exe.image[EXE_IMAGE_SIZE - 1] = 'Z';  // no zero before the end
  ASSERT_EQ(load_file(synth_exe_mz(exe.image)).status, 0);
  struct Case {
    int64_t at;
    int max;
    const char* text;
    int64_t next;
  };
  const int64_t ds = EXE_DS_BASE;
  // "FIRST" takes five bytes plus its zero, so the next text starts at 0x6006. The two
  // out-of-range starts return themselves unchanged.
  const Case cases[] = {
      {ds + 0x6000, 15, "FIRST", ds + 0x6006},
      {ds + 0x6006, 6, "SECOND", ds + 0x6012},  // cut, the next text after its zero
      {int64_t(EXE_IMAGE_SIZE) - 2, 15, "ZZ", int64_t(EXE_IMAGE_SIZE)},
      {int64_t(EXE_IMAGE_SIZE) + 5, 15, "", int64_t(EXE_IMAGE_SIZE) + 5},
      {-16, 15, "", -16},
  };
  for (const Case& c : cases) {
    char out[16];
    EXPECT_EQ(exe_text(c.at, c.max, out), c.next) << c.at;
    EXPECT_STREQ(out, c.text) << c.at;
  }
  exe_image_free();
}

TEST_F(ExeImageTest, ObjectTypeNames) {
  SynthExe exe = synth_exe_default_image();
  // A name of 20 characters, one in another paragraph, one past the image,
  // and a second "TANK" after the first.
  synth_exe_descriptor(exe, 0xF200, 0xF500, "abcdefghijklmnopqrst", 0);
  synth_exe_type(exe, 10, 0xF200);
  // The words at +0x1E and +0x22 are a far offset and segment; 0x10:0x2BC8 points at 0x2BC90,
  // where "Hangar Far" lies.
  synth_exe_ds_u16(exe, 0xF230 + 0x1E, 0x0010);
  synth_exe_ds_u16(exe, 0xF230 + 0x22, 0x2BC8);
  synth_exe_bytes(exe, 0x2BC90, "Hangar Far", 11);
  synth_exe_type(exe, 11, 0xF230);
  // 0xFFFF * 16 + 0xFFF0 = 0x10FFE0, outside the image, so the expected name is empty.
  synth_exe_ds_u16(exe, 0xF260 + 0x1E, 0xFFF0);
  synth_exe_ds_u16(exe, 0xF260 + 0x22, 0xFFFF);
  synth_exe_type(exe, 12, 0xF260);
  synth_exe_descriptor(exe, 0xF290, 0xF520, "TANK", 0);
  synth_exe_type(exe, 13, 0xF290);
  // A name that runs into the end of the image.
  exe.image.resize(EXE_IMAGE_SIZE + 3);
  // Segment EXE_IMAGE_SIZE / 16 with offset 0 points at the three bytes added past EXE_IMAGE_SIZE,
  // where "end" runs to the image end with no zero.
  synth_exe_ds_u16(exe, 0xF2C0 + 0x1E, 0x0000);
  synth_exe_ds_u16(exe, 0xF2C0 + 0x22, uint16_t(EXE_IMAGE_SIZE / 16));
  synth_exe_bytes(exe, EXE_IMAGE_SIZE, "end", 3);
  ASSERT_EQ(load_file(synth_exe_mz(exe.image)).status, 0);

  struct Case {
    uint16_t desc;
    const char* name;
  };
  const Case cases[] = {{SYNTH_DESC_ZR44, "zr44"}, {SYNTH_DESC_SAM, "sam site"}, {0xF200, "abcdefghijklmno"},
                        {0xF230, "Hangar Far"},    {0xF260, ""},                 {0xF2C0, "end"},
                        {0x0000, ""}};
  for (const Case& c : cases) {
    char out[16];
    // Filling with '?' makes an unterminated or untouched output show up as a mismatch.
    std::memset(out, '?', sizeof out);
    exe_object_type_name(c.desc, out);
    EXPECT_STREQ(out, c.name) << std::hex << c.desc;
  }
  // The lookup ignores case and needs the whole name. Names are compared as cut to 15 characters,
  // so the 16-character form and the prefix "zr4" find nothing, and a duplicate returns the first.
  EXPECT_EQ(exe_object_type_by_name("ZR44SH"), SYNTH_DESC_ZR44_SHADOW);
  EXPECT_EQ(exe_object_type_by_name("Tank"), SYNTH_DESC_TANK);  // the first of two
  EXPECT_EQ(exe_object_type_by_name("hangar far"), 0xF230);
  EXPECT_EQ(exe_object_type_by_name("abcdefghijklmno"), 0xF200);
  EXPECT_EQ(exe_object_type_by_name("abcdefghijklmnop"), 0);
  EXPECT_EQ(exe_object_type_by_name("zr4"), 0);
  EXPECT_EQ(exe_object_type_by_name("submarine"), 0);
}

TEST_F(ExeImageTest, MissionCommandTable) {
  SynthExe exe = synth_exe_default_image();
  // Command 20 is expected to place the word written at DS:FFEF (0x4321), and command 21, at
  // 0xFFF0, to place nothing.
  synth_exe_command(exe, 20, 0, 0xFFEF);
  synth_exe_command(exe, 21, 0, 0xFFF0);
  synth_exe_ds_u16(exe, 0xFFEF, 0x4321);
  ASSERT_EQ(load_file(synth_exe_packed(exe.image)).status, 0);
  struct Case {
    int c;
    uint16_t cls, desc;  // mission_command_lookup
    uint8_t kind;
    uint16_t placed;     // mission_command_descriptor
  };
  const Case cases[] = {
      {SYNTH_CMD_TANK, SYNTH_CLASS_TANK, 0, 0, SYNTH_DESC_TANK},
      {SYNTH_CMD_TANK + 0x100, SYNTH_CLASS_TANK, 0, 0, SYNTH_DESC_TANK},  // low 8 bits
      {SYNTH_CMD_START, 0xFFFF, 0, 0, 0},
      {SYNTH_CMD_LANDING, 0xFFFE, 0, 0, 0},
      {SYNTH_CMD_TREE, 0, SYNTH_DESC_TREE, 1, SYNTH_DESC_TREE},
      {20, 0xFFEF, 0, 0, 0x4321},
      {21, 0xFFF0, 0, 0, 0},
      {200, 0, 0, 0xFF, 0},
  };
  for (const Case& c : cases) {
    // The outputs start at values no case expects, so each lookup must write them.
    uint16_t cls = 1, desc = 1;
    mission_command_lookup(c.c, &cls, &desc);
    EXPECT_EQ(cls, c.cls) << c.c;
    EXPECT_EQ(desc, c.desc) << c.c;
    uint8_t kind = 0x55;
    EXPECT_EQ(mission_command_descriptor(c.c, &kind), c.placed) << c.c;
    EXPECT_EQ(kind, c.kind) << c.c;
    // A null kind pointer is accepted and does not change the descriptor returned.
    EXPECT_EQ(mission_command_descriptor(c.c, nullptr), c.placed) << c.c;
  }
}

TEST_F(ExeImageTest, ASecondLoadReplacesTheFirst) {
  SynthExe first = synth_exe_default_image();
  synth_exe_ds_u16(first, 0x100, 1);
  SynthExe second = synth_exe_default_image();
  synth_exe_ds_u16(second, 0x100, 2);
  ASSERT_EQ(load_file(synth_exe_packed(first.image)).status, 0);
  ASSERT_EQ(load_file(synth_exe_packed(second.image)).status, 0);
  EXPECT_EQ(exe_ds_word(0x100), 2);
  // No file at all leaves the image as it was; a file that fails the
  // checks clears it.
  TempDir empty;
  // A missing file returns -1 before touching the loaded image.
  EXPECT_EQ(exe_image_load(empty.path().c_str()), -1);
  EXPECT_EQ(exe_ds_word(0x100), 2);
  // Zeroing a layout word makes the next load fail its checks, which clears the earlier image, so
  // DS reads drop to 0.
  synth_exe_u16(first, EXE_LAYOUT_WORD1_AT, 0);
  EXPECT_EQ(load_file(synth_exe_packed(first.image)).status, -1);
  EXPECT_EQ(exe_image.data, nullptr);
  EXPECT_EQ(exe_ds_word(0x100), 0);
}

}  // namespace

/*
 * Tests PIC decoding and loading. Local helpers build PIC files byte by byte, as a 20-byte
 * little-endian header followed by an LZSS body, or build them through the synthgame writers. The
 * tests then check pic_decode, pic_load, pic_load_named, pic_show_named and pic_blit for pixels,
 * for their behaviour on failure and for clipping. Archive tests write ZR44.0 into a temporary
 * folder, open it with archive_open and close it again with archive_close. The screen test also
 * resets the draw target and clip, because both are global state shared with later tests.
 */
#include "core/pic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/archive.h"
#include "core/draw.h"
#include "core/screen.h"
#include "synthgame/archive_writer.h"
#include "synthgame/lzss.h"
#include "synthgame/pic_writer.h"
#include "tests/support/test_support.h"

namespace {

// A PIC file with the given header fields and an LZSS stream as its body.
std::vector<uint8_t> make_pic(int depth, unsigned width, unsigned stride, unsigned height,
                              uint32_t unpacked, const std::vector<uint8_t>& stream) {
  // Header layout used here: the magic at 0; depth, width, stride and height as 16-bit values at 4
  // to 11; bytes 12 to 15 left zero; and the unpacked size as a 32-bit value at 16.
  std::vector<uint8_t> out(20, 0);
  std::memcpy(out.data(), "PXPK", 4);
  auto put16 = [&](size_t at, unsigned v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  put16(4, unsigned(depth) & 0xFFFF);
  put16(6, width);
  put16(8, stride);
  put16(10, height);
  for (int k = 0; k < 4; k++) out[16 + size_t(k)] = uint8_t(unpacked >> (8 * k));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// A PIC whose body is the given packed rows, with a correct header.
std::vector<uint8_t> make_pic_body(int depth, unsigned width, unsigned stride, unsigned height,
                                   const std::vector<uint8_t>& body) {
  // The stated unpacked size always matches the body, so in the failure cases only the field under
  // test makes the file bad.
  return make_pic(depth, width, stride, height, uint32_t(body.size()), synth_lzss_encode(body));
}

SynthImage pattern_image(int width, int height, int colours, unsigned seed) {
  SynthImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(size_t(width) * size_t(height));
  unsigned v = seed;
  for (uint8_t& p : img.pixels) {
    // A fixed linear congruential sequence, so each seed gives the same image on every run. The
    // bits from 16 up are reduced modulo the colour count to stay within the depth.
    v = v * 1103515245u + 12345u;
    p = uint8_t((v >> 16) % unsigned(colours));
  }
  return img;
}

Picture picture(int width, int height, std::vector<uint8_t> pixels) {
  Picture pic;
  pic.width = width;
  pic.height = height;
  pic.pixels = std::move(pixels);
  return pic;
}

// Writes ZR44.0 with the given entries into the folder and opens it.
void open_archive(const TempDir& dir, const std::vector<SynthArchiveEntry>& entries) {
  // An ASSERT in a void helper only ends the helper, so the calling test carries on even if the
  // archive failed to open.
  ASSERT_TRUE(synth_write_file(dir.file("ZR44.0"), synth_archive_build(entries)));
  ASSERT_EQ(archive_open(dir.path().c_str()), 0);
}

}  // namespace

TEST(Pic, DecodesPackedRowsOfEachDepth) {
  struct Case {
    const char* what;
    int depth;
    unsigned width, stride, height;
    std::vector<uint8_t> body;
    std::vector<uint8_t> pixels;
  };
  // Each packed row is 2 x stride bytes. With stride 2, the 8 bpp case reads 1, 2, 3, skips the 9
  // at offset 3 and starts the second row at offset 4.
  const Case cases[] = {
      {"4 bpp, high nibble first", 16, 3, 1, 1, {0xAB, 0xC0}, {10, 11, 12}},
      {"2 bpp, top pair first", 4, 4, 1, 1, {0x1B, 0x00}, {0, 1, 2, 3}},
      {"other depths read as 2 bpp", 7, 5, 1, 1, {0xE4, 0x80}, {3, 2, 1, 0, 2}},
      {"8 bpp, rows at 2 x stride", 256, 3, 2, 2, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
      {"4 bpp, padding after each row skipped", 16, 2, 2, 2, {0x12, 0xFF, 0xFF, 0xFF, 0x34, 0xFF, 0xFF, 0xFF},
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = make_pic_body(c.depth, c.width, c.stride, c.height, c.body);
    Picture pic;
    ASSERT_EQ(pic_decode(file.data(), file.size(), &pic), 0) << c.what;
    EXPECT_EQ(pic.width, int(c.width)) << c.what;
    EXPECT_EQ(pic.height, int(c.height)) << c.what;
    EXPECT_EQ(pic.pixels, c.pixels) << c.what;
  }
}

TEST(Pic, RoundTripsTheWritersPicturesAtEveryDepth) {
  struct Case {
    int depth, colours, width, height;
  };
  // Widths such as 61, 37 and 3 leave partly used bytes at the end of 4 and 2 bpp rows, and 1 x 1
  // is the smallest picture.
  const Case cases[] = {{256, 256, 320, 200}, {256, 256, 1, 1}, {16, 16, 61, 23},
                        {16, 16, 2, 5},       {4, 4, 37, 11},   {4, 4, 3, 7}};
  for (const Case& c : cases) {
    // The seed mixes width and depth so that each case gets a different pattern.
    SynthImage img = pattern_image(c.width, c.height, c.colours, unsigned(c.width * 31 + c.depth));
    std::vector<uint8_t> file = synth_pic_build(img, c.depth);
    Picture pic;
    ASSERT_EQ(pic_decode(file.data(), file.size(), &pic), 0) << c.depth << " " << c.width;
    EXPECT_EQ(pic.width, c.width);
    EXPECT_EQ(pic.height, c.height);
    EXPECT_EQ(pic.pixels, img.pixels) << c.depth << " " << c.width;
  }
}

TEST(Pic, RefusesMalformedFilesAndLeavesThePictureAlone) {
  std::vector<uint8_t> good_body = {1, 2, 3, 4};
  std::vector<uint8_t> good = make_pic_body(256, 2, 1, 2, good_body);
  // Only three bytes, one short of the 2 x 1 x 2 = 4 that the header below requires.
  std::vector<uint8_t> short_stream = synth_lzss_encode(std::vector<uint8_t>{1, 2, 3});
  std::vector<uint8_t> bad_magic = good;
  bad_magic[3] = 'Q';
  // Eight literals after a flag byte: exactly 8 bytes come out.
  std::vector<uint8_t> literals = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // With stride 1 a packed row is 2 bytes, which holds 2 pixels at 8 bpp, 4 at 4 bpp and 8 at 2
  // bpp, so widths 3, 5 and 9 each overrun the row by one.
  const Case cases[] = {
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 19)},
      {"wrong magic", bad_magic},
      {"unpacked size below 2 x stride x height", make_pic(256, 2, 1, 2, 3, short_stream)},
      {"width beyond the packed row (8 bpp)", make_pic_body(256, 3, 1, 2, good_body)},
      {"width beyond the packed row (4 bpp)", make_pic_body(16, 5, 1, 2, good_body)},
      {"width beyond the packed row (2 bpp)", make_pic_body(4, 9, 1, 2, good_body)},
      {"body one byte short of the stated size", make_pic(256, 2, 1, 2, 4, short_stream)},
      {"stated size beyond what the stream can yield", make_pic(256, 2, 1, 2, 0x10000000u, literals)},
      {"stated size of 4 GB on an empty body", make_pic(256, 2, 1, 2, 0xFFFFFFFFu, {})},
      // 2 x 65535 x 65535 wraps to 0xFFFC0002 in 32 bits, below the stated size.
      {"packed size beyond 32 bits", make_pic(256, 65535, 65535, 65535, 0xFFFFFFFFu, literals)},
  };
  for (const Case& c : cases) {
    // The target starts as a 1 x 1 picture of 42, so the checks prove that a failed decode writes
    // nothing into it.
    Picture pic = picture(1, 1, {42});
    EXPECT_EQ(pic_decode(c.file.data(), c.file.size(), &pic), -1) << c.what;
    EXPECT_EQ(pic.width, 1) << c.what;
    EXPECT_EQ(pic.height, 1) << c.what;
    EXPECT_EQ(pic.pixels, std::vector<uint8_t>{42}) << c.what;
  }
  Picture pic;
  // The same header and body decode when nothing is altered, so each failure above comes from its
  // changed field alone.
  EXPECT_EQ(pic_decode(good.data(), good.size(), &pic), 0);
  EXPECT_EQ(pic.pixels, good_body);
}

TEST(Pic, LoadsFromTheArchivesStoredOrPacked) {
  TempDir dir;
  SynthImage img = pattern_image(40, 30, 16, 7);
  std::vector<uint8_t> file = synth_pic_build(img, 16);
  // Two copies of one 16-colour image that differ in the case of the stored name and in the
  // entry's third field; the lookups show that names match whatever their case.
  open_archive(dir, {{"LOAD2.PIC", file, false}, {"packed2.pic", file, true}});
  for (const char* name : {"load2.pic", "LOAD2.PIC", "PACKED2.PIC"}) {
    Picture pic;
    ASSERT_EQ(pic_load(name, &pic), 0) << name;
    EXPECT_EQ(pic.width, 40);
    EXPECT_EQ(pic.height, 30);
    EXPECT_EQ(pic.pixels, img.pixels) << name;
    // pic_free empties the pixels and zeroes the width.
    pic_free(&pic);
    EXPECT_TRUE(pic.pixels.empty());
    EXPECT_EQ(pic.width, 0);
  }
  Picture untouched = picture(1, 1, {5});
  // Unlike pic_load_named below, a failed pic_load leaves the picture as it was.
  EXPECT_EQ(pic_load("absent.pic", &untouched), -1);
  EXPECT_EQ(untouched.pixels, std::vector<uint8_t>{5});
  archive_close();
}

TEST(Pic, NamedLoadsAddTheSuffixAndReportTheFullName) {
  TempDir dir;
  SynthImage img = pattern_image(8, 4, 256, 3);
  // broken2.pic holds only two bytes, too few for the header, so it is found in the archive but
  // cannot decode.
  open_archive(dir, {{"load2.pic", synth_pic_build(img, 256), false}, {"broken2.pic", {'P', 'X'}, false}});

  Picture pic;
  testing::internal::CaptureStderr();
  // The name gets a 2.pic suffix before the lookup, and success prints nothing.
  EXPECT_TRUE(pic_load_named("load", &pic));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(pic.pixels, img.pixels);

  for (const char* name : {"missing", "broken"}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pic_load_named(name, &pic)) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot load " + std::string(name) + "2.pic\n");
    // On failure the named load leaves the picture empty, at 0 x 0.
    EXPECT_EQ(pic.width, 0);
    EXPECT_EQ(pic.height, 0);
    EXPECT_TRUE(pic.pixels.empty());
  }
  archive_close();
}

TEST(Pic, ShowNamedCopiesToTheTopLeftIgnoringTheClip) {
  TempDir dir;
  // Larger than the screen in both directions, so only its top-left SCREEN_W x SCREEN_H part can
  // show; big2 is stored with the third field set.
  SynthImage big = pattern_image(330, 210, 256, 11);
  SynthImage small = pattern_image(10, 5, 256, 12);
  open_archive(dir, {{"big2.pic", synth_pic_build(big, 256), true},
                     {"small2.pic", synth_pic_build(small, 256), false}});
  std::vector<uint8_t> frame(SCREEN_W * SCREEN_H, 0xEE);
  draw_set_target(frame.data());
  // A small clip that the show calls are expected to ignore.
  draw_set_clip(100, 100, 10, 10);

  EXPECT_TRUE(pic_show_named("big"));
  for (int y = 0; y < SCREEN_H; y++)
    for (int x = 0; x < SCREEN_W; x++)
      ASSERT_EQ(frame[size_t(y * SCREEN_W + x)], big.pixels[size_t(y * 330 + x)]) << x << "," << y;

  std::fill(frame.begin(), frame.end(), uint8_t(0xEE));
  EXPECT_TRUE(pic_show_named("small"));
  for (int y = 0; y < SCREEN_H; y++)
    for (int x = 0; x < SCREEN_W; x++) {
      // Only the 10 x 5 area at the top left changes; the rest keeps the 0xEE fill.
      uint8_t want = x < 10 && y < 5 ? small.pixels[size_t(y * 10 + x)] : 0xEE;
      ASSERT_EQ(frame[size_t(y * SCREEN_W + x)], want) << x << "," << y;
    }

  std::fill(frame.begin(), frame.end(), uint8_t(0xEE));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pic_show_named("none"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot load none2.pic\n");
  // A failed show leaves every byte of the frame untouched.
  EXPECT_EQ(frame, std::vector<uint8_t>(SCREEN_W * SCREEN_H, 0xEE));

  // Both are global, and restoring them keeps later tests from drawing into this frame after it is
  // freed.
  draw_reset_clip();
  draw_set_target(nullptr);
  archive_close();
}

TEST(Pic, BlitClipsToTheBufferAndSkipsTheTransparentIndex) {
  Picture pic = picture(3, 2, {1, 0, 2, 3, 4, 0});
  struct Case {
    int x, y, transparent;
    std::vector<uint8_t> want;  // a 4 x 3 buffer that starts as 9s
  };
  // The picture rows are 1 0 2 and 3 4 0. At (2,2) only the first row fits, in the last two cells
  // of the bottom row. At (−2,−1) only pixel (2,1), a 0, lands at (0,0).
  const Case cases[] = {
      {0, 0, -1, {1, 0, 2, 9, 3, 4, 0, 9, 9, 9, 9, 9}},
      {0, 0, 0, {1, 9, 2, 9, 3, 4, 9, 9, 9, 9, 9, 9}},
      {2, 2, -1, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 0}},
      {-2, -1, -1, {0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
      {4, 0, -1, std::vector<uint8_t>(12, 9)},
      {0, -2, -1, std::vector<uint8_t>(12, 9)},
      {INT_MAX, INT_MAX, -1, std::vector<uint8_t>(12, 9)},
      {INT_MIN, INT_MIN, -1, std::vector<uint8_t>(12, 9)},
  };
  // The INT_MAX and INT_MIN cases check that adding the picture size to the position cannot wrap
  // round into a draw.
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(12, 9);
    pic_blit(&pic, buf.data(), 4, 3, c.x, c.y, c.transparent);
    EXPECT_EQ(buf, c.want) << c.x << "," << c.y << " t=" << c.transparent;
  }
  std::vector<uint8_t> buf(12, 9);
  Picture empty;
  // An empty picture, a null picture and a zero-width buffer each draw nothing.
  pic_blit(&empty, buf.data(), 4, 3, 0, 0, -1);
  pic_blit(nullptr, buf.data(), 4, 3, 0, 0, -1);
  pic_blit(&pic, buf.data(), 0, 3, 0, 0, -1);
  EXPECT_EQ(buf, std::vector<uint8_t>(12, 9));
}

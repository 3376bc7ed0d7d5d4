#include "core/pic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/archive.h"
#include "core/bytes.h"
#include "core/draw.h"
#include "core/screen.h"

namespace {

constexpr size_t PIC_HEADER = 20;

int pic_pixels_per_byte(int16_t depth) {
  if (depth == 256) return 1;
  if (depth == 16) return 2;
  return 4;  // the 1990 game reads every other depth as 2 bits per pixel
}

// The value of pixel x of a packed row.
uint8_t pic_packed_pixel(const uint8_t* row, int per_byte, size_t x) {
  if (per_byte == 1) return row[x];
  if (per_byte == 2) return uint8_t((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
  return uint8_t((row[x / 4] >> (6 - 2 * (x % 4))) & 0x03);
}

bool pic_has_pixels(const Picture* pic) {
  return pic && pic->width > 0 && pic->height > 0 &&
         pic->pixels.size() >= size_t(pic->width) * size_t(pic->height);
}

}  // namespace

int pic_decode(const uint8_t* data, size_t size, Picture* pic) {
  if (!data || !pic || size < PIC_HEADER || std::memcmp(data, "PXPK", 4) != 0) return -1;
  int16_t depth = rd_i16le(data + 4);
  uint64_t width = rd_u16le(data + 6);
  uint64_t stride = rd_u16le(data + 8);
  uint64_t height = rd_u16le(data + 10);
  uint64_t unpacked = rd_u32le(data + 16);
  int per_byte = pic_pixels_per_byte(depth);
  // 64-bit sizes: a hostile header cannot wrap them into something small.
  uint64_t row_bytes = 2 * stride;
  if (unpacked < row_bytes * height) return -1;
  if (width > row_bytes * uint64_t(per_byte)) return -1;
  // A stated size that the stream cannot reach is refused before allocating.
  if (unpacked > archive_lzss_max_output(size - PIC_HEADER)) return -1;

  Bytes body(static_cast<size_t>(unpacked));
  if (archive_lzss_unpack(data + PIC_HEADER, size - PIC_HEADER, body.data(), body.size()) != unpacked)
    return -1;

  Picture out;
  out.width = int32_t(width);
  out.height = int32_t(height);
  out.pixels.resize(size_t(width * height));
  for (size_t y = 0; y < height; y++) {
    const uint8_t* row = body.data() + y * row_bytes;
    uint8_t* dst = out.pixels.data() + y * width;
    for (size_t x = 0; x < width; x++) dst[x] = pic_packed_pixel(row, per_byte, x);
  }
  *pic = std::move(out);
  return 0;
}

int pic_load(const char* name, Picture* pic) {
  if (!name || !pic) return -1;
  std::optional<Bytes> file = archive_load(name);
  if (!file) return -1;
  return pic_decode(file->data(), file->size(), pic);
}

void pic_free(Picture* pic) {
  if (!pic) return;
  std::vector<uint8_t>().swap(pic->pixels);
  // No dimensions without pixels, so that nothing indexes the freed picture.
  pic->width = 0;
  pic->height = 0;
}

void pic_blit(const Picture* pic, uint8_t* buffer, int buffer_w, int buffer_h, int x, int y,
              int transparent) {
  if (!pic_has_pixels(pic) || !buffer || buffer_w <= 0 || buffer_h <= 0) return;
  // The picture's rows and columns that land inside the buffer.
  int64_t r0 = std::max<int64_t>(0, -int64_t(y));
  int64_t r1 = std::min<int64_t>(pic->height, int64_t(buffer_h) - y);
  int64_t c0 = std::max<int64_t>(0, -int64_t(x));
  int64_t c1 = std::min<int64_t>(pic->width, int64_t(buffer_w) - x);
  for (int64_t r = r0; r < r1; r++) {
    const uint8_t* src = pic->pixels.data() + r * pic->width;
    int64_t dst = (r + y) * buffer_w + x;  // where column 0 would land, maybe left of the buffer
    for (int64_t c = c0; c < c1; c++) {
      if (src[c] == transparent) continue;
      buffer[dst + c] = src[c];
    }
  }
}

bool pic_load_named(const char* name, Picture* pic) {
  std::string file = std::string(name ? name : "") + "2.pic";
  if (pic && pic_load(file.c_str(), pic) == 0) return true;
  std::fprintf(stderr, "cannot load %s\n", file.c_str());
  if (pic) pic_free(pic);
  return false;
}

bool pic_show_named(const char* name) {
  Picture pic;
  if (!pic_load_named(name, &pic)) return false;
  uint8_t* target = draw_target();
  if (!target) return false;
  // The whole picture from the top-left corner: the clip rectangle does not apply.
  int rows = std::min(pic.height, SCREEN_H);
  int cols = std::min(pic.width, SCREEN_W);
  for (int r = 0; r < rows && cols > 0; r++)
    std::memcpy(target + size_t(r) * SCREEN_W, pic.pixels.data() + size_t(r) * size_t(pic.width),
                size_t(cols));
  return true;
}

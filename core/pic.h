// PIC pictures ("PXPK", an LZSS body at 8, 4 or 2 bits per pixel) decoded
// into Pictures of palette indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height indices, row-major
};

// Loads and decodes a PIC from the archives: 0 ok, -1 on any failure (the
// Picture is untouched then).
int pic_load(const char* name, Picture* pic);
// The same decode on a PIC file's bytes.
int pic_decode(const uint8_t* data, size_t size, Picture* pic);
// Frees the pixels and leaves a 0 x 0 picture.
void pic_free(Picture* pic);

// Copies the picture with its top-left at x, y into any byte buffer, clipped to
// the buffer, skipping pixels equal to transparent (-1 = none).
void pic_blit(const Picture* pic, uint8_t* buffer, int buffer_w, int buffer_h, int x, int y,
              int transparent);

// "%s2.pic" of a name: loaded (true), or "cannot load %s" and an empty Picture.
bool pic_load_named(const char* name, Picture* pic);
// "%s2.pic" copied opaque to the top-left of the draw target.
bool pic_show_named(const char* name);

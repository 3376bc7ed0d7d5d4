// The game image: ZR44.EXE's unpacked load image, whose data segment holds the
// 1990 game's tables.
#pragma once

// Loads ZR44.EXE from the data folder: 0 ok, -1 when no usable image was made.
int exe_image_load(const char* data_dir);

// The game image: ZR44.EXE's load image as DOS would place it (EXEPACK undone,
// padded to EXE_IMAGE_SIZE), whose data segment holds the 1990 game's tables,
// with the bounds-checked reads every table reader uses.
#pragma once

#include <cstdint>

// Offsets into the load image (the load module after the MZ header).
constexpr uint32_t EXE_DS_BASE = 0x31D70;     // the game's data segment, paragraph 0x31D7
constexpr uint32_t EXE_IMAGE_SIZE = 0x41D70;  // EXE_DS_BASE + 64 KB
constexpr uint32_t EXE_TEXT_BASE = 0x2BC80;   // the message text segment
constexpr uint32_t EXE_COMMAND_TABLE = 0x2B782;  // 3 bytes per mission command byte
constexpr uint32_t EXE_TYPE_LIST = 0x2BED0;      // EXE_TYPE_COUNT u16 DS offsets of ObjectDesc records
constexpr int EXE_TYPE_COUNT = 106;
// The words that identify the 1990 release.
constexpr uint32_t EXE_LAYOUT_WORD1_AT = 0x2AF97;
constexpr uint16_t EXE_LAYOUT_WORD1 = 35;
constexpr uint32_t EXE_LAYOUT_WORD2_AT = 0x2B535;
constexpr uint16_t EXE_LAYOUT_WORD2 = 0x3FFF;

// ObjectDesc, a type descriptor in the data segment, named by its DS offset.
constexpr uint16_t EXE_DESC_MODEL_COARSE = 0x12;  // u16 model data offset, coarse detail
constexpr uint16_t EXE_DESC_MODEL_DETAIL = 0x14;  // u16 model data offset, full detail
constexpr uint16_t EXE_DESC_NAME = 0x1E;          // u16 offset of the NUL-terminated name
constexpr uint16_t EXE_DESC_PARAGRAPH = 0x22;     // u16 paragraph of name and models; 0 = DS
constexpr uint16_t EXE_DESC_HEIGHT = 0x28;        // u16 rest height above ground, 1/256 ft

// ObjectClass, a class record in the data segment, named by its DS offset.
constexpr uint16_t EXE_CLASS_DESC = 0x00;      // u16 ObjectDesc
constexpr uint16_t EXE_CLASS_KIND = 0x12;      // u8; below 4 makes a placed object with brains global
constexpr uint16_t EXE_CLASS_AI_FLAGS = 0x16;  // u8, the bits below
constexpr uint8_t EXE_CLASS_AI_ENEMY = 0x02;
constexpr uint8_t EXE_CLASS_AI_BRAINS = 0x04;

// Command table kinds and the two class values that are markers.
constexpr uint8_t EXE_COMMAND_CLASS = 0;
constexpr uint8_t EXE_COMMAND_SCENERY = 1;
constexpr uint16_t EXE_COMMAND_START_POINT = 0xFFFF;
constexpr uint16_t EXE_COMMAND_LANDING_POINT = 0xFFFE;

// The one image of the run; data and size are zero when none is loaded.
struct ExeImage {
  uint8_t* data;
  uint64_t size;
};
extern ExeImage exe_image;

// Loads ZR44.EXE (or zr44.exe, Zr44.exe) from the data folder, replacing and
// freeing any image loaded before: 0 ok, -1 when no usable image was made.
int exe_image_load(const char* data_dir);
void exe_image_free();

// Bounds-checked reads: a byte at or past the image's size reads 0; words are
// little-endian from two separately checked bytes.
uint8_t exe_byte(uint32_t offset);
uint16_t exe_word(uint32_t offset);
// At a DS offset, reduced modulo 0x10000 first; a word's high byte is read at
// the next image byte without that reduction (DS:FFFF's is past the segment).
uint8_t exe_ds_byte(uint32_t ds_offset);
uint16_t exe_ds_word(uint32_t ds_offset);
// Two such words, low first (the 1990 game's i32 fields).
int32_t exe_ds_i32(uint32_t ds_offset);
// At most max characters of the zero-terminated text at image offset at into
// out, NUL-terminated (nothing past the image's end or below its start); the
// offset after the text's zero, where the next of a run of texts starts.
int64_t exe_text(int64_t at, int max, char* out);
// The image offset of a far pointer stored in the image; paragraph 0 is DS.
uint32_t exe_far_target(uint16_t offset, uint16_t paragraph);

// The name of type desc into out: at most 15 characters and a NUL; "" when
// the name is empty or lies past the image.
void exe_object_type_name(uint16_t desc, char out[16]);
// The first descriptor of the type list whose name equals name, ignoring
// ASCII case; 0 when none does.
uint16_t exe_object_type_by_name(const char* name);

// The year's map: the flight holds the aircraft at x 0..x_max and z
// 0..z_max (1/256 ft), as two three-entry tables of an i32 a year give them
// (year index 0, 1, 2 for 1991, 1992, 1993).
constexpr uint16_t EXE_BOUNDS_X_MAX = 0x1DFA;
constexpr uint16_t EXE_BOUNDS_Z_MAX = 0x1E06;
void exe_world_bounds(int year_index, int32_t* x_max, int32_t* z_max);

// The command table row of command byte c (low 8 bits): a class (kind 0) or
// a scenery descriptor (kind 1); both 0 for any other kind.
void mission_command_lookup(int c, uint16_t* out_class, uint16_t* out_desc);
// The descriptor a command places (kind 1: its value; kind 0: its class's
// descriptor, 0 for the start and landing markers); out_kind may be null.
uint16_t mission_command_descriptor(int c, uint8_t* out_kind);

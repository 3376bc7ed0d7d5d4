// Builds synthetic ZR44.EXE files: a zeroed load image with the 1990 game's
// tables written at their fixed image and DS offsets, written out as a plain
// MZ file or EXEPACK-packed. exe_builder.cpp keeps the map of reserved offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SYNTH_EXE_DS = 0x31D70;          // image offset of DS:0000
constexpr uint32_t SYNTH_EXE_IMAGE_SIZE = 0x41D70;  // the padded image
constexpr uint32_t SYNTH_EXE_SINE_TABLE = 0x2AF95;  // 721 u16, holds both layout words
constexpr uint32_t SYNTH_EXE_COMMAND_TABLE = 0x2B782;
constexpr uint32_t SYNTH_EXE_TYPE_LIST = 0x2BED0;
constexpr int SYNTH_EXE_TYPE_COUNT = 106;

struct SynthExe {
  std::vector<uint8_t> image;  // the load image, SYNTH_EXE_IMAGE_SIZE bytes
};

// A zeroed image holding only the quarter-wave sine table (whose words 1 and
// 720 are the release's layout words) and a command table that names nothing.
SynthExe synth_exe_blank();

// Writes at an image offset; the image grows when needed.
void synth_exe_u8(SynthExe& exe, uint32_t at, uint8_t value);
void synth_exe_u16(SynthExe& exe, uint32_t at, uint16_t value);
void synth_exe_bytes(SynthExe& exe, uint32_t at, const void* data, size_t size);
// Writes at a DS offset.
void synth_exe_ds_u8(SynthExe& exe, uint16_t ds, uint8_t value);
void synth_exe_ds_u16(SynthExe& exe, uint16_t ds, uint16_t value);
void synth_exe_ds_i32(SynthExe& exe, uint16_t ds, int32_t value);  // little-endian, as two words
void synth_exe_ds_string(SynthExe& exe, uint16_t ds, const std::string& text);  // with its NUL

// Entry index (0..105) of the object type list.
void synth_exe_type(SynthExe& exe, int index, uint16_t desc);
// Row c of the mission command table: kind 0 a class (or 0xFFFF / 0xFFFE, the
// start and landing points), kind 1 a scenery descriptor, other kinds nothing.
void synth_exe_command(SynthExe& exe, uint8_t c, uint8_t kind, uint16_t value);
// An ObjectDesc at DS desc with its name at DS name_at and its rest height.
void synth_exe_descriptor(SynthExe& exe, uint16_t desc, uint16_t name_at, const std::string& name,
                          uint16_t height);
// An ObjectClass at DS cls.
void synth_exe_class(SynthExe& exe, uint16_t cls, uint16_t desc, uint8_t kind, uint8_t ai_flags);

// The image as an MZ file without compression.
std::vector<uint8_t> synth_exe_mz(const std::vector<uint8_t>& image);

struct SynthPackOptions {
  uint32_t literal = 0;  // leading bytes kept as they are (EXEPACK leaves them in place); may grow by
                         // up to 15 so that the packed data ends on a paragraph with `pad`
  uint16_t skip = 1;     // skip length in paragraphs; the bytes skipped are filler
  int pad = -1;          // 0xFF bytes after the packed data; -1: up to the next paragraph
};
// The image EXEPACK-packed (fills for runs, copies for the rest). The image's
// size must be a multiple of 16.
std::vector<uint8_t> synth_exe_packed(const std::vector<uint8_t>& image, const SynthPackOptions& options = {});

// A packed file around hand-made packed data (padded with 0xFF to a
// paragraph) and filler paragraphs, for streams the packer would not write;
// the header names dest_paragraphs and skip (filler -1: skip - 1 paragraphs,
// where the unpacker expects them).
std::vector<uint8_t> synth_exe_packed_raw(const std::vector<uint8_t>& data, uint16_t dest_paragraphs,
                                          uint16_t skip, int filler = -1);

// The default image: the object types, classes and commands of the synthetic
// game (see exe_builder.cpp), and its ZR44.EXE, packed.
SynthExe synth_exe_default_image();
std::vector<uint8_t> synth_exe_default();

// DS offsets of the default records (clear of the group descriptors that a
// flight writes at DS EF70-FFD9). The types' descriptors are written with
// their models (model_builder.cpp), 0x50 bytes apart.
constexpr uint16_t SYNTH_DESC_ZR44 = 0xC000;
constexpr uint16_t SYNTH_DESC_ZR44_SHADOW = 0xC050;
constexpr uint16_t SYNTH_DESC_RUNWAY = 0xC0A0;
constexpr uint16_t SYNTH_DESC_HANGAR = 0xC0F0;
constexpr uint16_t SYNTH_DESC_TANK = 0xC140;
constexpr uint16_t SYNTH_DESC_SAM = 0xC190;
constexpr uint16_t SYNTH_DESC_BRIDGE = 0xC1E0;
constexpr uint16_t SYNTH_DESC_TREE = 0xC230;
constexpr uint16_t SYNTH_CLASS_TANK = 0xC600;
constexpr uint16_t SYNTH_CLASS_SAM = 0xC620;
constexpr uint16_t SYNTH_CLASS_HANGAR = 0xC640;
constexpr uint16_t SYNTH_CLASS_BRIDGE = 0xC660;
// Command bytes of the default table.
constexpr uint8_t SYNTH_CMD_TANK = 5;
constexpr uint8_t SYNTH_CMD_SAM = 2;
constexpr uint8_t SYNTH_CMD_HANGAR = 3;
constexpr uint8_t SYNTH_CMD_BRIDGE = 4;
constexpr uint8_t SYNTH_CMD_START = 0;  // rows 0 and 1, as the 1990 game's table has them
constexpr uint8_t SYNTH_CMD_LANDING = 1;
constexpr uint8_t SYNTH_CMD_RUNWAY = 10;
constexpr uint8_t SYNTH_CMD_TREE = 11;
// Scenery of the worlds: buildings, parked vehicles and fields.
constexpr uint8_t SYNTH_CMD_TOWER = 20;
constexpr uint8_t SYNTH_CMD_HOUSE = 21;
constexpr uint8_t SYNTH_CMD_TRUCK = 22;
constexpr uint8_t SYNTH_CMD_FIELD = 23;
constexpr uint8_t SYNTH_CMD_PARKED_TANK = 24;
// Landmarks of the tank column's take-off path (40 is the streams' marker).
constexpr uint8_t SYNTH_CMD_HOUSE2 = 42;
constexpr uint8_t SYNTH_CMD_BUNKER_WRECK = 43;

// The mission loader's tables (also part of the default image): the fixed
// player and object-2 records, the airfield, a transport, the year headings,
// the group templates and the scatter tables.
void synth_exe_mission_tables(SynthExe& exe);
constexpr uint16_t SYNTH_CLASS_PLAYER = 0x1D06;
constexpr uint16_t SYNTH_DESC_PLAYER = 0x9EA0;
constexpr uint16_t SYNTH_DESC_SPECIAL = 0xA4A2;
constexpr uint16_t SYNTH_DESC_AIRFIELD = 0x941C;
constexpr uint16_t SYNTH_DESC_TRANSPORT = 0xE000;
constexpr uint16_t SYNTH_CLASS_TRANSPORT = 0xE200;
constexpr uint8_t SYNTH_CMD_SAM_SITE = 12;  // the SAM class (command 2 is the stream's point)
constexpr uint8_t SYNTH_CMD_TRANSPORT = 13;
constexpr uint16_t SYNTH_YEAR_HEADINGS[4] = {0, 720, 1440, 2160};
constexpr uint16_t SYNTH_TEMPLATE_PLATOON = 0x1100;
constexpr uint16_t SYNTH_TEMPLATE_SAM_SITE = 0x1120;
constexpr uint16_t SYNTH_SCATTER_TOWN = 0x1200;   // location type 1
constexpr uint16_t SYNTH_SCATTER_FIELD = 0x1310;  // type 2
constexpr uint16_t SYNTH_SCATTER_HILL = 0x1420;   // type 4
constexpr uint16_t SYNTH_SCATTER_OPEN = 0x1530;   // type 8

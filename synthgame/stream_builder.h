// Writes the 1990 game's world and mission streams (1991.w .. 1993.w, the
// mission files) element by element, and the 60-byte records of scenario.bin.
// Coordinates are given in feet, as the streams store them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using SynthBytes = std::vector<uint8_t>;

struct SynthLocation {
  uint8_t type;  // 0..8; types 1..7 carry a place-name index
  int32_t x, z;
  uint8_t name;
};

struct SynthFeet {
  int32_t x, y, z;
};

void synth_u8(SynthBytes& out, uint8_t v);
void synth_u16(SynthBytes& out, uint16_t v);
void synth_feet(SynthBytes& out, int32_t feet);  // a 3-byte coordinate
void synth_text(SynthBytes& out, const std::string& text);  // with its NUL

// The header, the locations with their end byte and the place-name table.
// header_count -1: the number of locations given.
void synth_stream_start(SynthBytes& out, const std::vector<SynthLocation>& locations,
                        const std::vector<std::string>& names, int header_count = -1);
// The end of the commands, then the code blobs and the end byte.
void synth_stream_finish(SynthBytes& out, const std::vector<SynthBytes>& blobs = {});

// Commands that are not elements.
void synth_cmd_title(SynthBytes& out, const std::string& title);
void synth_cmd_variant(SynthBytes& out, uint8_t count);
void synth_cmd_variant3(SynthBytes& out, uint8_t count);
void synth_cmd_scatter(SynthBytes& out);
void synth_cmd_target_area(SynthBytes& out, int32_t a, int32_t b, int32_t c, int32_t d);
void synth_cmd_flag(SynthBytes& out, uint8_t command);  // 137, 138, 139
void synth_cmd_path(SynthBytes& out, const std::vector<SynthFeet>& points, const std::vector<SynthBytes>& entries);

// An element: the command byte (and a marker's or waypoint's name), its
// attributes, then exactly one position, which ends it.
void synth_element(SynthBytes& out, uint8_t command);
void synth_marker(SynthBytes& out, const std::string& name);
void synth_waypoint(SynthBytes& out, uint8_t index, const std::string& name);
void synth_attr(SynthBytes& out, uint8_t attribute);  // 130, 131, 133, 135, 138, 139
void synth_attr_heading(SynthBytes& out, uint16_t heading);
void synth_attr_variant(SynthBytes& out, uint8_t variant);
void synth_attr_slot(SynthBytes& out, uint8_t slot);
void synth_attr_place(SynthBytes& out, uint8_t place);
void synth_attr_script(SynthBytes& out, const SynthBytes& script);
void synth_pos_absolute(SynthBytes& out, SynthFeet p);
void synth_pos_ground(SynthBytes& out, int32_t x, int32_t z);
void synth_pos_location(SynthBytes& out, uint8_t type);
// entries: variant3 count entries for 1991, then 1992, then 1993.
void synth_pos_per_year(SynthBytes& out, const std::vector<SynthFeet>& entries);
void synth_pos_previous(SynthBytes& out, SynthFeet d);
void synth_pos_start(SynthBytes& out, SynthFeet d);
void synth_pos_slot(SynthBytes& out, uint8_t slot, SynthFeet d);

// AI script steps: u16 time, opcode, parameters.
void synth_script_step(SynthBytes& script, uint16_t time, uint8_t opcode, const SynthBytes& params = {});
void synth_script_move(SynthBytes& script, uint16_t time, uint8_t opcode, SynthFeet p);  // 2, 248..253
void synth_script_move_xz(SynthBytes& script, uint16_t time, uint8_t opcode, int32_t x, int32_t z);  // 11, 243..247

// A scenario.bin record: title (at most 44 characters shown), file name
// (13 bytes at offset 45), year mask at offset 59.
SynthBytes synth_scenario_record(const std::string& title, const std::string& file, uint8_t year_mask);

/*
 * Appends little-endian fields and tagged records to byte buffers that make up a scenario stream.
 * The stream has a start section of locations and names, then commands, positions, attributes and
 * timed scripts assembled by callers, then a finish section of length-prefixed blobs. Each helper
 * appends only to the buffer it is given, so call order is byte order. Feet values take three
 * bytes.
 */
#include "synthgame/stream_builder.h"

#include <cstring>

void synth_u8(SynthBytes& out, uint8_t v) { out.push_back(v); }

void synth_u16(SynthBytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// Keeps the low 24 bits of the two's-complement value, so -1 becomes FF FF FF, and values outside
// 24 bits lose their top byte.
void synth_feet(SynthBytes& out, int32_t feet) {
  const uint32_t v = uint32_t(feet);
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v >> 16));
}

// Strings are terminated by one zero byte.
void synth_text(SynthBytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// After 4 fixed bytes comes a u16 count: header_count when it is non-negative, else the number of
// locations. A location takes 7 bytes, plus a name byte only when the type's low three bits are
// nonzero; type 8 gets none, type 9 gets one. A 0xFF byte closes the locations. Then come the name
// count, a zero word, the strings and another 0xFF.
void synth_stream_start(SynthBytes& out, const std::vector<SynthLocation>& locations,
                        const std::vector<std::string>& names, int header_count) {
  static const uint8_t HEADER[4] = {0x19, 0x63, 0x20, 0x06};
  out.insert(out.end(), HEADER, HEADER + 4);
  synth_u16(out, uint16_t(header_count < 0 ? int(locations.size()) : header_count));
  for (const SynthLocation& l : locations) {
    synth_u8(out, l.type);
    synth_feet(out, l.x);
    synth_feet(out, l.z);
    if (l.type & 7) synth_u8(out, l.name);
  }
  synth_u8(out, 0xFF);
  synth_u16(out, uint16_t(names.size()));
  synth_u16(out, 0);
  for (const std::string& n : names) synth_text(out, n);
  synth_u8(out, 0xFF);
}

// Each blob is written as 0x00, a u16 length truncated to 16 bits, and its bytes, and the list is
// bracketed by 0xFF bytes.
void synth_stream_finish(SynthBytes& out, const std::vector<SynthBytes>& blobs) {
  synth_u8(out, 0xFF);
  for (const SynthBytes& b : blobs) {
    synth_u8(out, 0x00);
    synth_u16(out, uint16_t(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  synth_u8(out, 0xFF);
}

void synth_cmd_title(SynthBytes& out, const std::string& title) {
  synth_u8(out, 135);
  synth_text(out, title);
}
void synth_cmd_variant(SynthBytes& out, uint8_t count) {
  synth_u8(out, 132);
  synth_u8(out, count);
}
void synth_cmd_variant3(SynthBytes& out, uint8_t count) {
  synth_u8(out, 131);
  synth_u8(out, count);
}
void synth_cmd_scatter(SynthBytes& out) { synth_u8(out, 133); }
// Tag 136 is followed by four 3-byte feet values, 13 bytes in all.
void synth_cmd_target_area(SynthBytes& out, int32_t a, int32_t b, int32_t c, int32_t d) {
  synth_u8(out, 136);
  for (int32_t v : {a, b, c, d}) synth_feet(out, v);
}
void synth_cmd_flag(SynthBytes& out, uint8_t command) { synth_u8(out, command); }

// Counts are single bytes and point coordinates are u16, so values past 255 or 16 bits are
// truncated. Each entry carries a zero word and a one-byte length.
void synth_cmd_path(SynthBytes& out, const std::vector<SynthFeet>& points, const std::vector<SynthBytes>& entries) {
  synth_u8(out, 128);
  synth_u16(out, 0);
  synth_u8(out, uint8_t(entries.size()));
  synth_u8(out, uint8_t(points.size()));
  synth_u16(out, 0);
  for (const SynthFeet& p : points) {
    synth_u16(out, uint16_t(p.x));
    synth_u16(out, uint16_t(p.y));
    synth_u16(out, uint16_t(p.z));
  }
  for (const SynthBytes& e : entries) {
    synth_u16(out, 0);
    synth_u8(out, uint8_t(e.size()));
    out.insert(out.end(), e.begin(), e.end());
  }
}

void synth_element(SynthBytes& out, uint8_t command) { synth_u8(out, command); }
void synth_marker(SynthBytes& out, const std::string& name) {
  synth_u8(out, 40);
  synth_text(out, name);
}
void synth_waypoint(SynthBytes& out, uint8_t index, const std::string& name) {
  synth_u8(out, 67);
  synth_u8(out, index);
  synth_text(out, name);
}
void synth_attr(SynthBytes& out, uint8_t attribute) { synth_u8(out, attribute); }
void synth_attr_heading(SynthBytes& out, uint16_t heading) {
  synth_u8(out, 128);
  synth_u16(out, heading);
}
void synth_attr_variant(SynthBytes& out, uint8_t variant) {
  synth_u8(out, 132);
  synth_u8(out, variant);
}
void synth_attr_slot(SynthBytes& out, uint8_t slot) {
  synth_u8(out, 134);
  synth_u8(out, slot);
}
void synth_attr_place(SynthBytes& out, uint8_t place) {
  synth_u8(out, 136);
  synth_u8(out, place);
}
// The script's length is written as a u16 before its bytes.
void synth_attr_script(SynthBytes& out, const SynthBytes& script) {
  synth_u8(out, 137);
  synth_u16(out, uint16_t(script.size()));
  out.insert(out.end(), script.begin(), script.end());
}

namespace {
void put_point(SynthBytes& out, SynthFeet p) {
  synth_feet(out, p.x);
  synth_feet(out, p.y);
  synth_feet(out, p.z);
}
}  // namespace

// Positions are tagged 0..6 in the order of these helpers. Points take 9 bytes, and the ground
// form 6.
void synth_pos_absolute(SynthBytes& out, SynthFeet p) {
  synth_u8(out, 0);
  put_point(out, p);
}
void synth_pos_ground(SynthBytes& out, int32_t x, int32_t z) {
  synth_u8(out, 1);
  synth_feet(out, x);
  synth_feet(out, z);
}
void synth_pos_location(SynthBytes& out, uint8_t type) {
  synth_u8(out, 2);
  synth_u8(out, type);
}
// No count is written, so the reader must know how many points to expect.
void synth_pos_per_year(SynthBytes& out, const std::vector<SynthFeet>& entries) {
  synth_u8(out, 3);
  for (const SynthFeet& p : entries) put_point(out, p);
}
void synth_pos_previous(SynthBytes& out, SynthFeet d) {
  synth_u8(out, 4);
  put_point(out, d);
}
void synth_pos_start(SynthBytes& out, SynthFeet d) {
  synth_u8(out, 5);
  put_point(out, d);
}
void synth_pos_slot(SynthBytes& out, uint8_t slot, SynthFeet d) {
  synth_u8(out, 6);
  synth_u8(out, slot);
  put_point(out, d);
}

// A script step is a u16 time, an opcode, and parameters laid down by the caller.
void synth_script_step(SynthBytes& script, uint16_t time, uint8_t opcode, const SynthBytes& params) {
  synth_u16(script, time);
  synth_u8(script, opcode);
  script.insert(script.end(), params.begin(), params.end());
}

void synth_script_move(SynthBytes& script, uint16_t time, uint8_t opcode, SynthFeet p) {
  synth_u16(script, time);
  synth_u8(script, opcode);
  put_point(script, p);
}

void synth_script_move_xz(SynthBytes& script, uint16_t time, uint8_t opcode, int32_t x, int32_t z) {
  synth_u16(script, time);
  synth_u8(script, opcode);
  synth_feet(script, x);
  synth_feet(script, z);
}

// The record is 60 zero-filled bytes. The title takes at most 44 bytes, so byte 44 is always its
// terminator. The file name takes bytes 45..57, byte 58 stays zero, and byte 59 holds the year
// mask.
SynthBytes synth_scenario_record(const std::string& title, const std::string& file, uint8_t year_mask) {
  SynthBytes r(60, 0);
  std::memcpy(r.data(), title.data(), title.size() < 45 ? title.size() : 44);
  std::memcpy(r.data() + 45, file.data(), file.size() < 13 ? file.size() : 13);
  r[59] = year_mask;
  return r;
}

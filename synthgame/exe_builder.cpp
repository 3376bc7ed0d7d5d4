#include "synthgame/exe_builder.h"

#include "synthgame/ai_tables.h"
#include "synthgame/cockpit_data.h"
#include "synthgame/collision_tables.h"
#include "synthgame/custom_data.h"
#include "synthgame/hardpoint_tables.h"
#include "synthgame/flight_tables.h"
#include "synthgame/maths_tables.h"
#include "synthgame/title_tables.h"
#include "synthgame/model_builder.h"
#include "synthgame/view_tables.h"
#include "synthgame/weapon_tables.h"

#include <cstring>
#include <initializer_list>

// Map of what the synthetic image holds, by image offset (DS:x is image
// offset 0x31D70 + x). Add new tables here and keep the ranges apart.
//
// | image offset      | DS       | content                                                  |
// |-------------------|----------|----------------------------------------------------------|
// | 0x2AB93-0x2AF94   |          | arctangent table, 513 u16, entry i = atan(i/512) in 1/8 deg |
// | 0x2AF95-0x2B536   |          | quarter-wave sine table, 721 u16, entry i = sin(i/8 deg) |
// |                   |          | in Q14; word 1 (0x2AF97) = 35 and word 720 (0x2B535) =   |
// |                   |          | 0x3FFF are the layout words the loader checks            |
// | 0x2B782-0x2BA81   |          | mission command table, 256 rows of kind u8, value u16    |
// | 0x2B8B3-0x2B8BA   |          | interceptor types, row 0 of 32 (inside the command table's |
// |                   |          | unused rows 101-104; the other rows are never reached)   |
// | 0x2B9B6           |          | the interceptor types' fallback command (row 188's kind) |
// | 0x2BB20-0x2BB79   |          | the AI's skill bytes and the weapons' visibility bytes,  |
// |                   |          | 90 bytes in 40..99 (ai_tables.cpp)                       |
// | 0x2BC80-          |          | message text segment                                     |
// | 0x2BC80-0x2BD2F   |          | the stations' texts, 16 bytes each (weapon_tables.cpp)   |
// | 0x2BD58-0x2BEC5   |          | the damage's texts, markers at their game offsets        |
// | 0x2BE4E, 0x2BEC6  |          | the flight model's messages 462 and 582 (flight_tables)  |
// | 0x2BED0-0x2BFA3   |          | object type list, 106 u16 DS offsets                     |
// | 0x2D000-0x2D0FF   |          | the views menu's items (cockpit_data.cpp)                |
// | 0x31D70-0x41D6F   | 0000-FFFF| the data segment                                         |
// | 0x3DD70-0x3DFEF   | C000-C27F| default ObjectDesc records, 0x50 bytes each, written with |
// |                   |          | their models and names (model_builder.cpp)               |
// | 0x3E370-0x3E4EF   | C600-C77F| default ObjectClass records, 0x20 bytes each; the tank's |
// |                   |          | and the SAM's class flags (+2) say the scope sees them   |
// |                   |          | (cockpit_data.cpp)                                       |
// | 0x3DDA5-0x3DDA6   | C035-C036| the player type's word +53 that the altitude readings    |
// |                   |          | add: 0, inside its box's bottom (model_builder.cpp)      |
// | 0x3E370-0x3E4EF   | C600-C77F| default ObjectClass records, 0x20 bytes each             |
// | 0x32BA8-0x32BBE   | 0E38-0E4E| the AI's movement-state flags, u8 per state 0..22        |
// | 0x32BC0-0x32BC4   | 0E50-0E54| the AI's aggressiveness by tier                          |
// | 0x32BC6-0x32BCA   | 0E56-0E5A| air-defence sites' hold-fire chance by tier              |
// | 0x32C10-0x32C17   | 0EA0-0EA7| headings of scattered objects, u16 per year & 3          |
// | 0x32D7E-0x32D89   | 100E-1019| group template pointers (scatter commands 68..73)       |
// | 0x32D94-0x32DB7   | 1024-1047| scatter table far pointers, one per location type 0..8  |
// | 0x32AFC-0x32B00   | 0D8C-0D90| the AI's lethality bonus, u8 per tier (weapon_tables.cpp)|
// | 0x32B02-0x32B22   | 0D92-0DB2| hardpoint offsets, x, z, y signed bytes (ft) per station |
// | 0x32B3E-0x32B45   | 0DCE-0DD5| plain explosions' pattern keys, every other byte         |
// | 0x32B48-0x32B57   | 0DD8-0DE7| plain explosions' spark angles, 8 u16                    |
// | 0x32B58-0x32B6F   | 0DE8-0DFF| flash explosions' disc offsets, 6 x and 6 y (ft)         |
// | 0x32B70-0x32B77   | 0E00-0E07| flash explosions' pattern keys, every other byte         |
// | 0x32B7A-0x32B99   | 0E0A-0E29| flash explosions' spark angles, 16 u16                   |
// | 0x32E70-0x32E9D   | 1100-112D| group templates, rows of class, dx, dz                   |
// | 0x32EAE-0x32EB5   | 113E-1145| the flare's flicker colour words (weapon_tables.cpp)     |
// | 0x32EBA-0x32EE4   | 114A-1174| the AI's default WeaponDef of the target choice         |
// |                   |          | (ai_tables.cpp)                                          |
// | 0x32EE6-0x32F10   | 1176-11A0| the gun's WeaponDef                                      |
// | 0x32F70-0x333A3   | 1200-1633| scatter tables, 65 rows of 3 weights and a command each |
// | 0x32DDE-0x32DDF   | 106E     | menu count, u16 (cockpit_data.cpp)                       |
// | 0x32DF0-0x32E67   | 1080-10F7| five menu records of 24 bytes: title offset, far pointer |
// |                   |          | to the items, item count, width                          |
// | 0x333B0-0x3366F   | 1640-18FF| menu titles and items (the views menu's items lie at     |
// |                   |          | image 0x2D000, paragraph 0x2D00)                         |
// | 0x33A52-0x33A71   | 1CE2-1D01| the bunker's ObjectClass (1 damage a hit, hit points kept)|
// | 0x33A76-0x33A95   | 1D06-1D25| the player's ObjectClass, with its combat fields         |
// | 0x33AE4-0x33AFA   | 1D74-1D8A| the destroyed objects' ObjectClass                       |
// | 0x33AFE-0x33B05   | 1D8E-1D95| shadow pairs {descriptor, shadow}, then the default pair |
// |                   |          | (flight_tables.cpp)                                      |
// | 0x33B48-0x33B62   | 1DD8-1DF2| the air defence by tier: kill-alert chance (1DD8), seconds |
// |                   |          | between dispatches (1DDE), interceptor limits + 5 x year |
// |                   |          | (1DE4-1DF2) (ai_tables.cpp)                              |
// | 0x33B6A-0x33B81   | 1DFA-1E11| world bounds, i32 x maxima then z maxima, per year & 3   |
// |                   |          | (view_tables.cpp)                                        |
// | 0x33C6C-0x33CA7   | 1EFC-1F37| weapon names for the HUD, {def, text offset}, def 0 ends |
// | 0x33CB0-0x33D6F   | 1F40-1FFF| their texts (cockpit_data.cpp)                           |
// | 0x34AEA-0x34C59   | 2D7A-2EE9| the cockpit's 16 panel records of 23 bytes               |
// | 0x34C60-0x34C6B   | 2EF0-2EFB| the masked panel's mask name                             |
// | 0x34C78-0x34C8B   | 2F08-2F1B| instrument descriptors: kind u8, interval u16 at +18:    |
// | 0x34CA8-0x34CBB   | 2F38-2F4B| compass, horizon                                         |
// | 0x34CDC-0x34CEF   | 2F6C-2F7F| and scope                                                |
// | 0x34D6C-0x34E13   | 2FFC-30A3| lamp tables: damage systems, hardpoint systems and lamp  |
// |                   |          | places, gear lamps, threat lamps, waypoint sprites, fuel |
// |                   |          | lamps, lamp sprites                                      |
// | 0x33B82-0x33B86   | 1E12-1E16| the initial alert level by tier (ai_tables.cpp)          |
// | 0x348F6-0x3495B   | 2B86-2BEB| the title's intro text list, u16 DS offsets ended by 0   |
// |                   |          | (title_tables.cpp)                                       |
// | 0x3495C-0x349B5   | 2BEC-2C45| the title's event seconds (a byte every 2 bytes), emblem |
// |                   |          | rays (2C0E), point offsets x (2C1E) and y (2C2A), dither |
// |                   |          | patterns (2C36, a byte every 2 bytes)                    |
// | 0x34E43           | 30D3     | hardpoint count, u8 (hardpoint_tables.cpp)               |
// | 0x34EA8-0x34EBD   | 3138-314D| hardpoint table pointers, u16 per hardpoint              |
// | 0x34EC0-0x34F10   | 3150-31A0| hardpoint tables, 5-byte rows {def, rounds, per shot}    |
// |                   |          | by weapon kind: the cannon station's, the pylons'        |
// | 0x35080-0x3509D   | 3310-332D| damage: the systems' costs, u8 each                      |
// | 0x3509E           | 332E     | damage: the cost scale, u16                              |
// | 0x350A0-0x350DB   | 3330-336B| damage: the 30 systems {weight, flags}                   |
// | 0x350DC           | 336C     | damage: the systems' DS offset, u16                      |
// | 0x350DE-0x35109   | 336E-3399| damage: far pointers to the stations' texts              |
// | 0x3510A-0x35113   | 339A-33A3| damage: the accumulated damage's cap by tier, u16        |
// | 0x35226           | 34B6     | the crater's ObjectDesc, u16                             |
// | 0x352B0-0x3561A   | 3540-38AA| WeaponDef records, 0x40 apart: pylon kinds 1..12, the SAM|
// |                   |          | site's missile, the tank's gun (weapon_tables.cpp)       |
// | 0x35670-0x3570F   | 3900-399F| class names, then the smoke's and the flare's type names |
// | 0x3B18C-0x3B1D3   | 941C-9463| the airfield ObjectDesc (command 15), the runway type:   |
// |                   |          | radius +8 (the home radius), flag template +42 (landable |
// |                   |          | and hittable), box +44..+67 (collision_tables.cpp), with |
// |                   |          | the apron's model (model_builder.cpp)                    |
// | 0x36FEC-0x37035   | 527C-52C5| the canopy's ObjectDesc (flight_tables.cpp)              |
// | 0x36E82-0x36EE1   | 5112-5171| the flare's ObjectDesc and its one disc right after it   |
// | 0x37036-0x3707F   | 52C6-530F| the wreck's ObjectDesc                                   |
// | 0x371A0-0x371E9   | 5430-5479| the title's sun ObjectDesc (title_tables.cpp)            |
// | 0x371EA-0x37233   | 547A-54C3| the explosion's ObjectDesc                               |
// | 0x37A26-0x37A6F   | 5CB6-5CFF| chaff's ObjectDesc                                       |
// | 0x37B98-0x37BE1   | 5E28-5E71| the title's upper logo ObjectDesc                        |
// | 0x37DC2-0x37E0B   | 6052-609B| the title's missile ObjectDesc                           |
// | 0x3B724-0x3B76D   | 99B4-99FD| the title's lower logo ObjectDesc (title_tables.cpp)     |
// | 0x3B76E-0x3B7DE   | 99FE-9A6E| smoke's ObjectDesc and its three discs right after it    |
// | 0x3B7EC-0x3B835   | 9A7C-9AC5| the ground tile's ObjectDesc (model_builder.cpp)         |
// | 0x3BBC6-0x3BC0F   | 9E56-9E9F| the night's ObjectDesc, the overlay type (model_builder) |
// | 0x3BC10-0x3BC57   | 9EA0-9EE7| the player's ObjectDesc; its radius, flag template and   |
// |                   |          | box (collision_tables.cpp) over the jet's model written  |
// |                   |          | as "player" (title_tables.cpp), type list entry 84       |
// | 0x3C212-0x3C241   | A4A2-A4D1| object 2's ObjectDesc, also the ground shadows' type     |
// | 0x3C754-0x3C79D   | A9E4-AA2D| the missile's ObjectDesc, also the pooled weapons' type  |
// | 0x3C79E-0x3CAB5   | AA2E-AD45| the ejection seat and its three chute stages, each with  |
// |                   |          | its box bottom (+52) where the seat rests                |
// | 0x3ED70-0x3EF6F   | D000-D1FF| class names (+4 of each class), 40 bytes each           |
// |                   |          | (custom_data.cpp)                                        |
// | 0x3EF70-0x3F04F   | D200-D2DF| the custom missions' ObjectClass records, 0x20 each      |
// | 0x3F170-0x3F4EF   | D400-D77F| the helicopter's and the map features' ObjectDesc records|
// |                   |          | 0x80 apart, with their models (custom_data.cpp)          |
// | 0x3F570-0x3F64F   | D800-D8DF| the AI classes (fighter, interceptor, helicopter, vehicle, |
// |                   |          | SAM site, AA gun, enemy fighter), 0x20 bytes each        |
// |                   |          | (ai_tables.cpp)                                          |
// | 0x3F670-0x3F6DB   | D900-D96B| their performance words, 12 bytes a class, then the      |
// |                   |          | transport's and the tank's                               |
// | 0x3F6F0-0x3F75F   | D980-D9EF| their names, 16 bytes each                               |
// | 0x3F770-0x3F89A   | DA00-DB2A| their WeaponDef records, 0x40 apart                      |
// | 0x3FD70-0x3FE6F   | E000-E0FF| further ObjectDesc records, 0x30 bytes each              |
// | 0x3FE70-0x3FF6F   | E100-E1FF| names of the fixed and further records, 16 bytes each   |
// |                   |          | (E1A0-E1FF: the seat, chutes, canopy and wreck)         |
// | 0x3FF70-0x3FFEF   | E200-E27F| further ObjectClass records, 0x20 bytes each             |
// | 0x40070-0x400B9   | E300-E349| the crater's ObjectDesc                                  |
// | 0x40570-0x405FF   | E800-E88F| the hill's ObjectDesc (box, heightfield +68) and its     |
// |                   |          | heightfield record at E880 (collision_tables.cpp)        |
// | 0x40670-0x4086F   | E900-EAFF| the title's intro texts (title_tables.cpp)               |
// | 0x40870-0x4096F   | EB00-EBFF| two more scenery ObjectDesc records, 0x80 bytes each     |
// |                   |          | (model_builder.cpp)                                      |
//
// | 0x1C000-0x1C120   |          | the hill's height bytes, 17 x 17, paragraph 0x1C00       |
// | 0x1D000-0x1DFFF   |          | the title scene's model names and data, paragraph 0x1D00 |
// | 0x2BF70-0x2BF79   |          | type list entries 80..84: the title scene and the player |
//
// 3D models (model_builder.cpp):
// | 0x18000-0x1BFFF   |          | model names and data, paragraph 0x1800                   |
// | 0x2BED0-0x2BEF3   |          | type list entries 0..17: the default and scenery types   |
// | 0x2BEF8-0x2BF03   |          | type list entries 20..25: the weapons' effects, the crater|
// | 0x2BF84-0x2BF91   |          | type list entries 90..96: the helicopter and the map     |
// |                   |          | features (custom_data.cpp)                               |
// | 0x2BF98-0x2BF9F   |          | type list entries 100..103: the test models              |
// | 0x3245F           | 06EF     | detail factor byte, 255                                  |
// | 0x40170-0x4056F   | E400-E7FF| model ObjectDesc records, 0x80 bytes each (74 used):     |
// |                   |          | E400-E5FF the test models, E600-E7FF scenery types       |
// The renderer writes group descriptors at DS EF70-FFD9 (44 slots of 96
// bytes) and the model animation patches bytes of DS 3FC6-A7B4: keep tables
// that must survive a flight out of both.

namespace {

constexpr uint16_t DESC_NAME = 0x1E;
constexpr uint16_t DESC_PARAGRAPH = 0x22;
constexpr uint16_t DESC_HEIGHT = 0x28;
constexpr uint16_t CLASS_KIND = 0x12;
constexpr uint16_t CLASS_AI_FLAGS = 0x16;
constexpr uint8_t AI_ENEMY = 0x02;
constexpr uint8_t AI_BRAINS = 0x04;
constexpr uint8_t KIND_NOTHING = 0xFF;

void put(std::vector<uint8_t>& b, size_t at, uint8_t v) {
  if (b.size() <= at) b.resize(at + 1, 0);
  b[at] = v;
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  put(b, at, uint8_t(v));
  put(b, at + 1, uint8_t(v >> 8));
}

// One run of the packed stream: a fill of one byte or a copy of the image's bytes.
struct PackRun {
  uint32_t start;
  uint32_t length;
  bool fill;
};

std::vector<PackRun> pack_plan(const std::vector<uint8_t>& image, uint32_t from) {
  std::vector<PackRun> runs;
  uint32_t n = uint32_t(image.size());
  uint32_t p = from;
  uint32_t copy_start = from;
  auto flush_copy = [&](uint32_t end) {
    while (copy_start < end) {
      uint32_t len = end - copy_start < 0xFFFF ? end - copy_start : 0xFFFF;
      runs.push_back({copy_start, len, false});
      copy_start += len;
    }
  };
  while (p < n) {
    uint32_t q = p;
    while (q < n && image[q] == image[p] && q - p < 0xFFFF) q++;
    if (q - p >= 8) {
      flush_copy(p);
      runs.push_back({p, q - p, true});
      p = q;
      copy_start = p;
    } else {
      p = q;
    }
  }
  flush_copy(n);
  return runs;
}

size_t run_size(const PackRun& r) { return r.fill ? 4 : r.length + 3; }

}  // namespace

SynthExe synth_exe_blank() {
  SynthExe exe;
  exe.image.assign(SYNTH_EXE_IMAGE_SIZE, 0);
  synth_maths_tables_place(exe.image);
  for (int c = 0; c < 256; c++) synth_exe_command(exe, uint8_t(c), KIND_NOTHING, 0);
  return exe;
}

void synth_exe_u8(SynthExe& exe, uint32_t at, uint8_t value) { put(exe.image, at, value); }
void synth_exe_u16(SynthExe& exe, uint32_t at, uint16_t value) { put16(exe.image, at, value); }
void synth_exe_bytes(SynthExe& exe, uint32_t at, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t k = 0; k < size; k++) put(exe.image, at + k, p[k]);
}
void synth_exe_ds_u8(SynthExe& exe, uint16_t ds, uint8_t value) { synth_exe_u8(exe, SYNTH_EXE_DS + ds, value); }
void synth_exe_ds_u16(SynthExe& exe, uint16_t ds, uint16_t value) {
  synth_exe_u16(exe, SYNTH_EXE_DS + ds, value);
}
void synth_exe_ds_i32(SynthExe& exe, uint16_t ds, int32_t value) {
  synth_exe_ds_u16(exe, ds, uint16_t(uint32_t(value)));
  synth_exe_ds_u16(exe, uint16_t(ds + 2), uint16_t(uint32_t(value) >> 16));
}
void synth_exe_ds_string(SynthExe& exe, uint16_t ds, const std::string& text) {
  synth_exe_bytes(exe, SYNTH_EXE_DS + ds, text.c_str(), text.size() + 1);
}

void synth_exe_type(SynthExe& exe, int index, uint16_t desc) {
  synth_exe_u16(exe, SYNTH_EXE_TYPE_LIST + 2 * uint32_t(index), desc);
}

void synth_exe_command(SynthExe& exe, uint8_t c, uint8_t kind, uint16_t value) {
  const uint32_t row = SYNTH_EXE_COMMAND_TABLE + 3 * uint32_t(c);
  synth_exe_u8(exe, row, kind);
  synth_exe_u16(exe, row + 1, value);
}

void synth_exe_descriptor(SynthExe& exe, uint16_t desc, uint16_t name_at, const std::string& name,
                          uint16_t height) {
  synth_exe_ds_u16(exe, uint16_t(desc + DESC_NAME), name_at);
  synth_exe_ds_u16(exe, uint16_t(desc + DESC_PARAGRAPH), 0);
  synth_exe_ds_u16(exe, uint16_t(desc + DESC_HEIGHT), height);
  synth_exe_ds_string(exe, name_at, name);
}

void synth_exe_class(SynthExe& exe, uint16_t cls, uint16_t desc, uint8_t kind, uint8_t ai_flags) {
  synth_exe_ds_u16(exe, cls, desc);
  synth_exe_ds_u8(exe, uint16_t(cls + CLASS_KIND), kind);
  synth_exe_ds_u8(exe, uint16_t(cls + CLASS_AI_FLAGS), ai_flags);
}

namespace {

// An MZ file around a load module: a two-paragraph header, no relocations.
std::vector<uint8_t> mz_wrap(const std::vector<uint8_t>& module, uint16_t init_cs, uint16_t init_ip) {
  constexpr size_t HEADER = 32;
  const size_t total = HEADER + module.size();
  std::vector<uint8_t> f(HEADER, 0);
  f[0] = 'M';
  f[1] = 'Z';
  put16(f, 2, uint16_t(total % 512));
  put16(f, 4, uint16_t((total + 511) / 512));
  put16(f, 6, 0);                  // relocations
  put16(f, 8, uint16_t(HEADER / 16));
  put16(f, 0x0A, 0);               // minimum extra paragraphs
  put16(f, 0x0C, 0xFFFF);          // maximum extra paragraphs
  put16(f, 0x0E, 0);               // SS
  put16(f, 0x10, 0xFFFE);          // SP
  put16(f, 0x14, init_ip);
  put16(f, 0x16, init_cs);
  put16(f, 0x18, 0x1C);            // relocation table offset
  f.insert(f.end(), module.begin(), module.end());
  return f;
}

}  // namespace

std::vector<uint8_t> synth_exe_mz(const std::vector<uint8_t>& image) { return mz_wrap(image, 0, 0); }

std::vector<uint8_t> synth_exe_packed(const std::vector<uint8_t>& image, const SynthPackOptions& options) {
  const uint32_t n = uint32_t(image.size());
  uint32_t literal = options.literal < n ? options.literal : n - 1;
  std::vector<PackRun> runs;
  size_t stream = 0;
  for (;;) {
    runs = pack_plan(image, literal);
    stream = literal;
    for (const PackRun& r : runs) stream += run_size(r);
    // With an explicit padding the data must end on a paragraph: let the
    // literal part take up the difference.
    if (options.pad >= 0 && (stream + size_t(options.pad)) % 16 != 0 && literal + 1 < n) {
      literal++;
      continue;
    }
    // Unpacking runs in place from the top: no run may overwrite packed
    // bytes not yet read. Where one would, keep more of the start literal.
    size_t r = stream;
    size_t w = n;
    uint32_t clash_end = 0;
    for (size_t k = runs.size(); k-- > 0;) {
      r -= run_size(runs[k]);
      w -= runs[k].length;
      if (w < r) {
        clash_end = runs[k].start + runs[k].length;
        break;
      }
    }
    // An image that does not shrink cannot be unpacked in place at all.
    if (!clash_end || clash_end >= n) break;
    literal = clash_end;
  }
  const size_t pad = options.pad >= 0 ? size_t(options.pad) : (16 - stream % 16) % 16;

  std::vector<uint8_t> module(image.begin(), image.begin() + literal);
  for (size_t k = 0; k < runs.size(); k++) {
    const PackRun& run = runs[k];
    uint8_t cmd = uint8_t((run.fill ? 0xB0 : 0xB2) | (k == 0 ? 1 : 0));  // the lowest run is unpacked last
    if (run.fill) {
      module.push_back(image[run.start]);
    } else {
      module.insert(module.end(), image.begin() + run.start, image.begin() + run.start + run.length);
    }
    module.push_back(uint8_t(run.length));
    module.push_back(uint8_t(run.length >> 8));
    module.push_back(cmd);
  }
  module.insert(module.end(), pad, 0xFF);
  return synth_exe_packed_raw(module, uint16_t(n / 16), options.skip);
}

std::vector<uint8_t> synth_exe_packed_raw(const std::vector<uint8_t>& data, uint16_t dest_paragraphs,
                                          uint16_t skip, int filler) {
  std::vector<uint8_t> module = data;
  while (module.size() % 16) module.push_back(0xFF);
  // Skipped paragraphs beyond the first: filler the unpacker never reads.
  if (filler < 0) filler = int(skip) - 1;
  for (int k = 0; k < filler * 16; k++) module.push_back(uint8_t(0xA5 ^ k));
  const uint16_t cs = uint16_t(module.size() / 16);
  // The EXEPACK header; the stub after it is never run here.
  const size_t h = module.size();
  module.resize(h + 18, 0);
  put16(module, h + 0, 0);        // real IP
  put16(module, h + 2, 0);        // real CS
  put16(module, h + 4, 0);        // scratch
  put16(module, h + 6, 18 + 32);  // header and stub
  put16(module, h + 8, 0xFFFE);   // real SP
  put16(module, h + 10, 0);       // real SS
  put16(module, h + 12, dest_paragraphs);
  put16(module, h + 14, skip);
  module[h + 16] = 'R';
  module[h + 17] = 'B';
  module.insert(module.end(), 32, 0x90);
  return mz_wrap(module, cs, 18);
}

SynthExe synth_exe_default_image() {
  SynthExe exe = synth_exe_blank();
  // Type list entries 0..7; their descriptors come with their models.
  static const uint16_t types[] = {SYNTH_DESC_ZR44, SYNTH_DESC_ZR44_SHADOW, SYNTH_DESC_RUNWAY, SYNTH_DESC_HANGAR,
                                   SYNTH_DESC_TANK, SYNTH_DESC_SAM,          SYNTH_DESC_BRIDGE, SYNTH_DESC_TREE};
  int index = 0;
  for (uint16_t desc : types) synth_exe_type(exe, index++, desc);
  synth_exe_class(exe, SYNTH_CLASS_TANK, SYNTH_DESC_TANK, 2, AI_ENEMY | AI_BRAINS);
  synth_exe_class(exe, SYNTH_CLASS_SAM, SYNTH_DESC_SAM, 4, AI_ENEMY | AI_BRAINS);  // an air-defence site
  synth_exe_class(exe, SYNTH_CLASS_HANGAR, SYNTH_DESC_HANGAR, 5, AI_ENEMY);
  synth_exe_class(exe, SYNTH_CLASS_BRIDGE, SYNTH_DESC_BRIDGE, 6, AI_ENEMY);
  synth_exe_command(exe, SYNTH_CMD_TANK, 0, SYNTH_CLASS_TANK);
  synth_exe_command(exe, SYNTH_CMD_SAM, 0, SYNTH_CLASS_SAM);
  synth_exe_command(exe, SYNTH_CMD_HANGAR, 0, SYNTH_CLASS_HANGAR);
  synth_exe_command(exe, SYNTH_CMD_BRIDGE, 0, SYNTH_CLASS_BRIDGE);
  synth_exe_command(exe, SYNTH_CMD_START, 0, 0xFFFF);
  synth_exe_command(exe, SYNTH_CMD_LANDING, 0, 0xFFFE);
  synth_exe_command(exe, SYNTH_CMD_RUNWAY, 1, SYNTH_DESC_RUNWAY);
  synth_exe_command(exe, SYNTH_CMD_TREE, 1, SYNTH_DESC_TREE);
  synth_exe_command(exe, SYNTH_CMD_TOWER, 1, SYNTH_DESC_TOWER);
  synth_exe_command(exe, SYNTH_CMD_HOUSE, 1, SYNTH_DESC_HOUSE);
  synth_exe_command(exe, SYNTH_CMD_TRUCK, 1, SYNTH_DESC_TRUCK);
  synth_exe_command(exe, SYNTH_CMD_FIELD, 1, SYNTH_DESC_FIELD);
  synth_exe_command(exe, SYNTH_CMD_PARKED_TANK, 1, SYNTH_DESC_TANK);
  synth_exe_command(exe, SYNTH_CMD_HOUSE2, 1, SYNTH_DESC_HOUSE2);
  synth_exe_command(exe, SYNTH_CMD_BUNKER_WRECK, 1, SYNTH_DESC_BUNKER_WRECK);
  synth_exe_mission_tables(exe);
  synth_view_tables_place(exe);
  synth_collision_tables_place(exe);
  synth_hardpoint_tables_place(exe);
  synth_custom_tables_place(exe);
  synth_flight_tables_place(exe);
  synth_weapon_tables_place(exe);
  synth_cockpit_tables_place(exe);
  synth_ai_tables_place(exe);

  // 3D models (model_builder.cpp), with the descriptors of the types above.
  synth_models_place(exe);
  // The title sequence's tables and scene (title_tables.cpp), after the
  // models: the player's descriptor borrows the jet's.
  synth_title_tables_place(exe);
  return exe;
}

void synth_exe_mission_tables(SynthExe& exe) {
  // The fixed records of the mission loader.
  synth_exe_class(exe, SYNTH_CLASS_PLAYER, SYNTH_DESC_ZR44, 0, 0);
  synth_exe_descriptor(exe, SYNTH_DESC_PLAYER, 0xE100, "player", 0);
  synth_exe_descriptor(exe, SYNTH_DESC_SPECIAL, 0xE110, "beacon", 0);
  synth_exe_descriptor(exe, SYNTH_DESC_AIRFIELD, 0xE120, "airfield", 0);
  synth_exe_type(exe, 8, SYNTH_DESC_AIRFIELD);
  synth_exe_descriptor(exe, SYNTH_DESC_TRANSPORT, 0xE130, "transport", 0x0200);
  synth_exe_type(exe, 9, SYNTH_DESC_TRANSPORT);
  // A fixed-wing aircraft (kind 0): its performance words (ai_tables.cpp) fly
  // it.
  synth_exe_class(exe, SYNTH_CLASS_TRANSPORT, SYNTH_DESC_TRANSPORT, 0, AI_BRAINS);
  synth_exe_command(exe, SYNTH_CMD_SAM_SITE, 0, SYNTH_CLASS_SAM);
  synth_exe_command(exe, SYNTH_CMD_TRANSPORT, 0, SYNTH_CLASS_TRANSPORT);

  for (int y = 0; y < 4; y++) synth_exe_ds_u16(exe, uint16_t(0x0EA0 + 2 * y), SYNTH_YEAR_HEADINGS[y]);

  // Group templates: a tank platoon and a SAM site with its hangar.
  struct Row {
    uint16_t cls;
    int16_t dx, dz;
  };
  auto put_template = [&](uint16_t at, std::initializer_list<Row> rows) {
    for (const Row& r : rows) {
      synth_exe_ds_u16(exe, at, r.cls);
      synth_exe_ds_u16(exe, uint16_t(at + 2), uint16_t(r.dx));
      synth_exe_ds_u16(exe, uint16_t(at + 4), uint16_t(r.dz));
      at = uint16_t(at + 6);
    }
    synth_exe_ds_u16(exe, at, 0);
  };
  put_template(SYNTH_TEMPLATE_PLATOON,
               {{SYNTH_CLASS_TANK, 0, 0}, {SYNTH_CLASS_TANK, 300, 0}, {SYNTH_CLASS_TANK, -300, 0}});
  put_template(SYNTH_TEMPLATE_SAM_SITE, {{SYNTH_CLASS_SAM, 0, 0}, {SYNTH_CLASS_HANGAR, 200, 200}});
  synth_exe_ds_u16(exe, 0x100E, SYNTH_TEMPLATE_PLATOON);   // commands 68 and 82
  synth_exe_ds_u16(exe, 0x1010, SYNTH_TEMPLATE_SAM_SITE);  // commands 69 and 83
  // Commands 70..73 name DS:0000, which holds no rows: a group without objects.

  // Scatter tables: rows of weights for tiers 0-1, 2-3 and 4, then the command.
  struct ScatterRow {
    uint8_t w[3];
    uint8_t command;
  };
  auto put_scatter = [&](uint16_t at, std::initializer_list<ScatterRow> rows) {
    for (const ScatterRow& r : rows) {
      for (int k = 0; k < 3; k++) synth_exe_ds_u8(exe, uint16_t(at + k), r.w[k]);
      synth_exe_ds_u8(exe, uint16_t(at + 3), r.command);
      at = uint16_t(at + 4);
    }
  };
  auto far_pointer = [&](int type, uint16_t offset, uint16_t paragraph) {
    synth_exe_ds_u16(exe, uint16_t(0x1024 + 4 * type), offset);
    synth_exe_ds_u16(exe, uint16_t(0x1024 + 4 * type + 2), paragraph);
  };
  // Towns: a hangar, a tank platoon or a SAM site.
  put_scatter(SYNTH_SCATTER_TOWN, {{{50, 30, 20}, SYNTH_CMD_HANGAR}, {{30, 40, 40}, 68}, {{20, 30, 40}, 83}});
  far_pointer(1, SYNTH_SCATTER_TOWN, uint16_t(SYNTH_EXE_DS / 16));
  // Fields: a tank or a SAM site; the pointer names another paragraph.
  put_scatter(SYNTH_SCATTER_FIELD, {{{60, 40, 20}, SYNTH_CMD_TANK}, {{40, 60, 80}, 69}});
  far_pointer(2, uint16_t(SYNTH_EXE_DS + SYNTH_SCATTER_FIELD - 0x33000), 0x3300);
  // Hills: no weights at all, so the row after the 64 is taken.
  synth_exe_ds_u8(exe, uint16_t(SYNTH_SCATTER_HILL + 256 + 3), SYNTH_CMD_SAM_SITE);
  far_pointer(4, SYNTH_SCATTER_HILL, uint16_t(SYNTH_EXE_DS / 16));
  // Open country: commands that place nothing (the start point, scenery, an empty group).
  put_scatter(SYNTH_SCATTER_OPEN,
              {{{40, 40, 40}, SYNTH_CMD_START}, {{30, 30, 30}, SYNTH_CMD_TREE}, {{30, 30, 30}, 70}});
  far_pointer(8, SYNTH_SCATTER_OPEN, uint16_t(SYNTH_EXE_DS / 16));
}

std::vector<uint8_t> synth_exe_default() {
  SynthPackOptions options;
  options.literal = 0x100;  // as EXEPACK does, the start stays in place
  return synth_exe_packed(synth_exe_default_image().image, options);
}

// Writes 3D object models for the synthetic game: a type descriptor, its name,
// the level-of-detail headers, primitives and BSP nodes into a load image, and
// the matching .pnt file of vertices, parents and face colours; with a helper
// that winds faces so that the renderer's facing test sees them from outside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "synthgame/archive_writer.h"
#include "synthgame/exe_builder.h"

// Primitive kinds and facing rules of the game's model data.
constexpr int SYNTH_PRIM_POLYGON = 0, SYNTH_PRIM_LINE = 1, SYNTH_PRIM_POINT = 2, SYNTH_PRIM_DISC = 3,
              SYNTH_PRIM_MARKER = 4, SYNTH_PRIM_NOTHING = 5;
constexpr int SYNTH_FACE_ALWAYS = 0x00, SYNTH_FACE_NEVER = 0x08, SYNTH_FACE_FRONT = 0x10, SYNTH_FACE_BACK = 0x18;
constexpr uint8_t SYNTH_LOD_DISCS_ONLY = 0x01, SYNTH_LOD_DIGITS = 0x02, SYNTH_LOD_BYTE_COORDS = 0x04;

struct SynthVertex {
  int16_t x, y, z;
  uint8_t parent = 255;  // the vertex it is placed from; 255 none
};

struct SynthPrim {
  int kind = SYNTH_PRIM_POLYGON;
  int rule = SYNTH_FACE_ALWAYS;
  int plane = -1;  // primitive whose plane decides facing; -1: itself for a polygon, else none
  uint8_t colour = 15;
  uint8_t key = 0xFF;     // pattern key
  std::vector<int> verts; // polygon: its vertices; line: two; point, disc, marker: one
  uint16_t radius = 0;    // disc
  uint16_t marker = 0;    // marker id
};

// A BSP node; nodes[0] is the root. An inner node walks `second` first when
// its plane faces the camera (rule SYNTH_FACE_FRONT), else `first` first.
struct SynthNode {
  bool leaf = true;
  std::vector<int> faces;  // leaf: primitive indices
  int rule = SYNTH_FACE_FRONT;
  int plane = -1;          // inner: primitive index
  int first = -1, second = -1;
};

struct SynthLod {
  std::vector<SynthVertex> verts;
  std::vector<SynthPrim> prims;
  std::vector<SynthNode> nodes;  // empty: one leaf listing every primitive
  uint8_t flags = 0;
  uint16_t model_id = 0;
  uint8_t signature[2] = {0, 0};  // header +4, +5
  bool step_precise = false;
  std::vector<uint8_t> pnt_colours;  // the .pnt's face colours; empty: none
  int image_verts = -1;              // vertex count in the header; -1: the true count
};

struct SynthModel {
  std::string name;  // also the .pnt's name
  uint16_t desc = 0;
  uint8_t priority = 1;
  int8_t scale_shift = 0;
  uint16_t far = 64;  // units of 256 ft
  uint16_t lod_distance = 16;
  uint16_t flag_template = 0;
  uint16_t height = 0;
  int16_t size_class = -1;  // -1: from the far distance
  int32_t radius = -1;      // 1/256 ft; -1: from the model's extent
  // The descriptor's box (+44): in feet when given, else the radius across
  // and the vertices' heights.
  bool has_box = false;
  int32_t box_ft[6] = {};  // x_min, x_max, y_min, y_max, z_min, z_max
  std::optional<SynthLod> lod[2];  // 0 coarse, 1 detailed
  // Fixed offsets (from the model's base) of the name and the LODs' data, for
  // models whose data must lie where the game patches it; -1: at the cursor.
  int32_t name_at = -1;
  int32_t lod_at[2] = {-1, -1};
};

// Orders a polygon's vertices so that it is front-facing seen from the side
// the normal (nx, ny, nz) points to.
void synth_wind_toward(SynthPrim& poly, const std::vector<SynthVertex>& verts, int nx, int ny, int nz);
// Every polygon of the LOD wound to face away from the centre of its vertices.
void synth_wind_outward(SynthLod& lod);

// Writes the descriptor, the name and the model data; the data goes at image
// offset paragraph x 16 + *cursor, which advances past it.
void synth_model_place(SynthExe& exe, const SynthModel& model, uint16_t paragraph, uint16_t* cursor);
// The model's .pnt file.
std::vector<uint8_t> synth_model_pnt(const SynthModel& model);

// The models of the synthetic game: a cube, one primitive of each kind, two
// quads ordered by a BSP node, a ground pad.
constexpr uint16_t SYNTH_DESC_CUBE = 0xE400;
constexpr uint16_t SYNTH_DESC_PRIMS = 0xE480;
constexpr uint16_t SYNTH_DESC_BSPPAIR = 0xE500;
constexpr uint16_t SYNTH_DESC_PAD = 0xE580;
constexpr uint16_t SYNTH_MODEL_PARAGRAPH = 0x1800;  // image 0x18000..0x1BFFF
constexpr int SYNTH_MODEL_TYPE_INDEX = 100;       // type list entries 100..103
std::vector<SynthModel> synth_models();

// The object types of the synthetic game with their models: the player's
// aircraft and its shadow, the runway, buildings, vehicles, trees, a bridge,
// a SAM site, the transport, fields, the ground tile, a two-storey house, a
// wrecked bunker, the airfield's apron and the night over the camera. Their
// descriptors are the default types' (exe_builder.h), the airfield's, and
// these eight, type list entries 10..17; the ground tile's and the night's
// are the ones the world store knows them by.
constexpr uint16_t SYNTH_DESC_TOWER = 0xE600;
constexpr uint16_t SYNTH_DESC_HOUSE = 0xE680;
constexpr uint16_t SYNTH_DESC_TRUCK = 0xE700;
constexpr uint16_t SYNTH_DESC_FIELD = 0xE780;
constexpr uint16_t SYNTH_DESC_GROUND_TILE = 39548;
constexpr uint16_t SYNTH_DESC_HOUSE2 = 0xEB00;        // "house2"
constexpr uint16_t SYNTH_DESC_BUNKER_WRECK = 0xEB80;  // "bunkerd"
constexpr uint16_t SYNTH_DESC_NIGHT = 40534;          // the overlay object of dawn and night
constexpr int SYNTH_SCENERY_TYPE_INDEX = 10;
// The night's veil: its colour, and its patterns above and below the
// horizon (one pixel in four of the sky, three in four of the ground; every
// pixel of the sky's pattern is also one of the ground's).
constexpr uint8_t SYNTH_NIGHT_COLOUR = 16 + 5 * 16 + 1;
constexpr uint8_t SYNTH_NIGHT_SKY_KEY = 0x41;
constexpr uint8_t SYNTH_NIGHT_GROUND_KEY = 0xEB;
std::vector<SynthModel> synth_type_models();

// Places synth_models() and synth_type_models() in the image (descriptors,
// type list entries, data) with the detail factor the 1990 game starts with.
void synth_models_place(SynthExe& exe);
// All their .pnt files as archive entries, and written as the archive ZR44.7
// of a game folder (false after a message).
std::vector<SynthArchiveEntry> synth_model_pnt_entries();
bool synth_models_write_archive(const std::string& dir);

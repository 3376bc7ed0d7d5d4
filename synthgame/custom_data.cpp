/*
 * Adds the vocabulary custom missions can name to the game image: six classes with their name
 * strings, the command rows that map mission object types to classes or to feature descriptors, a
 * helicopter model and six flat ground-feature models. Feature k is tied to command SYNTH_CMD_ROAD
 * + k and to descriptor SYNTH_DESC_ROAD + 0x80 * k, both in synth_custom_tables_place and in
 * synth_custom_models, so the two must keep the same order. The remaining functions build test
 * inputs: a world stream of features, a world of many similar place names, and three mission JSON
 * texts.
 */
#include "synthgame/custom_data.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Offset, within a class record, of the word that points at the class's name string.
constexpr uint16_t CLASS_NAME = 0x04;
constexpr uint8_t AI_ENEMY = 0x02;
constexpr uint8_t AI_BRAINS = 0x04;
constexpr uint8_t KIND_HELICOPTER = 1;
constexpr uint8_t KIND_VEHICLE = 2;
constexpr uint8_t KIND_BUILDING = 5;
constexpr uint8_t PRIORITY_GROUND = 0;
constexpr uint16_t TEMPLATE_GROUND = 0x0004 | 0x0010;
constexpr uint16_t TEMPLATE_HIT = 0x0100;  // weapons strike its box

// Names of the classes the mission files add (the default classes are named
// with the weapons' tables), as the classes store them (mixed case).
struct ClassName {
  uint16_t cls;
  const char* name;
};
// Two classes share one name, so a name alone does not pick a class; the loop still gives each
// entry its own 40-byte slot.
constexpr ClassName CLASS_NAMES[] = {
    {SYNTH_CLASS_HELICOPTER, "Helicopter"},
    {SYNTH_CLASS_RADAR, "Radar"},
    {SYNTH_CLASS_CONVOY_TRUCK, "Convoy truck"},
    {SYNTH_CLASS_CONVOY_TRANSPORT, "Convoy truck"},
    {SYNTH_CLASS_UNNAMED, ""},
    {SYNTH_CLASS_SKIPPED, "Skipped"},
};

// Index k is feature command SYNTH_CMD_ROAD + k and descriptor SYNTH_DESC_ROAD + 0x80 * k. For
// example, FOREST (k 3) has descriptor SYNTH_DESC_ROAD + 0x180.
const char* const FEATURE_NAMES[SYNTH_CMD_FEATURE_COUNT] = {"ROAD", "RIVER", "POOL", "FOREST", "TOWN", "HILL1"};

// Ground features lie flat: y is always 0, and x and z are cut to 16 bits.
SynthVertex flat(int x, int z) { return SynthVertex{int16_t(x), 0, int16_t(z)}; }

// One level of detail: the vertices, one polygon over the first `outline` of
// them (a line for two), the rest as points.
SynthLod flat_lod(std::initializer_list<std::pair<int, int>> points, size_t outline, uint8_t colour) {
  SynthLod lod;
  for (const auto& [x, z] : points) lod.verts.push_back(flat(x, z));
  SynthPrim shape;
  // Exactly two outline points give a line, and any other count gives a polygon. For example, the
  // hill's six points with outline 4 give one quad over vertices 0..3, plus point prims for
  // vertices 4 and 5.
  shape.kind = outline == 2 ? SYNTH_PRIM_LINE : SYNTH_PRIM_POLYGON;
  shape.colour = colour;
  for (size_t k = 0; k < outline; k++) shape.verts.push_back(int(k));
  lod.prims.push_back(shape);
  for (size_t k = outline; k < lod.verts.size(); k++) {
    SynthPrim p;
    p.kind = SYNTH_PRIM_POINT;
    p.colour = colour;
    p.verts = {int(k)};
    lod.prims.push_back(p);
  }
  return lod;
}

// Settings shared by every feature model; only the name, descriptor and scale shift differ between
// them.
SynthModel ground_model(const char* name, uint16_t desc, int8_t scale) {
  SynthModel m;
  m.name = name;
  m.desc = desc;
  m.scale_shift = scale;
  m.far = 48;
  m.lod_distance = 16;
  m.priority = PRIORITY_GROUND;
  m.flag_template = TEMPLATE_GROUND;
  return m;
}

void element(SynthBytes& w, uint8_t command, int32_t x, int32_t z, uint16_t heading = 0) {
  synth_element(w, command);
  // A heading of 0 writes no heading attribute. The element command always comes first and the
  // ground position last.
  if (heading) synth_attr_heading(w, heading);
  synth_pos_ground(w, x, z);
}

}  // namespace

void synth_custom_tables_place(SynthExe& exe) {
  // The classes of the mission files' vocabulary (their combat fields and
  // performance words: ai_tables.cpp); the convoy trucks are two classes of
  // one name on different models, both ground vehicles.
  synth_exe_class(exe, SYNTH_CLASS_HELICOPTER, SYNTH_DESC_HELICOPTER, KIND_HELICOPTER, AI_BRAINS);
  // The radar reuses the house descriptor as a building. The two convoy classes differ only in
  // their descriptor.
  synth_exe_class(exe, SYNTH_CLASS_RADAR, SYNTH_DESC_HOUSE, KIND_BUILDING, AI_ENEMY | AI_BRAINS);
  synth_exe_class(exe, SYNTH_CLASS_CONVOY_TRUCK, SYNTH_DESC_TRUCK, KIND_VEHICLE, AI_ENEMY | AI_BRAINS);
  synth_exe_class(exe, SYNTH_CLASS_CONVOY_TRANSPORT, SYNTH_DESC_TRANSPORT, KIND_VEHICLE, AI_ENEMY | AI_BRAINS);
  // The literals 5 and 2 equal KIND_BUILDING and KIND_VEHICLE. The unnamed class gets no AI flags,
  // and the skipped class gets only AI_ENEMY.
  synth_exe_class(exe, SYNTH_CLASS_UNNAMED, SYNTH_DESC_TREE, 5, 0);
  synth_exe_class(exe, SYNTH_CLASS_SKIPPED, SYNTH_DESC_TANK, 2, AI_ENEMY);
  // Each name gets a 40-byte slot starting at SYNTH_CUSTOM_NAMES, and the class's name word is
  // pointed at that slot. A name must therefore fit in 40 bytes before it runs into the next; the
  // six slots span 240 bytes.
  uint16_t at = SYNTH_CUSTOM_NAMES;
  for (const ClassName& c : CLASS_NAMES) {
    synth_exe_ds_u16(exe, uint16_t(c.cls + CLASS_NAME), at);
    synth_exe_ds_string(exe, at, c.name);
    at = uint16_t(at + 40);
  }
  // The third argument is 0 where the last argument names a class and 1 where it names a
  // descriptor, as each call here shows.
  synth_exe_command(exe, SYNTH_CMD_HELICOPTER, 0, SYNTH_CLASS_HELICOPTER);
  synth_exe_command(exe, SYNTH_CMD_RADAR, 0, SYNTH_CLASS_RADAR);
  synth_exe_command(exe, SYNTH_CMD_CONVOY_TRUCK, 0, SYNTH_CLASS_CONVOY_TRUCK);
  synth_exe_command(exe, SYNTH_CMD_CONVOY_TRANSPORT, 0, SYNTH_CLASS_CONVOY_TRANSPORT);
  synth_exe_command(exe, SYNTH_CMD_UNNAMED, 0, SYNTH_CLASS_UNNAMED);
  // The descriptor step here matches the step next() uses in synth_custom_models.
  for (int k = 0; k < SYNTH_CMD_FEATURE_COUNT; k++)
    synth_exe_command(exe, uint8_t(SYNTH_CMD_ROAD + k), 1, uint16_t(SYNTH_DESC_ROAD + 0x80 * k));
  // Rows the type list passes over although they name a class: the airfield
  // (15), the marker (40), the waypoint and the ignored commands (67..74).
  synth_exe_command(exe, 15, 1, SYNTH_DESC_AIRFIELD);
  for (uint8_t c : {40, 67, 68, 69, 70, 71, 72, 73, 74}) synth_exe_command(exe, c, 0, SYNTH_CLASS_SKIPPED);
}

std::vector<SynthModel> synth_custom_models() {
  std::vector<SynthModel> out;
  // A helicopter: a body box and a rotor disc line across it; units of half
  // a foot.
  SynthModel heli;
  heli.name = "heli";
  heli.desc = SYNTH_DESC_HELICOPTER;
  heli.scale_shift = 0;
  heli.far = 40;
  heli.lod_distance = 40;
  heli.priority = 0x80;
  heli.height = 0x0200;
  heli.flag_template = TEMPLATE_HIT;
  heli.has_box = true;
  // The box is in feet, while the vertices are in half feet, and the two agree: x ±6 is ±3 ft, y
  // 0..8 is 0..4 ft, and z ±16 is ±8 ft.
  const int32_t box[6] = {-3, 3, 0, 4, -8, 8};
  std::copy(box, box + 6, heli.box_ft);
  SynthLod body;
  const int corners[8][3] = {{-6, 0, -16}, {6, 0, -16}, {6, 8, -16}, {-6, 8, -16},
                             {-6, 0, 16},  {6, 0, 16},  {6, 8, 16},  {-6, 8, 16}};
  for (const auto& c : corners) body.verts.push_back({int16_t(c[0]), int16_t(c[1]), int16_t(c[2])});
  // Six quads over the corner indices: the ends at z -16 and z +16, then the bottom, the top and
  // the two sides.
  const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
  for (const auto& f : faces) {
    SynthPrim p;
    // Every face gets the same colour, 16 + 48 + 8 = 72.
    p.colour = uint8_t(16 + 3 * 16 + 8);
    p.verts = {f[0], f[1], f[2], f[3]};
    body.prims.push_back(p);
  }
  // Only level 1 is filled; level 0 keeps its default.
  heli.lod[1] = body;
  out.push_back(heli);

  // The features: scale 4, a model unit is 8 ft.
  uint16_t desc = SYNTH_DESC_ROAD;
  // Each call takes the current descriptor and then steps it by 0x80. The six features therefore
  // land on SYNTH_DESC_ROAD .. SYNTH_DESC_ROAD + 0x280, in FEATURE_NAMES order.
  auto next = [&](const char* name) {
    SynthModel m = ground_model(name, desc, 4);
    desc = uint16_t(desc + 0x80);
    return m;
  };
  SynthModel road = next(FEATURE_NAMES[0]);  // two levels: a line, and a strip with a bend
  road.lod[0] = flat_lod({{-100, 0}, {100, 10}}, 2, 20);
  road.lod[1] = flat_lod({{-100, -2}, {0, 3}, {100, 8}, {100, 12}, {0, 7}, {-100, 2}}, 6, 20);
  out.push_back(road);
  SynthModel river = next(FEATURE_NAMES[1]);  // two vertices only
  river.lod[0] = flat_lod({{-50, -80}, {60, 90}}, 2, uint8_t(16 + 5 * 16 + 8));
  out.push_back(river);
  SynthModel pool = next(FEATURE_NAMES[2]);  // every vertex on one line
  // Collinear points form a four-point polygon that has no area.
  pool.lod[1] = flat_lod({{-20, -10}, {0, 0}, {20, 10}, {40, 20}}, 4, uint8_t(16 + 5 * 16 + 10));
  out.push_back(pool);
  SynthModel forest = next(FEATURE_NAMES[3]);  // a coarse square, a detailed pentagon
  forest.lod[0] = flat_lod({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}}, 4, uint8_t(16 + 3 * 16 + 4));
  // The first five points form the outline; the sixth, (0, 0), becomes a point prim.
  forest.lod[1] = flat_lod({{-40, -20}, {0, -40}, {40, -20}, {30, 30}, {-30, 30}, {0, 0}}, 5, uint8_t(16 + 3 * 16 + 4));
  out.push_back(forest);
  SynthModel town = next(FEATURE_NAMES[4]);
  town.lod[1] = flat_lod({{-20, -20}, {20, -20}, {30, 0}, {20, 20}, {-20, 20}, {-30, 0}}, 6, uint8_t(16 + 8));
  out.push_back(town);
  SynthModel hill = next(FEATURE_NAMES[5]);  // a square and two points inside it
  hill.lod[1] = flat_lod({{-25, -25}, {25, -25}, {25, 25}, {-25, 25}, {5, 5}, {-10, 12}}, 4, uint8_t(16 + 7 * 16 + 6));
  out.push_back(hill);
  return out;
}

void synth_custom_world_features(SynthBytes& w) {
  // One element per feature command, each one 2000 further in x and 4000 further in z. The road's
  // heading of 360 is half the forest's 720.
  element(w, SYNTH_CMD_ROAD, 92000, 10000, 360);
  element(w, SYNTH_CMD_ROAD + 1, 94000, 14000);
  element(w, SYNTH_CMD_ROAD + 2, 96000, 18000);
  element(w, SYNTH_CMD_ROAD + 3, 98000, 22000, 720);  // a quarter turn
  element(w, SYNTH_CMD_ROAD + 4, 100000, 26000);
  element(w, SYNTH_CMD_ROAD + 5, 102000, 30000);
  element(w, SYNTH_CMD_ROAD + 4, 300500, 26000);  // past the export's edge
}

SynthBytes synth_custom_long_town_world() {
  std::vector<std::string> names;
  std::vector<SynthLocation> locations;
  // Twelve locations share the prefix "Longtown Number ". Their last field is the index into
  // names, 0..11.
  for (int k = 0; k < 12; k++) {
    names.push_back("Longtown Number " + std::to_string(k + 1));
    locations.push_back({1, 1000 * k, 1000, uint8_t(k)});
  }
  names.push_back("Lone Field");
  // After the push, names.size() - 1 is 12, so the field points at "Lone Field".
  locations.push_back({6, 5000, 5000, uint8_t(names.size() - 1)});
  SynthBytes w;
  // Nothing else is written between start and finish.
  synth_stream_start(w, locations, names);
  synth_stream_finish(w);
  return w;
}

std::string synth_custom_sixteen_tanks_json() {
  std::string objects, protects;
  // Sixteen targets, t0..t15, all at one spot. For k 0 no protect entry is added, which leaves one
  // destroy objective with count 2 plus 15 protects, 16 objectives in all.
  for (int k = 0; k < 16; k++) {
    objects += std::string(k ? ",\n" : "") + "{\"id\": \"t" + std::to_string(k) +
               "\", \"type\": \"Battle tank\", \"x\": 1000, \"z\": 2000, \"target\": true}";
    // Each protect begins with ", " because it follows the destroy entry written before it.
    if (k) protects += ", {\"type\": \"protect\", \"objects\": \"t" + std::to_string(k) + "\"}";
  }
  return "{\"format\": 1, \"title\": \"Sixteen tanks\", \"year\": 1991,\n\"objects\": [\n" + objects +
         "\n],\n\"objectives\": [{\"type\": \"destroy\", \"count\": 2}" + protects +
         "],\n\"briefing\": \"b\", \"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}\n";
}

std::string synth_custom_longest_reach_json() {
  std::string objects, objectives;
  // 255 trees plus the truck make 256 objects, and 15 protects plus the photograph make 16
  // objectives.
  for (int k = 0; k < 255; k++) objects += "{\"type\": \"TREE\", \"x\": 1, \"z\": 2},\n";
  for (int k = 0; k < 15; k++) objectives += "{\"type\": \"protect\", \"objects\": \"t\"}, ";
  objects += "{\"id\": \"t\", \"type\": \"Convoy truck (TRANSPORT)\", \"x\": -4194303, \"z\": -4194303}";
  // A million newlines before "objects" push the mission text past a million lines. Unlike the
  // other JSON builders, this text ends with no final newline.
  return "{\"format\": 1, \"title\": \"T\", \"year\": 1991,\n" + std::string(1000000, '\n') + "\"objects\": [\n" +
         objects + "\n],\n\"objectives\": [" + objectives + "{\"type\": \"photograph\", \"target\": \"t\"}],\n" +
         "\"briefing\": \"b\", \"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}";
}

std::string synth_custom_convoy_json() {
  // The mission has two variants. Waypoints and objects with a "variants" list appear only in the
  // variants listed, and the briefing and debriefing arrays hold one entry per variant. Type names
  // appear in varied case, such as "battle TANK" beside "Battle tank".
  return R"json({
  "format": 1,
  "title": "Convoy to Vessa",
  "menu_name": "Vessa convoy",
  "year": 1993,
  "variants": 2,
  "start": {"airbase": "Morlund"},
  "populate": true,
  "author": "zr44-synth",
  "$about": "every feature of the format once",
  "waypoints": [
    {"name": "Ford", "location": "Karn Ford", "dx": 500, "alt": 2000},
    {"name": "Hills", "near": "start", "dx": 8000, "dz": 20000, "alt": 3000, "variants": [0]},
    {"name": "Valley", "x": 128000, "z": 160000, "variants": [1]},
    {"name": "Home", "location": "Halvreth Field"}
  ],
  "objects": [
    {"id": "depot", "type": "Hangar", "location": "Vessa", "dx": 300, "heading": 90, "target": true, "slot": 0},
    {"id": "lead", "type": "Battle tank", "near": "depot", "dx": -2000, "dz": 500, "heading": -45, "group": "column", "slot": 1},
    {"type": "battle TANK", "near": "lead", "dx": -300, "group": "column"},
    {"type": "Convoy truck (TRUCK)", "near": "lead", "dx": -600, "group": "column", "variants": [1]},
    {"id": "sam", "type": "SAM site", "x": 184000, "z": 54000, "min_tier": 1},
    {"id": "radar", "type": "radar", "near": "sam", "dz": 400, "min_tier": 3, "variants": [0]},
    {"id": "camp", "type": "HOUSE", "location": "Karn Ford", "dz": 300, "friendly": true},
    {"id": "rescue", "type": "Helicopter", "near": "start", "dx": 1500},
    {"id": "bridge", "type": "Bridge", "location": "Dun Crossing", "group": "crossing"},
    {"type": "Transport", "x": 117000, "z": 45000, "alt": 1500, "friendly": true}
  ],
  "objectives": [
    {"type": "destroy", "targets": "column", "count": 2, "partial": 1, "required": true},
    {"type": "destroy"},
    {"type": "photograph", "target": "crossing", "photos": 2, "intact": true},
    {"type": "protect", "objects": "camp",
     "pickup": {"by": "rescue", "at": "Ford", "wait": 30,
                "messages": {"approach": "RESCUE INBOUND", "leave": "WE HAVE THEM", "home": "ALL SAFE"}}},
    {"type": "land", "waypoint": "Home"}
  ],
  "briefing": [
    "An enemy column is gathering at its depot by {place:0}. Destroy two of its tanks before they reach the hills, and the depot with them.\nPhotograph the bridge at Dun Crossing, but leave it standing. A helicopter will fly our people out of the camp at {place:2}: keep the enemy off them until it is home.\n\n\nTake off from {start}, land at {landing}. The column's call sign is {{WOLF}.",
    "An enemy column is gathering at its depot by {place:0}, with a fuel truck. Stop it in the Orsk valley: two of its tanks must burn, and the depot with them.\n\nPhotograph the bridge at Dun Crossing, but leave it standing. A helicopter will fly our people out of the camp at {place:2}: keep the enemy off them until it is home.\n\n\nTake off from {start}, land at {landing}."
  ],
  "debriefing": [
    {"success": "The column is burning, and the depot with it.", "partial": "Some of the column got away.", "failure": "The column got away from {place:0}."},
    {"success": "The valley road is closed.", "failure": "The column got through the valley."}
  ]
}
)json";
}

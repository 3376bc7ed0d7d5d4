#include "synthgame/missions.h"

#include "synthgame/ai_scripts.h"
#include "synthgame/ai_tables.h"
#include "synthgame/blobs.h"
#include "synthgame/collision_tables.h"
#include "synthgame/custom_data.h"
#include "synthgame/exe_builder.h"
#include "synthgame/mission_airdef.h"

#include <utility>

namespace {

constexpr uint8_t ATTR_TIER1 = 130;
constexpr uint8_t ATTR_TIER3 = 131;
constexpr uint8_t ATTR_OBJECTIVE = 133;
constexpr uint8_t ATTR_FRIEND = 135;
constexpr uint8_t ATTR_FLAG0 = 138;
constexpr uint8_t ATTR_FLAG1 = 139;
constexpr uint8_t CMD_POINT = 2;
constexpr uint8_t CMD_AIRFIELD = 15;

// Place names, by index.
enum Place : uint8_t {
  HALVRETH,
  MORLUND,
  VESSA,
  KARN_FORD,
  ORSK_VALLEY,
  TAMBER_PLAIN,
  DUN_CROSSING,
  FERROW_BRIDGE,
  HALVRETH_FIELD,
  MORLUND_AIR_BASE,
  GREYWATER_HILLS,
  VESSA_FORWARD_BASE,
};

SynthBytes blob(const unsigned char* data, size_t size) { return SynthBytes(data, data + size); }

// Where a mission's aircraft starts: on the home runway, which runs along z
// through the airfield point, SYNTH_HOME_RUN_UP ft short of that point
// (over 500 ft short of the home zone, where an aircraft standing still
// ends the flight), facing +z with the runway ahead. The loader puts the
// aircraft 1500 ft short (in z) of the start point; a custom mission's or
// explore's start at a base stands there, 1500 ft down the same runway
// (their landing lies at another base).
constexpr int32_t HOME_RUN_UP = SYNTH_HOME_RUN_UP;

// One piece of scenery on the ground.
void scenery(SynthBytes& w, uint8_t command, int32_t x, int32_t z, uint16_t heading = 0) {
  synth_element(w, command);
  if (heading) synth_attr_heading(w, heading);
  synth_pos_ground(w, x, z);
}

// What the worlds show around their airfields and towns, after the older
// elements so that those keep their object ids. The strip at the world's
// corner lies where the viewer puts the aircraft without a mission (0, -1500
// ft, heading 0): on the runway's take-off line left of its centre line,
// hangars and the tower ahead on the left, vehicles by the runway's edges.
void world_scenery(SynthBytes& w, int year, const std::vector<SynthPlace>& bases) {
  scenery(w, SYNTH_CMD_RUNWAY, 0, 1000);
  scenery(w, SYNTH_CMD_HANGAR, -330, -1080, 2160);
  scenery(w, SYNTH_CMD_HANGAR, -330, -920, 2160);
  scenery(w, SYNTH_CMD_TOWER, -230, -1150);
  scenery(w, SYNTH_CMD_TRUCK, -110, -1370, 300);
  scenery(w, SYNTH_CMD_TRUCK, -130, -1320, 2400);
  scenery(w, SYNTH_CMD_PARKED_TANK, 170, -1330, 150);
  scenery(w, SYNTH_CMD_PARKED_TANK, 185, -1270, 100);
  if (year > 0) scenery(w, SYNTH_CMD_PARKED_TANK, 200, -1210, 50);
  for (const auto& [x, z] : std::vector<std::pair<int32_t, int32_t>>{{-200, -600}, {260, -500}, {300, -150}, {-240, 400}})
    scenery(w, SYNTH_CMD_TREE, x, z);
  scenery(w, SYNTH_CMD_HOUSE, 600, -700, 720);
  scenery(w, SYNTH_CMD_HOUSE, 640, -560, 700);
  scenery(w, SYNTH_CMD_FIELD, -1300, 1400);
  scenery(w, SYNTH_CMD_FIELD, 1400, 2200, 1440);
  scenery(w, SYNTH_CMD_FIELD, -1300, 3800, 720);

  // The air bases: their runways lie along z, the apron west of the runway
  // (the airfield's own model) with the hangars' doors toward the runway,
  // ahead on the left of an aircraft at its start.
  for (const SynthPlace& b : bases) {
    scenery(w, SYNTH_CMD_HANGAR, b.x - 330, b.z - 940, 2160);
    scenery(w, SYNTH_CMD_HANGAR, b.x - 330, b.z - 800, 2160);
    scenery(w, SYNTH_CMD_TOWER, b.x - 280, b.z - 580);
    scenery(w, SYNTH_CMD_TRUCK, b.x - 180, b.z - 680, 1440);
    scenery(w, SYNTH_CMD_TRUCK, b.x - 200, b.z - 640, 1420);
  }
  // Towns: a few houses among fields.
  for (const SynthPlace& t : {SYNTH_HALVRETH, SYNTH_MORLUND, SYNTH_VESSA}) {
    for (int k = 0; k < 4; k++)
      scenery(w, SYNTH_CMD_HOUSE, t.x + 120 * (k % 2) - 60, t.z + 100 * (k / 2) - 50, uint16_t(720 * (k % 2)));
    scenery(w, SYNTH_CMD_FIELD, t.x + 1500, t.z, 720 * uint16_t(year));
    scenery(w, SYNTH_CMD_FIELD, t.x - 1400, t.z + 900);
  }
}

}  // namespace

void synth_home_start(SynthBytes& m, int32_t x, int32_t z) {
  synth_element(m, SYNTH_CMD_START);
  synth_pos_absolute(m, {x, 0, z + 1500 - HOME_RUN_UP});
  synth_element(m, SYNTH_CMD_LANDING);
  synth_pos_ground(m, x + SYNTH_RUNWAY_CENTRE_FT, z + SYNTH_HOME_LANDING_AHEAD);
}

std::vector<std::string> synth_place_names() {
  return {"Halvreth",      "Morlund",       "Vessa",          "Karn Ford",
          "Orsk Valley",   "Tamber Plain",  "Dun Crossing",   "Ferrow Bridge",
          "Halvreth Field", "Morlund Air Base", "Greywater Hills", "Vessa Forward Base"};
}

std::vector<SynthLocation> synth_world_locations(int year) {
  auto at = [](uint8_t type, SynthPlace p, uint8_t name) { return SynthLocation{type, p.x, p.z, name}; };
  std::vector<SynthLocation> locations = {
      at(1, SYNTH_HALVRETH, HALVRETH),         at(1, SYNTH_MORLUND, MORLUND),
      at(1, SYNTH_VESSA, VESSA),               at(2, SYNTH_KARN_FORD, KARN_FORD),
      at(2, SYNTH_ORSK_VALLEY, ORSK_VALLEY),   at(2, SYNTH_TAMBER_PLAIN, TAMBER_PLAIN),
      at(3, SYNTH_DUN_CROSSING, DUN_CROSSING), at(3, SYNTH_FERROW_BRIDGE, FERROW_BRIDGE),
      at(6, SYNTH_HALVRETH_FIELD, HALVRETH_FIELD), at(6, SYNTH_MORLUND_AIR_BASE, MORLUND_AIR_BASE),
  };
  // The forward base opens in 1993.
  if (year == 2) locations.push_back(at(6, SYNTH_VESSA_FORWARD_BASE, VESSA_FORWARD_BASE));
  locations.push_back(at(4, SYNTH_GREYWATER_HILLS, GREYWATER_HILLS));
  // Open country in the far north-west and south-east corners, and the middle.
  locations.push_back({8, 20000, 244000, 0});
  locations.push_back({8, 232000, 20000, 0});
  locations.push_back({0, 146000, 108000, 0});
  return locations;
}

SynthBytes synth_world(int year) {
  std::vector<SynthLocation> locations = synth_world_locations(year);
  SynthBytes w;
  synth_stream_start(w, locations, synth_place_names());
  struct Base {
    Place place;
    SynthPlace at;
  };
  std::vector<Base> bases = {{HALVRETH_FIELD, SYNTH_HALVRETH_FIELD}, {MORLUND_AIR_BASE, SYNTH_MORLUND_AIR_BASE}};
  if (year == 2) bases.push_back({VESSA_FORWARD_BASE, SYNTH_VESSA_FORWARD_BASE});
  // The airfield is the runway type whose box the collision world and the
  // runway tests read in world axes: heading 0, the box along z, and the
  // runway itself on it (placed by its point, so that the world's export
  // draws it).
  for (const Base& b : bases) {
    synth_element(w, CMD_AIRFIELD);
    synth_attr_place(w, b.place);
    synth_pos_ground(w, b.at.x, b.at.z);
    synth_element(w, SYNTH_CMD_RUNWAY);
    synth_pos_ground(w, b.at.x, b.at.z);
  }
  // A copse east of Halvreth.
  for (int k = 0; k < 3; k++) {
    synth_element(w, SYNTH_CMD_TREE);
    synth_pos_ground(w, SYNTH_HALVRETH.x + 4000 + 700 * k, SYNTH_HALVRETH.z + 1000 + 300 * year);
  }
  std::vector<SynthPlace> base_points;
  for (const Base& b : bases) base_points.push_back(b.at);
  world_scenery(w, year, base_points);
  if (year == 2) synth_custom_world_features(w);
  synth_stream_finish(w);
  return w;
}

SynthBytes synth_mission_recon() {
  SynthBytes m;
  synth_stream_start(m, {}, {});
  synth_cmd_title(m, "Bridge reconnaissance");
  synth_cmd_variant(m, 3);
  synth_home_start(m, SYNTH_HALVRETH_FIELD.x, SYNTH_HALVRETH_FIELD.z);
  synth_element(m, CMD_POINT);
  synth_attr_slot(m, 1);
  synth_attr_place(m, HALVRETH);
  synth_pos_ground(m, SYNTH_HALVRETH.x, SYNTH_HALVRETH.z);
  // The bridge: named in variants 0 and 1, a scouted location in variant 2.
  const struct {
    Place place;
    int32_t x, z;
  } named[2] = {{DUN_CROSSING, SYNTH_DUN_CROSSING.x, SYNTH_DUN_CROSSING.z},
                {FERROW_BRIDGE, SYNTH_FERROW_BRIDGE.x, SYNTH_FERROW_BRIDGE.z}};
  for (uint8_t v = 0; v < 2; v++) {
    synth_element(m, SYNTH_CMD_BRIDGE);
    synth_attr_variant(m, v);
    synth_attr_slot(m, 0);
    synth_attr(m, ATTR_OBJECTIVE);
    synth_attr_place(m, named[v].place);
    synth_pos_absolute(m, {named[v].x, 0, named[v].z});
    synth_element(m, CMD_POINT);
    synth_attr_variant(m, v);
    synth_attr_slot(m, 2);
    synth_attr_place(m, named[v].place);
    synth_pos_slot(m, 0, {0, 0, 0});
  }
  synth_element(m, SYNTH_CMD_BRIDGE);
  synth_attr_variant(m, 2);
  synth_attr_slot(m, 0);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_pos_location(m, 3);
  // SAM sites guarding the bridge: one, a second from tier 1 (in slot 3,
  // so that the briefing can tell one from several) and a third from tier
  // 3; and a scout car that patrols round the bridge, 1500 ft out, for
  // eight laps of ten minutes, then stops.
  SynthBytes patrol;
  const int32_t corners[4][2] = {{1500, 1500}, {-1500, 1500}, {-1500, -1500}, {1500, -1500}};
  for (int lap = 0; lap < 8; lap++)
    for (const auto& [x, z] : corners) synth_ai_fly_to_slot(patrol, SYNTH_AI_UNTIL_ARRIVAL, 0, {x, 0, z});
  synth_ai_end(patrol);
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_attr_heading(m, 1440);
  synth_pos_slot(m, 0, {2000, 0, 1500});
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_attr(m, ATTR_TIER1);
  synth_attr_slot(m, 3);
  synth_pos_previous(m, {1000, 0, 0});
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_attr(m, ATTR_TIER3);
  synth_pos_previous(m, {1000, 0, 0});
  synth_element(m, SYNTH_CMD_VEHICLE);
  synth_attr_heading(m, 1440);
  synth_attr_script(m, patrol);
  synth_pos_slot(m, 0, {2000, 0, 1700});
  // The flight starts on waypoint 1, the bridge.
  synth_waypoint(m, 1, "TARGET");
  synth_pos_slot(m, 0, {0, 0, 0});
  synth_waypoint(m, 0, "HOME");
  synth_pos_ground(m, SYNTH_HALVRETH_FIELD.x, SYNTH_HALVRETH_FIELD.z);
  synth_marker(m, "Bridge");
  synth_pos_slot(m, 0, {0, 0, 500});
  synth_cmd_scatter(m);
  synth_stream_finish(m, {blob(mission_recon_bin, mission_recon_bin_size)});
  return m;
}

SynthBytes synth_mission_tanks() {
  SynthBytes m;
  synth_stream_start(m, {}, {});
  synth_cmd_title(m, "Stop the tank column");
  synth_cmd_variant(m, 2);
  synth_home_start(m, SYNTH_MORLUND_AIR_BASE.x, SYNTH_MORLUND_AIR_BASE.z);
  synth_element(m, CMD_POINT);
  synth_attr_slot(m, 3);
  synth_attr_place(m, KARN_FORD);
  synth_pos_ground(m, SYNTH_KARN_FORD.x, SYNTH_KARN_FORD.z);
  // The lead tank drives to the ford (slot 3's point) and ends its script
  // there; the rest of the column follows it in line, 300 ft apart, until
  // it stops, and stops with it. With their scripts ended they fight where
  // they stand.
  SynthBytes drive;
  synth_ai_fly_to_slot(drive, SYNTH_AI_UNTIL_ARRIVAL, 3, {0, 0, 0});
  synth_ai_end(drive);
  auto follow = [](uint16_t lead_slot, int16_t dx) {
    SynthBytes s;
    synth_ai_formation(s, SYNTH_AI_FOR_EVER, lead_slot, dx, 0, 0);
    return s;
  };
  // Variant 0: the column at a field the loader picks; the two lead tanks
  // are the objectives.
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 0);
  synth_attr_slot(m, 1);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr_script(m, drive);
  synth_pos_location(m, 2);
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 0);
  synth_attr_slot(m, 0);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr_script(m, follow(1, 300));
  synth_pos_previous(m, {300, 0, 0});
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 0);
  synth_attr_slot(m, 2);
  synth_attr(m, ATTR_FLAG0);
  synth_attr_script(m, follow(1, 600));
  synth_pos_previous(m, {300, 0, 0});
  // Variant 1: the column in the Orsk valley; the three lead tanks are the
  // objectives.
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 1);
  synth_attr_slot(m, 0);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr_script(m, drive);
  synth_pos_absolute(m, {SYNTH_ORSK_VALLEY.x, 0, SYNTH_ORSK_VALLEY.z});
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 1);
  synth_attr_slot(m, 1);
  synth_attr_place(m, ORSK_VALLEY);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr(m, ATTR_FLAG1);
  synth_attr_script(m, follow(0, 300));
  synth_pos_slot(m, 0, {300, 0, 0});
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 1);
  synth_attr_slot(m, 4);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr_script(m, follow(0, 600));
  synth_pos_slot(m, 0, {600, 0, 0});
  // Veterans (tier 3) meet a fourth tank at the column's end; from tier 1 a
  // SAM site covers the ford.
  for (uint8_t v = 0; v < 2; v++) {
    synth_element(m, SYNTH_CMD_TANK);
    synth_attr_variant(m, v);
    synth_attr(m, ATTR_TIER3);
    synth_attr_script(m, follow(v == 0 ? 1 : 0, 900));
    synth_pos_previous(m, {300, 0, 0});
  }
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_attr(m, ATTR_TIER1);
  synth_pos_ground(m, SYNTH_KARN_FORD.x + 2000, SYNTH_KARN_FORD.z + 2000);
  synth_cmd_scatter(m);
  // Landmarks ahead of the take-off from the air base (toward +z from its
  // start), beyond its tower and hangars: a two-storey house 6500 ft out, a
  // bridge across the way at 9000 and a wrecked bunker at 11000 (after the
  // scattered objects, so that their ids stay).
  const int32_t sx = SYNTH_MORLUND_AIR_BASE.x, sz = SYNTH_MORLUND_AIR_BASE.z - HOME_RUN_UP;
  scenery(m, SYNTH_CMD_HOUSE2, sx - 400, sz + 6500);
  synth_element(m, SYNTH_CMD_BRIDGE);
  synth_attr_heading(m, 2160);
  synth_pos_ground(m, sx + 600, sz + 9000);
  scenery(m, SYNTH_CMD_BUNKER_WRECK, sx - 800, sz + 11000, 720);
  // The flight starts on waypoint 1, the ford.
  synth_waypoint(m, 0, "HOME");
  synth_pos_ground(m, SYNTH_MORLUND_AIR_BASE.x, SYNTH_MORLUND_AIR_BASE.z);
  synth_waypoint(m, 1, "KARN FORD");
  synth_pos_slot(m, 3, {0, 0, 0});
  synth_stream_finish(m, {blob(mission_tanks_bin, mission_tanks_bin_size)});
  return m;
}

SynthBytes synth_mission_escort() {
  SynthBytes m;
  synth_stream_start(m, {}, {});
  synth_cmd_title(m, "Escort the transport");
  synth_cmd_variant3(m, 2);
  synth_cmd_flag(m, 139);
  // The battle box, south of Morlund over the transport's way in: x min,
  // x max, z min, z max.
  synth_cmd_target_area(m, SYNTH_MORLUND.x - 2000, SYNTH_MORLUND.x + 6000, SYNTH_MORLUND.z - 12000,
                        SYNTH_MORLUND.z + 4000);
  synth_cmd_path(m, {{0, 0, 0}, {100, 0, 100}}, {{1, 2, 3}});
  synth_u8(m, 129);
  synth_u8(m, 1);
  synth_u8(m, 130);
  synth_u8(m, 2);
  synth_u8(m, 134);
  synth_u8(m, 3);
  synth_home_start(m, SYNTH_MORLUND_AIR_BASE.x, SYNTH_MORLUND_AIR_BASE.z);
  synth_element(m, CMD_POINT);
  synth_attr_slot(m, 1);
  synth_attr_place(m, MORLUND);
  synth_pos_ground(m, SYNTH_MORLUND.x, SYNTH_MORLUND.z);
  synth_element(m, CMD_POINT);
  synth_attr_slot(m, 2);
  synth_attr_place(m, VESSA);
  synth_pos_ground(m, SYNTH_VESSA.x, SYNTH_VESSA.z);
  // The transport flies from Vessa to Morlund and lands at the air base;
  // where it starts depends on the year and the variant3 pick. It circles
  // over Vessa for two minutes, the time a fighter from the air base takes to
  // get there, flies to Morlund at 3000 ft, then round to the approach 10000
  // ft south of the air base at 1000 ft, the way its return to an airfield
  // goes, lands on the runway and tells the mission (event 0) once it has
  // stopped. The points are slot 1's (Morlund's) and slot 2's (Vessa's).
  const int32_t bx = SYNTH_MORLUND_AIR_BASE.x - SYNTH_MORLUND.x, bz = SYNTH_MORLUND_AIR_BASE.z - SYNTH_MORLUND.z;
  SynthBytes route;
  synth_ai_fly_to_slot(route, 120, 2, {0, 3000, 0});
  synth_ai_fly_to_slot(route, SYNTH_AI_UNTIL_ARRIVAL, 1, {0, 3000, 0});
  synth_ai_fly_to_slot(route, SYNTH_AI_UNTIL_ARRIVAL, 1, {bx, 1000, bz - 10000});
  synth_ai_land_at_slot(route, SYNTH_AI_UNTIL_ARRIVAL, 1, bx, bz - 1000);
  synth_ai_event(route, 0);
  synth_ai_stop(route, SYNTH_AI_FOR_EVER);
  synth_element(m, SYNTH_CMD_TRANSPORT);
  synth_attr_slot(m, 0);
  synth_attr(m, ATTR_FRIEND);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr_heading(m, 2160);
  synth_attr_script(m, route);
  const int32_t vx = SYNTH_VESSA.x, vz = SYNTH_VESSA.z;
  synth_pos_per_year(m, {{vx, 3000, vz},
                         {vx + 1000, 3500, vz + 1000},
                         {vx - 1000, 3000, vz - 1000},
                         {vx + 500, 4000, vz + 500},
                         {vx - 2000, 2500, vz - 2000},
                         {vx + 2000, 4500, vz + 2000}});
  // A SAM site by the transport's way, placed from the start: 4000 ft east
  // of the air base and 50000 ft north of it, east of Morlund.
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_pos_start(m, {4000, 0, 50000 + HOME_RUN_UP});
  synth_waypoint(m, 0, "VESSA");
  synth_pos_slot(m, 2, {0, 0, 0});
  synth_waypoint(m, 1, "MORLUND");
  synth_pos_slot(m, 1, {0, 0, 0});
  // Home is the air base, not Halvreth.
  synth_waypoint(m, 2, "HOME");
  synth_pos_ground(m, SYNTH_MORLUND_AIR_BASE.x, SYNTH_MORLUND_AIR_BASE.z);
  synth_stream_finish(m, {blob(mission_escort_bin, mission_escort_bin_size)});
  return m;
}

SynthBytes synth_scenario_bin() {
  SynthBytes out;
  for (const SynthBytes& r : {synth_scenario_record("Bridge reconnaissance", "recon.s", 0x3),
                              synth_scenario_record("Stop the tank column", "tanks.s", 0x6),
                              synth_scenario_record("Escort the transport", "escort.s", 0x7),
                              synth_scenario_record("Break the air defence", "airdef.s", 0x7)})
    out.insert(out.end(), r.begin(), r.end());
  return out;
}

std::vector<SynthArchiveEntry> synth_mission_entries() {
  return {
      {"1991.w", synth_world(0), true},         {"1992.w", synth_world(1), true},
      {"1993.w", synth_world(2), false},        {"recon.s", synth_mission_recon(), true},
      {"tanks.s", synth_mission_tanks(), false}, {"escort.s", synth_mission_escort(), true},
      {"airdef.s", synth_mission_airdef(), false}, {"scenario.bin", synth_scenario_bin(), false},
  };
}

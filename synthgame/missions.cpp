#include "synthgame/missions.h"

#include "synthgame/ai_tables.h"
#include "synthgame/blobs.h"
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

// Where a mission's aircraft starts: on the home runway, which runs along x,
// this far toward +x from the airfield point (outside the home zone, where an
// aircraft standing still ends the flight), facing -x with the runway ahead.
// The loader puts the aircraft 1500 ft short (in z) of the start point.
constexpr int32_t HOME_RUN_UP = 2800;

// One piece of scenery on the ground.
void scenery(SynthBytes& w, uint8_t command, int32_t x, int32_t z, uint16_t heading = 0) {
  synth_element(w, command);
  if (heading) synth_attr_heading(w, heading);
  synth_pos_ground(w, x, z);
}

// What the worlds show around their airfields and towns, after the older
// elements so that those keep their object ids. The strip at the world's
// corner lies where the viewer puts the aircraft without a mission (0, -1500
// ft, heading 0): on the runway left of its centre line, hangars and the
// tower ahead on the left, vehicles by the runway's edges.
void world_scenery(SynthBytes& w, int year, const std::vector<std::pair<int32_t, int32_t>>& bases) {
  scenery(w, SYNTH_CMD_RUNWAY, 40, 1000);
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

  // The air bases: their runways lie along x, the apron on the +z side.
  for (const auto& [x, z] : bases) {
    scenery(w, SYNTH_CMD_HANGAR, x - 1000, z + 330, 1440);
    scenery(w, SYNTH_CMD_HANGAR, x - 840, z + 330, 1440);
    scenery(w, SYNTH_CMD_TOWER, x - 600, z + 280);
    scenery(w, SYNTH_CMD_TRUCK, x - 700, z + 200, 720);
    scenery(w, SYNTH_CMD_TRUCK, x - 660, z + 220, 700);
  }
  // Towns: a few houses among fields.
  const int32_t towns[3][2] = {{10000, 20000}, {30000, 26000}, {52000, 14000}};
  for (const auto& t : towns) {
    for (int k = 0; k < 4; k++)
      scenery(w, SYNTH_CMD_HOUSE, t[0] + 120 * (k % 2) - 60, t[1] + 100 * (k / 2) - 50, uint16_t(720 * (k % 2)));
    scenery(w, SYNTH_CMD_FIELD, t[0] + 1500, t[1], 720 * uint16_t(year));
    scenery(w, SYNTH_CMD_FIELD, t[0] - 1400, t[1] + 900);
  }
}

}  // namespace

void synth_home_start(SynthBytes& m, int32_t x, int32_t z) {
  synth_element(m, SYNTH_CMD_START);
  synth_attr_heading(m, 720);
  synth_pos_absolute(m, {x + HOME_RUN_UP, 0, z + 1500});
  synth_element(m, SYNTH_CMD_LANDING);
  synth_pos_ground(m, x, z);
}

std::vector<std::string> synth_place_names() {
  return {"Halvreth",      "Morlund",       "Vessa",          "Karn Ford",
          "Orsk Valley",   "Tamber Plain",  "Dun Crossing",   "Ferrow Bridge",
          "Halvreth Field", "Morlund Air Base", "Greywater Hills", "Vessa Forward Base"};
}

std::vector<SynthLocation> synth_world_locations(int year) {
  std::vector<SynthLocation> locations = {
      {1, 10000, 20000, HALVRETH},       {1, 30000, 26000, MORLUND},       {1, 52000, 14000, VESSA},
      {2, 18000, 40000, KARN_FORD},      {2, 36000, 44000, ORSK_VALLEY},   {2, 60000, 38000, TAMBER_PLAIN},
      {3, 24000, 52000, DUN_CROSSING},   {3, 44000, 56000, FERROW_BRIDGE}, {6, 12000, 8000, HALVRETH_FIELD},
      {6, 32000, 12000, MORLUND_AIR_BASE},
  };
  // The forward base opens in 1993.
  if (year == 2) locations.push_back({6, 56000, 20000, VESSA_FORWARD_BASE});
  locations.push_back({4, 70000, 60000, GREYWATER_HILLS});
  locations.push_back({8, 5000, 70000, 0});
  locations.push_back({8, 65000, 5000, 0});
  locations.push_back({0, 40000, 30000, 0});
  return locations;
}

SynthBytes synth_world(int year) {
  std::vector<SynthLocation> locations = synth_world_locations(year);
  SynthBytes w;
  synth_stream_start(w, locations, synth_place_names());
  struct Base {
    Place place;
    int32_t x, z;
  };
  std::vector<Base> bases = {{HALVRETH_FIELD, 12000, 8000}, {MORLUND_AIR_BASE, 32000, 12000}};
  if (year == 2) bases.push_back({VESSA_FORWARD_BASE, 56000, 20000});
  // The airfield is the runway type whose box the collision world and the
  // runway tests read in world axes: heading 0, the box along x.
  for (const Base& b : bases) {
    synth_element(w, CMD_AIRFIELD);
    synth_attr_place(w, b.place);
    synth_pos_ground(w, b.x, b.z);
    synth_element(w, SYNTH_CMD_RUNWAY);
    synth_attr_heading(w, 720);
    synth_pos_previous(w, {0, 0, 0});
  }
  for (int k = 0; k < 3; k++) {
    synth_element(w, SYNTH_CMD_TREE);
    synth_pos_ground(w, 14000 + 700 * k, 21000 + 300 * year);
  }
  std::vector<std::pair<int32_t, int32_t>> base_points;
  for (const Base& b : bases) base_points.push_back({b.x, b.z});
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
  synth_home_start(m, 12000, 8000);
  synth_element(m, CMD_POINT);
  synth_attr_slot(m, 1);
  synth_attr_place(m, HALVRETH);
  synth_pos_ground(m, 10000, 20000);
  // The bridge: named in variants 0 and 1, a scouted location in variant 2.
  const struct {
    Place place;
    int32_t x, z;
  } named[2] = {{DUN_CROSSING, 24000, 52000}, {FERROW_BRIDGE, 44000, 56000}};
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
  // A SAM site guarding the bridge, and a vehicle patrolling around it.
  SynthBytes patrol;
  synth_script_move(patrol, 0, 248, {0, 200, -1000});
  synth_script_move_xz(patrol, 30, 243, 1000, 0);
  synth_script_step(patrol, 60, 21, {1, 0, 0, 0, 0, 0, 0, 0});
  synth_script_step(patrol, 90, 239, {'H', 'O', 'L', 'D', 0});
  synth_script_step(patrol, 120, 0);
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_attr_heading(m, 1440);
  synth_pos_slot(m, 0, {2000, 0, 1500});
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_attr(m, ATTR_TIER1);
  synth_pos_previous(m, {1000, 0, 0});
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_attr(m, ATTR_TIER3);
  synth_pos_previous(m, {1000, 0, 0});
  synth_element(m, SYNTH_CMD_VEHICLE);
  synth_attr_heading(m, 1440);
  synth_attr_script(m, patrol);
  synth_pos_slot(m, 0, {2000, 0, 1700});
  synth_waypoint(m, 0, "TARGET");
  synth_pos_slot(m, 0, {0, 0, 0});
  synth_waypoint(m, 1, "HOME");
  synth_pos_ground(m, 12000, 8000);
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
  synth_cmd_flag(m, 137);
  synth_home_start(m, 32000, 12000);
  synth_element(m, CMD_POINT);
  synth_attr_slot(m, 3);
  synth_attr_place(m, KARN_FORD);
  synth_pos_ground(m, 18000, 40000);
  // The lead tank drives towards the ford and reports to slot 3's object.
  SynthBytes drive;
  synth_script_move(drive, 0, 253, {0, 0, 2000});
  synth_script_step(drive, 0, 21, {3, 0, 0, 0, 0, 0, 0, 0});
  synth_script_step(drive, 10, 9);
  synth_script_move_xz(drive, 20, 246, 500, 500);
  synth_script_step(drive, 40, 255);
  // Variant 0: the column at a field the loader picks.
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
  synth_pos_previous(m, {300, 0, 0});
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 0);
  synth_attr_slot(m, 2);
  synth_attr(m, ATTR_FLAG0);
  synth_pos_previous(m, {300, 0, 0});
  // Variant 1: the column in the Orsk valley.
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 1);
  synth_attr_slot(m, 0);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr_script(m, drive);
  synth_pos_absolute(m, {36000, 0, 44000});
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 1);
  synth_attr_slot(m, 1);
  synth_attr_place(m, ORSK_VALLEY);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr(m, ATTR_FLAG1);
  synth_pos_slot(m, 0, {300, 0, 0});
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr_variant(m, 1);
  synth_attr_slot(m, 2);
  synth_pos_slot(m, 0, {600, 0, 0});
  // Veterans meet a fourth tank and a SAM site.
  synth_element(m, SYNTH_CMD_TANK);
  synth_attr(m, ATTR_TIER3);
  synth_pos_previous(m, {300, 0, 0});
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_attr(m, ATTR_TIER1);
  synth_pos_ground(m, 20000, 42000);
  synth_cmd_scatter(m);
  // Landmarks ahead of the take-off from the air base (34800, 12000, toward
  // -x), beyond its tower and hangars: a two-storey house 6500 ft out, a
  // bridge at 9000 and a wrecked bunker at 11000 (after the scattered
  // objects, so that their ids stay).
  scenery(m, SYNTH_CMD_HOUSE2, 28300, 11600, 720);
  synth_element(m, SYNTH_CMD_BRIDGE);
  synth_pos_ground(m, 25800, 12600);
  scenery(m, SYNTH_CMD_BUNKER_WRECK, 23800, 11200);
  // The flight starts on waypoint 1, the ford.
  synth_waypoint(m, 0, "HOME");
  synth_pos_ground(m, 32000, 12000);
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
  synth_cmd_target_area(m, 30000, 34000, 20000, 28000);  // x min, x max, z min, z max
  synth_cmd_path(m, {{0, 0, 0}, {100, 0, 100}}, {{1, 2, 3}});
  synth_u8(m, 129);
  synth_u8(m, 1);
  synth_u8(m, 130);
  synth_u8(m, 2);
  synth_u8(m, 134);
  synth_u8(m, 3);
  synth_home_start(m, 32000, 12000);
  synth_element(m, CMD_POINT);
  synth_attr_slot(m, 1);
  synth_attr_place(m, MORLUND);
  synth_pos_ground(m, 30000, 26000);
  synth_element(m, CMD_POINT);
  synth_attr_slot(m, 2);
  synth_attr_place(m, VESSA);
  synth_pos_ground(m, 52000, 14000);
  // The transport flies from Vessa to Morlund; where it starts depends on
  // the year and the variant3 pick.
  SynthBytes route;
  synth_script_move(route, 0, 250, {0, 3000, 0});
  synth_script_move(route, 60, 249, {0, 3000, 0});
  synth_script_step(route, 120, 21, {2, 0, 0, 0, 0, 0, 0, 0});
  synth_script_step(route, 180, 241);
  synth_element(m, SYNTH_CMD_TRANSPORT);
  synth_attr_slot(m, 0);
  synth_attr(m, ATTR_FRIEND);
  synth_attr(m, ATTR_OBJECTIVE);
  synth_attr_heading(m, 2160);
  synth_attr_script(m, route);
  synth_pos_per_year(m, {{52000, 3000, 14000},
                         {53000, 3500, 15000},
                         {51000, 3000, 13000},
                         {52500, 4000, 14500},
                         {50000, 2500, 12000},
                         {54000, 4500, 16000}});
  synth_element(m, SYNTH_CMD_SAM_SITE);
  synth_pos_start(m, {4000 - HOME_RUN_UP, 0, 20000 - 1500});
  synth_waypoint(m, 0, "VESSA");
  synth_pos_slot(m, 2, {0, 0, 0});
  synth_waypoint(m, 1, "MORLUND");
  synth_pos_slot(m, 1, {0, 0, 0});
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

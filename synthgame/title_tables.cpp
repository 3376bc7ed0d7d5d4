#include "synthgame/title_tables.h"

#include <cstring>

#include "synthgame/model_builder.h"

namespace {

uint8_t shade(int ramp, int level) { return uint8_t(16 + ramp * 16 + level); }

SynthPrim flat(std::vector<int> verts, uint8_t colour) {
  SynthPrim p;
  p.kind = SYNTH_PRIM_POLYGON;
  p.rule = SYNTH_FACE_ALWAYS;  // they spin: seen from both sides
  p.colour = colour;
  p.verts = std::move(verts);
  return p;
}

SynthModel model(const char* name, uint16_t desc, int8_t scale, SynthLod lod) {
  SynthModel m;
  m.name = name;
  m.desc = desc;
  m.scale_shift = scale;
  m.far = 64;
  m.lod_distance = 64;
  m.priority = 0x80;
  m.lod[1] = std::move(lod);
  return m;
}

// The upper half of the logo: a white wing 240 ft wide above the centre,
// with a red stripe; units of 2 ft.
SynthModel upper() {
  SynthLod l;
  l.verts = {{-60, 12, 0}, {60, 12, 0}, {40, 36, 0}, {-40, 36, 0}, {-50, 18, 0}, {50, 18, 0}, {46, 22, 0}, {-46, 22, 0}};
  l.prims = {flat({0, 1, 2, 3}, shade(0, 14)), flat({4, 5, 6, 7}, shade(1, 8))};
  return model("tlogo1", SYNTH_DESC_TITLE_UPPER, 2, l);
}

// The lower half: a blue chevron below the centre.
SynthModel lower() {
  SynthLod l;
  l.verts = {{-60, -8, 0}, {0, -20, 0}, {60, -8, 0}, {60, -20, 0}, {0, -40, 0}, {-60, -20, 0}};
  l.prims = {flat({0, 1, 2, 3, 4, 5}, shade(5, 9))};
  return model("tlogo2", SYNTH_DESC_TITLE_LOWER, 2, l);
}

// An orange sun, a disc 60 ft across; units of 1 ft.
SynthModel sun() {
  SynthLod l;
  l.verts = {{0, 0, 0}};
  SynthPrim d;
  d.kind = SYNTH_PRIM_DISC;
  d.colour = shade(7, 10);
  d.verts = {0};
  d.radius = 30;
  l.prims = {d};
  return model("tsun", SYNTH_DESC_TITLE_SUN, 1, l);
}

// A missile 40 ft long with four fins; units of half a foot.
SynthModel missile() {
  SynthLod l;
  l.verts = {{0, 0, 40},  {3, 0, 28},  {0, 3, 28},  {-3, 0, 28}, {0, -3, 28}, {3, 0, -40}, {0, 3, -40},
             {-3, 0, -40}, {0, -3, -40}, {12, 0, -40}, {0, 12, -40}, {-12, 0, -40}, {0, -12, -40}, {0, 0, -26}};
  const uint8_t body = shade(0, 13), nose = shade(1, 8), fin = shade(0, 7);
  l.prims = {flat({0, 1, 2}, nose), flat({0, 2, 3}, nose), flat({0, 3, 4}, nose), flat({0, 4, 1}, nose),
             flat({1, 2, 6, 5}, body), flat({2, 3, 7, 6}, body), flat({3, 4, 8, 7}, body), flat({4, 1, 5, 8}, body),
             flat({13, 9, 5}, fin), flat({13, 10, 6}, fin), flat({13, 11, 7}, fin), flat({13, 12, 8}, fin)};
  return model("tmissile", SYNTH_DESC_TITLE_MISSILE, 0, l);
}

// The player's descriptor draws as the jet: the jet's model under the name
// "player". The collision world's fields of that descriptor (radius, flags,
// box) are written after it (collision_tables.cpp).
SynthModel player_jet() {
  for (SynthModel& m : synth_type_models()) {
    if (m.desc != SYNTH_DESC_ZR44) continue;
    m.name = "player";
    m.desc = SYNTH_DESC_PLAYER;
    m.height = 0;  // the mission object's rest height stays 0
    return m;
  }
  return {};
}

std::vector<SynthModel> title_models() { return {upper(), lower(), sun(), missile(), player_jet()}; }

}  // namespace

std::vector<std::string> synth_title_texts() {
  // A line apart, and two between the groups: the scroller shows a text 8
  // rows below the one before it, and the texts then fill most of its run.
  return {"ZR-44 HALVRETH",
          "",
          "COMBAT FLIGHT SIMULATOR",
          "",
          "",
          "THREE CAMPAIGNS",
          "",
          "1991  1992  1993",
          "",
          "",
          "FLY THE ZR-44",
          "",
          "OVER THE HALVRETH",
          "",
          "",
          "PHOTOGRAPH THE BRIDGES",
          "",
          "STOP THE TANK COLUMNS",
          "",
          "ESCORT THE TRANSPORTS",
          "",
          "SILENCE THE SAM SITES",
          "",
          "",
          "EARN YOUR STARS AND MEDALS",
          "",
          "",
          "THE FRONT NEEDS PILOTS",
          "",
          "ENROL AT HALVRETH FIELD",
          "",
          "",
          "A SYNTHETIC GAME FOR ZEMBREL",
          "",
          "",
          "PRESS ANY KEY"};
}

void synth_title_tables_place(SynthExe& exe) {
  for (int k = 0; k < 8; k++) synth_exe_ds_u8(exe, uint16_t(SYNTH_TITLE_EVENTS + 2 * k), SYNTH_TITLE_EVENT_SECONDS[k]);
  for (int k = 0; k < 8; k++) synth_exe_ds_u16(exe, uint16_t(SYNTH_TITLE_RAYS + 2 * k), uint16_t(360 * k + 180));
  const uint16_t xs[3] = {60, 44, 28}, ys[3] = {0, 2, 4};
  for (int k = 0; k < 3; k++) {
    synth_exe_ds_u16(exe, uint16_t(SYNTH_TITLE_OFFSET_X + 2 * k), xs[k]);
    synth_exe_ds_u16(exe, uint16_t(SYNTH_TITLE_OFFSET_Y + 2 * k), ys[k]);
  }
  const uint8_t patterns[8] = {0x14, 0x5A, 0xEB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int k = 0; k < 8; k++) synth_exe_ds_u8(exe, uint16_t(SYNTH_TITLE_PATTERNS + 2 * k), patterns[k]);
  uint16_t at = SYNTH_TITLE_TEXTS;
  int k = 0;
  for (const std::string& t : synth_title_texts()) {
    synth_exe_ds_u16(exe, uint16_t(SYNTH_TITLE_TEXT_LIST + 2 * k++), at);
    synth_exe_ds_string(exe, at, t);
    at = uint16_t(at + t.size() + 1);
  }
  synth_exe_ds_u16(exe, uint16_t(SYNTH_TITLE_TEXT_LIST + 2 * k), 0);

  uint16_t cursor = 0;
  int index = SYNTH_TITLE_TYPE_INDEX;
  for (const SynthModel& m : title_models()) {
    synth_model_place(exe, m, SYNTH_TITLE_MODEL_PARAGRAPH, &cursor);
    synth_exe_type(exe, index++, m.desc);
  }
}

std::vector<SynthArchiveEntry> synth_title_pnt_entries() {
  std::vector<SynthArchiveEntry> out;
  for (const SynthModel& m : title_models()) out.push_back({m.name + ".pnt", synth_model_pnt(m), false});
  return out;
}

// Random model data and .pnt files through model_get, render_frame and the
// hi-res pass: under the sanitizers nothing may read or write out of bounds,
// overflow or hang. A fixed number of rounds from a fixed seed.
#include <gtest/gtest.h>

#include <random>

#include "render/rhd.h"
#include "tests/render/render_fixture.h"

namespace {

// Number of type slots filled in each image; each slot has its descriptor at desc_of(k).
constexpr int TYPES = 8;
constexpr int ROUNDS = 100;
// Linear byte address of the model paragraph: the paragraph number times 16.
constexpr uint32_t DATA = uint32_t(SYNTH_MODEL_PARAGRAPH) * 16;
constexpr uint32_t DATA_SIZE = 0x2000;

// Summed over every round and checked at the end, so the run must draw at least one primitive
// overall.
long g_prims = 0;  // primitives drawn in all rounds
// Descriptors lie 0x80 bytes apart from 0xE000; the 0x50 random bytes written to each cannot reach
// the next one.
uint16_t desc_of(int k) { return uint16_t(0xE000 + 0x80 * k); }

// Mostly sane headers around random bytes, sometimes random through and through.
void random_models(std::mt19937& gen, SynthExe& exe, std::vector<SynthArchiveEntry>& pnts) {
  auto byte = [&]() { return uint8_t(gen()); };
  // The whole model region is random first, and the headers and names are then written over it.
  for (uint32_t k = 0; k < DATA_SIZE; k++) synth_exe_u8(exe, DATA + k, byte());
  // In one round out of four the sane header fields and .pnt table offsets are skipped, leaving
  // random descriptor words.
  const bool wild = gen() % 4 == 0;
  for (int k = 0; k < TYPES; k++) {
    const uint16_t d = desc_of(k);
    for (int b = 0; b < 0x50; b++) synth_exe_ds_u8(exe, uint16_t(d + b), byte());
    synth_exe_type(exe, k, d);
    // Names sit at 0x1F00 + 8k inside the random region; "f7" plus its terminator ends at 0x1F3A,
    // below DATA_SIZE.
    const uint16_t name_at = uint16_t(0x1F00 + 8 * k);
    const std::string name = "f" + std::to_string(k);
    synth_exe_ds_u16(exe, uint16_t(d + 0x1E), name_at);
    synth_exe_ds_u16(exe, uint16_t(d + 0x22), SYNTH_MODEL_PARAGRAPH);
    synth_exe_bytes(exe, DATA + name_at, name.c_str(), name.size() + 1);
    if (!wild) {
      synth_exe_ds_u16(exe, uint16_t(d + 14), uint16_t(20 + gen() % 200));  // far
      synth_exe_ds_u16(exe, uint16_t(d + 16), uint16_t(gen() % 40));        // LOD
      // The two words at 18 and 20 are kept under 0x1E00, so they start before the names.
      synth_exe_ds_u16(exe, uint16_t(d + 18), uint16_t(gen() % 0x1E00));
      synth_exe_ds_u16(exe, uint16_t(d + 20), uint16_t(gen() % 0x1E00));
      // gen() % 7 - 2 gives -2..4, stored as a byte, so negative shifts appear as 0xFE and 0xFF.
      synth_exe_ds_u8(exe, uint16_t(d + 12), uint8_t(int(gen() % 7) - 2));  // scale shift
      synth_exe_ds_u16(exe, uint16_t(d + 22), uint16_t(gen() % 24));         // size class
    }
    // The .pnt: random tables, usually inside the file.
    const size_t size = 18 + gen() % 900;
    // At least 18 bytes, so the header words written below, at bytes 2..9, always fit.
    std::vector<uint8_t> pnt(size);
    for (uint8_t& b : pnt) b = byte();
    if (!wild) {
      // For each level, the word at 2 + 2 * lod gives the vertex table's offset and the word at 6
      // + 2 * lod a second table's offset, a whole number of six-byte vertices later. Either can
      // still lie past the file's end.
      for (int lod = 0; lod < 2; lod++) {
        const uint16_t verts = uint16_t(18 + gen() % 300);
        const uint16_t parents = uint16_t(verts + 6 * (gen() % 40));
        pnt[2 + 2 * size_t(lod)] = uint8_t(verts);
        pnt[3 + 2 * size_t(lod)] = uint8_t(verts >> 8);
        pnt[6 + 2 * size_t(lod)] = uint8_t(parents);
        pnt[7 + 2 * size_t(lod)] = uint8_t(parents >> 8);
      }
    }
    pnts.push_back({name + ".pnt", pnt, gen() % 2 == 0});
  }
}

// A model that is mostly well formed: random vertices, primitives and BSP
// nodes (cycles included), then a few of its bytes flipped.
void random_structured(std::mt19937& gen, SynthExe& exe, std::vector<SynthArchiveEntry>& pnts, uint16_t* cursor) {
  SynthModel m;
  // Types are drawn with repeats, so some types may get no model or .pnt in a round, and model_get
  // may return null for them.
  const int k = int(gen() % TYPES);
  m.desc = desc_of(k);
  m.name = "f" + std::to_string(k);
  m.far = uint16_t(20 + gen() % 100);
  m.lod_distance = uint16_t(gen() % 30);
  m.scale_shift = int8_t(int(gen() % 4) - 1);
  for (int l = 0; l < 2; l++) {
    // One level in five is left out, so a model can have neither level.
    if (gen() % 5 == 0) continue;
    SynthLod lod;
    const int nv = 1 + int(gen() % 40);
    // range is a power of two from 1 to 16384, so coord() gives -range..range-1 and stays within
    // int16.
    const int range = 1 << (gen() % 15);
    auto coord = [&]() { return int16_t(int(gen() % uint32_t(2 * range)) - range); };
    for (int v = 0; v < nv; v++) {
      const int16_t x = coord(), y = coord(), z = coord();
      // In one vertex out of three the parent is 255; otherwise it is 0..nv + 1 and may name a
      // vertex past the last one.
      lod.verts.push_back({x, y, z, uint8_t(gen() % 3 ? gen() % uint32_t(nv + 2) : 255)});
    }
    const int np = 1 + int(gen() % 30);
    for (int p = 0; p < np; p++) {
      SynthPrim prim;
      prim.kind = int(gen() % 6);
      prim.rule = int(gen() % 4) * 8;
      prim.plane = int(gen() % uint32_t(np + 1)) - 1;
      prim.colour = uint8_t(gen());
      prim.key = gen() % 2 ? 0xFF : uint8_t(gen());
      // Kind 0 gets 1..8 vertex indices and every other kind gets two; an index may equal nv, one
      // past the last vertex.
      const int n = prim.kind == 0 ? 1 + int(gen() % 8) : 2;
      for (int v = 0; v < n; v++) prim.verts.push_back(int(gen() % uint32_t(nv + 1)));
      prim.radius = uint16_t(gen() % 300);
      prim.marker = uint16_t(gen());
      lod.prims.push_back(prim);
    }
    const int nn = 1 + int(gen() % 12);
    for (int n = 0; n < nn; n++) {
      SynthNode node;
      node.leaf = gen() % 2 == 0;
      for (int f = 0; f < int(gen() % 6); f++) node.faces.push_back(int(gen() % uint32_t(np)));
      node.rule = int(gen() % 4) * 8;
      node.plane = int(gen() % uint32_t(np));
      // Children may be any node, including the node itself, so the BSP graph can hold cycles.
      node.first = int(gen() % uint32_t(nn));
      node.second = int(gen() % uint32_t(nn));
      lod.nodes.push_back(node);
    }
    lod.flags = uint8_t(gen() % 8);
    lod.step_precise = gen() % 2;
    // When present, the colour table has 0..np + 2 entries, so it can be shorter or longer than
    // the primitive list.
    if (gen() % 2) lod.pnt_colours.assign(size_t(gen() % uint32_t(np + 3)), uint8_t(gen()));
    if (gen() % 6 == 0) lod.image_verts = int(gen() % 60);
    m.lod[l] = lod;
  }
  // cursor advances as the model is placed, so [at, *cursor] spans this model's bytes.
  const uint16_t at = *cursor;
  synth_model_place(exe, m, SYNTH_MODEL_PARAGRAPH, cursor);
  // Four bytes anywhere in the new model are overwritten; the + 1 keeps the modulus non-zero when
  // nothing was placed.
  for (int f = 0; f < 4; f++) synth_exe_u8(exe, DATA + at + gen() % uint32_t(*cursor - at + 1), uint8_t(gen()));
  std::vector<uint8_t> pnt = synth_model_pnt(m);
  if (gen() % 3 == 0) pnt[gen() % pnt.size()] = uint8_t(gen());
  pnts.push_back({m.name + ".pnt", pnt, false});
}

}  // namespace

TEST(Fuzz, RandomModelBytesThroughModelGetRenderFrameAndTheHiResPass) {
  // A fixed seed makes every round, and so any sanitizer report, reproducible.
  std::mt19937 gen(20240601);
  for (int round = 0; round < ROUNDS; round++) {
    SynthExe exe = synth_exe_blank();
    std::vector<SynthArchiveEntry> pnts;
    if (round % 2) {
      random_models(gen, exe, pnts);
    } else {
      // One cursor serves all eight placements, so the models lie one after another in the
      // paragraph.
      uint16_t cursor = 0;
      for (int k = 0; k < TYPES; k++) synth_exe_type(exe, k, desc_of(k));
      for (int k = 0; k < TYPES; k++) random_structured(gen, exe, pnts, &cursor);
    }
    ImageScope image(std::move(exe));
    ArchiveScope archive(pnts);
    // Discards the messages from bad models so they do not flood the test log.
    testing::internal::CaptureStderr();  // the model messages
    for (int k = 0; k < TYPES; k++) {
      Model* m = model_get(desc_of(k));
      if (!m) continue;
      for (const ModelLod& lod : m->lod) {
        if (!lod.present) continue;
        ASSERT_GE(lod.vert_count, 0);
        ASSERT_LE(lod.vert_count, 255);
        // A present level holds at least max(vert_count, 1) vertices, so even a count of zero can
        // be read at index 0.
        ASSERT_GE(lod.verts.size(), size_t(std::max(lod.vert_count, 1)));
      }
    }
    Scene scene;
    for (int k = 0; k < 40; k++) {
      WorldObject* o = scene.put(desc_of(int(gen() % TYPES)), int32_t(gen() % 2000) - 1000,
                                 int32_t(gen() % 400) - 100, int32_t(gen() % 2000) - 1000, int(gen() % 2880));
      // put may return null, so the flags and pitch are set only on objects that were placed.
      if (o && gen() % 3 == 0) o->flags |= WOBJ_STATIC;
      if (o && gen() % 5 == 0) o->pitch = int16_t(gen() % 2880);
    }
    world_link(&scene.world);
    world_params(&scene.world, int(gen() % 2), 1 << (gen() % 3), int(gen() % 20), 1, 25, 16);
    render_hooks.marker = [](WorldObject*, int, int, int) {};
    for (int f = 0; f < 4; f++) {
      Camera cam = camera_at(int32_t(gen() % 400) - 200, int32_t(gen() % 300), int32_t(gen() % 400) - 200,
                             int(gen() % 2880), int(gen() % 2880), int(gen() % 2880));
      // The largest viewport, x 99 + width 220 and y 59 + height 140, still ends at column 319 and
      // row 199 of the 320x200 buffer.
      if (gen() % 4 == 0) {
        cam.view_x = int32_t(gen() % 100);
        cam.view_y = int32_t(gen() % 60);
        cam.view_w = int32_t(1 + gen() % 220);
        cam.view_h = int32_t(1 + gen() % 140);
      }
      // The zoom may be zero.
      if (gen() % 5 == 0) cam.zoom = int32_t(gen() % 16);
      std::vector<uint8_t> px(320 * 200, 0);
      RenderCounts counts{};
      render_frame(px.data(), &scene.world, &cam, &counts);
      ASSERT_LE(counts.objects, RENDER_RECORDS);
      g_prims += counts.primitives;
      rhd_capture(&scene.world, &cam, uint32_t(f * 40));
      // Resolution 1..3 and an even column count 320..558 size the hi-res buffer as res x columns
      // by res x 200.
      const int res = 1 + int(gen() % 3), columns = 320 + 2 * int(gen() % 120);
      std::vector<uint8_t> hires(size_t(res * columns) * size_t(res * 200), 0);
      const RhdTarget target{hires.data(), res, columns, 1.0 + (gen() % 4) * 0.5};
      ASSERT_GE(rhd_render(&target, &scene.world, (gen() % 5) * 0.3), 0);
    }
    testing::internal::GetCapturedStderr();
  }
  EXPECT_GT(g_prims, 0);
}

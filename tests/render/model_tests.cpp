#include "render/model.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/render/render_fixture.h"

namespace {

// A small model: a triangle over three vertices and a marker, both levels.
SynthModel tiny(const std::string& name = "tank", uint16_t desc = 0xE400) {
  SynthModel m;
  m.name = name;
  m.desc = desc;
  SynthLod lod;
  lod.verts = {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}};
  SynthPrim tri;
  tri.verts = {0, 1, 2};
  tri.colour = 20;
  SynthPrim marker;
  marker.kind = SYNTH_PRIM_MARKER;
  marker.marker = 0x1234;
  marker.verts = {1};
  lod.prims = {tri, marker};
  m.lod[0] = lod;
  m.lod[1] = lod;
  return m;
}

// A .pnt with the given header words and tail bytes.
std::vector<uint8_t> pnt_bytes(std::initializer_list<uint16_t> words, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> out(18, 0);
  size_t k = 0;
  for (uint16_t w : words) {
    out[k] = uint8_t(w);
    out[k + 1] = uint8_t(w >> 8);
    k += 2;
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace

TEST(Model, BuildsBothLevelsFromPntAndImage) {
  SynthModel m = tiny();
  ModelsScope scope({m});
  Model* model = model_get(m.desc);
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->name, "tank");
  EXPECT_EQ(model->desc, m.desc);
  for (const ModelLod& lod : model->lod) {
    ASSERT_EQ(lod.present, 1);
    EXPECT_EQ(lod.vert_count, 3);
    EXPECT_EQ(lod.prim_count, 2);
    EXPECT_EQ(lod.verts[1].x, 40);
    EXPECT_EQ(lod.step_width, 5);  // 40 = 0b101000
    EXPECT_EQ(lod.prim_colours[0], 20);
    EXPECT_EQ(lod.plane_refs[0], 0);  // a polygon decides its own facing
    EXPECT_EQ(lod.plane_refs[1], -1);
    EXPECT_EQ(lod.prim_offsets[1], lod.prim_offsets[0] + 10);  // 7 + 3 vertex indices
    EXPECT_EQ(lod.base, int32_t(SYNTH_MODEL_PARAGRAPH) * 16);
    EXPECT_EQ(model_face_index(&lod, uint16_t(lod.prim_offsets[1] - lod.base)), 1);
    EXPECT_EQ(model_face_index(&lod, uint16_t(lod.prim_offsets[1] - lod.base + 1)), -1);
  }
  EXPECT_EQ(model_get(m.desc), model);  // cached
  EXPECT_EQ(model_get(0xE402), nullptr);  // not a listed type
  EXPECT_EQ(model_get(0), nullptr);
}

TEST(Model, MissingPntIsReportedOnceAndRemembered) {
  SynthModel m = tiny("TANK");
  ImageScope image(image_with_models({m}));
  ArchiveScope archive({{"other.pnt", synth_model_pnt(m), false}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(model_get(m.desc), nullptr);
  EXPECT_EQ(model_get(m.desc), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "model TANK.pnt: no PNT\n");
}

TEST(Model, PntOfSeventeenBytesCountsAsMissing) {
  SynthModel m = tiny();
  ImageScope image(image_with_models({m}));
  ArchiveScope archive({{"tank.pnt", std::vector<uint8_t>(17, 0), false}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(model_get(m.desc), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "model tank.pnt: no PNT\n");
}

TEST(Model, VertexCountMismatchUsesTheSmallerCount) {
  SynthModel m = tiny();
  m.lod[0]->verts.resize(10, SynthVertex{1, 2, 3});
  m.lod[0]->image_verts = 12;
  ImageScope image(image_with_models({m}));
  ArchiveScope archive(pnt_entries({m}));
  testing::internal::CaptureStderr();
  Model* model = model_get(m.desc);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "model tank/0: PNT has 10 verts, EXE 12\n");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->lod[0].vert_count, 10);
  EXPECT_EQ(model->lod[1].vert_count, 3);
}

TEST(Model, AbsentLevelsOfDetail) {
  // Only the detailed level in the .pnt: still a model.
  SynthModel detailed = tiny("det", 0xE400);
  detailed.lod[0].reset();
  // Neither level: no model, and no second try.
  SynthModel none = tiny("none", 0xE480);
  none.lod[0].reset();
  none.lod[1].reset();
  ModelsScope scope({detailed, none});
  Model* d = model_get(detailed.desc);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->lod[0].present, 0);
  EXPECT_EQ(d->lod[1].present, 1);
  EXPECT_EQ(model_get(none.desc), nullptr);
  EXPECT_EQ(model_get(none.desc), nullptr);
}

TEST(Model, LevelWithoutPointerOrParagraphIsAbsent) {
  SynthModel m = tiny();
  SynthExe exe = image_with_models({m});
  synth_exe_ds_u16(exe, uint16_t(m.desc + 0x22), 0);  // paragraph 0: the data segment
  synth_exe_ds_u16(exe, uint16_t(m.desc + 18), 0);    // and no pointer for the coarse level
  const uint8_t* name_word = &exe.image[SYNTH_EXE_DS + m.desc + 0x1E];
  const uint16_t name_at = uint16_t(name_word[0] | (name_word[1] << 8));
  synth_exe_ds_string(exe, name_at, m.name);
  ImageScope image(std::move(exe));
  ArchiveScope archive(pnt_entries({m}));
  Model* model = model_get(m.desc);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->lod[0].present, 0);
  EXPECT_EQ(model->lod[1].present, 1);
}

// Table offsets that lie outside the file or give no vertices leave the
// level absent with a message, and nothing is read past the file's end.
TEST(Model, BadPntTablesLeaveTheLevelAbsent) {
  struct Case {
    std::vector<uint8_t> pnt;
    const char* message;
  };
  const Case cases[] = {
      // Parent table past the end (vertices 18..36, parents 36..39 of 30 bytes).
      {pnt_bytes({0, 18, 0, 36, 0, 0, 0}, std::vector<uint8_t>(12, 0)),
       "model tank/0: PNT tables lie outside the file\n"},
      // Both offsets far past the end.
      {pnt_bytes({0, 60000, 0, 60018, 0, 0, 0}), "model tank/0: PNT tables lie outside the file\n"},
      // Parent offset below the vertex offset.
      {pnt_bytes({0, 30, 0, 18, 0, 0, 0}, std::vector<uint8_t>(30, 0)), "model tank/0: PNT gives no vertices\n"},
      // Fewer than six bytes of vertex table.
      {pnt_bytes({0, 18, 0, 23, 0, 0, 0}, std::vector<uint8_t>(30, 0)), "model tank/0: PNT gives no vertices\n"},
  };
  for (const Case& c : cases) {
    SynthModel m = tiny();
    m.lod[1].reset();
    ImageScope image(image_with_models({m}));
    ArchiveScope archive({{"tank.pnt", c.pnt, false}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(model_get(m.desc), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST(Model, PntColoursReplaceAllButMarkers) {
  SynthModel m = tiny();
  m.lod[0]->pnt_colours = {77, 88};    // both primitives covered
  m.lod[1]->pnt_colours = {};          // none
  SynthExe exe = image_with_models({m});
  ImageScope image(std::move(exe));
  std::vector<uint8_t> pnt = synth_model_pnt(m);
  ArchiveScope archive({{"tank.pnt", pnt, false}});
  Model* model = model_get(m.desc);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->lod[0].prim_colours[0], 77);
  EXPECT_EQ(model->lod[0].prim_colours[1], 0x34);  // a marker keeps the image's byte (its id's low byte)
  EXPECT_EQ(model->lod[1].prim_colours[0], 20);
}

TEST(Model, ColourTableByteBeyondTheFileKeepsTheImageColour) {
  SynthModel m = tiny();
  m.lod[1].reset();
  m.lod[0]->pnt_colours = {99};
  std::vector<uint8_t> pnt = synth_model_pnt(m);
  // Move the table so that only its first byte is inside the file.
  const uint16_t table = uint16_t(pnt.size() - 1);
  pnt[10] = uint8_t(table);
  pnt[11] = uint8_t(table >> 8);
  m.lod[0]->prims[1].kind = SYNTH_PRIM_LINE;
  m.lod[0]->prims[1].colour = 33;
  m.lod[0]->prims[1].verts = {0, 1};
  ImageScope image(image_with_models({m}));
  ArchiveScope archive({{"tank.pnt", pnt, false}});
  Model* model = model_get(m.desc);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->lod[0].prim_colours[0], 99);
  EXPECT_EQ(model->lod[0].prim_colours[1], 33);
}

TEST(Model, DigitTable) {
  struct Case {
    int32_t delta;
    int w;
    std::vector<int> digits;  // positions 0 .. w
  };
  const Case cases[] = {
      {7, 3, {-1, 0, 0, 1}},            // 8 - 1
      {5, 3, {1, 0, 1, 0}},             // no run
      {3, 3, {1, 1, 0, 0}},             // a run of two stays
      {-7, 3, {1, 0, 0, -1}},           // the sign carries through
      {15, 3, {-1, 0, 0, 2}},           // a run reaching the top: four digits
      {7, 2, {1, 1, 1}},                // three digits reaching the top stay
      {0, 4, {0, 0, 0, 0, 0}},
      {0b1110111, 7, {-1, 0, 0, -1, 0, 0, 0, 1}},  // two runs, the second made by the first's carry
      {12, 2, {0, 0, 3}},               // bit w + 1 adds two at the top
  };
  for (const Case& c : cases) {
    int8_t out[16];
    model_digits(c.delta, c.w, out);
    for (int k = 0; k < 16; k++) {
      const int want = k < int(c.digits.size()) ? c.digits[size_t(k)] : 0;
      EXPECT_EQ(out[k], want) << "delta " << c.delta << " position " << k;
    }
  }
}

TEST(Model, DigitsAlwaysSumToTheDelta) {
  std::mt19937 gen(3);
  for (int w = 0; w <= 14; w++) {
    const int32_t limit = (1 << (w + 2)) - 2;  // |coordinate| < 2^(w+1), so |delta| <= this
    for (int k = 0; k < 400; k++) {
      const int32_t delta = int32_t(gen() % uint32_t(2 * limit + 1)) - limit;
      int8_t out[16];
      model_digits(delta, w, out);
      int64_t sum = 0;
      for (int p = 0; p < 16; p++) {
        sum += int64_t(out[p]) * (int64_t(1) << p);
        if (p > w) {
          EXPECT_EQ(out[p], 0);
        }
      }
      ASSERT_EQ(sum, delta) << "w " << w;
    }
  }
}

// A vertex is placed from its parent only when the parent comes earlier.
TEST(Model, DigitsAreRelativeOnlyToEarlierParents) {
  SynthModel m = tiny();
  m.lod[1].reset();
  m.lod[0]->verts = {{16, 0, 0, 1}, {48, 0, 0, 0}, {8, 0, 0, 1}};  // parents: later, earlier, earlier
  ModelsScope scope({m});
  Model* model = model_get(m.desc);
  ASSERT_NE(model, nullptr);
  const ModelLod& lod = model->lod[0];
  auto x_of = [&](int j) {
    int64_t s = 0;
    for (int p = 0; p < 16; p++) s += int64_t(lod.digits[size_t(j) * MODEL_DIGITS + size_t(p)]) * (int64_t(1) << p);
    return s;
  };
  EXPECT_EQ(x_of(0), 16);       // its parent (1) comes later: absolute
  EXPECT_EQ(x_of(1), 48 - 16);  // from vertex 0
  EXPECT_EQ(x_of(2), 8 - 48);   // from vertex 1
}

TEST(Model, PatchOfAColourByteInTheDataSegment) {
  SynthModel m = tiny();
  m.lod[0]->pnt_colours = {77};
  SynthExe exe = synth_exe_blank();
  uint16_t cursor = 0x5000;
  synth_model_place(exe, m, 0, &cursor);  // model data in the data segment
  synth_exe_type(exe, 0, m.desc);
  ImageScope image(std::move(exe));
  ArchiveScope archive(pnt_entries({m}));
  Model* model = model_get(m.desc);
  ASSERT_NE(model, nullptr);
  const uint32_t ds = uint32_t(model->lod[0].prim_offsets[0]) + 3 - EXE_DS_BASE;
  model_patch_ds_byte(uint16_t(ds + 1), 9);  // its pattern key: no colour follows
  EXPECT_EQ(model->lod[0].prim_colours[0], 77);
  model_patch_ds_byte(ds, 3);
  EXPECT_EQ(image.ds(uint16_t(ds)), 3);
  EXPECT_EQ(model->lod[0].prim_colours[0], 3);  // the .pnt colour gives way to the patch
  EXPECT_EQ(model->lod[1].prim_colours[0], 20);  // the other level has its own record
  const uint32_t ds1 = uint32_t(model->lod[1].prim_offsets[0]) + 3 - EXE_DS_BASE;
  model_patch_ds_byte(ds1, 1);
  EXPECT_EQ(model->lod[1].prim_colours[0], 1);
}

TEST(Model, AnotherImageDropsTheCachedModels) {
  SynthModel m = tiny();
  ArchiveScope archive(pnt_entries({m}));
  SynthExe first = image_with_models({m});
  SynthExe second = image_with_models({m});
  synth_exe_ds_u8(second, m.desc, 9);  // its draw priority
  const ExeImage saved = exe_image;
  exe_image = {first.image.data(), first.image.size()};
  Model* a = model_get(m.desc);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->priority, 1);
  exe_image = {second.image.data(), second.image.size()};
  Model* b = model_get(m.desc);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->priority, 9);
  exe_image = saved;
  model_cache_free();
}

TEST(Model, EveryTypeOfTheSyntheticGameHasItsModel) {
  // The game folder's archives and image as a flight finds them: each type
  // the list names builds from its .pnt, without a word on the console (the
  // fly-by camera weighs every type in the world, the airfield's among them).
  archive_close();
  ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
  ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
  model_cache_free();
  testing::internal::CaptureStderr();
  for (int k = 0; k < SYNTH_EXE_TYPE_COUNT; k++) {
    const uint16_t desc = exe_word(SYNTH_EXE_TYPE_LIST + 2 * uint32_t(k));
    if (!desc) continue;
    EXPECT_NE(model_get(desc), nullptr) << "type list entry " << k << ", desc " << std::hex << desc;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(model_get(SYNTH_DESC_AIRFIELD), nullptr);
  EXPECT_NE(model_get(SYNTH_DESC_NIGHT), nullptr);
  model_cache_free();
  exe_image_free();
  archive_close();
}

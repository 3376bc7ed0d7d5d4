// The world export: its strings and game texts, the outlines of the map
// features, and the whole document read back.
#include "custom/export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/archive.h"
#include "custom/check.h"
#include "custom/json.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/model.h"
#include "tests/support/test_support.h"

namespace {

TEST(Export, StringsAndGameTexts) {
  std::string out;
  export_json_string(&out, "a\"b\\c\nd\te\x80");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0009e\\u0080\"");
  struct Case {
    std::string text;
    const char* want;
  };
  const Case cases[] = {
      {"near \x05\x07 and \x05\x05.", "\"near {place:2} and {place:0}.\""},
      {"{brace}\x01next\x0aline", "\"{{brace}\\n\\nnext\\nline\""},
      {std::string("drop \x03\x1f\x80kept\x00 gone", 16), "\"drop kept\""},
      {"trailing  \x01 \x0a", "\"trailing\""},
      {"final code\x05", "\"final code\""},
  };
  for (const Case& c : cases) {
    out.clear();
    export_json_game_text(&out, c.text.data(), c.text.size());
    EXPECT_EQ(out, c.want);
  }
  // At most 4183 characters (and the piece that passes it).
  out.clear();
  const std::string braces(3000, '{');
  export_json_game_text(&out, braces.data(), braces.size());
  EXPECT_EQ(out.size(), 2u + 4184u);
}

class ExportDocument : public testing::Test {
 protected:
  void SetUp() override {
    custom_checks_reset();
    model_cache_free();
    ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
    ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
  }
  void TearDown() override {
    custom_checks_reset();
    model_cache_free();
    archive_close();
    exe_image_free();
  }
};

TEST_F(ExportDocument, OutlinesOfTheFeatures) {
  ASSERT_EQ(angle_table_load(), 0);  // the game's sine table
  struct Case {
    const char* what;
    std::vector<ExportPoint> vertices;
    bool line;
    int shift;
    long x, z;
    int heading;
    std::vector<ExportPoint> want;
  };
  const Case cases[] = {
      {"a two-point river, units of 8 ft", {{-50, -80}, {60, 90}}, true, 4, 1000, 2000, 0, {{600, 1360}, {1480, 2720}}},
      {"a road's farthest pair, the first of equals", {{0, 0}, {10, 0}, {0, 10}, {-10, 0}}, true, 1, 0, 0, 0,
       {{10, 0}, {-10, 0}}},
      {"a road of one point", {{5, 5}, {5, 5}}, true, 1, 0, 0, 0, {}},
      {"a hull drops the inner and collinear points",
       {{0, 0}, {4, 0}, {2, 0}, {4, 4}, {1, 1}, {0, 4}}, false, 1, 0, 0, 0, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
      {"collinear: no hull", {{0, 0}, {1, 1}, {2, 2}}, false, 1, 0, 0, 0, {}},
      {"turned a quarter", {{-40, -20}, {40, -20}, {40, 20}}, false, 4, 98000, 22000, 720,
       {{98160, 21680}, {98160, 22320}, {97840, 22320}}},
  };
  for (const Case& c : cases) {
    const std::vector<ExportPoint> got = export_outline(c.vertices, c.line, c.shift, c.x, c.z, c.heading);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t k = 0; k < got.size(); k++) {
      EXPECT_EQ(got[k].x, c.want[k].x) << c.what << " " << k;
      EXPECT_EQ(got[k].z, c.want[k].z) << c.what << " " << k;
    }
  }
  // A hull keeps at most 64 of the first 256 vertices' points.
  std::vector<ExportPoint> circle;
  for (int a = 0; a < 2880; a += 10) circle.push_back({long(angle_cos(a)) / 16, long(angle_sin(a)) / 16});
  EXPECT_EQ(export_outline(circle, false, 1, 0, 0, 0).size(), 64u);
}

const JsonValue* at(const JsonValue* v, const char* key) {
  const JsonValue* m = json_get(v, key);
  EXPECT_NE(m, nullptr) << key;
  return m;
}

TEST_F(ExportDocument, ReadBackAsJson) {
  std::string text;
  ASSERT_TRUE(export_editor_text(&text, -1, false, "/m/missions", nullptr, "/p/zembr\xc3\xa9l"));
  char error[200];
  JsonTree doc(json_parse(text.data(), text.size(), error, sizeof error));
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(at(doc.get(), "format")->number, 1);
  EXPECT_STREQ(at(doc.get(), "missions_dir")->string, "/m/missions");
  EXPECT_EQ(json_get(doc.get(), "markers_file"), nullptr);
  EXPECT_STREQ(at(doc.get(), "program")->string, "/p/zembr\xc3\xa9l");  // UTF-8 as it is
  const JsonValue* types = at(doc.get(), "types");
  ASSERT_EQ(types->count, custom_types_count());
  EXPECT_STREQ(at(&types->items[12], "kind")->string, "helicopter");
  // Each entry's keys in their order, the flag of the types that attack last.
  const std::vector<std::string> keys = {"name", "type", "kind", "enemy", "attacks"};
  for (int k = 0; k < types->count; k++) {
    const JsonValue* t = &types->items[k];
    EXPECT_EQ(std::vector<std::string>(t->keys, t->keys + t->count), keys) << k;
    bool attacks = false;
    custom_type_get(k, nullptr, nullptr, nullptr, &attacks);
    const JsonValue* flag = at(t, "attacks");
    EXPECT_TRUE(flag && flag->type == JSON_BOOL && bool(flag->boolean) == attacks) << at(t, "name")->string;
  }
  const JsonValue* worlds = at(doc.get(), "worlds");
  ASSERT_EQ(worlds->count, 3);
  const JsonValue* w1993 = at(worlds, "1993");
  EXPECT_EQ(at(w1993, "airbases")->count, 3);
  EXPECT_EQ(at(w1993, "airfields")->count, 3);
  EXPECT_EQ(at(w1993, "places")->count, 12);
  // One outline each, the pool's points on a line give none, the element
  // past 300000 ft is left out; the runways are the strip at the corner and
  // the three air bases'.
  for (const char* key : {"roads", "rivers", "forests", "towns", "hills"}) EXPECT_EQ(at(w1993, key)->count, 1) << key;
  EXPECT_EQ(at(w1993, "runways")->count, 4);
  EXPECT_EQ(at(w1993, "lakes")->count, 0);
  EXPECT_EQ(at(w1993, "forests")->items[0].count, 10);  // the pentagon of the detailed level
  EXPECT_EQ(at(w1993, "roads")->items[0].count, 4);     // the coarse line
  EXPECT_EQ(at(at(worlds, "1991"), "roads")->count, 0);

  const JsonValue* originals = at(doc.get(), "originals");
  ASSERT_EQ(originals->count, 4);  // recon, tanks, escort, the air defence
  const JsonValue* recon = &originals->items[0];
  EXPECT_STREQ(at(recon, "file")->string, "RECON.S");
  EXPECT_EQ(at(recon, "year")->number, 1991);
  EXPECT_EQ(at(recon, "variants")->number, 3);
  EXPECT_EQ(at(recon, "briefing")->count, 3);
  ASSERT_EQ(at(recon, "debriefing")->count, 1);  // the short text after its byte 7 is left out
  EXPECT_STREQ(at(recon, "debriefing")->items[0].string,
               "The films are in the map room; the bridge is marked for the bombers.");
  // The other blobs hold no text after a byte 7, and no run of their code
  // passes for one.
  for (int32_t k = 1; k < originals->count; k++) {
    const JsonValue* debriefing = at(&originals->items[k], "debriefing");
    EXPECT_EQ(debriefing->count, 0) << at(&originals->items[k], "file")->string << ": "
                                    << (debriefing->count ? debriefing->items[0].string : "");
  }
  // The bridge of variants 0 and 2 at every tier: no min_tier; the guard of tier 3.
  const JsonValue* objects = at(recon, "objects");
  ASSERT_GE(objects->count, 4);
  EXPECT_STREQ(at(&objects->items[0], "type")->string, "Bridge");
  EXPECT_EQ(json_get(&objects->items[0], "min_tier"), nullptr);
  EXPECT_EQ(at(&objects->items[0], "variants")->count, 2);
  EXPECT_EQ(at(&objects->items[3], "min_tier")->number, 3);
  const JsonValue* tanks = &originals->items[1];
  EXPECT_EQ(at(tanks, "year")->number, 1992);
  // The escort's objects are in its only variant: no variants list.
  const JsonValue* escort = &originals->items[2];
  EXPECT_EQ(at(escort, "variants")->number, 0);
  EXPECT_EQ(json_get(&at(escort, "objects")->items[0], "variants"), nullptr);

  // One year as a script.
  ASSERT_TRUE(export_editor_text(&text, 1, true, nullptr, nullptr, nullptr));
  EXPECT_EQ(text.compare(0, 24, "window.ZR_EDITOR_DATA = "), 0);
  EXPECT_EQ(text.substr(text.size() - 2), ";\n");
  JsonTree year(json_parse(text.data() + 24, text.size() - 26, error, sizeof error));
  ASSERT_TRUE(year) << error;
  EXPECT_EQ(at(year.get(), "worlds")->count, 1);
  EXPECT_NE(json_get(at(year.get(), "worlds"), "1992"), nullptr);
  EXPECT_EQ(at(year.get(), "originals")->count, 1);
}

}  // namespace

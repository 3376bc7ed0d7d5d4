// Explore mode's markers file and flight hooks, and the Custom Missions page's
// list, keys and choice.
#include "custom/explore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/font.h"
#include "core/keys.h"
#include "core/verdict.h"
#include "custom/check.h"
#include "custom/custom.h"
#include "custom/json.h"
#include "custom/page.h"
#include "flight/game.h"
#include "flight/hud.h"
#include "synthgame/custom_data.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

const ExploreMarker MARK = {1992, 1234, -56, 789, 90};

std::string markers_text(const std::string& json) {
  char error[200];
  JsonTree tree(json_parse(json.data(), json.size(), error, sizeof error));
  EXPECT_TRUE(tree) << error;
  return explore_markers_text(json_get(tree.get(), "markers"), json, MARK);
}

TEST(Explore, MarkersFileText) {
  EXPECT_EQ(explore_markers_text(nullptr, "", MARK),
            "{\n  \"format\": 1,\n  \"markers\": [\n"
            "    {\"name\": \"MARK 1\", \"year\": 1992, \"x\": 1234, \"z\": -56, \"alt\": 789, \"heading\": 90, "
            "\"course\": 270}\n  ]\n}\n");
  // Kept markers keep their numbers in the order year, x, z, alt, heading,
  // course, and their names as the file wrote them.
  EXPECT_EQ(markers_text("{\"format\": 1, \"markers\": [\n"
                         "{\"course\": 3, \"name\": \"A\", \"x\": 1, \"z\": -2.0},\n"
                         "  {\"alt\": 9007199254740991,\n\"name\": \"B\"}]}"),
            "{\n  \"format\": 1,\n  \"markers\": [\n"
            "    {\"name\": \"A\", \"x\": 1, \"z\": -2, \"course\": 3},\n"
            "    {\"name\": \"B\", \"alt\": 9007199254740991},\n"
            "    {\"name\": \"MARK 3\", \"year\": 1992, \"x\": 1234, \"z\": -56, \"alt\": 789, \"heading\": 90, "
            "\"course\": 270}\n  ]\n}\n");
  const ExploreMarker north = {1991, 0, 0, 0, 0};
  EXPECT_NE(explore_markers_text(nullptr, "", north).find("\"heading\": 0, \"course\": 0}"), std::string::npos);
}

// A row per name, as the file writes it: the rewritten file holds exactly
// that text, and reads back as the same name (nothing lost beside a lone
// surrogate, no control character changed), also when the file starts with
// a byte order mark (line 1's columns count from after it).
TEST(Explore, NamesAreWrittenBackExactly) {
  const char* const names[] = {
      "\"Caf\\u00e9 \\ud83d\"",         // a lone surrogate among valid characters
      "\"\\ud800 \\u00e9\"",             // a lone surrogate first
      "\"\\ud83d\\ude00 pair\"",         // a pair
      "\"a\\u0001b\"",                   // a control character
      "\"tab\\there\"",                  // \\t
      "\"new\\nline\\r\"",               // \\n, \\r
      "\"Q\\\"uo\\\\te\\/\"",            // quote, backslash, solidus
      "\"\xc5\xbd" "algiris\"",           // raw UTF-8
      "\"a\xff\xc3\xa9\"",                // a raw byte that is no UTF-8
      "\"\"",                              // empty
      "\"\\u004d\\u0041RK\"",             // escapes of plain letters
  };
  TempDir dir;
  const std::string path = dir.file("explore-markers.json");
  for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
    for (const char* name : names) {
      const std::string json =
          bom + "{\"format\": 1, \"markers\": [{\"name\": " + name + ", \"x\": 7}, {\"name\": " + name + "}]}";
      write_text(path, json);
      int number = 0;
      ASSERT_TRUE(explore_markers_add(path.c_str(), MARK, &number)) << name;
      EXPECT_EQ(number, 3);
      const std::string text = read_text(path);
      const std::string kept =
          std::string("    {\"name\": ") + name + ", \"x\": 7},\n    {\"name\": " + name + "},\n";
      EXPECT_EQ(text.compare(32, kept.size(), kept), 0) << bom.size() << " " << name << "\n" << text;
      char error[200];
      JsonTree before(json_parse(json.data(), json.size(), error, sizeof error));
      JsonTree after(json_parse(text.data(), text.size(), error, sizeof error));
      ASSERT_TRUE(after) << name << ": " << error;
      for (int m = 0; m < 2; m++)
        EXPECT_STREQ(json_get(&json_get(after.get(), "markers")->items[m], "name")->string,
                     json_get(&json_get(before.get(), "markers")->items[m], "name")->string)
            << bom.size() << " " << name;
    }
  }
}

bool failing_writer(const char*, const void*, size_t) {
  errno = ENOSPC;
  return false;
}

TEST(Explore, MarkersFileIsKeptOrLeftAlone) {
  TempDir dir;
  const std::string path = dir.file("sub/explore-markers.json");
  int number = 0;
  ASSERT_TRUE(explore_markers_add(path.c_str(), MARK, &number));
  EXPECT_EQ(number, 1);
  EXPECT_EQ(read_text(path), explore_markers_text(nullptr, "", MARK));
  ASSERT_TRUE(explore_markers_add(path.c_str(), MARK, &number));
  EXPECT_EQ(number, 2);
  const std::string two = read_text(path);
  EXPECT_NE(two.find("    {\"name\": \"MARK 1\", \"year\": 1992, \"x\": 1234, \"z\": -56, \"alt\": 789, \"heading\": 90, "
                     "\"course\": 270},\n    {\"name\": \"MARK 2\""),
            std::string::npos)
      << two;
  // A markers file that is a link (to a file kept elsewhere, say) stays a link;
  // the file it names gets the marker.
  write_text(dir.file("elsewhere.json"), "{\"format\": 1, \"markers\": []}");
  const std::string link = dir.file("sub/link.json");
  ASSERT_EQ(symlink("../elsewhere.json", link.c_str()), 0);
  ASSERT_TRUE(explore_markers_add(link.c_str(), MARK, &number));
  EXPECT_EQ(number, 1);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_text(dir.file("elsewhere.json")), explore_markers_text(nullptr, "", MARK));

  // A write that fails leaves the old file; so do files whose markers could
  // not be carried over, and a FIFO, refused at once (never waited on).
  testing::internal::CaptureStderr();
  PathsWriter old = explore_set_writer(failing_writer);
  EXPECT_FALSE(explore_markers_add(path.c_str(), MARK, &number));
  explore_set_writer(old);
  EXPECT_EQ(read_text(path), two);
  const std::string broken = "{\"markers\": [";
  write_text(path, broken);
  EXPECT_FALSE(explore_markers_add(path.c_str(), MARK, &number));
  EXPECT_EQ(read_text(path), broken);
  const std::string big = "{\"markers\": []}" + std::string(1048576, ' ');
  write_text(path, big);
  EXPECT_FALSE(explore_markers_add(path.c_str(), MARK, &number));
  EXPECT_EQ(read_text(path).size(), big.size());
  ASSERT_EQ(mkdir(dir.file("folder.json").c_str(), 0777), 0);
  EXPECT_FALSE(explore_markers_add(dir.file("folder.json").c_str(), MARK, &number));
  ASSERT_EQ(mkfifo(dir.file("fifo.json").c_str(), 0666), 0);
  EXPECT_FALSE(explore_markers_add(dir.file("fifo.json").c_str(), MARK, &number));
  ASSERT_EQ(lstat(dir.file("fifo.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(path + ": No space left on device"), std::string::npos) << err;
  EXPECT_NE(err.find(path + ": not JSON (line 1, column 14: a value is missing (the file ends here)), left as it is"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(path + ": over 1 MB, left as it is"), std::string::npos) << err;
  EXPECT_NE(err.find("folder.json: Is a directory, left as it is"), std::string::npos) << err;
  EXPECT_NE(err.find("fifo.json: not a regular file, left as it is"), std::string::npos) << err;
  // No temporary file is left behind.
  EXPECT_TRUE(no_temp_file_beside(path));
}

// JSON that the rewritten file would not hold exactly, a row per way, is
// left byte for byte as it is.
TEST(Explore, MarkersThatCannotBeCarriedOverLeaveTheFileAsItIs) {
  struct Shape {
    const char* json;
    const char* why;
  };
  const Shape shapes[] = {
      {"{\"markers\": {\"name\": \"A\"}}", "\"markers\" is an object, not a list"},
      {"{\"format\": 1, \"_note\": \"mine\", \"markers\": []}", "the key \"_note\" cannot be kept"},
      {"{\"format\": 2, \"markers\": []}", "\"format\" is not 1"},
      {"[]", "the file holds a list, not an object"},
      {"{\"markers\": [{\"name\": \"A\"}, [1]]}", "marker 2 is a list, not an object"},
      {"{\"markers\": [{\"name\": \"A\", \"colour\": 3}]}", "marker 1: the key \"colour\" cannot be kept"},
      {"{\"markers\": [{\"name\": \"A\", \"x\": 1.5}]}", "marker 1: \"x\" is not a whole number that fits"},
      {"{\"markers\": [{\"name\": \"A\", \"z\": 9007199254740993}]}",
       "marker 1: \"z\" is not a whole number that fits"},
      {"{\"markers\": [{\"name\": \"A\", \"alt\": \"high\"}]}", "marker 1: \"alt\" is not a whole number that fits"},
      {"{\"markers\": [{\"name\": 5}]}", "marker 1: its name is a number, not a string"},
      {"{\"markers\": [{\"x\": 1}]}", "marker 1 has no name"},
      {"{\"markers\": [{\"name\": \"A\", \"x\": 1, \"x\": 2}]}", "marker 1 has \"x\" twice"},
  };
  TempDir dir;
  const std::string path = dir.file("explore-markers.json");
  for (const Shape& shape : shapes) {
    write_text(path, shape.json);
    int number = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(explore_markers_add(path.c_str(), MARK, &number)) << shape.json;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "explore: " + path + ": " + shape.why + ", left as it is\n");
    EXPECT_EQ(read_text(path), shape.json);
  }
}

// Games that drop markers at once (threads here: each opens the lock file
// for itself, so they contend as processes do) keep every marker: the
// numbers announced are 1..total, each once, and the file holds them all in
// that order. On a loaded machine a drop may wait past the lock's bound
// while the holder is kept from running: it is refused with the lock's
// message and changes nothing, and the next press of M lands, as here.
TEST(Explore, DropsAtOnceKeepEveryMarker) {
  constexpr int RUNS = 4, DROPS = 15;
  TempDir dir;
  const std::string path = dir.file("explore-markers.json");
  std::vector<int> announced[RUNS];
  std::atomic<int> refused{0};
  std::vector<std::thread> runs;
  testing::internal::CaptureStderr();
  for (int t = 0; t < RUNS; t++)
    runs.emplace_back([&, t] {
      for (int k = 0; k < DROPS; k++) {
        const bool landed = wait_until([&] {
          int number = 0;
          if (explore_markers_add(path.c_str(), MARK, &number)) {
            announced[t].push_back(number);
            return true;
          }
          refused++;
          return false;
        }, std::chrono::minutes(5));
        if (!landed) return;
      }
    });
  for (std::thread& run : runs) run.join();
  std::string said;
  for (int k = 0; k < refused; k++)
    said += "explore: " + path + ".lock: held by another program for too long, the markers file is left as it is\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
  std::vector<int> all;
  for (const std::vector<int>& numbers : announced) {
    EXPECT_EQ(numbers.size(), size_t(DROPS));
    all.insert(all.end(), numbers.begin(), numbers.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int> expected(RUNS * DROPS);
  for (int n = 0; n < RUNS * DROPS; n++) expected[size_t(n)] = n + 1;
  EXPECT_EQ(all, expected);
  const std::string text = read_text(path);
  char error[200];
  JsonTree tree(json_parse(text.data(), text.size(), error, sizeof error));
  ASSERT_TRUE(tree) << error;
  const JsonValue* markers = json_get(tree.get(), "markers");
  ASSERT_NE(markers, nullptr);
  ASSERT_EQ(markers->count, RUNS * DROPS);
  for (int n = 0; n < RUNS * DROPS; n++)
    EXPECT_EQ(json_get(&markers->items[n], "name")->string, "MARK " + std::to_string(n + 1));
}

// A lock file that is no regular file refuses the drop at once (a FIFO is
// never waited on), and one that another program keeps past the wait's
// bound refuses it then, with a message; the markers file stays as it was.
TEST(Explore, ALockFileThatIsNoFileOrIsKeptRefusesTheDrop) {
  const struct {
    const char* what;
    int (*make)(const char* path);
    const char* why;
    bool held;
  } rows[] = {
      {"a FIFO", [](const char* p) { return mkfifo(p, 0666); }, ": not a regular file", false},
      {"a folder", [](const char* p) { return mkdir(p, 0777); }, ": Is a directory", false},
      {"a link", [](const char* p) { return symlink("elsewhere", p); }, ": not a regular file", false},
      {"a lock held", [](const char* p) { return close(open(p, O_WRONLY | O_CREAT, 0666)); },
       ": held by another program for too long", true},
  };
  const std::string kept = "{\"format\": 1, \"markers\": [{\"name\": \"Alpha\"}]}";
  for (const auto& row : rows) {
    TempDir dir;
    const std::string path = dir.file("explore-markers.json");
    write_text(path, kept);
    ASSERT_EQ(row.make((path + ".lock").c_str()), 0) << row.what;
    PathsLock other;
    if (row.held) {
      ASSERT_TRUE(paths_lock((path + ".lock").c_str(), &other));
    }
    int number = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(explore_markers_add(path.c_str(), MARK, &number)) << row.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "explore: " + path + ".lock" + row.why + ", the markers file is left as it is\n")
        << row.what;
    EXPECT_EQ(read_text(path), kept) << row.what;
    EXPECT_FALSE(file_exists(dir.file("elsewhere"))) << row.what;
  }
}

TEST(Explore, LineAndKeyInFlight) {
  EXPECT_EQ(explore_line_text(-12, 345, 6789, 720), "EXPLORE  X -12  Z 345  ALT 6789  HDG 270   M: MARKER");
  EXPECT_EQ(explore_line_text(0, 0, 0, 0), "EXPLORE  X 0  Z 0  ALT 0  HDG 000   M: MARKER");

  TempDir config;
  setenv("LANTHORP_DATA", config.path().c_str(), 1);
  config_dir_forget();
  custom_state_reset();
  static GameContext ctx;
  fm_set_position(&ctx.fm, 1000 * 256, 500 * 256, 2000 * 256, 2160);
  // Outside explore mode M is the other handlers' key, and fire is not held.
  EXPECT_FALSE(explore_marker_key(&ctx, 'M'));
  EXPECT_FALSE(explore_hold_fire(5));
  custom_set_exploring();
  EXPECT_TRUE(explore_hold_fire(5));
  EXPECT_FALSE(explore_marker_key(&ctx, 'n'));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(explore_marker_key(&ctx, 'm'));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("explore: MARK 1 at 1000,2000 alt 500 course 90 -> " + config.file("explore-markers.json")),
            std::string::npos)
      << err;
  const std::string text = read_text(config.file("explore-markers.json"));
  EXPECT_NE(text.find("\"x\": 1000, \"z\": 2000, \"alt\": 500, \"heading\": 270, \"course\": 90}"), std::string::npos)
      << text;
  EXPECT_STREQ(hud_state()->message, "MARK 1 DROPPED");
  EXPECT_FALSE(verdict_failed());
  // A file it cannot carry over, or one it cannot write: the key is taken,
  // the HUD says so, the file stays, and the run fails as a roster that
  // cannot be saved makes it fail.
  const struct {
    const char* file;  // what the markers file holds
    PathsWriter writer;
  } failures[] = {
      {"{\"_note\": \"mine\", \"markers\": []}", nullptr},
      {"{\"format\": 1, \"markers\": []}", failing_writer},
  };
  for (const auto& f : failures) {
    keys_script_init(nullptr, false, nullptr, nullptr);
    write_text(config.file("explore-markers.json"), f.file);
    const PathsWriter old = explore_set_writer(f.writer);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(explore_marker_key(&ctx, 'm'));
    testing::internal::GetCapturedStderr();
    explore_set_writer(old);
    EXPECT_STREQ(hud_state()->message, "CANNOT WRITE THE MARKERS FILE") << f.file;
    EXPECT_EQ(read_text(config.file("explore-markers.json")), f.file);
    EXPECT_TRUE(verdict_failed()) << f.file;
  }
  keys_script_init(nullptr, false, nullptr, nullptr);
  custom_state_reset();
  unsetenv("LANTHORP_DATA");
  config_dir_forget();
}

TEST(CustomPage, KeysMoveWithinTheList) {
  struct Case {
    int selected, count, key, want;
  };
  const Case cases[] = {
      {3, 30, KEY_PGDN, 10},  {10, 30, KEY_PGDN, 21}, {25, 30, KEY_PGDN, 29}, {14, 30, KEY_PGUP, 11},
      {11, 30, KEY_PGUP, 0},  {5, 30, KEY_PGUP, 0},   {0, 30, KEY_UP, 0},     {29, 30, KEY_DOWN, 29},
      {4, 30, KEY_LEFT, 3},   {4, 30, KEY_RIGHT, 5},  {7, 30, KEY_HOME, 0},   {7, 30, KEY_END, 29},
      {0, 0, KEY_DOWN, 0},    {0, 0, KEY_END, 0},     {3, 30, 'x', 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(custom_page_move(c.selected, c.count, c.key), c.want) << c.selected << " " << c.key;
}

class CustomPageTest : public FrontendTest {
 protected:
  void SetUp() override {
    FrontendTest::SetUp();
    setenv("LANTHORP_DATA", home_.path().c_str(), 1);
    config_dir_forget();
    custom_state_reset();
    custom_checks_reset();
  }
  void TearDown() override {
    custom_state_reset();
    custom_checks_reset();
    unsetenv("LANTHORP_DATA");
    config_dir_forget();
    FrontendTest::TearDown();
  }
  TempDir home_, extra_;
};

TEST_F(CustomPageTest, ListsTwoHundredAndChoosesAValidOne) {
  // The missions folder is made when missing; an empty page waits for Esc.
  MissionChoice choice{};
  EXPECT_EQ(run("Esc", [&] { return custom_missions_page(&choice); }), 0);
  EXPECT_EQ(custom_page_count(), 0);
  struct stat st;
  EXPECT_EQ(stat(home_.file("missions").c_str(), &st), 0);

  write_text(home_.file("missions/convoy.json"), synth_custom_convoy_json());
  for (int k = 0; k < 200; k++) write_text(extra_.file("m" + std::to_string(1000 + k) + ".json"), "{");
  write_text(extra_.file("notes.txt"), "not a mission");
  EXPECT_TRUE(custom_missions_dir_add(extra_.path().c_str()));
  for (int k = 0; k < 3; k++) EXPECT_TRUE(custom_missions_dir_add("/nowhere"));
  EXPECT_FALSE(custom_missions_dir_add("/fifth"));  // not taken: start-up refuses it
  EXPECT_STREQ(custom_missions_dir_get(3), "/nowhere");
  EXPECT_EQ(custom_missions_dir_get(4), nullptr);
  testing::internal::CaptureStderr();
  // Enter on an invalid entry does nothing; the valid one is chosen.
  EXPECT_EQ(run("Down,Enter,Home,Enter", [&] { return custom_missions_page(&choice); }), 1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(custom_page_count(), 200);
  EXPECT_EQ(custom_page_entry(0)->title, "Vessa convoy");
  EXPECT_EQ(custom_page_entry(199)->file, "m1198.json");
  EXPECT_EQ(custom_page_entry(1)->error, "not JSON: line 1, column 2: expected a key in quotes");
  EXPECT_STREQ(choice.name, "*CM0");
  EXPECT_STREQ(choice.title, "Vessa convoy");
  EXPECT_EQ(choice.year, 2);
  EXPECT_EQ(choice.keep_pilot, 0);
  ASSERT_NE(custom_active_mission(), nullptr);
  EXPECT_STREQ(custom_active_mission()->title, "Convoy to Vessa");
  // The selection is kept for the next opening.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("End,Esc", [&] { return custom_missions_page(&choice); }), 0);
  EXPECT_EQ(run("Esc", [&] { return custom_missions_page(&choice); }), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(custom_page_selected(), 199);
}

// A refusal is listed whole, on the page and on standard error: the reach's
// at its longest, its type and its reason with it.
TEST_F(CustomPageTest, ListsARefusalWhole) {
  const std::string text = synth_custom_longest_reach_json();
  ASSERT_EQ(mkdir(home_.file("missions").c_str(), 0777), 0);
  write_text(home_.file("missions/far.json"), text);
  // What the check says of it in all the room it could want.
  const std::unique_ptr<CustomMission> m = std::make_unique<CustomMission>();
  std::vector<char> whole(4096);
  ASSERT_TRUE(custom_mission_parse(text.data(), text.size(), m.get(), whole.data(), whole.size())) << whole.data();
  ASSERT_FALSE(custom_mission_check(m.get(), whole.data(), whole.size()));
  const std::string refusal = whole.data();
  ASSERT_NE(refusal.find(" (Convoy truck (TRANSPORT)) lies at "), std::string::npos) << refusal;
  ASSERT_TRUE(refusal.ends_with(", and the pilot photographs one only within 23575 ft of it")) << refusal;

  MissionChoice choice{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("Enter,Esc", [&] { return custom_missions_page(&choice); }), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(custom_page_count(), 1);
  EXPECT_EQ(custom_page_entry(0)->error, refusal);
  EXPECT_NE(said.find("custom missions: " + home_.file("missions/far.json") + ": " + refusal + "\n"),
            std::string::npos)
      << said;
}

TEST_F(CustomPageTest, ExploreLineOverTheView) {
  static GameContext ctx;
  fm_set_position(&ctx.fm, -12 * 256, 6789 * 256, 345 * 256, 720);
  // Nothing outside explore mode.
  explore_overlay(&ctx);
  for (int y = 0; y < SCREEN_H; y++)
    for (int x = 0; x < SCREEN_W; x++) ASSERT_EQ(pixel_row(y)[x], 0) << x << "," << y;
  custom_set_exploring();
  draw_text_colour = 9;
  for (int cockpit = 0; cockpit < 2; cockpit++) {
    std::memset(&screen_.pixels[0][0], 7, sizeof screen_.pixels);
    ctx.cockpit_shown = uint8_t(cockpit);
    explore_overlay(&ctx);
    const int n = int(explore_line_text(-12, 345, 6789, 720).size());
    const int x0 = (316 - 4 * n) / 2, y = cockpit ? 121 : 191;
    int white = 0;
    for (int row = y; row < y + 8; row++) {
      EXPECT_EQ(pixel_row(row)[x0 - 1], 7);
      EXPECT_EQ(pixel_row(row)[x0 + 4 * n + 4], 7);
      for (int x = x0; x < x0 + 4 * n + 4; x++) {
        EXPECT_TRUE(pixel_row(row)[x] == 0 || pixel_row(row)[x] == 15) << x << "," << row;
        white += pixel_row(row)[x] == 15;
      }
    }
    EXPECT_GT(white, 4 * n) << "the text in white";
    EXPECT_EQ(pixel_row(y - 1)[x0], 7);
    EXPECT_EQ(pixel_row(y + 8)[x0], 7);
  }
  EXPECT_EQ(draw_text_colour, 9);  // the text colour as it was
  draw_text_colour = 0;
}

}  // namespace

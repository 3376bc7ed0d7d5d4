/*
 * Two command-line tools over the game data: a mission dump and an overlay test. mission_tool_main
 * reads the options, opens the archive and the game image, runs the chosen tools, then closes
 * both. The test takes mission names from scenario.bin's records and drives each mission's code
 * blob through its briefing, debrief, kill and event entries for every variant and year, renewing
 * one runner per mission rather than building a new machine per run, then runs a fixed table of
 * expected debrief scores. The dump seeds the generator, loads a mission through mission_init and
 * prints its state, notable objects and briefing.
 */
#include "gameimage/missiontool.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/cmdline.h"
#include "core/config.h"
#include "core/rng.h"
#include "gameimage/exe.h"
#include "gameimage/mission.h"
#include "gameimage/overlay.h"
#include "gameimage/summary.h"

namespace {

// scenario.bin is a run of 60-byte records, each naming its mission in a field of up to 13 bytes
// at offset 45 that need not end in a NUL, hence strnlen.
constexpr size_t SCENARIO_RECORD = 60;
constexpr size_t SCENARIO_NAME_AT = 45;
constexpr size_t SCENARIO_NAME_SIZE = 13;
constexpr int CHECK_YEARS = 3;
constexpr int CHECK_QUALITIES = 4;
constexpr int CHECK_EVENTS = 256;
// Fixed slot ids and place numbers given to every briefing of the check, so each run of a mission
// sees the same input.
const uint16_t CHECK_SLOT_IDS[MISSION_SLOTS] = {256, 512, 768, 1024, 1280};
const uint8_t CHECK_SLOT_NAMES[MISSION_SLOTS] = {1, 2, 3, 4, 5};

// Image coordinates are 1/256 ft; the shift floors, so -1 gives -1 and 511 gives 1.
int32_t feet(int32_t v) { return v >> 8; }

// A name from the game's files as it may be shown: bytes that are not
// printable ASCII become '?'.
std::string shown(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = '?';
  return out;
}

// A DOS 8.3 file name without any path: 1..8 name characters, optionally a
// dot and 1..3 more.
bool plain_83_name(const std::string& name) {
  // Punctuation allowed besides letters and digits; the c == 0 test is needed because strchr finds
  // the terminator. "MISSION1.S" passes, while ".S", "X.", "A.B.C" and any name with '/' fail.
  static const char* const EXTRA = "_-$~!#%&'(){}@^`";
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
  for (const std::string* part : {&base, &ext})
    for (char c : *part) {
      const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (!alnum && (c == 0 || !std::strchr(EXTRA, c))) return false;
    }
  return true;
}

// The dump's rendering of a mission text.
void print_dump_text(const char* text) {
  // Code 1 breaks the line; code 5 followed by a nonzero byte consumes that byte as a slot number
  // and prints its place name; other control bytes but 10 print as hex. A 5 at the end, or before
  // the terminator, prints as {05}.
  for (size_t i = 0; i < MISSION_TEXT_SIZE && text[i]; i++) {
    const uint8_t c = uint8_t(text[i]);
    if (c == 1) {
      std::putchar('\n');
    } else if (c == 5 && i + 1 < MISSION_TEXT_SIZE && text[i + 1]) {
      const uint8_t n = uint8_t(text[++i]);
      // The 1990 tool names slots 1..4 only.
      const char* place = n >= 1 && n <= 4 ? mission_place_name(mission_state.slot_names[n]) : "";
      std::printf("<%s>", place);
    } else if (c < 32 && c != 10) {
      std::printf("{%02x}", unsigned(c));
    } else {
      std::putchar(c);
    }
  }
  std::putchar('\n');
}

// The check's rendering of a briefing (-v).
void print_check_text(const char* text) {
  // Like the dump's rendering, but a break becomes a blank line and a place prints as its raw
  // number, so the text does not depend on a loaded world.
  for (size_t i = 0; i < MISSION_TEXT_SIZE && text[i]; i++) {
    const uint8_t c = uint8_t(text[i]);
    if (c == 1) {
      std::fputs("\n\n", stdout);
    } else if (c == 5 && i + 1 < MISSION_TEXT_SIZE && text[i + 1]) {
      std::printf("<PLACE %d>", int(uint8_t(text[++i])));
    } else if (c < 32 && c != 10) {
      std::printf("{%02x}", unsigned(c));
    } else {
      std::putchar(c);
    }
  }
  std::putchar('\n');
}

// Frees the runner on every return path of check_mission and check_expectations.
struct RunnerHolder {
  OverlayRunner* runner = nullptr;
  ~RunnerHolder() { overlay_free(runner); }
};

// entry_runs feeds the summary line; failed makes the test's status 1 without stopping later
// missions.
struct Check {
  bool verbose = false;
  const char* brief_dir = nullptr;
  uint64_t entry_runs = 0;
  bool failed = false;
};

// Puts a runner back into the state overlay_new leaves it in: the code can
// write only its code, text and stack segments, the data segment holds only
// what the host wrote there. Much cheaper than a new 1 MB machine per run.
void renew_runner(OverlayRunner* runner, const uint8_t* blob, uint64_t length) {
  // Zeroing runs from the code segment's first byte to the stack segment's end before the blob is
  // copied back, and every register is cleared.
  CpuState& c = runner->cpu;
  constexpr uint32_t FIRST = uint32_t(OVERLAY_CODE_SEG) << 4;
  constexpr uint32_t END = (uint32_t(OVERLAY_STACK_SEG) << 4) + 0x10000;
  std::memset(c.memory.get() + FIRST, 0, END - FIRST);
  std::memcpy(c.memory.get() + FIRST, blob, length);
  for (uint16_t& r : c.regs) r = 0;
  for (uint16_t& r : c.sregs) r = 0;
  c.ip = 0;
  // Bit 1 of the 8086 flags word is always set.
  c.flags = 2;
  c.instructions = 0;
  c.error = CPU_ERR_NONE;
  c.fault_address = 0;
  c.segment_override = -1;
}

// A fresh runner for the blob; a runner that cannot be made counts one run.
bool fresh_runner(Check& check, const MissionSummary& s, RunnerHolder& holder) {
  // Only the first call per mission allocates; each later one renews the same machine in place.
  if (holder.runner) {
    renew_runner(holder.runner, s.blob, s.blob_size);
    return true;
  }
  holder.runner = overlay_new(s.blob, s.blob_size);
  if (!holder.runner) check.entry_runs++;
  return holder.runner != nullptr;
}

bool check_briefing(OverlayRunner* r, char* text, int variant, uint16_t random_word, int year) {
  return overlay_briefing(r, text, CHECK_SLOT_IDS, CHECK_SLOT_NAMES, uint16_t(variant), random_word, uint16_t(year));
}

void write_briefing(Check& check, const std::string& name, int variant, const char* text, bool* warned) {
  // Briefings are written only when ZR_BRIEF_DIR is set.
  if (!check.brief_dir) return;
  // The 8.3 test keeps the name free of path separators; the warning is given once per mission
  // through warned.
  if (!plain_83_name(name)) {
    if (!*warned)
      std::fprintf(stderr, "overlay: %s: not a plain 8.3 name, briefing not written\n", shown(name).c_str());
    *warned = true;
    return;
  }
  // "recon.s" at variant 1 is written as DIR/recon.s.1, the text without its terminator.
  const std::string path = std::string(check.brief_dir) + "/" + name + "." + std::to_string(variant);
  if (!paths_write_output(path.c_str(), text, strnlen(text, MISSION_TEXT_SIZE))) {
    std::fprintf(stderr, "overlay: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    // A failed write marks the test failed but the mission's steps continue.
    check.failed = true;
  }
}

// Steps of one mission; false at the first failure.
bool check_mission(Check& check, const std::string& name, const MissionSummary& s, int variants,
                   std::vector<int16_t>& idle) {
  // Per variant and year: one briefing run, then four briefing-and-debrief runs, one per landing
  // quality; per variant after that, a run for each slot and for each of 256 event numbers. A
  // variant thus takes 15 + 5 + 256 runs on renewed runners.
  char text[MISSION_TEXT_SIZE];
  bool warned = false;
  RunnerHolder h;
  for (int v = 0; v < variants; v++) {
    for (int y = 0; y < CHECK_YEARS; y++) {
      if (!fresh_runner(check, s, h)) return false;
      check.entry_runs++;
      if (!check_briefing(h.runner, text, v, 0x1234, y)) return false;
      // Only year 0's briefing is written or printed, and only its debrief scores are kept.
      if (y == 0) {
        write_briefing(check, name, v, text, &warned);
        if (check.verbose) {
          std::printf("== %s briefing variant %d\n", shown(name).c_str(), v);
          print_check_text(text);
        }
      }
      for (int q = 0; q < CHECK_QUALITIES; q++) {
        if (!fresh_runner(check, s, h)) return false;
        if (!check_briefing(h.runner, text, v, 0x1234, y)) return false;
        check.entry_runs++;
        int16_t score = 0;
        if (!overlay_debrief(h.runner, text, uint16_t(q), uint16_t(y), &score)) return false;
        // Scores sit in variant-major order: variant 1, quality 2 lands at index 6.
        if (y == 0) idle[size_t(v * CHECK_QUALITIES + q)] = score;
      }
    }
  }
  for (int v = 0; v < variants; v++) {
    for (int slot = 0; slot < MISSION_SLOTS; slot++) {
      if (!fresh_runner(check, s, h)) return false;
      check.entry_runs += 4;
      int16_t score = 0;
      // Each hook is entered twice in a row, so a step passes only if the mission's code also
      // accepts a repeated report before the debrief.
      if (!check_briefing(h.runner, text, v, 0, 0) || !overlay_hook_kill(h.runner, uint16_t(slot)) ||
          !overlay_hook_kill(h.runner, uint16_t(slot)) || !overlay_debrief(h.runner, text, 3, 0, &score))
        return false;
    }
    for (int e = 0; e < CHECK_EVENTS; e++) {
      if (!fresh_runner(check, s, h)) return false;
      check.entry_runs += 5;
      int16_t score = 0;
      // Each event number is reported twice, then debriefed at quality 3 in year 0 and at quality
      // 0 in year 2.
      if (!check_briefing(h.runner, text, v, 0, 0) || !overlay_hook_event(h.runner, uint16_t(e)) ||
          !overlay_hook_event(h.runner, uint16_t(e)) || !overlay_debrief(h.runner, text, 3, 0, &score) ||
          !overlay_debrief(h.runner, text, 0, 2, &score))
        return false;
    }
  }
  return true;
}

// Runs a hooks string ("k0*4,e69"); false at the first failed entry or a
// malformed item.
bool run_hooks(OverlayRunner* r, const char* hooks) {
  // Items are a letter, a number in any strtol base, an optional *count, separated by commas:
  // "k0*4,e69" kills slot 0 four times, then reports event 69.
  const char* p = hooks;
  while (*p) {
    const char letter = *p++;
    char* end = nullptr;
    // A missing number reads as 0, so "k" alone means k0.
    const long number = std::strtol(p, &end, 0);
    p = end;
    long count = 1;
    if (*p == '*') {
      // A count of 0 or below, or a bare '*', runs the item no times.
      count = std::strtol(p + 1, &end, 0);
      p = end;
    }
    // The letter is checked only after parsing, so an unknown letter fails without a message.
    if (letter != 'k' && letter != 'e') return false;
    for (long k = 0; k < count; k++) {
      const bool ok = letter == 'k' ? overlay_hook_kill(r, uint16_t(number)) : overlay_hook_event(r, uint16_t(number));
      if (!ok) return false;
    }
    if (*p == ',') {
      p++;
    } else if (*p) {
      std::fprintf(stderr, "bad hooks near '%s'\n", p);
      return false;
    }
  }
  return true;
}

// A mission file, its variant, the hooks to run after its briefing, and the debrief score wanted
// at quality 3 in year 0.
struct Expectation {
  const char* mission;
  int variant;
  const char* hooks;  // null: none
  int score;
};

// The briefings here get random word 0; recon.s variant 0, for example, wants 0 after seven
// photograph events and 1000 after eight.
constexpr Expectation EXPECTATIONS[] = {
    {"recon.s", 0, nullptr, 0},      {"recon.s", 0, "e69*7", 0},      {"recon.s", 0, "e69*8", 1000},
    {"recon.s", 1, "e69*9", 1000},   {"recon.s", 2, "e69*8,k0", 0},   {"recon.s", 2, "e68*8", 0},
    {"tanks.s", 0, nullptr, 0},      {"tanks.s", 0, "k1", 500},       {"tanks.s", 1, "k0,k1,k2", 500},
    {"tanks.s", 1, "k0,k1,k4", 1000}, {"escort.s", 0, nullptr, 0},    {"escort.s", 0, "e0", 1000},
    {"escort.s", 0, "e0,k0", 0},     {"escort.s", 0, "e1", 0},
};

// The expectation table; false when any row fails.
bool check_expectations() {
  bool all_ok = true;
  // Only slot 0 names an object, id 256, and every place number is 0.
  const uint16_t slot_ids[MISSION_SLOTS] = {256, 0, 0, 0, 0};
  const uint8_t slot_names[MISSION_SLOTS] = {0, 0, 0, 0, 0};
  char text[MISSION_TEXT_SIZE];
  for (const Expectation& e : EXPECTATIONS) {
    MissionSummary s;
    const bool loaded = mission_summary_load(e.mission, &s) == 0;
    // A row whose mission fails to load, or whose runner, briefing, hooks or debrief fails, prints
    // score -1.
    int score = -1;
    bool ok = false;
    if (loaded) {
      RunnerHolder h;
      h.runner = overlay_new(s.blob, s.blob_size);
      if (h.runner && overlay_briefing(h.runner, text, slot_ids, slot_names, uint16_t(e.variant), 0, 0) &&
          run_hooks(h.runner, e.hooks ? e.hooks : "")) {
        int16_t raw = 0;
        ok = overlay_debrief(h.runner, text, 3, 0, &raw);
        score = raw;
      }
    }
    ok = ok && score == e.score;
    std::printf("expect %-9s variant %d hooks %-10s -> %5d (want %d) %s\n", e.mission, e.variant,
                e.hooks ? e.hooks : "-", score, e.score, ok ? "ok" : "FAIL");
    mission_summary_free(&s);
    if (!ok) all_ok = false;
    // A mission that cannot be loaded ends the table after its FAIL line.
    if (!loaded) break;
  }
  return all_ok;
}

// --overlay-test: 0 when every mission and every expectation passed.
int run_check(bool verbose) {
  Check check;
  check.verbose = verbose;
  // Null unless ZR_BRIEF_DIR is set in the environment.
  check.brief_dir = std::getenv("ZR_BRIEF_DIR");
  std::optional<Bytes> scenario = archive_load("scenario.bin");
  if (!scenario) {
    std::fprintf(stderr, "overlay: scenario.bin missing\n");
    return 1;
  }
  // A trailing part-record is ignored: 130 bytes hold 2 records.
  const size_t records = scenario->size() / SCENARIO_RECORD;
  // Nothing to run is no passed check.
  if (records == 0) {
    std::fprintf(stderr, "scenario.bin: no mission record (%zu bytes)\n", scenario->size());
    return 1;
  }
  // Cleared first so the summary lists the opcodes all missions' runs executed together.
  std::memset(overlay_opcode_counts(), 0, 256 * sizeof(uint32_t));
  for (size_t k = 0; k < records; k++) {
    const char* field = reinterpret_cast<const char*>(scenario->data() + k * SCENARIO_RECORD + SCENARIO_NAME_AT);
    const std::string name(field, strnlen(field, SCENARIO_NAME_SIZE));
    MissionSummary s;
    // A mission with no code blob fails the test but the remaining missions still run.
    if (mission_summary_load(name.c_str(), &s) != 0 || !s.blob) {
      std::printf("%-12s no blob\n", shown(name).c_str());
      check.failed = true;
      mission_summary_free(&s);
      continue;
    }
    // A variant count of 0 or 1 still checks variant 0.
    const int variants = s.variant_count > 1 ? s.variant_count : 1;
    std::vector<int16_t> idle(size_t(variants) * CHECK_QUALITIES, 0);
    const bool ok = check_mission(check, name, s, variants, idle);
    if (!ok) check.failed = true;
    std::printf("%-12s %s blob %4d bytes, %d variant(s), idle debrief scores", shown(name).c_str(),
                ok ? "ok  " : "FAIL", int(s.blob_size), variants);
    for (int v = 0; v < variants; v++) {
      const int16_t* q = &idle[size_t(v * CHECK_QUALITIES)];
      std::printf(" [%d %d %d %d]", q[0], q[1], q[2], q[3]);
    }
    std::putchar('\n');
    mission_summary_free(&s);
  }
  std::printf("%llu entry runs; opcodes executed:", static_cast<unsigned long long>(check.entry_runs));
  const uint32_t* counts = overlay_opcode_counts();
  for (int op = 0; op < 256; op++)
    if (counts[op]) std::printf(" %02x", unsigned(op));
  std::putchar('\n');
  // The expectation table runs after every mission, whatever their results.
  if (!check_expectations()) check.failed = true;
  return check.failed ? 1 : 0;
}

void usage() {
  std::fprintf(stderr,
               "usage: zembrel --overlay-test [--data DIR] [-v]\n"
               "       zembrel --mission-dump FILE.S [--data DIR] [--year 1991] [--tier N] [--seed N] [--picks ...]\n");
}

// A whole number (decimal, 0x hexadecimal or leading-0 octal) within int.
bool parse_int(const char* text, int* out) {
  // Rejects an empty text, trailing characters, a value out of long's range and one outside int:
  // "0x10" gives 16, while "08" fails as octal.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 0);
  if (end == text || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = int(v);
  return true;
}

}  // namespace

bool mission_dump(const char* file, int year, int tier) {
  // Seed 0 makes the mission's seed the one 16-bit draw from the stream seeded with --seed in
  // mission_tool_main.
  if (!mission_init(file, year, tier, 0)) return false;
  const MissionState& m = mission_state;
  std::printf("%s: title '%s', year %d, tier %d, variant %d/%d, variant3 %d/%d, flags%s%s%s\n", file ? file : "",
              m.title, int(m.year) + 1991, int(m.tier), int(m.variant), int(m.variant_count), int(m.variant3),
              int(m.variant3_count), m.no_score ? " no_score(8a)" : "", m.debrief ? " debrief(8b)" : "",
              m.e35f == 0 ? " e35f=0(89)" : "");
  std::printf("start %d,%d,%d heading %d; landing %d,%d,%d\n", feet(m.start_point.x), feet(m.start_point.y),
              feet(m.start_point.z), int(m.start_heading), feet(m.landing_point.x), feet(m.landing_point.y),
              feet(m.landing_point.z));
  // A slot shows "object" when its id is within the object count and "-" otherwise; a slot with id
  // 0, no name and x 0 is left out.
  for (int n = 0; n < MISSION_SLOTS; n++) {
    const uint16_t id = m.slot_ids[n];
    const char* word = "-";
    if (id) {
      if (id <= m.object_count) word = "object";
    } else if (!m.slot_names[n] && !m.slot_points[n].x) {
      continue;
    }
    const MissionPoint& p = m.slot_points[n];
    std::printf("slot %d: obj %d (%s) name %d '%s' at %d,%d,%d\n", n, int(id), word, int(m.slot_names[n]),
                m.slot_place_names[n] ? m.slot_place_names[n] : "", feet(p.x), feet(p.y), feet(p.z));
  }
  // Stored counts may exceed the arrays, so each loop also stops at its array's size.
  for (int i = 0; i < m.waypoint_count && i < MISSION_WAYPOINTS; i++)
    std::printf("waypoint %d '%s' at %d,%d\n", i, m.waypoint_names[i], feet(m.waypoints[i].x), feet(m.waypoints[i].z));
  for (int i = 0; i < m.marker_count && i < MISSION_MARKERS; i++)
    std::printf("marker %d '%s' at %d,%d\n", i, m.marker_names[i], feet(m.markers[i].x), feet(m.markers[i].z));
  for (int i = 0; i < m.airfield_count && i < MISSION_AIRFIELDS; i++) {
    const MissionAirfield& a = m.airfields[i];
    std::printf("airfield %d '%s' obj %d at %d,%d\n", i, a.name, int(a.id), feet(a.x), feet(a.z));
  }
  // The byte fields are summed, so these are counts while each holds 0 or 1.
  int brains = 0, global = 0, objectives = 0;
  for (int32_t i = 0; i < m.object_count; i++) {
    brains += m.objects[i].brains;
    global += m.objects[i].global;
    objectives += m.objects[i].objective;
  }
  std::printf("%d objects (%d with brains, %d global, %d objectives), %d groups, %d friends\n", int(m.object_count),
              brains, global, objectives, int(m.group_count), int(m.friend_count));
  for (int32_t i = 0; i < m.object_count; i++) {
    const MissionObject& o = m.objects[i];
    if (o.type == MISSION_TYPE_SCATTERED) continue;
    // Scattered objects and objects with no objective, slot or brains are left out; a slot of 255
    // prints as -1.
    if (!o.objective && o.slot == MISSION_NO_SLOT && !o.brains) continue;
    std::printf("  obj %d type %02x cls %04x desc %04x at %d,%d,%d h %d%s%s%s slot %d script %d\n", int(i + 1),
                unsigned(o.type), unsigned(o.cls), unsigned(o.desc), feet(o.x), feet(o.y), feet(o.z), int(o.heading),
                o.global ? " global" : "", o.objective ? " objective" : "", o.is_friend ? " friend" : "",
                int(int8_t(o.slot)), int(o.script_length));
  }
  // mission_briefing_text draws 16 random bits even when it produces no text.
  if (mission_briefing_text()) {
    std::printf("briefing:\n");
    print_dump_text(mission_state.briefing);
  }
  mission_unload();
  return true;
}

int mission_tool_main(int argc, char** argv) {
  bool overlay_test = false;
  bool verbose = false;
  const char* dump_file = nullptr;
  // Defaults: the "zr44" folder, year index 0 (1991), tier 0 and seed 1.
  const char* data_dir = "zr44";
  const char* picks = nullptr;
  int year = 0;
  int tier = 0;
  int seed = 1;
  CmdlineReader r{argc, argv};
  for (; r.i < argc; r.i++) {
    auto is = [&](const char* option) { return cmdline_is(r, option); };
    // A number option takes its value only when it reads as a number.
    auto take_int = [&](const char* option, int* out) {
      if (!is(option) || r.i + 1 >= argc || !parse_int(argv[r.i + 1], out)) return false;
      r.i++;
      return true;
    };
    if (is("--overlay-test")) {
      overlay_test = true;
    } else if (is("-v")) {
      verbose = true;
    } else if (cmdline_take_path(r, "--mission-dump")) {
      dump_file = cmdline_value(r);
    } else if (cmdline_take_path(r, "--data")) {
      data_dir = cmdline_value(r);
    } else if (cmdline_take(r, "--picks")) {
      picks = cmdline_value(r);
    } else if (cmdline_take(r, "--year")) {
      // Only the three years have worlds; another would be dumped as one of them.
      year = mission_year_index(cmdline_value(r));
      if (year < 0) {
        std::fprintf(stderr, "--year %s: %s\n", cmdline_value(r), MISSION_YEAR_WANTED);
        return 2;
      }
    } else if (take_int("--tier", &tier)) {
    } else if (take_int("--seed", &seed)) {
    } else {
      usage();
      return 2;
    }
    // A refused path value ends the tool with status 2 once its option is handled.
    if (r.path_refused) return 2;
  }

  // The dump and the test both need the archive and the game image.
  if (archive_open(data_dir) != 0 || exe_image_load(data_dir) != 0) {
    std::fprintf(stderr, "cannot open game data in '%s'\n", data_dir);
    exe_image_free();
    archive_close();
    return 1;
  }
  int status = 0;
  if (overlay_test) status = run_check(verbose);
  // The dump seeds the generator with --seed and sets the picks before mission_dump; its status is
  // the one returned.
  if (dump_file) {
    rng_seed(uint32_t(seed));
    rng_set_picks(picks);
    status = mission_dump(dump_file, year, tier) ? 0 : 1;
  }
  exe_image_free();
  archive_close();
  return status;
}

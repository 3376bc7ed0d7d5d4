// Every command line of the README's usage block, run as written on the
// synthetic game folder with a fresh configuration folder of its own, does
// what its comment says. A line of the block that no case covers fails, and
// so does a case whose line has left the README.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// The usage block's commands: each "zembrel ..." line with its continuation
// lines, without the comments, white space runs made single spaces.
std::vector<std::string> readme_commands() {
  // Lines are read in README order, so the commands come back in README order, and a line that
  // appears twice is kept twice.
  std::vector<std::string> commands;
  // Each "## " heading resets this flag, and only the exact heading "## Usage" sets it, so the
  // next heading after the usage block ends the block.
  bool in_usage = false;
  for (const std::string& line : lines_of(read_text(ZR_SOURCE_DIR "/README.md"))) {
    if (line.rfind("## ", 0) == 0) in_usage = line == "## Usage";
    // Only lines indented by four spaces count, the Markdown code-block form; prose and fenced
    // lines are skipped.
    if (!in_usage || line.rfind("    ", 0) != 0) continue;
    // Everything from the first '#' on is dropped as a comment, so an argument that held a '#'
    // would be cut there too.
    std::string text = line.substr(0, line.find('#'));
    std::string words;
    std::istringstream split(text);
    // The words are joined again with single spaces, so "zembrel  --list-mods   # list" becomes
    // "zembrel --list-mods", the form the case table's keys must have.
    for (std::string w; split >> w;) words += (words.empty() ? "" : " ") + w;
    // Blank lines and lines that held only a comment add nothing.
    if (words.empty()) continue;
    // A "zembrel " line starts a new command and any other line is a continuation of the last one.
    // A first line that is not a "zembrel" line still starts an entry, so it is reported as
    // uncovered rather than lost.
    if (words.rfind("zembrel ", 0) == 0 || commands.empty())
      commands.push_back(words);
    else
      commands.back() += " " + words;
  }
  return commands;
}

// ZR_WINDOW_TRACE's line once a window of that title is up and drawn.
std::string first_frame(const std::string& title) { return "window: \"" + title + "\" shows its first frame"; }

// The numbers of a CSV row.
std::vector<long> csv_numbers(const std::string& row) {
  // Fields are split on commas and read as base-10 numbers. A field that is not a number reads as
  // 0, so "1,,3" gives 1, 0, 3. std::getline yields no field after a trailing comma, so "1,2,"
  // gives 1, 2, and an empty row gives no numbers.
  std::vector<long> out;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, ',');) out.push_back(std::strtol(field.c_str(), nullptr, 10));
  return out;
}

// A missing file reads as no bytes, so it is simply not a shot. A shot needs more than 15 bytes
// that begin with the binary PPM magic "P6".
bool is_ppm_shot(const std::string& path) {
  const std::vector<uint8_t> b = file_exists(path) ? read_bytes(path) : std::vector<uint8_t>{};
  return b.size() > 15 && b[0] == 'P' && b[1] == '6';
}

// One example's runs: each in a fresh configuration folder unless it says
// otherwise (a roster saved by one line and exported by the next).
struct Example {
  // Every run of one Example shares the same config folder through LANTHORP_DATA; that is how a
  // roster saved by one run is the one the next run exports. Shots and scripts go to out, apart
  // from the configuration.
  TempDir config, out;
  // A reference to the one shared synthetic game folder; no example writes into it.
  const std::string& dir = synth_game_dir();
  std::map<std::string, std::string> env() const { return {{"LANTHORP_DATA", config.path()}}; }
  // map::insert never replaces a key that is already there, so extra can add variables but cannot
  // change LANTHORP_DATA.
  RunResult go(const std::vector<std::string>& args, std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> e = env();
    e.insert(extra.begin(), extra.end());
    return run_program(ZEMBREL_BIN, args, e);
  }
  // A run that stays up (a window, a server), interrupted once the marker
  // shows; windows say when they are up.
  RunResult interrupted(const std::vector<std::string>& args, const std::string& marker) const {
    // ZR_WINDOW_TRACE makes a window print its first_frame line, which is the marker the run waits
    // for before it is interrupted. No input is given.
    std::map<std::string, std::string> e = env();
    e["ZR_WINDOW_TRACE"] = "1";
    return run_program(ZEMBREL_BIN, args, e, "", marker);
  }
  // The script is rewritten on every call: key 5 at frame 1, end at frame 100.
  std::string flight_file() const {
    write_text(out.file("flight.txt"), "1 key 5\n100 end\n");
    return out.file("flight.txt");
  }
};

// The same constant builds both the table key and the arguments, so the key matches the README
// line exactly.
const char* const EIGHT_ENTERS = "Enter,Enter,Enter,Enter,Enter,Enter,Enter,Enter";

// The keys are README lines in readme_commands' normalised form; a key that differs only in
// spacing counts as a missing case. The static table is built once.
const std::map<std::string, std::function<void(Example&)>>& cases() {
  static const std::map<std::string, std::function<void(Example&)>> table = {
      {"zembrel --data DIR [--no-intro]",
       [](Example& x) {
         // The same check runs once without and once with --no-intro.
         for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--no-intro"}}) {
           std::vector<std::string> args = {"--data", x.dir};
           args.insert(args.end(), extra.begin(), extra.end());
           const RunResult r = x.interrupted(args, first_frame("Zembrel"));
           // 130 is the exit status these interrupted window runs must end with; any "cannot load"
           // on stderr fails the run.
           EXPECT_EQ(r.status, 130) << r.err;
           EXPECT_EQ(r.err.find("cannot load"), std::string::npos) << r.err;
         }
       }},
      {"zembrel --data DIR --setup",
       [](Example& x) {
         // In a window it waits for the player, and the game's window is not
         // open yet; scripted, Play lists the mods.
         RunResult r = x.interrupted({"--data", x.dir, "--setup"}, first_frame("Zembrel setup"));
         EXPECT_EQ(r.status, 130) << r.err;
         // This check cannot match the setup window's own line: in that line "Zembrel" is followed
         // by " setup", not by a closing quote.
         EXPECT_EQ(r.err.find(first_frame("Zembrel")), std::string::npos) << r.err;
         // Scripted, a single Enter picks Play; the listing is recognised by a mod name in it.
         r = x.go({"--data", x.dir, "--setup", "--headless", "--keys", "Enter"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(r.out.find("key_help"), std::string::npos) << r.out;
       }},
      {"zembrel --data DIR --headless --screen frontend --keys K1,K2,... --shot out.ppm",
       [](Example& x) {
         const RunResult r = x.go({"--data", x.dir, "--headless", "--screen", "frontend", "--keys",
                                   "Enter,Enter,Enter", "--shot", x.out.file("out.ppm")});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(is_ppm_shot(x.out.file("out.ppm")));
       }},
      {std::string("zembrel --data DIR --headless --screen frontend --keys ") + EIGHT_ENTERS + " --flight FILE",
       [](Example& x) {
         const RunResult r =
             x.go({"--data", x.dir, "--headless", "--screen", "frontend", "--keys", EIGHT_ENTERS, "--flight",
                   x.flight_file()});
         EXPECT_EQ(r.status, 0) << r.err;
         // The check is split in two because the variant number between the two parts is not
         // fixed.
         EXPECT_NE(r.err.find("frontend: mission 'Bridge reconnaissance' (recon.s, variant "), std::string::npos)
             << r.err;
         EXPECT_NE(r.err.find("): flying\n"), std::string::npos) << r.err;
       }},
      {"zembrel --data DIR --headless --screen roster --keys Enter,Enter,S",
       [](Example& x) {
         const RunResult r = x.go({"--data", x.dir, "--headless", "--screen", "roster", "--keys", "Enter,Enter,S"});
         EXPECT_EQ(r.status, 0) << r.err;
         // The S key saves the roster as zr44.cfg inside the example's config folder.
         EXPECT_TRUE(file_exists(x.config.file("zr44.cfg")));
       }},
      {"zembrel --data DIR --headless --screen roster|pravda|missions|briefing|map|weapons --shot out.ppm",
       [](Example& x) {
         for (const char* screen : {"roster", "pravda", "missions", "briefing", "map", "weapons"}) {
           // Each screen writes its own file, so a screen that writes nothing fails even when
           // another screen left a shot.
           const std::string shot = x.out.file(std::string(screen) + ".ppm");
           const RunResult r = x.go({"--data", x.dir, "--headless", "--screen", screen, "--shot", shot});
           EXPECT_EQ(r.status, 0) << screen << ": " << r.err;
           EXPECT_TRUE(is_ppm_shot(shot)) << screen;
         }
       }},
      {"zembrel --data DIR --headless --screen title --title-at TICKS --shot out.ppm",
       [](Example& x) {
         const RunResult r =
             x.go({"--data", x.dir, "--headless", "--screen", "title", "--title-at", "512", "--shot", x.out.file("t.ppm")});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(is_ppm_shot(x.out.file("t.ppm")));
       }},
      {"zembrel --data DIR --headless --screen debrief --mission N --end home|crash|chute|eject|ctrlq [--hooks "
       "e69*8,k0] [--fate N] [--raw-score N] --keys K1,... --shot out.ppm",
       [](Example& x) {
         const RunResult r = x.go({"--data", x.dir, "--headless", "--screen", "debrief", "--mission", "0", "--end",
                                   "home", "--keys", "Enter", "--shot", x.out.file("d.ppm")},
                                  {{"ZR_DEBRIEF_TRACE", "1"}});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(r.err.find("debrief: success "), std::string::npos) << r.err;
         EXPECT_TRUE(is_ppm_shot(x.out.file("d.ppm")));
       }},
      {"zembrel --data DIR --shot out.ppm [--pic NAME.PIC]",
       [](Example& x) {
         RunResult r = x.go({"--data", x.dir, "--shot", x.out.file("p.ppm")});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(is_ppm_shot(x.out.file("p.ppm")));
         r = x.go({"--data", x.dir, "--shot", x.out.file("q.ppm"), "--pic", "test4.pic"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_TRUE(is_ppm_shot(x.out.file("q.ppm")));
         // The default picture and test4.pic must give different bytes, which shows that --pic
         // changed what was drawn.
         EXPECT_NE(read_bytes(x.out.file("p.ppm")), read_bytes(x.out.file("q.ppm")));
       }},
      {"zembrel --data DIR --overlay-test [-v]",
       [](Example& x) {
         const RunResult r = x.go({"--data", x.dir, "--overlay-test"});
         EXPECT_EQ(r.status, 0) << r.out << r.err;
         EXPECT_NE(r.out.find("recon.s"), std::string::npos) << r.out;
       }},
      {"zembrel --data DIR --mission-dump FILE.S",
       [](Example& x) {
         const RunResult r = x.go({"--data", x.dir, "--mission-dump", "recon.s"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(r.out.find("recon.s: title 'Bridge reconnaissance'"), std::string::npos) << r.out;
       }},
      {"zembrel --data DIR --play-song [NAME] [--wav OUT]",
       [](Example& x) {
         const RunResult r = x.go({"--data", x.dir, "--play-song", "--wav", x.out.file("s.wav")});
         EXPECT_EQ(r.status, 0) << r.err;
         // A WAV file starts with "RIFF"; a shorter file gives a shorter prefix, and the check
         // fails.
         EXPECT_EQ(read_text(x.out.file("s.wav")).substr(0, 4), "RIFF");
       }},
      {"zembrel --data DIR --sfx ID[,A,B] [--wav OUT]",
       [](Example& x) {
         const RunResult r = x.go({"--data", x.dir, "--sfx", "1", "--wav", x.out.file("x.wav")});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(read_text(x.out.file("x.wav")).substr(0, 4), "RIFF");
       }},
      {"zembrel --export-save FILE | --import-save FILE",
       [](Example& x) {
         // The saved roster of the enrolment line, as text and back.
         ASSERT_EQ(x.go({"--data", x.dir, "--headless", "--screen", "roster", "--keys", "Enter,Enter,S"}).status, 0);
         // The roster bytes are kept from before the export. The file is then removed so that only
         // the import can bring it back.
         const std::vector<uint8_t> saved = read_bytes(x.config.file("zr44.cfg"));
         RunResult r = x.go({"--export-save", x.out.file("roster.txt")});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(read_text(x.out.file("roster.txt")).find("Comrade"), std::string::npos);
         std::remove(x.config.file("zr44.cfg").c_str());
         r = x.go({"--import-save", x.out.file("roster.txt")});
         EXPECT_EQ(r.status, 0) << r.err;
         // The round trip must give exactly the saved bytes.
         EXPECT_EQ(read_bytes(x.config.file("zr44.cfg")), saved);
       }},
      {"zembrel --list-mods",
       [](Example& x) {
         // This command needs no --data: the mods are listed without a game folder.
         const RunResult r = x.go({"--list-mods"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(r.out.find("key_help"), std::string::npos) << r.out;
       }},
      {"zembrel --data DIR --mod cinematic --mod warp",
       [](Example& x) {
         const RunResult r =
             x.interrupted({"--data", x.dir, "--mod", "cinematic", "--mod", "warp"}, first_frame("Zembrel"));
         EXPECT_EQ(r.status, 130) << r.err;
         const RunResult listed = x.go({"--list-mods", "--mod", "cinematic", "--mod", "warp"});
         // The exact padding of the listing is matched, so a change in its column width fails
         // here.
         for (const char* mod : {"\n  cinematic          on ", "\n  warp               on "})
           EXPECT_NE(listed.out.find(mod), std::string::npos) << listed.out;
       }},
      {"zembrel --data DIR --view [--cam chase] [--shot OUT.ppm]",
       [](Example& x) {
         RunResult r = x.interrupted({"--data", x.dir, "--view"}, first_frame("Zembrel view"));
         EXPECT_EQ(r.status, 130) << r.err;
         r = x.go({"--data", x.dir, "--view", "--cam", "chase", "--shot", x.out.file("v.ppm")});
         EXPECT_EQ(r.status, 0) << r.err;
         // The first run is interrupted in its window; the second draws one chase-camera frame
         // into a file and ends.
         EXPECT_TRUE(is_ppm_shot(x.out.file("v.ppm")));
       }},
      {"zembrel --data DIR --view --modern [--res N] [--aspect 16:9] [--view-dist M] [--shot OUT.ppm]",
       [](Example& x) {
         const RunResult r = x.go({"--data", x.dir, "--view", "--modern", "--res", "2", "--aspect", "16:9",
                                   "--view-dist", "2", "--shot", x.out.file("m.ppm")});
         EXPECT_EQ(r.status, 0) << r.err;
         ASSERT_TRUE(is_ppm_shot(x.out.file("m.ppm")));
         // The file must not start with the 320 by 200 header, so the modern view's shot has to
         // differ from the classic frame size.
         EXPECT_NE(read_text(x.out.file("m.ppm")).rfind("P6\n320 200\n", 0), 0u) << "larger than the classic frame";
       }},
      {"zembrel --data DIR --fly | --fly-script FILE [--csv OUT.csv]",
       [](Example& x) {
         RunResult r = x.interrupted({"--data", x.dir, "--fly"}, first_frame("Zembrel view"));
         EXPECT_EQ(r.status, 0) << r.err;  // Ctrl+C ends a live flight as Esc does
         // The README's example script: the harness takes its key and stick
         // lines and skips the shot and end lines, so it flies at full power
         // from frame 1 until 500 frames after the last stick line's. The
         // stick back rotates once the wheels are off, centred it holds the
         // climb: no stall, a pull well below 3 g on the HUD, the nose still.
         write_text(x.out.file("fly.txt"), "1 key 5\n400 stick 0 60\n800 stick 0 0\n900 shot out.ppm\n1650 end\n");
         r = x.go({"--data", x.dir, "--fly-script", x.out.file("fly.txt"), "--csv", x.out.file("fly.csv")});
         EXPECT_EQ(r.status, 0) << r.err;
         // The last stick line is at frame 800, and 800 + 500 gives the 1300 frames the summary
         // must report.
         EXPECT_NE(r.err.find("\nfly: 1300 frames, status 6, "), std::string::npos) << r.err;
         const std::vector<std::string> rows = lines_of(read_text(x.out.file("fly.csv")));
         // 1301 rows are the header plus 1300 frame rows.
         ASSERT_EQ(rows.size(), 1301u);  // the header and a row a frame
         std::vector<std::vector<long>> frames;
         // k starts at 1 to skip the header, so frames[f] is rows[f + 1], and that row is printed
         // on failure.
         for (size_t k = 1; k < rows.size(); k++) {
           frames.push_back(csv_numbers(rows[k]));
           ASSERT_EQ(frames.back().size(), 18u) << rows[k];
         }
         // These are column indexes into each 18-number row.
         const int y = 3, pitch = 6, status = 8, climb = 11, g = 12, throttle = 15;
         // Full power from frame 1 shows as a throttle that rises between the first two rows.
         EXPECT_LT(frames[0][throttle], frames[1][throttle]) << rows[1] << "\n" << rows[2];
         std::string stalled_or_pulled;  // the first row of a stall or of 3 g
         // The loop stops at the first row that matches, so the failure message shows where it
         // began.
         for (size_t f = 0; f < frames.size() && stalled_or_pulled.empty(); f++)
           if (frames[f][status] == 7 || frames[f][g] >= 2 * 256) stalled_or_pulled = rows[f + 1];
         EXPECT_EQ(stalled_or_pulled, "");
         // frames[850] is row 851, 51 frames after the stick is centred at frame 800; it is
         // compared with the last row.
         const std::vector<long>& centred = frames[850];
         const std::vector<long>& last = frames.back();
         EXPECT_EQ(centred[status], 6) << rows[851];
         EXPECT_GT(last[y] - centred[y], 300 * 256) << rows[851] << "\n" << rows.back();
         EXPECT_GT(last[climb], 0) << rows.back();
         // An equal pitch in both rows is the "nose still" that the script's comment asks for.
         EXPECT_EQ(last[pitch], centred[pitch]) << rows[851] << "\n" << rows.back();
         EXPECT_GT(last[pitch], 40) << rows.back();   // 5 degrees nose up
         EXPECT_LT(last[pitch], 160) << rows.back();  // 20
       }},
      {"zembrel --data DIR --validate-mission FILE.json",
       [](Example& x) {
         // The synthetic game folder includes custom/convoy.json.
         const RunResult r = x.go({"--data", x.dir, "--validate-mission", x.dir + "/custom/convoy.json"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(r.out.find(": ok: "), std::string::npos) << r.out;
       }},
      {"zembrel --data DIR --custom-mission FILE.json",
       [](Example& x) {
         // Scripted: the briefing, the map and the loadout, then the flight.
         RunResult r = x.go({"--data", x.dir, "--custom-mission", x.dir + "/custom/convoy.json", "--headless",
                             "--keys", "Enter,Enter,Enter", "--flight", x.flight_file()});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(r.err.find("): flying\n"), std::string::npos) << r.err;
         // The mission list's last row is the Custom missions page, with the
         // custom_missions mod only: from the command line or settings.ini.
         std::filesystem::create_directories(x.config.file("missions"));
         write_text(x.config.file("missions/convoy.json"), read_text(x.dir + "/custom/convoy.json"));
         write_text(x.out.file("settings.ini"), "[mods]\ncustom_missions = on\n");
         const std::string chosen = "custom missions: " + x.config.file("missions/convoy.json") + ": '";
         // Each set of options is paired with whether End, Enter, Enter must reach the convoy
         // mission. With no options the page must stay out of reach.
         const std::vector<std::pair<std::vector<std::string>, bool>> roads = {
             {{}, false}, {{"--mod", "custom_missions"}, true}, {{"--settings", x.out.file("settings.ini")}, true}};
         for (const auto& [options, page] : roads) {
           std::vector<std::string> args = {"--data", x.dir, "--headless", "--screen", "missions", "--keys",
                                            "End,Enter,Enter"};
           args.insert(args.end(), options.begin(), options.end());
           r = x.go(args);
           EXPECT_EQ(r.status, 0) << r.err;
           // The line's presence must equal the expected flag, so a page that opens without the
           // mod fails as well.
           EXPECT_EQ(r.err.find(chosen) != std::string::npos, page) << r.err;
         }
       }},
      {"zembrel --data DIR --explore 1992|FILE.json",
       [](Example& x) {
         // One headless shot of the 1992 world; the frontend line names its mission.
         const RunResult r = x.go({"--data", x.dir, "--explore", "1992", "--headless", "--shot", x.out.file("e.ppm")});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(r.err.find("frontend: mission 'The 1992 world'"), std::string::npos) << r.err;
       }},
      {"zembrel --data DIR --export-world 1992 [OUT[.js]]",
       [](Example& x) {
         RunResult r = x.go({"--data", x.dir, "--export-world", "1992", x.out.file("w.json")});
         EXPECT_EQ(r.status, 0) << r.err;
         // The output name's extension picks the form: w.json must start with "{", and w.js must
         // set window.ZR_EDITOR_DATA.
         EXPECT_EQ(read_text(x.out.file("w.json")).substr(0, 1), "{");
         r = x.go({"--data", x.dir, "--export-world", "1992", x.out.file("w.js")});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_NE(read_text(x.out.file("w.js")).find("window.ZR_EDITOR_DATA"), std::string::npos);
       }},
      {"zembrel --data DIR --mission-editor [--no-open] [--editor-port N]",
       [](Example& x) {
         // Served until Ctrl+C, which stops it.
         const RunResult r = x.interrupted({"--data", x.dir, "--mission-editor", "--no-open"},
                                           "\n  missions: " + x.config.file("missions") + "\n");
         // The run is interrupted once the server prints its missions folder, and a Ctrl+C stop
         // must still give status 0.
         EXPECT_EQ(r.status, 0) << r.err;
         // stdout must begin with the loopback URL; the port is not checked because it is not
         // fixed.
         EXPECT_EQ(r.out.rfind("\n  Mission editor: http://127.0.0.1:", 0), 0u) << r.out;
         EXPECT_NE(r.out.find("/?key="), std::string::npos) << r.out;
         EXPECT_NE(r.out.find("\nmission editor: stopped\n"), std::string::npos) << r.out;
       }},
  };
  return table;
}

}  // namespace

TEST(Readme, EveryUsageExampleDoesWhatItsCommentSays) {
  const std::vector<std::string> commands = readme_commands();
  // An empty list means the "## Usage" heading or its indented block is gone.
  ASSERT_FALSE(commands.empty()) << "no usage block in README.md";
  std::set<std::string> in_readme(commands.begin(), commands.end());
  for (const auto& [command, check] : cases())
    EXPECT_TRUE(in_readme.count(command)) << "a case for a line the README no longer has: " << command;
  for (const std::string& command : commands) {
    const auto it = cases().find(command);
    if (it == cases().end()) {
      ADD_FAILURE() << "a README example no case runs: " << command;
      // The run continues, so one uncovered line does not hide failures in the others.
      continue;
    }
    SCOPED_TRACE(command);
    // Each command gets a fresh Example with new config and out folders. SCOPED_TRACE names the
    // command in every failure, and a line listed twice in the README runs twice.
    Example x;
    it->second(x);
  }
}

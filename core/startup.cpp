/*
 * Routes one run of the program from its command line. main_run first hands the whole command line
 * to a developer tool when any of that tool's options appears. Otherwise it parses the arguments
 * into RunOptions and flight_run_options and follows a fixed order: roster save import or export,
 * settings, mods, game archives and executable image, palette, an optional setup screen, the
 * display, and finally one screen, the whole front end or the picture viewer. Mods listing,
 * mission validation, world export and the mission editor end the run early with their own status.
 * Status 2 means an unusable command line.
 */
#include "core/startup.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/archive.h"
#include "core/cmdline.h"
#include "core/config.h"
#include "core/console.h"
#include "core/keys.h"
#include "core/mods.h"
#include "core/pic.h"
#include "core/platform.h"
#include "core/rng.h"
#include "core/settings.h"
#include "core/verdict.h"
#include "custom/custom.h"
#include "custom/editor.h"
#include "custom/explore.h"
#include "custom/export.h"
#include "flight/game.h"
#include "flight/view.h"
#include "frontend/debrief.h"
#include "frontend/frontend.h"
#include "frontend/roster.h"
#include "frontend/setup.h"
#include "frontend/title.h"
#include "gameimage/exe.h"
#include "gameimage/missiontool.h"
#include "render/display.h"
#include "sound/soundtool.h"

FlightRunOptions flight_run_options;
// The one frame every screen and the viewer draw into; main_run fills its palette before any of
// them runs.
Screen main_screen;

namespace {

struct RunOptions {
  // Relative to the working folder. When it does not open and data_given is false, main_run
  // retries zr44 next to the program.
  std::string data_dir = "zr44";
  bool data_given = false;
  bool headless = false;
  const char* pic = "LOAD2.PIC";
  const char* screen = nullptr;
  int seed = 1;
  const char* shot = nullptr;
  const char* keys = nullptr;
  const char* picks = nullptr;
  const char* cfg = nullptr;
  const char* settings = nullptr;
  const char* export_save = nullptr;
  const char* import_save = nullptr;
  const char* place = nullptr;
  // -1 in these number fields means not given, and each user of a field resolves that itself.
  int mission = -1;
  int variant = -1;
  const char* end = "ctrlq";
  const char* hooks = nullptr;
  int fate = -1;
  int raw_score = -1;
  const char* debrief_picks = nullptr;
  int intro = -1;  // -1 by mode
  int title_at = -1;
  bool list_mods = false;
  int setup = -1;  // -1 by settings
  const char* custom_mission = nullptr;
  const char* validate = nullptr;
  const char* explore = nullptr;
  const char* export_world_year = nullptr;
  const char* export_world_out = nullptr;
  bool mission_editor = false;
  bool open_browser = true;
  int editor_port = 0;
};

// One group of the developer modes that own their command line.
struct EarlyMode {
  // Unused slots are nullptr, which main_run skips.
  const char* options[3];
  int (*run)(int argc, char** argv);
};

// main_run tests the groups in this order against every argument. The first group with any of its
// options anywhere on the command line gets argc and argv whole, so "--mission-dump F --view"
// still runs view_main.
constexpr EarlyMode EARLY_MODES[] = {
    {{"--view", "--fly", "--fly-script"}, view_main},
    {{"--overlay-test", "--mission-dump", nullptr}, mission_tool_main},
    {{"--play-song", "--sfx", nullptr}, sound_tool_main},
};

struct ScreenEntry {
  const char* name;
  bool (*run)();
};

// Adapters to the bool() shape of ScreenEntry.run.
bool run_title() { return title_run(&main_screen); }
bool run_map() { return frontend_map(1); }

// "frontend" and "debrief" take their own roads in screen_dispatch.
constexpr ScreenEntry SCREENS[] = {
    {"title", run_title},         {"roster", frontend_roster},     {"pravda", frontend_pravda},
    {"missions", frontend_missions}, {"briefing", frontend_briefing}, {"map", run_map},
    {"weapons", frontend_weapons}, {"frontend", nullptr},          {"debrief", nullptr},
};

// Also accepts "frontend" and "debrief", whose null run leaves them to screen_dispatch.
bool screen_known(const char* name) {
  for (const ScreenEntry& s : SCREENS)
    if (std::strcmp(s.name, name) == 0) return true;
  return false;
}

// Refused: a value that cannot be taken, said already (status 2).
enum class ParseResult { Ok, Usage, BadPort, Refused };

// The option pass: left to right, an option with a value only when one follows.
ParseResult parse_options(int argc, char** argv, RunOptions& o, const char** bad_port) {
  // Each iteration consumes one option, and an option that takes a value advances r.i past it. The
  // first unknown argument ends the pass with Usage, and most repeated options overwrite the
  // earlier value. --screen is checked only after the pass, so it may come anywhere.
  CmdlineReader r{argc, argv};
  for (; r.i < argc; r.i++) {
    auto is = [&](const char* name) { return cmdline_is(r, name); };
    auto take = [&](const char* name) { return cmdline_take(r, name); };
    auto take_path = [&](const char* name) { return cmdline_take_path(r, name); };
    auto value = [&] { return cmdline_value(r); };
    if (take_path("--data")) {
      o.data_dir = value();
      o.data_given = true;
    } else if (is("--headless")) {
      o.headless = true;
    } else if (take_path("--pic")) {
      o.pic = value();
    } else if (take("--screen")) {
      o.screen = value();
    } else if (take("--seed")) {
      // main_number never fails: --seed x gives 0, which rng_seed then turns into 1.
      o.seed = main_number(value());
    } else if (take_path("--shot")) {
      o.shot = value();
    } else if (take("--keys")) {
      o.keys = value();
      // Cut short or with a key skipped, the script would end the run 0 with its keys unpressed.
      const std::string why = keys_script_refusal(o.keys);
      if (!why.empty()) {
        std::fprintf(stderr, "--keys: %s\n", why.c_str());
        return ParseResult::Refused;
      }
    } else if (take("--picks")) {
      o.picks = value();
    } else if (take_path("--cfg")) {
      o.cfg = value();
    } else if (take_path("--settings")) {
      o.settings = value();
    } else if (take_path("--export-save")) {
      o.export_save = value();
    } else if (take_path("--import-save")) {
      o.import_save = value();
    } else if (take("--place")) {
      o.place = value();
    } else if (take("--mission")) {
      o.mission = main_number(value());
    } else if (take("--variant")) {
      o.variant = main_number(value());
    } else if (take("--end")) {
      o.end = value();
    } else if (take("--hooks")) {
      o.hooks = value();
    } else if (take("--fate")) {
      o.fate = main_number(value());
    } else if (take("--raw-score")) {
      o.raw_score = main_number(value());
    } else if (take("--debrief-picks")) {
      o.debrief_picks = value();
    } else if (is("--no-intro")) {
      o.intro = 0;
    } else if (is("--intro")) {
      o.intro = 1;
    } else if (is("--no-roster")) {
      // The roster order goes straight to the mods state, not into RunOptions.
      mods_imply("roster_first", false);
    } else if (is("--roster")) {
      mods_imply("roster_first", true);
    } else if (take("--title-at")) {
      o.title_at = main_number(value());
    } else if (take_path("--flight")) {
      flight_run_options.flight_script = value();
    } else if (take("--ticks")) {
      flight_run_options.ticks_per_frame = main_number(value());
    } else if (take("--min-ticks")) {
      flight_run_options.min_ticks = main_number(value());
    } else if (take("--max-frames")) {
      flight_run_options.max_frames = main_number(value());
    } else if (take_path("--shot-dir")) {
      flight_run_options.shot_dir = value();
    } else if (take("--shot-every")) {
      flight_run_options.shot_every = main_number(value());
    } else if (display_option(argc, argv, &r.i)) {
    } else if (mods_option(argc, argv, &r.i)) {
    } else if (is("--list-mods")) {
      o.list_mods = true;
    } else if (is("--setup")) {
      o.setup = 1;
    } else if (is("--no-setup")) {
      o.setup = 0;
    } else if (take_path("--custom-mission")) {
      o.custom_mission = value();
      // --custom-mission, --explore, --export-world, --mission-editor and --missions-dir each also
      // switch on the custom_missions mod.
      mods_imply("custom_missions", true);
    } else if (take_path("--validate-mission")) {
      o.validate = value();
    } else if (take_path("--explore")) {
      o.explore = value();
      mods_imply("custom_missions", true);
    } else if (take("--export-world")) {
      o.export_world_year = value();
      // Reset so that a repeated --export-world without OUT forgets an earlier OUT.
      o.export_world_out = nullptr;
      // OUT only when it does not look like an option (a lone "-" is standard output).
      if (r.i + 1 < argc && (argv[r.i + 1][0] != '-' || std::strcmp(argv[r.i + 1], "-") == 0)) {
        // "--export-world 1990 -" writes to standard output, while "--export-world 1990
        // --headless" leaves OUT unset.
        o.export_world_out = argv[++r.i];
        cmdline_check_path(r, "--export-world", o.export_world_out);
      }
      mods_imply("custom_missions", true);
    } else if (is("--mission-editor")) {
      o.mission_editor = true;
      mods_imply("custom_missions", true);
    } else if (is("--no-open")) {
      o.open_browser = false;
    } else if (take("--editor-port")) {
      if (!main_parse_port(value(), &o.editor_port)) {
        *bad_port = value();
        return ParseResult::BadPort;
      }
    } else if (take_path("--missions-dir")) {
      // A path that was already refused skips the folder list and reaches the refusal check below.
      if (!r.path_refused && !custom_missions_dir_add(value())) {
        std::fprintf(stderr, "--missions-dir %s: at most %d missions folders\n", value(), CUSTOM_EXTRA_DIRS);
        return ParseResult::Refused;
      }
      mods_imply("custom_missions", true);
    } else {
      return ParseResult::Usage;
    }
    // take_path and cmdline_check_path can mark the reader refused. This is checked after every
    // option, so the run stops with status 2 at the first refused path.
    if (r.path_refused) return ParseResult::Refused;
  }
  if (o.screen && !screen_known(o.screen)) return ParseResult::Usage;
  return ParseResult::Ok;
}

int roster_road(const RunOptions& o) {
  roster_set_paths(o.cfg, o.data_dir.c_str());
  // Import wins when both --import-save and --export-save are given.
  if (o.import_save) return roster_import_save(o.import_save, roster_path());
  // --cfg names the one file to export; else the game folder's copy stands in for a missing roster.
  const std::string fallback = o.cfg ? "" : o.data_dir + "/zr44.cfg";
  return roster_export_save(roster_path(), o.export_save, fallback.c_str());
}

// The setup screen in its own window before the game's. Returns -1 to go on,
// else the exit status. A save of it that failed stays noted in the verdict,
// which fails the run wherever it ends.
int run_setup(const RunOptions& o, bool windowed, bool* mods_started) {
  // Full screen only when the command line asked for it.
  platform_set_window(0, 0, display_fullscreen_given() ? 1 : 0);
  if (platform_init("Zembrel setup", 3, !windowed) != 0) return 1;
  keys_script_init(&main_screen, windowed, o.keys, o.shot);
  bool play = setup_screen(&main_screen);
  // A headless setup that chose to play prints the resulting mods list and ends there instead of
  // starting the game.
  if (play && o.headless) {
    mods_init();
    mods_list(stdout);
    platform_shutdown();
    archive_close();
    return verdict_failed() ? 1 : 0;
  }
  if (!play) {
    platform_shutdown();
    archive_close();
    return verdict_failed() ? 1 : 0;
  }
  // The game's window follows at once, on the same connection to the display.
  platform_close_window();
  // main_run skipped mods_init when setup was due, so the mods start here, after the setup screen.
  // *mods_started tells main_run that they have.
  mods_init();
  *mods_started = true;
  return -1;
}

// A run given --flight in which no flight started: its keys ended first. A
// run that failed already (a mission that did not load) has said why.
void check_flight_flown() {
  // There is nothing to check without --flight, in an interactive run, once a flight has started,
  // or when the run has already failed.
  if (!flight_run_options.flight_script || keys_interactive() || game_flight_started() || verdict_failed()) return;
  verdict_fail("--flight: the keys ended before a flight started");
}

// The last checks of a run that ends in the key reader.
void screen_run_end() {
  check_flight_flown();
  // A failure to finish standard output fails the verdict too.
  if (!console_finish_stdout()) verdict_note_failed();
}

int screen_dispatch(const RunOptions& o, const char* screen) {
  // Both special screens map their own results to 0 or 1; a name found in no entry gives 2.
  if (std::strcmp(screen, "frontend") == 0) return frontend_run() == 0 ? 0 : 1;
  if (std::strcmp(screen, "debrief") == 0)
    return debrief_test_screen(o.end, o.hooks, o.fate, o.debrief_picks, o.raw_score) ? 0 : 1;
  for (const ScreenEntry& s : SCREENS)
    if (s.run && std::strcmp(s.name, screen) == 0) return s.run() ? 0 : 1;
  return 2;
}

int run_screen(const RunOptions& o, bool windowed, const char* screen) {
  if (platform_init("Zembrel", 3, !windowed) != 0) return 1;
  // The generator is seeded and given its picks before any screen code runs, so the draws repeat
  // for the same --seed and --picks.
  rng_seed(uint32_t(o.seed));
  rng_set_picks(o.picks);
  roster_set_paths(o.cfg, o.data_dir.c_str());
  keys_script_init(&main_screen, windowed, o.keys, o.shot);
  int status = 1;
  // Short-circuits in order: the front end, then the custom mission or map when named, then the
  // variant check for those two only. Any failure skips the screen and leaves status 1.
  bool ready = frontend_init(&main_screen) && (!o.custom_mission || custom_mission_choose(o.custom_mission)) &&
               (!o.explore || explore_choose(o.explore)) &&
               (!(o.custom_mission || o.explore) || custom_active_variant_fits(o.variant));
  if (ready) {
    // Without --intro or --no-intro, the title sequence plays only in windowed runs.
    frontend_set_show_intro(o.intro >= 0 ? o.intro == 1 : windowed);
    title_set_ticks_per_frame(flight_run_options.ticks_per_frame);
    if (o.title_at >= 0) title_set_capture_at(o.title_at);
    // Only headless runs hand the shot path to the title screen.
    if (!windowed) title_set_shot(o.shot);
    frontend_set_start_mission(o.mission, o.variant);
    frontend_set_place_name(o.place);
    status = screen_dispatch(o, screen);
    // A screen's 1 is the player leaving it (a failure there is noted),
    // when it asked for a key: one that ends before, its mission refused as
    // it loaded, has failed.
    if (status == 1 && keys_asked()) verdict_note_left();
    check_flight_flown();
    // A screen that failed before it drew anything (its mission refused as
    // it loaded) leaves no shot of the empty frame.
    const bool drawn = status == 0 || keys_asked() || game_flight_started();
    // A failed shot of a drawn frame, or any failed verdict, turns the status to 1.
    if ((drawn && keys_write_shot() != 0) || verdict_failed()) status = 1;
  }
  // Shutdown and archive close happen whether or not the screen ran.
  platform_shutdown();
  archive_close();
  return status;
}

// The picture viewer: the picture (or the palette test pattern) once. It
// only runs without a window, so it never waits for keys.
int run_viewer(const RunOptions& o) {
  Picture pic;
  if (pic_load(o.pic, &pic) == 0) {
    // Centred: a 160 x 100 picture lands at (80, 50).
    pic_blit(&pic, &main_screen.pixels[0][0], SCREEN_W, SCREEN_H, (SCREEN_W - pic.width) / 2,
             (SCREEN_H - pic.height) / 2, -1);
    pic_free(&pic);
  } else {
    std::fprintf(stderr, "cannot load %s, showing palette\n", o.pic);
    // Test pattern: x / 20 gives 16 columns and y * 16 / 200 gives 16 bands, so band * 16 + column
    // covers all 256 palette entries. Pixel (319, 199), for example, gets 255.
    for (int y = 0; y < SCREEN_H; y++)
      for (int x = 0; x < SCREEN_W; x++) main_screen.pixels[y][x] = uint8_t(((y * 16 / 200) << 4) | (x / 20));
  }
  // Always headless, even without --shot; the picture is already drawn before the platform starts.
  if (platform_init("Zembrel", 3, true) != 0) return 1;
  int status = verdict_failed() ? 1 : 0;  // the setup screen's save
  if (o.shot) {
    // Cleared so that a failure which sets no errno reports EIO instead of a stale error.
    errno = 0;
    if (platform_write_ppm(&main_screen, o.shot) != 0) {
      std::fprintf(stderr, "cannot write %s: %s\n", o.shot, std::strerror(errno ? errno : EIO));
      status = 1;
    }
  }
  platform_shutdown();
  archive_close();
  return status;
}

}  // namespace

// Never fails: leading spaces and one sign are skipped, digits are read up to the first other
// character, and the result is clamped to int. For example, " +42x" gives 42, "abc" gives 0 and
// "-99999999999" gives INT_MIN.
int main_number(const char* text) {
  const char* p = text;
  while (std::isspace((unsigned char)*p)) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  long long value = 0;
  for (; std::isdigit((unsigned char)*p); p++) {
    value = value * 10 + (*p - '0');
    // Capping at INT_MAX + 1 instead of INT_MAX lets "-2147483648" come out as INT_MIN exactly.
    if (value > INT_MAX) value = INT_MAX + 1LL;  // keep going without overflow
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return int(value);
}

// Accepts only 1 to 5 plain digits up to 65535, with no sign or spaces. Zero counts only when
// written as "0", so "00" and "65536" are both refused.
bool main_parse_port(const char* text, int* port) {
  size_t len = std::strlen(text);
  if (len == 0 || len > 5) return false;
  long value = 0;
  for (size_t k = 0; k < len; k++) {
    if (!std::isdigit((unsigned char)text[k])) return false;
    value = value * 10 + (text[k] - '0');
  }
  if (value > 65535 || (value == 0 && std::strcmp(text, "0") != 0)) return false;
  *port = int(value);
  return true;
}

void main_print_usage(FILE* out) {
  // The default paths shown in the text lie under config_dir.
  std::string cfg = config_dir();
  std::fprintf(out, "usage: zembrel [--data DIR] [--headless] [--shot OUT.ppm] [--pic NAME.PIC] [--seed N]\n");
  std::fprintf(out, "       [--screen title|roster|pravda|missions|briefing|map|weapons|frontend|debrief]\n");
  std::fprintf(out,
               "\nGame and run:\n"
               "  --data DIR            folder of the 1990 game's files (default zr44, else zr44 next to the program)\n"
               "  --headless            no window, no sound device; keys come from --keys\n"
               "  --pic NAME            picture shown when no screen runs (default LOAD2.PIC)\n"
               "  --screen NAME         run one screen\n"
               "  --seed N              seed of the game's random generator (default 1)\n"
               "  --shot OUT.ppm        screenshot of the last frame (no window either)\n"
               "  --keys K1,K2,...      scripted keys: Enter Esc BS Up Down Left Right PgUp PgDn Home End\n"
               "                        KpMinus KpPlus Comma Space Idle, one character, \"text\", *N repeats;\n"
               "                        at most %d keys, a *N counting as N\n"
               "  --picks N,N,...       recorded results of the random generator's next draws\n"
               "  --cfg FILE            pilot roster (default %s/zr44.cfg)\n"
               "  --settings FILE       settings file (default %s/settings.ini)\n"
               "  --export-save FILE    write the roster as text (- = standard output) and exit\n"
               "  --import-save FILE    turn such a text back into the roster and exit\n",
               KEYS_MAX, cfg.c_str(), cfg.c_str());
  std::fprintf(out,
               "\nFront end:\n"
               "  --place NAME          text that replaces every place name in mission texts\n"
               "  --mission N           scenario of a screen run alone (--screen briefing, map, debrief)\n"
               "  --variant N           mission variant of those screens, --custom-mission and --explore\n"
               "                        (a mission chosen from the list draws its own)\n"
               "  --no-intro, --intro   skip the title sequence / show it in headless runs too\n"
               "  --no-roster, --roster the roster first off / on for this run\n"
               "  --title-at TICKS      clock (256 Hz ticks) of the title frame to capture\n"
               "\nDebrief screen:\n"
               "  --end KIND            ctrlq, eject, chute, home or crash (default ctrlq)\n"
               "  --hooks LIST          mission events to replay\n"
               "  --fate N              fate to force\n"
               "  --raw-score N         raw score to force\n"
               "  --debrief-picks LIST  recorded draws installed before the debrief\n"
               "\nScripted flights:\n"
               "  --flight FILE         fly a flight script\n"
               "  --ticks N             ticks per scripted frame (default 6)\n"
               "  --min-ticks N         minimum ticks per live frame (default 6)\n"
               "  --max-frames N        frame limit of a scripted flight (default 200000)\n"
               "  --shot-dir DIR        folder of a scripted flight's frame series\n"
               "  --shot-every N        interval of that series in frames\n");
  std::fprintf(out,
               "\nDisplay:\n"
               "  --modern, --classic, --interp, --no-interp, --fullscreen\n"
               "  --res N, --view-dist M, --interp-alpha A, --aspect W:H|window, --window WxH\n"
               "\nMods:\n"
               "  --original            every mod off\n"
               "  --mod NAME, --no-mod NAME  one mod on / off\n"
               "  --list-mods           print the mods and their state and exit\n"
               "  --setup, --no-setup   run the setup screen first / skip it this once\n"
               "\nCustom missions and the mission editor:\n"
               "  --custom-mission FILE.json    fly a custom mission outside the career\n"
               "  --validate-mission FILE.json  check a mission file and exit\n"
               "  --explore FILE.json|YEAR      free flight over a map\n"
               "  --missions-dir DIR            one more folder listed on the Custom missions page after\n"
               "                                %s/missions, at most %d; the mission editor serves the\n"
               "                                first one given in place of that folder\n"
               "  --export-world YEAR [OUT]     write one year's map data and exit\n"
               "  --mission-editor [--no-open] [--editor-port N]  the mission editor (port 0 = any free one)\n"
               "\nTools:\n"
               "  --view, --fly, --fly-script FILE   world viewer and flight-model harness\n"
               "  --overlay-test, --mission-dump FILE.S   mission-runtime check and dump\n"
               "  --play-song [NAME], --sfx ID[,A,B]      songs and sound effects\n"
               "\nFiles: settings %s/settings.ini, markers %s/explore-markers.json\n",
               cfg.c_str(), CUSTOM_EXTRA_DIRS, cfg.c_str(), cfg.c_str());
}

int main_run(int argc, char** argv) {
  console_attach();
  // Console and verdict are set up before the early modes, so they are in place for those tools as
  // well.
  verdict_init();
  for (const EarlyMode& m : EARLY_MODES)
    for (int i = 1; i < argc; i++)
      for (const char* opt : m.options)
        if (opt && std::strcmp(argv[i], opt) == 0) return m.run(argc, argv);

  RunOptions o;
  const char* bad_port = nullptr;
  switch (parse_options(argc, argv, o, &bad_port)) {
    case ParseResult::Ok: break;
    case ParseResult::Usage: main_print_usage(stderr); return 2;
    case ParseResult::BadPort:
      std::fprintf(stderr, "--editor-port %s: a port number (0 = any free one)\n", bad_port);
      return 2;
    case ParseResult::Refused: return 2;
  }

  // Roster import and export run before settings and mods are loaded and end the run with their
  // own status.
  if (o.import_save || o.export_save) return roster_road(o);

  settings_set_extra_writer(mods_write_settings);
  // A --shot means no window, just as --headless does.
  bool windowed = !o.headless && !o.shot;
  settings_load(o.settings, windowed);
  int verdict = display_cmdline_verdict();
  // Only a display verdict of 0 or 1 sets modern_display; any other value leaves the mod as it is.
  if (verdict == 0 || verdict == 1) mods_imply("modern_display", verdict == 1);

  // --setup or --no-setup decides alone. Otherwise the setting can show setup only in a windowed
  // run that names no screen, custom mission or map.
  bool setup_due = o.setup >= 0 ? o.setup == 1
                                : windowed && !o.screen && !o.custom_mission && !o.explore &&
                                      settings_bool("setup", "show_at_startup", false);
  bool mods_started = false;
  // Mods start now unless the setup screen comes first. Validation, listing, world export and the
  // editor start them regardless, since those end before the setup screen would run.
  if (!setup_due || o.validate || o.list_mods || o.export_world_year || o.mission_editor) {
    mods_init();
    mods_started = true;
  }
  if (o.list_mods) {
    mods_list(stdout);
    return 0;
  }

  bool archives = archive_open(o.data_dir.c_str()) == 0;
  // Only an unspecified data folder falls back to zr44 beside the program; an explicit --data is
  // never replaced.
  if (!archives && !o.data_given) {
    if (const char* base = platform_base_path()) {
      o.data_dir = std::string(base) + "zr44";
      archives = archive_open(o.data_dir.c_str()) == 0;
    }
  }
  // Validation runs even without archives, and then checks only the file's form.
  if (o.validate) {
    bool with_game = archives && exe_image_load(o.data_dir.c_str()) == 0;
    if (!with_game) std::fprintf(stderr, "(no game data in '%s': the file's form only)\n", o.data_dir.c_str());
    return custom_validate_file(o.validate, with_game);
  }
  if (!archives) {
    std::fprintf(stderr, "cannot open game archives in '%s' (need the game's ZR44.0 to ZR44.9; none there opens)\n",
                 o.data_dir.c_str());
    return 1;
  }
  // A missing executable image only warns, and the run continues.
  if (exe_image_load(o.data_dir.c_str()) != 0)
    std::fprintf(stderr, "warning: cannot load %s/ZR44.EXE; missions will not load\n", o.data_dir.c_str());
  if (o.export_world_year) return export_world(o.export_world_year, o.export_world_out);
  if (o.mission_editor) {
    EditorLaunchOptions eo{o.open_browser, o.headless, o.editor_port, o.data_dir.c_str(), o.settings};
    return editor_launch(&eo);
  }

  std::optional<Bytes> palette = archive_load("palette.2");
  // Only the first 768 bytes are used, so a longer file is accepted.
  if (!palette || palette->size() < sizeof(Palette)) {
    std::fprintf(stderr, "palette.2 missing\n");
    return 1;
  }
  std::memcpy(&main_screen.palette, palette->data(), sizeof(Palette));
  palette.reset();

  // Installed before any screen runs, so every run that ends in the key reader gets the flight and
  // standard output checks.
  keys_set_end_check(screen_run_end);
  if (setup_due && !mods_started) {
    // A status of -1 means go on to the game.
    int status = run_setup(o, windowed, &mods_started);
    if (status >= 0) return status;
  }

  const char* screen = o.screen;
  // Headless runs without --screen, a custom mission or a map get the picture viewer.
  if (!screen && (windowed || o.custom_mission || o.explore)) screen = "frontend";

  // The display config is read from disk only for windowed runs.
  if (windowed) display_cfg_load();
  display_settings_finish();
  int w, h;
  display_window_size(&w, &h);
  platform_set_window(w, h, display_fullscreen() ? 1 : 0);
  if (std::getenv("ZR_WINDOW_TRACE"))
    std::fprintf(stderr, "window: %dx%d, fullscreen %d\n", w, h, display_fullscreen() ? 1 : 0);

  if (screen) return run_screen(o, windowed, screen);
  return run_viewer(o);
}

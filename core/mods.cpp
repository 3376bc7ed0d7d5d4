/*
 * Keeps the table of mods, each with its settings row, key actions and hooks, decides which ones
 * are on, and routes events to the hooks of those that are on. mods_option and mods_imply record
 * command-line and implied states first. mods_init then resolves each mod once into ms.on, reports
 * unknown [mods] keys, adds the mods' actions, installs the mission providers and runs the start
 * hooks. The dispatch functions read only ms.on, so before mods_init they treat every mod as off.
 * mods_state and mods_locked resolve afresh on each call instead.
 */
#include "core/mods.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ini.h"
#include "core/mod.h"
#include "core/settings.h"
#include "custom/compile.h"
#include "custom/explore.h"
#include "custom/page.h"
#include "flight/cine.h"
#include "flight/keyhelp.h"
#include "flight/warp.h"
#include "gameimage/mission.h"
#include "render/display.h"

namespace {

// Full screen by default where the program runs on a couch: Steam's Gaming
// Mode / Big Picture, gamescope, Lanthorp's Big Picture mode.
void mod_couch_fullscreen_start() {
  const char* lanthorp = std::getenv("LANTHORP_MODE");
  const char* steam = std::getenv("SteamGamepadUI");
  // Any one condition is enough. The first two need exact values, while the gamescope variable
  // only has to exist.
  const bool couch = (lanthorp && std::strcmp(lanthorp, "bigpicture") == 0) ||
                     (steam && std::strcmp(steam, "1") == 0) || std::getenv("GAMESCOPE_WAYLAND_DISPLAY") != nullptr;
  if (couch) display_couch_fullscreen();
}

void mod_modern_display_start() { display_enable(); }

// F11 switches between the modern and the classic display; it is taken
// whether or not the switch changes anything.
bool mod_modern_display_key(GameContext*, KeyCode key) {
  // Returning true marks the key as taken, so mods_key stops offering it to later mods.
  if (key != KEY_F11) return false;
  display_toggle_mode();
  return true;
}

// Each mod's in-flight actions; they have no pad or joystick default.
constexpr InputAction KEY_HELP_ACTIONS[] = {{"help", {0x8600, 0, 0, 0}, "F12", "", "", "this key help"}};
constexpr InputAction CINEMATIC_ACTIONS[] = {
    {"view_cinematic", {0x4102, 0, 0, 0}, "Shift+F7", "", "", "cinematic fly-by"}};
constexpr InputAction MODERN_DISPLAY_ACTIONS[] = {
    {"display_toggle", {0x8500, 0, 0, 0}, "F11", "", "", "modern / original display"}};
constexpr InputAction CUSTOM_MISSIONS_ACTIONS[] = {
    {"explore_marker", {'m', 'M', 0, 0}, "M", "", "", "explore mode: drop a marker"}};
constexpr InputAction WARP_ACTIONS[] = {
    {"warp", {'j', 'J', 0, 0}, "J", "", "", "warp: autopilot to 1 km short of the current waypoint"}};

// A mod whose only hook is its start hook.
constexpr ModHooks start_only(void (*on_start)()) {
  // h{} leaves every other hook null, and each dispatcher skips null hooks.
  ModHooks h{};
  h.on_start = on_start;
  return h;
}

// Every mod with its settings row and its hooks.
ModRecord g_mods[MODS_COUNT] = {
    {"key_help", "F12 key help",
     "F12 in flight: the keys and buttons, with their current bindings, over the paused game", MOD_INTERFACE, 1,
     KEY_HELP_ACTIONS, 1, nullptr, nullptr,
     {nullptr, keyhelp_show, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"cinematic", "Cinematic fly-by view", "Shift+F7: a camera on landmarks ahead follows the plane as it flies past",
     MOD_VIEW, 0, CINEMATIC_ACTIONS, 1, nullptr, nullptr,
     {nullptr, cine_key, cine_enter, cine_frame, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"save_text", "Readable save copy",
     "every save also writes zr44.cfg.txt, the pilot roster as text, next to zr44.cfg", MOD_INTERFACE, 0, nullptr, 0,
     "save", "text_copy", start_only(mod_save_text_start)},
    {"roster_first", "Roster first",
     "the pilot roster at start even with a saved active pilot (the original skips it)", MOD_INTERFACE, 0, nullptr, 0,
     nullptr, nullptr, start_only(mod_roster_first_start)},
    {"absolute_throttle", "Absolute throttle",
     "throttle = absolute in [gamepad] / [joystick]: the throttle axis sets the throttle at once instead of "
     "stepping it",
     MOD_GAMEPLAY, 0, nullptr, 0, nullptr, nullptr, start_only(mod_absolute_throttle_start)},
    {"couch_fullscreen", "Full screen for couch play",
     "start full screen in Steam's Gaming Mode / Big Picture, gamescope or Lanthorp's Big Picture mode", MOD_VIEW, 0,
     nullptr, 0, nullptr, nullptr, start_only(mod_couch_fullscreen_start)},
    {"modern_display", "Modern display",
     "hi-res 3D, wide pictures, longer view distance and smooth frames (modern.cfg, --modern, --res...)", MOD_VIEW, 0,
     MODERN_DISPLAY_ACTIONS, 1, nullptr, nullptr, {mod_modern_display_start, mod_modern_display_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr}},
    {"custom_missions", "Custom missions",
     "missions from mission files (<config>/missions/*.json): a Custom missions page after the mission list; flown "
     "outside the career",
     MOD_INTERFACE, 0, CUSTOM_MISSIONS_ACTIONS, 1, nullptr, nullptr,
     {nullptr, explore_marker_key, nullptr, nullptr, custom_missions_title, custom_missions_page, custom_mission_stream,
      custom_mission_hooks, explore_overlay, explore_hold_fire}},
    {"warp", "Warp to waypoint",
     "J: autopilot to 1 km short of the current waypoint, the world running for the time it takes (threats stop it)",
     MOD_GAMEPLAY, 0, WARP_ACTIONS, 1, nullptr, nullptr,
     {nullptr, warp_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, warp_overlay, nullptr}},
};

// This must stay the index of the custom_missions row in g_mods, its eighth row, because the
// mission providers read that row directly.
constexpr int MOD_CUSTOM_MISSIONS = 7;

constexpr const char* CATEGORY_WORDS[] = {"view", "interface", "gameplay"};

struct ModsState {
  bool cleared = false;  // override and implied set to unset
  // A zeroed state would read as "off" for every mod, so ensure_cleared must run before these
  // arrays are read; each function that reads them calls it first.
  int8_t override_value[MODS_COUNT];  // -1 unset, 0 off, 1 on
  int8_t implied[MODS_COUNT];
  bool original = false;
  // Only mods_init fills this array.
  bool on[MODS_COUNT] = {};
};

ModsState ms;

void ensure_cleared() {
  if (ms.cleared) return;
  ms.cleared = true;
  for (int i = 0; i < MODS_COUNT; i++) {
    ms.override_value[i] = -1;
    ms.implied[i] = -1;
  }
}

// Maps 0, 1 and 2 to the words in order; any other category prints "?".
const char* category_word(int32_t c) { return c >= 0 && c <= 2 ? CATEGORY_WORDS[c] : "?"; }

bool is_on(int n) { return n >= 0 && n < MODS_COUNT && ms.on[n]; }

}  // namespace

int mods_count() { return MODS_COUNT; }

const ModRecord* mods_get(int n) { return n >= 0 && n < MODS_COUNT ? &g_mods[n] : nullptr; }

// Matching ignores case and returns the first matching row; a null name gives -1.
int mods_find(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < MODS_COUNT; i++)
    if (ini_names_equal(name, g_mods[i].name)) return i;
  return -1;
}

// Returns true whenever it consumed the argument, errors included, and then moves *index past the
// mod name. With --mod or --no-mod given twice for one mod, the last wins. A missing name is
// reported without advancing.
bool mods_option(int argc, char** argv, int* index) {
  const char* arg = argv[*index];
  ensure_cleared();
  if (std::strcmp(arg, "--original") == 0) {
    ms.original = true;
    return true;
  }
  bool on = std::strcmp(arg, "--mod") == 0;
  if (!on && std::strcmp(arg, "--no-mod") != 0) return false;
  if (*index + 1 >= argc) {
    std::fprintf(stderr, "%s: which mod? (--list-mods)\n", arg);
    return true;
  }
  const char* name = argv[++*index];
  int n = mods_find(name);
  if (n >= 0)
    ms.override_value[n] = on ? 1 : 0;
  else
    std::fprintf(stderr, "%s %s: no such mod (--list-mods lists them)\n", arg, name);
  return true;
}

int mods_imply(const char* name, bool on) {
  ensure_cleared();
  int n = mods_find(name);
  // Returns the mod's index, or -1 when no mod has that name and nothing is recorded.
  if (n >= 0) ms.implied[n] = on ? 1 : 0;
  return n;
}

// Precedence: command-line override, then implied state, then --original (off), then [mods] in
// settings, then the old key, then the default. Example: "--original --mod warp" turns warp on
// through its override and leaves every other mod off.
bool mods_resolve(int n, bool* migrated) {
  ensure_cleared();
  if (migrated) *migrated = false;
  if (n < 0 || n >= MODS_COUNT) return false;
  const ModRecord& m = g_mods[n];
  if (ms.override_value[n] >= 0) return ms.override_value[n] == 1;
  if (ms.implied[n] >= 0) return ms.implied[n] == 1;
  if (ms.original) return false;
  const IniStore* store = settings_store();
  // Presence is checked first, so a [mods] value that is not a known boolean falls back to the
  // default instead of to the old key.
  if (ini_get(store, "mods", m.name)) return ini_get_bool(store, "mods", m.name, m.default_on != 0);
  if (m.old_key && ini_get(store, m.old_section, m.old_key)) {
    bool v = ini_get_bool(store, m.old_section, m.old_key, false);
    // migrated is set only when the old key switches the mod on, which is when mods_init reports
    // it.
    if (v && migrated) *migrated = true;
    return v;
  }
  return m.default_on != 0;
}

// This resolves again from the current store, so it can differ from ms.on if settings changed
// after mods_init.
bool mods_state(int n) { return mods_resolve(n, nullptr); }

bool mods_locked(int n) {
  ensure_cleared();
  if (n < 0 || n >= MODS_COUNT) return false;
  // True when the command line, an implication or --original decides the state, so the [mods]
  // setting has no effect.
  return ms.override_value[n] >= 0 || ms.implied[n] >= 0 || ms.original;
}

void mods_init() {
  for (int i = 0; i < MODS_COUNT; i++) {
    bool migrated;
    // Every state is resolved before the steps below, so actions, providers and start hooks all
    // see the final states.
    ms.on[i] = mods_resolve(i, &migrated);
    const ModRecord& m = g_mods[i];
    if (ms.on[i] && migrated)
      std::fprintf(stderr, "settings: [%s] %s = true is now the %s mod: switched on (use [mods] %s = on)\n",
                   m.old_section, m.old_key, m.name, m.name);
  }
  // One pass over the store (a lookup by index per key would make a long
  // [mods] section quadratic); the report leaves in blocks, not a write a line.
  std::string unknown;
  for (const IniEntry& e : settings_store()->entries) {
    if (!ini_names_equal(e.section, "mods") || mods_find(e.key.c_str()) >= 0) continue;
    unknown.append("settings: [mods] unknown mod '").append(e.key).append("' (--list-mods lists them)\n");
    // The report goes out in blocks of at least 64 KiB; a repeated unknown key is reported each
    // time it appears.
    if (unknown.size() >= 65536) {
      std::fwrite(unknown.data(), 1, unknown.size(), stderr);
      unknown.clear();
    }
  }
  // This writes what is left, which can be nothing.
  std::fwrite(unknown.data(), 1, unknown.size(), stderr);
  for (int i = 0; i < MODS_COUNT; i++)
    if (ms.on[i] && g_mods[i].actions) bind_add_actions(g_mods[i].actions, size_t(g_mods[i].action_count));
  // The providers are set only while the mod is on. mods_mission_stream and mods_mission_hooks
  // still check is_on, so after mods_reset they return nothing.
  if (ms.on[mods_find("custom_missions")]) {
    mission_stream_provider = mods_mission_stream;
    mission_logic_provider = mods_mission_hooks;
  }
  // Start hooks run in table order.
  for (int i = 0; i < MODS_COUNT; i++)
    if (ms.on[i] && g_mods[i].hooks.on_start) g_mods[i].hooks.on_start();
}

// The match is by address in g_mods, so a copied record always gives false.
bool mods_is_on(const ModRecord* record) {
  for (int i = 0; i < MODS_COUNT; i++)
    if (record == &g_mods[i]) return ms.on[i];
  return false;
}

void mods_list(FILE* out) {
  std::fputs(
      "Mods (changes the original game doesn't have; [mods] in settings.ini, --mod / --no-mod NAME,\n"
      "--original for none):\n",
      out);
  for (int i = 0; i < MODS_COUNT; i++) {
    const ModRecord& m = g_mods[i];
    // This prints ms.on, so before mods_init every mod shows as off.
    std::fprintf(out, "  %-18s %-3s %-9s %s: %s\n", m.name, ms.on[i] ? "on" : "off", category_word(m.category),
                 m.title, m.description);
    for (int64_t a = 0; a < m.action_count; a++)
      std::fprintf(out, "  %-18s     key: %s = %s (%s)\n", "", m.actions[a].name, m.actions[a].keyboard,
                   m.actions[a].description);
  }
}

void mods_write_settings(FILE* file) {
  std::fputs(
      "[mods]\n"
      "; changes the original game doesn't have, each one on or off. With all\n"
      "; of them off the game is the 1990 original. A mod's keys go in [keyboard] / [gamepad] /\n"
      "; [joystick] like any other action while it is on.\n",
      file);
  for (const ModRecord& m : g_mods) {
    std::fprintf(file, "; %s (%s): %s\n", m.title, category_word(m.category), m.description);
    for (int64_t a = 0; a < m.action_count; a++)
      std::fprintf(file, ";   action %s = %s (%s)\n", m.actions[a].name, m.actions[a].keyboard,
                   m.actions[a].description);
    // The defaults are written here, not the current states.
    std::fprintf(file, "%s = %s\n", m.name, m.default_on ? "on" : "off");
  }
}

bool mods_key(GameContext* ctx, KeyCode key) {
  for (int i = 0; i < MODS_COUNT; i++)
    if (ms.on[i] && g_mods[i].hooks.on_key && g_mods[i].hooks.on_key(ctx, key)) return true;
  return false;
}

int mods_menu_entries(const char** titles, const ModRecord** records, int max) {
  int count = 0;
  // Fills the two arrays in parallel, up to max, and skips a mod whose title hook returns null.
  for (int i = 0; i < MODS_COUNT && count < max; i++) {
    if (!ms.on[i] || !g_mods[i].hooks.menu_title) continue;
    const char* title = g_mods[i].hooks.menu_title();
    if (!title) continue;
    titles[count] = title;
    records[count] = &g_mods[i];
    count++;
  }
  return count;
}

int mods_menu_page(const ModRecord* record, MissionChoice* choice) {
  if (!record || !record->hooks.menu_page) return 0;
  return record->hooks.menu_page(choice);
}

void mods_frame_overlay(GameContext* ctx) {
  for (int i = 0; i < MODS_COUNT; i++)
    if (ms.on[i] && g_mods[i].hooks.frame_overlay) g_mods[i].hooks.frame_overlay(ctx);
}

bool mods_hold_fire(int object_id) {
  for (int i = 0; i < MODS_COUNT; i++)
    if (ms.on[i] && g_mods[i].hooks.hold_fire && g_mods[i].hooks.hold_fire(object_id)) return true;
  return false;
}

bool mods_mission_stream(const char* name, Bytes* out) {
  const ModHooks& h = g_mods[MOD_CUSTOM_MISSIONS].hooks;
  return is_on(MOD_CUSTOM_MISSIONS) && h.mission_stream && h.mission_stream(name, out);
}

const MissionLogicOps* mods_mission_hooks(const char* name) {
  const ModHooks& h = g_mods[MOD_CUSTOM_MISSIONS].hooks;
  return is_on(MOD_CUSTOM_MISSIONS) && h.mission_hooks ? h.mission_hooks(name) : nullptr;
}

// ms goes back to its zeroed state with cleared false, so the next ensure_cleared marks every mod
// unset again. g_mods hooks and the installed providers are left as they are.
void mods_reset() { ms = ModsState{}; }

ModHooks mods_swap_hooks(int n, const ModHooks& hooks) {
  // An out-of-range n changes nothing and returns empty hooks. Otherwise the old hooks come back
  // so that the caller can restore them.
  if (n < 0 || n >= MODS_COUNT) return {};
  ModHooks old = g_mods[n].hooks;
  g_mods[n].hooks = hooks;
  return old;
}

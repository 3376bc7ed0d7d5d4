// The pilot roster zr44.cfg, the 1990 game's own 235-byte save file, the career
// block that holds it in memory with the current pilot and the mission's
// results, and the roster's readable text form (--export-save, --import-save).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

constexpr int ROSTER_SLOTS = 4;
constexpr int ROSTER_OPTIONS = 10;
constexpr int PILOT_NAME_SIZE = 31;
constexpr int HARDPOINTS = 11;
constexpr uint8_t ROSTER_MAGIC = 0xBB;

// The ten option bytes, in the file's order.
struct CareerOptions {
  uint8_t video;          // 0 CGA, 1 EGA, 4 MCGA/VGA, 5 Tandy
  uint8_t control;        // 1 joystick, 2 keyboard, 3 mouse, 4 hi-res mouse
  uint8_t sound_flags;    // the SOUND menu's on/off switches (SoundFlags bits)
  uint8_t sound_device;   // 1 PC speaker, 2 AdLib, 3 Tandy, 4 CMS
  uint8_t detail;         // 0 low, 1 medium, 2 high
  uint8_t cockpit_speed;  // cockpit timers divide their interval by 2^this
  uint8_t opt7;
  uint8_t easy_landings;  // score x 2/3
  uint8_t hud_outside_views;
  uint8_t flicker;
};
static_assert(sizeof(CareerOptions) == ROSTER_OPTIONS);

// One pilot slot of zr44.cfg as the file has it (56 bytes, numbers
// little-endian and unaligned).
struct PilotRecord {
  uint8_t active;  // 1 = slot in use
  uint8_t name[PILOT_NAME_SIZE];  // NUL-terminated when shorter; bytes after the NUL are kept
  uint8_t pravda_ok;
  uint8_t total_score[4];  // u32
  uint8_t medals;          // MEDAL_* bits
  uint8_t win_streak;
  uint8_t campaigns_won;  // one bit per campaign year
  uint8_t year;           // 0 .. 2 = 1991 .. 1993
  uint8_t rank;           // 0 Jr. Lieutenant .. 6 Colonel
  uint8_t promo_points[2];  // u16
  uint8_t loadout_custom;   // 1 = hardpoints chosen on the loadout screen
  uint8_t hardpoints[HARDPOINTS];  // weapon index per hardpoint, 0 = the cannon station
};
static_assert(sizeof(PilotRecord) == 56);

// zr44.cfg: 235 bytes.
struct RosterFile {
  uint8_t magic;  // ROSTER_MAGIC
  CareerOptions options;
  PilotRecord pilots[ROSTER_SLOTS];
};
static_assert(sizeof(RosterFile) == 235);
constexpr size_t ROSTER_FILE_SIZE = sizeof(RosterFile);

constexpr uint8_t MEDAL_SUPERIOR = 0x01;
constexpr uint8_t MEDAL_SOVIET_HERO = 0x02;
constexpr uint8_t MEDAL_AVIATION = 0x04;
constexpr uint8_t MEDAL_AIR_COMBAT = 0x08;
constexpr uint8_t MEDAL_HONOR = 0x10;

// The current pilot, unpacked from its slot.
struct CareerPilot {
  uint8_t active;
  char name[PILOT_NAME_SIZE];  // always NUL at its last byte
  uint8_t pravda_ok;
  uint32_t total_score;
  uint8_t medals;
  uint8_t win_streak;
  uint8_t campaigns_won;
  uint8_t year;  // 0 .. 2
  uint8_t rank;  // 0 .. 6
  uint16_t promo_points;
  uint8_t loadout_chosen;
  uint8_t loadout[HARDPOINTS];
};

// The whole career. The mission results are written by the flight, the
// damage module and the scoring.
struct CareerBlock {
  CareerOptions options;
  PilotRecord pilots[ROSTER_SLOTS];
  int32_t slot;  // the current slot, 0 .. 3
  CareerPilot pilot;
  uint8_t tier;  // 0 .. 4, from the rank
  // The current mission's results.
  int32_t mission_score;
  uint8_t fate;             // FlightFate
  uint8_t landing_quality;  // 0 .. 3
  uint8_t time_of_day;      // 0 .. 4
  uint8_t time_of_day_roll;  // set: the next mission rolls its time of day
  uint8_t promotion_pending;
  uint8_t mission_medals;  // MEDAL_* bits won this mission
  int16_t damage_hits;     // these two are copied from the damage module as one pair
  int16_t damage_points;
  uint8_t ejected;
  int16_t kills[2];  // [1] when the destroyed object's class kind is non-zero, else [0]
  uint8_t crew_hits;
  uint8_t easy_landings_score;  // the score x 2/3 applies to this mission
  uint8_t no_score;
};

extern CareerBlock career;

// Called after each roster save that reached the disk, with the 235-byte image
// and the roster path (the readable save copy installs one). Its result is
// not the save's.
using RosterAfterSave = int (*)(const uint8_t* image, const char* path);
void roster_set_after_save(RosterAfterSave hook);

// The roster path: the given path (--cfg), else zr44.cfg in the configuration
// folder; data_dir gives the read fallback data_dir/zr44.cfg.
void roster_set_paths(const char* path, const char* data_dir);
const char* roster_path();

void roster_defaults();
// Loads the roster path (or the fallback when it cannot be opened); false
// and nothing changed when there is no 235-byte file with the magic byte.
bool roster_load(bool with_options);
// Writes zr44.cfg atomically; false (the old file stays, errno says why) on
// failure. While a snapshot is held nothing is written and the result is true.
// A file there that holds something but is not a roster is never replaced:
// errno ROSTER_NOT_A_ROSTER then; nor is one that cannot be read:
// ROSTER_UNREADABLE.
bool roster_save();
constexpr int ROSTER_NOT_A_ROSTER = EEXIST;
constexpr int ROSTER_UNREADABLE = ENOTRECOVERABLE;
// A failed save's reason for the player.
const char* roster_error(int err);

void roster_pilot_clear();
void roster_pilot_store();
int roster_pilot_select(int slot);  // the tier
int roster_pilot_store_select(int slot);
void roster_default_loadout();
int roster_tier(int rank);
void roster_roll_time_of_day();

// A mission flown outside the career runs on a copy: restore puts it back,
// all but the option bytes.
void roster_snapshot();
void roster_restore();
bool roster_snapshot_held();

// The text form of a 235-byte image, and its strict reader.
void roster_export_text(const uint8_t* image, FILE* stream);
std::string roster_text_form(const uint8_t* image);
bool roster_parse_text(std::string_view text, uint8_t* image, std::string* error);
// More than this is no roster text.
constexpr size_t ROSTER_TEXT_MAX = size_t(1) << 20;

// --import-save and --export-save; "-" is standard input or output. Exit status.
// The export reads the fallback (when given) if in_path cannot be read.
int roster_import_save(const char* in_path, const char* out_path);
int roster_export_save(const char* in_path, const char* out_path, const char* fallback = nullptr);

// The player's flight model record: the 1990 game's zr44.fmd block (constants
// and state in one byte image) and zr44.fme envelope tables, the pose, inputs,
// clock, world bounds and callbacks; loading, keyboard commands, damage and
// the read accessors. The per-tick step is in sim/fmstep.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.h"

constexpr int FMD_SIZE = 698;
constexpr int FME_TABLE_SIZE = 36;
constexpr int FME_TABLES = 16;
constexpr int FME_SIZE = FME_TABLE_SIZE * FME_TABLES;  // 576

// FlightStatus.
constexpr int16_t FM_STATUS_GROUND = 1;    // parked, rolling or landed
constexpr int16_t FM_STATUS_CRASHED = 2;   // final
constexpr int16_t FM_STATUS_AIRBORNE = 6;
constexpr int16_t FM_STATUS_STALLED = 7;   // departed; the HUD shows "STALL"
constexpr int16_t FM_STATUS_NO_SPOOL = 8;  // only exempts the engine from spooling; never set

// FmEvent ids given to the event callback.
constexpr int FM_EVENT_GEAR = 778;
constexpr int FM_EVENT_BRAKES = 946;
constexpr int FM_EVENT_AIRBRAKE = 833;
constexpr int FM_EVENT_LANDED = 888;
// Game message ids given to the message callback.
constexpr int FM_MESSAGE_FUEL_OUT = 462;  // for 4 s
constexpr int FM_MESSAGE_CEILING = 582;   // for 1 s

// Damage bits (fm_apply_damage).
constexpr uint16_t FM_DAMAGE_ENGINE = 0x01;
constexpr uint16_t FM_DAMAGE_DRAG = 0x02;
constexpr uint16_t FM_DAMAGE_ROLL = 0x04;
constexpr uint16_t FM_DAMAGE_GEAR = 0x08;
constexpr uint16_t FM_DAMAGE_AIRBRAKE = 0x10;
constexpr uint16_t FM_DAMAGE_LIFT = 0x20;

// Bits of the flags byte (FMD_FLAGS).
constexpr uint8_t FM_FLAG_CHANGED = 0x01;      // status changed this step
constexpr uint8_t FM_FLAG_POWER_LIMIT = 0x08;  // the engine power limit applies to thrust
constexpr uint8_t FM_FLAG_BRAKES = 0x10;       // wheel brakes on

// A rate channel is six int32 at a base offset.
constexpr int FMC_VALUE = 0;
constexpr int FMC_TARGET = 4;
constexpr int FMC_UPPER = 8;
constexpr int FMC_LOWER = 12;
constexpr int FMC_RATE = 16;   // per second at full stick; also the limit rule's return rate
constexpr int FMC_DECAY = 20;  // per second back toward 0 without stick

// Offsets into the zr44.fmd image (i32 unless marked). Angles in 1/256
// degree, speeds in 1/256 ft/s, throttle and thrust in percent x 256.
constexpr int FMD_ROLL_RATE = 0;   // channel: body roll rate
constexpr int FMD_PITCH_RATE = 32; // channel: body pitch rate
constexpr int FMD_YAW_RATE = 64;   // channel: body yaw rate; its upper limit is the bank-to-yaw factor
constexpr int FMD_EULER_ROLL_RATE = 96;
constexpr int FMD_EULER_PITCH_RATE = 100;
constexpr int FMD_EULER_HEADING_RATE = 104;
constexpr int FMD_TURN_RATE = 108;
constexpr int FMD_TURN_MAX = 116;  // also the turn constant
constexpr int FMD_TURN_MIN = 120;
constexpr int FMD_ROLL_ANGLE = 140;
constexpr int FMD_WRECK_ROLL = 144;
constexpr int FMD_ROLL_WRAP_UPPER = 148;
constexpr int FMD_ROLL_WRAP_LOWER = 152;
constexpr int FMD_PITCH_ANGLE = 172;  // relative to the trim pitch
constexpr int FMD_WRECK_PITCH = 176;
constexpr int FMD_PITCH_UPPER = 180;
constexpr int FMD_PITCH_LOWER = 184;
constexpr int FMD_NEG_HEADING = 204;
constexpr int FMD_HEADING_WRAP_UPPER = 212;
constexpr int FMD_HEADING_WRAP_LOWER = 216;
constexpr int FMD_SPEED = 236;     // channel u: upper = maximum speed, lower = minimum, rate/decay = accel limits
constexpr int FMD_SIDE = 268;      // channel v: upper = side-force normaliser
constexpr int FMD_VERTICAL = 300;  // channel w (positive down): target = settle value, lower = damping divisor
constexpr int FMD_WORLD_VZ = 332;
constexpr int FMD_WORLD_VX = 336;
constexpr int FMD_WORLD_VDOWN = 340;
constexpr int FMD_GUST_ACCUMULATOR = 344;
constexpr int FMD_LANDING_CLEARED = 348;
constexpr int FMD_GRAVITY = 364;
constexpr int FMD_DISPLACE_Z = 376;
constexpr int FMD_DISPLACE_X = 380;
constexpr int FMD_DISPLACE_DOWN = 384;
constexpr int FMD_GUST_HEIGHT = 388;
constexpr int FMD_GUST_STRENGTH = 392;  // i16
constexpr int FMD_GUST = 394;           // i16
constexpr int FMD_GUST_START = 396;
constexpr int FMD_GUST_END = 400;
constexpr int FMD_LAND_SPEED = 408;     // i16 ft/s
constexpr int FMD_LAND_SIDE = 410;      // i16 ft/s
constexpr int FMD_LAND_VERTICAL = 412;  // i16 ft/s
constexpr int FMD_LAND_PITCH = 414;     // i8 degrees
constexpr int FMD_LAND_ROLL = 415;      // i8 degrees
constexpr int FMD_GEAR_PITCH = 416;     // i8
constexpr int FMD_TRIM_PITCH = 417;     // i8 degrees
constexpr int FMD_GEAR_HEIGHT = 418;
constexpr int FMD_GEAR_DOWN = 422;      // u8
constexpr int FMD_AIRBRAKE = 423;       // u8
constexpr int FMD_THRUST = 424;
constexpr int FMD_THROTTLE = 428;
constexpr int FMD_THROTTLE_MAX = 432;
constexpr int FMD_THROTTLE_IDLE = 436;
constexpr int FMD_SPOOL_UP = 440;
constexpr int FMD_SPOOL_DOWN = 444;
constexpr int FMD_POWER_LIMIT = 448;
constexpr int FMD_DAMAGED_THROTTLE_CAP = 452;
constexpr int FMD_THROTTLE_PRESETS = 456;  // 5 x i16 percent
constexpr int FMD_SPOOL_TIMER = 466;
constexpr int FMD_SPOOL_DELAY = 470;
constexpr int FMD_ENGINE_FORCE = 482;
constexpr int FMD_ENGINE_FORCE_INT = 484;  // i16: the high half of the engine force
constexpr int FMD_FUEL = 506;
constexpr int FMD_BURN_TIMER = 510;
constexpr int FMD_FUEL_CAPACITY = 514;
constexpr int FMD_BURN_RATE = 522;
constexpr int FMD_THRUST_FACTOR = 538;  // i16
constexpr int FMD_MASS = 540;           // i16
constexpr int FMD_AOA = 542;            // channel: angle of attack
constexpr int FMD_G = 574;              // 8 fraction bits; 0 is 1 g
constexpr int FMD_G_INT = 575;          // i16: the integer part of the g load
constexpr int FMD_G_COMMAND = 578;
constexpr int FMD_G_MAX = 582;
constexpr int FMD_G_MIN = 586;
constexpr int FMD_G_RATE = 590;
constexpr int FMD_G_DECAY = 594;
constexpr int FMD_INDUCED_A = 606;      // i16
constexpr int FMD_INDUCED_B = 608;      // i16; also the envelope's altitude ceiling in ft
constexpr int FMD_LIFT_FACTOR = 610;
constexpr int FMD_DRAG_FACTOR = 614;
constexpr int FMD_ENGINE_ON = 618;      // i16
constexpr int FMD_SAVED_DRAG = 620;
constexpr int FMD_SAVED_ENGINE_ON = 624;  // i16
constexpr int FMD_STALL_PITCH = 626;    // i16 degrees
constexpr int FMD_STALL_TIME = 630;     // i16 ticks
constexpr int FMD_STALL_TIMER = 632;    // i16
constexpr int FMD_BRAKE_FACTOR = 634;   // i16
constexpr int FMD_SURFACE_HEIGHT = 636;
constexpr int FMD_REST_HEIGHT = 644;
constexpr int FMD_LAST_TICK_TOTAL = 664;
constexpr int FMD_STEP_RESULT = 672;    // i16
constexpr int FMD_STATUS = 678;         // i16 FlightStatus
constexpr int FMD_PREV_STATUS = 680;    // i16
constexpr int FMD_PREV2_STATUS = 682;   // i16
constexpr int FMD_STATUS_CHANGED = 688; // u8
constexpr int FMD_DAMAGE = 690;         // u16
constexpr int FMD_FLAGS = 692;          // u8
constexpr int FMD_TRIM_COPY = 694;      // i8
constexpr int FMD_TRIM_COPY2 = 695;     // i8
constexpr int FMD_TRIM_COUNTER = 696;   // u16

// What the probe reports about the object at the aircraft's position (the
// collision world's hit record). Box offsets are relative to the object.
struct FmHit {
  uint16_t index;
  uint16_t flags;  // bit 15: a surface that can be landed on
  int32_t x, y, z;
  int32_t x_min, x_max, top, z_min, z_max;
  int32_t hit_x, hit_y, hit_z;  // hit_y is the lower height the contact rule reads
};
constexpr uint16_t FM_HIT_LANDABLE = 0x8000;

// Callbacks through which the model asks about the world and reports; an
// empty slot is skipped.
struct FmCallbacks {
  void* user_data;
  // The object at position: 0 or -1 for nothing, else its index (hit filled).
  int32_t (*probe)(void* user, const int32_t position[3], int32_t rest_height, FmHit* hit);
  // <= 0 on a runway; an empty slot counts as INT32_MAX. The smaller answer counts.
  int32_t (*runway_dist_a)(void* user);
  int32_t (*runway_dist_b)(void* user);
  bool (*at_home)(void* user);  // standing at the home landing point
  void (*message)(void* user, int id, int seconds);
  void (*event)(void* user, int id);
};

struct FlightModel {
  uint8_t fmd[FMD_SIZE];  // the zr44.fmd image, read through fm_i32 and friends
  uint8_t fmd_spare[2];   // kept by fm_load
  int32_t x, y, z;        // pose, 1/256 ft
  int16_t heading, pitch, roll;  // pose, 1/8 degree
  uint8_t fme[FME_SIZE];  // the zr44.fme image
  int16_t stick_x, stick_y;  // raw input (+-110); the limited values during a step
  int16_t stick_x_min, stick_x_max, stick_y_min, stick_y_max;
  int16_t stick_offset_x, stick_offset_y;  // added after limiting (damage jitter)
  uint8_t input_flag;
  int32_t tick_total;  // ticks since the flight began
  int32_t seconds;
  int32_t bound_x_min, bound_x_max, bound_z_min, bound_z_max;
  uint8_t landing_checks_off;  // easy landings: touchdown skips attitude and speed limits
  int16_t end_second;          // -1 = not set
  uint8_t stick_off;           // stick read as 0, 0 (after ejection)
  int16_t dt;                  // ticks of this step
  uint8_t input_flag_copy;     // read by no step
  int16_t sx, sy;              // the processed stick of this step
  int32_t force_u, force_v, force_w;
  int32_t accel_u, accel_v, accel_w;
  int32_t speed_out, climb_out;
  int16_t scratch_a, scratch_b, scratch_b_source;  // see fm_turn_step
  FmCallbacks cb;
};

// Little-endian fields of the fmd image (the FMD_ offsets).
inline int32_t fm_i32(const FlightModel* fm, int off) { return rd_i32le(fm->fmd + off); }
inline int16_t fm_i16(const FlightModel* fm, int off) { return rd_i16le(fm->fmd + off); }
inline uint16_t fm_u16(const FlightModel* fm, int off) { return rd_u16le(fm->fmd + off); }
inline int8_t fm_i8(const FlightModel* fm, int off) { return int8_t(fm->fmd[off]); }
inline uint8_t fm_u8(const FlightModel* fm, int off) { return fm->fmd[off]; }
inline void fm_put32(FlightModel* fm, int off, int32_t v) { wr_u32le(fm->fmd + off, uint32_t(v)); }
inline void fm_put16(FlightModel* fm, int off, int v) { wr_u16le(fm->fmd + off, uint16_t(v)); }
inline void fm_put8(FlightModel* fm, int off, int v) { fm->fmd[off] = uint8_t(v); }

// Loads the two file images (fme may be null) and derives the start state on
// the ground: 0, or -1 when fmd is missing or shorter than FMD_SIZE (the
// record is then left cleared). Keeps the callbacks, the pose and the spare
// bytes; rest_height is taken as 16 bits; extra_fuel adds extra_fuel x 256.
int fm_load(FlightModel* fm, const uint8_t* fmd, size_t fmd_len, const uint8_t* fme, size_t fme_len,
            int rest_height, int extra_fuel);
// Pose position and heading; the internal heading is not touched.
void fm_set_position(FlightModel* fm, int32_t x, int32_t y, int32_t z, int heading);
// On the ground: keeps y at or above the resting altitude and sets the pitch
// from the gear's compression (the step's ground attitude).
void fm_refresh_ground(FlightModel* fm);
// Level at altitude with the given heading, all rotation stopped (warp).
void fm_warp_reset(FlightModel* fm, int32_t altitude, int heading);
// The internal heading and the pose's, so that the next step keeps it.
void fm_set_heading(FlightModel* fm, int heading);
// Throttle, gear, wheel brakes and airbrake keys; others do nothing.
void fm_key(FlightModel* fm, int key);
// The raw stick, full deflection +-110.
void fm_set_stick(FlightModel* fm, int x, int y);
// Records damage bits; with exactly one bit it also weakens the aircraft.
// 1, or 0 (nothing changed) when percent lies outside 1..100.
int fm_apply_damage(FlightModel* fm, uint16_t bits, int percent);

// Read accessors.
int32_t fm_x(const FlightModel* fm);
int32_t fm_y(const FlightModel* fm);
int32_t fm_z(const FlightModel* fm);
int16_t fm_heading(const FlightModel* fm);
int16_t fm_pitch(const FlightModel* fm);
int16_t fm_roll(const FlightModel* fm);
int16_t fm_status(const FlightModel* fm);
int32_t fm_speed(const FlightModel* fm);  // forward speed, 1/256 ft/s
int fm_kts(const FlightModel* fm);        // knots, truncated toward zero
int32_t fm_climb(const FlightModel* fm);  // 1/256 ft/s, up positive
int fm_gear_down(const FlightModel* fm);  // 1 when down
int fm_v_flag(const FlightModel* fm);     // airbrake out
int fm_brake_on(const FlightModel* fm);   // wheel brakes on
int32_t fm_fuel(const FlightModel* fm);
int32_t fm_thrust(const FlightModel* fm);
int32_t fm_throttle(const FlightModel* fm);
int32_t fm_g(const FlightModel* fm);      // g load less 1 g, 8 fraction bits
int32_t fm_aoa(const FlightModel* fm);    // angle of attack, 1/256 degree
int32_t fm_clearance(const FlightModel* fm);  // surface height under the aircraft, ft

// The AI's bridges to the weapons, their effects and threat warnings, the
// HUD message line, the sound, the mods' veto on firing and the mission's
// events, and the empty per-tick hook of the flight loop.
#pragma once

#include <cstdint>

// What the bridges call: the other modules' own functions (tests put in
// recording ones).
struct AiBridges {
  int (*launch)(uint16_t def, int launcher_id, int32_t speed, const int32_t position[3], int heading, int pitch,
                int target_id);
  void (*threat_count)(uint16_t def, int delta);
  void (*threat_light)(uint16_t def);
  void (*explosion)(const int32_t position[3], bool burning, bool flash);
  void (*smoke)(const int32_t position[3], int kind);
  void (*crater)(int32_t x, int32_t z);
  void (*wreck)(int id);
  void (*renew)(int id);  // made whole again as its mission object's class
  void (*message)(const char* text, int seconds);
  void (*weapon_sound)(uint16_t code);
  void (*sound)(int id);
  bool (*hold_fire)(int object_id);
  void (*event)(int number);  // a script's mission event
};
extern AiBridges ai_bridges;
extern const AiBridges AI_BRIDGES_DEFAULT;

// 0 when the mods hold the shooter's fire, else the weapons' answer.
int ai_fire_weapon(uint16_t def, int shooter_id, int target_id, const int32_t position[3], int32_t speed,
                   int heading, int pitch);
void ai_threat_tracking_add(uint16_t def, int delta);
int ai_threat_tracking_count(int band);
int ai_threat_launch_flag(int band);
void ai_spawn_effect(const int32_t position[3], int burning, int flash, int id);
void ai_spawn_trail(const int32_t position[3], int kind);
void ai_spawn_ground_effect(int32_t x, int32_t z);
void ai_destroy_object(int id);
void ai_renew_object(int id);
void ai_message(const char* text);  // on the HUD's message line for 4 s
void ai_mission_event(int number);
void ai_weapon_sound(uint16_t def);
void ai_sound(int id);
void ai_threat_light(uint16_t def);

// Custom mission scoring: the four native mission-logic operations that stand
// in for the 1990 missions' code (briefing text, kills, events, debrief with
// the raw score), the per-flight state they keep and the text expansion of
// the mission's placeholders into the game's text bytes.
#pragma once

#include <cstdint>

#include "custom/mission_file.h"

struct MissionLogicOps;

constexpr int CUSTOM_TEXT_LAST = 1390;  // nothing is written past this position
constexpr int CUSTOM_PICKUP_EVENT = 32;  // 32 + 2i picked up, 33 + 2i home, for objective i

// The scoring state, cleared at each load by the binding.
void custom_score_reset(CustomMission* mission);
void custom_score_bind(int object_index, uint16_t runtime_id);
uint16_t custom_score_runtime_id(int object_index);  // 0 when unbound
// "{start}" and "{landing}" (at most 31 characters each).
void custom_score_set_places(const char* start, const char* landing);
const MissionLogicOps* custom_logic_ops();

// The operations, in the table's order.
bool custom_briefing_text(char* text, int variant, int year, const MissionLogicOps* ops);
void custom_object_destroyed(int id, int slot);
void custom_event(int number);
bool custom_debrief(char* text, int landing_quality, int year, int16_t* score_out);

// The results the debrief is made of: per objective 0 failed, 1 partial,
// 2 done; the outcome 0 failure, 1 partial, 2 success.
int custom_objective_result(int objective, int landing_quality);
int custom_outcome(int landing_quality);

// Copies text into buffer from position at, expanding the placeholders and
// line feeds; the position after the last byte written.
int custom_text_expand(char* buffer, int at, const char* text);

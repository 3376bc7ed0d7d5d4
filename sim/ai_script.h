// The AI scripts: the byte-code step lists the missions give their objects
// (fly to a point, route legs, take-off, landing, formation, messages,
// mission events, vanishing), run on the current object for an event.
#pragma once

#include <cstdint>

// Script opcodes.
constexpr uint8_t AI_OP_STOP = 0;
constexpr uint8_t AI_OP_FLY_TO = 2;
constexpr uint8_t AI_OP_FLY_TO_SLOWLY = 3;
constexpr uint8_t AI_OP_ROUTE = 6;
constexpr uint8_t AI_OP_CLIMB_OUT = 8;
constexpr uint8_t AI_OP_WAIT_FOR_PLAYER = 9;
constexpr uint8_t AI_OP_TAKE_OFF = 10;
constexpr uint8_t AI_OP_LAND = 11;
constexpr uint8_t AI_OP_FORMATION = 21;
constexpr uint8_t AI_OP_TRAIL = 22;
constexpr uint8_t AI_OP_DESTROY_KEY = 0xEE;
constexpr uint8_t AI_OP_MESSAGE = 0xEF;
constexpr uint8_t AI_OP_EVENT = 0xF0;
constexpr uint8_t AI_OP_PROTECT = 0xF1;
constexpr uint8_t AI_OP_UNPROTECT = 0xF2;
constexpr uint8_t AI_OP_VANISH = 0xFE;
constexpr uint8_t AI_OP_END = 0xFF;
constexpr int AI_MESSAGE_MAX = 95;

// Runs the current object's script for an AiEvent.
void ai_script_step(int event);

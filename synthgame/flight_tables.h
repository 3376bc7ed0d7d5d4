// What the flight reads of the synthetic game image: the ejection seat and
// its chute stages, the canopy, the ground shadows and their pairs of
// descriptors, the wreck type, and the flight model's two messages.
#pragma once

#include <cstdint>

#include "synthgame/exe_builder.h"

constexpr uint16_t SYNTH_DESC_SEAT = 43566;
constexpr uint16_t SYNTH_DESC_CHUTE_OPENING = 44140;
constexpr uint16_t SYNTH_DESC_CHUTE_HALF = 44214;
constexpr uint16_t SYNTH_DESC_CHUTE_OPEN = 44288;
constexpr uint16_t SYNTH_DESC_CANOPY = 21116;
constexpr uint16_t SYNTH_DESC_WRECK = 21190;
// The shadow objects' type is object 2's descriptor, SYNTH_DESC_SPECIAL.
constexpr uint16_t SYNTH_SHADOW_PAIRS = 0x1D8E;  // {descriptor, shadow descriptor}, 0 ends
// Where the seat rests: its box reaches this far below its origin (the
// descriptor's i32 at +52 is minus this).
constexpr int32_t SYNTH_SEAT_FLOOR = 3 * 256;
// The flight model's messages, at image offset SYNTH_MESSAGE_TEXTS + id.
constexpr uint32_t SYNTH_MESSAGE_TEXTS = 179328;
constexpr const char* SYNTH_MESSAGE_FUEL = "OUT OF FUEL";  // id 462
constexpr const char* SYNTH_MESSAGE_CEILING = "CEILING";   // id 582

void synth_flight_tables_place(SynthExe& exe);

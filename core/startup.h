// Start-up: the command line, the order in which the subsystems start, and the
// one screen or tool mode that runs. Also the run options of scripted flights.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/screen.h"

// The flight loop's run options, filled from the command line.
struct FlightRunOptions {
  const char* flight_script = nullptr;  // --flight FILE
  int32_t ticks_per_frame = 6;  // --ticks N
  int32_t min_ticks = 6;  // --min-ticks N
  int32_t max_frames = 200000;  // --max-frames N
  const char* shot_dir = nullptr;  // --shot-dir DIR
  int32_t shot_every = 0;  // --shot-every N
};

extern FlightRunOptions flight_run_options;
extern Screen main_screen;

int main_run(int argc, char** argv);  // the process exit status
void main_print_usage(FILE* out);
// A decimal number as the command line reads it: leading white space, an
// optional sign, the digits that follow (none give 0).
int main_number(const char* text);
// --editor-port: 0..65535, a 0 written exactly "0"; false otherwise.
bool main_parse_port(const char* text, int* port);

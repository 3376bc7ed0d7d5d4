#include "core/startup.h"

FlightRunOptions flight_run_options;
Screen main_screen;

int main_run(int, char**) { return 1; }

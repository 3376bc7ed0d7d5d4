#include "core/console.h"
#include "core/startup.h"

int main(int argc, char** argv) {
  const int status = main_run(argc, argv);
  // Whatever a road wrote to standard output must have reached it.
  return console_finish_stdout() || status != 0 ? status : 1;
}

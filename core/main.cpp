#include "core/console.h"
#include "core/startup.h"
#include "core/verdict.h"

int main(int argc, char** argv) {
  const int status = main_run(argc, argv);
  // Whatever a road wrote to standard output must have reached it.
  const bool written = console_finish_stdout();
  if (!written) verdict_note_failed();
  const int end = written || status != 0 ? status : 1;
  verdict_write(end);
  return end;
}

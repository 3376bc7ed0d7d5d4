// Stand-ins for flight parts that are not built yet.
#include <cstdio>

#include "flight/view.h"

int view_main(int, char**) {
  std::fprintf(stderr, "view: the world viewer is not built yet\n");
  return 1;
}

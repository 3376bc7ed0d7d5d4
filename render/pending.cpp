// Stand-ins for render parts that are not built yet. Without the modern
// display the program keeps the classic picture: no verdict on the mod, the
// window by scale, not full screen, frames presented and shot the classic way;
// the hi-res pass never runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/display.h"
#include "render/render.h"
#include "render/rhd.h"

bool display_option(int argc, char** argv, int* index) {
  static const char* const flags[] = {"--modern", "--classic", "--interp", "--no-interp",
                                      "--fullscreen"};
  static const char* const valued[] = {"--res", "--view-dist", "--interp-alpha", "--aspect",
                                       "--window"};
  const char* arg = argv[*index];
  bool known = false;
  for (const char* f : flags) known = known || std::strcmp(arg, f) == 0;
  for (const char* v : valued) known = known || (std::strcmp(arg, v) == 0 && *index + 1 < argc);
  if (!known) return false;
  std::fprintf(stderr, "display: %s is not built yet\n", arg);
  std::exit(1);
}

int display_cmdline_verdict() { return -1; }
bool display_fullscreen_given() { return false; }
void display_cfg_load() {}
void display_settings_finish() {}
void display_window_size(int* width, int* height) {
  *width = 0;
  *height = 0;
}
bool display_fullscreen() { return false; }
void display_enable() { std::fprintf(stderr, "display: the modern display is not built yet\n"); }

// Never active: the classic frame is presented and shot.
void display_frame_begin() {}
void display_capture(World*, const Camera*, uint32_t) { render_snapshot_target = nullptr; }
bool display_present(const Screen*, int, int) { return false; }
bool display_screenshot(const Screen*, int, int, const char*) { return false; }

// The hi-res pass never runs until the hi-res renderer is built.
bool rhd_pass_active = false;
void rhd_project_point(int32_t, int32_t, int32_t, int32_t* sx, int32_t* sy) {
  std::fprintf(stderr, "rhd: the hi-res projection is not built yet\n");
  *sx = OFFSCREEN_SENTINEL;
  *sy = OFFSCREEN_SENTINEL;
}

// Without the modern display the live flight sleeps between its steps and
// there is no interpolation to restart.
namespace {
bool g_pace_told = false;
bool g_interp_told = false;
}  // namespace

bool display_pace(const Screen*, int, int, int) {
  if (!g_pace_told) std::fprintf(stderr, "display: the display pacing is not built yet\n");
  g_pace_told = true;
  return false;
}

void display_reset_interp() {
  if (!g_interp_told) std::fprintf(stderr, "display: the frame interpolation is not built yet\n");
  g_interp_told = true;
}

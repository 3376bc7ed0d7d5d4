// Window, presentation, screenshots, clocks and the program folder on SDL2.
#include "core/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/platform_internal.h"

PlatformState platform_state;

namespace {

PlatformState& ps = platform_state;

// The 320x200 frame is shown at a 4:3 picture (non-square pixels): its logical
// presentation is 320x240, and larger frames keep the same 5:6 pixel aspect.
void set_presentation(int frame_w, int frame_h) {
  int lw, lh;
  platform_logical_size(frame_w, frame_h, &lw, &lh);
  SDL_RenderSetLogicalSize(ps.renderer, lw, lh);
  SDL_SetTextureScaleMode(ps.texture, SDL_ScaleModeNearest);
}

bool make_texture(int w, int h) {
  if (ps.texture) SDL_DestroyTexture(ps.texture);
  ps.texture = SDL_CreateTexture(ps.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!ps.texture) return false;
  ps.texture_w = w;
  ps.texture_h = h;
  set_presentation(w, h);
  return true;
}

void drop_stage() {
  if (ps.stage) SDL_DestroyTexture(ps.stage);
  ps.stage = nullptr;
  ps.stage_w = ps.stage_h = 0;
}

// The whole-multiple copy of the frame that is scaled linearly to the window.
bool stage_ready(int w, int h) {
  if (ps.stage && ps.stage_w == w && ps.stage_h == h) return true;
  drop_stage();
  ps.stage = SDL_CreateTexture(ps.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!ps.stage) return false;
  SDL_SetTextureScaleMode(ps.stage, SDL_ScaleModeLinear);
  ps.stage_w = w;
  ps.stage_h = h;
  return true;
}

// SDL2 has no pixel-art scaling: frames other than 320x200 are enlarged by
// nearest neighbour to the largest whole multiple that fits, then linearly;
// without a render target, linearly at once.
SDL_Texture* pixel_art_source() {
  if (ps.texture_w == SCREEN_W && ps.texture_h == SCREEN_H) return ps.texture;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(ps.renderer, &ow, &oh);
  const PlatformPixelArtPlan plan = platform_pixel_art_plan(ps.texture_w, ps.texture_h, ow, oh);
  const bool staged = plan.staged && stage_ready(plan.stage_w, plan.stage_h);
  SDL_SetTextureScaleMode(ps.texture, staged ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  if (!staged) return ps.texture;
  if (SDL_SetRenderTarget(ps.renderer, ps.stage) != 0) return ps.texture;
  SDL_RenderCopy(ps.renderer, ps.texture, nullptr, nullptr);
  SDL_SetRenderTarget(ps.renderer, nullptr);
  return ps.stage;
}

// SDL's video drivers without a screen, fine only when SDL_VIDEODRIVER asks
// for them (the tests' dummy driver).
bool shows_nothing(const char* driver) {
  if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0) return false;
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // the environment's too
  const std::string asked = hint ? hint : "";
  for (size_t at = 0; at <= asked.size();) {
    size_t end = asked.find(',', at);
    if (end == std::string::npos) end = asked.size();
    if (SDL_strcasecmp(asked.substr(at, end - at).c_str(), driver) == 0) return false;
    at = end + 1;
  }
  return true;
}

// With ZR_WINDOW_TRACE: the line that says a window is up and drawn.
void trace_first_frame() {
  if (ps.first_frame_traced || !std::getenv("ZR_WINDOW_TRACE")) return;
  ps.first_frame_traced = true;
  std::fprintf(stderr, "window: \"%s\" shows its first frame (video driver %s)\n", SDL_GetWindowTitle(ps.window),
               SDL_GetCurrentVideoDriver());
}

bool upload_and_present(const uint8_t* pixels, int w, int h, const uint8_t* palette) {
  void* dst;
  int pitch;
  if (SDL_LockTexture(ps.texture, nullptr, &dst, &pitch) != 0) return false;
  platform_palette_to_xrgb(pixels, w, h, palette, static_cast<uint32_t*>(dst), pitch);
  SDL_UnlockTexture(ps.texture);
  SDL_Texture* source = pixel_art_source();
  SDL_SetRenderDrawColor(ps.renderer, 0, 0, 0, 255);
  SDL_RenderClear(ps.renderer);
  SDL_RenderCopy(ps.renderer, source, nullptr, nullptr);
  SDL_RenderPresent(ps.renderer);
  trace_first_frame();
  return true;
}

// Through the atomic replace: a shot that cannot be written whole (a full
// disk) leaves the old file as it was and no part of the new one.
int write_ppm(const uint8_t* pixels, int w, int h, const uint8_t* palette, const char* path) {
  char header[64];
  const int n = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
  const size_t count = size_t(w) * size_t(h);
  std::vector<uint8_t> data(size_t(n) + count * 3);
  std::memcpy(data.data(), header, size_t(n));
  uint8_t* body = data.data() + n;
  for (size_t i = 0; i < count; i++) std::memcpy(&body[i * 3], palette + pixels[i] * 3, 3);
  return paths_write_output(path, data.data(), data.size()) ? 0 : -1;
}

}  // namespace

void platform_set_window(int width, int height, int flags) {
  ps.window_w = width;
  ps.window_h = height;
  ps.window_flags = uint8_t(flags & 1);
}

PlatformWindowPlan platform_window_plan(int scale) {
  return {ps.window_w > 0 ? ps.window_w : scale * 320, ps.window_h > 0 ? ps.window_h : scale * 240};
}

void platform_logical_size(int frame_w, int frame_h, int* logical_w, int* logical_h) {
  *logical_w = frame_w;
  *logical_h = frame_h * 6 / 5;
}

PlatformPixelArtPlan platform_pixel_art_plan(int frame_w, int frame_h, int out_w, int out_h) {
  PlatformPixelArtPlan plan{frame_w, frame_h, frame_w, frame_h, false};
  int lw, lh;
  platform_logical_size(frame_w, frame_h, &lw, &lh);
  if (frame_w <= 0 || frame_h <= 0 || lw <= 0 || lh <= 0 || out_w <= 0 || out_h <= 0) return plan;
  // The letterboxed rectangle of the logical presentation.
  const double scale = std::min(double(out_w) / lw, double(out_h) / lh);
  plan.dest_w = std::max(1, int(lw * scale));
  plan.dest_h = std::max(1, int(lh * scale));
  const int kx = std::max(1, plan.dest_w / frame_w), ky = std::max(1, plan.dest_h / frame_h);
  plan.stage_w = kx * frame_w;
  plan.stage_h = ky * frame_h;
  plan.staged = kx > 1 || ky > 1;
  return plan;
}

int platform_init(const char* title, int scale, bool headless) {
  ps.headless = headless;
  if (headless) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }
  // Ctrl+C is the console handler's, not an SDL quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return -1;
  }
  console_install_ctrl_handler();
  if (headless) return 0;
  // When no display answers, SDL falls back to a driver that shows nothing,
  // and the run would go on in a window nobody sees.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && shows_nothing(driver)) {
    std::fprintf(stderr, "SDL window: no display answered (SDL chose its %s video driver)\n", driver);
    return -1;
  }
  // Gamepad buttons by position (south = A), as the bindings name them.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);  // pads are optional
  PlatformWindowPlan plan = platform_window_plan(scale);
  Uint32 flags = SDL_WINDOW_RESIZABLE | ((ps.window_flags & 1) ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  ps.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, plan.width,
                               plan.height, flags);
  if (ps.window) ps.renderer = SDL_CreateRenderer(ps.window, -1, 0);
  if (!ps.window || !ps.renderer) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    return -1;
  }
  if (!make_texture(SCREEN_W, SCREEN_H)) {
    std::fprintf(stderr, "SDL window: %s\n", SDL_GetError());
    return -1;
  }
  platform_open_pad();
  return 0;
}

void platform_close_window() {
  platform_input_shutdown();
  platform_audio_close();
  drop_stage();
  if (ps.texture) SDL_DestroyTexture(ps.texture);
  if (ps.renderer) SDL_DestroyRenderer(ps.renderer);
  if (ps.window) SDL_DestroyWindow(ps.window);
  ps.texture = nullptr;
  ps.renderer = nullptr;
  ps.window = nullptr;
  ps.texture_w = SCREEN_W;
  ps.texture_h = SCREEN_H;
  ps.first_frame_traced = false;
  // What the closed window still had queued is not the next window's.
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

void platform_shutdown() {
  platform_close_window();
  SDL_Quit();
}

bool platform_headless() { return ps.headless; }

void platform_present(const Screen* screen) {
  if (ps.headless || !ps.renderer) return;
  if (!ps.texture || ps.texture_w != SCREEN_W || ps.texture_h != SCREEN_H) {
    if (!make_texture(SCREEN_W, SCREEN_H)) return;
  }
  upload_and_present(&screen->pixels[0][0], SCREEN_W, SCREEN_H, &screen->palette.rgb[0][0]);
}

bool platform_set_frame_size(int width, int height) {
  if (ps.texture && ps.texture_w == width && ps.texture_h == height) return true;
  return make_texture(width, height);
}

bool platform_present_indexed(const uint8_t* pixels, int width, int height, const uint8_t* palette) {
  if (ps.headless || !ps.renderer) return true;
  return platform_set_frame_size(width, height) && upload_and_present(pixels, width, height, palette);
}

void platform_palette_to_xrgb(const uint8_t* pixels, int width, int height, const uint8_t* palette,
                              uint32_t* out, int pitch_bytes) {
  uint32_t lut[256];
  for (int c = 0; c < 256; c++)
    lut[c] = (uint32_t(palette[c * 3]) << 16) | (uint32_t(palette[c * 3 + 1]) << 8) | palette[c * 3 + 2];
  for (int y = 0; y < height; y++) {
    const uint8_t* src = pixels + size_t(y) * size_t(width);
    uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(y) * size_t(pitch_bytes));
    for (int x = 0; x < width; x++) dst[x] = lut[src[x]];
  }
}

int platform_write_ppm(const Screen* screen, const char* path) {
  return write_ppm(&screen->pixels[0][0], SCREEN_W, SCREEN_H, &screen->palette.rgb[0][0], path);
}

int platform_write_ppm_indexed(const uint8_t* pixels, int width, int height, const uint8_t* palette,
                               const char* path) {
  return write_ppm(pixels, width, height, palette, path);
}

void platform_window_pixels(int* width, int* height) {
  *width = 0;
  *height = 0;
  if (ps.window) SDL_GetWindowSizeInPixels(ps.window, width, height);
}

int platform_refresh_rate() {
  if (!ps.window) return 60;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(ps.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 1)
    return mode.refresh_rate;
  return 60;
}

uint64_t platform_ticks_ms() { return SDL_GetTicks64(); }

uint64_t platform_ticks_ns() {
  static const uint64_t freq = SDL_GetPerformanceFrequency();
  static const uint64_t start = SDL_GetPerformanceCounter();
  uint64_t t = SDL_GetPerformanceCounter() - start;
  return t / freq * 1000000000ull + t % freq * 1000000000ull / freq;
}

void platform_delay_ms(uint32_t ms) { SDL_Delay(ms); }

const char* platform_base_path() {
  static bool asked = false;
  static std::string path;
  if (!asked) {
    asked = true;
    if (char* p = SDL_GetBasePath()) {
      path = p;
      SDL_free(p);
    }
  }
  return path.empty() ? nullptr : path.c_str();
}

bool platform_open_url(const char* url) { return SDL_OpenURL(url) == 0; }

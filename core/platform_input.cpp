// Keyboard and pointer events of the menu screens on SDL2.
#include <SDL.h>

#include "core/platform.h"
#include "core/platform_internal.h"

namespace {

PlatformState& ps = platform_state;

char shifted_symbol(int c) {
  static const char from[] = "',-./0123456789;=[\\]`";
  static const char to[] = "\"<_>?)!@#$%^&*(:+{|}~";
  for (int i = 0; from[i]; i++)
    if (from[i] == c) return to[i];
  return char(c);
}

bool is_confirm_or_cancel(SDL_Keycode k) { return k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_ESCAPE; }

}  // namespace

KeyCode platform_key_to_dos(int k, bool shift, bool ctrl) {
  if (k == SDLK_RETURN || k == SDLK_KP_ENTER) return KEY_ENTER;
  if (k >= 32 && k <= 126) {
    if (k >= 'a' && k <= 'z') {
      if (ctrl) return k - 96;
      if (shift) return k - 32;
      return k;
    }
    return shift ? shifted_symbol(k) : k;
  }
  switch (k) {
    case SDLK_BACKSPACE: return KEY_BS;
    case SDLK_TAB: return KEY_TAB;
    case SDLK_ESCAPE: return KEY_ESC;
    case SDLK_HOME: case SDLK_KP_7: return KEY_HOME;
    case SDLK_PAGEUP: case SDLK_KP_9: return KEY_PGUP;
    case SDLK_END: case SDLK_KP_1: return KEY_END;
    case SDLK_PAGEDOWN: case SDLK_KP_3: return KEY_PGDN;
    case SDLK_RIGHT: case SDLK_KP_6: return KEY_RIGHT;
    case SDLK_LEFT: case SDLK_KP_4: return KEY_LEFT;
    case SDLK_DOWN: case SDLK_KP_2: return KEY_DOWN;
    case SDLK_UP: case SDLK_KP_8: return KEY_UP;
    case SDLK_KP_MINUS: return KEY_KP_MINUS;
    case SDLK_KP_PLUS: return KEY_KP_PLUS;
    default: return 0;
  }
}

bool platform_pointer_to_frame(float logical_x, float logical_y, int* x, int* y) {
  float fy = logical_y * 5.0f / 6.0f;
  if (logical_x >= 0 && logical_x < SCREEN_W && fy >= 0 && fy < SCREEN_H) {
    *x = int(logical_x);
    *y = int(fy);
    return true;
  }
  *x = -1;
  *y = -1;
  return false;
}

bool platform_common_event(const SDL_Event& ev) {
  if (ev.type != SDL_KEYDOWN) return false;
  SDL_Keycode k = ev.key.keysym.sym;
  if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (ev.key.keysym.mod & KMOD_ALT)) {
    if (ps.window && !ev.key.repeat) {
      ps.window_flags ^= 1;
      SDL_SetWindowFullscreen(ps.window, (ps.window_flags & 1) ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    return true;
  }
  // A held confirm or cancel key must not run through several screens.
  return ev.key.repeat && is_confirm_or_cancel(k);
}

bool platform_poll_menu(int* key) {
  *key = 0;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT) return false;
    if (platform_common_event(ev)) continue;
    if (ev.type == SDL_KEYDOWN) {
      *key = ev.key.keysym.sym;
      return true;
    }
  }
  return true;
}

bool platform_poll_pointer(KeyCode* key) {
  *key = 0;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT) return false;
    if (platform_common_event(ev)) continue;
    if (ev.type == SDL_MOUSEMOTION || ev.type == SDL_MOUSEBUTTONDOWN) {
      // With a logical size set, SDL2 reports mouse positions in logical units.
      float lx = ev.type == SDL_MOUSEMOTION ? float(ev.motion.x) : float(ev.button.x);
      float ly = ev.type == SDL_MOUSEMOTION ? float(ev.motion.y) : float(ev.button.y);
      bool inside = platform_pointer_to_frame(lx, ly, &ps.pointer_x, &ps.pointer_y);
      if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button == SDL_BUTTON_LEFT && inside) ps.pointer_clicks++;
      continue;
    }
    if (ev.type == SDL_KEYDOWN) {
      SDL_Keymod mod = SDL_Keymod(ev.key.keysym.mod);
      KeyCode k = platform_key_to_dos(ev.key.keysym.sym, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0);
      if (k) {
        *key = k;
        return true;
      }
    }
  }
  return true;
}

void platform_pointer(int* x, int* y, int* clicks) {
  if (x) *x = ps.pointer_x;
  if (y) *y = ps.pointer_y;
  if (clicks) *clicks = ps.pointer_clicks;
  ps.pointer_clicks = 0;
}

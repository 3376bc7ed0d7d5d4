// Input on SDL2: the three event pumps, the key and pad maps, one hot-plugged
// gamepad or joystick with its axes, and relative mouse motion. Everything
// that decides is a plain function; SDL only feeds it.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/bind.h"
#include "core/platform.h"
#include "core/platform_internal.h"

namespace {

// Short alias for the state shared with the other platform sources.
PlatformState& ps = platform_state;

// Maps an unshifted US-layout symbol or digit to the character at the same position in the second
// string, so '1' gives '!' and '/' gives '?'; anything else comes back unchanged.
char shifted_symbol(int c) {
  static const char from[] = "',-./0123456789;=[\\]`";
  static const char to[] = "\"<_>?)!@#$%^&*(:+{|}~";
  for (int i = 0; from[i]; i++)
    if (from[i] == c) return to[i];
  return char(c);
}

bool is_confirm_or_cancel(SDL_Keycode k) { return k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_ESCAPE; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Truncates toward zero within -32767..32767. Values a rounding error short
// of a whole number count as that number, so full travel stays 32767.
int clamp_axis(double v) {
  // NaN would slip past every range check below, so it becomes 0 first.
  if (std::isnan(v)) return 0;
  if (v > 0) v += 1e-7;
  if (v < 0) v -= 1e-7;
  if (v < -32767.0) return -32767;
  if (v > 32767.0) return 32767;
  return int(v);
}

// Menu keys for gamepad buttons in SDL2's controller button order: A and Start confirm, B and Back
// cancel, X and Y give 'n' and 'y', the shoulders page up and down, the d-pad moves; 0 means the
// button does nothing.
constexpr KeyCode MENU_PAD_BUTTONS[15] = {
    KEY_ENTER, KEY_ESC, 'n',    'y',    KEY_ESC, 0,        KEY_ENTER, 0,
    0,         KEY_PGUP, KEY_PGDN, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT,
};

const char* device_name(const char* name) { return name ? name : "(no name)"; }

// A device passes when ZR44_PAD is unset or empty, or when its name contains that value, ignoring
// ASCII case.
bool name_passes(const char* name) { return platform_pad_name_passes(name, SDL_getenv("ZR44_PAD")); }

void reset_pad_keys() { ps.pad_keys = PadKeyState{}; }

// Clearing the key state keeps a half-pressed trigger or a held menu direction from carrying over
// to the next device.
void close_pad() {
  if (ps.gamepad) SDL_GameControllerClose(ps.gamepad);
  if (ps.joystick) SDL_JoystickClose(ps.joystick);
  ps.gamepad = nullptr;
  ps.joystick = nullptr;
  reset_pad_keys();
}

// Keeps the one-pad rule: an open joystick is closed, but only once the gamepad has opened; on
// failure nothing changes.
bool open_gamepad(int index) {
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  if (!pad) return false;
  // A gamepad replaces a joystick.
  if (ps.joystick) SDL_JoystickClose(ps.joystick);
  ps.joystick = nullptr;
  ps.gamepad = pad;
  reset_pad_keys();
  std::fprintf(stderr, "gamepad: %s\n", device_name(SDL_GameControllerName(pad)));
  return true;
}

// Does not close a gamepad; both callers first check that no pad is open.
bool open_joystick(int index) {
  SDL_Joystick* joy = SDL_JoystickOpen(index);
  if (!joy) return false;
  ps.joystick = joy;
  reset_pad_keys();
  std::fprintf(stderr, "joystick: %s\n", device_name(SDL_JoystickName(joy)));
  return true;
}

// -1 stands for no device; removal and input events are matched against these instance ids.
SDL_JoystickID gamepad_id() {
  return ps.gamepad ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(ps.gamepad)) : -1;
}

SDL_JoystickID joystick_id() { return ps.joystick ? SDL_JoystickInstanceID(ps.joystick) : -1; }

int read_gamepad_axis(void* ctx, int axis) {
  return SDL_GameControllerGetAxis(static_cast<SDL_GameController*>(ctx), SDL_GameControllerAxis(axis));
}

int read_joystick_axis(void* ctx, int axis) { return SDL_JoystickGetAxis(static_cast<SDL_Joystick*>(ctx), axis); }

// The axes of the active device: the gamepad when one is open, else the joystick.
bool active_axes(PadAxes* pad, const AxisConfig** config) {
  // A gamepad always reports SDL's six standard axes, with the left and right trigger as 4 and 5;
  // a joystick reports its own count, with SDL's negative error count taken as none.
  if (ps.gamepad) {
    *pad = PadAxes{true, 6, read_gamepad_axis, ps.gamepad};
    *config = bind_pad_axes();
    return true;
  }
  if (ps.joystick) {
    *pad = PadAxes{false, std::max(0, SDL_JoystickNumAxes(ps.joystick)), read_joystick_axis, ps.joystick};
    *config = bind_joy_axes();
    return true;
  }
  return false;
}

// With no device open this answers with the joystick configuration.
const AxisConfig* active_config() { return ps.gamepad ? bind_pad_axes() : bind_joy_axes(); }

// Motion and presses gathered in relative mode are dropped so they cannot surface the next time it
// is entered.
void leave_relative_mouse() {
  if (ps.relative_mouse) SDL_SetRelativeMouseMode(SDL_FALSE);
  ps.relative_mouse = false;
  ps.mouse_dx = ps.mouse_dy = 0;
  ps.left_presses = ps.right_presses = 0;
}

// Only presses and gamepad axis motion can make keys; releases and joystick axis motion are
// ignored by every pump.
bool is_pad_event(Uint32 type) {
  return type == SDL_JOYBUTTONDOWN || type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERAXISMOTION;
}

enum class Pump { MENU, POINTER, FLIGHT };

// Keyboard keys come back as raw SDL keycodes, and pad keys are turned into the same keycodes so
// menus see one kind of value; pad keys with no keycode here, such as 'y' or Page Up, are dropped.
KeyCode menu_pump_key(const SDL_Event& ev) {
  if (ev.type == SDL_KEYDOWN) return ev.key.keysym.sym;
  if (!is_pad_event(ev.type)) return 0;
  switch (platform_pad_event_key(ev, true)) {
    case KEY_ENTER: return SDLK_RETURN;
    case KEY_ESC: return SDLK_ESCAPE;
    case KEY_UP: return SDLK_UP;
    case KEY_DOWN: return SDLK_DOWN;
    case KEY_LEFT: return SDLK_LEFT;
    case KEY_RIGHT: return SDLK_RIGHT;
    default: return 0;
  }
}

KeyCode pointer_pump_key(const SDL_Event& ev) {
  // Mouse events only move the pointer and count left clicks inside the frame; they return 0 so
  // the pump keeps draining.
  if (ev.type == SDL_MOUSEMOTION || ev.type == SDL_MOUSEBUTTONDOWN) {
    // With a logical size set, SDL2 reports mouse positions in logical units.
    float lx = ev.type == SDL_MOUSEMOTION ? float(ev.motion.x) : float(ev.button.x);
    float ly = ev.type == SDL_MOUSEMOTION ? float(ev.motion.y) : float(ev.button.y);
    bool inside = platform_pointer_to_frame(lx, ly, &ps.pointer_x, &ps.pointer_y);
    if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button == SDL_BUTTON_LEFT && inside) ps.pointer_clicks++;
    return 0;
  }
  if (ev.type == SDL_KEYDOWN) {
    SDL_Keymod mod = SDL_Keymod(ev.key.keysym.mod);
    return platform_key_to_dos(ev.key.keysym.sym, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0);
  }
  return is_pad_event(ev.type) ? platform_pad_event_key(ev, true) : 0;
}

KeyCode flight_pump_key(const SDL_Event& ev) {
  // Mouse buttons and motion count only while relative mode is on; otherwise they are swallowed.
  if (ev.type == SDL_MOUSEBUTTONDOWN) {
    if (ps.relative_mouse) {
      if (ev.button.button == SDL_BUTTON_LEFT) ps.left_presses++;
      if (ev.button.button == SDL_BUTTON_RIGHT) ps.right_presses++;
    }
    return 0;
  }
  if (ev.type == SDL_MOUSEMOTION) {
    if (ps.relative_mouse) {
      ps.mouse_dx += float(ev.motion.xrel);
      ps.mouse_dy += float(ev.motion.yrel);
    }
    return 0;
  }
  if (ev.type == SDL_KEYDOWN) {
    SDL_Keymod mod = SDL_Keymod(ev.key.keysym.mod);
    return platform_flight_key(ev.key.keysym.scancode, ev.key.keysym.sym, (mod & KMOD_SHIFT) != 0,
                               (mod & KMOD_CTRL) != 0, ps.menu_mode);
  }
  return is_pad_event(ev.type) ? platform_pad_event_key(ev, ps.menu_mode) : 0;
}

// Drains the queue until a key or the end; false on quit.
bool pump(Pump kind, int* key) {
  *key = 0;
  // Any pump but the flight one leaves relative mouse mode first, so menus and the pointer screen
  // get the ordinary cursor.
  if (kind != Pump::FLIGHT && ps.relative_mouse) leave_relative_mouse();
  SDL_Event ev;
  // Stops at the first event that yields a key and leaves the rest queued, so each call reports
  // one key at most.
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT) {
      if (ps.quit_hook) ps.quit_hook();
      return false;
    }
    // Device and common events are taken before the pump's own mapping, so Alt+Enter and a
    // repeated Enter or Escape never reach a screen as keys.
    if (platform_pad_device_event(ev)) continue;
    if (platform_common_event(ev)) continue;
    KeyCode k = kind == Pump::MENU      ? menu_pump_key(ev)
                : kind == Pump::POINTER ? pointer_pump_key(ev)
                                        : flight_pump_key(ev);
    if (k) {
      *key = k;
      return true;
    }
  }
  return true;
}

}  // namespace

// Printable keys keep their code except letters, where Ctrl gives 1..26 ('a' gives 1) and
// otherwise Shift gives upper case; on other symbols Shift goes through shifted_symbol and Ctrl is
// ignored. Keypad digits act as navigation keys (7 Home, 8 Up and so on); other keys give 0.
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
  // Logical y is scaled by 5/6, so logical (100, 120) lands on frame (100, 100); points outside
  // the frame give -1, -1 and false.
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
  // Alt+Enter flips bit 0 of window_flags and switches between desktop full screen and a window; a
  // repeat, or one with no window, is still consumed but changes nothing.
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

// Nonzero only for F11, F12 and the navigation keys; each keypad key shares its navigation key's
// code.
int platform_special_scan(int s) {
  switch (s) {
    case SDL_SCANCODE_F11: return 0x85;
    case SDL_SCANCODE_F12: return 0x86;
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return 0x51;
    default: return 0;
  }
}

KeyCode platform_flight_key(int s, int k, bool shift, bool ctrl, bool menu_mode) {
  // m is the bindings' modifier mask (Shift 1, Ctrl 2); low goes into the key code's low byte and
  // holds one modifier, Ctrl before Shift.
  int m = (shift ? 1 : 0) | (ctrl ? 2 : 0);
  int low = ctrl ? 1 : shift ? 2 : 0;  // Ctrl wins
  // F1 to F10 take their SDL scancode plus one, the rest come from platform_special_scan. Such a
  // key becomes (code << 8) | low and is looked up in the bindings as 0x100 | code, except in menu
  // mode, where it is returned as is.
  int bios = s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10 ? s + 1 : platform_special_scan(s);
  if (bios) {
    KeyCode code = (bios << 8) | low;
    return menu_mode ? code : bind_translate_key(0x100 | bios, m, code);
  }
  KeyCode dos = platform_key_to_dos(k, shift, ctrl);
  // DOS codes of 256 and above are dropped; the navigation keys that give them were already
  // handled through their scancodes.
  KeyCode plain = dos < 256 ? dos : 0;
  if (menu_mode) return plain;
  // Bindings are keyed on the unshifted key: the SDL code of a printable key, Backspace, Tab or
  // Escape, or KEY_ENTER for either Enter; any other key skips the bindings.
  int base = 0;
  if (k == SDLK_BACKSPACE || k == SDLK_TAB || k == SDLK_ESCAPE)
    base = k;
  else if (k == SDLK_RETURN || k == SDLK_KP_ENTER)
    base = KEY_ENTER;
  else if (k >= 32 && k <= 126)
    base = k;
  return base ? bind_translate_key(base, m, plain) : plain;
}

// Case-insensitive ASCII substring test: filter "pad" passes "GamePad 2". A null name fails any
// nonempty filter, and a filter longer than the name never matches.
bool platform_pad_name_passes(const char* name, const char* filter) {
  if (!filter || !*filter) return true;
  if (!name) return false;
  size_t n = std::strlen(name), f = std::strlen(filter);
  for (size_t at = 0; at + f <= n; at++) {
    size_t i = 0;
    while (i < f && ascii_lower(name[at + i]) == ascii_lower(filter[i])) i++;
    if (i == f) return true;
  }
  return false;
}

KeyCode platform_pad_key(PadKeyState* st, int kind, int index, int value, bool menu) {
  // In menus only joystick button 0 confirms and button 1 cancels; elsewhere every button goes
  // through the bindings.
  if (kind == PAD_JOY_BUTTON) {
    if (menu) return index == 0 ? KEY_ENTER : index == 1 ? KEY_ESC : 0;
    return bind_joy_button(index);
  }
  if (kind == PAD_BUTTON) {
    if (menu) return index >= 0 && index < 15 ? MENU_PAD_BUTTONS[index] : 0;
    return bind_pad_button(index);
  }
  if (kind != PAD_AXIS) return 0;
  if (menu) {
    // The left stick gives one arrow per push; it re-arms near the centre.
    if (index != 0 && index != 1) return 0;
    KeyCode minus = index == 0 ? KEY_LEFT : KEY_UP, plus = index == 0 ? KEY_RIGHT : KEY_DOWN;
    // Past ±20000 fires once; the direction re-arms only after this axis comes back inside ±8000.
    // X at 25000 gives Right, then 15000 nothing, 5000 re-arms, 25000 gives Right again. The reset
    // clears only this axis's direction, so centring x does not re-arm a held up or down.
    KeyCode dir = value < -20000 ? minus : value > 20000 ? plus : 0;
    if (dir) {
      if (dir == st->last_menu_direction) return 0;
      st->last_menu_direction = dir;
      return dir;
    }
    if (value > -8000 && value < 8000 && (st->last_menu_direction == minus || st->last_menu_direction == plus))
      st->last_menu_direction = 0;
    return 0;
  }
  if (index != SDL_CONTROLLER_AXIS_TRIGGERLEFT && index != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) return 0;
  int t = index == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1;
  bool was = st->trigger_down[t] != 0;
  // Outside menus only the triggers make keys. A trigger counts as pressed above 16000 and stays
  // pressed until it falls to 12000 or below; its binding is returned once, on the press.
  bool pressed = value > (was ? 12000 : 16000);
  st->trigger_down[t] = pressed;
  return pressed && !was ? bind_pad_button(t == 0 ? BIND_LT : BIND_RT) : 0;
}

int platform_pad_axis(const PadAxes* pad, int axis) {
  if (pad->gamepad) {
    // Gamepad axes 0..5 are read as they are; PAD_AXIS_TRIGGERS is right trigger minus left, from
    // -32767 with the left fully in to 32767 with the right.
    if (axis >= 0 && axis <= 5) return pad->read(pad->ctx, axis);
    if (axis == PAD_AXIS_TRIGGERS) return pad->read(pad->ctx, 5) - pad->read(pad->ctx, 4);
    return 0;
  }
  // A joystick has no combined axis; indexes at or past its count read 0.
  return axis >= 0 && axis < pad->count ? pad->read(pad->ctx, axis) : 0;
}

void platform_radial_deadzone(int* x, int* y, int deadzone) {
  double fx = *x, fy = *y, d = deadzone;
  double r = std::sqrt(fx * fx + fy * fy);
  // Scales the vector so the deadzone edge maps to 0 and full travel to 32767, keeping its
  // direction: deadzone 8000 with (20000, 0) gives x = 12000 x 32767 / 24767, that is 15876.
  // Inside the deadzone, at the centre, or with a deadzone above 32766, both axes become 0.
  if (deadzone <= 32766 && r > 0 && r >= d) {
    // scale = (r - d) / (32767 - d) / r x 32767, in an order that keeps full
    // travel at exactly 32767
    double num = (r - d) * 32767.0, den = (32767.0 - d) * r;
    *x = clamp_axis(fx * num / den);
    *y = clamp_axis(fy * num / den);
  } else {
    *x = 0;
    *y = 0;
  }
}

void platform_stick_response(int* x, int* y, double curve, double sensitivity) {
  // Each axis becomes |v|/32767 raised to curve, times sensitivity, back in axis units with its
  // sign: curve 2 turns 16384 into 8192, and a sensitivity above 1 saturates at 32767.
  if (curve == 1.0 && sensitivity == 1.0) return;
  for (int* v : {x, y}) {
    if (*v == 0) continue;
    int out = clamp_axis(std::pow(std::abs(double(*v)) / 32767.0, curve) * sensitivity * 32767.0);
    *v = *v < 0 ? -out : out;
  }
}

bool platform_stick_from(const AxisConfig* c, const PadAxes* pad, int* x, int* y) {
  *x = 0;
  *y = 0;
  // A joystick needs two axes for a stick; the outputs are already zeroed, so false leaves 0, 0.
  if (!pad->gamepad && pad->count < 2) return false;
  int sx = platform_pad_axis(pad, c->stick_x), sy = platform_pad_axis(pad, c->stick_y);
  // The deadzone works on raw values, the curve on what survives it, and inversion comes last.
  platform_radial_deadzone(&sx, &sy, c->deadzone);
  platform_stick_response(&sx, &sy, c->curve, c->sensitivity);
  *x = c->invert_x ? -sx : sx;
  *y = c->invert_y ? -sy : sy;
  return true;
}

void platform_look_throttle_from(const AxisConfig* c, const PadAxes* pad, int* look_x, int* look_y,
                                 int* right_trigger, int* left_trigger, int* throttle_percent) {
  *look_x = *look_y = *right_trigger = *left_trigger = 0;
  *throttle_percent = -1;
  // -1 means no absolute throttle reading; every early return leaves it so.
  int pct = -1;
  // Look and triggers come only from a gamepad; a joystick gives only a throttle.
  if (pad->gamepad) {
    int lx = platform_pad_axis(pad, c->look_x), ly = platform_pad_axis(pad, c->look_y);
    platform_radial_deadzone(&lx, &ly, c->look_deadzone);
    *look_x = c->invert_look_x ? -lx : lx;
    *look_y = c->invert_look_y ? -ly : ly;
    if (c->throttle_mode == THROTTLE_STEP) {
      int rt = pad->read(pad->ctx, 5), lt = pad->read(pad->ctx, 4);
      // The default threshold hands the raw travel on (the flight input
      // applies its own threshold then).
      if (c->trigger_threshold == 8000) {
        *right_trigger = rt;
        *left_trigger = lt;
      } else {
        *right_trigger = rt > c->trigger_threshold ? 32767 : 0;
        *left_trigger = lt > c->trigger_threshold ? 32767 : 0;
      }
    } else if (c->throttle_mode == THROTTLE_ABSOLUTE && c->throttle_axis >= 0) {
      int a = c->throttle_axis;
      if (a == 4 || a == 5) {
        // A trigger is rounded to the nearest percent: 16384 gives 50, 32767 gives 100.
        pct = std::max(0, (pad->read(pad->ctx, a) * 100 + 16383) / 32767);
      } else if (a == PAD_AXIS_TRIGGERS || (a >= 0 && a <= 3)) {
        // stick forward or the right trigger = more throttle
        int v = a == PAD_AXIS_TRIGGERS ? pad->read(pad->ctx, 4) - pad->read(pad->ctx, 5) : pad->read(pad->ctx, a);
        // Maps 32767..-32768 to 0..100 with rounding, so centre 0 gives 50; on the trigger pair
        // left minus right is used, so the right trigger raises the throttle.
        pct = std::clamp(((32767 - v) * 100 + 32767) / 65534, 0, 100);
      }
    }
  } else {
    if (c->throttle_mode == THROTTLE_OFF) return;
    int a = c->throttle_axis;
    // Auto takes axis 3 with four or more axes, axis 2 with exactly three, none otherwise.
    if (a == JOY_THROTTLE_AUTO) a = pad->count > 3 ? 3 : pad->count == 3 ? 2 : -1;
    if (a < 0 || a >= pad->count) return;
    int v = pad->read(pad->ctx, a);
    // Negative travel means more throttle; absolute mode rounds and the other mode truncates, both
    // giving 0 at 32767 and 100 at -32768.
    pct = c->throttle_mode == THROTTLE_ABSOLUTE ? ((32767 - v) * 100 + 32766) / 65534 : (32767 - v) * 100 / 65534;
  }
  // Inversion applies only to a real reading, never to -1.
  if (pct >= 0 && c->throttle_invert) pct = 100 - pct;
  *throttle_percent = pct;
}

// Returns the whole part, truncated toward zero, and keeps the fraction for later: 2.75 gives 2
// and leaves 0.75, -1.5 gives -1 and leaves -0.5. Anything outside ±1e9, or NaN, is reset to 0.
int platform_take_whole(float* accumulated) {
  float a = *accumulated;
  if (!(a > -1e9f && a < 1e9f)) a = 0;  // also NaN
  int whole = int(a);
  *accumulated = a - float(whole);
  return whole;
}

// --- SDL side ---------------------------------------------------------------------

bool platform_pad_device_event(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_JOYDEVICEADDED: {
      // On SDL2 an added event carries the device index.
      int index = ev.jdevice.which;
      // A gamepad raises this joystick event too, so only a non-gamepad opens here, and only when
      // no pad is open.
      if (!ps.gamepad && !ps.joystick && !SDL_IsGameController(index) && name_passes(SDL_JoystickNameForIndex(index)))
        open_joystick(index);
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      int index = ev.cdevice.which;
      // A new gamepad is taken whenever none is open, replacing a joystick in use.
      if (!ps.gamepad && name_passes(SDL_GameControllerNameForIndex(index))) open_gamepad(index);
      return true;
    }
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMOVED: {
      // A removed event carries the instance id. The joystick event of a
      // gamepad may come first, so either closes whichever device it names.
      SDL_JoystickID id = ev.type == SDL_JOYDEVICEREMOVED ? ev.jdevice.which : ev.cdevice.which;
      if ((ps.gamepad && gamepad_id() == id) || (ps.joystick && joystick_id() == id)) {
        close_pad();
        // The next device that passes, if any, takes the removed one's place.
        platform_open_pad();
      }
      return true;
    }
    default:
      return false;
  }
}

KeyCode platform_pad_event_key(const SDL_Event& ev, bool menu) {
  switch (ev.type) {
    case SDL_JOYBUTTONDOWN:
      // Each event is checked against the open device's instance id, so any other device gives 0.
      if (!ps.joystick || ev.jbutton.which != joystick_id()) return 0;
      return platform_pad_key(&ps.pad_keys, PAD_JOY_BUTTON, ev.jbutton.button, 0, menu);
    case SDL_CONTROLLERBUTTONDOWN:
      if (!ps.gamepad || ev.cbutton.which != gamepad_id()) return 0;
      return platform_pad_key(&ps.pad_keys, PAD_BUTTON, ev.cbutton.button, 0, menu);
    case SDL_CONTROLLERAXISMOTION:
      if (!ps.gamepad || ev.caxis.which != gamepad_id()) return 0;
      return platform_pad_key(&ps.pad_keys, PAD_AXIS, ev.caxis.axis, ev.caxis.value, menu);
    default:
      return 0;
  }
}

void platform_open_pad() {
  // Every gamepad is tried before any plain joystick, and the first that passes the name filter
  // and opens wins.
  if (ps.gamepad || ps.joystick) return;
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
  int count = SDL_NumJoysticks();
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0)
    for (int i = 0; i < count; i++)
      if (SDL_IsGameController(i) && name_passes(SDL_GameControllerNameForIndex(i)) && open_gamepad(i)) return;
  for (int i = 0; i < count; i++)
    if (!SDL_IsGameController(i) && name_passes(SDL_JoystickNameForIndex(i)) && open_joystick(i)) return;
}

void platform_input_shutdown() {
  close_pad();
  leave_relative_mouse();
}

bool platform_poll_menu(int* key) { return pump(Pump::MENU, key); }

bool platform_poll_pointer(KeyCode* key) { return pump(Pump::POINTER, key); }

bool platform_poll_flight(KeyCode* key) { return pump(Pump::FLIGHT, key); }

void platform_pointer(int* x, int* y, int* clicks) {
  if (x) *x = ps.pointer_x;
  if (y) *y = ps.pointer_y;
  if (clicks) *clicks = ps.pointer_clicks;
  // Reading clears the click count, even when clicks is null.
  ps.pointer_clicks = 0;
}

void platform_set_quit_hook(void (*hook)()) { ps.quit_hook = hook; }

void platform_set_menu_mode(bool on) {
  ps.menu_mode = on;
  // Either switch re-arms the menu stick; entering menu mode also leaves relative mouse mode.
  ps.pad_keys.last_menu_direction = 0;
  if (on) leave_relative_mouse();
}

void platform_release_mouse() { leave_relative_mouse(); }

void platform_mouse_motion(int* dx, int* dy, int* left_presses, int* right_presses) {
  *dx = *dy = *left_presses = *right_presses = 0;
  // Headless runs and runs with no window report nothing.
  if (ps.headless || !ps.window) return;
  // The first call after relative mode was left only turns it on and returns zeros, so earlier
  // motion cannot arrive as a jump.
  if (!ps.relative_mouse) {
    SDL_SetRelativeMouseMode(SDL_TRUE);
    ps.relative_mouse = true;
    ps.mouse_dx = ps.mouse_dy = 0;
    ps.left_presses = ps.right_presses = 0;
    return;
  }
  *dx = platform_take_whole(&ps.mouse_dx);
  *dy = platform_take_whole(&ps.mouse_dy);
  *left_presses = ps.left_presses;
  *right_presses = ps.right_presses;
  // Fractions of motion stay in mouse_dx and mouse_dy; the press counts restart each read.
  ps.left_presses = ps.right_presses = 0;
}

bool platform_stick(int* x, int* y) {
  PadAxes pad;
  const AxisConfig* config;
  *x = 0;
  *y = 0;
  // False with 0, 0 when no pad is open or a joystick has fewer than two axes.
  return active_axes(&pad, &config) && platform_stick_from(config, &pad, x, y);
}

bool platform_look_throttle(int* look_x, int* look_y, int* right_trigger, int* left_trigger, int* throttle_percent) {
  PadAxes pad;
  const AxisConfig* config;
  // Without a pad every output gets its neutral value: zeros and a throttle of -1.
  if (!active_axes(&pad, &config)) {
    *look_x = *look_y = *right_trigger = *left_trigger = 0;
    *throttle_percent = -1;
    return false;
  }
  platform_look_throttle_from(config, &pad, look_x, look_y, right_trigger, left_trigger, throttle_percent);
  return true;
}

bool platform_throttle_absolute() { return active_config()->throttle_mode == THROTTLE_ABSOLUTE; }

int platform_throttle_step_ms() {
  int ms = active_config()->throttle_step_ms;
  // A configured step of 0 or less falls back to 100 ms.
  return ms > 0 ? ms : 100;
}

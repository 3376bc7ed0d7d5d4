// The input side of the platform layer: the key, pad and axis decisions as
// plain functions, then the pumps on SDL with pushed events and virtual pads.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/bind.h"
#include "core/platform.h"
#include "core/platform_internal.h"
#include "core/settings.h"

namespace {

// Settings are loaded before bind_reset so that the rebuilt bindings reflect them, as the
// rebinding checks show. Calling with no text restores the defaults, which tests do on the way out
// so that later tests see plain bindings.
void fresh_bindings(const char* settings = "") {
  settings_load_text(settings);
  bind_reset();
}

TEST(PlatformInput, FlightPumpKeyTable) {
  struct Case {
    SDL_Scancode scan;
    SDL_Keycode sym;
    bool shift, ctrl, menu;
    KeyCode expect;
  };
  // Function and keypad keys give codes whose low byte is 1 with Ctrl, 2 with Shift alone and 0
  // otherwise, and Ctrl wins when both are held. Ctrl with a letter gives its control code ('a' is
  // 1, 'p' is 16). Shift applies US shifts to symbols. Keys with no meaning here give 0. The
  // keypad 8 row with sym SDLK_UP shows that the scancode decides.
  const Case cases[] = {
      {SDL_SCANCODE_F7, SDLK_F7, true, true, true, 0x4101},  // Ctrl wins
      {SDL_SCANCODE_F7, SDLK_F7, true, false, true, 0x4102},
      {SDL_SCANCODE_F7, SDLK_F7, true, false, false, 0x4102},
      {SDL_SCANCODE_F1, SDLK_F1, false, false, false, 0x3B00},
      {SDL_SCANCODE_F4, SDLK_F4, true, false, false, 0x3E02},
      {SDL_SCANCODE_F10, SDLK_F10, false, true, true, 0x4401},
      {SDL_SCANCODE_F12, SDLK_F12, false, false, false, 0x8600},
      {SDL_SCANCODE_F11, SDLK_F11, true, false, true, 0x8502},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, false, false, false, 0x4C00},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, false, true, false, 0x4C01},
      {SDL_SCANCODE_KP_8, SDLK_KP_8, false, false, false, 0x4800},
      {SDL_SCANCODE_KP_8, SDLK_UP, false, false, true, 0x4800},
      {SDL_SCANCODE_UP, SDLK_UP, false, true, false, 0x4801},
      {SDL_SCANCODE_INSERT, SDLK_INSERT, false, false, false, 0x5200},
      {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, false, false, 0x5300},
      {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, false, false, false, 0x4A00},
      {SDL_SCANCODE_A, 'a', false, false, false, 'a'},
      {SDL_SCANCODE_A, 'a', true, false, false, 'A'},
      {SDL_SCANCODE_A, 'a', false, true, false, 1},
      {SDL_SCANCODE_A, 'a', false, true, true, 1},
      {SDL_SCANCODE_P, 'p', false, true, false, 16},
      {SDL_SCANCODE_2, '2', true, false, false, '@'},
      {SDL_SCANCODE_SLASH, '/', false, false, false, '/'},
      {SDL_SCANCODE_EQUALS, '=', true, false, false, '+'},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, false, false, false, 13},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, false, false, false, 13},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, false, true, 27},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false, false, false, 8},
      {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, false, false, false, 0},
      {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, false, false, false, 0},
      {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, false, false, true, 0},
  };
  fresh_bindings();
  for (const Case& c : cases)
    EXPECT_EQ(platform_flight_key(c.scan, c.sym, c.shift, c.ctrl, c.menu), c.expect)
        << SDL_GetScancodeName(c.scan) << " shift " << c.shift << " ctrl " << c.ctrl << " menu " << c.menu;

  // Menu mode does not translate: a rebound key keeps its meaning there.
  fresh_bindings("[keyboard]\ngear = j\n");
  // With g rebound to j outside menus, the physical G key gives nothing and J gives the gear key
  // 'g'.
  EXPECT_EQ(platform_flight_key(SDL_SCANCODE_G, 'g', false, false, false), 0);
  EXPECT_EQ(platform_flight_key(SDL_SCANCODE_J, 'j', false, false, false), 'g');
  // The same G key with the menu flag set bypasses the bindings.
  EXPECT_EQ(platform_flight_key(SDL_SCANCODE_G, 'g', false, false, true), 'g');
  fresh_bindings();
}

TEST(PlatformInput, PadButtonsThroughTheMenuMapsAndTheBindings) {
  fresh_bindings();
  PadKeyState st;
  // Menu meanings of pad buttons 0 to 15, indexed by button number; 0 marks a button with no menu
  // key.
  const KeyCode menu[] = {13, 27, 'n', 'y', 27, 0, 13, 0, 0, KEY_PGUP, KEY_PGDN, KEY_UP, KEY_DOWN, KEY_LEFT,
                          KEY_RIGHT, 0};
  for (int b = 0; b < 16; b++) EXPECT_EQ(platform_pad_key(&st, PAD_BUTTON, b, 0, true), menu[b]) << b;
  // Outside menus the buttons go through the default bindings: 0x4C01 is what the key table gives
  // for Ctrl with keypad 5, and 16 is Ctrl+P.
  EXPECT_EQ(platform_pad_key(&st, PAD_BUTTON, 0, 0, false), 32);
  EXPECT_EQ(platform_pad_key(&st, PAD_BUTTON, 8, 0, false), 0x4C01);
  EXPECT_EQ(platform_pad_key(&st, PAD_BUTTON, 6, 0, false), 16);
  EXPECT_EQ(platform_pad_key(&st, PAD_BUTTON, 15, 0, false), 0);
  // Joystick buttons have their own maps. Button 2 means nothing in menus but gives gear in
  // flight, and a button number past the map gives 0.
  EXPECT_EQ(platform_pad_key(&st, PAD_JOY_BUTTON, 0, 0, true), 13);
  EXPECT_EQ(platform_pad_key(&st, PAD_JOY_BUTTON, 1, 0, true), 27);
  EXPECT_EQ(platform_pad_key(&st, PAD_JOY_BUTTON, 2, 0, true), 0);
  EXPECT_EQ(platform_pad_key(&st, PAD_JOY_BUTTON, 2, 0, false), 'g');
  EXPECT_EQ(platform_pad_key(&st, PAD_JOY_BUTTON, 40, 0, false), 0);
}

TEST(PlatformInput, MenuStickGivesOneArrowPerPush) {
  PadKeyState st;
  struct Step {
    int axis, value;
    KeyCode expect;
  };
  // Axis 0 is left/right and axis 1 is up/down. A push fires once, with 20001 already counting,
  // and the axis must come back inside ±8000 before it fires again. Each axis keeps its own latch,
  // so 21000 on y stays silent after only x has returned.
  const Step steps[] = {
      {1, -25000, KEY_UP},  {1, -30000, 0},        {1, -10000, 0},  {1, -25000, 0},  // held
      {1, -7000, 0},        {1, -25000, KEY_UP},   // re-armed inside +-8000
      {0, 25000, KEY_RIGHT}, {1, 0, 0},            {0, 30000, 0},   // y's return does not re-arm x
      {1, 25000, KEY_DOWN},  {0, 0, 0},            {1, 21000, 0},   // nor x's return y
      {1, 7999, 0},         {1, 20001, KEY_DOWN},  {0, -20001, KEY_LEFT},
      {2, -30000, 0},       {4, 30000, 0},         // other axes give nothing in menus
  };
  for (const Step& s : steps)
    EXPECT_EQ(platform_pad_key(&st, PAD_AXIS, s.axis, s.value, true), s.expect) << s.axis << " " << s.value;
}

TEST(PlatformInput, TriggersAreButtonsWithHysteresis) {
  fresh_bindings("[gamepad]\nfire = rt\nbrakes = lt\n");
  PadKeyState st;
  struct Step {
    int axis, value;
    KeyCode expect;
  };
  // Axis 5 is the right trigger, bound to fire (32), and axis 4 is the left, bound to brakes
  // ('b'). A press needs more than 16000: 16001 fires, 15000 does not. A release needs less than
  // 12000, so 13000 changes nothing either after a press or after a release.
  const Step steps[] = {
      {5, 15000, 0}, {5, 16001, 32}, {5, 13000, 0}, {5, 20000, 0},  // held: no new press
      {5, 11000, 0}, {5, 13000, 0},  {5, 16500, 32},               // released below 12000
      {4, 32767, 'b'}, {4, 32767, 0}, {0, 32767, 0},                // other axes: nothing
  };
  for (const Step& s : steps)
    EXPECT_EQ(platform_pad_key(&st, PAD_AXIS, s.axis, s.value, false), s.expect) << s.axis << " " << s.value;
  fresh_bindings();
}

TEST(PlatformInput, RadialDeadZoneAndCurve) {
  struct Case {
    int x, y, deadzone;
    int ex, ey;
  };
  // Worked cases: (3000,4000) has magnitude 5000, inside 6000, and gives 0. 16384 becomes (16384 −
  // 6000) × 32767 / (32767 − 6000) = 12711, truncated. −32768 comes out as −32767. (32767,32767)
  // keeps full value on both axes. A point exactly on the edge, 6000, counts as inside. A negative
  // dead zone enters the same formula, giving 200 × 32767 / 32867 = 199.
  const Case zones[] = {
      {3000, 4000, 6000, 0, 0},      {32767, 0, 6000, 32767, 0},  {0, -32767, 6000, 0, -32767},
      {-32768, 0, 6000, -32767, 0}, {16384, 0, 6000, 12711, 0},  {20000, 20000, 32767, 0, 0},
      {0, 0, 0, 0, 0},               {-1234, 567, 0, -1234, 567}, {32767, 32767, 6000, 32767, 32767},
      {6000, 0, 6000, 0, 0},         {100, 0, -100, 199, 0},
  };
  for (const Case& c : zones) {
    int x = c.x, y = c.y;
    platform_radial_deadzone(&x, &y, c.deadzone);
    EXPECT_EQ(x, c.ex) << c.x << "," << c.y << " d " << c.deadzone;
    EXPECT_EQ(y, c.ey) << c.x << "," << c.y << " d " << c.deadzone;
  }
  struct Curve {
    int v;
    double curve, sensitivity;
    int expect;
  };
  // 16384 with curve 2 is 0.25 of full and comes out as 8192 after rounding, with the sign kept.
  // 20000 times sensitivity 2 clamps to 32767. Curve 0.5 at full stays full, and 0 stays 0.
  for (const Curve& c : {Curve{16384, 2.0, 1.0, 8192}, Curve{-16384, 2.0, 1.0, -8192}, Curve{20000, 1.0, 2.0, 32767},
                         Curve{-20000, 1.0, 1.5, -30000}, Curve{32767, 0.5, 1.0, 32767}, Curve{0, 2.0, 3.0, 0}}) {
    int x = c.v, y = 0;
    platform_stick_response(&x, &y, c.curve, c.sensitivity);
    EXPECT_EQ(x, c.expect) << c.v << " curve " << c.curve << " sensitivity " << c.sensitivity;
    EXPECT_EQ(y, 0);
  }
}

// Raw axes of a pretend device.
struct FakePad {
  // The returned view keeps a pointer to this FakePad, so the pad must outlive every use of the
  // view. The reader indexes the vector without a bounds check, so the code under test must keep
  // to the axis count it is given.
  std::vector<int> axes;
  PadAxes view(bool gamepad) {
    auto read = [](void* ctx, int a) { return static_cast<FakePad*>(ctx)->axes[size_t(a)]; };
    return PadAxes{gamepad, int(axes.size()), read, this};
  }
};

// Value-initialised first, so every field not set here, such as the inversion flags and dead
// zones, starts at zero. The stick is on axes 0 and 1, look on 2 and 3, with a linear response.
AxisConfig plain_config() {
  AxisConfig c{};
  c.stick_x = 0;
  c.stick_y = 1;
  c.curve = 1.0;
  c.sensitivity = 1.0;
  c.look_x = 2;
  c.look_y = 3;
  c.trigger_threshold = 8000;
  return c;
}

TEST(PlatformInput, StickReadsTheConfiguredAxes) {
  FakePad pad{{-100, 200, 0, 0, 3000, 20000}};
  AxisConfig c = plain_config();
  PadAxes gp = pad.view(true);
  int x, y;
  // No dead zone is configured, so the raw values come through unchanged.
  EXPECT_TRUE(platform_stick_from(&c, &gp, &x, &y));
  EXPECT_EQ(x, -100);
  EXPECT_EQ(y, 200);
  c.stick_x = PAD_AXIS_TRIGGERS;
  c.stick_y = 7;
  c.invert_x = 1;
  // The triggers read as right minus left: 20000 − 3000 = 17000, which invert_x negates.
  EXPECT_TRUE(platform_stick_from(&c, &gp, &x, &y));
  EXPECT_EQ(x, -17000) << "right minus left trigger, inverted";
  EXPECT_EQ(y, 0) << "an unknown axis reads 0";

  FakePad joy{{5000, -6000, 7000}};
  PadAxes js = joy.view(false);
  c = plain_config();
  c.stick_x = 2;
  c.stick_y = 3;
  c.invert_y = 1;
  // On this three-axis joystick the configured axis 2 reads 7000. Axis 3 does not exist and reads
  // 0, which inversion leaves at 0.
  EXPECT_TRUE(platform_stick_from(&c, &js, &x, &y));
  EXPECT_EQ(x, 7000);
  EXPECT_EQ(y, 0);
  FakePad one{{5000}};
  PadAxes one_axis = one.view(false);
  EXPECT_FALSE(platform_stick_from(&c, &one_axis, &x, &y)) << "a joystick needs two axes";
}

TEST(PlatformInput, LookAndThrottle) {
  struct Case {
    bool gamepad;
    std::vector<int> axes;
    int mode, axis, threshold;
    bool invert;
    int rt, lt, percent;
  };
  // An expected percent of −1 means no throttle reading. A single trigger maps 0..32767 to 0..100,
  // so 16384 gives 50. The trigger pair maps right minus left onto 0..100, centred at 50. A stick
  // axis gives 100 at −32768 and 0 at 32767 unless inverted.
  const Case cases[] = {
      // gamepad, absolute
      {true, {0, 0, 0, 0, 0, 0}, THROTTLE_ABSOLUTE, 5, 8000, false, 0, 0, 0},
      {true, {0, 0, 0, 0, 0, 32767}, THROTTLE_ABSOLUTE, 5, 8000, false, 0, 0, 100},
      {true, {0, 0, 0, 0, 16384, 0}, THROTTLE_ABSOLUTE, 4, 8000, false, 0, 0, 50},
      {true, {0, 0, 0, 0, 0, 0}, THROTTLE_ABSOLUTE, PAD_AXIS_TRIGGERS, 8000, false, 0, 0, 50},
      {true, {0, 0, 0, 0, 0, 32767}, THROTTLE_ABSOLUTE, PAD_AXIS_TRIGGERS, 8000, false, 0, 0, 100},
      {true, {0, 0, 0, 0, 32767, 0}, THROTTLE_ABSOLUTE, PAD_AXIS_TRIGGERS, 8000, false, 0, 0, 0},
      {true, {0, -32768, 0, 0, 0, 0}, THROTTLE_ABSOLUTE, 1, 8000, false, 0, 0, 100},
      {true, {0, 32767, 0, 0, 0, 0}, THROTTLE_ABSOLUTE, 1, 8000, false, 0, 0, 0},
      {true, {0, 32767, 0, 0, 0, 0}, THROTTLE_ABSOLUTE, 1, 8000, true, 0, 0, 100},
      {true, {0, 0, 0, 0, 0, 0}, THROTTLE_ABSOLUTE, -1, 8000, false, 0, 0, -1},
      // gamepad, step: the raw triggers at the default threshold, else held or not
      {true, {0, 0, 0, 0, 5000, 20000}, THROTTLE_STEP, PAD_AXIS_TRIGGERS, 8000, false, 20000, 5000, -1},
      {true, {0, 0, 0, 0, 5000, 20000}, THROTTLE_STEP, PAD_AXIS_TRIGGERS, 10000, false, 32767, 0, -1},
      {true, {0, 0, 0, 0, 5000, 20000}, THROTTLE_OFF, PAD_AXIS_TRIGGERS, 10000, false, 0, 0, -1},
      // joystick
      {false, {0, 0, 0, -32768}, THROTTLE_ABSOLUTE, JOY_THROTTLE_AUTO, 0, false, 0, 0, 100},
      {false, {0, 0, 32767, 0}, THROTTLE_ABSOLUTE, JOY_THROTTLE_AUTO, 0, false, 0, 0, 50},
      {false, {0, 0, 32767}, THROTTLE_ABSOLUTE, JOY_THROTTLE_AUTO, 0, false, 0, 0, 0},
      {false, {0, 0, 0}, THROTTLE_ABSOLUTE, JOY_THROTTLE_AUTO, 0, false, 0, 0, 50},
      {false, {0, 0, 0}, THROTTLE_STEP, JOY_THROTTLE_AUTO, 0, false, 0, 0, 50},
      {false, {0, 0, -32768}, THROTTLE_STEP, JOY_THROTTLE_AUTO, 0, true, 0, 0, 0},
      {false, {0, 0, 1}, THROTTLE_STEP, JOY_THROTTLE_AUTO, 0, false, 0, 0, 49},
      {false, {0, 0, 1}, THROTTLE_ABSOLUTE, JOY_THROTTLE_AUTO, 0, false, 0, 0, 50},
      {false, {0, 0}, THROTTLE_ABSOLUTE, JOY_THROTTLE_AUTO, 0, false, 0, 0, -1},
      {false, {0, 0, 0, 0}, THROTTLE_ABSOLUTE, JOY_THROTTLE_NONE, 0, false, 0, 0, -1},
      {false, {0, 0, 0, 0}, THROTTLE_ABSOLUTE, 4, 0, false, 0, 0, -1},
      {false, {0, 0, 0, 0, 0}, THROTTLE_ABSOLUTE, 4, 0, false, 0, 0, 50},
      {false, {0, 0, 0, 0}, THROTTLE_OFF, 3, 0, false, 0, 0, -1},
  };
  // For joysticks the automatic axis is 3 when four axes exist and 2 with three. Two axes,
  // JOY_THROTTLE_NONE, THROTTLE_OFF or an axis past the count give −1. A value of 1 gives 49 in
  // step mode but 50 in absolute mode, so the two modes round differently.
  for (const Case& c : cases) {
    FakePad fake{c.axes};
    PadAxes pad = fake.view(c.gamepad);
    AxisConfig cfg = plain_config();
    cfg.throttle_mode = c.mode;
    cfg.throttle_axis = c.axis;
    cfg.throttle_invert = c.invert;
    cfg.trigger_threshold = c.threshold;
    // The outputs start at 1 so that every case proves the call writes each of them.
    int lx = 1, ly = 1, rt = 1, lt = 1, pct = 1;
    platform_look_throttle_from(&cfg, &pad, &lx, &ly, &rt, &lt, &pct);
    EXPECT_EQ(rt, c.rt) << "case at axis " << c.axis << " mode " << c.mode;
    EXPECT_EQ(lt, c.lt) << "case at axis " << c.axis << " mode " << c.mode;
    EXPECT_EQ(pct, c.percent) << "gamepad " << c.gamepad << " axis " << c.axis << " mode " << c.mode
                              << " axes " << c.axes.size();
  }

  // The look axes: dead zone, then inversion.
  FakePad fake{{0, 0, 32767, 3000, 0, 0}};
  PadAxes pad = fake.view(true);
  AxisConfig cfg = plain_config();
  // The look dead zone is radial. y at 3000 alone is below 8000, but the pair's magnitude is far
  // outside it, so y is rescaled rather than zeroed, while x reaches full and is inverted.
  cfg.look_deadzone = 8000;
  cfg.invert_look_x = 1;
  int lx, ly, rt, lt, pct;
  platform_look_throttle_from(&cfg, &pad, &lx, &ly, &rt, &lt, &pct);
  EXPECT_EQ(lx, -32767);
  EXPECT_NE(ly, 0);
}

TEST(PlatformInput, PadNameFilter) {
  struct Case {
    const char* name;
    const char* filter;
    bool pass;
  };
  // The filter matches as a case-insensitive substring of the name. A null or empty filter passes
  // everything, including a null name, and a null name fails any other filter.
  for (const Case& c : {Case{"Xbox Wireless Controller", "wireless", true}, Case{"8BitDo PRO 2", "pro", true},
                        Case{"Xbox", "pad", false}, Case{nullptr, "pad", false}, Case{nullptr, nullptr, true},
                        Case{nullptr, "", true}, Case{"ab", "abc", false}, Case{"", "a", false},
                        Case{"x", "", true}, Case{"ABC", "abc", true}})
    EXPECT_EQ(platform_pad_name_passes(c.name, c.filter), c.pass)
        << (c.name ? c.name : "(null)") << " / " << (c.filter ? c.filter : "(null)");
}

TEST(PlatformInput, MouseMotionKeepsTheFractions) {
  float acc = 2.75f;
  // The whole part is taken toward zero and the fraction stays behind with its sign, so sub-pixel
  // motion adds up across calls: 0.75 + 0.5 yields 1 more.
  EXPECT_EQ(platform_take_whole(&acc), 2);
  EXPECT_FLOAT_EQ(acc, 0.75f);
  acc += 0.5f;
  EXPECT_EQ(platform_take_whole(&acc), 1);
  EXPECT_FLOAT_EQ(acc, 0.25f);
  acc = -1.5f;
  EXPECT_EQ(platform_take_whole(&acc), -1);
  EXPECT_FLOAT_EQ(acc, -0.5f);
}

// --- on SDL (dummy video driver) ----------------------------------------------

PlatformState& ps = platform_state;

// A window on the dummy driver with the pad subsystems up.
struct Window {
  explicit Window(const char* settings = "") {
    // Set before platform_init so that SDL picks the dummy driver when video starts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The dummy driver's window never has the focus that pad input needs.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Bindings are rebuilt from the given settings first. The third argument false asks for a
    // windowed start, unlike the headless test below.
    fresh_bindings(settings);
    ok = platform_init("test", 1, false) == 0;
    EXPECT_TRUE(ok);
  }
  ~Window() {
    // Shuts down, then clears the pad filter that some tests set and the bindings, so each test
    // starts from the same state.
    platform_shutdown();
    unsetenv("ZR44_PAD");
    fresh_bindings();
  }
  bool ok;
};

void push_key(SDL_Keycode sym, SDL_Scancode scan, Uint16 mod = 0, bool repeat = false) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.state = SDL_PRESSED;
  ev.key.repeat = repeat ? 1 : 0;
  ev.key.keysym.sym = sym;
  ev.key.keysym.scancode = scan;
  ev.key.keysym.mod = mod;
  // An ASSERT here only ends this helper; the calling test carries on.
  ASSERT_EQ(SDL_PushEvent(&ev), 1);
}

// SDL2 ends a poll cycle at a sentinel it queues behind the events it has
// pumped; a pump that returned early leaves it there, so that the next poll
// ends at once. The tests remove it to see every event pushed since.
void new_cycle() { SDL_FlushEvent(SDL_POLLSENTINEL); }

// Each helper starts a fresh cycle and presets the key to −1, so a result of 0 shows that the pump
// ran and produced no key.
int menu_key() {
  new_cycle();
  int key = -1;
  EXPECT_TRUE(platform_poll_menu(&key));
  return key;
}

KeyCode pointer_key() {
  new_cycle();
  KeyCode key = -1;
  EXPECT_TRUE(platform_poll_pointer(&key));
  return key;
}

KeyCode flight_key() {
  new_cycle();
  KeyCode key = -1;
  EXPECT_TRUE(platform_poll_flight(&key));
  return key;
}

TEST(PlatformEvents, HeldConfirmKeysDoNotRepeat) {
  Window w;
  ASSERT_TRUE(w.ok);
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, 0, true);
  push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, true);
  push_key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0, true);
  // The menu pump drops repeats of Return, Escape and keypad Enter.
  EXPECT_EQ(menu_key(), 0);
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  push_key('a', SDL_SCANCODE_A, 0, true);
  EXPECT_EQ(menu_key(), SDLK_RETURN);
  // The pump gives one key per call, so 'a', queued behind Return, comes out on the next poll even
  // though it is a repeat.
  EXPECT_EQ(menu_key(), 'a') << "other keys repeat";

  push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, true);
  push_key('a', SDL_SCANCODE_A, KMOD_LSHIFT, true);
  // The pointer pump also drops a repeated Escape and passes a repeated shifted letter, already
  // shifted.
  EXPECT_EQ(pointer_key(), 'A');
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, 0, true);
  push_key(SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT, true);
  // The flight pump drops the repeated Return as well and returns the next key.
  EXPECT_EQ(flight_key(), 0x3F02) << "Shift+F5: the front view";

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  new_cycle();
  int k;
  // A quit event makes a pump return false.
  EXPECT_FALSE(platform_poll_menu(&k));
}

TEST(PlatformEvents, AltEnterTogglesFullScreenInEveryPump) {
  Window w;
  ASSERT_TRUE(w.ok);
  // The test reads bit 0 of window_flags as the full-screen state; it starts clear.
  EXPECT_EQ(ps.window_flags & 1, 0);
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  // Alt+Enter is handled inside the pump and yields no key.
  EXPECT_EQ(menu_key(), 0) << "consumed";
  EXPECT_EQ(ps.window_flags & 1, 1);
  // Right Alt with keypad Enter counts too, but only a fresh press toggles.
  push_key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT, true);
  EXPECT_EQ(pointer_key(), 0);
  EXPECT_EQ(ps.window_flags & 1, 1) << "a repeat does not toggle";
  push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_EQ(flight_key(), 0);
  EXPECT_EQ(ps.window_flags & 1, 0);
}

TEST(PlatformEvents, RelativeMouseInFlight) {
  Window w;
  ASSERT_TRUE(w.ok);
  auto push_motion = [](int dx, int dy) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.xrel = dx;
    ev.motion.yrel = dy;
    SDL_PushEvent(&ev);
  };
  auto push_button = [](Uint8 button) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = button;
    ev.button.state = SDL_PRESSED;
    SDL_PushEvent(&ev);
  };
  // Motion that arrives before relative mode is discarded, so the first read below returns zeros.
  push_motion(50, 50);  // not gathered outside relative mode
  flight_key();
  int dx = 1, dy = 1, left = 1, right = 1;
  platform_mouse_motion(&dx, &dy, &left, &right);
  EXPECT_EQ(dx | dy | left | right, 0) << "the first call enters relative mode";
  EXPECT_TRUE(ps.relative_mouse);
  push_motion(3, -2);
  push_motion(1, 0);
  push_button(SDL_BUTTON_LEFT);
  push_button(SDL_BUTTON_RIGHT);
  push_button(SDL_BUTTON_RIGHT);
  push_button(SDL_BUTTON_MIDDLE);
  // The pump gathers the motion and clicks: 3 + 1 across and −2 down, one left press and two right
  // presses, with the middle button ignored.
  EXPECT_EQ(flight_key(), 0);
  platform_mouse_motion(&dx, &dy, &left, &right);
  EXPECT_EQ(dx, 4);
  EXPECT_EQ(dy, -2);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 2);
  // Reading clears the totals.
  platform_mouse_motion(&dx, &dy, &left, &right);
  EXPECT_EQ(dx | dy | left | right, 0);

  push_motion(5, 5);
  flight_key();
  // Menu mode leaves relative mode and drops the motion gathered since the last read.
  platform_set_menu_mode(true);
  EXPECT_FALSE(ps.relative_mouse);
  EXPECT_EQ(ps.mouse_dx, 0);
  platform_set_menu_mode(false);
  // Back in flight, the next read enters relative mode again.
  platform_mouse_motion(&dx, &dy, &left, &right);
  EXPECT_TRUE(ps.relative_mouse);
  menu_key();
  EXPECT_FALSE(ps.relative_mouse) << "the menu pump leaves relative mode";
}

TEST(PlatformEvents, HeadlessHasNoMouseAndNoPad) {
  // Third argument true: a headless start with no window, so the mouse and pad calls report
  // nothing and opening a pad does nothing.
  ASSERT_EQ(platform_init("test", 1, true), 0);
  int dx = 1, dy = 1, left = 1, right = 1;
  platform_mouse_motion(&dx, &dy, &left, &right);
  EXPECT_EQ(dx | dy | left | right, 0);
  EXPECT_FALSE(ps.relative_mouse);
  int x, y, rt, lt, pct;
  EXPECT_FALSE(platform_stick(&x, &y));
  EXPECT_FALSE(platform_look_throttle(&x, &y, &rt, &lt, &pct));
  // Even with no pad, the throttle percent is set to −1.
  EXPECT_EQ(pct, -1);
  platform_open_pad();
  EXPECT_EQ(ps.gamepad, nullptr);
  // No Window object is used here, so the test shuts the platform down itself.
  platform_shutdown();
}

// Virtual devices: a gamepad has SDL's six axes and fifteen buttons.
SDL_JoystickID attach(const char* name, bool gamepad, int axes = 4) {
  // Zeroed first so that unused fields and callbacks stay empty. A gamepad gets six axes and
  // fifteen buttons, all marked present in the masks; a joystick gets the given axis count and
  // eight buttons, with empty masks.
  SDL_VirtualJoystickDesc d;
  SDL_zero(d);
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = Uint16(gamepad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK);
  d.naxes = Uint16(gamepad ? 6 : axes);
  d.nbuttons = gamepad ? 15 : 8;
  d.button_mask = gamepad ? (1u << 15) - 1 : 0;
  d.axis_mask = gamepad ? 0x3F : 0;
  d.name = name;
  int index = SDL_JoystickAttachVirtualEx(&d);
  EXPECT_GE(index, 0) << SDL_GetError();
  // The instance id is returned because device indexes shift as devices come and go; detach maps
  // the id back to the current index.
  return SDL_JoystickGetDeviceInstanceID(index);
}

void detach(SDL_JoystickID id) {
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      EXPECT_EQ(SDL_JoystickDetachVirtual(i), 0);
      return;
    }
  // Reached only when no attached device has this id.
  ADD_FAILURE() << "no device " << id;
}

// Polls until the queue is empty; returns what the pumps printed.
std::string drain() {
  testing::internal::CaptureStderr();
  int key;
  // Twenty fresh cycles through the menu pump let the queued hot-plug events reach the platform;
  // the captured lines name each device it opens.
  for (int i = 0; i < 20; i++) {
    new_cycle();
    platform_poll_menu(&key);
  }
  return testing::internal::GetCapturedStderr();
}

// A closed device has no open joystick for its id.
bool is_open(SDL_JoystickID id) { return SDL_JoystickFromInstanceID(id) != nullptr; }

TEST(PlatformPads, HotPlugOpensReplacesAndReopensWithoutLeaks) {
  Window w;
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(ps.gamepad, nullptr);
  EXPECT_EQ(ps.joystick, nullptr);

  SDL_JoystickID pad1 = attach("First Pad", true);
  EXPECT_EQ(drain(), "gamepad: First Pad\n");
  ASSERT_NE(ps.gamepad, nullptr);
  // Only one device is open at a time, so a joystick that arrives while a gamepad is open is
  // ignored.
  SDL_JoystickID stick = attach("Flight Stick", false);
  EXPECT_EQ(drain(), "") << "one device at a time";
  EXPECT_EQ(ps.joystick, nullptr);

  // Removing the open pad closes it and falls back to the remaining joystick.
  detach(pad1);
  EXPECT_EQ(drain(), "joystick: Flight Stick\n");
  EXPECT_EQ(ps.gamepad, nullptr);
  ASSERT_NE(ps.joystick, nullptr);
  EXPECT_FALSE(is_open(pad1)) << "the removed pad was closed";

  // A new gamepad takes over from an open joystick, and the joystick is closed.
  SDL_JoystickID pad2 = attach("Second Pad", true);
  EXPECT_EQ(drain(), "gamepad: Second Pad\n");
  EXPECT_NE(ps.gamepad, nullptr);
  EXPECT_EQ(ps.joystick, nullptr);
  EXPECT_FALSE(is_open(stick)) << "a gamepad replaces the joystick";

  detach(stick);  // not the open device
  EXPECT_EQ(drain(), "");
  EXPECT_TRUE(is_open(pad2));
  // The stick is attached before the pad is removed, so the removal falls back to it; removing the
  // last device leaves none open.
  SDL_JoystickID stick2 = attach("Other Stick", false);
  detach(pad2);
  EXPECT_EQ(drain(), "joystick: Other Stick\n");
  EXPECT_FALSE(is_open(pad2));
  detach(stick2);
  EXPECT_EQ(drain(), "");
  EXPECT_EQ(ps.joystick, nullptr);
  EXPECT_FALSE(is_open(stick2));
}

TEST(PlatformPads, StartUpPrefersAGamepadThatPassesTheNameFilter) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // The joystick subsystem is started first so that the devices are present when the Window's
  // platform_init scans them.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  attach("ALPHA Flight Stick", false);
  attach("Beta Pad", true);
  attach("Gamma Pad", true);
  // The filter 'alpha' matches only the flight stick, which then wins over both gamepads.
  setenv("ZR44_PAD", "alpha", 1);
  testing::internal::CaptureStderr();
  Window w;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "joystick: ALPHA Flight Stick\n");
  EXPECT_NE(ps.joystick, nullptr);
  // A later gamepad that passes the filter replaces the joystick; one that fails the filter is
  // ignored.
  attach("Pad Alpha 2", true);
  attach("Delta Pad", true);
  EXPECT_EQ(drain(), "gamepad: Pad Alpha 2\n");
  EXPECT_EQ(ps.joystick, nullptr);
}

TEST(PlatformPads, WithoutAFilterTheFirstGamepadOpens) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  attach("A Stick", false);
  attach("Beta Pad", true);
  attach("Gamma Pad", true);
  // An empty filter passes every name, so the first gamepad wins over the stick attached before
  // it.
  setenv("ZR44_PAD", "", 1);
  testing::internal::CaptureStderr();
  Window w;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gamepad: Beta Pad\n");
}

TEST(PlatformPads, PadEventsAndAxesReachThePumps) {
  Window w("[gamepad]\nfire = rt\n");
  ASSERT_TRUE(w.ok);
  attach("Test Pad", true);
  drain();
  ASSERT_NE(ps.gamepad, nullptr);
  SDL_Joystick* j = SDL_GameControllerGetJoystick(ps.gamepad);
  // Both triggers are set fully released so that they fire nothing below, and drain lets the pump
  // take in the new state.
  SDL_JoystickSetVirtualAxis(j, 4, -32768);  // triggers released
  SDL_JoystickSetVirtualAxis(j, 5, -32768);
  drain();

  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  EXPECT_EQ(menu_key(), SDLK_RETURN);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_X, 1);
  EXPECT_EQ(menu_key(), 0) << "the simplest screens keep Enter, Esc and the arrows";
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_X, 0);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_Y, 1);
  EXPECT_EQ(pointer_key(), 'y');
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_Y, 0);

  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
  EXPECT_EQ(flight_key(), 13) << "b: target_next";
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 0);
  SDL_JoystickSetVirtualAxis(j, 5, 32767);
  EXPECT_EQ(flight_key(), 32) << "the right trigger is bound to fire";

  SDL_JoystickSetVirtualAxis(j, 0, 32767);
  SDL_JoystickSetVirtualAxis(j, 1, 1000);
  drain();
  int x, y;
  EXPECT_TRUE(platform_stick(&x, &y));
  EXPECT_EQ(x, 32767);
  EXPECT_EQ(y, 1000) << "the dead zone is radial";
  int lx, ly, rt, lt, pct;
  // With the default gamepad settings, rt and lt carry the trigger state and there is no throttle
  // percent; the throttle is not absolute, and the step interval is 100.
  EXPECT_TRUE(platform_look_throttle(&lx, &ly, &rt, &lt, &pct));
  EXPECT_EQ(rt, 32767);
  EXPECT_EQ(lt, 0);
  EXPECT_EQ(pct, -1);
  EXPECT_FALSE(platform_throttle_absolute());
  EXPECT_EQ(platform_throttle_step_ms(), 100);
}

TEST(PlatformPads, JoystickButtonsInMenusAndFlight) {
  // A negative step interval in the settings is not kept: the check at the end still reads 100.
  Window w("[joystick]\nthrottle_step_ms = -5\n");
  ASSERT_TRUE(w.ok);
  attach("Stick", false, 3);
  drain();
  ASSERT_NE(ps.joystick, nullptr);
  SDL_JoystickSetVirtualButton(ps.joystick, 0, 1);
  EXPECT_EQ(menu_key(), SDLK_RETURN);
  SDL_JoystickSetVirtualButton(ps.joystick, 2, 1);
  EXPECT_EQ(flight_key(), 'g');
  SDL_JoystickSetVirtualButton(ps.joystick, 1, 1);
  // In menu mode the flight pump uses the menu maps, so joystick button 1 gives Escape.
  platform_set_menu_mode(true);
  EXPECT_EQ(flight_key(), 27);
  platform_set_menu_mode(false);
  // The lever fully forward on the automatic axis 2 of a three-axis stick reads 100 percent, even
  // though the default mode is step.
  SDL_JoystickSetVirtualAxis(ps.joystick, 2, -32768);
  drain();
  int lx, ly, rt, lt, pct;
  EXPECT_TRUE(platform_look_throttle(&lx, &ly, &rt, &lt, &pct));
  EXPECT_EQ(pct, 100) << "lever forward, step mode, auto axis 2";
  EXPECT_EQ(platform_throttle_step_ms(), 100);
}

}  // namespace

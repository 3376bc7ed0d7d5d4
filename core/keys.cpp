#include "core/keys.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/platform.h"
#include "core/verdict.h"

namespace {

struct KeyScript {
  Screen* screen = nullptr;
  bool interactive = false;
  std::string shot;  // empty = none
  KeyCode keys[KEYS_MAX];
  int count = 0;
  int next = 0;
  uint32_t clock_ms = 0;
  bool asked = false;  // a key was waited or polled for
  bool trace_waits = false;  // ZR_WINDOW_TRACE
};

KeyScript ks;
void (*end_check)() = nullptr;

struct KeyToken {
  const char* name;
  KeyCode code;
};

constexpr KeyToken KEY_TOKENS[] = {
    {"Enter", KEY_ENTER}, {"Return", KEY_ENTER}, {"Esc", KEY_ESC},       {"BS", KEY_BS},
    {"Up", KEY_UP},       {"Down", KEY_DOWN},    {"Left", KEY_LEFT},     {"Right", KEY_RIGHT},
    {"PgUp", KEY_PGUP},   {"PgDn", KEY_PGDN},    {"Home", KEY_HOME},     {"End", KEY_END},
    {"KpMinus", KEY_KP_MINUS}, {"KpPlus", KEY_KP_PLUS}, {"Comma", ','},  {"Space", KEY_SPACE},
    {"Idle", KEY_IDLE},
};

// The run ends here: a window closed, Ctrl+C in the window, or a key script
// used up. A shot that cannot be written makes it a failure.
[[noreturn]] void keys_end_run(bool write_shot) {
  int status = 0;
  if (write_shot && keys_write_shot() != 0) status = 1;
  if (end_check) end_check();
  if (verdict_failed()) status = 1;
  platform_shutdown();
  verdict_write(status);
  std::exit(status);
}

// A token as a refusal names it, in quotes. Appended piece by piece: g++ 12
// at -O3 takes "'" + std::string&& for an overlapping copy (-Wrestrict).
std::string quoted(const std::string& tok) {
  std::string q(1, '\'');
  q += console_printable(tok.c_str());
  q += '\'';
  return q;
}

// The codes of a --keys text into at most max of them: their count, or -1
// when the text is refused (*why says why, when asked).
int parse_codes(const char* text, KeyCode* out, int max, std::string* why) {
  int n = 0;
  bool over = false;
  auto push = [&](KeyCode k) {
    if (n < max)
      out[n++] = k;
    else
      over = true;
  };
  auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    return -1;
  };
  const char* p = text;
  while (*p && !over) {
    if (*p == '"') {
      p++;
      while (*p && *p != '"') push((unsigned char)*p++);
      if (*p == '"') p++;
      if (*p == ',') p++;
      continue;
    }
    const char* end = std::strchr(p, ',');
    size_t len = end ? size_t(end - p) : std::strlen(p);
    std::string tok(p, len);
    p += len;
    if (*p == ',') p++;
    if (tok.empty()) continue;
    if (tok.size() == 1) {
      push((unsigned char)tok[0]);
      continue;
    }
    if (tok[0] == '*') {
      // *N repeats the last code N more times.
      char* stop;
      long times = std::strtol(tok.c_str() + 1, &stop, 10);
      if (*stop == 0 && stop != tok.c_str() + 1) {
        // A repeat of nothing would leave the script's keys short of what it was meant to press.
        if (times <= 0)
          return refuse(quoted(tok) + " repeats no key (a *N repeat needs an N above 0)");
        if (n == 0) return refuse(quoted(tok) + " repeats no key (no key comes before it)");
        KeyCode last = out[n - 1];
        for (long t = 0; t < times && !over; t++) push(last);
        continue;
      }
    }
    bool known = false;
    for (const KeyToken& t : KEY_TOKENS) {
      if (strcasecmp(t.name, tok.c_str()) == 0) {
        push(t.code);
        known = true;
        break;
      }
    }
    if (!known) return refuse("unknown token " + quoted(tok));
  }
  if (over) return refuse("more than " + std::to_string(KEYS_MAX) + " keys (a *N repeat counts as its N keys)");
  return n;
}

}  // namespace

void keys_set_end_check(void (*check)()) { end_check = check; }

int keys_parse(const char* text, KeyCode* out, int max, std::string* why) { return parse_codes(text, out, max, why); }

std::string keys_script_refusal(const char* text) {
  std::vector<KeyCode> codes(KEYS_MAX);
  std::string why;
  return parse_codes(text, codes.data(), KEYS_MAX, &why) >= 0 ? "" : why;
}

void keys_script_init(Screen* screen, bool interactive, const char* keys, const char* shot) {
  ks.screen = screen;
  ks.interactive = interactive;
  ks.shot = shot ? shot : "";
  // Start-up refuses a script the queue cannot take (keys_script_refusal); none is cut short here.
  ks.count = keys ? keys_parse(keys, ks.keys, KEYS_MAX) : 0;
  if (ks.count < 0) ks.count = 0;
  ks.next = 0;
  ks.asked = false;
  ks.clock_ms = 0;  // each screen's script starts its clock afresh, so runs repeat exactly
  ks.trace_waits = std::getenv("ZR_WINDOW_TRACE") != nullptr;
}

bool keys_interactive() { return ks.interactive; }

void keys_present() {
  if (ks.interactive && ks.screen) platform_present(ks.screen);
}

int keys_write_shot() {
  if (ks.shot.empty() || !ks.screen) return 0;
  errno = 0;
  if (platform_write_ppm(ks.screen, ks.shot.c_str()) == 0) return 0;
  verdict_fail("cannot write %s: %s", ks.shot.c_str(), std::strerror(errno ? errno : EIO));
  return -1;
}

KeyCode keys_wait() {
  ks.asked = true;
  if (ks.interactive) {
    // A screen waits only once it has dropped the keys pressed before it:
    // from this line on, a key sent to the window is this wait's.
    if (ks.trace_waits) std::fprintf(stderr, "window: waits for a key\n");
    for (;;) {
      if (ks.screen) platform_present(ks.screen);
      KeyCode key;
      if (!platform_poll_pointer(&key) || key == KEY_CTRL_C) keys_end_run(false);
      if (key != 0) return key;
      platform_delay_ms(10);
    }
  }
  while (ks.next < ks.count) {
    KeyCode k = ks.keys[ks.next++];
    if (k != KEY_IDLE) return k;
  }
  keys_end_run(true);
}

KeyCode keys_poll() {
  ks.asked = true;
  if (ks.interactive) {
    if (ks.screen) platform_present(ks.screen);
    KeyCode key;
    if (!platform_poll_pointer(&key) || key == KEY_CTRL_C) keys_end_run(false);
    if (key != 0) return key;
    platform_delay_ms(10);
    return 0;
  }
  ks.clock_ms += 16;
  if (ks.next >= ks.count) keys_end_run(true);
  KeyCode k = ks.keys[ks.next++];
  return k == KEY_IDLE ? 0 : k;
}

void keys_flush() {
  if (!ks.interactive) return;
  for (;;) {
    KeyCode key;
    // A close met here ends the run as in keys_wait; dropped with the keys,
    // it left the window open and the game going.
    if (!platform_poll_pointer(&key)) keys_end_run(false);
    if (key == 0) return;
  }
}

int keys_pending() { return ks.count - ks.next; }

bool keys_asked() { return ks.asked; }

uint32_t keys_clock_ms() { return ks.interactive ? uint32_t(platform_ticks_ms()) : ks.clock_ms; }

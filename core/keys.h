// Keys for every 2D screen: from the window when interactive, or from the
// scripted --keys list on a virtual clock of 16 ms per poll, ending the run
// with a screenshot of the last frame (--shot) when the script runs out.
#pragma once

#include <cstdint>
#include <string>

#include "core/keycode.h"
#include "core/screen.h"

constexpr int KEYS_MAX = 1024;

// A screen's keys from here on. What the run noted as failed so far stays
// noted: the verdict is the run's, not a screen's.
void keys_script_init(Screen* screen, bool interactive, const char* keys, const char* shot);
bool keys_interactive();
void keys_present();
// Writes the shot when a path was given: 0 written or none asked for; -1 after
// "cannot write %s: %s", which fails the run.
int keys_write_shot();
// The start-up code's last checks of a run that ends here (the script used
// up, the window closed); they may fail it (verdict_note_failed). A run that
// failed ends with status 1 here too.
void keys_set_end_check(void (*check)());
// In a window with ZR_WINDOW_TRACE set, "window: waits for a key" as it
// starts waiting.
KeyCode keys_wait();
KeyCode keys_poll();
// Discards the window's pending keys; a close met there ends the run.
void keys_flush();
uint32_t keys_clock_ms();
// The scripted keys not read yet (tests).
int keys_pending();
// A screen waited or polled for a key since keys_script_init: it had drawn
// itself by then.
bool keys_asked();

// Parses a --keys text into at most max codes; returns the count, or -1
// when the text is refused, with *why (when given) saying why: a token that
// is no key, a *N that repeats nothing (N not above 0, or no code before
// it), or more codes than max (a *N repeat counts as its N codes).
int keys_parse(const char* text, KeyCode* out, int max, std::string* why = nullptr);
// Whether the queue of KEYS_MAX takes the text: "" when it does, else why
// not. Nothing is said.
std::string keys_script_refusal(const char* text);

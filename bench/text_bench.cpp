// The expansion of a 1400-byte page dense with control bytes and the drawing
// of its text-box pages (texts per second), and the text box's drawing set
// against the font's drawing of the same glyphs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/draw.h"
#include "core/font.h"
#include "core/rng.h"
#include "core/screen.h"
#include "core/strings.h"
#include "core/text.h"
#include "core/textbox.h"
#include "synthgame/font_writer.h"
#include "synthgame/game_folder.h"

namespace {

constexpr int BOX_X = 40, BOX_Y = 35, BOX_W = 176, BOX_H = 148;

void career(TextCareer* c) {
  c->active = true;
  c->name = "Anna Petrova";
  c->total_score = 123456;
  c->medals = 0x15;
  c->year = 1;
  c->rank = 4;
  c->mission_score = 2400;
  c->fate = 1;
  c->landing_quality = 2;
  c->time_of_day = 3;
  c->promotion_pending = true;
  c->mission_medals = 0x03;
  c->hits = 12;
  c->damage_points = 1234;
}

const char* place(int n) { return n % 2 ? "Karn Ford" : "Ferrow Bridge"; }

// Words and control bytes, roughly one control byte in six bytes.
std::string dense_page() {
  static const char* const pieces[] = {"Pilot \x14, \x11. ", "Over \x05\x02 and \x05\x01 ", "in \x0a. ", "\x0b ",
                                       "\x13 ", "\x06 ", "\x0d ", "\x0c ", "\x0f\x01", "\x12", "\x09 ", "\x07",
                                       "\x08 ", "\x03 ", "Strike at dawn. ", "\x02"};
  std::string page;
  for (size_t i = 0; page.size() < TEXTBOX_BUFFER_SIZE - 1; i++) page += pieces[i % 16];
  page.resize(TEXTBOX_BUFFER_SIZE - 1);
  return page;
}

struct Setup {
  Font font;
  std::vector<uint8_t> frame = std::vector<uint8_t>(SCREEN_W * SCREEN_H);
  std::string page = dense_page();
  char buffer[TEXTBOX_BUFFER_SIZE] = {};
  std::vector<uint8_t> strings = synth_strings_bin();
  Setup() {
    std::vector<uint8_t> file = synth_font_build(SynthFontKind::Prop);
    font_parse(file.data(), file.size(), &font);
    font_select(&font);
    draw_set_target(frame.data());
    draw_reset_clip();
    strings_set(reinterpret_cast<const char*>(strings.data()), strings.size());
    text_set_career_source(career);
    text_set_place_callback(place);
    rng_seed(1);
  }
  // Expands the page; the box's page count after drawing each.
  int expand_and_draw() {
    std::memcpy(buffer, page.data(), page.size() + 1);
    textbox_setup(BOX_X, BOX_Y, BOX_W, BOX_H, 0, 0, buffer);
    text_expand();
    textbox_set_text(buffer);
    int pages = 1;
    textbox_draw(48, "BRIEFING", BOX_X, BOX_Y, BOX_W, BOX_H);
    while (textbox_next_page()) {
      textbox_draw(48, "BRIEFING", BOX_X, BOX_Y, BOX_W, BOX_H);
      pages++;
    }
    return pages;
  }
};

void BM_ExpandAndDrawPage(benchmark::State& state) {
  Setup s;
  int64_t pages = 0;
  for (auto _ : state) {
    pages += s.expand_and_draw();
    benchmark::ClobberMemory();
  }
  state.counters["texts_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["box_pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExpandAndDrawPage);

// The expanded text drawn page by page by the text box, without the fill and
// the title, against the same bytes drawn by the font as plain lines of the
// same length at the same rows.
void BM_TextboxDraw(benchmark::State& state) {
  Setup s;
  s.expand_and_draw();
  for (auto _ : state) {
    textbox_set_text(s.buffer);
    textbox_draw(-1, nullptr, BOX_X, BOX_Y, BOX_W, BOX_H);
    while (textbox_next_page()) textbox_draw(-1, nullptr, BOX_X, BOX_Y, BOX_W, BOX_H);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(std::strlen(s.buffer));
}
BENCHMARK(BM_TextboxDraw);

void BM_FontDrawSameGlyphs(benchmark::State& state) {
  Setup s;
  s.expand_and_draw();
  const size_t len = std::strlen(s.buffer);
  const int line_height = s.font.height + 1;
  const int lines = BOX_H / line_height;
  for (auto _ : state) {
    // Lines of 30 bytes (about the box's width), pages of the box's height.
    int row = 0;
    for (size_t at = 0; at < len; at += 30) {
      draw_text_n(BOX_X, BOX_Y + line_height * row, s.buffer + at, std::min<size_t>(30, len - at));
      row = (row + 1) % lines;
    }
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(len);
}
BENCHMARK(BM_FontDrawSameGlyphs);

}  // namespace

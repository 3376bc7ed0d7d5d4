// Writes "[VellumFont]" bitmap fonts with legible glyphs for letters, digits
// and signs, drawn from small built-in bitmaps, and letters texts with the
// same glyphs into the synthetic game's pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "synthgame/pic_writer.h"

enum class SynthFontKind { Prop, Small4x6, Cyr4x6 };

std::vector<uint8_t> synth_font_build(SynthFontKind kind);

// The width of a text in a font's glyphs, each followed by its blank column.
int synth_font_text_width(SynthFontKind kind, const std::string& text);
// Letters the text into the picture with its top row at y, ink only (what
// lies under the blank bits stays); the x after the text.
int synth_font_letter(SynthImage& img, SynthFontKind kind, int x, int y, const std::string& text, uint8_t ink);

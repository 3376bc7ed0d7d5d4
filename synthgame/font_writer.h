// Writes "[VellumFont]" bitmap fonts with legible glyphs for letters, digits
// and signs, drawn from small built-in bitmaps.
#pragma once

#include <cstdint>
#include <vector>

enum class SynthFontKind { Prop, Small4x6, Cyr4x6 };

std::vector<uint8_t> synth_font_build(SynthFontKind kind);

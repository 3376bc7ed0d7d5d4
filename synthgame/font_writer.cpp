/*
 * Turns hand-drawn text sheets into per-character glyphs, then measures or draws text with them
 * into a SynthImage, or packs them into a font file: a header with a table of bit offsets, then
 * one bit strip per row. Each sheet is cut once, on first use, into 256 glyph slots indexed by
 * byte value. A malformed sheet gives an empty glyph set, so text measures 0, drawing does nothing
 * and the built file is empty. The Prop kind uses the 8-row sheet and every other kind the 6-row
 * small sheet, so the small fonts share one glyph set.
 */
#include "synthgame/font_writer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Glyphs are drawn in sheets: each group names its characters and gives the
// rows of their glyphs side by side, '#' ink and '.' blank, with a column of
// spaces between neighbours. Every glyph gets one blank column after it, so
// the widths below are the ink widths.
struct SheetGroup {
  // The characters in sheet order, one for each run of non-space columns in the rows; their count
  // must equal the number of runs.
  const char* chars;
  // Eight row pointers, of which only the first `height` are read; the 6-row small sheet leaves
  // the last two null.
  const char* rows[8];
};

// prop.fnt: 8 rows; capitals and digits stand on row 6, descenders use row 7.
constexpr int PROP_H = 8;
// A character that appears in no group keeps width 0, and measuring, drawing and building then
// skip it, so it takes no room.
const SheetGroup PROP_SHEET[] = {
    {"ABCDEFGHI",
     {".###. ####. .###. ####. #### #### .###. #...# ###",
      "#...# #...# #...# #...# #... #... #...# #...# .#.",
      "#...# #...# #.... #...# #... #... #.... #...# .#.",
      "##### ####. #.... #...# ###. ###. #.### ##### .#.",
      "#...# #...# #.... #...# #... #... #...# #...# .#.",
      "#...# #...# #...# #...# #... #... #...# #...# .#.",
      "#...# ####. .###. ####. #### #... .#### #...# ###",
      "..... ..... ..... ..... .... .... ..... ..... ..."}},
    {"JKLMNOPQR",
     {"...# #...# #... #...# #...# .###. ####. .###. ####.",
      "...# #..#. #... ##.## #...# #...# #...# #...# #...#",
      "...# #.#.. #... #.#.# ##..# #...# #...# #...# #...#",
      "...# ##... #... #.#.# #.#.# #...# ####. #...# ####.",
      "...# #.#.. #... #...# #..## #...# #.... #.#.# #.#..",
      "#..# #..#. #... #...# #...# #...# #.... #..#. #..#.",
      ".##. #...# #### #...# #...# .###. #.... .##.# #...#",
      ".... ..... .... ..... ..... ..... ..... ..... ....."}},
    {"STUVWXYZ",
     {".###. ##### #...# #...# #...# #...# #...# #####",
      "#...# ..#.. #...# #...# #...# #...# #...# ....#",
      "#.... ..#.. #...# #...# #...# .#.#. .#.#. ...#.",
      ".###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#..",
      "....# ..#.. #...# .#.#. #.#.# .#.#. ..#.. .#...",
      "#...# ..#.. #...# .#.#. ##.## #...# ..#.. #....",
      ".###. ..#.. .###. ..#.. #...# #...# ..#.. #####",
      "..... ..... ..... ..... ..... ..... ..... ....."}},
    {"abcdefghij",
     {".... #... .... ...# .... .## .... #... # .#",
      ".... #... .... ...# .... #.. .... #... . ..",
      ".##. ###. .### .### .##. ### .### ###. # .#",
      "...# #..# #... #..# #..# #.. #..# #..# # .#",
      ".### #..# #... #..# #### #.. #..# #..# # .#",
      "#..# #..# #... #..# #... #.. .### #..# # .#",
      ".### ###. .### .### .### #.. ...# #..# # .#",
      ".... .... .... .... .... ... ###. .... . #."}},
    {"klmnopqrst",
     {"#... # ..... .... .... .... .... .... .... .#.",
      "#... # ..... .... .... .... .... .... .... .#.",
      "#..# # ####. ###. .##. ###. .### #.## .### ###",
      "#.#. # #.#.# #..# #..# #..# #..# ##.. #... .#.",
      "##.. # #.#.# #..# #..# #..# #..# #... .##. .#.",
      "#.#. # #.#.# #..# #..# ###. .### #... ...# .#.",
      "#..# # #.#.# #..# .##. #... ...# #... ###. ..#",
      ".... . ..... .... .... #... ...# .... .... ..."}},
    {"uvwxyz",
     {".... ..... ..... ..... .... ....",
      ".... ..... ..... ..... .... ....",
      "#..# #...# #...# #...# #..# ####",
      "#..# #...# #...# .#.#. #..# ...#",
      "#..# .#.#. #.#.# ..#.. #..# .##.",
      "#..# .#.#. #.#.# .#.#. .### #...",
      ".### ..#.. .#.#. #...# ...# ####",
      ".... ..... ..... ..... ###. ...."}},
    {"0123456789",
     {".##. ..#. .##. .##. ...# #### .##. #### .##. .##.",
      "#..# .##. #..# #..# ..## #... #... ...# #..# #..#",
      "#..# ..#. ...# ...# .#.# ###. #... ...# #..# #..#",
      "#..# ..#. ..#. .##. #..# ...# ###. ..#. .##. .###",
      "#..# ..#. .#.. ...# #### ...# #..# .#.. #..# ...#",
      "#..# ..#. #... #..# ...# #..# #..# .#.. #..# ...#",
      ".##. .### #### .##. ...# .##. .##. .#.. .##. .##.",
      ".... .... .... .... .... .... .... .... .... ...."}},
    {" .,:;!?'\"-",
     {"... . .. . .. # .##. # #.# ...",
      "... . .. . .. # #..# # #.# ...",
      "... . .. # .# # ...# . ... ...",
      "... . .. . .. # ..#. . ... ###",
      "... . .. . .. # .#.. . ... ...",
      "... . .. . .. . .... . ... ...",
      "... # .# # .# # .#.. . ... ...",
      "... . #. . #. . .... . ... ..."}},
    {"+*/()%&#",
     {"..... ..... ...# ..# #.. ##..# .##.. .#.#.",
      "..#.. ..#.. ...# .#. .#. ##..# #..#. .#.#.",
      "..#.. #.#.# ..#. #.. ..# ...#. #.#.. #####",
      "##### .###. ..#. #.. ..# ..#.. .#... .#.#.",
      "..#.. #.#.# .#.. #.. ..# .#... #.#.# #####",
      "..#.. ..#.. .#.. .#. .#. #..## #..#. .#.#.",
      "..... ..... #... ..# #.. #..## .##.# .#.#.",
      "..... ..... .... ... ... ..... ..... ....."}},
    // The arrow and key symbols of the help lines: Up and Down (select),
    // Enter, Left and Right; byte 19, which a roster page keeps where a
    // pilot has no score, is drawn as a blank like a space.
    {"\x13\x1b\x1c\x1d\x1e\x1f",
     {"... ..#.. ##### ....# ..... .....",
      "... .###. .###. ....# ..#.. ..#..",
      "... ##### ..#.. .#..# .#... ...#.",
      "... ..... ..... ##### ##### #####",
      "... ..... ..... .#... .#... ...#.",
      "... ..... ..... ..... ..#.. ..#..",
      "... ..... ..... ..... ..... .....",
      "... ..... ..... ..... ..... ....."}},
    // The "More" of the paged texts: the PgUp (0x1a) and PgDn (0x19) keys,
    // each a key cap with "Pg" and the way it turns the page; the caps take
    // the descender row too, for the g's tail.
    {"\x1a\x19",
     {"################# #################",
      "#.##............# #.##............#",
      "#.#.#..##...#...# #.#.#..##.......#",
      "#.##..#.#..###..# #.##..#.#.#####.#",
      "#.#....##.#####.# #.#....##..###..#",
      "#.#.....#.......# #.#.....#...#...#",
      "#.....##........# #.....##........#",
      "################# #################"}},
    {"\x15\x16",
     {"####### #######",
      "#.....# #.....#",
      "#.....# #..#..#",
      "#.###.# #.###.#",
      "#.....# #..#..#",
      "#.....# #.....#",
      "####### #######",
      "....... ......."}},
    {"=<>_@",
     {".... ... ... ..... .###.",
      ".... ..# #.. ..... #...#",
      "#### .#. .#. ..... #.###",
      ".... #.. ..# ..... #.#.#",
      "#### .#. .#. ..... #.###",
      ".... ..# #.. ..... #....",
      ".... ... ... ..... .###.",
      ".... ... ... ##### ....."}},
    {"$[\\]^`{|}~",
     {"..#.. ### #... ### ..#.. #. ..## # ##.. .....",
      ".#### #.. #... ..# .#.#. .# .#.. # ..#. .....",
      "#.#.. #.. .#.. ..# #...# .. .#.. # ..#. .##.#",
      ".###. #.. .#.. ..# ..... .. #... # ...# #..#.",
      "..#.# #.. ..#. ..# ..... .. .#.. # ..#. .....",
      "####. #.. ..#. ..# ..... .. .#.. # ..#. .....",
      "..#.. ### ...# ### ..... .. ..## # ##.. .....",
      "..... ... .... ... ..... .. .... # .... ....."}},
};

// 4x6.fnt and cyr4x6.fnt: 6 rows, every glyph 3 columns of ink in a 4-pixel
// cell; capitals and digits stand on row 4, descenders use row 5.
constexpr int SMALL_H = 6;
// A character listed in two groups would get the later group's glyph, since each cut overwrites
// that byte's slot.
const SheetGroup SMALL_SHEET[] = {
    {"ABCDEFGHIJKLM",
     {".#. ##. .## ##. ### ### .## #.# ### ..# #.# #.. #.#",
      "#.# #.# #.. #.# #.. #.. #.. #.# .#. ..# #.# #.. ###",
      "### ##. #.. #.# ##. ##. #.# ### .#. ..# ##. #.. ###",
      "#.# #.# #.. #.# #.. #.. #.# #.# .#. #.# #.# #.. #.#",
      "#.# ##. .## ##. ### #.. .## #.# ### .#. #.# ### #.#",
      "... ... ... ... ... ... ... ... ... ... ... ... ..."}},
    {"NOPQRSTUVWXYZ",
     {"#.# .#. ##. .#. ##. .## ### #.# #.# #.# #.# #.# ###",
      "### #.# #.# #.# #.# #.. .#. #.# #.# #.# #.# #.# ..#",
      "### #.# ##. #.# ##. .#. .#. #.# #.# ### .#. .#. .#.",
      "### #.# #.. ##. #.# ..# .#. #.# #.# ### #.# .#. #..",
      "#.# .#. #.. .## #.# ##. .#. ### .#. #.# #.# .#. ###",
      "... ... ... ... ... ... ... ... ... ... ... ... ..."}},
    {"abcdefghijklm",
     {"... #.. ... ..# ... .## ... #.. .#. ..# #.. ##. ...",
      ".## ##. .## .## .#. #.. .## ##. ... ... #.# .#. ##.",
      "#.# #.# #.. #.# ### ### #.# #.# .#. ..# ##. .#. ###",
      "#.# #.# #.. #.# #.. #.. .## #.# .#. ..# #.# .#. #.#",
      ".## ##. .## .## .## #.. ..# #.# .#. #.# #.# ### #.#",
      "... ... ... ... ... ... ##. ... ... .#. ... ... ..."}},
    {"nopqrstuvwxyz",
     {"... ... ... ... ... ... .#. ... ... ... ... ... ...",
      "##. .#. ##. .## #.# .## ### #.# #.# #.# #.# #.# ###",
      "#.# #.# #.# #.# ##. #.. .#. #.# #.# #.# .#. #.# ..#",
      "#.# #.# ##. .## #.. ..# .#. #.# #.# ### .#. .## .#.",
      "#.# .#. #.. ..# #.. ##. ..# .## .#. ### #.# ..# ###",
      "... ... #.. ..# ... ... ... ... ... ... ... ##. ..."}},
    {"0123456789",
     {"### .#. ##. ##. #.# ### .## ### ### ###",
      "#.# ##. ..# ..# #.# #.. #.. ..# #.# #.#",
      "#.# .#. .#. .#. ### ##. ### .#. ### ###",
      "#.# .#. #.. ..# ..# ..# #.# .#. #.# ..#",
      "### ### ### ##. ..# ##. ### .#. ### ##.",
      "... ... ... ... ... ... ... ... ... ..."}},
    {" .,:;!?'\"-+*",
     {"... ... ... ... ... .#. ##. .#. #.# ... ... ...",
      "... ... ... .#. .#. .#. ..# .#. #.# ... .#. #.#",
      "... ... ... ... ... .#. .#. ... ... ### ### .#.",
      "... ... ... .#. .#. ... ... ... ... ... .#. #.#",
      "... .#. .#. ... #.. .#. .#. ... ... ... ... ...",
      "... ... #.. ... ... ... ... ... ... ... ... ..."}},
    {"/()%&#=<>_@",
     {"..# .#. .#. #.# .#. #.# ... ..# #.. ... .#.",
      "..# #.. ..# ..# #.# ### ### .#. .#. ... #.#",
      ".#. #.. ..# .#. .#. #.# ... #.. ..# ... ###",
      "#.. #.. ..# #.. #.# ### ### .#. .#. ... #..",
      "#.. .#. .#. #.# .## #.# ... ..# #.. ... .##",
      "... ... ... ... ... ... ... ... ... ### ..."}},
    {"$[\\]^`{}~",
     {".#. ##. #.. .## .#. #.. .## ##. ...",
      "##. #.. #.. ..# #.# .#. .#. .#. .##",
      ".#. #.. .#. ..# ... ... #.. ..# ##.",
      ".## #.. ..# ..# ... ... .#. .#. ...",
      ".#. ##. ..# .## ... ... .## ##. ...",
      "... ... ... ... ... ... ... ... ..."}},
    // The HUD's steering bar and the menus' check mark.
    {"|\x1d",
     {".#. ...",
      ".#. ..#",
      ".#. ..#",
      ".#. #.#",
      ".#. .#.",
      ".#. ..."}},
};

// Each row holds the glyph's ink columns as '#' and '.' characters, exactly `width` long; only the
// first font-height rows are filled.
struct Glyph {
  int width = 0;  // ink columns; 0 = no glyph
  std::string rows[8];
};

// Cuts each group into glyphs at the all-space columns.
bool sheet_glyphs(const SheetGroup* groups, size_t count, int height, Glyph* glyphs) {
  // Each group is first checked to be rectangular, with its space columns in the same places on
  // every row, so that row 0 alone can mark the glyph boundaries.
  for (size_t g = 0; g < count; g++) {
    const SheetGroup& group = groups[g];
    size_t len = std::strlen(group.rows[0]);
    // Row 0 is the reference. A row of a different length, or a space where row 0 has ink (or the
    // reverse), rejects the whole sheet.
    for (int r = 1; r < height; r++) {
      if (std::strlen(group.rows[r]) != len) return false;
      for (size_t col = 0; col < len; col++)
        if ((group.rows[r][col] == ' ') != (group.rows[0][col] == ' ')) return false;
    }
    // `next` counts the glyphs found so far in this group and indexes group.chars.
    size_t next = 0;
    size_t col = 0;
    // Example: a row 0 of ".##. ..#." gives the runs [0,4) and [5,9), both 4 wide, assigned to
    // chars[0] and chars[1].
    while (col < len) {
      if (group.rows[0][col] == ' ') {
        col++;
        continue;
      }
      size_t end = col;
      while (end < len && group.rows[0][end] != ' ') end++;
      // More runs than characters fails here; fewer runs fails after the loop.
      if (next >= std::strlen(group.chars)) return false;
      // The cast to unsigned char makes bytes above 0x7F index slots 128..255 instead of a
      // negative slot.
      Glyph& glyph = glyphs[static_cast<unsigned char>(group.chars[next++])];
      glyph.width = int(end - col);
      for (int r = 0; r < height; r++) glyph.rows[r].assign(group.rows[r] + col, end - col);
      col = end;
    }
    if (next != std::strlen(group.chars)) return false;
  }
  return true;
}

// Stores 16 bits little-endian; any bits of v above 0xFFFF are dropped.
void put16(std::vector<uint8_t>& out, size_t at, unsigned v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

// Prop fonts have 8 rows; any other kind uses the 6-row small sheet.
int font_height(SynthFontKind kind) { return kind == SynthFontKind::Prop ? PROP_H : SMALL_H; }

// The 256 glyphs of a sheet; none when the sheet is malformed.
std::vector<Glyph> cut_sheet(const SheetGroup* groups, size_t count, int height) {
  // Starts with 256 empty glyphs, so every byte value has a slot.
  std::vector<Glyph> glyphs(256);
  if (!sheet_glyphs(groups, count, height, glyphs.data())) glyphs.clear();
  return glyphs;
}

// A font's glyphs, cut from its sheet once.
const std::vector<Glyph>& font_glyphs(SynthFontKind kind) {
  // These are function-local statics: each sheet is cut on the first call and the same vector is
  // returned by reference after that. C++ runs this initialisation only once, even with concurrent
  // callers.
  static const std::vector<Glyph> prop = cut_sheet(PROP_SHEET, std::size(PROP_SHEET), PROP_H);
  static const std::vector<Glyph> small = cut_sheet(SMALL_SHEET, std::size(SMALL_SHEET), SMALL_H);
  return kind == SynthFontKind::Prop ? prop : small;
}

}  // namespace

// Adds each glyph's width plus its one blank column, the same step synth_font_letter advances x
// by; for example "AB" in the Prop font is (5+1)+(5+1) = 12. Characters without a glyph add
// nothing.
int synth_font_text_width(SynthFontKind kind, const std::string& text) {
  const std::vector<Glyph>& glyphs = font_glyphs(kind);
  if (glyphs.empty()) return 0;
  int w = 0;
  for (unsigned char c : text)
    if (glyphs[c].width > 0) w += glyphs[c].width + 1;
  return w;
}

// Draws each glyph with its top-left corner at (x, y). Only '#' pixels are set to ink and blanks
// are left as they are, so text lies over the background; each pixel outside the image is clipped.
// Returns the x just past the last glyph's blank column, so a caller can keep writing on the same
// line.
int synth_font_letter(SynthImage& img, SynthFontKind kind, int x, int y, const std::string& text, uint8_t ink) {
  const std::vector<Glyph>& glyphs = font_glyphs(kind);
  // With a malformed sheet nothing is drawn and x comes back unchanged.
  if (glyphs.empty()) return x;
  for (unsigned char c : text) {
    const Glyph& g = glyphs[c];
    if (g.width <= 0) continue;
    for (int r = 0; r < font_height(kind); r++)
      for (int k = 0; k < g.width; k++) {
        const int px = x + k, py = y + r;
        // Each bound is checked on its own, because x and y may be negative or run past the image
        // when text is partly off screen.
        if (g.rows[r][size_t(k)] == '#' && px >= 0 && py >= 0 && px < img.width && py < img.height)
          img.pixels[size_t(py) * size_t(img.width) + size_t(px)] = ink;
      }
    x += g.width + 1;
  }
  return x;
}

// Builds the font file: a 556-byte header, then `height` rows of bytes_per_row bytes, each row a
// bit strip of all the glyphs side by side.
std::vector<uint8_t> synth_font_build(SynthFontKind kind) {
  const int height = font_height(kind);
  const std::vector<Glyph>& glyphs = font_glyphs(kind);
  if (glyphs.empty()) return {};

  // Glyphs side by side in one strip, each followed by its blank column.
  unsigned offsets[257];
  unsigned bits = 0;
  int widest = 0;
  // offsets[c] is glyph c's first bit column. A glyph of width 0 shares the offset of the next
  // glyph, so offsets[c+1] - offsets[c] is 0 for it and width + 1 for any other.
  for (int c = 0; c < 256; c++) {
    offsets[c] = bits;
    if (glyphs[c].width > 0) bits += unsigned(glyphs[c].width) + 1;
    // `widest` includes the blank column. A byte with no glyph still counts 1, which is never more
    // than a real glyph's value.
    widest = std::max(widest, glyphs[c].width + 1);
  }
  // The closing entry ends the last glyph's span, so every glyph's span can be read as a
  // difference of neighbouring offsets.
  offsets[256] = bits;
  // Rounds up to whole bytes: 1000 bits give 125 bytes and 1001 give 126.
  unsigned bytes_per_row = (bits + 7) / 8;

  // 556 = 42 header bytes + 257 two-byte offsets, so the bitmap starts right after the offset
  // table.
  std::vector<uint8_t> out(556 + size_t(bytes_per_row) * size_t(height), 0);
  // The 12-byte tag fills bytes 0..11; byte 12 stays zero.
  std::memcpy(out.data(), "[VellumFont]", 12);
  out[13] = 2;  // the format byte
  put16(out, 32, unsigned(widest));
  put16(out, 34, bytes_per_row);
  put16(out, 36, unsigned(height));
  // This is 6 for Prop and 4 for the small fonts, the rows their sheets' capitals stand on.
  put16(out, 38, unsigned(height - 2));  // the row the capitals stand on
  for (int c = 0; c < 257; c++) put16(out, 42 + 2 * size_t(c), offsets[c]);
  uint8_t* bitmap = out.data() + 556;
  for (int c = 0; c < 256; c++) {
    for (int r = 0; r < height; r++) {
      for (int k = 0; k < glyphs[c].width; k++) {
        if (glyphs[c].rows[r][size_t(k)] != '#') continue;
        // Bits run left to right from each byte's most significant bit: bit 0 of a row is 0x80 of
        // its first byte, and bit 9 is 0x40 of the second.
        unsigned bit = offsets[c] + unsigned(k);
        bitmap[size_t(r) * bytes_per_row + bit / 8] |= uint8_t(0x80 >> (bit % 8));
      }
    }
  }
  // Blank '.' pixels and each glyph's trailing column stay zero from the initial fill.
  return out;
}

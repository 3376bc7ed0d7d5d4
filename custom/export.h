// The world export for the mission editor: the object type names, each
// year's map (air bases, places, airfields, the outlines of roads, rivers,
// lakes, forests, towns, hills and runways) and the 1990 game's own missions
// in the custom mission vocabulary, as JSON or as a script that assigns it
// to window.ZR_EDITOR_DATA.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// --export-world YEAR [OUT]: the exit status; a null out is standard output.
int export_world(const char* year, const char* out_path);

// The document for year index 0..2, or -1 for all; the three paths may be
// null (left out). False when a world cannot be read, with the message
// (one line, for the caller to print) in *why when given.
bool export_editor_text(std::string* out, int year_index, bool script, const char* missions_dir,
                        const char* markers_path, const char* program_path, std::string* why = nullptr);
// The same written to path ("-" standard output), replaced as a whole: an
// output named on the command line (a FIFO or device there is written
// directly), else a file the program keeps (one of those is refused).
// False with the message in *why, as above.
bool export_editor_data(const char* path, int year_index, bool script, const char* missions_dir,
                        const char* markers_path, const char* program_path, bool command_line,
                        std::string* why = nullptr);
// One year as plain JSON without a program path (the editor's /api/world).
bool export_editor_year(std::string* out, int year_index, const char* missions_dir, const char* markers_path,
                        std::string* why = nullptr);

// A JSON string of a game or type name: \n, \\ and \" escaped, 0x20..0x7E as
// they are, every other byte as \u00XX.
void export_json_string(std::string* out, const char* text);
// A game text (the 1990 game's control codes) in the custom mission text
// form, as a JSON string.
void export_json_game_text(std::string* out, const char* text, size_t length);

// One map outline from a model's vertices (x, z in model units; scale shift
// s: a unit is 2^(s - 1) ft), placed at (X, Z) with the heading (2880 per
// turn): roads and rivers (line) as their two farthest vertices, the other
// features as their convex hull; empty when there is none.
struct ExportPoint {
  long x, z;
};
std::vector<ExportPoint> export_outline(const std::vector<ExportPoint>& vertices, bool line, int scale_shift,
                                        long x, long z, int heading);

// The world export for the mission editor: one year's map data.
#pragma once

int export_world(const char* year, const char* out_path);  // exit status; null out = standard output

// The Custom Missions page the mission list offers: the mission files of the
// configuration folder's "missions" and of the --missions-dir folders, each
// checked as it is listed, and the one chosen for flight.
#pragma once

#include <string>

struct MissionChoice;

constexpr int CUSTOM_PAGE_ENTRIES = 200;
constexpr int CUSTOM_PAGE_ROWS = 11;

const char* custom_missions_title();  // the mission list's entry
int custom_missions_page(MissionChoice* choice);  // 1 chosen, 0 Esc

// The page as the last opening listed it (tests).
struct CustomPageEntry {
  std::string path;
  std::string file;   // at most 63 characters
  std::string title;  // at most 47
  std::string error;  // the refusal, whole; empty for a valid file
};
int custom_page_count();
const CustomPageEntry* custom_page_entry(int i);
int custom_page_selected();
void custom_missions_draw();
// The index after a key of the page, limited to the list.
int custom_page_move(int selected, int count, int key);

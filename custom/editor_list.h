// The mission editor's list of mission files (GET /api/missions), with each
// file's verdict kept while the file is provably the one that was checked:
// same device, inode, size, modification and change times, changed more than
// a moment before it was read, and checked against the same game data.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "custom/editor_api.h"

// The folder's mission files and their status (lstat), taken before the
// request takes the context lock: it touches no module state.
struct EditorListFile {
  std::string name;
  bool status_ok = false;
  struct stat status {};
};
struct EditorListSnapshot {
  std::vector<EditorListFile> files;  // as paths_list_files lists them
};
EditorListSnapshot editor_list_snapshot(const std::string& folder);

// The answer, made before the context lock: kept verdicts where the
// snapshot proves them, the files read, parsed and checked otherwise. The
// list's state has a lock of its own, never held over a read or a check.
void editor_mission_list(EditorResponse* r, const EditorListSnapshot& snapshot);
// Forgets every kept verdict (a new service run).
void editor_list_forget();

// --- for tests ----------------------------------------------------------------

// A verdict may be kept when the file's change and modification times lie
// at least settle_ns before now (the time taken before the file was read):
// any later write then gives it another change time.
bool editor_list_settled(const struct stat& st, const timespec& now, int64_t settle_ns);
void editor_list_set_settle(int64_t settle_ns);  // default 1 s
struct EditorListStats {
  int kept;     // files answered from their kept verdict
  int checked;  // files read, parsed and checked
};
EditorListStats editor_list_stats();

#include "custom/editor_list.h"

#include <map>
#include <string>

#include "core/config.h"
#include "custom/check.h"
#include "custom/mission_file.h"
#include "gameimage/exe.h"

namespace {

constexpr int64_t SETTLE_NS = 1000000000;
const char* const NOT_PLAIN = "not a plain file of up to 1 MB (links are not followed)";

// What the list says of one readable file, and what proves it still holds.
struct Verdict {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  uint64_t checks = 0;         // custom_checks_generation() before the check
  const void* image = nullptr;  // the game image it was checked with
  bool seen = false;           // listed by the current request
  std::string title, reason, etag;
  int year = 0;
  bool valid = false;
  int64_t mtime_seconds = 0;
};

struct List {
  std::string folder;  // the folder the verdicts are of
  std::map<std::string, Verdict> verdicts;
  int64_t settle = SETTLE_NS;
  EditorListStats stats{};
};

List g;

int64_t ns_of(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool still_holds(const Verdict& v, const struct stat& st) {
  return v.dev == st.st_dev && v.ino == st.st_ino && v.size == st.st_size && same_time(v.mtime, st.st_mtim) &&
         same_time(v.ctime, st.st_ctim) && v.checks == custom_checks_generation() && v.image == exe_image.data;
}

// Reads, parses and checks the file; keeps the verdict when it may be kept.
// False when the file is not a readable plain file.
bool check_file(const std::string& name, const std::string& path, Verdict* out, int64_t* mtime) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Verdict v;
  v.checks = custom_checks_generation();
  v.image = exe_image.data;
  EditorText file;
  struct stat st {};
  if (editor_read_plain_file(path.c_str(), EDITOR_PLAIN_CAP, &file, mtime, &st) != 1) {
    g.verdicts.erase(name);
    return false;
  }
  g.stats.checked++;
  CustomMission m;
  char error[256] = "";
  v.valid = custom_mission_parse(file.text.data(), file.text.size(), &m, error, sizeof error) &&
            custom_mission_check(&m, error, sizeof error);
  v.reason = v.valid ? "" : error[0] ? error : "cannot be read";
  v.title = m.title;
  v.year = v.valid ? 1991 + m.year_index : 0;
  v.etag = editor_etag(file.text.data(), file.text.size());
  v.mtime_seconds = *mtime;
  v.dev = st.st_dev;
  v.ino = st.st_ino;
  v.size = st.st_size;
  v.mtime = st.st_mtim;
  v.ctime = st.st_ctim;
  v.seen = true;
  *out = v;
  if (editor_list_settled(st, now, g.settle)) {
    g.verdicts[name] = v;
  } else {
    g.verdicts.erase(name);
  }
  return true;
}

}  // namespace

bool editor_list_settled(const struct stat& st, const timespec& now, int64_t settle_ns) {
  const int64_t limit = ns_of(now) - settle_ns;
  return ns_of(st.st_ctim) < limit && ns_of(st.st_mtim) < limit;
}

void editor_mission_list(EditorResponse* r) {
  if (g.folder != editor_options->missions_dir) {
    g.verdicts.clear();
    g.folder = editor_options->missions_dir;
  }
  for (auto& [name, v] : g.verdicts) v.seen = false;
  EditorText t;
  editor_append(&t, "{\"missions\": [");
  bool first = true;
  for (const std::string& name : paths_list_files(editor_options->missions_dir.c_str(), ".json")) {
    const std::string path = editor_options->missions_dir + "/" + name;
    Verdict v;
    int64_t mtime = 0;
    bool readable = true;
    struct stat st {};
    auto kept = g.verdicts.find(name);
    if (kept != g.verdicts.end() && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        still_holds(kept->second, st)) {
      kept->second.seen = true;
      v = kept->second;
      mtime = v.mtime_seconds;
      g.stats.kept++;
    } else {
      readable = check_file(name, path, &v, &mtime);
    }
    if (!readable) v.reason = NOT_PLAIN;
    std::string file_name;
    const bool editable = editor_mission_name_ok(name, &file_name) && file_name == name;
    editor_append(&t, first ? "\n {\"name\": " : ",\n {\"name\": ");
    first = false;
    editor_put_json_string(&t, name.data(), name.size());
    editor_append(&t, ", \"title\": ");
    editor_put_json_string(&t, v.title.data(), v.title.size());
    editor_appendf(&t, ", \"year\": %d, \"editable\": %s, \"valid\": %s, \"mtime\": %lld, \"etag\": \"%s\", \"reason\": ",
                   v.year, editable ? "true" : "false", v.valid ? "true" : "false", static_cast<long long>(mtime),
                   v.etag.c_str());
    editor_put_json_string(&t, v.reason.data(), v.reason.size());
    editor_append(&t, "}");
  }
  editor_append(&t, "]}\n");
  // Files that are no longer listed are forgotten.
  for (auto it = g.verdicts.begin(); it != g.verdicts.end();) it = it->second.seen ? std::next(it) : g.verdicts.erase(it);
  editor_reply_json(r, 200, t);
}

void editor_list_forget() {
  g.verdicts.clear();
  g.folder.clear();
  g.stats = {};
}

void editor_list_set_settle(int64_t settle_ns) { g.settle = settle_ns; }

EditorListStats editor_list_stats() { return g.stats; }

#include "custom/editor_list.h"

#include <map>
#include <mutex>
#include <optional>

#include "core/config.h"
#include "custom/check.h"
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
  uint64_t checks = 0;          // custom_checks_generation() before the check
  const void* image = nullptr;  // the game image it was checked with
  bool seen = false;            // listed by the current request
  std::string title, reason, etag;
  int year = 0;
  bool valid = false;
  int64_t mtime_seconds = 0;
};

struct List {
  std::string folder;  // the folder the verdicts are of
  std::map<std::string, Verdict> verdicts;
  uint64_t changes = 0;  // verdicts stored or forgotten so far
  // The last answer when every line of it came from a kept verdict: the
  // names it lists and the verdict changes it was made after.
  bool body_ok = false;
  std::string body;
  std::vector<std::string> body_names;
  uint64_t body_changes = 0;
  int64_t settle = SETTLE_NS;
  EditorListStats stats{};
};

// The list's state has a lock of its own, held only while no file is read
// or checked: a list whose verdicts are all kept never waits for a check.
std::mutex g_lock;
List g;

int64_t ns_of(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The kept verdict of a file whose status proves it, or null.
const Verdict* kept_verdict(const EditorListFile& f) {
  const auto it = g.verdicts.find(f.name);
  if (it == g.verdicts.end() || !f.status_ok) return nullptr;
  const Verdict& v = it->second;
  const struct stat& st = f.status;
  const bool holds = S_ISREG(st.st_mode) && v.dev == st.st_dev && v.ino == st.st_ino && v.size == st.st_size &&
                     same_time(v.mtime, st.st_mtim) && same_time(v.ctime, st.st_ctim) &&
                     v.checks == custom_checks_generation() && v.image == exe_image.data;
  return holds ? &v : nullptr;
}

// One file read, parsed and checked, without the list's lock (the check
// takes the checks' own): false when it is not a readable plain file.
// *keep tells whether its verdict may be kept (settle_ns, Verdict).
bool check_file(const std::string& path, int64_t settle_ns, Verdict* out, int64_t* mtime, bool* keep) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Verdict v;
  v.checks = custom_checks_generation();
  v.image = exe_image.data;
  EditorText file;
  struct stat st {};
  if (editor_read_plain_file(path.c_str(), EDITOR_PLAIN_CAP, &file, mtime, &st) != 1) return false;
  int year_index = -1;
  v.valid = editor_mission_verdict(nullptr, file.text.data(), file.text.size(), &v.reason, &v.title, &year_index);
  v.year = year_index >= 0 ? 1991 + year_index : 0;  // as far as the parse read it, like the title
  v.etag = editor_etag(file.text.data(), file.text.size());
  v.mtime_seconds = *mtime;
  v.dev = st.st_dev;
  v.ino = st.st_ino;
  v.size = st.st_size;
  v.mtime = st.st_mtim;
  v.ctime = st.st_ctim;
  v.seen = true;
  *out = v;
  *keep = editor_list_settled(st, now, settle_ns);
  return true;
}

void forget_all() {
  const EditorListStats stats = g.stats;
  const int64_t settle = g.settle;
  g = List{};
  g.stats = stats;
  g.settle = settle;
}

}  // namespace

bool editor_list_settled(const struct stat& st, const timespec& now, int64_t settle_ns) {
  const int64_t limit = ns_of(now) - settle_ns;
  return ns_of(st.st_ctim) < limit && ns_of(st.st_mtim) < limit;
}

// The game's own listing of the folder (the Custom missions page's), with
// each name's own status for the kept verdicts.
EditorListSnapshot editor_list_snapshot(const std::string& folder) {
  EditorListSnapshot s;
  std::vector<struct stat> statuses;
  std::vector<std::string> names = paths_list_files(folder.c_str(), ".json", &statuses);
  for (size_t i = 0; i < names.size(); i++) {
    EditorListFile f;
    f.name = std::move(names[i]);
    f.status = statuses[i];
    f.status_ok = statuses[i].st_mode != 0;
    s.files.push_back(std::move(f));
  }
  return s;
}

void editor_mission_list(EditorResponse* r, const EditorListSnapshot& snapshot) {
  const std::string& folder = editor_options->missions_dir;
  const size_t n = snapshot.files.size();
  EditorText t;
  // Under the list's lock: the kept answer when the snapshot proves it
  // all, else the kept verdicts it proves.
  std::vector<std::optional<Verdict>> kept(n);
  uint64_t changes_seen = 0;
  int64_t settle = 0;
  {
    const std::lock_guard<std::mutex> held(g_lock);
    if (g.folder != folder) {
      forget_all();
      g.folder = folder;
    }
    // Every file proven and the same names as the kept answer: that answer.
    bool same = g.body_ok && g.body_changes == g.changes && g.body_names.size() == n;
    for (size_t i = 0; same && i < n; i++)
      same = g.body_names[i] == snapshot.files[i].name && kept_verdict(snapshot.files[i]);
    if (same) {
      g.stats.kept += int(n);
      editor_append(&t, g.body.data(), g.body.size());
      return editor_reply_json(r, 200, t);
    }
    for (size_t i = 0; i < n; i++)
      if (const Verdict* v = kept_verdict(snapshot.files[i])) kept[i] = *v;
    changes_seen = g.changes;
    settle = g.settle;
  }

  // Without it: the other files read, parsed and checked.
  struct Checked {
    Verdict verdict;
    int64_t mtime = 0;
    bool readable = false;
    bool keep = false;
  };
  std::vector<Checked> checked(n);
  for (size_t i = 0; i < n; i++)
    if (!kept[i])
      checked[i].readable = check_file(folder + "/" + snapshot.files[i].name, settle, &checked[i].verdict,
                                       &checked[i].mtime, &checked[i].keep);

  // Under the lock again: the new verdicts kept (or forgotten) and the
  // answer written. It is kept itself only when no other request changed a
  // verdict meanwhile: its lines are those of the verdicts kept.
  const std::lock_guard<std::mutex> held(g_lock);
  const bool undisturbed = g.changes == changes_seen;
  for (auto& [name, v] : g.verdicts) v.seen = false;
  bool every_kept = true;
  std::vector<std::string> names;
  editor_append(&t, "{\"missions\": [");
  for (size_t i = 0; i < n; i++) {
    const std::string& name = snapshot.files[i].name;
    names.push_back(name);
    Verdict v;
    int64_t mtime = 0;
    bool readable = true;
    if (kept[i]) {
      v = *kept[i];
      mtime = v.mtime_seconds;
      g.stats.kept++;
      const auto it = g.verdicts.find(name);
      if (it != g.verdicts.end()) it->second.seen = true;
    } else {
      const Checked& c = checked[i];
      g.changes++;
      readable = c.readable;
      mtime = c.mtime;
      if (readable) {
        v = c.verdict;
        g.stats.checked++;
      }
      if (readable && c.keep) {
        g.verdicts[name] = v;
      } else {
        g.verdicts.erase(name);
      }
      every_kept = every_kept && readable && c.keep;
    }
    if (!readable) v.reason = NOT_PLAIN;
    std::string file_name;
    const bool editable = editor_mission_name_ok(name, &file_name) && file_name == name;
    editor_append(&t, i == 0 ? "\n {\"name\": " : ",\n {\"name\": ");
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
  for (auto it = g.verdicts.begin(); it != g.verdicts.end();) {
    if (it->second.seen) {
      ++it;
    } else {
      it = g.verdicts.erase(it);
      g.changes++;
    }
  }
  g.body_ok = undisturbed && every_kept && !t.failed;
  g.body_changes = g.changes;
  g.body_names = std::move(names);
  if (g.body_ok) g.body = t.text;
  editor_reply_json(r, 200, t);
}

void editor_list_forget() {
  const std::lock_guard<std::mutex> held(g_lock);
  forget_all();
}

void editor_list_set_settle(int64_t settle_ns) {
  const std::lock_guard<std::mutex> held(g_lock);
  g.settle = settle_ns;
}

EditorListStats editor_list_stats() {
  const std::lock_guard<std::mutex> held(g_lock);
  return g.stats;
}

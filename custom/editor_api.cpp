#include "custom/editor_api.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/config.h"
#include "core/process.h"
#include "custom/check.h"
#include "custom/compile.h"
#include "custom/custom.h"
#include "custom/json.h"
#include "custom/mission_file.h"
#include "flight/game.h"

const EditorOptions* editor_options = nullptr;

namespace {

constexpr size_t READ_PIECE = 8192;
constexpr size_t MESSAGE_SIZE = 256;
constexpr int PROCESS_TABLE = 16;
// A game's last line of standard error is kept to this many bytes, and
// the results of this many ended games.
constexpr size_t LINE_MAX_BYTES = 200;
constexpr int ENDED_KEPT = 8;
// One look at a running game's pipe takes at most this much, so that the
// lock goes round; the look after its end takes what is left, to this much.
constexpr size_t LOOK_MAX = 65536;
constexpr size_t LAST_LOOK_MAX = 1048576;
const char* const NOT_PLAIN = "not a plain file of up to 1 MB (links are not followed)";
const char* const NOT_UTF8 = "not UTF-8 text: convert the file first";
const char* const RUN_USAGE = "{\"mode\": \"fly\" or \"explore\", \"mission\": a mission's name}";

// Without a look of its own at our standard error, a write that waits for
// nothing is at most this long (a terminal takes twice as many bytes with
// its line ends).
constexpr size_t POLLED_WRITE_MAX = 128;

// A game's standard error comes through a pipe: passed on to ours as it
// comes, its last line kept for the page.
struct GameOutput {
  int fd = -1;
  std::string line;  // the line under way
  std::string last;  // the last whole line that was not empty
  bool flew = false;  // its flight ran
};

struct GameEnd {
  long pid = 0;  // 0 = none
  int status = 0;
  std::string message;
  bool flew = false;
};

struct Games {
  long table[PROCESS_TABLE] = {};  // process ids; 0 = free
  GameOutput output[PROCESS_TABLE];
  long running[EDITOR_GAMES] = {};
  GameEnd ended[ENDED_KEPT];  // the latest at ended_next - 1
  int ended_next = 0;
  std::string program;  // "" = the program itself
  // The games' output that our standard error could not take at once, not
  // yet told, and whether what went there last ended its line.
  uint64_t dropped = 0;
  bool line_start = true;
};

Games g;
PathsWriter g_writer = paths_replace_file;

std::string mission_path(const std::string& file_name) { return editor_options->missions_dir + "/" + file_name; }

// lstat's verdict: 0 a regular file, 1 nothing there, -1 anything else.
int lstat_plain(const char* path, struct stat* st) {
  if (lstat(path, st) != 0) return errno == ENOENT || errno == ENOTDIR ? 1 : -1;
  return S_ISREG(st->st_mode) ? 0 : -1;
}

void conflict(EditorResponse* r, const std::string& file_name, bool exists, const std::string& etag, int64_t mtime,
              bool had_none_match) {
  EditorText t;
  editor_append(&t, "{\"error\": ");
  const char* message = !exists ? "the file is gone" : had_none_match ? "a mission with this name exists"
                                                                      : "the file changed on disk";
  editor_put_json_string(&t, message, std::strlen(message));
  editor_append(&t, ", \"name\": ");
  editor_put_json_string(&t, file_name.data(), file_name.size());
  editor_appendf(&t, ", \"exists\": %s, \"etag\": \"%s\", \"mtime\": %lld}\n", exists ? "true" : "false",
                 etag.c_str(), static_cast<long long>(mtime));
  editor_reply_json(r, 409, t);
}

// A line cut at the cap loses a UTF-8 sequence that the cut left short.
void line_trim(std::string* line) {
  while (!line->empty() && line->back() == '\r') line->pop_back();
  const size_t n = line->size();
  if (n < LINE_MAX_BYTES) return;
  size_t lead = n;
  while (lead > 0 && n - lead < 3 && (uint8_t((*line)[lead - 1]) & 0xC0) == 0x80) lead--;
  if (lead == 0) return;
  const uint8_t b = uint8_t((*line)[lead - 1]);
  const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (n - (lead - 1) < need) line->resize(lead - 1);
}

// Lines of a game's output: the last one that is not empty is kept, each
// to the cap (what is past it is dropped).
void line_take(GameOutput* o, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (bytes[i] == '\n') {
      line_trim(&o->line);
      if (o->line.compare(0, std::strlen(GAME_OVER_LINE), GAME_OVER_LINE) == 0) o->flew = true;
      if (!o->line.empty()) o->last.swap(o->line);
      o->line.clear();
    } else if (o->line.size() < LINE_MAX_BYTES) {
      o->line += bytes[i];
    }
  }
}

// Bytes to our standard error, as many as it takes without waiting: how
// many went. A pipe or a terminal is written through a description of its
// own that does not wait (O_NONBLOCK on ours would be set for every program
// that shares it); where there is none, only what a look says fits.
size_t stderr_write_now(const char* bytes, size_t n) {
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0) return 0;
  if (S_ISSOCK(st.st_mode)) {
    const ssize_t w = send(STDERR_FILENO, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    return w > 0 ? size_t(w) : 0;
  }
  const bool file = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);  // takes what it is given
  const int fd = file ? STDERR_FILENO : open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  size_t put = 0;
  while (put < n) {
    size_t piece = n - put;
    if (fd < 0) {
      pollfd look{STDERR_FILENO, POLLOUT, 0};
      if (poll(&look, 1, 0) != 1 || !(look.revents & POLLOUT)) break;
      piece = std::min(piece, POLLED_WRITE_MAX);
    }
    const ssize_t w = write(fd < 0 ? STDERR_FILENO : fd, bytes + put, piece);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    put += size_t(w);
  }
  if (fd >= 0 && !file) close(fd);
  return put;
}

// A game's bytes on to our standard error; what it cannot take at once is
// dropped, and said once output goes through again.
void pass_on(const char* bytes, size_t n) {
  if (g.dropped) {
    char note[160];
    const int length = std::snprintf(note, sizeof note,
                                     "%smission editor: %llu bytes of the games' output were dropped (standard "
                                     "error was not read)\n",
                                     g.line_start ? "" : "\n", static_cast<unsigned long long>(g.dropped));
    const size_t put = stderr_write_now(note, size_t(length));
    if (put < size_t(length)) {
      if (put) g.line_start = false;
      g.dropped += n;
      return;
    }
    g.dropped = 0;
    g.line_start = true;
  }
  const size_t put = stderr_write_now(bytes, n);
  if (put) g.line_start = bytes[put - 1] == '\n';
  g.dropped += n - put;
}

// What the game wrote since the last look, up to max bytes: on to our
// standard error, its lines taken. The pipe is closed at its end.
void output_look(GameOutput* o, size_t max) {
  char piece[READ_PIECE];
  for (size_t got = 0; o->fd >= 0 && got < max;) {
    const ssize_t n = read(o->fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      close(o->fd);
      o->fd = -1;
      return;
    }
    pass_on(piece, size_t(n));
    line_take(o, piece, size_t(n));
    got += size_t(n);
  }
}

// The line a validation message names: after its "line " prefix, or the JSON
// reader's position inside a "not JSON: " message.
int message_line(const char* message) {
  const char* at = nullptr;
  if (std::strncmp(message, "line ", 5) == 0) at = message + 5;
  else if (std::strncmp(message, "not JSON: ", 10) == 0 && (at = std::strstr(message, "line "))) at += 5;
  if (!at) return 0;
  int line = 0;
  while (*at >= '0' && *at <= '9' && line < 100000000) line = line * 10 + (*at++ - '0');
  return line;
}

// A point of the answer: {"x", "z"} and the place it is at, or why the
// game cannot tell where it is before the flight.
void put_point(EditorText* t, const CustomPlaced& p) {
  if (p.placed) {
    editor_appendf(t, "{\"x\": %d, \"z\": %d", int(p.x), int(p.z));
    if (!p.name.empty()) {
      editor_append(t, ", \"name\": ");
      editor_put_json_string(t, p.name.data(), p.name.size());
    }
  } else {
    editor_append(t, "{\"reason\": ");
    editor_put_json_string(t, p.reason.data(), p.reason.size());
  }
}

// The side an object is on as the game plays it: the player's (a friend),
// the other, whose armed objects attack it, or neither; null for a type the
// game does not have.
const char* object_side(const CustomObject& o) {
  if (custom_object_friend(o)) return "\"friendly\"";
  bool attacks = false;
  if (!custom_type_get(custom_type_find(o.type_name), nullptr, nullptr, nullptr, &attacks)) return "null";
  return attacks ? "\"attacks\"" : "\"neither\"";
}

// Where the game puts every point of a parsed mission ("null" for none).
std::string points_of(CustomMission* m) {
  if (!m) return "null";
  CustomPlacement placed;
  custom_mission_placement(m, &placed);
  EditorText t;
  editor_append(&t, "{\"start\": ");
  put_point(&t, placed.start);
  if (placed.start.placed) editor_appendf(&t, ", \"offsets_from\": {\"x\": %d, \"z\": %d}", int(placed.origin.x),
                                          int(placed.origin.z));
  editor_append(&t, "}, \"landing\": ");
  put_point(&t, placed.landing);
  if (placed.landing_waypoint >= 0) editor_appendf(&t, ", \"waypoint\": %d", placed.landing_waypoint);
  editor_append(&t, "}, \"objects\": [");
  for (int i = 0; i < m->object_count; i++) {
    if (i) editor_append(&t, ", ");
    put_point(&t, placed.objects[size_t(i)]);
    editor_appendf(&t, ", \"side\": %s}", object_side(m->objects[i]));
  }
  editor_append(&t, "], \"waypoints\": [");
  for (int w = 0; w < m->waypoint_count; w++) {
    if (w) editor_append(&t, ", ");
    put_point(&t, placed.waypoints[size_t(w)]);
    editor_append(&t, "}");
  }
  editor_append(&t, "]}");
  return t.failed ? "null" : t.text;
}

}  // namespace

void editor_error(EditorResponse* r, int status, const char* message) {
  EditorText t;
  editor_append(&t, "{\"error\": ");
  editor_put_json_string(&t, message, std::strlen(message));
  editor_append(&t, "}\n");
  editor_reply_json(r, status, t);
}

void editor_reply_json(EditorResponse* r, int status, const EditorText& text) {
  if (text.failed) {
    r->status = 500;
    r->content_type = "text/plain";
    r->body = EditorText{};
    editor_append(&r->body, "out of memory");
    return;
  }
  r->status = status;
  r->content_type = "application/json; charset=utf-8";
  r->body = text;
}

void editor_reply_literal(EditorResponse* r, const char* text) {
  EditorText t;
  editor_append(&t, text);
  editor_reply_json(r, 200, t);
}

int editor_plain_status(const char* path, int64_t* mtime) {
  struct stat st;
  const int verdict = lstat_plain(path, &st);
  if (mtime) *mtime = verdict == 1 ? 0 : int64_t(st.st_mtime);
  return verdict;
}

int editor_read_plain_file(const char* path, size_t cap, EditorText* out, int64_t* mtime, struct stat* opened_out) {
  if (mtime) *mtime = 0;
  out->text.clear();
  out->failed = false;
  struct stat st;
  const int verdict = lstat_plain(path, &st);
  if (verdict == 1) return 0;
  if (mtime && verdict == 0) *mtime = int64_t(st.st_mtime);
  if (verdict != 0) {
    if (mtime && lstat(path, &st) == 0) *mtime = int64_t(st.st_mtime);
    return -1;
  }
  // Opened without following a link that took its place meanwhile, and
  // without waiting on a FIFO; what is opened must be the regular file.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || uint64_t(opened.st_size) > cap) {
    close(fd);
    return -1;
  }
  if (mtime) *mtime = int64_t(opened.st_mtime);
  if (opened_out) *opened_out = opened;
  char piece[READ_PIECE];
  int result = 1;
  for (;;) {
    const ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = -1;
    if (n <= 0) break;
    editor_append(out, piece, size_t(n));
    if (out->text.size() > cap || out->failed) {
      result = -1;
      break;
    }
  }
  close(fd);
  return result;
}

bool editor_mission_name_ok(const std::string& name, std::string* file_name) {
  std::string base = name;
  if (base.size() > 5 && base.compare(base.size() - 5, 5, ".json") == 0) base.resize(base.size() - 5);
  if (base.empty() || base.size() > 64 || base.front() == ' ' || base.back() == ' ') return false;
  static const char ALLOWED[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _-";
  for (char c : base)
    if (!std::strchr(ALLOWED, c) || c == 0) return false;
  std::string lower = base;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  for (const char* reserved : {"con", "prn", "aux", "nul", "conin", "conout"})
    if (lower == reserved) return false;
  if (lower.size() == 4 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0) && lower[3] >= '0' &&
      lower[3] <= '9')
    return false;
  if (file_name) *file_name = base + ".json";
  return true;
}

std::string editor_etag(const char* bytes, size_t length) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < length; i++) {
    h ^= static_cast<unsigned char>(bytes[i]);
    h *= 0x100000001b3ull;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%08lx%08lx", static_cast<unsigned long>(h >> 32),
                static_cast<unsigned long>(h & 0xFFFFFFFFu));
  return text;
}

void editor_put_name_etag(EditorText* t, const std::string& file_name, const char* bytes, size_t length,
                          int64_t mtime) {
  editor_append(t, "{\"name\": ");
  editor_put_json_string(t, file_name.data(), file_name.size());
  editor_appendf(t, ", \"etag\": \"%s\", \"mtime\": %lld", editor_etag(bytes, length).c_str(),
                 static_cast<long long>(mtime));
}

void editor_put_validation(EditorText* t, bool valid, const char* message) {
  editor_appendf(t, "\"valid\": %s, \"messages\": [", valid ? "true" : "false");
  if (!valid) {
    editor_appendf(t, "{\"line\": %d, \"text\": ", message_line(message));
    editor_put_json_string(t, message, std::strlen(message));
    editor_append(t, "}");
  }
  editor_append(t, "]");
}

bool editor_mission_verdict(const char* path, const char* bytes, size_t length, std::string* message,
                            std::string* title, int* year_index, std::string* points) {
  std::unique_ptr<CustomMission> m(new (std::nothrow) CustomMission);
  char error[MESSAGE_SIZE] = "";
  const bool parsed = m && (bytes ? custom_mission_parse(bytes, length, m.get(), error, sizeof error)
                                  : custom_mission_read(path, m.get(), error, sizeof error));
  const bool ok = parsed && custom_mission_check(m.get(), error, sizeof error);
  if (!m) std::snprintf(error, sizeof error, "%s", "out of memory");
  *message = ok ? "" : error[0] ? error : "cannot be read";
  if (title) *title = m ? m->title : "";
  if (year_index) *year_index = m ? m->year_index : -1;
  if (points) *points = points_of(parsed ? m.get() : nullptr);
  return ok;
}

bool editor_preconditions(EditorResponse* r, const EditorRequest* q, const std::string& file_name,
                          const std::string& path) {
  EditorText file;
  int64_t mtime = 0;
  const int read = editor_read_plain_file(path.c_str(), EDITOR_PLAIN_CAP, &file, &mtime);
  if (read < 0) {
    editor_error(r, 403, NOT_PLAIN);
    return false;
  }
  if (read == 1) {
    const std::string etag = editor_etag(file.text.data(), file.text.size());
    bool go = true;
    if (q->if_none_match && q->if_none_match[0] == '*') {
      go = false;
    } else if (q->if_match && std::strcmp(q->if_match, "*") != 0) {  // "*": any file that exists
      const char* v = q->if_match[0] == '"' ? q->if_match + 1 : q->if_match;
      const size_t n = etag.size();
      go = std::strncmp(v, etag.c_str(), n) == 0 && (v[n] == 0 || (v[n] == '"' && v[n + 1] == 0));
    }
    if (!go) conflict(r, file_name, true, etag, mtime, q->if_none_match != nullptr);
    return go;
  }
  if (q->if_match) {
    conflict(r, file_name, false, "", 0, q->if_none_match != nullptr);
    return false;
  }
  return true;
}

void editor_mission_get(EditorResponse* r, const EditorRequest*, const std::string& file_name) {
  EditorText file;
  int64_t mtime = 0;
  const int read = editor_read_plain_file(mission_path(file_name).c_str(), EDITOR_PLAIN_CAP, &file, &mtime);
  if (read == 0) return editor_error(r, 404, "no such mission");
  if (read < 0) return editor_error(r, 403, NOT_PLAIN);
  if (!editor_utf8_check(file.text.data(), file.text.size()))
    return editor_error(r, 403, NOT_UTF8);
  EditorText t;
  editor_put_name_etag(&t, file_name, file.text.data(), file.text.size(), mtime);
  editor_append(&t, ", \"text\": ");
  editor_put_json_string(&t, file.text.data(), file.text.size());
  editor_append(&t, "}\n");
  editor_reply_json(r, 200, t);
}

void editor_mission_put(EditorResponse* r, const EditorRequest* q, const std::string& file_name) {
  // A text that GET would refuse to show is not saved either.
  if (!editor_utf8_check(q->body, q->length)) return editor_error(r, 400, NOT_UTF8);
  const std::string path = mission_path(file_name);
  if (!editor_preconditions(r, q, file_name, path)) return;
  std::string message, points;
  const bool valid = editor_mission_verdict(nullptr, q->body, q->length, &message, nullptr, nullptr, &points);
  if (!g_writer(path.c_str(), q->body, q->length)) return editor_error(r, 500, "cannot write the file");
  int64_t mtime = 0;
  if (editor_plain_status(path.c_str(), &mtime) != 0) mtime = 0;
  EditorText t;
  editor_put_name_etag(&t, file_name, q->body, q->length, mtime);
  editor_append(&t, ", ");
  editor_put_validation(&t, valid, message.c_str());
  editor_append(&t, ", \"points\": ");
  editor_append(&t, points.c_str());
  editor_append(&t, "}\n");
  editor_reply_json(r, 200, t);
}

void editor_mission_delete(EditorResponse* r, const EditorRequest* q, const std::string& file_name) {
  const std::string path = mission_path(file_name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return editor_error(r, 404, "no such mission");
  if (!S_ISREG(st.st_mode)) return editor_error(r, 403, "not a plain file (links are not followed)");
  if (!editor_preconditions(r, q, file_name, path)) return;
  if (unlink(path.c_str()) != 0) return editor_error(r, 500, "cannot delete the file");
  EditorText t;
  editor_append(&t, "{\"deleted\": ");
  editor_put_json_string(&t, file_name.data(), file_name.size());
  editor_append(&t, "}\n");
  editor_reply_json(r, 200, t);
}

void editor_validate(EditorResponse* r, const EditorRequest* q) {
  std::string message, points;
  const bool valid = editor_mission_verdict(nullptr, q->body, q->length, &message, nullptr, nullptr, &points);
  EditorText t;
  editor_append(&t, "{");
  editor_put_validation(&t, valid, message.c_str());
  editor_append(&t, ", \"points\": ");
  editor_append(&t, points.c_str());
  editor_append(&t, "}\n");
  editor_reply_json(r, 200, t);
}

void editor_markers(EditorResponse* r, bool remove, int lock_error) {
  const char* path = editor_options->markers_path.c_str();
  if (remove) {
    // Under the lock that a game's drop holds (taken by the caller), so that
    // a drop never writes back the markers of a file cleared meanwhile.
    struct stat st;
    if (lstat(path, &st) != 0) return editor_reply_literal(r, "{\"cleared\": true}\n");
    if (!S_ISREG(st.st_mode)) return editor_error(r, 403, "the markers file cannot be deleted (links are left alone)");
    if (lock_error == EWOULDBLOCK) return editor_error(r, 503, "the markers file is busy");
    if (lock_error) return editor_error(r, 500, "the markers file cannot be deleted (its lock file cannot be taken)");
    if (unlink(path) != 0) return editor_error(r, 403, "the markers file cannot be deleted (links are left alone)");
    return editor_reply_literal(r, "{\"cleared\": true}\n");
  }
  EditorText file;
  const int read = editor_read_plain_file(path, EDITOR_PLAIN_CAP, &file, nullptr);
  if (read == 0) return editor_reply_literal(r, "{\"format\": 1, \"markers\": []}\n");
  char error[8];
  JsonTree tree(read == 1 ? json_parse(file.text.data(), file.text.size(), error, sizeof error) : nullptr);
  if (!tree) return editor_error(r, 500, "the markers file cannot be read");
  editor_reply_json(r, 200, file);
}

void editor_api_run(EditorResponse* r, const char* body, size_t length) {
  char error[8];
  JsonTree tree(json_parse(body, length, error, sizeof error));
  const JsonValue* mission = json_get(tree.get(), "mission");
  const JsonValue* mode = json_get(tree.get(), "mode");
  const bool fly = mode && mode->type == JSON_STRING && std::strcmp(mode->string, "fly") == 0;
  const bool explore = mode && mode->type == JSON_STRING && std::strcmp(mode->string, "explore") == 0;
  std::string file_name;
  if (!mission || mission->type != JSON_STRING || (!fly && !explore) ||
      !editor_mission_name_ok(mission->string, &file_name))
    return editor_error(r, 400, RUN_USAGE);
  const std::string path = mission_path(file_name);
  if (editor_plain_status(path.c_str(), nullptr) != 0) return editor_error(r, 404, "no such mission (save it first)");
  // A mission the game would refuse is not started: the answer says why,
  // as validation does, where the game would only end at once.
  std::string message;
  if (!editor_mission_verdict(path.c_str(), nullptr, 0, &message)) {
    EditorText t;
    const std::string refusal = "the mission is not valid: " + message;
    editor_append(&t, "{\"error\": ");
    editor_put_json_string(&t, refusal.data(), refusal.size());
    editor_append(&t, ", ");
    editor_put_validation(&t, false, message.c_str());
    editor_append(&t, "}\n");
    return editor_reply_json(r, 422, t);
  }
  editor_reap_games();
  const int slot = editor_free_game_slot();
  if (slot < 0) return editor_error(r, 429, "four games are running already");
  std::vector<std::string> args = {"zembrel", "--data", editor_options->data_dir};
  if (!editor_options->settings_path.empty()) {
    args.push_back("--settings");
    args.push_back(editor_options->settings_path);
  }
  for (int i = 0; const char* dir = custom_missions_dir_get(i); i++) {
    args.push_back("--missions-dir");
    args.push_back(dir);
  }
  const char* option = fly ? "--custom-mission" : "--explore";
  args.push_back(option);
  args.push_back(path);
  if (editor_options->headless) args.push_back("--headless");
  std::fflush(nullptr);
  const long pid = editor_game_spawn(args);
  if (pid < 0) return editor_error(r, 500, "the game could not be started");
  editor_set_game(slot, pid);
  std::printf("mission editor: game %ld started: %s %s\n", pid, option, path.c_str());
  std::fflush(stdout);
  EditorText t;
  editor_appendf(&t, "{\"started\": true, \"mode\": \"%s\", \"pid\": %ld}\n", fly ? "fly" : "explore", pid);
  editor_reply_json(r, 200, t);
}

bool editor_random_bytes(void* out, size_t count) { return paths_random_bytes(out, count); }

long editor_game_spawn(const std::vector<std::string>& args) {
  const std::string program = g.program.empty() ? paths_program_file() : g.program;
  if (program.empty()) return -1;
  int free = -1;
  for (int i = 0; i < PROCESS_TABLE && free < 0; i++)
    if (!g.table[i]) free = i;
  if (free < 0) {
    std::fprintf(stderr, "mission editor: too many games running\n");
    return -1;
  }
  // The game's standard error comes through a pipe of ours. SIGPIPE,
  // ignored here, stays so in the game, which thus outlives the editor.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "mission editor: cannot start the game (%s)\n", std::strerror(errno));
    return -1;
  }
  const long pid =
      process_start(program, std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), pipe_fds[1]);
  const int spawn_error = errno;
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    std::fprintf(stderr, "mission editor: cannot start the game (%s)\n", std::strerror(spawn_error));
    return -1;
  }
  fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
  g.table[free] = pid;
  g.output[free] = GameOutput{};
  g.output[free].fd = pipe_fds[0];
  return pid;
}

bool editor_game_poll(long pid, int* exit_code, std::string* message, bool* flew) {
  for (int i = 0; i < PROCESS_TABLE; i++) {
    if (g.table[i] != pid || !pid) continue;
    if (!process_poll(pid, exit_code)) return false;
    GameOutput& o = g.output[i];
    output_look(&o, LAST_LOOK_MAX);
    // What a process the game started still writes there goes nowhere.
    if (o.fd >= 0) close(o.fd);
    line_take(&o, "\n", 1);  // a last line without its line feed
    if (message) *message = o.last;
    if (flew) *flew = o.flew;
    g.output[i] = GameOutput{};
    g.table[i] = 0;
    return true;
  }
  *exit_code = int(0xFFFFFFFFu);
  if (message) message->clear();
  if (flew) *flew = false;
  return true;
}

std::vector<int> editor_game_outputs() {
  std::vector<int> fds;
  for (const GameOutput& o : g.output)
    if (o.fd >= 0) fds.push_back(o.fd);
  return fds;
}

void editor_reap_games() {
  for (GameOutput& o : g.output) output_look(&o, LOOK_MAX);
  for (long& pid : g.running) {
    int code = 0;
    std::string message;
    bool flew = false;
    if (!pid || !editor_game_poll(pid, &code, &message, &flew)) continue;
    std::printf("mission editor: game %ld ended (%d)\n", pid, code);
    std::fflush(stdout);
    GameEnd& end = g.ended[g.ended_next];
    end = GameEnd{pid, code, message, flew};
    g.ended_next = (g.ended_next + 1) % ENDED_KEPT;
    pid = 0;
  }
}

void editor_games(EditorResponse* r) {
  editor_reap_games();
  EditorText t;
  editor_append(&t, "{\"games\": [");
  const char* sep = "";
  for (long pid : g.running) {
    if (!pid) continue;
    editor_appendf(&t, "%s{\"pid\": %ld, \"running\": true}", sep, pid);
    sep = ", ";
  }
  for (int k = 1; k <= ENDED_KEPT; k++) {
    const GameEnd& end = g.ended[(g.ended_next + ENDED_KEPT - k) % ENDED_KEPT];
    if (!end.pid) continue;
    // A custom mission's screens left end the game with status 1, after a
    // flight as before one; a game that could not start its mission says
    // why on standard error, so status 1 is a failure only before a flight
    // and with a message.
    const bool failed = end.status != 0 && !(end.status == 1 && (end.flew || end.message.empty()));
    editor_appendf(&t, "%s{\"pid\": %ld, \"running\": false, \"status\": %d, \"flew\": %s, \"failed\": %s, "
                   "\"message\": ", sep, end.pid, end.status, end.flew ? "true" : "false", failed ? "true" : "false");
    editor_put_json_string(&t, end.message.data(), end.message.size());
    editor_append(&t, "}");
    sep = ", ";
  }
  editor_append(&t, "]}\n");
  editor_reply_json(r, 200, t);
}

int editor_free_game_slot() {
  for (int i = EDITOR_GAMES - 1; i >= 0; i--)
    if (!g.running[i]) return i;
  return -1;
}

void editor_set_game(int slot, long pid) {
  if (slot >= 0 && slot < EDITOR_GAMES) g.running[slot] = pid;
}

void editor_games_reset() {
  const std::string program = g.program;
  for (GameOutput& o : g.output)
    if (o.fd >= 0) close(o.fd);
  g = Games{};
  g.program = program;
}

void editor_set_game_program(const std::string& path) { g.program = path; }

PathsWriter editor_set_writer(PathsWriter writer) {
  PathsWriter old = g_writer;
  g_writer = writer ? writer : paths_replace_file;
  return old;
}

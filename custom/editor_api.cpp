#include "custom/editor_api.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/config.h"
#include "core/console.h"
#include "core/platform.h"
#include "core/process.h"
#include "core/verdict.h"
#include "custom/check.h"
#include "custom/compile.h"
#include "custom/custom.h"
#include "custom/json.h"
#include "custom/mission_file.h"

const EditorOptions* editor_options = nullptr;

namespace {

constexpr size_t READ_PIECE = 8192;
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

// A game's verdict is one short line; more than this is none.
constexpr size_t VERDICT_READ_MAX = 4096;

// A game's standard error comes through a pipe: passed on to ours as it
// comes, its last line kept for the page. Its verdict comes through another.
struct GameOutput {
  int fd = -1;
  std::string line;  // the line under way
  std::string last;  // the last whole line that was not empty
  int verdict_fd = -1;
};

struct Games {
  long table[PROCESS_TABLE] = {};  // process ids; 0 = free
  GameOutput output[PROCESS_TABLE];
  long running[EDITOR_GAMES] = {};
  EditorGameEnd ended[ENDED_KEPT];  // the latest at ended_next - 1
  int ended_next = 0;
  std::string program;  // "" = the program itself
};

// One of our standard streams as the service writes to it: what it could
// not take at once, not yet told, whether what went there last ended its
// line, and the first refusal of the stream. The log callback writes from
// CivetWeb's threads outside the context lock, so the outlets have a lock of
// their own (held only around writes that do not wait).
struct Outlet {
  ConsoleOutlet to;
  const char* whose;  // whose output the line of what was dropped names
  const char* stream;
  uint64_t dropped = 0;
  bool line_start = true;
  int refused = 0;
};

// What a thread that holds the context lock writes to one of the streams:
// kept, in its order, and passed on once a thread that holds no context lock
// writes there, at the latest when this one lets it go. Past the cap (more
// than one look at every running game reads) it is dropped and counted. The
// keeping has a lock of its own, never held over a write.
struct Deferred {
  std::string bytes;
  uint64_t past_cap = 0;
};
constexpr size_t DEFERRED_MAX = size_t(EDITOR_GAMES) * (LOOK_MAX + LAST_LOOK_MAX);

Games g;
PathsWriter g_writer = paths_replace_file;
std::mutex g_checks;
void (*g_check_hook)() = nullptr;
std::mutex g_outlets_lock;
Outlet g_outlets[2] = {{{STDOUT_FILENO}, "the editor's output", "standard output"},
                       {{STDERR_FILENO}, "the games' and the editor's output", "standard error"}};
std::mutex g_deferred_lock;
Deferred g_deferred[2];
thread_local bool t_deferring = false;
// The end's wait for a terminal's thread gives up after this long with
// nothing written (a terminal paused, or that nobody reads).
constexpr int FINISH_STALL_MS = 1000;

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
      if (!o->line.empty()) o->last.swap(o->line);
      o->line.clear();
    } else if (o->line.size() < LINE_MAX_BYTES) {
      o->line += bytes[i];
    }
  }
}

// Bytes on to a stream; what it cannot take at once is dropped, and said
// once output goes through there again. With taken, what it does not take
// is left to the caller instead (*taken says how many went). The outlets'
// lock is held. 0, or the error of a stream that refused them.
int pass_on(Outlet* out, const char* bytes, size_t n, size_t* taken = nullptr) {
  int error = 0;
  if (taken) *taken = 0;
  if (out->dropped) {
    char note[200];
    const int length =
        std::snprintf(note, sizeof note, "%smission editor: %llu bytes of %s were dropped (%s was not read)\n",
                      out->line_start ? "" : "\n", static_cast<unsigned long long>(out->dropped), out->whose,
                      out->stream);
    const size_t put = console_write_now(&out->to, note, size_t(length), &error);
    if (put < size_t(length)) {
      if (put) out->line_start = false;
      if (!taken) out->dropped += n;
      if (error && !out->refused) out->refused = error;
      return error;
    }
    out->dropped = 0;
    out->line_start = true;
  }
  const size_t put = console_write_now(&out->to, bytes, n, &error);
  if (put) out->line_start = bytes[put - 1] == '\n';
  if (taken) *taken = put;
  else out->dropped += n - put;
  if (error && !out->refused) out->refused = error;
  return error;
}

// Standard output's outlet and what is deferred for it first, standard error's second.
size_t stream_index(int fd) { return fd == STDOUT_FILENO ? 0 : 1; }
Outlet* outlet_of(int fd) { return &g_outlets[stream_index(fd)]; }

// What threads that hold the context lock kept for the stream, passed on
// first. The outlets' lock is held.
void pass_on_deferred(int fd) {
  Deferred kept;
  {
    const std::lock_guard<std::mutex> held(g_deferred_lock);
    std::swap(kept, g_deferred[stream_index(fd)]);
  }
  Outlet* out = outlet_of(fd);
  if (!kept.bytes.empty()) pass_on(out, kept.bytes.data(), kept.bytes.size());
  out->dropped += kept.past_cap;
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
    editor_output(STDERR_FILENO, piece, size_t(n));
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
std::string points_of(const CustomMission* m) {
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

int editor_output(int fd, const char* bytes, size_t length) {
  if (fd != STDOUT_FILENO && fd != STDERR_FILENO) return EBADF;
  if (t_deferring) {
    const std::lock_guard<std::mutex> held(g_deferred_lock);
    Deferred& kept = g_deferred[stream_index(fd)];
    const size_t room = DEFERRED_MAX - std::min(DEFERRED_MAX, kept.bytes.size());
    kept.bytes.append(bytes, std::min(length, room));
    kept.past_cap += length - std::min(length, room);
    return 0;
  }
  const std::lock_guard<std::mutex> held(g_outlets_lock);
  pass_on_deferred(fd);
  return pass_on(outlet_of(fd), bytes, length);
}

void editor_output_deferred(bool deferred) {
  t_deferring = deferred;
  if (deferred) return;
  const std::lock_guard<std::mutex> held(g_outlets_lock);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) pass_on_deferred(fd);
}

bool editor_output_whole(int fd, const char* bytes, size_t length, bool (*go_on)(), int* error) {
  *error = 0;
  if (fd != STDOUT_FILENO && fd != STDERR_FILENO) {
    *error = EBADF;
    return false;
  }
  Outlet* out = outlet_of(fd);
  std::unique_lock<std::mutex> held(g_outlets_lock);
  pass_on_deferred(fd);
  bool ready = false;  // the last look said the stream had room
  for (size_t put = 0;;) {
    size_t taken = 0;
    if (put < length) *error = pass_on(out, bytes + put, length - put, &taken);
    put += taken;
    // What a terminal's queue took is on the terminal once its thread wrote it.
    const size_t queued = *error ? 0 : console_outlet_wait(&out->to, put == length ? 100 : 0, &held, error);
    if (*error) return false;
    if (put == length && !queued) return true;
    if (!go_on()) return false;
    if (put == length) continue;
    held.unlock();
    if (ready && !taken) {
      platform_delay_ms(100);  // it said it had room, but less than a line end takes
    } else {
      pollfd look{out->to.fd, POLLOUT, 0};
      ready = poll(&look, 1, 100) == 1;
    }
    held.lock();
  }
}

int editor_output_finish(int fd) {
  if (fd != STDOUT_FILENO && fd != STDERR_FILENO) return EBADF;
  Outlet* out = outlet_of(fd);
  std::unique_lock<std::mutex> held(g_outlets_lock);
  pass_on_deferred(fd);
  int error = 0;
  for (size_t left = console_outlet_wait(&out->to, 0, &held, &error); left;) {
    const size_t now = console_outlet_wait(&out->to, FINISH_STALL_MS, &held, &error);
    if (now >= left) break;
    left = now;
  }
  if (error && !out->refused) out->refused = error;
  return out->refused;
}

size_t editor_output_queued(int fd) {
  if (fd != STDOUT_FILENO && fd != STDERR_FILENO) return 0;
  std::unique_lock<std::mutex> held(g_outlets_lock);
  int error = 0;
  return console_outlet_wait(&outlet_of(fd)->to, 0, &held, &error);
}

int editor_outputf(int fd, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  int error = 0;
  if (n > 0) {
    std::string text(size_t(n) + 1, '\0');  // a path may be long: never cut
    std::vsnprintf(text.data(), text.size(), format, again);
    error = editor_output(fd, text.data(), size_t(n));
  }
  va_end(again);
  return error;
}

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

std::unique_lock<std::mutex> editor_checks_lock() { return std::unique_lock<std::mutex>(g_checks); }

bool editor_mission_verdict(const char* path, const char* bytes, size_t length, std::string* message,
                            std::string* title, int* year_index, std::string* points) {
  const std::unique_lock<std::mutex> held = editor_checks_lock();
  if (g_check_hook) g_check_hook();
  std::unique_ptr<CustomMission> m(new (std::nothrow) CustomMission);
  char error[CUSTOM_MESSAGE_SIZE] = "";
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
  if (!g_writer(path.c_str(), q->body, q->length)) return editor_error(r, 500, "cannot write the file");
  int64_t mtime = 0;
  if (editor_plain_status(path.c_str(), &mtime) != 0) mtime = 0;
  EditorText t;
  editor_put_name_etag(&t, file_name, q->body, q->length, mtime);
  editor_append(&t, ", ");
  editor_put_validation(&t, q->verdict->valid, q->verdict->message.c_str());
  editor_append(&t, ", \"points\": ");
  editor_append(&t, q->verdict->points.c_str());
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
  EditorText t;
  editor_append(&t, "{");
  editor_put_validation(&t, q->verdict->valid, q->verdict->message.c_str());
  editor_append(&t, ", \"points\": ");
  editor_append(&t, q->verdict->points.c_str());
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

void editor_run_check(EditorRun* run, const char* body, size_t length) {
  *run = EditorRun{};
  run->refused = true;
  char error[8];
  JsonTree tree(json_parse(body, length, error, sizeof error));
  const JsonValue* mission = json_get(tree.get(), "mission");
  const JsonValue* mode = json_get(tree.get(), "mode");
  const bool fly = mode && mode->type == JSON_STRING && std::strcmp(mode->string, "fly") == 0;
  const bool explore = mode && mode->type == JSON_STRING && std::strcmp(mode->string, "explore") == 0;
  std::string file_name;
  if (!mission || mission->type != JSON_STRING || (!fly && !explore) ||
      !editor_mission_name_ok(mission->string, &file_name))
    return editor_error(&run->refusal, 400, RUN_USAGE);
  const std::string path = mission_path(file_name);
  if (editor_plain_status(path.c_str(), nullptr) != 0)
    return editor_error(&run->refusal, 404, "no such mission (save it first)");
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
    return editor_reply_json(&run->refusal, 422, t);
  }
  run->refused = false;
  run->fly = fly;
  run->path = path;
}

void editor_api_run(EditorResponse* r, const EditorRun& run) {
  if (run.refused) {
    *r = run.refusal;
    return;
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
  const char* option = run.fly ? "--custom-mission" : "--explore";
  args.push_back(option);
  args.push_back(run.path);
  if (editor_options->headless) args.push_back("--headless");
  // Nothing of ours waits in a stdio buffer for the game to write after:
  // the service's lines go out through editor_output at once.
  const long pid = editor_game_spawn(args);
  if (pid < 0) return editor_error(r, 500, "the game could not be started");
  editor_set_game(slot, pid);
  editor_outputf(STDOUT_FILENO, "mission editor: game %ld started: %s %s\n", pid, option, run.path.c_str());
  EditorText t;
  editor_appendf(&t, "{\"started\": true, \"mode\": \"%s\", \"pid\": %ld}\n", run.fly ? "fly" : "explore", pid);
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
    editor_outputf(STDERR_FILENO, "mission editor: too many games running\n");
    return -1;
  }
  // The game's standard error comes through a pipe of ours, its verdict
  // through another. SIGPIPE, ignored here, stays so in the game, which
  // thus outlives the editor.
  int output_fds[2], verdict_fds[2];
  if (pipe2(output_fds, O_CLOEXEC) != 0) {
    editor_outputf(STDERR_FILENO, "mission editor: cannot start the game (%s)\n", std::strerror(errno));
    return -1;
  }
  if (pipe2(verdict_fds, O_CLOEXEC) != 0) {
    editor_outputf(STDERR_FILENO, "mission editor: cannot start the game (%s)\n", std::strerror(errno));
    close(output_fds[0]);
    close(output_fds[1]);
    return -1;
  }
  const long pid = process_start(program, std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()),
                                 output_fds[1], verdict_fds[1]);
  const int spawn_error = errno;
  close(output_fds[1]);
  close(verdict_fds[1]);
  if (pid < 0) {
    close(output_fds[0]);
    close(verdict_fds[0]);
    editor_outputf(STDERR_FILENO, "mission editor: cannot start the game (%s)\n", std::strerror(spawn_error));
    return -1;
  }
  for (int fd : {output_fds[0], verdict_fds[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  g.table[free] = pid;
  g.output[free] = GameOutput{};
  g.output[free].fd = output_fds[0];
  g.output[free].verdict_fd = verdict_fds[0];
  return pid;
}

bool editor_game_poll(long pid, EditorGameEnd* end) {
  *end = EditorGameEnd{};
  end->pid = pid;
  for (int i = 0; i < PROCESS_TABLE; i++) {
    if (g.table[i] != pid || !pid) continue;
    bool signalled = false;
    if (!process_poll(pid, &end->status, &signalled)) return false;
    GameOutput& o = g.output[i];
    output_look(&o, LAST_LOOK_MAX);
    // What a process the game started still writes there goes nowhere.
    if (o.fd >= 0) close(o.fd);
    line_take(&o, "\n", 1);  // a last line without its line feed
    // The verdict was written before the game ended: it waits in the pipe.
    std::string line;
    char piece[READ_PIECE];
    while (line.size() <= VERDICT_READ_MAX) {
      const ssize_t n = read(o.verdict_fd, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      line.append(piece, size_t(n));
    }
    close(o.verdict_fd);
    Verdict verdict;
    const bool told = verdict_parse(line.data(), line.size(), &verdict);
    end->flew = told && verdict.flew;
    end->failed = !told || verdict.failed || signalled;
    if (signalled) {
      end->message = "killed by signal " + std::to_string(end->status - 128);
    } else if (end->failed && told && !verdict.message.empty()) {
      end->message = verdict.message;  // whole: a refusal keeps its reason (the verdict's line is bounded)
    } else if (end->failed) {
      end->message = o.last;
    }
    g.output[i] = GameOutput{};
    g.table[i] = 0;
    return true;
  }
  end->status = int(0xFFFFFFFFu);
  end->failed = true;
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
    EditorGameEnd end;
    if (!pid || !editor_game_poll(pid, &end)) continue;
    editor_outputf(STDOUT_FILENO, "mission editor: game %ld ended (%d)\n", pid, end.status);
    g.ended[g.ended_next] = end;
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
    const EditorGameEnd& end = g.ended[(g.ended_next + ENDED_KEPT - k) % ENDED_KEPT];
    if (!end.pid) continue;
    editor_appendf(&t, "%s{\"pid\": %ld, \"running\": false, \"status\": %d, \"flew\": %s, \"failed\": %s, "
                   "\"message\": ", sep, end.pid, end.status, end.flew ? "true" : "false",
                   end.failed ? "true" : "false");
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
    for (int fd : {o.fd, o.verdict_fd})
      if (fd >= 0) close(fd);
  g = Games{};
  g.program = program;
  const std::lock_guard<std::mutex> held(g_outlets_lock);
  // Each stream's road is made ready now, so that the service's first
  // line opens no descriptor.
  for (Outlet& out : g_outlets) {
    out.dropped = 0;
    out.line_start = true;
    out.refused = 0;
    console_outlet_ready(&out.to);
  }
  const std::lock_guard<std::mutex> deferred_held(g_deferred_lock);
  for (Deferred& kept : g_deferred) kept = Deferred{};
}

void editor_set_game_program(const std::string& path) { g.program = path; }

void editor_set_reopen_refused(bool refused) {
  const std::lock_guard<std::mutex> held(g_outlets_lock);
  console_set_reopen_refused(refused);
  for (Outlet& out : g_outlets) console_outlet_close(&out.to);  // each stream looked at again
}

PathsWriter editor_set_writer(PathsWriter writer) {
  PathsWriter old = g_writer;
  g_writer = writer ? writer : paths_replace_file;
  return old;
}

void editor_set_check_hook(void (*hook)()) { g_check_hook = hook; }

// The mission editor's HTTP service: the only code that talks to CivetWeb.
#include "custom/editor.h"

#include <civetweb.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/console.h"
#include "core/platform.h"
#include "custom/editor_api.h"
#include "custom/editor_list.h"
#include "custom/explore.h"
#include "custom/export.h"
#include "gameimage/mission.h"

namespace {

constexpr size_t BODY_MAX = 1048576;
constexpr size_t STATIC_CAP = 8388608;
constexpr size_t PATH_MAX_LENGTH = 511;
constexpr size_t KEY_MAX_LENGTH = 63;
constexpr size_t NAME_DECODED_MAX = 255;
const char* const EDITOR_WORKERS = "256";
// A request's body must have come this long after its handler started
// (CivetWeb's own request timeout bounds the headers before it).
constexpr std::chrono::seconds BODY_DEADLINE{10};
const char* const NOT_UNDERSTOOD = "not a request this server understands";
const char* const BAD_NAME = "a mission's name is 1 to 64 letters, digits, spaces, _ and -";
const char* const HEADERS =
    "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %lu\r\nConnection: close\r\nCache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\nContent-Security-Policy: default-src 'none'; script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action "
    "'none'; frame-ancestors 'none'\r\n\r\n";

struct StaticFile {
  const char* name;
  const char* type;
};
constexpr StaticFile STATIC_FILES[] = {
    {"index.html", "text/html; charset=utf-8"},    {"editor.css", "text/css; charset=utf-8"},
    {"editor.js", "text/javascript; charset=utf-8"}, {"server.js", "text/javascript; charset=utf-8"},
    {"model.js", "text/javascript; charset=utf-8"},  {"jsonschema.js", "text/javascript; charset=utf-8"},
    {"schema.js", "text/javascript; charset=utf-8"},
};

struct Service {
  char key[33] = "";
  std::atomic<int> port{0};
  std::atomic<uint8_t> stop{0};
  std::string world[3];
  bool world_cached[3] = {};
  // Keeps a mission's ETag test and its replace or removal together, in
  // place of the context lock.
  std::mutex files;
};

Service g;
void (*g_files_wait_hook)() = nullptr;
void (*g_answer_hook)(const char* path) = nullptr;

// The files lock of a save or removal; the hook is told when it is held
// by another and this one waits.
std::unique_lock<std::mutex> files_lock() {
  std::unique_lock<std::mutex> held(g.files, std::try_to_lock);
  if (held.owns_lock()) return held;
  if (g_files_wait_hook) g_files_wait_hook();
  held.lock();
  return held;
}

bool tracing() { return std::getenv("ZR_SERVER_TRACE") != nullptr; }

bool same_text_nocase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The value of the last header of that name; *twice when there are more.
const char* header_get(const mg_request_info* ri, const char* name, bool* twice) {
  const char* value = nullptr;
  int seen = 0;
  for (int i = 0; i < ri->num_headers; i++) {
    if (!ri->http_headers[i].name || !same_text_nocase(ri->http_headers[i].name, name)) continue;
    value = ri->http_headers[i].value ? ri->http_headers[i].value : "";
    seen++;
  }
  if (twice) *twice = seen > 1;
  return value;
}

bool host_ok(const char* text) {
  const int port = g.port.load();
  char a[32], b[32];
  std::snprintf(a, sizeof a, "127.0.0.1:%d", port);
  std::snprintf(b, sizeof b, "localhost:%d", port);
  return same_text_nocase(text, a) || same_text_nocase(text, b);
}

// All 32 characters compared, whatever the first difference.
bool key_ok(const char* text) {
  if (std::strlen(text) != 32 || !g.key[0]) return false;
  unsigned diff = 0;
  for (int i = 0; i < 32; i++) diff |= unsigned(uint8_t(text[i]) ^ uint8_t(g.key[i]));
  return diff == 0;
}

// CivetWeb's waits for a body's bytes end on a signal (its poll returns),
// so a timer that signals the reading thread from the deadline on cuts off
// a client that trickles, and mg_read can be asked for the whole body at
// once: what CivetWeb read with the headers and what the socket holds come
// in one call. The handler does nothing; it only has to be there, since
// the signal's default would end the process.
int wake_signal() { return SIGRTMIN; }  // a call in glibc, not a constant

void on_wake(int) {}

bool wake_handler_installed() {
  struct sigaction sa {};
  sa.sa_handler = on_wake;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the wait is to end
  return sigaction(wake_signal(), &sa, nullptr) == 0;
}

// The timer of one body's read: it signals this thread at the deadline
// and every 100 ms after (a signal that comes between two waits is missed,
// the next one is not), until the record goes.
struct BodyTimer {
  timer_t id{};
  bool armed = false;
  explicit BodyTimer(std::chrono::steady_clock::time_point deadline) {
    static const bool installed = wake_handler_installed();
    if (!installed) return;
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = wake_signal();
    ev._sigev_un._tid = pid_t(syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &ev, &id) != 0) return;
    armed = true;
    const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(1));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    itimerspec when{};
    when.it_value.tv_sec = time_t(ns / 1000000000);
    when.it_value.tv_nsec = long(ns % 1000000000);
    when.it_interval.tv_nsec = 100000000;
    if (timer_settime(id, 0, &when, nullptr) != 0) {
      timer_delete(id);
      armed = false;
    }
  }
  ~BodyTimer() {
    if (armed) timer_delete(id);  // a signal it had sent is taken before this returns
  }
  BodyTimer(const BodyTimer&) = delete;
  BodyTimer& operator=(const BodyTimer&) = delete;
};

// The body, read by the deadline: false when it is not all there by then,
// or the client ends or the timer cannot be had (no read is then safe from
// a client that trickles).
bool read_body(mg_connection* conn, char* body, size_t length, std::chrono::steady_clock::time_point deadline) {
  if (length == 0) return true;
  const BodyTimer timer(deadline);
  if (!timer.armed) return false;
  for (size_t got = 0; got < length;) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const int n = mg_read(conn, body + got, length - got);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

void send_response(mg_connection* conn, const EditorResponse& r) {
  const std::string& body = r.body.text;
  mg_printf(conn, HEADERS, r.status, mg_get_response_code_text(conn, r.status), r.content_type,
            static_cast<unsigned long>(body.size()));
  if (!body.empty()) mg_write(conn, body.data(), body.size());
}

void static_file(EditorResponse* r, const StaticFile& f) {
  EditorText file;
  const std::string path = editor_options->editor_dir + "/" + f.name;
  if (editor_read_plain_file(path.c_str(), STATIC_CAP, &file, nullptr) != 1)
    return editor_error(r, 500, "the editor's file cannot be read");
  r->status = 200;
  r->content_type = f.type;
  r->body = std::move(file);
}

void info(EditorResponse* r) {
  EditorText t;
  editor_append(&t, "{\"server\": true, \"version\": ");
  editor_put_json_string(&t, "v0.6.1", 6);
  editor_append(&t, ", \"years\": [1991, 1992, 1993], \"data_dir\": ");
  const EditorOptions& o = *editor_options;
  editor_put_json_string(&t, o.data_dir.data(), o.data_dir.size());
  editor_append(&t, ", \"missions_dir\": ");
  editor_put_json_string(&t, o.missions_dir.data(), o.missions_dir.size());
  editor_append(&t, ", \"markers_file\": ");
  editor_put_json_string(&t, o.markers_path.data(), o.markers_path.size());
  const std::string program = paths_program_file();
  if (!program.empty()) {
    editor_append(&t, ", \"program\": ");
    editor_put_json_string(&t, program.data(), program.size());
  }
  editor_append(&t, "}\n");
  editor_reply_json(r, 200, t);
}

// One year's map data, exported into memory once and kept. The export
// reads what the checks keep (the type table, the worlds): it is made
// before the context lock, under the checks' lock, which keeps the cache too.
// Why an export failed is handed to the caller, to print after that lock.
void world(EditorResponse* r, const char* year_text, std::string* why) {
  const int y = mission_year_index(year_text);
  if (y < 0) return editor_error(r, 404, MISSION_YEAR_WANTED);
  const std::unique_lock<std::mutex> held = editor_checks_lock();
  if (!g.world_cached[y]) {
    std::string text;
    if (!export_editor_year(&text, y, editor_options->missions_dir.c_str(), editor_options->markers_path.c_str(),
                            why)) {
      g.world[y].clear();
      return editor_error(r, 500, "cannot export the map data");
    }
    g.world[y] = std::move(text);
    g.world_cached[y] = true;
  }
  EditorText t;
  editor_append(&t, g.world[y].data(), g.world[y].size());
  editor_reply_json(r, 200, t);
}

// The rest of a /api/missions/ path decoded into a mission's file name.
bool mission_name(const char* rest, std::string* file_name) {
  std::string name;
  for (const char* p = rest; *p; p++) {
    char c = *p;
    if (c == '%') {
      auto hex = [](char h) {
        return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      };
      const int hi = p[1] ? hex(p[1]) : -1;
      const int lo = hi >= 0 && p[2] ? hex(p[2]) : -1;
      if (lo < 0) return false;
      c = char(hi * 16 + lo);
      p += 2;
      if (c == 0) return false;
    }
    name += c;
    if (name.size() >= NAME_DECODED_MAX) return false;
  }
  return editor_mission_name_ok(name, file_name);
}

void route(EditorResponse* r, const EditorRequest* q, const char* path) {
  const std::string method = q->method;
  const bool get = method == "GET";
  if (std::strncmp(path, "/api/", 5) != 0) {
    if (!get) return editor_error(r, 405, "GET only");
    if (std::strcmp(path, "/") == 0) return static_file(r, STATIC_FILES[0]);
    if (std::strcmp(path, "/editor-data.js") == 0) {
      r->status = 200;
      r->content_type = "text/javascript; charset=utf-8";
      return;
    }
    for (const StaticFile& f : STATIC_FILES)
      if (path[0] == '/' && std::strcmp(path + 1, f.name) == 0) return static_file(r, f);
    return editor_error(r, 404, "no such page");
  }
  auto wrong_method = [&] { editor_error(r, 405, "not this method"); };
  if (std::strcmp(path, "/api/info") == 0) return get ? info(r) : wrong_method();
  if (std::strncmp(path, "/api/world/", 11) == 0) return get ? void(*r = std::move(*q->made)) : wrong_method();
  if (std::strcmp(path, "/api/missions") == 0) return get ? void(*r = std::move(*q->made)) : wrong_method();
  if (std::strncmp(path, "/api/missions/", 14) == 0) {
    if (!get && method != "PUT" && method != "DELETE") return wrong_method();
    std::string file_name;
    if (!mission_name(path + 14, &file_name)) return editor_error(r, 400, BAD_NAME);
    if (get) return editor_mission_get(r, q, file_name);
    if (method == "PUT") return editor_mission_put(r, q, file_name);
    return editor_mission_delete(r, q, file_name);
  }
  if (std::strcmp(path, "/api/validate") == 0) return method == "POST" ? editor_validate(r, q) : wrong_method();
  if (std::strcmp(path, "/api/markers") == 0) {
    if (!get && method != "DELETE") return wrong_method();
    return editor_markers(r, !get, q->markers_lock_error);
  }
  if (std::strcmp(path, "/api/run") == 0) return method == "POST" ? editor_api_run(r, *q->run) : wrong_method();
  if (std::strcmp(path, "/api/games") == 0) return get ? editor_games(r) : wrong_method();
  if (std::strcmp(path, "/api/shutdown") == 0) {
    if (method != "POST") return wrong_method();
    r->stops = true;
    return editor_reply_literal(r, "{\"stopping\": true}\n");
  }
  editor_error(r, 404, "no such request");
}

// The context lock. What its holder writes meanwhile is written once it is
// let go, so that no request waits under it for a stream.
void context_lock(mg_context* ctx) {
  mg_lock_context(ctx);
  editor_output_deferred(true);
}

void context_unlock(mg_context* ctx) {
  mg_unlock_context(ctx);
  editor_output_deferred(false);
}

// The checks in their order, the body, then the route under the context lock.
void handle(mg_connection* conn, EditorResponse* r) {
  const auto deadline = std::chrono::steady_clock::now() + BODY_DEADLINE;
  const mg_request_info* ri = mg_get_request_info(conn);
  bool twice[4] = {};
  const char* host = header_get(ri, "Host", &twice[0]);
  const char* origin = header_get(ri, "Origin", &twice[1]);
  const char* key_header = header_get(ri, "X-Editor-Key", &twice[2]);
  const char* content_length = header_get(ri, "Content-Length", &twice[3]);
  const char* if_match = header_get(ri, "If-Match", nullptr);
  const char* if_none_match = header_get(ri, "If-None-Match", nullptr);
  const char* method = ri->request_method ? ri->request_method : "";
  const char* path = ri->request_uri;  // as sent: "../" is not resolved away
  if (twice[0] || twice[1] || twice[2] || twice[3] || std::strlen(method) > 7 || !path || path[0] != '/' ||
      std::strlen(path) > PATH_MAX_LENGTH || (if_match && std::strlen(if_match) > 39) ||
      (if_none_match && std::strlen(if_none_match) > 7) || (key_header && std::strlen(key_header) > KEY_MAX_LENGTH))
    return editor_error(r, 400, NOT_UNDERSTOOD);
  if (!host || !host_ok(host)) return editor_error(r, 403, "wrong Host");
  if (origin && (std::strncmp(origin, "http://", 7) != 0 || !host_ok(origin + 7)))
    return editor_error(r, 403, "wrong Origin");
  if (std::strncmp(path, "/api/", 5) == 0) {
    char query_key[KEY_MAX_LENGTH + 1] = "";
    const char* key = key_header;
    if (!key) {
      const char* query = ri->query_string ? ri->query_string : "";
      if (mg_get_var(query, std::strlen(query), "key", query_key, sizeof query_key) < 0) query_key[0] = 0;
      key = query_key;
    }
    if (!key_ok(key)) return editor_error(r, 401, "the session key is missing or wrong");
  }
  if (header_get(ri, "Transfer-Encoding", nullptr)) return editor_error(r, 411, "a Content-Length is needed");
  size_t length = 0;
  if (content_length) {
    const size_t digits = std::strlen(content_length);
    if (digits == 0 || std::strspn(content_length, "0123456789") != digits)
      return editor_error(r, 400, "not a Content-Length");
    if (digits > 7 || std::strtoul(content_length, nullptr, 10) > BODY_MAX) return editor_error(r, 413, "over 1 MB");
    length = std::strtoul(content_length, nullptr, 10);
  } else if (std::strcmp(method, "PUT") == 0 || std::strcmp(method, "POST") == 0) {
    return editor_error(r, 411, "a Content-Length is needed");
  }
  // Only the API's PUT and POST take a body. Any other request that brings
  // one is answered before a byte of it is read (and the connection closed),
  // so that no client, keyed or not, holds a worker by sending it slowly.
  const bool api = std::strncmp(path, "/api/", 5) == 0;
  if (length > 0 && !(api && (std::strcmp(method, "PUT") == 0 || std::strcmp(method, "POST") == 0))) {
    if (!api && std::strcmp(method, "GET") != 0) return editor_error(r, 405, "GET only");
    return editor_error(r, 413, "no body is taken here");
  }
  std::vector<char> body;
  try {
    body.resize(length + 1);
  } catch (const std::bad_alloc&) {
    return editor_error(r, 400, "the body is incomplete");
  }
  if (!read_body(conn, body.data(), length, deadline)) return editor_error(r, 400, "the body is incomplete");
  body[length] = 0;
  // What may take long is done before the context lock, so that no request
  // waits under it for another's work: a mission's parse and check (under
  // the checks' own lock), the list with the checks of its files (and its
  // look at the folder), a year's export.
  const bool get = std::strcmp(method, "GET") == 0;
  EditorVerdict verdict;
  EditorRun run;
  EditorResponse made;
  std::string file_name;
  if (get && std::strcmp(path, "/api/missions") == 0) {
    editor_mission_list(&made, editor_list_snapshot(editor_options->missions_dir));
  } else if (get && std::strncmp(path, "/api/world/", 11) == 0) {
    std::string why;
    world(&made, path + 11, &why);
    if (!why.empty()) editor_outputf(STDERR_FILENO, "%s\n", why.c_str());
  } else if ((std::strcmp(method, "POST") == 0 && std::strcmp(path, "/api/validate") == 0) ||
             (std::strcmp(method, "PUT") == 0 && std::strncmp(path, "/api/missions/", 14) == 0 &&
              mission_name(path + 14, &file_name) && editor_utf8_check(body.data(), length))) {
    verdict.valid = editor_mission_verdict(nullptr, body.data(), length, &verdict.message, nullptr, nullptr,
                                           &verdict.points);
  } else if (std::strcmp(method, "POST") == 0 && std::strcmp(path, "/api/run") == 0) {
    editor_run_check(&run, body.data(), length);
  }
  // Clearing the markers waits for a game's drop to end, for a bounded
  // time: before the lock too, so that the wait holds up no other request.
  PathsLock markers_lock;
  int markers_lock_error = 0;
  if (std::strcmp(method, "DELETE") == 0 && std::strcmp(path, "/api/markers") == 0 &&
      !explore_markers_lock(editor_options->markers_path.c_str(), &markers_lock))
    markers_lock_error = errno;
  const EditorRequest q{method, if_match, if_none_match, body.data(), length, markers_lock_error,
                        &verdict, &run, &made};
  // What touches only files (a mission read, saved or removed, the markers
  // file, the page's own files) and none of the service's state is answered
  // outside the context lock, so that a disk slow to read or to write and
  // sync holds up no other request.
  const bool files_only = std::strncmp(path, "/api/", 5) != 0 || std::strncmp(path, "/api/missions/", 14) == 0 ||
                          std::strcmp(path, "/api/markers") == 0;
  if (files_only) {
    if (g.stop) return editor_error(r, 500, "stopping");
    std::unique_lock<std::mutex> held;
    if (std::strncmp(path, "/api/missions/", 14) == 0 && !get) held = files_lock();
    return route(r, &q, path);
  }
  mg_context* ctx = mg_get_context(conn);
  context_lock(ctx);
  if (g.stop) {
    editor_error(r, 500, "stopping");
  } else {
    route(r, &q, path);
  }
  context_unlock(ctx);
}

int editor_request(mg_connection* conn, void*) {
  // The connection ends with the answer: CivetWeb would otherwise read
  // whatever the request's body still holds first, however slowly it comes.
  mg_disable_connection_keep_alive(conn);
  EditorResponse r;
  handle(conn, &r);
  if (g_answer_hook) g_answer_hook(mg_get_request_info(conn)->local_uri);
  send_response(conn, r);
  // Only now: CivetWeb stops sending what is not yet sent once it stops, and
  // Close's answer would reach the page cut short.
  if (r.stops) g.stop = 1;
  return r.status;
}

// CivetWeb's own refusals get the same headers and a JSON body.
int editor_http_error(mg_connection* conn, int status, const char* message) {
  EditorResponse r;
  editor_error(&r, status, message && *message ? message : "not a request this server understands");
  send_response(conn, r);
  return 0;
}

// CivetWeb's log, with any session key in it masked.
int editor_log(const mg_connection*, const char* message) {
  if (!tracing()) return 1;
  std::string text = message ? message : "";
  for (size_t at = text.find("key="); at != std::string::npos; at = text.find("key=", at + 4)) {
    size_t end = at + 4;
    while (end < text.size() && text[end] != '&' && text[end] != ' ' && text[end] != '"') end++;
    text.replace(at + 4, end - at - 4, "***");
  }
  const std::string line = "civetweb: " + text + "\n";
  editor_output(STDERR_FILENO, line.data(), line.size());
  return 1;
}

// Until one of the games writes (its standard error comes through us, and
// is passed on at once) or ms have gone by.
void wait_for_games(const std::vector<int>& outputs, int ms) {
  if (outputs.empty()) return platform_delay_ms(uint32_t(ms));
  std::vector<pollfd> set;
  for (int fd : outputs) set.push_back(pollfd{fd, POLLIN, 0});
  while (poll(set.data(), set.size(), ms) < 0 && errno == EINTR) {
  }
}

// The browser is sent to the address by a page of the editor folder that
// only this user can read, so that the key is on no process's command line.
std::string write_redirect(const std::string& address) {
  const std::string path = editor_options->editor_dir + "/open-editor.html";
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  const std::string page = "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" content=\"0; url=" +
                           address + "\">\n<title>Mission editor</title>\n<a href=\"" + address +
                           "\">Mission editor</a>\n";
  const bool ok = write(fd, page.data(), page.size()) == ssize_t(page.size());
  close(fd);
  if (!ok) {
    unlink(path.c_str());
    return "";
  }
  return path;
}

}  // namespace

int editor_serve(const EditorOptions* options) {
  editor_options = options;
  g.stop = 0;
  g.port = 0;
  for (int y = 0; y < 3; y++) {
    g.world[y].clear();
    g.world_cached[y] = false;
  }
  editor_games_reset();
  editor_list_forget();
  uint8_t bytes[16];
  if (!editor_random_bytes(bytes, sizeof bytes)) {
    editor_outputf(STDERR_FILENO, "mission editor: no random numbers for the session key\n");
    return 1;
  }
  for (int i = 0; i < 16; i++) std::snprintf(g.key + 2 * i, 3, "%02x", bytes[i]);

  // A client or a game's pipe that goes away is a failed write here, not
  // the end of the editor; the games started from here keep it so too.
  signal(SIGPIPE, SIG_IGN);
  // Each worker that allocates gets a malloc arena of its own, and a large
  // block freed (a body, a file, a year's map data) stays in it for the
  // next: under a steady load the memory grew with the arenas to many times
  // what the requests hold. A few arenas for all the workers, and blocks
  // from 128 KiB up handed back to the system as they are freed.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mg_init_library(0);
  mg_callbacks callbacks{};
  callbacks.log_message = editor_log;
  callbacks.http_error = editor_http_error;
  const std::string listen = "127.0.0.1:" + std::to_string(options->port);
  // The access_control options stay empty: CivetWeb's defaults would answer
  // any preflight with Access-Control-Allow-Origin: *. A worker waits for a
  // connection's head for up to the request timeout, whoever connects, so
  // there are enough of them that a few hundred connections that send
  // nothing leave the page's requests a worker.
  const char* settings[] = {"listening_ports", listen.c_str(), "num_threads", EDITOR_WORKERS, "connection_queue", "64",
                            "request_timeout_ms", "5000", "max_request_size", "16384", "enable_keep_alive", "no",
                            "decode_url", "no", "enable_directory_listing", "no", "access_control_allow_origin", "",
                            "access_control_allow_methods", "", "access_control_allow_headers", "", nullptr};
  mg_context* ctx = mg_start(&callbacks, nullptr, settings);
  mg_server_port ports[1] = {};
  if (!ctx || mg_get_server_ports(ctx, 1, ports) != 1) {
    editor_outputf(STDERR_FILENO, "mission editor: cannot listen on 127.0.0.1:%d%s\n", options->port,
                   options->port ? " (in use? --editor-port 0 picks a free one)" : "");
    if (ctx) mg_stop(ctx);
    mg_exit_library();
    g.key[0] = 0;
    return 1;
  }
  g.port = ports[0].port;
  mg_set_request_handler(ctx, "/api/", editor_request, nullptr);
  mg_set_request_handler(ctx, "/**", editor_request, nullptr);
  // Graceful stop first: the handler never takes a Ctrl+C for the end of the run.
  console_enable_graceful_stop();
  console_install_ctrl_handler();

  const std::string address = "http://127.0.0.1:" + std::to_string(g.port.load()) + "/?key=" + g.key;
  // Nobody can use a service whose address and key went nowhere. The banner
  // alone waits for standard output (a pipe someone filled, a terminal
  // paused with Ctrl+S) until it has taken all of it; Ctrl+C ends the wait,
  // and a stream that refuses it stops the service at once.
  const std::string banner = "\n  Mission editor: " + address +
                             "\n  (Ctrl+C or the editor's Close button to stop)\n\n  missions: " +
                             options->missions_dir + "\n";
  int shown_error = 0;
  const bool shown = editor_output_whole(STDOUT_FILENO, banner.data(), banner.size(),
                                         [] { return !g.stop && !console_stop_requested(); }, &shown_error);
  std::string redirect;
  if (shown && options->open_browser) {
    redirect = write_redirect(address);
    const std::string url = "file://" + redirect;
    if (std::getenv("ZR_OPEN_TRACE")) {
      editor_outputf(STDERR_FILENO, "open-url: %s\n", redirect.empty() ? "(none)" : url.c_str());
    } else if (redirect.empty() || !platform_open_url(url.c_str())) {
      editor_outputf(STDERR_FILENO, "mission editor: no browser could be opened; open the address above yourself\n");
    }
  }
  while (shown && !g.stop && !console_stop_requested()) {
    context_lock(ctx);
    const std::vector<int> outputs = editor_game_outputs();
    context_unlock(ctx);
    // A pipe that a request closes meanwhile only ends the wait early.
    wait_for_games(outputs, 100);
    context_lock(ctx);
    editor_reap_games();
    context_unlock(ctx);
  }
  mg_stop(ctx);
  mg_exit_library();
  editor_reap_games();
  if (!redirect.empty()) unlink(redirect.c_str());
  g.key[0] = 0;
  g.port = 0;
  if (!shown) {
    if (shown_error) {
      editor_outputf(STDERR_FILENO, "cannot write standard output: %s\n", std::strerror(shown_error));
      console_stdout_failure_told();
    } else {
      editor_outputf(STDERR_FILENO, "mission editor: stopped before standard output took its address\n");
    }
    editor_output_finish(STDERR_FILENO);
    return 1;
  }
  editor_outputf(STDOUT_FILENO, "mission editor: stopped\n");
  // A standard output whose reader has gone, at the end or before it, fails
  // the run; bytes that a full one could not take were only counted.
  const int refused = editor_output_finish(STDOUT_FILENO);
  if (refused) {
    editor_outputf(STDERR_FILENO, "cannot write standard output: %s\n", std::strerror(refused));
    console_stdout_failure_told();
  }
  editor_output_finish(STDERR_FILENO);
  return refused ? 1 : 0;
}

int editor_bound_port() { return g.port.load(); }

const char* editor_session_key() { return g.key; }

void editor_request_stop() { g.stop = 1; }

bool editor_stopping() { return g.stop != 0; }

void editor_set_answer_hook(void (*hook)(const char* path)) { g_answer_hook = hook; }

void editor_set_files_wait_hook(void (*hook)()) { g_files_wait_hook = hook; }

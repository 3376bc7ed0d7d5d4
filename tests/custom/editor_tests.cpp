// The mission editor's service on a free port, spoken to over raw sockets:
// the checks in their order, every route, CivetWeb's own answers, the fixed
// headers, the missions' preconditions and names, saves, runs and many
// saves at once.
#include "custom/editor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/archive.h"
#include "core/config.h"
#include "custom/check.h"
#include "custom/custom.h"
#include "custom/editor_api.h"
#include "custom/editor_list.h"
#include "custom/editor_text.h"
#include "custom/json.h"
#include "custom/score.h"
#include "gameimage/exe.h"
#include "synthgame/custom_data.h"
#include "tests/flight/flight_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct Reply {
  int status = 0;
  std::vector<std::string> header_lines;  // after the status line
  std::string body;
  std::string error() const;  // the "error" of a JSON body
};

std::string Reply::error() const {
  char message[200];
  JsonTree tree(json_parse(body.data(), body.size(), message, sizeof message));
  const JsonValue* e = json_get(tree.get(), "error");
  return e && e->type == JSON_STRING ? e->string : "";
}

Reply send_raw(int port, const std::string& request) {
  Reply r;
  const std::string all = http_exchange(port, request);
  const size_t end = all.find("\r\n\r\n");
  if (end == std::string::npos || all.compare(0, 9, "HTTP/1.1 ") != 0) return r;
  r.status = std::atoi(all.c_str() + 9);
  r.body = all.substr(end + 4);
  for (size_t at = all.find("\r\n") + 2; at < end;) {
    const size_t next = all.find("\r\n", at);
    r.header_lines.push_back(all.substr(at, next - at));
    at = next + 2;
  }
  return r;
}

// The entries of a GET /api/games answer (empty when it is not one).
struct GameSeen {
  long pid = 0;
  bool running = false;
  int status = 0;
  bool flew = false;
  bool failed = false;
  std::string message;
};

std::vector<GameSeen> games_of(const std::string& body) {
  std::vector<GameSeen> seen;
  char error[200];
  JsonTree tree(json_parse(body.data(), body.size(), error, sizeof error));
  const JsonValue* list = json_get(tree.get(), "games");
  for (int i = 0; list && list->type == JSON_LIST && i < list->count; i++) {
    const JsonValue* e = &list->items[i];
    const auto number = [&](const char* key) {
      const JsonValue* v = json_get(e, key);
      return v && v->type == JSON_NUMBER ? v->number : -1;
    };
    const auto boolean = [&](const char* key) {
      const JsonValue* v = json_get(e, key);
      return v && v->type == JSON_BOOL && v->boolean;
    };
    const JsonValue* message = json_get(e, "message");
    seen.push_back(GameSeen{long(number("pid")), boolean("running"), int(number("status")), boolean("flew"),
                            boolean("failed"), message && message->type == JSON_STRING ? message->string : ""});
  }
  return seen;
}

// A mission of 1993 with every way of placing a point: x and z, at a place
// (Vessa, or the given one), near an object, near the start (an air base,
// or the given start), and a chain of ten objects each near the one before,
// which the game follows only eight deep.
std::string every_way_mission(const char* start = "Morlund", const char* place = "Vessa") {
  std::string chain = "{\"id\": \"c1\", \"type\": \"Scout car\", \"x\": 100000, \"z\": 100000}";
  for (int k = 2; k <= 10; k++)
    chain += ", {\"id\": \"c" + std::to_string(k) + "\", \"type\": \"Scout car\", \"near\": \"c" +
             std::to_string(k - 1) + "\", \"dx\": 100, \"dz\": 100}";
  return std::string("{\"format\": 1, \"title\": \"Every way\", \"year\": 1993, \"start\": {\"airbase\": \"") + start +
         "\"}, \"landing\": {\"airbase\": \"Halvreth Field\"}, \"populate\": false,\n"
         "\"waypoints\": [{\"name\": \"North\", \"near\": \"start\", \"dz\": 30000}, "
         "{\"name\": \"Ford\", \"location\": \"Karn Ford\"}],\n"
         "\"objects\": [{\"id\": \"tank\", \"type\": \"Battle tank\", \"x\": 150000, \"z\": 60000, \"target\": true},\n"
         "{\"id\": \"depot\", \"type\": \"Hangar\", \"location\": \"" +
         place +
         "\", \"dx\": 300},\n"
         "{\"id\": \"guard\", \"type\": \"Battle tank\", \"near\": \"depot\", \"dx\": -2000, \"dz\": 500},\n"
         "{\"id\": \"scout\", \"type\": \"Scout car\", \"near\": \"start\", \"dx\": 1000, \"dz\": 6000},\n"
         "{\"id\": \"wing\", \"type\": \"Fighter\", \"near\": \"scout\", \"dx\": 500},\n"
         "{\"id\": \"friend\", \"type\": \"Fighter\", \"x\": 120000, \"z\": 60000, \"friendly\": true},\n" +
         chain +
         "],\n"
         "\"objectives\": [{\"type\": \"destroy\"}], \"briefing\": \"b\", "
         "\"debriefing\": {\"success\": \"s\", \"failure\": \"f\"}}";
}

// A point of a validation answer's "points": where the game puts it, or why
// it cannot be told; and the side of an object.
struct Answered {
  bool placed = false;
  int x = 0, z = 0;
  std::string name, reason, side;
};

Answered answered(const JsonValue* v) {
  Answered a;
  const auto text = [&](const char* key) {
    const JsonValue* s = json_get(v, key);
    return s && s->type == JSON_STRING ? std::string(s->string) : "";
  };
  const JsonValue* x = json_get(v, "x");
  const JsonValue* z = json_get(v, "z");
  a.placed = x && z && x->type == JSON_NUMBER && z->type == JSON_NUMBER;
  if (a.placed) a.x = int(x->number), a.z = int(z->number);
  a.name = text("name");
  a.reason = text("reason");
  a.side = text("side");
  return a;
}

// The answered points of a list of "points" ("objects" or "waypoints").
std::vector<Answered> answered_list(const JsonValue* points, const char* list) {
  std::vector<Answered> out;
  const JsonValue* l = json_get(points, list);
  for (int i = 0; l && l->type == JSON_LIST && i < l->count; i++) out.push_back(answered(&l->items[i]));
  return out;
}

// Every answer carries exactly these headers, and nothing for other origins.
void expect_fixed_headers(const Reply& r, const std::string& what) {
  ASSERT_EQ(r.header_lines.size(), 9u) << what;
  EXPECT_EQ(r.header_lines[0].compare(0, 14, "Content-Type: "), 0) << what;
  EXPECT_EQ(r.header_lines[1], "Content-Length: " + std::to_string(r.body.size())) << what;
  const std::vector<std::string> fixed = {
      "Connection: close",
      "Cache-Control: no-store",
      "X-Content-Type-Options: nosniff",
      "X-Frame-Options: DENY",
      "Referrer-Policy: no-referrer",
      "Cross-Origin-Resource-Policy: same-origin",
      "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src "
      "'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  };
  for (size_t k = 0; k < fixed.size(); k++) EXPECT_EQ(r.header_lines[k + 2], fixed[k]) << what;
  for (const std::string& line : r.header_lines) EXPECT_EQ(line.find("Access-Control"), std::string::npos) << what;
}

// The bytes of its stack that fn takes, run on a thread whose stack of
// size bytes is filled with a pattern first (the thread's own descriptor
// and TLS at its top count too, as they do on a worker of the service).
__attribute__((no_sanitize_address)) size_t untouched_bytes(const unsigned char* at, size_t size) {
  size_t n = 0;
  while (n < size && at[n] == 0xA5) n++;
  return n;
}

void* run_function(void* fn) {
  (*static_cast<const std::function<void()>*>(fn))();
  return nullptr;
}

size_t stack_taken(const std::function<void()>& fn, size_t size = 1 << 20) {
  void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return size;
  std::memset(stack, 0xA5, size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, size);
  pthread_t thread;
  size_t taken = size;
  if (pthread_create(&thread, &attr, run_function, const_cast<std::function<void()>*>(&fn)) == 0) {
    pthread_join(thread, nullptr);
    taken = size - untouched_bytes(static_cast<const unsigned char*>(stack), size);
  }
  pthread_attr_destroy(&attr);
  munmap(stack, size);
  return taken;
}

// Texts nested as deep as the reader goes: n objects or lists around the
// innermost value.
std::string nested_objects(int n, const std::string& inner) {
  std::string text;
  for (int k = 0; k < n; k++) text += "{\"a\":";
  return text + inner + std::string(inner.empty() ? 0 : size_t(n), '}');
}
std::string nested_lists(int n, const std::string& inner) {
  return std::string(size_t(n), '[') + inner + std::string(size_t(n), ']');
}

// The UTF-8 rule of the answers, and the JSON strings that follow it.
TEST(EditorText, Utf8CheckAndJsonStrings) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
    std::string json;
  };
  const Case cases[] = {
      {"plain text", "abc", true, "\"abc\""},
      {"quotes, backslashes, controls", "a\"b\\c\n\x01\x1f", true, "\"a\\\"b\\\\c\\u000a\\u0001\\u001f\""},
      {"a NUL byte", std::string("a\0b", 3), true, "\"a\\u0000b\""},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true,
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"a latin-1 byte", "caf\xe9", false, "\"caf?\""},
      {"one bad byte makes every high byte '?'", "\xc3\xa9 \xff", false, "\"?? ?\""},
      {"overlong lead C0", "\xc0\x80", false, "\"??\""},
      {"lead C1", "\xc1\xbf", false, "\"??\""},
      {"E0 needs A0 and up", "\xe0\x9f\x80", false, "\"???\""},
      {"E0 A0 80", "\xe0\xa0\x80", true, "\"\xe0\xa0\x80\""},
      {"ED A0: a surrogate", "\xed\xa0\x80", false, "\"???\""},
      {"F0 needs 90 and up", "\xf0\x8f\xbf\xbf", false, "\"????\""},
      {"F4 90: past U+10FFFF", "\xf4\x90\x80\x80", false, "\"????\""},
      {"F5 lead", "\xf5\x80\x80\x80", false, "\"????\""},
      {"a lone continuation", "\x80", false, "\"?\""},
      {"cut short at the end", "ab\xe2\x82", false, "\"ab??\""},
      {"a continuation that is not", "\xc3\x41", false, "\"?A\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor_utf8_check(c.bytes.data(), c.bytes.size()), c.utf8) << c.what;
    EditorText t;
    editor_put_json_string(&t, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(t.text, c.json) << c.what;
  }
  // A formatted piece is cut at 511 characters; a failed text takes nothing more.
  EditorText t;
  editor_appendf(&t, "%s", std::string(600, 'x').c_str());
  EXPECT_EQ(t.text, std::string(511, 'x'));
  t.failed = true;
  editor_append(&t, "more");
  editor_put_json_string(&t, "more", 4);
  EXPECT_EQ(t.text.size(), 511u);
  EditorResponse r;
  editor_reply_json(&r, 200, t);
  EXPECT_EQ(r.status, 500);
  EXPECT_STREQ(r.content_type, "text/plain");
  EXPECT_EQ(r.body.text, "out of memory");
}

// A pipe that stands in for one of our standard streams while it is taken:
// only the test's own end, which it reads when it chooses, never waits; the
// stream's end waits, as a pipe's does.
class UnreadPipe {
 public:
  explicit UnreadPipe(int stream) : stream_(stream), saved_(dup(stream)) {
    if (pipe2(fds_, O_CLOEXEC) == 0) fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~UnreadPipe() {
    give_back();
    for (int fd : {fds_[0], fds_[1], saved_})
      if (fd >= 0) close(fd);
  }
  UnreadPipe(const UnreadPipe&) = delete;
  UnreadPipe& operator=(const UnreadPipe&) = delete;
  bool ok() const { return fds_[0] >= 0 && saved_ >= 0; }
  int writer() const { return fds_[1]; }
  void take() { dup2(fds_[1], stream_); }
  void give_back() {
    if (saved_ >= 0) dup2(saved_, stream_);
  }
  std::string drain() {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    return got;
  }

 private:
  int stream_;
  int saved_;
  int fds_[2] = {-1, -1};
};

// Long texts compared: a failure shows where they part.
testing::AssertionResult same_text(const std::string& got, const std::string& wanted) {
  if (got == wanted) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) at++;
  const size_t from = at < 60 ? 0 : at - 60;
  return testing::AssertionFailure() << got.size() << " bytes where " << wanted.size() << " were wanted, parting at "
                                     << at << ":\n  got    ..." << got.substr(from, 120) << "\n  wanted ..."
                                     << wanted.substr(from, 120);
}

// What a stream that drops what it cannot hold shows of whole, then tail:
// pieces of whole in their order, each gap said by the line "mission
// editor: N bytes of WHOSE were dropped (STREAM was not read)" of its
// length once output goes through again, on a line of its own. The pieces
// as got holds them, when they are so (a terminal may take more once it has
// said it is full, so there may be more than one gap); "" when not, or when
// nothing was dropped.
std::string dropped_pieces(const std::string& got, const std::string& whole, const std::string& tail,
                           const std::string& note_tail, size_t from = 0, size_t at = 0, bool line_start = true) {
  const std::string counted = "mission editor: ";
  const size_t note = got.find(counted, from);
  if (note == std::string::npos) {
    const std::string rest = whole.substr(std::min(at, whole.size())) + tail;
    return from > 0 && at <= whole.size() && got.compare(from, std::string::npos, rest) == 0 ? got : "";
  }
  char* end = nullptr;
  const size_t n = std::strtoul(got.c_str() + note + counted.size(), &end, 10);
  if (n == 0 || std::string(end).compare(0, note_tail.size(), note_tail) != 0) return "";
  const size_t next = size_t(end - got.c_str()) + note_tail.size();
  const std::string shown = got.substr(from, note - from);
  // The piece, and the line end the note puts after a piece without one.
  for (const size_t length : {shown.size(), shown.size() - std::min<size_t>(1, shown.size())}) {
    if (at + length > whole.size()) continue;
    const std::string piece = whole.substr(at, length);
    const bool ended = piece.empty() ? line_start : piece.back() == '\n';
    if (piece + (ended ? "" : "\n") == shown && !dropped_pieces(got, whole, tail, note_tail, next, at + length + n).empty())
      return got;
  }
  return "";
}

// A terminal that stands in for one of our standard streams while it is
// taken: nothing reads it until the test does.
class UnreadTerminal {
 public:
  explicit UnreadTerminal(int stream) : stream_(stream), saved_(dup(stream)) {}
  ~UnreadTerminal() {
    give_back();
    if (saved_ >= 0) close(saved_);
  }
  UnreadTerminal(const UnreadTerminal&) = delete;
  UnreadTerminal& operator=(const UnreadTerminal&) = delete;
  bool ok() const { return pty_.ok() && saved_ >= 0; }
  void take() { dup2(pty_.terminal(), stream_); }
  void give_back() {
    if (saved_ >= 0) dup2(saved_, stream_);
  }
  std::string fill() { return pty_.fill(); }
  std::string drain() { return pty_.drain(); }

 private:
  PseudoTerminal pty_;
  int stream_;
  int saved_;
};

// A request held inside one of the service's hooks until the test opens
// the gate.
struct Gate {
  std::atomic<bool> held{false}, open{false};
  void reset() {
    held = false;
    open = false;
  }
  void hold() {
    held = true;
    open.wait(false);
  }
  void let_go() {
    open = true;
    open.notify_all();
  }
};

// One service for the whole suite (CivetWeb takes seconds to stop).
class EditorService : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempDir;
    custom_checks_reset();
    archive_close();
    ASSERT_EQ(archive_open(synth_game_dir().c_str()), 0);
    ASSERT_EQ(exe_image_load(synth_game_dir().c_str()), 0);
    options_.editor_dir = home_->file("editor");
    options_.missions_dir = home_->file("missions");
    options_.markers_path = home_->file("explore-markers.json");
    options_.data_dir = synth_game_dir();
    options_.settings_path = home_->file("settings.ini");
    options_.headless = true;
    mkdir(options_.editor_dir.c_str(), 0777);
    mkdir(options_.missions_dir.c_str(), 0777);
    for (const char* name : {"index.html", "editor.css", "editor.js", "server.js", "model.js", "jsonschema.js"})
      write_text(options_.editor_dir + "/" + name, std::string("page file ") + name);
    thread_ = new std::thread([] { status_ = editor_serve(&options_); });
    wait_until([] { return editor_bound_port() != 0; });
    port_ = editor_bound_port();
    key_ = editor_session_key();
  }
  static void TearDownTestSuite() {
    editor_request_stop();
    thread_->join();
    delete thread_;
    delete home_;
    editor_set_game_program("");
    custom_checks_reset();
    archive_close();
    exe_image_free();
  }
  void SetUp() override { ASSERT_NE(port_, 0); }

  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
  std::string key_header() const { return "X-Editor-Key: " + key_ + "\r\n"; }
  // A request with the right Host and key and these extra header lines.
  Reply call(const std::string& method, const std::string& path, const std::string& headers = "",
             const std::string& body = "", bool length = true) {
    std::string request = method + " " + path + " HTTP/1.1\r\n" + host() + key_header() + headers;
    if (length && (!body.empty() || method == "PUT" || method == "POST"))
      request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return send_raw(port_, request + "\r\n" + body);
  }
  std::string mission_file(const std::string& name) { return options_.missions_dir + "/" + name; }
  // The run route starts the shell script NAME.sh in place of the game; the
  // mission NAME is the synthetic convoy. Its path.
  std::string stub_game(const std::string& name, const std::string& script) {
    const std::string path = home_->file(name + ".sh");
    write_text(path, script);
    chmod(path.c_str(), 0755);
    editor_set_game_program(path);
    write_text(mission_file(name + ".json"), synth_custom_convoy_json());
    return path;
  }
  // A request on a thread of its own: one that is not answered by the
  // deadline is named in *waited, and the pipes that the service writes to
  // are drained until it is.
  template <class Stream>
  Reply call_or_drain(const std::string& method, const std::string& path, const std::string& body,
                      const std::vector<Stream*>& pipes, std::vector<std::string>* waited) {
    std::atomic<bool> done{false};
    Reply r;
    std::thread request([&] {
      r = call(method, path, "", body);
      done = true;
    });
    if (!wait_until([&] { return done.load(); })) {
      waited->push_back(method + " " + path);
      while (!done)
        for (Stream* pipe : pipes) pipe->drain();
    }
    request.join();
    return r;
  }
  // A GET asked while another request is held at *gate, on a thread of its
  // own: one that is not answered by the deadline is named, and lets the
  // held request go (and the test fail) rather than hanging the test.
  Reply get_while_held(const std::string& path, Gate* gate, const char* held) {
    std::atomic<bool> done{false};
    Reply r;
    std::thread request([&] {
      r = call("GET", path);
      done = true;
    });
    EXPECT_TRUE(wait_until([&] { return done.load(); })) << path << " waits for the " << held;
    if (!done) gate->let_go();
    request.join();
    return r;
  }
  // A flight of the mission started by the run route, and how the game
  // ended as GET /api/games then says; ask makes each request.
  using Ask = std::function<Reply(const std::string& method, const std::string& path, const std::string& body)>;
  GameSeen run_to_end(const std::string& mission, const Ask& ask, const std::string& mode = "fly") {
    const Reply run = ask("POST", "/api/run", "{\"mode\": \"" + mode + "\", \"mission\": \"" + mission + "\"}");
    const size_t at = run.body.find("\"pid\": ");
    const long pid = run.status == 200 && at != std::string::npos ? std::atol(run.body.c_str() + at + 7) : 0;
    GameSeen end;
    EXPECT_TRUE(pid && wait_until([&] {
                  for (const GameSeen& e : games_of(ask("GET", "/api/games", "").body))
                    if (e.pid == pid && !e.running) end = e;
                  return end.pid != 0;
                }))
        << run.body;
    return end;
  }

  static inline TempDir* home_ = nullptr;
  static inline EditorOptions options_;
  static inline std::thread* thread_ = nullptr;
  static inline int status_ = -1;
  static inline int port_ = 0;
  static inline std::string key_;
};

TEST_F(EditorService, ChecksRoutesAndCivetWebsOwnAnswersInOrder) {
  const std::string port = std::to_string(port_);
  const std::string h = host(), k = key_header();
  struct Case {
    const char* what;
    std::string request;
    int status;
    std::string error;  // "" = no error body expected
  };
  const Case cases[] = {
      // The headers first: even a wrong Host comes second to a doubled one.
      {"Content-Length twice", "POST /api/validate HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx",
       400, "not a request this server understands"},
      {"Origin twice", "GET / HTTP/1.1\r\n" + h + "Origin: a\r\nOrigin: b\r\n\r\n", 400,
       "not a request this server understands"},
      {"a path past 511", "GET /" + std::string(511, 'a') + " HTTP/1.1\r\n" + h + "\r\n", 400,
       "not a request this server understands"},
      {"a path of 511", "GET /" + std::string(510, 'a') + " HTTP/1.1\r\n" + h + "\r\n", 404, "no such page"},
      {"If-Match too long", "GET / HTTP/1.1\r\n" + h + "If-Match: " + std::string(40, 'e') + "\r\n\r\n", 400,
       "not a request this server understands"},
      {"If-None-Match too long", "GET / HTTP/1.1\r\n" + h + "If-None-Match: 12345678\r\n\r\n", 400,
       "not a request this server understands"},
      {"the key too long", "GET / HTTP/1.1\r\n" + h + "X-Editor-Key: " + std::string(64, 'k') + "\r\n\r\n", 400,
       "not a request this server understands"},
      {"no Host", "GET / HTTP/1.0\r\n\r\n", 403, "wrong Host"},
      {"another port", "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", 403, "wrong Host"},
      {"localhost in capitals", "GET /api/info HTTP/1.1\r\nHost: LOCALHOST:" + port + "\r\n" + k + "\r\n", 200, ""},
      {"the page's own Origin", "GET /api/info HTTP/1.1\r\n" + h + "Origin: http://127.0.0.1:" + port + "\r\n" + k + "\r\n",
       200, ""},
      {"an https Origin", "GET / HTTP/1.1\r\n" + h + "Origin: https://127.0.0.1:" + port + "\r\n\r\n", 403, "wrong Origin"},
      {"another Origin", "GET / HTTP/1.1\r\n" + h + "Origin: http://example.com:" + port + "\r\n\r\n", 403,
       "wrong Origin"},
      {"a preflight from elsewhere",
       "OPTIONS /api/info HTTP/1.1\r\n" + h + "Origin: http://evil\r\nAccess-Control-Request-Method: PUT\r\n\r\n", 403,
       "wrong Origin"},
      {"no key", "GET /api/info HTTP/1.1\r\n" + h + "\r\n", 401, "the session key is missing or wrong"},
      {"the key in the query", "GET /api/info?key=" + key_ + " HTTP/1.1\r\n" + h + "\r\n", 200, ""},
      {"a wrong header beats the query",
       "GET /api/info?key=" + key_ + " HTTP/1.1\r\n" + h + "X-Editor-Key: " + std::string(32, '0') + "\r\n\r\n", 401,
       "the session key is missing or wrong"},
      {"a key one short", "GET /api/info HTTP/1.1\r\n" + h + "X-Editor-Key: " + key_.substr(1) + "\r\n\r\n", 401,
       "the session key is missing or wrong"},
      {"pages need no key", "GET / HTTP/1.1\r\n" + h + "\r\n", 200, ""},
      {"chunked", "POST /api/validate HTTP/1.1\r\n" + h + k + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411,
       "a Content-Length is needed"},
      {"POST without a length", "POST /api/validate HTTP/1.1\r\n" + h + k + "\r\n", 411, "a Content-Length is needed"},
      {"eight digits", "POST /api/validate HTTP/1.1\r\n" + h + k + "Content-Length: 00000001\r\n\r\nx", 413, "over 1 MB"},
      {"one past 1 MB", "POST /api/validate HTTP/1.1\r\n" + h + k + "Content-Length: 1048577\r\n\r\n", 413, "over 1 MB"},
      {"a body cut short", "POST /api/validate HTTP/1.1\r\n" + h + k + "Content-Length: 10\r\n\r\nabcde", 400,
       "the body is incomplete"},
      {"GET with a length of 0", "GET /api/info HTTP/1.1\r\n" + h + k + "Content-Length: 0\r\n\r\n", 200, ""},
      // Only the API's PUT and POST take a body; the rest are answered
      // before it is read, after the key and the length are checked.
      {"a page with a body", "GET / HTTP/1.1\r\n" + h + "Content-Length: 5\r\n\r\nabcde", 413, "no body is taken here"},
      {"a page by POST with a body", "POST /index.html HTTP/1.1\r\n" + h + "Content-Length: 5\r\n\r\nabcde", 405,
       "GET only"},
      {"an API GET with a body", "GET /api/info HTTP/1.1\r\n" + h + k + "Content-Length: 3\r\n\r\nabc", 413,
       "no body is taken here"},
      {"a DELETE with a body", "DELETE /api/markers HTTP/1.1\r\n" + h + k + "Content-Length: 2\r\n\r\n{}", 413,
       "no body is taken here"},
      {"a body without the key", "GET /api/info HTTP/1.1\r\n" + h + "Content-Length: 3\r\n\r\nabc", 401,
       "the session key is missing or wrong"},
      {"a page with a body past 1 MB", "GET / HTTP/1.1\r\n" + h + "Content-Length: 1048577\r\n\r\n", 413, "over 1 MB"},
      // CivetWeb's own refusals, in the same dress.
      {"an unknown method", "BREW / HTTP/1.1\r\n" + h + "\r\n", 400, "Bad request"},
      {"a length of letters", "POST /api/validate HTTP/1.1\r\n" + h + k + "Content-Length: abc\r\n\r\n", 411,
       "Bad request"},
      {"a foreign encoding", "POST /api/validate HTTP/1.1\r\n" + h + k + "Transfer-Encoding: gzip\r\n\r\n", 400,
       "Bad request"},
      {"a head over 16384", "GET / HTTP/1.1\r\n" + h + "X-Big: " + std::string(17000, 'b') + "\r\n\r\n", 400,
       "Malformed message"},
      // The routes.
      {"the editor's data", "GET /editor-data.js HTTP/1.1\r\n" + h + "\r\n", 200, ""},
      {"a page file", "GET /editor.css HTTP/1.1\r\n" + h + "\r\n", 200, ""},
      {"a page file that is missing", "GET /schema.js HTTP/1.1\r\n" + h + "\r\n", 500, "the editor's file cannot be read"},
      {"no such page", "GET /nothing HTTP/1.1\r\n" + h + "\r\n", 404, "no such page"},
      {"a path as sent, not resolved", "GET /x/../index.html HTTP/1.1\r\n" + h + "\r\n", 404, "no such page"},
      {"pages are GET only", "POST /index.html HTTP/1.1\r\n" + h + "Content-Length: 0\r\n\r\n", 405, "GET only"},
      {"a year of no world", "GET /api/world/1994 HTTP/1.1\r\n" + h + k + "\r\n", 404, "a year, 1991, 1992 or 1993"},
      {"info by POST", "POST /api/info HTTP/1.1\r\n" + h + k + "Content-Length: 0\r\n\r\n", 405, "not this method"},
      {"run by GET", "GET /api/run HTTP/1.1\r\n" + h + k + "\r\n", 405, "not this method"},
      {"an unknown route", "GET /api/nothing HTTP/1.1\r\n" + h + k + "\r\n", 404, "no such request"},
      {"the API resolved by nobody", "GET /api/x/../info HTTP/1.1\r\n" + h + k + "\r\n", 404, "no such request"},
      {"a run without a body", "POST /api/run HTTP/1.1\r\n" + h + k + "Content-Length: 2\r\n\r\n{}", 400,
       "{\"mode\": \"fly\" or \"explore\", \"mission\": a mission's name}"},
      {"a run of no mission",
       "POST /api/run HTTP/1.1\r\n" + h + k + "Content-Length: 36\r\n\r\n{\"mode\": \"fly\", \"mission\": \"absent\"}", 404,
       "no such mission (save it first)"},
      {"no markers yet", "GET /api/markers HTTP/1.1\r\n" + h + k + "\r\n", 200, ""},
  };
  for (const Case& c : cases) {
    const Reply r = send_raw(port_, c.request);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    expect_fixed_headers(r, c.what);
  }

  const Reply index = call("GET", "/");
  EXPECT_EQ(index.body, "page file index.html");
  EXPECT_EQ(index.header_lines[0], "Content-Type: text/html; charset=utf-8");
  const Reply data = call("GET", "/editor-data.js");
  EXPECT_EQ(data.body, "");
  EXPECT_EQ(data.header_lines[0], "Content-Type: text/javascript; charset=utf-8");
  EXPECT_EQ(call("GET", "/api/markers").body, "{\"format\": 1, \"markers\": []}\n");
  // A body of exactly 1 MB is read (and is no mission).
  const Reply big = call("POST", "/api/validate", "", std::string(1048576, ' '));
  EXPECT_EQ(big.status, 200);
  EXPECT_NE(big.body.find("\"valid\": false"), std::string::npos);
  // The world of a year, exported once into memory (no file in the editor folder).
  const Reply world = call("GET", "/api/world/1993");
  EXPECT_EQ(world.status, 200);
  EXPECT_NE(world.body.find("\n  \"1993\": {"), std::string::npos);
  EXPECT_EQ(call("GET", "/api/world/1993").body, world.body);
  EXPECT_EQ(paths_list_files(options_.editor_dir.c_str(), ".json").size(), 0u);
  const Reply info = call("GET", "/api/info");
  EXPECT_EQ(info.body, "{\"server\": true, \"version\": \"v0.6.1\", \"years\": [1991, 1992, 1993], \"data_dir\": \"" +
                           synth_game_dir() + "\", \"missions_dir\": \"" + options_.missions_dir +
                           "\", \"markers_file\": \"" + options_.markers_path + "\", \"program\": \"" +
                           paths_program_file() + "\"}\n");
}

TEST_F(EditorService, MissionNames) {
  write_text(mission_file("Mission 1.json"), "{}");
  write_text(mission_file("x.json"), "{}");
  struct Case {
    std::string path;
    int status;
  };
  const Case cases[] = {
      {"Mission%201", 200},
      {"Mission%201.json", 200},
      {"x", 200},
      {"x.json", 200},
      {"..%2fx", 400},
      {"../x", 400},
      {"%2e%2e%2fx", 400},
      {"a.b", 400},
      {"%2e", 400},
      {"CON", 400},
      {"com1", 400},
      {"Lpt9.json", 400},
      {"comx", 404},
      {"%20x", 400},
      {"x%20", 400},
      {"%zz", 400},
      {"%4", 400},
      {"%00", 400},
      {std::string(64, 'n'), 404},
      {std::string(65, 'n'), 400},
      {std::string(254, 'n'), 400},
  };
  for (const Case& c : cases) {
    const Reply r = call("GET", "/api/missions/" + c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    if (c.status == 400) {
      EXPECT_EQ(r.error(), "a mission's name is 1 to 64 letters, digits, spaces, _ and -") << c.path;
    }
  }
  // The list says which files the editor can name.
  write_text(mission_file("odd name!.json"), "{}");
  const Reply list = call("GET", "/api/missions");
  EXPECT_NE(list.body.find("{\"name\": \"odd name!.json\", \"title\": \"\", \"year\": 0, \"editable\": false, \"valid\": "
                           "false, \"mtime\": "),
            std::string::npos)
      << list.body;
  EXPECT_NE(list.body.find("\"reason\": \"line 1: \\\"format\\\": 1 missing (is this a custom mission file?)\"}"),
            std::string::npos)
      << list.body;
  for (const char* name : {"Mission 1.json", "x.json", "odd name!.json"}) std::remove(mission_file(name).c_str());
}

// The editor lists exactly the files the game's Custom missions page
// offers: the one listing of the folder, whatever else lies there.
TEST_F(EditorService, ListsWhatTheGameLists) {
  const std::string& folder = options_.missions_dir;
  for (const char* name : {".json", "X.JSON", "a.json", "notes.txt"}) write_text(mission_file(name), "{}");
  ASSERT_EQ(mkdir(mission_file("d.json").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo(mission_file("f.json").c_str(), 0666), 0);
  ASSERT_EQ(symlink("a.json", mission_file("link.json").c_str()), 0);
  ASSERT_EQ(symlink("gone", mission_file("dangling.json").c_str()), 0);
  const Reply r = call("GET", "/api/missions");
  char error[200];
  JsonTree tree(json_parse(r.body.data(), r.body.size(), error, sizeof error));
  ASSERT_TRUE(tree) << error << "\n" << r.body;
  const JsonValue* missions = json_get(tree.get(), "missions");
  ASSERT_TRUE(missions && missions->type == JSON_LIST) << r.body;
  std::vector<std::string> listed;
  for (int i = 0; i < missions->count; i++) listed.push_back(json_get(&missions->items[i], "name")->string);
  const std::vector<std::string> game = paths_list_files(folder.c_str(), ".json");
  EXPECT_EQ(listed, game);
  EXPECT_EQ(game, (std::vector<std::string>{"a.json", "link.json", "X.JSON"}));
  // The link is listed; the editor, which follows no link, says so.
  EXPECT_NE(r.body.find("{\"name\": \"link.json\", \"title\": \"\", \"year\": 0, \"editable\": true, \"valid\": false"),
            std::string::npos)
      << r.body;
  for (const char* name : {".json", "X.JSON", "a.json", "notes.txt", "f.json", "link.json", "dangling.json"})
    std::remove(mission_file(name).c_str());
  rmdir(mission_file("d.json").c_str());
}

// An invalid file's year is shown as far as the parse read it, as its title is.
TEST_F(EditorService, MissionListYearsOfInvalidFiles) {
  const std::string convoy = synth_custom_convoy_json();
  auto edited = [&](std::initializer_list<std::pair<const char*, const char*>> edits) {
    std::string text = convoy;
    for (const auto& [from, to] : edits) text.replace(text.find(from), std::strlen(from), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    const char* listed;
  };
  const Case cases[] = {
      {"y1.json", convoy, "\"title\": \"Convoy to Vessa\", \"year\": 1993, \"editable\": true, \"valid\": true"},
      {"y2.json", edited({{"\"year\": 1993", "\"year\": 1992"}, {"\"variants\": 2", "\"variants\": 9"}}),
       "\"title\": \"Convoy to Vessa\", \"year\": 1992, \"editable\": true, \"valid\": false"},
      {"y3.json", edited({{"\"Hangar\"", "\"Hangr\""}}),
       "\"title\": \"Convoy to Vessa\", \"year\": 1993, \"editable\": true, \"valid\": false"},
      {"y4.json", edited({{"\"year\": 1993", "\"year\": 1994"}}),
       "\"title\": \"Convoy to Vessa\", \"year\": 0, \"editable\": true, \"valid\": false"},
      {"y5.json", "{\"format\": 1, \"title\": \"No year\"}",
       "\"title\": \"No year\", \"year\": 0, \"editable\": true, \"valid\": false"},
  };
  for (const Case& c : cases) write_text(mission_file(c.name), c.text);
  const std::string list = call("GET", "/api/missions").body;
  for (const Case& c : cases)
    EXPECT_NE(list.find("{\"name\": \"" + std::string(c.name) + "\", " + c.listed), std::string::npos)
        << c.name << "\n" << list;
  for (const Case& c : cases) std::remove(mission_file(c.name).c_str());
}

// Files nested as deep as the reader goes, and deeper, on every road that
// reads a mission or the markers file, each answered by a worker of the
// running service, which goes on serving: the list of such a folder once
// ran a worker out of its stack and ended the service.
TEST_F(EditorService, DeepFilesOnEveryRoute) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"deepest-refused.json", nested_objects(65, "1"), "not JSON: line 1, column 326: nested too deeply"},
      {"deepest-read.json", nested_objects(64, "1"), "line 1: mission: unknown key \"a\""},
      {"deepest-string.json", nested_lists(64, "\"\\q\""), "not JSON: line 1, column 69: bad escape \\q"},
      {"seventy-open.json", nested_objects(70, "") + "\n", "not JSON: line 1, column 326: nested too deeply"},
  };
  const auto first_message = [](const Reply& r) {
    char error[200];
    JsonTree tree(json_parse(r.body.data(), r.body.size(), error, sizeof error));
    const JsonValue* messages = json_get(tree.get(), "messages");
    const JsonValue* text = messages && messages->count == 1 ? json_get(&messages->items[0], "text") : nullptr;
    return text && text->type == JSON_STRING ? std::string(text->string) : "(none) " + r.body;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply saved = call("PUT", std::string("/api/missions/") + c.name, "", c.text);
    EXPECT_EQ(saved.status, 200);
    EXPECT_EQ(first_message(saved), c.reason);
    EXPECT_EQ(read_text(mission_file(c.name)), c.text);
    const Reply checked = call("POST", "/api/validate", "", c.text);
    EXPECT_EQ(checked.status, 200);
    EXPECT_EQ(first_message(checked), c.reason);
    const Reply run = call("POST", "/api/run", "", std::string("{\"mode\": \"fly\", \"mission\": \"") + c.name + "\"}");
    EXPECT_EQ(run.status, 422);
    EXPECT_EQ(first_message(run), c.reason);
  }
  const std::string list = call("GET", "/api/missions").body;
  for (const Case& c : cases)
    EXPECT_NE(list.find(std::string("\"name\": \"") + c.name + "\", \"title\": \"\", \"year\": 0, \"editable\": true, "
                        "\"valid\": false"),
              std::string::npos)
        << c.name << "\n" << list;
  EXPECT_EQ(call("GET", "/api/missions").body, list);  // and again: the service goes on
  for (const auto& [text, status] : {std::pair{nested_lists(64, "1"), 200}, {nested_lists(65, "1"), 500}}) {
    write_text(options_.markers_path, text);
    EXPECT_EQ(call("GET", "/api/markers").status, status);
  }
  std::remove(options_.markers_path.c_str());
  EXPECT_EQ(call("GET", "/api/info").status, 200);
  for (const Case& c : cases) std::remove(mission_file(c.name).c_str());
}

// What a request does on a worker takes a small part of the worker's
// 100 KiB stack, however deep its text nests and under the sanitizers too:
// CivetWeb's own frames above the handler take about a quarter of it.
TEST_F(EditorService, RequestsTakeLittleOfAWorkersStack) {
  constexpr size_t BOUND = 32 * 1024;
  // The convoy goes through the whole check (and is not run: it would start
  // a game); the others are refused on the way.
  const std::string texts[] = {synth_custom_convoy_json(), nested_objects(64, "1"), nested_objects(65, "1"),
                               nested_lists(64, "\"\\q\""), nested_objects(70, "")};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    const bool valid = &text == &texts[0];
    write_text(mission_file("deep.json"), text);
    write_text(options_.markers_path, text);
    EditorVerdict verdict;
    const EditorRequest q{"PUT", nullptr, nullptr, text.c_str(), text.size(), 0, &verdict, nullptr, nullptr};
    // A save and a validation as a worker makes them: the body's verdict first.
    const auto judge = [&] {
      verdict.valid = editor_mission_verdict(nullptr, text.c_str(), text.size(), &verdict.message, nullptr, nullptr,
                                             &verdict.points);
    };
    const std::string run = "{\"mode\": \"fly\", \"mission\": \"deep\"}";
    const struct {
      const char* road;
      std::function<void()> fn;
    } roads[] = {
        {"list", [&] {
           editor_list_forget();
           EditorResponse r;
           editor_mission_list(&r, editor_list_snapshot(options_.missions_dir));
         }},
        {"save", [&] {
           EditorResponse r;
           judge();
           editor_mission_put(&r, &q, "deep.json");
         }},
        {"validate", [&] {
           EditorResponse r;
           judge();
           editor_validate(&r, &q);
         }},
        {"run", [&] {
           EditorResponse r;
           EditorRun checked;
           editor_run_check(&checked, run.data(), run.size());
           editor_api_run(&r, checked);
         }},
        {"markers", [&] {
           EditorResponse r;
           editor_markers(&r, false, 0);
         }},
    };
    for (const auto& road : roads) {
      if (valid && std::strcmp(road.road, "run") == 0) continue;
      EXPECT_LT(stack_taken(road.fn), BOUND) << road.road;
    }
  }
  std::remove(mission_file("deep.json").c_str());
  std::remove(options_.markers_path.c_str());
}

TEST_F(EditorService, SaveReadValidateAndDelete) {
  const std::string convoy = synth_custom_convoy_json();
  Reply r = call("PUT", "/api/missions/convoy", "If-None-Match: *\r\n", convoy);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string etag = editor_etag(convoy.data(), convoy.size());
  EXPECT_EQ(r.body.compare(0, 50, "{\"name\": \"convoy.json\", \"etag\": \"" + etag + "\""), 0) << r.body;
  EXPECT_NE(r.body.find(", \"valid\": true, \"messages\": [], \"points\": {\"start\": "), std::string::npos) << r.body;
  EXPECT_EQ(read_text(mission_file("convoy.json")), convoy);

  r = call("GET", "/api/missions/convoy.json");
  EXPECT_EQ(r.status, 200);
  char error[200];
  JsonTree got(json_parse(r.body.data(), r.body.size(), error, sizeof error));
  ASSERT_TRUE(got) << error;
  EXPECT_STREQ(json_get(got.get(), "text")->string, convoy.c_str());
  EXPECT_STREQ(json_get(got.get(), "etag")->string, etag.c_str());

  // An invalid mission is saved all the same, with its message and line.
  const std::string bad = "{\n\"format\": 1,\n\"title\": \"\"}";
  r = call("PUT", "/api/missions/convoy", "If-Match: \"" + etag + "\"\r\n", bad);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\"valid\": false, \"messages\": [{\"line\": 3, \"text\": \"line 3: mission.title: empty\"}]"),
            std::string::npos)
      << r.body;
  EXPECT_EQ(read_text(mission_file("convoy.json")), bad);
  r = call("POST", "/api/validate", "", "{\"format\": 1,");
  EXPECT_EQ(r.body, "{\"valid\": false, \"messages\": [{\"line\": 1, \"text\": \"not JSON: line 1, column 14: expected a key "
                    "in quotes\"}], \"points\": null}\n");
  // A refusal that names more objectives than it has room for comes whole,
  // with its reason.
  r = call("POST", "/api/validate", "", synth_custom_sixteen_tanks_json());
  EXPECT_NE(r.body.find("\"valid\": false, \"messages\": [{\"line\": 20, \"text\": \"line 20: objectives[0]: it "
                        "cannot be met without destroying what objectives[1] (objects[1]), objectives[2] "
                        "(objects[2]), objectives[3] (objects[3]) and 12 more keep standing; a win needs every "
                        "objective met, so the mission cannot be won\"}]"),
            std::string::npos)
      << r.body;

  // A file in an 8-bit encoding is not shown, nor saved from a body (a bad
  // request, the file as it was); links are not followed.
  write_text(mission_file("latin.json"), "{\"title\": \"caf\xe9\"}");
  EXPECT_EQ(call("GET", "/api/missions/latin").error(), "not UTF-8 text: convert the file first");
  r = call("PUT", "/api/missions/convoy", "", "{\"format\": 1, \"title\": \"caf\xe9\"}");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.error(), "not UTF-8 text: convert the file first");
  EXPECT_EQ(read_text(mission_file("convoy.json")), bad);
  r = call("PUT", "/api/missions/new%20one", "If-None-Match: *\r\n", "\"\xed\xa0\x80\"");  // a surrogate's bytes
  EXPECT_EQ(r.status, 400);
  EXPECT_FALSE(file_exists(mission_file("new one.json")));
  ASSERT_EQ(symlink(mission_file("latin.json").c_str(), mission_file("link.json").c_str()), 0);
  EXPECT_EQ(call("GET", "/api/missions/link").status, 403);
  EXPECT_EQ(call("DELETE", "/api/missions/link").error(), "not a plain file (links are not followed)");
  EXPECT_EQ(call("PUT", "/api/missions/link", "", convoy).error(),
            "not a plain file of up to 1 MB (links are not followed)");
  // Nor is a FIFO waited on or written.
  ASSERT_EQ(mkfifo(mission_file("fifo.json").c_str(), 0666), 0);
  EXPECT_EQ(call("PUT", "/api/missions/fifo", "", convoy).error(),
            "not a plain file of up to 1 MB (links are not followed)");

  // A save that cannot be written leaves the old file.
  PathsWriter old = editor_set_writer([](const char*, const void*, size_t) { return false; });
  r = call("PUT", "/api/missions/convoy", "", convoy);
  editor_set_writer(old);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.error(), "cannot write the file");
  EXPECT_EQ(read_text(mission_file("convoy.json")), bad);

  r = call("DELETE", "/api/missions/convoy", "If-Match: " + editor_etag(bad.data(), bad.size()) + "\r\n");
  EXPECT_EQ(r.body, "{\"deleted\": \"convoy.json\"}\n");
  EXPECT_EQ(call("DELETE", "/api/missions/convoy").error(), "no such mission");
  EXPECT_EQ(call("GET", "/api/missions/convoy").error(), "no such mission");
  for (const char* name : {"latin.json", "link.json", "fifo.json"}) std::remove(mission_file(name).c_str());
  EXPECT_TRUE(no_temp_file_beside(mission_file("convoy.json")));
}

// The validation answer says where the game puts every point, by the
// compiler's own placement: the aircraft 1500 ft short of its air base,
// whose point the offsets near the start count from; a place's point; the
// tenth of a chain where the game puts it (eight followed, the rest of the
// offsets read as a point). Each object's side is the one the game plays:
// an unmarked Fighter attacks, a marked one is a friend, a Hangar neither.
// The check refuses such a chain, and every point is answered all the same;
// what cannot be told before the flight says why; a text that is not JSON
// has no points; a save answers the same points.
TEST_F(EditorService, ValidationSaysWhereTheGamePutsEveryPoint) {
  struct Case {
    const char* what;
    std::string text;
    bool valid;
    Answered start, landing;
    std::vector<std::pair<int, Answered>> objects, waypoints;  // by index
  };
  const std::string from_random = "placed from the start, a random air base that the game draws for each flight";
  const Answered tank{true, 150000, 60000, "", "", "attacks"};
  const Answered halvreth{true, 46000, 32000, "Halvreth Field", "", ""};
  const Answered morlund{true, 116000, 42500, "Morlund Air Base", "", ""};  // the aircraft's point
  const Case cases[] = {
      {"every way from Morlund",
       every_way_mission(),
       false,  // the check refuses the chain of ten
       morlund,
       halvreth,
       {{0, tank},
        {1, {true, 186300, 52000, "Vessa", "", "neither"}},
        {2, {true, 184300, 52500, "", "", "attacks"}},
        {3, {true, 117000, 50000, "", "", "neither"}},
        {4, {true, 117500, 50000, "", "", "attacks"}},
        {5, {true, 120000, 60000, "", "", "friendly"}},
        {6, {true, 100000, 100000, "", "", "neither"}},
        {14, {true, 100800, 100800, "", "", "neither"}},
        {15, {true, 900, 900, "", "", "neither"}}},
       {{0, {true, 116000, 74000, "", "", ""}}, {1, {true, 66000, 142000, "Karn Ford", "", ""}}}},
      {"a random start",
       every_way_mission("random"),
       false,
       {false, 0, 0, "", "a random air base: the game draws one for each flight", ""},
       halvreth,
       {{0, tank}, {3, {false, 0, 0, "", from_random, "neither"}}, {4, {false, 0, 0, "", from_random, "attacks"}}},
       {{0, {false, 0, 0, "", from_random, ""}}, {1, {true, 66000, 142000, "Karn Ford", "", ""}}}},
      {"a place the map does not have, which the check refuses",
       every_way_mission("Morlund", "Nowhere"),
       false,
       morlund,
       halvreth,
       {{0, tank},
        {1, {false, 0, 0, "", "no place \"Nowhere\" in 1993", "neither"}},
        {2, {false, 0, 0, "", "near \"depot\", and so from a place that the 1993 map does not have", "attacks"}},
        {3, {true, 117000, 50000, "", "", "neither"}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply r = call("POST", "/api/validate", "", c.text);
    ASSERT_EQ(r.status, 200);
    char error[200];
    JsonTree got(json_parse(r.body.data(), r.body.size(), error, sizeof error));
    ASSERT_TRUE(got) << error;
    const JsonValue* valid = json_get(got.get(), "valid");
    ASSERT_TRUE(valid && valid->type == JSON_BOOL);
    EXPECT_EQ(bool(valid->boolean), c.valid) << r.body;
    const JsonValue* points = json_get(got.get(), "points");
    ASSERT_TRUE(points && points->type == JSON_OBJECT) << r.body;
    const auto expect_point = [&](const Answered& a, const Answered& want, const std::string& what) {
      EXPECT_EQ(a.placed, want.placed) << what;
      EXPECT_EQ(a.x, want.x) << what;
      EXPECT_EQ(a.z, want.z) << what;
      EXPECT_EQ(a.name, want.name) << what;
      EXPECT_EQ(a.reason, want.reason) << what;
      EXPECT_EQ(a.side, want.side) << what;
    };
    const JsonValue* start = json_get(points, "start");
    expect_point(answered(start), c.start, "start");
    // Near the start counts from the air base's point, 1500 ft beyond the aircraft.
    const Answered origin = answered(json_get(start, "offsets_from"));
    EXPECT_EQ(origin.placed, c.start.placed);
    if (c.start.placed) {
      EXPECT_TRUE(origin.x == c.start.x && origin.z == c.start.z + 1500) << r.body;
    }
    expect_point(answered(json_get(points, "landing")), c.landing, "landing");
    const std::vector<Answered> objects = answered_list(points, "objects");
    const std::vector<Answered> waypoints = answered_list(points, "waypoints");
    ASSERT_EQ(objects.size(), 16u) << r.body;
    ASSERT_EQ(waypoints.size(), 2u) << r.body;
    for (const auto& [k, want] : c.objects) expect_point(objects[size_t(k)], want, "objects[" + std::to_string(k) + "]");
    for (const auto& [k, want] : c.waypoints)
      expect_point(waypoints[size_t(k)], want, "waypoints[" + std::to_string(k) + "]");
  }

  // A landing at a waypoint is that waypoint's point, and says which.
  std::string text = every_way_mission();
  const std::string halvreth_landing = "\"landing\": {\"airbase\": \"Halvreth Field\"}";
  text.replace(text.find(halvreth_landing), halvreth_landing.size(), "\"landing\": {\"waypoint\": \"Ford\"}");
  Reply r = call("POST", "/api/validate", "", text);
  EXPECT_NE(r.body.find("\"landing\": {\"x\": 66000, \"z\": 142000, \"name\": \"Ford\", \"waypoint\": 1}"),
            std::string::npos)
      << r.body;

  // Not JSON, or JSON that the parse does not take for a mission: no points.
  for (const char* unparsed : {"{\"format\": 1,", "{\"format\": 1, \"title\": \"T\"}"}) {
    r = call("POST", "/api/validate", "", unparsed);
    EXPECT_NE(r.body.find("{\"valid\": false, \"messages\": [{\"line\": 1, "), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("}], \"points\": null}\n"), std::string::npos) << r.body;
  }

  // A save answers what the check of the same text answers.
  text = every_way_mission();
  const std::string checked = call("POST", "/api/validate", "", text).body;
  r = call("PUT", "/api/missions/every%20way", "If-None-Match: *\r\n", text);
  ASSERT_EQ(r.status, 200) << r.body;
  const size_t at = r.body.find(", \"valid\": ");
  ASSERT_NE(at, std::string::npos) << r.body;
  EXPECT_EQ("{" + r.body.substr(at + 2), checked);
  std::remove(mission_file("every way.json").c_str());
}

// The points the answer gives are the game's: flown, every object stands
// where the answer puts it less the aircraft's point (ZR_WPN_LIST gives each
// one relative to the aircraft as the flight starts), and the waypoints and
// the landing are the loaded mission's. The check may refuse the chain that
// the game does not follow to its end; flown all the same, the game puts it
// where the answer says.
TEST(EditorPoints, AFlightPutsEveryPointWhereTheAnswerSays) {
  GameDataScope data;
  ASSERT_TRUE(data.ok());
  const std::string text = every_way_mission();
  std::string message, points;
  custom_checks_reset();
  editor_mission_verdict(nullptr, text.data(), text.size(), &message, nullptr, nullptr, &points);
  char error[200];
  JsonTree answer(json_parse(points.data(), points.size(), error, sizeof error));
  ASSERT_TRUE(answer) << error << points;
  const Answered start = answered(json_get(answer.get(), "start"));
  const Answered landing = answered(json_get(answer.get(), "landing"));
  const std::vector<Answered> objects = answered_list(answer.get(), "objects");
  const std::vector<Answered> waypoints = answered_list(answer.get(), "waypoints");
  ASSERT_TRUE(start.placed && landing.placed && objects.size() == 16 && waypoints.size() == 2) << points;

  const CustomFlight mission(text);
  FlightSetup s;
  s.mission = "*CMx";
  s.max_frames = 3;
  MissionPoint aircraft{}, landed{};
  std::map<std::string, MissionPoint> loaded;  // the loaded waypoints by name
  s.prepare = [&] {
    aircraft = mission_state.start_point;
    landed = mission_state.landing_point;
    for (int k = 1; k < mission_state.waypoint_count; k++)
      loaded[std::string(mission_state.waypoint_names[k], strnlen(mission_state.waypoint_names[k], 16))] =
          mission_state.waypoints[k];
  };
  const TracedFlight f =
      fly_traced(s, {{"ZR_WPN_LIST", "9000000"}}, [](std::string& l) { return starts_with(l, "obj "); });
  EXPECT_EQ(aircraft.x >> 8, start.x);
  EXPECT_EQ(aircraft.z >> 8, start.z);
  EXPECT_TRUE((landed.x >> 8) == landing.x && (landed.z >> 8) == landing.z) << landing.x << "," << landing.z;
  ASSERT_EQ(loaded.size(), 3u);  // North, Ford and the landing
  const char* const names[] = {"North", "Ford"};
  for (int w = 0; w < 2; w++) {
    const MissionPoint& p = loaded[names[w]];
    EXPECT_TRUE((p.x >> 8) == waypoints[size_t(w)].x && (p.z >> 8) == waypoints[size_t(w)].z) << names[w];
  }

  std::map<int, std::pair<int, int>> relative;  // a mission object's id -> x, z ft from the aircraft
  for (const std::string& l : lines_of(f.record)) {
    int id = 0, x = 0, y = 0, z = 0;
    const size_t rel = l.find(" rel ");
    if (std::sscanf(l.c_str(), "obj %d ", &id) == 1 && rel != std::string::npos &&
        std::sscanf(l.c_str() + rel, " rel %d,%d,%d", &x, &y, &z) == 3)
      relative[id] = {x, z};
  }
  for (int i = 0; i < 16; i++) {
    SCOPED_TRACE("objects[" + std::to_string(i) + "]");
    const int id = custom_score_runtime_id(i);
    ASSERT_TRUE(id && relative.count(id)) << f.record;
    EXPECT_EQ(relative[id], std::make_pair(objects[size_t(i)].x - start.x, objects[size_t(i)].z - start.z));
  }
}

TEST_F(EditorService, Preconditions) {
  const std::string text = "{\"format\": 1}";
  const std::string etag = editor_etag(text.data(), text.size());
  struct Case {
    const char* what;
    bool exists;
    std::string headers;
    int status;
    std::string reply;  // the start of the 409's body
  };
  const Case cases[] = {
      {"new, If-None-Match *", false, "If-None-Match: *\r\n", 200, ""},
      {"existing, If-None-Match *", true, "If-None-Match: *\r\n", 409,
       "{\"error\": \"a mission with this name exists\", \"name\": \"p.json\", \"exists\": true, \"etag\": \"" + etag +
           "\", \"mtime\": "},
      {"the ETag in quotes", true, "If-Match: \"" + etag + "\"\r\n", 200, ""},
      {"the ETag without", true, "If-Match: " + etag + "\r\n", 200, ""},
      {"the last If-Match counts", true, "If-Match: stale\r\nIf-Match: " + etag + "\r\n", 200, ""},
      {"a stale ETag", true, "If-Match: 0123456789abcdef\r\n", 409,
       "{\"error\": \"the file changed on disk\", \"name\": \"p.json\", \"exists\": true, \"etag\": \"" + etag + "\""},
      {"an ETag and more", true, "If-Match: \"" + etag + "\"x\r\n", 409, "{\"error\": \"the file changed on disk\""},
      {"If-Match on a file that is gone", false, "If-Match: " + etag + "\r\n", 409,
       "{\"error\": \"the file is gone\", \"name\": \"p.json\", \"exists\": false, \"etag\": \"\", \"mtime\": 0}\n"},
      {"If-Match * on a file that exists", true, "If-Match: *\r\n", 200, ""},
      {"If-Match * on a file that is gone", false, "If-Match: *\r\n", 409,
       "{\"error\": \"the file is gone\", \"name\": \"p.json\", \"exists\": false, \"etag\": \"\", \"mtime\": 0}\n"},
      {"If-Match * and more", true, "If-Match: *x\r\n", 409, "{\"error\": \"the file changed on disk\""},
      {"no precondition", true, "", 200, ""},
      {"a new file, whatever If-None-Match says", false, "If-None-Match: \"x\"\r\n", 200, ""},
  };
  for (const Case& c : cases) {
    std::remove(mission_file("p.json").c_str());
    if (c.exists) write_text(mission_file("p.json"), text);
    const Reply r = call("PUT", "/api/missions/p", c.headers, text);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.body;
    if (!c.reply.empty()) {
      EXPECT_EQ(r.body.compare(0, c.reply.size(), c.reply), 0) << c.what << "\n" << r.body;
    }
  }
  std::remove(mission_file("p.json").c_str());
}

TEST_F(EditorService, FortySavesAtOnceOneWins) {
  const std::string text = "{\"format\": 1}";
  write_text(mission_file("race.json"), text);
  const std::string if_match = "If-Match: \"" + editor_etag(text.data(), text.size()) + "\"\r\n";
  std::atomic<int> ok{0}, conflicts{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 40; k++) {
    threads.emplace_back([&, k] {
      const Reply r = call("PUT", "/api/missions/race", if_match, "{\"format\": 1, \"n\": " + std::to_string(k) + "}");
      if (r.status == 200) ok++;
      if (r.status == 409) conflicts++;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(conflicts.load(), 39);
  std::remove(mission_file("race.json").c_str());
}

TEST_F(EditorService, MarkersAreReadAndCleared) {
  write_text(options_.markers_path, "{\"format\": 1, \"markers\": [{\"name\": \"MARK 1\"}]}");
  EXPECT_EQ(call("GET", "/api/markers").body, "{\"format\": 1, \"markers\": [{\"name\": \"MARK 1\"}]}");
  write_text(options_.markers_path, "{\"format\": ");
  EXPECT_EQ(call("GET", "/api/markers").error(), "the markers file cannot be read");
  EXPECT_EQ(call("DELETE", "/api/markers").body, "{\"cleared\": true}\n");
  EXPECT_FALSE(file_exists(options_.markers_path));
  EXPECT_EQ(call("DELETE", "/api/markers").body, "{\"cleared\": true}\n");
  mkdir(options_.markers_path.c_str(), 0777);
  EXPECT_EQ(call("DELETE", "/api/markers").error(), "the markers file cannot be deleted (links are left alone)");
  EXPECT_EQ(call("GET", "/api/markers").error(), "the markers file cannot be read");
  rmdir(options_.markers_path.c_str());

  // The clearing takes the lock a game's drop holds. It waits for a drop
  // that ends (the lock open twice in this process: the drop's and the
  // clearing's) and clears then; a lock held past the wait's bound is
  // "busy" and the file stays. Meanwhile other requests are answered.
  const std::string kept = "{\"format\": 1, \"markers\": []}";
  const std::string lock_path = options_.markers_path + ".lock";
  const auto lock_opened_twice = [&] {
    int opened = 0;
    for (const std::string& fd : paths_list_files("/proc/self/fd", "")) {
      std::error_code error;
      if (std::filesystem::read_symlink("/proc/self/fd/" + fd, error).string() == lock_path) opened++;
    }
    return opened == 2;
  };
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "a drop that ends" : "a drop that keeps the lock");
    write_text(options_.markers_path, kept);
    auto drop = std::make_unique<PathsLock>();
    ASSERT_TRUE(paths_lock(lock_path.c_str(), drop.get()));
    std::atomic<bool> answered{false};
    Reply cleared;
    std::thread clearing([&] {
      cleared = call("DELETE", "/api/markers");
      answered = true;
    });
    EXPECT_TRUE(wait_until(lock_opened_twice));
    if (released) {
      drop.reset();
    } else {
      std::atomic<bool> info_answered{false}, info_first{false};
      std::thread info([&] {
        EXPECT_EQ(call("GET", "/api/info").status, 200);
        info_first = !answered;
        info_answered = true;
      });
      if (!wait_until([&] { return info_answered.load(); })) {
        ADD_FAILURE() << "the other request waits for the clearing";
        drop.reset();  // a server that waits on the lock under its own goes on then
      }
      info.join();
      EXPECT_TRUE(info_first.load()) << "the other request waited for the clearing";
    }
    clearing.join();  // the lock still held: the clearing gives up by itself
    drop.reset();
    if (released) {
      EXPECT_EQ(cleared.body, "{\"cleared\": true}\n");
      EXPECT_FALSE(file_exists(options_.markers_path));
    } else {
      EXPECT_EQ(cleared.status, 503);
      EXPECT_EQ(cleared.error(), "the markers file is busy");
      EXPECT_EQ(read_text(options_.markers_path), kept);
      std::remove(options_.markers_path.c_str());
    }
  }
  // A lock file that is no file: the markers file is not deleted.
  write_text(options_.markers_path, kept);
  std::remove(lock_path.c_str());
  ASSERT_EQ(mkfifo(lock_path.c_str(), 0666), 0);
  const Reply refused = call("DELETE", "/api/markers");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.error(), "the markers file cannot be deleted (its lock file cannot be taken)");
  EXPECT_EQ(read_text(options_.markers_path), kept);
  std::remove(lock_path.c_str());
  std::remove(options_.markers_path.c_str());
}

// A verdict is kept only for a file whose change and modification times lie
// well before the moment it was read: a later write cannot then leave both
// times as they were.
TEST(EditorList, KeepsVerdictsOnlyOfSettledFiles) {
  const timespec now{1700000000, 500000000};
  struct Case {
    const char* what;
    timespec ctime, mtime;
    bool settled;
  };
  const Case cases[] = {
      {"both two seconds old", {1699999998, 500000000}, {1699999998, 500000000}, true},
      {"changed just over a second ago", {1699999999, 499999999}, {1699999990, 0}, true},
      {"changed exactly a second ago", {1699999999, 500000000}, {1699999990, 0}, false},
      {"changed within the second", {1700000000, 100000000}, {1699999990, 0}, false},
      {"an old change time, a fresh modification time", {1699999990, 0}, {1700000000, 400000000}, false},
      {"times in the future", {1700000005, 0}, {1700000005, 0}, false},
  };
  for (const Case& c : cases) {
    struct stat st {};
    st.st_ctim = c.ctime;
    st.st_mtim = c.mtime;
    EXPECT_EQ(editor_list_settled(st, now, 1000000000), c.settled) << c.what;
  }
}

// The list answers from kept verdicts only while it can prove the files
// unchanged: a rewrite in place with the same size and modification time, a
// file replaced, removed or added shows at once, and every answer is the one
// a list without kept verdicts gives, byte for byte.
TEST_F(EditorService, MissionListKeepsVerdictsWhileFilesAreUnchanged) {
  constexpr int64_t SETTLE = 50000000;  // 50 ms: the test need not wait a second per step
  editor_list_set_settle(SETTLE);
  const std::string convoy = synth_custom_convoy_json();
  std::string other = convoy;
  other.replace(other.find("\"year\": 1993"), 12, "\"year\": 1994");
  const std::string a = mission_file("keep a.json"), b = mission_file("keep b.json"), c = mission_file("keep c.json");
  write_text(a, convoy);
  write_text(b, other);
  // Waits (for the clock, with a generous deadline) until the file may be kept.
  auto settle = [&](const std::string& path) {
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(wait_until([&] {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      return editor_list_settled(st, now, SETTLE);
    })) << path;
  };
  auto list = [&] { return call("GET", "/api/missions").body; };
  // A list answered from kept verdicts, checked against one made afresh.
  auto warm_equals_cold = [&](const char* what) {
    const std::string warm = list();
    editor_list_forget();
    EXPECT_EQ(list(), warm) << what;
    return warm;
  };
  settle(a);
  settle(b);
  const std::string first = list();
  EditorListStats before = editor_list_stats();
  EXPECT_EQ(list(), first);
  EditorListStats after = editor_list_stats();
  EXPECT_EQ(after.kept - before.kept, 2);
  EXPECT_EQ(after.checked - before.checked, 0);
  EXPECT_NE(first.find("\"title\": \"Convoy to Vessa\", \"year\": 1993"), std::string::npos) << first;

  // Rewritten in place: the same size, the modification time put back to the
  // nanosecond. Only the change time tells, and it does.
  struct stat old_st {};
  ASSERT_EQ(lstat(a.c_str(), &old_st), 0);
  std::string changed = convoy;
  changed.replace(changed.find("Convoy to Vessa"), 15, "Convoy to Vessb");
  const int fd = open(a.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, changed.data(), changed.size(), 0), ssize_t(changed.size()));
  const timespec times[2] = {old_st.st_atim, old_st.st_mtim};
  ASSERT_EQ(futimens(fd, times), 0);
  close(fd);
  struct stat new_st {};
  ASSERT_EQ(lstat(a.c_str(), &new_st), 0);
  ASSERT_EQ(new_st.st_size, old_st.st_size);
  ASSERT_EQ(new_st.st_mtim.tv_sec, old_st.st_mtim.tv_sec);
  ASSERT_EQ(new_st.st_mtim.tv_nsec, old_st.st_mtim.tv_nsec);
  std::string now_listed = warm_equals_cold("rewritten in place");
  EXPECT_NE(now_listed.find("\"title\": \"Convoy to Vessb\""), std::string::npos) << now_listed;
  EXPECT_EQ(now_listed.find("\"keep a.json\", \"title\": \"Convoy to Vessa\""), std::string::npos) << now_listed;
  settle(a);
  EXPECT_EQ(warm_equals_cold("rewritten and settled"), now_listed);

  // Replaced by another file (a new inode), removed, added.
  write_text(b + ".new", convoy);
  ASSERT_EQ(std::rename((b + ".new").c_str(), b.c_str()), 0);
  now_listed = warm_equals_cold("replaced");
  EXPECT_NE(now_listed.find("{\"name\": \"keep b.json\", \"title\": \"Convoy to Vessa\", \"year\": 1993, \"editable\": "
                            "true, \"valid\": true"),
            std::string::npos)
      << now_listed;
  std::remove(a.c_str());
  now_listed = warm_equals_cold("removed");
  EXPECT_EQ(now_listed.find("keep a.json"), std::string::npos) << now_listed;
  write_text(c, other);
  now_listed = warm_equals_cold("added");
  EXPECT_NE(now_listed.find("{\"name\": \"keep c.json\", \"title\": \"Convoy to Vessa\", \"year\": 0, \"editable\": "
                            "true, \"valid\": false"),
            std::string::npos)
      << now_listed;

  // New game data: every kept verdict is checked again.
  settle(b);
  settle(c);
  list();
  before = editor_list_stats();
  custom_checks_reset();
  EXPECT_EQ(list(), now_listed);
  after = editor_list_stats();
  EXPECT_EQ(after.kept - before.kept, 0);
  EXPECT_EQ(after.checked - before.checked, 2);

  editor_list_set_settle(1000000000);
  for (const std::string& path : {b, c}) std::remove(path.c_str());
}

// A game's output goes on to our standard error only as far as that takes
// it at once: with a standard error that nobody reads, the service answers
// on and keeps each game's last line, and once its standard error takes
// output again it says how much it dropped.
TEST_F(EditorService, AStandardErrorNobodyReadsHoldsUpNothing) {
  const std::string stub = stub_game("loud",
                                     "#!/bin/sh\n"
                                     "head -c $(cat \"$0.bytes\") /dev/zero | tr '\\0' x >&2\n"
                                     "printf '\\nlast of %s\\n' $(cat \"$0.bytes\") >&2\n");
  UnreadPipe unread(STDERR_FILENO);
  ASSERT_TRUE(unread.ok());
  // Each request on a thread of its own: a service that waits for its
  // standard error fails the test, and the pipe is then read so that it
  // goes on.
  std::vector<std::string> waited;
  const auto answered = [&](const std::string& method, const std::string& path, const std::string& body) {
    return call_or_drain<UnreadPipe>(method, path, body, {&unread}, &waited);
  };
  const auto fly = [&](const char* bytes) {
    write_text(stub + ".bytes", bytes);
    EXPECT_EQ(run_to_end("loud", answered).message, std::string("last of ") + bytes);
  };
  unread.take();
  fly("2000000");
  EXPECT_EQ(answered("GET", "/api/info", "").status, 200);
  const std::string first = unread.drain();
  fly("10");
  const std::string second = unread.drain();
  unread.give_back();
  EXPECT_TRUE(waited.empty()) << waited.front() << " waits for the editor's standard error";
  const size_t written = 2000000 + std::strlen("\nlast of 2000000\n");
  ASSERT_LT(first.size(), written);
  EXPECT_EQ(first.find_first_not_of('x'), std::string::npos);  // what went, as it came
  EXPECT_EQ(second, "\nmission editor: " + std::to_string(written - first.size()) +
                        " bytes of the games' and the editor's output were dropped (standard error was not read)\n"
                        "xxxxxxxxxx\nlast of 10\n");
  editor_set_game_program("");
  std::remove(mission_file("loud.json").c_str());
}

// The roads of the service's output to a pipe: a description of its own
// that does not wait, and where that cannot be had (no /proc, a pipe of
// another user; a test hook stands in) a pipe of its own spliced on.
struct OutputRoad {
  const char* what;
  bool reopen_refused;
};
constexpr OutputRoad OUTPUT_ROADS[] = {{"its own description of the pipe", false},
                                       {"the splice road, the pipe's reopen refused", true}};

// The service's own lines (a game started, a game ended) go to its
// standard output only as far as that takes them at once: with a standard
// output that nobody reads, the games are started and followed and every
// request answered, and once it takes output again the next lines come
// after one that counts exactly what was dropped. So on either road.
TEST_F(EditorService, AStandardOutputNobodyReadsHoldsUpNothing) {
  stub_game("quiet", "#!/bin/sh\nexit 0\n");
  for (const OutputRoad& road : OUTPUT_ROADS) {
    SCOPED_TRACE(road.what);
    std::fflush(stdout);
    editor_set_reopen_refused(road.reopen_refused);
    UnreadPipe unread(STDOUT_FILENO);
    ASSERT_TRUE(unread.ok());
    // The pipe is filled through a description of our own that does not wait
    // (the service's standard output is the other end's, which waits).
    const int filler =
        open(("/proc/self/fd/" + std::to_string(unread.writer())).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    size_t filled = 0;
    for (const size_t piece : {size_t(4096), size_t(1)})
      for (const std::string bytes(piece, 'f'); write(filler, bytes.data(), piece) == ssize_t(piece);) filled += piece;
    close(filler);
    // Nothing that writes to our standard output runs until it is ours again:
    // what went wrong is told then.
    std::vector<std::string> waited;
    const auto answered = [&](const std::string& method, const std::string& path, const std::string& body) {
      return call_or_drain<UnreadPipe>(method, path, body, {&unread}, &waited);
    };
    const auto fly = [&] {
      const Reply run = answered("POST", "/api/run", "{\"mode\": \"fly\", \"mission\": \"quiet\"}");
      const size_t at = run.body.find("\"pid\": ");
      const long pid = run.status == 200 && at != std::string::npos ? std::atol(run.body.c_str() + at + 7) : 0;
      const bool ended = pid && wait_until([&] {
        for (const GameSeen& e : games_of(answered("GET", "/api/games", "").body))
          if (e.pid == pid && !e.running) return true;
        return false;
      });
      return ended ? pid : 0;
    };
    unread.take();
    const long first = fly();
    const int info = answered("GET", "/api/info", "").status;
    const std::string before = unread.drain();
    const long second = fly();
    const std::string after = unread.drain();
    unread.give_back();
    editor_set_reopen_refused(false);
    EXPECT_TRUE(waited.empty()) << waited.front() << " waits for the editor's standard output";
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(info, 200);
    EXPECT_EQ(before, std::string(filled, 'f'));
    const auto lines = [&](long pid) {
      return "mission editor: game " + std::to_string(pid) + " started: --custom-mission " +
             mission_file("quiet.json") + "\nmission editor: game " + std::to_string(pid) + " ended (0)\n";
    };
    EXPECT_EQ(after, "mission editor: " + std::to_string(lines(first).size()) +
                         " bytes of the editor's output were dropped (standard output was not read)\n" +
                         lines(second));
  }
  editor_set_game_program("");
  std::remove(mission_file("quiet.json").c_str());
}

// Standard output and error on pipes that are read only at the end (a
// pager, a paused pane, a logger that polls) keep all that they can hold:
// the service's two lines of each of 40 games and each game's line of
// standard error all arrive. On the splice road each line takes one of the
// pipe's buffers, so that only the first few arrive, whole, and the rest is
// counted and said once the pipe is read; neither road waits.
TEST_F(EditorService, PipesReadOnlyAtTheEndKeepAllTheyHold) {
  stub_game("forty", "#!/bin/sh\necho \"game $$ said\" >&2\nexit 0\n");
  for (const OutputRoad& road : OUTPUT_ROADS) {
    std::fflush(stdout);
    editor_set_reopen_refused(road.reopen_refused);
    UnreadPipe out(STDOUT_FILENO), err(STDERR_FILENO);
    ASSERT_TRUE(out.ok() && err.ok());
    std::vector<std::string> waited;
    const Ask answered = [&](const std::string& method, const std::string& path, const std::string& body) {
      return call_or_drain<UnreadPipe>(method, path, body, {&out, &err}, &waited);
    };
    // What the service says of a game, and what the game says.
    struct Said {
      std::string out, err;
    };
    const auto fly = [&] {
      const long pid = run_to_end("forty", answered).pid;
      return Said{"mission editor: game " + std::to_string(pid) + " started: --custom-mission " +
                      mission_file("forty.json") + "\nmission editor: game " + std::to_string(pid) + " ended (0)\n",
                  "game " + std::to_string(pid) + " said\n"};
    };
    out.take();
    err.take();
    Said all;
    for (int k = 0; k < 40; k++) {
      const Said one = fly();
      all.out += one.out;
      all.err += one.err;
    }
    const Said got{out.drain(), err.drain()};
    const Said next = fly();
    const Said then{out.drain(), err.drain()};
    out.give_back();
    err.give_back();
    editor_set_reopen_refused(false);
    SCOPED_TRACE(road.what);
    EXPECT_TRUE(waited.empty()) << waited.front() << " waits for a standard stream";
    const auto expect_kept = [&](const std::string& whole, const std::string& arrived, const std::string& after,
                                 const std::string& line, const char* whose, const char* stream) {
      if (!road.reopen_refused) {
        EXPECT_EQ(arrived, whole);
        EXPECT_EQ(after, line);
        return;
      }
      ASSERT_LT(arrived.size(), whole.size());
      EXPECT_EQ(whole.compare(0, arrived.size(), arrived), 0) << arrived;
      EXPECT_EQ(arrived.back(), '\n');
      EXPECT_EQ(after, "mission editor: " + std::to_string(whole.size() - arrived.size()) + " bytes of " + whose +
                           " were dropped (" + stream + " was not read)\n" + line);
    };
    expect_kept(all.out, got.out, then.out, next.out, "the editor's output", "standard output");
    expect_kept(all.err, got.err, then.err, next.err, "the games' and the editor's output", "standard error");
  }
  editor_set_game_program("");
  std::remove(mission_file("forty.json").c_str());
}

// Where the service cannot reopen its terminal (another user's, as under
// sudo -u, or no /proc: a test hook refuses the reopen, the terminals are
// real), each stream is written by a thread of its own, the only one that
// waits for it. With standard output on a terminal that is full and
// standard error on one that the games fill, neither read, games are run
// and followed and every request is answered. Once the terminals are read,
// all of the service's lines follow what the terminal held (the thread kept
// them), and of the games' output what the terminal and the thread held,
// the rest counted and said before the next game's.
TEST_F(EditorService, UnreadTerminalsItCannotReopenHoldUpNothing) {
  const std::string stub = stub_game("chatty",
                                     "#!/bin/sh\n"
                                     "yes 'a line of the game' 2>/dev/null | head -c $(cat \"$0.bytes\") >&2\n"
                                     "printf '\\nlast of %s\\n' $(cat \"$0.bytes\") >&2\n");
  std::fflush(stdout);
  editor_set_reopen_refused(true);
  UnreadTerminal out(STDOUT_FILENO), err(STDERR_FILENO);
  ASSERT_TRUE(out.ok() && err.ok());
  // Nothing is checked while the terminals are taken (a failure printed to
  // one that is full would wait): what went wrong is said after.
  std::vector<std::string> waited, wrong;
  const Ask answered = [&](const std::string& method, const std::string& path, const std::string& body) {
    return call_or_drain<UnreadTerminal>(method, path, body, {&out, &err}, &waited);
  };
  // What the service says of a game, and what the game says.
  struct Said {
    std::string out, err;
  };
  const auto fly = [&](const std::string& bytes) {
    write_text(stub + ".bytes", bytes);
    const Reply run = answered("POST", "/api/run", "{\"mode\": \"fly\", \"mission\": \"chatty\"}");
    const size_t at = run.body.find("\"pid\": ");
    const long pid = run.status == 200 && at != std::string::npos ? std::atol(run.body.c_str() + at + 7) : 0;
    GameSeen end;
    if (!pid || !wait_until([&] {
          for (const GameSeen& e : games_of(answered("GET", "/api/games", "").body))
            if (e.pid == pid && !e.running) end = e;
          return end.pid != 0;
        }))
      wrong.push_back("a game not followed: " + run.body);
    else if (end.message != "last of " + bytes)
      wrong.push_back("a game's last line: " + end.message);
    if (answered("GET", "/api/info", "").status != 200) wrong.push_back("GET /api/info not answered");
    std::string lines;
    while (lines.size() < std::stoul(bytes)) lines += "a line of the game\n";
    return Said{"mission editor: game " + std::to_string(pid) + " started: --custom-mission " +
                    mission_file("chatty.json") + "\nmission editor: game " + std::to_string(pid) + " ended (0)\n",
                lines.substr(0, std::stoul(bytes)) + "\nlast of " + bytes + "\n"};
  };
  const std::string held = out.fill();
  out.take();
  err.take();
  Said all;
  for (int k = 0; k < 2; k++) {
    const Said one = fly("300000");
    all.out += one.out;
    all.err += one.err;
  }
  // Read to the end of what the threads hold, then one more game.
  Said got;
  const bool read_all = wait_until([&] {
    got.out += out.drain();
    got.err += err.drain();
    return editor_output_queued(STDOUT_FILENO) == 0 && editor_output_queued(STDERR_FILENO) == 0;
  });
  const Said next = fly("10");
  const bool read_next = wait_until([&] {
    got.out += out.drain();
    got.err += err.drain();
    return got.out.size() >= held.size() + all.out.size() + next.out.size() && got.err.size() >= next.err.size() &&
           got.err.compare(got.err.size() - next.err.size(), next.err.size(), next.err) == 0;
  });
  out.give_back();
  err.give_back();
  editor_set_reopen_refused(false);
  EXPECT_TRUE(waited.empty()) << waited.front() << " waits for a terminal";
  for (const std::string& w : wrong) ADD_FAILURE() << w;
  EXPECT_TRUE(read_all) << "the threads hold " << editor_output_queued(STDOUT_FILENO) << " and "
                        << editor_output_queued(STDERR_FILENO) << " bytes";
  EXPECT_TRUE(read_next);
  EXPECT_TRUE(same_text(got.out, held + all.out + next.out));
  const std::string counted = "mission editor: ";
  const size_t at = got.err.find(counted);
  ASSERT_NE(at, std::string::npos) << got.err.substr(0, 200);
  const size_t dropped = std::strtoul(got.err.c_str() + at + counted.size(), nullptr, 10);
  ASSERT_GT(dropped, 0u);
  ASSERT_LT(dropped, all.err.size());
  // As a rule all that the terminal and the thread hold, then one gap; a
  // terminal that takes a little more after it said it was full makes more.
  const std::string note_tail = " bytes of the games' and the editor's output were dropped (standard error was not "
                                "read)\n";
  const std::string arrived = all.err.substr(0, all.err.size() - dropped);
  const std::string pieces = dropped_pieces(got.err, all.err, next.err, note_tail);
  EXPECT_TRUE(same_text(got.err, !pieces.empty() ? pieces
                                                 : arrived + (arrived.back() == '\n' ? "" : "\n") + counted +
                                                       std::to_string(dropped) + note_tail + next.err));
  editor_set_game_program("");
  std::remove(mission_file("chatty.json").c_str());
}

// A save whose file is slow to write and sync holds up no request that
// needs the service's state: while its write is held, the info and the
// games are answered, and a read of the mission gives the file as it was;
// the save answers once its write is let go.
TEST_F(EditorService, AHeldSaveHoldsUpNoOtherRequest) {
  const std::string convoy = synth_custom_convoy_json();
  write_text(mission_file("slow.json"), convoy);
  static Gate gate;
  gate.reset();
  const PathsWriter old = editor_set_writer([](const char* path, const void* bytes, size_t n) {
    gate.hold();
    return paths_replace_file(path, bytes, n);
  });
  Reply saved;
  std::thread saving([&] { saved = call("PUT", "/api/missions/slow", "", convoy + "\n"); });
  ASSERT_TRUE(wait_until([] { return gate.held.load(); }));
  const Reply info = get_while_held("/api/info", &gate, "save");
  const Reply games = get_while_held("/api/games", &gate, "save");
  const Reply read = get_while_held("/api/missions/slow", &gate, "save");
  EXPECT_FALSE(gate.open.load());
  gate.let_go();
  saving.join();
  editor_set_writer(old);
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(games.status, 200);
  EXPECT_EQ(read.status, 200);
  EXPECT_NE(read.body.find("\"etag\": \"" + editor_etag(convoy.data(), convoy.size()) + "\""), std::string::npos)
      << read.body;
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(read_text(mission_file("slow.json")), convoy + "\n");
  std::remove(mission_file("slow.json").c_str());
}

// A save's ETag test and its write stay together: of two saves of one
// version of a file (the same If-Match), the first held in its write and
// the second waiting for the files, exactly one is taken and the other
// refused with the file's new ETag, whose text is the first's.
TEST_F(EditorService, TwoSavesOfOneVersionOneIsRefused) {
  const std::string text = "{\"format\": 1}";
  write_text(mission_file("twice.json"), text);
  const std::string if_match = "If-Match: \"" + editor_etag(text.data(), text.size()) + "\"\r\n";
  static Gate gate;
  static std::atomic<int> writes{0};
  static std::atomic<bool> waits{false};
  gate.reset();
  writes = 0;
  waits = false;
  const PathsWriter old = editor_set_writer([](const char* path, const void* bytes, size_t n) {
    if (writes++ == 0) gate.hold();
    return paths_replace_file(path, bytes, n);
  });
  editor_set_files_wait_hook([] { waits = true; });
  const std::string first = "{\"format\": 1, \"n\": 1}", second = "{\"format\": 1, \"n\": 2}";
  Reply one, two;
  std::atomic<bool> two_done{false};
  std::thread saving_one([&] { one = call("PUT", "/api/missions/twice", if_match, first); });
  ASSERT_TRUE(wait_until([] { return gate.held.load(); }));
  std::thread saving_two([&] {
    two = call("PUT", "/api/missions/twice", if_match, second);
    two_done = true;
  });
  // The second waits for the files, or (were they not kept together) has
  // passed its test and written meanwhile.
  EXPECT_TRUE(wait_until([&] { return waits.load() || two_done.load(); }));
  gate.let_go();
  saving_one.join();
  saving_two.join();
  editor_set_files_wait_hook(nullptr);
  editor_set_writer(old);
  EXPECT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(two.status, 409) << two.body;
  EXPECT_EQ(writes.load(), 1);
  EXPECT_EQ(two.body.rfind("{\"error\": \"the file changed on disk\", \"name\": \"twice.json\", \"exists\": true, "
                           "\"etag\": \"" + editor_etag(first.data(), first.size()) + "\"", 0),
            0u)
      << two.body;
  EXPECT_EQ(read_text(mission_file("twice.json")), first);
  std::remove(mission_file("twice.json").c_str());
}

// A check never holds up a request that only reads: while a validation is
// held inside its check, the info and a list whose verdicts are all kept
// are answered (the list from what it keeps); the validation answers once
// it is let go.
TEST_F(EditorService, AHeldCheckHoldsUpNoRequestThatOnlyReads) {
  write_text(mission_file("kept.json"), synth_custom_convoy_json());
  editor_list_set_settle(0);
  const Reply listed = call("GET", "/api/missions");
  ASSERT_EQ(listed.status, 200);
  ASSERT_NE(listed.body.find("\"kept.json\""), std::string::npos) << listed.body;
  static Gate gate;
  gate.reset();
  editor_set_check_hook([] { gate.hold(); });
  Reply validated;
  std::thread validating([&] { validated = call("POST", "/api/validate", "", synth_custom_convoy_json()); });
  ASSERT_TRUE(wait_until([] { return gate.held.load(); }));
  const EditorListStats before = editor_list_stats();
  const Reply info = get_while_held("/api/info", &gate, "check");
  const Reply list = get_while_held("/api/missions", &gate, "check");
  EXPECT_FALSE(gate.open.load());
  const EditorListStats after = editor_list_stats();
  gate.let_go();
  validating.join();
  editor_set_check_hook(nullptr);
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body, listed.body);
  EXPECT_EQ(after.checked, before.checked);
  EXPECT_GT(after.kept, before.kept);
  EXPECT_EQ(validated.status, 200);
  EXPECT_EQ(validated.body.rfind("{\"valid\": true, \"messages\": [], \"points\": {", 0), 0u) << validated.body;
  editor_list_set_settle(1000000000);
  std::remove(mission_file("kept.json").c_str());
}

// What the service keeps of ended games is bounded: after many games it
// lists the latest eight, and holds no more descriptors than before them
// (each game's pipes are closed at its end).
TEST_F(EditorService, KeepsOnlyTheLatestEndedGames) {
  stub_game("brief", "#!/bin/sh\necho \"game $$\" >&2\nexit 7\n");
  const auto descriptors = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n++;
    return n;
  };
  const size_t held = descriptors();
  const Ask ask = [&](const std::string& method, const std::string& path, const std::string& body) {
    return call(method, path, "", body);
  };
  std::vector<long> pids;
  for (int k = 0; k < 20; k++) {
    const GameSeen end = run_to_end("brief", ask);
    EXPECT_EQ(end.message, "game " + std::to_string(end.pid));
    pids.push_back(end.pid);
  }
  std::vector<long> listed;
  for (const GameSeen& e : games_of(call("GET", "/api/games").body))
    if (!e.running) listed.push_back(e.pid);
  EXPECT_EQ(listed, std::vector<long>(pids.rbegin(), pids.rbegin() + 8));
  // The connections of the requests close on their own time.
  EXPECT_TRUE(wait_until([&] { return descriptors() <= held; })) << descriptors() << " descriptors, " << held
                                                                   << " before";
  editor_set_game_program("");
  std::remove(mission_file("brief.json").c_str());
}

// How a game ended is the game's own word: its verdict, written as it
// ends through a descriptor of the service's own, says whether it failed,
// whether it flew and why, whatever lines its standard error holds. A
// mission's screens left end the game with status 1, before a flight as
// after one, and are no failure; a game that the verdict says failed, that
// ended without one or that a signal ended has failed, with the verdict's
// reason, whole (or, when it gives none, its last line); a signal is said
// as such, whatever came before it.
TEST_F(EditorService, TheGameSaysWhetherItFailed) {
  const std::string game =
      stub_game("flown",
                "#!/bin/sh\n"
                "if [ -e \"$0.fly\" ]; then set -- \"$@\" --flight \"$0.fly\"; fi\n"
                "if [ -e \"$0.refused\" ]; then cp \"$0.refused\" \"" + mission_file("flown.json") + "\"; fi\n"
                "LANTHORP_DATA=\"$0.home\" \"" ZEMBREL_BIN "\" \"$@\" --keys \"$(cat \"$0.keys\")\"\n"
                "status=$?\n"
                "if [ -e \"$0.crash\" ]; then kill -SEGV $$; fi\n"
                "exit $status\n");
  const std::string home = game + ".home";
  mkdir(home.c_str(), 0777);
  const std::string over = "game: mission over at frame 6, clock 0s: status 1, dead 0, ejected 0, pos 116000,3,42500, "
                           "score 0, kills 0/0, fate 0";
  const std::string warning = "settings: [mods] unknown mod 'warpp' (--list-mods lists them)";
  const std::string unwritable = "explore: " + home + "/explore-markers.json: Is a directory, left as it is";
  // A mission the game refuses as it starts (it changed after the run
  // route's check): the refusal at its longest.
  const std::string far = synth_custom_longest_reach_json();
  std::string refusal;
  ASSERT_FALSE(editor_mission_verdict(nullptr, far.data(), far.size(), &refusal));
  refusal = mission_file("flown.json") + ": " + refusal;
  struct Case {
    const char* what;
    const char* mode;
    const char* keys;
    const char* flight;    // its script, or null for none
    const char* settings;  // settings.ini, or null for none
    bool markers_blocked;  // a folder stands where the markers file goes
    bool crash;
    int status;
    bool flew, failed;
    std::string message;
    std::string said;  // a line of the game's standard error, "" for none asked for
    bool refused = false;  // the mission is refused once the game starts
  };
  const Case cases[] = {
      {"flown, the debriefing, left from the briefing", "fly", "Enter,Enter,Enter,Enter,Esc,Esc", "5 end\n", nullptr,
       false, false, 1, true, false, "", over},
      {"flown to the end of its script", "fly", "Enter,Enter,Enter", "5 end\n", nullptr, false, false, 0, true, false,
       "", over},
      {"left at the briefing before a flight", "fly", "Esc", nullptr, nullptr, false, false, 1, false, false, "", ""},
      {"its keys used up at the map", "fly", "Enter", nullptr, nullptr, false, false, 0, false, false, "", ""},
      {"a warning of settings.ini, then left at the briefing", "fly", "Esc", nullptr, "[mods]\nwarpp = on\n", false,
       false, 1, false, false, "", warning},
      {"left at the briefing, the script not flown", "fly", "Esc", "5 end\n", nullptr, false, false, 1, false, true,
       "--flight: the keys ended before a flight started", ""},
      {"explored, its marker not written", "explore", "Esc", "2 key m\n5 end\n", nullptr, true, false, 1, true, true,
       unwritable, unwritable},
      {"flown, then a crash", "fly", "Enter,Enter,Enter,Enter,Esc,Esc", "5 end\n", nullptr, false, true, 128 + SIGSEGV,
       true, true, "killed by signal 11", over},
      {"a warning of settings.ini, then a crash", "fly", "Esc", nullptr, "[mods]\nwarpp = on\n", false, true,
       128 + SIGSEGV, false, true, "killed by signal 11", warning},
      {"its mission refused as it starts", "fly", "Esc", nullptr, nullptr, false, false, 1, false, true, refusal,
       refusal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(game + ".keys", c.keys);
    if (c.flight) write_text(game + ".fly", c.flight);
    if (c.settings) write_text(options_.settings_path, c.settings);
    if (c.markers_blocked) mkdir((home + "/explore-markers.json").c_str(), 0777);
    if (c.crash) write_text(game + ".crash", "");
    if (c.refused) write_text(game + ".refused", far);
    testing::internal::CaptureStderr();
    const GameSeen end = run_to_end(
        "flown", [&](const std::string& method, const std::string& path,
                     const std::string& body) { return call(method, path, "", body); },
        c.mode);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(end.flew, c.flew);
    EXPECT_EQ(end.failed, c.failed);
    EXPECT_EQ(end.message, c.message);
    if (!c.said.empty()) {
      EXPECT_NE(said.find(c.said + "\n"), std::string::npos) << said;
    }
    for (const std::string& path : {game + ".crash", game + ".fly", game + ".refused", options_.settings_path})
      std::remove(path.c_str());
    rmdir((home + "/explore-markers.json").c_str());
    write_text(mission_file("flown.json"), synth_custom_convoy_json());
  }
  editor_set_game_program("");
  std::remove(mission_file("flown.json").c_str());
}

// The run route starts a stub in place of the game: it writes what it was
// given, its process group and its open descriptors, then a marker that it
// has, and waits to be let go (or for the tests to end); it ends with
// status 3 after a line of standard error longer than the service keeps
// and without a line feed. A mission the game would refuse is not started.
TEST_F(EditorService, RunsFourGamesThenRefuses) {
  const std::string stub = stub_game("flyme",
                                     "#!/bin/sh\n"
                                     "echo \"$@\" > \"$0.$$.args\"\n"
                                     "cut -d' ' -f5 /proc/$$/stat > \"$0.$$.group\"\n"
                                     "ls /proc/$$/fd > \"$0.$$.fds\"\n"
                                     ": > \"$0.$$.done\"\n"
                                     "while [ ! -e \"$0.go\" ] && kill -0 $PPID 2>/dev/null; do sleep 0.05; done\n"
                                     "printf 'a line\\n\\nx' >&2\n"
                                     "for i in $(seq 300); do printf '\\303\\251' >&2; done\n"
                                     "exit 3\n");
  custom_missions_dir_add("/extra/one");
  write_text(mission_file("broken.json"), "{\"format\": 1,\n \"title\": }");
  const Reply refused = call("POST", "/api/run", "", "{\"mode\": \"fly\", \"mission\": \"broken\"}");
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body,
            "{\"error\": \"the mission is not valid: not JSON: line 2, column 11: unexpected '}'\", \"valid\": false, "
            "\"messages\": [{\"line\": 2, \"text\": \"not JSON: line 2, column 11: unexpected '}'\"}]}\n");
  std::remove(mission_file("broken.json").c_str());
  std::vector<long> pids;
  for (int k = 0; k < 4; k++) {
    const Reply r = call("POST", "/api/run", "", k == 0 ? "{\"mode\": \"explore\", \"mission\": \"flyme\"}"
                                                        : "{\"mode\": \"fly\", \"mission\": \"flyme.json\"}");
    ASSERT_EQ(r.status, 200) << r.body;
    const size_t at = r.body.find("\"pid\": ");
    ASSERT_NE(at, std::string::npos);
    pids.push_back(std::atol(r.body.c_str() + at + 7));
    EXPECT_EQ(r.body, std::string("{\"started\": true, \"mode\": \"") + (k == 0 ? "explore" : "fly") +
                          "\", \"pid\": " + std::to_string(pids.back()) + "}\n");
  }
  EXPECT_EQ(call("POST", "/api/run", "", "{\"mode\": \"fly\", \"mission\": \"flyme\"}").status, 429);
  for (long pid : pids)
    ASSERT_TRUE(wait_until([&] { return file_exists(stub + "." + std::to_string(pid) + ".done"); })) << pid;
  const std::string args_file = stub + "." + std::to_string(pids[1]) + ".args";
  EXPECT_EQ(read_text(args_file), "--data " + synth_game_dir() + " --settings " + options_.settings_path +
                                      " --missions-dir /extra/one --custom-mission " + mission_file("flyme.json") +
                                      " --headless\n");
  EXPECT_NE(read_text(stub + "." + std::to_string(pids[0]) + ".args").find(" --explore "), std::string::npos);
  EXPECT_EQ(read_text(stub + "." + std::to_string(pids[1]) + ".group"), std::to_string(pids[1]) + "\n");
  // Only the standard streams and the verdict's descriptor (and the shell's
  // own two).
  const std::string fds = read_text(stub + "." + std::to_string(pids[1]) + ".fds");
  EXPECT_LE(std::count(fds.begin(), fds.end(), '\n'), 6) << fds;
  EXPECT_NE(("\n" + fds).find("\n3\n"), std::string::npos) << fds;

  // Once they have ended, the next run is taken: ended games are reaped first.
  write_text(stub + ".go", "");
  Reply fifth;
  EXPECT_TRUE(wait_until([&] {
    fifth = call("POST", "/api/run", "", "{\"mode\": \"fly\", \"mission\": \"flyme\"}");
    return fifth.status == 200;
  }));
  pids.push_back(std::atol(fifth.body.c_str() + fifth.body.find("\"pid\": ") + 7));
  // How each one ended: its status and its last line, cut to 200 bytes
  // and not inside a character ("x" and 99 of the 300 two-byte ones).
  Reply games;
  EXPECT_TRUE(wait_until([&] {
    games = call("GET", "/api/games");
    return games.status == 200 && games.body.find("\"running\": true") == std::string::npos;
  })) << games.body;
  std::string last = "x";
  for (int k = 0; k < 99; k++) last += "\xc3\xa9";
  std::vector<long> ended;
  for (const GameSeen& e : games_of(games.body)) {
    if (std::find(pids.begin(), pids.end(), e.pid) == pids.end()) continue;  // another test's
    ended.push_back(e.pid);
    EXPECT_EQ(e.status, 3);
    EXPECT_EQ(e.message, last);
    EXPECT_TRUE(e.failed);
  }
  std::sort(ended.begin(), ended.end());
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(ended, pids) << games.body;
  EXPECT_EQ(call("POST", "/api/games", "", "").status, 405);
  custom_state_reset();
  std::remove(mission_file("flyme.json").c_str());
}

// Close's answer reaches the page whole: the service begins to stop only
// once it has been sent, as CivetWeb, once stopping, sends no more of an
// answer that is on its way. A suite of its own, since it stops the service.
class EditorServiceClose : public EditorService {};

std::atomic<int> g_close_answered_stopping{-1};

TEST_F(EditorServiceClose, ItsAnswerIsSentBeforeTheServiceStops) {
  editor_set_answer_hook([](const char* path) {
    if (std::strcmp(path, "/api/shutdown") == 0) g_close_answered_stopping = editor_stopping() ? 1 : 0;
  });
  const Reply r = call("POST", "/api/shutdown", "", "");
  editor_set_answer_hook(nullptr);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"stopping\": true}\n");
  EXPECT_EQ(g_close_answered_stopping.load(), 0) << "the service began to stop before Close's answer was sent";
  EXPECT_TRUE(wait_until([] { return editor_bound_port() == 0; })) << "the service did not stop";
}

}  // namespace

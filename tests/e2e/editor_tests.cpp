// The mission editor through the program: the launcher's copies and data,
// the banner, the browser's redirect page, traces that never show the key,
// the stop (with a standard output nobody reads too), its outputs of every
// kind (full, paused, unread or gone), and clients that send slowly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "synthgame/custom_data.h"
#include "tests/support/test_support.h"

namespace {

// The editor started on a free port, its port and session key read from
// the banner.
struct EditorProgram {
  TempDir dir;
  std::unique_ptr<BackgroundProgram> program;
  int port = 0;
  std::string key;

  bool start() {
    write_text(dir.file("settings.ini"), "");
    program = std::make_unique<BackgroundProgram>(
        ZEMBREL_BIN, std::vector<std::string>{"--data", synth_game_dir(), "--mission-editor", "--no-open",
                                              "--editor-port", "0", "--headless"},
        std::map<std::string, std::string>{{"LANTHORP_DATA", dir.path()}});
    if (!program->wait_for_out("\n  missions: ")) return false;
    const std::string banner = program->out();
    const size_t at = banner.find("/?key=");
    if (at == std::string::npos || banner.size() < at + 38) return false;
    key = banner.substr(at + 6, 32);
    port = std::atoi(banner.c_str() + banner.find("127.0.0.1:") + 10);
    return port > 0;
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
};

// One of the editor's outputs as the test holds it: a pipe or a socket whose
// other end the test reads, a terminal (one that the editor cannot reopen:
// made unreadable, as another user's is), a file or /dev/null. What came
// there is read as the test chooses, never waited for.
class HeldOutput {
 public:
  enum Kind { PIPE, SOCKET, TERMINAL, TERMINAL_REFUSED, FILE, DEV_NULL };
  HeldOutput(Kind kind, const std::string& file) : kind_(kind), path_(file) {
    int ends[2] = {-1, -1};
    if (kind == PIPE && pipe2(ends, O_CLOEXEC) == 0) {
      reader_ = ends[0];
      fd_ = ends[1];
    } else if (kind == SOCKET && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
      fd_ = ends[0];
      reader_ = ends[1];
    } else if (kind == TERMINAL || kind == TERMINAL_REFUSED) {
      pty_ = std::make_unique<PseudoTerminal>();
      fd_ = fcntl(pty_->terminal(), F_DUPFD_CLOEXEC, 0);
      if (kind == TERMINAL_REFUSED) chmod(pty_->name().c_str(), 0);
    } else if (kind == FILE) {
      fd_ = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } else if (kind == DEV_NULL) {
      fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    if (reader_ >= 0) fcntl(reader_, F_SETFL, O_NONBLOCK);
  }
  ~HeldOutput() {
    for (int fd : {fd_, reader_})
      if (fd >= 0) close(fd);
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  int fd() const { return fd_; }  // the editor's end
  bool refused() const { return kind_ == TERMINAL_REFUSED; }
  // Filled until it takes no more, without waiting: what it took.
  std::string fill() {
    if (pty_) return pty_->fill();
    std::string took;
    const std::string line = "a line the stream held before\n";
    const int filler = kind_ == PIPE ? open(("/proc/self/fd/" + std::to_string(fd_)).c_str(),
                                            O_WRONLY | O_NONBLOCK | O_CLOEXEC)
                                     : -1;
    for (;;) {
      const ssize_t w = kind_ == PIPE ? write(filler, line.data(), line.size())
                                      : send(fd_, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (w <= 0) break;
      took.append(line, 0, size_t(w));
    }
    if (filler >= 0) close(filler);
    return took;
  }
  void pause(bool paused) { pty_->pause(paused); }
  // What came since the last look (a file's, all of it).
  std::string read() {
    if (pty_) return pty_->drain();
    if (kind_ == FILE) return read_text(path_);
    std::string got;
    char buffer[65536];
    for (ssize_t n; reader_ >= 0 && (n = ::read(reader_, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    return got;
  }
  // The reader gone: a pipe's or a socket's other end closed.
  void close_reader() {
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
  }

 private:
  Kind kind_;
  std::string path_;
  std::unique_ptr<PseudoTerminal> pty_;
  int fd_ = -1, reader_ = -1;
};

// The editor with its outputs where the test holds them (-1: gathered).
// Where it must not reopen its terminal, it runs as file permissions bind
// it, so that the terminal made unreadable is refused it for real: as root
// setpriv takes away the override of those permissions. null when that
// cannot be had here (the refusal is tried first).
std::unique_ptr<BackgroundProgram> editor_on(const TempDir& dir, OutputsTo to, bool refused,
                                             const std::vector<std::string>& extra = {"--no-open"},
                                             const std::map<std::string, std::string>& env = {}) {
  // A program and its arguments, run by setpriv where it is root.
  const bool bound = refused && geteuid() == 0;
  const auto command = [&](const std::string& program, std::vector<std::string>* args) {
    if (bound) args->insert(args->begin(), {"--bounding-set=-dac_override,-dac_read_search", "--", program});
    return bound ? std::string("setpriv") : program;
  };
  if (refused) {
    std::vector<std::string> args = {"-c", "exec 3>/proc/self/fd/1"};
    const std::string program = command("/bin/sh", &args);
    BackgroundProgram reopen(program, args, {}, "", {}, {.out = to.out});
    if (reopen.wait_exit() == 0) return nullptr;
  }
  std::vector<std::string> args;
  write_text(dir.file("settings.ini"), "");
  for (const std::string& a : {std::string("--data"), synth_game_dir(), std::string("--mission-editor"),
                               std::string("--editor-port"), std::string("0"), std::string("--headless")})
    args.push_back(a);
  args.insert(args.end(), extra.begin(), extra.end());
  std::map<std::string, std::string> all = env;
  all["LANTHORP_DATA"] = dir.path();
  const std::string program = command(ZEMBREL_BIN, &args);
  return std::make_unique<BackgroundProgram>(program, args, all, "", ClosedStreams{}, to);
}

// Whether the editor takes Ctrl+C as a stop, from /proc (its handler catches
// SIGINT once graceful stop is on): it listens, and its banner comes next.
bool stops_on_ctrl_c(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 7, "SigCgt:") == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  return false;
}

// The banner as it came, with its key and port (empty when it is not whole).
struct Banner {
  std::string text, key;
  int port = 0;
};
Banner banner_in(const std::string& got) {
  Banner b;
  const size_t start = got.find("\n  Mission editor: http://127.0.0.1:");
  const size_t missions = got.find("\n  missions: ", start == std::string::npos ? got.size() : start);
  const size_t end = missions == std::string::npos ? missions : got.find('\n', missions + 1);
  if (end == std::string::npos) return b;
  b.text = got.substr(start, end + 1 - start);
  b.port = std::atoi(b.text.c_str() + 36);
  const size_t at = b.text.find("/?key=");
  if (at != std::string::npos) b.key = b.text.substr(at + 6, 32);
  return b;
}

const std::string CLOSE_BUTTON = "POST /api/shutdown HTTP/1.1\r\nContent-Length: 0\r\n";

// A request with the banner's Host and key, on a thread of its own: "" when
// it is not answered by the deadline, and what the test does not read
// (when given) is then read until it is, so that the test goes on.
std::string asked(const Banner& banner, const std::string& request, HeldOutput* unread = nullptr) {
  const size_t line_end = request.find("\r\n") + 2;
  const std::string whole = request.substr(0, line_end) + "Host: 127.0.0.1:" + std::to_string(banner.port) +
                            "\r\nX-Editor-Key: " + banner.key + "\r\n" + request.substr(line_end);
  std::atomic<bool> done{false};
  std::string answer;
  std::thread asking([&] {
    answer = http_exchange(banner.port, whole);
    done = true;
  });
  const bool in_time = wait_until([&] { return done.load(); });
  while (unread && !done) unread->read();
  asking.join();
  return in_time ? answer : "";
}

// A client that sends a request's head at once and then one byte every
// 200 ms (or, idle, nothing more) for as long as the connection is open,
// until it is told to stop; it gathers what the server answers meanwhile.
class TricklingClient {
 public:
  TricklingClient(int port, const std::string& head, bool idle = false)
      : idle_(idle), thread_([this, port, head] { run(port, head); }) {}
  ~TricklingClient() {
    stop_ = true;
    thread_.join();
  }
  TricklingClient(const TricklingClient&) = delete;
  TricklingClient& operator=(const TricklingClient&) = delete;
  bool head_sent() const { return head_sent_; }
  bool closed() const { return closed_; }  // by the server
  std::string answer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_;
  }

 private:
  void run(int port, const std::string& head) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (!head.empty() && send(fd, head.data(), head.size(), MSG_NOSIGNAL) != ssize_t(head.size()))) {
      if (fd >= 0) close(fd);
      return;
    }
    head_sent_ = true;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= next) {
        if (!idle_) send(fd, "x", 1, MSG_NOSIGNAL);  // refused once the server has closed: the reading tells
        next = now + std::chrono::milliseconds(200);
      }
      pollfd p{fd, POLLIN, 0};
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      if (poll(&p, 1, int(wait)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_.append(buffer, size_t(n));
      } else {
        closed_ = true;  // the end, or a reset after it
        break;
      }
    }
    close(fd);
  }

  const bool idle_;
  std::atomic<bool> stop_{false}, head_sent_{false}, closed_{false};
  mutable std::mutex mutex_;
  std::string answer_;
  std::thread thread_;
};

TEST(EditorRun, LaunchBannerRedirectAndNoKeyInTraces) {
  TempDir dir;
  write_text(dir.file("settings.ini"), "");
  BackgroundProgram editor(ZEMBREL_BIN,
                           {"--data", synth_game_dir(), "--mission-editor", "--editor-port", "0", "--headless"},
                           {{"LANTHORP_DATA", dir.path()}, {"ZR_SERVER_TRACE", "1"}, {"ZR_OPEN_TRACE", "1"}});
  // The banner's last line whole, then the redirect page written after it.
  ASSERT_TRUE(editor.wait_for_out("\n  missions: " + dir.file("missions") + "\n")) << editor.err();
  const std::string redirect = dir.file("mission-editor") + "/open-editor.html";
  ASSERT_TRUE(editor.wait_for_err("open-url: file://" + redirect + "\n")) << editor.err();
  const std::string banner = editor.out();
  const size_t at = banner.find("/?key=");
  ASSERT_NE(at, std::string::npos) << banner;
  const std::string key = banner.substr(at + 6, 32);
  EXPECT_EQ(banner.compare(0, 36, "\n  Mission editor: http://127.0.0.1:"), 0) << banner;
  const int port = std::atoi(banner.c_str() + 36);
  EXPECT_NE(banner.find("  (Ctrl+C or the editor's Close button to stop)\n\n  missions: " + dir.file("missions") + "\n"),
            std::string::npos)
      << banner;
  // The launcher's copies of the page and the data of every year beside them.
  const std::string editor_dir = dir.file("mission-editor");
  for (const char* name : {"index.html", "editor.css", "editor.js", "server.js", "model.js", "jsonschema.js", "schema.js"})
    EXPECT_EQ(read_text(editor_dir + "/" + name),
              read_text(std::string(ZR_SOURCE_DIR) + "/tools/mission-editor/" + name))
        << name;
  const std::string data = read_text(editor_dir + "/editor-data.js");
  EXPECT_EQ(data.compare(0, 24, "window.ZR_EDITOR_DATA = "), 0);
  EXPECT_NE(data.find("\"program\": \"" + std::string(ZEMBREL_BIN) + "\""), std::string::npos);
  // The browser gets a page that only this user can read, not the address.
  struct stat st;
  ASSERT_EQ(stat(redirect.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(read_text(redirect).find("url=http://127.0.0.1:"), std::string::npos);

  // Requests with the key in their address, some that CivetWeb refuses itself.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  EXPECT_EQ(http_exchange(port, "GET /api/info?key=" + key + " HTTP/1.1\r\n" + host + "\r\n").compare(0, 15,
                                                                                                   "HTTP/1.1 200 OK"),
            0);
  http_exchange(port, "BREW /?key=" + key + " HTTP/1.1\r\n" + host + "\r\n");
  http_exchange(port, "GET /?key=" + key + " HTTP/1.1\r\n" + host + "X-Big: " + std::string(17000, 'b') + "\r\n\r\n");
  editor.signal(SIGINT);  // the first Ctrl+C asks for a stop
  EXPECT_EQ(editor.wait_exit(), 0) << editor.err();
  EXPECT_NE(editor.out().find("mission editor: stopped\n"), std::string::npos) << editor.out();
  EXPECT_FALSE(file_exists(redirect));
  const std::string err = editor.err();
  EXPECT_EQ(err.find(key), std::string::npos) << err;
}

// With its standard output a pipe that is full and that nobody reads (a
// terminal paused with Ctrl+S, a pager not read on), the editor stops all
// the same, by its Close button as by Ctrl+C, with the status it stops with.
TEST(EditorRun, StopsWithAFullStandardOutputNobodyReads) {
  const struct {
    const char* what;
    bool close_button;  // else Ctrl+C
  } stops[] = {{"Close", true}, {"Ctrl+C", false}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.what);
    TempDir dir;
    write_text(dir.file("settings.ini"), "");
    const std::string fifo = dir.file("out");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    BackgroundProgram editor("/bin/sh",
                             {"-c", "exec \"$0\" \"$@\" >\"" + fifo + "\"", ZEMBREL_BIN, "--data", synth_game_dir(),
                              "--mission-editor", "--no-open", "--editor-port", "0", "--headless"},
                             {{"LANTHORP_DATA", dir.path()}});
    std::string banner;
    ASSERT_TRUE(wait_until([&] {
      char buffer[4096];
      for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) banner.append(buffer, size_t(n));
      return banner.find("\n  missions: ") != std::string::npos && banner.back() == '\n';
    })) << banner << editor.err();
    const size_t at = banner.find("/?key=");
    ASSERT_NE(at, std::string::npos) << banner;
    const std::string key = banner.substr(at + 6, 32);
    const int port = std::atoi(banner.c_str() + banner.find("127.0.0.1:") + 10);
    // Filled through a description that does not wait; read no more.
    const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    for (const size_t piece : {size_t(4096), size_t(1)})
      for (const std::string bytes(piece, 'f'); write(filler, bytes.data(), piece) == ssize_t(piece);) {
      }
    if (stop.close_button) {
      const std::string answer =
          http_exchange(port, "POST /api/shutdown HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                  "\r\nX-Editor-Key: " + key + "\r\nContent-Length: 0\r\n\r\n");
      EXPECT_NE(answer.find("\r\n\r\n{\"stopping\": true}\n"), std::string::npos) << answer;
    } else {
      editor.signal(SIGINT);
    }
    EXPECT_EQ(editor.wait_exit(), 0) << editor.err();
    close(filler);
    close(reader);
  }
}

// The banner on a standard output that is full or paused as the editor
// starts (a pipe or a socket someone filled, a terminal paused with Ctrl+S,
// one that it cannot reopen): it waits until the stream takes it, after
// what the stream held, and the browser is sent the address only then.
// Once shown, the editor serves, stops by Close and says so.
TEST(EditorRun, TheBannerWaitsUntilAFullOrPausedOutputTakesIt) {
  const struct {
    const char* what;
    HeldOutput::Kind kind;
    bool paused;  // else filled
  } cases[] = {
      {"a pipe someone filled", HeldOutput::PIPE, false},
      {"a socket someone filled", HeldOutput::SOCKET, false},
      {"a terminal paused", HeldOutput::TERMINAL, true},
      {"a paused terminal it cannot reopen", HeldOutput::TERMINAL_REFUSED, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    HeldOutput out(c.kind, "");
    const std::string held = c.paused ? "" : out.fill();
    if (c.paused) out.pause(true);
    const auto editor = editor_on(dir, {.out = out.fd()}, out.refused(), {}, {{"ZR_OPEN_TRACE", "1"}});
    if (!editor) {
      std::printf("passed over (a reopen cannot be refused here): %s\n", c.what);
      continue;
    }
    ASSERT_TRUE(wait_until([&] { return stops_on_ctrl_c(editor->pid()); })) << editor->err();
    EXPECT_EQ(editor->err().find("open-url: "), std::string::npos) << "the browser was sent an address not shown";
    if (c.paused) out.pause(false);
    std::string got;
    ASSERT_TRUE(wait_until([&] {
      got += out.read();
      return !banner_in(got).text.empty();
    })) << got.substr(0, 200);
    const Banner banner = banner_in(got);
    EXPECT_EQ(got.compare(0, held.size(), held), 0);
    EXPECT_EQ(got.size(), held.size() + banner.text.size());
    EXPECT_TRUE(editor->wait_for_err("open-url: ")) << editor->err();
    EXPECT_NE(asked(banner, CLOSE_BUTTON + "\r\n").find("{\"stopping\": true}"), std::string::npos);
    EXPECT_EQ(editor->wait_exit(), 0) << editor->err();
    EXPECT_TRUE(wait_until([&] {
      got += out.read();
      return got.size() >= held.size() + banner.text.size() + 24;
    }));
    EXPECT_EQ(got.substr(held.size() + banner.text.size()), "mission editor: stopped\n");
  }
}

// Ctrl+C while the banner waits for a standard output that nobody reads
// ends the editor: it has not shown its address, so it fails, and says so.
TEST(EditorRun, CtrlCEndsTheBannersWait) {
  const struct {
    const char* what;
    HeldOutput::Kind kind;
  } cases[] = {
      {"a pipe someone filled", HeldOutput::PIPE},
      {"a paused terminal it cannot reopen", HeldOutput::TERMINAL_REFUSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    HeldOutput out(c.kind, "");
    if (out.refused()) out.pause(true);
    else out.fill();
    const auto editor = editor_on(dir, {.out = out.fd()}, out.refused());
    if (!editor) {
      std::printf("passed over (a reopen cannot be refused here): %s\n", c.what);
      continue;
    }
    ASSERT_TRUE(wait_until([&] { return stops_on_ctrl_c(editor->pid()); })) << editor->err();
    editor->signal(SIGINT);
    EXPECT_EQ(editor->wait_exit(), 1);
    EXPECT_EQ(editor->err(), "mission editor: stopped before standard output took its address\n");
  }
}

// A standard output whose reader has gone (a pipe or a socket closed at
// the far end) fails the run, however the editor stops, and says why; a
// standard error whose reader has gone (from the start: the browser's line
// goes nowhere) changes nothing.
TEST(EditorRun, AStandardOutputWhoseReaderHasGoneFailsTheRun) {
  const struct {
    const char* what;
    HeldOutput::Kind kind;
    bool error;         // standard error's reader gone, else standard output's
    bool close_button;  // else Ctrl+C
  } cases[] = {
      {"a pipe, Close", HeldOutput::PIPE, false, true},
      {"a pipe, Ctrl+C", HeldOutput::PIPE, false, false},
      {"a socket, Close", HeldOutput::SOCKET, false, true},
      {"a socket, Ctrl+C", HeldOutput::SOCKET, false, false},
      {"standard error, a pipe", HeldOutput::PIPE, true, true},
      {"standard error, a socket", HeldOutput::SOCKET, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    HeldOutput held(c.kind, "");
    if (c.error) held.close_reader();
    const auto editor = editor_on(dir, c.error ? OutputsTo{.err = held.fd()} : OutputsTo{.out = held.fd()}, false,
                                  {}, {{"ZR_OPEN_TRACE", "1"}});
    std::string got;
    ASSERT_TRUE(wait_until([&] {
      got = c.error ? editor->out() : got + held.read();
      return !banner_in(got).text.empty();
    }));
    const Banner banner = banner_in(got);
    if (!c.error) held.close_reader();
    if (c.close_button) {
      EXPECT_NE(asked(banner, CLOSE_BUTTON + "\r\n").find("{\"stopping\": true}"), std::string::npos);
    } else {
      editor->signal(SIGINT);
    }
    if (c.error) {
      EXPECT_EQ(editor->wait_exit(), 0);
      EXPECT_EQ(editor->out(), banner.text + "mission editor: stopped\n");
    } else {
      EXPECT_EQ(editor->wait_exit(), 1);
      EXPECT_EQ(editor->err(), "open-url: file://" + dir.file("mission-editor/open-editor.html") +
                                   "\ncannot write standard output: Broken pipe\n");
    }
  }
}

// Where the editor cannot reopen its terminal (another user's, as under
// sudo -u: the test's terminal is made unreadable for it), a thread of its
// own writes to it, and only that thread waits. With the terminal unread
// and full of a game's output (its warnings of settings.ini), the game is
// started and followed, the info answered, and the editor stops by Close
// or by one Ctrl+C with its status.
TEST(EditorRun, StopsWithAnUnreadTerminalItCannotReopen) {
  const struct {
    const char* what;
    bool close_button;  // else Ctrl+C
  } stops[] = {{"Close", true}, {"Ctrl+C", false}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.what);
    TempDir dir;
    HeldOutput terminal(HeldOutput::TERMINAL_REFUSED, "");
    std::string loud = "[mods]\n";
    for (int k = 0; k < 3000; k++) loud += "no_such_mod_" + std::to_string(k) + " = on\n";
    write_text(dir.file("loud.ini"), loud);
    std::filesystem::create_directories(dir.file("missions"));
    write_text(dir.file("missions/convoy.json"), synth_custom_convoy_json());
    const auto editor = editor_on(dir, {.out = terminal.fd(), .err = terminal.fd()}, true,
                                  {"--no-open", "--settings", dir.file("loud.ini")});
    if (!editor) GTEST_SKIP() << "a reopen cannot be refused here";
    // Read up to the banner (the start's own warnings come before it), then
    // no more.
    std::string got;
    ASSERT_TRUE(wait_until([&] {
      got += terminal.read();
      return !banner_in(got).text.empty();
    })) << got.substr(got.size() < 200 ? 0 : got.size() - 200);
    const Banner banner = banner_in(got);
    const std::string run = "{\"mode\": \"fly\", \"mission\": \"convoy\"}";
    const std::string started = asked(
        banner, "POST /api/run HTTP/1.1\r\nContent-Length: " + std::to_string(run.size()) + "\r\n\r\n" + run,
        &terminal);
    ASSERT_EQ(started.compare(0, 15, "HTTP/1.1 200 OK"), 0) << "the run is not answered: " << started;
    const std::string pid = started.substr(started.find("\"pid\": ") + 7);
    bool unanswered = false;
    EXPECT_TRUE(wait_until([&] {
      const std::string games = asked(banner, "GET /api/games HTTP/1.1\r\n\r\n", &terminal);
      unanswered = unanswered || games.empty();
      return games.find("{\"pid\": " + pid.substr(0, pid.find('}')) + ", \"running\": false") != std::string::npos;
    })) << "the game is not followed";
    EXPECT_FALSE(unanswered) << "the games are not answered";
    EXPECT_EQ(asked(banner, "GET /api/info HTTP/1.1\r\n\r\n", &terminal).compare(0, 15, "HTTP/1.1 200 OK"), 0)
        << "the info is not answered";
    if (stop.close_button) {
      EXPECT_NE(asked(banner, CLOSE_BUTTON + "\r\n", &terminal).find("{\"stopping\": true}"), std::string::npos)
          << "Close is not answered";
    } else {
      editor->signal(SIGINT);
    }
    EXPECT_EQ(editor->wait_exit(), 0);
  }
}

// Every kind of output takes the banner and the stop, on standard output
// as on standard error (the browser's line): a pipe, a socket, a terminal,
// one it cannot reopen, a file and /dev/null (stopped by Ctrl+C, since its
// key went nowhere).
TEST(EditorRun, EveryKindOfOutputTakesItsLines) {
  const struct {
    const char* what;
    HeldOutput::Kind kind;
  } cases[] = {
      {"a pipe", HeldOutput::PIPE},         {"a socket", HeldOutput::SOCKET},
      {"a terminal", HeldOutput::TERMINAL}, {"a terminal it cannot reopen", HeldOutput::TERMINAL_REFUSED},
      {"a file", HeldOutput::FILE},         {"/dev/null", HeldOutput::DEV_NULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    HeldOutput out(c.kind, dir.file("out.txt")), err(c.kind, dir.file("err.txt"));
    const auto editor =
        editor_on(dir, {.out = out.fd(), .err = err.fd()}, out.refused(), {}, {{"ZR_OPEN_TRACE", "1"}});
    if (!editor) {
      std::printf("passed over (a reopen cannot be refused here): %s\n", c.what);
      continue;
    }
    std::string got_out, got_err;
    const std::string opened = "open-url: file://" + dir.file("mission-editor/open-editor.html") + "\n";
    const auto read_both = [&] {
      got_out = c.kind == HeldOutput::FILE ? out.read() : got_out + out.read();
      got_err = c.kind == HeldOutput::FILE ? err.read() : got_err + err.read();
    };
    if (c.kind == HeldOutput::DEV_NULL) {
      ASSERT_TRUE(wait_until([&] { return stops_on_ctrl_c(editor->pid()); }));
      editor->signal(SIGINT);
      EXPECT_EQ(editor->wait_exit(), 0);
      continue;
    }
    ASSERT_TRUE(wait_until([&] {
      read_both();
      return !banner_in(got_out).text.empty() && got_err == opened;
    })) << got_out << got_err;
    const Banner banner = banner_in(got_out);
    EXPECT_EQ(got_out, banner.text);
    EXPECT_NE(asked(banner, CLOSE_BUTTON + "\r\n").find("{\"stopping\": true}"), std::string::npos);
    EXPECT_EQ(editor->wait_exit(), 0);
    EXPECT_TRUE(wait_until([&] {
      read_both();
      return got_out.size() >= banner.text.size() + 24;
    }));
    EXPECT_EQ(got_out, banner.text + "mission editor: stopped\n");
    EXPECT_EQ(got_err, opened);
  }
}

// 64 clients that bring a body where none is taken (or bring no key) and
// send it a byte at a time hold no worker: each is answered before its body
// is read and its connection closed, and a keyed request is answered while
// they go on.
TEST(EditorRun, SlowBodiesWhereNoneIsTakenHoldNoWorker) {
  EditorProgram editor;
  ASSERT_TRUE(editor.start()) << editor.program->err();
  const std::string h = editor.host();
  const struct {
    std::string head;
    std::string status;
  } kinds[] = {
      {"GET / HTTP/1.1\r\n" + h, "HTTP/1.1 413 "},
      {"POST /index.html HTTP/1.1\r\n" + h, "HTTP/1.1 405 "},
      {"GET /api/info?key=" + editor.key + " HTTP/1.1\r\n" + h, "HTTP/1.1 413 "},
      {"POST /api/validate HTTP/1.1\r\n" + h, "HTTP/1.1 401 "},
  };
  constexpr int CLIENTS = 64;
  std::vector<std::unique_ptr<TricklingClient>> clients;
  for (int k = 0; k < CLIENTS; k++) {
    const std::string head = kinds[size_t(k) % std::size(kinds)].head + "Content-Length: 1000000\r\n\r\n";
    clients.push_back(std::make_unique<TricklingClient>(editor.port, head));
  }
  ASSERT_TRUE(wait_until([&] {
    for (const auto& c : clients)
      if (!c->head_sent()) return false;
    return true;
  }));
  std::atomic<bool> answered{false};
  std::string info;
  std::thread asker([&] {
    info = http_exchange(editor.port, "GET /api/info HTTP/1.1\r\n" + h + "X-Editor-Key: " + editor.key + "\r\n\r\n");
    answered = true;
  });
  const bool in_time = wait_until([&] { return answered.load(); });
  EXPECT_TRUE(in_time) << "a keyed request waited behind the slow clients";
  if (in_time) {
    EXPECT_TRUE(wait_until([&] {
      for (const auto& c : clients)
        if (!c->closed()) return false;
      return true;
    }));
    for (size_t k = 0; k < clients.size(); k++) {
      const std::string& status = kinds[k % std::size(kinds)].status;
      const std::string answer = clients[k]->answer();
      EXPECT_TRUE(clients[k]->closed()) << k;
      EXPECT_EQ(answer.compare(0, status.size(), status), 0) << k << ": " << answer;
    }
  }
  clients.clear();  // the trickles stop (a server that waited on them answers then)
  asker.join();
  EXPECT_EQ(info.compare(0, 15, "HTTP/1.1 200 OK"), 0) << info;
  editor.program->signal(SIGINT);
  EXPECT_EQ(editor.program->wait_exit(), 0) << editor.program->err();
}

// Connections without the key that send nothing, or a head that never
// ends, each hold a worker for the request timeout: 240 of them at once
// leave the page's requests a worker, answered while every one of them is
// still open, and every one is closed by the server in the end.
TEST(EditorRun, IdleAndSlowHeadsHoldNoKeyedRequest) {
  EditorProgram editor;
  ASSERT_TRUE(editor.start()) << editor.program->err();
  const std::string h = editor.host();
  constexpr int CLIENTS = 240;
  std::vector<std::unique_ptr<TricklingClient>> clients;
  for (int k = 0; k < CLIENTS; k++) {
    if (k % 3 == 0) clients.push_back(std::make_unique<TricklingClient>(editor.port, "", true));
    else if (k % 3 == 1) clients.push_back(std::make_unique<TricklingClient>(editor.port, "GET / HTTP/1.1\r\n" + h, true));
    else clients.push_back(std::make_unique<TricklingClient>(editor.port, "GET / HTTP/1.1\r\n" + h + "X-Slow: "));
  }
  ASSERT_TRUE(wait_until([&] {
    for (const auto& c : clients)
      if (!c->head_sent()) return false;
    return true;
  }));
  const auto all_open = [&] {
    for (const auto& c : clients)
      if (c->closed()) return false;
    return true;
  };
  for (const char* request : {"GET /api/info HTTP/1.1\r\n", "GET /api/missions HTTP/1.1\r\n"}) {
    const std::string answer = http_exchange(editor.port, request + h + "X-Editor-Key: " + editor.key + "\r\n\r\n");
    EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << request << answer;
    EXPECT_TRUE(all_open()) << request << "answered only once the server had dropped slow clients";
  }
  EXPECT_TRUE(wait_until([&] {
    for (const auto& c : clients)
      if (!c->closed()) return false;
    return true;
  })) << "a connection held for longer than the request timeout";
  clients.clear();
  editor.program->signal(SIGINT);
  EXPECT_EQ(editor.program->wait_exit(), 0) << editor.program->err();
}

// A keyed save whose body comes a byte at a time is cut off at the body's
// deadline: "the body is incomplete", the connection closed, the mission
// as it was. A head sent as slowly is cut off by the server's request
// timeout.
TEST(EditorRun, SlowSaveIsCutOffAtTheDeadline) {
  EditorProgram editor;
  ASSERT_TRUE(editor.start()) << editor.program->err();
  const std::string mission = editor.dir.file("missions/keep.json");
  mkdir(editor.dir.file("missions").c_str(), 0777);
  write_text(mission, "{\"format\": 1}");
  const std::string h = editor.host();
  TricklingClient save(editor.port, "PUT /api/missions/keep HTTP/1.1\r\n" + h + "X-Editor-Key: " + editor.key +
                                        "\r\nContent-Length: 1000000\r\n\r\n{");
  TricklingClient head(editor.port, "GET / HTTP/1.1\r\n" + h + "X-Slow: ");
  EXPECT_TRUE(wait_until([&] { return save.closed() && head.closed(); }))
      << save.closed() << head.closed();
  const std::string answer = save.answer();
  EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 400 "), 0) << answer;
  EXPECT_NE(answer.find("\r\n\r\n{\"error\": \"the body is incomplete\"}\n"), std::string::npos) << answer;
  EXPECT_EQ(head.answer().compare(0, 13, "HTTP/1.1 400 "), 0) << head.answer();
  EXPECT_EQ(read_text(mission), "{\"format\": 1}");
  editor.program->signal(SIGINT);
  EXPECT_EQ(editor.program->wait_exit(), 0) << editor.program->err();
}

}  // namespace

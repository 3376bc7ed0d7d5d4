// The mission editor through the program: the launcher's copies and data,
// the banner, the browser's redirect page, traces that never show the key,
// the stop (with a standard output nobody reads too), and clients that send
// slowly.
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
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

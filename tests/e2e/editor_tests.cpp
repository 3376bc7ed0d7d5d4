// The mission editor through the program: the launcher's copies and data,
// the banner, the browser's redirect page, traces that never show the key,
// and the stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

// The program running in the background, its streams going to files.
struct Background {
  pid_t pid = -1;
  std::string out, err;
  Background(const std::vector<std::string>& args, const std::vector<std::string>& env, const TempDir& dir)
      : out(dir.file("out.txt")), err(dir.file("err.txt")) {
    std::vector<std::string> all = {ZEMBREL_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs = env;
    for (char** e = environ; *e; e++) envs.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn(&pid, ZEMBREL_BIN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Waits for text in one of its streams (out or err).
  bool wait_for(const std::string& stream, const std::string& text) {
    return wait_until([&] { return read_text(stream).find(text) != std::string::npos; });
  }
  int finish() {
    int status = 0;
    if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

TEST(EditorRun, LaunchBannerRedirectAndNoKeyInTraces) {
  TempDir dir;
  write_text(dir.file("settings.ini"), "");
  Background editor({"--data", synth_game_dir(), "--mission-editor", "--editor-port", "0", "--headless"},
                    {"LANTHORP_DATA=" + dir.path(), "ZR_SERVER_TRACE=1", "ZR_OPEN_TRACE=1"}, dir);
  // The banner's last line whole, then the redirect page written after it.
  ASSERT_TRUE(editor.wait_for(editor.out, "\n  missions: " + dir.file("missions") + "\n")) << read_text(editor.err);
  const std::string redirect = dir.file("mission-editor") + "/open-editor.html";
  ASSERT_TRUE(editor.wait_for(editor.err, "open-url: file://" + redirect + "\n")) << read_text(editor.err);
  const std::string banner = read_text(editor.out);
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
  kill(editor.pid, SIGINT);  // the first Ctrl+C asks for a stop
  EXPECT_EQ(editor.finish(), 0);
  EXPECT_NE(read_text(editor.out).find("mission editor: stopped\n"), std::string::npos);
  EXPECT_FALSE(file_exists(redirect));
  const std::string err = read_text(editor.err);
  EXPECT_EQ(err.find(key), std::string::npos) << err;
}

}  // namespace

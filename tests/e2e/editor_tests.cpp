// The mission editor through the program: the launcher's copies and data,
// the banner, the browser's redirect page, traces that never show the key,
// and the stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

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

}  // namespace

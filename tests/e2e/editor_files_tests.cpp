// The mission editor's page where the build and an install put it: beside
// the program and in the installed share folder, found from anywhere, away
// from the source tree and the current folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const PAGE_FILES[] = {"index.html", "editor.css", "editor.js", "server.js",
                                  "model.js",   "jsonschema.js", "schema.js"};

// The body of an answer, or the whole answer when it is not a 200.
std::string body_of(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  if (answer.compare(0, 15, "HTTP/1.1 200 OK") != 0 || end == std::string::npos) return answer;
  return answer.substr(end + 4);
}

struct Layout {
  const char* what;
  // Lays the program out under root and gives its path.
  std::function<std::string(const std::string& root)> lay_out;
};

TEST(EditorFiles, FoundBesideTheProgramAndInAnInstall) {
  const Layout layouts[] = {
      // Two folders down, so that the source tree's place above a build
      // folder is inside root too, and empty.
      {"a copy of the program with its mission-editor folder",
       [](const std::string& root) {
         const fs::path bin = fs::path(root) / "a" / "b";
         fs::create_directories(bin);
         std::error_code failed;
         fs::copy_file(ZEMBREL_BIN, bin / "zembrel", failed);
         EXPECT_FALSE(failed) << failed.message();
         fs::copy(fs::path(ZEMBREL_BIN).parent_path() / "mission-editor", bin / "mission-editor",
                  fs::copy_options::recursive, failed);
         EXPECT_FALSE(failed) << "the build's mission-editor folder: " << failed.message();
         return (bin / "zembrel").string();
       }},
      {"an install",
       [](const std::string& root) {
         const RunResult r = run_program(ZR_CMAKE_BIN, {"--install", ZR_BINARY_DIR, "--prefix", root + "/usr"});
         EXPECT_EQ(r.status, 0) << r.out << r.err;
         EXPECT_FALSE(file_exists(root + "/usr/bin/mission-editor"));
         return root + "/usr/bin/zembrel";
       }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    TempDir root, home, elsewhere;
    const std::string program = layout.lay_out(root.path());
    ASSERT_TRUE(file_exists(program));
    write_text(home.file("settings.ini"), "");
    // Started from a folder of its own, so that ./tools finds nothing either.
    BackgroundProgram editor("env",
                             {"-C", elsewhere.path(), program, "--data", synth_game_dir(), "--mission-editor",
                              "--no-open", "--editor-port", "0"},
                             {{"LANTHORP_DATA", home.path()}});
    ASSERT_TRUE(editor.wait_for_out("\n  missions: " + home.file("missions") + "\n")) << editor.err();
    const std::string banner = editor.out();
    ASSERT_EQ(banner.compare(0, 36, "\n  Mission editor: http://127.0.0.1:"), 0) << banner;
    const int port = std::atoi(banner.c_str() + 36);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string source = std::string(ZR_SOURCE_DIR) + "/tools/mission-editor/";
    EXPECT_EQ(body_of(http_exchange(port, "GET / HTTP/1.1\r\n" + host + "\r\n")), read_text(source + "index.html"));
    for (const char* name : PAGE_FILES)
      EXPECT_EQ(body_of(http_exchange(port, std::string("GET /") + name + " HTTP/1.1\r\n" + host + "\r\n")),
                read_text(source + name))
          << name;
    editor.signal(SIGINT);
    EXPECT_EQ(editor.wait_exit(), 0) << editor.err();
  }
}

}  // namespace

// The mission editor: its HTTP service on 127.0.0.1 (CivetWeb) with the
// session key, the request checks in their fixed order, the routes and the
// fixed security headers, the child games it starts, and the launcher that
// copies the page's files, writes the editor data and opens the browser.
#pragma once

#include <cstdint>
#include <string>

struct EditorLaunchOptions {
  bool open_browser;
  bool headless;
  int port;  // 0 = any free one
  const char* data_dir;
  const char* settings_path;  // or null
};

int editor_launch(const EditorLaunchOptions* options);  // exit status

struct EditorOptions {
  std::string editor_dir;    // the page's files (copied there)
  std::string missions_dir;
  std::string markers_path;
  std::string data_dir;
  std::string settings_path;  // empty: none
  bool headless = false;
  bool open_browser = false;
  int port = 0;
};

// Runs the service until Ctrl+C or /api/shutdown: 0 stopped, 1 could not
// start, stopped before standard output took its address, or found that
// standard output's reader had gone.
int editor_serve(const EditorOptions* options);

// --- for tests ----------------------------------------------------------------

int editor_bound_port();          // 0 until the service listens
const char* editor_session_key();  // "" until then
void editor_request_stop();
// Whether the service has begun to stop.
bool editor_stopping();
// Called with the request's path as each answer is about to be sent.
void editor_set_answer_hook(void (*hook)(const char* path));
// The program the run route starts (tests put in a stub); "" = the program itself.
void editor_set_game_program(const std::string& path);

// The mission editor: its HTTP service on 127.0.0.1 and the launcher that
// starts it and opens the browser.
#pragma once

struct EditorLaunchOptions {
  bool open_browser;
  bool headless;
  int port;  // 0 = any free one
  const char* data_dir;
  const char* settings_path;  // or null
};

int editor_launch(const EditorLaunchOptions* options);  // exit status

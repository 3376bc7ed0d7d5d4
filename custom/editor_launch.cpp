// The mission editor's launcher: the page's files copied into the
// configuration folder's "mission-editor", the editor data for every year
// written beside them, then the service. Its lines go the service's way,
// which never waits.
#include <unistd.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "custom/custom.h"
#include "custom/editor.h"
#include "custom/editor_api.h"
#include "custom/export.h"
#include "render/angle.h"

namespace {

const char* const PAGE_FILES[] = {"index.html", "editor.css", "editor.js", "server.js",
                                  "model.js",   "jsonschema.js", "schema.js"};
constexpr size_t PAGE_FILE_CAP = 8388608;

bool is_file(const std::string& path) {
  Bytes none;
  return paths_read_bytes(path.c_str(), 0, &none);
}

// The folder of the page's files: next to the program, in an installed
// share folder, in the source tree above a build folder, or below the
// current folder.
std::string find_page_folder() {
  std::vector<std::string> candidates;
  const std::string program = paths_program_file();
  const size_t slash = program.rfind('/');
  if (slash != std::string::npos) {
    const std::string folder = program.substr(0, slash + 1);
    candidates.push_back(folder + "mission-editor");
    candidates.push_back(folder + "../share/zembrel/mission-editor");
    candidates.push_back(folder + "../../tools/mission-editor");
  }
  candidates.push_back("tools/mission-editor");
  for (const std::string& c : candidates)
    if (is_file(c + "/index.html")) return c;
  return "";
}

}  // namespace

int editor_launch(const EditorLaunchOptions* launch) {
  angle_table_load();
  EditorOptions o;
  o.editor_dir = config_path("mission-editor");
  o.missions_dir = custom_missions_dir_get(0) ? custom_missions_dir_get(0) : config_path("missions");
  o.markers_path = config_path("explore-markers.json");
  o.data_dir = launch->data_dir ? launch->data_dir : "";
  o.settings_path = launch->settings_path ? launch->settings_path : "";
  o.headless = launch->headless;
  o.open_browser = launch->open_browser;
  o.port = launch->port;
  paths_make_parent_dirs((o.editor_dir + "/").c_str());
  paths_make_parent_dirs((o.missions_dir + "/").c_str());

  const std::string source = find_page_folder();
  for (const char* name : source.empty() ? std::vector<const char*>{} : std::vector<const char*>(
                                                                            std::begin(PAGE_FILES), std::end(PAGE_FILES))) {
    const std::string from = source + "/" + name, to = o.editor_dir + "/" + name;
    std::string bytes;
    if (!paths_read_file(from.c_str(), &bytes, PAGE_FILE_CAP) || !paths_replace_file(to.c_str(), bytes.data(), bytes.size())) {
      editor_outputf(STDERR_FILENO, "mission editor: cannot copy %s to %s\n", from.c_str(), to.c_str());
      return 1;
    }
  }
  const std::string data = o.editor_dir + "/editor-data.js";
  const std::string program = paths_program_file();
  std::string why;
  if (!export_editor_data(data.c_str(), -1, true, o.missions_dir.c_str(), o.markers_path.c_str(),
                          program.empty() ? nullptr : program.c_str(), false, &why)) {
    editor_outputf(STDERR_FILENO, "%s\n", why.c_str());
    return 1;
  }
  if (source.empty()) {
    editor_outputf(STDERR_FILENO,
                   "mission editor: its files (index.html ...) are not next to the program; the map data is in %s\n",
                   data.c_str());
    return 1;
  }
  return editor_serve(&o);
}

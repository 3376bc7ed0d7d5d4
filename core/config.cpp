#include "core/config.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

std::optional<std::string> g_config_dir;

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The folder of the running program, from /proc/self/exe; empty when unknown.
std::string program_folder() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (size_t(n) < buf.size()) {
      buf.resize(size_t(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  size_t slash = buf.rfind('/');
  if (slash == std::string::npos) return "";
  return buf.substr(0, slash);
}

std::string decide_config_dir() {
  if (const char* v = env_value("LANTHORP_DATA")) return v;
  if (const char* v = env_value("APPDATA")) return std::string(v) + "/zembrel";
  if (const char* v = env_value("XDG_CONFIG_HOME")) return std::string(v) + "/zembrel";
  if (const char* v = env_value("HOME")) return std::string(v) + "/.config/zembrel";
  std::string exe_dir = program_folder();
  if (!exe_dir.empty()) return exe_dir + "/config";
  return "./zembrel";
}

bool ends_with_nocase(const char* name, size_t len, const char* suffix, size_t suffix_len) {
  return len > suffix_len && strcasecmp(name + len - suffix_len, suffix) == 0;
}

// Writes all of data to fd, retrying short writes and interruptions.
bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Makes the rename itself durable; a folder that cannot be synced is no error.
void sync_parent_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

const char* config_dir() {
  if (!g_config_dir) g_config_dir = decide_config_dir();
  return g_config_dir->c_str();
}

void config_dir_forget() { g_config_dir.reset(); }

std::string config_path(const char* name) { return std::string(config_dir()) + "/" + name; }

bool paths_is_separator(char c) { return c == '/'; }

int paths_make_parent_dirs(const char* path) {
  std::string prefix = path;
  int result = 0;
  for (size_t i = 1; i < prefix.size(); i++) {
    if (!paths_is_separator(prefix[i])) continue;
    prefix[i] = '\0';
    result = mkdir(prefix.c_str(), 0777) == 0 || errno == EEXIST ? 0 : -1;
    prefix[i] = '/';
  }
  return result;
}

std::vector<std::string> paths_list_files(const char* folder, const char* suffix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder);
  if (!dir) return names;
  size_t suffix_len = std::strlen(suffix);
  while (const dirent* e = readdir(dir)) {
    size_t len = std::strlen(e->d_name);
    if (!ends_with_nocase(e->d_name, len, suffix, suffix_len)) continue;
    struct stat st;
    std::string full = std::string(folder) + "/" + e->d_name;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(e->d_name, len);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

bool paths_read_file(const char* path, std::string* out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string data;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (data.size() + size_t(n) > PATHS_MAX_READ) {
      errno = EFBIG;
      ok = false;
      break;
    }
    data.append(chunk, size_t(n));
  }
  int saved = errno;
  close(fd);
  errno = saved;
  if (ok) *out = std::move(data);
  return ok;
}

bool paths_replace_file(const char* path, const void* data, size_t size) {
  std::string temp = std::string(path) + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The new file keeps the permissions the user gave the old one.
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
  bool ok = write_all(fd, data, size) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(temp.c_str(), path) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  sync_parent_folder(path);
  return true;
}

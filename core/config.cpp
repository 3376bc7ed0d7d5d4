#include "core/config.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <optional>
#include <thread>

#include "core/console.h"

namespace {

std::optional<std::string> g_config_dir;

// A temporary file's name: the target's, a dot, these random bytes in
// hexadecimal, the suffix.
constexpr size_t TEMP_RANDOM_BYTES = 6;
constexpr const char* TEMP_SUFFIX = ".tmp";
// A replace whose new temporary file another save's sweep took in the moment
// before its lock starts again, at most this often. On a loaded machine two
// savers meet that moment now and then (three tries ran out about once in
// 7000 saves), never this often in a row.
constexpr int REPLACE_ATTEMPTS = 16;

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The folder of the running program; empty when unknown.
std::string program_folder() {
  const std::string file = paths_program_file();
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash);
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
    if (n == 0) {  // a device that takes nothing would loop here for ever
      errno = EIO;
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

// Opens a regular file for reading and reads at most `limit` bytes of it.
// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file is
// refused before anything is read from it then.
template <class Buffer>
bool read_regular(const char* path, size_t limit, Buffer* out, uint64_t* size) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : PATHS_NOT_REGULAR;
    ok = false;
  }
  Buffer data;
  if (ok) {
    const uint64_t whole = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    if (size) *size = whole;
    try {
      data.resize(size_t(std::min<uint64_t>(whole, limit)));
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      ok = false;
    }
  }
  // A file that shrinks meanwhile gives what it still holds.
  size_t got = 0;
  while (ok && got < data.size()) {
    ssize_t n = read(fd, &data[got], data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += size_t(n);
  }
  int saved = errno;
  close(fd);
  errno = saved;
  if (!ok) return false;
  data.resize(got);
  *out = std::move(data);
  return true;
}

// The entry's name when name is one of a folder of this process's
// descriptors: /proc/self/fd (which /dev/fd is too) or a thread's
// /proc/self/task/N/fd (which /proc/thread-self/fd is), since the threads
// share one table; "" for any other name.
std::string descriptor_entry(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const auto resolved = [](const char* p) {
    std::unique_ptr<char, void (*)(void*)> r(realpath(p, nullptr), std::free);
    return r ? std::string(r.get()) : std::string();
  };
  const std::string real = resolved(folder.c_str());
  const std::string self = resolved("/proc/self");
  if (real.empty() || self.empty()) return "";
  const std::string tasks = self + "/task/";
  bool ours = real == self + "/fd";
  if (!ours && real.size() > tasks.size() + 3 && real.compare(0, tasks.size(), tasks) == 0 &&
      real.compare(real.size() - 3, 3, "/fd") == 0) {
    const std::string task = real.substr(tasks.size(), real.size() - tasks.size() - 3);
    ours = task.find_first_not_of("0123456789") == std::string::npos;
  }
  if (!ours) return "";
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The name that path's chain of symbolic links ends at (path itself when it
// is no link); it may not exist yet. `links` gets the names of the chain
// before it. false with errno set (ELOOP for a cycle).
bool link_target(const char* path, std::string* out, std::vector<std::string>* links) {
  std::string at = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = std::move(at);
      return true;
    }
    std::string link(size_t(st.st_size > 0 ? st.st_size : 64) + 1, '\0');
    for (;;) {
      ssize_t n = readlink(at.c_str(), link.data(), link.size());
      if (n < 0) return false;
      if (size_t(n) < link.size()) {
        link.resize(size_t(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    // A descriptor of a pipe or a socket reads as "pipe:[N]", which names
    // nothing: the descriptor's own name is what opens it.
    if (!link.empty() && link[0] != '/' && !descriptor_entry(at).empty()) {
      *out = std::move(at);
      return true;
    }
    links->push_back(at);
    if (link.empty() || link[0] == '/') {
      at = link;
    } else {
      size_t slash = at.rfind('/');
      at = slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
    }
  }
  errno = ELOOP;
  return false;
}

// The standard output (1) or error (2) that one of the names calls by a
// name of its descriptor (/dev/stdout, /dev/stderr, or 1 or 2 in the folder
// of descriptors); 0 when none does.
int named_stream(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    const std::string entry = descriptor_entry(name);
    if (entry == "1" || entry == "2") return entry[0] - '0';
  }
  return 0;
}

// Opens what a replace of path writes to: a temporary file beside the
// target, created exclusively under a fresh name, so that a stale or linked
// file of any name is never followed, truncated or shared with another
// saver. What stands at the target besides a regular file: a folder is
// EISDIR; a FIFO or device is written directly when `direct` allows it
// (*temp empty: it takes the data as it is and cannot be replaced), else
// PATHS_NOT_REGULAR before it is opened, so that nothing waits on a reader.
// The descriptor, or -1 with errno set.
int open_replacement(const char* path, bool direct, std::string* target, std::string* temp) {
  temp->clear();
  std::vector<std::string> names;
  if (!link_target(path, target, &names)) return -1;
  names.push_back(*target);
  // A name of the descriptor of a standard stream that came closed leads to
  // the placeholder the console holds it on: the output goes nowhere, as the
  // stream's own does, and the run fails at its end the same way.
  if (direct) {
    const int stream = named_stream(names);
    if (stream && console_stream_held(stream)) console_stream_lost(stream, EBADF);
  }
  struct stat st;
  const bool exists = stat(target->c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    if (direct) return open(target->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    errno = PATHS_NOT_REGULAR;
    return -1;
  }
  errno = 0;
  std::string name = paths_temp_name(target->c_str());
  if (name.empty()) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // The new file keeps the permissions the user gave the old one.
  if (exists) fchmod(fd, st.st_mode & 07777);
  *temp = std::move(name);
  return fd;
}

// Whether name is one of paths_temp_name's for the file `base` of the same
// folder: base, a dot, TEMP_RANDOM_BYTES in lower-case hexadecimal, TEMP_SUFFIX.
bool is_temp_of(const std::string& name, const std::string& base) {
  const size_t digits = 2 * TEMP_RANDOM_BYTES, suffix = std::strlen(TEMP_SUFFIX);
  if (name.size() != base.size() + 1 + digits + suffix || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '.' || name.compare(name.size() - suffix, suffix, TEMP_SUFFIX) != 0)
    return false;
  return name.find_first_not_of("0123456789abcdef", base.size() + 1) == base.size() + 1 + digits;
}

// The temporary files of target's name that a save killed between its
// write and its rename left beside it. A save in progress holds the lock of
// its own (open_held_replacement) and is passed by; only a file that is
// still the one locked is removed.
void remove_stale_temps(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string folder = prefix.empty() ? "." : prefix;
  const std::string base = target.substr(prefix.size());
  for (const std::string& name : paths_list_files(folder.c_str(), ".tmp")) {
    if (!is_temp_of(name, base)) continue;
    const std::string path = prefix + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      unlink(path.c_str());
    close(fd);
  }
}

// open_replacement, its temporary file locked for as long as *hold stays
// open (until after the rename; -1 when none was taken), so that another
// save's sweep passes it by. A sweep that took the new file in the moment
// before the lock removed it: the replace starts again under a fresh name.
int open_held_replacement(const char* path, bool direct, std::string* target, std::string* temp, int* hold) {
  *hold = -1;
  for (int attempt = 0;; attempt++) {
    const int fd = open_replacement(path, direct, target, temp);
    // Without locks on this file system the save goes on unguarded.
    if (fd < 0 || temp->empty() || flock(fd, LOCK_EX) != 0) return fd;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_nlink > 0) {
      *hold = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // the lock outlives fd's close
      return fd;
    }
    close(fd);
    temp->clear();
    if (attempt + 1 == REPLACE_ATTEMPTS) {
      errno = ENOENT;
      return -1;
    }
  }
}

// Lets go of a replace's lock, keeping errno.
void release_hold(int hold) {
  if (hold < 0) return;
  const int error = errno;
  close(hold);
  errno = error;
}

// The end of a replace whose file is closed: when everything was written
// (ok) the temporary file is renamed over the target, and what killed saves
// of it left is removed; else it is removed and errno is `error`.
bool commit_replacement(const std::string& target, const std::string& temp, bool ok, int error) {
  if (ok && !temp.empty() && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    if (!temp.empty()) unlink(temp.c_str());
    errno = error;
    return false;
  }
  if (!temp.empty()) {
    sync_parent_folder(target);
    remove_stale_temps(target);
  }
  return true;
}

// Writes all of data through open_held_replacement and commits it.
bool replace_with(const char* path, bool direct, const void* data, size_t size) {
  std::string target, temp;
  int hold;
  const int fd = open_held_replacement(path, direct, &target, &temp, &hold);
  if (fd < 0) return false;
  bool ok = write_all(fd, data, size) && (temp.empty() || fsync(fd) == 0);
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  const bool done = commit_replacement(target, temp, ok, error);
  release_hold(hold);
  return done;
}

}  // namespace

std::string paths_program_file() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (size_t(n) < buf.size()) {
      buf.resize(size_t(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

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

std::vector<std::string> paths_list_files(const char* folder, const char* suffix, std::vector<struct stat>* statuses) {
  struct Listed {
    std::string name;
    struct stat own;
  };
  std::vector<Listed> listed;
  DIR* dir = opendir(folder);
  if (dir) {
    const int fd = dirfd(dir);
    const size_t suffix_len = std::strlen(suffix);
    while (const dirent* e = readdir(dir)) {
      const size_t len = std::strlen(e->d_name);
      if (!ends_with_nocase(e->d_name, len, suffix, suffix_len)) continue;
      Listed f{std::string(e->d_name, len), {}};
      // A link is followed to see what it names; anything else is what lstat says.
      const bool own_ok = fstatat(fd, e->d_name, &f.own, AT_SYMLINK_NOFOLLOW) == 0;
      if (!own_ok) f.own = {};
      bool regular;
      if (own_ok && !S_ISLNK(f.own.st_mode)) {
        regular = S_ISREG(f.own.st_mode);
      } else {
        struct stat target;
        regular = fstatat(fd, e->d_name, &target, 0) == 0 && S_ISREG(target.st_mode);
      }
      if (regular) listed.push_back(std::move(f));
    }
    closedir(dir);
  }
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  });
  std::vector<std::string> names;
  if (statuses) statuses->clear();
  for (Listed& f : listed) {
    names.push_back(std::move(f.name));
    if (statuses) statuses->push_back(f.own);
  }
  return names;
}

const char* paths_error(int err) { return err == PATHS_NOT_REGULAR ? "not a regular file" : std::strerror(err); }

bool paths_read_bytes(const char* path, size_t limit, Bytes* out, uint64_t* size) {
  return read_regular(path, limit, out, size);
}

bool paths_read_file(const char* path, std::string* out, size_t limit) {
  std::string data;
  uint64_t size = 0;
  if (!read_regular(path, limit, &data, &size)) return false;
  if (size > limit) {
    errno = EFBIG;
    return false;
  }
  *out = std::move(data);
  return true;
}

bool paths_replace_file(const char* path, const void* data, size_t size) {
  return replace_with(path, false, data, size);
}

bool paths_write_output(const char* path, const void* data, size_t size) {
  return replace_with(path, true, data, size);
}

PathsOutput::~PathsOutput() {
  if (file) std::fclose(file);
  if (!temp.empty()) unlink(temp.c_str());
  release_hold(hold);
}

bool paths_output_open(const char* path, PathsOutput* out) {
  const int fd = open_held_replacement(path, true, &out->target, &out->temp, &out->hold);
  if (fd < 0) return false;
  out->file = fdopen(fd, "w");
  if (out->file) return true;
  const int error = errno;
  close(fd);
  if (!out->temp.empty()) unlink(out->temp.c_str());
  out->temp.clear();
  release_hold(out->hold);
  out->hold = -1;
  errno = error;
  return false;
}

bool paths_output_finish(PathsOutput* out) {
  if (!out->file) {
    errno = EBADF;
    return false;
  }
  FILE* f = out->file;
  out->file = nullptr;
  errno = 0;
  bool ok = std::fflush(f) == 0 && !std::ferror(f) && (out->temp.empty() || fsync(fileno(f)) == 0);
  int error = errno ? errno : EIO;  // a write that failed earlier left the stream's error flag
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  const std::string temp = std::move(out->temp);
  out->temp.clear();
  const bool done = commit_replacement(out->target, temp, ok, error);
  release_hold(out->hold);
  out->hold = -1;
  return done;
}

PathsLock::~PathsLock() {
  if (fd >= 0) close(fd);  // closing the last descriptor lets the lock go
}

bool paths_lock(const char* path, PathsLock* out) {
  // What stands there is looked at first, so that a device is not opened;
  // the open itself neither follows a link nor waits on a FIFO, and what
  // it opened is looked at again.
  struct stat st;
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : PATHS_NOT_REGULAR;
    return false;
  }
  const int fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP) errno = PATHS_NOT_REGULAR;  // a link put there meanwhile
    return false;
  }
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : PATHS_NOT_REGULAR;
  } else {
    // Tried again and again rather than waited on, so that a program that
    // keeps the lock holds up nobody for longer than the bound.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PATHS_LOCK_WAIT_MS);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
        error = errno;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (error) {
    close(fd);
    errno = error;
    return false;
  }
  if (out->fd >= 0) close(out->fd);
  out->fd = fd;
  return true;
}

std::string paths_temp_name(const char* path) {
  uint8_t bytes[TEMP_RANDOM_BYTES];
  if (!paths_random_bytes(bytes, sizeof bytes)) return "";
  std::string name = std::string(path) + ".";
  for (uint8_t b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    name += hex;
  }
  return name + TEMP_SUFFIX;
}

bool paths_random_bytes(void* out, size_t count) {
  uint8_t* p = static_cast<uint8_t*>(out);
  while (count > 0) {
    ssize_t n = getrandom(p, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= size_t(n);
  }
  return true;
}

// The per-user configuration folder (settings.ini, zr44.cfg, modern.cfg, the
// missions folder...), paths inside it, folder creation and file listing.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/bytes.h"

// LANTHORP_DATA, else $APPDATA/zembrel, else $XDG_CONFIG_HOME/zembrel, else
// $HOME/.config/zembrel, else the program's folder + "config", else ./zembrel.
const char* config_dir();
// The running program's own file (/proc/self/exe); empty when unknown.
std::string paths_program_file();
void config_dir_forget();  // the next config_dir() decides afresh
std::string config_path(const char* name);

bool paths_is_separator(char c);  // '/' only: a backslash is part of a POSIX name
int paths_make_parent_dirs(const char* path);
// Plain files of a folder (or links to one) whose names are longer than the
// suffix and end with it (case-insensitive), sorted case-insensitively (equal
// names then byte order, since the folder's own order is arbitrary); an empty
// list when the folder cannot be read. `statuses`, when given, gets the
// status of each listed name itself, in the same order (lstat: a link's own;
// all zero when it could not be taken).
std::vector<std::string> paths_list_files(const char* folder, const char* suffix,
                                          std::vector<struct stat>* statuses = nullptr);
// Reading: only regular files. A folder fails with EISDIR; a FIFO, a device or
// a socket with PATHS_NOT_REGULAR, without waiting for a writer. Sizes come
// from the open file, so nothing is allocated for what is not there.
constexpr int PATHS_NOT_REGULAR = ENOTSUP;
// strerror, with "not a regular file" for PATHS_NOT_REGULAR.
const char* paths_error(int err);
// At most `limit` bytes of a regular file into out; *size (may be null) gets
// the file's whole size. false with errno set (ENOMEM when it cannot be held).
bool paths_read_bytes(const char* path, size_t limit, Bytes* out, uint64_t* size = nullptr);
// The whole file into out; false with errno set as above, and EFBIG when it
// holds more than `limit` bytes (out untouched then).
constexpr size_t PATHS_MAX_READ = size_t(64) << 20;
bool paths_read_file(const char* path, std::string* out, size_t limit = PATHS_MAX_READ);
// The one atomic replace, for every file the program rewrites. The data
// goes to a temporary file created exclusively beside the target under a
// fresh name (paths_temp_name; an existing file of any name is never
// followed, truncated or shared with another saver), is flushed to disk and
// renamed over the target, and the folder is synced. A symbolic link stays
// and what it points at is replaced (created when the link dangles). On any
// failure the old file is as it was and the temporary file is gone; false
// with errno set (EISDIR for a folder). The temporary file stays locked
// (flock) until the rename; a replace that succeeds removes the unlocked
// temporary files of the target's name that killed replaces left.
//
// A file the program keeps (settings.ini, zr44.cfg and its text copy,
// explore-markers.json, missions, the editor's files): a FIFO, a device or a
// socket there is refused with PATHS_NOT_REGULAR, as its reading is, without
// being opened or waited on.
bool paths_replace_file(const char* path, const void* data, size_t size);
// A writer of that shape: the saves that tests make fail take one.
using PathsWriter = bool (*)(const char* path, const void* data, size_t size);
// An output named on the command line (--shot, --wav, --export-save's text,
// --export-world's file, a mission dump): the same replace, but a FIFO or a
// device there is written directly, since a reader may be waiting on it. A
// file there is replaced even when it cannot be read: nothing of it is kept,
// and the user named it to be written. A name of standard output or error
// that came closed (/dev/stdout, /dev/fd/1, /proc/self/fd/1...) takes the
// data nowhere, as the stream itself does, and fails the run at its end
// (console_finish_stdout).
bool paths_write_output(const char* path, const void* data, size_t size);
// The same output written piece by piece (a trace): the rows go to `file`,
// which is the temporary file beside the target, or the FIFO or device
// itself. paths_output_finish puts it in the target's place; one that is not
// finished is removed when the record goes, and the old file stays as it was.
struct PathsOutput {
  FILE* file = nullptr;
  std::string target;  // the name that is replaced
  std::string temp;    // empty: written in place
  int hold = -1;       // the temporary file's lock, kept until after the rename
  PathsOutput() = default;
  PathsOutput(const PathsOutput&) = delete;
  PathsOutput& operator=(const PathsOutput&) = delete;
  ~PathsOutput();
};
// false with errno set (EISDIR for a folder).
bool paths_output_open(const char* path, PathsOutput* out);
// Flushes the file to disk, closes it and renames it over the target; false
// with errno set when that or any earlier write failed (the temporary file
// is removed then).
bool paths_output_finish(PathsOutput* out);
// An exclusive advisory lock (flock) on the lock file at path, created when
// missing, held until the record goes: runs that read, change and replace a
// shared file take it around the whole step. Only a regular file is taken
// (a FIFO, a device, a folder or a link there is PATHS_NOT_REGULAR, never
// opened for long or waited on); waits while another holder has it, for at
// most PATHS_LOCK_WAIT_MS, then fails with EWOULDBLOCK. false with errno set.
struct PathsLock {
  int fd = -1;
  PathsLock() = default;
  PathsLock(const PathsLock&) = delete;
  PathsLock& operator=(const PathsLock&) = delete;
  ~PathsLock();
};
constexpr int PATHS_LOCK_WAIT_MS = 3000;
bool paths_lock(const char* path, PathsLock* out);
// A temporary name beside path: path + "." + 12 random hexadecimal digits +
// ".tmp"; "" when the system gives no random numbers.
std::string paths_temp_name(const char* path);
// count bytes from the system's random source; false when it has none.
bool paths_random_bytes(void* out, size_t count);

/*
 * Starts a helper program with posix_spawn and polls it for its exit without blocking.
 * process_start copies the caller's environment, can put a descriptor on the child's stderr and a
 * verdict descriptor on descriptor 3 named by VERDICT_VARIABLE, closes the descriptors above
 * those, and gives the child its own process group. The pid it returns goes to process_poll,
 * called until it returns true, which reaps the child.
 */
#include "core/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/verdict.h"

extern char** environ;

namespace {

constexpr int VERDICT_CHILD_FD = 3;

}  // namespace

long process_start(const std::string& program, const std::vector<std::string>& args, int stderr_fd,
                   int verdict_fd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Our environment, ZR_VERDICT_FD only as the child's own.
  const std::string verdict_entry = std::string(VERDICT_VARIABLE) + "=" + std::to_string(VERDICT_CHILD_FD);
  const size_t name_length = std::strlen(VERDICT_VARIABLE);
  std::vector<char*> envp;
  // An inherited VERDICT_VARIABLE entry is dropped only on an exact name followed by '='; a longer
  // name that begins with it stays.
  for (char** e = environ; e && *e; e++)
    if (std::strncmp(*e, VERDICT_VARIABLE, name_length) != 0 || (*e)[name_length] != '=') envp.push_back(*e);
  if (verdict_fd >= 0) envp.push_back(const_cast<char*>(verdict_entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  const int dup_error = stderr_fd >= 0 ? posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO) : 0;
  const int verdict_error =
      verdict_fd >= 0 ? posix_spawn_file_actions_adddup2(&actions, verdict_fd, VERDICT_CHILD_FD) : 0;
  // Either dup2 action failing cancels the spawn, with errno set from the first failure.
  if (dup_error != 0 || verdict_error != 0) {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    errno = dup_error ? dup_error : verdict_error;
    return -1;
  }
  // Nothing but the standard streams (and the verdict's): not the listening
  // socket, not the connections of other requests.
  posix_spawn_file_actions_addclosefrom_np(&actions, verdict_fd >= 0 ? VERDICT_CHILD_FD + 1 : VERDICT_CHILD_FD);
  sigset_t defaults;
  sigemptyset(&defaults);
  // The child's SIGPIPE is reset to its default action only when stderr is not redirected.
  if (stderr_fd < 0) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);  // a group of its own: a Ctrl+C here is not the game's
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // On any failure the result is -1 with errno set; otherwise the pid.
  if (err != 0) {
    errno = err;
    return -1;
  }
  return long(pid);
}

// False while the child runs; EINTR is retried. A waitpid error counts as finished with status -1.
// A normal exit gives its code, a signal gives 128 plus its number, so SIGKILL (9) gives 137.
bool process_poll(long pid, int* status, bool* signalled) {
  if (signalled) *signalled = false;
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(pid_t(pid), &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r < 0) {
    *status = -1;
    return true;
  }
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  if (signalled) *signalled = WIFSIGNALED(raw);
  return true;
}

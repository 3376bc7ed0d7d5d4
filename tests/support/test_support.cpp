/*
 * Implements the shared test helpers: temporary folders, whole-file and gzip input and output,
 * assertions over a folder's listing, a FIFO reader thread, a pseudo-terminal pair, polling waits,
 * child programs with gathered output, a forked unprivileged run, golden-file checks and a
 * scripted flight. A program's run goes run_program → BackgroundProgram → spawn_program, with
 * pipes on its standard streams. The drain thread feeds standard input and appends both outputs to
 * out_ and err_ under mutex_, then sets streams_closed_. The wait_for_* calls poll those buffers
 * through wait_until. finish() or wait_exit() reaps the child and waits for that flag, so output
 * is complete only after one of them returns.
 */
#include "tests/support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/config.h"
#include "synthgame/game_folder.h"

extern char** environ;

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
  // buffer and path_ is taken from tmpl afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zembrel-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  owner_ = getpid();
}

TempDir::~TempDir() {
  if (getpid() != owner_) return;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // The extra parentheses stop the line parsing as a function declaration; a file that cannot be
  // opened gives an empty vector.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // getline drops each '\n' and still returns a last line without one: "a\nb" gives {"a","b"},
  // "a\n" gives {"a"}, "" gives none.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool read_gz(const std::string& path, std::string& out) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[1 << 16];
  // n keeps the last gzread result: 0 at the end of the data, -1 on an error, which is what ok
  // tests below; out is appended to, never cleared.
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  bool ok = n == 0;
  gzclose(f);
  return ok;
}

bool write_gz(const std::string& path, const std::vector<uint8_t>& data) {
  gzFile f = gzopen(path.c_str(), "wb9");
  if (!f) return false;
  // Level 9 compression; gzclose flushes what is buffered, so its result decides success as much
  // as the write's.
  const bool ok = data.empty() || gzwrite(f, data.data(), unsigned(data.size())) == int(data.size());
  return gzclose(f) == Z_OK && ok;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string unsavable_name() { return std::string(250, 'u'); }

testing::AssertionResult no_temp_file_beside(const std::string& target) {
  std::string folder = std::filesystem::path(target).parent_path().string();
  // A bare file name has an empty parent path, so the current folder is searched.
  if (folder.empty()) folder = ".";
  const std::vector<std::string> left = paths_list_files(folder.c_str(), ".tmp");
  if (left.empty()) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "left beside " << target << ":";
  for (const std::string& name : left) failure << " " << name;
  return failure;
}

testing::AssertionResult folder_holds_only(const std::string& folder, std::vector<std::string> names) {
  std::vector<std::string> there = paths_list_files(folder.c_str(), "");
  // set_difference needs both ranges sorted. Example: names {a,b} against files {b,c} gives
  // "folder: missing a; also there c".
  std::sort(names.begin(), names.end());
  std::sort(there.begin(), there.end());
  if (there == names) return testing::AssertionSuccess();
  std::vector<std::string> missing, others;
  std::set_difference(names.begin(), names.end(), there.begin(), there.end(), std::back_inserter(missing));
  std::set_difference(there.begin(), there.end(), names.begin(), names.end(), std::back_inserter(others));
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << folder << ":";
  if (!missing.empty()) failure << " missing";
  for (const std::string& name : missing) failure << " " << name;
  if (!others.empty()) failure << (missing.empty() ? "" : ";") << " also there";
  for (const std::string& name : others) failure << " " << name;
  return failure;
}

FifoReader::FifoReader(const std::string& path) {
  // When mkfifo fails, as for a path that already exists, fd_ stays -1 and ok() is false.
  if (mkfifo(path.c_str(), 0666) != 0) return;
  // O_NONBLOCK lets this open return at once while no writer has the FIFO open yet.
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  thread_ = std::thread([this] {
    for (;;) {
      // done_ is read before the poll and reads, so the pass that first sees finish()'s flag still
      // drains everything written before it, then ends.
      const bool last = done_.load();
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 20);
      char buf[65536];
      ssize_t n;
      while ((n = read(fd_, buf, sizeof buf)) > 0) data_.append(buf, size_t(n));
      if (last) return;
      // No writer (any more): poll reports the hang-up at once, so wait a little.
      if (n == 0) usleep(5000);
    }
  });
}

FifoReader::~FifoReader() {
  finish();
  if (fd_ >= 0) close(fd_);
}

std::string FifoReader::finish() {
  done_ = true;
  // data_ is only written by the thread, so returning it after the join needs no lock.
  if (thread_.joinable()) thread_.join();
  return data_;
}

PseudoTerminal::PseudoTerminal() {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[64];
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
    return;
  fcntl(master_, F_SETFL, O_NONBLOCK);  // the test's own end
  name_ = name;
  // ok() depends on this open; the program gets this blocking descriptor, unlike the master.
  terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
  for (int fd : {terminal_, master_})
    if (fd >= 0) close(fd);
}

std::string PseudoTerminal::fill() {
  // A separate non-blocking open, so the writes stop with an error once the terminal is full
  // instead of waiting, while terminal_ keeps blocking.
  const int filler = open(name_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  std::string took;
  const std::string line = "a line the terminal held before\n";
  // A short last write makes took end with part of a line.
  for (ssize_t w; filler >= 0 && (w = write(filler, line.data(), line.size())) > 0;) took.append(line, 0, size_t(w));
  if (filler >= 0) close(filler);
  return took;
}

std::string PseudoTerminal::drain() {
  std::string got;
  char buffer[65536];
  // The non-blocking master makes read return -1 once nothing is left, ending the loop; dropping
  // '\r' turns "\r\n" into "\n".
  for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;)
    for (ssize_t i = 0; i < n; i++)
      if (buffer[i] != '\r') got += buffer[i];
  return got;
}

void PseudoTerminal::pause(bool paused) { tcflow(terminal_, paused ? TCOOFF : TCOON); }

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    // The condition is asked once more after the deadline, so one that became true during the last
    // sleep still counts.
    if (std::chrono::steady_clock::now() >= until) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

namespace {

// Starts program (found on PATH when it has no '/') with its standard
// streams on the three descriptors (-1: closed), in our environment with the
// changes applied (an empty value unsets the variable).
pid_t spawn_program(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, int in_fd, int out_fd, int err_fd) {
  // The inherited environment as a map: later entries of the same name replace earlier ones, and
  // the result comes out sorted by name.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; e++) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty())
      vars.erase(k);
    else
      vars[k] = v;
  }
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // envp and argv point into these strings, so the vectors must outlive the posix_spawnp call
  // below.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings;
  // The program name is also argv[0].
  argv_strings.push_back(program);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int fds[3] = {in_fd, out_fd, err_fd};
  // dup2 gives the new descriptor without close-on-exec, so the O_CLOEXEC pipe ends still reach
  // the child as descriptors 0 to 2.
  for (int target = 0; target < 3; target++) {
    if (fds[target] < 0)
      posix_spawn_file_actions_addclose(&actions, target);
    else
      posix_spawn_file_actions_adddup2(&actions, fds[target], target);
  }
  pid_t pid;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp reports failure through its return value, not errno.
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// A normal exit(3) gives 3; death by SIGINT (2) gives 130.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& stdin_text,
                      const std::string& interrupt_when, ClosedStreams closed) {
  BackgroundProgram p(program, args, env, stdin_text, closed);
  if (!interrupt_when.empty()) {
    // Without interrupt_when the program is left to end by itself in finish().
    if (p.wait_for_either(interrupt_when)) {
      p.signal(SIGINT);
    } else {
      ADD_FAILURE() << program << ": no '" << interrupt_when << "' in time: " << p.err();
      p.signal(SIGKILL);  // a window that waits for keys would wait for ever
    }
  }
  RunResult result;
  // finish() waits with no deadline, then joins the drain thread, so out and err are complete when
  // read.
  result.status = p.finish();
  result.out = p.out();
  result.err = p.err();
  return result;
}

RunResult run_unprivileged(const std::function<int()>& fn) {
  RunResult result;
  // The child's standard error goes to a file that it opens before it drops root.
  std::unique_ptr<FILE, int (*)(FILE*)> err(std::tmpfile(), std::fclose);
  if (!err) throw std::runtime_error("tmpfile failed");
  const passwd* nobody = getpwnam("nobody");  // not in the child: only plain system calls there
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fileno(err.get()), 2);
    // Only a root child changes identity; supplementary groups and the group go before setuid,
    // since after it no privilege is left to change them.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
      std::fprintf(stderr, "cannot become the user nobody: %s\n", std::strerror(errno));
      _exit(125);
    }
    const int status = fn();
    std::fflush(nullptr);
    // Only the low 8 bits reach the parent: a result of 256 shows as status 0.
    _exit(status & 0xFF);  // no exit handlers of the test binary run twice
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = exit_status(status);
  // The child's writes moved the shared file offset, so reading starts from the beginning.
  std::rewind(err.get());
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, err.get())) > 0;) result.err.append(buf, n);
  return result;
}

BackgroundProgram::BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env, const std::string& stdin_text,
                                     ClosedStreams closed, OutputsTo to) {
  // Our ends are closed in every child (another thread may start one
  // meanwhile). A closed output, or one the test holds, has no pipe: -1 at
  // both ends.
  int in_pipe[2], out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  // An output gets a pipe only when it is neither closed nor sent to a descriptor of the test.
  if (pipe2(in_pipe, O_CLOEXEC) || (!closed.out && to.out < 0 && pipe2(out_pipe, O_CLOEXEC)) ||
      (!closed.err && to.err < 0 && pipe2(err_pipe, O_CLOEXEC)))
    throw std::runtime_error("pipe failed");
  pid_ = spawn_program(program, args, env, in_pipe[0], to.out >= 0 ? to.out : out_pipe[1],
                       to.err >= 0 ? to.err : err_pipe[1]);
  // The parent drops the child's pipe ends, so the drain thread sees end of file once the child
  // closes its own; with these open it would never finish.
  close(in_pipe[0]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (err_pipe[1] >= 0) close(err_pipe[1]);
  // A program that leaves its input unread must not end the test binary.
  ::signal(SIGPIPE, SIG_IGN);
  // Feeds the standard input and drains both outputs without blocking on any.
  drain_ = std::thread([this, in = in_pipe[1], out = out_pipe[0], err = err_pipe[0], text = stdin_text]() mutable {
    size_t written = 0;
    // Empty input is closed at once, so a program reading standard input sees its end immediately.
    if (text.empty()) {
      close(in);
      in = -1;
    }
    bool out_open = out >= 0, err_open = err >= 0;
    while (out_open || err_open || in >= 0) {
      pollfd fds[3];
      int n = 0;
      if (out_open) fds[n++] = {out, POLLIN, 0};
      if (err_open) fds[n++] = {err, POLLIN, 0};
      if (in >= 0) fds[n++] = {in, POLLOUT, 0};
      // An infinite wait; a failed or interrupted poll is tried again.
      if (poll(fds, nfds_t(n), -1) <= 0) continue;
      for (int i = 0; i < n; i++) {
        if (!fds[i].revents) continue;
        if (fds[i].fd == in) {
          const ssize_t w = write(in, text.data() + written, text.size() - written);
          if (w > 0) written += size_t(w);
          // A write error, such as a reader that has gone (SIGPIPE is ignored), or the whole text
          // written closes the input.
          if (w < 0 || written == text.size()) {
            close(in);
            in = -1;
          }
          continue;
        }
        char buf[65536];
        const ssize_t r = read(fds[i].fd, buf, sizeof buf);
        const bool is_out = fds[i].fd == out;
        // End of file or a read error stops watching that stream; a hang-up also sets revents and
        // then reads 0 here.
        if (r <= 0) {
          (is_out ? out_open : err_open) = false;
          continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        (is_out ? out_ : err_).append(buf, size_t(r));
      }
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    // Set only after both outputs are finished, so waiters know nothing more will be appended.
    streams_closed_ = true;
  });
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // wait_exit uses the default deadline; a program still running then is killed and reaped
    // without limit.
    if (wait_exit() < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Joined after the child is gone, since the thread ends only when the child's output ends.
  if (drain_.joinable()) drain_.join();
}

std::string BackgroundProgram::out() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

std::string BackgroundProgram::err() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

bool BackgroundProgram::wait_for_out(const std::string& text, std::chrono::milliseconds deadline) {
  // Once the streams are closed nothing more comes.
  wait_until([&] { return streams_closed_ || out().find(text) != std::string::npos; }, deadline);
  // The answer is checked again after the wait, because the wait also ends when the streams close
  // or the deadline passes.
  return out().find(text) != std::string::npos;
}

bool BackgroundProgram::wait_for_err(const std::string& text, std::chrono::milliseconds deadline) {
  wait_until([&] { return streams_closed_ || err().find(text) != std::string::npos; }, deadline);
  return err().find(text) != std::string::npos;
}

bool BackgroundProgram::wait_for_either(const std::string& text, std::chrono::milliseconds deadline) {
  auto seen = [&] { return out().find(text) != std::string::npos || err().find(text) != std::string::npos; };
  wait_until([&] { return streams_closed_ || seen(); }, deadline);
  return seen();
}

void BackgroundProgram::signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

int BackgroundProgram::wait_exit(std::chrono::milliseconds deadline) {
  if (pid_ > 0) {
    int status = 0;
    // WNOHANG polls without blocking; at the deadline pid_ is kept, so signal() and the destructor
    // can still reach the program.
    if (!wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, deadline)) return -1;
    pid_ = -1;
    status_ = exit_status(status);
  }
  // What it wrote last may still be in the pipes.
  wait_until([&] { return streams_closed_.load(); });
  return status_;
}

int BackgroundProgram::finish() {
  if (pid_ > 0) {
    int status = 0;
    // Blocks until the program ends, however long.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = exit_status(status);
  }
  if (drain_.joinable()) drain_.join();
  return status_;
}

std::vector<uint8_t> ppm_pixels(const std::vector<uint8_t>& ppm) {
  // The header: magic, size and maximum, each line ending in a newline.
  size_t at = 0;
  // at stops just past the third newline: for "P6\n2 1\n255\n" followed by pixels it is 11. Input
  // with fewer newlines leaves at at the end and gives no pixels.
  for (int lines = 0; lines < 3 && at < ppm.size(); at++)
    if (ppm[at] == '\n') lines++;
  return std::vector<uint8_t>(ppm.begin() + std::ptrdiff_t(at), ppm.end());
}

std::vector<int> ppm_indices(const std::vector<uint8_t>& ppm) {
  const std::vector<uint8_t> pixels = ppm_pixels(ppm);
  std::vector<int> out;
  // A trailing group of fewer than three bytes is dropped.
  for (size_t i = 0; i + 2 < pixels.size(); i += 3)
    out.push_back(synth_palette_index(pixels[i], pixels[i + 1], pixels[i + 2]));
  return out;
}

const std::string& synth_game_dir() {
  // Statics, so the folder is written once per test binary and removed when the binary exits.
  static std::unique_ptr<TempDir> dir;
  static std::string path;
  if (!dir) {
    dir = std::make_unique<TempDir>();
    path = dir->file("zr44");
    if (!synth_write_game_folder(path)) throw std::runtime_error("cannot write the synthetic game");
  }
  return path;
}

void expect_golden_at(const std::string& source_path, const std::vector<uint8_t>& bytes) {
  const std::string path = std::string(ZR_SOURCE_DIR) + "/" + source_path;
  const bool gz = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
  // Any value of the variable, set at all, rewrites the golden file instead of comparing.
  if (std::getenv("ZR_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (gz) {
      // ASSERT_* returns from this function on failure, so nothing after it runs.
      ASSERT_TRUE(write_gz(path, bytes)) << path;
    } else {
      write_bytes(path, bytes);
    }
    return;
  }
  ASSERT_TRUE(file_exists(path)) << path;
  std::vector<uint8_t> golden;
  if (gz) {
    std::string text;
    ASSERT_TRUE(read_gz(path, text)) << path;
    golden.assign(text.begin(), text.end());
  } else {
    golden = read_bytes(path);
  }
  EXPECT_TRUE(golden == bytes) << "differs from " << path;
}

void expect_golden(const std::string& name, const std::vector<uint8_t>& bytes) {
  expect_golden_at("tests/e2e/golden/" + name, bytes);
}

uint64_t fnv1a64(const void* data, size_t size) {
  // FNV-1a 64-bit offset basis and prime; empty input returns the basis unchanged.
  uint64_t h = 14695981039346656037ull;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t k = 0; k < size; k++) h = (h ^ p[k]) * 1099511628211ull;
  return h;
}

std::vector<uint8_t> roster_one_pilot() {
  std::vector<uint8_t> b(235, 0);
  b[0] = 0xBB;
  const uint8_t options[10] = {4, 2, 0xFF, 2, 2, 1, 1, 1, 1, 0};
  std::memcpy(&b[1], options, 10);
  uint8_t* p = &b[11 + 56];
  p[0] = 1;
  std::memcpy(p + 1, "Anna Petrova", 12);
  p[32] = 1;
  p[33] = 0x39;  // 12345
  p[34] = 0x30;
  p[37] = 0x0B;
  p[40] = 1;
  p[41] = 4;
  return b;
}

RunResult run_scripted_flight(const std::string& script_path, int mission, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env, ClosedStreams closed) {
  TempDir config;
  write_bytes(config.file("zr44.cfg"), roster_one_pilot());
  std::string keys;
  // One Down per record: mission 2 gives "Down,Down,Enter,Enter,Enter,Enter".
  for (int k = 0; k < mission; k++) keys += "Down,";
  keys += "Enter,Enter,Enter,Enter";
  std::vector<std::string> all = {"--headless", "--data", synth_game_dir(), "--screen", "frontend",
                                  "--keys", keys, "--flight", script_path};
  all.insert(all.end(), args.begin(), args.end());
  std::map<std::string, std::string> with_config = env;
  // emplace leaves a LANTHORP_DATA the caller passed in env unchanged.
  with_config.emplace("LANTHORP_DATA", config.path());
  return run_program(ZEMBREL_BIN, all, with_config, "", "", closed);
}

std::string http_exchange(int port, const std::string& request, bool close_write) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string all;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    for (size_t sent = 0; sent < request.size();) {
      // MSG_NOSIGNAL turns a closed connection into an error return instead of SIGPIPE; send may
      // take part of the request, hence the loop.
      const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    // Ending the sending side shows the server that the request is complete.
    if (close_write) shutdown(fd, SHUT_WR);
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, size_t(n));
  }
  close(fd);
  return all;
}

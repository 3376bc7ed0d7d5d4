// Helpers shared by the test binaries: temporary folders, files, and runs of
// the real program.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<uint8_t> read_bytes(const std::string& path);
std::string read_text(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
void write_text(const std::string& path, const std::string& text);
// A gzip file's contents (false when it cannot be read whole), and one written.
bool read_gz(const std::string& path, std::string& out);
bool write_gz(const std::string& path, const std::vector<uint8_t>& data);
bool file_exists(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell), an optional standard input, and
// environment changes (an empty value unsets the variable); waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const std::string& stdin_text = "");

// The synthetic game folder, written once per test binary into a temporary folder.
const std::string& synth_game_dir();

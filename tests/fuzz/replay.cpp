// The test build's driver of a fuzz target: runs the inputs named on the
// command line (files, or folders of files such as the target's seed corpus)
// through it once each, as libFuzzer runs a corpus. A failed check of the
// target or a sanitizer report ends the run; so does a missing input or a
// corpus with none, so that a corpus that went astray cannot pass.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int count = 0;
  for (int i = 1; i < argc; i++) {
    std::vector<std::string> inputs;
    struct stat st;
    if (stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode)) {
      for (const std::string& name : paths_list_files(argv[i], "")) inputs.push_back(std::string(argv[i]) + "/" + name);
    } else {
      inputs.push_back(argv[i]);
    }
    for (const std::string& path : inputs) {
      std::string text;
      if (!paths_read_file(path.c_str(), &text)) {
        std::fprintf(stderr, "replay: %s: %s\n", path.c_str(), paths_error(errno));
        return 1;
      }
      std::fprintf(stderr, "replay: %s\n", path.c_str());
      // A block of the input's own size, as libFuzzer passes it, so that a
      // read past its end is caught.
      const std::unique_ptr<uint8_t[]> data(new uint8_t[text.size()]);
      std::memcpy(data.get(), text.data(), text.size());
      LLVMFuzzerTestOneInput(data.get(), text.size());
      count++;
    }
  }
  if (count == 0) {
    std::fprintf(stderr, "replay: no input\n");
    return 1;
  }
  std::printf("replay: %d inputs, every check held\n", count);
  return 0;
}

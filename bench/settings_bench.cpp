// Loading a settings.ini with a long [mods] section, as start-up does: the
// file read and parsed, the mods resolved and their unknown keys reported, the
// bindings loaded. The time grows linearly with the keys.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bind.h"
#include "core/config.h"
#include "core/mods.h"
#include "core/settings.h"

namespace {

void BM_SettingsLoadManyMods(benchmark::State& state) {
  const int keys = int(state.range(0));
  char folder[] = "/tmp/zr_settings_bench.XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folder) + "/settings.ini";
  std::string text = "[mods]\n";
  char line[64];
  for (int k = 0; k < keys; k++) {
    std::snprintf(line, sizeof line, "extra_mod_%06d = %s\n", k, k % 2 ? "on" : "off");
    text += line;
  }
  text += "[keyboard]\nfire = Space\n";
  if (!paths_replace_file(path.c_str(), text.data(), text.size())) {
    state.SkipWithError("cannot write the settings file");
    return;
  }
  // Every key is an unknown mod and reported; the report goes nowhere here.
  std::fflush(stderr);
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  for (auto _ : state) {
    mods_reset();
    bind_reset();
    settings_load(path.c_str(), false);
    mods_init();
    bind_load();
  }
  std::fflush(stderr);
  dup2(saved, 2);
  close(null);
  close(saved);
  unlink(path.c_str());
  rmdir(folder);
  state.SetComplexityN(keys);
  state.SetItemsProcessed(int64_t(state.iterations()) * keys);
}
BENCHMARK(BM_SettingsLoadManyMods)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

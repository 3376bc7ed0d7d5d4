// The main of every benchmark binary: Google Benchmark's own, except that the
// run ends with status 1 when a benchmark reports an error (its set-up failed,
// or it stopped measuring part way) or throws, so that a benchmark which no
// longer measures anything fails whatever ran it, CI's single brief run too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

// The display reporter the flags choose, counting the runs that end in an error.
class ErrorCounter : public benchmark::BenchmarkReporter {
 public:
  explicit ErrorCounter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}
  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) errors_ += run.error_occurred ? 1 : 0;
    shown_->ReportRuns(runs);
  }
  void Finalize() override { shown_->Finalize(); }
  int errors() const { return errors_; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> shown_;
  int errors_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ErrorCounter reporter(benchmark::CreateDefaultDisplayReporter());
  try {
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: a benchmark failed: %s\n", argv[0], e.what());
    return 1;
  }
  benchmark::Shutdown();
  if (reporter.errors() > 0) {
    std::fprintf(stderr, "%s: %d benchmark(s) failed (ERROR OCCURRED above)\n", argv[0], reporter.errors());
    return 1;
  }
  return 0;
}

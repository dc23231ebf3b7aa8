// Whole-process cost of the editor: start-up to exit of
//   kesp -n -b "(kesp-quit 0)"
// against a process that only initialises the toolkit (the floor every run
// of the program pays); then with the test extension on the plug-in path,
// from an up-to-date pluginrc, from no pluginrc (the program is queried and
// the cache written), and running one command through it. Wall time per run;
// peak resident memory of the child (the editor, not its plug-ins) as a
// counter. Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bench/support/run_peer.h"

namespace {

std::string self_path;

// Runs argv to its end; returns its peak resident set in KiB, -1 on failure.
long run_child(const char* const* argv) {
  pid_t pid = bench_peer::start_quiet(argv);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

void run(benchmark::State& state, const char* const* argv) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  long peak = 0;
  for (auto _ : state) {
    long rss = run_child(argv);
    if (rss < 0) {
      state.SkipWithError("the program failed");
      return;
    }
    peak = std::max(peak, rss);
  }
  state.counters["peak_rss_KiB"] = double(peak);
}

void BM_ToolkitInitOnly(benchmark::State& state) {
  const char* argv[] = {self_path.c_str(), "--toolkit-init-only", nullptr};
  run(state, argv);
}

// A private personal directory, optionally with the test extension on its
// plug-in path; removed with its contents at the end.
class Personal {
 public:
  explicit Personal(bool extension) {
    char dir[] = "/tmp/kesp-bench-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    personal_ = dir_ + "/personal";
    mkdir(personal_.c_str(), 0700);
    if (extension) {
      std::string plug_ins = personal_ + "/plug-ins";
      mkdir(plug_ins.c_str(), 0700);
      if (symlink(KESP_QUILL_EVAL_PATH, (plug_ins + "/quill-eval-test").c_str()) != 0) return;
    }
    setenv("KESP_DIRECTORY", personal_.c_str(), 1);
    setenv("KESP_DATADIR", KESP_SOURCE_DATADIR, 1);
    ok_ = true;
  }
  ~Personal() {
    if (dir_.empty()) return;
    std::string cleanup = "rm -rf '" + dir_ + "'";
    if (system(cleanup.c_str()) != 0) fprintf(stderr, "cleanup of %s failed\n", dir_.c_str());
  }
  bool ok() const { return ok_; }
  std::string pluginrc() const { return personal_ + "/pluginrc"; }

 private:
  std::string dir_, personal_;
  bool ok_ = false;
};

void BM_KespBatchQuit(benchmark::State& state) {
  Personal personal(false);
  if (!personal.ok()) {
    state.SkipWithError("no personal directory");
    return;
  }
  const char* argv[] = {KESP_PROGRAM, "-n", "-b", "(kesp-quit 0)", nullptr};
  run(state, argv);
}

// The steady state: the cache written by a first run is up to date.
void BM_KespBatchQuitWithExtension(benchmark::State& state) {
  Personal personal(true);
  const char* argv[] = {KESP_PROGRAM, "-n", "-b", "(kesp-quit 0)", nullptr};
  if (!personal.ok() || run_child(argv) < 0) {
    state.SkipWithError("no personal directory, or the first run failed");
    return;
  }
  run(state, argv);
}

// Every run queries the extension and writes pluginrc (the deletion of the
// cache is timed too; it is small against a process start).
void BM_KespBatchQuitWithExtensionQueried(benchmark::State& state) {
  Personal personal(true);
  if (!personal.ok()) {
    state.SkipWithError("no personal directory");
    return;
  }
  const char* argv[] = {KESP_PROGRAM, "-n", "-b", "(kesp-quit 0)", nullptr};
  std::string pluginrc = personal.pluginrc();
  long peak = 0;
  for (auto _ : state) {
    unlink(pluginrc.c_str());
    long rss = run_child(argv);
    if (rss < 0) {
      state.SkipWithError("the program failed");
      return;
    }
    peak = std::max(peak, rss);
  }
  state.counters["peak_rss_KiB"] = double(peak);
}

// One command run through the extension (a plug-in process started, its
// call back into the editor's database answered) before the quit.
void BM_KespBatchOneCommand(benchmark::State& state) {
  Personal personal(true);
  const char* argv[] = {KESP_PROGRAM, "-n", "-b", "(procedure-exists \"kesp_procedural_db_query\")",
                        "(kesp-quit 0)", nullptr};
  if (!personal.ok() || run_child(argv) < 0) {
    state.SkipWithError("no personal directory, or the first run failed");
    return;
  }
  run(state, argv);
}

}  // namespace

BENCHMARK(BM_ToolkitInitOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_KespBatchQuit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_KespBatchQuitWithExtension)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_KespBatchQuitWithExtensionQueried)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(BM_KespBatchOneCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--toolkit-init-only") {
    gtk_init_check(&argc, &argv);
    return 0;
  }
  self_path = bench_peer::own_path(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

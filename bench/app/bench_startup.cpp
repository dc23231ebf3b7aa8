// Whole-process cost of the editor: start-up to exit of
//   kesp -n -b "(kesp-quit 0)"
// against a process that only initialises the toolkit (the floor every run
// of the program pays). Wall time per run; peak resident memory of the child
// as a counter. Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

std::string self_path;

// Runs argv to its end; returns its peak resident set in KiB, -1 on failure.
long run_child(const char* const* argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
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

void BM_KespBatchQuit(benchmark::State& state) {
  char dir[] = "/tmp/kesp-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string personal = std::string(dir) + "/personal";
  mkdir(personal.c_str(), 0700);
  setenv("KESP_DIRECTORY", personal.c_str(), 1);
  setenv("KESP_DATADIR", KESP_SOURCE_DATADIR, 1);
  const char* argv[] = {KESP_PROGRAM, "-n", "-b", "(kesp-quit 0)", nullptr};
  run(state, argv);
  std::string cleanup = std::string("rm -rf '") + dir + "'";
  if (system(cleanup.c_str()) != 0) state.SkipWithError("cleanup failed");
}

}  // namespace

BENCHMARK(BM_ToolkitInitOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_KespBatchQuit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--toolkit-init-only") {
    gtk_init_check(&argc, &argv);
    return 0;
  }
  self_path = argv[0][0] == '/' ? argv[0] : std::string(getenv("PWD") ? getenv("PWD") : ".") + "/" + argv[0];
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

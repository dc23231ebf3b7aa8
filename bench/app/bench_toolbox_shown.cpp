// Time from starting the editor with its interface to its toolbox window
// being mapped on the screen, against a toolkit program that only opens one
// window (the floor: process start, toolkit start, one window). The child
// is killed once its window is seen; only the way to the map is timed.
// Needs an X display (run under xvfb-run).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "bench/support/run_peer.h"

namespace {

std::string self_path;

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool has_class(Display* x, Window w, const char* name) {
  XClassHint hint = {nullptr, nullptr};
  if (!XGetClassHint(x, w, &hint)) return false;
  bool match = hint.res_name && strcmp(hint.res_name, name) == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// Seconds from the start of the program to the map of its top-level window
// of that class name; negative when it exits or takes over 20 s.
double time_to_map(Display* x, const char* const* argv, const char* wm_class) {
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, True);
  double t0 = now();
  pid_t pid = bench_peer::start_quiet(argv);
  double result = -1;
  while (now() - t0 < 20) {
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == MapNotify && has_class(x, e.xmap.window, wm_class)) result = now() - t0;
    }
    if (result >= 0 || waitpid(pid, nullptr, WNOHANG) == pid) break;
    usleep(200);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  XSelectInput(x, DefaultRootWindow(x), NoEventMask);
  return result;
}

void run(benchmark::State& state, const char* const* argv, const char* wm_class) {
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  for (auto _ : state) {
    double t = time_to_map(x, argv, wm_class);
    if (t < 0) {
      state.SkipWithError("the window was never shown");
      break;
    }
    state.SetIterationTime(t);
  }
  XCloseDisplay(x);
}

void BM_ToolkitOneWindow(benchmark::State& state) {
  const char* argv[] = {self_path.c_str(), "--one-window", nullptr};
  run(state, argv, "bench_window");
}

// The editor from a private personal directory and the source tree's data
// (its brushes and patterns loaded), without the start-up window.
void BM_KespToolboxShown(benchmark::State& state) {
  char dir[] = "/tmp/kesp-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string personal = std::string(dir) + "/personal";
  mkdir(personal.c_str(), 0700);
  mkdir((personal + "/tmp").c_str(), 0700);
  setenv("KESP_DIRECTORY", personal.c_str(), 1);
  setenv("KESP_DATADIR", KESP_SOURCE_DATADIR, 1);
  const char* argv[] = {KESP_PROGRAM, "--no-splash", nullptr};
  run(state, argv, "toolbox");
  std::string cleanup = "rm -rf '" + std::string(dir) + "'";
  if (system(cleanup.c_str()) != 0) fprintf(stderr, "cleanup of %s failed\n", dir);
}

}  // namespace

BENCHMARK(BM_ToolkitOneWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_KespToolboxShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--one-window") {
    gtk_init(&argc, &argv);
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_wmclass(GTK_WINDOW(w), "bench_window", "Bench");
    gtk_widget_set_size_request(w, 100, 300);
    gtk_widget_show(w);
    gtk_main();
    return 0;
  }
  self_path = bench_peer::own_path(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The menus in process (needs an X display; run under xvfb-run): making all
// seven factories with their entries, tool entries and recent-file entries
// and releasing them again; filling the recent-file list; a plug-in's entry
// added in a nested submenu (looking up its tear-offs) and removed again.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "app/menus.h"
#include "base/settings.h"

namespace {

void BM_MenusInitAndQuit(benchmark::State& state) {
  for (auto _ : state) {
    menus_init();
    menus_quit();
  }
}

void BM_RecentFileAdd(benchmark::State& state) {
  last_opened_size = int(state.range(0));
  menus_init();
  int i = 0;
  for (auto _ : state) {
    std::string name = "/images/file" + std::to_string(i++) + ".png";
    menus_last_opened_add(name.c_str());
  }
  menus_quit();
  last_opened_size = 4;
}

void BM_RuntimeEntryNestedAndRemoved(benchmark::State& state) {
  menus_init();
  const char* path = "<Image>/Filters/Generic/Blur/Gaussian";
  for (auto _ : state) {
    MenuEntry e = {path, nullptr, nullptr, nullptr, nullptr};
    menus_create(&e, 1);
    menus_destroy(path);
  }
  menus_quit();
}

}  // namespace

BENCHMARK(BM_MenusInitAndQuit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecentFileAdd)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuntimeEntryNestedAndRemoved)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  // A private personal directory: menurc is read and written there.
  char dir[] = "/tmp/kesp-bench-menus-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("KESP_DIRECTORY", dir, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::string menurc = std::string(dir) + "/menurc";
  remove(menurc.c_str());
  rmdir(dir);
  return 0;
}

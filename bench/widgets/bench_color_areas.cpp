// The built-in colour selector's areas. Each of the twelve painters fills a
// 240 x 240 area (a Z strip kind painted that wide too), against memset of
// the same bytes as the floor; and a 256-step hue sweep through the hue
// slider on the X server, every step repainting the XY area and drawing it,
// against memset of all the bytes the sweep paints.
//
// Run under Xvfb for the sweep, e.g.
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bench/widgets/bench_color_areas
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <string.h>

#include <vector>

#include "widgets/color_select.h"
#include "widgets/core/color_select_areas.h"

namespace {

constexpr int kSize = 240;
constexpr size_t kAreaBytes = size_t(kSize) * kSize * 3;
constexpr int kSweepSteps = 256;

const char* const kind_names[COLOR_SELECT_N_KINDS] = {
    "HUE_STRIP",      "SATURATION_STRIP",     "VALUE_STRIP",
    "RED_STRIP",      "GREEN_STRIP",          "BLUE_STRIP",
    "HUE_SATURATION", "HUE_VALUE",            "SATURATION_VALUE",
    "RED_GREEN",      "RED_BLUE",             "GREEN_BLUE"};

void BM_RenderArea(benchmark::State& state) {
  const int kind = int(state.range(0));
  const int values[6] = {210, 66, 70, 60, 110, 178};
  std::vector<guchar> out(kAreaBytes);
  for (auto _ : state) {
    color_select_render_buffer(kind, kSize, kSize, values, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kind_names[kind]);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAreaBytes));
}
BENCHMARK(BM_RenderArea)->DenseRange(0, COLOR_SELECT_N_KINDS - 1)->Unit(benchmark::kMicrosecond);

void BM_MemsetArea(benchmark::State& state) {
  std::vector<guchar> out(kAreaBytes);
  int v = 0;
  for (auto _ : state) {
    memset(out.data(), v++ & 0xff, out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAreaBytes));
}
BENCHMARK(BM_MemsetArea)->Unit(benchmark::kMicrosecond);

void BM_HueSweepOnTheServer(benchmark::State& state) {
  int argc = 0;
  if (!gtk_init_check(&argc, nullptr)) {
    state.SkipWithError("no X display");
    for (auto _ : state) {
    }
    return;
  }
  ColorSelect* csp = color_select_new(60, 110, 178, nullptr, nullptr, FALSE);
  for (int i = 0; i < 100 && !(csp->xy_color->window &&
                               gdk_window_is_viewable(csp->xy_color->window)); i++) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(5000);
  }
  while (gtk_events_pending()) gtk_main_iteration();
  GtkAdjustment* hue = csp->slider_data[COLOR_SELECT_HUE];
  for (auto _ : state) {
    for (int step = 0; step < kSweepSteps; step++)
      gtk_adjustment_set_value(hue, step * 360.0 / (kSweepSteps - 1));
    gdk_display_sync(gdk_display_get_default());  // the server has drawn them all
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSweepSteps * int64_t(kAreaBytes));
  color_select_free(csp);
  while (gtk_events_pending()) gtk_main_iteration();
}
BENCHMARK(BM_HueSweepOnTheServer)->Unit(benchmark::kMillisecond);

void BM_MemsetSweep(benchmark::State& state) {
  std::vector<guchar> out(kAreaBytes);
  int v = 0;
  for (auto _ : state) {
    for (int step = 0; step < kSweepSteps; step++) {
      memset(out.data(), v++ & 0xff, out.size());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSweepSteps * int64_t(kAreaBytes));
}
BENCHMARK(BM_MemsetSweep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

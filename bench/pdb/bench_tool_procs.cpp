// A 10,000-point paintbrush stroke from a plug-in through "kesp_paintbrush"
// (the points cross the pipes as one float array, the stroke runs in the
// editor) against paintbrush_stroke on the same points in process, in one
// run. Both paint the default brush in black on the same 1000 × 1000 RGBA
// layer, one undo step a stroke. The plug-in's counter vs_in_process is its
// time over the in-process time of the same run; a one-point run from the
// plug-in shows the fixed cost of starting it. The tile cache holds the
// layer and its undo copies; a swap file goes into a directory of the run's
// own, removed at the end with everything in it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "base/settings.h"
#include "bench/support/model_port.h"
#include "bench/support/plug_in_host.h"
#include "bench/support/stroke_points.h"
#include "bench/support/temp_dir.h"
#include "model/model_ports.h"
#include "paint/paint_core.h"
#include "paint/paintbrush.h"
#include "pixel/paint_funcs.h"
#include "pixel/tile_swap.h"
#include "resources/brushes.h"
#include "resources/palettes.h"

namespace {

constexpr int kSide = 1000, kPoints = 10000;

double in_process_seconds = 0;  // per iteration, 0 until it ran

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Setup {
  TempDir dir;  // the swap file's
  KespLayer* layer = nullptr;
  std::vector<double> points = benchsupport::stroke_points(kPoints);
  ~Setup() { tile_swap_exit(); }
};

std::unique_ptr<Setup>& holder() {
  static std::unique_ptr<Setup> s;
  return s;
}

Setup& setup() {
  std::unique_ptr<Setup>& s = holder();
  if (s) return *s;
  s = std::make_unique<Setup>();
  // The layer (4 MB) and the undo copies of every stroke of the run.
  tile_cache_size = size_t(512) << 20;
  g_free(swap_path);
  swap_path = g_strdup(s->dir.path().c_str());
  tile_swap_setup();
  paint_funcs_setup();
  if (!hosttest::init({KESP_PAINTPLUG_PATH})) abort();
  brushes_init(TRUE);
  palette_set_default_colors();
  static const ModelContextPort palette = {.foreground = palette_get_foreground,
                                            .background = palette_get_background};
  replace_model_port(&ModelPorts::context, palette);
  s->layer = hosttest::image_with_layer(kSide, kSide, kSide, kSide, RGBA_GIMAGE, 0, 0,
                                        [](int, int, int) { return 255; });
  return *s;
}

void BM_InProcessPaintbrush(benchmark::State& state) {
  Setup& s = setup();
  KespDrawable* d = KESP_DRAWABLE(s.layer);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!paintbrush_stroke(d, kPoints, s.points.data(), 0, 0, 0))
      state.SkipWithError("stroke failed");
  in_process_seconds = seconds_since(start) / double(state.iterations());
  // The figure's first point, (900, 500), is painted black.
  if (pixel_access::read_pixel(d->tiles, 900, 500)[0] != 0) state.SkipWithError("nothing painted");
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_InProcessPaintbrush)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One run of the plug-in stroking `points` points; FALSE when it failed.
bool plug_in_stroke(const Setup& s, int points) {
  int n = 0;
  Argument* r = procedural_db_run_proc("plug_in_test_paintbrush", &n, PDB_INT32, 1, PDB_IMAGE,
                                       hosttest::image_id(s.layer), PDB_DRAWABLE,
                                       hosttest::id(s.layer), PDB_INT32, points, PDB_END);
  const bool ok = r && r[0].value.pdb_int == PDB_SUCCESS && r[1].value.pdb_int == PDB_SUCCESS;
  if (r) procedural_db_destroy_args(r, n + 1);
  return ok;
}

void BM_PlugInPaintbrush(benchmark::State& state) {
  Setup& s = setup();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!plug_in_stroke(s, kPoints)) state.SkipWithError("run failed");
  if (in_process_seconds > 0)
    state.counters["vs_in_process"] =
        seconds_since(start) / double(state.iterations()) / in_process_seconds;
  state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_PlugInPaintbrush)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The fixed part of a plug-in run: the program started, one point sent and
// painted, the answer back.
void BM_PlugInOnePoint(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state)
    if (!plug_in_stroke(s, 1)) state.SkipWithError("run failed");
}
BENCHMARK(BM_PlugInOnePoint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  holder().reset();  // the swap file and its directory go before the exit
  return 0;
}

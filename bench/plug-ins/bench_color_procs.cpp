// "kesp_invert" and "kesp_levels" on a 4000 x 3000 RGB layer, called by a
// plug-in program over its pipes, against the same procedures (the same
// lookup tables) called in process, and against `vips invert` on one thread
// reading the PPM and writing its own format. Each run's undo step is
// popped outside the timing. The tiles are set up as for every plug-in
// benchmark (bench_support.h): a cache that holds the layer, its shadow and
// an undo copy, and a swap file in a directory of the benchmark's own.
#include "bench/plug-ins/bench_support.h"

namespace {

struct Setup {
  KespLayer* layer = nullptr;
  bool ok = false;
  Setup() {
    ok = benchsupport::init({KESP_COLOR_BENCH_PATH});
    if (ok) layer = benchsupport::photo_layer();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void run_color(benchmark::State& state, bool through_plug_in, int what) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("the program could not be queried");
    return;
  }
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(s.layer));
  for (auto _ : state) {
    int n = 0;
    Argument* r;
    if (through_plug_in)
      r = procedural_db_run_proc("plug_in_bench_color", &n, PDB_INT32, 1, PDB_IMAGE,
                                 hosttest::image_id(s.layer), PDB_DRAWABLE, hosttest::id(s.layer),
                                 PDB_INT32, what, PDB_END);
    else if (what == 0)
      r = procedural_db_run_proc("kesp_invert", &n, PDB_DRAWABLE, hosttest::id(s.layer), PDB_END);
    else
      r = procedural_db_run_proc("kesp_levels", &n, PDB_DRAWABLE, hosttest::id(s.layer), PDB_INT32,
                                 0, PDB_INT32, 10, PDB_INT32, 240, PDB_FLOAT, 1.2, PDB_INT32, 5,
                                 PDB_INT32, 250, PDB_END);
    const int status = hosttest::status_of(r, n);
    state.PauseTiming();
    if (status != PDB_SUCCESS || !undo_pop(image)) state.SkipWithError("the run failed");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * benchsupport::WIDTH * benchsupport::HEIGHT * 3);
}

void BM_InvertFromPlugIn(benchmark::State& state) { run_color(state, true, 0); }
void BM_InvertInProcess(benchmark::State& state) { run_color(state, false, 0); }
void BM_LevelsFromPlugIn(benchmark::State& state) { run_color(state, true, 1); }
void BM_LevelsInProcess(benchmark::State& state) { run_color(state, false, 1); }

void BM_VipsInvert(benchmark::State& state) {
  TempDir dir;
  const std::string out = dir.file("out.v");
  for (auto _ : state)
    if (!benchsupport::run_program({"vips", "invert", benchsupport::photo_path(), out},
                                   {"VIPS_CONCURRENCY=1"}))
      state.SkipWithError("vips failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * benchsupport::WIDTH * benchsupport::HEIGHT * 3);
}

BENCHMARK(BM_InvertFromPlugIn)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InvertInProcess)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LevelsFromPlugIn)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LevelsInProcess)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsInvert)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

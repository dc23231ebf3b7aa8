// A quarter turn of a 4000 x 3000 RGB layer by the rotators program through
// the plug-in host (squared, copied through the shadow, merged with undo,
// cropped), against `vips rot` reading the PPM and writing its own format;
// with the peak memory of the plug-in, of the editor and of vips (MB).
#include "bench/plug-ins/bench_support.h"

namespace {

void BM_RotatorsLayerRot90(benchmark::State& state) {
  if (!benchsupport::init({KESP_ROTATORS_PATH})) {
    state.SkipWithError("the programs could not be queried");
    return;
  }
  static KespLayer* layer = benchsupport::photo_layer();
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
  double editor_peak = 0;
  double plug_in_peak = 0;
  for (auto _ : state) {
    benchsupport::reset_peak();
    benchsupport::ChildPeak watch("rotators");
    int n = 0;
    const int status = hosttest::status_of(
        procedural_db_run_proc("plug_in_layer_rot90", &n, PDB_INT32, 1, PDB_IMAGE,
                               hosttest::image_id(layer), PDB_DRAWABLE, hosttest::id(layer),
                               PDB_END),
        n);
    editor_peak = std::max(editor_peak, benchsupport::peak_mb());
    plug_in_peak = std::max(plug_in_peak, watch.stop());
    state.PauseTiming();
    if (status != PDB_SUCCESS || !undo_pop(image)) state.SkipWithError("the run failed");
    state.ResumeTiming();
  }
  state.counters["editor_peak_MB"] = editor_peak;
  state.counters["plug_in_peak_MB"] = plug_in_peak;
}

void BM_VipsRot(benchmark::State& state) {
  TempDir dir;
  const std::string out = dir.file("out.v");
  double peak = 0;
  for (auto _ : state) {
    benchsupport::ChildPeak watch("vips");
    const bool ok = benchsupport::run_program({"vips", "rot", benchsupport::photo_path(), out, "d90"},
                                      {"VIPS_CONCURRENCY=1"});
    peak = std::max(peak, watch.stop());
    if (!ok) state.SkipWithError("vips failed");
  }
  state.counters["vips_peak_MB"] = peak;
}

BENCHMARK(BM_RotatorsLayerRot90)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsRot)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

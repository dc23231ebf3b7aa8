// The two gaussian blurs on a 4000 x 3000 RGB photo at radii 2, 20 and 100:
// the filter core alone on a buffer in memory, and the whole run of the
// plug-in program through the plug-in host (tiles over the pipes, shadow,
// merge with undo), against `vips gaussblur` on one thread at the same
// sigma, reading the PPM and writing its own format. The plug-in's and the
// editor's peak memory are counters (MB).
#include "bench/plug-ins/bench_support.h"
#include "plug-ins/blurrun/rle_blur.h"

namespace {

using benchsupport::HEIGHT;
using benchsupport::WIDTH;

template <bool Iir>
void BM_BlurCore(benchmark::State& state) {
  const double radius = double(state.range(0));
  const plugtest::Picture& p = benchsupport::photo();
  std::vector<uint8_t> out(p.pixels.size());
  for (auto _ : state) {
    std::unique_ptr<BlurLineFilter> f;
    if (Iir)
      f = std::make_unique<IirBlurFilter>(blur_std_dev(radius), WIDTH, 3);
    else
      f = std::make_unique<RleBlurFilter>(blur_std_dev(radius), WIDTH, 3);
    blur_buffer(p.pixels.data(), out.data(), WIDTH, HEIGHT, 3, false, true, true, *f);
    benchmark::DoNotOptimize(out.data());
  }
}

template <bool Iir>
void BM_BlurRun(benchmark::State& state) {
  if (!benchsupport::init({KESP_BLURWAVE_PATH, KESP_BLURRUN_PATH})) {
    state.SkipWithError("the programs could not be queried");
    return;
  }
  const double radius = double(state.range(0));
  static KespLayer* layer = benchsupport::photo_layer();
  KespImage* image = kesp_drawable_qimage(KESP_DRAWABLE(layer));
  double editor_peak = 0;
  double plug_in_peak = 0;
  for (auto _ : state) {
    benchsupport::reset_peak();
    benchsupport::ChildPeak watch(Iir ? "blurwave" : "blurrun");
    int n = 0;
    const int status = hosttest::status_of(
        procedural_db_run_proc(Iir ? "plug_in_blurwave" : "plug_in_blurrun", &n, PDB_INT32, 1,
                               PDB_IMAGE, hosttest::image_id(layer), PDB_DRAWABLE,
                               hosttest::id(layer), PDB_FLOAT, radius, PDB_INT32, 1, PDB_INT32,
                               1, PDB_END),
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

void BM_VipsGaussblur(benchmark::State& state) {
  const double sigma = (double(state.range(0)) + 1.0) / 3.3290;
  char sigma_text[32];
  g_ascii_formatd(sigma_text, sizeof sigma_text, "%.6f", sigma);
  TempDir dir;
  const std::string out = dir.file("out.v");
  double peak = 0;
  for (auto _ : state) {
    benchsupport::ChildPeak watch("vips");
    const bool ok = benchsupport::run_program({"vips", "gaussblur", benchsupport::photo_path(), out,
                                       sigma_text, "--precision", "float", "--min-ampl", "0.0039"},
                                      {"VIPS_CONCURRENCY=1"});
    peak = std::max(peak, watch.stop());
    if (!ok) state.SkipWithError("vips failed");
  }
  state.counters["vips_peak_MB"] = peak;
}

void radii(benchmark::internal::Benchmark* b) {
  b->Arg(2)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

// The plug-in runs first, so that the children's peak is theirs alone.
BENCHMARK_TEMPLATE(BM_BlurRun, true)->Apply(radii)->Name("BM_BlurwaveRun");
BENCHMARK_TEMPLATE(BM_BlurRun, false)->Apply(radii)->Name("BM_BlurrunRun");
BENCHMARK_TEMPLATE(BM_BlurCore, true)->Apply(radii)->Name("BM_BlurwaveCore");
BENCHMARK_TEMPLATE(BM_BlurCore, false)->Apply(radii)->Name("BM_BlurrunCore");
BENCHMARK(BM_VipsGaussblur)->Apply(radii);

}  // namespace

BENCHMARK_MAIN();

// Floating selections through the procedures against the model, in one run:
// a plug-in copies a 128 x 128 RGBA layer, then pastes it as a floating
// selection and anchors it 1,000 times through "kesp_edit_paste" and
// "kesp_floating_sel_anchor" (two procedure calls over the pipes each),
// against the same edit_paste and floating_sel_anchor called directly. The
// plug-in's counter vs_model is its time over the model's of the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/support/plug_in_test_host.h"
#include "model/floating_sel.h"
#include "model/global_edit.h"
#include "pdb/procs/edit_cmds.h"
#include "pdb/procs/floating_sel_cmds.h"

namespace {

constexpr int kSide = 128, kCount = 1000;

double model_seconds = 0;  // per iteration, 0 until the model ran

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

KespDrawable* setup() {
  static KespDrawable* d = [] {
    testhost::init();
    edit_procedures_register();
    floating_selections_procedures_register();
    PlugInDef* def = testhost::query(KESP_EDITPLUG_PATH);
    for (GSList* l = def->proc_defs; l; l = l->next)
      procedural_db_register(&static_cast<PlugInProcDef*>(l->data)->db_info);
    return testhost::make_drawable(kSide, kSide, 1, [](int x, int y, int c) {
      return c == 3 ? 255 : (x * 7 + y * 3 + c) & 255;
    });
  }();
  return d;
}

void BM_ModelPasteAndAnchor(benchmark::State& state) {
  KespDrawable* d = setup();
  KespImage* image = kesp_drawable_qimage(d);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!edit_copy(image, d)) state.SkipWithError("copy failed");
    for (int i = 0; i < kCount; i++) {
      KespLayer* floating = edit_paste(image, d, global_edit_buffer(), FALSE);
      if (!floating) state.SkipWithError("paste failed");
      floating_sel_anchor(floating);
    }
  }
  model_seconds = seconds_since(start) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_ModelPasteAndAnchor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PlugInPasteAndAnchor(benchmark::State& state) {
  KespDrawable* d = setup();
  const gint32 image = pdb_image_to_id(kesp_drawable_qimage(d));
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int n = 0;
    Argument* r = procedural_db_run_proc("plug_in_test_floats", &n, PDB_INT32, 1, PDB_IMAGE, image,
                                         PDB_DRAWABLE, drawable_ID(d), PDB_INT32, kCount, PDB_END);
    if (!r || r[0].value.pdb_int != PDB_SUCCESS || r[1].value.pdb_int != kCount)
      state.SkipWithError("run failed");
    procedural_db_destroy_args(r, n + 1);
  }
  if (model_seconds > 0)
    state.counters["vs_model"] = seconds_since(start) / double(state.iterations()) / model_seconds;
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_PlugInPasteAndAnchor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The size entry of sixteen fields (the most it takes) in process, under an
// X server: switching its unit, which converts every field's bounds and
// value from its reference value; setting one reference value; and making
// and destroying the whole entry with its unit menu.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "base/kespunit.h"
#include "widgets/size_entry.h"

namespace {

GtkWidget* sixteen_fields() {
  GtkWidget* w = kesp_size_entry_new(16, UNIT_INCH, "%a", TRUE, TRUE, TRUE, 60,
                                     KESP_SIZE_ENTRY_UPDATE_SIZE);
  g_object_ref_sink(w);
  KespSizeEntry* gse = KESP_SIZE_ENTRY(w);
  for (int i = 0; i < 16; i++) {
    kesp_size_entry_set_resolution(gse, i, 72 + i, TRUE);
    kesp_size_entry_set_refval(gse, i, 100.0 * (i + 1));
  }
  return w;
}

void release(GtkWidget* w) {
  gtk_widget_destroy(w);
  g_object_unref(w);
}

void BM_SizeEntryUnitSwitch(benchmark::State& state) {
  GtkWidget* w = sixteen_fields();
  const int units[] = {UNIT_MM, UNIT_POINT, UNIT_PERCENT, UNIT_PICA, UNIT_INCH};
  size_t i = 0;
  for (auto _ : state) kesp_size_entry_set_unit(KESP_SIZE_ENTRY(w), units[i++ % 5]);
  state.SetItemsProcessed(state.iterations() * 16);
  release(w);
}

void BM_SizeEntrySetRefval(benchmark::State& state) {
  GtkWidget* w = sixteen_fields();
  kesp_size_entry_set_unit(KESP_SIZE_ENTRY(w), UNIT_MM);
  double r = 1;
  for (auto _ : state) kesp_size_entry_set_refval(KESP_SIZE_ENTRY(w), 7, r += 1);
  release(w);
}

void BM_SizeEntryMakeAndDestroy(benchmark::State& state) {
  for (auto _ : state) release(sixteen_fields());
}

BENCHMARK(BM_SizeEntryUnitSwitch);
BENCHMARK(BM_SizeEntrySetRefval);
BENCHMARK(BM_SizeEntryMakeAndDestroy);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "bench_size_entry needs an X display\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

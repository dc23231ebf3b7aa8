// Procedures whose work grows with their input, at n and 4n, each through
// procedural_db_execute as a plug-in's call arrives:
//  - n layers placed as an archive loader places them: each made
//    (kesp_layer_new), put on top of the stack (kesp_image_add_layer) and
//    moved to its place (kesp_layer_set_offsets), no layer linked;
//  - a free selection (kesp_free_select) of n points, a star whose n / 2
//    spikes cross every row of the ring many times, without antialiasing
//    and with it.
// Each run checks its result: every layer where it was put, and the
// selection's sum of mask values ("mask_sum", the same before and after
// any change to the scan conversion).
#include <benchmark/benchmark.h>
#include <math.h>

#include <vector>

#include "model/channel.h"
#include "model/drawable.h"
#include "model/channel_ops.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/internal_procs.h"
#include "pixel/pixel_region.h"

namespace {

// The image set and the database with every internal procedure, once.
void setup() {
  [[maybe_unused]] static const bool ready =
      (image_set_init(), procedural_db_init(), internal_procedures_init(), true);
}

// Runs a procedure; the first return value's integer, or -1 on failure.
gint32 run(const char* name, Argument* args) {
  Argument* r = procedural_db_execute(name, args);
  const bool ok = r && r[0].value.pdb_int == PDB_SUCCESS;
  const gint32 value = ok && procedural_db_lookup(name)->num_values > 0 ? r[1].value.pdb_int : 0;
  procedural_db_destroy_args(r, 1 + procedural_db_lookup(name)->num_values);
  return ok ? value : -1;
}

gint32 new_image(int width, int height) {
  Argument a[3] = {{PDB_INT32, {}}, {PDB_INT32, {}}, {PDB_INT32, {}}};
  a[0].value.pdb_int = width;
  a[1].value.pdb_int = height;
  a[2].value.pdb_int = RGB;
  return run("kesp_image_new", a);
}

void delete_image(gint32 id) {
  Argument a[1] = {{PDB_IMAGE, {}}};
  a[0].value.pdb_int = id;
  run("kesp_image_delete", a);
}

void BM_PlaceLayers(benchmark::State& state) {
  setup();
  const int n = int(state.range(0));
  char name[] = "layer";
  Argument make[7] = {{PDB_IMAGE, {}},  {PDB_INT32, {}}, {PDB_INT32, {}}, {PDB_INT32, {}},
                      {PDB_STRING, {}}, {PDB_FLOAT, {}}, {PDB_INT32, {}}};
  make[1].value.pdb_int = make[2].value.pdb_int = 4;
  make[3].value.pdb_int = 1;  // RGBA
  make[4].value.pdb_pointer = name;
  make[5].value.pdb_float = 100.0;
  make[6].value.pdb_int = 0;
  Argument add[3] = {{PDB_IMAGE, {}}, {PDB_LAYER, {}}, {PDB_INT32, {}}};
  add[2].value.pdb_int = 0;
  Argument place[3] = {{PDB_LAYER, {}}, {PDB_INT32, {}}, {PDB_INT32, {}}};
  std::vector<gint32> layers(size_t(n), -1);
  for (auto _ : state) {
    state.PauseTiming();
    const gint32 image = new_image(640, 480);
    make[0].value.pdb_int = add[0].value.pdb_int = image;
    state.ResumeTiming();
    for (int i = 0; i < n; i++) {
      const gint32 layer = run("kesp_layer_new", make);
      add[1].value.pdb_int = place[0].value.pdb_int = layer;
      place[1].value.pdb_int = i % 600;
      place[2].value.pdb_int = i / 600;
      if (layer < 0 || run("kesp_image_add_layer", add) < 0 ||
          run("kesp_layer_set_offsets", place) < 0) {
        state.SkipWithError("a layer could not be placed");
        break;
      }
      layers[size_t(i)] = layer;
    }
    state.PauseTiming();
    for (int i = 0; i < n; i++) {
      const KespDrawable* d = KESP_DRAWABLE(layer_get_ID(layers[size_t(i)]));
      if (!d || d->offset_x != i % 600 || d->offset_y != i / 600) {
        state.SkipWithError("a layer is not where it was put");
        break;
      }
    }
    delete_image(image);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlaceLayers)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(1);

// n points round the centre of a 1000 x 1000 image, every other one on an
// outer radius: the ring between them is crossed n / 2 times in the rows
// it spans.
std::vector<double> star(int n) {
  std::vector<double> points;
  for (int i = 0; i < n; i++) {
    const double angle = 2.0 * M_PI * i / n, radius = i % 2 ? 480.0 : 440.0;
    points.push_back(500.0 + radius * cos(angle));
    points.push_back(500.0 + radius * sin(angle));
  }
  return points;
}

long long mask_sum(KespImage* image) {
  KespChannel* mask = kesp_image_get_mask(image);
  PixelRegion pr;
  pixel_region_init(&pr, kesp_drawable_data(KESP_DRAWABLE(mask)), 0, 0, image->width,
                    image->height, false);
  std::vector<guchar> row(size_t(image->width));
  long long sum = 0;
  for (int y = 0; y < image->height; y++) {
    pixel_region_get_row(&pr, 0, y, image->width, row.data(), 1);
    for (guchar v : row) sum += v;
  }
  return sum;
}

void BM_FreeSelect(benchmark::State& state) {
  setup();
  const int n = int(state.range(0));
  const gboolean antialias = gboolean(state.range(1));
  const gint32 image = new_image(1000, 1000);
  std::vector<double> points = star(n);
  Argument a[7] = {{PDB_IMAGE, {}}, {PDB_INT32, {}}, {PDB_FLOATARRAY, {}}, {PDB_INT32, {}},
                   {PDB_INT32, {}}, {PDB_INT32, {}}, {PDB_FLOAT, {}}};
  a[0].value.pdb_int = image;
  a[1].value.pdb_int = 2 * n;
  a[2].value.pdb_pointer = points.data();
  a[3].value.pdb_int = REPLACE;
  a[4].value.pdb_int = antialias;
  a[5].value.pdb_int = FALSE;
  a[6].value.pdb_float = 0.0;
  for (auto _ : state)
    if (run("kesp_free_select", a) < 0) state.SkipWithError("the selection failed");
  state.counters["mask_sum"] = double(mask_sum(pdb_id_to_image(image)));
  state.SetItemsProcessed(state.iterations() * n);
  delete_image(image);
}
BENCHMARK(BM_FreeSelect)
    ->Args({200000, 0})
    ->Args({800000, 0})
    ->Args({200000, 1})
    ->Args({800000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

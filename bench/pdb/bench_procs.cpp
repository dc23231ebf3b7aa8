// What the declared-as-data internal procedures cost, in one run:
//  - a call through the database of a record with eight checked arguments
//    (an image and a layer of its stack looked up, a size, a range, a
//    finite float in a range, a flag, a string and a plain integer) against
//    calling the same C function directly with the objects;
//  - reading then writing every pixel of a 1000 x 1000 RGBA drawable
//    through kesp_drawable_get_pixel / kesp_drawable_set_pixel against the
//    same pixel by pixel through the tile manager, and against walking it
//    tile by tile.
#include <benchmark/benchmark.h>
#include <string.h>

#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procedural_db.h"
#include "pdb/procs/internal_procs.h"
#include "pdb/procs/proc_decl.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

namespace {

constexpr int side = 1000;

gint32 image_id, layer_id;
KespImage* image;
KespLayer* layer;

// The work both ways of calling do (plain stores: the linked flag, which
// the image's stack counts, is left alone).
[[gnu::noinline]] void apply(KespLayer* l, int width, int mode, double opacity, int visible,
                             const char* name, int number) {
  l->mode = mode;
  l->opacity = int(opacity * 255.0 / 100.0);
  KESP_DRAWABLE(l)->visible = visible;
  l->preserve_trans = number + width + int(name[0] != 0);
}

constexpr ProcArg eight_inargs[] = {
    arg::image("image", "The image"),
    arg::layer_in_stack("layer", "A layer of the image", 0),
    arg::size("width", "A size"),
    arg::range("mode", "A mode", 0, 15),
    arg::real_range("opacity", "An opacity", 0, 100),
    arg::flag("visible", "A flag"),
    arg::string_non_null("name", "A name"),
    arg::int32("linked", "A number")};
bool eight_invoker(ProcCall& c) {
  apply(c.layer(1), c.int32(2), c.int32(3), c.real(4), c.flag(5), c.string(6), c.int32(7));
  return true;
}
constexpr ProcDecl eight_proc = {"bench_eight", "Eight arguments", "For the benchmark.", "2026",
                                 eight_inargs, {}, eight_invoker};

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  image_set_init();
  procedural_db_init();
  internal_procedures_init();
  procedural_db_register(proc_record<eight_proc>());
  int n = 0;
  Argument* r = procedural_db_run_proc("kesp_image_new", &n, PDB_INT32, side, PDB_INT32, side,
                                       PDB_INT32, 0, PDB_END);
  image_id = r[1].value.pdb_int;
  procedural_db_destroy_args(r, n + 1);
  r = procedural_db_run_proc("kesp_layer_new", &n, PDB_IMAGE, image_id, PDB_INT32, side,
                             PDB_INT32, side, PDB_INT32, 1, PDB_STRING, "bench", PDB_FLOAT, 100.0,
                             PDB_INT32, 0, PDB_END);
  layer_id = r[1].value.pdb_int;
  procedural_db_destroy_args(r, n + 1);
  r = procedural_db_run_proc("kesp_image_add_layer", &n, PDB_IMAGE, image_id, PDB_LAYER, layer_id,
                             PDB_INT32, 0, PDB_END);
  procedural_db_destroy_args(r, n + 1);
  r = procedural_db_run_proc("kesp_drawable_fill", &n, PDB_DRAWABLE, layer_id, PDB_INT32, 2,
                             PDB_END);
  procedural_db_destroy_args(r, n + 1);
  image = pdb_id_to_image(image_id);
  layer = layer_get_ID(layer_id);
}

void BM_EightArgumentsDirect(benchmark::State& state) {
  setup();
  for (auto _ : state) apply(layer, 64, 3, 50.0, 1, "bench", 0);
}
BENCHMARK(BM_EightArgumentsDirect);

void BM_EightArgumentsThroughDatabase(benchmark::State& state) {
  setup();
  char name[] = "bench";
  Argument args[8] = {};
  const PDBArgType types[8] = {PDB_IMAGE, PDB_LAYER, PDB_INT32, PDB_INT32,
                               PDB_FLOAT, PDB_INT32, PDB_STRING, PDB_INT32};
  for (int i = 0; i < 8; i++) args[i].arg_type = types[i];
  args[0].value.pdb_int = image_id;
  args[1].value.pdb_int = layer_id;
  args[2].value.pdb_int = 64;
  args[3].value.pdb_int = 3;
  args[4].value.pdb_float = 50.0;
  args[5].value.pdb_int = 1;
  args[6].value.pdb_pointer = name;
  args[7].value.pdb_int = 0;
  for (auto _ : state) {
    Argument* r = procedural_db_execute("bench_eight", args);
    if (r[0].value.pdb_int != PDB_SUCCESS) state.SkipWithError("the call failed");
    procedural_db_destroy_args(r, 1);
  }
}
BENCHMARK(BM_EightArgumentsThroughDatabase);

// Every pixel read, inverted and written back through the procedures.
void BM_EveryPixelThroughProcedures(benchmark::State& state) {
  setup();
  Argument get[3] = {{PDB_DRAWABLE, {}}, {PDB_INT32, {}}, {PDB_INT32, {}}};
  Argument set[5] = {{PDB_DRAWABLE, {}}, {PDB_INT32, {}}, {PDB_INT32, {}}, {PDB_INT32, {}},
                     {PDB_INT8ARRAY, {}}};
  get[0].value.pdb_int = set[0].value.pdb_int = layer_id;
  set[3].value.pdb_int = 4;
  for (auto _ : state) {
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        get[1].value.pdb_int = set[1].value.pdb_int = x;
        get[2].value.pdb_int = set[2].value.pdb_int = y;
        Argument* r = procedural_db_execute("kesp_drawable_get_pixel", get);
        auto* p = static_cast<guint8*>(r[2].value.pdb_pointer);
        for (int b = 0; b < 3; b++) p[b] = guint8(255 - p[b]);
        set[4].value.pdb_pointer = p;
        Argument* w = procedural_db_execute("kesp_drawable_set_pixel", set);
        procedural_db_destroy_args(w, 1);
        procedural_db_destroy_args(r, 3);
      }
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_EveryPixelThroughProcedures)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same, pixel by pixel through the tile manager as the procedures do it.
void BM_EveryPixelThroughTileManager(benchmark::State& state) {
  setup();
  TileManager* tiles = kesp_drawable_data(KESP_DRAWABLE(layer));
  for (auto _ : state) {
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        guint8 pixel[4];
        {
          TileLock t = TileLock::adopt(tile_manager_get_tile(tiles, x, y, true, true), false);
          memcpy(pixel, tile_data_pointer(t.get(), x % TILE_WIDTH, y % TILE_HEIGHT), 4);
        }
        for (int b = 0; b < 3; b++) pixel[b] = guint8(255 - pixel[b]);
        TileLock t = tile_manager_lock_tile(tiles, x, y, true);
        memcpy(tile_data_pointer(t.get(), x % TILE_WIDTH, y % TILE_HEIGHT), pixel, 4);
      }
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_EveryPixelThroughTileManager)->Unit(benchmark::kMillisecond);

// The same, one tile at a time.
void BM_EveryPixelTileByTile(benchmark::State& state) {
  setup();
  TileManager* tiles = kesp_drawable_data(KESP_DRAWABLE(layer));
  for (auto _ : state) {
    for (int ty = 0; ty < side; ty += TILE_HEIGHT)
      for (int tx = 0; tx < side; tx += TILE_WIDTH) {
        TileLock t = tile_manager_lock_tile(tiles, tx, ty, true);
        guchar* data = tile_data_pointer(t.get(), 0, 0);
        const int n = tile_ewidth(t.get()) * tile_eheight(t.get());
        for (int i = 0; i < n; i++)
          for (int b = 0; b < 3; b++) data[i * 4 + b] = guint8(255 - data[i * 4 + b]);
      }
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_EveryPixelTileByTile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

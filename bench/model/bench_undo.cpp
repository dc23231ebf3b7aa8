// Undo memory: the bytes an image-area record keeps for a change to one
// tile of a 4000 × 3000 layer (against the layer's own bytes), and the bytes
// a history of 200 fills keeps at 2, 20 and 200 levels (it must level off at
// the limit). Merging eight 2048 × 1536 layers with undo: time, and the bytes
// the merge layer adds while the merged layers live on in their records.
#include <benchmark/benchmark.h>

#include "bench/model/bench_model_setup.h"

#include "base/settings.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "model/undo_types.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_swap.h"

namespace {

// Pixel memory a tile manager holds in tiles that have data (shared tiles
// count in full for each holder).
size_t held_bytes(TileManager* tm) {
  size_t bytes = 0;
  if (!tm || !tm->tiles) return 0;
  for (int i = 0; i < tm->ntile_rows * tm->ntile_cols; i++)
    if (Tile* t = tm->tiles[i]; t && t->data) bytes += size_t(tile_size(t));
  return bytes;
}

// Image records only: every record of these benchmarks is one.
size_t history_bytes(KespImage* im) {
  size_t bytes = 0;
  for (GSList* l = im->undo_stack; l; l = l->next)
    if (auto* u = static_cast<KespUndo*>(l->data))
      bytes += held_bytes(static_cast<ImageUndoData*>(u->data)->tiles);
  return bytes;
}

void fill(KespDrawable* d, int x, int y, int w, int h, guchar v) {
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, x, y, w, h, true);
  const guchar c[4] = {v, v, v, 255};
  color_region(&pr, c);
}


KespImage* image_with_layer(int w, int h, KespLayer** layer) {
  base_setup();
  KespImage* im = qimage_new(w, h, RGB);
  *layer = kesp_image_add_layer(im, layer_new(im, w, h, RGBA_GIMAGE, "l", 255, 0), 0);
  fill(KESP_DRAWABLE(*layer), 0, 0, w, h, 10);
  undo_free(im);
  return im;
}

void BM_OneTileChangeOfALargeLayer(benchmark::State& state) {
  const bool aligned = state.range(0);
  levels_of_undo = 2;
  KespLayer* layer;
  auto held = KespRef<KespImage>::adopt(image_with_layer(4000, 3000, &layer));
  KespImage* im = held.get();
  KespDrawable* d = KESP_DRAWABLE(layer);
  const int x = aligned ? 1984 : 2000, y = aligned ? 1472 : 1500, n = aligned ? 64 : 10;
  size_t bytes = 0;
  for (auto _ : state) {
    undo_push_image(im, d, x, y, x + n, y + n);
    fill(d, x, y, n, n, 200);
    auto* u = static_cast<KespUndo*>(im->undo_stack->data);
    bytes = held_bytes(static_cast<ImageUndoData*>(u->data)->tiles);
    if (!undo_pop(im)) state.SkipWithError("undo failed");
  }
  state.counters["record_bytes"] = double(bytes);
  state.counters["layer_bytes"] = double(size_t(4000) * 3000 * 4);
  state.counters["record_share"] = double(bytes) / (4000.0 * 3000 * 4);
}
BENCHMARK(BM_OneTileChangeOfALargeLayer)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FillsUnderALevelLimit(benchmark::State& state) {
  const bool aligned = state.range(1);
  levels_of_undo = int(state.range(0));
  KespLayer* layer;
  auto held = KespRef<KespImage>::adopt(image_with_layer(2048, 2048, &layer));
  KespImage* im = held.get();
  KespDrawable* d = KESP_DRAWABLE(layer);
  size_t peak = 0;
  for (auto _ : state) {
    for (int i = 0; i < 200; i++) {
      const int n = aligned ? 256 : 300;
      const int x = aligned ? (i * 256) % 1792 : (i * 37) % 1700;
      const int y = aligned ? ((i / 7) * 256) % 1792 : (i * 53) % 1700;
      undo_push_image(im, d, x, y, x + n, y + n);
      fill(d, x, y, n, n, guchar(i));
      peak = std::max(peak, history_bytes(im));
    }
  }
  state.counters["peak_history_bytes"] = double(peak);
  state.counters["levels_kept"] = im->undo_levels;
}
BENCHMARK(BM_FillsUnderALevelLimit)
    ->Args({2, 0})->Args({20, 0})->Args({200, 0})->Args({20, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MergeEightLayersWithUndo(benchmark::State& state) {
  levels_of_undo = 2;
  base_setup();
  size_t merged_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto held = KespRef<KespImage>::adopt(qimage_new(2048, 1536, RGB));
    KespImage* im = held.get();
    for (int i = 0; i < 8; i++) {
      KespLayer* l = layer_new(im, 2048 - 64 * i, 1536 - 48 * i, RGBA_GIMAGE, "l", 200, i % 4);
      fill(KESP_DRAWABLE(l), 0, 0, KESP_DRAWABLE(l)->width, KESP_DRAWABLE(l)->height,
           guchar(30 * i));
      kesp_image_add_layer(im, l, 0);
    }
    undo_free(im);
    state.ResumeTiming();
    KespLayer* m = kesp_image_merge_visible_layers(im, EXPAND_AS_NECESSARY);
    benchmark::DoNotOptimize(m);
    state.PauseTiming();
    merged_bytes = held_bytes(KESP_DRAWABLE(m)->tiles);
    if (!undo_pop(im)) state.SkipWithError("undo failed");  // the layers come back from their records
    state.ResumeTiming();
  }
  state.counters["merge_layer_bytes"] = double(merged_bytes);
}
BENCHMARK(BM_MergeEightLayersWithUndo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

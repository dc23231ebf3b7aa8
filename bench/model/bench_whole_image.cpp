// Whole-image operations.
// - Copy of a 4096 x 4096 RGBA layer without a selection, a named buffer of
//   it, and a duplicate of a 16-layer image: time, and the share of the
//   result's tiles that are the source's own tiles (copy-on-write; 1.0 means
//   nothing was copied).
// - Offset of a 4096 x 4096 RGBA layer by a tile-aligned and by an unaligned
//   vector, against one copy_region of the whole layer (the baseline).
// - Resize and scale of a 1024 x 768 image with 16 layers and 4 channels,
//   each with its undo records.
#include <benchmark/benchmark.h>

#include "bench/model/bench_model_setup.h"

#include <set>

#include "base/settings.h"
#include "model/channel.h"
#include "model/channel_ops_offset.h"
#include "model/global_edit.h"
#include "model/image_duplicate.h"
#include "model/image_size.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/named_buffers.h"
#include "model/undo.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_swap.h"

namespace {


void fill(TileManager* tm, guchar v) {
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, tm->width, tm->height, true);
  const guchar c[4] = {v, guchar(v + 1), guchar(v + 2), 255};
  color_region(&pr, c);
}

// Share of b's tiles that are tiles of a.
double shared(TileManager* a, TileManager* b) {
  std::set<Tile*> mine;
  for (int i = 0; i < a->ntile_rows * a->ntile_cols; i++) mine.insert(a->tiles[i]);
  int n = b->ntile_rows * b->ntile_cols, hit = 0;
  for (int i = 0; i < n; i++) hit += mine.count(b->tiles[i]) ? 1 : 0;
  return double(hit) / n;
}

KespImage* layered_image(int w, int h, int layers, int channels) {
  KespImage* im = qimage_new(w, h, RGB);
  im->ref_count++;
  for (int i = 0; i < layers; i++) {
    KespLayer* l = layer_new(im, w, h, RGBA_GIMAGE, "L", 255, 0);
    fill(KESP_DRAWABLE(l)->tiles, guchar(i * 10));
    kesp_image_add_layer(im, l, -1);
  }
  for (int i = 0; i < channels; i++) {
    guchar col[3] = {0, 0, 0};
    KespChannel* c = channel_new(im, w, h, "C", 127, col);
    fill(KESP_DRAWABLE(c)->tiles, guchar(i));
    kesp_image_add_channel(im, c, 0);
  }
  undo_free(im);
  return im;
}

void BM_CopyLayerNoSelection(benchmark::State& state) {
  base_setup();
  KespImage* im = layered_image(4096, 4096, 1, 0);
  KespDrawable* d = KESP_DRAWABLE(im->layers->data);
  double share = 0;
  for (auto _ : state) {
    TileManager* buf = edit_copy(im, d);
    share = shared(d->tiles, buf);
    benchmark::DoNotOptimize(buf);
  }
  state.counters["shared_tiles"] = share;
  global_edit_free();
  qimage_delete(im);
}
BENCHMARK(BM_CopyLayerNoSelection)->Unit(benchmark::kMillisecond);

void BM_NamedBufferOfCopy(benchmark::State& state) {
  base_setup();
  KespImage* im = layered_image(4096, 4096, 1, 0);
  TileManager* buf = edit_copy(im, KESP_DRAWABLE(im->layers->data));
  double share = 0;
  for (auto _ : state) {
    named_buffer_new(buf, "bench");
    auto* nb = static_cast<NamedBuffer*>(g_slist_last(named_buffers_list())->data);
    share = shared(buf, nb->buf);
    state.PauseTiming();
    named_buffers_free();
    state.ResumeTiming();
  }
  state.counters["shared_tiles"] = share;
  global_edit_free();
  qimage_delete(im);
}
BENCHMARK(BM_NamedBufferOfCopy)->Unit(benchmark::kMillisecond);

void BM_Duplicate16Layers(benchmark::State& state) {
  base_setup();
  KespImage* im = layered_image(1024, 1024, 16, 0);
  double share = 0;
  for (auto _ : state) {
    KespImage* copy = channel_ops_duplicate(im);
    share = shared(KESP_DRAWABLE(im->layers->data)->tiles, KESP_DRAWABLE(copy->layers->data)->tiles);
    state.PauseTiming();
    copy->ref_count++;
    qimage_delete(copy);
    state.ResumeTiming();
  }
  state.counters["shared_tiles"] = share;
  qimage_delete(im);
}
BENCHMARK(BM_Duplicate16Layers)->Unit(benchmark::kMillisecond);

// Baseline: one copy_region of the whole layer into fresh tiles, which shares
// every tile (the least any rebuild of the layer costs).
void BM_OffsetBaselineCopy(benchmark::State& state) {
  base_setup();
  TileManager* src = tile_manager_new(4096, 4096, 4);
  fill(src, 3);
  for (auto _ : state) {
    TileManager* dst = tile_manager_new(4096, 4096, 4);
    PixelRegion a, b;
    pixel_region_init(&a, src, 0, 0, 4096, 4096, false);
    pixel_region_init(&b, dst, 0, 0, 4096, 4096, true);
    copy_region(&a, &b);
    state.PauseTiming();
    tile_manager_destroy(dst);
    state.ResumeTiming();
  }
  tile_manager_destroy(src);
}
BENCHMARK(BM_OffsetBaselineCopy)->Unit(benchmark::kMillisecond);

void BM_Offset(benchmark::State& state) {
  base_setup();
  KespImage* im = layered_image(4096, 4096, 1, 0);
  KespDrawable* d = KESP_DRAWABLE(im->layers->data);
  const int dx = int(state.range(0)), dy = int(state.range(1));
  for (auto _ : state) {
    channel_ops_offset(im, d, TRUE, 0, dx, dy);
    state.PauseTiming();
    undo_free(im);
    state.ResumeTiming();
  }
  qimage_delete(im);
}
BENCHMARK(BM_Offset)->Args({64, 128})->Args({37, 11})->Unit(benchmark::kMillisecond);

void BM_ResizeThenUndo(benchmark::State& state) {
  base_setup();
  KespImage* im = layered_image(1024, 768, 16, 4);
  for (auto _ : state) {
    kesp_image_resize(im, 1100, 800, 30, 20);
    if (!undo_pop(im)) state.SkipWithError("undo failed");
  }
  qimage_delete(im);
}
BENCHMARK(BM_ResizeThenUndo)->Unit(benchmark::kMillisecond);

void BM_ScaleHalfThenUndo(benchmark::State& state) {
  base_setup();
  KespImage* im = layered_image(1024, 768, 16, 4);
  for (auto _ : state) {
    kesp_image_scale(im, 512, 384);
    if (!undo_pop(im)) state.SkipWithError("undo failed");
  }
  qimage_delete(im);
}
BENCHMARK(BM_ScaleHalfThenUndo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

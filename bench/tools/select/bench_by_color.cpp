// by_color_select_mask on a 4096² RGBA layer (a ramp, so that about half
// the pixels fall within the threshold and the antialiased band is wide),
// against one read pass over the same tiles (the floor: every source tile
// locked and every byte touched once, no mask written).
#include <benchmark/benchmark.h>
#include <glib.h>

#include "base/settings.h"
#include "bench/support/temp_dir.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_swap.h"
#include "tools/select/by_color.h"

namespace {

// Times by_color_select_mask, without and with antialiasing, and a plain read of the same tiles.
// Both work on one layer that fixture() builds on its first call and then keeps, so neither pays
// for the painting in its timed loop. Both count 4096 × 4096 × 4 bytes, 64 MiB, an iteration,
// which makes their rates directly comparable. main sets up the cache, the swap directory and the
// image set before the benchmarks run, since the layer's tiles are made only then.
constexpr int kSize = 4096;

KespLayer* fixture() {
  static KespLayer* layer = nullptr;
  if (layer) return layer;
  KespImage* image = qimage_new(kSize, kSize, RGB);
  layer = layer_new(image, kSize, kSize, RGBA_GIMAGE, "ramp", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(layer);
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, kSize, kSize, true);
  std::vector<guchar> row(size_t(kSize) * 4);
  for (int y = 0; y < kSize; y++) {
    for (int x = 0; x < kSize; x++) {
      guchar* p = &row[size_t(x) * 4];
      // The shifts bring 0 to 4095 into a byte: x = 2048 gives 128, and x + y = 4096 gives 4096 >>
      // 5 = 128, so the pixel at (2048, 2048) is exactly the colour searched for.
      p[0] = guchar(x >> 4);
      p[1] = guchar(y >> 4);
      p[2] = guchar((x + y) >> 5);
      // Columns 0, 7, 14 and so on are fully transparent, the others opaque.
      p[3] = guchar(x % 7 ? 255 : 0);
    }
    pixel_region_set_row(&pr, 0, y, kSize, row.data());
  }
  kesp_image_add_layer(image, layer, -1);
  return layer;
}

void BM_ByColorSelectMask(benchmark::State& state) {
  KespLayer* layer = fixture();
  KespDrawable* d = KESP_DRAWABLE(layer);
  const guchar colour[3] = {128, 128, 128};
  for (auto _ : state) {
    KespChannel* mask = by_color_select_mask(d->qimage, d, colour, state.range(0), 40, FALSE);
    benchmark::DoNotOptimize(mask);
    // Freed inside the timed loop, so the figure includes it.
    channel_delete(mask);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_ByColorSelectMask)->Arg(0)->Arg(1)->ArgName("antialias")->Unit(benchmark::kMillisecond);

void BM_ReadTilesFloor(benchmark::State& state) {
  KespDrawable* d = KESP_DRAWABLE(fixture());
  for (auto _ : state) {
    // Unsigned because the total can pass 2^32 (64 Mi bytes of up to 255), where it wraps with no
    // undefined behaviour; its value doesn't matter.
    unsigned sum = 0;
    PixelRegion pr;
    pixel_region_init(&pr, d->tiles, 0, 0, kSize, kSize, false);
    // Each step points pr at another portion, so data, w, h and rowstride must be read again every
    // time round.
    for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it)) {
      const guchar* row = pr.data;
      for (int r = 0; r < pr.h; r++, row += pr.rowstride)
        for (int i = 0; i < pr.w * pr.bytes; i++) sum += row[i];
    }
    // Without a use of the sum the compiler could drop the whole read loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_ReadTilesFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TempDir swap;
  tile_cache_size = size_t(8) << 30;  // every tile stays in memory
  g_free(swap_path);
  swap_path = g_strdup(swap.path().c_str());
  tile_swap_setup();
  image_set_init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

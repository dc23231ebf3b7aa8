// Compositing benchmarks on one 4000 × 3000 RGBA layer over an RGBA
// projection, against memcpy of the same bytes and pixman's OVER and
// MULTIPLY on the same data.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <string.h>

#include <random>
#include <vector>

#include "base/settings.h"
#include "pixel/kesp_lut.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"

namespace {

constexpr int W = 4000, H = 3000;
// 48,000,000 bytes. The cast comes first so that the product is computed in size_t.
constexpr size_t kBytes = size_t(W) * H * 4;
const int kAll[4] = {1, 1, 1, 1};

// The same pixels are held as flat byte arrays, as pixman words and as tile managers, so memcpy,
// pixman and the tile code are timed on equal data.
struct Data {
  std::vector<guchar> bottom, layer_alpha, layer_opaque, mask;
  std::vector<uint32_t> pix_dst, pix_src, pix_src_work;
  TileManager* proj = nullptr;
  TileManager* layer_a = nullptr;  // varied alpha
  TileManager* layer_o = nullptr;  // opaque
  TileManager* mask_tm = nullptr;
};

// Copies a packed W × H array into a new manager, row by row; px must hold W * H * bpp bytes. The
// caller owns the result.
TileManager* manager_from(const std::vector<guchar>& px, int bpp) {
  TileManager* tm = tile_manager_new(W, H, bpp);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, W, H, true);
  for (int y = 0; y < H; y++) pixel_region_set_row(&pr, 0, y, W, &px[size_t(y) * W * bpp]);
  return tm;
}

// The first call builds everything and later calls return the same object, which lives until the
// program ends. Each benchmark calls this before its timing loop, so the cost of building stays
// out of the figures. The cache size and swap path are set before tile_swap_setup.
Data& data() {
  static Data* d = [] {
    tile_cache_size = size_t(2) << 30;  // everything stays in memory
    g_free(swap_path);
    swap_path = g_strdup(g_get_tmp_dir());
    tile_swap_setup();
    paint_funcs_setup();
    auto* d = new Data;
    // A fixed seed gives the same pixels in every run.
    std::mt19937 rng(1);
    d->bottom.resize(kBytes);
    d->layer_alpha.resize(kBytes);
    d->layer_opaque.resize(kBytes);
    d->mask.resize(size_t(W) * H);
    for (size_t i = 0; i < kBytes; i++) {
      // Every fourth byte is alpha, so the bottom is opaque.
      d->bottom[i] = (i % 4 == 3) ? 255 : guchar(rng());
      d->layer_alpha[i] = guchar(rng());
      d->layer_opaque[i] = (i % 4 == 3) ? 255 : guchar(rng());
    }
    for (auto& m : d->mask) m = guchar(rng());
    d->proj = manager_from(d->bottom, 4);
    d->layer_a = manager_from(d->layer_alpha, 4);
    d->layer_o = manager_from(d->layer_opaque, 4);
    d->mask_tm = manager_from(d->mask, 1);
    // pixman's premultiplied a8r8g8b8 of the same pixels.
    d->pix_dst.resize(size_t(W) * H);
    d->pix_src.resize(size_t(W) * H);
    for (size_t i = 0; i < d->pix_dst.size(); i++) {
      const guchar* b = &d->bottom[i * 4];
      const guchar* l = &d->layer_alpha[i * 4];
      // Alpha is 255 here, so premultiplying would change nothing. Bytes 10, 20, 30 become
      // 0xFF0A141E.
      d->pix_dst[i] = 0xFF000000u | (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
      d->pix_src[i] = (uint32_t(l[3]) << 24) | (uint32_t(round_mul(l[0], l[3])) << 16) |
                      (uint32_t(round_mul(l[1], l[3])) << 8) | uint32_t(round_mul(l[2], l[3]));
    }
    return d;
  }();
  return *d;
}

// One iteration counts as 12,000,000 pixels and 48,000,000 bytes, the size of one RGBA image,
// however many images the operation reads.
void set_rate(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Memcpy(benchmark::State& state) {
  Data& d = data();
  std::vector<guchar> dst(kBytes);
  for (auto _ : state) {
    memcpy(dst.data(), d.bottom.data(), kBytes);
    // Tells the compiler that the copied bytes may be read, so it can't drop the copy.
    benchmark::ClobberMemory();
  }
  set_rate(state);
}

// Works on a private copy of the destination, so the shared data stays as built; within a run each
// iteration composites onto the result of the one before. The images only borrow the vectors'
// memory, so the vectors must outlive them.
void pixman_op(benchmark::State& state, pixman_op_t op) {
  Data& d = data();
  std::vector<uint32_t> dst = d.pix_dst;
  pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
  pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, d.pix_src.data(), W * 4);
  for (auto _ : state) {
    pixman_image_composite32(op, si, nullptr, di, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(di);
  pixman_image_unref(si);
  set_rate(state);
}
void BM_PixmanOver(benchmark::State& state) { pixman_op(state, PIXMAN_OP_OVER); }
void BM_PixmanMultiply(benchmark::State& state) { pixman_op(state, PIXMAN_OP_MULTIPLY); }

// The projection is both first source and destination, so it is changed in place. Later
// iterations, and later benchmarks that use d.proj, start from what the earlier ones left there.
void combine(benchmark::State& state, TileManager* layer, bool mask, int opacity, int mode,
             bool shortcuts) {
  Data& d = data();
  paint_funcs_set_shortcuts(shortcuts);
  for (auto _ : state) {
    // The regions are set up again in each iteration, because a walk over the tiles uses up their
    // position.
    PixelRegion s1, s2, m;
    pixel_region_init(&s1, d.proj, 0, 0, W, H, true);
    pixel_region_init(&s2, layer, 0, 0, W, H, false);
    if (mask) pixel_region_init(&m, d.mask_tm, 0, 0, W, H, false);
    combine_regions(&s1, &s2, &s1, mask ? &m : nullptr, nullptr, opacity, mode, kAll,
                    COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
  }
  // The shortcut switch is global, so it goes back on for the benchmarks that follow.
  paint_funcs_set_shortcuts(true);
  set_rate(state);
}

void BM_Normal100Opaque(benchmark::State& s) {
  combine(s, data().layer_o, false, 255, NORMAL_MODE, true);
}
// The same layer, opacity and mode as BM_Normal100Opaque; the gap between the two is what the
// shortcuts save.
void BM_Normal100OpaqueNoShortcuts(benchmark::State& s) {
  combine(s, data().layer_o, false, 255, NORMAL_MODE, false);
}
void BM_Normal50Alpha(benchmark::State& s) {
  // Opacity runs to 255, so 128 is about one half.
  combine(s, data().layer_a, false, 128, NORMAL_MODE, true);
}
void BM_Multiply(benchmark::State& s) {
  combine(s, data().layer_a, false, 255, MULTIPLY_MODE, true);
}
void BM_NormalMask(benchmark::State& s) {
  combine(s, data().layer_a, true, 255, NORMAL_MODE, true);
}
void BM_Dissolve50(benchmark::State& s) {
  combine(s, data().layer_a, false, 128, DISSOLVE_MODE, true);
}

// Aligned copies go to a fresh manager each time (else every tile would
// already be shared); the offset copy writes into one whose tiles exist, as
// memcpy writes into memory it owns.
void copy(benchmark::State& state, int offset) {
  Data& d = data();
  TileManager* kept = offset ? tile_manager_new(W, H, 4) : nullptr;
  for (auto _ : state) {
    // The width shrinks by the offset so that the source stays inside the layer: at offset 1 it
    // reads columns 1 to 3999 and writes columns 0 to 3998.
    if (offset) {
      PixelRegion s, t;
      pixel_region_init(&s, d.layer_a, offset, 0, W - offset, H, false);
      pixel_region_init(&t, kept, 0, 0, W - offset, H, true);
      copy_region(&s, &t);
      continue;
    }
    // Making and destroying the destination is kept out of the time; only setting up the regions
    // and copying count.
    state.PauseTiming();
    TileManager* dest = tile_manager_new(W, H, 4);
    state.ResumeTiming();
    PixelRegion s, t;
    pixel_region_init(&s, d.layer_a, offset, 0, W - offset, H, false);
    pixel_region_init(&t, dest, 0, 0, W - offset, H, true);
    copy_region(&s, &t);
    state.PauseTiming();
    tile_manager_destroy(dest);
    state.ResumeTiming();
  }
  if (kept) tile_manager_destroy(kept);
  set_rate(state);
}
void BM_CopyAligned(benchmark::State& s) { copy(s, 0); }
void BM_CopyOffset1(benchmark::State& s) { copy(s, 1); }

// One paint dab: a 20 × 20 RGBA canvas combined into the tile-backed
// projection at a moving position (time per call).
void BM_Dab20(benchmark::State& state) {
  Data& d = data();
  std::vector<guchar> canvas(20 * 20 * 4);
  // The value wraps at 256, so alpha varies over the canvas as the colours do.
  for (size_t i = 0; i < canvas.size(); i++) canvas[i] = guchar(i * 13);
  int k = 0;
  for (auto _ : state) {
    // The remainders keep the whole dab inside the image, with x at most 3979 and y at most 2979.
    // For k = 108, x is 3996 % 3980 = 16 and y is 5724 % 2980 = 2744. The uneven steps move the
    // dab to different places within the tiles.
    const int x = (k * 37) % (W - 20), y = (k * 53) % (H - 20);
    k++;
    PixelRegion s1, s2;
    pixel_region_init(&s1, d.proj, x, y, 20, 20, true);
    // The canvas is plain memory with no tile manager, so the region's fields are filled in by
    // hand; a row is 80 bytes.
    s2.data = canvas.data();
    s2.bytes = 4;
    s2.rowstride = 20 * 4;
    s2.x = 0;
    s2.y = 0;
    s2.w = 20;
    s2.h = 20;
    combine_regions(&s1, &s2, &s1, nullptr, nullptr, 200, NORMAL_MODE, kAll,
                    COMBINE_COLOR_ALPHA_WITH_COLOR_ALPHA);
  }
}

// A colour curve leaves alpha alone (identity alpha table), as the colour
// tools' tables do; the second form maps all four channels.
float curve(void*, int, int c, float v) { return c == 3 ? v : v * v; }
// Squares alpha as well: 0.5 becomes 0.25 in all four channels.
float curve_all(void*, int, int, float v) { return v * v; }

// The table is filled once, before the loop, so only applying it is timed. The destination is kept
// between iterations and overwritten each time.
void lut4(benchmark::State& state, KespLutFunc func) {
  Data& d = data();
  KespLut* lut = kesp_lut_new();
  kesp_lut_setup(lut, func, nullptr, 4);
  TileManager* dest = tile_manager_new(W, H, 4);
  for (auto _ : state) {
    PixelRegion s, t;
    pixel_region_init(&s, d.layer_a, 0, 0, W, H, false);
    pixel_region_init(&t, dest, 0, 0, W, H, true);
    pixel_regions_process_parallel(kesp_lut_process, lut, 2, &s, &t);
  }
  tile_manager_destroy(dest);
  kesp_lut_free(lut);
  set_rate(state);
}

void BM_Lut4(benchmark::State& s) { lut4(s, curve); }
void BM_Lut4AllChannels(benchmark::State& s) { lut4(s, curve_all); }

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanMultiply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Normal100Opaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Normal100OpaqueNoShortcuts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Normal50Alpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Multiply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dissolve50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyAligned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOffset1)->Unit(benchmark::kMillisecond);
// A dab touches 400 pixels against 12,000,000 for a whole layer, hence the smaller unit.
BENCHMARK(BM_Dab20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lut4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lut4AllChannels)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

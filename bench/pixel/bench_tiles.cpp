// The tile store's cost for a 4000×3000 RGBA image: a write pass and a read
// pass through pixel regions under a 4 MiB and a 512 MiB cache limit, whole
// rows read and written through the row calls (written also into a small
// image, and read back behind the writes) and copied straight between rows
// and the tiles' memory, beside
// memcpy of the same bytes and raw pwrite/pread in the swap file's directory.
//
// Swap directory: $KESP_BENCH_DIR, else a private directory in the system's
// temporary directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/settings.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"

namespace {
constexpr int W = 4000, H = 3000, BPP = 4;
constexpr size_t BYTES = size_t(W) * H * BPP;

std::string bench_dir;
std::vector<guchar>& source() {
  static std::vector<guchar> s = [] {
    std::vector<guchar> v(BYTES);
    for (size_t i = 0; i < BYTES; i++) v[i] = guchar(i * 2654435761u >> 24);
    return v;
  }();
  return s;
}
std::vector<guchar>& sink() {
  static std::vector<guchar> s(BYTES, 1);
  return s;
}

// A fresh cache with this limit (read once per cache initialisation).
void use_cache_limit(size_t limit) {
  tile_cache_size = limit;
  tile_cache_reset();
}

void write_pass(TileManager* tm) {
  const guchar* src = source().data();
  const int w = tm->width;
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, w, tm->height, true);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
    for (int r = 0; r < pr.h; r++)
      memcpy(pr.data + r * pr.rowstride, src + (size_t(pr.y + r) * w + pr.x) * BPP, pr.w * BPP);
}

void read_pass(TileManager* tm) {
  guchar* dst = sink().data();
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, W, H, false);
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
    for (int r = 0; r < pr.h; r++)
      memcpy(dst + (size_t(pr.y + r) * W + pr.x) * BPP, pr.data + r * pr.rowstride, pr.w * BPP);
  benchmark::DoNotOptimize(dst);
}

// Write pass into a new manager: every tile is new, and under a small limit
// every tile goes to the swap file.
void BM_RegionWriteFresh(benchmark::State& state) {
  use_cache_limit(size_t(state.range(0)) << 20);
  source();
  for (auto _ : state) {
    TileManager* tm = tile_manager_new(W, H, BPP);
    write_pass(tm);
    state.PauseTiming();
    tile_manager_destroy(tm);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
}

// Write pass over an image written before: in memory with the large limit;
// with the small one each tile is read back before it is overwritten.
void BM_RegionWriteExisting(benchmark::State& state) {
  use_cache_limit(size_t(state.range(0)) << 20);
  TileManager* tm = tile_manager_new(W, H, BPP);
  write_pass(tm);
  for (auto _ : state) write_pass(tm);
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
  tile_manager_destroy(tm);
}

void BM_RegionRead(benchmark::State& state) {
  use_cache_limit(size_t(state.range(0)) << 20);
  TileManager* tm = tile_manager_new(W, H, BPP);
  write_pass(tm);
  for (auto _ : state) read_pass(tm);
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
  tile_manager_destroy(tm);
}

// Whole image rows through pixel_region_get_row / set_row (each row gathered
// from, or spread over, the 256-byte rows of its tiles), tiles in memory.
// Writes take range(0) × range(1) pixels and the row stores of range(2):
// 0 as chosen for the manager's size, 1 plain stores (the form below the
// threshold) — so the two forms meet in the same run.
void rows_pass(benchmark::State& state, bool write, int w, int h, bool read_back) {
  use_cache_limit(size_t(512) << 20);
  TileManager* tm = tile_manager_new(w, h, BPP);
  write_pass(tm);
  guchar* dst = sink().data();
  const guchar* src = source().data();
  std::vector<guchar> around(size_t(3) * w * BPP);
  for (auto _ : state) {
    PixelRegion pr;
    pixel_region_init(&pr, tm, 0, 0, w, h, write);
    for (int y = 0; y < h; y++) {
      const size_t at = size_t(y) * w * BPP;
      if (!write) {
        pixel_region_get_row(&pr, 0, y, w, dst + at, 1);
        continue;
      }
      pixel_region_set_row(&pr, 0, y, w, src + at);
      // Rows y - 1 … y + 1 read back after the write, as the mask
      // morphology does in place.
      for (int k = 0; read_back && k < 3; k++)
        pixel_region_get_row(&pr, 0, std::clamp(y + k - 1, 0, h - 1), w,
                             around.data() + size_t(k) * w * BPP, 1);
    }
    benchmark::DoNotOptimize(dst);
    benchmark::DoNotOptimize(around.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * BPP);
  tile_manager_destroy(tm);
}
void BM_GetRows(benchmark::State& state) { rows_pass(state, false, W, H, false); }
void write_rows(benchmark::State& state, bool read_back) {
  pixel_region_use_row_stores(state.range(2) ? ROW_STORES_PLAIN : ROW_STORES_AUTOMATIC);
  rows_pass(state, true, int(state.range(0)), int(state.range(1)), read_back);
  pixel_region_use_row_stores(ROW_STORES_AUTOMATIC);
}
void BM_SetRows(benchmark::State& state) { write_rows(state, false); }
// Each row written and then rows y - 1 … y + 1 read: what streaming the
// writes costs a reader close behind.
void BM_SetRowsReadBack(benchmark::State& state) { write_rows(state, true); }

// The same pieces between the rows and the same tiles' memory, with no tile
// store in between (the tiles' data pointers in a table, one plain copy per
// piece with the row calls' prefetch): what the 64×64 layout costs by itself.
void tile_layout_pass(benchmark::State& state, bool write) {
  use_cache_limit(size_t(512) << 20);
  TileManager* tm = tile_manager_new(W, H, BPP);
  write_pass(tm);
  std::vector<guchar*> data(size_t(tm->ntile_rows) * tm->ntile_cols);
  for (size_t i = 0; i < data.size(); i++) data[i] = tm->tiles[i]->data;
  guchar* dst = sink().data();
  const guchar* src = source().data();
  for (auto _ : state) {
    for (int y = 0; y < H; y++) {
      const size_t at = size_t(y) * W * BPP;
      for (int c = 0; c < tm->ntile_cols; c++) {
        const int ew = std::min(TILE_WIDTH, W - c * TILE_WIDTH), n = ew * BPP;
        guchar* p = data[size_t(y / TILE_HEIGHT) * tm->ntile_cols + c] + (y % TILE_HEIGHT) * n;
        for (int o = 0; o < n; o += 64) {
          if (write)
            __builtin_prefetch(p + 4 * n + o, 1);
          else
            __builtin_prefetch(p + 4 * n + o, 0);
        }
        if (write)
          memcpy(p, src + at + c * TILE_WIDTH * BPP, n);
        else
          memcpy(dst + at + c * TILE_WIDTH * BPP, p, n);
      }
    }
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
  tile_manager_destroy(tm);
}
void BM_GetRowsTileLayout(benchmark::State& state) { tile_layout_pass(state, false); }
void BM_SetRowsTileLayout(benchmark::State& state) { tile_layout_pass(state, true); }

// range(0) bytes, the whole image's or a small one's.
void BM_Memcpy(benchmark::State& state) {
  const guchar* src = source().data();
  guchar* dst = sink().data();
  const size_t n = size_t(state.range(0));
  for (auto _ : state) {
    memcpy(dst, src, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

// memcpy into newly allocated zeroed 16 KiB blocks, the memory a fresh
// image's tiles get: the floor of a write pass into a new image.
void BM_MemcpyFreshBlocks(benchmark::State& state) {
  const guchar* src = source().data();
  const size_t block = 16384, n = (BYTES + block - 1) / block;
  std::vector<guchar*> blocks(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; i++) {
      blocks[i] = static_cast<guchar*>(g_malloc0(block));
      memcpy(blocks[i], src + i * block, std::min(block, BYTES - i * block));
    }
    benchmark::ClobberMemory();
    state.PauseTiming();
    for (guchar* b : blocks) g_free(b);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
}

int open_raw() {
  std::string path = bench_dir + "/raw";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  return fd;
}

// Raw writes of the same bytes in chunks of range(0) bytes into an emptied
// file, as the swap file grows from nothing in a fresh pass.
void BM_RawPwrite(benchmark::State& state) {
  const guchar* src = source().data();
  const size_t chunk = size_t(state.range(0));
  int fd = open_raw();
  for (auto _ : state) {
    state.PauseTiming();
    if (ftruncate(fd, 0) != 0) abort();
    state.ResumeTiming();
    for (size_t off = 0; off < BYTES; off += chunk)
      if (pwrite(fd, src + off, std::min(chunk, BYTES - off), off_t(off)) <= 0) abort();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
  close(fd);
}

void BM_RawPread(benchmark::State& state) {
  const size_t chunk = size_t(state.range(0));
  guchar* dst = sink().data();
  int fd = open_raw();
  for (size_t off = 0; off < BYTES; off += chunk)
    if (pwrite(fd, source().data() + off, std::min(chunk, BYTES - off), off_t(off)) <= 0) abort();
  for (auto _ : state) {
    for (size_t off = 0; off < BYTES; off += chunk)
      if (pread(fd, dst + off, std::min(chunk, BYTES - off), off_t(off)) <= 0) abort();
    benchmark::DoNotOptimize(dst);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
  close(fd);
}
// The same reads through one small buffer that stays in the processor's
// cache, then copied out: the pattern of swapping a tile in and reading it.
void BM_RawPreadBounce(benchmark::State& state) {
  const size_t chunk = 16384;
  guchar* dst = sink().data();
  std::vector<guchar> bounce(chunk);
  int fd = open_raw();
  for (size_t off = 0; off < BYTES; off += chunk)
    if (pwrite(fd, source().data() + off, std::min(chunk, BYTES - off), off_t(off)) <= 0) abort();
  for (auto _ : state) {
    for (size_t off = 0; off < BYTES; off += chunk) {
      size_t n = std::min(chunk, BYTES - off);
      if (pread(fd, bounce.data(), n, off_t(off)) <= 0) abort();
      memcpy(dst + off, bounce.data(), n);
    }
    benchmark::DoNotOptimize(dst);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * BYTES);
  close(fd);
}
}  // namespace

BENCHMARK(BM_Memcpy)->Arg(BYTES)->Arg(1000 * 750 * BPP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFreshBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPwrite)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPread)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPreadBounce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionWriteFresh)->Arg(4)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionWriteExisting)->Arg(4)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionRead)->Arg(4)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRows)->Unit(benchmark::kMillisecond);
// The whole image, larger than the processor's cache, and a small one that fits.
BENCHMARK(BM_SetRows)
    ->Args({W, H, 0})->Args({W, H, 1})->Args({1000, 750, 0})->Args({1000, 750, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRowsReadBack)
    ->Args({W, H, 0})->Args({W, H, 1})->Args({1000, 750, 0})->Args({1000, 750, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRowsTileLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRowsTileLayout)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const char* env = getenv("KESP_BENCH_DIR");
  char* made = nullptr;
  if (env && *env) {
    bench_dir = env;
  } else {
    made = g_dir_make_tmp("kesp-bench-XXXXXX", nullptr);
    if (!made) return 1;
    bench_dir = made;
  }
  swap_path = g_strdup(bench_dir.c_str());
  tile_swap_setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tile_cache_reset();
  tile_swap_exit();
  unlink((bench_dir + "/raw").c_str());
  if (made) rmdir(made);
  g_free(made);
  return 0;
}

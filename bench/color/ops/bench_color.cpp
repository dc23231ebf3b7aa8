// The colour engine on 4000 × 3000 RGBA, in one run:
// - one table (brightness-contrast, alpha left alone) as a plain pass of the
//   pixel processor, through the image map without display (apply, every
//   idle step, commit), against memcpy of the same bytes and against
//   `vips maplut` with the same table; the result of both of ours is
//   compared byte for byte with the peer's before anything is timed;
// - equalize_drawable (histogram, table, pass, merge with undo) against
//   `vips hist_equal` (timing only: the peer's mapping differs).
// The peers run as child processes with VIPS_CONCURRENCY=1 on files in a
// private temporary directory; their times include process start and file
// I/O, so the run also times `vips copy` of the input to subtract.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/run_peer.h"
#include "bench/support/temp_dir.h"
#include "color/lut_funcs.h"
#include "color/ops/corrections.h"
#include "color/ops/image_map.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"

namespace {

// A whole picture is 4000 × 3000 × 4 = 48,000,000 bytes. The same three numbers size the tile
// managers, the packed vectors and the raw files, so a change here reaches both sides of the
// comparison.
constexpr int kW = 4000, kH = 3000, kBytes = 4;
constexpr size_t kSize = size_t(kW) * kH * kBytes;

std::string g_dir;
std::vector<guchar> g_input;
// Made once in setup and freed in teardown; the passes in between only hand it on.
KespLut* g_lut = nullptr;
// Set by setup before the timings start. The two table benchmarks read it for their labels, so
// false is reported but does not stop the run.
bool g_identical = false;

// A photo-like picture: smooth ramps, a checker of two tones, noise, and
// varying alpha.
std::vector<guchar> make_input() {
  // The fixed seed makes the picture the same in every run. Each pixel draws twice: one noise
  // value shared by the three colours, then one for alpha.
  std::vector<guchar> px(kSize);
  std::mt19937 rng(11);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      guchar* p = &px[(size_t(y) * kW + x) * 4];
      const int n = int(rng() % 24);
      // The ramp ends at 3999 × 230 / 4000 = 229 and the noise at 23, so red reaches 252 at most
      // and does not pile up at 255.
      p[0] = guchar(std::min(255, (x * 230) / kW + n));
      p[1] = guchar(std::min(255, (y * 200) / kH + n));
      // Squares of 50 pixels: at x = 60, y = 10 the sum 1 + 0 is odd and gives the light tone, 180
      // to 203; an even sum gives 40 to 63.
      p[2] = guchar(((x / 50 + y / 50) & 1) ? 180 + n : 40 + n);
      // The mask leaves a value from 0 to 155, so alpha runs from 100 to 255 and cannot wrap in
      // the byte.
      p[3] = guchar(100 + (rng() & 155));
    }
  return px;
}

// Copies packed rows into a new manager that the caller owns. The region is opened with true
// because it is written; from_manager opens its own with false.
TileManager* to_manager(const std::vector<guchar>& px) {
  TileManager* tm = tile_manager_new(kW, kH, kBytes);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, kW, kH, true);
  for (int y = 0; y < kH; y++) pixel_region_set_row(&pr, 0, y, kW, &px[size_t(y) * kW * kBytes]);
  return tm;
}

// The inverse of to_manager: tiles come back as packed rows, the layout of the peer's raw output,
// so the two vectors can be compared with ==.
std::vector<guchar> from_manager(TileManager* tm) {
  std::vector<guchar> px(kSize);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, kW, kH, false);
  for (int y = 0; y < kH; y++) pixel_region_get_row(&pr, 0, y, kW, &px[size_t(y) * kW * kBytes], 1);
  return px;
}

// An image with one RGBA layer holding the input.
KespDrawable* layer_image(KespImage** image) {
  *image = qimage_new(kW, kH, RGB);
  (*image)->ref_count++;
  KespLayer* layer = layer_new(*image, kW, kH, RGBA_GIMAGE, "bench", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(layer);
  // The layer's own tiles are released before the pointer is replaced. The new ones must keep the
  // layer's size and its 4 bytes per pixel.
  tile_manager_destroy(d->tiles);
  d->tiles = to_manager(g_input);
  kesp_image_add_layer(*image, layer, -1);
  return d;
}

// Source and destination are separate managers, so the source stays as it was and repeated passes
// do the same work. The 2 is the number of regions that follow.
void lut_pass(TileManager* src, TileManager* dest) {
  PixelRegion s, d;
  pixel_region_init(&s, src, 0, 0, kW, kH, false);
  pixel_region_init(&d, dest, 0, 0, kW, kH, true);
  pixel_regions_process_parallel(kesp_lut_process, g_lut, 2, &s, &d);
}

void image_map_pass(KespDrawable* d) {
  ImageMap* map = image_map_create(nullptr, d);
  image_map_apply(map, kesp_lut_image_map_process, g_lut);
  // No main loop runs here, so the idle steps are driven by hand until image_map_do reports
  // nothing left; the commit then comes after a finished pass.
  while (image_map_do(map)) {
  }
  image_map_commit(map);
}

// ---------------------------------------------------------------- the peer

bool run_child(const std::vector<std::string>& args) { return bench_peer::run_peer(args); }

std::string path(const char* name) { return g_dir + "/" + name; }

// Raw bytes into a vips file of w × h with `bands` bands.
bool vips_file(const std::string& v, const guchar* data, size_t n, int w, int h, int bands) {
  // The raw file sits beside its target and exists only during the conversion. It is removed
  // whether or not the child succeeded, which is why the result is kept in ok first.
  const std::string raw = v + ".raw";
  if (!g_file_set_contents(raw.c_str(), reinterpret_cast<const char*>(data), gssize(n), nullptr))
    return false;
  // Raw data has no header, so the geometry goes on the command line: 4000 3000 4 for the picture,
  // 256 1 4 for the table. n must equal w × h × bands.
  const bool ok = run_child({"vips", "rawload", raw, v, std::to_string(w), std::to_string(h),
                             std::to_string(bands)});
  g_unlink(raw.c_str());
  return ok;
}

// Returns an empty vector when the child or the read fails. That cannot equal a 48,000,000-byte
// result, so a failed peer shows up as a difference.
std::vector<guchar> vips_bytes(const std::string& v) {
  const std::string raw = v + ".raw";
  std::vector<guchar> out;
  if (!run_child({"vips", "rawsave", v, raw})) return out;
  gchar* data = nullptr;
  gsize n = 0;
  if (g_file_get_contents(raw.c_str(), &data, &n, nullptr)) out.assign(data, data + n);
  g_free(data);
  g_unlink(raw.c_str());
  return out;
}

// ---------------------------------------------------------------- the table

void BM_lut_plain_pass(benchmark::State& state) {
  // Both managers are filled or created outside the loop, so only the pass itself is timed.
  TileManager* src = to_manager(g_input);
  TileManager* dest = tile_manager_new(kW, kH, kBytes);
  for (auto _ : state) lut_pass(src, dest);
  tile_manager_destroy(src);
  tile_manager_destroy(dest);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
  // The flag covers both of our paths together: if only the image map differed in setup, this
  // label would say DIFFERS as well.
  state.SetLabel(g_identical ? "identical to vips maplut" : "DIFFERS from vips maplut");
}

void BM_lut_image_map(benchmark::State& state) {
  KespImage* image;
  KespDrawable* d = layer_image(&image);
  // The tiles are not put back between iterations as in BM_equalize, so each pass after the first
  // starts from the pixels the last commit left. The label speaks of the single pass checked in
  // setup.
  for (auto _ : state) image_map_pass(d);
  qimage_delete(image);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
  state.SetLabel(g_identical ? "identical to vips maplut" : "DIFFERS from vips maplut");
}

void BM_memcpy(benchmark::State& state) {
  std::vector<guchar> dest(kSize);
  for (auto _ : state) {
    memcpy(dest.data(), g_input.data(), kSize);
    // Nothing reads dest, so these two calls keep the compiler from dropping the copy as dead
    // work.
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_vips_maplut(benchmark::State& state) {
  bench_peer::time_peer(state, {"vips", "maplut", path("in.v"), path("maplut_out.v"), path("lut.v")});
  state.SetLabel("VIPS_CONCURRENCY=1, with start-up and file I/O");
}

// Reads the same in.v as the other two peer runs, so its time can be taken off theirs.
void BM_vips_copy(benchmark::State& state) {
  bench_peer::time_peer(state, {"vips", "copy", path("in.v"), path("copy_out.v")});
  state.SetLabel("the peer's start-up and file I/O alone");
}

// ---------------------------------------------------------------- equalize

void BM_equalize(benchmark::State& state) {
  KespImage* image;
  KespDrawable* d = layer_image(&image);
  for (auto _ : state) {
    // Equalizing changes the drawable, so without fresh tiles the second iteration would work on
    // an already equalized picture. Refilling copies 48 MB and is kept out of the timing.
    state.PauseTiming();
    tile_manager_destroy(d->tiles);
    d->tiles = to_manager(g_input);
    state.ResumeTiming();
    equalize_drawable(image, d, FALSE);
  }
  qimage_delete(image);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_vips_hist_equal(benchmark::State& state) {
  bench_peer::time_peer(state, {"vips", "hist_equal", path("in.v"), path("equal_out.v")});
  state.SetLabel("VIPS_CONCURRENCY=1, with start-up and file I/O");
}

// ---------------------------------------------------------------- set-up

bool setup() {
  kesprc_settings_reset();
  g_dir = g_dir_make_tmp("kesp-bench-color-XXXXXX", nullptr);
  // swap_path is a GLib string owned by the global, so the old one is freed and a copy is stored,
  // not a pointer into g_dir.
  g_free(swap_path);
  swap_path = g_strdup(g_dir.c_str());
  // 8 GiB against pictures of 48 MB, to keep swapping out of the timings. The cast comes before
  // the shift because 8 << 30 does not fit an int.
  tile_cache_size = size_t(8) << 30;
  tile_cache_reset();
  tile_swap_setup();
  paint_funcs_setup();
  image_set_init();

  g_input = make_input();
  g_lut = brightness_contrast_lut_new(0.1, 0.35, kBytes);
  // The table becomes an image of 256 × 1 with one pixel per input value and one band per channel:
  // the result for value 10 in channel 2 lies at byte 10 × 4 + 2 = 42.
  std::vector<guchar> lut_bytes(256 * kBytes);
  for (int j = 0; j < 256; j++)
    for (int c = 0; c < kBytes; c++) lut_bytes[j * kBytes + c] = g_lut->luts[c][j];
  // Every peer benchmark reads in.v, so there is nothing to compare against without these files
  // and the run ends here.
  if (!vips_file(path("in.v"), g_input.data(), kSize, kW, kH, kBytes) ||
      !vips_file(path("lut.v"), lut_bytes.data(), lut_bytes.size(), 256, 1, kBytes)) {
    fprintf(stderr, "could not make the peer's input\n");
    return false;
  }

  // Both of ours against the peer, byte for byte.
  run_child({"vips", "maplut", path("in.v"), path("maplut_out.v"), path("lut.v")});
  const std::vector<guchar> peer = vips_bytes(path("maplut_out.v"));
  TileManager* src = to_manager(g_input);
  TileManager* dest = tile_manager_new(kW, kH, kBytes);
  lut_pass(src, dest);
  const std::vector<guchar> plain = from_manager(dest);
  tile_manager_destroy(src);
  tile_manager_destroy(dest);
  KespImage* image;
  KespDrawable* d = layer_image(&image);
  image_map_pass(d);
  // Read from the drawable after the commit, and before the image that holds the layer is deleted.
  const std::vector<guchar> mapped = from_manager(d->tiles);
  qimage_delete(image);
  // True only if the plain pass and the image map both match. A mismatch is printed and labelled,
  // and setup still returns true so that the timings go ahead.
  g_identical = peer == plain && peer == mapped;
  fprintf(stderr, "vips maplut: %zu bytes; plain pass %s, image map %s\n", peer.size(),
          peer == plain ? "identical" : "DIFFERENT", peer == mapped ? "identical" : "DIFFERENT");
  return true;
}

void teardown() {
  kesp_lut_free(g_lut);
  tile_cache_reset();
  // The swap is closed before the tree is removed, because swap_path points into g_dir.
  tile_swap_exit();
  TempDir::remove_tree(g_dir);
}

}  // namespace

BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lut_plain_pass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lut_image_map)->Unit(benchmark::kMillisecond)->Iterations(5);
// The work happens in a child process, so the time is the one handed over by time_peer and not the
// clock of this process.
BENCHMARK(BM_vips_maplut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_vips_copy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_equalize)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_vips_hist_equal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An unknown argument ends the program before setup has made the directory or any file.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The benchmarks read g_input, g_lut and the files in g_dir, so setup has to succeed before they
  // run, and teardown waits until they are done.
  if (!setup()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  teardown();
  return 0;
}

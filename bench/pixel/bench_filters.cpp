// Masks, filters and resampling against their peers, in one run:
// - gaussian blur of 4000 × 3000 masks (ellipse, 50 % noise) at radii 2, 20
//   and 100 against `vips gaussblur` at the matching sigma, one thread;
// - scale_region of 4000 × 3000 RGBA to 1000 × 750, 2713 × 2011 and
//   8000 × 6000 against `vips resize` (linear kernel), one thread;
// - grow and shrink at radii 1, 10 and 50 against a brute-force elliptic
//   maximum/minimum;
// - finding and sorting the boundary of a 50 % noise mask of over a million
//   segments;
// - a layer preview by subsampling, and the distance transform of a square
//   and a disc (time only).
// The peer runs as a child process on files written into a private
// temporary directory; its time includes process start and file I/O, so the
// same run also times `vips copy` of the input ("peer_overhead") to subtract.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/run_peer.h"
#include "bench/support/temp_dir.h"
#include "pixel/boundary.h"
#include "pixel/mask_morph.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/region_filters.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// Set by setup() and removed by teardown(). It holds the swap file and the files exchanged with
// the peer, so no benchmark may run outside those two calls.
std::string g_dir;

// Rows are packed without padding: pixel (x, y) starts at byte (y * w + x) * bpp, and px holds w *
// h * bpp bytes.
struct Image {
  int w, h, bpp;
  std::vector<guchar> px;
};

// The half axes are 40 % of each side: at 4000 × 3000 they are 1600 and 1200 around (2000, 1500).
// Adding 0.5 tests the centre of each pixel. The edge is hard, with only 0 and 255.
Image ellipse_mask(int w, int h) {
  Image m{w, h, 1, std::vector<guchar>(size_t(w) * h)};
  double cx = w / 2.0, cy = h / 2.0, ax = w * 0.4, ay = h * 0.4;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double dx = (x + 0.5 - cx) / ax, dy = (y + 0.5 - cy) / ay;
      m.px[size_t(y) * w + x] = dx * dx + dy * dy <= 1 ? 255 : 0;
    }
  return m;
}

// The lowest random bit decides each pixel, so about half are set. The same seed and size give the
// same mask again, which lets two benchmarks work on equal input.
Image noise_mask(int w, int h, unsigned seed) {
  Image m{w, h, 1, std::vector<guchar>(size_t(w) * h)};
  std::mt19937 rng(seed);
  for (auto& p : m.px) p = (rng() & 1) ? 255 : 0;
  return m;
}

// Red and green are ramps across and down, blue is a checkerboard of 40-pixel squares, and alpha
// is random from 128 to 255, so no pixel is fully transparent.
Image rgba_image(int w, int h) {
  Image m{w, h, 4, std::vector<guchar>(size_t(w) * h * 4)};
  std::mt19937 rng(7);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      guchar* p = &m.px[(size_t(y) * w + x) * 4];
      p[0] = guchar((x * 255) / w);
      p[1] = guchar((y * 255) / h);
      p[2] = guchar(((x / 40 + y / 40) & 1) ? 200 : 40);
      p[3] = guchar(128 + (rng() & 127));
    }
  return m;
}

// Copies the image into a new manager that the caller must destroy. The image itself is untouched,
// so a filter that works in place can be given a fresh copy each time.
TileManager* to_manager(const Image& im) {
  TileManager* tm = tile_manager_new(im.w, im.h, im.bpp);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, im.w, im.h, true);
  for (int y = 0; y < im.h; y++)
    pixel_region_set_row(&pr, 0, y, im.w, im.px.data() + size_t(y) * im.w * im.bpp);
  return tm;
}

// ---------------------------------------------------------------- the peer

bool run_child(const std::vector<std::string>& args) { return bench_peer::run_peer(args); }

// Writes the image as a vips file (through a raw file) once; returns its path.
std::string peer_input(const Image& im, const std::string& name) {
  std::string v = g_dir + "/" + name + ".v";
  // The name alone decides whether the file is reused, so a name must stand for one image
  // throughout the run.
  if (g_file_test(v.c_str(), G_FILE_TEST_EXISTS)) return v;
  std::string raw = g_dir + "/" + name + ".raw";
  g_file_set_contents(raw.c_str(), reinterpret_cast<const char*>(im.px.data()), im.px.size(),
                      nullptr);
  run_child({"vips", "rawload", raw, v, std::to_string(im.w), std::to_string(im.h),
             std::to_string(im.bpp)});
  // The raw file was only a step on the way to the .v file.
  g_unlink(raw.c_str());
  return v;
}

// This and the two images below are built on first use and then kept, so benchmarks that are
// filtered out don't pay for them.
const Image& ellipse() {
  static Image m = ellipse_mask(kW, kH);
  return m;
}
const Image& noise() {
  static Image m = noise_mask(kW, kH, 1);
  return m;
}
const Image& rgba() {
  static Image m = rgba_image(kW, kH);
  return m;
}
const Image& mask_for(int which) { return which == 0 ? ellipse() : noise(); }
const char* mask_name(int which) { return which == 0 ? "ellipse" : "noise"; }

// Finds the sigma at which a Gaussian has fallen to 1/255 at the given radius: exp(-r² / (2σ²)) =
// 1/255 gives σ = r / sqrt(2 ln 255), about r / 3.329. Radius 20 gives about 6.01, and radius 100
// about 30.04.
double sigma_of(double radius) { return sqrt(-(radius * radius) / (2 * log(1.0 / 255.0))); }

// ---------------------------------------------------------------- blur

void BM_blur(benchmark::State& state) {
  const Image& m = mask_for(int(state.range(0)));
  double r = double(state.range(1));
  for (auto _ : state) {
    // The blur overwrites its input, so each iteration gets a fresh copy, made and destroyed while
    // the clock is stopped. Without that, the second round would blur an already blurred mask.
    state.PauseTiming();
    TileManager* tm = to_manager(m);
    PixelRegion pr;
    pixel_region_init(&pr, tm, 0, 0, m.w, m.h, true);
    state.ResumeTiming();
    gaussian_blur_region(&pr, r, r);
    state.PauseTiming();
    tile_manager_destroy(tm);
    state.ResumeTiming();
  }
  state.SetLabel(mask_name(int(state.range(0))));
}

void BM_blur_peer(benchmark::State& state) {
  int which = int(state.range(0));
  std::string in = peer_input(mask_for(which), mask_name(which));
  char sigma[32];
  // Writes a decimal point whatever the locale; a comma could be misread on the peer's command
  // line.
  g_ascii_formatd(sigma, sizeof sigma, "%.6f", sigma_of(double(state.range(1))));
  bench_peer::time_peer(state, {"vips", "gaussblur", in, g_dir + "/blur_out.v", sigma});
  state.SetLabel(std::string(mask_name(which)) + " sigma " + sigma);
}

void BM_peer_overhead(benchmark::State& state) {
  bool color = state.range(0) == 1;
  // Uses the same names as the blur and scale peers, so it copies the very files they read and its
  // time can be set against theirs.
  std::string in = color ? peer_input(rgba(), "rgba") : peer_input(noise(), "noise");
  bench_peer::time_peer(state, {"vips", "copy", in, g_dir + "/copy_out.v"});
  state.SetLabel(color ? "vips copy, 4000x3000 RGBA" : "vips copy, 4000x3000 mask");
}

// ---------------------------------------------------------------- scaling

const int kSizes[][2] = {{1000, 750}, {2713, 2011}, {8000, 6000}};

// range(0) picks the size from kSizes and range(1) chooses cubic over linear. The source is only
// read and serves all iterations, while each one writes to a new destination.
void BM_scale(benchmark::State& state) {
  const int* size = kSizes[state.range(0)];
  cubic_interpolation = state.range(1) != 0;
  TileManager* src = to_manager(rgba());
  for (auto _ : state) {
    state.PauseTiming();
    TileManager* dest = tile_manager_new(size[0], size[1], 4);
    PixelRegion sp, dp;
    pixel_region_init(&sp, src, 0, 0, kW, kH, false);
    pixel_region_init(&dp, dest, 0, 0, size[0], size[1], true);
    state.ResumeTiming();
    scale_region(&sp, &dp);
    state.PauseTiming();
    tile_manager_destroy(dest);
    state.ResumeTiming();
  }
  tile_manager_destroy(src);
  // The setting is global; it goes back to linear so that later benchmarks don't inherit cubic.
  cubic_interpolation = FALSE;
  state.SetLabel(std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                 (state.range(1) ? " cubic" : " linear"));
}

void BM_scale_peer(benchmark::State& state) {
  const int* size = kSizes[state.range(0)];
  std::string in = peer_input(rgba(), "rgba");
  char h[32], v[32];
  // The peer takes factors instead of sizes. They are worked out apart for each axis because they
  // can differ: 2713 × 2011 gives 0.67825 across and 0.67033333 down.
  g_ascii_formatd(h, sizeof h, "%.8f", double(size[0]) / kW);
  g_ascii_formatd(v, sizeof v, "%.8f", double(size[1]) / kH);
  const char* kernel = state.range(1) ? "cubic" : "linear";
  bench_peer::time_peer(state, {"vips", "resize", in, g_dir + "/resize_out.v", h, "--vscale", v, "--kernel",
                    kernel});
  state.SetLabel(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " " + kernel);
}

// ---------------------------------------------------------------- grow, shrink

// The brute force: every pixel takes the extreme over its whole ellipse.
void brute_morph(const Image& m, std::vector<guchar>& out, int r, bool grow) {
  // Holds one half height for each column offset from -r to r, read at index k + r. Column k of
  // the ellipse covers the rows from -h[k + r] to h[k + r].
  std::vector<int> h = compute_ellipse_half_heights(r, r);
  out.resize(m.px.size());
  for (int y = 0; y < m.h; y++)
    for (int x = 0; x < m.w; x++) {
      // Starts from the value that can't win: 0 for a maximum, 255 for a minimum.
      int best = grow ? 0 : 255;
      for (int k = -r; k <= r; k++) {
        int xx = x + k;
        for (int j = -h[k + r]; j <= h[k + r]; j++) {
          int yy = y + j;
          // Pixels outside the mask count as 0. That never changes a maximum, but it makes
          // shrinking eat inwards from the image border too. The work per pixel grows with the
          // ellipse's area, about 7,850 reads at radius 50.
          int v = (xx >= 0 && yy >= 0 && xx < m.w && yy < m.h) ? m.px[size_t(yy) * m.w + xx] : 0;
          best = grow ? std::max(best, v) : std::min(best, v);
        }
      }
      out[size_t(y) * m.w + x] = guchar(best);
    }
}

// range(0): 0 grow, 1 shrink; range(1): radius; range(2): 0 ellipse, 1 noise;
// range(3): mask width (height 3/4 of it).
void BM_morph(benchmark::State& state) {
  bool grow = state.range(0) == 0;
  int r = int(state.range(1));
  int w = int(state.range(3)), h = w * 3 / 4;
  // The mask is made once, outside the loop. Seed 3 is also used by BM_morph_brute, so at equal
  // arguments both work on the same pixels.
  Image m = state.range(2) == 0 ? ellipse_mask(w, h) : noise_mask(w, h, 3);
  for (auto _ : state) {
    // Grow and shrink change the mask in place, so each iteration starts from a new copy, made off
    // the clock.
    state.PauseTiming();
    TileManager* tm = to_manager(m);
    PixelRegion pr;
    pixel_region_init(&pr, tm, 0, 0, w, h, true);
    state.ResumeTiming();
    if (grow)
      grow_region(&pr, r, r);
    else
      shrink_region(&pr, r, r, FALSE);
    state.PauseTiming();
    tile_manager_destroy(tm);
    state.ResumeTiming();
  }
  state.SetLabel(std::string(grow ? "grow " : "shrink ") + (state.range(2) ? "noise " : "ellipse ") +
                 std::to_string(w) + "x" + std::to_string(h));
}

void BM_morph_brute(benchmark::State& state) {
  bool grow = state.range(0) == 0;
  int r = int(state.range(1));
  // A width of 800 gives a height of 600.
  int w = int(state.range(3)), h = w * 3 / 4;
  Image m = state.range(2) == 0 ? ellipse_mask(w, h) : noise_mask(w, h, 3);
  std::vector<guchar> out;
  for (auto _ : state) brute_morph(m, out, r, grow);
  state.SetLabel(std::string(grow ? "grow " : "shrink ") + (state.range(2) ? "noise " : "ellipse ") +
                 std::to_string(w) + "x" + std::to_string(h));
}

// ---------------------------------------------------------------- boundary

const Image& boundary_mask(int which) {
  // A quarter of the ellipse image's area, with its own seed.
  static Image n = noise_mask(2000, 1500, 5);
  return which == 0 ? ellipse() : n;
}

void BM_boundary_find(benchmark::State& state) {
  const Image& m = boundary_mask(int(state.range(0)));
  TileManager* tm = to_manager(m);
  int n = 0;
  for (auto _ : state) {
    PixelRegion pr;
    pixel_region_init(&pr, tm, 0, 0, m.w, m.h, false);
    // The call returns a new array that the caller frees, so the time includes allocating and
    // freeing it. The mask doesn't change, so n ends with the same count whatever the number of
    // iterations.
    BoundarySegment* segs = find_mask_boundary(&pr, &n, BOUNDARY_OUTSIDE_RECT, 0, 0, 0, 0);
    g_free(segs);
  }
  tile_manager_destroy(tm);
  state.counters["segments"] = n;
  state.SetLabel(state.range(0) ? "noise 2000x1500" : "ellipse 4000x3000");
}

void BM_boundary_sort(benchmark::State& state) {
  const Image& m = boundary_mask(int(state.range(0)));
  TileManager* tm = to_manager(m);
  PixelRegion pr;
  pixel_region_init(&pr, tm, 0, 0, m.w, m.h, false);
  int n = 0, groups = 0;
  BoundarySegment* segs = find_mask_boundary(&pr, &n, BOUNDARY_OUTSIDE_RECT, 0, 0, 0, 0);
  // The segments are an array of their own, so the tiles can go before sorting starts.
  tile_manager_destroy(tm);
  for (auto _ : state) {
    // Every round sorts the same segs into a new array, which is freed at once; segs itself is
    // released only after the loop.
    BoundarySegment* sorted = sort_boundary(segs, n, &groups);
    g_free(sorted);
  }
  g_free(segs);
  state.counters["segments"] = n;
  state.counters["groups"] = groups;
  state.SetLabel(state.range(0) ? "noise 2000x1500" : "ellipse 4000x3000");
}

// ---------------------------------------------------------------- previews, shapeburst

void BM_subsample(benchmark::State& state) {
  TileManager* src = to_manager(rgba());
  std::vector<guchar> preview(64 * 48 * 4);
  for (auto _ : state) {
    PixelRegion sp, dp;
    pixel_region_init(&sp, src, 0, 0, kW, kH, false);
    // The preview is plain memory with no tiles, so its region is described by hand, with rows of
    // 256 bytes.
    dp.data = preview.data();
    dp.rowstride = 64 * 4;
    dp.w = 64;
    dp.h = 48;
    dp.bytes = 4;
    subsample_region(&sp, &dp, int(state.range(0)));
  }
  tile_manager_destroy(src);
  state.SetLabel("4000x3000 RGBA to 64x48, step " + std::to_string(state.range(0)));
}

// range(0): 0 filled square, 1 disc; range(1): side.
void BM_shapeburst(benchmark::State& state) {
  int n = int(state.range(1));
  Image m{n, n, 1, std::vector<guchar>(size_t(n) * n, 255)};
  // The disc replaces the filled square. Its radius is 40 % of the side, so side 500 gives a disc
  // of radius 200 with empty space around it.
  if (state.range(0) == 1) m = ellipse_mask(n, n);
  TileManager* src = to_manager(m);
  float max = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The distance map takes 4 bytes a pixel where the mask takes 1. A new one is made for each
    // iteration off the clock.
    TileManager* dist = tile_manager_new(n, n, 4);
    PixelRegion sp, dp;
    pixel_region_init(&sp, src, 0, 0, n, n, false);
    pixel_region_init(&dp, dist, 0, 0, n, n, true);
    state.ResumeTiming();
    // The returned maximum is reported as a counter, which gives a quick check that the result
    // stays the same between runs.
    max = shapeburst_region(&sp, &dp);
    state.PauseTiming();
    tile_manager_destroy(dist);
    state.ResumeTiming();
  }
  tile_manager_destroy(src);
  state.counters["max"] = max;
  state.SetLabel(std::string(state.range(0) ? "disc " : "square ") + std::to_string(n));
}

// Resets the settings first, so that the swap path and cache size assigned afterwards are the ones
// in force when the tile code starts. The 4 GB cache leaves ample room for the largest image here,
// 8000 × 6000 RGBA at 192,000,000 bytes.
void setup() {
  kesprc_settings_reset();
  g_dir = g_dir_make_tmp("kesp-bench-filters-XXXXXX", nullptr);
  g_free(swap_path);
  swap_path = g_strdup(g_dir.c_str());
  tile_cache_size = size_t(4) << 30;
  tile_cache_reset();
  tile_swap_setup();
  paint_funcs_setup();
}

// The swap is shut down before its directory is deleted, together with whatever the peer left
// there.
void teardown() {
  paint_funcs_free();
  tile_cache_reset();
  tile_swap_exit();
  TempDir::remove_tree(g_dir);
}

}  // namespace

BENCHMARK(BM_blur)->ArgsProduct({{0, 1}, {2, 20, 100}})->Unit(benchmark::kMillisecond)->Iterations(2);
// With manual time the reported figure is what the benchmark itself records for the child, not the
// length of the loop.
BENCHMARK(BM_blur_peer)
    ->ArgsProduct({{0, 1}, {2, 20, 100}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_peer_overhead)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Linear at all three sizes, cubic only at 8000 × 6000. The peer below takes the same list, so
// each result has its counterpart.
BENCHMARK(BM_scale)
    ->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({2, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_scale_peer)
    ->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({2, 1})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_morph)
    ->ArgsProduct({{0, 1}, {1, 10, 50}, {0, 1}, {4000}})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
// The same operations, radii, mask and size as BM_morph_brute, so these rows are the ones to
// compare with the brute force; the 4000-wide rows have no such partner.
BENCHMARK(BM_morph)->ArgsProduct({{0, 1}, {1, 10, 50}, {1}, {800}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_morph_brute)
    ->ArgsProduct({{0, 1}, {1, 10, 50}, {1}, {800}})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
// Step 62 is the whole part of 4000 / 64 = 62.5, which is also 3000 / 48.
BENCHMARK(BM_subsample)->Arg(1)->Arg(62)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_shapeburst)->ArgsProduct({{0, 1}, {500, 2000}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_boundary_find)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_boundary_sort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An unknown flag ends the program before setup() has made the directory, so there is nothing to
  // clean up.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  teardown();
  return 0;
}

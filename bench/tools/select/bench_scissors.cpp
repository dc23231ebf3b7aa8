// The scissors' edge map over a whole 4096² RGB layer (every tile made
// afresh each run) against `vips sobel` of the same pixels with one thread
// (a process that maps the native file, filters it and writes the result;
// its start alone is measured beside it). Then iscissors_calculate on an
// outline of 2000 points round a disc: the kinks, the resampling, the edge
// map near the points, the relaxation passes and the mask, with the passes
// and points counted.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/support/run_peer.h"
#include "bench/support/scratch_tiles.h"
#include "bench/support/temp_dir.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/pixel_region.h"
#include "tools/select/gradient_map.h"
#include "tools/select/iscissors_curve.h"

namespace {

constexpr int kSize = 4096;

// In the program's scratch directory, removed at exit.
std::string tmp_path(const std::string& name) {
  return bench_scratch_dir("kesp-bench-scissors") + "/" + name;
}

// Soft discs of several sizes on a ramp, with some noise: edges of every
// direction and strength.
guchar value(int x, int y, int c) {
  const int cell = 256;
  const double cx = (x / cell) * cell + cell / 2.0, cy = (y / cell) * cell + cell / 2.0;
  const double r = 40 + ((x / cell) * 7 + (y / cell) * 13) % 80;
  const double d = hypot(x + 0.5 - cx, y + 0.5 - cy) - r;
  const double t = d < -1 ? 1 : d > 1 ? 0 : (1 - d) / 2;
  const int ground = (x + y) / 40 + c * 20;
  const int noise = int((unsigned(x * 73856093u ^ y * 19349663u ^ c * 83492791u)) % 9) - 4;
  return guchar(std::clamp(int(ground * (1 - t) + (200 - c * 50) * t) + noise, 0, 255));
}

struct Fixture {
  KespImage* image = nullptr;
  KespLayer* layer = nullptr;
  std::string vfile;
};

Fixture& fixture() {
  static Fixture f;
  if (f.image) return f;
  f.image = qimage_new(kSize, kSize, RGB);
  f.layer = layer_new(f.image, kSize, kSize, RGB_GIMAGE, "discs", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(f.layer);
  std::vector<guchar> px(size_t(kSize) * kSize * 3);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++)
      for (int c = 0; c < 3; c++) px[(size_t(y) * kSize + x) * 3 + c] = value(x, y, c);
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, kSize, kSize, true);
  for (int y = 0; y < kSize; y++)
    pixel_region_set_row(&pr, 0, y, kSize, &px[size_t(y) * kSize * 3]);
  kesp_image_add_layer(f.image, f.layer, -1);
  const std::string raw = tmp_path("discs.raw");
  f.vfile = tmp_path("discs.v");
  g_file_set_contents(raw.c_str(), reinterpret_cast<const char*>(px.data()), gssize(px.size()),
                      nullptr);
  bench_peer::run_peer({"vips", "rawload", raw, f.vfile, std::to_string(kSize),
                        std::to_string(kSize), "3"});
  g_unlink(raw.c_str());
  return f;
}

void BM_GradientMapEnsure(benchmark::State& state) {
  Fixture& f = fixture();
  KespDrawable* d = KESP_DRAWABLE(f.layer);
  for (auto _ : state) {
    GradientMap* map = gradient_map_new(64, 64, kSize, kSize);
    gradient_map_ensure(map, d, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(map->tiles[0]);
    state.PauseTiming();
    gradient_map_free(map);
    state.ResumeTiming();
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kSize) * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GradientMapEnsure)->Unit(benchmark::kMillisecond);

void BM_VipsSobel(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string out = tmp_path("sobel.v");
  for (auto _ : state)
    if (!bench_peer::timed_peer(state, {"vips", "sobel", f.vfile, out})) break;
  g_unlink(out.c_str());
}
BENCHMARK(BM_VipsSobel)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of the peer's figures: the process starting and writing a
// one-pixel image.
void BM_VipsStartOnly(benchmark::State& state) {
  const std::string out = tmp_path("start.v");
  for (auto _ : state)
    if (!bench_peer::timed_peer(state, {"vips", "black", out, "1", "1"})) break;
  g_unlink(out.c_str());
}
BENCHMARK(BM_VipsStartOnly)->UseManualTime()->Unit(benchmark::kMillisecond);

// 2000 outline points on a loose circle of radius 330 round the disc of
// the cell at (2048, 2048), whose rim it must find: the outline is drawn
// round a larger disc made for it in a layer of its own.
struct Outline {
  KespImage* image = nullptr;
  KespLayer* layer = nullptr;
  std::vector<double> points;
};

Outline& outline() {
  static Outline o;
  if (o.image) return o;
  const int size = 1024;
  o.image = qimage_new(size, size, GRAY);
  o.layer = layer_new(o.image, size, size, GRAY_GIMAGE, "disc", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(o.layer);
  std::vector<guchar> row(size);
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, size, size, true);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      const double dist = hypot(x + 0.5 - 512, y + 0.5 - 512) - 300;
      const double t = dist < -1 ? 1 : dist > 1 ? 0 : (1 - dist) / 2;
      row[size_t(x)] = guchar(220 - 190 * t);
    }
    pixel_region_set_row(&pr, 0, y, size, row.data());
  }
  kesp_image_add_layer(o.image, o.layer, -1);
  for (int i = 0; i < 2000; i++) {
    const double a = 2 * M_PI * i / 2000, r = 318 + 6 * sin(7 * a);
    o.points.push_back(512 + r * cos(a));
    o.points.push_back(512 + r * sin(a));
  }
  return o;
}

void BM_IScissorsCalculate(benchmark::State& state) {
  Outline& o = outline();
  KespDrawable* d = KESP_DRAWABLE(o.layer);
  const IScissorsParams params = {double(state.range(0)), 15, 0.3};
  IScissorsCurve curve = {};
  int passes = 0, points = 0;
  for (auto _ : state) {
    // A fresh edge map each time, as for a new outline.
    GradientMap* map = gradient_map_new(64, 64, 1024, 1024);
    if (!iscissors_curve_calculate(&curve, map, o.image, d, o.points.data(), 2000, params)) {
      state.SkipWithError("no curve");
      gradient_map_free(map);
      break;
    }
    passes = curve.passes;
    points = curve.num_pts;
    state.PauseTiming();
    iscissors_curve_reset(&curve);
    gradient_map_free(map);
    state.ResumeTiming();
  }
  state.counters["passes"] = passes;
  state.counters["points"] = points;
}
BENCHMARK(BM_IScissorsCalculate)->Arg(40)->Arg(10)->ArgName("resolution")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = bench_scratch::setup("scissors");  // every tile stays in memory
  image_set_init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_scratch::teardown(dir);
  return 0;
}

// The transform resampler on a 4096 x 4096 RGBA layer of photograph-like
// pixels (smooth gradients, noise, a varying alpha):
// - cubic interpolation, turned 30 degrees about the middle, against
//   `vips similarity --angle 30 --interpolate bicubic` (and through the
//   general path alone, without the fast form for inner pixels);
// - nearest neighbour, a quarter turn by the integer matrix, against
//   `vips rot d90`, whose bytes are compared with ours.
// vips runs on one thread (VIPS_CONCURRENCY=1) as a program per iteration,
// reading and writing its native format in memory-backed files, so decoding
// is left out; our figure includes writing the result's tiles.
#include <benchmark/benchmark.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/run_peer.h"
#include "bench/support/temp_dir.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "tools/transform/matrix.h"
#include "tools/transform/transform_resampler.h"

namespace {

constexpr int kSide = 4096;

const std::string& dir() { return bench_scratch_dir("bench_transform"); }

struct Fixture {
  TileManager* source = nullptr;
  std::vector<guchar> raw;
  std::string vips_in;
  Fixture() {
    tile_cache_size = size_t(2) << 30;
    source = tile_manager_new(kSide, kSide, 4);
    raw.resize(size_t(kSide) * kSide * 4);
    std::minstd_rand rng(5);
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        guchar* p = &raw[(size_t(y) * kSide + x) * 4];
        int n = int(rng() % 17) - 8;
        p[0] = guchar(CLAMP(x * 255 / kSide + n, 0, 255));
        p[1] = guchar(CLAMP(y * 255 / kSide + n, 0, 255));
        p[2] = guchar(CLAMP((x ^ y) & 255, 0, 255));
        p[3] = guchar(((x / 512 + y / 512) & 1) ? 255 : 128 + (x & 127));
      }
    PixelRegion pr;
    pixel_region_init(&pr, source, 0, 0, kSide, kSide, true);
    for (int y = 0; y < kSide; y++) pixel_region_set_row(&pr, 0, y, kSide, &raw[size_t(y) * kSide * 4]);
    const std::string raw_file = dir() + "/in.raw";
    g_file_set_contents(raw_file.c_str(), reinterpret_cast<const char*>(raw.data()),
                        gssize(raw.size()), nullptr);
    vips_in = dir() + "/in.v";
    if (g_find_program_in_path("vips"))
      bench_peer::run_peer({"vips", "rawload", raw_file, vips_in, std::to_string(kSide),
                            std::to_string(kSide), "4"});
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

TransformResampleParams params(bool interpolation, bool cubic) {
  TransformResampleParams p = {};
  p.drawable_type = 1;  // RGBA
  p.interpolation = interpolation;
  p.cubic = cubic;
  p.direction = TRANSFORM_TRADITIONAL;
  return p;
}

void rotation30(Matrix3 m) {
  matrix3_identity(m);
  matrix3_translate(m, -kSide / 2.0, -kSide / 2.0);
  matrix3_rotate(m, 30 * G_PI / 180);
  matrix3_translate(m, kSide / 2.0, kSide / 2.0);
}

// (x, y) to (4096 − y, x): a quarter turn clockwise, exactly.
void quarter(Matrix3 m) {
  const Matrix3 q = {{0, -1, double(kSide)}, {1, 0, 0}, {0, 0, 1}};
  matrix3_duplicate(q, m);
}

void count(benchmark::State& state, int w, int h) {
  state.counters["out_w"] = w;
  state.counters["out_h"] = h;
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Our 30-degree turn, interpolated cubically or linearly.
void own_rotation30(benchmark::State& state, bool cubic) {
  Fixture& f = fixture();
  Matrix3 m;
  rotation30(m);
  TransformResampleParams p = params(true, cubic);
  int w = 0, h = 0;
  for (auto _ : state) {
    TileManager* out = transform_resample(f.source, m, &p, nullptr);
    w = out->width;
    h = out->height;
    tile_manager_destroy(out);
  }
  count(state, w, h);
}

void BM_OwnCubic30(benchmark::State& state) { own_rotation30(state, true); }
BENCHMARK(BM_OwnCubic30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same through the general path only: what the fast form saves.
void BM_OwnCubic30General(benchmark::State& state) {
  transform_resample_use_fast_paths(false);
  own_rotation30(state, true);
  transform_resample_use_fast_paths(true);
}
BENCHMARK(BM_OwnCubic30General)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_OwnLinear30(benchmark::State& state) { own_rotation30(state, false); }
BENCHMARK(BM_OwnLinear30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Runs vips with the arguments once an iteration; skipped without vips.
void vips_each_iteration(benchmark::State& state, const std::vector<std::string>& args,
                         const char* failed, int w, int h) {
  if (!g_find_program_in_path("vips")) {
    state.SkipWithError("vips is not installed");
    return;
  }
  for (auto _ : state)
    if (!bench_peer::run_peer(args)) state.SkipWithError(failed);
  count(state, w, h);
}

void BM_VipsSimilarity30(benchmark::State& state) {
  Fixture& f = fixture();
  vips_each_iteration(state,
                      {"vips", "similarity", f.vips_in, dir() + "/sim.v", "--angle", "30",
                       "--interpolate", "bicubic"},
                      "vips similarity failed", 0, 0);
}
BENCHMARK(BM_VipsSimilarity30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_OwnNearest90(benchmark::State& state) {
  Fixture& f = fixture();
  Matrix3 m;
  quarter(m);
  TransformResampleParams p = params(false, false);
  TileManager* last = nullptr;
  for (auto _ : state) {
    if (last) tile_manager_destroy(last);
    last = transform_resample(f.source, m, &p, nullptr);
  }
  count(state, last->width, last->height);
  // The same bytes as vips's quarter turn.
  if (g_find_program_in_path("vips")) {
    const std::string out = dir() + "/rot.v", out_raw = dir() + "/rot.raw";
    bool ran = bench_peer::run_peer({"vips", "rot", f.vips_in, out, "d90"}) &&
               bench_peer::run_peer({"vips", "rawsave", out, out_raw});
    gchar* bytes = nullptr;
    gsize len = 0;
    bool same = false;
    if (ran && g_file_get_contents(out_raw.c_str(), &bytes, &len, nullptr) &&
        len == size_t(kSide) * kSide * 4) {
      std::vector<guchar> ours(len);
      PixelRegion pr;
      pixel_region_init(&pr, last, 0, 0, kSide, kSide, false);
      for (int y = 0; y < kSide; y++) pixel_region_get_row(&pr, 0, y, kSide, &ours[size_t(y) * kSide * 4], 1);
      same = memcmp(ours.data(), bytes, len) == 0;
    }
    g_free(bytes);
    state.counters["same_bytes_as_vips"] = same ? 1 : 0;
  }
  tile_manager_destroy(last);
}
BENCHMARK(BM_OwnNearest90)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VipsRot90(benchmark::State& state) {
  Fixture& f = fixture();
  vips_each_iteration(state, {"vips", "rot", f.vips_in, dir() + "/rot.v", "d90"},
                      "vips rot failed", kSide, kSide);
}
BENCHMARK(BM_VipsRot90)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
BENCHMARK_MAIN();

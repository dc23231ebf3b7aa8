// The flip and the 2x nearest scale of the transform tools against vips on
// one thread (VIPS_CONCURRENCY=1 and --vips-concurrency=1), bytes compared:
// - flip_tiles left to right on 8192 x 8192 RGBA against `vips flip
//   horizontal`;
// - the resampler's nearest 2x scale of 4096 x 4096 RGBA (the scale tool's
//   matrix for a doubled box) against `vips zoom 2 2`.
// vips runs as a program per iteration on its native format in memory-
// backed files, so decoding is left out; our figures include writing the
// result's tiles. Every file made goes at the end.
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "bench/support/run_peer.h"
#include "base/settings.h"
#include "bench/support/temp_dir.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "tools/transform/flip_tiles.h"
#include "tools/transform/tool_matrices.h"
#include "tools/transform/transform_resampler.h"

namespace {

const std::string& dir() { return bench_scratch_dir("bench_flip_scale"); }

// Photograph-like RGBA pixels: gradients, noise, a varying alpha.
struct Source {
  int side;
  TileManager* tiles;
  std::string vips_in;
  explicit Source(int s) : side(s) {
    // The size_t keeps the shift out of int, where 3 << 30 would not fit. The 3 GiB compare with
    // 256 MiB of pixels for the 8192 source (8192 * 8192 * 4 bytes) and as much again for its
    // flip.
    tile_cache_size = size_t(3) << 30;
    tiles = tile_manager_new(side, side, 4);
    std::vector<guchar> row(size_t(side) * 4), raw;
    // The fixed seed gives the same noise in every run, so timings and byte comparisons stay
    // repeatable.
    std::minstd_rand rng(7);
    // The side is part of the name so that the 8192 and 4096 sources don't overwrite each other's
    // files in the shared directory.
    const std::string raw_file = dir() + "/in" + std::to_string(side) + ".raw";
    FILE* f = fopen(raw_file.c_str(), "wb");
    PixelRegion pr;
    pixel_region_init(&pr, tiles, 0, 0, side, side, true);
    for (int y = 0; y < side; y++) {
      for (int x = 0; x < side; x++) {
        guchar* p = &row[size_t(x) * 4];
        // Noise from -8 to 8. At x = 0 a value of -8 would wrap to 248 in a guchar, hence the
        // CLAMP in the two gradients.
        int n = int(rng() % 17) - 8;
        p[0] = guchar(CLAMP(x * 255 / side + n, 0, 255));
        p[1] = guchar(CLAMP(y * 255 / side + n, 0, 255));
        p[2] = guchar((x ^ y) & 255);
        // Squares of 512 pixels alternate between opaque and a ramp of 128 to 255 that repeats
        // every 128 pixels.
        p[3] = guchar(((x / 512 + y / 512) & 1) ? 255 : 128 + (x & 127));
      }
      // The same row goes to the tiles and to the raw file. The later byte comparison depends on
      // both programs starting from identical pixels.
      pixel_region_set_row(&pr, 0, y, side, row.data());
      if (f) fwrite(row.data(), 1, row.size(), f);
    }
    // Closing flushes the buffered rows; rawload runs as another process and would otherwise read
    // a short file.
    if (f) fclose(f);
    vips_in = dir() + "/in" + std::to_string(side) + ".v";
    if (g_find_program_in_path("vips"))
      bench_peer::run_peer({"vips", "rawload", raw_file, vips_in, std::to_string(side),
                            std::to_string(side), "4", "--vips-concurrency=1"});
    g_remove(raw_file.c_str());
  }
};

// Built on first use and then shared by the own and the vips benchmark of this size. Both fetch it
// before their timed loop, so making the pixels and running rawload are not measured.
Source& flip_source() {
  static Source s(8192);
  return s;
}
Source& scale_source() {
  static Source s(4096);
  return s;
}

// 1 when vips's result, saved raw, has the bytes of ours; 0 otherwise.
double same_as_vips(TileManager* ours, const std::vector<std::string>& vips_args,
                    const std::string& vips_out) {
  const std::string raw = vips_out + ".raw";
  std::vector<std::string> args = vips_args;
  args.push_back("--vips-concurrency=1");
  bool same = false;
  // The second program runs only if the first succeeded, since it reads the first one's output.
  // rawsave writes bare pixels without a header, which can be compared directly.
  if (bench_peer::run_peer(args) && bench_peer::run_peer({"vips", "rawsave", vips_out, raw})) {
    gchar* bytes = nullptr;
    gsize len = 0;
    const size_t w = size_t(ours->width), h = size_t(ours->height);
    // The exact length is checked before any row is compared: it keeps bytes + y * w * 4 inside
    // the buffer and makes a result of another size or band count differ.
    if (g_file_get_contents(raw.c_str(), &bytes, &len, nullptr) && len == w * h * 4) {
      std::vector<guchar> row(w * 4);
      PixelRegion pr;
      pixel_region_init(&pr, ours, 0, 0, int(w), int(h), false);
      same = true;
      // Stops at the first differing row.
      for (size_t y = 0; y < h && same; y++) {
        pixel_region_get_row(&pr, 0, int(y), int(w), row.data(), 1);
        same = memcmp(row.data(), bytes + y * w * 4, w * 4) == 0;
      }
    }
    // bytes is still null when the file could not be read, which g_free accepts.
    g_free(bytes);
  }
  g_remove(raw.c_str());
  g_remove(vips_out.c_str());
  return same ? 1 : 0;
}

// kIsRate divides the total by the measured time: one 8192 x 8192 iteration is about 67.1 Mpixel,
// so half a second reads about 134 Mpixel/s.
void rate(benchmark::State& state, int w, int h) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void vips_each_iteration(benchmark::State& state, const std::vector<std::string>& args, int w,
                         int h, const std::string& out) {
  if (!g_find_program_in_path("vips")) {
    state.SkipWithError("vips is not installed");
    return;
  }
  std::vector<std::string> a = args;
  a.push_back("--vips-concurrency=1");
  for (auto _ : state)
    if (!bench_peer::run_peer(a)) state.SkipWithError("vips failed");
  g_remove(out.c_str());
  rate(state, w, h);
}

void BM_OwnFlipHorizontal8192(benchmark::State& state) {
  Source& s = flip_source();
  TileManager* last = nullptr;
  for (auto _ : state) {
    // Frees the result of the previous iteration, so at most one is held and the last survives the
    // loop for the comparison. With Iterations(1) last is null here and no destruction is timed.
    if (last) tile_manager_destroy(last);
    last = flip_tiles(s.tiles, -1, FLIP_HORIZONTAL);
  }
  rate(state, s.side, s.side);
  // Outside the loop, so neither the vips runs nor the comparison count towards our time.
  if (g_find_program_in_path("vips")) {
    const std::string out = dir() + "/flip.v";
    state.counters["same_bytes_as_vips"] =
        same_as_vips(last, {"vips", "flip", s.vips_in, out, "horizontal"}, out);
  }
  tile_manager_destroy(last);
}
BENCHMARK(BM_OwnFlipHorizontal8192)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_VipsFlipHorizontal8192(benchmark::State& state) {
  Source& s = flip_source();
  const std::string out = dir() + "/flip_t.v";
  vips_each_iteration(state, {"vips", "flip", s.vips_in, out, "horizontal"}, s.side, s.side, out);
}
// Real time matters here: the work is done in a child process, whose CPU time is not in this
// process's own.
BENCHMARK(BM_VipsFlipHorizontal8192)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_OwnNearestScale2x4096(benchmark::State& state) {
  Source& s = scale_source();
  // The scale tool's matrix for the box dragged to twice its size.
  const TransformBox box = {0, 0, s.side, s.side};
  const double doubled[4] = {0, 0, 2.0 * s.side, 2.0 * s.side};
  Matrix3 m;
  scale_tool_matrix(doubled, box, 4, m);
  // Zeroed, so interpolation and cubic stay off, which selects nearest neighbour.
  TransformResampleParams p = {};
  p.drawable_type = 1;  // RGBA
  p.direction = TRANSFORM_TRADITIONAL;
  TileManager* last = nullptr;
  for (auto _ : state) {
    if (last) tile_manager_destroy(last);
    last = transform_resample(s.tiles, m, &p, nullptr);
  }
  // Counts the pixels of the result, 8192 x 8192, not those of the source; the vips zoom benchmark
  // passes 2 * side to be rated alike.
  rate(state, last->width, last->height);
  if (g_find_program_in_path("vips")) {
    const std::string out = dir() + "/zoom.v";
    state.counters["same_bytes_as_vips"] =
        same_as_vips(last, {"vips", "zoom", s.vips_in, out, "2", "2"}, out);
  }
  tile_manager_destroy(last);
}
BENCHMARK(BM_OwnNearestScale2x4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_VipsZoom2x4096(benchmark::State& state) {
  Source& s = scale_source();
  const std::string out = dir() + "/zoom_t.v";
  vips_each_iteration(state, {"vips", "zoom", s.vips_in, out, "2", "2"}, 2 * s.side, 2 * s.side,
                      out);
}
BENCHMARK(BM_VipsZoom2x4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken out the flags it knows, so anything left is a mistyped one and
  // ends the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// fuzzy_select_find_region on a 4096² layer whose region is a comb (a
// spine two pixels wide with teeth every ten rows) covering 10, 50 or 90 %
// of the image: many runs, every row visited from both sides. Against it,
// in the same run, `vips draw_flood --equal` of the same pixels with one
// thread (a process that maps the native file, fills and writes it back).
// Before timing, the masks of both are compared at threshold 0: a
// two-colour fixture without diagonal-only contacts, so that any correct
// 4-connected fill agrees.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/run_peer.h"
#include "model/channel.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_swap.h"
#include "tools/select/fuzzy_region.h"

namespace {

constexpr int kSize = 4096;
constexpr guchar kRegion = 255, kOther = 0, kInk = 128;

bool in_region(int x, int y, int tenths) { return x < 2 || (y % 10) < tenths; }

std::vector<guchar> comb(int tenths) {
  std::vector<guchar> px(size_t(kSize) * kSize);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) px[size_t(y) * kSize + x] = in_region(x, y, tenths) ? kRegion : kOther;
  return px;
}

struct Fixture {
  KespImage* image = nullptr;
  KespLayer* layer = nullptr;
  std::string vfile;  // the same pixels in the peer's native format
};

std::string tmp_path(const std::string& name) {
  return std::string(g_get_tmp_dir()) + "/kesp-bench-tools-" + std::to_string(getpid()) + "-" + name;
}

// The rgb layer carries the gray value in all three bytes.
Fixture& fixture(int tenths) {
  static Fixture fixtures[10];
  Fixture& f = fixtures[tenths];
  if (f.image) return f;
  std::vector<guchar> gray = comb(tenths);
  f.image = qimage_new(kSize, kSize, GRAY);
  f.layer = layer_new(f.image, kSize, kSize, GRAY_GIMAGE, "comb", 255, 0);
  KespDrawable* d = KESP_DRAWABLE(f.layer);
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, kSize, kSize, true);
  for (int y = 0; y < kSize; y++) pixel_region_set_row(&pr, 0, y, kSize, &gray[size_t(y) * kSize]);
  kesp_image_add_layer(f.image, f.layer, -1);

  std::string raw = tmp_path("comb" + std::to_string(tenths) + ".raw");
  f.vfile = tmp_path("comb" + std::to_string(tenths) + ".v");
  g_file_set_contents(raw.c_str(), reinterpret_cast<const char*>(gray.data()),
                      gssize(gray.size()), nullptr);
  bench_peer::run_peer({"vips", "rawload", raw, f.vfile, std::to_string(kSize),
                        std::to_string(kSize), "1"});
  g_unlink(raw.c_str());
  return f;
}

// A fresh copy of the fixture's native file for one fill.
std::string fresh_copy(const Fixture& f) {
  std::string copy = f.vfile + ".work.v";
  gchar* data = nullptr;
  gsize len = 0;
  g_file_get_contents(f.vfile.c_str(), &data, &len, nullptr);
  g_file_set_contents(copy.c_str(), data, gssize(len), nullptr);
  g_free(data);
  return copy;
}

// The filled pixels of the peer's result, as a mask, or empty on failure.
std::vector<guchar> peer_mask(const Fixture& f) {
  std::string copy = fresh_copy(f);
  std::vector<guchar> mask;
  if (bench_peer::run_peer({"vips", "draw_flood", copy, std::to_string(kInk), "0", "0", "--equal"})) {
    gchar* data = nullptr;
    gsize len = 0;
    // The native format: a 64-byte header, then the pixels.
    if (g_file_get_contents(copy.c_str(), &data, &len, nullptr) && len >= 64 + gsize(kSize) * kSize) {
      mask.resize(size_t(kSize) * kSize);
      for (size_t i = 0; i < mask.size(); i++) mask[i] = guchar(data[64 + i]) == kInk ? 255 : 0;
    }
    g_free(data);
  }
  g_unlink(copy.c_str());
  return mask;
}

std::vector<guchar> our_mask(const Fixture& f) {
  KespChannel* m = fuzzy_select_find_region(f.image, KESP_DRAWABLE(f.layer), FALSE, 0, 0, 0, FALSE);
  std::vector<guchar> out(size_t(kSize) * kSize);
  PixelRegion pr;
  pixel_region_init(&pr, KESP_DRAWABLE(m)->tiles, 0, 0, kSize, kSize, false);
  for (int y = 0; y < kSize; y++) pixel_region_get_row(&pr, 0, y, kSize, &out[size_t(y) * kSize], 1);
  channel_delete(m);
  return out;
}

void BM_FindRegion(benchmark::State& state) {
  Fixture& f = fixture(int(state.range(0)));
  const gboolean antialias = state.range(1) != 0;
  for (auto _ : state) {
    KespChannel* m = fuzzy_select_find_region(f.image, KESP_DRAWABLE(f.layer), antialias,
                                              antialias ? 15 : 0, 0, 0, FALSE);
    benchmark::DoNotOptimize(m);
    state.PauseTiming();
    channel_delete(m);
    state.ResumeTiming();
  }
  state.counters["region_%"] = double(state.range(0) * 10);
}
BENCHMARK(BM_FindRegion)
    ->ArgsProduct({{1, 5, 9}, {0, 1}})
    ->ArgNames({"tenths", "aa"})
    ->Unit(benchmark::kMillisecond);

void BM_VipsDrawFlood(benchmark::State& state) {
  Fixture& f = fixture(int(state.range(0)));
  if (our_mask(f) != peer_mask(f)) {
    state.SkipWithError("the masks differ");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = fresh_copy(f);
    state.ResumeTiming();
    bool ok = bench_peer::run_peer({"vips", "draw_flood", copy, std::to_string(kInk), "0", "0", "--equal"});
    state.PauseTiming();
    g_unlink(copy.c_str());
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("vips draw_flood failed");
      return;
    }
  }
  state.counters["region_%"] = double(state.range(0) * 10);
}
BENCHMARK(BM_VipsDrawFlood)->Arg(1)->Arg(5)->Arg(9)->ArgName("tenths")->Unit(benchmark::kMillisecond);

// The floor of the peer's figures: the process starting and writing a
// one-pixel image.
void BM_VipsStartOnly(benchmark::State& state) {
  std::string out = tmp_path("start.v");
  for (auto _ : state) bench_peer::run_peer({"vips", "black", out, "1", "1"});
  g_unlink(out.c_str());
}
BENCHMARK(BM_VipsStartOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tile_cache_size = size_t(8) << 30;  // every tile stays in memory
  g_free(swap_path);
  swap_path = g_strdup(g_get_tmp_dir());
  tile_swap_setup();
  image_set_init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int t : {1, 5, 9}) {
    g_unlink(tmp_path("comb" + std::to_string(t) + ".v").c_str());
  }
  return 0;
}

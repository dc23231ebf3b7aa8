// hox116: RGB to display pixels at 1920 x 1080 for each pixel format, plain
// and dithered, beside a memcpy of the same input bytes; adaptive
// supersampling of a 256 x 256 checkerboard at depths 0 to 3.
#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "libs/hox/hoxcolor_pixels.h"

namespace {

// Times hox_convert_rgb on one full-HD frame for each pixel format and sets a memcpy of the same
// bytes beside it, then counts how many samples hox_adaptive_supersample_area takes. The source
// pixels and the colour cube record are built once, on first use, and shared by the benchmarks
// that need them.
constexpr int kW = 1920, kH = 1080;

const std::vector<guchar>& input() {
  static std::vector<guchar> rgb = [] {
    std::vector<guchar> v(size_t(kW) * kH * 3);
    // Bits 24 to 31 of the product scatter neighbouring values: the first three bytes are 0, 158
    // and 60.
    for (size_t i = 0; i < v.size(); i++) v[i] = guchar((i * 2654435761u) >> 24);
    return v;
  }();
  return rgb;
}

HoxVisualRecord& cube() {
  // Static, because the record and every copy of it keep a pointer to this visual.
  static GdkVisual visual = {};
  static HoxVisualRecord v = [] {
    HoxVisualRecord r = {};
    visual.type = GDK_VISUAL_PSEUDO_COLOR;
    visual.depth = 8;
    visual.colormap_size = 256;
    r.visual = &visual;
    r.shades_r = r.shades_g = r.shades_b = 6;
    r.color_count = 218;
    for (int i = 0; i < 256; i++) r.allocated_pixels[i] = gulong(i);
    hox_create_8bit_rgb(&r);
    return r;
  }();
  return v;
}

HoxPixelFormat format(int kind) {
  HoxPixelFormat f = {};
  f.width = kW;
  f.height = kH;
  switch (kind) {
    case 8:
      f.type = GDK_VISUAL_PSEUDO_COLOR;
      f.depth = 8;
      f.bpp = 1;
      break;
    case 16:
      // Assigning the whole struct replaces width and height too, so they are given again.
      f = {GDK_VISUAL_TRUE_COLOR, 16, 11, 5, 5, 6, 0, 5, 2, 0, kW, kH};
      break;
    case 24:
      f = {GDK_VISUAL_TRUE_COLOR, 24, 16, 8, 8, 8, 0, 8, 3, 0, kW, kH};
      break;
    case 32:
      f = {GDK_VISUAL_TRUE_COLOR, 24, 16, 8, 8, 8, 0, 8, 4, 0, kW, kH};
      break;
  }
  // Set last, as it needs the bpp chosen above: 1920 * 2 = 3840 bytes for 16 bits.
  f.bpl = kW * f.bpp;
  return f;
}

void BM_RgbToImage(benchmark::State& state) {
  const int kind = int(state.range(0));
  // A copy, so that the dither setting of one run does not carry over to the next.
  HoxVisualRecord v = cube();
  v.dither = int(state.range(1));
  const HoxPixelFormat f = format(kind);
  std::vector<guchar> out(size_t(f.bpl) * kH);
  for (auto _ : state) {
    hox_convert_rgb(&v, f, input().data(), kW, kH, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // Counts input bytes whatever the output format, so the rates compare directly with
  // BM_MemcpyRgb.
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
  state.SetLabel(std::string(kind == 32 ? "24 in 32 bits" : std::to_string(kind) + " bits") +
                 (v.dither ? " dithered" : " plain"));
}
BENCHMARK(BM_RgbToImage)
    ->Args({8, 0})->Args({8, 1})->Args({16, 0})->Args({16, 1})->Args({24, 0})->Args({32, 0})
    ->Unit(benchmark::kMillisecond);

void BM_MemcpyRgb(benchmark::State& state) {
  std::vector<guchar> out(input().size());
  for (auto _ : state) {
    memcpy(out.data(), input().data(), input().size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
}
BENCHMARK(BM_MemcpyRgb)->Unit(benchmark::kMillisecond);

unsigned long renders = 0;
void checker(double x, double y, HoxColorValue* c) {
  renders++;
  // Squares of 8 units; floor, unlike truncation, keeps the pattern regular below zero.
  const bool white = (int(floor(x / 8)) + int(floor(y / 8))) & 1;
  c->r = c->g = c->b = white ? 1.0 : 0.0;
  c->a = 1.0;
}
void sink(int, int, HoxColorValue* c) { benchmark::DoNotOptimize(c->r); }

void BM_Supersample(benchmark::State& state) {
  const int depth = int(state.range(0));
  unsigned long calls = 0;
  for (auto _ : state) calls = hox_adaptive_supersample_area(0, 0, 255, 255, depth, 0.1, checker, sink, nullptr);
  state.counters["renders_per_pixel"] = double(calls) / (256.0 * 256.0);
  const double s = double(1 << depth);
  // Samples if every pixel were split fully, with corners shared between neighbours: at depth 3,
  // 2049 * 2049 / 65536, about 64.06.
  state.counters["bound_per_pixel"] = (256 * s + 1) * (256 * s + 1) / (256.0 * 256.0);
}
BENCHMARK(BM_Supersample)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

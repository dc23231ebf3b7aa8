// Bucket fill and convolve strokes:
// - a flat 4000 x 3000 RGB layer seed-filled from (10, 10) at thresholds 0
//   and 15, and the same area filled through a whole-image selection,
//   against `vips draw_flood` of the same point on a copy of the image
//   (timed alone, the copy made outside the timing);
// - a 500-point convolve stroke with a 100-pixel brush on a 4000 x 3000
//   RGB layer, reported per dab and per pixel of the dabs' canvases,
//   against `vips conv` of the same 5 x 5 integer kernel over the whole
//   image on one thread, per pixel.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/run_peer.h"
#include "bench/support/scratch_tiles.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "paint/convolve_tool.h"
#include "paint/dab/convolve.h"
#include "paint/ops/bucket_fill.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"
#include "resources/brush.h"
#include "resources/brushes.h"

namespace {

constexpr int kW = 4000, kH = 3000;
std::string g_dir;

struct Layer {
  KespImage* image;
  KespDrawable* drawable;
};

// The seed restarts on each call, so the stroke and the vips peer get identical noise from
// separate layers. The caller deletes the image.
Layer make_layer(bool noise) {
  if (!image_set) image_set_init();
  KespImage* im = qimage_new(kW, kH, RGB);
  KespLayer* l = layer_new(im, kW, kH, RGB_GIMAGE, "bench", 255, 0);
  kesp_image_add_layer(im, l, -1);
  KespDrawable* d = KESP_DRAWABLE(l);
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, kW, kH, true);
  guint32 seed = 12345;
  for (auto* it = pixel_regions_register(1, &pr); it; it = pixel_regions_process(it))
    for (int y = 0; y < pr.h; y++) {
      // pixel_regions_process moves pr to the next piece and changes its data, size and stride, so
      // the row address is worked out afresh inside the loop.
      guchar* row = pr.data + y * pr.rowstride;
      for (int i = 0; i < pr.w * 3; i++) {
        // Unsigned arithmetic wraps modulo 2^32, and the top byte is taken because the low bits of
        // such a generator repeat after short periods. The first step from 12345 gives 3554416254,
        // whose top byte is 211.
        seed = seed * 1103515245u + 12345u;
        row[i] = noise ? guchar(seed >> 24) : 120;
      }
    }
  return {im, d};
}

std::string raw_to_vips(const Layer& l, const std::string& name) {
  const std::string v = g_dir + "/" + name + ".v";
  // An existing file is reused whatever the layer holds, so a name must stand for one image
  // content only.
  if (g_file_test(v.c_str(), G_FILE_TEST_EXISTS)) return v;
  std::vector<guchar> px(size_t(kW) * kH * 3);
  PixelRegion pr;
  pixel_region_init(&pr, l.drawable->tiles, 0, 0, kW, kH, false);
  for (int y = 0; y < kH; y++) pixel_region_get_row(&pr, 0, y, kW, px.data() + size_t(y) * kW * 3, 1);
  const std::string raw = g_dir + "/" + name + ".raw";
  g_file_set_contents(raw.c_str(), reinterpret_cast<const char*>(px.data()), px.size(), nullptr);
  // Raw pixels carry no header, so the width, height and 3 bands are passed as arguments and must
  // match the buffer written above.
  bench_peer::run_peer({"vips", "rawload", raw, v, std::to_string(kW), std::to_string(kH), "3"});
  g_unlink(raw.c_str());
  return v;
}

// ---- bucket fill

void BM_bucket_fill(benchmark::State& state) {
  const int threshold = int(state.range(0));
  const bool selection = state.range(1) != 0;
  Layer l = make_layer(false);
  if (selection) channel_all(kesp_image_get_mask(l.image));
  for (auto _ : state) {
    // After the first pass the layer holds the fill colour, which is again flat, so the seed at
    // (10, 10) still reaches the whole layer and later passes do comparable work.
    bucket_fill(l.image, l.drawable, FG_BUCKET_FILL, 0, 100, threshold, FALSE, 10, 10);
    state.PauseTiming();
    undo_free(l.image);
    state.ResumeTiming();
  }
  qimage_delete(l.image);
  state.SetItemsProcessed(state.iterations() * kW * kH);
  state.SetLabel(selection ? "whole-image selection" : "seed fill, flat 4000x3000 RGB");
}

void BM_draw_flood_peer(benchmark::State& state) {
  Layer l = make_layer(false);
  const std::string in = raw_to_vips(l, "flat");
  qimage_delete(l.image);
  const std::string work = g_dir + "/flood.v";
  for (auto _ : state) {
    state.PauseTiming();
    gchar* data = nullptr;
    gsize len = 0;
    // draw_flood changes its file in place, so each pass starts from a new copy of the flat image;
    // otherwise the second flood would start on pixels that are already red.
    g_file_get_contents(in.c_str(), &data, &len, nullptr);
    g_file_set_contents(work.c_str(), data, gssize(len), nullptr);
    g_free(data);
    state.ResumeTiming();
    if (!bench_peer::timed_peer(state, {"vips", "draw_flood", work, "255 0 0", "10", "10"})) return;
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  state.SetLabel("vips draw_flood, one thread");
}

// ---- convolve

KespBrush* brush_100() {
  static KespBrush* brush = [] {
    auto* b = KESP_BRUSH(gtk_type_new(kesp_brush_get_type()));
    // Turns the new object's floating reference into one held here, so the static brush lives
    // until the program ends.
    kesp_object_sink(GTK_OBJECT(b));
    b->name = g_strdup("bench 100");
    b->spacing = 25;
    b->mask = mask_buf_new(100, 100);
    guchar* m = mask_buf_data(b->mask);
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 100; x++) m[y * 100 + x] = std::hypot(x - 49.5, y - 49.5) < 50 ? 255 : 0;
    b->x_axis[0] = 50;
    b->y_axis[1] = 50;
    return b;
  }();
  return brush;
}

// 500 points along a wave across the image; the stroke's length.
std::vector<double> wave(double* length) {
  std::vector<double> pts;
  *length = 0;
  for (int i = 0; i < 500; i++) {
    // x runs from 100 to 3842.5 and y stays within 500 to 2500, so a brush of radius 50 never
    // crosses the layer's edge.
    const double x = 100 + i * 7.5, y = 1500 + 1000 * std::sin(i * 0.02);
    // Must run before the pushes, while the last two values are still the previous point; the
    // first point has none and adds no length.
    if (i) *length += std::hypot(x - pts[pts.size() - 2], y - pts.back());
    pts.push_back(x);
    pts.push_back(y);
  }
  return pts;
}

void BM_convolve_stroke(benchmark::State& state) {
  brushes_set_active(brush_100());
  Layer l = make_layer(true);
  double length;
  const std::vector<double> pts = wave(&length);
  // Dabs fall every 25 % of the brush's 100 pixels along the stroke.
  const double dabs = std::floor(length / 25.0) + 1;
  const double canvas_pixels = 102.0 * 102.0;
  for (auto _ : state) {
    convolve_stroke(l.drawable, 100, BLUR, 500, pts.data());
    state.PauseTiming();
    undo_free(l.image);
    state.ResumeTiming();
  }
  qimage_delete(l.image);
  state.counters["dabs"] = dabs;
  // The inverted rate is seconds / (value * iterations), so scaling the dabs by 1e-6 yields
  // microseconds: 500 dabs in 0.1 s give 0.1 / 0.0005 = 200. The next counter scales by 1e-9 for
  // nanoseconds.
  state.counters["us_per_dab"] = benchmark::Counter(dabs * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ns_per_pixel"] = benchmark::Counter(dabs * canvas_pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_conv_peer(benchmark::State& state) {
  Layer l = make_layer(true);
  const std::string in = raw_to_vips(l, "noise");
  qimage_delete(l.image);
  // The stroke's kernel: pressure 100 at the procedure's pen pressure 0.5.
  ConvolveKernel k;
  convolve_calculate_matrix(&k, BLUR, 100, 0.5);
  // The header of a vips matrix file gives width, height, scale and offset; passing the divisor as
  // the scale makes vips normalise the integer weights as the kernel intends.
  std::string mat = "5 5 " + std::to_string(k.divisor) + " 0\n";
  for (int r = 0; r < 5; r++) {
    for (int c = 0; c < 5; c++) mat += std::to_string(k.imatrix[r * 5 + c]) + " ";
    mat += "\n";
  }
  const std::string mat_file = g_dir + "/kernel.mat";
  g_file_set_contents(mat_file.c_str(), mat.c_str(), gssize(mat.size()), nullptr);
  for (auto _ : state)
    if (!bench_peer::timed_peer(state, {"vips", "conv", in, g_dir + "/conv_out.v", mat_file, "--precision",
                            "integer"}))
      return;
  // One pass covers 12 million pixels, so the value is 0.012 and a run of 0.6 s reads as 50 ns per
  // pixel. That time includes starting vips, which BM_peer_start measures separately.
  state.counters["ns_per_pixel"] = benchmark::Counter(double(kW) * kH * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel("vips conv 5x5 integer, whole image, one thread");
}

void BM_peer_start(benchmark::State& state) {
  for (auto _ : state)
    if (!bench_peer::timed_peer(state, {"vips", "--vips-version"})) return;
  state.SetLabel("vips --version: the cost of starting the peer");
}

}  // namespace

// Each pair is the threshold, then whether the whole image is selected.
BENCHMARK(BM_bucket_fill)->Args({0, 0})->Args({15, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
// Manual time is needed for the peers because their work happens in a child process, whose CPU
// time is not this process's own.
BENCHMARK(BM_draw_flood_peer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_convolve_stroke)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_conv_peer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_peer_start)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  // Has to precede the benchmarks, which build their file paths from g_dir; teardown waits until
  // they have finished with those files.
  g_dir = bench_scratch::setup("paint");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_scratch::teardown(g_dir);
  return 0;
}

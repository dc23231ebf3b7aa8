// Gradient fills of a 4000 x 3000 RGBA layer through blend_drawable (fill
// and composite, undo dropped outside the timing): linear without repeat,
// radial sawtooth, conical asymmetric triangular and angular shapeburst on
// an elliptical selection, each direct (depth 0) and supersampled at depth
// 3 with thresholds 0.2 and 0.0, with the render calls per pixel of each;
// before the benchmarks, the working memory and calls at depth 9 over a
// 4000-pixel-wide band. Peers: `convert -size 4000x3000 gradient:black-white`
// and `radial-gradient:white-black` on one thread, to null:, and the cost
// of starting convert.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <math.h>
#include <sys/resource.h>

#include <chrono>
#include <map>
#include <string>
#include <tuple>

#include "base/settings.h"
#include "bench/support/run_peer.h"
#include "bench/support/scratch_tiles.h"
#include "model/channel.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/undo.h"
#include "paint/ops/blend.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"
#include "resources/palettes.h"

namespace {

// The convert peer spells the same size as the text "4000x3000", so a change here has to be made
// there too, or the two throughput figures stop being comparable.
constexpr int kW = 4000, kH = 3000;
std::string g_dir;

// Start and end points are in layer pixels; calls_per_pixel shifts them to the corner of the
// selection's bounds before rendering.
struct Case {
  const char* name;
  int type, repeat;
  double sx, sy, ex, ey;
};
// BM_blend picks rows by index, so a new row runs only once its index joins the first ArgsProduct
// list. The radial line is 300 px long while the layer's corner lies 2500 px from the centre,
// which leaves the sawtooth room to repeat.
const Case kCases[] = {
    {"linear/none", LINEAR, REPEAT_NONE, 0, 0, kW, kH},
    {"radial/sawtooth", RADIAL, REPEAT_SAWTOOTH, kW / 2.0, kH / 2.0, kW / 2.0 + 300, kH / 2.0},
    {"conical-asym/triangular", CONICAL_ASYMMETRIC, REPEAT_TRIANGULAR, kW / 2.0, kH / 2.0,
     kW / 2.0 + 500, kH / 2.0 + 200},
    {"shapeburst-angular/ellipse", SHAPEBURST_ANGULAR, REPEAT_NONE, 0, 0, 10, 10},
};
struct Depth {
  bool supersample;
  int depth;
  double threshold;
};
const Depth kDepths[] = {{false, 0, 0}, {true, 3, 0.2}, {true, 3, 0.0}};

struct Layer {
  KespImage* image;
  KespDrawable* drawable;
};

// Makes a new image on each call; the caller owns it and ends it with qimage_delete, after its
// last use of the drawable.
Layer make_layer(bool ellipse) {
  if (!image_set) image_set_init();
  KespImage* im = qimage_new(kW, kH, RGB);
  KespLayer* l = layer_new(im, kW, kH, RGBA_GIMAGE, "bench", 255, 0);
  kesp_image_add_layer(im, l, -1);
  if (ellipse) {
    KespChannel* mask = kesp_image_get_mask(im);
    const double a = 1800, b = 1300;
    for (int y = 0; y < kH; y++) {
      // Measures from the pixel row's centre, so the ellipse is symmetric: rows 200 and 2799 both
      // give |t| = 1299.5 / 1300, half = 49 and a segment of 98 px from x = 1951. Rows beyond
      // these have t * t >= 1 and are skipped, which also keeps the square root's argument
      // positive.
      const double t = (y + 0.5 - kH / 2.0) / b;
      if (t * t >= 1) continue;
      const int half = int(a * sqrt(1 - t * t));
      channel_add_segment(mask, kW / 2 - half, y, 2 * half, 255);
    }
    // Marks earlier bounds as stale now that the rows are written; calls_per_pixel sizes its area
    // from the mask's bounds.
    mask->bounds_known = FALSE;
  }
  return {im, KESP_DRAWABLE(l)};
}

// Render calls per pixel of a supersampled case over the whole fill, made
// once per case outside the timing.
double calls_per_pixel(const Layer& l, const Case& c, const Depth& d) {
  // The key leaves out the repeat mode and the points, so each row of kCases needs a gradient type
  // of its own; a second row of the same type would be given the first one's figure.
  static std::map<std::tuple<int, int, double>, double> known;
  const auto key = std::make_tuple(c.type, d.depth, d.threshold);
  if (auto it = known.find(key); it != known.end()) return it->second;
  int x1, y1, x2, y2;
  kesp_drawable_mask_bounds(l.drawable, &x1, &y1, &x2, &y2);
  RenderBlendData rbd;
  // Rendering starts at (0, 0) in the bounds' corner, hence the subtraction: with bounds from
  // (201, 200), a start point of (0, 0) becomes (-201, -200).
  gradient_render_data_init(&rbd, l.image, l.drawable, x2 - x1, y2 - y1, FG_BG_RGB, c.type, 0,
                            c.repeat, c.sx - x1, c.sy - y1, c.ex - x1, c.ey - y1);
  // The area's last column and row are inclusive, while x2 and y2 are exclusive, hence the - 1.
  const gint64 calls =
      adaptive_supersample_area(0, 0, x2 - x1 - 1, y2 - y1 - 1, d.depth, d.threshold,
                                gradient_render_pixel, &rbd, nullptr, nullptr, nullptr, nullptr);
  gradient_render_data_free(&rbd);
  // Divides by the bounding rectangle, not by the selected pixels, so the ellipse's figure
  // includes its empty corners.
  return known[key] = double(calls) / (double(x2 - x1) * (y2 - y1));
}

void BM_blend(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const Depth& d = kDepths[state.range(1)];
  Layer l = make_layer(c.type == SHAPEBURST_ANGULAR);
  for (auto _ : state) {
    blend_drawable(l.image, l.drawable, FG_BG_RGB, 0, c.type, 100, 0, c.repeat, d.supersample,
                   d.depth, d.threshold, c.sx, c.sy, c.ex, c.ey, nullptr, nullptr);
    state.PauseTiming();
    // Dropping the record after each fill keeps undo tiles from piling up across iterations.
    undo_free(l.image);
    state.ResumeTiming();
  }
  // Has to come before qimage_delete, as it reads the drawable and the selection again.
  if (d.supersample) state.counters["calls_per_px"] = calls_per_pixel(l, c, d);
  qimage_delete(l.image);
  state.SetItemsProcessed(state.iterations() * kW * kH);
  state.SetLabel(std::string(c.name) +
                 (d.supersample ? " depth " + std::to_string(d.depth) + "/" +
                                      std::to_string(d.threshold).substr(0, 3)
                                : " direct"));
}

void BM_convert_peer(benchmark::State& state) {
  const char* kind = state.range(0) == 0 ? "gradient:black-white" : "radial-gradient:white-black";
  for (auto _ : state)
    if (!bench_peer::timed_peer(state, {"convert", "-limit", "thread", "1", "-size", "4000x3000",
                                        kind, "null:"}))
      return;
  state.SetItemsProcessed(state.iterations() * kW * kH);
  state.SetLabel(std::string("convert ") + kind + " to null:, one thread");
}

void BM_convert_start(benchmark::State& state) {
  bench_peer::time_peer(state, {"convert", "-version"});
  state.SetLabel("convert -version: the cost of starting the peer");
}

// The depth-9 working rows over a 4000-pixel band of 4 rows, linear
// gradient at threshold 0.2: peak resident memory before and after, calls.
void depth_nine_memory() {
  // ru_maxrss is a high-water mark that never falls, so the difference shows only growth beyond
  // the earlier peak. The first reading precedes make_layer, so the layer's own memory counts in
  // the growth.
  struct rusage before, after;
  getrusage(RUSAGE_SELF, &before);
  Layer l = make_layer(false);
  RenderBlendData rbd;
  gradient_render_data_init(&rbd, l.image, l.drawable, kW, 4, FG_BG_RGB, LINEAR, 0, REPEAT_NONE,
                            0, 0, 40, 0);
  const auto t0 = std::chrono::steady_clock::now();
  const gint64 calls = adaptive_supersample_area(0, 0, kW - 1, 3, 9, 0.2, gradient_render_pixel,
                                                 &rbd, nullptr, nullptr, nullptr, nullptr);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  gradient_render_data_free(&rbd);
  qimage_delete(l.image);
  getrusage(RUSAGE_SELF, &after);
  // Computed, not measured: depth 9 splits a pixel into 512 steps, so two rows hold 2 * 2048001
  // entries, and one pixel's block with both edges holds 513 * 513 = 263169.
  const double rows_mb = 2.0 * (512.0 * kW + 1) * sizeof(SupersampleEntry) / 1e6;
  const double block_mb = 513.0 * 513 * sizeof(SupersampleEntry) / 1e6;
  printf("depth 9, 4000 x 4 linear (ramp over 40 px), threshold 0.2: %.1f ms, %.2f calls/px; "
         "working rows %.1f MB + block %.1f MB; peak RSS %.1f -> %.1f MB\n",
         secs * 1e3, double(calls) / (4.0 * kW), rows_mb, block_mb, before.ru_maxrss / 1024.0,
         after.ru_maxrss / 1024.0);
}

}  // namespace

BENCHMARK(BM_blend)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_convert_peer)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_convert_start)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  g_dir = bench_scratch::setup("blend");
  palette_set_foreground(0, 0, 0);
  palette_set_background(255, 255, 255);
  // Runs before the benchmarks because their 4000 x 3000 fills could raise the peak first and hide
  // its growth. The palette is set earlier still, since this run also renders FG_BG_RGB.
  depth_nine_memory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench_scratch::teardown(g_dir);
  return 0;
}

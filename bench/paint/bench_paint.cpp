// Painting's hot paths, in one run:
//   B1  500-point paintbrush strokes (the pressure mask at pen pressure 0.5)
//       on a 4000 × 3000 RGBA layer with 11, 100 and 300 px generated
//       brushes at spacing 25, continuous and incremental; µs per dab;
//       and a 50 px brush along a straight line 4000 px long;
//   B2  the same dabs as pixman compositing a solid colour OVER through the
//       same a8 masks at the same places (the floor: one pass per dab, no
//       coverage union, no undo tiles);
//   B3  a pencil drag on an image window of an X server of this program's
//       own: the time from a motion event entering the canvas's dispatcher
//       to its dabs flushed to the screen (mean and p95 per event), at
//       2000 px/s with events every 4 ms.
#include <benchmark/benchmark.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <math.h>
#include <pixman.h>

#include <algorithm>
#include <map>
#include <vector>

#include "base/settings.h"
#include "bench/support/canvas_events.h"
#include "bench/support/own_xvfb.h"
#include "bench/support/tool_ports.h"
#include "display/canvas_surface.h"
#include "display/display_colours.h"
#include "display/display_ports.h"
#include "display/image_render.h"
#include "display/qdisplay.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_update.h"
#include "display/rgb_buffer.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "model/model_ports.h"
#include "paint/paint_core.h"
#include "paint/paint_tools.h"
#include "paint/paintbrush.h"
#include "paint/pencil.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_swap.h"
#include "resources/brush_generated.h"
#include "resources/brushes.h"
#include "resources/palettes.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

constexpr int W = 4000, H = 3000;
constexpr int kPoints = 500;

// path 0: the 500-point curve; 1: a straight line 4000 px long (two points).
std::vector<double> stroke_points(int path = 0) {
  if (path == 1) return {0, 1500, 4000, 1500};
  std::vector<double> pts;
  for (int i = 0; i < kPoints; i++) {
    pts.push_back(200 + 7.2 * i);
    pts.push_back(1500 + 1200 * sin(i / 20.0));
  }
  return pts;
}

KespDrawable* layer_4000() {
  static KespDrawable* d = [] {
    KespImage* im = qimage_new(W, H, RGB);
    im->ref_count++;
    KespLayer* l = layer_new(im, W, H, RGBA_GIMAGE, "bench", 255, 0);
    KespDrawable* dr = KESP_DRAWABLE(l);
    const guchar white[4] = {255, 255, 255, 255};
    PixelRegion pr;
    pixel_region_init(&pr, dr->tiles, 0, 0, W, H, true);
    color_region(&pr, white);
    kesp_image_add_layer(im, l, -1);
    return dr;
  }();
  return d;
}

KespBrush* brush_of(int size) {
  static std::map<int, KespBrush*> brushes;
  KespBrush*& b = brushes[size];
  if (!b) {
    b = kesp_brush_generated_new((size - 1) / 2.0f, 0.5f, 0, 1);
    kesp_object_sink(GTK_OBJECT(b));
    b->spacing = 25;
  }
  return b;
}

struct Dab {
  double x, y;
};
std::vector<Dab>* recorded = nullptr;
gboolean bench_incremental = FALSE;

void* counting_dab(PaintCore* pc, KespDrawable* d, int) {
  if (recorded) recorded->push_back({pc->curx, pc->cury});
  paintbrush_motion(pc, d, 0, 0, bench_incremental, 3);
  return nullptr;
}

void BM_PaintbrushStroke(benchmark::State& state) {
  const int size = int(state.range(0));
  bench_incremental = state.range(1) != 0;
  KespDrawable* d = layer_4000();
  brushes_set_active(brush_of(size));
  const std::vector<double> pts = stroke_points(int(state.range(2)));
  const int npoints = int(pts.size() / 2);
  std::vector<Dab> dabs;
  recorded = &dabs;
  paint_core_stroke(d, npoints, pts.data(), counting_dab);  // warms the mask caches
  recorded = nullptr;
  for (auto _ : state) paint_core_stroke(d, npoints, pts.data(), counting_dab);
  const double n = double(dabs.size()) * double(state.iterations());
  state.counters["dabs"] = double(dabs.size());
  state.counters["us_per_dab"] = benchmark::Counter(
      n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintbrushStroke)
    ->ArgsProduct({{11, 100, 300}, {0, 1}, {0}})
    ->Args({50, 0, 1})
    ->Args({50, 1, 1})
    ->ArgNames({"brush", "incremental", "line"})
    ->Unit(benchmark::kMillisecond);

// The floor: pixman OVER of a solid colour through the same derived a8
// masks (one per quarter-pixel phase) at the same dab places.
void BM_PixmanDabs(benchmark::State& state) {
  const int size = int(state.range(0));
  KespBrush* brush = brush_of(size);
  brushes_set_active(brush);
  KespDrawable* d = layer_4000();
  const std::vector<double> pts = stroke_points(int(state.range(1)));
  std::vector<Dab> dabs;
  recorded = &dabs;
  bench_incremental = FALSE;
  paint_core_stroke(d, int(pts.size() / 2), pts.data(), counting_dab);
  recorded = nullptr;

  MaskBuf* mask = kesp_brush_get_mask(brush);
  const int mw = mask->width + 2, mh = mask->height + 2, stride = (mw + 3) & ~3;
  std::vector<std::vector<guchar>> bits(25);
  std::vector<pixman_image_t*> masks(25);
  for (int p = 0; p < 25; p++) {
    const double fx = (p % 5) / 4.0, fy = (p / 5) / 4.0;
    MaskBuf* m = paint_core_pressure_mask(mask, 10 + fx, 10 + fy, 0.5);
    bits[p].assign(size_t(stride) * mh, 0);
    for (int r = 0; r < mh; r++) memcpy(&bits[p][size_t(r) * stride], mask_buf_data(m) + r * mw, mw);
    masks[p] = pixman_image_create_bits(PIXMAN_a8, mw, mh,
                                        reinterpret_cast<uint32_t*>(bits[p].data()), stride);
  }
  std::vector<uint32_t> dst(size_t(W) * H, 0xFFFFFFFFu);
  pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
  pixman_color_t black = {0, 0, 0, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&black);
  for (auto _ : state) {
    for (const Dab& dab : dabs) {
      const int p = paint_core_subsample_phase(dab.x) + 5 * paint_core_subsample_phase(dab.y);
      const int x = int(dab.x) - mw / 2, y = int(dab.y) - mh / 2;
      pixman_image_composite32(PIXMAN_OP_OVER, solid, masks[p], di, 0, 0, 0, 0, x, y, mw, mh);
    }
    benchmark::ClobberMemory();
  }
  for (pixman_image_t* m : masks) pixman_image_unref(m);
  pixman_image_unref(di);
  pixman_image_unref(solid);
  const double n = double(dabs.size()) * double(state.iterations());
  state.counters["dabs"] = double(dabs.size());
  state.counters["us_per_dab"] = benchmark::Counter(
      n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PixmanDabs)
    ->ArgsProduct({{11, 100, 300}, {0}})
    ->Args({50, 1})
    ->ArgNames({"brush", "line"})
    ->Unit(benchmark::kMillisecond);

// ---- B3: a drag on a window ----

void BM_DragEventToFlush(benchmark::State& state) {
  const int size = int(state.range(0));
  KespImage* im = qimage_new(1000, 800, RGB);
  KespLayer* l = layer_new(im, 1000, 800, RGBA_GIMAGE, "drag", 255, 0);
  const guchar white[4] = {255, 255, 255, 255};
  PixelRegion pr;
  pixel_region_init(&pr, KESP_DRAWABLE(l)->tiles, 0, 0, 1000, 800, true);
  color_region(&pr, white);
  kesp_image_add_layer(im, l, -1);
  QDisplay* d = qdisplay_new(im, 0x101);
  display_test::settle_display(d);
  brushes_set_active(brush_of(size));
  tools_select(PAINTBRUSH);
  std::vector<double> latencies;
  // 2000 px/s with an event every 4 ms: 8 px per event.
  constexpr double kStep = 8;
  for (auto _ : state) {
    double x = 40, y = 100;
    display_test::canvas_motion(d, x, y, 0);
    display_test::canvas_button(d, GDK_BUTTON_PRESS, 1, x, y, 0);
    for (int i = 0; i < 100; i++) {
      x += kStep;
      y = 100 + 300 * sin(x / 150);
      gint64 t0 = g_get_monotonic_time();
      display_test::canvas_motion(d, x, y, GDK_BUTTON1_MASK);
      gdk_display_sync(gdk_display_get_default());
      latencies.push_back(double(g_get_monotonic_time() - t0));
    }
    display_test::canvas_button(d, GDK_BUTTON_RELEASE, 1, x, y, GDK_BUTTON1_MASK);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  std::sort(latencies.begin(), latencies.end());
  double sum = 0;
  for (double v : latencies) sum += v;
  state.counters["mean_us"] = sum / double(latencies.size());
  state.counters["p95_us"] = latencies[size_t(double(latencies.size()) * 0.95)];
  state.counters["max_us"] = latencies.back();
  tools_select(MOVE);
  qdisplays_delete();
}
BENCHMARK(BM_DragEventToFlush)->Arg(19)->Arg(100)->ArgName("brush")->Unit(benchmark::kMillisecond);

void install_tool_ports() {
  tools_test::install_tool_shell_port();
  tools_test::install_tool_model_port(paint_core_tool_last_point);
  ModelPorts ports = model_ports();
  ports.display = qdisplays_model_port();
  qdisplays_follow_images();
  ports.context = {.foreground = palette_get_foreground, .background = palette_get_background};
  model_ports_install(ports);
  tool_info_install(PAINTBRUSH, tools_new_paintbrush, tools_free_paintbrush, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  OwnXvfb server(1400, 1200, 24);
  if (server.display().empty()) return 1;
  g_setenv("DISPLAY", server.display().c_str(), TRUE);
  tile_cache_size = size_t(8) << 30;  // every tile stays in memory
  g_free(swap_path);
  swap_path = g_strdup(g_get_tmp_dir());
  tile_swap_setup();
  paint_funcs_setup();
  image_set_init();
  if (!gtk_init_check(&argc, &argv)) return 1;
  display_test::display_setup();
  render_setup(1, 1);
  tool_options_dialog_new();
  install_tool_ports();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

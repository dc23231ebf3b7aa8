// The paths page with 200 paths of 999 points (closed curves of 333
// anchors wandering over a 1000 x 800 image), in one run:
//   paths_dialog_update   every row built with its 64-pixel preview, each
//                         curve digitised in steps of about one preview
//                         pixel and drawn as polylines;
//   digitising            the conversion of every path to a Bezier curve
//                         and its digitising alone, nothing drawn;
//   gdk_draw_lines        the same polylines, already digitised, drawn into
//                         a pixmap of a preview's size (the floor).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cmath>
#include <vector>

#include "base/settings.h"
#include "bench/dialogs/dialogs_bench_main.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/paths.h"
#include "dialogs/paths_dialog.h"
#include "display/image_render.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procedural_db.h"
#include "pixel/paint_funcs.h"
#include "pixel/tile_swap.h"
#include "tools/bezier_select.h"

namespace {

// Three points per anchor, so 333 anchors give 999 points.
constexpr int kPaths = 200, kPoints = 999;

void pump() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// The reference taken here belongs to the caller, and each benchmark below ends it with
// qimage_delete.
KespImage* image_with_paths() {
  KespImage* im = qimage_new(1000, 800, RGB);
  im->ref_count++;
  kesp_image_disable_undo(im);
  kesp_image_add_layer(im, layer_new(im, 1000, 800, RGB_GIMAGE, "l", 255, 0), 0);
  std::vector<double> c(2 * kPoints);
  for (int p = 0; p < kPaths; p++) {
    for (int i = 0; i < kPoints; i++) {
      const double t = 2 * G_PI * i / kPoints;
      // r stays between 200 and 400, so x runs from 100 to 900 and y from 80 to 720, inside the
      // image. The phase p turns the seven lobes, giving each path a different outline.
      const double r = 300 + 80 * std::sin(7 * t + p) + 20 * std::sin(53 * t);
      c[2 * i] = 500 + r * std::cos(t);
      c[2 * i + 1] = 400 + 0.8 * r * std::sin(t);
    }
    char name[32];
    g_snprintf(name, sizeof name, "path %d", p);
    // The count is of doubles, 1998 with x and y interleaved, not of points.
    paths_set_path_points(im, name, 1, 1, 2 * kPoints, c.data());
  }
  return im;
}

void BM_PathsPageUpdate(benchmark::State& state) {
  KespImage* im = image_with_paths();
  lc_dialog_create(im);
  // Events left from building the dialog are handled here, before the timing starts.
  pump();
  KespImage* empty = qimage_new(10, 10, RGB);
  empty->ref_count++;
  for (auto _ : state) {
    state.PauseTiming();
    // Switching to another image untimed makes each timed update start from a page that isn't
    // already showing im.
    paths_dialog_update(empty);
    state.ResumeTiming();
    paths_dialog_update(im);
  }
  // Read while the dialog still exists; the last update left im's rows in the list.
  state.counters["rows"] = GTK_CLIST(paths_dialog->paths_list)->rows;
  lc_dialog_free();
  qimage_delete(im);
  qimage_delete(empty);
  pump();
}
BENCHMARK(BM_PathsPageUpdate)->Unit(benchmark::kMillisecond);

void BM_PathsDrawLinesFloor(benchmark::State& state) {
  KespImage* im = image_with_paths();
  // The 1000-pixel width maps to 64, so the 800-pixel height maps to about 51.
  const double ratio = 64.0 / 1000;
  // The polylines as the page digitises them.
  std::vector<std::vector<GdkPoint>> lines;
  auto* list = static_cast<PathImageList*>(kesp_image_get_paths(im));
  size_t points = 0;
  for (GSList* l = list->bz_paths; l; l = l->next) {
    BezierSelect* bs = path_to_beziersel(static_cast<Path*>(l->data));
    // The callback captures nothing, so it can pass as a plain function pointer; its state travels
    // through this struct.
    struct Run {
      std::vector<GdkPoint> pts;
      double ratio;
    } run = {{}, ratio};
    bezier_draw_curve(
        bs, ratio,
        [](double x, double y, gpointer d) {
          auto* r = static_cast<Run*>(d);
          GdkPoint p = {gint(int(x * r->ratio) + 2), gint(int(y * r->ratio) + 2)};
          // Neighbouring points that land on the same pixel are kept once: x = 501 and x = 510
          // both give 34 when y agrees. A later return to that pixel is kept.
          if (r->pts.empty() || r->pts.back().x != p.x || r->pts.back().y != p.y) r->pts.push_back(p);
        },
        nullptr, &run);
    // Counted before the move below empties run.pts.
    points += run.pts.size();
    lines.push_back(std::move(run.pts));
    beziersel_free(bs);
  }
  // 64 by 51 plus a margin of two pixels on each side, matching the + 2 in the callback.
  GdkPixmap* pixmap = gdk_pixmap_new(gdk_get_default_root_window(), 68, 55, -1);
  GdkGC* gc = gdk_gc_new(pixmap);
  for (auto _ : state) {
    for (const auto& pts : lines) gdk_draw_lines(pixmap, gc, const_cast<GdkPoint*>(pts.data()), gint(pts.size()));
    // Waits for the X server, so the drawing itself is timed and not just the queueing of
    // requests.
    gdk_flush();
  }
  state.counters["points_per_path"] = double(points) / kPaths;
  g_object_unref(gc);
  g_object_unref(pixmap);
  qimage_delete(im);
}
BENCHMARK(BM_PathsDrawLinesFloor)->Unit(benchmark::kMillisecond);

void BM_PathsDigitiseOnly(benchmark::State& state) {
  KespImage* im = image_with_paths();
  auto* list = static_cast<PathImageList*>(kesp_image_get_paths(im));
  const double ratio = 64.0 / 1000;
  for (auto _ : state) {
    long n = 0;
    for (GSList* l = list->bz_paths; l; l = l->next) {
      BezierSelect* bs = path_to_beziersel(static_cast<Path*>(l->data));
      // n counts every point delivered, including the repeats that the floor benchmark drops.
      bezier_draw_curve(
          bs, ratio, [](double, double, gpointer d) { ++*static_cast<long*>(d); }, nullptr, &n);
      beziersel_free(bs);
    }
    benchmark::DoNotOptimize(n);
  }
  qimage_delete(im);
}
BENCHMARK(BM_PathsDigitiseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

// The shared start sets preview_size to 64, the size behind the ratios above, before any benchmark
// runs.
int main(int argc, char** argv) { return dialogs_bench_main(argc, argv); }

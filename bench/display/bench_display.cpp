// The display's hot paths, in one run:
//   B1, B2  render_display_area of 256 × 256 blocks of a validated 4096² RGBA
//           projection at every zoom from 16:1 to 1:16;
//   B3      a full 1280 × 1024 redraw (render and put) on a 24-bit X server
//           of this program's own, against gdk_draw_rgb_image of the same
//           bytes (the floor);
//   B3b     the same over a 4000 × 3000 RGBA image at 100 %, 50 % and 200 %,
//           and reading the source rows each zoom shows (the memory floor);
//   B4      idle rendering of a full update of a 4096² three-layer image at
//           1:1, one chunk per main-loop step, with an event handled between
//           steps (the longest step is reported);
//   B5      merging 10 000 disjoint 1 × 1 areas, and 10 000 adjacent ones;
//   B6      the selection outline of an ellipse over a whole 4000² image at
//           16:1 on a 1280 × 1024 canvas: recomputed (segments converted and
//           clipped, points bucketed) and marched one step, against the same
//           number of segments drawn with XDrawSegments;
//   B7      scrolling a 1280 × 1024 canvas by one pixel: the canvas copied
//           one pixel over and the uncovered column drawn.
#include <benchmark/benchmark.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench/support/own_xvfb.h"
#include "display/canvas_surface.h"
#include "display/display_colours.h"
#include "display/image_render.h"
#include "display/qdisplay.h"
#include "display/qdisplay_coords.h"
#include "display/qdisplay_events.h"
#include "display/qdisplay_update.h"
#include "display/rgb_buffer.h"
#include "pixel/tile.h"
#include "display/selection_outline.h"
#include "model/channel_ops.h"
#include "model/drawable.h"
#include "model/image_mask.h"
#include "model/image_projection.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/boundary.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_manager.h"
#include "pixel/tile_swap.h"

namespace {

void fill_noise(KespDrawable* d, guint32 seed) {
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, d->width, d->height, true);
  std::vector<guchar> row(size_t(d->width) * 4);
  guint32 s = seed;
  for (int y = 0; y < d->height; y++) {
    for (auto& b : row) b = guchar((s = s * 1664525u + 1013904223u) >> 24);
    pixel_region_set_row(&pr, 0, y, d->width, row.data());
  }
}

KespImage* layered_image(int width, int layers, int height = 0) {
  if (height == 0) height = width;
  KespImage* im = qimage_new(width, height, RGB);
  for (int i = 0; i < layers; i++) {
    KespLayer* l = layer_new(im, width, height, RGBA_GIMAGE, "noise", 255, 0);
    fill_noise(KESP_DRAWABLE(l), 7 + i);
    kesp_image_add_layer(im, l, -1);
  }
  return im;
}

void no_put(QDisplay*, int, int, int, int, const guchar*, int, int, int) {}
void no_fill(QDisplay*, int, int, int, int) {}
const CanvasSurface discard = {no_put, no_fill};

KespImage* big = nullptr;      // 4096², one layer, projection validated
QDisplay* big_display = nullptr;

void setup_big() {
  if (big) return;
  big = layered_image(4096, 1);
  TileManager* proj = kesp_image_projection(big);
  for (int y = 0; y < 4096; y += 64)
    for (int x = 0; x < 4096; x += 64) TileLock t = tile_manager_lock_tile(proj, x, y, false);
  big_display = qdisplay_new_without_window(big, 0x101);
  qdisplay_complete(big_display, nullptr, 1280, 1024);
}

// B1, B2: blocks spread over the image, at the zoom (dest, src).
void BM_RenderBlock(benchmark::State& state) {
  setup_big();
  big_display->scale = int(state.range(0) << 8 | state.range(1));
  int sw = qdisplay_scaled_width(big_display), sh = qdisplay_scaled_height(big_display);
  int i = 0;
  for (auto _ : state) {
    int bx = (i * 256) % std::max(256, sw - 256), by = ((i / 7) * 256) % std::max(256, sh - 256);
    render_display_area(big_display, bx, by, 256, 256);
    benchmark::DoNotOptimize(rgb_buffer_data()[0]);
    i++;
  }
  state.SetLabel(std::to_string(state.range(0)) + ":" + std::to_string(state.range(1)));
}
BENCHMARK(BM_RenderBlock)
    ->Args({16, 1})->Args({8, 1})->Args({4, 1})->Args({3, 1})->Args({2, 1})->Args({1, 1})
    ->Args({3, 7})->Args({1, 2})->Args({1, 3})->Args({1, 4})->Args({1, 8})->Args({1, 16})
    ->Unit(benchmark::kMillisecond);

// A real 1280 × 1024 canvas.
QDisplay* window_display = nullptr;
void settle() {
  for (int i = 0; i < 200; i++) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (window_display->select && !window_display->idle.active) break;
    g_usleep(2000);
  }
  gdk_display_sync(gdk_display_get_default());
}
// The window's image is 1280 × 1024 and fits the screen at 1:1, so the
// canvas starts at that size.
void setup_window() {
  if (window_display) return;
  KespImage* screenful = layered_image(1280, 1, 1024);
  canvas_surface_install(nullptr);
  window_display = qdisplay_new(screenful, 0x101);
  for (int i = 0; i < 200 && !window_display->select; i++) settle();
  settle();
}

// B3: what a full expose of the canvas costs, rendering and putting.
void BM_FullRedraw(benchmark::State& state) {
  setup_window();
  QDisplay* d = window_display;
  for (auto _ : state) {
    qdisplay_display_area(d, 0, 0, d->disp_width, d->disp_height);
    gdk_display_sync(gdk_display_get_default());
  }
  state.SetLabel(std::to_string(d->disp_width) + "x" + std::to_string(d->disp_height));
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

// B3's floor: the same blocks' bytes straight through gdk_draw_rgb_image.
void raw_put_canvas(benchmark::State& state, QDisplay* d) {
  GdkGC* gc = gdk_gc_new(d->canvas->window);
  for (auto _ : state) {
    for (int y = 0; y < d->disp_height; y += 256)
      for (int x = 0; x < d->disp_width; x += 256)
        gdk_draw_rgb_image_dithalign(d->canvas->window, gc, x, y, std::min(256, d->disp_width - x),
                                     std::min(256, d->disp_height - y), GDK_RGB_DITHER_MAX,
                                     rgb_buffer_data(), 768, d->offset_x, d->offset_y);
    gdk_display_sync(gdk_display_get_default());
  }
  g_object_unref(gc);
}
void BM_FullRedrawRawPut(benchmark::State& state) {
  setup_window();
  raw_put_canvas(state, window_display);
}
BENCHMARK(BM_FullRedrawRawPut)->Unit(benchmark::kMillisecond);

// B3b: the whole canvas over a 4000 × 3000 RGBA photograph-sized image at
// 100 %, 50 % and 200 %, against putting the same canvas of bytes raw.
QDisplay* photo_display = nullptr;
void setup_photo() {
  if (photo_display) return;
  if (!window_display) setup_window();  // the same canvas size
  KespImage* photo = layered_image(4000, 1, 3000);
  TileManager* proj = kesp_image_projection(photo);
  for (int y = 0; y < 3000; y += 64)
    for (int x = 0; x < 4000; x += 64) TileLock t = tile_manager_lock_tile(proj, x, y, false);
  photo_display = qdisplay_new(photo, 0x101);
  for (int i = 0; i < 200 && !photo_display->select; i++) settle();
  gtk_widget_set_size_request(photo_display->canvas, window_display->disp_width,
                              window_display->disp_height);
  for (int i = 0; i < 20; i++) settle();
}
void BM_PhotoRedraw(benchmark::State& state) {
  setup_photo();
  QDisplay* d = photo_display;
  d->scale = int(state.range(0) << 8 | state.range(1));
  d->offset_x = 100;
  d->offset_y = 100;
  for (auto _ : state) {
    qdisplay_display_area(d, 0, 0, d->disp_width, d->disp_height);
    gdk_display_sync(gdk_display_get_default());
  }
  state.SetLabel(std::to_string(state.range(0)) + ":" + std::to_string(state.range(1)) + " " +
                 std::to_string(d->disp_width) + "x" + std::to_string(d->disp_height));
}
BENCHMARK(BM_PhotoRedraw)->Args({1, 1})->Args({1, 2})->Args({2, 1})->Unit(benchmark::kMillisecond);

// At 1:2 the first redraw after the projection changed copies its half-size
// copy again (every tile marked changed before each frame, arg 1), against
// the renderer reading the tiles themselves (the copy switched off, arg 0).
void BM_PhotoRedrawHalfCold(benchmark::State& state) {
  setup_photo();
  QDisplay* d = photo_display;
  TileManager* proj = kesp_image_projection(d->image);
  d->scale = 0x102;
  d->offset_x = 100;
  d->offset_y = 100;
  const bool changed = state.range(0) == 1;
  render_use_half_copy(changed);
  for (auto _ : state) {
    if (changed)
      for (int n = 0; n < proj->ntile_rows * proj->ntile_cols; n++) tile_mark_changed(proj->tiles[n]);
    qdisplay_display_area(d, 0, 0, d->disp_width, d->disp_height);
    gdk_display_sync(gdk_display_get_default());
  }
  render_use_half_copy(true);
  state.SetLabel(changed ? "copy made again each frame" : "tiles read, no copy");
}
BENCHMARK(BM_PhotoRedrawHalfCold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PhotoRedrawRawPut(benchmark::State& state) {
  setup_photo();
  QDisplay* d = photo_display;
  raw_put_canvas(state, d);
  state.SetLabel(std::to_string(d->disp_width) + "x" + std::to_string(d->disp_height));
}
BENCHMARK(BM_PhotoRedrawRawPut)->Unit(benchmark::kMillisecond);

// B3b's memory floor: reading the projection rows a redraw at this zoom
// reads (every pixel of every source row it shows), nothing else, with the
// row two fetches down prefetched as the renderer does.
void BM_PhotoSourceRead(benchmark::State& state) {
  setup_photo();
  QDisplay* d = photo_display;
  TileManager* proj = kesp_image_projection(d->image);
  const int step = int(state.range(0));  // source rows and columns per screen pixel
  const int x0 = 100 * step, y0 = 100 * step;
  const int x1 = std::min(x0 + d->disp_width * step, 4000);
  const int y1 = std::min(y0 + d->disp_height * step, 3000);
  guint64 sum = 0;
  for (auto _ : state) {
    for (int y = y0; y < y1; y += step)
      for (int x = x0 & ~63; x < x1; x += 64) {
        TileLock t = tile_manager_lock_tile(proj, x, y, false);
        const guint64* row = reinterpret_cast<const guint64*>(tile_data_pointer(t.get(), 0, y & 63));
        if ((y & 63) + 2 * step < t.get()->eheight)
          for (int k = 0; k < t.get()->ewidth * 4; k += 64)
            __builtin_prefetch(reinterpret_cast<const guchar*>(row) + 2 * step * t.get()->ewidth * 4 + k);
        for (int k = 0; k < t.get()->ewidth / 2; k++) sum += row[k];
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel("1:" + std::to_string(step));
}
BENCHMARK(BM_PhotoSourceRead)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// B7: one pixel of scrolling: copy the canvas over and draw the new column.
void BM_ScrollOnePixel(benchmark::State& state) {
  setup_window();
  QDisplay* d = window_display;
  int dir = 1;
  for (auto _ : state) {
    d->offset_x += dir;
    gdk_draw_drawable(d->canvas->window, d->scroll_gc, d->canvas->window, dir > 0 ? 1 : 0, 0,
                      dir > 0 ? 0 : 1, 0, d->disp_width - 1, d->disp_height);
    qdisplay_expose_area(d, dir > 0 ? d->disp_width - 1 : 0, 0, 1, d->disp_height);
    qdisplay_flush(d);
    gdk_display_sync(gdk_display_get_default());
    // Graphics exposes of the copy are drawn too.
    while (GdkEvent* e = gdk_event_get_graphics_expose(d->canvas->window)) gdk_event_free(e);
    dir = d->offset_x > 60 ? -1 : d->offset_x < 2 ? 1 : dir;
  }
}
BENCHMARK(BM_ScrollOnePixel)->Unit(benchmark::kMillisecond);

// B4: a full update of a three-layer 4096² image rendered in idle chunks.
// Before every step an event of default priority arrives; it is handled
// first, and the step comes in the next main-loop iteration.
gboolean count_event(gpointer data) {
  (*static_cast<int*>(data))++;
  return FALSE;
}
void BM_IdleRenderThreeLayers(benchmark::State& state) {
  static KespImage* three = layered_image(4096, 3);
  canvas_surface_install(&discard);
  QDisplay* d = qdisplay_new_without_window(three, 0x101);
  qdisplay_complete(d, nullptr, 4096, 4096);
  double longest = 0, steps = 0, events = 0;
  for (auto _ : state) {
    int handled = 0, n = 0;
    qdisplay_add_update_area(d, 0, 0, 4096, 4096);
    qdisplay_flush(d);
    while (d->idle.active) {
      g_idle_add_full(G_PRIORITY_DEFAULT, count_event, &handled, nullptr);
      g_main_context_iteration(nullptr, FALSE);  // the event
      gint64 t0 = g_get_monotonic_time();
      g_main_context_iteration(nullptr, FALSE);  // one chunk
      longest = std::max(longest, (g_get_monotonic_time() - t0) / 1000.0);
      n++;
    }
    steps = n;
    events = handled;
  }
  state.counters["longest_step_ms"] = longest;
  state.counters["steps"] = steps;
  state.counters["events_between"] = events;
  qdisplay_remove_and_delete(d);
  canvas_surface_install(nullptr);
}
BENCHMARK(BM_IdleRenderThreeLayers)->Unit(benchmark::kMillisecond)->Iterations(2);

// B5: the merge rule over many areas.
void BM_MergeDisjoint(benchmark::State& state) {
  for (auto _ : state) {
    GSList* list = nullptr;
    for (int i = 0; i < 10000; i++) {
      int x = (i % 100) * 30, y = (i / 100) * 30;  // too far apart to merge
      list = qdisplay_area_list_add(list, UpdateRect{x, y, x + 1, y + 1});
    }
    state.counters["areas"] = g_slist_length(list);
    qdisplay_area_list_free(list);
  }
}
BENCHMARK(BM_MergeDisjoint)->Unit(benchmark::kMillisecond);

void BM_MergeAdjacent(benchmark::State& state) {
  for (auto _ : state) {
    GSList* list = nullptr;
    for (int i = 0; i < 10000; i++) list = qdisplay_area_list_add(list, UpdateRect{i, 0, i + 1, 1});
    state.counters["areas"] = g_slist_length(list);
    qdisplay_area_list_free(list);
  }
}
BENCHMARK(BM_MergeAdjacent)->Unit(benchmark::kMillisecond);

// B6: a 4000² image whose selection is the inscribed ellipse, at 16:1,
// scrolled to where the outline runs diagonally across the canvas.
QDisplay* ellipse_display = nullptr;
void setup_ellipse() {
  if (ellipse_display) return;
  KespImage* im = qimage_new(4000, 4000, RGB);
  kesp_image_add_layer(im, layer_new(im, 4000, 4000, RGBA_GIMAGE, "empty", 255, 0), -1);
  channel_combine_ellipse(kesp_image_get_mask(im), 2 /* REPLACE */, 0, 0, 4000, 4000, FALSE);
  canvas_surface_install(nullptr);
  ellipse_display = qdisplay_new(im, 0x1001);
  QDisplay* d = ellipse_display;
  for (int i = 0; i < 200 && !d->select; i++) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
  d->scale = 0x1001;  // the window lowered it to fit the screen
  d->offset_x = 586 * 16 - d->disp_width / 2;
  d->offset_y = 586 * 16 - d->disp_height / 2;
  d->select->speed = 1 << 30;  // the benchmark steps it
  // The mask's boundary is the image model's, made once and kept.
  BoundarySegment *in, *out;
  int n_in, n_out;
  qimage_mask_boundary(im, &in, &out, &n_in, &n_out);
}

bool wrapped(QDisplay* d) {
  SelectionOutline* s = d->select;
  for (int i = 0; i < s->num_segs_in; i++) {
    const OutlineSegment& g = s->segs_in[i];
    for (int x : {g.x1, g.x2})
      if (x < -1 || x > d->disp_width) return true;
    for (int y : {g.y1, g.y2})
      if (y < -1 || y > d->disp_height) return true;
  }
  return false;
}

void BM_OutlineRecompute(benchmark::State& state) {
  setup_ellipse();
  SelectionOutline* s = ellipse_display->select;
  int points = 0;
  for (auto _ : state) {
    selection_outline_compute(s);
    benchmark::DoNotOptimize(s->num_segs_in);
  }
  for (int b = 0; b < kOutlineBuckets; b++) points += s->num_points_in[b];
  if (wrapped(ellipse_display)) state.SkipWithError("wrapped outline coordinates");
  BoundarySegment *in, *out;
  int n_in, n_out;
  qimage_mask_boundary(ellipse_display->image, &in, &out, &n_in, &n_out);
  state.counters["boundary"] = n_in;
  state.counters["segs"] = s->num_segs_in;
  state.counters["points"] = points;
}
BENCHMARK(BM_OutlineRecompute)->Unit(benchmark::kMillisecond);

void BM_OutlineMarch(benchmark::State& state) {
  setup_ellipse();
  SelectionOutline* s = ellipse_display->select;
  selection_outline_compute(s);
  s->recalc = FALSE;
  selection_outline_start_step(s);
  for (auto _ : state) {
    selection_outline_march_step(s);
    gdk_display_sync(gdk_display_get_default());
  }
}
BENCHMARK(BM_OutlineMarch)->Unit(benchmark::kMillisecond);

// The floor: the outline's segments, as many as it keeps, in one X call.
void BM_OutlinePlainXSegments(benchmark::State& state) {
  setup_ellipse();
  QDisplay* d = ellipse_display;
  SelectionOutline* s = d->select;
  selection_outline_compute(s);
  std::vector<XSegment> segs(s->num_segs_in);
  for (int i = 0; i < s->num_segs_in; i++)
    segs[i] = {s->segs_in[i].x1, s->segs_in[i].y1, s->segs_in[i].x2, s->segs_in[i].y2};
  Display* x = GDK_WINDOW_XDISPLAY(d->canvas->window);
  Window w = GDK_WINDOW_XID(d->canvas->window);
  GC gc = XCreateGC(x, w, 0, nullptr);
  for (auto _ : state) {
    XDrawSegments(x, w, gc, segs.data(), int(segs.size()));
    XSync(x, False);
  }
  XFreeGC(x, gc);
  state.counters["segs"] = double(segs.size());
}
BENCHMARK(BM_OutlinePlainXSegments)->Unit(benchmark::kMillisecond);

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
  display_colours_setup();
  rgb_buffer_init();
  render_setup(1, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The layers page's hot paths, in one run, at 10, 100 and 500 layers:
//   layers_dialog_update   all rows built for an image (from none);
//   flush, nothing changed the comparison of every row with the stack;
//   flush after a reversal every row moved (the stack reversed between
//                          iterations, outside the timing), with the list
//                          laid out and drawn again;
// and 100 thumbnails of 64 x 64: each layer's cached preview composed over
// the checks and drawn into its pixmap, against gdk_draw_rgb_image of the
// same composed pixels alone (the floor). The channels page's flush, nothing
// changed and after a reversal of the channels, at 100 and 500 channels, to
// set beside the layers page's. A 4000-row job (a 4000-pixel RGB row each)
// alone, reporting every row through progress_update_and_flush, and with
// every pending event handled at every row.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <vector>

#include "base/settings.h"
#include "bench/support/own_xvfb.h"
#include "dialogs/channels_dialog.h"
#include "dialogs/layers_dialog.h"
#include "dialogs/lc_dialog.h"
#include "dialogs/progress.h"
#include "model/channel.h"
#include "display/image_render.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/procedural_db.h"
#include "pixel/paint_funcs.h"
#include "pixel/temp_buf.h"
#include "pixel/tile_swap.h"

namespace {

KespImage* image_with_layers(int n) {
  KespImage* im = qimage_new(64, 64, RGB);
  im->ref_count++;
  kesp_image_disable_undo(im);
  for (int i = 0; i < n; i++) {
    KespLayer* l = layer_new(im, 64, 64, RGBA_GIMAGE, "layer", 255, 0);
    kesp_drawable_fill(KESP_DRAWABLE(l), guchar(i), guchar(2 * i), 100, guchar(128 + i % 128));
    kesp_image_add_layer(im, l, 0);
  }
  return im;
}

void pump() {
  while (gtk_events_pending()) gtk_main_iteration();
}

void BM_LayersDialogUpdate(benchmark::State& state) {
  KespImage* im = image_with_layers(int(state.range(0)));
  lc_dialog_create(im);
  pump();
  for (auto _ : state) {
    state.PauseTiming();
    layers_dialog_update(nullptr);
    state.ResumeTiming();
    layers_dialog_update(im);
  }
  lc_dialog_free();
  qimage_delete(im);
  pump();
}
BENCHMARK(BM_LayersDialogUpdate)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_LayersDialogFlushNoChange(benchmark::State& state) {
  KespImage* im = image_with_layers(int(state.range(0)));
  lc_dialog_create(im);
  pump();
  layers_dialog_flush();
  for (auto _ : state) layers_dialog_flush();
  lc_dialog_free();
  qimage_delete(im);
  pump();
}
BENCHMARK(BM_LayersDialogFlushNoChange)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_LayersDialogFlushAfterReversal(benchmark::State& state) {
  KespImage* im = image_with_layers(int(state.range(0)));
  lc_dialog_create(im);
  pump();
  layers_dialog_flush();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<KespLayer*> order;
    for (GSList* l = im->layers; l; l = l->next) order.push_back(static_cast<KespLayer*>(l->data));
    for (size_t i = 1; i < order.size(); i++) kesp_image_raise_layer_to_top(im, order[i]);
    state.ResumeTiming();
    layers_dialog_flush();
    pump();  // the list laid out and drawn again
  }
  lc_dialog_free();
  qimage_delete(im);
  pump();
}
BENCHMARK(BM_LayersDialogFlushAfterReversal)
    ->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

KespImage* image_with_channels(int n) {
  KespImage* im = image_with_layers(1);
  for (int i = 0; i < n; i++)
    kesp_image_add_channel(im, channel_new(im, 64, 64, "channel", 128, nullptr), 0);
  kesp_image_unset_active_channel(im);
  return im;
}

void BM_ChannelsDialogFlushNoChange(benchmark::State& state) {
  KespImage* im = image_with_channels(int(state.range(0)));
  lc_dialog_create(im);
  pump();
  channels_dialog_flush();
  for (auto _ : state) channels_dialog_flush();
  lc_dialog_free();
  qimage_delete(im);
  pump();
}
BENCHMARK(BM_ChannelsDialogFlushNoChange)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ChannelsDialogFlushAfterReversal(benchmark::State& state) {
  KespImage* im = image_with_channels(int(state.range(0)));
  lc_dialog_create(im);
  pump();
  channels_dialog_flush();
  for (auto _ : state) {
    state.PauseTiming();
    im->channels = g_slist_reverse(im->channels);
    state.ResumeTiming();
    channels_dialog_flush();
    pump();  // the list laid out and drawn again
  }
  lc_dialog_free();
  qimage_delete(im);
  pump();
}
BENCHMARK(BM_ChannelsDialogFlushAfterReversal)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// One row of a job: a 4000-pixel RGB row brightened.
void job_row(std::vector<guchar>& row) {
  for (guchar& v : row) v = guchar(v + (255 - v) / 8);
  benchmark::DoNotOptimize(row.data());
}

// Arg 0: the job alone; 1: reporting every row to a progress dialog
// through progress_update_and_flush; 2: the same with every pending event
// handled at every row (what an unthrottled flush would do).
void BM_ProgressJob4000Rows(benchmark::State& state) {
  const int mode = int(state.range(0));
  Progress* p = mode ? progress_start(nullptr, "Job", TRUE, nullptr, nullptr) : nullptr;
  pump();
  std::vector<guchar> row(4000 * 3, 7);
  for (auto _ : state) {
    for (int y = 0; y < 4000; y++) {
      job_row(row);
      if (mode == 1) {
        progress_update_and_flush(0, 4000, y, p);
      } else if (mode == 2) {
        progress_update(p, y / 4000.0);
        pump();
      }
    }
  }
  if (p) progress_end(p);
  pump();
}
BENCHMARK(BM_ProgressJob4000Rows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

struct Thumbs {
  KespImage* image = image_with_layers(100);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  std::vector<GdkPixmap*> pixmaps;
  Thumbs() {
    gtk_widget_realize(window);
    for (int i = 0; i < 100; i++) pixmaps.push_back(gdk_pixmap_new(window->window, 64, 64, -1));
  }
  ~Thumbs() {
    for (GdkPixmap* p : pixmaps) g_object_unref(p);
    gtk_widget_destroy(window);
    qimage_delete(image);
  }
};

void BM_Thumbnails100Composed(benchmark::State& state) {
  Thumbs t;
  std::vector<guchar> rgb(64 * 64 * 3);
  for (auto _ : state) {
    int i = 0;
    for (GSList* l = t.image->layers; l; l = l->next, i++) {
      TempBuf* buf = layer_preview(static_cast<KespLayer*>(l->data), 64, 64);
      TempBuf placed = *buf;
      placed.x = placed.y = 0;
      render_preview_rows(&placed, rgb.data(), 3, 64, 64, -1);
      gdk_draw_rgb_image(t.pixmaps[size_t(i)], t.window->style->black_gc, 0, 0, 64, 64,
                         GDK_RGB_DITHER_NORMAL, rgb.data(), 64 * 3);
    }
    gdk_flush();
  }
}
BENCHMARK(BM_Thumbnails100Composed)->Unit(benchmark::kMicrosecond);

void BM_Thumbnails100DrawRgbImage(benchmark::State& state) {
  Thumbs t;
  std::vector<std::vector<guchar>> composed;
  for (GSList* l = t.image->layers; l; l = l->next) {
    TempBuf* buf = layer_preview(static_cast<KespLayer*>(l->data), 64, 64);
    TempBuf placed = *buf;
    placed.x = placed.y = 0;
    composed.emplace_back(64 * 64 * 3);
    render_preview_rows(&placed, composed.back().data(), 3, 64, 64, -1);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < composed.size(); i++)
      gdk_draw_rgb_image(t.pixmaps[i], t.window->style->black_gc, 0, 0, 64, 64,
                         GDK_RGB_DITHER_NORMAL, composed[i].data(), 64 * 3);
    gdk_flush();
  }
}
BENCHMARK(BM_Thumbnails100DrawRgbImage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  OwnXvfb server(1024, 768, 24);
  if (server.display().empty()) return 1;
  g_setenv("DISPLAY", server.display().c_str(), TRUE);
  tile_cache_size = size_t(2) << 30;  // every tile stays in memory
  g_free(swap_path);
  swap_path = g_strdup(g_get_tmp_dir());
  tile_swap_setup();
  paint_funcs_setup();
  image_set_init();
  procedural_db_init();
  if (!gtk_init_check(&argc, &argv)) return 1;
  preview_size = 64;
  render_setup(1, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

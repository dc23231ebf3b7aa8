// text_render of 40 antialiased lines against the pixmap round trips it
// cannot avoid: one fill and one read-back of a 192 × 192 one-bit pixmap
// per 64 × 64 portion of its mask. Needs an X display with the 75 dpi
// fonts (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>

#include "base/settings.h"
#include "bench/support/temp_dir.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/tile_swap.h"
#include "tools/text_tool.h"

namespace {

// Times text_render and the bare pixmap traffic on the same text and font, so that the two figures
// can be set side by side. The second benchmark draws no text: it only measures the lines to learn
// how many portions to repeat. Both skip with an error when the font can't be used.
const char* kFont = "-adobe-helvetica-medium-r-normal--24-240-75-75-p-*-iso8859-1";

std::string forty_lines() {
  std::string text;
  for (int i = 0; i < 40; i++)
    text += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
  return text;
}

void BM_TextRender(benchmark::State& state) {
  KespImage* image = qimage_new(800, 600, RGB);
  const std::string text = forty_lines();
  for (auto _ : state) {
    KespLayer* layer = text_render(image, nullptr, 0, 0, kFont, text.c_str(), 0, TRUE);
    if (!layer) {
      state.SkipWithError("font missing");
      break;
    }
    // Keeps layers from piling up in the image over the iterations; the removal is part of the
    // measured time.
    kesp_image_remove_layer(image, layer);
  }
  qimage_delete(image);
}
BENCHMARK(BM_TextRender)->Unit(benchmark::kMillisecond);

void BM_PixmapRoundTrips(benchmark::State& state) {
  const std::string text = forty_lines();
  int w, h, a, d;
  if (!text_get_extents(kFont, text.c_str(), &w, &h, &a, &d)) {
    state.SkipWithError("font missing");
    return;
  }
  // A 192-pixel pixmap stands for 64 mask pixels a side, hence the division by 3, then rounding up
  // to whole portions: a width of 1000 gives 333, and (333 + 63) / 64 = 6 columns.
  const int portions = ((w / 3 + 63) / 64) * ((h / 3 + 63) / 64);
  GdkPixmap* pixmap = gdk_pixmap_new(nullptr, 192, 192, 1);
  GdkGC* gc = gdk_gc_new(pixmap);
  for (auto _ : state) {
    for (int i = 0; i < portions; i++) {
      gdk_draw_rectangle(pixmap, gc, TRUE, 0, 0, 192, 192);
      // Has to wait for the server's answer, so the fill queued before it is timed as well.
      GdkImage* im = gdk_drawable_get_image(pixmap, 0, 0, 192, 192);
      benchmark::DoNotOptimize(im);
      g_object_unref(im);
    }
  }
  state.counters["portions"] = portions;
  g_object_unref(gc);
  g_object_unref(pixmap);
}
BENCHMARK(BM_PixmapRoundTrips)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Comes before benchmark::Initialize so that GTK takes its own options out of argv first.
  // Without a display it returns FALSE and the program ends with status 1.
  if (!gtk_init_check(&argc, &argv)) return 1;
  TempDir swap;
  g_free(swap_path);
  swap_path = g_strdup(swap.path().c_str());
  tile_swap_setup();
  image_set_init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

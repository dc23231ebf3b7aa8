// The colour tools' previews, in one run:
//   C1  a curves preview over a 4000 × 3000 RGBA layer shown in an image
//       window on an X server of this program's own, at 1:1 and at 1:4, from
//       the apply to the end of the idle pass (every portion composited and
//       flushed to the window as it is mapped);
//   C2  the same pass without a display (the windows flushed once at the
//       end), the floor C1 is measured against;
//   C3  hue-saturation over a 4000 × 3000 RGB layer (the region function
//       over the whole layer, one thread) against `convert -modulate` with
//       MAGICK_THREAD_LIMIT=1, and `convert` copying the same file (the
//       peer's start-up and file I/O alone).
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "app/tool_rows.h"
#include "base/settings.h"
#include "bench/support/own_xvfb.h"
#include "bench/support/run_peer.h"
#include "color/hue_saturation.h"
#include "color/ops/image_map.h"
#include "color/tools/curves_tool.h"
#include "display/display_colours.h"
#include "display/image_render.h"
#include "display/qdisplay.h"
#include "display/qdisplay_update.h"
#include "display/rgb_buffer.h"
#include "model/drawable.h"
#include "model/image_stacks.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pixel/kesp_lut.h"
#include "pixel/paint_funcs.h"
#include "pixel/pixel_region.h"
#include "pixel/tile_cache.h"
#include "pixel/tile_swap.h"
#include "tools/tool_options.h"
#include "tools/tools.h"

namespace {

constexpr int kW = 4000, kH = 3000;
std::string g_dir;

std::string path(const char* name) { return g_dir + "/" + name; }

// A photo-like picture of `bytes` bytes per pixel: ramps, a checker of two
// tones, noise, varying alpha.
void fill(KespDrawable* d) {
  const int bytes = d->bytes;
  // One row buffer serves the whole picture; each line is overwritten and then copied into the
  // tiles.
  std::vector<guchar> row(size_t(kW) * bytes);
  // The fixed seed gives the same picture for the same pixel size, so the layer timed in C3 and
  // the file written for the peer hold equal pixels.
  std::mt19937 rng(5);
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, kW, kH, true);
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      guchar* p = &row[size_t(x) * bytes];
      const int n = int(rng() % 24);
      p[0] = guchar(std::min(255, (x * 230) / kW + n));
      p[1] = guchar(std::min(255, (y * 200) / kH + n));
      p[2] = guchar(((x / 50 + y / 50) & 1) ? 180 + n : 40 + n);
      // Only RGBA takes this second draw, so the noise of an RGB and an RGBA picture differs from
      // the second pixel on. Alpha stays within 100 to 255.
      if (bytes == 4) p[3] = guchar(100 + (rng() & 155));
    }
    pixel_region_set_row(&pr, 0, y, kW, row.data());
  }
}

// The drawable given back through out belongs to the image and must not be used after the image is
// gone.
KespImage* layer_image(int type, KespDrawable** out) {
  KespImage* im = qimage_new(kW, kH, RGB);
  KespLayer* layer = layer_new(im, kW, kH, type, "bench", 255, 0);
  *out = KESP_DRAWABLE(layer);
  fill(*out);
  kesp_image_add_layer(im, layer, -1);
  return im;
}

// FALSE means do not wait: the loop ends as soon as no source is ready, so a timeout that is due
// later is not waited for.
void run_loop_until_idle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A curve that moves every value: points (0, 20), (64, 40), (192, 220), (255, 240).
void set_curve(CurvesDialog* cd) {
  // -1 marks a slot as holding no point. All 17 are cleared first so that no earlier point bends
  // the curve.
  for (int k = 0; k < 17; k++) cd->points[VALUE][k][0] = cd->points[VALUE][k][1] = -1;
  const int pts[4][2] = {{0, 20}, {64, 40}, {192, 220}, {255, 240}};
  for (auto& p : pts) {
    // Rounds to the nearest of the slots spaced 16 apart: 0, 64, 192 and 255 go to 0, 4, 12 and
    // 16. Two points in one slot would overwrite each other.
    cd->points[VALUE][(p[0] + 8) / 16][0] = p[0];
    cd->points[VALUE][(p[0] + 8) / 16][1] = p[1];
  }
  cd->channel = VALUE;
  cd->curve_type = CURVE_SMOOTH;
  // The dialog is the only argument, so points, channel and curve type must all be set before this
  // call.
  curves_calculate_curve(cd);
}

// ---------------------------------------------------------------- C1, C2

void BM_curves_preview_window(benchmark::State& state) {
  KespDrawable* d;
  KespImage* im = layer_image(RGBA_GIMAGE, &d);
  // The scale packs two numbers, one per byte: 0x101 is 1:1 and 0x104 is 1:4. Any argument other
  // than 1 selects 1:4.
  const unsigned scale = state.range(0) == 1 ? 0x101 : 0x104;
  QDisplay* display = qdisplay_new(im, scale);
  // The window's first drawing has to be finished before the loop starts, or the first timed
  // preview would pay for it too.
  run_loop_until_idle();
  qdisplays_finish_idle_render();
  tools_initialize(CURVES, display);
  // Fetched after tools_initialize has started the curves tool on this display; the loop below
  // uses the image map and the table of this dialog.
  CurvesDialog* cd = curves_dialog();
  set_curve(cd);
  int steps = 0;
  for (auto _ : state) {
    image_map_apply(cd->image_map, kesp_lut_image_map_process, cd->lut);
    // State 1 lasts while the pass is under way. The idle handler runs from the main loop, so the
    // loop is turned here, blocking when nothing is ready, until the state changes.
    while (cd->image_map->state == 1) {
      g_main_context_iteration(nullptr, TRUE);
      steps++;
    }
  }
  // Counts turns of the main loop per preview, which include any other events handled on the way
  // and not just steps of the map.
  state.counters["loop_steps"] = double(steps) / state.iterations();
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
  state.SetLabel(state.range(0) == 1 ? "1:1" : "1:4");
  // The tool is changed while the display and its image still exist, so that the curves tool does
  // not outlive what it works on.
  tools_select(RECT_SELECT);
  run_loop_until_idle();
  gtk_widget_destroy(display->shell);  // the image goes with its last display
  run_loop_until_idle();
}

void BM_curves_preview_headless(benchmark::State& state) {
  KespDrawable* d;
  KespImage* im = layer_image(RGBA_GIMAGE, &d);
  // A dialog without widgets: it is zeroed and reset, and only the drawable and the table are
  // supplied before the curve is calculated.
  CurvesDialog cd = {};
  curves_reset_all(&cd);
  cd.drawable = d;
  cd.lut = kesp_lut_new();
  set_curve(&cd);
  ImageMap* map = image_map_create(nullptr, d);
  for (auto _ : state) {
    image_map_apply(map, kesp_lut_image_map_process, cd.lut);
    // Calls the step function directly, so this time holds no main loop and no drawing to a
    // window.
    while (image_map_do(map)) {
    }
  }
  // The preview is dropped, not committed. The map goes before the table because it was applied
  // with a pointer to that table.
  image_map_abort(map);
  kesp_lut_free(cd.lut);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
  qimage_delete(im);
}

// ---------------------------------------------------------------- C3

HueSaturationDialog g_hs = {};

void BM_hue_saturation(benchmark::State& state) {
  KespDrawable* d;
  KespImage* im = layer_image(RGB_GIMAGE, &d);
  // Three bytes per pixel to match the RGB layer. Writing to a separate manager leaves the source
  // alone, so each iteration converts the same pixels.
  TileManager* dest = tile_manager_new(kW, kH, 3);
  for (auto _ : state) {
    PixelRegion s, t;
    pixel_region_init(&s, d->tiles, 0, 0, kW, kH, false);
    pixel_region_init(&t, dest, 0, 0, kW, kH, true);
    // Registering yields the first portion of both regions and each further call moves both on
    // together, until null ends the loop. Everything runs on this thread, to match the peer's
    // limit of one.
    for (auto* it = pixel_regions_register(2, &s, &t); it; it = pixel_regions_process(it))
      hue_saturation_region(&s, &t, &g_hs);
  }
  tile_manager_destroy(dest);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
  state.SetLabel("hue +36, lightness +10, saturation +20 (all hues)");
  qimage_delete(im);
}

// Adds the pixel count, so the peer's rate is in the same unit as that of our own passes.
void time_peer(benchmark::State& state, const std::vector<std::string>& args) {
  bench_peer::time_peer(state, args);
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void BM_convert_modulate(benchmark::State& state) {
  // brightness 110 %, saturation 120 %, hue +36 degrees (100 + 36 / 1.8).
  time_peer(state, {"convert", path("in.ppm"), "-modulate", "110,120,120", path("out.ppm")});
  state.SetLabel("MAGICK_THREAD_LIMIT=1, with start-up and file I/O");
}

void BM_convert_copy(benchmark::State& state) {
  time_peer(state, {"convert", path("in.ppm"), path("copy.ppm")});
  state.SetLabel("the peer's start-up and file I/O alone");
}

// The arguments pick the scale, 1 for 1:1 and 4 for 1:4.
BENCHMARK(BM_curves_preview_window)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_curves_preview_headless)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_hue_saturation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_convert_modulate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_convert_copy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

bool write_ppm() {
  KespDrawable* d;
  KespImage* im = layer_image(RGB_GIMAGE, &d);
  FILE* f = fopen(path("in.ppm").c_str(), "wb");
  if (!f) return false;
  // The header of a binary PPM: width, height and the highest value. The pixels follow without
  // padding, 12,000 bytes a row and 36,000,000 in all.
  fprintf(f, "P6\n%d %d\n255\n", kW, kH);
  std::vector<guchar> row(size_t(kW) * 3);
  PixelRegion pr;
  pixel_region_init(&pr, d->tiles, 0, 0, kW, kH, false);
  for (int y = 0; y < kH; y++) {
    pixel_region_get_row(&pr, 0, y, kW, row.data(), 1);
    fwrite(row.data(), 1, row.size(), f);
  }
  qimage_delete(im);
  // Closing writes out what is still buffered, so a failure at that point, such as a full disk, is
  // seen only here.
  return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Declared first and so destroyed last: the server outlives everything in main that uses a
  // window.
  OwnXvfb server(1400, 1200, 24);
  if (server.display().empty()) return 1;
  // GTK reads DISPLAY when it is initialised, so this must come before gtk_init_check.
  g_setenv("DISPLAY", server.display().c_str(), TRUE);
  // Set in the environment before the first peer is started, for the child processes to inherit.
  g_setenv("MAGICK_THREAD_LIMIT", "1", TRUE);
  g_dir = g_dir_make_tmp("kesp-bench-color-tools-XXXXXX", nullptr);
  // 8 GiB, far more than the 48 MB of the largest layer. It and swap_path are set before
  // tile_swap_setup.
  tile_cache_size = size_t(8) << 30;
  g_free(swap_path);
  swap_path = g_strdup(g_dir.c_str());
  tile_swap_setup();
  paint_funcs_setup();
  image_set_init();
  if (!gtk_init_check(&argc, &argv)) return 1;
  display_colours_setup();
  rgb_buffer_init();
  render_setup(1, 1);
  // Takes the ports as they are, replaces only the display one and installs the result, so the
  // others keep their values. This is done before write_ppm creates the first image.
  ModelPorts ports = model_ports();
  ports.display = qdisplays_model_port();
  qdisplays_follow_images();
  model_ports_install(ports);
  tool_options_dialog_new();
  tool_rows_install();
  g_hs.hue[ALL_HUES] = 36;
  g_hs.lightness[ALL_HUES] = 10;
  g_hs.saturation[ALL_HUES] = 20;
  // The tables are derived from the three settings above, so they are built after them. The label
  // in BM_hue_saturation and the peer's -modulate numbers state the same settings and must change
  // with them.
  hue_saturation_build_tables(&g_hs);
  // Needs the tile and image set-up above, and must succeed because both peer benchmarks read
  // in.ppm.
  if (!write_ppm()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filtered out on the command line leaves no output file; unlinking a missing name
  // just fails and is ignored. The files go first because g_rmdir removes only an empty directory.
  for (const char* name : {"in.ppm", "out.ppm", "copy.ppm"}) g_unlink(path(name).c_str());
  g_rmdir(g_dir.c_str());
  return 0;
}

// The start of the dialogs' benchmark programs: an X server of their own,
// every tile in memory, the renderer, the image set and the procedure
// database, 64-pixel previews; then the benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "base/settings.h"
#include "bench/support/own_xvfb.h"
#include "display/image_render.h"
#include "model/kesp_image.h"
#include "pdb/procedural_db.h"
#include "pixel/paint_funcs.h"
#include "pixel/tile_swap.h"

inline int dialogs_bench_main(int argc, char** argv) {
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
